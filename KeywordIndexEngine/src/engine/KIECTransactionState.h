#pragma once
// What the container keeps for its transaction of the whole index: the
// operation pool that fans slice work out, the participants it opens
// while started (documents manager, link graph), the
// commit participants of other components, the documents and slice work
// of the open transaction, and the transaction thread's switches.
//
// Locks (see the container's lock order): CommitLock is written for the
// whole of a commit and read by document operations and by Enable- and
// DisableCommit; ProcessedLock guards ProcessedDocuments and the creation
// of CommitProgress; PendingLock guards PendingSlices and is taken
// innermost; URIStoreLock guards the URI store's records against the
// walks of lookups and deletions.

#include <KeywordIndexEngine/FileSecurityCache.h>
#include <KeywordIndexEngine/KeywordIndexEngineContainer.h>

#include <DocumentsManager/DocumentsManagerCallInterface.h>
#include <LinksRankingEngine/LinksRankingEngine.h>
#include <Tolvan/CommitWrapper.h>
#include <Tolvan/SourceKey.h>

#include <VorskBase/VorskRefCount.h>
#include <VorskCore/VorskLogCallInterface.h>
#include <VorskMem/VorskCriticalSection.h>
#include <VorskThread/VorskEvent.h>
#include <VorskThread/VorskReadWriteSemaphore.h>
#include <VorskThread/VorskThread.h>
#include <VorskThread/VorskThreadPool.h>

#include <atomic>
#include <cstdint>
#include <ctime>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace Tolvan {

// The work queued for one slice id since the last commit. Slices with the
// same id in different physical indexes or mirrors share one entry.
struct SlicePendingInfo {
    // Set when the entry is made and at each waiting-time update (seconds,
    // wall clock, as the waiting rule counts whole seconds).
    std::time_t LastCheck = 0;
    // Seconds counted while the slice's reader was busy.
    std::uint32_t WaitedSeconds = 0;
    // Bytes queued: the streamed size of each document added; 16 per
    // mirror for a deletion.
    std::uint32_t Size = 0;
    // Documents added.
    std::uint32_t Documents = 0;
};

struct KIECTransactionState {
    KIECTransactionState();
    ~KIECTransactionState();

    // ---- The operation pool -------------------------------------------------------
    VorskThread::ThreadPool OperationPool;

    // ---- Participants opened while started (the security cache is the
    // container's own member, shared with the queries) ----------------------------------
    std::unique_ptr<DocumentsManagerNS::DocumentsManagerCallInterface> CachedDocuments;
    // Absent when link ranking is off.
    std::unique_ptr<LinksRankingEngineNS::LinksRankingEngine> LinkGraph;

    // ---- Commit participants of other components, in the order added ---------------------
    std::vector<Vorsk::SmartPtr<CommitWrapper>> CommitWrappers;

    // ---- The open transaction -----------------------------------------------------------
    VorskThread::CriticalSection ProcessedLock{4000};
    ProcessedDocumentSet ProcessedDocuments;
    VorskThread::CriticalSection PendingLock{4000};
    std::map<std::uint16_t, SlicePendingInfo> PendingSlices;

    // ---- Commit switches ------------------------------------------------------------------
    // 1: enabled; 0: disabled; below 0: disabled, and that many attempts
    // were refused since (it stops at -32768).
    std::atomic<std::int16_t> CommitEnableCount{1};
    // Set by Stop before the last commit: every attempt commits, and the URI
    // store begins no new transaction.
    std::atomic<bool> Stopping{false};
    // Set by CommitConfig; read and cleared by the transaction thread.
    std::atomic<bool> CommitRequested{false};
    // Manual reset: wakes the transaction thread.
    VorskThread::Event TransactionEvent{true, false};
    mutable VorskThread::ReadWriteSemaphore CommitLock;
    Vorsk::SmartPtr<Vorsk::LogEntryCallInterface> CommitProgress;
    // "KIEC: TransactionThread", while started read-write.
    Vorsk::RefCount<VorskThread::Thread> TransactionWorker;

    mutable VorskThread::ReadWriteSemaphore URIStoreLock;
};

namespace KIECLocks {

// Holds the container settings' read lock for one scope.
class SettingsReadLock {
public:
    explicit SettingsReadLock(const KeywordIndexEngineContainerConfig& config) : m_Config(config)
    {
        m_Config.ReadLock();
    }
    ~SettingsReadLock() { m_Config.ReadUnlock(); }
    SettingsReadLock(const SettingsReadLock&) = delete;
    SettingsReadLock& operator=(const SettingsReadLock&) = delete;

private:
    const KeywordIndexEngineContainerConfig& m_Config;
};

// Locks the commit wrappers first to last and unlocks those it locked, first
// to last, when it goes.
class CommitWrappersLock {
public:
    explicit CommitWrappersLock(const std::vector<Vorsk::SmartPtr<CommitWrapper>>& wrappers) : m_Wrappers(wrappers)
    {
        for (const auto& wrapper : m_Wrappers) {
            wrapper->Lock();
            ++m_Locked;
        }
    }
    ~CommitWrappersLock()
    {
        for (std::size_t index = 0; index < m_Locked; ++index) {
            try {
                m_Wrappers[index]->Unlock();
            } catch (...) {
                // An unlock that fails cannot undo the commit's outcome; the
                // other participants are still unlocked.
            }
        }
    }
    CommitWrappersLock(const CommitWrappersLock&) = delete;
    CommitWrappersLock& operator=(const CommitWrappersLock&) = delete;

private:
    const std::vector<Vorsk::SmartPtr<CommitWrapper>>& m_Wrappers;
    std::size_t m_Locked = 0;
};

// The security cache's lock for one scope.
class SecurityCacheLock {
public:
    explicit SecurityCacheLock(FileSecurityCache& cache) : m_Cache(cache) { m_Cache.Lock(); }
    ~SecurityCacheLock() { m_Cache.Unlock(); }
    SecurityCacheLock(const SecurityCacheLock&) = delete;
    SecurityCacheLock& operator=(const SecurityCacheLock&) = delete;

private:
    FileSecurityCache& m_Cache;
};

} // namespace KIECLocks

namespace KIECDocuments {
// The key text of a cached copy: "physical;collection;source" in decimal.
std::u16string CachedCopyKey(const SourceKey& key);
} // namespace KIECDocuments

// True when the commit marker `path` is a file.
bool CommitMarkerExists(const std::string& path);

} // namespace Tolvan
