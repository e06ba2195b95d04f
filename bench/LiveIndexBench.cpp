// Live indexing of a burst of writes, beside inotifywait on the same burst.
//
//   crawler      a file source with live indexing on over a fresh folder of
//                100 sub-folders; a burst writes `writes` new files (100 per
//                folder) as fast as it can. Measured: the delay from the
//                burst's last write to the first add command, less the
//                settle delay (10 s), and the changes handled per second
//                from that first add to the last (each add is one settled
//                change processed: the file read, deflated and queued).
//   inotifywait  inotifywait -m -r on a second folder with the same burst:
//                the events per second it prints, from its first line to
//                its last.
//
// With --new-folders the burst makes its folders as it goes, one new folder
// for every 10 files (for the crawler, each new folder is a refresh of that
// folder, recorded in the source-information database): 1,000 new folders
// for 10,000 writes.
//
// The settle delay is the crawler's own; the wake-up period (5000 ms unless
// given) bounds the extra delay. The index is the crawlers' in-memory test
// index.
//
// Usage: LiveIndexBench [writes] [wake-up period ms] [--new-folders].

#include "FileCrawlerBenchSource.h"
#include "support/MemoryIndexDispatcher.h"

#include <Crawlers/FileCrawler.h>
#include <Crawlers/FileCrawlerConfig.h>
#include <Crawlers/FileInformationSource.h>
#include <Crawlers/FileObserver.h>

#include <CrawlersEngine/SourceInfoDB.h>
#include <Platform/Utf8.h>
#include <Tolvan/Document.h>
#include <Tolvan/ExtensionMapping.h>
#include <VorskFile/VorskPath.h>
#include <VorskNetworkHelper/VorskURI.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// The in-memory index, noting when each add command arrived.
class TimedIndex : public Tolvan::Testing::MemoryIndexDispatcher {
public:
    void AddCommand(const Vorsk::SmartPtr<Tolvan::Command>& command) override
    {
        MemoryIndexDispatcher::AddCommand(command);
        if (command->GetType() != Tolvan::Command::ADD)
            return;
        std::lock_guard<std::mutex> lock(m_Lock);
        m_Adds.push_back(Clock::now());
    }
    std::vector<Clock::time_point> Adds()
    {
        std::lock_guard<std::mutex> lock(m_Lock);
        return m_Adds;
    }

private:
    std::mutex m_Lock;
    std::vector<Clock::time_point> m_Adds;
};

// Whether the burst makes its folders (--new-folders) or writes into the
// 100 made before it.
bool g_NewFolders = false;

void Burst(const std::string& root, std::uint32_t writes)
{
    for (std::uint32_t file = 0; file < writes; ++file) {
        if (g_NewFolders) {
            const std::string folder = root + "/n" + std::to_string(file / 10);
            if (file % 10 == 0)
                std::filesystem::create_directory(folder);
            std::ofstream(folder + "/" + std::to_string(file) + ".txt") << "content of file " << file;
        } else {
            std::ofstream(root + "/d" + std::to_string(file % 100) + "/" + std::to_string(file) + ".txt")
                << "content of file " << file;
        }
    }
}

void MakeFolders(const std::string& root)
{
    std::filesystem::create_directories(root);
    if (g_NewFolders)
        return;
    for (int folder = 0; folder < 100; ++folder)
        std::filesystem::create_directories(root + "/d" + std::to_string(folder));
}

double Seconds(Clock::duration duration)
{
    return std::chrono::duration<double>(duration).count();
}

void CrawlerRun(const std::string& scratch, std::uint32_t writes, std::uint32_t wakeUp)
{
    const std::string root = scratch + "/live";
    MakeFolders(root);
    std::filesystem::create_directories(scratch + "/db");
    Tolvan::SourceInfoDB information(scratch + "/db/");
    TimedIndex index;
    const Tolvan::SourceKey key(1, 1, 1);
    const Tolvan::FileInformationSourcePtr source = MakeBenchSource(root, information, key);

    Tolvan::FileCrawler crawler(&index, Tolvan::FileCrawlerConfig(VorskThread::ThreadPriority::NORMAL, 1), {}, {},
                                500);
    crawler.GetObserver().SetWakeUpPeriod(wakeUp);
    crawler.AddSource(source);
    crawler.Start(false);
    crawler.EnableLiveIndexing(key);

    const auto start = Clock::now();
    Burst(root, writes);
    const auto last = Clock::now();
    const auto limit = last + std::chrono::milliseconds(Tolvan::FileObserver::SETTLE_DELAY + 4 * wakeUp + 120000);
    while (index.Adds().size() < writes && Clock::now() < limit)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    const std::vector<Clock::time_point> adds = index.Adds();
    crawler.Shutdown();
    if (adds.empty()) {
        std::printf("  crawler: no change handled\n");
        return;
    }
    const double settle = Tolvan::FileObserver::SETTLE_DELAY / 1000.0;
    const double span = Seconds(adds.back() - adds.front());
    std::printf("  burst: %u writes in %.3f s (%.0f writes/s)\n", writes, Seconds(last - start),
                writes / Seconds(last - start));
    std::printf("  crawler: %zu changes handled, %.0f changes/s; delay beyond the %.0f s settle delay: first add "
                "%.3f s, last add %.3f s after the last write\n",
                adds.size(), span > 0 ? (adds.size() - 1) / span : 0.0, settle,
                Seconds(adds.front() - last) - settle, Seconds(adds.back() - last) - settle);
}

void InotifyRun(const std::string& scratch, std::uint32_t writes)
{
    if (std::system("command -v inotifywait >/dev/null 2>&1") != 0) {
        std::printf("  inotifywait: not installed, row left out\n");
        return;
    }
    const std::string root = scratch + "/peer";
    MakeFolders(root);
    const std::string log = scratch + "/inotify.log";
    const pid_t watcher = ::fork();
    if (watcher == 0) {
        ::execlp("sh", "sh", "-c",
                 ("exec inotifywait -q -m -r --timefmt '%s' --format '%w%f' '" + root + "' > '" + log + "'").c_str(),
                 static_cast<char*>(nullptr));
        ::_exit(127);
    }
    // Until it prints its first event, for a write made to find out.
    const auto ready = Clock::now() + std::chrono::seconds(10);
    while (Clock::now() < ready) {
        std::ofstream(root + "/probe") << "x";
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        if (std::filesystem::file_size(log) > 0)
            break;
    }
    const auto start = Clock::now();
    Burst(root, writes);
    // Until the log stops growing.
    std::uintmax_t size = 0;
    auto quiet = Clock::now();
    while (Clock::now() - quiet < std::chrono::milliseconds(500)) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        const std::uintmax_t now = std::filesystem::file_size(log);
        if (now != size) {
            size = now;
            quiet = Clock::now();
        }
    }
    const auto end = quiet;
    ::kill(watcher, SIGTERM);
    ::waitpid(watcher, nullptr, 0);
    std::ifstream in(log);
    std::uint64_t lines = 0;
    for (std::string line; std::getline(in, line);)
        lines += line.find("/probe") == std::string::npos;
    std::printf("  inotifywait: %llu events, %.0f events/s (from the burst's start to its last line)\n",
                static_cast<unsigned long long>(lines), lines / Seconds(end - start));
}

} // namespace

int main(int argc, char** argv)
{
    std::vector<std::string> numbers;
    for (int i = 1; i < argc; ++i) {
        if (std::string(argv[i]) == "--new-folders")
            g_NewFolders = true;
        else
            numbers.emplace_back(argv[i]);
    }
    const std::uint32_t writes = numbers.size() > 0 ? static_cast<std::uint32_t>(std::stoul(numbers[0])) : 10000;
    const std::uint32_t wakeUp = numbers.size() > 1 ? static_cast<std::uint32_t>(std::stoul(numbers[1])) : 5000;
    const std::string scratch = std::filesystem::temp_directory_path() / ("liveindexbench-" + std::to_string(::getpid()));
    std::filesystem::create_directories(scratch);
    std::printf("%u writes%s, wake-up period %u ms\n", writes,
                g_NewFolders ? (" into " + std::to_string((writes + 9) / 10) + " new folders").c_str() : "", wakeUp);
    CrawlerRun(scratch, writes, wakeUp);
    InotifyRun(scratch, writes);
    std::filesystem::remove_all(scratch);
    return 0;
}
