/*
 * The tool button widget and its separator. Qt events are turned into calls on a TToolButtonLogic,
 * which decides what they mean and acts through the widget's methods, such as Clicked,
 * CaptureMouse and PopupDropDownMenu. Setters store values in the logic and request a repaint;
 * painting draws the button and may also find a new automatic width. A separator and its button
 * point at each other, and either one clears the link when it is destroyed.
 */
#include <PavexWidgets/PavexQtCanvas.h>
#include <PavexWidgets/PavexToolBar.h>
#include <PavexWidgets/PavexToolButton.h>

#include <Pavex/PavexErrorReport.h>
#include <Pavex/PavexInput.h>

#include <QApplication>
#include <QCursor>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>

namespace PavexWidgets {

namespace {

class QtButtonTimer : public Pavex::IButtonTimer {
public:
    explicit QtButtonTimer(std::function<void()> tick)
    {
        QObject::connect(&m_Timer, &QTimer::timeout, [tick] { Pavex::Guarded("ToolButton.timer", tick); });
    }
    void Start(int milliseconds) override { m_Timer.start(milliseconds); }
    void Stop() override { m_Timer.stop(); }
    bool Running() const override { return m_Timer.isActive(); }
    int Interval() const override { return m_Timer.interval(); }

private:
    QTimer m_Timer;
};

// A local static is built on first use, so the factory can be set or read during static
// initialisation.
TButtonTimerFactory& Factory()
{
    static TButtonTimerFactory factory;
    return factory;
}

// An installed factory takes precedence. It is asked only while a button is being built, so
// existing buttons keep their timers.
std::unique_ptr<Pavex::IButtonTimer> MakeTimer(std::function<void()> tick)
{
    if (Factory())
        return Factory()(std::move(tick));
    return std::make_unique<QtButtonTimer>(std::move(tick));
}

} // namespace

// Hands back the previous factory so that the caller can restore it. An empty one brings
// QtButtonTimer back.
TButtonTimerFactory SetButtonTimerFactory(TButtonTimerFactory factory)
{
    TButtonTimerFactory previous = Factory();
    Factory() = std::move(factory);
    return previous;
}

TToolBtnEx::TToolBtnEx(QWidget* parent) : QWidget(parent)
{
    // The timers come first because the logic is built with references to them. Their lambdas look
    // up m_Logic only at a tick, so it may still be null here, provided no timer runs before the
    // logic exists.
    m_Hover = MakeTimer([this] { m_Logic->HoverTick(); });
    m_Repeat = MakeTimer([this] { m_Logic->RepeatTick(); });
    m_Logic = std::make_unique<Pavex::TToolButtonLogic>(*this, *m_Hover, *m_Repeat);
    setFocusPolicy(Qt::NoFocus);
    // Without tracking, Qt reports moves only while a mouse button is held.
    setMouseTracking(true);
    resize(70, 53);
}

TToolBtnEx::~TToolBtnEx()
{
    if (m_EscapeWatch)
        qApp->removeEventFilter(this);
    // The separator remains as a widget of its own and must drop its pointer to this button.
    if (m_Separator != nullptr)
        m_Separator->SetToolBtn(nullptr);
    // Ends the logic while the timers it refers to still exist, whatever the order of the members.
    m_Logic.reset();
}

// Null when the parent is not a tool bar, so callers have to check.
TToolBarEx* TToolBtnEx::ToolBar() const
{
    return qobject_cast<TToolBarEx*>(parentWidget());
}

void TToolBtnEx::SetCaption(const std::string& caption)
{
    if (caption == m_Logic->Caption)
        return;
    m_Logic->Caption = caption;
    // The caption affects the automatic width, which the paint requested below works out. SetCut
    // and SetImageIndex ask for a repaint only.
    m_Logic->SetNeedsResize(true);
    update();
}

void TToolBtnEx::SetCut(bool cut)
{
    if (cut == m_Logic->Cut)
        return;
    m_Logic->Cut = cut;
    update();
}

void TToolBtnEx::SetImageIndex(std::int32_t index)
{
    if (index == m_Logic->ImageIndex)
        return;
    m_Logic->ImageIndex = index;
    update();
}

void TToolBtnEx::SetAutoSize(bool autoSize)
{
    if (autoSize == m_Logic->AutoSize)
        return;
    m_Logic->AutoSize = autoSize;
    // Switching it off keeps the present size, so no new width is asked for.
    if (autoSize)
        m_Logic->SetNeedsResize(true);
    update();
}

void TToolBtnEx::Repaint()
{
    update();
}

bool TToolBtnEx::MouseOver() const
{
    // Uses the real cursor position, so the answer does not depend on enter and leave events
    // having arrived.
    return isVisible() && rect().contains(mapFromGlobal(QCursor::pos()));
}

bool TToolBtnEx::ApplicationActive() const
{
    return QGuiApplication::applicationState() == Qt::ApplicationActive;
}

bool TToolBtnEx::LeftButtonHeld() const
{
    return (QGuiApplication::mouseButtons() & Qt::LeftButton) != 0;
}

Pavex::TPoint TToolBtnEx::DropDownPoint() const
{
    // The bottom left corner in screen coordinates, so the menu opens just below the button. For a
    // height of 53 the local point is (0, 53).
    QPoint point = mapToGlobal(QPoint(0, height()));
    if (OnDropDownPopup)
        OnDropDownPopup(const_cast<TToolBtnEx&>(*this), point);
    return Pavex::TPoint{point.x(), point.y()};
}

void TToolBtnEx::PopupDropDownMenu(Pavex::TPoint screenPoint)
{
    if (m_DropDown != nullptr)
        m_DropDown->exec(QPoint(screenPoint.X, screenPoint.Y));
}

void TToolBtnEx::PopupMenu()
{
    if (m_Popup != nullptr)
        m_Popup->exec(QCursor::pos());
}

void TToolBtnEx::Clicked()
{
    // The handler runs before the listeners of the signal.
    if (OnClick)
        OnClick(*this);
    emit clicked();
}

void TToolBtnEx::MouseEntered()
{
    if (OnMouseEnter)
        OnMouseEnter(*this);
}

void TToolBtnEx::MouseLeft()
{
    if (OnMouseLeave)
        OnMouseLeave(*this);
}

// Nothing is grabbed, as Qt itself sends moves and the release to the pressed widget. The flag
// pairs each install with one removal, even when the same value comes twice.
void TToolBtnEx::CaptureMouse(bool capture)
{
    // While pressed, Escape anywhere in the program cancels the press.
    if (capture && !m_EscapeWatch) {
        qApp->installEventFilter(this);
        m_EscapeWatch = true;
    } else if (!capture && m_EscapeWatch) {
        qApp->removeEventFilter(this);
        m_EscapeWatch = false;
    }
}

bool TToolBtnEx::eventFilter(QObject* watched, QEvent* event)
{
    // As a filter on the application this sees events for all its objects. Escape is swallowed, so
    // that it does not also close a dialog, for example.
    if (m_EscapeWatch && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
        Pavex::Guarded("ToolButton.escape", [&] { m_Logic->KeyDown(Pavex::VK_ESCAPE); });
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void TToolBtnEx::TakeFocus()
{
    // Calling setFocus works in spite of the NoFocus policy, which only rules out focus by click
    // or Tab.
    setFocus(Qt::MouseFocusReason);
}

// A negative value keeps that dimension: (-1, 30) on a button of 70 by 53 gives 70 by 30.
void TToolBtnEx::SetButtonSize(std::int32_t width, std::int32_t height)
{
    resize(width < 0 ? this->width() : width, height < 0 ? this->height() : height);
}

void TToolBtnEx::paintEvent(QPaintEvent*)
{
    Pavex::Guarded("ToolButton.paint", [&] {
        QPainter painter(this);
        TQtCanvas canvas(painter);
        canvas.SetThemesActive(false);
        TToolBarEx* bar = ToolBar();
        Pavex::TToolButtonPaintInfo info;
        info.Client = Pavex::TRect{0, 0, width(), height()};
        info.Focused = hasFocus();
        info.TabStop = IsTabStop();
        // The callback is set only when the bar has a drawing handler.
        if (bar != nullptr && bar->OnDrawButton)
            info.OwnerDraw = [this, bar](Pavex::Canvas& target, bool hot, bool pressed) {
                bar->OnDrawButton(*bar, target, *this, hot, pressed);
            };
        // Read before painting, because PaintToolButton works with the same logic object.
        const bool pending = m_Logic->NeedsResize();
        const std::int32_t automatic = Pavex::PaintToolButton(canvas, *m_Logic, info);
        // Say a caption change is pending, the last width is 70 and painting returns 92: 92 is
        // stored and a resize is queued. With the same width again, no pending request, no bar or
        // captions cut with an ellipsis, nothing happens.
        if (automatic > 0 && automatic != m_Logic->LastWidth() && pending && bar != nullptr &&
            !bar->Model().CaptionEllipsis()) {
            m_Logic->SetLastWidth(automatic);
            // Resizing inside a paint event would disturb the painting, so it waits for the event
            // loop. With the button as context, the call is dropped if the button is gone by then.
            QTimer::singleShot(0, this, [this, automatic] { this->resize(automatic, height()); });
        }
    });
}

void TToolBtnEx::enterEvent(QEnterEvent* event)
{
    QWidget::enterEvent(event);
    Pavex::Guarded("ToolButton.enter", [&] { m_Logic->MouseEnter(); });
}

void TToolBtnEx::leaveEvent(QEvent* event)
{
    QWidget::leaveEvent(event);
    Pavex::Guarded("ToolButton.leave", [&] { m_Logic->MouseLeave(); });
}

void TToolBtnEx::mousePressEvent(QMouseEvent* event)
{
    // A press that comes while the menu is still closing opens nothing.
    if (m_Logic->InMenu())
        return;
    Pavex::Guarded("ToolButton.press", [&] {
        if (event->button() == Qt::LeftButton)
            m_Logic->LeftButtonDown();
        else if (event->button() == Qt::RightButton)
            m_Logic->RightButtonDown();
    });
}

void TToolBtnEx::mouseDoubleClickEvent(QMouseEvent* event)
{
    // Qt reports the second press of a quick pair as a double click, so without this every other
    // fast click would be lost.
    mousePressEvent(event);
}

void TToolBtnEx::mouseMoveEvent(QMouseEvent* event)
{
    QWidget::mouseMoveEvent(event);
    Pavex::Guarded("ToolButton.move", [&] { m_Logic->MouseMove(); });
}

void TToolBtnEx::mouseReleaseEvent(QMouseEvent* event)
{
    Pavex::Guarded("ToolButton.release", [&] {
        if (event->button() == Qt::LeftButton)
            m_Logic->LeftButtonUp();
        else if (event->button() == Qt::RightButton)
            m_Logic->RightButtonUp(false);
    });
}

void TToolBtnEx::keyPressEvent(QKeyEvent* event)
{
    // Zero stands for a key the logic is not asked about; such a key goes to the base class.
    std::uint16_t key = 0;
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter: key = Pavex::VK_RETURN; break;
    case Qt::Key_Space: key = Pavex::VK_SPACE; break;
    case Qt::Key_Escape: key = Pavex::VK_ESCAPE; break;
    default: break;
    }
    bool taken = false;
    // Auto-repeat is left out, so holding a key down counts as one press.
    if (key != 0 && !event->isAutoRepeat())
        Pavex::Guarded("ToolButton.key", [&] { taken = m_Logic->KeyDown(key); });
    if (taken)
        event->accept();
    else
        QWidget::keyPressEvent(event);
}

void TToolBtnEx::keyReleaseEvent(QKeyEvent* event)
{
    bool taken = false;
    // Space is the only key whose release is passed on. Repeats are skipped here as well, since
    // auto-repeat also produces release events.
    if (event->key() == Qt::Key_Space && !event->isAutoRepeat())
        Pavex::Guarded("ToolButton.key", [&] { taken = m_Logic->KeyUp(Pavex::VK_SPACE); });
    if (taken)
        event->accept();
    else
        QWidget::keyReleaseEvent(event);
}

void TToolBtnEx::focusOutEvent(QFocusEvent* event)
{
    QWidget::focusOutEvent(event);
    Pavex::Guarded("ToolButton.focus", [&] { m_Logic->FocusLost(); });
}

void TToolBtnEx::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::EnabledChange)
        Pavex::Guarded("ToolButton.enabled", [&] { m_Logic->EnabledChanged(isEnabled()); });
}

void TToolBtnEx::moveEvent(QMoveEvent* event)
{
    QWidget::moveEvent(event);
    // The separator is a sibling, not a child, so Qt does not move it along with the button.
    if (m_Separator != nullptr)
        m_Separator->Place();
}

void TToolBtnEx::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if (m_Separator != nullptr)
        m_Separator->Place();
    if (TToolBarEx* bar = ToolBar())
        QTimer::singleShot(0, bar, [bar] { bar->ArrangeButtons(); });
}

// ---- The separator --------------------------------------------------------------------------------------

TToolBtnExSeparator::TToolBtnExSeparator(QWidget* parent) : QWidget(parent)
{
    resize(8, 8);
}

TToolBtnExSeparator::~TToolBtnExSeparator()
{
    // Another separator may have been attached to the same button since, and its link must
    // survive.
    if (m_Button != nullptr && m_Button->Separator() == this)
        m_Button->SetSeparator(nullptr);
}

// Releases the old button, links the new one in both directions and then moves next to it. Null
// leaves the separator without a button.
void TToolBtnExSeparator::SetToolBtn(TToolBtnEx* button)
{
    if (button == m_Button)
        return;
    if (m_Button != nullptr && m_Button->Separator() == this)
        m_Button->SetSeparator(nullptr);
    m_Button = button;
    if (button != nullptr)
        button->SetSeparator(this);
    Place();
}

// Puts the separator directly behind its button, 8 pixels thick. For a button at x 0 and 70 wide,
// right() is 69, so the separator covers 70 to 77 and the next button can start at 78.
void TToolBtnExSeparator::Place()
{
    const bool row = Alignment == Pavex::alLeft || Alignment == Pavex::alRight;
    // With no button to follow, only the thickness is set; position and length stay.
    if (m_Button == nullptr) {
        resize(row ? 8 : width(), row ? height() : 8);
        return;
    }
    if (row)
        setGeometry(m_Button->geometry().right() + 1, m_Button->y(), 8, m_Button->height());
    else
        setGeometry(m_Button->x(), m_Button->geometry().bottom() + 1, m_Button->width(), 8);
}

// Draws a dark line with a light one beside it, which looks like a groove. The margin shortens
// both ends.
void TToolBtnExSeparator::paintEvent(QPaintEvent*)
{
    Pavex::Guarded("ToolSeparator.paint", [&] {
        QPainter painter(this);
        TQtCanvas canvas(painter);
        TToolBarEx* bar = qobject_cast<TToolBarEx*>(parentWidget());
        const std::int32_t margin = Pavex::SeparatorMargin(bar != nullptr ? &bar->Model() : nullptr);
        const bool horizontal = Alignment == Pavex::alTop || Alignment == Pavex::alBottom || Alignment == Pavex::alClient;
        canvas.Pen().Style = Pavex::TPenStyle::psSolid;
        if (horizontal) {
            // The pair sits around the middle: a height of 8 gives the dark line at 3 and the
            // light one at 4.
            const int y = height() / 2 - 1;
            canvas.Pen().PenColor = Pavex::clBtnShadow;
            canvas.MoveTo(margin, y);
            canvas.LineTo(width() - margin, y);
            canvas.Pen().PenColor = Pavex::clBtnHighlight;
            canvas.MoveTo(margin, y + 1);
            canvas.LineTo(width() - margin, y + 1);
        } else {
            const int x = width() / 2 - 1;
            canvas.Pen().PenColor = Pavex::clBtnShadow;
            canvas.MoveTo(x, margin);
            canvas.LineTo(x, height() - margin);
            canvas.Pen().PenColor = Pavex::clBtnHighlight;
            canvas.MoveTo(x + 1, margin);
            canvas.LineTo(x + 1, height() - margin);
        }
    });
}

} // namespace PavexWidgets
