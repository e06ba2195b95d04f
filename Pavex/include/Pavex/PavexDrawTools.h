#pragma once
// Drawing helpers shared by the renderers, light bars, panels, hyperlinks
// and headers: an icon drawn to fit a rectangle, a two-colour gradient, and
// a control's parent background painted behind it.

#include <Pavex/PavexCanvas.h>

namespace Pavex {

// A control whose parent can paint its background (the platform's erase
// request): the library's widgets answer it through the widgets target.
class PAVEX_EXPORT IBackgroundParent {
public:
    virtual ~IBackgroundParent();
    // Paints the background into the canvas, in the parent's coordinates.
    virtual void PaintBackground(Canvas& canvas) = 0;
};

class PAVEX_EXPORT IPavexControl {
public:
    virtual ~IPavexControl();
    // Left and top in the parent's coordinates, width and height.
    virtual TRect BoundsRect() const = 0;
    // The parent that paints behind the control, or null when it has none.
    virtual IBackgroundParent* BackgroundParent() const = 0;
};

// Draws the icon so that it fills the rectangle, its transparent parts kept.
PAVEX_EXPORT void DrawIconInRect(Canvas& canvas, const TRect& rect, const TBitmap& icon);
// Bands from the start to the end colour: direction 0 left to right, 1 top
// to bottom ("Unknown gradient direction" otherwise).
PAVEX_EXPORT void GradientFill(Canvas& canvas, const TRect& rect, Color startColor, int direction, Color endColor);
// The part of the control's parent behind the control, painted into the canvas.
PAVEX_EXPORT void DrawParentBackground(const IPavexControl* control, Canvas& canvas);

} // namespace Pavex
