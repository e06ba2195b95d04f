#pragma once
// The selection of the winning tables of a layout tree: the tables of best
// rank, and the tables under them that rank well enough on their own.

#include <Kestrova/KestrovaExport.h>
#include <Kestrova/KestrovaRankParameters.h>
#include <Kestrova/KestrovaStatistics.h>
#include <Kestrova/KestrovaTree.h>
#include <Kestrova/KestrovaWinnerSet.h>

#include <cstdint>

namespace KestrovaNS {

// What one selection did, for tests that bound its work.
struct KESTROVA_EXPORT SelectionTrace {
    std::uint64_t Candidates = 0;       // tables of the tree
    std::uint64_t RankComputations = 0; // KTable::Rank calls
};

// Adds the winners and their good descendants to `winners`:
// 1. every table of the tree (the top table, then FindAllTables' order) is
//    ranked once against `tree` (the top table's statistics with depth
//    0xFFFFFFFF) and the parameters;
// 2. those ranked at least LowThreshold are kept; none kept: nothing added;
// 3. the winners are the kept tables within HiThreshold of the best rank
//    (rank >= best - best x HiThreshold);
// 4. each winner joins the set with every table under it whose rank is at
//    least WinnerLowThreshold, whether or not it was kept in step 2.
KESTROVA_EXPORT void SelectWinningTables(const KTable& top, const KStatistics& tree,
                                         const Vorsk::SmartPtr<KRankParameters>& parameters, KWinnerTables& winners,
                                         SelectionTrace* trace = nullptr);

} // namespace KestrovaNS
