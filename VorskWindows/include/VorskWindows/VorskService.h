#pragma once
// The frame of a program that runs as a service, or in the foreground.
//
// A program derives its own class from Service, supplies Run (calling the
// base's) and the operations it needs, two plain functions (a service main
// that calls Main on its one service object, a control handler that calls
// Handler), and calls ContinueStart. Under systemd (Platform/
// ServiceControl.h) a service stays in the foreground: its controls come
// as signals to a thread of their own (SIGTERM and SIGINT stop, SIGUSR1
// pauses, SIGUSR2 continues, SIGHUP interrogates), and its states go to
// the manager's notification socket (start pending, running, stop pending,
// stopped). Installing writes the unit file, for a dedicated account.
//
// Every step is logged with a message of module "VorskWindows",
// "Service::<operation>; <status text>" (messages 24 to 30 with the texts
// of 5 to 23). Install, uninstall and dispatcher failures raise
// WindowsException; failures inside Main and Handler become ERROR entries.

#include <VorskWindows/VorskWindowsExport.h>

#include <VorskCore/VorskLogCallInterface.h>
#include <VorskMem/VorskCriticalSection.h>

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <sys/types.h>

namespace VorskWindows {

class VORSKWINDOWS_EXPORT BasicService {
public:
    // `dependencies`: unit names separated by commas.
    BasicService(const Vorsk::SmartPtr<Vorsk::LogCallInterface>& log, const std::u16string& name,
                 const std::u16string& displayName, const std::u16string& dependencies);
    virtual ~BasicService();

    BasicService(const BasicService&) = delete;
    BasicService& operator=(const BasicService&) = delete;

    // Uninstall, then CustomInstall(create): with create false an existing
    // registration is only removed.
    void Install(bool create);
    void Uninstall();
    // Ends the message loop. A stop that comes before the loop runs is
    // remembered: the loop then returns as soon as it starts.
    void Stop();

protected:
    // The service's description, for the program's own registration
    // texts; the library does not call it.
    virtual std::u16string GetDescription() const = 0;
    virtual void CustomInstall(bool create);
    virtual void CustomUninstall();
    virtual void CustomInitialize();
    virtual void CustomUninitialize();
    // CustomInitialize, the message loop, CustomUninitialize, with their
    // log entries. Derived classes call it from their own Run.
    virtual void Run() = 0;
    // Waits until Stop.
    virtual void MessageLoop();
    // Stop.
    virtual void CtrlStop();
    virtual void CtrlPause();
    virtual void CtrlContinue();
    virtual void CtrlInterrogate();
    virtual void CtrlShutDown();

    void Log(const std::u16string& text, Vorsk::LogEntryCallInterface::EntrySeverities severity) const;
    void Log(const Vorsk::SmartPtr<Vorsk::MessageInfo>& message,
             Vorsk::LogEntryCallInterface::EntrySeverities severity) const;
    const Vorsk::SmartPtr<Vorsk::LogCallInterface>& GetLogger() const { return m_Log; }
    const std::u16string& GetName() const { return m_Name; }
    const std::u16string& GetDisplayName() const { return m_DisplayName; }
    // The dependencies as a list of texts each ended by a null, the list
    // ended by one more null.
    const std::u16string& GetDependencies() const { return m_Dependencies; }

private:
    std::u16string m_Name;
    std::u16string m_DisplayName;
    std::u16string m_Dependencies;
    pid_t m_LoopThread = 0;  // the thread running the message loop, 0 when none
    VorskThread::CriticalSection m_InstallLock;
    std::mutex m_LoopLock;
    std::condition_variable m_LoopWake;
    bool m_QuitRequested = false;
    Vorsk::SmartPtr<Vorsk::LogCallInterface> m_Log;
};

class VORSKWINDOWS_EXPORT Service : public BasicService {
public:
    // Bit flags, so that callers can test a set (0xE: not interactive).
    enum ProcessType : std::int32_t {
        RUNS_INTERACTIVE = 1,
        RUNS_AS_SERVICE = 2,
        RUNS_OTHERWISE = 4,
    };
    using MainFunction = void (*)(std::uint32_t argumentCount, char** arguments);
    using HandlerFunction = void (*)(std::uint32_t control);

    // `controlsAccepted` is kept in the status record, as the platform's
    // SERVICE_ACCEPT_ mask.
    Service(const Vorsk::SmartPtr<Vorsk::LogCallInterface>& log, const std::u16string& name,
            const std::u16string& displayName, std::uint32_t controlsAccepted, const std::u16string& dependencies);
    ~Service() override;

    // As a service: runs the control signal thread, which calls `handler`
    // with each control, and calls `main` on this thread; returns when it
    // has. In the foreground: calls Run. Either way, the log tells.
    void ContinueStart(bool asService, MainFunction main, HandlerFunction handler);
    // The service main: start pending, Run, stopped.
    void Main(std::uint32_t argumentCount, char** arguments);
    // Controls 1 stop, 2 pause, 3 continue, 4 interrogate, 5 shut down;
    // others are ignored. Nothing escapes.
    void Handler(std::uint32_t control);

    // How the process `process` (0: this one) runs: as a service when
    // systemd started it (INVOCATION_ID in its environment) or, for this
    // process, when ContinueStart runs it as one; interactively when its
    // standard input is a terminal; otherwise neither. Raises
    // WindowsException when the process cannot be examined.
    static ProcessType GetProcessType(pid_t process = 0);

    // The last state reported (SERVICE_STOPPED at first).
    std::uint32_t GetCurrentState() const { return m_Status.currentState; }

protected:
    // Writes the unit file "<name>.service" into the unit folder (see
    // Platform::ServiceUnitDirectory): the display name, Type=notify, this
    // program as ExecStart (run as root: no User=), the dependencies
    // as After= and Wants=; then has systemd read it again when systemd
    // runs here (logged otherwise). Nothing when `create` is false.
    void CustomInstall(bool create) override;
    // Stops the service when systemd runs it, removes its unit file and has
    // systemd read the units again. Nothing when it is not installed.
    void CustomUninstall() override;
    // Reports running, waits, reports stop pending.
    void MessageLoop() override;

private:
    struct ServiceStatus {
        std::uint32_t serviceType = 0x110;
        std::uint32_t currentState = 1;
        std::uint32_t controlsAccepted = 0;
        std::uint32_t exitCode = 0;
        std::uint32_t serviceSpecificExitCode = 0;
        std::uint32_t checkPoint = 0;
        std::uint32_t waitHint = 0;
    };

    // Reports the state to the manager, when there is one to report to.
    void SetStatus(std::uint32_t state);
    // Has systemd read the unit files again where it runs; logs otherwise.
    void ReloadUnits();

    ServiceStatus m_Status;
    bool m_StatusHandle = false;  // the manager's notification socket is known
    HandlerFunction m_Handler = nullptr;
    bool m_AsService = false;
};

// Closes a handle of the service manager (the unit folder, opened as a
// descriptor) when it goes.
class VORSKWINDOWS_EXPORT AutoSCHandle {
public:
    explicit AutoSCHandle(int handle) : m_Handle(handle) {}
    ~AutoSCHandle();
    AutoSCHandle(const AutoSCHandle&) = delete;
    AutoSCHandle& operator=(const AutoSCHandle&) = delete;

    int Get() const { return m_Handle; }

private:
    int m_Handle;
};

} // namespace VorskWindows
