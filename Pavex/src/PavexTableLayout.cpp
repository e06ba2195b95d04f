// The layout of TPavexTable: sizing columns and rows, placing cells, hit tests.

#include <Pavex/PavexVisualTables.h>

#include <algorithm>

namespace Pavex {

namespace {

// a * b / c rounded half away from zero, with a 64-bit intermediate; -1 for
// a zero denominator (as the platform's multiply-divide answers).
std::int64_t MulDivRound(std::int64_t a, std::int64_t b, std::int64_t c)
{
    if (c == 0)
        return -1;
    const std::int64_t product = a * b;
    const bool negative = (product < 0) != (c < 0);
    const std::int64_t magnitude = product < 0 ? -product : product;
    const std::int64_t divisor = c < 0 ? -c : c;
    // Adding half the divisor before the integer division rounds halves up, and the sign is put
    // back afterwards. For 7 / 2 this is (14 + 2) / 4 = 4, and for -7 / 2 it gives -4.
    const std::int64_t quotient = (2 * magnitude + divisor) / (2 * divisor);
    return negative ? -quotient : quotient;
}

// Sums are made in 64 bits and cut to the 32-bit range here, so a huge layout stops at the limit
// instead of wrapping round.
std::int32_t Clamp32(std::int64_t value)
{
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(value, std::numeric_limits<std::int32_t>::min(),
                                                              std::numeric_limits<std::int32_t>::max()));
}

} // namespace

// Dimension 0 means the columns and any other value the rows, which lets the sizing code below
// serve both.
TPavexTableSizedCollection& TPavexTable::Items(int dimension) const
{
    if (dimension == 0)
        return *m_Columns;
    return *m_Rows;
}

TPavexTableSizedCollectionItem& TPavexTable::Item(int dimension, std::int32_t index) const
{
    return *static_cast<TPavexTableSizedCollectionItem*>(Items(dimension).Items(index));
}

void TPavexTable::SetBounds(std::int32_t left, std::int32_t top, std::int32_t width, std::int32_t height)
{
    SetBoundsRect(Pavex::Bounds(left, top, width, height));
}

void TPavexTable::SetBoundsRect(const TRect& bounds)
{
    // Equal bounds cause no new layout; UpdateLayout runs one regardless.
    if (bounds == m_Bounds)
        return;
    m_Bounds = bounds;
    Layout();
}

void TPavexTable::UpdateLayout()
{
    Layout();
}

// Built from origins and sizes, so it shows the result of the last layout and can be smaller or
// larger than m_Bounds. The spacing after the last item is not part of it.
TRect TPavexTable::ContentRect() const
{
    TRect rect;
    if (m_Columns->Count() > 0) {
        const TPavexTableColumn* first = m_Columns->Items(0);
        const TPavexTableColumn* last = m_Columns->Items(m_Columns->Count() - 1);
        rect.Left = first->Origin;
        rect.Right = last->Origin + last->Size;
    }
    if (m_Rows->Count() > 0) {
        const TPavexTableRow* first = m_Rows->Items(0);
        const TPavexTableRow* last = m_Rows->Items(m_Rows->Count() - 1);
        rect.Top = first->Origin;
        rect.Bottom = last->Origin + last->Size;
    }
    rect.Left -= m_Border;
    rect.Top -= m_Border;
    rect.Right += m_Border;
    rect.Bottom += m_Border;
    return rect;
}

// Without a handler the natural width is 0, and Constrain alone decides the result.
std::int32_t TPavexTable::CellWidth(TPavexTableCell& cell)
{
    std::int32_t width = 0;
    if (OnGetCellWidth)
        OnGetCellWidth(*this, cell, width);
    return cell.Attributes()->Constrain(0, width);
}

std::int32_t TPavexTable::CellHeight(TPavexTableCell& cell, std::int32_t width)
{
    std::int32_t height = 0;
    if (OnGetCellHeight)
        OnGetCellHeight(*this, cell, width, height);
    return cell.Attributes()->Constrain(1, height);
}

std::int32_t TPavexTable::CoveredWidth(const TPavexTableCell& cell) const
{
    const std::int32_t columns = m_Columns->Count();
    // A span that reaches past the last column is cut off there. The addition is made in 64 bits,
    // so a very large ColSpan can't overflow it.
    const std::int32_t last = static_cast<std::int32_t>(
        std::min<std::int64_t>(static_cast<std::int64_t>(cell.Column) + cell.ColSpan(), columns));
    std::int64_t width = 0;
    for (std::int32_t c = cell.Column; c < last; ++c)
        width += m_Columns->Items(c)->Size;
    return Clamp32(width);
}

// Shares space among the items of one size type in proportion to their values and hands back,
// through the two references, what is left of both. Each share is taken from the space and
// denominator still left, so rounding errors don't add up: three items of value 1 in a space of
// 100 get 100 / 3 = 33, 67 / 2 = 34 and 33 / 1 = 33.
void TPavexTable::Distribute(int dimension, TPavexTableSizeType type, std::int64_t& space, std::int64_t& denominator)
{
    TPavexTableSizedCollection& items = Items(dimension);
    const std::int32_t count = items.Count();
    for (std::int32_t i = 0; i < count; ++i)
        Item(dimension, i).Constrained = false;
    std::int64_t space0 = space;
    std::int64_t denominator0 = denominator;
    std::int32_t i = 0;
    while (i < count) {
        TPavexTableSizedCollectionItem& item = Item(dimension, i);
        const TPavexTableElementAttributes& attributes = *item.Attributes();
        if (attributes.GetSizeType(dimension) != type || item.Constrained) {
            ++i;
            continue;
        }
        const std::int64_t value = attributes.GetSize(dimension);
        // A used-up denominator makes MulDivRound answer -1, which becomes 0 here like any other
        // negative share.
        const std::int64_t share = value <= 0 ? 0 : std::max<std::int64_t>(0, MulDivRound(value, space, denominator));
        item.Size = attributes.Constrain(dimension, Clamp32(share));
        // A limit changed the share, so the item keeps this size and the others are shared out
        // again from the start. Take a space of 300, three items of value 1 and a minimum of 200
        // on the first: its share of 100 becomes 200, and the other two get 50 each from the
        // remaining 100. Each restart marks one more item as constrained, which bounds the number
        // of restarts.
        if (item.Size != share) {
            item.Constrained = true;
            space0 -= item.Size;
            denominator0 -= value;
            space = space0;
            denominator = denominator0;
            i = 0;
            continue;
        }
        space -= item.Size;
        denominator -= value;
        ++i;
    }
}

// Works in four steps. Auto and fixed items get their sizes, percentage and proportional items get
// provisional ones, spanning cells widen the auto items they cover, and the percentage and
// proportional items are then shared out again from what remains. The caller makes sure that there
// is at least one item.
void TPavexTable::SizeDimension(int dimension)
{
    TPavexTableSizedCollection& items = Items(dimension);
    const std::int32_t count = items.Count();
    const std::int64_t extent = dimension == 0 ? m_Bounds.Width() : m_Bounds.Height();
    // An extent of 500 with three columns, a spacing of 10 and a border of 5 leaves 500 - 20 - 10
    // = 470. With small bounds the result can be negative.
    const std::int64_t available =
        extent - static_cast<std::int64_t>(count - 1) * m_CellSpacing - 2 * static_cast<std::int64_t>(m_Border);
    const std::int32_t rowCount = m_Rows->Count();
    const std::int32_t columnCount = m_Columns->Count();

    // The cells of a column (row) that span exactly one of them.
    auto forSingleCells = [&](std::int32_t index, auto&& visit) {
        for (std::int32_t r = 0; r < rowCount; ++r) {
            TPavexTableCellCollection* cells = m_Rows->Items(r)->Cells();
            for (std::int32_t i = 0; i < cells->Count(); ++i) {
                TPavexTableCell* cell = cells->Items(i);
                if (dimension == 0) {
                    // The span is cut to the table first, so a ColSpan of 3 in the last column
                    // counts as 1. The CellGrid test then leaves out a cell that does not hold its
                    // own slot.
                    const std::int64_t span = std::min<std::int64_t>(cell->ColSpan(), columnCount - cell->Column);
                    if (cell->Column == index && span == 1 && CellGrid(r, cell->Column) == cell)
                        visit(*cell);
                } else {
                    const std::int64_t span = std::min<std::int64_t>(cell->RowSpan(), rowCount - r);
                    if (r == index && span == 1 && CellGrid(r, cell->Column) == cell)
                        visit(*cell);
                }
            }
        }
    };

    std::int64_t remaining = available;
    for (std::int32_t i = 0; i < count; ++i) {
        TPavexTableSizedCollectionItem& item = Item(dimension, i);
        const TPavexTableElementAttributes& attributes = *item.Attributes();
        const TPavexTableSizeType type = attributes.GetSizeType(dimension);
        if (type != TPavexTableSizeType::stAuto && type != TPavexTableSizeType::stFixed)
            continue;
        std::int32_t size = attributes.GetSize(dimension);
        // The size set on an auto item is where the search starts; the largest natural size among
        // its single cells can just raise it.
        if (type == TPavexTableSizeType::stAuto) {
            forSingleCells(i, [&](TPavexTableCell& cell) {
                const std::int32_t natural = dimension == 0 ? CellWidth(cell) : CellHeight(cell, CoveredWidth(cell));
                size = std::max(size, natural);
            });
        }
        item.Size = attributes.Constrain(dimension, size);
        remaining -= item.Size;
    }

    {
        // Both types start from the whole remaining space here. These sizes are provisional, as
        // the two Distribute calls near the end set them again.
        std::int64_t space = remaining;
        std::int64_t denominator = 100;
        Distribute(dimension, TPavexTableSizeType::stPercentage, space, denominator);
        space = remaining;
        denominator = items.ProportionalCount;
        Distribute(dimension, TPavexTableSizeType::stProportional, space, denominator);
    }

    // Cells spanning several items widen the auto items they cover.
    for (std::int32_t r = 0; r < rowCount; ++r) {
        TPavexTableCellCollection* cells = m_Rows->Items(r)->Cells();
        for (std::int32_t k = 0; k < cells->Count(); ++k) {
            TPavexTableCell* cell = cells->Items(k);
            if (CellGrid(r, cell->Column) != cell)
                continue;
            const std::int32_t first = dimension == 0 ? cell->Column : r;
            const std::int64_t span = dimension == 0 ? cell->ColSpan() : cell->RowSpan();
            const std::int32_t last = static_cast<std::int32_t>(std::min<std::int64_t>(first + span, count));
            if (last - first <= 1)
                continue;
            bool skip = false;
            std::int32_t autos = 0;
            std::int64_t covered = 0;
            for (std::int32_t i = first; i < last; ++i) {
                const TPavexTableSizeType type = Item(dimension, i).Attributes()->GetSizeType(dimension);
                // Percentage and proportional items live on the remaining space, so a cell that
                // covers even one of them widens nothing.
                if (type == TPavexTableSizeType::stPercentage || type == TPavexTableSizeType::stProportional)
                    skip = true;
                if (type == TPavexTableSizeType::stAuto)
                    ++autos;
                covered += Item(dimension, i).Size;
            }
            if (skip || autos == 0)
                continue;
            // A spanning cell also has the gaps between its items to itself: one over three
            // columns gains two spacings.
            covered += static_cast<std::int64_t>(last - first - 1) * m_CellSpacing;
            const std::int64_t need = dimension == 0 ? CellWidth(*cell) : CellHeight(*cell, CoveredWidth(*cell));
            if (need <= covered)
                continue;
            const std::int64_t difference = need - covered;
            std::int32_t seen = 0;
            for (std::int32_t i = first; i < last; ++i) {
                TPavexTableSizedCollectionItem& item = Item(dimension, i);
                if (item.Attributes()->GetSizeType(dimension) != TPavexTableSizeType::stAuto)
                    continue;
                ++seen;
                // The last auto item also takes the remainder of the division: a difference of 10
                // over three items adds 3, 3 and 4.
                std::int64_t grown = item.Size + difference / autos;
                if (seen == autos)
                    grown += difference % autos;
                item.Size = Clamp32(grown);
            }
            // What the auto items gained is no longer there for percentage and proportional items.
            remaining -= difference;
        }
    }

    std::int64_t space = remaining;
    std::int64_t percent = 100;
    Distribute(dimension, TPavexTableSizeType::stPercentage, space, percent);
    std::int64_t denominator = items.ProportionalCount;
    Distribute(dimension, TPavexTableSizeType::stProportional, space, denominator);
    // percent holds the part of 100 that no item claimed. If it is at most 5, the space still
    // unused goes to the last item, whatever its type. Three columns of 33 percent in 300 get 99
    // each, which leaves 3 and a percent of 1, so the last column grows to 102.
    if (space > 0 && percent <= 5 && count > 0) {
        TPavexTableSizedCollectionItem& last = Item(dimension, count - 1);
        last.Size = Clamp32(last.Size + space);
    }
}

// Turns sizes into positions, row by row. Both dimensions must have their final sizes before this,
// because a spanning cell adds up columns and rows that the loops have not reached yet.
void TPavexTable::PlaceCells()
{
    const std::int32_t rowCount = m_Rows->Count();
    const std::int32_t columnCount = m_Columns->Count();
    std::int64_t top = static_cast<std::int64_t>(m_Bounds.Top) + m_Border;
    for (std::int32_t r = 0; r < rowCount; ++r) {
        TPavexTableRow* row = m_Rows->Items(r);
        row->Origin = Clamp32(top);
        std::int64_t left = static_cast<std::int64_t>(m_Bounds.Left) + m_Border;
        for (std::int32_t c = 0; c < columnCount; ++c) {
            TPavexTableColumn* column = m_Columns->Items(c);
            column->Origin = Clamp32(left);
            TPavexTableCell* cell = CellGrid(r, c);
            // Holds just at the top left slot of a cell, so a cell covering several slots is
            // placed and reported once. In the first row and column this asks CellGrid for index
            // -1, which it has to accept.
            if (cell != nullptr && CellGrid(r - 1, c) != cell && CellGrid(r, c - 1) != cell) {
                const std::int32_t lastColumn = static_cast<std::int32_t>(
                    std::min<std::int64_t>(static_cast<std::int64_t>(c) + cell->ColSpan(), columnCount));
                const std::int32_t lastRow = static_cast<std::int32_t>(
                    std::min<std::int64_t>(static_cast<std::int64_t>(r) + cell->RowSpan(), rowCount));
                std::int64_t width = 0;
                for (std::int32_t cc = c; cc < lastColumn; ++cc)
                    width += m_Columns->Items(cc)->Size + m_CellSpacing;
                // The loop adds one spacing per column, one more than there are gaps inside the
                // cell: three columns of 50 with a spacing of 4 give 162 - 4 = 158.
                width -= m_CellSpacing;
                std::int64_t height = 0;
                for (std::int32_t rr = r; rr < lastRow; ++rr)
                    height += m_Rows->Items(rr)->Size + m_CellSpacing;
                height -= m_CellSpacing;
                cell->BoundsRect = TRect{Clamp32(left), Clamp32(top), Clamp32(left + width), Clamp32(top + height)};
                if (OnSetCellBounds)
                    OnSetCellBounds(*this, *cell, Clamp32(left), Clamp32(top), Clamp32(width), Clamp32(height));
            }
            left += static_cast<std::int64_t>(column->Size) + m_CellSpacing;
        }
        top += static_cast<std::int64_t>(row->Size) + m_CellSpacing;
    }
}

// Columns are sized first because the height of a cell depends on the width its columns give it.
// OnLayoutChanged comes last, so its handler finds the cells already placed.
void TPavexTable::Layout()
{
    if (m_Columns->Count() > 0)
        SizeDimension(0);
    if (m_Rows->Count() > 0)
        SizeDimension(1);
    PlaceCells();
    ++m_LayoutCount;
    if (OnLayoutChanged)
        OnLayoutChanged(*this);
}

// Answers 2 for a cell, 1 for a separator and 0 for anything else. SeparatorKind is 1 for a column
// gap, 2 for a row gap and 3 for a free crossing of both. The output fields are cleared first, so
// nothing from an earlier test remains. The positions used are those of the last layout.
int TPavexTable::HitTest(TPavexTableHitInfo& info) const
{
    info.Cell = nullptr;
    info.SeparatorKind = 0;
    info.Column = nullptr;
    info.Row = nullptr;
    const std::int32_t rowCount = m_Rows->Count();
    const std::int32_t columnCount = m_Columns->Count();
    // The item whose band (its size and the gap after it) holds the point.
    auto find = [&](int dimension, std::int32_t count, std::int32_t point) -> std::int32_t {
        // A binary search, which needs origins in ascending order. As a band includes the gap
        // after its item, a point in a gap finds the item before it. Without items hi starts at -1
        // and the answer is -1, so the code after both searches can count on a first row and
        // column.
        std::int32_t lo = 0;
        std::int32_t hi = count - 1;
        while (lo <= hi) {
            const std::int32_t mid = lo + (hi - lo) / 2;
            const TPavexTableSizedCollectionItem& item = Item(dimension, mid);
            const std::int64_t end = static_cast<std::int64_t>(item.Origin) + item.Size + m_CellSpacing;
            if (point < item.Origin)
                hi = mid - 1;
            else if (point >= end)
                lo = mid + 1;
            else
                return mid;
        }
        return -1;
    };
    const std::int32_t r = find(1, rowCount, info.Y);
    if (r < 0)
        return 0;
    const std::int32_t c = find(0, columnCount, info.X);
    if (c < 0)
        return 0;
    TPavexTableCell* cell = CellGrid(r, c);
    // The bounds of a spanning cell include the gaps it covers, so a point in such a gap counts as
    // the cell and not as a separator.
    if (cell != nullptr && info.X >= cell->BoundsRect.Left && info.X < cell->BoundsRect.Right &&
        info.Y >= cell->BoundsRect.Top && info.Y < cell->BoundsRect.Bottom) {
        info.Cell = cell;
        return 2;
    }
    TPavexTableRow* row = m_Rows->Items(r);
    TPavexTableColumn* column = m_Columns->Items(c);
    const TPavexTableRow* lastRow = m_Rows->Items(rowCount - 1);
    const TPavexTableColumn* lastColumn = m_Columns->Items(columnCount - 1);
    // The gap after the last column is no separator, and neither is a point below the bottom edge
    // of the last row. The row test below mirrors this.
    const bool onColumnGap = info.X >= static_cast<std::int64_t>(column->Origin) + column->Size &&
                             c < columnCount - 1 && info.Y < static_cast<std::int64_t>(lastRow->Origin) + lastRow->Size;
    const bool onRowGap = info.Y >= static_cast<std::int64_t>(row->Origin) + row->Size && r < rowCount - 1 &&
                          info.X < static_cast<std::int64_t>(lastColumn->Origin) + lastColumn->Size;
    auto same = [&](std::int32_t r1, std::int32_t c1, std::int32_t r2, std::int32_t c2) {
        TPavexTableCell* a = CellGrid(r1, c1);
        // Two empty slots don't count as joined.
        return a != nullptr && a == CellGrid(r2, c2);
    };
    if (onRowGap) {
        bool crossesRowGap = false;
        bool crossesColumnGap = false;
        if (onColumnGap) {
            // At a crossing, a cell beside the point may span one of the gaps. If one spans the
            // row gap, just the column separator runs through here; if one spans the column gap,
            // just the row separator does. If neither is the case, the crossing is free and both
            // column and row are reported.
            crossesRowGap = same(r, c, r + 1, c) || same(r, c + 1, r + 1, c + 1);
            crossesColumnGap = same(r, c, r, c + 1) || same(r + 1, c, r + 1, c + 1);
        }
        if (crossesRowGap) {
            info.SeparatorKind = 1;
            info.Column = column;
        } else if (crossesColumnGap || !onColumnGap) {
            info.SeparatorKind = 2;
            info.Row = row;
        } else {
            info.SeparatorKind = 3;
            info.Column = column;
            info.Row = row;
        }
        return 1;
    }
    if (onColumnGap) {
        info.SeparatorKind = 1;
        info.Column = column;
        return 1;
    }
    return 0;
}

} // namespace Pavex
