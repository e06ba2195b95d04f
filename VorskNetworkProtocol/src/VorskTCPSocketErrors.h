#pragma once
// The socket calls' errno values as the socket tree's exceptions.

#include <cstdint>

namespace VorskNetwork::Detail {

// Which call failed: the class and the catalogue message depend on it.
enum class SocketCall {
    Receive,       // recv
    Send,          // send
    NoDelay,       // the no-delay option
    Connect,       // socket, connect, bind, listen
    ConnectOption, // the time-out and linger options: always 31
    Accept         // the wait for a passive socket's peer and its accept
};

// Raises the exception of `call` failing with `error` (an errno value); the
// message record names `file` and `line`.
[[noreturn]] void ThrowSocketError(SocketCall call, int error, const char* file, std::int32_t line);

} // namespace VorskNetwork::Detail

#define VORSK_THROW_SOCKET_ERROR(call, error) \
    ::VorskNetwork::Detail::ThrowSocketError((call), (error), __FILE__, __LINE__)
