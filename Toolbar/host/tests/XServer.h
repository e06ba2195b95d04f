#pragma once
// A virtual X server (Xvfb) for window tests: started on a free display
// that it picks itself, DISPLAY pointing at it, stopped at the end.

#include <string>

#include <sys/types.h>

namespace HostTesting {

class XServer {
public:
    XServer();
    ~XServer();
    XServer(const XServer&) = delete;
    XServer& operator=(const XServer&) = delete;

    bool Running() const noexcept { return m_Process > 0 && !m_Display.empty(); }
    const std::string& Display() const noexcept { return m_Display; }

private:
    pid_t m_Process = -1;
    std::string m_Display;
};

// The next line a child writes to the pipe (without its end).
std::string ReadLine(int descriptor);

// Runs a command line and waits for it; its exit status.
int Run(const std::string& command);

} // namespace HostTesting
