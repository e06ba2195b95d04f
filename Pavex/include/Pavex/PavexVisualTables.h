#pragma once
// Tables written in a short mark-up text, their model, their parser and
// their layout.
//
// The console draws every row, group header and tool tip of its live view as
// a small table: "<table border=1><col width=20><col width=120><col
// width=*><col width=70><tr><td><icon><td>...</table>". TPavexTable keeps
// such a text in TableDefinition and turns it into columns, rows and cells
// with their attributes; the tags inside a cell become its content objects;
// every grid position maps to the cell covering it. It then sizes columns and
// rows inside a bounds rectangle (its owner measures cells through
// OnGetCellWidth and OnGetCellHeight), places the cells and answers hit tests.
//
// Language: tag names "table", "col", "tr", "td" and "/table" (without
// case); any other tag inside a cell is a content object (its name as
// written). Attributes: align, valign, width, height ("*" proportional
// weight 1, "N*" weight N, "N%" percent, "N" pixels, "N" and one other
// character an auto size starting at N, "N" and two or more characters
// pixels), minwidth, maxwidth, minheight, maxheight; on the table border and
// cellspacing; on cells colspan, rowspan, maxlines, nowrap and ellipsis
// (begin, middle). Unknown attributes stay in AttributeStrings for others.
//
// Bounds on work: at most MAX_COLUMNS columns and MAX_ROWS rows (the rest of
// a definition past a cap is dropped), and spans are cut at the column count
// of the grid's first placement pass before the placement restarts with
// more columns, so the grid rebuild ends after few passes.

#include <Pavex/PavexComponents.h>
#include <Pavex/PavexFormTools.h>
#include <Pavex/PavexMiniHtmlParser.h>
#include <Pavex/PavexProperties.h>
#include <Pavex/PavexStrings.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace Pavex {

enum class TPavexTableSizeType : std::uint8_t { stAuto, stFixed, stPercentage, stProportional };
enum class TPavexTableHorizontalAlign : std::uint8_t { haNone, haLeft, haCenter, haRight, haJustify };
enum class TPavexTableVerticalAlign : std::uint8_t { vaNone, vaTop, vaMiddle, vaBottom, vaBaseLine };
enum class TEllipsisPos : std::uint8_t { epEnd, epBegin, epMiddle };

extern PAVEX_EXPORT const TEnumInfo SIZE_TYPE_INFO;
extern PAVEX_EXPORT const TEnumInfo HORIZONTAL_ALIGN_INFO;
extern PAVEX_EXPORT const TEnumInfo VERTICAL_ALIGN_INFO;
extern PAVEX_EXPORT const TEnumInfo ELLIPSIS_POS_INFO;

// Size limits in pixels; 0 is no limit. A maximum set below the minimum
// lowers the minimum; a minimum set above a maximum raises the maximum.
struct TSizeConstraints {
    std::int32_t MinWidth = 0;
    std::int32_t MaxWidth = 0;
    std::int32_t MinHeight = 0;
    std::int32_t MaxHeight = 0;

    PAVEX_EXPORT void SetMinWidth(std::int32_t value);
    PAVEX_EXPORT void SetMaxWidth(std::int32_t value);
    PAVEX_EXPORT void SetMinHeight(std::int32_t value);
    PAVEX_EXPORT void SetMaxHeight(std::int32_t value);
    friend bool operator==(const TSizeConstraints&, const TSizeConstraints&) = default;
};

class PAVEX_EXPORT TPavexTableElementAttributes : public TPersistent {
    PAVEX_DECLARE_CLASS(TPavexTableElementAttributes, TPersistent)

public:
    TPavexTableElementAttributes() = default;
    ~TPavexTableElementAttributes() override;

    TPavexTableSizeType WidthType() const noexcept { return m_WidthType; }
    void SetWidthType(TPavexTableSizeType type) noexcept { m_WidthType = type; }
    std::int32_t Width() const noexcept { return m_Width; }
    void SetWidth(std::int32_t width) noexcept { m_Width = width; }
    TPavexTableSizeType HeightType() const noexcept { return m_HeightType; }
    void SetHeightType(TPavexTableSizeType type) noexcept { m_HeightType = type; }
    std::int32_t Height() const noexcept { return m_Height; }
    void SetHeight(std::int32_t height) noexcept { m_Height = height; }
    TPavexTableHorizontalAlign Align() const noexcept { return m_Align; }
    void SetAlign(TPavexTableHorizontalAlign align) noexcept { m_Align = align; }
    TPavexTableVerticalAlign VAlign() const noexcept { return m_VAlign; }
    void SetVAlign(TPavexTableVerticalAlign align) noexcept { m_VAlign = align; }
    TSizeConstraints& Constraints() noexcept { return m_Constraints; }
    const TSizeConstraints& Constraints() const noexcept { return m_Constraints; }
    // The published forms of the four limits.
    std::int32_t MinWidth() const noexcept { return m_Constraints.MinWidth; }
    void SetMinWidth(std::int32_t v) { m_Constraints.SetMinWidth(v); }
    std::int32_t MaxWidth() const noexcept { return m_Constraints.MaxWidth; }
    void SetMaxWidth(std::int32_t v) { m_Constraints.SetMaxWidth(v); }
    std::int32_t MinHeight() const noexcept { return m_Constraints.MinHeight; }
    void SetMinHeight(std::int32_t v) { m_Constraints.SetMinHeight(v); }
    std::int32_t MaxHeight() const noexcept { return m_Constraints.MaxHeight; }
    void SetMaxHeight(std::int32_t v) { m_Constraints.SetMaxHeight(v); }

    void Clear();
    // Dimension 0: horizontal, 1: vertical.
    TPavexTableSizeType GetSizeType(int dimension) const noexcept { return dimension == 0 ? m_WidthType : m_HeightType; }
    std::int32_t GetSize(int dimension) const noexcept { return dimension == 0 ? m_Width : m_Height; }
    // At least 0, at least the minimum (when set), at most the maximum (when set).
    std::int32_t Constrain(int dimension, std::int32_t value) const noexcept;
    // align, valign, width, height and the four limits of an attribute list.
    void ParseAttributes(const TStrings& attributes);
    void Assign(const TPersistent* source) override;

private:
    TPavexTableSizeType m_WidthType = TPavexTableSizeType::stAuto;
    std::int32_t m_Width = 0;
    TPavexTableSizeType m_HeightType = TPavexTableSizeType::stAuto;
    std::int32_t m_Height = 0;
    TPavexTableHorizontalAlign m_Align = TPavexTableHorizontalAlign::haNone;
    TPavexTableVerticalAlign m_VAlign = TPavexTableVerticalAlign::vaNone;
    TSizeConstraints m_Constraints;
};

// The size rule of "width" and "height" values; raises EConvertError when
// the leading digits do not fit 32 bits.
PAVEX_EXPORT void ParseTableSize(const std::string& text, TPavexTableSizeType& type, std::int32_t& size);

class TPavexTable;

class PAVEX_EXPORT TPavexTableCollectionItem : public TCollectionItem {
    PAVEX_DECLARE_CLASS(TPavexTableCollectionItem, TCollectionItem)

public:
    explicit TPavexTableCollectionItem(TCollection* collection);
    ~TPavexTableCollectionItem() override;

    TPavexTableElementAttributes* Attributes() const noexcept { return m_Attributes.get(); }
    void SetAttributes(const TPavexTableElementAttributes* attributes) { m_Attributes->Assign(attributes); }
    // The attributes as written, one a line, sorted.
    TStringList* AttributeStrings() const noexcept { return m_AttributeStrings.get(); }
    void SetAttributeStrings(const TStrings* strings) { m_AttributeStrings->Assign(strings); }
    std::string Content() const { return m_Content; }
    virtual void SetContent(const std::string& text) { m_Content = text; }
    virtual void ParseAttributes(const TStrings& attributes);
    void Assign(const TPersistent* source) override;

private:
    std::unique_ptr<TPavexTableElementAttributes> m_Attributes;
    std::unique_ptr<TStringList> m_AttributeStrings;
    std::string m_Content;
};

class PAVEX_EXPORT TPavexTableCollection : public TOwnedCollection {
    PAVEX_DECLARE_CLASS(TPavexTableCollection, TOwnedCollection)

public:
    TPavexTableCollection(TPersistent* owner, const TClass* itemClass) : TOwnedCollection(owner, itemClass) {}
    ~TPavexTableCollection() override;
    virtual TPavexTable* GetTable() const;
    // A new item with the table's attributes copied into its own.
    TPavexTableCollectionItem* AddItem();
};

class PAVEX_EXPORT TPavexTableSizedCollection : public TPavexTableCollection {
    PAVEX_DECLARE_CLASS(TPavexTableSizedCollection, TPavexTableCollection)

public:
    using TPavexTableCollection::TPavexTableCollection;
    ~TPavexTableSizedCollection() override;
    std::int32_t ProportionalCount = 0;
};

class PAVEX_EXPORT TPavexTableSizedCollectionItem : public TPavexTableCollectionItem {
    PAVEX_DECLARE_CLASS(TPavexTableSizedCollectionItem, TPavexTableCollectionItem)

public:
    explicit TPavexTableSizedCollectionItem(TCollection* collection) : TPavexTableCollectionItem(collection) {}
    ~TPavexTableSizedCollectionItem() override;
    void ParseAttributes(const TStrings& attributes) override;
    bool NoResize() const noexcept { return m_NoResize; }
    void SetNoResize(bool noResize) noexcept { m_NoResize = noResize; }

    bool Constrained = false;
    std::int32_t Origin = 0;
    std::int32_t Size = 0;

private:
    bool m_NoResize = false;
};

class PAVEX_EXPORT TPavexTableColumn : public TPavexTableSizedCollectionItem {
    PAVEX_DECLARE_CLASS(TPavexTableColumn, TPavexTableSizedCollectionItem)

public:
    explicit TPavexTableColumn(TCollection* collection) : TPavexTableSizedCollectionItem(collection) {}
    ~TPavexTableColumn() override;
};

class TPavexTableCell;

class PAVEX_EXPORT TPavexTableCellCollection : public TPavexTableCollection {
    PAVEX_DECLARE_CLASS(TPavexTableCellCollection, TPavexTableCollection)

public:
    explicit TPavexTableCellCollection(TPersistent* row);
    ~TPavexTableCellCollection() override;
    TPavexTable* GetTable() const override;
    TPavexTableCell* Add();
    TPavexTableCell* Items(std::int32_t index) const;
};

class PAVEX_EXPORT TPavexTableRow : public TPavexTableSizedCollectionItem {
    PAVEX_DECLARE_CLASS(TPavexTableRow, TPavexTableSizedCollectionItem)

public:
    explicit TPavexTableRow(TCollection* collection);
    ~TPavexTableRow() override;
    TPavexTableCellCollection* Cells() const noexcept { return m_Cells.get(); }
    void SetCells(const TPavexTableCellCollection* cells) { m_Cells->Assign(cells); }
    void Assign(const TPersistent* source) override;

protected:
    // The cells go into the binary property "Cells" (only when there are any).
    void DefineProperties(TFiler& filer) override;

private:
    std::unique_ptr<TPavexTableCellCollection> m_Cells;
};

class PAVEX_EXPORT TPavexTableCellContentObject : public TCollectionItem {
    PAVEX_DECLARE_CLASS(TPavexTableCellContentObject, TCollectionItem)

public:
    explicit TPavexTableCellContentObject(TCollection* collection);
    ~TPavexTableCellContentObject() override;
    std::string Tag() const { return m_Tag; }
    void SetTag(const std::string& tag) { m_Tag = tag; }
    TStringList* Attributes() const noexcept { return m_Attributes.get(); }
    void SetAttributes(const TStrings* attributes) { m_Attributes->Assign(attributes); }
    std::string Content() const { return m_Content; }
    void SetContent(const std::string& content) { m_Content = content; }
    void Assign(const TPersistent* source) override;

private:
    std::string m_Tag;
    std::unique_ptr<TStringList> m_Attributes;
    std::string m_Content;
};

class PAVEX_EXPORT TPavexTableCellContentCollection : public TOwnedCollection {
    PAVEX_DECLARE_CLASS(TPavexTableCellContentCollection, TOwnedCollection)

public:
    explicit TPavexTableCellContentCollection(TPersistent* cell)
        : TOwnedCollection(cell, TPavexTableCellContentObject::StaticClass())
    {
    }
    ~TPavexTableCellContentCollection() override;
    TPavexTableCellContentObject* Add() { return static_cast<TPavexTableCellContentObject*>(TCollection::Add()); }
    TPavexTableCellContentObject* Items(std::int32_t index) const
    {
        return static_cast<TPavexTableCellContentObject*>(TCollection::Items(index));
    }
};

class PAVEX_EXPORT TPavexTableCell : public TPavexTableCollectionItem {
    PAVEX_DECLARE_CLASS(TPavexTableCell, TPavexTableCollectionItem)

public:
    explicit TPavexTableCell(TCollection* collection);
    ~TPavexTableCell() override;

    std::int32_t ColSpan() const noexcept { return m_ColSpan; }
    void SetColSpan(std::int32_t span) noexcept { m_ColSpan = span; }
    std::int32_t RowSpan() const noexcept { return m_RowSpan; }
    void SetRowSpan(std::int32_t span) noexcept { m_RowSpan = span; }
    std::int32_t MaxLines() const noexcept { return m_MaxLines; }
    void SetMaxLines(std::int32_t lines) noexcept { m_MaxLines = lines; }
    TEllipsisPos EllipsisPos() const noexcept { return m_EllipsisPos; }
    void SetEllipsisPos(TEllipsisPos position) noexcept { m_EllipsisPos = position; }
    TPavexTableCellContentCollection* ContentObjects() const noexcept { return m_ContentObjects.get(); }
    void SetContentObjects(const TPavexTableCellContentCollection* objects) { m_ContentObjects->Assign(objects); }
    // The row the cell belongs to.
    TPavexTableRow* Row() const;

    void ParseAttributes(const TStrings& attributes) override;
    void Assign(const TPersistent* source) override;

    // Set by the grid rebuild and the layout.
    std::int32_t Column = 0;
    TRect BoundsRect;

private:
    std::int32_t m_ColSpan = 1;
    std::int32_t m_RowSpan = 1;
    std::int32_t m_MaxLines = 0;
    TEllipsisPos m_EllipsisPos = TEllipsisPos::epEnd;
    std::unique_ptr<TPavexTableCellContentCollection> m_ContentObjects;
};

class PAVEX_EXPORT TPavexTableColumnCollection : public TPavexTableSizedCollection {
    PAVEX_DECLARE_CLASS(TPavexTableColumnCollection, TPavexTableSizedCollection)

public:
    explicit TPavexTableColumnCollection(TPersistent* table)
        : TPavexTableSizedCollection(table, TPavexTableColumn::StaticClass())
    {
    }
    ~TPavexTableColumnCollection() override;
    // A new column: the table's attributes, then an auto width of 0.
    TPavexTableColumn* Add();
    TPavexTableColumn* Items(std::int32_t index) const
    {
        return static_cast<TPavexTableColumn*>(TCollection::Items(index));
    }
};

class PAVEX_EXPORT TPavexTableRowCollection : public TPavexTableSizedCollection {
    PAVEX_DECLARE_CLASS(TPavexTableRowCollection, TPavexTableSizedCollection)

public:
    explicit TPavexTableRowCollection(TPersistent* table)
        : TPavexTableSizedCollection(table, TPavexTableRow::StaticClass())
    {
    }
    ~TPavexTableRowCollection() override;
    // A new row: the table's attributes, then an auto height of 0.
    TPavexTableRow* Add();
    TPavexTableRow* Items(std::int32_t index) const { return static_cast<TPavexTableRow*>(TCollection::Items(index)); }
};

// The parser of table definitions over the tokenizer.
class PAVEX_EXPORT TPavexTableDefinitionParser : public TPavexMiniHtmlParser {
public:
    enum TElement : std::uint8_t { teNone, teTable, teColumn, teRow, teCell, teContentObject, teEndOfTable };

    explicit TPavexTableDefinitionParser(TPavexTable& table);
    ~TPavexTableDefinitionParser() override;
    void Parse(const std::string& text) override;

protected:
    void DoToken(int kind, const std::string& text, bool& continueScan) override;

private:
    void TagName(const std::string& name, bool& continueScan);
    void AttributeList(const std::string& text);
    void ContentText(const std::string& text);

    TPavexTable& m_Table;
    TStringList m_Attributes;
    TElement m_Element = teNone;
    TPavexTableColumn* m_Column = nullptr;
    TPavexTableRow* m_Row = nullptr;
    TPavexTableCell* m_Cell = nullptr;
};

// A point to test, and what lies there: a cell, or a separator (kind 1
// between columns, 2 between rows, 3 both) with its column and row.
struct TPavexTableHitInfo {
    std::int32_t X = 0;
    std::int32_t Y = 0;
    TPavexTableCell* Cell = nullptr;
    std::int32_t SeparatorKind = 0;
    TPavexTableColumn* Column = nullptr;
    TPavexTableRow* Row = nullptr;
};

class PAVEX_EXPORT TPavexTable : public TComponent {
    PAVEX_DECLARE_CLASS(TPavexTable, TComponent)

public:
    static constexpr std::int32_t MAX_COLUMNS = 1000;
    static constexpr std::int32_t MAX_ROWS = 65534;
    static constexpr const char* DEFAULT_DEFINITION = "<table><col><tr><td></table>";

    explicit TPavexTable(TComponent* owner = nullptr);
    ~TPavexTable() override;

    TPavexTableColumnCollection* Columns() const noexcept { return m_Columns.get(); }
    void SetColumns(const TPavexTableColumnCollection* columns) { m_Columns->Assign(columns); }
    TPavexTableRowCollection* Rows() const noexcept { return m_Rows.get(); }
    void SetRows(const TPavexTableRowCollection* rows) { m_Rows->Assign(rows); }
    TPavexTableElementAttributes* Attributes() const noexcept { return m_Attributes.get(); }
    void SetAttributes(const TPavexTableElementAttributes* attributes) { m_Attributes->Assign(attributes); }
    TStringList* AttributeStrings() const noexcept { return m_AttributeStrings.get(); }
    void SetAttributeStrings(const TStrings* strings) { m_AttributeStrings->Assign(strings); }
    std::string TableDefinition() const { return m_TableDefinition; }
    // A new text is parsed and laid out (not while the table is read from a stream).
    void SetTableDefinition(const std::string& definition);
    std::int32_t Border() const noexcept { return m_Border; }
    void SetBorder(std::int32_t border) noexcept { m_Border = border; }
    std::int32_t CellSpacing() const noexcept { return m_CellSpacing; }
    void SetCellSpacing(std::int32_t spacing) noexcept { m_CellSpacing = spacing; }
    // The table's own content text.
    const std::string& Content() const noexcept { return m_Content; }
    void SetContent(const std::string& content) { m_Content = content; }

    // The cell covering a grid slot, or null.
    TPavexTableCell* CellGrid(std::int32_t row, std::int32_t column) const;
    std::int32_t GridRowCount() const noexcept { return static_cast<std::int32_t>(m_Grid.size()); }

    void Assign(const TPersistent* source) override;
    void Loaded() override;

    // Layout.
    const TRect& BoundsRect() const noexcept { return m_Bounds; }
    void SetBounds(std::int32_t left, std::int32_t top, std::int32_t width, std::int32_t height);
    void SetBoundsRect(const TRect& bounds);
    void UpdateLayout();
    TRect ContentRect() const;
    std::int32_t CellWidth(TPavexTableCell& cell);
    std::int32_t CellHeight(TPavexTableCell& cell, std::int32_t width);
    // 0 nothing, 1 a separator, 2 a cell.
    int HitTest(TPavexTableHitInfo& info) const;
    // How many layouts have run (for owners that wait for one, and tests).
    std::int32_t LayoutCount() const noexcept { return m_LayoutCount; }

    std::function<void(TPavexTable&, TPavexTableCell&, std::int32_t& width)> OnGetCellWidth;
    std::function<void(TPavexTable&, TPavexTableCell&, std::int32_t width, std::int32_t& height)> OnGetCellHeight;
    std::function<void(TPavexTable&, TPavexTableCell&, std::int32_t left, std::int32_t top, std::int32_t width,
                       std::int32_t height)>
        OnSetCellBounds;
    std::function<void(TPavexTable&)> OnLayoutChanged;

private:
    friend class TPavexTableDefinitionParser;
    void Reparse();
    void ClearModel();
    void RebuildGrid();
    void Layout();
    void SizeDimension(int dimension);
    // Returns the remaining space and denominator.
    void Distribute(int dimension, TPavexTableSizeType type, std::int64_t& space, std::int64_t& denominator);
    void PlaceCells();
    TPavexTableSizedCollection& Items(int dimension) const;
    TPavexTableSizedCollectionItem& Item(int dimension, std::int32_t index) const;
    // The width of the columns a cell covers.
    std::int32_t CoveredWidth(const TPavexTableCell& cell) const;

    std::unique_ptr<TPavexTableColumnCollection> m_Columns;
    std::unique_ptr<TPavexTableRowCollection> m_Rows;
    std::unique_ptr<TPavexTableElementAttributes> m_Attributes;
    std::unique_ptr<TStringList> m_AttributeStrings;
    std::string m_TableDefinition;
    std::int32_t m_Border = 0;
    std::int32_t m_CellSpacing = 0;
    std::string m_Content;
    TRect m_Bounds;
    std::unique_ptr<TPavexTableDefinitionParser> m_Parser;
    std::vector<std::vector<TPavexTableCell*>> m_Grid;
    std::int32_t m_LayoutCount = 0;
};

} // namespace Pavex
