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
// build/bin/StartupBench [--rounds N] [--kie PROGRAM] [corpus folder]
// (--kie: another build's kie, to compare builds in one run)

#include "IndexCorpus.h"
#include "SliceIndexing.h"

#if KYTO_BENCH_XAPIAN
#include <xapian.h>
#endif

#include <fcntl.h>
#include <spawn.h>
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
    std::printf("  %-6s objects %3zd  relocations %7lld  relative relocations %7lld\n", side,
                std::count(listing.begin(), listing.end(), '\n'), lookups, relative);
}

}  // namespace

int main(int argc, char** argv)
{
    std::size_t rounds = 20;
    std::string corpus = IndexBench::DEFAULT_CORPUS;
    std::string kie = KIE_PROGRAM;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--rounds") == 0 && i + 1 < argc)
            rounds = std::max<std::size_t>(1, std::strtoul(argv[++i], nullptr, 10));
        else if (std::strcmp(argv[i], "--kie") == 0 && i + 1 < argc)
            kie = argv[++i];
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

        std::printf("\ndynamic loader (--help)\n");
        PrintLoader("kie", {kie, "--help"});
        if (withQuest) {
            PrintLoader("quest", {quest, "--help"});
        }
    } catch (const std::exception& error) {
        std::fprintf(stderr, "StartupBench: %s\n", error.what());
        fs::remove_all(base);
        return 1;
    }
    fs::remove_all(base);
    return 0;
}
