// Deleting a key with the parents it leaves empty, and the global folders.

#include "RegistryTestSupport.h"

#include <Pavex/PavexRegistry.h>
#include <Pavex/PavexRegistryUtils.h>

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace Pavex;

// Checks the removal of a key together with the parents it leaves empty, and the lookup of global
// folders in the machine hive. Create and Exists open a wrapper of their own on each call, so
// DeleteKeyUpTo works on the store without a key held open by the test. Each test builds a small
// tree, runs one walk and then looks at which keys are left. The folder test moves from a missing
// key over good and mistyped values to a missing value.
class RegistryUtils : public PavexTesting::RegistryFixture {
protected:
    static void Create(HKEY root, const std::string& key)
    {
        TPavexRegistry registry(root, KEY_ALL_ACCESS);
        // The added backslash makes the name absolute, and the create flag makes missing parents
        // too. Only the innermost key gets a value; the parents hold nothing but their subkeys.
        registry.OpenKey("\\" + key, true);
        registry.WriteString("v", "1");
    }
    static bool Exists(HKEY root, const std::string& key)
    {
        TPavexRegistry registry(root, KEY_READ);
        return registry.KeyExists("\\" + key);
    }
};

TEST_F(RegistryUtils, DeletesEmptyParentsUpToTheAncestor)
{
    Create(HKEY_CURRENT_USER, "SOFTWARE\\Zorvo\\ExplorerToolbar\\System");
    Create(HKEY_CURRENT_USER, "SOFTWARE\\Other");
    // The key goes with its subkey "System" and that subkey's value. "Zorvo" is then empty and
    // goes as well. The walk ends at "SOFTWARE", the ancestor named in the call, which stays.
    EXPECT_TRUE(DeleteKeyUpTo(HKEY_CURRENT_USER, "SOFTWARE", "SOFTWARE\\Zorvo\\ExplorerToolbar"));
    EXPECT_FALSE(Exists(HKEY_CURRENT_USER, "SOFTWARE\\Zorvo\\ExplorerToolbar"));
    EXPECT_FALSE(Exists(HKEY_CURRENT_USER, "SOFTWARE\\Zorvo"));
    EXPECT_TRUE(Exists(HKEY_CURRENT_USER, "SOFTWARE"));
    EXPECT_TRUE(Exists(HKEY_CURRENT_USER, "SOFTWARE\\Other"));
}

TEST_F(RegistryUtils, KeepsAParentWithAnotherChild)
{
    Create(HKEY_CURRENT_USER, "SOFTWARE\\Zorvo\\ExplorerToolbar");
    Create(HKEY_CURRENT_USER, "SOFTWARE\\Zorvo\\Kyto");
    // True although "Zorvo" stays: a parent kept because of another child is a normal end of the
    // walk, not a failure.
    EXPECT_TRUE(DeleteKeyUpTo(HKEY_CURRENT_USER, "SOFTWARE", "SOFTWARE\\Zorvo\\ExplorerToolbar"));
    EXPECT_FALSE(Exists(HKEY_CURRENT_USER, "SOFTWARE\\Zorvo\\ExplorerToolbar"));
    EXPECT_TRUE(Exists(HKEY_CURRENT_USER, "SOFTWARE\\Zorvo\\Kyto"));
}

TEST_F(RegistryUtils, EqualKeyAndSubKeyDeleteJustThatKey)
{
    Create(HKEY_LOCAL_MACHINE, "SOFTWARE\\Zorvo\\ExplorerToolbar\\System");
    // With the ancestor equal to the key, the walk has no parents to visit. "Zorvo" stays even
    // though it is now empty.
    EXPECT_TRUE(DeleteKeyUpTo(HKEY_LOCAL_MACHINE, "SOFTWARE\\Zorvo\\ExplorerToolbar",
                              "SOFTWARE\\Zorvo\\ExplorerToolbar"));
    EXPECT_FALSE(Exists(HKEY_LOCAL_MACHINE, "SOFTWARE\\Zorvo\\ExplorerToolbar"));
    EXPECT_TRUE(Exists(HKEY_LOCAL_MACHINE, "SOFTWARE\\Zorvo"));
}

TEST_F(RegistryUtils, AMissingKeyMakesTheResultFalse)
{
    Create(HKEY_CURRENT_USER, "SOFTWARE\\Zorvo\\Empty");
    // Neither "Deeper" nor "Missing" exists, and the false result records that.
    EXPECT_FALSE(DeleteKeyUpTo(HKEY_CURRENT_USER, "SOFTWARE", "SOFTWARE\\Zorvo\\Missing\\Deeper"));
    // The walk went on: "Missing" did not open, "Zorvo" has a child.
    EXPECT_TRUE(Exists(HKEY_CURRENT_USER, "SOFTWARE\\Zorvo\\Empty"));
}

TEST_F(RegistryUtils, NeverAtOrAboveSoftware)
{
    Create(HKEY_CURRENT_USER, "SOFTWARE\\Zorvo");
    // Up to the root: the walk stops below "SOFTWARE" and says so.
    EXPECT_FALSE(DeleteKeyUpTo(HKEY_CURRENT_USER, "", "SOFTWARE\\Zorvo"));
    EXPECT_FALSE(Exists(HKEY_CURRENT_USER, "SOFTWARE\\Zorvo"));
    EXPECT_TRUE(Exists(HKEY_CURRENT_USER, "SOFTWARE"));
    // "SOFTWARE" itself, however it is named.
    for (const char* key : {"SOFTWARE", "software", "\\SOFTWARE", "\\\\SOFTWARE"}) {
        EXPECT_FALSE(DeleteKeyUpTo(HKEY_CURRENT_USER, "", key)) << key;
        EXPECT_FALSE(DeleteKeyUpTo(HKEY_CURRENT_USER, key, key)) << key;
        EXPECT_TRUE(Exists(HKEY_CURRENT_USER, "SOFTWARE")) << key;
    }
}

TEST_F(RegistryUtils, Contracts)
{
    // Each row breaks one precondition. The second shows that the prefix test is case-sensitive,
    // although registry names are not: "software\Zorvo" does not begin with "SOFTWARE".
    struct Case {
        const char* key;
        const char* subKey;
        const char* text;
    } cases[] = {
        {"SOFTWARE", "", "PRE: ASubKey <> ''"},
        {"SOFTWARE", "software\\Zorvo", "PRE: Begins(ASubKey, AKey)"},
        {"SOFTWARE\\", "SOFTWARE\\Zorvo", "PRE: not Ends(AKey, '\\')"},
        {"SOFTWARE", "SOFTWARE\\Zorvo\\", "PRE: not Ends(ASubKey, '\\')"},
    };
    for (const Case& c : cases)
        PAVEX_EXPECT_THROW_TEXT(DeleteKeyUpTo(HKEY_CURRENT_USER, c.key, c.subKey), EPavexAssertionFailed, c.text);
}

TEST_F(RegistryUtils, GlobalFolders)
{
    // No key: the folders cannot be looked up.
    std::string path = "unchanged";
    try {
        GetGlobalFolderPath(TGlobalFolder::gfCommonFiles, path);
        ADD_FAILURE() << "no error";
    } catch (const EGetGlobalFolderPathError& e) {
        // The missing key surfaces as this exception with code 5, not as the wrapper's own error.
        EXPECT_EQ(e.Error(), 5);
        EXPECT_EQ(e.Message(), "EGetGlobalFolderPathError (Error Code: 5)");
    }
    {
        TPavexRegistry registry(HKEY_LOCAL_MACHINE, KEY_ALL_ACCESS);
        registry.OpenKey("\\Software\\Microsoft\\Windows\\CurrentVersion", true);
        registry.WriteString("CommonFilesDir", "/opt/kyto/common");
        registry.WriteString("ProgramFilesDir", "/opt/kyto");
        // An integer where a path is expected, for the type mismatch below.
        registry.WriteInteger("WallPaperDir", 3);
    }
    GetGlobalFolderPath(TGlobalFolder::gfCommonFiles, path);
    EXPECT_EQ(path, "/opt/kyto/common");
    GetGlobalFolderPath(TGlobalFolder::gfProgramFiles, path);
    EXPECT_EQ(path, "/opt/kyto");
    // Unlike a missing key, a wrong type passes through as the wrapper's exception.
    EXPECT_THROW(GetGlobalFolderPath(TGlobalFolder::gfWallPaper, path), EPavexRegistryTypeMismatch);
    {
        TPavexRegistry registry(HKEY_LOCAL_MACHINE, KEY_ALL_ACCESS);
        registry.OpenKey("\\Software\\Microsoft\\Windows\\CurrentVersion", false);
        registry.DeleteValue("WallPaperDir");
    }
    // A missing value is an empty path.
    path = "unchanged";
    GetGlobalFolderPath(TGlobalFolder::gfWallPaper, path);
    // The output is overwritten even when the value is missing, so a caller cannot mistake its old
    // content for a result.
    EXPECT_EQ(path, "");
    EXPECT_STREQ(GlobalFolderValueName(TGlobalFolder::gfWallPaper), "WallPaperDir");
}

} // namespace
