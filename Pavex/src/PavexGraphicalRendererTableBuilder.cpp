/*
 * Turns the cells of a table into renderers, one per cell, and keeps them with their text ranges
 * in records looked up by cell. Build reads the table's style and hands the cells row by row to
 * BuildCell, which joins the text, lets tags add objects, divides the result into stretches and
 * applies the styles from table to cell to tag. Overall steps go through Do methods, which call
 * the class's own method and then the matching event. Building or changing the table clears the
 * records, so renderers and ranges obtained earlier are gone.
 */
#include <Pavex/PavexColorTools.h>
#include <Pavex/PavexGraphicalRendererTableBuilder.h>
#include <Pavex/PavexMiscStrings.h>

#include <cstdlib>

namespace Pavex {

// ---- Styles ---------------------------------------------------------------------------------

TStyleObject::TStyleObject()
{
    // Lets attribute names match in whatever case the markup wrote them.
    Attributes.SetCaseSensitive(false);
}

TStyleObject::TStyleObject(const TStyleObject& other)
{
    Attributes.SetCaseSensitive(false);
    Assign(other);
}

TStyleObject& TStyleObject::operator=(const TStyleObject& other)
{
    Assign(other);
    return *this;
}

TStyleObject::~TStyleObject() = default;

void TStyleObject::Assign(const TStyleObject& source)
{
    if (&source == this)
        return;
    Attributes.Assign(&source.Attributes);
    Flags = source.Flags;
    State.Assign(source.State);
}

void TStyleObject::Clear()
{
    Attributes.Clear();
    State = TCanvasState();
    Flags = 0;
}

// Reads the attributes named prefix plus a fixed word. Those present change State and set their
// bits in Flags; the others leave both alone. Flags is not reset, so a style copied from another
// keeps the bits it inherited.
void TStyleObject::Parse(const std::string& prefix)
{
    auto value = [this, &prefix](const char* name, std::string& text) {
        const std::int32_t index = Attributes.IndexOfName(prefix + name);
        if (index < 0)
            return false;
        text = Attributes.ValueFromIndex(index);
        return true;
    };
    std::string text;
    if (value("face", text)) {
        State.StateFont.Name = text;
        Flags |= CanvasStateBit(cseFontName);
    }
    if (value("style", text)) {
        SetFromText(text, FONT_STYLE_INFO, State.StateFont.Style);
        Flags |= CanvasStateBit(cseFontStyleAdd);
    }
    if (value("size", text)) {
        // A size that is not a number keeps the current one, though the flag is set all the same.
        State.StateFont.SetSize(StrToIntDef(text, State.StateFont.Size()));
        Flags |= CanvasStateBit(cseFontSize);
    }
    if (value("color", text)) {
        try {
            // Parsed before anything is assigned, so a failing colour leaves font, pen and flags
            // as they were.
            const Color color = ParseColor(text);
            State.StateFont.FontColor = color;
            State.StatePen.PenColor = color;
            Flags |= CanvasStateBit(cseFontColor) | CanvasStateBit(csePenColor);
        } catch (const EConvertError&) {
            // A colour that does not convert is ignored.
        }
    }
    if (value("bgcolor", text)) {
        try {
            State.StateBrush.BrushColor = ParseColor(text);
            // A clear brush paints nothing, so a background colour needs a solid one to show.
            if (State.StateBrush.Style == TBrushStyle::bsClear)
                State.StateBrush.Style = TBrushStyle::bsSolid;
            Flags |= CanvasStateBit(cseBrushColor);
        } catch (const EConvertError&) {
        }
    }
}

// ---- Cell records ---------------------------------------------------------------------------------

TCellObjectRecordList::~TCellObjectRecordList()
{
    // Has to happen in this destructor: once the base destructor runs, a virtual call no longer
    // reaches the DisposeItem below, and the renderers and ranges would not be deleted.
    Clear();
}

// A record owns its renderer and ranges. They are deleted first, because the record itself must
// not be touched after the base has disposed of it.
void TCellObjectRecordList::DisposeItem(void* item)
{
    auto* record = static_cast<TCellRecord*>(item);
    delete record->Renderer;
    delete record->Ranges;
    TObjectRecordList::DisposeItem(item);
}

// ---- The builder -------------------------------------------------------------------------------------

TPavexTableBuilder::TPavexTableBuilder(TPavexTable* table) : m_Table(table)
{
}

TPavexTableBuilder::~TPavexTableBuilder() = default;

void TPavexTableBuilder::SetTable(TPavexTable* table)
{
    if (table == m_Table)
        return;
    m_Table = table;
    // The records are keyed by cells of the previous table. The new table is not built here; that
    // takes a call to Build.
    Clear();
}

void TPavexTableBuilder::Clear()
{
    m_CellRecords.Clear();
}

// Gives null for a cell that has not been built. The two lookups below pass that null on.
TCellRecord* TPavexTableBuilder::FindRecord(const TPavexTableCell* cell)
{
    std::int32_t index = -1;
    if (!m_CellRecords.FindRecord(cell, index))
        return nullptr;
    return m_CellRecords.Record(index);
}

TGraphicalRenderer* TPavexTableBuilder::CellRenderer(const TPavexTableCell* cell)
{
    TCellRecord* record = FindRecord(cell);
    return record != nullptr ? record->Renderer : nullptr;
}

TRangeList* TPavexTableBuilder::CellRanges(const TPavexTableCell* cell)
{
    TCellRecord* record = FindRecord(cell);
    return record != nullptr ? record->Ranges : nullptr;
}

// Meant for the tag object step: BuildCell sets callback.Position to the tag's place just for
// DoGetTagObject and keeps it at -1 otherwise.
TGraphicalObject* TPavexTableBuilder::AddTagObject(TBuilderCallbackObject& callback, const TClass* objectClass)
{
    PAVEX_PRE(callback.Renderer != nullptr, "Assigned(ACallback.Renderer)");
    return callback.Renderer->AddGraphicalObject(callback.Position, objectClass);
}

std::unique_ptr<TGraphicalRenderer> TPavexTableBuilder::CreateRenderer()
{
    return std::make_unique<TGraphicalRenderer>();
}

// BuildCell comes here twice for a cell with content, before the text and again before the styles,
// so the settings must bear repeating. A false result the first time leaves the cell without text.
bool TPavexTableBuilder::CellPrepare(TBuilderCallbackObject& callback)
{
    TGraphicalRenderer& renderer = *callback.Renderer;
    const TPavexTableCell& cell = *callback.Cell;
    renderer.SetMaxLines(cell.MaxLines());
    renderer.EllipsisPos = cell.EllipsisPos();
    switch (cell.Attributes()->VAlign()) {
    case TPavexTableVerticalAlign::vaMiddle: renderer.VerticalAlign = 1; break;
    case TPavexTableVerticalAlign::vaBottom:
    // Baseline is handled as bottom. The numbers 1 and 2 are the ones the wrap layout tests for
    // middle and bottom.
    case TPavexTableVerticalAlign::vaBaseLine: renderer.VerticalAlign = 2; break;
    default: renderer.VerticalAlign = 0; break;
    }
    return true;
}

// Asked before a tag's text, its object and its style. A refusal suppresses the first two; the
// style step does not look at the result.
bool TPavexTableBuilder::TagPrepare(TBuilderCallbackObject&)
{
    return true;
}

void TPavexTableBuilder::GetTagText(TBuilderCallbackObject& callback, std::string& text)
{
    // Content is null while a callback concerns the cell as a whole.
    if (callback.Content != nullptr && callback.Content->Tag() == "br")
        text = "\r\n";
}

void TPavexTableBuilder::GetTagObject(TBuilderCallbackObject&)
{
}

void TPavexTableBuilder::GetCellStyle(TBuilderCallbackObject&, TStyleObject&)
{
}

void TPavexTableBuilder::GetTagStyle(TBuilderCallbackObject&, TStyleObject&)
{
}

// Runs last, because the paragraphs that receive the alignment come from the finished text.
void TPavexTableBuilder::CellReady(TBuilderCallbackObject& callback)
{
    std::uint8_t alignment = paLeft;
    switch (callback.Cell->Attributes()->Align()) {
    case TPavexTableHorizontalAlign::haCenter: alignment = paCenter; break;
    case TPavexTableHorizontalAlign::haRight: alignment = paRight; break;
    case TPavexTableHorizontalAlign::haJustify: alignment = paJustify; break;
    default: break;
    }
    TGraphicalRenderer& renderer = *callback.Renderer;
    for (std::int32_t i = 0; i < renderer.ParagraphCount(); ++i)
        renderer.Paragraphs(i)->SetAlignment(alignment);
}

std::string TPavexTableBuilder::GetValueText()
{
    return std::string();
}

// The class's own method decides first and the event follows with its result. The other Do methods
// keep the same order, so an event works on what the method has left.
bool TPavexTableBuilder::DoCellPrepare(TBuilderCallbackObject& callback)
{
    bool result = CellPrepare(callback);
    if (OnCellPrepare)
        OnCellPrepare(*this, callback, result);
    return result;
}

bool TPavexTableBuilder::DoTagPrepare(TBuilderCallbackObject& callback)
{
    bool result = TagPrepare(callback);
    if (OnTagPrepare)
        OnTagPrepare(*this, callback, result);
    return result;
}

void TPavexTableBuilder::DoGetTagText(TBuilderCallbackObject& callback, std::string& text)
{
    GetTagText(callback, text);
    if (OnGetTagText)
        OnGetTagText(*this, callback, text);
}

void TPavexTableBuilder::DoGetTagObject(TBuilderCallbackObject& callback)
{
    GetTagObject(callback);
    if (OnGetTagObject)
        OnGetTagObject(*this, callback);
}

void TPavexTableBuilder::DoGetCellStyle(TBuilderCallbackObject& callback, TStyleObject& style)
{
    GetCellStyle(callback, style);
    if (OnGetCellStyle)
        OnGetCellStyle(*this, callback, style);
}

void TPavexTableBuilder::DoGetTagStyle(TBuilderCallbackObject& callback, TStyleObject& style)
{
    GetTagStyle(callback, style);
    if (OnGetTagStyle)
        OnGetTagStyle(*this, callback, style);
}

void TPavexTableBuilder::DoCellReady(TBuilderCallbackObject& callback)
{
    CellReady(callback);
    if (OnCellReady)
        OnCellReady(*this, callback);
}

void TPavexTableBuilder::Build()
{
    // Comes before the test for a table, so a builder without one ends up empty.
    Clear();
    m_Style.Clear();
    if (m_Table == nullptr)
        return;
    m_Style.Attributes.Assign(m_Table->AttributeStrings());
    m_Style.Parse("");
    // One callback object serves all cells; BuildCell sets its cell, content, renderer and
    // position anew at the start.
    TBuilderCallbackObject callback;
    TPavexTableRowCollection* rows = m_Table->Rows();
    for (std::int32_t r = 0; r < rows->Count(); ++r) {
        TPavexTableCellCollection* cells = rows->Items(r)->Cells();
        for (std::int32_t c = 0; c < cells->Count(); ++c)
            BuildCell(*cells->Items(c), callback);
    }
}

// Builds one cell and stores its record at the end. Until then the two smart pointers own the
// renderer and the ranges, so an exception from an event frees them. During the events
// CellRenderer does not find this cell yet; they have to use callback.Renderer.
void TPavexTableBuilder::BuildCell(TPavexTableCell& cell, TBuilderCallbackObject& callback)
{
    std::unique_ptr<TGraphicalRenderer> renderer = CreateRenderer();
    renderer->SetDefaultState(m_Style.State);
    auto ranges = std::make_unique<TRangeList>();
    auto store = [&] {
        auto* record = static_cast<TCellRecord*>(m_CellRecords.AddRecord(&cell));
        record->Renderer = renderer.release();
        record->Ranges = ranges.release();
    };
    callback.Cell = &cell;
    callback.Content = nullptr;
    callback.Renderer = renderer.get();
    callback.Position = -1;
    if (!DoCellPrepare(callback)) {
        // A refused cell still gets a record, with a renderer that has received no text and an
        // empty range list.
        store();
        return;
    }

    // The text: the cell's own content, then each tag's text and content.
    TPavexTableCellContentCollection* objects = cell.ContentObjects();
    const std::int32_t tagCount = objects->Count();
    std::string text = cell.Content();
    std::size_t lead = 0;
    // Compared as unsigned, or bytes of 0x80 and above could count as negative and be stripped
    // like blanks.
    while (lead < text.size() && static_cast<unsigned char>(text[lead]) <= ' ')
        ++lead;
    text.erase(0, lead);
    std::vector<std::int32_t> textPositions(static_cast<std::size_t>(tagCount));
    for (std::int32_t i = 0; i < tagCount; ++i) {
        TPavexTableCellContentObject* object = objects->Items(i);
        // Text positions count from 1: after the content "ab" a tag starts at 3.
        textPositions[static_cast<std::size_t>(i)] = static_cast<std::int32_t>(text.size()) + 1;
        callback.Content = object;
        std::string tagText;
        if (DoTagPrepare(callback))
            DoGetTagText(callback, tagText);
        text += tagText;
        std::size_t breaks = 0;
        // Line breaks at the very start are dropped, so a cell that opens with a br tag does not
        // begin with an empty line.
        while (breaks < text.size() && (text[breaks] == '\r' || text[breaks] == '\n'))
            ++breaks;
        text.erase(0, breaks);
        text += object->Content();
    }
    while (!text.empty() && text.back() == ' ')
        text.pop_back();
    renderer->SetText(text);

    // The tags' objects at their places.
    std::vector<std::int32_t> positions(static_cast<std::size_t>(tagCount), -1);
    // Worked out at every call, since objects added for tags move the end of the list.
    auto endPosition = [&] {
        TGraphicalObjectList& list = renderer->Objects();
        return list.Items(list.Count() - 1)->Start();
    };
    for (std::int32_t i = 0; i < tagCount; ++i) {
        const std::int32_t textPosition = textPositions[static_cast<std::size_t>(i)];
        // A tag with nothing behind it lies past the text: after "abc" its position is 4, so it
        // takes the place of the last object instead.
        const std::int32_t position = textPosition > static_cast<std::int32_t>(text.size())
                                          ? endPosition()
                                          : renderer->TextPosToObjectPos(textPosition);
        positions[static_cast<std::size_t>(i)] = position;
        callback.Content = objects->Items(i);
        if (!DoTagPrepare(callback))
            continue;
        callback.Position = position;
        DoGetTagObject(callback);
        callback.Position = -1;
    }

    // The stretches: the text before the first tag, then one per tag.
    const std::int32_t endMarker = endPosition();
    if (tagCount == 0) {
        ranges->Add(new TRangeObject(1, endMarker - 1));
    } else {
        // Entry 0 is the text before the tags and entry i + 1 belongs to tag i, which the style
        // loop relies on. With tags at 4 and 9 and the end at 12 the stretches are 1 to 3, 4 to 8
        // and 9 to 11.
        ranges->Add(new TRangeObject(1, positions[0] - 1));
        for (std::int32_t i = 0; i < tagCount; ++i) {
            const TRangeObject* previous = ranges->Items(ranges->Count() - 1);
            const std::int32_t start = previous->EndPos() + 1;
            const std::int32_t end = i + 1 < tagCount ? positions[static_cast<std::size_t>(i) + 1] - 1 : endMarker - 1;
            // Two tags at the same position give the first one an empty stretch; it is still added
            // to keep the numbering.
            ranges->Add(new TRangeObject(start, std::max(0, end - start + 1)));
        }
    }

    // Styles: the table's, then the cell's, then each tag's for its stretch.
    if (!renderer->IsEmpty()) {
        // The copy brings the table's state and flags along, while the attributes are then
        // replaced by the cell's own. A table with a colour and a cell with a size thus give a
        // style with both.
        TStyleObject cellStyle(m_Style);
        cellStyle.Attributes.Assign(cell.AttributeStrings());
        cellStyle.Parse("");
        callback.Content = nullptr;
        DoCellPrepare(callback);
        DoGetCellStyle(callback, cellStyle);
        if (cellStyle.Flags != 0)
            renderer->ApplyStateToAll(cellStyle.State, cellStyle.Flags);
        for (std::int32_t i = 0; i < tagCount; ++i) {
            const TRangeObject* range = ranges->Items(i + 1);
            if (range->Length() <= 0)
                continue;
            // Copied after DoGetCellStyle, so what an event changed in the cell's style reaches
            // the tags as well.
            TStyleObject tagStyle(cellStyle);
            tagStyle.Attributes.Assign(objects->Items(i)->Attributes());
            tagStyle.Parse("");
            callback.Content = objects->Items(i);
            DoTagPrepare(callback);
            DoGetTagStyle(callback, tagStyle);
            if (tagStyle.Flags != 0)
                renderer->ApplyState(range->Start(), range->Length(), tagStyle.Flags, tagStyle.State);
        }
    }
    callback.Content = nullptr;
    DoCellReady(callback);
    // Releases both smart pointers, so neither may be used through them after this.
    store();
}

} // namespace Pavex
