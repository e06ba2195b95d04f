#pragma once
// The system log (syslog): RFC 3164 datagrams to the local log socket,
// /dev/log, or the socket KYTO_SYSLOG_SOCKET names (read when the sender
// is made). A datagram is "<PRI>Mmm dd hh:mm:ss TAG: TEXT", as logger(1)
// writes to a local socket; control characters of the tag and the text
// become spaces, and the text is data, never a format.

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

    // Sends one message (UTF-8); reconnects once when the log socket was
    // replaced. 0 or an errno value. Safe from several threads.
    int Send(SyslogSeverity severity, const std::string& text);

    // The datagram Send would write at the current time.
    std::string Format(SyslogSeverity severity, const std::string& text) const;

private:
    int Connect();

    const std::string m_Tag;
    const std::int32_t m_Facility;
    const std::string m_SocketPath;
    std::mutex m_Lock;
    int m_Socket = -1;
};

} // namespace Platform
