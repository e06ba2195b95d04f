// Servers the network benchmarks start on 127.0.0.1: a free port, a child
// process that dies with the benchmark, and the wait until it accepts.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

namespace BenchLoopback {

// A port nobody listens on now (the kernel's choice for an ephemeral bind).
inline std::uint16_t FreePort()
{
    const int handle = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ::bind(handle, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::getsockname(handle, reinterpret_cast<sockaddr*>(&address), &length);
    ::close(handle);
    return ntohs(address.sin_port);
}

inline bool Accepting(std::uint16_t port)
{
    const int handle = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    const bool connected = ::connect(handle, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    ::close(handle);
    return connected;
}

// Runs `argv` with its standard error sent to /dev/null, killed with the
// benchmark (also when the benchmark itself is killed) or when the object
// ends. Started() is true once `port` accepts, within ten seconds.
class ServerProcess {
public:
    ServerProcess(const std::vector<std::string>& argv, std::uint16_t port)
    {
        m_Pid = ::fork();
        if (m_Pid == 0) {
            ::prctl(PR_SET_PDEATHSIG, SIGKILL);
            std::vector<char*> args;
            for (const std::string& arg : argv)
                args.push_back(const_cast<char*>(arg.c_str()));
            args.push_back(nullptr);
            if (FILE* quiet = std::freopen("/dev/null", "w", stderr); quiet == nullptr)
                ::_exit(126);
            ::execv(args[0], args.data());
            ::_exit(127);
        }
        for (int i = 0; i < 2000 && m_Pid > 0 && !Accepting(port); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        m_Started = m_Pid > 0 && Accepting(port);
    }
    ~ServerProcess()
    {
        if (m_Pid > 0) {
            ::kill(m_Pid, SIGTERM);
            ::waitpid(m_Pid, nullptr, 0);
        }
    }
    ServerProcess(const ServerProcess&) = delete;
    ServerProcess& operator=(const ServerProcess&) = delete;

    bool Started() const { return m_Started; }

private:
    pid_t m_Pid = -1;
    bool m_Started = false;
};

} // namespace BenchLoopback
