/*
 * Moves work from the crawler's tables to its downloader in one loop on its own thread. Each pass
 * gathers pending and newly selected documents in a single vector, which is handed over in one
 * call at its end. The crawler's locks are taken briefly, one after another, while the selection
 * itself runs under a read lock on each source's information.
 */
#include "WebDocumentDispatcher.h"

#include <Crawlers/WebCrawler.h>
#include <Crawlers/WebDBInProcess.h>

#include <VorskBase/VorskException.h>

namespace Tolvan {

namespace {

// Passes between two readings of the settings and the disk space.
constexpr std::uint32_t SETTINGS_PASSES = 20;
// The quota of a source per connection to a host.
constexpr std::uint32_t QUOTA_PER_CONNECTION = 5;

} // namespace

void DocumentDispatcherFunc::Stop()
{
    // The flag is set before the signal, so that the woken loop sees it; the other way round, the
    // thread could check too early and wait again.
    m_StopRequested = true;
    m_Crawler->SignalDispatcher();
}

void* DocumentDispatcherFunc::operator()(void*)
{
    WebCrawler& crawler = *m_Crawler;
    std::int32_t crawlingPriority = WebCrawlerConfig::REFRESH_FIRST;
    std::uint32_t quota = 0;
    // Starts at the limit so that the first pass reads the settings; until then the quota is 0.
    std::uint32_t passes = SETTINGS_PASSES;
    while (!m_StopRequested) {
        if (passes == SETTINGS_PASSES) {
            passes = 0;
            crawler.UpdateDiskSpaceUsed();
            const WebCrawlerConfig config = crawler.GetConfig();
            crawlingPriority = config.CrawlingPriority();
            // With 4 connections per host the quota is 20 documents per source.
            quota = QUOTA_PER_CONNECTION * config.DownloaderConfig().NbSimultaneousConnection();
        }
        ++passes;
        Pass(crawlingPriority, quota);
        crawler.m_DispatcherEvent.Wait(VorskThread::INFINITE);
    }
    return nullptr;
}

void DocumentDispatcherFunc::Pass(std::int32_t crawlingPriority, std::uint32_t quota)
{
    WebCrawler& crawler = *m_Crawler;
    WebDocumentVector documents;
    {
        VorskThread::CriticalSectionLock lock(crawler.m_PendingDocumentsLock);
        if (!crawler.m_PendingDocuments.empty()) {
            documents = std::move(crawler.m_PendingDocuments);
            // A moved-from vector has no guaranteed content, so a fresh one is put in its place.
            crawler.m_PendingDocuments = WebDocumentVector();
        }
    }
    try {
        std::uint32_t inFlight = 0;
        {
            VorskThread::CriticalSectionLock lock(crawler.m_InProcessLock);
            inFlight = crawler.m_InProcessDB->Size();
        }
        // Half of the full load. With 3 active sources and a quota of 20 this is 30: new work is
        // selected only while fewer than 30 documents are in process.
        const double wanted = static_cast<double>(crawler.m_NbActiveSources.load()) * quota * 0.5;
        if (inFlight < wanted) {
            documents.reserve(documents.size() + static_cast<std::size_t>(wanted));
            std::vector<ISInfoReadLockerPtr> lockers;
            {
                VorskThread::ReadLockScope sources(crawler.m_SourcesLock);
                for (const auto& [key, info] : crawler.m_Sources) {
                    // The state is read only once the information is locked. The locker of a
                    // paused source is released at the end of its turn, the others live on in
                    // `lockers`.
                    ISInfoReadLockerPtr locker(new ISInfoReadLocker(info));
                    if (info->state != ISInfo::RefreshPaused)
                        lockers.push_back(std::move(locker));
                }
            }
            // The lock on the source map is released by now; the collected lockers keep each
            // source's information locked through the selection.
            for (const ISInfoReadLockerPtr& locker : lockers) {
                if (crawler.m_Shutdowned || m_StopRequested)
                    break;
                const SourceKey key = (*locker)->source->GetSourceKey();
                std::uint32_t ofSource = 0;
                {
                    VorskThread::CriticalSectionLock lock(crawler.m_InProcessLock);
                    ofSource = crawler.m_InProcessDB->GetNbDocsForSource(key);
                }
                // Compared first because the numbers are unsigned: 25 in process with a quota of
                // 20 must give 0, not a huge rest.
                std::uint32_t rest = ofSource < quota ? quota - ofSource : 0;
                if (rest > 0) {
                    const bool full = (*locker)->state == ISInfo::FullRefreshing;
                    if (crawlingPriority == WebCrawlerConfig::NEW_DOCUMENTS_FIRST) {
                        // Each call returns how many documents it added. With a rest of 15, if the
                        // first call finds 10, the second may add 5. Swapping the two calls is all
                        // that the priority changes.
                        rest -= crawler.GetDocumentsToDownload(*locker, rest, full, documents);
                        if (rest > 0)
                            rest -= crawler.GetDocumentsToRefresh(*locker, rest, documents);
                    } else if (crawlingPriority == WebCrawlerConfig::REFRESH_FIRST) {
                        rest -= crawler.GetDocumentsToRefresh(*locker, rest, documents);
                        if (rest > 0)
                            rest -= crawler.GetDocumentsToDownload(*locker, rest, full, documents);
                    }
                }
                // With nothing in process the rest began at the full quota, so a rest equal to it
                // means that neither call found a document.
                if ((*locker)->state != ISInfo::Idle && ofSource == 0 && rest == quota)
                    crawler.FinishRefresh(*locker);
            }
        }
    } catch (const Vorsk::Exception& error) {
        // A record too large, and any other error of a table or of the
        // index dispatcher: the pass hands over what it gathered and the
        // thread waits for the next signal, so crawling does not end.
        if (crawler.m_Log)
            crawler.m_Log->AddEntry(u"DocumentDispatcherFunc::Run() - " + error.What(),
                                    Vorsk::LogEntryCallInterface::ERROR);
    }
    // Stands after the catch, so pending documents already taken from the crawler still go out
    // when the selection fails.
    if (!documents.empty())
        crawler.m_Downloader->AddDocumentToDownload(documents);
}

} // namespace Tolvan
