// Settling a commit that a crash interrupted, at the container's start.
//
// The marker "KIECCommit.sentry" exists only while every participant has
// finished its pre-commit: with it, everything is committed (forward);
// without it, everything goes back to its last commit. Either way the
// marker is deleted only after every participant and every slice is
// settled, so a crash during recovery repeats the same direction.

#include <KeywordIndexEngine/KeywordIndexEngineContainer.h>

#include <KeywordIndexEngine/KIECFileURIDocument.h>
#include <KeywordIndexEngine/KIEException.h>
#include <KeywordIndexEngine/KeywordIndexEngineOperation.h>

#include "KIECTransactionState.h"

#include <VorskCore/VorskLogEntry.h>
#include <VorskFile/VorskCFile.h>
#include <VorskFile/VorskDurableRename.h>

namespace Tolvan {

void KeywordIndexEngineContainer::DoRecovery()
{
    KIECTransactionState& state = *m_Transaction;
    const std::string marker = CommitMarkerPath();
    const bool forward = CommitMarkerExists(marker);
    const auto& wrappers = state.CommitWrappers;
    if (forward) {
        Vorsk::SmartPtr<Vorsk::LogEntryCallInterface> entry(new Vorsk::LogEntry(
            m_Log, KIE_MESSAGE(KIEMessages::INDEX_STATE_INVALID), Vorsk::LogEntryCallInterface::NORMAL));
        Vorsk::LogEntryCloser closer(entry);
        KIECLocks::CommitWrappersLock locked(wrappers);
        for (auto wrapper = wrappers.rbegin(); wrapper != wrappers.rend(); ++wrapper)
            (*wrapper)->Commit();
        m_URIStore->Commit();
        entry->SetProgress(0.2);
        if (!m_SecurityCache.IsNull()) {
            KIECLocks::SecurityCacheLock cacheLock(*m_SecurityCache);
            m_SecurityCache->Commit();
        }
        if (state.CachedDocuments)
            state.CachedDocuments->Commit();
        entry->SetProgress(0.8);
        if (state.LinkGraph)
            state.LinkGraph->Commit();
    } else {
        KIECLocks::CommitWrappersLock locked(wrappers);
        for (auto wrapper = wrappers.rbegin(); wrapper != wrappers.rend(); ++wrapper)
            (*wrapper)->Rollback();
        m_URIStore->Rollback();
        if (!m_SecurityCache.IsNull()) {
            KIECLocks::SecurityCacheLock cacheLock(*m_SecurityCache);
            m_SecurityCache->Rollback();
        }
        if (state.CachedDocuments)
            state.CachedDocuments->Rollback();
        if (state.LinkGraph)
            state.LinkGraph->Rollback();
    }

    {
        VorskThread::ReadLockScope structure(m_StructureLock);
        RunOperationOnSlices(state.OperationPool,
                             Vorsk::RefCount<KeywordIndexEngineOperation>(new KIEDoRecoveryOperation(forward)),
                             m_AllSlices);
    }
    if (forward) {
        VorskFile::CFileT<std::uint32_t>(marker).Delete();
        VorskFile::SyncFolderOf(marker);
    }
}

bool KeywordIndexEngineContainer::CheckForRecovery()
{
    if (CommitMarkerExists(CommitMarkerPath()))
        return true;
    try {
        VorskThread::ReadLockScope structure(m_StructureLock);
        RunOperationOnSlices(m_Transaction->OperationPool,
                             Vorsk::RefCount<KeywordIndexEngineOperation>(new KIECheckForRecoveryOperation()),
                             m_AllSlices);
    } catch (const KIECannotDoRecoveryIndexIsReadOnly&) {
        return true;
    }
    return false;
}

} // namespace Tolvan
