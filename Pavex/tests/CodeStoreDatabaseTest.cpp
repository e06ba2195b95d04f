// One entry of the browser's record of downloaded components.

#include "RegistryTestSupport.h"

#include <Pavex/PavexCodeStoreDatabase.h>
#include <Pavex/PavexRegistry.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace {

using namespace Pavex;

const char* const UNIT_ID = "{A0B1C2D3-0000-1111-2222-333344445555}";

class CodeStoreDatabase : public PavexTesting::RegistryFixture {
protected:
    // Opens the key with creation allowed, so a test needs no set-up of its own. The sub-path is
    // appended as it stands and so must be empty or begin with a backslash.
    static void Write(const std::string& sub, const std::string& name, const std::string& value)
    {
        TPavexRegistry registry(HKEY_LOCAL_MACHINE, KEY_ALL_ACCESS);
        registry.OpenKey(DISTRIBUTION_UNITS_KEY + std::string(UNIT_ID) + sub, true);
        registry.WriteString(name, value);
    }
    // Turns the date into fixed-width text, so a comparison covers whole seconds and a failure
    // shows a readable date.
    static std::string Show(TDateTime value)
    {
        const TDateTimeFields f = DecodeDateTime(value);
        char text[32];
        std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", f.Year, f.Month, f.Day, f.Hour, f.Minute,
                      f.Second);
        return text;
    }
};

TEST_F(CodeStoreDatabase, AnUnknownIdReadsEmpty)
{
    TDistributionUnit unit("{00000000-0000-0000-0000-000000000001}");
    EXPECT_EQ(unit.Installer(), "");
    EXPECT_FALSE(unit.SystemComponent());
    EXPECT_EQ(unit.Codebase(), "");
    EXPECT_EQ(unit.INFPath(), "");
    EXPECT_EQ(unit.OSDPath(), "");
    EXPECT_EQ(unit.Version(), "");
    EXPECT_EQ(unit.LastModified(), "");
    EXPECT_EQ(unit.LastModifiedDate(), 0);
    EXPECT_EQ(unit.ContentFiles()->Count(), 0);
    EXPECT_EQ(unit.ContentJavaClasses()->Count(), 0);
    EXPECT_FALSE(unit.Exists());
    EXPECT_FALSE(unit.Dirty());
    // Reading an unknown id must leave no trace: no key may appear in the machine hive, just as
    // the unit itself must stay unchanged.
    EXPECT_EQ(MachineHiveText().find("Code Store"), std::string::npos);
    PAVEX_EXPECT_THROW_TEXT(TDistributionUnit(""), EPavexAssertionFailed, "PRE: AID <> ''");
}

TEST_F(CodeStoreDatabase, ReadsTheEntry)
{
    Write("", "Installer", "MSICD");
    {
        // Write stores strings only, so the boolean value needs a registry object of its own.
        TPavexRegistry registry(HKEY_LOCAL_MACHINE, KEY_ALL_ACCESS);
        registry.OpenKey(DISTRIBUTION_UNITS_KEY + std::string(UNIT_ID), true);
        registry.WriteBool("SystemComponent", true);
    }
    Write("\\DownloadInformation", "CODEBASE", "http://intranet/install/toolbar.cab");
    Write("\\DownloadInformation", "INF", "/opt/kyto/toolbar.inf");
    // The version is held in the key's default value, the one with the empty name, and not under a
    // name of its own.
    Write("\\InstalledVersion", "", "3,5,0,120");
    Write("\\InstalledVersion", "LastModified", "Tue, 12 Dec 2000 23:49:58 GMT");
    Write("\\Contains\\Files", "", "the default value");
    // For the content lists the value's name is the entry and its data stays empty. The default
    // value written above is no entry, so two files are expected below and not three.
    Write("\\Contains\\Files", "/opt/kyto/lib/libZorvoExplorerToolbar.so", "");
    Write("\\Contains\\Files", "/opt/kyto/config/config.xml", "");
    Write("\\Contains\\Java", "org.example.Bar", "");

    TDistributionUnit unit(UNIT_ID);
    EXPECT_TRUE(unit.Exists());
    EXPECT_EQ(unit.Installer(), "MSICD");
    EXPECT_TRUE(unit.SystemComponent());
    EXPECT_EQ(unit.Codebase(), "http://intranet/install/toolbar.cab");
    EXPECT_EQ(unit.INFPath(), "/opt/kyto/toolbar.inf");
    EXPECT_EQ(unit.OSDPath(), "");
    EXPECT_EQ(unit.Version(), "3,5,0,120");
    EXPECT_EQ(unit.LastModified(), "Tue, 12 Dec 2000 23:49:58 GMT");
    // No time-zone shift, whatever the zone.
    EXPECT_EQ(Show(unit.LastModifiedDate()), "2000-12-12 23:49:58");
    ASSERT_EQ(unit.ContentFiles()->Count(), 2);
    EXPECT_EQ(unit.ContentFiles()->Get(0), "/opt/kyto/lib/libZorvoExplorerToolbar.so");
    EXPECT_EQ(unit.ContentFiles()->Get(1), "/opt/kyto/config/config.xml");
    ASSERT_EQ(unit.ContentJavaClasses()->Count(), 1);
    EXPECT_FALSE(unit.Dirty());

    // Changes mark the unit dirty; the same value does not.
    unit.SetInstaller("MSICD");
    EXPECT_FALSE(unit.Dirty());
    // The list is changed directly, without a setter of the unit, and the unit must still notice.
    unit.ContentFiles()->Add("/tmp/x");
    EXPECT_TRUE(unit.Dirty());
    // The text is well formed but names a day that does not exist. The date must become zero, not
    // roll over into March or keep the earlier value.
    unit.SetLastModified("Fri, 31 Feb 2001 10:00:00 GMT");
    EXPECT_EQ(unit.LastModifiedDate(), 0);
    unit.SetLastModified("");
    EXPECT_EQ(unit.LastModifiedDate(), 0);
}

TEST_F(CodeStoreDatabase, AnUnreadableStampIsZero)
{
    Write("\\InstalledVersion", "LastModified", "Tue, 32 Dec 2000 23:49:58 GMT");
    TDistributionUnit unit(UNIT_ID);
    EXPECT_EQ(unit.LastModifiedDate(), 0);
    // The stored text is kept as it was read, even though no date can be made from it.
    EXPECT_EQ(unit.LastModified(), "Tue, 32 Dec 2000 23:49:58 GMT");
}

TEST_F(CodeStoreDatabase, DeleteRemovesTheSubtree)
{
    Write("\\Contains\\Files", "a", "");
    Write("\\DownloadInformation", "CODEBASE", "c");
    {
        TPavexRegistry registry(HKEY_LOCAL_MACHINE, KEY_ALL_ACCESS);
        // A neighbouring key under the same parent, there to show that the deletion stops at the
        // unit's own key.
        registry.OpenKey(DISTRIBUTION_UNITS_KEY + std::string("{other}"), true);
    }
    TDistributionUnit unit(UNIT_ID);
    ASSERT_TRUE(unit.Exists());
    unit.Delete();
    EXPECT_FALSE(unit.Exists());
    // The id must be gone from the whole hive text, which also covers the nested Contains and
    // DownloadInformation keys.
    EXPECT_EQ(MachineHiveText().find(UNIT_ID), std::string::npos);
    EXPECT_NE(MachineHiveText().find("{other}"), std::string::npos);
    // Deleting again is no error.
    unit.Delete();
    // A new object has to look in the registry, so this does not depend on what the deleted unit
    // remembers.
    TDistributionUnit again(UNIT_ID);
    EXPECT_FALSE(again.Exists());
}

} // namespace
