#include <VorskWindows/VorskService.h>

#include "VorskServiceMessages.h"

#include <Platform/Credentials.h>
#include <Platform/ServiceControl.h>
#include <Platform/Utf8.h>

#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace VorskWindows {

namespace ServiceNTDetail {

// Whether ContinueStart runs this process as a service.
std::atomic<bool> g_ProcessRunsAsService{false};

// The dependencies as unit names, from their double-null form.
std::vector<std::string> DependencyUnits(const std::u16string& list)
{
    std::vector<std::string> units;
    std::size_t start = 0;
    while (start < list.size()) {
        const std::size_t end = list.find(u'\0', start);
        if (end == start || end == std::u16string::npos)
            break;
        units.push_back(Platform::NarrowToUtf8(list.substr(start, end - start)));
        start = end + 1;
    }
    return units;
}

// Whether another process (by its /proc entry) was started by systemd.
bool EnvironmentHasInvocation(const std::string& environment)
{
    std::size_t start = 0;
    while (start < environment.size()) {
        std::size_t end = environment.find('\0', start);
        if (end == std::string::npos)
            end = environment.size();
        const std::string_view variable(environment.data() + start, end - start);
        if (variable.starts_with("INVOCATION_ID=") && variable.size() > 14)
            return true;
        start = end + 1;
    }
    return false;
}

bool IsTerminalPath(const std::string& path)
{
    return path.starts_with("/dev/pts/") || path.starts_with("/dev/tty") || path == "/dev/console";
}

} // namespace ServiceNTDetail

Service::Service(const Vorsk::SmartPtr<Vorsk::LogCallInterface>& log, const std::u16string& name,
                 const std::u16string& displayName, std::uint32_t controlsAccepted,
                 const std::u16string& dependencies)
    : BasicService(log, name, displayName, dependencies)
{
    m_Status.controlsAccepted = controlsAccepted;
}

Service::~Service() = default;

void Service::ContinueStart(bool asService, MainFunction main, HandlerFunction handler)
{
    Log(VORSK_SERVICE_STEP(WindowsMessages::SERVICE_START_ERROR, WindowsMessages::SERVICE_STARTING),
        Vorsk::LogEntryCallInterface::NORMAL);
    m_AsService = asService;
    if (asService) {
        ServiceNTDetail::g_ProcessRunsAsService = true;
        m_Handler = handler;
        {
            // The dispatcher: the control signals reach the handler on their
            // own thread while the service main runs on this one.
            Platform::ServiceSignalThread signals([this](std::uint32_t control) {
                if (m_Handler != nullptr && control != 0)
                    m_Handler(control);
            });
            if (signals.Error() != 0) {
                m_Handler = nullptr;
                ServiceMessages::ThrowCallFailure(WindowsMessages::SERVICE_START_ERROR,
                                                  WindowsMessages::CALL_START_SERVICE_CTRL_DISPATCHER,
                                                  signals.Error(), __FILE__, __LINE__);
            }
            std::string program;
            Platform::ExecutablePath(program);
            char* arguments[] = {program.data(), nullptr};
            if (main != nullptr)
                main(1, arguments);
        }
        m_Handler = nullptr;
    } else {
        Run();
    }
    Log(VORSK_SERVICE_STEP(WindowsMessages::SERVICE_START_ERROR, WindowsMessages::SERVICE_STOPPED),
        Vorsk::LogEntryCallInterface::NORMAL);
}

void Service::Main(std::uint32_t, char**)
{
    try {
        // Registering the handler: the states have somewhere to go only
        // when the manager gave its notification socket.
        m_StatusHandle = std::getenv("NOTIFY_SOCKET") != nullptr;
        Log(VORSK_SERVICE_STEP(WindowsMessages::SERVICE_MAIN_ERROR, WindowsMessages::SERVICE_START_PENDING),
            Vorsk::LogEntryCallInterface::NORMAL);
        SetStatus(Platform::SERVICE_START_PENDING);
        Run();
        Log(VORSK_SERVICE_STEP(WindowsMessages::SERVICE_MAIN_ERROR, WindowsMessages::SERVICE_STOPPED),
            Vorsk::LogEntryCallInterface::NORMAL);
    } catch (const Vorsk::Exception& error) {
        Log(ServiceMessages::Step(WindowsMessages::SERVICE_MAIN_ERROR, error.What(), __FILE__, __LINE__),
            Vorsk::LogEntryCallInterface::ERROR);
    } catch (...) {
        Log(VORSK_SERVICE_STEP(WindowsMessages::SERVICE_MAIN_ERROR, WindowsMessages::UNKNOWN_EXCEPTION),
            Vorsk::LogEntryCallInterface::ERROR);
    }
    try {
        SetStatus(Platform::SERVICE_STOPPED);
    } catch (...) {
    }
}

void Service::Handler(std::uint32_t control)
{
    try {
        switch (control) {
        case Platform::SERVICE_CONTROL_STOP:
            CtrlStop();
            break;
        case Platform::SERVICE_CONTROL_PAUSE:
            CtrlPause();
            break;
        case Platform::SERVICE_CONTROL_CONTINUE:
            CtrlContinue();
            break;
        case Platform::SERVICE_CONTROL_INTERROGATE:
            CtrlInterrogate();
            break;
        case Platform::SERVICE_CONTROL_SHUTDOWN:
            CtrlShutDown();
            break;
        default:
            break;
        }
    } catch (const Vorsk::Exception& error) {
        Log(ServiceMessages::Step(WindowsMessages::SERVICE_HANDLER_ERROR, error.What(), __FILE__, __LINE__),
            Vorsk::LogEntryCallInterface::ERROR);
    } catch (...) {
        Log(VORSK_SERVICE_STEP(WindowsMessages::SERVICE_HANDLER_ERROR, WindowsMessages::UNKNOWN_EXCEPTION),
            Vorsk::LogEntryCallInterface::ERROR);
    }
}

void Service::SetStatus(std::uint32_t state)
{
    if (!m_StatusHandle || !m_AsService)
        return;
    m_Status.currentState = state;
    const int sent = Platform::NotifyServiceManager(Platform::ServiceStateNotification(state));
    if (sent != 0)
        VORSK_THROW_WINDOWS_ERROR(sent);
}

void Service::MessageLoop()
{
    SetStatus(Platform::SERVICE_RUNNING);
    BasicService::MessageLoop();
    SetStatus(Platform::SERVICE_STOP_PENDING);
}

void Service::CustomInstall(bool create)
{
    if (!create)
        return;
    constexpr std::int32_t INSTALL = WindowsMessages::SERVICE_INSTALL_ERROR;
    const std::string directory = Platform::ServiceUnitDirectory();
    // The service manager's side: the unit folder, which must take files.
    AutoSCHandle manager(::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (manager.Get() < 0 || ::faccessat(manager.Get(), ".", W_OK, AT_EACCESS) != 0)
        ServiceMessages::ThrowCallFailure(INSTALL, WindowsMessages::CALL_OPEN_SC_MANAGER, errno, __FILE__, __LINE__);
    Platform::ServiceUnit unit;
    std::string program;
    if (const int found = Platform::ExecutablePath(program); found != 0)
        ServiceMessages::ThrowCallFailure(INSTALL, WindowsMessages::CALL_GET_MODULE_FILE_NAME, found, __FILE__,
                                          __LINE__);
    unit.name = Platform::NarrowToUtf8(GetName());
    unit.description = Platform::NarrowToUtf8(GetDisplayName());
    unit.command = {program};
    unit.dependencies = ServiceNTDetail::DependencyUnits(GetDependencies());
    if (const int written = Platform::WriteServiceUnit(directory, unit); written != 0)
        ServiceMessages::ThrowCallFailure(INSTALL, WindowsMessages::CALL_CREATE_SERVICE, written, __FILE__, __LINE__);
    // The accounts the unit runs under and its document parsers run under,
    // and the group of the administrators, made by systemd-sysusers.
    const std::vector<Platform::SystemAccount> accounts = {
        {Platform::ServiceAccountName(), "Kyto document search service"},
        {Platform::ConverterAccountName(), "Kyto document conversion"},
        {Platform::AdminGroupName(), "", true},
    };
    if (const int written = Platform::WriteSysusersFile(Platform::SysusersDirectory(), unit.name, accounts); written != 0)
        ServiceMessages::ThrowCallFailure(INSTALL, WindowsMessages::CALL_CREATE_SERVICE, written, __FILE__, __LINE__);
    ReloadUnits();
}

void Service::CustomUninstall()
{
    constexpr std::int32_t UNINSTALL = WindowsMessages::SERVICE_UNINSTALL_ERROR;
    const std::string directory = Platform::ServiceUnitDirectory();
    AutoSCHandle manager(::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (manager.Get() < 0)
        ServiceMessages::ThrowCallFailure(UNINSTALL, WindowsMessages::CALL_OPEN_SC_MANAGER, errno, __FILE__,
                                          __LINE__);
    const std::string name = Platform::NarrowToUtf8(GetName());
    const std::string file = name + ".service";
    struct stat status;
    if (!Platform::IsValidUnitName(name) || ::fstatat(manager.Get(), file.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0) {
        if (!Platform::IsValidUnitName(name) || errno == ENOENT)
            return;
        ServiceMessages::ThrowCallFailure(UNINSTALL, WindowsMessages::CALL_OPEN_SERVICE, errno, __FILE__, __LINE__);
    }
    if (Platform::ServiceManagerRunning()) {
        int error = 0;
        std::string state;
        if (Platform::RunSystemctl({"is-active", file}, error, &state) < 0)
            ServiceMessages::ThrowCallFailure(UNINSTALL, WindowsMessages::CALL_QUERY_SERVICE_STATUS, error, __FILE__,
                                              __LINE__);
        while (!state.empty() && (state.back() == '\n' || state.back() == ' '))
            state.pop_back();
        if (state != "inactive" && state != "failed" && state != "unknown") {
            // Stopped without waiting, as the platform's stop control does.
            const int stopped = Platform::RunSystemctl({"stop", "--no-block", file}, error);
            if (stopped != 0)
                ServiceMessages::ThrowCallFailure(UNINSTALL, WindowsMessages::CALL_CONTROL_SERVICE,
                                                  stopped < 0 ? error : ECANCELED, __FILE__, __LINE__);
        }
    }
    if (::unlinkat(manager.Get(), file.c_str(), 0) != 0)
        ServiceMessages::ThrowNamedCallFailure(UNINSTALL, u"DeleteService", errno, __FILE__, __LINE__);
    // The accounts stay: files they own may remain.
    Platform::RemoveSysusersFile(Platform::SysusersDirectory(), name);
    ReloadUnits();
}

void Service::ReloadUnits()
{
    if (!Platform::ServiceManagerRunning()) {
        Log(u"systemd does not run here: it reads the unit files of " + Platform::WidenUtf8(Platform::ServiceUnitDirectory()) +
                u" when it starts (or on \"systemctl daemon-reload\").",
            Vorsk::LogEntryCallInterface::NORMAL);
        return;
    }
    int error = 0;
    const int status = Platform::RunSystemctl({"daemon-reload"}, error);
    if (status != 0)
        Log(u"systemctl daemon-reload failed: " +
                (status < 0 ? Vorsk::GetLastErrorMessage(error) : u"exit status " + Platform::WidenUtf8(std::to_string(status))),
            Vorsk::LogEntryCallInterface::WARNING);
}

Service::ProcessType Service::GetProcessType(pid_t process)
{
    if (process == 0 || process == ::getpid()) {
        if (ServiceNTDetail::g_ProcessRunsAsService || Platform::StartedByServiceManager())
            return RUNS_AS_SERVICE;
        return ::isatty(STDIN_FILENO) ? RUNS_INTERACTIVE : RUNS_OTHERWISE;
    }
    const std::string base = "/proc/" + std::to_string(process);
    const int environmentFile = ::open((base + "/environ").c_str(), O_RDONLY | O_CLOEXEC);
    if (environmentFile < 0)
        VORSK_THROW_WINDOWS_ERROR(errno);
    std::string environment;
    char buffer[4096];
    for (;;) {
        const ssize_t got = ::read(environmentFile, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        environment.append(buffer, static_cast<std::size_t>(got));
    }
    ::close(environmentFile);
    if (ServiceNTDetail::EnvironmentHasInvocation(environment))
        return RUNS_AS_SERVICE;
    char target[256];
    const ssize_t length = ::readlink((base + "/fd/0").c_str(), target, sizeof target - 1);
    if (length < 0) {
        if (errno == ENOENT)
            return RUNS_OTHERWISE;
        VORSK_THROW_WINDOWS_ERROR(errno);
    }
    return ServiceNTDetail::IsTerminalPath(std::string(target, static_cast<std::size_t>(length))) ? RUNS_INTERACTIVE
                                                                                                  : RUNS_OTHERWISE;
}

} // namespace VorskWindows
