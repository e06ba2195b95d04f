/*
 * Turns the instance's description of its collections into objects a client can walk, one item for
 * each entry of the reply's map. The Create functions fill a fresh object before handing it on,
 * and the getters only copy its fields out under the item's own lock. Both collection classes read
 * the same map: the first keeps name and description, the second also the id and the physical
 * index.
 */
#include "COMSearchCollections.h"

#include "SearchValues.h"

namespace KytoSearch {

// ---- COMSearchCollection ----

const VorskCOM::DispatchTable& COMSearchCollection::Table()
{
    using VorskCOM::DispatchGet;
    static const VorskCOM::DispatchTable table{
        DispatchGet<&ISearchCollection::get_Name>(u"Name", 1),
        DispatchGet<&ISearchCollection::get_Description>(u"Description", 2),
    };
    return table;
}

Vorsk::SmartPtr<COMSearchCollection> COMSearchCollection::Create(const std::u16string& name,
                                                                 const std::u16string& description)
{
    // MakeObject takes no values, so the fields are set afterwards; no lock is needed while nobody
    // else holds the pointer.
    Vorsk::SmartPtr<COMSearchCollection> item = MakeObject<COMSearchCollection>();
    item->m_Name = name;
    item->m_Description = description;
    return item;
}

Platform::HRESULT COMSearchCollection::get_Name(Platform::BSTR* name)
{
    return MethodBoundary(ObjectLock(), [&] { return PutText(name, m_Name); });
}

Platform::HRESULT COMSearchCollection::get_Description(Platform::BSTR* description)
{
    return MethodBoundary(ObjectLock(), [&] { return PutText(description, m_Description); });
}

// ---- COMSearchCollection2 ----

const VorskCOM::DispatchTable& COMSearchCollection2::Table()
{
    using VorskCOM::DispatchGet;
    // Ids 1 and 2 mean the same as in COMSearchCollection, and the members of this class follow
    // them.
    static const VorskCOM::DispatchTable table{
        DispatchGet<&ISearchCollection2::get_Name>(u"Name", 1),
        DispatchGet<&ISearchCollection2::get_Description>(u"Description", 2),
        DispatchGet<&ISearchCollection2::get_ID>(u"ID", 3),
        DispatchGet<&ISearchCollection2::get_PhysicalIndexID>(u"PhysicalIndexID", 4),
    };
    return table;
}

Vorsk::SmartPtr<COMSearchCollection2> COMSearchCollection2::Create(const std::u16string& name,
                                                                   const std::u16string& description, std::int32_t id,
                                                                   std::uint16_t physicalIndexId)
{
    Vorsk::SmartPtr<COMSearchCollection2> item = MakeObject<COMSearchCollection2>();
    item->m_Name = name;
    item->m_Description = description;
    item->m_ID = id;
    item->m_PhysicalIndexID = physicalIndexId;
    return item;
}

Platform::HRESULT COMSearchCollection2::get_Name(Platform::BSTR* name)
{
    return MethodBoundary(ObjectLock(), [&] { return PutText(name, m_Name); });
}

Platform::HRESULT COMSearchCollection2::get_Description(Platform::BSTR* description)
{
    return MethodBoundary(ObjectLock(), [&] { return PutText(description, m_Description); });
}

Platform::HRESULT COMSearchCollection2::get_ID(std::int32_t* id)
{
    return MethodBoundary(ObjectLock(), [&] { return PutValue(id, m_ID); });
}

Platform::HRESULT COMSearchCollection2::get_PhysicalIndexID(std::int32_t* id)
{
    // The field is unsigned, so widening keeps large ids positive: 65535 comes out as 65535, not
    // -1. Passed back to WildcardsSupported, it survives the 16-bit mask unchanged.
    return MethodBoundary(ObjectLock(), [&] { return PutValue(id, static_cast<std::int32_t>(m_PhysicalIndexID)); });
}

// ---- The collections ----

const VorskCOM::DispatchTable& COMSearchCollections::Table()
{
    static const VorskCOM::DispatchTable table(VorskCOM::CollectionMembers<ISearchCollections>(), {});
    return table;
}

Vorsk::SmartPtr<COMSearchCollections> COMSearchCollections::Create(
    const Tolvan::ResultEnumCollectionsDescription& result)
{
    Vorsk::SmartPtr<COMSearchCollections> collection = MakeObject<COMSearchCollections>();
    const auto& map = result.GetCollectionsDescription();
    collection->m_coll.reserve(map.size());
    // The key is the pair of name and id, so two collections called "News" with ids 3 and 7 give
    // two items. The id is dropped here, which leaves clients of this class only the description
    // to tell them apart.
    for (const auto& [key, value] : map)
        collection->m_coll.push_back(COMSearchCollection::Create(key.first, value.first));
    return collection;
}

const VorskCOM::DispatchTable& COMSearchCollections2::Table()
{
    // Names the same interface as the first class, so clients use either collection through the
    // same members and only the items differ.
    static const VorskCOM::DispatchTable table(VorskCOM::CollectionMembers<ISearchCollections>(), {});
    return table;
}

Vorsk::SmartPtr<COMSearchCollections2> COMSearchCollections2::Create(
    const Tolvan::ResultEnumCollectionsDescription& result)
{
    Vorsk::SmartPtr<COMSearchCollections2> collection = MakeObject<COMSearchCollections2>();
    const auto& map = result.GetCollectionsDescription();
    collection->m_coll.reserve(map.size());
    // The key gives name and id, the value description and physical index; the arguments below
    // therefore alternate between the two pairs, and both numbers would convert silently if
    // swapped.
    for (const auto& [key, value] : map)
        collection->m_coll.push_back(COMSearchCollection2::Create(key.first, value.first, key.second, value.second));
    return collection;
}

} // namespace KytoSearch
