// The grid of one HTML table: rows from the tr elements, cells placed with
// their row and column spans.

#include "KestrovaLayoutBuilder.h"

#include <algorithm>
#include <cstdint>
#include <string>

namespace KestrovaNS {

namespace {

bool IsRowGroup(std::uint32_t id)
{
    return id == HtmlKeywords::KW_THEAD || id == HtmlKeywords::KW_TBODY || id == HtmlKeywords::KW_TFOOT;
}

// A span value read the way the C runtime's atoi reads it (leading white
// space, an optional sign, then decimal digits; no digits give 0), but
// saturating instead of overflowing.
std::int64_t ReadSpanValue(const std::string& text)
{
    std::size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r')))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        negative = text[i++] == '-';
    std::int64_t value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
        value = std::min<std::int64_t>(value * 10 + (text[i] - '0'), INT64_C(1) << 40);
    return negative ? -value : value;
}

// The span of a cell element: the parameter's value raised to at least 1
// and cut to `limit`; 1 without the parameter.
std::uint32_t SpanOf(const HtmlNode& cell, const char* parameter, std::uint32_t limit)
{
    std::string value;
    cell.GetParam(parameter, value);
    if (value.empty())
        return 1;
    const std::int64_t span = ReadSpanValue(value);
    return static_cast<std::uint32_t>(std::clamp<std::int64_t>(span, 1, limit));
}

// Calls `visit` for every tr of the table in placement order: the rows
// standing in the table or in one row group in order, the rows of the last
// tfoot at the end when `footerLast`, in place otherwise (the counting walk).
template <class Visit>
void ForEachRow(HtmlNodeIterator first, HtmlNodeIterator last, bool footerLast, Visit&& visit)
{
    const HtmlNode* footer = nullptr;
    for (auto it = first; it != last; ++it) {
        const HtmlNode& node = **it;
        const std::uint32_t id = KeywordOf(node);
        if (id == HtmlKeywords::KW_TR) {
            visit(node);
        } else if (IsRowGroup(id) && node.HasChild()) {
            if (footerLast && id == HtmlKeywords::KW_TFOOT) {
                footer = &node;
                continue;
            }
            for (auto row = node.Begin(); row != node.End(); ++row) {
                if (KeywordOf(**row) == HtmlKeywords::KW_TR)
                    visit(**row);
            }
        }
    }
    if (footer != nullptr) {
        for (auto row = footer->Begin(); row != footer->End(); ++row) {
            if (KeywordOf(**row) == HtmlKeywords::KW_TR)
                visit(**row);
        }
    }
}

} // namespace

TableGridResult BuildTableGrid(HtmlNodeIterator first, HtmlNodeIterator last, std::uint32_t& rows,
                               std::uint32_t& cols, TableGrid& grid)
{
    rows = 0;
    cols = 0;
    grid.clear();
    std::uint64_t rowCount = 0;
    ForEachRow(first, last, false, [&rowCount](const HtmlNode&) { ++rowCount; });
    if (rowCount == 0)
        return TableGridResult::NoRows;
    if (rowCount > MAX_GRID_SLOTS)
        return TableGridResult::TooLarge;
    const auto totalRows = static_cast<std::uint32_t>(rowCount);
    grid.resize(totalRows);

    // The grid of Cols x Rows slots is what the table will hold, so the
    // longest row times the rows is what is bounded; the slots marked by
    // spans are bounded too, since spans may overlap.
    std::uint64_t longestRow = 0;
    std::uint64_t markedSlots = 0;
    bool tooLarge = false;
    std::uint32_t r = 0;
    ForEachRow(first, last, true, [&](const HtmlNode& tr) {
        if (tooLarge)
            return;
        TableGridRow& row = grid[r];
        std::uint64_t column = 0;
        bool firstCell = true;
        for (auto child = tr.Begin(); child != tr.End() && !tooLarge; ++child) {
            const HtmlNode& cell = **child;
            const std::uint32_t id = KeywordOf(cell);
            if (id != HtmlKeywords::KW_TD && id != HtmlKeywords::KW_TH)
                continue;
            column = firstCell ? 0 : column + 1;
            firstCell = false;
            while (column < row.size() && row[column].Occupied)
                ++column;
            const std::uint32_t rowSpan = SpanOf(cell, "rowspan", std::min(totalRows - r, MAX_ROWSPAN));
            const std::uint32_t colSpan = SpanOf(cell, "colspan", MAX_COLSPAN);
            const std::uint64_t end = column + colSpan;
            longestRow = std::max(longestRow, end);
            markedSlots += static_cast<std::uint64_t>(rowSpan) * colSpan;
            if (longestRow * totalRows > MAX_GRID_SLOTS || markedSlots > 4 * MAX_GRID_SLOTS) {
                tooLarge = true;
                return;
            }
            for (std::uint32_t spanned = r; spanned < r + rowSpan; ++spanned) {
                TableGridRow& target = grid[spanned];
                if (target.size() < end)
                    target.resize(end);
                for (std::uint64_t c = column; c < end; ++c)
                    target[c] = TableGridSlot{true, nullptr};
            }
            row[column] = TableGridSlot{true, &cell};
        }
        ++r;
    });
    if (tooLarge) {
        grid.clear();
        return TableGridResult::TooLarge;
    }
    rows = totalRows;
    cols = static_cast<std::uint32_t>(longestRow);
    return TableGridResult::Laid;
}

} // namespace KestrovaNS
