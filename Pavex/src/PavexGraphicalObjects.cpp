/*
 * Implements the drawable pieces of a rendered text: text runs, list images, separators, progress
 * bars, group glyphs and check marks. Measure stores a Width and Height in the object, and Paint
 * relies on them for frames, lines and themed parts, so measuring has to come first. A text object
 * with Width -1 counts as not yet measured, and changing its range puts it back in that state.
 * Group glyphs and check marks share one process-wide picture cache, guarded by a mutex and
 * rebuilt when the display switches between high and low colour.
 */
#include <Pavex/PavexFormTools.h>
#include <Pavex/PavexGraphicalObjects.h>

#include <algorithm>
#include <mutex>

namespace Pavex {

PAVEX_DEFINE_CLASS(TGraphicalObject)
PAVEX_DEFINE_CLASS(TTextGraphicalObject)
PAVEX_DEFINE_CLASS(TImageListGraphicalObject)
PAVEX_DEFINE_CLASS(TSeparatorGraphicalObject)
PAVEX_DEFINE_CLASS(TProgressGraphicalObject)
PAVEX_DEFINE_CLASS(TGroupGlyph)
PAVEX_DEFINE_CLASS(TCheckmarkObject)

namespace {

// The shared pictures and the colour depth they were built for.
struct GlyphImageCache {
    std::mutex lock;
    bool glyphsBuilt = false;
    bool glyphsHigh = false;
    TImageList glyphs;
    bool checksBuilt = false;
    bool checksHigh = false;
    TImageList checks;
};

// The static is built on first use, and C++ makes that initialisation thread-safe. The lock inside
// the cache guards what happens to it afterwards.
GlyphImageCache& Cache()
{
    static GlyphImageCache cache;
    return cache;
}

// The strip holds two equal pictures side by side, so a 32 by 16 strip gives 16 by 16 images.
// Index 0 is the left one and index 1 the right one, which is why Expanded and Checked can serve
// directly as image indexes. Fuchsia pixels become transparent.
void BuildList(TImageList& list, const TBitmap& strip)
{
    list.SetSize(strip.Width / 2, strip.Height);
    list.AddMasked(strip, clFuchsia);
}

} // namespace

// Clearing the built flags makes the next GlyphImages or CheckImages call load the pictures again.
// Emptying the lists without clearing the flags would leave those calls returning zero-sized
// images.
void ReleaseGlyphImages()
{
    GlyphImageCache& cache = Cache();
    std::lock_guard<std::mutex> guard(cache.lock);
    cache.glyphsBuilt = false;
    cache.glyphs.SetSize(0, 0);
    cache.checksBuilt = false;
    cache.checks.SetSize(0, 0);
}

// ---- TGraphicalObject ------------------------------------------------------------------

TGraphicalObject::TGraphicalObject(std::int32_t start, std::uint8_t kind, std::int32_t length)
    : TRangeObject(start, length), Kind(kind)
{
    // Break and end markers take up no room on a line. The zero width also lets hit testing pass
    // over them without a special case.
    if (kind == gokLineBreak || kind == gokEndOfText)
        SetSize(0, 0);
}

TGraphicalObject::~TGraphicalObject() = default;

void TGraphicalObject::Assign(const TRangeObject& source)
{
    TRangeObject::Assign(source);
    // A source of another class still hands over its range, while the drawing fields are copied
    // only when the source has them. The derived Assign overrides repeat this pattern one level at
    // a time.
    if (const auto* object = dynamic_cast<const TGraphicalObject*>(&source)) {
        Width = object->Width;
        Height = object->Height;
        Kind = object->Kind;
        VPlacement = object->VPlacement;
        HSizing = object->HSizing;
    }
}

void TGraphicalObject::Paint(Canvas&, const TCanvasState*, std::int32_t, std::int32_t)
{
}

// Reports that no characters fit, so a hit on an object without text resolves to the object's own
// start position.
std::int32_t TGraphicalObject::FitCount(Canvas&, const TCanvasState*, std::int32_t& width, std::int32_t)
{
    width = 0;
    return 0;
}

std::int32_t TGraphicalObject::CharOffset(Canvas&, const TCanvasState*, std::int32_t)
{
    return 0;
}

TGraphicalObjectList::~TGraphicalObjectList() = default;

// ---- Text ---------------------------------------------------------------------------------

TTextGraphicalObject::TTextGraphicalObject(std::int32_t start, std::uint8_t kind, std::int32_t length,
                                           const char* text)
    : TGraphicalObject(start, kind, length), Text(text)
{
}

TTextGraphicalObject::~TTextGraphicalObject() = default;

void TTextGraphicalObject::Assign(const TRangeObject& source)
{
    TGraphicalObject::Assign(source);
    if (const auto* object = dynamic_cast<const TTextGraphicalObject*>(&source))
        Text = object->Text;
}

// A positive startDelta grows the range towards the front, so the text pointer moves back by as
// many bytes: with a startDelta of 2, a pointer at byte 10 goes to byte 8. The pointer is
// borrowed, so the buffer behind it must cover the widened range as well.
void TTextGraphicalObject::Extend(std::int32_t startDelta, std::int32_t endDelta)
{
    TGraphicalObject::Extend(startDelta, endDelta);
    if (Text != nullptr)
        Text -= startDelta;
    Width = -1;
}

void TTextGraphicalObject::SetLength(std::int32_t length)
{
    TGraphicalObject::SetLength(length);
    // A caller that already knows the new size has to set it after this call, as MergeSplitObjects
    // does.
    Width = -1;
}

void TTextGraphicalObject::Measure(Canvas& canvas, const TCanvasState*)
{
    if (Kind == gokLineBreak || Kind == gokEndOfText) {
        SetSize(0, 0);
        return;
    }
    const TSize extent = canvas.TextExtent(View());
    SetSize(extent.cx, extent.cy);
}

void TTextGraphicalObject::Paint(Canvas& canvas, const TCanvasState*, std::int32_t left, std::int32_t top)
{
    if (Kind == gokLineBreak || Kind == gokEndOfText)
        return;
    TRect rect{left, top, left + Width, top + Height};
    // DT_BOTTOM works only together with DT_SINGLELINE, and DT_NOPREFIX keeps an ampersand as
    // plain text instead of underlining the next character.
    canvas.DrawText(View(), rect, DT_SINGLELINE | DT_BOTTOM | DT_NOPREFIX);
}

std::int32_t TTextGraphicalObject::FitCount(Canvas& canvas, const TCanvasState*, std::int32_t& width,
                                            std::int32_t maxWidth)
{
    width = 0;
    const std::int32_t count = canvas.TextFitCount(View(), maxWidth, width);
    // Keeps the two results in step: when nothing fits, the reported width is zero whatever the
    // canvas left there.
    if (count == 0)
        width = 0;
    return count;
}

// The index is zero-based and the result is the right edge of that character. With a length of 5,
// index 2 measures 3 bytes, index -1 measures none and index 9 is held to 5.
std::int32_t TTextGraphicalObject::CharOffset(Canvas& canvas, const TCanvasState*, std::int32_t index)
{
    const std::int32_t bytes = std::clamp(index + 1, 0, Length());
    return canvas.TextWidth(View().substr(0, static_cast<std::size_t>(bytes)));
}

// ---- Images --------------------------------------------------------------------------------

TImageListGraphicalObject::~TImageListGraphicalObject() = default;

void TImageListGraphicalObject::Assign(const TRangeObject& source)
{
    TGraphicalObject::Assign(source);
    if (const auto* object = dynamic_cast<const TImageListGraphicalObject*>(&source)) {
        Images = object->Images;
        ImageIndex = object->ImageIndex;
        Margin = object->Margin;
    }
}

// The margin counts on both sides, so a 16 by 16 image with a Margin of 2 measures 20 by 20.
// Without an image list just the margins remain.
void TImageListGraphicalObject::Measure(Canvas&, const TCanvasState*)
{
    const std::int32_t width = Images != nullptr ? Images->Width() : 0;
    const std::int32_t height = Images != nullptr ? Images->Height() : 0;
    SetSize(width + 2 * Margin, height + 2 * Margin);
}

void TImageListGraphicalObject::Paint(Canvas& canvas, const TCanvasState*, std::int32_t left, std::int32_t top)
{
    if (Margin != 0)
        canvas.FrameRect(Bounds(left, top, Width, Height));
    if (Images != nullptr)
        canvas.DrawImage(*Images, ImageIndex, left + Margin, top + Margin, true);
}

// ---- Separators -------------------------------------------------------------------------------

TSeparatorGraphicalObject::TSeparatorGraphicalObject()
{
    Kind = gokObject;
    HSizing = hsRestOfLine;
}

TSeparatorGraphicalObject::~TSeparatorGraphicalObject() = default;

// A horizontal separator takes the rest of the line, while a vertical one keeps its own width and
// is stretched in height. Both layout fields are overwritten, so a custom HSizing or VPlacement
// must be set after this call.
void TSeparatorGraphicalObject::SetOrientation(TSeparatorGraphicalObjectOrientation orientation)
{
    m_Orientation = orientation;
    if (orientation == TSeparatorGraphicalObjectOrientation::soHorizontal) {
        HSizing = hsRestOfLine;
        VPlacement = vpDefault;
    } else {
        HSizing = hsOwn;
        VPlacement = vpStretch;
    }
}

void TSeparatorGraphicalObject::Assign(const TRangeObject& source)
{
    TGraphicalObject::Assign(source);
    if (const auto* object = dynamic_cast<const TSeparatorGraphicalObject*>(&source)) {
        // The base call has already copied HSizing and VPlacement. Going through SetOrientation
        // here would overwrite them with the defaults.
        m_Orientation = object->m_Orientation;
        Style = object->Style;
        Size = object->Size;
    }
}

void TSeparatorGraphicalObject::Measure(Canvas&, const TCanvasState*)
{
    // A Size of 0 selects the default thickness, 5 for a line and 3 for a blank separator. It
    // becomes the height of a horizontal separator and the width of a vertical one.
    const std::int32_t extent = Size != 0 ? Size : (Style == TSeparatorGraphicalObjectStyle::ssLine ? 5 : 3);
    if (m_Orientation == TSeparatorGraphicalObjectOrientation::soHorizontal)
        SetSize(0, extent);
    else
        SetSize(extent, 5);
}

void TSeparatorGraphicalObject::Paint(Canvas& canvas, const TCanvasState*, std::int32_t left, std::int32_t top)
{
    if (Style == TSeparatorGraphicalObjectStyle::ssBlank)
        return;
    // With the default thickness of 5, an offset of 2 is the middle row or column. The offset does
    // not follow a custom Size.
    if (m_Orientation == TSeparatorGraphicalObjectOrientation::soHorizontal) {
        canvas.MoveTo(left, top + 2);
        canvas.LineTo(left + Width, top + 2);
    } else {
        canvas.MoveTo(left + 2, top);
        canvas.LineTo(left + 2, top + Height);
    }
}

// ---- Progress ---------------------------------------------------------------------------------

TProgressGraphicalObject::TProgressGraphicalObject()
{
    Kind = gokObject;
    HSizing = hsRestOfLine;
}

TProgressGraphicalObject::~TProgressGraphicalObject() = default;

void TProgressGraphicalObject::Assign(const TRangeObject& source)
{
    TGraphicalObject::Assign(source);
    if (const auto* object = dynamic_cast<const TProgressGraphicalObject*>(&source)) {
        Position = object->Position;
        DropShadow = object->DropShadow;
    }
}

void TProgressGraphicalObject::Measure(Canvas&, const TCanvasState*)
{
    // The height is fixed, but a width that was already assigned is kept. An unmeasured -1 becomes
    // 0 so that painting does not work with a negative width.
    Height = 11;
    if (Width < 0)
        Width = 0;
}

void TProgressGraphicalObject::Paint(Canvas& canvas, const TCanvasState*, std::int32_t left, std::int32_t top)
{
    TRect frame = Bounds(left, top, Width, Height);
    // The shadow uses the last column and row of the object's own area, so the frame gives up one
    // pixel each way to make room.
    if (DropShadow) {
        frame.Right -= 1;
        frame.Bottom -= 1;
    }
    canvas.FrameRect(frame);
    if (DropShadow) {
        canvas.MoveTo(left + 1, frame.Bottom);
        canvas.LineTo(frame.Right, frame.Bottom);
        canvas.LineTo(frame.Right, top + 1);
    }
    // The clamped value is written back to the field, and it keeps the filled part within the
    // inner rectangle.
    Position = std::clamp(Position, 0, 100);
    const TRect inner = frame.Inflate(-2, -2);
    // A bar 104 wide without a shadow has an inner width of 100, so Position 25 fills 25 pixels.
    // The division rounds down: with an inner width of 50, Position 1 fills nothing.
    const std::int32_t filled = inner.Width() * Position / 100;
    if (filled > 0) {
        // A clear brush would leave the bar unfilled, so it is made solid for this one call. It
        // must be restored because the renderer does not reapply a state that the next object
        // shares.
        const TBrushStyle style = canvas.Brush().Style;
        if (style == TBrushStyle::bsClear)
            canvas.Brush().Style = TBrushStyle::bsSolid;
        canvas.FillRect(TRect{inner.Left, inner.Top, inner.Left + filled, inner.Bottom});
        canvas.Brush().Style = style;
    }
}

// ---- Group glyphs and check marks ---------------------------------------------------------------

TGroupGlyph::TGroupGlyph()
{
    Kind = gokObject;
    VPlacement = vpMiddle;
}

TGroupGlyph::~TGroupGlyph() = default;

void TGroupGlyph::Assign(const TRangeObject& source)
{
    TGraphicalObject::Assign(source);
    if (const auto* object = dynamic_cast<const TGroupGlyph*>(&source)) {
        Expanded = object->Expanded;
        ResName = object->ResName;
        LowColorResName = object->LowColorResName;
    }
}

const TImageList& TGroupGlyph::GlyphImages() const
{
    GlyphImageCache& cache = Cache();
    std::lock_guard<std::mutex> guard(cache.lock);
    const bool high = IsHighColorDisplay();
    if (!cache.glyphsBuilt || cache.glyphsHigh != high) {
        std::string name;
        // On a high colour display ResName wins over the built-in name. On a low colour one
        // LowColorResName comes first, then ResName, then the built-in name.
        if (high)
            name = !ResName.empty() ? ResName : "GROUPGLYPH";
        else
            name = !LowColorResName.empty() ? LowColorResName : (!ResName.empty() ? ResName : "GROUPGLYPHLO");
        cache.glyphs.SetSize(0, 0);
        TBitmap strip;
        if (FindImageResource(name, strip))
            BuildList(cache.glyphs, strip);
        // The flag is set even when the resource was not found. The list then stays zero-sized and
        // the lookup is not repeated until the colour depth changes or ReleaseGlyphImages runs.
        cache.glyphsBuilt = true;
        cache.glyphsHigh = high;
    }
    return cache.glyphs;
}

void TGroupGlyph::Measure(Canvas& canvas, const TCanvasState*)
{
    if (canvas.ThemesActive()) {
        const TSize size = canvas.ThemedPartSize(TThemedPart::GlyphOpened);
        SetSize(size.cx, size.cy);
        return;
    }
    const TImageList& images = GlyphImages();
    SetSize(images.Width(), images.Height());
}

void TGroupGlyph::Paint(Canvas& canvas, const TCanvasState*, std::int32_t left, std::int32_t top)
{
    // A glyph with its own ResName is drawn from the image list even while themes are active.
    if (canvas.ThemesActive() && ResName.empty()) {
        canvas.DrawThemedPart(Expanded != 0 ? TThemedPart::GlyphOpened : TThemedPart::GlyphClosed,
                              Bounds(left, top, Width, Height));
        return;
    }
    canvas.DrawImage(GlyphImages(), Expanded, left, top, true);
}

TCheckmarkObject::TCheckmarkObject()
{
    Kind = gokObject;
    VPlacement = vpMiddle;
}

TCheckmarkObject::~TCheckmarkObject() = default;

void TCheckmarkObject::Assign(const TRangeObject& source)
{
    TGraphicalObject::Assign(source);
    if (const auto* object = dynamic_cast<const TCheckmarkObject*>(&source))
        Checked = object->Checked;
}

const TImageList& TCheckmarkObject::CheckImages()
{
    GlyphImageCache& cache = Cache();
    std::lock_guard<std::mutex> guard(cache.lock);
    const bool high = IsHighColorDisplay();
    if (!cache.checksBuilt || cache.checksHigh != high) {
        const char* name = high ? "CHECKGLYPH" : "CHECKGLYPHLO";
        TBitmap strip;
        // Throwing before the cache is touched leaves the flags as they were, so a later call
        // tries the lookup again. This differs from GlyphImages, which accepts a missing picture.
        if (!FindImageResource(name, strip))
            throw EPavexException(std::string("Resource ") + name + " not found");
        cache.checks.SetSize(0, 0);
        BuildList(cache.checks, strip);
        cache.checksBuilt = true;
        cache.checksHigh = high;
    }
    return cache.checks;
}

void TCheckmarkObject::Measure(Canvas& canvas, const TCanvasState*)
{
    if (canvas.ThemesActive()) {
        // The unchecked part supplies the size for both states, so toggling Checked does not alter
        // the layout.
        const TSize size = canvas.ThemedPartSize(TThemedPart::CheckBoxUncheckedNormal);
        SetSize(size.cx, size.cy);
        return;
    }
    const TImageList& images = CheckImages();
    SetSize(images.Width(), images.Height());
}

void TCheckmarkObject::Paint(Canvas& canvas, const TCanvasState*, std::int32_t left, std::int32_t top)
{
    if (canvas.ThemesActive()) {
        canvas.DrawThemedPart(Checked != 0 ? TThemedPart::CheckBoxCheckedNormal : TThemedPart::CheckBoxUncheckedNormal,
                              Bounds(left, top, Width, Height));
        return;
    }
    canvas.DrawImage(CheckImages(), Checked, left, top, true);
}

} // namespace Pavex
