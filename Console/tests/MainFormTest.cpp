// The main form's logic against a scripted monitor (fake monitor objects
// whose events the test fires), a recording view of its widgets, a manual
// timer clock and hives of the test's own.

#include "MainForm.h"

#include "ConsoleTestSupport.h"
#include "RecordingView.h"
#include "ScriptedMonitor.h"

#include <Pavex/PavexDateTimeFormat.h>
#include <Pavex/TimeUtils.h>

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

using namespace KytoConsole;
using namespace KytoConsole::Testing;

// Fixture for the form tests. The clock, the view and the scripted monitor belong to the test, so
// nothing happens until a test fires an event or advances the clock. The usual course is Create,
// Connect, Fire for one or more entries, then Period, after which the rows can be read through
// Rows and Row.
class MainFormTest : public testing::Test {
protected:
    MainFormTest()
    {
        // Fixed formats make the expected texts independent of the machine. The slash in the date
        // format is replaced by the separator, and nn means minutes, so 9 March 2024 at 07:05:03
        // reads "09.03.2024 07:05:03".
        Pavex::TFormatSettings settings;
        settings.ShortDateFormat = "dd/mm/yyyy";
        settings.DateSeparator = ".";
        settings.LongTimeFormat = "hh:nn:ss";
        settings.ShortTimeFormat = "hh:nn";
        // Read before the next line replaces them, because the format settings are shared beyond
        // this fixture and the destructor has to put the old ones back.
        m_SavedSettings = Pavex::FormatSettings();
        Pavex::SetFormatSettings(settings);
    }
    ~MainFormTest() override
    {
        // The form goes first, while the test's formats, the view, the clock and the entries it
        // refers to still exist. Left to member destruction, it would go only after the entries
        // and after the formats had changed.
        m_Form.reset();
        Pavex::SetFormatSettings(m_SavedSettings);
    }

    // The form as the program makes it: constructed, created (with the
    // first argument, if any), shown.
    void Create(const std::optional<std::string>& argument = std::nullopt)
    {
        // The last argument is a factory. It hands ownership of the monitor to the form and keeps
        // a plain pointer in m_Monitor, through which the test fires events and looks at the
        // objects made.
        m_Form = std::make_unique<TMainFrm>(m_View, m_Clock, nullptr, [this] {
            auto monitor = std::make_unique<TScriptedKytoMonitor>();
            m_Monitor = monitor.get();
            // Copied at the moment the factory runs, so m_Refuse has to be set before Create.
            // Afterwards a test changes refuseNext on the monitor itself.
            monitor->refuseNext = m_Refuse;
            return monitor;
        });
        m_Form->FormCreate(argument);
        m_Form->FormShow();
    }
    void Connect()
    {
        // Bypasses the activation and the button's timer, so the connection stands when the call
        // returns. A failed assertion leaves only this helper, not the test that called it.
        m_Form->Connect("localhost");
        ASSERT_TRUE(m_Form->Connected());
    }
    // Makes an entry that m_Entries keeps referenced until the fixture goes. A test may therefore
    // change the returned object after firing it, fire it again or compare its address with a
    // row's entry. Dates count days with the time as a fraction, so the default's .5 is noon.
    TFakeLogEntry* Entry(const std::u16string& comment, std::int32_t severity = 0, double progress = 0,
                         double dateTime = 36872.5)
    {
        auto* entry = new TFakeLogEntry();
        entry->comment = comment;
        entry->severity = severity;
        entry->progress = progress;
        entry->dateTime = dateTime;
        m_Entries.emplace_back(entry);
        return entry;
    }
    // Events go to the monitor object returned by Last, so a test connects before it fires
    // anything.
    void Fire(std::uint8_t kind, ILogEntry* entry) { m_Monitor->Last()->Fire(kind, entry); }
    // One update period passes.
    void Period() { m_Clock.Advance(TMainFrm::IntervalOf(m_Form->UpdateSpeed())); }
    // `count` entries added, then one update.
    void AddRows(int count)
    {
        for (int i = 0; i < count; ++i)
            Fire(ekAdded, Entry(u"row " + Platform::WidenUtf8(std::to_string(i))));
        // The clock moves only after the whole batch was fired, so a single update handles it. The
        // trimming tests depend on this, as they count rows after exactly one update. The row
        // names start again at "row 0" with each call.
        Period();
    }
    std::int32_t Rows() { return m_Form->Items().Count(); }
    TViewItem& Row(std::int32_t index) { return *m_Form->Item(index); }

    // Declared first and so destroyed last: the settings hive is there for the form's whole life.
    // With false the monitor class is not registered, which does no harm here because the factory
    // supplies the monitors.
    PrivateRegistry m_Registry{false};
    Pavex::TFormatSettings m_SavedSettings;
    Pavex::TManualTimerClock m_Clock;
    TRecordingView m_View;
    std::unique_ptr<TMainFrm> m_Form;
    // Not owned. It points into the current form and dangles after m_Form.reset() until the next
    // Create sets it again.
    TScriptedKytoMonitor* m_Monitor = nullptr;
    // Initial value for the monitor's refuseNext, read by the factory in Create.
    bool m_Refuse = false;
    // Keeps the entries alive independently of the rows, so that a test can still read an entry's
    // reference count after its row has let go of it.
    std::vector<TComPtr<TFakeLogEntry>> m_Entries;
};

// Follows one connection through its full cycle: the first activation connects, the button
// disconnects, and the button connects again. Create alone only fills the server field with the
// default name.
TEST_F(MainFormTest, AConnectionShowsItsStatusAndTheButtonTurns)
{
    Create();
    EXPECT_EQ(m_View.serverText, "localhost");
    EXPECT_EQ(m_Form->Config().Server(), "localhost");
    m_Form->ApplicationActivate();
    EXPECT_EQ(m_View.processed, 1);
    ASSERT_TRUE(m_Form->Connected());
    EXPECT_EQ(m_Monitor->Last()->server, u"localhost");
    EXPECT_EQ(m_Monitor->Last()->instance, u"default");
    // The whole list is compared, so an extra or repeated status text fails the test as well as a
    // missing one.
    EXPECT_EQ(m_View.statusTexts,
              (std::vector<std::string>{"Disconnected.", "Connecting to localhost...", "Connected to localhost."}));
    EXPECT_EQ(m_View.connectCaption, "Disconnect");
    EXPECT_FALSE(m_View.serverEnabled);
    EXPECT_EQ(m_View.cursors, (std::vector<bool>{true, false}));
    // Later activations do nothing.
    m_Form->ApplicationActivate();
    EXPECT_EQ(m_Monitor->Last()->connects, 1);

    // The button, through its 50 ms timer, disconnects.
    m_Form->ConnectButtonClick();
    // The click only starts the timer, so the connection is still up until the clock has moved by
    // 50 ms.
    EXPECT_TRUE(m_Form->Connected());
    m_Clock.Advance(50);
    EXPECT_FALSE(m_Form->Connected());
    EXPECT_EQ(m_View.LastStatus(), "Disconnected.");
    EXPECT_EQ(m_View.connectCaption, "Connect");
    EXPECT_TRUE(m_View.serverEnabled);
    // And connects again with the field's text.
    m_View.serverText = "localhost";
    m_Form->ConnectButtonClick();
    m_Clock.Advance(50);
    EXPECT_TRUE(m_Form->Connected());
}

// Covers the way back from a refused connection: the controls return to their disconnected state,
// and leaving the server field with a new name starts another attempt without the button.
TEST_F(MainFormTest, AFailedConnectionGivesTheMessageAndTheConsoleStaysUsable)
{
    // Has to come before Create, since the factory copies the flag into the monitor it makes.
    m_Refuse = true;
    Create();
    m_Form->Connect("fileserver");
    EXPECT_FALSE(m_Form->Connected());
    ASSERT_EQ(m_View.messages.size(), 1u);
    EXPECT_EQ(m_View.messages[0], "The console could not connect to fileserver.\r\nMake sure that the service is "
                                  "running and that the index is created.");
    EXPECT_EQ(m_View.LastStatus(), "The console could not connect to fileserver.");
    EXPECT_TRUE(m_View.serverEnabled);
    EXPECT_EQ(m_View.connectCaption, "Connect");
    // The refused object is not kept, so nothing is left over that a later attempt would have to
    // clean up first.
    EXPECT_EQ(m_Form->Monitor()->MonitorObject(), nullptr);

    // The user types another name and leaves the field: it is stored and tried.
    m_Monitor->refuseNext = false;
    m_View.serverText = "localhost2";
    m_Form->ServerEditChange();
    EXPECT_EQ(m_Form->Config().Server(), "localhost2");
    EXPECT_TRUE(m_View.connectEnabled);
    EXPECT_TRUE(m_Form->Connected());
    EXPECT_EQ(m_View.LastStatus(), "Connected to localhost2.");
    // The same text again changes nothing.
    const int connects = static_cast<int>(m_Monitor->made.size());
    m_Form->ServerEditChange();
    // An unchanged number of made objects shows that no second attempt took place; the connected
    // state alone could not tell the two apart.
    EXPECT_EQ(static_cast<int>(m_Monitor->made.size()), connects);
    // An empty name disables the button and connects to localhost.
    m_View.serverText = "";
    m_Form->ServerEditChange();
    EXPECT_FALSE(m_View.connectEnabled);
    EXPECT_EQ(m_Monitor->Last()->server, u"localhost");
}

TEST_F(MainFormTest, TheFirstArgumentOverridesAndStoresTheServer)
{
    // Stored before the form exists, so that the argument really has an older value to win
    // against.
    CreateConsoleConfig()->SetServer("stored");
    Create(std::string("from-command-line"));
    EXPECT_EQ(m_View.serverText, "from-command-line");
    EXPECT_EQ(CreateConsoleConfig()->Server(), "from-command-line");
    // Checks the hive's text as well, so the name was written to the registry and not merely
    // remembered by a config object.
    EXPECT_NE(m_Registry.UserHiveText().find("\"Server\"=\"from-command-line\""), std::string::npos);
}

TEST_F(MainFormTest, RowsFromEventsWithTheirIconsByStateAndSeverity)
{
    Create();
    Connect();
    struct Case {
        std::uint8_t kind;
        std::int32_t severity;
        std::int32_t image;
    };
    // While an entry is not closed, its icon is 1 whatever the severity. Once it is closed the
    // severity decides: 0 gives 0, 1 gives 3, 2 gives 2, and both 3 and 4 give 4.
    const std::vector<Case> cases = {
        {ekAdded, 3, 1}, {ekChanged, 2, 1}, {ekCancelled, 4, 1}, {ekClosed, 1, 3},
        {ekClosed, 2, 2}, {ekClosed, 3, 4}, {ekClosed, 4, 4},     {ekClosed, 0, 0},
    };
    // Each case gets an entry of its own. Events of one shared entry would be merged while
    // pending, and there would be fewer rows than cases.
    for (const Case& c : cases)
        Fire(c.kind, Entry(u"entry", c.severity, 0.5));
    EXPECT_EQ(Rows(), 0);
    Period();
    ASSERT_EQ(Rows(), static_cast<std::int32_t>(cases.size()));
    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(Row(static_cast<std::int32_t>(i)).ImageIndex(), cases[i].image);
        EXPECT_EQ(Row(static_cast<std::int32_t>(i)).State(), cases[i].kind);
        // A closed row shows no progress; the others their fraction in percent.
        EXPECT_EQ(Row(static_cast<std::int32_t>(i)).Progress(), cases[i].kind == ekClosed ? 0 : 50);
    }
    EXPECT_EQ(Row(0).Comment(), "entry");
}

// Entries opened before the console connected never send an "added" event, so "changed" and
// "closed" must be able to create the row themselves. The row takes the entry's own date, not the
// time at which the event arrived.
TEST_F(MainFormTest, AnEventForAnEntryWithoutRowMakesOneDatedFromTheEntry)
{
    Create();
    Connect();
    const double date = Pavex::EncodeDate(2020, 6, 1) + Pavex::EncodeTime(8, 30, 0, 0);
    TFakeLogEntry* changed = Entry(u"opened before the connect", 0, 0.25, date);
    TFakeLogEntry* closed = Entry(u"closed unseen", 1, 0.9, date + 1);
    Fire(ekChanged, changed);
    Fire(ekClosed, closed);
    Period();
    ASSERT_EQ(Rows(), 2);
    EXPECT_DOUBLE_EQ(Row(0).DateTime(), date);
    EXPECT_EQ(Row(0).Progress(), 25);
    EXPECT_EQ(Row(0).Entry(), changed);
    EXPECT_DOUBLE_EQ(Row(1).DateTime(), date + 1);
    // A row created by "closed" is finished from the start and holds no reference to its entry,
    // unlike the "changed" row above.
    EXPECT_EQ(Row(1).Entry(), nullptr);
    EXPECT_EQ(Row(1).State(), ekClosed);
    // Later events find their row, from the last one back; the date stays.
    changed->dateTime = date + 5;
    changed->comment = u"renamed";
    changed->progress = 0.75;
    Fire(ekChanged, changed);
    Period();
    ASSERT_EQ(Rows(), 2);
    EXPECT_DOUBLE_EQ(Row(0).DateTime(), date);
    EXPECT_EQ(Row(0).Comment(), "renamed");
    EXPECT_EQ(Row(0).Progress(), 75);
}

// Cancelling is not the end of an entry: the row stays attached to it and goes on showing its
// progress, until a "closed" event releases the entry and sets the progress to 0.
TEST_F(MainFormTest, ACancelledEntryKeepsItsReferenceAndProgress)
{
    Create();
    Connect();
    TFakeLogEntry* entry = Entry(u"crawl", 0, 0.4);
    Fire(ekAdded, entry);
    Period();
    // Changed on the same entry object before the event is fired, so the row has to read the
    // figure anew: 0.6 gives 60 in place of the earlier 40.
    entry->progress = 0.6;
    Fire(ekCancelled, entry);
    Period();
    ASSERT_EQ(Rows(), 1);
    EXPECT_EQ(Row(0).State(), ekCancelled);
    EXPECT_EQ(Row(0).Entry(), entry);
    EXPECT_EQ(Row(0).Progress(), 60);
    EXPECT_EQ(Row(0).ImageIndex(), 1);
    // Only closing turns it into a closed row.
    Fire(ekClosed, entry);
    Period();
    EXPECT_EQ(Row(0).Entry(), nullptr);
    EXPECT_EQ(Row(0).Progress(), 0);
}

// Pending events are merged by entry: a later event overwrites the kind of the element already
// waiting, wherever it stands in the list. An "added" event is the exception and appends an
// element of its own.
TEST_F(MainFormTest, EventsOfOneEntryWithinAPeriodLeaveOnePendingElementAndAddedIsNeverMerged)
{
    Create();
    Connect();
    TFakeLogEntry* first = Entry(u"first");
    TFakeLogEntry* second = Entry(u"second");
    Fire(ekAdded, first);
    Fire(ekChanged, first);
    Fire(ekAdded, second);
    Fire(ekChanged, first);
    Fire(ekCancelled, second);
    // Five events leave two elements. The second "changed" finds the first entry although another
    // was queued behind it. Both "added" kinds have been overwritten by now, yet no row is lost,
    // because an event for an entry without a row creates one.
    ASSERT_EQ(m_Form->PendingData().size(), 2u);
    EXPECT_EQ(m_Form->PendingData()[0].Entry.Get(), first);
    EXPECT_EQ(m_Form->PendingData()[0].Kind, ekChanged);
    EXPECT_EQ(m_Form->PendingData()[1].Entry.Get(), second);
    EXPECT_EQ(m_Form->PendingData()[1].Kind, ekCancelled);
    // Two "added" of one entry stay two.
    Fire(ekAdded, first);
    EXPECT_EQ(m_Form->PendingData().size(), 3u);
    // The first event enabled the timer; later ones do not postpone it.
    EXPECT_TRUE(m_Form->UpdateViewTimer().Enabled());
    // The normal interval is 1000 ms and the clock has not moved since the first event, so 999 ms
    // must show nothing and one more must bring the update. A timer restarted by later events
    // could not be told apart here, as all events came at the same instant.
    m_Clock.Advance(999);
    EXPECT_EQ(Rows(), 0);
    m_Clock.Advance(1);
    EXPECT_EQ(Rows(), 3);
    EXPECT_TRUE(m_Form->PendingData().empty());
    // The update empties the list and switches the timer off, so an idle console does no periodic
    // work; the next event enables it again.
    EXPECT_FALSE(m_Form->UpdateViewTimer().Enabled());
}

// The slack of ten percent keeps the view from dropping rows at every update. Once it is exceeded,
// the rows are cut back to the limit itself and not just to the threshold.
TEST_F(MainFormTest, TrimmingWaitsForTenPercentOverTheLimitAndUnlimitedNeverTrims)
{
    Create();
    Connect();
    // With a limit of 500 the threshold is 550. Exactly 550 rows are left alone, and the 551st
    // makes the next update remove 51, which leaves 500.
    m_Form->MaximumLinesClick({"500", 500});
    AddRows(550);
    EXPECT_EQ(Rows(), 550);
    AddRows(1);
    ASSERT_EQ(Rows(), 500);
    // The 51 oldest went.
    EXPECT_EQ(Row(0).Comment(), "row 51");

    // Every update with a limit repaints the whole view.
    const int before = m_View.host.wholeInvalidations;
    AddRows(1);
    EXPECT_GT(m_View.host.wholeInvalidations, before);

    m_Form->MaximumLinesClick({"Unlimited", 0});
    // The view holds 501 rows at this point, so 600 more make 1101, a number that the earlier
    // limit would have cut.
    AddRows(600);
    EXPECT_EQ(Rows(), 1101);
    // Choosing a limit trims at once.
    m_Form->MaximumLinesClick({"1000", 1000});
    EXPECT_EQ(Rows(), 1000);
    // A separator is no choice.
    m_Form->MaximumLinesClick({"-", -1});
    EXPECT_EQ(m_Form->Config().ConsoleMaxLines(), 1000);
}

// With the lock on, new rows are still added, but neither the row count nor the scroll position is
// touched, so a user can read old rows undisturbed. The backlog is dealt with by the first update
// after the release.
TEST_F(MainFormTest, ScrollLockBlocksTrimmingAndFollowing)
{
    Create();
    Connect();
    // The threshold is 55. The first 40 rows stay below it, so only the second batch, which makes
    // 80, could cause trimming.
    m_Form->MaximumLinesClick({"50", 50});
    AddRows(40);
    // Following: the last row is in view.
    EXPECT_GT(m_View.CustomView().VertPosition(), 0);
    // Scrolled to the top so that any following of the last row would show as a position other
    // than 0.
    m_View.CustomView().SetVertPosition(0);
    m_Form->ScrollLockClick();
    EXPECT_TRUE(m_View.scrollLock);
    EXPECT_FALSE(m_Form->Config().AutoScroll());
    AddRows(40);
    EXPECT_EQ(Rows(), 80);
    EXPECT_EQ(m_View.CustomView().VertPosition(), 0);
    // Released, the next update trims and follows.
    m_Form->ScrollLockClick();
    EXPECT_FALSE(m_View.scrollLock);
    // This makes 81 rows, and the update cuts them to 50 in one go.
    AddRows(1);
    EXPECT_EQ(Rows(), 50);
    EXPECT_GT(m_View.CustomView().VertPosition(), 0);
    // The File menu shows the button's state again.
    m_View.scrollLock = true;
    // The button was changed behind the form's back just before. Opening the menu sets it from the
    // stored setting, which still says that the view scrolls.
    m_Form->FileMenuClick();
    EXPECT_FALSE(m_View.scrollLock);
}

// After a disconnect no more events can finish the open rows, so the form closes them itself with
// severity 0 and progress 0. The same must happen whether the user disconnects or the stream ends.
TEST_F(MainFormTest, DisconnectingClosesEveryOpenRow)
{
    Create();
    Connect();
    TFakeLogEntry* open = Entry(u"open", 3, 0.5);
    TFakeLogEntry* closed = Entry(u"closed", 1);
    Fire(ekAdded, open);
    Fire(ekClosed, closed);
    Period();
    ASSERT_EQ(Rows(), 2);
    // Taken while the row still holds the entry, for comparison after the disconnect.
    const std::uint32_t references = open->Count();
    m_Form->Disconnect();
    EXPECT_EQ(Row(0).State(), ekClosed);
    EXPECT_EQ(Row(0).Severity(), 0);
    EXPECT_EQ(Row(0).Progress(), 0);
    EXPECT_EQ(Row(0).Entry(), nullptr);
    EXPECT_EQ(Row(0).ImageIndex(), 0);
    // Exactly one reference fewer: the row's. The test's own reference keeps the object valid, so
    // its count can still be read.
    EXPECT_EQ(open->Count(), references - 1);
    // A row closed by its own event keeps the icon of its severity, here 3 for severity 1; the
    // disconnect does not reset it to 0.
    EXPECT_EQ(Row(1).ImageIndex(), 3);
    EXPECT_EQ(m_View.LastStatus(), "Disconnected.");

    // The stream's end does the same, through the wrapper's event.
    Connect();
    TFakeLogEntry* running = Entry(u"running", 0, 0.1);
    Fire(ekAdded, running);
    Period();
    m_Monitor->Last()->End();
    EXPECT_FALSE(m_Form->Connected());
    EXPECT_EQ(m_View.connectCaption, "Connect");
    EXPECT_EQ(m_View.LastStatus(), "Disconnected.");
    // Index 2, because the two rows of the first connection stay in the view when the form
    // connects again.
    EXPECT_EQ(Row(2).Entry(), nullptr);
    EXPECT_TRUE(m_View.serverEnabled);
}

TEST_F(MainFormTest, ThePendingEventsAreAppliedBeforeTheButtonDisconnects)
{
    Create();
    Connect();
    Fire(ekAdded, Entry(u"last words"));
    // The button's 50 ms pass long before the 1000 ms update period, so the row can only come from
    // an update made on the way to the disconnect. It is then closed like any other open row.
    m_Form->ConnectButtonClick();
    m_Clock.Advance(50);
    EXPECT_FALSE(m_Form->Connected());
    ASSERT_EQ(Rows(), 1);
    EXPECT_EQ(Row(0).Comment(), "last words");
    EXPECT_EQ(Row(0).State(), ekClosed);
}

TEST_F(MainFormTest, CopyPutsTheSelectedRowsOnTheClipboardAndIsEnabledWithASelection)
{
    Create();
    Connect();
    Fire(ekAdded, Entry(u"alpha", 0, 0, Pavex::EncodeDate(2024, 3, 9) + Pavex::EncodeTime(7, 5, 3, 0)));
    Fire(ekAdded, Entry(u"beta", 0, 0, Pavex::EncodeDate(2024, 3, 10) + Pavex::EncodeTime(23, 0, 59, 0)));
    Fire(ekAdded, Entry(u"gamma"));
    Period();
    EXPECT_FALSE(m_View.copyEnabled);
    m_View.CustomView().SetItemSelected(0, true);
    EXPECT_TRUE(m_View.copyEnabled);
    m_View.CustomView().SetItemSelected(1, true);
    m_Form->CopyClick();
    // Each copied line ends with a line break, the last one included, and the time has seconds.
    // The third row is missing because it was not selected.
    EXPECT_EQ(m_View.clipboard, "09.03.2024 07:05:03 - alpha\r\n10.03.2024 23:00:59 - beta\r\n");
    m_View.CustomView().ClearSelection(false);
    EXPECT_FALSE(m_View.copyEnabled);
    // Nothing selected: the clipboard is left alone.
    m_View.clipboard = "kept";
    m_Form->CopyClick();
    EXPECT_EQ(m_View.clipboard, "kept");
}

TEST_F(MainFormTest, CopyIsDisabledOnceTheSelectedRowsAreGone)
{
    Create();
    Connect();
    m_Form->MaximumLinesClick({"50", 50});
    AddRows(10);
    // Selects the oldest row, the first to go when the limit is enforced.
    m_View.CustomView().SetItemSelected(0, true);
    ASSERT_TRUE(m_View.copyEnabled);
    // Trimmed away.
    AddRows(50);
    // Ten and fifty rows make 60, above the threshold of 55, so the ten oldest were removed and
    // the selected one with them. The copy command must follow, though the user did not touch the
    // selection.
    ASSERT_EQ(Rows(), 50);
    EXPECT_EQ(m_View.CustomView().SelectedCount(), 0);
    EXPECT_FALSE(m_View.copyEnabled);
    // Cleared.
    m_View.CustomView().SetItemSelected(3, true);
    ASSERT_TRUE(m_View.copyEnabled);
    m_Form->ClearClick();
    EXPECT_EQ(m_View.CustomView().SelectedCount(), 0);
    EXPECT_FALSE(m_View.copyEnabled);
}

TEST_F(MainFormTest, ClearEmptiesTheView)
{
    Create();
    Connect();
    AddRows(5);
    m_Form->ClearClick();
    EXPECT_EQ(Rows(), 0);
    // The form's own items and the count known to the view are separate figures and must agree; a
    // stale count would leave the view with rows that no longer exist.
    EXPECT_EQ(m_View.CustomView().Count(), 0);
}

TEST_F(MainFormTest, TheMaximumLinesMenuShowsAStoredValueOfItsOwn)
{
    Create();
    std::int32_t selected = -1;
    std::vector<TListLine> lines = m_Form->MaximumLinesLines(selected);
    // A line is a caption with its value. The value 0 means no limit and -1 marks a separator, so
    // the two must not be confused when a line is chosen. The index returned in selected is a
    // position: 3 is the default of 500.
    const std::vector<TListLine> standard = {{"50", 50},   {"100", 100}, {"250", 250},     {"500", 500},
                                             {"1000", 1000}, {"-", -1},  {"Unlimited", 0}};
    EXPECT_EQ(lines, standard);
    EXPECT_EQ(selected, 3);
    m_Form->Config().SetConsoleMaxLines(75);
    lines = m_Form->MaximumLinesLines(selected);
    // 75 is not a standard value, so a separator and a line of its own follow the seven standard
    // lines and the new line is the selected one.
    ASSERT_EQ(lines.size(), 9u);
    EXPECT_EQ(lines[7], (TListLine{"-", -1}));
    EXPECT_EQ(lines[8], (TListLine{"75", 75}));
    EXPECT_EQ(selected, 8);
    m_Form->Config().SetConsoleMaxLines(0);
    lines = m_Form->MaximumLinesLines(selected);
    // 0 is a standard value again, so the extra lines are gone and the selection is "Unlimited" at
    // position 6.
    EXPECT_EQ(lines.size(), 7u);
    EXPECT_EQ(selected, 6);
}

TEST_F(MainFormTest, UpdateSpeedsAndAnUnknownStoredSpeed)
{
    Create();
    std::int32_t selected = -1;
    const std::vector<TListLine> lines = m_Form->UpdateSpeedLines(selected);
    EXPECT_EQ(lines, (std::vector<TListLine>{{"High", 1}, {"Normal", 0}, {"Low", 2}}));
    // Position and value differ in this menu: "Normal" has the value 0 but stands in second place.
    EXPECT_EQ(selected, 1);
    m_Form->UpdateSpeedClick(lines[0]);
    EXPECT_EQ(m_Form->UpdateViewTimer().Interval(), 250);
    EXPECT_EQ(m_Form->Config().UpdateSpeed(), 1);
    m_Form->UpdateSpeedLines(selected);
    EXPECT_EQ(selected, 0);
    m_Form->UpdateSpeedClick(lines[2]);
    EXPECT_EQ(m_Form->UpdateViewTimer().Interval(), 5000);
    m_Form->UpdateSpeedClick(lines[1]);
    EXPECT_EQ(m_Form->UpdateViewTimer().Interval(), 1000);
    // Normal is the default, and choosing it removes the stored value instead of writing 0.
    EXPECT_EQ(m_Registry.UserHiveText().find("UpdateSpeed"), std::string::npos);

    // A stored speed outside the table runs at the normal interval, as the
    // menu shows it.
    m_Form.reset();
    // 7 matches none of the values 0, 1 and 2. It is stored before the new form is created, which
    // then has to fall back both for the timer and for the menu.
    CreateConsoleConfig()->SetUpdateSpeed(7);
    Create();
    EXPECT_EQ(m_Form->UpdateViewTimer().Interval(), 1000);
    m_Form->UpdateSpeedLines(selected);
    EXPECT_EQ(selected, 1);
}

TEST_F(MainFormTest, SettingsAreWrittenWhenTheyChangeAndDeletedAtTheirDefaults)
{
    Create();
    m_Form->OnTopClick();
    EXPECT_TRUE(m_View.topmost);
    EXPECT_TRUE(m_View.onTopDown);
    m_Form->ScrollLockClick();
    m_Form->MaximumLinesClick({"250", 250});
    std::string hive = m_Registry.UserHiveText();
    EXPECT_NE(hive.find("\"AlwaysOnTop\"=dword:00000001"), std::string::npos) << hive;
    EXPECT_NE(hive.find("\"AutoScroll\"=dword:00000000"), std::string::npos) << hive;
    // 250 is fa in hexadecimal.
    EXPECT_NE(hive.find("\"ConsoleMaxLines\"=dword:000000fa"), std::string::npos) << hive;
    m_Form->OnTopClick();
    m_Form->ScrollLockClick();
    m_Form->MaximumLinesClick({"500", 500});
    hive = m_Registry.UserHiveText();
    // Back at their defaults, the settings leave no trace in the hive, so even the bare names must
    // not be found.
    for (const char* name : {"AlwaysOnTop", "AutoScroll", "ConsoleMaxLines"})
        EXPECT_EQ(hive.find(name), std::string::npos) << name << "\n" << hive;
    EXPECT_FALSE(m_View.topmost);

    // The placement is stored when the form goes, and put back when shown.
    m_View.placement.bounds = Pavex::TRect{40, 30, 800, 430};
    // Stores the bounds set above, which are 800 - 40 = 760 wide.
    m_Form->FormDestroy();
    const std::string placement = CreateConsoleConfig()->WindowPos();
    EXPECT_FALSE(placement.empty());
    m_Form.reset();
    // The view outlives the form, so it is given other bounds, 753 wide, before the next form is
    // created. A width of 760 afterwards can only come from the stored placement.
    m_View.placement.bounds = Pavex::TRect{0, 0, 753, 389};
    Create();
    EXPECT_EQ(m_View.placement.bounds.Right - m_View.placement.bounds.Left, 760);
    // Stored settings come back at the next start.
    m_Form->OnTopClick();
    m_Form.reset();
    // Cleared for the same reason: the flag left in the view by the previous form would pass the
    // check without any setting being read.
    m_View.topmost = false;
    Create();
    EXPECT_TRUE(m_View.topmost);
}

// One unreadable entry must not cost the others their rows. The failure is turned into a status
// text and the update goes on with the next pending element.
TEST_F(MainFormTest, AnEntryThatCannotBeReadIsReportedAndTheUpdateGoesOn)
{
    Create();
    Connect();
    TFakeLogEntry* broken = Entry(u"broken");
    broken->failing = true;
    Fire(ekAdded, Entry(u"before"));
    Fire(ekAdded, broken);
    Fire(ekAdded, Entry(u"after"));
    Period();
    // Looked for anywhere in the list, since the status before and after it is of no interest
    // here.
    EXPECT_NE(std::find(m_View.statusTexts.begin(), m_View.statusTexts.end(),
                        "A log entry could not be read: The operation failed."),
              m_View.statusTexts.end())
        << ::testing::PrintToString(m_View.statusTexts);
    // The broken entry's row was made before its comment failed; the next one came all the same.
    ASSERT_GE(Rows(), 2);
    EXPECT_EQ(Row(Rows() - 1).Comment(), "after");
    EXPECT_EQ(Row(0).Comment(), "before");
}

TEST_F(MainFormTest, TheHeaderTakesTheColumnsWidthsAndQuitClosesTheForm)
{
    Create();
    Pavex::TPavexHeaderSectionCollection& sections = m_View.Header().Sections();
    Pavex::TPavexTableColumnCollection* columns = m_Form->TableRenderer().ItemTable().Columns();
    ASSERT_EQ(columns->Count(), 4);
    for (std::int32_t i = 0; i < 4; ++i)
        EXPECT_EQ(sections.Items(i)->Width(), columns->Items(i)->Size) << i;
    EXPECT_EQ(sections.Items(0)->Width(), 20);
    // The recording view starts this section at 60, so 70 shows that the form copied the column's
    // width into the header.
    EXPECT_EQ(sections.Items(3)->Width(), 70);
    m_Form->QuitClick();
    EXPECT_EQ(m_View.closed, 1);
}

TEST_F(MainFormTest, TheRowTableShowsTheItemsCells)
{
    Create();
    Connect();
    Fire(ekAdded, Entry(u"Refreshing the file source", 0, 0.42, Pavex::EncodeDate(2000, 12, 12) + 0.5));
    Period();
    // The item is filled from row 0 when it is fetched, and the cells are then read through its
    // row builder. The cast relies on the table's items being of this type.
    auto* row = static_cast<Pavex::TPavexCustomViewTableItem*>(
        m_Form->TableRenderer().TableItems().GetItem(0, false, false));
    Pavex::TPavexTableCellCollection* cells = m_Form->TableRenderer().ItemTable().Rows()->Items(0)->Cells();
    ASSERT_EQ(cells->Count(), 4);
    // The date column uses the short time format, without the seconds that the copied text has.
    EXPECT_EQ(row->RowBuilder->CellRenderer(cells->Items(1))->Text(), "12.12.2000 12:00");
    // Lists the class names of a cell's drawn objects and passes over elements of another kind, so
    // the checks below do not depend on what else is in the cell.
    auto objects = [&](std::int32_t cell) {
        std::vector<std::string> names;
        Pavex::TGraphicalObjectList& list = row->RowBuilder->CellRenderer(cells->Items(cell))->Objects();
        for (std::int32_t i = 0; i < list.Count(); ++i)
            if (list.Items(i)->Kind == Pavex::gokObject)
                names.push_back(list.Items(i)->ClassName());
        return names;
    };
    EXPECT_EQ(objects(0), (std::vector<std::string>{"TImageListGraphicalObject"}));
    EXPECT_EQ(objects(2), (std::vector<std::string>{"TSystemEllipsisTextGraphicalObject"}));
    EXPECT_EQ(objects(3), (std::vector<std::string>{"TProgressGraphicalObject"}));
}

} // namespace
