#pragma once
// A virtual X server (Xvfb) for window tests: started on a free display it
// picks itself (-displayfd, so parallel tests never race for a number),
// DISPLAY set to it for the process, stopped when the object goes. It keeps
// its state while clients come and go (no reset when the last one leaves),
// so a client may connect at any moment. A test that needs windows skips
// itself when Running() is false (no Xvfb).

#include <string>

#include <sys/types.h>

namespace Vorsk::Testing {

class VirtualDisplay {
public:
    // `screen`: Xvfb's "WIDTHxHEIGHTxDEPTH" of screen 0.
    explicit VirtualDisplay(const std::string& screen = "1024x768x24");
    ~VirtualDisplay();
    VirtualDisplay(const VirtualDisplay&) = delete;
    VirtualDisplay& operator=(const VirtualDisplay&) = delete;

    bool Running() const noexcept { return m_Process > 0 && !m_Display.empty(); }
    // ":N", as DISPLAY names it.
    const std::string& Display() const noexcept { return m_Display; }

private:
    pid_t m_Process = -1;
    std::string m_Display;
};

} // namespace Vorsk::Testing
