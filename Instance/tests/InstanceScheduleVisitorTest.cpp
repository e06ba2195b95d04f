// The visitor of the schedules and detailed tasks, applied to a started
// instance's scheduler: the jobs, their schedules and tasks after changes
// of the Global section's "Schedules" and "DetailedTasks".

#include "InstanceJobsTestSupport.h"
#include "InstanceTestSupport.h"

#include <VorskScheduler/VorskJob.h>
#include <VorskScheduler/VorskSchedule.h>

#include <VorskConfig/VorskXMLConfig.h>

#include <Platform/Utf8.h>

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace InstanceScheduleVisitorTests {

using Tolvan::Instance;
using Tolvan::InstanceTesting;
using Config = VorskConfig::XMLConfig;
using Tolvan::Testing::JobPtr;
using Tolvan::Testing::OnlySchedule;
using Tolvan::Testing::TaskPtr;
using Tolvan::Testing::JobTasks;
using Severity = Vorsk::LogEntryCallInterface::EntrySeverities;

// Two schedules, each with an index task; the tasks are disabled, so that
// no job runs them.
const char GLOBAL_SECTIONS[] = R"(
    <Schedules>
      <Schedule ID="1"><IntervalType value="day"/><IntervalMultiplier value="1"/><Hour value="3"/>
        <Minute value="0"/><Enable value="true"/>
        <TaskReferences><TaskReference ID="5"><TaskGroup value="IndexTasks"/></TaskReference></TaskReferences>
      </Schedule>
      <Schedule ID="2"><IntervalType value="day"/><IntervalMultiplier value="7"/><Hour value="4"/>
        <Minute value="0"/><Enable value="true"/>
        <TaskReferences><TaskReference ID="6"><TaskGroup value="IndexTasks"/></TaskReference></TaskReferences>
      </Schedule>
    </Schedules>
    <DetailedTasks>
      <IndexTasks>
        <DetailedTask ID="5"><Type value="compactindex"/><ScheduleID value="1"/><Enable value="false"/></DetailedTask>
        <DetailedTask ID="6"><Type value="refreshlocalgroups"/><ScheduleID value="2"/><Enable value="false"/>
        </DetailedTask>
      </IndexTasks>
    </DetailedTasks>
)";

// The IDs are path steps of their own, so a test appends "/2" to reach schedule 2 or "/5" to reach
// task 5.
const std::u16string SCHEDULES = u"/Kyto/Global/Schedules";
const std::u16string INDEX_TASKS = u"/Kyto/Global/DetailedTasks/IndexTasks";

// A test edits the configuration of the running instance through Edit() or the two Create helpers,
// hands the edits over with Apply(), and then reads Jobs() and Warnings(). The order matters: the
// jobs are compared after Apply(), since that is the step that carries the edits to the scheduler.
class ScheduleVisitorTest : public Tolvan::Testing::InstanceTest {
protected:
    void SetUp() override
    {
        InstanceTest::SetUp();
        // Both documents hold the same sections, so the instance starts with the jobs 1 and 2, and
        // later differences come from the test's own edits.
        m_Files.WriteDocument(m_Files.Last(), {}, GLOBAL_SECTIONS, "");
        m_Files.WriteDocument(m_Files.Current(), {}, GLOBAL_SECTIONS, "");
        Make().Initialize(Vorsk::SmartPtr<Vorsk::LogCallInterface>(m_Log.Get()));
        // Start-up messages are dropped here, so that Warnings() counts what the test's changes
        // cause.
        m_Log->Clear();
    }

    Config::SectionPtr Edit(const std::u16string& path)
    {
        return InstanceTesting::Config(*m_Instance).GetSection(path);
    }
    void Apply() { InstanceTesting::ApplyThroughVisitors(*m_Instance); }

    // The map is a snapshot built on each call. After another Apply() a test has to call this
    // again to see jobs that were added or removed.
    std::map<std::u16string, JobPtr> Jobs() const
    {
        return Tolvan::Testing::JobsByName(*InstanceTesting::Scheduler(*m_Instance));
    }
    // A new schedule section of the change: daily, "Enable" as given.
    void CreateSchedule(const std::u16string& id, bool enabled)
    {
        const Config::SectionPtr schedule = Edit(SCHEDULES)->CreateSection(id, u"Schedule");
        schedule->CreateValue(u"IntervalType", u"day");
        schedule->CreateValue(u"IntervalMultiplier", u"1");
        schedule->CreateValue(u"Hour", u"5");
        schedule->CreateValue(u"Minute", u"0");
        schedule->CreateValue(u"Enable", enabled ? u"true" : u"false");
    }
    void CreateTask(const std::u16string& id, const std::u16string& scheduleId)
    {
        // The schedule's ID is written as given, without a check that the schedule exists; the
        // first test depends on this.
        const Config::SectionPtr task = Edit(INDEX_TASKS)->CreateSection(id, u"DetailedTask");
        task->CreateValue(u"Type", u"compactindex");
        task->CreateValue(u"ScheduleID", scheduleId);
        task->CreateValue(u"Enable", u"false");
    }
    std::size_t Warnings() const
    {
        std::size_t count = 0;
        for (const auto& line : m_Log->Lines())
            count += line.Level == Severity::WARNING ? 1 : 0;
        return count;
    }
};

// Task 20 names schedule 30, which has no section yet when the task is created. Adding a task
// whose schedule has no job logs a warning and drops the task, so a job 30 holding task 20 and no
// warning together show that the schedule was handled first.
TEST_F(ScheduleVisitorTest, ATaskCreatedWithItsScheduleFindsItsJob)
{
    // The task's records come first: "DetailedTasks" is listed before
    // "Schedules".
    CreateTask(u"20", u"30");
    CreateSchedule(u"30", true);
    Apply();
    const std::map<std::u16string, JobPtr> jobs = Jobs();
    ASSERT_EQ(jobs.count(u"30"), 1u);
    EXPECT_EQ(JobTasks(jobs.at(u"30")).count(u"20"), 1u);
    EXPECT_EQ(Warnings(), 0u);
}

TEST_F(ScheduleVisitorTest, SchedulesCreatedTogetherAreEachAddedOnce)
{
    // A schedule added a second time would be updated, which leaves its
    // job enabled.
    for (const char16_t* id : {u"31", u"32", u"33"})
        CreateSchedule(id, false);
    Apply();
    const std::map<std::u16string, JobPtr> jobs = Jobs();
    // Two jobs from the start and three new ones.
    EXPECT_EQ(jobs.size(), 5u);
    for (const char16_t* id : {u"31", u"32", u"33"}) {
        SCOPED_TRACE(Platform::NarrowToUtf8(id));
        ASSERT_EQ(jobs.count(id), 1u);
        // Creating them disabled is what makes a second addition visible: the update it turns into
        // would leave the job enabled.
        EXPECT_FALSE(jobs.at(id)->GetEnabled());
        EXPECT_FALSE(OnlySchedule(jobs.at(id))->GetEnabled());
    }
}

// Schedule 2 starts with a multiplier of 7, which the test changes to 3 while schedule 1 is
// removed in the same change.
TEST_F(ScheduleVisitorTest, ChangedSchedulesAndRemovedOnes)
{
    *Edit(SCHEDULES + u"/2")->GetValue(u"IntervalMultiplier") = 3u;
    Edit(SCHEDULES)->RemoveSection(u"1");
    Apply();
    const std::map<std::u16string, JobPtr> jobs = Jobs();
    EXPECT_EQ(jobs.count(u"1"), 0u);
    ASSERT_EQ(jobs.count(u"2"), 1u);
    EXPECT_EQ(OnlySchedule(jobs.at(u"2"))->GetFrameInterval(), 3);
    // Its task stays with the job.
    EXPECT_EQ(JobTasks(jobs.at(u"2")).count(u"6"), 1u);

    // Removed and created again in one change: the new one runs.
    Edit(SCHEDULES)->RemoveSection(u"2");
    // The new section has the old ID but the multiplier 1, so a frame interval of 1 instead of 3
    // proves that the job follows the new section.
    CreateSchedule(u"2", true);
    Apply();
    ASSERT_EQ(Jobs().count(u"2"), 1u);
    EXPECT_EQ(OnlySchedule(Jobs().at(u"2"))->GetFrameInterval(), 1);
}

TEST_F(ScheduleVisitorTest, AChangedTaskMovesToTheJobItNames)
{
    // Holding the old task keeps its object alive, so a new task cannot get the same address and
    // the pointer comparison below is reliable.
    const TaskPtr before = JobTasks(Jobs().at(u"1")).at(u"5");
    *Edit(INDEX_TASKS + u"/5")->GetValue(u"Type") = std::u16string(u"refreshlocalgroups");
    Apply();
    const std::map<std::u16string, TaskPtr> replaced = JobTasks(Jobs().at(u"1"));
    ASSERT_EQ(replaced.size(), 1u);
    // A changed task is replaced by a new object under the same name, as its type decides its
    // class.
    EXPECT_NE(replaced.at(u"5").Get(), before.Get());

    *Edit(INDEX_TASKS + u"/5")->GetValue(u"ScheduleID") = std::u16string(u"2");
    Apply();
    EXPECT_TRUE(JobTasks(Jobs().at(u"1")).empty());
    // Job 2 now has its own task 6 and the moved task 5. The task must also leave job 1, or it
    // would run on both schedules.
    EXPECT_EQ(JobTasks(Jobs().at(u"2")).size(), 2u);
    EXPECT_EQ(JobTasks(Jobs().at(u"2")).count(u"5"), 1u);
    EXPECT_EQ(Warnings(), 0u);

    Edit(INDEX_TASKS)->RemoveSection(u"5");
    Apply();
    EXPECT_EQ(JobTasks(Jobs().at(u"2")).count(u"5"), 0u);
    // Removing a task from a job that does not hold it logs a warning. None here means that the
    // removal looked in job 2, where the task had moved, and not in job 1.
    EXPECT_EQ(Warnings(), 0u);
}

} // namespace InstanceScheduleVisitorTests
