#pragma once
// The layout-table tree of a web page.
//
// Every HTML table of a page becomes a KTable whose grid of Cols x Rows slots
// holds KCells (a slot stays null where no cell was made); a cell holds an
// ordered list of KCellItems, each either a piece of text or a nested table.
// A page itself is a KTable without parent (see the essence builder). While
// the tree is built every cell counts its words, the part of them that stood
// in links, the link-bearing elements and the nested tables; Statistics sums
// these counts over a subtree, and the ranking (KTable::Rank) and the text
// extractor work from them.
//
// Ownership: the three node classes are counted objects (the convention of
// Vorsk::SmartPtr: a new object has count 0, its first holder makes it 1,
// Release frees it at 0). A table owns its cells, a cell its items, a table
// item its nested table; the upward links (item to cell, cell to table, table
// to parent table) are plain pointers. The whole tree lives while a SmartPtr
// to its top table is held. Freeing a tree never recurses on its depth.
//
// A tree is built once and then only read: statistics, ranking and visiting
// do not change it. It belongs to one thread at a time; only the counts are
// atomic.

#include <Kestrova/KestrovaExport.h>
#include <Kestrova/KestrovaCounted.h>

#include <VorskBase/VorskRefCount.h>
#include <VorskBase/VorskSmartPtr.h>

#include <cstdint>
#include <string>
#include <vector>

namespace KestrovaNS {

class KCell;
class KTable;
class KStatistics;
class KRankParameters;

// The tables a walk collects, each held by one reference of the list.
using KTableVector = Vorsk::RefCountVector<KTable>;

// One entry of a cell: a piece of text with the span of page source it came
// from, or a nested table. The builders give an item one or the other.
class KESTROVA_EXPORT KCellItem : public KCounted<KCellItem> {
public:
    explicit KCellItem(KCell* cell) noexcept : m_ParentCell(cell) {}
    ~KCellItem();
    KCellItem(const KCellItem&) = delete;
    KCellItem& operator=(const KCellItem&) = delete;

    // The text (empty unless IsText).
    const std::u16string& Text() const noexcept { return m_Text; }
    std::u16string& Text() noexcept { return m_Text; }
    // Makes the item a text item, appends `text` and, when `length` is not 0
    // and `text` is not empty, grows the source span: the first piece sets
    // it to [position, position + length), a later one extends it to
    // position + length. An empty `text` changes nothing but the kind.
    void AppendText(const std::u16string& text, std::uint32_t position, std::uint32_t length);
    std::uint32_t SourcePosition() const noexcept { return m_SourcePosition; }
    std::uint32_t SourceLength() const noexcept { return m_SourceLength; }

    const Vorsk::SmartPtr<KTable>& Table() const noexcept { return m_Table; }
    // Holds `table` instead of the nested table held so far.
    void Table(const Vorsk::SmartPtr<KTable>& table) noexcept;

    // Ends the text as a paragraph: trailing white space and no-break spaces
    // removed, then "\n\n" appended unless the text became empty.
    void MakeParagraph();

    bool IsEmpty() const noexcept { return !m_HasText && m_Table.IsNull(); }
    bool IsText() const noexcept { return m_HasText; }
    bool IsTable() const noexcept { return !m_Table.IsNull(); }
    KCell* ParentCell() const noexcept { return m_ParentCell; }

private:
    KCell* m_ParentCell;
    bool m_HasText = false;
    std::u16string m_Text;
    std::uint32_t m_SourcePosition = 0;
    std::uint32_t m_SourceLength = 0;
    Vorsk::SmartPtr<KTable> m_Table;
};

// One cell of a table's grid: its items in page order and their counts.
class KESTROVA_EXPORT KCell : public KCounted<KCell> {
public:
    using ItemList = Vorsk::RefCountVector<KCellItem>;
    using iterator = ItemList::iterator;
    using const_iterator = ItemList::const_iterator;

    KCell(KTable* table, std::uint32_t col, std::uint32_t row) noexcept
        : m_ParentTable(table), m_Col(col), m_Row(row)
    {
    }
    ~KCell();
    KCell(const KCell&) = delete;
    KCell& operator=(const KCell&) = delete;

    // Appends a new empty item whose parent is this cell and returns it.
    Vorsk::SmartPtr<KCellItem> AddCellItem();

    iterator Begin() noexcept { return m_Items.begin(); }
    iterator End() noexcept { return m_Items.end(); }
    const_iterator Begin() const noexcept { return m_Items.begin(); }
    const_iterator End() const noexcept { return m_Items.end(); }
    // The last item, or End when the cell has none.
    iterator Back() noexcept { return m_Items.empty() ? m_Items.end() : m_Items.end() - 1; }
    const_iterator Back() const noexcept { return m_Items.empty() ? m_Items.end() : m_Items.end() - 1; }
    bool IsEmpty() const noexcept { return m_Items.empty(); }
    std::size_t ItemCount() const noexcept { return m_Items.size(); }

    // MakeParagraph of the last item when it is a text item.
    void MakeParagraph();

    std::uint32_t Col() const noexcept { return m_Col; }
    std::uint32_t Row() const noexcept { return m_Row; }
    KTable* ParentTable() const noexcept { return m_ParentTable; }

    // Words of the cell's own text items (nested tables count theirs in
    // their own cells); the part of them that stood inside a link; the
    // link-bearing elements met in the cell; images (no builder counts
    // them); nested tables.
    std::uint32_t Words() const noexcept { return m_Words; }
    std::uint32_t Links() const noexcept { return m_Links; }
    std::uint32_t Images() const noexcept { return m_Images; }
    std::uint32_t Tables() const noexcept { return m_Tables; }
    std::uint32_t WordsInLinksAndImages() const noexcept { return m_WordsInLinksAndImages; }
    void AddWords(std::uint32_t count) noexcept { m_Words += count; }
    void AddLinks(std::uint32_t count) noexcept { m_Links += count; }
    void AddImages(std::uint32_t count) noexcept { m_Images += count; }
    void AddTables(std::uint32_t count) noexcept { m_Tables += count; }
    void AddWordsInLinksAndImages(std::uint32_t count) noexcept { m_WordsInLinksAndImages += count; }

    // Adds the cell's counts and 1 cell to `stats`; with a `depth` above 0
    // also the statistics of its nested tables to `depth` - 1 levels (0 for
    // the cell alone, 0xFFFFFFFF for the whole subtree).
    void Statistics(KStatistics& stats, std::uint32_t depth) const;
    // The share of the cell's words that are not link text; 0 without words.
    double Rank() const noexcept;
    // Appends the table of every table item, in item order.
    void ChildTables(KTableVector& tables) const;
    // A diagnostic text: the cleaned text items on one line, then "\n".
    std::u16string Dump() const;

private:
    KTable* m_ParentTable;
    ItemList m_Items;
    std::uint32_t m_Col;
    std::uint32_t m_Row;
    std::uint32_t m_Words = 0;
    std::uint32_t m_Links = 0;
    std::uint32_t m_Images = 0;
    std::uint32_t m_WordsInLinksAndImages = 0;
    std::uint32_t m_Tables = 0;
};

// One layout table: a row-major grid (the slot of column c and row r is
// c + r x Cols), an optional caption and summary cell, and its nesting level.
class KESTROVA_EXPORT KTable : public KCounted<KTable> {
public:
    using CellSlots = std::vector<Vorsk::SmartPtr<KCell>>;
    using iterator = CellSlots::iterator;
    using const_iterator = CellSlots::const_iterator;

    // A grid of cols x rows null slots. `parent` is not owned.
    KTable(KTable* parent, std::uint32_t cols, std::uint32_t rows, std::uint32_t level);
    ~KTable();
    KTable(const KTable&) = delete;
    KTable& operator=(const KTable&) = delete;

    // Makes the cell of a slot (a cell already there is released) and
    // returns it. Slot access out of the grid throws std::out_of_range.
    Vorsk::SmartPtr<KCell> CreateCell(std::uint32_t col, std::uint32_t row);
    const Vorsk::SmartPtr<KCell>& GetCell(std::uint32_t col, std::uint32_t row) const;
    void SetCell(std::uint32_t col, std::uint32_t row, const Vorsk::SmartPtr<KCell>& cell);

    // A new empty cell (column 0, row 0) in place of the caption or summary.
    Vorsk::SmartPtr<KCell> CreateCaption();
    Vorsk::SmartPtr<KCell> CreateSummary();
    const Vorsk::SmartPtr<KCell>& Caption() const noexcept { return m_Caption; }
    const Vorsk::SmartPtr<KCell>& Summary() const noexcept { return m_Summary; }

    // The grid slots in slot order (row by row).
    iterator Begin() noexcept { return m_Grid.begin(); }
    iterator End() noexcept { return m_Grid.end(); }
    const_iterator Begin() const noexcept { return m_Grid.begin(); }
    const_iterator End() const noexcept { return m_Grid.end(); }
    std::uint32_t Cols() const noexcept { return m_Cols; }
    std::uint32_t Rows() const noexcept { return m_Rows; }
    std::uint32_t Level() const noexcept { return m_Level; }
    KTable* ParentTable() const noexcept { return m_ParentTable; }

    // Adds to `stats` the caption, the summary and every grid cell that has
    // items (each with its nested tables to `depth` - 1 levels, as
    // KCell::Statistics), and raises its MaxWordsPerCell to this table's
    // WordsPerCell, and with a depth above 0 to that of every table counted
    // below it.
    void Statistics(KStatistics& stats, std::uint32_t depth) const;
    // The average of non-link words over the caption, summary and grid cells
    // that have items; 0 when none has.
    double WordsPerCell() const;
    // Appends the tables of the grid cells' table items, column by column
    // (column 0 from row 0 down, then column 1, ...), each cell's in item
    // order. Caption and summary are not searched.
    void ChildTables(KTableVector& tables) const;
    // Appends every table below this one once: first the child tables
    // C1..Cn, then everything below C1 (in this same order), then below C2...
    void FindAllTables(KTableVector& tables) const;
    // The rank of the table against the statistics of the whole tree
    // (Statistics of the top table with depth 0xFFFFFFFF) and the ranking
    // parameters: how much non-link text the table and the tables nested in
    // it hold, level by level, each level weighted half the one above.
    double Rank(const KStatistics& tree, const Vorsk::SmartPtr<KRankParameters>& parameters) const;

    // Calls `visit(const KTable&)` for the child tables in ChildTables order.
    template <class Visit>
    void ForEachChildTable(Visit&& visit) const;

private:
    friend class KCounted<KTable>;

    // Frees a table whose count reached 0. Tables freed while another table
    // is being freed wait in a per-thread queue, so that freeing a tree of any
    // depth uses a bounded stack.
    static void Destroy(const KTable* table) noexcept;
    std::size_t SlotIndex(std::uint32_t col, std::uint32_t row) const;

    KTable* m_ParentTable;
    std::uint32_t m_Cols;
    std::uint32_t m_Rows;
    CellSlots m_Grid;
    Vorsk::SmartPtr<KCell> m_Caption;
    Vorsk::SmartPtr<KCell> m_Summary;
    std::uint32_t m_Level;
};

template <class Visit>
void KTable::ForEachChildTable(Visit&& visit) const
{
    for (std::uint32_t col = 0; col < m_Cols; ++col) {
        for (std::size_t slot = col; slot < m_Grid.size(); slot += m_Cols) {
            const KCell* cell = m_Grid[slot].Get();
            if (cell == nullptr)
                continue;
            for (auto item = cell->Begin(); item != cell->End(); ++item) {
                if ((*item)->IsTable())
                    visit(*(*item)->Table());
            }
        }
    }
}

} // namespace KestrovaNS
