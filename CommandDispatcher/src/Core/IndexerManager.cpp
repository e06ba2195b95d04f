/*
 * Applies spooled commands to the keyword index on one background thread. The loop takes work from
 * the core's spooler: a single command goes through a handler table indexed by command type, while
 * several prepared adds go to the container in one call. Success ends in CommandIndexed on the
 * core; exceptions go to Failed, which picks a log severity and a core action for the errors it
 * knows. A full index or disk also posts m_Stop, which ends the loop until Start is called again.
 * m_StartLock guards the thread object, and m_Stop is the signal that Stop, Start and Fail give to
 * the loop.
 */
#include <CommandDispatcher/IndexerManager.h>

#include <CommandDispatcher/CommandDispatcherCore.h>
#include <CommandDispatcher/CommandWithDocument.h>
#include <CommandDispatcher/DeleteCommands.h>
#include <CommandDispatcher/UpdateCommand.h>
#include <KeywordIndexEngine/KIEException.h>
#include <KeywordIndexEngine/KeywordIndexEngineContainer.h>
#include <Tolvan/Document.h>
#include <VorskBTree/VorskBTreeExceptions.h>
#include <VorskFile/VorskFileExceptions.h>
#include <VorskThread/VorskFunction.h>
#include <VorskThread/VorskThisThread.h>
#include <VorskThread/VorskThread.h>
#include <VorskThread/VorskThreadException.h>
#include <WemboCommandDispatcher/WemboCommandDispatcherMessageIds.h>

#include <exception>
#include <utility>

namespace Tolvan {

namespace {

// The states the conversion step leaves in a document besides
// NOT_PROCESSED (-1) and CONVERTED (0).
enum ConversionOutcome : std::int32_t {
    // ApplyAddCommand compares these with the document's state cast to std::int32_t, so the
    // numbers must stay equal to those the conversion step stores.
    UNSUPPORTED_LANGUAGE = 1,
    UNSUPPORTED_CHARSET = 2,
    EMPTY_DOCUMENT = 3,
    CONVERSION_FAILED = 4,
};

// The position macros expand here, so each message built by this helper carries this file and
// line, not those of the calling handler.
void Comment(const Command& command, std::int32_t message)
{
    command.GetLogEntry()->SetComment(
        Vorsk::MakeMessage(CommandDispatcherMessages::MODULE, message, __FILE__, __LINE__));
}

// The most adds applied together.
constexpr std::size_t ADDS_TOGETHER = 32;

// An add of a converted document whose stream was read already.
bool PreparedAdd(const Command& command)
{
    // The type test must come before the cast below, which is unchecked. ApplyAdds also casts each
    // command and dereferences its document without a test, so it relies on batches made up of
    // commands that pass this function.
    if (command.GetType() != Command::ADD && command.GetType() != Command::INTERNAL_ADD)
        return false;
    const auto& add = static_cast<const CommandWithDocument&>(command);
    const Vorsk::SmartPtrToConst<Document> document = add.GetDocument();
    return document && document->State() == Document::CONVERTED && add.GetPrepared();
}

} // namespace

IndexerManager::IndexerManager(CommandDispatcherCore& core, Vorsk::SmartPtr<KeywordIndexEngineContainer> container,
                               Vorsk::SmartPtr<Vorsk::LogCallInterface> systemLog)
    : m_Core(core), m_Container(std::move(container)), m_SystemLog(std::move(systemLog))
{
    // A type whose slot is null is not an error: Apply then leaves the index alone and still
    // reports the command as indexed. The handlers cast their command without a check, so each
    // entry must match the class that the type stands for.
    m_Handlers[Command::ADD] = &IndexerManager::ApplyAddCommand;
    m_Handlers[Command::INTERNAL_ADD] = &IndexerManager::ApplyAddCommand;
    // The spool turns attachment commands into internal adds before they
    // could reach this thread.
    m_Handlers[Command::ADD_ATTACHMENT] = nullptr;
    m_Handlers[Command::DELETE_URI] = &IndexerManager::ApplyDeleteURICommand;
    m_Handlers[Command::REMOVE_DOCUMENT] = &IndexerManager::ApplyRemoveDocumentCommand;
    m_Handlers[Command::REMOVE_OLDER_THAN] = &IndexerManager::ApplyRemoveOlderThanCommand;
    m_Handlers[Command::REMOVE_SOURCE] = &IndexerManager::ApplyRemoveSourceCommand;
    m_Handlers[Command::UPDATE] = &IndexerManager::ApplyUpdateCommand;
}

IndexerManager::~IndexerManager()
{
    // The thread's callable holds `this`, so the thread has to end before the members it uses are
    // destroyed.
    Stop();
}

void IndexerManager::Start()
{
    // The lock stays held while an old thread is waited for. Code running on the indexing thread
    // must therefore not call Start, Stop or IsIndexing, or both sides would wait for each other.
    VorskThread::CriticalSectionLock lock(m_StartLock);
    if (m_Thread) {
        // A thread that runs and has not been told to stop makes this call do nothing.
        if (m_Thread->Running() && !m_Stop.Posted())
            return;
        // The thread ends (or has ended) on its own: told to stop, or after
        // a full index or disk. Wait for it before the event is cleared.
        m_Stop.Post();
        m_Thread.reset();
    }
    // Clearing the event any earlier could hide the stop from the old loop, which would then go on
    // taking commands while the wait above did not end.
    m_Stop.Reset();
    auto thread = std::make_unique<VorskThread::Thread>(
        "IndexerManager:IndexingThread",
        VorskThread::MakeCallable([this](void* argument) { return IndexingThread(argument); }));
    thread->Run();
    // The member is set only once Run has succeeded. If Run throws, m_Thread stays null and a
    // later Start can try again.
    m_Thread = std::move(thread);
}

void IndexerManager::Stop()
{
    VorskThread::CriticalSectionLock lock(m_StartLock);
    if (!m_Thread)
        return;
    // The loop looks at the event between rounds, so a command or batch already being applied is
    // finished before the wait below ends.
    m_Stop.Post();
    // The thread's destructor waits for it to end.
    m_Thread.reset();
}

// Turns false as soon as a stop is posted, even though the thread may still be applying its last
// command. While Start or Stop waits for a thread to end, this call blocks on the same lock.
bool IndexerManager::IsIndexing() const
{
    VorskThread::CriticalSectionLock lock(m_StartLock);
    // Testing a manual-reset event does not consume it.
    return m_Thread && m_Thread->Running() && !m_Stop.Posted();
}

void* IndexerManager::IndexingThread(void*)
{
    try {
        VorskThread::ThisThread::Priority(VorskThread::ThreadPriority::ABOVE_NORMAL);
    } catch (const VorskThread::ThreadException&) {
        // Raising the priority needs CAP_SYS_NICE: without it the thread
        // runs at normal priority.
    }
    for (;;) {
        // Fail may have posted the event during the round just finished; testing it here keeps the
        // loop from taking another command into a full index or disk.
        if (m_Stop.Posted())
            return nullptr;
        // Up to 32 commands are asked for at once, and PreparedAdd tells the spooler which ones
        // may be joined. The stop event goes along so that the spooler can heed it too.
        const std::vector<CommandPtr> commands =
            m_Core.GetSpooler().GetNextCommandsToIndex(m_Stop, ADDS_TOGETHER, PreparedAdd);
        if (commands.empty())
            return nullptr;
        // A lone command may be of another type or an add without prepared data, so it takes the
        // handler table, which handles both.
        if (commands.size() == 1)
            Apply(commands.front());
        else
            ApplyAdds(commands);
    }
}

void IndexerManager::Apply(const CommandPtr& command)
{
    try {
        // A negative type would turn into a very large number here, so the one comparison with the
        // table's size rejects values on both sides of the range.
        const auto type = static_cast<std::size_t>(command->GetType());
        if (type < m_Handlers.size() && m_Handlers[type] != nullptr)
            (this->*m_Handlers[type])(*command);
        // This is inside the try block, so an exception from the report itself is treated like a
        // failed command.
        m_Core.CommandIndexed(command);
    } catch (...) {
        Failed(command);
    }
}

void IndexerManager::ApplyAdds(const std::vector<CommandPtr>& commands)
{
    using Addition = KeywordIndexEngineContainer::DocumentAddition;
    // additions[i] belongs to commands[i] throughout. The container leaves each outcome in State,
    // and in Error for a failure, and the loops below read them by the same index.
    std::vector<Addition> additions(commands.size());
    for (std::size_t i = 0; i < commands.size(); ++i) {
        auto& add = static_cast<CommandWithDocument&>(*commands[i]);
        additions[i].URI = add.GetURI();
        additions[i].Key = add.GetSourceKey();
        additions[i].Added = add.GetDocument();
        additions[i].Prepared = add.GetPrepared();
    }
    m_Container->AddDocuments(additions);
    // What a failure left unapplied waits in the queue again before any
    // command is reported: whoever sees the failure sees them queued.
    std::vector<CommandPtr> notApplied;
    for (std::size_t i = 0; i < commands.size(); ++i)
        if (additions[i].State == Addition::NOT_APPLIED)
            notApplied.push_back(commands[i]);
    m_Core.GetSpooler().ReturnCommandsToIndex(notApplied);
    // With three adds that end as APPLIED, FAILED and NOT_APPLIED, the first is reported indexed,
    // the second goes to Failed, and the third gets no report because it is already back in the
    // queue. The try block inside the loop lets the commands after a failed one still be reported.
    for (std::size_t i = 0; i < commands.size(); ++i) {
        const CommandPtr& command = commands[i];
        try {
            switch (additions[i].State) {
            case Addition::APPLIED:
                Comment(*command, additions[i].Added->IsReference() ? CommandDispatcherMessages::INDEXED_BY_REFERENCE
                                                                    : CommandDispatcherMessages::INDEXED);
                static_cast<CommandWithDocument&>(*command).SetPrepared(Vorsk::SmartPtrToConst<PreparedDocument>());
                m_Core.CommandIndexed(command);
                break;
            case Addition::FAILED:
                // Rethrowing makes the stored error the current exception, which Failed needs, so
                // a batch gets the same mapping of errors as a single command.
                std::rethrow_exception(additions[i].Error);
            case Addition::NOT_APPLIED:
                break;
            }
        } catch (...) {
            Failed(command);
        }
    }
}

// Finds the error by rethrowing the exception being handled, so it may only be called from inside
// a catch block; elsewhere the bare throw would terminate the process. Handlers are tried in
// order, so the general Vorsk::Exception must stay last or it would take the errors derived from
// it.
void IndexerManager::Failed(const CommandPtr& command)
{
    try {
        throw;
    } catch (const KIETooManyDocuments& error) {
        Fail(command, error, Vorsk::LogEntryCallInterface::ERROR, CommandDispatcherCore::INDEX_FULL);
    } catch (const VorskFile::FileNotEnoughFreeSpace& error) {
        Fail(command, error, Vorsk::LogEntryCallInterface::FATAL, CommandDispatcherCore::DISK_FULL);
    } catch (const VorskBTree::BTreeNotEnoughDiskSpaceException& error) {
        // The index's B-trees report a full disk with their own error.
        Fail(command, error, Vorsk::LogEntryCallInterface::FATAL, CommandDispatcherCore::DISK_FULL);
    } catch (const Vorsk::Exception& error) {
        Fail(command, error, Vorsk::LogEntryCallInterface::ERROR, CommandDispatcherCore::APPLY_FAILED);
    }
}

void IndexerManager::Fail(const CommandPtr& command, const Vorsk::BaseException& error,
                          Vorsk::LogEntryCallInterface::EntrySeverities severity, std::int32_t action)
{
    if (m_SystemLog)
        m_SystemLog->AddEntry(error.What(), severity);
    // The index or the disk is full: nothing more can be applied until
    // indexing is started again.
    if (action != CommandDispatcherCore::APPLY_FAILED)
        m_Stop.Post();
    // The stop is posted before the core hears of the failure, so code reacting to INDEX_FULL or
    // DISK_FULL already finds the loop told to stop. After APPLY_FAILED the loop simply goes on
    // with the next command.
    m_Core.CommandFailed(command, action);
}

void IndexerManager::ApplyAddCommand(Command& command)
{
    auto& withDocument = static_cast<CommandWithDocument&>(command);
    const Vorsk::SmartPtr<Document>& document = withDocument.GetDocument();
    // Without a document the index is not touched, and Apply still reports the command as indexed.
    if (!document)
        return;
    // The cast lets Document's own states and the local ConversionOutcome values share one switch.
    // State 0 adds the document, 1, 2 and 4 delete it with REMOVED, 3 deletes it with
    // REMOVED_EMPTY, and -1 falls to the default.
    switch (static_cast<std::int32_t>(document->State())) {
    case Document::CONVERTED:
        m_Container->AddDocument(command.GetURI(), command.GetSourceKey(), document, withDocument.GetPrepared());
        // Dropped only after AddDocument has returned: if that throws, the command still has its
        // prepared data.
        withDocument.SetPrepared(Vorsk::SmartPtrToConst<PreparedDocument>());
        Comment(command, document->IsReference() ? CommandDispatcherMessages::INDEXED_BY_REFERENCE
                                                 : CommandDispatcherMessages::INDEXED);
        break;
    case UNSUPPORTED_LANGUAGE:
    case UNSUPPORTED_CHARSET:
    case CONVERSION_FAILED:
        // A document that can no longer be converted loses its earlier entry, so the index does
        // not keep answering with outdated content.
        m_Container->DeleteDocument(command.GetURI(), command.GetSourceKey());
        Comment(command, CommandDispatcherMessages::REMOVED);
        break;
    case EMPTY_DOCUMENT:
        m_Container->DeleteDocument(command.GetURI(), command.GetSourceKey());
        Comment(command, CommandDispatcherMessages::REMOVED_EMPTY);
        break;
    default:
        // Never converted, or its conversion was stopped: the index keeps
        // what it has.
        break;
    }
}

void IndexerManager::ApplyDeleteURICommand(Command& command)
{
    const auto& deleteURI = static_cast<const DeleteURICommand&>(command);
    // The recursive flag comes from the command and decides whether more than the one URI is
    // meant.
    m_Container->DeleteURIs(command.GetURI(), command.GetSourceKey(), deleteURI.GetRecursive());
    Comment(command, CommandDispatcherMessages::REMOVED);
}

void IndexerManager::ApplyRemoveDocumentCommand(Command& command)
{
    m_Container->DeleteDocument(command.GetURI(), command.GetSourceKey());
    // A warning or error already on the entry says more than "Removed".
    if (command.GetLogEntry()->GetSeverity() == Vorsk::LogEntryCallInterface::NORMAL)
        Comment(command, CommandDispatcherMessages::REMOVED);
}

void IndexerManager::ApplyRemoveOlderThanCommand(Command& command)
{
    const auto& olderThan = static_cast<const RemoveOlderThanCommand&>(command);
    // Only the age limit and the source key select the documents; unlike the other delete
    // handlers, this one leaves the log entry's comment as it is.
    m_Container->DeleteDocumentsOlderThan(olderThan.GetOlderThan(), command.GetSourceKey());
}

void IndexerManager::ApplyRemoveSourceCommand(Command& command)
{
    m_Container->DeleteDocuments(command.GetSourceKey());
    Comment(command, CommandDispatcherMessages::REMOVED);
}

void IndexerManager::ApplyUpdateCommand(Command& command)
{
    const auto& update = static_cast<const UpdateCommand&>(command);
    // Passes only the delete count and modified date for the entry; no document is involved, so
    // nothing is converted or prepared for this command.
    m_Container->UpdateDocumentInformation(command.GetURI(), command.GetSourceKey(), update.GetDeleteCount(),
                                           update.GetModifiedDate());
    Comment(command, CommandDispatcherMessages::INDEXED);
}

} // namespace Tolvan
