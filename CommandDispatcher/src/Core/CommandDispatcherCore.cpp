#include <CommandDispatcher/CommandDispatcherCore.h>

#include "OneShotTimer.h"

#include <CommandDispatcher/ConverterManager.h>
#include <CommandDispatcher/DeleteCommands.h>
#include <CommandDispatcher/IndexerManager.h>
#include <KeywordIndexEngine/KeywordIndexEngineContainer.h>

#include <utility>

namespace Tolvan {

using TimerLock = VorskThread::CriticalSectionLock;

namespace {

// The conversion-side actions apply to add commands (internal adds
// included) only.
AddCommandPtr AsAddCommand(const CommandPtr& command)
{
    return AddCommandPtr(dynamic_cast<AddCommand*>(command.Get()));
}

} // namespace

CommandDispatcherCore::CommandDispatcherCore(const std::string& spoolDirectory,
                                             Vorsk::SmartPtr<KeywordIndexEngineContainer> container,
                                             const ConvertersConfig& converters,
                                             Vorsk::SmartPtr<Vorsk::LogCallInterface> documentsLog,
                                             Vorsk::SmartPtr<Vorsk::LogCallInterface> systemLog,
                                             std::uint32_t maximumQueued, std::uint32_t commitDelay)
    : m_Spooler(spoolDirectory, maximumQueued, documentsLog, systemLog),
      m_Converters(std::make_unique<ConverterManager>(*this, converters, documentsLog, systemLog)),
      m_Indexer(std::make_unique<IndexerManager>(*this, container, systemLog)),
      m_Container(std::move(container)),
      m_SystemLog(std::move(systemLog)),
      m_CommitTimer(std::make_unique<OneShotTimer>("CommandDispatcher:CommitTimer", [this] { CommitTimerExpired(); })),
      m_CommitDelay(commitDelay)
{
    m_Spooler.SetAttachmentBounds(converters.GetAttachmentBounds());
}

CommandDispatcherCore::~CommandDispatcherCore()
{
    Shutdown();
}

void CommandDispatcherCore::Shutdown()
{
    if (!m_CommitTimer)
        return;
    // A request made after StopIndexing may have armed the timer again:
    // no callback may run once the core starts to go.
    {
        TimerLock lock(m_TimerLock);
        m_TimerDisabled = true;
    }
    m_CommitTimer.reset();
    // The threads call back into the core: they end before its members go,
    // the indexing thread first, since a full index stops the pool.
    m_Indexer.reset();
    m_Converters.reset();
}

void CommandDispatcherCore::StartIndexing()
{
    {
        TimerLock lock(m_TimerLock);
        m_TimerDisabled = false;
    }
    m_Spooler.Start();
    m_Converters->Start();
    m_Indexer->Start();
}

void CommandDispatcherCore::StopIndexing()
{
    {
        TimerLock lock(m_TimerLock);
        m_TimerDisabled = true;
    }
    // Outside the timer lock: a running callback needs it to finish.
    m_CommitTimer->Delete();
    m_Spooler.Stop();
    m_Converters->Stop();
    m_Indexer->Stop();
}

void CommandDispatcherCore::ReleaseCrawlers()
{
    m_Spooler.Stop();
}

void CommandDispatcherCore::CommitCurrentTransaction()
{
    VorskThread::CriticalSectionLock commitLock(m_CommitLock);
    {
        TimerLock lock(m_TimerLock);
        m_TimerDisabled = true;
        m_CommitRequested = false;
    }
    // No callback of the earlier arming runs after this.
    m_CommitTimer->Delete();
    {
        TimerLock lock(m_TimerLock);
        m_TimerDisabled = false;
    }
    m_CommitTimer->Arm(m_CommitDelay);
}

void CommandDispatcherCore::PrecommitSpool()
{
    m_Spooler.Precommit();
}

void CommandDispatcherCore::CommitSpool()
{
    RememberCommitOfReadBack(m_Spooler.Commit());
}

void CommandDispatcherCore::RollbackSpool()
{
    RememberCommitOfReadBack(m_Spooler.Rollback());
}

void CommandDispatcherCore::RememberCommitOfReadBack(std::size_t readBack)
{
    if (readBack == 0)
        return;
    TimerLock lock(m_TimerLock);
    m_CommitRequested = true;
}

void CommandDispatcherCore::CommitTimerExpired()
{
    bool commitNow = false;
    {
        TimerLock lock(m_TimerLock);
        if (m_TimerDisabled)
            return;
        if (m_Spooler.PendingCount() == 0)
            commitNow = true;
        else
            m_CommitRequested = true;
    }
    if (!commitNow)
        return;
    try {
        CommitIndex();
    } catch (const Vorsk::BaseException& error) {
        // Nobody waits for this commit: its failure goes to the system log.
        if (m_SystemLog)
            m_SystemLog->AddEntry(error.What(), Vorsk::LogEntryCallInterface::ERROR);
    }
}

void CommandDispatcherCore::CommitIndex()
{
    m_Container->CommitCurrentTransaction();
}

void CommandDispatcherCore::CommandConverted(const AddCommandPtr& command, Vorsk::BinaryStreamBuf& threadAttachments)
{
    // The index's reading of the converted stream (inflating it, coding
    // the word positions, compressing the stored copy) is done here, on the
    // converting channel's thread beside the other channels, so that the
    // one indexing thread only appends what was read. A stream that cannot
    // be read is left to the indexing thread, which reports it as before.
    command->SetPrepared(Vorsk::SmartPtrToConst<PreparedDocument>());
    if (const Vorsk::SmartPtr<Document>& document = command->GetDocument()) {
        try {
            command->SetPrepared(KeywordIndexEngineContainer::PrepareDocument(*document));
        } catch (const Vorsk::BaseException&) {
        } catch (const std::exception&) {
        }
    }
    m_Spooler.CommandConverted(command, threadAttachments);
}

void CommandDispatcherCore::CommandIndexed(const CommandPtr& command)
{
    m_Spooler.CommandIndexed(command);
    if (m_Spooler.PendingCount() != 0) {
        CommitWhileBusy();
        return;
    }
    TimerLock lock(m_TimerLock);
    m_AppliedSinceCommit = 0;
    if (m_CommitRequested) {
        m_CommitRequested = false;
        CommitIndex();
    }
}

void CommandDispatcherCore::CommitWhileBusy()
{
    {
        TimerLock lock(m_TimerLock);
        if (m_AppliedSinceCommit < BUSY_COMMIT_DOCUMENTS)
            ++m_AppliedSinceCommit;
        if (!m_CommitRequested || m_AppliedSinceCommit < BUSY_COMMIT_DOCUMENTS)
            return;
    }
    // Read outside the timer lock: the container takes its own locks.
    if (m_Container->GetUnappliedTransactions() != 0)
        return;
    TimerLock lock(m_TimerLock);
    if (!m_CommitRequested)
        return;
    m_AppliedSinceCommit = 0;
    CommitIndex();
}

void CommandDispatcherCore::CommandFailed(const CommandPtr& command, std::int32_t action)
{
    // An action no caller gives leaves the command and its entry alone.
    if (action < DROP || action > APPLY_FAILED)
        return;
    if (action != REMOVE_DOCUMENT)
        command->Canceled();
    switch (action) {
    case DROP:
    case APPLY_FAILED:
        m_Spooler.RemoveCommand(command);
        break;
    case INDEX_FULL:
    case DISK_FULL:
        m_Converters->Stop();
        m_Spooler.RemoveCommand(command);
        break;
    case RETRY_CONVERSION:
    case RETRY_STOPPED_CONVERSION:
        if (const AddCommandPtr add = AsAddCommand(command)) {
            m_Spooler.ConversionEnded(add);
            m_Spooler.QueueForConversion(add, true);
        }
        break;
    case REMOVE_DOCUMENT:
        if (const AddCommandPtr add = AsAddCommand(command))
            m_Spooler.ConversionEnded(add);
        m_Spooler.RemoveCommand(command);
        // Case folded again by the new command when the source is not
        // case sensitive.
        m_Spooler.AddCommand(CommandPtr(new RemoveDocumentCommand(
            command->GetSourceKey(), command->GetOriginalCasingURI(), command->GetIsCaseSensitive(), LogEntryPtr())));
        break;
    case DROP_CONVERTED:
        if (const AddCommandPtr add = AsAddCommand(command))
            m_Spooler.ConversionEnded(add);
        m_Spooler.RemoveCommand(command);
        break;
    }
}

bool CommandDispatcherCore::IsCommitRequested() const
{
    TimerLock lock(m_TimerLock);
    return m_CommitRequested;
}

bool CommandDispatcherCore::IsCommitTimerArmed() const
{
    return m_CommitTimer->IsArmed();
}

} // namespace Tolvan
