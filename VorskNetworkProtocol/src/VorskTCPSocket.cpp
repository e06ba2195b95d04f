/*
 * Owns one socket descriptor and moves bytes over it within time limits. Unwatched, the calls
 * block and the kernel's time-out options bound them; watched, they are made without waiting and
 * WaitWatched does the waiting, so that a deadline or a wake descriptor can end it. Derived
 * classes hand in the descriptor through SetHandle, which also closes it on destruction.
 */
#include <VorskNetworkProtocol/VorskTCPSocket.h>

#include "VorskSocketWait.h"
#include "VorskTCPSocketErrors.h"

#include <netinet/in.h>
#include <poll.h>
#include <netinet/tcp.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>

namespace VorskNetwork {

namespace {

// A time-out option's value; 0 (no limit) for 0 or less.
timeval TimeoutValue(std::int32_t milliseconds)
{
    if (milliseconds <= 0)
        return timeval{0, 0};
    // 2500 ms becomes 2 s and 500000 microseconds; the microsecond field has to stay below one
    // million.
    return timeval{milliseconds / 1000, static_cast<suseconds_t>(milliseconds % 1000) * 1000};
}

} // namespace

TCPSocket::TCPSocket(std::int32_t receiveTimeout, std::int32_t sendTimeout)
    : m_ReceiveTimeout(receiveTimeout), m_SendTimeout(sendTimeout)
{
}

TCPSocket::~TCPSocket() { SetHandle(-1); }

// Takes ownership of the new handle and closes the old one first, so the argument must not be the
// descriptor already held. Passing -1 just closes.
void TCPSocket::SetHandle(int handle) noexcept
{
    if (m_Handle >= 0)
        ::close(m_Handle);
    m_Handle = handle;
}

void TCPSocket::ApplyTimeouts(int handle) const
{
    const timeval send = TimeoutValue(m_SendTimeout);
    const timeval receive = TimeoutValue(m_ReceiveTimeout);
    if (::setsockopt(handle, SOL_SOCKET, SO_SNDTIMEO, &send, sizeof send) != 0 ||
        ::setsockopt(handle, SOL_SOCKET, SO_RCVTIMEO, &receive, sizeof receive) != 0)
        VORSK_THROW_SOCKET_ERROR(Detail::SocketCall::ConnectOption, errno);
}

// Only records the bounds, which the next Receive or Send reads. The destructor closes the socket
// alone, so the wake descriptor stays the caller's to close.
void TCPSocket::Watch(int wakeHandle, const Deadline& deadline)
{
    m_WakeHandle = wakeHandle;
    m_Deadline = deadline;
}

std::uint32_t TCPSocket::Receive(void* buffer, std::uint32_t size)
{
    // A watched socket takes what is there without waiting, and waits
    // itself, within its time-out and the watch's bounds; an unwatched one
    // lets the receive time-out option bound the call. The deadline holds
    // even for bytes that keep coming: a trickle cannot outlast it.
    const int flags = IsWatched() ? MSG_DONTWAIT : 0;
    if (m_Deadline && std::chrono::steady_clock::now() >= *m_Deadline)
        VORSK_THROW_SOCKET_ERROR(Detail::SocketCall::Receive, ETIMEDOUT);
    for (;;) {
        const ssize_t received = ::recv(m_Handle, buffer, size, flags);
        // May be fewer bytes than asked for; 0 for a non-zero size means the peer has closed its
        // side.
        if (received >= 0)
            return static_cast<std::uint32_t>(received);
        if (errno == EINTR)
            continue;
        // Unwatched, EAGAIN means that the receive time-out option ran out; it falls through to
        // the throw below and is raised as a time-out.
        if (IsWatched() && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            Detail::WaitWatched(m_Handle, POLLIN, m_WakeHandle,
                                Detail::Earlier(Detail::DeadlineAfter(m_ReceiveTimeout), m_Deadline),
                                Detail::SocketCall::Receive);
            continue;
        }
        VORSK_THROW_SOCKET_ERROR(Detail::SocketCall::Receive, errno);
    }
}

// Returns only once the whole buffer has been handed to the kernel, hence the result is `size`. An
// exception may come after part of it was sent, and does not tell how much. MSG_NOSIGNAL turns the
// SIGPIPE of a closed connection into an EPIPE error.
std::uint32_t TCPSocket::Send(const void* buffer, std::uint32_t size)
{
    const char* next = static_cast<const char*>(buffer);
    std::uint32_t left = size;
    const int flags = MSG_NOSIGNAL | (IsWatched() ? MSG_DONTWAIT : 0);
    if (m_Deadline && std::chrono::steady_clock::now() >= *m_Deadline)
        VORSK_THROW_SOCKET_ERROR(Detail::SocketCall::Send, ETIMEDOUT);
    while (left > 0) {
        const ssize_t sent = ::send(m_Handle, next, left, flags);
        if (sent < 0) {
            if (errno == EINTR)
                continue;
            if (IsWatched() && (errno == EAGAIN || errno == EWOULDBLOCK)) {
                // The send time-out starts anew for each wait, so a large buffer may take longer
                // in total while bytes keep moving; the watch's deadline stays fixed.
                Detail::WaitWatched(m_Handle, POLLOUT, m_WakeHandle,
                                    Detail::Earlier(Detail::DeadlineAfter(m_SendTimeout), m_Deadline),
                                    Detail::SocketCall::Send);
                continue;
            }
            VORSK_THROW_SOCKET_ERROR(Detail::SocketCall::Send, errno);
        }
        next += sent;
        left -= static_cast<std::uint32_t>(sent);
    }
    return size;
}

void TCPSocket::SetNoDelay(bool noDelay)
{
    const int value = noDelay ? 1 : 0;
    if (::setsockopt(m_Handle, IPPROTO_TCP, TCP_NODELAY, &value, sizeof value) != 0)
        VORSK_THROW_SOCKET_ERROR(Detail::SocketCall::NoDelay, errno);
}

// A closed connection with nothing left to read gives false, as does a failing ioctl, so false
// does not mean that the peer is still there.
bool TCPSocket::IsReceivable() const
{
    int waiting = 0;
    return ::ioctl(m_Handle, FIONREAD, &waiting) == 0 && waiting > 0;
}

} // namespace VorskNetwork
