/*
 * Turns the markup of a table definition into columns, rows and cells, and places the cells on a
 * grid with their spans resolved. Setting a definition clears the model, runs the parser, rebuilds
 * the grid and then calls Layout. The parser remembers the element opened last and gives it the
 * attributes and text that follow. A table read from a stream is not parsed: Loaded sums the
 * proportional counts again and rebuilds the grid from the streamed collections. The grid holds
 * plain pointers to cells that the rows own, so it must be cleared or rebuilt when cells go.
 */
#include <Pavex/PavexFiler.h>
#include <Pavex/PavexMiscStrings.h>
#include <Pavex/PavexPersistentFilers.h>
#include <Pavex/PavexVisualTables.h>

#include <algorithm>
#include <limits>

namespace Pavex {

namespace {

const char* const SIZE_TYPE_NAMES[] = {"stAuto", "stFixed", "stPercentage", "stProportional"};
const char* const HORIZONTAL_ALIGN_NAMES[] = {"haNone", "haLeft", "haCenter", "haRight", "haJustify"};
const char* const VERTICAL_ALIGN_NAMES[] = {"vaNone", "vaTop", "vaMiddle", "vaBottom", "vaBaseLine"};
const char* const ELLIPSIS_POS_NAMES[] = {"epEnd", "epBegin", "epMiddle"};

// The value of an attribute written "name=value" (names without case).
bool AttributeValue(const TStrings& attributes, const char* name, std::string& value)
{
    // When the name is missing, value keeps what it held before, so callers must look at the
    // result first.
    const std::int32_t index = attributes.IndexOfName(name);
    if (index < 0)
        return false;
    value = attributes.ValueFromIndex(index);
    return true;
}

// Called from constructors, while the list is still empty, so the settings apply to every string
// added later.
void SortedAttributeList(TStringList& list)
{
    list.SetCaseSensitive(false);
    list.SetDuplicates(TDuplicates::dupIgnore);
    list.SetSorted(true);
}

} // namespace

// The count is given by hand and must equal the length of the name array, here and in the three
// below.
const TEnumInfo SIZE_TYPE_INFO{"TPavexTableSizeType", SIZE_TYPE_NAMES, 4};
const TEnumInfo HORIZONTAL_ALIGN_INFO{"TPavexTableHorizontalAlign", HORIZONTAL_ALIGN_NAMES, 5};
const TEnumInfo VERTICAL_ALIGN_INFO{"TPavexTableVerticalAlign", VERTICAL_ALIGN_NAMES, 5};
const TEnumInfo ELLIPSIS_POS_INFO{"TEllipsisPos", ELLIPSIS_POS_NAMES, 3};

// ---- Constraints and element attributes -----------------------------------------------------

void TSizeConstraints::SetMinWidth(std::int32_t value)
{
    MinWidth = value;
    // Zero means no limit. The value set last wins: with a maximum of 50, a minimum of 80 raises
    // the maximum to 80.
    if (MaxWidth != 0 && MinWidth > MaxWidth)
        MaxWidth = MinWidth;
}

void TSizeConstraints::SetMaxWidth(std::int32_t value)
{
    MaxWidth = value;
    // The reverse of SetMinWidth: with a minimum of 80, a maximum of 50 lowers the minimum to 50.
    // A maximum of 0 lifts the limit and leaves the minimum alone.
    if (MaxWidth != 0 && MaxWidth < MinWidth)
        MinWidth = MaxWidth;
}

void TSizeConstraints::SetMinHeight(std::int32_t value)
{
    MinHeight = value;
    // Heights follow the same rule as widths: the older limit gives way to the new one.
    if (MaxHeight != 0 && MinHeight > MaxHeight)
        MaxHeight = MinHeight;
}

void TSizeConstraints::SetMaxHeight(std::int32_t value)
{
    MaxHeight = value;
    if (MaxHeight != 0 && MaxHeight < MinHeight)
        MinHeight = MaxHeight;
}

using A = TPavexTableElementAttributes;
// Sizes and limits have zero as their default, the value Clear gives them.
PAVEX_DEFINE_CLASS_PROPERTIES(
    TPavexTableElementAttributes,
    Published::Enumeration<&A::WidthType, &A::SetWidthType>("WidthType", &SIZE_TYPE_INFO, PropOptions().Default(0)),
    Published::Integer<&A::Width, &A::SetWidth>("Width", PropOptions().Default(0)),
    Published::Enumeration<&A::HeightType, &A::SetHeightType>("HeightType", &SIZE_TYPE_INFO, PropOptions().Default(0)),
    Published::Integer<&A::Height, &A::SetHeight>("Height", PropOptions().Default(0)),
    Published::Enumeration<&A::Align, &A::SetAlign>("Align", &HORIZONTAL_ALIGN_INFO, PropOptions().Default(0)),
    Published::Enumeration<&A::VAlign, &A::SetVAlign>("VAlign", &VERTICAL_ALIGN_INFO, PropOptions().Default(0)),
    Published::Integer<&A::MinWidth, &A::SetMinWidth>("MinWidth", PropOptions().Default(0)),
    Published::Integer<&A::MaxWidth, &A::SetMaxWidth>("MaxWidth", PropOptions().Default(0)),
    Published::Integer<&A::MinHeight, &A::SetMinHeight>("MinHeight", PropOptions().Default(0)),
    Published::Integer<&A::MaxHeight, &A::SetMaxHeight>("MaxHeight", PropOptions().Default(0)))

TPavexTableElementAttributes::~TPavexTableElementAttributes() = default;

// Resets the limits along with the rest, so that nothing of an earlier definition reaches the next
// one through ClearModel.
void TPavexTableElementAttributes::Clear()
{
    m_WidthType = TPavexTableSizeType::stAuto;
    m_Width = 0;
    m_HeightType = TPavexTableSizeType::stAuto;
    m_Height = 0;
    m_Align = TPavexTableHorizontalAlign::haNone;
    m_VAlign = TPavexTableVerticalAlign::vaNone;
    m_Constraints = TSizeConstraints();
}

// Dimension 0 is the width, any other number the height. With limits 20 and 50, 10 becomes 20 and
// 70 becomes 50; with a maximum of 0, 70 stays 70. The maximum is applied last and would win over
// a larger minimum.
std::int32_t TPavexTableElementAttributes::Constrain(int dimension, std::int32_t value) const noexcept
{
    const std::int32_t minimum = dimension == 0 ? m_Constraints.MinWidth : m_Constraints.MinHeight;
    const std::int32_t maximum = dimension == 0 ? m_Constraints.MaxWidth : m_Constraints.MaxHeight;
    value = std::max(value, 0);
    if (minimum != 0)
        value = std::max(value, minimum);
    if (maximum != 0)
        value = std::min(value, maximum);
    return value;
}

// "120" is fixed 120, "40%" is percentage 40, "2*" is proportional 2 and "*" is proportional 1.
// Text that starts with no digit, other than "*", gives stAuto and leaves size as the caller had
// it.
void ParseTableSize(const std::string& text, TPavexTableSizeType& type, std::int32_t& size)
{
    type = TPavexTableSizeType::stAuto;
    std::size_t digits = 0;
    while (digits < text.size() && text[digits] >= '0' && text[digits] <= '9')
        ++digits;
    const std::string rest = text.substr(digits);
    if (digits == 0) {
        if (text == "*") {
            type = TPavexTableSizeType::stProportional;
            size = 1;
        }
        return;
    }
    // Only digits get here. A sign is not a digit, so "-5" has already left through the branch
    // above.
    const std::int32_t number = StrToInt(text.substr(0, digits));
    if (rest.empty()) {
        type = TPavexTableSizeType::stFixed;
        size = number;
    } else if (rest.size() == 1) {
        if (rest[0] == '%') {
            type = TPavexTableSizeType::stPercentage;
            // Percentages are capped: "150%" is stored as 100.
            size = std::min(number, 100);
        } else if (rest[0] == '*') {
            // "0*" stays stAuto, so it adds nothing to a ProportionalCount.
            if (number == 0) {
                size = 0;
            } else {
                type = TPavexTableSizeType::stProportional;
                size = number;
            }
        } else {
            // One unknown character keeps stAuto but stores the number: "12x" is auto with 12.
            size = number;
        }
    } else {
        // Two or more characters behind the digits are ignored, so "12px" is fixed 12.
        type = TPavexTableSizeType::stFixed;
        size = number;
    }
}

// Changes only what the list names. Missing attributes and unknown alignment words leave the
// present values, which is how values copied from the table by AddItem survive.
void TPavexTableElementAttributes::ParseAttributes(const TStrings& attributes)
{
    std::string value;
    if (AttributeValue(attributes, "align", value)) {
        if (SameText(value, "left"))
            m_Align = TPavexTableHorizontalAlign::haLeft;
        else if (SameText(value, "center"))
            m_Align = TPavexTableHorizontalAlign::haCenter;
        else if (SameText(value, "right"))
            m_Align = TPavexTableHorizontalAlign::haRight;
        else if (SameText(value, "justify"))
            m_Align = TPavexTableHorizontalAlign::haJustify;
    }
    if (AttributeValue(attributes, "valign", value)) {
        if (SameText(value, "top"))
            m_VAlign = TPavexTableVerticalAlign::vaTop;
        else if (SameText(value, "middle"))
            m_VAlign = TPavexTableVerticalAlign::vaMiddle;
        else if (SameText(value, "bottom"))
            m_VAlign = TPavexTableVerticalAlign::vaBottom;
        else if (SameText(value, "baseline"))
            m_VAlign = TPavexTableVerticalAlign::vaBaseLine;
    }
    if (AttributeValue(attributes, "width", value))
        ParseTableSize(value, m_WidthType, m_Width);
    if (AttributeValue(attributes, "height", value))
        ParseTableSize(value, m_HeightType, m_Height);
    // The minimum is set before the maximum, so the maximum wins a conflict: minwidth=100 with
    // maxwidth=60 ends with both at 60. Text that is no number counts as 0, no limit.
    if (AttributeValue(attributes, "minwidth", value))
        m_Constraints.SetMinWidth(StrToIntDef(value, 0));
    if (AttributeValue(attributes, "maxwidth", value))
        m_Constraints.SetMaxWidth(StrToIntDef(value, 0));
    if (AttributeValue(attributes, "minheight", value))
        m_Constraints.SetMinHeight(StrToIntDef(value, 0));
    if (AttributeValue(attributes, "maxheight", value))
        m_Constraints.SetMaxHeight(StrToIntDef(value, 0));
    // The setters take negative numbers as they come. A lone maxwidth=-5 first pulls the minimum
    // down to -5 as well, and here both become 0, meaning no limit.
    m_Constraints.MinWidth = std::max(m_Constraints.MinWidth, 0);
    m_Constraints.MaxWidth = std::max(m_Constraints.MaxWidth, 0);
    m_Constraints.MinHeight = std::max(m_Constraints.MinHeight, 0);
    m_Constraints.MaxHeight = std::max(m_Constraints.MaxHeight, 0);
}

void TPavexTableElementAttributes::Assign(const TPersistent* source)
{
    if (const auto* other = dynamic_cast<const TPavexTableElementAttributes*>(source)) {
        m_WidthType = other->m_WidthType;
        m_Width = other->m_Width;
        m_HeightType = other->m_HeightType;
        m_Height = other->m_Height;
        m_Align = other->m_Align;
        m_VAlign = other->m_VAlign;
        // The limits are copied as a whole, not through the setters, so neither limit can shift
        // the other on the way.
        m_Constraints = other->m_Constraints;
        return;
    }
    TPersistent::Assign(source);
}

// ---- Items and collections --------------------------------------------------------------------

using I = TPavexTableCollectionItem;
PAVEX_DEFINE_CLASS_PROPERTIES(
    TPavexTableCollectionItem,
    Published::Class<&I::Attributes, &I::SetAttributes>("Attributes", TPavexTableElementAttributes::StaticClass()),
    Published::Class<&I::AttributeStrings, &I::SetAttributeStrings>("AttributeStrings", TStringList::StaticClass()),
    Published::String<&I::Content, &I::SetContent>("Content"))

TPavexTableCollectionItem::TPavexTableCollectionItem(TCollection* collection)
    : TCollectionItem(collection), m_Attributes(std::make_unique<TPavexTableElementAttributes>()),
      m_AttributeStrings(std::make_unique<TStringList>())
{
    // Parsed values go to m_Attributes; this list keeps the attributes as text, including names
    // that no ParseAttributes knows.
    SortedAttributeList(*m_AttributeStrings);
}

TPavexTableCollectionItem::~TPavexTableCollectionItem() = default;

void TPavexTableCollectionItem::ParseAttributes(const TStrings& attributes)
{
    m_Attributes->ParseAttributes(attributes);
    // The contents are taken over, not the list itself: the parser clears and refills its own list
    // for the next tag.
    m_AttributeStrings->Assign(&attributes);
}

void TPavexTableCollectionItem::Assign(const TPersistent* source)
{
    if (const auto* other = dynamic_cast<const TPavexTableCollectionItem*>(source)) {
        m_Attributes->Assign(other->m_Attributes.get());
        m_AttributeStrings->Assign(other->m_AttributeStrings.get());
        return;
    }
    TCollectionItem::Assign(source);
}

PAVEX_DEFINE_CLASS(TPavexTableCollection)

TPavexTableCollection::~TPavexTableCollection() = default;

TPavexTable* TPavexTableCollection::GetTable() const
{
    // Null when the collection has no owner or belongs to something other than a table.
    return dynamic_cast<TPavexTable*>(GetOwner());
}

// A new item starts with a copy of the table's attributes. They must therefore be set before items
// are added, and a later change to the table does not reach items that exist.
TPavexTableCollectionItem* TPavexTableCollection::AddItem()
{
    auto* item = static_cast<TPavexTableCollectionItem*>(TCollection::Add());
    if (TPavexTable* table = GetTable())
        item->Attributes()->Assign(table->Attributes());
    return item;
}

PAVEX_DEFINE_CLASS(TPavexTableSizedCollection)
TPavexTableSizedCollection::~TPavexTableSizedCollection() = default;

PAVEX_DEFINE_CLASS_PROPERTIES(TPavexTableSizedCollectionItem,
                              Published::Bool<&TPavexTableSizedCollectionItem::NoResize,
                                              &TPavexTableSizedCollectionItem::SetNoResize>(
                                  "NoResize", PropOptions().Default(0)))

TPavexTableSizedCollectionItem::~TPavexTableSizedCollectionItem() = default;

// "noresize" is a bare word without a value, so it is looked up as a whole string. Its absence
// does not reset the flag.
void TPavexTableSizedCollectionItem::ParseAttributes(const TStrings& attributes)
{
    TPavexTableCollectionItem::ParseAttributes(attributes);
    if (attributes.IndexOf("noresize") >= 0)
        m_NoResize = true;
}

PAVEX_DEFINE_CLASS(TPavexTableColumn)
TPavexTableColumn::~TPavexTableColumn() = default;

PAVEX_DEFINE_CLASS(TPavexTableColumnCollection)
TPavexTableColumnCollection::~TPavexTableColumnCollection() = default;

// AddItem copied the table's width too. Without the reset, a table of width 600 would give each
// new column a width of 600. The other copied values, such as the alignment, stay.
TPavexTableColumn* TPavexTableColumnCollection::Add()
{
    auto* column = static_cast<TPavexTableColumn*>(AddItem());
    column->Attributes()->SetWidthType(TPavexTableSizeType::stAuto);
    column->Attributes()->SetWidth(0);
    return column;
}

PAVEX_DEFINE_CLASS(TPavexTableRowCollection)
TPavexTableRowCollection::~TPavexTableRowCollection() = default;

// As for columns, but it is the table's height that must not pass to every row.
TPavexTableRow* TPavexTableRowCollection::Add()
{
    auto* row = static_cast<TPavexTableRow*>(AddItem());
    row->Attributes()->SetHeightType(TPavexTableSizeType::stAuto);
    row->Attributes()->SetHeight(0);
    return row;
}

PAVEX_DEFINE_CLASS(TPavexTableRow)

TPavexTableRow::TPavexTableRow(TCollection* collection)
    : TPavexTableSizedCollectionItem(collection), m_Cells(std::make_unique<TPavexTableCellCollection>(this))
{
}

TPavexTableRow::~TPavexTableRow()
{
    // The cells go first, while the other members of the row, their owner, still stand.
    m_Cells.reset();
}

void TPavexTableRow::Assign(const TPersistent* source)
{
    // The shared part is copied for any kind of item; the cells follow only when the source is a
    // row as well.
    TPavexTableSizedCollectionItem::Assign(source);
    if (const auto* row = dynamic_cast<const TPavexTableRow*>(source))
        m_Cells->Assign(row->m_Cells.get());
}

// The cells are not a published property of the row. They travel as a binary property named
// "Cells", written only when the row has some.
void TPavexTableRow::DefineProperties(TFiler& filer)
{
    TPavexTableSizedCollectionItem::DefineProperties(filer);
    filer.DefineBinaryProperty(
        "Cells", [this](TStream& stream) { LoadFromStream(m_Cells.get(), stream, true); },
        [this](TStream& stream) { SaveToStream(m_Cells.get(), stream); }, m_Cells->Count() > 0);
}

PAVEX_DEFINE_CLASS(TPavexTableCellCollection)

TPavexTableCellCollection::TPavexTableCellCollection(TPersistent* row)
    : TPavexTableCollection(row, TPavexTableCell::StaticClass())
{
}

TPavexTableCellCollection::~TPavexTableCellCollection() = default;

// The owner of the cells is a row, not a table, so the way leads from the row to the collection it
// is in and from there to the table. A row outside a collection gives null.
TPavexTable* TPavexTableCellCollection::GetTable() const
{
    auto* row = dynamic_cast<TPavexTableRow*>(GetOwner());
    if (row == nullptr)
        return nullptr;
    auto* rows = dynamic_cast<TPavexTableCollection*>(row->Collection());
    return rows != nullptr ? rows->GetTable() : nullptr;
}

// A cell drops both sizes that AddItem may have copied, as its size is neither the table's width
// nor its height.
TPavexTableCell* TPavexTableCellCollection::Add()
{
    auto* cell = static_cast<TPavexTableCell*>(AddItem());
    cell->Attributes()->SetWidthType(TPavexTableSizeType::stAuto);
    cell->Attributes()->SetWidth(0);
    cell->Attributes()->SetHeightType(TPavexTableSizeType::stAuto);
    cell->Attributes()->SetHeight(0);
    return cell;
}

TPavexTableCell* TPavexTableCellCollection::Items(std::int32_t index) const
{
    // The cast holds because the constructor names TPavexTableCell as the item class of this
    // collection.
    return static_cast<TPavexTableCell*>(TCollection::Items(index));
}

using O = TPavexTableCellContentObject;
PAVEX_DEFINE_CLASS_PROPERTIES(TPavexTableCellContentObject, Published::String<&O::Tag, &O::SetTag>("Tag"),
                              Published::Class<&O::Attributes, &O::SetAttributes>("Attributes",
                                                                                   TStringList::StaticClass()),
                              Published::String<&O::Content, &O::SetContent>("Content"))

TPavexTableCellContentObject::TPavexTableCellContentObject(TCollection* collection)
    : TCollectionItem(collection), m_Attributes(std::make_unique<TStringList>())
{
    // Kept in the same way as the lists the parser passes on: sorted and without regard to case.
    SortedAttributeList(*m_Attributes);
}

TPavexTableCellContentObject::~TPavexTableCellContentObject() = default;

void TPavexTableCellContentObject::Assign(const TPersistent* source)
{
    if (const auto* other = dynamic_cast<const TPavexTableCellContentObject*>(source)) {
        m_Tag = other->m_Tag;
        m_Attributes->Assign(other->m_Attributes.get());
        m_Content = other->m_Content;
        return;
    }
    TCollectionItem::Assign(source);
}

PAVEX_DEFINE_CLASS(TPavexTableCellContentCollection)
TPavexTableCellContentCollection::~TPavexTableCellContentCollection() = default;

using Cl = TPavexTableCell;
// Spans default to 1, the smallest value ParseAttributes lets through, while MaxLines defaults to
// 0.
PAVEX_DEFINE_CLASS_PROPERTIES(
    TPavexTableCell, Published::Integer<&Cl::ColSpan, &Cl::SetColSpan>("ColSpan", PropOptions().Default(1)),
    Published::Integer<&Cl::RowSpan, &Cl::SetRowSpan>("RowSpan", PropOptions().Default(1)),
    Published::Integer<&Cl::MaxLines, &Cl::SetMaxLines>("MaxLines", PropOptions().Default(0)),
    Published::Enumeration<&Cl::EllipsisPos, &Cl::SetEllipsisPos>("EllipsisPos", &ELLIPSIS_POS_INFO,
                                                                 PropOptions().Default(0)),
    Published::Class<&Cl::ContentObjects, &Cl::SetContentObjects>("ContentObjects",
                                                                  TPavexTableCellContentCollection::StaticClass()))

TPavexTableCell::TPavexTableCell(TCollection* collection)
    : TPavexTableCollectionItem(collection), m_ContentObjects(std::make_unique<TPavexTableCellContentCollection>(this))
{
}

TPavexTableCell::~TPavexTableCell()
{
    // The content objects have this cell as their owner, so they go before its other members.
    m_ContentObjects.reset();
}

// Null for a cell without a collection, or in one that no row owns.
TPavexTableRow* TPavexTableCell::Row() const
{
    return Collection() != nullptr ? dynamic_cast<TPavexTableRow*>(Collection()->GetOwner()) : nullptr;
}

void TPavexTableCell::ParseAttributes(const TStrings& attributes)
{
    TPavexTableCollectionItem::ParseAttributes(attributes);
    std::string value;
    if (AttributeValue(attributes, "colspan", value))
        m_ColSpan = StrToIntDef(value, 1);
    // The lower bound of 1 matters to RebuildGrid: a cell with a span of 0 would fill no slot, not
    // even its own. "colspan=0" and text that is no number both end as 1.
    m_ColSpan = std::max(m_ColSpan, 1);
    if (AttributeValue(attributes, "rowspan", value))
        m_RowSpan = StrToIntDef(value, 1);
    m_RowSpan = std::max(m_RowSpan, 1);
    // An explicit "maxlines" goes before "nowrap", which is short for one line. With both given,
    // "nowrap" has no effect.
    if (AttributeValue(attributes, "maxlines", value))
        m_MaxLines = StrToIntDef(value, 0);
    else if (attributes.IndexOf("nowrap") >= 0)
        m_MaxLines = 1;
    m_MaxLines = std::max(m_MaxLines, 0);
    // Words other than these two leave the position as it was.
    if (AttributeValue(attributes, "ellipsis", value)) {
        if (SameText(value, "begin"))
            m_EllipsisPos = TEllipsisPos::epBegin;
        else if (SameText(value, "middle"))
            m_EllipsisPos = TEllipsisPos::epMiddle;
    }
}

void TPavexTableCell::Assign(const TPersistent* source)
{
    TPavexTableCollectionItem::Assign(source);
    if (const auto* other = dynamic_cast<const TPavexTableCell*>(source)) {
        Column = other->Column;
        m_ColSpan = other->m_ColSpan;
        m_RowSpan = other->m_RowSpan;
        m_MaxLines = other->m_MaxLines;
    }
}

// ---- The parser ------------------------------------------------------------------------------------

TPavexTableDefinitionParser::TPavexTableDefinitionParser(TPavexTable& table) : m_Table(table)
{
    // Sorted once here; AttributeList clears the strings for each tag and fills the same list
    // again.
    SortedAttributeList(m_Attributes);
}

TPavexTableDefinitionParser::~TPavexTableDefinitionParser() = default;

// The parser lives as long as its table and is run for each new definition. The pointers of the
// last run lead to items that ClearModel has deleted, so they are dropped before the scan starts.
void TPavexTableDefinitionParser::Parse(const std::string& text)
{
    m_Element = teNone;
    m_Column = nullptr;
    m_Row = nullptr;
    m_Cell = nullptr;
    TPavexMiniHtmlParser::Parse(text);
}

// The tokens of one tag work together: the name selects m_Element, and the attributes and text
// that come after it go to that element.
void TPavexTableDefinitionParser::DoToken(int kind, const std::string& text, bool& continueScan)
{
    TPavexMiniHtmlParser::DoToken(kind, text, continueScan);
    switch (kind) {
    case tkTagName: TagName(text, continueScan); break;
    case tkAttributes: AttributeList(text); break;
    case tkContent: ContentText(text); break;
    default: break;
    }
}

// Creates the item for a tag and makes it the current element. Each branch sets the pointer before
// m_Element, so the element always names a pointer that is set. At a limit the scan stops, and
// what was built so far stays.
void TPavexTableDefinitionParser::TagName(const std::string& name, bool& continueScan)
{
    if (SameText(name, "table")) {
        // Forgetting the row means that a "td" needs a new "tr" first, also after a second "table"
        // tag.
        m_Column = nullptr;
        m_Row = nullptr;
        m_Cell = nullptr;
        m_Table.Columns()->ProportionalCount = 0;
        m_Table.Rows()->ProportionalCount = 0;
        m_Element = teTable;
    } else if (SameText(name, "col")) {
        if (m_Table.Columns()->Count() >= TPavexTable::MAX_COLUMNS) {
            continueScan = false;
            return;
        }
        m_Column = m_Table.Columns()->Add();
        m_Element = teColumn;
    } else if (SameText(name, "tr")) {
        if (m_Table.Rows()->Count() >= TPavexTable::MAX_ROWS) {
            continueScan = false;
            return;
        }
        m_Row = m_Table.Rows()->Add();
        m_Element = teRow;
    } else if (SameText(name, "td")) {
        // A cell has no place without a row, so the definition ends here.
        if (m_Row == nullptr) {
            continueScan = false;
            return;
        }
        // A cell may bring a new column with it, so a row is full only when it has as many cells
        // as columns and no column can be added.
        if (m_Row->Cells()->Count() >= m_Table.Columns()->Count() &&
            m_Table.Columns()->Count() >= TPavexTable::MAX_COLUMNS) {
            continueScan = false;
            return;
        }
        m_Cell = m_Row->Cells()->Add();
        m_Element = teCell;
        // Makes "col" tags optional: the third "td" of a row in a table of two columns adds a
        // third column. Only cells are counted here; room taken by spans is seen to in
        // RebuildGrid.
        if (m_Table.Columns()->Count() < m_Row->Cells()->Count())
            m_Table.Columns()->Add();
    } else if (SameText(name, "/table")) {
        m_Element = teEndOfTable;
        continueScan = false;
    } else if ((m_Element == teCell || m_Element == teContentObject) && m_Cell != nullptr) {
        // Other tags inside a cell become content objects. Text after such a tag goes to the
        // object and no longer to the cell.
        TPavexTableCellContentObject* object = m_Cell->ContentObjects()->Add();
        object->SetTag(name);
        m_Element = teContentObject;
    } else {
        // Attributes and text of an unknown tag outside a cell are dropped. The row pointer stays,
        // so a later "td" still finds its row.
        m_Element = teNone;
    }
}

// The text has one attribute per line. In "width=5\r\nnowrap" the first line ends at 7, the next
// starts at 9 and ends at 15, the end of the text. Empty lines are skipped.
void TPavexTableDefinitionParser::AttributeList(const std::string& text)
{
    m_Attributes.Clear();
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find("\r\n", start);
        if (end == std::string::npos)
            end = text.size();
        if (end > start)
            m_Attributes.Add(text.substr(start, end - start));
        start = end + 2;
    }
    switch (m_Element) {
    case teTable: {
        // This comes before the tags inside the table are seen, so the columns and rows added for
        // them copy the finished attributes.
        m_Table.Attributes()->ParseAttributes(m_Attributes);
        std::string value;
        if (AttributeValue(m_Attributes, "border", value))
            m_Table.SetBorder(StrToIntDef(value, 0));
        if (AttributeValue(m_Attributes, "cellspacing", value))
            m_Table.SetCellSpacing(StrToIntDef(value, 0));
        // The whole list is kept as text too, with border and cell spacing in it.
        m_Table.AttributeStrings()->Assign(&m_Attributes);
        break;
    }
    case teColumn:
        m_Column->ParseAttributes(m_Attributes);
        // Adds up shares, not columns: widths of "2*" and "*" make a count of 3. Columns added
        // without a "col" tag are auto and add nothing.
        if (m_Column->Attributes()->WidthType() == TPavexTableSizeType::stProportional)
            m_Table.Columns()->ProportionalCount += m_Column->Attributes()->Width();
        break;
    case teRow:
        m_Row->ParseAttributes(m_Attributes);
        // Rows are summed in the same way, by height.
        if (m_Row->Attributes()->HeightType() == TPavexTableSizeType::stProportional)
            m_Table.Rows()->ProportionalCount += m_Row->Attributes()->Height();
        break;
    case teCell:
        m_Cell->ParseAttributes(m_Attributes);
        break;
    case teContentObject: {
        TPavexTableCellContentCollection* objects = m_Cell->ContentObjects();
        // TagName has just added the object at the end of the collection, so the last one is the
        // one meant.
        objects->Items(objects->Count() - 1)->SetAttributes(&m_Attributes);
        break;
    }
    default:
        break;
    }
}

// Text goes to the element opened last. With no known element, or after "/table", it is ignored.
void TPavexTableDefinitionParser::ContentText(const std::string& text)
{
    switch (m_Element) {
    case teTable: m_Table.SetContent(text); break;
    case teColumn: m_Column->SetContent(text); break;
    case teRow: m_Row->SetContent(text); break;
    case teCell: m_Cell->SetContent(text); break;
    case teContentObject: {
        TPavexTableCellContentCollection* objects = m_Cell->ContentObjects();
        objects->Items(objects->Count() - 1)->SetContent(text);
        break;
    }
    default: break;
    }
}

// ---- The table -------------------------------------------------------------------------------------

using T = TPavexTable;
PAVEX_DEFINE_CLASS_PROPERTIES(
    TPavexTable,
    Published::Class<&T::Columns, &T::SetColumns>("Columns", TPavexTableColumnCollection::StaticClass()),
    Published::Class<&T::Rows, &T::SetRows>("Rows", TPavexTableRowCollection::StaticClass()),
    Published::Class<&T::Attributes, &T::SetAttributes>("Attributes", TPavexTableElementAttributes::StaticClass()),
    Published::Class<&T::AttributeStrings, &T::SetAttributeStrings>("AttributeStrings", TStringList::StaticClass()),
    Published::String<&T::TableDefinition, &T::SetTableDefinition>("TableDefinition"),
    Published::Integer<&T::Border, &T::SetBorder>("Border", PropOptions().Default(0)),
    Published::Integer<&T::CellSpacing, &T::SetCellSpacing>("CellSpacing", PropOptions().Default(0)))

TPavexTable::TPavexTable(TComponent* owner)
    : TComponent(owner), m_Columns(std::make_unique<TPavexTableColumnCollection>(this)),
      m_Rows(std::make_unique<TPavexTableRowCollection>(this)),
      m_Attributes(std::make_unique<TPavexTableElementAttributes>()),
      m_AttributeStrings(std::make_unique<TStringList>()),
      m_Parser(std::make_unique<TPavexTableDefinitionParser>(*this))
{
    SortedAttributeList(*m_AttributeStrings);
    // Has to come last: parsing writes into the collections, attributes and strings made above.
    SetTableDefinition(DEFAULT_DEFINITION);
}

TPavexTable::~TPavexTable()
{
    // The grid points at cells owned by the rows, so it is emptied before they are destroyed.
    m_Grid.clear();
    m_Rows.reset();
    m_Columns.reset();
}

void TPavexTable::SetTableDefinition(const std::string& definition)
{
    // Setting the same text again does nothing, so changes made directly to the columns or rows
    // are not undone by it.
    if (definition == m_TableDefinition)
        return;
    m_TableDefinition = definition;
    // While a stream is being read, the text is only stored. Parsing now would clear collections
    // that come from the same stream; Loaded does what is left to do.
    if (Reading())
        return;
    Reparse();
    Layout();
}

void TPavexTable::ClearModel()
{
    // Emptied before the rows, so that no pointer to a deleted cell is left in it.
    m_Grid.clear();
    m_Border = 0;
    m_CellSpacing = 0;
    m_AttributeStrings->Clear();
    m_Attributes->Clear();
    m_Content.clear();
    m_Rows->Clear();
    m_Columns->Clear();
    m_Columns->ProportionalCount = 0;
    m_Rows->ProportionalCount = 0;
}

void TPavexTable::Reparse()
{
    ClearModel();
    try {
        m_Parser->Parse(m_TableDefinition);
    } catch (const EPavexMiniHtmlParserError&) {
        // The table keeps what was read before the error.
    }
    // Needed after an error as well, since the rows and cells read up to that point are kept.
    RebuildGrid();
}

// Places the cells of each row from left to right in the free slots, and starts over with more
// columns when a row does not fit. Take two columns, with A (rowspan 2) and B in the first row, C
// and D in the second. A fills slot 0 of both rows, C gets slot 1 and D is left over. One column
// is added, and the next pass puts D in slot 2.
void TPavexTable::RebuildGrid()
{
    std::int32_t firstPassColumns = -1;
    // Ends because each further pass follows either a new column, of which there are at most
    // MAX_COLUMNS, or the removal of the cells that did not fit.
    for (;;) {
        m_Grid.clear();
        const std::int32_t rowCount = m_Rows->Count();
        const std::int32_t columnCount = m_Columns->Count();
        // Without rows or columns the grid stays empty, and CellGrid answers null for every
        // position.
        if (rowCount == 0 || columnCount == 0)
            return;
        if (firstPassColumns < 0)
            firstPassColumns = columnCount;
        m_Grid.assign(static_cast<std::size_t>(rowCount),
                      std::vector<TPavexTableCell*>(static_cast<std::size_t>(columnCount), nullptr));
        // A row number of -1 means that all rows fitted. The first row that overflows ends the
        // pass, as the placing has to be done again anyway.
        std::int32_t overflowRow = -1;
        std::int32_t unplaced = 0;
        for (std::int32_t r = 0; r < rowCount && overflowRow < 0; ++r) {
            TPavexTableRow* row = m_Rows->Items(r);
            TPavexTableCellCollection* cells = row->Cells();
            std::int32_t next = 0;
            for (std::int32_t c = 0; c < columnCount; ++c) {
                // A slot is taken when a span from a row above or from the left covers it. The
                // cell then waits for the next free slot.
                if (m_Grid[static_cast<std::size_t>(r)][static_cast<std::size_t>(c)] != nullptr ||
                    next >= cells->Count())
                    continue;
                TPavexTableCell* cell = cells->Items(next++);
                TPavexTableElementAttributes* attributes = cell->Attributes();
                // A cell without its own alignment takes the first one set in its column, its row
                // or the table, in that order. The result is stored in the cell, so a further pass
                // finds it set and leaves it.
                if (attributes->Align() == TPavexTableHorizontalAlign::haNone) {
                    for (const TPavexTableHorizontalAlign candidate :
                         {m_Columns->Items(c)->Attributes()->Align(), row->Attributes()->Align(), m_Attributes->Align()})
                        if (candidate != TPavexTableHorizontalAlign::haNone) {
                            attributes->SetAlign(candidate);
                            break;
                        }
                }
                // For the vertical alignment the row is asked before the column.
                if (attributes->VAlign() == TPavexTableVerticalAlign::vaNone) {
                    for (const TPavexTableVerticalAlign candidate :
                         {row->Attributes()->VAlign(), m_Columns->Items(c)->Attributes()->VAlign(),
                          m_Attributes->VAlign()})
                        if (candidate != TPavexTableVerticalAlign::vaNone) {
                            attributes->SetVAlign(candidate);
                            break;
                        }
                }
                cell->Column = c;
                // The sum is taken in 64 bits because a span may be as large as an int32 allows.
                // Starting at column 1, a span of 2147483647 would overflow; here it is cut to
                // columnCount.
                const std::int32_t lastColumn =
                    static_cast<std::int32_t>(std::min<std::int64_t>(static_cast<std::int64_t>(c) + cell->ColSpan(), columnCount));
                const std::int32_t lastRow =
                    static_cast<std::int32_t>(std::min<std::int64_t>(static_cast<std::int64_t>(r) + cell->RowSpan(), rowCount));
                // Slots that an earlier cell holds stay with it when spans overlap. The others get
                // this cell, so one cell can appear in many slots.
                for (std::int32_t rr = r; rr < lastRow; ++rr)
                    for (std::int32_t cc = c; cc < lastColumn; ++cc)
                        if (m_Grid[static_cast<std::size_t>(rr)][static_cast<std::size_t>(cc)] == nullptr)
                            m_Grid[static_cast<std::size_t>(rr)][static_cast<std::size_t>(cc)] = cell;
            }
            if (next < cells->Count()) {
                overflowRow = r;
                unplaced = cells->Count() - next;
            }
        }
        if (overflowRow < 0)
            return;
        // Before placing again with more columns, spans stop where the first
        // pass's columns ended, so that the new columns are not swallowed.
        for (std::int32_t r = 0; r < rowCount; ++r) {
            TPavexTableCellCollection* cells = m_Rows->Items(r)->Cells();
            for (std::int32_t i = 0; i < cells->Count(); ++i) {
                TPavexTableCell* cell = cells->Items(i);
                // A cell at column 0 with a span of 5, in a table that began with 2 columns, is
                // cut to 2; at column 1 it would be cut to 1. The new columns then stay free for
                // the cells left over.
                const std::int32_t limit = std::max(1, firstPassColumns - cell->Column);
                if (cell->ColSpan() > limit)
                    cell->SetColSpan(limit);
            }
        }
        const std::int32_t room = MAX_COLUMNS - columnCount;
        if (room <= 0) {
            // At the cap: the cells that found no place are dropped.
            TPavexTableCellCollection* cells = m_Rows->Items(overflowRow)->Cells();
            // Cells are placed in order, so the ones without a slot are the last of their row.
            for (std::int32_t i = 0; i < unplaced; ++i)
                cells->Delete(cells->Count() - 1);
            // Another pass is needed, since the rows below this one have not been placed yet.
            continue;
        }
        // Never goes past MAX_COLUMNS. If more cells are left over than there is room, the pass
        // after this finds the table at the cap and drops the rest.
        for (std::int32_t i = 0; i < std::min(unplaced, room); ++i)
            m_Columns->Add();
    }
}

// Null for a position outside the grid and for a slot that no cell covers. A cell with spans is
// returned for each slot it holds; its Column tells where it starts.
TPavexTableCell* TPavexTable::CellGrid(std::int32_t row, std::int32_t column) const
{
    if (row < 0 || row >= static_cast<std::int32_t>(m_Grid.size()))
        return nullptr;
    const auto& slots = m_Grid[static_cast<std::size_t>(row)];
    if (column < 0 || column >= static_cast<std::int32_t>(slots.size()))
        return nullptr;
    return slots[static_cast<std::size_t>(column)];
}

void TPavexTable::Assign(const TPersistent* source)
{
    if (const auto* table = dynamic_cast<const TPavexTable*>(source)) {
        // Only the text is taken over, and this table builds its own model from it, so the two
        // never share cells. Changes made directly to the source's collections are not in the text
        // and do not come along.
        SetTableDefinition(table->m_TableDefinition);
        return;
    }
    TComponent::Assign(source);
}

void TPavexTable::Loaded()
{
    TComponent::Loaded();
    // The streamed collections stand; only the derived state is rebuilt.
    m_Columns->ProportionalCount = 0;
    // The count is a sum that parsing would have built up tag by tag. Here it is taken from the
    // loaded columns, where "2*" and "*" again give 3.
    for (std::int32_t i = 0; i < m_Columns->Count(); ++i)
        if (m_Columns->Items(i)->Attributes()->WidthType() == TPavexTableSizeType::stProportional)
            m_Columns->ProportionalCount += m_Columns->Items(i)->Attributes()->Width();
    m_Rows->ProportionalCount = 0;
    for (std::int32_t i = 0; i < m_Rows->Count(); ++i)
        if (m_Rows->Items(i)->Attributes()->HeightType() == TPavexTableSizeType::stProportional)
            m_Rows->ProportionalCount += m_Rows->Items(i)->Attributes()->Height();
    // The grid consists of pointers and must be made from the loaded cells. It comes before
    // Layout, in the same order as in SetTableDefinition.
    RebuildGrid();
    Layout();
}

} // namespace Pavex
