// An administrator's test of the mail alert (code 28) against the SMTP
// recorder (python3-aiosmtpd) and against servers that cannot be reached:
// every outcome is logged in the System log and answered, and a test that
// reaches the server mails "Mail Alert Test." past the alert's filter.

#include "InstanceMailAlertTestSupport.h"
#include "InstanceTestSupport.h"

#include "../src/InstanceSystemHandler/MailAlertTestOutcome.h"

#include <KytoInstance/KytoInstanceMessageIds.h>

#include <LoopbackPeers.h>

#include <VorskNetworkProtocol/VorskLogToMail.h>

#include <gtest/gtest.h>

#include <poll.h>

#include <chrono>
#include <map>
#include <string>
#include <vector>

namespace InstanceMailAlertRequestTests {

using Tolvan::ConfigHelpers;
using Tolvan::Instance;
using Tolvan::InstanceMessages;
using Tolvan::InstanceTesting;
using Tolvan::ResultDefaultCommand;
using Tolvan::Testing::RecordingLog;
using Tolvan::Testing::MailAlert::MailedComments;
using Tolvan::Testing::MailAlert::Server;
using Tolvan::Testing::MailAlert::Settings;
using Severity = RecordingLog::Severity;

constexpr std::chrono::seconds IDLE_WAIT{20};

class MailAlertRequestTest : public Tolvan::Testing::InstanceTest {
protected:
    void SetUp() override
    {
        InstanceTest::SetUp();
        Tolvan::Testing::MailAlert::StartRecorder();
    }

    // Code 28 from an administrator (this test's own account).
    ResultDefaultCommand TestMailAlert()
    {
        auto client = Connect(true);
        m_Log->Clear();
        return Ask(*client, InstanceMessages::TestMailAlert);
    }
    // The lines logged since the request, but the connection's own.
    std::vector<RecordingLog::Line> Logged() const
    {
        std::vector<RecordingLog::Line> lines;
        for (const RecordingLog::Line& line : m_Log->Lines())
            if (line.Text.find(u"connected") == std::u16string::npos)
                lines.push_back(line);
        return lines;
    }
    static void ExpectFailure(const ResultDefaultCommand& result, const std::u16string& text)
    {
        EXPECT_TRUE(result.GetResultError().Error());
        EXPECT_EQ(result.GetResultError().ErrorMessage(), text);
        EXPECT_EQ(result.GetCode(), Instance::RESULT_FAILED);
    }
};

TEST_F(MailAlertRequestTest, WithoutAMailAlertTheAnswerSaysItIsNotEnabled)
{
    Run(Settings({{ConfigHelpers::MA_MAIL_ALERT_ON_ERROR_NAME, "none"}}));
    ASSERT_FALSE(InstanceTesting::MailAlert(*m_Instance));
    const std::u16string text = u"The mail alert system is not enable.";
    ExpectFailure(TestMailAlert(), text);
    EXPECT_EQ(Logged(), (std::vector<RecordingLog::Line>{{text, Severity::WARNING}}));
}

// A setting emptied since the alert was made: no connection is tried.
TEST_F(MailAlertRequestTest, AnEmptySettingIsReportedWithoutConnecting)
{
    const VorskNetwork::Testing::LoopbackListener server;
    Instance& instance = Run(Settings({{ConfigHelpers::MA_SMTP_PORT_NUMBER_NAME, std::to_string(server.Port())},
                                       {ConfigHelpers::MA_MAIL_ALERT_ON_ERROR_NAME, "fatalerrors"}}));
    ASSERT_TRUE(InstanceTesting::MailAlert(instance));
    InstanceTesting::LockConfig(instance);
    *InstanceTesting::Config(instance)
         .GetSection(ConfigHelpers::SECTION_GLOBAL)
         ->GetValue(ConfigHelpers::MA_MAIL_ALERT_SUBJECT_NAME) = std::u16string();
    InstanceTesting::UnlockConfig(instance);

    const std::u16string text = u"The mail alert system is not properly configured.";
    ExpectFailure(TestMailAlert(), text);
    EXPECT_EQ(Logged(), (std::vector<RecordingLog::Line>{{text, Severity::WARNING}}));
    // The test would have connected before it answered.
    pollfd waiting{server.Handle(), POLLIN, 0};
    EXPECT_EQ(::poll(&waiting, 1, 0), 0);
}

TEST_F(MailAlertRequestTest, ServersThatCannotBeReachedAreReportedAsErrors)
{
    // Bound but not listening: connections to it are refused.
    const VorskNetwork::Testing::LoopbackListener closed(false);
    const struct {
        const char* Server;
        std::uint16_t Port;
        const char16_t* Text;
    } cases[] = {
        {"smtp.kyto.invalid", Server().Port(), u"The smtp.kyto.invalid SMTP server was not found."},
        {"127.0.0.1", closed.Port(),
         u"The connection to the 127.0.0.1 SMTP server failed. Check the port number or whether the SMTP server is "
         u"running."},
    };
    for (const auto& unreachable : cases) {
        SCOPED_TRACE(unreachable.Server);
        Run(Settings({{ConfigHelpers::MA_SMTP_SERVER_NAME, unreachable.Server},
                      {ConfigHelpers::MA_SMTP_PORT_NUMBER_NAME, std::to_string(unreachable.Port)},
                      {ConfigHelpers::MA_MAIL_ALERT_ON_ERROR_NAME, "fatalerrors"}}));
        ASSERT_TRUE(InstanceTesting::MailAlert(*m_Instance));
        ExpectFailure(TestMailAlert(), unreachable.Text);
        EXPECT_EQ(Logged(), (std::vector<RecordingLog::Line>{{unreachable.Text, Severity::ERROR}}));
        ASSERT_TRUE(InstanceTesting::MailAlert(*m_Instance)->WaitIdle(IDLE_WAIT));
        m_Instance.Reset();
    }
    EXPECT_TRUE(Server().Transactions().empty());
}

// The test mail goes out even though the alert mails fatal errors alone.
TEST_F(MailAlertRequestTest, AReachableServerGetsTheTestMail)
{
    Run(Settings({{ConfigHelpers::MA_MAIL_ALERT_ON_ERROR_NAME, "fatalerrors"},
                  {ConfigHelpers::MA_MAIL_ALERT_TO_NAME, "admin@kyto.test; second@kyto.test"}}));
    const auto alert = InstanceTesting::MailAlert(*m_Instance);
    ASSERT_TRUE(alert);
    const ResultDefaultCommand result = TestMailAlert();
    EXPECT_FALSE(result.GetResultError().Error()) << Vorsk::Testing::Utf8(result.GetResultError().ErrorMessage());
    EXPECT_EQ(Logged(), (std::vector<RecordingLog::Line>{{u"A mail alert test was send to admin@kyto.test; "
                                                          u"second@kyto.test.",
                                                          Severity::NORMAL}}));
    ASSERT_TRUE(alert->WaitIdle(IDLE_WAIT));
    EXPECT_EQ(MailedComments(), std::vector<std::string>{"Mail Alert Test."});
    ASSERT_EQ(Server().Transactions().size(), 1u);
    EXPECT_EQ(Server().Transactions()[0].recipients, (std::vector<std::string>{"admin@kyto.test", "second@kyto.test"}));
}

// Each answer of the connection test, to what the request reports: a
// refused access (which the SMTP client meets only in replies the test
// does not read) and any other error too.
TEST(MailAlertTestOutcome, EachConnectionTestAnswerHasItsMessage)
{
    using Mail = VorskNetwork::LogToMail;
    namespace Test = Tolvan::MailAlertTest;
    const struct {
        std::int32_t Answer;
        std::int32_t Message;
        bool Failed;
    } cases[] = {
        {Mail::SMTPTestSucceeded, Tolvan::InstanceMsg::MAIL_ALERT_TEST_SENT, false},
        {Mail::SMTPTestServerNotFound, Tolvan::InstanceMsg::SMTP_SERVER_NOT_FOUND, true},
        {Mail::SMTPTestConnectFailed, Tolvan::InstanceMsg::SMTP_CONNECTION_FAILED, true},
        {Mail::SMTPTestAccessDenied, Tolvan::InstanceMsg::SMTP_ACCESS_DENIED, true},
        {Mail::SMTPTestError, Tolvan::InstanceMsg::SMTP_ERROR, true},
        {5, Test::NONE, false},
        {-1, Test::NONE, false},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.Answer);
        const Test::Outcome outcome = Test::OutcomeOf(row.Answer);
        EXPECT_EQ(outcome.Message, row.Message);
        EXPECT_EQ(outcome.Failed, row.Failed);
    }
    EXPECT_EQ(Tolvan::InstanceMsg::SMTP_ACCESS_DENIED, 139);
    EXPECT_EQ(Tolvan::InstanceMsg::SMTP_CONNECTION_FAILED, 140);
    EXPECT_EQ(Tolvan::InstanceMsg::SMTP_SERVER_NOT_FOUND, 141);
    EXPECT_EQ(Tolvan::InstanceMsg::SMTP_ERROR, 142);
}

} // namespace InstanceMailAlertRequestTests
