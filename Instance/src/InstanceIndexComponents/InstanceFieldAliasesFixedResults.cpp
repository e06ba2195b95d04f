// The field aliases and the pinned results of a physical index, carried
// from its configuration into the container, and the check that every
// pinned result names a configured source.

#include <KytoInstance/Instance.h>

#include "IndexComponentsSupport.h"

#include <KytoInstance/ConfigHelpers.h>
#include <KytoInstance/KytoInstanceMessageIds.h>

#include <KeywordIndexEngine/FixedResultDocumentKey.h>
#include <KeywordIndexEngine/KeywordIndexEngineContainer.h>
#include <KeywordIndexEngine/KeywordIndexEngineContainerConfig.h>

#include <type_traits>

namespace Tolvan {

void Instance::SetFieldAliases(const ConstSectionPtr& physicalIndex)
{
    KeywordIndexEngineContainer& container = RunningContainer();
    const std::uint16_t physicalIndexId = ConfigHelpers::ItemID(physicalIndex->UniqueID());
    container.ClearCustomFieldAliases(physicalIndexId);
    if (!physicalIndex->SectionExists(ConfigHelpers::SECTION_TYPE_FIELD_ALIASES))
        return;
    IndexComponents::ForEachItem(*physicalIndex, ConfigHelpers::SECTION_TYPE_FIELD_ALIASES,
                                 ConfigHelpers::SECTION_TYPE_FIELD_ALIAS, [&](const ConstSectionPtr& alias) {
                                     container.AddCustomFieldAlias(
                                         physicalIndexId, alias->GetConstValue(ConfigHelpers::NAME)->AsWString(),
                                         alias->GetConstValue(ConfigHelpers::MAPTO_NAME)->AsWString());
                                 });
}

void Instance::UpdateFixedResults(const ConstSectionPtr& physicalIndex, FixedResultsTable& table)
{
    static_assert(std::is_same_v<FixedResultsTable, KeywordIndexEngineContainerConfig::FixedResultsMap>,
                  "the instance fills the container's own table of pinned results");
    if (!physicalIndex->SectionExists(ConfigHelpers::SECTION_TYPE_FIXEDRESULTS))
        return;
    const std::uint16_t physicalIndexId = ConfigHelpers::ItemID(physicalIndex->UniqueID());
    table.erase(physicalIndexId);
    IndexComponents::ForEachItem(*physicalIndex, ConfigHelpers::SECTION_TYPE_FIXEDRESULTS,
                                 ConfigHelpers::SECTION_TYPE_FIXEDRESULT, [&](const ConstSectionPtr& fixedResult) {
                                     // Appended even when both lists are empty.
                                     FixedResultsTable::mapped_type::value_type entry;
                                     GetFixedResults(physicalIndexId, fixedResult, entry.first, entry.second);
                                     table[physicalIndexId].push_back(std::move(entry));
                                 });
}

void Instance::ValidateFixedResults(const ConstSectionPtr& physicalIndex, const SourceIdentifiers& sources) const
{
    IndexComponents::ForEachItem(
        *physicalIndex, ConfigHelpers::SECTION_TYPE_FIXEDRESULTS, ConfigHelpers::SECTION_TYPE_FIXEDRESULT,
        [&](const ConstSectionPtr& fixedResult) {
            std::vector<std::u16string> groups;
            fixedResult->EnumSections(groups, ConfigHelpers::SECTION_TYPE_RESULTS);
            for (const std::u16string& group : groups)
                IndexComponents::ForEachItem(
                    *fixedResult, group, ConfigHelpers::SECTION_TYPE_RESULT, [&](const ConstSectionPtr& result) {
                        const std::pair<std::uint16_t, std::uint16_t> pinned(
                            result->GetConstValue(ConfigHelpers::COLLECTIONID_NAME)->AsUShort(),
                            result->GetConstValue(ConfigHelpers::SOURCEID_NAME)->AsUShort());
                        if (sources.count(pinned) == 0)
                            throw InvalidConfigException(Message(InstanceMsg::FIXED_RESULT_INVALID_SOURCE, __LINE__,
                                                                 ConfigHelpers::FullPath(*result)));
                    });
        });
}

void Instance::ValidateConfigFixedResults() const
{
    const ConstSectionPtr indexes = m_Config->GetConstSection(ConfigHelpers::SECTION_PHYSICAL_INDEXES);
    std::vector<std::u16string> ids;
    indexes->EnumSections(ids, ConfigHelpers::SECTION_TYPE_PHYSICAL_INDEX);
    for (const std::u16string& id : ids) {
        const ConstSectionPtr physicalIndex = indexes->GetConstSection(id);
        if (!physicalIndex->SectionExists(ConfigHelpers::SECTION_TYPE_FIXEDRESULTS))
            continue;
        SourceIdentifiers sources;
        IndexComponents::ForEachPresentItem(
            *physicalIndex, ConfigHelpers::SECTION_TYPE_COLLECTIONS, ConfigHelpers::SECTION_TYPE_COLLECTION,
            [&](const ConstSectionPtr& collection) {
                IndexComponents::ForEachPresentItem(
                    *collection, ConfigHelpers::SECTION_TYPE_SOURCES, ConfigHelpers::SECTION_TYPE_SOURCE,
                    [&](const ConstSectionPtr& source) {
                        sources.emplace(ConfigHelpers::ItemID(collection->UniqueID()),
                                        ConfigHelpers::ItemID(source->UniqueID()));
                    });
            });
        ValidateFixedResults(physicalIndex, sources);
    }
}

} // namespace Tolvan
