// The file crawler's refreshes of real trees beside the tools that do the
// same work by other means:
//
//   first refresh       a refresh of a tree the index does not hold: every
//                       file's access rights looked at, read and deflated
//                       (zlib level 1) into an add command;
//                       peer: tar -I 'gzip -1' -cf - TREE > /dev/null (read
//                       and deflate every file; "-cf /dev/null" would let
//                       tar skip the reading)
//   unchanged refresh   the same refresh again: a walk, one look at each
//                       file and one index query, nothing read;
//                       peer: find TREE -type f -printf '%T@ %s\n'
//
// The index is the crawlers' in-memory test index. Each row is the best of
// three passes (the first of each also warms the page cache); files/s and
// MB/s count the regular files below the tree.
//
// Usage: FileCrawlBench [tree...] (default: /usr/share/doc/python3.11/html
// and /usr/share/doc).

#include "FileCrawlerBenchSource.h"
#include "support/MemoryIndexDispatcher.h"

#include <Crawlers/FileCrawler.h>
#include <Crawlers/FileCrawlerConfig.h>
#include <Crawlers/FileInformationSource.h>

#include <CrawlersEngine/SourceInfoDB.h>
#include <Platform/Utf8.h>
#include <Tolvan/Document.h>
#include <Tolvan/ExtensionMapping.h>
#include <VorskBase/VorskByteStreamBuf.h>
#include <VorskFile/VorskPath.h>
#include <VorskNetworkHelper/VorskURI.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

struct TreeSize {
    std::uint64_t files = 0;
    std::uint64_t bytes = 0;
};

TreeSize Measure(const std::string& root)
{
    TreeSize size;
    std::error_code error;
    for (auto entry = std::filesystem::recursive_directory_iterator(
             root, std::filesystem::directory_options::skip_permission_denied, error);
         entry != std::filesystem::recursive_directory_iterator(); entry.increment(error)) {
        if (entry->is_regular_file(error) && !entry->is_symlink(error)) {
            ++size.files;
            size.bytes += entry->file_size(error);
        }
    }
    return size;
}

double Seconds(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

double TimeCommand(const std::string& command)
{
    const auto start = Clock::now();
    if (std::system(command.c_str()) != 0)
        std::fprintf(stderr, "warning: %s failed\n", command.c_str());
    return Seconds(start);
}

std::string Quoted(const std::string& text)
{
    return "'" + text + "'";
}

// One crawler over a fresh in-memory index and database; two refreshes.
void CrawlerPass(const std::string& root, double& first, double& unchanged)
{
    const std::string db = std::filesystem::temp_directory_path() / ("filecrawlbench-" + std::to_string(::getpid()));
    std::filesystem::create_directories(db);
    {
        Tolvan::SourceInfoDB information(db + "/");
        Tolvan::Testing::MemoryIndexDispatcher index;
        const Tolvan::SourceKey key(1, 1, 1);
        const Tolvan::FileInformationSourcePtr source = MakeBenchSource(root, information, key);

        Tolvan::FileCrawler crawler(&index, Tolvan::FileCrawlerConfig(VorskThread::ThreadPriority::NORMAL, 1), {},
                                    {}, 500);
        crawler.AddSource(source);
        crawler.Start(false);
        auto refresh = [&] {
            const auto start = Clock::now();
            crawler.RefreshSource(key, false);
            while (!crawler.GetRefreshManager().Empty())
                std::this_thread::sleep_for(std::chrono::microseconds(200));
            return Seconds(start);
        };
        first = refresh();
        // FILECRAWLBENCH_PROFILE=N: N more unchanged refreshes, for a profiler.
        const char* profile = std::getenv("FILECRAWLBENCH_PROFILE");
        for (int more = profile != nullptr ? std::atoi(profile) : 0; more > 0; --more)
            refresh();
        unchanged = refresh();
        crawler.Shutdown();
    }
    std::filesystem::remove_all(db);
}

void Row(const char* name, const TreeSize& size, double ours, double peer, const char* peerName)
{
    std::printf("  %-18s crawler %8.0f files/s %7.1f MB/s   %-5s %8.0f files/s %7.1f MB/s   ratio %.2f\n", name,
                size.files / ours, size.bytes / ours / 1e6, peerName, size.files / peer, size.bytes / peer / 1e6,
                ours / peer);
}

} // namespace

int main(int argc, char** argv)
{
    std::vector<std::string> trees;
    for (int at = 1; at < argc; ++at)
        trees.push_back(argv[at]);
    if (trees.empty())
        trees = {"/usr/share/doc/python3.11/html", "/usr/share/doc"};
    std::printf("ratio: crawler time / peer time (below 1: the crawler is faster)\n");
    for (const std::string& root : trees) {
        if (!std::filesystem::is_directory(root)) {
            std::printf("%s: missing, skipped\n", root.c_str());
            continue;
        }
        const TreeSize size = Measure(root);
        double first = 1e9, unchanged = 1e9, tar = 1e9, find = 1e9;
        for (int pass = 0; pass < 3; ++pass) {
            double passFirst = 0, passUnchanged = 0;
            CrawlerPass(root, passFirst, passUnchanged);
            first = std::min(first, passFirst);
            unchanged = std::min(unchanged, passUnchanged);
            tar = std::min(tar, TimeCommand("tar -I 'gzip -1' -cf - " + Quoted(root) + " > /dev/null 2>&1"));
            find = std::min(find, TimeCommand("find " + Quoted(root) + " -type f -printf '%T@ %s\\n' > /dev/null"));
        }
        std::printf("%s: %llu files, %.1f MB\n", root.c_str(), static_cast<unsigned long long>(size.files),
                    size.bytes / 1e6);
        Row("first refresh", size, first, tar, "tar");
        Row("unchanged refresh", size, unchanged, find, "find");
    }
    return 0;
}
