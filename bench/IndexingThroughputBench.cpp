// Files to searchable: the server's pipeline beside two indexers of the
// field on one folder made at bench time, the python3.11-doc HTML pages and
// the uncompressed text files of /usr/share/doc (copied with ".txt" names),
// with one file of a word no other holds, indexed last.
//
//   (a) the server's pipeline: a plain walker reads each file and hands its
//       crawled document (tools/FileDocuments) to the command dispatcher as
//       an add command; the conversion step converts it in the conversion
//       module (HTML and text converters) and the indexing thread adds it
//       to a container of one slice. With the default source settings
//       (summaries on) and with summaries off, on one converting thread and
//       on as many as there are processors; timed from the first file read
//       until a query finds the last file's word.
//   (s) the service: a stand-alone KytoService run set up afresh (first-
//       time setup, so one converting thread per processor), given a
//       physical index with a file source over the folder through its
//       pipe and asked to refresh it; timed from the change that adds the
//       source until the index holds every file, nothing is pending and a
//       query finds the last file's word (the instance's statistics and the
//       query asked over the pipe every 50 ms, the instance committing on
//       its own). Documents may become searchable in steps: the run ends
//       when nothing waits for conversion, indexing or a reader and the
//       count has not moved for 2 s, and its time is that of the last
//       change of the count (or of the word's first find, if later); its
//       bytes once the stores have committed (the searchable moment's
//       printed beside them);
//   (b) omindex (xapian-omega) into a new database, exec to exit;
//   (c) recollindex (recollcmd) with a configuration whose topdirs is the
//       folder, exec to exit.
// It prints documents per second, index bytes on disk (allocated blocks)
// and the ratio of each of our runs to each peer, with the machine's
// processors and load. A peer that is not installed is left out.
//
//   build/bin/IndexingThroughputBench [--converters N] [--run K] [--peers]
//       [--corpus FOLDER] [--keep] [--files] [--service PROGRAM] [--live]
// (--run K: only our K-th run, 1 to 4, or 5 for the service, without
// peers unless --peers: for a profiler; --corpus FOLDER: the corpus folder
// of an earlier run kept with --keep, so that runs of two builds read the
// same files; --files: each row's files and their allocated bytes;
// --service PROGRAM: the service row runs that KytoService program,
// another build's, instead of this build's; --live: the service's source
// has live indexing turned on before its refresh, so the row also pays
// for the watches the refresh sets on every folder)

#include <FileDocuments/ConversionSetup.h>
#include <FileDocuments/FileDocuments.h>
#include <FileDocuments/IndexFolder.h>

#include <CommandDispatcher/CommandDispatcher.h>
#include <CommandDispatcher/CommandDispatcherCore.h>
#include <CommandDispatcher/IndexerManager.h>

#include <KeywordIndexCorpus/FileURI.h>
#include <KeywordIndexCorpus/FolderWalk.h>
#include <KeywordIndexCorpus/IndexCorpus.h>

#include <Platform/Utf8.h>

#include <VorskCore/VorskLogCallInterface.h>

#if KYTO_BENCH_XAPIAN
#include <xapian.h>
#endif

#if KYTO_BENCH_SERVICE
#include <InstanceClientSupport.h>
#include <SetupClientSupport.h>

#include <InstanceHelper/InstanceInformationRecords.h>
#include <InstanceHelper/RequestChangeConfig.h>
#include <InstanceHelper/RequestPerformQuery.h>
#include <InstanceHelper/ResultPerformQuery.h>
#include <InstanceHelper/SourceControlRecords.h>

#include <Platform/Accounts.h>
#include <Platform/SecurityIdentifier.h>

#include <VorskSecurity/VorskSecurityIDCache.h>

#include <VorskWindows/VorskRegistry.h>

#include <map>
#endif

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr const char* PYTHON_PAGES = "/usr/share/doc/python3.11/html";
constexpr const char* DOCUMENTATION = "/usr/share/doc";
constexpr std::uintmax_t LARGEST_TEXT = 8u << 20;
const Tolvan::SourceKey KEY{1, 1, 1};

double Since(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

std::string LoadAverage()
{
    std::ifstream file("/proc/loadavg");
    std::string one, five, fifteen;
    file >> one >> five >> fifteen;
    return one + " " + five + " " + fifteen;
}

// Allocated bytes of every file below `folder`.
std::uint64_t DiskBytes(const fs::path& folder)
{
    std::uint64_t bytes = 0;
    std::error_code error;
    for (fs::recursive_directory_iterator entry(folder, error), end; !error && entry != end; entry.increment(error)) {
        struct stat status {};
        if (::lstat(entry->path().c_str(), &status) == 0 && S_ISREG(status.st_mode))
            bytes += static_cast<std::uint64_t>(status.st_blocks) * 512;
    }
    return bytes;
}

// With --files: each file's allocated bytes below `folder` at the moment a
// row's bytes are taken, largest first (a running service's stores hold
// more then than after it stops).
bool g_ListFiles = false;
// The service row's source is watched live (--live).
bool g_LiveIndexing = false;

void ListDiskBytes(const char* row, const fs::path& folder)
{
    if (!g_ListFiles)
        return;
    std::vector<std::pair<std::uint64_t, std::string>> files;
    std::error_code error;
    for (fs::recursive_directory_iterator entry(folder, error), end; !error && entry != end; entry.increment(error)) {
        struct stat status {};
        if (::lstat(entry->path().c_str(), &status) == 0 && S_ISREG(status.st_mode) && status.st_blocks != 0)
            files.emplace_back(static_cast<std::uint64_t>(status.st_blocks) * 512,
                               entry->path().lexically_relative(folder).string() + " (" +
                                   std::to_string(status.st_size) + " long)");
    }
    std::sort(files.rbegin(), files.rend());
    std::printf("%s: %s\n", row, folder.c_str());
    for (const auto& [bytes, name] : files)
        std::printf("  %12llu  %s\n", static_cast<unsigned long long>(bytes), name.c_str());
}

// A file of /usr/share/doc that is text: not compressed, no NUL and valid
// UTF-8 in its first 8 KiB.
bool IsPlainText(const fs::path& path, std::uintmax_t size)
{
    static const char* const SKIPPED[] = {".gz", ".bz2", ".xz", ".zst", ".z", ".lz", ".lzma", ".zip", ".tgz",
                                          ".png", ".jpg", ".jpeg", ".gif", ".svg", ".ico", ".pdf", ".html", ".htm",
                                          ".css", ".js", ".woff", ".woff2", ".ttf", ".mo", ".pyc", ".so", ".db"};
    if (size == 0 || size > LARGEST_TEXT)
        return false;
    std::string extension = path.extension().string();
    std::transform(extension.begin(), extension.end(), extension.begin(), [](unsigned char c) { return std::tolower(c); });
    for (const char* skipped : SKIPPED)
        if (extension == skipped)
            return false;
    std::ifstream file(path, std::ios::binary);
    std::string head(8192, '\0');
    file.read(head.data(), static_cast<std::streamsize>(head.size()));
    head.resize(static_cast<std::size_t>(file.gcount()));
    if (head.empty() || head.find('\0') != std::string::npos)
        return false;
    // Well-formed UTF-8 (a sequence cut at the end of the sample counts).
    for (std::size_t at = 0; at < head.size();) {
        const unsigned char lead = static_cast<unsigned char>(head[at]);
        const std::size_t length = lead < 0x80 ? 1 : (lead >> 5) == 6 ? 2 : (lead >> 4) == 14 ? 3 : (lead >> 3) == 30 ? 4 : 0;
        if (length == 0)
            return false;
        for (std::size_t next = 1; next < length && at + next < head.size(); ++next)
            if ((static_cast<unsigned char>(head[at + next]) & 0xC0) != 0x80)
                return false;
        at += length;
    }
    return true;
}

struct Corpus {
    std::vector<KeywordIndexCorpus::CorpusFile> files; // the marker last
    std::size_t pages = 0;
    std::size_t texts = 0;
    std::uint64_t bytes = 0;
    std::string marker;
};

// The files of a corpus folder made before, the marker file's word read
// back.
Corpus ReadCorpus(const fs::path& folder)
{
    Corpus corpus;
    const fs::path last = folder / "zz-last.txt";
    std::ifstream marker(last);
    for (std::string word; marker >> word;)
        if (word.starts_with("kytothroughputmarker"))
            corpus.marker = word;
    if (corpus.marker.empty())
        throw std::runtime_error("no marker in " + last.string());
    const KeywordIndexCorpus::FolderWalk walk = KeywordIndexCorpus::WalkFolders(
        {folder / "python", folder / "text"}, KeywordIndexCorpus::CorpusKinds{true, true}, fs::path());
    for (const KeywordIndexCorpus::WalkedFile& file : walk.Files) {
        corpus.files.push_back({file.Path, file.Kind, KEY.GetCollectionID()});
        corpus.bytes += file.Size;
        ++(file.Kind == KeywordIndexCorpus::PageKind::HTML ? corpus.pages : corpus.texts);
    }
    corpus.files.push_back({KeywordIndexCorpus::CanonicalFilePath(last), KeywordIndexCorpus::PageKind::TEXT,
                            KEY.GetCollectionID()});
    corpus.bytes += fs::file_size(last);
    return corpus;
}

Corpus MakeCorpus(const fs::path& folder)
{
    Corpus corpus;
    const fs::path pages = folder / "python";
    const fs::path texts = folder / "text";
    std::error_code error;
    for (fs::recursive_directory_iterator entry(PYTHON_PAGES, error), end; !error && entry != end; entry.increment(error)) {
        if (!entry->is_regular_file() || entry->path().extension() != ".html")
            continue;
        const fs::path target = pages / fs::relative(entry->path(), PYTHON_PAGES);
        fs::create_directories(target.parent_path());
        fs::copy_file(entry->path(), target, fs::copy_options::overwrite_existing);
        ++corpus.pages;
    }
    fs::create_directories(texts);
    for (fs::recursive_directory_iterator entry(DOCUMENTATION, fs::directory_options::skip_permission_denied, error),
         end;
         !error && entry != end; entry.increment(error)) {
        std::error_code statusError;
        if (!fs::is_regular_file(entry->path(), statusError) || entry->path().string().starts_with(PYTHON_PAGES))
            continue;
        if (!IsPlainText(entry->path(), fs::file_size(entry->path(), statusError)))
            continue;
        std::string name = fs::relative(entry->path(), DOCUMENTATION).string();
        std::replace(name.begin(), name.end(), '/', '_');
        fs::copy_file(entry->path(), texts / (name + ".txt"), fs::copy_options::overwrite_existing, statusError);
        if (!statusError)
            ++corpus.texts;
    }
    corpus.marker = "kytothroughputmarker" + std::to_string(::getpid());
    const fs::path last = folder / "zz-last.txt";
    std::ofstream(last) << "The last document of the run holds " << corpus.marker << " and nothing else of note.\n";

    const KeywordIndexCorpus::FolderWalk walk =
        KeywordIndexCorpus::WalkFolders({pages, texts}, KeywordIndexCorpus::CorpusKinds{true, true}, fs::path());
    for (const KeywordIndexCorpus::WalkedFile& file : walk.Files) {
        corpus.files.push_back({file.Path, file.Kind, KEY.GetCollectionID()});
        corpus.bytes += file.Size;
    }
    corpus.files.push_back({KeywordIndexCorpus::CanonicalFilePath(last), KeywordIndexCorpus::PageKind::TEXT,
                            KEY.GetCollectionID()});
    corpus.bytes += fs::file_size(last);
    return corpus;
}

// The engine's and the dispatcher's errors, on the standard error.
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

struct Result {
    std::string name;
    bool done = false;
    double seconds = 0;
    std::uint64_t documents = 0;
    std::uint64_t bytes = 0;
};

Result RunPipeline(const Corpus& corpus, const fs::path& folder, std::uint32_t converters, bool summarize,
                   FileDocuments::ConversionSetup& setup)
{
    Result result;
    result.name = std::string("kyto, summaries ") + (summarize ? "on" : "off") + ", " + std::to_string(converters) +
                  (converters == 1 ? " converter" : " converters");
    const Vorsk::SmartPtr<Vorsk::LogCallInterface> log(new ErrorLines());
    fs::create_directories(folder / "spool");
    const Vorsk::SmartPtr<Tolvan::KeywordIndexEngineContainer> container =
        FileDocuments::OpenIndexFolder(folder / "index", KEY, 1, Tolvan::Document::DEFAULT_STEMMING, false, log);
    {
        Tolvan::CommandDispatcher dispatcher((folder / "spool").string(), container,
                                             FileDocuments::ConversionSetup::Config(KEY),
                                             Vorsk::SmartPtr<Vorsk::LogCallInterface>(), log, 4 * converters);
        dispatcher.AddConverter(1, u"localhost", "", converters, VorskThread::ThreadPriority::NORMAL);
        setup.ConvertersMade();
        dispatcher.StartIndexing();
        FileDocuments::SourceSettings source{KEY};
        source.Summarize = summarize;
        FileDocuments::QueryRequest marker;
        marker.Text = Platform::WidenUtf8(corpus.marker);

        const auto start = Clock::now();
        for (const KeywordIndexCorpus::CorpusFile& file : corpus.files) {
            try {
                dispatcher.AddCommand(Tolvan::CommandPtr(FileDocuments::MakeAddCommand(
                    FileDocuments::ReadFileDocument(file.Path, file.Kind, "", source),
                    Vorsk::SmartPtr<Vorsk::LogCallInterface>())));
            } catch (const std::system_error& error) {
                std::cerr << "  skipped " << file.Path << ": " << error.what() << '\n';
            }
        }
        Tolvan::CommandDispatcherCore& core = dispatcher.GetCore();
        while (!core.GetSpooler().WaitForNoPending(100)) {
            setup.CheckRunning();
            if (!core.GetIndexerManager().IsIndexing())
                throw std::runtime_error("the indexing thread stopped");
        }
        container->Flush();
        while (FileDocuments::QueryIndexFolder(*container, KEY, marker).Total == 0) {
            if (Since(start) > 600)
                throw std::runtime_error("the last document is not found");
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        result.seconds = Since(start);
        result.documents = container->GetNumberOfDocumentsInIndex();
        dispatcher.StopIndexing();
    }
    container->Stop(false);
    result.bytes = DiskBytes(folder / "index");
    ListDiskBytes(result.name.c_str(), folder / "index");
    result.done = true;
    return result;
}

#if KYTO_BENCH_SERVICE
namespace Service {

using KytoServiceNS::Testing::AnswerError;
using KytoServiceNS::Testing::InstanceClient;
using Change = Tolvan::RequestChangeConfig::ChangeConfig;

constexpr std::uint16_t PHYSICAL_INDEX = 3;
const char BASE_KEY[] = "SOFTWARE\\Zorvo\\Kyto\\3.50";
// The variables the service reads, set for its run and put back after.
const char* const ENVIRONMENT[] = {"KYTO_RUNTIME_DIR", "KYTO_REGISTRY_DIR", "KYTO_SYSLOG_SOCKET", "KYTO_FLAG_DIR",
                                   "KYTO_CONVERT_USER", "TMPDIR"};

// A section as an administration tool creates it (code 5): the section,
// its values, then its subsections; one the definitions make with its
// parent only takes its values and subsections.
struct NewSection {
    std::u16string Name;
    std::u16string Type;
    std::vector<std::pair<std::u16string, std::u16string>> Values;
    std::vector<NewSection> Sections;
    bool MadeWithParent = false;
};

void AddCreation(Tolvan::RequestChangeConfig& request, const std::u16string& path, const NewSection& section)
{
    if (!section.MadeWithParent) {
        Change create;
        create.Action(Tolvan::RequestChangeConfig::CreateSection);
        create.Path(path);
        create.Name(section.Name);
        create.Type(section.Type);
        request.AddChange(create);
    }
    const std::u16string own = path + u"/" + section.Name;
    for (const auto& [name, text] : section.Values) {
        Change value;
        value.Action(Tolvan::RequestChangeConfig::CreateValue);
        value.Path(own);
        value.Name(name);
        value.Value(text);
        request.AddChange(value);
    }
    for (const NewSection& child : section.Sections)
        AddCreation(request, own, child);
}

// How the instance names this process's account.
std::u16string OwnAccount()
{
    const Platform::SidBytes sid = Platform::UserSid(::geteuid());
    const VorskSecurity::SecurityIDPtr user =
        VorskSecurity::SecurityIDCache::CreateSecurityIDFromPSID(sid.data(), sid.size());
    return user->GetDomain() + u"\\" + user->GetName();
}

// Physical index 3, one slice, its collection "Docs" (this account may
// search it) with a file source over `folder`, whose default document
// types take the pages and the text files.
NewSection PhysicalIndex(const fs::path& folder, const fs::path& slice)
{
    const std::u16string share = Platform::WidenUtf8("file://" + folder.string() + "/");
    const NewSection source{
        u"1",
        u"Source",
        {{u"Name", u"Corpus"}, {u"SchemeType", u"files"}, {u"Recursive", u"true"}, {u"IndexSecurity", u"false"}},
        {{u"StartingAddresses", u"", {}, {{u"1", u"StartingAddress", {{u"Address", share}}, {}}}},
         {u"AddressPatterns",
          u"",
          {},
          {{u"1", u"AddressPattern", {{u"Expression", share + u"*"}, {u"Allowed", u"true"}}, {}}}},
         {u"DocumentTypes", u"", {}, {}},
         {u"Fields", u"", {}, {}}}};
    const NewSection sliceSection{
        u"1", u"Slice", {{u"Name", u"Slice 1"}, {u"IndexFilesPath", Platform::WidenUtf8(slice.string())}}, {}};
    NewSection collection{
        u"1", u"Collection", {{u"Name", u"Docs"}, {u"AllowedUsers", OwnAccount()}}, {{u"Sources", u"", {}, {source}}}};
    collection.MadeWithParent = true;
    return {u"3",
            u"PhysicalIndex",
            {{u"Name", u"Corpus"}},
            {{u"Mirrors", u"", {}, {{u"1", u"Mirror", {{u"Name", u"Mirror 1"}}, {{u"Slices", u"", {}, {sliceSection}}}}}},
             {u"Collections", u"", {}, {collection}},
             {u"FieldAliases", u"", {}, {}},
             {u"FixedResults", u"", {}, {}}}};
}

std::uint32_t MarkerHits(InstanceClient& client, const std::string& marker)
{
    Tolvan::RequestPerformQuery request;
    request.Expression(Platform::WidenUtf8(marker));
    request.Collections({u"Docs"});
    request.NumberOfResult(10);
    request.PhysicalIndexID(PHYSICAL_INDEX);
    const auto result = client.Ask<Tolvan::ResultPerformQueryReader>(Tolvan::InstanceMessages::PerformQuery, request);
    return AnswerError(result) == "no error" ? static_cast<std::uint32_t>(result.GetResultsV().size()) : 0;
}

// The service's environment for the length of a run.
class Environment {
public:
    explicit Environment(const std::map<std::string, std::string>& values)
    {
        for (const char* name : ENVIRONMENT)
            if (const char* value = std::getenv(name))
                m_Saved[name] = value;
        for (const char* name : ENVIRONMENT)
            ::unsetenv(name);
        for (const auto& [name, value] : values)
            ::setenv(name.c_str(), value.c_str(), 1);
    }
    ~Environment()
    {
        for (const char* name : ENVIRONMENT)
            ::unsetenv(name);
        for (const auto& [name, value] : m_Saved)
            ::setenv(name.c_str(), value.c_str(), 1);
    }
    Environment(const Environment&) = delete;
    Environment& operator=(const Environment&) = delete;

private:
    std::map<std::string, std::string> m_Saved;
};

// The stand-alone program, its standard error in a file; killed if it is
// still there when the run ends.
class Program {
public:
    Program(const std::string& program, const fs::path& errors)
    {
        std::vector<std::string> command = {program, "-Standalone", "-NoConsole"};
        std::vector<char*> argv;
        for (std::string& argument : command)
            argv.push_back(argument.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int spawned = ::posix_spawn(&m_Child, argv[0], &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        if (spawned != 0)
            throw std::runtime_error("the service program cannot start");
    }
    ~Program()
    {
        if (m_Child > 0) {
            ::kill(m_Child, SIGKILL);
            ::waitpid(m_Child, nullptr, 0);
        }
    }
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;
    // Its exit status, once it has ended.
    int Wait()
    {
        int status = 0;
        ::waitpid(m_Child, &status, 0);
        m_Child = 0;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 255;
    }

private:
    pid_t m_Child = 0;
};

} // namespace Service

Result RunService(const Corpus& corpus, const fs::path& folder, const fs::path& corpusFolder,
                  const std::string& programPath)
{
    using namespace Service;
    Result result;
    result.name = g_LiveIndexing ? "kyto service, summaries on, live" : "kyto service, summaries on";
    for (const char* sub : {"run", "flags", "tmp", "registry", "Kyto Install/Instance", "cache", "data", "config"})
        fs::create_directories(folder / sub);
    fs::permissions(folder / "run", fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                        fs::perms::others_read | fs::perms::others_exec);
    fs::copy_file(KYTO_BENCH_SERVICE_DEFAULTS, folder / "Kyto Install/Instance/Defaults.xml");
    std::map<std::string, std::string> environment = {{"KYTO_RUNTIME_DIR", (folder / "run").string()},
                                                      {"KYTO_REGISTRY_DIR", (folder / "registry").string()},
                                                      {"KYTO_SYSLOG_SOCKET", (folder / "syslog").string()},
                                                      {"KYTO_FLAG_DIR", (folder / "flags").string()},
                                                      {"TMPDIR", (folder / "tmp").string()}};
    if (::geteuid() == 0) {
        // As root the module runs as "nobody", which owns its cache folder.
        Platform::UserAccount account;
        if (Platform::FindUser("nobody", account) == 0 &&
            ::chown((folder / "cache").c_str(), account.uid, account.gid) == 0)
            environment["KYTO_CONVERT_USER"] = "nobody";
    }
    const Environment set(environment);
    using Key = VorskWindows::RegKeyW;
    Key::Create(Key::LOCAL_MACHINE, Platform::WidenUtf8(BASE_KEY) + u"\\Install", Key::OPEN_OR_CREATE)
        ->CreateWStringValue(u"InstallationPath", Platform::WidenUtf8((folder / "Kyto Install").string()));
    Key::Create(Key::LOCAL_MACHINE, Platform::WidenUtf8(BASE_KEY) + u"\\Instance\\default", Key::OPEN_OR_CREATE);

    Program program(programPath, folder / "service.log");
    {
        const auto setup = KytoServiceNS::Testing::OpenSetupClient("default");
        Tolvan::RequestFirstTimeSetup request =
            KytoServiceNS::Testing::SetupRequest((folder / "data").string(), (folder / "config").string());
        request.SetCacheFilesPath(Platform::WidenUtf8((folder / "cache").string()));
        const std::string answer = AnswerError(KytoServiceNS::Testing::SendSetup(*setup, request));
        if (answer != "no error")
            throw std::runtime_error("first-time setup: " + answer);
    }
    InstanceClient client("default");
    const std::uint32_t expected = static_cast<std::uint32_t>(corpus.files.size());
    const auto start = Clock::now();
    {
        Tolvan::RequestChangeConfig request;
        AddCreation(request, u"/Kyto/PhysicalIndexes", PhysicalIndex(corpusFolder, folder / "slice"));
        const std::string answer =
            AnswerError(client.Ask<Tolvan::ResultChangeConfig>(Tolvan::InstanceMessages::ChangeConfig, request));
        if (answer != "no error")
            throw std::runtime_error("the source's addition: " + answer);
    }
    // Where the run's time goes: the source's addition answered, the
    // refresh accepted, the first and the last document counted, then
    // searchable.
    const double added = Since(start);
    double accepted = 0;
    double first = 0;
    double all = 0;
    // A new source waits for its schedule or an administrator; the
    // requests are refused until the new index has started.
    while (g_LiveIndexing) {
        Tolvan::RequestEnableLiveIndexing request;
        request.SourceID(u"/Kyto/PhysicalIndexes/3/Collections/1/Sources/1");
        request.Enable(true);
        if (AnswerError(client.Ask(Tolvan::InstanceMessages::EnableLiveIndexing, request)) == "no error")
            break;
        if (Since(start) > 120)
            throw std::runtime_error("the source's live indexing cannot be turned on");
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    for (;;) {
        Tolvan::RequestRefreshSource request;
        request.SourceID(u"/Kyto/PhysicalIndexes/3/Collections/1/Sources/1");
        if (AnswerError(client.Ask(Tolvan::InstanceMessages::RefreshSource, request)) == "no error") {
            accepted = Since(start);
            break;
        }
        if (Since(start) > 120)
            throw std::runtime_error("the source cannot be refreshed");
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    std::uint32_t indexed = 0;
    double lastChange = 0;
    double found = 0;
    for (;;) {
        Tolvan::RequestRetrieveInformations request;
        request.SetForceRefresh(true);
        const auto information =
            client.Ask<Tolvan::ResultRetrieveInformations>(Tolvan::InstanceMessages::RetrieveInformation, request);
        const std::uint32_t now = information.NumberOfDocuments(PHYSICAL_INDEX);
        const bool idle = information.NumberOfPendingDocumentsToConvert(PHYSICAL_INDEX) == 0 &&
                          information.NumberOfPendingDocumentsToIndex(PHYSICAL_INDEX) == 0 &&
                          information.NumberOfPendingTransactions() == 0 &&
                          information.NumberOfPendingDocumentsToAdd(PHYSICAL_INDEX) == 0;
        if (now != indexed) {
            indexed = now;
            lastChange = Since(start);
            if (first == 0)
                first = lastChange;
        }
        if (found == 0 && indexed != 0 && MarkerHits(client, corpus.marker) != 0)
            found = Since(start);
        // Every file, and nothing more for a while (the folder may hold
        // more files than the corpus counts; a commit may be under way);
        // or nothing more for long (a file the source does not take).
        const double quiet = Since(start) - lastChange;
        if (idle && found != 0 && indexed != 0 && ((indexed >= expected && quiet > 2) || quiet > 20))
            break;
        if (Since(start) > 1200)
            throw std::runtime_error("the service indexed " + std::to_string(indexed) + " of " +
                                     std::to_string(expected) + " files");
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    all = lastChange;
    result.seconds = std::max(lastChange, found);
    std::printf("service: source added %.2f s, refresh accepted %.2f s, first document %.2f s, every document "
                "%.2f s, searchable %.2f s\n",
                added, accepted, first, all, result.seconds);
    result.documents = indexed;
    // The documents are searchable once the transaction is applied; the
    // stores then commit it, its file ("Index-" ten digits ".trb") going
    // when they are done. The row's bytes are those of the index at rest,
    // as the other rows' (taken once the container has stopped) and the
    // peers' (once they have exited); those of the searchable moment are
    // shown beside them.
    const std::uint64_t searchable = DiskBytes(folder / "slice") + DiskBytes(folder / "data" / "Index");
    ListDiskBytes("service slice, searchable", folder / "slice");
    const auto committing = [&folder] {
        std::error_code error;
        for (fs::directory_iterator entry(folder / "slice", error), end; !error && entry != end;
             entry.increment(error))
            if (entry->path().filename().string().starts_with("Index-"))
                return true;
        return false;
    };
    const auto settling = Clock::now();
    while (committing() && Since(settling) < 120)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    result.bytes = DiskBytes(folder / "slice") + DiskBytes(folder / "data" / "Index");
    std::printf("service: bytes on disk when searchable %llu, at rest %llu (%.2f s later)\n",
                static_cast<unsigned long long>(searchable), static_cast<unsigned long long>(result.bytes),
                Since(settling));
    ListDiskBytes("service slice", folder / "slice");
    ListDiskBytes("service instance", folder / "data" / "Index");
    client.Ask(Tolvan::InstanceMessages::Shutdown);
    if (program.Wait() != 0)
        std::fprintf(stderr, "the service's run did not end cleanly: see %s\n", (folder / "service.log").c_str());
    result.done = true;
    return result;
}
#endif

// The program's path when it is installed.
std::optional<std::string> Program(const char* name)
{
    for (const char* folder : {"/usr/bin/", "/usr/local/bin/"})
        if (::access((std::string(folder) + name).c_str(), X_OK) == 0)
            return std::string(folder) + name;
    return std::nullopt;
}

// Runs the program with its output dropped; the seconds it took, or none
// when it failed.
std::optional<double> Timed(const std::vector<std::string>& command)
{
    std::vector<char*> argv;
    for (const std::string& argument : command)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    const auto start = Clock::now();
    pid_t child = 0;
    const int spawned = ::posix_spawn(&child, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0)
        return std::nullopt;
    int status = 0;
    ::waitpid(child, &status, 0);
    const double seconds = Since(start);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return std::nullopt;
    return seconds;
}

std::uint64_t XapianDocuments(const fs::path& database, std::uint64_t otherwise)
{
#if KYTO_BENCH_XAPIAN
    try {
        return Xapian::Database(database.string()).get_doccount();
    } catch (const Xapian::Error&) {
    }
#else
    (void)database;
#endif
    return otherwise;
}

std::optional<Result> RunOmindex(const Corpus& corpus, const fs::path& folder, const fs::path& corpusFolder)
{
    const std::optional<std::string> omindex = Program("omindex");
    if (!omindex)
        return std::nullopt;
    Result result;
    result.name = "omindex";
    const fs::path database = folder / "omega";
    const std::optional<double> seconds = Timed({*omindex, "--db", database.string(), "--url", "/", corpusFolder.string()});
    if (!seconds)
        return result;
    result.done = true;
    result.seconds = *seconds;
    result.documents = XapianDocuments(database, corpus.files.size());
    result.bytes = DiskBytes(database);
    ListDiskBytes("omindex", database);
    return result;
}

std::optional<Result> RunRecollindex(const Corpus& corpus, const fs::path& folder, const fs::path& corpusFolder)
{
    const std::optional<std::string> recollindex = Program("recollindex");
    if (!recollindex)
        return std::nullopt;
    Result result;
    result.name = "recollindex";
    const fs::path configuration = folder / "recoll";
    fs::create_directories(configuration);
    // Its spelling dictionary is no part of indexing.
    std::ofstream(configuration / "recoll.conf") << "topdirs = " << corpusFolder.string() << "\nnoaspell = 1\n";
    const std::optional<double> seconds = Timed({*recollindex, "-c", configuration.string()});
    if (!seconds)
        return result;
    result.done = true;
    result.seconds = *seconds;
    result.documents = XapianDocuments(configuration / "xapiandb", corpus.files.size());
    result.bytes = DiskBytes(configuration / "xapiandb");
    return result;
}

void Row(const Result& result)
{
    if (!result.done) {
        std::printf("%-34s failed\n", result.name.c_str());
        return;
    }
    std::printf("%-34s %10llu %9.2f %13.1f %15llu\n", result.name.c_str(),
                static_cast<unsigned long long>(result.documents), result.seconds, result.documents / result.seconds,
                static_cast<unsigned long long>(result.bytes));
}

} // namespace

int main(int argc, char** argv)
{
    std::uint32_t many = std::max(1u, std::thread::hardware_concurrency());
    bool keep = false;
    bool peersToo = false;
    int only = 0;
    fs::path given;
#if KYTO_BENCH_SERVICE
    std::string serviceProgram = KYTO_BENCH_SERVICE_PROGRAM;
#endif
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (argument == "--converters" && i + 1 < argc)
            many = std::max<std::uint32_t>(1, static_cast<std::uint32_t>(std::strtoul(argv[++i], nullptr, 10)));
        else if (argument == "--run" && i + 1 < argc)
            only = std::atoi(argv[++i]);
        else if (argument == "--keep")
            keep = true;
        else if (argument == "--files")
            g_ListFiles = true;
        else if (argument == "--live")
            g_LiveIndexing = true;
        else if (argument == "--peers")
            peersToo = true;
        else if (argument == "--corpus" && i + 1 < argc)
            given = fs::absolute(argv[++i]);
#if KYTO_BENCH_SERVICE
        else if (argument == "--service" && i + 1 < argc)
            serviceProgram = fs::absolute(argv[++i]).string();
#endif
    }
    if (!fs::is_directory(PYTHON_PAGES)) {
        std::printf("IndexingThroughputBench: python3.11-doc is not installed\n");
        return 0;
    }
    const char* tmp = std::getenv("TMPDIR");
    const fs::path base = fs::path(tmp != nullptr ? tmp : "/tmp") / ("IndexingThroughputBench-" + std::to_string(::getpid()));
    const fs::path corpusFolder = given.empty() ? base / "corpus" : given;
    fs::create_directories(base);
    fs::create_directories(corpusFolder);
    // The peers read the folder as their own user; so does the module.
    fs::permissions(base, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                              fs::perms::others_read | fs::perms::others_exec);
    const auto making = Clock::now();
    const Corpus corpus = given.empty() ? MakeCorpus(corpusFolder) : ReadCorpus(corpusFolder);
    std::printf("IndexingThroughputBench: %zu files (%zu python3.11-doc pages, %zu text files of /usr/share/doc, "
                "the marker), %.1f MB, made in %.1f s\n",
                corpus.files.size(), corpus.pages, corpus.texts, corpus.bytes / 1e6, Since(making));
    std::printf("machine: %u processors, load %s\n\n", std::thread::hardware_concurrency(), LoadAverage().c_str());

    std::vector<Result> ours;
    {
        FileDocuments::ConversionSetup setup;
        int run = 0;
        for (const bool summarize : {true, false})
            for (const std::uint32_t converters : {1u, many}) {
                ++run;
                if (only != 0 && run != only)
                    continue;
                try {
                    ours.push_back(RunPipeline(corpus, base / ("kyto" + std::to_string(run)), converters, summarize,
                                               setup));
                } catch (const std::exception& error) {
                    std::fprintf(stderr, "kyto run %d failed: %s\n", run, error.what());
                    ours.push_back(Result{"kyto run " + std::to_string(run)});
                }
                std::fflush(stdout);
            }
    }
#if KYTO_BENCH_SERVICE
    if (only == 0 || only == 5) {
        try {
            ours.push_back(RunService(corpus, base / "service", corpusFolder, serviceProgram));
        } catch (const std::exception& error) {
            std::fprintf(stderr, "the service's run failed: %s\n", error.what());
            ours.push_back(Result{"kyto service"});
        }
        std::fflush(stdout);
    }
#endif
    // A profiler's run measures ours alone.
    std::vector<Result> peers;
    if (only == 0 || peersToo) {
        if (const std::optional<Result> omega = RunOmindex(corpus, base, corpusFolder))
            peers.push_back(*omega);
        else
            std::printf("(omindex not installed: xapian-omega)\n");
        if (const std::optional<Result> recoll = RunRecollindex(corpus, base, corpusFolder))
            peers.push_back(*recoll);
        else
            std::printf("(recollindex not installed: recollcmd)\n");
    }

    std::printf("%-34s %10s %9s %13s %15s\n", "run", "documents", "seconds", "documents/s", "bytes on disk");
    for (const Result& result : ours)
        Row(result);
    for (const Result& result : peers)
        Row(result);
    std::printf("\nour runs to the peers: documents per second (higher is faster), bytes on disk\n");
    for (const Result& our : ours)
        for (const Result& peer : peers)
            if (our.done && peer.done)
                std::printf("%-34s / %-12s speed %5.2fx, bytes %5.2fx\n", our.name.c_str(), peer.name.c_str(),
                            (our.documents / our.seconds) / (peer.documents / peer.seconds),
                            double(our.bytes) / double(peer.bytes));
    std::printf("\nload at the end %s\n", LoadAverage().c_str());
    if (!keep) {
        std::error_code ignored;
        fs::remove_all(base, ignored);
    } else {
        std::printf("kept %s\n", base.c_str());
    }
    return 0;
}
