#include <VorskNetworkProtocol/VorskTCPActiveSocket.h>

#include "VorskSocketWait.h"
#include "VorskTCPSocketErrors.h"

#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

#include <cerrno>

namespace VorskNetwork {

using Detail::SocketCall;

TCPActiveSocket::TCPActiveSocket(const IP& remoteAddress, std::uint16_t remotePort, std::int32_t receiveTimeout,
                                 std::int32_t sendTimeout)
    : TCPSocket(receiveTimeout, sendTimeout), m_RemoteAddress(remoteAddress), m_RemotePort(remotePort)
{
}

TCPActiveSocket::~TCPActiveSocket() = default;

namespace {

// The outcome of a connect that went on in the background: its error, if
// any, is raised.
void CheckPendingConnect(int handle)
{
    int error = 0;
    socklen_t length = sizeof error;
    if (::getsockopt(handle, SOL_SOCKET, SO_ERROR, &error, &length) != 0)
        error = errno;
    if (error != 0)
        VORSK_THROW_SOCKET_ERROR(SocketCall::Connect, error);
}

} // namespace

void TCPActiveSocket::ConnectBlocking(int handle, const sockaddr_in& server)
{
    // The send time-out option bounds connect: past it, connect gives up
    // with EINPROGRESS, which is reported as any other failure (31).
    const Detail::SocketDeadline deadline = Detail::DeadlineAfter(GetSendTimeout());
    if (::connect(handle, reinterpret_cast<const sockaddr*>(&server), sizeof server) == 0)
        return;
    if (errno != EINTR)
        VORSK_THROW_SOCKET_ERROR(SocketCall::Connect, errno);
    // A signal left the connection going on without us: wait for it.
    if (!Detail::WaitForSocket(handle, POLLOUT, deadline, SocketCall::Connect))
        VORSK_THROW_SOCKET_ERROR(SocketCall::Connect, ETIMEDOUT);
    CheckPendingConnect(handle);
}

void TCPActiveSocket::ConnectWatched(int handle, const sockaddr_in& server)
{
    // The connect goes on in the background while the wait watches the
    // deadline and the wake descriptor; the handle blocks again afterwards,
    // as an unwatched one does.
    const int flags = ::fcntl(handle, F_GETFL);
    if (flags < 0 || ::fcntl(handle, F_SETFL, flags | O_NONBLOCK) != 0)
        VORSK_THROW_SOCKET_ERROR(SocketCall::ConnectOption, errno);
    if (::connect(handle, reinterpret_cast<const sockaddr*>(&server), sizeof server) != 0) {
        if (errno != EINPROGRESS && errno != EINTR)
            VORSK_THROW_SOCKET_ERROR(SocketCall::Connect, errno);
        Detail::WaitWatched(handle, POLLOUT, WakeHandle(),
                            Detail::Earlier(Detail::DeadlineAfter(GetSendTimeout()), WatchDeadline()),
                            SocketCall::Connect);
        CheckPendingConnect(handle);
    }
    if (::fcntl(handle, F_SETFL, flags) != 0)
        VORSK_THROW_SOCKET_ERROR(SocketCall::ConnectOption, errno);
}

void TCPActiveSocket::Connect()
{
    const int handle = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (handle < 0)
        VORSK_THROW_SOCKET_ERROR(SocketCall::Connect, errno);
    SetHandle(handle);
    SetLocalPort(0);
    ApplyTimeouts(handle);
    const linger abortive{1, 0};
    if (::setsockopt(handle, SOL_SOCKET, SO_LINGER, &abortive, sizeof abortive) != 0)
        VORSK_THROW_SOCKET_ERROR(SocketCall::ConnectOption, errno);

    sockaddr_in server{};
    server.sin_family = AF_INET;
    server.sin_port = htons(m_RemotePort);
    server.sin_addr = m_RemoteAddress.GetAddress();
    if (IsWatched())
        ConnectWatched(handle, server);
    else
        ConnectBlocking(handle, server);

    sockaddr_in local{};
    socklen_t length = sizeof local;
    if (::getsockname(handle, reinterpret_cast<sockaddr*>(&local), &length) == 0)
        SetLocalPort(ntohs(local.sin_port));
}

} // namespace VorskNetwork
