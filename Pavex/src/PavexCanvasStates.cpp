/*
 * Keeps the font, brush and pen of a text as a list of runs, each covering a range of positions.
 * The list starts as one run over the whole length; ApplyRange cuts runs at the edges of the
 * changed range, passes each run inside to ApplyMasked, and joins neighbours that look the same
 * again. The runs thereby stay adjacent and cover the same positions as before.
 */
#include <Pavex/PavexCanvasStates.h>

#include <algorithm>

namespace Pavex {

PAVEX_DEFINE_CLASS(TCanvasState)

TCanvasState::TCanvasState()
{
    StateBrush.Style = TBrushStyle::bsClear;
}

TCanvasState::TCanvasState(std::int32_t start, std::int32_t length) : TRangeObject(start, length)
{
    StateBrush.Style = TBrushStyle::bsClear;
}

TCanvasState::~TCanvasState() = default;

void TCanvasState::Assign(const TRangeObject& source)
{
    TRangeObject::Assign(source);
    // A source that is a plain range passes on only its range; the look stays as it was.
    if (const auto* state = dynamic_cast<const TCanvasState*>(&source)) {
        StateFont = state->StateFont;
        StateBrush = state->StateBrush;
        StatePen = state->StatePen;
    }
}

void TCanvasState::ApplyTo(Canvas& canvas) const
{
    canvas.Font() = StateFont;
    canvas.Brush() = StateBrush;
    canvas.Pen() = StatePen;
}

// Copies only the elements named in the mask. When the mask holds all elements of a font, brush or
// pen, that object is assigned whole.
void ApplyMasked(TCanvasState& target, const TCanvasState& source, TCanvasStateElements mask)
{
    auto has = [mask](TCanvasStateElement element) { return (mask & CanvasStateBit(element)) != 0; };
    if ((mask & ALL_FONT_ELEMENTS) == ALL_FONT_ELEMENTS) {
        target.StateFont = source.StateFont;
    } else {
        TFont& font = target.StateFont;
        const TFont& from = source.StateFont;
        if (has(cseFontCharset))
            font.Charset = from.Charset;
        if (has(cseFontColor))
            font.FontColor = from.FontColor;
        if (has(cseFontHeight))
            font.Height = from.Height;
        if (has(cseFontName))
            font.Name = from.Name;
        if (has(cseFontPitch))
            font.Pitch = from.Pitch;
        if (has(cseFontPixelsPerInch))
            font.PixelsPerInch = from.PixelsPerInch;
        if (has(cseFontSize))
            font.SetSize(from.Size());
        if (has(cseFontStyle))
            font.Style = from.Style;
        // Adds the source's styles to those already there, where cseFontStyle replaces them.
        if (has(cseFontStyleAdd))
            font.Style |= from.Style;
    }
    if ((mask & ALL_BRUSH_ELEMENTS) == ALL_BRUSH_ELEMENTS) {
        target.StateBrush = source.StateBrush;
    } else {
        if (has(cseBrushBitmap))
            target.StateBrush.Bitmap = source.StateBrush.Bitmap;
        if (has(cseBrushColor)) {
            // As the platform's brushes: a clear brush given a colour turns solid.
            target.StateBrush.BrushColor = source.StateBrush.BrushColor;
            if (target.StateBrush.Style == TBrushStyle::bsClear)
                target.StateBrush.Style = TBrushStyle::bsSolid;
        }
        // Comes after the colour, so a style in the mask overrides the switch to solid.
        if (has(cseBrushStyle))
            target.StateBrush.Style = source.StateBrush.Style;
    }
    if ((mask & ALL_PEN_ELEMENTS) == ALL_PEN_ELEMENTS) {
        target.StatePen = source.StatePen;
    } else {
        if (has(csePenColor))
            target.StatePen.PenColor = source.StatePen.PenColor;
        if (has(csePenMode))
            target.StatePen.Mode = source.StatePen.Mode;
        if (has(csePenStyle))
            target.StatePen.Style = source.StatePen.Style;
        if (has(csePenWidth))
            target.StatePen.Width = source.StatePen.Width;
    }
}

TCanvasStates::TCanvasStates(std::int32_t length, const TCanvasState* initial)
{
    auto* state = new TCanvasState();
    if (initial != nullptr)
        state->Assign(*initial);
    // Assign copies the range of the initial state too, so the full range is set after it.
    // Positions count from 1.
    state->SetRange(1, length);
    Add(state);
}

TCanvasStates::~TCanvasStates() = default;

// With one run 1..10, start 4 and length 3, last is 6. The first cut gives 1..3 and 4..10, the
// second gives 4..6 and 7..10, and only 4..6 is changed. An empty length, or a start that no run
// contains, changes nothing.
void TCanvasStates::ApplyRange(std::int32_t start, std::int32_t length, TCanvasStateElements mask,
                               const TCanvasState& state)
{
    if (length <= 0 || Count() == 0)
        return;
    const std::int32_t last = start + length - 1;
    std::int32_t first = 0;
    if (!Find(start, first))
        return;
    if (Items(first)->Start() < start)
        SplitAt(start, first);
    std::int32_t index = first;
    while (index < Count() && Items(index)->Start() <= last) {
        TCanvasState* current = Items(index);
        // The part up to last stays at index and gets the new look; the rest becomes the next run,
        // which starts after last and ends the loop.
        if (current->EndPos() > last)
            Split(index, last - current->Start() + 1);
        ApplyMasked(*Items(index), state, mask);
        ++index;
    }
    // Equal neighbours merge, from the one before the first touched to the
    // one after the last.
    const std::int32_t from = std::max(first - 1, 0);
    const std::int32_t to = std::min(index, Count() - 1);
    // Going backwards, removing run i + 1 does not shift the pairs still to be compared.
    for (std::int32_t i = to - 1; i >= from; --i) {
        TCanvasState* current = Items(i);
        TCanvasState* next = Items(i + 1);
        if (current->SameLook(*next)) {
            current->SetLength(current->Length() + next->Length());
            Remove(i + 1);
        }
    }
}

} // namespace Pavex
