#pragma once
// The web downloader: the queue of documents waiting to be fetched, by
// source priority, and the pool of download workers that fetch them and
// report each outcome to the crawler.
//
// Queue entries are ordered by decreasing source priority, equal priorities
// in arrival order. Each entry is of a site (its origin: scheme, host and
// port) and of a source. A free worker takes, of the documents whose site
// may be contacted now (the host limiter) within the shares of their site
// and their source, one of the highest priority whose source, and then
// site, has the fewest workers in use, the first queued of those; so a busy
// site or source does not hold back the others.
//
// The number of workers follows NbDownloadThreads: new workers start at
// once, surplus workers (the newest) finish their document and end, and
// their threads are reaped at a later settings change or at Shutdown.
// Shutdown aborts the transfers in progress, returns once every worker
// thread has ended, and leaves the queue to GetUnprocessedDocuments.
//
// Bodies are bounded: a body reaching Limits::maxBodySize (or declared
// larger) and a document taking more than its source's DownloadSeconds
// (at most Limits::documentSeconds) end as a failed download; the
// document's deadline bounds every wait for its server. Spill and cookie
// files go to a private folder (mode 0700) made under TempDirectory, or
// under the user's private temporary folder, and removed with the
// downloader.
//
// A site takes at most NbSimultaneousConnection workers at once; a site,
// and a source over all its sites, take more than HostShare of them only
// while no document within its shares may go: those beyond a share are
// borrowed, and given back as soon as documents of another site or source
// are queued while no worker waits (their
// transfers are aborted and their documents queued again). So one site or
// source alone may use every worker, and one that answers slowly, or not
// at all, holds no more than its share once others wait: they go on with
// the rest. Two ports of one host are two sites.

#include <Crawlers/CrawlersExport.h>
#include <Crawlers/HostConnectionLimiter.h>
#include <Crawlers/RobotsCache.h>
#include <Crawlers/WebConfig.h>
#include <Crawlers/WebCrawlerCallInterface.h>
#include <Crawlers/WebDocument.h>

#include <Tolvan/SourceKey.h>
#include <VorskBase/VorskRefCount.h>
#include <VorskBase/VorskSmartPtr.h>
#include <VorskCore/VorskLogCallInterface.h>
#include <VorskMem/VorskCriticalSection.h>
#include <VorskThread/VorskEvent.h>
#include <VorskThread/VorskReadWriteSemaphore.h>
#include <VorskThread/VorskThread.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace VorskNetwork {
class InternetConfig;
}

namespace Tolvan {

class DownloadFunc;

using WebDocumentVector = Vorsk::RefCountVector<WebDocument>;

class CRAWLERS_EXPORT WebDownloaderCallInterface : public Vorsk::RefCounted {
public:
    // Queues documents in the vector's order; one whose URI is not valid is
    // left out.
    virtual void AddDocumentToDownload(const WebDocumentVector& documents) = 0;
    virtual void AddDocumentToDownload(const WebDocumentPtr& document) = 0;
    virtual void ConfigChanged(const WebDownloaderConfig& config) = 0;
    // Moves every queued document, in queue order, behind those of the
    // vector.
    virtual void GetUnprocessedDocuments(WebDocumentVector& documents) = 0;
    virtual void Pause() = 0;
    virtual void Resume() = 0;
    virtual void Shutdown() = 0;

protected:
    WebDownloaderCallInterface() = default;
    ~WebDownloaderCallInterface() override = default;
};

// Bounds of one document's download.
struct CRAWLERS_EXPORT WebDownloadLimits {
    // Bytes of a body; a body reaching it is a failed download.
    std::uint64_t maxBodySize = 128ull * 1024 * 1024;
    // Seconds one document may take, all attempts included, whatever its
    // source allows.
    std::uint32_t documentSeconds = 1800;
};

class CRAWLERS_EXPORT WebDownloader : public WebDownloaderCallInterface {
public:
    using Limits = WebDownloadLimits;

    static constexpr const char* WORKER_THREAD_NAME = "WebDownloader: DownloadFunc";

    // The comment of a download that failed with a network error: the
    // error's text, or message 45 naming `uri` when it has none, after
    // "(<status>) " when the server answered with a status.
    static std::u16string FailureComment(const std::u16string& errorText, std::int32_t statusCode,
                                         const std::u16string& uri);

    // Starts NbDownloadThreads workers. `crawler` must outlive the
    // downloader.
    WebDownloader(WebCrawlerCallInterface* crawler, const WebDownloaderConfig& config,
                  const Vorsk::SmartPtr<Vorsk::LogCallInterface>& log,
                  const Vorsk::SmartPtr<Vorsk::LogCallInterface>& secondLog, const Limits& limits = Limits());
    WebDownloader(const WebDownloader&) = delete;
    WebDownloader& operator=(const WebDownloader&) = delete;
    // Shuts down first unless Shutdown ran.
    ~WebDownloader() override;

    void AddDocumentToDownload(const WebDocumentVector& documents) override;
    void AddDocumentToDownload(const WebDocumentPtr& document) override;
    void ConfigChanged(const WebDownloaderConfig& config) override;
    void GetUnprocessedDocuments(WebDocumentVector& documents) override;
    void Pause() override;
    void Resume() override;
    void Shutdown() override;

    // Ends at once the transfers of the source's documents in progress:
    // they go back to the queue, whose next pass decides their fate (a
    // paused source's are handed back to the crawler).
    void AbortTransfers(const SourceKey& source);

    // The workers one host may hold while others wait, of `threads`: half
    // of them, and at least one.
    static std::uint32_t HostShare(std::uint32_t threads);

    // The running workers' threads and the retired ones not yet reaped.
    std::size_t NbWorkers() const;
    std::size_t NbRetiringWorkers() const;
    std::vector<std::string> WorkerNames() const;
    std::size_t QueueSize() const;
    // The sites of the queued documents ("scheme://host:port", empty for
    // an address without one), in queue order.
    std::vector<std::u16string> QueuedHosts() const;
    // The site a document's address is of: "scheme://host:port", the port
    // always written; empty for an address without a host.
    static std::u16string SiteOf(const std::u16string& uri);
    bool IsPaused() const { return m_Paused; }
    // The host limiter's limit of simultaneous connections to one host:
    // NbSimultaneousConnection, within the host share of the workers.
    std::uint32_t ConnectionLimit() const { return m_HostLimiter.Limit(); }
    // The folder of the workers' spill and cookie files.
    const std::string& PrivateDirectory() const { return m_PrivateDirectory; }

private:
    friend class DownloadFunc;

    struct QueueEntry {
        // The document's site and its source, whose shares it counts for.
        std::u16string host;
        std::u16string group;
        WebDocumentPtr document;
    };
    // Decreasing priority; equal keys keep their insertion order.
    using Queue = std::multimap<std::int32_t, QueueEntry, std::greater<std::int32_t>>;

    struct Worker {
        Vorsk::SmartPtr<DownloadFunc> function;
        std::unique_ptr<VorskThread::Thread> thread;
    };

    // Under m_QueueLock.
    void Enqueue(const WebDocumentPtr& document, const std::u16string& host);
    void SignalWork();
    // Documents of these sites and sources were queued: when no worker
    // waits, workers that hold slots beyond the share of another site or
    // source give them up, one for each such document.
    void ReclaimBorrowedWorkers(const std::vector<std::pair<std::u16string, std::u16string>>& queued);
    // The share group of a document: its source's key as text.
    static std::u16string GroupOf(const WebDocument& document);
    // Under m_WorkersLock.
    void UpdateNbDownloadThreads();

    WebDownloaderConfig m_Config;
    mutable VorskThread::ReadWriteSemaphore m_ConfigLock;
    HostConnectionLimiter m_HostLimiter;
    mutable VorskThread::CriticalSection m_QueueLock{4000};
    mutable VorskThread::CriticalSection m_WorkersLock{4000};
    std::unique_ptr<VorskNetwork::InternetConfig> m_InternetConfig;
    Queue m_DownloadQueue;
    std::uint32_t m_NbWantedWorkers = 1;
    VorskThread::Event m_WorkEvent{true, false};
    VorskThread::CriticalSection m_WorkEventLock{4000};
    std::atomic<bool> m_Paused{false};
    WebCrawlerCallInterface* m_Crawler;
    // The workers waiting for work (or for a pause to end).
    std::atomic<std::uint32_t> m_IdleWorkers{0};
    Vorsk::SmartPtr<Vorsk::LogCallInterface> m_Log;
    Vorsk::SmartPtr<Vorsk::LogCallInterface> m_SecondLog;
    std::atomic<bool> m_ShuttingDown{false};
    RobotsCache m_RobotsCache;
    Limits m_Limits;
    std::string m_PrivateDirectory;
    std::vector<Worker> m_Workers;
    std::vector<Worker> m_RetiringWorkers;
};

} // namespace Tolvan
