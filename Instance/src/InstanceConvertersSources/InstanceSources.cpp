// Sources of the running instance: their conversion settings, their start
// (to the crawlers engine, with their ranking entry in the container), their
// removal with everything that depends on them, and the pinned results that
// name them.

#include <KytoInstance/Instance.h>

#include "../InstanceIndexComponents/IndexComponentsSupport.h"

#include <KytoInstance/ConfigHelpers.h>
#include <KytoInstance/KytoInstanceMessageIds.h>

#include <CommandDispatcher/CommandDispatcher.h>
#include <Converter/ConverterConfig.h>
#include <Converter/ConvertersConfig.h>
#include <CrawlersEngine/CompactInformationSource.h>
#include <CrawlersEngine/CrawlersEngine.h>
#include <KeywordIndexEngine/KeywordIndexEngineContainer.h>
#include <KeywordIndexEngine/KeywordIndexEngineContainerConfig.h>

#include <Tolvan/ExtensionMapping.h>
#include <Tolvan/SourceKey.h>

#include <VorskCore/VorskLogEntry.h>
#include <VorskThread/VorskReadWriteSemaphore.h>

#include <string>
#include <vector>

namespace Tolvan {

namespace {

SourceKey SourceKeyOfSections(const VorskConfig::XMLConfig::Section& physicalIndex,
                const VorskConfig::XMLConfig::Section& collection, const VorskConfig::XMLConfig::Section& source)
{
    return SourceKey(ConfigHelpers::ItemID(physicalIndex.UniqueID()), ConfigHelpers::ItemID(collection.UniqueID()),
                     ConfigHelpers::ItemID(source.UniqueID()));
}

} // namespace

void Instance::SetConverterConfig(const ConstSectionPtr& physicalIndex, const ConstSectionPtr& collection,
                                  const ConstSectionPtr& source, const ConstSectionPtr& customConverters)
{
    const ConverterConfigPtr config = GetConverterConfig(source);
    const SourceKey key = SourceKeyOfSections(*physicalIndex, *collection, *source);
    config->ExtMapping(GetExtensionMapping(source, customConverters));
    m_ConvertersConfig->RemoveConverterConfig(key);
    m_ConvertersConfig->AddConverterConfig(key, config);
}

void Instance::StartSource(const ConstSectionPtr& physicalIndex, const ConstSectionPtr& collection,
                           const ConstSectionPtr& source, const ConstSectionPtr& customConverters)
{
    // A read-only instance runs no crawlers engine: it registers only the
    // sources' ranking entries.
    if (!m_CrawlersEngine)
        throw InvalidConfigException(Message(InstanceMsg::READ_ONLY_MODE, __LINE__));
    // The container takes the ranking entry: it must run before the
    // engine takes the source.
    RunningContainer();
    const Vorsk::SmartPtr<Vorsk::LogEntryCallInterface> entry = IndexComponents::OpenEntry(
        m_SystemLog.Get(),
        Message(InstanceMsg::LOADING_SOURCE, __LINE__, source->GetConstValue(ConfigHelpers::NAME)->AsWString()));
    Vorsk::LogEntryCloser closeEntry(entry);

    const InformationSourcePtr built = GetSourceConfig(physicalIndex, collection, source, customConverters);
    // A source of no scheme that a crawler serves (validation refuses it)
    // has nothing to crawl.
    if (!built)
        return;
    // The engine and the crawlers take the transport form, whatever the
    // source's own class.
    const CompactInformationSourcePtr compact(new CompactInformationSource(*built));
    m_CrawlersEngine->AddSource(InformationSourcePtr(compact.Get()));

    AddSourceRankingInfo(*compact, *source);
}

void Instance::RemoveSource(const SectionPtr& physicalIndex, const ConstSectionPtr& collection,
                            const ConstSectionPtr& source)
{
    // A read-only instance runs neither the crawlers engine nor the
    // dispatcher that hold the source: refused before anything is touched,
    // as the collection visitor refuses a collection with sources there.
    if (!m_CrawlersEngine || !m_CommandDispatcher)
        throw InvalidConfigException(Message(InstanceMsg::READ_ONLY_MODE, __LINE__));
    KeywordIndexEngineContainer& container = RunningContainer();
    CommandDispatcher& dispatcher = RunningDispatcher();
    const std::u16string name = source->GetConstValue(ConfigHelpers::NAME)->AsWString();
    const Vorsk::SmartPtr<Vorsk::LogEntryCallInterface> entry =
        IndexComponents::OpenEntry(m_SystemLog.Get(), Message(InstanceMsg::DELETING_SOURCE, __LINE__, name));
    Vorsk::LogEntryCloser closeEntry(entry);

    // The configuration lock is held only while the configuration changes,
    // never across a call into the container, whose commit takes it.
    {
        VorskThread::WriteLockScope config(m_ConfigLock);
        RemoveTasksForSource(physicalIndex, collection, source);
    }
    const SourceKey key = SourceKeyOfSections(*physicalIndex, *collection, *source);
    m_CrawlersEngine->RemoveSource(key);
    dispatcher.RemovePendingCommands(key);
    m_ConvertersConfig->RemoveConverterConfig(key);
    dispatcher.UpdateConvertersConfig(*m_ConvertersConfig);

    const std::uint32_t deleted = container.DeleteDocuments(key);
    container.RemoveRankingEngineConfigSourceInfo(key);
    dispatcher.DecrementDocumentsInIndexValue(deleted);

    bool pinnedRemoved = false;
    {
        VorskThread::WriteLockScope config(m_ConfigLock);
        pinnedRemoved = RemoveFixedResultsForSource(physicalIndex, key.GetCollectionID(), key.GetSourceID());
    }
    // Without pinned results of the source the container's settings stay
    // as they are.
    if (pinnedRemoved) {
        KeywordIndexEngineContainerConfig settings;
        container.GetKeywordIndexEngineContainerConfig(settings);
        {
            VorskThread::ReadLockScope config(m_ConfigLock);
            UpdateFixedResults(physicalIndex, settings.GetFixedResults());
        }
        container.SetKeywordIndexEngineContainerConfig(settings);
        container.UpdateFixedResults(true);
    }

    entry->SetComment(Message(InstanceMsg::SOURCE_DELETED, __LINE__, name));
    closeEntry.Drop();
}

bool Instance::RemoveFixedResultsForSource(const SectionPtr& physicalIndex, std::uint16_t collectionId,
                                           std::uint16_t sourceId)
{
    if (!physicalIndex->SectionExists(ConfigHelpers::SECTION_TYPE_FIXEDRESULTS))
        return false;
    const SectionPtr fixedResults = physicalIndex->GetSection(ConfigHelpers::SECTION_TYPE_FIXEDRESULTS);
    std::vector<std::u16string> entries;
    fixedResults->EnumSections(entries, ConfigHelpers::SECTION_TYPE_FIXEDRESULT);
    bool removed = false;
    for (const std::u16string& entryId : entries) {
        const SectionPtr entry = fixedResults->GetSection(entryId);
        std::vector<std::u16string> groups;
        entry->EnumSections(groups, ConfigHelpers::SECTION_TYPE_RESULTS);
        bool emptied = false;
        for (const std::u16string& groupId : groups) {
            const SectionPtr results = entry->GetSection(groupId);
            std::vector<std::u16string> ids;
            results->EnumSections(ids, ConfigHelpers::SECTION_TYPE_RESULT);
            std::size_t count = 0;
            for (const std::u16string& id : ids) {
                const ConstSectionPtr result = results->GetConstSection(id);
                if (result->GetConstValue(ConfigHelpers::COLLECTIONID_NAME)->AsUShort() != collectionId ||
                    result->GetConstValue(ConfigHelpers::SOURCEID_NAME)->AsUShort() != sourceId)
                    continue;
                results->RemoveSection(id);
                ++count;
            }
            removed = removed || count != 0;
            // An entry left without a pinned document pins nothing.
            emptied = emptied || count == ids.size();
        }
        if (emptied)
            fixedResults->RemoveSection(entryId);
    }
    return removed;
}

} // namespace Tolvan
