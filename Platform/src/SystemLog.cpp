/*
 * Sends text to the local syslog socket as one datagram per message. The constructor only fixes
 * the tag, facility and socket path; the socket is opened by the first send and replaced when its
 * peer has gone. Send formats the record and, where needed, calls Connect, all under the lock that
 * also guards the drop counters. Failures come back as errno values, with 0 for success.
 */
#include <Platform/SystemLog.h>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>

namespace Platform {

namespace SystemLogDetail {

std::string SocketPath()
{
    const char* path = std::getenv("KYTO_SYSLOG_SOCKET");
    return path != nullptr && *path != '\0' ? path : "/dev/log";
}

// Control characters (C0, DEL) as spaces: a message stays one record.
std::string Printable(const std::string& text)
{
    std::string result = text;
    for (char& c : result)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
            c = ' ';
    return result;
}

} // namespace SystemLogDetail

SystemLog::SystemLog(std::string tag, std::int32_t facility)
    : m_Tag(SystemLogDetail::Printable(tag)), m_Facility(facility), m_SocketPath(SystemLogDetail::SocketPath())
{
}

SystemLog::~SystemLog()
{
    if (m_Socket >= 0)
        ::close(m_Socket);
}

std::string SystemLog::Format(SyslogSeverity severity, const std::string& text) const
{
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    ::localtime_r(&now, &local);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%b %e %H:%M:%S", &local);
    // The priority holds the facility above three severity bits: facility 1 with severity 6 gives
    // 1 * 8 + 6, so the record starts with <14>.
    return "<" + std::to_string(m_Facility * 8 + (severity & 7)) + ">" + stamp + " " + m_Tag + ": " +
           SystemLogDetail::Printable(text);
}

int SystemLog::Connect()
{
    if (m_Socket >= 0)
        ::close(m_Socket);
    m_Socket = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (m_Socket < 0)
        return errno;
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (m_SocketPath.size() >= sizeof address.sun_path)
        return ENAMETOOLONG;
    std::memcpy(address.sun_path, m_SocketPath.c_str(), m_SocketPath.size() + 1);
    if (::connect(m_Socket, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        const int error = errno;
        ::close(m_Socket);
        m_Socket = -1;
        return error;
    }
    return 0;
}

int SystemLog::Send(SyslogSeverity severity, const std::string& text)
{
    std::lock_guard<std::mutex> hold(m_Lock);
    const std::string datagram =
        Format(severity, m_DroppedUnsaid == 0
                             ? text
                             : text + " (" + std::to_string(m_DroppedUnsaid) + " messages before this one were dropped)");
    // A kept socket may point at a daemon that has since restarted, so a second try runs on a
    // fresh connection.
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (m_Socket < 0 || attempt > 0)
            if (const int error = Connect())
                return error;
        if (::send(m_Socket, datagram.data(), datagram.size(), MSG_NOSIGNAL | MSG_DONTWAIT) >= 0) {
            m_DroppedUnsaid = 0;
            return 0;
        }
        // A full receiver queue drops the message instead of blocking the caller. The unsaid count
        // goes out with the next message that gets through and then restarts at zero, while the
        // total keeps growing.
        if (errno == EAGAIN || errno == EWOULDBLOCK) {
            ++m_Dropped;
            ++m_DroppedUnsaid;
            return EAGAIN;
        }
        if (errno != ECONNREFUSED && errno != ENOTCONN && errno != EPIPE)
            return errno;
    }
    return errno;
}

std::uint64_t SystemLog::Dropped() const
{
    std::lock_guard<std::mutex> hold(m_Lock);
    return m_Dropped;
}

} // namespace Platform
