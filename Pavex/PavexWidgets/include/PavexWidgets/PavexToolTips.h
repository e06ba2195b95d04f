#pragma once
// The tool tip component: TToolTip attaches one tip window to a widget, its
// Parent, with an optional balloon style, title and icon, delays, maximum
// width, link clicks, show and pop notifications, and owner-measured or
// owner-drawn tips through the library's canvas.
//
// The tip window (TToolTipWindow) is a frameless Qt::ToolTip window of our
// own that behaves as the platform's tooltip control for its one tool: it
// watches the tool's mouse events through the subclassing service, shows
// after the initial delay when the tool has text, pops after the auto-pop
// delay or when the mouse leaves, and asks its owner through notification
// events sent to the tool's widget (text, show, pop, link click, custom draw).
// TToolTip watches its Parent with its own subclasser and answers them after
// the widget's own handling, as the other clients of that widget see them.
//
// Custom drawing is always supported here; the tip positioned from the
// owner's rectangle is kept on the virtual desktop (Pavex::CurrentScreens).

#include <PavexWidgets/PavexWidgetsExport.h>

#include <Pavex/PavexCanvas.h>
#include <Pavex/PavexSubclass.h>

#include <QBasicTimer>
#include <QEvent>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <string>

namespace PavexWidgets {

enum TToolTipStyle : std::uint8_t { tsNormal, tsBalloon };
enum TToolTipIcon : std::uint8_t { tiNone, tiInformation, tiWarning, tiError };

// Window styles of the tip window.
inline constexpr std::uint32_t TTS_ALWAYSTIP = 0x01;
inline constexpr std::uint32_t TTS_NOPREFIX = 0x02;
inline constexpr std::uint32_t TTS_BALLOON = 0x40;
// Tool flags.
inline constexpr std::uint32_t TTF_IDISHWND = 0x0001;
inline constexpr std::uint32_t TTF_SUBCLASS = 0x0010;
inline constexpr std::uint32_t TTF_TRACK = 0x0020;
inline constexpr std::uint32_t TTF_TRANSPARENT = 0x0100;
inline constexpr std::uint32_t TTF_PARSELINKS = 0x1000;
// Delays.
inline constexpr int TTDT_AUTOMATIC = 0;
inline constexpr int TTDT_RESHOW = 1;
inline constexpr int TTDT_AUTOPOP = 2;
inline constexpr int TTDT_INITIAL = 3;
// Custom-draw answers.
inline constexpr std::intptr_t CDRF_DODEFAULT = 0x00;
inline constexpr std::intptr_t CDRF_NOTIFYPOSTPAINT = 0x10;

// The tool: what FillToolInfo fills. The text is asked for by callback.
struct TToolInfo {
    std::uint32_t Flags = 0;
    QWidget* Window = nullptr;
    QWidget* Id = nullptr;
    bool TextCallback = true;
    std::string Text;
};

class TToolTip;
class TToolTipWindow;

// A notification of a tip window to its tool's widget.
class PAVEXWIDGETS_EXPORT TToolTipNotifyEvent : public QEvent {
public:
    enum Code { GetDispInfo, Show, Pop, LinkClick, CustomDraw };
    enum Stage { PrePaint, PostPaint };
    TToolTipNotifyEvent(TToolTipWindow* from, Code code) : QEvent(EventType()), From(from), NotifyCode(code) {}
    static QEvent::Type EventType();

    TToolTipWindow* From;
    Code NotifyCode;
    std::intptr_t Result = 0;
    // GetDispInfo: the text to show.
    std::string Text;
    // CustomDraw.
    Stage DrawStage = PrePaint;
    bool Measuring = false;
    Pavex::Canvas* DrawCanvas = nullptr;
    Pavex::TRect DrawRect;
};

// The platform's tooltip control for one tool, in a window of our own.
class PAVEXWIDGETS_EXPORT TToolTipWindow : public QWidget {
    Q_OBJECT

public:
    TToolTipWindow(QWidget* owner, std::uint32_t styles);
    ~TToolTipWindow() override;

    std::uint32_t Styles() const noexcept { return m_Styles; }
    QWidget* OwnerWindow() const { return m_Owner; }

    void Activate(bool active);
    bool IsActive() const noexcept { return m_Active; }
    void SetMaxTipWidth(int width) { m_MaxWidth = width; }
    int MaxTipWidth() const noexcept { return m_MaxWidth; }
    void SetMargin(const Pavex::TRect& margin) { m_Margin = margin; }
    Pavex::TRect Margin() const noexcept { return m_Margin; }
    void SetTitle(TToolTipIcon icon, const std::string& title);
    const std::string& Title() const noexcept { return m_Title; }
    TToolTipIcon TitleIcon() const noexcept { return m_Icon; }
    void SetDelayTime(int which, int milliseconds);
    int DelayTime(int which) const;

    bool AddTool(const TToolInfo& tool);
    void DelTool(const TToolInfo& tool);
    bool HasTool() const noexcept { return m_HasTool; }
    const TToolInfo& Tool() const noexcept { return m_Tool; }
    // The text changed: a shown tip takes the new one (and pops when empty).
    void UpdateTip();
    void TrackActivate(bool active);
    void TrackPosition(QPoint globalPoint);

    // The tip's state, for its users and tests.
    bool IsShowing() const noexcept { return m_Showing; }
    bool InitialTimerRunning() const { return m_InitialTimer.isActive(); }
    const std::string& ShownText() const noexcept { return m_Text; }
    // What the initial delay's end does: shows the tip at the mouse (when the
    // tool has text).
    void ShowTip();
    // Hides a shown tip (the pop notification follows).
    void Pop();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void timerEvent(QTimerEvent* event) override;

private:
    static std::uint8_t ToolHook(void* context, Pavex::ISubclassControl& control, Pavex::TSubclassMessage& message,
                                 int phase);
    void ToolEvent(QEvent* event);
    std::intptr_t Notify(TToolTipNotifyEvent& event);
    std::string RequestText();
    QSize NaturalSize(const std::string& text);
    void ParseLinks(const std::string& text);
    QRect TextRect() const;
    void LayoutLink();

    QPointer<QWidget> m_Owner;
    std::uint32_t m_Styles;
    bool m_Active = true;
    int m_MaxWidth = -1;
    Pavex::TRect m_Margin;
    std::string m_Title;
    TToolTipIcon m_Icon = tiNone;
    int m_Delays[4] = {500, 100, 5000, 500};
    bool m_HasTool = false;
    TToolInfo m_Tool;
    Pavex::ISubclasserPtr m_Subclasser;
    QBasicTimer m_InitialTimer;
    QBasicTimer m_AutoPopTimer;
    bool m_Showing = false;
    bool m_Tracking = false;
    bool m_TrackingSet = false;
    bool m_ToolTracked = false;
    QPoint m_MousePos;
    std::string m_Text;
    std::string m_Plain;
    QRect m_LinkRect;
    std::size_t m_LinkStart = std::string::npos;
    std::size_t m_LinkLength = 0;
};

class PAVEXWIDGETS_EXPORT TToolTip : public QObject {
    Q_OBJECT

public:
    using NotificationEvent = std::function<void(TToolTip& sender, bool& handled)>;
    using CustomDrawGetRectEvent = std::function<void(TToolTip& sender, Pavex::Canvas& canvas, Pavex::TRect& rect)>;
    using CustomDrawEvent = std::function<void(TToolTip& sender, Pavex::Canvas& canvas, const Pavex::TRect& rect)>;

    explicit TToolTip(QObject* owner = nullptr);
    ~TToolTip() override;

    // The tip window, made first when missing (only with a parent).
    TToolTipWindow* Handle();
    bool HandleAllocated() const { return m_Window != nullptr; }
    // Counts the tip windows made so far (a recreation makes a new one).
    int WindowsCreated() const noexcept { return m_WindowsCreated; }

    QWidget* Parent() const { return m_Parent; }
    void SetParent(QWidget* parent);
    TToolTipStyle Style() const noexcept { return m_Style; }
    void SetStyle(TToolTipStyle style);
    const std::string& Text() const noexcept { return m_Text; }
    void SetText(const std::string& text);
    const std::string& Title() const noexcept { return m_Title; }
    void SetTitle(const std::string& title);
    TToolTipIcon TitleIcon() const noexcept { return m_TitleIcon; }
    void SetTitleIcon(TToolTipIcon icon);
    bool Active() const noexcept { return m_Active; }
    void SetActive(bool active);
    bool AlwaysTip() const noexcept { return m_AlwaysTip; }
    void SetAlwaysTip(bool always);
    bool NoPrefix() const noexcept { return m_NoPrefix; }
    void SetNoPrefix(bool noPrefix);
    bool Tracking() const noexcept { return m_Tracking; }
    void SetTracking(bool tracking);
    // -1: not set.
    int MaxTipWidth();
    void SetMaxTipWidth(int width);
    Pavex::TRect Margin() const noexcept { return m_Margin; }
    void SetMargin(const Pavex::TRect& margin);
    // Index 0 auto-pop, 1 initial, 2 reshow; -1: not set.
    int Delay(int index);
    void SetDelay(int index, int milliseconds);
    int AutoPopDelay() { return Delay(0); }
    void SetAutoPopDelay(int milliseconds) { SetDelay(0, milliseconds); }
    int InitialDelay() { return Delay(1); }
    void SetInitialDelay(int milliseconds) { SetDelay(1, milliseconds); }
    int ReshowDelay() { return Delay(2); }
    void SetReshowDelay(int milliseconds) { SetDelay(2, milliseconds); }
    // Initial N, auto-pop N x 10, reshow N div 5.
    void SetAutomaticDelay(int milliseconds);

    void CreateTipWindow();
    void DestroyTipWindow();
    void Recreate();
    void AddTool();
    void DelTool();
    void UpdateTip();

    CustomDrawEvent OnCustomDraw;
    CustomDrawGetRectEvent OnCustomDrawGetRect;
    NotificationEvent OnLinkClick;
    NotificationEvent OnPop;
    NotificationEvent OnShow;

    const TToolInfo& ToolInfo() const noexcept { return m_ToolInfo; }
    Pavex::TRect CustomTipRect() const noexcept { return m_CustomRect; }

protected:
    // The tool record FillToolInfo fills.
    TToolInfo& ToolInfoRecord() noexcept { return m_ToolInfo; }
    virtual void DoCustomDrawGetRect(Pavex::Canvas& canvas, Pavex::TRect& rect);
    virtual void DoCustomDraw(Pavex::Canvas& canvas, const Pavex::TRect& rect);
    virtual void FillToolInfo();
    virtual std::string GetText();
    virtual bool DoLinkClick();
    virtual bool DoPop();
    virtual bool DoShow();

private:
    static std::uint8_t ParentHook(void* context, Pavex::ISubclassControl& control, Pavex::TSubclassMessage& message,
                                   int phase);
    void Notification(TToolTipNotifyEvent& event);
    bool PositionCustomTip();
    void ParentDestroyed();

    QPointer<TToolTipWindow> m_Window;
    QPointer<QWidget> m_Parent;
    QMetaObject::Connection m_ParentConnection;
    TToolTipStyle m_Style = tsNormal;
    std::string m_Text;
    std::string m_Title;
    TToolTipIcon m_TitleIcon = tiNone;
    bool m_Active = true;
    bool m_AlwaysTip = false;
    bool m_NoPrefix = false;
    int m_MaxTipWidth = -1;
    Pavex::TRect m_Margin;
    bool m_Tracking = false;
    int m_Delays[3] = {-1, -1, -1};
    TToolInfo m_ToolInfo;
    Pavex::TRect m_CustomRect;
    Pavex::ISubclasserPtr m_Subclasser;
    int m_WindowsCreated = 0;
};

// Custom-drawn tips are supported (always, here).
PAVEXWIDGETS_EXPORT bool ToolTipsCustomDrawSupported();
// False: this is no old system.
PAVEXWIDGETS_EXPORT bool IsOldWindows();
// The tip rectangle kept on the desktop: moved up by any overflow past its
// bottom, left by any past its right, then clamped to its left and top.
PAVEXWIDGETS_EXPORT Pavex::TRect KeepOnDesktop(const Pavex::TRect& rect, const Pavex::TRect& desktop);

} // namespace PavexWidgets
