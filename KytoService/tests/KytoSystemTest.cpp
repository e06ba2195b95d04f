// The system object over a test hive: its paths, the wait for first-time
// setup and its end, who may run setup, every answer of the setup pipe,
// the first configuration, the creation of the instance (by a stand-in
// factory, and the real instance answering on its pipe) and the
// notifications it installs and puts back.

#include "KytoNotifications.h"
#include "KytoProcessLog.h"
#include "KytoSystem.h"

#include "InstanceClientSupport.h"
#include "PipeTestSupport.h"
#include "ProcessSyslogSupport.h"
#include "ServiceConfigSupport.h"
#include "SetupClientSupport.h"
#include "ServiceTestSupport.h"

#include <KytoInstance/ConfigHelpers.h>

#include <InstanceHelper/InstanceMessages.h>
#include <InstanceHelper/RequestFirstTimeSetup.h>
#include <InstanceHelper/ResultDefaultCommand.h>

#include <VorskWindows/VorskNTNetwork.h>
#include <VorskWindows/VorskRegistry.h>

#include <VorskSecurity/VorskNetworkSecurity.h>

#include <VorskConfig/VorskXMLConfigFile.h>
#include <VorskThread/VorskEventSemaphore.h>

#include <VorskBase/VorskBinaryStream.h>

#include <Platform/Credentials.h>
#include <Platform/Logon.h>
#include <Platform/PipeSocket.h>
#include <Platform/Utf8.h>

#include <VorskTestSupport.h>

#include <gtest/gtest.h>

#include <atomic>
#include <algorithm>
#include <chrono>
#include <dirent.h>
#include <mutex>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace KytoServiceNS::Testing {

using CH = Tolvan::ConfigHelpers;
using Key = VorskWindows::RegKeyW;
using VorskWindows::ServiceTesting::RecordingLog;

// KytoSystem is given this path, and Install() and InstanceKey() append their subkeys to the same
// constant, so the object under test reads the values these helpers write.
const std::string BASE_KEY = "SOFTWARE\\Zorvo\\Kyto\\3.50";
// The literal does not fit a signed 32-bit integer, so it is cast: 0x80070005 becomes -2147024891,
// the form in which GetCode() is compared.
constexpr std::int32_t ACCESS_DENIED = static_cast<std::int32_t>(0x80070005);
constexpr std::int32_t FAILED = static_cast<std::int32_t>(0x80004005);
// StartInBackground waits for this exact text in the service log, so a change of the logged
// wording makes the tests that use it fail there.
const std::string WAITING = "Waiting for initial setup to be performed.";
const std::string ALREADY_AN_INDEX = "There is already a Zorvo Kyto index at the specified location.";
const std::string DENIED = "The access is denied. The initial setup can only be performed by the user who runs the "
                           "service or a local administrator.";

// The accounts of these tests: root, alice in the admin group, bob.
const char PASSWD[] = "root:x:0:0:root:/root:/bin/sh\n"
                      "alice:x:1000:1000::/home/alice:/bin/sh\n"
                      "bob:x:1001:1001::/home/bob:/bin/sh\n"
                      "nobody:x:65534:65534::/nonexistent:/bin/false\n";
// Alice belongs to the admin group through its member list, not through her passwd line, which
// gives 1000 as her primary group.
const char GROUP[] = "root:x:0:\nalice:x:1000:\nbob:x:1001:\nkyto-admin:x:1500:alice\nnogroup:x:65534:\n";
// Must stay equal to the id of kyto-admin in GROUP: the socket's group and the allowed caller are
// both checked against it.
constexpr std::uint32_t ADMIN_GID = 1500;

// What a pipe caller with these credentials presents.
std::vector<VorskSecurity::NetworkID> IdentitiesOf(const Platform::Credentials& credentials)
{
    using VorskSecurity::NetworkSecurity;
    // Collects the group SIDs first, then the user's own, and converts the whole list at once,
    // because IsSetupAllowed judges a caller by one list of identities.
    VorskSecurity::SecurityIDList identifiers;
    NetworkSecurity::GetGroupsSIDs(*NetworkSecurity::GetGroupsToken(credentials), identifiers);
    identifiers.push_back(NetworkSecurity::GetUserSID(*NetworkSecurity::GetUserToken(credentials)));
    std::vector<VorskSecurity::NetworkID> identities;
    // The SIDs become network identities in the name of the local computer.
    VorskSecurity::NetworkID::ConvertSIDsToNetworkIDs(identifiers, identities,
                                                      VorskWindows::NTNetwork::GetLocalComputerName());
    return identities;
}

// The instance the stand-in factory makes.
class InstanceStandIn : public Vorsk::RefCounted {
public:
    explicit InstanceStandIn(std::atomic<int>& released) : m_Released(released) {}
    // Counting in the destructor lets a test see the moment at which the system object gives up
    // its last reference to the instance.
    ~InstanceStandIn() override { ++m_Released; }

private:
    std::atomic<int>& m_Released;
};

// Gives each test its own registry, account files and installation folder, with a recording log on
// the service side and one on the process side. A test fills the registry, makes the system
// object, and runs Start either directly, when a configuration exists, or on m_Runner, when Start
// has to wait for a setup request. The factory, the runner and the test share m_Arguments and
// m_StartError under m_Lock.
class SystemTest : public VorskWindows::Testing::PipeTest {
protected:
    void SetUp() override
    {
        PipeTest::SetUp();
        ::setenv("KYTO_REGISTRY_DIR", m_Folder.File("registry").c_str(), 1);
        ProcessSyslogPath();
        ::setenv("KYTO_ACCOUNT_FILES", m_Folder.Path().c_str(), 1);
        // KYTO_ACCOUNT_FILES names the folder, so the two files in it must be called passwd and
        // group.
        m_Folder.Create("passwd", PASSWD);
        m_Folder.Create("group", GROUP);
        m_Installation = m_Folder.File("Kyto Install");
        ASSERT_EQ(::mkdir(m_Installation.c_str(), 0755), 0);
        ASSERT_EQ(::mkdir((m_Installation + "/Instance").c_str(), 0755), 0);
        // A copy, so that a test can overwrite the definitions without touching the ones the build
        // supplies.
        Vorsk::Testing::WriteFile(m_Installation + "/Instance/Defaults.xml",
                                  Vorsk::Testing::ReadFile(KYTO_INSTANCE_DEFAULTS));
        // The constructor of KytoSystem throws without this value, so it has to be there before
        // MakeSystem.
        Install()->CreateWStringValue(u"InstallationPath", Platform::WidenUtf8(m_Installation));
        // The instance's key must exist too, but ConfigPath is left out on purpose: making the
        // system object adds it as an empty text.
        Key::Create(Key::LOCAL_MACHINE, Platform::WidenUtf8(BASE_KEY) + u"\\Instance\\default", Key::OPEN_OR_CREATE);
        // The process log outlives a single test, so TearDown has to take this recorder out again.
        ProcessLog()->AddLog(m_ProcessLog);
    }
    void TearDown() override
    {
        // A test may end while Start is still waiting for a setup. Posting the stop event ends
        // that wait; without it join would hang, and destroying a thread that is still joinable
        // would terminate the program. After JoinStart the thread is no longer joinable and this
        // step is skipped.
        if (m_Runner.joinable()) {
            m_Stop.Post();
            m_Runner.join();
        }
        // Dropped only after the join, since the runner calls Start on this object, and before the
        // process log and the registry folder are taken away.
        m_System = nullptr;
        ProcessLog()->RemoveLog(m_ProcessLog);
        for (const char* name : {"KYTO_REGISTRY_DIR", "KYTO_ACCOUNT_FILES"})
            ::unsetenv(name);
        PipeTest::TearDown();
    }

    static Vorsk::SmartPtr<Key> Install()
    {
        return Key::Create(Key::LOCAL_MACHINE, Platform::WidenUtf8(BASE_KEY) + u"\\Install", Key::OPEN_OR_CREATE);
    }
    // Opens or creates, so a call after Delete brings the key back. A test of the missing key must
    // therefore go straight on to MakeSystem.
    static Vorsk::SmartPtr<Key> InstanceKey()
    {
        return Key::Create(Key::LOCAL_MACHINE, Platform::WidenUtf8(BASE_KEY) + u"\\Instance\\default",
                           Key::OPEN_OR_CREATE);
    }
    // Reads the registry afresh on each call, so it shows what a setup has stored and not what the
    // system object remembers.
    static std::string ConfigPath() { return InstanceKey()->GetStringValue(u"ConfigPath"); }

    // Makes the system object; its factory fails while `m_Failures` > 0.
    void MakeSystem()
    {
        // The new object is complete before the assignment releases the old one. If the
        // constructor throws, m_System keeps the object it had.
        m_System = new KytoSystem("default", BASE_KEY, &m_Stop, m_ServiceLog,
                                  [this](const KytoInstanceArguments& arguments) -> Vorsk::SmartPtr<Vorsk::RefCounted> {
                                      // The factory runs on the thread that calls Start, which may
                                      // be m_Runner, while the test reads the list through
                                      // Arguments().
                                      std::lock_guard<std::mutex> hold(m_Lock);
                                      // Recorded before the failure check, so a call that fails
                                      // counts too: one failure followed by one success leaves two
                                      // entries.
                                      m_Arguments.push_back(arguments);
                                      if (m_Failures > 0) {
                                          // Each failing call uses up one failure, so with
                                          // m_Failures = 1 the first call throws and the second
                                          // makes an instance.
                                          --m_Failures;
                                          throw KytoServiceException(u"The instance cannot start.");
                                      }
                                      return new InstanceStandIn(m_Released);
                                  });
    }
    // Makes the system object with the real instance.
    void MakeRealSystem() { m_System = new KytoSystem("default", BASE_KEY, &m_Stop, m_ServiceLog); }
    // Runs Start on a thread of its own; its error text, if any, is kept.
    void StartInBackground()
    {
        // Start does not return while it waits for a setup, so it needs a thread of its own for
        // the test to act as the client.
        m_Runner = std::thread([this] {
            try {
                m_System->Start();
            } catch (const Vorsk::BaseException& error) {
                // The error is kept because an exception that leaves a thread's function
                // terminates the program; JoinStart then reports it.
                std::lock_guard<std::mutex> hold(m_Lock);
                m_StartError = error.WhatUtf8();
            }
        });
        // Returns once the wait is announced. The socket may open a moment later, so a test that
        // looks at the file itself has to poll for it.
        ASSERT_TRUE(ServiceLog().WaitFor(WAITING));
    }
    void JoinStart()
    {
        // Returns when Start does, after a successful setup or the stop event; a refused request
        // does not end it. Once joined, m_StartError can be read without the lock.
        m_Runner.join();
        EXPECT_EQ(m_StartError, "");
    }

    Vorsk::SmartPtr<VorskWindows::ClientNamedPipe> Connect() const
    {
        Vorsk::SmartPtr<VorskWindows::ClientNamedPipe> pipe = VorskWindows::Testing::OpenClient(KytoSystem::SetupPipeName("default"));
        pipe->Initialize(false, u"setup test");
        return pipe;
    }
    // The data folder is the same for each request and only the configuration folder varies, so
    // the paths in the written configuration can be predicted.
    Tolvan::RequestFirstTimeSetup Request(const std::string& configFolder) const
    {
        return SetupRequest(m_Folder.File("data"), configFolder);
    }
    static Tolvan::ResultDefaultCommand Send(VorskWindows::ClientNamedPipe& pipe,
                                             const Tolvan::RequestFirstTimeSetup& request)
    {
        return SendSetup(pipe, request);
    }

    // The cast holds because both log members are created as RecordingLog and are not replaced.
    RecordingLog& ServiceLog() { return static_cast<RecordingLog&>(*m_ServiceLog); }
    RecordingLog& ProcessLines() { return static_cast<RecordingLog&>(*m_ProcessLog); }
    // Returns a copy made under the lock, so the caller can go through it while the factory may
    // still add to the list.
    std::vector<KytoInstanceArguments> Arguments()
    {
        std::lock_guard<std::mutex> hold(m_Lock);
        return m_Arguments;
    }
    static bool Exists(const std::string& path) { return ::access(path.c_str(), F_OK) == 0; }
    static bool IsDirectory(const std::string& path)
    {
        struct stat status;
        return ::stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
    }
    // A client's conversation with the running instance: requests are
    // answered, one after the other, on one connection.
    static void Converse()
    {
        InstanceClient client("default");
        // The contents of the answers are not looked at: it counts that both requests are answered
        // without an exception.
        EXPECT_NO_THROW(client.Ask(Tolvan::InstanceMessages::GetStates));
        EXPECT_NO_THROW(client.Ask(Tolvan::InstanceMessages::RetrieveServiceDomainUser));
        client.End();
    }

    Vorsk::Testing::ScratchDirectory m_Folder;
    std::string m_Installation;
    // The system object gets the address of this event, so it is declared before m_System and is
    // destroyed after it.
    VorskThread::EventSemaphore m_Stop{true, false};
    Vorsk::SmartPtr<Vorsk::LogCallInterface> m_ServiceLog{new RecordingLog};
    Vorsk::SmartPtr<Vorsk::LogCallInterface> m_ProcessLog{new RecordingLog};
    Vorsk::SmartPtr<KytoSystem> m_System;
    std::thread m_Runner;
    std::mutex m_Lock;
    std::string m_StartError;
    std::vector<KytoInstanceArguments> m_Arguments;
    // How many of the next factory calls are to fail; set it before the request or the Start that
    // leads to the call.
    int m_Failures = 0;
    // Atomic because the last reference to an instance need not be dropped on the thread that
    // reads the count.
    std::atomic<int> m_Released{0};
};

TEST_F(SystemTest, PathsFromTheRegistry)
{
    // Joined with "/"; the dump folder ends with a separator.
    const KytoSystemPaths paths = MakeSystemPaths("/opt/kyto", nullptr, "/etc/kyto/sales", "sales");
    // The null pointer means that no dump folder is stored, so the folder is derived from the
    // installation path.
    EXPECT_EQ(paths.dumpFolder, "/opt/kyto/CoreDumps/");
    EXPECT_EQ(paths.defaultsDocument, "/opt/kyto/Instance/Defaults.xml");
    // The instance's name is part of the paths below the installation, while the configuration
    // files lie directly in the configuration folder, whatever the name.
    EXPECT_EQ(paths.stopWordsFile, "/opt/kyto/Instance/sales/StopWords.txt");
    EXPECT_EQ(paths.highlightHeaderFile, "/opt/kyto/Instance/sales/HighlightResultHeader.htm");
    EXPECT_EQ(paths.currentConfigFile, "/etc/kyto/sales/current.cfg");
    EXPECT_EQ(paths.lastConfigFile, "/etc/kyto/sales/last.cfg");
    // A separator at the end of the folder is not doubled: "/etc/kyto/" gives
    // "/etc/kyto/last.cfg".
    EXPECT_EQ(MakeSystemPaths("/opt/kyto", nullptr, "/etc/kyto/", "x").lastConfigFile, "/etc/kyto/last.cfg");
    // A stored dump folder gets a separator only if it lacks one, and a backslash counts as one:
    // "/var/dumps" gains a "/", while "D:\dumps\" stays as it is.
    for (const auto& [stored, folder] : std::vector<std::pair<std::string, std::string>>{
             {"/var/dumps", "/var/dumps/"}, {"/var/dumps/", "/var/dumps/"}, {"D:\\dumps\\", "D:\\dumps\\"}})
        EXPECT_EQ(MakeSystemPaths("/opt/kyto", &stored, "", "x").dumpFolder, folder) << stored;

    // A fresh instance key gets an empty ConfigPath; paths of any script
    // survive the registry.
    const std::string configFolder = m_Folder.File("\xd0\x9a\xd0\xbe\xd0\xbd\xd1\x84\xd0\xb8\xd0\xb3");
    MakeSystem();
    EXPECT_EQ(ConfigPath(), "");
    EXPECT_EQ(m_System->Paths().installationPath, m_Installation);
    EXPECT_EQ(m_System->Paths().dumpFolder, m_Installation + "/CoreDumps/");
    // Assigning to the returned value writes it to the registry. The path goes in as wide text and
    // must come back as the same UTF-8 bytes.
    InstanceKey()->GetStringValue(u"ConfigPath") = Platform::WidenUtf8(configFolder);
    Install()->CreateDWORDValue(u"CoreDumpPath", 7);  // unreadable as a text: the default
    // The registry is read when the object is made, so each change needs a new object before it
    // shows in Paths().
    MakeSystem();
    EXPECT_EQ(m_System->Paths().configPath, configFolder);
    EXPECT_EQ(m_System->Paths().lastConfigFile, configFolder + "/last.cfg");
    EXPECT_EQ(m_System->Paths().dumpFolder, m_Installation + "/CoreDumps/");
    Install()->CreateWStringValue(u"CoreDumpPath", u"/srv/dumps");
    MakeSystem();
    EXPECT_EQ(m_System->Paths().dumpFolder, "/srv/dumps/");

    // What must be there.
    Install()->CreateDWORDValue(u"InstallationPath", 1);
    // Unlike CoreDumpPath, the installation path has no default, so a value of the wrong type is
    // an error just as a missing one is.
    EXPECT_THROW(MakeSystem(), VorskWindows::RegistryException);
    Install()->DeleteValue(u"InstallationPath");
    EXPECT_THROW(MakeSystem(), VorskWindows::RegistryException);
    // Put back so that the next exception can come only from the missing instance key.
    Install()->CreateWStringValue(u"InstallationPath", Platform::WidenUtf8(m_Installation));
    InstanceKey()->Delete();
    EXPECT_THROW(MakeSystem(), VorskWindows::RegistryException);
}

TEST_F(SystemTest, SetupIsForTheServiceAccountAndAdministrators)
{
    MakeSystem();
    // The process's user (root here), a member of the admin group, another
    // account.
    const struct {
        // User, primary group and further groups. The last case gives bob alice's own group, 1000:
        // sharing a group with an administrator is not enough, it has to be the admin group
        // itself.
        Platform::Credentials caller;
        bool allowed;
    } cases[] = {
        {{::geteuid(), ::getegid(), {}}, true},
        {{1000, 1000, {ADMIN_GID}}, true},
        {{1001, 1001, {}}, false},
        {{1001, 1001, {1000}}, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(m_System->IsSetupAllowed(IdentitiesOf(c.caller)), c.allowed) << c.caller.uid;
    // A caller who presents no identity at all is refused.
    EXPECT_FALSE(m_System->IsSetupAllowed({}));
}

TEST_F(SystemTest, AFreshInstallationWaitsForSetupUntilTheStop)
{
    MakeSystem();
    StartInBackground();
    EXPECT_EQ(ServiceLog().Severities().front(), Vorsk::LogEntryCallInterface::NORMAL);

    // The socket: the service's user and the admin group only.
    std::string socket;
    ASSERT_EQ(Platform::PipeSocketPath(KytoSystem::SetupPipeName("default"), true, socket), 0);
    struct stat status;
    // The listener opens (and gets its group) just after the line is logged.
    const auto ready = [&] {
        // The group is awaited only as root, because another user cannot in general hand a file to
        // a group it is not in.
        return ::stat(socket.c_str(), &status) == 0 && (::geteuid() != 0 || status.st_gid == ADMIN_GID);
    };
    // Waits ten seconds at most (1000 times 10 ms). The loop itself reports nothing; the checks
    // after it fail if the socket never became ready.
    for (int attempt = 0; attempt < 1000 && !ready(); ++attempt)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_EQ(::stat(socket.c_str(), &status), 0);
    // The mask removes the file type bits, leaving read and write for owner and group and nothing
    // for others.
    EXPECT_EQ(status.st_mode & 0777, 0660u);
    if (::geteuid() == 0) {
        EXPECT_EQ(status.st_gid, ADMIN_GID);
        // The attempt by another account needs the setpriv tool and is left out where the shell
        // does not find it.
        if (std::system("command -v setpriv >/dev/null 2>&1") == 0) {
            // Runs the client as user and group 65534 with the further groups cleared, so that it
            // has none of root's groups left. Its error output is redirected because the refusal
            // is looked for in the text.
            const std::string output = Vorsk::Testing::CommandOutput(
                std::string("setpriv --reuid=65534 --regid=65534 --clear-groups '") + VORSK_PIPE_TEST_CLIENT + "' '" +
                KytoSystem::SetupPipeName("default") + "' 0 2>&1");
            EXPECT_NE(output.find("Permission denied"), std::string::npos) << output;
        }
    }

    // The stop event ends the wait: no instance, no error.
    m_Stop.Post();
    JoinStart();
    EXPECT_FALSE(m_System->HasInstance());
    EXPECT_TRUE(Arguments().empty());
    EXPECT_EQ(ConfigPath(), "");
}

TEST_F(SystemTest, ACallerWhoMayNotRunSetupChangesNothing)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "declaring another account's identities needs root";
    MakeSystem();
    StartInBackground();
    // Root declares bob's identities: the pipe takes them from an
    // authorised impersonator.
    VorskWindows::ServerNamedPipe::SetAuthorisedImpersonators({});
    Vorsk::SmartPtr<VorskWindows::ClientNamedPipe> pipe =
        VorskWindows::Testing::OpenClient(KytoSystem::SetupPipeName("default"));
    // Only Initialize runs as bob. The thread turns back to root at once, so the rest of the test
    // is not limited by bob's rights.
    ASSERT_EQ(Platform::ImpersonateOnThread(Platform::Credentials{1001, 1001, {}}), 0);
    pipe->Initialize(true, u"as bob");
    ASSERT_EQ(Platform::RevertThreadToSelf(), 0);

    const std::string folder = m_Folder.File("config");
    const Tolvan::ResultDefaultCommand refused = Send(*pipe, Request(folder));
    EXPECT_EQ(AnswerError(refused), DENIED);
    EXPECT_EQ(refused.GetCode(), ACCESS_DENIED);
    // The refusal comes before any effect: no path is stored, no folder is made and the factory is
    // not called.
    EXPECT_EQ(ConfigPath(), "");
    EXPECT_FALSE(Exists(folder));
    // The connection stays: another request gets the same answer.
    EXPECT_EQ(Send(*pipe, Request(folder)).GetCode(), ACCESS_DENIED);
    // Start is still waiting here; TearDown posts the stop event and joins the thread.
    EXPECT_TRUE(Arguments().empty());
}

TEST_F(SystemTest, RefusedRequestsKeepTheWaitGoing)
{
    MakeSystem();
    StartInBackground();
    Vorsk::SmartPtr<VorskWindows::ClientNamedPipe> pipe = Connect();

    // A folder that holds a configuration file already.
    for (const char* file : {"last.cfg", "current.cfg"}) {
        // Each round has a folder with just one of the two files, which shows that either is
        // enough for a refusal.
        const std::string folder = m_Folder.File(std::string("index with ") + file);
        ASSERT_EQ(::mkdir(folder.c_str(), 0755), 0);
        m_Folder.Create(std::string("index with ") + file + "/" + file, "kept");
        const Tolvan::ResultDefaultCommand result = Send(*pipe, Request(folder));
        EXPECT_EQ(AnswerError(result), ALREADY_AN_INDEX);
        EXPECT_EQ(result.GetCode(), FAILED);
        EXPECT_EQ(ConfigPath(), "");
        // The content is compared as well, since a file that had been overwritten would still
        // exist.
        EXPECT_EQ(Vorsk::Testing::ReadFile(folder + "/" + file), "kept");
    }
    // The refusal reaches the client, the service log and the process log, the last with severity
    // ERROR.
    EXPECT_EQ(ServiceLog().Lines().back(), ALREADY_AN_INDEX);
    EXPECT_EQ(ProcessLines().Lines().back(), ALREADY_AN_INDEX);
    EXPECT_EQ(ProcessLines().Severities().back(), Vorsk::LogEntryCallInterface::ERROR);

    // A folder that is not absolute.
    const Tolvan::ResultDefaultCommand relative = Send(*pipe, Request("config"));
    EXPECT_EQ(AnswerError(relative), "The configuration folder \"config\" is not an absolute path.");
    EXPECT_EQ(relative.GetCode(), FAILED);
    EXPECT_EQ(ConfigPath(), "");

    // A request that ends short ends its connection; the next client is
    // served.
    {
        Vorsk::BinaryStream stream(*pipe);
        // Sends the request's code without its body and ends the message, so the reading side runs
        // out of data and the client finds no answer to read.
        stream << static_cast<std::uint32_t>(Tolvan::InstanceMessages::FirstTimeSetup);
        pipe->EndMessage();
        Tolvan::ResultDefaultCommand none;
        EXPECT_THROW(stream >> none, VorskWindows::NamedPipe::NamedPipeException);
    }
    // The earlier connection has ended, so a new one is needed; the refusal it gets shows that
    // setup requests are still being served.
    pipe = Connect();
    EXPECT_EQ(Send(*pipe, Request("relative")).GetCode(), FAILED);
    EXPECT_TRUE(Arguments().empty());
    EXPECT_EQ(m_StartError, "");
}

TEST_F(SystemTest, SetupWritesTheFirstConfigurationAndCreatesTheInstance)
{
    // Kept to check at the end that this same object is put back.
    const Vorsk::SmartPtr<Vorsk::GlobalNotifications> before = Vorsk::GlobalNotifications::GetNotificationInterface();
    MakeSystem();
    StartInBackground();
    Vorsk::SmartPtr<VorskWindows::ClientNamedPipe> pipe = Connect();
    const std::string folder = m_Folder.File("Config/Of/Default");

    // An instance that cannot be made: its text, and no configuration left.
    m_Failures = 1;
    const Tolvan::ResultDefaultCommand failed = Send(*pipe, Request(folder));
    EXPECT_EQ(AnswerError(failed), "The instance cannot start.");
    EXPECT_EQ(failed.GetCode(), FAILED);
    // This file must be gone for the retry to work: a last.cfg left in the folder would have it
    // refused as an existing index.
    EXPECT_FALSE(Exists(folder + "/last.cfg"));
    EXPECT_EQ(ServiceLog().Lines().back(), "The instance cannot start.");

    // Again, on the same connection.
    const Tolvan::ResultDefaultCommand done = Send(*pipe, Request(folder));
    EXPECT_EQ(AnswerError(done), "no error");
    EXPECT_EQ(done.GetCode(), 0);
    // A successful setup ends the wait, so Start returns without the stop event.
    JoinStart();
    EXPECT_TRUE(m_System->HasInstance());
    EXPECT_EQ(ConfigPath(), folder);

    // The first configuration is the last one.
    ASSERT_TRUE(Exists(folder + "/last.cfg"));
    EXPECT_FALSE(Exists(folder + "/current.cfg"));
    // Read back together with the definitions, as the check goes by sections and values and not by
    // the text of the file.
    const VorskConfig::XMLConfigFilePtr config(
        new VorskConfig::XMLConfigFile(folder + "/last.cfg", m_Installation + "/Instance/Defaults.xml"));
    for (const char16_t* section :
         {u"/Kyto/Global", u"/Kyto/Global/CustomConverters", u"/Kyto/Converters", u"/Kyto/PhysicalIndexes"})
        EXPECT_TRUE(config->SectionExists(section)) << Platform::NarrowToUtf8(section);
    const auto global = config->GetSection(CH::SECTION_GLOBAL);
    EXPECT_EQ(global->GetConstValue(CH::INDEX_FILES_PATH_NAME)->AsString(), m_Folder.File("data/Index"));
    EXPECT_EQ(global->GetConstValue(CH::LOG_FILES_PATH_NAME)->AsString(), m_Folder.File("data/Logs"));
    EXPECT_EQ(global->GetConstValue(CH::CONVERTER_FILES_PATH)->AsString(), m_Folder.File("data/Converter"));
    EXPECT_EQ(global->GetConstValue(CH::CRAWLER_FILES_PATH)->AsString(), m_Folder.File("data/Crawler"));
    EXPECT_EQ(global->GetConstValue(CH::CACHE_FILES_PATH_NAME)->AsString(), m_Folder.File("data/Cache"));
    // The conversion fits the machine: a converting thread per processor,
    // a file crawling thread for every four of them (two at least).
    const std::uint32_t processors = std::clamp<std::uint32_t>(std::thread::hardware_concurrency(), 1, 64);
    const auto converter = config->GetSection(u"/Kyto/Converters/1");
    EXPECT_EQ(converter->GetConstValue(CH::NUMBER_OF_THREADS_NAME)->AsUInt(), processors);
    // Adding 3 before dividing rounds up: 4 processors give 1, raised to 2; 9 give 3; 64 give 16.
    EXPECT_EQ(global->GetConstValue(CH::FILE_NUMBER_OF_THREADS_NAME)->AsUInt(),
              std::max<std::uint32_t>(2, (processors + 3) / 4));

    // What the instance was made with.
    const std::vector<KytoInstanceArguments> made = Arguments();
    // One entry for the call that failed and one for the call that succeeded; the last is the one
    // examined.
    ASSERT_EQ(made.size(), 2u);
    const KytoInstanceArguments& arguments = made.back();
    EXPECT_EQ(arguments.instanceName, "default");
    EXPECT_EQ(arguments.currentConfigFile, folder + "/current.cfg");
    EXPECT_EQ(arguments.lastConfigFile, folder + "/last.cfg");
    EXPECT_EQ(arguments.defaultsDocument, m_Installation + "/Instance/Defaults.xml");
    EXPECT_EQ(arguments.stopWordsFile, m_Installation + "/Instance/default/StopWords.txt");
    EXPECT_EQ(arguments.highlightHeaderFile, m_Installation + "/Instance/default/HighlightResultHeader.htm");
    EXPECT_EQ(arguments.runsAsLocalSystem, ::geteuid() == 0);
    // The name is compared only for root; under another account the value is compared with itself.
    EXPECT_EQ(arguments.accountUser, ::geteuid() == 0 ? u"root" : arguments.accountUser);
    // The same event by address, so the instance and the system object share one stop signal.
    EXPECT_EQ(arguments.stopEvent, &m_Stop);
    EXPECT_EQ(arguments.processLog.Get(), ProcessLog().Get());
    EXPECT_EQ(arguments.serviceLog.Get(), m_ServiceLog.Get());

    // While the instance lives the notifications are the system object's;
    // then they are put back, and the instance is released.
    const Vorsk::SmartPtr<Vorsk::GlobalNotifications> installed = Vorsk::GlobalNotifications::GetNotificationInterface();
    ASSERT_NE(dynamic_cast<KytoNotifications*>(installed.Get()), nullptr);
    EXPECT_EQ(m_Released, 0);
    m_System = nullptr;
    EXPECT_EQ(m_Released, 1);
    EXPECT_EQ(Vorsk::GlobalNotifications::GetNotificationInterface().Get(), before.Get());
    // Switched off: a shortage no longer stops anything.
    installed->AvailableDiskSpaceIsGettingLow(Vorsk::NotificationContext());
    EXPECT_FALSE(m_Stop.Posted());
}

TEST_F(SystemTest, AnExistingConfigurationCreatesTheInstance)
{
    const std::string folder = m_Folder.File("config");
    ASSERT_EQ(::mkdir(folder.c_str(), 0755), 0);
    // Written before MakeSystem, which reads the path when it makes the object.
    InstanceKey()->GetStringValue(u"ConfigPath") = Platform::WidenUtf8(folder);

    // A commit of the container under way: the current file is the one.
    m_Folder.Create("config/current.cfg", "current");
    // While this file exists the current configuration is left under its own name; the next part
    // removes it and sees the rename.
    m_Folder.Create("config/KIECCommit.sentry", "");
    MakeSystem();
    // With a configuration in place there is no setup to wait for, so Start can be called on the
    // test's own thread.
    m_System->Start();
    EXPECT_TRUE(m_System->HasInstance());
    EXPECT_EQ(Vorsk::Testing::ReadFile(folder + "/current.cfg"), "current");
    EXPECT_FALSE(Exists(folder + "/last.cfg"));

    // Without it, the current file becomes the last one.
    ASSERT_EQ(::unlink((folder + "/KIECCommit.sentry").c_str()), 0);
    MakeSystem();
    m_System->Start();
    EXPECT_FALSE(Exists(folder + "/current.cfg"));
    EXPECT_EQ(Vorsk::Testing::ReadFile(folder + "/last.cfg"), "current");
    // Both there: both stay.
    m_Folder.Create("config/current.cfg", "newer");
    MakeSystem();
    m_System->Start();
    EXPECT_EQ(Vorsk::Testing::ReadFile(folder + "/current.cfg"), "newer");
    EXPECT_EQ(Vorsk::Testing::ReadFile(folder + "/last.cfg"), "current");
    EXPECT_EQ(Arguments().size(), 3u);
    // Three instances were made; the first two were released when MakeSystem replaced their system
    // objects, and the third is still held.
    EXPECT_EQ(m_Released, 2);

    // An instance that fails: the error goes to the caller.
    m_Failures = 1;
    MakeSystem();
    // Here no setup client is waiting for an answer, so the factory's exception leaves Start
    // itself.
    try {
        m_System->Start();
        FAIL();
    } catch (const KytoServiceException& error) {
        EXPECT_EQ(error.WhatUtf8(), "The instance cannot start.");
    }
    EXPECT_FALSE(m_System->HasInstance());
}

TEST_F(SystemTest, DumpsOffByTheRegistry)
{
    const std::string folder = m_Folder.File("config");
    ASSERT_EQ(::mkdir(folder.c_str(), 0755), 0);
    m_Folder.Create("config/last.cfg", "");
    InstanceKey()->GetStringValue(u"ConfigPath") = Platform::WidenUtf8(folder);
    Install()->CreateDWORDValue(u"DisableCoreDump", 1);
    MakeSystem();
    m_System->Start();
    Vorsk::GlobalNotifications::GetNotificationInterface()->UnexpectedException();
    // The whole list is compared, so a line about a core dump would make this fail.
    EXPECT_EQ(ProcessLines().Lines(),
              std::vector<std::string>{"The system is about to shut down due to an unexpected exception."});
    EXPECT_FALSE(Exists(m_Installation + "/CoreDumps"));
}

TEST_F(SystemTest, DumpsOnUnlessANumberSaysOtherwise)
{
    if (!Vorsk::Testing::PoolCountsAllocations())
        GTEST_SKIP() << "a sanitizer is on: a core file would take minutes";
    const std::string folder = m_Folder.File("config");
    ASSERT_EQ(::mkdir(folder.c_str(), 0755), 0);
    m_Folder.Create("config/last.cfg", "");
    InstanceKey()->GetStringValue(u"ConfigPath") = Platform::WidenUtf8(folder);
    // A text is not the number that switches dumps off; no CoreDumpPath:
    // the installation's folder.
    Install()->CreateWStringValue(u"DisableCoreDump", u"1");
    MakeSystem();
    m_System->Start();
    Vorsk::GlobalNotifications::GetNotificationInterface()->UnexpectedException();
    const std::string dumps = m_Installation + "/CoreDumps";
    struct stat status;
    ASSERT_EQ(::stat(dumps.c_str(), &status), 0);
    // The dump folder is open to its owner alone.
    EXPECT_EQ(status.st_mode & 0777, 0700u);
    const std::vector<std::string> lines = ProcessLines().Lines();
    ASSERT_EQ(lines.size(), 2u);
    // Finding the text at position 0 makes this a test of the beginning only; what follows the
    // underscore in the file name is left open.
    EXPECT_EQ(lines[0].rfind("A core dump has been written to " + dumps + "/KytoServiceTests_", 0), 0u) << lines[0];
    EXPECT_EQ(lines[1], "The system is about to shut down due to an unexpected exception.");
}

TEST_F(SystemTest, TheInstanceOfAConfigurationAnswersOnItsPipe)
{
    const std::string folder = m_Folder.File("config");
    WriteConfiguration(folder, m_Folder.File("data"));
    InstanceKey()->GetStringValue(u"ConfigPath") = Platform::WidenUtf8(folder);
    MakeRealSystem();
    m_System->Start();
    ASSERT_TRUE(m_System->HasInstance());
    // Initialised with the service log: its folders made, started.
    for (const char* name : {"IndexFilesPath", "LogFilesPath", "ConverterFilesPath", "CrawlerFilesPath", "CacheFilesPath"})
        EXPECT_TRUE(IsDirectory(m_Folder.File("data/") + name)) << name;
    EXPECT_TRUE(ServiceLog().WaitFor("The instance is started."));
    Converse();

    // Releasing the system object stops the instance and closes its pipe.
    m_System = nullptr;
    // Setting the pointer to null drops the test's reference; the log line and the unreachable
    // pipe show that the instance went with it.
    EXPECT_TRUE(ServiceLog().WaitFor("The instance is stopped."));
    EXPECT_FALSE(InstanceClient::Reachable("default"));
}

TEST_F(SystemTest, SetupEndsWithTheInstanceAnsweringOnItsPipe)
{
    // Definitions of another version: the instance refuses them, and the
    // setup goes on waiting without a configuration.
    const std::string defaults = m_Installation + "/Instance/Defaults.xml";
    const std::string definitions = Vorsk::Testing::ReadFile(defaults);
    std::string other = definitions;
    const std::size_t version = other.find("version=\"20040126-1\"");
    // Without a match the replace below would get an invalid position and throw.
    ASSERT_NE(version, std::string::npos);
    // The 20 characters are the whole attribute: version= with its two quotes is 10, and the value
    // is another 10.
    other.replace(version, 20, "version=\"20040126-2\"");
    Vorsk::Testing::WriteFile(defaults, other);
    MakeRealSystem();
    StartInBackground();
    Vorsk::SmartPtr<VorskWindows::ClientNamedPipe> pipe = Connect();
    const std::string folder = m_Folder.File("config");
    const Tolvan::ResultDefaultCommand refused = Send(*pipe, Request(folder));
    EXPECT_EQ(AnswerError(refused), "The version of the defaults file is incompatible with this version of Zorvo Kyto.");
    EXPECT_EQ(refused.GetCode(), FAILED);
    EXPECT_FALSE(Exists(folder + "/last.cfg"));
    EXPECT_FALSE(m_System->HasInstance());

    // The definitions are put back while the same object is still waiting, and the next request on
    // the same connection succeeds, so a failed attempt does not fix the definitions in use.
    Vorsk::Testing::WriteFile(defaults, definitions);
    const Tolvan::ResultDefaultCommand done = Send(*pipe, Request(folder));
    EXPECT_EQ(AnswerError(done), "no error");
    JoinStart();
    ASSERT_TRUE(m_System->HasInstance());
    // The definitions' own index keeps its slice below the chosen folder.
    for (const char* name :
         {"data/Index", "data/Index/Slice-1-1-1", "data/Logs", "data/Converter", "data/Crawler", "data/Cache"})
        EXPECT_TRUE(IsDirectory(m_Folder.File(name))) << name;
    Converse();
    m_System = nullptr;
    EXPECT_FALSE(InstanceClient::Reachable("default"));
}

} // namespace KytoServiceNS::Testing
