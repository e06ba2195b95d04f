#pragma once
// The file crawler's live indexing eyes: watches the starting folders of
// the sources whose live indexing is on (through the directory observer's
// inotify layer), holds each change until its path has been quiet for the
// settle delay (10 s), then hands it to the crawler's HandleObserverEvent.
// A burst of changes to one path is one delivery: a later change of the
// same watch and path replaces an earlier one, whatever their kinds, and
// starts the quiet period again. Settled changes go out in watch id, then
// path order, one at a time, from the cache thread "FileObserver:
// ThreadEventCache", which wakes every wake-up period (5 s). Once creations
// or modifications have been delivered, one commit is asked of the
// dispatcher at the first wake-up that finds the cache empty.
//
// Lost changes: the directory observer reports a queue overflow as an
// empty batch. Every watched (source, starting URI) is then rescanned once,
// at the next wake-up: a refresh of the starting folder queued with leave
// to wait, so a burst of overflows leaves one waiting rescan per watch.
//
// The clock is CLOCK_MONOTONIC in milliseconds (64 bits); clock, settle
// delay and wake-up period can be set (tests), and ProcessCache runs one
// wake-up's work on the calling thread.
//
// Locks: the cache lock (pending changes, commit debt, rescans) is never
// held while the crawler is called or the watch-table lock is taken; the
// watch-table lock is held for reading across one batch's deliveries and
// for writing by StartObserving, StopObserving and ShutDown, which raise
// the stop flags first so a delivery in progress ends early. Errors of a
// watch are delivered like changes; turning the source's live indexing off
// waits until the batch's delivery is over and its read lock released.

#include <Crawlers/CrawlersExport.h>

#include <Tolvan/SourceKey.h>
#include <VorskBase/VorskRefCount.h>
#include <VorskBase/VorskSmartPtr.h>
#include <VorskFile/VorskObserverCallInterface.h>
#include <VorskFile/VorskPath.h>
#include <VorskMem/VorskCriticalSection.h>
#include <VorskThread/VorskEventSemaphore.h>
#include <VorskThread/VorskReadWriteSemaphore.h>
#include <VorskThread/VorskThread.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace VorskWindows {
class WinNTDirectoryObserver;
}

namespace Tolvan {

class FileCrawler;

struct CRAWLERS_EXPORT FileObserverEvent : public Vorsk::RefCounted {
    enum EventType : std::int32_t {
        FILE_CREATED = 0,
        FILE_MODIFIED = 1,
        DIRECTORY_CREATED = 2,
        PATH_DELETED = 3,
        ERROR_OCCURED = 4,
    };

    FileObserverEvent(const VorskFile::PathT<char16_t>& path, EventType type, std::int32_t watchId,
                      const std::u16string& text)
        : Path(path), Type(type), WatchId(watchId), Text(text)
    {
    }

    VorskFile::PathT<char16_t> Path;
    EventType Type;
    std::int32_t WatchId;
    // The system's text of an ERROR_OCCURED; empty otherwise.
    std::u16string Text;
};

using FileObserverEventPtr = Vorsk::SmartPtr<FileObserverEvent>;

class CRAWLERS_EXPORT FileObserver : public VorskFile::ObserverCallInterface {
public:
    using Clock = std::function<std::int64_t()>;

    static constexpr std::int64_t SETTLE_DELAY = 10000;
    static constexpr std::uint32_t WAKE_UP_PERIOD = 5000;

    // Starts nothing. The crawler outlives the observer's work (ShutDown).
    explicit FileObserver(FileCrawler* crawler);
    // ShutDown.
    ~FileObserver() override;

    // The receiver's thread and the cache thread; again only after ShutDown.
    void Start();
    // No more callbacks and deliveries; every watch detached, the tables and
    // the pending changes emptied. Harmless twice.
    void ShutDown();

    // Watches the starting URI's folder (its subtree with `recursive`).
    // The directory observer's WindowsException passes on, recording
    // nothing. A (source, URI) watched already keeps its first watch.
    void StartObserving(const std::u16string& uri, bool recursive, const SourceKey& key);
    // Ends the source's watches: nothing pending for them is delivered, and
    // a delivery running for the source sees its stop flag set.
    void StopObserving(const SourceKey& key);
    // Drops every pending change.
    void ClearEventCache();

    // An empty batch (changes were lost) owes every watch a rescan.
    void EventsOccurred(const std::vector<VorskFile::DeviceEvent>& events) override;
    void FileCreated(const VorskFile::PathT<char16_t>& path, std::int32_t watchId) override;
    void FileModified(const VorskFile::PathT<char16_t>& path, std::int32_t watchId) override;
    void DirectoryCreated(const VorskFile::PathT<char16_t>& path, std::int32_t watchId) override;
    void PathDeleted(const VorskFile::PathT<char16_t>& path, std::int32_t watchId) override;
    void ErrorOccured(const VorskFile::PathT<char16_t>& path, std::int32_t watchId,
                      const std::u16string& message) override;

    // One wake-up's work: the commit owed, the rescans owed, and the
    // delivery of what has settled.
    void ProcessCache();

    // ---- Settings and inspection (tests) ----
    void SetClock(Clock clock);
    void SetSettleDelay(std::int64_t milliseconds) { m_SettleDelay = milliseconds; }
    void SetWakeUpPeriod(std::uint32_t milliseconds) { m_WakeUpPeriod = milliseconds; }
    std::int64_t Now() const;
    std::size_t PendingEvents() const;
    // How many rescans of a watch were queued since the start.
    std::uint32_t RescansQueued() const { return m_RescansQueued; }
    // The id of a watch; -1 when the (source, URI) is not watched.
    std::int32_t WatchId(const SourceKey& key, const std::u16string& uri) const;
    // The watched (source, URI) pairs.
    std::vector<std::pair<SourceKey, std::u16string>> Watches() const;
    VorskWindows::WinNTDirectoryObserver& DirectoryObserver() { return *m_DirectoryObserver; }

private:
    struct Pending {
        FileObserverEventPtr event;
        // When its watch and path last changed (ms).
        std::int64_t stamp;
    };
    using EventKey = std::pair<std::int32_t, std::u16string>;
    using WatchKey = std::pair<SourceKey, std::u16string>;

    void Record(const VorskFile::PathT<char16_t>& path, FileObserverEvent::EventType type, std::int32_t watchId,
                const std::u16string& text);
    void* ThreadEventCache(void*);

    FileCrawler* m_Crawler;
    std::map<WatchKey, std::int32_t> m_WatchesBySource;
    std::map<std::int32_t, WatchKey> m_WatchesById;
    std::map<SourceKey, std::unique_ptr<std::atomic<bool>>> m_StopFlags;
    std::map<EventKey, Pending> m_Pending;
    // Watches detached since the start: their late reports are dropped.
    // Ids are never reused: the set holds one number per watch ever ended.
    std::set<std::int32_t> m_DetachedIds;
    std::atomic<std::int64_t> m_SettleDelay{SETTLE_DELAY};
    std::atomic<std::uint32_t> m_WakeUpPeriod{WAKE_UP_PERIOD};
    bool m_CommitOwed = false;
    bool m_RescanOwed = false;
    std::atomic<std::uint32_t> m_RescansQueued{0};
    Vorsk::RefCount<VorskThread::Thread> m_CacheThread;
    std::atomic<bool> m_CacheStop{false};
    mutable VorskThread::CriticalSection m_CacheLock{4000};
    VorskThread::EventSemaphore m_WakeUp{false, false};
    std::unique_ptr<VorskWindows::WinNTDirectoryObserver> m_DirectoryObserver;
    mutable VorskThread::ReadWriteSemaphore m_WatchLock;
    mutable VorskThread::CriticalSection m_ClockLock{4000};
    Clock m_Clock;
};

using FileObserverPtr = Vorsk::SmartPtr<FileObserver>;

} // namespace Tolvan
