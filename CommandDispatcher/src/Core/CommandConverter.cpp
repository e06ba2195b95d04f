#include <CommandDispatcher/CommandConverter.h>

#include <CommandDispatcher/CommandDispatcherCore.h>
#include <CommandDispatcher/ConverterManager.h>

#include "RecordStage.h"

#include <COMConverter/COMConverterCallInterface.h>
#include <COMConverter/COMConverterExceptions.h>

#include <Converter/CNVException.h>

#include <Tolvan/Document.h>
#include <Tolvan/LoggingFields.h>

#include <VorskBase/VorskMessageInfo.h>
#include <VorskBase/VorskString.h>
#include <VorskCOMHelper/VorskCOMExceptions.h>
#include <VorskCore/VorskLogEntry.h>
#include <VorskFile/VorskDiskBuffer.h>
#include <VorskFile/VorskFileExceptions.h>
#include <VorskThread/VorskFunction.h>
#include <VorskThread/VorskThisThread.h>
#include <VorskThread/VorskThreadException.h>
#include <WemboCommandDispatcher/WemboCommandDispatcherMessageIds.h>

#include <algorithm>
#include <utility>

namespace Tolvan {

namespace {

using ReadLock = VorskThread::ReadLockScope;
using WriteLock = VorskThread::WriteLockScope;

// Sets a thread's priority; a raise the system refuses (it needs
// CAP_SYS_NICE) leaves the thread as it is.
void SetThreadPriority(VorskThread::Thread& thread, VorskThread::ThreadPriority::Priority priority)
{
    try {
        thread.Priority(priority);
    } catch (const VorskThread::ThreadException&) {
    }
}

// Why a host was lost, for the log entry of a command that lost it twice.
std::u16string LostHostReason(const Vorsk::BaseException& error)
{
    return error.What().empty() ? u"the converter host went away during the conversion" : error.What();
}

// The private attachment buffer of a converting thread: the memory window
// of a document's PreProcessedData, in chunks of an eighth of it.
std::unique_ptr<VorskFile::DiskBuffer> NewPrivateBuffer()
{
    const std::uint32_t limit = Document::GetBigDiskBufferCacheSize() * 1024;
    return std::make_unique<VorskFile::DiskBuffer>(Document::GetTemporaryPath(), std::max<std::uint32_t>(limit / 8, 1),
                                                   limit);
}

} // namespace

CommandConverter::CommandConverter(ConverterManager& pool, const std::u16string& host,
                                   const std::string& remoteTemporaryPath,
                                   VorskThread::ThreadPriority::Priority priority, const ConvertersConfig& config,
                                   ConverterFactoryPtr factory, std::uint32_t hostRetryDelay)
    : m_Pool(pool),
      m_Config(config),
      m_Host(host),
      m_IsLocal(IsLocalHost(host)),
      m_RemoteTemporaryPath(remoteTemporaryPath),
      m_Priority(priority),
      m_Factory(std::move(factory)),
      m_HostRetryDelay(hostRetryDelay)
{
    CreateConverter();
}

CommandConverter::~CommandConverter()
{
    Stop();
    ReleaseConverter();
}

bool CommandConverter::IsLocalHost(const std::u16string& host)
{
    return Vorsk::WNoCase::IsEqual(host, u"localhost");
}

void CommandConverter::CreateConverter()
{
    ConverterPtr converter;
    if (m_IsLocal) {
        converter = m_Factory->CreateLocalConverter(m_Config, m_Priority);
    } else {
        // The host converts in its own folder, also when that is empty.
        ConvertersConfig config(m_Config);
        config.SetTemporaryPath(m_RemoteTemporaryPath);
        converter = m_Factory->CreateHostConverter(m_Host, config, m_Priority);
    }
    std::lock_guard lock(m_ConverterLock);
    m_Converter = std::move(converter);
}

ConverterPtr CommandConverter::CurrentConverter() const
{
    std::lock_guard lock(m_ConverterLock);
    return m_Converter;
}

void CommandConverter::ReleaseConverter()
{
    ConverterPtr released;
    {
        std::lock_guard lock(m_ConverterLock);
        released = std::move(m_Converter);
    }
}

bool CommandConverter::HasConverter() const
{
    std::lock_guard lock(m_ConverterLock);
    return !m_Converter.IsNull();
}

void CommandConverter::Start()
{
    std::lock_guard lock(m_ThreadLock);
    if (m_Thread && m_Thread->Running())
        return;
    // A thread that ended on its own is joined before the new one runs.
    m_Thread.reset();
    // Each run has its own stop event, so that a run being stopped never
    // sees the event of the run that follows it.
    auto stop = std::make_shared<VorskThread::EventSemaphore>(true, false);
    m_StopRequested = false;
    m_EndedOnItsOwn = false;
    auto thread = std::make_unique<VorskThread::Thread>(
        "CommandConverter:ConvertingThread",
        VorskThread::MakeCallable([this, stop](void*) -> void* {
            ConvertingThread(*stop);
            return nullptr;
        }));
    thread->Run();
    m_Stop = std::move(stop);
    m_Thread = std::move(thread);
    ReadLock configLock(m_ConfigLock);
    SetThreadPriority(*m_Thread, m_Priority);
}

void CommandConverter::Stop()
{
    std::unique_ptr<VorskThread::Thread> thread;
    {
        std::lock_guard lock(m_ThreadLock);
        m_StopRequested = true;
        if (m_Stop)
            m_Stop->Post();
        // On the channel's own thread (a pool that retires the channel whose
        // thread reports to it): the thread ends when it next looks.
        if (!m_Thread || m_Thread->Key() != VorskThread::ThisThread::Key())
            thread = std::move(m_Thread);
    }
    StopConversion();
    if (const Vorsk::SmartPtr<RecordStage> stage = CurrentStage())
        stage->StopConversion();
    // Destroying the thread object waits for the thread to end.
    thread.reset();
}

void CommandConverter::StopConversion()
{
    if (const ConverterPtr converter = CurrentConverter()) {
        try {
            converter->Stop();
        } catch (const Vorsk::RemoteHostIsDown&) {
            // Nothing converts there any more.
        }
    }
}

void CommandConverter::Priority(VorskThread::ThreadPriority::Priority priority)
{
    WriteLock configLock(m_ConfigLock);
    m_Priority = priority;
    {
        std::lock_guard lock(m_ThreadLock);
        if (m_Thread && m_Thread->Running())
            SetThreadPriority(*m_Thread, priority);
    }
    if (const Vorsk::SmartPtr<RecordStage> stage = CurrentStage())
        stage->Priority(priority);
    if (const ConverterPtr converter = CurrentConverter()) {
        try {
            converter->Priority(priority);
        } catch (const Vorsk::RemoteHostIsDown&) {
            // The next host gets the priority when it is made.
        }
    }
}

VorskThread::ThreadPriority::Priority CommandConverter::Priority() const
{
    ReadLock configLock(m_ConfigLock);
    return m_Priority;
}

void CommandConverter::UseNewConfig(const ConvertersConfig& config)
{
    WriteLock configLock(m_ConfigLock);
    m_Config = config;
    if (const ConverterPtr converter = CurrentConverter()) {
        try {
            converter->UseNewConfig(m_Config);
        } catch (const Vorsk::RemoteHostIsDown&) {
            // The next host gets the configuration when it is made.
        }
    }
}

bool CommandConverter::IsRunning() const
{
    std::lock_guard lock(m_ThreadLock);
    return m_Thread && m_Thread->Running();
}

std::uint32_t CommandConverter::ThreadKey() const
{
    std::lock_guard lock(m_ThreadLock);
    return m_Thread && m_Thread->Running() ? m_Thread->Key() : 0;
}

Vorsk::SmartPtr<RecordStage> CommandConverter::CurrentStage() const
{
    std::lock_guard lock(m_StageLock);
    return m_Stage;
}

void CommandConverter::ConvertingThread(VorskThread::EventSemaphore& stop)
{
    // A channel started again after its host was lost first waits for it.
    if (!HasConverter() && !WaitForHost(stop))
        return;
    // A local channel writes each record on its record thread while the
    // next document converts: one attachment buffer for the command there,
    // one for the command converting.
    const std::unique_ptr<VorskFile::DiskBuffer> attachments[2] = {NewPrivateBuffer(),
                                                                   m_IsLocal ? NewPrivateBuffer() : nullptr};
    Vorsk::SmartPtr<RecordStage> stage;
    if (m_IsLocal) {
        ReadLock configLock(m_ConfigLock);
        stage = new RecordStage(m_Pool.Core(), [this] { LocalConversionReturned(); }, m_Priority);
    }
    // On every way out the record under way stops (its command waits
    // again) and the record thread ends before the channel's.
    struct StageScope {
        CommandConverter& channel;
        Vorsk::SmartPtr<RecordStage> stage;
        StageScope(CommandConverter& owner, const Vorsk::SmartPtr<RecordStage>& held) : channel(owner), stage(held)
        {
            std::lock_guard lock(channel.m_StageLock);
            channel.m_Stage = stage;
        }
        ~StageScope()
        {
            {
                std::lock_guard lock(channel.m_StageLock);
                channel.m_Stage = Vorsk::SmartPtr<RecordStage>();
            }
            if (stage) {
                try {
                    stage->Finish(true);
                } catch (...) {
                    // The channel ends anyway.
                }
            }
        }
    } scope(*this, stage);
    CommandSpooler& spool = m_Pool.Core().GetSpooler();
    // The threads the documents' owners share count this one while it
    // takes work.
    struct Sharing {
        CommandSpooler& spool;
        explicit Sharing(CommandSpooler& shared) : spool(shared) { spool.ConvertingThreadJoined(); }
        ~Sharing() { spool.ConvertingThreadLeft(); }
        Sharing(const Sharing&) = delete;
        Sharing& operator=(const Sharing&) = delete;
    } sharing(spool);
    for (;;) {
        if (stop.Posted())
            break;
        const AddCommandPtr command = spool.GetNextCommandToConvert(stop);
        if (!command)
            break;
        Vorsk::BinaryStreamBuf& buffer =
            stage && stage->Uses(*attachments[0]) ? *attachments[1] : *attachments[0];
        ConvertCommand(command, buffer, stop, stage.Get());
    }
    if (stage)
        stage->Finish(true);
}

void CommandConverter::ConvertCommand(const AddCommandPtr& command, Vorsk::BinaryStreamBuf& attachments,
                                      VorskThread::EventSemaphore& stop, RecordStage* stage)
{
    CommandDispatcherCore& core = m_Pool.Core();
    const LogEntryPtr& entry = command->GetLogEntry();
    try {
        core.GetSpooler().ConversionStarted(command, ConvertingChannelPtr(this));
        Vorsk::SmartPtr<Document>& document = command->GetDocument();
        if (document.IsNull()) {
            // Nothing to convert (a command read back without its document).
            core.CommandFailed(CommandPtr(command), CommandDispatcherCore::DROP_CONVERTED);
            return;
        }
        // From here on the document changes: queries read what it was.
        command->KeepInformation();
        // The attachments the document carried before its conversion travel
        // beside it; the converter starts with an empty attachment buffer.
        attachments.Clear();
        Vorsk::BinaryStreamBuf& own = document->AttachmentBuffer();
        if (own.Size() > 0) {
            own.SeekG(0);
            own.Copy(attachments, own.Size());
            own.Clear();
        }
        entry->SetComment(VORSK_MESSAGE(CommandDispatcherMessages::MODULE, CommandDispatcherMessages::CONVERTING));
        entry->SetProgress(0);
        document->PreProcessedData().ClearMemory();
        document->DataToStore().ClearMemory();
        command->SetPrepared(Vorsk::SmartPtrToConst<PreparedDocument>());
        document->State(Document::NOT_PROCESSED);
        // What the conversion may attach: the share left of the budget of
        // the crawled document this one belongs to.
        CommandSpooler& spool = core.GetSpooler();
        document->AttachmentAllowance() = spool.AttachmentAllowanceOf(*command);
        const ConverterPtr converter = CurrentConverter();
        if (converter.IsNull() || stop.Posted()) {
            // Stopped (or the converter gone) before the conversion began.
            PutBack(command);
            return;
        }
        if (stage != nullptr) {
            std::unique_ptr<PendingRecord> record = converter->ConvertLeavingRecord(document, entry);
            spool.AttachmentBoundReached(*command, document->AttachmentAllowance().Reached);
            if (record) {
                stage->Hand(command, std::move(record), converter, attachments);
                return;
            }
        } else {
            converter->Convert(document, entry);
            spool.AttachmentBoundReached(*command, document->AttachmentAllowance().Reached);
        }
        core.CommandConverted(command, attachments);
        LocalConversionReturned();
    } catch (const Vorsk::RemoteHostIsDown& error) {
        HandleRemoteHostDown(command, true, true, LostHostReason(error), stop);
    } catch (const ConverterUnavailableException& error) {
        HandleConverterUnavailable(command, error.What(), stop);
    } catch (const ConversionStoppedException&) {
        core.CommandFailed(CommandPtr(command), CommandDispatcherCore::RETRY_CONVERSION);
    } catch (const COMConverterCallInterface::UnhandledRemoteException& error) {
        // The host failed in a way it did not expect: this channel is
        // disabled, and the command waits for another one.
        if (const Vorsk::SmartPtr<Vorsk::LogCallInterface> log = entry->GetLog())
            log->AddEntry(error.What(), Vorsk::LogEntryCallInterface::ERROR);
        HandleRemoteHostDown(command, false, true, error.What(), stop);
        EndOnItsOwn(stop);
    } catch (const CNVException& error) {
        LocalConversionReturned();
        entry->SetComment(error.What());
        entry->SetSeverity(Vorsk::LogEntryCallInterface::WARNING);
        entry->SetProgress(0);
        core.CommandFailed(CommandPtr(command), CommandDispatcherCore::REMOVE_DOCUMENT);
    } catch (const VorskFile::FileException& error) {
        // The service's own temporary files failed (a disk buffer could not
        // be made or written), not the document: the index keeps what it
        // has of it, and the log says why, naming it.
        LocalConversionReturned();
        LogKeptDocument(*command, error.What());
        core.CommandFailed(CommandPtr(command), CommandDispatcherCore::DROP_CONVERTED);
    } catch (...) {
        // What no row handles ends the thread (the thread wrapper reports
        // it); the command waits for another channel first.
        PutBack(command);
        throw;
    }
}

void CommandConverter::LogKeptDocument(const AddCommand& command, const std::u16string& reason)
{
    const LogEntryPtr& entry = command.GetLogEntry();
    const LogEntryPtr logged(new Vorsk::LogEntry(
        entry->GetLog(),
        VORSK_MESSAGE(CommandDispatcherMessages::MODULE, CommandDispatcherMessages::NOT_CONVERTED_KEPT, reason),
        Vorsk::LogEntryCallInterface::ERROR));
    logged->SetField(LoggingFields::FIELD_CRAWLER_URI, entry->GetField(LoggingFields::FIELD_CRAWLER_URI).empty()
                                                           ? command.GetOriginalCasingURI()
                                                           : entry->GetField(LoggingFields::FIELD_CRAWLER_URI));
    logged->SetField(LoggingFields::FIELD_CRAWLER_COLLECTION,
                     entry->GetField(LoggingFields::FIELD_CRAWLER_COLLECTION));
    logged->Close();
}

void CommandConverter::PutBack(const AddCommandPtr& command)
{
    m_Pool.Core().CommandFailed(CommandPtr(command), CommandDispatcherCore::RETRY_STOPPED_CONVERSION);
}

void CommandConverter::EndOnItsOwn(VorskThread::EventSemaphore& stop)
{
    m_EndedOnItsOwn = true;
    stop.Post();
}

void CommandConverter::LocalConversionReturned()
{
    if (m_IsLocal && !m_LocalRecovered.exchange(true))
        m_Pool.ResetLocalFailures();
}

void CommandConverter::HandleRemoteHostDown(const AddCommandPtr& command, bool retry, bool countLoss,
                                            const std::u16string& reason, VorskThread::EventSemaphore& stop)
{
    if (stop.Posted()) {
        PutBack(command);
        return;
    }
    ReleaseConverter();
    if (m_Pool.ConverterStopped(*this)) {
        // The server stops: so does this channel.
        EndOnItsOwn(stop);
        PutBack(command);
        return;
    }
    if (countLoss && command->HostLost() >= HOST_LOSSES_PER_COMMAND) {
        const LogEntryPtr& entry = command->GetLogEntry();
        entry->SetComment(VORSK_MESSAGE(CommandDispatcherMessages::MODULE,
                                        CommandDispatcherMessages::CONVERTER_UNAVAILABLE, m_Host, reason));
        entry->SetSeverity(Vorsk::LogEntryCallInterface::WARNING);
        entry->SetProgress(0);
        m_Pool.Core().CommandFailed(CommandPtr(command), CommandDispatcherCore::REMOVE_DOCUMENT);
    } else {
        PutBack(command);
    }
    if (retry)
        WaitForHost(stop);
}

bool CommandConverter::WaitForHost(VorskThread::EventSemaphore& stop)
{
    for (;;) {
        if (stop.Posted())
            return false;
        try {
            {
                ReadLock configLock(m_ConfigLock);
                CreateConverter();
            }
            m_Pool.ConverterRestarted(*this);
            return true;
        } catch (const VorskCOM::Exception&) {
            // The host still cannot be reached.
            ReleaseConverter();
        }
        if (stop.Wait(m_HostRetryDelay) == VorskThread::WaitResults::SIGNALED)
            return false;
    }
}

void CommandConverter::HandleConverterUnavailable(const AddCommandPtr& command, const std::u16string& reason,
                                                  VorskThread::EventSemaphore& stop)
{
    if (stop.Posted()) {
        PutBack(command);
        return;
    }
    if (m_Pool.ReportConverterUnavailable(*this, reason)) {
        EndOnItsOwn(stop);
        PutBack(command);
        return;
    }
    if (!m_IsLocal) {
        HandleRemoteHostDown(command, true, false, reason, stop);
        return;
    }
    m_LocalRecovered = false;
    PutBack(command);
    ReadLock configLock(m_ConfigLock);
    CreateConverter();
}

} // namespace Tolvan
