#pragma once
// What the host's window tests share: a virtual X server of their own at
// the size the host's windows are laid out for, and command lines (xdotool,
// the screenshot tool) run to their end.

#include "VorskVirtualDisplay.h"

#include <string>

namespace HostTesting {

class XServer : public Vorsk::Testing::VirtualDisplay {
public:
    XServer() : VirtualDisplay("1280x1024x24") {}
};

// The next line a child writes to the pipe (without its end).
std::string ReadLine(int descriptor);

// Runs a command line and waits for it; its exit status.
int Run(const std::string& command);

} // namespace HostTesting
