// Queries through a started instance, as the search object asks them: one
// pipe connection per query (the connector's open and identity handshake,
// the connect record, code 1005 with a request for the first ten results,
// the answer read whole, code 2002), the page titles of the Python 3.11
// documentation as typed as the queries. Beside it:
//   connection a connection alone (open, connect record, code 2002), and
//   kept open  the queries on one connection: where the pipe's time goes;
//   container  the same queries on the instance's container, called on the
//              benchmark's thread with the same identities: what the pipe
//              and the handler add is the difference;
//   search object
//              the search server's second class (KytoSearch.Search2.3.0),
//              connected once, one new query object per query (expression,
//              collection, page of ten, physical index, duplicates kept and
//              no optimization, as the pipe side asks), Execute, then the Results walked: each
//              result's address, title and score read: what the objects
//              add over the pipe exchange they make;
//   search object + XML
//              the same, and the results' XML document made;
//   Xapian     the remote backend, one Xapian::Remote connection per query
//              to xapian-tcpsrv (a process per connection, as it serves),
//              an Enquire for the title's words ANDed (the words as the
//              index made them, stop words left out), the first ten matches
//              with their data read.
// Every page is indexed in one collection of one slice; the instance logs
// every query to its Queries log. Each side runs the titles once to warm
// up, then `rounds` times (default 3); it reports queries per second, the
// median and 99th percentile latency and the mean number of matches.
// Ratios are ours / Xapian: above 1 for queries per second, below 1 for
// latency, ours is faster; the search object's are over the pipe side (1
// is no cost added).
//
//   build/bin/InstanceQueryBench [--rounds N] [folder]

#include "BenchRuntimeDirectory.h"

#include <KeywordIndexCorpus/IndexCorpus.h>

#include <KytoInstance/ConfigHelpers.h>
#include <KytoInstance/Instance.h>

#include <InstanceHelper/CreateClientPipe.h>
#include <InstanceHelper/InstanceMessages.h>
#include <InstanceHelper/RequestConnect.h>
#include <InstanceHelper/RequestPerformQuery.h>
#include <InstanceHelper/ResultPerformQuery.h>

#include <KeywordIndexEngine/KeywordIndexEngineContainer.h>
#include <KeywordIndexEngine/KeywordIndexEngineContainerConfig.h>

#include <VorskConfig/VorskXMLConfigFile.h>
#include <VorskCore/VorskLogCallInterface.h>
#include <VorskCore/VorskLogDispatcher.h>
#include <VorskCore/VorskLogToVoid.h>
#include <VorskSecurity/VorskNetworkID.h>
#include <VorskSecurity/VorskNetworkSecurity.h>
#include <VorskThread/VorskEventSemaphore.h>
#include <VorskWindows/VorskNTNetwork.h>
#include <VorskWindows/VorskNamedPipe.h>

#include <VorskBase/VorskBinaryStream.h>

#include <Platform/Utf8.h>

#if KYTO_BENCH_SEARCH
#include <KytoSearch/KytoSearchIds.h>
#include <KytoSearch/KytoSearchInterfaces.h>

#include <VorskCOMHelper/VorskCOMUuid.h>

#include <Platform/ComString.h>
#include <Platform/ComVariant.h>
#endif

#if KYTO_BENCH_XAPIAN
#include <xapian.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#endif

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#if KYTO_BENCH_XAPIAN
extern char** environ;
#endif

#if KYTO_BENCH_SEARCH
extern "C" Platform::HRESULT DllGetClassObject(Platform::REFCLSID clsid, Platform::REFIID iid, void** object);
#endif

namespace Tolvan {

// The benchmark's door into the instance: the index components a start puts
// into the running container, for as long as the instance's start does not
// build them itself.
struct InstanceTesting {
    using ConstSectionPtr = VorskConfig::XMLConfig::ConstSectionPtr;

    static bool HasContainer(const Instance& instance) { return !instance.m_Container.IsNull(); }
    static KeywordIndexEngineContainer& Container(Instance& instance) { return *instance.m_Container; }
    static ConstSectionPtr Section(const Instance& instance, const std::u16string& path)
    {
        return instance.m_Config->GetConstSection(path);
    }
    // The physical index with its mirror and collection, as the start puts
    // them in, then the container started.
    static void BuildIndex(Instance& instance, std::uint16_t physicalIndexId)
    {
        VorskThread::WriteLockScope state(instance.m_StateLock);
        KeywordIndexEngineContainerConfig settings = instance.GetKIECConfig(instance.GlobalSection());
        instance.m_Container = new KeywordIndexEngineContainer(
            settings, Vorsk::SmartPtr<Vorsk::LogCallInterface>(instance.m_SystemLog.Get()));
        const std::u16string path = ConfigHelpers::PhysicalIndexPath(physicalIndexId);
        const ConstSectionPtr index = Section(instance, path);
        instance.StartPhysicalIndex(index, settings);
        instance.StartMirror(index, Section(instance, path + u"/Mirrors/1"));
        instance.StartCollection(index, Section(instance, path + u"/Collections/1"));
        instance.m_Container->Start(false);
    }
};

} // namespace Tolvan

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using Tolvan::InstanceTesting;

constexpr std::uint16_t INDEX_ID = 1;
constexpr std::uint16_t COLLECTION_ID = 1;
constexpr std::uint32_t PAGE_SIZE = 10;

// The latencies of one side, in seconds, and the matches it reported.
struct SideRun {
    const char* name = "";
    std::vector<double> latencies;
    double seconds = 0;
    std::uint64_t matches = 0;
    std::uint64_t queries = 0;
    std::uint64_t failures = 0;

    double Percentile(double fraction) const
    {
        std::vector<double> sorted = latencies;
        std::sort(sorted.begin(), sorted.end());
        if (sorted.empty())
            return 0;
        const std::size_t at =
            std::min(sorted.size() - 1, static_cast<std::size_t>(fraction * static_cast<double>(sorted.size() - 1) + 0.5));
        return sorted[at];
    }
    double PerSecond() const { return seconds > 0 ? static_cast<double>(queries) / seconds : 0; }
};

// Runs `query` for every title, once unmeasured, then `rounds` times.
SideRun Measure(const char* name, const std::vector<std::u16string>& titles, int rounds,
                const std::function<std::uint32_t(std::size_t)>& query)
{
    SideRun run;
    run.name = name;
    for (std::size_t i = 0; i < titles.size(); ++i)
        query(i);
    const auto start = Clock::now();
    for (int round = 0; round < rounds; ++round) {
        for (std::size_t i = 0; i < titles.size(); ++i) {
            const auto before = Clock::now();
            const std::uint32_t matches = query(i);
            run.latencies.push_back(std::chrono::duration<double>(Clock::now() - before).count());
            if (matches == 0xFFFFFFFF) {
                ++run.failures;
                continue;
            }
            run.matches += matches;
            ++run.queries;
        }
    }
    run.seconds = std::chrono::duration<double>(Clock::now() - start).count();
    return run;
}

// Runs the sides' queries for every title in turn, the side that starts
// turning with the title, so that the load of the machine falls on all of
// them alike: once unmeasured, then `rounds` times. A side's time is the sum
// of its latencies.
std::vector<SideRun> MeasureTogether(const std::vector<const char*>& names, const std::vector<std::u16string>& titles,
                                     int rounds,
                                     const std::vector<std::function<std::uint32_t(std::size_t)>>& queries)
{
    std::vector<SideRun> runs(names.size());
    for (std::size_t side = 0; side < names.size(); ++side)
        runs[side].name = names[side];
    for (std::size_t i = 0; i < titles.size(); ++i)
        for (const auto& query : queries)
            query(i);
    for (int round = 0; round < rounds; ++round) {
        for (std::size_t i = 0; i < titles.size(); ++i) {
            for (std::size_t turn = 0; turn < queries.size(); ++turn) {
                const std::size_t side = (i + turn) % queries.size();
                SideRun& run = runs[side];
                const auto before = Clock::now();
                const std::uint32_t matches = queries[side](i);
                const double latency = std::chrono::duration<double>(Clock::now() - before).count();
                run.latencies.push_back(latency);
                run.seconds += latency;
                if (matches == 0xFFFFFFFF) {
                    ++run.failures;
                    continue;
                }
                run.matches += matches;
                ++run.queries;
            }
        }
    }
    return runs;
}

void Report(const SideRun& run)
{
    std::printf("%-14s %9.1f %10.3f %10.3f %12.1f %9llu\n", run.name, run.PerSecond(), run.Percentile(0.5) * 1e3,
                run.Percentile(0.99) * 1e3,
                run.queries ? static_cast<double>(run.matches) / static_cast<double>(run.queries) : 0.0,
                static_cast<unsigned long long>(run.failures));
}

std::vector<VorskSecurity::NetworkID> ServiceIdentities()
{
    using VorskSecurity::NetworkSecurity;
    VorskSecurity::SecurityIDList identifiers;
    NetworkSecurity::GetSIDs(*NetworkSecurity::GetCurrentProcessUserToken(),
                             *NetworkSecurity::GetCurrentProcessGroupsToken(), identifiers);
    std::vector<VorskSecurity::NetworkID> identities;
    VorskSecurity::NetworkID::ConvertSIDsToNetworkIDs(identifiers, identities,
                                                      VorskWindows::NTNetwork::GetLocalComputerName());
    return identities;
}

std::string Value(const std::string& name, const std::string& text)
{
    return "<" + name + " value=\"" + text + "\"/>";
}

// The values document of the instance: its folders under `folder`, query
// logging on, one physical index of one slice and one collection.
void WriteConfiguration(const fs::path& folder, const fs::path& file)
{
    std::string document = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<Config Name=\"Kyto\" version=\"20040126-1\">"
                           "<Global>" +
                           Value("IndexFilesPath", (folder / "index").string()) +
                           Value("LogFilesPath", (folder / "logs").string()) +
                           Value("ConverterFilesPath", (folder / "converter").string()) +
                           Value("CrawlerFilesPath", (folder / "crawler").string()) +
                           Value("CacheFilesPath", (folder / "cache").string()) + Value("QueryLogging", "true") +
                           "</Global><PhysicalIndexes><PhysicalIndex ID=\"1\">" + Value("Name", "Docs") +
                           Value("StemmingType", "nostemming") + "<Mirrors><Mirror ID=\"1\">" + Value("Name", "M") +
                           "<Slices><Slice ID=\"1\">" + Value("Name", "S") + Value("HostName", "localhost") +
                           Value("IndexFilesPath", (folder / "slice").string()) +
                           "</Slice></Slices></Mirror></Mirrors><Collections><Collection ID=\"1\">" +
                           Value("Name", "Pages") + "<Sources><Source ID=\"1\">" + Value("Name", "Pages") + Value("IndexSecurity", "false") +
                           // A folder of no pages: the benchmark puts them in itself.
                           "<StartingAddresses><StartingAddress ID=\"1\">" +
                           Value("Address", "file://" + (folder / "pages").string() + "/") +
                           "</StartingAddress></StartingAddresses><AddressPatterns><AddressPattern ID=\"1\">" +
                           Value("Expression", "file://" + (folder / "pages").string() + "/*") +
                           "</AddressPattern></AddressPatterns><DocumentTypes><DocumentType ID=\"90\">" +
                           Value("Name", "other") + "</DocumentType><DocumentType ID=\"91\">" +
                           Value("Name", "no extension") + "</DocumentType><DocumentType ID=\"92\">" +
                           Value("Name", "exchange items") + "</DocumentType></DocumentTypes><Fields/>"
                           "</Source></Sources></Collection></Collections><FieldAliases/><FixedResults/>"
                           "</PhysicalIndex></PhysicalIndexes>"
                           "</Config>\n";
    std::ofstream(file) << document;
}

Tolvan::RequestPerformQuery QueryRequest(const std::u16string& title)
{
    Tolvan::RequestPerformQuery request;
    request.Expression(title);
    request.Collections({u"Pages"});
    request.NumberOfResult(PAGE_SIZE);
    request.PhysicalIndexID(INDEX_ID);
    return request;
}

// A connection as the search object opens one: the pipe through the
// connector, then the connect record of an invisible client.
Vorsk::SmartPtr<VorskWindows::ClientNamedPipe> OpenConnection(const std::string& pipeName)
{
    Tolvan::CreateClientPipe connector(Tolvan::CreatePipePool(), pipeName, ".", false, u"");
    const Vorsk::SmartPtr<VorskWindows::ClientNamedPipe> pipe = connector.GetClientPipe();
    Vorsk::BinaryStream stream(*pipe);
    Tolvan::RequestConnect connect;
    connect.SetInvisible(true);
    stream << connect;
    pipe->EndMessage();
    return pipe;
}

void CloseConnection(VorskWindows::ClientNamedPipe& pipe)
{
    Vorsk::BinaryStream stream(pipe);
    stream << static_cast<std::uint32_t>(Tolvan::InstanceMessages::END_OF_CONVERSATION);
    pipe.EndMessage();
}

// One query on an open connection; 0xFFFFFFFF when the answer is an error.
std::uint32_t AskOnConnection(VorskWindows::ClientNamedPipe& pipe, const std::u16string& title)
{
    Vorsk::BinaryStream stream(pipe);
    stream << static_cast<std::uint32_t>(Tolvan::InstanceMessages::PerformQuery) << QueryRequest(title);
    pipe.EndMessage();
    Tolvan::ResultPerformQueryReader result;
    stream >> result;
    pipe.EndMessage();
    return result.GetResultError().Error() ? 0xFFFFFFFF : result.TotalResults();
}

// One query through a new connection.
std::uint32_t AskThroughPipe(const std::string& pipeName, const std::u16string& title)
{
    const Vorsk::SmartPtr<VorskWindows::ClientNamedPipe> pipe = OpenConnection(pipeName);
    const std::uint32_t matches = AskOnConnection(*pipe, title);
    CloseConnection(*pipe);
    return matches;
}

#if KYTO_BENCH_SEARCH
// The search server's second class, made through its class object as a
// client's creation by name makes it, and connected to the instance.
class SearchSide {
public:
    explicit SearchSide(const std::u16string& instanceName)
    {
        Platform::IClassFactory* factory = nullptr;
        if (DllGetClassObject(KytoSearch::Search2::uuid, Platform::IID_IClassFactory,
                              reinterpret_cast<void**>(&factory)) != Platform::S_OK)
            return;
        factory->CreateInstance(nullptr, VorskCOM::UuidOf<KytoSearch::ISearch2>(), reinterpret_cast<void**>(&m_Search));
        factory->Release();
        if (m_Search == nullptr)
            return;
        Platform::BSTR server = Platform::SysAllocString(u"localhost");
        Platform::BSTR instance =
            Platform::SysAllocStringLen(instanceName.data(), static_cast<std::uint32_t>(instanceName.size()));
        Platform::BSTR client = Platform::SysAllocString(u"");
        m_Connected = m_Search->Connect(server, instance, Platform::VARIANT_FALSE, client) == Platform::S_OK;
        Platform::SysFreeString(server);
        Platform::SysFreeString(instance);
        Platform::SysFreeString(client);
        Platform::VariantInit(&m_Collections);
        m_Collections.vt = Platform::VT_ARRAY | Platform::VT_VARIANT;
        m_Collections.parray = Platform::SafeArrayCreateVector(Platform::VT_VARIANT, 0, 1);
        Platform::VARIANT name;
        Platform::VariantInit(&name);
        name.vt = Platform::VT_BSTR;
        name.bstrVal = Platform::SysAllocString(u"Pages");
        std::int32_t first = 0;
        Platform::SafeArrayPutElement(m_Collections.parray, &first, &name);
        Platform::VariantClear(&name);
    }
    ~SearchSide()
    {
        Platform::VariantClear(&m_Collections);
        if (m_Query != nullptr)
            m_Query->Release();
        if (m_Search != nullptr)
            m_Search->Release();
    }
    SearchSide(const SearchSide&) = delete;
    SearchSide& operator=(const SearchSide&) = delete;

    bool Connected() const { return m_Connected; }

    // One query; 0xFFFFFFFF when a call fails. On the side's one query
    // object, or on a new one (whose creation asks the instance for its
    // limit on a pipe of its own, code 1014).
    std::uint32_t Ask(const std::u16string& title, bool withXml, bool newQuery = false)
    {
        KytoSearch::ISearchQuery2* query = nullptr;
        if (newQuery || m_Query == nullptr) {
            if (m_Search->CreateQuery(&query) != Platform::S_OK || query == nullptr || !Prepare(*query)) {
                if (query != nullptr)
                    query->Release();
                return 0xFFFFFFFF;
            }
        } else {
            query = m_Query;
            query->AddRef();
        }
        if (!newQuery && m_Query == nullptr) {
            m_Query = query;
            m_Query->AddRef();
        }
        std::uint32_t matches = 0xFFFFFFFF;
        Platform::BSTR expression =
            Platform::SysAllocStringLen(title.data(), static_cast<std::uint32_t>(title.size()));
        std::int32_t total = 0;
        if (query->put_Expression(expression) == Platform::S_OK && query->Execute() == Platform::S_OK &&
            query->get_TotalCount(&total) == Platform::S_OK && WalkResults(*query) && (!withXml || MakeXml(*query)))
            matches = static_cast<std::uint32_t>(total);
        Platform::SysFreeString(expression);
        query->Release();
        return matches;
    }

private:
    // The settings of the pipe side's request.
    bool Prepare(KytoSearch::ISearchQuery2& query) const
    {
        return query.put_Collections(m_Collections) == Platform::S_OK &&
               query.put_NumberOfResults(static_cast<std::int32_t>(PAGE_SIZE)) == Platform::S_OK &&
               query.put_PhysicalIndexID(INDEX_ID) == Platform::S_OK &&
               query.put_FilterDuplicates(Platform::VARIANT_FALSE) == Platform::S_OK &&
               query.put_Optimize(Platform::VARIANT_FALSE) == Platform::S_OK;
    }

    static bool WalkResults(KytoSearch::ISearchQuery2& query)
    {
        KytoSearch::ISearchResults2* results = nullptr;
        if (query.get_Results(&results) != Platform::S_OK)
            return false;
        if (results == nullptr)
            return true;
        std::int32_t count = 0;
        bool good = results->get_Count(&count) == Platform::S_OK;
        for (std::int32_t i = 1; good && i <= count; ++i) {
            Platform::VARIANT item;
            Platform::VariantInit(&item);
            KytoSearch::ISearchResult2* result = nullptr;
            good = results->get_Item(i, &item) == Platform::S_OK && item.vt == Platform::VT_DISPATCH &&
                   item.pdispVal->QueryInterface(VorskCOM::UuidOf<KytoSearch::ISearchResult2>(),
                                                 reinterpret_cast<void**>(&result)) == Platform::S_OK;
            Platform::VariantClear(&item);
            if (!good)
                break;
            Platform::BSTR uri = nullptr;
            Platform::BSTR title = nullptr;
            float score = 0;
            good = result->get_URI(&uri) == Platform::S_OK && result->get_Title(&title) == Platform::S_OK &&
                   result->get_Score(&score) == Platform::S_OK;
            Platform::SysFreeString(uri);
            Platform::SysFreeString(title);
            result->Release();
        }
        results->Release();
        return good;
    }
    static bool MakeXml(KytoSearch::ISearchQuery2& query)
    {
        Platform::BSTR xml = nullptr;
        const bool made = query.get_XML(&xml) == Platform::S_OK && xml != nullptr;
        Platform::SysFreeString(xml);
        return made;
    }

    KytoSearch::ISearch2* m_Search = nullptr;
    KytoSearch::ISearchQuery2* m_Query = nullptr;
    bool m_Connected = false;
    Platform::VARIANT m_Collections{};
};
#endif

#if KYTO_BENCH_XAPIAN
// The title's words as the index made its terms.
std::vector<std::string> IndexTerms(const std::u16string& title)
{
    const KeywordIndexCorpus::WordForms& forms = KeywordIndexCorpus::DefaultWordForms();
    std::vector<std::string> terms;
    std::u16string word;
    std::u16string lowered;
    std::u16string normal;
    const char16_t* current = title.data();
    const char16_t* const end = current + title.size();
    while (current < end) {
        forms.Language().FindWord(current, end, word);
        if (word.empty())
            break;
        if (forms.Normalize(word, lowered, normal))
            terms.push_back(Platform::NarrowToUtf8(normal));
    }
    return terms;
}

// A free TCP port of the loopback interface.
int FreePort()
{
    const int probe = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ::bind(probe, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::getsockname(probe, reinterpret_cast<sockaddr*>(&address), &length);
    ::close(probe);
    return ntohs(address.sin_port);
}

// xapian-tcpsrv over the database, stopped with the object.
class XapianServer {
public:
    XapianServer(const fs::path& database) : m_Port(FreePort())
    {
        const std::string port = std::to_string(m_Port);
        const std::string path = database.string();
        std::vector<char*> arguments = {const_cast<char*>(KYTO_BENCH_XAPIAN_TCPSRV), const_cast<char*>("--quiet"),
                                        const_cast<char*>("--interface"), const_cast<char*>("127.0.0.1"),
                                        const_cast<char*>("--port"), const_cast<char*>(port.c_str()),
                                        const_cast<char*>(path.c_str()), nullptr};
        // A process group of its own: on SIGTERM the server signals its
        // whole group to end the connections' processes.
        posix_spawnattr_t attributes;
        posix_spawnattr_init(&attributes);
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
        posix_spawnattr_setpgroup(&attributes, 0);
        if (::posix_spawn(&m_Process, KYTO_BENCH_XAPIAN_TCPSRV, nullptr, &attributes, arguments.data(), environ) != 0)
            m_Process = 0;
        posix_spawnattr_destroy(&attributes);
    }
    ~XapianServer()
    {
        if (m_Process > 0) {
            ::kill(m_Process, SIGTERM);
            ::waitpid(m_Process, nullptr, 0);
        }
    }
    // Waits, generously, until the server answers.
    bool Ready() const
    {
        for (int attempt = 0; m_Process > 0 && attempt < 1000; ++attempt) {
            try {
                Xapian::Remote::open("127.0.0.1", static_cast<unsigned>(m_Port));
                return true;
            } catch (const Xapian::Error&) {
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
        }
        return false;
    }
    int Port() const { return m_Port; }

private:
    int m_Port;
    pid_t m_Process = 0;
};

void XapianIndex(const fs::path& folder, const std::vector<KeywordIndexCorpus::CorpusDocument>& pages)
{
    Xapian::WritableDatabase database(folder.string(), Xapian::DB_CREATE_OR_OVERWRITE);
    for (const KeywordIndexCorpus::CorpusDocument& page : pages) {
        Xapian::Document document;
        for (const auto& [term, positions] : page.Terms)
            if (term.size() <= 200)
                for (std::uint32_t position : positions)
                    document.add_posting(term, position + 1);
        document.set_data(page.Text);
        database.add_document(document);
    }
    database.commit();
}

std::uint32_t AskXapian(int port, const std::vector<std::string>& terms)
{
    const Xapian::Database database = Xapian::Remote::open("127.0.0.1", static_cast<unsigned>(port));
    Xapian::Enquire enquire(database);
    enquire.set_query(Xapian::Query(Xapian::Query::OP_AND, terms.begin(), terms.end()));
    const Xapian::MSet matches = enquire.get_mset(0, PAGE_SIZE);
    // The page's documents are read, as ours come with theirs.
    std::size_t read = 0;
    for (Xapian::MSetIterator match = matches.begin(); match != matches.end(); ++match)
        read += match.get_document().get_data().size();
    static_cast<void>(read);
    return matches.get_matches_estimated();
}
#endif

} // namespace

int main(int argc, char** argv)
{
    int rounds = 3;
    std::string root = KeywordIndexCorpus::DEFAULT_CORPUS;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--rounds") == 0 && i + 1 < argc)
            rounds = std::max(1, std::atoi(argv[++i]));
        else
            root = argv[i];
    }
    const BenchPipes::RuntimeDirectory runtime("kyto-instancequerybench");
    const fs::path folder = runtime.path;

    std::vector<KeywordIndexCorpus::CorpusDocument> pages;
    for (KeywordIndexCorpus::CorpusFile file : KeywordIndexCorpus::ListCorpusFiles({root})) {
        file.Collection = COLLECTION_ID;
        pages.push_back(KeywordIndexCorpus::LoadCorpusDocument(file, KeywordIndexCorpus::DefaultWordForms()));
    }
    std::vector<std::u16string> titles;
    for (const KeywordIndexCorpus::CorpusDocument& page : pages)
        if (!page.Title.empty())
            titles.push_back(page.Title);
    if (titles.empty()) {
        std::fprintf(stderr, "no pages with a title under %s\n", root.c_str());
        return 1;
    }

    // The instance, its index built and filled.
    fs::create_directories(folder / "config");
    WriteConfiguration(folder, folder / "config" / "last.cfg");
    WriteConfiguration(folder, folder / "config" / "current.cfg");
    VorskThread::EventSemaphore stopEvent(true, false);
    Tolvan::InstancePtr instance(new Tolvan::Instance(
        "QueryBench", (folder / "config" / "current.cfg").string(), (folder / "config" / "last.cfg").string(),
        KYTO_INSTANCE_DEFAULTS, "", "", u"bench", u"bench", false, &stopEvent,
        Vorsk::SmartPtr<Vorsk::LogDispatcher>(new Vorsk::LogDispatcher)));
    // The service's log formats every line and writes none.
    try {
        instance->Initialize(Vorsk::SmartPtr<Vorsk::LogCallInterface>(new Vorsk::LogToVoid));
    } catch (const Vorsk::BaseException& error) {
        std::fprintf(stderr, "the instance did not start: %s\n", Platform::NarrowToUtf8(error.What()).c_str());
        return 1;
    }
    if (!InstanceTesting::HasContainer(*instance))
        InstanceTesting::BuildIndex(*instance, INDEX_ID);
    Tolvan::KeywordIndexEngineContainer& container = InstanceTesting::Container(*instance);
    const std::vector<VorskSecurity::NetworkID> identities = ServiceIdentities();
    for (const VorskSecurity::NetworkID& identity : identities)
        container.AddAccessControlEntry(INDEX_ID, COLLECTION_ID, VorskSecurity::ObjectSecurityDescriptor::Allowed,
                                        identity);
    for (KeywordIndexCorpus::CorpusDocument& page : pages) {
        page.Access.Allowed.insert(identities.begin(), identities.end());
        const Vorsk::SmartPtr<Tolvan::Document> document = KeywordIndexCorpus::MakeIndexDocument(page);
        const Tolvan::SourceKey key(INDEX_ID, COLLECTION_ID, 1);
        document->SetSourceKey(key);
        container.AddDocument(page.URI, key, document);
    }
    container.Flush();

    const std::string pipeName = Tolvan::InstanceMessages::NAMED_PIPE_NAME + std::string("QueryBench");
    std::printf("%zu pages, %zu title queries, %d rounds, %u hardware threads\n", pages.size(), titles.size(), rounds,
                std::thread::hardware_concurrency());
    std::vector<SideRun> runs;
    const auto throughPipe = [&](std::size_t i) { return AskThroughPipe(pipeName, titles[i]); };
    // The search object's sides run with the pipe's, query by query: their
    // ratios are what the objects add, whatever else the machine does.
    std::vector<SideRun> searchRuns;
#if KYTO_BENCH_SEARCH
    SearchSide search(u"QueryBench");
    if (search.Connected()) {
        searchRuns = MeasureTogether({"pipe", "search object", "search + XML", "new query"}, titles, rounds,
                                     {throughPipe, [&](std::size_t i) { return search.Ask(titles[i], false); },
                                      [&](std::size_t i) { return search.Ask(titles[i], true); },
                                      [&](std::size_t i) { return search.Ask(titles[i], false, true); }});
        runs.push_back(searchRuns[0]);
        searchRuns.erase(searchRuns.begin());
    } else {
        std::printf("the search object did not connect\n");
    }
#endif
    if (runs.empty())
        runs.push_back(Measure("pipe", titles, rounds, throughPipe));
    // Where the pipe's time goes: a connection without a query, and the
    // queries on one connection kept open.
    runs.push_back(Measure("connection", titles, rounds, [&](std::size_t) {
        CloseConnection(*OpenConnection(pipeName));
        return 0u;
    }));
    {
        const Vorsk::SmartPtr<VorskWindows::ClientNamedPipe> kept = OpenConnection(pipeName);
        runs.push_back(Measure("kept open", titles, rounds,
                               [&](std::size_t i) { return AskOnConnection(*kept, titles[i]); }));
        CloseConnection(*kept);
    }
    Tolvan::KeywordIndexEngineContainer::QueryScope scope;
    scope[INDEX_ID].push_back(COLLECTION_ID);
    runs.push_back(Measure("container", titles, rounds, [&](std::size_t i) {
        std::vector<Tolvan::IndexedDocumentWeight> results;
        std::uint32_t total = 0;
        std::uint32_t filtered = 0;
        double seconds = 0;
        std::vector<std::u16string> ignored;
        Tolvan::KeywordIndexEngineContainer::QueryCorrections corrections;
        Tolvan::QueryException error;
        bool optimized = false;
        container.PerformQuery(titles[i], u"", identities, scope, results, 0, PAGE_SIZE, 0, false, false,
                               Tolvan::SORT_BY_RELEVANCE, u"", false, total, filtered, seconds, ignored, corrections,
                               error, optimized, false);
        return total;
    }));
    const std::size_t searchSides = searchRuns.size();
    runs.insert(runs.end(), searchRuns.begin(), searchRuns.end());
#if KYTO_BENCH_XAPIAN
    XapianIndex(folder / "xapian", pages);
    {
        const XapianServer server(folder / "xapian");
        if (server.Ready()) {
            std::vector<std::vector<std::string>> terms;
            for (const std::u16string& title : titles)
                terms.push_back(IndexTerms(title));
            runs.push_back(Measure("Xapian", titles, rounds, [&](std::size_t i) { return AskXapian(server.Port(), terms[i]); }));
        } else {
            std::printf("xapian-tcpsrv did not answer\n");
        }
    }
#endif

    std::printf("%-14s %9s %10s %10s %12s %9s\n", "side", "queries/s", "p50 ms", "p99 ms", "mean matches", "failures");
    for (const SideRun& run : runs)
        Report(run);
    const SideRun& pipe = runs[0];
    const SideRun& kept = runs[2];
    const SideRun& direct = runs[3];
    std::printf("pipe and handler add %.3f ms at the median (%.3f ms at p99) over the container's own query,\n"
                "of which %.3f ms (%.3f ms) on a connection kept open\n",
                (pipe.Percentile(0.5) - direct.Percentile(0.5)) * 1e3,
                (pipe.Percentile(0.99) - direct.Percentile(0.99)) * 1e3,
                (kept.Percentile(0.5) - direct.Percentile(0.5)) * 1e3,
                (kept.Percentile(0.99) - direct.Percentile(0.99)) * 1e3);
    if (searchSides == 3) {
        for (std::size_t side = 4; side < 7; ++side)
            std::printf("%s / pipe: p50 %.3f, p99 %.3f, queries/s %.3f\n", runs[side].name,
                        runs[side].Percentile(0.5) / pipe.Percentile(0.5),
                        runs[side].Percentile(0.99) / pipe.Percentile(0.99), runs[side].PerSecond() / pipe.PerSecond());
    }
    if (runs.size() > 4 + searchSides) {
        const SideRun& xapian = runs[4 + searchSides];
        std::printf("ours / Xapian: queries/s %.2f, p50 %.2f, p99 %.2f\n", pipe.PerSecond() / xapian.PerSecond(),
                    pipe.Percentile(0.5) / xapian.Percentile(0.5), pipe.Percentile(0.99) / xapian.Percentile(0.99));
    }
    container.Stop(false);
    return 0;
}
