// Pages to searchable over HTTP: the web crawler crawling the Python
// documentation (python3.11-doc) that lighttpd serves on 127.0.0.1, from its
// index page, into a real index, beside wget on the same start page, in one
// run:
// - kyto: the web crawler (W download workers, W connections per host, no
//   delay, the definitions' default pages) handing every page to the
//   command dispatcher, which converts it in the conversion module (C
//   converting threads, summaries on as a source has them by default) and
//   indexes it into one slice (the converters warmed first, as a running
//   service has them); timed from the refresh request until the
//   refresh ended and every page it handed over is in the committed index
//   (the index's count equals the pages the crawler handed over, and a
//   query finds the word of the last page written);
// - wget: --recursive --no-parent --level=inf --delete-after (wget -r -np),
//   exec to exit, on a fresh server.
// - kyto crawl only: the same crawl into the in-memory index of the crawler
//   tests (nothing converted): what the crawler itself fetches per second.
// Each row gives the pages the server answered with 200 (lighttpd's access
// log), the requests, the seconds, pages/s, and for kyto also the seconds
// until the refresh ended (fetched) and the pages indexed; then the ratio
// of kyto's searchable pages/s to wget's pages/s. The kyto rows also hold
// the index against what the server sent: every HTML page it answered
// with 200 is to be indexed once, a folder's default page ("index.html")
// under its folder's address, and the row names each one that is not.
//
//   build/bin/WebCrawlBench [--workers W] [--converters C] [--runs N] [--no-summaries] [--keep]
// (--no-summaries: the source's documents without summaries, a bound of
// what the conversion step costs; --only: one row, for a profiler)
// (needs lighttpd and python3.11-doc; the wget row needs wget)

#include <Crawlers/WebCrawler.h>

#include "LoopbackServer.h"
#include "support/MemoryIndexDispatcher.h"

#include <FileDocuments/ConversionSetup.h>
#include <FileDocuments/FileDocuments.h>
#include <FileDocuments/IndexFolder.h>

#include <CommandDispatcher/CommandDispatcher.h>
#include <CommandDispatcher/CommandDispatcherCore.h>
#include <CommandDispatcher/CommandSpooler.h>
#include <CommandDispatcher/DeleteCommands.h>
#include <CommandDispatcher/IndexerManager.h>
#include <CrawlersEngine/SourceInfoDB.h>
#include <Platform/Utf8.h>
#include <Tolvan/AddressPattern.h>
#include <Tolvan/ExtensionMapping.h>
#include <VorskBase/VorskBinaryStream.h>
#include <VorskCore/VorskLogCallInterface.h>
#include <VorskFile/VorskMemoryBuffer.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr const char* DOC_ROOT = "/usr/share/doc/python3.11/html";
constexpr const char* LIGHTTPD = "/usr/sbin/lighttpd";
const Tolvan::SourceKey KEY{1, 1, 1};

double Since(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// The served copy of the documentation, with one page of a word no other
// page holds, linked from the index page: the last word to be found.
struct Site {
    std::string folder;
    std::string marker = "zyxsearchablemarker";
};

bool MakeSite(Site& site, const std::string& scratch)
{
    if (::access(LIGHTTPD, X_OK) != 0 || !fs::is_directory(DOC_ROOT))
        return false;
    site.folder = scratch + "/site";
    fs::copy(DOC_ROOT, site.folder, fs::copy_options::recursive);
    std::ofstream(site.folder + "/marker.html") << "<html><head><title>Marker</title></head><body><p>" << site.marker
                                                << "</p></body></html>";
    std::ifstream in(site.folder + "/index.html");
    std::string index((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    in.close();
    const std::size_t body = index.rfind("</body>");
    if (body == std::string::npos)
        return false;
    index.insert(body, "<a href=\"marker.html\">marker</a>");
    std::ofstream(site.folder + "/index.html", std::ios::trunc) << index;
    return true;
}

// A fresh lighttpd on a free port with an empty access log.
class Server {
public:
    Server(const std::string& scratch, const std::string& root) : m_Folder(scratch + "/server")
    {
        fs::create_directories(m_Folder);
        fs::remove(m_Folder + "/access.log");
        m_Port = BenchLoopback::FreePort();
        std::ofstream(m_Folder + "/lighttpd.conf")
            << "server.document-root = \"" << root << "\"\n"
            << "server.port = " << m_Port << "\n"
            << "server.bind = \"127.0.0.1\"\n"
               "server.modules += (\"mod_accesslog\")\n"
               "server.errorlog = \""
            << m_Folder << "/error.log\"\naccesslog.filename = \"" << m_Folder
            << "/access.log\"\n"
               "accesslog.format = \"%>s %b %m %U %{Content-Type}o\"\n"
               "index-file.names = (\"index.html\")\n"
               "mimetype.assign = (\".html\" => \"text/html\", \".css\" => \"text/css\", \".js\" => "
               "\"text/javascript\", \".txt\" => \"text/plain\", \".png\" => \"image/png\", \".svg\" => "
               "\"image/svg+xml\")\n";
        m_Process = std::make_unique<BenchLoopback::ServerProcess>(
            std::vector<std::string>{LIGHTTPD, "-D", "-f", m_Folder + "/lighttpd.conf"}, m_Port);
    }
    bool Started() const { return m_Process->Started(); }
    std::string Address(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(m_Port) + path; }

    struct Served {
        std::uint64_t pages = 0;
        std::uint64_t requests = 0;
        std::uint64_t heads = 0;
        // The paths of the HTML pages answered with 200, each once, a
        // default page under its folder's path; and of the other files.
        std::set<std::string> htmlPages;
        std::set<std::string> otherFiles;
    };
    // Stops the server (which writes its log whole) and reads its log.
    Served Stop()
    {
        m_Process.reset();
        Served served;
        std::ifstream log(m_Folder + "/access.log");
        for (std::string line; std::getline(log, line);) {
            std::istringstream fields(line);
            int status = 0;
            std::string bytes;
            std::string method;
            std::string path;
            std::string type;
            fields >> status >> bytes >> method >> path >> type;
            ++served.requests;
            served.pages += status == 200 ? 1 : 0;
            served.heads += method == "HEAD" ? 1 : 0;
            if (status != 200 || method != "GET")
                continue;
            if (type.rfind("text/html", 0) == 0) {
                constexpr std::string_view PAGE = "/index.html";
                if (path.ends_with(PAGE))
                    path.resize(path.size() - PAGE.size() + 1);
                served.htmlPages.insert(path);
            } else {
                served.otherFiles.insert(path);
            }
        }
        return served;
    }

private:
    std::string m_Folder;
    std::uint16_t m_Port = 0;
    std::unique_ptr<BenchLoopback::ServerProcess> m_Process;
};

class ErrorLines : public Vorsk::LogCallInterface {
public:
    void EntryAdded(Vorsk::SmartPtr<Vorsk::LogEntryCallInterface>) override {}
    void EntryClosed(Vorsk::SmartPtr<Vorsk::LogEntryCallInterface> entry) override
    {
        if (entry->GetSeverity() >= Vorsk::LogEntryCallInterface::ERROR)
            std::cerr << "  error: " << Platform::NarrowToUtf8(entry->GetComment()) << '\n';
    }
    void EntryCancelled(Vorsk::SmartPtr<Vorsk::LogEntryCallInterface>) override {}
    void EntryChanged(Vorsk::SmartPtr<Vorsk::LogEntryCallInterface>, EntryChanges) override {}
};

// A web source as the instance hands it over, with the definitions'
// defaults: summaries, meta fields, case-sensitive addresses, the default
// pages; every document type converted as detected.
class BenchSource : public Tolvan::InformationSource {
public:
    BenchSource(const Tolvan::WebSourceSettings& settings, bool summarize)
        : InformationSource(KEY.GetSourceID(), u"Documentation", {u""}, KEY.GetCollectionID(),
                            KEY.GetPhysicalIndexID(), u"Collection", "WebCrawler", summarize, false, false, true, false,
                            true, false, Tolvan::Document::DEFAULT_STEMMING, Tolvan::PRIORITY_NORMAL, 0, true, false),
          m_Settings(settings)
    {
    }
    void Data(Vorsk::BinaryStream& stream) const override { stream << m_Settings; }

private:
    Tolvan::WebSourceSettings m_Settings;
};

struct Row {
    std::string name;
    bool done = false;
    double seconds = 0;
    double fetchedSeconds = 0;
    double warmingSeconds = 0;
    double convertedSeconds = 0;
    double committedSeconds = 0;
    std::uint64_t indexed = 0;
    // The paths of the addresses the index holds after the crawl.
    std::set<std::string> indexedPaths;
    Server::Served served;
};

// The paths of the addresses the dispatcher's index holds for the source.
std::set<std::string> IndexedPaths(Tolvan::CommandDispatcherCallInterface& dispatcher, const Server& server)
{
    const std::string root = server.Address("");
    std::set<std::string> paths;
    std::u16string from;
    for (;;) {
        Tolvan::CommandDispatcherCallInterface::DocumentList list;
        std::u16string next;
        dispatcher.GetDocuments(KEY, from, true, 200, false, next, list);
        for (const auto& document : list) {
            const std::string uri = Platform::NarrowToUtf8(document->URI());
            paths.insert(uri.rfind(root, 0) == 0 ? uri.substr(root.size()) : uri);
        }
        if (next.empty() || list.size() < 200)
            return paths;
        from = next;
    }
}

// One refresh of the site's source by a new web crawler over `dispatcher`,
// until the refresh ended (the crawler shut down after it).
void Crawl(Tolvan::CommandDispatcherCallInterface& dispatcher, const Server& server, std::uint32_t workers,
       const std::string& folder, const Vorsk::SmartPtr<Vorsk::LogCallInterface>& log,
       const std::function<void()>& check, bool summarize = true)
{
    Tolvan::SourceInfoDB db(folder + "/info/");
    const Tolvan::WebDownloaderConfig downloader(u"bench", u"KytoBench", u"", 0, u"", u"", {}, 1, workers,
                                                 workers, folder, VorskThread::ThreadPriority::NORMAL);
    const Tolvan::WebCrawlerConfig config(u"bench", Tolvan::WebCrawlerConfig::REFRESH_FIRST, 2, 4096,
                                          folder + "/db/", downloader, VorskThread::ThreadPriority::NORMAL);
    VorskFile::MemoryBuffer buffer;
    Vorsk::BinaryStream stream(buffer);
    stream << config;
    buffer.SeekG(0);
    const Vorsk::SmartPtr<Tolvan::WebCrawler> crawler(new Tolvan::WebCrawler(&dispatcher, stream, log, {}));

    Tolvan::WebSourceSettings settings;
    settings.ConnectionTimeout = 30;
    settings.MaxPathDepth = 32;
    settings.MaxPathRepetition = 3;
    settings.DefaultPages = {u"index.html", u"index.htm", u"default.htm"};
    Vorsk::SmartPtr<BenchSource> source(new BenchSource(settings, summarize));
    source->StartingURIs({Platform::WidenUtf8(server.Address("/index.html"))});
    source->AddAddressPattern(Platform::WidenUtf8(server.Address("/*")), Tolvan::WILDCARD_PATTERN, true);
    Vorsk::SmartPtr<Tolvan::ExtensionMapping> mapping(new Tolvan::ExtensionMapping());
    mapping->EmptyExtensionSettings(Tolvan::ExtensionMapping::NewDefaultSettings());
    source->SetExtensionMapping(mapping);
    db.LockDB();
    source->SetSourceInfo(db.CreateSourceInfo(source->GetSourceKey()));
    db.UnlockDB();
    crawler->AddSource(Tolvan::InformationSourcePtr(source.Get()));
    crawler->Start(false);

    crawler->RefreshSource(KEY, false);
    while (crawler->GetISInfo(KEY)->state != Tolvan::ISInfo::Idle) {
        check();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    crawler->Shutdown();
}

Row RunKyto(const Site& site, const std::string& scratch, std::uint32_t workers, std::uint32_t converters,
            bool summarize, FileDocuments::ConversionSetup& setup)
{
    Row row;
    row.name = "kyto, " + std::to_string(workers) + " workers, " + std::to_string(converters) + " converters" +
               (summarize ? "" : ", no summaries");
    const std::string folder = scratch + "/kyto";
    fs::remove_all(folder);
    fs::create_directories(folder + "/info");
    fs::create_directories(folder + "/spool");
    Server server(scratch, site.folder);
    if (!server.Started()) {
        std::cerr << "lighttpd did not start\n";
        return row;
    }
    const Vorsk::SmartPtr<Vorsk::LogCallInterface> log(new ErrorLines());
    const Vorsk::SmartPtr<Tolvan::KeywordIndexEngineContainer> container = FileDocuments::OpenIndexFolder(
        folder + "/index", KEY, 1, Tolvan::Document::DEFAULT_STEMMING, false, log);
    {
        Tolvan::CommandDispatcher dispatcher(folder + "/spool", container, FileDocuments::ConversionSetup::Config(KEY),
                                             Vorsk::SmartPtr<Vorsk::LogCallInterface>(), log, 4 * converters);
        dispatcher.AddConverter(1, u"localhost", "", converters, VorskThread::ThreadPriority::NORMAL);
        setup.ConvertersMade();
        dispatcher.StartIndexing();

        FileDocuments::QueryRequest marker;
        marker.Text = Platform::WidenUtf8(site.marker);
        Tolvan::CommandDispatcherCore& core = dispatcher.GetCore();
        const auto waitForTheSpool = [&] {
            while (core.GetSpooler().PendingCount() != 0) {
                setup.CheckRunning();
                if (!core.GetIndexerManager().IsIndexing())
                    throw std::runtime_error("the indexing thread stopped");
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        };
        // A running service's converters have their conversion-module
        // factories: made at each converter's first document, one after the
        // other, they are made here before the clock starts (and removed
        // from the index again).
        {
            const auto warming = Clock::now();
            std::vector<std::u16string> made;
            for (std::uint32_t i = 0; i < 3 * converters; ++i) {
                const auto document = FileDocuments::MakeFileDocument(
                    fs::path(folder) / ("warm" + std::to_string(i) + ".html"), KeywordIndexCorpus::PageKind::HTML,
                    "<html><body><p>warming the converters</p></body></html>", 1000000000, "",
                    FileDocuments::SourceSettings{KEY, summarize});
                made.push_back(document->URI());
                dispatcher.AddCommand(Tolvan::CommandPtr(FileDocuments::MakeAddCommand(document, log)));
            }
            waitForTheSpool();
            for (const std::u16string& uri : made)
                dispatcher.AddCommand(Tolvan::CommandPtr(new Tolvan::RemoveDocumentCommand(KEY, uri, true, {})));
            waitForTheSpool();
            container->Flush();
            row.warmingSeconds = Since(warming);
        }
        const auto start = Clock::now();
        Crawl(dispatcher, server, workers, folder, log, [&] { setup.CheckRunning(); }, summarize);
        row.fetchedSeconds = Since(start);
        waitForTheSpool();
        row.convertedSeconds = Since(start);
        container->Flush();
        row.committedSeconds = Since(start);
        while (FileDocuments::QueryIndexFolder(*container, KEY, marker).Total == 0) {
            if (Since(start) > 600)
                throw std::runtime_error("the marker page is not found");
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        row.seconds = Since(start);
        row.indexed = container->GetNumberOfDocumentsInIndex();
        row.indexedPaths = IndexedPaths(dispatcher, server);
        dispatcher.StopIndexing();
    }
    container->Stop(false);
    row.served = server.Stop();
    row.done = true;
    return row;
}

// The crawl alone: the in-memory index of the crawler tests behind the
// crawler (every page an add command, nothing converted).
Row RunFetchOnly(const Site& site, const std::string& scratch, std::uint32_t workers)
{
    Row row;
    row.name = "kyto crawl only, " + std::to_string(workers) + " workers";
    const std::string folder = scratch + "/fetch";
    fs::remove_all(folder);
    fs::create_directories(folder + "/info");
    Server server(scratch, site.folder);
    if (!server.Started())
        return row;
    Tolvan::Testing::MemoryIndexDispatcher dispatcher;
    const auto start = Clock::now();
    Crawl(dispatcher, server, workers, folder, Vorsk::SmartPtr<Vorsk::LogCallInterface>(new ErrorLines()), [] {});
    row.seconds = Since(start);
    row.indexed = dispatcher.URIs(KEY).size();
    row.indexedPaths = IndexedPaths(dispatcher, server);
    row.served = server.Stop();
    row.done = true;
    return row;
}

Row RunWget(const Site& site, const std::string& scratch)
{
    Row row;
    row.name = "wget -r -np";
    if (std::system("command -v wget >/dev/null 2>&1") != 0) {
        std::cerr << "wget is not installed\n";
        return row;
    }
    Server server(scratch, site.folder);
    if (!server.Started())
        return row;
    const std::string out = scratch + "/wget";
    fs::remove_all(out);
    fs::create_directories(out);
    const auto start = Clock::now();
    const std::string command = "cd '" + out + "' && wget --recursive --no-parent --level=inf --delete-after --quiet '" +
                                server.Address("/index.html") + "' >/dev/null 2>&1";
    const int status = std::system(command.c_str());
    (void)status; // wget answers 8 when some link is broken
    row.seconds = Since(start);
    row.served = server.Stop();
    row.done = true;
    return row;
}

void Print(const Row& row)
{
    if (!row.done) {
        std::printf("%-34s  did not run\n", row.name.c_str());
        return;
    }
    std::printf("%-34s  %5llu pages  %5llu requests (%llu HEAD)  %7.2f s  %7.1f pages/s", row.name.c_str(),
                static_cast<unsigned long long>(row.served.pages), static_cast<unsigned long long>(row.served.requests),
                static_cast<unsigned long long>(row.served.heads), row.seconds, row.served.pages / row.seconds);
    if (row.fetchedSeconds > 0)
        std::printf("\n%36s(fetched in %.2f s, %.1f pages/s; all converted and indexed at %.2f s, committed at "
                    "%.2f s; %llu indexed; converters warmed in %.2f s before)",
                    "", row.fetchedSeconds, row.served.pages / row.fetchedSeconds, row.convertedSeconds,
                    row.committedSeconds, static_cast<unsigned long long>(row.indexed), row.warmingSeconds);
    std::printf("\n");
    if (row.indexedPaths.empty() && row.indexed == 0)
        return;
    std::vector<std::string> missing;
    std::set_difference(row.served.htmlPages.begin(), row.served.htmlPages.end(), row.indexedPaths.begin(),
                        row.indexedPaths.end(), std::back_inserter(missing));
    std::size_t others = 0;
    for (const std::string& path : row.served.otherFiles)
        others += row.indexedPaths.count(path);
    std::printf("%36s%zu of %zu HTML pages answered with 200 indexed; %zu of %zu other files\n", "",
                row.served.htmlPages.size() - missing.size(), row.served.htmlPages.size(), others,
                row.served.otherFiles.size());
    for (const std::string& path : missing)
        std::printf("%36snot indexed: %s\n", "", path.c_str());
}

std::string LoadAverage()
{
    std::ifstream in("/proc/loadavg");
    std::string load;
    in >> load;
    return load;
}

} // namespace

int main(int argc, char** argv)
{
    std::uint32_t workers = 8;
    std::uint32_t converters = std::max(1u, std::min(8u, std::thread::hardware_concurrency()));
    int runs = 1;
    bool keep = false;
    bool summarize = true;
    std::string only;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (argument == "--workers" && i + 1 < argc)
            workers = static_cast<std::uint32_t>(std::atoi(argv[++i]));
        else if (argument == "--converters" && i + 1 < argc)
            converters = static_cast<std::uint32_t>(std::atoi(argv[++i]));
        else if (argument == "--runs" && i + 1 < argc)
            runs = std::atoi(argv[++i]);
        else if (argument == "--keep")
            keep = true;
        else if (argument == "--no-summaries")
            summarize = false;
        else if (argument == "--only" && i + 1 < argc)
            only = argv[++i];
        else {
            std::fprintf(stderr, "usage: %s [--workers W] [--converters C] [--runs N] [--no-summaries] [--only kyto|wget|crawl] [--keep]\n", argv[0]);
            return 2;
        }
    }
    char pattern[] = "/tmp/kyto-crawlbench-XXXXXX";
    if (::mkdtemp(pattern) == nullptr)
        return 1;
    const std::string scratch = pattern;
    Site site;
    if (!MakeSite(site, scratch)) {
        std::fprintf(stderr, "needs %s and %s\n", LIGHTTPD, DOC_ROOT);
        fs::remove_all(scratch);
        return 0;
    }
    std::printf("machine: %u processors, load %s\n", std::thread::hardware_concurrency(), LoadAverage().c_str());
    int status = 0;
    try {
        FileDocuments::ConversionSetup setup;
        for (int run = 0; run < runs; ++run) {
            const auto skipped = [](const char* name) {
                Row row;
                row.name = name;
                return row;
            };
            const Row kyto = only.empty() || only == "kyto"
                                 ? RunKyto(site, scratch, workers, converters, summarize, setup)
                                 : skipped("kyto");
            const Row wget = only.empty() || only == "wget" ? RunWget(site, scratch) : skipped("wget -r -np");
            const Row fetch =
                only.empty() || only == "crawl" ? RunFetchOnly(site, scratch, workers) : skipped("kyto crawl only");
            Print(kyto);
            Print(wget);
            Print(fetch);
            if (kyto.done && wget.done && wget.seconds > 0)
                std::printf("ratio: kyto's pages searchable/s = %.2f x wget's pages/s\n",
                            (kyto.served.pages / kyto.seconds) / (wget.served.pages / wget.seconds));
        }
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s\n", error.what());
        status = 1;
    }
    if (!keep)
        fs::remove_all(scratch);
    return status;
}
