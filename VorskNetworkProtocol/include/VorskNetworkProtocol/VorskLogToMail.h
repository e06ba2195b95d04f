#pragma once
// LogToMail: a log sink that mails its entries to the administrators.
//
// Each entry line (never the header lines) becomes one mail, whose UTF-8
// text/plain body is, each piece ended by a single LF:
//     #Version: <the log's version>
//     #Server: <the log's server>
//     #Severity: <NORMAL .. FATAL, empty for another value>   (only with an entry)
//     <empty line>
//     <the line, with no line end>
//
// Mailing never stalls logging. vOutputLine composes the mail on the
// caller's thread (an empty sender address raises InvalidFromFieldException
// there) and queues it for the sink's one sender thread, which delivers
// each mail over a new SMTP connection (greeting, EHLO, the transactions,
// no QUIT) to the server the settings name when it is sent. Delivery
// failures (no server, refusals, 501, 552, time-outs) end on that thread,
// swallowed and counted.
//
// At most one mail per kind of entry (its severity and comment) per
// minute: further entries of the kind are counted, not mailed. When the
// queue is full its oldest mail is dropped and counted. A minute that
// started with such a count ends in one summary mail, listing per kind the
// entries not mailed and the mails dropped.
//
// The settings may change at any time (they are guarded); they apply to
// the mails composed, and the connections made, afterwards. The user name
// and password are kept for the SMTP client, which never sends them. The
// destructor cuts a delivery in progress short, drops the mails still
// queued and stops the thread.

#include <VorskCore/VorskBaseLog.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace VorskNetwork {

class LogToMail : public Vorsk::BaseLog {
public:
    enum SMTPTestResult : std::int32_t {
        SMTPTestSucceeded = 0,      // reached, greeted, answered EHLO
        SMTPTestServerNotFound = 1, // the name cannot be resolved
        SMTPTestConnectFailed = 2,  // the TCP connection failed
        SMTPTestAccessDenied = 3,   // NetworkAccessDenied
        SMTPTestError = 4           // any other error of the library family
    };

    using TimePoint = std::chrono::steady_clock::time_point;

    // The time the one-mail-per-minute rule reads, and how the sender
    // thread waits for a summary to fall due. The default is the steady
    // clock; tests give one they move by hand.
    class Clock {
    public:
        virtual ~Clock();
        virtual TimePoint Now() const = 0;
        // Waits on `wake` (with `lock` held) until woken or until `deadline`
        // on this clock; may return early.
        virtual void WaitUntil(std::condition_variable& wake, std::unique_lock<std::mutex>& lock,
                               TimePoint deadline) const = 0;
    };

    struct Statistics {
        std::uint64_t mailed = 0;    // mails the server accepted, summaries included
        std::uint64_t failed = 0;    // mails whose delivery failed
        std::uint64_t notMailed = 0; // entries held back by the one-per-minute rule
        std::uint64_t dropped = 0;   // mails dropped from a full queue
        std::uint64_t summaries = 0; // summary mails composed
    };

    static constexpr std::size_t DEFAULT_QUEUE_SIZE = 1000;
    static constexpr std::chrono::seconds PERIOD{60};

    LogToMail(const std::string& sender, const std::vector<std::string>& recipients, const std::string& subject,
              const std::u16string& smtpServer, std::uint16_t smtpPort, const std::string& identification,
              const std::u16string& userName, const std::u16string& password,
              std::size_t queueSize = DEFAULT_QUEUE_SIZE, std::shared_ptr<const Clock> clock = nullptr);
    ~LogToMail() override;

    void From(const std::string& sender);
    void To(const std::vector<std::string>& recipients);
    void Subject(const std::string& subject);
    void SMTPServer(const std::u16string& server);
    void SMTPPortNumber(std::uint16_t port);
    void SMTPIdentification(const std::string& identification);
    void SMTPUserName(const std::u16string& userName);
    void SMTPPassword(const std::u16string& password);

    // Connects, reads the greeting, sends EHLO and lets go: no mail, and
    // neither sender nor recipients are checked. Runs on the caller's
    // thread. Exceptions outside the library family pass through.
    SMTPTestResult TestSMTPSettings() const;

    Statistics GetStatistics() const;
    // Waits until no mail is queued or being delivered and no summary is
    // due on the clock; false when `timeout` (real time) passed first.
    bool WaitIdle(std::chrono::milliseconds timeout) const;

protected:
    void vOutputLine(const std::u16string& line, const Vorsk::SmartPtr<Vorsk::LogEntryCallInterface>& entry) override;

private:
    struct Settings;
    struct Sender;

    std::unique_ptr<Sender> m_Sender;
};

} // namespace VorskNetwork
