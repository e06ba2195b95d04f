/*
 * Offers an action that puts a line edit into each bar showing it and keeps one text for all of
 * them. Typing stays in the editor until it loses focus or the auto-save timer fires; then SetText
 * stores it, copies it to the other editors and emits Changed.
 */
#include <PavexWidgets/PavexdxBarEdit.h>

#include <PavexWidgets/PavexQtTimerClock.h>

#include <Pavex/PavexErrorReport.h>

#include <QFocusEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>

namespace PavexWidgets {

TPavexdxBarEditControl::TPavexdxBarEditControl(TPavexdxBarEdit& item, QWidget* parent)
    : QLineEdit(parent), m_Item(item)
{
    setText(item.Text());
    connect(this, &QLineEdit::textChanged, this, [this] { m_Item.EditorTextChanged(*this); });
}

TPavexdxBarEditControl::~TPavexdxBarEditControl() = default;

void TPavexdxBarEditControl::keyPressEvent(QKeyEvent* event)
{
    // Escape puts the stored text back before the base class sees the key.
    if (event->key() == Qt::Key_Escape && text() != m_Item.Text())
        setText(m_Item.Text());
    QLineEdit::keyPressEvent(event);
}

void TPavexdxBarEditControl::focusOutEvent(QFocusEvent* event)
{
    Pavex::Guarded("BarEdit.focusOut", [this] {
        if (text() != m_Item.Text())
            m_Item.SetText(text());
    });
    // Follows the saving, so m_CurrentEditor is still set while receivers of Changed run.
    m_Item.EditorLeft(*this);
    QLineEdit::focusOutEvent(event);
}

void TPavexdxBarEditControl::focusInEvent(QFocusEvent* event)
{
    m_Item.EditorFocused(*this);
    QLineEdit::focusInEvent(event);
}

TPavexdxBarEdit::TPavexdxBarEdit(QObject* parent, Pavex::ITimerClock* clock)
    : QWidgetAction(parent), m_Clock(clock != nullptr ? *clock : TQtTimerClock::Instance())
{
}

TPavexdxBarEdit::~TPavexdxBarEdit() = default;

void TPavexdxBarEdit::SetText(const QString& text)
{
    if (text == m_Text)
        return;
    m_Text = text;
    // Keeps the setText calls below from coming back through EditorTextChanged and restarting the
    // timer.
    m_Syncing = true;
    for (QWidget* widget : createdWidgets())
        for (TPavexdxBarEditControl* editor : widget->findChildren<TPavexdxBarEditControl*>())
            if (editor->text() != text)
                editor->setText(text);
    m_Syncing = false;
    emit Changed();
}

void TPavexdxBarEdit::SetAutoSaveInterval(std::int32_t milliseconds)
{
    m_AutoSaveInterval = milliseconds;
    // Zero turns auto-saving off; any other value keeps or creates the timer.
    if (milliseconds == 0) {
        m_Timer.reset();
        return;
    }
    if (!m_Timer) {
        m_Timer = m_Clock.CreateTimer([this] { AutoSaveTimerFired(); });
        // Stays off until the first change in an editor.
        m_Timer->SetEnabled(false);
    }
    m_Timer->SetInterval(milliseconds);
}

QWidget* TPavexdxBarEdit::createWidget(QWidget* parent)
{
    auto* box = new QWidget(parent);
    // As wide as its caption and editor: a bar gives it no more.
    box->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    auto* layout = new QHBoxLayout(box);
    layout->setContentsMargins(2, 0, 2, 0);
    layout->setSpacing(4);
    // text() is the action's caption, while the edited value is in m_Text.
    if (m_ShowCaption && !text().isEmpty()) {
        auto* caption = new QLabel(text(), box);
        layout->addWidget(caption);
    }
    auto* editor = new TPavexdxBarEditControl(*this, box);
    editor->setObjectName(objectName().isEmpty() ? QStringLiteral("BarEditControl") : objectName() + "Control");
    editor->setFixedWidth(m_EditWidth);
    if (!toolTip().isEmpty())
        editor->setToolTip(toolTip());
    layout->addWidget(editor);
    return box;
}

void TPavexdxBarEdit::EditorTextChanged(TPavexdxBarEditControl& editor)
{
    if (m_Syncing)
        return;
    m_CurrentEditor = &editor;
    // Each change starts the pause again.
    if (m_Timer) {
        m_Timer->SetEnabled(false);
        m_Timer->SetEnabled(true);
    }
}

void TPavexdxBarEdit::EditorFocused(TPavexdxBarEditControl& editor)
{
    m_CurrentEditor = &editor;
}

void TPavexdxBarEdit::EditorLeft(TPavexdxBarEditControl& editor)
{
    // Another editor may already have become the current one, and its entry must stay.
    if (m_CurrentEditor == &editor)
        m_CurrentEditor = nullptr;
}

void TPavexdxBarEdit::AutoSaveTimerFired()
{
    // Makes the timer fire once per pause; the next change starts it again.
    m_Timer->SetEnabled(false);
    if (TPavexdxBarEditControl* editor = CurrentEditor())
        SetText(editor->text());
}

} // namespace PavexWidgets
