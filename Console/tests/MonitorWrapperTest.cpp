// The console's monitor wrapper against the real monitor module (made by
// its class id from a private machine hive) and the fake instance serving
// instance "default".

#include "KytoMonitor.h"

#include "ConsoleTestSupport.h"
#include "FakeInstance.h"
#include "FakeMonitorRecords.h"

#include <VorskCOMHelper/VorskCOMClassRegistry.h>

#include <Platform/ComConnectionPoints.h>
#include <Platform/ComString.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using namespace KytoConsole;
using namespace KytoConsole::Testing;
using Tolvan::Testing::FakeInstance;
using Tolvan::Testing::FakeLogEntry;
using Tolvan::Testing::FakeMonitorRecords;

// What the wrapper's events said.
struct Heard {
    // The comment is read while the event is being handled, so the tests need not keep the entry
    // itself.
    std::uint8_t kind;
    std::u16string comment;
};

// The string returned by get_Comment belongs to the caller, so it is copied by its stored length
// and then freed. A null entry or a failed call gives "(none)", which no test expects and which
// therefore shows up as a mismatch.
std::u16string CommentOf(ILogEntry* entry)
{
    Platform::BSTR comment = nullptr;
    if (entry == nullptr || entry->get_Comment(&comment) != Platform::S_OK)
        return u"(none)";
    std::u16string text(comment, Platform::SysStringLen(comment));
    Platform::SysFreeString(comment);
    return text;
}

// How many sinks the object's event point holds.
std::size_t AdvisedSinks(IMonitor* monitor)
{
    // Goes through the standard connection point interfaces, so the count comes from the monitor
    // object and not from the wrapper's own idea of whether it is advised.
    Platform::IConnectionPointContainer* container = nullptr;
    EXPECT_EQ(monitor->QueryInterface(Platform::IID_IConnectionPointContainer, reinterpret_cast<void**>(&container)),
              Platform::S_OK);
    Platform::IConnectionPoint* point = nullptr;
    EXPECT_EQ(container->FindConnectionPoint(KytoMonitor::IID_IMonitorEvents, &point), Platform::S_OK);
    Platform::IEnumConnections* connections = nullptr;
    EXPECT_EQ(point->EnumConnections(&connections), Platform::S_OK);
    std::size_t count = 0;
    Platform::CONNECTDATA data{};
    std::uint32_t fetched = 0;
    while (connections->Next(1, &data, &fetched) == Platform::S_OK && fetched == 1) {
        // Next hands out each sink with a reference of its own. Without this release, counting
        // would itself keep the sinks referenced.
        data.pUnk->Release();
        ++count;
    }
    // The enumerator, the point and the container were each obtained with a reference, which is
    // given back here so that the count leaves the object as it was.
    connections->Release();
    point->Release();
    container->Release();
    return count;
}

// Runs the wrapper against the registered monitor class, which connects to the fake instance.
// Events arrive only while messages are pumped, so the tests wait with PumpUntil and do not read
// m_Heard straight after pushing records.
class MonitorWrapper : public testing::Test {
protected:
    void SetUp() override
    {
        // Without the registered class no monitor could be made. A failed assertion in SetUp keeps
        // the test body from running.
        ASSERT_TRUE(m_Hive.Registered());
        m_Fake = std::make_unique<FakeInstance>(FakeInstance::Options::Serving("default"));
        // The handlers are set before any test connects, so that not even the first event is
        // missed.
        m_Monitor.OnLogEntry = [this](TKytoMonitor& sender, std::uint8_t kind, ILogEntry* entry) {
            EXPECT_EQ(&sender, &m_Monitor);
            m_Heard.push_back({kind, CommentOf(entry)});
        };
        m_Monitor.OnDisconnected = [this](TKytoMonitor& sender) {
            EXPECT_EQ(&sender, &m_Monitor);
            ++m_Disconnections;
        };
    }
    void TearDown() override
    {
        // The wrapper disconnects while the instance is still there to see it. Messages left over
        // from the connection are pumped last, so that none of them reaches the next test.
        m_Monitor.Disconnect();
        m_Fake.reset();
        Platform::MessageWindow::PumpPending();
    }

    PrivateRegistry m_Hive{true};
    std::unique_ptr<FakeInstance> m_Fake;
    // The handlers write to the two members below, which are destroyed before the monitor is.
    // TearDown disconnects and pumps messages before that point.
    TKytoMonitor m_Monitor;
    std::vector<Heard> m_Heard;
    int m_Disconnections = 0;
};

TEST_F(MonitorWrapper, AnEmptyNameConnectsToLocalhostInstanceDefault)
{
    m_Monitor.Connect("");
    ASSERT_TRUE(m_Monitor.IsConnected());
    ASSERT_NE(m_Monitor.MonitorObject(), nullptr);
    // One connect makes exactly one such request; it is the request that the test of refused
    // connections answers with an error.
    EXPECT_EQ(m_Fake->RequestCount(13), 1u);
    const auto sessions = m_Fake->Sessions();
    ASSERT_EQ(sessions.size(), 1u);
    EXPECT_TRUE(sessions[0].connected);
    // The monitor's connection is logged by the instance.
    EXPECT_FALSE(sessions[0].invisible);
    EXPECT_EQ(AdvisedSinks(m_Monitor.MonitorObject()), 1u);

    // "LOCALHOST" in another case is this machine too.
    m_Monitor.Connect("LocalHost");
    EXPECT_TRUE(m_Monitor.IsConnected());
}

// Scripts five records for two entries and expects five events in the same order, each with the
// entry's comment. Records that only refer to an entry by its number must still arrive with the
// comment given when it was new.
TEST_F(MonitorWrapper, EveryEventReachesItsHandlerWithItsKind)
{
    m_Monitor.Connect("localhost");
    ASSERT_TRUE(m_Monitor.IsConnected());
    m_Fake->PushStream([](Vorsk::BinaryStream& stream) {
        FakeMonitorRecords(stream)
            .New(1, FakeLogEntry{u"Refresh"})
            .Progress(1, 0.5)
            .Known(1, FakeMonitorRecords::CLOSED)
            .New(2, FakeLogEntry{u"Crawl"})
            .Known(2, FakeMonitorRecords::CANCELLED)
            .End();
    });
    ASSERT_TRUE(PumpUntil([this] { return m_Heard.size() == 5; }));
    // The records map to kinds as follows: a new entry gives 0, progress gives 3, closed gives 1
    // and cancelled gives 2.
    const std::vector<std::pair<int, std::u16string>> expected = {
        {0, u"Refresh"}, {3, u"Refresh"}, {1, u"Refresh"}, {0, u"Crawl"}, {2, u"Crawl"}};
    for (std::size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(m_Heard[i].kind, expected[i].first);
        EXPECT_EQ(m_Heard[i].comment, expected[i].second);
    }
    EXPECT_EQ(m_Disconnections, 0);

    // The stream's end reaches OnDisconnected, once.
    m_Fake->PushStreamBreak();
    ASSERT_TRUE(PumpUntil([this] { return m_Disconnections == 1; }));
    EXPECT_FALSE(m_Monitor.IsConnected());
    // The end of the stream is not reported as a log entry, so the five events remain the only
    // ones.
    EXPECT_EQ(m_Heard.size(), 5u);
}

TEST_F(MonitorWrapper, ConnectingAgainUnadvisesAndDisconnectsTheFirstObject)
{
    m_Monitor.Connect("localhost");
    ASSERT_TRUE(m_Monitor.IsConnected());
    // This reference keeps the first object alive after the wrapper has dropped it, so it can
    // still be questioned below. It also keeps its address from being reused, without which the
    // comparison of the two pointers would prove nothing.
    const TComPtr<IMonitor> first(m_Monitor.MonitorObject());
    ASSERT_EQ(AdvisedSinks(first.Get()), 1u);

    m_Monitor.Connect("localhost");
    ASSERT_TRUE(m_Monitor.IsConnected());
    EXPECT_NE(m_Monitor.MonitorObject(), first.Get());
    // The first object holds no sink and is no longer connected; its
    // session ended.
    EXPECT_EQ(AdvisedSinks(first.Get()), 0u);
    // Starts as true, so the false expected below must have been written by the call.
    Platform::VARIANT_BOOL connected = Platform::VARIANT_TRUE;
    ASSERT_EQ(first->get_Connected(&connected), Platform::S_OK);
    EXPECT_EQ(connected, Platform::VARIANT_FALSE);
    ASSERT_TRUE(m_Fake->WaitForSessions(2));
    const auto sessions = m_Fake->Sessions();
    ASSERT_EQ(sessions.size(), 2u);
    // The instance notices the end of a session in its own time, so this is waited for and not
    // checked at once.
    EXPECT_TRUE(PumpUntil([this] { return m_Fake->Sessions()[0].ended; }));
    EXPECT_FALSE(m_Fake->Sessions()[1].ended);

    // Only the second object's events arrive, once each.
    m_Fake->PushStream([](Vorsk::BinaryStream& stream) {
        FakeMonitorRecords(stream).New(7, FakeLogEntry{u"once"}).End();
    });
    ASSERT_TRUE(PumpUntil([this] { return !m_Heard.empty(); }));
    // Hearing the event once is not enough. The test waits until the record has been streamed and
    // pumps again, so that a second delivery through the first object would have arrived before
    // the count is checked.
    ASSERT_TRUE(m_Fake->WaitForStreamed(1));
    Platform::MessageWindow::PumpPending();
    EXPECT_EQ(m_Heard.size(), 1u);
}

TEST_F(MonitorWrapper, DisconnectWithoutObjectOrAfterTheStreamEndedDoesNothing)
{
    // No object yet.
    m_Monitor.Disconnect();
    EXPECT_EQ(m_Monitor.MonitorObject(), nullptr);
    EXPECT_FALSE(m_Monitor.IsConnected());

    m_Monitor.Connect("localhost");
    ASSERT_TRUE(m_Monitor.IsConnected());
    m_Fake->PushStreamBreak();
    ASSERT_TRUE(PumpUntil([this] { return m_Disconnections == 1; }));
    // A plain pointer, without a reference. The wrapper keeps the object until the next Connect,
    // so it may be used up to there.
    IMonitor* ended = m_Monitor.MonitorObject();
    ASSERT_NE(ended, nullptr);
    // The ended object stays, untouched: still advised, not disconnected
    // (Connect on it would fail until Disconnect).
    m_Monitor.Disconnect();
    EXPECT_EQ(m_Monitor.MonitorObject(), ended);
    EXPECT_EQ(AdvisedSinks(ended), 1u);
    const Platform::BSTR server = Platform::SysAllocString(u"localhost");
    const Platform::BSTR instance = Platform::SysAllocString(u"default");
    // The object takes no new connection after its stream ended. This is why the wrapper makes a
    // fresh object for each Connect instead of reusing the old one.
    EXPECT_EQ(ended->Connect(server, instance, Platform::VARIANT_FALSE, nullptr), Platform::E_FAIL);
    Platform::SysFreeString(server);
    Platform::SysFreeString(instance);

    // The next Connect replaces it.
    m_Fake->NewStream();
    m_Monitor.Connect("localhost");
    EXPECT_TRUE(m_Monitor.IsConnected());
    EXPECT_NE(m_Monitor.MonitorObject(), nullptr);
    EXPECT_NE(m_Monitor.MonitorObject(), ended);
}

// Three different failures, one result: Connect returns normally, the wrapper is not connected and
// holds no object. Callers can test IsConnected without having to catch anything.
TEST_F(MonitorWrapper, ARefusedOrUnreachableConnectionLeavesNoObject)
{
    // The instance refuses the stream.
    m_Fake->AnswerOnce(13, FakeInstance::Error(u"Access is denied.", static_cast<std::int32_t>(Platform::E_ACCESSDENIED)));
    // The error answer applies to one request only and is used up by this attempt.
    m_Monitor.Connect("localhost");
    EXPECT_FALSE(m_Monitor.IsConnected());
    EXPECT_EQ(m_Monitor.MonitorObject(), nullptr);

    // No instance listens any more.
    m_Fake->Stop();
    m_Monitor.Connect("localhost");
    EXPECT_FALSE(m_Monitor.IsConnected());
    EXPECT_EQ(m_Monitor.MonitorObject(), nullptr);

    // A server that is not this machine (no remote pipes here).
    m_Monitor.Connect("fileserver.example");
    EXPECT_FALSE(m_Monitor.IsConnected());
    EXPECT_EQ(m_Monitor.MonitorObject(), nullptr);
    EXPECT_TRUE(m_Heard.empty());
}

TEST(MonitorWrapperAlone, WithoutTheRegisteredClassConnectReturnsAndIsNotConnected)
{
    // Gives the monitor module of earlier tests a chance to unload. If something still holds it,
    // the case cannot be tested and is skipped, which is not a failure.
    VorskCOM::CoFreeUnusedLibraries();
    if (MonitorModuleLoaded())
        GTEST_SKIP() << "an earlier test of this process keeps the monitor module loaded";
    // A hive in which the monitor class is not registered, so the object cannot be created from
    // it.
    const PrivateRegistry emptyHive(false);
    TKytoMonitor monitor;
    EXPECT_NO_THROW(monitor.Connect("localhost"));
    EXPECT_FALSE(monitor.IsConnected());
    EXPECT_EQ(monitor.MonitorObject(), nullptr);
    EXPECT_NO_THROW(monitor.Disconnect());
}

// The wrapper itself is the event sink, and its life is governed by its owner, here the stack. The
// reference calls therefore return a constant, and one Release too many does not destroy it.
TEST(MonitorWrapperAlone, TheSinkIsNotCountedAndAnswersItsTwoInterfaces)
{
    TKytoMonitor monitor;
    EXPECT_EQ(monitor.AddRef(), 0xFFFFFFFFu);
    EXPECT_EQ(monitor.Release(), 0xFFFFFFFFu);
    EXPECT_EQ(monitor.Release(), 0xFFFFFFFFu);
    void* object = nullptr;
    EXPECT_EQ(monitor.QueryInterface(KytoMonitor::IID_IMonitorEvents, &object), Platform::S_OK);
    // Both supported interfaces must give the same pointer, since COM identifies an object by its
    // IUnknown address. Nothing is released afterwards because nothing is counted.
    EXPECT_EQ(object, static_cast<IMonitorEvents*>(&monitor));
    object = nullptr;
    EXPECT_EQ(monitor.QueryInterface(Platform::IID_IUnknown, &object), Platform::S_OK);
    EXPECT_EQ(object, static_cast<IMonitorEvents*>(&monitor));
    // Set to something other than null, so that the null expected below must come from the refused
    // call, as COM requires of a failed QueryInterface.
    object = &monitor;
    EXPECT_EQ(monitor.QueryInterface(Platform::IID_IDispatch, &object), Platform::E_NOINTERFACE);
    EXPECT_EQ(object, nullptr);
    EXPECT_EQ(monitor.QueryInterface(KytoMonitor::IID_IMonitor, &object), Platform::E_NOINTERFACE);

    // Events without handlers are answered all the same.
    EXPECT_EQ(monitor.EntryAdded(nullptr), Platform::S_OK);
    EXPECT_EQ(monitor.Disconnected(), Platform::S_OK);
}

} // namespace
