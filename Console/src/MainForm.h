#pragma once
// TMainFrm: the console's main form without its widgets. It connects to a
// server through the monitor wrapper, takes in the monitor's events
// (coalesced per entry), applies them to the rows on a timer, trims the
// rows to the line limit, and answers the menus: copy, clear, scroll lock,
// always on top, update speed and maximum lines. Settings live in the
// console's section (ConsoleConfig.h), written the moment they change.
//
// The widgets are behind IMainFrmView: the Qt window (MainWindow.h), or a
// test's recording view. Timers come from a timer clock. Everything runs on
// the thread that pumps the monitor's events.

#include "ConsoleConfig.h"
#include "KytoMonitor.h"
#include "ViewItem.h"

#include <Pavex/PavexCustomView.h>
#include <Pavex/PavexCustomViewTableRenderer.h>
#include <Pavex/PavexHeaders.h>
#include <Pavex/PavexFormTools.h>
#include <Pavex/PavexGroupedObjectListSelectionManagers.h>
#include <Pavex/PavexIntegerList.h>
#include <Pavex/PavexTimers.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace KytoConsole {

// What the form shows and asks of its widgets.
class IMainFrmView {
public:
    virtual ~IMainFrmView();

    // The view of the rows (the form gives it its renderer and selection
    // manager) and the header above it.
    virtual Pavex::TCustomView& CustomView() = 0;
    virtual Pavex::TPavexHeader& Header() = 0;

    // The status bar's one text.
    virtual void SetStatusText(const std::string& text) = 0;
    // An error message box with an OK button; returns once it is closed.
    virtual void ShowErrorMessage(const std::string& text) = 0;
    // The hourglass while true.
    virtual void SetBusyCursor(bool busy) = 0;
    // Handles the window system's pending events.
    virtual void ProcessMessages() = 0;

    // The "Server" field and the connect button.
    virtual std::string ServerEditText() const = 0;
    virtual void SetServerEditText(const std::string& text) = 0;
    virtual void SetServerEditEnabled(bool enabled) = 0;
    virtual void SetConnectCaption(const std::string& caption) = 0;
    virtual void SetConnectEnabled(bool enabled) = 0;
    // Menu items: "Copy" enabled, "Scroll Lock" and "Always On Top" down.
    virtual void SetCopyEnabled(bool enabled) = 0;
    virtual bool ScrollLockDown() const = 0;
    virtual void SetScrollLockDown(bool down) = 0;
    virtual void SetOnTopDown(bool down) = 0;

    // The window in the topmost band or out of it, without moving it.
    virtual void SetTopmost(bool topmost) = 0;
    virtual void SetClipboardText(const std::string& text) = 0;
    virtual void CloseForm() = 0;
    // The window as the placement routines see it.
    virtual Pavex::IPlacementForm& PlacementForm() = 0;
};

// One notification not yet applied to the rows.
struct TPendingData {
    std::uint8_t Kind = ekAdded;
    TComPtr<ILogEntry> Entry;
};

// One line of the "Update Speed" and "Maximum Lines" menus.
struct TListLine {
    std::string Text;
    std::int32_t Value;
    bool operator==(const TListLine&) const = default;
};

class TMainFrm {
public:
    using TMonitorFactory = std::function<std::unique_ptr<TKytoMonitor>()>;

    static constexpr char APPLICATION_TITLE[] = "Zorvo Kyto Console";
    // The rows' table: icon, time, comment, progress.
    static constexpr char TABLE_DEFINITION[] =
        "<table border=1><col width=20><col width=120><col width=*><col width=70>\r\n"
        "<tr>\r\n"
        "  <td><icon>\r\n"
        "  <td><property name=datetime datetimeformat=\"ddddd t\">\r\n"
        "  <td><comment>\r\n"
        "  <td bgcolor=clHighlight><progress>\r\n"
        "</table>";
    static constexpr char GROUP_TABLE_DEFINITION[] = "<table><col><tr><td></table>";
    // Update intervals by speed (0 normal, 1 high, 2 low), in milliseconds.
    static constexpr std::int32_t UPDATE_INTERVALS[3] = {1000, 250, 5000};

    // Reads the settings (`config`, null: the console's own key) and sets
    // the update timer from them. `monitors` makes the monitor wrapper
    // (null: the real one); `clock` runs the timers.
    TMainFrm(IMainFrmView& view, Pavex::ITimerClock& clock, std::unique_ptr<TConsoleConfigSection> config = nullptr,
             TMonitorFactory monitors = nullptr);
    // Disconnects and frees the monitor wrapper.
    ~TMainFrm();
    TMainFrm(const TMainFrm&) = delete;
    TMainFrm& operator=(const TMainFrm&) = delete;

    // The form's events, as the window calls them.
    // `firstArgument`: the program's first command-line argument, if any.
    void FormCreate(const std::optional<std::string>& firstArgument);
    void FormShow();
    void FormDestroy();
    // The application's first activation (later ones do nothing).
    void ApplicationActivate();

    void ConnectButtonClick();
    void ServerEditChange();
    void CopyClick();
    void ClearClick();
    void ScrollLockClick();
    void OnTopClick();
    void FileMenuClick();
    void QuitClick();
    void SelectionChange();
    std::vector<TListLine> UpdateSpeedLines(std::int32_t& selected) const;
    void UpdateSpeedClick(const TListLine& line);
    std::vector<TListLine> MaximumLinesLines(std::int32_t& selected) const;
    void MaximumLinesClick(const TListLine& line);

    // The timers' events.
    void UpdateViewTimerTimer();
    void TimerConnectDisconnectTimer();

    void Connect(const std::string& server);
    void Disconnect();

    // After each view update and each disconnection (the window's test hook).
    std::function<void()> OnViewChanged;

    // ---- State, for the window and for tests ----
    bool Connected() const noexcept { return m_Connected; }
    TConsoleConfigSection& Config() noexcept { return *m_Config; }
    Pavex::TCustomViewGroupedObjectList& Items() noexcept { return *m_Items; }
    TViewItem* Item(std::int32_t index) const;
    const std::vector<TPendingData>& PendingData() const noexcept { return m_PendingData; }
    Pavex::TPavexIntegerList& ChangedItems() noexcept { return m_ChangedItems; }
    Pavex::ITimer& UpdateViewTimer() noexcept { return *m_UpdateViewTimer; }
    Pavex::ITimer& ConnectDisconnectTimer() noexcept { return *m_ConnectDisconnectTimer; }
    std::int32_t UpdateSpeed() const noexcept { return m_UpdateSpeed; }
    TKytoMonitor* Monitor() const noexcept { return m_Monitor.get(); }
    Pavex::TPavexCustomViewTableRenderer& TableRenderer() noexcept { return m_TableRenderer; }
    Pavex::TCustomViewGroupedObjectListSelectionManager& SelectionManager() noexcept { return m_SelectionManager; }
    // Header sections as wide as the item table's columns.
    void SyncHeaderWidths();
    // The interval of a speed; "Normal"'s for one outside the table.
    static std::int32_t IntervalOf(std::int32_t speed) noexcept;
    // The rows as text, one line each: image, time, comment, progress, state.
    std::string DumpRows() const;

private:
    void SetConnected(bool connected);
    void SetAlwaysOnTop(bool onTop);
    void SetAutoScroll(bool autoScroll);
    void MonitorLogEntry(std::uint8_t kind, ILogEntry* entry);
    void AddOrUpdateItem(std::uint8_t kind, ILogEntry* entry);
    void TrimToMaximumLines();
    void CopySelection();

    IMainFrmView& m_View;
    Pavex::TPavexCustomViewTableRenderer m_TableRenderer;
    Pavex::TCustomViewGroupedObjectListSelectionManager m_SelectionManager;
    std::unique_ptr<TConsoleConfigSection> m_Config;
    TMonitorFactory m_MonitorFactory;
    std::unique_ptr<TKytoMonitor> m_Monitor;
    std::vector<TPendingData> m_PendingData;
    std::unique_ptr<Pavex::TCustomViewGroupedObjectList> m_Items;
    std::int32_t m_UpdateSpeed = 0;
    Pavex::TPavexIntegerList m_ChangedItems;
    bool m_Connected = false;
    bool m_Activated = false;
    bool m_Created = false;
    std::unique_ptr<Pavex::ITimer> m_UpdateViewTimer;
    std::unique_ptr<Pavex::ITimer> m_ConnectDisconnectTimer;
};

// The status texts and the failed connection's message.
namespace Texts {
inline constexpr char CONNECTING[] = "Connecting to %s...";
inline constexpr char CONNECTED[] = "Connected to %s.";
inline constexpr char DISCONNECTED[] = "Disconnected.";
inline constexpr char NOT_CONNECTED[] = "The console could not connect to %s.";
inline constexpr char CONNECT_FAILED[] =
    "The console could not connect to %s.\r\nMake sure that the service is running and that the index is created.";
// A failure to read an entry object during a view update.
inline constexpr char ENTRY_UNREADABLE[] = "A log entry could not be read: %s";
} // namespace Texts

} // namespace KytoConsole
