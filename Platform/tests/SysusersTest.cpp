// The service's sysusers.d file: its lines, and the names it refuses.

#include <Platform/ServiceControl.h>

#include <VorskTestSupport.h>

#include <gtest/gtest.h>

#include <cerrno>

namespace {

TEST(SysusersTest, DeclaresEachAccountAndRefusesBadNames)
{
    Vorsk::Testing::ScratchDirectory folder;
    // The third field, when true, declares a group: a "g" line without the description, where an
    // account gets a "u" line. The quote and the line break in the second description each become
    // a space, so the quoted field stays whole and on one line.
    ASSERT_EQ(Platform::WriteSysusersFile(folder.Path(), "kyto",
                                          {{"kyto", "Search"}, {"kyto-convert", "Con\"vert\n"}, {"kyto-admin", "x", true}}),
              0);
    EXPECT_EQ(Vorsk::Testing::ReadFile(folder.File("kyto.conf")),
              "# The system accounts of the Kyto service.\nu kyto - \"Search\"\nu kyto-convert - \"Con vert \"\n"
              "g kyto-admin -\n");
    // No user may be root; the group root may administer.
    EXPECT_EQ(Platform::WriteSysusersFile(folder.Path(), "kyto", {{"root", ""}}), EPERM);
    EXPECT_EQ(Platform::WriteSysusersFile(folder.Path(), "kyto", {{"root", "", true}}), 0);
    // Upper case is refused here, though IsValidUnitUser takes it. The last name has 34
    // characters.
    for (const char* bad : {"", "-x", "Upper", "a b", "x\ny", "a234567890123456789012345678901234"}) {
        EXPECT_FALSE(Platform::IsValidSystemAccountName(bad)) << bad;
        // Being a group lifts only the ban on root, not the rules for names.
        for (const bool group : {false, true})
            EXPECT_EQ(Platform::WriteSysusersFile(folder.Path(), "kyto", {{bad, "", group}}), EINVAL) << bad;
    }
    // The second argument becomes the file's name, so it may not lead out of the folder.
    EXPECT_EQ(Platform::WriteSysusersFile(folder.Path(), "../kyto", {{"kyto", ""}}), EINVAL);
    // The file of the last successful write is still there, as the refused writes left it in
    // place.
    EXPECT_EQ(Platform::RemoveSysusersFile(folder.Path(), "kyto"), 0);
    EXPECT_EQ(Platform::RemoveSysusersFile(folder.Path(), "kyto"), ENOENT);
}

} // namespace
