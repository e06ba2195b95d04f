#pragma once
// The console's window: a QMainWindow with the menus, the tool bar (the
// "Server" field, Connect, Copy, Scroll Lock), the header and the custom
// view of the rows, and the status bar, over the form's logic (TMainFrm).
// The monitor's events arrive through the thread's message windows, whose
// descriptor a QSocketNotifier watches.
//
// With KYTO_CONSOLE_DUMP naming a file, the window writes its rows, status
// text, connect caption, Copy's state with the selected count and the
// clipboard there after each change (replaced
// whole), for the tests that drive the real window.

#include "MainForm.h"

#include <PavexWidgets/PavexCustomViewWidget.h>
#include <PavexWidgets/PavexHeaderWidget.h>
#include <PavexWidgets/PavexQtEnvironment.h>
#include <PavexWidgets/PavexdxBarEdit.h>

#include <QAction>
#include <QLabel>
#include <QMainWindow>
#include <QMenu>
#include <QSocketNotifier>

#include <memory>
#include <optional>
#include <string>

namespace KytoConsole {

class TMainWindow : public QMainWindow, public IMainFrmView {
    Q_OBJECT

public:
    explicit TMainWindow(const std::optional<std::string>& firstArgument, QWidget* parent = nullptr);
    ~TMainWindow() override;

    TMainFrm& Form() noexcept { return *m_Form; }

    // IMainFrmView.
    Pavex::TCustomView& CustomView() override { return m_View->View(); }
    Pavex::TPavexHeader& Header() override { return m_Header->Header(); }
    void SetStatusText(const std::string& text) override;
    void ShowErrorMessage(const std::string& text) override;
    void SetBusyCursor(bool busy) override;
    void ProcessMessages() override;
    std::string ServerEditText() const override;
    void SetServerEditText(const std::string& text) override;
    void SetServerEditEnabled(bool enabled) override;
    void SetConnectCaption(const std::string& caption) override;
    void SetConnectEnabled(bool enabled) override;
    void SetCopyEnabled(bool enabled) override;
    bool ScrollLockDown() const override;
    void SetScrollLockDown(bool down) override;
    void SetOnTopDown(bool down) override;
    void SetTopmost(bool topmost) override;
    void SetClipboardText(const std::string& text) override;
    void CloseForm() override;
    Pavex::IPlacementForm& PlacementForm() override { return m_Placement; }

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool event(QEvent* event) override;

private:
    void BuildMenus();
    void BuildToolBar();
    void FillListMenu(QMenu* menu, bool speeds);
    void About();
    void PumpMonitorEvents();
    void Dump();

    QWidget* m_Panel = nullptr;
    PavexWidgets::THeaderWidget* m_Header = nullptr;
    PavexWidgets::TCustomViewWidget* m_View = nullptr;
    PavexWidgets::TPavexdxBarEdit* m_ServerEdit = nullptr;
    QAction* m_ConnectButton = nullptr;
    QAction* m_Quit = nullptr;
    QAction* m_Copy = nullptr;
    QAction* m_Clear = nullptr;
    QAction* m_ScrollLock = nullptr;
    QAction* m_OnTop = nullptr;
    QAction* m_About = nullptr;
    QMenu* m_FileMenu = nullptr;
    QMenu* m_MaximumLines = nullptr;
    QMenu* m_UpdateSpeed = nullptr;
    QLabel* m_Status = nullptr;
    PavexWidgets::TQtPlacementForm m_Placement;
    std::unique_ptr<QSocketNotifier> m_MonitorNotifier;
    std::unique_ptr<TMainFrm> m_Form;
    std::string m_DumpFile;
    std::string m_StatusText;
    bool m_Destroyed = false;
    bool m_Shown = false;
};

// The console's pictures as icons.
QIcon ToolbarIcon(std::int32_t index);

} // namespace KytoConsole
