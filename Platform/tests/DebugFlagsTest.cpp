// Debug switches: on only for a regular file in the runtime directory's
// own "debug" folder, and only while nobody else may write to that folder.

#include <Platform/DebugFlags.h>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

namespace DebugFlagsTests {

class DebugFlagsTest : public testing::Test {
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/kyto-debugflags-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        m_Root = pattern;
        const char* previous = std::getenv("KYTO_RUNTIME_DIR");
        m_HadPrevious = previous != nullptr;
        if (m_HadPrevious)
            m_Previous = previous;
        ::setenv("KYTO_RUNTIME_DIR", m_Root.c_str(), 1);
    }
    void TearDown() override
    {
        if (m_HadPrevious)
            ::setenv("KYTO_RUNTIME_DIR", m_Previous.c_str(), 1);
        else
            ::unsetenv("KYTO_RUNTIME_DIR");
        std::filesystem::remove_all(m_Root);
    }

    std::string m_Root;
    std::string m_Previous;
    bool m_HadPrevious = false;
};

TEST_F(DebugFlagsTest, OnOnlyForAFileInAPrivateDebugFolder)
{
    const std::string folder = m_Root + "/debug";
    EXPECT_EQ(Platform::DebugFlagDirectory(), folder);
    EXPECT_FALSE(Platform::IsDebugFlagSet("SWITCH.FLAG")) << "no folder";
    EXPECT_FALSE(std::filesystem::exists(folder)) << "nothing is created";

    ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
    EXPECT_FALSE(Platform::IsDebugFlagSet("SWITCH.FLAG"));
    std::ofstream(folder + "/SWITCH.FLAG").put('\n');
    EXPECT_TRUE(Platform::IsDebugFlagSet("SWITCH.FLAG"));
    EXPECT_FALSE(Platform::IsDebugFlagSet("switch.flag")) << "names are case-sensitive";

    // A folder others may write to switches nothing on.
    ASSERT_EQ(::chmod(folder.c_str(), 0777), 0);
    EXPECT_FALSE(Platform::IsDebugFlagSet("SWITCH.FLAG"));
    ASSERT_EQ(::chmod(folder.c_str(), 0700), 0);

    // Neither a folder nor a link in place of the file, nor a path.
    std::filesystem::create_directory(folder + "/DIR.FLAG");
    std::filesystem::create_symlink(folder + "/SWITCH.FLAG", folder + "/LINK.FLAG");
    EXPECT_FALSE(Platform::IsDebugFlagSet("DIR.FLAG"));
    EXPECT_FALSE(Platform::IsDebugFlagSet("LINK.FLAG"));
    EXPECT_FALSE(Platform::IsDebugFlagSet("../debug/SWITCH.FLAG"));
    EXPECT_FALSE(Platform::IsDebugFlagSet(""));
}

} // namespace DebugFlagsTests
