#include <Crawlers/MAPIRefreshCommand.h>

#include <Crawlers/CrawlerException.h>
#include <Crawlers/FileURIDepth.h>
#include <Crawlers/MAPIAddress.h>
#include <Crawlers/MAPIFolderList.h>
#include <Crawlers/MAPIIndexedURIList.h>
#include <Crawlers/MAPIMessageList.h>

#include <CommandDispatcher/CommandDispatcherCallInterface.h>
#include <PlatformMAPI/MAPICodes.h>
#include <VorskBase/VorskBinaryStream.h>
#include <VorskBase/VorskString.h>
#include <VorskCompression/VorskCompressedBuffer.h>
#include <VorskCompression/VorskZLib.h>
#include <VorskMAPI/VorskAddressBook.h>
#include <VorskMAPI/VorskMAPIExceptions.h>
#include <VorskMAPI/VorskMessageStore.h>
#include <VorskMAPI/VorskProfiles.h>
#include <VorskSecurity/VorskNetworkSecurity.h>
#include <WemboCrawlers/WemboCrawlersMessageIds.h>

#include <optional>
#include <set>
#include <string_view>

namespace Tolvan {

namespace {

using Severity = Vorsk::LogEntryCallInterface::EntrySeverities;

constexpr char16_t SCHEME[] = u"mapi://";
constexpr char16_t STEP[] = u"/";
constexpr char16_t STOPPING[] = u"Stopping Refresh: ";
constexpr char16_t CONTEXT_REFRESH[] = u"MAPIRefreshCommand::Refresh: ";
constexpr char16_t CONTEXT_RESUME[] = u"MAPIRefreshCommand::Resume: ";
constexpr char16_t CONTEXT_PREPARE[] = u"MAPIRefreshCommand::PrepareRefresh: ";
constexpr char16_t CONTEXT_INTERNAL[] = u"MAPIRefreshCommand::InternalRefresh: ";
constexpr char16_t CONTEXT_MESSAGES[] = u"MAPIRefreshCommand::RefreshFolderMessages: ";
constexpr char16_t CONTEXT_SUBFOLDERS[] = u"MAPIRefreshCommand::ParseSubFolders: ";

// The page size of a folder's messages taken from the store in one go is
// the store's; the index's pages are the command's NbDocsToLoad.
//
// A damaged store may link a folder's parents in a loop: rebuilding an
// address follows at most this many links.
constexpr std::size_t MAXIMUM_PARENT_LINKS = 256;

std::string BytesOf(const VorskMAPI::EntryID& entryId)
{
    const auto* bytes = reinterpret_cast<const char*>(entryId.GetEntryID());
    return bytes == nullptr ? std::string() : std::string(bytes, entryId.Size());
}

} // namespace

// What one run holds: the session and store, the folders still to walk,
// the message to go on after, and what is gathered once per run.
struct MAPIRefreshCommand::Run {
    VorskMAPI::SessionPtr Session;
    VorskMAPI::MessageStorePtr Store;
    FolderStack Stack;
    // The identifier text of the last message handled, in the folder of the
    // first element taken from the stack; empty when the run starts afresh.
    std::u16string ResumeMessage;
    MAPICrawler::RefreshSettings Settings;
    std::optional<VorskMAPI::AddressBook> AddressBook;
    VorskSecurity::SecurityIDPtr Owner;
    VorskSecurity::SecurityIDPtr ProcessUser;
    std::u16string HomeServer;
    VorskMAPI::EntryID Root;
    std::u16string StoreText;
};

// The work lock, held for the whole run; Yield lets others in between two steps.
class MAPIRefreshCommand::WorkLock {
public:
    explicit WorkLock(VorskThread::CriticalSection& lock) : m_Lock(lock) { m_Lock.Enter(); }
    ~WorkLock() { m_Lock.Leave(); }
    WorkLock(const WorkLock&) = delete;
    WorkLock& operator=(const WorkLock&) = delete;

    void Yield()
    {
        m_Lock.Leave();
        m_Lock.Enter();
    }

private:
    VorskThread::CriticalSection& m_Lock;
};

MAPIRefreshCommand::MAPIRefreshCommand(CommandType type, const MAPIInformationSource& source,
                                       const std::u16string& uri, std::uint32_t depth, std::uint32_t nbDocsToLoad,
                                       const std::vector<std::u16string>& otherStartingURIs, bool recursive,
                                       bool forceRefresh, bool commitAfterRefresh, MAPICrawler* crawler,
                                       const RecordPtr& record, std::int32_t interval)
    : RefreshCommand(type, source.GetSourceKey(), uri, depth, nbDocsToLoad, otherStartingURIs, recursive, forceRefresh,
                     commitAfterRefresh, type == URI_REFRESH ? URI_REFRESH_PRIORITY : source.Priority(),
                     crawler->GetCommandDispatcher(), record, interval, interval, source.CaseSensitive()),
      m_Crawler(crawler), m_Source(new MAPIInformationSource(source)),
      m_Compressor(std::make_unique<VorskCompression::ZLib>(1, 6, 15)),
      m_CompressingBuffer(std::make_unique<MAPICrawler::CompressingBuffer>(nullptr, m_Compressor.get(), 65536))
{
    GetCustomData(m_CustomDataBuffer);
    if (m_CustomDataBuffer.Size() != 0) {
        m_CustomDataBuffer.SeekG(0);
        Vorsk::BinaryStream stream(m_CustomDataBuffer);
        m_CustomData.Read(stream);
    }
}

MAPIRefreshCommand::~MAPIRefreshCommand() = default;

std::u16string MAPIRefreshCommand::IdentifierText(const VorskMAPI::EntryID& entryId) const
{
    return MAPIAddress::IdentifierStep(entryId, m_Source->CaseSensitive());
}

void MAPIRefreshCommand::StoreCustomData()
{
    m_CustomDataBuffer.Clear();
    Vorsk::BinaryStream stream(m_CustomDataBuffer);
    m_CustomData.Write(stream);
    m_CustomDataBuffer.SeekG(0);
    SetCustomData(m_CustomDataBuffer);
}

void MAPIRefreshCommand::Restart()
{
    LastRefreshedDocument(std::u16string());
    m_ResumeURI.clear();
    m_CustomData.LastRefreshedDocument.clear();
    StoreCustomData();
    RunWalk(CONTEXT_REFRESH);
}

void MAPIRefreshCommand::Execute()
{
    // A command rebuilt from its record has no resume point: it walks from
    // its start, leaving the record's last refreshed document as it is.
    RunWalk(CONTEXT_RESUME);
}

void MAPIRefreshCommand::RunWalk(const std::u16string& context)
{
    m_Context = context;
    const std::u16string collection = m_Source->LinkedCollectionName();
    try {
        InternalRefresh();
    } catch (const VorskMAPI::MAPIException& error) {
        m_Crawler->LogError(error, context, std::u16string(), collection, Vorsk::LogEntryCallInterface::ERROR);
    } catch (const VorskMAPI::MAPICOMException& error) {
        m_Crawler->LogError(error, context, std::u16string(), collection, Vorsk::LogEntryCallInterface::ERROR);
    } catch (const MAPICrawlerException& error) {
        m_Crawler->LogError(context + error.What(), Vorsk::LogEntryCallInterface::ERROR);
    }
}

void MAPIRefreshCommand::WorkFailed(const std::exception_ptr& error) noexcept
{
    try {
        std::u16string text;
        try {
            std::rethrow_exception(error);
        } catch (const Vorsk::BaseException& failure) {
            text = failure.What();
        } catch (const std::exception& failure) {
            const std::string_view what = failure.what();
            text.assign(what.begin(), what.end());
        } catch (...) {
            text = u"unknown error";
        }
        m_Crawler->LogError(m_Context + text, Vorsk::LogEntryCallInterface::ERROR);
    } catch (...) {
        // The log itself failed: nothing more can be told.
    }
}

SourceInfoDB::SourceInfoRecordPtr MAPIRefreshCommand::SourceRecord()
{
    VorskThread::CriticalSectionLock work(RunLock());
    return m_Source->GetSourceInfo();
}

void MAPIRefreshCommand::UpdateSource()
{
    VorskThread::CriticalSectionLock work(RunLock());
    if (const MAPIInformationSourcePtr current = m_Crawler->GetSource(GetSourceKey()))
        *m_Source = *current;
    if (Type() != URI_REFRESH)
        Priority(m_Source->Priority());
}

void MAPIRefreshCommand::HandleMailError(Run& run, const std::exception_ptr& error, const std::u16string& context,
                                         const std::u16string& uri, const FolderToRefresh* goneFolder)
{
    const std::u16string collection = m_Source->LinkedCollectionName();
    const bool caseSensitive = m_Source->CaseSensitive();
    try {
        std::rethrow_exception(error);
    } catch (const VorskMAPI::MAPIException& failure) {
        m_Crawler->LogError(failure, context, uri, collection, Vorsk::LogEntryCallInterface::ERROR);
    } catch (const VorskMAPI::MAPICOMException& failure) {
        const Platform::HRESULT code = failure.Error();
        if (code == Platform::MAPI_E_NETWORK_ERROR || code == Platform::MAPI_E_USER_CANCEL) {
            std::u16string text;
            m_Crawler->GetErrorMessage(failure, uri, text);
            throw VorskMAPI::MAPIException(STOPPING + text);
        }
        const bool gone = goneFolder != nullptr && code == Platform::MAPI_E_NOT_FOUND;
        if (code == Platform::MAPI_E_NO_ACCESS)
            m_Crawler->LogError(failure, std::u16string(), uri, collection, Vorsk::LogEntryCallInterface::WARNING);
        else if (!gone)
            m_Crawler->LogError(failure, context, uri, collection, Vorsk::LogEntryCallInterface::ERROR);
        // A folder that is gone, or that the service may no longer read, has
        // what the index holds below it removed.
        if (goneFolder != nullptr && (gone || code == Platform::MAPI_E_NO_ACCESS) &&
            Dispatcher()->HasChildren(GetSourceKey(), goneFolder->URI + STEP, caseSensitive, true)) {
            m_Crawler->DeleteURIs(goneFolder->URI, goneFolder->PrintableURI, GetSourceKey(), true, caseSensitive);
            run.Settings.CommandQueued = true;
        }
    }
}

void MAPIRefreshCommand::PrepareRefresh(Run& run, WorkLock& lock)
{
    const std::atomic<bool>& stop = StopRequested();
    const SourceKey& key = GetSourceKey();
    const std::vector<std::u16string> pieces = MAPIAddress::Pieces(URI());
    if (pieces.size() < 2)
        throw MAPICrawlerException(Vorsk::MakeMessage(CrawlersMessages::MODULE, CrawlersMessages::NOT_FOUND,
                                                      "Crawlers/src/MAPIRefreshCommand", __LINE__, URI()));
    const bool resume = !m_ResumeURI.empty();
    const std::vector<std::u16string> resumePieces =
        resume ? MAPIAddress::Pieces(m_ResumeURI) : std::vector<std::u16string>();
    std::size_t cursor = 1;

    run.Session = m_Crawler->OpenMAPISession();
    std::u16string printable = SCHEME + pieces[1];
    try {
        run.Store = run.Session->OpenMsgStore(pieces[1]);
    } catch (const VorskMAPI::MAPICOMException& error) {
        std::u16string text;
        m_Crawler->GetErrorMessage(error, printable, text);
        throw MAPICrawlerException(text);
    }
    VorskMAPI::EntryID storeId;
    run.Store->GetEntryID(storeId);
    run.StoreText = IdentifierText(storeId);
    std::u16string identifiers = SCHEME + run.StoreText;
    m_Crawler->UpdateURICache(key, run.StoreText, std::u16string());
    std::u16string parent = run.StoreText;

    VorskMAPI::Folder current = run.Store->GetIPMRootFolder();
    current.GetEntryID(run.Root);
    for (std::size_t piece = 1; piece < pieces.size(); ++piece) {
        if (stop)
            return;
        lock.Yield();
        if (piece >= 2) {
            printable += STEP + pieces[piece];
            try {
                current = current.OpenSubFolder(pieces[piece]);
            } catch (const VorskMAPI::MAPICOMException& error) {
                std::u16string text;
                m_Crawler->GetErrorMessage(error, printable, text);
                throw MAPICrawlerException(text);
            }
        }
        VorskMAPI::EntryID folderId;
        current.GetEntryID(folderId);
        const std::u16string folderText = IdentifierText(folderId);
        identifiers += STEP + folderText;
        m_Crawler->UpdateURICache(key, folderText, parent);
        if (piece + 1 == pieces.size())
            m_Crawler->UpdateURICache(key, printable, folderText);
        parent = folderText;
        if (resume)
            cursor += piece == 1 ? 2 : 1;
    }
    if (stop)
        return;
    if (!resume || resumePieces.size() <= cursor) {
        // No resume point below the starting folder: the walk starts afresh.
        auto start = std::make_shared<FolderToRefresh>();
        current.GetEntryID(start->FolderID);
        start->PrintableURI = printable;
        start->URI = identifiers;
        start->Depth = Depth();
        run.Stack.push_back(start);
        return;
    }
    DescendToResumePoint(run, lock, current, printable, identifiers, parent, resumePieces, cursor);
}

void MAPIRefreshCommand::DescendToResumePoint(Run& run, WorkLock& lock, VorskMAPI::Folder current,
                                              std::u16string printable, std::u16string identifiers,
                                              std::u16string parent, const std::vector<std::u16string>& resume,
                                              std::size_t cursor)
{
    const std::atomic<bool>& stop = StopRequested();
    const SourceKey& key = GetSourceKey();
    const std::size_t last = resume.size() - 1;
    std::uint32_t depth = Depth();
    if (cursor != last && !m_Source->Recursive())
        return;
    while (cursor != last) {
        if (stop)
            return;
        lock.Yield();
        ++depth;
        if (m_Source->CrawlingDepth() != 0 && depth > m_Source->CrawlingDepth())
            return;
        MAPIFolderList folders(run.Session, Vorsk::SmartPtr<VorskMAPI::Folder>(new VorskMAPI::Folder(current)));
        folders.First(stop);
        if (folders.Size() == 0)
            return;
        const std::u16string& piece = resume[cursor];
        const VorskMAPI::EntryID resumed(piece);
        bool found = false;
        MAPIFolderList::Position lastItem;
        const MAPIFolderList::Position after = folders.Find(resumed, found, lastItem);
        // The sub-folders after the resumed one are walked after it, the
        // smallest first.
        if (!folders.IsEnd(after)) {
            for (auto item = lastItem + 1; item != after && !stop;) {
                --item;
                const std::u16string childText = IdentifierText((*item)->first);
                const std::u16string childPrintable = printable + STEP + (*item)->second;
                auto child = std::make_shared<FolderToRefresh>();
                child->FolderID = (*item)->first;
                child->PrintableURI = childPrintable;
                child->URI = identifiers + STEP + childText;
                child->Depth = depth;
                run.Stack.push_back(child);
                m_Crawler->UpdateURICache(key, childText, parent);
                m_Crawler->UpdateURICache(key, childPrintable, childText);
            }
        }
        // A resumed folder that is gone: the walk goes on with those after it.
        if (!found)
            return;
        try {
            current = current.OpenSubFolder(resumed);
        } catch (const VorskMAPI::MAPIException&) {
            HandleMailError(run, std::current_exception(), CONTEXT_PREPARE, printable + STEP + piece, nullptr);
            return;
        } catch (const VorskMAPI::MAPICOMException&) {
            HandleMailError(run, std::current_exception(), CONTEXT_PREPARE, printable + STEP + piece, nullptr);
            return;
        }
        std::u16string name;
        current.GetName(name);
        printable += STEP + name;
        const std::u16string text = m_Source->CaseSensitive() ? piece : Vorsk::ToLower(piece);
        identifiers += STEP + text;
        m_Crawler->UpdateURICache(key, text, parent);
        m_Crawler->UpdateURICache(key, printable, text);
        parent = text;
        ++cursor;
    }
    auto resumed = std::make_shared<FolderToRefresh>();
    current.GetEntryID(resumed->FolderID);
    resumed->PrintableURI = printable;
    resumed->URI = identifiers;
    resumed->Depth = depth;
    run.Stack.push_back(resumed);
    run.ResumeMessage = resume[last];
}

std::u16string MAPIRefreshCommand::RebuildFolderURI(const Run& run, const VorskMAPI::Folder& folder) const
{
    std::u16string text;
    const auto putInFront = [&text, this](const VorskMAPI::EntryID& entryId) {
        text = text.empty() ? IdentifierText(entryId) : IdentifierText(entryId) + STEP + text;
    };
    VorskMAPI::Folder current = folder;
    VorskMAPI::EntryID own;
    current.GetEntryID(own);
    std::set<std::string> met;
    while (!run.Session->CompareEntryIDs(own, run.Root)) {
        // A loop of parent links, or one too long, is no place in the store.
        if (met.size() == MAXIMUM_PARENT_LINKS || !met.insert(BytesOf(own)).second)
            return std::u16string();
        putInFront(own);
        VorskMAPI::EntryID parent;
        current.GetParentEntryID(parent);
        if (run.Session->CompareEntryIDs(parent, run.Root))
            break;
        current = run.Store->OpenDirectFolder(parent);
        current.GetEntryID(own);
    }
    putInFront(run.Root);
    return SCHEME + run.StoreText + (text.empty() ? std::u16string() : STEP + text);
}

void MAPIRefreshCommand::InternalRefresh()
{
    Run run;
    WorkLock lock(RunLock());
    PrepareRefresh(run, lock);
    const std::atomic<bool>& stop = StopRequested();
    const SourceKey& key = GetSourceKey();
    if (stop)
        return;

    MAPICrawler::RefreshSettings& settings = run.Settings;
    settings.UseRTFBody = run.Store->IsRTFSupported();
    settings.ForceRefresh = ForceRefresh();
    settings.Source = m_Source;
    MAPICrawler::GetSourceCustomFields(*m_Source, settings.CustomFieldTags, settings.CustomFieldNames);
    settings.Compressor = m_CompressingBuffer.get();
    settings.CommandQueued = false;
    settings.Stop = &stop;
    if (m_Source->IndexSecurity()) {
        run.AddressBook.emplace(run.Session->OpenAddressBook());
        run.Owner = run.Store->GetMailboxOwner();
        run.ProcessUser = VorskSecurity::NetworkSecurity::GetUserSID(
            *VorskSecurity::NetworkSecurity::GetCurrentProcessUserToken());
        run.Session->OpenProfileSection().GetHomeServer(run.HomeServer);
        settings.MailboxOwner = run.Owner;
    } else {
        // Only path attachments need the owner: a store that cannot name
        // one leaves them unread.
        try {
            settings.MailboxOwner = run.Store->GetMailboxOwner();
        } catch (const VorskMAPI::MAPICOMException&) {
        }
    }

    bool first = true;
    while (!run.Stack.empty() && !stop) {
        lock.Yield();
        const FolderToRefreshPtr element = run.Stack.back();
        run.Stack.pop_back();
        const FolderToRefresh& x = *element;
        // The resume point belongs to the first element only.
        const std::u16string resumeMessage = first ? run.ResumeMessage : std::u16string();
        first = false;
        const bool caseSensitive = m_Source->CaseSensitive();

        // The command's own folder is never filtered out.
        if (x.Depth > 1 && !m_Source->IsURIAllowed(x.PrintableURI)) {
            if (Dispatcher()->HasChildren(key, x.URI + STEP, caseSensitive, true)) {
                m_Crawler->DeleteURIs(x.URI, x.PrintableURI, key, true, caseSensitive);
                settings.CommandQueued = true;
            }
            continue;
        }
        const bool recurse = m_Source->Recursive()
                                 ? m_Source->CrawlingDepth() == 0 || x.Depth <= m_Source->CrawlingDepth()
                                 : x.Depth == 1;

        std::optional<VorskMAPI::Folder> folder;
        std::unique_ptr<MAPIMessageList> messages;
        MAPIMessageList::Position message;
        try {
            folder.emplace(run.Store->OpenDirectFolder(x.FolderID));
            // A folder that moved to another parent is gone from here.
            if (RebuildFolderURI(run, *folder) != x.URI)
                throw VorskMAPI::MAPICOMException(Platform::MAPI_E_NOT_FOUND);
            if (recurse) {
                messages = std::make_unique<MAPIMessageList>(
                    run.Session, Vorsk::SmartPtr<VorskMAPI::Folder>(new VorskMAPI::Folder(*folder)));
                message = messages->First(stop);
                settings.Security = SecurityAccess();
                if (m_Source->IndexSecurity())
                    MAPICrawler::GetFolderAccessRights(*folder, *run.AddressBook, run.Owner, run.ProcessUser,
                                                       run.HomeServer, stop, settings.Security);
                else
                    MAPICrawler::GetDefaultAccessRights(settings.Security);
            }
        } catch (const VorskMAPI::MAPIException&) {
            HandleMailError(run, std::current_exception(), CONTEXT_INTERNAL, x.PrintableURI, &x);
            continue;
        } catch (const VorskMAPI::MAPICOMException&) {
            HandleMailError(run, std::current_exception(), CONTEXT_INTERNAL, x.PrintableURI, &x);
            continue;
        }

        if (recurse) {
            MAPIIndexedURIList indexed(Dispatcher(), key, x.URI, NbDocsToLoad(),
                                       MAPIIndexedURIList::MESSAGES_WITH_ATTACHMENTS, caseSensitive);
            MAPIIndexedURIList::Position cursor = indexed.First(stop);
            if (!resumeMessage.empty()) {
                // Messages up to the last one handled were handled, their
                // documents and attachments left as they are.
                message = messages->PositionAfter(VorskMAPI::EntryID(resumeMessage));
                const std::u16string resumed = x.URI + STEP + resumeMessage;
                indexed.MovePast(cursor, resumed, stop);
                MAPIIndexedURIList passed;
                indexed.CollectBelow(cursor, resumed + u"?", passed, stop);
            }
            RefreshFolderMessages(run, lock, x, *folder, *messages, message, indexed, cursor);
        } else if (Dispatcher()->HasChildren(key, x.URI + STEP, caseSensitive, false)) {
            // Beyond the depth the source walks: the documents of the
            // folder's own messages go, unless another starting address
            // walks it; those of its sub-folders are their elements' business.
            std::uint32_t depth = 0;
            const std::vector<std::u16string>& others = OtherStartingURIs();
            if (GetURIDepth(x.PrintableURI + STEP, others, m_Source->Recursive(), m_Source->CrawlingDepth(), depth,
                            caseSensitive) == others.end()) {
                m_Crawler->DeleteURIs(x.URI, x.PrintableURI, key, false, caseSensitive);
                settings.CommandQueued = true;
            }
        }
        if (!stop)
            ParseSubFolders(run, x, *folder, recurse);
    }
    if (settings.CommandQueued && CommitAfterRefresh())
        CommitOnceSettled();
}

void MAPIRefreshCommand::RefreshFolderMessages(Run& run, WorkLock& lock, const FolderToRefresh& x,
                                               const VorskMAPI::Folder& folder, MAPIMessageList& messages,
                                               MAPIMessageList::Position message, MAPIIndexedURIList& indexed,
                                               MAPIIndexedURIList::Position cursor)
{
    const std::atomic<bool>& stop = StopRequested();
    const SourceKey& key = GetSourceKey();
    MAPICrawler::RefreshSettings& settings = run.Settings;
    const auto remove = [&](const std::u16string& uri) {
        m_Crawler->RemoveDocument(uri, std::u16string(), key, m_Source->CaseSensitive());
        settings.CommandQueued = true;
    };
    for (;; messages.Next(message, stop)) {
        if (messages.IsEnd(message) || stop) {
            lock.Yield();
            // What the index holds after the last message is gone.
            while (!indexed.IsEnd(cursor) && !stop) {
                remove(*cursor);
                indexed.Next(cursor, stop);
            }
            return;
        }
        lock.Yield();
        const std::u16string messageText = IdentifierText(**message);
        const std::u16string uri = x.URI + STEP + messageText;
        while (!indexed.IsEnd(cursor) && *cursor < uri && !stop) {
            remove(*cursor);
            indexed.Next(cursor, stop);
        }
        if (stop)
            continue;
        const bool isIndexed = !indexed.IsEnd(cursor) && *cursor == uri;
        try {
            std::optional<VorskMAPI::Message> opened;
            try {
                opened.emplace(folder.OpenMessage(**message));
            } catch (const VorskMAPI::MAPICOMException& error) {
                if (error.Error() != Platform::MAPI_E_NOT_FOUND)
                    throw;
                // Gone since the listing: its documents go as the cursor
                // passes them.
                if (isIndexed) {
                    remove(uri);
                    indexed.Next(cursor, stop);
                }
                continue;
            }
            MAPICrawler::RefreshMessageSettings refresh(*opened);
            refresh.PrintableURI = m_Crawler->MakeMessageURI(*opened, x.PrintableURI);
            refresh.URI = uri;
            refresh.FolderModified = folder.GetLastModificationTime();
            refresh.IsIndexed = isIndexed;
            if (isIndexed) {
                indexed.Next(cursor, stop);
                indexed.CollectBelow(cursor, uri + u"?", refresh.IndexedAttachments, stop);
            }
            if (!stop)
                m_Crawler->IndexMessageAndAttachments(refresh, settings);
            if (!stop) {
                LastRefreshedDocument(uri);
                m_ResumeURI = uri;
                m_CustomData.LastRefreshedDocument = uri;
                StoreCustomData();
            }
        } catch (const VorskMAPI::MAPIException&) {
            HandleMailError(run, std::current_exception(), CONTEXT_MESSAGES, x.PrintableURI + STEP + messageText,
                            nullptr);
        } catch (const VorskMAPI::MAPICOMException&) {
            HandleMailError(run, std::current_exception(), CONTEXT_MESSAGES, x.PrintableURI + STEP + messageText,
                            nullptr);
        }
        // A message that failed keeps its documents: the cursor passes them.
        if (!indexed.IsEnd(cursor) && *cursor == uri) {
            MAPIIndexedURIList passed;
            indexed.Next(cursor, stop);
            indexed.CollectBelow(cursor, uri + u"?", passed, stop);
        }
    }
}

void MAPIRefreshCommand::ParseSubFolders(Run& run, const FolderToRefresh& x, const VorskMAPI::Folder& folder,
                                         bool recurse)
{
    const std::atomic<bool>& stop = StopRequested();
    const SourceKey& key = GetSourceKey();
    const bool caseSensitive = m_Source->CaseSensitive();
    MAPICrawler::RefreshSettings& settings = run.Settings;
    const auto deleteBelow = [&](const std::u16string& uri) {
        m_Crawler->DeleteURIs(uri, std::u16string(), key, true, caseSensitive);
        settings.CommandQueued = true;
    };
    const std::u16string parent = IdentifierText(x.FolderID);
    MAPIIndexedURIList indexed(Dispatcher(), key, x.URI, NbDocsToLoad(), MAPIIndexedURIList::FOLDERS, caseSensitive);
    MAPIIndexedURIList::Position cursor = indexed.First(stop);
    MAPIFolderList folders(run.Session, Vorsk::SmartPtr<VorskMAPI::Folder>(new VorskMAPI::Folder(folder)));
    MAPIFolderList::Position item;
    try {
        item = folders.First(stop);
    } catch (const VorskMAPI::MAPICOMException&) {
        // Logged: every sub-folder the index holds below it goes.
        HandleMailError(run, std::current_exception(), CONTEXT_SUBFOLDERS, x.PrintableURI, nullptr);
        item = folders.Clear();
    }
    FolderStack collected;
    for (; !folders.IsEnd(item) && !stop; folders.Next(item, stop)) {
        const std::u16string childText = IdentifierText((*item)->first);
        const std::u16string uri = x.URI + STEP + childText;
        const std::u16string printable = x.PrintableURI + STEP + (*item)->second;
        while (!indexed.IsEnd(cursor) && *cursor < uri && !stop) {
            deleteBelow(*cursor);
            indexed.Next(cursor, stop);
        }
        if (stop)
            break;
        const bool matched = !indexed.IsEnd(cursor) && *cursor == uri;
        // A folder the index knows is always taken, so that what it holds
        // beyond the source's reach is removed.
        if (matched || (recurse && Recursive())) {
            auto child = std::make_shared<FolderToRefresh>();
            child->FolderID = (*item)->first;
            child->PrintableURI = printable;
            child->URI = uri;
            child->Depth = x.Depth + 1;
            collected.push_back(child);
            m_Crawler->UpdateURICache(key, childText, parent);
            m_Crawler->UpdateURICache(key, printable, childText);
        }
        if (matched)
            indexed.Next(cursor, stop);
    }
    while (!indexed.IsEnd(cursor) && !stop) {
        deleteBelow(*cursor);
        indexed.Next(cursor, stop);
    }
    for (auto child = collected.rbegin(); child != collected.rend() && !stop; ++child)
        run.Stack.push_back(*child);
}

} // namespace Tolvan
