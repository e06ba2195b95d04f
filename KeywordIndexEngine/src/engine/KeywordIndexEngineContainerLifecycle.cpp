// The container's life: Start, Stop, DeleteIndex and the end of the
// destructor's work, and the settings changed while it exists.

#include <KeywordIndexEngine/KeywordIndexEngineContainer.h>

#include <KeywordIndexEngine/FileSecurityCache.h>
#include <KeywordIndexEngine/KIECFileURIDocument.h>
#include <KeywordIndexEngine/KIEException.h>
#include <KeywordIndexEngine/KeywordIndexEngineCallInterface.h>
#include <KeywordIndexEngine/KeywordIndexEngineConfig.h>
#include <KeywordIndexEngine/KeywordIndexEngineOperation.h>
#include <KeywordIndexEngine/RankingEngineConfig.h>

#include "KIECStatisticsState.h"
#include "KIECTransactionState.h"
#include "KIECTreeLocks.h"
#include "OperationFailures.h"

#include <DocumentsManager/DocumentsManager.h>
#include <DocumentsManager/DocumentsManagerConfig.h>
#include <LinksRankingEngine/LinksRankingEngineConfig.h>
#include <VorskFile/VorskPath.h>

#include <algorithm>
#include <utility>

namespace Tolvan {

namespace KIECLifecycleDetail {

// The documents manager's files: "Repository" and an extension, in the
// index folder.
constexpr const char* DOCUMENTS_PREFIX = "Repository";
// 512 * 1024 bytes of cache against a growth step of 1024 * 1024. Both are plain 32-bit numbers
// passed side by side to DocumentsManagerConfig, so the compiler would not notice if they were
// swapped there.
constexpr std::uint32_t DOCUMENTS_CACHE_BYTES = 524288;
constexpr std::uint32_t DOCUMENTS_GROW_BYTES = 1048576;
constexpr float LINKS_DAMPING_FACTOR = 0.85f;
// Commit the transactions of every slice id (CommitIfNeeded).
constexpr std::uint16_t ANY_SLICE = 0xFFFF;

// The container's own files in the index folder, as DeleteIndex removes
// them: documents manager, URI store, security cache, link graph.
constexpr const char* OWN_FILE_PATTERNS[] = {"Repository*.*", "KIECURI-DocInfo.*", "SecurityCache-*", "Links*.*"};

// A priority the system refuses (raising one needs a privilege the process
// may lack) leaves the thread or pool as it was.
template <class Target>
void SetPriorityIfAllowed(Target& target, VorskThread::ThreadPriority::Priority priority)
{
    // Vorsk exceptions are swallowed here and anything else still reaches the caller, so a refused
    // priority cannot make a settings change fail halfway.
    try {
        target.Priority(priority);
    } catch (const Vorsk::BaseException&) {
    }
}

} // namespace KIECLifecycleDetail

// ---- Start, Stop, DeleteIndex ------------------------------------------------------------------

void KeywordIndexEngineContainer::Start(bool readOnly)
{
    // Held until the method returns. UpdateFixedResults, called near the end, takes both
    // semaphores again for reading on this same thread, so the locks have to allow that nesting.
    KIECTreeLocks::TreeChangeLocks locks(m_StateLock, m_StructureLock);
    // A refused start changes nothing: a second Start must not turn the
    // running container's later slices read-only (or read-write).
    if (IsStarted())
        throw KIEIndexAlreadyStarted();
    // Set before the pinned results are sent out below: PinRecord reads it, and in a read-only
    // container it looks the records up without marking them or adding placeholders.
    m_ReadOnly = readOnly;
    KIECTransactionState& state = *m_Transaction;
    {
        // The list of processed documents starts empty with each run; entries left from before a
        // Stop are dropped here.
        VorskThread::CriticalSectionLock processed(state.ProcessedLock);
        state.ProcessedDocuments.clear();
    }
    std::string folder;
    {
        // The path is copied so that the settings lock is released before the stores are built;
        // they receive m_Config themselves.
        KIECLocks::SettingsReadLock settings(m_Config);
        folder = m_Config.GetIndexFilesPathAsString();
    }
    VorskFile::PathT<char> indexFolder(folder);
    // The stores created next keep their files in this folder, so it has to exist before the first
    // of them is built.
    if (!indexFolder.IsDirectory())
        indexFolder.CreateDir();

    InstantiateDocumentsManager(folder, readOnly);
    InstantiateLinksRankingEngine(folder, readOnly);
    RecoverShrink();
    m_URIStore = new KIECFileURIDocument(m_Config, readOnly);
    m_SecurityCache = new FileSecurityCache(m_Config, readOnly);

    // Recovery writes, so a read-only start can only ask whether one is due. If it is, the stores
    // opened above are released before the exception leaves, and the container does not stay half
    // started.
    if (!readOnly) {
        DoRecovery();
    } else if (CheckForRecovery()) {
        ReleaseStores();
        throw KIECannotDoRecoveryIndexIsReadOnly();
    }
    // The slices start after recovery has been dealt with, and the URI store is told that recovery
    // is over only when this fan-out has returned without an exception.
    RunOperationOnSlices(state.OperationPool, Vorsk::RefCount<KeywordIndexEngineOperation>(new KIEStartOperation(readOnly)),
                         m_AllSlices);
    m_URIStore->RecoveryDone();
    // A read-only container gets neither a transaction thread nor an open transaction, which is
    // why SetKeywordIndexEngineContainerConfig tests its worker for null.
    if (!readOnly) {
        StartTransactionThread();
        m_URIStore->BeginTransaction();
    }
    // Needs the URI store in place, since it returns at once without one. Passing true empties the
    // slices' pinned results first, so that a restart does not add to those of an earlier run.
    UpdateFixedResults(true);
    // Comes last because this thread reads the tree and the stores that the steps above set up.
    StartStatisticsThread();
}

// Takes the container down in the reverse of its dependencies: compaction and statistics first,
// then the transaction thread with its last commit, then the slices, and the stores at the very
// end. The stores must outlast the commit and the slices' stop. A container stopped this way keeps
// its slices and query pools and can be started again.
void KeywordIndexEngineContainer::Stop(bool interruptReader)
{
    if (!IsStarted())
        throw KIEIndexNotStarted();
    OperationFailures::Logged(m_Log.Get(), u" : KeywordIndexEngineContainer::Stop", [&] {
        // A compaction holds StateLock for writing until it ends.
        CancelShrink();
        // The statistics thread reads the tree and the stores under
        // StateLock: it ends before this takes that lock for writing.
        StopStatisticsThread();
        // Document changes hold this lock for reading from start to finish, so taking it for
        // writing waits for those under way and keeps new ones out until the stores are gone.
        VorskThread::WriteLockScope stateLock(m_StateLock);
        VorskThread::ReadLockScope structure(m_StructureLock);
        // Another Stop may have finished while this one waited.
        if (!IsStarted())
            throw KIEIndexNotStarted();
        // The transaction thread's last commit, then its end.
        StopTransactionThread();
        RunOperationOnSlices(m_Transaction->OperationPool,
                             Vorsk::RefCount<KeywordIndexEngineOperation>(new KIEStopOperation(interruptReader)),
                             m_AllSlices);
        ReleaseStores();
    });
}

// Works on a stopped container only. The slices remove their own files through the operation; what
// the container itself wrote is then found by name pattern, so other files in the folder stay.
void KeywordIndexEngineContainer::DeleteIndex()
{
    VorskThread::ReadLockScope stateLock(m_StateLock);
    if (IsStarted())
        throw KIEIndexAlreadyStarted();
    VorskThread::WriteLockScope structure(m_StructureLock);
    RunOperationOnSlices(m_Transaction->OperationPool,
                         Vorsk::RefCount<KeywordIndexEngineOperation>(new KIEDeleteIndexOperation()), m_AllSlices);
    std::string folder;
    {
        KIECLocks::SettingsReadLock settings(m_Config);
        folder = m_Config.GetIndexFilesPathAsString();
    }
    const VorskFile::PathT<char> indexFolder(folder);
    // One list collects the matches of all the patterns, which relies on GetFileList adding to it
    // rather than replacing its content. Folders that happen to match are skipped below.
    std::vector<VorskFile::PathT<char>> files;
    for (const char* pattern : KIECLifecycleDetail::OWN_FILE_PATTERNS)
        indexFolder.GetFileList(files, pattern);
    for (VorskFile::PathT<char>& file : files)
        if (file.IsFile())
            file.Delete(false);
}

void KeywordIndexEngineContainer::InstantiateDocumentsManager(const std::string& folder, bool readOnly)
{
    using namespace KIECLifecycleDetail;
    m_Transaction->CachedDocuments = std::make_unique<DocumentsManagerNS::DocumentsManager>(
        DocumentsManagerNS::DocumentsManagerConfig(folder, DOCUMENTS_PREFIX, DOCUMENTS_CACHE_BYTES,
                                                   DOCUMENTS_GROW_BYTES, false, readOnly));
}

void KeywordIndexEngineContainer::InstantiateLinksRankingEngine(const std::string& folder, bool readOnly)
{
    // With the setting off, LinkGraph stays null; StoreAddition tests for that and stores the
    // document without its links.
    if (!m_Config.GetEnableLinksRankingEngine())
        return;
    m_Transaction->LinkGraph = std::make_unique<LinksRankingEngineNS::LinksRankingEngine>(
        LinksRankingEngineNS::LinksRankingEngineConfig(folder, KIECLifecycleDetail::LINKS_DAMPING_FACTOR, readOnly));
}

// Serves a refused Start, Stop and ShutDown alike, so it must cope with stores that were never
// created or are already gone; resetting a null pointer does nothing.
void KeywordIndexEngineContainer::ReleaseStores()
{
    KIECTransactionState& state = *m_Transaction;
    state.CachedDocuments.reset();
    {
        // PinRecord and RemoveFixedResult use the store while holding this lock for reading, so
        // the pointer must not be cleared under them.
        VorskThread::WriteLockScope records(state.URIStoreLock);
        m_URIStore = nullptr;
    }
    state.LinkGraph.reset();
    m_SecurityCache = nullptr;
}

void KeywordIndexEngineContainer::ShutDown() noexcept
{
    // A failed Stop may leave any of its steps undone, so the work below is done whether or not it
    // succeeded.
    if (IsStarted() && m_Transaction->CachedDocuments) {
        try {
            Stop(true);
        } catch (...) {
            // Logged by Stop; the container goes all the same.
        }
    }
    // Queued queries use the slices, which go next.
    m_QueryPool.Join();
    // Stop leaves both query pools running for a later Start; here they end for good.
    m_FastQueryPool.Join();
    try {
        ReleaseStores();
    } catch (...) {
    }
    // After a successful Stop this is a second call, so it has to accept a thread that has already
    // ended.
    StopStatisticsThread();
}

// ---- Settings ---------------------------------------------------------------------------------------

void KeywordIndexEngineContainer::GetKeywordIndexEngineContainerConfig(KeywordIndexEngineContainerConfig& config) const
{
    // The caller's object has a lock of its own and is held for writing while it is overwritten;
    // m_Config needs reading only.
    config.WriteLock();
    m_Config.ReadLock();
    config = m_Config;
    m_Config.ReadUnlock();
    config.WriteUnlock();
}

void KeywordIndexEngineContainer::SetKeywordIndexEngineContainerConfig(const KeywordIndexEngineContainerConfig& config)
{
    OperationFailures::Logged(m_Log.Get(), u" : KeywordIndexEngineContainer::SetKeywordIndexEngineContainerConfig", [&] {
        VorskThread::ReadLockScope stateLock(m_StateLock);
        bool sizeLowered;
        bool frequencyLowered;
        {
            // This scope ends before CommitIfNeeded is called, so the settings are not locked for
            // writing during a commit. The guard also unlocks when the new settings are refused.
            m_Config.WriteLock();
            struct Unlock {
                KeywordIndexEngineContainerConfig& config;
                ~Unlock() { config.WriteUnlock(); }
            } unlock{m_Config};
            // Checked before anything is changed, so a refusal leaves the old settings whole. A
            // stopped container skips this check.
            if (IsStarted() && !m_Config.ValidRunningModifications(config))
                throw KIEInvalidConfiguration(KIE_MESSAGE(KIEMessages::INVALID_CONFIGURATION));
            // Both comparisons must come before the assignment, after which old and new are equal.
            // Going from 100 to 60 sets the flag, from 60 to 100 does not.
            sizeLowered = config.GetTransactionsMaxDocumentsSize() < m_Config.GetTransactionsMaxDocumentsSize();
            frequencyLowered = config.GetTransactionsUpdateFrequency() < m_Config.GetTransactionsUpdateFrequency();
            if (config.GetMapiProfile() != m_Config.GetMapiProfile() && !m_SecurityCache.IsNull())
                m_SecurityCache->UpdateMAPIProfile();
            m_Config = config;

            // A raise starts at once the workers that queued jobs can use; a
            // cut only lowers the maximum, and the workers above it leave
            // when their job is done.
            m_QueryPool.ParallelThreads(std::min(m_Config.GetNumberOfQueryThreads(),
                                                 VorskThread::ThreadPool::MAX_PARALLEL_THREADS));
            KIECLifecycleDetail::SetPriorityIfAllowed(m_QueryPool, m_Config.GetQueryPriority());
            // The local reference keeps the thread object alive while its priority is set.
            const Vorsk::RefCount<VorskThread::Thread> worker = m_Transaction->TransactionWorker;
            if (!worker.IsNull())
                KIECLifecycleDetail::SetPriorityIfAllowed(*worker, m_Config.GetIndexingPriority());
        }
        // A lower interval wakes the transaction thread, whose next wait
        // then uses it; a lower size commits when what is pending already
        // reaches it.
        if (sizeLowered || frequencyLowered)
            CommitIfNeeded(KIECLifecycleDetail::ANY_SLICE, 0, false, frequencyLowered);
    });
}

// The call runs with both tree locks held. If it throws at one slice, those already reached keep
// the change.
template <class Call>
void KeywordIndexEngineContainer::ForEachSliceOfIndex(std::uint16_t physicalID, Call&& call)
{
    KIECTreeLocks::TreeChangeLocks locks(m_StateLock, m_StructureLock);
    ForEachSlice(FindPhysicalIndex(physicalID), call);
}

// Changes a single slice of a single mirror; the same slice id in other mirrors keeps its
// settings.
void KeywordIndexEngineContainer::SetKeywordIndexEngineConfig(std::uint16_t physicalID, std::uint16_t mirrorID,
                                                              std::uint16_t sliceID,
                                                              const KeywordIndexEngineConfig& config)
{
    OperationFailures::Logged(m_Log.Get(), u" : KeywordIndexEngineContainer::SetKeywordIndexEngineConfig", [&] {
        KIECTreeLocks::TreeChangeLocks locks(m_StateLock, m_StructureLock);
        PhysicalIndex& index = FindPhysicalIndex(physicalID);
        const auto mirror = index.Mirrors.find(mirrorID);
        if (mirror == index.Mirrors.end())
            throw KIEInvalidMirrorID(KIE_MESSAGE(KIEMessages::INVALID_MIRROR, mirrorID, physicalID));
        const MirrorIndex::Slices& slices = mirror->second.GetSlices();
        const auto found = slices.find(sliceID);
        if (found == slices.end())
            throw KIEInvalidSliceID(KIE_MESSAGE(KIEMessages::INVALID_SLICE, sliceID, mirrorID, physicalID));
        found->second->SetKeywordIndexEngineConfig(config);
    });
}

void KeywordIndexEngineContainer::SetRankingEngineConfig(std::uint16_t physicalID, const RankingEngineConfig& config)
{
    OperationFailures::Logged(m_Log.Get(), u" : KeywordIndexEngineContainer::SetRankingEngineConfig", [&] {
        ForEachSliceOfIndex(physicalID,
                            [&](KeywordIndexEngineCallInterface& slice) { slice.SetRankingEngineConfig(config); });
    });
}

void KeywordIndexEngineContainer::ListRankingEngineConfigSourceInfo(
    std::uint16_t physicalID,
    std::map<std::pair<std::uint16_t, std::uint16_t>, RankingEngineConfigSourceInfo>& sources) const
{
    OperationFailures::Logged(m_Log.Get(), u" : KeywordIndexEngineContainer::ListRankingEngineConfigSourceInfo", [&] {
        VorskThread::ReadLockScope structure(m_StructureLock);
        const PhysicalIndex& index = FindPhysicalIndex(physicalID);
        if (index.Mirrors.empty())
            return;
        // One slice can answer for the whole index because the add, update and remove calls below
        // go to each slice of each mirror. Without a mirror or slice, the caller's map is left as
        // it was.
        const MirrorIndex::Slices& slices = index.Mirrors.begin()->second.GetSlices();
        if (!slices.empty())
            slices.begin()->second->ListRankingEngineConfigSourceInfo(sources);
    });
}

// The key is split: its physical index id selects the slices, while the collection and source ids
// are what each slice files the information under.
void KeywordIndexEngineContainer::AddRankingEngineConfigSourceInfo(const SourceKey& key,
                                                                   const RankingEngineConfigSourceInfo& information)
{
    OperationFailures::Logged(m_Log.Get(), u" : KeywordIndexEngineContainer::AddRankingEngineConfigSourceInfo", [&] {
        ForEachSliceOfIndex(key.GetPhysicalIndexID(), [&](KeywordIndexEngineCallInterface& slice) {
            slice.AddRankingEngineConfigSourceInfo(key.GetCollectionID(), key.GetSourceID(), information);
        });
    });
}

void KeywordIndexEngineContainer::RemoveRankingEngineConfigSourceInfo(const SourceKey& key)
{
    OperationFailures::Logged(m_Log.Get(), u" : KeywordIndexEngineContainer::RemoveRankingEngineConfigSourceInfo", [&] {
        ForEachSliceOfIndex(key.GetPhysicalIndexID(), [&](KeywordIndexEngineCallInterface& slice) {
            slice.RemoveRankingEngineConfigSourceInfo(key.GetCollectionID(), key.GetSourceID());
        });
    });
}

void KeywordIndexEngineContainer::UpdateRankingEngineConfigSourceInfo(const SourceKey& key,
                                                                      const RankingEngineConfigSourceInfo& information)
{
    OperationFailures::Logged(m_Log.Get(), u" : KeywordIndexEngineContainer::UpdateRankingEngineConfigSourceInfo", [&] {
        ForEachSliceOfIndex(key.GetPhysicalIndexID(), [&](KeywordIndexEngineCallInterface& slice) {
            slice.UpdateRankingEngineConfigSourceInfo(key.GetCollectionID(), key.GetSourceID(), information);
        });
    });
}

// ---- The highlighter's calls ------------------------------------------------------------------------

bool KeywordIndexEngineContainer::LoadCachedDocument(const std::u16string& uri, const SourceKey& key,
                                                     const std::vector<VorskSecurity::NetworkID>& identities,
                                                     Vorsk::BinaryStreamBuf& buffer)
{
    // The cast selects the const overload; without it this method would call itself without end.
    return std::as_const(*this).LoadCachedDocument(uri, key, identities, buffer);
}

} // namespace Tolvan
