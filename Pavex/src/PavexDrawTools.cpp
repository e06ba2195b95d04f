/*
 * Paints an icon fitted to a rectangle, a two-colour gradient, and a control's share of its
 * parent's background. The helpers work through the canvas they are given and keep no state
 * between calls. GradientFill borrows the canvas's brush and DrawParentBackground its window
 * origin, and each puts back what it borrowed.
 */
#include <Pavex/PavexDrawTools.h>

#include <cstdlib>

namespace Pavex {

IBackgroundParent::~IBackgroundParent() = default;
IPavexControl::~IPavexControl() = default;

namespace {

// a * b / c rounded half away from zero (the platform's multiply-divide).
std::int64_t MulDiv(std::int64_t a, std::int64_t b, std::int64_t c)
{
    // A zero divisor yields -1 instead of a crash, so callers that need a real quotient must rule
    // it out first.
    if (c == 0)
        return -1;
    const std::int64_t product = a * b;
    const bool negative = (product < 0) != (c < 0);
    const std::int64_t magnitude = std::llabs(product);
    const std::int64_t divisor = std::llabs(c);
    // Doubling both terms adds exactly half a divisor, odd divisors included: -5 * 1 / 2 gives (10
    // + 2) / 4 = 3, then -3.
    const std::int64_t quotient = (2 * magnitude + divisor) / (2 * divisor);
    return negative ? -quotient : quotient;
}

} // namespace

void DrawIconInRect(Canvas& canvas, const TRect& rect, const TBitmap& icon)
{
    if (icon.Width == rect.Width() && icon.Height == rect.Height()) {
        canvas.Draw(rect.Left, rect.Top, icon);
        return;
    }
    // The rectangle's pixels, shrunk to the icon's size, the icon drawn on
    // them, and the result stretched back over the rectangle.
    std::unique_ptr<Canvas> background = canvas.CreateBitmapCanvas(rect.Width(), rect.Height());
    background->CopyRect(Bounds(0, 0, rect.Width(), rect.Height()), canvas, rect);
    // The backdrop is scaled along with the icon so that pixels the icon leaves out still show
    // what the rectangle held.
    std::unique_ptr<Canvas> scaled = canvas.CreateBitmapCanvas(icon.Width, icon.Height);
    scaled->CopyRect(Bounds(0, 0, icon.Width, icon.Height), *background, Bounds(0, 0, rect.Width(), rect.Height()));
    scaled->Draw(0, 0, icon);
    canvas.CopyRect(rect, *scaled, Bounds(0, 0, icon.Width, icon.Height));
}

void GradientFill(Canvas& canvas, const TRect& rect, Color startColor, int direction, Color endColor)
{
    PAVEX_CHECK(direction == 0 || direction == 1, "Unknown gradient direction");
    if (direction != 0 && direction != 1)
        return;
    const Color start = ColorToRGB(startColor);
    const Color end = ColorToRGB(endColor);
    const int startParts[3] = {GetRValue(start), GetGValue(start), GetBValue(start)};
    const int endParts[3] = {GetRValue(end), GetGValue(end), GetBValue(end)};
    const std::int64_t extent = direction == 0 ? rect.Width() : rect.Height();
    const std::int64_t difference = (std::abs(endParts[0] - startParts[0]) + std::abs(endParts[1] - startParts[1]) +
                                     std::abs(endParts[2] - startParts[2])) /
                                    3;
    // More bands than pixels or than average colour steps would add nothing visible, so the
    // smaller number wins.
    std::int64_t count = extent < difference ? extent : difference;
    // Nearly equal colours or a zero extent would give no bands; two bands still show the start
    // and the end colour.
    if (count == 0)
        count = 2;
    const TBrush saved = canvas.Brush();
    std::int64_t position = 0;
    for (std::int64_t i = 0; i < count; ++i) {
        // Each end is computed from the whole extent, so rounding never accumulates: 10 pixels in
        // 3 bands end at 3, 7 and 10.
        const std::int64_t bandEnd = MulDiv(i + 1, extent, count);
        const std::int64_t width = bandEnd - position;
        int parts[3];
        // The first band gets the start colour and the last the end colour: 0 to 90 in 4 bands
        // gives 0, 30, 60, 90. A single band must skip the division by count - 1.
        for (int k = 0; k < 3; ++k)
            parts[k] = count == 1 ? startParts[k]
                                  : startParts[k] + static_cast<int>(MulDiv(i, endParts[k] - startParts[k], count - 1));
        canvas.Brush().Style = TBrushStyle::bsSolid;
        canvas.Brush().BrushColor =
            RGB(static_cast<std::uint8_t>(parts[0]), static_cast<std::uint8_t>(parts[1]), static_cast<std::uint8_t>(parts[2]));
        if (width > 0) {
            if (direction == 0)
                canvas.FillRect(TRect{static_cast<std::int32_t>(rect.Left + position), rect.Top,
                                      static_cast<std::int32_t>(rect.Left + position + width), rect.Bottom});
            else
                canvas.FillRect(TRect{rect.Left, static_cast<std::int32_t>(rect.Top + position), rect.Right,
                                      static_cast<std::int32_t>(rect.Top + position + width)});
        }
        position += width;
    }
    canvas.Brush() = saved;
}

void DrawParentBackground(const IPavexControl* control, Canvas& canvas)
{
    PAVEX_CHECK(control != nullptr, "Assigned(AControl)");
    if (control == nullptr)
        return;
    IBackgroundParent* parent = control->BackgroundParent();
    if (parent == nullptr)
        return;
    const TPoint origin = canvas.WindowOrigin();
    const TRect bounds = control->BoundsRect();
    // Moving the origin by the control's position lets the parent paint in its own coordinates,
    // with the part behind the control landing on this canvas.
    canvas.SetWindowOrigin(TPoint{origin.X + bounds.Left, origin.Y + bounds.Top});
    try {
        parent->PaintBackground(canvas);
    } catch (...) {
        canvas.SetWindowOrigin(origin);
        throw;
    }
    canvas.SetWindowOrigin(origin);
}

} // namespace Pavex
