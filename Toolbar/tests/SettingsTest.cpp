// The toolbar's registry settings: defaults, deletion at the default, the
// user's and the machine's sections, histories and highlight colours.

#include "ToolbarTestSupport.h"

#include <ZorvoExplorerToolbar/Toolbar_Config.h>

#include <Pavex/PavexPersistentFilers.h>
#include <Pavex/PavexProperties.h>
#include <Pavex/PavexStreams.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace SettingsTest {

using namespace Toolbar::Settings;
using Toolbar::Settings::TToolbarConfig;
using GS = TToolbarConfigGlobalSystemSection;
using S = TToolbarConfigSystemSection;

// Exercises the toolbar settings singleton against registry hives that the base fixture places in
// a scratch folder. The tests write through the typed sections, then check both the value read
// back and the text of the hive file, so that a value merely held in memory would not pass. The
// colour tests instead put raw bytes straight into the user section's storage, with StoreColors
// and Saved, to feed the reader both well-formed and damaged data.
class ToolbarSettingsTest : public ToolbarTesting::RegistryFixture {
protected:
    // Goes past the typed setters, so a test can store bytes they would not produce. ASSERT_TRUE
    // returns from this helper alone: after a failed write the calling test still runs on.
    static void StoreColors(const std::string& bytes)
    {
        Pavex::TMemoryStream stream;
        stream.WriteBuffer(bytes.data(), static_cast<std::int64_t>(bytes.size()));
        // Writing left the position at the end; the stream is handed over from its start.
        stream.SetPosition(0);
        ASSERT_TRUE(ToolbarSettings().System().Storage()->WriteStream("HighlightColors", &stream));
    }
    // Serialises the colours as a TPersistentColorArray, the form the settings reader expects. The
    // size is passed explicitly because the bytes contain zeros, and the copy is made before the
    // local stream goes.
    static std::string Saved(const std::vector<Pavex::TColor>& colors)
    {
        TPersistentColorArray array;
        array.Colors = colors;
        Pavex::TMemoryStream stream;
        Pavex::SaveToStream(&array, stream);
        return std::string(reinterpret_cast<const char*>(stream.Memory()), static_cast<std::size_t>(stream.Size()));
    }
};

TEST_F(ToolbarSettingsTest, EmptyRegistryGivesTheDefaults)
{
    TToolbarConfig& settings = ToolbarSettings();
    EXPECT_EQ(&settings, &ToolbarSettings());
    EXPECT_EQ(settings.System().GetInteger(S::HighlightMode), 2);
    // GetInteger's result is cast to the unsigned colour type, so that the comparison is not
    // between signed and unsigned.
    EXPECT_EQ(static_cast<Pavex::TColor>(settings.System().GetInteger(S::HighlightSingleColor)), 0x00B9F7FFu);
    EXPECT_FALSE(settings.System().GetBoolean(S::DebugXMLErrors));
    EXPECT_EQ(settings.GlobalSystem().GetString(GS::ConfigPath), "");
    const THighlightColors expected = {0x00B2FDFF, 0x00BFBFFF, 0x00FFE6B8, 0x00E9BDFF, 0x00E8FFB7,
                                       0x00B4E7FF, 0x00FFBBE9, 0x00B7FFB6, 0x00FFB9BA, 0x00B5FFE5};
    EXPECT_EQ(settings.System().HighlightColors(), expected);
    // Two views of one setting: the stored list is empty when nothing is saved, while
    // HighlightColors above has already filled in the ten defaults.
    EXPECT_TRUE(settings.System().StoredHighlightColors().empty());
}

// Pins each property's position as well as its name, because the getters are called with the
// index. Inserting or reordering a property shifts the indexes and fails here.
TEST_F(ToolbarSettingsTest, EveryPropertyAtItsIndexAndDefault)
{
    struct Property {
        const char* name;
        Pavex::TTypeKind kind;
        std::int64_t defaultValue;
    };
    // For the string rows the 0 is only a filler: their default is compared with the empty string
    // in the loop below.
    const std::vector<Property> global = {
        {"Initialized", Pavex::TTypeKind::tkBool, 0},          {"ConfigURL", Pavex::TTypeKind::tkString, 0},
        {"InstalledPageURL", Pavex::TTypeKind::tkString, 0},   {"UninstalledPageURL", Pavex::TTypeKind::tkString, 0},
        {"ConfirmUninstallMsg", Pavex::TTypeKind::tkString, 0}, {"UninstallSuccessMsg", Pavex::TTypeKind::tkString, 0},
        {"UninstallFailureMsg", Pavex::TTypeKind::tkString, 0}, {"ConfigPath", Pavex::TTypeKind::tkString, 0},
        {"InstallDomain", Pavex::TTypeKind::tkString, 0},      {"AdditionalInstallDomains", Pavex::TTypeKind::tkString, 0},
        {"InstallDomainSet", Pavex::TTypeKind::tkBool, 0},     {"InstallDone", Pavex::TTypeKind::tkBool, 0},
    };
    const std::vector<Property> user = {
        {"Initialized", Pavex::TTypeKind::tkBool, 0},
        {"HighlightAuto", Pavex::TTypeKind::tkBool, 0},
        {"HighlightMode", Pavex::TTypeKind::tkInteger, 2},
        {"HighlightSingleColor", Pavex::TTypeKind::tkInteger, 0x00B9F7FF},
        {"DebugXMLErrors", Pavex::TTypeKind::tkBool, 0},
    };
    TToolbarConfig& settings = ToolbarSettings();
    for (const auto& [section, expected] :
         {std::pair<Pavex::TBaseConfigSection*, const std::vector<Property>*>{&settings.GlobalSystem(), &global},
          {&settings.System(), &user}}) {
        // Fatal, because the loop indexes both lists by the same i and must not run past the
        // shorter one.
        ASSERT_EQ(section->PropInfos().size(), expected->size());
        for (std::size_t i = 0; i < expected->size(); ++i) {
            const Pavex::TPropInfo& info = *section->PropInfos()[i];
            EXPECT_EQ(std::string(info.Name), (*expected)[i].name);
            EXPECT_EQ(info.Index, static_cast<std::int32_t>(i));
            EXPECT_EQ(info.Kind, (*expected)[i].kind) << info.Name;
            if (info.Kind == Pavex::TTypeKind::tkString)
                EXPECT_EQ(section->GetString(static_cast<std::int32_t>(i)), "") << info.Name;
            else if (info.Kind == Pavex::TTypeKind::tkBool)
                EXPECT_EQ(section->GetBoolean(static_cast<std::int32_t>(i)), (*expected)[i].defaultValue != 0);
            else
                EXPECT_EQ(section->GetInteger(static_cast<std::int32_t>(i)), (*expected)[i].defaultValue);
        }
    }
    // The visual items section declares no properties; its values are written under names chosen
    // at run time, as the history test does.
    EXPECT_TRUE(settings.VisualItems().PropInfos().empty());
}

// A value equal to its default is removed and not written: mode 1 appears as dword:00000001, then
// mode 2, the default, takes the name out of the hive, and reading still gives 2.
TEST_F(ToolbarSettingsTest, ValuesAtTheirDefaultAreDeleted)
{
    S& system = ToolbarSettings().System();
    system.SetInteger(S::HighlightMode, 1);
    EXPECT_EQ(system.GetInteger(S::HighlightMode), 1);
    EXPECT_NE(UserHiveText().find("\"HighlightMode\"=dword:00000001"), std::string::npos) << UserHiveText();
    system.SetInteger(S::HighlightMode, 2);
    EXPECT_EQ(UserHiveText().find("HighlightMode"), std::string::npos) << UserHiveText();
    EXPECT_EQ(system.GetInteger(S::HighlightMode), 2);

    GS& global = ToolbarSettings().GlobalSystem();
    global.SetString(GS::ConfigPath, "/opt/kyto/common/toolbar.xml");
    EXPECT_NE(MachineHiveText().find("\"ConfigPath\"=\"/opt/kyto/common/toolbar.xml\""), std::string::npos);
    global.SetString(GS::ConfigPath, "");
    EXPECT_EQ(MachineHiveText().find("ConfigPath"), std::string::npos);
}

// Both sections use the same key path and both have an Initialized property, so only the hive
// keeps them apart. Setting the user's flag must leave the machine's false.
TEST_F(ToolbarSettingsTest, UserAndMachineSystemKeysAreSeparate)
{
    TToolbarConfig& settings = ToolbarSettings();
    settings.System().SetBoolean(S::Initialized, true);
    EXPECT_TRUE(settings.System().GetBoolean(S::Initialized));
    EXPECT_FALSE(settings.GlobalSystem().GetBoolean(GS::Initialized));
    // Writing one machine value makes its key appear in the machine hive, which the searches below
    // rely on.
    settings.GlobalSystem().SetBoolean(GS::InstallDone, true);
    EXPECT_NE(MachineHiveText().find("[SOFTWARE\\Zorvo\\ExplorerToolbar\\System]"), std::string::npos);
    EXPECT_NE(UserHiveText().find("[SOFTWARE\\Zorvo\\ExplorerToolbar\\System]"), std::string::npos);
    EXPECT_EQ(UserHiveText().find("InstallDone"), std::string::npos);
    EXPECT_EQ(MachineHiveText().find("\"Initialized\""), std::string::npos);
}

TEST_F(ToolbarSettingsTest, HistoriesAsCommaText)
{
    TToolbarConfigVisualItemsSection& items = ToolbarSettings().VisualItems();
    const std::vector<std::string> history = {"a b", "c,d", "e\"f", "plain", "caf\xC3\xA9"};
    items.WriteHistory("query", history);
    // Two layers of quoting meet here. Comma text quotes an item holding a space, comma or quote
    // and doubles inner quotes, so e"f becomes "e""f"; the hive file then puts a backslash before
    // each quote. The plain and the accented item stay bare.
    EXPECT_NE(UserHiveText().find("\"query\"=\"\\\"a b\\\",\\\"c,d\\\",\\\"e\\\"\\\"f\\\",plain,caf\xC3\xA9\""),
              std::string::npos)
        << UserHiveText();
    EXPECT_EQ(items.ReadHistory("query"), history);
    EXPECT_TRUE(items.ReadHistory("other").empty());
    // An empty history deletes the value but leaves the key itself in place.
    items.WriteHistory("query", {});
    EXPECT_EQ(UserHiveText().find("query"), std::string::npos);
    EXPECT_NE(UserHiveText().find("[SOFTWARE\\Zorvo\\ExplorerToolbar\\VisualItems]"), std::string::npos);

    items.WriteString("named", "text", "default");
    EXPECT_EQ(items.ReadString("named", "default"), "text");
    items.WriteString("named", "default", "default");
    // Read with a different default on purpose: had "default" been stored, it would come back
    // here, so "fallback" proves the value was deleted.
    EXPECT_EQ(items.ReadString("named", "fallback"), "fallback");
}

TEST_F(ToolbarSettingsTest, HighlightColorsThroughThePersistentReader)
{
    S& system = ToolbarSettings().System();
    const THighlightColors& defaults = DefaultHighlightColors();

    StoreColors(Saved({0x000000FF, 0x0000FF00, 0x00FF0000}));
    EXPECT_EQ(system.StoredHighlightColors(), (std::vector<Pavex::TColor>{0x000000FF, 0x0000FF00, 0x00FF0000}));
    THighlightColors colors = system.HighlightColors();
    EXPECT_EQ(colors[0], 0x000000FFu);
    EXPECT_EQ(colors[2], 0x00FF0000u);
    // Stored colours replace the defaults from the front: three stored fill slots 0 to 2, and
    // slots 3 to 9 keep their defaults.
    for (std::size_t i = 3; i < 10; ++i)
        EXPECT_EQ(colors[i], defaults[i]) << i;

    // Two more than the ten slots: the first ten are used, and 11 and 12 are dropped.
    std::vector<Pavex::TColor> twelve;
    for (Pavex::TColor c = 1; c <= 12; ++c)
        twelve.push_back(c);
    StoreColors(Saved(twelve));
    colors = system.HighlightColors();
    for (std::size_t i = 0; i < 10; ++i)
        EXPECT_EQ(colors[i], i + 1);

    // A count beyond the data is refused: the defaults.
    std::string bad = Saved({0x00ABCDEF, 0x00123456});
    // The count 2 followed by the first colour, low byte first. Searching for both together finds
    // the count itself and not a stray 2, and the length 8 keeps the embedded zeros.
    const std::string data = std::string("\x02\x00\x00\x00\xEF\xCD\xAB\x00", 8);
    const std::size_t at = bad.find(data);
    ASSERT_NE(at, std::string::npos);
    // The count now claims 127 colours where two follow. The list is refused whole; the two
    // readable colours are not kept.
    bad[at] = '\x7F';
    StoreColors(bad);
    EXPECT_TRUE(system.StoredHighlightColors().empty());
    EXPECT_EQ(system.HighlightColors(), defaults);
    // The nearest wrong count, 3 for two colours, to catch a check that is off by one.
    bad[at] = '\x03';
    StoreColors(bad);
    EXPECT_EQ(system.HighlightColors(), defaults);
    // No colour: the defaults; a value that is no stream: the defaults.
    StoreColors(Saved({}));
    EXPECT_EQ(system.HighlightColors(), defaults);
    StoreColors("garbage");
    EXPECT_EQ(system.HighlightColors(), defaults);
}

// The fixture's contract handler throws, which turns the broken precondition into an exception the
// test can catch. Afterwards the same object must still answer, showing that the refusal came
// before any teardown.
TEST_F(ToolbarSettingsTest, FreeingTheSingletonDirectlyFails)
{
    TToolbarConfig& settings = ToolbarSettings();
    try {
        settings.Free();
        ADD_FAILURE() << "no failure";
    } catch (const Pavex::EPavexAssertionFailed& e) {
        EXPECT_STREQ(e.what(), "PRE: Do not free a singleton directly.");
    }
    EXPECT_EQ(&settings, &ToolbarSettings());
    EXPECT_EQ(settings.System().GetInteger(S::HighlightMode), 2);
}

} // namespace SettingsTest
