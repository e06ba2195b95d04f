// The monitor's events from the fake instance's stream: when and where they
// fire, the entry objects they carry, the sinks they reach, and how a stream
// that cannot be read ends.

#include "MonitorFixture.h"

#include <Platform/ThreadIdentity.h>

#include <atomic>
#include <thread>

namespace KytoMonitor::Testing {
namespace {

using namespace Platform;

using MonitorEvents = MonitorFixture;

// Events fire on the connecting thread, in the stream's order, and only
// once that thread pumps.
TEST_F(MonitorEvents, FireInOrderOnTheConnectingThreadOnlyWhenItPumps)
{
    ASSERT_NE(Advise(m_Monitor, &m_Sink), 0u);
    ASSERT_EQ(Connect(), S_OK);
    Push([](FakeMonitorRecords& records) {
        records.New(1, FakeLogEntry{u"Refreshing", 0, {{u"uri", u"file:///share/"}}})
            .New(2, FakeLogEntry{u"Second"})
            .Progress(1, 0.5)
            .Known(1, FakeMonitorRecords::CLOSED)
            .Known(2, FakeMonitorRecords::CANCELLED)
            .End();
    });
    ASSERT_TRUE(WaitForPending(5));
    // Read, posted, and not one handled.
    EXPECT_EQ(m_Sink.Count(), 0u);
    EXPECT_EQ(MessageWindow::PumpPending(), 5u);
    ASSERT_EQ(m_Sink.Kinds(), (std::vector<std::string>{"added", "added", "changed", "closed", "cancelled"}));
    const auto events = m_Sink.Events();
    for (const Event& event : events)
        EXPECT_EQ(event.thread, CurrentThreadId());
    // One object per entry, the same in each of its events.
    EXPECT_EQ(events[0].entry, events[2].entry);
    EXPECT_EQ(events[0].entry, events[3].entry);
    EXPECT_EQ(events[1].entry, events[4].entry);
    EXPECT_NE(events[0].entry, events[1].entry);
    EXPECT_EQ(events[0].comment, u"Refreshing");
    Platform::BSTR uri = nullptr;
    ASSERT_EQ(events[0].entry->get_Field(Text(u"uri"), &uri), S_OK);
    EXPECT_EQ(Take(uri), u"file:///share/");
    // The entries were closed by the listen thread before any event.
    EXPECT_TRUE(events[0].closed);
    EXPECT_TRUE(events[4].closed);
}

// An id the stream reuses after the close names a new entry, with an object
// of its own.
TEST_F(MonitorEvents, AClosedEntrysObjectIsNotHandedOutAgain)
{
    ASSERT_NE(Advise(m_Monitor, &m_Sink), 0u);
    ASSERT_EQ(Connect(), S_OK);
    Push([](FakeMonitorRecords& records) {
        records.New(1, FakeLogEntry{u"first"}, FakeMonitorRecords::CLOSED).New(1, FakeLogEntry{u"again"}).End();
    });
    ASSERT_TRUE(PumpUntil([&] { return m_Sink.Count() == 2; }));
    const auto events = m_Sink.Events();
    EXPECT_EQ(events[0].kind, "closed");
    EXPECT_EQ(events[1].kind, "added");
    EXPECT_NE(events[0].entry, events[1].entry);
    EXPECT_EQ(events[1].comment, u"again");
}

// Severity and progress changes carry the value alone; any other change
// kind the whole entry.
TEST_F(MonitorEvents, ChangesOfSeverityAndProgressCarryTheValueOthersTheEntry)
{
    ASSERT_NE(Advise(m_Monitor, &m_Sink), 0u);
    ASSERT_EQ(Connect(), S_OK);
    const auto step = [&](std::size_t count, const std::function<void(FakeMonitorRecords&)>& write) {
        Push([&](FakeMonitorRecords& records) {
            write(records);
            records.End();
        });
        return PumpUntil([&] { return m_Sink.Count() == count; });
    };
    ASSERT_TRUE(step(1, [](FakeMonitorRecords& r) { r.New(3, FakeLogEntry{u"Indexing", 0, {}, -1, 0.1}); }));
    ASSERT_TRUE(step(2, [](FakeMonitorRecords& r) { r.Severity(3, 2); }));
    ASSERT_TRUE(step(3, [](FakeMonitorRecords& r) { r.Progress(3, 0.6); }));
    ASSERT_TRUE(step(4, [](FakeMonitorRecords& r) {
        r.Changed(3, FakeMonitorRecords::CHANGE_FIELD, FakeLogEntry{u"Indexed", 3, {}, -1, 0.9});
    }));
    const auto events = m_Sink.Events();
    EXPECT_EQ(events[1].severity, 1); // WARNING answers 1
    EXPECT_EQ(events[1].comment, u"Indexing");
    EXPECT_EQ(events[1].progress, 0.1);
    EXPECT_EQ(events[2].progress, 0.6);
    EXPECT_EQ(events[2].severity, 1);
    EXPECT_EQ(events[3].comment, u"Indexed");
    EXPECT_EQ(events[3].severity, 3);
    EXPECT_EQ(events[3].progress, 0.9);
}

// The byte 0 ends the pipe message where it stands: what follows it in the
// message is never read, and the next message is.
TEST_F(MonitorEvents, TheEndOfAMessageSkipsToTheNextMessage)
{
    ASSERT_NE(Advise(m_Monitor, &m_Sink), 0u);
    ASSERT_EQ(Connect(), S_OK);
    m_Fake->PushStream([](Vorsk::BinaryStream& stream) {
        FakeMonitorRecords(stream).New(1, FakeLogEntry{u"one"}).End();
        // Bytes no reader would take.
        stream.Write("\x01\x07\xff\xff", 4);
    });
    Push([](FakeMonitorRecords& records) { records.New(2, FakeLogEntry{u"two"}).End(); });
    // A message that ends at once: its record is never read.
    Push([](FakeMonitorRecords& records) { records.End().New(3, FakeLogEntry{u"three"}).End(); });
    Push([](FakeMonitorRecords& records) { records.New(4, FakeLogEntry{u"four"}).End(); });
    ASSERT_TRUE(PumpUntil([&] { return m_Sink.Count() == 3; }));
    const auto events = m_Sink.Events();
    EXPECT_EQ(events[0].comment, u"one");
    EXPECT_EQ(events[1].comment, u"two");
    EXPECT_EQ(events[2].comment, u"four");
    EXPECT_TRUE(Connected());
    EXPECT_EQ(m_Sink.Count("disconnected"), 0u);
}

// Sinks are called in the order they were advised; one that does not answer
// IMonitorEvents is skipped, and one advised later fills the freed place.
TEST_F(MonitorEvents, SinksAreCalledInOrderAndThoseWithoutTheInterfaceSkipped)
{
    std::vector<std::string> journal;
    m_Sink.onEvent = [&](const Event& event) { journal.push_back("sink:" + event.kind); };
    m_Other.onEvent = [&](const Event& event) { journal.push_back("other:" + event.kind); };
    ASSERT_NE(Advise(m_Monitor, &m_Other), 0u);
    ASSERT_NE(Advise(m_Monitor, &m_Mute), 0u);
    ASSERT_NE(Advise(m_Monitor, &m_Sink), 0u);
    ASSERT_EQ(Connect(), S_OK);
    Push([](FakeMonitorRecords& records) { records.New(1, FakeLogEntry{u"a"}).Known(1, FakeMonitorRecords::CLOSED).End(); });
    ASSERT_TRUE(PumpUntil([&] { return m_Sink.Count() == 2; }));
    EXPECT_EQ(journal, (std::vector<std::string>{"other:added", "sink:added", "other:closed", "sink:closed"}));
    EXPECT_EQ(m_Mute.Count(), 0u);
    EXPECT_EQ(m_Sink.Events()[0].entry, m_Other.Events()[0].entry);
}

struct BrokenStream {
    const char* name;
    std::function<void(FakeInstance&)> push;
};

// Whatever makes the stream unreadable ends it in one Disconnected, with
// the entries open then cancelled.
TEST_F(MonitorEvents, TruncatedOversizedAndMalformedStreamsEndInOneDisconnected)
{
    const auto records = [](const std::function<void(FakeMonitorRecords&)>& write) {
        return [write](FakeInstance& fake) {
            fake.PushStream([&](Vorsk::BinaryStream& stream) {
                FakeMonitorRecords records(stream);
                write(records);
            });
        };
    };
    const auto bytes = [](std::string raw) { return [raw](FakeInstance& fake) { fake.PushStreamBytes(raw); }; };
    std::vector<std::pair<std::u16string, std::u16string>> tooMany;
    for (int i = 0; i < 300; ++i)
        tooMany.emplace_back(u"f" + Platform::WidenUtf8(std::to_string(i)), u"v");
    const BrokenStream cases[] = {
        {"a record cut by the message's end", bytes(std::string("\x01\x00\x02\x00\x00\x00", 6))},
        {"an id cut short", bytes(std::string("\x01\x01\x05", 3))},
        {"a change without its value", bytes(std::string("\x01\x01\x05\x00\x00\x00\x03\x00\x00\x00\x02\x00", 12))},
        {"more fields than allowed", records([&](FakeMonitorRecords& r) { r.New(2, FakeLogEntry{u"big", 0, tooMany}); })},
        {"a text longer than allowed",
         records([](FakeMonitorRecords& r) { r.Changed(1, 0, FakeLogEntry{std::u16string(70000, u'x')}); })},
        {"a huge text claimed", bytes(std::string("\x01\x00\x01\x00\x00\x00\xff\xff\xff\xff\xff\x7f", 12))},
        {"a message without its end", bytes(std::string("\x01\x01\x01\x00\x00\x00\x09\x00\x00\x00", 10))},
    };
    for (const BrokenStream& c : cases) {
        SCOPED_TRACE(c.name);
        FakeInstance fake(FakeInstance::Options::Serving("Broken"));
        RecordingSink sink;
        IMonitor* monitor = CreateMonitor();
        ASSERT_NE(monitor, nullptr);
        ASSERT_NE(Advise(monitor, &sink), 0u);
        const std::u16string name = u"Broken";
        ASSERT_EQ(Connect(*monitor, u"localhost", &name), S_OK);
        fake.PushStream([](Vorsk::BinaryStream& stream) { FakeMonitorRecords(stream).New(1, FakeLogEntry{u"open"}).End(); });
        c.push(fake);
        ASSERT_TRUE(PumpUntil([&] { return sink.Count("disconnected") == 1; }));
        EXPECT_EQ(sink.Kinds(), (std::vector<std::string>{"added", "disconnected"}));
        EXPECT_FALSE(Connected(monitor));
        VARIANT_BOOL closed = VARIANT_FALSE;
        ASSERT_EQ(sink.Events()[0].entry->get_Closed(&closed), S_OK);
        EXPECT_EQ(closed, VARIANT_TRUE);
        MessageWindow::PumpPending();
        EXPECT_EQ(sink.Count("disconnected"), 1u);
        monitor->Release();
    }
}

// A connecting thread that does not pump: past the pending cap the stream
// is given up; what was read before it is still handed on.
TEST_F(MonitorEvents, PastThePendingCapTheStreamEnds)
{
    Setting(u"MaxPendingNotifications", 3);
    ASSERT_NE(Advise(m_Monitor, &m_Sink), 0u);
    ASSERT_EQ(Connect(), S_OK);
    Push([](FakeMonitorRecords& records) {
        for (std::uint32_t id = 1; id <= 6; ++id)
            records.New(id, FakeLogEntry{u"entry"});
        records.End();
    });
    // Three notifications and the end.
    ASSERT_TRUE(WaitForPending(4));
    EXPECT_EQ(MessageWindow::PumpPending(), 4u);
    EXPECT_EQ(m_Sink.Kinds(), (std::vector<std::string>{"added", "added", "added", "disconnected"}));
    EXPECT_FALSE(Connected());
}

// The caps come from the settings at each Connect.
TEST_F(MonitorEvents, TheRecordCapsAreTheSettings)
{
    Setting(u"MaxEntryFields", 2);
    ASSERT_NE(Advise(m_Monitor, &m_Sink), 0u);
    ASSERT_EQ(Connect(), S_OK);
    Push([](FakeMonitorRecords& records) {
        records.New(1, FakeLogEntry{u"fits", 0, {{u"uri", u"u"}}})
            .New(2, FakeLogEntry{u"too many", 0, {{u"a", u"1"}, {u"b", u"2"}}})
            .End();
    });
    ASSERT_TRUE(PumpUntil([&] { return m_Sink.Count("disconnected") == 1; }));
    EXPECT_EQ(m_Sink.Kinds(), (std::vector<std::string>{"added", "disconnected"}));
}

// An entry object a client keeps: Closed once the listen thread read the
// close (before its event is handled); the duration grows while open and
// stops at the close.
TEST_F(MonitorEvents, AKeptEntryObjectFollowsTheEntry)
{
    ASSERT_NE(Advise(m_Monitor, &m_Sink), 0u);
    ASSERT_EQ(Connect(), S_OK);
    Push([](FakeMonitorRecords& records) { records.New(1, FakeLogEntry{u"long"}).End(); });
    ASSERT_TRUE(PumpUntil([&] { return m_Sink.Count() == 1; }));
    ILogEntry* entry = m_Sink.Events()[0].entry;
    double first = 0, later = 0;
    ASSERT_EQ(entry->get_Duration(&first), S_OK);
    do {
        std::this_thread::yield();
        ASSERT_EQ(entry->get_Duration(&later), S_OK);
    } while (later <= first);

    Push([](FakeMonitorRecords& records) { records.Known(1, FakeMonitorRecords::CLOSED).End(); });
    ASSERT_TRUE(WaitForPending(1));
    VARIANT_BOOL closed = VARIANT_FALSE;
    ASSERT_EQ(entry->get_Closed(&closed), S_OK);
    EXPECT_EQ(closed, VARIANT_TRUE);
    EXPECT_EQ(m_Sink.Count(), 1u);
    double fixed = 0, again = 0;
    ASSERT_EQ(entry->get_Duration(&fixed), S_OK);
    EXPECT_GE(fixed, later);
    ASSERT_TRUE(PumpUntil([&] { return m_Sink.Count() == 2; }));
    ASSERT_EQ(entry->get_Duration(&again), S_OK);
    EXPECT_EQ(again, fixed);
}

// Events reach the thread that connected, whichever it is.
TEST_F(MonitorEvents, AWorkerThreadThatConnectsGetsTheEvents)
{
    ASSERT_NE(Advise(m_Monitor, &m_Sink), 0u);
    std::uint32_t worker = 0;
    std::thread connecting([&] {
        worker = CurrentThreadId();
        ASSERT_EQ(Connect(), S_OK);
        Push([](FakeMonitorRecords& records) { records.New(1, FakeLogEntry{u"there"}).End(); });
        ASSERT_TRUE(PumpUntil([&] { return m_Sink.Count() == 1; }));
        ASSERT_EQ(m_Monitor->Disconnect(), S_OK);
    });
    connecting.join();
    ASSERT_EQ(m_Sink.Count(), 1u);
    EXPECT_EQ(m_Sink.Events()[0].thread, worker);
    EXPECT_NE(worker, CurrentThreadId());
    EXPECT_EQ(MessageWindow::PumpPending(), 0u);
}

// Disconnect on another thread than the connecting one: the thread stops,
// the window's messages are dropped, nothing fires.
TEST_F(MonitorEvents, DisconnectOnAnotherThreadDropsWhatWaits)
{
    ASSERT_NE(Advise(m_Monitor, &m_Sink), 0u);
    ASSERT_EQ(Connect(), S_OK);
    Push([](FakeMonitorRecords& records) { records.New(1, FakeLogEntry{u"dropped"}).End(); });
    ASSERT_TRUE(WaitForPending(1));
    HRESULT disconnected = E_FAIL;
    std::thread([&] { disconnected = m_Monitor->Disconnect(); }).join();
    EXPECT_EQ(disconnected, S_OK);
    EXPECT_EQ(MessageWindow::PumpPending(), 0u);
    EXPECT_EQ(m_Sink.Count(), 0u);
    EXPECT_TRUE(m_Fake->WaitForSessionsEnded());
}

// The last release on another thread, while the connecting thread pumps:
// no crash, no event after it.
TEST_F(MonitorEvents, TheLastReleaseOnAnotherThreadWhileTheOwnerPumps)
{
    ASSERT_NE(Advise(m_Monitor, &m_Sink), 0u);
    ASSERT_EQ(Connect(), S_OK);
    Push([](FakeMonitorRecords& records) {
        for (std::uint32_t id = 1; id <= 200; ++id)
            records.New(id, FakeLogEntry{u"busy"}).Known(id, FakeMonitorRecords::CLOSED);
        records.End();
    });
    ASSERT_TRUE(WaitForPending(1));
    std::atomic<bool> released{false};
    IMonitor* const monitor = std::exchange(m_Monitor, nullptr);
    std::thread releaser([&] {
        monitor->Release();
        released = true;
    });
    // Handle messages while the other thread releases the object.
    while (!released.load())
        MessageWindow::PumpPending();
    releaser.join();
    const std::size_t seen = m_Sink.Count();
    MessageWindow::PumpPending();
    EXPECT_EQ(m_Sink.Count(), seen);
    EXPECT_EQ(m_Sink.Count("disconnected"), 0u);
    EXPECT_TRUE(m_Fake->WaitForSessionsEnded());
}

// A sink may disconnect from inside an event: the rest is dropped.
TEST_F(MonitorEvents, ASinkMayDisconnectInsideAnEvent)
{
    m_Sink.onEvent = [&](const Event& event) {
        if (event.kind == "added") {
            EXPECT_EQ(m_Monitor->Disconnect(), S_OK);
        }
    };
    ASSERT_NE(Advise(m_Monitor, &m_Sink), 0u);
    ASSERT_EQ(Connect(), S_OK);
    Push([](FakeMonitorRecords& records) {
        records.New(1, FakeLogEntry{u"first"}).Known(1, FakeMonitorRecords::CLOSED).End();
    });
    ASSERT_TRUE(WaitForPending(2));
    MessageWindow::PumpPending();
    EXPECT_EQ(m_Sink.Kinds(), (std::vector<std::string>{"added"}));
    EXPECT_FALSE(Connected());
}

} // namespace
} // namespace KytoMonitor::Testing
