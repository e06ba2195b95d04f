#pragma once
// The run of the instance: as the service the service manager (systemd)
// started, or stand-alone in the foreground.
//
// Either way the run creates the system object (KytoSystem.h) for the
// instance name and base key, starts it, and then waits until the one stop
// event of the process is set: by a stop control (SIGTERM or SIGINT), by
// the console's close, by the instance (request 22, a configuration change
// that runs out of disk space) or by a fatal notification (KytoNotifications.h).
// It then releases the system object, which stops the instance, and the
// console. The stop event is never reset: once set, the process ends.
//
// As a service (-Service) the program must have been started by the service
// manager, which names its notification socket (NOTIFY_SOCKET) or the run
// (INVOCATION_ID); started otherwise, the run does nothing and returns 0. The
// service reports running at once, before the system object exists, so
// that first-time setup or a long initialisation happens while it reports
// running; stop pending when a stop control comes and again when the wait
// ends; stopped at the very end. Its console is on when the switch file
// "KYTO_SERVICE_SHOW_CONSOLE.FLAG" is in the flag directory
// (Platform/DebugFlags.h); the console of the command line is not used.
// Its start parameters are read first to last, without regard to case:
// "-Instance" and "-Registry" with the value after them replace the
// instance name and the base key (a "-Registry" value that is an absolute
// path names the folder of the registry files, as a registration of its
// own writes in its unit), "-Console" and "-NoConsole" turn the
// console on and off; anything else (a switch without its value too) is
// ignored. A failure to make or start the system object, or to release it,
// is logged to the process log and the run ends with 1066 (a
// service-specific error); so does a run that an emergency stopped (a
// notification that set the stop event: a forced shutdown, an escaped
// exception, a shortage of disk or memory; KytoNotifications.h), logged by
// the notification, so that the service manager records a failure. A stop
// control, the console's close or request 22 end the run with 0.
//
// Stand-alone the console is the command line's. A failure, or a stop for
// an emergency, ends the run with -1; it is logged to the process log and
// written on standard error once the console is gone. SIGHUP (its terminal
// went) stops it as SIGINT does.
//
// The console (KytoServiceConsole.h) shows the service log; without one the
// service log discards everything.

#include <VorskThread/VorskEventSemaphore.h>

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

namespace KytoServiceNS {

struct KytoCommandLine;

class KytoService {
public:
    // The run's result when the service could not run the instance.
    static constexpr std::int32_t ERROR_SERVICE_SPECIFIC_ERROR = 1066;
    // The stand-alone run's result when it could not run the instance.
    static constexpr std::int32_t STANDALONE_FAILED = -1;

    // `baseKey`: below the machine root of the registry. `startParameters`:
    // the service's (unused stand-alone).
    KytoService(bool standalone, bool console, const std::string& instanceName, const std::string& baseKey,
                const std::vector<std::string>& startParameters);
    ~KytoService();

    KytoService(const KytoService&) = delete;
    KytoService& operator=(const KytoService&) = delete;

    // The whole run: 0, STANDALONE_FAILED, or (as a service) the exit code of
    // its status, 0 or ERROR_SERVICE_SPECIFIC_ERROR.
    std::int32_t Run();

    // A control (Platform/ServiceControl.h): stop and shut down set the stop
    // event (as a service, after reporting stop pending); interrogate
    // reports the status again (stand-alone: a hang-up, it stops); the
    // others do nothing. Runs on the control signals' thread.
    void ServiceControlHandler(std::uint32_t control);

    VorskThread::EventSemaphore& StopEvent() noexcept { return m_StopEvent; }

private:
    void ServiceMain(const std::vector<std::string>& parameters);
    // The console and the system object, the wait, their release. False
    // when a step failed; its text is logged and added to `failures`.
    bool RunInstance(bool standalone, bool console, std::u16string& failures);
    // Sets the service's state and tells the service manager.
    void ReportStatus(std::uint32_t state);
    void SetStopEvent();

    const bool m_Standalone;
    const bool m_Console;
    std::string m_InstanceName;
    std::string m_BaseKey;
    const std::vector<std::string> m_StartParameters;
    VorskThread::EventSemaphore m_StopEvent{true, false};

    // The service status, shared by the service main and the handler.
    std::mutex m_StatusLock;
    bool m_StatusHandle = false;  // the service manager listens
    std::uint32_t m_State;
    std::int32_t m_ExitCode = 0;
};

// The entry's run (-Standalone or -Service): refuses a second run of one
// instance name on this machine (-1, message 8 in the process log and,
// stand-alone and verbose, on standard output), routes the control
// signals, fills the domain cache beside it, installs the entry's
// notifications and runs a KytoService.
std::int32_t RunKytoService(const KytoCommandLine& line);

// The name of the lock held by the run of an instance: "Global\", a fixed
// GUID in braces and the instance name, lower-cased as its registry key
// and pipes match it.
std::string RunLockName(const std::string& instanceName);

} // namespace KytoServiceNS
