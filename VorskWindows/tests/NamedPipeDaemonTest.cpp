// The pipe daemon: concurrent sessions, clients that misbehave, live and
// stale names, stopping, the session cap, the accounts' shares of the
// sessions and the reserve, the time limits sessions start with, and
// clients run under other accounts (as root).

#include "PipeTestSupport.h"

#include <VorskWindows/VorskNamedPipeDaemon.h>

#include <VorskSecurity/VorskSecurityIDCache.h>

#include <Platform/SecurityIdentifier.h>

#include <VorskThread/VorskEventSemaphore.h>

#include <VorskSoak.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <future>
#include <mutex>
#include <set>
#include <string>
#include <vector>

extern char** environ;

namespace VorskWindows::Testing {

using namespace std::chrono_literals;

namespace {

// Reads one string and answers it reversed.
void Echo(ServerNamedPipe& pipe)
{
    Vorsk::BinaryStream stream(pipe);
    pipe.ReadMessage();
    std::u16string text;
    stream >> text;
    pipe.EndMessage();
    stream << std::u16string(text.rbegin(), text.rend());
    pipe.EndMessage();
}

std::u16string Ask(ClientNamedPipe& pipe, const std::u16string& text)
{
    Vorsk::BinaryStream stream(pipe);
    stream << text;
    pipe.EndMessage();
    pipe.ReadMessage();
    std::u16string answer;
    stream >> answer;
    pipe.EndMessage();
    return answer;
}

} // namespace

class NamedPipeDaemonTest : public PipeTest {
protected:
    template <class Body>
    static Vorsk::SmartPtr<VorskThread::Function> Session(Body body)
    {
        return VorskThread::MakeCallable([body](void* pipe) { body(*static_cast<ServerNamedPipe*>(pipe)); });
    }
};

TEST_F(NamedPipeDaemonTest, ServesClientsAtOnce)
{
    std::mutex lock;
    std::condition_variable changed;
    int inside = 0;
    Vorsk::SmartPtr<NamedPipeDaemon> daemon(new NamedPipeDaemon(Name(), Session([&](ServerNamedPipe& pipe) {
        {
            // Both sessions run at the same time.
            std::unique_lock<std::mutex> hold(lock);
            ++inside;
            changed.notify_all();
            changed.wait_for(hold, 5s, [&] { return inside >= 2; });
        }
        Echo(pipe);
    })));
    const auto client = [this](const std::u16string& text) {
        auto pipe = OpenClient(Name());
        pipe->Initialize(false, u"");
        return Ask(*pipe, text);
    };
    auto first = std::async(std::launch::async, client, u"abc");
    auto second = std::async(std::launch::async, client, u"xyz");
    EXPECT_EQ(first.get(), u"cba");
    EXPECT_EQ(second.get(), u"zyx");
    EXPECT_EQ(inside, 2);
}

TEST_F(NamedPipeDaemonTest, MisbehavingClientsCostOnlyTheirConnection)
{
    ServerNamedPipe::SetHandshakeTimeLimit(200);
    Vorsk::SmartPtr<NamedPipeDaemon> daemon(new NamedPipeDaemon(Name(), Session(Echo)));
    RawPeer silent(Name());
    RawPeer wrong(Name());
    wrong.Send(Word(0xDEADBEEF));
    RawPeer oversized(Name());
    oversized.Handshake();
    oversized.Send(Word(1 << 30));
    auto pipe = OpenClient(Name());
    pipe->Initialize(false, u"");
    EXPECT_EQ(Ask(*pipe, u"ok"), u"ko");
    EXPECT_TRUE(wrong.Closed());
    EXPECT_TRUE(oversized.Closed());
    EXPECT_TRUE(silent.Closed());
}

TEST_F(NamedPipeDaemonTest, LiveNamesAreRefusedAndStaleOnesReplaced)
{
    // A socket file nobody listens on any more.
    std::string path;
    ASSERT_EQ(Platform::PipeSocketPath(Name(), true, path), 0);
    {
        const Vorsk::Handle stale(::socket(AF_UNIX, SOCK_STREAM, 0));
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
        ASSERT_EQ(::bind(stale.Ref(), reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    }
    Vorsk::SmartPtr<NamedPipeDaemon> daemon(new NamedPipeDaemon(Name(), Session(Echo), nullptr, 0640));
    struct stat status;
    ASSERT_EQ(::stat(path.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0640u);
    try {
        NamedPipeDaemon second(Name(), Session(Echo));
        ADD_FAILURE() << "a second server took a live name";
    } catch (const NamedPipe::BrokenPipeException& error) {
        EXPECT_EQ(error.WhatUtf8(), "Address already in use");
    }
    auto pipe = OpenClient(Name());
    pipe->Initialize(false, u"");
    EXPECT_EQ(Ask(*pipe, u"still here"), u"ereh llits");
}

TEST_F(NamedPipeDaemonTest, StoppingAbortsSessions)
{
    std::promise<std::string> ended;
    std::atomic<bool> started{false};
    Vorsk::SmartPtr<NamedPipeDaemon> daemon(new NamedPipeDaemon(Name(), Session([&](ServerNamedPipe& pipe) {
        started = true;
        try {
            pipe.ReadMessage();
            ended.set_value("read a message");
        } catch (const NamedPipe::MustClosePipeException&) {
            ended.set_value("must close");
            throw;
        }
    })));
    auto pipe = OpenClient(Name());
    pipe->Initialize(false, u"");
    while (!started.load())
        std::this_thread::sleep_for(1ms);
    daemon.Reset();
    EXPECT_EQ(ended.get_future().get(), "must close");
}

TEST_F(NamedPipeDaemonTest, SessionsAreCapped)
{
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    Vorsk::SmartPtr<NamedPipeDaemon> daemon(
        new NamedPipeDaemon(Name(), Session([&](ServerNamedPipe& pipe) {
                                released.wait();
                                Echo(pipe);
                            }),
                            nullptr, 0600, 1));
    auto first = OpenClient(Name());
    first->Initialize(false, u"");
    // A client past the cap is told so at once rather than left waiting.
    auto second = OpenClient(Name());
    try {
        second->Initialize(false, u"");
        ADD_FAILURE() << "a client past the cap was served";
    } catch (const NamedPipe::PipeRefusedException& error) {
        EXPECT_NE(error.WhatUtf8().find("takes no more connections now"), std::string::npos) << error.WhatUtf8();
        EXPECT_NE(error.WhatUtf8().find(Name()), std::string::npos) << error.WhatUtf8();
    }
    release.set_value();
    EXPECT_EQ(Ask(*first, u"first"), u"tsrif");
    first.Reset();
    // Once the session ended its seat is free again.
    for (int attempt = 0;; ++attempt) {
        auto third = OpenClient(Name());
        try {
            third->Initialize(false, u"");
        } catch (const NamedPipe::PipeRefusedException&) {
            ASSERT_LT(attempt, 2000) << "the ended session's seat was never freed";
            std::this_thread::sleep_for(1ms);
            continue;
        }
        EXPECT_EQ(Ask(*third, u"third"), u"driht");
        break;
    }
}

// An ordinary account holds its share of the sessions and no more; root,
// the server's account and the callers the test names go past the shares
// into the reserve; every refused client is told why at once.
TEST_F(NamedPipeDaemonTest, AccountsHoldTheirShareAndPrivilegedCallersTheReserve)
{
    if (!Vorsk::Testing::SystemAccounts::Available())
        GTEST_SKIP() << "connections of other accounts need root";
    Vorsk::Testing::SystemAccounts accounts;
    for (const char* user : {"kyt-pa", "kyt-pb", "kyt-pc", "kyt-pd"})
        accounts.AddUser(user);
    const auto uid = [](const char* user) { return Vorsk::Testing::SystemAccounts::Uid(user); };
    const auto gid = [](const char* user) { return Vorsk::Testing::SystemAccounts::Gid(user); };
    const std::uint32_t administrator = uid("kyt-pc");

    // Sessions hold their seats until the test lets them go (each block's
    // before its daemon goes).
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    const auto session = Session([&](ServerNamedPipe& pipe) {
        released.wait();
        Echo(pipe);
    });
    std::vector<std::string> asked;
    const auto client = [&](const char* user) {
        auto pipe = user != nullptr ? OpenClientAs(Name(), uid(user), gid(user)) : OpenClient(Name());
        try {
            pipe->Initialize(false, u"");
            return std::string("served");
        } catch (const NamedPipe::PipeRefusedException& error) {
            const std::string text = error.WhatUtf8();
            if (text.find("of this account") != std::string::npos)
                return std::string("account full");
            if (text.find("takes no more connections now") != std::string::npos)
                return std::string("server full");
            return text;
        }
    };
    {
        NamedPipeDaemon::Limits limits(16);
        EXPECT_EQ(limits.Reserved, 2u);
        EXPECT_EQ(limits.PerAccount, 2u);
        limits.Privileged = [&](const Platform::Credentials& caller) {
            asked.push_back(std::to_string(caller.uid));
            return caller.uid == administrator;
        };
        Vorsk::SmartPtr<NamedPipeDaemon> daemon(new NamedPipeDaemon(Name(), session, nullptr, 0666, limits));
        const std::vector<std::pair<const char*, std::vector<std::string>>> cases = {
            {"kyt-pa", {"served", "served", "account full", "account full"}},
            {"kyt-pb", {"served", "served", "account full"}},
            {"kyt-pc", {"served", "served", "served", "served"}},
            {nullptr, {"served", "served", "served"}},
        };
        for (const auto& [user, outcomes] : cases) {
            SCOPED_TRACE(user != nullptr ? user : "root");
            for (const std::string& outcome : outcomes)
                EXPECT_EQ(client(user), outcome);
        }
        EXPECT_EQ(daemon->AccountSessions(uid("kyt-pa")), 2u);
        EXPECT_EQ(daemon->AccountSessions(uid("kyt-pc")), 2u);
        EXPECT_EQ(daemon->Sessions(), 2u + 2u + 4u + 3u);
        // Only callers past their share were looked at, and never root.
        for (const std::string& looked : asked)
            EXPECT_NE(looked, "0");
        EXPECT_FALSE(asked.empty());
        release.set_value();
        daemon.Reset();
    }
    // With the ordinary seats taken, the reserve is the privileged callers'
    // alone, and past every seat even they are refused.
    release = std::promise<void>();
    released = release.get_future().share();
    {
        NamedPipeDaemon::Limits limits(4);
        limits.Reserved = 2;
        limits.PerAccount = 1;
        Vorsk::SmartPtr<NamedPipeDaemon> daemon(new NamedPipeDaemon(Name(), session, nullptr, 0666, limits));
        EXPECT_EQ(client("kyt-pa"), "served");
        EXPECT_EQ(client("kyt-pb"), "served");
        EXPECT_EQ(client("kyt-pd"), "server full");
        EXPECT_EQ(client(nullptr), "served");
        EXPECT_EQ(client(nullptr), "served");
        EXPECT_EQ(client(nullptr), "server full");
        EXPECT_EQ(daemon->Sessions(), 4u);
        release.set_value();
        daemon.Reset();
    }
}

// A session starts with the limits' read time limits: a client that sends
// no message in time, or leaves one unfinished, loses its connection.
TEST_F(NamedPipeDaemonTest, SessionsStartWithTheirTimeLimits)
{
    NamedPipeDaemon::Limits limits;
    limits.FirstMessageTimeLimit = 300;
    limits.PacketTimeLimit = 300;
    std::promise<std::string> outcome;
    Vorsk::SmartPtr<NamedPipeDaemon> daemon(new NamedPipeDaemon(Name(), Session([&](ServerNamedPipe& pipe) {
        EXPECT_EQ(pipe.GetIdleTimeLimit(), 300u);
        EXPECT_EQ(pipe.GetPacketTimeLimit(), 300u);
        try {
            pipe.ReadMessage();
            outcome.set_value("read a message");
        } catch (const NamedPipe::BrokenPipeException& error) {
            outcome.set_value("broken: " + error.WhatUtf8());
            throw;
        }
    }), nullptr, 0600, limits));
    RawPeer silent(Name());
    silent.Handshake();
    silent.SendIdentity(u"silent");
    EXPECT_EQ(outcome.get_future().get(), "broken: " + std::string(std::strerror(ETIMEDOUT)));
    EXPECT_TRUE(silent.Closed());
}

// Clients under other accounts are seen as the kernel knows them, and
// their declarations count only when they may declare.
TEST_F(NamedPipeDaemonTest, ClientsOfOtherAccounts)
{
    if (!Vorsk::Testing::SystemAccounts::Available() || std::system("command -v setpriv >/dev/null") != 0)
        GTEST_SKIP() << "running clients as other accounts needs root and setpriv";
    Vorsk::Testing::SystemAccounts accounts;
    accounts.AddGroup("kyt-pipeg");
    accounts.AddUser("kyt-piper", "", {"kyt-pipeg"});
    const std::uint32_t uid = Vorsk::Testing::SystemAccounts::Uid("kyt-piper");
    const std::uint32_t gid = Vorsk::Testing::SystemAccounts::Gid("kyt-piper");
    const std::uint32_t extra = Vorsk::Testing::SystemAccounts::Gid("kyt-pipeg");
    VorskSecurity::SecurityIDCache::Clear();

    struct Seen {
        bool impersonating = false;
        std::u16string name, ip;
        std::set<std::vector<std::uint8_t>> sids, callerSids;
    };
    std::mutex lock;
    Seen seen;
    Vorsk::SmartPtr<NamedPipeDaemon> daemon(new NamedPipeDaemon(
        Name(), Session([&](ServerNamedPipe& pipe) {
            {
                std::lock_guard<std::mutex> hold(lock);
                seen = {};
                seen.impersonating = pipe.IsImpersonating();
                seen.name = pipe.GetClientName();
                seen.ip = pipe.GetClientIP();
                for (const auto& identity : pipe.GetClientNetworkIDs())
                    seen.sids.insert(SidOf(identity));
                for (const auto& identity : pipe.GetImpersonatorNetworkIDs())
                    seen.callerSids.insert(SidOf(identity));
            }
            Echo(pipe);
        }),
        nullptr, 0666));
    const auto runClient = [&](bool declare) {
        const std::string command = std::string("setpriv --reuid=kyt-piper --regid=kyt-piper --init-groups '") +
                                    VORSK_PIPE_TEST_CLIENT + "' '" + Name() + "' " + (declare ? "1" : "0") +
                                    " 'from piper' 2>&1";
        return Vorsk::Testing::CommandOutput(command);
    };

    EXPECT_EQ(runClient(false), "gnip\n");
    {
        std::lock_guard<std::mutex> hold(lock);
        EXPECT_FALSE(seen.impersonating);
        EXPECT_EQ(seen.name, u"kyt-piper");
        EXPECT_EQ(seen.ip, u"from piper");
        EXPECT_TRUE(seen.sids.contains(Platform::UserSid(uid)));
        EXPECT_TRUE(seen.sids.contains(Platform::GroupSid(gid)));
        EXPECT_TRUE(seen.sids.contains(Platform::GroupSid(extra)));
        EXPECT_FALSE(seen.sids.contains(Platform::UserSid(0)));
    }
    // Declaring without being listed is ignored.
    ServerNamedPipe::SetAuthorisedImpersonators({});
    EXPECT_EQ(runClient(true), "gnip\n");
    {
        std::lock_guard<std::mutex> hold(lock);
        EXPECT_FALSE(seen.impersonating);
        EXPECT_EQ(seen.sids, seen.callerSids);
    }
    // Listed: the declaration counts (here it names the same account).
    ServerNamedPipe::SetAuthorisedImpersonators({uid});
    EXPECT_EQ(runClient(true), "gnip\n");
    {
        std::lock_guard<std::mutex> hold(lock);
        EXPECT_TRUE(seen.impersonating);
        EXPECT_EQ(seen.ip, u"from piper");
        EXPECT_TRUE(seen.sids.contains(Platform::UserSid(uid)));
        EXPECT_TRUE(seen.sids.contains(Platform::GroupSid(extra)));
    }
    daemon.Reset();
}

} // namespace VorskWindows::Testing

namespace VorskWindows::Testing {

namespace {

// A pipe server process (PipeTestServer) listening on `names`: stopped by
// the end of its input, or killed.
class ServerProcess {
public:
    explicit ServerProcess(const std::vector<std::string>& names)
    {
        int input[2];
        int output[2];
        EXPECT_EQ(::pipe2(input, O_CLOEXEC), 0);
        EXPECT_EQ(::pipe2(output, O_CLOEXEC), 0);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, input[0], STDIN_FILENO);
        posix_spawn_file_actions_adddup2(&actions, output[1], STDOUT_FILENO);
        std::vector<std::string> words{VORSK_PIPE_TEST_SERVER};
        words.insert(words.end(), names.begin(), names.end());
        std::vector<char*> argv;
        for (std::string& word : words)
            argv.push_back(word.data());
        argv.push_back(nullptr);
        EXPECT_EQ(posix_spawn(&m_Pid, argv[0], &actions, nullptr, argv.data(), environ), 0);
        posix_spawn_file_actions_destroy(&actions);
        ::close(input[0]);
        ::close(output[1]);
        m_Input = input[1];
        // Its word once it listens (or why not).
        char buffer[256];
        const ssize_t got = ::read(output[0], buffer, sizeof buffer);
        m_Said = got > 0 ? std::string(buffer, static_cast<std::size_t>(got)) : std::string();
        ::close(output[0]);
    }
    ~ServerProcess()
    {
        if (m_Pid > 0)
            Stop();
    }
    ServerProcess(const ServerProcess&) = delete;
    ServerProcess& operator=(const ServerProcess&) = delete;

    const std::string& Said() const { return m_Said; }
    // Ends its input and waits for its exit status.
    int Stop()
    {
        ::close(m_Input);
        return Reap();
    }
    void Kill()
    {
        ::kill(m_Pid, SIGKILL);
        Reap();
        ::close(m_Input);
    }

private:
    int Reap()
    {
        int status = 0;
        ::waitpid(m_Pid, &status, 0);
        m_Pid = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    pid_t m_Pid = -1;
    int m_Input = -1;
    std::string m_Said;
};

// The lock files and socket files of a runtime folder, by name.
std::vector<std::string> FilesEndingWith(const std::string& folder, const std::string& suffix)
{
    std::vector<std::string> found;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        if (name.size() > suffix.size() && name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0)
            found.push_back(name);
    }
    std::sort(found.begin(), found.end());
    return found;
}

} // namespace

// Servers started and stopped again and again, some killed, leave at most
// one lock file per pipe: a listener removes its own when it closes, and a
// new one takes over or removes those that killed listeners left, with
// their sockets. One pipe keeps its name from run to run; the other is
// named anew each run, as the conversion modules' pipes are.
TEST_F(NamedPipeDaemonTest, LockFilesDoNotPileUpAcrossStartsAndKills)
{
    const int runs = static_cast<int>(Vorsk::Testing::SoakNumber("KYTO_PIPE_LOCK_RUNS", 50, 500));
    const std::set<int> killed = {10, 20, 30, 40, 45};
    for (int run = 1; run <= runs; ++run) {
        SCOPED_TRACE("run " + std::to_string(run));
        ServerProcess server({Name(), Name() + " run " + std::to_string(run)});
        ASSERT_EQ(server.Said(), "listening\n");
        EXPECT_EQ(FilesEndingWith(Directory(), ".lock").size(), 2u);
        if (killed.count(run % 50) != 0) {
            server.Kill();
            // What the killed server leaves, until the next server comes.
            EXPECT_LE(FilesEndingWith(Directory(), ".lock").size(), 2u);
        } else {
            EXPECT_EQ(server.Stop(), 0);
            EXPECT_EQ(FilesEndingWith(Directory(), ".lock"), std::vector<std::string>{});
            EXPECT_EQ(FilesEndingWith(Directory(), ".sock"), std::vector<std::string>{});
        }
    }
    // A server that outlives its lock's removal is not disturbed by a new
    // one: the name stays held.
    ServerProcess first({Name()});
    ASSERT_EQ(first.Said(), "listening\n");
    ServerProcess second({Name()});
    EXPECT_NE(second.Said().find("cannot listen"), std::string::npos) << second.Said();
    EXPECT_EQ(first.Stop(), 0);
}

} // namespace VorskWindows::Testing
