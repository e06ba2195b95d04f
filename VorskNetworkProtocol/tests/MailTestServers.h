#pragma once
// The SMTP server of the SMTP client and mail alert tests: SMTPRecorder.py
// over python3-aiosmtpd, started once per test program.

#include "HTTPTestServers.h"

#include <VorskTestSupport.h>

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <sstream>
#include <thread>
#include <string>
#include <vector>

namespace VorskNetwork::Testing {

class SMTPRecorderServer {
public:
    static constexpr const char* PYTHON = "/usr/bin/python3";

    struct Transaction {
        std::string sender;
        std::vector<std::string> recipients;
        std::string data;
    };

    static bool Available()
    {
        static const bool available =
            ::access(PYTHON, X_OK) == 0 &&
            Vorsk::Testing::CommandOutput(std::string(PYTHON) + " -c 'import aiosmtpd; print(1)' 2>/dev/null") == "1\n";
        return available;
    }
    static SMTPRecorderServer& Instance()
    {
        static SMTPRecorderServer server;
        return server;
    }

    std::uint16_t Port() const { return m_Port; }
    bool Started() const { return m_Started; }
    std::string Output() const { return Vorsk::Testing::ReadFile(m_Folder.File("server.log")); }
    void Clear() const { Vorsk::Testing::WriteFile(m_Folder.File("transactions"), ""); }

    // The transactions accepted since the last Clear, in order.
    std::vector<Transaction> Transactions() const
    {
        std::vector<Transaction> transactions;
        std::istringstream lines(Vorsk::Testing::ReadFile(m_Folder.File("transactions")));
        for (std::string line; std::getline(lines, line);) {
            std::istringstream fields(line);
            std::string sender, recipients, data;
            fields >> sender >> recipients >> data;
            Transaction transaction{Unhex(sender), {}, Unhex(data)};
            std::istringstream list(recipients);
            for (std::string recipient; std::getline(list, recipient, ',');)
                transaction.recipients.push_back(Unhex(recipient));
            transactions.push_back(std::move(transaction));
        }
        return transactions;
    }

private:
    SMTPRecorderServer()
    {
        Clear();
        // The recorder binds a port of its own choosing and says which: a
        // port found free beforehand could be taken meanwhile by another
        // test program's server, which this program's tests would then
        // talk to (their mail recorded in that program's file).
        m_Process = std::make_unique<ChildProcess>(
            std::vector<std::string>{PYTHON, VORSK_SMTP_RECORDER, "0", m_Folder.File("transactions")},
            m_Folder.File("server.log"));
        m_Port = ListeningPort(m_Folder.File("server.log"), *m_Process);
        m_Started = m_Port != 0;
    }

    static std::string Unhex(const std::string& hex)
    {
        std::string bytes;
        for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
            bytes.push_back(static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
        return bytes;
    }

    Vorsk::Testing::ScratchDirectory m_Folder;
    std::uint16_t m_Port = 0;
    std::unique_ptr<ChildProcess> m_Process;
    bool m_Started = false;
};

// Tests that talk to the recorder: skipped without aiosmtpd, each starting
// with no transaction recorded.
class SMTPRecorderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!SMTPRecorderServer::Available())
            GTEST_SKIP() << "python3-aiosmtpd is not installed";
        ASSERT_TRUE(Server().Started()) << Server().Output();
        Server().Clear();
    }
    static SMTPRecorderServer& Server() { return SMTPRecorderServer::Instance(); }
};

// A POP3 server (dovecot-pop3d) on a loopback port, started once per test
// program with a generated configuration: plain login allowed, one
// passwd-file user USER whose Maildir holds MESSAGES (LF line ends, as
// stored; the server sends them with CR LF).
class DovecotServer {
public:
    static constexpr const char* PROGRAM = "/usr/sbin/dovecot";
    static constexpr const char* USER = "mia";
    static constexpr const char* PASSWORD = "pop secret";
    // The mail user: nobody, as dovecot serves no mail to root.
    static constexpr int MAIL_UID = 65534;

    static bool Available()
    {
        static const bool available = ::access(PROGRAM, X_OK) == 0 && ::geteuid() == 0 &&
                                      ::access("/usr/lib/dovecot/pop3", X_OK) == 0;
        return available;
    }
    static DovecotServer& Instance()
    {
        static DovecotServer server;
        return server;
    }

    // The stored messages, each as the file holds it.
    static const std::vector<std::string>& Messages()
    {
        static const std::vector<std::string> messages = [] {
            std::string big = "From: a@kyto.test\nSubject: big\n\n";
            for (int line = 0; big.size() < 5 * 1024 * 1024; ++line)
                big += "line " + std::to_string(line) + " " + std::string(60, 'x') + "\n";
            return std::vector<std::string>{
                "From: a@kyto.test\nSubject: one\n\nhello\n",
                "From: a@kyto.test\nSubject: dots\n\n.\n..two\n.three\nend.\n",
                big,
            };
        }();
        return messages;
    }

    std::uint16_t Port() const { return m_Port; }
    bool Started() const { return m_Started; }
    std::string Output() const { return Vorsk::Testing::ReadFile(m_Folder.File("dovecot.log")); }
    // Puts the messages back as they were stored (a test deletes).
    void Restore() const
    {
        const std::string cur = m_Folder.File("mail/" + std::string(USER) + "/cur");
        Vorsk::Testing::CommandOutput("rm -f " + cur + "/*");
        for (std::size_t i = 0; i < Messages().size(); ++i) {
            const std::string file = cur + "/" + std::to_string(1700000000 + i) + ".M" + std::to_string(i) + ".kyto:2,S";
            Vorsk::Testing::WriteFile(file, Messages()[i]);
            [[maybe_unused]] const int owned = ::chown(file.c_str(), MAIL_UID, MAIL_UID);
        }
    }

private:
    DovecotServer()
    {
        const std::string root = m_Folder.Path();
        ::chmod(root.c_str(), 0755);
        const std::string mail = root + "/mail/" + USER;
        Vorsk::Testing::CommandOutput("mkdir -p " + mail + "/cur " + mail + "/new " + mail + "/tmp " + root + "/run");
        Restore();
        Vorsk::Testing::CommandOutput("chown -R " + std::to_string(MAIL_UID) + ":" + std::to_string(MAIL_UID) + " " +
                                      root + "/mail");
        Vorsk::Testing::WriteFile(m_Folder.File("users"), std::string(USER) + ":{PLAIN}" + PASSWORD + ":" +
                                                              std::to_string(MAIL_UID) + ":" + std::to_string(MAIL_UID) +
                                                              "::" + mail + "::\n");
        const std::string config =
                                  "protocols = pop3\nlisten = 127.0.0.1\nbase_dir = " + root + "/run\nstate_dir = " +
                                      root + "/state\nlog_path = " + root + "/dovecot.log\nssl = no\n"
                                      "disable_plaintext_auth = no\nauth_mechanisms = plain\nauth_failure_delay = 0\nlogin_trusted_networks = 127.0.0.0/8\n"
                                      "mail_location = maildir:" + root + "/mail/%u\nfirst_valid_uid = 1\n"
                                      "passdb {\n  driver = passwd-file\n  args = scheme=PLAIN " + root + "/users\n}\n"
                                      "userdb {\n  driver = passwd-file\n  args = " + root + "/users\n}\n"
                                      "service pop3-login {\n  inet_listener pop3 {\n    address = 127.0.0.1\n"
                                      "    port = @PORT@\n  }\n}\n";
        m_Process = StartOnFreePort(
            [&](std::uint16_t port) {
                Vorsk::Testing::WriteFile(m_Folder.File("dovecot.conf"), WithPort(config, port));
                return std::make_unique<ChildProcess>(
                    std::vector<std::string>{PROGRAM, "-F", "-c", m_Folder.File("dovecot.conf")},
                    m_Folder.File("master.log"));
            },
            m_Port);
        m_Started = m_Process != nullptr;
    }

    Vorsk::Testing::ScratchDirectory m_Folder;
    std::uint16_t m_Port = 0;
    std::unique_ptr<ChildProcess> m_Process;
    bool m_Started = false;
};

} // namespace VorskNetwork::Testing
