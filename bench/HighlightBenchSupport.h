#pragma once
// What the highlighting benchmarks share: the pages of a folder read into
// memory, an output that only counts its bytes, and the best throughput of
// several runs over the pages.

#include <VorskBase/VorskByteStreamBuf.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace HighlightBenchSupport {

// Every .html and .htm file under the folder, in path order.
inline std::vector<std::string> ReadPages(const std::string& folder)
{
    std::vector<std::filesystem::path> paths;
    std::error_code error;
    for (std::filesystem::recursive_directory_iterator it(folder, error), end; !error && it != end; it.increment(error))
        if (it->is_regular_file(error) && (it->path().extension() == ".html" || it->path().extension() == ".htm"))
            paths.push_back(it->path());
    std::sort(paths.begin(), paths.end());
    std::vector<std::string> pages;
    for (const auto& path : paths) {
        std::ifstream file(path, std::ios::binary);
        pages.emplace_back(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    }
    return pages;
}

class CountingSink : public Vorsk::ByteStreamBuf {
public:
    std::size_t written = 0;

protected:
    std::uint32_t vPut(const void*, std::uint32_t count) override
    {
        written += count;
        return count;
    }
};

// MB (10^6 bytes) per second of `bytes`, best of `runs` runs of run(i) for
// i from 0 to count - 1; run returns a count of what it produced.
template <class Run>
double BestMBps(std::size_t count, std::size_t bytes, int runs, Run run)
{
    double best = 0;
    std::size_t sink = 0;
    for (int r = 0; r < runs; ++r) {
        const auto start = std::chrono::steady_clock::now();
        for (std::size_t i = 0; i < count; ++i)
            sink += run(i);
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        best = std::max(best, static_cast<double>(bytes) / 1e6 / seconds);
    }
    if (sink == 0)
        std::printf("(nothing produced)\n");
    return best;
}

} // namespace HighlightBenchSupport
