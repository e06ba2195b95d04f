// The unit file of a service: its comment, its account line, the names it
// refuses; and systemctl's two output streams.

#include <Platform/ServiceControl.h>

#include <VorskTestSupport.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <string>
#include <sys/stat.h>

namespace {

TEST(ServiceUnitTest, CommentAccountAndSharedRuntimeDirectory)
{
    // Two fields need escaping here. The line break in the comment becomes a space, since a second
    // line would no longer start with "#" and would be read as unit text. The percent sign is
    // doubled because systemd expands % specifiers in a description. One dependency gives two
    // lines: Wants pulls the socket in, After sets the order.
    Platform::ServiceUnit unit;
    unit.name = "kyto-unit-test";
    unit.description = "Unit %test";
    unit.comment = "What it\ndoes";
    unit.command = {"/usr/bin/program", "-Service"};
    unit.user = "bob";
    unit.dependencies = {"systemd-journald-dev-log.socket"};
    EXPECT_EQ(Platform::FormatServiceUnit(unit),
              "# What it does\n"
              "[Unit]\nDescription=Unit %%test\n"
              "After=systemd-journald-dev-log.socket\nWants=systemd-journald-dev-log.socket\n"
              "\n[Service]\nType=notify\nNotifyAccess=main\nExecStart=\"/usr/bin/program\" \"-Service\"\n"
              "User=bob\nRuntimeDirectory=kyto\nRuntimeDirectoryPreserve=yes\nStateDirectory=kyto\n"
              "LimitCORE=infinity\n"
              "\n[Install]\nWantedBy=multi-user.target\n");
    // Without an account (root) and without a comment, neither line.
    unit.user.clear();
    unit.comment.clear();
    const std::string text = Platform::FormatServiceUnit(unit);
    // rfind from position 0 can match only at the very start, so this shows that no comment line
    // precedes the section.
    EXPECT_EQ(text.rfind("[Unit]\n", 0), 0u) << text;
    EXPECT_EQ(text.find("User="), std::string::npos) << text;
}

TEST(ServiceUnitTest, AccountNames)
{
    // These sit on the upper limits: 4294967294 is the highest numeric id taken, and the last name
    // has 32 characters.
    for (const char* good : {"bob", "kyto-convert", "_svc", "Bob.Smith", "0", "1000", "4294967294",
                             "a2345678901234567890123456789012"})
        EXPECT_TRUE(Platform::IsValidUnitUser(good)) << good;
    // 4294967295 is refused because it is -1 as a 32-bit uid, which system calls take as "no id".
    // The last name has 33 characters, one too many. The name with a line break would otherwise
    // add a directive of its own to the unit.
    for (const char* bad : {"", "-bob", ".bob", "1bob", "bob smith", "bob\nExecStartPre=/bin/sh", "dom\\bob",
                            "4294967295", "99999999999", "a23456789012345678901234567890123"})
        EXPECT_FALSE(Platform::IsValidUnitUser(bad)) << bad;

    Vorsk::Testing::ScratchDirectory folder;
    Platform::ServiceUnit unit;
    unit.name = "kyto-unit-test";
    unit.command = {"/usr/bin/program"};
    unit.user = "bob\nUser=root";
    // The writer checks the account itself and returns the errno value, so a caller need not call
    // IsValidUnitUser first.
    EXPECT_EQ(Platform::WriteServiceUnit(folder.Path(), unit), EINVAL);
    unit.user = "bob";
    EXPECT_EQ(Platform::WriteServiceUnit(folder.Path(), unit), 0);
    EXPECT_NE(Vorsk::Testing::ReadFile(folder.File("kyto-unit-test.service")).find("\nUser=bob\n"), std::string::npos);
}

TEST(ServiceUnitTest, SystemctlOutputAndErrorsApart)
{
    Vorsk::Testing::ScratchDirectory folder;
    // A large error text too: both pipes are read as they fill.
    folder.Create("systemctl", "#!/bin/sh\necho \"out $*\"\n[ \"$1\" = start ] || exit 3\n"
                               "head -c 200000 /dev/zero | tr '\\0' e >&2\necho ' end' >&2\nexit 3\n");
    // The script must be executable to be found and run through PATH.
    ASSERT_EQ(::chmod(folder.File("systemctl").c_str(), 0755), 0);
    // Copied into a string before setenv, which may invalidate the pointer from getenv.
    const std::string path = std::getenv("PATH") != nullptr ? std::getenv("PATH") : "";
    ::setenv("PATH", (folder.Path() + ":" + path).c_str(), 1);
    int error = 0;
    std::string output;
    std::string errors;
    // The script's exit status is the return value; the script exits with 3 on both of its paths.
    EXPECT_EQ(Platform::RunSystemctl({"start", "x.service"}, error, &output, &errors), 3);
    EXPECT_EQ(output, "out start x.service\n");
    // 200000 bytes of "e" plus the five of " end" and its line break. This is more than a Linux
    // pipe holds by default, so reading one stream to its end before the other would block both
    // sides.
    EXPECT_EQ(errors.size(), 200005u);
    EXPECT_EQ(errors.substr(errors.size() - 5), " end\n");
    output.clear();
    // The error text is optional. With any verb but "start" the script exits before it writes
    // errors.
    EXPECT_EQ(Platform::RunSystemctl({"is-active"}, error, &output), 3);
    EXPECT_EQ(output, "out is-active\n");
    ::setenv("PATH", path.c_str(), 1);
}

} // namespace
