#pragma once
// The walks of the start over the configuration's items.

#include "../InstanceIndexComponents/IndexComponentsSupport.h"

#include <KytoInstance/ConfigHelpers.h>

#include <VorskConfig/VorskXMLConfig.h>

#include <string>
#include <vector>

namespace Tolvan::StartStop {

using ConstSectionPtr = VorskConfig::XMLConfig::ConstSectionPtr;

// Calls `visit` with each item of `type` of the top-level group at `path`
// ("/Kyto/PhysicalIndexes", "/Kyto/Converters"), in EnumSections order.
// Values without the group have no item: the definitions' group, which a
// read by path falls back to, holds only the items' template.
template <class Visit>
void ForEachTopItem(const VorskConfig::XMLConfig& config, const std::u16string& path, const std::u16string& type,
                    Visit&& visit)
{
    if (!config.SectionExists(path))
        return;
    const ConstSectionPtr group = config.GetConstSection(path);
    std::vector<std::u16string> ids;
    group->EnumSections(ids, type);
    for (const std::u16string& id : ids)
        visit(group->GetConstSection(id));
}

// IndexComponents::ForEachItem, doing nothing when the group is missing.
template <class Visit>
void ForEachItemIfAny(const VorskConfig::XMLConfig::Section& parent, const std::u16string& group,
                      const std::u16string& type, Visit&& visit)
{
    if (parent.SectionExists(group))
        IndexComponents::ForEachItem(parent, group, type, visit);
}

// Calls `visitSource` with each (physical index, collection, source) of
// the configuration, then `endIndex` with the physical index, in
// EnumSections order at every level. A physical index without
// "Collections" or a collection without "Sources" has none, as the
// configuration checks accept them (a fresh set-up makes a collection
// before its first source).
template <class VisitSource, class EndIndex>
void ForEachSource(const VorskConfig::XMLConfig& config, VisitSource&& visitSource, EndIndex&& endIndex)
{
    ForEachTopItem(config, ConfigHelpers::SECTION_PHYSICAL_INDEXES, ConfigHelpers::SECTION_TYPE_PHYSICAL_INDEX,
                   [&](const ConstSectionPtr& physicalIndex) {
                       ForEachItemIfAny(
                           *physicalIndex, ConfigHelpers::SECTION_TYPE_COLLECTIONS,
                           ConfigHelpers::SECTION_TYPE_COLLECTION, [&](const ConstSectionPtr& collection) {
                               ForEachItemIfAny(*collection, ConfigHelpers::SECTION_TYPE_SOURCES,
                                                ConfigHelpers::SECTION_TYPE_SOURCE,
                                                [&](const ConstSectionPtr& source) {
                                                    visitSource(physicalIndex, collection, source);
                                                });
                           });
                       endIndex(physicalIndex);
                   });
}

} // namespace Tolvan::StartStop
