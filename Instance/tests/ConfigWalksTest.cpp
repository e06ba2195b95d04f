// Addressing items by path, and the walks over every source and slice.

#include "InstanceConfigSupport.h"

#include <KytoInstance/ConfigHelpers.h>

#include <gtest/gtest.h>

namespace Tolvan {
namespace {

using CH = ConfigHelpers;

// Physical index 3 with mirror 1 (slices 2 and 10) and two collections;
// physical index 4 with neither Mirrors nor Collections; physical index 5
// whose Sources hold a child of another type.
const char TREE[] = R"(
<Global/>
<PhysicalIndexes>
  <PhysicalIndex ID="3">
    <Mirrors>
      <Mirror ID="1"><Slices><Slice ID="2"/><Slice ID="10"/></Slices></Mirror>
    </Mirrors>
    <Collections>
      <Collection ID="1"><Sources><Source ID="7"/><Source ID="8"/></Sources></Collection>
      <Collection ID="2"/>
    </Collections>
  </PhysicalIndex>
  <PhysicalIndex ID="4"><Name value="bare"/></PhysicalIndex>
  <PhysicalIndex ID="5">
    <Collections>
      <Collection ID="9"><Sources><Source ID="1"/><Field ID="2"/></Sources></Collection>
    </Collections>
  </PhysicalIndex>
</PhysicalIndexes>)";

TEST(ConfigWalksTest, PathsOfItemsFromConstants)
{
    EXPECT_EQ(CH::SlicePath(3, 1, 2), u"/Kyto/PhysicalIndexes/3/Mirrors/1/Slices/2");
    EXPECT_EQ(CH::SourcePath(SourceKey(3, 1, 7)), u"/Kyto/PhysicalIndexes/3/Collections/1/Sources/7");
    EXPECT_EQ(CH::PhysicalIndexPath(65535), u"/Kyto/PhysicalIndexes/65535");
    const auto config = Testing::Kyto(TREE);
    const auto slice = config->GetConstSection(CH::SlicePath(3, 1, 2));
    EXPECT_EQ(slice->Type(), CH::SECTION_TYPE_SLICE);
    EXPECT_EQ(CH::FullPath(*slice), CH::SlicePath(3, 1, 2));
    // Types and identifiers compare with case: "slices" does not reach Slices.
    EXPECT_FALSE(config->SectionExists(u"/Kyto/PhysicalIndexes/3/Mirrors/1/slices/2"));
    EXPECT_THROW(config->GetConstSection(u"/Kyto/PhysicalIndexes/3/Mirrors/1/slices/2"),
                 VorskConfig::XMLConfig::CannotFindSectionException);
}

TEST(ConfigWalksTest, ItemIdentifiersReadAsDecimalKeepingSixteenBits)
{
    const std::pair<const char16_t*, std::uint16_t> cases[] = {
        {u"3", 3}, {u"03", 3}, {u"65539", 3}, {u"65535", 65535}, {u"", 0}, {u"12", 12},
    };
    for (const auto& [text, id] : cases)
        EXPECT_EQ(CH::ItemID(text), id) << Testing::N(text);
}

TEST(ConfigWalksTest, FindSourceSectionStepsThroughTheThreeItems)
{
    const auto config = Testing::Kyto(TREE);
    const auto found = CH::FindSourceSection(*config, SourceKey(3, 1, 8));
    ASSERT_TRUE(found);
    EXPECT_EQ(CH::FullPath(*found), u"/Kyto/PhysicalIndexes/3/Collections/1/Sources/8");
    EXPECT_FALSE(CH::FindSourceSection(*config, SourceKey(9, 1, 8)));  // no such index
    EXPECT_FALSE(CH::FindSourceSection(*config, SourceKey(4, 1, 8)));  // no Collections
    EXPECT_FALSE(CH::FindSourceSection(*config, SourceKey(3, 2, 8)));  // no Sources
    EXPECT_FALSE(CH::FindSourceSection(*config, SourceKey(3, 1, 70))); // no such source
}

TEST(ConfigWalksTest, WalksSkipMissingGroupsAndOtherTypes)
{
    const auto config = Testing::Kyto(TREE);
    std::vector<std::u16string> sources;
    CH::ForEachSource(*config, [&](const CH::SourceVisit& at) {
        sources.push_back(at.PhysicalIndex->UniqueID() + u"." + at.Collection->UniqueID() + u"." +
                          at.Source->UniqueID());
    });
    EXPECT_EQ(sources, (std::vector<std::u16string>{u"3.1.7", u"3.1.8", u"5.9.1"}));
    std::vector<std::u16string> slices;
    CH::ForEachSlice(*config, [&](const CH::SliceVisit& at) { slices.push_back(CH::FullPath(*at.Slice)); });
    // EnumSections order: identifiers by UTF-16 units, "10" before "2".
    EXPECT_EQ(slices, (std::vector<std::u16string>{u"/Kyto/PhysicalIndexes/3/Mirrors/1/Slices/10",
                                                   u"/Kyto/PhysicalIndexes/3/Mirrors/1/Slices/2"}));
}

TEST(ConfigWalksTest, MirrorWithoutSlicesIsTheModelsError)
{
    const auto config = Testing::Kyto(
        "<PhysicalIndexes><PhysicalIndex ID=\"1\"><Mirrors><Mirror ID=\"1\"/></Mirrors></PhysicalIndex>"
        "</PhysicalIndexes>");
    EXPECT_THROW(CH::ForEachSlice(*config, [](const CH::SliceVisit&) {}),
                 VorskConfig::XMLConfig::CannotFindSectionException);
}

} // namespace
} // namespace Tolvan
