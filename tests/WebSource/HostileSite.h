#pragma once
// A web site of the test's own, on a free port of a loopback address, over
// raw sockets so that every byte's timing is the test's: each connection
// is served by a thread of its own, which reads one request, logs it with
// its header lines, and sends the answer the test's handler chooses, at
// once or a byte at a time at a pace, then closes the connection (HTTP/1.0
// manners: every answer the tests write says "Connection: close"). The log
// keeps when each connection was accepted and when it ended, so a test can
// see when the client gave up on a slow answer.

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace WebSourceTests {

class HostileSite {
public:
    using Clock = std::chrono::steady_clock;

    struct Request {
        std::string method;
        std::string path;
        // The request line and header lines as they came.
        std::string text;
        // Header field names in lower case; the last value of each.
        std::map<std::string, std::string> fields;
        Clock::time_point at;
        bool Has(const std::string& name) const { return fields.count(name) != 0; }
    };
    struct Answer {
        // Sent at once.
        std::string bytes;
        // Then one byte each `pace`, until the client goes.
        std::string trickle;
        std::chrono::milliseconds pace{0};
    };
    using Handler = std::function<Answer(const Request&)>;
    // One connection's life.
    struct Connection {
        // The path of its request (empty until it came).
        std::string path;
        Clock::time_point accepted;
        // Set once it ended (the client closed it, or all was sent).
        bool ended = false;
        Clock::time_point end;
    };

    explicit HostileSite(Handler handler, const char* address = "127.0.0.1")
        : m_Handler(std::move(handler)), m_Address(address)
    {
        int ends[2];
        if (::pipe2(ends, O_CLOEXEC) == 0) {
            m_StopRead = ends[0];
            m_StopWrite = ends[1];
        }
        m_Listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in local{};
        local.sin_family = AF_INET;
        ::inet_pton(AF_INET, address, &local.sin_addr);
        const int yes = 1;
        ::setsockopt(m_Listener, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
        if (::bind(m_Listener, reinterpret_cast<sockaddr*>(&local), sizeof local) == 0 &&
            ::listen(m_Listener, 64) == 0) {
            socklen_t length = sizeof local;
            ::getsockname(m_Listener, reinterpret_cast<sockaddr*>(&local), &length);
            m_Port = ntohs(local.sin_port);
        }
        m_Acceptor = std::thread([this] { Accept(); });
    }
    ~HostileSite()
    {
        const char stop = 1;
        [[maybe_unused]] const ssize_t written = ::write(m_StopWrite, &stop, 1);
        m_Acceptor.join();
        std::vector<std::thread> served;
        {
            std::lock_guard<std::mutex> hold(m_Lock);
            served.swap(m_Served);
        }
        for (std::thread& thread : served)
            thread.join();
        for (const int handle : {m_Listener, m_StopRead, m_StopWrite})
            if (handle >= 0)
                ::close(handle);
    }
    HostileSite(const HostileSite&) = delete;
    HostileSite& operator=(const HostileSite&) = delete;

    bool Started() const { return m_Port != 0; }
    std::uint16_t Port() const { return m_Port; }
    // "http://address:port"
    std::string Base() const { return "http://" + m_Address + ":" + std::to_string(m_Port); }

    std::vector<Request> Requests() const
    {
        std::lock_guard<std::mutex> hold(m_Lock);
        return m_Requests;
    }
    std::vector<Connection> Connections() const
    {
        std::lock_guard<std::mutex> hold(m_Lock);
        return m_Connections;
    }
    // The connections accepted and not yet ended.
    std::size_t OpenConnections() const
    {
        std::lock_guard<std::mutex> hold(m_Lock);
        return static_cast<std::size_t>(std::count_if(m_Connections.begin(), m_Connections.end(),
                                                      [](const Connection& c) { return !c.ended; }));
    }

    // An answer with a body ("Connection: close", its length).
    static Answer Page(const std::string& body, const std::string& fields = "Content-Type: text/html\r\n",
                       const std::string& status = "200 OK")
    {
        return {"HTTP/1.1 " + status + "\r\n" + fields + "Connection: close\r\nContent-Length: " +
                    std::to_string(body.size()) + "\r\n\r\n" + body,
                {},
                std::chrono::milliseconds(0)};
    }
    static Answer Status(const std::string& status, const std::string& fields = "")
    {
        return Page("", fields, status);
    }

private:
    // Waits until `handle` is readable (true) or the site stops (false);
    // at most `milliseconds` (-1: no limit), after which it answers true.
    bool Wait(int handle, int milliseconds) const
    {
        pollfd entries[2] = {{handle, POLLIN, 0}, {m_StopRead, POLLIN, 0}};
        while (::poll(entries, 2, milliseconds) < 0) {
        }
        return (entries[1].revents & POLLIN) == 0;
    }

    void Accept()
    {
        for (;;) {
            if (!Wait(m_Listener, -1))
                return;
            const int connection = ::accept4(m_Listener, nullptr, nullptr, SOCK_CLOEXEC);
            if (connection < 0)
                continue;
            std::lock_guard<std::mutex> hold(m_Lock);
            const std::size_t index = m_Connections.size();
            m_Connections.push_back({{}, Clock::now(), false, {}});
            m_Served.emplace_back([this, connection, index] {
                Serve(connection, index);
                ::close(connection);
                std::lock_guard<std::mutex> ended(m_Lock);
                m_Connections[index].ended = true;
                m_Connections[index].end = Clock::now();
            });
        }
    }

    static bool SendAll(int handle, const std::string& bytes)
    {
        std::size_t sent = 0;
        while (sent < bytes.size()) {
            const ssize_t count = ::send(handle, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
            if (count <= 0)
                return false;
            sent += static_cast<std::size_t>(count);
        }
        return true;
    }

    void Serve(int connection, std::size_t index)
    {
        std::string received;
        while (received.find("\r\n\r\n") == std::string::npos) {
            if (!Wait(connection, -1))
                return;
            char piece[4096];
            const ssize_t count = ::recv(connection, piece, sizeof piece, 0);
            if (count <= 0)
                return;
            received.append(piece, static_cast<std::size_t>(count));
        }
        Request request;
        request.text = received.substr(0, received.find("\r\n\r\n"));
        request.at = Clock::now();
        const std::size_t lineEnd = request.text.find("\r\n");
        const std::string line = request.text.substr(0, lineEnd);
        request.method = line.substr(0, line.find(' '));
        const std::size_t pathStart = line.find(' ') + 1;
        request.path = line.substr(pathStart, line.find(' ', pathStart) - pathStart);
        for (std::size_t at = lineEnd; at != std::string::npos && at < request.text.size();) {
            const std::size_t next = request.text.find("\r\n", at + 2);
            const std::string field = request.text.substr(at + 2, next == std::string::npos ? next : next - at - 2);
            const std::size_t colon = field.find(':');
            if (colon != std::string::npos) {
                std::string name = field.substr(0, colon);
                std::transform(name.begin(), name.end(), name.begin(),
                               [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
                std::size_t value = colon + 1;
                while (value < field.size() && field[value] == ' ')
                    ++value;
                request.fields[name] = field.substr(value);
            }
            at = next;
        }
        {
            std::lock_guard<std::mutex> hold(m_Lock);
            m_Requests.push_back(request);
            m_Connections[index].path = request.path;
        }
        const Answer answer = m_Handler(request);
        if (!SendAll(connection, answer.bytes))
            return;
        for (const char byte : answer.trickle) {
            // The client's close (or anything it sends) ends the pause.
            if (!Wait(connection, static_cast<int>(answer.pace.count())))
                return;
            char peek;
            if (::recv(connection, &peek, 1, MSG_PEEK | MSG_DONTWAIT) == 0)
                return;
            if (::send(connection, &byte, 1, MSG_NOSIGNAL) != 1)
                return;
        }
        // All sent: wait for the client to close, so that the end is its.
        ::shutdown(connection, SHUT_WR);
        char rest[256];
        while (Wait(connection, 10000) && ::recv(connection, rest, sizeof rest, 0) > 0) {
        }
    }

    Handler m_Handler;
    std::string m_Address;
    int m_Listener = -1;
    int m_StopRead = -1;
    int m_StopWrite = -1;
    std::uint16_t m_Port = 0;
    mutable std::mutex m_Lock;
    std::vector<Request> m_Requests;
    std::vector<Connection> m_Connections;
    std::vector<std::thread> m_Served;
    std::thread m_Acceptor;
};

} // namespace WebSourceTests
