// What the web crawler does with each document a download worker reports:
// the URI tables' bookkeeping, and the commands that reach the index. Every
// report but a download after Shutdown ends the document's turn: its
// in-process record goes and the dispatcher wakes.

#include <Crawlers/WebCrawler.h>

#include "WebCrawlerText.h"

#include <Crawlers/WebDBAlias.h>
#include <Crawlers/WebDBInProcess.h>
#include <Crawlers/WebDBNotIndexed.h>
#include <Crawlers/WebDBToDownloadURIs.h>

#include <CommandDispatcher/AddCommand.h>
#include <CommandDispatcher/CommandDispatcherCallInterface.h>
#include <CommandDispatcher/DeleteCommands.h>
#include <CommandDispatcher/UpdateCommand.h>
#include <Tolvan/DocumentInformation.h>
#include <Tolvan/LoggingFields.h>
#include <VorskBTree/VorskBTreeExceptions.h>
#include <VorskBase/VorskString.h>
#include <VorskNetworkHelper/VorskURI.h>
#include <VorskSecurity/VorskNetworkID.h>
#include <VorskSecurity/VorskSecurityIDCache.h>
#include <VorskWindows/VorskNTNetwork.h>

namespace Tolvan {

namespace {

// Seconds between two stores of a source's refresh progress.
constexpr std::int32_t PROGRESS_STORE_SECONDS = 10;

// The world identity of this computer: the rights of a page whose file is
// not known.
const VorskSecurity::NetworkID& WorldIdentity()
{
    // Built once, at the first call, and shared by reference afterwards; C++ makes the first call
    // of a local static wait for its initialisation, so several workers may come here at the same
    // time.
    static const VorskSecurity::NetworkID WORLD(
        VorskSecurity::SecurityIDCache::CreateSecurityID(VorskSecurity::SecurityID::World),
        VorskWindows::NTNetwork::GetLocalComputerName());
    return WORLD;
}

// The file name of a web document: the last path segment, before the query.
std::u16string FileNameOf(const std::u16string& uri)
{
    std::size_t end = uri.size();
    std::size_t at = uri.find_last_of(u"/?");
    if (at != std::u16string::npos && uri[at] == u'?') {
        end = at;
        // With the question mark at 0, at - 1 would wrap round to npos and find the same mark
        // again, which would put begin behind end.
        at = at == 0 ? std::u16string::npos : uri.find_last_of(u"/?", at - 1);
    }
    // An address without a separator is its own name. One that ends in a slash gives begin == end,
    // for which substr returns an empty string rather than throwing.
    const std::size_t begin = at == std::u16string::npos ? 0 : at + 1;
    return uri.substr(begin, end - begin);
}

} // namespace

// ---- Shared steps ------------------------------------------------------------------------------

void WebCrawler::EndDocument(const SourceKey& key, const std::u16string& uri)
{
    {
        // Held for the erase alone, so the commit and the wake-up below run without it and other
        // workers can ask the table meanwhile.
        VorskThread::CriticalSectionLock lock(m_InProcessLock);
        m_InProcessDB->Erase(key, uri);
    }
    // The last document a stopped process left is done: what they sent is
    // committed now, not with the periodic commit.
    if (RecoveredEnded(key, uri))
        m_CommandDispatcher->CommitCurrentTransaction();
    // Comes after the erase, so that the woken dispatcher finds this document no longer in
    // process.
    SignalDispatcher();
}

// The removal is only queued here. The address that selects the document is uri, while named is
// just the text for the log entry that travels with the command.
void WebCrawler::RemoveFromIndex(const SourceKey& key, const std::u16string& uri, bool caseSensitive,
                                 const std::u16string& named)
{
    m_CommandDispatcher->AddCommand(CommandPtr(new RemoveDocumentCommand(
        key, uri, caseSensitive,
        LogMessage(CrawlersMessages::REMOVE_DOCUMENT, named, Vorsk::LogEntryCallInterface::NORMAL))));
}

// The caller holds m_AliasLock. A record too large for the table is logged and dropped, so the
// report still gets to EndDocument; other exceptions pass through to the caller.
void WebCrawler::AddAliasRecord(const WebDocumentPtr& document)
{
    try {
        m_AliasDB->Add(document);
    } catch (const VorskBTree::BTreeRecordTooLargeException&) {
        LogRecordTooLarge(m_AliasDB->DBName(), document->URI());
    }
}

// Works as AddAliasRecord does, with m_NotIndexedLock held by the caller. After a record was too
// large, the address stays unknown to the table and NeedToDownload does not refuse it on that
// account.
void WebCrawler::AddNotIndexedRecord(const WebDocumentPtr& document)
{
    try {
        m_NotIndexedDB->Add(document);
    } catch (const VorskBTree::BTreeRecordTooLargeException&) {
        LogRecordTooLarge(m_NotIndexedDB->DBName(), document->URI());
    }
}

void WebCrawler::LogFiltered(const WebCrawlerInformationSource& source, const std::u16string& uri) const
{
    if (source.Verbose() && m_Log)
        m_Log->AddEntry(WebText::With(CrawlersMessages::DOCUMENT_FILTERED, source.Name(), uri),
                        Vorsk::LogEntryCallInterface::NORMAL);
}

std::u16string WebCrawler::KeyForm(const WebCrawlerInformationSource& source, const std::u16string& uri)
{
    std::u16string key = uri;
    if (!source.CaseSensitive())
        Vorsk::ToLowerInPlace(key);
    return key;
}

// An address passes in one of two ways: the source allows it, or the source crawls outside itself
// and does not exclude it. Exclusion is asked here only when the first test has failed.
bool WebCrawler::IsAllowed(const WebCrawlerInformationSource& source, const std::u16string& uri)
{
    const std::u16string key = KeyForm(source, uri);
    return source.IsURIAllowedNoCaseValidation(key) ||
           (source.OutsideCrawling() && !source.IsURIExcludedNoCaseValidation(key));
}

// Expects the address in key form, as KeyURI gives it.
bool WebCrawler::IsSupported(const WebCrawlerInformationSourcePtr& source, const std::u16string& keyURI) const
{
    return source->IsSupported(keyURI);
}

bool WebCrawler::IsOutsideDocument(const WebCrawlerInformationSourcePtr& source, const WebDocument& document) const
{
    return source->IsOutsideURI(document.KeyURI());
}

void WebCrawler::NoteRefreshProgress(const WebDocumentPtr& document, const std::u16string& uri)
{
    // The source's current record, read-locked so that no change of the
    // source retires it meanwhile: a replaced record shares its refresh
    // record with its successor, whose refresh lock guards it.
    ISInfoReadLocker reader(document->GetISInfo());
    // May swap the reader to the source's newer record or empty it, so info must be taken from the
    // reader afterwards and not from the document.
    UpdateDocumentISInfo(document, reader);
    if (reader.Empty())
        return;
    const ISInfoPtr& info = reader.Get();
    // The refresh lock is taken inside the read lock and before the refresh record is fetched; it
    // covers lastPreCommit as well, so two workers cannot both find the store due.
    const ISInfoRefreshLocker refresher(info);
    const SourceInfoDB::RefreshInfoRecordPtr record = info->refreshRecord;
    if (record.IsNull())
        return;
    // The position is noted in memory for each document, but stored only when the interval below
    // has passed.
    record->SetLastRefreshedDocument(uri);
    const Vorsk::DateTime now = Vorsk::DateTime::GetCurrentDateTime();
    // The comparison is strict: after a store at 12:00:00, a document at 12:00:10 exactly stores
    // nothing and one at 12:00:11 does.
    if (!(info->lastPreCommit + PROGRESS_STORE_SECONDS < now))
        return;
    StoreRefreshRecord(record, info->source->GetSourceInfo());
    // Set only after the store, so if the store throws, the next document tries again instead of
    // waiting another interval.
    info->lastPreCommit = now;
}

// ---- The workers' reports ------------------------------------------------------------------------

void WebCrawler::UpdateDocumentISInfo(const WebDocumentPtr& document, ISInfoReadLocker& holder) const
{
    // On return the holder is either empty, which tells the caller that the source is gone and its
    // tables are to be left alone, or it holds the record to work with. Callers therefore test
    // Empty() after this call, even if the holder was filled before.
    if (holder.Empty())
        return;
    switch (holder->retired.load()) {
    case ISInfo::Live:
        return;
    case ISInfo::Removed:
        holder.Clear();
        return;
    default:
        break;
    }
    // Modified: the source's current record, if the source still exists.
    const ISInfoPtr current = FindISInfo(document->GetSourceKey());
    if (current.IsNull()) {
        holder.Clear();
        return;
    }
    // The document is pointed at the current record too, so that a later step which starts from
    // its GetISInfo(), such as NoteRefreshProgress, does not begin with the retired one.
    if (document->GetISInfo().Get() != current.Get())
        document->SetISInfo(current);
    holder.Reset(current);
}

void WebCrawler::AddDownloadedDocument(const WebDocumentPtr& document, Vorsk::LogEntryCloser& closer)
{
    // A copy, because the document is handed to the index command further down while this address
    // is still needed for EndDocument. The tables are keyed by this address, whereas URI() is the
    // one the download ended at.
    const std::u16string original = document->OriginalURI();
    // After Shutdown the in-process record stays: the next start rebuilds
    // the document.
    if (m_Shutdowned)
        return;
    const SourceKey key = document->GetSourceKey();
    {
        // The block limits the read lock: it is released before NoteRefreshProgress takes its own.
        // If the source was removed, everything inside is skipped but the document's turn still
        // ends.
        ISInfoReadLocker holder(document->GetISInfo());
        UpdateDocumentISInfo(document, holder);
        if (!holder.Empty()) {
            const ISInfoPtr info = holder.Get();
            const WebCrawlerInformationSourcePtr source = info->source;
            const bool supported = IsSupported(source, document->KeyURI());
            const bool redirected = document->URI() != original;
            // Brings the alias and not-indexed tables in line with what the download showed,
            // depending on where the address was selected from.
            switch (document->Origin()) {
            case WebDocument::ORIGIN_ALIAS_TABLE: {
                VorskThread::CriticalSectionLock lock(m_AliasLock);
                // An address from the alias table stays there only while it still redirects to a
                // supported document. Otherwise its record is erased and the document is treated
                // below under its own address.
                if (supported && redirected) {
                    WebDBAlias::AliasIterator record;
                    if (!m_AliasDB->Find(key, original, record)) {
                        AddAliasRecord(document);
                    } else {
                        // Works on a copy of the stored value, so that fields other than the two
                        // dates keep what they had.
                        WebDBAlias::DocumentInfo value = record->second;
                        value.ModifiedDate = document->ModifiedDate();
                        value.RetrievedDate = document->RetrievedDate();
                        m_AliasDB->Update(record, value);
                    }
                } else {
                    m_AliasDB->Erase(key, original);
                }
                break;
            }
            case WebDocument::ORIGIN_NOT_INDEXED_TABLE:
                // Only a document that can now be indexed leaves the table. One that still cannot
                // keeps its record, and the last branch below passes it over by its origin.
                if (supported && document->IndexIt()) {
                    VorskThread::CriticalSectionLock lock(m_NotIndexedLock);
                    m_NotIndexedDB->Erase(key, original);
                }
                // A formerly not indexed address may redirect as well and then needs the alias
                // record of the default case. The not-indexed lock is already released here, so
                // the two locks are not nested.
                [[fallthrough]];
            default:
                // If /a redirects to /b, the alias record is kept for /a, while the index command
                // below uses /b.
                if (supported && redirected) {
                    VorskThread::CriticalSectionLock lock(m_AliasLock);
                    AddAliasRecord(document);
                }
                break;
            }

            // Links, only while a refresh of the source runs.
            if (info->state != ISInfo::Idle) {
                bool follow = false;
                // The source and recursive modes follow links even from a page that is itself not
                // supported. Modes not listed, such as a plain commit of one address, follow none.
                switch (document->RefreshMode()) {
                case WebDocument::REFRESH_MODE_SOURCE:
                case WebDocument::REFRESH_MODE_URI_RECURSIVE:
                case WebDocument::REFRESH_MODE_URI_COMMIT_RECURSIVE:
                    follow = true;
                    break;
                case WebDocument::REFRESH_MODE_CRAWLED:
                    // A page outside the source can be indexed, but its links are not followed,
                    // which keeps outside crawling from spreading from site to site.
                    follow = supported && !IsOutsideDocument(source, *document);
                    break;
                default:
                    break;
                }
                if (follow)
                    AddURIsToDownload(info, *document);
            }

            // A new address (not in the index when it was selected, or, in a
            // full refresh, in it from before the refresh) whose document
            // was indexed under this very address while it was fetched, by
            // a page found to be its folder's default page: the document is
            // indexed once.
            bool indexedMeanwhile = false;
            // The index is asked only when the cheaper tests leave a duplicate possible. In a full
            // refresh begun at 10:00, a copy retrieved at 09:00 is old and gets replaced, while
            // one from 10:05 counts as indexed meanwhile; in other states the mere presence is
            // enough.
            if (document->Origin() == WebDocument::ORIGIN_NEW && !redirected && supported && document->IndexIt()) {
                DocumentInformation information;
                indexedMeanwhile = m_CommandDispatcher->GetDocumentInformation(key, document->URI(),
                                                                              document->CaseSensitive(), false,
                                                                              information) &&
                                   (info->state != ISInfo::FullRefreshing ||
                                    !(information.GetRetrievedDate() < source->RefreshStartDate()));
            }
            if (indexedMeanwhile) {
                // The entry is taken out of the closer so that it can be given its comment and
                // status before it is closed; a closed entry is left as it is.
                const LogEntryPtr entry = closer.Release();
                if (!entry.IsNull() && !entry->IsClosed()) {
                    entry->SetComment(WebText::With(CrawlersMessages::ALREADY_DOWNLOADED, document->URI()));
                    entry->SetField(LoggingFields::FIELD_CRAWLER_STATUS,
                                    LoggingFields::CRAWLER_STATUS_DOCUMENT_ALREADY_DOWNLOADED);
                    entry->Close();
                }
            } else if (supported && document->IndexIt()) {
                // Must precede the command, which carries this same document: rights, links and
                // shown addresses have to be in place when the dispatcher gets it.
                SetupTolvanDocument(source, *document);
                // The source's read lock is let go before the dispatcher is called, so that
                // queueing or committing does not hold up a change of the source.
                holder.Clear();
                // The log entry goes with the command and is not closed here, since the indexing
                // is still to come.
                const CommandPtr command(new AddCommand(key, document->URI(), document->CaseSensitive(),
                                                        Vorsk::SmartPtr<Document>(document.Get()),
                                                        document->URICaption(), document->Depth(), closer.Release()));
                m_CommandDispatcher->AddCommand(command);
                // These two modes do not wait for the periodic commit; the command has to be
                // queued first to be part of the transaction.
                if (document->RefreshMode() == WebDocument::REFRESH_MODE_URI_COMMIT ||
                    document->RefreshMode() == WebDocument::REFRESH_MODE_URI_COMMIT_RECURSIVE)
                    m_CommandDispatcher->CommitCurrentTransaction();
            } else if (document->Origin() != WebDocument::ORIGIN_NOT_INDEXED_TABLE) {
                VorskThread::CriticalSectionLock lock(m_NotIndexedLock);
                // An existing record is kept with its failure count, and the filtered message
                // appears only when the address is new to the table, not at each visit.
                if (!m_NotIndexedDB->Find(key, original)) {
                    AddNotIndexedRecord(document);
                    LogFiltered(*source, document->URI());
                }
            }
            // No command carries the entry of a document that is not to be indexed, so it ends
            // here. That of an unsupported document stays with the closer.
            if (!document->IndexIt()) {
                const LogEntryPtr entry = closer.Release();
                if (!entry.IsNull() && !entry->IsClosed())
                    entry->Close();
            }
        }
    }
    // Progress is noted under the address the document was selected by, not the one it was
    // redirected to. EndDocument comes last, so a stop before it leaves the in-process record for
    // the next start.
    NoteRefreshProgress(document, original);
    EndDocument(key, original);
}

void WebCrawler::DocumentIsAlias(const WebDocumentPtr& document)
{
    const SourceKey key = document->GetSourceKey();
    const std::u16string original = document->OriginalURI();
    {
        ISInfoReadLocker holder(document->GetISInfo());
        UpdateDocumentISInfo(document, holder);
        if (!holder.Empty()) {
            // An address that came from the alias table reaches the default: its record is already
            // there and nothing changes.
            switch (document->Origin()) {
            case WebDocument::ORIGIN_NEW: {
                VorskThread::CriticalSectionLock lock(m_AliasLock);
                AddAliasRecord(document);
                break;
            }
            case WebDocument::ORIGIN_INDEX: {
                // Both steps run under the alias lock, so when NeedToDownload next looks into the
                // alias table, the removal is already queued.
                VorskThread::CriticalSectionLock lock(m_AliasLock);
                RemoveFromIndex(key, original, document->CaseSensitive(), original);
                AddAliasRecord(document);
                break;
            }
            case WebDocument::ORIGIN_NOT_INDEXED_TABLE: {
                // Where both locks are needed, the alias lock is taken first; keep that order in
                // new code, since the reverse could deadlock with this case.
                VorskThread::CriticalSectionLock alias(m_AliasLock);
                VorskThread::CriticalSectionLock notIndexed(m_NotIndexedLock);
                m_NotIndexedDB->Erase(key, original);
                AddAliasRecord(document);
                break;
            }
            default:
                break;
            }
        }
    }
    EndDocument(key, original);
}

void WebCrawler::DocumentNotChanged(const WebDocumentPtr& document)
{
    const SourceKey key = document->GetSourceKey();
    const std::u16string original = document->OriginalURI();
    // Only the stored modification date is brought up to date, and only if it differs, which
    // spares a write for most unchanged pages. An address of another origin just ends its turn.
    if (document->Origin() == WebDocument::ORIGIN_ALIAS_TABLE) {
        VorskThread::CriticalSectionLock lock(m_AliasLock);
        WebDBAlias::AliasIterator record;
        if (m_AliasDB->Find(key, original, record) && record->second.ModifiedDate != document->ModifiedDate()) {
            WebDBAlias::DocumentInfo value = record->second;
            value.ModifiedDate = document->ModifiedDate();
            m_AliasDB->Update(record, value);
        }
    } else if (document->Origin() == WebDocument::ORIGIN_INDEX) {
        DocumentInformation information;
        // The delete count is passed on as it stands, since the command carries both values.
        if (m_CommandDispatcher->GetDocumentInformation(key, original, document->CaseSensitive(), false,
                                                        information) &&
            information.GetModifiedDate() != document->ModifiedDate())
            m_CommandDispatcher->AddCommand(CommandPtr(
                new UpdateCommand(key, original, document->CaseSensitive(), information.GetDeleteCount(),
                                  document->ModifiedDate(), LogEntryPtr())));
    }
    EndDocument(key, original);
}

void WebCrawler::DownloadAborted(const WebDocumentPtr& document)
{
    const SourceKey key = document->GetSourceKey();
    {
        VorskThread::CriticalSectionLock lock(m_ToDownloadLock);
        // Back as a crawled document, whatever it was, marked as handed
        // back: the refresh had already passed it in the tables or the
        // index, and it is fetched again at the resume even though they
        // hold it. A link record of the same address gives way to it.
        m_ToDownloadDB->Erase(key, document->OriginalURI());
        m_ToDownloadDB->AddURI(key, {document->OriginalURI(), document->URICaption(), document->Depth(),
                                     WebDocument::REFRESH_MODE_CRAWLED, true});
    }
    // The address enters the download table before its in-process record goes, so it is at no
    // moment missing from both.
    EndDocument(key, document->OriginalURI());
}

void WebCrawler::UnsupportedDocumentType(const WebDocumentPtr& document)
{
    const SourceKey key = document->GetSourceKey();
    const std::u16string original = document->OriginalURI();
    bool exists = false;
    {
        VorskThread::ReadLockScope lock(m_SourcesLock);
        exists = m_Sources.count(key) != 0;
    }
    // Held to the end of the function, so the index question and the table change form one step.
    // EndDocument thus takes m_InProcessLock inside this lock; code that holds m_InProcessLock
    // must not ask for this one.
    VorskThread::CriticalSectionLock lock(m_NotIndexedLock);
    if (exists) {
        if (!m_CommandDispatcher->DocumentIsIndexed(key, original, document->CaseSensitive())) {
            // A record already present is not overwritten. An indexed address, by contrast, is
            // moved: out of the index and into the table.
            if (!m_NotIndexedDB->Find(key, original))
                AddNotIndexedRecord(document);
        } else {
            RemoveFromIndex(key, original, document->CaseSensitive(), original);
            AddNotIndexedRecord(document);
        }
    }
    EndDocument(key, original);
}

void WebCrawler::DeleteDocument(const WebDocumentPtr& document, bool gone)
{
    const std::uint32_t retries = GetConfig().NbDownloadRetry();
    const SourceKey key = document->GetSourceKey();
    const std::u16string original = document->OriginalURI();
    {
        ISInfoReadLocker holder(document->GetISInfo());
        UpdateDocumentISInfo(document, holder);
        if (!holder.Empty()) {
            switch (document->Origin()) {
            case WebDocument::ORIGIN_NEW: {
                // A new address that failed is remembered as not indexed, which makes
                // NeedToDownload refuse it when other pages link to it.
                VorskThread::CriticalSectionLock lock(m_NotIndexedLock);
                AddNotIndexedRecord(document);
                break;
            }
            case WebDocument::ORIGIN_ALIAS_TABLE: {
                VorskThread::CriticalSectionLock lock(m_AliasLock);
                m_AliasDB->Erase(key, original);
                break;
            }
            case WebDocument::ORIGIN_INDEX: {
                DocumentInformation information;
                if (!m_CommandDispatcher->GetDocumentInformation(key, original, document->CaseSensitive(), false,
                                                                 information))
                    break;
                // With three retries, failures at counts 0, 1 and 2 raise the count to 1, 2 and 3,
                // and the fourth failure removes the document. When gone is set, the first one
                // does.
                if (information.GetDeleteCount() < retries && !gone)
                    // The indexed document stays and counts one more failure:
                    // the server may answer again at the next refresh.
                    m_CommandDispatcher->AddCommand(CommandPtr(new UpdateCommand(
                        key, original, document->CaseSensitive(),
                        static_cast<std::uint16_t>(information.GetDeleteCount() + 1), information.GetModifiedDate(),
                        LogEntryPtr())));
                else
                    RemoveFromIndex(key, original, document->CaseSensitive(), original);
                break;
            }
            case WebDocument::ORIGIN_NOT_INDEXED_TABLE: {
                VorskThread::CriticalSectionLock lock(m_NotIndexedLock);
                WebDBNotIndexed::Iterator record;
                if (m_NotIndexedDB->Find(key, original, record)) {
                    WebDBNotIndexed::DocumentInfo value = record->second;
                    // Counted before the comparison, unlike for indexed documents: with three
                    // retries a record at 0 is erased at the third failure. The gone flag plays no
                    // part here.
                    ++value.DeleteCount;
                    value.VisitDate = Vorsk::DateTime::GetCurrentDateTime();
                    // The iterator that Update returns is the one to erase with; the old one is
                    // not used again.
                    record = m_NotIndexedDB->Update(record, value);
                    if (value.DeleteCount >= retries)
                        m_NotIndexedDB->Erase(record);
                }
                break;
            }
            default:
                break;
            }
        }
    }
    EndDocument(key, original);
}

bool WebCrawler::IsDocumentSupported(const WebDocumentPtr& document)
{
    if (document->RefreshMode() == WebDocument::REFRESH_MODE_SOURCE)
        return true;
    ISInfoReadLocker holder(document->GetISInfo());
    UpdateDocumentISInfo(document, holder);
    if (holder.Empty())
        return false;
    const WebCrawlerInformationSource& source = *holder->source;
    const std::u16string& key = document->KeyURI();
    if (!source.OutsideCrawling() && !source.IsURIAllowedNoCaseValidation(key))
        return false;
    return source.SupportQuery() || key.find(u'?') == std::u16string::npos;
}

bool WebCrawler::NeedToDownload(const ISInfoPtr& info, const std::u16string& uri, bool& isAlias)
{
    // The tables are asked one after another, each lock released before the next is taken. If the
    // source was removed, isAlias is not written, so the caller has to initialise it.
    const ISInfoReadLocker reader(info);
    if (info->retired == ISInfo::Removed)
        return false;
    const WebCrawlerInformationSource& source = *info->source;
    const SourceKey key = source.GetSourceKey();
    {
        VorskThread::CriticalSectionLock lock(m_AliasLock);
        isAlias = m_AliasDB->Find(key, uri);
    }
    if (isAlias)
        return false;
    {
        VorskThread::CriticalSectionLock lock(m_NotIndexedLock);
        if (m_NotIndexedDB->Find(key, uri))
            return false;
    }
    // Another worker fetches that address now (a folder and its default
    // page are often taken from one page's links together): it indexes the
    // document, this one is its alias. Asked before the index, which the
    // other worker's document reaches before it leaves the in-process
    // table, so that one of the two always sees it.
    {
        VorskThread::CriticalSectionLock lock(m_InProcessLock);
        if (m_InProcessDB->Find(key, uri))
            return false;
    }
    DocumentInformation information;
    if (!m_CommandDispatcher->GetDocumentInformation(key, uri, source.CaseSensitive(), false, information))
        return true;
    // A document already indexed is fetched again only in a full refresh, and only if its copy
    // dates from before the refresh began; this keeps one refresh from fetching it twice.
    return info->state == ISInfo::FullRefreshing && information.GetRetrievedDate() < source.RefreshStartDate();
}

// ---- Preparing a document for indexing ---------------------------------------------------------------

void WebCrawler::SetupTolvanDocument(const WebCrawlerInformationSourcePtr& source, WebDocument& document) const
{
    source->SetupDocument(document, FileNameOf(document.URI()));

    SecurityAccess access;
    std::u16string reason;
    // With READ, access is used as the mapping filled it. The other two results start from an
    // empty access, so nothing half filled gets through.
    switch (m_URIMappings.GetDocumentSecurity(document, access, &reason)) {
    case URIToFileMappingCache::Rights::READ:
        break;
    case URIToFileMappingCache::Rights::NOT_MAPPED:
        // A page that is no file's is the site's to show: everyone's.
        access = SecurityAccess();
        access.Allowed.insert(WorldIdentity());
        break;
    case URIToFileMappingCache::Rights::UNREADABLE:
        // The page stands for a file whose readers are unknown: no one.
        access = SecurityAccess();
        if (m_Log)
            m_Log->AddEntry(WebText::With(CrawlersMessages::MAPPED_RIGHTS_UNREADABLE, document.URI(), reason),
                            Vorsk::LogEntryCallInterface::WARNING);
        break;
    }
    // Reached from all three cases, so the document does not keep rights it had before.
    document.DocumentSecurity(access);

    // The field can be absent, and without links it is left untouched. Otherwise it gets one
    // address per line, each ended by a newline, the last one too.
    CustomField* links = document.GetCustomField(CustomField::SYSLINKS);
    if (links != nullptr && !document.ForwardLinks().empty()) {
        std::u16string value;
        for (const std::u16string& link : document.ForwardLinks()) {
            value += link;
            value += u'\n';
        }
        links->SetValue(value);
    }

    if (!source->ServerNameAlias().empty()) {
        const VorskNetwork::URI parsed(document.URI());
        std::u16string shown = parsed.Scheme() + u"://" + source->ServerNameAlias() + parsed.Path();
        if (!parsed.Query().empty())
            shown += u"?" + parsed.Query();
        document.ClickableURI(shown);
        document.PrintableURI(shown);
    }
}

} // namespace Tolvan
