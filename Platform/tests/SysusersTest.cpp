// The service's sysusers.d file: its lines, and the names it refuses.

#include <Platform/ServiceControl.h>

#include <VorskTestSupport.h>

#include <gtest/gtest.h>

#include <cerrno>

namespace {

TEST(SysusersTest, DeclaresEachAccountAndRefusesBadNames)
{
    Vorsk::Testing::ScratchDirectory folder;
    ASSERT_EQ(Platform::WriteSysusersFile(folder.Path(), "kyto", {{"kyto", "Search"}, {"kyto-convert", "Con\"vert\n"}}),
              0);
    EXPECT_EQ(Vorsk::Testing::ReadFile(folder.File("kyto.conf")),
              "# The system accounts of the Kyto service.\nu kyto - \"Search\"\nu kyto-convert - \"Con vert \"\n");
    EXPECT_EQ(Platform::WriteSysusersFile(folder.Path(), "kyto", {{"root", ""}}), EPERM);
    for (const char* bad : {"", "-x", "Upper", "a b", "x\ny", "a234567890123456789012345678901234"})
        EXPECT_EQ(Platform::WriteSysusersFile(folder.Path(), "kyto", {{bad, ""}}), EINVAL) << bad;
    EXPECT_EQ(Platform::WriteSysusersFile(folder.Path(), "../kyto", {{"kyto", ""}}), EINVAL);
    EXPECT_EQ(Platform::RemoveSysusersFile(folder.Path(), "kyto"), 0);
    EXPECT_EQ(Platform::RemoveSysusersFile(folder.Path(), "kyto"), ENOENT);
}

} // namespace
