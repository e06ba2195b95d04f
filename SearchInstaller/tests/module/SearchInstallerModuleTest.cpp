// The installer server as a page's script meets it, from programs that do
// not link it: registered into a private machine hive by the script runner
// (KytoScript -RegServer) and removed again, created by either ProgID (the
// class registry loads the module by the path the hive names), a copy of
// the module whose embedded image was damaged, and a script that installs
// from a loopback web server, asks and uninstalls, in a page of a listed
// domain.

#include <ZorvoSearchInstaller/CompanionProgram.h>
#include <ZorvoSearchInstaller/ZorvoSearchInstallerIds.h>
#include <ZorvoSearchInstaller/ZorvoSearchInstallerInterfaces.h>

#include "support/FakePage.h"
#include "support/InstallerTestSupport.h"
#include "support/LoopbackWebServer.h"

#include <VorskCOMHelper/VorskCOMClassRegistry.h>

#include <Platform/ComGuid.h>
#include <Platform/ComObjectSite.h>
#include <Platform/Registry.h>
#include <Platform/Utf8.h>

#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <dlfcn.h>
#include <fcntl.h>
#include <filesystem>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

using namespace Platform;
using namespace ZorvoSearchInstaller;
using ZorvoSearchInstaller::Testing::InstallerEnvironment;
using ZorvoSearchInstaller::Testing::LoopbackWebServer;

const std::u16string CLASSES = u"SOFTWARE\\Classes\\";
const std::u16string VERSIONED = INSTALLER_PROGID;
const std::u16string INDEPENDENT = INSTALLER_VERSION_INDEPENDENT_PROGID;

struct ProgramRun {
    int status = -1;
    std::string output;
    std::string errors;
};

class InstallerServer : public testing::Test {
protected:
    // Runs the script runner with `words` to its end.
    ProgramRun RunScriptRunner(const std::vector<std::string>& words)
    {
        const std::string files = m_Environment.Folder("run" + std::to_string(++m_Runs));
        std::vector<std::string> all{KYTO_SCRIPT_PROGRAM};
        all.insert(all.end(), words.begin(), words.end());
        std::vector<char*> argv;
        for (std::string& word : all)
            argv.push_back(word.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, (files + ".out").c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0600);
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, (files + ".err").c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0600);
        pid_t process = -1;
        ProgramRun run;
        if (posix_spawn(&process, argv[0], &actions, nullptr, argv.data(), environ) == 0) {
            int status = 0;
            if (waitpid(process, &status, 0) == process && WIFEXITED(status))
                run.status = WEXITSTATUS(status);
        }
        posix_spawn_file_actions_destroy(&actions);
        run.output = Vorsk::Testing::ReadFile(files + ".out");
        run.errors = Vorsk::Testing::ReadFile(files + ".err");
        return run;
    }
    void Register(const std::string& module)
    {
        const ProgramRun run = RunScriptRunner({"-RegServer", module});
        ASSERT_EQ(run.status, 0) << run.errors;
    }

    static RegistryHive Hive()
    {
        RegistryHive hive;
        bool trusted = false;
        EXPECT_EQ(RegistryStore::Read(RegistryStore::MachineHivePath(), hive, &trusted), 0);
        EXPECT_TRUE(trusted);
        return hive;
    }
    static std::u16string Text(const RegistryHive& hive, const std::u16string& key, const std::u16string& name = u"")
    {
        RegistryValue value;
        std::u16string text;
        if (!hive.GetValue(key, name, value) || !value.AsText(text))
            return u"(missing)";
        return text;
    }
    static bool Loaded(const std::string& module)
    {
        void* handle = dlopen(module.c_str(), RTLD_NOW | RTLD_NOLOAD);
        if (handle == nullptr)
            return false;
        dlclose(handle);
        return true;
    }

    // The installer object created by `progId`, sited in a page of `domain`.
    IZorvoSearchInstallerObject* CreateSited(const std::u16string& progId, const std::u16string& domain)
    {
        CLSID clsid{};
        EXPECT_EQ(VorskCOM::CLSIDFromProgID(progId.c_str(), &clsid), S_OK);
        EXPECT_EQ(clsid, ZorvoSearchInstallerObject::uuid);
        IZorvoSearchInstallerObject* object = nullptr;
        EXPECT_EQ(VorskCOM::CoCreateInstance(clsid, nullptr, VorskCOM::CLSCTX_INPROC_SERVER,
                                             IID_IZorvoSearchInstallerObject, reinterpret_cast<void**>(&object)),
                  S_OK);
        if (object == nullptr)
            return nullptr;
        IObjectWithSite* sited = nullptr;
        EXPECT_EQ(object->QueryInterface(IID_IObjectWithSite, reinterpret_cast<void**>(&sited)), S_OK);
        IUnknown* site = Testing::MakePageSite(domain);
        EXPECT_EQ(sited->SetSite(site), S_OK);
        site->Release();
        sited->Release();
        return object;
    }

    InstallerEnvironment m_Environment;
    int m_Runs = 0;
};

TEST_F(InstallerServer, RegistrationWritesBothProgIdsAndTheWholeClassKeyAndUnregistrationRemovesThem)
{
    const std::u16string clsid = GuidToString(ZorvoSearchInstallerObject::uuid);
    const std::u16string key = CLASSES + u"CLSID\\" + clsid;
    // What an older registration left in the class key goes.
    InstallerEnvironment::SetMachineText(key + u"\\Stale", u"", u"left over");
    InstallerEnvironment::SetMachineText(key, u"Stale", u"left over");

    Register(ZORVO_SEARCH_INSTALLER_MODULE);
    const std::string once = Vorsk::Testing::ReadFile(RegistryStore::MachineHivePath());
    Register(ZORVO_SEARCH_INSTALLER_MODULE);
    EXPECT_EQ(Vorsk::Testing::ReadFile(RegistryStore::MachineHivePath()), once);

    const RegistryHive hive = Hive();
    EXPECT_EQ(Text(hive, CLASSES + VERSIONED), u"ZorvoSearchInstallerObject Class");
    EXPECT_EQ(Text(hive, CLASSES + VERSIONED + u"\\CLSID"), clsid);
    EXPECT_EQ(Text(hive, CLASSES + INDEPENDENT), u"ZorvoSearchInstallerObject Class");
    EXPECT_EQ(Text(hive, CLASSES + INDEPENDENT + u"\\CLSID"), clsid);
    EXPECT_EQ(Text(hive, CLASSES + INDEPENDENT + u"\\CurVer"), VERSIONED);

    EXPECT_EQ(Text(hive, key), u"ZorvoSearchInstallerObject Class");
    EXPECT_EQ(hive.SubKeys(key), (std::vector<std::u16string>{u"InprocServer32", u"ProgID", u"Programmable", u"TypeLib",
                                                              u"VersionIndependentProgID"}));
    EXPECT_EQ(hive.ValueNames(key), (std::vector<std::u16string>{u""}));
    EXPECT_EQ(Text(hive, key + u"\\ProgID"), VERSIONED);
    EXPECT_EQ(Text(hive, key + u"\\VersionIndependentProgID"), INDEPENDENT);
    EXPECT_TRUE(hive.KeyExists(key + u"\\Programmable"));
    EXPECT_EQ(Text(hive, key + u"\\TypeLib"), GuidToString(LIBID_ZORVOSEARCHINSTALLERLib));
    char resolved[PATH_MAX];
    ASSERT_NE(realpath(ZORVO_SEARCH_INSTALLER_MODULE, resolved), nullptr);
    EXPECT_EQ(Text(hive, key + u"\\InprocServer32"), WidenUtf8(resolved));
    EXPECT_EQ(Text(hive, key + u"\\InprocServer32", u"ThreadingModel"), u"Apartment");

    const ProgramRun run = RunScriptRunner({"-UnregServer", ZORVO_SEARCH_INSTALLER_MODULE});
    ASSERT_EQ(run.status, 0) << run.errors;
    const RegistryHive after = Hive();
    EXPECT_FALSE(after.KeyExists(CLASSES + VERSIONED));
    EXPECT_FALSE(after.KeyExists(CLASSES + INDEPENDENT));
    EXPECT_FALSE(after.KeyExists(key));
    EXPECT_TRUE(after.KeyExists(CLASSES + u"CLSID"));
    CLSID found{};
    EXPECT_EQ(VorskCOM::CLSIDFromProgID(INDEPENDENT.c_str(), &found), CO_E_CLASSSTRING);
}

TEST_F(InstallerServer, EitherProgIdCreatesTheObjectFromTheModuleTheHiveNamesAndItUnloadsAfter)
{
    Register(ZORVO_SEARCH_INSTALLER_MODULE);
    InstallerEnvironment::AllowDomains(u"intranet.example");
    InstallerEnvironment::SetMachineText(THIS_EDITION_UNINSTALL_KEY, UNINSTALL_STRING_VALUE, u"/opt/z/Uninstall");
    ASSERT_FALSE(Loaded(ZORVO_SEARCH_INSTALLER_MODULE));
    for (const std::u16string& progId : {VERSIONED, INDEPENDENT, std::u16string(u"zorvosearchinstaller.zorvosearchinstallerobject")}) {
        SCOPED_TRACE(Vorsk::Testing::Utf8(progId));
        IZorvoSearchInstallerObject* object = CreateSited(progId, u"intranet.example");
        ASSERT_NE(object, nullptr);
        EXPECT_TRUE(Loaded(ZORVO_SEARCH_INSTALLER_MODULE));
        VARIANT_BOOL installed = VARIANT_FALSE;
        EXPECT_EQ(object->IsInstalled(&installed), S_OK);
        EXPECT_EQ(installed, VARIANT_TRUE);
        object->Release();
        VorskCOM::CoFreeUnusedLibraries();
        EXPECT_FALSE(Loaded(ZORVO_SEARCH_INSTALLER_MODULE));
    }
}

TEST_F(InstallerServer, ACopyWhoseEmbeddedImageWasDamagedRunsNothingAndLeavesNothing)
{
    // The copy, in a folder the class registry trusts, with one byte of the
    // test installer's text changed inside the image.
    const std::string copy = m_Environment.Folder("libZorvoSearchInstallerCopy.so");
    std::string module = Vorsk::Testing::ReadFile(ZORVO_SEARCH_INSTALLER_MODULE);
    const std::string marker = "ZORVO_TEST_INSTALLER_OMIT";
    const std::size_t at = module.find(marker);
    if (at == std::string::npos)
        GTEST_SKIP() << "the module embeds an image other than the test installer";
    ASSERT_EQ(module.find(marker, at + 1), std::string::npos);
    const std::string image = Vorsk::Testing::ReadFile(ZORVO_SEARCH_INSTALLER_IMAGE_FILE);
    ASSERT_NE(module.find(image), std::string::npos);
    module[at] = 'z';
    Vorsk::Testing::WriteFile(copy, module);
    ASSERT_EQ(::chmod(copy.c_str(), 0755), 0);
    EXPECT_EQ(module.find(image), std::string::npos);

    Register(copy);
    InstallerEnvironment::AllowDomains(u"intranet.example");
    LoopbackWebServer server;
    server.Serve("/settings.ini", LoopbackWebServer::File("a=1\n"));
    IZorvoSearchInstallerObject* object = CreateSited(VERSIONED, u"intranet.example");
    ASSERT_NE(object, nullptr);
    EXPECT_TRUE(Loaded(copy));
    const std::string folder = m_Environment.Folder("target");
    BSTR where = SysAllocString(WidenUtf8(folder).c_str());
    BSTR address = SysAllocString(WidenUtf8(server.Url("/settings.ini")).c_str());
    EXPECT_EQ(object->Install(where, address), E_FAIL);
    SysFreeString(where);
    SysFreeString(address);
    object->Release();

    EXPECT_TRUE(m_Environment.Runs().empty());
    EXPECT_TRUE(m_Environment.TemporaryEntries().empty());
    EXPECT_FALSE(std::filesystem::exists(folder));
    EXPECT_TRUE(server.Requests().empty());
}

// The scripted run: the script runner creates the object and the
// test page, is refused until the page of a listed domain sites the
// object, installs from the loopback server, asks and uninstalls.
TEST_F(InstallerServer, AScriptInAListedPageInstallsAsksAndUninstalls)
{
    Register(ZORVO_SEARCH_INSTALLER_MODULE);
    Register(ZORVO_SEARCH_INSTALLER_TEST_PAGE);
    InstallerEnvironment::AllowDomains(u"intranet.example");
    const std::string programs = m_Environment.Folder("Program Files");
    InstallerEnvironment::SetMachineText(GLOBAL_FOLDERS_KEY, PROGRAM_FILES_VALUE, WidenUtf8(programs));
    LoopbackWebServer server;
    server.Serve("/intranet/Intranet.ini", LoopbackWebServer::File("[Intranet]\nServer=search\n"));
    const std::string url = server.Url("/intranet/Intranet.ini");

    const std::string script = m_Environment.Root().Create("install.js", R"(
var words = WScript.Arguments.toArray();
var installer = WScript.CreateObject("ZorvoSearchInstaller.ZorvoSearchInstallerObject");
var page = WScript.CreateObject("ZorvoSearchInstallerTest.Page");
function Code(call) {
    try { call(); return "ok"; } catch (e) { return (e.number >>> 0).toString(16); }
}
WScript.Echo("unsited", Code(function () { installer.IsInstalled(); }));
page.Host(installer, "elsewhere.example");
WScript.Echo("elsewhere", Code(function () { installer.Install("", words[0]); }), page.Safety(installer) >>> 0);
page.Host(installer, "intranet.example");
WScript.Echo("safety", page.Safety(installer));
WScript.Echo("installed", installer.IsInstalled(), installer.IsAnotherEditionInstalled());
WScript.Echo("no address", Code(function () { installer.Install("", ""); }));
WScript.Echo("ftp address", Code(function () { installer.Install("", "ftp://127.0.0.1/Intranet.ini"); }));
WScript.Echo("install", Code(function () { installer.Install("", words[0]); }));
WScript.Echo("installed", installer.IsInstalled(), installer.IsAnotherEditionInstalled());
WScript.Echo("uninstall", Code(function () { installer.Uninstall(); }));
WScript.Echo("installed", installer.IsInstalled());
WScript.Echo("uninstall again", Code(function () { installer.Uninstall(); }));
page.Leave(installer);
WScript.Echo("left", Code(function () { installer.IsInstalled(); }));
)");
    const ProgramRun run = RunScriptRunner({script, url});
    EXPECT_EQ(run.status, 0) << run.errors;
    EXPECT_EQ(run.errors, "");
    EXPECT_EQ(run.output, "unsited 80070005\n"
                          "elsewhere 80070005 2147500037\n"
                          "safety 0\n"
                          "installed false false\n"
                          "no address 80070057\n"
                          "ftp address 80070057\n"
                          "install ok\n"
                          "installed true false\n"
                          "uninstall ok\n"
                          "installed false\n"
                          "uninstall again 80004005\n"
                          "left 80070005\n");

    // What the install did, in the program-files folder.
    const std::vector<Testing::Run> installs = m_Environment.RunsOf("installer");
    ASSERT_EQ(installs.size(), 1u);
    EXPECT_EQ(std::vector<std::string>(installs[0].arguments.begin() + 1, installs[0].arguments.end()),
              (std::vector<std::string>{"/S", "/D", programs}));
    EXPECT_EQ(Vorsk::Testing::ReadFile(programs + "/Zorvo Pellora/Intranet.ini"), "[Intranet]\r\nServer=search\r\n");
    EXPECT_EQ(InstallerEnvironment::UserText(INTRANET_KEY, INI_FILE_LOCATION_VALUE), WidenUtf8(url));
    const std::optional<Testing::Run> program = m_Environment.WaitForRun("program");
    ASSERT_TRUE(program.has_value());
    EXPECT_EQ(program->arguments, (std::vector<std::string>{programs + "/Zorvo Pellora/MarivellPellora"}));
    EXPECT_EQ(m_Environment.RunsOf("uninstaller").size(), 1u);
    EXPECT_TRUE(m_Environment.TemporaryEntries().empty());
    ASSERT_EQ(server.Requests().size(), 1u);
    EXPECT_EQ(server.Requests()[0].userAgent, "ZorvoSearchInstaller");
}

} // namespace
