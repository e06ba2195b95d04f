/*
 * Turns change reports on watched folders into settled events for the crawler. The change
 * callbacks go through Record into m_Pending, and the cache thread runs ProcessCache, which
 * delivers an event once its path has been quiet longer than m_SettleDelay. Watches are kept both
 * by source and address and by watch id, with one stop flag per source, under m_WatchLock; pending
 * events and owed work are under m_CacheLock. Where both are held, m_WatchLock is taken first, so
 * code holding m_CacheLock must not ask for it.
 */
#include <Crawlers/FileObserver.h>

#include <Crawlers/FileCrawler.h>

#include <CommandDispatcher/CommandDispatcherCallInterface.h>
#include <VorskBase/VorskException.h>
#include <VorskNetworkHelper/VorskURI.h>
#include <VorskWindows/VorskWinNTDirectoryObserver.h>

#include <time.h>

#include <algorithm>
#include <set>

namespace Tolvan {

namespace FileCrawling {
namespace {

std::int64_t MonotonicMilliseconds()
{
    // Unaffected by changes of the wall clock, which would otherwise settle events too early or
    // too late. 12 s and 345678901 ns give 12345 ms.
    struct timespec now {};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<std::int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

} // namespace
} // namespace FileCrawling

FileObserver::FileObserver(FileCrawler* crawler)
    : m_Crawler(crawler), m_DirectoryObserver(new VorskWindows::WinNTDirectoryObserver())
{
}

FileObserver::~FileObserver()
{
    // ShutDown must come first: it detaches through m_DirectoryObserver, and the cache thread uses
    // m_Crawler until it has ended.
    ShutDown();
    m_DirectoryObserver.reset();
    m_Crawler = nullptr;
}

void FileObserver::SetClock(Clock clock)
{
    VorskThread::CriticalSectionLock lock(m_ClockLock);
    m_Clock = std::move(clock);
}

std::int64_t FileObserver::Now() const
{
    VorskThread::CriticalSectionLock lock(m_ClockLock);
    // A clock given to SetClock runs under m_ClockLock, and in ProcessCache under m_CacheLock as
    // well, so it must not wait for anything that needs either.
    return m_Clock ? m_Clock() : FileCrawling::MonotonicMilliseconds();
}

// Does nothing while a thread exists. After ShutDown it can start again, but m_CacheStop must be
// cleared before the thread runs, or its loop would end at once.
void FileObserver::Start()
{
    if (!m_CacheThread.IsNull())
        return;
    ObserverCallInterface::Start();
    m_CacheStop = false;
    m_CacheThread = Vorsk::RefCount<VorskThread::Thread>(new VorskThread::Thread(
        "FileObserver: ThreadEventCache", VorskThread::MakeFunction(this, &FileObserver::ThreadEventCache)));
    m_CacheThread->Run();
}

// Silences the watches first and ends the thread last. The ids are marked as detached before
// m_Pending is cleared, so a late report cannot fill it again. The detaching itself is done with
// no lock held.
void FileObserver::ShutDown()
{
    ObserverCallInterface::Shutdown();
    std::vector<std::int32_t> ids;
    {
        VorskThread::ReadLockScope lock(m_WatchLock);
        for (const auto& [watch, id] : m_WatchesBySource)
            ids.push_back(id);
        // A delivery in progress ends early.
        for (const auto& [key, flag] : m_StopFlags)
            *flag = true;
    }
    {
        VorskThread::CriticalSectionLock cache(m_CacheLock);
        m_DetachedIds.insert(ids.begin(), ids.end());
    }
    for (const std::int32_t id : ids)
        m_DirectoryObserver->DetachObserver(id);
    {
        VorskThread::CriticalSectionLock cache(m_CacheLock);
        m_Pending.clear();
        m_RescanOwed = false;
    }
    m_CacheStop = true;
    {
        VorskThread::WriteLockScope lock(m_WatchLock);
        m_WatchesBySource.clear();
        m_WatchesById.clear();
        m_StopFlags.clear();
    }
    // Ends the thread's wait, so that it sees m_CacheStop now and not only after m_WakeUpPeriod.
    m_WakeUp.Post();
    // The last reference waits for the thread to end.
    m_CacheThread = Vorsk::RefCount<VorskThread::Thread>();
}

void FileObserver::StartObserving(const std::u16string& uri, bool recursive, const SourceKey& key)
{
    VorskFile::PathT<char16_t> path;
    VorskNetwork::URI(uri, true, true).GetPath(path);
    // The id exists only once the observer is attached, so whether the address was watched already
    // is decided afterwards, by the emplace below.
    const std::int32_t id = m_DirectoryObserver->AttachObserver(path.FullPath(), recursive,
                                                                 Vorsk::SmartPtr<VorskFile::ObserverCallInterface>(this));
    bool kept;
    {
        VorskThread::WriteLockScope lock(m_WatchLock);
        kept = m_WatchesBySource.emplace(WatchKey(key, uri), id).second;
        if (kept) {
            m_WatchesById.emplace(id, WatchKey(key, uri));
            // One flag serves all watches of a source; a further address finds the flag there and
            // leaves it as it is.
            auto& flag = m_StopFlags[key];
            if (!flag)
                flag = std::make_unique<std::atomic<bool>>(false);
        }
    }
    // Watched already: the first watch stays, the second would double every
    // change.
    if (!kept) {
        {
            VorskThread::CriticalSectionLock cache(m_CacheLock);
            m_DetachedIds.insert(id);
            std::erase_if(m_Pending, [id](const auto& entry) { return entry.first.first == id; });
        }
        m_DirectoryObserver->DetachObserver(id);
    }
}

// Raising the flag needs only the read lock, so it reaches a delivery in progress, which the write
// lock at the end then waits for. The ids are marked as detached before the detach, so Record
// drops late reports. Calling this from within a delivery would block, as the delivery holds the
// read lock.
void FileObserver::StopObserving(const SourceKey& key)
{
    std::set<std::int32_t> ids;
    {
        VorskThread::ReadLockScope lock(m_WatchLock);
        // The map is ordered by source key first, so the watches of one source lie side by side
        // and the walk can end at the first other key.
        for (auto watch = m_WatchesBySource.lower_bound(WatchKey(key, std::u16string()));
             watch != m_WatchesBySource.end() && watch->first.first == key; ++watch)
            ids.insert(watch->second);
        const auto flag = m_StopFlags.find(key);
        if (flag != m_StopFlags.end())
            *flag->second = true;
    }
    {
        VorskThread::CriticalSectionLock cache(m_CacheLock);
        m_DetachedIds.insert(ids.begin(), ids.end());
        std::erase_if(m_Pending, [&ids](const auto& entry) { return ids.count(entry.first.first) != 0; });
    }
    for (const std::int32_t id : ids)
        m_DirectoryObserver->DetachObserver(id);
    // Waits until a delivery in progress is over.
    VorskThread::WriteLockScope lock(m_WatchLock);
    m_StopFlags.erase(key);
    for (const std::int32_t id : ids)
        m_WatchesById.erase(id);
    std::erase_if(m_WatchesBySource, [&key](const auto& entry) { return entry.first.first == key; });
}

// A commit or rescan that is owed stays owed, and the next ProcessCache carries it out.
void FileObserver::ClearEventCache()
{
    VorskThread::CriticalSectionLock cache(m_CacheLock);
    m_Pending.clear();
}

// Counts pairs of watch and path, not reports: five quick changes of one file are one pending
// event.
std::size_t FileObserver::PendingEvents() const
{
    VorskThread::CriticalSectionLock cache(m_CacheLock);
    return m_Pending.size();
}

// Gives -1 when the source does not watch that address.
std::int32_t FileObserver::WatchId(const SourceKey& key, const std::u16string& uri) const
{
    VorskThread::ReadLockScope lock(m_WatchLock);
    const auto found = m_WatchesBySource.find(WatchKey(key, uri));
    return found != m_WatchesBySource.end() ? found->second : -1;
}

std::vector<std::pair<SourceKey, std::u16string>> FileObserver::Watches() const
{
    VorskThread::ReadLockScope lock(m_WatchLock);
    std::vector<WatchKey> watches;
    for (const auto& [watch, id] : m_WatchesBySource)
        watches.push_back(watch);
    return watches;
}

void FileObserver::EventsOccurred(const std::vector<VorskFile::DeviceEvent>& events)
{
    if (!events.empty()) {
        ObserverCallInterface::EventsOccurred(events);
        return;
    }
    // An empty list names no path to record, so the next ProcessCache rescans every watched folder
    // instead.
    VorskThread::CriticalSectionLock cache(m_CacheLock);
    m_RescanOwed = true;
}

void FileObserver::Record(const VorskFile::PathT<char16_t>& path, FileObserverEvent::EventType type,
                          std::int32_t watchId, const std::u16string& text)
{
    // A path of its own: what the receiver's check cached of the file (its
    // size and date) would be stale by the time the change settles.
    const FileObserverEventPtr event(
        new FileObserverEvent(VorskFile::PathT<char16_t>(path.FullPath()), type, watchId, text));
    const std::int64_t now = Now();
    VorskThread::CriticalSectionLock cache(m_CacheLock);
    // The directory observer may still be reporting a change of a watch
    // that has just been detached: it is dropped, as the detach promised.
    if (m_DetachedIds.count(watchId) != 0)
        return;
    // A newer change replaces the event and the stamp of the older one. A file created at 1000 and
    // modified at 1400 leaves one FILE_MODIFIED event stamped 1400, and the settling time starts
    // over.
    m_Pending[EventKey(watchId, path.FullPath())] = Pending{event, now};
}

void FileObserver::FileCreated(const VorskFile::PathT<char16_t>& path, std::int32_t watchId)
{
    Record(path, FileObserverEvent::FILE_CREATED, watchId, std::u16string());
}

void FileObserver::FileModified(const VorskFile::PathT<char16_t>& path, std::int32_t watchId)
{
    Record(path, FileObserverEvent::FILE_MODIFIED, watchId, std::u16string());
}

void FileObserver::DirectoryCreated(const VorskFile::PathT<char16_t>& path, std::int32_t watchId)
{
    Record(path, FileObserverEvent::DIRECTORY_CREATED, watchId, std::u16string());
}

void FileObserver::PathDeleted(const VorskFile::PathT<char16_t>& path, std::int32_t watchId)
{
    Record(path, FileObserverEvent::PATH_DELETED, watchId, std::u16string());
}

void FileObserver::ErrorOccured(const VorskFile::PathT<char16_t>& path, std::int32_t watchId,
                                const std::u16string& message)
{
    Record(path, FileObserverEvent::ERROR_OCCURED, watchId, message);
}

// One pass in three steps: take the settled events out under the cache lock, deliver them under
// the read lock of the watches, then turn off live indexing and rescan with neither lock held.
void FileObserver::ProcessCache()
{
    std::vector<FileObserverEventPtr> batch;
    bool rescan;
    {
        VorskThread::CriticalSectionLock cache(m_CacheLock);
        // The commit waits for a pass that begins with nothing pending, so a burst of changes
        // shares one commit. An event delivered in this pass is committed in a later one at the
        // earliest.
        if (m_CommitOwed && m_Pending.empty()) {
            m_CommitOwed = false;
            m_Crawler->GetCommandDispatcher()->CommitCurrentTransaction();
        }
        rescan = m_RescanOwed;
        m_RescanOwed = false;
        const std::int64_t now = Now();
        const std::int64_t delay = m_SettleDelay;
        for (auto entry = m_Pending.begin(); entry != m_Pending.end() && !m_CacheStop;) {
            // The comparison is strict: with a delay of 1000, an event stamped 5000 stays at 6000
            // and is taken at 6001.
            if (now - entry->second.stamp > delay) {
                batch.push_back(entry->second.event);
                entry = m_Pending.erase(entry);
            } else {
                ++entry;
            }
        }
    }

    std::vector<SourceKey> turnOff;
    std::vector<WatchKey> rescans;
    {
        VorskThread::ReadLockScope lock(m_WatchLock);
        if (rescan) {
            for (const auto& [watch, id] : m_WatchesBySource)
                rescans.push_back(watch);
        }
        for (const FileObserverEventPtr& event : batch) {
            if (m_CacheStop)
                break;
            // The watch may have gone since the event was taken from the cache; such an event is
            // dropped, as is one whose source is being stopped.
            const auto watch = m_WatchesById.find(event->WatchId);
            if (watch == m_WatchesById.end())
                continue;
            const SourceKey key = watch->second.first;
            const auto flag = m_StopFlags.find(key);
            if (flag == m_StopFlags.end() || *flag->second)
                continue;
            if (event->Type == FileObserverEvent::FILE_CREATED || event->Type == FileObserverEvent::FILE_MODIFIED) {
                VorskThread::CriticalSectionLock cache(m_CacheLock);
                // Set before the event is handled, so the commit is owed even if the handling
                // throws.
                m_CommitOwed = true;
            }
            try {
                // HandleObserverEvent must stay the first operand: after the search, it would no
                // longer be called for the events of a source already in turnOff. The search keeps
                // each source in the list once.
                if (m_Crawler->HandleObserverEvent(event, key, watch->second.second, *flag->second) &&
                    std::find(turnOff.begin(), turnOff.end(), key) == turnOff.end())
                    turnOff.push_back(key);
            } catch (const Vorsk::Exception& error) {
                // One change that could not be handled stops neither the
                // others nor live indexing.
                m_Crawler->Log(error.What(), Vorsk::LogEntryCallInterface::ERROR);
            }
        }
    }
    // Outside the delivery: turning live indexing off stops the source's
    // watches, which waits for the read lock above.
    try {
        for (const SourceKey& key : turnOff)
            m_Crawler->DisableLiveIndexing(key);
        for (const WatchKey& watch : rescans) {
            // Asked again for each folder, so that a shutdown need not wait for all the rescans.
            if (!m_CacheStop) {
                ++m_RescansQueued;
                m_Crawler->RescanWatchedFolder(watch.first, watch.second);
            }
        }
    } catch (const Vorsk::Exception& error) {
        m_Crawler->Log(error.What(), Vorsk::LogEntryCallInterface::ERROR);
    }
}

void* FileObserver::ThreadEventCache(void*)
{
    while (!m_CacheStop) {
        // Returns after m_WakeUpPeriod or on the post from ShutDown; the check that follows keeps
        // a last pass from running after a stop.
        m_WakeUp.Wait(m_WakeUpPeriod);
        if (m_CacheStop)
            break;
        ProcessCache();
    }
    return nullptr;
}

} // namespace Tolvan
