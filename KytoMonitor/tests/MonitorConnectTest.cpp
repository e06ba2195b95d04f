// Connecting the monitor to the fake instance: what goes over the pipe, the
// refusals and failures with their error information, the argument checks,
// and the states from idle to connected, ended and back.

#include "COMMonitor.h"

#include "MonitorFixture.h"

#include <InstanceHelper/InstanceMessages.h>

#include <VorskCore/VorskUtilities.h>

#include <Platform/SystemError.h>

#include <cerrno>
#include <thread>

namespace KytoMonitor::Testing {
namespace {

using Tolvan::InstanceMessages;
using namespace Platform;

TEST(PipeHost, LocalhostInAnyCaseIsThisMachineAndOtherTextsPassUnchanged)
{
    const struct {
        const char16_t* server;
        const char* host;
    } cases[] = {{u"localhost", "."},         {u"LOCALHOST", "."},           {u"LocalHost", "."},
                 {u".", "."},                 {u"127.0.0.1", "127.0.0.1"},   {u"localhost.", "localhost."},
                 {u" localhost", " localhost"}, {u"files.example", "files.example"}, {u"h\u00f6st", "h\xc3\xb6st"}};
    for (const auto& c : cases)
        EXPECT_EQ(PipeHostOf(c.server), c.host) << Utf8(c.server);
}

using MonitorConnect = MonitorFixture;

// The connect record (not invisible) and code 13 come as two messages, and
// LOCALHOST reaches this machine.
TEST_F(MonitorConnect, SendsTheConnectRecordAndTheRequestAsTwoMessages)
{
    EXPECT_FALSE(Connected());
    ASSERT_EQ(Connect(u"LOCALHOST"), S_OK);
    EXPECT_TRUE(Connected());
    // The request is recorded before its answer, which Connect has read.
    ASSERT_TRUE(m_Fake->WaitForSessions(1));
    const auto sessions = m_Fake->Sessions();
    ASSERT_EQ(sessions.size(), 1u);
    EXPECT_TRUE(sessions[0].connected);
    EXPECT_FALSE(sessions[0].invisible);
    const auto requests = m_Fake->Requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].code, InstanceMessages::MonitorInstance);
    EXPECT_EQ(requests[0].bytes, "");
    EXPECT_TRUE(requests[0].decoded);
    EXPECT_EQ(m_Fake->MalformedCount(), 0u);
    ASSERT_EQ(m_Monitor->Disconnect(), S_OK);
    EXPECT_TRUE(m_Fake->WaitForSessionsEnded());
}

TEST_F(MonitorConnect, WithImpersonationTheClientAddressIsSent)
{
    ASSERT_EQ(Connect(u"localhost", nullptr, VARIANT_TRUE, u"192.0.2.7"), S_OK);
    ASSERT_TRUE(m_Fake->WaitForSessions(1));
    EXPECT_EQ(m_Fake->Sessions()[0].clientText, u"192.0.2.7");
}

// A refusal of code 13: its code (E_UNEXPECTED for 0), the error information
// with its text or the code's system text, the ProgID as source; the object
// stays idle and connects the next time.
TEST_F(MonitorConnect, ARefusalGivesItsCodeAndTextAndLeavesTheObjectIdle)
{
    const HRESULT notAdministrator = static_cast<HRESULT>(0x80040201);
    const struct {
        const char16_t* text;
        HRESULT code;
        HRESULT answered;
        std::u16string description;
    } cases[] = {
        {u"You are not an administrator of this instance.", notAdministrator, notAdministrator,
         u"You are not an administrator of this instance."},
        {u"Refused.", 0, E_UNEXPECTED, u"Refused."},
        {u"", E_ACCESSDENIED, E_ACCESSDENIED, Vorsk::GetLastErrorMessage(E_ACCESSDENIED)},
        {u"", notAdministrator, notAdministrator, Vorsk::GetLastErrorMessage(notAdministrator)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(Utf8(c.text) + " " + std::to_string(c.code));
        m_Fake->AnswerOnce(InstanceMessages::MonitorInstance, FakeInstance::Error(c.text, c.code));
        ClearErrorInfo();
        EXPECT_EQ(Connect(), c.answered);
        const ErrorRecord error = TakeErrorInfo();
        EXPECT_TRUE(error.present);
        EXPECT_EQ(error.description, c.description);
        EXPECT_EQ(error.source, u"KytoMonitor.Monitor.3.0");
        EXPECT_TRUE(error.guid == IID_IMonitor);
        EXPECT_FALSE(Connected());
        EXPECT_EQ(m_Monitor->Disconnect(), E_FAIL);
    }
    EXPECT_FALSE(Vorsk::GetLastErrorMessage(E_ACCESSDENIED).empty());
    // Each refused connection was left at once.
    EXPECT_TRUE(m_Fake->WaitForSessionsEnded());
    ASSERT_EQ(Connect(), S_OK);
    EXPECT_TRUE(Connected());
}

// The pipe's failures: E_FAIL with the pipe's text, the object idle.
TEST_F(MonitorConnect, PipeFailuresGiveEFailWithThePipesText)
{
    const std::u16string nobody = u"Nobody";
    const struct {
        const char* name;
        const char16_t* server;
        const std::u16string* instance;
        std::u16string description;
    } cases[] = {
        {"another server", u"files.example", nullptr, Platform::SystemErrorText(EHOSTUNREACH)},
        {"no such instance", u"localhost", &nobody, Platform::SystemErrorText(ENOENT)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ClearErrorInfo();
        EXPECT_EQ(Connect(c.server, c.instance), E_FAIL);
        const ErrorRecord error = TakeErrorInfo();
        EXPECT_TRUE(error.present);
        EXPECT_NE(error.description.find(c.description), std::u16string::npos) << Utf8(error.description);
        EXPECT_EQ(error.source, u"KytoMonitor.Monitor.3.0");
        EXPECT_FALSE(Connected());
        EXPECT_EQ(m_Monitor->Disconnect(), E_FAIL);
    }
    // A pipe that breaks before the answer.
    m_Fake->BreakOn(InstanceMessages::MonitorInstance);
    ClearErrorInfo();
    EXPECT_EQ(Connect(), E_FAIL);
    EXPECT_TRUE(TakeErrorInfo().present);
    EXPECT_FALSE(Connected());
    EXPECT_EQ(m_Monitor->Disconnect(), E_FAIL);
    ASSERT_EQ(Connect(), S_OK);
    EXPECT_TRUE(Connected());
}

TEST_F(MonitorConnect, ArgumentsAreCheckedBeforeAnyWork)
{
    const std::u16string empty;
    EXPECT_EQ(m_Monitor->Connect(nullptr, Text(u"Fake"), VARIANT_FALSE, nullptr), E_POINTER);
    EXPECT_EQ(m_Monitor->Connect(Text(u"localhost"), nullptr, VARIANT_FALSE, nullptr), E_POINTER);
    EXPECT_EQ(Connect(u""), E_INVALIDARG);
    EXPECT_EQ(Connect(u"localhost", &empty), E_INVALIDARG);
    EXPECT_EQ(Connect(u"localhost", nullptr, VARIANT_TRUE, nullptr), E_INVALIDARG);
    EXPECT_EQ(Connect(u"localhost", nullptr, VARIANT_TRUE, u""), E_INVALIDARG);
    EXPECT_EQ(m_Monitor->get_Connected(nullptr), E_POINTER);
    EXPECT_EQ(m_Fake->Sessions().size(), 0u);
    // Without impersonation the address may be missing.
    EXPECT_EQ(Connect(u"localhost", nullptr, VARIANT_FALSE, nullptr), S_OK);
}

// A second Connect while the first streams fails and leaves it working.
TEST_F(MonitorConnect, ASecondConnectFailsAndTheFirstGoesOn)
{
    RecordingSink& sink = m_Sink;
    ASSERT_NE(Advise(m_Monitor, &sink), 0u);
    ASSERT_EQ(Connect(), S_OK);
    ClearErrorInfo();
    EXPECT_EQ(Connect(), E_FAIL);
    EXPECT_FALSE(TakeErrorInfo().present);
    EXPECT_TRUE(Connected());
    EXPECT_EQ(m_Fake->Sessions().size(), 1u);
    Push([](FakeMonitorRecords& records) { records.New(1, FakeLogEntry{u"still here"}).End(); });
    ASSERT_TRUE(PumpUntil([&] { return sink.Count() == 1; }));
    EXPECT_EQ(sink.Events()[0].comment, u"still here");
}

// Disconnect fires nothing, a second one fails; the object connects again.
TEST_F(MonitorConnect, DisconnectFiresNothingAndTwiceFails)
{
    RecordingSink& sink = m_Sink;
    ASSERT_NE(Advise(m_Monitor, &sink), 0u);
    ASSERT_EQ(Connect(), S_OK);
    Push([](FakeMonitorRecords& records) { records.New(1, FakeLogEntry{u"unseen"}).End(); });
    // Read by the listen thread, and not handled yet.
    ASSERT_TRUE(WaitForPending(1));
    ASSERT_EQ(m_Monitor->Disconnect(), S_OK);
    EXPECT_FALSE(Connected());
    EXPECT_EQ(Platform::MessageWindow::PendingCount(), 0u);
    Platform::MessageWindow::PumpPending();
    EXPECT_EQ(sink.Count(), 0u);
    EXPECT_EQ(m_Monitor->Disconnect(), E_FAIL);
    EXPECT_TRUE(m_Fake->WaitForSessionsEnded());

    m_Fake->NewStream();
    ASSERT_EQ(Connect(), S_OK);
    Push([](FakeMonitorRecords& records) { records.New(1, FakeLogEntry{u"seen"}).End(); });
    ASSERT_TRUE(PumpUntil([&] { return sink.Count() == 1; }));
    EXPECT_EQ(sink.Events()[0].comment, u"seen");
}

// The instance goes: Connected turns false, Disconnected fires once, and
// Connect is refused until Disconnect.
TEST_F(MonitorConnect, WhenTheInstanceGoesTheObjectWaitsEndedUntilDisconnect)
{
    RecordingSink& sink = m_Sink;
    ASSERT_NE(Advise(m_Monitor, &sink), 0u);
    ASSERT_EQ(Connect(), S_OK);
    Push([](FakeMonitorRecords& records) { records.New(1, FakeLogEntry{u"open"}).End(); });
    m_Fake->PushStreamBreak();
    ASSERT_TRUE(PumpUntil([&] { return sink.Count("disconnected") == 1; }));
    EXPECT_EQ(sink.Kinds(), (std::vector<std::string>{"added", "disconnected"}));
    EXPECT_FALSE(Connected());
    // The entry open at the end is cancelled.
    Platform::VARIANT_BOOL closed = VARIANT_FALSE;
    ASSERT_EQ(sink.Events()[0].entry->get_Closed(&closed), S_OK);
    EXPECT_EQ(closed, VARIANT_TRUE);
    EXPECT_EQ(Connect(), E_FAIL);
    EXPECT_EQ(Connect(), E_FAIL);
    Platform::MessageWindow::PumpPending();
    EXPECT_EQ(sink.Count("disconnected"), 1u);

    ASSERT_EQ(m_Monitor->Disconnect(), S_OK);
    EXPECT_EQ(m_Monitor->Disconnect(), E_FAIL);
    m_Fake->NewStream();
    ASSERT_EQ(Connect(), S_OK);
    EXPECT_TRUE(Connected());
}

TEST_F(MonitorConnect, AStoppedInstanceEndsTheStreamToo)
{
    RecordingSink& sink = m_Sink;
    ASSERT_NE(Advise(m_Monitor, &sink), 0u);
    ASSERT_EQ(Connect(), S_OK);
    m_Fake->Stop();
    ASSERT_TRUE(PumpUntil([&] { return sink.Count("disconnected") == 1; }));
    EXPECT_FALSE(Connected());
    EXPECT_EQ(Connect(), E_FAIL);
    ASSERT_EQ(m_Monitor->Disconnect(), S_OK);
    ClearErrorInfo();
    EXPECT_EQ(Connect(), E_FAIL);
    EXPECT_TRUE(TakeErrorInfo().present);
}

// The last release while connected disconnects: the pipe closes.
TEST_F(MonitorConnect, ReleasingAConnectedObjectDisconnectsIt)
{
    ASSERT_EQ(Connect(), S_OK);
    ASSERT_TRUE(m_Fake->WaitForSessions(1));
    m_Monitor->Release();
    m_Monitor = nullptr;
    EXPECT_TRUE(m_Fake->WaitForSessionsEnded());
    EXPECT_EQ(Platform::MessageWindow::PendingCount(), 0u);
}

// Connect from another thread: the object works from any thread.
TEST_F(MonitorConnect, AnyThreadMayConnectAndDisconnect)
{
    HRESULT connected = E_FAIL;
    std::thread([&] { connected = Connect(); }).join();
    EXPECT_EQ(connected, S_OK);
    EXPECT_TRUE(Connected());
    HRESULT disconnected = E_FAIL;
    std::thread([&] { disconnected = m_Monitor->Disconnect(); }).join();
    EXPECT_EQ(disconnected, S_OK);
    EXPECT_FALSE(Connected());
}

} // namespace
} // namespace KytoMonitor::Testing
