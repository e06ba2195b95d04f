// The slices of a mirror put into the running container and taken out. A
// slice runs here only when its host is this computer ("localhost").

#include <KytoInstance/Instance.h>

#include "IndexComponentsSupport.h"

#include <KytoInstance/ConfigHelpers.h>
#include <KytoInstance/KytoInstanceMessageIds.h>

#include <KeywordIndexEngine/KeywordIndexEngine.h>
#include <KeywordIndexEngine/KeywordIndexEngineConfig.h>
#include <KeywordIndexEngine/KeywordIndexEngineContainer.h>
#include <KeywordIndexEngine/RankingEngineConfig.h>

#include <VorskBase/VorskString.h>

#include <memory>

namespace Tolvan {

void Instance::StartMirror(const ConstSectionPtr& physicalIndex, const ConstSectionPtr& mirror)
{
    const auto start = [&](const ConstSectionPtr& slice) {
        const Vorsk::SmartPtr<Vorsk::LogEntryCallInterface> entry = IndexComponents::OpenEntry(
            m_SystemLog.Get(), Message(InstanceMsg::STARTING_SLICE, __LINE__, slice->UniqueID()));
        Vorsk::LogEntryCloser closeEntry(entry);
        StartSlice(physicalIndex, mirror, slice);
        entry->SetComment(
            Message(InstanceMsg::SLICE_STARTED, __LINE__, slice->GetConstValue(ConfigHelpers::NAME)->AsWString()));
        closeEntry.Drop();
    };
    IndexComponents::ForEachItem(*mirror, ConfigHelpers::SECTION_TYPE_SLICES, ConfigHelpers::SECTION_TYPE_SLICE, start);
}

void Instance::StartSlice(const ConstSectionPtr& physicalIndex, const ConstSectionPtr& mirror,
                          const ConstSectionPtr& slice)
{
    KeywordIndexEngineContainer& container = RunningContainer();
    const KeywordIndexEngineConfig settings = GetSliceConfig(GlobalSection(), physicalIndex, mirror, slice);
    const RankingEngineConfig ranking = GetRankingConfig(physicalIndex);
    // Remote slices do not exist here: a slice of another host has no
    // engine in this instance, and nothing is said of it.
    if (!Vorsk::WNoCase::IsEqual(slice->GetConstValue(ConfigHelpers::HOSTNAME_NAME)->AsWString(),
                                 ConfigHelpers::LOCALHOST))
        return;
    // The container owns the engine once it took it.
    auto engine = std::make_unique<KeywordIndexEngine>(settings, ranking);
    container.AddSliceIndex(engine.get(), ConfigHelpers::ItemID(physicalIndex->UniqueID()),
                            ConfigHelpers::ItemID(mirror->UniqueID()), ConfigHelpers::ItemID(slice->UniqueID()));
    engine.release();
}

void Instance::RemoveMirror(const ConstSectionPtr& physicalIndex, const ConstSectionPtr& mirror)
{
    IndexComponents::ForEachItem(*mirror, ConfigHelpers::SECTION_TYPE_SLICES, ConfigHelpers::SECTION_TYPE_SLICE,
                                 [&](const ConstSectionPtr& slice) { RemoveSlice(physicalIndex, mirror, slice); });
}

void Instance::RemoveSlice(const ConstSectionPtr& physicalIndex, const ConstSectionPtr& mirror,
                           const ConstSectionPtr& slice)
{
    RunningContainer().RemoveSliceIndex(ConfigHelpers::ItemID(physicalIndex->UniqueID()),
                                        ConfigHelpers::ItemID(mirror->UniqueID()),
                                        ConfigHelpers::ItemID(slice->UniqueID()), true);
}

} // namespace Tolvan
