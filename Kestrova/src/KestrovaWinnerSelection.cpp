// The selection of the winning tables.

#include "KestrovaWinnerSelection.h"

#include <algorithm>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace KestrovaNS {

namespace {

// Every table of the tree with its rank, each computed once: a rank depends
// only on the table, the tree's statistics and the parameters.
class RankedTables {
public:
    RankedTables(const KTable& top, const KStatistics& tree, const Vorsk::SmartPtr<KRankParameters>& parameters,
                 SelectionTrace* trace)
    {
        KTableVector below;
        top.FindAllTables(below);
        m_Tables.reserve(below.size() + 1);
        m_Tables.push_back(&top);
        for (const auto& table : below)
            m_Tables.push_back(table.Get());
        m_Ranks.reserve(m_Tables.size());
        m_Index.reserve(m_Tables.size());
        for (const KTable* table : m_Tables) {
            m_Index.emplace(table, m_Ranks.size());
            m_Ranks.push_back(table->Rank(tree, parameters));
        }
        if (trace != nullptr) {
            trace->Candidates += m_Tables.size();
            trace->RankComputations += m_Tables.size();
        }
    }

    std::size_t Size() const { return m_Tables.size(); }
    const KTable* Table(std::size_t index) const { return m_Tables[index]; }
    const double& Rank(std::size_t index) const { return m_Ranks[index]; }
    double RankOf(const KTable* table) const { return m_Ranks[m_Index.at(table)]; }

private:
    std::vector<const KTable*> m_Tables;
    std::vector<double> m_Ranks;
    std::unordered_map<const KTable*, std::size_t> m_Index;
};

void InsertWinner(KWinnerTables& winners, const KTable* table)
{
    if (winners.find(table) == winners.end())
        winners.emplace(const_cast<KTable*>(table));
}

} // namespace

void SelectWinningTables(const KTable& top, const KStatistics& tree,
                         const Vorsk::SmartPtr<KRankParameters>& parameters, KWinnerTables& winners,
                         SelectionTrace* trace)
{
    const RankedTables ranked(top, tree, parameters, trace);

    std::vector<sort_idxtbl_pair> kept;
    for (std::size_t i = 0; i < ranked.Size(); ++i) {
        if (ranked.Rank(i) >= parameters->LowThreshold())
            kept.push_back({&ranked.Rank(i), i});
    }
    if (kept.empty())
        return;
    std::sort(kept.begin(), kept.end());
    const double best = *kept.back().rank;
    const double cut = best - best * parameters->HiThreshold();

    // Each winner joins with the good tables under it. A table met again
    // below a later winner was judged already, with its whole subtree, on
    // the same rank: the walk skips it.
    std::unordered_set<const KTable*> judged;
    std::vector<const KTable*> pending;
    for (auto winner = kept.rbegin(); winner != kept.rend() && *winner->rank >= cut; ++winner) {
        const KTable* table = ranked.Table(winner->index);
        InsertWinner(winners, table);
        if (!judged.insert(table).second)
            continue;
        table->ForEachChildTable([&pending](const KTable& child) { pending.push_back(&child); });
        while (!pending.empty()) {
            const KTable* below = pending.back();
            pending.pop_back();
            if (!judged.insert(below).second)
                continue;
            if (ranked.RankOf(below) >= parameters->WinnerLowThreshold())
                InsertWinner(winners, below);
            below->ForEachChildTable([&pending](const KTable& child) { pending.push_back(&child); });
        }
    }
}

} // namespace KestrovaNS
