/*
 * Puts the section header model `m_Header` inside a Qt widget. Qt events go in translated to Pavex
 * types, and the model reaches the window through the host methods here: client rectangle,
 * invalidation, cursor position, screen coordinates and hot timer. The constructor installs the
 * widget as host before any event can arrive, and the destructor withdraws it before the menu
 * adapters go. Painting and mouse press, move and release run under `Guarded`, so a std::exception
 * thrown there is reported and does not travel into Qt's event dispatch.
 */
#include <PavexWidgets/PavexHeaderWidget.h>
#include <PavexWidgets/PavexQtCanvas.h>

#include <Pavex/PavexErrorReport.h>

#include <QCursor>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>

namespace PavexWidgets {

namespace {

// `buttons()` is the state after the event: a press already includes its own button, a release no
// longer does. Ctrl with a left press gives ssCtrl | ssLeft; releasing that button leaves ssCtrl.
Pavex::TShiftState Shift(const QMouseEvent* event)
{
    Pavex::TShiftState shift = 0;
    const Qt::KeyboardModifiers modifiers = event->modifiers();
    if (modifiers & Qt::ShiftModifier)
        shift |= Pavex::ssShift;
    if (modifiers & Qt::ControlModifier)
        shift |= Pavex::ssCtrl;
    if (modifiers & Qt::AltModifier)
        shift |= Pavex::ssAlt;
    if (event->buttons() & Qt::LeftButton)
        shift |= Pavex::ssLeft;
    if (event->buttons() & Qt::RightButton)
        shift |= Pavex::ssRight;
    if (event->buttons() & Qt::MiddleButton)
        shift |= Pavex::ssMiddle;
    return shift;
}

// On false `button` stays unset, so callers must test the result before they read it.
bool Button(Qt::MouseButton qt, Pavex::TMouseButton& button)
{
    switch (qt) {
    case Qt::LeftButton: button = Pavex::TMouseButton::mbLeft; return true;
    case Qt::RightButton: button = Pavex::TMouseButton::mbRight; return true;
    case Qt::MiddleButton: button = Pavex::TMouseButton::mbMiddle; return true;
    default: return false;
    }
}

// Catches std::exception and what derives from it; anything else thrown still passes through.
template <class F>
void Guarded(const char* where, F&& action)
{
    try {
        action();
    } catch (const std::exception& error) {
        Pavex::ReportError(where, error.what());
    }
}

} // namespace

// A QMenu as a section's drop-down menu.
class THeaderWidget::MenuAdapter : public Pavex::IHeaderMenu {
public:
    MenuAdapter(THeaderWidget& owner, QMenu* menu) : m_Owner(owner), m_Menu(menu)
    {
        // QObject clears its QPointers before it emits `destroyed`, so `Menu()` is null by then
        // and the header is told by adapter instead.
        m_Connection = QObject::connect(menu, &QObject::destroyed, &owner, [this] { m_Owner.m_Header.MenuDestroyed(this); });
    }
    // A menu can outlive its adapter; without the disconnect its end would call the lambda on a
    // dead `this`.
    ~MenuAdapter() override { QObject::disconnect(m_Connection); }
    void Popup(Pavex::TPoint point) override
    {
        // `exec` runs its own event loop and returns once the menu has closed.
        if (m_Menu != nullptr)
            m_Menu->exec(QPoint(point.X, point.Y));
    }
    QMenu* Menu() const { return m_Menu; }

private:
    THeaderWidget& m_Owner;
    QPointer<QMenu> m_Menu;
    QMetaObject::Connection m_Connection;
};

THeaderWidget::THeaderWidget(QWidget* parent) : QWidget(parent)
{
    m_Header.SetHost(this);
    m_Header.SetHeaderColor(Pavex::clBtnFace);
    // Without tracking, Qt sends moves only while a button is held, and hovering would go
    // unnoticed.
    setMouseTracking(true);
    // Qt no longer erases the background, so painting has to cover the whole widget.
    setAttribute(Qt::WA_OpaquePaintEvent);
    resize(width(), Pavex::HEADER_DEFAULT_HEIGHT);
}

THeaderWidget::~THeaderWidget()
{
    m_Header.SetHost(nullptr);
    m_Menus.clear();
}

QSize THeaderWidget::sizeHint() const
{
    std::int32_t width = 0;
    // The casts serve reading alone. Widths of 50 and 70 give a hint of 120; no sections give 1.
    for (std::int32_t i = 0; i < const_cast<Pavex::TPavexHeader&>(m_Header).Sections().Count(); ++i)
        width += const_cast<Pavex::TPavexHeader&>(m_Header).Sections().Items(i)->Width();
    return QSize(std::max(width, 1), Pavex::HEADER_DEFAULT_HEIGHT);
}

void THeaderWidget::SetThemed(bool themed)
{
    if (themed == m_Themed)
        return;
    m_Themed = themed;
    update();
}

void THeaderWidget::SetSectionMenu(Pavex::TPavexHeaderSection* section, QMenu* menu)
{
    if (menu == nullptr) {
        // The adapter stays in `m_Menus`, since other sections may share it.
        section->SetDropDownPopupMenu(nullptr);
        return;
    }
    // One adapter serves each live menu. An adapter whose menu died returns null and so cannot
    // match a new menu that reuses the address.
    auto found = std::find_if(m_Menus.begin(), m_Menus.end(), [menu](const auto& adapter) { return adapter->Menu() == menu; });
    if (found == m_Menus.end()) {
        m_Menus.push_back(std::make_unique<MenuAdapter>(*this, menu));
        found = m_Menus.end() - 1;
    }
    // The section gets a plain pointer while `m_Menus` owns the adapter; the unique_ptr keeps that
    // address steady when the vector grows.
    section->SetDropDownPopupMenu(found->get());
}

Pavex::TRect THeaderWidget::ClientRect() const
{
    return Pavex::TRect{0, 0, width(), height()};
}

void THeaderWidget::Invalidate(const Pavex::TRect* rect, bool)
{
    if (rect == nullptr)
        update();
    else
        update(ToQRect(*rect));
}

// In widget coordinates, so a pointer left of or above the widget gives negative values.
Pavex::TPoint THeaderWidget::CursorPos() const
{
    const QPoint point = mapFromGlobal(QCursor::pos());
    return Pavex::TPoint{point.x(), point.y()};
}

Pavex::TPoint THeaderWidget::ClientToScreen(Pavex::TPoint point) const
{
    const QPoint global = mapToGlobal(QPoint(point.X, point.Y));
    return Pavex::TPoint{global.x(), global.y()};
}

void THeaderWidget::StartHotTimer(int milliseconds)
{
    m_HotTimer.start(milliseconds, this);
}

void THeaderWidget::StopHotTimer()
{
    m_HotTimer.stop();
}

void THeaderWidget::paintEvent(QPaintEvent*)
{
    ++m_Paints;
    QPainter painter(this);
    TQtCanvas canvas(painter);
    canvas.SetThemesActive(m_Themed);
    canvas.Font().Name = font().family().toStdString();
    Guarded("Header.paint", [&] {
        if (m_Themed) {
            // The area no section covers shows the window behind.
            painter.fillRect(rect(), palette().color(QPalette::Button));
        }
        // The enabled state is fetched at each paint, just before it is used.
        m_Header.SetEnabled(isEnabled());
        m_Header.Paint(canvas);
    });
}

void THeaderWidget::mousePressEvent(QMouseEvent* event)
{
    Pavex::TMouseButton button;
    if (!Button(event->button(), button))
        return;
    const QPoint point = event->position().toPoint();
    Guarded("Header.mouseDown", [&] { m_Header.MouseDown(button, Shift(event), point.x(), point.y()); });
}

void THeaderWidget::mouseMoveEvent(QMouseEvent* event)
{
    const QPoint point = event->position().toPoint();
    Guarded("Header.mouseMove", [&] { m_Header.MouseMove(Shift(event), point.x(), point.y()); });
}

void THeaderWidget::mouseReleaseEvent(QMouseEvent* event)
{
    Pavex::TMouseButton button;
    if (!Button(event->button(), button))
        return;
    const QPoint point = event->position().toPoint();
    Guarded("Header.mouseUp", [&] { m_Header.MouseUp(button, Shift(event), point.x(), point.y()); });
}

void THeaderWidget::leaveEvent(QEvent* event)
{
    QWidget::leaveEvent(event);
    m_Header.MouseLeave();
}

void THeaderWidget::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    m_Header.Resized();
}

void THeaderWidget::timerEvent(QTimerEvent* event)
{
    // Timers other than the hot timer belong to the base class.
    if (event->timerId() == m_HotTimer.timerId()) {
        m_Header.HotTimerTick();
        return;
    }
    QWidget::timerEvent(event);
}

void THeaderWidget::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    switch (event->type()) {
    case QEvent::PaletteChange:
    case QEvent::StyleChange:
        m_Header.ColorsChanged();
        break;
    case QEvent::ActivationChange:
        // The window lost the mouse: no press survives.
        if (!isActiveWindow())
            m_Header.CancelMode();
        break;
    default:
        break;
    }
}

} // namespace PavexWidgets
