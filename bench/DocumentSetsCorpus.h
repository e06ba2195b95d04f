#pragma once
// The documents of the collection and security benchmarks: the corpus
// loader's pages (bench/IndexCorpus.h: python3.11-doc or the folder given,
// a collection per top folder), used again with new ids until the wanted
// count. Timing helpers shared by the two programs.

#if VORSK_BENCH_XAPIAN
#include <VorskCore/VorskBitVector.h>
#include <xapian.h>
#endif

#include <unistd.h>

#include "IndexCorpus.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace DocumentSetsBench {

// The corpus loader's documents used again, with new ids, until `documents`:
// the collection of each (document id = position) and, through `pages`,
// the corpus document it came from. `collectionCount` is one above the
// highest collection id.
inline std::vector<std::uint16_t> CorpusCollections(const std::vector<IndexBench::CorpusDocument>& corpus,
                                                    std::uint32_t documents, std::uint16_t& collectionCount)
{
    std::vector<std::uint16_t> collections(documents);
    collectionCount = 0;
    for (std::uint32_t i = 0; i < documents && !corpus.empty(); ++i) {
        collections[i] = corpus[i % corpus.size()].Collection;
        collectionCount = std::max<std::uint16_t>(collectionCount, static_cast<std::uint16_t>(collections[i] + 1));
    }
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
