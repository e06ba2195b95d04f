// Registration, the install steps and the uninstall, and the installer
// object for pages: over the registry store in a scratch folder, the
// headless browser as the pages' and the new windows' browser, the prompt's
// scripted answers, and a loopback HTTP server for the definition.

#include "ToolbarTestSupport.h"

#include <ZorvoExplorerToolbar/Toolbar_ActiveInstall.h>
#include <ZorvoExplorerToolbar/Toolbar_Config.h>
#include <ZorvoExplorerToolbar/Toolbar_DllRegProcs.h>
#include <ZorvoExplorerToolbar/Toolbar_Ids.h>
#include <ZorvoExplorerToolbar/Toolbar_Install.h>
#include <ZorvoExplorerToolbar/Toolbar_Prompt.h>

#include <PavexTestBrowser/PavexTestBrowser.h>

#include <Pavex/PavexCodeStoreDatabase.h>
#include <Pavex/PavexFiles.h>
#include <Pavex/PavexIEApp.h>
#include <Pavex/PavexRegistry.h>

#include <VorskCOMHelper/VorskCOMClassRegistry.h>

#include <Platform/Utf8.h>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace InstallTest {

using namespace Platform;
using namespace Toolbar;
using GS = Settings::TToolbarConfigGlobalSystemSection;
using PavexTestBrowser::TestBrowser;

// The text of the pages made by Page(); the tests tell those pages apart by their address.
const char* const PAGE = "<html><body>Install the toolbar</body></html>";

// The message boxes shown, and the answers given.
class RecordingPrompt final : public IPrompt {
public:
    // Records the box before answering, so a test can check both how many boxes appeared and in
    // which order. A yes/no question is answered from `yes`; other button sets get Ok.
    TPromptAnswer Show(HWND, TPromptIcon icon, TPromptButtons buttons, const std::string& caption,
                       const std::string& text) override
    {
        boxes.push_back({icon, caption, text});
        if (buttons == TPromptButtons::YesNo)
            return yes ? TPromptAnswer::Yes : TPromptAnswer::No;
        return TPromptAnswer::Ok;
    }
    struct Box {
        TPromptIcon icon;
        std::string caption;
        std::string text;
    };
    std::vector<Box> boxes;
    // Answering yes is the default, so a test that wants the uninstall to stop has to clear this
    // first.
    bool yes = true;
};

// The browser host's application object: each creation a new window.
std::vector<Pavex::TComPtr<TestBrowser>> g_NewWindows;

// The entry point that the registrar below ties to the browser application's class. It hands out a
// class factory, and the factory's CreateInstance then makes the windows.
HRESULT CreateBrowserApplication(REFCLSID, REFIID iid, void** object)
{
    class Factory final : public IClassFactory {
    public:
        HRESULT QueryInterface(REFIID i, void** o) override
        {
            if (i == IID_IUnknown || i == IID_IClassFactory) {
                *o = this;
                return S_OK;
            }
            return E_NOINTERFACE;
        }
        // The factory is a static that lives until the process ends, so the counts are constants
        // and Release deletes nothing.
        std::uint32_t AddRef() override { return 2; }
        std::uint32_t Release() override { return 1; }
        HRESULT CreateInstance(IUnknown*, REFIID i, void** o) override
        {
            // The window starts hidden at about:blank. Code that opens one has to show it and
            // navigate it itself, and the tests check both through `visible` and `navigations`.
            auto window = TestBrowser::OpenHtml("<html><body></body></html>", "", "about:blank");
            window->visible = false;
            // The list holds its own reference, so a window can still be examined after the code
            // that created it has released it.
            g_NewWindows.push_back(window);
            // Passing the request on to the window gives the caller the interface it asked for,
            // with a reference of its own.
            return window->QueryInterface(i, o);
        }
        HRESULT LockServer(std::int32_t) override { return S_OK; }
    };
    static Factory factory;
    return factory.QueryInterface(iid, object);
}

const VorskCOM::ClassRegistrationData BROWSER_APPLICATION{.clsid = &CLSID_BrowserApplication,
                                                          .progId = u"KytoBrowserHost.Application",
                                                          .versionIndependentProgId = nullptr,
                                                          .description = u"Browser application",
                                                          .threadingModel = u"Apartment"};
// Constructed during static initialisation, before the tests run, so creating the browser
// application in this process leads to the factory above.
const VorskCOM::ClassRegistrar BROWSER_REGISTRAR(BROWSER_APPLICATION, &CreateBrowserApplication);

// The page's site: the browser of the page.
class PageSite final : public IServiceProvider {
public:
    // The browser is kept as a plain pointer without a reference, so the page has to outlive each
    // use of its site.
    explicit PageSite(TestBrowser* browser) : m_Browser(browser) {}
    HRESULT QueryInterface(REFIID iid, void** object) override
    {
        if (iid == IID_IUnknown || iid == IID_IServiceProvider) {
            *object = static_cast<IServiceProvider*>(this);
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    // The fixture's `sites` list owns these objects through unique_ptr. Release therefore must not
    // delete, and the counts are fixed values.
    std::uint32_t AddRef() override { return 2; }
    std::uint32_t Release() override { return 1; }
    HRESULT QueryService(REFGUID service, REFIID iid, void** object) override
    {
        // The installer reaches its page's browser through this one service; a request for another
        // service is refused.
        if (service != SID_SWebBrowserApp)
            return E_NOINTERFACE;
        // The interface id is passed through, so the caller can ask for whichever browser
        // interface it needs, and the reference it gets belongs to the browser.
        return m_Browser->QueryInterface(iid, object);
    }

private:
    TestBrowser* m_Browser;
};

// A property bag over two maps: Load reads from `values`, Save fills `written`. The tests keep it
// on the stack, so the reference counts are constants and do not control its lifetime.
class Bag final : public IPropertyBag {
public:
    HRESULT QueryInterface(REFIID, void**) override { return E_NOINTERFACE; }
    std::uint32_t AddRef() override { return 2; }
    std::uint32_t Release() override { return 1; }
    HRESULT Read(const OLECHAR* name, VARIANT* value, IErrorLog*) override
    {
        const auto found = values.find(NarrowToUtf8(name));
        // A name that is not in the map answers E_INVALIDARG, which is how a property bag reports
        // a missing property. Load can then tell an absent parameter from one present with an
        // empty text.
        if (found == values.end())
            return E_INVALIDARG;
        const std::u16string text = WidenUtf8(found->second);
        value->vt = VT_BSTR;
        // The string is allocated for the caller, who owns the VARIANT's content afterwards and
        // has to free it.
        value->bstrVal = SysAllocStringLen(text.data(), static_cast<std::uint32_t>(text.size()));
        return S_OK;
    }
    HRESULT Write(const OLECHAR* name, VARIANT* value) override
    {
        // The value is taken as a BSTR without looking at `vt`, so this bag suits string
        // properties. The text is recorded before the result is chosen, and so appears in
        // `written` even when the write reports failure.
        written[NarrowToUtf8(name)] = NarrowToUtf8(std::u16string(value->bstrVal, SysStringLen(value->bstrVal)));
        return failWrites ? E_FAIL : S_OK;
    }
    std::map<std::string, std::string> values;
    std::map<std::string, std::string> written;
    bool failWrites = false;
};

// python's http.server over a folder on a free loopback port.
class HttpServer {
public:
    // Starts python as a child process and waits until it has printed its port. The server binds
    // port 0, so the system picks a free one. If something fails, the port stays 0, which is why
    // the tests assert Port() > 0 before using it.
    explicit HttpServer(const std::string& folder, const std::string& log = std::string())
    {
        int out[2];
        // Close-on-exec keeps both pipe ends out of the new program. The copy that dup2 puts on
        // descriptor 1 does not carry the flag, so it survives as python's standard output.
        if (::pipe2(out, O_CLOEXEC) != 0)
            return;
        // Each request's path is appended to `log` when one is named.
        static const char CODE[] = "import functools, http.server, sys\n"
                                   "class Quiet(http.server.SimpleHTTPRequestHandler):\n"
                                   "    def log_message(self, *args): pass\n"
                                   "    def log_request(self, code='-', size='-'):\n"
                                   "        if sys.argv[2]:\n"
                                   "            with open(sys.argv[2], 'a') as log: log.write(f'{self.path} {code}\\n')\n"
                                   "server = http.server.ThreadingHTTPServer(('127.0.0.1', 0), "
                                   "functools.partial(Quiet, directory=sys.argv[1]))\n"
                                   "print(server.server_address[1], flush=True)\n"
                                   "server.serve_forever()\n";
        // The child uses _exit when the exec fails, so it does not run the test program's exit
        // handlers or flush its buffers a second time.
        m_Process = ::fork();
        if (m_Process == 0) {
            ::dup2(out[1], 1);
            ::execl("/usr/bin/python3", "python3", "-c", CODE, folder.c_str(), log.c_str(), static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ::close(out[1]);
        // The zero fill ends the text for atoi whatever is read. The parent has closed its write
        // end by now; if it were still open, a child that died early would leave the read below
        // waiting forever.
        char line[32] = {};
        std::size_t used = 0;
        // Reads byte by byte up to the newline, the end of the pipe or 31 characters. For
        // "43127\n" `used` stops at 5 and the port becomes 43127. The server object is built
        // before the port is printed, so it already accepts connections when this loop ends.
        while (used < sizeof line - 1 && ::read(out[0], line + used, 1) == 1 && line[used] != '\n')
            ++used;
        ::close(out[0]);
        m_Port = std::atoi(line);
    }
    ~HttpServer()
    {
        // The process id is -1 when the pipe or the fork failed. The test matters because kill
        // with -1 would signal every process this user may signal. Waiting after the signal reaps
        // the child and leaves no zombie.
        if (m_Process > 0) {
            ::kill(m_Process, SIGTERM);
            ::waitpid(m_Process, nullptr, 0);
        }
    }
    int Port() const { return m_Port; }

private:
    pid_t m_Process = -1;
    int m_Port = 0;
};

// Gives each test a recording prompt, a browser library that registration accepts, a common files
// folder inside the scratch folder and an empty list of new windows. The prompt pointer, library
// path and environment are process-wide, so the destructor resets them.
class ToolbarInstall : public ToolbarTesting::RegistryFixture {
protected:
    ToolbarInstall()
    {
        // The prompt is installed as a plain pointer to a member, so the destructor has to take it
        // out again before the member is destroyed.
        SetPrompt(&prompt);
        ::setenv("XDG_STATE_HOME", m_Folder.File("state").c_str(), 1);
        Pavex::SetBrowserLibraryPath(BROWSER_6);
        g_NewWindows.clear();
        common = m_Folder.File("common");
        std::filesystem::create_directories(common);
        Pavex::TPavexRegistry registry(Pavex::HKEY_LOCAL_MACHINE, Pavex::KEY_ALL_ACCESS);
        registry.OpenKey("\\Software\\Microsoft\\Windows\\CurrentVersion", true);
        // The definition is installed below the folder this value names. Pointing it into the
        // scratch folder keeps the tests away from the machine's real folders.
        registry.WriteString("CommonFilesDir", common);
    }
    ~ToolbarInstall() override
    {
        // The destructor body runs before the members are destroyed, so no later code finds a
        // pointer to a dead prompt.
        SetPrompt(nullptr);
        Pavex::SetBrowserLibraryPath("");
        ::unsetenv("XDG_STATE_HOME");
        ::unsetenv("KYTO_TOOLBAR_INSTALL_DOMAINS");
        g_NewWindows.clear();
    }
    static GS& Global() { return Settings::ToolbarSettings().GlobalSystem(); }
    static bool Exists(Pavex::HKEY root, const std::string& key)
    {
        Pavex::TPavexRegistry registry(root, Pavex::KEY_READ);
        return registry.KeyExists("\\" + key);
    }
    static std::string Guid(const CLSID& id)
    {
        // The text form with braces has 38 characters, 39 with its terminator, so 40 is enough.
        char16_t buffer[40] = {};
        StringFromGUID2(id, buffer, 40);
        return NarrowToUtf8(buffer);
    }
    // The installer object on a page of `url`.
    Pavex::TComPtr<TToolbarInstaller> Installer(TestBrowser* page)
    {
        TToolbarInstaller* created = nullptr;
        EXPECT_EQ(TToolbarInstaller::CreateInstance(&created), S_OK);
        // CreateInstance returns a pointer that already carries a reference. Attach takes that one
        // over; assigning the pointer in the usual way would add a second and leak the object.
        Pavex::TComPtr<TToolbarInstaller> installer = Pavex::TComPtr<TToolbarInstaller>::Attach(created);
        // A null page gives an installer without a site, the state in which its page-bound calls
        // answer E_UNEXPECTED.
        if (page != nullptr) {
            // The site goes into the fixture's list because it has to live as long as the
            // installer may call it. Tests declare the page before the installer, so the installer
            // is destroyed first.
            sites.push_back(std::make_unique<PageSite>(page));
            installer->SetSite(sites.back().get());
        }
        return installer;
    }
    // The HTML is handed over directly, so `url` serves as the page's address in the domain checks
    // and no server has to exist for it.
    static Pavex::TComPtr<TestBrowser> Page(const std::string& url)
    {
        return TestBrowser::OpenHtml(PAGE, "", url);
    }

    static constexpr const char* BROWSER_6 = TOOLBAR_BROWSER_6;
    RecordingPrompt prompt;
    std::string common;
    std::vector<std::unique_ptr<PageSite>> sites;
};

// Checks what registration leaves in the machine hive: the classes, the two script categories, the
// browser's toolbar entry and the uninstall command. It then checks that unregistering takes the
// categories away again.
TEST_F(ToolbarInstall, RegistrationWritesTheClassesAndTheToolbar)
{
    ASSERT_EQ(DllRegisterServer(), S_OK);
    const std::string installer = "SOFTWARE\\Classes\\CLSID\\" + Guid(CLSID_ToolbarInstaller);
    EXPECT_TRUE(Exists(Pavex::HKEY_LOCAL_MACHINE, installer + "\\Implemented Categories\\" +
                                                     Guid(CATID_SafeForScripting)));
    EXPECT_TRUE(Exists(Pavex::HKEY_LOCAL_MACHINE, installer + "\\Implemented Categories\\" +
                                                     Guid(CATID_SafeForInitializing)));
    const std::string hive = MachineHiveText();
    for (const char* progId : {"MarivellExplorerToolbar.ExplorerToolbar", "MarivellExplorerToolbar.Installer"})
        EXPECT_NE(hive.find(std::string("Classes\\") + progId + "]"), std::string::npos) << progId;
    EXPECT_EQ(std::count(hive.begin(), hive.end(), '\n') > 0, true);
    EXPECT_NE(hive.find("\"ThreadingModel\"=\"Apartment\""), std::string::npos);
    // The band is the browser's toolbar; the uninstall entry runs KytoRunDll.
    EXPECT_TRUE(Exists(Pavex::HKEY_LOCAL_MACHINE, "SOFTWARE\\Microsoft\\Internet Explorer\\Explorer Bars\\" +
                                                     Guid(CLSID_ExplorerToolbar)));
    Pavex::TPavexRegistry registry(Pavex::HKEY_LOCAL_MACHINE, Pavex::KEY_READ);
    // A missing key ends the test here, so the command read below cannot be mistaken for a merely
    // empty one.
    ASSERT_TRUE(registry.TryOpenKey(std::string("\\") + UNINSTALL_KEY));
    std::string command;
    registry.ReadString("UninstallString", command);
    // The command has the form of program, module path, comma and entry name. KytoRunDll splits it
    // the same way in the test that runs the uninstall entry as a process.
    EXPECT_EQ(command, "KytoRunDll " + TToolbarInstall::ModulePath() + ",UninstallDll");
    registry.CloseKey();
    // Registering is not installing: this flag is set by Install(), as the domain test shows.
    EXPECT_FALSE(Global().GetBoolean(GS::InstallDone));

    // Unregistering removes the categories and their key.
    ASSERT_EQ(DllUnregisterServer(), S_OK);
    EXPECT_FALSE(Exists(Pavex::HKEY_LOCAL_MACHINE, installer + "\\Implemented Categories"));
}

TEST_F(ToolbarInstall, ACategoryOfAnotherProgramKeepsTheKey)
{
    ASSERT_EQ(DllRegisterServer(), S_OK);
    // The classes root shows the machine's SOFTWARE\Classes, so this is the same key the previous
    // test reached through the local machine root.
    const std::string categories = "\\CLSID\\" + Guid(CLSID_ToolbarInstaller) + "\\Implemented Categories";
    {
        Pavex::TPavexRegistry registry(Pavex::HKEY_CLASSES_ROOT, Pavex::KEY_ALL_ACCESS);
        // Opening with true creates the key. The made-up id stands for a category written by
        // someone else.
        registry.OpenKey(categories + "\\{00000000-1111-2222-3333-444444444444}", true);
    }
    ASSERT_EQ(DllUnregisterServer(), S_OK);
    Pavex::TPavexRegistry registry(Pavex::HKEY_CLASSES_ROOT, Pavex::KEY_READ);
    // The parent key goes only when it is empty. The foreign category keeps it here, while the
    // installer's own category below it is removed.
    EXPECT_TRUE(registry.KeyExists(categories));
    EXPECT_FALSE(registry.KeyExists(categories + "\\" + Guid(CATID_SafeForScripting)));
}

TEST_F(ToolbarInstall, UnregisteringAMissingClassLeavesNoKey)
{
    const std::string before = MachineHiveText();
    // Unregistering what was not registered counts as success, and opening keys for removal must
    // not create them on the way.
    ASSERT_EQ(DllUnregisterServer(), S_OK);
    EXPECT_FALSE(Exists(Pavex::HKEY_CLASSES_ROOT, "CLSID\\" + Guid(CLSID_ToolbarInstaller)));
}

TEST_F(ToolbarInstall, AnOldBrowserFailsTheRegistration)
{
    Pavex::SetBrowserLibraryPath(TOOLBAR_BROWSER_4);
    // The COM classes are written before the browser's version is looked at, so this failure
    // leaves them behind but stops before the toolbar and uninstall entries.
    EXPECT_EQ(DllRegisterServer(), E_FAIL);
    // The COM entries stay; no toolbar, no uninstall entry.
    EXPECT_NE(MachineHiveText().find("MarivellExplorerToolbar.Installer"), std::string::npos);
    EXPECT_FALSE(Exists(Pavex::HKEY_LOCAL_MACHINE, UNINSTALL_KEY));
    // The second case is a file that exists but holds just the text x, so no version can be read
    // from it. That fails like a browser that is too old.
    Pavex::SetBrowserLibraryPath(m_Folder.Create("no-block", "x"));
    EXPECT_EQ(DllRegisterServer(), E_FAIL);
}

TEST_F(ToolbarInstall, NoRemovesNothing)
{
    ASSERT_EQ(DllRegisterServer(), S_OK);
    Global().GetString(GS::ConfigURL); // the settings' key exists once read
    // Taken after the settings key was created by reading; otherwise the comparison at the end
    // would see the new key as a change made by the uninstall.
    const std::string before = MachineHiveText();
    prompt.yes = false;
    // Declining returns true although nothing was removed: false is kept for a step that failed.
    EXPECT_TRUE(TToolbarInstall::UninstallToolbar(HWND_NONE, nullptr));
    ASSERT_EQ(prompt.boxes.size(), 1u);
    EXPECT_EQ(prompt.boxes[0].icon, TPromptIcon::Question);
    EXPECT_EQ(prompt.boxes[0].caption, "Zorvo Explorer Toolbar");
    EXPECT_EQ(prompt.boxes[0].text,
              "Are you sure you want to completely remove \"Zorvo Explorer Toolbar\" from your computer?");
    // Comparing the whole hive text catches a change in keys the test does not name.
    EXPECT_EQ(MachineHiveText(), before);
}

// Sets up one trace of each kind the uninstall has to remove, runs it through the entry point used
// by the uninstall command, and checks the order of the steps, the files and the registry roots.
TEST_F(ToolbarInstall, UninstallFromTheRunnerRemovesEverything)
{
    ASSERT_EQ(DllRegisterServer(), S_OK);
    const std::string definition = common + "/Zorvo/Explorer Toolbar/config.xml";
    // The vendor and product folders are created too, so the checks below can show that emptied
    // parents go and the common folder itself stays.
    std::filesystem::create_directories(std::filesystem::path(definition).parent_path());
    std::ofstream(definition) << "<explorertoolbar/>";
    Global().SetString(GS::ConfigPath, definition);
    Global().SetString(GS::UninstalledPageURL, "http://intranet.example/bye.html");
    // Writes to a second settings section besides the global one, so that the uninstall has more
    // than the global values to delete.
    Settings::ToolbarSettings().System().SetInteger(Settings::TToolbarConfigSystemSection::HighlightMode, 1);
    {
        Pavex::TPavexRegistry registry(Pavex::HKEY_LOCAL_MACHINE, Pavex::KEY_ALL_ACCESS);
        // Stands for the entry left when the browser downloads a control. It has nested subkeys,
        // so removing it takes a recursive delete.
        registry.OpenKey(Pavex::DISTRIBUTION_UNITS_KEY + Guid(CLSID_ToolbarInstaller) + "\\Contains\\Files", true);
        // A sibling below the vendor key. It makes the vendor key non-empty in the machine root,
        // where it must then survive.
        registry.OpenKey("\\SOFTWARE\\Zorvo\\Kyto", true);
    }
    // The arguments follow the rundll convention: parent window, module handle, command line and
    // show command.
    UninstallDll(HWND_NONE, nullptr, "", 1);
    // The order is part of the contract. ConfigPath, which names the definition, lives in the
    // settings, and these go three steps after the definition. The module comes last because its
    // own code is still running.
    EXPECT_EQ(TToolbarInstall::StepLog(),
              (std::vector<std::string>{"unregister band", "unregister server", "remove definition",
                                        "delete uninstall entry", "delete code store entry", "delete settings",
                                        "delete module at restart"}));
    // No browser: the success box, no new window.
    ASSERT_EQ(prompt.boxes.size(), 2u);
    // An uninstalled page is configured, but there is no browser to show it from, so the success
    // text appears in a box. boxes[0] is the question.
    EXPECT_EQ(prompt.boxes[1].icon, TPromptIcon::Information);
    EXPECT_EQ(prompt.boxes[1].text, "The toolbar has been successfully uninstalled.");
    EXPECT_TRUE(g_NewWindows.empty());
    EXPECT_FALSE(std::filesystem::exists(definition));
    EXPECT_FALSE(std::filesystem::exists(common + "/Zorvo"));
    EXPECT_TRUE(std::filesystem::exists(common));
    EXPECT_FALSE(Exists(Pavex::HKEY_LOCAL_MACHINE, UNINSTALL_KEY));
    EXPECT_FALSE(Exists(Pavex::HKEY_LOCAL_MACHINE, "Software\\Microsoft\\Code Store Database\\Distribution Units\\" +
                                                      Guid(CLSID_ToolbarInstaller)));
    EXPECT_FALSE(Exists(Pavex::HKEY_LOCAL_MACHINE, Settings::TOOLBAR_KEY));
    EXPECT_FALSE(Exists(Pavex::HKEY_CURRENT_USER, Settings::TOOLBAR_KEY));
    // Nothing else lies below the vendor key in the user root, so it goes as well, while the
    // sibling created above keeps it in the machine root.
    EXPECT_FALSE(Exists(Pavex::HKEY_CURRENT_USER, "SOFTWARE\\Zorvo"));
    EXPECT_TRUE(Exists(Pavex::HKEY_LOCAL_MACHINE, "SOFTWARE\\Zorvo\\Kyto"));
    EXPECT_TRUE(Exists(Pavex::HKEY_CURRENT_USER, "SOFTWARE"));
    EXPECT_FALSE(Exists(Pavex::HKEY_CLASSES_ROOT, "CLSID\\" + Guid(CLSID_ToolbarInstaller)));
    // The module goes at the next start.
    std::ifstream pending(Pavex::PendingOperationsFile());
    std::string text((std::istreambuf_iterator<char>(pending)), std::istreambuf_iterator<char>());
    // In the pending operations a target of NUL means delete, so the line asks for the module's
    // removal at the next start.
    EXPECT_NE(text.find("NUL=" + TToolbarInstall::ModulePath()), std::string::npos) << text;
}

TEST_F(ToolbarInstall, UninstallFromAPageShowsTheUninstalledPage)
{
    ASSERT_EQ(DllRegisterServer(), S_OK);
    Global().SetString(GS::UninstalledPageURL, "http://intranet.example/bye.html");
    auto page = Page("http://intranet.example/toolbar.html");
    // Passing the page's browser is what separates this run from the previous one: it allows a new
    // window in place of the success box.
    EXPECT_TRUE(TToolbarInstall::UninstallToolbar(HWND_NONE, page.Get()));
    // No success box: a new window shows the page; the old one closes.
    ASSERT_EQ(prompt.boxes.size(), 1u);
    ASSERT_EQ(g_NewWindows.size(), 1u);
    EXPECT_TRUE(g_NewWindows[0]->visible);
    // One navigation in one window: the page is opened directly in the new window and not in the
    // old one first.
    ASSERT_EQ(g_NewWindows[0]->navigations.size(), 1u);
    EXPECT_EQ(g_NewWindows[0]->navigations[0].url, u"http://intranet.example/bye.html");
    // The uninstall closes the window it was called from. Install leaves its page open, which the
    // domain test checks with a count of 0.
    EXPECT_EQ(page->quits, 1);
}

TEST_F(ToolbarInstall, AFailedStepSaysSoAndKeepsTheEarlierOnes)
{
    ASSERT_EQ(DllRegisterServer(), S_OK);
    // A path below /dev/null cannot be created because /dev/null is not a folder, which makes the
    // last step fail even for root.
    Global().SetString(GS::UninstallFailureMsg, "Ask the help desk.");
    // The last step fails: no state folder for the pending operations.
    ::setenv("XDG_STATE_HOME", "/dev/null/state", 1);
    ::unsetenv("STATE_DIRECTORY");
    EXPECT_FALSE(TToolbarInstall::UninstallToolbar(HWND_NONE, nullptr));
    ASSERT_EQ(prompt.boxes.size(), 2u);
    EXPECT_EQ(prompt.boxes[1].icon, TPromptIcon::Warning);
    // The settings were deleted one step before the failure, yet their message is shown, so the
    // texts have to be read before the steps begin.
    EXPECT_EQ(prompt.boxes[1].text, "Ask the help desk.");
    // The log names the failing step too, so its last entry tells where the uninstall stopped.
    EXPECT_EQ(TToolbarInstall::StepLog().back(), "delete module at restart");
    // The steps before stay done.
    EXPECT_FALSE(Exists(Pavex::HKEY_LOCAL_MACHINE, UNINSTALL_KEY));
    EXPECT_FALSE(Exists(Pavex::HKEY_LOCAL_MACHINE, Settings::TOOLBAR_KEY));
}

// Runs DownloadConfig against a real server with addresses that differ in scheme, host and
// outcome. ConfigPath may change only when the download succeeds.
TEST_F(ToolbarInstall, DownloadingTheDefinition)
{
    Vorsk::Testing::ScratchDirectory site;
    site.Create("toolbar.xml", "<explorertoolbar caption=\"Intranet\"/>");
    // 2 * 1024 * 1024 is 2,097,152 bytes. The file is served from the permitted host like the good
    // one, and still has to be refused.
    site.Create("huge.xml", std::string(2 * 1024 * 1024, 'x'));
    HttpServer server(site.Path());
    ASSERT_GT(server.Port(), 0);
    const std::string base = "http://127.0.0.1:" + std::to_string(server.Port());
    // The loopback address is made the install domain, so the refusals below for file, ftp and the
    // missing file are not caused by a foreign host.
    Global().SetString(GS::InstallDomain, "127.0.0.1");
    Global().SetBoolean(GS::InstallDomainSet, true);

    // The javascript address carries the permitted host behind its //, so a check that merely
    // searched the text for the host would accept it. other.example has a proper scheme and fails
    // on the host.
    struct Case {
        std::string url;
        bool downloaded;
    } cases[] = {
        {"file://" + site.File("toolbar.xml"), false},
        {"ftp://127.0.0.1/toolbar.xml", false},
        {"javascript:alert(1)//http://127.0.0.1/", false},
        {"http://other.example/toolbar.xml", false},
        {base + "/huge.xml", false},
        {base + "/missing.xml", false},
        {base + "/toolbar.xml", true},
    };
    for (const Case& c : cases) {
        // Reset for each case, so a value left by an earlier case cannot hide a change.
        Global().SetString(GS::ConfigPath, "before");
        Global().SetString(GS::ConfigURL, c.url);
        EXPECT_EQ(TToolbarInstall::DownloadConfig(), c.downloaded) << c.url;
        const std::string path = Global().GetString(GS::ConfigPath);
        if (c.downloaded) {
            EXPECT_EQ(path, common + "/Zorvo/Explorer Toolbar/config.xml");
            EXPECT_EQ(Vorsk::Testing::ReadFile(path), "<explorertoolbar caption=\"Intranet\"/>");
        } else {
            EXPECT_EQ(path, "before") << c.url;
        }
    }
    // A machine without a common files folder leaves ConfigPath.
    {
        Pavex::TPavexRegistry registry(Pavex::HKEY_LOCAL_MACHINE, Pavex::KEY_ALL_ACCESS);
        registry.OpenKey("\\Software\\Microsoft\\Windows\\CurrentVersion", true);
        // ConfigURL still holds the last case's good address and the server is still running, so
        // the missing folder is the one thing that can make this download fail.
        registry.DeleteValue("CommonFilesDir");
    }
    Global().SetString(GS::ConfigPath, "before");
    EXPECT_FALSE(TToolbarInstall::DownloadConfig());
    EXPECT_EQ(Global().GetString(GS::ConfigPath), "before");
}

// Covers the persistence calls of an installer without a page: which parameters Load requires, how
// Save reports a failing bag, and in which order InitNew and Load may be called.
TEST_F(ToolbarInstall, InstallerParameters)
{
    auto installer = Installer(nullptr);
    Bag bag;
    bag.values = {{"InstalledPageURL", "http://intranet.example/done.html"}, {"UninstallSuccessMsg", "Bye"}};
    // ConfigURL is required and missing here. The call fails, but the parameters that were read
    // are kept, as the next two checks show.
    EXPECT_EQ(installer->Load(&bag, nullptr), E_FAIL);
    ASSERT_NE(installer->Params(), nullptr);
    EXPECT_EQ(installer->Params()->Value("InstalledPageURL"), "http://intranet.example/done.html");
    bag.values["ConfigURL"] = "http://intranet.example/toolbar.xml";
    // Load may be repeated after a failed one; a later InitNew is what closes it, as the checks
    // further down show.
    EXPECT_EQ(installer->Load(&bag, nullptr), S_OK);
    EXPECT_EQ(installer->Load(nullptr, nullptr), E_POINTER);
    Bag saved;
    EXPECT_EQ(installer->Save(&saved, 1, 1), S_OK);
    EXPECT_EQ(saved.written["ConfigURL"], "http://intranet.example/toolbar.xml");
    // Save has to pass on a failing write and not report success because earlier calls worked.
    saved.failWrites = true;
    EXPECT_EQ(installer->Save(&saved, 1, 1), E_FAIL);
    // InitNew after Load succeeds once; Load after InitNew does not.
    EXPECT_EQ(installer->InitNew(), S_OK);
    // InitNew works once. After it the object counts as initialised, and both a second InitNew and
    // another Load answer E_UNEXPECTED.
    EXPECT_EQ(installer->InitNew(), E_UNEXPECTED);
    EXPECT_EQ(installer->Load(&bag, nullptr), E_UNEXPECTED);
    CLSID id{};
    installer->GetClassID(&id);
    EXPECT_EQ(id, CLSID_ToolbarInstaller);
    // Without a site: E_UNEXPECTED, but the build number works.
    VARIANT_BOOL installed = VARIANT_FALSE;
    EXPECT_EQ(installer->get_Installed(&installed), E_UNEXPECTED);
    EXPECT_EQ(installer->Install(), E_UNEXPECTED);
    std::int32_t build = -1;
    // The build number needs neither a site nor a permitted domain; the -1 beforehand proves that
    // the call wrote a value.
    EXPECT_EQ(installer->get_BuildNumber(&build), S_OK);
    EXPECT_GE(build, 0);
    void* site = nullptr;
    EXPECT_EQ(installer->GetSite(IID_IUnknown, &site), E_FAIL);
}

// Follows one installer from a machine without an install to one with it. The list of domains that
// counts changes at that point: first the administrator's variable, afterwards the stored install
// domain and the additional ones.
TEST_F(ToolbarInstall, DomainRules)
{
    auto page = Page("http://Intranet.example/install.html");
    auto installer = Installer(page.Get());
    // Before any install: only the administrator's domains.
    VARIANT_BOOL installed = VARIANT_FALSE;
    // With no domain list set, the four calls that depend on the page are refused with
    // E_ACCESSDENIED, which differs from the E_UNEXPECTED of an installer without a site.
    EXPECT_EQ(installer->get_Installed(&installed), E_ACCESSDENIED);
    EXPECT_EQ(installer->Install(), E_ACCESSDENIED);
    EXPECT_EQ(installer->ShowToolbar(), E_ACCESSDENIED);
    EXPECT_EQ(installer->Uninstall(), E_ACCESSDENIED);
    std::int32_t build = 0;
    EXPECT_EQ(installer->get_BuildNumber(&build), S_OK);
    // The refused Install must not have marked the toolbar as installed.
    EXPECT_FALSE(Global().GetBoolean(GS::InstallDone));

    ::setenv("KYTO_TOOLBAR_INSTALL_DOMAINS", "intranet.example;other.example", 1);
    ASSERT_EQ(DllRegisterServer(), S_OK);
    // The same object was refused a moment ago, so the variable is read at the call and not when
    // the object is created. The list says intranet.example and the page Intranet.example, so this
    // comparison ignores case.
    ASSERT_EQ(installer->Install(), S_OK);
    EXPECT_EQ(Global().GetString(GS::InstallDomain), "Intranet.example");
    EXPECT_TRUE(Global().GetBoolean(GS::InstallDomainSet));
    EXPECT_TRUE(Global().GetBoolean(GS::InstallDone));
    EXPECT_EQ(installer->get_Installed(&installed), S_OK);
    EXPECT_EQ(installed, VARIANT_TRUE);
    // An empty installed page: about:blank, in a new window; the page stays.
    ASSERT_EQ(g_NewWindows.size(), 1u);
    EXPECT_EQ(g_NewWindows[0]->navigations.at(0).url, u"about:blank");
    EXPECT_TRUE(g_NewWindows[0]->visible);
    // Installing opens its result beside the page and does not close it.
    EXPECT_EQ(page->quits, 0);

    // From now on: the install domain exactly, the additional ones without case.
    Global().SetString(GS::AdditionalInstallDomains, "Partner.Example;;team.example");
    // intranet.example is still in the administrator's variable but is refused, since that list
    // stops counting once an install domain is stored. partner.exam and example test that a
    // beginning or an end of a listed name is no match, and ";;" adds an empty entry.
    struct Case {
        const char* url;
        HRESULT installed;
    } cases[] = {
        {"http://Intranet.example/x", S_OK},
        {"http://intranet.example/x", E_ACCESSDENIED},
        {"http://partner.example/x", S_OK},
        {"http://TEAM.example/x", S_OK},
        {"http://partner.exam/x", E_ACCESSDENIED},
        {"http://example/x", E_ACCESSDENIED},
        // A page without a domain, even with an empty entry in the list.
        {"file:///tmp/x.html", E_ACCESSDENIED},
    };
    for (const Case& c : cases) {
        auto other = Page(c.url);
        // A new installer per address, because the domain comes from the page it is sited in.
        // `other` is declared first and so outlives it.
        auto object = Installer(other.Get());
        EXPECT_EQ(object->get_Installed(&installed), c.installed) << c.url;
    }
}

TEST_F(ToolbarInstall, InstallCopiesTheParameters)
{
    ::setenv("KYTO_TOOLBAR_INSTALL_DOMAINS", "intranet.example", 1);
    ASSERT_EQ(DllRegisterServer(), S_OK);
    auto page = Page("http://intranet.example/install.html");
    auto installer = Installer(page.Get());
    Bag bag;
    // Port 1 gives an address that is well-formed and on the permitted domain but has no server
    // behind it.
    bag.values = {{"ConfigURL", "http://intranet.example:1/toolbar.xml"},
                  {"InstalledPageURL", "http://intranet.example/welcome.html"},
                  {"ConfirmUninstallMsg", "Really?"},
                  {"AdditionalInstallDomains", "extra.example"}};
    ASSERT_EQ(installer->Load(&bag, nullptr), S_OK);
    // Install succeeds although the definition could not be fetched: the settings are still stored
    // and the installed page is shown.
    ASSERT_EQ(installer->Install(), S_OK);
    EXPECT_EQ(Global().GetString(GS::ConfigURL), "http://intranet.example:1/toolbar.xml");
    EXPECT_EQ(Global().GetString(GS::ConfirmUninstallMsg), "Really?");
    EXPECT_EQ(Global().GetString(GS::AdditionalInstallDomains), "extra.example");
    // A parameter the page did not give reads back as empty text.
    EXPECT_EQ(Global().GetString(GS::UninstallSuccessMsg), "");
    // The download failed (nothing listens): ConfigPath stays empty.
    EXPECT_EQ(Global().GetString(GS::ConfigPath), "");
    EXPECT_EQ(g_NewWindows.back()->navigations.at(0).url, u"http://intranet.example/welcome.html");

    // Uninstall through the object: S_FALSE when it fails, S_OK otherwise.
    prompt.yes = true;
    EXPECT_EQ(installer->Uninstall(), S_OK);
    // Install shows no box, so the first one recorded is the uninstall question, here with the
    // page's own text in place of the default.
    EXPECT_EQ(prompt.boxes.at(0).text, "Really?");
}

// Checks that names map to fixed ids and that the members work when called by id, the way a script
// engine calls them.
TEST_F(ToolbarInstall, DispatchIds)
{
    ::setenv("KYTO_TOOLBAR_INSTALL_DOMAINS", "intranet.example", 1);
    ASSERT_EQ(DllRegisterServer(), S_OK);
    auto page = Page("http://intranet.example/install.html");
    auto installer = Installer(page.Get());
    // The cast goes through IToolbarInstaller to settle which interface the IDispatch pointer is
    // taken from.
    IDispatch* dispatch = static_cast<IToolbarInstaller*>(installer.Get());
    struct Name {
        const char16_t* name;
        DISPID id;
    } names[] = {{u"Install", 1}, {u"ShowToolbar", 2}, {u"Uninstall", 3}, {u"Installed", 7}, {u"BuildNumber", 10}};
    for (const Name& n : names) {
        // GetIDsOfNames takes non-const strings; the cast is there for its signature.
        OLECHAR* text = const_cast<OLECHAR*>(n.name);
        DISPID id = 0;
        EXPECT_EQ(dispatch->GetIDsOfNames(IID_NULL, &text, 1, 0, &id), S_OK);
        EXPECT_EQ(id, n.id);
    }
    DISPPARAMS none{nullptr, nullptr, 0, 0};
    VARIANT result;
    VariantInit(&result);
    // Id 7 is Installed and takes no arguments. The page's domain is on the administrator's list,
    // so the call answers S_OK although nothing is installed yet.
    EXPECT_EQ(dispatch->Invoke(7, IID_NULL, 0, DISPATCH_PROPERTYGET, &none, &result, nullptr, nullptr), S_OK);
    EXPECT_EQ(result.vt, VT_BOOL);
    // `result` is reused without clearing. That is fine after a boolean, which owns no memory.
    EXPECT_EQ(dispatch->Invoke(10, IID_NULL, 0, DISPATCH_PROPERTYGET, &none, &result, nullptr, nullptr), S_OK);
    // ShowToolbar works from a permitted page even though Install was not called in this test.
    EXPECT_EQ(dispatch->Invoke(2, IID_NULL, 0, DISPATCH_METHOD, &none, &result, nullptr, nullptr), S_OK);
}

// Runs the command from the uninstall entry as a separate process. Its prompts are answered
// through the environment and read back from a log file.
TEST_F(ToolbarInstall, TheUninstallEntryRunsThroughKytoRunDll)
{
    ASSERT_EQ(DllRegisterServer(), S_OK);
    const std::string log = m_Folder.File("prompts.log");
    // The variables are set in the child, so this process keeps its environment. The child
    // inherits the rest of it, and with it the scratch registry.
    const pid_t child = ::fork();
    if (child == 0) {
        ::setenv("KYTO_PROMPT_ANSWERS", "yes", 1);
        ::setenv("KYTO_PROMPT_LOG", log.c_str(), 1);
        const std::string target = TToolbarInstall::ModulePath() + ",UninstallDll";
        ::execl(KYTO_RUNDLL, "KytoRunDll", target.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    int status = -1;
    ::waitpid(child, &status, 0);
    // A child killed by a signal has no exit status to compare, so this is checked first. A status
    // of 127 would mean the program could not be started.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    const std::string boxes = Vorsk::Testing::ReadFile(log);
    // A log line is the icon, the caption and the text, separated by bars. Both boxes appear
    // because no browser is involved.
    EXPECT_NE(boxes.find("question|Zorvo Explorer Toolbar|Are you sure"), std::string::npos) << boxes;
    EXPECT_NE(boxes.find("information|Zorvo Explorer Toolbar|The toolbar has been successfully uninstalled."),
              std::string::npos)
        << boxes;
    // The entry was removed by another process, and a registry object opened here sees the change.
    EXPECT_FALSE(Exists(Pavex::HKEY_LOCAL_MACHINE, UNINSTALL_KEY));
    // Bad arguments and missing entries are refused.
    EXPECT_NE(std::system((std::string(KYTO_RUNDLL) + " relative.so,UninstallDll 2>/dev/null").c_str()), 0);
    // The module loads here but has no such entry, so the runner has to answer with a non-zero
    // status.
    EXPECT_NE(std::system((std::string(KYTO_RUNDLL) + " " + TToolbarInstall::ModulePath() + ",NoSuchEntry 2>/dev/null").c_str()), 0);
}

// The scripted runs: the script runner creates the installer object and
// the test page by their ProgIDs from the modules the hive names; the page
// sites the object in a test browser's page and hands it property bags.
class ScriptedInstall : public ToolbarInstall {
protected:
    // The status stays -1 when the program cannot be started or is ended by a signal, so neither
    // case can pass for an exit status of 0.
    struct Run {
        int status = -1;
        std::string output;
        std::string errors;
    };
    // Runs `words` to its end, its output and errors into files.
    Run RunProgram(std::vector<std::string> words)
    {
        // The counter gives each run its own pair of files, so a later run does not overwrite the
        // output of an earlier one.
        const std::string files = m_Folder.File("run" + std::to_string(++m_Runs));
        // posix_spawn wants writable strings. `words` is passed by value, so the pointers lead
        // into this call's own copies, which stay in place until the child has started.
        std::vector<char*> argv;
        for (std::string& word : words)
            argv.push_back(word.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, (files + ".out").c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, (files + ".err").c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0644);
        pid_t process = -1;
        Run run;
        // posix_spawn does not search PATH, so the first word has to be the program's path.
        // Passing environ hands on the variables that tests set with setenv.
        if (posix_spawn(&process, argv[0], &actions, nullptr, argv.data(), environ) == 0) {
            int status = 0;
            if (::waitpid(process, &status, 0) == process && WIFEXITED(status))
                run.status = WEXITSTATUS(status);
        }
        posix_spawn_file_actions_destroy(&actions);
        // Read after the child has ended, so the files are complete. Writing to files also means a
        // program with much output cannot block on a full pipe.
        run.output = Vorsk::Testing::ReadFile(files + ".out");
        run.errors = Vorsk::Testing::ReadFile(files + ".err");
        return run;
    }
    // Prepares the environment for the script runner. The library path set in the fixture holds
    // for this process alone, so the runner gets it through a variable.
    void Register()
    {
        ::setenv("KYTO_BROWSER_LIBRARY", BROWSER_6, 1);
        ::setenv("KYTO_TOOLBAR_INSTALL_DOMAINS", "intranet.example", 1);
        // Each module is registered by a run of its own. The script later finds both objects by
        // ProgID through the registry entries this leaves.
        for (const char* module : {TOOLBAR_MODULE, TOOLBAR_TEST_PAGE}) {
            const Run run = RunProgram({KYTO_SCRIPT_PROGRAM, "-RegServer", module});
            ASSERT_EQ(run.status, 0) << module << ": " << run.errors;
        }
    }
    // The install domains set by Register() are cleared in the base class destructor, which runs
    // after this one.
    ~ScriptedInstall() override
    {
        ::unsetenv("KYTO_BROWSER_LIBRARY");
        ::unsetenv("KYTO_PROMPT_ANSWERS");
        ::unsetenv("KYTO_PROMPT_LOG");
    }

    // The script's helpers: a call's outcome as "ok" or its code.
    static constexpr const char* PRELUDE = R"(
var words = WScript.Arguments.toArray();
var installer = WScript.CreateObject("MarivellExplorerToolbar.Installer");
var page = WScript.CreateObject("ZorvoExplorerToolbarTest.Page");
function Code(call) {
    try { var value = call(); return value === undefined ? "ok" : String(value); }
    catch (e) { return (e.number >>> 0).toString(16); }
}
function Hex(code) { return (code >>> 0).toString(16); }
)";

private:
    int m_Runs = 0;
};

TEST_F(ScriptedInstall, AScriptInstallsFromALoopbackServerShowsTheToolbarAndUninstalls)
{
    Register();
    Vorsk::Testing::ScratchDirectory site;
    site.Create("toolbar.xml", "<explorertoolbar caption=\"Intranet\"/>");
    // The server appends path and status of each request here, which lets the test count
    // downloads.
    const std::string requests = m_Folder.File("requests.log");
    HttpServer server(site.Path(), requests);
    ASSERT_GT(server.Port(), 0);
    const std::string address = "http://127.0.0.1:" + std::to_string(server.Port()) + "/toolbar.xml";
    const std::string log = m_Folder.File("prompts.log");
    ::setenv("KYTO_PROMPT_ANSWERS", "yes", 1);
    ::setenv("KYTO_PROMPT_LOG", log.c_str(), 1);

    // Code() prints an error as unsigned hexadecimal: >>> 0 turns -2147024891 into 2147942405,
    // which is 80070005. The script takes one installer through its whole life: without a site, on
    // a foreign page, on a permitted page, installed, uninstalled and taken off the page.
    const std::string script = m_Folder.Create("install.js", std::string(PRELUDE) + R"(
WScript.Echo("unsited", Code(function () { return installer.Installed; }), installer.BuildNumber >= 0);
WScript.Echo("no address", Hex(page.Load(installer, "InstalledPageURL=http://intranet.example/welcome.html")));
WScript.Echo("load", Hex(page.Load(installer,
    "ConfigURL=" + words[0] + "\nInstalledPageURL=http://intranet.example/welcome.html\n" +
    "AdditionalInstallDomains=127.0.0.1\nUninstalledPageURL=http://intranet.example/bye.html")));
page.Host(installer, "http://elsewhere.example/install.html");
WScript.Echo("elsewhere", Code(function () { return installer.Installed; }),
             Code(function () { installer.Install(); }), Code(function () { installer.ShowToolbar(); }),
             Code(function () { installer.Uninstall(); }), installer.BuildNumber >= 0);
page.Host(installer, "http://intranet.example/install.html");
WScript.Echo("installed", Code(function () { return installer.Installed; }));
WScript.Echo("install", Code(function () { installer.Install(); }));
WScript.Echo("installed", Code(function () { return installer.Installed; }));
WScript.Echo("show", Code(function () { installer.ShowToolbar(); }));
WScript.Echo(page.Windows());
WScript.Echo("uninstall", Code(function () { installer.Uninstall(); }));
WScript.Echo(page.Windows());
page.Leave(installer);
WScript.Echo("left", Code(function () { return installer.Installed; }), installer.BuildNumber >= 0);
WScript.Echo("init new", Hex(page.InitNew(installer)), Hex(page.InitNew(installer)));
)");
    const Run run = RunProgram({KYTO_SCRIPT_PROGRAM, script, address});
    EXPECT_EQ(run.status, 0) << run.errors;
    EXPECT_EQ(run.errors, "");
    // 8000ffff is E_UNEXPECTED for an installer without a page, 80004005 is E_FAIL for the missing
    // ConfigURL, and 80070005 is E_ACCESSDENIED on the foreign page. The quits count goes from 0
    // to 1 because the uninstall closes the page and the install does not. After Leave the
    // installer answers as it did before it had a page.
    EXPECT_EQ(run.output, "unsited 8000ffff true\n"
                          "no address 80004005\n"
                          "load 0\n"
                          "elsewhere 80070005 80070005 80070005 80070005 true\n"
                          "installed false\n"
                          "install ok\n"
                          "installed true\n"
                          "show ok\n"
                          "http://intranet.example/welcome.html visible bars 1\n"
                          "quits 0 bars 2\n"
                          "uninstall ok\n"
                          "http://intranet.example/welcome.html visible bars 1\n"
                          "http://intranet.example/bye.html visible bars 0\n"
                          "quits 1 bars 2\n"
                          "left 8000ffff true\n"
                          "init new 0 8000ffff\n");
    // The definition came from the loopback server; the uninstall asked
    // once and, with a browser, showed no success box.
    EXPECT_EQ(Vorsk::Testing::ReadFile(log),
              "question|Zorvo Explorer Toolbar|Are you sure you want to completely remove \"Zorvo Explorer "
              "Toolbar\" from your computer?\n");
    // One request in total: the refused Install from the other domain did not reach the server.
    EXPECT_EQ(Vorsk::Testing::ReadFile(requests), "/toolbar.xml 200\n");
    EXPECT_FALSE(std::filesystem::exists(common + "/Zorvo"));
    EXPECT_FALSE(Exists(Pavex::HKEY_LOCAL_MACHINE, UNINSTALL_KEY));
}

TEST_F(ScriptedInstall, AUserWithoutTheMachineHiveIsRefusedAndNothingIsWritten)
{
    // Becoming another user takes root, so the test is skipped for ordinary users.
    if (::geteuid() != 0)
        GTEST_SKIP() << "dropping to another user needs root";
    // Registration still runs as root, so the classes are in the machine hive before the
    // privileges are dropped.
    Register();
    // The scratch folder readable by all; the user's own hive the user's.
    ::chmod(m_Folder.Path().c_str(), 0755);
    std::filesystem::create_directories(m_Folder.File("config"));
    // 65534 is the id the script runs under below. Owning this folder lets that user write its own
    // hive, so a refusal concerns the machine's part.
    ASSERT_EQ(::chown(m_Folder.File("config").c_str(), 65534, 65534), 0);
    const std::string script = m_Folder.Create("install.js", std::string(PRELUDE) + R"(
WScript.Echo("load", Hex(page.Load(installer, "ConfigURL=http://intranet.example/toolbar.xml")));
page.Host(installer, "http://intranet.example/install.html");
WScript.Echo("installed", Code(function () { return installer.Installed; }));
WScript.Echo("install", Code(function () { installer.Install(); }));
WScript.Echo(page.Windows());
)");
    ::chmod(script.c_str(), 0644);
    // Taken after registration, so a difference at the end can come only from the script's run.
    const std::string before = MachineHiveText();
    // setpriv changes user and group, drops the supplementary groups and then runs the script
    // program. Keeping root's groups could leave the process with access it should not have.
    const Run run = RunProgram({"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups",
                                KYTO_SCRIPT_PROGRAM, script});
    EXPECT_EQ(run.status, 0) << run.errors;
    // Installed answers false and not 80070005, so the page's domain is accepted and the refusal
    // of Install does not come from the domain check. No window was opened and the page was not
    // closed.
    EXPECT_EQ(run.output, "load 0\n"
                          "installed false\n"
                          "install 80070005\n"
                          "quits 0 bars 0\n");
    EXPECT_EQ(MachineHiveText(), before);
    // The refusal has to come before the definition's folder is created, or a partial install
    // would remain.
    EXPECT_FALSE(std::filesystem::exists(common + "/Zorvo"));
}

} // namespace InstallTest
