#pragma once
// The rules of the light bars, apart from any widget: a bar lays its
// buttons, separators and other controls out in one row or column, gives
// its buttons one common size, sizes itself to the tallest button, and
// drives its flat buttons' hot, pressed and latched states, their groups,
// drop-down menus and auto-repeat. The widgets (PavexWidgets/PavexLightBars.h)
// paint and feed them.
//
// Timers (the 100 ms hot-tracking check, the 500 ms then 50 ms repeat) run
// on a clock the bar is given, so that tests advance time themselves.

#include <Pavex/PavexExport.h>
#include <Pavex/PavexGeometry.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace Pavex {

enum class TLightAlignment : std::uint8_t { laLeft, laTop };
enum class TLightFrameStyle : std::uint8_t { fsFlat, fsTool, fsCustom, fsNone };
enum class TLightImagePosition : std::uint8_t { ipTop, ipLeft, ipRight };
enum class TLightButtonStyle : std::uint8_t { bsNormal, bsDropDown, bsScroll };
enum class TLightBtnSeparatorStyle : std::uint8_t { ssBeveled, ssBlank };

inline constexpr std::int32_t LIGHT_SEPARATOR_SIZE = 8;

struct TLightSizeConstraints {
    std::int32_t MinWidth = 0;
    std::int32_t MaxWidth = 0;
    std::int32_t MinHeight = 0;
    std::int32_t MaxHeight = 0;
    friend bool operator==(const TLightSizeConstraints&, const TLightSizeConstraints&) = default;
};

// A button's size constraints: none with AutoSize; else the fixed size, or
// the largest measured width (horizontal bar) or height (vertical bar), on
// the bar's axis.
PAVEX_EXPORT TLightSizeConstraints LightButtonConstraints(bool autoSize, std::int32_t fixedButtonSize,
                                                     std::int32_t largestWidth, std::int32_t largestHeight,
                                                     TLightAlignment alignment);
// A width or height within the constraints (0: no bound).
PAVEX_EXPORT TSize ConstrainedSize(TSize size, const TLightSizeConstraints& constraints);

// One child of a bar, as the layout sees it.
struct TLightBarChild {
    enum TKind : std::uint8_t { ckButton, ckSeparator, ckOther };
    TKind Kind = ckButton;
    TRect Bounds;
};

// The order of the children: the saved order when there is one, else by
// Left (horizontal) or Top (vertical), ties in child order.
PAVEX_EXPORT std::vector<std::size_t> LightBarOrder(const std::vector<TLightBarChild>& children,
                                                    TLightAlignment alignment,
                                                    const std::vector<std::size_t>* savedOrder);
// Places the children in that order from the client rectangle's start:
// buttons and separators across the whole rectangle, other controls
// centred on the cross axis.
PAVEX_EXPORT void LayOutLightBar(std::vector<TLightBarChild>& children, const std::vector<std::size_t>& order,
                                 const TRect& client, TLightAlignment alignment);
// The height a horizontal bar sizes itself to: its client area as tall as
// the tallest button (unchanged when none is measured).
PAVEX_EXPORT std::int32_t LightBarAutoHeight(std::int32_t height, std::int32_t clientHeight,
                                             std::int32_t largestButtonHeight);

// What a button's measure needs: its glyph, caption and the bar's settings.
struct TLightButtonMeasure {
    TRect Client;                // the button's client rectangle
    bool HasGlyph = false;
    TSize Glyph;                 // the glyph's size
    std::string Caption;
    bool ShowCaptions = true;
    TLightImagePosition ImagePosition = TLightImagePosition::ipLeft;
    TLightAlignment Alignment = TLightAlignment::laLeft;
    TLightFrameStyle FrameStyle = TLightFrameStyle::fsFlat;
    bool FrameOffset = true;
    bool DropDown = false;       // bsDropDown with a drop-down bitmap
    std::int32_t DropDownWidth = 0;
    std::int32_t CustomFrameWidth = 0;  // fsCustom: the frame list's size
    std::int32_t CustomFrameHeight = 0;
    // The text's size in the bar's font (single line).
    std::function<TSize(const std::string&)> TextExtent;
    // The height of wrapped text within a width (ipTop captions).
    std::function<std::int32_t(const std::string&, std::int32_t width)> TextHeight;
};
// The rectangle DrawButton gives in measure-only mode.
PAVEX_EXPORT TRect MeasureLightButton(const TLightButtonMeasure& measure);

// A clock of milliseconds.
class PAVEX_EXPORT ILightBarClock {
public:
    virtual ~ILightBarClock();
    virtual std::int64_t NowMs() const = 0;
};

// The states of the light buttons of one bar.
class PAVEX_EXPORT TLightButtonStates {
public:
    static constexpr std::int64_t HOVER_INTERVAL = 100;
    static constexpr std::int64_t REPEAT_DELAY = 500;
    static constexpr std::int64_t REPEAT_INTERVAL = 50;

    struct Button {
        bool HasParent = true;
        bool Enabled = true;
        bool MouseOver = false;
        bool Pressed = false;
        bool Down = false;
        bool MenuOpen = false;
        bool JustClosed = false;
        bool Highlighted = false;
        std::int32_t GroupIndex = 0;
        TLightButtonStyle Style = TLightButtonStyle::bsNormal;
        bool HasDropDownMenu = false;
        bool HasPopupMenu = false;
        // Where the cursor is, as the widget last saw it.
        bool CursorInside = false;
    };

    explicit TLightButtonStates(const ILightBarClock& clock);

    std::size_t Add();
    std::size_t Count() const noexcept { return m_Buttons.size(); }
    Button& At(std::size_t index) { return m_Buttons.at(index); }
    const Button& At(std::size_t index) const { return m_Buttons.at(index); }
    // The hot button, or -1.
    std::ptrdiff_t Hot() const noexcept { return m_Hot; }

    void SetMouseOver(std::size_t index, bool value);
    void SetPressed(std::size_t index, bool value);
    // With a group, releases the down buttons of the whole bar.
    void SetDown(std::size_t index, bool value);
    void MouseEnter(std::size_t index);
    void MouseLeave(std::size_t index);
    void MouseMove(std::size_t index, bool inside, bool applicationActive);
    void EnabledChanged(std::size_t index, bool enabled);
    void LeftDown(std::size_t index);
    void LeftUp(std::size_t index);
    void RightDown(std::size_t index);
    void RightUp(std::size_t index);
    // Runs the timers that are due.
    void Tick();
    bool HoverTimerRunning() const noexcept { return m_HoverDue >= 0; }
    bool RepeatTimerRunning() const noexcept { return m_RepeatDue >= 0; }

    // Notifications to the widgets.
    std::function<void(std::size_t)> OnClick;
    std::function<void(std::size_t)> OnMouseEnter;
    std::function<void(std::size_t)> OnMouseLeave;
    std::function<void(std::size_t)> OnMouseDown;
    std::function<void(std::size_t)> OnMouseUp;
    std::function<void(std::size_t)> OnRepaint;
    std::function<void(std::size_t, bool)> OnDownChanged;
    // Runs the drop-down menu (modal); answers whether the left button is
    // still down when it closes. The cursor is then read from CursorInside.
    std::function<bool(std::size_t)> OnDropDown;
    // Runs the button's popup menu at the click point (modal).
    std::function<void(std::size_t)> OnPopup;

private:
    void Repaint(std::size_t index);
    void Click(std::size_t index);
    void SetHot(std::ptrdiff_t index);

    const ILightBarClock& m_Clock;
    std::vector<Button> m_Buttons;
    std::ptrdiff_t m_Hot = -1;
    std::int64_t m_HoverDue = -1;
    std::ptrdiff_t m_RepeatButton = -1;
    std::int64_t m_RepeatDue = -1;
};

} // namespace Pavex
