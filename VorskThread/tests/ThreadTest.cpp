/*
 * Checks how threads start, end, return results and report escaped exceptions, together with
 * per-thread state such as names, priorities, data slots and privileges. The thread functions are
 * mostly lambdas wrapped by Body() that write into captured locals; the test reads those after a
 * join, or after an event the function posts, which orders the reads behind the writes. A function
 * that has to be observed while alive blocks on an event until the test posts it. Tests that
 * depend on priority, privileges or address space skip themselves where the environment would
 * spoil the result.
 */
#include <VorskThread/VorskEventSemaphore.h>
#include <VorskThread/VorskThisThread.h>
#include <VorskThread/VorskThread.h>
#include <VorskThread/VorskThreadException.h>

#include <VorskBase/VorskException.h>

#include <Platform/ThreadIdentity.h>

#include "ThreadTestSupport.h"
#include "VorskTestSupport.h"

#include <gtest/gtest.h>

#include <linux/capability.h>
#include <pthread.h>
#include <sys/syscall.h>
#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace {

using namespace VorskThread;
using namespace VorskThread::Testing;

// Runs one lambda on a Thread.
template <class F>
Vorsk::SmartPtr<Function> Body(F body)
{
    // The lambda is copied into the callable, and `mutable` lets that copy change its own state.
    // Locals it captures by reference still have to outlive the run.
    return MakeCallable([body](void*) mutable -> void* { return body(); });
}

TEST(Thread, JoinWaitsForTheFunctionAndKeepsItsResult)
{
    static int answer = 42;
    EventSemaphore release(true, false);
    Thread thread("Joined", Body([&]() -> void* {
                      release.Wait(INFINITE);
                      return &answer;
                  }));
    EXPECT_FALSE(thread.Exists());
    // A thread that has not been started counts as finished, so this returns true without using up
    // the timeout.
    EXPECT_TRUE(thread.Join(10));
    thread.Run();
    EXPECT_TRUE(thread.Running());
    EXPECT_TRUE(thread.Exists());
    EXPECT_NE(thread.Key(), 0u);
    EXPECT_NE(thread.Key(), ThisThread::Key());
    EXPECT_FALSE(thread.Join(10));
    EXPECT_EQ(thread.ReturnValue(), nullptr);
    release.Post();
    // Zero means no time limit here, not a poll: the thread may not even have woken from the
    // event, yet the join must succeed. Later tests rely on this when they read results after
    // Join(0).
    EXPECT_TRUE(thread.Join(0));
    EXPECT_FALSE(thread.Running());
    EXPECT_FALSE(thread.Exists());
    EXPECT_EQ(thread.ReturnValue(), &answer);

    // A thread that has ended may run again.
    thread.Run();
    // The event is still signalled from the first run, so the function goes straight through this
    // time.
    EXPECT_TRUE(thread.Join(INFINITE));
    EXPECT_EQ(thread.ReturnValue(), &answer);
}

TEST(Thread, RunWhileRunningIsRefusedAndTerminationIsNotOffered)
{
    EventSemaphore release(true, false);
    Thread thread("Busy", Body([&]() -> void* {
                      release.Wait(INFINITE);
                      return nullptr;
                  }));
    thread.Run();
    // The refused call must leave the first run untouched, as the check of Running() shows.
    EXPECT_THROW(thread.Run(), ThreadException);
    EXPECT_TRUE(thread.Running());
    try {
        thread.Terminate();
        FAIL();
    } catch (const ThreadException& error) {
        EXPECT_EQ(error.WhatUtf8(), "Operation not supported");
    }
    EXPECT_THROW(ThisThread::Terminate(thread.Id()), ThreadException);
    release.Post();
}

TEST(Thread, AFailedRunClearsTheRunningFlag)
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the sanitizers need more address space than the test leaves";
#endif
    // Built before the limit is tightened, so that creating the object does not itself run short
    // of memory.
    Thread thread("Never started", Body([]() -> void* { return nullptr; }));
    // Leave too little address space for a thread's stack.
    long pages = 0;
    FILE* statm = fopen("/proc/self/statm", "r");
    ASSERT_NE(statm, nullptr);
    // The first field of statm is the process's total virtual size in pages, the quantity
    // RLIMIT_AS restricts.
    ASSERT_EQ(fscanf(statm, "%ld", &pages), 1);
    fclose(statm);
    rlimit previous{};
    ASSERT_EQ(getrlimit(RLIMIT_AS, &previous), 0);
    rlimit tight = previous;
    // Allows 1 MiB beyond the present size. With 5000 pages of 4096 bytes the limit is 20,480,000
    // + 1,048,576 = 21,528,576 bytes, and a thread stack of the usual 8 MiB cannot be mapped. Only
    // the soft limit changes, so it can be put back without privilege.
    tight.rlim_cur = static_cast<rlim_t>(pages) * static_cast<rlim_t>(sysconf(_SC_PAGESIZE)) + 1024 * 1024;
    ASSERT_EQ(setrlimit(RLIMIT_AS, &tight), 0);
    bool failed = false;
    try {
        thread.Run();
    } catch (const ThreadException&) {
        failed = true;
    }
    // Restored before the checks, because a failing one needs memory for its message. Until then
    // the outcome is just kept in `failed`.
    setrlimit(RLIMIT_AS, &previous);
    EXPECT_TRUE(failed);
    EXPECT_FALSE(thread.Running());
    EXPECT_FALSE(thread.Exists());
    EXPECT_TRUE(thread.Join(10));
    // It can still be run once the system allows it.
    thread.Run();
    EXPECT_TRUE(thread.Join(0));
}

TEST(Thread, AnEscapedExceptionReachesTheInstalledNotifications)
{
    NotificationsScope notifications;
    Thread standard("Throws standard", Body([]() -> void* { throw std::runtime_error("disk on fire"); }));
    standard.Run();
    // Each thread is joined before the next starts, which fixes the order of the reports compared
    // below.
    standard.Join(0);
    EXPECT_FALSE(standard.Running());
    // The exception ends the function without a result and does not take the process down.
    EXPECT_EQ(standard.ReturnValue(), nullptr);

    Thread library("Throws library", Body([]() -> void* { throw Vorsk::SEHException(u"fault text"); }));
    library.Run();
    library.Join(0);

    Thread other("Throws other", Body([]() -> void* { throw 7; }));
    other.Run();
    other.Join(0);

    const auto reports = notifications.Recorder().Reports();
    ASSERT_EQ(reports.size(), 3u);
    EXPECT_EQ(reports[0].threadName, "Throws standard");
    EXPECT_TRUE(reports[0].standard);
    EXPECT_EQ(reports[0].what, "disk on fire");
    EXPECT_EQ(reports[1].threadName, "Throws library");
    EXPECT_TRUE(reports[1].base);
    EXPECT_EQ(reports[1].what, "fault text");
    EXPECT_EQ(reports[2].threadName, "Throws other");
    // An int is neither a library nor a standard exception, so the report can carry the thread's
    // name but no text.
    EXPECT_FALSE(reports[2].base || reports[2].standard);
}

TEST(Thread, NamesTheSystemThreadAndKeepsTheFullName)
{
    std::string full;
    char kernel[32] = {};
    const std::string name = "Reader: ApplyTerms of the index";
    Thread thread(name, Body([&]() -> void* {
                      full = Platform::CurrentThreadName();
                      pthread_getname_np(pthread_self(), kernel, sizeof kernel);
                      return nullptr;
                  }));
    thread.Run();
    thread.Join(0);
    EXPECT_EQ(thread.GetName(), name);
    EXPECT_EQ(full, name);
    // Linux keeps 15 bytes of a thread name plus the terminator, so the system's copy is cut while
    // the library's own keeps its full length.
    EXPECT_STREQ(kernel, "Reader: ApplyTe");

    // Without a name the thread keeps the one it inherited.
    char parent[32] = {};
    pthread_getname_np(pthread_self(), parent, sizeof parent);
    Thread unnamed("", Body([&]() -> void* {
                       pthread_getname_np(pthread_self(), kernel, sizeof kernel);
                       return nullptr;
                   }));
    unnamed.Run();
    unnamed.Join(0);
    EXPECT_STREQ(kernel, parent);

    // Eight two-byte characters make 16 bytes. Cutting at 15 would split the last one, so the name
    // stops at seven characters, 14 bytes.
    EXPECT_EQ(Platform::KernelThreadName("\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9"),
              "\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9");
}

TEST(Thread, ChoosesItsCOMModelOrTheProcessDefault)
{
    // Sets the process default and returns the one it replaces. The last line of the test puts
    // that back, so other tests in the process are not affected.
    const Thread::COMModel previous = Thread::InitializeCOM(Thread::COM_MULTI_THREADED);
    Thread::COMModel seen = Thread::COM_NONE;
    Thread thread("COM", Body([&]() -> void* {
                      seen = Thread::CurrentCOMModel();
                      return nullptr;
                  }));
    thread.Run();
    thread.Join(0);
    EXPECT_EQ(seen, Thread::COM_MULTI_THREADED);

    // A model set on the thread takes precedence over the process default, which is still
    // multi-threaded here.
    thread.SetCOMModel(Thread::COM_APARTMENT_THREADED);
    thread.Run();
    thread.Join(0);
    EXPECT_EQ(seen, Thread::COM_APARTMENT_THREADED);
    // Neither setting reaches the calling thread, which has no model of its own.
    EXPECT_EQ(Thread::CurrentCOMModel(), Thread::COM_NONE);
    EXPECT_EQ(Thread::InitializeCOM(previous), Thread::COM_MULTI_THREADED);
}

TEST(Thread, LowersItsOwnPriority)
{
    // Threads inherit the nice value, so under nice the new thread would not start out at NORMAL.
    if (!Vorsk::Testing::RunsAtNormalPriority())
        GTEST_SKIP() << "the tests run under nice";
    ThreadPriority::Priority before = ThreadPriority::NORMAL;
    ThreadPriority::Priority after = ThreadPriority::NORMAL;
    EventSemaphore lowered(true, false);
    EventSemaphore release(true, false);
    Thread thread("Priority", Body([&]() -> void* {
                      before = ThisThread::Priority();
                      ThisThread::Priority(ThreadPriority::BELOW_NORMAL);
                      after = ThisThread::Priority();
                      lowered.Post();
                      release.Wait(INFINITE);
                      return nullptr;
                  }));
    thread.Run();
    // `before` and `after` may be read once this event is posted; the thread itself stays alive so
    // that its priority can be queried and changed from outside.
    lowered.Wait(INFINITE);
    EXPECT_EQ(before, ThreadPriority::NORMAL);
    EXPECT_EQ(after, ThreadPriority::BELOW_NORMAL);
    EXPECT_EQ(thread.Priority(), ThreadPriority::BELOW_NORMAL);
    thread.Priority(ThreadPriority::IDLE);
    EXPECT_EQ(thread.Priority(), ThreadPriority::IDLE);
    release.Post();
    thread.Join(0);
    // Once the thread has ended there is no system thread left to ask.
    EXPECT_THROW(thread.Priority(), ThreadException);
}

// Without CAP_SYS_NICE (a thread that dropped it, as the conversion
// module's account runs) a thread may lower its priority but never raise
// it, above the base nor back to a level it left: TryPriority says so and
// leaves the priority as it is, Priority throws, and lowering still works.
TEST(Thread, TryPrioritySaysWhatTheSystemRefuses)
{
    if (!Vorsk::Testing::RunsAtNormalPriority())
        GTEST_SKIP() << "the tests run under nice";
    rlimit nice{};
    ASSERT_EQ(::getrlimit(RLIMIT_NICE, &nice), 0);
    // This limit lets a thread go down to a nice value of 20 - rlim_cur. With 0 that is 20, beyond
    // the highest nice value of 19, so the limit permits no raise.
    if (nice.rlim_cur != 0)
        GTEST_SKIP() << "RLIMIT_NICE lets threads raise their priority";
    struct Step {
        ThreadPriority::Priority asked;
        bool taken;
        ThreadPriority::Priority after;
    };
    // The steps build on one another: each starts from the priority the one before left.
    // BELOW_NORMAL is refused although it lies under NORMAL, because the thread is already at
    // LOWEST and would have to rise.
    const Step steps[] = {
        {ThreadPriority::HIGHEST, false, ThreadPriority::NORMAL},
        {ThreadPriority::TIME_CRITICAL, false, ThreadPriority::NORMAL},
        {ThreadPriority::NORMAL, true, ThreadPriority::NORMAL},
        {ThreadPriority::LOWEST, true, ThreadPriority::LOWEST},
        {ThreadPriority::BELOW_NORMAL, false, ThreadPriority::LOWEST},
        {ThreadPriority::IDLE, true, ThreadPriority::IDLE},
    };
    bool dropped = false;
    std::vector<std::pair<bool, ThreadPriority::Priority>> got;
    std::string thrown;
    // The privilege that counts is the caller's: the thread sets its own.
    Thread thread("Unprivileged", Body([&]() -> void* {
                      // Pid 0 means the calling thread, and version 3 of the interface expects two
                      // data elements, each covering 32 capabilities.
                      __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
                      __user_cap_data_struct data[2]{};
                      if (::syscall(SYS_capget, &header, data) != 0)
                          return nullptr;
                      // CAP_SYS_NICE is 23, so this clears bit 23 of element 0. Capabilities
                      // belong to a thread, and the raw system call changes the caller's alone, so
                      // the rest of the test program keeps its own.
                      data[CAP_SYS_NICE / 32].effective &= ~(1u << (CAP_SYS_NICE % 32));
                      dropped = ::syscall(SYS_capset, &header, data) == 0;
                      if (!dropped)
                          return nullptr;
                      const ThreadId self = ThisThread::Id();
                      for (const Step& step : steps) {
                          const bool taken = ThisThread::TryPriority(step.asked, &self);
                          got.emplace_back(taken, ThisThread::Priority());
                      }
                      try {
                          // The thread is at IDLE by now, so NORMAL is a raise. The message
                          // expected at the end is the system's text for EACCES, which setpriority
                          // gives for a refused raise.
                          ThisThread::Priority(ThreadPriority::NORMAL);
                      } catch (const ThreadException& error) {
                          thrown = error.WhatUtf8();
                      }
                      return nullptr;
                  }));
    thread.Run();
    thread.Join(0);
    // Checked first: if the capability could not be dropped, the function returned early and there
    // are no steps to compare.
    ASSERT_TRUE(dropped);
    ASSERT_EQ(got.size(), std::size(steps));
    for (std::size_t i = 0; i < got.size(); ++i) {
        SCOPED_TRACE(static_cast<int>(steps[i].asked));
        EXPECT_EQ(got[i].first, steps[i].taken);
        EXPECT_EQ(got[i].second, steps[i].after);
    }
    EXPECT_EQ(thrown, "Permission denied");
}

TEST(ThisThread, ProcessPriorityClasses)
{
    if (!Vorsk::Testing::RunsAtNormalPriority())
        GTEST_SKIP() << "the tests run under nice";
    EXPECT_EQ(ThisThread::ProcessPriority(), ThreadPriority::NORMAL);
    try {
        ThisThread::ProcessPriority(ThreadPriority::ABOVE_NORMAL);
    } catch (const ThreadException&) {
        GTEST_SKIP() << "raising the priority needs CAP_SYS_NICE";
    }
    EXPECT_EQ(ThisThread::ProcessPriority(), ThreadPriority::ABOVE_NORMAL);
    // The process class and the thread's own priority are separate: raising the one leaves the
    // other at NORMAL.
    EXPECT_EQ(ThisThread::Priority(), ThreadPriority::NORMAL);
    // The class applies to the whole process, so it is set back for the tests that follow.
    ThisThread::ProcessPriority(ThreadPriority::NORMAL);
    EXPECT_EQ(ThisThread::ProcessPriority(), ThreadPriority::NORMAL);
}

TEST(ThisThread, SleepsAndIdentifiesTheCaller)
{
    const auto start = std::chrono::steady_clock::now();
    ThisThread::MilliSleep(30);
    EXPECT_GE(ElapsedMs(start), 30);
    ThisThread::YieldCPU();
    ThisThread::MilliSleep(0);
    EXPECT_EQ(ThisThread::Key(), static_cast<std::uint32_t>(gettid()));
    EXPECT_EQ(ThisThread::Id(), ThreadId(ThisThread::Key(), 0));
    EXPECT_TRUE(pthread_equal(ThisThread::Handle(), pthread_self()));
}

TEST(ThisThread, DataSlotsMustBeSetBeforeTheyAreRead)
{
    const std::uint32_t slot = ThisThread::AllocateDataSpace();
    // Reading a slot that has not been set throws, so a missing value cannot be mistaken for a
    // stored null.
    EXPECT_THROW(ThisThread::GetThreadData(slot), ThreadException);
    int value = 0;
    ThisThread::SetThreadData(slot, &value);
    EXPECT_EQ(ThisThread::GetThreadData(slot), &value);
    // The value belongs to the thread that set it: for a new thread the same slot still counts as
    // unset.
    std::thread([slot] { EXPECT_THROW(ThisThread::GetThreadData(slot), ThreadException); }).join();
    ThisThread::ReleaseDataSpace(slot);
}

TEST(ThisThread, PrivilegesAreCapabilitiesOfTheThread)
{
    PrivilegeState state;
    // An unknown name is refused and leaves nothing in `state` to restore, so the restore reports
    // false too.
    EXPECT_FALSE(ThisThread::EnablePrivilege(u"SeNoSuchPrivilege", state));
    EXPECT_FALSE(ThisThread::RestorePrivilege(state));
    EXPECT_TRUE(ThisThread::EnablePrivilege(u"sechangenotifyprivilege", state));
    EXPECT_TRUE(ThisThread::RestorePrivilege(state));
    // Whether the capability is permitted depends on how the tests run;
    // either way the state comes back.
    PrivilegeState debug;
    ThisThread::EnablePrivilege(u"SeDebugPrivilege", debug);
    EXPECT_TRUE(ThisThread::RestorePrivilege(debug));
}

// Reports a fault with the thread's name, as a host would log it.
class FaultReporter : public Vorsk::GlobalNotifications {
public:
    // Runs on the faulting thread's behalf while the process is about to die. The line goes out in
    // one write() to descriptor 2, past the stdio buffers, which might not be flushed. Without a
    // library exception the line holds just the thread name.
    void UnhandledException(const Vorsk::NotificationContext& context) override
    {
        std::string line = "[reported on " + context.ThreadName() + "] ";
        if (context.Exception() != nullptr)
            line += context.Exception()->WhatUtf8();
        line += "\n";
        [[maybe_unused]] auto written = write(2, line.data(), line.size());
    }
};

// Volatile makes the compiler read it on each call, so it cannot assume the exit in Recurse() is
// dead.
volatile int g_Depth = 0;

// Uses up the stack on purpose: g_Depth stays 0 during the descent, so the exit is not taken. The
// volatile array costs at least 512 bytes per call, which fills 8 MiB in at most 16,384 calls.
// Adding frame[0] after the call keeps the compiler from turning the recursion into a loop.
int Recurse(int depth)
{
    volatile char frame[512];
    frame[0] = static_cast<char>(depth);
    if (g_Depth == -1)
        return frame[0];
    return Recurse(depth + 1) + frame[0];
}

TEST(ThreadDeathTest, AStackOverflowInAThreadIsReportedWithItsName)
{
    // This style runs the test program afresh for the child instead of continuing from a bare
    // fork, which suits a test whose child starts threads.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The block runs in the child, so the reporter installed there does not replace the one in the
    // test process. The thread name has 23 characters, which also shows that the report uses the
    // full name and not the system's 15 bytes.
    EXPECT_DEATH(
        {
            Vorsk::GlobalNotifications::SetNotificationInterface(new FaultReporter);
            Thread thread("Crawler: deep recursion", Body([]() -> void* {
                              g_Depth = Recurse(0);
                              return nullptr;
                          }));
            thread.Run();
            thread.Join(0);
        },
        "\\[reported on Crawler: deep recursion\\] FATAL ERROR OCCURED! ERR19 Instruction Address: [0-9A-F]{16}");
}

TEST(Function, WrappersPassTheDefaultArgumentForANullOne)
{
    int defaultValue = 1;
    int given = 2;
    const auto identity = [](void* argument) -> void* { return argument; };
    // The plus sign turns the lambda, which captures nothing, into an ordinary function pointer.
    const Vorsk::SmartPtr<Function> plain = MakeFunction(+identity, &defaultValue);
    EXPECT_EQ((*plain)(nullptr), &defaultValue);
    EXPECT_EQ((*plain)(&given), &given);
    EXPECT_EQ(plain->NbRef(), 1);

    struct Callee {
        void* operator()(void* argument) { return argument; }
        void* Member(void* argument) { return argument; }
    } callee;
    // Built from the address of `callee`, which therefore has to outlive the wrapper.
    FunctionT_<FunctionPointerWrapper_<Callee*>> pointer(&callee, &defaultValue);
    EXPECT_EQ(pointer(nullptr), &defaultValue);
    const Vorsk::SmartPtr<Function> member = MakeFunction(&callee, &Callee::Member, &defaultValue);
    EXPECT_EQ((*member)(nullptr), &defaultValue);
    EXPECT_EQ((*member)(&given), &given);

    // Run by a thread, the function gets its default argument.
    Thread thread("Default", member);
    thread.Run();
    thread.Join(0);
    EXPECT_EQ(thread.ReturnValue(), &defaultValue);
    // One reference is `member`, the other is held by the thread, which keeps its function after
    // the run has ended.
    EXPECT_EQ(member->NbRef(), 2);
}

} // namespace
