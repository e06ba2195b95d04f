// The statistics of cells, tables and subtrees, gathered with an explicit
// list of pending tables so that no depth of nesting grows the stack.

#include <Kestrova/KestrovaStatistics.h>
#include <Kestrova/KestrovaTree.h>

#include <utility>
#include <vector>

namespace KestrovaNS {


void KStatistics::Clear() noexcept
{
    m_Words = 0;
    m_WordsInLinksAndImages = 0;
    m_Links = 0;
    m_Images = 0;
    m_Tables = 0;
    m_Cells = 0;
    m_MaxWordsPerCell = 0.0;
}

namespace {

// Tables still to add, each with the depth its statistics go down to.
using PendingTables = std::vector<std::pair<const KTable*, std::uint32_t>>;

// The cell's own counts; its nested tables join `pending` when `depth` is
// not 0, to be counted to depth - 1.
void AddCellCounts(const KCell& cell, KStatistics& stats, std::uint32_t depth, PendingTables& pending)
{
    stats.AddWords(cell.Words());
    stats.AddWordsInLinksAndImages(cell.WordsInLinksAndImages());
    stats.AddLinks(cell.Links());
    stats.AddImages(cell.Images());
    stats.AddTables(cell.Tables());
    stats.AddCells(1);
    if (depth == 0)
        return;
    for (auto item = cell.Begin(); item != cell.End(); ++item) {
        if ((*item)->IsTable())
            pending.emplace_back((*item)->Table().Get(), depth - 1);
    }
}

// Calls `visit` for the caption, the summary and the grid cells of the table
// that have items, in this order.
template <class Visit>
void ForEachCountedCell(const KTable& table, Visit&& visit)
{
    if (table.Caption() && !table.Caption()->IsEmpty())
        visit(*table.Caption());
    if (table.Summary() && !table.Summary()->IsEmpty())
        visit(*table.Summary());
    for (auto slot = table.Begin(); slot != table.End(); ++slot) {
        if (*slot && !(*slot)->IsEmpty())
            visit(**slot);
    }
}

void AddTableStatistics(const KTable& table, KStatistics& stats, std::uint32_t depth, PendingTables& pending)
{
    std::uint64_t nonLinkWords = 0;
    std::uint32_t cells = 0;
    ForEachCountedCell(table, [&](const KCell& cell) {
        AddCellCounts(cell, stats, depth, pending);
        nonLinkWords += static_cast<std::uint32_t>(cell.Words() - cell.WordsInLinksAndImages());
        ++cells;
    });
    const double average = cells == 0 ? 0.0 : static_cast<double>(nonLinkWords) / cells;
    if (average > stats.MaxWordsPerCell())
        stats.MaxWordsPerCell(average);
}

void AddPendingTables(KStatistics& stats, PendingTables& pending)
{
    while (!pending.empty()) {
        const auto [table, depth] = pending.back();
        pending.pop_back();
        AddTableStatistics(*table, stats, depth, pending);
    }
}

} // namespace

void KCell::Statistics(KStatistics& stats, std::uint32_t depth) const
{
    PendingTables pending;
    AddCellCounts(*this, stats, depth, pending);
    AddPendingTables(stats, pending);
}

void KTable::Statistics(KStatistics& stats, std::uint32_t depth) const
{
    PendingTables pending;
    AddTableStatistics(*this, stats, depth, pending);
    AddPendingTables(stats, pending);
}

double KTable::WordsPerCell() const
{
    std::uint64_t nonLinkWords = 0;
    std::uint32_t cells = 0;
    ForEachCountedCell(*this, [&](const KCell& cell) {
        nonLinkWords += static_cast<std::uint32_t>(cell.Words() - cell.WordsInLinksAndImages());
        ++cells;
    });
    return cells == 0 ? 0.0 : static_cast<double>(nonLinkWords) / cells;
}

} // namespace KestrovaNS
