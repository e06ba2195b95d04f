/*
 * Shows one tool tip for a widget in a top-level Qt window and lets a component decide its text,
 * place and drawing. Mouse events on the tool reach the window through a subclass hook and start a
 * countdown; when it ends, the window fetches the text, measures, places and shows itself, and a
 * second timer takes it down. At these steps the window sends a notification event to the parent
 * widget, where the component's own hook answers by writing into the event. The component keeps a
 * copy of the settings, because a change of style destroys the window and builds another from
 * those copies.
 */
#include <PavexWidgets/PavexQtCanvas.h>
#include <PavexWidgets/PavexSubclassing.h>
#include <PavexWidgets/PavexToolTips.h>

#include <Pavex/PavexColors.h>
#include <Pavex/PavexFormTools.h>

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QStyle>

#include <algorithm>

namespace PavexWidgets {

namespace {

QColor QtColor(Pavex::Color color)
{
    const Pavex::Color rgb = Pavex::ColorToRGB(color);
    // Red sits in the lowest byte: 0xFF8000 becomes QColor(0, 128, 255).
    return QColor(static_cast<int>(rgb & 0xFF), static_cast<int>((rgb >> 8) & 0xFF), static_cast<int>((rgb >> 16) & 0xFF));
}

constexpr int TEXT_PADDING_X = 3;
constexpr int TEXT_PADDING_Y = 2;
constexpr int BALLOON_PADDING = 6;
constexpr int ICON_SIZE = 16;

} // namespace

QEvent::Type TToolTipNotifyEvent::EventType()
{
    // Each call of registerEventType hands out a new number, so the first one is kept; sender and
    // ParentHook must compare the same type.
    static const QEvent::Type type = static_cast<QEvent::Type>(QEvent::registerEventType());
    return type;
}

bool ToolTipsCustomDrawSupported()
{
    return true;
}

bool IsOldWindows()
{
    return false;
}

// Right and bottom are corrected first and left and top last, so a rectangle too large for the
// desktop keeps its top left corner visible. On a desktop 0 to 1920 wide, 100 to 2100 moves to -80
// to 1920 and then to 0 to 2000.
Pavex::TRect KeepOnDesktop(const Pavex::TRect& rect, const Pavex::TRect& desktop)
{
    Pavex::TRect result = rect;
    if (result.Bottom > desktop.Bottom)
        result = result.Offset(0, desktop.Bottom - result.Bottom);
    if (result.Right > desktop.Right)
        result = result.Offset(desktop.Right - result.Right, 0);
    if (result.Left < desktop.Left)
        result = result.Offset(desktop.Left - result.Left, 0);
    if (result.Top < desktop.Top)
        result = result.Offset(0, desktop.Top - result.Top);
    return result;
}

// ---- The tip window ----------------------------------------------------------------------------------

TToolTipWindow::TToolTipWindow(QWidget* owner, std::uint32_t styles)
    : QWidget(nullptr, Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint),
      m_Owner(owner),
      m_Styles(styles),
      m_Subclasser(Pavex::MakeSubclasser())
{
    // Taking the activation could cost the tool its focus, and ToolEvent answers FocusOut by
    // popping the tip.
    setAttribute(Qt::WA_ShowWithoutActivating);
    // Only the balloon leaves corners outside its rounded frame that must show what lies behind.
    setAttribute(Qt::WA_TranslucentBackground, (styles & TTS_BALLOON) != 0);
    setObjectName(QStringLiteral("PavexToolTipWindow"));
    resize(1, 1);
}

TToolTipWindow::~TToolTipWindow()
{
    // The hook carries a raw pointer to this window, so the subclasser goes before the members and
    // the QWidget base are torn down.
    m_Subclasser.reset();
}

// A countdown already running is left alone, since ShowTip checks m_Active when it ends.
void TToolTipWindow::Activate(bool active)
{
    m_Active = active;
    if (!active)
        Pop();
}

void TToolTipWindow::SetTitle(TToolTipIcon icon, const std::string& title)
{
    m_Icon = icon;
    m_Title = title;
    if (m_Showing)
        UpdateTip();
}

// TTDT_AUTOMATIC derives the other delays from one value: 400 gives 400 for the initial delay,
// 4000 for the auto-pop and 80 for the reshow.
void TToolTipWindow::SetDelayTime(int which, int milliseconds)
{
    if (which == TTDT_AUTOMATIC) {
        // A negative value returns to the defaults.
        const int base = milliseconds < 0 ? QApplication::doubleClickInterval() : milliseconds;
        m_Delays[TTDT_INITIAL] = base;
        m_Delays[TTDT_AUTOMATIC] = base;
        m_Delays[TTDT_AUTOPOP] = base * 10;
        m_Delays[TTDT_RESHOW] = base / 5;
        return;
    }
    // The check also bounds the index into m_Delays; other values are ignored. A negative time
    // restores the default of that one delay.
    if (which > 0 && which < 4)
        m_Delays[which] = milliseconds < 0 ? (which == TTDT_AUTOPOP ? 5000 : which == TTDT_RESHOW ? 100 : 500)
                                           : milliseconds;
}

int TToolTipWindow::DelayTime(int which) const
{
    return which >= 0 && which < 4 ? m_Delays[which] : -1;
}

// The window holds a single tool, so adding one first removes the old one with its hook and its
// mouse tracking change.
bool TToolTipWindow::AddTool(const TToolInfo& tool)
{
    if (m_HasTool)
        DelTool(m_Tool);
    m_Tool = tool;
    m_HasTool = true;
    m_Tracking = false;
    // A tool with TTF_TRACK gets no hook, so the mouse starts no countdown for it and
    // TrackActivate shows it instead.
    if ((tool.Flags & TTF_SUBCLASS) != 0 && (tool.Flags & TTF_TRACK) == 0 && tool.Id != nullptr) {
        m_Subclasser->Subclass(SubclassControl(tool.Id), {&TToolTipWindow::ToolHook, this});
        // Qt gives a widget its button-less moves only while it tracks the mouse.
        m_ToolTracked = tool.Id->hasMouseTracking();
        tool.Id->setMouseTracking(true);
        m_TrackingSet = true;
    }
    return true;
}

void TToolTipWindow::DelTool(const TToolInfo& tool)
{
    if (!m_HasTool || tool.Id != m_Tool.Id)
        return;
    // Pop has to run while the tool is still set, because Notify sends nothing once m_HasTool is
    // false.
    Pop();
    m_Subclasser->UnsubclassAll();
    // Gives the widget back the tracking state it had before AddTool.
    if (m_TrackingSet && m_Tool.Id != nullptr)
        m_Tool.Id->setMouseTracking(m_ToolTracked);
    m_TrackingSet = false;
    m_HasTool = false;
    // AddTool passes m_Tool itself as the argument, so the parameter must not be read after this
    // reset.
    m_Tool = TToolInfo();
}

// Only watches: the result lets the tool go on to handle the event as usual.
std::uint8_t TToolTipWindow::ToolHook(void* context, Pavex::ISubclassControl&, Pavex::TSubclassMessage& message, int)
{
    static_cast<TToolTipWindow*>(context)->ToolEvent(SubclassEvent(message));
    return Pavex::SUBCLASS_CONTINUE;
}

void TToolTipWindow::ToolEvent(QEvent* event)
{
    switch (event->type()) {
    case QEvent::MouseMove: {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        m_MousePos = mouse->globalPosition().toPoint();
        // Every move restarts the countdown, so the tip appears once the mouse has rested for the
        // initial delay. While the tip is showing, moves neither restart it nor shift the window.
        if (!m_Showing)
            m_InitialTimer.start(m_Delays[TTDT_INITIAL], this);
        break;
    }
    case QEvent::Enter:
        if (!m_Showing)
            m_InitialTimer.start(m_Delays[TTDT_INITIAL], this);
        break;
    // These events end the countdown as well as a visible tip; otherwise a tip could still appear
    // after the mouse has left.
    case QEvent::Leave:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::Wheel:
    case QEvent::KeyPress:
    case QEvent::Hide:
    case QEvent::FocusOut:
        m_InitialTimer.stop();
        Pop();
        break;
    default:
        break;
    }
}

// The event is delivered synchronously, so callers can keep it on the stack and read the answer as
// soon as this returns. Without a tool or a receiving window the result is 0.
std::intptr_t TToolTipWindow::Notify(TToolTipNotifyEvent& event)
{
    if (!m_HasTool || m_Tool.Window == nullptr)
        return 0;
    QCoreApplication::sendEvent(m_Tool.Window, &event);
    return event.Result;
}

// With TextCallback set the text is asked for anew each time, so the window needs no push when the
// component's text changes.
std::string TToolTipWindow::RequestText()
{
    if (!m_Tool.TextCallback)
        return m_Tool.Text;
    TToolTipNotifyEvent event(this, TToolTipNotifyEvent::GetDispInfo);
    Notify(event);
    return event.Text;
}

// Handles the first link only. "See <a>help</a> now" has open 4 and close 11, which gives the
// plain text "See help now", start 4 and length 4. Both count bytes of the std::string, so m_Plain
// must be cut before it is converted to QString.
void TToolTipWindow::ParseLinks(const std::string& text)
{
    m_Plain = text;
    m_LinkStart = std::string::npos;
    m_LinkLength = 0;
    if ((m_Tool.Flags & TTF_PARSELINKS) == 0)
        return;
    const std::size_t open = text.find("<a>");
    const std::size_t close = open == std::string::npos ? std::string::npos : text.find("</a>", open + 3);
    // Without a complete pair the text stays as it is, tags included, and m_LinkStart remains
    // npos, which stands for no link.
    if (close == std::string::npos)
        return;
    m_Plain = text.substr(0, open) + text.substr(open + 3, close - open - 3) + text.substr(close + 4);
    m_LinkStart = open;
    m_LinkLength = close - open - 3;
}

// Also parses the links, so m_Plain and the link offsets are set for later layout and painting. A
// text of 100 by 15 without title or margin gives 106 by 19, or 118 by 31 in a balloon.
QSize TToolTipWindow::NaturalSize(const std::string& text)
{
    ParseLinks(text);
    const QFontMetrics metrics(font());
    // Wrapping and prefix handling must agree with the flags in paintEvent, or the text would not
    // fit the measured size.
    const int flags = (m_MaxWidth >= 0 ? Qt::TextWordWrap : 0) |
                      ((m_Styles & TTS_NOPREFIX) != 0 ? 0 : Qt::TextShowMnemonic);
    const QRect bound(0, 0, m_MaxWidth >= 0 ? m_MaxWidth : 100000, 100000);
    QSize size = metrics.boundingRect(bound, flags, QString::fromStdString(m_Plain)).size();
    if (!m_Title.empty()) {
        QFont bold = font();
        bold.setBold(true);
        const QSize title = QFontMetrics(bold).size(0, QString::fromStdString(m_Title));
        const int iconWidth = m_Icon != tiNone ? ICON_SIZE + 4 : 0;
        size.setWidth(std::max(size.width(), title.width() + iconWidth));
        // The title strip is as high as the taller of title and icon, plus a gap of 2; TextRect
        // and paintEvent reserve the same strip.
        size.setHeight(size.height() + std::max(title.height(), m_Icon != tiNone ? ICON_SIZE : 0) + 2);
    }
    const int padding = (m_Styles & TTS_BALLOON) != 0 ? BALLOON_PADDING : 0;
    size += QSize(2 * (TEXT_PADDING_X + padding) + m_Margin.Left + m_Margin.Right,
                  2 * (TEXT_PADDING_Y + padding) + m_Margin.Top + m_Margin.Bottom);
    return size;
}

// Runs when the countdown ends or from TrackActivate. The window is measured and placed first,
// then announced, and only then made visible.
void TToolTipWindow::ShowTip()
{
    m_InitialTimer.stop();
    if (!m_HasTool || !m_Active)
        return;
    // Without TTS_ALWAYSTIP the tip is held back while the owner's top-level window is inactive.
    if ((m_Styles & TTS_ALWAYSTIP) == 0 && m_Owner != nullptr && !m_Owner->window()->isActiveWindow())
        return;
    const std::string text = RequestText();
    // An empty text means no tip, and one that is already visible goes away.
    if (text.empty()) {
        Pop();
        return;
    }
    m_Text = text;
    QSize size = NaturalSize(text);
    // The measuring pass of custom drawing.
    {
        // Nothing drawn here is shown; the canvas only gives the handler something to measure text
        // with, so one pixel is enough.
        TQtCanvas measuring(1, 1);
        TToolTipNotifyEvent measure(this, TToolTipNotifyEvent::CustomDraw);
        measure.DrawStage = TToolTipNotifyEvent::PrePaint;
        measure.Measuring = true;
        measure.DrawCanvas = &measuring;
        // The text's own rectangle (the window adds its padding around it).
        measure.DrawRect = Pavex::TRect{0, 0, size.width() - 2 * TEXT_PADDING_X, size.height() - 2 * TEXT_PADDING_Y};
        // The component stores the rectangle chosen here and uses it when the Show notification
        // below arrives.
        Notify(measure);
    }
    if (!m_Tracking) {
        // Below the mouse, on the desktop.
        const QPoint at = m_MousePos + QPoint(0, 20);
        const Pavex::TRect placed = KeepOnDesktop(Pavex::TRect{at.x(), at.y(), at.x() + size.width(), at.y() + size.height()},
                                                  Pavex::CurrentScreens().VirtualDesktop());
        setGeometry(placed.Left, placed.Top, size.width(), size.height());
    } else {
        resize(size);
    }
    // Sent after the geometry is set but before the window is visible, so the receiver can still
    // move or resize it unseen.
    TToolTipNotifyEvent shown(this, TToolTipNotifyEvent::Show);
    Notify(shown);
    // The receiver may have removed the tool while handling Show.
    if (!m_HasTool)
        return;
    // Must be set before the window paints, because paintEvent stops at the bare background
    // otherwise. It also comes before the link layout, which needs the final size.
    m_Showing = true;
    LayoutLink();
    show();
    raise();
    update();
    // A tracked tip stays until it is deactivated, and a delay of zero or less means no automatic
    // end.
    if (!m_Tracking && m_Delays[TTDT_AUTOPOP] > 0)
        m_AutoPopTimer.start(m_Delays[TTDT_AUTOPOP], this);
}

void TToolTipWindow::Pop()
{
    m_AutoPopTimer.stop();
    if (!m_Showing)
        return;
    // Cleared before the notification, so a handler that calls Pop again returns early and each
    // shown tip reports its end once.
    m_Showing = false;
    hide();
    TToolTipNotifyEvent popped(this, TToolTipNotifyEvent::Pop);
    Notify(popped);
}

// Fetches the text again and lays out its link, but keeps the window's present size and position.
void TToolTipWindow::UpdateTip()
{
    if (!m_Showing)
        return;
    const std::string text = RequestText();
    if (text.empty()) {
        Pop();
        return;
    }
    m_Text = text;
    ParseLinks(text);
    LayoutLink();
    update();
}

QRect TToolTipWindow::TextRect() const
{
    const int padding = (m_Styles & TTS_BALLOON) != 0 ? BALLOON_PADDING : 0;
    QRect text = rect().adjusted(TEXT_PADDING_X + padding + m_Margin.Left, TEXT_PADDING_Y + padding + m_Margin.Top,
                                 -(TEXT_PADDING_X + padding + m_Margin.Right),
                                 -(TEXT_PADDING_Y + padding + m_Margin.Bottom));
    if (!m_Title.empty()) {
        QFont bold = font();
        bold.setBold(true);
        text.setTop(text.top() + std::max(QFontMetrics(bold).height(), m_Icon != tiNone ? ICON_SIZE : 0) + 2);
    }
    return text;
}

// Treats the text as a single line: the link begins where the text before it ends. Needs the
// offsets from ParseLinks and the final window size.
void TToolTipWindow::LayoutLink()
{
    m_LinkRect = QRect();
    if (m_LinkStart == std::string::npos)
        return;
    const QRect text = TextRect();
    const QFontMetrics metrics(font());
    const QString before = QString::fromStdString(m_Plain.substr(0, m_LinkStart));
    const QString link = QString::fromStdString(m_Plain.substr(m_LinkStart, m_LinkLength));
    m_LinkRect = QRect(text.left() + metrics.horizontalAdvance(before), text.top(), metrics.horizontalAdvance(link),
                       metrics.height());
}

void TToolTipWindow::TrackActivate(bool active)
{
    // Set before ShowTip, which then skips the placement below the mouse and the auto-pop timer.
    m_Tracking = active;
    if (active)
        ShowTip();
    else
        Pop();
}

// The point becomes the window's top left corner, without the distance of 20 used for tips that
// follow the mouse.
void TToolTipWindow::TrackPosition(QPoint globalPoint)
{
    m_MousePos = globalPoint;
    move(globalPoint);
}

// These timers repeat until stopped; ShowTip and Pop each stop their own first, which makes them
// fire once.
void TToolTipWindow::timerEvent(QTimerEvent* event)
{
    if (event->timerId() == m_InitialTimer.timerId()) {
        ShowTip();
    } else if (event->timerId() == m_AutoPopTimer.timerId()) {
        Pop();
    } else {
        QWidget::timerEvent(event);
    }
}

void TToolTipWindow::mousePressEvent(QMouseEvent* event)
{
    // A click on the link is reported and leaves the tip open; a click elsewhere closes it.
    if (m_LinkStart != std::string::npos && m_LinkRect.contains(event->position().toPoint())) {
        TToolTipNotifyEvent clicked(this, TToolTipNotifyEvent::LinkClick);
        Notify(clicked);
        return;
    }
    Pop();
}

void TToolTipWindow::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const QRect client = rect();
    const bool balloon = (m_Styles & TTS_BALLOON) != 0;
    painter.setRenderHint(QPainter::Antialiasing, balloon);
    painter.setPen(QtColor(Pavex::clInfoText));
    painter.setBrush(QtColor(Pavex::clInfoBk));
    if (balloon) {
        QPainterPath frame;
        // The half pixel puts the one pixel wide outline on pixel centres, which keeps it sharp
        // under antialiasing.
        frame.addRoundedRect(QRectF(client).adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
        painter.drawPath(frame);
    } else {
        // An outline drawn with drawRect reaches one pixel beyond the given width and height.
        painter.drawRect(client.adjusted(0, 0, -1, -1));
    }
    if (!m_Showing)
        return;

    TQtCanvas canvas(painter);
    canvas.SetThemesActive(false);
    const int padding = balloon ? BALLOON_PADDING : 0;
    QRect text = client.adjusted(TEXT_PADDING_X + padding + m_Margin.Left, TEXT_PADDING_Y + padding + m_Margin.Top,
                                 -(TEXT_PADDING_X + padding + m_Margin.Right),
                                 -(TEXT_PADDING_Y + padding + m_Margin.Bottom));
    TToolTipNotifyEvent prePaint(this, TToolTipNotifyEvent::CustomDraw);
    prePaint.DrawStage = TToolTipNotifyEvent::PrePaint;
    prePaint.DrawCanvas = &canvas;
    prePaint.DrawRect = FromQRect(text);
    // Asked before the default drawing, but the answer is used only at the end: the title and text
    // are painted in either case, and custom drawing goes on top.
    const std::intptr_t answer = Notify(prePaint);

    if (!m_Title.empty()) {
        int left = text.left();
        if (m_Icon != tiNone) {
            const QStyle::StandardPixmap pixmap = m_Icon == tiInformation ? QStyle::SP_MessageBoxInformation
                                                  : m_Icon == tiWarning   ? QStyle::SP_MessageBoxWarning
                                                                          : QStyle::SP_MessageBoxCritical;
            style()->standardIcon(pixmap).paint(&painter, QRect(left, text.top(), ICON_SIZE, ICON_SIZE));
            left += ICON_SIZE + 4;
        }
        QFont bold = font();
        bold.setBold(true);
        painter.setFont(bold);
        const int height = std::max(QFontMetrics(bold).height(), m_Icon != tiNone ? ICON_SIZE : 0);
        // QRect::right() is the last pixel inside, hence the + 1 for the width.
        painter.drawText(QRect(left, text.top(), text.right() - left + 1, height), Qt::AlignLeft | Qt::AlignVCenter,
                         QString::fromStdString(m_Title));
        painter.setFont(font());
        // Moves the text below the title by the same amount as TextRect, so the link rectangle
        // stays in line with the text.
        text.setTop(text.top() + height + 2);
    }
    const int flags = Qt::AlignLeft | Qt::AlignTop | (m_MaxWidth >= 0 ? Qt::TextWordWrap : 0) |
                      ((m_Styles & TTS_NOPREFIX) != 0 ? 0 : Qt::TextShowMnemonic);
    painter.setPen(QtColor(Pavex::clInfoText));
    painter.drawText(text, flags, QString::fromStdString(m_Plain));
    if (m_LinkStart != std::string::npos) {
        // The link: underlined in the link colour, over its part of a single line.
        const QString link = QString::fromStdString(m_Plain.substr(m_LinkStart, m_LinkLength));
        QFont underlined = font();
        underlined.setUnderline(true);
        painter.setFont(underlined);
        // Wipes the plain copy of the link that was just drawn with the rest of the text.
        painter.fillRect(m_LinkRect, QtColor(Pavex::clInfoBk));
        painter.setPen(QtColor(Pavex::clHotLight));
        painter.drawText(m_LinkRect, Qt::AlignLeft | Qt::AlignTop, link);
        painter.setFont(font());
    }
    if ((answer & CDRF_NOTIFYPOSTPAINT) != 0) {
        TToolTipNotifyEvent postPaint(this, TToolTipNotifyEvent::CustomDraw);
        postPaint.DrawStage = TToolTipNotifyEvent::PostPaint;
        postPaint.DrawCanvas = &canvas;
        // Leaves out only the text padding, so its size matches the measuring pass: a window of
        // 106 by 19 gives 100 by 15 again.
        postPaint.DrawRect = FromQRect(client.adjusted(TEXT_PADDING_X, TEXT_PADDING_Y, -TEXT_PADDING_X, -TEXT_PADDING_Y));
        Notify(postPaint);
    }
}

// ---- The component ------------------------------------------------------------------------------------

TToolTip::TToolTip(QObject* owner) : QObject(owner), m_Subclasser(Pavex::MakeSubclasser()) {}

TToolTip::~TToolTip()
{
    // Unhooks from the parent and deletes the window. It returns at once when there is no parent,
    // so DestroyTipWindow follows for itself.
    SetParent(nullptr);
    DestroyTipWindow();
    m_Subclasser.reset();
}

// Creates the window on demand; the result is still null while there is no parent.
TToolTipWindow* TToolTip::Handle()
{
    if (m_Window == nullptr)
        CreateTipWindow();
    return m_Window;
}

void TToolTip::CreateTipWindow()
{
    if (m_Parent == nullptr || m_Window != nullptr)
        return;
    std::uint32_t styles = 0;
    if (m_Style == tsBalloon)
        styles |= TTS_BALLOON;
    if (!m_NoPrefix)
        styles |= TTS_NOPREFIX;
    if (m_AlwaysTip)
        styles |= TTS_ALWAYSTIP;
    // The parent's top-level window is the owner whose activation ShowTip checks.
    m_Window = new TToolTipWindow(m_Parent->window(), styles);
    ++m_WindowsCreated;
    if (!m_Active)
        m_Window->Activate(false);
    // Only settings that differ from their unset value are passed on; -1 leaves the window's own
    // default in force.
    if (m_MaxTipWidth != -1)
        m_Window->SetMaxTipWidth(m_MaxTipWidth);
    if (!m_Margin.IsEmpty())
        m_Window->SetMargin(m_Margin);
    if (!m_Title.empty())
        m_Window->SetTitle(m_TitleIcon, m_Title);
    // The component numbers its delays 0 for auto-pop, 1 for initial and 2 for reshow; this maps
    // them to the window's constants.
    static constexpr int WHICH[3] = {TTDT_AUTOPOP, TTDT_INITIAL, TTDT_RESHOW};
    for (int i = 0; i < 3; ++i)
        if (m_Delays[i] != -1)
            m_Window->SetDelayTime(WHICH[i], m_Delays[i]);
    // Comes last, so the hook starts to receive events only when all settings are in place.
    AddTool();
}

void TToolTip::DestroyTipWindow()
{
    if (m_Window == nullptr)
        return;
    TToolTipWindow* window = m_Window;
    // Cleared before the deletion, so nothing that runs during it can reach the dying window
    // through m_Window.
    m_Window = nullptr;
    delete window;
}

// The window takes its style flags in the constructor, so a changed style needs a new window.
// Without a parent none is created.
void TToolTip::Recreate()
{
    DestroyTipWindow();
    CreateTipWindow();
}

// The parent plays both roles: Window receives the notifications and Id is the widget whose mouse
// events are watched.
void TToolTip::FillToolInfo()
{
    m_ToolInfo = TToolInfo();
    m_ToolInfo.Flags = TTF_SUBCLASS | TTF_IDISHWND | TTF_TRANSPARENT | (m_Tracking ? TTF_TRACK : 0);
    m_ToolInfo.Window = m_Parent;
    m_ToolInfo.Id = m_Parent;
    m_ToolInfo.TextCallback = true;
}

void TToolTip::AddTool()
{
    FillToolInfo();
    if (m_Window != nullptr)
        m_Window->AddTool(m_ToolInfo);
}

void TToolTip::DelTool()
{
    if (m_Window != nullptr)
        m_Window->DelTool(m_ToolInfo);
}

void TToolTip::UpdateTip()
{
    if (m_Window != nullptr)
        m_Window->UpdateTip();
}

void TToolTip::SetParent(QWidget* parent)
{
    if (parent == m_Parent)
        return;
    if (m_Parent != nullptr) {
        QObject::disconnect(m_ParentConnection);
        // Goes before DelTool, so the Pop notification that DelTool may cause no longer reaches
        // this component.
        m_Subclasser->Unsubclass(SubclassControl(m_Parent));
        DelTool();
    }
    m_Parent = parent;
    if (parent == nullptr) {
        DestroyTipWindow();
        return;
    }
    // The parent's destruction detaches the tip (before the subclassing
    // service sees it go).
    m_ParentConnection = QObject::connect(parent, &QObject::destroyed, this, [this] { ParentDestroyed(); },
                                          Qt::DirectConnection);
    // Hooked before the window is created, so its notifications find a receiver from the start.
    m_Subclasser->Subclass(SubclassControl(parent), {&TToolTip::ParentHook, this});
    Recreate();
}

// Drops all hooks rather than naming the dying widget as SetParent does. The component lives on
// and can be given another parent.
void TToolTip::ParentDestroyed()
{
    // The widget is half gone: no event reaches it any more.
    m_Subclasser->UnsubclassAll();
    if (m_Window != nullptr)
        m_Window->DelTool(m_ToolInfo);
    m_Parent = nullptr;
    DestroyTipWindow();
}

void TToolTip::SetStyle(TToolTipStyle style)
{
    if (style == m_Style)
        return;
    m_Style = style;
    Recreate();
}

void TToolTip::SetAlwaysTip(bool always)
{
    if (always == m_AlwaysTip)
        return;
    m_AlwaysTip = always;
    Recreate();
}

void TToolTip::SetNoPrefix(bool noPrefix)
{
    if (noPrefix == m_NoPrefix)
        return;
    m_NoPrefix = noPrefix;
    Recreate();
}

void TToolTip::SetText(const std::string& text)
{
    if (text == m_Text)
        return;
    m_Text = text;
    // The text itself is not handed over; a visible window asks for it again through GetDispInfo,
    // a hidden one when it is next shown.
    UpdateTip();
}

void TToolTip::SetTitle(const std::string& title)
{
    m_Title = title;
    if (m_Window != nullptr)
        m_Window->SetTitle(m_TitleIcon, m_Title);
}

void TToolTip::SetTitleIcon(TToolTipIcon icon)
{
    m_TitleIcon = icon;
    if (m_Window != nullptr)
        m_Window->SetTitle(m_TitleIcon, m_Title);
}

void TToolTip::SetActive(bool active)
{
    if (active == m_Active)
        return;
    m_Active = active;
    if (m_Window != nullptr)
        m_Window->Activate(active);
}

void TToolTip::SetTracking(bool tracking)
{
    if (m_Parent == nullptr || tracking == m_Tracking)
        return;
    m_Tracking = tracking;
    // The window looks at TTF_TRACK only when a tool is added, so the tool is removed and added
    // again with fresh flags.
    DelTool();
    AddTool();
}

int TToolTip::MaxTipWidth()
{
    // Reads the window's value back, so the copy used for the next window is current.
    if (m_Window != nullptr)
        m_MaxTipWidth = m_Window->MaxTipWidth();
    return m_MaxTipWidth;
}

void TToolTip::SetMaxTipWidth(int width)
{
    if (m_Window != nullptr)
        m_Window->SetMaxTipWidth(width);
    m_MaxTipWidth = width;
}

void TToolTip::SetMargin(const Pavex::TRect& margin)
{
    m_Margin = margin;
    if (m_Window != nullptr)
        m_Window->SetMargin(margin);
}

int TToolTip::Delay(int index)
{
    static constexpr int WHICH[3] = {TTDT_AUTOPOP, TTDT_INITIAL, TTDT_RESHOW};
    if (index < 0 || index > 2)
        return -1;
    // The window may hold another value than was set: after SetDelay(1, -1) it has replaced -1 by
    // 500, and 500 is returned.
    if (m_Window != nullptr)
        m_Delays[index] = m_Window->DelayTime(WHICH[index]);
    return m_Delays[index];
}

void TToolTip::SetDelay(int index, int milliseconds)
{
    static constexpr int WHICH[3] = {TTDT_AUTOPOP, TTDT_INITIAL, TTDT_RESHOW};
    if (index < 0 || index > 2)
        return;
    m_Delays[index] = milliseconds;
    if (m_Window != nullptr)
        m_Window->SetDelayTime(WHICH[index], milliseconds);
}

void TToolTip::SetAutomaticDelay(int milliseconds)
{
    if (m_Window != nullptr)
        m_Window->SetDelayTime(TTDT_AUTOMATIC, milliseconds);
    // Repeats the window's own derivation for the copies: 500 stores 500 as initial, 5000 as
    // auto-pop and 100 as reshow.
    m_Delays[1] = milliseconds;
    m_Delays[0] = milliseconds * 10;
    m_Delays[2] = milliseconds / 5;
}

void TToolTip::DoCustomDrawGetRect(Pavex::Canvas& canvas, Pavex::TRect& rect)
{
    if (OnCustomDrawGetRect)
        OnCustomDrawGetRect(*this, canvas, rect);
}

void TToolTip::DoCustomDraw(Pavex::Canvas& canvas, const Pavex::TRect& rect)
{
    if (OnCustomDraw)
        OnCustomDraw(*this, canvas, rect);
}

std::string TToolTip::GetText()
{
    return m_Text;
}

bool TToolTip::DoLinkClick()
{
    bool handled = false;
    if (OnLinkClick)
        OnLinkClick(*this, handled);
    return handled;
}

bool TToolTip::DoPop()
{
    bool handled = false;
    if (OnPop)
        OnPop(*this, handled);
    return handled;
}

bool TToolTip::DoShow()
{
    bool handled = false;
    if (OnShow)
        OnShow(*this, handled);
    return handled;
}

std::uint8_t TToolTip::ParentHook(void* context, Pavex::ISubclassControl&, Pavex::TSubclassMessage& message, int phase)
{
    auto* self = static_cast<TToolTip*>(context);
    QEvent* event = SubclassEvent(message);
    if (event->type() != TToolTipNotifyEvent::EventType())
        return Pavex::SUBCLASS_CONTINUE;
    auto* notify = static_cast<TToolTipNotifyEvent*>(event);
    // Several tips can share one parent widget, so each component answers only its own window.
    if (notify->From != self->m_Window)
        return Pavex::SUBCLASS_CONTINUE;
    // Before the widget's own handling: only ask to be called afterwards.
    if (phase == 0)
        return Pavex::SUBCLASS_CALL_AFTER;
    // Runs after the widget's own handling, so the component's answer is the one written last.
    self->Notification(*notify);
    return Pavex::SUBCLASS_CONTINUE;
}

bool TToolTip::PositionCustomTip()
{
    if (!OnCustomDrawGetRect || m_Window == nullptr)
        return false;
    // Adds the text padding on both sides: a custom rectangle of 100 by 40 makes a window of 106
    // by 44. It relies on the measuring pass that ShowTip runs just before.
    Pavex::TRect rect = m_CustomRect.Inflate(3, 2);
    const QPoint topLeft = m_Window->geometry().topLeft();
    // Keeps the corner ShowTip chose and takes only the size from the custom rectangle; the larger
    // window may then need moving back onto the desktop.
    rect = rect.Offset(topLeft.x() - rect.Left, topLeft.y() - rect.Top);
    rect = KeepOnDesktop(rect, Pavex::CurrentScreens().VirtualDesktop());
    m_Window->setGeometry(rect.Left, rect.Top, rect.Width(), rect.Height());
    return true;
}

void TToolTip::Notification(TToolTipNotifyEvent& event)
{
    switch (event.NotifyCode) {
    case TToolTipNotifyEvent::LinkClick:
        event.Result = DoLinkClick() ? 1 : 0;
        break;
    case TToolTipNotifyEvent::Pop:
        if (m_Window != nullptr)
            m_Window->update();  // the client area back to the info background
        event.Result = DoPop() ? 1 : 0;
        break;
    case TToolTipNotifyEvent::Show: {
        const bool positioned = PositionCustomTip();
        // Called on its own line, so OnShow runs even when the tip was already positioned.
        const bool shown = DoShow();
        event.Result = positioned || shown ? 1 : 0;
        break;
    }
    case TToolTipNotifyEvent::GetDispInfo:
        event.Text = GetText();
        event.Result = 1;
        break;
    case TToolTipNotifyEvent::CustomDraw:
        if (event.DrawStage == TToolTipNotifyEvent::PrePaint) {
            if (event.Measuring && OnCustomDrawGetRect && event.DrawCanvas != nullptr) {
                // The handler starts from the default text rectangle and may change it; the result
                // waits in m_CustomRect for the Show notification.
                Pavex::TRect rect = event.DrawRect;
                DoCustomDrawGetRect(*event.DrawCanvas, rect);
                m_CustomRect = rect;
                event.Result = CDRF_DODEFAULT;
            } else {
                // Post-paint is requested only when a drawing handler exists, which spares the
                // window the second notification.
                event.Result = OnCustomDraw ? CDRF_NOTIFYPOSTPAINT : CDRF_DODEFAULT;
            }
        } else if (event.DrawCanvas != nullptr) {
            DoCustomDraw(*event.DrawCanvas, event.DrawRect);
            event.Result = 0;
        }
        break;
    }
}

} // namespace PavexWidgets
