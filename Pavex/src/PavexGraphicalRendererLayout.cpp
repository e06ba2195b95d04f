// The wrap layout of TGraphicalRenderer: a state machine over the objects,
// kept as the table of (state, kind, overflow) -> action and next state.

#include <Pavex/PavexGraphicalRenderer.h>

#include <algorithm>

namespace Pavex {

namespace {

// An action is a case number in the switch of TRendererLayout::Run. The next state is taken over
// even when the same object is processed again, so the retry is looked up in another row.
struct Transition {
    std::uint8_t action;
    std::uint8_t next;
};

// [state][kind][overflow]
constexpr Transition WRAP_TABLE[6][6][2] = {
    // State 0: at the start of a paragraph's line.
    {{{1, 3}, {11, 1}}, {{1, 4}, {5, 1}}, {{2, 2}, {13, 1}}, {{2, 2}, {14, 1}}, {{5, 0}, {5, 0}}, {{0, 0}, {0, 0}}},
    // State 1: at the start of a line after a wrap.
    {{{1, 3}, {11, 1}}, {{14, 1}, {14, 1}}, {{2, 2}, {13, 1}}, {{2, 2}, {14, 1}}, {{5, 0}, {5, 0}}, {{0, 0}, {0, 0}}},
    // State 2: after a committed hyphen run or embedded object.
    {{{15, 5}, {10, 1}}, {{1, 4}, {5, 1}}, {{2, 2}, {10, 1}}, {{2, 2}, {10, 1}}, {{5, 0}, {5, 0}}, {{0, 0}, {0, 0}}},
    // State 3: in a word begun at the line start.
    {{{0, 3}, {12, 1}}, {{6, 4}, {8, 1}}, {{3, 2}, {12, 1}}, {{3, 2}, {9, 1}}, {{8, 0}, {5, 0}}, {{4, 0}, {4, 0}}},
    // State 4: in a pending blank run.
    {{{16, 5}, {10, 1}}, {{0, 4}, {5, 1}}, {{3, 2}, {10, 1}}, {{3, 2}, {10, 1}}, {{5, 0}, {5, 0}}, {{0, 0}, {0, 0}}},
    // State 5: in a word after blanks or after a hyphen or object.
    {{{0, 5}, {7, 3}}, {{6, 4}, {8, 1}}, {{3, 2}, {7, 3}}, {{3, 2}, {9, 1}}, {{8, 0}, {8, 0}}, {{4, 0}, {4, 0}}},
};

} // namespace

// Runs one wrapping pass over the renderer's objects and leaves the result in the renderer's own
// lists. A line refers to objects by start index and length. In Run an object joins a line through
// Commit; until then it is merely counted in x, so it can still move to the next line. Once
// stopped is set, the last line is final.
class TRendererLayout {
public:
    explicit TRendererLayout(TGraphicalRenderer& renderer)
        : r(renderer), objects(*renderer.m_Objects), lines(*renderer.m_Lines), paragraphs(*renderer.m_Paragraphs),
          canvas(*renderer.m_Canvas), lineLeft(renderer.m_Bounds.Left), lineRight(renderer.m_Bounds.Right)
    {
    }

    void Run();

private:
    TLineInformation* Line() const
    {
        return lines.Count() > 0 ? static_cast<TLineInformation*>(lines.Items(lines.Count() - 1)) : nullptr;
    }
    TGraphicalObject* Object(std::int32_t index) const { return objects.Items(index); }
    std::int32_t LineEnd(const TLineInformation& line) const { return line.Start() + line.Length(); }

    // The count in runChanges lets StartLine tell whether its stored text height still belongs to
    // the current run.
    void ApplyRun(std::int32_t index)
    {
        runIndex = index;
        r.m_States->Items(runIndex)->ApplyTo(canvas);
        ++runChanges;
    }
    // Runs are followed forward only, since Run never returns to an earlier object. More than one
    // run can end before the object starts, hence the loop.
    void FollowRun(const TGraphicalObject& object)
    {
        while (runIndex < r.m_States->Count() - 1 && object.Start() > r.m_States->Items(runIndex)->EndPos())
            ApplyRun(runIndex + 1);
    }
    const TCanvasState* RunState() const { return r.m_States->Items(runIndex); }

    bool VerticalCheck();
    bool StartLine(std::int32_t at);
    bool Commit(std::int32_t count);
    // Places the objects from the line's end up to and including last. LineEnd is one past the
    // last placed object: with start 4 and length 3 it is 7, so last 8 commits two objects and
    // last 6 commits none, which counts as success.
    bool CommitThrough(std::int32_t last)
    {
        TLineInformation* line = Line();
        if (line == nullptr)
            return false;
        const std::int32_t count = last - LineEnd(*line) + 1;
        return count <= 0 ? true : Commit(count);
    }
    bool SplitToFit(std::int32_t index, std::int32_t startX, std::int32_t right);
    void RemoveTail(TLineInformation& line, std::int32_t count);
    void CutWithEllipsis();
    void Finish();

    TGraphicalRenderer& r;
    TGraphicalObjectList& objects;
    TRangeList& lines;
    TRangeList& paragraphs;
    Canvas& canvas;
    const std::int32_t lineLeft;
    const std::int32_t lineRight;
    std::int32_t runIndex = 0;
    std::int32_t runChanges = 0;
    std::int32_t measuredRun = -1;
    std::int32_t textHeight = 0;
    // Right edge reached on the current line, counting objects that are not committed yet.
    std::int32_t x = 0;
    // Right edge the objects from breakAt onwards would have if breakAt opened a new line.
    std::int32_t breakX = 0;
    std::int32_t pending = 0;  // W
    std::int32_t breakAt = 0;  // B
    bool stopped = false;
};

// Drops the last line when its bottom passes the bounds, and ends the layout with the ellipsis on
// the line before it. With Top 0 and Bottom 40, a line at 30 of height 12 reaches 42 and goes.
// Bounds whose Top is not less than Bottom set no height limit. A line must exist, and after false
// a pointer to the last line obtained earlier must not be used.
bool TRendererLayout::VerticalCheck()
{
    TLineInformation* line = Line();
    const TRect& bounds = r.m_Bounds;
    if (bounds.Top >= bounds.Bottom || static_cast<std::int64_t>(line->Top) + line->Height <= bounds.Bottom)
        return true;
    lines.Delete(lines.Count() - 1);
    if (lines.Count() > 0)
        CutWithEllipsis();
    stopped = true;
    return false;
}

bool TRendererLayout::StartLine(std::int32_t at)
{
    if (r.m_MaxLines > 0 && lines.Count() == r.m_MaxLines) {
        CutWithEllipsis();
        stopped = true;
        return false;
    }
    auto* line = new TLineInformation();
    const TLineInformation* previous = Line();
    line->Top = previous == nullptr ? r.m_Bounds.Top : previous->Top + previous->Height;
    line->SetRange(at, 0);
    line->ContentRight = lineLeft;
    lines.Add(line);
    // With zero height the new line is judged by its Top alone. The text height set below stands
    // for a line that stays empty.
    line->Height = 0;
    if (!VerticalCheck())
        return false;
    if (measuredRun != runChanges) {
        textHeight = canvas.TextHeight("gH");
        measuredRun = runChanges;
    }
    line->Height = textHeight;
    x = lineLeft;
    return true;
}

bool TRendererLayout::Commit(std::int32_t count)
{
    TLineInformation* line = Line();
    // The first objects replace the height an empty line was given, so a line of small objects can
    // be lower than the run's text.
    if (line->Length() == 0)
        line->Height = 0;
    const std::int32_t first = LineEnd(*line);
    for (std::int32_t i = first; i < first + count && i < objects.Count(); ++i) {
        const TGraphicalObject* object = Object(i);
        line->ContentRight += object->Width;
        line->Height = std::max(line->Height, object->Height);
    }
    line->SetLength(line->Length() + count);
    return VerticalCheck();
}

// Cuts the object so that its first part fits between startX and right. The first part stays at
// index and the rest follows at index + 1. False means nothing changed: no room, nothing fits, or
// there is no inner cut. An object 100 wide whose first 58 fit into 60 becomes 58 and 42, without
// measuring the rest.
bool TRendererLayout::SplitToFit(std::int32_t index, std::int32_t startX, std::int32_t right)
{
    TGraphicalObject* object = Object(index);
    if (object->Length() <= 1 || startX >= right)
        return false;
    std::int32_t width = 0;
    const std::int32_t count = object->FitCount(canvas, RunState(), width, right - startX);
    if (count <= 0 || count >= object->Length())
        return false;
    const std::int32_t oldWidth = object->Width;
    const std::int32_t height = object->Height;
    auto* second = static_cast<TGraphicalObject*>(objects.Split(index, count));
    object->SetSize(width, height);
    second->SetSize(oldWidth - width, height);
    // Paragraphs count objects, so the paragraph must grow by one or later objects would be
    // assigned to the wrong one.
    paragraphs.ResizeItem(r.ParagraphOfObject(index), 1);
    return true;
}

void TRendererLayout::RemoveTail(TLineInformation& line, std::int32_t count)
{
    for (std::int32_t i = 0; i < count && line.Length() > 0; ++i) {
        // The width has to come off before the length shrinks, because LineEnd names another
        // object afterwards.
        line.ContentRight -= Object(LineEnd(line) - 1)->Width;
        line.SetLength(line.Length() - 1);
    }
}

// Shortens the last line until the ellipsis fits behind it. With lineRight 100 and an ellipsis of
// 12 the limit is 88: a line of 30, a blank of 5 and a word of 60 ends at 95, loses the word and
// ends at 35. Finish appends the ellipsis itself; when it is as wide as the line or wider, nothing
// is cut or flagged.
void TRendererLayout::CutWithEllipsis()
{
    TLineInformation* line = Line();
    if (line == nullptr)
        return;
    const std::int32_t limit = lineRight - r.m_Ellipsis->Width;
    if (limit <= lineLeft)
        return;
    while (line->ContentRight > limit) {
        if (line->Length() == 0) {
            if (lines.Count() <= 1)
                break;
            lines.Delete(lines.Count() - 1);
            line = Line();
            continue;
        }
        const std::int32_t last = LineEnd(*line) - 1;
        const TGraphicalObject* object = Object(last);
        if (object->Kind == gokWord) {
            // Adjacent word objects count as one word and go together, unless they reach back to
            // the line's start. In that case they are taken off singly below, so that some of the
            // word can remain.
            std::int32_t first = last;
            while (first - 1 >= line->Start() && Object(first - 1)->Kind == gokWord)
                --first;
            if (first > line->Start()) {
                RemoveTail(*line, last - first + 1);
                continue;
            }
        }
        if (object->Kind != gokBlanks) {
            RemoveTail(*line, 1);
            // The removed object's left edge is now ContentRight. If a first part fits before the
            // limit, that part alone goes back on the line.
            if (SplitToFit(last, line->ContentRight, limit)) {
                line->SetLength(line->Length() + 1);
                line->ContentRight += Object(last)->Width;
            }
            continue;
        }
        RemoveTail(*line, 1);
    }
    r.m_EllipsisPlaced = true;
}

void TRendererLayout::Finish()
{
    std::vector<TGraphicalObject*>& visible = r.m_Visible;
    visible.clear();
    TLineInformation* last = Line();
    if (last == nullptr) {
        r.m_EllipsisPlaced = false;
        return;
    }
    // Objects from the first on are included, even blanks that belong to no line, so that an index
    // in m_Visible equals the object index and the line ranges hold for both. The ellipsis goes
    // last and shifts nothing.
    const std::int32_t end = std::min(LineEnd(*last), objects.Count());
    for (std::int32_t i = 0; i < end; ++i)
        visible.push_back(Object(i));
    if (r.m_EllipsisPlaced) {
        // The ellipsis follows the last kept object of the last line.
        while (static_cast<std::int32_t>(visible.size()) > LineEnd(*last))
            visible.pop_back();
        while (static_cast<std::int32_t>(visible.size()) < LineEnd(*last))
            visible.push_back(Object(static_cast<std::int32_t>(visible.size())));
        visible.push_back(r.m_Ellipsis.get());
        last->SetLength(last->Length() + 1);
        last->ContentRight += r.m_Ellipsis->Width;
    }
    // Justification of every line but the last of its paragraph.
    for (std::int32_t l = 0; l < lines.Count(); ++l) {
        auto* line = static_cast<TLineInformation*>(lines.Items(l));
        // A line begun after the last object starts at objects.Count(), which has no paragraph,
        // hence the clamp.
        const std::int32_t paragraph = r.ParagraphOfObject(std::min(line->Start(), objects.Count() - 1));
        const bool lastOfParagraph =
            l == lines.Count() - 1 ||
            r.ParagraphOfObject(std::min(static_cast<TLineInformation*>(lines.Items(l + 1))->Start(),
                                         objects.Count() - 1)) != paragraph;
        if (lastOfParagraph)
            continue;
        std::int64_t blanks = 0;
        for (std::int32_t i = line->Start(); i < LineEnd(*line) && i < static_cast<std::int32_t>(visible.size()); ++i)
            if (visible[static_cast<std::size_t>(i)]->Kind == gokBlanks)
                blanks += visible[static_cast<std::size_t>(i)]->Width;
        // The factor stretches the blanks to fill the line: with lineRight 200, ContentRight 180
        // and blanks of 40 it is 20 / 40 + 1 = 1.5, and 60 instead of 40 closes the gap.
        if (blanks > 0)
            line->JustifyFactor = static_cast<double>(lineRight - line->ContentRight) / static_cast<double>(blanks) + 1.0;
    }
    // Vertical alignment of the whole text.
    const auto* lastLine = Line();
    const std::int32_t bottom = lastLine->Top + lastLine->Height;
    std::int32_t offset = 0;
    if (r.VerticalAlign == 1)
        offset = (r.m_Bounds.Bottom - bottom) / 2;
    else if (r.VerticalAlign == 2)
        offset = r.m_Bounds.Bottom - bottom;
    // Text taller than the bounds keeps its Top and is not moved upwards. In bounds from 0 to 100,
    // text ending at 60 moves by 20 for the middle and 40 for the bottom.
    if (offset > 0)
        for (std::int32_t l = 0; l < lines.Count(); ++l)
            static_cast<TLineInformation*>(lines.Items(l))->Top += offset;
}

void TRendererLayout::Run()
{
    // This return skips Finish, so m_Visible and m_EllipsisPlaced stay as they were on entry.
    if (lineLeft >= lineRight || paragraphs.Count() == 0)
        return;
    ApplyRun(0);
    if (!StartLine(0)) {
        Finish();
        return;
    }
    std::uint8_t state = 0;
    std::int32_t current = 0;
    // Every object is processed again at most a few times without anything
    // placed in between; past that the line ends with the ellipsis.
    std::int32_t again = 0;
    std::int64_t steps = 0;
    // Taken before any split, so the pieces split off later spend the same budget: 100 objects
    // allow 1664 steps.
    const std::int64_t maxSteps = 16 * static_cast<std::int64_t>(objects.Count()) + 64;
    while (!stopped && current < objects.Count()) {
        if (++steps > maxSteps || again > 4) {
            CutWithEllipsis();
            break;
        }
        TGraphicalObject* object = Object(current);
        FollowRun(*object);
        if (!object->Measured())
            object->Measure(canvas, RunState());
        // Depends on x, so it is worked out again on each pass, before the object's own width is
        // added. The object then ends exactly at lineRight, which does not count as overflow.
        if (object->HSizing == hsRestOfLine)
            object->Width = std::max(0, lineRight - x);
        if (object->VPlacement == vpStretch)
            object->Height = std::max(0, r.m_Bounds.Height());
        x += object->Width;
        breakX += object->Width;
        const bool overflow = x > lineRight;
        const std::uint8_t kind = std::min<std::uint8_t>(object->Kind, gokEndOfText);
        const Transition transition = WRAP_TABLE[state][kind][overflow ? 1 : 0];
        bool processAgain = false;
        switch (transition.action) {
        case 0:
            break;
        case 1:
            pending = current;
            break;
        case 2:
            CommitThrough(current);
            break;
        case 3:
            CommitThrough(current);
            break;
        case 4:
            CommitThrough(current - 1);
            break;
        case 5:
            StartLine(current + 1);
            break;
        case 6:
            if (CommitThrough(current - 1))
                pending = current;
            break;
        // A word that began at breakAt overflows in a later object, so the whole word moves down.
        // With a limit of 100, a word of 40, a blank of 5 and adjacent parts of 30 and 40 reach
        // 115. The new line starts at the first part, x becomes 70 - 40 = 30, and the second part
        // is processed again and ends at 70.
        case 7:
            pending = breakAt;
            if (StartLine(breakAt)) {
                x = breakX - object->Width;
                processAgain = true;
            }
            break;
        // The current object ends the line without being placed: what precedes it is committed and
        // the next line starts behind it.
        case 8:
            if (CommitThrough(current - 1))
                StartLine(current + 1);
            break;
        case 9:
            if (CommitThrough(current - 1) && StartLine(current))
                processAgain = true;
            break;
        case 10:
            if (StartLine(current))
                processAgain = true;
            break;
        // The object is too wide for an empty line. Its fitting part fills this line, and the
        // rest, now at current + 1, is the next object in state 1, where it may be split again.
        case 11: {
            const std::int32_t startX = x - object->Width;
            if (SplitToFit(current, startX, lineRight)) {
                x = startX + Object(current)->Width;
                if (CommitThrough(current))
                    StartLine(current + 1);
            } else {
                CutWithEllipsis();
                stopped = true;
            }
            break;
        }
        case 12: {
            const std::int32_t startX = x - object->Width;
            if (SplitToFit(current, startX, lineRight)) {
                x = startX + Object(current)->Width;
            } else {
                // Nothing of this object fits, so the line ends before it. The step back cancels
                // the increment at the loop's end, and the object comes up again on the new line.
                --current;
            }
            if (CommitThrough(current))
                StartLine(current + 1);
            break;
        }
        case 13:
            CutWithEllipsis();
            stopped = true;
            break;
        // Passes over an object at the start of a still empty line: the start moves behind it and
        // x takes its width back.
        case 14: {
            TLineInformation* line = Line();
            line->SetRange(current + 1, line->Length());
            x -= object->Width;
            break;
        }
        case 15:
            pending = current;
            [[fallthrough]];
        case 16:
            // Both must be set on the way into state 5, because action 7, which occurs in that
            // state alone, reads them.
            breakAt = current;
            breakX = lineLeft + object->Width;
            break;
        default:
            break;
        }
        state = transition.next;
        if (processAgain) {
            ++again;
            continue;
        }
        again = 0;
        ++current;
    }
    Finish();
}

// The layout object lives for this one call and holds references into the renderer, whose lists
// must exist beforehand.
void TGraphicalRenderer::WrapLayout()
{
    TRendererLayout layout(*this);
    layout.Run();
}

} // namespace Pavex
