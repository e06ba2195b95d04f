// The visitors of what a physical index gives its queries: field aliases
// and pinned results; and the test for the query highlighter's settings.
//
// A new alias is added alone; any other change of the aliases rebuilds
// them all from the configuration, once per change. Every change of the
// pinned results rebuilds those of the physical index, once per change; a
// removed entry, or a removed query of an entry, first unpins the entry's
// documents in the container, which a rebuild alone would leave pinned.

#include <KytoInstance/Instance.h>

#include "../InstanceGetConfig/SettingsWriteLock.h"
#include "VisitorsSupport.h"

#include <KytoInstance/ConfigHelpers.h>

#include <KeywordIndexEngine/FixedResultDocumentKey.h>
#include <KeywordIndexEngine/KeywordIndexEngineContainer.h>
#include <KeywordIndexEngine/KeywordIndexEngineContainerConfig.h>

#include <VorskConfig/VorskXMLConfigFile.h>

#include <Tolvan/SourceKey.h>

#include <VorskBase/VorskString.h>

namespace Tolvan {

void Instance::FieldVisitor(ModificationPosition position, Modifications& modifications,
                            const PathComponents& components)
{
    if ((m_State.load() & STATE_STARTED) == 0 || !m_Container)
        return;
    const XMLConfig::XMLConfigModification& modification = *position;
    const ConstSectionPtr physicalIndex(SectionOfComponents(components, 3).Get());
    if (components.size() == 4 && modification.Type == XMLConfig::SECTION_CREATED) {
        const ConstSectionPtr alias(modification.Section.Get());
        m_Container->AddCustomFieldAlias(ConfigHelpers::ItemID(physicalIndex->UniqueID()),
                                         alias->GetConstValue(ConfigHelpers::NAME)->AsWString(),
                                         alias->GetConstValue(ConfigHelpers::MAPTO_NAME)->AsWString());
        DropCoveredModifications(position, modifications, Visitors::RecordedSectionPath(modification), true);
        return;
    }
    if (components.size() == 4 && modification.Type != XMLConfig::SECTION_REMOVED)
        return;
    // An alias removed, or a value of an alias: all of them again.
    SetFieldAliases(physicalIndex);
    DropCoveredModifications(position, modifications, PathOfComponents(components, 4),
                             true);
}

void Instance::FixedResultsVisitor(ModificationPosition position, Modifications& modifications,
                                   const PathComponents& components)
{
    if (m_State.load() == 0)
        return;
    const XMLConfig::XMLConfigModification& modification = *position;
    const ConstSectionPtr physicalIndex(SectionOfComponents(components, 3).Get());
    if (m_Container) {
        const std::uint16_t physicalIndexId = ConfigHelpers::ItemID(physicalIndex->UniqueID());
        const bool entryRemoved = components.size() == 4;
        const bool queryRemoved = components.size() >= 6 && components[5] == ConfigHelpers::SECTION_TYPE_QUERIES;
        if (modification.Type == XMLConfig::SECTION_REMOVED && (entryRemoved || queryRemoved)) {
            const ConstSectionPtr entry(entryRemoved ? modification.Section.Get()
                                                     : SectionOfComponents(components, 5).Get());
            std::vector<std::u16string> queries;
            std::vector<FixedResultDocumentKey> keys;
            GetFixedResults(physicalIndexId, entry, queries, keys);
            m_Container->RemoveFixedResult(physicalIndexId, keys);
        }
        RefreshFixedResults(physicalIndex, true);
    }
    // Only this physical index's later changes are covered: another's
    // pinned results are rebuilt when their own records come.
    DropCoveredModifications(position, modifications, PathOfComponents(components, 4),
                             true);
}

bool Instance::QueryHighlighterVisitor(ModificationPosition, Modifications&, const PathComponents& components) const
{
    return components.size() > 1 && components[1] == ConfigHelpers::SECTION_QUERY_HIGHLIGHTER;
}

// The source's case rule is read from its section, as its information
// source has it (a mail store's addresses are always case-sensitive):
// building the whole information source for one flag would ask every
// pinned source to be complete for crawling.
void Instance::GetFixedResults(std::uint16_t physicalIndexId, const ConstSectionPtr& fixedResult,
                               std::vector<std::u16string>& queries, std::vector<FixedResultDocumentKey>& keys) const
{
    if (!fixedResult->GetConstValue(ConfigHelpers::ENABLED_NAME)->AsBool())
        return;
    std::vector<std::u16string> ids;
    const ConstSectionPtr querySections = fixedResult->GetConstSection(ConfigHelpers::SECTION_TYPE_QUERIES);
    querySections->EnumSections(ids, ConfigHelpers::SECTION_TYPE_QUERY);
    for (const std::u16string& id : ids)
        queries.push_back(querySections->GetConstSection(id)->GetConstValue(ConfigHelpers::VALUE_NAME)->AsWString());

    ids.clear();
    const ConstSectionPtr results = fixedResult->GetConstSection(ConfigHelpers::SECTION_TYPE_RESULTS);
    results->EnumSections(ids, ConfigHelpers::SECTION_TYPE_RESULT);
    for (const std::u16string& id : ids) {
        const ConstSectionPtr result = results->GetConstSection(id);
        const std::uint16_t collectionId = result->GetConstValue(ConfigHelpers::COLLECTIONID_NAME)->AsUShort();
        const std::uint16_t sourceId = result->GetConstValue(ConfigHelpers::SOURCEID_NAME)->AsUShort();
        const ConstSectionPtr source =
            ConfigHelpers::FindSourceSection(*m_Config, SourceKey(physicalIndexId, collectionId, sourceId));
        if (!source)
            continue;
        const bool caseSensitive =
            ConfigHelpers::StringToSchemeType(source->GetConstValue(ConfigHelpers::SCHEME_TYPE_NAME)->AsWString()) ==
                ConfigHelpers::SOURCE_TYPE_EXCHANGE ||
            source->GetConstValue(ConfigHelpers::CASE_SENSITIVE_NAME)->AsBool();
        std::u16string address = result->GetConstValue(ConfigHelpers::XML_URI_NAME)->AsWString();
        Vorsk::StripTrailingBlanks(address);
        keys.emplace_back(address, result->GetConstValue(ConfigHelpers::RANK_NAME)->AsUShort(), collectionId, sourceId,
                          caseSensitive);
    }
}

void Instance::RefreshFixedResults(const ConstSectionPtr& physicalIndex, bool clearFirst)
{
    KeywordIndexEngineContainer& container = RunningContainer();
    KeywordIndexEngineContainerConfig settings;
    container.GetKeywordIndexEngineContainerConfig(settings);
    {
        SettingsWriteLock<KeywordIndexEngineContainerConfig> hold(settings);
        UpdateFixedResults(physicalIndex, settings.GetFixedResults());
    }
    container.SetKeywordIndexEngineContainerConfig(settings);
    container.UpdateFixedResults(clearFirst);
}

} // namespace Tolvan
