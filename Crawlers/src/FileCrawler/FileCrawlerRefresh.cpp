// The file crawler's refresh requests, the refresh records that mirror
// them, and the rebuild of stored refreshes at start.

#include <Crawlers/FileCrawler.h>

#include "RecordLock.h"

#include <Crawlers/CrawlerException.h>
#include <Crawlers/FileRefreshCommand.h>
#include <Crawlers/FileURIDepth.h>
#include <Crawlers/RefreshManagerException.h>

#include <CommandDispatcher/CommandDispatcherCallInterface.h>
#include <CrawlersEngine/CommandEventInfo.h>
#include <CrawlersEngine/SourceInfoDB.h>
#include <VorskFile/VorskMemoryBuffer.h>
#include <WemboCrawlers/WemboCrawlersMessageIds.h>

#include <algorithm>

namespace Tolvan {

namespace FileCrawling {
namespace {

// Gives the other starting addresses of a refresh, which its command receives beside its own
// address. Every entry equal to `left` goes, duplicates included: {a, b, a} without a gives {b}.
// If `left` is not in the list, the result is a full copy.
std::vector<std::u16string> AllBut(const std::vector<std::u16string>& uris, const std::u16string& left)
{
    std::vector<std::u16string> others;
    for (const std::u16string& uri : uris) {
        if (uri != left)
            others.push_back(uri);
    }
    return others;
}

// RefreshSource, RefreshURI, StopRefresh, PauseRefresh and ResumeRefresh return silently in any
// other state, without an exception. RestartRefreshCommand does not ask this and watches m_Stop
// instead.
bool IsRunningOrPaused(FileCrawler::State state)
{
    return state == FileCrawler::RUNNING || state == FileCrawler::PAUSED;
}

} // namespace
} // namespace FileCrawling

// Makes the pending work's record and returns it; the caller then stores the custom data and
// queues the command. Ended records of the source are erased on the way, so a caller must not
// still need one. Throws InvalidInformationSourceException when the source has no stored record.
SourceInfoDB::RefreshInfoRecordPtr FileCrawler::AddRefreshInfo(const FileInformationSource& source,
                                                              RefreshInfo::RefreshType type)
{
    const SourceInfoDB::SourceInfoRecordPtr& info = source.GetSourceInfo();
    if (info.IsNull())
        throw InvalidInformationSourceException();
    FileCrawling::RecordLock lock(*info);
    // Finished refreshes are erased now; the last source refresh among them
    // stays as the source's last refresh information.
    SourceInfoDB::RefreshInfoRecords records;
    info->GetRefreshInfoRecords(records);
    bool lastChanged = false;
    // The loop walks a list of its own, so records can be removed from the source meanwhile. With
    // ended source refreshes A and C around a pending B, A and then C become the last refresh
    // information, so C remains; A and C are erased and B is untouched.
    for (const SourceInfoDB::RefreshInfoRecordPtr& record : records) {
        if (record->GetStatus() != RefreshInfo::REFRESH_ENDED)
            continue;
        // One stopped before it started is no refresh of the source.
        const RefreshInfo::RefreshType kind = record->GetRefreshType();
        if ((kind == RefreshInfo::REFRESH_SOURCE || kind == RefreshInfo::REFRESH_SOURCE_FORCED) &&
            !record->StoppedBeforeItStarted()) {
            info->SetLastRefreshInfo(*record);
            lastChanged = true;
        }
        info->RemoveRefreshInfoRecord(record->ID());
        // m_RecordsMade names the records made in this run by source key and record ID. It must
        // follow each removal, as RestartRefreshCommand passes over whatever it names.
        m_RecordsMade.erase({source.GetSourceKey(), record->ID()});
    }
    if (lastChanged)
        info->Update(true);
    // Its one creation event, at the crawler's clock.
    RefreshInfo fresh(Now());
    fresh.SetRefreshType(type);
    const SourceInfoDB::RefreshInfoRecordPtr record = info->AddRefreshInfoRecord(fresh);
    m_RecordsMade.insert({source.GetSourceKey(), record->ID()});
    return record;
}

// Stores what RestartRefreshCommand needs to build the command again: the address, the starting
// address it was found under, and the recursive and force settings.
void FileCrawler::AddRefreshInfoCustomData(const SourceInfoDB::RefreshInfoRecordPtr& record,
                                           const FileRefreshCustomData& data)
{
    VorskFile::MemoryBuffer buffer(1024);
    data.Write(buffer);
    // The read position goes back to the start, so that all that Write put into the buffer is
    // there for SetCustomData.
    buffer.SeekG(0);
    FileCrawling::RecordLock lock(*record);
    record->SetCustomData(buffer);
    record->Update(true);
}

// Takes back AddRefreshInfo for a command that was not queued. A source without a stored record is
// passed over here, whereas AddRefreshInfo throws for it.
void FileCrawler::RemoveRefreshInfo(const FileInformationSource& source,
                                    const SourceInfoDB::RefreshInfoRecordPtr& record)
{
    const SourceInfoDB::SourceInfoRecordPtr& info = source.GetSourceInfo();
    if (info.IsNull())
        return;
    FileCrawling::RecordLock lock(*info);
    info->RemoveRefreshInfoRecord(record->ID());
    m_RecordsMade.erase({source.GetSourceKey(), record->ID()});
}

// Ends a record for which no command will run; the ended status is what lets the next
// AddRefreshInfo erase it. It takes the record's lock itself, so RestartRefreshCommand calls it
// after its own locked block has closed.
void FileCrawler::FinishRecord(const SourceInfoDB::RefreshInfoRecordPtr& record)
{
    FileCrawling::RecordLock lock(*record);
    record->SetStatus(RefreshInfo::REFRESH_ENDED);
    record->AddEvent({CommandEventInfo::EVENT_FINISHED, Now()});
    record->SetEndDate(Now());
    record->Update(true);
}

// Queues one command per starting address, in two passes: first all the records, then the
// commands. A source the refresh manager already knows gets a warning and no new record. The
// start-stop lock is taken before the source lock, in the same order as in RefreshURI; keep it so,
// or the two could block each other.
void FileCrawler::RefreshSource(const SourceKey& key, bool forceRefresh)
{
    if (!FileCrawling::IsRunningOrPaused(m_State))
        return;
    VorskThread::CriticalSectionLock startStop(m_StartStopLock);
    VorskThread::ReadLockScope lock(m_SourceLock);
    const FileInformationSourcePtr source = FindSourceLocked(key);
    if (source.IsNull())
        throw InvalidInformationSourceException();
    if (m_RefreshManager.SourceExists(key)) {
        Log(CatalogueText(CrawlersMessages::SOURCE_ALREADY_REFRESHING, source->Name()), Severity::WARNING);
        return;
    }
    const std::vector<std::u16string> starts = source->StartingURIs();
    // Every record of this refresh exists before any of its commands runs:
    // a command that ended at once would otherwise have its record erased
    // as finished by the next starting address's AddRefreshInfo, and the
    // refresh would keep the records of its later addresses only.
    std::vector<SourceInfoDB::RefreshInfoRecordPtr> records;
    records.reserve(starts.size());
    for (const std::u16string& start : starts) {
        records.push_back(
            AddRefreshInfo(*source, forceRefresh ? RefreshInfo::REFRESH_SOURCE_FORCED : RefreshInfo::REFRESH_SOURCE));
        // No separate starting address is stored, since the address is one itself; a rebuild
        // matches it against the source's starting addresses anew.
        AddRefreshInfoCustomData(records.back(), {start, std::u16string(), source->Recursive(), forceRefresh});
    }
    // records[at] belongs to starts[at], as the first loop filled both in step. With starts {a,
    // b}, the command for a gets {b} as the others and the command for b gets {a}; each begins at
    // depth 1.
    for (std::size_t at = 0; at < starts.size(); ++at) {
        const std::u16string& start = starts[at];
        const SourceInfoDB::RefreshInfoRecordPtr& record = records[at];
        const RefreshCommandPtr command(new FileRefreshCommand(
            RefreshCommand::SOURCE_REFRESH, *source, start, 1, m_DocumentsPerBatch,
            FileCrawling::AllBut(starts, start), source->Recursive(), forceRefresh, true, this, m_Dispatcher, m_Log,
            m_SecondLog, record, m_LastDocumentWriteInterval, false));
        try {
            m_RefreshManager.AddCommand(command, false);
        } catch (const RefreshCommandAlreadyExistsException&) {
            // The refused command never runs, so its record must go too: left pending, it would be
            // rebuilt at the next start. The remaining addresses are still queued.
            RemoveRefreshInfo(*source, record);
        }
    }
}

// Queues the refresh of a single address. GetURIDepth picks the starting address that reaches it
// and fills in the depth; when none does, the exception comes before any record is made. Unlike
// RefreshSource, this does not ask whether the source is being refreshed already.
void FileCrawler::RefreshURI(const SourceKey& key, const std::u16string& uri, bool recursive, bool forceRefresh,
                             bool commit)
{
    if (!FileCrawling::IsRunningOrPaused(m_State))
        return;
    VorskThread::CriticalSectionLock startStop(m_StartStopLock);
    VorskThread::ReadLockScope lock(m_SourceLock);
    const FileInformationSourcePtr source = FindSourceLocked(key);
    if (source.IsNull())
        throw InvalidInformationSourceException();
    const std::vector<std::u16string>& starts = source->StartingURIs();
    std::uint32_t depth = 0;
    const auto match =
        GetURIDepth(uri, starts, source->Recursive(), source->CrawlingDepth(), depth, source->CaseSensitive());
    if (match == starts.end())
        throw URINotSupportedBySourceException();
    // Stored with the record as well, so that a rebuild measures the depth from this same starting
    // address.
    const std::u16string start = *match;
    const SourceInfoDB::RefreshInfoRecordPtr record = AddRefreshInfo(*source, RefreshInfo::REFRESH_URI);
    AddRefreshInfoCustomData(record, {uri, start, recursive, forceRefresh});
    // A refused command leaves its record pending: the next start rebuilds it.
    m_RefreshManager.AddCommand(
        RefreshCommandPtr(new FileRefreshCommand(RefreshCommand::URI_REFRESH, *source, uri, depth, m_DocumentsPerBatch,
                                                 FileCrawling::AllBut(starts, start), recursive, forceRefresh, commit,
                                                 this, m_Dispatcher, m_Log, m_SecondLog, record,
                                                 m_LastDocumentWriteInterval, false)),
        false);
}

// The dispatcher is told of the stop before the refresh manager stops the commands, and hears
// SourceIsStopped only after that. PauseRefresh keeps the same order, but neither drops missed
// files nor commits the current transaction.
void FileCrawler::StopRefresh(const SourceKey& key)
{
    if (!FileCrawling::IsRunningOrPaused(m_State))
        return;
    CheckSource(key);
    DropMissedFiles(key);
    m_Dispatcher->StopSource(key);
    m_RefreshManager.StopSource(key);
    m_Dispatcher->SourceIsStopped(key);
    m_Dispatcher->CommitCurrentTransaction();
}

void FileCrawler::PauseRefresh(const SourceKey& key)
{
    if (!FileCrawling::IsRunningOrPaused(m_State))
        return;
    CheckSource(key);
    m_Dispatcher->StopSource(key);
    m_RefreshManager.PauseSource(key);
    m_Dispatcher->SourceIsStopped(key);
}

// The dispatcher takes no part here, as PauseRefresh has already closed its stop with
// SourceIsStopped.
void FileCrawler::ResumeRefresh(const SourceKey& key)
{
    if (!FileCrawling::IsRunningOrPaused(m_State))
        return;
    CheckSource(key);
    m_RefreshManager.ResumeSource(key);
}

// Rebuilds the commands of a source's stored refreshes from their records. Pending, paused and
// interrupted records are taken up, a running one is first marked interrupted, and the others are
// skipped. m_Stop is checked before each record, so a stop leaves the rest as they are stored.
void FileCrawler::RestartRefreshCommand(const FileInformationSource& source)
{
    const SourceInfoDB::SourceInfoRecordPtr& info = source.GetSourceInfo();
    if (info.IsNull())
        return;
    bool live;
    SourceInfoDB::RefreshInfoRecords records;
    {
        // The source's lock covers just these two reads. It is released before live indexing is
        // enabled and before the loop, which locks each record by itself.
        FileCrawling::RecordLock lock(*info);
        live = info->IsLiveIndexingEnabled();
        info->GetRefreshInfoRecords(records);
    }
    if (live)
        EnableLiveIndexing(source.GetSourceKey());

    const std::vector<std::u16string>& starts = source.StartingURIs();
    for (const SourceInfoDB::RefreshInfoRecordPtr& record : records) {
        if (m_Stop)
            return;
        FileRefreshCustomData data;
        RefreshInfo::RefreshType type;
        {
            FileCrawling::RecordLock lock(*record);
            // Made, and queued, by a request of this run.
            if (m_RecordsMade.count({source.GetSourceKey(), record->ID()}) != 0)
                continue;
            const RefreshInfo::RefreshStatus status = record->GetStatus();
            if (status == RefreshInfo::REFRESH_RUNNING) {
                // The service stopped during the refresh.
                record->AddEvent({CommandEventInfo::EVENT_INTERRUPTED, Now()});
                record->SetStatus(RefreshInfo::REFRESH_INTERRUPTED);
                record->Update(true);
            } else if (status != RefreshInfo::REFRESH_PENDING && status != RefreshInfo::REFRESH_PAUSED &&
                       status != RefreshInfo::REFRESH_INTERRUPTED) {
                continue;
            }
            // Copied out under the lock, because the command is built after it is released.
            data = FileRefreshCustomData::Read(record->CustomData());
            type = record->GetRefreshType();
        }

        RefreshCommandPtr command;
        std::uint32_t depth = 0;
        if (type == RefreshInfo::REFRESH_SOURCE || type == RefreshInfo::REFRESH_SOURCE_FORCED) {
            const auto match = GetURIDepth(data.URI, starts, source.Recursive(), source.CrawlingDepth(), depth,
                                           source.CaseSensitive());
            if (match == starts.end()) {
                // No starting URI reaches it any more: the next request erases it.
                FinishRecord(record);
                continue;
            }
            // The recursive and force settings come from the record, but the other starting
            // addresses come from the source as it is now. The one left out is the address that
            // matched, which need not be spelled like the stored one.
            command = new FileRefreshCommand(RefreshCommand::SOURCE_REFRESH, source, data.URI, depth,
                                             m_DocumentsPerBatch, FileCrawling::AllBut(starts, *match),
                                             data.Recursive, data.ForceRefresh, true, this, m_Dispatcher, m_Log,
                                             m_SecondLog, record, m_LastDocumentWriteInterval, false);
        } else if (type == RefreshInfo::REFRESH_URI) {
            // A list of one entry, so that only the stored starting address can match, even if
            // another one of the source would reach the address too.
            const std::vector<std::u16string> stored{data.StartingURI};
            const auto within = GetURIDepth(data.URI, stored, source.Recursive(), source.CrawlingDepth(), depth,
                                            source.CaseSensitive());
            // Outside its stored starting URI, or that URI is no starting URI
            // any more: not rebuilt, the record keeps its status.
            if (within == stored.end() || depth == 0 ||
                std::find(starts.begin(), starts.end(), data.StartingURI) == starts.end())
                continue;
            // The commit argument is true whatever RefreshURI was asked for, since the custom data
            // holds no commit setting.
            command = new FileRefreshCommand(RefreshCommand::URI_REFRESH, source, data.URI, depth,
                                             m_DocumentsPerBatch, FileCrawling::AllBut(starts, data.StartingURI),
                                             data.Recursive, data.ForceRefresh, true, this, m_Dispatcher, m_Log,
                                             m_SecondLog, record, m_LastDocumentWriteInterval, false);
        } else {
            // A type with no command to rebuild is ended, so that the next AddRefreshInfo erases
            // the record instead of each start meeting it again.
            FinishRecord(record);
            continue;
        }
        // A twin of the same key rebuilt already (a refresh asked while it
        // ran): this one waits for it to end, then runs. It is not taken as
        // done by the twin, which goes on after its last refreshed document
        // and may differ in its settings.
        m_RefreshManager.AddCommand(command, true);
    }
}

} // namespace Tolvan
