// The installer object as a page's host meets it, in this process: created
// by its class id, sited in a fake page, driven through its interface and
// through IDispatch, with the test installer run for real and the settings
// file served from a loopback web server.

#include "CompanionSetup.h"
#include "InstallerImage.h"

#include "support/FakePage.h"
#include "support/InstallerTestSupport.h"
#include "support/LoopbackWebServer.h"

#include <ZorvoSearchInstaller/CompanionProgram.h>
#include <ZorvoSearchInstaller/ZorvoSearchInstallerIds.h>
#include <ZorvoSearchInstaller/ZorvoSearchInstallerInterfaces.h>
#include <ZorvoSearchInstaller/ZorvoSearchInstallerModule.h>

#include <VorskCOMHelper/VorskCOMClassRegistry.h>
#include <VorskCOMHelper/VorskCOMErrorInfo.h>

#include <Platform/ComObjectSite.h>
#include <Platform/Utf8.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

namespace {

using namespace Platform;
using namespace ZorvoSearchInstaller;
using ZorvoSearchInstaller::Testing::InstallerEnvironment;
using ZorvoSearchInstaller::Testing::LoopbackWebServer;
using ZorvoSearchInstaller::Testing::SiteShape;

const std::u16string ALLOWED = u"intranet.example";
const std::string SETTINGS = "[Intranet]\nServer=http://search.intranet.example/\nLanguage=en\n";
const std::string STORED_SETTINGS = "[Intranet]\r\nServer=http://search.intranet.example/\r\nLanguage=en\r\n";

// A BSTR for one call.
class Text {
public:
    explicit Text(const std::u16string& text) : m_Text(SysAllocStringLen(text.data(), static_cast<std::uint32_t>(text.size()))) {}
    explicit Text(const std::string& text) : Text(WidenUtf8(text)) {}
    ~Text() { SysFreeString(m_Text); }
    Text(const Text&) = delete;
    Text& operator=(const Text&) = delete;
    operator BSTR() const { return m_Text; }

private:
    BSTR m_Text;
};

std::string ErrorDescription()
{
    IErrorInfo* info = nullptr;
    if (VorskCOM::GetErrorInfo(0, &info) != S_OK || info == nullptr)
        return "";
    BSTR description = nullptr;
    info->GetDescription(&description);
    const std::string text = NarrowToUtf8(std::u16string(description != nullptr ? description : u"",
                                                         SysStringLen(description)));
    SysFreeString(description);
    info->Release();
    return text;
}

bool Exists(const std::string& path)
{
    return std::filesystem::exists(path);
}

class InstallerObject : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(VorskCOM::CoCreateInstance(ZorvoSearchInstallerObject::uuid, nullptr, VorskCOM::CLSCTX_INPROC_SERVER,
                                             IID_IZorvoSearchInstallerObject, reinterpret_cast<void**>(&m_Object)),
                  S_OK);
        InstallerEnvironment::AllowDomains(ALLOWED);
        Host(ALLOWED);
        m_Server.Serve("/settings.ini", LoopbackWebServer::File(SETTINGS));
    }
    void TearDown() override
    {
        if (m_Object != nullptr)
            m_Object->Release();
    }

    // Sites the object in a page of `domain`.
    void Host(const std::u16string& domain, SiteShape shape = SiteShape::WHOLE)
    {
        IUnknown* site = Testing::MakePageSite(domain, shape);
        ASSERT_EQ(Sited()->SetSite(site), S_OK);
        site->Release();
    }
    IObjectWithSite* Sited()
    {
        IObjectWithSite* sited = nullptr;
        EXPECT_EQ(m_Object->QueryInterface(IID_IObjectWithSite, reinterpret_cast<void**>(&sited)), S_OK);
        sited->Release(); // the object holds it
        return sited;
    }
    IObjectSafety* Safety()
    {
        IObjectSafety* safety = nullptr;
        EXPECT_EQ(m_Object->QueryInterface(IID_IObjectSafety, reinterpret_cast<void**>(&safety)), S_OK);
        safety->Release();
        return safety;
    }

    HRESULT Install(const std::string& where, const std::string& server)
    {
        const Text folder(where);
        const Text address(server);
        return m_Object->Install(folder, address);
    }
    HRESULT Install(const std::string& where) { return Install(where, m_Server.Url("/settings.ini")); }
    bool Installed()
    {
        VARIANT_BOOL installed = 1;
        EXPECT_EQ(m_Object->IsInstalled(&installed), S_OK);
        EXPECT_TRUE(installed == VARIANT_TRUE || installed == VARIANT_FALSE);
        return installed == VARIANT_TRUE;
    }
    bool AnotherEdition()
    {
        VARIANT_BOOL installed = 1;
        EXPECT_EQ(m_Object->IsAnotherEditionInstalled(&installed), S_OK);
        EXPECT_TRUE(installed == VARIANT_TRUE || installed == VARIANT_FALSE);
        return installed == VARIANT_TRUE;
    }

    // What a failed install leaves: the installer's run at most, nothing
    // in the temporary folder, no settings value and no program started.
    void ExpectNothingInstalledBeyondTheInstaller(const std::string& folder)
    {
        EXPECT_TRUE(m_Environment.TemporaryEntries().empty());
        EXPECT_FALSE(Exists(folder + "/Zorvo Pellora/Intranet.ini"));
        EXPECT_EQ(InstallerEnvironment::UserText(INTRANET_KEY, INI_FILE_LOCATION_VALUE), std::nullopt);
        EXPECT_TRUE(m_Environment.RunsOf("program").empty());
    }

    InstallerEnvironment m_Environment;
    LoopbackWebServer m_Server;
    IZorvoSearchInstallerObject* m_Object = nullptr;
};

// ---- Install ----

TEST_F(InstallerObject, AnEmptyFolderInstallsIntoTheProgramFilesFolderAndStartsTheProgramThere)
{
    const std::string programs = m_Environment.Folder("Program Files");
    InstallerEnvironment::SetMachineText(GLOBAL_FOLDERS_KEY, PROGRAM_FILES_VALUE, WidenUtf8(programs));
    const std::string url = m_Server.Url("/settings.ini");

    ASSERT_EQ(Install("", url), S_OK) << ErrorDescription();
    const std::vector<Testing::Run> installs = m_Environment.RunsOf("installer");
    ASSERT_EQ(installs.size(), 1u);
    ASSERT_EQ(installs[0].arguments.size(), 4u);
    // The installer ran from a private temporary file, with the folder as
    // one argument although it holds a blank.
    const std::string temporary = installs[0].arguments[0];
    EXPECT_EQ(temporary.rfind(m_Environment.TemporaryFolder() + "/ZorvoPelloraInstall.", 0), 0u) << temporary;
    EXPECT_EQ(temporary.substr(temporary.rfind('/') + 1).rfind("ZorvoPelloraInstall", 0), 0u) << temporary;
    EXPECT_EQ(std::vector<std::string>(installs[0].arguments.begin() + 1, installs[0].arguments.end()),
              (std::vector<std::string>{"/S", "/D", programs}));
    EXPECT_TRUE(m_Environment.TemporaryEntries().empty());
    EXPECT_FALSE(Exists(temporary));

    // The settings file with carriage returns, the value, the program.
    EXPECT_EQ(Vorsk::Testing::ReadFile(programs + "/Zorvo Pellora/Intranet.ini"), STORED_SETTINGS);
    EXPECT_EQ(InstallerEnvironment::UserText(INTRANET_KEY, INI_FILE_LOCATION_VALUE), WidenUtf8(url));
    const std::optional<Testing::Run> program = m_Environment.WaitForRun("program");
    ASSERT_TRUE(program.has_value());
    EXPECT_EQ(program->arguments, (std::vector<std::string>{programs + "/Zorvo Pellora/MarivellPellora"}));
    EXPECT_TRUE(Installed());
    EXPECT_FALSE(AnotherEdition());

    // The download was asked once, with the agent's name.
    const std::vector<LoopbackWebServer::Request> requests = m_Server.Requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].userAgent, "ZorvoSearchInstaller");
}

TEST_F(InstallerObject, ANullFolderAlsoMeansTheDefaultWhichIsOptWithoutProgramFiles)
{
    // Nothing is installed into the real /opt: the installer fails first.
    m_Environment.Set("ZORVO_TEST_INSTALLER_EXIT", "9");
    EXPECT_EQ(m_Object->Install(nullptr, Text(m_Server.Url("/settings.ini"))), E_FAIL);
    const std::vector<Testing::Run> installs = m_Environment.RunsOf("installer");
    ASSERT_EQ(installs.size(), 1u);
    ASSERT_EQ(installs[0].arguments.size(), 4u);
    EXPECT_EQ(installs[0].arguments[3], "/opt");
}

TEST_F(InstallerObject, AFolderWithBlanksReachesTheInstallerAsOneArgument)
{
    const std::string folder = m_Environment.Folder("My Programs/Zorvo  Search \u00E9");
    std::filesystem::create_directories(m_Environment.Folder("My Programs"));
    ASSERT_EQ(Install(folder), S_OK);
    const std::vector<Testing::Run> installs = m_Environment.RunsOf("installer");
    ASSERT_EQ(installs.size(), 1u);
    EXPECT_EQ(std::vector<std::string>(installs[0].arguments.begin() + 1, installs[0].arguments.end()),
              (std::vector<std::string>{"/S", "/D", folder}));
    ASSERT_TRUE(m_Environment.WaitForRun("program").has_value());
    EXPECT_EQ(m_Environment.RunsOf("program")[0].arguments[0], folder + "/Zorvo Pellora/MarivellPellora");
}

TEST_F(InstallerObject, ASettingsFileWithOnlyLineFeedsIsStoredWithPairsAndReplacesTheOldOne)
{
    const std::string folder = m_Environment.Folder("target");
    m_Server.Serve("/lf.ini", LoopbackWebServer::File("a=1\nb=2\n\nc=3"));
    ASSERT_EQ(Install(folder, m_Server.Url("/lf.ini")), S_OK);
    EXPECT_EQ(Vorsk::Testing::ReadFile(folder + "/Zorvo Pellora/Intranet.ini"), "a=1\r\nb=2\r\n\r\nc=3");
    ASSERT_TRUE(m_Environment.WaitForRun("program").has_value());

    m_Server.Serve("/crlf.ini", LoopbackWebServer::File("new=1\r\n"));
    ASSERT_EQ(Install(folder, m_Server.Url("/crlf.ini")), S_OK);
    EXPECT_EQ(Vorsk::Testing::ReadFile(folder + "/Zorvo Pellora/Intranet.ini"), "new=1\r\n");
    EXPECT_EQ(InstallerEnvironment::UserText(INTRANET_KEY, INI_FILE_LOCATION_VALUE), WidenUtf8(m_Server.Url("/crlf.ini")));
    // Nothing but the program's files and the settings file.
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder + "/Zorvo Pellora"))
        names.insert(entry.path().filename().string());
    EXPECT_EQ(names, (std::set<std::string>{"Intranet.ini", "MarivellPellora", "Uninstall"}));
}

TEST_F(InstallerObject, AnEmptyOrRefusedSettingsAddressIsAnInvalidArgumentWithNothingWrittenOrRun)
{
    const std::string folder = m_Environment.Folder("target");
    const std::string local = m_Environment.Root().Create("local.ini", "local");
    const std::vector<std::string> addresses{"", "file://" + local, "FILE:" + local, "ftp://127.0.0.1/settings.ini",
                                             "settings.ini", "javascript:alert(1)"};
    for (const std::string& address : addresses) {
        SCOPED_TRACE(address);
        EXPECT_EQ(Install(folder, address), E_INVALIDARG);
        EXPECT_TRUE(m_Environment.RunsOf("installer").empty());
        EXPECT_FALSE(Exists(folder));
        ExpectNothingInstalledBeyondTheInstaller(folder);
    }
    EXPECT_EQ(m_Object->Install(Text(folder), nullptr), E_INVALIDARG);
    EXPECT_TRUE(m_Environment.RunsOf("installer").empty());
    EXPECT_TRUE(m_Environment.TemporaryEntries().empty());
    EXPECT_NE(ErrorDescription().find("http or https"), std::string::npos);
    EXPECT_TRUE(m_Server.Requests().empty());
}

TEST_F(InstallerObject, AnInstallerThatFailsIsAFailureWithItsTemporaryFileGone)
{
    const std::string folder = m_Environment.Folder("target");
    m_Environment.Set("ZORVO_TEST_INSTALLER_EXIT", "3");
    EXPECT_EQ(Install(folder), E_FAIL);
    const std::vector<Testing::Run> installs = m_Environment.RunsOf("installer");
    ASSERT_EQ(installs.size(), 1u);
    EXPECT_FALSE(Exists(installs[0].arguments[0]));
    ExpectNothingInstalledBeyondTheInstaller(folder);
    EXPECT_TRUE(m_Server.Requests().empty());
    EXPECT_FALSE(Installed());
}

TEST_F(InstallerObject, WhatTheInstallerLeavesBesideItselfGoesWithItsFolder)
{
    m_Environment.Set("ZORVO_TEST_INSTALLER_LEAVE", "unpacked.bin");
    EXPECT_EQ(Install(m_Environment.Folder("target")), S_OK);
    EXPECT_TRUE(m_Environment.TemporaryEntries().empty());
    m_Environment.Set("ZORVO_TEST_INSTALLER_EXIT", "1");
    EXPECT_EQ(Install(m_Environment.Folder("target")), E_FAIL);
    EXPECT_TRUE(m_Environment.TemporaryEntries().empty());
    EXPECT_EQ(m_Environment.RunsOf("installer").size(), 2u);
    EXPECT_TRUE(m_Environment.WaitForRun("program").has_value());
}

TEST_F(InstallerObject, AnInstallerThatLeavesNoRootFolderIsAFailure)
{
    const std::string folder = m_Environment.Folder("target");
    m_Environment.Set("ZORVO_TEST_INSTALLER_OMIT", "RootFolder");
    EXPECT_EQ(Install(folder), E_FAIL);
    EXPECT_EQ(m_Environment.RunsOf("installer").size(), 1u);
    ExpectNothingInstalledBeyondTheInstaller(folder);
    EXPECT_TRUE(m_Server.Requests().empty());
}

TEST_F(InstallerObject, ADownloadThatGivesNoFileIsAFailureWithNoSettingsNoValueAndNoProgram)
{
    const std::string folder = m_Environment.Folder("target");
    m_Server.Serve("/empty.ini", LoopbackWebServer::File(""));
    m_Server.Serve("/large.ini", LoopbackWebServer::File(std::string(2 * MAX_SETTINGS_BYTES, 'x')));
    m_Server.Serve("/large-open.ini", LoopbackWebServer::OpenEnded(std::string(2 * MAX_SETTINGS_BYTES, 'x')));
    m_Server.Serve("/moved-to-file.ini", LoopbackWebServer::Redirect(301, "file:///etc/hostname"));
    for (const char* path : {"/empty.ini", "/large.ini", "/large-open.ini", "/missing.ini", "/moved-to-file.ini"}) {
        SCOPED_TRACE(path);
        EXPECT_EQ(Install(folder, m_Server.Url(path)), E_FAIL);
        ExpectNothingInstalledBeyondTheInstaller(folder);
    }
    EXPECT_EQ(m_Environment.RunsOf("installer").size(), 5u);
    EXPECT_NE(ErrorDescription().find("could not be installed"), std::string::npos);
}

TEST_F(InstallerObject, AFolderWhereTheSettingsFileCannotBeWrittenIsAFailure)
{
    const std::string folder = m_Environment.Folder("target");
    // The root folder the installer names is not a folder.
    ASSERT_EQ(Install(folder), S_OK);
    ASSERT_TRUE(m_Environment.WaitForRun("program").has_value());
    InstallerEnvironment::SetMachineText(PROGRAM_KEY, ROOT_FOLDER_VALUE, WidenUtf8(folder + "/Zorvo Pellora/Uninstall"));
    m_Environment.Set("ZORVO_TEST_INSTALLER_OMIT", "RootFolder");
    m_Server.Serve("/other.ini", LoopbackWebServer::File("other"));
    EXPECT_EQ(Install(folder, m_Server.Url("/other.ini")), E_FAIL);
    EXPECT_EQ(InstallerEnvironment::UserText(INTRANET_KEY, INI_FILE_LOCATION_VALUE),
              WidenUtf8(m_Server.Url("/settings.ini")));
    EXPECT_EQ(m_Environment.RunsOf("program").size(), 1u);
}

TEST(InstallCompanion, AnImageThatLostItsDigestIsNeverWrittenNorRun)
{
    InstallerEnvironment environment;
    LoopbackWebServer server;
    server.Serve("/settings.ini", LoopbackWebServer::File(SETTINGS));
    const InstallerImage image = EmbeddedInstallerImage();
    std::vector<std::uint8_t> damaged(image.bytes.begin(), image.bytes.end());
    damaged[damaged.size() / 3] ^= 0x20;
    const std::string folder = environment.Folder("target");
    const std::u16string url = WidenUtf8(server.Url("/settings.ini"));

    EXPECT_EQ(InstallCompanion(WidenUtf8(folder), url, InstallerImage{damaged, image.sha256}), E_FAIL);
    EXPECT_TRUE(environment.Runs().empty());
    EXPECT_TRUE(environment.TemporaryEntries().empty());
    EXPECT_FALSE(Exists(folder));
    EXPECT_TRUE(server.Requests().empty());

    // The same call with the image as built installs.
    EXPECT_EQ(InstallCompanion(WidenUtf8(folder), url, image), S_OK);
    EXPECT_EQ(environment.RunsOf("installer").size(), 1u);
    EXPECT_TRUE(environment.WaitForRun("program").has_value());
}

// ---- Detection ----

TEST_F(InstallerObject, IsInstalledFollowsThisEditionsUninstallEntry)
{
    EXPECT_FALSE(Installed());
    InstallerEnvironment::SetMachineText(OTHER_EDITION_UNINSTALL_KEY, UNINSTALL_STRING_VALUE, u"/opt/other/Uninstall");
    EXPECT_FALSE(Installed());
    InstallerEnvironment::SetMachineText(THIS_EDITION_UNINSTALL_KEY, UNINSTALL_STRING_VALUE, u"");
    EXPECT_FALSE(Installed());
    InstallerEnvironment::SetMachineText(THIS_EDITION_UNINSTALL_KEY, UNINSTALL_STRING_VALUE, u"/opt/this/Uninstall");
    EXPECT_TRUE(Installed());
    InstallerEnvironment::DeleteMachineValue(THIS_EDITION_UNINSTALL_KEY, UNINSTALL_STRING_VALUE);
    EXPECT_FALSE(Installed());
}

TEST_F(InstallerObject, AnotherEditionIsOneWithAnotherNameOrWithoutNameAndBuild500)
{
    struct Case {
        const char* name;
        bool thisEntry;
        bool otherEntry;
        std::optional<std::u16string> edition;
        std::optional<std::uint32_t> build;
        bool another;
    };
    const std::vector<Case> cases{
        {"nothing installed", false, false, u"Marivell", 1, false},
        {"the other edition's entry and the name Zorvo", false, true, u"Zorvo", std::nullopt, false},
        {"no name and build 500", true, false, std::nullopt, 500, false},
        {"no name and no build", false, true, std::nullopt, std::nullopt, true},
        {"another name", true, false, u"Marivell", 500, true},
        {"an empty name and build 500", true, true, u"", 500, false},
        {"an empty name and another build", true, false, u"", 612, true},
        {"the name in other letters", true, false, u"zorvo", 500, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const InstallerEnvironment world;
        InstallerEnvironment::AllowDomains(ALLOWED);
        if (c.thisEntry)
            InstallerEnvironment::SetMachineText(THIS_EDITION_UNINSTALL_KEY, UNINSTALL_STRING_VALUE, u"/opt/a/Uninstall");
        if (c.otherEntry)
            InstallerEnvironment::SetMachineText(OTHER_EDITION_UNINSTALL_KEY, UNINSTALL_STRING_VALUE, u"/opt/b/Uninstall");
        if (c.edition.has_value())
            InstallerEnvironment::SetMachineText(PROGRAM_KEY, EDITION_NAME_VALUE, *c.edition);
        if (c.build.has_value())
            InstallerEnvironment::SetMachineNumber(SYSTEM_KEY, BUILD_NUMBER_VALUE, *c.build);
        EXPECT_EQ(AnotherEdition(), c.another);
    }
}

TEST_F(InstallerObject, NullOutPointersArePointerErrors)
{
    EXPECT_EQ(m_Object->IsInstalled(nullptr), E_POINTER);
    EXPECT_EQ(m_Object->IsAnotherEditionInstalled(nullptr), E_POINTER);
}

// ---- Uninstall ----

TEST_F(InstallerObject, UninstallRunsThisEditionsCommandAndSucceedsWhateverItDoes)
{
    const std::string folder = m_Environment.Folder("target");
    ASSERT_EQ(Install(folder), S_OK);
    ASSERT_TRUE(m_Environment.WaitForRun("program").has_value());
    ASSERT_TRUE(Installed());

    EXPECT_EQ(m_Object->Uninstall(), S_OK);
    const std::vector<Testing::Run> uninstalls = m_Environment.RunsOf("uninstaller");
    ASSERT_EQ(uninstalls.size(), 1u);
    EXPECT_EQ(uninstalls[0].arguments, (std::vector<std::string>{folder + "/Zorvo Pellora/Uninstall"}));
    EXPECT_FALSE(Installed());
    EXPECT_EQ(m_Object->Uninstall(), E_FAIL);

    // A command that fails, and a file that cannot be run: still S_OK.
    ASSERT_EQ(Install(folder), S_OK);
    m_Environment.Set("ZORVO_TEST_UNINSTALL_EXIT", "7");
    EXPECT_EQ(m_Object->Uninstall(), S_OK);
    EXPECT_EQ(m_Environment.RunsOf("uninstaller").size(), 2u);
    const std::string plain = m_Environment.Root().Create("plain uninstaller", "not a program");
    InstallerEnvironment::SetMachineText(THIS_EDITION_UNINSTALL_KEY, UNINSTALL_STRING_VALUE, WidenUtf8(plain));
    EXPECT_EQ(m_Object->Uninstall(), S_OK);
    EXPECT_EQ(m_Environment.RunsOf("uninstaller").size(), 2u);
}

TEST_F(InstallerObject, UninstallWithoutACommandThatNamesAnAbsoluteFileFails)
{
    EXPECT_EQ(m_Object->Uninstall(), E_FAIL);
    EXPECT_NE(ErrorDescription().find("no uninstall command"), std::string::npos);

    const std::string folder = m_Environment.Folder("target");
    ASSERT_EQ(Install(folder), S_OK);
    const std::string uninstaller = folder + "/Zorvo Pellora/Uninstall";
    const std::string marker = m_Environment.Folder("shell ran");
    const std::vector<std::string> commands{"",
                                            "\"" + uninstaller + "\"",
                                            uninstaller + " /S",
                                            "target/Zorvo Pellora/Uninstall",
                                            "Uninstall",
                                            folder + "/Zorvo Pellora",
                                            folder + "/missing",
                                            "/bin/sh -c 'touch \"" + marker + "\"'",
                                            uninstaller + "; touch " + marker};
    for (const std::string& command : commands) {
        SCOPED_TRACE(command);
        InstallerEnvironment::SetMachineText(THIS_EDITION_UNINSTALL_KEY, UNINSTALL_STRING_VALUE, WidenUtf8(command));
        EXPECT_EQ(m_Object->Uninstall(), E_FAIL);
    }
    EXPECT_TRUE(m_Environment.RunsOf("uninstaller").empty());
    EXPECT_FALSE(Exists(marker));
}

// ---- Pages ----

TEST_F(InstallerObject, APageOffTheListOrNoPageAtAllIsRefusedEverything)
{
    struct Case {
        const char* name;
        std::u16string domain;
        SiteShape shape;
        bool sited = true;
    };
    const std::vector<Case> cases{
        {"another domain", u"evil.example", SiteShape::WHOLE},
        {"a domain ending in the allowed one", u"evil-intranet.example", SiteShape::WHOLE},
        {"a sub-domain", u"www.intranet.example", SiteShape::WHOLE},
        {"the allowed one with more", u"intranet.example.evil", SiteShape::WHOLE},
        {"a page without a domain", u"", SiteShape::WHOLE},
        {"a site without services", ALLOWED, SiteShape::NO_SERVICES},
        {"a site without a browser", ALLOWED, SiteShape::NO_BROWSER},
        {"a browser without a document", ALLOWED, SiteShape::NO_DOCUMENT},
        {"a document whose domain cannot be read", ALLOWED, SiteShape::DOMAIN_FAILS},
        {"no site", ALLOWED, SiteShape::WHOLE, false},
    };
    const std::string folder = m_Environment.Folder("target");
    InstallerEnvironment::SetMachineText(THIS_EDITION_UNINSTALL_KEY, UNINSTALL_STRING_VALUE, u"/bin/true");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.sited)
            Host(c.domain, c.shape);
        else
            ASSERT_EQ(Sited()->SetSite(nullptr), S_OK);
        EXPECT_EQ(Install(folder), E_ACCESSDENIED);
        EXPECT_NE(ErrorDescription().find("not on the list"), std::string::npos);
        EXPECT_EQ(Install(folder, ""), E_ACCESSDENIED);
        EXPECT_EQ(m_Object->Uninstall(), E_ACCESSDENIED);
        VARIANT_BOOL installed = 7;
        EXPECT_EQ(m_Object->IsInstalled(&installed), E_ACCESSDENIED);
        EXPECT_EQ(m_Object->IsAnotherEditionInstalled(&installed), E_ACCESSDENIED);
        EXPECT_EQ(installed, 7);
        EXPECT_EQ(m_Object->IsInstalled(nullptr), E_ACCESSDENIED);

        std::uint32_t supported = 9;
        std::uint32_t enabled = 9;
        EXPECT_EQ(Safety()->GetInterfaceSafetyOptions(IID_IDispatch, &supported, &enabled), E_FAIL);
        EXPECT_EQ(supported, 0u);
        EXPECT_EQ(enabled, 0u);
        EXPECT_EQ(Safety()->SetInterfaceSafetyOptions(IID_IDispatch, INTERFACESAFE_FOR_UNTRUSTED_CALLER,
                                                      INTERFACESAFE_FOR_UNTRUSTED_CALLER),
                  E_FAIL);
        EXPECT_EQ(Safety()->SetInterfaceSafetyOptions(IID_IDispatch, 0, 0), E_FAIL);
    }
    EXPECT_TRUE(m_Environment.Runs().empty());
    EXPECT_TRUE(m_Environment.TemporaryEntries().empty());
    EXPECT_FALSE(Exists(folder));
    EXPECT_TRUE(m_Server.Requests().empty());

    // The same object on an allowed page, the domain in other letters.
    Host(u"Intranet.EXAMPLE");
    EXPECT_TRUE(Installed());
}

TEST_F(InstallerObject, TheListIsReadAtEachCall)
{
    EXPECT_FALSE(Installed());
    InstallerEnvironment::AllowDomains(u"portal.example");
    VARIANT_BOOL installed = 0;
    EXPECT_EQ(m_Object->IsInstalled(&installed), E_ACCESSDENIED);
    InstallerEnvironment::AllowDomains(u"portal.example;intranet.example");
    EXPECT_EQ(m_Object->IsInstalled(&installed), S_OK);
    InstallerEnvironment::DeleteMachineValue(ALLOWED_DOMAINS_KEY, ALLOWED_DOMAINS_VALUE);
    EXPECT_EQ(m_Object->IsInstalled(&installed), E_ACCESSDENIED);
}

TEST_F(InstallerObject, AnAllowedPageMayEnableTheSafetyOptionsOfTheObjectsInterfaces)
{
    IObjectSafety* safety = Safety();
    const std::uint32_t both = INTERFACESAFE_FOR_UNTRUSTED_CALLER | INTERFACESAFE_FOR_UNTRUSTED_DATA;
    for (const IID* iid : {&IID_IDispatch, &IID_IZorvoSearchInstallerObject, &IID_IUnknown}) {
        std::uint32_t supported = 0;
        std::uint32_t enabled = 9;
        EXPECT_EQ(safety->GetInterfaceSafetyOptions(*iid, &supported, &enabled), S_OK);
        EXPECT_EQ(supported, both);
    }
    EXPECT_EQ(safety->SetInterfaceSafetyOptions(IID_IDispatch, both, both), S_OK);
    std::uint32_t supported = 0;
    std::uint32_t enabled = 0;
    EXPECT_EQ(safety->GetInterfaceSafetyOptions(IID_IDispatch, &supported, &enabled), S_OK);
    EXPECT_EQ(enabled, both);
    EXPECT_EQ(safety->SetInterfaceSafetyOptions(IID_IDispatch, INTERFACESAFE_FOR_UNTRUSTED_DATA, 0), S_OK);
    EXPECT_EQ(safety->GetInterfaceSafetyOptions(IID_IDispatch, &supported, &enabled), S_OK);
    EXPECT_EQ(enabled, INTERFACESAFE_FOR_UNTRUSTED_CALLER);

    // An option it does not know, an interface it does not answer.
    EXPECT_EQ(safety->SetInterfaceSafetyOptions(IID_IDispatch, 0x4, 0x4), E_FAIL);
    EXPECT_EQ(safety->GetInterfaceSafetyOptions(IID_IDispatch, &supported, &enabled), S_OK);
    EXPECT_EQ(enabled, INTERFACESAFE_FOR_UNTRUSTED_CALLER);
    EXPECT_EQ(safety->GetInterfaceSafetyOptions(IID_IClassFactory, &supported, &enabled), E_NOINTERFACE);
    EXPECT_EQ(safety->SetInterfaceSafetyOptions(IID_IClassFactory, both, both), E_NOINTERFACE);
    EXPECT_EQ(safety->GetInterfaceSafetyOptions(IID_IDispatch, nullptr, &enabled), E_POINTER);
}

TEST_F(InstallerObject, GetSiteAnswersForTheKeptSiteOnly)
{
    IObjectWithSite* sited = Sited();
    IServiceProvider* services = nullptr;
    EXPECT_EQ(sited->GetSite(IID_IServiceProvider, reinterpret_cast<void**>(&services)), S_OK);
    ASSERT_NE(services, nullptr);
    services->Release();
    IDispatch* none = reinterpret_cast<IDispatch*>(1);
    EXPECT_EQ(sited->GetSite(IID_IDispatch, reinterpret_cast<void**>(&none)), E_NOINTERFACE);
    EXPECT_EQ(none, nullptr);
    EXPECT_EQ(sited->GetSite(IID_IUnknown, nullptr), E_POINTER);

    ASSERT_EQ(sited->SetSite(nullptr), S_OK);
    IUnknown* site = reinterpret_cast<IUnknown*>(1);
    EXPECT_EQ(sited->GetSite(IID_IUnknown, reinterpret_cast<void**>(&site)), E_FAIL);
    EXPECT_EQ(site, nullptr);
}

// ---- Through IDispatch ----

TEST_F(InstallerObject, ScriptsReachTheMembersByNameWithTheirDispatchIdentifiers)
{
    IDispatch* dispatch = nullptr;
    ASSERT_EQ(m_Object->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&dispatch)), S_OK);
    const std::vector<std::pair<std::u16string, DISPID>> members{
        {u"Install", 0x60020000},
        {u"Uninstall", 0x60020001},
        {u"IsInstalled", 0x60020002},
        {u"isanothereditioninstalled", 0x60020003},
    };
    for (const auto& [name, id] : members) {
        std::u16string copy = name;
        OLECHAR* names[] = {copy.data()};
        DISPID found = 0;
        EXPECT_EQ(dispatch->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &found), S_OK);
        EXPECT_EQ(found, id) << Vorsk::Testing::Utf8(name);
    }

    InstallerEnvironment::SetMachineText(THIS_EDITION_UNINSTALL_KEY, UNINSTALL_STRING_VALUE, u"/opt/a/Uninstall");
    DISPPARAMS none{nullptr, nullptr, 0, 0};
    VARIANT result;
    VariantInit(&result);
    EXPECT_EQ(dispatch->Invoke(DISPID_IS_INSTALLED, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &none, &result,
                               nullptr, nullptr),
              S_OK);
    EXPECT_EQ(result.vt, VT_BOOL);
    EXPECT_EQ(result.boolVal, VARIANT_TRUE);

    // A failure reaches a script as an exception with the object's code.
    EXCEPINFO exception{};
    EXPECT_EQ(dispatch->Invoke(DISPID_UNINSTALL, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &none, &result,
                               &exception, nullptr),
              DISP_E_EXCEPTION);
    EXPECT_EQ(exception.scode, E_FAIL);
    SysFreeString(exception.bstrSource);
    SysFreeString(exception.bstrDescription);
    SysFreeString(exception.bstrHelpFile);
    dispatch->Release();
}

TEST(InstallerModule, TheStringTableHoldsTheProjectName)
{
    EXPECT_EQ(LoadModuleString(IDS_PROJNAME), u"ZorvoSearchInstaller");
    EXPECT_EQ(LoadModuleString(99), u"");
}

} // namespace
