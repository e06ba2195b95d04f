// The visitor of the collections of a physical index: a collection
// created or removed, its allowed and denied accounts, its name. Records
// below a collection go on to the visitor of its sources.
//
// A collection removed with sources on a writable instance takes its
// sources out of the running instance, its documents out of the index and
// its sources' tasks out of the change being applied; on a read-only
// instance such a removal is refused, since the sources cannot be stopped
// there. The collection tables follow every creation, removal and
// renaming.

#include <KytoInstance/Instance.h>

#include "VisitorsSupport.h"

#include <KytoInstance/ConfigHelpers.h>
#include <KytoInstance/KytoInstanceMessageIds.h>

#include <CommandDispatcher/CommandDispatcher.h>
#include <CrawlersEngine/InformationSource.h>
#include <KeywordIndexEngine/KeywordIndexEngineContainer.h>

#include <VorskConfig/VorskXMLConfigFile.h>
#include <VorskSecurity/VorskNetworkID.h>
#include <VorskSecurity/VorskObjectSecurityDescriptor.h>

#include <VorskBase/VorskString.h>

#include <optional>

namespace Tolvan {

namespace CollectionVisitorDetail {

// The identifiers of the subsections of type "Source" of the collection's
// "Sources"; none when it has no "Sources".
std::vector<std::u16string> SourceIDs(const VorskConfig::XMLConfig::Section& collection)
{
    std::vector<std::u16string> ids;
    if (collection.SectionExists(ConfigHelpers::SECTION_TYPE_SOURCES))
        collection.GetConstSection(ConfigHelpers::SECTION_TYPE_SOURCES)
            ->EnumSections(ids, ConfigHelpers::SECTION_TYPE_SOURCE);
    return ids;
}

// An account list written on several lines, as one line: the accounts
// joined by "; ". Nothing when the text has no line break.
std::optional<std::u16string> OneLineAccounts(const std::u16string& text, std::vector<std::u16string>& accounts)
{
    std::u16string line = text;
    bool replaced = false;
    for (std::size_t at = line.find(ConfigHelpers::ENTER); at != std::u16string::npos;
         at = line.find(ConfigHelpers::ENTER, at)) {
        line.replace(at, ConfigHelpers::ENTER.size(), ConfigHelpers::SEPARATOR);
        replaced = true;
    }
    accounts = ConfigHelpers::ReadList(line, ConfigHelpers::SEPARATOR.front());
    if (!replaced)
        return std::nullopt;
    std::u16string joined;
    for (const std::u16string& account : accounts)
        joined += (joined.empty() ? u"" : ConfigHelpers::SEPARATOR + ConfigHelpers::SPACE) + account;
    return joined;
}

} // namespace CollectionVisitorDetail

namespace CVD = CollectionVisitorDetail;

void Instance::CollectionVisitor(ModificationPosition position, Modifications& modifications,
                                 const PathComponents& components)
{
    if (components.size() > 5) {
        HandOnModification(&Instance::CollectionVisitor, position, modifications, components);
        return;
    }
    if (m_State.load() == 0)
        return;
    const XMLConfig::XMLConfigModification& modification = *position;
    const SectionPtr physicalIndex = SectionOfComponents(components, 3);
    const std::uint16_t physicalIndexId = ConfigHelpers::ItemID(physicalIndex->UniqueID());

    if (components.size() == 4 && modification.Type == XMLConfig::SECTION_CREATED) {
        const ConstSectionPtr collection(modification.Section.Get());
        if (m_Container)
            StartCollection(ConstSectionPtr(physicalIndex.Get()), collection);
        DropCoveredModifications(position, modifications, Visitors::RecordedSectionPath(modification), false);
        AddToSystemLog(Message(InstanceMsg::COLLECTION_CREATED, __LINE__,
                               collection->GetConstValue(ConfigHelpers::NAME)->AsWString()),
                       Severity::NORMAL);
        return;
    }

    if (components.size() == 4 && modification.Type == XMLConfig::SECTION_REMOVED) {
        const ConstSectionPtr collection(modification.Section.Get());
        const std::u16string name = collection->GetConstValue(ConfigHelpers::NAME)->AsWString();
        const std::uint16_t collectionId = ConfigHelpers::ItemID(collection->UniqueID());
        const std::vector<std::u16string> sources = CVD::SourceIDs(*collection);
        AddToSystemLog(Message(InstanceMsg::DELETING_COLLECTION, __LINE__, name), Severity::NORMAL);

        const std::uint32_t state = m_State.load();
        if (sources.empty()) {
            if (m_Container)
                m_Container->RemoveCollectionForPhysical(physicalIndexId, collectionId);
        } else if ((state & STATE_STARTED) != 0 && (state & STATE_READ_WRITE) == 0) {
            throw InvalidConfigException(Message(InstanceMsg::READ_ONLY_MODE, __LINE__));
        } else if ((state & STATE_STARTED) != 0) {
            // The sources' tasks go from the change first: removing the
            // sources takes their tasks out of the configuration.
            for (const std::u16string& source : sources)
                DropSourceTaskModifications(
                    modifications,
                    ConfigHelpers::MakeTaskGroupName(physicalIndex->UniqueID(), collection->UniqueID(), source));
            if (m_Container) {
                // Each source's removal deleted its documents and lowered
                // the dispatcher's count: what is left of the collection
                // lowers it here.
                RemoveCollection(physicalIndex, collection);
                const std::uint32_t deleted = m_Container->DeleteDocuments(physicalIndexId, collectionId);
                m_Container->RemoveCollectionForPhysical(physicalIndexId, collectionId);
                RunningDispatcher().DecrementDocumentsInIndexValue(deleted);
            }
        }

        m_CollectionNamesByID.erase({physicalIndexId, collectionId});
        m_CollectionSectionsByID.erase({physicalIndexId, collectionId});
        m_CollectionIDsByName.erase({physicalIndexId, Vorsk::ToUpper(name)});
        AddToSystemLog(Message(InstanceMsg::COLLECTION_DELETED, __LINE__, name), Severity::NORMAL);
        DropCoveredModifications(position, modifications, modification.Path, false);
        return;
    }

    // A value of the collection.
    if (components.size() != 5 || !Visitors::IsValueChange(modification))
        return;
    const SectionPtr collection = SectionOfComponents(components, 5);
    const std::uint16_t collectionId = ConfigHelpers::ItemID(collection->UniqueID());

    if (modification.Name == ConfigHelpers::ALLOWED_USERS_NAME ||
        modification.Name == ConfigHelpers::DENIED_USERS_NAME) {
        // Both lists are granted again, whichever changed.
        if (m_Container)
            m_Container->ClearAccessControlEntry(physicalIndexId, collectionId);
        const auto grant = [&](const std::u16string& valueName,
                               VorskSecurity::ObjectSecurityDescriptor::AccessType type) {
            std::vector<std::u16string> accounts;
            const std::optional<std::u16string> oneLine =
                CVD::OneLineAccounts(collection->GetConstValue(valueName)->AsWString(), accounts);
            // An account that names nobody is left out (the conversion logs it).
            for (const std::u16string& account : accounts) {
                VorskSecurity::NetworkID identity;
                if (m_Container && ConvertUserInfoInNetworkID(account, identity))
                    m_Container->AddAccessControlEntry(physicalIndexId, collectionId, type, identity);
            }
            if (oneLine) {
                VorskThread::WriteLockScope config(m_ConfigLock);
                *collection->GetValue(valueName) = *oneLine;
            }
        };
        grant(ConfigHelpers::ALLOWED_USERS_NAME, VorskSecurity::ObjectSecurityDescriptor::Allowed);
        grant(ConfigHelpers::DENIED_USERS_NAME, VorskSecurity::ObjectSecurityDescriptor::Denied);
        // A second change of the collection's values would grant them again.
        DropCoveredModifications(position, modifications, modification.Path, false);
        return;
    }

    if (modification.Name == ConfigHelpers::NAME) {
        const std::pair<std::uint16_t, std::uint16_t> key(physicalIndexId, collectionId);
        const std::u16string name = collection->GetConstValue(ConfigHelpers::NAME)->AsWString();
        // The name it had: the record's, else the one the tables know.
        std::u16string previous;
        if (modification.Value)
            previous = modification.Value->WSValue();
        else if (const auto known = m_CollectionNamesByID.find(key); known != m_CollectionNamesByID.end())
            previous = known->second;
        m_CollectionNamesByID.insert_or_assign(key, name);
        m_CollectionIDsByName.erase({physicalIndexId, Vorsk::ToUpper(previous)});
        m_CollectionIDsByName.insert_or_assign({physicalIndexId, Vorsk::ToUpper(name)}, collectionId);
        // A source's information carries its collection's name.
        if (!m_CrawlersEngine)
            return;
        const ConstSectionPtr customConverters = GetCustomConvertersSection(GlobalSection());
        const ConstSectionPtr sources = collection->GetConstSection(ConfigHelpers::SECTION_TYPE_SOURCES);
        for (const std::u16string& source : CVD::SourceIDs(*collection))
            ModifyRunningSource(ConstSectionPtr(physicalIndex.Get()), ConstSectionPtr(collection.Get()),
                                sources->GetConstSection(source), customConverters);
    }
}

} // namespace Tolvan
