#pragma once
// Peers for the socket tests: plain POSIX sockets on the loopback
// interface, which the tests drive themselves (no outside network).

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <errno.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <string>
#include <utility>

namespace VorskNetwork::Testing {

// An owned descriptor, closed once.
class Descriptor {
public:
    Descriptor() = default;
    explicit Descriptor(int handle) : m_Handle(handle) {}
    Descriptor(Descriptor&& other) noexcept : m_Handle(std::exchange(other.m_Handle, -1)) {}
    Descriptor& operator=(Descriptor&& other) noexcept
    {
        Reset(std::exchange(other.m_Handle, -1));
        return *this;
    }
    ~Descriptor() { Reset(); }

    int Get() const { return m_Handle; }
    bool Valid() const { return m_Handle >= 0; }
    void Reset(int handle = -1)
    {
        if (m_Handle >= 0)
            ::close(m_Handle);
        m_Handle = handle;
    }

private:
    int m_Handle = -1;
};

inline sockaddr_in LoopbackAddress(const char* dotted, std::uint16_t port)
{
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    ::inet_pton(AF_INET, dotted, &address.sin_addr);
    return address;
}

inline std::uint16_t LocalPortOf(int handle)
{
    sockaddr_in address{};
    socklen_t length = sizeof address;
    ::getsockname(handle, reinterpret_cast<sockaddr*>(&address), &length);
    return ntohs(address.sin_port);
}

// A socket bound to an ephemeral port of 127.0.0.1: listening, or only
// bound, so that a connection to it is refused.
class LoopbackListener {
public:
    // `receiveBuffer` (bytes, 0 the system's) is what accepted connections
    // inherit: a small one makes a silent peer's window fill soon.
    explicit LoopbackListener(bool listening = true, int receiveBuffer = 0)
        : m_Socket(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0))
    {
        if (receiveBuffer > 0)
            ::setsockopt(m_Socket.Get(), SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
        const sockaddr_in address = LoopbackAddress("127.0.0.1", 0);
        EXPECT_EQ(::bind(m_Socket.Get(), reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
        if (listening) {
            EXPECT_EQ(::listen(m_Socket.Get(), 16), 0);
        }
        m_Port = LocalPortOf(m_Socket.Get());
    }

    std::uint16_t Port() const { return m_Port; }
    int Handle() const { return m_Socket.Get(); }
    // Waits for the next connection.
    Descriptor Accept() const { return Descriptor(::accept4(m_Socket.Get(), nullptr, nullptr, SOCK_CLOEXEC)); }

private:
    Descriptor m_Socket;
    std::uint16_t m_Port = 0;
};

// A plain client connected to `port` of `to`, from the local address
// `from` (any loopback address: 127.0.0.0/8 all reach this machine).
inline Descriptor ConnectFrom(const char* from, const char* to, std::uint16_t port)
{
    Descriptor client(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    const sockaddr_in local = LoopbackAddress(from, 0);
    EXPECT_EQ(::bind(client.Get(), reinterpret_cast<const sockaddr*>(&local), sizeof local), 0);
    const sockaddr_in remote = LoopbackAddress(to, port);
    EXPECT_EQ(::connect(client.Get(), reinterpret_cast<const sockaddr*>(&remote), sizeof remote), 0);
    return client;
}

inline Descriptor Connect(std::uint16_t port) { return ConnectFrom("127.0.0.1", "127.0.0.1", port); }

// Sends all of `bytes` to a peer that may leave at any time: false when
// it has reset or closed the connection first (the product's connecting
// sockets close abortively, so a client that aborts, or has read what it
// needs, resets the connection at once); any other failure fails the test.
inline bool SendUnlessGone(int handle, const std::string& bytes)
{
    std::size_t sent = 0;
    while (sent < bytes.size()) {
        const ssize_t count = ::send(handle, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (count < 0 && errno == EINTR)
            continue;
        if (count < 0 && (errno == ECONNRESET || errno == EPIPE))
            return false;
        if (count <= 0) {
            ADD_FAILURE() << "send failed: " << (count < 0 ? errno : 0);
            return false;
        }
        sent += static_cast<std::size_t>(count);
    }
    return true;
}

// Sends all of `bytes` to a peer that is to take them all.
inline void SendAll(int handle, const std::string& bytes)
{
    EXPECT_TRUE(SendUnlessGone(handle, bytes)) << "the peer reset the connection";
}

} // namespace VorskNetwork::Testing
