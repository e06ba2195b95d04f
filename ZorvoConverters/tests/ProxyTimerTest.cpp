// The watchdog on its own, over a module that is just a sleeping program:
// a silent timer kills it and then ignores arm and disarm; re-arming keeps
// it alive past its limit; a disarmed or destroyed timer kills nothing;
// timer threads are pooled; a pooled thread asleep on a long limit still
// honours a short one armed after it; an overall deadline kills however
// often the timer is re-armed, and says it was the deadline; conversions
// one after another never wake the timer's thread.

#include "ProxyTestSupport.h"

#include <ZorvoConverters/ZorvoProxyProcess.h>
#include <ZorvoConverters/ZorvoProxyTimer.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <dirent.h>
#include <string>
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

// Whether a thread named `name` is asleep (state S), waiting at most 20 s
// for one to be.
bool ThreadAsleep(std::string name)
{
    // The kernel keeps 15 bytes of a thread's name.
    name.resize(std::min<std::size_t>(name.size(), 15));
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    do {
        DIR* tasks = ::opendir("/proc/self/task");
        if (tasks == nullptr)
            return false;
        bool asleep = false;
        while (const dirent* task = ::readdir(tasks)) {
            if (task->d_name[0] == '.')
                continue;
            const std::string folder = std::string("/proc/self/task/") + task->d_name;
            const std::string comm = Vorsk::Testing::ReadFile(folder + "/comm");
            const std::string stat = Vorsk::Testing::ReadFile(folder + "/stat");
            const std::size_t end = stat.rfind(')');
            if (comm.rfind(name, 0) == 0 && end != std::string::npos && end + 2 < stat.size() &&
                stat[end + 2] == 'S')
                asleep = true;
        }
        ::closedir(tasks);
        if (asleep)
            return true;
        std::this_thread::sleep_for(milliseconds(1));
    } while (std::chrono::steady_clock::now() < deadline);
    return false;
}

TEST_F(ProxyTimerTest, SilentConversionKillsTheModuleThenArmAndDisarmDoNothing)
{
    Vorsk::SmartPtr<ProxyTimer> timer(new ProxyTimer(m_Module));
    int first = 0;
    timer->Arm(&first, milliseconds(30));
    ASSERT_TRUE(Ends(milliseconds(20000)));
    EXPECT_TRUE(timer->Fired(&first));
    EXPECT_TRUE(timer->Disarm(&first));
    // The fired timer goes back to the pool; arming it again does nothing
    // and starts no other thread. The fire was the first conversion's: a
    // conversion armed after it is not told that it fired, even past its
    // own limit, so that it fails as one whose module was killed from
    // outside, not as one that went on too long.
    int second = 0;
    timer->Arm(&second, milliseconds(1), milliseconds(1));
    EXPECT_FALSE(timer->Fired(&second));
    EXPECT_EQ(timer->TimerCount(), 1u);
    bool atDeadline = true;
    EXPECT_FALSE(timer->Disarm(&second, &atDeadline));
    EXPECT_FALSE(atDeadline);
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

TEST_F(ProxyTimerTest, ADeadlineKillsWhateverTheRearms)
{
    Vorsk::SmartPtr<ProxyTimer> timer(new ProxyTimer(m_Module));
    int owner = 0;
    const auto start = std::chrono::steady_clock::now();
    // Re-armed far more often than its silence limit asks, until the
    // deadline kills the module.
    timer->Arm(&owner, milliseconds(5000), milliseconds(300));
    int status = 0;
    while (!m_Module->WaitForEnd(10, status))
        timer->Rearm(&owner);
    EXPECT_EQ(status, -SIGKILL);
    EXPECT_GE(std::chrono::steady_clock::now() - start, milliseconds(300));
    EXPECT_TRUE(timer->Fired(&owner));
    bool atDeadline = false;
    EXPECT_TRUE(timer->Disarm(&owner, &atDeadline));
    EXPECT_TRUE(atDeadline);
}

TEST_F(ProxyTimerTest, SilenceIsToldApartFromTheDeadline)
{
    Vorsk::SmartPtr<ProxyTimer> timer(new ProxyTimer(m_Module));
    int owner = 0;
    // A silence limit without a deadline, and one shorter than its deadline.
    for (const milliseconds deadline : {milliseconds(0), milliseconds(60000)}) {
        timer->Arm(&owner, milliseconds(30), deadline);
        ASSERT_TRUE(Ends(milliseconds(20000)));
        bool atDeadline = true;
        EXPECT_TRUE(timer->Disarm(&owner, &atDeadline));
        EXPECT_FALSE(atDeadline);
        // A new module for the next round.
        ProxyModuleLaunch launch;
        launch.Arguments = {"/bin/sleep", "60"};
        launch.Account = "nobody";
        m_Module = ProxyModuleProcess::Start(launch);
        timer = new ProxyTimer(m_Module);
    }
    // A deadline alone, disarmed in time: nothing is killed.
    timer->Arm(&owner, milliseconds(0), milliseconds(60000));
    bool atDeadline = true;
    EXPECT_FALSE(timer->Disarm(&owner, &atDeadline));
    EXPECT_FALSE(atDeadline);
    EXPECT_FALSE(Ends(milliseconds(100)));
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

// The voluntary switches of the one thread named `name` (its sleeps that
// ended), or -1 when no thread, or more than one, has the name.
long VoluntarySwitches(std::string name)
{
    name.resize(std::min<std::size_t>(name.size(), 15));
    DIR* tasks = ::opendir("/proc/self/task");
    if (tasks == nullptr)
        return -1;
    long switches = -1;
    int found = 0;
    while (const dirent* task = ::readdir(tasks)) {
        if (task->d_name[0] == '.')
            continue;
        const std::string folder = std::string("/proc/self/task/") + task->d_name;
        if (Vorsk::Testing::ReadFile(folder + "/comm").rfind(name, 0) != 0)
            continue;
        ++found;
        const std::string status = Vorsk::Testing::ReadFile(folder + "/status");
        const std::string field = "\nvoluntary_ctxt_switches:";
        const std::size_t at = status.find(field);
        if (at != std::string::npos)
            switches = std::stol(status.substr(at + field.size()));
    }
    ::closedir(tasks);
    return found == 1 ? switches : -1;
}

TEST_F(ProxyTimerTest, ConversionsOneAfterAnotherLeaveTheThreadAsleep)
{
    // A conversion arms and disarms its timer once each; the next one's
    // limit ends later than the wait the thread is in, so neither wakes it:
    // a service converting thousands of documents a second pays no thread
    // switch for its watchdog.
    Vorsk::SmartPtr<ProxyTimer> timer(new ProxyTimer(m_Module));
    int owner = 0;
    timer->Arm(&owner, std::chrono::hours(1));
    ASSERT_TRUE(ThreadAsleep("ProxyTimerThread"));
    const long before = VoluntarySwitches("ProxyTimerThread");
    ASSERT_GE(before, 0);
    // Each step is left to wake the thread, if it does, before the next.
    for (int i = 0; i < 50; ++i) {
        EXPECT_FALSE(timer->Disarm(&owner));
        ASSERT_TRUE(ThreadAsleep("ProxyTimerThread"));
        timer->Arm(&owner, std::chrono::hours(1));
        ASSERT_TRUE(ThreadAsleep("ProxyTimerThread"));
        timer->Rearm(&owner);
    }
    EXPECT_FALSE(timer->Disarm(&owner));
    // A wake-up of the scheduler's own is allowed; one per conversion is not.
    EXPECT_LE(VoluntarySwitches("ProxyTimerThread") - before, 5);
    EXPECT_FALSE(timer->Fired(&owner));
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

TEST_F(ProxyTimerTest, AShortLimitArmedAfterALongOneStillKillsInTime)
{
    // Re-arms and disarms leave the timer's thread asleep until its wait
    // ends; an arm whose deadline comes first must wake it. The thread
    // first sleeps on an hour's limit, then takes a 30 ms one.
    Vorsk::SmartPtr<ProxyTimer> timer(new ProxyTimer(m_Module));
    int slow = 0;
    int quick = 0;
    timer->Arm(&slow, std::chrono::hours(1));
    ASSERT_TRUE(ThreadAsleep("ProxyTimerThread"));
    for (int i = 0; i < 3; ++i)
        timer->Rearm(&slow);
    EXPECT_FALSE(timer->Disarm(&slow));
    timer->Arm(&quick, milliseconds(30));
    EXPECT_EQ(timer->TimerCount(), 1u);
    ASSERT_TRUE(Ends(milliseconds(20000)));
    EXPECT_TRUE(timer->Fired(&quick));
    EXPECT_TRUE(timer->Disarm(&quick));
}

TEST_F(ProxyTimerTest, AnOldDeadlinePassingNeverKillsALaterConversion)
{
    // The thread wakes at the end of a disarmed conversion's wait and
    // finds the next conversion's deadline further on: it sleeps again.
    Vorsk::SmartPtr<ProxyTimer> timer(new ProxyTimer(m_Module));
    int first = 0;
    int second = 0;
    timer->Arm(&first, milliseconds(100));
    EXPECT_FALSE(timer->Disarm(&first));
    timer->Arm(&second, milliseconds(300));
    for (int i = 0; i < 8; ++i) {
        std::this_thread::sleep_for(milliseconds(50));
        timer->Rearm(&second);
    }
    EXPECT_FALSE(timer->Fired(&second));
    EXPECT_FALSE(timer->Disarm(&second));
    EXPECT_FALSE(Ends(milliseconds(400)));
}

} // namespace ProxyTimerTesting
