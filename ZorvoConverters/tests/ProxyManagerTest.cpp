// The manager against the test module: starting it once, its command line,
// wrong versions and missing programs, a killed module replaced, what goes
// on the manager pipe (priorities, stop requests), and, as root, the module
// under the converter account serving nobody else. Launches that fail say
// why (program, account, socket, reason), and stop after a few in a row.

#include "ProxyTestSupport.h"

#include <ZorvoConverters/ZorvoConvertersExceptions.h>
#include <ZorvoConverters/ZorvoProxyConvertersFactory.h>
#include <ZorvoConverters/ZorvoProxyManager.h>
#include <ZorvoConverters/ZorvoProxyProcess.h>
#include <ZorvoConverters/ZorvoProxyTimer.h>

#include <Platform/Accounts.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <csignal>
#include <memory>
#include <sstream>

namespace {

using namespace ZorvoConvertersNS;
using Vorsk::Testing::ReadFile;

// Runs as root: modules run under this account (it must exist).
constexpr const char* TEST_ACCOUNT = "nobody";
constexpr const char* PIPE = "PROXY-MANAGER-TEST";

std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

class ProxyManagerTest : public ZorvoConverters::Testing::ProxyRuntimeTest {
protected:
    void SetUp() override
    {
        ProxyRuntimeTest::SetUp();
        if (ProxyModuleProcess::SwitchesAccount()) {
            // The module writes its record and trace here.
            const Platform::UserAccount account = Account();
            ASSERT_EQ(::chown(m_Scratch.Path().c_str(), account.uid, account.gid), 0);
        }
    }
    void TearDown() override
    {
        ::unsetenv("KYTO_PROXY_TEST_FAKE");
        ::unsetenv("KYTO_PROXY_TEST_VERSION");
        ::unsetenv("KYTO_PROXY_TEST_DIE_AT_FACTORY");
        ::unsetenv("KYTO_PROXY_TEST_DIE_ALWAYS");
        ::unsetenv("KYTO_PROXY_TEST_UNOPENED_FACTORY");
        ::unsetenv("KYTO_PROXY_TEST_IGNORE_TERM");
        ::unsetenv("KYTO_PROXY_TEST_KILL_BEFORE_ANSWER");
        ProxyRuntimeTest::TearDown();
    }

    static Platform::UserAccount Account()
    {
        Platform::UserAccount account;
        EXPECT_EQ(Platform::FindUser(TEST_ACCOUNT, account), 0);
        return account;
    }

    std::unique_ptr<ProxyManager> Manager(const std::string& logFile = "", unsigned idle = 0, bool console = false,
                                          const std::string& module = ZORVO_PROXY_TEST_MODULE)
    {
        auto manager = std::make_unique<ProxyManager>(m_Scratch.Path(), console, ProxyManager::DEFAULT_PROCESS_TITLE,
                                                      Platform::WidenUtf8(module), PIPE, logFile, idle);
        manager->Account(TEST_ACCOUNT);
        ProxyWaits waits;
        waits.StartDelay = 20;
        waits.RetryDelay = 50;
        manager->Waits(waits);
        return manager;
    }

    // What the module `pid` recorded: its arguments, then its status lines.
    std::vector<std::string> Record(std::int32_t pid)
    {
        return Lines(ReadFile(m_Scratch.File("module-" + std::to_string(pid) + ".txt")));
    }

    // The fake module's trace, once it holds `last` (at most 20 s).
    std::vector<std::string> TraceUntil(const std::string& last)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        for (;;) {
            const auto lines = Lines(ReadFile(m_Scratch.File("trace.txt")));
            if (std::find(lines.begin(), lines.end(), last) != lines.end() ||
                std::chrono::steady_clock::now() > deadline)
                return lines;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }

    static void ExpectEnds(ProxyModuleProcess& module)
    {
        int status = -1;
        EXPECT_TRUE(module.WaitForEnd(20000, status));
        EXPECT_EQ(status, 0);
    }

    // A shell script standing for the module, which the module's account may
    // run (mode 0755) or not (`mode`).
    std::string Script(const std::string& name, const std::string& body, mode_t mode = 0755)
    {
        const std::string path = m_Scratch.Create(name, "#!/bin/sh\n" + body + "\n");
        EXPECT_EQ(::chmod(path.c_str(), mode), 0);
        return path;
    }

    // What every launch error of `program` ends with: the program, the
    // account modules run under, the socket of the manager pipe (or of
    // another pipe of the module, its `socket`).
    static std::u16string Launch(const std::string& program, const std::string& socket = "proxy-manager-test")
    {
        std::string directory;
        EXPECT_EQ(ProxyModuleProcess::AccountRuntimeDirectory(TEST_ACCOUNT, directory), 0);
        Platform::UserAccount own;
        EXPECT_EQ(Platform::FindUser(static_cast<std::uint32_t>(::geteuid()), own), 0);
        const std::string account = ProxyModuleProcess::SwitchesAccount() ? TEST_ACCOUNT : own.name;
        return Platform::WidenUtf8(" (program " + program + ", account " + account + ", socket " + directory + "/" +
                                   socket + ".sock)");
    }

    // The text of the CommunicationException a factory creation raises.
    std::u16string CreationFailure(ProxyManager& manager)
    {
        try {
            manager.CreateProxyFactory(m_Stop, nullptr);
        } catch (const CommunicationException& error) {
            return error.What();
        }
        ADD_FAILURE() << "the creation succeeded";
        return std::u16string();
    }

    std::atomic<bool> m_Stop{false};
};

TEST_F(ProxyManagerTest, FirstFactoryStartsTheModuleOnce)
{
    auto manager = Manager();
    EXPECT_EQ(manager->ProcessID(), 0);
    EXPECT_TRUE(manager->Watchdog().IsNull());
    const auto first = manager->CreateProxyFactory(m_Stop, nullptr);
    const std::int32_t pid = manager->ProcessID();
    EXPECT_GT(pid, 0);
    const auto second = manager->CreateProxyFactory(m_Stop, nullptr);
    EXPECT_EQ(manager->ProcessID(), pid);
    EXPECT_EQ(first->PipeName().substr(first->PipeName().size() - 20), "PROXY-MANAGER-TEST-1");
    EXPECT_EQ(second->PipeName().substr(second->PipeName().size() - 20), "PROXY-MANAGER-TEST-2");
    EXPECT_EQ(first->Watchdog().Get(), manager->Watchdog().Get());
    EXPECT_NE(first->ConfigurationID(), 0u);
    EXPECT_EQ(first->ConversionID(), 0u);
    EXPECT_EQ(ZorvoConverters::Testing::ThreadsNamed("ProxyReaper"), 1u);

    // Stop closes the manager pipe; the module returns by itself.
    const Vorsk::SmartPtr<ProxyModuleProcess> module = manager->ProcessHandle();
    manager->Stop();
    EXPECT_TRUE(manager->Watchdog().IsNull());
    ExpectEnds(*module);
}

// The module runs in a session of its own, with no controlling terminal
// (it could push input into the starter's otherwise), standard input on
// /dev/null.
TEST_F(ProxyManagerTest, TheModuleRunsInASessionOfItsOwn)
{
    auto manager = Manager();
    const auto factory = manager->CreateProxyFactory(m_Stop, nullptr);
    const pid_t pid = manager->ProcessID();
    ASSERT_GT(pid, 0);
    EXPECT_EQ(::getsid(pid), pid);
    EXPECT_NE(::getsid(pid), ::getsid(0));
    char input[64] = {};
    ASSERT_GT(::readlink(("/proc/" + std::to_string(pid) + "/fd/0").c_str(), input, sizeof input - 1), 0);
    EXPECT_STREQ(input, "/dev/null");
    // No controlling terminal: field 7 of its stat line is 0.
    const std::string stat = ReadFile("/proc/" + std::to_string(pid) + "/stat");
    std::istringstream fields(stat.substr(stat.rfind(')') + 2));
    std::string state, parent, group, session, terminal;
    fields >> state >> parent >> group >> session >> terminal;
    EXPECT_EQ(terminal, "0");
    EXPECT_EQ(session, std::to_string(pid));
    manager->Stop();
}

// Fresh modules that a signal from outside ends before they answer are no
// failed starts: a creation replaces them, as many as LOST_MODULES_LIMIT of
// them, past the three failed starts that would end the starts; one more
// fails the creation (how it ended is said), and the next creation starts
// anew.
TEST_F(ProxyManagerTest, FreshModulesKilledFromOutsideAreReplaced)
{
    ::setenv("KYTO_PROXY_TEST_FAKE", "1", 1);
    ::setenv("KYTO_PROXY_TEST_KILL_BEFORE_ANSWER", "5", 1);
    auto manager = Manager();
    const auto factory = manager->CreateProxyFactory(m_Stop, nullptr);
    const auto killed = [&] {
        const auto lines = Lines(ReadFile(m_Scratch.File("trace.txt")));
        return std::count(lines.begin(), lines.end(), "killed before answering");
    };
    EXPECT_EQ(killed(), 5);
    ASSERT_FALSE(manager->ProcessHandle()->HasEnded());
    manager->Kill();

    // One more than the limit in a row.
    for (int i = 0; i < 5; ++i)
        std::filesystem::remove(m_Scratch.File("killed-" + std::to_string(i)));
    std::filesystem::remove(m_Scratch.File("trace.txt"));
    const std::string more = std::to_string(ProxyManager::LOST_MODULES_LIMIT + 1);
    ::setenv("KYTO_PROXY_TEST_KILL_BEFORE_ANSWER", more.c_str(), 1);
    const std::u16string failure = CreationFailure(*manager);
    EXPECT_NE(failure.find(u"it was ended by signal SIGKILL (9) before connecting"), std::u16string::npos)
        << Platform::NarrowToUtf8(failure);
    EXPECT_EQ(killed(), static_cast<long>(ProxyManager::LOST_MODULES_LIMIT) + 1);
    EXPECT_NO_THROW(manager->CreateProxyFactory(m_Stop, nullptr));
    manager->Stop();
}

TEST_F(ProxyManagerTest, ArgumentsTheModuleReceives)
{
    struct Case {
        bool log;
        unsigned idle;
        bool console;
    };
    for (const Case c : {Case{false, 0, false}, Case{true, 0, false}, Case{false, 300, false}, Case{true, 7, true}}) {
        const std::string log = c.log ? m_Scratch.File("module.log") : "";
        auto manager = Manager(log, c.idle, c.console);
        ProxyCommandLine line;
        line.ModulePath = ZORVO_PROXY_TEST_MODULE;
        line.PipeName = PIPE;
        line.TemporaryPath = m_Scratch.Path();
        line.LogFile = log;
        line.IdleTime = c.idle;
        line.Verbose = c.console;
        EXPECT_EQ(manager->CommandLine(), line.Text());
        auto factory = manager->CreateProxyFactory(m_Stop, nullptr);
        auto record = Record(manager->ProcessID());
        record.resize(std::min(record.size(), line.Arguments().size()));
        EXPECT_EQ(record, line.Arguments());
        const Vorsk::SmartPtr<ProxyModuleProcess> module = manager->ProcessHandle();
        manager.reset();  // disconnects: the module quits by itself
        ExpectEnds(*module);
        factory = nullptr;
        if (c.log) {
            const std::string text = ReadFile(log);
            EXPECT_NE(text.find("Waiting for connection (Pipe name: \"PROXY-MANAGER-TEST\")."), std::string::npos)
                << text;
            EXPECT_NE(text.find("Factory disconnected (Pipe name: \"PROXY-MANAGER-TEST-1\")"), std::string::npos)
                << text;
            EXPECT_NE(text.find("Quitting."), std::string::npos) << text;
        }
    }
}

// A module that answers another protocol version is ended (SIGTERM, then
// SIGKILL for one that ignores it) and reaped before the error, which names
// both versions, the program, the account and the socket; the next creation
// starts a new module rather than use it, and three in a row end the starts.
TEST_F(ProxyManagerTest, WrongVersionsAndMissingProgramsAreClearErrors)
{
    ::setenv("KYTO_PROXY_TEST_FAKE", "1", 1);
    ::setenv("KYTO_PROXY_TEST_VERSION", "2004101500", 1);
    for (const bool ignoresTerm : {false, true}) {
        if (ignoresTerm)
            ::setenv("KYTO_PROXY_TEST_IGNORE_TERM", "1", 1);
        auto manager = Manager();
        std::vector<Vorsk::SmartPtr<ProxyModuleProcess>> modules;
        for (int start = 0; start < 3; ++start) {
            try {
                manager->CreateProxyFactory(m_Stop, nullptr);
                ADD_FAILURE() << "a wrong version was accepted";
            } catch (const CommunicationException& error) {
                EXPECT_EQ(error.What(), u"Conversion module has an unsupported version (2004101500; expected " +
                                            Platform::WidenUtf8(ProxyProtocol::VERSION) + u")" +
                                            Launch(ZORVO_PROXY_TEST_MODULE));
            }
            const Vorsk::SmartPtr<ProxyModuleProcess> module = manager->ProcessHandle();
            ASSERT_FALSE(module.IsNull());
            // Ended and reaped by the time the error comes.
            int status = 0;
            EXPECT_TRUE(module->WaitForEnd(0, status)) << start;
            EXPECT_EQ(status, ignoresTerm ? -SIGKILL : -SIGTERM) << start;
            EXPECT_TRUE(manager->Watchdog().IsNull());
            for (const auto& earlier : modules)
                EXPECT_NE(earlier.Get(), module.Get());
            modules.push_back(module);
        }
        // The third failed start ends the starts.
        try {
            manager->CreateProxyFactory(m_Stop, nullptr);
            ADD_FAILURE() << "a fourth module started";
        } catch (const CommunicationException& error) {
            EXPECT_NE(error.What().find(u"no module is started again after 3 failed starts"), std::u16string::npos)
                << Platform::NarrowToUtf8(error.What());
        }
        EXPECT_EQ(manager->ProcessHandle().Get(), modules.back().Get());
    }
    ::unsetenv("KYTO_PROXY_TEST_IGNORE_TERM");
    ::unsetenv("KYTO_PROXY_TEST_VERSION");

    for (const std::string& missing : {std::string("/nonexistent/KytoConverter"), std::string("KytoConverter")}) {
        auto absent = Manager("", 0, false, missing);
        try {
            absent->CreateProxyFactory(m_Stop, nullptr);
            ADD_FAILURE() << "a missing module started";
        } catch (const CommunicationException& error) {
            EXPECT_EQ(error.What(), u"The conversion module was not found (" + Platform::WidenUtf8(missing) + u")" +
                                        Launch(missing));
        }
        EXPECT_TRUE(absent->Watchdog().IsNull());
    }

    // A raised stop flag wins over connecting.
    m_Stop = true;
    EXPECT_THROW(Manager()->CreateProxyFactory(m_Stop, nullptr), StopException);
}

// A module that cannot be run, or that ends or stays silent before it
// answers on its manager pipe: the creation's error says why, with what the
// module wrote (its standard output and error, on one line) and how it
// ended, and names the program, the account and the socket. No module is
// left behind: one still running when the manager gives it up is ended and
// reaped before the error.
TEST_F(ProxyManagerTest, ALaunchThatFailsSaysWhy)
{
    struct Case {
        std::string name;
        std::string body;
        mode_t mode;
        std::u16string reason;
        int ended;  // how the module ended, as WaitForEnd gives it
    };
    const std::string module = m_Scratch.File("module");
    // The waits: 20 ms after the start, then 60 pauses of 50 ms.
    const std::u16string silent = u"Unable to connect to the conversion module: it did not answer within 3.02 "
                                  u"seconds (No such file or directory)";
    const Case cases[] = {
        {"exits", "echo 'no pipe' >&2\necho 'here, today' >&2\nexit 3", 0755,
         u"Unable to connect to the conversion module: it exited with status 3 before connecting, having written "
         u"\"no pipe here, today\"",
         3},
        {"killed", "echo starting\nkill -KILL $$", 0755,
         u"Unable to connect to the conversion module: it was ended by signal SIGKILL (9) before connecting, "
         u"having written \"starting\"",
         -SIGKILL},
        {"quiet", "exit 0", 0755,
         u"Unable to connect to the conversion module: it exited with status 0 before connecting", 0},
        {"unrunnable", "exit 0", 0644,
         u"The conversion module " + Platform::WidenUtf8(module) + u" cannot be started (Permission denied)", 0},
        {"silent", "exec sleep 600", 0755, silent, -SIGTERM},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Script("module", c.body, c.mode);
        auto manager = Manager("", 0, false, module);
        EXPECT_EQ(CreationFailure(*manager), c.reason + Launch(module));
        if (const Vorsk::SmartPtr<ProxyModuleProcess> started = manager->ProcessHandle()) {
            int status = 1000;
            EXPECT_TRUE(started->WaitForEnd(0, status));
            EXPECT_EQ(status, c.ended);
        }
    }
}

// Ending a module: SIGTERM, then SIGKILL for one that does not stop at it
// within the grace; it is reaped when End returns.
TEST_F(ProxyManagerTest, AModuleIsEndedBySigtermOrElseKilled)
{
    const struct {
        const char* name;
        const char* body;
        int ended;
    } cases[] = {
        {"stops at SIGTERM", "echo ready\nexec sleep 600", -SIGTERM},
        {"ignores SIGTERM", "trap '' TERM\necho ready\nexec sleep 600", -SIGKILL},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ProxyModuleLaunch launch;
        launch.Arguments = {Script("module", c.body)};
        launch.Account = TEST_ACCOUNT;
        launch.PipeName = PIPE;
        const Vorsk::SmartPtr<ProxyModuleProcess> module = ProxyModuleProcess::Start(launch);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (module->Output() != "ready" && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        ASSERT_EQ(module->Output(), "ready");
        EXPECT_TRUE(module->End(100));
        int status = 1000;
        EXPECT_TRUE(module->WaitForEnd(0, status));
        EXPECT_EQ(status, c.ended);
        // Once it has ended there is nothing left to end.
        EXPECT_TRUE(module->End(100));
    }
}

// Of a module's output only the end is kept, on one line; what it writes on
// its standard error also reaches the manager's.
TEST_F(ProxyManagerTest, WhatAModuleWritesIsKeptBoundedAndItsErrorsPassedOn)
{
    const std::string module = Script("module", "head -c 3000 /dev/zero | tr '\\0' a\n"
                                                 "echo\necho 'the last words' >&2\nexit 1");
    const std::string errors = m_Scratch.File("errors");
    const int saved = ::dup(STDERR_FILENO);
    const int file = ::open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    ASSERT_GE(file, 0);
    ASSERT_EQ(::dup2(file, STDERR_FILENO), STDERR_FILENO);
    ::close(file);
    auto manager = Manager("", 0, false, module);
    const std::u16string failure = CreationFailure(*manager);
    ::dup2(saved, STDERR_FILENO);
    ::close(saved);
    const Vorsk::SmartPtr<ProxyModuleProcess> ended = manager->ProcessHandle();
    ASSERT_FALSE(ended.IsNull());
    const std::string output = ended->Output();
    EXPECT_LE(output.size(), 512u);
    EXPECT_GT(output.size(), 400u);
    EXPECT_EQ(output.substr(output.size() - 20), "aaaaa the last words");
    EXPECT_EQ(output.find_first_not_of('a'), output.size() - 15);
    EXPECT_NE(failure.find(Platform::WidenUtf8("having written \"" + output + "\"")), std::u16string::npos);
    EXPECT_EQ(ReadFile(errors), "the last words\n");
}

// Launches that fail in a row end after ProxyManager::FAILED_STARTS_LIMIT:
// later creations fail at once with the last launch's text and start
// nothing. A module that answers, Stop and Kill start the count again.
TEST_F(ProxyManagerTest, FailedLaunchesInARowEndTheStarts)
{
    const std::string starts = m_Scratch.File("starts");
    const std::string answers = m_Scratch.File("answers");
    // Serves as the test module while the "answers" file exists.
    const std::string module = Script("module", "echo start >> '" + starts + "'\nif [ -e '" + answers +
                                                    "' ]; then exec '" ZORVO_PROXY_TEST_MODULE "' \"$@\"; fi\nexit 1");
    const auto startCount = [&] { return Lines(ReadFile(starts)).size(); };
    auto manager = Manager("", 0, false, module);
    const std::u16string failed = u"Unable to connect to the conversion module: it exited with status 1 before "
                                  u"connecting" +
                                  Launch(module);
    EXPECT_EQ(CreationFailure(*manager), failed);
    EXPECT_EQ(CreationFailure(*manager), failed);
    // One that answers clears the two before it.
    Vorsk::Testing::WriteFile(answers, "");
    ASSERT_NO_THROW(manager->CreateProxyFactory(m_Stop, nullptr));
    manager->Kill();
    ASSERT_EQ(::unlink(answers.c_str()), 0);
    ASSERT_EQ(startCount(), 3u);
    for (std::uint32_t start = 0; start < ProxyManager::FAILED_STARTS_LIMIT; ++start)
        EXPECT_EQ(CreationFailure(*manager), failed);
    EXPECT_EQ(startCount(), 6u);
    const std::u16string givenUp = failed + u"; no module is started again after 3 failed starts";
    EXPECT_EQ(CreationFailure(*manager), givenUp);
    EXPECT_EQ(CreationFailure(*manager), givenUp);
    EXPECT_EQ(startCount(), 6u);
    // Kill and Stop: the owner asks again.
    manager->Kill();
    EXPECT_EQ(CreationFailure(*manager), failed);
    EXPECT_EQ(startCount(), 7u);
    manager->Stop();
    EXPECT_EQ(CreationFailure(*manager), failed);
    EXPECT_EQ(startCount(), 8u);
}

TEST_F(ProxyManagerTest, KilledModuleIsReplaced)
{
    auto manager = Manager();
    manager->CreateProxyFactory(m_Stop, nullptr);
    const Vorsk::SmartPtr<ProxyModuleProcess> first = manager->ProcessHandle();
    // The module dies behind the manager's back: the next creation finds
    // the dead pipe (command 4 fails) and starts a new module.
    ASSERT_TRUE(first->Kill());
    int status = 0;
    ASSERT_TRUE(first->WaitForEnd(20000, status));
    EXPECT_EQ(status, -SIGKILL);
    EXPECT_FALSE(first->Kill());  // never reaches another process
    const auto factory = manager->CreateProxyFactory(m_Stop, nullptr);
    EXPECT_NE(manager->ProcessHandle().Get(), first.Get());
    EXPECT_NE(manager->ProcessID(), first->ProcessID());
    EXPECT_EQ(factory->PipeName().substr(factory->PipeName().size() - 2), "-1");

    // Kill ends the module and forgets the watchdog: the next creation
    // starts another.
    const Vorsk::SmartPtr<ProxyModuleProcess> second = manager->ProcessHandle();
    manager->Kill();
    EXPECT_TRUE(manager->Watchdog().IsNull());
    ASSERT_TRUE(second->WaitForEnd(20000, status));
    manager->CreateProxyFactory(m_Stop, nullptr);
    EXPECT_NE(manager->ProcessHandle().Get(), second.Get());
    const Vorsk::SmartPtr<ProxyModuleProcess> third = manager->ProcessHandle();
    manager->Stop();
    ExpectEnds(*third);
}

// A module that dies between naming a factory pipe and opening it: the
// factory gives up at once (the module's pidfd says it ended) rather than
// trying the pipe Waits.Retries times, a new module serves the creation,
// and a creation on another thread meanwhile is not held up by it.
TEST_F(ProxyManagerTest, AModuleThatDiesDuringAFactoryCreationCostsNoWait)
{
    ::setenv("KYTO_PROXY_TEST_FAKE", "1", 1);
    ::setenv("KYTO_PROXY_TEST_DIE_AT_FACTORY", "2", 1);
    auto manager = Manager();
    // The default waits: a minute of tries on a pipe that never comes.
    ProxyWaits waits;
    waits.StartDelay = 20;
    manager->Waits(waits);
    const auto first = manager->CreateProxyFactory(m_Stop, nullptr);
    const Vorsk::SmartPtr<ProxyModuleProcess> dying = manager->ProcessHandle();
    const auto start = std::chrono::steady_clock::now();
    const auto second = manager->CreateProxyFactory(m_Stop, nullptr);
    const auto took = std::chrono::steady_clock::now() - start;
    ::unsetenv("KYTO_PROXY_TEST_DIE_AT_FACTORY");
    EXPECT_TRUE(dying->HasEnded());
    EXPECT_NE(manager->ProcessHandle().Get(), dying.Get());
    EXPECT_EQ(second->PipeName().substr(second->PipeName().size() - 2), "-1");
    // Far below the minute the tries would take; the new module's start
    // and connection are all it waits for.
    EXPECT_LT(took, std::chrono::seconds(30));
    const auto lines = TraceUntil("open");
    EXPECT_NE(std::find(lines.begin(), lines.end(), "dying at PROXY-MANAGER-TEST-2"), lines.end());
    manager->Stop();
}

// A module that answered on its manager pipe but whose factory pipe is not
// reached: the creation's error says why (it stayed silent for the waits,
// or it ended, and its replacement too) and names the program, the account
// and the factory pipe's socket.
TEST_F(ProxyManagerTest, AFactoryPipeThatIsNotReachedSaysWhy)
{
    const struct {
        const char* name;
        std::vector<std::pair<const char*, const char*>> variables;
        std::u16string reason;
    } cases[] = {
        // The waits of a factory pipe: 60 pauses of 50 ms.
        {"never opened", {{"KYTO_PROXY_TEST_UNOPENED_FACTORY", "1"}},
         u"it did not answer within 3 seconds (No such file or directory)"},
        {"the module dies",
         {{"KYTO_PROXY_TEST_DIE_AT_FACTORY", "1"}, {"KYTO_PROXY_TEST_DIE_ALWAYS", "1"}},
         u"it was ended by signal SIGKILL (9) before connecting"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ::setenv("KYTO_PROXY_TEST_FAKE", "1", 1);
        for (const auto& [name, value] : c.variables)
            ::setenv(name, value, 1);
        auto manager = Manager();
        EXPECT_EQ(CreationFailure(*manager), u"Unable to connect to the conversion module: " + c.reason +
                                                 Launch(ZORVO_PROXY_TEST_MODULE, "proxy-manager-test-1"));
        for (const auto& [name, value] : c.variables)
            ::unsetenv(name);
        manager->Kill();
    }
}

TEST_F(ProxyManagerTest, WhatGoesOnTheManagerPipe)
{
    ::setenv("KYTO_PROXY_TEST_FAKE", "1", 1);
    auto manager = Manager();
    const auto factory = manager->CreateProxyFactory(m_Stop, nullptr);
    const std::uint32_t firstConfiguration = factory->ConfigurationID();
    const std::string factoryName = std::string(PIPE) + "-1";
    // Nothing for a factory before its first conversion, nor for a factory
    // that is no proxy.
    manager->StopConversion(factory);
    manager->StopConversion(Vorsk::SmartPtr<ConvertersFactory>(new ConvertersFactory(m_Scratch.Path(), nullptr)));
    factory->ConversionID(5);
    manager->StopConversion(factory);
    // An unchanged priority sends nothing.
    manager->Priority(VorskThread::ThreadPriority::NORMAL);
    manager->Priority(VorskThread::ThreadPriority::LOWEST);
    // The same configuration object twice: sent once; another one: sent.
    const Vorsk::SmartPtrToConst<ConvertersFactoryConfig> same = factory->Config();
    factory->Config(same);
    factory->Config(Vorsk::SmartPtr<ConvertersFactoryConfig>(new ConvertersFactoryConfig()));
    manager->Stop();
    // Set while disconnected: goes with the next connection.
    manager->Priority(VorskThread::ThreadPriority::BELOW_NORMAL);
    // A factory that goes at once sends its disconnect.
    manager->CreateProxyFactory(m_Stop, nullptr);
    const auto lines = TraceUntil(factoryName + " command 1");
    const std::vector<std::string> expected = {
        "open",
        "command 2",
        "command 3 0",
        "command 4",
        factoryName + " config " + std::to_string(firstConfiguration),
        "command 5 5",
        "command 3 -2",
        factoryName + " config " + std::to_string(factory->ConfigurationID()),
        "command 1",
        "open",
        "command 2",
        "command 3 -1",
        "command 4",
        factoryName + " config " + std::to_string(factory->ConfigurationID() + 1),
        factoryName + " command 1",
    };
    // The factory thread traces on its own: compare each pipe's order.
    auto only = [](const std::vector<std::string>& all, bool factoryLines) {
        std::vector<std::string> picked;
        for (const std::string& line : all)
            if ((line.rfind("PROXY", 0) == 0) == factoryLines && line.find("ended") == std::string::npos &&
                line != "disconnected")
                picked.push_back(line);
        return picked;
    };
    EXPECT_EQ(only(lines, false), only(expected, false));
    EXPECT_EQ(only(lines, true), only(expected, true));
    manager->Kill();
}

// As root: the module runs under the converter account, holds no
// capability and no supplementary group, cannot gain privileges, has the
// memory limit; and a client of a third account is refused by both kinds
// of module pipe, while the manager is still served.
TEST_F(ProxyManagerTest, ModuleRunsAsTheConverterAccountAndServesOnlyItsManager)
{
    if (!ProxyModuleProcess::SwitchesAccount())
        GTEST_SKIP() << "needs root";
    const Platform::UserAccount account = Account();
    auto manager = Manager();
    manager->CreateProxyFactory(m_Stop, nullptr);
    const std::int32_t pid = manager->ProcessID();
    const auto record = Record(pid);
    const std::string uid = std::to_string(account.uid);
    const std::string gid = std::to_string(account.gid);
    auto line = [&](const std::string& key) {
        for (const std::string& text : record)
            if (text.rfind(key, 0) == 0)
                return text;
        return std::string();
    };
    EXPECT_EQ(line("Uid:"), "Uid:\t" + uid + "\t" + uid + "\t" + uid + "\t" + uid);
    EXPECT_EQ(line("Gid:"), "Gid:\t" + gid + "\t" + gid + "\t" + gid + "\t" + gid);
    EXPECT_EQ(line("Groups:").find_first_of("0123456789"), std::string::npos) << line("Groups:");
    EXPECT_EQ(line("CapEff:"), "CapEff:\t0000000000000000");
    EXPECT_EQ(line("CapPrm:"), "CapPrm:\t0000000000000000");
    EXPECT_EQ(line("NoNewPrivs:"), "NoNewPrivs:\t1");
    const std::string limits = ReadFile("/proc/" + std::to_string(pid) + "/limits");
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
    EXPECT_NE(limits.find("Max address space         4294967296"), std::string::npos) << limits;
#endif
    manager->Stop();

    // A module waiting for its manager; a third account knocks first.
    std::string directory;
    ASSERT_EQ(ProxyModuleProcess::AccountRuntimeDirectory(TEST_ACCOUNT, directory), 0);
    ProxyModuleLaunch launch;
    launch.Arguments = {ZORVO_PROXY_TEST_MODULE, "-p:ALONE", "-t:\"" + m_Scratch.Path() + "\""};
    launch.Account = TEST_ACCOUNT;
    const auto module = ProxyModuleProcess::Start(launch);
    const std::string managerPipe = module->ClientPipeName("ALONE");
    const std::string third = "setpriv --reuid=4242 --regid=4242 --clear-groups " ZORVO_PROXY_TEST_MODULE " --client ";
    auto socketOf = [&](const std::string& name) { return directory + "/" + name + ".sock"; };
    auto waitForSocket = [&](const std::string& path) {
        struct stat status;
        for (int i = 0; i < 2000 && ::stat(path.c_str(), &status) != 0; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    };
    waitForSocket(socketOf("alone"));
    // The account's directory keeps others out...
    EXPECT_NE(Vorsk::Testing::CommandOutput(third + managerPipe + " 2>&1").rfind("error:", 0), std::string::npos);
    // ...and with the directory and the socket opened to all, the module
    // itself refuses the caller.
    ASSERT_EQ(::chmod(directory.c_str(), 0711), 0);
    ASSERT_EQ(::chmod(socketOf("alone").c_str(), 0666), 0);
    EXPECT_EQ(Vorsk::Testing::CommandOutput(third + managerPipe + " 2>&1").rfind("error:", 0), 0u);
    // The manager's account is served.
    auto pipe = ZorvoConverters::Testing::OpenProxyPipe(managerPipe);
    Vorsk::BinaryStream stream(*pipe);
    stream << std::int32_t(ProxyProtocol::MANAGER_NEW_FACTORY);
    pipe->EndMessage();
    pipe->ReadMessage();
    const std::string factoryName = ProxyProtocol::ReadName(stream);
    pipe->EndMessage();
    EXPECT_EQ(factoryName, "ALONE-1");
    waitForSocket(socketOf("alone-1"));
    ASSERT_EQ(::chmod(socketOf("alone-1").c_str(), 0666), 0);
    EXPECT_EQ(Vorsk::Testing::CommandOutput(third + module->ClientPipeName(factoryName) + " 2>&1").rfind("error:", 0),
              0u);
    auto factory = ZorvoConverters::Testing::OpenProxyPipe(module->ClientPipeName(factoryName));
    stream << std::int32_t(ProxyProtocol::MANAGER_DISCONNECT);
    pipe->EndMessage();
    ExpectEnds(*module);
    ::chmod(directory.c_str(), 0700);
}

} // namespace
