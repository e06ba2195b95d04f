#pragma once
// The documents of the collection and security benchmarks: every .html
// page of python3.11-doc (or of the folder given), in path order, used
// again with new ids until the wanted count; a page's collection is its
// top folder under the root (0 for pages at the root, then 1, 2, ... in
// name order). Timing helpers shared by the two programs.

#if VORSK_BENCH_XAPIAN
#include <VorskCore/VorskBitVector.h>
#include <xapian.h>
#endif

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace DocumentSetsBench {

inline const char* DEFAULT_ROOT = "/usr/share/doc/python3.11/html";

// Collection of each document, document id = position.
inline std::vector<std::uint16_t> LoadCollections(const std::string& root, std::uint32_t documents,
                                                  std::uint16_t& collectionCount)
{
    namespace fs = std::filesystem;
    std::vector<fs::path> pages;
    for (const auto& entry : fs::recursive_directory_iterator(root))
        if (entry.is_regular_file() && entry.path().extension() == ".html")
            pages.push_back(fs::relative(entry.path(), root));
    std::sort(pages.begin(), pages.end());
    std::map<std::string, std::uint16_t> folders;
    std::vector<std::uint16_t> pageCollections;
    for (const fs::path& page : pages) {
        const std::string top = std::distance(page.begin(), page.end()) > 1 ? page.begin()->string() : "";
        folders.emplace(top, 0);
    }
    std::uint16_t next = 0;
    for (auto& [name, id] : folders)
        id = next++;
    collectionCount = next;
    for (const fs::path& page : pages) {
        const std::string top = std::distance(page.begin(), page.end()) > 1 ? page.begin()->string() : "";
        pageCollections.push_back(folders[top]);
    }
    std::vector<std::uint16_t> collections(documents);
    for (std::uint32_t i = 0; i < documents && !pageCollections.empty(); ++i)
        collections[i] = pageCollections[i % pageCollections.size()];
    return collections;
}

using Clock = std::chrono::steady_clock;

// Seconds per call of `work`, run for at least `minimum` seconds.
template <class Work>
double TimePerCall(Work&& work, double minimum = 0.3)
{
    std::uint64_t calls = 0;
    const auto start = Clock::now();
    double elapsed = 0;
    do {
        work();
        ++calls;
        elapsed = std::chrono::duration<double>(Clock::now() - start).count();
    } while (elapsed < minimum);
    return elapsed / calls;
}

inline std::filesystem::path ScratchFolder(const char* name)
{
    const char* tmp = std::getenv("TMPDIR");
    const std::filesystem::path folder =
        std::filesystem::path(tmp != nullptr ? tmp : "/tmp") / (std::string(name) + "-" + std::to_string(::getpid()));
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    return folder;
}

#if VORSK_BENCH_XAPIAN
// Every document matching a boolean query, as a bit set of ids (Xapian's
// document id less one); returns the bit count.
inline std::uint32_t XapianMatches(Xapian::Database& database, const Xapian::Query& query)
{
    Xapian::Enquire enquire(database);
    enquire.set_query(query);
    enquire.set_weighting_scheme(Xapian::BoolWeight());
    enquire.set_docid_order(Xapian::Enquire::ASCENDING);
    const Xapian::MSet matches = enquire.get_mset(0, database.get_doccount());
    Vorsk::BitVector valid(database.get_lastdocid() + 1, false);
    for (auto at = matches.begin(); at != matches.end(); ++at)
        valid.set(*at - 1, true);
    return valid.size();
}
#endif

} // namespace DocumentSetsBench
