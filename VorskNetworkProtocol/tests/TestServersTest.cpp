// The test servers' start: a server is taken as started only once the
// port's listener is its own. Another program's listener on the port (a
// port found free and taken meanwhile) is not the server, and a server that
// cannot bind its port is started again on another.

#include "HTTPTestServers.h"
#include "LoopbackPeers.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace VorskNetwork::Testing {
namespace {

// A listener of this program on the port: a child that never listens is
// not started by it, and the wait ends when the child does.
TEST(TestServerStart, AnotherProgramsListenerIsNotTheServer)
{
    const LoopbackListener other;
    const ChildProcess child(std::vector<std::string>{"/bin/sh", "-c", "exit 0"}, "/dev/null");
    EXPECT_FALSE(WaitForPort(other.Port(), child));
    EXPECT_FALSE(ListenerIsOf(other.Port(), child.Pid()));
    EXPECT_TRUE(ListenerIsOf(other.Port(), ::getpid()));
}

// A server whose first port was taken before it bound it ends (here: the
// first start exits at once, as such a server does); it is started again
// on another port, which it then owns.
TEST(TestServerStart, AServerThatLosesItsPortStartsOnAnother)
{
    std::vector<std::uint16_t> tried;
    std::uint16_t port = 0;
    const std::unique_ptr<ChildProcess> server = StartOnFreePort(
        [&](std::uint16_t free) {
            tried.push_back(free);
            const std::string script = tried.size() == 1 ? std::string("raise SystemExit(1)\n")
                                                         : "import signal, socket\n"
                                                           "s = socket.socket()\n"
                                                           "s.bind(('127.0.0.1', " + std::to_string(free) + "))\n"
                                                           "s.listen(1)\n"
                                                           "signal.pause()\n";
            return std::make_unique<ChildProcess>(std::vector<std::string>{"/usr/bin/python3", "-c", script},
                                                  "/dev/null");
        },
        port);
    ASSERT_NE(server, nullptr);
    ASSERT_EQ(tried.size(), 2u);
    EXPECT_EQ(port, tried[1]);
    EXPECT_TRUE(ListenerIsOf(port, server->Pid()));
}

} // namespace
} // namespace VorskNetwork::Testing
