#pragma once
// A form's position, size and maximised state as one line of text, put back
// onto the current screens, and the colour-depth test.
//
// The text: "left;top;width;height;state" (decimal, possibly negative; the
// state "1" when maximised, else "0"); forms whose size is not stored write
// "left;top;;;state". The size is stored for sizeable forms (border styles
// bsSizeable and bsSizeToolWin) and for any form whose Tag is 222. Left and
// top are those of the form's normal (restored) rectangle, relative to the
// work area.
//
// The routines work over two small interfaces: the form being placed, and
// the screens (the widgets target adapts QWidget and QScreen to them; tests
// use fakes).

#include <Pavex/PavexExport.h>
#include <Pavex/PavexGeometry.h>

#include <cstdint>
#include <string>

namespace Pavex {

enum class TFormBorderStyle : std::uint8_t { bsNone, bsSingle, bsSizeable, bsDialog, bsToolWindow, bsSizeToolWin };
enum class TWindowState : std::uint8_t { wsNormal, wsMinimized, wsMaximized };

// The screens as the system reports them.
class PAVEX_EXPORT IScreenGeometry {
public:
    virtual ~IScreenGeometry();
    // The primary screen's work area; false when the system cannot say.
    virtual bool WorkArea(TRect& area) const = 0;
    // The rectangle that holds every screen.
    virtual TRect VirtualDesktop() const = 0;
    virtual std::int32_t PrimaryWidth() const = 0;
    virtual std::int32_t PrimaryHeight() const = 0;
    // Bits per pixel times colour planes of the screen; may raise.
    virtual std::int32_t ColorBits() const = 0;
};

// A form to place.
class PAVEX_EXPORT IPlacementForm {
public:
    virtual ~IPlacementForm();
    virtual TFormBorderStyle BorderStyle() const = 0;
    virtual std::int32_t Tag() const = 0;
    virtual TWindowState WindowState() const = 0;
    virtual void SetWindowState(TWindowState state) = 0;
    // The current left, top, width and height.
    virtual TRect BoundsRect() const = 0;
    // The normal (restored) rectangle, relative to the work area.
    virtual TRect NormalBounds() const = 0;
    // Moves and sizes the restored window (on top of the z-order).
    virtual void SetBounds(std::int32_t left, std::int32_t top, std::int32_t width, std::int32_t height) = 0;
};

// The screens the routines use unless given others: the installed geometry
// (the widgets target installs its QScreen adapter), else a single screen
// of 1024 x 768.
PAVEX_EXPORT const IScreenGeometry& CurrentScreens();
// Installs a geometry (null: the default) and returns the previous one.
PAVEX_EXPORT const IScreenGeometry* SetScreenGeometry(const IScreenGeometry* screens);

// The work area; the primary screen's rectangle when the query fails.
PAVEX_EXPORT void GetWorkArea(TRect& area, const IScreenGeometry& screens = CurrentScreens());
// Whether the form's size is stored (see above).
PAVEX_EXPORT bool FormSizeStored(const IPlacementForm& form);
PAVEX_EXPORT std::string SaveFormPlacement(const IPlacementForm& form);
// Precondition: the text is not empty.
PAVEX_EXPORT void RestoreFormPlacement(IPlacementForm& form, const std::string& text,
                                       const IScreenGeometry& screens = CurrentScreens());
// More than 256 colours; false also when the query raises.
PAVEX_EXPORT bool IsHighColorDisplay(const IScreenGeometry& screens = CurrentScreens());

} // namespace Pavex
