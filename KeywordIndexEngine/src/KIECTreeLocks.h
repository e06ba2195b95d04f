#pragma once
// The lock pairs of the container's tree operations and its walk over the
// slices of one physical index, shared by the tree, access and alias
// operations.

#include <KeywordIndexEngine/KeywordIndexEngineContainer.h>

#include <VorskThread/VorskReadWriteSemaphore.h>

namespace Tolvan {

namespace KIECTreeLocks {

// Holds StateLock for reading and StructureLock for writing, the order of
// every tree change.
class TreeChangeLocks {
public:
    TreeChangeLocks(VorskThread::ReadWriteSemaphore& state, VorskThread::ReadWriteSemaphore& structure)
        : m_State(state), m_Structure(structure)
    {
    }

private:
    VorskThread::ReadLockScope m_State;
    VorskThread::WriteLockScope m_Structure;
};

// Holds both for reading, the order of every walk that only reads.
class TreeReadLocks {
public:
    TreeReadLocks(VorskThread::ReadWriteSemaphore& state, VorskThread::ReadWriteSemaphore& structure)
        : m_State(state), m_Structure(structure)
    {
    }

private:
    VorskThread::ReadLockScope m_State;
    VorskThread::ReadLockScope m_Structure;
};

} // namespace KIECTreeLocks

template <class Call>
void KeywordIndexEngineContainer::ForEachSlice(const PhysicalIndex& index, Call&& call)
{
    for (const auto& [mirrorID, mirror] : index.Mirrors)
        for (const auto& [sliceID, slice] : mirror.GetSlices())
            call(*slice);
}

} // namespace Tolvan
