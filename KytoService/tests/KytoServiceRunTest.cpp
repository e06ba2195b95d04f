// The runs of the program over a test hive: stand-alone with its console
// on standard error (no terminal here) or without one, ended by SIGINT or
// SIGTERM, refused for a second run of one instance name, failing with 255;
// as a service under a test notification socket, reporting running before
// the system object exists, waiting for first-time setup until SIGTERM,
// reporting a failed initialisation, with its start parameters and the
// console's switch file. The main road: a fresh stand-alone run set up,
// given a physical index with a file source while it runs, crawling,
// converting, answering a query through its pipe and shut down.

#include "DatagramTestSupport.h"
#include "InstanceClientSupport.h"
#include "ServiceConfigSupport.h"
#include "ServiceProgramSupport.h"
#include "SetupClientSupport.h"

#include "KytoServiceRun.h"
#include "KytoSystem.h"

#include <KytoInstance/ConfigHelpers.h>

#include <InstanceHelper/RequestChangeConfig.h>
#include <InstanceHelper/RequestPerformQuery.h>
#include <InstanceHelper/ResultPerformQuery.h>
#include <InstanceHelper/SourceControlRecords.h>

#include <VorskSecurity/VorskSecurityIDCache.h>

#include <VorskWindows/VorskRegistry.h>

#include <VorskLanguage/VorskStopWords.h>

#include <Platform/PipeSocket.h>
#include <Platform/SecurityIdentifier.h>
#include <Platform/Utf8.h>

#include <VorskTestSupport.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace KytoServiceNS::Testing::Runs {

using Key = VorskWindows::RegKeyW;

const std::string BASE_KEY = "SOFTWARE\\Zorvo\\Kyto\\3.50";
const std::string STARTED = "IMPORTANT: The instance is started.";
const std::string STOPPED = "IMPORTANT: The instance is stopped.";
const std::string WAITING = "NORMAL: Waiting for initial setup to be performed.";
const std::string INCOMPATIBLE = "The version of the defaults file is incompatible with this version of Zorvo Kyto.";
const std::string READY = "READY=1\nSTATUS=Running";
const std::string STOPPING = "STOPPING=1\nSTATUS=Stopping";
const std::string STATUS_STOPPED = "STATUS=Stopped";
const std::string NO_STOP_WORDS = "Cannot open stop words file";
const std::string SETUP_HOW =
    "NORMAL: To set the instance up, an administrator (root or a member of kyto-admin) sends a first-time-setup "
    "request (code 32: the index, log, converter, crawler and cache folders and the configuration folder) to the "
    "socket ";

// The variables a run reads, saved and put back.
const char* const ENVIRONMENT[] = {"KYTO_RUNTIME_DIR", "KYTO_REGISTRY_DIR", "KYTO_SYSLOG_SOCKET", "KYTO_FLAG_DIR",
                                   "TMPDIR", "NOTIFY_SOCKET", "INVOCATION_ID"};

class RunTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (const char* name : ENVIRONMENT)
            if (const char* value = std::getenv(name))
                m_Saved[name] = value;
        for (const char* name : ENVIRONMENT)
            ::unsetenv(name);
        for (const char* folder : {"run", "flags", "tmp", "Kyto Install", "Kyto Install/Instance"})
            ASSERT_EQ(::mkdir(m_Folder.File(folder).c_str(), 0700), 0) << folder;
        ::setenv("KYTO_RUNTIME_DIR", m_Folder.File("run").c_str(), 1);
        ::setenv("KYTO_REGISTRY_DIR", m_Folder.File("registry").c_str(), 1);
        ::setenv("KYTO_SYSLOG_SOCKET", m_Folder.File("syslog").c_str(), 1);
        ::setenv("KYTO_FLAG_DIR", m_Folder.File("flags").c_str(), 1);
        ::setenv("TMPDIR", m_Folder.File("tmp").c_str(), 1);
        m_Installation = m_Folder.File("Kyto Install");
        m_Defaults = m_Installation + "/Instance/Defaults.xml";
        // The installation as the build lays it out: the definitions and
        // the default instance's stop words.
        Vorsk::Testing::WriteFile(m_Defaults, Vorsk::Testing::ReadFile(KYTO_INSTANCE_DEFAULTS));
        ASSERT_EQ(::mkdir((m_Installation + "/Instance/default").c_str(), 0700), 0);
        Vorsk::Testing::WriteFile(m_Installation + "/Instance/default/StopWords.txt",
                                  Vorsk::Testing::ReadFile(std::string(KYTO_SERVICE_SHARE) +
                                                           "/Instance/default/StopWords.txt"));
        MakeHive(BASE_KEY);
    }
    void TearDown() override
    {
        for (const char* name : ENVIRONMENT)
            ::unsetenv(name);
        for (const auto& [name, value] : m_Saved)
            ::setenv(name.c_str(), value.c_str(), 1);
    }

    // The installation and the key of `instance` below `baseKey`.
    void MakeHive(const std::string& baseKey, const std::string& instance = "default") const
    {
        Key::Create(Key::LOCAL_MACHINE, Platform::WidenUtf8(baseKey) + u"\\Install", Key::OPEN_OR_CREATE)
            ->CreateWStringValue(u"InstallationPath", Platform::WidenUtf8(m_Installation));
        Key::Create(Key::LOCAL_MACHINE, Platform::WidenUtf8(baseKey) + u"\\Instance\\" + Platform::WidenUtf8(instance),
                    Key::OPEN_OR_CREATE);
    }
    // A configuration of `instance` below `baseKey`, its folders in the
    // scratch folder.
    void Configure(const std::string& baseKey = BASE_KEY, const std::string& instance = "default",
                   const std::string& version = "20040126-1") const
    {
        const std::string folder = m_Folder.File("config-" + instance);
        WriteConfiguration(folder, m_Folder.File("data-" + instance), "", version);
        Key::Create(Key::LOCAL_MACHINE, Platform::WidenUtf8(baseKey) + u"\\Instance\\" + Platform::WidenUtf8(instance),
                    Key::OPEN_OR_CREATE)
            ->GetStringValue(u"ConfigPath") = Platform::WidenUtf8(folder);
    }
    // Definitions, and a configuration, of a version the instance
    // refuses.
    void BreakDefinitions() const
    {
        Configure(BASE_KEY, "default", "20040126-2");
        std::string text = Vorsk::Testing::ReadFile(m_Defaults);
        const std::size_t version = text.find("version=\"20040126-1\"");
        ASSERT_NE(version, std::string::npos);
        text.replace(version, 20, "version=\"20040126-2\"");
        Vorsk::Testing::WriteFile(m_Defaults, text);
    }

    std::unique_ptr<ServiceProgram> Start(const std::vector<std::string>& arguments)
    {
        auto program = std::make_unique<ServiceProgram>(arguments, m_Folder.File("program" + std::to_string(++m_Runs)));
        EXPECT_TRUE(program->Started());
        return program;
    }
    // Runs the program to its end; its exit status.
    int RunToEnd(const std::vector<std::string>& arguments, std::string* errors = nullptr)
    {
        const auto program = Start(arguments);
        const int status = program->Wait();
        if (errors != nullptr)
            *errors = program->Errors();
        return status;
    }

    // Whether the first-time-setup pipe of `instance` listens.
    static bool SetupListens(const std::string& instance)
    {
        std::string socket;
        struct stat status;
        return Platform::PipeSocketPath(KytoSystem::SetupPipeName(instance), true, socket) == 0 &&
               ::stat(socket.c_str(), &status) == 0;
    }
    static bool WaitUntil(const std::function<bool()>& condition)
    {
        const auto deadline = std::chrono::steady_clock::now() + ServiceProgram::WAIT;
        while (!condition()) {
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return true;
    }
    // The datagrams of a socket until one equals `last` (or none comes in
    // time).
    static std::vector<std::string> ReceiveUntil(VorskWindows::Testing::DatagramSocket& socket, const std::string& last)
    {
        std::vector<std::string> datagrams;
        for (;;) {
            const std::string datagram = socket.Receive(static_cast<int>(ServiceProgram::WAIT.count()) * 1000);
            if (datagram.empty())
                return datagrams;
            datagrams.push_back(datagram);
            if (datagram == last)
                return datagrams;
        }
    }
    // The system log's datagrams until one holds `text`.
    static bool Logged(VorskWindows::Testing::DatagramSocket& syslog, const std::string& text)
    {
        for (;;) {
            const std::string datagram = syslog.Receive(static_cast<int>(ServiceProgram::WAIT.count()) * 1000);
            if (datagram.empty())
                return false;
            if (datagram.find(text) != std::string::npos)
                return true;
        }
    }

    Vorsk::Testing::ScratchDirectory m_Folder;
    std::string m_Installation;
    std::string m_Defaults;
    std::map<std::string, std::string> m_Saved;
    int m_Runs = 0;
};

// A client's conversation with the running instance.
void Converse(const std::string& instance)
{
    InstanceClient client(instance);
    EXPECT_NO_THROW(client.Ask(Tolvan::InstanceMessages::GetStates));
    client.End();
}

TEST_F(RunTest, StandaloneServesTheInstanceUntilInterrupted)
{
    Configure();
    VorskWindows::Testing::DatagramSocket syslog(m_Folder.File("syslog"));
    const auto program = Start({"-Standalone"});
    Converse("default");
    // No terminal: the console is the lines on standard error.
    EXPECT_TRUE(program->WaitForError(STARTED)) << program->Errors();

    // One run of an instance name at a time; the name in another case is
    // the same instance.
    std::string errors;
    EXPECT_EQ(RunToEnd({"-Standalone", "-Instance", "DEFAULT", "-Verbose"}, &errors), 255);
    EXPECT_TRUE(Logged(syslog, "The service is already running."));
    EXPECT_EQ(Vorsk::Testing::ReadFile(m_Folder.File("program2.out")), "The service is already running.\n");
    EXPECT_TRUE(program->Running());

    // The console's Ctrl+C, or an interrupt from outside.
    program->Signal(SIGINT);
    EXPECT_EQ(program->Wait(), 0);
    const std::string log = program->Errors();
    EXPECT_NE(log.find(STOPPED), std::string::npos) << log;
    EXPECT_FALSE(InstanceClient::Reachable("default"));
}

// Without a console nothing of the service log shows; another base key
// comes after -Standalone; a hang-up stops the run.
TEST_F(RunTest, StandaloneWithoutConsoleUnderAnotherKey)
{
    const std::string other = "SOFTWARE\\Kyto Tests\\Other";
    MakeHive(other, "sales");
    Configure(other, "sales");
    const auto program = Start({"-Standalone", "-Instance", "sales", "-Registry", other, "-NoConsole"});
    Converse("sales");
    // Its terminal going away ends a stand-alone run too.
    program->Signal(SIGHUP);
    EXPECT_EQ(program->Wait(), 0);
    EXPECT_EQ(program->Errors(), "");
    EXPECT_EQ(program->Output(), "");
}

TEST_F(RunTest, AFailingStandaloneRunExits255)
{
    VorskWindows::Testing::DatagramSocket syslog(m_Folder.File("syslog"));
    BreakDefinitions();
    std::string errors;
    EXPECT_EQ(RunToEnd({"-Standalone"}, &errors), 255);
    // In the process log, and shown once the console has gone.
    EXPECT_TRUE(Logged(syslog, INCOMPATIBLE));
    EXPECT_NE(errors.find(INCOMPATIBLE + "\n"), std::string::npos) << errors;
    // An instance the registry does not know.
    EXPECT_EQ(RunToEnd({"-Standalone", "-Instance", "unknown", "-NoConsole"}, &errors), 255);
    EXPECT_NE(errors.find("unknown"), std::string::npos) << errors;
}

// A stand-alone run over a fresh hive gets its folders by first-time setup
// (code 32), its instance takes a change of its configuration (code 5),
// recorded for the next commit, and the run ends with SIGINT. The main
// road (MainRoadTest) goes on to a source, a crawl and a query. The
// definitions' physical index loads the installation's stop words: no
// warning that they are missing.
TEST_F(RunTest, AFreshStandaloneRunIsSetUpAndTakesChanges)
{
    const auto program = Start({"-Standalone"});
    const std::string config = m_Folder.File("config");
    {
        const auto setup = OpenSetupClient("default");
        EXPECT_EQ(AnswerError(SendSetup(*setup, SetupRequest(m_Folder.File("data"), config))), "no error");
    }
    EXPECT_EQ(::access((config + "/last.cfg").c_str(), F_OK), 0);
    {
        InstanceClient client("default");
        Tolvan::RequestChangeConfig request;
        Tolvan::RequestChangeConfig::ChangeConfig change;
        change.Action(Tolvan::RequestChangeConfig::SetValue);
        change.Path(Tolvan::ConfigHelpers::SECTION_GLOBAL);
        change.Name(Tolvan::ConfigHelpers::MAXIMUM_RESULTS_NAME);
        change.Value(u"77");
        request.AddChange(change);
        // The fresh configuration (the definitions' default physical index
        // and collection with it) passes the instance's checks.
        EXPECT_EQ(AnswerError(client.Ask<Tolvan::ResultChangeConfig>(Tolvan::InstanceMessages::ChangeConfig, request)),
                  "no error")
            << Vorsk::Testing::ReadFile(config + "/last.cfg");
        client.End();
    }
    // Recorded for the next commit of the configuration.
    EXPECT_NE(Vorsk::Testing::ReadFile(config + "/config.trn"), "");
    program->Signal(SIGINT);
    EXPECT_EQ(program->Wait(), 0);
    const std::string log = program->Errors();
    EXPECT_NE(log.find(STARTED), std::string::npos) << log;
    EXPECT_EQ(log.find(NO_STOP_WORDS), std::string::npos) << log;
}

// The stop words the installation holds are the built-in list's.
TEST(InstallationTest, TheInstalledStopWordsAreTheBuiltInList)
{
    const VorskLanguage::StopWords installed(std::string(KYTO_SERVICE_SHARE) + "/Instance/default/StopWords.txt");
    EXPECT_FALSE(installed.UsesDefaultList());
    EXPECT_EQ(installed.Words(), VorskLanguage::StopWords().Words());
}

// On a machine where nothing was registered, a run says which key is
// missing from which file, and the commands that make it.
TEST_F(RunTest, WithoutTheKeysARunSaysWhatIsMissingAndHowToRegister)
{
    const std::string program = KYTO_SERVICE_PROGRAM;
    const auto expected = [&](const std::string& key, const std::string& registry, const std::string& instance) {
        return "The instance is not registered: the key HKEY_LOCAL_MACHINE\\" + key + " is missing from " +
               m_Folder.File(registry + "/HKEY_LOCAL_MACHINE.reg") + ". Register the service with \"" + program +
               " -Register" + instance + "\" (as root), or register into a folder of your own and run from it: \"" +
               program + " -Register" + instance + " -Registry <folder>\", then \"" + program + " -Standalone" +
               instance + " -Registry <folder>\".\n";
    };
    ::setenv("KYTO_REGISTRY_DIR", m_Folder.File("empty").c_str(), 1);
    std::string errors;
    EXPECT_EQ(RunToEnd({"-Standalone", "-NoConsole"}, &errors), 255);
    EXPECT_EQ(errors, expected(BASE_KEY, "empty", ""));
    // The key of an instance the registration did not make.
    ::setenv("KYTO_REGISTRY_DIR", m_Folder.File("registry").c_str(), 1);
    EXPECT_EQ(RunToEnd({"-Standalone", "-NoConsole", "-Instance", "unknown"}, &errors), 255);
    EXPECT_EQ(errors, expected(BASE_KEY + "\\Instance\\unknown", "registry", " -Instance unknown"));
}

// From a build folder: registered into a folder of its own, a stand-alone
// run from that folder waits for first-time setup, is set up and starts
// without a word about missing files; the registration's unit, run as the
// service, then reports ready and serves the instance.
TEST_F(RunTest, ARunFromTheFolderARegistrationWasMadeInto)
{
    const std::string folder = m_Folder.File("own");
    ::unsetenv("KYTO_REGISTRY_DIR");
    std::string errors;
    ASSERT_EQ(RunToEnd({"-Register", "-Registry", folder}, &errors), 0) << errors;
    EXPECT_NE(Vorsk::Testing::ReadFile(folder + "/KYTO3_5.service")
                  .find(" \"-Service\" \"--\" \"-Registry\" \"" + folder + "\"\n"),
              std::string::npos);
    {
        const auto program = Start({"-Standalone", "-Registry", folder});
        EXPECT_TRUE(program->WaitForError(WAITING)) << program->Errors();
        std::string socket;
        ASSERT_EQ(Platform::PipeSocketPath(KytoSystem::SetupPipeName("default"), false, socket), 0);
        EXPECT_TRUE(program->WaitForError(SETUP_HOW + socket + ".")) << program->Errors();
        {
            const auto setup = OpenSetupClient("default");
            EXPECT_EQ(AnswerError(SendSetup(*setup, SetupRequest(m_Folder.File("data"), m_Folder.File("config")))),
                      "no error");
        }
        EXPECT_TRUE(program->WaitForError(STARTED)) << program->Errors();
        program->Signal(SIGINT);
        EXPECT_EQ(program->Wait(), 0);
        const std::string log = program->Errors();
        EXPECT_EQ(log.find(NO_STOP_WORDS), std::string::npos) << log;
        EXPECT_EQ(log.find("WARNING: "), std::string::npos) << log;
    }
    VorskWindows::Testing::DatagramSocket manager(m_Folder.File("notify"));
    ::setenv("NOTIFY_SOCKET", m_Folder.File("notify").c_str(), 1);
    const auto service = Start({"-Service", "--", "-Registry", folder});
    EXPECT_EQ(manager.Receive(static_cast<int>(ServiceProgram::WAIT.count()) * 1000), READY);
    Converse("default");
    service->Signal(SIGTERM);
    EXPECT_EQ(service->Wait(), 0);
}

// Request 22 of an administrator (this test's root) stops the run.
TEST_F(RunTest, AShutdownRequestEndsTheStandaloneRun)
{
    Configure();
    const auto program = Start({"-Standalone", "-NoConsole"});
    Tolvan::ResultDefaultCommand result;
    {
        InstanceClient client("default");
        result = client.Ask(Tolvan::InstanceMessages::Shutdown);
    }
    std::u16string error;
    EXPECT_FALSE(result.GetError(error)) << Platform::NarrowToUtf8(error);
    EXPECT_EQ(program->Wait(), 0);
}

// With no configuration the service waits for first-time setup, reporting
// running from the start; SIGTERM ends the wait and the service. The
// switch file shows the service log on standard error; "-Instance" without
// a value is ignored.
TEST_F(RunTest, TheServiceWaitsForSetupUntilStopped)
{
    VorskWindows::Testing::DatagramSocket manager(m_Folder.File("notify"));
    ::setenv("NOTIFY_SOCKET", m_Folder.File("notify").c_str(), 1);
    Vorsk::Testing::WriteFile(m_Folder.File("flags/KYTO_SERVICE_SHOW_CONSOLE.FLAG"), "");
    const auto program = Start({"-Service", "--", "-NoConsole", "-Console", "-Instance"});
    EXPECT_EQ(manager.Receive(static_cast<int>(ServiceProgram::WAIT.count()) * 1000), READY);
    EXPECT_TRUE(WaitUntil([] { return SetupListens("default"); }));
    EXPECT_TRUE(program->WaitForError(WAITING)) << program->Errors();
    // Where and how to set it up.
    std::string socket;
    ASSERT_EQ(Platform::PipeSocketPath(KytoSystem::SetupPipeName("default"), false, socket), 0);
    EXPECT_TRUE(program->WaitForError(SETUP_HOW + socket + ".")) << program->Errors();

    program->Signal(SIGTERM);
    EXPECT_EQ(program->Wait(), 0);
    EXPECT_EQ(ReceiveUntil(manager, STATUS_STOPPED), (std::vector<std::string>{STOPPING, STOPPING, STATUS_STOPPED}));
    EXPECT_FALSE(SetupListens("default"));
}

// The service reports running before it makes the system object, and a
// system object that cannot be made or started ends the service with
// exit status 1 (its status code is 1066).
TEST_F(RunTest, TheServiceReportsAFailedStart)
{
    VorskWindows::Testing::DatagramSocket syslog(m_Folder.File("syslog"));
    VorskWindows::Testing::DatagramSocket manager(m_Folder.File("notify"));
    ::setenv("NOTIFY_SOCKET", m_Folder.File("notify").c_str(), 1);
    BreakDefinitions();
    for (const auto& [arguments, logged] : std::vector<std::pair<std::vector<std::string>, std::string>>{
             {{"-Service"}, INCOMPATIBLE},
             {{"-Service", "--", "-instance", "unknown"}, "unknown"}}) {
        SCOPED_TRACE(logged);
        std::string errors;
        EXPECT_EQ(RunToEnd(arguments, &errors), 1);
        EXPECT_EQ(ReceiveUntil(manager, STATUS_STOPPED), (std::vector<std::string>{READY, STOPPING, STATUS_STOPPED}));
        EXPECT_TRUE(Logged(syslog, logged));
        // No switch file: no console.
        EXPECT_EQ(errors, "");
    }
}

// The status code itself, which the exit status cannot carry.
TEST_F(RunTest, AFailedStartIsTheServiceSpecificError)
{
    VorskWindows::Testing::DatagramSocket manager(m_Folder.File("notify"));
    ::setenv("NOTIFY_SOCKET", m_Folder.File("notify").c_str(), 1);
    KytoService failing(false, false, "unknown", BASE_KEY, {});
    EXPECT_EQ(failing.Run(), KytoService::ERROR_SERVICE_SPECIFIC_ERROR);
    EXPECT_EQ(KytoService::ERROR_SERVICE_SPECIFIC_ERROR, 1066);
    EXPECT_EQ(ReceiveUntil(manager, STATUS_STOPPED), (std::vector<std::string>{READY, STOPPING, STATUS_STOPPED}));
    // Stand-alone the same failure is -1.
    KytoService standalone(true, false, "unknown", BASE_KEY, {});
    EXPECT_EQ(standalone.Run(), KytoService::STANDALONE_FAILED);
}

// Started from a command line, not by the service manager: nothing to do.
TEST_F(RunTest, TheServiceNeedsTheServiceManager)
{
    Configure();
    std::string errors;
    EXPECT_EQ(RunToEnd({"-Service"}, &errors), 0);
    EXPECT_EQ(errors, "");
    EXPECT_FALSE(InstanceClient::Reachable("default"));
}

// ---- The main road ----

const char PAGES[] = "/usr/share/doc/python3.11/html";
// Two folders of pages, some forty in all: enough for a real crawl, few
// enough for a loaded machine.
const char* const PAGE_FOLDERS[] = {"tutorial", "howto"};
// The page whose title holds the word the query asks for.
const char TITLED_PAGE[] = "tutorial/appetite.html";
const char16_t TITLE_WORD[] = u"Whetting";
// As root the conversion module runs under this account.
const char MODULE_ACCOUNT[] = "nobody";

using Change = Tolvan::RequestChangeConfig::ChangeConfig;

// A section as an administration tool creates it with code 5: the section,
// its values, then its subsections. A section that the definitions' default
// instances make with its parent is not created again: it takes its values
// and subsections.
struct NewSection {
    std::u16string Name;
    std::u16string Type;
    std::vector<std::pair<std::u16string, std::u16string>> Values;
    std::vector<NewSection> Sections;
    bool MadeWithParent = false;
};

void AddCreation(Tolvan::RequestChangeConfig& request, const std::u16string& path, const NewSection& section)
{
    if (!section.MadeWithParent) {
        Change create;
        create.Action(Tolvan::RequestChangeConfig::CreateSection);
        create.Path(path);
        create.Name(section.Name);
        create.Type(section.Type);
        request.AddChange(create);
    }
    const std::u16string own = path + u"/" + section.Name;
    for (const auto& [name, text] : section.Values) {
        Change value;
        value.Action(Tolvan::RequestChangeConfig::CreateValue);
        value.Path(own);
        value.Name(name);
        value.Value(text);
        request.AddChange(value);
    }
    for (const NewSection& child : section.Sections)
        AddCreation(request, own, child);
}

// The run of the program as a machine runs it: a runtime folder that the
// conversion module's account can reach (its own folder is made beside
// it), the module's account, and its temporary folder, the cache, given to
// that account.
class MainRoadTest : public RunTest {
protected:
    void SetUp() override
    {
        RunTest::SetUp();
        if (!std::filesystem::is_directory(PAGES))
            GTEST_SKIP() << "no pages in " << PAGES;
        char pattern[] = "/tmp/kyto-service-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        m_Runtime = pattern;
        ::chmod(m_Runtime.c_str(), 0755);
        ::setenv("KYTO_RUNTIME_DIR", m_Runtime.c_str(), 1);
        if (::geteuid() == 0)
            ::setenv("KYTO_CONVERT_USER", MODULE_ACCOUNT, 1);
        m_Share = m_Folder.File("share");
        std::filesystem::create_directory(m_Share);
        for (const char* folder : PAGE_FOLDERS) {
            std::filesystem::create_directory(m_Share + "/" + folder);
            for (const auto& entry : std::filesystem::directory_iterator(std::string(PAGES) + "/" + folder))
                if (entry.path().extension() == ".html")
                    std::filesystem::copy_file(entry.path(),
                                               m_Share + "/" + folder + "/" + entry.path().filename().string());
        }
    }
    void TearDown() override
    {
        ::unsetenv("KYTO_CONVERT_USER");
        if (!m_Runtime.empty())
            std::system(("rm -rf '" + m_Runtime + "' '" + m_Runtime + "'-convert-*").c_str());
        RunTest::TearDown();
    }

    // How the instance names this test's account: domain, backslash, user.
    static std::u16string OwnAccount()
    {
        const Platform::SidBytes sid = Platform::UserSid(::geteuid());
        const VorskSecurity::SecurityIDPtr user =
            VorskSecurity::SecurityIDCache::CreateSecurityIDFromPSID(sid.data(), sid.size());
        return user->GetDomain() + u"\\" + user->GetName();
    }

    // Physical index 3 with one mirror of one slice, and its collection
    // "Docs", which this test's account may search, holding a file source
    // over the share. The collection is the default one that comes with
    // the collections of a new physical index; the source keeps the
    // default document types that come with its own.
    NewSection PhysicalIndex() const
    {
        const std::u16string share = Platform::WidenUtf8("file://" + m_Share + "/");
        const NewSection source{
            u"1",
            u"Source",
            {{u"Name", u"Pages"}, {u"SchemeType", u"files"}, {u"Recursive", u"true"}, {u"IndexSecurity", u"false"}},
            {{u"StartingAddresses", u"", {}, {{u"1", u"StartingAddress", {{u"Address", share}}, {}}}},
             {u"AddressPatterns",
              u"",
              {},
              {{u"1", u"AddressPattern", {{u"Expression", share + u"*"}, {u"Allowed", u"true"}}, {}}}},
             {u"DocumentTypes", u"", {}, {}},
             {u"Fields", u"", {}, {}}}};
        const NewSection slice{
            u"1", u"Slice", {{u"Name", u"Slice 1"}, {u"IndexFilesPath", Platform::WidenUtf8(m_Folder.File("slice"))}}, {}};
        NewSection collection{u"1",
                              u"Collection",
                              {{u"Name", u"Docs"}, {u"AllowedUsers", OwnAccount()}},
                              {{u"Sources", u"", {}, {source}}}};
        collection.MadeWithParent = true;
        return {u"3",
                u"PhysicalIndex",
                {{u"Name", u"Documentation"}},
                {{u"Mirrors", u"", {}, {{u"1", u"Mirror", {{u"Name", u"Mirror 1"}}, {{u"Slices", u"", {}, {slice}}}}}},
                 {u"Collections", u"", {}, {collection}},
                 {u"FieldAliases", u"", {}, {}},
                 {u"FixedResults", u"", {}, {}}}};
    }

    // The addresses the query for TITLE_WORD finds in "Docs", once the
    // instance has committed what it indexed.
    static std::vector<std::string> Answer(InstanceClient& client)
    {
        EXPECT_EQ(AnswerError(client.Ask(Tolvan::InstanceMessages::FlushAllDocuments)), "no error");
        Tolvan::RequestPerformQuery request;
        request.Expression(TITLE_WORD);
        request.Collections({u"Docs"});
        request.NumberOfResult(100);
        request.PhysicalIndexID(3);
        const auto result =
            client.Ask<Tolvan::ResultPerformQueryReader>(Tolvan::InstanceMessages::PerformQuery, request);
        EXPECT_EQ(AnswerError(result), "no error");
        std::vector<std::string> addresses;
        for (const Tolvan::QueryResultPtr& entry : result.GetResultsV())
            addresses.push_back(entry->Document.GetURI());
        return addresses;
    }

    std::string m_Runtime;
    std::string m_Share;
};

// A fresh stand-alone run gets its folders by first-time setup (code 32)
// and, while it runs, a physical index with a collection and a file source
// over pages of the Python documentation (code 5), which the configuration
// visitors start in the container, the dispatcher and the crawlers. A
// refresh of the source (code 6) crawls, converts and indexes the pages; a
// query through the pipe (code 1005) finds a page by a word of its title;
// an administrator's shutdown request (code 22) ends the run cleanly.
TEST_F(MainRoadTest, AFreshRunIndexesAFileSourceAndFindsAPageByItsTitle)
{
    const std::string config = m_Folder.File("config");
    const auto program = Start({"-Standalone"});
    {
        const auto setup = OpenSetupClient("default");
        Tolvan::RequestFirstTimeSetup request = SetupRequest(m_Folder.File("data"), config);
        ASSERT_EQ(AnswerError(SendSetup(*setup, request)), "no error");
    }
    InstanceClient client("default");
    {
        Tolvan::RequestChangeConfig request;
        AddCreation(request, Tolvan::ConfigHelpers::SECTION_PHYSICAL_INDEXES, PhysicalIndex());
        ASSERT_EQ(AnswerError(client.Ask<Tolvan::ResultChangeConfig>(Tolvan::InstanceMessages::ChangeConfig, request)),
                  "no error")
            << Vorsk::Testing::ReadFile(config + "/last.cfg");
    }
    EXPECT_TRUE(program->WaitForError("NORMAL: Documentation index started.")) << program->Errors();
    // A new source waits for its schedule or an administrator.
    {
        Tolvan::RequestRefreshSource request;
        request.SourceID(Tolvan::ConfigHelpers::SourcePath(Tolvan::SourceKey(3, 1, 1)));
        EXPECT_EQ(AnswerError(client.Ask(Tolvan::InstanceMessages::RefreshSource, request)), "no error");
    }
    // Generous, for a loaded machine: the crawl takes a few seconds.
    const std::string page = "file://" + m_Share + "/" + TITLED_PAGE;
    std::vector<std::string> answer;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    for (;;) {
        answer = Answer(client);
        if (std::find(answer.begin(), answer.end(), page) != answer.end() ||
            std::chrono::steady_clock::now() > deadline)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    EXPECT_NE(std::find(answer.begin(), answer.end(), page), answer.end())
        << answer.size() << " pages found\n" << program->Errors();

    // This test runs as root: an administrator. The instance's stop ends
    // the conversation.
    EXPECT_EQ(AnswerError(client.Ask(Tolvan::InstanceMessages::Shutdown)), "no error");
    EXPECT_EQ(program->Wait(), 0);
    const std::string log = program->Errors();
    EXPECT_NE(log.find(STOPPED), std::string::npos) << log;
    EXPECT_EQ(log.find("FATAL: "), std::string::npos) << log;
}

} // namespace KytoServiceNS::Testing::Runs
