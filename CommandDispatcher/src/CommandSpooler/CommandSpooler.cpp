/*
 * Keeps the commands of an index pipeline between the crawlers that add them, the threads that
 * convert documents and the indexing side. One ordered set, m_Pending, holds a command per source,
 * type and URI, and the conversion, attachment and indexing queues refer to its members. A
 * document goes through AddCommand, GetNextCommandToConvert, CommandConverted,
 * GetNextCommandToIndex and CommandIndexed; a newer command for its address or a matching delete
 * cancels it on the way. Locks are taken in the order pending set, conversion queue, indexing
 * queue, with the registry and statistics locks inside them. Crawlers wait for a place before they
 * take those locks.
 */
#include <CommandDispatcher/CommandSpooler.h>

#include <CommandDispatcher/DeleteCommands.h>
#include <CommandDispatcher/InternalAddCommand.h>
#include <Tolvan/AttachmentAddress.h>
#include <Tolvan/LoggingFields.h>
#include <VorskBase/VorskBinaryStream.h>
#include <VorskCore/VorskLogEntry.h>
#include <VorskFile/VorskDiskBuffer.h>
#include <WemboCommandDispatcher/WemboCommandDispatcherMessageIds.h>

#include <algorithm>
#include <optional>

namespace Tolvan {

namespace {

using Lock = VorskThread::CriticalSectionLock;

// A text shorter than the prefix gives false, since compare then sees the shorter piece. An empty
// prefix matches every text.
bool StartsWith(const std::u16string& text, const std::u16string& prefix)
{
    return text.compare(0, prefix.size(), prefix) == 0;
}

// Orders by source, then type, then URI. The scans below depend on this: commands of one source
// and type whose URIs share a prefix lie side by side, so a scan can start at lower_bound and stop
// at the first mismatch.
int ComparePending(const SourceKey& keyA, std::int32_t typeA, const std::u16string& uriA, const SourceKey& keyB,
                   std::int32_t typeB, const std::u16string& uriB)
{
    if (keyA < keyB)
        return -1;
    if (keyB < keyA)
        return 1;
    if (typeA != typeB)
        return typeA < typeB ? -1 : 1;
    return uriA.compare(uriB);
}

// The file and line recorded are those of this helper, whichever caller asked for the message.
Vorsk::SmartPtr<Vorsk::MessageInfo> Message(std::int32_t id)
{
    return Vorsk::MakeMessage(CommandDispatcherMessages::MODULE, id, __FILE__, __LINE__);
}

// The comment of a command that waits in a queue.
std::u16string WaitingText(std::int32_t message)
{
    return Message(message)->GetMsg(false);
}

// Comment and progress of a command that starts to wait in a queue, set
// before any thread can take it from that queue. Marks are set before the
// spool's locks are taken where they can be (the entry has its own lock,
// and the message text comes from the catalogue's): a mark left on a
// command cancelled meanwhile changes nothing, its entry being cancelled.
void MarkWaiting(const Command& command, const std::u16string& text)
{
    const LogEntryPtr& entry = command.GetLogEntry();
    entry->SetComment(text);
    entry->SetProgress(0.0);
}

void MarkWaiting(const Command& command, std::int32_t message)
{
    MarkWaiting(command, WaitingText(message));
}

} // namespace

// The command's number takes no part: two commands of the same source, type and URI are
// equivalent, so the set holds one of them, and a newer one must have the old one erased before it
// is inserted.
bool CommandSpooler::PendingOrder::operator()(const CommandPtr& a, const CommandPtr& b) const
{
    return ComparePending(a->GetSourceKey(), a->GetType(), a->GetURI(), b->GetSourceKey(), b->GetType(),
                          b->GetURI()) < 0;
}

// The mixed overloads let find and lower_bound work from a key, a type and a URI without building
// a command. They must order exactly as the overload above does, or lookups would miss entries.
bool CommandSpooler::PendingOrder::operator()(const CommandPtr& a, const CommandForFind& b) const
{
    return ComparePending(a->GetSourceKey(), a->GetType(), a->GetURI(), b.key, b.type, b.uri) < 0;
}

bool CommandSpooler::PendingOrder::operator()(const CommandForFind& a, const CommandPtr& b) const
{
    return ComparePending(a.key, a.type, a.uri, b->GetSourceKey(), b->GetType(), b->GetURI()) < 0;
}

CommandSpooler::CommandSpooler(const std::string& spoolDirectory, std::uint32_t maximum,
                               Vorsk::SmartPtr<Vorsk::LogCallInterface> documentsLog,
                               Vorsk::SmartPtr<Vorsk::LogCallInterface> systemLog)
    : m_SpoolDirectory(spoolDirectory),
      m_Maximum(maximum),
      m_ConversionPlaces(static_cast<std::int32_t>(maximum)),
      m_AttachmentPlaces(static_cast<std::int32_t>(maximum)),
      m_DocumentsLog(std::move(documentsLog)),
      m_SystemLog(std::move(systemLog))
{
}

CommandSpooler::~CommandSpooler() = default;

// Takes the place limits back from the doubled value that Stop sets to the configured one.
void CommandSpooler::Start()
{
    m_Stopped = false;
    m_ConversionPlaces.MaxCount(static_cast<std::int32_t>(m_Maximum));
    m_AttachmentPlaces.MaxCount(static_cast<std::int32_t>(m_Maximum));
}

// Doubling the limits makes m_Maximum further places, so that threads blocked on a full spool can
// go on: with a maximum of 100 the limit becomes 200. Start lowers it again.
void CommandSpooler::Stop()
{
    m_Stopped = true;
    m_ConversionPlaces.MaxCount(static_cast<std::int32_t>(2 * m_Maximum));
    m_AttachmentPlaces.MaxCount(static_cast<std::int32_t>(2 * m_Maximum));
}

void CommandSpooler::SetMaximumQueuedDocuments(std::uint32_t maximum)
{
    // Serialised with StopSource and SourceIsStopped, which raise and lower
    // the same limit.
    VorskThread::WriteLockScope lock(m_StoppedSourcesLock);
    m_Maximum = maximum;
    // A new maximum given while the spool is stopped keeps the doubling that Stop applied: 50
    // gives a limit of 100 then, and 50 otherwise.
    const std::uint32_t limit = m_Stopped ? 2 * maximum : maximum;
    m_ConversionPlaces.MaxCount(static_cast<std::int32_t>(limit));
    m_AttachmentPlaces.MaxCount(static_cast<std::int32_t>(limit));
}

bool CommandSpooler::IsStopped() const
{
    return m_Stopped;
}

// Tells whether this command still stands for its address. It is false once the command was
// replaced, cancelled or indexed, which is how a thread returning with a finished command learns
// that its work is outdated. The caller holds the pending set.
bool CommandSpooler::IsCurrent(const Command& command) const
{
    const auto found = m_Pending.find(CommandForFind{command.GetSourceKey(), command.GetType(), command.GetURI()});
    // The object itself, not its number: numbers start again when the spool
    // empties, and a command still in a converter's hands may share its
    // number with a later command of its address.
    return found != m_Pending.end() && found->Get() == &command;
}

// Applies signed steps to the counters of an index and collection. A step of -1 becomes 4294967295
// as an unsigned number, and adding that to a 32-bit counter wraps round to one less, so 3 becomes
// 2. This works only while every -1 follows its +1. The lock is the innermost one, so callers may
// hold the queues' locks.
void CommandSpooler::Count(const SourceKey& key, std::int32_t conversion, std::int32_t indexing)
{
    Lock lock(m_StatisticsLock);
    PendingDocumentsCount& count = m_Statistics[{key.GetPhysicalIndexID(), key.GetCollectionID()}];
    count.waitingForConversion += static_cast<std::uint32_t>(conversion);
    count.waitingForIndexing += static_cast<std::uint32_t>(indexing);
}

// IsRestricted records that the command holds a conversion place. Clearing it with the release
// makes a second call do nothing, so paths that meet on the same command cannot free two places
// for one.
void CommandSpooler::GiveBackPlace(Command& command)
{
    if (command.IsRestricted()) {
        m_ConversionPlaces.Unlock();
        command.IsRestricted(false);
    }
}

// May block: a command of type ADD waits here for a conversion place while the spool is full.
// Other types do not wait, which lets NextAttachmentDocument call this for an internal add with
// the spool's locks already held.
void CommandSpooler::AddCommand(const CommandPtr& command)
{
    if (command->GetType() == Command::ADD) {
        bool stopped;
        {
            // The answer is copied and the lock released before the wait below. StopSource needs
            // this lock for writing to raise the limit, so a crawler that waited with it held
            // would block the very call that can let it go on.
            VorskThread::ReadLockScope lock(m_StoppedSourcesLock);
            stopped = m_StoppedSources.count(command->GetSourceKey()) != 0;
        }
        // A command of a stopped source goes in without a place. Its restricted flag is not set
        // here, so GiveBackPlace will not release a place that was not taken.
        if (!stopped) {
            // Counted before the wait, because StopSource raises the limit by this number to let
            // the blocked crawlers through.
            ++m_WaitingCrawlers;
            command->IsRestricted(true);
            try {
                m_ConversionPlaces.Lock();
            } catch (...) {
                // The wait failed, so no place is held: the flag goes back before the exception
                // leaves, or a later GiveBackPlace would free a place too many.
                command->IsRestricted(false);
                --m_WaitingCrawlers;
                throw;
            }
            --m_WaitingCrawlers;
        }
    }

    // The new command is current once queued below, whatever it replaces.
    MarkWaiting(*command, command->IsAddCommand() ? CommandDispatcherMessages::PENDING_CONVERSION
                                                  : CommandDispatcherMessages::PENDING_INDEXING);
    // These locks come after the wait for a place. Places are given back under the pending scope,
    // so waiting for one with the scope held would keep other threads from freeing it.
    PendingScope pending(*this);
    Lock conversionQueue(m_ConversionQueueLock);
    Lock indexingQueue(m_IndexingQueueLock);
    const auto replaced =
        m_Pending.find(CommandForFind{command->GetSourceKey(), command->GetType(), command->GetURI()});
    if (replaced != m_Pending.end()) {
        // The copy keeps the old command alive while it is cancelled and erased; the set's own
        // reference goes with the erase.
        const CommandPtr old = *replaced;
        CancelPendingCommand(old);
        m_Pending.erase(old);
    }
    if (command->GetType() == Command::ADD) {
        // The attachments of the replaced document go with it. An attachment
        // command's URI is its parent's URI.
        const auto attachment =
            m_Pending.find(CommandForFind{command->GetSourceKey(), Command::ADD_ATTACHMENT, command->GetURI()});
        if (attachment != m_Pending.end()) {
            const CommandPtr old = *attachment;
            CancelPendingCommand(old);
            m_Pending.erase(old);
        }
    }
    // Runs before the delete command gets its number and enters the set, so it cancels what was
    // pending earlier. Adds that arrive afterwards are left alone.
    if (command->IsDeleteCommand())
        CancelAffectedCommands(*command);
    // Given under the locks, so numbers rise in the order in which commands enter the pending set.
    command->SetID(++m_NextCommandID);
    m_Pending.insert(command);
    // Add commands go to conversion first, others straight to indexing. An internal add is counted
    // but not queued, because the converting thread that made it in NextAttachmentDocument takes
    // it away directly.
    if (command->IsAddCommand()) {
        QueueCurrentForConversion(AddCommandPtr(static_cast<Tolvan::AddCommand*>(command.Get())),
                                  command->GetType() != Command::INTERNAL_ADD);
    } else {
        // Locks are held: a non-add command takes no attachment place.
        QueueCurrentForIndexing(command);
    }
}

// Puts a command that is already pending back in line for conversion. If it was replaced or
// cancelled meanwhile, nothing is counted or queued. With `signal` false it is only counted, for a
// caller that converts it itself.
void CommandSpooler::QueueForConversion(const AddCommandPtr& command, bool signal)
{
    MarkWaiting(*command, CommandDispatcherMessages::PENDING_CONVERSION);
    PendingScope pending(*this);
    Lock conversionQueue(m_ConversionQueueLock);
    QueueCurrentForConversion(command, signal);
}

// The caller holds the pending scope and the conversion queue's lock.
void CommandSpooler::QueueCurrentForConversion(const AddCommandPtr& command, bool signal)
{
    if (!IsCurrent(*command))
        return;
    // Counted before a converting thread is woken for it, which then finds
    // the queue's lock free sooner.
    Count(command->GetSourceKey(), 1, 0);
    if (signal) {
        // m_SharedQueued rises only when the insert really added the command, so that it matches
        // the decrement in EraseFromConversionQueue. ChooseWork takes its short path when it is
        // zero.
        if (m_ConversionQueue.insert(CommandPtr(command)).second && IsShared(*command))
            ++m_SharedQueued;
        WakeConverter();
    }
}

// CommandConverted calls this before it takes the spool's locks, so that a wait in Lock() holds up
// no thread that needs them.
void CommandSpooler::TakeAttachmentPlace(Command& command)
{
    if (command.GetType() == Command::INTERNAL_ADD)
        static_cast<InternalAddCommand&>(command).Lock();
}

// The caller holds the pending scope and the indexing queue's lock. Returns false, with nothing
// queued, for a command that no longer stands for its address.
bool CommandSpooler::QueueCurrentForIndexing(const CommandPtr& command)
{
    if (!IsCurrent(*command))
        return false;
    m_IndexingQueue.insert(command);
    // Posted under the queue's lock. GetNextCommandToIndex resets the event under the same lock
    // and only on an empty queue, so this post cannot be wiped out while the command waits.
    m_IndexingWork.Post();
    Count(command->GetSourceKey(), 0, 1);
    return true;
}

// Bytes already fetched into the look-ahead count as unread too. With a look-ahead of 10 bytes
// read up to 4, a size of 100 and a read position of 60, the result is 6 + 40 = 46. Zero tells
// NextAttachmentDocument that it has read the last document.
std::uint32_t CommandSpooler::UnreadBytes(const Vorsk::BinaryStreamBuf& buffer)
{
    const std::uint32_t lookAhead =
        buffer.HasLookAhead() ? buffer.GetLookAheadSize() - buffer.GetLookAheadPosition() : 0;
    return lookAhead + buffer.Size() - buffer.TellG();
}

std::unique_ptr<VorskFile::DiskBuffer> CommandSpooler::NewAttachmentBuffer() const
{
    // The memory window of a document's small buffers, in blocks of an
    // eighth of it.
    const std::uint32_t limit = Document::GetSmallDiskBufferCacheSize() * 1024;
    // A cache size of 64 gives a window of 65536 bytes in blocks of 8192. The lower bound of 1
    // keeps the block size from becoming zero when the cache size is 0.
    return std::make_unique<VorskFile::DiskBuffer>(Document::GetTemporaryPath(), std::max<std::uint32_t>(limit / 8, 1),
                                                   limit);
}

// New bounds apply to budgets created from now on. A budget that a command already carries keeps
// the bounds it was made with.
void CommandSpooler::SetAttachmentBounds(const ZorvoConvertersNS::AttachmentAllowance& bounds)
{
    const std::lock_guard<std::mutex> lock(m_BoundsLock);
    m_AttachmentBounds = bounds;
    // Reached belongs to a single conversion's result; clearing it keeps a stale finding out of
    // the budgets made from these bounds.
    m_AttachmentBounds.Reached = ZorvoConvertersNS::AttachmentAllowance::NO_BOUND;
}

ZorvoConvertersNS::AttachmentAllowance CommandSpooler::GetAttachmentBounds() const
{
    const std::lock_guard<std::mutex> lock(m_BoundsLock);
    return m_AttachmentBounds;
}

// Creates the budget at first use and stores it on the command, so later calls for the same
// command draw on the same one. A crawled document is level 0; an attachment document's level is
// worked out from its URI relative to its parent's.
ZorvoConvertersNS::AttachmentAllowance CommandSpooler::AttachmentAllowanceOf(Tolvan::AddCommand& command) const
{
    if (!command.GetAttachmentBudget()) {
        // A crawled document, or an attachment document read back from a
        // spool file that saved no budget (an older one).
        const std::uint32_t level =
            command.GetType() == Command::INTERNAL_ADD
                ? AttachmentAddress::LevelsBelow(static_cast<const InternalAddCommand&>(command).GetParentURI(),
                                                 command.GetOriginalCasingURI())
                : 0;
        command.SetAttachmentBudget(AttachmentBudgetPtr(new AttachmentBudget(GetAttachmentBounds())), level);
    }
    return command.GetAttachmentBudget()->AllowanceAt(command.GetAttachmentLevel());
}

void CommandSpooler::AttachmentBoundReached(const Tolvan::AddCommand& command,
                                            ZorvoConvertersNS::AttachmentAllowance::Bound bound)
{
    // Without a budget there is nothing that could record that the bound was reported, so nothing
    // is logged.
    if (bound == ZorvoConvertersNS::AttachmentAllowance::NO_BOUND || !command.GetAttachmentBudget())
        return;
    LogBound(*command.GetAttachmentBudget(), bound, command.GetOriginalCasingURI(),
             command.GetLogEntry()->GetField(LoggingFields::FIELD_CRAWLER_COLLECTION));
}

// The level is one more than that of the document the attachments were found in. Where LevelsBelow
// gives 0 the attachments get level 1, one below a crawled document's 0.
AttachmentBudgetPtr CommandSpooler::BudgetOf(AddAttachmentCommand& attachment) const
{
    if (!attachment.GetAttachmentBudget())
        attachment.SetAttachmentBudget(
            AttachmentBudgetPtr(new AttachmentBudget(GetAttachmentBounds())),
            AttachmentAddress::LevelsBelow(attachment.GetParentURI(), attachment.GetOriginalCasingURI()) + 1);
    return attachment.GetAttachmentBudget();
}

// Writes a warning of its own to the documents log and closes it at once; the log entry of the
// attachment command is not touched. `uri` is the document that the warning is about.
void CommandSpooler::LogAttachments(const AddAttachmentCommand& attachment, const std::u16string& uri,
                                    const Vorsk::SmartPtr<Vorsk::MessageInfo>& comment) const
{
    const LogEntryPtr entry(new Vorsk::LogEntry(m_DocumentsLog, comment, Vorsk::LogEntryCallInterface::WARNING));
    entry->SetField(LoggingFields::FIELD_CRAWLER_URI, uri);
    entry->SetField(LoggingFields::FIELD_CRAWLER_COLLECTION, attachment.GetCollectionName());
    entry->Close();
}

// Writes nothing when the budget's FirstReport turns the bound down, which keeps many attachments
// of one document from repeating the same warning. The limit in the text comes from the budget's
// own bounds, not from the spool's current ones.
void CommandSpooler::LogBound(AttachmentBudget& budget, ZorvoConvertersNS::AttachmentAllowance::Bound bound,
                              const std::u16string& uri, const std::u16string& collection) const
{
    using Allowance = ZorvoConvertersNS::AttachmentAllowance;
    if (!budget.FirstReport(bound))
        return;
    const Allowance& bounds = budget.Bounds();
    Vorsk::SmartPtr<Vorsk::MessageInfo> comment;
    switch (bound) {
    case Allowance::DEPTH_BOUND:
        comment = Vorsk::MakeMessage(CommandDispatcherMessages::MODULE, CommandDispatcherMessages::ATTACHMENT_DEPTH_BOUND,
                                     __FILE__, __LINE__, bounds.Depth);
        break;
    case Allowance::COUNT_BOUND:
        comment = Vorsk::MakeMessage(CommandDispatcherMessages::MODULE, CommandDispatcherMessages::ATTACHMENT_COUNT_BOUND,
                                     __FILE__, __LINE__, bounds.Count);
        break;
    // The message takes the limit in units of 1024 bytes, rounded down: 5242880 bytes are shown as
    // 5120. The shift comes before the cast, so that a large 64-bit limit is not cut off first.
    case Allowance::BYTES_BOUND:
        comment = Vorsk::MakeMessage(CommandDispatcherMessages::MODULE, CommandDispatcherMessages::ATTACHMENT_BYTES_BOUND,
                                     __FILE__, __LINE__, static_cast<std::uint32_t>(bounds.Bytes >> 10));
        break;
    default:
        return;
    }
    const LogEntryPtr entry(new Vorsk::LogEntry(m_DocumentsLog, comment, Vorsk::LogEntryCallInterface::WARNING));
    entry->SetField(LoggingFields::FIELD_CRAWLER_URI, uri);
    entry->SetField(LoggingFields::FIELD_CRAWLER_COLLECTION, collection);
    entry->Close();
}

// Reads one document from the first attachment work and makes it a pending internal add. Returns
// null when that document was refused or went past a bound; the caller then tries again. The
// attachment queue must not be empty, and the caller holds the pending scope and the conversion
// queue's lock. AddCommand and RemoveCommand take both again, so the locks must let the same
// thread in twice.
AddCommandPtr CommandSpooler::NextAttachmentDocument()
{
    // The reference stays valid up to pop_front. Adding an internal add can cancel only an older
    // internal add of the same URI, and that leaves the attachment queue as it is.
    AttachmentWork& front = m_AttachmentQueue.front();
    const AddAttachmentCommandPtr attachment = front.command;
    const AttachmentBudgetPtr budget = BudgetOf(*attachment);
    Vorsk::SmartPtr<Document> document(new Document(true));
    try {
        // The buffer keeps its read position between calls, so each call goes on with the document
        // after the one read last.
        Vorsk::BinaryStream stream(*front.data);
        stream >> *document;
    } catch (...) {
        // Data that does not read as a document cannot be retried: the
        // rest of this parent's attachments is dropped with it.
        Count(attachment->GetSourceKey(), -1, 0);
        // Popped before RemoveCommand: CancelPendingCommand would otherwise still find this work
        // in the queue and count it down a second time.
        m_AttachmentQueue.pop_front();
        RemoveCommand(CommandPtr(attachment));
        throw;
    }
    AddCommandPtr internal;
    bool dropRest = false;
    // Compared as the spool keys them: folded when not case sensitive.
    if (!AttachmentAddress::IsOf(attachment->GetURI(),
                                 Command::FoldURI(document->URI(), attachment->GetIsCaseSensitive()))) {
        // Named by the conversion for another document of the source: it
        // would stand there with this document's rights.
        LogAttachments(*attachment, document->URI(),
                       Vorsk::MakeMessage(CommandDispatcherMessages::MODULE,
                                          CommandDispatcherMessages::ATTACHMENT_ADDRESS_REFUSED, __FILE__, __LINE__,
                                          attachment->GetOriginalCasingURI()));
    } else if (const auto bound = budget->Take(attachment->GetAttachmentLevel(),
                                               std::max<std::uint64_t>(document->OriginalSize(),
                                                                       document->DocumentData().Size()));
               bound != ZorvoConvertersNS::AttachmentAllowance::NO_BOUND) {
        // The first document past a bound ends its pair: it and those after
        // it are not converted.
        LogBound(*budget, bound, attachment->GetOriginalCasingURI(), attachment->GetCollectionName());
        // Ends the whole work even if unread documents remain in the data. The size charged to the
        // budget was the larger of the document's original size and its present data, so neither
        // can hide the other.
        dropRest = true;
    } else {
        const LogEntryPtr entry(new Vorsk::LogEntry(m_DocumentsLog,
                                                    Message(CommandDispatcherMessages::PENDING_CONVERSION),
                                                    Vorsk::LogEntryCallInterface::NORMAL));
        // The parent's owner is the attachments' owner.
        document->OwnerAccount(attachment->GetOwnerAccount());
        // The parent named here is the attachment command's parent, not the attachment document
        // itself, so documents nested deeper still point to the same one.
        internal = new InternalAddCommand(attachment->GetSourceKey(), document->URI(), document->CaseSensitive(),
                                          document, document->URICaption(), document->Depth(),
                                          attachment->GetParentURI(), attachment->GetParentURICaption(),
                                          &m_AttachmentPlaces, entry);
        // The budget object is shared, not copied: what nested attachments take is charged to the
        // same account.
        internal->SetAttachmentBudget(budget, attachment->GetAttachmentLevel());
        entry->SetField(LoggingFields::FIELD_CRAWLER_URI,
                        document->PrintableURI().empty() ? document->URI() : document->PrintableURI());
        entry->SetField(LoggingFields::FIELD_CRAWLER_COLLECTION, attachment->GetCollectionName());
        AddCommand(CommandPtr(internal));
    }
    // The last document was read or the rest is given up. The work counted as one waiting
    // conversion however many documents it held, so it is counted down once, here.
    if (dropRest || UnreadBytes(*front.data) == 0) {
        Count(attachment->GetSourceKey(), -1, 0);
        m_AttachmentQueue.pop_front();
        RemoveCommand(CommandPtr(attachment));
    }
    return internal;
}

// Returns false when a stop was asked for, even if work is posted too. The stop is looked at again
// after the wait, so it must be an event that stays posted once a wait has seen it.
bool CommandSpooler::WaitForWork(VorskThread::EventSemaphore& stop, VorskThread::EventSemaphore& work)
{
    const VorskThread::EventHandle events[] = {stop.Handle(), work.Handle()};
    std::uint32_t index = 0;
    VorskThread::Event::WaitMultiple(events, 2, false, VorskThread::INFINITE, &index);
    return !stop.Posted();
}

// Wakes one idle thread, if there is work, and takes it off the list so that the next call reaches
// a different one. A thread that leaves with work calls this again, so one post at a time spreads
// over the idle threads as long as work is left. The caller holds the conversion queue's lock.
void CommandSpooler::WakeConverter()
{
    if (m_IdleConverters.empty() || (m_ConversionQueue.empty() && m_AttachmentQueue.empty()))
        return;
    VorskThread::EventSemaphore* const wake = m_IdleConverters.back();
    m_IdleConverters.pop_back();
    wake->Post();
}

// Tells whether the command's owner falls in a group whose share of the converting threads is
// limited. ChooseWork must look through the queue when such commands wait.
bool CommandSpooler::IsShared(const Command& command)
{
    return command.IsAddCommand() &&
           ConversionShares::GroupOf(static_cast<const Tolvan::AddCommand&>(command).GetOwnerAccount()) !=
               ConversionShares::UNSHARED;
}

void CommandSpooler::EraseFromConversionQueue(Queue::iterator at)
{
    // Looked at before the erase, which may drop the last reference to the command.
    if (IsShared(**at) && m_SharedQueued > 0)
        --m_SharedQueued;
    m_ConversionQueue.erase(at);
}

// Books the command against its owner's group. CommandConverted or ConversionEnded must follow for
// each command handed out; without it the group's share would stay occupied.
void CommandSpooler::ConversionHandedOut(const Tolvan::AddCommand& command)
{
    m_Shares.Started(&command, ConversionShares::GroupOf(command.GetOwnerAccount()));
}

void CommandSpooler::ConversionLeft(const Command& command)
{
    m_Shares.Ended(&command);
    // A document its owner's share held back may start now.
    WakeConverter();
}

// Picks what may start now. A `document` equal to end() means that no waiting document may, and
// `attachment` tells whether the first attachment work may. When groups compete, the one with the
// fewest conversions in flight wins: with three running for the first document's group and one for
// a later group, the later document is chosen. The caller holds the conversion queue's lock.
CommandSpooler::WorkChoice CommandSpooler::ChooseWork()
{
    WorkChoice choice{m_ConversionQueue.end(), false};
    const bool attachments = !m_AttachmentQueue.empty();
    const std::uint32_t attachmentGroup =
        attachments ? ConversionShares::GroupOf(m_AttachmentQueue.front().command->GetOwnerAccount())
                    : ConversionShares::UNSHARED;
    if (m_SharedQueued == 0 && attachmentGroup == ConversionShares::UNSHARED) {
        // Nobody is held back: the spool's order.
        choice.document = m_ConversionQueue.begin();
        choice.attachment = attachments;
        return choice;
    }
    // The first waiting document of each group, in the queue's order.
    std::vector<std::pair<std::uint32_t, Queue::iterator>> firsts;
    // Reads the whole queue, since the first document of a rarely seen group may stand far back.
    for (auto at = m_ConversionQueue.begin(); at != m_ConversionQueue.end(); ++at) {
        const std::uint32_t group =
            ConversionShares::GroupOf(static_cast<const Tolvan::AddCommand&>(**at).GetOwnerAccount());
        if (std::none_of(firsts.begin(), firsts.end(), [&](const auto& first) { return first.first == group; }))
            firsts.emplace_back(group, at);
    }
    // Whether documents of a group other than `group` wait.
    const auto othersWait = [&](std::uint32_t group) {
        // Attachment work counts as a competitor as well: a group with the only waiting document
        // is not alone if the attachments belong to another owner's group.
        if (attachments && attachmentGroup != group)
            return true;
        return std::any_of(firsts.begin(), firsts.end(), [&](const auto& first) { return first.first != group; });
    };
    std::uint32_t fewest = 0;
    for (const auto& [group, at] : firsts) {
        if (!m_Shares.MayStart(group, othersWait(group)))
            continue;
        const std::uint32_t inFlight = m_Shares.InFlight(group);
        // The test against end() lets the first permitted group in, as nothing is less than the
        // initial 0. On equal numbers the earlier document stays chosen, which keeps the queue's
        // order.
        if (choice.document == m_ConversionQueue.end() || inFlight < fewest) {
            choice.document = at;
            fewest = inFlight;
        }
    }
    choice.attachment = attachments && m_Shares.MayStart(attachmentGroup, othersWait(attachmentGroup));
    return choice;
}

// The number of joined threads feeds the shares and the test for idle threads in
// GetNextCommandToConvert, so a converting thread has to join before it asks for work and leave
// when it ends.
void CommandSpooler::ConvertingThreadJoined()
{
    Lock conversionQueue(m_ConversionQueueLock);
    m_Shares.ThreadJoined();
}

void CommandSpooler::ConvertingThreadLeft()
{
    Lock conversionQueue(m_ConversionQueueLock);
    m_Shares.ThreadLeft();
    // The threads left may be idle with work their shares held back.
    WakeConverter();
}

// The owner is mapped to its group first, so the result covers the conversions of the group as a
// whole.
std::uint32_t CommandSpooler::ConversionsInFlight(std::uint32_t owner) const
{
    Lock conversionQueue(m_ConversionQueueLock);
    return m_Shares.InFlight(ConversionShares::GroupOf(owner));
}

std::size_t CommandSpooler::WaitingConverters() const
{
    Lock conversionQueue(m_ConversionQueueLock);
    return m_IdleConverters.size();
}

// Returns the next command to convert, or null once a stop is seen. It first tries a plain queued
// document under the queue's lock alone, then attachment work or a held-back document under the
// pending scope, and otherwise lists itself as idle and sleeps. Reading attachment data can throw;
// the exception goes to the caller.
AddCommandPtr CommandSpooler::GetNextCommandToConvert(VorskThread::EventSemaphore& stop)
{
    // Made at the first wait; auto-reset, so that one post wakes this
    // thread once.
    std::optional<VorskThread::EventSemaphore> wake;
    if (stop.Posted())
        return AddCommandPtr();
    for (;;) {
        {
            // A queued document whose turn it is (no attachment work, or
            // attachment work taken last) leaves the conversion queue
            // alone: the pending set does not change, so the spool's
            // busiest lock (the crawlers', the record threads' and the
            // indexing thread's) is not taken.
            Lock conversionQueue(m_ConversionQueueLock);
            // m_ConversionTurn is set when attachment work was taken while documents waited, so
            // the next choice prefers a document.
            if (!m_ConversionQueue.empty() && (m_AttachmentQueue.empty() || m_ConversionTurn)) {
                const WorkChoice choice = ChooseWork();
                if (choice.document != m_ConversionQueue.end()) {
                    m_ConversionTurn = false;
                    // A reference is taken before the erase, as the queue's own goes with it.
                    AddCommandPtr out(static_cast<Tolvan::AddCommand*>(choice.document->Get()));
                    EraseFromConversionQueue(choice.document);
                    if (!out->GetLogEntry()->GetLog())
                        out->GetLogEntry()->SetLog(m_DocumentsLog);
                    ConversionHandedOut(*out);
                    WakeConverter();
                    return out;
                }
            }
        }
        {
            PendingScope pending(*this);
            Lock conversionQueue(m_ConversionQueueLock);
            AddCommandPtr out;
            try {
                // Attachment work and waiting documents take turns: one
                // document's attachments, however many, delay a document
                // crawled meanwhile by one conversion per thread at most.
                // A document held back by the shares waits while another
                // thread converts; with every other thread idle it starts
                // anyway, so that queued work is never left alone.
                const bool othersIdle = m_IdleConverters.size() + 1 >= m_Shares.Threads();
                WorkChoice choice = ChooseWork();
                // Attachment work goes when its share allows it and no document can go or it is
                // not a document's turn. It also goes, whatever the shares say, when no document
                // can start and the other threads are idle: with 4 threads joined and 3 on the
                // idle list, 3 + 1 >= 4 holds.
                const auto attachmentMayGo = [&] {
                    const bool noDocument = choice.document == m_ConversionQueue.end();
                    return (choice.attachment && (noDocument || !m_ConversionTurn)) || (othersIdle && noDocument);
                };
                // A null result means that a document was refused or a work dropped, so every
                // round uses up attachment data and the loop ends. The choice is made afresh
                // because the next work may belong to an owner of another group.
                while (!out && !m_AttachmentQueue.empty() && attachmentMayGo()) {
                    out = NextAttachmentDocument();
                    if (!out)
                        choice = ChooseWork();
                }
                if (out) {
                    m_ConversionTurn = !m_ConversionQueue.empty();
                } else if (!m_ConversionQueue.empty() && (choice.document != m_ConversionQueue.end() || othersIdle)) {
                    // The shares permit no document, but the other threads are idle, so the first
                    // in the queue goes.
                    if (choice.document == m_ConversionQueue.end())
                        choice.document = m_ConversionQueue.begin();
                    m_ConversionTurn = false;
                    out = AddCommandPtr(static_cast<Tolvan::AddCommand*>(choice.document->Get()));
                    EraseFromConversionQueue(choice.document);
                    if (!out->GetLogEntry()->GetLog())
                        out->GetLogEntry()->SetLog(m_DocumentsLog);
                }
                if (out)
                    ConversionHandedOut(*out);
            } catch (...) {
                // The rest of the queue is another thread's.
                WakeConverter();
                throw;
            }
            if (out) {
                WakeConverter();
                return out;
            }
            if (!wake)
                wake.emplace(false, false);
            // Listed under the lock under which no work was found. Work queued later needs that
            // lock too and so finds this thread, which means no wake is lost. The list points at a
            // local object, so the entry has to be gone before this method returns.
            m_IdleConverters.push_back(&*wake);
        }
        WaitForWork(stop, *wake);
        Lock conversionQueue(m_ConversionQueueLock);
        const auto listed = std::find(m_IdleConverters.begin(), m_IdleConverters.end(), &*wake);
        // The stop is read once: a thread woken for work (no longer listed)
        // either takes it, when it saw no stop, or hands it to the next
        // waiting thread, when it did; a stop posted after this look leaves
        // the thread to take the work.
        const bool stopped = stop.Posted();
        // Still listed means that WakeConverter did not pick this thread, so there is no work to
        // pass on and the entry is removed here.
        if (listed != m_IdleConverters.end())
            m_IdleConverters.erase(listed);
        else if (stopped)
            WakeConverter();
        if (stopped)
            return AddCommandPtr();
    }
}

// Registers the channel through which CancelPendingCommand can stop this conversion. The key is
// the command's address; the caller's reference must keep the command alive until CommandConverted
// or ConversionEnded removes the entry.
void CommandSpooler::ConversionStarted(const AddCommandPtr& command, const ConvertingChannelPtr& channel)
{
    Lock registry(m_RegistryLock);
    m_Registry[command.Get()] = channel;
}

// Ends a conversion that produced a result. The attachments found, if there are some, become one
// attachment command with one buffer; then the conversion is taken off the books; finally, in one
// hold of the three locks, the attachment work and the document are queued. The command may be
// replaced between these steps, so IsCurrent is asked again under the locks.
void CommandSpooler::CommandConverted(const AddCommandPtr& command, Vorsk::BinaryStreamBuf& threadAttachments)
{
    AddAttachmentCommandPtr attachment;
    std::unique_ptr<VorskFile::DiskBuffer> data;
    Vorsk::SmartPtr<Document>& document = command->GetDocument();
    const bool documentAttachments = document && document->AttachmentBuffer().Size() > 0;
    if (threadAttachments.Size() > 0 || documentAttachments) {
        const std::u16string collection = command->GetLogEntry()->GetField(LoggingFields::FIELD_CRAWLER_COLLECTION);
        if (command->GetType() == Command::INTERNAL_ADD)
            attachment = new AddAttachmentCommand(static_cast<const InternalAddCommand&>(*command), collection);
        else
            attachment = new AddAttachmentCommand(*command, collection);
        data = NewAttachmentBuffer();
        // Rewound first, as the copy reads on from the current position. The thread's attachments
        // come first in the buffer and the document's own follow, and NextAttachmentDocument reads
        // them in that order.
        threadAttachments.SeekG(0);
        threadAttachments.Copy(*data, threadAttachments.Size());
        if (documentAttachments) {
            document->AttachmentBuffer().SeekG(0);
            document->AttachmentBuffer().Copy(*data, document->AttachmentBuffer().Size());
        }
    }
    {
        // Taken off the registry before the command is queued for indexing, so that a later cancel
        // does not try to stop a conversion that is over.
        Lock conversionQueue(m_ConversionQueueLock);
        ConversionLeft(*command);
        Lock registry(m_RegistryLock);
        m_Registry.erase(command.Get());
        Count(command->GetSourceKey(), -1, 0);
    }
    if (document)
        document->DocumentData().ClearMemory();
    // The attachment command is pending before the document is queued for
    // indexing, in one hold of the locks: an indexing thread that applies
    // the document at once then finds its attachments still to come, and
    // neither drops them as if the document had been replaced nor sees the
    // spool empty (a waiter woken, a commit run) while they are missing.
    TakeAttachmentPlace(*command);
    // Marked under the locks once it is queued for indexing, and only when
    // it is still current (the indexing thread cannot take it before they
    // are released); the mark's text is made before them.
    const std::u16string waiting = WaitingText(CommandDispatcherMessages::PENDING_INDEXING);
    PendingScope pending(*this);
    Lock conversionQueue(m_ConversionQueueLock);
    Lock indexingQueue(m_IndexingQueueLock);
    if (attachment) {
        // The attachments of a replaced or deleted document are dropped with
        // it; a parent still current takes the place of an earlier
        // attachment command of its URI.
        if (!IsCurrent(*command)) {
            // The document was replaced or deleted during its conversion, so its attachments do
            // not enter the pending set and their buffer goes when this method returns.
            attachment->Canceled();
        } else {
            const auto earlier = m_Pending.find(
                CommandForFind{attachment->GetSourceKey(), Command::ADD_ATTACHMENT, attachment->GetURI()});
            if (earlier != m_Pending.end()) {
                const CommandPtr old = *earlier;
                CancelPendingCommand(old);
                m_Pending.erase(old);
            }
            attachment->SetID(++m_NextCommandID);
            m_Pending.insert(CommandPtr(attachment));
            // The queue takes over the buffer and keeps it until the last document is read or the
            // work is cancelled.
            m_AttachmentQueue.push_back(AttachmentWork{attachment, std::move(data)});
            Count(attachment->GetSourceKey(), 1, 0);
            WakeConverter();
        }
    }
    if (QueueCurrentForIndexing(CommandPtr(command)))
        MarkWaiting(*command, waiting);
}

// Ends a conversion without queueing a result. The command stays in the pending set, and keeps its
// place, until RemoveCommand, CommandIndexed or a cancel takes it out.
void CommandSpooler::ConversionEnded(const AddCommandPtr& command)
{
    Lock conversionQueue(m_ConversionQueueLock);
    ConversionLeft(*command);
    Lock registry(m_RegistryLock);
    m_Registry.erase(command.Get());
    Count(command->GetSourceKey(), -1, 0);
}

// Waits for a command to index and returns null on a stop. The command leaves the queue but stays
// pending until CommandIndexed, so a newer command for its address can still replace it meanwhile.
CommandPtr CommandSpooler::GetNextCommandToIndex(VorskThread::EventSemaphore& stop)
{
    for (;;) {
        if (!WaitForWork(stop, m_IndexingWork))
            return CommandPtr();
        Lock indexingQueue(m_IndexingQueueLock);
        // The event stays posted while commands are left, so one post can serve several of them.
        // It is reset only here, when a thread finds the queue empty under the lock.
        if (m_IndexingQueue.empty()) {
            m_IndexingWork.Reset();
            continue;
        }
        CommandPtr out = *m_IndexingQueue.begin();
        m_IndexingQueue.erase(m_IndexingQueue.begin());
        Count(out->GetSourceKey(), 0, -1);
        return out;
    }
}

// Waits for the first command, then adds those already queued while `batchable` accepts them. The
// first is returned even if it is not batchable, and then alone. `batchable` runs under the
// indexing queue's lock for the later ones, so it must not call methods that take the pending
// scope, which comes earlier in the lock order.
std::vector<CommandPtr> CommandSpooler::GetNextCommandsToIndex(VorskThread::EventSemaphore& stop, std::size_t most,
                                                               const std::function<bool(const Command&)>& batchable)
{
    std::vector<CommandPtr> out;
    CommandPtr first = GetNextCommandToIndex(stop);
    if (!first)
        return out;
    out.push_back(first);
    if (!batchable(*first))
        return out;
    Lock indexingQueue(m_IndexingQueueLock);
    while (out.size() < most && !m_IndexingQueue.empty() && batchable(**m_IndexingQueue.begin())) {
        out.push_back(*m_IndexingQueue.begin());
        m_IndexingQueue.erase(m_IndexingQueue.begin());
        Count(out.back()->GetSourceKey(), 0, -1);
    }
    return out;
}

// Puts back commands that were taken but not applied. Those replaced or cancelled meanwhile are
// passed over by QueueCurrentForIndexing, so an outdated command cannot come back.
void CommandSpooler::ReturnCommandsToIndex(const std::vector<CommandPtr>& commands)
{
    if (commands.empty())
        return;
    for (const CommandPtr& command : commands)
        MarkWaiting(*command, CommandDispatcherMessages::PENDING_INDEXING);
    PendingScope pending(*this);
    Lock indexingQueue(m_IndexingQueueLock);
    for (const CommandPtr& command : commands)
        QueueCurrentForIndexing(command);
}

void CommandSpooler::CommandIndexed(const CommandPtr& command)
{
    PendingScope pending(*this);
    Lock indexingQueue(m_IndexingQueueLock);
    // A command replaced while it was being indexed is left alone: the entry under its address now
    // belongs to the newer command, and erasing by equivalence would remove that one.
    if (IsCurrent(*command)) {
        DropFromIndexingQueue(command);
        GiveBackPlace(*command);
        m_Pending.erase(command);
    }
    // With nothing pending the numbers start again, so the next command gets 1.
    if (m_Pending.empty())
        m_NextCommandID = 0;
}

// Cancels the command and takes it out of the pending set, wherever it waits. Does nothing to a
// newer command that has taken its address.
void CommandSpooler::RemoveCommand(const CommandPtr& command)
{
    PendingScope pending(*this);
    Lock conversionQueue(m_ConversionQueueLock);
    Lock indexingQueue(m_IndexingQueueLock);
    if (IsCurrent(*command)) {
        CancelPendingCommand(command);
        m_Pending.erase(command);
    }
    if (m_Pending.empty())
        m_NextCommandID = 0;
}

// Withdraws a command from conversion, its queue and its place, but leaves it in m_Pending.
// Callers erase it afterwards, which lets CancelScan keep its iterator. A running conversion is
// asked to stop; its count is taken back by the converting thread in CommandConverted or
// ConversionEnded, not here. The caller holds the pending scope and both queues' locks.
void CommandSpooler::CancelPendingCommand(const CommandPtr& command)
{
    bool wasWaitingForConversion = false;
    if (command->IsAddCommand()) {
        {
            Lock registry(m_RegistryLock);
            const auto converting = m_Registry.find(command.Get());
            if (converting != m_Registry.end())
                converting->second->StopConversion();
        }
        const auto queued = m_ConversionQueue.find(command);
        // find goes by the queue's order, so the object is compared too, in case an equivalent
        // command is queued in its place.
        if (queued != m_ConversionQueue.end() && queued->Get() == command.Get()) {
            command->Canceled();
            EraseFromConversionQueue(queued);
            Count(command->GetSourceKey(), -1, 0);
            wasWaitingForConversion = true;
        }
    }
    if (command->GetType() == Command::ADD_ATTACHMENT) {
        for (auto work = m_AttachmentQueue.begin(); work != m_AttachmentQueue.end();) {
            // Source and number together identify the work: numbers are unique among commands that
            // are pending at the same time.
            if (work->command->GetSourceKey() == command->GetSourceKey() &&
                work->command->GetID() == command->GetID()) {
                Count(work->command->GetSourceKey(), -1, 0);
                work = m_AttachmentQueue.erase(work);
            } else {
                ++work;
            }
        }
    }
    // A command found waiting for conversion has not reached the indexing queue, so the second
    // search is spared.
    if (!wasWaitingForConversion)
        DropFromIndexingQueue(command);
    GiveBackPlace(*command);
}

void CommandSpooler::DropFromIndexingQueue(const CommandPtr& command)
{
    const auto queued = m_IndexingQueue.find(command);
    if (queued != m_IndexingQueue.end() && queued->Get() == command.Get()) {
        command->Canceled();
        m_IndexingQueue.erase(queued);
        Count(command->GetSourceKey(), 0, -1);
    }
}

// Cancels the commands of one source from (type, prefix) onwards that meet `condition`, and stops
// at the first one outside the range. A command that fails the condition is stepped over; it does
// not end the scan.
template <class Condition>
void CommandSpooler::CancelScan(const SourceKey& key, std::int32_t type, const std::u16string& prefix,
                                bool prefixTest, Condition condition)
{
    for (auto entry = m_Pending.lower_bound(CommandForFind{key, type, prefix}); entry != m_Pending.end();) {
        const Command& command = **entry;
        if (!(command.GetSourceKey() == key))
            break;
        // A scan for an add type accepts both kinds of add commands, so a scan without a prefix
        // runs on into an add type that sorts next to it.
        const bool ofScan = type == Command::ADD_ATTACHMENT ? command.GetType() == Command::ADD_ATTACHMENT
                                                            : command.IsAddCommand();
        if (!ofScan || (prefixTest && !StartsWith(command.GetURI(), prefix)))
            break;
        if (!condition(command)) {
            ++entry;
            continue;
        }
        // Keeps the command alive past the erase, as the set may hold the last other reference.
        const CommandPtr cancelled = *entry;
        CancelPendingCommand(cancelled);
        entry = m_Pending.erase(entry);
    }
}

// Cancels the pending adds that a delete command makes pointless, by the delete's type. Other
// delete commands of the source stay pending. The caller holds the pending scope and both queues'
// locks.
void CommandSpooler::CancelAffectedCommands(const Command& deleteCommand)
{
    const SourceKey& key = deleteCommand.GetSourceKey();
    const auto always = [](const Command&) { return true; };
    switch (deleteCommand.GetType()) {
    case Command::DELETE_URI:
    case Command::REMOVE_DOCUMENT: {
        const std::u16string& uri = deleteCommand.GetURI();
        const auto exact = m_Pending.find(CommandForFind{key, Command::ADD, uri});
        if (exact != m_Pending.end()) {
            const CommandPtr cancelled = *exact;
            CancelPendingCommand(cancelled);
            m_Pending.erase(exact);
        }
        // The document's own attachments and those of its attachments
        // ("uri?..."), not those of a longer URI.
        const std::u16string query = uri + u"?";
        // The scan starts from the bare URI and so also meets longer names: for "a/b" it passes
        // "a/b", "a/b?x" and "a/bc", and the condition spares the last.
        CancelScan(key, Command::ADD_ATTACHMENT, uri, true,
                   [&](const Command& c) { return c.GetURI() == uri || StartsWith(c.GetURI(), query); });
        // Add and internal add commands sort apart: each type is scanned.
        CancelScan(key, Command::ADD, query, true, always);
        CancelScan(key, Command::INTERNAL_ADD, query, true, always);
        // REMOVE_DOCUMENT ends with the document and its attachments; DELETE_URI goes on to what
        // lies below the URI.
        if (deleteCommand.GetType() != Command::DELETE_URI)
            break;
        // Adds the slash only if it is not there: "a/b" and "a/b/" both give "a/b/", so that
        // "a/bc" is not taken for a child.
        const std::u16string below = !uri.empty() && uri.back() == u'/' ? uri : uri + u"/";
        const bool recursive = static_cast<const DeleteURICommand&>(deleteCommand).GetRecursive();
        // Without `recursive`, only the children: no "/" between the folder
        // and the first "?" after it.
        const auto inScope = [&](const Command& c) {
            if (recursive)
                return true;
            // For the folder "a/b/", "a/b/c?x/y" is in scope: the "?" is at 5 and the first slash
            // after the folder at 7. "a/b/c/d" is not: its slash at 5 comes before its end at 7.
            // Without a slash find gives npos, which is in scope.
            const std::u16string& target = c.GetURI();
            const std::size_t query = target.find(u'?', below.size());
            const std::size_t end = query == std::u16string::npos ? target.size() : query;
            return target.find(u'/', below.size()) >= end;
        };
        CancelScan(key, Command::ADD, below, true, inScope);
        CancelScan(key, Command::INTERNAL_ADD, below, true, inScope);
        CancelScan(key, Command::ADD_ATTACHMENT, below, true, inScope);
        break;
    }
    case Command::REMOVE_OLDER_THAN: {
        // The comparison is strict: a document retrieved at exactly this time stays.
        const std::int32_t olderThan =
            static_cast<const RemoveOlderThanCommand&>(deleteCommand).GetOlderThan().UTCTime();
        // An add whose document was not kept cannot be dated: it stays.
        CancelScan(key, Command::ADD, std::u16string(), false, [&](const Command& c) {
            const Vorsk::SmartPtrToConst<Document> document = static_cast<const Tolvan::AddCommand&>(c).GetDocument();
            return document && document->RetrievedDate().UTCTime() < olderThan;
        });
        CancelScan(key, Command::ADD_ATTACHMENT, std::u16string(), false, [&](const Command& c) {
            return static_cast<const AddAttachmentCommand&>(c).GetRetrievedDate().UTCTime() < olderThan;
        });
        break;
    }
    // An empty prefix without a prefix test starts at the source's first command of the type and
    // takes in the whole range.
    case Command::REMOVE_SOURCE:
        CancelScan(key, Command::ADD, std::u16string(), false, always);
        CancelScan(key, Command::ADD_ATTACHMENT, std::u16string(), false, always);
        break;
    default:
        break;
    }
}

// Borrows the rules of a source removal. The command made here is not queued or numbered, only its
// type and key are read, so it needs no log entry.
void CommandSpooler::RemovePendingCommands(const SourceKey& key)
{
    PendingScope pending(*this);
    Lock conversionQueue(m_ConversionQueueLock);
    Lock indexingQueue(m_IndexingQueueLock);
    const CommandPtr removeSource(new RemoveSourceCommand(key, LogEntryPtr()));
    CancelAffectedCommands(*removeSource);
}

// Hands over the commands of a source whose work is lost, that is, which are in no queue and have
// no document or attachment data left, and removes them from the pending set. A caller can have
// these addresses crawled again. Commands still queued stay.
void CommandSpooler::GetPendingCommands(const SourceKey& key, CommandVector& out)
{
    PendingScope pending(*this);
    Lock conversionQueue(m_ConversionQueueLock);
    Lock indexingQueue(m_IndexingQueueLock);
    std::set<std::u16string> seen;
    const std::u16string none;
    // Type -1 sorts ahead of the command types, so the scan starts at the source's first command.
    for (auto entry = m_Pending.lower_bound(CommandForFind{key, -1, none}); entry != m_Pending.end();) {
        // This reference also keeps `uri` valid, which points into the command, after the entry is
        // erased.
        const CommandPtr command = *entry;
        if (!(command->GetSourceKey() == key))
            break;
        const std::u16string* uri = nullptr;
        switch (command->GetType()) {
        case Command::ADD:
            if (!static_cast<const Tolvan::AddCommand&>(*command).GetDocument())
                uri = &command->GetURI();
            break;
        case Command::INTERNAL_ADD:
            // An attachment cannot be fetched by itself, so its parent's URI stands for it.
            if (!static_cast<const InternalAddCommand&>(*command).GetDocument())
                uri = &static_cast<const InternalAddCommand&>(*command).GetParentURI();
            break;
        case Command::ADD_ATTACHMENT: {
            bool queued = false;
            for (const AttachmentWork& work : m_AttachmentQueue)
                queued = queued || work.command.Get() == command.Get();
            if (!queued)
                uri = &static_cast<const AddAttachmentCommand&>(*command).GetParentURI();
            break;
        }
        default:
            break;
        }
        // A command still queued has its work ahead of it.
        const bool inQueue = m_ConversionQueue.count(command) != 0 || m_IndexingQueue.count(command) != 0;
        if (uri == nullptr || inQueue) {
            ++entry;
            continue;
        }
        // One command goes out for each URI: two attachments of the same parent both leave the
        // set, but only the first is handed over.
        if (seen.insert(*uri).second)
            out.push_back(command);
        GiveBackPlace(*command);
        entry = m_Pending.erase(entry);
    }
}

// Lets crawlers of a stopping source finish their calls. New adds of the source no longer wait for
// a place, and the limit rises by the number of crawlers already waiting, whatever their source: a
// maximum of 100 with 3 waiting becomes 103.
void CommandSpooler::StopSource(const SourceKey& key)
{
    VorskThread::WriteLockScope lock(m_StoppedSourcesLock);
    m_StoppedSources.insert(key);
    const std::int32_t waiting = m_WaitingCrawlers;
    if (waiting > 0)
        m_ConversionPlaces.MaxCount(static_cast<std::int32_t>(m_Maximum) + waiting);
}

void CommandSpooler::SourceIsStopped(const SourceKey& key)
{
    VorskThread::WriteLockScope lock(m_StoppedSourcesLock);
    m_StoppedSources.erase(key);
    // The limit comes down only when no crawler waits and the spool is not stopped, since Stop
    // relies on the raised limit.
    if (!m_Stopped && m_WaitingCrawlers == 0)
        m_ConversionPlaces.MaxCount(static_cast<std::int32_t>(m_Maximum));
}

// Finds crawled documents, not attachment documents, which have a type of their own. The command
// may be replaced as soon as the scope ends; the returned reference only keeps the object alive.
AddCommandPtr CommandSpooler::FindPendingAddCommand(const SourceKey& key, const std::u16string& uri) const
{
    PendingScope pending(*this);
    const auto found = m_Pending.find(CommandForFind{key, Command::ADD, uri});
    if (found == m_Pending.end())
        return AddCommandPtr();
    return AddCommandPtr(static_cast<Tolvan::AddCommand*>(found->Get()));
}

// Returns 2 if something below the URI is pending, 1 if the document or an attachment of it is,
// and -1 otherwise, judged by the first add at or after the URI. For "a/b", a first hit "a/b/c"
// gives 2, "a/b" or "a/b?x" gives 1, and "a/bc" gives -1.
std::int32_t CommandSpooler::GetPendingDocumentType(const SourceKey& key, const std::u16string& uri) const
{
    PendingScope pending(*this);
    const auto found = m_Pending.lower_bound(CommandForFind{key, Command::ADD, uri});
    if (found == m_Pending.end())
        return -1;
    const Command& command = **found;
    const std::u16string& target = command.GetURI();
    if (!(command.GetSourceKey() == key) || !command.IsAddCommand() || !StartsWith(target, uri))
        return -1;
    if (target.size() > uri.size() && target[uri.size()] == u'/')
        return 2;
    const std::size_t query = target.find(u'?', uri.size());
    if ((query == std::u16string::npos ? target.size() : query) == uri.size())
        return 1;
    return -1;
}

// With the URI "a/", "a/b" is a child at once, while "a/b/c" counts only with `anyDepth`. The scan
// otherwise goes on past deeper entries until the prefix ends. A command for the URI itself counts
// as well.
bool CommandSpooler::HasPendingChildren(const SourceKey& key, const std::u16string& uri, bool anyDepth) const
{
    PendingScope pending(*this);
    for (auto entry = m_Pending.lower_bound(CommandForFind{key, Command::ADD, uri}); entry != m_Pending.end();
         ++entry) {
        const Command& command = **entry;
        const std::u16string& target = command.GetURI();
        if (!(command.GetSourceKey() == key) || !command.IsAddCommand() || !StartsWith(target, uri))
            return false;
        if (anyDepth || target.size() == uri.size() || target.find(u'/', uri.size()) == std::u16string::npos)
            return true;
    }
    return false;
}

// Lists the pending crawled documents directly below `parent` with start <= URI < end, in URI
// order; an empty `end` sets no upper limit. Documents whose content was not kept are left out.
std::vector<std::u16string> CommandSpooler::PendingChildFiles(const SourceKey& key, const std::u16string& start,
                                                             const std::u16string& end, const std::u16string& parent,
                                                             bool withAttachments) const
{
    std::vector<std::u16string> uris;
    PendingScope pending(*this);
    const bool separated = !parent.empty() && parent.back() == u'/';
    // Starting at the later of the two skips what sorts before the parent and could not match.
    const std::u16string& first = start < parent ? parent : start;
    for (auto entry = m_Pending.lower_bound(CommandForFind{key, Command::ADD, first}); entry != m_Pending.end();
         ++entry) {
        const Command& command = **entry;
        const std::u16string& target = command.GetURI();
        // The set is sorted, so the first command outside the source, type, parent or range ends
        // the search.
        if (!(command.GetSourceKey() == key) || command.GetType() != Command::ADD || !StartsWith(target, parent) ||
            (!end.empty() && !(target < end)))
            break;
        // A parent without its trailing "/" is followed by one.
        const std::size_t from = separated ? parent.size() : parent.size() + 1;
        // For the parent "a" the name starts at 2: "a" itself is too short, and "ab/c" fails
        // because its second character is no slash.
        if (target.size() <= from || (!separated && target[parent.size()] != u'/') ||
            !static_cast<const Tolvan::AddCommand&>(command).GetDocument())
            continue;
        const std::size_t query = target.find(u'?', from);
        const std::size_t name = query == std::u16string::npos ? target.size() : query;
        // Below "a/", "a/b/c" is left out as a deeper document. "a/b?x/y" has its slash after the
        // "?", so it counts as an attachment of "a/b" and is listed only when attachments are
        // wanted.
        if (target.find(u'/', from) < name || (query != std::u16string::npos && !withAttachments))
            continue;
        uris.push_back(target);
    }
    return uris;
}

// Copies the counters under their own lock alone, so a reader does not hold up the queues.
PendingDocumentsStatistics CommandSpooler::GetPendingDocumentsStatistics() const
{
    Lock lock(m_StatisticsLock);
    return m_Statistics;
}

std::size_t CommandSpooler::PendingCount() const
{
    PendingScope pending(*this);
    return m_Pending.size();
}

// Returns false if commands are still pending when the time runs out. A true result describes the
// moment of the wait; a command may be added right after it.
bool CommandSpooler::WaitForNoPending(std::uint32_t milliseconds) const
{
    return m_NoPending.Wait(milliseconds) == VorskThread::WaitResults::SIGNALED;
}

// Brings the event that WaitForNoPending waits on in line with the pending set. m_NoPendingShown
// remembers the state last shown, so the event is touched only when the set turns empty or stops
// being empty. The caller holds the pending set.
void CommandSpooler::ShowPendingState() const
{
    const bool none = m_Pending.empty();
    if (none == m_NoPendingShown)
        return;
    m_NoPendingShown = none;
    if (none)
        m_NoPending.Post();
    else
        m_NoPending.Reset();
}

// Takes the three locks together so that the lists fit each other. They hold references to the
// live commands, not copies of them. A command being converted or indexed at this moment appears
// under `pending` but in no queue.
CommandSpooler::Contents CommandSpooler::GetContents() const
{
    PendingScope pending(*this);
    Lock conversionQueue(m_ConversionQueueLock);
    Lock indexingQueue(m_IndexingQueueLock);
    Contents contents;
    contents.pending.assign(m_Pending.begin(), m_Pending.end());
    contents.conversionQueue.assign(m_ConversionQueue.begin(), m_ConversionQueue.end());
    contents.indexingQueue.assign(m_IndexingQueue.begin(), m_IndexingQueue.end());
    for (const AttachmentWork& work : m_AttachmentQueue)
        contents.attachmentQueue.push_back(CommandPtr(work.command));
    contents.nextCommandID = m_NextCommandID;
    contents.stopped = m_Stopped;
    return contents;
}

} // namespace Tolvan
