#pragma once
// The runtime record of one registered web source, through which every
// document in flight reaches its source, and the counted holders of its
// locks.
//
// Every document in flight holds a counted reference to its source's
// record. A change of the source replaces the record and marks the old one
// retired; holders of a retired record see it and drop their work.
//
// Locks: `lock` (recursive reader-writer) guards `source` and the record's
// replacement: the dispatcher, the download workers and the crawler's walks
// read under it, source registrations write. `refreshLock` serialises every
// change of `refreshRecord` and of its status in the source-information
// database. `state` and `retired` are atomic, so a reader may look at them
// under the read lock while a refresh changes them under `refreshLock`.

#include <Crawlers/CrawlersExport.h>
#include <Crawlers/WebCrawlerInformationSource.h>
#include <Crawlers/WebRefreshInfo.h>

#include <CrawlersEngine/SourceInfoDB.h>

#include <VorskBase/VorskSmartPtr.h>
#include <VorskCore/VorskDateTime.h>
#include <VorskMem/VorskCriticalSection.h>
#include <VorskThread/VorskReadWriteSemaphore.h>

#include <atomic>
#include <cstdint>

namespace Tolvan {

class CRAWLERS_EXPORT ISInfo : public Vorsk::RefCounted {
public:
    enum State : std::uint32_t {
        Idle = 0,
        // A refresh of refresh type 1.
        Refreshing = 1,
        // A refresh of another type.
        FullRefreshing = 2,
        RefreshPaused = 3,
    };
    enum Retired : std::uint32_t {
        Live = 0,
        // Replaced by ModifySource.
        Modified = 1,
        // Removed by RemoveSource.
        Removed = 2,
    };

    ISInfo(std::uint32_t state, const SourceInfoDB::RefreshInfoRecordPtr& refreshRecord,
           const WebCrawlerInformationSourcePtr& source);
    ISInfo(const ISInfo&) = delete;
    ISInfo& operator=(const ISInfo&) = delete;
    ~ISInfo() override;

    std::atomic<std::uint32_t> state;
    VorskThread::ReadWriteSemaphore lock;
    // Set by the crawler's PreCommit.
    Vorsk::DateTime lastPreCommit;
    VorskThread::CriticalSection refreshLock{4000};
    // The source's current refresh record; empty when no refresh runs.
    SourceInfoDB::RefreshInfoRecordPtr refreshRecord;
    WebCrawlerInformationSourcePtr source;
    std::atomic<std::uint32_t> retired{Live};
    // Addresses the current refresh queued in the to-download table, and
    // whether the bound on them was logged; carried to the replacing record.
    std::atomic<std::uint64_t> queuedURIs{0};
    std::atomic<bool> queueLimitLogged{false};
    // The refresh cursor of a source without a status record (under
    // `refreshLock`); a source with one keeps it there.
    WebRefreshInfo cursor;
};

using ISInfoPtr = Vorsk::SmartPtr<ISInfo>;

// Holds a record's `lock` for reading, and a counted reference to the
// record, until it goes. Lockers are counted too, so a walk may keep
// several in a list; a locker is released on the thread that took it.
// A cleared locker holds nothing: its source is gone.
class CRAWLERS_EXPORT ISInfoReadLocker : public Vorsk::RefCounted {
public:
    explicit ISInfoReadLocker(const ISInfoPtr& info);
    ISInfoReadLocker(const ISInfoReadLocker&) = delete;
    ISInfoReadLocker& operator=(const ISInfoReadLocker&) = delete;
    ~ISInfoReadLocker() override;

    // Empty once Clear ran.
    const ISInfoPtr& Get() const { return m_Info; }
    ISInfo* operator->() const { return m_Info.Get(); }
    ISInfo& operator*() const { return *m_Info; }
    bool Empty() const { return m_Info.IsNull(); }

    // Moves the locker to another record: the new record's read lock is
    // taken before the old one's is released (an empty locker only takes
    // it).
    void Reset(const ISInfoPtr& info);
    // Releases the read lock and the reference: the locker becomes empty.
    // (Not named Release: that is the reference count's.)
    void Clear();

private:
    ISInfoPtr m_Info;
};

// Holds a record's `lock` for writing (waiting for every reader).
class CRAWLERS_EXPORT ISInfoWriteLocker : public Vorsk::RefCounted {
public:
    explicit ISInfoWriteLocker(const ISInfoPtr& info);
    ISInfoWriteLocker(const ISInfoWriteLocker&) = delete;
    ISInfoWriteLocker& operator=(const ISInfoWriteLocker&) = delete;
    ~ISInfoWriteLocker() override;

    const ISInfoPtr& Get() const { return m_Info; }
    ISInfo* operator->() const { return m_Info.Get(); }

private:
    ISInfoPtr m_Info;
};

// Holds a record's `refreshLock`.
class CRAWLERS_EXPORT ISInfoRefreshLocker : public Vorsk::RefCounted {
public:
    explicit ISInfoRefreshLocker(const ISInfoPtr& info);
    ISInfoRefreshLocker(const ISInfoRefreshLocker&) = delete;
    ISInfoRefreshLocker& operator=(const ISInfoRefreshLocker&) = delete;
    ~ISInfoRefreshLocker() override;

    const ISInfoPtr& Get() const { return m_Info; }
    ISInfo* operator->() const { return m_Info.Get(); }

private:
    ISInfoPtr m_Info;
};

using ISInfoReadLockerPtr = Vorsk::SmartPtr<ISInfoReadLocker>;

} // namespace Tolvan
