// Opening addresses through a recording launcher: what goes to the opener
// and what to the browser's command, the parameter rules, refused
// addresses, the browser detection rules and the browsers' link colours.

#include "RegistryTestSupport.h"

#include <Pavex/PavexHyperlinkColors.h>
#include <Pavex/PavexRegistry.h>
#include <Pavex/PavexWebBrowse.h>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <string>
#include <vector>

namespace {

using Strings = std::vector<std::string>;

// Takes the place of the system launcher so that a test starts nothing. Both calls are kept as
// plain text, which lets a test compare what was asked for and in which order.
class RecordingLauncher : public Pavex::IUrlLauncher {
public:
    bool ShellOpen(const std::string& target) override
    {
        opened.push_back(target);
        return openSucceeds;
    }
    bool Run(const std::string& program, const std::vector<std::string>& arguments) override
    {
        // Each argument gets its own brackets, so an argument with a blank in it can be told from
        // two arguments: "b [x y]" is one, "b [x] [y]" is two.
        std::string line = program;
        for (const std::string& argument : arguments)
            line += " [" + argument + "]";
        runs.push_back(line);
        return true;
    }
    Strings opened;
    Strings runs;
    // What ShellOpen reports back. The target is recorded even when this is false, so clearing it
    // plays an opener that was asked and failed.
    bool openSucceeds = true;
};

class WebBrowseTest : public PavexTesting::RegistryFixture {
protected:
    // The launcher is shared by the whole process, so the one in force is remembered here and put
    // back in the destructor.
    WebBrowseTest() { m_Previous = Pavex::SetUrlLauncher(&m_Launcher); }
    ~WebBrowseTest() override
    {
        // Runs while m_Launcher still exists, since members are destroyed after the destructor's
        // body. Without it, later tests would reach a launcher that is gone.
        Pavex::SetUrlLauncher(m_Previous);
        // The link colours are kept after their first reading, so values read in one test would
        // otherwise show up in the next.
        Pavex::ResetHyperlinkColors();
    }
    std::string Program(const std::string& name)
    {
        // A real executable file is needed, because a command whose program does not exist is not
        // started.
        const std::string path = m_Folder.Create(name, "#!/bin/sh\n");
        ::chmod(path.c_str(), 0755);
        return path;
    }
    void SetHttpCommand(const std::string& command)
    {
        Pavex::TPavexRegistry registry(Pavex::HKEY_CLASSES_ROOT, Pavex::KEY_ALL_ACCESS);
        registry.OpenKey("http\\shell\\open\\command", true);
        registry.WriteString("", command);
    }

    RecordingLauncher m_Launcher;
    Pavex::IUrlLauncher* m_Previous = nullptr;
};

TEST_F(WebBrowseTest, WhatTheOpenerGets)
{
    // Not an address, not a file: unchanged.
    EXPECT_TRUE(Pavex::BrowseURL("  kyto search help  ", false));
    // A known scheme: blanks become %20.
    EXPECT_TRUE(Pavex::BrowseURL(" http://intranet/kyto help/index.html ", false));
    // An unknown scheme is no address to normalise.
    EXPECT_TRUE(Pavex::BrowseURL("mailto://someone here", false));
    // An existing file becomes a file address.
    const std::string page = m_Folder.Create("page.html", "<html/>");
    EXPECT_TRUE(Pavex::BrowseURL(page, false));
    EXPECT_EQ(m_Launcher.opened, (Strings{"  kyto search help  ", "http://intranet/kyto%20help/index.html",
                                          "mailto://someone here", "file://" + page}));
    EXPECT_EQ(m_Launcher.opened.back().rfind("file:///", 0), 0u);
    EXPECT_TRUE(m_Launcher.runs.empty());
}

TEST_F(WebBrowseTest, ANewWindowStartsTheBrowsersCommand)
{
    const std::string browser = Program("browser.exe");
    SetHttpCommand("\"" + browser + "\" -nohome");
    EXPECT_TRUE(Pavex::BrowseURL("http://intranet/a b", true));
    // The quoted address is one argument of its own.
    EXPECT_EQ(m_Launcher.runs, (Strings{browser + " [http://intranet/a%20b] [-nohome]"}));
    // The opener failing on an address falls back to the browser's command.
    m_Launcher.runs.clear();
    m_Launcher.openSucceeds = false;
    EXPECT_TRUE(Pavex::BrowseURL("https://intranet/", false));
    EXPECT_EQ(m_Launcher.runs, (Strings{browser + " [https://intranet/] [-nohome]"}));
    // A program that does not exist is not started.
    m_Launcher.runs.clear();
    EXPECT_FALSE(Pavex::LaunchURL("http://x/", m_Folder.File("gone.exe") + " %1"));
    EXPECT_TRUE(m_Launcher.runs.empty());
}

TEST_F(WebBrowseTest, TheParameterRules)
{
    struct Case {
        const char* address;
        const char* program;
        const char* parameters;
        const char* expected;
    };
    for (const Case& c : {
             Case{"http://a/", "browser", "", "http://a/"},
             Case{"ftp://a/", "browser", "", "\"ftp://a/\""},
             Case{"HTTP://a/", "browser", "-h", "HTTP://a/"},
             Case{"https://a/", "browser", "-nohome -h", "\"https://a/\""},
             Case{"http://a/", "browser", "-url \"%1\"", "-url \"http://a/\""},
             Case{"http://a/", "browser", "-url %1 -x", "-url http://a/ -x"},
             Case{"http://a/", "C:\\Program Files\\IEXPLORE.EXE", "-nohome", "-nohome \"http://a/\""},
             Case{"http://a/", "browser", "-new", "\"http://a/\" -new"},
         })
        EXPECT_EQ(Pavex::LaunchParameters(c.address, c.program, c.parameters), c.expected) << c.parameters;
    // Quotes join blanks into one argument and are removed, also in the middle of a word: d"e f"
    // gives "de f". An empty pair of quotes still counts as an argument, while a run of blanks
    // separates just once.
    EXPECT_EQ(Pavex::SplitArguments("\"a b\" c  \"\" d\"e f\""), (Strings{"a b", "c", "", "de f"}));
}

TEST_F(WebBrowseTest, AnAddressThatReadsAsAnOptionIsRefused)
{
    // An address with a leading dash could be taken by the started program as a switch. The
    // refusal comes before the launcher is reached, so both of its lists stay empty.
    EXPECT_FALSE(Pavex::ShellOpenURL("-rf", ""));
    EXPECT_FALSE(Pavex::LaunchURL("--new-window", Program("browser") + " %1"));
    EXPECT_FALSE(Pavex::BrowseURL("-x", false));
    EXPECT_TRUE(m_Launcher.opened.empty());
    EXPECT_TRUE(m_Launcher.runs.empty());
    // The real launcher refuses such a target by itself as well, without relying on its callers.
    Pavex::TSystemUrlLauncher system;
    EXPECT_FALSE(system.ShellOpen("-rf"));
    EXPECT_FALSE(system.Run(m_Folder.File("no-such-program"), {}));
    EXPECT_TRUE(system.Run("/bin/true", {"x"}));
    EXPECT_FALSE(system.Run("/bin/false-not-there", {}));
}

TEST_F(WebBrowseTest, BrowserDetectionRules)
{
    // Reads digits up to the first other character, so "6.0.2800.1106" gives 6. Text that does not
    // begin with a digit gives -1, which cannot be mistaken for a version.
    EXPECT_EQ(Pavex::LeadingNumber("6.0.2800.1106"), 6);
    EXPECT_EQ(Pavex::LeadingNumber("11"), 11);
    EXPECT_EQ(Pavex::LeadingNumber("x6"), -1);
    EXPECT_TRUE(Pavex::BrowserVersionInstalled("6.0.2800.1106"));
    EXPECT_FALSE(Pavex::BrowserVersionInstalled("3.02"));
    EXPECT_FALSE(Pavex::DetectInternetExplorer());
    {
        // The inner block ends the life of this registry object before the detection reads the
        // key.
        Pavex::TPavexRegistry registry(Pavex::HKEY_LOCAL_MACHINE, Pavex::KEY_ALL_ACCESS);
        registry.OpenKey("\\SOFTWARE\\Microsoft\\Internet Explorer", true);
        registry.WriteString("Version", "6.0.2800.1106");
    }
    EXPECT_TRUE(Pavex::DetectInternetExplorer());
    EXPECT_EQ(Pavex::NetscapeProgramPath(), "");
    EXPECT_FALSE(Pavex::DetectOpera());
    std::string command;
    std::string dde;
    // Blanks around the command are cut off while the one before %1 stays. No DDE entry was
    // written, so that text comes back empty.
    SetHttpCommand("  run %1  ");
    Pavex::GetProtocolCommand("http", command, dde);
    EXPECT_EQ(command, "run %1");
    EXPECT_EQ(dde, "");
}

TEST_F(WebBrowseTest, LinkColoursFromTheUsersSettings)
{
    Pavex::ResetHyperlinkColors();
    EXPECT_EQ(Pavex::GetIEHyperlinkColor(), 0xFF0000u);
    {
        Pavex::TPavexRegistry registry(Pavex::HKEY_CURRENT_USER, Pavex::KEY_ALL_ACCESS);
        registry.OpenKey("Software\\Microsoft\\Internet Explorer\\Settings", true);
        // The setting lists red, green, blue, whereas a colour value holds blue in its highest
        // byte: 0,128,255 becomes 0xFF8000.
        registry.WriteString("Anchor Color", "0,128,255");
        // Two numbers instead of three, and below a number where a string belongs: both readings
        // fall back to the default 0xFF0000, which is blue.
        registry.WriteString("Anchor Color Visited", "0,128");
        registry.WriteInteger("Anchor Color Hover", 5);
    }
    EXPECT_EQ(Pavex::GetIEHyperlinkColor(), 0xFF0000u);  // read once, kept
    Pavex::ResetHyperlinkColors();
    EXPECT_EQ(Pavex::GetIEHyperlinkColor(), 0xFF8000u);
    EXPECT_EQ(Pavex::GetIEHyperlinkVisitedColor(), 0xFF0000u);
    EXPECT_EQ(Pavex::GetIEHyperlinkHoverColor(), 0xFF0000u);
    EXPECT_EQ(Pavex::ParseLinkColorSetting("255,0,0"), 0x0000FFu);
    EXPECT_EQ(Pavex::ParseLinkColorSetting("1,2,x"), 0xFF0000u);
}

} // namespace
