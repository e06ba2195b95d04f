#include <VorskNetworkProtocol/VorskLogToMail.h>

#include "VorskProtocolErrors.h"

#include <VorskNetworkProtocol/VorskNetworkProtocolExceptions.h>
#include <VorskNetworkProtocol/VorskSMTPProtocol.h>
#include <VorskNetworkProtocol/VorskTCPActiveSocket.h>

#include <VorskNetworkHelper/VorskEmailAddress.h>
#include <VorskNetworkHelper/VorskIP.h>
#include <VorskNetworkHelper/VorskMIMESection.h>
#include <VorskNetworkHelper/VorskSMTPMailMessage.h>

#include <VorskFile/VorskMemoryBuffer.h>

#include <VorskCharset/VorskConvert.h>

#include <sys/socket.h>

#include <deque>
#include <map>
#include <thread>
#include <utility>

namespace VorskNetwork {

namespace {

constexpr char MAIL_CONTENT_TYPE[] = "text/plain; charset=utf-8";
constexpr std::uint32_t BODY_CHUNK_SIZE = 1024;
// Kinds remembered for the one-per-minute rule before stale ones are
// forgotten.
constexpr std::size_t MAX_KINDS = 10000;
// The severity of a kind whose line came without an entry.
constexpr std::int32_t NO_SEVERITY = -1;

class SteadyClock final : public LogToMail::Clock {
public:
    LogToMail::TimePoint Now() const override { return std::chrono::steady_clock::now(); }
    void WaitUntil(std::condition_variable& wake, std::unique_lock<std::mutex>& lock,
                   LogToMail::TimePoint deadline) const override
    {
        wake.wait_until(lock, deadline);
    }
};

const std::u16string& SeverityName(std::int32_t severity)
{
    using Entry = Vorsk::LogEntryCallInterface;
    static const std::u16string none;
    switch (severity) {
    case Entry::NORMAL:
        return Entry::NAME_NORMAL;
    case Entry::IMPORTANT:
        return Entry::NAME_IMPORTANT;
    case Entry::WARNING:
        return Entry::NAME_WARNING;
    case Entry::ERROR:
        return Entry::NAME_AN_ERROR;
    case Entry::FATAL:
        return Entry::NAME_FATAL;
    default:
        return none;
    }
}

std::string Utf8(const std::u16string& text)
{
    std::string utf8;
    VorskCharset::Conv::Convert(Vorsk::CHARSET_UCS2LE, Vorsk::CHARSET_UTF8, text, utf8);
    return utf8;
}

} // namespace

LogToMail::Clock::~Clock() = default;

struct LogToMail::Settings {
    EmailAddress sender;
    std::vector<EmailAddress> recipients;
    std::string subject;
    std::u16string server;
    std::uint16_t port = 0;
    std::string identification;
    std::u16string userName;
    std::u16string password;

    std::unique_ptr<SMTPMailMessage> Compose(const std::u16string& body) const
    {
        const std::string utf8 = Utf8(body);
        Vorsk::SmartPtr<Vorsk::BinaryStreamBuf> buffer(
            new VorskFile::MemoryBuffer(utf8.data(), static_cast<std::uint32_t>(utf8.size()), BODY_CHUNK_SIZE));
        return std::make_unique<SMTPMailMessage>(sender, recipients, subject, buffer, MAIL_CONTENT_TYPE);
    }
};

// The queue, the one-per-minute rule and the thread that delivers.
struct LogToMail::Sender {
    using Kind = std::pair<std::int32_t, std::u16string>;
    struct KindState {
        bool mailed = false;
        TimePoint lastMailed;
        std::uint64_t notMailed = 0;
        std::uint64_t dropped = 0;
    };
    struct Mail {
        std::unique_ptr<SMTPMailMessage> message;
        Kind kind;
    };

    mutable std::mutex mutex;
    std::condition_variable wake;
    mutable std::condition_variable idle;
    Settings settings;
    std::shared_ptr<const Clock> clock;
    std::size_t capacity;
    std::deque<Mail> queue;
    std::map<Kind, KindState> kinds;
    // Set when a count began: the summary falls due a period later.
    bool summaryArmed = false;
    TimePoint summaryDue;
    Statistics statistics;
    bool stopping = false;
    bool delivering = false;
    // The connection being delivered over, for the destructor to cut.
    int connectedHandle = -1;
    std::thread thread;

    void Arm(TimePoint now)
    {
        if (!summaryArmed) {
            summaryArmed = true;
            summaryDue = now + PERIOD;
            wake.notify_all();
        }
    }

    bool Idle() const { return queue.empty() && !delivering && !(summaryArmed && clock->Now() >= summaryDue); }

    void Forget(TimePoint now)
    {
        for (auto it = kinds.begin(); it != kinds.end();)
            if (it->second.notMailed == 0 && it->second.dropped == 0 && now - it->second.lastMailed >= PERIOD)
                it = kinds.erase(it);
            else
                ++it;
    }

    std::u16string SummaryBody(const std::u16string& header)
    {
        std::u16string body = header + u"\nAlerts not mailed in the last minute:\n";
        for (auto& [kind, state] : kinds) {
            if (state.notMailed == 0 && state.dropped == 0)
                continue;
            const std::string counts = ": " + std::to_string(state.notMailed) + " entries not mailed, " +
                                       std::to_string(state.dropped) + " mails dropped\n";
            body += (kind.first == NO_SEVERITY ? std::u16string(u"-") : SeverityName(kind.first)) + u" " +
                    kind.second + std::u16string(counts.begin(), counts.end());
            state.notMailed = 0;
            state.dropped = 0;
        }
        return body;
    }

    void Deliver(const SMTPMailMessage& message, std::unique_lock<std::mutex>& lock)
    {
        const std::u16string server = settings.server;
        const std::uint16_t port = settings.port;
        const std::string identification = settings.identification;
        delivering = true;
        lock.unlock();
        bool delivered = false;
        try {
            const IP address(server);
            Vorsk::SmartPtr<TCPSocket> socket(
                new TCPActiveSocket(address, port, Protocol::SOCKET_TIMEOUT, Protocol::SOCKET_TIMEOUT));
            socket->Connect();
            bool cut = false;
            {
                const std::lock_guard<std::mutex> guard(mutex);
                cut = stopping;
                connectedHandle = socket->GetHandle();
            }
            if (!cut) {
                socket->SetNoDelay(true);
                Vorsk::SmartPtr<SMTPProtocol> client(new SMTPProtocol(socket, identification));
                client->SendMail(message);
                delivered = true;
            }
        } catch (...) {
            // Refusals, network failures, even a failing allocation: the
            // sender thread must live on, and the failure is counted.
        }
        lock.lock();
        connectedHandle = -1;
        delivering = false;
        ++(delivered ? statistics.mailed : statistics.failed);
    }

    void Run()
    {
        std::unique_lock<std::mutex> lock(mutex);
        while (!stopping) {
            if (!queue.empty()) {
                Mail mail = std::move(queue.front());
                queue.pop_front();
                Deliver(*mail.message, lock);
            } else if (summaryArmed && clock->Now() >= summaryDue) {
                summaryArmed = false;
                ++statistics.summaries;
                const std::u16string body = SummaryBody(header);
                std::unique_ptr<SMTPMailMessage> summary;
                if (!settings.sender.Address().empty())
                    summary = settings.Compose(body);
                if (summary)
                    Deliver(*summary, lock);
                else
                    ++statistics.failed;
            } else if (summaryArmed) {
                idle.notify_all();
                clock->WaitUntil(wake, lock, summaryDue);
            } else {
                idle.notify_all();
                wake.wait(lock);
            }
        }
        idle.notify_all();
    }

    // "#Version" and "#Server" lines of the sink's log, for summaries.
    std::u16string header;
};

LogToMail::LogToMail(const std::string& sender, const std::vector<std::string>& recipients,
                     const std::string& subject, const std::u16string& smtpServer, std::uint16_t smtpPort,
                     const std::string& identification, const std::u16string& userName,
                     const std::u16string& password, std::size_t queueSize, std::shared_ptr<const Clock> clock)
    : BaseLog(false), m_Sender(std::make_unique<Sender>())
{
    Settings& settings = m_Sender->settings;
    settings.sender = EmailAddress(sender);
    settings.recipients.reserve(recipients.size());
    for (const std::string& recipient : recipients)
        settings.recipients.emplace_back(recipient);
    settings.subject = subject;
    settings.server = smtpServer;
    settings.port = smtpPort;
    settings.identification = identification;
    settings.userName = userName;
    settings.password = password;
    m_Sender->clock = clock ? std::move(clock) : std::make_shared<SteadyClock>();
    m_Sender->capacity = std::max<std::size_t>(queueSize, 1);
    m_Sender->thread = std::thread([sender = m_Sender.get()] { sender->Run(); });
}

LogToMail::~LogToMail()
{
    {
        const std::lock_guard<std::mutex> lock(m_Sender->mutex);
        m_Sender->stopping = true;
        // A server that never answers would hold the thread for the socket's
        // time-outs: the connection is cut instead.
        if (m_Sender->connectedHandle >= 0)
            ::shutdown(m_Sender->connectedHandle, SHUT_RDWR);
    }
    m_Sender->wake.notify_all();
    m_Sender->thread.join();
}

void LogToMail::From(const std::string& sender)
{
    const std::lock_guard<std::mutex> lock(m_Sender->mutex);
    m_Sender->settings.sender = EmailAddress(sender);
}

void LogToMail::To(const std::vector<std::string>& recipients)
{
    std::vector<EmailAddress> addresses;
    addresses.reserve(recipients.size());
    for (const std::string& recipient : recipients)
        addresses.emplace_back(recipient);
    const std::lock_guard<std::mutex> lock(m_Sender->mutex);
    m_Sender->settings.recipients = std::move(addresses);
}

void LogToMail::Subject(const std::string& subject)
{
    const std::lock_guard<std::mutex> lock(m_Sender->mutex);
    m_Sender->settings.subject = subject;
}

void LogToMail::SMTPServer(const std::u16string& server)
{
    const std::lock_guard<std::mutex> lock(m_Sender->mutex);
    m_Sender->settings.server = server;
}

void LogToMail::SMTPPortNumber(std::uint16_t port)
{
    const std::lock_guard<std::mutex> lock(m_Sender->mutex);
    m_Sender->settings.port = port;
}

void LogToMail::SMTPIdentification(const std::string& identification)
{
    const std::lock_guard<std::mutex> lock(m_Sender->mutex);
    m_Sender->settings.identification = identification;
}

void LogToMail::SMTPUserName(const std::u16string& userName)
{
    const std::lock_guard<std::mutex> lock(m_Sender->mutex);
    m_Sender->settings.userName = userName;
}

void LogToMail::SMTPPassword(const std::u16string& password)
{
    const std::lock_guard<std::mutex> lock(m_Sender->mutex);
    m_Sender->settings.password = password;
}

LogToMail::SMTPTestResult LogToMail::TestSMTPSettings() const
{
    Settings settings;
    {
        const std::lock_guard<std::mutex> lock(m_Sender->mutex);
        settings = m_Sender->settings;
    }
    try {
        Vorsk::SmartPtr<SMTPProtocol> client(new SMTPProtocol(settings.server, settings.port, settings.userName,
                                                              settings.password, settings.identification));
        return SMTPTestSucceeded;
    } catch (const NetworkHostNotFoundException&) {
        return SMTPTestServerNotFound;
    } catch (const TCPSocketConnectException&) {
        return SMTPTestConnectFailed;
    } catch (const NetworkAccessDenied&) {
        return SMTPTestAccessDenied;
    } catch (const Vorsk::Exception&) {
        return SMTPTestError;
    }
}

LogToMail::Statistics LogToMail::GetStatistics() const
{
    const std::lock_guard<std::mutex> lock(m_Sender->mutex);
    return m_Sender->statistics;
}

bool LogToMail::WaitIdle(std::chrono::milliseconds timeout) const
{
    std::unique_lock<std::mutex> lock(m_Sender->mutex);
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!m_Sender->Idle()) {
        // The summary's clock may be moved by hand: the sender is woken to
        // look at it again.
        m_Sender->wake.notify_all();
        if (m_Sender->idle.wait_until(lock, std::min(deadline, std::chrono::steady_clock::now() +
                                                                   std::chrono::milliseconds(20))) ==
                std::cv_status::timeout &&
            std::chrono::steady_clock::now() >= deadline)
            return m_Sender->Idle();
    }
    return true;
}

void LogToMail::vOutputLine(const std::u16string& line, const Vorsk::SmartPtr<Vorsk::LogEntryCallInterface>& entry)
{
    if (IsHeaderPending())
        return;
    const std::int32_t severity = entry.Get() != nullptr ? entry->GetSeverity() : NO_SEVERITY;
    std::u16string header = BaseLog::HEADER_VERSION + GetVersion() + u"\n" + BaseLog::HEADER_SERVER + GetServer() + u"\n";

    Sender& sender = *m_Sender;
    Settings settings;
    Sender::Kind kind(severity, entry.Get() != nullptr ? entry->GetComment() : line);
    {
        const std::lock_guard<std::mutex> lock(sender.mutex);
        if (sender.settings.sender.Address().empty())
            VORSK_PROTOCOL_THROW(InvalidFromFieldException, ProtocolMessages::SMTP_SYNTAX_ERROR);
        sender.header = header;
        const TimePoint now = sender.clock->Now();
        if (sender.kinds.size() >= MAX_KINDS)
            sender.Forget(now);
        Sender::KindState& state = sender.kinds[kind];
        if (state.mailed && now - state.lastMailed < PERIOD) {
            ++state.notMailed;
            ++sender.statistics.notMailed;
            sender.Arm(now);
            return;
        }
        state.mailed = true;
        state.lastMailed = now;
        settings = sender.settings;
    }

    std::u16string body = std::move(header);
    if (entry.Get() != nullptr)
        body += u"#Severity: " + SeverityName(severity) + u"\n";
    body += u"\n";
    body += line;
    Sender::Mail mail{settings.Compose(body), std::move(kind)};

    const std::lock_guard<std::mutex> lock(sender.mutex);
    if (sender.queue.size() >= sender.capacity) {
        const auto found = sender.kinds.find(sender.queue.front().kind);
        if (found != sender.kinds.end())
            ++found->second.dropped;
        ++sender.statistics.dropped;
        sender.queue.pop_front();
        sender.Arm(sender.clock->Now());
    }
    sender.queue.push_back(std::move(mail));
    sender.wake.notify_all();
}

} // namespace VorskNetwork
