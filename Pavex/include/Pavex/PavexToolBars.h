#pragma once
// The tool bar of the library's forms and its buttons, as logic: the
// button's hot, pressed, space-bar, menu and repeat states with their rules
// (toggle groups, the drop-down that a press closing it does not reopen,
// auto-repeat 500 ms then 50 ms, Escape cancelling a press), the bar's
// settings with its size and layout rules, and the painting of a button on
// the library's canvas. The widgets target's TToolBtnEx and TToolBarEx
// (PavexWidgets/PavexToolButton.h, PavexToolBar.h) are the hosts.

#include <Pavex/PavexCanvas.h>
#include <Pavex/PavexGeometry.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace Pavex {

enum TButtonStyle : std::uint8_t { bsNormal, bsDropDown, bsScroll };
enum TToolAlignment : std::uint8_t { alNone, alTop, alBottom, alLeft, alRight, alClient };
enum TImagePosition : std::uint8_t { ipTop, ipLeft };
enum TDrawStyle : std::uint8_t { dsNormal, dsOwnerDraw };

// A timer a host gives a button (the widgets' QTimer, or a test's fake).
class PAVEX_EXPORT IButtonTimer {
public:
    virtual ~IButtonTimer();
    virtual void Start(int milliseconds) = 0;
    virtual void Stop() = 0;
    virtual bool Running() const = 0;
    virtual int Interval() const = 0;
};

// What a button needs of its window.
class PAVEX_EXPORT IToolButtonHost {
public:
    virtual ~IToolButtonHost();
    virtual void Repaint() = 0;
    virtual bool MouseOver() const = 0;
    virtual bool ApplicationActive() const { return true; }
    virtual bool LeftButtonHeld() const { return false; }
    virtual bool Enabled() const = 0;
    // The drop-down menu: whether there is one, where it would open (the
    // button's bottom-left corner on the screen), and showing it until it
    // closes.
    virtual bool HasDropDownMenu() const = 0;
    virtual TPoint DropDownPoint() const = 0;
    virtual void PopupDropDownMenu(TPoint screenPoint) = 0;
    // The right-button menu, at the mouse.
    virtual bool HasPopupMenu() const { return false; }
    virtual void PopupMenu() {}
    virtual void Clicked() = 0;
    virtual void MouseEntered() {}
    virtual void MouseLeft() {}
    virtual void CaptureMouse(bool) {}
    virtual void TakeFocus() {}
    virtual bool IsTabStop() const { return false; }
    virtual void SetButtonSize(std::int32_t width, std::int32_t height) = 0;
};

class TToolBarExModel;

class PAVEX_EXPORT TToolButtonLogic {
public:
    static constexpr int HOVER_INTERVAL = 100;
    static constexpr int REPEAT_FIRST = 500;
    static constexpr int REPEAT_NEXT = 50;

    TToolButtonLogic(IToolButtonHost& host, IButtonTimer& hoverTimer, IButtonTimer& repeatTimer);
    TToolButtonLogic(const TToolButtonLogic&) = delete;
    TToolButtonLogic& operator=(const TToolButtonLogic&) = delete;
    ~TToolButtonLogic();

    TButtonStyle Style = bsNormal;
    std::int32_t GroupIndex = 0;
    bool Cut = false;
    std::int32_t ImageIndex = -1;
    bool AutoSize = false;
    bool ShowHint = false;
    TToolAlignment Alignment = alLeft;
    std::string Caption;

    bool Down() const noexcept { return m_Down; }
    // Down on a button of a group releases the group's others on the bar.
    void SetDown(bool down);
    bool Hot() const noexcept { return m_Hot; }
    void SetHot(bool hot);
    bool Pressed() const noexcept { return m_Pressed; }
    void SetPressed(bool pressed);
    bool SpacePressed() const noexcept { return m_SpacePressed; }
    bool InMenu() const noexcept { return m_InMenu; }
    bool MenuJustClosed() const noexcept { return m_MenuJustClosed; }
    bool PopupActive() const noexcept { return m_PopupActive; }
    bool NeedsResize() const noexcept { return m_NeedsResize; }
    void SetNeedsResize(bool resize) noexcept { m_NeedsResize = resize; }
    std::int32_t LastWidth() const noexcept { return m_LastWidth; }
    void SetLastWidth(std::int32_t width) noexcept { m_LastWidth = width; }
    // Active: pressed and hot, or down (the content moves by one pixel).
    bool Active() const noexcept { return (m_Pressed && m_Hot) || m_Down; }

    TToolBarExModel* Bar() const noexcept { return m_Bar; }
    IToolButtonHost& Host() noexcept { return m_Host; }

    // Only when enabled: the click event, then hot as the mouse says.
    void Click();

    // The window's events.
    void MouseEnter();
    void MouseLeave();
    void MouseMove();
    void LeftButtonDown();
    void LeftButtonUp();
    void RightButtonDown();
    void RightButtonUp(bool designing = false);
    // Enter, Space and Escape (the platform's key numbers); true when taken.
    bool KeyDown(std::uint16_t key);
    bool KeyUp(std::uint16_t key);
    void FocusLost();
    void EnabledChanged(bool enabled);
    void HoverTick();
    void RepeatTick();

    // The button that is hot now, program-wide.
    static TToolButtonLogic* HotButton() noexcept;

private:
    friend class TToolBarExModel;
    bool GroupHasOthers() const;
    bool LookDependsOnHot() const;

    IToolButtonHost& m_Host;
    IButtonTimer& m_HoverTimer;
    IButtonTimer& m_RepeatTimer;
    TToolBarExModel* m_Bar = nullptr;
    bool m_Down = false;
    bool m_Hot = false;
    bool m_Pressed = false;
    bool m_SpacePressed = false;
    bool m_InMenu = false;
    bool m_MenuJustClosed = false;
    bool m_PopupActive = false;
    bool m_NeedsResize = false;
    std::int32_t m_LastWidth = 0;
};

// What a bar needs of its window.
class PAVEX_EXPORT IToolBarHost {
public:
    virtual ~IToolBarHost();
    virtual TSize BarSize() const = 0;
    virtual void SetBarSize(TSize size) = 0;
    // Every button repaints (with `resize`, after marking a pending resize).
    virtual void RepaintButtons(bool resize) = 0;
    // The buttons got their sizes and hints: they can be placed.
    virtual void ButtonsLaidOut() {}
};

class PAVEX_EXPORT TToolBarExModel {
public:
    explicit TToolBarExModel(IToolBarHost* host = nullptr) : m_Host(host) {}
    TToolBarExModel(const TToolBarExModel&) = delete;
    TToolBarExModel& operator=(const TToolBarExModel&) = delete;
    ~TToolBarExModel();

    void SetHost(IToolBarHost* host) noexcept { m_Host = host; }
    void AddButton(TToolButtonLogic& button);
    void RemoveButton(TToolButtonLogic& button);
    const std::vector<TToolButtonLogic*>& Buttons() const noexcept { return m_Buttons; }

    TToolAlignment Alignment() const noexcept { return m_Alignment; }
    void SetAlignment(TToolAlignment alignment);
    bool ShowCaptions() const noexcept { return m_ShowCaptions; }
    void SetShowCaptions(bool show);
    std::int32_t ButtonsHeight() const noexcept { return m_ButtonsHeight; }
    void SetButtonsHeight(std::int32_t height);
    std::int32_t ButtonsWidth() const noexcept { return m_ButtonsWidth; }
    void SetButtonsWidth(std::int32_t width);
    std::int32_t SmallButtonsHeight() const noexcept { return m_SmallButtonsHeight; }
    void SetSmallButtonsHeight(std::int32_t height);
    std::int32_t SmallButtonsWidth() const noexcept { return m_SmallButtonsWidth; }
    void SetSmallButtonsWidth(std::int32_t width);
    bool Flat() const noexcept { return m_Flat; }
    void SetFlat(bool flat);
    bool HotTrack() const noexcept { return m_HotTrack; }
    void SetHotTrack(bool hotTrack);
    bool InvertTextColor() const noexcept { return m_InvertTextColor; }
    void SetInvertTextColor(bool invert);
    bool CaptionEllipsis() const noexcept { return m_CaptionEllipsis; }
    void SetCaptionEllipsis(bool ellipsis);
    TImagePosition ImagePosition() const noexcept { return m_ImagePosition; }
    void SetImagePosition(TImagePosition position);
    TDrawStyle DrawStyle() const noexcept { return m_DrawStyle; }
    void SetDrawStyle(TDrawStyle style);
    Color BarColor = clBtnFace;
    TFont Font;
    bool Designing = false;

    // The image lists (not owned; a host clears one that goes away).
    const TImageList* Images = nullptr;
    const TImageList* MonochromeImages = nullptr;
    const TImageList* DisabledImages = nullptr;
    void ImagesChanged() { RepaintButtons(true); }

    // The size the buttons take: large with captions, else small.
    TSize ButtonSize() const;
    bool IsRow() const noexcept { return m_Alignment == alLeft || m_Alignment == alRight; }
    bool IsColumn() const noexcept { return m_Alignment == alTop || m_Alignment == alBottom; }
    // Alignment, sizes and hints of every button.
    void UpdateButtons();
    void RepaintButtons(bool resize);
    // Releases the other buttons of the group.
    void ReleaseGroup(const TToolButtonLogic& except, std::int32_t groupIndex);

private:
    IToolBarHost* m_Host;
    std::vector<TToolButtonLogic*> m_Buttons;
    TToolAlignment m_Alignment = alLeft;
    bool m_ShowCaptions = true;
    std::int32_t m_ButtonsHeight = 41;
    std::int32_t m_ButtonsWidth = 70;
    std::int32_t m_SmallButtonsHeight = 22;
    std::int32_t m_SmallButtonsWidth = 23;
    bool m_Flat = true;
    bool m_HotTrack = false;
    bool m_InvertTextColor = false;
    bool m_CaptionEllipsis = false;
    TImagePosition m_ImagePosition = ipTop;
    TDrawStyle m_DrawStyle = dsNormal;
    bool m_Laying = false;
};

// What painting a button needs besides its state.
struct TToolButtonPaintInfo {
    TRect Client;
    bool Focused = false;
    bool DefaultRole = false;
    bool TabStop = false;
    // The owner-draw event of the bar, when set.
    std::function<void(Canvas&, bool hot, bool pressed)> OwnerDraw;
};

// Paints the button (on a bar, or the button face without one); answers
// the automatic width the content asks for (0 without AutoSize).
PAVEX_EXPORT std::int32_t PaintToolButton(Canvas& canvas, TToolButtonLogic& button, const TToolButtonPaintInfo& info);
// The 8 by 8 dither of a down button: button face, and button highlight where
// row and column parity differ.
PAVEX_EXPORT TBitmap ToolButtonDither(std::int32_t width, std::int32_t height);
// The thickness and end margin of a separator's etched line.
PAVEX_EXPORT std::int32_t SeparatorMargin(const TToolBarExModel* bar);

} // namespace Pavex
