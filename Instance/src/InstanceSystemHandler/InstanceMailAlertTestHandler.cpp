// Request 28: an administrator tests the mail alert. With its settings
// complete, the instance connects to the SMTP server as the mail alert
// does; when that succeeds, a test mail goes out through the alert itself,
// whatever its severity filter lets through. Every outcome is logged in the
// System log as well as answered. The state lock and then the
// configuration lock are held for reading while the settings are read and
// tested.

#include "../Instance/InstanceRequestFrame.h"
#include "MailAlertTestOutcome.h"

#include <KytoInstance/ConfigHelpers.h>
#include <KytoInstance/KytoInstanceMessageIds.h>

#include <InstanceHelper/InstanceMessages.h>
#include <InstanceHelper/RequestConnect.h>

#include <VorskNetworkProtocol/VorskLogToMail.h>

#include <VorskBase/VorskMessageInfo.h>

namespace Tolvan {

namespace MailAlertTest {

namespace {

constexpr char MAIL_ALERT_TEST_CONTEXT[] = "Instance\\src\\InstanceSystemHandler";
// The comment of the test mail.
const std::u16string TEST_MAIL_TEXT = u"Mail Alert Test.";

Vorsk::SmartPtr<Vorsk::MessageInfo> TestMessage(std::int32_t id, std::int32_t line,
                                                const std::u16string* parameter = nullptr)
{
    return parameter == nullptr ? Vorsk::MakeMessage(InstanceMsg::MODULE, id, MAIL_ALERT_TEST_CONTEXT, line)
                                : Vorsk::MakeMessage(InstanceMsg::MODULE, id, MAIL_ALERT_TEST_CONTEXT, line, *parameter);
}

} // namespace

Outcome OutcomeOf(std::int32_t smtpTestResult) noexcept
{
    using Mail = VorskNetwork::LogToMail;
    switch (smtpTestResult) {
    case Mail::SMTPTestSucceeded: return {InstanceMsg::MAIL_ALERT_TEST_SENT, false};
    case Mail::SMTPTestServerNotFound: return {InstanceMsg::SMTP_SERVER_NOT_FOUND, true};
    case Mail::SMTPTestConnectFailed: return {InstanceMsg::SMTP_CONNECTION_FAILED, true};
    case Mail::SMTPTestAccessDenied: return {InstanceMsg::SMTP_ACCESS_DENIED, true};
    case Mail::SMTPTestError: return {InstanceMsg::SMTP_ERROR, true};
    default: return {NONE, false};
    }
}

} // namespace MailAlertTest

void Instance::HandleTestMailAlert(Pipe& pipe, Stream& stream)
{
    using MailAlertTest::TestMessage;
    ServeRequest<RequestEmptyParameters, ResultDefaultCommand>(
        pipe, stream, InstanceMessages::TestMailAlert,
        [this](const RequestEmptyParameters&, ResultDefaultCommand& result) {
            // The alert is replaced only under the state lock held for
            // writing: it stays while this request holds it for reading.
            if (!m_MailAlert) {
                const Vorsk::SmartPtr<Vorsk::MessageInfo> message =
                    TestMessage(InstanceMsg::MAIL_ALERT_NOT_ENABLED, __LINE__);
                AddToSystemLog(message, Severity::WARNING);
                SetFailure(result, message);
                return;
            }

            VorskThread::ReadLockScope configuration(m_ConfigLock);
            const ConstSectionPtr global = GlobalSection();
            for (const std::u16string* name :
                 {&ConfigHelpers::MA_MAIL_ALERT_FROM_NAME, &ConfigHelpers::MA_MAIL_ALERT_TO_NAME,
                  &ConfigHelpers::MA_MAIL_ALERT_SUBJECT_NAME, &ConfigHelpers::MA_SMTP_SERVER_NAME,
                  &ConfigHelpers::MA_SMTP_IDENTIFICATION_NAME}) {
                if (!global->GetConstValue(*name)->AsWString().empty())
                    continue;
                const Vorsk::SmartPtr<Vorsk::MessageInfo> message =
                    TestMessage(InstanceMsg::MAIL_ALERT_NOT_CONFIGURED, __LINE__);
                AddToSystemLog(message, Severity::WARNING);
                SetFailure(result, message);
                return;
            }

            const MailAlertTest::Outcome outcome = MailAlertTest::OutcomeOf(m_MailAlert->TestSMTPSettings());
            if (outcome.Message == MailAlertTest::NONE)
                return;
            if (!outcome.Failed) {
                // Straight to the alert, past its severity filter.
                m_MailAlert->AddEntry(MailAlertTest::TEST_MAIL_TEXT, Severity::NORMAL);
                const std::u16string recipients = global->GetConstValue(ConfigHelpers::MA_MAIL_ALERT_TO_NAME)->AsWString();
                AddToSystemLog(TestMessage(outcome.Message, __LINE__, &recipients), Severity::NORMAL);
                return;
            }
            const std::u16string server = global->GetConstValue(ConfigHelpers::MA_SMTP_SERVER_NAME)->AsWString();
            const Vorsk::SmartPtr<Vorsk::MessageInfo> message = TestMessage(outcome.Message, __LINE__, &server);
            AddToSystemLog(message, Severity::ERROR);
            SetFailure(result, message);
        });
}

} // namespace Tolvan
