#pragma once
// A small web server on the loopback address for the installer object's
// downloads: it answers each request from a table of paths (404 for any
// other), one connection at a time, on a thread of its own, and keeps what
// it was asked. It reads the request head only and closes the connection
// after each answer.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <map>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace ZorvoSearchInstaller::Testing {

class LoopbackWebServer {
public:
    struct Answer {
        int status = 200;
        std::string body;
        // Sent as "Location" when not empty (with a status of 3xx).
        std::string location;
        // Without "Content-Length": the body ends when the connection does.
        bool withoutLength = false;
    };
    // A file; a file whose length is not sent; an error or other status
    // with its body; a redirect.
    static Answer File(std::string body) { return Answer{200, std::move(body), "", false}; }
    static Answer OpenEnded(std::string body) { return Answer{200, std::move(body), "", true}; }
    static Answer Status(int status, std::string body) { return Answer{status, std::move(body), "", false}; }
    static Answer Redirect(int status, std::string location) { return Answer{status, "", std::move(location), false}; }

    struct Request {
        std::string path;
        std::string userAgent;
    };

    LoopbackWebServer()
    {
        m_Listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (m_Listener < 0 || ::bind(m_Listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            ::listen(m_Listener, 16) != 0 ||
            ::getsockname(m_Listener, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            throw std::runtime_error("the loopback web server cannot listen");
        m_Port = ntohs(address.sin_port);
        m_Stop = ::eventfd(0, EFD_CLOEXEC);
        m_Thread = std::thread([this] { Run(); });
    }
    ~LoopbackWebServer()
    {
        const std::uint64_t one = 1;
        [[maybe_unused]] const ssize_t written = ::write(m_Stop, &one, sizeof one);
        m_Thread.join();
        ::close(m_Stop);
        ::close(m_Listener);
    }
    LoopbackWebServer(const LoopbackWebServer&) = delete;
    LoopbackWebServer& operator=(const LoopbackWebServer&) = delete;

    void Serve(const std::string& path, Answer answer)
    {
        std::lock_guard<std::mutex> hold(m_Lock);
        m_Answers[path] = std::move(answer);
    }
    // "http://127.0.0.1:<port><path>".
    std::string Url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(m_Port) + path; }
    std::vector<Request> Requests() const
    {
        std::lock_guard<std::mutex> hold(m_Lock);
        return m_Requests;
    }

private:
    void Run()
    {
        for (;;) {
            pollfd watched[2] = {{m_Listener, POLLIN, 0}, {m_Stop, POLLIN, 0}};
            if (::poll(watched, 2, -1) < 0)
                continue;
            if (watched[1].revents != 0)
                return;
            const int connection = ::accept4(m_Listener, nullptr, nullptr, SOCK_CLOEXEC);
            if (connection >= 0) {
                Handle(connection);
                ::close(connection);
            }
        }
    }

    void Handle(int connection)
    {
        std::string head;
        char buffer[4096];
        while (head.find("\r\n\r\n") == std::string::npos && head.size() < 65536) {
            const ssize_t count = ::recv(connection, buffer, sizeof buffer, 0);
            if (count <= 0)
                return;
            head.append(buffer, static_cast<std::size_t>(count));
        }
        Request request;
        const std::size_t space = head.find(' ');
        const std::size_t end = head.find(' ', space + 1);
        if (space == std::string::npos || end == std::string::npos)
            return;
        request.path = head.substr(space + 1, end - space - 1);
        const std::string agent = "\r\nUser-Agent: ";
        if (const std::size_t at = head.find(agent); at != std::string::npos)
            request.userAgent = head.substr(at + agent.size(), head.find("\r\n", at + agent.size()) - at - agent.size());
        Answer answer;
        answer.status = 404;
        answer.body = "not here";
        {
            std::lock_guard<std::mutex> hold(m_Lock);
            m_Requests.push_back(request);
            if (const auto found = m_Answers.find(request.path); found != m_Answers.end())
                answer = found->second;
        }
        std::string reply = "HTTP/1.1 " + std::to_string(answer.status) + " Answer\r\nConnection: close\r\n";
        if (!answer.withoutLength)
            reply += "Content-Length: " + std::to_string(answer.body.size()) + "\r\n";
        if (!answer.location.empty())
            reply += "Location: " + answer.location + "\r\n";
        reply += "\r\n" + answer.body;
        std::size_t done = 0;
        while (done < reply.size()) {
            const ssize_t count = ::send(connection, reply.data() + done, reply.size() - done, MSG_NOSIGNAL);
            if (count <= 0)
                return; // the client gave up (a refused download)
            done += static_cast<std::size_t>(count);
        }
    }

    int m_Listener = -1;
    int m_Stop = -1;
    std::uint16_t m_Port = 0;
    mutable std::mutex m_Lock;
    std::map<std::string, Answer> m_Answers;
    std::vector<Request> m_Requests;
    std::thread m_Thread;
};

} // namespace ZorvoSearchInstaller::Testing
