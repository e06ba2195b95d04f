// The instance's mail alert: when it is made, what it logs when it cannot
// be, its recipients, its level, and which entries it mails, against the
// SMTP recorder (python3-aiosmtpd).

#include "InstanceMailAlertTestSupport.h"
#include "InstanceTestSupport.h"

#include <VorskWindows/VorskNTNetwork.h>

#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <string>
#include <vector>

namespace {

using Tolvan::ConfigHelpers;
using Tolvan::Instance;
using Tolvan::InstanceTesting;
using Tolvan::Testing::RecordingLog;
using Tolvan::Testing::MailAlert::MailedComments;
using Tolvan::Testing::MailAlert::Server;
using Tolvan::Testing::MailAlert::Settings;
using Severity = RecordingLog::Severity;

constexpr std::chrono::seconds IDLE_WAIT{20};

const std::u16string NOT_CONFIGURED = u"The mail alert system is not properly configured.";

class InstanceMailAlertTest : public Tolvan::Testing::InstanceTest {
protected:
    void SetUp() override
    {
        InstanceTest::SetUp();
        Tolvan::Testing::MailAlert::StartRecorder();
    }

    // The lines the instance logged about its mail alert.
    std::vector<RecordingLog::Line> MailAlertLines() const
    {
        std::vector<RecordingLog::Line> lines;
        for (const RecordingLog::Line& line : m_Log->Lines())
            if (line.Text.find(u"mail") != std::u16string::npos || line.Text.find(u"SMTP") != std::u16string::npos)
                lines.push_back(line);
        return lines;
    }
};

// Only "none", exactly, turns the alert off, and says nothing; "None" is
// any other text: the alert is on.
TEST_F(InstanceMailAlertTest, OnlyNoneInLowerCaseTurnsItOff)
{
    Instance& off = Run(Settings({{ConfigHelpers::MA_MAIL_ALERT_ON_ERROR_NAME, "none"}}));
    EXPECT_FALSE(InstanceTesting::MailAlert(off));
    EXPECT_TRUE(MailAlertLines().empty());
    m_Instance.Reset();

    m_Log->Clear();
    Instance& on = Run(Settings({{ConfigHelpers::MA_MAIL_ALERT_ON_ERROR_NAME, "None"}}));
    ASSERT_TRUE(InstanceTesting::MailAlert(on));
    EXPECT_TRUE(MailAlertLines().empty());
    // Its own texts: the version alone, and the computer's name.
    EXPECT_EQ(InstanceTesting::MailAlert(on)->GetVersion(), u"3.50");
    EXPECT_EQ(InstanceTesting::MailAlert(on)->GetServer(), VorskWindows::NTNetwork::GetLocalComputerName());
    EXPECT_TRUE(InstanceTesting::MailAlert(on)->GetLogType().empty());
}

// A required setting left empty: message 104 alone, and no alert.
TEST_F(InstanceMailAlertTest, AnEmptyRequiredSettingGivesMessage104Alone)
{
    for (const std::u16string* name :
         {&ConfigHelpers::MA_MAIL_ALERT_FROM_NAME, &ConfigHelpers::MA_MAIL_ALERT_TO_NAME,
          &ConfigHelpers::MA_MAIL_ALERT_SUBJECT_NAME, &ConfigHelpers::MA_SMTP_SERVER_NAME,
          &ConfigHelpers::MA_SMTP_IDENTIFICATION_NAME}) {
        SCOPED_TRACE(Vorsk::Testing::Utf8(*name));
        m_Log->Clear();
        Instance& instance = Run(Settings({{*name, ""}}));
        EXPECT_FALSE(InstanceTesting::MailAlert(instance));
        EXPECT_EQ(MailAlertLines(), (std::vector<RecordingLog::Line>{{NOT_CONFIGURED, Severity::WARNING}}));
        m_Instance.Reset();
    }
}

// Invalid settings are logged, then 104, both as warnings; the instance
// starts all the same.
TEST_F(InstanceMailAlertTest, InvalidSettingsAreLoggedAndTheInstanceGoesOn)
{
    const struct {
        const std::u16string* Name;
        const char* Value;
        const char16_t* Logged;
    } cases[] = {
        {&ConfigHelpers::MA_SMTP_IDENTIFICATION_NAME, "not a domain!",
         u"The not a domain! SMTP identification is an invalid domain name"},
        {&ConfigHelpers::MA_MAIL_ALERT_TO_NAME, "admin@kyto.test;nobody", u"Invalid email address : nobody."},
        {&ConfigHelpers::MA_MAIL_ALERT_FROM_NAME, "kyto at alerts", u"Invalid email address : kyto at alerts."},
    };
    for (const auto& invalid : cases) {
        SCOPED_TRACE(invalid.Value);
        m_Log->Clear();
        Instance& instance = Run(Settings({{*invalid.Name, invalid.Value}}));
        EXPECT_FALSE(InstanceTesting::MailAlert(instance));
        EXPECT_EQ(m_Log->Count(invalid.Logged), 1u);
        const std::vector<RecordingLog::Line> lines = m_Log->Lines();
        const auto at = std::find(lines.begin(), lines.end(), RecordingLog::Line{invalid.Logged, Severity::WARNING});
        ASSERT_NE(at, lines.end());
        ASSERT_NE(at + 1, lines.end());
        EXPECT_EQ(*(at + 1), (RecordingLog::Line{NOT_CONFIGURED, Severity::WARNING}));
        EXPECT_NE(instance.GetState() & Instance::STATE_STARTED, 0u);
        m_Instance.Reset();
    }
}

// The recipients are the pieces between ";", trimmed; an ERROR entry of
// any of the three logs is mailed once, a WARNING never.
TEST_F(InstanceMailAlertTest, ErrorsAreMailedToEveryRecipient)
{
    Instance& instance = Run(Settings({{ConfigHelpers::MA_MAIL_ALERT_TO_NAME, "a@x.test; b@y.test"}}));
    const auto alert = InstanceTesting::MailAlert(instance);
    ASSERT_TRUE(alert);
    InstanceTesting::CrawlersLog(instance)->AddEntry(u"a crawler failed", Severity::ERROR);
    InstanceTesting::CrawlersLog(instance)->AddEntry(u"a crawler warned", Severity::WARNING);
    InstanceTesting::QueriesLog(instance)->AddEntry(u"a query failed", Severity::FATAL);
    InstanceTesting::SystemLog(instance)->AddEntry(u"the system failed", Severity::ERROR);
    ASSERT_TRUE(alert->WaitIdle(IDLE_WAIT));
    EXPECT_EQ(MailedComments(),
              (std::vector<std::string>{"a crawler failed", "a query failed", "the system failed"}));
    for (const auto& mail : Server().Transactions()) {
        EXPECT_EQ(mail.sender, "kyto@alerts.test");
        EXPECT_EQ(mail.recipients, (std::vector<std::string>{"a@x.test", "b@y.test"}));
    }
    // The service log had them too.
    EXPECT_EQ(m_Log->Count(u"a crawler failed"), 1u);
}

// "fatalerrors" mails the fatal errors alone, as a later rebuild of the
// alert does.
TEST_F(InstanceMailAlertTest, FatalErrorsMailsOnlyFatalEntries)
{
    Instance& instance = Run(Settings({{ConfigHelpers::MA_MAIL_ALERT_ON_ERROR_NAME, "fatalerrors"}}));
    const auto alert = InstanceTesting::MailAlert(instance);
    ASSERT_TRUE(alert);
    InstanceTesting::SystemLog(instance)->AddEntry(u"an error", Severity::ERROR);
    InstanceTesting::SystemLog(instance)->AddEntry(u"a fatal error", Severity::FATAL);
    ASSERT_TRUE(alert->WaitIdle(IDLE_WAIT));
    EXPECT_EQ(MailedComments(), std::vector<std::string>{"a fatal error"});
}

} // namespace
