/*
 * Turns a monitor's log events into rows and answers the window's commands. Events are not applied
 * as they come: MonitorLogEntry queues them, merged per entry, and starts the update timer, whose
 * tick hands the queue to AddOrUpdateItem, trims the list and repaints. A row keeps its entry
 * pointer until the entry closes or the connection ends, and later events find their row by that
 * pointer. The connect button works through a second timer, and Connect itself starts with a
 * Disconnect. FormCreate makes the row list, so it must run before events, commands or timer ticks
 * reach the rows.
 */
#include "MainForm.h"

#include "ConsoleImages.h"
#include "ConsoleTableBuilder.h"
#include "OleSysError.h"

#include <Pavex/PavexComponentVars.h>
#include <Pavex/PavexCustomViewSelectedIterator.h>
#include <Pavex/PavexDateTimeFormat.h>
#include <Pavex/PavexFormat.h>

#include <Platform/ComString.h>
#include <Platform/Utf8.h>

#include <cmath>

namespace KytoConsole {

IMainFrmView::~IMainFrmView() = default;

namespace {

// The entry's values; a failing read raises EOleSysError.
std::string EntryComment(ILogEntry& entry)
{
    // The getter hands over the string, so it is copied and then freed here. The length comes from
    // the BSTR itself rather than from a search for a terminator, and a null BSTR reads as an
    // empty text.
    Platform::BSTR comment = nullptr;
    OleCheck(entry.get_Comment(&comment));
    std::string text = comment != nullptr
                           ? Platform::NarrowToUtf8(std::u16string_view(comment, Platform::SysStringLen(comment)))
                           : std::string();
    Platform::SysFreeString(comment);
    return text;
}

std::int32_t EntrySeverity(ILogEntry& entry)
{
    std::int32_t severity = 0;
    OleCheck(entry.get_Severity(&severity));
    return severity;
}

double EntryDateTime(ILogEntry& entry)
{
    Platform::DATE dateTime = 0;
    OleCheck(entry.get_DateTime(&dateTime));
    return dateTime;
}

double EntryProgress(ILogEntry& entry)
{
    double progress = 0;
    OleCheck(entry.get_Progress(&progress));
    return progress;
}

// The hourglass for the life of the object.
class TBusyCursor {
public:
    explicit TBusyCursor(IMainFrmView& view) : m_View(view) { m_View.SetBusyCursor(true); }
    ~TBusyCursor() { m_View.SetBusyCursor(false); }
    TBusyCursor(const TBusyCursor&) = delete;
    TBusyCursor& operator=(const TBusyCursor&) = delete;

private:
    IMainFrmView& m_View;
};

// BeginUpdate ... EndUpdate of the rows, the end also when an error passes.
class TUpdateBracket {
public:
    explicit TUpdateBracket(Pavex::TCustomViewGroupedObjectList& items) : m_Items(items) { m_Items.BeginUpdate(); }
    ~TUpdateBracket() { m_Items.EndUpdate(); }
    TUpdateBracket(const TUpdateBracket&) = delete;
    TUpdateBracket& operator=(const TUpdateBracket&) = delete;

private:
    Pavex::TCustomViewGroupedObjectList& m_Items;
};

} // namespace

// Prepares the renderer and the timers only; nothing is attached to the view before FormCreate.
// The lambdas capture this, so the object must stay where it is, which the deleted copy operations
// ensure.
TMainFrm::TMainFrm(IMainFrmView& view, Pavex::ITimerClock& clock, std::unique_ptr<TConsoleConfigSection> config,
                   TMonitorFactory monitors)
    : m_View(view), m_Config(config ? std::move(config) : CreateConsoleConfig()),
      m_MonitorFactory(monitors ? std::move(monitors) : TMonitorFactory([] { return std::make_unique<TKytoMonitor>(); }))
{
    m_TableRenderer.SetGroupTableDefinition(GROUP_TABLE_DEFINITION);
    m_TableRenderer.SetTipTableDefinition(GROUP_TABLE_DEFINITION);
    m_TableRenderer.SetTableDefinition(TABLE_DEFINITION);
    m_TableRenderer.OnFetchItemType = [](Pavex::TPavexCustomViewTableRenderer&, std::int32_t, bool& isGroup) {
        isGroup = false;
    };
    m_TableRenderer.OnInitializeBuilder = [this](Pavex::TPavexCustomViewTableRenderer&,
                                                 Pavex::TPavexCustomViewTableBuilder& builder) {
        if (auto* rows = dynamic_cast<TTableBuilder*>(&builder)) {
            // Read through this at call time, since m_Items is still null while the constructor
            // runs.
            rows->Items = m_Items.get();
            rows->Images = &Images();
        }
    };
    m_UpdateViewTimer = clock.CreateTimer([this] { UpdateViewTimerTimer(); });
    m_UpdateViewTimer->SetInterval(500);
    m_ConnectDisconnectTimer = clock.CreateTimer([this] { TimerConnectDisconnectTimer(); });
    m_ConnectDisconnectTimer->SetInterval(50);
    m_UpdateSpeed = m_Config->UpdateSpeed();
    // Replaces the 500 ms above with the interval of the stored speed, for example 5000 ms for
    // speed 2.
    m_UpdateViewTimer->SetInterval(IntervalOf(m_UpdateSpeed));
}

// The monitor goes first, because its handlers call back into this object and its rows. Then the
// view, which is not owned here and lives on, must let go of the list, the renderer and the
// selection manager, all of which die with the form.
TMainFrm::~TMainFrm()
{
    if (m_Monitor) {
        Pavex::Guarded("TMainFrm.Destroy", [this] { m_Monitor->Disconnect(); });
        m_Monitor.reset();
    }
    Pavex::TCustomView& view = m_View.CustomView();
    if (m_Items) {
        m_Items->UnbindView(&view);
        m_Items.reset();
    }
    // Cleared only when the view still points at this form's member, so a renderer set by someone
    // else stays.
    if (view.Renderer() == &m_TableRenderer)
        view.SetRenderer(nullptr);
    if (view.SelectionManager() == &m_SelectionManager)
        view.SetSelectionManager(nullptr);
}

// The range check keeps a stored speed from indexing outside the table: 1 gives 250 ms, while 7 or
// -1 gives 1000 ms.
std::int32_t TMainFrm::IntervalOf(std::int32_t speed) noexcept
{
    return speed >= 0 && speed <= 2 ? UPDATE_INTERVALS[speed] : UPDATE_INTERVALS[0];
}

// The cast is unchecked: it relies on AddOrUpdateItem adding nothing but TViewItem objects to the
// list. The index must be within the list.
TViewItem* TMainFrm::Item(std::int32_t index) const
{
    return static_cast<TViewItem*>(m_Items->Items(index));
}

// Attaches the renderer, the selection manager and a new row list to the view, then pushes the
// stored settings into the widgets. It does not connect; that waits for ApplicationActivate.
void TMainFrm::FormCreate(const std::optional<std::string>& firstArgument)
{
    Pavex::TCustomView& view = m_View.CustomView();
    view.SetSelectionManager(&m_SelectionManager);
    view.SetRenderer(&m_TableRenderer);
    view.OnSelectionChange = [this](Pavex::TCustomView&) { SelectionChange(); };
    m_Items = std::make_unique<Pavex::TCustomViewGroupedObjectList>(true);
    m_Items->BindView(&view);
    m_TableRenderer.OwnerInvalidate = true;
    m_TableRenderer.SetItemBuilderClass(&TTableBuilder::Make);
    m_TableRenderer.OnTableRefreshed = [this](Pavex::TPavexCustomViewTableRenderer&) { SyncHeaderWidths(); };
    Pavex::ComponentVars().SetVar("APPNAME", APPLICATION_TITLE);
    SetAlwaysOnTop(m_Config->AlwaysOnTop());
    SetAutoScroll(m_Config->AutoScroll());
    // A command-line server is written to the settings, so it also replaces the stored one for
    // later starts.
    if (firstArgument)
        m_Config->SetServer(*firstArgument);
    else if (m_Config->Server().empty())
        m_Config->SetServer(TKytoMonitor::DEFAULT_SERVER);
    m_View.SetServerEditText(m_Config->Server());
    m_Created = true;
}

void TMainFrm::FormShow()
{
    const std::string placement = m_Config->WindowPos();
    if (!placement.empty())
        Pavex::RestoreFormPlacement(m_View.PlacementForm(), placement);
    SyncHeaderWidths();
}

// Pairs columns and header sections by index and stops at the shorter of the two. Only widths that
// differ are set, so a refresh without a change leaves the header alone.
void TMainFrm::SyncHeaderWidths()
{
    Pavex::TPavexTableColumnCollection* columns = m_TableRenderer.ItemTable().Columns();
    Pavex::TPavexHeaderSectionCollection& sections = m_View.Header().Sections();
    for (std::int32_t i = 0; i < columns->Count() && i < sections.Count(); ++i)
        if (sections.Items(i)->Width() != columns->Items(i)->Size)
            sections.Items(i)->SetWidth(columns->Items(i)->Size);
}

// The connect timer is stopped first, so that a click still waiting for its tick cannot open a
// connection after this Disconnect.
void TMainFrm::FormDestroy()
{
    m_ConnectDisconnectTimer->SetEnabled(false);
    Disconnect();
    m_Config->SetWindowPos(Pavex::SaveFormPlacement(m_View.PlacementForm()));
    m_PendingData.clear();
    m_ChangedItems.Clear();
}

void TMainFrm::ApplicationActivate()
{
    if (m_Activated)
        return;
    m_View.ProcessMessages();
    m_Activated = true;
    Connect(m_Config->Server());
}

// Reuses the wrapper from an earlier connection if there is one. The server field stays disabled
// while connected; Disconnect, or a failure here, enables it again.
void TMainFrm::Connect(const std::string& server)
{
    const TBusyCursor busy(m_View);
    // Must come before the field is disabled, because Disconnect enables it.
    Disconnect();
    m_View.SetServerEditEnabled(false);
    const std::string name = server.empty() ? std::string(TKytoMonitor::DEFAULT_SERVER) : server;
    m_View.SetStatusText(Pavex::Format(Texts::CONNECTING, name.c_str()));
    if (!m_Monitor)
        m_Monitor = m_MonitorFactory();
    m_Monitor->Connect(name);
    m_Monitor->OnLogEntry = [this](TKytoMonitor&, std::uint8_t kind, ILogEntry* entry) { MonitorLogEntry(kind, entry); };
    m_Monitor->OnDisconnected = [this](TKytoMonitor&) { Disconnect(); };
    // The wrapper reports a COM failure by staying unconnected, not by an exception, so the
    // outcome has to be asked for.
    if (m_Monitor->IsConnected()) {
        SetConnected(true);
        m_View.SetStatusText(Pavex::Format(Texts::CONNECTED, name.c_str()));
    } else {
        m_View.ShowErrorMessage(Pavex::Format(Texts::CONNECT_FAILED, name.c_str()));
        m_View.SetStatusText(Pavex::Format(Texts::NOT_CONNECTED, name.c_str()));
        m_View.SetServerEditEnabled(true);
    }
}

// Reached from Connect, the button's timer, FormDestroy and the monitor's own OnDisconnected, so
// it must work without a monitor, without rows and when already disconnected. The rows stay on
// screen as history.
void TMainFrm::Disconnect()
{
    if (m_Monitor) {
        SetConnected(false);
        m_Monitor->Disconnect();
    }
    m_View.SetStatusText(Texts::DISCONNECTED);
    if (m_Items) {
        for (std::int32_t i = 0; i < m_Items->Count(); ++i) {
            TViewItem* item = Item(i);
            // A row without an entry was closed earlier and already shows its final state.
            if (item->Entry() == nullptr)
                continue;
            item->SetProgress(0);
            item->SetState(ekClosed);
            item->SetSeverity(0);
            // Entry objects belong to the connection that ended; a row that kept one could still
            // be matched by its pointer.
            item->ReleaseEntry();
            m_TableRenderer.RepaintItem(i);
        }
    }
    m_View.SetServerEditEnabled(true);
    if (OnViewChanged)
        OnViewChanged();
}

void TMainFrm::SetConnected(bool connected)
{
    m_Connected = connected;
    // The window compares these exact words to choose its mnemonic, so a change here needs one in
    // TMainWindow::SetConnectCaption.
    m_View.SetConnectCaption(connected ? "Disconnect" : "Connect");
}

// Only arms the 50 ms timer, so the connecting or disconnecting runs after the click handler has
// returned.
void TMainFrm::ConnectButtonClick()
{
    m_ConnectDisconnectTimer->SetEnabled(true);
}

void TMainFrm::TimerConnectDisconnectTimer()
{
    // Makes the timer fire once per click. Connect may show a modal message box, during which a
    // running timer would tick again.
    m_ConnectDisconnectTimer->SetEnabled(false);
    if (!m_Connected) {
        Connect(m_View.ServerEditText());
        return;
    }
    // Events still queued are applied while the rows hold their entries. After Disconnect they
    // would match no row and would be added as new ones.
    if (!m_PendingData.empty())
        UpdateViewTimerTimer();
    Disconnect();
}

void TMainFrm::ServerEditChange()
{
    const std::string text = m_View.ServerEditText();
    // Text equal to the stored server is no change; without this check such a notification would
    // drop and reopen the connection.
    if (text == m_Config->Server())
        return;
    m_Config->SetServer(text);
    m_View.SetConnectEnabled(!m_Config->Server().empty());
    Connect(text);
}

// Merges events between two ticks. An entry reported as added (0) and then changed (3) leaves one
// record of kind 3, and since no row has that entry yet, AddOrUpdateItem makes one. The values are
// read only at the tick, so skipped steps cost nothing.
void TMainFrm::MonitorLogEntry(std::uint8_t kind, ILogEntry* entry)
{
    TPendingData* pending = nullptr;
    // An added event gets a record of its own without a search.
    if (kind != ekAdded) {
        for (TPendingData& data : m_PendingData)
            if (data.Entry.Get() == entry) {
                pending = &data;
                break;
            }
    }
    if (pending == nullptr)
        pending = &m_PendingData.emplace_back();
    pending->Kind = kind;
    pending->Entry = entry;
    m_UpdateViewTimer->SetEnabled(true);
}

// Also called directly before a disconnect, not only by the timer. The timer is stopped first, so
// that an event arriving during the update can start it again for the next round.
void TMainFrm::UpdateViewTimerTimer()
{
    m_UpdateViewTimer->SetEnabled(false);
    {
        const TUpdateBracket bracket(*m_Items);
        // The list is taken first: a status text shown on the way may let
        // the window system deliver new events, which start a new list.
        std::vector<TPendingData> pending = std::move(m_PendingData);
        m_PendingData.clear();
        for (const TPendingData& data : pending) {
            try {
                AddOrUpdateItem(data.Kind, data.Entry.Get());
            } catch (const EOleSysError& error) {
                // One entry that cannot be read costs its own update only.
                m_View.SetStatusText(Pavex::Format(Texts::ENTRY_UNREADABLE, error.Message().c_str()));
            }
        }
        TrimToMaximumLines();
    }
    // Runs after the bracket has closed. The list is empty here if TrimToMaximumLines cleared it
    // and invalidated the whole view instead; otherwise the touched rows are repainted one by one.
    for (std::int32_t i = 0; i < m_ChangedItems.Count(); ++i)
        m_TableRenderer.RepaintItem(m_ChangedItems.Items(i));
    m_ChangedItems.Clear();
    if (m_Config->AutoScroll() && m_Items->Count() > 0)
        m_View.CustomView().EnsureVisible(m_Items->Count() - 1);
    if (OnViewChanged)
        OnViewChanged();
}

// Finds the entry's row or makes one, then reads the current values from the entry. The caller's
// pending record must hold the entry throughout, because the row may give up its own reference
// halfway.
void TMainFrm::AddOrUpdateItem(std::uint8_t kind, ILogEntry* entry)
{
    if (entry == nullptr)
        return;
    TViewItem* item = nullptr;
    std::int32_t index = -1;
    if (m_Items->Count() > 0 && kind != ekAdded) {
        // Searches from the end, so the newest rows are found first.
        for (std::int32_t i = m_Items->Count() - 1; i >= 0; --i)
            if (Item(i)->Entry() == entry) {
                item = Item(i);
                index = i;
                break;
            }
    }
    // Not only for added entries: a merged event, or one for a row that was cleared or trimmed
    // away, also gets a new row.
    if (item == nullptr) {
        auto created = std::make_unique<TViewItem>(entry);
        // Read before the list takes the row, so a failure here adds nothing and the unique_ptr
        // frees the row. The time is not read again on later updates.
        created->SetDateTime(EntryDateTime(*entry));
        item = created.release();
        index = m_Items->Add(item);
    }
    item->SetState(kind);
    item->SetSeverity(EntrySeverity(*entry));
    // A closed entry gets no more matches, so the row drops its pointer; the comment is still read
    // below through the caller's reference.
    if (kind == ekClosed)
        item->ReleaseEntry();
    item->SetComment(EntryComment(*entry));
    // Progress comes as a fraction and is cut to whole percent: 0.427 becomes 42. A closed entry
    // shows 0.
    item->SetProgress(kind == ekClosed ? 0 : static_cast<std::int32_t>(std::trunc(EntryProgress(*entry) * 100)));
    if (index < 0)
        index = m_Items->IndexOf(item);
    m_ChangedItems.Add(index);
}

// Deletes the oldest rows, which are at the front. Nothing is trimmed with scroll lock down, so
// rows do not move away under the reader, nor with a limit of 0, which means unlimited.
void TMainFrm::TrimToMaximumLines()
{
    if (!m_Config || m_View.ScrollLockDown())
        return;
    const std::int32_t maximum = m_Config->ConsoleMaxLines();
    if (maximum <= 0)
        return;
    // A tenth of slack avoids deleting on each update: with a limit of 100, 105 rows stay, while
    // 111 are cut to 100.
    if (static_cast<long double>(m_Items->Count()) > static_cast<long double>(maximum) * 1.1L) {
        // Nests inside the bracket of UpdateViewTimerTimer when called from there.
        const TUpdateBracket bracket(*m_Items);
        while (m_Items->Count() > maximum)
            m_Items->Delete(0);
    }
    // Deleting at the front shifts the indexes collected so far, so they are dropped and the whole
    // view is repainted.
    m_ChangedItems.Clear();
    m_TableRenderer.InvalidateView();
}

void TMainFrm::CopyClick()
{
    CopySelection();
}

void TMainFrm::CopySelection()
{
    Pavex::TCustomViewItemSelectionIterator iterator(m_Items.get(), &m_View.CustomView());
    const Pavex::TFormatSettings& settings = Pavex::FormatSettings();
    std::string text;
    bool any = false;
    for (iterator.First(); !iterator.AtEnd(); iterator.Next()) {
        const auto* item = static_cast<const TViewItem*>(iterator.CurrentItem());
        text += Pavex::Format("%s %s - %s", Pavex::FormatDateTime(settings.ShortDateFormat, item->DateTime()).c_str(),
                              Pavex::FormatDateTime(settings.LongTimeFormat, item->DateTime()).c_str(),
                              item->Comment().c_str());
        text += "\r\n";
        any = true;
    }
    // With nothing selected the clipboard keeps what it had.
    if (any)
        m_View.SetClipboardText(text);
}

void TMainFrm::SelectionChange()
{
    m_View.SetCopyEnabled(m_View.CustomView().SelectedCount() > 0);
}

// Entries still open on the server may come back: their next event finds no row and adds one.
void TMainFrm::ClearClick()
{
    {
        const TUpdateBracket bracket(*m_Items);
        m_Items->Clear();
    }
    m_TableRenderer.InvalidateView();
}

// Scroll lock is the inverse of auto scroll. Both are set here together, since
// UpdateViewTimerTimer goes by the setting and TrimToMaximumLines by the menu item.
void TMainFrm::SetAutoScroll(bool autoScroll)
{
    m_Config->SetAutoScroll(autoScroll);
    m_View.SetScrollLockDown(!autoScroll);
}

void TMainFrm::ScrollLockClick()
{
    SetAutoScroll(!m_Config->AutoScroll());
}

void TMainFrm::FileMenuClick()
{
    m_View.SetScrollLockDown(!m_Config->AutoScroll());
}

void TMainFrm::SetAlwaysOnTop(bool onTop)
{
    m_View.SetTopmost(onTop);
    m_View.SetOnTopDown(onTop);
    m_Config->SetAlwaysOnTop(onTop);
}

void TMainFrm::OnTopClick()
{
    SetAlwaysOnTop(!m_Config->AlwaysOnTop());
}

void TMainFrm::QuitClick()
{
    m_View.CloseForm();
}

std::vector<TListLine> TMainFrm::UpdateSpeedLines(std::int32_t& selected) const
{
    selected = m_UpdateSpeed == 1 ? 0 : m_UpdateSpeed == 2 ? 2 : 1;
    return {{"High", 1}, {"Normal", 0}, {"Low", 2}};
}

void TMainFrm::UpdateSpeedClick(const TListLine& line)
{
    m_UpdateSpeed = line.Value;
    m_UpdateViewTimer->SetInterval(IntervalOf(m_UpdateSpeed));
    m_Config->SetUpdateSpeed(m_UpdateSpeed);
}

std::vector<TListLine> TMainFrm::MaximumLinesLines(std::int32_t& selected) const
{
    std::vector<TListLine> lines = {{"50", 50},   {"100", 100}, {"250", 250},      {"500", 500},
                                    {"1000", 1000}, {"-", -1},  {"Unlimited", 0}};
    const std::int32_t maximum = m_Config->ConsoleMaxLines();
    selected = -1;
    for (std::size_t i = 0; i < lines.size(); ++i)
        if (lines[i].Value == maximum)
            selected = static_cast<std::int32_t>(i);
    // A stored limit that is not on offer is appended below a separator, so the menu still shows
    // it: 300 makes nine lines with index 8 selected.
    if (selected < 0) {
        lines.push_back({"-", -1});
        lines.push_back({std::to_string(maximum), maximum});
        selected = static_cast<std::int32_t>(lines.size()) - 1;
    }
    return lines;
}

void TMainFrm::MaximumLinesClick(const TListLine& line)
{
    // A separator line is no choice.
    if (line.Text == "-")
        return;
    m_Config->SetConsoleMaxLines(line.Value);
    TrimToMaximumLines();
}

std::string TMainFrm::DumpRows() const
{
    std::string text;
    for (std::int32_t i = 0; i < m_Items->Count(); ++i) {
        const TViewItem* item = Item(i);
        text += Pavex::Format("%d\t%s\t%s\t%d\t%d\n", item->ImageIndex(),
                              Pavex::FormatDateTime("yyyy-mm-dd hh:nn:ss", item->DateTime()).c_str(),
                              item->Comment().c_str(), item->Progress(), item->State());
    }
    return text;
}

} // namespace KytoConsole
