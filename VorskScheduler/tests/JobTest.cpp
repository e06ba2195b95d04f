// Jobs and tasks: enabling, the next date, a run's tasks and results, the
// time budget, errors of tasks, the log entries and the saved keys.

#include "EngineTestSupport.h"

#include <VorskScheduler/VorskJob.h>
#include <VorskScheduler/VorskScheduler.h>

#include <VorskBase/VorskMessageInfo.h>
#include <VorskConfig/VorskXMLConfig.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace VorskSchedulerNS {
namespace {

using Testing::ClockScope;
using Testing::CreatedValues;
using Testing::Local;
using Testing::RecordingLog;
using Testing::RecordingTask;
using Testing::SetClock;
using Testing::TestScheduler;
using Testing::TimeZoneScope;

VORSK_DECLARE_EXCEPTION(TaskFault, Vorsk::Exception);
VORSK_DEFINE_EXCEPTION(TaskFault)

class JobTest : public ::testing::Test {
protected:
    JobTest()
        : m_Zone("Europe/Paris"), m_Clock(new SetClock(Local(2026, 5, 4, 12))), m_ClockScope(m_Clock),
          m_Log(new RecordingLog), m_Config(new VorskConfig::XMLConfig),
          m_Scheduler(new TestScheduler(Vorsk::SmartPtr<Vorsk::LogCallInterface>(m_Log.Get()), m_Config))
    {
    }

    Vorsk::SmartPtr<RecordingTask> AddTask(const Vorsk::SmartPtr<Job>& job, const std::u16string& name,
                                           Task::ExecutionResult result, bool enabled = true)
    {
        Vorsk::SmartPtr<RecordingTask> task(new RecordingTask(result, 40 + static_cast<int>(result)));
        task->PutName(name);
        task->PutEnabled(enabled);
        job->AddTask(Vorsk::SmartPtr<Task>(task.Get()));
        return task;
    }

    Testing::StateDirectoryScope m_State;
    TimeZoneScope m_Zone;
    Vorsk::SmartPtr<SetClock> m_Clock;
    ClockScope m_ClockScope;
    Vorsk::SmartPtr<RecordingLog> m_Log;
    Vorsk::SmartPtr<VorskConfig::XMLConfig> m_Config;
    Vorsk::SmartPtr<TestScheduler> m_Scheduler;
};

TEST_F(JobTest, NewJobIsDisabledAndNeedsAScheduler)
{
    const auto job = m_Scheduler->CreateJob();
    EXPECT_FALSE(job->GetEnabled());
    EXPECT_EQ(job->GetNextDate().UTCTime(), 2147397247);
    EXPECT_EQ(Job::NEVER_DATE, 2147397247);

    job->CreateSchedule()->PutStartDate(Local(2026, 5, 4, 13));
    EXPECT_EQ(job->GetNextDate().UTCTime(), Job::NEVER_DATE); // disabled
    job->PutEnabled(true);
    EXPECT_EQ(job->GetNextDate(), Local(2026, 5, 4, 13));
    m_Clock->Put(Local(2026, 5, 4, 14)); // a one-time schedule in the past
    EXPECT_EQ(job->GetNextDate().UTCTime(), Job::NEVER_DATE);
    job->PutEnabled(false);

    EXPECT_TRUE(m_Scheduler->RemoveJob(job));
    EXPECT_FALSE(m_Scheduler->RemoveJob(job));
    EXPECT_THROW(job->PutEnabled(true), Job::JobHasNoParentException);
    EXPECT_FALSE(job->GetEnabled());
    try {
        job->PutEnabled(true);
    } catch (const Job::Exception& error) {
        EXPECT_TRUE(error.What().empty());
    }
}

TEST_F(JobTest, EarliestEnabledScheduleGivesTheNextDate)
{
    const auto job = m_Scheduler->CreateJob();
    job->PutEnabled(true);
    const auto later = job->CreateSchedule();
    later->PutStartDate(Local(2026, 5, 6));
    const auto sooner = job->CreateSchedule();
    sooner->PutStartDate(Local(2026, 5, 5));
    EXPECT_EQ(job->GetNextDate(), Local(2026, 5, 5));
    sooner->PutEnabled(false);
    EXPECT_EQ(job->GetNextDate(), Local(2026, 5, 6));
    sooner->Delete();
    Vorsk::RefCountVector<Schedule> schedules;
    job->GetSchedules(schedules);
    ASSERT_EQ(schedules.size(), 1u);
    EXPECT_EQ(schedules[0], later);
}

TEST_F(JobTest, RunStopsAtTheFirstTaskThatDoesNotSucceed)
{
    const auto job = m_Scheduler->CreateJob();
    const auto a = AddTask(job, u"A", Task::SUCCESS);
    const auto b = AddTask(job, u"B", Task::SUCCESS, false);
    const auto c = AddTask(job, u"C", Task::FAILURE_WITH_EXIT_CODE);
    EXPECT_EQ(JobRunAccess::Run(*job, 0), 1);
    EXPECT_EQ(a->Runs(), 1u);
    EXPECT_EQ(b->Runs(), 0u);
    EXPECT_EQ(c->Runs(), 1u);
    EXPECT_EQ(a->GetExitCode(), 40);
    EXPECT_EQ(c->GetExitCode(), 41);
    EXPECT_FALSE(job->IsRunning());
    EXPECT_EQ(job->GetErrorCode(), Job::NO_ERROR);

    const auto other = m_Scheduler->CreateJob();
    const auto first = AddTask(other, u"A", Task::FAILURE);
    const auto second = AddTask(other, u"C", Task::SUCCESS);
    EXPECT_EQ(JobRunAccess::Run(*other, 0), 2);
    EXPECT_EQ(second->Runs(), 0u);
    EXPECT_EQ(first->GetExitCode(), 0); // result 2 keeps the code it had

    // Removing what the job does not hold changes nothing and signals nothing.
    const Vorsk::SmartPtr<Task> stranger(new RecordingTask);
    EXPECT_FALSE(job->RemoveTask(stranger));
    EXPECT_FALSE(job->RemoveSchedule(other->CreateSchedule()));
    EXPECT_TRUE(job->RemoveTask(Vorsk::SmartPtr<Task>(b.Get())));
    b->Delete(); // no longer owned: nothing happens
    Vorsk::RefCountVector<Task> tasks;
    job->GetTasks(tasks);
    EXPECT_EQ(tasks.size(), 2u);
}

TEST_F(JobTest, TasksLogTheirRunsWithTheCatalogueTexts)
{
    const auto job = m_Scheduler->CreateJob();
    const auto named = AddTask(job, u"Refresh", Task::SUCCESS);
    named->PutWork([this] { m_Clock->Put(Local(2026, 5, 4, 12, 0, 7)); });
    AddTask(job, u"", Task::FAILURE_WITH_EXIT_CODE);
    EXPECT_EQ(JobRunAccess::Run(*job, 0), 1);
    std::vector<std::string> texts;
    for (const auto& entry : m_Log->Entries()) {
        texts.push_back(entry.Text);
        EXPECT_EQ(entry.Severity, Vorsk::LogEntryCallInterface::NORMAL);
    }
    const std::string empty = Platform::NarrowToUtf8(Vorsk::MessageInfo::EMPTY_PARAM_VALUE);
    EXPECT_EQ(texts, (std::vector<std::string>{
                         "Begin execution of the task Refresh.",
                         "Task Refresh execution succeeded. Duration (seconds) = 7.",
                         "Begin execution of the task " + empty + ".",
                         "Task " + empty + " execution failed. Duration (seconds) = 0.",
                     }));
}

TEST_F(JobTest, ASpentBudgetLeavesTheRestUnlaunched)
{
    const auto job = m_Scheduler->CreateJob();
    const auto slow = AddTask(job, u"slow", Task::SUCCESS);
    slow->PutWork([this] { m_Clock->Put(Local(2026, 5, 4, 12, 1, 40)); });
    const auto late = AddTask(job, u"late", Task::SUCCESS);
    EXPECT_EQ(JobRunAccess::Run(*job, 100), 2);
    ASSERT_EQ(slow->Limits(), std::vector<std::int32_t>{100});
    EXPECT_EQ(late->Limits(), std::vector<std::int32_t>{});
    // 100 s budget, 100 s used: the second task is not launched.
    m_Clock->Put(Local(2026, 5, 4, 12));
    slow->PutWork([this] { m_Clock->Put(Local(2026, 5, 4, 12, 0, 30)); });
    EXPECT_EQ(JobRunAccess::Run(*job, 100), 0);
    EXPECT_EQ(late->Limits(), std::vector<std::int32_t>{70});
}

TEST_F(JobTest, ATaskErrorEndsTheRunWithItsText)
{
    const auto job = m_Scheduler->CreateJob();
    const auto faulty = AddTask(job, u"faulty", Task::SUCCESS);
    faulty->PutWork([] { throw TaskFault(u"disk full"); });
    const auto next = AddTask(job, u"next", Task::SUCCESS);
    try {
        JobRunAccess::Run(*job, 0);
        FAIL() << "no error";
    } catch (const TaskFault&) {
        FAIL() << "the task's own class left the job";
    } catch (const Vorsk::Exception& error) {
        EXPECT_EQ(error.WhatUtf8(), "disk full");
    }
    EXPECT_EQ(job->GetErrorCode(), Job::TASK_EXCEPTION);
    EXPECT_EQ(next->Runs(), 0u);
    EXPECT_FALSE(job->IsRunning());
    EXPECT_FALSE(faulty->IsRunning());
}

TEST_F(JobTest, SavedJobHasItsCountsAndSubsections)
{
    const auto job = m_Scheduler->CreateJob();
    AddTask(job, u"A", Task::SUCCESS);
    AddTask(job, u"B", Task::FAILURE);
    job->CreateSchedule()->PutType(SCHEDULE_DAILY);
    job->PutCreator(u"admin");
    job->PutAutoRemove(true);
    job->GetUserInfo()->Put(u"", u"nobody", u"Secret-Password-1");

    const auto section = m_Config->GetSection(u"/")->CreateSection(u"Job", u"");
    m_Config->CommitModifications();
    job->Save(*section);
    EXPECT_EQ(CreatedValues(*section), (std::vector<std::u16string>{u"TaskCount", u"ScheduleCount", u"AutoRemove",
                                                                    u"Creator", u"ObjectId", u"Name", u"Tag",
                                                                    u"Enabled", u"Data"}));
    EXPECT_EQ(section->GetValue(u"TaskCount")->AsUInt(), 2u);
    EXPECT_EQ(section->GetValue(u"ScheduleCount")->AsUInt(), 1u);
    std::vector<std::u16string> subsections;
    section->EnumSections(subsections);
    EXPECT_EQ(subsections, (std::vector<std::u16string>{u"Schedule0", u"Task0", u"Task1", u"UserInfo"}));
    const auto account = section->GetSection(u"UserInfo");
    std::vector<std::u16string> accountKeys;
    account->EnumValues(accountKeys);
    EXPECT_EQ(accountKeys, (std::vector<std::u16string>{u"Domain", u"Enabled", u"Password", u"UserName"}));
    EXPECT_EQ(account->GetValue(u"UserName")->AsWString(), u"nobody");
    const std::u16string saved = account->GetValue(u"Password")->AsWString();
    EXPECT_EQ(saved.find(u"Secret"), std::u16string::npos);
    EXPECT_GE(saved.size(), 2u * (12 + 16 + 34));
    for (const auto& entry : m_Log->Entries())
        EXPECT_EQ(entry.Text.find("Secret"), std::string::npos);
}

} // namespace
} // namespace VorskSchedulerNS
