// The near-duplicate filter of a results page, as a slice runs it while it
// walks its ranked list: each document is tested against the documents
// kept before it and kept when none is similar (ShingleBag::IsSimilar at
// the instance's DocumentDuplicateFactor, 10 by default).
//
//   walk     every kept bag compared with the new one, the latest first
//            (the filter's former form)
//   index    the kept bags filed by shingle (VorskAlgo::ShingleBagIndex):
//            only those sharing a shingle with the new one are counted
//
// The documents are the plain text files of a folder (default
// /usr/share/doc: copyright files, READMEs, notes; compressed ones left
// out) that hold a word (default "python"), in path order as a stand-in for
// the ranked list, their bags made as the conversion makes them (4 words a
// shingle, the 300 smallest hashes). Pages of 10, 100 and 1000 results (or
// as many as the files give) are filtered `rounds` times (default 5); the
// table gives the median milliseconds of each form, the documents kept, and
// whether both forms kept the same ones (they must).
//
//   build/bin/DuplicateFilterBench [--rounds N] [--factor P] [--word W] [folder]

#include <VorskAlgo/VorskShingleBag.h>
#include <VorskAlgo/VorskShingleBagIndex.h>

#include <Platform/Utf8.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using VorskAlgo::ShingleBag;

constexpr unsigned int WORDS_PER_SHINGLE = 4;
constexpr unsigned int MAXIMUM_SHINGLES = 300;
constexpr std::uintmax_t LARGEST_FILE = 4u << 20;

bool IsText(const std::string& bytes)
{
    return bytes.find('\0') == std::string::npos;
}

std::vector<ShingleBag> LoadBags(const std::string& root, const std::string& word, std::size_t& files)
{
    std::vector<fs::path> paths;
    std::error_code error;
    for (fs::recursive_directory_iterator it(root, fs::directory_options::skip_permission_denied, error), end;
         it != end; it.increment(error)) {
        if (error)
            break;
        if (!it->is_regular_file(error) || it->path().extension() == ".gz" || it->file_size(error) > LARGEST_FILE)
            continue;
        paths.push_back(it->path());
    }
    std::sort(paths.begin(), paths.end());
    std::vector<ShingleBag> bags;
    files = 0;
    for (const fs::path& path : paths) {
        std::ifstream in(path, std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (!IsText(bytes))
            continue;
        ++files;
        if (!word.empty() && bytes.find(word) == std::string::npos)
            continue;
        bags.emplace_back(Platform::WidenUtf8(bytes), WORDS_PER_SHINGLE, MAXIMUM_SHINGLES);
    }
    return bags;
}

// The kept documents of a walk over the first `count` bags.
template <class Filter>
std::vector<std::size_t> Walk(const std::vector<ShingleBag>& bags, std::size_t count, Filter&& filter)
{
    std::vector<std::size_t> kept;
    for (std::size_t i = 0; i < count; ++i)
        if (bags[i].Shingles().empty() || !filter.Similar(bags[i]))
            kept.push_back(i), filter.Keep(bags[i]);
    return kept;
}

struct LinearFilter {
    unsigned int factor;
    std::vector<const ShingleBag*> kept;
    bool Similar(const ShingleBag& bag) const
    {
        for (std::size_t i = kept.size(); i-- > 0;)
            if (kept[i]->IsSimilar(bag, factor))
                return true;
        return false;
    }
    void Keep(const ShingleBag& bag) { kept.push_back(&bag); }
};

struct IndexFilter {
    unsigned int factor;
    VorskAlgo::ShingleBagIndex index;
    bool Similar(const ShingleBag& bag) { return index.HasSimilar(bag, factor); }
    void Keep(const ShingleBag& bag) { index.Add(bag); }
};

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

} // namespace

int main(int argc, char** argv)
{
    std::string root = "/usr/share/doc";
    std::string word = "python";
    unsigned int factor = 10;
    int rounds = 5;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--rounds") == 0 && i + 1 < argc)
            rounds = std::max(1, std::atoi(argv[++i]));
        else if (std::strcmp(argv[i], "--factor") == 0 && i + 1 < argc)
            factor = static_cast<unsigned int>(std::atoi(argv[++i]));
        else if (std::strcmp(argv[i], "--word") == 0 && i + 1 < argc)
            word = argv[++i];
        else
            root = argv[i];
    }
    std::size_t files = 0;
    const std::vector<ShingleBag> bags = LoadBags(root, word, files);
    std::printf("DuplicateFilterBench: %zu text files under %s, %zu holding \"%s\"; factor %u, %d rounds\n", files,
                root.c_str(), bags.size(), word.c_str(), factor, rounds);
    std::printf("%8s %12s %12s %8s %6s\n", "page", "walk ms", "index ms", "kept", "same");
    for (const std::size_t wanted : {std::size_t{10}, std::size_t{100}, std::size_t{1000}, bags.size()}) {
        const std::size_t count = std::min(wanted, bags.size());
        std::vector<double> walkTimes, indexTimes;
        std::vector<std::size_t> walkKept, indexKept;
        for (int round = 0; round < rounds; ++round) {
            auto start = Clock::now();
            LinearFilter linear{factor, {}};
            walkKept = Walk(bags, count, linear);
            walkTimes.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
            start = Clock::now();
            IndexFilter indexed{factor, {}};
            indexKept = Walk(bags, count, indexed);
            indexTimes.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
        }
        std::printf("%8zu %12.3f %12.3f %8zu %6s\n", count, Median(walkTimes), Median(indexTimes), indexKept.size(),
                    walkKept == indexKept ? "yes" : "NO");
        if (count == bags.size())
            break;
    }
    return 0;
}
