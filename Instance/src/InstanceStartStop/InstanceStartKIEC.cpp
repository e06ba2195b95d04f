// The index container of a start, built from the configuration: every
// physical index with its mirrors, slices and collections, the pinned
// results of all of them, and the highlighter's settings; and the
// converters' settings of every source. Nothing is started here and
// nothing of its own is logged (the entries are the components').

#include <KytoInstance/Instance.h>

#include "StartStopWalks.h"

#include <KytoInstance/ConfigHelpers.h>

#include <KeywordIndexEngine/KeywordIndexEngineContainer.h>
#include <KeywordIndexEngine/KeywordIndexEngineContainerConfig.h>

#include <VorskConfig/VorskXMLConfigFile.h>
#include <VorskCore/VorskLogDispatcher.h>

namespace Tolvan {

namespace {
using CH = ConfigHelpers;
}

void Instance::StartKIEC()
{
    const ConstSectionPtr global = GlobalSection();
    const ConstSectionPtr customConverters = GetCustomConvertersSection(global);
    // The physical indexes complete this copy with their pinned results;
    // the container takes it once they are all in.
    KeywordIndexEngineContainerConfig config = GetKIECConfig(global);

    // The tables describe the container's collections: they go with it.
    m_Container.Reset();
    m_CollectionIDsByName.clear();
    m_CollectionNamesByID.clear();
    m_CollectionSectionsByID.clear();
    m_Container = new KeywordIndexEngineContainer(config, Vorsk::SmartPtr<Vorsk::LogCallInterface>(m_SystemLog.Get()));
    RefreshKIEQueryHighlighterConfig();

    StartStop::ForEachTopItem(
        *m_Config, CH::SECTION_PHYSICAL_INDEXES, CH::SECTION_TYPE_PHYSICAL_INDEX,
        [&](const ConstSectionPtr& physicalIndex) {
            StartPhysicalIndex(physicalIndex, config);
            StartStop::ForEachItemIfAny(*physicalIndex, CH::SECTION_TYPE_MIRRORS, CH::SECTION_TYPE_MIRROR,
                                        [&](const ConstSectionPtr& mirror) { StartMirror(physicalIndex, mirror); });
            StartStop::ForEachItemIfAny(
                *physicalIndex, CH::SECTION_TYPE_COLLECTIONS, CH::SECTION_TYPE_COLLECTION,
                [&](const ConstSectionPtr& collection) {
                    StartCollection(physicalIndex, collection);
                    StartStop::ForEachItemIfAny(*collection, CH::SECTION_TYPE_SOURCES, CH::SECTION_TYPE_SOURCE,
                                                [&](const ConstSectionPtr& source) {
                                                    SetConverterConfig(physicalIndex, collection, source,
                                                                       customConverters);
                                                });
                });
        });

    m_Container->SetKeywordIndexEngineContainerConfig(config);
    m_Container->UpdateFixedResults(true);
    // The conversion step's own settings join the sources' in the
    // converters' settings that the command dispatcher takes.
    RefreshConvertersConfig();
}

} // namespace Tolvan
