// The web crawler crawling the Python documentation (python3.11-doc) that
// lighttpd serves on 127.0.0.1, from its index page, beside wget and
// httrack on the same start page:
// - Kyto/1, Kyto/4: the web crawler with 1 and 4 download workers, 4
//   connections per host, no delay between requests, the in-memory index
//   dispatcher of the crawler tests behind it (every page indexed as an add
//   command, nothing converted);
// - wget: --recursive --level=inf --no-parent --delete-after (one connection);
// - httrack: 4 connections (-c4), its caps of 5 connections a second and
//   100 KB/s lifted and no delayed type checks (--disable-security-limits
//   -%c1000 -A1000000000 -%N0); it still paces its requests.
// Each run reports the pages fetched (answers 200 in lighttpd's access
// log), the bytes sent, the seconds of wall-clock time, pages/s and MB/s.
//
//   build/bin/WebCrawlBench (needs lighttpd and python3.11-doc; the peers'
//   rows need wget and httrack)

#include <Crawlers/WebCrawler.h>

#include "support/MemoryIndexDispatcher.h"
#include "LoopbackServer.h"

#include <CrawlersEngine/SourceInfoDB.h>
#include <Tolvan/AddressPattern.h>
#include <VorskBase/VorskBinaryStream.h>
#include <VorskFile/VorskMemoryBuffer.h>

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr const char* DOC_ROOT = "/usr/share/doc/python3.11/html";
constexpr const char* LIGHTTPD = "/usr/sbin/lighttpd";

std::string g_Folder;
std::uint16_t g_Port = 0;
std::unique_ptr<BenchLoopback::ServerProcess> g_Server;

void WriteFile(const std::string& path, const std::string& text)
{
    std::ofstream(path, std::ios::binary) << text;
}

// Writes the server's settings; every run starts its own server.
bool StartServer()
{
    if (::access(LIGHTTPD, X_OK) != 0 || !std::filesystem::is_directory(DOC_ROOT))
        return false;
    char pattern[] = "/tmp/kyto-crawlbench-XXXXXX";
    if (::mkdtemp(pattern) == nullptr)
        return false;
    g_Folder = pattern;
    return true;
}

void StopServer()
{
    g_Server.reset();
    if (!g_Folder.empty())
        std::filesystem::remove_all(g_Folder);
}

// A fresh lighttpd on a free port with an empty access log, so that each
// run's figures are its own (the server writes its log in blocks, whole
// once it stops).
bool StartRunServer()
{
    g_Server.reset();
    g_Port = BenchLoopback::FreePort();
    std::filesystem::remove(g_Folder + "/access.log");
    WriteFile(g_Folder + "/lighttpd.conf", std::string("server.document-root = \"") + DOC_ROOT + "\"\n" +
                                               "server.port = " + std::to_string(g_Port) + "\n"
                                               "server.bind = \"127.0.0.1\"\n"
                                               "server.modules += (\"mod_accesslog\")\n"
                                               "server.errorlog = \"" + g_Folder + "/error.log\"\n"
                                               "accesslog.filename = \"" + g_Folder + "/access.log\"\n"
                                               "accesslog.format = \"%>s %b %m %U\"\n"
                                               "index-file.names = (\"index.html\")\n"
                                               "mimetype.assign = (\".html\" => \"text/html\", "
                                               "\".css\" => \"text/css\", \".js\" => \"text/javascript\", "
                                               "\".txt\" => \"text/plain\", \".png\" => \"image/png\", "
                                               "\".svg\" => \"image/svg+xml\")\n");
    g_Server = std::make_unique<BenchLoopback::ServerProcess>(
        std::vector<std::string>{LIGHTTPD, "-D", "-f", g_Folder + "/lighttpd.conf"}, g_Port);
    return g_Server->Started();
}

std::string Address(const std::string& path)
{
    return "http://127.0.0.1:" + std::to_string(g_Port) + path;
}

// Pages (answers 200) and bytes sent by the run's server.
struct Served {
    std::uint64_t pages = 0;
    std::uint64_t bytes = 0;
};

Served StopRunServer()
{
    g_Server.reset();
    Served served;
    std::ifstream log(g_Folder + "/access.log");
    for (std::string line; std::getline(log, line);) {
        std::istringstream fields(line);
        int status = 0;
        std::string bytes;
        fields >> status >> bytes;
        if (status == 200)
            ++served.pages;
        if (bytes != "-")
            served.bytes += std::strtoull(bytes.c_str(), nullptr, 10);
    }
    return served;
}

void Report(benchmark::State& state, const Served& served, double seconds)
{
    state.SetIterationTime(seconds);
    state.counters["pages"] = static_cast<double>(served.pages);
    state.counters["MB"] = static_cast<double>(served.bytes) / 1e6;
    state.counters["seconds"] = seconds;
    state.counters["pages/s"] = static_cast<double>(served.pages) / seconds;
    state.counters["MB/s"] = static_cast<double>(served.bytes) / 1e6 / seconds;
}

// A web source as the instance hands it over.
class BenchSource : public Tolvan::InformationSource {
public:
    explicit BenchSource(const Tolvan::WebSourceSettings& settings)
        : InformationSource(1, u"Documentation", {u""}, 1, 1, u"Collection", "WebCrawler", false, false, false, true,
                            false, false, false, static_cast<VorskLanguage::Language::StemmingType>(1),
                            Tolvan::PRIORITY_NORMAL, 0, true, false),
          m_Settings(settings)
    {
    }
    void Data(Vorsk::BinaryStream& stream) const override { stream << m_Settings; }

private:
    Tolvan::WebSourceSettings m_Settings;
};

void BM_Kyto(benchmark::State& state)
{
    const auto workers = static_cast<std::uint32_t>(state.range(0));
    for (auto _ : state) {
        if (!StartRunServer()) {
            state.SkipWithError("lighttpd did not start");
            return;
        }
        const std::string scratch = g_Folder + "/kyto-" + std::to_string(workers);
        std::filesystem::create_directories(scratch + "/info");
        {
            Tolvan::SourceInfoDB db(scratch + "/info/");
            Tolvan::Testing::MemoryIndexDispatcher dispatcher;
            const Tolvan::WebDownloaderConfig downloader(u"bench", u"KytoBench", u"", 0, u"", u"", {}, 1, workers, 4,
                                                         scratch, VorskThread::ThreadPriority::NORMAL);
            const Tolvan::WebCrawlerConfig config(u"bench", Tolvan::WebCrawlerConfig::REFRESH_FIRST, 2, 4096,
                                                  scratch + "/db/", downloader, VorskThread::ThreadPriority::NORMAL);
            VorskFile::MemoryBuffer buffer;
            Vorsk::BinaryStream stream(buffer);
            stream << config;
            buffer.SeekG(0);
            const Vorsk::SmartPtr<Tolvan::WebCrawler> crawler(new Tolvan::WebCrawler(&dispatcher, stream, {}, {}));

            Tolvan::WebSourceSettings settings;
            settings.ConnectionTimeout = 30;
            settings.MaxPathDepth = 30;
            settings.MaxPathRepetition = 30;
            Vorsk::SmartPtr<BenchSource> source(new BenchSource(settings));
            const std::string start = Address("/index.html");
            source->StartingURIs({std::u16string(start.begin(), start.end())});
            const std::string scope = Address("/*");
            source->AddAddressPattern(std::u16string(scope.begin(), scope.end()), Tolvan::WILDCARD_PATTERN, true);
            Vorsk::SmartPtr<Tolvan::ExtensionMapping> mapping(new Tolvan::ExtensionMapping());
            const Tolvan::ExtensionSettingsPtr retrieve(new Tolvan::ExtensionSettings(
                Tolvan::ExtensionSettings::Retrieve, Tolvan::ExtensionSettings::NoActionOnError, false,
                ZorvoConvertersNS::CONVERTER_TYPE_NONE, false, VorskCOM::ScriptFile()));
            mapping->DefaultExtensionSettings(retrieve);
            mapping->EmptyExtensionSettings(retrieve);
            source->SetExtensionMapping(mapping);
            db.LockDB();
            source->SetSourceInfo(db.CreateSourceInfo(source->GetSourceKey()));
            db.UnlockDB();
            crawler->AddSource(Tolvan::InformationSourcePtr(source.Get()));
            crawler->Start(false);

            const auto begin = std::chrono::steady_clock::now();
            crawler->RefreshSource(source->GetSourceKey(), false);
            while (crawler->GetISInfo(source->GetSourceKey())->state != Tolvan::ISInfo::Idle)
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
            crawler->Shutdown();
            Report(state, StopRunServer(), seconds);
        }
        std::filesystem::remove_all(scratch);
    }
}
BENCHMARK(BM_Kyto)->Arg(1)->Arg(4)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

// A command line run from the scratch folder; false when the tool is missing.
void RunTool(benchmark::State& state, const char* tool, const std::function<std::string()>& command)
{
    if (std::system((std::string("command -v ") + tool + " >/dev/null 2>&1").c_str()) != 0) {
        state.SkipWithError((std::string(tool) + " is not installed").c_str());
        return;
    }
    for (auto _ : state) {
        if (!StartRunServer()) {
            state.SkipWithError("lighttpd did not start");
            return;
        }
        const std::string scratch = g_Folder + "/" + tool;
        std::filesystem::create_directories(scratch);
        const auto begin = std::chrono::steady_clock::now();
        const int status = std::system(("cd '" + scratch + "' && " + command() + " >/dev/null 2>&1").c_str());
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
        (void)status; // wget answers 8 when some link is broken
        Report(state, StopRunServer(), seconds);
        std::filesystem::remove_all(scratch);
    }
}

void BM_Wget(benchmark::State& state)
{
    RunTool(state, "wget", [] {
        return "wget --recursive --level=inf --no-parent --delete-after --quiet '" + Address("/index.html") + "'";
    });
}
BENCHMARK(BM_Wget)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

void BM_Httrack(benchmark::State& state)
{
    RunTool(state, "httrack", [] {
        return "httrack '" + Address("/index.html") + "' -O out -c4 -%c1000 -A1000000000 -%N0 --disable-security-limits -q";
    });
}
BENCHMARK(BM_Httrack)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

} // namespace

int main(int argc, char** argv)
{
    return BenchLoopback::RunWithServer(argc, argv, "lighttpd (or python3.11-doc)", StartServer, StopServer);
}
