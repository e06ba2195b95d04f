#pragma once
// The lock pairs of the container's tree operations and its walk over the
// slices of one physical index, shared by the tree, access and alias
// operations.

#include <KeywordIndexEngine/KeywordIndexEngineContainer.h>

#include <VorskThread/VorskReadWriteSemaphore.h>

namespace Tolvan {

namespace KIECTreeLocks {

// Holds StateLock for reading, then StructureLock through StructureScope.
template <class StructureScope>
class TreeLocks {
public:
    TreeLocks(VorskThread::ReadWriteSemaphore& state, VorskThread::ReadWriteSemaphore& structure)
        : m_State(state), m_Structure(structure)
    {
    }

private:
    VorskThread::ReadLockScope m_State;
    StructureScope m_Structure;
};

// The locks of every tree change.
using TreeChangeLocks = TreeLocks<VorskThread::WriteLockScope>;
// The locks of every walk that only reads.
using TreeReadLocks = TreeLocks<VorskThread::ReadLockScope>;

} // namespace KIECTreeLocks

template <class Call>
void KeywordIndexEngineContainer::ForEachSlice(const PhysicalIndex& index, Call&& call)
{
    for (const auto& [mirrorID, mirror] : index.Mirrors)
        for (const auto& [sliceID, slice] : mirror.GetSlices())
            call(*slice);
}

} // namespace Tolvan
