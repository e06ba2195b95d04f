// The index-wide maintenance requests: commit the current transaction now
// (code 16), start or cancel a compaction (19, 20), flush every pending
// document to the index files (21), and refresh the cache of users and
// groups (23). Each waits for the container's operation; a compaction goes
// on in the container's own thread once started, and its progress shows in
// the statistics and the logs.

#include "../Instance/InstanceRequestFrame.h"
#include "ResultCommitCurrentTrn.h"

#include <InstanceHelper/InstanceInformationRecords.h>
#include <InstanceHelper/InstanceMessages.h>
#include <InstanceHelper/RequestConnect.h>

#include <KeywordIndexEngine/KeywordIndexEngineContainer.h>

#include <VorskSecurity/VorskSecurityIDCache.h>

namespace Tolvan {

void Instance::HandleCommitCurrentTrn(Pipe& pipe, Stream& stream)
{
    ServeRequest<RequestEmptyParameters, ResultCommitCurrentTrn>(
        pipe, stream, InstanceMessages::CommitCurrentTrn,
        [this](const RequestEmptyParameters&, ResultCommitCurrentTrn&) {
            RunningContainer().CommitCurrentTransaction();
        });
}

void Instance::HandleShrinkIndexes(Pipe& pipe, Stream& stream)
{
    ServeRequest<RequestEmptyParameters, ResultShrinkIndexes>(
        pipe, stream, InstanceMessages::ShrinkIndexes, [this](const RequestEmptyParameters&, ResultShrinkIndexes&) {
            KeywordIndexEngineContainer& container = RunningContainer();
            // Without room on the disk the container says so, and nothing
            // starts.
            container.CheckFreeSpaceForShrink();
            container.Shrink();
        });
}

void Instance::HandleCancelShrinkIndexes(Pipe& pipe, Stream& stream)
{
    ServeRequest<RequestEmptyParameters, ResultCancelShrinkIndexes>(
        pipe, stream, InstanceMessages::CancelShrinkIndexes,
        [this](const RequestEmptyParameters&, ResultCancelShrinkIndexes&) { RunningContainer().CancelShrink(); });
}

void Instance::HandleFlushAllDocuments(Pipe& pipe, Stream& stream)
{
    ServeRequest<RequestEmptyParameters, ResultDefaultCommand>(
        pipe, stream, InstanceMessages::FlushAllDocuments,
        [this](const RequestEmptyParameters&, ResultDefaultCommand&) { RunningContainer().Flush(); });
}

void Instance::HandleUpdateFileSecurityCache(Pipe& pipe, Stream& stream)
{
    ServeRequest<RequestEmptyParameters, ResultDefaultCommand>(
        pipe, stream, InstanceMessages::UpdateFileSecurityCache,
        [this](const RequestEmptyParameters&, ResultDefaultCommand&) {
            // The accounts are resolved afresh, then every known group of the
            // index's cache is queued for a refresh with them.
            VorskSecurity::SecurityIDCache::Clear();
            RunningContainer().UpdateFileSecurityCache();
        });
}

} // namespace Tolvan
