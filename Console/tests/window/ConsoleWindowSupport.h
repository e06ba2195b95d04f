#pragma once
// What the window tests drive: a virtual X server of their own (Xvfb on a
// display it picks), the real KytoConsole program on it (its test hook
// writing the rows and texts to a file), xdotool for the keyboard and the
// mouse, and screenshots kept as PNG files.

#include "VorskVirtualDisplay.h"

#include <chrono>
#include <functional>
#include <map>
#include <string>
#include <sys/types.h>
#include <vector>

namespace KytoConsole::WindowTesting {

// Generous, for loaded machines.
inline constexpr std::chrono::seconds WAIT{90};

// The console program on the display.
class ConsoleProcess {
public:
    // `dumpFile`: where its hook writes; `user`: run as that account (root
    // only; empty: this process's own); `arguments` after the program name.
    ConsoleProcess(const std::string& dumpFile, const std::map<std::string, std::string>& environment,
                   const std::vector<std::string>& arguments = {}, const std::string& user = {});
    // Ends the program when it still runs.
    ~ConsoleProcess();
    ConsoleProcess(const ConsoleProcess&) = delete;
    ConsoleProcess& operator=(const ConsoleProcess&) = delete;

    bool Started() const noexcept { return m_Process > 0; }
    // What the hook wrote last ("" before anything).
    std::string Dump() const;
    // Waits until the dump satisfies `done`; false after WAIT.
    bool WaitForDump(const std::function<bool(const std::string&)>& done) const;
    bool WaitForText(const std::string& text) const
    {
        return WaitForDump([&](const std::string& dump) { return dump.find(text) != std::string::npos; });
    }
    // The window's id (waits for it to be shown); "" when none came.
    std::string Window();
    // Waits until the program shows a window besides its main one (a tip,
    // a box); its id or "".
    std::string WaitForSecondWindow();
    // Waits for the program to end by itself; its exit status, or -1.
    int WaitForExit();

private:
    pid_t m_Process = -1;
    std::string m_DumpFile;
    std::string m_Window;
};

// xdotool with its arguments (DISPLAY set); its exit status.
int Xdotool(const std::string& arguments);
// The output of xdotool with its arguments, without the final line break.
std::string XdotoolOutput(const std::string& arguments);
// The display as a PNG kept under the test's output folder (its path).
std::string Screenshot(const std::string& name);
// Waits until xdotool finds a visible window of that name; its id or "".
std::string WaitForWindow(const std::string& name);

} // namespace KytoConsole::WindowTesting
