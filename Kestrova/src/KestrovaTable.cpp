// Layout tables: the grid, caption and summary cells, the walks over child
// tables, and freeing trees of any depth.

#include <Kestrova/KestrovaTree.h>

#include <stdexcept>
#include <utility>

namespace KestrovaNS {

KTable::KTable(KTable* parent, std::uint32_t cols, std::uint32_t rows, std::uint32_t level)
    : m_ParentTable(parent), m_Cols(cols), m_Rows(rows),
      m_Grid(static_cast<std::size_t>(cols) * static_cast<std::size_t>(rows)), m_Level(level)
{
}

KTable::~KTable()
{
    m_ParentTable = nullptr;
}


void KTable::Destroy(const KTable* table) noexcept
{
    // A table frees its cells, they free their items, and a table item frees
    // its nested table: recursion as deep as the tree. Instead, a table whose
    // count reaches 0 while another is being freed waits here, and the
    // outermost Destroy frees the waiting tables one after the other.
    thread_local std::vector<const KTable*>* waiting = nullptr;
    if (waiting != nullptr) {
        try {
            waiting->push_back(table);
            return;
        } catch (...) {
            // Out of memory for the queue: free it at once, recursing once more.
        }
        delete table;
        return;
    }
    std::vector<const KTable*> queue;
    waiting = &queue;
    delete table;
    while (!queue.empty()) {
        const KTable* next = queue.back();
        queue.pop_back();
        delete next;
    }
    waiting = nullptr;
}

std::size_t KTable::SlotIndex(std::uint32_t col, std::uint32_t row) const
{
    if (col >= m_Cols || row >= m_Rows)
        throw std::out_of_range("KTable: cell outside the grid");
    return static_cast<std::size_t>(col) + static_cast<std::size_t>(row) * m_Cols;
}

Vorsk::SmartPtr<KCell> KTable::CreateCell(std::uint32_t col, std::uint32_t row)
{
    Vorsk::SmartPtr<KCell>& slot = m_Grid[SlotIndex(col, row)];
    slot = Vorsk::SmartPtr<KCell>(new KCell(this, col, row));
    return slot;
}

const Vorsk::SmartPtr<KCell>& KTable::GetCell(std::uint32_t col, std::uint32_t row) const
{
    return m_Grid[SlotIndex(col, row)];
}

void KTable::SetCell(std::uint32_t col, std::uint32_t row, const Vorsk::SmartPtr<KCell>& cell)
{
    m_Grid[SlotIndex(col, row)] = cell;
}

Vorsk::SmartPtr<KCell> KTable::CreateCaption()
{
    m_Caption = Vorsk::SmartPtr<KCell>(new KCell(this, 0, 0));
    return m_Caption;
}

Vorsk::SmartPtr<KCell> KTable::CreateSummary()
{
    m_Summary = Vorsk::SmartPtr<KCell>(new KCell(this, 0, 0));
    return m_Summary;
}

void KTable::ChildTables(KTableVector& tables) const
{
    ForEachChildTable([&tables](const KTable& child) { tables.emplace_back(const_cast<KTable*>(&child)); });
}

void KTable::FindAllTables(KTableVector& tables) const
{
    // Depth first over ranges of the output: each range holds the children
    // of one table, and the next table of the innermost open range is
    // expanded first, which lists the children of a table before the
    // subtree of its first child, and that subtree before its second child.
    std::vector<std::pair<std::size_t, std::size_t>> ranges;
    const std::size_t first = tables.size();
    ChildTables(tables);
    ranges.emplace_back(first, tables.size());
    while (!ranges.empty()) {
        auto& [next, end] = ranges.back();
        if (next == end) {
            ranges.pop_back();
            continue;
        }
        const KTable* table = tables[next++].Get();
        const std::size_t childrenFirst = tables.size();
        table->ChildTables(tables);
        if (tables.size() != childrenFirst)
            ranges.emplace_back(childrenFirst, tables.size());
    }
}

} // namespace KestrovaNS
