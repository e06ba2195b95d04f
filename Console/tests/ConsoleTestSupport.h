#pragma once
// What the console's tests share: a machine hive of their own in which the
// monitor module is registered (by a child process, so that this one loads
// the module only through the class registry, as the console does), and a
// loop that pumps the thread's message windows until a condition holds.

#include <Platform/ComResult.h>
#include <Platform/MessageWindow.h>

#include "VorskTestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <dlfcn.h>
#include <functional>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace KytoConsole::Testing {

// Generous, for loaded machines.
inline constexpr std::chrono::seconds WAIT{60};

// Whether this process has the monitor module loaded.
inline bool MonitorModuleLoaded()
{
    void* handle = dlopen(KYTO_MONITOR_MODULE, RTLD_NOW | RTLD_NOLOAD);
    if (handle == nullptr)
        return false;
    dlclose(handle);
    return true;
}

// Runs the module's DllRegisterServer in a child; true on S_OK.
inline bool RegisterMonitorModule()
{
    const pid_t child = fork();
    if (child == 0) {
        void* handle = dlopen(KYTO_MONITOR_MODULE, RTLD_NOW | RTLD_LOCAL);
        if (handle == nullptr)
            _exit(2);
        const auto entry = reinterpret_cast<Platform::HRESULT (*)()>(dlsym(handle, "DllRegisterServer"));
        _exit(entry != nullptr && entry() == Platform::S_OK ? 0 : 1);
    }
    int status = 0;
    return child > 0 && waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Pumps the calling thread's message windows until `done` answers true;
// false when it did not within WAIT.
inline bool PumpUntil(const std::function<bool()>& done)
{
    const auto deadline = std::chrono::steady_clock::now() + WAIT;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        Platform::MessageWindow::WaitForPending(100);
        Platform::MessageWindow::PumpPending();
    }
    return true;
}

// A machine hive of the test's own (KYTO_REGISTRY_DIR), with the monitor
// module registered in it when asked.
class PrivateMachineHive {
public:
    explicit PrivateMachineHive(bool registerMonitor)
    {
        if (const char* saved = std::getenv("KYTO_REGISTRY_DIR"))
            m_Saved = saved;
        ::setenv("KYTO_REGISTRY_DIR", m_Directory.Path().c_str(), 1);
        if (registerMonitor)
            m_Registered = RegisterMonitorModule();
    }
    ~PrivateMachineHive()
    {
        if (m_Saved.empty())
            ::unsetenv("KYTO_REGISTRY_DIR");
        else
            ::setenv("KYTO_REGISTRY_DIR", m_Saved.c_str(), 1);
    }
    PrivateMachineHive(const PrivateMachineHive&) = delete;
    PrivateMachineHive& operator=(const PrivateMachineHive&) = delete;

    bool Registered() const noexcept { return m_Registered; }
    const std::string& Path() const noexcept { return m_Directory.Path(); }

private:
    Vorsk::Testing::ScratchDirectory m_Directory;
    std::string m_Saved;
    bool m_Registered = false;
};

} // namespace KytoConsole::Testing
