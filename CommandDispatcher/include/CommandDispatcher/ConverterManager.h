#pragma once
// The converter pool of the dispatcher core: the converting channels
// (CommandConverter) that take add commands from the spool.
//
// Converters are configured by id, each with a host, a temporary path, a
// number of channels and a priority (AddConverter, RemoveConverter). When
// no configured channel runs, the pool runs one local converter of its own
// ("localhost", below-normal priority), so that conversion never stops for
// want of a converter: Start starts it when nothing is counted as running,
// a configured channel retires it as soon as more than one channel runs,
// and a channel that loses its host (ConverterStopped) brings it back when
// it was the last one running. AddConverter never starts it.
//
// The running count counts the configured channels that hold their
// converter and the local converter; a channel whose host is lost is
// counted out until it has its converter again (ConverterRestarted).
//
// Five reports of an unavailable local converter (a channel on localhost)
// without a conversion between them that returned are fatal: the pool logs
// message 10 once, marks itself failed, releases the crawlers (the spool
// stops) and asks the process to shut down (GlobalNotifications). From then
// on lost and restored channels no longer change the count.
//
// Stop stops every channel (they stay configured and counted) and retires
// the local converter; Start starts the stopped channels again, then the
// local converter when nothing is counted as running. A channel that ended
// on its own (its host failed in an unexpected way) stays ended. Before
// Start and after Stop the local converter is never started by anything
// but Start.
//
// Locks: the pool lock, then the configuration lock. The pool never waits
// for a channel's thread while it holds its lock: channels leave the pool
// under the lock and are stopped after it is released, since their
// threads take the lock to report lost and restored hosts. The failed flag
// and the local-failure count are atomics.

#include <CommandDispatcher/CommandDispatcherExport.h>
#include <CommandDispatcher/CommandConverter.h>
#include <CommandDispatcher/ConverterFactory.h>

#include <Converter/ConvertersConfig.h>

#include <VorskCore/VorskLogCallInterface.h>
#include <VorskMem/VorskCriticalSection.h>
#include <VorskThread/VorskReadWriteSemaphore.h>
#include <VorskThread/VorskThread.h>

#include <atomic>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace Tolvan {

class CommandDispatcherCore;

class COMMANDDISPATCHER_EXPORT ConverterManager {
public:
    // The host name and priority of the pool's own converter.
    static constexpr char16_t LOCAL_HOST[] = u"localhost";
    static constexpr VorskThread::ThreadPriority::Priority LOCAL_PRIORITY = VorskThread::ThreadPriority::BELOW_NORMAL;
    // Unavailable reports of local converters that are fatal.
    static constexpr std::int32_t FATAL_LOCAL_FAILURES = 5;

    // `core` must outlive the pool. No channel runs yet.
    ConverterManager(CommandDispatcherCore& core, const ConvertersConfig& config,
                     Vorsk::SmartPtr<Vorsk::LogCallInterface> documentsLog,
                     Vorsk::SmartPtr<Vorsk::LogCallInterface> systemLog);
    // Stops as Stop does.
    ~ConverterManager();

    ConverterManager(const ConverterManager&) = delete;
    ConverterManager& operator=(const ConverterManager&) = delete;

    // The factory of the converters of channels made from now on (the
    // server's by default).
    void UseConverterFactory(ConverterFactoryPtr factory);
    // How long a channel waits between two attempts to reach a lost host
    // (60000 ms by default), for channels made from now on.
    void HostRetryDelay(std::uint32_t milliseconds);

    void Start();
    // Returns once every channel has stopped: a conversion under way is
    // stopped, a wait for a lost host ends.
    void Stop();
    // Configures `threads` channels on `host` for `id`: new ones are
    // started, surplus ones (the newest first) stopped. What making a
    // channel throws passes to the caller; channels made before stay.
    void AddConverter(std::uint16_t id, const std::u16string& host, const std::string& temporaryPath,
                      std::uint32_t threads, VorskThread::ThreadPriority::Priority priority);
    // Stops and forgets the channels of `id`; starts the local converter
    // when nothing else runs. An unknown id does nothing.
    void RemoveConverter(std::uint16_t id);
    // The pool's copy, and the configuration of every configured channel
    // (of the local converter when none is configured).
    void UpdateConvertersConfig(const ConvertersConfig& config);
    // Every channel of `id`; an unknown id does nothing.
    void SetConverterPriority(std::uint16_t id, VorskThread::ThreadPriority::Priority priority);

    // From a channel that lost its converter: counts it out and starts the
    // local converter when it was the last one running. True when the pool
    // has failed for good (the channel then ends).
    bool ConverterStopped(CommandConverter& channel);
    // From a channel that has its converter again: counts it in and
    // retires the local converter when more than one channel runs.
    void ConverterRestarted(CommandConverter& channel);
    // Logs message 11 (WARNING); the fifth report of a local channel in a
    // row is fatal (see above) and answers true.
    bool ReportConverterUnavailable(const CommandConverter& channel, const std::u16string& reason);
    // From a local channel whose first conversion after a new converter
    // returned.
    void ResetLocalFailures() { m_LocalFailures.store(0); }

    CommandDispatcherCore& Core() { return m_Core; }

    // For monitoring and tests.
    std::uint32_t RunningCount() const;
    // Whether any channel's thread runs.
    bool IsRunning() const;
    bool HasLocalConverter() const;
    CommandConverterPtr LocalConverter() const;
    std::vector<CommandConverterPtr> Channels(std::uint16_t id) const;
    bool HasFailed() const { return m_Failed.load(); }
    std::int32_t LocalFailures() const { return m_LocalFailures.load(); }
    ConvertersConfig GetConvertersConfig() const;

private:
    using Channels_ = std::vector<CommandConverterPtr>;
    class Retired;

    // Makes a channel; the caller holds the pool lock.
    CommandConverterPtr NewChannel(const std::u16string& host, const std::string& temporaryPath,
                                   VorskThread::ThreadPriority::Priority priority);
    // Starts a new local converter and counts it in; a previous one goes
    // to `retired`. The caller holds the pool lock.
    void StartLocalConverter(Retired& retired);
    // Takes the local converter out (to `retired`) and counts it out. The
    // caller holds the pool lock.
    void RetireLocalConverter(Retired& retired);
    // Takes a configured channel out of the count. The caller holds the
    // pool lock.
    void CountOut(const CommandConverterPtr& channel);

    CommandDispatcherCore& m_Core;
    ConvertersConfig m_Config;
    mutable VorskThread::ReadWriteSemaphore m_ConfigLock;
    Vorsk::SmartPtr<Vorsk::LogCallInterface> m_DocumentsLog;
    Vorsk::SmartPtr<Vorsk::LogCallInterface> m_SystemLog;
    std::map<std::uint16_t, Channels_> m_Converters;
    mutable VorskThread::CriticalSection m_PoolLock{4000};
    CommandConverterPtr m_LocalConverter;
    std::uint32_t m_RunningCount = 0;
    // Configured channels whose host is lost, counted out.
    std::set<const CommandConverter*> m_Lost;
    // Set until Start and again by Stop: meanwhile neither a lost host nor
    // RemoveConverter brings the local converter back (Start does).
    bool m_Halted = true;
    ConverterFactoryPtr m_Factory;
    std::uint32_t m_HostRetryDelay = CommandConverter::HOST_RETRY_DELAY;
    std::atomic<std::int32_t> m_LocalFailures{0};
    std::atomic<bool> m_Failed{false};
};

} // namespace Tolvan
