/*
 * Lets a Pavex band form live in a Qt widget. Qt focus, mouse and context-menu events are turned
 * into window messages and passed to SendMessage, while DefaultHandler opens the popup menu for a
 * context-menu message. In the other direction, child widgets are shown to the form as Control
 * adapters, whose Perform turns window messages into Qt calls and key events. ControlOf makes and
 * keeps these adapters for both ActiveControl and TabOrderList. Window handles here are plain
 * QWidget pointers.
 */
#include <PavexWidgets/PavexBandForm.h>

#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTextEdit>

namespace PavexWidgets {

namespace BandFormDetail {

// Turns a virtual key code into a Qt key, or 0 for a key that is not listed, which Perform takes
// as nothing to send. Digits and capital letters need no table, as Qt numbers them by their
// character code: 'A' is 65 in both.
int QtKey(std::uintptr_t key)
{
    using namespace Platform;
    switch (key) {
    case VK_BACK:
        return Qt::Key_Backspace;
    case VK_TAB:
        return Qt::Key_Tab;
    case VK_RETURN:
        return Qt::Key_Return;
    case VK_PRIOR:
        return Qt::Key_PageUp;
    case VK_NEXT:
        return Qt::Key_PageDown;
    case VK_END:
        return Qt::Key_End;
    case VK_HOME:
        return Qt::Key_Home;
    case VK_LEFT:
        return Qt::Key_Left;
    case VK_UP:
        return Qt::Key_Up;
    case VK_RIGHT:
        return Qt::Key_Right;
    case VK_DOWN:
        return Qt::Key_Down;
    case VK_INSERT:
        return Qt::Key_Insert;
    case VK_DELETE:
        return Qt::Key_Delete;
    default:
        if ((key >= '0' && key <= '9') || (key >= 'A' && key <= 'Z'))
            return static_cast<int>(key);
        return 0;
    }
}

// A combo box that is not editable has no line edit, so the result is null for it just as for
// other widgets. Perform then skips the clipboard, undo and selection messages.
QLineEdit* EditorOf(QWidget* widget)
{
    if (auto* edit = qobject_cast<QLineEdit*>(widget))
        return edit;
    if (auto* combo = qobject_cast<QComboBox*>(widget))
        return combo->lineEdit();
    return nullptr;
}

} // namespace BandFormDetail

// Stands for one child widget towards the form. The widget is held by a QPointer, which turns null
// when the widget is deleted, so each method tests it first and an adapter may outlive its widget.
class TBandFormWidget::Control final : public Pavex::TBandControl {
public:
    explicit Control(QWidget* widget) : m_Widget(widget) {}

    bool CanFocus() const override
    {
        // isVisibleTo asks whether the widget would show once its window does, so a control can
        // count as focusable while the window is still hidden.
        return m_Widget && m_Widget->isEnabled() && m_Widget->isVisibleTo(m_Widget->window()) &&
               m_Widget->focusPolicy() != Qt::NoFocus;
    }
    bool TabStop() const override { return m_Widget && (m_Widget->focusPolicy() & Qt::TabFocus) != 0; }
    bool Focused() const override { return m_Widget && m_Widget->hasFocus(); }
    void SetFocus() override
    {
        if (m_Widget)
            m_Widget->setFocus(Qt::TabFocusReason);
    }
    // Carries out a window message on the widget and returns 0 in each case. Edit commands go to
    // the line edit found by EditorOf, while key messages are sent to the widget itself. sendEvent
    // delivers at once, so the widget has dealt with the key when this returns.
    std::intptr_t Perform(std::uint32_t message, std::uintptr_t wParam, std::intptr_t) override
    {
        using namespace Platform;
        if (!m_Widget)
            return 0;
        QLineEdit* editor = BandFormDetail::EditorOf(m_Widget);
        switch (message) {
        case WM_PASTE:
            if (editor != nullptr)
                editor->paste();
            return 0;
        case WM_COPY:
            if (editor != nullptr)
                editor->copy();
            return 0;
        case WM_CUT:
            if (editor != nullptr)
                editor->cut();
            return 0;
        case WM_UNDO:
            if (editor != nullptr)
                editor->undo();
            return 0;
        // Selects the whole text whatever range the message carries, as the parameters are not
        // read here.
        case EM_SETSEL:
            if (editor != nullptr)
                editor->selectAll();
            return 0;
        case WM_CHAR: {
            if (wParam == VK_BACK) {
                QKeyEvent press(QEvent::KeyPress, Qt::Key_Backspace, Qt::NoModifier);
                QApplication::sendEvent(m_Widget, &press);
            } else {
                // Key 0 with a text makes the event pure input: a wParam of 0x41 gives the widget
                // the text "A" without naming a key.
                const QString text(QChar(static_cast<char16_t>(wParam)));
                QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, text);
                QApplication::sendEvent(m_Widget, &press);
            }
            return 0;
        }
        // Return is the one dialog key passed on; other values are dropped.
        case Pavex::CM_DIALOGKEY:
            if (wParam == VK_RETURN) {
                QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
                QApplication::sendEvent(m_Widget, &press);
            }
            return 0;
        case WM_KEYDOWN:
        case WM_KEYUP: {
            const int key = BandFormDetail::QtKey(wParam);
            if (key == 0)
                return 0;
            // The event has no text, so a letter sent this way acts as a key and not as typed
            // input; characters come through WM_CHAR. The current modifiers are added, so Shift
            // with an arrow key can still extend a selection.
            QKeyEvent event(message == WM_KEYDOWN ? QEvent::KeyPress : QEvent::KeyRelease, key,
                            QApplication::keyboardModifiers());
            QApplication::sendEvent(m_Widget, &event);
            return 0;
        }
        default:
            return 0;
        }
    }

private:
    QPointer<QWidget> m_Widget;
};

TBandFormWidget::TBandFormWidget(QWidget* parent) : QWidget(parent)
{
    setFocusPolicy(Qt::ClickFocus);
    setAutoFillBackground(true);
}

TBandFormWidget::~TBandFormWidget() = default;

Platform::HWND TBandFormWidget::HandleOf(const QWidget* widget) noexcept
{
    return reinterpret_cast<Platform::HWND>(widget);
}

// Undoes HandleOf by a plain cast with no lookup, so only null or a handle made from a living
// widget may be passed and then used.
QWidget* TBandFormWidget::WidgetOf(Platform::HWND handle) noexcept
{
    return reinterpret_cast<QWidget*>(handle);
}

Platform::HWND TBandFormWidget::Handle() const
{
    return HandleOf(this);
}

std::string TBandFormWidget::Caption() const
{
    return windowTitle().toStdString();
}

std::int32_t TBandFormWidget::Width() const
{
    return width();
}

bool TBandFormWidget::Visible() const
{
    return isVisible();
}

void TBandFormWidget::SetVisible(bool visible)
{
    setVisible(visible);
}

void TBandFormWidget::SetEnabled(bool enabled)
{
    setEnabled(enabled);
}

void TBandFormWidget::Show()
{
    show();
}

void TBandFormWidget::SetParentWindow(Platform::HWND parent)
{
    // setParent hides a widget, so the visible state is read before it and put back after it. A
    // null handle makes the form a top-level widget.
    const bool visible = isVisible();
    setParent(WidgetOf(parent));
    setVisible(visible);
}

// Returns the adapter of a widget inside the form, made on first request and kept in m_Controls.
// Null, the form itself and widgets outside it have no adapter. The form keeps ownership, so
// callers must not delete the pointer.
Pavex::TBandControl* TBandFormWidget::ControlOf(QWidget* widget) const
{
    if (widget == nullptr || widget == this || !isAncestorOf(widget))
        return nullptr;
    auto& control = m_Controls[widget];
    if (!control)
        control = std::make_unique<Control>(widget);
    return control.get();
}

Pavex::TBandControl* TBandFormWidget::ActiveControl() const
{
    // With the focus on the form itself, or with no focus widget, ControlOf answers null.
    return ControlOf(focusWidget());
}

std::vector<Pavex::TBandControl*> TBandFormWidget::TabOrderList() const
{
    std::vector<Pavex::TBandControl*> list;
    const QWidget* self = this;
    // Qt's focus chain is a ring through the whole window, so the walk ends when it is back at the
    // form, and ControlOf drops the widgets outside it. Widgets that cannot take the focus stay in
    // the list; TabStop and CanFocus tell them apart.
    for (QWidget* widget = self->nextInFocusChain(); widget != nullptr && widget != self;
         widget = widget->nextInFocusChain()) {
        if (Pavex::TBandControl* control = ControlOf(widget))
            list.push_back(control);
        // Bounds the list: the walk ends once it holds 4097 entries.
        if (list.size() > 4096)
            break;
    }
    return list;
}

bool TBandFormWidget::KeyDown(std::uint32_t virtualKey) const
{
    // Asks for the modifiers held at this moment, not those known from the last event.
    const Qt::KeyboardModifiers modifiers = QApplication::queryKeyboardModifiers();
    switch (virtualKey) {
    case Platform::VK_SHIFT:
        return (modifiers & Qt::ShiftModifier) != 0;
    case Platform::VK_CONTROL:
        return (modifiers & Qt::ControlModifier) != 0;
    case Platform::VK_MENU:
        return (modifiers & Qt::AltModifier) != 0;
    default:
        return false;
    }
}

// Shows the popup menu at the point stored by contextMenuEvent; other messages, or a form with no
// ActivePopup, just give 0. The menu is built afresh from the items each time, and exec returns
// only after it has closed.
std::intptr_t TBandFormWidget::DefaultHandler(const Platform::MSG& message)
{
    if (message.message == Platform::WM_CONTEXTMENU && ActivePopup != nullptr) {
        QMenu menu(this);
        for (Pavex::TBandMenuItem& item : ActivePopup->Items) {
            if (!item.Visible)
                continue;
            if (item.Caption == "-") {
                menu.addSeparator();
                continue;
            }
            QAction* action = menu.addAction(QString::fromStdString(item.Caption));
            action->setEnabled(item.Enabled);
            // A radio item is checkable even while unchecked; a plain item is checkable only when
            // it is checked.
            action->setCheckable(item.Checked || item.RadioItem);
            action->setChecked(item.Checked);
            // Copied by value, so the action holds no reference into the item list.
            auto click = item.OnClick;
            QObject::connect(action, &QAction::triggered, [click] {
                if (click)
                    click();
            });
        }
        if (ActivePopup->OnPopup)
            ActivePopup->OnPopup(*ActivePopup);
        menu.exec(m_MenuPosition);
    }
    return 0;
}

void TBandFormWidget::FocusWindow(Platform::HWND window)
{
    if (QWidget* widget = WidgetOf(window))
        widget->setFocus(Qt::OtherFocusReason);
}

void TBandFormWidget::focusInEvent(QFocusEvent* event)
{
    // The form hears of the focus before Qt's own handling, here and in focusOutEvent.
    SendMessage(Platform::WM_SETFOCUS);
    QWidget::focusInEvent(event);
}

void TBandFormWidget::focusOutEvent(QFocusEvent* event)
{
    SendMessage(Platform::WM_KILLFOCUS);
    QWidget::focusOutEvent(event);
}

void TBandFormWidget::mousePressEvent(QMouseEvent* event)
{
    SendMessage(Platform::WM_MOUSEACTIVATE);
    QWidget::mousePressEvent(event);
}

void TBandFormWidget::contextMenuEvent(QContextMenuEvent* event)
{
    // A browser hands a band the context-menu message twice, its own copy
    // first: the form's window procedure swallows every other one. Qt gives
    // one event, so both copies go through here.
    m_MenuPosition = event->globalPos();
    SendMessage(Platform::WM_CONTEXTMENU);
    SendMessage(Platform::WM_CONTEXTMENU);
    // Keeps Qt from offering the event to the parent widget as well.
    event->accept();
}

} // namespace PavexWidgets
