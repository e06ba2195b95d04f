// The pipe daemon: concurrent sessions, clients that misbehave, live and
// stale names, stopping, the session cap, and clients run under other
// accounts (as root).

#include "PipeTestSupport.h"

#include <VorskWindows/VorskNamedPipeDaemon.h>

#include <VorskSecurity/VorskSecurityIDCache.h>

#include <Platform/SecurityIdentifier.h>

#include <VorskThread/VorskEventSemaphore.h>

#include <sys/socket.h>
#include <sys/un.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <set>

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
