#pragma once
// The service control manager's part, under systemd.
//
// A service is a foreground daemon of a unit of type "notify": it tells
// systemd its states through the socket that NOTIFY_SOCKET names, and
// receives its controls as signals (SIGTERM and SIGINT stop, SIGUSR1
// pauses, SIGUSR2 continues, SIGHUP interrogates). Installing a service
// writes its unit file; systemctl is run only where systemd runs this
// machine.

#include <Platform/PlatformExport.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <pthread.h>
#include <signal.h>
#include <string>
#include <string_view>
#include <vector>

namespace Platform {

// Controls, with the platform's numbers.
inline constexpr std::uint32_t SERVICE_CONTROL_STOP = 1;
inline constexpr std::uint32_t SERVICE_CONTROL_PAUSE = 2;
inline constexpr std::uint32_t SERVICE_CONTROL_CONTINUE = 3;
inline constexpr std::uint32_t SERVICE_CONTROL_INTERROGATE = 4;
inline constexpr std::uint32_t SERVICE_CONTROL_SHUTDOWN = 5;

// Service states, with the platform's numbers.
inline constexpr std::uint32_t SERVICE_STOPPED = 1;
inline constexpr std::uint32_t SERVICE_START_PENDING = 2;
inline constexpr std::uint32_t SERVICE_STOP_PENDING = 3;
inline constexpr std::uint32_t SERVICE_RUNNING = 4;
inline constexpr std::uint32_t SERVICE_CONTINUE_PENDING = 5;
inline constexpr std::uint32_t SERVICE_PAUSE_PENDING = 6;
inline constexpr std::uint32_t SERVICE_PAUSED = 7;

// Sends `state` (lines such as "READY=1", "STOPPING=1", "STATUS=text") as
// one datagram to the socket NOTIFY_SOCKET names: a path, or an abstract
// name written with a leading '@'. 0 when sent, ENOENT when NOTIFY_SOCKET
// is not set (no manager listens), otherwise an errno value.
PLATFORM_EXPORT int NotifyServiceManager(std::string_view state);

// The notification of a service state: "STATUS=Starting" (start pending),
// "READY=1\nSTATUS=Running", "STOPPING=1\nSTATUS=Stopping" (stop pending),
// "STATUS=Stopped", "STATUS=Paused", "STATUS=Pausing",
// "READY=1\nSTATUS=Continuing"; empty for another value.
PLATFORM_EXPORT std::string ServiceStateNotification(std::uint32_t state);

// Whether systemd started this process as a unit (INVOCATION_ID is set).
PLATFORM_EXPORT bool StartedByServiceManager();
// Whether systemd runs this machine (/run/systemd/system exists).
PLATFORM_EXPORT bool ServiceManagerRunning();

// The service's control signals, routed to a handler on a thread of their
// own. The constructor blocks them in the calling thread, so that threads
// it starts afterwards inherit the block and only this thread takes them;
// call it before the process starts its other threads. The destructor ends
// the thread and gives the calling thread its previous signal mask.
class PLATFORM_EXPORT ServiceSignalThread {
public:
    // `handler` receives the SERVICE_CONTROL_ code of each signal.
    explicit ServiceSignalThread(std::function<void(std::uint32_t)> handler);
    ~ServiceSignalThread();
    ServiceSignalThread(const ServiceSignalThread&) = delete;
    ServiceSignalThread& operator=(const ServiceSignalThread&) = delete;

    // 0 once the thread runs, else the errno value of its start.
    int Error() const { return m_Error; }
    // The control code of a signal; 0 for another signal.
    static std::uint32_t ControlOf(int signal);

private:
    static void* Loop(void* self);

    std::function<void(std::uint32_t)> m_Handler;
    sigset_t m_Signals;
    sigset_t m_Previous;
    pthread_t m_Thread{};
    std::atomic<bool> m_Quit{false};
    int m_Error = 0;
};

// A unit file of a service.
struct PLATFORM_EXPORT ServiceUnit {
    std::string name;                       // the unit is "<name>.service"
    std::string description;                // Description=: the name people see
    std::string comment;                    // a comment line above [Unit]: what the service does
    std::vector<std::string> command;       // ExecStart=: the program and its arguments
    std::string user;                       // User=; empty: the service runs as root
    std::vector<std::string> dependencies;  // After= and Wants= (".service" added to a bare name)
    std::vector<std::string> aliases;       // Alias= of [Install]: other names of the unit ("kyto.service")
};

// The folder of unit files: KYTO_SYSTEMD_UNIT_DIR, else /etc/systemd/system
// below the machine root (MachineRoot.h).
PLATFORM_EXPORT std::string ServiceUnitDirectory();
// The service account: KYTO_SERVICE_USER, else "kyto".
PLATFORM_EXPORT std::string ServiceAccountName();
// The running program's file (/proc/self/exe); 0 or an errno value.
PLATFORM_EXPORT int ExecutablePath(std::string& path);
// Whether `name` may name a unit: letters, digits and ":-_.\", at most 255.
PLATFORM_EXPORT bool IsValidUnitName(std::string_view name);
// Whether `name` may stand in a User= line: a user name of letters,
// digits, '.', '_' and '-' (not first), at most 32, or a numeric uid.
PLATFORM_EXPORT bool IsValidUnitUser(std::string_view name);

// The text of the unit: the comment, Type=notify, the command quoted for
// systemd (with '%' and '$' escaped), User= when a user is given,
// RuntimeDirectory=kyto kept across stops (the services of several
// instances share it: one stopping must not take the others' pipes),
// StateDirectory=kyto, LimitCORE=infinity, NotifyAccess=main, and
// WantedBy=multi-user.target to enable it with, then an Alias= line a
// alias. Control characters of the description and the comment become
// spaces.
PLATFORM_EXPORT std::string FormatServiceUnit(const ServiceUnit& unit);
// Whether the unit can be written: a valid name, an absolute program and
// words without control characters, a valid user and aliases.
PLATFORM_EXPORT bool IsValidServiceUnit(const ServiceUnit& unit);
// Writes the unit file into `directory` (0644, through a temporary file
// renamed over it); EINVAL for a bad name, command, user or alias. 0 or an
// errno value.
PLATFORM_EXPORT int WriteServiceUnit(const std::string& directory, const ServiceUnit& unit);
// Removes the unit file: 0, ENOENT when there was none, or an errno value.
PLATFORM_EXPORT int RemoveServiceUnit(const std::string& directory, const std::string& name);

// A system account the service's sysusers.d file declares: a user (with a
// group of its own name, no home, no login), or a group alone.
struct PLATFORM_EXPORT SystemAccount {
    std::string name;
    std::string description;  // a user's; a group has none
    bool group = false;
};

// The folder of sysusers.d files: KYTO_SYSUSERS_DIR, else the unit folder
// when KYTO_SYSTEMD_UNIT_DIR names one (a staged install keeps its files
// together), else /etc/sysusers.d below the machine root.
PLATFORM_EXPORT std::string SysusersDirectory();
// The account conversion modules run under: KYTO_CONVERT_USER, else
// "kyto-convert".
PLATFORM_EXPORT std::string ConverterAccountName();
// Whether `name` may name a system account or group: lower-case letters,
// digits, '_' and '-' (not first), at most 31.
PLATFORM_EXPORT bool IsValidSystemAccountName(std::string_view name);
// The text of a sysusers.d file: one "u <name> - \"<description>\"" line a
// user, one "g <name> -" line a group.
PLATFORM_EXPORT std::string FormatSysusers(const std::vector<SystemAccount>& accounts);
// Writes "<name>.conf" into `directory` (0644, through a temporary file
// renamed over it); EINVAL for a bad file or account name, EPERM for the
// user root.
PLATFORM_EXPORT int WriteSysusersFile(const std::string& directory, const std::string& name,
                                      const std::vector<SystemAccount>& accounts);
// Removes it: 0, ENOENT when there was none, or an errno value.
PLATFORM_EXPORT int RemoveSysusersFile(const std::string& directory, const std::string& name);

// Runs systemctl with `arguments` (no shell) and waits for it: its exit
// status, or -1 with `error` set when it could not run or died of a
// signal. `output`, when given, receives its standard output, and
// `errors` its standard error (which otherwise goes where ours goes).
PLATFORM_EXPORT int RunSystemctl(const std::vector<std::string>& arguments, int& error, std::string* output = nullptr,
                                 std::string* errors = nullptr);
// The same for another tool of the service manager (found on PATH), such
// as systemd-sysusers.
PLATFORM_EXPORT int RunServiceTool(const std::string& tool, const std::vector<std::string>& arguments, int& error,
                                   std::string* output = nullptr, std::string* errors = nullptr);

} // namespace Platform
