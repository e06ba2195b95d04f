// The instance's scheduler in step with the configuration: the job and
// schedule of each frequency, the tasks the detailed tasks describe, the
// operations of configuration changes, what they do without their job or
// task, the removal of a source's tasks, and the scheduler across stops.

#include "InstanceConfigSupport.h"
#include "InstanceJobsTestSupport.h"
#include "InstanceTestSupport.h"
#include "InstanceValidationSupport.h"

#include <VorskScheduler/VorskJob.h>
#include <VorskScheduler/VorskSchedule.h>
#include <VorskScheduler/VorskSchedulerClock.h>

#include <VorskConfig/VorskXMLConfig.h>

#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

using Tolvan::ConfigHelpers;
using Tolvan::Instance;
using Tolvan::InstanceTesting;
using Tolvan::Testing::RecordingLog;
using Severity = RecordingLog::Severity;
using JobPtr = Vorsk::SmartPtr<VorskSchedulerNS::Job>;
using SchedulePtr = Vorsk::SmartPtr<VorskSchedulerNS::Schedule>;
using TaskPtr = Vorsk::SmartPtr<VorskSchedulerNS::Task>;
using Tolvan::Testing::JobTasks;
using Tolvan::Testing::OnlySchedule;

// A fixed "now" for the dates the schedules are set from; the waits of the
// scheduler stay real.
class FixedClock : public VorskSchedulerNS::Clock {
public:
    // The time is copied once and stays constant, so start dates derived from "now" can be
    // compared exactly.
    explicit FixedClock(const Vorsk::DateTime& now) : m_Now(now) {}
    Vorsk::DateTime Now() override { return m_Now; }
    VorskThread::WaitResults Wait(VorskThread::MultiEventSemaphore& events, std::vector<std::uint32_t>& indexes,
                                  std::uint32_t milliseconds) override
    {
        // Waiting is passed on to the system's clock, so the scheduler's thread really sleeps and
        // wakes on its events, although Now() does not advance meanwhile.
        return System()->Wait(events, indexes, milliseconds);
    }

private:
    const Vorsk::DateTime m_Now;
};

// Schedule 1 carries the tasks of three groups, and the other schedules cover one frequency each.
// Some entries are there for edge cases: "Hour" and "PeriodicRefresh" differ from the keywords in
// letter case, month day 31 does not exist in April, and the group names 1.2.3 and 1.2.30 share a
// prefix. Several tests count on the six schedules and on the nine references of schedule 1, so an
// entry added here changes their numbers.
const char GLOBAL_SECTIONS[] = R"(
    <Schedules>
      <Schedule ID="1">
        <IntervalType value="hour"/><IntervalMultiplier value="2"/><Minute value="15"/><Hour value="7"/>
        <Enable value="true"/>
        <TaskReferences>
          <TaskReference ID="6"><TaskGroup value="SourceTasks"/></TaskReference>
          <TaskReference ID="7"><TaskGroup value="SourceTasks"/></TaskReference>
          <TaskReference ID="8"><TaskGroup value="SourceTasks"/></TaskReference>
          <TaskReference ID="9"><TaskGroup value="CrawlerTasks"/></TaskReference>
          <TaskReference ID="5"><TaskGroup value="IndexTasks"/></TaskReference>
          <TaskReference ID="10"><TaskGroup value="IndexTasks"/></TaskReference>
          <TaskReference ID="11"><TaskGroup value="IndexTasks"/></TaskReference>
          <TaskReference ID="12"><TaskGroup value="IndexTasks"/></TaskReference>
          <TaskReference ID="13"><TaskGroup value="IndexTasks"/></TaskReference>
        </TaskReferences>
      </Schedule>
      <Schedule ID="2">
        <IntervalType value="month"/><IntervalMultiplier value="3"/><MonthDay value="31"/><Hour value="3"/>
        <Minute value="30"/><Enable value="true"/>
      </Schedule>
      <Schedule ID="3"><IntervalType value="Hour"/><Enable value="false"/></Schedule>
      <Schedule ID="4">
        <IntervalType value="week"/><IntervalMultiplier value="1"/><Hour value="22"/><Minute value="5"/>
        <Enable value="true"/>
        <WeekDays valuesequence="true"><WeekDays value="monday"/><WeekDays value="friday"/></WeekDays>
      </Schedule>
      <Schedule ID="14">
        <IntervalType value="day"/><IntervalMultiplier value="2"/><Hour value="4"/><Minute value="45"/>
        <Enable value="true"/>
      </Schedule>
      <Schedule ID="15"><IntervalType value="fixedinterval"/><FixedIntervalLength value="600"/><Enable value="true"/>
      </Schedule>
    </Schedules>
    <DetailedTasks>
      <SourceTasks>
        <DetailedTask ID="6"><Type value="periodicrefresh"/><ScheduleID value="1"/><Enable value="true"/>
          <GroupName value="1.2.3"/><Parameters value="true;"/></DetailedTask>
        <DetailedTask ID="7"><Type value="refreshuri"/><ScheduleID value="1"/><Enable value="true"/>
          <GroupName value="1.2.3"/><Parameters value="false;true;c:\docs"/></DetailedTask>
        <DetailedTask ID="8"><Type value="periodicrefresh"/><ScheduleID value="1"/><Enable value="true"/>
          <GroupName value="1.2.30"/><Parameters value="false"/></DetailedTask>
      </SourceTasks>
      <CrawlerTasks>
        <DetailedTask ID="9"><Type value="crawlerstate"/><ScheduleID value="1"/><Enable value="true"/>
          <Parameters value="false;"/></DetailedTask>
      </CrawlerTasks>
      <IndexTasks>
        <DetailedTask ID="5"><Type value="compactindex"/><ScheduleID value="1"/><Enable value="false"/></DetailedTask>
        <DetailedTask ID="10"><Type value="readonlystate"/><ScheduleID value="1"/><Enable value="true"/>
          <Parameters value="true"/></DetailedTask>
        <DetailedTask ID="11"><Type value="refreshlocalgroups"/><ScheduleID value="1"/><Enable value="true"/>
        </DetailedTask>
        <DetailedTask ID="12"><Type value="refreshlinksrankingengine"/><ScheduleID value="1"/><Enable value="true"/>
        </DetailedTask>
        <DetailedTask ID="13"><Type value="PeriodicRefresh"/><ScheduleID value="1"/><Enable value="true"/>
        </DetailedTask>
      </IndexTasks>
    </DetailedTasks>
)";

// Physical index 1, its slice on another host, and in its collection 2
// the sources 3 and 30.
std::string RootSections()
{
    using namespace Tolvan::Testing;
    // The IDs 3 and 30 are chosen so that a comparison by prefix would mix up the two sources.
    SourceXml three;
    three.Id = "3";
    SourceXml thirty;
    thirty.Id = "30";
    PhysicalIndexXml index;
    index.Id = "1";
    index.Mirrors = MirrorXml("1", "<Slice ID=\"1\"><Name value=\"Elsewhere\"/><HostName value=\"elsewhere\"/>"
                                   "<IndexFilesPath value=\"/srv/elsewhere\"/></Slice>");
    index.Collections = CollectionXml("2", three.Xml() + thirty.Xml());
    return "<PhysicalIndexes>" + index.Xml(std::string()) + "</PhysicalIndexes>";
}

// This is the path the group name "1.2.3" stands for: physical index 1, collection 2, source 3.
const std::u16string SOURCE_3 = u"/Kyto/PhysicalIndexes/1/Collections/2/Sources/3";

// The tests start an instance with RunWithSchedules(), call single scheduler operations through
// InstanceTesting, and look at the result with Job() and JobCount(). Operations that take a
// section get it from Crafted(), so the instance's own configuration stays as it was written.
class InstanceSchedulesTest : public Tolvan::Testing::InstanceTest {
protected:
    void SetUp() override
    {
        InstanceTest::SetUp();
        // The clock has to be in place before an instance starts, because the schedules take their
        // start dates from it. Install() hands back the clock it replaces, which is kept for
        // TearDown().
        m_Previous = VorskSchedulerNS::Clock::Install(Vorsk::SmartPtr<VorskSchedulerNS::Clock>(new FixedClock(NOW)));
    }
    void TearDown() override
    {
        // The reverse of SetUp(): the base class finishes while the fixed clock is still
        // installed, and the earlier clock returns after that.
        InstanceTest::TearDown();
        VorskSchedulerNS::Clock::Install(m_Previous);
    }

    Instance& RunWithSchedules(const std::string& global = GLOBAL_SECTIONS)
    {
        // The same sections go into both documents, so that the instance does not start with a
        // difference between them.
        m_Files.WriteDocument(m_Files.Last(), {}, global, RootSections());
        m_Files.WriteDocument(m_Files.Current(), {}, global, RootSections());
        Make().Initialize(Vorsk::SmartPtr<Vorsk::LogCallInterface>(m_Log.Get()));
        return *m_Instance;
    }

    // Looks the job up by its name, which is the ID of its schedule. The result is an empty
    // pointer if no job has that name, so callers assert it before use or expect it to be false.
    JobPtr Job(const std::u16string& name) const
    {
        Vorsk::RefCountVector<VorskSchedulerNS::Job> jobs;
        InstanceTesting::Scheduler(*m_Instance)->GetJobs(jobs);
        std::u16string jobName;
        for (const JobPtr& job : jobs) {
            job->GetName(jobName);
            if (jobName == name)
                return job;
        }
        return JobPtr();
    }
    // Counts the scheduler's jobs anew on each call; tests compare the number before and after an
    // operation to see that no job was added or lost.
    std::size_t JobCount() const
    {
        Vorsk::RefCountVector<VorskSchedulerNS::Job> jobs;
        InstanceTesting::Scheduler(*m_Instance)->GetJobs(jobs);
        return jobs.size();
    }
    // A section of its own document, as a configuration change gives one.
    static VorskConfig::XMLConfig::ConstSectionPtr Crafted(const std::string& global, const std::u16string& path)
    {
        // The fragment is wrapped in "Global", so its paths start with /Kyto/Global like those of
        // the instance's own sections, and messages that quote a path look the same.
        return Tolvan::Testing::Kyto("<Global>" + global + "</Global>")->GetConstSection(path);
    }

    // Five hours east of Greenwich, before the dates below are made.
    Tolvan::Testing::TimeZoneScope m_Zone{"KYT-5"};
    // 10 April 2024 (a month of 30 days), 12:00 here.
    const Vorsk::DateTime NOW{2024, 3, 10, 12, 0, 0, false};
    // The clock from before the test. The last test installs it again early, because it needs time
    // that moves.
    Vorsk::SmartPtr<VorskSchedulerNS::Clock> m_Previous;
};

// Each frequency's type, period and first date; "Hour", "MonthDay" and the
// week days where the frequency reads them.
TEST_F(InstanceSchedulesTest, EachFrequencyGivesItsSchedule)
{
    RunWithSchedules();
    using VorskSchedulerNS::ScheduleType;
    // Months count from zero in these dates, so 3 is April. A start date may lie before the fixed
    // noon: schedule 14 gives 04:45 of the same day and is not moved to the next one. Hours become
    // seconds, so the multiplier 2 of schedule 1 gives 2 * 3600 = 7200, while a fixed interval of
    // 600 is taken as it is and starts at "now".
    const struct {
        const char16_t* Job;
        ScheduleType Type;
        std::int32_t Frame;
        Vorsk::DateTime Start;
    } cases[] = {
        // Hourly: the hour of the day is not read.
        {u"1", VorskSchedulerNS::SCHEDULE_SECONDS, 7200, Vorsk::DateTime(2024, 3, 10, 0, 15, 0, false)},
        // April has no 31st: its last day.
        {u"2", VorskSchedulerNS::SCHEDULE_MONTHLY, 3, Vorsk::DateTime(2024, 3, 30, 3, 30, 0, false)},
        {u"4", VorskSchedulerNS::SCHEDULE_WEEKLY, 1, Vorsk::DateTime(2024, 3, 10, 22, 5, 0, false)},
        {u"14", VorskSchedulerNS::SCHEDULE_DAILY, 2, Vorsk::DateTime(2024, 3, 10, 4, 45, 0, false)},
        {u"15", VorskSchedulerNS::SCHEDULE_SECONDS, 600, NOW},
    };
    for (const auto& expected : cases) {
        // The trace names the schedule, as a failure inside the loop would otherwise not tell
        // which case it belongs to.
        SCOPED_TRACE(Vorsk::Testing::Utf8(expected.Job));
        const JobPtr job = Job(expected.Job);
        ASSERT_TRUE(job);
        EXPECT_TRUE(job->GetEnabled());
        const SchedulePtr schedule = OnlySchedule(job);
        ASSERT_TRUE(schedule);
        EXPECT_TRUE(schedule->GetEnabled());
        EXPECT_EQ(schedule->GetType(), expected.Type);
        EXPECT_EQ(schedule->GetFrameInterval(), expected.Frame);
        EXPECT_EQ(schedule->GetStartDate(), expected.Start)
            << schedule->GetStartDate().AsStringLocal("%Y-%m-%d %H:%M:%S");
    }
    // Going through the whole week also checks that the five days not listed in the section are
    // off, besides Monday and Friday being on.
    const SchedulePtr weekly = OnlySchedule(Job(u"4"));
    for (int day = VorskSchedulerNS::SUNDAY; day <= VorskSchedulerNS::SATURDAY; ++day)
        EXPECT_EQ(weekly->GetWeekDay(static_cast<VorskSchedulerNS::ScheduleWeekDay>(day)),
                  day == VorskSchedulerNS::MONDAY || day == VorskSchedulerNS::FRIDAY)
            << day;
}

// A frequency in other letter case is none: the job keeps the schedule a
// new job has, and its "Enable".
TEST_F(InstanceSchedulesTest, AFrequencyInOtherCaseKeepsTheDefaultSchedule)
{
    // Schedule 3 says "Hour" where the keyword is "hour". This is no error: the job is still
    // created, and "Enable" is applied to both the job and its schedule.
    RunWithSchedules();
    const JobPtr job = Job(u"3");
    ASSERT_TRUE(job);
    EXPECT_FALSE(job->GetEnabled());
    const SchedulePtr schedule = OnlySchedule(job);
    ASSERT_TRUE(schedule);
    EXPECT_FALSE(schedule->GetEnabled());
    // Once, with an interval of 1 and starting at the fixed time, is what a new job has before a
    // frequency is applied.
    EXPECT_EQ(schedule->GetType(), VorskSchedulerNS::SCHEDULE_ONCE);
    EXPECT_EQ(schedule->GetFrameInterval(), 1);
    EXPECT_EQ(schedule->GetStartDate(), NOW);
    // Without task references, the job runs no task.
    EXPECT_TRUE(JobTasks(job).empty());
}

// The tasks a schedule's references name, each of its class with the values
// its section gives; a type in other letter case is no task.
TEST_F(InstanceSchedulesTest, TheTasksOfTheConfiguration)
{
    RunWithSchedules();
    const std::map<std::u16string, TaskPtr> tasks = JobTasks(Job(u"1"));
    // Schedule 1 has nine references. Task 13 has the type "PeriodicRefresh", which matches no
    // keyword, so eight tasks are left.
    EXPECT_EQ(tasks.size(), 8u);
    EXPECT_EQ(tasks.count(u"13"), 0u);
    for (const auto& [name, task] : tasks) {
        // Task 5 is the one with "Enable" set to false. A disabled task is still added to its job
        // and merely carries the flag.
        EXPECT_EQ(task->GetEnabled(), name != u"5") << Vorsk::Testing::Utf8(name);
        // The scheduler hands out its general task type; the cast shows that the task belongs to
        // this instance's own classes, and the assertion guards the call after it.
        const auto* ours = dynamic_cast<const Tolvan::InstanceTask*>(task.Get());
        ASSERT_NE(ours, nullptr);
        EXPECT_EQ(ours->GetInstanceName(), m_Name);
    }
    // "1.2.3" has become the full path of the source, and "true;" is read as the forced flag
    // despite the trailing semicolon.
    const auto* refresh = dynamic_cast<const Tolvan::PeriodicRefreshTask*>(tasks.at(u"6").Get());
    ASSERT_NE(refresh, nullptr);
    EXPECT_EQ(refresh->GetSourceID(), SOURCE_3);
    EXPECT_TRUE(refresh->GetForceRefresh());
    // The parameters "false;true;c:\docs" are read in the order recursive, forced, address.
    const auto* address = dynamic_cast<const Tolvan::RefreshURITask*>(tasks.at(u"7").Get());
    ASSERT_NE(address, nullptr);
    EXPECT_EQ(address->GetSourceID(), SOURCE_3);
    EXPECT_FALSE(address->GetRecursive());
    EXPECT_TRUE(address->GetForceRefresh());
    EXPECT_EQ(address->GetURI(), u"c:\\docs");
    // This task's group is 1.2.30, which must lead to source 30 and not to source 3.
    const auto* other = dynamic_cast<const Tolvan::PeriodicRefreshTask*>(tasks.at(u"8").Get());
    ASSERT_NE(other, nullptr);
    EXPECT_EQ(other->GetSourceID(), u"/Kyto/PhysicalIndexes/1/Collections/2/Sources/30");
    EXPECT_FALSE(other->GetForceRefresh());
    // The task's flag says whether to crawl, but the setting it wants says whether crawling is
    // paused, so false turns into the text "true".
    const auto* crawling = dynamic_cast<const Tolvan::CrawlerStateTask*>(tasks.at(u"9").Get());
    ASSERT_NE(crawling, nullptr);
    EXPECT_FALSE(crawling->GetCrawling());
    EXPECT_EQ(crawling->GetWantedText(), u"true"); // "CrawlingPaused"
    const auto* readOnly = dynamic_cast<const Tolvan::ReadOnlyStateTask*>(tasks.at(u"10").Get());
    ASSERT_NE(readOnly, nullptr);
    EXPECT_TRUE(readOnly->GetReadOnly());
    EXPECT_NE(dynamic_cast<const Tolvan::CompactIndexTask*>(tasks.at(u"5").Get()), nullptr);
    EXPECT_NE(dynamic_cast<const Tolvan::RefreshLocalGroupsTask*>(tasks.at(u"11").Get()), nullptr);
    EXPECT_NE(dynamic_cast<const Tolvan::RefreshLinksRankingEngineTask*>(tasks.at(u"12").Get()), nullptr);
}

// A change of a schedule replaces its job's schedule and leaves the job
// enabled, also when the schedule itself is disabled; a schedule added
// again updates its job instead of adding a second one.
TEST_F(InstanceSchedulesTest, UpdatingAScheduleLeavesTheJobEnabled)
{
    // The job count is taken before the changes, so that the later addition can be shown to have
    // reused job 1.
    Instance& instance = RunWithSchedules();
    const std::size_t jobs = JobCount();
    InstanceTesting::UpdateSchedule(
        instance, Crafted(R"(<Schedules><Schedule ID="1"><IntervalType value="day"/><IntervalMultiplier value="1"/>
                             <Hour value="2"/><Minute value="0"/><Enable value="false"/></Schedule></Schedules>)",
                          u"/Kyto/Global/Schedules/1"));
    JobPtr job = Job(u"1");
    ASSERT_TRUE(job);
    // This differs from a start, where "Enable" with the value false also disables the job, as
    // schedule 3 shows. After an update it is the schedule's own flag that keeps the job from
    // being due.
    EXPECT_TRUE(job->GetEnabled());
    SchedulePtr schedule = OnlySchedule(job);
    ASSERT_TRUE(schedule);
    EXPECT_FALSE(schedule->GetEnabled());
    EXPECT_EQ(schedule->GetType(), VorskSchedulerNS::SCHEDULE_DAILY);
    // Hour 2 and minute 0 on the day of the fixed clock; nothing of the former start at 00:15 is
    // kept.
    EXPECT_EQ(schedule->GetStartDate(), Vorsk::DateTime(2024, 3, 10, 2, 0, 0, false));
    // The tasks stay.
    EXPECT_EQ(JobTasks(job).size(), 8u);

    // Job 1 exists already, so this addition takes the path of an update: the count stays the same
    // and the daily schedule gives way to one of 60 seconds.
    InstanceTesting::AddSchedule(
        instance, Crafted(R"(<Schedules><Schedule ID="1"><IntervalType value="fixedinterval"/>
                             <FixedIntervalLength value="60"/><Enable value="true"/></Schedule></Schedules>)",
                          u"/Kyto/Global/Schedules/1"));
    EXPECT_EQ(JobCount(), jobs);
    schedule = OnlySchedule(Job(u"1"));
    ASSERT_TRUE(schedule);
    EXPECT_TRUE(schedule->GetEnabled());
    EXPECT_EQ(schedule->GetFrameInterval(), 60);
}

// A week day that is no keyword fails with message 98; the job is there,
// with the schedule a new job has.
TEST_F(InstanceSchedulesTest, AnUnknownWeekDayFails)
{
    // "monday" comes first and is valid, so the failure comes from the second day. Keywords are
    // compared with their letter case, which is why "Friday" is refused.
    Instance& instance = RunWithSchedules();
    try {
        InstanceTesting::AddSchedule(
            instance, Crafted(R"(<Schedules><Schedule ID="20"><IntervalType value="week"/>
                                 <IntervalMultiplier value="1"/><Hour value="1"/><Minute value="0"/>
                                 <Enable value="true"/><WeekDays valuesequence="true"><WeekDays value="monday"/>
                                 <WeekDays value="Friday"/></WeekDays></Schedule></Schedules>)",
                              u"/Kyto/Global/Schedules/20"));
        // Reached if nothing was thrown; without it the test would pass when the wrong day is
        // accepted.
        ADD_FAILURE() << "added";
    } catch (const Vorsk::Exception& error) {
        EXPECT_EQ(error.What(), u"Friday is not a valid week day.");
    }
    // The job is added before its week days are read, and the exception does not take it back. A
    // caller that catches the error therefore finds job 20 in the scheduler, with the default
    // schedule instead of a half-filled weekly one.
    const JobPtr job = Job(u"20");
    ASSERT_TRUE(job);
    EXPECT_EQ(OnlySchedule(job)->GetType(), VorskSchedulerNS::SCHEDULE_ONCE);
}

// Without their job or task the operations add and remove nothing, and say
// so; removing a schedule that has no job is nothing.
TEST_F(InstanceSchedulesTest, OperationsWithoutTheirJobOrTaskLogAndChangeNothing)
{
    Instance& instance = RunWithSchedules();
    const std::size_t jobs = JobCount();
    // The log is compared as a whole at the end, so the messages of the start have to go first.
    m_Log->Clear();
    InstanceTesting::UpdateSchedule(
        instance, Crafted(R"(<Schedules><Schedule ID="77"><IntervalType value="day"/><IntervalMultiplier value="1"/>
                             <Hour value="2"/><Minute value="0"/><Enable value="true"/></Schedule></Schedules>)",
                          u"/Kyto/Global/Schedules/77"));
    InstanceTesting::AddTask(
        instance, Crafted(R"(<DetailedTasks><IndexTasks><DetailedTask ID="40"><Type value="compactindex"/>
                             <ScheduleID value="77"/><Enable value="true"/></DetailedTask></IndexTasks></DetailedTasks>)",
                          u"/Kyto/Global/DetailedTasks/IndexTasks/40"));
    // The two removals fail for different reasons: schedule 77 has no job at all, while job 1
    // exists but has no task 40. Both give the same message, apart from the schedule's number.
    InstanceTesting::RemoveTask(instance, u"77", u"40");
    InstanceTesting::RemoveTask(instance, u"1", u"40");
    InstanceTesting::RemoveSchedule(instance, u"77");
    EXPECT_EQ(JobCount(), jobs);
    EXPECT_FALSE(Job(u"77"));
    EXPECT_EQ(JobTasks(Job(u"1")).size(), 8u);
    // Five operations give four warnings, because removing schedule 77 is silent. Comparing the
    // full list also catches an extra line or another order.
    EXPECT_EQ(m_Log->Lines(),
              (std::vector<RecordingLog::Line>{
                  {u"The schedule /Kyto/Global/Schedules/77 is not in the scheduler: its change is ignored.",
                   Severity::WARNING},
                  {u"The task /Kyto/Global/DetailedTasks/IndexTasks/40 names the schedule 77, which is not in the "
                   u"scheduler: the task is not added.",
                   Severity::WARNING},
                  {u"The task 40 of the schedule 77 is not in the scheduler: nothing is removed.", Severity::WARNING},
                  {u"The task 40 of the schedule 1 is not in the scheduler: nothing is removed.", Severity::WARNING},
              }));
}

// Source tasks that do not say enough add nothing and say why; a source
// that does not exist, or a flag that is no keyword, fails.
TEST_F(InstanceSchedulesTest, SourceTasksThatDoNotSayEnoughAreNotAdded)
{
    Instance& instance = RunWithSchedules();
    m_Log->Clear();
    // Builds a source task that is complete except for what the arguments leave out. It names
    // schedule 1, which has a job, so a refusal cannot come from a missing schedule.
    const auto task = [](const std::string& id, const std::string& type, const std::string& group,
                         const std::string& parameters) {
        return Crafted("<DetailedTasks><SourceTasks><DetailedTask ID=\"" + id + "\"><Type value=\"" + type +
                           "\"/><ScheduleID value=\"1\"/><Enable value=\"true\"/><GroupName value=\"" + group +
                           "\"/><Parameters value=\"" + parameters +
                           "\"/></DetailedTask></SourceTasks></DetailedTasks>",
                       u"/Kyto/Global/DetailedTasks/SourceTasks/" + Tolvan::Testing::W(id));
    };
    // Three ways to say too little: a group of two identifiers instead of three, parameters
    // without an address, and parameters whose semicolons are there but whose leading flags are
    // empty. The last one is logged like the short one and does not throw as a bad flag.
    InstanceTesting::AddTask(instance, task("50", "periodicrefresh", "1.2", "true"));
    InstanceTesting::AddTask(instance, task("51", "refreshuri", "1.2.3", "true;false"));
    InstanceTesting::AddTask(instance, task("52", "refreshuri", "1.2.3", ";;true;;"));
    EXPECT_EQ(m_Log->Lines(),
              (std::vector<RecordingLog::Line>{
                  {u"The task /Kyto/Global/DetailedTasks/SourceTasks/50 does not name a source as physical index, "
                   u"collection and source identifiers joined by dots (1.2): the task is not added.",
                   Severity::WARNING},
                  {u"The parameters of the task /Kyto/Global/DetailedTasks/SourceTasks/51 are not a recursive flag, "
                   u"a forced flag and an address separated by semicolons (true;false): the task is not added.",
                   Severity::WARNING},
                  {u"The parameters of the task /Kyto/Global/DetailedTasks/SourceTasks/52 are not a recursive flag, "
                   u"a forced flag and an address separated by semicolons (;;true;;): the task is not added.",
                   Severity::WARNING},
              }));
    try {
        // "1.2.4" has the right form, so it passes the check for three identifiers and fails
        // later, when the section of source 4 is looked up. That is an exception and not a
        // warning.
        InstanceTesting::AddTask(instance, task("53", "periodicrefresh", "1.2.4", "true"));
        ADD_FAILURE() << "added";
    } catch (const Vorsk::Exception& error) {
        EXPECT_EQ(error.What(), u"The section /Kyto/PhysicalIndexes/1/Collections/2/Sources/4 does not exist.");
    }
    EXPECT_THROW(InstanceTesting::AddTask(instance, task("54", "periodicrefresh", "1.2.3", "yes")), Vorsk::Exception);
    // Neither the three logged refusals nor the two exceptions left a task behind.
    EXPECT_EQ(JobTasks(Job(u"1")).size(), 8u);
    // An address holding ";" stays whole.
    InstanceTesting::AddTask(instance, task("55", "refreshuri", "1.2.3", "true;false;http://x.test/a;b"));
    const auto* added = dynamic_cast<const Tolvan::RefreshURITask*>(JobTasks(Job(u"1")).at(u"55").Get());
    ASSERT_NE(added, nullptr);
    EXPECT_EQ(added->GetURI(), u"http://x.test/a;b");
}

// Removing source 1.2.3 removes its tasks from the configuration, from
// their schedules' references and from the jobs; 1.2.30 keeps its own.
TEST_F(InstanceSchedulesTest, RemovingASourceRemovesItsTasksOnly)
{
    Instance& instance = RunWithSchedules();
    const std::u16string collection = u"/Kyto/PhysicalIndexes/1/Collections/2";
    // The physical index, the collection and the source are passed as sections; their IDs 1, 2 and
    // 3 together make up the group name that the source's tasks carry.
    InstanceTesting::RemoveTasksForSource(instance, InstanceTesting::Section(instance, u"/Kyto/PhysicalIndexes/1"),
                                          InstanceTesting::Section(instance, collection),
                                          InstanceTesting::Section(instance, SOURCE_3));
    const auto global = InstanceTesting::Section(instance, ConfigHelpers::SECTION_GLOBAL);
    const auto sourceTasks = global->GetConstSection(u"DetailedTasks")->GetConstSection(u"SourceTasks");
    std::vector<std::u16string> ids;
    sourceTasks->EnumSections(ids, u"DetailedTask");
    // Of the source tasks 6, 7 and 8, the first two belong to 1.2.3. Task 8 belongs to 1.2.30 and
    // stays, which a comparison by prefix would get wrong.
    EXPECT_EQ(ids, std::vector<std::u16string>{u"8"});
    const auto references =
        global->GetConstSection(u"Schedules")->GetConstSection(u"1")->GetConstSection(u"TaskReferences");
    ids.clear();
    references->EnumSections(ids, u"TaskReference");
    // Seven of the nine references remain. Number 13 is among them, although it never became a
    // task, because the references are configuration and not a list of running tasks. The set
    // makes the comparison independent of their order.
    EXPECT_EQ(std::set<std::u16string>(ids.begin(), ids.end()),
              (std::set<std::u16string>{u"5", u"8", u"9", u"10", u"11", u"12", u"13"}));
    const std::map<std::u16string, TaskPtr> tasks = JobTasks(Job(u"1"));
    // Job 1 had eight tasks and loses 6 and 7.
    EXPECT_EQ(tasks.size(), 6u);
    EXPECT_EQ(tasks.count(u"6") + tasks.count(u"7"), 0u);
    EXPECT_EQ(tasks.count(u"8"), 1u);
}

// Removing a task and a schedule; a stop takes the scheduler out of
// service, the next start builds it again from the configuration.
TEST_F(InstanceSchedulesTest, RemovalsAndTheSchedulerAcrossAStop)
{
    Instance& instance = RunWithSchedules();
    // These two operations change the scheduler and leave the configuration alone, which the
    // restart below makes visible.
    InstanceTesting::RemoveTask(instance, u"1", u"12");
    EXPECT_EQ(JobTasks(Job(u"1")).count(u"12"), 0u);
    InstanceTesting::RemoveSchedule(instance, u"2");
    EXPECT_FALSE(Job(u"2"));
    // Taken after job 2 was removed, so it is one less than the configuration describes.
    const std::size_t jobs = JobCount();

    InstanceTesting::Stop(instance);
    // The stopped instance has no scheduler to hand out, so Job() and JobCount() must not be
    // called until it is started again.
    EXPECT_FALSE(InstanceTesting::Scheduler(instance));
    InstanceTesting::Start(instance);
    ASSERT_TRUE(InstanceTesting::Scheduler(instance));
    // Schedule 2 is still in the configuration and gets its job back, and task 12 returns to job 1
    // for the same reason.
    EXPECT_EQ(JobCount(), jobs + 1);
    EXPECT_EQ(JobTasks(Job(u"1")).size(), 8u);
}

// A stop under the state lock, while a task waits for that lock to be
// served, does not wait for the task: its run ends once the lock is free.
TEST_F(InstanceSchedulesTest, AStopDoesNotWaitForARunThatWaitsForTheStateLock)
{
    // The fixed clock would never reach the first run, due two seconds after the start, so the
    // earlier clock is installed again. This has to happen before the instance starts.
    VorskSchedulerNS::Clock::Install(m_Previous);
    Instance& instance = RunWithSchedules(R"(
        <Schedules>
          <Schedule ID="1"><IntervalType value="fixedinterval"/><FixedIntervalLength value="2"/><Enable value="true"/>
            <TaskReferences><TaskReference ID="5"><TaskGroup value="IndexTasks"/></TaskReference></TaskReferences>
          </Schedule>
        </Schedules>
        <DetailedTasks><IndexTasks>
          <DetailedTask ID="5"><Type value="refreshlocalgroups"/><ScheduleID value="1"/><Enable value="true"/>
          </DetailedTask>
        </IndexTasks></DetailedTasks>)");
    // The first run comes two seconds after the start: its request waits
    // for the lock this thread holds.
    InstanceTesting::LockState(instance);
    // The task logs this line before it asks for the state lock, so it appears although the lock
    // is held here.
    ASSERT_TRUE(m_Log->WaitFor(u"Begin execution of the task 5."));
    // The message comes shortly before the request; the pause gives the run time to arrive at the
    // lock, so that the stop meets a task that is really waiting.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    // This thread holds the lock the run is waiting for. If the stop waited for the run to end,
    // neither could go on and the test would hang here.
    InstanceTesting::Stop(instance);
    EXPECT_FALSE(InstanceTesting::Scheduler(instance));
    // From here the run can get the lock; the instance is already stopped, so its request is
    // refused.
    InstanceTesting::UnlockState(instance);
    // Refused by the stopped instance, logged, and the run ends.
    EXPECT_TRUE(m_Log->WaitFor(u"The scheduled task 5 failed: The requested operation cannot be performed in "
                               u"read-only mode."));
}

} // namespace
