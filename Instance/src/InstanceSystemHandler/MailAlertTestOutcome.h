#pragma once
// What a test of the mail alert's SMTP settings (request 28) reports for
// each answer of the mail alert's connection test.

#include <KytoInstance/KytoInstanceExport.h>

#include <cstdint>

namespace Tolvan::MailAlertTest {

struct Outcome {
    // The INSTANCE message logged, and answered when Failed; NONE for an
    // answer the test does not report.
    std::int32_t Message;
    bool Failed;
};

constexpr std::int32_t NONE = -1;

// The outcome of a VorskNetwork::LogToMail::SMTPTestResult value: success
// is message 106 (the test mail sent); a server not found 141, a failed
// connection 140, a refused access 139 and any other error 142, each a
// failure; another value is nothing at all.
KYTOINSTANCE_EXPORT Outcome OutcomeOf(std::int32_t smtpTestResult) noexcept;

} // namespace Tolvan::MailAlertTest
