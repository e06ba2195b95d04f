// Debug switches: the flag directory is KYTO_FLAG_DIR, else "flags" under
// the service's state directory, else under the user's XDG state folder; a
// switch is on only for a regular file there, and only while nobody else
// may write to that folder.

#include <Platform/DebugFlags.h>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <unistd.h>

namespace DebugFlagsTests {

// The variables the flag directory is found by, saved and restored.
const char* const VARIABLES[] = {"KYTO_FLAG_DIR", "STATE_DIRECTORY", "XDG_STATE_HOME", "HOME"};

class DebugFlagsTest : public testing::Test {
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/kyto-debugflags-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        m_Root = pattern;
        for (const char* name : VARIABLES) {
            if (const char* value = std::getenv(name))
                m_Saved[name] = value;
            else
                m_Saved[name] = std::nullopt;
            ::unsetenv(name);
        }
    }
    void TearDown() override
    {
        for (const auto& [name, value] : m_Saved) {
            if (value)
                ::setenv(name.c_str(), value->c_str(), 1);
            else
                ::unsetenv(name.c_str());
        }
        std::filesystem::remove_all(m_Root);
    }

    std::string m_Root;
    std::map<std::string, std::optional<std::string>> m_Saved;
};

TEST_F(DebugFlagsTest, DirectoryFollowsTheFlagVariableThenTheStateDirectoryThenTheUsersState)
{
    ::setenv("HOME", "/home/someone", 1);
    EXPECT_EQ(Platform::FlagDirectory(), "/home/someone/.local/state/kyto/flags");
    ::setenv("XDG_STATE_HOME", "relative/state", 1);
    EXPECT_EQ(Platform::FlagDirectory(), "/home/someone/.local/state/kyto/flags") << "relative paths are ignored";
    ::setenv("XDG_STATE_HOME", "/xdg/state", 1);
    EXPECT_EQ(Platform::FlagDirectory(), "/xdg/state/kyto/flags");
    // systemd's StateDirectory=kyto (one path per entry, ':'-separated).
    ::setenv("STATE_DIRECTORY", "/var/lib/kyto:/var/lib/other", 1);
    EXPECT_EQ(Platform::FlagDirectory(), "/var/lib/kyto/flags");
    ::setenv("KYTO_FLAG_DIR", "/chosen/flags", 1);
    EXPECT_EQ(Platform::FlagDirectory(), "/chosen/flags");
    // Empty values count as unset.
    ::setenv("KYTO_FLAG_DIR", "", 1);
    ::setenv("STATE_DIRECTORY", "", 1);
    EXPECT_EQ(Platform::FlagDirectory(), "/xdg/state/kyto/flags");
}

TEST_F(DebugFlagsTest, OnOnlyForAFileInAPrivateFlagFolder)
{
    const std::string folder = m_Root + "/state/flags";
    ::setenv("STATE_DIRECTORY", (m_Root + "/state").c_str(), 1);
    EXPECT_EQ(Platform::FlagDirectory(), folder);
    EXPECT_FALSE(Platform::IsDebugFlagSet("SWITCH.FLAG")) << "no folder";
    EXPECT_FALSE(std::filesystem::exists(folder)) << "nothing is created";

    ASSERT_TRUE(std::filesystem::create_directories(folder));
    ASSERT_EQ(::chmod(folder.c_str(), 0700), 0);
    EXPECT_FALSE(Platform::IsDebugFlagSet("SWITCH.FLAG"));
    std::ofstream(folder + "/SWITCH.FLAG").put('\n');
    EXPECT_TRUE(Platform::IsDebugFlagSet("SWITCH.FLAG"));
    EXPECT_FALSE(Platform::IsDebugFlagSet("switch.flag")) << "names are case-sensitive";
    std::string content = "stale";
    EXPECT_TRUE(Platform::ReadDebugFlag("SWITCH.FLAG", content));
    EXPECT_EQ(content, "\n");
    EXPECT_FALSE(Platform::ReadDebugFlag("OFF.FLAG", content));

    // A folder others may write to switches nothing on; so does one of
    // another account.
    for (const mode_t mode : {0777, 0720, 0702}) {
        ASSERT_EQ(::chmod(folder.c_str(), mode), 0);
        EXPECT_FALSE(Platform::IsDebugFlagSet("SWITCH.FLAG")) << std::oct << mode;
        EXPECT_FALSE(Platform::ReadDebugFlag("SWITCH.FLAG", content)) << std::oct << mode;
    }
    ASSERT_EQ(::chmod(folder.c_str(), 0700), 0);
    if (::geteuid() == 0) {
        ASSERT_EQ(::chown(folder.c_str(), 65534, 65534), 0);
        EXPECT_FALSE(Platform::IsDebugFlagSet("SWITCH.FLAG")) << "owned by another account";
        ASSERT_EQ(::chown(folder.c_str(), 0, 0), 0);
    }

    // Neither a folder nor a link in place of the file, nor a path.
    std::filesystem::create_directory(folder + "/DIR.FLAG");
    std::filesystem::create_symlink(folder + "/SWITCH.FLAG", folder + "/LINK.FLAG");
    EXPECT_FALSE(Platform::IsDebugFlagSet("DIR.FLAG"));
    EXPECT_FALSE(Platform::IsDebugFlagSet("LINK.FLAG"));
    EXPECT_FALSE(Platform::ReadDebugFlag("LINK.FLAG", content));
    EXPECT_FALSE(Platform::IsDebugFlagSet("../flags/SWITCH.FLAG"));
    EXPECT_FALSE(Platform::IsDebugFlagSet(""));

    // A link in place of the folder is not trusted either.
    ::setenv("KYTO_FLAG_DIR", (m_Root + "/link").c_str(), 1);
    std::filesystem::create_directory_symlink(folder, m_Root + "/link");
    EXPECT_FALSE(Platform::IsDebugFlagSet("SWITCH.FLAG"));
}

} // namespace DebugFlagsTests
