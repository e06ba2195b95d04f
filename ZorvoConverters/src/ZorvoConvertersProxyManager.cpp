#include <ZorvoConverters/ZorvoProxyManager.h>

#include <ZorvoConverters/ZorvoConvertersExceptions.h>
#include <ZorvoConverters/ZorvoProxyProcess.h>
#include <ZorvoConverters/ZorvoProxyProtocol.h>
#include <ZorvoConverters/ZorvoProxyTimer.h>
#include <ZorvoConvertersLib/ZorvoConvertersLibMessageIds.h>

#include "proxy/ZorvoProxyRetries.h"

#include <Platform/ComGuid.h>
#include <Platform/ServiceControl.h>
#include <Platform/Utf8.h>
#include <VorskBase/VorskBinaryStream.h>
#include <VorskWindows/VorskNamedPipe.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <mutex>
#include <optional>
#include <thread>

namespace ZorvoConvertersNS {

namespace {

// Serialises the factory creations and stop requests of every manager.
std::mutex g_ProxyLock;

// Whether `name` is a factory pipe name of the manager pipe `pipe`: the
// pipe's name, "-" and a decimal number. Anything else from the module is
// refused rather than connected to.
bool IsFactoryPipeName(const std::string& name, const std::string& pipe)
{
    if (name.size() <= pipe.size() + 1 || name.compare(0, pipe.size(), pipe) != 0 || name[pipe.size()] != '-')
        return false;
    return std::all_of(name.begin() + static_cast<std::ptrdiff_t>(pipe.size()) + 1, name.end(),
                       [](unsigned char c) { return std::isdigit(c) != 0; });
}

} // namespace

const std::u16string ProxyManager::DEFAULT_EXEC_NAME = u"KytoConverter";
const std::u16string ProxyManager::DEFAULT_PROCESS_TITLE = u"KytoConverter";
const char ProxyManager::DEFAULT_PIPE_NAME[] = "6F1C2B0E-5A4D-4C2B-9E7A-3D8B1F60C4A2";
const char ProxyManager::DEFAULT_ACCOUNT[] = "kyto-convert";

ProxyManager::ProxyManager(const std::string& temporaryPath, bool showConsole, const std::u16string& processTitle,
                           const std::u16string& modulePath, const std::string& pipeName, const std::string& logFile,
                           unsigned idleTime)
    : m_TemporaryPath(temporaryPath),
      m_ShowConsole(showConsole),
      m_ProcessTitle(processTitle),
      m_ModulePath(modulePath),
      m_PipeName(pipeName),
      m_Account(Platform::ConverterAccountName())
{
    ProxyCommandLine line;
    line.ModulePath = Platform::NarrowToUtf8(modulePath);
    line.PipeName = pipeName;
    line.TemporaryPath = temporaryPath;
    line.LogFile = logFile;
    line.IdleTime = idleTime;
    line.Verbose = showConsole;
    m_CommandLine = line.Text();
    m_Arguments = line.Arguments();
}

ProxyManager::~ProxyManager()
{
    {
        const std::lock_guard<std::mutex> lock(g_ProxyLock);
        *m_Self = nullptr;
    }
    Disconnect();
    m_Watchdog = nullptr;
    m_Pipe = nullptr;
}

std::string ProxyManager::NewPipeName()
{
    Platform::GUID guid{};
    if (Platform::UuidCreate(&guid) != 0)
        throw CommunicationException(VORSK_MESSAGE(Messages::MODULE, Messages::UNABLE_TO_CONNECT));
    std::string text = Platform::UuidToString(guid);
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::toupper(c); });
    return text;
}

std::int32_t ProxyManager::ProcessID() const noexcept
{
    return m_Process.IsNull() ? 0 : m_Process->ProcessID();
}

void ProxyManager::Priority(VorskThread::ThreadPriority::Priority priority)
{
    if (priority == m_Priority)
        return;
    m_Priority = priority;
    SendPriority();
}

void ProxyManager::StartLocalProcess()
{
    if (m_FailedStarts >= FAILED_STARTS_LIMIT)
        throw CommunicationException(VORSK_MESSAGE(Messages::MODULE, Messages::STARTS_GIVEN_UP, m_LastFailure,
                                                   static_cast<std::int32_t>(m_FailedStarts)));
    ProxyModuleLaunch launch;
    launch.Arguments = m_Arguments;
    launch.ShowConsole = m_ShowConsole;
    launch.Account = m_Account;
    launch.MemoryLimit = m_MemoryLimit;
    launch.PipeName = m_PipeName;
    try {
        m_Process = ProxyModuleProcess::Start(launch);
    } catch (const CommunicationException& failure) {
        StartFailed(failure.What());
        throw;
    }
    m_Watchdog = new ProxyTimer(m_Process);
    // A conversion past its limits is stopped in this module, through its
    // manager pipe, while the manager lives and the module is its own.
    const std::shared_ptr<ProxyManager*> self = m_Self;
    const ProxyModuleProcess* module = m_Process.Get();
    m_Watchdog->StopWith([self, module](std::uint32_t id) {
        // Never waited for: a timer may be destroyed under the lock.
        const std::unique_lock<std::mutex> lock(g_ProxyLock, std::try_to_lock);
        if (!lock.owns_lock())
            return false;
        ProxyManager* manager = *self;
        if (manager != nullptr && manager->m_Process.Get() == module)
            manager->SendStop(id);
        return true;
    });
}

void ProxyManager::SendStop(std::uint32_t id) noexcept
{
    if (m_Pipe.IsNull() || id == 0)
        return;
    try {
        Vorsk::BinaryStream stream(*m_Pipe);
        stream << static_cast<std::int32_t>(ProxyProtocol::MANAGER_STOP) << id;
        m_Pipe->EndMessage();
    } catch (const VorskWindows::NamedPipe::NamedPipeException&) {
    }
}

void ProxyManager::StartFailed(const std::u16string& failure)
{
    ++m_FailedStarts;
    m_LastFailure = failure;
}

void ProxyManager::Connect(const std::atomic<bool>& stop, std::uint32_t& lost)
{
    // A stop seen before anything starts leaves no module waiting for a
    // manager that never comes.
    if (stop)
        throw StopException();
    // A module known to have ended is replaced at once, its pipe not tried.
    if (!m_Process.IsNull() && m_Process->HasEnded()) {
        m_Pipe = nullptr;
        m_Watchdog = nullptr;
    }
    bool started = false;
    if (m_Watchdog.IsNull()) {
        m_Pipe = nullptr;
        StartLocalProcess();
        started = true;
    }
    std::optional<ProxyRetries> retries(std::in_place, m_Waits, started);
    while (m_Pipe.IsNull()) {
        if (stop)
            throw StopException();
        std::string version;
        try {
            m_Pipe = new VorskWindows::ClientNamedPipe(m_Process->ClientPipeName(m_PipeName),
                                                       VorskWindows::ClientNamedPipe::DEFAULT_HOST_NAME);
            m_Pipe->Initialize(false, std::u16string());
            Vorsk::BinaryStream stream(*m_Pipe);
            stream << ProxyProtocol::OPENING;
            m_Pipe->EndMessage();
            stream << static_cast<std::int32_t>(ProxyProtocol::MANAGER_VERSION);
            m_Pipe->EndMessage();
            m_Pipe->ReadMessage();
            version = ProxyProtocol::ReadName(stream);
            m_Pipe->EndMessage();
        } catch (const VorskWindows::NamedPipe::NamedPipeException& error) {
            m_Pipe = nullptr;
            if (!started) {
                m_Watchdog = nullptr;
                StartLocalProcess();
                started = true;
                retries->Started(m_Waits);
                continue;
            }
            // A fresh module that has ended already will never answer.
            if (!retries->Pause(m_Process.Get())) {
                // One that a signal from outside ended before it could
                // answer did not fail to start: another takes its place.
                if (m_Process->EndedFromOutside(0) && lost < LOST_MODULES_LIMIT) {
                    ++lost;
                    m_Watchdog = nullptr;
                    StartLocalProcess();
                    retries.emplace(m_Waits, true);
                    continue;
                }
                const std::u16string failure =
                    m_Process->NotReached(m_PipeName, static_cast<double>(retries->Waited()) / 1000, error.What());
                // Given up on: it goes now (how it ended is told above).
                m_Process->End(END_GRACE);
                StartFailed(failure);
                throw CommunicationException(failure);
            }
            continue;
        }
        if (version != ProxyProtocol::VERSION) {
            // A module of another protocol would misread every request: it
            // is ended and reaped, and counts as a failed start (the same
            // program would answer the same).
            const std::u16string failure = m_Process->Failure(
                VORSK_MESSAGE(Messages::MODULE, Messages::MODULE_VERSION_MISMATCH, Platform::WidenUtf8(version),
                              Platform::WidenUtf8(ProxyProtocol::VERSION))
                    ->GetMsg(false),
                m_PipeName);
            // Ended while its pipe is still open: the signals end it, not
            // the pipe's closing.
            m_Process->End(END_GRACE);
            m_Pipe = nullptr;
            m_Watchdog = nullptr;
            StartFailed(failure);
            throw CommunicationException(failure);
        }
        m_FailedStarts = 0;
        SendPriority();
    }
}

void ProxyManager::SendPriority() noexcept
{
    if (m_Pipe.IsNull())
        return;
    try {
        Vorsk::BinaryStream stream(*m_Pipe);
        stream << static_cast<std::int32_t>(ProxyProtocol::MANAGER_PRIORITY) << m_Priority;
        m_Pipe->EndMessage();
    } catch (const VorskWindows::NamedPipe::NamedPipeException&) {
        // The next factory creation finds the broken pipe.
    }
}

void ProxyManager::Disconnect() noexcept
{
    if (m_Pipe.IsNull())
        return;
    try {
        Vorsk::BinaryStream stream(*m_Pipe);
        stream << static_cast<std::int32_t>(ProxyProtocol::MANAGER_DISCONNECT);
        m_Pipe->EndMessage();
    } catch (const VorskWindows::NamedPipe::NamedPipeException&) {
    }
    m_Pipe = nullptr;
}

ProxyManager::FactoryRequest ProxyManager::RequestFactory(const std::atomic<bool>& stop, bool& broke)
{
    broke = false;
    if (stop)
        throw StopException();
    std::string name;
    try {
        Vorsk::BinaryStream stream(*m_Pipe);
        stream << static_cast<std::int32_t>(ProxyProtocol::MANAGER_NEW_FACTORY);
        m_Pipe->EndMessage();
        m_Pipe->ReadMessage();
        name = ProxyProtocol::ReadName(stream);
        m_Pipe->EndMessage();
    } catch (const VorskWindows::NamedPipe::NamedPipeException& error) {
        broke = true;
        throw CommunicationException(m_Process->ConnectionFailure(m_PipeName, error.What()));
    }
    if (!IsFactoryPipeName(name, m_PipeName))
        throw CommunicationException(m_Process->ConnectionFailure(
            m_PipeName, VORSK_MESSAGE(Messages::MODULE, Messages::UNEXPECTED_FACTORY_PIPE, Platform::WidenUtf8(name))
                            ->GetMsg(false)));
    return FactoryRequest{m_Process->ClientPipeName(name), m_Watchdog, m_Process, m_Waits, m_Bounds};
}

ProxyManager::FactoryRequest ProxyManager::LockedRequestFactory(const std::atomic<bool>& stop,
                                                                const ProxyModuleProcess* failed, std::uint32_t& lost)
{
    const std::lock_guard<std::mutex> lock(g_ProxyLock);
    // The module a factory could not reach has ended: unless another
    // thread replaced it meanwhile, it is replaced now.
    if (failed != nullptr && m_Process.Get() == failed) {
        Disconnect();
        m_Watchdog = nullptr;
    }
    Connect(stop, lost);
    // A module that does not answer gets one successor; one that a signal
    // from outside ended meanwhile does not count, up to the limit.
    for (bool restarted = false;;) {
        bool broke = false;
        try {
            return RequestFactory(stop, broke);
        } catch (const CommunicationException&) {
            if (stop)
                throw StopException();
            const bool fromOutside = broke && m_Process->EndedFromOutside(ProxyModuleProcess::END_WAIT);
            if (fromOutside ? lost >= LOST_MODULES_LIMIT : restarted)
                throw;
            if (fromOutside)
                ++lost;
            else
                restarted = true;
        }
        Disconnect();
        m_Watchdog = nullptr;
        Connect(stop, lost);
    }
}

Vorsk::SmartPtr<ProxyConvertersFactory> ProxyManager::CreateProxyFactory(
    const std::atomic<bool>& stop, const Vorsk::SmartPtrToConst<ConvertersFactoryConfig>& config)
{
    // The factory's pipe is reached without the lock held: a module that
    // dies before the factory connects costs this creation alone, and the
    // other threads' creations and stop requests go on meanwhile.
    std::uint32_t lost = 0;
    // Held, so that its address names no later module.
    Vorsk::SmartPtr<ProxyModuleProcess> failed;
    for (bool replaced = false;;) {
        FactoryRequest request = LockedRequestFactory(stop, failed.Get(), lost);
        try {
            return Vorsk::SmartPtr<ProxyConvertersFactory>(new ProxyConvertersFactory(
                request.PipeName, m_TemporaryPath, request.Watchdog, stop, config, request.Waits, request.Bounds));
        } catch (const CommunicationException&) {
            if (stop)
                throw StopException();
            // A module still running that does not open the pipe is not
            // replaced; one that ended is, once, and one that a signal from
            // outside ended does not count, up to the limit. A pipe that
            // broke is given the time to show as the module's end.
            int status = 0;
            if (request.Process.IsNull() || !request.Process->WaitForEnd(ProxyModuleProcess::END_WAIT, status))
                throw;
            const bool fromOutside = ProxyModuleProcess::IsOutsideEnd(status);
            if (fromOutside ? lost >= LOST_MODULES_LIMIT : replaced)
                throw;
            if (fromOutside)
                ++lost;
            else
                replaced = true;
        }
        failed = request.Process;
    }
}

void ProxyManager::StopConversion(const Vorsk::SmartPtr<ConvertersFactory>& factory)
{
    const std::lock_guard<std::mutex> lock(g_ProxyLock);
    const auto* proxy = dynamic_cast<const ProxyConvertersFactory*>(factory.Get());
    if (proxy != nullptr)
        SendStop(proxy->ConversionID());
}

void ProxyManager::Stop()
{
    Disconnect();
    m_Watchdog = nullptr;
    m_FailedStarts = 0;
}

void ProxyManager::Kill()
{
    if (!m_Process.IsNull())
        m_Process->Kill();
    m_Watchdog = nullptr;
    m_FailedStarts = 0;
}

} // namespace ZorvoConvertersNS
