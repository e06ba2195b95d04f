#pragma once
// Whole-buffer send and receive over a plain stream socket, for the
// benchmarks' raw peers and baselines.

#include <sys/socket.h>
#include <sys/types.h>

#include <cstddef>

namespace BenchSocket {

// Sends all `size` bytes; stops quietly when the peer has gone.
inline void SendAll(int socket, const char* bytes, std::size_t size)
{
    while (size > 0) {
        const ssize_t sent = ::send(socket, bytes, size, MSG_NOSIGNAL);
        if (sent <= 0)
            return;
        bytes += sent;
        size -= static_cast<std::size_t>(sent);
    }
}

// Receives exactly `size` bytes; false when the connection ends first.
inline bool ReceiveAll(int socket, char* bytes, std::size_t size)
{
    while (size > 0) {
        const ssize_t got = ::recv(socket, bytes, size, 0);
        if (got <= 0)
            return false;
        bytes += got;
        size -= static_cast<std::size_t>(got);
    }
    return true;
}

} // namespace BenchSocket
