// The container's two-phase commit of the whole index and the thread that
// decides when to run it.
//
// A commit locks the participants of other components, takes CommitLock
// for writing (no document operation queues work during it), pre-commits
// every participant (wrappers last added first, URI store, documents
// manager, link graph, slices, security cache), writes the marker
// "KIECCommit.sentry" and flushes it and its folder to disk, commits
// everything in the same order, and removes the marker (flushing the
// folder again). So the marker on disk means: everyone finished the first
// phase, and someone may have finished the second; recovery at the next
// start settles it either way (KeywordIndexEngineContainerRecovery.cpp).

#include <KeywordIndexEngine/KeywordIndexEngineContainer.h>

#include <KeywordIndexEngine/KIECFileURIDocument.h>
#include <KeywordIndexEngine/KIEException.h>
#include <KeywordIndexEngine/KeywordIndexEngineCallInterface.h>
#include <KeywordIndexEngine/KeywordIndexEngineOperation.h>

#include "KIECTransactionState.h"
#include "files/KIECrashPoints.h"
#include "OperationFailures.h"

#include <Tolvan/Document.h>

#include <VorskCore/VorskLogEntry.h>
#include <VorskFile/VorskCFile.h>
#include <VorskFile/VorskDurableRename.h>
#include <VorskThread/VorskFunction.h>

#include <algorithm>
#include <cstdint>
#include <ctime>
#include <limits>

#include <sys/stat.h>

namespace Tolvan {

namespace {

constexpr std::uint32_t COMMIT_DOCUMENT_THRESHOLD = 100000;
constexpr std::uint32_t COMMIT_WAITING_THRESHOLD = 1200;
constexpr std::uint32_t COMMIT_LONGEST_RETRY = 30000;
constexpr std::uint16_t COMMIT_ANY_SLICE = 0xFFFF;
constexpr const char* COMMIT_MARKER_NAME = "KIECCommit.sentry";

void CommitStep() noexcept
{
    Testing::ReachKIECrashPoint(Testing::KIECrashPoint::CONTAINER_COMMIT_STEP);
}

void CommitProgress(const Vorsk::SmartPtr<Vorsk::LogEntryCallInterface>& progress, double value)
{
    if (progress)
        progress->SetProgress(value);
}

// The marker, empty, on disk with its name before any participant commits.
void CreateCommitMarker(const std::string& path)
{
    VorskFile::CFileT<std::uint32_t> marker(path);
    marker.Open(VorskFile::CFileBase::MODE_CREATE);
    marker.Flush();
    marker.Close();
    VorskFile::SyncFolderOf(path);
}

void RemoveCommitMarker(const std::string& path)
{
    if (!CommitMarkerExists(path))
        return;
    VorskFile::CFileT<std::uint32_t>(path).Delete();
    VorskFile::SyncFolderOf(path);
}

// One more refused attempt: moves a count of 0 or below one further down,
// stopping at the smallest value. False when the count is (or became) 1.
bool RefuseCommitAttempt(std::atomic<std::int16_t>& count)
{
    std::int16_t value = count.load();
    while (value != 1) {
        if (value == std::numeric_limits<std::int16_t>::min())
            return true;
        if (count.compare_exchange_weak(value, static_cast<std::int16_t>(value - 1)))
            return true;
    }
    return false;
}

} // namespace

bool CommitMarkerExists(const std::string& path)
{
    struct stat status {};
    return ::stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode);
}

// ---- The state ------------------------------------------------------------------------------------

KIECTransactionState::KIECTransactionState() : OperationPool("KIEOperationPool", 1, VorskThread::ThreadPriority::NORMAL)
{
}

KIECTransactionState::~KIECTransactionState() = default;

void KIECTransactionStateDeleter::operator()(KIECTransactionState* state) const noexcept
{
    delete state;
}

KIECTransactionState* KeywordIndexEngineContainer::NewTransactionState()
{
    return new KIECTransactionState();
}

std::string KeywordIndexEngineContainer::CommitMarkerPath() const
{
    KIECLocks::SettingsReadLock settings(m_Config);
    return m_Config.GetConfigPathAsString() + "/" + COMMIT_MARKER_NAME;
}

// ---- Switches and participants -------------------------------------------------------------------

void KeywordIndexEngineContainer::EnableCommit()
{
    std::int16_t old;
    {
        VorskThread::ReadLockScope commit(m_Transaction->CommitLock);
        old = m_Transaction->CommitEnableCount.exchange(1);
    }
    if (old < 0)
        CommitCurrentTransaction();
}

void KeywordIndexEngineContainer::DisableCommit()
{
    VorskThread::ReadLockScope commit(m_Transaction->CommitLock);
    m_Transaction->CommitEnableCount.store(0);
}

void KeywordIndexEngineContainer::AddCommitWrapper(const Vorsk::SmartPtr<CommitWrapper>& wrapper)
{
    m_Transaction->CommitWrappers.push_back(wrapper);
}

void KeywordIndexEngineContainer::ClearCommitWrappers()
{
    m_Transaction->CommitWrappers.clear();
}

std::vector<Vorsk::SmartPtr<CommitWrapper>> KeywordIndexEngineContainer::GetCommitWrappers() const
{
    return m_Transaction->CommitWrappers;
}

void KeywordIndexEngineContainer::AddDocumentToProcessedList(const Vorsk::SmartPtrToConst<Document>& document,
                                                             bool added)
{
    ProcessedDocument record(document->GetSourceKey(), document->URI(), document->URICaption(), document->Depth(),
                             document->RetrievedDate(), document->CRC(), added);
    VorskThread::CriticalSectionLock processed(m_Transaction->ProcessedLock);
    m_Transaction->ProcessedDocuments.insert(std::move(record));
}

// ---- Deciding -------------------------------------------------------------------------------------

bool KeywordIndexEngineContainer::CommitIfNeeded(std::uint16_t sliceID, std::uint32_t size, bool counted, bool force)
{
    KIECTransactionState& state = *m_Transaction;
    if (state.TransactionWorker.IsNull())
        return false;
    bool due = force || state.Stopping.load();
    if (!due) {
        std::uint64_t limit;
        {
            KIECLocks::SettingsReadLock settings(m_Config);
            limit = m_Config.GetTransactionsMaxDocumentsSize();
        }
        VorskThread::CriticalSectionLock pending(state.PendingLock);
        if (size != 0) {
            auto [entry, made] = state.PendingSlices.try_emplace(sliceID);
            SlicePendingInfo& info = entry->second;
            if (made)
                info.LastCheck = std::time(nullptr);
            // The counters saturate: a threshold reached stays reached.
            info.Size = static_cast<std::uint32_t>(std::min<std::uint64_t>(std::uint64_t{info.Size} + size,
                                                                           0xFFFFFFFFu));
            if (counted && info.Documents != 0xFFFFFFFFu)
                ++info.Documents;
            due = info.Size >= limit || info.Documents >= COMMIT_DOCUMENT_THRESHOLD;
        }
        if (!due && sliceID == COMMIT_ANY_SLICE) {
            std::uint64_t total = 0;
            for (const auto& [id, info] : state.PendingSlices)
                total += info.Size;
            due = total >= limit;
        }
    }
    if (due)
        state.TransactionEvent.Set();
    return due;
}

// ---- Committing -----------------------------------------------------------------------------------

bool KeywordIndexEngineContainer::Commit(bool force)
{
    KIECTransactionState& state = *m_Transaction;
    const bool stopping = state.Stopping.load();
    if (!stopping && RefuseCommitAttempt(state.CommitEnableCount))
        return false;

    std::uint64_t total = 0;
    if (!force && !stopping) {
        std::uint64_t limit;
        {
            KIECLocks::SettingsReadLock settings(m_Config);
            limit = m_Config.GetTransactionsMaxDocumentsSize();
        }
        std::uint64_t documents = 0;
        {
            VorskThread::CriticalSectionLock pending(state.PendingLock);
            for (const auto& [id, info] : state.PendingSlices) {
                total += info.Size;
                documents += info.Documents;
            }
        }
        bool go = total >= limit || documents >= COMMIT_DOCUMENT_THRESHOLD;
        if (!go) {
            // Commit when a slice's reader is nearly idle and there is work,
            // or, with several slices, when the last slice visited with a
            // short queue and work of its own has waited long enough. The
            // pending lock is taken for each entry only: it stays innermost.
            std::uint32_t visited = 0;
            bool late = false;
            VorskThread::ReadLockScope structure(m_StructureLock);
            for (const auto& [physicalID, index] : m_PhysicalIndexes) {
                for (const auto& [mirrorID, mirror] : index.Mirrors) {
                    for (const auto& [sliceID, slice] : mirror.GetSlices()) {
                        ++visited;
                        const std::uint32_t unapplied = slice->GetPendingTransactions();
                        if (unapplied <= 1 && total > 0) {
                            go = true;
                            break;
                        }
                        if (unapplied <= 3) {
                            VorskThread::CriticalSectionLock pending(state.PendingLock);
                            const auto entry = state.PendingSlices.find(sliceID);
                            if (entry != state.PendingSlices.end()) {
                                const std::time_t now = std::time(nullptr);
                                SlicePendingInfo& info = entry->second;
                                if (now > info.LastCheck)
                                    info.WaitedSeconds += static_cast<std::uint32_t>(now - info.LastCheck);
                                info.LastCheck = now;
                                late = info.WaitedSeconds >= COMMIT_WAITING_THRESHOLD;
                            }
                        }
                    }
                    if (go)
                        break;
                }
                if (go)
                    break;
            }
            if (!go && visited > 1 && late)
                go = true;
        }
        if (!go)
            return false;
    }

    // ---- The commit proper. The scopes end in reverse: structure lock,
    // progress entry, CommitLock, then the wrappers' Unlock.
    const std::vector<Vorsk::SmartPtr<CommitWrapper>>& wrappers = state.CommitWrappers;
    KIECLocks::CommitWrappersLock wrappersLock(wrappers);
    VorskThread::WriteLockScope commitLock(state.CommitLock);
    Vorsk::SmartPtr<Vorsk::LogEntryCallInterface> progress;
    {
        VorskThread::CriticalSectionLock processed(state.ProcessedLock);
        if (total > 0) {
            progress = new Vorsk::LogEntry(m_Log, KIE_MESSAGE(KIEMessages::WRITING_TRANSACTION),
                                           Vorsk::LogEntryCallInterface::NORMAL);
            progress->SetProgress(0);
            state.CommitProgress = progress;
        }
    }
    Vorsk::LogEntryCloser progressCloser(progress);
    const std::string marker = CommitMarkerPath();

    // First phase.
    if (!wrappers.empty()) {
        VorskThread::CriticalSectionLock processed(state.ProcessedLock);
        for (auto wrapper = wrappers.rbegin(); wrapper != wrappers.rend(); ++wrapper) {
            (*wrapper)->PreCommit(state.ProcessedDocuments);
            CommitStep();
        }
        state.ProcessedDocuments.clear();
    }
    CommitProgress(progress, 0.1);
    m_URIStore->PreCommit();
    CommitStep();
    CommitProgress(progress, 0.2);
    if (state.CachedDocuments) {
        state.CachedDocuments->PreCommit();
        CommitStep();
    }
    CommitProgress(progress, 0.3);
    if (state.LinkGraph) {
        state.LinkGraph->PreCommit();
        CommitStep();
    }
    CommitProgress(progress, 0.4);
    VorskThread::ReadLockScope structure(m_StructureLock);
    RunOperationOnSlices(state.OperationPool, Vorsk::RefCount<KeywordIndexEngineOperation>(new KIEPreCommitOperation()),
                         m_AllSlices);
    CommitStep();
    CommitProgress(progress, 0.5);

    // The marker, between the security cache's two phases.
    if (!m_SecurityCache.IsNull()) {
        KIECLocks::SecurityCacheLock cacheLock(*m_SecurityCache);
        m_SecurityCache->PreCommit();
        CommitStep();
        CreateCommitMarker(marker);
        CommitStep();
        m_SecurityCache->Commit();
        CommitStep();
    } else {
        CreateCommitMarker(marker);
        CommitStep();
    }

    // Second phase.
    for (auto wrapper = wrappers.rbegin(); wrapper != wrappers.rend(); ++wrapper) {
        (*wrapper)->Commit();
        CommitStep();
    }
    CommitProgress(progress, 0.6);
    m_URIStore->Commit();
    CommitStep();
    CommitProgress(progress, 0.7);
    if (state.CachedDocuments) {
        state.CachedDocuments->Commit();
        CommitStep();
    }
    CommitProgress(progress, 0.8);
    if (state.LinkGraph) {
        state.LinkGraph->Commit();
        CommitStep();
    }
    CommitProgress(progress, 0.9);
    RunOperationOnSlices(state.OperationPool, Vorsk::RefCount<KeywordIndexEngineOperation>(new KIECommitOperation()),
                         m_AllSlices);
    CommitStep();
    CommitProgress(progress, 1.0);
    RemoveCommitMarker(marker);
    CommitStep();

    {
        VorskThread::CriticalSectionLock pending(state.PendingLock);
        state.PendingSlices.clear();
    }
    if (!state.Stopping.load())
        m_URIStore->BeginTransaction();
    {
        VorskThread::CriticalSectionLock processed(state.ProcessedLock);
        state.CommitProgress = nullptr;
    }
    return true;
}

// ---- The transaction thread -------------------------------------------------------------------------

void* KeywordIndexEngineContainer::TransactionThread(void*)
{
    KIECTransactionState& state = *m_Transaction;
    OperationFailures::Logged(m_Log.Get(), u" : KeywordIndexEngineContainer::TransactionThread", [&] {
        // The thread ends after a commit whose pass began with Stopping set,
        // so the work queued before Stop is always committed, even when Stop
        // comes before the thread first looked at the flag.
        bool last = false;
        while (!last) {
            std::uint32_t wait;
            {
                KIECLocks::SettingsReadLock settings(m_Config);
                wait = static_cast<std::uint32_t>(
                    std::min<std::uint64_t>(std::uint64_t{m_Config.GetTransactionsUpdateFrequency()} * 1000,
                                            0xFFFFFFFEu));
            }
            bool committed;
            do {
                // A Stop whose signal the last pass cleared must not wait out
                // the frequency.
                if (!state.Stopping.load())
                    state.TransactionEvent.Wait(wait);
                // Cleared before the switches are read: a request or a Stop
                // that comes during this pass's commit signals again, and
                // the next pass runs at once instead of after the frequency.
                state.TransactionEvent.Reset();
                last = state.Stopping.load();
                const bool requested = state.CommitRequested.exchange(false);
                committed = Commit(last || requested);
                wait = std::min(wait, COMMIT_LONGEST_RETRY);
            } while (!committed);
        }
    });
    return nullptr;
}

void KeywordIndexEngineContainer::StartTransactionThread()
{
    KIECTransactionState& state = *m_Transaction;
    state.Stopping = false;
    state.CommitRequested = false;
    state.TransactionEvent.Reset();
    VorskThread::ThreadPriority::Priority priority;
    {
        KIECLocks::SettingsReadLock settings(m_Config);
        priority = m_Config.GetIndexingPriority();
    }
    Vorsk::RefCount<VorskThread::Thread> worker(new VorskThread::Thread(
        "KIEC: TransactionThread", VorskThread::MakeFunction(this, &KeywordIndexEngineContainer::TransactionThread)));
    state.TransactionWorker = worker;
    try {
        worker->Run();
    } catch (...) {
        state.TransactionWorker = {};
        throw;
    }
    try {
        worker->Priority(priority);
    } catch (const Vorsk::BaseException&) {
        // A priority above normal needs a privilege the process may lack:
        // the thread then stays at normal priority.
    }
}

void KeywordIndexEngineContainer::StopTransactionThread()
{
    KIECTransactionState& state = *m_Transaction;
    if (state.TransactionWorker.IsNull())
        return;
    state.Stopping = true;
    CommitIfNeeded(COMMIT_ANY_SLICE, 0, false, false);
    state.TransactionWorker->Join(0);
    state.TransactionWorker = {};
}

// ---- Requests of the instance --------------------------------------------------------------------------

void KeywordIndexEngineContainer::Flush()
{
    OperationFailures::Logged(m_Log.Get(), u" : KeywordIndexEngineContainer::Flush", [&] {
        VorskThread::ReadLockScope stateLock(m_StateLock);
        Commit(true);
        VorskThread::ReadLockScope structure(m_StructureLock);
        RunOperationOnSlices(m_Transaction->OperationPool,
                             Vorsk::RefCount<KeywordIndexEngineOperation>(new KIEFlushOperation()), m_AllSlices);
    });
}

void KeywordIndexEngineContainer::CommitCurrentTransaction()
{
    OperationFailures::Logged(m_Log.Get(), u" : KeywordIndexEngineContainer::CommitCurrentTransaction", [&] {
        VorskThread::ReadLockScope stateLock(m_StateLock);
        CommitIfNeeded(COMMIT_ANY_SLICE, 0, false, true);
    });
}

void KeywordIndexEngineContainer::CommitConfig()
{
    OperationFailures::Logged(m_Log.Get(), u" : KeywordIndexEngineContainer::CommitConfig", [&] {
        VorskThread::ReadLockScope stateLock(m_StateLock);
        m_Transaction->CommitRequested = true;
        m_Transaction->TransactionEvent.Set();
    });
}

} // namespace Tolvan
