#pragma once
// The mail alert's tests: the SMTP recorder (python3-aiosmtpd), complete
// mail settings that name it, and what it received.

#include <KytoInstance/ConfigHelpers.h>

#include "MailTestServers.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace Tolvan::Testing::MailAlert {

using VorskNetwork::Testing::SMTPRecorderServer;

inline SMTPRecorderServer& Server()
{
    return SMTPRecorderServer::Instance();
}

// For a fixture's SetUp: skips without python3-aiosmtpd; otherwise the
// recorder runs and has received nothing yet.
inline void StartRecorder()
{
    if (!SMTPRecorderServer::Available())
        GTEST_SKIP() << "python3-aiosmtpd is not installed";
    ASSERT_TRUE(Server().Started()) << Server().Output();
    Server().Clear();
}

// Complete mail settings for the recorder, with `changes` over them.
inline std::map<std::u16string, std::string> Settings(const std::map<std::u16string, std::string>& changes = {})
{
    std::map<std::u16string, std::string> values = {
        {ConfigHelpers::MA_MAIL_ALERT_ON_ERROR_NAME, "errors"},
        {ConfigHelpers::MA_MAIL_ALERT_FROM_NAME, "kyto@alerts.test"},
        {ConfigHelpers::MA_MAIL_ALERT_TO_NAME, "admin@kyto.test"},
        {ConfigHelpers::MA_MAIL_ALERT_SUBJECT_NAME, "Kyto alert"},
        {ConfigHelpers::MA_SMTP_SERVER_NAME, "127.0.0.1"},
        {ConfigHelpers::MA_SMTP_PORT_NUMBER_NAME, std::to_string(Server().Port())},
        {ConfigHelpers::MA_SMTP_IDENTIFICATION_NAME, "kyto.test"},
    };
    for (const auto& [name, text] : changes)
        values[name] = text;
    return values;
}

// The bodies' last lines: the comments of the entries mailed.
inline std::vector<std::string> MailedComments()
{
    std::vector<std::string> comments;
    for (const auto& mail : Server().Transactions()) {
        std::string data = mail.data;
        while (!data.empty() && (data.back() == '\n' || data.back() == '\r'))
            data.pop_back();
        comments.push_back(data.substr(data.rfind('\n') + 1));
    }
    return comments;
}

} // namespace Tolvan::Testing::MailAlert
