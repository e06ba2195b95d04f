// The rank of a layout table.

#include <Kestrova/KestrovaRankParameters.h>
#include <Kestrova/KestrovaStatistics.h>
#include <Kestrova/KestrovaTree.h>

#include <utility>
#include <vector>

namespace KestrovaNS {

double KTable::Rank(const KStatistics& tree, const Vorsk::SmartPtr<KRankParameters>& parameters) const
{
    const KRankParameters& weights = *parameters;
    const std::uint32_t maxDepth = weights.MaxDepth();
    const bool treeHasNonLinkWords = tree.Words() != tree.WordsInLinksAndImages();
    const double treeNonLinkWords = static_cast<std::uint32_t>(tree.Words() - tree.WordsInLinksAndImages());

    // Level 0 is this table; level d + 1 the child tables of level d's
    // tables, in order.
    std::vector<const KTable*> level{this};
    std::vector<const KTable*> nextLevel;
    double rank = 0.0;
    for (std::uint32_t depth = 0;; ++depth) {
        const double factor = KRankParameters::DepthFactor(static_cast<std::int32_t>(depth));
        const std::size_t k = depth % maxDepth;
        // The statistics accumulate over the tables of the level: each term
        // of a table sees the sums of that table and of those before it.
        KStatistics sums;
        double levelSum = 0.0;
        for (const KTable* table : level) {
            table->ForEachChildTable([&nextLevel](const KTable& child) { nextLevel.push_back(&child); });
            table->Statistics(sums, 0);
            if (sums.Words() > 0)
                levelSum += (1.0 - static_cast<double>(sums.WordsInLinksAndImages()) / sums.Words()) *
                            weights.LinkDensity(k) * factor;
            if (sums.Cells() > 0 && sums.MaxWordsPerCell() > 0.0)
                levelSum += table->WordsPerCell() * weights.WordsPerCell(k) * factor / tree.MaxWordsPerCell();
            if (treeHasNonLinkWords)
                levelSum += static_cast<std::uint32_t>(sums.Words() - sums.WordsInLinksAndImages()) /
                            treeNonLinkWords * weights.WordCount(k) * factor;
        }
        rank += levelSum / static_cast<double>(level.size());
        if (nextLevel.empty())
            return rank;
        level.swap(nextLevel);
        nextLevel.clear();
    }
}

} // namespace KestrovaNS
