// The console's settings in hives of the test's own: seven indexed
// properties with their defaults, written the moment they change and
// deleted at their defaults (read back from the user's hive file), and a
// new user's key made from the machine's, which stays untouched.

#include "ConsoleConfig.h"

#include "ConsoleTestSupport.h"

#include <Pavex/PavexProperties.h>
#include <Pavex/PavexRegistry.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace KytoConsole;
using namespace KytoConsole::Testing;

bool Holds(const std::string& hive, const std::string& text)
{
    return hive.find(text) != std::string::npos;
}

// Pins the published list by name, order and index, then the value each getter gives when both
// hives start out empty.
TEST(ConsoleConfig, SevenIndexedPropertiesWithTheirDefaults)
{
    // The registry comes before the section because its constructor points the environment at the
    // test's own directories; being declared first, it also outlives the section.
    const PrivateRegistry registry(false);
    const auto config = CreateConsoleConfig();
    const std::vector<const char*> names = {"AlwaysOnTop", "ConsoleMaxLines", "WindowPos",  "AutoScroll",
                                            "ListViewHeader", "Server",      "UpdateSpeed"};
    const auto properties = Pavex::GetPropList(TConsoleConfigSection::StaticClass());
    ASSERT_EQ(properties.size(), names.size());
    for (std::size_t i = 0; i < names.size(); ++i) {
        EXPECT_STREQ(properties[i]->Name, names[i]);
        // The index has to equal the position in the list, so inserting or reordering a property
        // fails here even if its name is right.
        EXPECT_EQ(properties[i]->Index, static_cast<std::int32_t>(i));
    }
    EXPECT_FALSE(config->AlwaysOnTop());
    EXPECT_EQ(config->ConsoleMaxLines(), 500);
    EXPECT_EQ(config->WindowPos(), "");
    EXPECT_TRUE(config->AutoScroll());
    EXPECT_EQ(config->ListViewHeader(), "");
    EXPECT_EQ(config->Server(), "");
    EXPECT_EQ(config->UpdateSpeed(), 0);
}

// Moves five settings off their defaults and back again, reading the user's hive file after each
// round while the section is still alive, so a write put off until its destruction would fail.
TEST(ConsoleConfig, ChangesAreWrittenAtOnceAndDefaultsDeleted)
{
    const PrivateRegistry registry(false);
    const auto config = CreateConsoleConfig();
    config->SetAutoScroll(false);
    config->SetConsoleMaxLines(75);
    config->SetServer("indexer");
    config->SetUpdateSpeed(2);
    config->SetAlwaysOnTop(true);
    std::string hive = registry.UserHiveText();
    EXPECT_TRUE(Holds(hive, "[SOFTWARE\\Zorvo\\Kyto\\3.50\\Console]")) << hive;
    EXPECT_TRUE(Holds(hive, "\"AutoScroll\"=dword:00000000")) << hive;
    // The hive holds integers as eight hex digits: 75 is 0x4b.
    EXPECT_TRUE(Holds(hive, "\"ConsoleMaxLines\"=dword:0000004b")) << hive;
    EXPECT_TRUE(Holds(hive, "\"Server\"=\"indexer\"")) << hive;
    EXPECT_TRUE(Holds(hive, "\"UpdateSpeed\"=dword:00000002")) << hive;
    EXPECT_TRUE(Holds(hive, "\"AlwaysOnTop\"=dword:00000001")) << hive;
    // A second section reads what the first wrote.
    EXPECT_EQ(CreateConsoleConfig()->ConsoleMaxLines(), 75);

    // Setting a default has to remove the value, not store it: 500 lines must leave no
    // "ConsoleMaxLines" entry at all.
    config->SetAutoScroll(true);
    config->SetConsoleMaxLines(500);
    config->SetServer("");
    config->SetUpdateSpeed(0);
    config->SetAlwaysOnTop(false);
    hive = registry.UserHiveText();
    for (const char* name : {"AutoScroll", "ConsoleMaxLines", "Server", "UpdateSpeed", "AlwaysOnTop"})
        EXPECT_FALSE(Holds(hive, std::string("\"") + name + "\"")) << name << "\n" << hive;
    // Nothing went to the machine's hive.
    EXPECT_EQ(registry.MachineHiveText(), "");
}

// Follows a user without a key: the first section takes over the machine's values, later changes
// land in the user's hive only, and an existing user key shields the user from newer machine
// values.
TEST(ConsoleConfig, ANewUsersKeyStartsFromTheMachinesAndTheMachinesStaysAsItWas)
{
    const PrivateRegistry registry(false);
    {
        // The block destroys the registry object before the machine's hive is read for the
        // snapshot.
        Pavex::TPavexRegistry machine(Pavex::HKEY_LOCAL_MACHINE, Pavex::KEY_ALL_ACCESS);
        machine.OpenKey(TConsoleConfigSection::KEY, true);
        machine.WriteString("Server", "search-01");
        machine.WriteInteger("ConsoleMaxLines", 1000);
        machine.WriteBool("AlwaysOnTop", true);
    }
    // Taken before the section exists, so that a write to the machine's hive during its creation
    // would show in the comparison below.
    const std::string machineBefore = registry.MachineHiveText();
    const auto config = CreateConsoleConfig();
    EXPECT_EQ(config->Server(), "search-01");
    EXPECT_EQ(config->ConsoleMaxLines(), 1000);
    EXPECT_TRUE(config->AlwaysOnTop());
    config->SetConsoleMaxLines(250);
    // False is the default, so this deletes the user's copy of the value, although the machine's
    // key still says true.
    config->SetAlwaysOnTop(false);
    EXPECT_EQ(config->ConsoleMaxLines(), 250);
    const std::string user = registry.UserHiveText();
    // The test never sets Server through the section, so finding it in the user's hive proves that
    // the machine's values were copied, not just read through.
    EXPECT_TRUE(Holds(user, "\"Server\"=\"search-01\"")) << user;
    // 250 is 0xfa; it replaces the 1000 that came from the machine.
    EXPECT_TRUE(Holds(user, "\"ConsoleMaxLines\"=dword:000000fa")) << user;
    EXPECT_FALSE(Holds(user, "AlwaysOnTop")) << user;
    EXPECT_EQ(registry.MachineHiveText(), machineBefore);

    // Later changes of the machine's key reach only users without a key.
    {
        Pavex::TPavexRegistry machine(Pavex::HKEY_LOCAL_MACHINE, Pavex::KEY_ALL_ACCESS);
        machine.OpenKey(TConsoleConfigSection::KEY, false);
        machine.WriteString("Server", "search-02");
    }
    // The user's key exists by now, so a new section keeps the copied "search-01" and doesn't pick
    // up "search-02".
    EXPECT_EQ(CreateConsoleConfig()->Server(), "search-01");
}

} // namespace
