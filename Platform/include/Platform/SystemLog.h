#pragma once
// The system log (syslog): RFC 3164 datagrams to the local log socket,
// /dev/log, or the socket KYTO_SYSLOG_SOCKET names (read when the sender
// is made). A datagram is "<PRI>Mmm dd hh:mm:ss TAG: TEXT", as logger(1)
// writes to a local socket; control characters of the tag and the text
// become spaces, and the text is data, never a format.
//
// A message is sent without waiting: one the log socket cannot take at once
// (its reader is slow or gone) is dropped and counted, so that no caller is
// held up by the machine's log; the next message sent says how many were
// dropped before it.

#include <Platform/PlatformExport.h>

#include <cstdint>
#include <mutex>
#include <string>

namespace Platform {

enum SyslogSeverity : std::int32_t {
    SYSLOG_EMERGENCY = 0,
    SYSLOG_ALERT = 1,
    SYSLOG_CRITICAL = 2,
    SYSLOG_ERROR = 3,
    SYSLOG_WARNING = 4,
    SYSLOG_NOTICE = 5,
    SYSLOG_INFORMATIONAL = 6,
    SYSLOG_DEBUG = 7,
};

inline constexpr std::int32_t SYSLOG_FACILITY_DAEMON = 3;

class PLATFORM_EXPORT SystemLog {
public:
    // Messages under `tag` (UTF-8), of `facility`.
    explicit SystemLog(std::string tag, std::int32_t facility = SYSLOG_FACILITY_DAEMON);
    ~SystemLog();
    SystemLog(const SystemLog&) = delete;
    SystemLog& operator=(const SystemLog&) = delete;

    // Sends one message (UTF-8) without waiting; reconnects once when the
    // log socket was replaced. 0 or an errno value (EAGAIN for a message
    // dropped because the socket could not take it at once). Safe from
    // several threads.
    int Send(SyslogSeverity severity, const std::string& text);

    // The messages dropped so far.
    std::uint64_t Dropped() const;

    // The datagram Send would write at the current time.
    std::string Format(SyslogSeverity severity, const std::string& text) const;

private:
    int Connect();

    const std::string m_Tag;
    const std::int32_t m_Facility;
    const std::string m_SocketPath;
    mutable std::mutex m_Lock;
    int m_Socket = -1;
    std::uint64_t m_Dropped = 0;
    // Dropped since a message was last sent.
    std::uint64_t m_DroppedUnsaid = 0;
};

} // namespace Platform
