/*
 * Runs a pool of worker threads that download documents from a queue keyed by their source's
 * priority. Adding documents queues them, wakes the workers and, if none is idle, may abort
 * transfers that hold more than their fair share of the pool. A configuration change adjusts the
 * shared network settings, the host limits and the number of workers, and surplus workers retire
 * without being waited for. The queue, the workers and the configuration each have a lock of their
 * own, and Shutdown has to end all workers before the object's members go away.
 */
#include <Crawlers/WebDownloader.h>

#include "DownloadFunc.h"

#include <Crawlers/WebURIFunctions.h>

#include <Platform/RuntimeDirectory.h>
#include <VorskNetworkHelper/VorskNetworkExceptions.h>
#include <VorskNetworkProtocol/VorskInternetConfig.h>

#include <algorithm>
#include <utility>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <system_error>
#include <unistd.h>

namespace Tolvan {

namespace {

// The connection time-out of the shared settings; each download sets its
// source's own.
constexpr std::int32_t DEFAULT_CONNECTION_TIMEOUT = 10;

// A new folder of mode 0700 under `parent` (or the user's private temporary
// folder), made exclusively: no other user can plant files in it.
std::string MakePrivateDirectory(const std::string& parent)
{
    std::string base = parent;
    if (base.empty()) {
        const int error = Platform::TempDirectory(base);
        if (error != 0)
            throw std::system_error(error, std::generic_category(), "no private temporary folder");
    }
    // "/data/tmp//" becomes "/data/tmp", while a lone "/" is kept.
    while (base.size() > 1 && (base.back() == '/' || base.back() == '\\'))
        base.pop_back();
    std::filesystem::create_directories(base);
    std::string pattern = base + "/kyto-web-" + std::to_string(getpid()) + "-XXXXXX";
    // mkdtemp writes the name it chose over the X's, so `pattern` holds the real path afterwards.
    if (mkdtemp(pattern.data()) == nullptr)
        throw std::system_error(errno, std::generic_category(), "cannot create a folder under " + base);
    return pattern;
}

} // namespace

std::uint32_t WebDownloader::HostShare(std::uint32_t threads)
{
    // Half of the threads, but at least one: 9 threads give 4, and 1 or 0 threads give 1.
    return std::max<std::uint32_t>(1, threads / 2);
}

WebDownloader::WebDownloader(WebCrawlerCallInterface* crawler, const WebDownloaderConfig& config,
                             const Vorsk::SmartPtr<Vorsk::LogCallInterface>& log,
                             const Vorsk::SmartPtr<Vorsk::LogCallInterface>& secondLog, const Limits& limits)
    : m_Config(config), m_HostLimiter(config.NbSimultaneousConnection()),
      m_InternetConfig(std::make_unique<VorskNetwork::InternetConfig>(config.AgentName(), config.ProxyServer(),
                                                                      config.ProxyPort(), config.ProxyUserName(),
                                                                      config.ProxyPassword(),
                                                                      DEFAULT_CONNECTION_TIMEOUT)),
      m_Crawler(crawler), m_Log(log), m_SecondLog(secondLog), m_RobotsCache(RobotsCache::DEFAULT_CAPACITY),
      m_Limits(limits), m_PrivateDirectory(MakePrivateDirectory(config.TempDirectory()))
{
    m_InternetConfig->ProxyExclusions(config.ProxyExclusions());
    // This starts the worker threads, which use this object, so it stays the last step of
    // construction.
    ConfigChanged(m_Config);
}

WebDownloader::~WebDownloader()
{
    // Skipped when Shutdown was already called. Either way the workers have ended before the
    // crawler pointer is cleared and their folder is deleted.
    if (!m_ShuttingDown)
        Shutdown();
    m_Crawler = nullptr;
    std::error_code ignored;
    // The overload with an error code is used so that a file that cannot be deleted does not throw
    // out of the destructor.
    std::filesystem::remove_all(m_PrivateDirectory, ignored);
}

void WebDownloader::SignalWork()
{
    VorskThread::CriticalSectionLock lock(m_WorkEventLock);
    m_WorkEvent.Set();
}

std::u16string WebDownloader::SiteOf(const std::u16string& uri)
{
    std::u16string host;
    GetURIServerName(uri, host);
    if (host.empty())
        return host;
    try {
        // A URI that cannot be parsed falls back to the plain server name, so the document still
        // counts towards some site.
        return RobotsAuthority(VorskNetwork::URI(uri));
    } catch (const VorskNetwork::NetworkInvalidURIException&) {
        return host;
    }
}

std::u16string WebDownloader::GroupOf(const WebDocument& document)
{
    const SourceKey key = document.GetSourceKey();
    const auto text = [](std::uint16_t part) {
        const std::string digits = std::to_string(part);
        return std::u16string(digits.begin(), digits.end());
    };
    // Ids 1, 2 and 3 give "1/2/3"; the slashes keep 1, 23 apart from 12, 3.
    return text(key.GetPhysicalIndexID()) + u"/" + text(key.GetCollectionID()) + u"/" + text(key.GetSourceID());
}

void WebDownloader::Enqueue(const WebDocumentPtr& document, const std::u16string& host)
{
    // The caller holds m_QueueLock. The source's information is locked as well while its priority
    // is read, and a later change of priority does not move an entry already queued.
    const ISInfoReadLocker locker(document->GetISInfo());
    m_DownloadQueue.emplace(static_cast<std::int32_t>(locker->source->Priority()),
                            QueueEntry{host, GroupOf(*document), document});
}

void WebDownloader::AddDocumentToDownload(const WebDocumentPtr& document)
{
    // Worked out before the lock is taken, so that parsing does not hold up the workers at the
    // queue.
    const std::u16string host = SiteOf(document->URI());
    {
        VorskThread::CriticalSectionLock lock(m_QueueLock);
        Enqueue(document, host);
    }
    SignalWork();
    // Comes after the document is queued, since a worker freed earlier could find nothing to take.
    ReclaimBorrowedWorkers({{host, GroupOf(*document)}});
}

void WebDownloader::AddDocumentToDownload(const WebDocumentVector& documents)
{
    std::vector<std::pair<std::u16string, std::u16string>> queued;
    {
        VorskThread::CriticalSectionLock lock(m_QueueLock);
        for (const WebDocumentPtr& document : documents) {
            try {
                std::u16string host = SiteOf(document->URI());
                Enqueue(document, host);
                // Only documents that reached the queue are counted when workers are reclaimed.
                queued.emplace_back(std::move(host), GroupOf(*document));
            } catch (const VorskNetwork::NetworkInvalidURIException&) {
            }
        }
        SignalWork();
    }
    ReclaimBorrowedWorkers(queued);
}

void WebDownloader::ReclaimBorrowedWorkers(const std::vector<std::pair<std::u16string, std::u16string>>& queued)
{
    // A worker that waits takes the new documents itself.
    if (queued.empty() || m_IdleWorkers.load() > 0)
        return;
    VorskThread::CriticalSectionLock lock(m_WorkersLock);
    std::size_t reclaimed = 0;
    for (Worker& worker : m_Workers) {
        DownloadFunc::BorrowedSlot held;
        if (!worker.function->HoldsBorrowedSlot(held))
            continue;
        // One worker for each new document that the share it holds beyond
        // keeps waiting: of another site when the slot is beyond its site's
        // share, of another source when it is beyond its source's. The
        // freed worker takes, of what may go, the document whose source and
        // site have the fewest workers.
        const auto others = static_cast<std::size_t>(std::count_if(queued.begin(), queued.end(), [&](const auto& at) {
            return (held.beyondHostShare && at.first != held.host) ||
                   (held.beyondGroupShare && at.second != held.group);
        }));
        // The count runs across all workers. If two of three new documents could use the freed
        // slots, the first two such workers are aborted and a third goes on.
        if (reclaimed >= others)
            continue;
        // Ends the transfer only; the worker stays in the pool.
        worker.function->AbortConnection();
        ++reclaimed;
    }
}

void WebDownloader::ConfigChanged(const WebDownloaderConfig& config)
{
    {
        VorskThread::WriteLockScope lock(m_ConfigLock);
        // The constructor passes m_Config itself, which needs no copy.
        if (&config != &m_Config)
            m_Config = config;
        // The network settings change under the same write lock as m_Config, so a reader holding
        // that lock finds the two in agreement.
        m_InternetConfig->AgentName(m_Config.AgentName());
        m_InternetConfig->ProxyServer(m_Config.ProxyServer());
        m_InternetConfig->ProxyPort(m_Config.ProxyPort());
        m_InternetConfig->ProxyUserName(m_Config.ProxyUserName());
        m_InternetConfig->ProxyPassword(m_Config.ProxyPassword());
        m_InternetConfig->ProxyExclusions(m_Config.ProxyExclusions());
    }
    m_HostLimiter.SetLimit(config.NbSimultaneousConnection());
    m_HostLimiter.SetShare(HostShare(config.NbDownloadThreads()));
    VorskThread::CriticalSectionLock lock(m_WorkersLock);
    m_NbWantedWorkers = config.NbDownloadThreads();
    // Needs m_WorkersLock, taken just above, and the new target. The priority is set after it so
    // that workers started here get it too.
    UpdateNbDownloadThreads();
    for (Worker& worker : m_Workers)
        worker.thread->Priority(config.DownloadThreadsPriority());
}

void WebDownloader::UpdateNbDownloadThreads()
{
    bool retired = false;
    while (m_Workers.size() > m_NbWantedWorkers) {
        m_Workers.back().function->RequestQuit();
        // Moved aside rather than destroyed, because destroying the thread object would wait for
        // its current download.
        m_RetiringWorkers.push_back(std::move(m_Workers.back()));
        m_Workers.pop_back();
        retired = true;
    }
    // Signalled after the quit requests, so that a worker woken from its wait already finds its
    // own.
    if (retired)
        SignalWork();
    while (m_Workers.size() < m_NbWantedWorkers) {
        Worker worker;
        worker.function = Vorsk::SmartPtr<DownloadFunc>(new DownloadFunc(*this));
        // Two smart pointers are built on the same raw pointer, which works only because the
        // reference count lives in the object itself.
        worker.thread = std::make_unique<VorskThread::Thread>(
            WORKER_THREAD_NAME, Vorsk::SmartPtr<VorskThread::Function>(worker.function.Get()));
        worker.thread->Run();
        m_Workers.push_back(std::move(worker));
    }
    for (auto it = m_RetiringWorkers.begin(); it != m_RetiringWorkers.end();) {
        // Retired workers that have ended are dropped here; the rest stay until the next call or
        // Shutdown.
        if (it->thread->Join(1))
            it = m_RetiringWorkers.erase(it);
        else
            ++it;
    }
}

void WebDownloader::GetUnprocessedDocuments(WebDocumentVector& documents)
{
    VorskThread::CriticalSectionLock lock(m_QueueLock);
    // Appends to what the caller already has. Copying and clearing under one lock means that no
    // worker can take a document that is also returned here.
    documents.reserve(documents.size() + m_DownloadQueue.size());
    for (const auto& [priority, entry] : m_DownloadQueue)
        documents.push_back(entry.document);
    m_DownloadQueue.clear();
}

void WebDownloader::Pause()
{
    // Sets the flag only; nothing here aborts a transfer that is under way.
    m_Paused = true;
}

void WebDownloader::Resume()
{
    m_Paused = false;
    // Wakes the workers after the flag is cleared, so they do not see the pause again.
    SignalWork();
}

void WebDownloader::AbortTransfers(const SourceKey& source)
{
    VorskThread::CriticalSectionLock lock(m_WorkersLock);
    // A retiring worker may still be busy with its last document, so both lists are searched.
    for (std::vector<Worker>* workers : {&m_Workers, &m_RetiringWorkers}) {
        for (Worker& worker : *workers) {
            if (worker.function->IsHandling(source))
                worker.function->AbortConnection();
        }
    }
}

void WebDownloader::Shutdown()
{
    // Set before the signal so that a woken worker finds it.
    m_ShuttingDown = true;
    SignalWork();
    VorskThread::CriticalSectionLock lock(m_WorkersLock);
    for (Worker& worker : m_Workers)
        worker.function->AbortConnection();
    // A worker already on its way out is given a short time to end by itself before its connection
    // is cut.
    for (Worker& worker : m_RetiringWorkers) {
        if (!worker.thread->Join(1))
            worker.function->AbortConnection();
    }
    // Each thread object's destruction waits for its thread to end.
    m_Workers.clear();
    // Both lists are cleared with m_WorkersLock held, so a worker must not need that lock in order
    // to end, or the two would wait for each other.
    m_RetiringWorkers.clear();
}

std::size_t WebDownloader::NbWorkers() const
{
    VorskThread::CriticalSectionLock lock(m_WorkersLock);
    // Retiring workers are not counted, although they may still be running.
    return m_Workers.size();
}

std::size_t WebDownloader::NbRetiringWorkers() const
{
    VorskThread::CriticalSectionLock lock(m_WorkersLock);
    return m_RetiringWorkers.size();
}

std::vector<std::string> WebDownloader::WorkerNames() const
{
    VorskThread::CriticalSectionLock lock(m_WorkersLock);
    std::vector<std::string> names;
    for (const Worker& worker : m_Workers)
        names.push_back(worker.thread->GetName());
    return names;
}

std::size_t WebDownloader::QueueSize() const
{
    VorskThread::CriticalSectionLock lock(m_QueueLock);
    return m_DownloadQueue.size();
}

std::vector<std::u16string> WebDownloader::QueuedHosts() const
{
    VorskThread::CriticalSectionLock lock(m_QueueLock);
    std::vector<std::u16string> hosts;
    // One entry per queued document, in queue order, so a host with several documents appears
    // several times.
    for (const auto& [priority, entry] : m_DownloadQueue)
        hosts.push_back(entry.host);
    return hosts;
}

} // namespace Tolvan
