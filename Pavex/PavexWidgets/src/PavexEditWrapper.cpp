/*
 * Adds two behaviours to Qt edit fields by hooking into their events through Pavex subclassers:
 * Ctrl+Backspace deletes the word before the caret, and the background colour follows the enabled
 * and read-only state. Each behaviour is a singleton with its own subclasser, reached through
 * EditWrapper or ControlDisabler. AttachEditBehaviours picks the parts that suit a widget.
 * SetEditBehavioursInert has to be called before the singletons are made, as the flag is read only
 * when one is built.
 */
#include <PavexWidgets/PavexEditWrapper.h>
#include <PavexWidgets/PavexQtCanvas.h>
#include <PavexWidgets/PavexSubclassing.h>

#include <Pavex/PavexColors.h>
#include <Pavex/PavexEditRules.h>
#include <Pavex/PavexErrorReport.h>
#include <Pavex/PavexSingletonHolder.h>

#include <QComboBox>
#include <QKeyEvent>

#include <atomic>
#include <string>

namespace PavexWidgets {

namespace {

std::atomic<bool> s_Inert{false};

Pavex::ISubclasserPtr MakeClientSubclasser()
{
    // The controllers are made first, so that they outlive the singletons.
    Pavex::GetSubclassCtrl();
    // Both kinds of subclasser share one interface, so Wrap and Attach need no test of the flag.
    return s_Inert.load() ? Pavex::MakeNullSubclasser() : Pavex::MakeSubclasser();
}

Pavex::Detail::SingletonHolder<TPavexEditWrapper>& WrapperHolder()
{
    static Pavex::Detail::SingletonHolder<TPavexEditWrapper> holder;
    return holder;
}

Pavex::Detail::SingletonHolder<TPavexControlDisabler>& DisablerHolder()
{
    static Pavex::Detail::SingletonHolder<TPavexControlDisabler> holder;
    return holder;
}

// A combo box counts as read-only only through its line edit, so one that is not editable gives
// false, as do other kinds of widget.
bool ReadOnly(QWidget* control)
{
    if (auto* edit = qobject_cast<QLineEdit*>(control))
        return edit->isReadOnly();
    if (auto* combo = qobject_cast<QComboBox*>(control))
        return combo->lineEdit() != nullptr && combo->lineEdit()->isReadOnly();
    return false;
}

} // namespace

// ---- The edit wrapper -------------------------------------------------------------------------------

TPavexEditWrapper::TPavexEditWrapper() : m_Subclasser(MakeClientSubclasser()) {}

TPavexEditWrapper::~TPavexEditWrapper()
{
    // The registered hooks point to this object, so the subclasser goes first, while the object is
    // still whole.
    m_Subclasser.reset();
}

void TPavexEditWrapper::Free()
{
    WrapperHolder().CheckDestroy();
}

void TPavexEditWrapper::Wrap(QLineEdit* edit)
{
    m_Subclasser->Subclass(SubclassControl(edit), {&TPavexEditWrapper::Hook, this});
}

void TPavexEditWrapper::Unwrap(QLineEdit* edit)
{
    m_Subclasser->Unsubclass(SubclassControl(edit));
}

bool TPavexEditWrapper::IsWrapped(QLineEdit* edit)
{
    return m_Subclasser->IsSubclassed(SubclassControl(edit));
}

// Acts on one thing, a Ctrl+Backspace key press in phase 0, and lets other events continue to the
// line edit.
std::uint8_t TPavexEditWrapper::Hook(void*, Pavex::ISubclassControl& control, Pavex::TSubclassMessage& message,
                                     int phase)
{
    QEvent* event = SubclassEvent(message);
    if (phase != 0 || event->type() != QEvent::KeyPress)
        return Pavex::SUBCLASS_CONTINUE;
    auto* key = static_cast<QKeyEvent*>(event);
    auto* edit = qobject_cast<QLineEdit*>(SubclassedObject(control));
    if (edit == nullptr || key->key() != Qt::Key_Backspace || (key->modifiers() & Qt::ControlModifier) == 0)
        return Pavex::SUBCLASS_CONTINUE;
    // With a selection the text is left alone, but the key is still taken.
    if (!edit->hasSelectedText()) {
        // Qt counts cursor positions in UTF-16 units, so the position serves as an index into a
        // u16string as it is.
        const std::u16string text = edit->text().toStdU16String();
        std::u16string result;
        std::size_t caret = 0;
        if (Pavex::DeleteWordBeforeCaret(text, static_cast<std::size_t>(edit->cursorPosition()), result, caret)) {
            // setText leaves the caret at the end, so it is moved to its new place afterwards.
            edit->setText(QString::fromStdU16String(result));
            edit->setCursorPosition(static_cast<int>(caret));
        }
    }
    // Handled in every case: the key goes no further.
    key->accept();
    message.Result = 1;
    return Pavex::SUBCLASS_HANDLED;
}

// ---- The control disabler ----------------------------------------------------------------------------

TPavexControlDisabler::TPavexControlDisabler() : m_Subclasser(MakeClientSubclasser()) {}

TPavexControlDisabler::~TPavexControlDisabler()
{
    m_Subclasser.reset();
}

void TPavexControlDisabler::Free()
{
    DisablerHolder().CheckDestroy();
}

void TPavexControlDisabler::SetColor(QWidget* control)
{
    QPalette palette = control->palette();
    QColor color = ToQColor(Pavex::clWindow);
    // Disabled and read-only controls blend in with their parent; others get the normal window
    // colour.
    if (ReadOnly(control) || !control->isEnabled()) {
        // The parent's colour shows through.
        color = control->parentWidget() != nullptr ? control->parentWidget()->palette().color(QPalette::Window)
                                                   : ToQColor(Pavex::clBtnFace);
    }
    // Set for all three groups, so the chosen colour holds in active and inactive windows and for
    // a disabled control.
    for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
        palette.setColor(group, QPalette::Base, color);
    control->setPalette(palette);
}

void TPavexControlDisabler::Attach(QWidget* control)
{
    m_Subclasser->Subclass(SubclassControl(control), {&TPavexControlDisabler::Hook, this});
    // The hook reacts to changes only, so the colour for the present state is set here.
    SetColor(control);
}

void TPavexControlDisabler::Detach(QWidget* control)
{
    m_Subclasser->Unsubclass(SubclassControl(control));
}

bool TPavexControlDisabler::IsAttached(QWidget* control)
{
    return m_Subclasser->IsSubclassed(SubclassControl(control));
}

std::uint8_t TPavexControlDisabler::Hook(void*, Pavex::ISubclassControl& control, Pavex::TSubclassMessage& message,
                                         int phase)
{
    const QEvent::Type type = SubclassEvent(message)->type();
    // The palette change made by SetColor is neither of these types, so the hook does not set
    // itself off again.
    if (phase == 0 && (type == QEvent::EnabledChange || type == QEvent::ReadOnlyChange))
        if (auto* widget = qobject_cast<QWidget*>(SubclassedObject(control)))
            SetColor(widget);
    return Pavex::SUBCLASS_CONTINUE;
}

// ---- Access ----------------------------------------------------------------------------------------------------

TPavexEditWrapper& EditWrapper()
{
    return WrapperHolder().Get();
}

TPavexControlDisabler& ControlDisabler()
{
    return DisablerHolder().Get();
}

void SetEditBehavioursInert(bool inert)
{
    s_Inert.store(inert);
}

void AttachEditBehaviours(QWidget* widget)
{
    // Null, or a widget that is neither a line edit nor a combo box, is left as it is.
    if (auto* edit = qobject_cast<QLineEdit*>(widget)) {
        EditWrapper().Wrap(edit);
        ControlDisabler().Attach(edit);
    } else if (auto* combo = qobject_cast<QComboBox*>(widget)) {
        // The combo box itself carries the colour, while the key handling belongs to its inner
        // line edit, which exists only when the box is editable.
        ControlDisabler().Attach(combo);
        if (combo->lineEdit() != nullptr)
            EditWrapper().Wrap(combo->lineEdit());
    }
}

} // namespace PavexWidgets
