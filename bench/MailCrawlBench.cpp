// The mail-store crawler over a Maildir tree made from the sample mails of
// Python's test suite (libpython3.11-testsuite), beside notmuch new (Debian
// notmuch) and mu index (Debian maildir-utils) on the same tree:
//
//   first      a refresh of the whole store into an empty index: every
//              message and attachment read, handed over, converted and
//              indexed
//   unchanged  the same refresh again: every message and attachment merged
//              with what the index holds, nothing handed over
//
// Each crawler run is timed until everything is searchable: the crawler
// hands its documents to the command dispatcher, the conversion step
// converts them in the conversion module on one converting thread per
// processor, and the index engine applies and commits them
// (Crawlers/tests/support/MAPIIndexPipeline.h). The peers build their own
// Xapian databases, a first and a second run each.
//
// Usage: MailCrawlBench [messages (20000)] [folders (20)] (MAILCRAWL_CONVERTERS: the
// converting threads; MAILCRAWL_NO_PEERS: no peer rows; MAILCRAWL_THREADS: each
// refresh's processor time by thread; MAILCRAWL_IDLE: the second refresh waits
// for the process to be idle). Prints messages/s
// and MB/s (of the message files) per run and the crawler's time over each
// peer's (below 1: the crawler is faster). Files go to a fresh folder under
// TMPDIR (or /tmp), removed at the end.

#include "../Crawlers/tests/support/MAPIIndexPipeline.h"


#include <sys/resource.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

const std::string SAMPLES = "/usr/lib/python3.11/test/test_email/data/";

double Seconds(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

std::vector<std::string> Samples()
{
    std::vector<std::string> texts;
    std::vector<fs::path> names;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(SAMPLES, error)) {
        const std::string name = entry.path().filename().string();
        if (name.starts_with("msg_") && name.ends_with(".txt"))
            names.push_back(entry.path());
    }
    std::sort(names.begin(), names.end());
    for (const fs::path& name : names) {
        std::ifstream in(name, std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        texts.push_back(text.str());
    }
    return texts;
}

void MakeFolder(const fs::path& path)
{
    for (const char* sub : {"", "/cur", "/new", "/tmp"})
        ::mkdir((path.string() + sub).c_str(), 0755);
}

// The Maildir++ tree: the Inbox and `folders` folders, every fourth below
// the one before it; messages spread over them in turn. Gives the bytes.
std::uint64_t MakeTree(const fs::path& root, std::size_t messages, std::size_t folders,
                       const std::vector<std::string>& samples)
{
    MakeFolder(root);
    std::vector<fs::path> places{root};
    std::string previous;
    for (std::size_t folder = 0; folder < folders; ++folder) {
        std::string name = "F" + std::to_string(folder);
        if (folder % 4 == 3 && !previous.empty())
            name = previous + "." + name;
        MakeFolder(root / ("." + name));
        places.push_back(root / ("." + name));
        previous = name;
    }
    std::uint64_t bytes = 0;
    for (std::size_t message = 0; message < messages; ++message) {
        const std::string& text = samples[message % samples.size()];
        const fs::path file =
            places[message % places.size()] / "cur" / ("1700000000.M" + std::to_string(message) + "P1.bench:2,S");
        std::ofstream(file, std::ios::binary) << text;
        bytes += text.size();
    }
    return bytes;
}

struct Run {
    double seconds = 0;
    std::uint32_t documents = 0;
    double crawled = 0;  // until the refresh handed over its last document
    double busy = 0;     // of which the crawling thread ran on a processor
};

double ThreadSeconds()
{
    timespec now{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

double ProcessSeconds()
{
    rusage use{};
    ::getrusage(RUSAGE_SELF, &use);
    return use.ru_utime.tv_sec + use.ru_stime.tv_sec + (use.ru_utime.tv_usec + use.ru_stime.tv_usec) / 1e6;
}

// The processor time (clock ticks) of each live thread, by "id:name", from
// /proc/self/task: which threads a refresh kept busy.
std::map<std::string, long> ThreadTicks()
{
    std::map<std::string, long> ticks;
    for (const auto& entry : fs::directory_iterator("/proc/self/task")) {
        std::ifstream in(entry.path() / "stat");
        std::string line;
        std::getline(in, line);
        const auto close = line.rfind(')');
        const auto open = line.find('(');
        if (open == std::string::npos || close == std::string::npos || close < open)
            continue;
        const std::string name = entry.path().filename().string() + ":" + line.substr(open + 1, close - open - 1);
        std::istringstream rest(line.substr(close + 2));
        std::string field;
        long utime = 0, stime = 0;
        for (int i = 3; i <= 15 && rest >> field; ++i) {
            if (i == 14) utime = std::stol(field);
            if (i == 15) stime = std::stol(field);
        }
        ticks[name] = utime + stime;
    }
    return ticks;
}

// The crawler's refresh of the whole store, `times` times over one index,
// each timed until everything it handed over is converted, applied and
// committed: searchable.
std::vector<Run> CrawlerRuns(const fs::path& work, const fs::path& maildir, int times)
{
    const char* converters = std::getenv("MAILCRAWL_CONVERTERS");
    Tolvan::MAPITesting::MailIndexPipeline pipeline(
        work / "crawler", maildir, converters != nullptr ? static_cast<std::uint32_t>(std::atoi(converters)) : 0);
    std::vector<Run> runs;
    for (int time = 0; time < times; ++time) {
        // MAILCRAWL_IDLE: the next refresh starts only once the process
        // has used under 10 ms of processor time in 200 ms.
        if (time > 0 && std::getenv("MAILCRAWL_IDLE") != nullptr) {
            const Clock::time_point wait = Clock::now();
            for (;;) {
                const double cpu = ProcessSeconds();
                std::this_thread::sleep_for(std::chrono::milliseconds(200));
                if (ProcessSeconds() - cpu < 0.01)
                    break;
            }
            std::printf("waited %.2f s for the process to be idle\n", Seconds(wait));
        }
        const auto ticksBefore = ThreadTicks();
        const double processBefore = ProcessSeconds();
        const Clock::time_point start = Clock::now();
        const double before = ThreadSeconds();
        pipeline.Refresh();
        const double crawled = Seconds(start);
        const double busy = ThreadSeconds() - before;
        const double processCrawled = ProcessSeconds() - processBefore;
        pipeline.Settle();
        // MAILCRAWL_THREADS: the refresh's processor time, whole and by
        // thread name (threads that ended during it count in the whole only).
        if (std::getenv("MAILCRAWL_THREADS") != nullptr) {
            std::printf("run %d: process cpu %.2f s until handed over, %.2f s until settled (wall %.2f s)\n", time,
                        processCrawled, ProcessSeconds() - processBefore, Seconds(start));
            std::map<std::string, std::pair<long, int>> byName;
            for (const auto& [name, tick] : ThreadTicks()) {
                const auto found = ticksBefore.find(name);
                const long delta = tick - (found != ticksBefore.end() ? found->second : 0);
                auto& slot = byName[name.substr(name.find(':') + 1)];
                slot.first += delta;
                slot.second += 1;
            }
            for (const auto& [name, slot] : byName)
                if (slot.first > 0)
                    std::printf("   %-20s x%-4d %ld ticks\n", name.c_str(), slot.second, slot.first);
        }
        runs.push_back({Seconds(start), pipeline.DocumentCount(), crawled, busy});
    }
    return runs;
}

// Runs a shell command and gives its time; a negative time when it failed.
double Timed(const std::string& command)
{
    const Clock::time_point start = Clock::now();
    const int status = std::system(command.c_str());
    return status == 0 ? Seconds(start) : -1.0;
}

bool Installed(const char* program)
{
    return std::system((std::string("command -v ") + program + " > /dev/null 2>&1").c_str()) == 0;
}

void Row(const char* what, double seconds, std::size_t messages, std::uint64_t bytes, double ours)
{
    if (seconds < 0) {
        std::printf("%-28s failed\n", what);
        return;
    }
    std::printf("%-28s %9.2f s %10.0f messages/s %8.2f MB/s", what, seconds, messages / seconds,
                static_cast<double>(bytes) / seconds / 1e6);
    if (ours > 0)
        std::printf("   crawler/peer %.2f", ours / seconds);
    std::printf("\n");
}

} // namespace

int main(int argc, char** argv)
{
    const std::size_t messages = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 20000;
    const std::size_t folders = argc > 2 ? std::strtoul(argv[2], nullptr, 10) : 20;
    const std::vector<std::string> samples = Samples();
    if (samples.empty()) {
        std::fprintf(stderr, "libpython3.11-testsuite is not installed: no sample mails\n");
        return 1;
    }
    const char* temporary = std::getenv("TMPDIR");
    std::string pattern = std::string(temporary != nullptr ? temporary : "/tmp") + "/mailcrawlbench-XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr)
        return 1;
    const fs::path work = pattern;
    const fs::path maildir = work / "Maildir";
    const std::uint64_t bytes = MakeTree(maildir, messages, folders, samples);
    std::printf("%zu messages (%zu samples), %zu folders, %.1f MB of message files\n", messages, samples.size(),
                folders + 1, static_cast<double>(bytes) / 1e6);

    const std::vector<Run> ours = CrawlerRuns(work, maildir, 2);
    Row("crawler first", ours[0].seconds, messages, bytes, 0);
    Row("crawler unchanged", ours[1].seconds, messages, bytes, 0);
    std::printf("%-28s %u documents searchable (messages and attachments), %u after the second run\n", "",
                ours[0].documents, ours[1].documents);
    std::printf("%-28s the refreshes handed over their last documents after %.2f s and %.2f s\n", "",
                ours[0].crawled, ours[1].crawled);
    std::printf("%-28s the crawling thread ran %.2f s and %.2f s of them\n", "", ours[0].busy, ours[1].busy);

    // MAILCRAWL_NO_PEERS set: the crawler's rows alone.
    const bool peers = std::getenv("MAILCRAWL_NO_PEERS") == nullptr;
    if (peers && Installed("notmuch")) {
        const fs::path config = work / "notmuch-config";
        std::ofstream(config) << "[database]\npath=" << maildir.string()
                              << "\n[new]\ntags=\n[maildir]\nsynchronize_flags=false\n";
        const std::string run = "NOTMUCH_CONFIG='" + config.string() + "' notmuch new --quiet > /dev/null 2>&1";
        Row("notmuch new first", Timed(run), messages, bytes, ours[0].seconds);
        Row("notmuch new second", Timed(run), messages, bytes, ours[1].seconds);
    } else {
        std::printf("notmuch is not installed (Debian notmuch): no notmuch rows\n");
    }
    if (peers && Installed("mu")) {
        const std::string home = "--muhome='" + (work / "mu").string() + "'";
        if (std::system(("mu init " + home + " --maildir='" + maildir.string() + "' > /dev/null 2>&1").c_str()) == 0) {
            const std::string run = "mu index " + home + " --quiet > /dev/null 2>&1";
            Row("mu index first", Timed(run), messages, bytes, ours[0].seconds);
            Row("mu index second", Timed(run), messages, bytes, ours[1].seconds);
        } else {
            std::printf("mu init failed: no mu rows\n");
        }
    } else {
        std::printf("mu is not installed (Debian maildir-utils): no mu rows\n");
    }
    std::error_code ignored;
    fs::remove_all(work, ignored);
    return 0;
}
