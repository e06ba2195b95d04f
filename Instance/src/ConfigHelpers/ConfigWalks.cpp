// Addressing items of the configuration tree, and the walks over every
// source and every slice.

#include <KytoInstance/ConfigHelpers.h>

#include <VorskBase/VorskString.h>
#include <VorskCore/VorskNumberText.h>

namespace Tolvan {

namespace {

using Vorsk::NumberText::Decimal;

// The item identifiers of `type` in the fixed child `group` of `parent`;
// nothing when the child is missing.
std::vector<std::u16string> ItemsOf(const VorskConfig::XMLConfig::Section& parent, const std::u16string& group,
                                    const std::u16string& type)
{
    std::vector<std::u16string> ids;
    if (parent.SectionExists(group))
        parent.GetConstSection(group)->EnumSections(ids, type);
    return ids;
}

} // namespace

std::uint16_t ConfigHelpers::ItemID(const std::u16string& identifier)
{
    return static_cast<std::uint16_t>(Vorsk::StringToInt(identifier.data(), identifier.size(), 10));
}

std::u16string ConfigHelpers::FullPath(const XMLConfig::Section& section)
{
    return section.Path() + section.UniqueID();
}

std::u16string ConfigHelpers::PhysicalIndexPath(std::uint16_t physicalIndexId)
{
    return SECTION_PHYSICAL_INDEXES + SECTION_SEPARATOR + Decimal(physicalIndexId);
}

std::u16string ConfigHelpers::SourcePath(const SourceKey& key)
{
    return PhysicalIndexPath(key.GetPhysicalIndexID()) + SECTION_SEPARATOR + SECTION_TYPE_COLLECTIONS +
           SECTION_SEPARATOR + Decimal(key.GetCollectionID()) + SECTION_SEPARATOR + SECTION_TYPE_SOURCES +
           SECTION_SEPARATOR + Decimal(key.GetSourceID());
}

std::u16string ConfigHelpers::SlicePath(std::uint16_t physicalIndexId, std::uint16_t mirrorId, std::uint16_t sliceId)
{
    return PhysicalIndexPath(physicalIndexId) + SECTION_SEPARATOR + SECTION_TYPE_MIRRORS + SECTION_SEPARATOR +
           Decimal(mirrorId) + SECTION_SEPARATOR + SECTION_TYPE_SLICES + SECTION_SEPARATOR + Decimal(sliceId);
}

ConfigHelpers::ConstSectionPtr ConfigHelpers::FindSourceSection(const XMLConfig& config, const SourceKey& key)
{
    ConstSectionPtr section = config.GetConstSection(SECTION_PHYSICAL_INDEXES);
    const std::u16string steps[][2] = {
        {std::u16string(), Decimal(key.GetPhysicalIndexID())},
        {SECTION_TYPE_COLLECTIONS, Decimal(key.GetCollectionID())},
        {SECTION_TYPE_SOURCES, Decimal(key.GetSourceID())},
    };
    for (const auto& step : steps) {
        if (!step[0].empty()) {
            if (!section->SectionExists(step[0]))
                return ConstSectionPtr();
            section = section->GetConstSection(step[0]);
        }
        if (!section->SectionExists(step[1]))
            return ConstSectionPtr();
        section = section->GetConstSection(step[1]);
    }
    return section;
}

void ConfigHelpers::ForEachSource(const XMLConfig& config, const std::function<void(const SourceVisit&)>& visit)
{
    const ConstSectionPtr indexes = config.GetConstSection(SECTION_PHYSICAL_INDEXES);
    std::vector<std::u16string> indexIds;
    indexes->EnumSections(indexIds, SECTION_TYPE_PHYSICAL_INDEX);
    for (const std::u16string& indexId : indexIds) {
        SourceVisit at;
        at.PhysicalIndex = indexes->GetConstSection(indexId);
        for (const std::u16string& collectionId :
             ItemsOf(*at.PhysicalIndex, SECTION_TYPE_COLLECTIONS, SECTION_TYPE_COLLECTION)) {
            at.Collection = at.PhysicalIndex->GetConstSection(SECTION_TYPE_COLLECTIONS)->GetConstSection(collectionId);
            for (const std::u16string& sourceId : ItemsOf(*at.Collection, SECTION_TYPE_SOURCES, SECTION_TYPE_SOURCE)) {
                at.Source = at.Collection->GetConstSection(SECTION_TYPE_SOURCES)->GetConstSection(sourceId);
                visit(at);
            }
        }
    }
}

void ConfigHelpers::ForEachSlice(const XMLConfig& config, const std::function<void(const SliceVisit&)>& visit)
{
    const ConstSectionPtr indexes = config.GetConstSection(SECTION_PHYSICAL_INDEXES);
    std::vector<std::u16string> indexIds;
    indexes->EnumSections(indexIds, SECTION_TYPE_PHYSICAL_INDEX);
    for (const std::u16string& indexId : indexIds) {
        SliceVisit at;
        at.PhysicalIndex = indexes->GetConstSection(indexId);
        for (const std::u16string& mirrorId : ItemsOf(*at.PhysicalIndex, SECTION_TYPE_MIRRORS, SECTION_TYPE_MIRROR)) {
            at.Mirror = at.PhysicalIndex->GetConstSection(SECTION_TYPE_MIRRORS)->GetConstSection(mirrorId);
            // Every mirror holds Slices: a missing one raises the model's error.
            const ConstSectionPtr slices = at.Mirror->GetConstSection(SECTION_TYPE_SLICES);
            std::vector<std::u16string> sliceIds;
            slices->EnumSections(sliceIds, SECTION_TYPE_SLICE);
            for (const std::u16string& sliceId : sliceIds) {
                at.Slice = slices->GetConstSection(sliceId);
                visit(at);
            }
        }
    }
}

} // namespace Tolvan
