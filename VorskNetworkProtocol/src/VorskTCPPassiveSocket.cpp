/*
 * Listens on a port chosen by the system and accepts a single peer. The constructor binds, reads
 * the port back and listens, so the port is known and peers can queue before Connect is called.
 * Connect then waits, drops connections from addresses other than the expected one, and puts the
 * accepted connection in the listener's place. After that the inherited handle is the connection,
 * and a further Connect fails with EISCONN.
 */
#include <VorskNetworkProtocol/VorskTCPPassiveSocket.h>

#include "VorskSocketWait.h"
#include "VorskTCPSocketErrors.h"

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

namespace VorskNetwork {

using Detail::SocketCall;

TCPPassiveSocket::TCPPassiveSocket() : TCPPassiveSocket(10000, 10000) {}

TCPPassiveSocket::TCPPassiveSocket(std::int32_t receiveTimeout, std::int32_t sendTimeout)
    : TCPPassiveSocket(IP(), IP(), receiveTimeout, sendTimeout)
{
}

TCPPassiveSocket::TCPPassiveSocket(const IP& localAddress, const IP& expectedPeer, std::int32_t receiveTimeout,
                                   std::int32_t sendTimeout)
    : TCPSocket(receiveTimeout, sendTimeout), m_ExpectedPeer(expectedPeer)
{
    // Non-blocking, so that an accept after the wait never blocks when the
    // peer has gone in between; the accepted connection blocks.
    const int handle = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (handle < 0)
        VORSK_THROW_SOCKET_ERROR(SocketCall::Connect, errno);
    // Held from here on: a failure below closes it with the base object.
    SetHandle(handle);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    // Port 0 lets the system pick a free port; getsockname below overwrites this structure with
    // the one it chose.
    local.sin_port = 0;
    local.sin_addr = localAddress.GetAddress();
    if (::bind(handle, reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0)
        VORSK_THROW_SOCKET_ERROR(SocketCall::Connect, errno);
    socklen_t length = sizeof local;
    if (::getsockname(handle, reinterpret_cast<sockaddr*>(&local), &length) == 0)
        SetLocalPort(ntohs(local.sin_port));
    if (::listen(handle, SOMAXCONN) != 0)
        VORSK_THROW_SOCKET_ERROR(SocketCall::Connect, errno);
    ApplyTimeouts(handle);
}

TCPPassiveSocket::~TCPPassiveSocket() = default;

void TCPPassiveSocket::Connect()
{
    if (m_Accepted)
        VORSK_THROW_SOCKET_ERROR(SocketCall::Connect, EISCONN);
    // Set once, before the loop, so that dropped peers use up the same time: with 10000 ms and a
    // stranger turned away after 4000 ms, 6000 ms are left for the expected peer.
    const Detail::SocketDeadline deadline = Detail::DeadlineAfter(GetReceiveTimeout());
    const bool anyPeer = m_ExpectedPeer.ToLong() == INADDR_ANY;
    for (;;) {
        if (!Detail::WaitForSocket(GetHandle(), POLLIN, deadline, SocketCall::Accept))
            VORSK_THROW_SOCKET_ERROR(SocketCall::Accept, ETIMEDOUT);
        sockaddr_in peer{};
        socklen_t length = sizeof peer;
        const int connection = ::accept4(GetHandle(), reinterpret_cast<sockaddr*>(&peer), &length, SOCK_CLOEXEC);
        if (connection < 0) {
            // Nobody after all (the peer left before we took it), or a
            // signal: wait on.
            if (errno == EAGAIN || errno == EWOULDBLOCK || errno == ECONNABORTED || errno == EINTR)
                continue;
            VORSK_THROW_SOCKET_ERROR(SocketCall::Accept, errno);
        }
        if (!anyPeer && peer.sin_addr.s_addr != m_ExpectedPeer.ToLong()) {
            ::close(connection);
            continue;
        }
        // The connection belongs to no object until SetHandle takes it, so a failure here has to
        // close it. The listener stays in place and m_Accepted stays false, which leaves Connect
        // callable again.
        try {
            ApplyTimeouts(connection);
        } catch (...) {
            ::close(connection);
            throw;
        }
        // This closes the listener, so no other peer can connect afterwards.
        SetHandle(connection);
        m_Accepted = true;
        return;
    }
}

} // namespace VorskNetwork
