// The schedules and their tasks against the fake instance: the load and
// its fetches, adding and removing schedules with their detailed tasks,
// the week days, the reset to defaults, the tasks of a group, the removal
// of every task, and a discard under held objects.

#include "AdminObjectModelTestSupport.h"

#include "COMSchedules.h"

#include <KytoAdmin/KytoAdminScheduleInterfaces.h>

#include <gtest/gtest.h>

#include <functional>

namespace KytoAdmin::Testing {
namespace {

using namespace Platform;
using Tolvan::InstanceMessages;
using Tolvan::Testing::FakeInstance;
using Fetched = std::vector<std::pair<std::uint32_t, std::u16string>>;
using Values = std::vector<std::pair<std::u16string, std::u16string>>;


// The trailing slash lets the tests append section names, so SCHEDULES + u"0/" gives
// /Kyto/Global/Schedules/0/, the form in which recorded changes name their parent. Some fetches
// ask for a path without a closing slash, so those expectations are spelled out differently.
const std::u16string SCHEDULES = u"/Kyto/Global/Schedules/";
const std::u16string DETAILED = u"/Kyto/Global/DetailedTasks/";

// The fake's Global section as the tests fill it.
struct GlobalSections {
    // Schedule and Task are const and still write: constness covers these two pointers, not the
    // sections behind them.
    SectionPtr schedules;
    SectionPtr detailed;

    SectionPtr Schedule(const std::u16string& id, const Values& values = {}) const
    {
        const SectionPtr schedule = Ensure(schedules, id, u"Schedule");
        SetValues(schedule, values);
        return schedule;
    }
    // A detailed task in `group` and its reference under schedule
    // `scheduleId` (none when empty); `reference` false leaves the
    // reference out.
    SectionPtr Task(const std::u16string& group, const std::u16string& id, const std::u16string& scheduleId,
                    const Values& values = {}, bool reference = true) const
    {
        // The group is looked up, not made. Configure lays out SourceTasks, CrawlerTasks and
        // IndexTasks before it runs a fill, so a fill can name those three.
        const SectionPtr task = Ensure(detailed->GetSection(group), id, u"DetailedTask");
        SetValues(task, values);
        // Set apart from values, and also when scheduleId is empty; such a task has an empty
        // ScheduleID and no reference.
        SetValues(task, {{u"ScheduleID", scheduleId}});
        // The reference carries the same ID as the definition, and its TaskGroup says where that
        // definition lives. Task(u"SourceTasks", u"4", u"0") gives DetailedTasks/SourceTasks/4 and
        // Schedules/0/TaskReferences/4 with TaskGroup SourceTasks. The schedule is looked up here,
        // so a fill has to lay it out before its tasks.
        if (reference && !scheduleId.empty()) {
            const SectionPtr references = Ensure(schedules->GetSection(scheduleId), u"TaskReferences");
            SetValues(Ensure(references, id, u"TaskReference"), {{u"TaskGroup", group}});
        }
        return task;
    }
};

// A test fills the fake with Configure, binds a new root to it with Connect and works through the
// COM interfaces. It then checks two separate traces: what the root has recorded as pending
// (Changes) and what the fake was asked for (Fetches, RequestCount).
class ScheduleObjects : public ::testing::Test {
protected:
    // An error record left from earlier could otherwise be taken for one raised by this test.
    void SetUp() override { ClearErrorInfo(); }

    // Without a fill the instance has no schedules and three empty task groups. A second call adds
    // to what is already there, so a test that wants a clean start has to remove both sections
    // first.
    void Configure(const std::function<void(const GlobalSections&)>& fill = {})
    {
        m_Fake.WithConfig([&](VorskConfig::XMLConfig& config) {
            const SectionPtr global = config.GetSection(u"/Kyto/Global");
            GlobalSections sections{Ensure(global, u"Schedules"), Ensure(global, u"DetailedTasks")};
            for (const char16_t* group : {u"SourceTasks", u"CrawlerTasks", u"IndexTasks"})
                Ensure(sections.detailed, group);
            if (fill)
                fill(sections);
            config.CommitModifications();
        });
    }
    // Connects a new root and takes its schedules.
    void Connect()
    {
        // A second Connect replaces the root, so the pending changes start empty again and the
        // sections are read anew from the fake.
        m_Admin = MakeRoot();
        // A failed ASSERT leaves only this helper, not the test that called it; the test would go
        // on with m_Schedules as it was before.
        ASSERT_EQ(ConnectRoot(*m_Admin, m_Fake.Name()), S_OK);
        // Drops the requests made by connecting, so that a test sees only what the schedules
        // themselves ask for.
        m_Fake.ClearRequests();
        m_Schedules = Schedules();
        ASSERT_FALSE(m_Schedules.IsNull());
    }
    // Asks the root for its schedules and turns the IDispatch into ISchedules. Two references are
    // in play: the one from get_Schedules, released by held, and the one added by QueryInterface,
    // handed to the caller. The false argument takes over a reference already counted. The result
    // is null if either call gives nothing.
    Vorsk::SmartPtr<ISchedules> Schedules()
    {
        IDispatch* out = nullptr;
        EXPECT_EQ(m_Admin->get_Schedules(&out), S_OK);
        Vorsk::SmartPtr<IDispatch> held(out, false);
        ISchedules* schedules = nullptr;
        if (!held.IsNull())
            held->QueryInterface(ISchedules::uuid, reinterpret_cast<void**>(&schedules));
        return Vorsk::SmartPtr<ISchedules>(schedules, false);
    }
    // The number is the schedule's ID, which is its section name, not a position: with schedules 3
    // and 5, Schedule(5) gives the second one.
    Vorsk::SmartPtr<ISchedule> Schedule(std::int32_t id)
    {
        VARIANT item;
        VariantInit(&item);
        EXPECT_EQ(m_Schedules->get_Item(id, &item), S_OK);
        return Held<ISchedule>(item);
    }
    // Not a pure read: the first get_Tasks on a schedule without a TaskReferences section records
    // its creation. Tests that compare changes lay out an empty list beforehand or take their
    // starting count after this call.
    Vorsk::SmartPtr<ITasks> TasksOf(ISchedule& schedule)
    {
        ITasks* tasks = nullptr;
        EXPECT_EQ(schedule.get_Tasks(&tasks), S_OK);
        return Vorsk::SmartPtr<ITasks>(tasks, false);
    }
    // Returns the new ID, or -1 when nothing was added, a number no schedule has. The reference
    // from Add is given back at once; the collection keeps the schedule, which can then be read
    // with Schedule.
    std::int32_t AddSchedule(const char16_t* name)
    {
        ISchedule* added = nullptr;
        EXPECT_EQ(m_Schedules->Add(Text(name), &added), S_OK);
        if (added == nullptr)
            return -1;
        std::int32_t id = -1;
        EXPECT_EQ(added->get_ID(&id), S_OK);
        added->Release();
        return id;
    }
    template <class Collection>
    static std::int32_t Count(Collection& collection)
    {
        // Starts at -1 so that a getter which leaves its out parameter alone is not mistaken for
        // an empty collection.
        std::int32_t count = -1;
        EXPECT_EQ(collection.get_Count(&count), S_OK);
        return count;
    }
    // Changes pile up in the root over a whole test. Pass the ChangeCount taken before a step as
    // from, and only the entries of that step are compared.
    std::vector<ChangeEntry> Changes(std::size_t from = 0) const { return ChangeEntries(RootOf(m_Admin).PendingChanges(), from); }
    std::size_t ChangeCount() const { return RootOf(m_Admin).PendingChanges()->GetChanges().size(); }

    // Members are destroyed in reverse order, so the collection goes first, then the root, and the
    // fake they talk to last. Keep it declared first.
    FakeInstance m_Fake;
    Vorsk::SmartPtr<IAdmin> m_Admin;
    Vorsk::SmartPtr<ISchedules> m_Schedules;
};

TEST_F(ScheduleObjects, LoadFetchesTheDetailedTasksThenTheSchedules)
{
    Configure([](const GlobalSections& global) {
        global.Schedule(u"0", {{u"Name", u"Nightly"}});
        SetValues(Ensure(global.schedules->GetSection(u"0"), u"WeekDays"), {{u"friday", u"friday"}});
        global.Schedule(u"1");
        global.Task(u"SourceTasks", u"4", u"0", {{u"Name", u"Refresh"}});
        global.Task(u"IndexTasks", u"9", u"1");
    });
    m_Admin = MakeRoot();
    ASSERT_EQ(ConnectRoot(*m_Admin, m_Fake.Name()), S_OK);
    m_Fake.ClearRequests();
    m_Schedules = Schedules();
    // The order is part of the check: a section, then its children, with each group followed by
    // its own tasks before the next group. CrawlerTasks is fetched although it is empty. Schedule
    // 0 has a TaskReferences section from its task, yet it is not in the list: references are read
    // only when a removal or get_Tasks needs them.
    EXPECT_EQ(Fetches(m_Fake), (Fetched{{3, u"/Kyto/Global"},
                                        {3, u"/Kyto/Global/DetailedTasks"},
                                        {3, DETAILED + u"SourceTasks/"},
                                        {3, DETAILED + u"SourceTasks/4/"},
                                        {3, DETAILED + u"CrawlerTasks/"},
                                        {3, DETAILED + u"IndexTasks/"},
                                        {3, DETAILED + u"IndexTasks/9/"},
                                        {3, u"/Kyto/Global/Schedules"},
                                        {3, SCHEDULES + u"0"},
                                        {3, SCHEDULES + u"0/WeekDays"},
                                        {3, SCHEDULES + u"1"}}));
    EXPECT_EQ(Count(*m_Schedules), 2);
    // By name (letter case ignored), and by section name without one.
    for (const char16_t* name : {u"NIGHTLY", u"1"}) {
        VARIANT item;
        VariantInit(&item);
        EXPECT_EQ(m_Schedules->get_ItemByName(Text(name), &item), S_OK) << Utf8(name);
        VariantClear(&item);
    }
    BSTR name = nullptr;
    ASSERT_EQ(Schedule(0)->get_Name(&name), S_OK);
    EXPECT_EQ(Take(name), u"Nightly");
    // Nothing is fetched again, and nothing was recorded.
    m_Fake.ClearRequests();
    // The pointers are compared, not the contents: the root keeps one collection and hands out the
    // same object until a discard.
    EXPECT_EQ(Schedules().Get(), m_Schedules.Get());
    EXPECT_EQ(m_Fake.RequestCount(), 0u);
    EXPECT_TRUE(Changes().empty());
}

TEST_F(ScheduleObjects, WithoutSchedulesTheFirstAddGetsZero)
{
    Configure();
    Connect();
    EXPECT_EQ(Count(*m_Schedules), 0);
    m_Fake.ClearRequests();
    EXPECT_EQ(AddSchedule(u"Weekly"), 0);
    // The defaults of a schedule, then its two entries.
    const auto fetches = Fetches(m_Fake);
    // One request for the whole addition, with code 4 where a section fetch has code 3.
    ASSERT_EQ(fetches.size(), 1u);
    EXPECT_EQ(fetches[0].first, 4u);
    // Only the section and its name are recorded. The other values come with the defaults and stay
    // out of the changes, which is why Hour reads 0 below without an entry of its own.
    EXPECT_EQ(Changes(), (std::vector<ChangeEntry>{{CREATE_SECTION, u"0", SCHEDULES, u"Schedule", u""},
                                             {SET_VALUE, u"Name", SCHEDULES + u"0/", u"", u"Weekly"}}));
    // The new schedule has the defaults of its kind.
    std::int32_t hour = -1;
    EXPECT_EQ(Schedule(0)->get_Hour(&hour), S_OK);
    EXPECT_EQ(hour, 0);
    VARIANT item;
    VariantInit(&item);
    EXPECT_EQ(m_Schedules->get_ItemByName(Text(u"weekly"), &item), S_OK);
    VariantClear(&item);
}

// The next ID is the largest present plus one, and gaps are not filled. From 0, 1, 2: removing 2
// leaves 1 as the largest, so the new one is 2 again. Removing 1 then leaves 0 and 2, so the next
// is 3, not 1, and three schedules remain.
TEST_F(ScheduleObjects, NewIDsFollowTheLargest)
{
    Configure([](const GlobalSections& global) {
        for (const char16_t* id : {u"0", u"1", u"2"})
            global.Schedule(id, {{u"Name", std::u16string(u"S") + id}});
    });
    Connect();
    ASSERT_EQ(m_Schedules->Remove(2), S_OK);
    EXPECT_EQ(AddSchedule(u"Again"), 2);
    ASSERT_EQ(m_Schedules->Remove(1), S_OK);
    EXPECT_EQ(AddSchedule(u"Later"), 3);
    EXPECT_EQ(Count(*m_Schedules), 3);
}

TEST_F(ScheduleObjects, AddAndRemoveRefuseBadArguments)
{
    Configure([](const GlobalSections& global) { global.Schedule(u"0", {{u"Name", u"Nightly"}}); });
    Connect();
    ISchedule* added = nullptr;
    // One refused call: the arguments, the code expected and the text of the error record. An
    // empty description stands for a refusal without a message.
    struct AddCase {
        const char* name;
        const char16_t* text;
        ISchedule** out;
        HRESULT code;
        std::u16string description;
    };
    const std::vector<AddCase> cases{
        {"a used name in other letters", u"NIGHTLY", &added, KYTOADMIN_E_NAME_ALREADY_USED,
         u"The name NIGHTLY is already used by another object."},
        {"an empty name", u"", &added, E_INVALIDARG, u""},
        {"no name", nullptr, &added, E_POINTER, u""},
        {"no out pointer", u"Other", nullptr, E_POINTER, u""},
    };
    for (const AddCase& c : cases) {
        SCOPED_TRACE(c.name);
        ClearErrorInfo();
        EXPECT_EQ(m_Schedules->Add(Text(c.text), c.out), c.code);
        const ErrorRecord error = TakeErrorInfo();
        EXPECT_EQ(error.description, c.description);
        // The source is compared only when a record was raised; the cases with an empty
        // description may have none.
        if (error.present) {
            EXPECT_EQ(error.source, u"unknown class");
        }
        EXPECT_EQ(added, nullptr);
    }
    // The refusals come before anything is recorded, so neither the changes nor the collection
    // have moved.
    EXPECT_TRUE(Changes().empty());
    EXPECT_EQ(Count(*m_Schedules), 1);

    ClearErrorInfo();
    // Both calls return the same code, but differ in the record: a negative ID is refused as an
    // argument without a message, while 7 could be an ID, is looked up and gets the message that
    // names it.
    EXPECT_EQ(m_Schedules->Remove(-1), E_INVALIDARG);
    EXPECT_FALSE(TakeErrorInfo().present);
    EXPECT_EQ(m_Schedules->Remove(7), E_INVALIDARG);
    EXPECT_EQ(TakeErrorInfo().description, u"Object 7 was not found.");
    EXPECT_TRUE(Changes().empty());
}

TEST_F(ScheduleObjects, RemovingAScheduleRemovesItsDetailedTasks)
{
    Configure([](const GlobalSections& global) {
        global.Schedule(u"0", {{u"Name", u"Nightly"}});
        global.Schedule(u"1", {{u"Name", u"Other"}});
        global.Task(u"SourceTasks", u"4", u"0");
        global.Task(u"IndexTasks", u"9", u"0");
        global.Task(u"SourceTasks", u"5", u"1");
    });
    Connect();
    m_Fake.ClearRequests();
    ASSERT_EQ(m_Schedules->Remove(0), S_OK);
    // The removal follows the schedule's references 4 and 9 to their definitions in two groups and
    // takes those out first, then the schedule. The references get no entries of their own, since
    // they lie inside the removed schedule section. Task 5 belongs to schedule 1 and is left
    // alone.
    EXPECT_EQ(Changes(), (std::vector<ChangeEntry>{{REMOVE_SECTION, u"4", DETAILED + u"SourceTasks/", u"DetailedTask", u""},
                                             {REMOVE_SECTION, u"9", DETAILED + u"IndexTasks/", u"DetailedTask", u""},
                                             {REMOVE_SECTION, u"0", SCHEDULES, u"Schedule", u""}}));
    // These are the references the load left out; the removal has to read them to learn the group
    // of each task.
    EXPECT_EQ(Fetches(m_Fake), (Fetched{{3, SCHEDULES + u"0/TaskReferences/"},
                                        {3, SCHEDULES + u"0/TaskReferences/4/"},
                                        {3, SCHEDULES + u"0/TaskReferences/9/"}}));
    // The other schedule's task stays where every collection sees it.
    const auto& detailed = static_cast<COMSchedules*>(m_Schedules.Get())->DetailedTasksSection();
    EXPECT_FALSE(detailed->GetSection(u"SourceTasks")->SectionExists(u"4"));
    EXPECT_TRUE(detailed->GetSection(u"SourceTasks")->SectionExists(u"5"));
    EXPECT_EQ(Count(*m_Schedules), 1);
}

// Answers code 3 for `path` with a bare section of that place (no values,
// no definitions behind it), every other path as the fake does.
void AnswerBareSection(FakeInstance& fake, const std::u16string& path, const std::vector<std::u16string>& place)
{
    // The lambda holds its own copies of path and place, because it runs at later requests, when
    // the arguments of this call are gone. It stays in force until ForgetAnswers is called.
    fake.Answer(InstanceMessages::RetrieveConfigSection, [path, place](Tolvan::Testing::FakeReply& reply) {
        if (reply.Request().Record<Tolvan::RequestRetrieveConfigSection>().GetSection() != path) {
            FakeInstance::Default()(reply);
            return;
        }
        const VorskConfig::XMLConfigPtr bare(new VorskConfig::XMLConfig(u"Kyto"));
        SectionPtr section = bare->Root();
        // place is a flat list of name and type in turn, so its length has to be even. Each step
        // goes one level deeper: Global with an empty type, Schedules, then 0 of type Schedule and
        // so on. section ends at the innermost one, which is what gets sent.
        for (std::size_t i = 0; i < place.size(); i += 2)
            section = section->CreateSection(place[i], place[i + 1]);
        Tolvan::ResultRetrieveConfigSection result;
        result.Section(section);
        reply.Send(result);
    });
}

// A reference without its group, or naming what is missing, ends the
// removal with an error; what went before stays removed.
TEST_F(ScheduleObjects, ABrokenReferenceEndsTheRemoval)
{
    struct BrokenCase {
        const char* name;
        std::function<void(const GlobalSections&)> fill;
        // This case cannot be laid out through fill, which does nothing here; the flag makes the
        // loop replace the fake's answer for reference 6 instead.
        bool noTaskGroup;
    };
    const std::vector<BrokenCase> cases{
        {"no TaskGroup", [](const GlobalSections&) {}, true},
        {"a missing group",
         [](const GlobalSections& global) {
             SetValues(global.schedules->GetSection(u"0")->GetSection(u"TaskReferences")->GetSection(u"6"),
                       {{u"TaskGroup", u"Nowhere"}});
         },
         false},
        {"a missing detailed task",
         [](const GlobalSections& global) { global.detailed->GetSection(u"SourceTasks")->RemoveSection(u"6"); },
         false},
    };
    for (const BrokenCase& c : cases) {
        SCOPED_TRACE(c.name);
        Configure([&](const GlobalSections& global) {
            // Reference 4 is whole and comes before 6, so each case shows a removal that has
            // already done something when it meets the broken one. c.fill runs last because it
            // damages what the lines above it have laid out.
            global.Schedule(u"0", {{u"Name", u"Nightly"}});
            global.Task(u"SourceTasks", u"4", u"0");
            global.Task(u"SourceTasks", u"6", u"0");
            c.fill(global);
        });
        if (c.noTaskGroup)
            AnswerBareSection(m_Fake, SCHEDULES + u"0/TaskReferences/6/",
                              {u"Global", u"", u"Schedules", u"", u"0", u"Schedule", u"TaskReferences", u"", u"6",
                               u"TaskReference"});
        // A new root for each case: the change left pending by the case before does not reach the
        // comparison below.
        Connect();
        EXPECT_EQ(m_Schedules->Remove(0), E_UNEXPECTED);
        // Reference 4 led to its definition, which was taken out; reference 6 then ended the run
        // before the schedule's own section was reached. That is why the count stays at 1.
        EXPECT_EQ(Changes(), (std::vector<ChangeEntry>{{REMOVE_SECTION, u"4", DETAILED + u"SourceTasks/", u"DetailedTask", u""}}));
        EXPECT_EQ(Count(*m_Schedules), 1);
        // The same reference fails the tasks collection's load.
        const auto schedule = Schedule(0);
        ASSERT_FALSE(schedule.IsNull());
        ITasks* tasks = nullptr;
        EXPECT_EQ(schedule->get_Tasks(&tasks), E_UNEXPECTED);
        EXPECT_EQ(tasks, nullptr);
        // Brings the fake back to its start for the next case. The replaced answer would otherwise
        // stay, and Configure would add to the sections of this case.
        m_Fake.ForgetAnswers(InstanceMessages::RetrieveConfigSection);
        m_Fake.WithConfig([](VorskConfig::XMLConfig& config) {
            config.GetSection(u"/Kyto/Global")->RemoveSection(u"Schedules");
            config.GetSection(u"/Kyto/Global")->RemoveSection(u"DetailedTasks");
            config.CommitModifications();
        });
    }
}

TEST_F(ScheduleObjects, WeekDaysComeSundayFirst)
{
    Configure([](const GlobalSections& global) {
        // As the instance keeps them: a list of values.
        const SectionPtr days = Ensure(global.Schedule(u"0"), u"WeekDays");
        days->IsValueSequence(true);
        // Laid out in alphabetical order, which is not the order expected back; holiday is no day
        // of the week.
        SetValues(days, {{u"friday", u"friday"}, {u"holiday", u"holiday"}, {u"monday", u"monday"}, {u"sunday", u"sunday"}});
        global.Schedule(u"1");
    });
    Connect();
    SAFEARRAY* days = nullptr;
    ASSERT_EQ(Schedule(0)->get_WeekDays(&days), S_OK);
    // The known days are sorted into the order of the week, and a text that is not a day is kept
    // and put at the end: friday, holiday, monday, sunday become sunday, monday, friday, holiday.
    EXPECT_EQ(TakeTexts(days), (std::vector<std::u16string>{u"sunday", u"monday", u"friday", u"holiday"}));
    // A pointer that is not null beforehand shows that the getter itself writes null for a
    // schedule without days, and still succeeds.
    days = reinterpret_cast<SAFEARRAY*>(1);
    ASSERT_EQ(Schedule(1)->get_WeekDays(&days), S_OK);
    EXPECT_EQ(days, nullptr);
    EXPECT_EQ(Schedule(1)->get_WeekDays(nullptr), E_POINTER);
}

TEST_F(ScheduleObjects, PutWeekDaysReplacesTheSubsection)
{
    Configure([](const GlobalSections& global) {
        SetValues(Ensure(global.Schedule(u"0"), u"WeekDays"), {{u"friday", u"friday"}});
        global.Schedule(u"1");
    });
    Connect();
    const auto withDays = Schedule(0);
    const auto withoutDays = Schedule(1);
    {
        VariantArray twice(std::vector<std::u16string>{u"monday", u"monday"});
        ASSERT_EQ(withDays->put_WeekDays(twice.AsVariant()), S_OK);
        // The subsection is not edited in place: the old one goes, a new one is made and filled.
        // The day is both name and value of an entry, so monday given twice ends as one value.
        EXPECT_EQ(Changes(), (std::vector<ChangeEntry>{{REMOVE_SECTION, u"WeekDays", SCHEDULES + u"0/", u"", u""},
                                                 {CREATE_SECTION, u"WeekDays", SCHEDULES + u"0/", u"", u""},
                                                 {CREATE_VALUE, u"monday", SCHEDULES + u"0/WeekDays/", u"", u"monday"}}));
        // The new days are a list of values, for the instance too.
        const auto& changes = RootOf(m_Admin).PendingChanges()->GetChanges();
        EXPECT_FALSE(changes[0].IsValueSequence());
        EXPECT_TRUE(changes[1].IsValueSequence());
        EXPECT_FALSE(changes[2].IsValueSequence());
        SAFEARRAY* days = nullptr;
        ASSERT_EQ(withDays->get_WeekDays(&days), S_OK);
        EXPECT_EQ(TakeTexts(days), (std::vector<std::u16string>{u"monday"}));
    }
    // Through a reference, on a schedule that had none: no removal.
    {
        const std::size_t before = ChangeCount();
        VariantArray days(std::vector<std::u16string>{u"tuesday"});
        VARIANT held = days.AsVariant();
        VARIANT reference;
        VariantInit(&reference);
        // The form in which a caller hands over a variable rather than its value. put_WeekDays has
        // to follow pvarVal to held to find the array.
        reference.vt = VT_BYREF | VT_VARIANT;
        reference.pvarVal = &held;
        ASSERT_EQ(withoutDays->put_WeekDays(reference), S_OK);
        EXPECT_EQ(Changes(before), (std::vector<ChangeEntry>{{CREATE_SECTION, u"WeekDays", SCHEDULES + u"1/", u"", u""},
                                                       {CREATE_VALUE, u"tuesday", SCHEDULES + u"1/WeekDays/", u"", u"tuesday"}}));
    }
    // The starting point for the next three calls. The first two must leave the count as it is;
    // the third adds entries from here on.
    const std::size_t before = ChangeCount();
    {
        // An empty array succeeds and changes nothing, so it does not clear the days: monday is
        // still set afterwards.
        VariantArray empty(std::vector<std::u16string>{});
        EXPECT_EQ(withDays->put_WeekDays(empty.AsVariant()), S_OK);
        EXPECT_EQ(ChangeCount(), before);
    }
    {
        VARIANT text;
        VariantInit(&text);
        text.vt = VT_BSTR;
        text.bstrVal = SysAllocString(u"monday");
        // A single text is refused even when it names a day; only an array is taken, and the type
        // is checked before the old days are touched.
        EXPECT_EQ(withDays->put_WeekDays(text), E_INVALIDARG);
        VariantClear(&text);
        EXPECT_EQ(ChangeCount(), before);
    }
    // A number: refused, the texts before it kept.
    VariantArray mixed(3);
    mixed[0].vt = VT_BSTR;
    mixed[0].bstrVal = SysAllocString(u"wednesday");
    mixed[1].vt = VT_I4;
    mixed[1].lVal = 5;
    mixed[2].vt = VT_BSTR;
    mixed[2].bstrVal = SysAllocString(u"friday");
    EXPECT_EQ(withDays->put_WeekDays(mixed.AsVariant()), E_INVALIDARG);
    EXPECT_EQ(Changes(before), (std::vector<ChangeEntry>{{REMOVE_SECTION, u"WeekDays", SCHEDULES + u"0/", u"", u""},
                                                   {CREATE_SECTION, u"WeekDays", SCHEDULES + u"0/", u"", u""},
                                                   {CREATE_VALUE, u"wednesday", SCHEDULES + u"0/WeekDays/", u"", u"wednesday"}}));
    SAFEARRAY* days = nullptr;
    ASSERT_EQ(withDays->get_WeekDays(&days), S_OK);
    EXPECT_EQ(TakeTexts(days), (std::vector<std::u16string>{u"wednesday"}));
    // The array is left unlocked for its owner.
    EXPECT_EQ(mixed.Get()->cLocks, 0u);
}

TEST_F(ScheduleObjects, ResetToDefaultsKeepsTheName)
{
    Configure([](const GlobalSections& global) {
        global.Schedule(u"0", {{u"Name", u"Nightly"}, {u"Hour", u"5"}, {u"Minute", u"30"}});
    });
    Connect();
    const auto schedule = Schedule(0);
    // Cleared here so that the count below covers the reset alone.
    m_Fake.ClearRequests();
    ASSERT_EQ(schedule->ResetToDefaults(), S_OK);
    ASSERT_EQ(m_Fake.RequestCount(InstanceMessages::RetrieveDefaultsAndInstances), 1u);
    const std::vector<ChangeEntry> entries = Changes();
    std::vector<std::u16string> names;
    for (const ChangeEntry& entry : entries) {
        EXPECT_EQ(entry.action, SET_VALUE);
        EXPECT_EQ(entry.path, SCHEDULES + u"0/");
        names.push_back(entry.name);
    }
    // Every value of a schedule but its name, changed or not.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::u16string>{u"Enable", u"FixedIntervalLength", u"Hour", u"IntervalMultiplier",
                                                  u"IntervalType", u"Minute", u"MonthDay"}));
    std::int32_t number = -1;
    EXPECT_EQ(schedule->get_Hour(&number), S_OK);
    EXPECT_EQ(number, 0);
    EXPECT_EQ(schedule->get_Minute(&number), S_OK);
    EXPECT_EQ(number, 0);
    BSTR name = nullptr;
    ASSERT_EQ(schedule->get_Name(&name), S_OK);
    EXPECT_EQ(Take(name), u"Nightly");
}

TEST_F(ScheduleObjects, TasksOfAGroupMatchTheirOwnerExactly)
{
    Configure([](const GlobalSections& global) {
        global.Schedule(u"0");
        global.Schedule(u"3");
        // The tasks are chosen as near misses: 5 has the same owner in another schedule, 6 an
        // owner that is a prefix of 2.5.17, 7 one with letters, and 8 the same owner in another
        // group.
        global.Task(u"SourceTasks", u"4", u"0", {{u"GroupName", u"2.5.17"}});
        global.Task(u"SourceTasks", u"5", u"3", {{u"GroupName", u"2.5.17"}});
        global.Task(u"SourceTasks", u"6", u"0", {{u"GroupName", u"2.5.1"}});
        global.Task(u"SourceTasks", u"7", u"0", {{u"GroupName", u"x.y"}});
        global.Task(u"CrawlerTasks", u"8", u"0", {{u"GroupName", u"2.5.17"}});
    });
    Connect();
    // Calls GetTasksForGroup and returns the tasks as pairs of task ID and schedule ID. A null
    // array gives an empty list, so refusals and searches without a match can be compared in the
    // same way.
    const auto tasksOf = [&](const char16_t* type, const char16_t* owner, HRESULT expected = S_OK) {
        SAFEARRAY* tasks = nullptr;
        EXPECT_EQ(m_Schedules->GetTasksForGroup(Text(type), Text(owner), &tasks), expected);
        std::vector<std::pair<std::int32_t, std::int32_t>> found;
        if (tasks == nullptr)
            return found;
        EXPECT_EQ(tasks->rgsabound[0].lLbound, 0);
        // Reads the elements straight from the array's memory, which fits a one-dimensional array
        // of VARIANTs with lower bound 0, as checked above.
        const auto* elements = static_cast<const VARIANT*>(tasks->pvData);
        for (std::uint32_t i = 0; i < tasks->rgsabound[0].cElements; ++i) {
            EXPECT_EQ(elements[i].vt, VT_DISPATCH);
            // A borrowed pointer: the array owns the reference, so the task must not be used after
            // SafeArrayDestroy, which clears the elements and thereby releases the tasks.
            auto* task = static_cast<ITask*>(elements[i].pdispVal);
            std::int32_t id = -1;
            std::int32_t schedule = -1;
            EXPECT_EQ(task->get_ID(&id), S_OK);
            EXPECT_EQ(task->get_ScheduleID(&schedule), S_OK);
            found.emplace_back(id, schedule);
        }
        SafeArrayDestroy(tasks);
        return found;
    };
    using Found = std::vector<std::pair<std::int32_t, std::int32_t>>;
    // The search covers the group across all schedules: task 4 belongs to schedule 0 and task 5 to
    // schedule 3. Task 6 with 2.5.1 is not found, so a common beginning does not count as a match.
    EXPECT_EQ(tasksOf(u"SourceTasks", u"2.5.17"), (Found{{4, 0}, {5, 3}}));
    // Letter case counts for owners, unlike for names: X.Y does not find x.y. Finding nothing is a
    // success, while an unknown or missing group below is an error.
    EXPECT_EQ(tasksOf(u"SourceTasks", u"X.Y"), Found{});
    EXPECT_EQ(tasksOf(u"CrawlerTasks", u"2.5.17"), (Found{{8, 0}}));
    EXPECT_EQ(tasksOf(u"NoTasks", u"2.5.17", E_INVALIDARG), Found{});
    EXPECT_EQ(tasksOf(nullptr, u"2.5.17", E_INVALIDARG), Found{});
    // Each task is bound anew: one fetch of its section.
    m_Fake.ClearRequests();
    tasksOf(u"SourceTasks", u"2.5.1");
    // The match itself is made on the definitions already loaded and costs no request. Only task 6
    // has the owner 2.5.1, so there is one fetch.
    EXPECT_EQ(Fetches(m_Fake), (Fetched{{3, DETAILED + u"SourceTasks/6"}}));
    EXPECT_EQ(m_Schedules->GetTasksForGroup(Text(u"SourceTasks"), Text(u"2.5.1"), nullptr), E_POINTER);
    EXPECT_TRUE(Changes().empty());
}

// A task that cannot be bound takes the array and the tasks made before
// it along.
TEST_F(ScheduleObjects, TasksOfAGroupFailWhole)
{
    Configure([](const GlobalSections& global) {
        global.Schedule(u"0");
        global.Task(u"SourceTasks", u"4", u"0", {{u"GroupName", u"2.5.17"}});
        global.Task(u"SourceTasks", u"5", u"0", {{u"GroupName", u"2.5.17"}});
    });
    Connect();
    // Answers given once are used up in order: the fetch for task 4 is answered as usual, the one
    // for task 5 with an error. The call thus fails when one task has already been made.
    m_Fake.AnswerOnce(InstanceMessages::RetrieveConfigSection, FakeInstance::Default());
    m_Fake.AnswerOnce(InstanceMessages::RetrieveConfigSection, FakeInstance::Error(u"The task is gone."));
    // Not null beforehand, so the check below proves that the failed call cleared it.
    SAFEARRAY* tasks = reinterpret_cast<SAFEARRAY*>(1);
    EXPECT_EQ(m_Schedules->GetTasksForGroup(Text(u"SourceTasks"), Text(u"2.5.17"), &tasks), E_FAIL);
    EXPECT_EQ(tasks, nullptr);
    EXPECT_EQ(TakeErrorInfo().description, u"The task is gone.");
}

TEST_F(ScheduleObjects, RemoveAllTakesReferencesAndDetailedTasksInTurn)
{
    Configure([](const GlobalSections& global) {
        global.Schedule(u"3");
        global.Schedule(u"5");
        // Gives schedule 5 a list that exists but is empty. Without it the later TasksOf would
        // record the creation of the section and upset the count compared at the end.
        SetValues(Ensure(global.schedules->GetSection(u"5"), u"TaskReferences"), {});
        global.Task(u"SourceTasks", u"9", u"3", {{u"Name", u"Refresh"}});
        global.Task(u"IndexTasks", u"4", u"3");
    });
    Connect();
    const auto schedule = Schedule(3);
    const auto tasks = TasksOf(*schedule);
    ASSERT_FALSE(tasks.IsNull());
    EXPECT_EQ(Count(*tasks), 2);
    VARIANT item;
    VariantInit(&item);
    EXPECT_EQ(tasks->get_ItemByName(Text(u"REFRESH"), &item), S_OK);
    VariantClear(&item);
    // The schedule keeps its tasks collection, so a repeated get_Tasks gives the same object, and
    // what tasks removes is seen by later callers too.
    EXPECT_EQ(TasksOf(*schedule).Get(), tasks.Get());

    ASSERT_EQ(tasks->RemoveAll(), S_OK);
    const std::u16string references = SCHEDULES + u"3/TaskReferences/";
    // For each task the reference goes first and then the definition, before the next task is
    // begun. Task 4 comes before 9 although it was laid out later. Here the schedule stays, so
    // unlike in the removal of a schedule the references are recorded one by one.
    EXPECT_EQ(Changes(), (std::vector<ChangeEntry>{{REMOVE_SECTION, u"4", references, u"TaskReference", u""},
                                             {REMOVE_SECTION, u"4", DETAILED + u"IndexTasks/", u"DetailedTask", u""},
                                             {REMOVE_SECTION, u"9", references, u"TaskReference", u""},
                                             {REMOVE_SECTION, u"9", DETAILED + u"SourceTasks/", u"DetailedTask", u""}}));
    EXPECT_EQ(Count(*tasks), 0);
    EXPECT_EQ(tasks->get_Item(4, &item), E_INVALIDARG);

    // An empty list: nothing.
    const std::size_t before = ChangeCount();
    const auto none = TasksOf(*Schedule(5));
    EXPECT_EQ(none->RemoveAll(), S_OK);
    EXPECT_EQ(ChangeCount(), before);
}

// A schedule without "TaskReferences" gets one, recorded, at its first
// get_Tasks; the collection is made even without an out pointer.
TEST_F(ScheduleObjects, TheFirstTasksReadMakesTheReferenceList)
{
    Configure([](const GlobalSections& global) { global.Schedule(u"2"); });
    Connect();
    const auto schedule = Schedule(2);
    m_Fake.ClearRequests();
    EXPECT_EQ(schedule->get_Tasks(nullptr), E_POINTER);
    EXPECT_EQ(Changes(), (std::vector<ChangeEntry>{{CREATE_SECTION, u"TaskReferences", SCHEDULES + u"2/", u"", u""}}));
    const auto fetches = Fetches(m_Fake);
    // The single request has code 4, as when a schedule is added: the new section's defaults are
    // asked for, and no section is fetched.
    ASSERT_EQ(fetches.size(), 1u);
    EXPECT_EQ(fetches[0].first, 4u);
    m_Fake.ClearRequests();
    const auto tasks = TasksOf(*schedule);
    EXPECT_EQ(Count(*tasks), 0);
    // The list and the collection exist by now, so the second read asks the instance for nothing
    // and records nothing more.
    EXPECT_EQ(m_Fake.RequestCount(), 0u);
    EXPECT_EQ(ChangeCount(), 1u);
}

TEST_F(ScheduleObjects, ADiscardLeavesHeldSchedulesWorking)
{
    Configure([](const GlobalSections& global) { global.Schedule(u"0", {{u"Name", u"Nightly"}, {u"Hour", u"4"}}); });
    Connect();
    const auto schedule = Schedule(0);
    // The collection and the schedules taken from it part ways here: a held schedule goes on with
    // its own section and can still be read and written, while the old collection refuses its
    // calls as invalid.
    ASSERT_EQ(m_Admin->DiscardChanges(), S_OK);
    std::int32_t hour = -1;
    EXPECT_EQ(schedule->get_Hour(&hour), S_OK);
    EXPECT_EQ(hour, 4);
    EXPECT_EQ(schedule->put_Hour(6), S_OK);
    ClearErrorInfo();
    VARIANT item;
    VariantInit(&item);
    EXPECT_EQ(m_Schedules->get_Item(0, &item), KYTOADMIN_E_OBJECT_INVALID);
    EXPECT_EQ(TakeErrorInfo().description, u"The object is invalid.");
    ISchedule* added = nullptr;
    EXPECT_EQ(m_Schedules->Add(Text(u"Late"), &added), KYTOADMIN_E_OBJECT_INVALID);
    EXPECT_EQ(m_Schedules->Remove(0), KYTOADMIN_E_OBJECT_INVALID);
    SAFEARRAY* tasks = nullptr;
    EXPECT_EQ(m_Schedules->GetTasksForGroup(Text(u"SourceTasks"), Text(u""), &tasks), KYTOADMIN_E_OBJECT_INVALID);
    // A new collection from the instance.
    const auto fresh = Schedules();
    // m_Schedules still holds the old collection, so its address cannot have been used again and
    // different pointers do mean different objects.
    EXPECT_NE(fresh.Get(), m_Schedules.Get());
    EXPECT_EQ(Count(*fresh), 1);
}

// ---- Tasks added to a schedule ----

class TaskAdditions : public ScheduleObjects {
protected:
    // Adds a task and checks the code, giving back the task or null. A test that needs the task
    // has to assert that the result is not null.
    Vorsk::SmartPtr<ITask> AddTask(ITasks& tasks, const char16_t* name, const char16_t* group,
                                   const char16_t* owner, const char16_t* type, HRESULT expected = S_OK)
    {
        // Not null beforehand: a failed Add has to clear it, which is checked below before the
        // empty pointer is returned.
        ITask* added = reinterpret_cast<ITask*>(1);
        const HRESULT result = tasks.Add(Text(name), Text(group), Text(owner), Text(type), &added);
        // The text after the comparison is evaluated only when the comparison fails. When the code
        // is the expected one the error record is not taken, so a test can still read it after
        // AddTask has returned.
        EXPECT_EQ(result, expected) << Utf8(TakeErrorInfo().description);
        if (FAILED(result)) {
            EXPECT_EQ(added, nullptr);
            return {};
        }
        return Vorsk::SmartPtr<ITask>(added, false);
    }
    static std::int32_t IDOf(ITask& task)
    {
        std::int32_t id = -1;
        EXPECT_EQ(task.get_ID(&id), S_OK);
        return id;
    }
};

TEST_F(TaskAdditions, IDsFollowTheLargestOfEveryGroup)
{
    Configure([](const GlobalSections& global) {
        Ensure(global.Schedule(u"0"), u"TaskReferences");
        Ensure(global.Schedule(u"1"), u"TaskReferences");
    });
    Connect();
    const auto first = AddTask(*TasksOf(*Schedule(0)), u"First", u"IndexTasks", u"", u"compactindex");
    ASSERT_FALSE(first.IsNull());
    EXPECT_EQ(IDOf(*first), 0);
    // The new definition is looked for in the section the collection holds, not in the fake: an
    // addition is only pending and has not reached the instance.
    const auto& detailed = static_cast<COMSchedules*>(m_Schedules.Get())->DetailedTasksSection();
    EXPECT_TRUE(detailed->GetSection(u"IndexTasks")->SectionExists(u"0"));

    // Definitions 0 and 4 in other groups and schedules: the next is 5.
    m_Fake.WithConfig([](VorskConfig::XMLConfig& config) {
        const SectionPtr global = config.GetSection(u"/Kyto/Global");
        GlobalSections sections{global->GetSection(u"Schedules"), global->GetSection(u"DetailedTasks")};
        // The next ID comes from the largest in all groups and schedules, not from the target
        // alone: schedule 1 and the group IndexTasks know no task 4, yet the new one is 5. IDs
        // have to differ across groups because a reference is named by the ID alone.
        sections.Task(u"CrawlerTasks", u"0", u"1");
        sections.Task(u"SourceTasks", u"4", u"0");
        config.CommitModifications();
    });
    // The new root reads the two definitions from the fake; the task First was pending in the old
    // root and does not count any more.
    Connect();
    const auto fifth = AddTask(*TasksOf(*Schedule(1)), u"Fifth", u"IndexTasks", u"", u"compactindex");
    ASSERT_FALSE(fifth.IsNull());
    EXPECT_EQ(IDOf(*fifth), 5);
}

TEST_F(TaskAdditions, ATaskIsRecordedInBothPlaces)
{
    Configure([](const GlobalSections& global) {
        // Both lists are laid out beforehand so that TasksOf records no creation of its own
        // between the counts.
        Ensure(global.Schedule(u"3"), u"TaskReferences");
        Ensure(global.Schedule(u"5"), u"TaskReferences");
    });
    Connect();
    const auto tasks = TasksOf(*Schedule(3));
    const std::size_t before = ChangeCount();
    const auto task = AddTask(*tasks, u"Refresh", u"SourceTasks", u"0.2.5", u"periodicrefresh");
    ASSERT_FALSE(task.IsNull());
    const std::u16string references = SCHEDULES + u"3/TaskReferences/";
    const std::u16string definition = DETAILED + u"SourceTasks/0/";
    // The order is that of the addition: the reference and its group, then the definition with its
    // type, owner and schedule, and the name last. The name is a SET_VALUE where the others are
    // created, so it is written after the defaults have been brought in.
    EXPECT_EQ(Changes(before),
              (std::vector<ChangeEntry>{{CREATE_SECTION, u"0", references, u"TaskReference", u""},
                                        {CREATE_VALUE, u"TaskGroup", references + u"0/", u"", u"SourceTasks"},
                                        {CREATE_SECTION, u"0", DETAILED + u"SourceTasks/", u"DetailedTask", u""},
                                        {CREATE_VALUE, u"Type", definition, u"", u"periodicrefresh"},
                                        {CREATE_VALUE, u"GroupName", definition, u"", u"0.2.5"},
                                        {CREATE_VALUE, u"ScheduleID", definition, u"", u"3"},
                                        {SET_VALUE, u"Name", definition, u"", u"Refresh"}}));
    std::int32_t schedule = -1;
    EXPECT_EQ(task->get_ScheduleID(&schedule), S_OK);
    EXPECT_EQ(schedule, 3);
    BSTR text = nullptr;
    ASSERT_EQ(task->get_Parameters(&text), S_OK);
    EXPECT_EQ(Take(text), u"false;");
    VARIANT item;
    VariantInit(&item);
    ASSERT_EQ(tasks->get_ItemByName(Text(u"REFRESH"), &item), S_OK);
    // The collection hands out the very object that Add returned, not a second one for the same
    // section. The cast is there because the VARIANT holds an IDispatch.
    EXPECT_EQ(item.pdispVal, static_cast<IDispatch*>(task.Get()));
    VariantClear(&item);

    // The name once per schedule, whatever its letter case.
    const std::size_t added = ChangeCount();
    ClearErrorInfo();
    AddTask(*tasks, u"refresh", u"SourceTasks", u"0.2.5", u"periodicrefresh", KYTOADMIN_E_NAME_ALREADY_USED);
    EXPECT_EQ(ChangeCount(), added);
    // The same name is free in schedule 5, since the names are compared within one schedule only.
    ASSERT_FALSE(AddTask(*TasksOf(*Schedule(5)), u"refresh", u"SourceTasks", u"0.2.5", u"periodicrefresh").IsNull());
    // An empty kind is stored as it is.
    const auto untyped = AddTask(*tasks, u"Untyped", u"CrawlerTasks", u"", u"");
    ASSERT_FALSE(untyped.IsNull());
    ASSERT_EQ(untyped->get_Type(&text), S_OK);
    EXPECT_EQ(Take(text), u"");
    // Empty or missing arguments.
    ITask* none = nullptr;
    // An empty group or name is a bad argument, whereas the owner may be empty, as in the addition
    // above, but not null.
    EXPECT_EQ(tasks->Add(Text(u"Other"), Text(u""), Text(u""), Text(u"x"), &none), E_INVALIDARG);
    EXPECT_EQ(tasks->Add(Text(u""), Text(u"SourceTasks"), Text(u""), Text(u"x"), &none), E_INVALIDARG);
    EXPECT_EQ(tasks->Add(Text(u"Other"), Text(u"SourceTasks"), nullptr, Text(u"x"), &none), E_POINTER);
    EXPECT_EQ(tasks->Add(Text(u"Other"), Text(u"SourceTasks"), Text(u""), Text(u"x"), nullptr), E_POINTER);
}

TEST_F(TaskAdditions, AFailedAdditionIsTakenOutAgain)
{
    Configure([](const GlobalSections& global) { Ensure(global.Schedule(u"3"), u"TaskReferences"); });
    Connect();
    const auto tasks = TasksOf(*Schedule(3));
    const std::u16string references = SCHEDULES + u"3/TaskReferences/";
    // An unknown group: the reference made, then taken out.
    std::size_t before = ChangeCount();
    AddTask(*tasks, u"Lost", u"NoTasks", u"", u"compactindex", E_UNEXPECTED);
    // The reference is made before the group is looked up, so a group that does not exist is
    // noticed only afterwards. The undo is recorded as a removal of its own; the two earlier
    // entries stay in the list.
    EXPECT_EQ(Changes(before), (std::vector<ChangeEntry>{{CREATE_SECTION, u"0", references, u"TaskReference", u""},
                                                         {CREATE_VALUE, u"TaskGroup", references + u"0/", u"", u"NoTasks"},
                                                         {REMOVE_SECTION, u"0", references, u"TaskReference", u""}}));
    // The instance refuses the defaults: both sections taken out, the
    // reference's removal first.
    m_Fake.AnswerOnce(InstanceMessages::RetrieveDefaultsAndInstances, FakeInstance::Error(u"No definitions."));
    before = ChangeCount();
    ClearErrorInfo();
    AddTask(*tasks, u"Refused", u"IndexTasks", u"", u"compactindex", E_FAIL);
    EXPECT_EQ(TakeErrorInfo().description, u"No definitions.");
    const auto entries = Changes(before);
    // Six entries for the addition, namely the reference and its TaskGroup, the definition and its
    // Type, GroupName and ScheduleID, then two removals. There is no entry for Name: the defaults
    // were refused before it was set.
    ASSERT_EQ(entries.size(), 8u);
    EXPECT_EQ(entries[6], (ChangeEntry{REMOVE_SECTION, u"0", references, u"TaskReference", u""}));
    EXPECT_EQ(entries[7], (ChangeEntry{REMOVE_SECTION, u"0", DETAILED + u"IndexTasks/", u"DetailedTask", u""}));
    std::int32_t count = -1;
    EXPECT_EQ(tasks->get_Count(&count), S_OK);
    EXPECT_EQ(count, 0);
    VARIANT item;
    // The name must be gone as well as the count, or a later attempt with the same name would be
    // refused as already used.
    VariantInit(&item);
    EXPECT_EQ(tasks->get_ItemByName(Text(u"Refused"), &item), E_INVALIDARG);
    const auto& detailed = static_cast<COMSchedules*>(m_Schedules.Get())->DetailedTasksSection();
    EXPECT_FALSE(detailed->GetSection(u"IndexTasks")->SectionExists(u"0"));
    // The next addition takes ID 0 again.
    const auto task = AddTask(*tasks, u"Kept", u"IndexTasks", u"", u"compactindex");
    ASSERT_FALSE(task.IsNull());
    // Both sections were taken out, so the largest ID is counted without them and 0 is free again.
    EXPECT_EQ(IDOf(*task), 0);
}

TEST_F(TaskAdditions, RemoveAndEnable)
{
    Configure([](const GlobalSections& global) { Ensure(global.Schedule(u"3"), u"TaskReferences"); });
    Connect();
    const auto tasks = TasksOf(*Schedule(3));
    const auto task = AddTask(*tasks, u"Refresh", u"SourceTasks", u"0.2.5", u"periodicrefresh");
    ASSERT_FALSE(task.IsNull());
    std::size_t before = ChangeCount();
    // A new task is already enabled, so setting true changes nothing and records nothing. The
    // first false is recorded, the second is equal to what is stored; together the three calls
    // leave one entry.
    EXPECT_EQ(task->put_Enable(VARIANT_TRUE), S_OK);
    EXPECT_EQ(ChangeCount(), before);
    EXPECT_EQ(task->put_Enable(VARIANT_FALSE), S_OK);
    EXPECT_EQ(task->put_Enable(VARIANT_FALSE), S_OK);
    EXPECT_EQ(Changes(before), (std::vector<ChangeEntry>{{SET_VALUE, u"Enable", DETAILED + u"SourceTasks/0/", u"", u"false"}}));
    VARIANT_BOOL enabled = VARIANT_TRUE;
    EXPECT_EQ(task->get_Enable(&enabled), S_OK);
    EXPECT_EQ(enabled, VARIANT_FALSE);

    before = ChangeCount();
    EXPECT_EQ(tasks->Remove(-1), E_INVALIDARG);
    EXPECT_EQ(tasks->Remove(9), E_INVALIDARG);
    EXPECT_EQ(ChangeCount(), before);
    // Takes out one task in the same order as RemoveAll, the reference before the definition, so
    // the ID can no longer be found in the collection.
    ASSERT_EQ(tasks->Remove(0), S_OK);
    EXPECT_EQ(Changes(before),
              (std::vector<ChangeEntry>{{REMOVE_SECTION, u"0", SCHEDULES + u"3/TaskReferences/", u"TaskReference", u""},
                                        {REMOVE_SECTION, u"0", DETAILED + u"SourceTasks/", u"DetailedTask", u""}}));
    VARIANT item;
    VariantInit(&item);
    EXPECT_EQ(tasks->get_Item(0, &item), E_INVALIDARG);
    // The removed task still reads its copy.
    BSTR name = nullptr;
    ASSERT_EQ(task->get_Name(&name), S_OK);
    EXPECT_EQ(Take(name), u"Refresh");
}

} // namespace
} // namespace KytoAdmin::Testing
