#include "KytoServiceRun.h"

#include "KytoCommandLine.h"
#include "KytoNotifications.h"
#include "KytoProcessLog.h"
#include "KytoServiceConsole.h"
#include "KytoServiceException.h"
#include "KytoSystem.h"

#include <VorskWindows/VorskNTNetwork.h>
#include <VorskWindows/VorskWindowsExceptions.h>

#include <VorskThread/VorskFunction.h>
#include <VorskThread/VorskThread.h>

#include <VorskCore/VorskLogToVoid.h>
#include <VorskCore/VorskUtilities.h>

#include <VorskBase/VorskString.h>

#include <Platform/DebugFlags.h>
#include <Platform/NamedLock.h>
#include <Platform/Registry.h>
#include <Platform/RuntimeDirectory.h>
#include <Platform/ServiceControl.h>
#include <Platform/Utf8.h>

#include <cerrno>
#include <cstdlib>
#include <iostream>

namespace KytoServiceNS {

namespace ServiceRunDetail {

using Severity = Vorsk::LogEntryCallInterface;

const char SHOW_CONSOLE_FLAG[] = "KYTO_SERVICE_SHOW_CONSOLE.FLAG";
const char RUN_LOCK_PREFIX[] = "Global\\{6B1F4C2E-3A59-4D8B-9E71-2C5D8A0F3B64}";

// Whether the service manager started this process: it names its
// notification socket or the run.
bool StartedByServiceManager()
{
    const char* socket = std::getenv("NOTIFY_SOCKET");
    return (socket != nullptr && *socket != '\0') || Platform::StartedByServiceManager();
}

void LogFailure(const Vorsk::BaseException& error, std::u16string& failures)
{
    ProcessLog()->AddEntry(error.What(), Severity::ERROR);
    failures += error.What() + u"\n";
}

// Asks for the domains once, so that the platform library's domain cache
// answers later queries at once; what it finds is thrown away.
void* FillDomainsCache(void*)
{
    try {
        std::vector<std::u16string> domains;
        VorskWindows::NTNetwork::GetDomains(domains);
    } catch (const VorskWindows::WindowsQueryDomainsException&) {
        // The cache stays empty; later queries ask again.
    }
    return nullptr;
}

} // namespace ServiceRunDetail

namespace SRD = ServiceRunDetail;

KytoService::KytoService(bool standalone, bool console, const std::string& instanceName, const std::string& baseKey,
                         const std::vector<std::string>& startParameters)
    : m_Standalone(standalone),
      m_Console(console),
      m_InstanceName(instanceName),
      m_BaseKey(baseKey),
      m_StartParameters(startParameters),
      m_State(Platform::SERVICE_STOPPED)
{
}

KytoService::~KytoService() = default;

std::int32_t KytoService::Run()
{
    if (m_Standalone) {
        std::u16string failures;
        const bool ran = RunInstance(true, m_Console, failures);
        // Shown once the console has given the terminal back.
        if (!failures.empty())
            std::cerr << Platform::NarrowToUtf8(failures) << std::flush;
        return ran ? 0 : STANDALONE_FAILED;
    }
    if (!SRD::StartedByServiceManager())
        return 0;
    ServiceMain(m_StartParameters);
    std::lock_guard<std::mutex> hold(m_StatusLock);
    return m_ExitCode;
}

void KytoService::ServiceMain(const std::vector<std::string>& parameters)
{
    {
        std::lock_guard<std::mutex> hold(m_StatusLock);
        m_StatusHandle = true;
    }
    ReportStatus(Platform::SERVICE_RUNNING);
    bool console = Platform::IsDebugFlagSet(SRD::SHOW_CONSOLE_FLAG);
    for (std::size_t i = 0; i < parameters.size(); ++i) {
        const std::string& parameter = parameters[i];
        const bool valued = i + 1 < parameters.size();
        if (Vorsk::NoCase::IsEqual(parameter, "-Instance") && valued)
            m_InstanceName = parameters[++i];
        else if (Vorsk::NoCase::IsEqual(parameter, "-Registry") && valued && parameters[i + 1].find('/') == 0)
            Platform::RegistryStore::SetMachineHiveFolder(parameters[++i]);
        else if (Vorsk::NoCase::IsEqual(parameter, "-Registry") && valued)
            m_BaseKey = parameters[++i];
        else if (Vorsk::NoCase::IsEqual(parameter, "-Console"))
            console = true;
        else if (Vorsk::NoCase::IsEqual(parameter, "-NoConsole"))
            console = false;
    }
    std::u16string failures;
    if (!RunInstance(false, console, failures)) {
        std::lock_guard<std::mutex> hold(m_StatusLock);
        m_ExitCode = ERROR_SERVICE_SPECIFIC_ERROR;
    }
    ReportStatus(Platform::SERVICE_STOPPED);
}

bool KytoService::RunInstance(bool standalone, bool console, std::u16string& failures)
{
    bool ran = true;
    Vorsk::SmartPtr<ServiceConsole> serviceConsole;
    Vorsk::SmartPtr<Vorsk::LogCallInterface> serviceLog;
    Vorsk::SmartPtr<KytoSystem> system;
    try {
        if (console) {
            serviceConsole = new ServiceConsole(standalone, Platform::WidenUtf8(m_InstanceName), &m_StopEvent);
            serviceLog = serviceConsole->Log();
        } else {
            serviceLog = new Vorsk::LogToVoid;
        }
        system = new KytoSystem(m_InstanceName, m_BaseKey, &m_StopEvent, serviceLog);
        system->Start();
    } catch (const Vorsk::BaseException& error) {
        SRD::LogFailure(error, failures);
        SetStopEvent();
        ran = false;
    }
    m_StopEvent.Wait();
    if (!standalone)
        ReportStatus(Platform::SERVICE_STOP_PENDING);
    // The notifications that may have stopped the run for a failure, asked
    // once the release has switched them off.
    const Vorsk::SmartPtr<KytoNotifications> notifications = system.IsNull() ? nullptr : system->Notifications();
    try {
        system = nullptr;
        serviceConsole = nullptr;
        serviceLog = nullptr;
    } catch (const Vorsk::BaseException& error) {
        SRD::LogFailure(error, failures);
        ran = false;
    }
    std::u16string reason;
    if (!notifications.IsNull() && notifications->StoppedForFailure(reason)) {
        // In the process log already (FATAL).
        failures += reason + u"\n";
        ran = false;
    }
    return ran;
}

void KytoService::ServiceControlHandler(std::uint32_t control)
{
    switch (control) {
    case Platform::SERVICE_CONTROL_STOP:
    case Platform::SERVICE_CONTROL_SHUTDOWN:
        if (!m_Standalone)
            ReportStatus(Platform::SERVICE_STOP_PENDING);
        SetStopEvent();
        break;
    case Platform::SERVICE_CONTROL_INTERROGATE:
        if (m_Standalone) {
            SetStopEvent();
        } else {
            std::uint32_t state = 0;
            {
                std::lock_guard<std::mutex> hold(m_StatusLock);
                state = m_State;
            }
            ReportStatus(state);
        }
        break;
    default:
        break;
    }
}

void KytoService::ReportStatus(std::uint32_t state)
{
    std::lock_guard<std::mutex> hold(m_StatusLock);
    m_State = state;
    // Nobody listens: the state stays the service's own.
    if (m_StatusHandle)
        Platform::NotifyServiceManager(Platform::ServiceStateNotification(state));
}

void KytoService::SetStopEvent()
{
    m_StopEvent.Post();
}

std::string RunLockName(const std::string& instanceName)
{
    return SRD::RUN_LOCK_PREFIX + Platform::NarrowToUtf8(Vorsk::ToLower(Platform::WidenUtf8(instanceName)));
}

std::int32_t RunKytoService(const KytoCommandLine& line)
{
    // One run of an instance name at a time on this machine.
    Platform::NamedLock runLock(RunLockName(line.instanceName));
    if (const int error = runLock.TryLock()) {
        if (error != EWOULDBLOCK) {
            ProcessLog()->AddEntry(Vorsk::GetLastErrorMessage(error), SRD::Severity::ERROR);
            return KytoService::STANDALONE_FAILED;
        }
        ProcessLog()->AddEntry(KYTO_SERVICE_MESSAGE(ServiceMsg::ALREADY_RUNNING), SRD::Severity::ERROR);
        if (!line.service && line.verbose)
            std::cout << Platform::NarrowToUtf8(ServiceText(ServiceMsg::ALREADY_RUNNING)) << std::endl;
        return KytoService::STANDALONE_FAILED;
    }

    KytoService service(line.standalone, line.console, line.instanceName, line.baseKey, line.startParameters);
    // Before any other thread starts: every later thread inherits the
    // blocked control signals, which only this one takes.
    Platform::ServiceSignalThread signals([&service](std::uint32_t control) {
        if (control != 0)
            service.ServiceControlHandler(control);
    });
    if (signals.Error() != 0) {
        ProcessLog()->AddEntry(Vorsk::GetLastErrorMessage(signals.Error()),
                               SRD::Severity::ERROR);
        return KytoService::STANDALONE_FAILED;
    }
    VorskThread::Thread domains("FillDomainsCache", VorskThread::MakeFunction(&SRD::FillDomainsCache));
    domains.Run();

    // Until the system object installs its own, and after it put them
    // back: crash files in the private temporary folder; the shortages
    // stop nothing that runs.
    VorskThread::EventSemaphore entryEvent(false, false);
    std::string dumpFolder;
    const bool dumpsOn = Platform::TempDirectory(dumpFolder) == 0;
    const Vorsk::SmartPtr<Vorsk::GlobalNotifications> previous = Vorsk::GlobalNotifications::SetNotificationInterface(
        Vorsk::SmartPtr<Vorsk::GlobalNotifications>(new KytoNotifications(dumpFolder, dumpsOn, &entryEvent)));

    const std::int32_t result = service.Run();

    // The entry's event goes with this frame: so do its notifications.
    Vorsk::GlobalNotifications::SetNotificationInterface(previous);
    return result;
}

} // namespace KytoServiceNS
