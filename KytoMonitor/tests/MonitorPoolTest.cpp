// Every monitor of the process opens its pipe on the instance protocol's
// pool "CreatePipePool", two threads: concurrent connects share them, and a
// third waits for a free one.

#include "MonitorFixture.h"

#include <InstanceHelper/CreateClientPipe.h>
#include <InstanceHelper/InstanceMessages.h>

#include <VorskThread/VorskThreadPool.h>

#include <Platform/PipeSocket.h>

#include <unistd.h>

#include <thread>
#include <vector>

namespace KytoMonitor::Testing {
namespace {

using namespace Platform;

using MonitorPool = MonitorFixture;

TEST_F(MonitorPool, ThreeMonitorsConnectAtOnceOverTheTwoPoolThreads)
{
    VorskThread::ThreadPool& pool = Tolvan::CreatePipePool();
    EXPECT_EQ(pool.ThreadPoolName(), "CreatePipePool");
    EXPECT_EQ(pool.ParallelThreads(), 2u);
    IMonitor* monitors[3] = {CreateMonitor(), CreateMonitor(), CreateMonitor()};
    HRESULT results[3] = {E_FAIL, E_FAIL, E_FAIL};
    std::vector<std::thread> threads;
    for (int i = 0; i < 3; ++i)
        threads.emplace_back([&, i] { results[i] = Connect(*monitors[i]); });
    for (std::thread& thread : threads)
        thread.join();
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(results[i], S_OK) << i;
        EXPECT_TRUE(Connected(monitors[i]));
        monitors[i]->Release();
    }
    EXPECT_LE(pool.WorkerCount(), 2u);
}

// An instance whose queue of connections is full keeps two connects busy on
// the pool's threads (the pipe retries while the server is busy); the third
// waits in the pool's queue until the pipe goes.
TEST_F(MonitorPool, AThirdConnectWaitsForAFreePoolThread)
{
    VorskThread::ThreadPool& pool = Tolvan::CreatePipePool();
    ASSERT_EQ(pool.NbFunctionsToRun(), 0u);
    const std::string name = Tolvan::InstanceMessages::NAMED_PIPE_NAME + "Busy";
    PipeListener busy;
    ASSERT_EQ(busy.Open(name, 0600, 0), 0);
    // Fill its queue: connections that nobody takes.
    std::vector<int> waiting;
    for (int i = 0; i < 64; ++i) {
        int connection = -1;
        const int error = ConnectPipe(name, connection);
        if (error == EAGAIN)
            break;
        ASSERT_EQ(error, 0);
        waiting.push_back(connection);
    }
    int probe = -1;
    ASSERT_EQ(ConnectPipe(name, probe), EAGAIN);

    const std::u16string instance = u"Busy";
    IMonitor* monitors[3] = {CreateMonitor(), CreateMonitor(), CreateMonitor()};
    HRESULT results[3] = {S_OK, S_OK, S_OK};
    std::vector<std::thread> threads;
    for (int i = 0; i < 3; ++i)
        threads.emplace_back([&, i] { results[i] = Connect(*monitors[i], u"localhost", &instance); });
    // Two run, busy; one waits for them.
    const bool oneQueued = WaitUntil([&] { return pool.NbFunctionsToRun() == 1; });
    EXPECT_TRUE(oneQueued);
    EXPECT_LE(pool.WorkerCount(), 2u);
    // The instance goes: each connect fails in turn, the third on a freed thread.
    busy.Close();
    for (std::thread& thread : threads)
        thread.join();
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(results[i], E_FAIL) << i;
        EXPECT_FALSE(Connected(monitors[i]));
        monitors[i]->Release();
    }
    EXPECT_EQ(pool.NbFunctionsToRun(), 0u);
    for (int connection : waiting)
        ::close(connection);
}

} // namespace
} // namespace KytoMonitor::Testing
