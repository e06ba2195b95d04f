// Refresh scheduling: the refresh requests of the crawler interface, the
// selections the dispatcher makes per source, the refresh cursor, the end
// of a refresh and the path limits of the crawl.
//
// A refresh runs two strands side by side: the crawl (starting addresses
// and every link found, through the to-download table) and the revisit of
// what the crawler already knows of the source (alias records, indexed
// documents, not-indexed records), each fetched again when last seen
// before the refresh began. A full refresh empties the source's tables and
// fetches everything through the crawl, without a revisit.

#include <Crawlers/WebCrawler.h>

#include "WebCrawlerText.h"
#include "WebSourceInfoLock.h"

#include <Crawlers/WebDBAlias.h>
#include <Crawlers/WebDBInProcess.h>
#include <Crawlers/WebDBNotIndexed.h>
#include <Crawlers/WebDBToDownloadURIs.h>
#include <Crawlers/WebURIFunctions.h>

#include <CommandDispatcher/CommandDispatcherCallInterface.h>
#include <CommandDispatcher/DeleteCommands.h>
#include <Platform/Utf8.h>
#include <Tolvan/DocumentInformation.h>
#include <VorskBTree/VorskBTreeExceptions.h>
#include <VorskFile/VorskMemoryBuffer.h>
#include <VorskNetworkHelper/VorskURI.h>

#include <algorithm>
#include <map>

namespace Tolvan {

namespace {

bool HasQuery(const std::u16string& uri)
{
    return uri.find(u'?') != std::u16string::npos;
}

bool BeyondDepth(const WebCrawlerInformationSource& source, std::uint32_t depth)
{
    return source.CrawlingDepth() != 0 && depth > source.CrawlingDepth();
}

} // namespace

// ---- Path limits -------------------------------------------------------------------------------

bool ExceedsPathLimits(const WebCrawlerInformationSourcePtr& source, const std::u16string& uri)
{
    const std::size_t slashes = static_cast<std::size_t>(std::count(uri.begin(), uri.end(), u'/'));
    const std::size_t parts = !uri.empty() && uri.back() == u'/' ? slashes : slashes + 1;
    // A scheme and a host, with or without a final '/'.
    if (parts <= 3)
        return false;
    const std::size_t depth = parts - 3;
    if (depth > source->MaxPathDepth())
        return true;
    if (depth <= source->MaxPathRepetition())
        return false;
    std::size_t at = 0;
    for (int seen = 0; seen < 3; ++seen)
        at = uri.find(u'/', at) + 1;
    std::map<std::u16string, std::uint32_t> counts;
    for (;;) {
        const std::size_t end = uri.find_first_of(u"/?", at);
        const std::u16string segment = uri.substr(at, end == std::u16string::npos ? std::u16string::npos : end - at);
        if (++counts[segment] > source->MaxPathRepetition())
            return true;
        if (end == std::u16string::npos || uri[end] == u'?')
            return false;
        at = end + 1;
    }
}

// ---- The cursor ---------------------------------------------------------------------------------

WebRefreshInfo WebCrawler::ReadCursor(ISInfo& info) const
{
    const WebCrawlerInformationSource& source = *info.source;
    const SourceInfoDB::SourceInfoRecordPtr& record = source.GetSourceInfo();
    if (record.IsNull())
        return info.cursor;
    WebRefreshInfo cursor;
    if (!cursor.Read(record->CustomData())) {
        // Read from the start: the revisit begins again.
        if (m_Log)
            m_Log->AddEntry(u"The refresh cursor of the source " + source.Name() +
                                u" cannot be read: its revisit starts again.",
                            Vorsk::LogEntryCallInterface::ERROR);
        cursor = WebRefreshInfo();
        cursor.StartDate = source.RefreshStartDate();
        WriteCursor(info, cursor);
    }
    return cursor;
}

void WebCrawler::WriteCursor(ISInfo& info, const WebRefreshInfo& cursor)
{
    const SourceInfoDB::SourceInfoRecordPtr& record = info.source->GetSourceInfo();
    if (record.IsNull()) {
        info.cursor = cursor;
        return;
    }
    VorskFile::MemoryBuffer buffer;
    cursor.Write(buffer);
    buffer.SeekG(0);
    record->SetCustomData(buffer);
}

// ---- Selections ---------------------------------------------------------------------------------

bool WebCrawler::RecordSelected(const WebDocumentPtr& document, WebDocumentList& documents)
{
    try {
        m_InProcessDB->Add(document);
    } catch (const VorskBTree::BTreeRecordTooLargeException&) {
        LogRecordTooLarge(m_InProcessDB->DBName(), document->URI());
        return false;
    }
    documents.push_back(document);
    return true;
}

std::uint32_t WebCrawler::GetDocumentsToDownload(const ISInfoReadLocker& locker, std::uint32_t max, bool fullRefresh,
                                                 WebDocumentList& documents)
{
    const WebCrawlerInformationSource& source = *locker->source;
    const SourceKey key = source.GetSourceKey();
    std::uint32_t remaining = max;
    VorskThread::CriticalSectionLock alias(m_AliasLock);
    VorskThread::CriticalSectionLock notIndexed(m_NotIndexedLock);
    VorskThread::CriticalSectionLock toDownload(m_ToDownloadLock);
    VorskThread::CriticalSectionLock inProcess(m_InProcessLock);
    std::vector<WebDBToDownloadURIs::DocumentInfo> batch;
    do {
        batch.clear();
        m_ToDownloadDB->GetURIs(key, remaining, batch);
        for (const WebDBToDownloadURIs::DocumentInfo& record : batch) {
            if (BeyondDepth(source, record.Depth) || !IsAllowed(source, record.URI)) {
                LogFiltered(source, record.URI);
                continue;
            }
            // A document this refresh had taken and gave back at a pause:
            // the revisit has passed it, so the tables and the index that
            // hold it do not keep it out. A full refresh takes every one
            // the index holds from before its start anyway.
            if (record.HandedBack && !fullRefresh) {
                if (m_InProcessDB->Find(key, record.URI))
                    continue;
                if (RecordSelected(HandedBackDocument(locker, record.URI, record.URICaption, record.Depth,
                                                      static_cast<std::uint32_t>(record.RefreshMode)),
                                   documents))
                    --remaining;
                continue;
            }
            DocumentInformation information;
            if (m_CommandDispatcher->GetDocumentInformation(key, record.URI, source.CaseSensitive(), false,
                                                            information) &&
                !(fullRefresh && information.GetRetrievedDate() < source.RefreshStartDate()))
                continue;
            if (m_AliasDB->Find(key, record.URI) || m_NotIndexedDB->Find(key, record.URI) ||
                m_InProcessDB->Find(key, record.URI))
                continue;
            const WebDocumentPtr document(new WebDocument(record.URI, Vorsk::DateTime(), locker.Get(),
                                                          static_cast<std::uint32_t>(record.RefreshMode),
                                                          WebDocument::ORIGIN_NEW, record.Depth));
            document->URICaption(record.URICaption);
            if (RecordSelected(document, documents))
                --remaining;
        }
    } while (remaining > 0 && !batch.empty() && !m_Shutdowned);
    return max - remaining;
}

WebDocumentPtr WebCrawler::HandedBackDocument(const ISInfoReadLocker& locker, const std::u16string& uri,
                                              const std::u16string& caption, std::uint32_t depth,
                                              std::uint32_t refreshMode)
{
    const WebCrawlerInformationSource& source = *locker->source;
    const SourceKey key = source.GetSourceKey();
    const auto make = [&](const Vorsk::DateTime& date, std::uint32_t origin) {
        const WebDocumentPtr document(new WebDocument(uri, date, locker.Get(), refreshMode, origin, depth));
        document->URICaption(caption);
        return document;
    };
    WebDBAlias::AliasIterator alias;
    if (m_AliasDB->Find(key, uri, alias))
        return make(alias->second.ModifiedDate, WebDocument::ORIGIN_ALIAS_TABLE);
    WebDBNotIndexed::Iterator notIndexed;
    if (m_NotIndexedDB->Find(key, uri, notIndexed)) {
        const WebDocumentPtr document = make(Vorsk::DateTime(), WebDocument::ORIGIN_NOT_INDEXED_TABLE);
        document->CRC(notIndexed->second.CRC);
        return document;
    }
    DocumentInformation information;
    if (m_CommandDispatcher->GetDocumentInformation(key, uri, source.CaseSensitive(), false, information)) {
        const WebDocumentPtr document = make(information.GetModifiedDate(), WebDocument::ORIGIN_INDEX);
        document->CRC(information.GetCRC());
        document->ETag(information.GetETag());
        document->PreviousConversionFailed(information.GetConversionFailed());
        document->PreviousIsReference(information.GetIsReference());
        return document;
    }
    return make(Vorsk::DateTime(), WebDocument::ORIGIN_NEW);
}

std::uint32_t WebCrawler::GetDocumentsToRefresh(const ISInfoReadLocker& locker, std::uint32_t max,
                                                WebDocumentList& documents)
{
    // A full refresh fetches everything again through the crawl.
    if (locker->state == ISInfo::FullRefreshing)
        return 0;
    const ISInfoRefreshLocker refresher(locker.Get());
    if (locker->refreshRecord.IsNull())
        return 0;
    WebRefreshInfo cursor = ReadCursor(*locker);
    std::uint32_t remaining = max;
    while (cursor.Phase != WebRefreshInfo::PHASE_DONE && remaining > 0 && !m_Shutdowned) {
        std::pair<std::uint32_t, bool> result;
        switch (cursor.Phase) {
        case WebRefreshInfo::PHASE_ALIAS:
            result = GetAliasToRefresh(locker, remaining, cursor, documents);
            break;
        case WebRefreshInfo::PHASE_INDEXED:
            result = GetIndexedDocsToRefresh(locker, remaining, cursor, documents);
            break;
        default:
            result = GetNotIndexedDocsToRefresh(locker, remaining, cursor, documents);
            break;
        }
        if (!result.second) {
            ++cursor.Phase;
            cursor.LastURI.clear();
        }
        WriteCursor(*locker, cursor);
        remaining -= result.first;
    }
    return max - remaining;
}

template <class Table, class Select>
std::pair<std::uint32_t, bool> WebCrawler::RevisitTable(Table& table, VorskThread::CriticalSection& tableLock,
                                                        const ISInfoReadLocker& locker, std::uint32_t max,
                                                        WebRefreshInfo& cursor, WebDocumentList& documents,
                                                        const Select& select)
{
    const WebCrawlerInformationSource& source = *locker->source;
    const SourceKey key = source.GetSourceKey();
    std::uint32_t count = 0;
    std::uint32_t remaining = max;
    bool more = false;
    std::vector<std::u16string> erase;
    {
        VorskThread::CriticalSectionLock lock(tableLock);
        VorskThread::CriticalSectionLock inProcess(m_InProcessLock);
        const typename Table::Iterator end = table.End(key);
        for (typename Table::Iterator at = table.LowerBound(key, cursor.LastURI); at != end; ++at) {
            const std::u16string uri = Platform::WidenUtf8(at->first.URI);
            if (remaining == 0 || m_Shutdowned) {
                cursor.LastURI = uri;
                more = true;
                break;
            }
            const auto& value = at->second;
            if (BeyondDepth(source, value.Depth) || (HasQuery(uri) && !source.SupportQuery()) ||
                !IsAllowed(source, uri)) {
                erase.push_back(uri);
            } else if (!m_InProcessDB->Find(key, uri)) {
                const WebDocumentPtr document = select(uri, value);
                if (!document.IsNull() && RecordSelected(document, documents)) {
                    ++count;
                    --remaining;
                }
            }
        }
        for (const std::u16string& uri : erase)
            table.Erase(key, uri);
    }
    for (const std::u16string& uri : erase)
        LogFiltered(source, uri);
    return {count, more};
}

std::pair<std::uint32_t, bool> WebCrawler::GetAliasToRefresh(const ISInfoReadLocker& locker, std::uint32_t max,
                                                             WebRefreshInfo& cursor, WebDocumentList& documents)
{
    const Vorsk::DateTime start = locker->source->RefreshStartDate();
    return RevisitTable(*m_AliasDB, m_AliasLock, locker, max, cursor, documents,
                        [&](const std::u16string& uri, const WebDBAlias::DocumentInfo& value) {
                            if (!(value.RetrievedDate < start))
                                return WebDocumentPtr();
                            const WebDocumentPtr document(new WebDocument(uri, value.ModifiedDate, locker.Get(),
                                                                          WebDocument::REFRESH_MODE_CRAWLED,
                                                                          WebDocument::ORIGIN_ALIAS_TABLE,
                                                                          value.Depth));
                            document->URICaption(Platform::WidenUtf8(value.URICaption));
                            return document;
                        });
}

std::pair<std::uint32_t, bool> WebCrawler::GetNotIndexedDocsToRefresh(const ISInfoReadLocker& locker,
                                                                      std::uint32_t max, WebRefreshInfo& cursor,
                                                                      WebDocumentList& documents)
{
    const Vorsk::DateTime start = locker->source->RefreshStartDate();
    return RevisitTable(*m_NotIndexedDB, m_NotIndexedLock, locker, max, cursor, documents,
                        [&](const std::u16string& uri, const WebDBNotIndexed::DocumentInfo& value) {
                            if (!(value.VisitDate < start))
                                return WebDocumentPtr();
                            const WebDocumentPtr document(new WebDocument(uri, Vorsk::DateTime(), locker.Get(),
                                                                          WebDocument::REFRESH_MODE_CRAWLED,
                                                                          WebDocument::ORIGIN_NOT_INDEXED_TABLE,
                                                                          value.Depth));
                            document->URICaption(Platform::WidenUtf8(value.URICaption));
                            document->CRC(value.CRC);
                            return document;
                        });
}

std::pair<std::uint32_t, bool> WebCrawler::GetIndexedDocsToRefresh(const ISInfoReadLocker& locker, std::uint32_t max,
                                                                   WebRefreshInfo& cursor,
                                                                   WebDocumentList& documents)
{
    const WebCrawlerInformationSource& source = *locker->source;
    const SourceKey key = source.GetSourceKey();
    const bool caseSensitive = source.CaseSensitive();
    std::uint32_t count = 0;
    std::uint32_t remaining = max;
    bool more = true;
    VorskThread::CriticalSectionLock inProcess(m_InProcessLock);
    const auto remove = [&](const std::u16string& uri, const std::u16string& named) {
        RemoveFromIndex(key, uri, caseSensitive, named);
        LogFiltered(source, named);
    };
    while (remaining > 0 && more && !m_Shutdowned) {
        CommandDispatcherCallInterface::DocumentList indexed;
        std::u16string next;
        // The cursor is taken as given: it is an address of the index.
        m_CommandDispatcher->GetDocuments(key, cursor.LastURI, true, remaining, false, next, indexed);
        if (!next.empty() && indexed.size() == remaining)
            cursor.LastURI = next;
        else
            more = false;
        for (const Vorsk::SmartPtrToConst<Document>& held : indexed) {
            const Document& document = *held;
            if (BeyondDepth(source, document.Depth())) {
                remove(document.URI(), document.OriginalURI().empty() ? document.URI() : document.OriginalURI());
                continue;
            }
            DocumentInformation information;
            if (!m_CommandDispatcher->GetDocumentInformation(key, document.URI(), caseSensitive, false, information))
                continue;
            // The address as first written; the index's own when it keeps none.
            const std::u16string uri =
                information.GetOriginalCasingURI().empty() ? document.URI() : information.GetOriginalCasingURI();
            if ((HasQuery(uri) && !source.SupportQuery()) || !IsAllowed(source, uri)) {
                remove(document.URI(), uri);
                continue;
            }
            if (m_InProcessDB->Find(key, uri) || !(document.RetrievedDate() < source.RefreshStartDate()))
                continue;
            const WebDocumentPtr refreshed(new WebDocument(uri, document.ModifiedDate(), locker.Get(),
                                                           WebDocument::REFRESH_MODE_CRAWLED,
                                                           WebDocument::ORIGIN_INDEX, document.Depth()));
            refreshed->CRC(document.CRC());
            refreshed->ETag(document.ETag());
            refreshed->URICaption(document.URICaption());
            refreshed->PreviousConversionFailed(information.GetConversionFailed());
            refreshed->PreviousIsReference(information.GetIsReference());
            if (RecordSelected(refreshed, documents)) {
                ++count;
                --remaining;
            }
        }
    }
    return {count, more};
}

void WebCrawler::FinishRefresh(const ISInfoReadLocker& locker)
{
    const ISInfoPtr& info = locker.Get();
    {
        // The dispatcher's read lock is set aside while the write lock is taken.
        const ISInfoWriteLocker writer(info);
        info->state = ISInfo::Idle;
    }
    m_CommandDispatcher->CommitCurrentTransaction();
    const ISInfoRefreshLocker refresher(info);
    const SourceInfoDB::RefreshInfoRecordPtr record = info->refreshRecord;
    if (record.IsNull())
        return;
    const WebCrawlerInformationSource& source = *info->source;
    if (record->GetRefreshType() == RefreshInfo::REFRESH_SOURCE_FORCED)
        // What the full refresh did not fetch again is gone from the site.
        m_CommandDispatcher->AddCommand(
            CommandPtr(new RemoveOlderThanCommand(source.GetSourceKey(), source.RefreshStartDate(), LogEntryPtr())));
    const Vorsk::DateTime now = Vorsk::DateTime::GetCurrentDateTime();
    record->SetEndDate(now);
    record->SetStatus(RefreshInfo::REFRESH_ENDED);
    record->AddEvent({CommandEventInfo::EVENT_ENDED, now});
    // The source shows it as its last refresh from now on: both records
    // are stored under one lock, so that nobody reads the one without the
    // other.
    const SourceInfoDB::SourceInfoRecordPtr& sourceRecord = source.GetSourceInfo();
    const RefreshInfo::RefreshType kind = record->GetRefreshType();
    if (!sourceRecord.IsNull() && (kind == RefreshInfo::REFRESH_SOURCE || kind == RefreshInfo::REFRESH_SOURCE_FORCED)) {
        const SourceInfoLockScope locked(*sourceRecord);
        sourceRecord->SetLastRefreshInfo(*record);
    }
    StoreRefreshRecord(record, sourceRecord);
    info->refreshRecord = SourceInfoDB::RefreshInfoRecordPtr();
}

// ---- Refresh requests ---------------------------------------------------------------------------

void WebCrawler::RefreshSource(const SourceKey& key, bool forceRefresh)
{
    Vorsk::SmartPtr<ISInfoWriteLocker> writer = LockSourceForWriting(key);
    const ISInfoPtr info = writer->Get();
    WebCrawlerInformationSource& source = *info->source;
    if (info->state != ISInfo::Idle) {
        if (m_Log)
            m_Log->AddEntry(WebText::With(CrawlersMessages::SOURCE_ALREADY_REFRESHING, source.Name()),
                            Vorsk::LogEntryCallInterface::WARNING);
        return;
    }
    // A source without starting addresses raises its error before anything
    // changes.
    const InformationSource::URIList startingURIs = source.StartingURIs();
    if (forceRefresh) {
        VorskThread::CriticalSectionLock alias(m_AliasLock);
        VorskThread::CriticalSectionLock notIndexed(m_NotIndexedLock);
        VorskThread::CriticalSectionLock toDownload(m_ToDownloadLock);
        m_AliasDB->Erase(key);
        m_NotIndexedDB->Erase(key);
        m_ToDownloadDB->Erase(key);
    }
    const Vorsk::DateTime now = Vorsk::DateTime::GetCurrentDateTime();
    source.RefreshStartDate(now);
    // Created (its constructor's event), then started, or suspended at once
    // when the crawler does not run.
    RefreshInfo refresh;
    refresh.SetRefreshType(forceRefresh ? RefreshInfo::REFRESH_SOURCE_FORCED : RefreshInfo::REFRESH_SOURCE);
    refresh.SetStartDate(now);
    refresh.AddEvent({CommandEventInfo::EVENT_STARTED, now});
    if (!HasDispatcher()) {
        refresh.SetStatus(RefreshInfo::REFRESH_INTERRUPTED);
        refresh.AddEvent({CommandEventInfo::EVENT_INTERRUPTED, now});
    } else {
        refresh.SetStatus(RefreshInfo::REFRESH_RUNNING);
    }
    {
        const ISInfoRefreshLocker refresher(info);
        WebRefreshInfo cursor;
        cursor.StartDate = now;
        const SourceInfoDB::SourceInfoRecordPtr& record = source.GetSourceInfo();
        if (record.IsNull()) {
            info->cursor = cursor;
        } else {
            const SourceInfoLockScope locked(*record);
            // A refresh asked for that no commit held before a crash comes
            // back as a pending record (AddSource begins it): this refresh
            // takes it over, so that the request is never without a record.
            SourceInfoDB::RefreshInfoRecordPtr asked;
            SourceInfoDB::RefreshInfoRecords records;
            record->GetRefreshInfoRecords(records);
            for (const SourceInfoDB::RefreshInfoRecordPtr& stored : records) {
                if (stored->GetStatus() != RefreshInfo::REFRESH_PENDING)
                    continue;
                if (asked.IsNull())
                    asked = stored;
                else
                    record->RemoveRefreshInfoRecord(stored->ID());
            }
            const SourceInfoDB::RefreshInfoRecordPtr last = record->GetFirstRefreshInfoRecord();
            if (!last.IsNull() && (asked.IsNull() || last->ID() != asked->ID())) {
                record->SetLastRefreshInfo(*last);
                record->RemoveRefreshInfoRecord(last->ID());
            }
            WriteCursor(*info, cursor);
            record->Update(true);
            if (asked.IsNull()) {
                info->refreshRecord = record->AddRefreshInfoRecord(refresh);
            } else {
                asked->SetRefreshType(refresh.GetRefreshType());
                asked->SetStartDate(now);
                asked->SetStatus(refresh.GetStatus());
                for (const CommandEventInfo& event : refresh.GetEvents())
                    if (event.Type != CommandEventInfo::EVENT_CREATED)
                        asked->AddEvent(event);
                asked->Update(true);
                info->refreshRecord = asked;
            }
        }
    }
    info->state = forceRefresh ? ISInfo::FullRefreshing : ISInfo::Refreshing;
    info->queuedURIs = 0;
    info->queueLimitLogged = false;
    {
        VorskThread::CriticalSectionLock pending(m_PendingDocumentsLock);
        VorskThread::CriticalSectionLock alias(m_AliasLock);
        VorskThread::CriticalSectionLock notIndexed(m_NotIndexedLock);
        VorskThread::CriticalSectionLock inProcess(m_InProcessLock);
        for (const std::u16string& uri : startingURIs) {
            if (!URIHasServerName(uri) || m_InProcessDB->Find(key, uri))
                continue;
            std::uint32_t origin = WebDocument::ORIGIN_NEW;
            if (m_AliasDB->Find(key, uri))
                origin = WebDocument::ORIGIN_ALIAS_TABLE;
            else if (m_NotIndexedDB->Find(key, uri))
                origin = WebDocument::ORIGIN_NOT_INDEXED_TABLE;
            else if (m_CommandDispatcher->DocumentIsIndexed(key, uri, source.CaseSensitive()))
                origin = WebDocument::ORIGIN_INDEX;
            const WebDocumentPtr document(
                new WebDocument(uri, Vorsk::DateTime(), info, WebDocument::REFRESH_MODE_SOURCE, origin, 1));
            RecordSelected(document, m_PendingDocuments);
        }
    }
    writer = Vorsk::SmartPtr<ISInfoWriteLocker>();
    SignalDispatcher();
}

void WebCrawler::RefreshURI(const SourceKey& key, const std::u16string& requested, bool recursive, bool forceRefresh,
                            bool commit)
{
    if (m_Shutdowned)
        throw CrawlerShutdownedException();
    const std::u16string uri = VorskNetwork::URI(requested, false, true).GetUnescapedURI();
    Vorsk::SmartPtr<ISInfoWriteLocker> writer = LockSourceForWriting(key);
    const ISInfoPtr info = writer->Get();
    const WebCrawlerInformationSource& source = *info->source;
    if (!source.IsURIAllowedNoCaseValidation(KeyForm(source, uri)) || !URIHasServerName(uri) ||
        (HasQuery(uri) && !source.SupportQuery()))
        throw URINotSupportedBySourceException();

    std::uint32_t depth = 1;
    Vorsk::DateTime date;
    std::u16string caption;
    std::uint32_t origin = WebDocument::ORIGIN_NEW;
    {
        VorskThread::CriticalSectionLock lock(m_AliasLock);
        WebDBAlias::AliasIterator record;
        if (m_AliasDB->Find(key, uri, record)) {
            if (forceRefresh) {
                m_AliasDB->Erase(key, uri);
            } else {
                depth = record->second.Depth;
                caption = Platform::WidenUtf8(record->second.URICaption);
                date = record->second.ModifiedDate;
                origin = WebDocument::ORIGIN_ALIAS_TABLE;
            }
        }
    }
    if (origin == WebDocument::ORIGIN_NEW) {
        VorskThread::CriticalSectionLock lock(m_NotIndexedLock);
        WebDBNotIndexed::Iterator record;
        if (m_NotIndexedDB->Find(key, uri, record)) {
            if (forceRefresh) {
                m_NotIndexedDB->Erase(key, uri);
            } else {
                depth = record->second.Depth;
                caption = Platform::WidenUtf8(record->second.URICaption);
                origin = WebDocument::ORIGIN_NOT_INDEXED_TABLE;
            }
        }
    }
    if (origin == WebDocument::ORIGIN_NEW) {
        DocumentInformation information;
        if (m_CommandDispatcher->GetDocumentInformation(key, uri, source.CaseSensitive(), false, information)) {
            if (forceRefresh) {
                RemoveFromIndex(key, uri, source.CaseSensitive(), uri);
            } else {
                depth = information.GetDepth();
                date = information.GetModifiedDate();
                origin = WebDocument::ORIGIN_INDEX;
            }
        }
    }

    WebDocumentPtr document;
    {
        VorskThread::CriticalSectionLock toDownload(m_ToDownloadLock);
        VorskThread::CriticalSectionLock inProcess(m_InProcessLock);
        if (!m_InProcessDB->Find(key, uri)) {
            if (commit) {
                document = WebDocumentPtr(new WebDocument(
                    uri, date, info,
                    recursive ? WebDocument::REFRESH_MODE_URI_COMMIT_RECURSIVE : WebDocument::REFRESH_MODE_URI_COMMIT,
                    origin, depth));
                document->URICaption(caption);
                m_InProcessDB->Add(document);
            } else {
                m_ToDownloadDB->AddURI(
                    key, {uri, caption, depth,
                          static_cast<std::int32_t>(recursive ? WebDocument::REFRESH_MODE_URI_RECURSIVE
                                                              : WebDocument::REFRESH_MODE_URI)});
            }
        }
    }
    const SourceInfoDB::SourceInfoRecordPtr& record = source.GetSourceInfo();
    if (!record.IsNull()) {
        const SourceInfoLockScope locked(*record);
        if (!record->HasRefreshInfoRecord()) {
            // One finished record, so the source shows a refresh.
            const Vorsk::DateTime now = Vorsk::DateTime::GetCurrentDateTime();
            RefreshInfo refresh;
            refresh.SetRefreshType(RefreshInfo::REFRESH_URI);
            refresh.SetStartDate(now);
            refresh.SetStatus(RefreshInfo::REFRESH_ENDED);
            refresh.AddEvent({CommandEventInfo::EVENT_STARTED, now});
            refresh.AddEvent({CommandEventInfo::EVENT_ENDED, now});
            record->AddRefreshInfoRecord(refresh);
        }
    }
    writer = Vorsk::SmartPtr<ISInfoWriteLocker>();
    if (!document.IsNull())
        m_Downloader->AddDocumentToDownload(document);
    SignalDispatcher();
}

void WebCrawler::PauseRefresh(const SourceKey& key)
{
    {
        const Vorsk::SmartPtr<ISInfoWriteLocker> writer = LockSourceForWriting(key);
        ISInfo* const info = writer->Get().Get();
        if (info->state == ISInfo::Refreshing || info->state == ISInfo::FullRefreshing) {
            info->state = ISInfo::RefreshPaused;
            const ISInfoRefreshLocker refresher(info);
            const SourceInfoDB::RefreshInfoRecordPtr record = info->refreshRecord;
            if (!record.IsNull()) {
                record->AddEvent({CommandEventInfo::EVENT_PAUSED, Vorsk::DateTime::GetCurrentDateTime()});
                record->SetStatus(RefreshInfo::REFRESH_PAUSED);
                StoreRefreshRecord(record);
            }
            --m_NbActiveSources;
        }
    }
    // A download of the source that waits on its server is not waited for:
    // it goes back to the downloader's queue, which hands it back.
    if (!m_Downloader.IsNull())
        m_Downloader->AbortTransfers(key);
    SignalDispatcher();
    m_CommandDispatcher->CommitCurrentTransaction();
}

void WebCrawler::ResumeRefresh(const SourceKey& key)
{
    const Vorsk::SmartPtr<ISInfoWriteLocker> writer = LockSourceForWriting(key);
    ISInfo* const info = writer->Get().Get();
    if (info->state != ISInfo::RefreshPaused)
        return;
    std::uint32_t state = ISInfo::Refreshing;
    {
        const ISInfoRefreshLocker refresher(info);
        const SourceInfoDB::RefreshInfoRecordPtr record = info->refreshRecord;
        if (!record.IsNull()) {
            const Vorsk::DateTime now = Vorsk::DateTime::GetCurrentDateTime();
            if (HasDispatcher()) {
                record->SetStatus(RefreshInfo::REFRESH_RUNNING);
                record->AddEvent({CommandEventInfo::EVENT_RESUMED, now});
            } else {
                record->SetStatus(RefreshInfo::REFRESH_INTERRUPTED);
                record->AddEvent({CommandEventInfo::EVENT_INTERRUPTED, now});
            }
            StoreRefreshRecord(record);
            if (record->GetRefreshType() != RefreshInfo::REFRESH_SOURCE)
                state = ISInfo::FullRefreshing;
        }
    }
    info->state = state;
    ++m_NbActiveSources;
    SignalDispatcher();
}

void WebCrawler::StopRefresh(const SourceKey& key)
{
    StopSource(key);
}

} // namespace Tolvan
