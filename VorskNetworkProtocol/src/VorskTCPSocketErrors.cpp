/*
 * Turns a failed socket call and its errno into an exception with a catalogue message. The call
 * picks the exception class, while the errno picks the message and whether a time-out class is
 * used instead. The tests run in a fixed order, with option failures first, then time-outs, then
 * the general mapping, and a later step relies on the earlier ones having thrown.
 */
#include "VorskTCPSocketErrors.h"

#include <VorskNetworkProtocol/VorskNetworkProtocolExceptions.h>
#include <VorskNetworkProtocol/VorskNetworkProtocolMessageIds.h>

#include <cerrno>

namespace VorskNetwork::Detail {

namespace {

namespace Ids = ProtocolMessages;

// EAGAIN is what a blocking call reports when its time-out option runs out; ETIMEDOUT is what the
// deadline waits raise.
bool IsTimeOut(int error) { return error == EAGAIN || error == EWOULDBLOCK || error == ETIMEDOUT; }

bool IsNetworkDown(int error) { return error == ENETDOWN || error == ENETUNREACH; }

// The catalogue id of a failure that is not a time-out. Host unreachable,
// not connected and refused are told apart only where the call can meet
// them; a refused connect is the peer's answer, so it is 27, while an
// unreachable host during connect stays 31.
std::int32_t MessageOf(SocketCall call, int error)
{
    if (IsNetworkDown(error))
        return Ids::SOCKET_NETWORK_DOWN;
    switch (call) {
    // The cases fall through so that Receive passes three tests, Send the last two and NoDelay the
    // last one. ECONNREFUSED from Send therefore matches nothing and ends as SOCKET_FAILED.
    case SocketCall::Receive:
        if (error == ECONNREFUSED)
            return Ids::SOCKET_REFUSED;
        [[fallthrough]];
    case SocketCall::Send:
        if (error == EHOSTUNREACH)
            return Ids::SOCKET_HOST_UNREACHABLE;
        [[fallthrough]];
    case SocketCall::NoDelay:
        if (error == ENOTCONN)
            return Ids::SOCKET_NOT_CONNECTED;
        break;
    case SocketCall::Connect:
        if (error == ECONNREFUSED)
            return Ids::SOCKET_REFUSED;
        break;
    case SocketCall::ConnectOption:
    case SocketCall::Accept:
        break;
    }
    return Ids::SOCKET_FAILED;
}

template <class Error>
[[noreturn]] void Raise(std::int32_t id, const char* file, std::int32_t line)
{
    throw Error(Vorsk::MakeMessage(Ids::MODULE, id, file, line));
}

} // namespace

void ThrowSocketError(SocketCall call, int error, const char* file, std::int32_t line)
{
    if (call == SocketCall::ConnectOption)
        Raise<TCPSocketConnectException>(Ids::SOCKET_FAILED, file, line);
    if (IsTimeOut(error)) {
        switch (call) {
        case SocketCall::Receive:
        case SocketCall::Accept:
            // Raise does not return, so this case cannot run on into Send's.
            Raise<TCPSocketReceiveTimeoutException>(Ids::SOCKET_TIMEOUT, file, line);
        case SocketCall::Send:
            Raise<TCPSocketSendTimeoutException>(Ids::SOCKET_TIMEOUT, file, line);
        // A connect that timed out has no class of its own: it goes on to MessageOf, which gives
        // SOCKET_FAILED, and is raised as TCPSocketConnectException.
        default:
            break;
        }
    }
    const std::int32_t id = MessageOf(call, error);
    switch (call) {
    case SocketCall::Receive:
        Raise<TCPSocketReceiveException>(id, file, line);
    case SocketCall::Send:
        Raise<TCPSocketSendException>(id, file, line);
    case SocketCall::NoDelay:
        Raise<TCPSocketNoDelayException>(id, file, line);
    // Connect lands here, and so does an accept that failed for a reason other than a time-out.
    default:
        Raise<TCPSocketConnectException>(id, file, line);
    }
}

} // namespace VorskNetwork::Detail
