/*
 * Keeps the tree of physical indexes, mirrors and slices, together with the collections that a
 * physical index supports. The container's add and remove methods change it under TreeChangeLocks,
 * built from m_StateLock and m_StructureLock, and the lookups throw on an unknown id instead of
 * creating an entry. A mirror owns its slices through raw pointers, and m_AllSlices lists the same
 * slices flat, so adding or removing one has to touch both. Collections and CollectionAccess hold
 * the same ids: the first is replayed to a new slice, the second carries the access descriptors.
 */
#include <KeywordIndexEngine/KeywordIndexEngineContainer.h>

#include <KeywordIndexEngine/FileSecurityCache.h>
#include <KeywordIndexEngine/KIECFileURIDocument.h>
#include <KeywordIndexEngine/KIEException.h>
#include <KeywordIndexEngine/KeywordIndexEngineCallInterface.h>

#include "KIECTreeLocks.h"
#include "OperationFailures.h"

#include <VorskCore/VorskLogCallInterface.h>

namespace Tolvan {

using KIECTreeLocks::TreeChangeLocks;

// ---- Mirrors -------------------------------------------------------------------------------

void MirrorIndex::CheckSliceIDFree(std::uint16_t physicalID, std::uint16_t mirrorID, std::uint16_t sliceID) const
{
    // Slice ids are unique within one mirror only: slice 3 may exist under mirror 0 and again
    // under mirror 1.
    if (m_Slices.count(sliceID) != 0)
        throw KIEInvalidMirrorID(KIE_MESSAGE(KIEMessages::SLICE_EXISTS, sliceID, physicalID, mirrorID));
}

void MirrorIndex::AddSliceIndex(KeywordIndexEngineCallInterface* slice, std::uint16_t physicalID,
                                std::uint16_t mirrorID, std::uint16_t sliceID)
{
    // emplace would silently leave the old entry in place for a taken id, and the new pointer
    // would then be owned by nobody, so a duplicate has to throw first.
    CheckSliceIDFree(physicalID, mirrorID, sliceID);
    m_Slices.emplace(sliceID, slice);
}

void MirrorIndex::DeleteAll()
{
    for (auto& [sliceID, slice] : m_Slices)
        delete slice;
    // The map still holds the deleted pointers here; emptying it keeps them from being used and
    // makes a second call harmless.
    m_Slices.clear();
}

// ---- Construction and counting ---------------------------------------------------------------

KeywordIndexEngineContainer::KeywordIndexEngineContainer(const KeywordIndexEngineContainerConfig& config,
                                                         const Vorsk::SmartPtr<Vorsk::LogCallInterface>& log)
    : m_Log(log), m_Config(config)
{
}

KeywordIndexEngineContainer::~KeywordIndexEngineContainer()
{
    // Must come first, while the slices still exist; the loop below destroys them.
    ShutDown();
    for (auto& [physicalID, index] : m_PhysicalIndexes) {
        for (auto& [mirrorID, mirror] : index.Mirrors)
            mirror.DeleteAll();
        index.Mirrors.clear();
        index.Collections.clear();
        index.CollectionAccess.clear();
    }
}

std::int32_t KeywordIndexEngineContainer::Release() const noexcept
{
    // The new count is kept in a local because the member is gone once the object has deleted
    // itself. The caller that gets 0 must not touch the container again.
    const std::int32_t count = --m_RefCount;
    if (count == 0)
        delete this;
    return count;
}

bool KeywordIndexEngineContainer::IsStarted() const
{
    // There is no separate flag: holding a URI store is what counts as started, and AddSliceIndex
    // relies on this to decide whether a new slice is started at once.
    return !m_URIStore.IsNull();
}

// ---- Lookups -----------------------------------------------------------------------------------

PhysicalIndex& KeywordIndexEngineContainer::FindPhysicalIndex(std::uint16_t physicalID)
{
    // Takes no lock itself. The result refers into m_PhysicalIndexes, so callers hold
    // m_StructureLock for as long as they use it.
    const auto found = m_PhysicalIndexes.find(physicalID);
    if (found == m_PhysicalIndexes.end())
        throw KIEInvalidPhysicalIndexID(KIE_MESSAGE(KIEMessages::INDEX_DOES_NOT_EXIST, physicalID));
    return found->second;
}

const PhysicalIndex& KeywordIndexEngineContainer::FindPhysicalIndex(std::uint16_t physicalID) const
{
    // Casting const away is sound because the other overload only searches the map and modifies
    // nothing.
    return const_cast<KeywordIndexEngineContainer*>(this)->FindPhysicalIndex(physicalID);
}

const PhysicalIndex::DescriptorPtr& KeywordIndexEngineContainer::FindCollection(std::uint16_t physicalID,
                                                                                std::uint16_t collectionID) const
{
    const PhysicalIndex& index = FindPhysicalIndex(physicalID);
    // Searches CollectionAccess rather than Collections because callers want the descriptor; an
    // unknown physical index has already thrown above.
    const auto found = index.CollectionAccess.find(collectionID);
    // The engine's "collection not supported" text names the collection.
    if (found == index.CollectionAccess.end())
        throw KIEInvalidCollectionID(KIE_MESSAGE(KIEMessages::COLLECTION_NOT_SUPPORTED, collectionID));
    return found->second;
}

// ---- The tree ----------------------------------------------------------------------------------

void KeywordIndexEngineContainer::AddPhysicalIndex(std::uint16_t physicalID)
{
    OperationFailures::Logged(m_Log.Get(), u" : KeywordIndexEngineContainer::AddPhysicalIndex", [&] {
        TreeChangeLocks locks(m_StateLock, m_StructureLock);
        // An id that already exists keeps its mirrors and collections, so adding it twice changes
        // nothing.
        m_PhysicalIndexes.try_emplace(physicalID);
    });
}

void KeywordIndexEngineContainer::RemovePhysicalIndex(std::uint16_t physicalID)
{
    OperationFailures::Logged(m_Log.Get(), u" : KeywordIndexEngineContainer::RemovePhysicalIndex", [&] {
        TreeChangeLocks locks(m_StateLock, m_StructureLock);
        // Called only for its exception: erase on an unknown id would do nothing and the caller
        // would not learn of it.
        FindPhysicalIndex(physicalID);
        m_PhysicalIndexes.erase(physicalID);
    });
}

void KeywordIndexEngineContainer::AddSliceIndex(KeywordIndexEngineCallInterface* slice, std::uint16_t physicalID,
                                                std::uint16_t mirrorID, std::uint16_t sliceID)
{
    OperationFailures::Logged(m_Log.Get(), u" : KeywordIndexEngineContainer::AddSliceIndex", [&] {
        TreeChangeLocks locks(m_StateLock, m_StructureLock);
        // Runs before the ids are checked, so even a slice refused below has been handed the log.
        slice->Initialize(m_Log.Get());
        PhysicalIndex& index = FindPhysicalIndex(physicalID);
        // A slice refused for a taken id is neither told nor started.
        const auto mirror = index.Mirrors.find(mirrorID);
        // A mirror that does not exist yet has no taken ids, so there is nothing to check.
        // Searching with find, not operator[], avoids creating a mirror for a slice that is then
        // refused.
        if (mirror != index.Mirrors.end())
            mirror->second.CheckSliceIDFree(physicalID, mirrorID, sliceID);
        for (std::uint16_t collectionID : index.Collections)
            slice->AddSupportedCollection(collectionID);
        // In a container that is not started the slice is only registered here, with its
        // collections already known to it.
        if (IsStarted())
            slice->Start(m_ReadOnly);

        // Only now does the tree change: the slice becomes visible to other
        // operations started and with its collections.
        m_AllSlices.insert(slice);
        // Commit and Flush run their operations over m_AllSlices, so a slice that fails to enter
        // its mirror must not stay listed there.
        try {
            // operator[] creates the mirror for its first slice. The id check inside repeats the
            // one above and gives the same answer, since the locks were held throughout.
            index.Mirrors[mirrorID].AddSliceIndex(slice, physicalID, mirrorID, sliceID);
        } catch (...) {
            m_AllSlices.erase(slice);
            throw;
        }
    });
}

void KeywordIndexEngineContainer::RemoveSliceIndex(std::uint16_t physicalID, std::uint16_t mirrorID,
                                                   std::uint16_t sliceID, bool deleteIndex)
{
    OperationFailures::Logged(m_Log.Get(), u" : KeywordIndexEngineContainer::RemoveSliceIndex", [&] {
        TreeChangeLocks locks(m_StateLock, m_StructureLock);
        PhysicalIndex& index = FindPhysicalIndex(physicalID);
        const auto mirror = index.Mirrors.find(mirrorID);
        if (mirror == index.Mirrors.end())
            throw KIEInvalidMirrorID(KIE_MESSAGE(KIEMessages::INVALID_MIRROR, mirrorID, physicalID));
        MirrorIndex::Slices& slices = mirror->second.GetSlices();
        const auto found = slices.find(sliceID);
        if (found == slices.end())
            throw KIEInvalidSliceID(KIE_MESSAGE(KIEMessages::INVALID_SLICE, sliceID, mirrorID, physicalID));
        // Copied out because erasing the entry below invalidates the iterator, while the object is
        // still needed for the final delete.
        KeywordIndexEngineCallInterface* slice = found->second;
        // The index is stopped before it is deleted. Without deleteIndex neither call is made, and
        // only the slice object is destroyed.
        if (deleteIndex) {
            slice->Stop(false);
            slice->DeleteIndex();
        }
        m_AllSlices.erase(slice);
        slices.erase(found);
        // A mirror lives only as long as it has slices. The reference slices points into it and
        // must not be used after this erase.
        if (slices.empty())
            index.Mirrors.erase(mirror);
        delete slice;
    });
}

void KeywordIndexEngineContainer::AddCollectionForPhysical(std::uint16_t physicalID, std::uint16_t collectionID)
{
    OperationFailures::Logged(m_Log.Get(), u" : KeywordIndexEngineContainer::AddCollectionForPhysical", [&] {
        TreeChangeLocks locks(m_StateLock, m_StructureLock);
        PhysicalIndex& index = FindPhysicalIndex(physicalID);
        if (index.CollectionAccess.count(collectionID) != 0)
            throw KIEInvalidCollectionID(KIE_MESSAGE(KIEMessages::COLLECTION_EXISTS, collectionID));
        // The collection starts with a fresh descriptor; entries given earlier to all collections
        // are not carried over to it.
        index.CollectionAccess.emplace(collectionID, new VorskSecurity::ObjectSecurityDescriptor());
        index.Collections.insert(collectionID);
        // Tells the slices that exist now; one added later gets the id from Collections in
        // AddSliceIndex.
        ForEachSlice(index,
                     [&](KeywordIndexEngineCallInterface& slice) { slice.AddSupportedCollection(collectionID); });
    });
}

void KeywordIndexEngineContainer::RemoveCollectionForPhysical(std::uint16_t physicalID, std::uint16_t collectionID)
{
    OperationFailures::Logged(m_Log.Get(), u" : KeywordIndexEngineContainer::RemoveCollectionForPhysical", [&] {
        TreeChangeLocks locks(m_StateLock, m_StructureLock);
        // Used for its check alone, so an unknown collection throws before either container or any
        // slice is changed.
        FindCollection(physicalID, collectionID);
        PhysicalIndex& index = FindPhysicalIndex(physicalID);
        index.CollectionAccess.erase(collectionID);
        index.Collections.erase(collectionID);
        ForEachSlice(index,
                     [&](KeywordIndexEngineCallInterface& slice) { slice.RemoveSupportedCollection(collectionID); });
    });
}

} // namespace Tolvan
