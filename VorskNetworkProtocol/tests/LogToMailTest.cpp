// The mail alert sink: the mail of an entry, which failures reach the
// logging thread, the settings test, and that mailing never stalls
// logging (a silent server, the one-per-minute rule, a full queue).

#include "MailTestServers.h"

#include <VorskNetworkProtocol/VorskLogToMail.h>
#include <VorskNetworkProtocol/VorskNetworkProtocolExceptions.h>

#include <VorskCore/VorskLogEntry.h>

#include <Platform/HostResolver.h>

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <vector>

namespace {

using Vorsk::LogEntry;
using Vorsk::LogEntryCallInterface;
using VorskNetwork::LogToMail;
using VorskNetwork::Testing::SMTPRecorderServer;
using Entry = Vorsk::SmartPtr<LogEntryCallInterface>;

// The sink's protected line output, opened for lines without an entry.
class OpenSink : public LogToMail {
public:
    using LogToMail::LogToMail;
    using LogToMail::vOutputLine;
};

// Time stands still until a test calls Advance, so the one-minute rule can be tested without
// waiting for a minute.
class ManualClock final : public LogToMail::Clock {
public:
    LogToMail::TimePoint Now() const override { return LogToMail::TimePoint(m_Now.load()); }
    // The deadline is ignored, as it lies in the time set by hand. The call returns after about 5
    // ms or on a notify, so the sink notices an Advance that nobody signals; it has to check its
    // condition again after each return.
    void WaitUntil(std::condition_variable& wake, std::unique_lock<std::mutex>& lock,
                   LogToMail::TimePoint) const override
    {
        // The time moves by hand: look again soon.
        wake.wait_for(lock, std::chrono::milliseconds(5));
    }
    // The load and the store are two separate steps, so only one thread may advance the clock,
    // while others may read it.
    void Advance(std::chrono::seconds seconds) { m_Now = m_Now.load() + seconds; }

private:
    // Atomic because the test's thread writes it while the sink's sender thread reads it.
    std::atomic<LogToMail::TimePoint::duration> m_Now{std::chrono::hours(1000)};
};

// An upper bound for WaitIdle, longer than the socket's 10 s receive time-out, so that a delivery
// that runs into it still fits.
constexpr std::chrono::seconds IDLE_WAIT{20};

class LogToMailTest : public VorskNetwork::Testing::SMTPRecorderTest {
protected:

    // Port 0 stands for the port of the recorder server. The version "V" and the server name "S"
    // set here are the ones that appear in the expected mail bodies.
    Vorsk::SmartPtr<OpenSink> Sink(const std::string& sender = "alerts@kyto.test",
                                   std::vector<std::string> recipients = {"Admin <admin@kyto.test>"},
                                   std::uint16_t port = 0, std::size_t queue = LogToMail::DEFAULT_QUEUE_SIZE)
    {
        Vorsk::SmartPtr<OpenSink> sink(new OpenSink(sender, recipients, "Kyto alert", u"127.0.0.1",
                                                    port != 0 ? port : Server().Port(), "kyto.test", u"user",
                                                    u"secret", queue, m_Clock));
        sink->SetVersion(u"V");
        sink->SetServer(u"S");
        return sink;
    }

    // Writes one entry as a logging caller would. What the sink raises on the logging thread comes
    // out of here, while failures of the delivery do not.
    static void Log(const Vorsk::SmartPtr<OpenSink>& sink, const std::u16string& comment,
                    LogEntryCallInterface::EntrySeverities severity = LogEntryCallInterface::ERROR)
    {
        Entry entry(new LogEntry(Vorsk::SmartPtr<Vorsk::LogCallInterface>(sink.Get()), comment, severity));
        entry->Close();
    }

    // The body of a mail as the server received it.
    static std::string Body(const std::string& data)
    {
        // The first blank line ends the mail's headers, and the 4 skips its two line ends. The
        // body has a blank line of its own, so the search must not start from the back.
        const std::size_t start = data.find("\r\n\r\n");
        return start == std::string::npos ? std::string() : data.substr(start + 4);
    }

    std::shared_ptr<ManualClock> m_Clock = std::make_shared<ManualClock>();
};

TEST_F(LogToMailTest, TheMailOfAnEntry)
{
    const auto sink = Sink();
    Log(sink, u"Disk full on /var");
    // Mails go out on the sender thread, so the recorder is looked at only after the sink has
    // become idle.
    ASSERT_TRUE(sink->WaitIdle(IDLE_WAIT));
    const auto mails = Server().Transactions();
    ASSERT_EQ(mails.size(), 1u); // the header lines are never mailed
    EXPECT_EQ(mails[0].sender, "alerts@kyto.test");
    // Only the address between the angle brackets goes to the server; the display name "Admin" is
    // cut off.
    EXPECT_EQ(mails[0].recipients, std::vector<std::string>{"admin@kyto.test"});
    EXPECT_EQ(Body(mails[0].data), "#Version: V\r\n#Server: S\r\n#Severity: ERROR\r\n\r\nDisk full on /var\r\n");
    EXPECT_NE(mails[0].data.find("Content-Type: text/plain; charset=utf-8"), std::string::npos) << mails[0].data;
    EXPECT_NE(mails[0].data.find("Subject: Kyto alert"), std::string::npos);
    EXPECT_EQ(sink->GetStatistics().mailed, 1u);
}

TEST_F(LogToMailTest, SeverityLines)
{
    const auto sink = Sink();
    Log(sink, u"first");                                                   // also writes the header
    // A value without a name still gets its severity line, with nothing after the colon. A line
    // without any entry, below, has no severity line at all.
    Log(sink, u"odd", static_cast<LogEntryCallInterface::EntrySeverities>(5)); // no name
    Log(sink, u"caf\u00e9", LogEntryCallInterface::FATAL);
    sink->vOutputLine(u"no entry", Entry());
    ASSERT_TRUE(sink->WaitIdle(IDLE_WAIT));
    const auto mails = Server().Transactions();
    // The four texts differ, so the one-per-minute rule holds none of them back.
    ASSERT_EQ(mails.size(), 4u);
    EXPECT_EQ(Body(mails[1].data), "#Version: V\r\n#Server: S\r\n#Severity: \r\n\r\nodd\r\n");
    EXPECT_EQ(Body(mails[2].data), "#Version: V\r\n#Server: S\r\n#Severity: FATAL\r\n\r\ncaf\xC3\xA9\r\n");
    EXPECT_EQ(Body(mails[3].data), "#Version: V\r\n#Server: S\r\n\r\nno entry\r\n");
}

TEST_F(LogToMailTest, FailuresStayOnTheSenderThread)
{
    // A refused recipient: no data goes out, and the log call returns.
    const auto refused = Sink("alerts@kyto.test", {"refuse-550@kyto.test"});
    Log(refused, u"one");
    ASSERT_TRUE(refused->WaitIdle(IDLE_WAIT));
    EXPECT_TRUE(Server().Transactions().empty());
    EXPECT_EQ(refused->GetStatistics().failed, 1u);

    // A server that refuses the connection.
    VorskNetwork::Testing::LoopbackListener closed(false);
    const auto nobody = Sink("alerts@kyto.test", {"admin@kyto.test"}, closed.Port());
    Log(nobody, u"two");
    ASSERT_TRUE(nobody->WaitIdle(IDLE_WAIT));
    EXPECT_EQ(nobody->GetStatistics().failed, 1u);
    // The same refusal shows in two ways: as a failed mail for the entry and as a returned result
    // from the settings test.
    EXPECT_EQ(nobody->TestSMTPSettings(), LogToMail::SMTPTestConnectFailed);
}

TEST_F(LogToMailTest, AnEmptySenderReachesTheLogger)
{
    const auto sink = Sink("");
    // The sender address is checked inside the log call, before anything is queued, so this
    // mistake reaches the caller and not the sender thread.
    EXPECT_THROW(Log(sink, u"x"), VorskNetwork::InvalidFromFieldException);
    // The settings test checks neither sender nor recipients.
    EXPECT_EQ(sink->TestSMTPSettings(), LogToMail::SMTPTestSucceeded);
    ASSERT_TRUE(sink->WaitIdle(IDLE_WAIT));
    EXPECT_TRUE(Server().Transactions().empty());
}

TEST_F(LogToMailTest, AnUnknownServerName)
{
    // Answers each lookup of a host with "no such host", so the result does not depend on the DNS
    // of the machine. The local host name is still found.
    class NoHosts final : public Platform::HostResolver {
    public:
        Platform::LookupStatus AddressesOf(const std::string&, std::vector<std::uint32_t>&) override
        {
            return Platform::LookupStatus::NoSuchHost;
        }
        Platform::LookupStatus NameOf(std::uint32_t, std::string&) override { return Platform::LookupStatus::NoSuchHost; }
        Platform::LookupStatus LocalHostName(std::string& name) override
        {
            name = "testbox";
            return Platform::LookupStatus::Found;
        }
    } resolver;
    const auto sink = Sink();
    sink->SMTPServer(u"mail.nowhere.test");
    // The resolver is replaced for the whole process, and the sender thread uses it too, so it
    // stays until the sink is idle. No ASSERT may stand before it is put back: an early return
    // would leave a pointer to the destroyed local object. The results are therefore stored first
    // and checked afterwards.
    Platform::HostResolver* previous = Platform::SetHostResolver(&resolver);
    const LogToMail::SMTPTestResult result = sink->TestSMTPSettings();
    Log(sink, u"lost");
    const bool idle = sink->WaitIdle(IDLE_WAIT);
    Platform::SetHostResolver(previous);
    EXPECT_EQ(result, LogToMail::SMTPTestServerNotFound);
    EXPECT_TRUE(idle);
    EXPECT_EQ(sink->GetStatistics().failed, 1u);
}

TEST_F(LogToMailTest, OneMailPerKindAMinuteThenASummary)
{
    const auto sink = Sink();
    // Of 50 errors one is mailed and 49 are held back; of 3 warnings one is mailed and 2 are held
    // back. That makes 2 mails and 49 + 2 = 51 entries not mailed.
    for (int i = 0; i < 50; ++i)
        Log(sink, u"Disk full");
    for (int i = 0; i < 3; ++i)
        Log(sink, u"Disk full", LogEntryCallInterface::WARNING); // another kind: its severity
    ASSERT_TRUE(sink->WaitIdle(IDLE_WAIT));
    EXPECT_EQ(Server().Transactions().size(), 2u);
    EXPECT_EQ(sink->GetStatistics().notMailed, 51u);

    m_Clock->Advance(std::chrono::seconds(61));
    ASSERT_TRUE(sink->WaitIdle(IDLE_WAIT));
    auto mails = Server().Transactions();
    // One summary covers both kinds, so a single mail joins the first two.
    ASSERT_EQ(mails.size(), 3u);
    const std::string summary = Body(mails[2].data);
    EXPECT_NE(summary.find("ERROR Disk full: 49 entries not mailed, 0 mails dropped"), std::string::npos) << summary;
    EXPECT_NE(summary.find("WARNING Disk full: 2 entries not mailed, 0 mails dropped"), std::string::npos) << summary;

    // The minute over, the kind is mailed again; a quiet minute sends no summary.
    Log(sink, u"Disk full");
    m_Clock->Advance(std::chrono::seconds(61));
    ASSERT_TRUE(sink->WaitIdle(IDLE_WAIT));
    // The fourth mail is the new entry itself. Nothing was held back in its minute, so the count
    // of summaries stays at 1.
    EXPECT_EQ(Server().Transactions().size(), 4u);
    EXPECT_EQ(sink->GetStatistics().summaries, 1u);
}

TEST_F(LogToMailTest, ASilentServerNeverStallsLogging)
{
    // The server accepts and never answers; the queue holds two mails.
    VorskNetwork::Testing::LoopbackListener silent;
    const auto sink = Sink("alerts@kyto.test", {"admin@kyto.test"}, silent.Port(), 2);
    Log(sink, u"first");
    // Accept returns once the sender has taken "first" from the queue and connected. Without this
    // wait "first" could still fill one of the two places, and the counts below would differ.
    VorskNetwork::Testing::Descriptor held = silent.Accept(); // the sender waits for a greeting
    Log(sink, u"second");
    Log(sink, u"third");
    Log(sink, u"fourth"); // the queue is full: "second" is dropped
    // In the first round "more of the third" is new and finds "third" and "fourth" queued, so the
    // older one, "third", is dropped. The "third" logged after it falls under the one-per-minute
    // rule, and so do all later lines of both texts: 20 for "third" and 19 for the other.
    for (int i = 0; i < 20; ++i)
        Log(sink, u"more of the third"), Log(sink, u"third");
    const LogToMail::Statistics waiting = sink->GetStatistics();
    EXPECT_EQ(waiting.mailed + waiting.failed, 0u);
    EXPECT_EQ(waiting.dropped, 2u); // "second", then "third" for "more of the third"

    // The server goes; the rest reaches the recorder.
    sink->SMTPPortNumber(Server().Port());
    held.Reset();
    m_Clock->Advance(std::chrono::seconds(61));
    ASSERT_TRUE(sink->WaitIdle(IDLE_WAIT));
    const LogToMail::Statistics done = sink->GetStatistics();
    EXPECT_EQ(done.failed, 1u); // "first"
    const auto mails = Server().Transactions();
    ASSERT_FALSE(mails.empty());
    // The summary follows the mails still queued, so it is the last one recorded.
    const std::string summary = Body(mails.back().data);
    EXPECT_NE(summary.find("ERROR second: 0 entries not mailed, 1 mails dropped"), std::string::npos) << summary;
    EXPECT_NE(summary.find("ERROR third: 20 entries not mailed, 1 mails dropped"), std::string::npos) << summary;
}

TEST_F(LogToMailTest, TheDestructorCutsADeliveryShort)
{
    VorskNetwork::Testing::LoopbackListener silent;
    auto sink = Sink("alerts@kyto.test", {"admin@kyto.test"}, silent.Port());
    Log(sink, u"first");
    // Keeping the connection open leaves the sender waiting for a greeting, so the destructor
    // meets a delivery that is really under way.
    const VorskNetwork::Testing::Descriptor held = silent.Accept();
    const auto start = std::chrono::steady_clock::now();
    // Gives up the test's reference, and the destructor runs inside the time measured.
    sink = nullptr;
    // Well under the socket's 10 s receive time-out.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
}

} // namespace
