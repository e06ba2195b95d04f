// The visitors of the sources of a collection and of their starting
// addresses.
//
// A source runs only on a started, writable instance: a source created,
// removed or changed on a read-only instance fails the change (60), on one
// that is not started too (61), since the running sources could not follow
// the configuration. A source changed in several values in one change is
// applied again once, as a whole. Before any of that, the source's address
// patterns are brought in line with its starting addresses, so that a
// source starts or is applied with the patterns its addresses derive.

#include <KytoInstance/Instance.h>

#include "VisitorsSupport.h"

#include <KytoInstance/ConfigHelpers.h>
#include <KytoInstance/KytoInstanceMessageIds.h>

#include <CrawlersEngine/CompactInformationSource.h>
#include <CrawlersEngine/CrawlersEngine.h>
#include <CrawlersEngine/InformationSource.h>
#include <KeywordIndexEngine/KeywordIndexEngineContainer.h>
#include <KeywordIndexEngine/RankingEngineConfig.h>

#include <VorskConfig/VorskXMLConfigFile.h>
#include <VorskNetworkHelper/VorskURI.h>
#include <VorskCore/VorskNumberText.h>

#include <algorithm>

namespace Tolvan {

namespace SourceVisitorsDetail {

// The "Expression" of every "AddressPattern" of a source's patterns, by the
// pattern's identifier.
std::vector<std::pair<std::u16string, std::u16string>> PatternExpressions(
    const VorskConfig::XMLConfig::Section& patterns)
{
    std::vector<std::u16string> ids;
    patterns.EnumSections(ids, ConfigHelpers::SECTION_TYPE_ADDRESS_PATTERN);
    std::vector<std::pair<std::u16string, std::u16string>> expressions;
    for (const std::u16string& id : ids)
        expressions.emplace_back(
            id, patterns.GetConstSection(id)->GetConstValue(ConfigHelpers::EXPRESSION_NAME)->AsWString());
    return expressions;
}

// The pattern a starting address derives; nothing for a section without
// "Address".
bool DerivedPattern(const VorskConfig::XMLConfig::Section& address, std::u16string& pattern)
{
    if (!address.ValueExists(ConfigHelpers::ADDRESS_NAME, true))
        return false;
    const std::u16string text = address.GetConstValue(ConfigHelpers::ADDRESS_NAME)->AsWString();
    ConfigHelpers::MakeAddressPatternFromStartingAddress(text, pattern);
    return true;
}

// The smallest decimal number from 1 up that no subsection of `section`
// bears.
std::u16string FreeNumber(const VorskConfig::XMLConfig::Section& section)
{
    for (std::uint32_t number = 1;; ++number) {
        const std::u16string name = Vorsk::NumberText::Decimal(number);
        if (!section.SectionExists(name))
            return name;
    }
}

} // namespace SourceVisitorsDetail

namespace SVD = SourceVisitorsDetail;

void Instance::SourceVisitor(ModificationPosition position, Modifications& modifications,
                             const PathComponents& components)
{
    const ConstSectionPtr customConverters = GetCustomConvertersSection(GlobalSection());
    StartingAddressVisitor(position, modifications, components);

    const XMLConfig::XMLConfigModification& modification = *position;
    const std::uint32_t state = m_State.load();
    const bool writable = (state & STATE_STARTED) != 0 && (state & STATE_READ_WRITE) != 0;
    const auto refuse = [state] {
        if ((state & STATE_STARTED) != 0)
            throw InvalidConfigException(Message(InstanceMsg::READ_ONLY_MODE, __LINE__));
        throw InstanceNotStartedException(Message(InstanceMsg::INSTANCE_NOT_STARTED, __LINE__));
    };

    if (components.size() == 6) {
        // A source created or removed.
        if (modification.Type != XMLConfig::SECTION_CREATED && modification.Type != XMLConfig::SECTION_REMOVED)
            return;
        if (!writable)
            refuse();
        const SectionPtr physicalIndex = SectionOfComponents(components, 3);
        const ConstSectionPtr collection(SectionOfComponents(components, 5).Get());
        const ConstSectionPtr source(modification.Section.Get());
        if (modification.Type == XMLConfig::SECTION_CREATED) {
            SetConverterConfig(ConstSectionPtr(physicalIndex.Get()), collection, source, customConverters);
            UpdateDispatcherConvertersConfig();
            StartSource(ConstSectionPtr(physicalIndex.Get()), collection, source, customConverters);
            DropCoveredModifications(position, modifications, Visitors::RecordedSectionPath(modification), true);
        } else {
            // Its tasks go with it: their records no longer apply.
            DropSourceTaskModifications(modifications, ConfigHelpers::MakeTaskGroupName(physicalIndex->UniqueID(),
                                                                                        collection->UniqueID(),
                                                                                        modification.Name));
            RemoveSource(physicalIndex, collection, source);
        }
        return;
    }

    // A value of the source, or anything below it.
    if (components.size() == 7 && modification.Name == ConfigHelpers::SCHEME_TYPE_NAME &&
        Visitors::IsValueChange(modification)) {
        RefuseValueChange(position, modifications);
        return;
    }
    if (!writable)
        refuse();
    const ConstSectionPtr physicalIndex(SectionOfComponents(components, 3).Get());
    const ConstSectionPtr collection(SectionOfComponents(components, 5).Get());
    const ConstSectionPtr source(SectionOfComponents(components, 7).Get());
    SetConverterConfig(physicalIndex, collection, source, customConverters);
    const InformationSourcePtr built = ModifyRunningSource(physicalIndex, collection, source, customConverters);
    UpdateDispatcherConvertersConfig();
    if (built && m_Container)
        m_Container->UpdateRankingEngineConfigSourceInfo(built->GetSourceKey(),
                                                         SourceRankingInformation(*built, *source));
    // The pinned results match the source's addresses with its case rule.
    if (modification.Name == ConfigHelpers::CASE_SENSITIVE_NAME && m_Container)
        RefreshFixedResults(physicalIndex, false);
    DropCoveredModifications(position, modifications, PathOfComponents(components, 7), true);
}

InformationSourcePtr Instance::ModifyRunningSource(const ConstSectionPtr& physicalIndex,
                                                  const ConstSectionPtr& collection, const ConstSectionPtr& source,
                                                  const ConstSectionPtr& customConverters)
{
    const InformationSourcePtr built = GetSourceConfig(physicalIndex, collection, source, customConverters);
    // The engine and the crawlers take the transport form, whatever the
    // source's own class.
    if (built && m_CrawlersEngine)
        m_CrawlersEngine->ModifySource(InformationSourcePtr(new CompactInformationSource(*built)));
    return built;
}

RankingEngineConfigSourceInfo Instance::SourceRankingInformation(const InformationSource& built,
                                                                 const XMLConfig::Section& source) const
{
    RankingEngineConfigSourceInfo information;
    if (!built.StartingURIs().empty())
        information.SetSchemeType(VorskNetwork::URI(built.StartingURIs().front(), false, true).SchemeType());
    information.SetReputation(
        ConfigHelpers::StringToReputation(source.GetConstValue(ConfigHelpers::REPUTATION_NAME)->AsWString()));
    return information;
}

void Instance::StartingAddressVisitor(ModificationPosition position, Modifications& modifications,
                                      const PathComponents& components)
{
    // The starting addresses of the source the record concerns: the source
    // created or removed, or the one it lies in.
    PathComponents addresses(components.begin(), components.begin() + std::min<std::size_t>(components.size(), 8));
    if (addresses.size() == 6)
        addresses.push_back(position->Name);
    if (addresses.size() == 7)
        addresses.push_back(ConfigHelpers::SECTION_TYPE_STARTING_ADDRESSES);
    if (addresses.size() != 8 || addresses[7] != ConfigHelpers::SECTION_TYPE_STARTING_ADDRESSES)
        return;
    const std::u16string path = PathOfComponents(addresses, 8) + ConfigHelpers::SECTION_SEPARATOR;

    VorskThread::WriteLockScope config(m_ConfigLock);
    for (const XMLConfig::XMLConfigModification& modification : modifications) {
        const bool created = modification.Type == XMLConfig::SECTION_CREATED;
        if (modification.Path != path || (!created && modification.Type != XMLConfig::SECTION_REMOVED))
            continue;
        std::u16string pattern;
        if (!SVD::DerivedPattern(*modification.Section, pattern))
            continue;
        const SectionPtr startingAddresses = SectionOfComponents(addresses, 8);
        const SectionPtr patterns =
            SectionOfComponents(addresses, 7)->GetSection(ConfigHelpers::SECTION_TYPE_ADDRESS_PATTERNS);
        const auto expressions = SVD::PatternExpressions(*patterns);
        const auto same = std::find_if(expressions.begin(), expressions.end(),
                                       [&](const auto& expression) { return expression.second == pattern; });
        if (created) {
            if (same != expressions.end())
                continue;
            const SectionPtr added =
                patterns->CreateSection(SVD::FreeNumber(*patterns), ConfigHelpers::SECTION_TYPE_ADDRESS_PATTERN);
            added->CreateValue(ConfigHelpers::EXPRESSION_NAME, pattern);
            continue;
        }
        if (same == expressions.end() || expressions.size() == 1)
            continue;
        // Another address of the source may still derive it.
        std::vector<std::u16string> remaining;
        startingAddresses->EnumSections(remaining);
        const bool stillDerived = std::any_of(remaining.begin(), remaining.end(), [&](const std::u16string& id) {
            std::u16string derived;
            return SVD::DerivedPattern(*startingAddresses->GetConstSection(id), derived) && derived == pattern;
        });
        if (!stillDerived)
            patterns->RemoveSection(same->first);
    }
}

} // namespace Tolvan
