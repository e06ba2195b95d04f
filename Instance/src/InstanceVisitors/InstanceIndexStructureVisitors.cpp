// The visitors of the index structure: physical indexes, their mirrors and
// the mirrors' slices.
//
// A physical index created while the instance runs is started with its
// thesaurus file named by default when it has none; its mirrors, slices
// and collections follow as records of their own. A physical index's
// thesaurus values install its thesaurus again, its ranking values push
// the ranking settings to its slices; "DocumentLevelSecurity" cannot change.
// A slice runs in this instance only when its host is this computer
// ("localhost"), as the start decides: only such a slice is removed from
// the container or given new settings, since the container holds no other.

#include <KytoInstance/Instance.h>

#include "../InstanceGetConfig/SettingsWriteLock.h"
#include "../InstanceIndexComponents/IndexComponentsSupport.h"
#include "VisitorsSupport.h"

#include <KytoInstance/ConfigHelpers.h>

#include <KeywordIndexEngine/KeywordIndexEngineConfig.h>
#include <KeywordIndexEngine/KeywordIndexEngineContainer.h>
#include <KeywordIndexEngine/KeywordIndexEngineContainerConfig.h>
#include <KeywordIndexEngine/RankingEngineConfig.h>

#include <VorskConfig/VorskXMLConfigFile.h>
#include <VorskFile/VorskPath.h>

#include <VorskBase/VorskString.h>

#include <Platform/Utf8.h>

#include <filesystem>

namespace Tolvan {

namespace IndexStructureVisitorsDetail {

// The thesaurus file of a physical index that names none: in the folder of
// the current configuration file, the index's "Name" followed by
// "Thesaurus.xml", as a full path. A "/" of the name, or a name that is "."
// or "..", becomes "_", so that the file stays in that folder.
std::string DefaultThesaurusFile(const std::string& currentConfigFile, const std::u16string& indexName)
{
    std::string name = Platform::NarrowToUtf8(indexName);
    if (name == "." || name == "..")
        name = "_";
    for (char& c : name)
        c = c == '/' ? '_' : c;
    const std::string folder = VorskFile::PathT<char>(currentConfigFile).Directory();
    const std::filesystem::path file = std::filesystem::path(folder.empty() ? std::string(".") : folder) /
                                       (name + ConfigHelpers::DEFAULT_THESAURUS_FILENAME);
    return std::filesystem::absolute(file).lexically_normal().string();
}

// Whether the slice has an engine in this instance.
bool HostedHere(const VorskConfig::XMLConfig::Section& slice)
{
    return Vorsk::WNoCase::IsEqual(slice.GetConstValue(ConfigHelpers::HOSTNAME_NAME)->AsWString(),
                                   ConfigHelpers::LOCALHOST);
}

} // namespace IndexStructureVisitorsDetail

namespace ISVD = IndexStructureVisitorsDetail;

void Instance::PhysicalIndexVisitor(ModificationPosition position, Modifications& modifications,
                                    const PathComponents& components)
{
    // Also when called for every record, as the applying loop may.
    if (components.size() < 2 || components[1] != ConfigHelpers::SECTION_NAME_PHYSICAL_INDEXES)
        return;
    const XMLConfig::XMLConfigModification& modification = *position;
    if (components.size() > 3) {
        HandOnModification(&Instance::PhysicalIndexVisitor, position, modifications, components);
        return;
    }

    if (components.size() == 2) {
        // A physical index created or removed.
        if (m_State.load() == 0)
            return;
        if (modification.Type == XMLConfig::SECTION_REMOVED) {
            if (m_Container) {
                // Its sources' tasks leave the configuration with them:
                // the records of those tasks no longer apply, as when a
                // collection or a source is removed.
                const XMLConfig::Section& removed = *modification.Section;
                IndexComponents::ForEachPresentItem(
                    removed, ConfigHelpers::SECTION_TYPE_COLLECTIONS, ConfigHelpers::SECTION_TYPE_COLLECTION,
                    [&](const ConstSectionPtr& collection) {
                        IndexComponents::ForEachPresentItem(
                            *collection, ConfigHelpers::SECTION_TYPE_SOURCES, ConfigHelpers::SECTION_TYPE_SOURCE,
                            [&](const ConstSectionPtr& source) {
                                DropSourceTaskModifications(
                                    modifications, ConfigHelpers::MakeTaskGroupName(
                                                       removed.UniqueID(), collection->UniqueID(), source->UniqueID()));
                            });
                    });
                RemovePhysicalIndex(modification.Section);
            }
            // The removed sources' conversion settings left the instance's.
            UpdateDispatcherConvertersConfig();
            // Its collections leave the tables with it: a physical index
            // created again under its identifier starts with its own.
            const std::uint16_t id = ConfigHelpers::ItemID(modification.Name);
            std::erase_if(m_CollectionIDsByName, [id](const auto& entry) { return entry.first.first == id; });
            std::erase_if(m_CollectionNamesByID, [id](const auto& entry) { return entry.first.first == id; });
            std::erase_if(m_CollectionSectionsByID, [id](const auto& entry) { return entry.first.first == id; });
        } else if (modification.Type == XMLConfig::SECTION_CREATED) {
            // This runs while the container's structure lock is held: the
            // configuration lock is not taken.
            const SectionPtr& created = modification.Section;
            if (created->GetConstValue(ConfigHelpers::THESAURUS_PATH)->AsWString().empty())
                *created->GetValue(ConfigHelpers::THESAURUS_PATH) = ISVD::DefaultThesaurusFile(
                    m_CurrentConfigFile, created->GetConstValue(ConfigHelpers::NAME)->AsWString());
            if (!m_Container)
                return;
            KeywordIndexEngineContainerConfig settings;
            m_Container->GetKeywordIndexEngineContainerConfig(settings);
            {
                SettingsWriteLock<KeywordIndexEngineContainerConfig> hold(settings);
                StartPhysicalIndex(ConstSectionPtr(created.Get()), settings);
            }
            UpdateDispatcherConvertersConfig();
            ConfigHelpers::CleanModificationList(position, modifications, Visitors::RecordedSectionPath(modification),
                                                 false);
            m_Container->SetKeywordIndexEngineContainerConfig(settings);
        }
        return;
    }

    // A value of the physical index.
    if (components.size() != 3 || !Visitors::IsValueChange(modification))
        return;
    const std::u16string& name = modification.Name;
    if (name == ConfigHelpers::DOCUMENT_LEVEL_SECURITY_NAME) {
        RefuseValueChange(position, modifications);
    } else if (name == ConfigHelpers::STOP_WORDS_PATH || name == ConfigHelpers::STEMMING_TYPE_NAME) {
        // Read at the next start only.
    } else if (name == ConfigHelpers::THESAURUS_PATH || name == ConfigHelpers::THESAURUS_EXPAND_FIELDS) {
        const ConstSectionPtr physicalIndex(SectionOfComponents(components, 3).Get());
        InstallThesaurus(physicalIndex,
                         ConfigHelpers::StringToStemmingType(
                             physicalIndex->GetConstValue(ConfigHelpers::STEMMING_TYPE_NAME)->AsWString()));
    } else if (m_State.load() != 0 && m_Container) {
        const ConstSectionPtr physicalIndex(SectionOfComponents(components, 3).Get());
        m_Container->SetRankingEngineConfig(ConfigHelpers::ItemID(physicalIndex->UniqueID()),
                                            GetRankingConfig(physicalIndex));
    }
}

void Instance::MirrorVisitor(ModificationPosition position, Modifications& modifications,
                             const PathComponents& components)
{
    if (components.size() > 5) {
        HandOnModification(&Instance::MirrorVisitor, position, modifications, components);
        return;
    }
    // A new mirror's slices start as their own creations come; a mirror's
    // values are read by nobody.
    if (components.size() != 4 || position->Type != XMLConfig::SECTION_REMOVED || !m_Container)
        return;
    const ConstSectionPtr physicalIndex(SectionOfComponents(components, 3).Get());
    const ConstSectionPtr mirror(position->Section.Get());
    IndexComponents::ForEachItem(*mirror, ConfigHelpers::SECTION_TYPE_SLICES, ConfigHelpers::SECTION_TYPE_SLICE,
                                 [&](const ConstSectionPtr& slice) {
                                     if (ISVD::HostedHere(*slice))
                                         RemoveSlice(physicalIndex, mirror, slice);
                                 });
}

void Instance::SliceVisitor(ModificationPosition position, Modifications& modifications,
                            const PathComponents& components)
{
    if (m_State.load() == 0)
        return;
    const XMLConfig::XMLConfigModification& modification = *position;
    const ConstSectionPtr physicalIndex(SectionOfComponents(components, 3).Get());
    const ConstSectionPtr mirror(SectionOfComponents(components, 5).Get());

    if (components.size() == 6) {
        // A slice created or removed.
        if (modification.Type == XMLConfig::SECTION_CREATED) {
            if (m_Container)
                StartSlice(physicalIndex, mirror, ConstSectionPtr(modification.Section.Get()));
            VorskThread::WriteLockScope config(m_ConfigLock);
            ConfigHelpers::CleanModificationList(position, modifications, Visitors::RecordedSectionPath(modification),
                                                 true);
            // The container's configuration is committed once the change ends.
            m_State.fetch_or(STATE_COMMIT_CONTAINER_CONFIG);
        } else if (modification.Type == XMLConfig::SECTION_REMOVED) {
            if (m_Container && ISVD::HostedHere(*modification.Section))
                RemoveSlice(physicalIndex, mirror, ConstSectionPtr(modification.Section.Get()));
        }
        return;
    }

    // A value of the slice.
    if (components.size() != 7 || !Visitors::IsValueChange(modification))
        return;
    if (modification.Name == ConfigHelpers::HOSTNAME_NAME ||
        modification.Name == ConfigHelpers::INDEX_FILES_PATH_NAME) {
        RefuseValueChange(position, modifications);
        return;
    }
    if ((m_State.load() & STATE_STARTED) == 0 || !m_Container)
        return;
    const ConstSectionPtr slice(SectionOfComponents(components, 7).Get());
    if (!ISVD::HostedHere(*slice))
        return;
    m_Container->SetKeywordIndexEngineConfig(
        ConfigHelpers::ItemID(physicalIndex->UniqueID()), ConfigHelpers::ItemID(mirror->UniqueID()),
        ConfigHelpers::ItemID(slice->UniqueID()), GetSliceConfig(GlobalSection(), physicalIndex, mirror, slice));
}

} // namespace Tolvan
