#pragma once
// A Unix datagram socket bound to a path, standing in for the sockets the
// library sends to (the system log's, systemd's notification socket).

#include <gtest/gtest.h>

#include <cstring>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace VorskWindows::Testing {

class DatagramSocket {
public:
    explicit DatagramSocket(const std::string& path)
    {
        m_Socket = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
        EXPECT_EQ(::bind(m_Socket, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    }
    ~DatagramSocket() { ::close(m_Socket); }
    DatagramSocket(const DatagramSocket&) = delete;
    DatagramSocket& operator=(const DatagramSocket&) = delete;

    // The next datagram; empty when none comes within `milliseconds`.
    std::string Receive(int milliseconds = 1000)
    {
        pollfd wait{m_Socket, POLLIN, 0};
        if (::poll(&wait, 1, milliseconds) != 1)
            return {};
        char buffer[4096];
        const ssize_t size = ::recv(m_Socket, buffer, sizeof buffer, 0);
        return size > 0 ? std::string(buffer, static_cast<std::size_t>(size)) : std::string();
    }

private:
    int m_Socket;
};

} // namespace VorskWindows::Testing
