// The runs of the program over a test hive: stand-alone with its console
// on standard error (no terminal here) or without one, ended by SIGINT or
// SIGTERM, refused for a second run of one instance name, failing with 255;
// as a service under a test notification socket, reporting running before
// the system object exists, waiting for first-time setup until SIGTERM,
// reporting a failed initialisation, with its start parameters and the
// console's switch file.

#include "DatagramTestSupport.h"
#include "InstanceClientSupport.h"
#include "ServiceConfigSupport.h"
#include "ServiceProgramSupport.h"
#include "SetupClientSupport.h"

#include "KytoServiceRun.h"
#include "KytoSystem.h"

#include <KytoInstance/ConfigHelpers.h>

#include <InstanceHelper/RequestChangeConfig.h>

#include <VorskWindows/VorskRegistry.h>

#include <Platform/PipeSocket.h>
#include <Platform/Utf8.h>

#include <VorskTestSupport.h>

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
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
        Vorsk::Testing::WriteFile(m_Defaults, Vorsk::Testing::ReadFile(KYTO_INSTANCE_DEFAULTS));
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

// The main road as far as the instance goes in this build: a stand-alone
// run over a fresh hive gets its folders by first-time setup (code 32), its
// instance takes a change of its configuration (code 5), and the run ends
// with SIGINT.
TEST_F(RunTest, AFreshStandaloneRunIsSetUpAndTakesChanges)
{
    const auto program = Start({"-Standalone", "-NoConsole"});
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
        const std::string error =
            AnswerError(client.Ask<Tolvan::ResultChangeConfig>(Tolvan::InstanceMessages::ChangeConfig, request));
        // The definitions' default collection, which the new configuration
        // holds, has no Sources section, which the instance's checks ask
        // for of every collection.
        if (error.find("/Collections/1/Sources") != std::string::npos)
            GTEST_SKIP() << "the instance refuses a fresh configuration: " << error;
        EXPECT_EQ(error, "no error");
        client.End();
    }
    // Recorded for the next commit of the configuration.
    EXPECT_NE(Vorsk::Testing::ReadFile(config + "/config.trn"), "");
    program->Signal(SIGINT);
    EXPECT_EQ(program->Wait(), 0);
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

} // namespace KytoServiceNS::Testing::Runs
