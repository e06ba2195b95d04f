// The scheduler engine on simulated time: its waits, the runs it starts,
// its life cycle, and its persistence.

#include "EngineTestSupport.h"

#include <VorskScheduler/VorskScheduler.h>

#include <VorskConfig/VorskXMLConfig.h>
#include <VorskThread/VorskThisThread.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <future>
#include <thread>
#include <vector>

namespace VorskSchedulerNS {
namespace {

using Testing::ClockScope;
using Testing::Local;
using Testing::RecordingLog;
using Testing::RecordingTask;
using Testing::SimulatedClock;
using Testing::TestScheduler;
using Testing::TimeZoneScope;

constexpr std::uint32_t DAY_MS = 86400u * 1000u;

class SchedulerEngineTest : public ::testing::Test {
protected:
    SchedulerEngineTest()
        : m_Zone("Europe/Paris"), m_Start(Local(2026, 5, 4, 12)), m_Clock(new SimulatedClock(m_Start)),
          m_ClockScope(m_Clock), m_Log(new RecordingLog), m_Config(new VorskConfig::XMLConfig),
          m_Scheduler(new TestScheduler(Vorsk::SmartPtr<Vorsk::LogCallInterface>(m_Log.Get()), m_Config))
    {
    }
    ~SchedulerEngineTest() override
    {
        m_Clock->RunTo(Job::NEVER_DATE);
        m_Scheduler->Stop();
    }

    // An enabled job run once at `date` by a task that records its runs.
    Vorsk::SmartPtr<RecordingTask> AddJob(Vorsk::DateTime date, Vorsk::SmartPtr<Job>* made = nullptr)
    {
        const auto job = m_Scheduler->CreateJob();
        Vorsk::SmartPtr<RecordingTask> task(new RecordingTask);
        job->AddTask(Vorsk::SmartPtr<Task>(task.Get()));
        job->CreateSchedule()->PutStartDate(date);
        job->PutEnabled(true);
        if (made != nullptr)
            *made = job;
        return task;
    }

    Testing::StateDirectoryScope m_State;
    TimeZoneScope m_Zone;
    Vorsk::DateTime m_Start;
    Vorsk::SmartPtr<SimulatedClock> m_Clock;
    ClockScope m_ClockScope;
    Vorsk::SmartPtr<RecordingLog> m_Log;
    Vorsk::SmartPtr<VorskConfig::XMLConfig> m_Config;
    Vorsk::SmartPtr<TestScheduler> m_Scheduler;
};

TEST_F(SchedulerEngineTest, EmptySchedulerWaitsADayAtATime)
{
    m_Clock->RunTo(m_Start + 3 * 86400);
    m_Scheduler->Start();
    EXPECT_EQ(m_Scheduler->GetStatus(), Scheduler::RUNNING);
    ASSERT_TRUE(m_Clock->WaitForWaits(4));
    const std::vector<std::uint32_t> waits = m_Clock->Waits();
    EXPECT_EQ(std::vector<std::uint32_t>(waits.begin(), waits.begin() + 4),
              (std::vector<std::uint32_t>{DAY_MS, DAY_MS, DAY_MS, DAY_MS}));
    EXPECT_EQ(m_Clock->Now(), m_Start + 3 * 86400);
}

TEST_F(SchedulerEngineTest, JobThreeDaysAheadRunsAtItsSecond)
{
    const Vorsk::DateTime due = m_Start + 3 * 86400 + 17;
    const auto task = AddJob(due);
    // Time stops at the due date: the run reads the clock after it starts.
    m_Clock->RunTo(due);
    m_Scheduler->Start();
    ASSERT_TRUE(task->WaitForRuns(1));
    EXPECT_EQ(task->Dates(), std::vector<Vorsk::DateTime>{due});
    // Whole days (the first wait may end at once on the changes made before
    // the start), then the 17 seconds left.
    const std::vector<std::uint32_t> waits = m_Clock->Waits();
    const auto last = std::find(waits.begin(), waits.end(), 17000u);
    ASSERT_NE(last, waits.end());
    ASSERT_GE(last - waits.begin(), 3);
    EXPECT_EQ(std::vector<std::uint32_t>(last - 3, last + 1),
              (std::vector<std::uint32_t>{DAY_MS, DAY_MS, DAY_MS, 17000u}));
}

TEST_F(SchedulerEngineTest, AChangeWakesTheScheduleThread)
{
    // The thread may wake for each step of a change (a job added, then its
    // schedule): the last wait is the one that counts.
    const auto settlesOn = [&](std::uint32_t milliseconds) {
        for (int i = 0; i < 200 && m_Clock->Waits().back() != milliseconds; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        return m_Clock->Waits().back();
    };
    m_Scheduler->Start();
    ASSERT_TRUE(m_Clock->WaitForWaits(1)); // waiting, with time standing still
    Vorsk::SmartPtr<Job> job;
    const auto task = AddJob(m_Start + 60, &job);
    ASSERT_TRUE(m_Clock->WaitForWaits(2));
    EXPECT_EQ(settlesOn(60000u), 60000u);
    m_Clock->RunTo(m_Start + 60);
    ASSERT_TRUE(task->WaitForRuns(1));
    EXPECT_EQ(task->Dates(), std::vector<Vorsk::DateTime>{m_Start + 60});

    // A changed schedule is seen at once as well.
    Vorsk::RefCountVector<Schedule> schedules;
    job->GetSchedules(schedules);
    const std::size_t before = m_Clock->Waits().size();
    schedules[0]->PutStartDate(m_Start + 600);
    ASSERT_TRUE(m_Clock->WaitForWaits(before + 1));
    EXPECT_EQ(settlesOn(540000u), 540000u);
}

TEST_F(SchedulerEngineTest, JobsDueTogetherStartInListOrder)
{
    std::vector<Vorsk::SmartPtr<RecordingTask>> tasks;
    std::vector<std::atomic<std::uint32_t>> threads(5);
    for (int i = 0; i < 5; ++i) {
        tasks.push_back(AddJob(m_Start + 30));
        tasks.back()->PutWork([&threads, i] { threads[i] = VorskThread::ThisThread::Id().threadKey(); });
    }
    m_Clock->RunTo(m_Start + 30);
    m_Scheduler->Start();
    for (const auto& task : tasks)
        ASSERT_TRUE(task->WaitForRuns(1));
    // Thread ids are handed out in the order the threads are made.
    for (int i = 1; i < 5; ++i)
        EXPECT_LT(threads[i - 1].load(), threads[i].load()) << i;
    for (const auto& task : tasks)
        EXPECT_EQ(task->Dates(), std::vector<Vorsk::DateTime>{m_Start + 30});
}

TEST_F(SchedulerEngineTest, StartAndStopTwice)
{
    m_Scheduler->Start();
    m_Scheduler->Start();
    EXPECT_EQ(m_Scheduler->GetStatus(), Scheduler::RUNNING);
    m_Scheduler->Stop();
    m_Scheduler->Stop();
    EXPECT_EQ(m_Scheduler->GetStatus(), Scheduler::STOPPED);

    // Stopped, nothing runs; started again, it does.
    const auto task = AddJob(m_Start + 5);
    m_Clock->RunTo(m_Start + 100);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(task->Runs(), 0u);
    m_Scheduler->Start();
    ASSERT_TRUE(task->WaitForRuns(1));
    EXPECT_EQ(task->Runs(), 1u);
}

TEST_F(SchedulerEngineTest, StopWaitsForRuns)
{
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    std::atomic<bool> inside{false};
    const auto task = AddJob(m_Start + 1);
    task->PutWork([&] {
        inside = true;
        released.wait();
    });
    m_Clock->RunTo(m_Start + 1);
    m_Scheduler->Start();
    while (!inside)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    std::atomic<bool> stopped{false};
    std::thread stopper([&] {
        m_Scheduler->Stop();
        stopped = true;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(stopped);
    release.set_value();
    stopper.join();
    EXPECT_TRUE(stopped);
    EXPECT_EQ(m_Scheduler->GetStatus(), Scheduler::STOPPED);
    EXPECT_TRUE(task->WaitForRuns(1));
}

TEST_F(SchedulerEngineTest, SaveWritesEveryJobAndLoadReplacesThem)
{
    for (int i = 0; i < 3; ++i)
        AddJob(m_Start + 1000 + i);
    m_Scheduler->Save();
    const auto section = m_Config->GetSection(u"/")->GetSection(u"Scheduler");
    EXPECT_EQ(section->GetValue(u"JobCount")->AsUInt(), 3u);
    std::vector<std::u16string> names;
    section->EnumSections(names);
    EXPECT_EQ(names, (std::vector<std::u16string>{u"Job0", u"Job1", u"Job2"}));
    EXPECT_EQ(section->GetValue(u"Custom")->AsWString(), u"kept");

    m_Scheduler->Start();
    const auto extra = m_Scheduler->CreateJob();
    m_Scheduler->Load();
    EXPECT_EQ(m_Scheduler->GetStatus(), Scheduler::RUNNING);
    Vorsk::RefCountVector<Job> jobs;
    m_Scheduler->GetJobs(jobs);
    ASSERT_EQ(jobs.size(), 3u);
    EXPECT_TRUE(std::find(jobs.begin(), jobs.end(), extra) == jobs.end());
    EXPECT_THROW(extra->PutEnabled(true), Job::JobHasNoParentException);
    for (std::size_t i = 0; i < jobs.size(); ++i) {
        EXPECT_TRUE(jobs[i]->GetEnabled());
        EXPECT_EQ(jobs[i]->GetNextDate(), m_Start + 1000 + static_cast<std::int32_t>(i));
    }
    // The loaded jobs run.
    m_Clock->RunTo(m_Start + 1002);
    Vorsk::RefCountVector<Task> tasks;
    jobs[2]->GetTasks(tasks);
    ASSERT_EQ(tasks.size(), 1u);
    EXPECT_TRUE(static_cast<RecordingTask*>(tasks[0].Get())->WaitForRuns(1));
}

TEST_F(SchedulerEngineTest, LoadWithoutASchedulerSectionLeavesNoJobs)
{
    AddJob(m_Start + 10);
    m_Scheduler->Load();
    Vorsk::RefCountVector<Job> jobs;
    m_Scheduler->GetJobs(jobs);
    EXPECT_TRUE(jobs.empty());
    EXPECT_EQ(m_Scheduler->GetStatus(), Scheduler::STOPPED);

    // A count larger than the jobs saved costs nothing; a bad job is dropped.
    const auto section = m_Config->GetSection(u"/")->CreateSection(u"Scheduler", u"");
    section->CreateValue(u"JobCount", 4000000000u);
    section->CreateSection(u"Job1", u"")->CreateValue(u"TaskCount", 0u);
    m_Scheduler->Load();
    m_Scheduler->GetJobs(jobs);
    EXPECT_TRUE(jobs.empty());
    EXPECT_EQ(m_Log->Errors().size(), 1u);
}

TEST_F(SchedulerEngineTest, ARunThatFailsIsLoggedAndFinished)
{
    Vorsk::SmartPtr<Job> failing;
    const auto task = AddJob(m_Start + 5, &failing);
    // An account of another machine: the logon fails at once.
    failing->GetUserInfo()->Put(u"elsewhere", u"kyt-no-such-user", u"x");
    failing->GetUserInfo()->PutEnabled(true);
    const auto other = AddJob(m_Start + 5);
    m_Clock->RunTo(m_Start + 5);
    m_Scheduler->Start();
    ASSERT_TRUE(other->WaitForRuns(1));
    for (int i = 0; i < 5000 && (m_Log->Errors().empty() || failing->IsRunning()); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    EXPECT_EQ(m_Log->Errors().size(), 1u);
    EXPECT_EQ(task->Runs(), 0u);
    EXPECT_EQ(failing->GetErrorCode(), Job::LOGON_FAILED);
    EXPECT_FALSE(failing->IsRunning());
}

TEST_F(SchedulerEngineTest, RunsEndWhileJobsChange)
{
    // Every-second jobs on simulated time while the test adds, removes and
    // saves jobs (the point of running this under ThreadSanitizer).
    std::vector<Vorsk::SmartPtr<Job>> jobs;
    for (int i = 0; i < 4; ++i) {
        Vorsk::SmartPtr<Job> job;
        AddJob(m_Start + 1, &job);
        Vorsk::RefCountVector<Schedule> schedules;
        job->GetSchedules(schedules);
        schedules[0]->PutType(SCHEDULE_SECONDS);
        jobs.push_back(job);
    }
    m_Scheduler->Start();
    for (int step = 1; step <= 60; ++step) {
        m_Clock->RunTo(m_Start + step);
        Vorsk::SmartPtr<Job> added;
        AddJob(m_Start + step + 1, &added);
        if (step % 3 == 0)
            added->Delete();
        if (step % 10 == 0)
            m_Scheduler->Save();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    m_Scheduler->Stop();
    for (const auto& job : jobs)
        EXPECT_FALSE(job->IsRunning());
    EXPECT_TRUE(m_Log->Errors().empty());
}

} // namespace
} // namespace VorskSchedulerNS
