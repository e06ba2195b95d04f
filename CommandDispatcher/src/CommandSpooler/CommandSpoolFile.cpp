// The spool file: the pending commands written at each pre-commit of the
// index and read back when the spool is idle.
//
// One zlib stream (level 1, memory level 8, window bits 15, 64 KiB buffers)
// of, little-endian:
//   version              uint32 20040315
//   next command ID      uint32
//   N                    uint32, then N entries in the pending set's order:
//     type code          int16
//     command record     (see Command)
//     flags              uint16: 1 waiting for conversion, 2 waiting for
//                        indexing, 4 the document follows (stopped spool)
//     document           the document stream form, when flags has 4
//   budgets (optional)   written only by a stopped spool whose pending
//                        commands share attachment budgets:
//     marker             uint8 0xB5 (never a stopped byte, 0 or 1)
//     B                  uint32, then B budgets: attachments taken
//                        (uint32), bytes taken (uint64), bounds reported
//                        (uint8, one bit per bound)
//     U                  uint32, then U uses: the pending entry's position
//                        (uint32, from 0), its budget's position (uint32,
//                        from 0) and its level below the crawled document
//                        (uint32)
//   stopped              uint8
//   when stopped: M      uint32, then M attachment entries, front first:
//     type code (2), the attachment command's record, L (uint32) and the
//     L unread bytes of its attachment documents
// A running spool writes no documents: what it saves comes back pending
// without queue (adds, attachment commands), for GetPendingCommands to
// hand back, or is dropped (internal adds). A stopped spool writes the
// documents of the commands waiting in a queue, so that a restart converts
// and indexes them; a command being converted or applied is saved as a
// running spool saves it. The writer never writes the flags value 8 (a
// document left out), which the reader still honours by dropping the
// command.
//
// The budgets let a restart resume what each crawled document may still
// attach: the commands read back share one budget per budget saved, with
// what it had taken, instead of a full new one each. A file without the
// marker (an older one, or one without budgets) reads as before, and its
// commands get new budgets.

#include "SpoolFileCrashPoints.h"

#include <CommandDispatcher/CommandDispatcherException.h>
#include <CommandDispatcher/CommandRecord.h>
#include <CommandDispatcher/CommandSpooler.h>
#include <CommandDispatcher/InternalAddCommand.h>
#include <Platform/Utf8.h>
#include <VorskBase/VorskBinaryStream.h>
#include <VorskCompression/VorskCompressedBuffer.h>
#include <VorskCompression/VorskZLib.h>
#include <VorskCore/VorskLogEntry.h>
#include <VorskFile/VorskCFile.h>
#include <VorskFile/VorskCFileBuffer.h>
#include <VorskFile/VorskDiskBuffer.h>
#include <VorskFile/VorskDurableRename.h>
#include <VorskFile/VorskPath.h>
#include <WemboCommandDispatcher/WemboCommandDispatcherMessageIds.h>

#include <algorithm>
#include <map>
#include <utility>
#include <vector>

namespace Tolvan {

namespace {

using Lock = VorskThread::CriticalSectionLock;
using Testing::ReachSpoolCrashPoint;
using Testing::SpoolCrashPoint;

constexpr std::uint32_t FILE_BUFFER_SIZE = 65536;
constexpr std::uint16_t FLAG_CONVERSION = 1;
constexpr std::uint16_t FLAG_INDEXING = 2;
constexpr std::uint16_t FLAG_DOCUMENT = 4;
constexpr std::uint16_t FLAG_DOCUMENT_LEFT_OUT = 8;
constexpr std::uint8_t BUDGETS_MARKER = 0xB5;

// The attachment budget a pending command shares and its level below the
// crawled document; no budget for the commands that have none.
std::pair<AttachmentBudgetPtr, std::uint32_t> BudgetOfCommand(const Command& command)
{
    if (command.IsAddCommand()) {
        const auto& add = static_cast<const AddCommand&>(command);
        return {add.GetAttachmentBudget(), add.GetAttachmentLevel()};
    }
    if (command.GetType() == Command::ADD_ATTACHMENT) {
        const auto& attachment = static_cast<const AddAttachmentCommand&>(command);
        return {attachment.GetAttachmentBudget(), attachment.GetAttachmentLevel()};
    }
    return {};
}

void GiveBudget(Command& command, const AttachmentBudgetPtr& budget, std::uint32_t level)
{
    if (command.IsAddCommand())
        static_cast<AddCommand&>(command).SetAttachmentBudget(budget, level);
    else if (command.GetType() == Command::ADD_ATTACHMENT)
        static_cast<AddAttachmentCommand&>(command).SetAttachmentBudget(budget, level);
}

bool Exists(const std::string& path)
{
    return VorskFile::PathT<char>(path).Exists();
}

// A progress entry on the system log, raised by a tenth every N / 10 + 1
// items and closed when it goes.
class SpoolProgress {
public:
    SpoolProgress(const Vorsk::SmartPtr<Vorsk::LogCallInterface>& log, std::int32_t message, std::uint32_t count)
        : m_Step(count / 10 + 1)
    {
        if (count == 0)
            return;
        m_Entry = LogEntryPtr(new Vorsk::LogEntry(
            log, Vorsk::MakeMessage(CommandDispatcherMessages::MODULE, message, __FILE__, __LINE__),
            Vorsk::LogEntryCallInterface::NORMAL));
        m_Entry->SetProgress(0.0);
        m_Closer = m_Entry;
    }
    void Item(std::uint32_t done)
    {
        if (m_Entry && done % m_Step == 0)
            m_Entry->SetProgress(m_Entry->GetProgress() + 0.1);
    }
    void Done() { m_Closer.Drop(); }

private:
    std::uint32_t m_Step;
    LogEntryPtr m_Entry;
    Vorsk::LogEntryCloser m_Closer;
};

} // namespace

std::string CommandSpooler::NewFileName() const
{
    return m_SpoolDirectory + "/CDSpooledCommands" + ".new";
}

std::string CommandSpooler::ListFileName() const
{
    return m_SpoolDirectory + "/CDSpooledCommands" + ".lst";
}

void CommandSpooler::Precommit()
{
    PendingScope pending(*this);
    Lock conversionQueue(m_ConversionQueueLock);
    Lock indexingQueue(m_IndexingQueueLock);
    SaveToFile();
    m_PreCommitted = true;
}

std::size_t CommandSpooler::Commit()
{
    std::vector<CommandPtr> loaded;
    std::size_t readBack = 0;
    {
        PendingScope pending(*this);
        Lock conversionQueue(m_ConversionQueueLock);
        Lock indexingQueue(m_IndexingQueueLock);
        if (Exists(NewFileName())) {
            VorskFile::DurableRename(NewFileName(), ListFileName());
            ReachSpoolCrashPoint(SpoolCrashPoint::COMMIT_RENAMED);
        }
        if (!m_Stopped && m_Pending.empty() && !m_PreCommitted) {
            loaded = LoadFromFile();
            // The set was empty: all it holds now was read back.
            readBack = m_Pending.size();
            ReachSpoolCrashPoint(SpoolCrashPoint::COMMIT_LOADED);
        }
    }
    TakeLoadedPlaces(loaded);
    return readBack;
}

std::size_t CommandSpooler::Rollback()
{
    std::vector<CommandPtr> loaded;
    std::size_t readBack = 0;
    {
        PendingScope pending(*this);
        Lock conversionQueue(m_ConversionQueueLock);
        Lock indexingQueue(m_IndexingQueueLock);
        if (Exists(NewFileName())) {
            VorskFile::PathT<char>(NewFileName()).Delete(false);
            VorskFile::SyncFolderOf(NewFileName());
            ReachSpoolCrashPoint(SpoolCrashPoint::ROLLBACK_DELETED);
        }
        if (m_Pending.empty()) {
            loaded = LoadFromFile();
            readBack = m_Pending.size();
            ReachSpoolCrashPoint(SpoolCrashPoint::ROLLBACK_LOADED);
        }
    }
    TakeLoadedPlaces(loaded);
    return readBack;
}

void CommandSpooler::SaveToFile()
{
    const std::string path = NewFileName();
    // Created anew, readable by the service only, never through a link.
    if (Exists(path))
        VorskFile::PathT<char>(path).Delete(false);
    VorskFile::CFileT<unsigned int> file(path, VorskFile::CFileBase::SEQUENTIAL);
    file.Open(VorskFile::CFileBase::MODE_CREATE_NEW);
    ReachSpoolCrashPoint(SpoolCrashPoint::SAVE_OPENED);
    VorskFile::OCFileBufferT<unsigned int> fileBuffer(&file, FILE_BUFFER_SIZE);
    VorskCompression::ZLib zlib(1, 8, 15);
    VorskCompression::OCompressedBufferT<unsigned int> compressed(&fileBuffer, &zlib, FILE_BUFFER_SIZE);
    Vorsk::BinaryStream stream(compressed);

    const std::uint32_t count = static_cast<std::uint32_t>(m_Pending.size());
    stream << SPOOL_FILE_VERSION << m_NextCommandID << count;
    SpoolProgress progress(m_SystemLog, CommandDispatcherMessages::SAVING_QUEUED_COMMANDS, count);
    std::uint32_t done = 0;
    for (const CommandPtr& command : m_Pending) {
        stream << static_cast<std::int16_t>(command->GetType());
        command->SaveToStream(stream);
        const bool forIndexing = m_IndexingQueue.count(command) != 0;
        const bool forConversion = !forIndexing && command->IsAddCommand() && m_ConversionQueue.count(command) != 0;
        std::uint16_t flags = forIndexing ? FLAG_INDEXING : forConversion ? FLAG_CONVERSION : 0;
        // A stopped spool keeps the documents of the commands waiting in a
        // queue. One being converted or applied, or without document, is
        // saved without it and handed back after a crash.
        Document* document = command->HasDocument()
                                 ? static_cast<CommandWithDocument&>(*command).GetDocument().Get()
                                 : nullptr;
        if (m_Stopped && document != nullptr && flags != 0) {
            flags |= FLAG_DOCUMENT;
            if (flags & FLAG_CONVERSION) {
                document->PreProcessedData().ClearMemory();
                document->DataToStore().ClearMemory();
            }
            stream << flags << *document;
            // The restart logs the command; its place goes with this run.
            command->Canceled();
            GiveBackPlace(*command);
        } else {
            stream << flags;
        }
        progress.Item(++done);
        ReachSpoolCrashPoint(SpoolCrashPoint::SAVE_ENTRY);
    }
    progress.Done();
    if (m_Stopped)
        SaveBudgets(stream);
    SaveAttachmentQueue(stream);
    ReachSpoolCrashPoint(SpoolCrashPoint::SAVE_ATTACHMENTS);
    // Ends the zlib stream, writes the file out and syncs it.
    compressed.Flush();
    file.Close();
    ReachSpoolCrashPoint(SpoolCrashPoint::SAVE_SYNCED);
    VorskFile::SyncFolderOf(path);
    ReachSpoolCrashPoint(SpoolCrashPoint::SAVE_FOLDER_SYNCED);
}

void CommandSpooler::SaveBudgets(Vorsk::BinaryStream& stream) const
{
    struct Use {
        std::uint32_t entry;
        std::uint32_t budget;
        std::uint32_t level;
    };
    std::vector<AttachmentBudgetPtr> budgets;
    std::map<const AttachmentBudget*, std::uint32_t> positions;
    std::vector<Use> uses;
    std::uint32_t entry = 0;
    for (const CommandPtr& command : m_Pending) {
        const auto [budget, level] = BudgetOfCommand(*command);
        if (budget) {
            const auto [at, added] = positions.emplace(budget.Get(), static_cast<std::uint32_t>(budgets.size()));
            if (added)
                budgets.push_back(budget);
            uses.push_back(Use{entry, at->second, level});
        }
        ++entry;
    }
    if (uses.empty())
        return;
    stream << BUDGETS_MARKER << static_cast<std::uint32_t>(budgets.size());
    for (const AttachmentBudgetPtr& budget : budgets)
        stream << budget->TakenCount() << budget->TakenBytes() << budget->Reported();
    stream << static_cast<std::uint32_t>(uses.size());
    for (const Use& use : uses)
        stream << use.entry << use.budget << use.level;
}

void CommandSpooler::LoadBudgets(Vorsk::BinaryStream& stream, const std::vector<CommandPtr>& entries,
                                 const std::string& fileName)
{
    const auto damaged = [&] {
        return CommandDispatcherException(u"Damaged attachment budgets in the spool file " +
                                          Platform::WidenUtf8(fileName));
    };
    std::uint32_t count = 0;
    stream >> count;
    // Each budget is shared by one pending entry at least.
    if (count > entries.size())
        throw damaged();
    const ZorvoConvertersNS::AttachmentAllowance bounds = GetAttachmentBounds();
    std::vector<AttachmentBudgetPtr> budgets;
    budgets.reserve(count);
    for (std::uint32_t i = 0; i < count; ++i) {
        std::uint32_t taken = 0;
        std::uint64_t bytes = 0;
        std::uint8_t reported = 0;
        stream >> taken >> bytes >> reported;
        budgets.emplace_back(new AttachmentBudget(bounds, taken, bytes, reported));
    }
    std::uint32_t uses = 0;
    stream >> uses;
    if (uses > entries.size())
        throw damaged();
    for (std::uint32_t i = 0; i < uses; ++i) {
        std::uint32_t entry = 0;
        std::uint32_t budget = 0;
        std::uint32_t level = 0;
        stream >> entry >> budget >> level;
        if (entry >= entries.size() || budget >= budgets.size())
            throw damaged();
        // An entry dropped while reading has no command.
        if (entries[entry])
            GiveBudget(*entries[entry], budgets[budget], level);
    }
}

void CommandSpooler::SaveAttachmentQueue(Vorsk::BinaryStream& stream)
{
    const bool stopped = m_Stopped;
    stream << static_cast<std::uint8_t>(stopped ? 1 : 0);
    if (!stopped)
        return;
    stream << static_cast<std::uint32_t>(m_AttachmentQueue.size());
    for (const AttachmentWork& work : m_AttachmentQueue) {
        stream << static_cast<std::int16_t>(Command::ADD_ATTACHMENT);
        work.command->SaveToStream(stream);
        const std::uint32_t unread = UnreadBytes(*work.data);
        stream << unread;
        if (unread > 0) {
            // The queue keeps its data: the spool may go on after the save.
            const std::uint32_t position = work.data->TellG();
            work.data->Copy(stream.GetBuffer(), unread);
            work.data->SeekG(position);
        }
    }
}

std::vector<CommandPtr> CommandSpooler::LoadFromFile()
{
    std::vector<CommandPtr> restricted;
    const std::string path = ListFileName();
    if (Exists(path)) {
        VorskFile::CFileT<unsigned int> file(path, VorskFile::CFileBase::SEQUENTIAL);
        file.Open(VorskFile::CFileBase::MODE_READ);
        ReachSpoolCrashPoint(SpoolCrashPoint::LOAD_OPENED);
        VorskFile::ICFileBufferT<unsigned int> fileBuffer(&file, FILE_BUFFER_SIZE);
        VorskCompression::ZLib zlib(1, 8, 15);
        VorskCompression::ICompressedBufferT<unsigned int> compressed(&fileBuffer, &zlib, FILE_BUFFER_SIZE);
        Vorsk::BinaryStream stream(compressed);
        restricted = LoadSpoolRecords(stream, file.FullPath());
        file.Close();
    }
    WakeConverter();
    if (!m_IndexingQueue.empty())
        m_IndexingWork.Post();
    return restricted;
}

CommandPtr CommandSpooler::ReadCommand(Vorsk::BinaryStream& stream, const std::string& fileName)
{
    std::int16_t type = 0;
    stream >> type;
    const LogEntryPtr entry(new Vorsk::LogEntry());
    CommandPtr command = ReadCommandRecord(type, stream, entry);
    if (!command) {
        // A record of unknown type cannot be skipped: its length is unknown.
        throw CommandDispatcherException(u"Unknown command type " + Platform::WidenUtf8(std::to_string(type)) +
                                         u" in the spool file " + Platform::WidenUtf8(fileName));
    }
    if (type != Command::ADD_ATTACHMENT) {
        entry->SetDateTime(Vorsk::DateTime::GetCurrentDateTime());
        entry->SetProgress(0.0);
        entry->SetLog(m_DocumentsLog);
    }
    return command;
}

std::vector<CommandPtr> CommandSpooler::LoadSpoolRecords(Vorsk::BinaryStream& stream, const std::string& fileName)
{
    std::uint32_t version = 0;
    std::uint32_t count = 0;
    stream >> version >> m_NextCommandID >> count;
    if (version != SPOOL_FILE_VERSION)
        throw CommandDispatcherException(VORSK_MESSAGE(CommandDispatcherMessages::MODULE,
                                                       CommandDispatcherMessages::INVALID_VERSION, version,
                                                       SPOOL_FILE_VERSION, fileName));
    SpoolProgress progress(m_SystemLog, CommandDispatcherMessages::LOADING_QUEUED_COMMANDS, count);
    // IDs handed out later must stay above every ID read.
    std::uint32_t highestID = m_NextCommandID;
    // The commands kept, by entry (null for those dropped), for the budgets.
    std::vector<CommandPtr> entries;
    for (std::uint32_t done = 1; done <= count; ++done) {
        const CommandPtr command = ReadCommand(stream, fileName);
        entries.push_back(CommandPtr());
        std::uint16_t flags = 0;
        stream >> flags;
        const bool withDocument = (flags & FLAG_DOCUMENT) != 0 && flags != FLAG_DOCUMENT_LEFT_OUT;
        if (withDocument && command->HasDocument()) {
            Vorsk::SmartPtr<Document> document(new Document(false));
            stream >> *document;
            static_cast<CommandWithDocument&>(*command).SetDocument(document);
        }
        ReachSpoolCrashPoint(SpoolCrashPoint::LOAD_ENTRY);
        progress.Item(done);
        if (flags == FLAG_DOCUMENT_LEFT_OUT || (command->GetType() == Command::INTERNAL_ADD && !withDocument) ||
            !m_Pending.insert(command).second) {
            command->Canceled();
            continue;
        }
        entries.back() = command;
        highestID = std::max(highestID, command->GetID());
        if ((flags & FLAG_INDEXING) && (withDocument || !command->IsAddCommand())) {
            if (m_IndexingQueue.insert(command).second)
                Count(command->GetSourceKey(), 0, 1);
        } else if ((flags & FLAG_CONVERSION) && withDocument && command->IsAddCommand()) {
            if (m_ConversionQueue.insert(command).second)
                Count(command->GetSourceKey(), 1, 0);
        }
    }
    progress.Done();
    m_NextCommandID = highestID;
    std::uint8_t stopped = 0;
    stream >> stopped;
    if (stopped == BUDGETS_MARKER) {
        LoadBudgets(stream, entries, fileName);
        stream >> stopped;
    }
    LoadAttachmentQueue(stream, stopped != 0, fileName);

    // The first commands waiting for conversion take the places.
    std::vector<CommandPtr> restricted;
    for (const CommandPtr& command : m_ConversionQueue) {
        if (restricted.size() >= m_Maximum)
            break;
        restricted.push_back(command);
    }
    return restricted;
}

void CommandSpooler::LoadAttachmentQueue(Vorsk::BinaryStream& stream, bool stopped, const std::string& fileName)
{
    if (!stopped)
        return;
    std::uint32_t count = 0;
    stream >> count;
    for (std::uint32_t i = 0; i < count; ++i) {
        const CommandPtr read = ReadCommand(stream, fileName);
        if (read->GetType() != Command::ADD_ATTACHMENT)
            throw CommandDispatcherException(u"A command of type " +
                                             Platform::WidenUtf8(std::to_string(read->GetType())) +
                                             u" stands among the attachments of the spool file " +
                                             Platform::WidenUtf8(fileName));
        std::uint32_t length = 0;
        stream >> length;
        if (length == 0)
            continue;
        std::unique_ptr<VorskFile::DiskBuffer> data = NewAttachmentBuffer();
        if (stream.GetBuffer().Copy(*data, length) != length)
            throw Vorsk::BinaryStreamGetEOFException();
        // The pair belongs to the pending attachment command of the same key
        // and ID; data of a command that is not pending is dropped.
        const auto pending = m_Pending.find(CommandForFind{read->GetSourceKey(), read->GetType(), read->GetURI()});
        if (pending == m_Pending.end() || (*pending)->GetID() != read->GetID())
            continue;
        m_AttachmentQueue.push_back(
            AttachmentWork{AddAttachmentCommandPtr(static_cast<AddAttachmentCommand*>(pending->Get())),
                           std::move(data)});
        Count(read->GetSourceKey(), 1, 0);
    }
}

void CommandSpooler::TakeLoadedPlaces(const std::vector<CommandPtr>& commands)
{
    for (const CommandPtr& command : commands) {
        m_ConversionPlaces.Lock();
        PendingScope pending(*this);
        Lock conversionQueue(m_ConversionQueueLock);
        // Taken meanwhile by a converting thread, replaced or dropped: the
        // place is not needed any more.
        if (IsCurrent(*command) && m_ConversionQueue.count(command) != 0 && !command->IsRestricted())
            command->IsRestricted(true);
        else
            m_ConversionPlaces.Unlock();
    }
    ReachSpoolCrashPoint(SpoolCrashPoint::LOAD_PLACES);
    PendingScope pending(*this);
    Lock conversionQueue(m_ConversionQueueLock);
    WakeConverter();
}

} // namespace Tolvan
