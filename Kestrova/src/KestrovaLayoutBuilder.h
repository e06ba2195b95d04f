#pragma once
// The builder of the layout-table tree: it walks the nodes of a parsed page
// (VorskParser::HtmlDocTree, keyword ids of the default keyword table) in
// document order into the cells of a page table. Text nodes become text
// items, block elements end paragraphs, link-bearing elements count links and
// mark their text as link text, and every HTML table becomes a nested KTable
// whose cells are laid out on a grid with row and column spans.
//
// A page table has no parent, 1 column, 3 rows and level 0: row 1 holds the
// page's content cell, row 2 the frame cell of page partitions, row 0 stays
// empty.
//
// Pages are untrusted, so the walks keep their state on explicit stacks (a
// page nested to any depth uses a bounded amount of the thread's stack) and
// the tables are bounded: column spans are cut to MAX_COLSPAN and row spans to
// MAX_ROWSPAN; a table whose grid would pass MAX_GRID_SLOTS slots, or that
// lies deeper than MAX_TABLE_LEVEL tables, is walked as ordinary elements into
// the current cell (its text is kept, no grid is made).

#include <Kestrova/KestrovaExport.h>
#include <Kestrova/KestrovaTree.h>

#include <VorskBase/VorskBinaryStreamFwd.h>
#include <VorskCharset/VorskCharsetID.h>
#include <VorskParser/VorskHtmlDocTree.h>
#include <VorskParser/VorskHtmlKeywordTable.h>

#include <cstdint>
#include <string>
#include <vector>

namespace KestrovaNS {

using HtmlNode = VorskParser::HtmlDocTree::HtmlTreeNode;
using HtmlNodeIterator = VorskParser::HtmlDocTree::NodeList::const_iterator;
using HtmlKeywords = VorskParser::HtmlKeywordTable;

// The keyword id of a node (the low byte of its id word).
inline std::uint32_t KeywordOf(const HtmlNode& node)
{
    return node.ID & 0xFF;
}

inline constexpr std::uint32_t MAX_COLSPAN = 1000;
inline constexpr std::uint32_t MAX_ROWSPAN = 65534;
inline constexpr std::uint64_t MAX_GRID_SLOTS = 1048576;
// Parsed pages nest tables a few dozen deep at most (the parser keeps at
// most 128 elements open); deeper tables of a tree built by other means are
// flattened, which bounds the work of ranking.
inline constexpr std::uint32_t MAX_TABLE_LEVEL = 64;

// What a build did, for tests that bound its work.
struct KESTROVA_EXPORT BuildTrace {
    std::uint64_t GridSlots = 0;        // slots of every KTable grid made
    std::uint64_t LargestGrid = 0;      // slots of the largest one
    std::uint64_t TablesFlattened = 0;  // tables walked as ordinary elements
    std::size_t DeepestWalk = 0;        // most frames on the walk's stack at once
};

// The keyword table of the default row table, made when the library is
// loaded and kept until it is unloaded.
KESTROVA_EXPORT const VorskParser::HtmlKeywordTable& LibraryKeywordTable();

// A new page table.
KESTROVA_EXPORT Vorsk::SmartPtr<KTable> MakePageTable();

// Parses the stream as a page in `charset` and fills the page table's
// content cell (BuildTreeFromDocTree). The parser's result is not looked at.
KESTROVA_EXPORT void BuildTreeFromStream(Vorsk::BinaryStreamBuf& input, Vorsk::CHARSET charset, KTable& page,
                                         std::u16string* title, BuildTrace* trace = nullptr);

// Fills the page table from a parsed tree: nothing when the tree stored no
// text; the title (text of the title element) when it is not empty and
// `title` is given; the content cell (column 0, row 1) with every top-level
// node when the first top-level node has children.
KESTROVA_EXPORT void BuildTreeFromDocTree(VorskParser::HtmlDocTree& tree, KTable& page, std::u16string* title,
                                          BuildTrace* trace = nullptr);

// The node walk: adds the nodes [first, last) and everything under them to
// `cell`, `inLink` when they stand inside an anchor, `preformatted` when
// they are the direct children of a pre element.
KESTROVA_EXPORT void AddNodesToCell(HtmlNodeIterator first, HtmlNodeIterator last, KCell& cell, bool inLink,
                                    bool preformatted, BuildTrace* trace = nullptr);

// One grid slot while a table is laid out: occupied by a cell element (the
// td or th node) or by the span of one.
struct KESTROVA_EXPORT TableGridSlot {
    bool Occupied = false;
    const HtmlNode* Element = nullptr;
};
using TableGridRow = std::vector<TableGridSlot>;
using TableGrid = std::vector<TableGridRow>;

enum class TableGridResult {
    NoRows,   // no tr: the table adds nothing
    Laid,     // rows and columns counted, cells placed
    TooLarge, // the grid would pass MAX_GRID_SLOTS
};

// Lays out one HTML table from its element's children: counts the tr rows
// (directly in the table or in one thead, tbody or tfoot), then places the
// td and th cells of each row with their spans, the rows of the last tfoot
// after all others. `cols` is the length of the longest row.
KESTROVA_EXPORT TableGridResult BuildTableGrid(HtmlNodeIterator first, HtmlNodeIterator last, std::uint32_t& rows,
                                               std::uint32_t& cols, TableGrid& grid);

// Adds the text of one ordinary text node as a new item of the cell, cleaned
// (white space runs made one space); white space alone only ends the cell's
// last text with a space.
KESTROVA_EXPORT void AppendNodeText(const std::u16string& text, std::uint32_t position, std::uint32_t length,
                                    KCell& cell, bool inLink);

// Ends the cell's last text item with a line feed unless it is empty or
// already ends with two.
KESTROVA_EXPORT void AddLineBreak(KCell& cell);

} // namespace KestrovaNS
