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
#include <optional>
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

// Hives of the test's own: the machine's (KYTO_REGISTRY_DIR), with the
// monitor module registered in it when asked, and the user's
// (XDG_CONFIG_HOME). The variables are put back at the end.
class PrivateRegistry {
public:
    explicit PrivateRegistry(bool registerMonitor)
    {
        Save("KYTO_REGISTRY_DIR", m_SavedMachine);
        Save("XDG_CONFIG_HOME", m_SavedConfig);
        ::setenv("KYTO_REGISTRY_DIR", m_Directory.File("machine").c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", m_Directory.File("config").c_str(), 1);
        if (registerMonitor)
            m_Registered = RegisterMonitorModule();
    }
    ~PrivateRegistry()
    {
        Restore("KYTO_REGISTRY_DIR", m_SavedMachine);
        Restore("XDG_CONFIG_HOME", m_SavedConfig);
    }
    PrivateRegistry(const PrivateRegistry&) = delete;
    PrivateRegistry& operator=(const PrivateRegistry&) = delete;

    bool Registered() const noexcept { return m_Registered; }
    std::string MachineHiveFile() const { return m_Directory.File("machine/HKEY_LOCAL_MACHINE.reg"); }
    std::string UserHiveFile() const { return m_Directory.File("config/kyto/registry/HKEY_CURRENT_USER.reg"); }
    std::string MachineHiveText() const { return Vorsk::Testing::ReadFile(MachineHiveFile()); }
    std::string UserHiveText() const { return Vorsk::Testing::ReadFile(UserHiveFile()); }

private:
    static void Save(const char* name, std::optional<std::string>& saved)
    {
        if (const char* value = std::getenv(name))
            saved = value;
    }
    static void Restore(const char* name, const std::optional<std::string>& saved)
    {
        if (saved)
            ::setenv(name, saved->c_str(), 1);
        else
            ::unsetenv(name);
    }

    Vorsk::Testing::ScratchDirectory m_Directory;
    std::optional<std::string> m_SavedMachine;
    std::optional<std::string> m_SavedConfig;
    bool m_Registered = false;
};

} // namespace KytoConsole::Testing
