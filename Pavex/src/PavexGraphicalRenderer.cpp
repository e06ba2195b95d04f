/*
 * Turns a string into positioned objects and paints or hit-tests them, in three stages that are
 * built on demand: style runs, then objects with their paragraphs, then lines. EnsureStage builds
 * what a query needs, and InvalidateFrom drops a stage together with those that depend on it.
 * Style runs and objects are addressed by 1-based positions that count text bytes and inserted
 * objects alike, whereas paragraphs hold ranges of object indexes and lines hold ranges of indexes
 * into m_Visible. Text objects point straight into m_Text, so they cannot outlive a change of the
 * text.
 */
#include <Pavex/PavexFakeCanvas.h>
#include <Pavex/PavexGraphicalRenderer.h>

#include <algorithm>
#include <mutex>

namespace Pavex {

PAVEX_DEFINE_CLASS(TParagraphInformation)
PAVEX_DEFINE_CLASS(TLineInformation)

namespace {

std::mutex s_FactoryLock;
TMeasuringCanvasFactory s_Factory;

const char ELLIPSIS_TEXT[] = "...";

enum TextClass { tcLineBreak, tcBlank, tcHyphen, tcWord };

// The order of the tests matters: line breaks are recognised even when breakAnywhere is set, while
// blanks and hyphens then count as ordinary word characters.
TextClass TextClassOf(char c, bool breakAnywhere)
{
    if (c == '\r' || c == '\n')
        return tcLineBreak;
    if (breakAnywhere)
        return tcWord;
    if (c == ' ' || c == '\t')
        return tcBlank;
    if (c == '-')
        return tcHyphen;
    return tcWord;
}

} // namespace

void SetMeasuringCanvasFactory(TMeasuringCanvasFactory factory)
{
    std::lock_guard<std::mutex> guard(s_FactoryLock);
    s_Factory = std::move(factory);
}

// The factory runs while the lock is held. It must not call this function or
// SetMeasuringCanvasFactory itself, since std::mutex is not recursive and the call would deadlock.
std::unique_ptr<Canvas> CreateMeasuringCanvas()
{
    {
        std::lock_guard<std::mutex> guard(s_FactoryLock);
        if (s_Factory)
            return s_Factory();
    }
    return std::make_unique<TFakeCanvas>(7, 14);
}

// ---- Paragraphs and lines ---------------------------------------------------------------

TParagraphInformation::~TParagraphInformation() = default;

void TParagraphInformation::SetAlignment(std::uint8_t alignment)
{
    if (alignment == m_Alignment)
        return;
    m_Alignment = alignment;
    // Alignment affects the lines but not the objects, so stage 3 is enough. Dropping stage 2
    // would destroy the paragraph list, and this very paragraph with it.
    if (Renderer != nullptr)
        Renderer->InvalidateFrom(3);
}

void TParagraphInformation::Assign(const TRangeObject& source)
{
    TRangeObject::Assign(source);
    if (const auto* paragraph = dynamic_cast<const TParagraphInformation*>(&source)) {
        m_Alignment = paragraph->m_Alignment;
        Renderer = paragraph->Renderer;
    }
}

TLineInformation::~TLineInformation() = default;

void TLineInformation::Assign(const TRangeObject& source)
{
    TRangeObject::Assign(source);
    if (const auto* line = dynamic_cast<const TLineInformation*>(&source)) {
        Top = line->Top;
        ContentRight = line->ContentRight;
        Height = line->Height;
        JustifyFactor = line->JustifyFactor;
    }
}

// ---- The renderer ---------------------------------------------------------------------------

TGraphicalRenderer::TGraphicalRenderer(const std::string& text, std::unique_ptr<Canvas> measuringCanvas)
    : m_Canvas(measuringCanvas ? std::move(measuringCanvas) : CreateMeasuringCanvas()),
      m_DefaultState(std::make_unique<TCanvasState>()),
      m_Ellipsis(std::make_unique<TTextGraphicalObject>(-1, gokWord, 3, ELLIPSIS_TEXT))
{
    // The default state has to be on the canvas before the ellipsis is measured, because its size
    // depends on the font. The ellipsis starts at -1, which StateOf maps to the default state.
    m_DefaultState->ApplyTo(*m_Canvas);
    m_Ellipsis->Measure(*m_Canvas, m_DefaultState.get());
    SetText(text);
}

TGraphicalRenderer::~TGraphicalRenderer() = default;

void TGraphicalRenderer::SetText(const std::string& text)
{
    // At stage 0 nothing has been derived from the text, so the shortcut applies only to a
    // renderer that has built something.
    if (text == m_Text && m_Stage > 0)
        return;
    m_Text = text;
    InvalidateFrom(1);
}

void TGraphicalRenderer::SetDefaultState(const TCanvasState& state)
{
    m_DefaultState->Assign(state);
    m_DefaultState->ApplyTo(*m_Canvas);
    // The ellipsis is measured here rather than by a stage, so a new default state must refresh it
    // at once.
    m_Ellipsis->InvalidateSize();
    m_Ellipsis->Measure(*m_Canvas, m_DefaultState.get());
}

// m_Stage is the highest stage that is currently valid. InvalidateFrom(3) at stage 3 drops the
// lines and leaves stage 2, while at stage 2 it returns at once because there are no lines to
// drop.
void TGraphicalRenderer::InvalidateFrom(std::uint8_t stage)
{
    if (m_Stage < stage)
        return;
    if (stage <= 3) {
        m_Lines.reset();
        // The visible list holds raw pointers, so it has to be emptied before the objects go away.
        m_Visible.clear();
        m_EllipsisPlaced = false;
    }
    if (stage <= 2) {
        m_Objects.reset();
        m_Paragraphs.reset();
    }
    if (stage <= 1)
        m_States.reset();
    m_Stage = static_cast<std::uint8_t>(stage - 1);
}

// The stages build on one another and must run in ascending order. m_Stage is raised after a build
// returns, so an exception leaves that stage marked as missing and the next query tries it again.
void TGraphicalRenderer::EnsureStage(std::uint8_t stage)
{
    if (stage >= 1 && m_Stage < 1) {
        BuildStyleRuns();
        m_Stage = 1;
    }
    if (stage >= 2 && m_Stage < 2) {
        BuildObjects();
        m_Stage = 2;
    }
    if (stage >= 3 && m_Stage < 3) {
        Layout();
        m_Stage = 3;
    }
}

void TGraphicalRenderer::BuildStyleRuns()
{
    m_States = std::make_unique<TCanvasStates>(static_cast<std::int32_t>(m_Text.size()), m_DefaultState.get());
}

// Cuts the text into runs of one character class within one style run, and groups them into
// paragraphs that end with their line break. For "ab cd\r\nx" the objects are "ab", a blank, "cd",
// the break, "x" and the end marker at position 9. The paragraphs then cover object indexes 0 to 3
// and 4 to 5. An empty text still yields the end marker and one paragraph.
void TGraphicalRenderer::BuildObjects()
{
    m_Objects = std::make_unique<TGraphicalObjectList>();
    m_Paragraphs = std::make_unique<TRangeList>();
    auto addParagraph = [this](std::int32_t first, std::int32_t last) {
        auto* paragraph = new TParagraphInformation();
        paragraph->SetRange(first, last - first + 1);
        paragraph->Renderer = this;
        m_Paragraphs->Add(paragraph);
    };
    const std::int32_t length = static_cast<std::int32_t>(m_Text.size());
    std::int32_t runIndex = 0;
    std::int32_t paragraphStart = 0;
    std::int32_t i = 0;
    while (i < length) {
        const char c = m_Text[static_cast<std::size_t>(i)];
        const TextClass charClass = TextClassOf(c, BreakAnywhere);
        if (charClass == tcLineBreak) {
            std::int32_t count = 1;
            if (i + 1 < length) {
                const char next = m_Text[static_cast<std::size_t>(i + 1)];
                // A mixed pair counts as a single break of length 2. Two equal characters, such as
                // "\n\n", are two breaks and give an empty paragraph between them.
                if ((c == '\r' && next == '\n') || (c == '\n' && next == '\r'))
                    count = 2;
            }
            // Count() is the index the break is about to receive, so the paragraph includes its
            // own break. Adding the break first would put the range one too far.
            addParagraph(paragraphStart, m_Objects->Count());
            m_Objects->Add(new TTextGraphicalObject(i + 1, gokLineBreak, count, m_Text.data() + i));
            paragraphStart = m_Objects->Count();
            i += count;
            continue;
        }
        // i is zero-based while run positions start at 1, hence i + 1. The run index only moves
        // forward, so the scan over the runs is not restarted for each object.
        while (runIndex < m_States->Count() - 1 && i + 1 > m_States->Items(runIndex)->EndPos())
            ++runIndex;
        const std::int32_t runEnd = m_States->Items(runIndex)->EndPos();
        std::int32_t j = i;
        while (j < length && TextClassOf(m_Text[static_cast<std::size_t>(j)], BreakAnywhere) == charClass && j + 1 <= runEnd)
            ++j;
        // Guarantees progress: if the run ends before this character, it still becomes an object
        // of length 1 instead of looping forever.
        if (j == i)
            j = i + 1;
        const std::uint8_t kind = charClass == tcBlank ? gokBlanks : (charClass == tcHyphen ? gokHyphens : gokWord);
        m_Objects->Add(new TTextGraphicalObject(i + 1, kind, j - i, m_Text.data() + i));
        i = j;
    }
    // The marker points at the string's terminating null and takes one position after the last
    // character.
    m_Objects->Add(new TTextGraphicalObject(length + 1, gokEndOfText, 1, m_Text.data() + length));
    addParagraph(paragraphStart, m_Objects->Count() - 1);
    // The last style run covers the end marker (once).
    std::int64_t covered = 0;
    for (std::int32_t k = 0; k < m_States->Count(); ++k)
        covered += m_States->Items(k)->Length();
    // The runs were created for the text length alone. Once the extra position has been added, the
    // sum exceeds length, so rebuilding the objects over the same runs does not add it again.
    if (covered == length)
        m_States->ResizeItem(m_States->Count() - 1, 1);
}

std::int32_t TGraphicalRenderer::ParagraphOfObject(std::int32_t objectIndex)
{
    std::int32_t index = 0;
    if (m_Paragraphs->Find(objectIndex, index))
        return index;
    // An index outside the paragraph ranges is mapped to the nearest valid paragraph instead of
    // failing.
    return std::clamp(index, 0, m_Paragraphs->Count() - 1);
}

std::int32_t TGraphicalRenderer::SplitObjectAt(std::int32_t position)
{
    std::int32_t index = 0;
    // Paragraphs count objects, so a split adds one to the paragraph of the first half, which sits
    // just before the returned index. When no split was needed the paragraphs stay as they are.
    if (m_Objects->SplitAt(position, index))
        m_Paragraphs->ResizeItem(ParagraphOfObject(index - 1), 1);
    return index;
}

void TGraphicalRenderer::ApplyState(std::int32_t start, std::int32_t length, TCanvasStateElements mask,
                                    const TCanvasState& state)
{
    EnsureStage(1);
    InvalidateFrom(3);
    if (length <= 0)
        return;
    m_States->ApplyRange(start, length, mask, state);
    // Existing objects are split at both ends of the range so that none straddles two styles. For
    // a six-letter word at position 1, start 3 and length 2 split it at 3 and 5, and only the
    // middle piece loses its size. Below stage 2 this is unnecessary, as BuildObjects cuts at the
    // run ends itself.
    if (m_Stage >= 2) {
        SplitObjectAt(start);
        SplitObjectAt(start + length);
        for (std::int32_t i = 0; i < m_Objects->Count(); ++i) {
            TGraphicalObject* object = m_Objects->Items(i);
            if (object->Start() >= start && object->Start() < start + length)
                object->InvalidateSize();
        }
    }
}

void TGraphicalRenderer::ApplyStateToAll(const TCanvasState& state, TCanvasStateElements mask)
{
    EnsureStage(1);
    // The total comes from the runs rather than from m_Text, because inserted objects and the end
    // marker take positions as well.
    std::int32_t total = 0;
    for (std::int32_t i = 0; i < m_States->Count(); ++i)
        total += m_States->Items(i)->Length();
    ApplyState(1, total, mask, state);
}

// Inserts an object that occupies one position, and returns it so that the caller can set it up.
// It belongs to the current object list: SetText discards that list, and the rebuild creates text
// objects only.
TGraphicalObject* TGraphicalRenderer::AddGraphicalObject(std::int32_t position, const TClass* objectClass)
{
    EnsureStage(2);
    InvalidateFrom(3);
    TObject* made = objectClass->Create();
    auto* object = dynamic_cast<TGraphicalObject*>(made);
    // A class of the wrong kind is rejected before the lists are changed, and the instance just
    // created is deleted first.
    if (object == nullptr) {
        delete made;
        throw EPavexException(std::string("Not a graphical object class: ") + objectClass->ClassName());
    }
    object->Kind = gokObject;
    object->SetRange(position, 1);
    std::int32_t holder = 0;
    // The paragraph is looked up before the insertion, because inserting changes the object
    // indexes it is found by.
    m_Objects->Find(position, holder);
    const std::int32_t paragraph = ParagraphOfObject(std::min(holder, m_Objects->Count() - 1));
    bool split = false;
    m_Objects->InsertObject(object, split);
    std::int32_t run = 0;
    if (!m_States->Find(position, run))
        run = m_States->Count() - 1;
    // The style run grows with the insertion, so the new position has a state and the runs stay
    // aligned with the objects.
    m_States->ResizeItem(run, 1);
    // Inserting inside a word turns one object into three, which adds two to the paragraph. At an
    // object boundary only the new object is added.
    m_Paragraphs->ResizeItem(paragraph, split ? 2 : 1);
    return object;
}

// Maps a 1-based index in the text to an object position by comparing pointers into m_Text, since
// inserted objects shift the two apart. In "abc" with an image inserted at position 2, text index
// 2 gives position 3. An index that no text object covers gives -1.
std::int32_t TGraphicalRenderer::TextPosToObjectPos(std::int32_t index)
{
    EnsureStage(2);
    const char* target = m_Text.data() + (index - 1);
    for (std::int32_t i = 0; i < m_Objects->Count(); ++i) {
        auto* text = dynamic_cast<TTextGraphicalObject*>(m_Objects->Items(i));
        if (text == nullptr || text->Kind == gokEndOfText || text->Text == nullptr)
            continue;
        if (target >= text->Text && target < text->Text + text->Length())
            return text->Start() + static_cast<std::int32_t>(target - text->Text);
    }
    return -1;
}

TCanvasStates& TGraphicalRenderer::States()
{
    EnsureStage(1);
    return *m_States;
}

TGraphicalObjectList& TGraphicalRenderer::Objects()
{
    EnsureStage(2);
    return *m_Objects;
}

bool TGraphicalRenderer::IsEmpty()
{
    EnsureStage(2);
    return m_Objects->Count() == 0;
}

std::int32_t TGraphicalRenderer::ParagraphCount()
{
    EnsureStage(2);
    return m_Paragraphs->Count();
}

TParagraphInformation* TGraphicalRenderer::Paragraphs(std::int32_t index)
{
    EnsureStage(2);
    return static_cast<TParagraphInformation*>(m_Paragraphs->Items(index));
}

std::int32_t TGraphicalRenderer::LineCount()
{
    EnsureStage(3);
    return m_Lines->Count();
}

// The pointer is valid until the layout is dropped, so it should not be kept across changes to
// text, bounds or styles.
TLineInformation* TGraphicalRenderer::Lines(std::int32_t index)
{
    EnsureStage(3);
    return static_cast<TLineInformation*>(m_Lines->Items(index));
}

const std::vector<TGraphicalObject*>& TGraphicalRenderer::VisibleObjects()
{
    EnsureStage(3);
    return m_Visible;
}

bool TGraphicalRenderer::EllipsisPlaced()
{
    EnsureStage(3);
    return m_EllipsisPlaced;
}

void TGraphicalRenderer::SetBounds(const TRect& bounds)
{
    if (bounds == m_Bounds)
        return;
    // A purely vertical move leaves the line breaks unchanged, so the existing lines are shifted
    // instead of being laid out again.
    if (bounds.Left == m_Bounds.Left && bounds.Right == m_Bounds.Right && bounds.Height() == m_Bounds.Height()) {
        MoveTo(bounds.Top);
        return;
    }
    m_Bounds = bounds;
    InvalidateFrom(3);
}

void TGraphicalRenderer::MoveTo(std::int32_t top)
{
    const std::int32_t delta = top - m_Bounds.Top;
    m_Bounds = m_Bounds.Offset(0, delta);
    // Line tops are absolute coordinates and must follow the bounds. Without a layout just the
    // bounds change, and the next layout starts from them.
    if (m_Lines)
        for (std::int32_t i = 0; i < m_Lines->Count(); ++i)
            static_cast<TLineInformation*>(m_Lines->Items(i))->Top += delta;
}

void TGraphicalRenderer::SetMaxLines(std::int32_t lines)
{
    if (lines == m_MaxLines)
        return;
    m_MaxLines = lines;
    InvalidateFrom(3);
}

// Joins neighbouring text pieces that no longer need to be separate, for example after a style was
// applied and then undone. Going backwards keeps the indexes still to be visited valid after a
// Delete, and lets several pieces collapse one by one into the first.
void TGraphicalRenderer::MergeSplitObjects()
{
    for (std::int32_t i = m_Objects->Count() - 2; i >= 0; --i) {
        auto* a = dynamic_cast<TTextGraphicalObject*>(m_Objects->Items(i));
        auto* b = dynamic_cast<TTextGraphicalObject*>(m_Objects->Items(i + 1));
        // The exact class is compared because dynamic_cast also accepts derived classes, whose
        // extra data would be lost in a merge.
        if (a == nullptr || b == nullptr || a->ClassType() != TTextGraphicalObject::StaticClass() ||
            b->ClassType() != TTextGraphicalObject::StaticClass())
            continue;
        if (a->Kind != b->Kind || (a->Kind != gokWord && a->Kind != gokBlanks))
            continue;
        // Adjacent in the list is not enough: the bytes must also follow one another in the
        // buffer, since a single pointer and length describe the merged text.
        if (a->Text == nullptr || a->Text + a->Length() != b->Text)
            continue;
        if (m_States->FindState(a->Start()) != m_States->FindState(b->EndPos()))
            continue;
        const bool known = a->Measured() && b->Measured();
        const std::int32_t width = known ? a->Width + b->Width : -1;
        const std::int32_t height = known ? std::max(a->Height, b->Height) : -1;
        // SetLength resets the width to -1, so the combined size has to be stored afterwards. If
        // either piece was unmeasured, the result stays unmeasured.
        a->SetLength(a->Length() + b->Length());
        a->SetSize(width, height);
        m_Paragraphs->ResizeItem(ParagraphOfObject(i), -1);
        m_Objects->Delete(i + 1);
    }
}

void TGraphicalRenderer::Layout()
{
    m_Lines = std::make_unique<TRangeList>();
    m_Visible.clear();
    m_EllipsisPlaced = false;
    // Merging deletes objects and shifts their indexes, so it has to happen before lines and
    // visible objects refer to them.
    MergeSplitObjects();
    if (m_MaxLines == 1 && EllipsisPos == TEllipsisPos::epBegin)
        BeginEllipsisLayout();
    else if (m_MaxLines == 1 && EllipsisPos == TEllipsisPos::epMiddle)
        MiddleEllipsisLayout();
    else
        WrapLayout();
}

const TCanvasState* TGraphicalRenderer::StateOf(const TGraphicalObject& object)
{
    if (object.Start() < 0)
        return m_DefaultState.get();
    const TCanvasState* state = m_States->FindState(object.Start());
    return state != nullptr ? state : m_DefaultState.get();
}

// Applies a state only when it differs from the last one, compared by pointer. Objects that change
// the canvas while painting must therefore put it back.
void TGraphicalRenderer::ApplyCanvasState(Canvas& canvas, const TCanvasState* state, const TCanvasState*& last)
{
    if (state != last) {
        state->ApplyTo(canvas);
        last = state;
    }
}

// ContentRight is the right edge of the content when it starts at the left bound. With bounds from
// 10 to 110 and ContentRight 50 the content is 40 wide, so right alignment gives 70 and centring
// gives 40. Justified lines start at the left bound.
std::int32_t TGraphicalRenderer::AlignedLeft(const TLineInformation& line)
{
    const std::int32_t lineLeft = m_Bounds.Left;
    const std::int32_t lineRight = m_Bounds.Right;
    std::uint8_t alignment = paLeft;
    if (m_Paragraphs && m_Paragraphs->Count() > 0) {
        // In this mode the first paragraph's alignment is used. Otherwise the line's start, an
        // index into m_Visible, is also used as an object index, so the two lists must agree at
        // that point.
        const bool singleLine = m_MaxLines == 1 && EllipsisPos != TEllipsisPos::epEnd;
        const std::int32_t paragraph =
            singleLine ? 0 : ParagraphOfObject(std::min(line.Start(), m_Objects->Count() - 1));
        alignment = static_cast<TParagraphInformation*>(m_Paragraphs->Items(paragraph))->Alignment();
    }
    switch (alignment) {
    case paCenter: return lineLeft + (lineRight - line.ContentRight) / 2;
    case paRight: return lineLeft + lineRight - line.ContentRight;
    default: return lineLeft;
    }
}

void TGraphicalRenderer::Paint(Canvas& canvas)
{
    EnsureStage(3);
    if (m_Objects->Count() == 0 || m_Lines->Count() == 0 || m_Paragraphs->Count() == 0 || m_States->Count() == 0)
        return;
    const TCanvasState* last = nullptr;
    const bool singleLine = m_MaxLines == 1 && EllipsisPos != TEllipsisPos::epEnd;
    for (std::int32_t l = 0; l < m_Lines->Count(); ++l) {
        const auto& line = *static_cast<TLineInformation*>(m_Lines->Items(l));
        std::int32_t x = AlignedLeft(line);
        const std::int32_t paragraphIndex = singleLine ? 0 : ParagraphOfObject(line.Start());
        const bool justified =
            static_cast<TParagraphInformation*>(m_Paragraphs->Items(paragraphIndex))->Alignment() == paJustify;
        double carry = 0;
        for (std::int32_t i = line.Start(); i < line.Start() + line.Length(); ++i) {
            if (i < 0 || i >= static_cast<std::int32_t>(m_Visible.size()))
                continue;
            TGraphicalObject& object = *m_Visible[static_cast<std::size_t>(i)];
            if (object.Kind == gokLineBreak || object.Kind == gokEndOfText)
                continue;
            ApplyCanvasState(canvas, StateOf(object), last);
            std::uint8_t placement = object.VPlacement;
            // The line's general alignment stands in for an object without a placement of its own.
            // This relies on the VerticalAlign values lying exactly one below the matching vp
            // constants.
            if (placement == vpDefault || placement == vpStretch)
                placement = static_cast<std::uint8_t>(VerticalAlign + 1);
            std::int32_t y = line.Top;
            if (placement == vpMiddle)
                y = line.Top + (line.Height - object.Height) / 2;
            else if (placement == vpBottom)
                y = line.Top + line.Height - object.Height;
            // A stretched blank is filled rather than painted as text, so its background covers
            // the widened gap. The fraction lost in whole pixels is carried to the next blank,
            // which keeps the line's total width right.
            if (justified && line.JustifyFactor != 1.0 && object.Kind == gokBlanks) {
                const double exact = line.JustifyFactor * object.Width + carry;
                std::int32_t width = Canvas::CheckedCoordinate(exact);
                carry = exact - width;
                if (carry > 0.9999) {
                    ++width;
                    carry = 0;
                }
                canvas.FillRect(Bounds(x, y, width, object.Height));
                x += width;
                continue;
            }
            object.Paint(canvas, StateOf(object), x, y);
            x += object.Width;
        }
    }
}

void TGraphicalRenderer::ContentBounds(TRect& bounds)
{
    EnsureStage(3);
    bool any = false;
    // This empty rectangle at the top left corner is the result when no line contains an object.
    bounds = TRect{m_Bounds.Left, m_Bounds.Top, m_Bounds.Left, m_Bounds.Top};
    for (std::int32_t l = 0; l < m_Lines->Count(); ++l) {
        const auto& line = *static_cast<TLineInformation*>(m_Lines->Items(l));
        if (line.Length() == 0)
            continue;
        const std::int32_t left = AlignedLeft(line);
        std::int32_t right = left + (line.ContentRight - m_Bounds.Left);
        const bool singleLine = m_MaxLines == 1 && EllipsisPos != TEllipsisPos::epEnd;
        const std::int32_t paragraphIndex = singleLine ? 0 : ParagraphOfObject(line.Start());
        // Stretched blanks push a justified line out to the right bound, which ContentRight does
        // not reflect.
        if (static_cast<TParagraphInformation*>(m_Paragraphs->Items(paragraphIndex))->Alignment() == paJustify &&
            line.JustifyFactor != 1.0)
            right = m_Bounds.Right;
        if (!any) {
            bounds = TRect{left, line.Top, right, line.Top + line.Height};
            any = true;
        } else {
            bounds.Left = std::min(bounds.Left, left);
            bounds.Right = std::max(bounds.Right, right);
            // Lines run from top to bottom, so the latest one sets the bottom edge and the first
            // one has already set the top.
            bounds.Bottom = line.Top + line.Height;
        }
    }
}

// Finds the line by binary search, then walks its objects from left to right. A point above, below
// or beside the content gives null and a position of -1.
TGraphicalObject* TGraphicalRenderer::HitTest(std::int32_t x, std::int32_t y, std::int32_t& position)
{
    EnsureStage(3);
    position = -1;
    std::int32_t lo = 0;
    std::int32_t hi = m_Lines->Count() - 1;
    const TLineInformation* found = nullptr;
    // The search needs lines sorted by Top without overlap. The bottom edge is exclusive, so a
    // point on the border between two lines belongs to the lower one.
    while (lo <= hi) {
        const std::int32_t mid = lo + (hi - lo) / 2;
        const auto* line = static_cast<TLineInformation*>(m_Lines->Items(mid));
        if (y < line->Top)
            hi = mid - 1;
        else if (y >= line->Top + line->Height)
            lo = mid + 1;
        else {
            found = line;
            break;
        }
    }
    if (found == nullptr)
        return nullptr;
    const bool singleLine = m_MaxLines == 1 && EllipsisPos != TEllipsisPos::epEnd;
    const std::int32_t paragraphIndex = singleLine ? 0 : ParagraphOfObject(found->Start());
    const bool justified =
        static_cast<TParagraphInformation*>(m_Paragraphs->Items(paragraphIndex))->Alignment() == paJustify;
    std::int32_t left = AlignedLeft(*found);
    if (x < left)
        return nullptr;
    double carry = 0;
    for (std::int32_t i = found->Start(); i < found->Start() + found->Length(); ++i) {
        if (i < 0 || i >= static_cast<std::int32_t>(m_Visible.size()))
            continue;
        TGraphicalObject& object = *m_Visible[static_cast<std::size_t>(i)];
        std::int32_t width = object.Width;
        const bool stretched = justified && found->JustifyFactor != 1.0 && object.Kind == gokBlanks;
        // Repeats the widths used for painting so that hits match what is on screen. With a factor
        // of 1.5 and two blanks 3 wide, the first gets 4 and carries 0.5, and the second gets 5,
        // which makes the exact total of 9.
        if (stretched) {
            const double exact = found->JustifyFactor * object.Width + carry;
            width = static_cast<std::int32_t>(exact);
            carry = exact - width;
            // Rounding errors can leave a carry just below 1, which is really a whole pixel and is
            // added here.
            if (carry > 0.9999) {
                ++width;
                carry = 0;
            }
        }
        if (x < left + width) {
            const TCanvasState* state = StateOf(object);
            // Fitting characters needs the object's own font, and the measuring canvas may still
            // hold the state of an earlier call.
            state->ApplyTo(*m_Canvas);
            std::int32_t offset = x - left;
            // Converts the offset back to the blank's natural width, because the characters are
            // measured unstretched: with a factor of 1.5, an offset of 6 becomes 4.
            if (stretched && found->JustifyFactor != 0)
                offset = static_cast<std::int32_t>(offset / found->JustifyFactor);
            std::int32_t fitted = 0;
            // The number of characters that fit left of the point is added to the start, so a word
            // at position 5 with two fitting characters gives 7.
            position = object.Start() + object.FitCount(*m_Canvas, state, fitted, offset);
            return &object;
        }
        left += width;
    }
    return nullptr;
}

} // namespace Pavex
