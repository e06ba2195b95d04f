#pragma once
// TPavexdxBarEdit: a text field for menus and tool bars (a QWidgetAction
// whose editors are TPavexdxBarEditControl line edits) that commits what
// was typed when the editor loses the focus, restores the committed text on
// Escape, and, with an AutoSaveInterval, commits by itself after a pause in
// typing. A commit that changes the text emits Changed.
//
// The item's Text is the committed text; each editor shows it until the
// user types. The editor in use is the one last typed into or focused, until
// it loses the focus. The pause timer comes from a timer clock (the Qt
// event loop's by default; tests give a manual one) and exists only while
// AutoSaveInterval is not 0.

#include <PavexWidgets/PavexWidgetsExport.h>

#include <Pavex/PavexTimers.h>

#include <QLineEdit>
#include <QPointer>
#include <QWidgetAction>

#include <cstdint>
#include <memory>

namespace PavexWidgets {

class TPavexdxBarEdit;

// The editor of the item on one bar.
class PAVEXWIDGETS_EXPORT TPavexdxBarEditControl : public QLineEdit {
    Q_OBJECT

public:
    TPavexdxBarEditControl(TPavexdxBarEdit& item, QWidget* parent);
    ~TPavexdxBarEditControl() override;

    TPavexdxBarEdit& Item() const noexcept { return m_Item; }

protected:
    // Escape puts the committed text back; the inherited handling follows.
    void keyPressEvent(QKeyEvent* event) override;
    // Leaving commits a changed text; the inherited handling follows.
    void focusOutEvent(QFocusEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;

private:
    TPavexdxBarEdit& m_Item;
};

class PAVEXWIDGETS_EXPORT TPavexdxBarEdit : public QWidgetAction {
    Q_OBJECT

public:
    // `clock` (null: the Qt event loop's) must outlive the item.
    explicit TPavexdxBarEdit(QObject* parent = nullptr, Pavex::ITimerClock* clock = nullptr);
    ~TPavexdxBarEdit() override;

    // The committed text. Setting a different one shows it in every editor
    // and emits Changed.
    QString Text() const { return m_Text; }
    void SetText(const QString& text);

    // Milliseconds of pause after which typed text commits; 0 (the
    // default): never.
    std::int32_t AutoSaveInterval() const noexcept { return m_AutoSaveInterval; }
    void SetAutoSaveInterval(std::int32_t milliseconds);
    // The pause timer (null while AutoSaveInterval is 0).
    Pavex::ITimer* AutoSaveTimer() const noexcept { return m_Timer.get(); }

    // The caption (the action's text) shown before each editor, and the
    // editors' width in pixels.
    bool ShowCaption() const noexcept { return m_ShowCaption; }
    void SetShowCaption(bool show) { m_ShowCaption = show; }
    std::int32_t EditWidth() const noexcept { return m_EditWidth; }
    void SetEditWidth(std::int32_t width) { m_EditWidth = width; }

    // The editor in use, or null.
    TPavexdxBarEditControl* CurrentEditor() const { return m_CurrentEditor.data(); }

signals:
    void Changed();

protected:
    QWidget* createWidget(QWidget* parent) override;

private:
    friend class TPavexdxBarEditControl;
    void EditorTextChanged(TPavexdxBarEditControl& editor);
    void EditorFocused(TPavexdxBarEditControl& editor);
    void EditorLeft(TPavexdxBarEditControl& editor);
    void AutoSaveTimerFired();

    Pavex::ITimerClock& m_Clock;
    QString m_Text;
    std::int32_t m_AutoSaveInterval = 0;
    std::unique_ptr<Pavex::ITimer> m_Timer;
    bool m_ShowCaption = true;
    std::int32_t m_EditWidth = 100;
    QPointer<TPavexdxBarEditControl> m_CurrentEditor;
    bool m_Syncing = false;
};

} // namespace PavexWidgets
