// Start-up: what one command costs as a whole process, from exec to exit,
// beside Xapian's command line search tool `quest` (xapian-tools) on the
// same pages:
//
//   --help   `kie --help` beside `quest --help`: loading the libraries,
//            relocating them and running their initialisers, nothing else
//   query    `kie query <index> <words>` beside `quest -d <database> -s none
//            <words>`, one process per query, over the python3.11-doc
//            pages indexed by `kie index` and by Xapian (libxapian-dev) with
//            the same terms at the same positions
//
// Each round runs every command once, alternating which side goes first;
// the rows give the best and median wall time of the rounds and the median
// processor time (user and system) of the child, with the ratio kie /
// quest of the medians (below 1, kie is faster). Then, for each program,
// what the dynamic loader does for it: the objects it loads and the
// relocations LD_DEBUG=statistics counts (symbol lookups, and relative
// relocations).
//
// Without quest (xapian-tools) or libxapian the Xapian rows are left out.
//
// Then the service: `KytoService -Service` started as systemd starts it
// (NOTIFY_SOCKET), over a registry folder of its own holding the
// installation's keys and a configuration of no physical index, until it
// reports READY=1, until its instance's pipe takes a connection, and until
// it has stopped after SIGTERM; with its loader counts for
// `KytoService` (its usage text).
//
// build/bin/StartupBench [--rounds N] [--kie PROGRAM] [--service PROGRAM] [corpus folder]
// (--kie, --service: another build's programs, to compare builds in one run)

#include "IndexCorpus.h"
#include "SliceIndexing.h"

#if KYTO_BENCH_XAPIAN
#include <xapian.h>
#endif

#include <Platform/PipeSocket.h>
#include <Platform/Registry.h>
#include <Platform/Utf8.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// One finished child: wall and processor time, and what it wrote to the
// stream that was asked for.
struct Run {
    double wall = 0;
    double cpu = 0;
    std::string captured;
};

// Which of the child's streams is read back; the others are thrown away.
enum class Capture { NONE, OUTPUT, ERRORS };

// Runs `argv` with `extraEnvironment` added, waits for it and fails unless
// it exits with 0.
Run Spawn(const std::vector<std::string>& argv, const std::vector<std::string>& extraEnvironment = {},
          Capture capture = Capture::NONE)
{
    std::vector<char*> args;
    for (const std::string& arg : argv)
        args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    std::vector<std::string> environment(extraEnvironment);
    for (char** entry = environ; *entry != nullptr; ++entry)
        environment.emplace_back(*entry);
    std::vector<char*> envp;
    for (const std::string& entry : environment)
        envp.push_back(const_cast<char*>(entry.c_str()));
    envp.push_back(nullptr);

    const bool piped = capture != Capture::NONE;
    int pipeFds[2] = {-1, -1};
    if (piped && ::pipe2(pipeFds, O_CLOEXEC) != 0)
        throw std::runtime_error("pipe failed");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    for (const int stream : {1, 2}) {
        if (piped && stream == (capture == Capture::OUTPUT ? 1 : 2))
            posix_spawn_file_actions_adddup2(&actions, pipeFds[1], stream);
        else
            posix_spawn_file_actions_addopen(&actions, stream, "/dev/null", O_WRONLY, 0);
    }

    Run run;
    const auto start = Clock::now();
    pid_t child = 0;
    const int failed = ::posix_spawn(&child, args[0], &actions, nullptr, args.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (piped) {
        ::close(pipeFds[1]);
        if (failed == 0) {
            char buffer[4096];
            ssize_t got;
            while ((got = ::read(pipeFds[0], buffer, sizeof buffer)) > 0)
                run.captured.append(buffer, static_cast<std::size_t>(got));
        }
        ::close(pipeFds[0]);
    }
    if (failed != 0)
        throw std::runtime_error("cannot run " + argv[0] + ": " + std::strerror(failed));
    int status = 0;
    rusage usage{};
    if (::wait4(child, &status, 0, &usage) != child)
        throw std::runtime_error("wait failed");
    run.wall = std::chrono::duration<double>(Clock::now() - start).count();
    run.cpu = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
              static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        throw std::runtime_error(argv[0] + " " + (argv.size() > 1 ? argv[1] : "") + " failed");
    return run;
}

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

// The times of one side of a row over the rounds.
struct Times {
    std::vector<double> wall;
    std::vector<double> cpu;
    void Add(const Run& run)
    {
        wall.push_back(run.wall);
        cpu.push_back(run.cpu);
    }
};

// One row: a list of commands per side (each round runs all of them).
struct Row {
    std::string name;
    std::vector<std::vector<std::string>> kie;
    std::vector<std::vector<std::string>> quest;
};

Run RunAll(const std::vector<std::vector<std::string>>& commands)
{
    Run total;
    for (const auto& command : commands) {
        const Run run = Spawn(command);
        total.wall += run.wall;
        total.cpu += run.cpu;
    }
    return total;
}

void PrintSide(const char* side, const Times& times, std::size_t commands)
{
    const double per = static_cast<double>(std::max<std::size_t>(commands, 1)) / 1e3;
    std::printf("  %-6s best %8.2f ms  median %8.2f ms  processor %8.2f ms  (per process)\n", side,
                *std::min_element(times.wall.begin(), times.wall.end()) / per, Median(times.wall) / per,
                Median(times.cpu) / per);
}

// What LD_DEBUG=statistics reports for `argv`, and the objects loaded
// (LD_TRACE_LOADED_OBJECTS, as ldd asks).
void PrintLoader(const char* side, const std::vector<std::string>& argv)
{
    const std::string listing = Spawn({argv[0]}, {"LD_TRACE_LOADED_OBJECTS=1"}, Capture::OUTPUT).captured;
    const Run statistics = Spawn(argv, {"LD_DEBUG=statistics"}, Capture::ERRORS);
    long long lookups = -1;
    long long relative = -1;
    for (std::size_t at = 0; at < statistics.captured.size();) {
        std::size_t end = statistics.captured.find('\n', at);
        if (end == std::string::npos)
            end = statistics.captured.size();
        const std::string line = statistics.captured.substr(at, end - at);
        at = end + 1;
        const auto value = [&](const char* label, long long& out) {
            const std::size_t found = line.find(label);
            if (found != std::string::npos && line.find("final") == std::string::npos)
                out = std::strtoll(line.c_str() + found + std::strlen(label), nullptr, 10);
        };
        value("number of relocations:", lookups);
        value("number of relative relocations:", relative);
    }
    std::printf("  %-11s objects %3zd  relocations %7lld  relative relocations %7lld\n", side,
                std::count(listing.begin(), listing.end(), '\n'), lookups, relative);
}

// ---- The service ----

// A datagram socket bound to a path: the service manager's notification
// socket.
class NotifySocket {
public:
    explicit NotifySocket(const std::string& path) : m_Path(path)
    {
        m_Socket = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
        ::unlink(path.c_str());
        if (m_Socket < 0 || ::bind(m_Socket, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
            throw std::runtime_error("cannot bind " + path);
    }
    ~NotifySocket()
    {
        ::close(m_Socket);
        ::unlink(m_Path.c_str());
    }
    // The next datagram, or "" after `milliseconds`.
    std::string Receive(int milliseconds) const
    {
        pollfd wait{m_Socket, POLLIN, 0};
        if (::poll(&wait, 1, milliseconds) <= 0)
            return {};
        char buffer[4096];
        const ssize_t got = ::recv(m_Socket, buffer, sizeof buffer, 0);
        return got > 0 ? std::string(buffer, static_cast<std::size_t>(got)) : std::string();
    }

private:
    std::string m_Path;
    int m_Socket = -1;
};

// Whether a connection to the socket at `path` is taken.
bool Accepts(const std::string& path)
{
    const int client = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
    const bool connected = ::connect(client, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    ::close(client);
    return connected;
}

// One start of the service: to READY=1, to its instance's pipe taking a
// connection, to its end after SIGTERM (seconds from exec).
struct ServiceRun {
    double ready = 0;
    double serving = 0;
    double stopped = 0;
    double cpu = 0;
};

ServiceRun StartService(const std::string& service, const std::string& pipe, const NotifySocket& notify,
                        const std::vector<std::string>& environment)
{
    std::vector<std::string> argv{service, "-Service"};
    std::vector<char*> args;
    for (std::string& arg : argv)
        args.push_back(arg.data());
    args.push_back(nullptr);
    std::vector<std::string> variables(environment);
    for (char** entry = environ; *entry != nullptr; ++entry)
        variables.emplace_back(*entry);
    std::vector<char*> envp;
    for (std::string& entry : variables)
        envp.push_back(entry.data());
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    for (const int stream : {0, 1, 2})
        posix_spawn_file_actions_addopen(&actions, stream, "/dev/null", stream == 0 ? O_RDONLY : O_WRONLY, 0);
    ServiceRun run;
    const auto start = Clock::now();
    const auto since = [&] { return std::chrono::duration<double>(Clock::now() - start).count(); };
    pid_t child = 0;
    const int failed = ::posix_spawn(&child, args[0], &actions, nullptr, args.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (failed != 0)
        throw std::runtime_error("cannot run " + service + ": " + std::strerror(failed));
    for (;;) {
        const std::string state = notify.Receive(60000);
        if (state.empty()) {
            ::kill(child, SIGKILL);
            ::waitpid(child, nullptr, 0);
            throw std::runtime_error(service + " reported nothing");
        }
        if (state.rfind("READY=1", 0) == 0)
            break;
    }
    run.ready = since();
    while (!Accepts(pipe)) {
        if (since() > 60) {
            ::kill(child, SIGKILL);
            ::waitpid(child, nullptr, 0);
            throw std::runtime_error(service + ": the instance's pipe " + pipe + " does not listen");
        }
        ::usleep(200);
    }
    run.serving = since();
    ::kill(child, SIGTERM);
    int status = 0;
    rusage usage{};
    if (::wait4(child, &status, 0, &usage) != child)
        throw std::runtime_error("wait failed");
    run.stopped = since();
    run.cpu = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
              static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        throw std::runtime_error(service + " -Service did not stop cleanly");
    return run;
}

// The installation's keys in the registry folder `folder` (as a
// registration writes them, by hand, so that an older build's program
// starts from them too) and a configuration of no physical index, its
// working folders below `data`.
void PrepareService(const std::string& folder, const std::string& data)
{
    const std::string config = data + "/Config";
    fs::create_directories(config);
    std::string values;
    for (const char* name :
         {"IndexFilesPath", "LogFilesPath", "ConverterFilesPath", "CrawlerFilesPath", "CacheFilesPath"})
        values += std::string("    <") + name + " value=\"" + data + "/" + name + "\"/>\n";
    std::FILE* file = std::fopen((config + "/last.cfg").c_str(), "w");
    if (file == nullptr)
        throw std::runtime_error("cannot write " + config + "/last.cfg");
    std::fprintf(file,
                 "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<Config Name=\"Kyto\" version=\"20040126-1\">\n"
                 "  <Global>\n%s    <CustomConverters/>\n  </Global>\n  <Converters/>\n  <PhysicalIndexes/>\n"
                 "</Config>\n",
                 values.c_str());
    std::fclose(file);
    Platform::RegistryStore::SetMachineHiveFolder(folder);
    const auto set = [&](const std::u16string& path, const std::u16string& name, const std::string& value) {
        Platform::HKEY key{};
        const std::u16string text = Platform::WidenUtf8(value);
        if (Platform::RegCreateKeyExW(Platform::HKEY_LOCAL_MACHINE, path.c_str(), Platform::REG_OPTION_NON_VOLATILE,
                                      Platform::KEY_ALL_ACCESS, &key, nullptr) != 0 ||
            Platform::RegSetValueExW(key, name.c_str(), Platform::REG_SZ,
                                     reinterpret_cast<const std::uint8_t*>(text.c_str()),
                                     static_cast<std::uint32_t>((text.size() + 1) * sizeof(char16_t))) != 0)
            throw std::runtime_error("cannot write the keys in " + folder);
        Platform::RegCloseKey(key);
    };
    set(u"SOFTWARE\\Zorvo\\Kyto\\3.50\\Install", u"InstallationPath", KYTO_SERVICE_SHARE);
    set(u"SOFTWARE\\Zorvo\\Kyto\\3.50\\Install", u"CoreDumpPath", data + "/CoreDumps");
    set(u"SOFTWARE\\Zorvo\\Kyto\\3.50\\Instance\\default", u"ConfigPath", config);
}

void ServiceRows(const std::string& service, const fs::path& base, std::size_t rounds)
{
    const std::string folder = (base / "service").string();
    const std::string run = (base / "run").string();
    fs::create_directories(run);
    fs::permissions(run, fs::perms::owner_all);
    PrepareService(folder, (base / "data").string());
    const std::vector<std::string> environment = {"NOTIFY_SOCKET=" + (base / "notify").string(),
                                                  "KYTO_REGISTRY_DIR=" + folder,
                                                  "KYTO_RUNTIME_DIR=" + run,
                                                  "KYTO_SYSLOG_SOCKET=" + (base / "syslog").string(),
                                                  "KYTO_FLAG_DIR=" + (base / "flags").string()};
    ::setenv("KYTO_RUNTIME_DIR", run.c_str(), 1);
    std::string pipe;
    if (Platform::PipeSocketPath("KytoInstance350default", false, pipe) != 0)
        throw std::runtime_error("no runtime folder " + run);
    const NotifySocket notify((base / "notify").string());
    StartService(service, pipe, notify, environment);  // unmeasured: the page cache
    std::vector<double> ready, serving, stopped, cpu;
    for (std::size_t round = 0; round < rounds; ++round) {
        const ServiceRun one = StartService(service, pipe, notify, environment);
        ready.push_back(one.ready);
        serving.push_back(one.serving);
        stopped.push_back(one.stopped - one.serving);
        cpu.push_back(one.cpu);
    }
    std::printf("service (KytoService -Service, %zu starts)\n", rounds);
    for (const auto& [name, values] : {std::pair<const char*, std::vector<double>*>{"ready", &ready},
                                       {"serving", &serving},
                                       {"stop", &stopped}})
        std::printf("  %-8s best %8.2f ms  median %8.2f ms\n", name,
                    *std::min_element(values->begin(), values->end()) * 1e3, Median(*values) * 1e3);
    std::printf("  processor (start to end) median %8.2f ms\n", Median(cpu) * 1e3);
}

}  // namespace

int main(int argc, char** argv)
{
    std::size_t rounds = 20;
    std::string corpus = IndexBench::DEFAULT_CORPUS;
    std::string kie = KIE_PROGRAM;
    std::string service = KYTO_SERVICE_PROGRAM;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--rounds") == 0 && i + 1 < argc)
            rounds = std::max<std::size_t>(1, std::strtoul(argv[++i], nullptr, 10));
        else if (std::strcmp(argv[i], "--kie") == 0 && i + 1 < argc)
            kie = argv[++i];
        else if (std::strcmp(argv[i], "--service") == 0 && i + 1 < argc)
            service = argv[++i];
        else
            corpus = argv[i];
    }
#if KYTO_BENCH_XAPIAN
    const std::string quest = QUEST_PROGRAM;
    const bool withQuest = !quest.empty() && ::access(quest.c_str(), X_OK) == 0;
#else
    const std::string quest;
    const bool withQuest = false;
#endif

    const fs::path base = SliceIndexing::ScratchBase("StartupBench");
    fs::create_directories(base);
    const std::string kieIndex = (base / "kie").string();
    const std::string xapianDatabase = (base / "xapian").string();
    try {
        std::printf("Indexing %s with kie%s...\n", corpus.c_str(), withQuest ? " and Xapian" : "");
        Spawn({kie, "index", kieIndex, corpus, "--html"});
#if KYTO_BENCH_XAPIAN
        if (withQuest) {
            Xapian::WritableDatabase database(xapianDatabase, Xapian::DB_CREATE_OR_OVERWRITE);
            for (const IndexBench::CorpusFile& file : IndexBench::ListCorpusFiles({corpus}, {true, false}))
                database.add_document(
                    SliceIndexing::XapianPage(IndexBench::LoadCorpusDocument(file, IndexBench::DefaultWordForms())));
            database.commit();
        }
#endif

        const std::vector<std::string> queries = {"dictionary", "list comprehension", "\"regular expression\"",
                                                  "socket OR select", "thread NOT process"};
        std::vector<Row> rows;
        rows.push_back({"--help", {{kie, "--help"}}, {{quest, "--help"}}});
        Row query{"query", {}, {}};
        for (const std::string& text : queries) {
            query.kie.push_back({kie, "query", kieIndex, text});
            query.quest.push_back({quest, "-d", xapianDatabase, "-s", "none", "-m", "10", text});
        }
        rows.push_back(query);

        std::printf("\n%zu rounds; times per process (query: the mean over %zu queries)\n", rounds, queries.size());
        for (const Row& row : rows) {
            Times kieTimes;
            Times questTimes;
            // One unmeasured round fills the page cache.
            RunAll(row.kie);
            if (withQuest)
                RunAll(row.quest);
            for (std::size_t round = 0; round < rounds; ++round) {
                const bool kieFirst = round % 2 == 0;
                if (kieFirst)
                    kieTimes.Add(RunAll(row.kie));
                if (withQuest)
                    questTimes.Add(RunAll(row.quest));
                if (!kieFirst)
                    kieTimes.Add(RunAll(row.kie));
            }
            std::printf("%s\n", row.name.c_str());
            PrintSide("kie", kieTimes, row.kie.size());
            if (withQuest) {
                PrintSide("quest", questTimes, row.quest.size());
                std::printf("  kie / quest: wall %.2f  processor %.2f\n",
                            Median(kieTimes.wall) / Median(questTimes.wall),
                            Median(kieTimes.cpu) / Median(questTimes.cpu));
            }
        }

        std::printf("\n");
        ServiceRows(service, base, rounds);

        std::printf("\ndynamic loader (--help)\n");
        PrintLoader("kie", {kie, "--help"});
        if (withQuest) {
            PrintLoader("quest", {quest, "--help"});
        }
        PrintLoader("KytoService", {service});
    } catch (const std::exception& error) {
        std::fprintf(stderr, "StartupBench: %s\n", error.what());
        fs::remove_all(base);
        return 1;
    }
    fs::remove_all(base);
    return 0;
}
