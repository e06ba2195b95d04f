// A collection put into the running container with its access list, and
// into the collection tables that the query and collection handlers read.

#include <KytoInstance/Instance.h>

#include "IndexComponentsSupport.h"

#include <KytoInstance/ConfigHelpers.h>

#include <KeywordIndexEngine/KeywordIndexEngineContainer.h>

#include <VorskSecurity/VorskNetworkID.h>
#include <VorskSecurity/VorskObjectSecurityDescriptor.h>

#include <VorskBase/VorskString.h>

namespace Tolvan {

void Instance::StartCollection(const ConstSectionPtr& physicalIndex, const ConstSectionPtr& collection)
{
    KeywordIndexEngineContainer& container = RunningContainer();
    const std::uint16_t physicalIndexId = ConfigHelpers::ItemID(physicalIndex->UniqueID());
    const std::uint16_t collectionId = ConfigHelpers::ItemID(collection->UniqueID());
    container.AddCollectionForPhysical(physicalIndexId, collectionId);

    // A key already present keeps its value: the collection visitor erases
    // a removed collection's entries before the same key can come again.
    const std::u16string name = collection->GetConstValue(ConfigHelpers::NAME)->AsWString();
    m_CollectionIDsByName.emplace(std::make_pair(physicalIndexId, Vorsk::ToUpper(name)), collectionId);
    m_CollectionNamesByID.emplace(std::make_pair(physicalIndexId, collectionId), name);
    m_CollectionSectionsByID.emplace(std::make_pair(physicalIndexId, collectionId),
                                     ConfigHelpers::FullPath(*collection));

    // An account that names nobody is left out (the conversion logs it).
    const auto grant = [&](const std::u16string& valueName, VorskSecurity::ObjectSecurityDescriptor::AccessType type) {
        for (const std::u16string& account :
             ConfigHelpers::ReadList(collection->GetConstValue(valueName)->AsWString(), ConfigHelpers::SEPARATOR[0])) {
            VorskSecurity::NetworkID identity;
            if (ConvertUserInfoInNetworkID(account, identity))
                container.AddAccessControlEntry(physicalIndexId, collectionId, type, identity);
        }
    };
    grant(ConfigHelpers::ALLOWED_USERS_NAME, VorskSecurity::ObjectSecurityDescriptor::Allowed);
    grant(ConfigHelpers::DENIED_USERS_NAME, VorskSecurity::ObjectSecurityDescriptor::Denied);
}

void Instance::RemoveCollection(const SectionPtr& physicalIndex, const ConstSectionPtr& collection)
{
    IndexComponents::ForEachPresentItem(
        *collection, ConfigHelpers::SECTION_TYPE_SOURCES, ConfigHelpers::SECTION_TYPE_SOURCE,
        [&](const ConstSectionPtr& source) { RemoveSource(physicalIndex, collection, source); });
}

} // namespace Tolvan
