// The watchdog on its own, over a module that is just a sleeping program:
// a silent timer kills it and then ignores arm and disarm; re-arming keeps
// it alive past its limit; a disarmed or destroyed timer kills nothing;
// timer threads are pooled.

#include "ProxyTestSupport.h"

#include <ZorvoConverters/ZorvoProxyProcess.h>
#include <ZorvoConverters/ZorvoProxyTimer.h>

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <thread>

namespace ProxyTimerTesting {

using namespace ZorvoConvertersNS;
using std::chrono::milliseconds;

class ProxyTimerTest : public ZorvoConverters::Testing::ProxyRuntimeTest {
protected:
    void SetUp() override
    {
        ProxyRuntimeTest::SetUp();
        ProxyModuleLaunch launch;
        launch.Arguments = {"/bin/sleep", "60"};
        launch.Account = "nobody";  // used only when running as root
        m_Module = ProxyModuleProcess::Start(launch);
    }
    void TearDown() override
    {
        m_Module->Kill();
        ProxyRuntimeTest::TearDown();
    }

    // Whether the module ends within `limit` (it was killed when it does).
    bool Ends(milliseconds limit)
    {
        int status = 0;
        if (!m_Module->WaitForEnd(static_cast<std::uint32_t>(limit.count()), status))
            return false;
        EXPECT_EQ(status, -SIGKILL);
        return true;
    }

    Vorsk::SmartPtr<ProxyModuleProcess> m_Module;
};

TEST_F(ProxyTimerTest, SilentConversionKillsTheModuleThenArmAndDisarmDoNothing)
{
    Vorsk::SmartPtr<ProxyTimer> timer(new ProxyTimer(m_Module));
    int first = 0;
    timer->Arm(&first, milliseconds(30));
    ASSERT_TRUE(Ends(milliseconds(20000)));
    EXPECT_TRUE(timer->Fired(&first));
    EXPECT_TRUE(timer->Disarm(&first));
    // The fired timer goes back to the pool; arming it again does nothing
    // and starts no other thread.
    int second = 0;
    timer->Arm(&second, milliseconds(1));
    EXPECT_TRUE(timer->Fired(&second));
    EXPECT_EQ(timer->TimerCount(), 1u);
    EXPECT_TRUE(timer->Disarm(&second));
    EXPECT_EQ(ZorvoConverters::Testing::ThreadsNamedSettling("ProxyTimerThread", 0), 0u);
}

TEST_F(ProxyTimerTest, RearmingOutlivesTheLimitAndDisarmingKillsNothing)
{
    Vorsk::SmartPtr<ProxyTimer> timer(new ProxyTimer(m_Module));
    int owner = 0;
    timer->Arm(&owner, milliseconds(200));
    for (int i = 0; i < 12; ++i) {
        std::this_thread::sleep_for(milliseconds(50));
        timer->Rearm(&owner);
    }
    EXPECT_FALSE(timer->Fired(&owner));
    EXPECT_FALSE(timer->Disarm(&owner));
    EXPECT_FALSE(Ends(milliseconds(400)));
    // Unknown owners are ignored.
    timer->Rearm(&owner);
    EXPECT_FALSE(timer->Disarm(&owner));
    EXPECT_FALSE(timer->Fired(&owner));
}

TEST_F(ProxyTimerTest, DestroyingAnArmedTimerKillsNothing)
{
    {
        Vorsk::SmartPtr<ProxyTimer> timer(new ProxyTimer(m_Module));
        int owner = 0;
        timer->Arm(&owner, milliseconds(150));
        EXPECT_EQ(ZorvoConverters::Testing::ThreadsNamed("ProxyTimerThread"), 1u);
    }
    EXPECT_EQ(ZorvoConverters::Testing::ThreadsNamedSettling("ProxyTimerThread", 0), 0u);
    EXPECT_FALSE(Ends(milliseconds(400)));
}

TEST_F(ProxyTimerTest, TimerThreadsArePooled)
{
    Vorsk::SmartPtr<ProxyTimer> timer(new ProxyTimer(m_Module));
    int a = 0;
    int b = 0;
    int c = 0;
    for (int i = 0; i < 5; ++i) {
        timer->Arm(&a, milliseconds(60000));
        timer->Disarm(&a);
    }
    EXPECT_EQ(timer->TimerCount(), 1u);
    timer->Arm(&a, milliseconds(60000));
    timer->Arm(&b, milliseconds(60000));
    EXPECT_EQ(timer->TimerCount(), 2u);
    timer->Disarm(&a);
    timer->Arm(&c, milliseconds(60000));
    EXPECT_EQ(timer->TimerCount(), 2u);
    EXPECT_EQ(ZorvoConverters::Testing::ThreadsNamed("ProxyTimerThread"), 2u);
}

} // namespace ProxyTimerTesting
