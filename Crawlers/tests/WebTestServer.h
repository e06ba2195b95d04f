#pragma once
// The web crawler's test web server (support/test_web_server.py), started
// once per test program on 127.0.0.1 and 127.0.0.2 with free ports. It ends
// when the program ends: it reads its standard input, whose only writer is
// this program.

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <spawn.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <sstream>
#include <string>
#include <vector>

extern char** environ;

namespace Tolvan::Testing {

class WebTestServer {
public:
    static constexpr const char* HOSTS[2] = {"127.0.0.1", "127.0.0.2"};

    // The running server; null when it could not start (no python3).
    static WebTestServer* Get()
    {
        static WebTestServer* server = Start();
        return server;
    }

    // The running server with robots.txt answering 404 on both hosts and an
    // empty request log; null when it could not start.
    static WebTestServer* Ready()
    {
        WebTestServer* server = Get();
        if (server != nullptr) {
            server->Fetch(0, "/_robots?mode=404");
            server->Fetch(1, "/_robots?mode=404");
            server->ClearLog();
        }
        return server;
    }

    std::uint16_t Port(int host) const { return m_Ports[host]; }
    // "http://127.0.0.N:port"
    std::string Base(int host) const { return std::string("http://") + HOSTS[host] + ":" + std::to_string(Port(host)); }
    std::u16string WideBase(int host) const
    {
        const std::string base = Base(host);
        return std::u16string(base.begin(), base.end());
    }

    // A plain GET of `path` on a host; the body, or empty on failure.
    std::string Fetch(int host, const std::string& path) const
    {
        const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd < 0)
            return {};
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(Port(host));
        inet_pton(AF_INET, HOSTS[host], &address.sin_addr);
        std::string answer;
        if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
            const std::string request = "GET " + path + " HTTP/1.0\r\nHost: " + HOSTS[host] + "\r\n\r\n";
            if (write(fd, request.data(), request.size()) == static_cast<ssize_t>(request.size())) {
                char buffer[4096];
                ssize_t got = 0;
                while ((got = read(fd, buffer, sizeof buffer)) > 0)
                    answer.append(buffer, static_cast<std::size_t>(got));
            }
        }
        close(fd);
        const std::size_t body = answer.find("\r\n\r\n");
        return body == std::string::npos ? std::string() : answer.substr(body + 4);
    }

    // The requests logged since the last ClearLog whose path is `path`
    // (and whose method is `method`, unless it is empty).
    int CountRequests(int host, const std::string& path, const std::string& method = "") const
    {
        std::istringstream log(Fetch(host, "/_log"));
        int count = 0;
        const std::string wanted = "\"path\": \"" + path + "\"";
        const std::string onHost = std::string("\"host\": \"") + HOSTS[host] + "\"";
        const std::string withMethod = "\"method\": \"" + method + "\"";
        for (std::string line; std::getline(log, line);) {
            if (line.find(wanted) != std::string::npos && line.find(onHost) != std::string::npos &&
                (method.empty() || line.find(withMethod) != std::string::npos))
                ++count;
        }
        return count;
    }
    // The statuses of the logged requests whose path is `path`, in order.
    std::vector<int> Statuses(int host, const std::string& path) const
    {
        std::istringstream log(Fetch(host, "/_log"));
        std::vector<int> statuses;
        const std::string wanted = "\"path\": \"" + path + "\"";
        const std::string onHost = std::string("\"host\": \"") + HOSTS[host] + "\"";
        for (std::string line; std::getline(log, line);) {
            const std::size_t at = line.find("\"status\": ");
            if (line.find(wanted) != std::string::npos && line.find(onHost) != std::string::npos &&
                at != std::string::npos)
                statuses.push_back(std::atoi(line.c_str() + at + 10));
        }
        return statuses;
    }
    void ClearLog() const { Fetch(0, "/_clearlog"); }

    // When a logged request started and ended (seconds).
    struct Interval {
        double start;
        double end;
    };
    // The logged requests whose path holds `part`, by host ("127.0.0.N").
    std::map<std::string, std::vector<Interval>> Intervals(const std::string& part) const
    {
        std::map<std::string, std::vector<Interval>> byHost;
        std::istringstream log(Fetch(0, "/_log"));
        for (std::string line; std::getline(log, line);) {
            const std::size_t path = line.find("\"path\": \"");
            if (path == std::string::npos || line.find(part, path) == std::string::npos)
                continue;
            const std::size_t host = line.find("\"host\": \"") + 9;
            const std::size_t start = line.find("\"start\": ") + 9;
            const std::size_t end = line.find("\"end\": ") + 7;
            byHost[line.substr(host, 9)].push_back({std::stod(line.substr(start)), std::stod(line.substr(end))});
        }
        return byHost;
    }
    // The most requests open at once, looked at half-way through each: the
    // server notes an end after writing the answer, when the client may
    // already have started its next request.
    static long MostOpenAtOnce(const std::vector<Interval>& intervals)
    {
        long most = 0;
        for (const Interval& probe : intervals) {
            const double at = probe.start + (probe.end - probe.start) / 2;
            most = std::max<long>(most, std::count_if(intervals.begin(), intervals.end(), [&](const Interval& other) {
                                      return other.start <= at && at < other.end;
                                  }));
        }
        return most;
    }
    // Whether a request of `a` ran while one of `b` did.
    static bool Overlap(const std::vector<Interval>& a, const std::vector<Interval>& b)
    {
        return std::any_of(a.begin(), a.end(), [&](const Interval& x) {
            return std::any_of(b.begin(), b.end(), [&](const Interval& y) { return x.start < y.end && y.start < x.end; });
        });
    }

private:
    static WebTestServer* Start()
    {
        int input[2];
        int output[2];
        if (pipe2(input, O_CLOEXEC) != 0 || pipe2(output, O_CLOEXEC) != 0)
            return nullptr;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, input[0], 0);
        posix_spawn_file_actions_adddup2(&actions, output[1], 1);
        const std::string script = std::string(CRAWLERS_TEST_SUPPORT) + "/test_web_server.py";
        char* argv[] = {const_cast<char*>("python3"), const_cast<char*>(script.c_str()), nullptr};
        pid_t pid = 0;
        const int spawned = posix_spawnp(&pid, "python3", &actions, nullptr, argv, environ);
        posix_spawn_file_actions_destroy(&actions);
        close(input[0]);
        close(output[1]);
        if (spawned != 0) {
            close(input[1]);
            close(output[0]);
            return nullptr;
        }
        // input[1] stays open for the program's life: the server's signal
        // to end is its closing.
        FILE* ready = fdopen(output[0], "r");
        int first = 0;
        int second = 0;
        const bool started = ready != nullptr && std::fscanf(ready, "READY %d %d", &first, &second) == 2;
        if (ready != nullptr)
            std::fclose(ready);
        if (!started)
            return nullptr;
        auto* server = new WebTestServer();
        server->m_Ports[0] = static_cast<std::uint16_t>(first);
        server->m_Ports[1] = static_cast<std::uint16_t>(second);
        return server;
    }

    std::uint16_t m_Ports[2] = {};
};

} // namespace Tolvan::Testing
