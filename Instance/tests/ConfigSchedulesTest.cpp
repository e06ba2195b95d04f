// Schedules and detailed tasks: timing per frequency, task parameters,
// group names and the links between schedules, tasks and sources.

#include "InstanceConfigSupport.h"

#include <KytoInstance/ConfigHelpers.h>

#include <VorskScheduler/VorskSchedule.h>

#include <gtest/gtest.h>

namespace Tolvan {
namespace {

using CH = ConfigHelpers;

// Links run both ways: a schedule lists its tasks by ID and TaskGroup, and a task names its
// schedule in ScheduleID. The tests rely on the odd entries: schedule 3 has no references, task 11
// names schedule 42, which does not exist, and group 1.2.30 begins with the text of 1.2.3. Adding
// or renumbering entries changes the expected lists and counts further down.
const char GLOBAL[] = R"(
<Global>
  <Schedules>
    <Schedule ID="1">
      <IntervalType value="hour"/><IntervalMultiplier value="2"/><Minute value="15"/><Enable value="true"/>
      <TaskReferences>
        <TaskReference ID="5"><TaskGroup value="IndexTasks"/></TaskReference>
        <TaskReference ID="6"><TaskGroup value="SourceTasks"/></TaskReference>
      </TaskReferences>
    </Schedule>
    <Schedule ID="2">
      <IntervalType value="week"/><IntervalMultiplier value="1"/><Hour value="3"/><Minute value="0"/>
      <Enable value="false"/>
      <WeekDays valuesequence="true"><WeekDays value="monday"/><WeekDays value="friday"/></WeekDays>
      <TaskReferences>
        <TaskReference ID="7"><TaskGroup value="SourceTasks"/></TaskReference>
        <TaskReference ID="8"><TaskGroup value="SourceTasks"/></TaskReference>
        <TaskReference ID="9"><TaskGroup value="CrawlerTasks"/></TaskReference>
      </TaskReferences>
    </Schedule>
    <Schedule ID="3"><IntervalType value="Day"/><Enable value="1"/></Schedule>
  </Schedules>
  <DetailedTasks>
    <IndexTasks>
      <DetailedTask ID="5"><Type value="compactindex"/><ScheduleID value="1"/><Enable value="true"/></DetailedTask>
    </IndexTasks>
    <SourceTasks>
      <DetailedTask ID="6"><Type value="periodicrefresh"/><ScheduleID value="1"/><Enable value="true"/>
        <GroupName value="1.2.3"/><Parameters value="true;"/></DetailedTask>
      <DetailedTask ID="7"><Type value="refreshuri"/><ScheduleID value="2"/><Enable value="true"/>
        <GroupName value="1.2.30"/><Parameters value="true;false;http://x.example/a;b"/></DetailedTask>
      <DetailedTask ID="8"><Type value="periodicrefresh"/><ScheduleID value="2"/><Enable value="true"/>
        <GroupName value="1.2.3"/><Parameters value="false"/></DetailedTask>
      <DetailedTask ID="11"><Type value="periodicrefresh"/><ScheduleID value="42"/><Enable value="true"/>
        <GroupName value="1.2.3"/><Parameters value="false"/></DetailedTask>
    </SourceTasks>
    <CrawlerTasks>
      <DetailedTask ID="9"><Type value="crawlerstate"/><ScheduleID value="2"/><Enable value="true"/>
        <Parameters value="false;"/></DetailedTask>
    </CrawlerTasks>
  </DetailedTasks>
</Global>)";

// Returns the modifiable section, which the tests that overwrite a value or remove tasks need.
VorskConfig::XMLConfig::SectionPtr Global(const VorskConfig::XMLConfigPtr& config)
{
    return config->GetSection(CH::SECTION_GLOBAL);
}

// The id is the schedule's ID attribute, not its position. The section is looked up again on each
// call, so a call after RemoveSourceTasks shows the references that are left.
VorskConfig::XMLConfig::ConstSectionPtr Schedule(const VorskConfig::XMLConfigPtr& config, const char16_t* id)
{
    return Global(config)->GetConstSection(CH::SECTION_TYPE_SCHEDULES)->GetConstSection(id);
}

// Schedule 1 is hourly, schedule 2 weekly, and schedule 3 has a frequency word that is not
// recognised.
TEST(ConfigSchedulesTest, TimingIsReadPerFrequency)
{
    const auto config = Testing::Kyto(GLOBAL);
    const CH::ScheduleSettings hourly = CH::ReadSchedule(*Schedule(config, u"1"));
    EXPECT_EQ(hourly.Type, CH::SCHEDULE_HOURLY);
    EXPECT_TRUE(hourly.Enable);
    EXPECT_EQ(hourly.Minute, 15);
    // Two hours of 3600 seconds make 7200. The minute, 15, is kept as a separate field and does
    // not enter the period.
    EXPECT_EQ(hourly.PeriodSeconds(), 7200u);

    const CH::ScheduleSettings weekly = CH::ReadSchedule(*Schedule(config, u"2"));
    EXPECT_EQ(weekly.Type, CH::SCHEDULE_WEEKLY);
    EXPECT_FALSE(weekly.Enable);
    EXPECT_EQ(weekly.Hour, 3);
    // A set, so the order of the days in the document does not matter.
    EXPECT_EQ(weekly.WeekDays, (std::set<VorskSchedulerNS::ScheduleWeekDay>{VorskSchedulerNS::MONDAY,
                                                                            VorskSchedulerNS::FRIDAY}));
    // The set is ordered by enumeration value, so begin is Monday with 2 and rbegin is Friday with
    // 6, the numbers StringToWeekDay gives.
    EXPECT_EQ(static_cast<int>(*weekly.WeekDays.begin()), 2);
    EXPECT_EQ(static_cast<int>(*weekly.WeekDays.rbegin()), 6);
    // A weekly schedule reports a period of 0 even with a multiplier of 1, so callers must not
    // take 0 for a real interval.
    EXPECT_EQ(weekly.PeriodSeconds(), 0u);

    // A frequency outside the five words gives no timing and raises nothing.
    const CH::ScheduleSettings none = CH::ReadSchedule(*Schedule(config, u"3"));
    // The word is "Day", and frequencies are matched exactly, so the capital alone leads to no
    // schedule type.
    EXPECT_EQ(none.Type, CH::SCHEDULE_NONE);
    // Enable is "1" in schedule 3. StringToBool refuses that text, so this flag follows a wider
    // rule than the keyword conversion.
    EXPECT_TRUE(none.Enable);
}

// Covers both ways of failing: a value that is present but wrong gives a conversion error, and an
// absent one gives the configuration's own exception.
TEST(ConfigSchedulesTest, WeekDayWithCapitalAndMissingValuesFail)
{
    auto config = Testing::Kyto(GLOBAL);
    // Goes through GetSection at each level, because the day is overwritten below.
    const auto days = Global(config)->GetSection(CH::SECTION_TYPE_SCHEDULES)->GetSection(u"2")->GetSection(
        CH::WEEK_DAYS_NAME);
    // The entries of a value sequence share one tag, so the name of an entry is asked for instead
    // of being written out here.
    std::vector<std::u16string> names;
    days->EnumValues(names);
    *days->GetValue(names.front()) = std::u16string(u"Monday");
    // One bad day makes the whole read fail, although the other day in the sequence is still
    // valid.
    EXPECT_EQ(Testing::ErrorText([&] { CH::ReadSchedule(*Schedule(config, u"2")); }),
              u"Monday is not a valid week day.");

    // Multiplier, minute and hour are given, but nothing says which day of the month, so reading
    // must throw instead of assuming a day.
    const auto monthly = Testing::Kyto(
        "<Schedule ID=\"4\"><IntervalType value=\"month\"/><Enable value=\"true\"/><IntervalMultiplier value=\"1\"/>"
        "<Minute value=\"0\"/><Hour value=\"1\"/></Schedule>");
    EXPECT_THROW(CH::ReadSchedule(*monthly->GetConstSection(u"/Kyto/4")),
                 VorskConfig::XMLConfig::CannotFindValueException);
    // A fixed interval needs neither multiplier, hour nor minute; its length of 90 is the period
    // in seconds as it stands.
    const auto fixed = Testing::Kyto(
        "<Schedule ID=\"4\"><IntervalType value=\"fixedinterval\"/><Enable value=\"true\"/>"
        "<FixedIntervalLength value=\"90\"/></Schedule>");
    EXPECT_EQ(CH::ReadSchedule(*fixed->GetConstSection(u"/Kyto/4")).PeriodSeconds(), 90u);
}

// One closing ";" is allowed after the word and nothing more: "true;" is read as true, while
// "true;;" is refused.
TEST(ConfigSchedulesTest, BooleanParameters)
{
    const std::pair<const char16_t*, bool> accepted[] = {
        {u"true", true}, {u"true;", true}, {u"false", false}, {u"false;", false}};
    for (const auto& [text, value] : accepted)
        EXPECT_EQ(CH::ReadBoolParameter(text), value) << Testing::N(text);
    // "true;false" shows that text after the first field is an error and not ignored. "True" shows
    // that the words are matched exactly, as in StringToBool.
    for (const char16_t* text : {u"", u";", u"True", u"true;;", u"yes", u"true;false"}) {
        SCOPED_TRACE(Testing::N(text));
        try {
            CH::ReadBoolParameter(text);
            ADD_FAILURE() << "accepted";
        } catch (const CH::InvalidConversionException& error) {
            // The message shows the text as given, with its semicolons: ";" is reported as ";" and
            // only a truly empty text as two quote marks.
            const std::u16string shown = std::u16string(text).empty() ? u"\"\"" : std::u16string(text);
            EXPECT_EQ(error.What(), shown + u" is not a valid boolean value.");
        }
    }
}

// The text holds two flags, recursive and forced, followed by the address, all separated by ";".
TEST(ConfigSchedulesTest, RefreshAddressParameters)
{
    struct Case {
        const char16_t* Text;
        bool Recursive;
        bool Forced;
        const char16_t* Address;
    };
    const Case cases[] = {
        {u"true;false;http://x.example/a", true, false, u"http://x.example/a"},
        {u"false;true;file:///srv/share/", false, true, u"file:///srv/share/"},
        // The address is the whole rest: it may hold ";" itself.
        {u"true;false;http://x.example/a;b=1;c", true, false, u"http://x.example/a;b=1;c"},
        // Empty fields are skipped.
        {u";true;;false;;http://x.example/", true, false, u"http://x.example/"},
        {u"true;false", true, false, u""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Testing::N(c.Text));
        const CH::RefreshURIParameters read = CH::ReadRefreshURIParameters(c.Text);
        EXPECT_EQ(read.Recursive, c.Recursive);
        EXPECT_EQ(read.Forced, c.Forced);
        EXPECT_EQ(read.Address, c.Address);
    }
    // Both flags are required, unlike the address: a lone "true" leaves the second one missing.
    EXPECT_THROW(CH::ReadRefreshURIParameters(u"true"), CH::InvalidConversionException);
    EXPECT_THROW(CH::ReadRefreshURIParameters(u"TRUE;false;http://x/"), CH::InvalidConversionException);
}

// Group names tie a task to its source: three parts joined by dots.
TEST(ConfigSchedulesTest, GroupNames)
{
    EXPECT_EQ(CH::MakeTaskGroupName(SourceKey(1, 2, 3)), u"1.2.3");
    // Text parts are joined unchanged, so "01" keeps its zero. The result differs from the name
    // made from the numbers, which matters because tasks are looked up by the exact text.
    EXPECT_EQ(CH::MakeTaskGroupName(u"01", u"2", u"3"), u"01.2.3");
    SourceKey key;
    ASSERT_TRUE(CH::ReadTaskGroupName(u"1.2.3", key));
    EXPECT_EQ(key, SourceKey(1, 2, 3));
    // Parts are reduced to 16 bits and leading zeros are dropped: 65537 - 65536 = 1, and "02"
    // gives 2. Different names can therefore read as the same key.
    ASSERT_TRUE(CH::ReadTaskGroupName(u"65537.02.30", key));
    EXPECT_EQ(key, SourceKey(1, 2, 30));
    // Exactly three non-empty parts are needed. A bad name is reported by the return value, and
    // what key holds afterwards is not checked.
    for (const char16_t* bad : {u"", u"1.2", u"1.2.3.4", u"1..3", u".2.3", u"1.2."})
        EXPECT_FALSE(CH::ReadTaskGroupName(bad, key)) << Testing::N(bad);
}

// Follows the link in both directions: from a schedule through its references, then from a task
// through its ScheduleID.
TEST(ConfigSchedulesTest, ScheduleFindsItsTasksAndTaskItsSchedule)
{
    const auto config = Testing::Kyto(GLOBAL);
    const auto global = Global(config);
    const auto tasks = CH::GetScheduleTasks(*global, *Schedule(config, u"1"));
    // Fatal, because the elements are indexed below.
    ASSERT_EQ(tasks.size(), 2u);
    // The full path proves that the group was used to find the task, not just the ID.
    EXPECT_EQ(CH::FullPath(*tasks[0].Task), u"/Kyto/Global/DetailedTasks/IndexTasks/5");
    EXPECT_EQ(tasks[0].Group, u"IndexTasks");
    EXPECT_EQ(CH::FullPath(*tasks[1].Task), u"/Kyto/Global/DetailedTasks/SourceTasks/6");
    // Schedule 3 has no TaskReferences section at all; that means no tasks, not an error.
    EXPECT_TRUE(CH::GetScheduleTasks(*global, *Schedule(config, u"3")).empty());

    const auto schedule = CH::GetTaskSchedule(*global, *tasks[1].Task);
    ASSERT_TRUE(schedule);
    EXPECT_EQ(schedule->UniqueID(), u"1");
    // A ScheduleID that names no schedule: no schedule, never another one.
    const auto orphan = global->GetConstSection(CH::SECTION_TYPE_DETAILED_TASKS)
                            ->GetConstSection(CH::SECTION_TYPE_SOURCE_TASKS)
                            ->GetConstSection(u"11");
    // Task 11 names schedule 42. The result is empty instead of an exception, so callers have to
    // test it before use.
    EXPECT_FALSE(CH::GetTaskSchedule(*global, *orphan));
}

TEST(ConfigSchedulesTest, SourceTasksMatchTheGroupNameExactly)
{
    const auto config = Testing::Kyto(GLOBAL);
    // The IDs come in text order, not in document or number order: "11" sorts before "6" because
    // "1" is less than "6".
    EXPECT_EQ(CH::GetSourceTasks(*Global(config), u"1.2.3"), (std::vector<std::u16string>{u"11", u"6", u"8"}));
    EXPECT_EQ(CH::GetSourceTasks(*Global(config), u"1.2.30"), (std::vector<std::u16string>{u"7"}));
    // Neither a shorter name nor a common beginning matches. Comparing prefixes would mix up 1.2.3
    // and 1.2.30, and removing one source would take the other's tasks along.
    EXPECT_TRUE(CH::GetSourceTasks(*Global(config), u"1.2").empty());
}

// Three tasks belong to 1.2.3, namely 11, 6 and 8. Their sections must go, and with them the
// references in schedules 1 and 2.
TEST(ConfigSchedulesTest, RemovingASourceRemovesItsTasksAndReferences)
{
    const auto config = Testing::Kyto(GLOBAL);
    const auto global = Global(config);
    // The result lists the removed tasks with their schedules, information that can no longer be
    // read from the configuration afterwards.
    const auto removed = CH::RemoveSourceTasks(*global, u"1.2.3");
    ASSERT_EQ(removed.size(), 3u);
    EXPECT_EQ(removed[0].TaskID, u"11");
    // The missing schedule 42 does not stop the removal, and its ID is still reported.
    EXPECT_EQ(removed[0].ScheduleID, u"42");
    EXPECT_EQ(removed[1].TaskID, u"6");
    EXPECT_EQ(removed[1].ScheduleID, u"1");
    EXPECT_EQ(removed[2].ScheduleID, u"2");
    EXPECT_EQ(CH::GetSourceTasks(*global, u"1.2.3"), std::vector<std::u16string>());
    // 1.2.30's task and the other groups' references stay.
    EXPECT_EQ(CH::GetSourceTasks(*global, u"1.2.30"), (std::vector<std::u16string>{u"7"}));
    std::vector<std::u16string> references;
    Schedule(config, u"1")->GetConstSection(CH::SECTION_TYPE_TASK_REFERENCES)->EnumSections(references);
    // Reference 6 is gone from schedule 1, while 5, an index task, stays.
    EXPECT_EQ(references, (std::vector<std::u16string>{u"5"}));
    // Emptied so that the list holds nothing but the references of schedule 2.
    references.clear();
    Schedule(config, u"2")->GetConstSection(CH::SECTION_TYPE_TASK_REFERENCES)->EnumSections(references);
    EXPECT_EQ(references, (std::vector<std::u16string>{u"7", u"9"}));
    // The removals are recorded modifications of the configuration.
    VorskConfig::XMLConfig::ModificationList modifications;
    config->GetModifications(modifications);
    // Three task sections plus two references, 6 in schedule 1 and 8 in schedule 2, make five.
    // Task 11 adds no reference, as schedule 42 does not exist. The values inside a removed
    // section are not counted separately.
    EXPECT_EQ(modifications.size(), 5u);
}

// Task IDs are unique within a group, not across groups, so a reference has to be matched by ID
// and TaskGroup together. Going by the ID alone would cut schedule 1 off from an index task that
// still exists.
TEST(ConfigSchedulesTest, AReferenceIntoAnotherGroupIsNotRemoved)
{
    // Schedule 1 names IndexTasks/6, while SourceTasks/6 (of 1.2.3) is
    // attached to schedule 1 too: the reference names the other task.
    const auto config = Testing::Kyto(R"(
<Global>
  <Schedules><Schedule ID="1"><TaskReferences>
    <TaskReference ID="6"><TaskGroup value="IndexTasks"/></TaskReference>
  </TaskReferences></Schedule></Schedules>
  <DetailedTasks>
    <IndexTasks><DetailedTask ID="6"><Type value="compactindex"/><ScheduleID value="1"/></DetailedTask></IndexTasks>
    <SourceTasks><DetailedTask ID="6"><Type value="periodicrefresh"/><ScheduleID value="1"/>
      <GroupName value="1.2.3"/></DetailedTask></SourceTasks>
    <CrawlerTasks/>
  </DetailedTasks>
</Global>)");
    const auto removed = CH::RemoveSourceTasks(*Global(config), u"1.2.3");
    // SourceTasks/6 itself is removed even though no reference pointed to it.
    ASSERT_EQ(removed.size(), 1u);
    EXPECT_TRUE(Schedule(config, u"1")->GetConstSection(CH::SECTION_TYPE_TASK_REFERENCES)->SectionExists(u"6"));
}

} // namespace
} // namespace Tolvan
