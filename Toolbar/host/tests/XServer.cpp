#include "XServer.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>

namespace HostTesting {

XServer::XServer()
{
    int pipe[2];
    if (::pipe2(pipe, O_CLOEXEC) != 0)
        return;
    m_Process = ::fork();
    if (m_Process == 0) {
        ::dup2(pipe[1], 3);
        const int devnull = ::open("/dev/null", O_WRONLY);
        if (devnull >= 0) {
            ::dup2(devnull, 1);
            ::dup2(devnull, 2);
        }
        ::execlp("Xvfb", "Xvfb", "-displayfd", "3", "-screen", "0", "1280x1024x24", "-nolisten", "tcp",
                 static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(pipe[1]);
    const std::string line = ReadLine(pipe[0]);
    ::close(pipe[0]);
    if (line.empty())
        return;
    m_Display = ":" + line;
    ::setenv("DISPLAY", m_Display.c_str(), 1);
}

XServer::~XServer()
{
    if (m_Process > 0) {
        ::kill(m_Process, SIGTERM);
        ::waitpid(m_Process, nullptr, 0);
    }
}

std::string ReadLine(int descriptor)
{
    std::string line;
    char c = 0;
    while (line.size() < 64 && ::read(descriptor, &c, 1) == 1 && c != '\n')
        line += c;
    return line;
}

int Run(const std::string& command)
{
    return std::system(command.c_str());
}

} // namespace HostTesting
