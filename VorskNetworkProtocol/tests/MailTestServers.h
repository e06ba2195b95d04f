#pragma once
// The SMTP server of the SMTP client and mail alert tests: SMTPRecorder.py
// over python3-aiosmtpd, started once per test program.

#include "HTTPTestServers.h"

#include <VorskTestSupport.h>

#include <unistd.h>

#include <sstream>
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
        m_Port = FreeLoopbackPort();
        m_Process = std::make_unique<ChildProcess>(
            std::vector<std::string>{PYTHON, VORSK_SMTP_RECORDER, std::to_string(m_Port),
                                     m_Folder.File("transactions")},
            m_Folder.File("server.log"));
        m_Started = WaitForPort(m_Port, *m_Process);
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

} // namespace VorskNetwork::Testing
