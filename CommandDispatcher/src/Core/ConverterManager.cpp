/*
 * Keeps the pool of converting channels: the configured ones, grouped by id, and a local one that
 * fills in when none of them runs. m_RunningCount leaves out the channels in m_Lost, whose host is
 * gone. When it falls to 0 outside a halt, ConverterStopped and RemoveConverter start the local
 * channel, which retires once another channel runs beside it. The channels' threads report back
 * through ConverterStopped, ConverterRestarted and ReportConverterUnavailable. m_PoolLock guards
 * the pool and is taken before m_ConfigLock where both are needed.
 */
#include <CommandDispatcher/ConverterManager.h>

#include <CommandDispatcher/CommandDispatcherCore.h>

#include <VorskBase/VorskGlobalNotifications.h>
#include <VorskBase/VorskMessageInfo.h>
#include <WemboCommandDispatcher/WemboCommandDispatcherMessageIds.h>

#include <utility>

namespace Tolvan {

namespace {

using PoolLock = VorskThread::CriticalSectionLock;
using ReadLock = VorskThread::ReadLockScope;
using WriteLock = VorskThread::WriteLockScope;

} // namespace

// Channels taken out of the pool under its lock, stopped when this goes:
// declared before the lock, it goes after the lock is released, also when
// the change throws.
class ConverterManager::Retired {
public:
    Retired() = default;
    Retired(const Retired&) = delete;
    Retired& operator=(const Retired&) = delete;
    ~Retired()
    {
        // Stop waits for the channel's thread, which may itself be waiting for the pool lock in
        // ConverterStopped or ConverterRestarted; stopping it under that lock would deadlock.
        for (const CommandConverterPtr& channel : m_Channels) {
            try {
                channel->Stop();
            } catch (const Vorsk::BaseException&) {
                // Its thread ends at its next look at its stop event.
            }
        }
    }
    void Add(CommandConverterPtr channel) { m_Channels.push_back(std::move(channel)); }

private:
    Channels_ m_Channels;
};

ConverterManager::ConverterManager(CommandDispatcherCore& core, const ConvertersConfig& config,
                                   Vorsk::SmartPtr<Vorsk::LogCallInterface> documentsLog,
                                   Vorsk::SmartPtr<Vorsk::LogCallInterface> systemLog)
    : m_Core(core),
      m_Config(config),
      m_DocumentsLog(std::move(documentsLog)),
      m_SystemLog(std::move(systemLog)),
      m_Factory(ConverterFactory::Default())
{
}

ConverterManager::~ConverterManager()
{
    Stop();
    std::map<std::uint16_t, Channels_> channels;
    {
        PoolLock lock(m_PoolLock);
        channels.swap(m_Converters);
        // m_Lost holds bare pointers, so it is emptied along with the channels it points to.
        m_Lost.clear();
    }
    // Released outside the lock: every one has stopped.
}

void ConverterManager::UseConverterFactory(ConverterFactoryPtr factory)
{
    PoolLock lock(m_PoolLock);
    // Channels made earlier keep the factory they were given; this one serves those made from now
    // on.
    m_Factory = std::move(factory);
}

void ConverterManager::HostRetryDelay(std::uint32_t milliseconds)
{
    PoolLock lock(m_PoolLock);
    m_HostRetryDelay = milliseconds;
}

// The caller holds the pool lock, and the config lock at least for reading, since m_Config is
// copied into the channel. The channel makes its converter while it is constructed, so a failure
// there throws from here.
CommandConverterPtr ConverterManager::NewChannel(const std::u16string& host, const std::string& temporaryPath,
                                                 VorskThread::ThreadPriority::Priority priority)
{
    return CommandConverterPtr(
        new CommandConverter(*this, host, temporaryPath, priority, m_Config, m_Factory, m_HostRetryDelay));
}

void ConverterManager::StartLocalConverter(Retired& retired)
{
    CommandConverterPtr channel;
    {
        ReadLock configLock(m_ConfigLock);
        channel = NewChannel(LOCAL_HOST, m_Config.GetTemporaryPath(), LOCAL_PRIORITY);
    }
    // The old channel goes only after the new one was made: if making it throws, the pool is
    // unchanged.
    RetireLocalConverter(retired);
    m_LocalConverter = channel;
    channel->Start();
    ++m_RunningCount;
}

void ConverterManager::RetireLocalConverter(Retired& retired)
{
    if (m_LocalConverter.IsNull())
        return;
    CountOut(m_LocalConverter);
    retired.Add(std::move(m_LocalConverter));
}

void ConverterManager::CountOut(const CommandConverterPtr& channel)
{
    // A channel whose host is lost was counted out already.
    if (m_Lost.erase(channel.Get()) == 0 && m_RunningCount > 0)
        --m_RunningCount;
}

void ConverterManager::Start()
{
    Retired retired;
    PoolLock lock(m_PoolLock);
    m_Halted = false;
    // The channels Stop stopped run again; one that ended on its own stays
    // ended.
    for (const auto& [id, channels] : m_Converters)
        for (const CommandConverterPtr& channel : channels)
            if (channel->WasStopped())
                channel->Start();
    // Configured channels stayed counted through Stop, so this is 0 only when there are none or
    // all have lost their hosts.
    if (m_RunningCount == 0)
        StartLocalConverter(retired);
}

void ConverterManager::Stop()
{
    Retired stopping;
    PoolLock lock(m_PoolLock);
    // While this is set, losing or removing the last running channel starts no local one; Start
    // makes up for it.
    m_Halted = true;
    RetireLocalConverter(stopping);
    // Configured channels stay configured and counted.
    for (const auto& [id, channels] : m_Converters)
        for (const CommandConverterPtr& channel : channels)
            stopping.Add(channel);
}

// Brings the id to the given number of channels: from 3 to 1 the two newest retire, from 1 to 3
// two are added. Channels that stay keep the host, path and priority they were made with.
void ConverterManager::AddConverter(std::uint16_t id, const std::u16string& host, const std::string& temporaryPath,
                                    std::uint32_t threads, VorskThread::ThreadPriority::Priority priority)
{
    Retired retired;
    PoolLock lock(m_PoolLock);
    ReadLock configLock(m_ConfigLock);
    Channels_& channels = m_Converters[id];
    // The newest go first.
    while (channels.size() > threads) {
        CountOut(channels.back());
        retired.Add(std::move(channels.back()));
        channels.pop_back();
    }
    while (channels.size() < threads) {
        const CommandConverterPtr channel = NewChannel(host, temporaryPath, priority);
        // The new thread may lose its host at once, but its report waits for the pool lock and so
        // finds the channel already counted.
        channel->Start();
        channels.push_back(channel);
        ++m_RunningCount;
    }
    // The local channel is in this count too: with it running, the first configured channel makes
    // 2, and retiring it brings the count back to 1.
    if (m_RunningCount > 1)
        RetireLocalConverter(retired);
}

void ConverterManager::RemoveConverter(std::uint16_t id)
{
    Retired retired;
    PoolLock lock(m_PoolLock);
    const auto found = m_Converters.find(id);
    if (found == m_Converters.end())
        return;
    for (CommandConverterPtr& channel : found->second) {
        // Counted out before the move, which would leave no pointer to look up in m_Lost.
        CountOut(channel);
        retired.Add(std::move(channel));
    }
    m_Converters.erase(found);
    if (m_RunningCount == 0 && !m_Halted)
        StartLocalConverter(retired);
}

void ConverterManager::UpdateConvertersConfig(const ConvertersConfig& config)
{
    PoolLock lock(m_PoolLock);
    // Held for writing until the channels have been told, so that GetConvertersConfig returns the
    // new configuration only after they have it.
    WriteLock configLock(m_ConfigLock);
    m_Config = config;
    // Crawled documents converted from now on take the new bounds.
    m_Core.GetSpooler().SetAttachmentBounds(config.GetAttachmentBounds());
    for (const auto& [id, channels] : m_Converters)
        for (const CommandConverterPtr& channel : channels)
            channel->UseNewConfig(m_Config);
    if (!m_LocalConverter.IsNull())
        m_LocalConverter->UseNewConfig(m_Config);
}

void ConverterManager::SetConverterPriority(std::uint16_t id, VorskThread::ThreadPriority::Priority priority)
{
    PoolLock lock(m_PoolLock);
    const auto found = m_Converters.find(id);
    if (found == m_Converters.end())
        return;
    for (const CommandConverterPtr& channel : found->second)
        channel->Priority(priority);
}

// Called on the channel's own thread when its host is lost. True tells the channel to end because
// the pool has failed; false lets it go on and wait for its host.
bool ConverterManager::ConverterStopped(CommandConverter& channel)
{
    if (m_Failed)
        return true;
    Retired retired;
    PoolLock lock(m_PoolLock);
    // A channel that reports again while still lost is not counted down twice.
    if (!m_Lost.insert(&channel).second)
        return false;
    if (m_RunningCount > 0)
        --m_RunningCount;
    if (m_RunningCount == 0 && !m_Halted)
        StartLocalConverter(retired);
    return false;
}

void ConverterManager::ConverterRestarted(CommandConverter& channel)
{
    if (m_Failed)
        return;
    Retired retired;
    PoolLock lock(m_PoolLock);
    // A channel retired while it waited for its host was taken out of m_Lost by CountOut, and must
    // not be counted in again.
    if (m_Lost.erase(&channel) == 0)
        return;
    ++m_RunningCount;
    // If the only configured channel was lost, the local one took over with a count of 1; the
    // return makes it 2 and the local one retires. A local channel that comes back itself is not
    // retired by its own return.
    if (m_RunningCount > 1 && m_LocalConverter.Get() != &channel)
        RetireLocalConverter(retired);
}

// Logs the failure and tells the channel whether to end. Failures of remote channels do not count
// towards the fatal limit.
bool ConverterManager::ReportConverterUnavailable(const CommandConverter& channel, const std::u16string& reason)
{
    namespace Messages = CommandDispatcherMessages;
    if (m_SystemLog)
        m_SystemLog->AddEntry(
            VORSK_MESSAGE(Messages::MODULE, Messages::CONVERTER_UNAVAILABLE, channel.GetHostName(), reason),
            Vorsk::LogEntryCallInterface::WARNING);
    if (!channel.IsLocal())
        return false;
    // Comparing for equality lets just the failure that reaches the limit log the fatal message
    // and force the shutdown, however many channels fail after it.
    if (++m_LocalFailures != FATAL_LOCAL_FAILURES)
        // Past the fatal report the server is going down: the channel ends.
        return m_Failed;
    const Vorsk::SmartPtr<Vorsk::MessageInfo> fatal =
        VORSK_MESSAGE(Messages::MODULE, Messages::CANNOT_START_LOCAL_CONVERTER, reason);
    if (m_SystemLog)
        m_SystemLog->AddEntry(fatal, Vorsk::LogEntryCallInterface::ERROR);
    // Set before the spooler stops and the shutdown begins, so that channels reporting from then
    // on are told to end.
    m_Failed = true;
    // The crawlers waiting for a conversion place go on, as at a stop.
    m_Core.GetSpooler().Stop();
    Vorsk::GlobalNotifications::GetNotificationInterface()->ForceShutdown(fatal->GetMsg(false));
    return true;
}

// Configured channels remain counted after Stop, so a count above 0 does not mean that a thread
// runs; IsRunning asks the threads themselves.
std::uint32_t ConverterManager::RunningCount() const
{
    PoolLock lock(m_PoolLock);
    return m_RunningCount;
}

bool ConverterManager::IsRunning() const
{
    PoolLock lock(m_PoolLock);
    if (!m_LocalConverter.IsNull() && m_LocalConverter->IsRunning())
        return true;
    for (const auto& [id, channels] : m_Converters)
        for (const CommandConverterPtr& channel : channels)
            if (channel->IsRunning())
                return true;
    return false;
}

bool ConverterManager::HasLocalConverter() const
{
    PoolLock lock(m_PoolLock);
    return !m_LocalConverter.IsNull();
}

// Null while no local channel is in the pool.
CommandConverterPtr ConverterManager::LocalConverter() const
{
    PoolLock lock(m_PoolLock);
    return m_LocalConverter;
}

// Returns a copy of the list, which later changes to the pool leave as it is; an unknown id gives
// an empty one.
std::vector<CommandConverterPtr> ConverterManager::Channels(std::uint16_t id) const
{
    PoolLock lock(m_PoolLock);
    const auto found = m_Converters.find(id);
    return found == m_Converters.end() ? Channels_() : found->second;
}

ConvertersConfig ConverterManager::GetConvertersConfig() const
{
    ReadLock configLock(m_ConfigLock);
    return m_Config;
}

} // namespace Tolvan
