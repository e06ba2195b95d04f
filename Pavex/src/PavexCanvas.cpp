/*
 * Supplies the drawing operations that can be built from a canvas's own primitives, such as
 * outlined rectangles and list images, along with empty defaults for themed parts and a checked
 * conversion of coordinates.
 */
#include <Pavex/PavexCanvas.h>

#include <cmath>
#include <limits>

namespace Pavex {

PAVEX_DEFINE_EXCEPTION(EPavexInvalidOperation)

Canvas::~Canvas() = default;

void Canvas::MoveTo(std::int32_t x, std::int32_t y)
{
    m_PenPos = TPoint{x, y};
}

// Right and Bottom lie outside the rectangle, so the outline runs at one less: {0, 0, 10, 5} is
// outlined through columns 0 to 9 and rows 0 to 4. The fill goes first so that it cannot cover the
// outline.
void Canvas::Rectangle(const TRect& rect)
{
    FillRect(rect);
    MoveTo(rect.Left, rect.Top);
    LineTo(rect.Right - 1, rect.Top);
    LineTo(rect.Right - 1, rect.Bottom - 1);
    LineTo(rect.Left, rect.Bottom - 1);
    LineTo(rect.Left, rect.Top);
}

void Canvas::DrawImage(const TImageList& images, std::int32_t index, std::int32_t x, std::int32_t y, bool enabled)
{
    if (index < 0 || index >= images.Count())
        return;
    if (enabled) {
        Draw(x, y, images.Image(index));
        return;
    }
    // Disabled: the image half-way to the button face.
    TBitmap blended = images.Image(index);
    // The face colour is resolved to plain RGB first, because its channels are averaged below.
    const Color face = ColorToRGB(clBtnFace);
    for (Color& pixel : blended.Pixels) {
        // Blending a transparent pixel would change its colour and make it visible.
        if (blended.IsTransparent(pixel))
            continue;
        pixel = RGB(static_cast<std::uint8_t>((GetRValue(pixel) + GetRValue(face)) / 2),
                    static_cast<std::uint8_t>((GetGValue(pixel) + GetGValue(face)) / 2),
                    static_cast<std::uint8_t>((GetBValue(pixel) + GetBValue(face)) / 2));
    }
    Draw(x, y, blended);
}

TSize Canvas::ThemedPartSize(TThemedPart)
{
    return TSize{0, 0};
}

void Canvas::DrawThemedPart(TThemedPart, const TRect&)
{
}

std::int32_t Canvas::CheckedCoordinate(double value)
{
    // The range is tested before the cast, since converting a double that does not fit is
    // undefined in C++. NaN and infinities also throw. The cast drops the fraction: 3.9 gives 3
    // and -3.9 gives -3.
    if (!std::isfinite(value) || value > std::numeric_limits<std::int32_t>::max() ||
        value < std::numeric_limits<std::int32_t>::min())
        throw EPavexInvalidOperation("Invalid floating point operation");
    return static_cast<std::int32_t>(value);
}

} // namespace Pavex
