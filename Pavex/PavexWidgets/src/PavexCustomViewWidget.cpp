/*
 * Puts a TCustomView on screen as a Qt scroll area and serves as its host. Qt events are
 * translated into the view's own keys, shift flags and viewport coordinates and passed to m_View,
 * with Pavex::Guarded around the calls in the event handlers. Host methods let the view repaint,
 * run timers and set the cursor. The view owns the scroll position, and the bars are set to follow
 * it. The accessible classes expose the view as a list; the view numbers its items from 1 and uses
 * 0 for itself, while Qt indexes them from 0.
 */
#include <PavexWidgets/PavexCustomViewWidget.h>
#include <PavexWidgets/PavexQtCanvas.h>

#include <Pavex/PavexErrorReport.h>

#include <QAccessible>
#include <QCursor>
#include <QApplication>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyleHints>
#include <QTimerEvent>
#include <QWheelEvent>

#include <map>
#include <memory>

namespace PavexWidgets {

namespace {

// One accessible item of a view: child N + 1 of the view's object.
class CustomViewItemAccessible : public QAccessibleInterface {
public:
    // The index is Qt's 0-based one, and m_Index + 1 is the number the view knows the item by:
    // index 4 is the view's child 5. No item data is stored here, so each answer is fetched from
    // the view when asked.
    CustomViewItemAccessible(TCustomViewWidget* widget, int index) : m_Widget(widget), m_Index(index) {}

    // An item goes invalid when its widget is gone or the view has shrunk to m_Index items or
    // fewer. text, rect and state check this first, so an item that a client still holds gives
    // empty answers instead of asking for a row that no longer exists.
    bool isValid() const override { return m_Widget != nullptr && m_Index < m_Widget->View().Count(); }
    // Items have no QObject behind them, which is why ItemInterface keeps track of them by id.
    QObject* object() const override { return nullptr; }
    QWindow* window() const override { return m_Widget != nullptr ? m_Widget->windowHandle() : nullptr; }
    QAccessibleInterface* parent() const override { return QAccessible::queryAccessibleInterface(m_Widget); }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    QString text(QAccessible::Text type) const override
    {
        if (!isValid())
            return QString();
        if (type == QAccessible::Name)
            return QString::fromStdString(m_Widget->View().AccessibleName(m_Index + 1));
        if (type == QAccessible::Value)
            return QString::fromStdString(m_Widget->View().AccessibleValue(m_Index + 1));
        return QString();
    }
    void setText(QAccessible::Text, const QString&) override {}
    QRect rect() const override
    {
        if (!isValid())
            return QRect();
        return ToQRect(m_Widget->View().AccessibleLocation(m_Index + 1));
    }
    QAccessible::Role role() const override { return QAccessible::ListItem; }
    QAccessible::State state() const override
    {
        QAccessible::State state;
        if (!isValid())
            return state;
        // These four flags are carried over; the others keep Qt's defaults.
        const std::uint32_t bits = m_Widget->View().AccessibleState(m_Index + 1);
        state.selectable = (bits & Pavex::TCustomView::STATE_SYSTEM_SELECTABLE) != 0;
        state.focusable = (bits & Pavex::TCustomView::STATE_SYSTEM_FOCUSABLE) != 0;
        state.focused = (bits & Pavex::TCustomView::STATE_SYSTEM_FOCUSED) != 0;
        state.selected = (bits & Pavex::TCustomView::STATE_SYSTEM_SELECTED) != 0;
        return state;
    }
    int Index() const { return m_Index; }

private:
    QPointer<TCustomViewWidget> m_Widget;
    int m_Index;
};

// The item objects, one per view and index, registered with Qt's cache.
std::map<std::pair<const void*, int>, QAccessible::Id>& ItemIds()
{
    static std::map<std::pair<const void*, int>, QAccessible::Id> ids;
    return ids;
}

// Looks up the interface for a widget and index and makes it only when there is none, so repeated
// queries give the same object as long as Qt keeps it.
QAccessibleInterface* ItemInterface(TCustomViewWidget* widget, int index)
{
    auto& ids = ItemIds();
    const auto key = std::make_pair(static_cast<const void*>(widget), index);
    const auto found = ids.find(key);
    if (found != ids.end()) {
        // Qt may have dropped the interface since. Its id then finds nothing, and the entry is
        // removed and made anew below.
        if (QAccessibleInterface* existing = QAccessible::accessibleInterface(found->second))
            return existing;
        ids.erase(found);
    }
    auto* item = new CustomViewItemAccessible(widget, index);
    // Registering hands the item to Qt's accessibility cache, which owns it from here on, so
    // nothing in this code may delete it.
    ids[key] = QAccessible::registerAccessibleInterface(item);
    return item;
}

// Qt asks with the object's class name and then with those of its base classes, so widgets derived
// from TCustomViewWidget are served too. Null leaves the object to other factories.
QAccessibleInterface* ViewFactory(const QString& className, QObject* object)
{
    if (className == QLatin1String("PavexWidgets::TCustomViewWidget"))
        if (auto* widget = qobject_cast<TCustomViewWidget*>(object))
            return new TCustomViewAccessible(widget);
    return nullptr;
}

// Maps a Qt slider action to the view's scroll code. The result is -1 for an action with no
// counterpart, such as SliderNoAction, and the callers then do nothing.
int ScrollCode(int action)
{
    switch (action) {
    case QAbstractSlider::SliderSingleStepAdd: return Pavex::SB_LINEDOWN;
    case QAbstractSlider::SliderSingleStepSub: return Pavex::SB_LINEUP;
    case QAbstractSlider::SliderPageStepAdd: return Pavex::SB_PAGEDOWN;
    case QAbstractSlider::SliderPageStepSub: return Pavex::SB_PAGEUP;
    case QAbstractSlider::SliderToMinimum: return Pavex::SB_TOP;
    case QAbstractSlider::SliderToMaximum: return Pavex::SB_BOTTOM;
    case QAbstractSlider::SliderMove: return Pavex::SB_THUMBTRACK;
    default: return -1;
    }
}

} // namespace

void InstallCustomViewAccessibility()
{
    // The initializer of a static local runs once, so each widget's constructor can call this
    // function.
    static const bool installed = [] {
        QAccessible::installFactory(&ViewFactory);
        return true;
    }();
    (void)installed;
}

// ---- The widget ------------------------------------------------------------------------------

TCustomViewWidget::TCustomViewWidget(QWidget* parent) : QAbstractScrollArea(parent)
{
    InstallCustomViewAccessibility();
    setFocusPolicy(Qt::StrongFocus);
    // Without key compression Qt delivers each key press as an event of its own instead of merging
    // several into one.
    setAttribute(Qt::WA_KeyCompression, false);
    // Makes Qt report moves with no button held too, which MouseMove would otherwise not get.
    viewport()->setMouseTracking(true);
    // Qt no longer clears the viewport before a paint, so paintEvent has to cover the whole area
    // it is asked for.
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    resize(150, 150);
    SetBorderStyle(Pavex::TBorderStyleEx::bsFlat);
    // Set before the first Resize below, so the view already has a host if it needs one while it
    // takes on its size.
    m_View.SetHost(this);
    // actionTriggered comes from user actions on the bar and not from setValue, so the updates
    // made in ScrollBarsChanged do not come back as scrolling.
    connect(verticalScrollBar(), &QScrollBar::actionTriggered, this, [this](int action) { VerticalAction(action); });
    connect(horizontalScrollBar(), &QScrollBar::actionTriggered, this, [this](int action) { HorizontalAction(action); });
    m_View.Resize(viewport()->width(), viewport()->height());
}

TCustomViewWidget::~TCustomViewWidget()
{
    // Cuts the view off before the members are destroyed, so it cannot call back into a widget
    // that is half gone.
    m_View.SetHost(nullptr);
}

// Keeps the view's BorderStyle and the Qt frame in step. The frame takes its space from the
// viewport, so a new style can also change the view's client size.
void TCustomViewWidget::SetBorderStyle(Pavex::TBorderStyleEx style)
{
    m_View.BorderStyle = style;
    switch (style) {
    case Pavex::TBorderStyleEx::bsNone: setFrameStyle(QFrame::NoFrame); break;
    case Pavex::TBorderStyleEx::bsSingle: setFrameStyle(QFrame::Box | QFrame::Plain); break;
    case Pavex::TBorderStyleEx::bsFlat: setFrameStyle(QFrame::Panel | QFrame::Sunken); setLineWidth(1); break;
    }
}

void TCustomViewWidget::Invalidate(const Pavex::TRect* rect, bool)
{
    // A null rect means the whole client area. update only schedules a paint, so several calls in
    // a row can be served by one paint event.
    if (rect == nullptr)
        viewport()->update();
    else
        viewport()->update(ToQRect(*rect));
}

void TCustomViewWidget::ScrollBarsChanged()
{
    if (m_Syncing)
        return;
    // Changing a range or the policy can show or hide a bar, which resizes the viewport and enters
    // the view again. A call of this method that comes out of that returns at once, and the outer
    // one goes on reading the view's current values.
    m_Syncing = true;
    QScrollBar* vertical = verticalScrollBar();
    // A range of 1000 in a client height of 300 gives a maximum of 700. Content that fits gives 0,
    // so there is nothing to scroll.
    const int vmax = std::max(0, m_View.VertRange() - m_View.ClientHeight());
    vertical->setRange(0, vmax);
    // Steps are kept at 1 or more, so a client height or increment of 0 does not leave the bar
    // without movement.
    vertical->setPageStep(std::max(1, m_View.ClientHeight()));
    vertical->setSingleStep(std::max(1, m_View.VertIncrement()));
    vertical->setValue(m_View.VertPosition());
    QScrollBar* horizontal = horizontalScrollBar();
    setHorizontalScrollBarPolicy(m_View.HorzScrollBarVisible() ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
    horizontal->setRange(0, std::max(0, m_View.HorzRange() - m_View.ClientWidth()));
    horizontal->setPageStep(std::max(1, m_View.ClientWidth()));
    horizontal->setSingleStep(std::max(1, m_View.HorzIncrement()));
    horizontal->setValue(m_View.HorzPosition());
    m_Syncing = false;
}

void TCustomViewWidget::StartTimer(int timer, int milliseconds)
{
    // The timer number has to be 1 or 2, as timerEvent looks up no others. Starting a timer that
    // is running begins its wait anew.
    m_Timers[timer].start(milliseconds, this);
}

void TCustomViewWidget::StopTimer(int timer)
{
    m_Timers[timer].stop();
}

bool TCustomViewWidget::HasFocus() const
{
    return hasFocus();
}

bool TCustomViewWidget::CanFocus() const
{
    return isEnabled() && isVisible() && focusPolicy() != Qt::NoFocus;
}

void TCustomViewWidget::SetFocus()
{
    setFocus(Qt::MouseFocusReason);
}

Pavex::TPoint TCustomViewWidget::ClientToScreen(Pavex::TPoint point) const
{
    // The view's client area is the viewport, without frame and scroll bars, so points are mapped
    // from there and not from the outer widget.
    const QPoint global = viewport()->mapToGlobal(QPoint(point.X, point.Y));
    return Pavex::TPoint{global.x(), global.y()};
}

Pavex::TPoint TCustomViewWidget::ScreenToClient(Pavex::TPoint point) const
{
    const QPoint local = viewport()->mapFromGlobal(QPoint(point.X, point.Y));
    return Pavex::TPoint{local.x(), local.y()};
}

std::int32_t TCustomViewWidget::DragThreshold() const
{
    return QApplication::startDragDistance();
}

std::int32_t TCustomViewWidget::WheelScrollLines() const
{
    return QApplication::wheelScrollLines();
}

void TCustomViewWidget::AccessibilityEvent(Pavex::TAccessibilityEvent event)
{
    if (!QAccessible::isActive())
        return;
    // The event names the widget, not an item; which item is meant can then be asked through
    // focusChild or selectionChild. Anything other than Focus is reported as a selection change.
    if (event == Pavex::TAccessibilityEvent::Focus) {
        QAccessibleEvent focus(this, QAccessible::Focus);
        QAccessible::updateAccessibility(&focus);
    } else {
        QAccessibleEvent selection(this, QAccessible::Selection);
        QAccessible::updateAccessibility(&selection);
    }
}

Pavex::TPoint TCustomViewWidget::CursorPos() const
{
    const QPoint local = viewport()->mapFromGlobal(QCursor::pos());
    return Pavex::TPoint{local.x(), local.y()};
}

Pavex::TShiftState TCustomViewWidget::KeyboardShift() const
{
    // Asks for the modifiers held now, so the answer is right outside a key or mouse event too.
    return ShiftState(QGuiApplication::queryKeyboardModifiers());
}

void TCustomViewWidget::SetCursor(Pavex::TCursorKind kind)
{
    switch (kind) {
    case Pavex::TCursorKind::HandPoint: viewport()->setCursor(Qt::PointingHandCursor); break;
    case Pavex::TCursorKind::HourGlass: viewport()->setCursor(Qt::WaitCursor); break;
    default: viewport()->unsetCursor(); break;
    }
}

bool TCustomViewWidget::viewportEvent(QEvent* event)
{
    // The mouse leaving the rows (also onto a scroll bar of the view).
    if (event->type() == QEvent::Leave)
        Pavex::Guarded("CustomView.leave", [&] { m_View.MouseLeave(); });
    // The viewport's own size is the view's client size (the area's resize
    // may come before the viewport is laid out).
    if (event->type() == QEvent::Resize &&
        (viewport()->width() != m_View.ClientWidth() || viewport()->height() != m_View.ClientHeight()))
        Pavex::Guarded("CustomView.resize", [&] { m_View.Resize(viewport()->width(), viewport()->height()); });
    // Each event still goes to the base class, which hands the viewport's paint, mouse and resize
    // events to the handlers below.
    return QAbstractScrollArea::viewportEvent(event);
}

void TCustomViewWidget::showEvent(QShowEvent* event)
{
    QAbstractScrollArea::showEvent(event);
    // WindowCreated is called once, at the first show. The flag is set before the call, so a show
    // event that arrives during it does not repeat it.
    if (m_WindowCreated)
        return;
    m_WindowCreated = true;
    Pavex::Guarded("CustomView.show", [&] { m_View.WindowCreated(); });
}

// Gives the virtual key code for a Qt key, or 0, which keyPressEvent takes as no key. Letters,
// digits and function keys run in the same order on both sides, so an offset is enough: Key_F3 is
// Key_F1 + 2 and becomes VK_F1 + 2. Return and the keypad's Enter share one code.
std::uint16_t TCustomViewWidget::VirtualKey(int qtKey)
{
    switch (qtKey) {
    case Qt::Key_Shift: return Pavex::VK_SHIFT;
    case Qt::Key_Control: return Pavex::VK_CONTROL;
    case Qt::Key_Alt: return Pavex::VK_MENU;
    case Qt::Key_Backspace: return Pavex::VK_BACK;
    case Qt::Key_Tab: return Pavex::VK_TAB;
    case Qt::Key_Return:
    case Qt::Key_Enter: return Pavex::VK_RETURN;
    case Qt::Key_Escape: return Pavex::VK_ESCAPE;
    case Qt::Key_Space: return Pavex::VK_SPACE;
    case Qt::Key_PageUp: return Pavex::VK_PRIOR;
    case Qt::Key_PageDown: return Pavex::VK_NEXT;
    case Qt::Key_End: return Pavex::VK_END;
    case Qt::Key_Home: return Pavex::VK_HOME;
    case Qt::Key_Left: return Pavex::VK_LEFT;
    case Qt::Key_Up: return Pavex::VK_UP;
    case Qt::Key_Right: return Pavex::VK_RIGHT;
    case Qt::Key_Down: return Pavex::VK_DOWN;
    case Qt::Key_Delete: return Pavex::VK_DELETE;
    default:
        if (qtKey >= Qt::Key_A && qtKey <= Qt::Key_Z)
            return static_cast<std::uint16_t>('A' + (qtKey - Qt::Key_A));
        if (qtKey >= Qt::Key_0 && qtKey <= Qt::Key_9)
            return static_cast<std::uint16_t>('0' + (qtKey - Qt::Key_0));
        if (qtKey >= Qt::Key_F1 && qtKey <= Qt::Key_F24)
            return static_cast<std::uint16_t>(Pavex::VK_F1 + (qtKey - Qt::Key_F1));
        return 0;
    }
}

// Joins modifiers and buttons into one set of flags; those not named here are dropped.
Pavex::TShiftState TCustomViewWidget::ShiftState(Qt::KeyboardModifiers modifiers, Qt::MouseButtons buttons)
{
    Pavex::TShiftState shift = 0;
    if (modifiers & Qt::ShiftModifier)
        shift |= Pavex::ssShift;
    if (modifiers & Qt::ControlModifier)
        shift |= Pavex::ssCtrl;
    if (modifiers & Qt::AltModifier)
        shift |= Pavex::ssAlt;
    if (buttons & Qt::LeftButton)
        shift |= Pavex::ssLeft;
    if (buttons & Qt::RightButton)
        shift |= Pavex::ssRight;
    if (buttons & Qt::MiddleButton)
        shift |= Pavex::ssMiddle;
    return shift;
}

void TCustomViewWidget::paintEvent(QPaintEvent* event)
{
    Pavex::Guarded("CustomView.paint", [&] {
        const QRect area = event->rect();
        // The view draws into an image as large as the viewport, so its coordinates need no shift,
        // and the result reaches the screen in one step without flicker. Only the area asked for
        // is copied.
        QImage buffer(viewport()->size(), QImage::Format_RGB32);
        buffer.fill(palette().color(QPalette::Base));
        {
            // The inner scope ends this painter before the image is copied to the screen below.
            QPainter painter(&buffer);
            TQtCanvas canvas(painter);
            try {
                m_View.Paint(canvas, FromQRect(area));
            } catch (...) {
                // When the view throws halfway, what it drew so far over the base colour is still
                // shown, as Qt did not clear the viewport. The painter is ended before its image
                // is read, and the exception then goes on to Guarded.
                painter.end();
                QPainter screen(viewport());
                screen.drawImage(area, buffer, area);
                throw;
            }
        }
        QPainter screen(viewport());
        screen.drawImage(area, buffer, area);
    });
}

void TCustomViewWidget::resizeEvent(QResizeEvent* event)
{
    QAbstractScrollArea::resizeEvent(event);
    // The size is read from the viewport, as that is the client size the view works with.
    Pavex::Guarded("CustomView.resize", [&] { m_View.Resize(viewport()->width(), viewport()->height()); });
}

// Common path of the four mouse handlers: kind 0 is a press, 1 a double click, 2 a move and 3 a
// release. Errors are left to the handlers, which call this inside Guarded.
void TCustomViewWidget::MouseEvent(QMouseEvent* event, int kind)
{
    const QPoint at = event->position().toPoint();
    // Also stands for buttons other than right and middle. A move has no button of its own, and
    // its case below does not use this value.
    Pavex::TMouseButton button = Pavex::TMouseButton::mbLeft;
    if (event->button() == Qt::RightButton)
        button = Pavex::TMouseButton::mbRight;
    else if (event->button() == Qt::MiddleButton)
        button = Pavex::TMouseButton::mbMiddle;
    // On a release, Qt's buttons no longer hold the one let go, so the view learns it from the
    // button argument and not from the shift flags.
    Pavex::TShiftState shift = ShiftState(event->modifiers(), event->buttons());
    switch (kind) {
    case 0: m_View.MouseDown(button, shift, at.x(), at.y()); break;
    // A double click reaches the view as a press with ssDouble added.
    case 1: m_View.MouseDown(button, shift | Pavex::ssDouble, at.x(), at.y()); break;
    case 2: m_View.MouseMove(shift, at.x(), at.y()); break;
    case 3: m_View.MouseUp(button, shift, at.x(), at.y()); break;
    default: break;
    }
}

void TCustomViewWidget::mousePressEvent(QMouseEvent* event)
{
    Pavex::Guarded("CustomView.mousePress", [&] { MouseEvent(event, 0); });
}

void TCustomViewWidget::mouseDoubleClickEvent(QMouseEvent* event)
{
    Pavex::Guarded("CustomView.mouseDoubleClick", [&] { MouseEvent(event, 1); });
}

void TCustomViewWidget::mouseMoveEvent(QMouseEvent* event)
{
    Pavex::Guarded("CustomView.mouseMove", [&] { MouseEvent(event, 2); });
}

void TCustomViewWidget::mouseReleaseEvent(QMouseEvent* event)
{
    Pavex::Guarded("CustomView.mouseRelease", [&] { MouseEvent(event, 3); });
}

void TCustomViewWidget::wheelEvent(QWheelEvent* event)
{
    Pavex::Guarded("CustomView.wheel", [&] {
        // A wheel notch is 120 units, so a delta of 240 gives 2 and -120 gives -1.
        const int steps = event->angleDelta().y() / 120;
        if (steps != 0)
            m_View.MouseWheel(steps);
        event->accept();
    });
}

// Offers a key to the view in two stages: first as a virtual key to KeyDown, then, if that did not
// take it, as text to KeyPress. What neither takes goes to the base class.
void TCustomViewWidget::keyPressEvent(QKeyEvent* event)
{
    Pavex::Guarded("CustomView.keyPress", [&] {
        const Pavex::TShiftState shift = ShiftState(event->modifiers());
        std::uint16_t key = VirtualKey(event->key());
        // The numeric keypad's plus and minus have keys of their own.
        if ((event->modifiers() & Qt::KeypadModifier) != 0 && event->key() == Qt::Key_Plus)
            key = 0x6B;
        else if ((event->modifiers() & Qt::KeypadModifier) != 0 && event->key() == Qt::Key_Minus)
            key = 0x6D;
        bool handled = key != 0 && m_View.KeyDown(key, shift);
        // With Ctrl held, a key is offered to KeyDown only and not as text.
        if (!handled && !event->text().isEmpty() && (event->modifiers() & Qt::ControlModifier) == 0) {
            QString text = event->text();
            // Backspace is always passed as the character "\b", whatever text the platform put
            // into the event.
            if (event->key() == Qt::Key_Backspace)
                text = QStringLiteral("\b");
            handled = m_View.KeyPress(text.toStdString());
        }
        if (handled)
            event->accept();
        else
            QAbstractScrollArea::keyPressEvent(event);
    });
}

void TCustomViewWidget::focusInEvent(QFocusEvent* event)
{
    QAbstractScrollArea::focusInEvent(event);
    // The view is told after the base class has done its part; focusOutEvent keeps the same order.
    Pavex::Guarded("CustomView.focusIn", [&] { m_View.FocusChanged(true); });
}

void TCustomViewWidget::focusOutEvent(QFocusEvent* event)
{
    QAbstractScrollArea::focusOutEvent(event);
    Pavex::Guarded("CustomView.focusOut", [&] { m_View.FocusChanged(false); });
}

void TCustomViewWidget::timerEvent(QTimerEvent* event)
{
    Pavex::Guarded("CustomView.timer", [&] {
        for (int timer = 1; timer < 3; ++timer)
            if (event->timerId() == m_Timers[timer].timerId()) {
                // A basic timer repeats until stopped, so this makes it fire once. Stopping it
                // before TimerFired also lets the view start the same timer again from inside that
                // call.
                m_Timers[timer].stop();
                m_View.TimerFired(timer);
                // Leaves only the lambda, and so keeps the view's own timers away from the base
                // class.
                return;
            }
        QAbstractScrollArea::timerEvent(event);
    });
}

void TCustomViewWidget::changeEvent(QEvent* event)
{
    QAbstractScrollArea::changeEvent(event);
    // A new style can bring new colours just as a new palette can, so both are reported.
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange)
        Pavex::Guarded("CustomView.change", [&] { m_View.SystemColorsChanged(); });
}

void TCustomViewWidget::scrollContentsBy(int, int)
{
    // The view places the rows itself; the scroll bars follow it.
}

void TCustomViewWidget::VerticalAction(int action)
{
    Pavex::Guarded("CustomView.verticalScroll", [&] {
        const int code = ScrollCode(action);
        if (code < 0)
            return;
        // At this signal Qt has moved the slider position but not yet the value. The view gets the
        // proposed position and decides, and its own position is written back. If the slider
        // proposes 37 and the view settles on 40, the bar ends at 40.
        m_View.VerticalScroll(code, verticalScrollBar()->sliderPosition());
        verticalScrollBar()->setSliderPosition(m_View.VertPosition());
    });
}

// Works as VerticalAction does, with the horizontal bar and position.
void TCustomViewWidget::HorizontalAction(int action)
{
    Pavex::Guarded("CustomView.horizontalScroll", [&] {
        const int code = ScrollCode(action);
        if (code < 0)
            return;
        m_View.HorizontalScroll(code, horizontalScrollBar()->sliderPosition());
        horizontalScrollBar()->setSliderPosition(m_View.HorzPosition());
    });
}

// ---- Accessibility ------------------------------------------------------------------------------

TCustomViewAccessible::TCustomViewAccessible(TCustomViewWidget* widget) : QAccessibleWidget(widget, QAccessible::List)
{
}

int TCustomViewAccessible::childCount() const
{
    return View().AccessibleChildCount();
}

QAccessibleInterface* TCustomViewAccessible::child(int index) const
{
    // An index outside 0 to childCount() - 1, such as one asked for after the view shrank, gives
    // null and registers no item.
    if (index < 0 || index >= childCount())
        return nullptr;
    return ItemInterface(Widget(), index);
}

int TCustomViewAccessible::indexOfChild(const QAccessibleInterface* child) const
{
    // Only the item class carries an index, so an interface of another kind gives -1.
    if (const auto* item = dynamic_cast<const CustomViewItemAccessible*>(child))
        return item->Index();
    return -1;
}

QAccessibleInterface* TCustomViewAccessible::childAt(int x, int y) const
{
    // The view answers in its own numbering: 5 is the item with index 4. At 0 or below no item
    // lies under the point, and null says so.
    const std::int32_t child = View().AccessibleHitTest(Pavex::TPoint{x, y});
    return child > 0 ? ItemInterface(Widget(), child - 1) : nullptr;
}

QAccessibleInterface* TCustomViewAccessible::focusChild() const
{
    // No value means there is no focus to report, and 0 stands for the view itself; neither has a
    // focused child. A value of 3 gives the item with index 2.
    const std::optional<std::int32_t> focus = View().AccessibleFocus();
    if (!focus || *focus == 0)
        return nullptr;
    return ItemInterface(Widget(), *focus - 1);
}

QAccessibleInterface* TCustomViewAccessible::selectionChild() const
{
    // An empty answer means no selection and gives null; otherwise the number is brought down to
    // Qt's index as in focusChild.
    const std::optional<std::int32_t> selection = View().AccessibleSelection();
    if (!selection)
        return nullptr;
    return ItemInterface(Widget(), *selection - 1);
}

QString TCustomViewAccessible::text(QAccessible::Text type) const
{
    // Child 0 is the view itself, so its name and value come from there. Other texts are left to
    // QAccessibleWidget.
    if (type == QAccessible::Name)
        return QString::fromStdString(View().AccessibleName(0));
    if (type == QAccessible::Value)
        return QString::fromStdString(View().AccessibleValue(0));
    return QAccessibleWidget::text(type);
}

QAccessible::Role TCustomViewAccessible::role() const
{
    // The view decides whether it appears as a list or as a single list item.
    return View().AccessibleIsListItem(0) ? QAccessible::ListItem : QAccessible::List;
}

QAccessible::State TCustomViewAccessible::state() const
{
    // Starts from the widget's own state, so flags such as disabled and invisible stay. The five
    // set below are replaced by the view's answer, even where the base class had set them.
    QAccessible::State state = QAccessibleWidget::state();
    const std::uint32_t bits = View().AccessibleState(0);
    state.focused = (bits & Pavex::TCustomView::STATE_SYSTEM_FOCUSED) != 0;
    state.focusable = (bits & Pavex::TCustomView::STATE_SYSTEM_FOCUSABLE) != 0;
    state.selectable = (bits & Pavex::TCustomView::STATE_SYSTEM_SELECTABLE) != 0;
    state.selected = (bits & Pavex::TCustomView::STATE_SYSTEM_SELECTED) != 0;
    state.multiSelectable = (bits & Pavex::TCustomView::STATE_SYSTEM_MULTISELECTABLE) != 0;
    return state;
}

QRect TCustomViewAccessible::rect() const
{
    return ToQRect(View().AccessibleLocation(0));
}

} // namespace PavexWidgets
