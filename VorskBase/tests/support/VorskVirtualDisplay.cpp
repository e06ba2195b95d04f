#include "VorskVirtualDisplay.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>

namespace Vorsk::Testing {

VirtualDisplay::VirtualDisplay(const std::string& screen)
{
    int pipe[2];
    if (::pipe2(pipe, O_CLOEXEC) != 0)
        return;
    m_Process = ::fork();
    if (m_Process == 0) {
        // Xvfb writes the display number it chose to descriptor 3 once it
        // accepts connections: reading it is waiting for the server.
        ::dup2(pipe[1], 3);
        const int devnull = ::open("/dev/null", O_WRONLY);
        if (devnull >= 0) {
            ::dup2(devnull, 1);
            ::dup2(devnull, 2);
        }
        // -noreset: by default the server resets once its last client has
        // gone, and a client that connects during that reset is dropped.
        // The tests' clients come and go (each xdotool is one), so a program
        // started beside a short-lived one could find no display at all.
        ::execlp("Xvfb", "Xvfb", "-displayfd", "3", "-screen", "0", screen.c_str(), "-nolisten", "tcp", "-noreset",
                 static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(pipe[1]);
    if (m_Process < 0) {
        ::close(pipe[0]);
        return;
    }
    char line[16] = {};
    std::size_t used = 0;
    while (used < sizeof line - 1 && ::read(pipe[0], line + used, 1) == 1 && line[used] != '\n')
        ++used;
    ::close(pipe[0]);
    if (used == 0)
        return;
    m_Display = ":" + std::string(line, used);
    ::setenv("DISPLAY", m_Display.c_str(), 1);
}

VirtualDisplay::~VirtualDisplay()
{
    if (m_Process > 0) {
        ::kill(m_Process, SIGTERM);
        ::waitpid(m_Process, nullptr, 0);
    }
}

} // namespace Vorsk::Testing
