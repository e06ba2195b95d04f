// The mail-store crawler's refresh records in the source-information
// database: creating them with their custom data, and, when the crawler
// starts, replaying the documents the dispatcher still held and restarting
// the refreshes a stopped process left unfinished.

#include <Crawlers/MAPICrawler.h>

#include <Crawlers/CrawlerException.h>
#include <Crawlers/MAPIAddress.h>
#include <Crawlers/MAPIRefreshCommand.h>
#include <Crawlers/MAPIURIDepth.h>

#include <CommandDispatcher/Command.h>
#include <CommandDispatcher/CommandDispatcherCallInterface.h>
#include <CommandDispatcher/InternalAddCommand.h>
#include <VorskBase/VorskBinaryStream.h>
#include <VorskBase/VorskString.h>
#include <VorskCompression/VorskCompressedBuffer.h>
#include <VorskCompression/VorskZLib.h>
#include <VorskFile/VorskMemoryBuffer.h>
#include <VorskMAPI/VorskMessageStore.h>

#include <algorithm>
#include <vector>

namespace Tolvan {

namespace {

// Holds the database lock of a record (and so of its whole database).
class DatabaseLock {
public:
    explicit DatabaseLock(SourceInfoDBLock& lock) : m_Lock(lock) { m_Lock.LockDB(); }
    ~DatabaseLock() { m_Lock.UnlockDB(); }
    DatabaseLock(const DatabaseLock&) = delete;
    DatabaseLock& operator=(const DatabaseLock&) = delete;

private:
    SourceInfoDBLock& m_Lock;
};

// The chunk size of the custom data's buffers.
constexpr std::uint32_t CUSTOM_DATA_CHUNK = 1024;

constexpr char16_t REPLAY_CONTEXT[] = u"MAPICrawler::ExecutePendingDocumentCommands: ";

// Whether a piece is the text of an entry identifier: pairs of hexadecimal digits.
bool IsIdentifierText(const std::u16string& piece)
{
    return !piece.empty() && piece.size() % 2 == 0 && std::all_of(piece.begin(), piece.end(), [](char16_t unit) {
        return (unit >= u'0' && unit <= u'9') || (unit >= u'a' && unit <= u'f') || (unit >= u'A' && unit <= u'F');
    });
}

// The message whose document a pending command adds: an attachment's
// command names its message before the first "?"; an internal add names
// its parent. Empty for a command that adds nothing.
std::u16string MessageOfPendingCommand(const Command& command)
{
    switch (command.GetType()) {
    case Command::ADD:
    case Command::ADD_ATTACHMENT: {
        const std::u16string& uri = command.GetURI();
        return uri.substr(0, uri.find(u'?'));
    }
    case Command::INTERNAL_ADD:
        return static_cast<const InternalAddCommand&>(command).GetParentURI();
    default:
        return std::u16string();
    }
}

// The custom data of a record; false when it holds none or it is cut.
bool ReadCustomData(const SourceInfoDB::RefreshInfoRecord& record, MAPIRefreshCommand::RefreshCustomData& data)
{
    VorskFile::MemoryBuffer buffer(CUSTOM_DATA_CHUNK);
    record.GetCustomData(buffer);
    if (buffer.Size() == 0)
        return false;
    buffer.SeekG(0);
    Vorsk::BinaryStream stream(buffer);
    try {
        data.Read(stream);
    } catch (const Vorsk::BinaryStreamException&) {
        return false;
    }
    return true;
}

} // namespace

SourceInfoDB::RefreshInfoRecordPtr MAPICrawler::AddRefreshInfo(const MAPIInformationSource& source,
                                                              RefreshInfo::RefreshType type)
{
    const SourceInfoDB::SourceInfoRecordPtr& information = source.GetSourceInfo();
    // The crawlers engine gives every source its record before it hands it over.
    if (information.IsNull())
        throw InvalidInformationSourceException();
    DatabaseLock lock(*information);
    SourceInfoDB::RefreshInfoRecords records;
    information->GetRefreshInfoRecords(records);
    std::vector<std::uint32_t> finished;
    bool lastChanged = false;
    for (const SourceInfoDB::RefreshInfoRecordPtr& record : records) {
        if (record->GetStatus() != RefreshInfo::REFRESH_ENDED)
            continue;
        finished.push_back(record->ID());
        // One stopped before it started is no refresh of the source.
        const RefreshInfo::RefreshType kind = record->GetRefreshType();
        if ((kind == RefreshInfo::REFRESH_SOURCE || kind == RefreshInfo::REFRESH_SOURCE_FORCED) &&
            !record->StoppedBeforeItStarted()) {
            information->SetLastRefreshInfo(*record);
            lastChanged = true;
        }
    }
    // Stored, not only in this copy of the record.
    if (lastChanged)
        information->Update(true);
    for (const std::uint32_t number : finished)
        information->RemoveRefreshInfoRecord(number);
    // Created pending, dated 0, with one event "created" dated now.
    RefreshInfo info;
    info.SetRefreshType(type);
    return information->AddRefreshInfoRecord(info);
}

void MAPICrawler::RemoveRefreshInfo(const MAPIInformationSource& source,
                                    const SourceInfoDB::RefreshInfoRecordPtr& record)
{
    DatabaseLock lock(*source.GetSourceInfo());
    source.GetSourceInfo()->RemoveRefreshInfoRecord(record->ID());
}

void MAPICrawler::AddRefreshInfoCustomData(const SourceInfoDB::RefreshInfoRecordPtr& record,
                                           const std::u16string& uri, const std::u16string& startingURI,
                                           bool recursive, bool forceRefresh)
{
    DatabaseLock lock(*record);
    MAPIRefreshCommand::RefreshCustomData data;
    data.URI = uri;
    data.StartingURI = startingURI;
    data.Recursive = recursive;
    data.ForceRefresh = forceRefresh;
    VorskFile::MemoryBuffer buffer(CUSTOM_DATA_CHUNK);
    Vorsk::BinaryStream stream(buffer);
    data.Write(stream);
    buffer.SeekG(0);
    record->SetCustomData(buffer);
    record->Update(true);
}

void MAPICrawler::RestartRefreshCommand(const MAPIInformationSource& source)
{
    const SourceInfoDB::SourceInfoRecordPtr& information = source.GetSourceInfo();
    if (information.IsNull())
        return;
    SourceInfoDB::RefreshInfoRecords records;
    {
        DatabaseLock lock(*information);
        information->GetRefreshInfoRecords(records);
    }
    const InformationSource::URIList& starts = source.StartingURIs();
    for (const SourceInfoDB::RefreshInfoRecordPtr& record : records) {
        switch (record->GetStatus()) {
        case RefreshInfo::REFRESH_RUNNING:
            // Lost with the process while it ran. Stored when its command
            // next stores the record.
            record->AddEvent(CommandEventInfo{CommandEventInfo::EVENT_INTERRUPTED, Vorsk::DateTime::GetCurrentDateTime()});
            record->SetStatus(RefreshInfo::REFRESH_INTERRUPTED);
            break;
        case RefreshInfo::REFRESH_PENDING:
        case RefreshInfo::REFRESH_PAUSED:
        case RefreshInfo::REFRESH_INTERRUPTED:
            break;
        default:
            continue;
        }
        MAPIRefreshCommand::RefreshCustomData data;
        const RefreshInfo::RefreshType kind = record->GetRefreshType();
        const bool sourceRefresh =
            kind == RefreshInfo::REFRESH_SOURCE || kind == RefreshInfo::REFRESH_SOURCE_FORCED;
        auto covering = starts.end();
        std::uint32_t depth = 1;
        if (ReadCustomData(*record, data) && (sourceRefresh || kind == RefreshInfo::REFRESH_URI)) {
            // The starting address the refresh was made under must still be one of the source's.
            const std::u16string& covered = sourceRefresh ? data.URI : data.StartingURI;
            covering = std::find_if(starts.begin(), starts.end(), [&](const std::u16string& start) {
                return source.CaseSensitive() ? start == covered : Vorsk::ToLower(start) == Vorsk::ToLower(covered);
            });
            // A refreshed address below it must still lie within its reach.
            const std::vector<std::u16string> reach{covered};
            if (covering != starts.end() && !sourceRefresh &&
                MAPIStartingURIs::GetFolderDepth(data.URI, reach, source.Recursive(), source.CrawlingDepth(), depth,
                                                 source.CaseSensitive()) == reach.end())
                covering = starts.end();
        }
        if (covering == starts.end()) {
            // Nothing to build a command from: finished, so that the next
            // refresh request of the source erases it.
            DatabaseLock lock(*record);
            record->AddEvent(CommandEventInfo{CommandEventInfo::EVENT_FINISHED, Vorsk::DateTime::GetCurrentDateTime()});
            record->SetStatus(RefreshInfo::REFRESH_ENDED);
            record->Update(true);
            continue;
        }
        const RefreshCommandPtr command(new MAPIRefreshCommand(
            sourceRefresh ? RefreshCommand::SOURCE_REFRESH : RefreshCommand::URI_REFRESH, source, data.URI, depth,
            m_DocumentsToLoad, MAPIStartingURIs::Others(starts, covering), data.Recursive, data.ForceRefresh, true,
            this, record, MAPIRefreshCommand::RECORD_INTERVAL));
        // A twin of the same key rebuilt already (a refresh asked while it
        // ran): this one waits for it to end, then runs. It is not taken as
        // done by the twin, whose settings may differ (forced, recursive).
        m_RefreshManager.AddCommand(command, true);
    }
}

bool MAPICrawler::ExecutePendingDocumentCommands(const MAPIInformationSource& source)
{
    CommandDispatcherCallInterface::PendingCommands commands;
    m_Dispatcher->GetPendingCommands(source.GetSourceKey(), commands);
    if (commands.empty())
        return false;
    VorskCompression::ZLib compressor(1, 6, 15);
    CompressingBuffer buffer(nullptr, &compressor, 65536);
    try {
        const VorskMAPI::SessionPtr session = OpenMAPISession();
        for (const auto& command : commands) {
            const std::u16string message = MessageOfPendingCommand(*command);
            if (!message.empty())
                IndexPendingDocument(message, source, session, buffer);
        }
    } catch (const VorskMAPI::MAPIException& error) {
        LogError(error, REPLAY_CONTEXT, std::u16string(), std::u16string(), Vorsk::LogEntryCallInterface::ERROR);
    } catch (const VorskMAPI::MAPICOMException& error) {
        LogError(error, REPLAY_CONTEXT, std::u16string(), std::u16string(), Vorsk::LogEntryCallInterface::ERROR);
    } catch (const MAPICrawlerException& error) {
        LogError(REPLAY_CONTEXT + error.What(), Vorsk::LogEntryCallInterface::ERROR);
    }
    return true;
}

void MAPICrawler::IndexPendingDocument(const std::u16string& uri, const MAPIInformationSource& source,
                                       const VorskMAPI::SessionPtr& session, CompressingBuffer& compressor)
{
    // The store, its top, the folders and the message: an address of
    // another form names nothing to replay.
    const std::vector<std::u16string> pieces = MAPIAddress::Pieces(uri);
    if (pieces.size() < 4 || !std::all_of(pieces.begin() + 1, pieces.end(), IsIdentifierText))
        return;
    const SourceKey key = source.GetSourceKey();
    try {
        const VorskMAPI::MessageStorePtr store = session->OpenMsgStore(VorskMAPI::EntryID(pieces[1]));
        std::u16string name;
        store->GetName(name);
        std::u16string printable = MAPIAddress::SCHEME + name;
        UpdateURICache(key, pieces[1], std::u16string());
        UpdateURICache(key, pieces[2], pieces[1]);
        VorskMAPI::Folder current = store->GetIPMRootFolder();
        std::u16string parent = pieces[2];
        for (std::size_t piece = 3; piece + 1 < pieces.size(); ++piece) {
            current = current.OpenSubFolder(VorskMAPI::EntryID(pieces[piece]));
            std::u16string folderName;
            current.GetName(folderName);
            printable += u"/" + folderName;
            UpdateURICache(key, pieces[piece], parent);
            parent = pieces[piece];
        }
        UpdateURICache(key, printable, parent);
        RefreshMessageSettings message(current.OpenMessage(VorskMAPI::EntryID(pieces.back())));
        message.PrintableURI = MakeMessageURI(message.Message, printable);
        message.URI = uri;
        message.FolderModified = current.GetLastModificationTime();
        message.IsIndexed = false;

        const std::atomic<bool> running{false};
        RefreshSettings settings;
        settings.Source = MAPIInformationSourcePtr(new MAPIInformationSource(source));
        settings.Compressor = &compressor;
        settings.UseRTFBody = store->IsRTFSupported();
        settings.ForceRefresh = true;
        settings.Stop = &running;
        GetSourceCustomFields(source, settings.CustomFieldTags, settings.CustomFieldNames);
        if (source.IndexSecurity())
            GetFolderAccessRights(*store, current, running, settings.Security);
        else
            GetDefaultAccessRights(settings.Security);
        try {
            settings.MailboxOwner = store->GetMailboxOwner();
        } catch (const VorskMAPI::MAPICOMException&) {
        }
        IndexMessageAndAttachments(message, settings);
    } catch (const VorskMAPI::MAPIException&) {
    } catch (const VorskMAPI::MAPICOMException&) {
    } catch (const MAPICrawlerException&) {
        // The document cannot be reached any more: it is dropped.
    }
}

} // namespace Tolvan
