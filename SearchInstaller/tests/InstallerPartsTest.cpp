// The installer object's parts on their own: the settings file's line ends
// and its replacement, the settings address check, the domain list, the
// image's digest, the private temporary installer, the program runs and
// the registry reads.

#include "CompanionSetup.h"
#include "InstallerImage.h"
#include "MachineRegistry.h"
#include "PageDomain.h"
#include "ProgramRunner.h"
#include "SettingsDownload.h"
#include "SettingsFile.h"
#include "TemporaryInstaller.h"

#include "support/InstallerTestSupport.h"

#include <ZorvoSearchInstaller/CompanionProgram.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <set>
#include <sys/stat.h>
#include <sys/wait.h>
#include <vector>

namespace {

using namespace ZorvoSearchInstaller;
using ZorvoSearchInstaller::Testing::InstallerEnvironment;

// ---- The settings file ----

TEST(SettingsFile, LoneLineFeedsBecomePairsAndPairsStayAsTheyAre)
{
    struct Case {
        const char* text;
        const char* stored;
    };
    const std::vector<Case> cases{
        {"", ""},
        {"[Intranet]\nServer=a\n", "[Intranet]\r\nServer=a\r\n"},
        {"\n\n", "\r\n\r\n"},
        {"a\r\nb\nc", "a\r\nb\r\nc"},
        {"already\r\n", "already\r\n"},
        {"cr alone\rstays", "cr alone\rstays"},
        {"\r\r\n", "\r\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(WithCarriageReturns(c.text), c.stored);
    }
    // Bytes that are no text pass unchanged, null bytes included.
    EXPECT_EQ(WithCarriageReturns(std::string("a\0\nb", 4)), std::string("a\0\r\nb", 5));
}

TEST(SettingsFile, ReplacesTheOldFileWholeAndLeavesNothingBeside)
{
    const Vorsk::Testing::ScratchDirectory folder;
    const std::string path = folder.Create("Intranet.ini", "old contents that are longer than the new ones\r\n");
    ASSERT_TRUE(WriteSettingsFile(path, "[a]\nb=c\n"));
    EXPECT_EQ(Vorsk::Testing::ReadFile(path), "[a]\r\nb=c\r\n");
    struct stat status {};
    ASSERT_EQ(::stat(path.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 07777, 0644u);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.Path()), std::filesystem::directory_iterator()), 1);

    // A folder that does not exist: nothing written, false.
    EXPECT_FALSE(WriteSettingsFile(folder.File("missing/Intranet.ini"), "x"));
    // A path that is a folder: the old folder kept, nothing left beside.
    ::mkdir(folder.File("taken").c_str(), 0755);
    EXPECT_FALSE(WriteSettingsFile(folder.File("taken"), "x"));
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.Path()), std::filesystem::directory_iterator()), 2);
}

// ---- Addresses and domains ----

TEST(SettingsAddress, OnlyHttpAndHttpsAddressesWithAHost)
{
    struct Case {
        std::u16string address;
        bool web;
    };
    const std::vector<Case> cases{
        {u"http://intranet/settings.ini", true},
        {u"https://intranet.example:8443/a/b.ini?x=1", true},
        {u"HTTP://INTRANET/", true},
        {u"HtTpS://h", true},
        {u"file:///etc/passwd", false},
        {u"ftp://intranet/settings.ini", false},
        {u"gopher://intranet/", false},
        {u"http:/intranet", false},
        {u"http://", false},
        {u"http:///etc/passwd", false},
        {u"intranet/settings.ini", false},
        {u" http://intranet/", false},
        {u"", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Vorsk::Testing::Utf8(c.address));
        EXPECT_EQ(IsWebAddress(c.address), c.web);
    }
}

TEST(AllowedDomains, TheListSplitsAtSemicolonsTrimmedAndMatchesWholeDomainsInAnyCase)
{
    EXPECT_EQ(SplitDomainList(u" intranet.example ; ;Portal.Example;\tx;"),
              (std::vector<std::u16string>{u"intranet.example", u"Portal.Example", u"x"}));
    EXPECT_TRUE(SplitDomainList(u"").empty());
    EXPECT_TRUE(SplitDomainList(u" ; ;").empty());

    const InstallerEnvironment environment;
    EXPECT_FALSE(IsAllowedDomain(u"intranet.example")); // no list: nobody
    InstallerEnvironment::AllowDomains(u"intranet.example; Portal.Example");
    struct Case {
        std::u16string domain;
        bool allowed;
    };
    const std::vector<Case> cases{
        {u"intranet.example", true},
        {u"INTRANET.example", true},
        {u"portal.example", true},
        {u"example", false},
        {u"evil.intranet.example", false},
        {u"intranet.example.evil", false},
        {u"intranet.exampl", false},
        {u"", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Vorsk::Testing::Utf8(c.domain));
        EXPECT_EQ(IsAllowedDomain(c.domain), c.allowed);
    }
}

// ---- The image ----

TEST(InstallerImage, TheEmbeddedImageIsAProgramWithItsDigestAndAnyChangeFailsIt)
{
    const InstallerImage image = EmbeddedInstallerImage();
    ASSERT_GT(image.bytes.size(), 4u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(image.bytes.data()), 4), "\x7F" "ELF");
    EXPECT_TRUE(image.Verify());

    // The SHA-256 of "abc", the standard's own example.
    const std::string abc = "abc";
    std::array<std::uint8_t, 32> digest{};
    ASSERT_TRUE(Sha256Of({reinterpret_cast<const std::uint8_t*>(abc.data()), abc.size()}, digest));
    EXPECT_EQ(Vorsk::Testing::Hex(std::string(digest.begin(), digest.end())),
              "BA 78 16 BF 8F 01 CF EA 41 41 40 DE 5D AE 22 23 B0 03 61 A3 96 17 7A 9C B4 10 FF 61 F2 00 15 AD");

    std::vector<std::uint8_t> copy(image.bytes.begin(), image.bytes.end());
    for (const std::size_t at : {std::size_t{0}, copy.size() / 2, copy.size() - 1}) {
        SCOPED_TRACE(at);
        copy[at] ^= 0x01;
        EXPECT_FALSE((InstallerImage{copy, image.sha256}.Verify()));
        copy[at] ^= 0x01;
        EXPECT_TRUE((InstallerImage{copy, image.sha256}.Verify()));
    }
    // Cut short, or nothing at all.
    EXPECT_FALSE((InstallerImage{std::span<const std::uint8_t>(copy).first(copy.size() - 1), image.sha256}.Verify()));
    EXPECT_FALSE((InstallerImage{{}, image.sha256}.Verify()));
}

// ---- The temporary installer ----

TEST(TemporaryInstaller, APrivateFolderAndAnUnforeseeableExecutableNameBothRemoved)
{
    const InstallerEnvironment environment;
    const InstallerImage image = EmbeddedInstallerImage();
    std::set<std::string> names;
    for (int i = 0; i < 3; ++i) {
        TemporaryInstaller installer;
        ASSERT_TRUE(installer.Write(image));
        const std::string path = installer.Path();
        const std::string folder = path.substr(0, path.rfind('/'));
        EXPECT_EQ(folder.substr(0, folder.rfind('/')), environment.TemporaryFolder());
        const std::string name = path.substr(path.rfind('/') + 1);
        EXPECT_EQ(name.rfind("ZorvoPelloraInstall", 0), 0u) << name;
        EXPECT_EQ(name.size(), std::string("ZorvoPelloraInstall").size() + 6) << name;
        names.insert(name);

        struct stat status {};
        ASSERT_EQ(::lstat(folder.c_str(), &status), 0);
        EXPECT_TRUE(S_ISDIR(status.st_mode));
        EXPECT_EQ(status.st_mode & 07777, 0700u);
        ASSERT_EQ(::lstat(path.c_str(), &status), 0);
        EXPECT_TRUE(S_ISREG(status.st_mode));
        EXPECT_EQ(status.st_mode & 07777, 0700u);
        EXPECT_EQ(Vorsk::Testing::ReadFile(path),
                  std::string(reinterpret_cast<const char*>(image.bytes.data()), image.bytes.size()));

        if (i == 0) {
            installer.Remove();
            EXPECT_EQ(installer.Path(), "");
            EXPECT_TRUE(environment.TemporaryEntries().empty());
        }
    }
    EXPECT_EQ(names.size(), 3u);
    EXPECT_TRUE(environment.TemporaryEntries().empty());
}

TEST(TemporaryInstaller, ATemporaryFolderThatIsNotAnAbsoluteFolderMeansTmp)
{
    InstallerEnvironment environment;
    environment.Set("TMPDIR", "relative/folder");
    EXPECT_EQ(TemporaryInstaller::TemporaryFolder(), "/tmp");
    environment.Set("TMPDIR", environment.Folder("missing"));
    EXPECT_EQ(TemporaryInstaller::TemporaryFolder(), "/tmp");
    environment.Set("TMPDIR", std::nullopt);
    EXPECT_EQ(TemporaryInstaller::TemporaryFolder(), "/tmp");
    environment.Set("TMPDIR", environment.TemporaryFolder());
    EXPECT_EQ(TemporaryInstaller::TemporaryFolder(), environment.TemporaryFolder());
}

TEST(TemporaryInstaller, AFolderWhereNoFolderCanBeMadeGivesFalse)
{
    // No one makes folders in /proc, root included.
    InstallerEnvironment environment;
    environment.Set("TMPDIR", "/proc");
    TemporaryInstaller installer;
    EXPECT_FALSE(installer.Write(EmbeddedInstallerImage()));
    EXPECT_EQ(installer.Path(), "");
}

// ---- Running programs ----

TEST(ProgramRunner, ArgumentsArriveAsGivenAndTheExitCodeComesBack)
{
    InstallerEnvironment environment;
    const std::string folder = environment.Folder("with blanks and \"quotes\"; $(echo no shell)");
    EXPECT_EQ(RunAndWait(ZORVO_TEST_INSTALLER, {"/S", "/D", folder}), 0);
    const std::vector<Testing::Run> runs = environment.RunsOf("installer");
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0].arguments, (std::vector<std::string>{ZORVO_TEST_INSTALLER, "/S", "/D", folder}));

    environment.Set("ZORVO_TEST_INSTALLER_EXIT", "3");
    EXPECT_EQ(RunAndWait(ZORVO_TEST_INSTALLER, {"/S", "/D", folder}), 3);
    environment.Set("ZORVO_TEST_INSTALLER_EXIT", "0");
    EXPECT_EQ(RunAndWait(ZORVO_TEST_INSTALLER, {"/S"}), 2);

    // Nothing to run: no code.
    EXPECT_EQ(RunAndWait(environment.Folder("missing"), {}), std::nullopt);
    const std::string plain = environment.Root().Create("plain", "not a program");
    EXPECT_EQ(RunAndWait(plain, {}), std::nullopt);
}

TEST(ProgramRunner, ADetachedProgramRunsAndLeavesNoChildBehind)
{
    InstallerEnvironment environment;
    const std::string folder = environment.Folder("target");
    ASSERT_EQ(RunAndWait(ZORVO_TEST_INSTALLER, {"/S", "/D", folder}), 0);
    const std::string program = ProgramPathIn(folder);
    EXPECT_EQ(program, folder + "/Zorvo Pellora/MarivellPellora");

    ASSERT_TRUE(StartDetached(program));
    const std::optional<Testing::Run> run = environment.WaitForRun("program");
    ASSERT_TRUE(run.has_value());
    EXPECT_EQ(run->arguments, (std::vector<std::string>{program}));
    // Neither the middle process nor the program is this process's child.
    int status = 0;
    errno = 0;
    EXPECT_EQ(::waitpid(-1, &status, WNOHANG), -1);
    EXPECT_EQ(errno, ECHILD);

    EXPECT_FALSE(StartDetached(environment.Folder("missing")));
    EXPECT_FALSE(StartDetached(environment.Root().Create("plain", "not a program")));
    EXPECT_EQ(::waitpid(-1, &status, WNOHANG), -1);
}

// ---- The registry ----

TEST(MachineRegistry, TextsAndNumbersOrTheirEmptyValues)
{
    const InstallerEnvironment environment;
    const std::u16string key = u"Software\\Test\\Values";
    InstallerEnvironment::SetMachineText(key, u"Text", u"a text \u00E9\U0001F600");
    InstallerEnvironment::SetMachineNumber(key, u"Number", 500);
    InstallerEnvironment::SetMachineNumber(key, u"Large", 0xFFFFFFFEu);

    EXPECT_EQ(ReadMachineString(key.c_str(), u"Text"), u"a text \u00E9\U0001F600");
    EXPECT_EQ(ReadMachineString(key.c_str(), u"text"), u"a text \u00E9\U0001F600");
    EXPECT_EQ(ReadMachineString(key.c_str(), u"Number"), u""); // not a text
    EXPECT_EQ(ReadMachineString(key.c_str(), u"Missing"), u"");
    EXPECT_EQ(ReadMachineString(u"Software\\Test\\Missing", u"Text"), u"");

    EXPECT_EQ(ReadMachineNumber(key.c_str(), u"Number"), 500);
    EXPECT_EQ(ReadMachineNumber(key.c_str(), u"Large"), -2);
    EXPECT_EQ(ReadMachineNumber(key.c_str(), u"Text"), -1);
    EXPECT_EQ(ReadMachineNumber(key.c_str(), u"Missing"), -1);
    EXPECT_EQ(ReadMachineNumber(u"Software\\Test\\Missing", u"Number"), -1);

    EXPECT_TRUE(WriteUserString(INTRANET_KEY, INI_FILE_LOCATION_VALUE, u"http://intranet/a.ini"));
    EXPECT_EQ(InstallerEnvironment::UserText(INTRANET_KEY, INI_FILE_LOCATION_VALUE), u"http://intranet/a.ini");
    // The machine hive is not the user's.
    EXPECT_EQ(InstallerEnvironment::MachineText(INTRANET_KEY, INI_FILE_LOCATION_VALUE), std::nullopt);
}

TEST(MachineRegistry, TheDefaultTargetIsTheProgramFilesFolderElseOpt)
{
    const InstallerEnvironment environment;
    EXPECT_EQ(DefaultTargetFolder(), "/opt");
    InstallerEnvironment::SetMachineText(GLOBAL_FOLDERS_KEY, PROGRAM_FILES_VALUE, u"/srv/programs");
    EXPECT_EQ(DefaultTargetFolder(), "/srv/programs");
    InstallerEnvironment::SetMachineText(GLOBAL_FOLDERS_KEY, PROGRAM_FILES_VALUE, u"");
    EXPECT_EQ(DefaultTargetFolder(), "/opt");
}

} // namespace
