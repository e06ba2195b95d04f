/*
 * Manages who may access a collection, and passes field aliases and custom field questions on to
 * the slices of a physical index. Access entries live in the descriptors held by CollectionAccess,
 * so those methods find a descriptor and change or return it without involving a slice. Aliases
 * are kept in m_FieldAliases and also handed to the slices. Methods that call slices take both
 * m_StateLock and m_StructureLock, through TreeChangeLocks or TreeReadLocks; those that touch only
 * the container's own data take m_StructureLock alone.
 */
#include <KeywordIndexEngine/KeywordIndexEngineContainer.h>

#include <KeywordIndexEngine/KIEException.h>
#include <KeywordIndexEngine/KeywordIndexEngineCallInterface.h>

#include "KIECTreeLocks.h"
#include "OperationFailures.h"

#include <VorskBase/VorskString.h>

namespace Tolvan {

using KIECTreeLocks::TreeChangeLocks;
using KIECTreeLocks::TreeReadLocks;

// ---- Collection access ---------------------------------------------------------------------------

void KeywordIndexEngineContainer::AddAccessControlEntry(std::uint16_t physicalID, std::uint16_t collectionID,
                                                        VorskSecurity::ObjectSecurityDescriptor::AccessType type,
                                                        const VorskSecurity::NetworkID& identity)
{
    OperationFailures::Logged(m_Log.Get(), u" : KeywordIndexEngineContainer::AddAccessControlEntry", [&] {
        // The write lock keeps GetAccessControlList from looking up the descriptor during the
        // change. An unknown physical index or collection throws in FindCollection before anything
        // is modified.
        VorskThread::WriteLockScope lock(m_StructureLock);
        FindCollection(physicalID, collectionID)->AddAccessControlEntry(identity, type);
    });
}

void KeywordIndexEngineContainer::AddAccessControlEntry(VorskSecurity::ObjectSecurityDescriptor::AccessType type,
                                                        const VorskSecurity::NetworkID& identity)
{
    OperationFailures::Logged(m_Log.Get(), u" : KeywordIndexEngineContainer::AddAccessControlEntry", [&] {
        VorskThread::WriteLockScope lock(m_StructureLock);
        // Reaches the collections present at this moment: two physical indexes with three
        // collections each get six entries. A collection added afterwards starts with a new
        // descriptor and needs its own call.
        for (auto& [physicalID, index] : m_PhysicalIndexes)
            for (auto& [collectionID, descriptor] : index.CollectionAccess)
                descriptor->AddAccessControlEntry(identity, type);
    });
}

void KeywordIndexEngineContainer::RemoveAccessControlEntry(std::uint16_t physicalID, std::uint16_t collectionID,
                                                           const VorskSecurity::NetworkID& identity)
{
    OperationFailures::Logged(m_Log.Get(), u" : KeywordIndexEngineContainer::RemoveAccessControlEntry", [&] {
        VorskThread::WriteLockScope lock(m_StructureLock);
        FindCollection(physicalID, collectionID)->RemoveAccessControlEntry(identity);
    });
}

void KeywordIndexEngineContainer::ClearAccessControlEntry(std::uint16_t physicalID, std::uint16_t collectionID)
{
    OperationFailures::Logged(m_Log.Get(), u" : KeywordIndexEngineContainer::ClearAccessControlEntry", [&] {
        // Only the descriptor is affected; the collection stays registered in Collections and the
        // slices go on supporting it.
        VorskThread::WriteLockScope lock(m_StructureLock);
        FindCollection(physicalID, collectionID)->ClearAccessControlEntry();
    });
}

Vorsk::SmartPtrToConst<VorskSecurity::ObjectSecurityDescriptor> KeywordIndexEngineContainer::GetAccessControlList(
    std::uint16_t physicalID, std::uint16_t collectionID) const
{
    return OperationFailures::Logged(m_Log.Get(), u" : KeywordIndexEngineContainer::GetAccessControlList", [&] {
        VorskThread::ReadLockScope lock(m_StructureLock);
        // Points at the container's own descriptor, as const, so the caller can read the entries
        // but changes them only through the methods above.
        return Vorsk::SmartPtrToConst<VorskSecurity::ObjectSecurityDescriptor>(
            FindCollection(physicalID, collectionID).Get());
    });
}

// ---- Field aliases and custom fields ---------------------------------------------------------------

void KeywordIndexEngineContainer::ClearCustomFieldAliases(std::uint16_t physicalID)
{
    OperationFailures::Logged(m_Log.Get(), u" : KeywordIndexEngineContainer::ClearCustomFieldAliases", [&] {
        // Both locks are needed here, unlike for the access entries, because the slices themselves
        // are called.
        TreeChangeLocks locks(m_StateLock, m_StructureLock);
        m_FieldAliases.clear();
        ForEachSlice(FindPhysicalIndex(physicalID),
                     [](KeywordIndexEngineCallInterface& slice) { slice.ClearFieldAliases(); });
    });
}

void KeywordIndexEngineContainer::AddCustomFieldAlias(std::uint16_t physicalID, const std::u16string& alias,
                                                      const std::u16string& field)
{
    OperationFailures::Logged(m_Log.Get(), u" : KeywordIndexEngineContainer::AddCustomFieldAlias", [&] {
        TreeChangeLocks locks(m_StateLock, m_StructureLock);
        // Alias and field are lowered once, so the map and the slices get the same spelling:
        // "Title" and "TITLE" both become "title" and count as one alias.
        const std::u16string lowerAlias = Vorsk::ToLower(alias);
        const std::u16string lowerField = Vorsk::ToLower(field);
        m_FieldAliases.emplace(lowerAlias, lowerField); // an alias already recorded keeps its field
        ForEachSlice(FindPhysicalIndex(physicalID),
                     [&](KeywordIndexEngineCallInterface& slice) { slice.AddFieldAlias(lowerAlias, lowerField); });
    });
}

void KeywordIndexEngineContainer::GetCustomFieldAliases(FieldAliasMap& aliases) const
{
    VorskThread::ReadLockScope lock(m_StructureLock);
    // Adds to what the caller passed in and does not empty it first; an alias already in that map
    // keeps the caller's field. The lock is held until the copying is done.
    aliases.insert(m_FieldAliases.begin(), m_FieldAliases.end());
}

std::uint8_t KeywordIndexEngineContainer::GetCustomFieldType(std::uint16_t physicalID, const std::string& field) const
{
    return OperationFailures::Logged(m_Log.Get(), u" : KeywordIndexEngineContainer::GetCustomFieldType", [&] {
        constexpr std::uint8_t NO_SUCH_FIELD = 255;
        TreeReadLocks locks(m_StateLock, m_StructureLock);
        // This start value is also the answer for a physical index without slices, so callers must
        // treat 255 as no type and not as an error; an unknown physical index throws instead.
        std::uint8_t type = NO_SUCH_FIELD;
        for (const auto& [mirrorID, mirror] : FindPhysicalIndex(physicalID).Mirrors) {
            for (const auto& [sliceID, slice] : mirror.GetSlices()) {
                type = slice->GetCustomFieldType(field);
                if (type != NO_SUCH_FIELD)
                    break;
            }
        }
        return type;
    });
}

bool KeywordIndexEngineContainer::IsCustomFieldRankable(std::uint16_t physicalID, const std::string& field) const
{
    return OperationFailures::Logged(m_Log.Get(), u" : KeywordIndexEngineContainer::IsCustomFieldRankable", [&] {
        // Read locks suffice because the slices are only queried, and they keep the tree from
        // changing while it is walked.
        TreeReadLocks locks(m_StateLock, m_StructureLock);
        // Remains false when the physical index has no slices to ask.
        bool rankable = false;
        ForEachSlice(FindPhysicalIndex(physicalID),
                     [&](const KeywordIndexEngineCallInterface& slice) {
                         rankable = slice.IsCustomFieldRankable(field);
                     });
        return rankable;
    });
}

} // namespace Tolvan
