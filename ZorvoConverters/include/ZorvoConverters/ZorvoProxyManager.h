#pragma once
// ProxyManager: the indexing process's end of the conversion module's
// manager pipe. It starts the module program, keeps the manager pipe,
// checks the module's protocol version, passes the conversion thread
// priority and stop requests, and creates the proxy converters factories,
// starting a new module when the one it has cannot be reached.
//
// Nothing starts before the first CreateProxyFactory. A module that was
// running gets one restart when it does not answer; a fresh one is tried
// at once and then at pauses growing from 1 ms to Waits.RetryDelay, for
// Waits.StartDelay plus Waits.Retries times Waits.RetryDelay. A started module is
// never terminated by the manager's end or by Stop (its stub returns when
// the manager pipe closes), only by Kill, by the watchdog, and when the
// manager gives a fresh one up (it never answered within those waits): that
// one is ended before the failure is raised, SIGTERM through its pidfd and
// SIGKILL when it has not ended END_GRACE later, and reaped, so that no
// module is left behind (a real one would stop by itself within a minute
// of silence, a stuck one never).
//
// A launch that fails (the program cannot be started, or the fresh module
// ends or stays silent before it answers) raises CommunicationException with
// a text that names the program, the account, the socket of the manager pipe
// and the reason: the system's error, or how the module ended (exit status
// or signal) and the last of what it wrote. After FAILED_STARTS_LIMIT such
// launches in a row, none is tried again until Stop or Kill: every creation
// that would start one fails at once with the last launch's text, so that
// its callers' waits end instead of starting modules for ever.
//
// A module of another protocol version is ended the same way (SIGTERM,
// then SIGKILL, reaped) and counts as a failed launch; the error names both
// versions.
//
// A module lost from outside costs a creation nothing: one that a signal
// from another process ended (ProxyModuleProcess::IsOutsideEnd: an
// administrator's kill, the out-of-memory killer, a watchdog) before it
// answered, while it was asked for a factory pipe or while the factory
// connected is replaced by a new one, without counting as a failed launch
// or as the one restart a creation allows, up to LOST_MODULES_LIMIT such
// modules per creation (past them the creation fails as for a module that
// broke).
//
// CreateProxyFactory and StopConversion hold one process-wide lock, so a
// stop request never falls between the messages of a factory creation. The
// lock covers the manager pipe only: the new factory reaches its own pipe
// without it, so a module that dies meanwhile stalls no other creation. A
// module known to have ended (its pidfd says so) is never tried: it is
// replaced at once, and a factory whose module ends while it connects gives
// up at once and gets one new module (a broken pipe is given
// ProxyModuleProcess::END_WAIT to show as the module's end).
// Priority, Stop, Kill and the destructor take no lock: the owner calls them
// while no locked operation runs on the same manager.
//
// Each conversion's watchdog allows the module its configuration's
// TimeoutValue seconds of silence, or Waits.DefaultTimeout (600 s; 0: no
// watchdog) when that is 0, and Waits.Deadline seconds in all (600 s; 0:
// none).
//
// The module runs under Account (default "kyto-convert", or
// KYTO_CONVERT_USER, the account the service's sysusers.d file declares)
// when the manager runs as root, with at most MemoryLimit bytes of address space (default
// 4 GiB; 0: none).

#include <ZorvoConverters/ZorvoConvertersExport.h>
#include <ZorvoConverters/ZorvoConvertersFactoryConfig.h>
#include <ZorvoConverters/ZorvoProxyConvertersFactory.h>

#include <VorskBase/VorskSmartPtr.h>
#include <VorskThread/VorskThread.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

namespace VorskWindows {
class ClientNamedPipe;
}

namespace ZorvoConvertersNS {

class ConvertersFactory;
class ProxyModuleProcess;
class ProxyTimer;

class ZORVOCONVERTERS_EXPORT ProxyManager {
public:
    static const std::u16string DEFAULT_EXEC_NAME;      // u"KytoConverter"
    static const std::u16string DEFAULT_PROCESS_TITLE;  // u"KytoConverter"
    static const char DEFAULT_PIPE_NAME[];              // a fixed upper-case GUID
    static constexpr unsigned DEFAULT_IDLE_TIME = 300;  // seconds
    static const char DEFAULT_ACCOUNT[];                // "kyto-convert"
    static constexpr std::uint64_t DEFAULT_MEMORY_LIMIT = std::uint64_t(4) << 30;
    // Failed launches in a row after which no module is started again.
    static constexpr std::uint32_t FAILED_STARTS_LIMIT = 3;
    // Milliseconds a module given up on has to stop at SIGTERM.
    static constexpr std::uint32_t END_GRACE = 1000;
    // Modules lost from outside that one factory creation replaces without
    // counting them as failures; also what one conversion of the indexer
    // tries again without counting.
    static constexpr std::uint32_t LOST_MODULES_LIMIT = 8;

    // Stores the settings and builds the command line; starts nothing. The
    // log file's "-l:" is given only when it is not empty, the idle time's
    // "-i:" only when it is above 0, "-v" with the console.
    ProxyManager(const std::string& temporaryPath, bool showConsole, const std::u16string& processTitle,
                 const std::u16string& modulePath, const std::string& pipeName, const std::string& logFile,
                 unsigned idleTime);
    // Disconnects; the module is not terminated.
    ~ProxyManager();

    ProxyManager(const ProxyManager&) = delete;
    ProxyManager& operator=(const ProxyManager&) = delete;

    // A fresh pipe name: a new GUID in upper-case text, so that each
    // indexing process has its own module.
    static std::string NewPipeName();

    const std::string& TemporaryPath() const noexcept { return m_TemporaryPath; }
    const std::string& PipeName() const noexcept { return m_PipeName; }
    const std::u16string& ProcessTitle() const noexcept { return m_ProcessTitle; }
    // The designed command-line text.
    const std::u16string& CommandLine() const noexcept { return m_CommandLine; }

    // Sends the priority when it differs from the stored one (a priority
    // set while disconnected goes with the next connection).
    void Priority(VorskThread::ThreadPriority::Priority priority);
    VorskThread::ThreadPriority::Priority Priority() const noexcept { return m_Priority; }

    // The latest module's process id (0 before the first start).
    std::int32_t ProcessID() const noexcept;
    // The latest module (null before the first start).
    const Vorsk::SmartPtr<ProxyModuleProcess>& ProcessHandle() const noexcept { return m_Process; }
    // The watchdog of the running module; null when none is assumed to run.
    const Vorsk::SmartPtr<ProxyTimer>& Watchdog() const noexcept { return m_Watchdog; }

    // A factory on a new factory pipe of the module, configured with
    // `config`. StopException when `stop` is seen raised; CommunicationException
    // when the module cannot be started (13, 100, 102 and 110 in a launch
    // failure, 108), answers with another version (114 in a launch
    // failure), is never reached
    // (103 in a launch failure), or is not started after failed launches
    // (109); when a module that answered goes silent or its factory pipe is
    // not reached, 103 in a launch failure too, with the socket of the pipe
    // that failed.
    Vorsk::SmartPtr<ProxyConvertersFactory> CreateProxyFactory(
        const std::atomic<bool>& stop, const Vorsk::SmartPtrToConst<ConvertersFactoryConfig>& config);
    // Asks the module to stop the conversion a proxy factory has under way;
    // sends nothing for another kind of factory or before its first
    // conversion.
    void StopConversion(const Vorsk::SmartPtr<ConvertersFactory>& factory);
    // Disconnects and forgets the watchdog; the module returns by itself.
    // Failed launches are forgotten: the next creation starts a module.
    void Stop();
    // Terminates the module and forgets the watchdog and failed launches.
    void Kill();

    // Settings, read at the next start of the module.
    void Account(const std::string& account) { m_Account = account; }
    const std::string& Account() const noexcept { return m_Account; }
    void MemoryLimit(std::uint64_t bytes) noexcept { m_MemoryLimit = bytes; }
    std::uint64_t MemoryLimit() const noexcept { return m_MemoryLimit; }
    void Waits(const ProxyWaits& waits) noexcept { m_Waits = waits; }
    const ProxyWaits& Waits() const noexcept { return m_Waits; }
    // What factories made from now on keep of each result.
    void ResultBounds(const ProxyResultBounds& bounds) noexcept { m_Bounds = bounds; }
    const ProxyResultBounds& ResultBounds() const noexcept { return m_Bounds; }

private:
    // Starts a module, unless FAILED_STARTS_LIMIT launches failed in a row.
    void StartLocalProcess();
    // Counts a failed launch and keeps its text.
    void StartFailed(const std::u16string& failure);
    // Connects to the module, starting one when none runs; `lost` counts
    // the fresh modules ended from outside before they answered.
    void Connect(const std::atomic<bool>& stop, std::uint32_t& lost);
    void Disconnect() noexcept;
    void SendPriority() noexcept;
    // Asks the module to stop conversion `id` (the lock held by the caller).
    void SendStop(std::uint32_t id) noexcept;
// What a factory creation takes from the manager: the factory pipe's
    // name, and the module it belongs to with its watchdog.
    struct FactoryRequest {
        std::string PipeName;
        Vorsk::SmartPtr<ProxyTimer> Watchdog;
        Vorsk::SmartPtr<ProxyModuleProcess> Process;
        ProxyWaits Waits;
        ProxyResultBounds Bounds;
    };
    // Asks the module for a factory pipe (the lock held by the caller);
    // `broke` tells whether a failure broke the manager pipe.
    FactoryRequest RequestFactory(const std::atomic<bool>& stop, bool& broke);
    // Takes the lock, replaces `failed` when it is still the module, connects
    // and asks for a factory pipe, with one restart of a module that does
    // not answer (and one for each module lost from outside, counted in
    // `lost`).
    FactoryRequest LockedRequestFactory(const std::atomic<bool>& stop, const ProxyModuleProcess* failed,
                                        std::uint32_t& lost);

    const std::string m_TemporaryPath;
    const bool m_ShowConsole;
    const std::u16string m_ProcessTitle;
    const std::u16string m_ModulePath;
    const std::string m_PipeName;
    std::u16string m_CommandLine;
    std::vector<std::string> m_Arguments;
    Vorsk::SmartPtr<VorskWindows::ClientNamedPipe> m_Pipe;
    VorskThread::ThreadPriority::Priority m_Priority = VorskThread::ThreadPriority::NORMAL;
    Vorsk::SmartPtr<ProxyModuleProcess> m_Process;
    Vorsk::SmartPtr<ProxyTimer> m_Watchdog;
    std::string m_Account;
    std::uint64_t m_MemoryLimit = DEFAULT_MEMORY_LIMIT;
    ProxyWaits m_Waits;
    ProxyResultBounds m_Bounds;
    std::uint32_t m_FailedStarts = 0;
    std::u16string m_LastFailure;
    // This manager, for its watchdogs' stoppers, which may outlive it:
    // cleared (under the lock) when it goes.
    const std::shared_ptr<ProxyManager*> m_Self = std::make_shared<ProxyManager*>(this);
};

} // namespace ZorvoConvertersNS
