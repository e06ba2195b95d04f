// Sources and their address patterns against the fake instance: the
// normalisation of pattern texts, adding patterns, the source's settings
// by property and by name, and the removal of a source with its scheduled
// tasks.

#include "AdminSourcesTestSupport.h"

#include "COMAddressPatterns.h"
#include "COMDocumentType.h"
#include "COMExtensions.h"
#include "COMSchedules.h"
#include "COMSources.h"
#include "COMStartingAddress.h"
#include "COMURIToFileMapping.h"

#include <KytoAdmin/AddressPatternText.h>
#include <KytoAdmin/KytoAdminConversionInterfaces.h>
#include <KytoAdmin/KytoAdminIndexInterfaces.h>
#include <KytoAdmin/KytoAdminScheduleInterfaces.h>
#include <KytoAdmin/KytoAdminSourceInterfaces.h>

#include <VorskCore/VorskUtilities.h>

#include <VorskTestSupport.h>

#include <gtest/gtest.h>

#include <functional>
#include <future>

namespace KytoAdmin::Testing {
namespace {

using namespace Platform;
using Tolvan::InstanceMessages;
using Tolvan::Testing::FakeInstance;



// The scheme is compared without regard to letter case, as the WEB row shows, and blanks and tabs
// around the text are dropped. A prefix that already fits the scheme is kept in the letter case it
// was typed in.
TEST(AddressPatternText, IsNormalisedToTheSourcesScheme)
{
    struct PatternCase {
        const char16_t* scheme;
        const char16_t* text;
        const char16_t* stored;
    };
    const std::vector<PatternCase> cases{
        {u"web", u"www.x.org/*", u"http://www.x.org/*"},
        {u"web", u"HTTP://x/*", u"HTTP://x/*"},
        {u"web", u"https://x/", u"https://x/"},
        {u"web", u"ftp://files/*", u"http://ftp://files/*"},
        {u"WEB", u"  www.x.org/*\t", u"http://www.x.org/*"},
        {u"files", u"C:\\Data\\*.doc", u"file:///C:/Data/*.doc"},
        {u"files", u"\\\\server\\share\\*", u"file://server/share/*"},
        {u"files", u"\\\\server\\share", u"file://server/share"},
        {u"files", u"C:", u"file:///C:"},
        {u"files", u"x", u"file://x"},
        {u"files", u"/srv/*", u"file:///srv/*"},
        {u"files", u"FILE:///srv/*", u"FILE:///srv/*"},
        {u"exchange", u"Public Folders/*", u"mapi://Public Folders/*"},
        {u"other", u"a/*", u"://a/*"},
        {u"files", u"   ", u""},
        {u"web", u"", u""},
    };
    for (const PatternCase& c : cases) {
        SCOPED_TRACE(Utf8(c.text));
        // The function takes the text first and the scheme second, the reverse of the order in the
        // table rows. Both are UTF-16 strings, so swapping them would still compile.
        EXPECT_EQ(NormalizeAddressPattern(c.text, c.scheme), c.stored);
    }
}

// The fake's definitions with a pattern's expression limited to 30
// characters, and other defaults for its type and flag, so that Add shows
// each value it sets.
std::string PatternDefinitions(const Vorsk::Testing::ScratchDirectory& folder)
{
    std::string text = Vorsk::Testing::ReadFile(FakeInstance::DefaultDefinitions());
    // Replaces the first occurrence only. A text that is not found fails the test but does not
    // stop it, and the check before the replacement keeps npos from being used as a position,
    // which would throw.
    const auto replace = [&](const std::string& from, const std::string& to) {
        const std::size_t at = text.find(from);
        EXPECT_NE(at, std::string::npos) << from;
        if (at != std::string::npos)
            text.replace(at, from.size(), to);
    };
    replace(R"(<Expression default="" type="string"/>)", R"(<Expression default="" type="string" maxLength="30"/>)");
    replace(R"(<PatternType default="wildcard" type="string"/>)",
            R"(<PatternType default="regularexpression" type="string"/>)");
    // This search text contains the results of the two replacements above, so it matches only
    // after both have run. Its line breaks and indentation must equal those of the definitions
    // file. The lines around Allowed tie the change to the address pattern's own flag.
    replace(R"(<AddressPattern Sequence="true" changetype="recrawl">
                  <Expression default="" type="string" maxLength="30"/>
                  <PatternType default="regularexpression" type="string"/>
                  <Allowed default="true" type="boolean"/>)",
            R"(<AddressPattern Sequence="true" changetype="recrawl">
                  <Expression default="" type="string" maxLength="30"/>
                  <PatternType default="regularexpression" type="string"/>
                  <Allowed default="false" type="boolean"/>)");
    return folder.Create("Definitions.xml", text);
}


// Setting a value that is already stored succeeds and leaves no change entry, while a different
// value gives one entry for each property set, in the order of the calls.
TEST_F(SourceObjects, PropertiesRecordRealChangesOnly)
{
    Configure([](VorskConfig::XMLConfig& config) {
        MakeSource(config, u"17", {{u"Name", u"Pages"}, {u"SchemeType", u"files"}, {u"Description", u"Old"}});
    });
    Load();
    VARIANT item;
    VariantInit(&item);
    // The source is stored as "Pages" and asked for as "PAGES", so the lookup by name has to
    // ignore letter case.
    ASSERT_EQ(m_Sources->get_ItemByName(Text(u"PAGES"), &item), S_OK);
    const auto source = Held<ISource>(item);
    EXPECT_EQ(source->put_Name(Text(u"Pages")), S_OK);
    EXPECT_TRUE(Changes().empty());
    EXPECT_EQ(source->put_Name(Text(u"Manuals")), S_OK);
    EXPECT_EQ(source->put_Description(Text(u"New")), S_OK);
    // An entry holds the kind of change, the name of the value or section, the path of the section
    // around it, the type name of a section and the new value. For a value the type name is empty,
    // and for a section the value is.
    EXPECT_EQ(Changes(), (std::vector<ChangeEntry>{{SET_VALUE, u"Name", SOURCES + u"17/", u"", u"Manuals"},
                                                   {SET_VALUE, u"Description", SOURCES + u"17/", u"", u"New"}}));
    BSTR text = nullptr;
    ASSERT_EQ(source->get_Description(&text), S_OK);
    EXPECT_EQ(Take(text), u"New");
    // The start value of -1 is no ID in this test, so a call that returned S_OK without writing
    // its result would show up. The counts in the later tests start at -1 for the same reason.
    std::int32_t id = -1;
    EXPECT_EQ(source->get_ID(&id), S_OK);
    EXPECT_EQ(id, 17);

    // A value the section lacks: message 17, the name still reserved.
    auto* element = static_cast<COMSource*>(source.Get());
    ClearErrorInfo();
    EXPECT_EQ(element->put_ProxyPort(8080), KYTOADMIN_E_PROPERTY_DOES_NOT_EXIST);
    EXPECT_EQ(TakeErrorInfo().description, u"The property ProxyPort does not exist.");
    EXPECT_TRUE(element->IsDedicated(u"ProxyPort"));
    EXPECT_EQ(source->put_Password(Text(u"secret")), S_OK);
    EXPECT_EQ(source->put_Name(nullptr), E_POINTER);
}

// Using a property on a source reserves its name in that object's own list, and from then on the
// access by name is refused there. The order of the calls therefore matters: the first read by
// name must come before get_Name.
TEST_F(SourceObjects, NamesWithTheirOwnPropertyAreRefusedByName)
{
    Configure([](VorskConfig::XMLConfig& config) {
        MakeSource(config, u"1", {{u"Name", u"Pages"}, {u"SchemeType", u"files"}});
        MakeSource(config, u"2", {{u"Name", u"Other"}, {u"SchemeType", u"files"}});
    });
    Load();
    const auto first = Source(1);
    const auto second = Source(2);
    VARIANT value;
    VariantInit(&value);
    // Nothing has used the Name property of this object yet, so the same call that is refused
    // further down still succeeds here.
    EXPECT_EQ(first->GetAdvancedProperty(Text(u"Name"), &value), S_OK);
    EXPECT_EQ(value.vt, VT_BSTR);
    VariantClear(&value);
    BSTR name = nullptr;
    // This read is what reserves the name. The text itself is not needed, and Take only disposes
    // of the string.
    ASSERT_EQ(first->get_Name(&name), S_OK);
    Take(name);
    ClearErrorInfo();
    EXPECT_EQ(first->GetAdvancedProperty(Text(u"Name"), &value), E_FAIL);
    EXPECT_EQ(TakeErrorInfo().description, u"Use the property Name on the object instead.");
    VARIANT text;
    VariantInit(&text);
    // The same variant is passed to both sources, first for the refused call and then for the one
    // that succeeds. It must keep its string until the second call and is cleared only after that.
    text.vt = VT_BSTR;
    text.bstrVal = SysAllocString(u"Renamed");
    EXPECT_EQ(first->SetAdvancedProperty(Text(u"Name"), text), E_FAIL);
    // Another spelling is no dedicated name (it reaches the value helper,
    // and value names keep their letter case); the default is never
    // refused; another source has its own list.
    ClearErrorInfo();
    EXPECT_EQ(first->GetAdvancedProperty(Text(u"name"), &value), KYTOADMIN_E_PROPERTY_DOES_NOT_EXIST);
    EXPECT_EQ(TakeErrorInfo().description, u"The property name does not exist.");
    EXPECT_EQ(first->GetAdvancedPropertyDefault(Text(u"Name"), &value), S_OK);
    VariantClear(&value);
    // The name was reserved on the first source only. If the list were shared by the sources, this
    // read would fail with E_FAIL as well.
    EXPECT_EQ(second->GetAdvancedProperty(Text(u"Name"), &value), S_OK);
    VariantClear(&value);
    EXPECT_TRUE(Changes().empty());

    // By name, recorded as a property is.
    EXPECT_EQ(second->SetAdvancedProperty(Text(u"Name"), text), S_OK);
    VariantClear(&text);
    VARIANT depth;
    VariantInit(&depth);
    depth.vt = VT_I4;
    depth.lVal = 4;
    // The same depth is set twice and recorded once. The change entry carries it as the text "4",
    // although it was given as a VT_I4 and is read back as one.
    EXPECT_EQ(second->SetAdvancedProperty(Text(u"CrawlingDepth"), depth), S_OK);
    EXPECT_EQ(second->SetAdvancedProperty(Text(u"CrawlingDepth"), depth), S_OK);
    EXPECT_EQ(Changes(), (std::vector<ChangeEntry>{{SET_VALUE, u"Name", SOURCES + u"2/", u"", u"Renamed"},
                                                   {SET_VALUE, u"CrawlingDepth", SOURCES + u"2/", u"", u"4"}}));
    EXPECT_EQ(second->GetAdvancedProperty(Text(u"CrawlingDepth"), &value), S_OK);
    EXPECT_EQ(value.vt, VT_I4);
    EXPECT_EQ(value.lVal, 4);
    EXPECT_EQ(second->GetAdvancedProperty(nullptr, &value), E_POINTER);
}

// Removal and invalidation have different effects on a source that a caller still holds. The
// removed one goes on answering from its data, while the invalidated one refuses each call with
// the same error.
TEST_F(SourceObjects, AnInvalidatedSourceRefusesAndARemovedOneAnswers)
{
    Configure([](VorskConfig::XMLConfig& config) {
        MakeSource(config, u"1", {{u"Name", u"Pages"}, {u"SchemeType", u"files"}, {u"Description", u"One"}});
        MakeSource(config, u"2", {{u"Name", u"Other"}, {u"SchemeType", u"files"}, {u"Description", u"Two"}});
    });
    Load();
    // The reference has to be taken before the removal, since afterwards the collection can no
    // longer hand the source out.
    const auto removed = Source(2);
    ASSERT_EQ(m_Sources->Remove(2), S_OK);
    BSTR text = nullptr;
    ASSERT_EQ(removed->get_Description(&text), S_OK);
    EXPECT_EQ(Take(text), u"Two");

    // This one is fetched before Invalidate for the same reason: the collection itself refuses
    // get_Item afterwards, as the end of the test shows.
    const auto held = Source(1);
    m_Sources->Invalidate();
    auto* element = static_cast<COMSource*>(held.Get());
    VARIANT value;
    VariantInit(&value);
    // The calls are wrapped in functions so that one loop can check the same code and error record
    // for properties, access by name and get_ID. SetAdvancedProperty gets a variant that is still
    // empty, so the refusal has to come from the object's state and not from the value.
    const std::vector<std::pair<const char*, std::function<HRESULT()>>> calls{
        {"get_Name", [&] { return held->get_Name(&text); }},
        {"put_Name", [&] { return held->put_Name(Text(u"X")); }},
        {"get_Description", [&] { return held->get_Description(&text); }},
        {"put_Description", [&] { return held->put_Description(Text(u"X")); }},
        {"get_User", [&] { return held->get_User(&text); }},
        {"put_User", [&] { return held->put_User(Text(u"X")); }},
        {"put_Password", [&] { return held->put_Password(Text(u"X")); }},
        {"get_ProxyServer", [&] { return element->get_ProxyServer(&text); }},
        {"GetAdvancedProperty", [&] { return held->GetAdvancedProperty(Text(u"Reputation"), &value); }},
        {"SetAdvancedProperty", [&] { return held->SetAdvancedProperty(Text(u"Reputation"), value); }},
        {"GetAdvancedPropertyDefault", [&] { return held->GetAdvancedPropertyDefault(Text(u"Reputation"), &value); }},
        {"get_ID", [&] {
             std::int32_t id = 0;
             return held->get_ID(&id);
         }},
    };
    for (const auto& [name, call] : calls) {
        SCOPED_TRACE(name);
        // The record is cleared before each call. Otherwise a call that failed without setting one
        // could pass with the record left by the call before it.
        ClearErrorInfo();
        EXPECT_EQ(call(), KYTOADMIN_E_OBJECT_INVALID);
        const ErrorRecord error = TakeErrorInfo();
        EXPECT_EQ(error.description, u"The object is invalid.");
        EXPECT_EQ(error.source, u"unknown class");
    }
    VARIANT item;
    VariantInit(&item);
    EXPECT_EQ(m_Sources->get_Item(1, &item), KYTOADMIN_E_OBJECT_INVALID);
}

// Runs the pattern tests against a fake instance with the altered definitions. The base fixture
// takes its options in the constructor, so they have to be complete before any member of this
// class exists.
class PatternObjects : public SourceObjects {
protected:
    PatternObjects() : SourceObjects(Options()) {}

    // Static because it is called while the base class is still being constructed, when there is
    // no usable object yet.
    static FakeInstance::Options Options()
    {
        // Both statics are made at the first call and shared by all tests of this fixture. The
        // folder must be declared first: the definitions are written into it by the next line, and
        // it has to outlive that file's use by the fake instances.
        static const Vorsk::Testing::ScratchDirectory folder;
        static const std::string definitions = PatternDefinitions(folder);
        FakeInstance::Options options;
        options.name = "Patterns";
        options.definitions = definitions;
        return options;
    }
    // The source's patterns, loaded over its container with the source's
    // scheme mirrored into it, as the source hands them out.
    Vorsk::SmartPtr<COMAddressPatterns> Patterns(const std::u16string& scheme, bool mirror = true)
    {
        Configure([&](VorskConfig::XMLConfig& config) {
            const SectionPtr source = MakeSource(config, u"1", {{u"Name", u"Pages"}, {u"SchemeType", scheme}});
            const SectionPtr patterns = Ensure(source, u"AddressPatterns");
            // The gap in the IDs is deliberate input for Add. With 0, 1 and 5 present the new
            // pattern gets 6, one past the highest ID. Counting the patterns would give 3, and
            // filling the first gap would give 2.
            for (const char16_t* id : {u"0", u"1", u"5"})
                SetValues(Ensure(patterns, id, u"AddressPattern"), {{u"Expression", u"file:///old/*"}});
        });
        Load();
        const SectionPtr source = m_Sources->Section()->GetSection(u"1");
        // The container is looked up in the local copy of the source, so it is created there if
        // the copy does not have it. GetSection below depends on it.
        if (!source->SectionExists(u"AddressPatterns"))
            source->CreateSection(u"AddressPatterns", std::u16string());
        const SectionPtr container = source->GetSection(u"AddressPatterns");
        // Normalising needs the scheme, and a pattern finds it through its container. The value is
        // copied together with the validation rule of the source's own SchemeType. Passing false
        // for `mirror` leaves both out, which is how a test gets patterns without a scheme.
        if (mirror) {
            const auto value = container->CreateValue(u"SchemeType", scheme);
            value->ValidationRule(source->GetConstValue(u"SchemeType")->ValidationRule());
        }
        COMAddressPatterns* created = nullptr;
        EXPECT_EQ(COMAddressPatterns::CreateInstance(&created), S_OK);
        // The second argument of false makes the pointer take over the reference that
        // CreateInstance handed out, without adding one. With an extra reference the object would
        // never be released.
        Vorsk::SmartPtr<COMAddressPatterns> patterns(created, false);
        COMAdmin& root = RootOf(m_Admin);
        // The patterns share the root's connection and its list of pending changes, so what Add
        // records here can be read through Changes().
        EXPECT_EQ(CodeOf([&] {
                      patterns->Load(container, false, u"AddressPattern", &root, root.Connection(),
                                     root.PendingChanges());
                  }),
                  S_OK);
        return patterns;
    }
};

// Add creates the section first and then sets the expression, the kind and the flag on it. The
// returned pattern already carries the normalised text.
TEST_F(PatternObjects, AddNormalisesAndSetsTheKindAndFlag)
{
    const auto patterns = Patterns(u"files");
    IAddressPattern* added = nullptr;
    // The arguments are checked before anything is created: an empty text and the two null
    // pointers leave no change entry behind.
    EXPECT_EQ(patterns->Add(Text(u""), &added), E_INVALIDARG);
    EXPECT_EQ(patterns->Add(nullptr, &added), E_POINTER);
    EXPECT_EQ(patterns->Add(Text(u"/srv/*"), nullptr), E_POINTER);
    EXPECT_TRUE(Changes().empty());

    ASSERT_EQ(patterns->Add(Text(u"\\\\server\\share\\*"), &added), S_OK);
    const Vorsk::SmartPtr<IAddressPattern> pattern(added, false);
    std::int32_t id = -1;
    EXPECT_EQ(pattern->get_ID(&id), S_OK);
    EXPECT_EQ(id, 6);
    const std::u16string path = SOURCES + u"1/AddressPatterns/";
    // The last two entries appear only because the altered definitions have "regularexpression"
    // and "false" as defaults. Had the defaults been "wildcard" and "true", setting the same
    // values would have been no change and the test could not tell whether Add sets them.
    EXPECT_EQ(Changes(), (std::vector<ChangeEntry>{{CREATE_SECTION, u"6", path, u"AddressPattern", u""},
                                                   {SET_VALUE, u"Expression", path + u"6/", u"", u"file://server/share/*"},
                                                   {SET_VALUE, u"PatternType", path + u"6/", u"", u"wildcard"},
                                                   {SET_VALUE, u"Allowed", path + u"6/", u"", u"true"}}));
    BSTR text = nullptr;
    ASSERT_EQ(pattern->get_Expression(&text), S_OK);
    EXPECT_EQ(Take(text), u"file://server/share/*");
    // Starts as false, the default in the altered definitions, so that the true checked below must
    // come from the pattern.
    VARIANT_BOOL allowed = VARIANT_FALSE;
    EXPECT_EQ(pattern->get_Allowed(&allowed), S_OK);
    EXPECT_EQ(allowed, VARIANT_TRUE);
    // Patterns are found by their ID as text.
    VARIANT item;
    VariantInit(&item);
    EXPECT_EQ(patterns->get_ItemByName(Text(u"6"), &item), S_OK);
    VariantClear(&item);
}

TEST_F(PatternObjects, ARefusedTextTakesTheNewPatternOut)
{
    const auto patterns = Patterns(u"web");
    // A pointer that is not null, used only as a marker and never followed. It makes the check
    // below show that Add resets the result when it fails.
    IAddressPattern* added = reinterpret_cast<IAddressPattern*>(1);
    const std::u16string given = u"  www.example.org/a/very/long/path/*";
    ClearErrorInfo();
    EXPECT_EQ(patterns->Add(Text(given), &added), KYTOADMIN_E_INVALID_FILTER);
    EXPECT_EQ(added, nullptr);
    const ErrorRecord error = TakeErrorInfo();
    EXPECT_EQ(error.description, u"The filter " + given + u" is invalid.");
    EXPECT_EQ(error.source, u"unknown class");
    const std::u16string path = SOURCES + u"1/AddressPatterns/";
    // The section exists before its expression is checked, so a refusal has to take it out again.
    // Both steps stay in the list of changes, and the collection is back at its three patterns.
    EXPECT_EQ(Changes(), (std::vector<ChangeEntry>{{CREATE_SECTION, u"6", path, u"AddressPattern", u""},
                                                   {REMOVE_SECTION, u"6", path, u"AddressPattern", u""}}));
    std::int32_t count = -1;
    EXPECT_EQ(patterns->get_Count(&count), S_OK);
    EXPECT_EQ(count, 3);
}

// Without the mirrored scheme a pattern cannot be normalised: nothing is
// stored.
TEST_F(PatternObjects, NoSchemeNoExpression)
{
    const auto patterns = Patterns(u"files", false);
    VARIANT item;
    VariantInit(&item);
    ASSERT_EQ(patterns->get_Item(5, &item), S_OK);
    const auto pattern = Held<IAddressPattern>(item);
    // The new text is valid in itself, so the failure comes from the missing scheme alone. The old
    // expression must survive, which the read below confirms.
    EXPECT_EQ(pattern->put_Expression(Text(u"/srv/*")), E_UNEXPECTED);
    BSTR text = nullptr;
    ASSERT_EQ(pattern->get_Expression(&text), S_OK);
    EXPECT_EQ(Take(text), u"file:///old/*");
    EXPECT_TRUE(Changes().empty());
}

// Sets up sources together with scheduled tasks. Removing a source also has to remove the tasks
// that belong to it, and each task is stored in two places that must go together.
class SourceRemoval : public SourceObjects {
protected:
    // Tasks of the fake: ID, group, owner, schedule; a reference under the
    // schedule unless `reference` is false.
    struct TaskSpec {
        // `group` names the section below DetailedTasks and is also written as TaskGroup into the
        // reference. `owner` is what goes into the value GroupName of the detailed task, and it is
        // the text that ties a task to a source.
        const char16_t* id;
        const char16_t* group;
        const char16_t* owner;
        const char16_t* schedule;
        bool reference = true;
    };
    // Builds two sources and, for each task, a detailed entry under its group plus a reference
    // under its schedule. Tasks naming the same schedule share one Schedule section. Both sources
    // are always there, so a test can see that the other one is left alone.
    void ConfigureTasks(const std::vector<TaskSpec>& tasks)
    {
        Configure([&](VorskConfig::XMLConfig& config) {
            MakeSource(config, u"17", {{u"Name", u"Pages"}, {u"SchemeType", u"files"}});
            MakeSource(config, u"18", {{u"Name", u"Other"}, {u"SchemeType", u"files"}});
            const SectionPtr global = config.GetSection(u"/Kyto/Global");
            for (const TaskSpec& task : tasks) {
                const SectionPtr schedule = Ensure(global->GetSection(u"Schedules"), task.schedule, u"Schedule");
                const SectionPtr detailed =
                    Ensure(global->GetSection(u"DetailedTasks")->GetSection(task.group), task.id, u"DetailedTask");
                SetValues(detailed, {{u"GroupName", task.owner}, {u"ScheduleID", task.schedule}});
                if (task.reference)
                    SetValues(Ensure(Ensure(schedule, u"TaskReferences"), task.id, u"TaskReference"),
                              {{u"TaskGroup", task.group}});
            }
        });
    }
    // Builds the change entry expected when a task's reference is taken out of its schedule.
    static ChangeEntry Reference(const char16_t* schedule, const char16_t* id)
    {
        return {REMOVE_SECTION, id, std::u16string(u"/Kyto/Global/Schedules/") + schedule + u"/TaskReferences/",
                u"TaskReference", u""};
    }
    // Builds the entry expected for the detailed part of a task. The path is fixed to SourceTasks,
    // so it does not fit a task of another group.
    static ChangeEntry Detailed(const char16_t* id)
    {
        return {REMOVE_SECTION, id, u"/Kyto/Global/DetailedTasks/SourceTasks/", u"DetailedTask", u""};
    }
};

// A task belongs to the source only if it is in the group SourceTasks and its owner text ends in
// the source's ID after the two ids before it. Task 7 fails the second condition with "2.5.18",
// and task 8 fails the first although its owner is "2.5.17".
TEST_F(SourceRemoval, TakesTheSourcesTasksFromTheirSchedulesFirst)
{
    ConfigureTasks({{u"4", u"SourceTasks", u"2.5.17", u"0"},
                    {u"6", u"SourceTasks", u"2.5.17", u"1"},
                    {u"7", u"SourceTasks", u"2.5.18", u"1"},
                    {u"8", u"CrawlerTasks", u"2.5.17", u"1"}});
    Load();
    ASSERT_EQ(m_Sources->Remove(17), S_OK) << Utf8(TakeErrorInfo().description);
    // Each task goes completely, reference before details, before the next one starts, and the
    // source's own section comes last. That order lets a failure in a task stop the removal while
    // the source is still there.
    EXPECT_EQ(Changes(), (std::vector<ChangeEntry>{Reference(u"0", u"4"), Detailed(u"4"), Reference(u"1", u"6"),
                                                   Detailed(u"6"),
                                                   {REMOVE_SECTION, u"17", SOURCES, u"Source", u""}}));
    // The other source's task and the crawler task stay.
    IDispatch* schedules = nullptr;
    ASSERT_EQ(m_Admin->get_Schedules(&schedules), S_OK);
    const Vorsk::SmartPtr<IDispatch> held(schedules, false);
    // The cast goes through ISchedules because the getter returns a plain IDispatch. The section
    // is read from the object that is held, so the checks below see the state after the removal.
    const auto& detailed = static_cast<COMSchedules*>(static_cast<ISchedules*>(held.Get()))->DetailedTasksSection();
    EXPECT_TRUE(detailed->GetSection(u"SourceTasks")->SectionExists(u"7"));
    EXPECT_FALSE(detailed->GetSection(u"SourceTasks")->SectionExists(u"6"));
    EXPECT_TRUE(detailed->GetSection(u"CrawlerTasks")->SectionExists(u"8"));
    std::int32_t count = -1;
    EXPECT_EQ(m_Sources->get_Count(&count), S_OK);
    EXPECT_EQ(count, 1);
}

// The removal stops at the first task that fails. What was done for earlier tasks is not undone,
// so the entries for task 4 remain while the source and task 6 are left as they were.
TEST_F(SourceRemoval, AFailingTaskRemovalKeepsTheSource)
{
    // The second task's schedule lacks its reference.
    ConfigureTasks({{u"4", u"SourceTasks", u"2.5.17", u"0"},
                    {u"5", u"SourceTasks", u"2.5.17", u"1", false},
                    {u"6", u"SourceTasks", u"2.5.17", u"1"}});
    Load();
    ClearErrorInfo();
    // The code is the one from the failed task removal, and the description names the call in
    // which it happened.
    EXPECT_EQ(m_Sources->Remove(17), E_INVALIDARG);
    const ErrorRecord error = TakeErrorInfo();
    EXPECT_EQ(error.description, u"There was an error on a COM call (ITasks->Remove).");
    EXPECT_EQ(error.source, u"unknown class");
    EXPECT_EQ(Changes(), (std::vector<ChangeEntry>{Reference(u"0", u"4"), Detailed(u"4")}));
    // The source stays whole; the third task was not touched.
    EXPECT_FALSE(Source(17).IsNull());
    EXPECT_TRUE(m_Sources->Section()->SectionExists(u"17"));
    // The lookup by name is checked apart from the section, since the collection must not have
    // dropped the source from its names before the tasks were dealt with.
    VARIANT item;
    VariantInit(&item);
    ASSERT_EQ(m_Sources->get_ItemByName(Text(u"Pages"), &item), S_OK);
    VariantClear(&item);
    std::int32_t count = -1;
    EXPECT_EQ(m_Sources->get_Count(&count), S_OK);
    EXPECT_EQ(count, 2);
}

// The tasks are reached through the root's schedules. After Disconnect the root no longer gives
// them out, so Remove fails before the first change. The source can still be fetched, as the
// collection keeps its loaded objects.
TEST_F(SourceRemoval, WithoutTheRootsSchedulesNothingIsRemoved)
{
    ConfigureTasks({{u"4", u"SourceTasks", u"2.5.17", u"0"}});
    Load();
    ASSERT_EQ(m_Admin->Disconnect(), S_OK);
    ClearErrorInfo();
    EXPECT_EQ(m_Sources->Remove(17), KYTOADMIN_E_NOT_CONNECTED);
    EXPECT_EQ(TakeErrorInfo().description, u"There was an error on a COM call (IAdmin->get_Schedules).");
    EXPECT_TRUE(Changes().empty());
    EXPECT_FALSE(Source(17).IsNull());
}

TEST_F(SourceRemoval, RemoveAllGoesByID)
{
    // The IDs are crossed on purpose: the lower task belongs to the higher source. The expected
    // entries begin with task 6 and source 17, which shows that the order follows the source IDs
    // and not the task IDs.
    ConfigureTasks({{u"4", u"SourceTasks", u"2.5.18", u"0"}, {u"6", u"SourceTasks", u"2.5.17", u"0"}});
    Load();
    ASSERT_EQ(m_Sources->RemoveAll(), S_OK);
    EXPECT_EQ(Changes(), (std::vector<ChangeEntry>{Reference(u"0", u"6"), Detailed(u"6"),
                                                   {REMOVE_SECTION, u"17", SOURCES, u"Source", u""},
                                                   Reference(u"0", u"4"), Detailed(u"4"),
                                                   {REMOVE_SECTION, u"18", SOURCES, u"Source", u""}}));
}

// The group name comes from the path's parts after "PhysicalIndexes" and
// "Collections"; a path without them gives empty ids.
TEST_F(SourceRemoval, AGroupNameFromAnyPath)
{
    Configure([](VorskConfig::XMLConfig& config) {
        const SectionPtr global = config.GetSection(u"/Kyto/Global");
        const SectionPtr schedule = Ensure(global->GetSection(u"Schedules"), u"0", u"Schedule");
        // The owner text has the form of "2.5.17" with its first two parts empty. Source 9 lies
        // under /Kyto/Loose, a path with neither of the two names, so "..9" is the text that has
        // to match.
        SetValues(Ensure(global->GetSection(u"DetailedTasks")->GetSection(u"SourceTasks"), u"3", u"DetailedTask"),
                  {{u"GroupName", u"..9"}, {u"ScheduleID", u"0"}});
        SetValues(Ensure(Ensure(schedule, u"TaskReferences"), u"3", u"TaskReference"), {{u"TaskGroup", u"SourceTasks"}});
        SetValues(Ensure(Ensure(config.Root(), u"Loose"), u"9", u"Source"), {{u"Name", u"Loose"}});
    });
    // The root and the collection are set up by hand here, since the collection has to lie over
    // /Kyto/Loose and not over the usual container of sources.
    m_Admin = MakeRoot();
    ASSERT_EQ(ConnectRoot(*m_Admin, m_Fake.Name()), S_OK);
    COMAdmin& root = RootOf(m_Admin);
    SectionPtr container;
    {
        // The lock covers the request and the reading of its result on the shared pipe. The inner
        // block releases it before the collection is loaded through the same connection.
        InstanceConnectionLock lock(*root.Connection());
        Tolvan::ResultRetrieveConfigSection result;
        SendRequestRetrieveConfigSection(u"/Kyto/Loose", *root.Connection()->GetPipe(), result);
        container = result.Section();
    }
    COMSources* created = nullptr;
    ASSERT_EQ(COMSources::CreateInstance(&created), S_OK);
    m_Sources = Vorsk::SmartPtr<COMSources>(created, false);
    ASSERT_EQ(CodeOf([&] { m_Sources->Load(container, false, u"Source", &root, root.Connection(), root.PendingChanges()); }),
              S_OK);
    ASSERT_EQ(m_Sources->Remove(9), S_OK);
    EXPECT_EQ(Changes(), (std::vector<ChangeEntry>{Reference(u"0", u"3"), Detailed(u"3"),
                                                   {REMOVE_SECTION, u"9", u"/Kyto/Loose/", u"Source", u""}}));
}

// Elements of a source's other children: their ID, and errors in the
// name of an unregistered class.
TEST_F(SourceObjects, StartingAddressesAndMappingsKnowTheirID)
{
    Configure([](VorskConfig::XMLConfig& config) {
        const SectionPtr source = MakeSource(config, u"1", {{u"Name", u"Pages"}, {u"SchemeType", u"files"}});
        Ensure(Ensure(source, u"StartingAddresses"), u"12", u"StartingAddress");
        Ensure(Ensure(source, u"URIToFileMappings"), u"3", u"URIToFileMapping");
    });
    Load();
    COMAdmin& root = RootOf(m_Admin);
    const SectionPtr source = m_Sources->Section()->GetSection(u"1");
    COMStartingAddress* address = nullptr;
    ASSERT_EQ(COMStartingAddress::CreateInstance(&address), S_OK);
    const Vorsk::SmartPtr<COMStartingAddress> heldAddress(address, false);
    COMURIToFileMapping* mapping = nullptr;
    ASSERT_EQ(COMURIToFileMapping::CreateInstance(&mapping), S_OK);
    const Vorsk::SmartPtr<COMURIToFileMapping> heldMapping(mapping, false);
    // The elements are loaded over sections of the local copy. An ID is the section's own name
    // read as a number, so 12 and 3 come back without any value being set.
    const SectionPtr addressSection = Ensure(Ensure(source, u"StartingAddresses"), u"12", u"StartingAddress");
    const SectionPtr mappingSection = Ensure(Ensure(source, u"URIToFileMappings"), u"3", u"URIToFileMapping");
    ASSERT_EQ(CodeOf([&] {
                  address->Load(addressSection, false, &root, root.Connection(), root.PendingChanges());
                  mapping->Load(mappingSection, false, &root, root.Connection(), root.PendingChanges());
              }),
              S_OK);
    std::int32_t id = -1;
    EXPECT_EQ(address->get_ID(&id), S_OK);
    EXPECT_EQ(id, 12);
    EXPECT_EQ(mapping->get_ID(&id), S_OK);
    EXPECT_EQ(id, 3);
    // Only the address is invalidated. Its error carries the GUID of the interface
    // IStartingAddress, while the source text is that of a class without registration.
    address->Invalidate();
    ClearErrorInfo();
    EXPECT_EQ(address->get_ID(&id), KYTOADMIN_E_OBJECT_INVALID);
    const ErrorRecord error = TakeErrorInfo();
    EXPECT_EQ(error.description, u"The object is invalid.");
    EXPECT_EQ(error.source, u"unknown class");
    EXPECT_EQ(error.guid, IStartingAddress::uuid);
}

// ---- The source's children ----

// Answers code 3 for `path` with an error, every other path as the fake
// does.
void AnswerErrorFor(FakeInstance& fake, const std::u16string& path, const std::u16string& text, std::int32_t code)
{
    // The handler runs long after this function has returned, so it captures its arguments by
    // value. Paths are compared whole, including the closing slash: an error set for "Fields/2/"
    // does not touch the request for "Fields/".
    fake.Answer(InstanceMessages::RetrieveConfigSection, [=](Tolvan::Testing::FakeReply& reply) {
        if (reply.Request().Record<Tolvan::RequestRetrieveConfigSection>().GetSection() == path)
            FakeInstance::Error(text, code)(reply);
        else
            FakeInstance::Default()(reply);
    });
}

// Calls one of the source's getters through a member pointer and asks the result for the interface
// I. The IDispatch reference is released on return, and the one from QueryInterface passes to the
// caller. If the getter fails or the interface is not supported the result is null, so callers
// that go on to use it should check first.
template <class I>
Vorsk::SmartPtr<I> Child(ISource& source, HRESULT (ISource::*getter)(IDispatch**))
{
    IDispatch* child = nullptr;
    EXPECT_EQ((source.*getter)(&child), S_OK) << Utf8(TakeErrorInfo().description);
    Vorsk::SmartPtr<IDispatch> held(child, false);
    I* face = nullptr;
    if (!held.IsNull())
        held->QueryInterface(I::uuid, reinterpret_cast<void**>(&face));
    return Vorsk::SmartPtr<I>(face, false);
}

// Expects S_OK even from an invalidated collection, because get_Count then answers 0 and does not
// fail. A failing call would leave the -1 visible.
template <class C>
std::int32_t CountOf(C& collection)
{
    std::int32_t count = -1;
    EXPECT_EQ(collection.get_Count(&count), S_OK);
    return count;
}

TEST_F(SourceObjects, ChildrenAreMadeAtTheFirstReadAndKept)
{
    Configure([](VorskConfig::XMLConfig& config) {
        MakeSource(config, u"1", {{u"Name", u"Pages"}, {u"SchemeType", u"files"}});
    });
    Load();
    const auto source = Source(1);
    const auto fields = Child<IFields>(*source, &ISource::get_Fields);
    ASSERT_FALSE(fields.IsNull());
    // Everything after this point must come from the child that already exists. The second read
    // and the refused null pointer may neither send a request nor add a change.
    m_Fake.ClearRequests();
    const std::size_t before = ChangeCount();
    EXPECT_EQ(Child<IFields>(*source, &ISource::get_Fields).Get(), fields.Get());
    EXPECT_EQ(source->get_Fields(nullptr), E_POINTER);
    EXPECT_EQ(m_Fake.RequestCount(), 0u);
    EXPECT_EQ(ChangeCount(), before);

    // A missing container: made, recorded once, loaded from the defaults.
    ASSERT_FALSE(m_Sources->Section()->GetSection(u"1")->SectionExists(u"URIToFileMappings"));
    const auto mappings = Child<IURIToFileMappings>(*source, &ISource::get_URIToFileMappings);
    ASSERT_FALSE(mappings.IsNull());
    EXPECT_EQ(Changes(before),
              (std::vector<ChangeEntry>{{CREATE_SECTION, u"URIToFileMappings", SOURCES + u"1/", u"", u""}}));
    // The requests were cleared after the fields had been read, so the single fetch counted here
    // belongs to the container just made.
    const auto fetches = Fetches(m_Fake);
    ASSERT_EQ(fetches.size(), 1u);
    EXPECT_EQ(fetches[0].first, 4u);
    m_Fake.ClearRequests();
    EXPECT_EQ(Child<IURIToFileMappings>(*source, &ISource::get_URIToFileMappings).Get(), mappings.Get());
    EXPECT_EQ(ChangeCount(), before + 1);
    EXPECT_EQ(m_Fake.RequestCount(), 0u);
    // Every child is the same object again, the XML-indexing settings too.
    const auto indexing = Child<IXMLIndexing>(*source, &ISource::get_XMLIndexing);
    EXPECT_EQ(Child<IXMLIndexing>(*source, &ISource::get_XMLIndexing).Get(), indexing.Get());
}

// Two threads reading one child at once get one child, loaded once.
TEST_F(SourceObjects, TwoThreadsMakeOneChild)
{
    Configure([](VorskConfig::XMLConfig& config) {
        SetValues(Ensure(Ensure(MakeSource(config, u"1", {{u"Name", u"Pages"}, {u"SchemeType", u"files"}}), u"Fields"),
                         u"1", u"Field"),
                  {{u"Name", u"Title"}});
    });
    // A child is made only once for each source, so every round loads anew to get a source that
    // has none yet. Repeating it gives the two reads more chances to meet.
    for (int round = 0; round < 10; ++round) {
        SCOPED_TRACE(round);
        Load();
        const auto source = Source(1);
        const auto read = [&] { return Child<IFields>(*source, &ISource::get_Fields); };
        // The launch policy is given because the default one may put the call off until get(), and
        // then both reads would run on the same thread.
        auto other = std::async(std::launch::async, read);
        const auto mine = read();
        EXPECT_EQ(other.get().Get(), mine.Get());
        std::size_t containerFetches = 0;
        // Only the container's own path is counted. The stored field is below it at "Fields/1/"
        // and may have a fetch of its own.
        for (const auto& [code, path] : Fetches(m_Fake))
            if (path == SOURCES + u"1/Fields/")
                ++containerFetches;
        EXPECT_EQ(containerFetches, 1u);
    }
}

TEST_F(SourceObjects, AddressesAndPatternsCarryTheSourcesScheme)
{
    Configure([](VorskConfig::XMLConfig& config) {
        const SectionPtr source = MakeSource(config, u"1", {{u"Name", u"Pages"}, {u"SchemeType", u"files"}});
        SetValues(Ensure(Ensure(source, u"StartingAddresses"), u"12", u"StartingAddress"),
                  {{u"Address", u"file:///srv/"}});
    });
    Load();
    const auto source = Source(1);
    const SectionPtr section = m_Sources->Section()->GetSection(u"1");
    const auto rule = section->GetConstValue(u"SchemeType")->ValidationRule();
    const auto addresses = Child<IStartingAddresses>(*source, &ISource::get_StartingAddresses);
    // Taken between the two reads to tell them apart: the stored container of addresses is only
    // loaded and must leave the count at 0, while the missing container of patterns has to be
    // created.
    const std::size_t stored = ChangeCount();
    const auto patterns = Child<IAddressPatterns>(*source, &ISource::get_AddressPatterns);
    // Only the made container is recorded; the scheme never.
    EXPECT_EQ(Changes(stored),
              (std::vector<ChangeEntry>{{CREATE_SECTION, u"AddressPatterns", SOURCES + u"1/", u"", u""}}));
    EXPECT_EQ(stored, 0u);
    for (const char16_t* container : {u"StartingAddresses", u"AddressPatterns"}) {
        SCOPED_TRACE(Utf8(container));
        const SectionPtr child = section->GetSection(container);
        ASSERT_TRUE(child->ValueExists(u"SchemeType", false));
        EXPECT_EQ(child->GetConstValue(u"SchemeType")->WSValue(), u"files");
        // The pointers are compared, not the contents: the child's value must use the very rule
        // object of the source.
        EXPECT_EQ(child->GetConstValue(u"SchemeType")->ValidationRule().Get(), rule.Get());
    }
    // A stored address received it with the container's values.
    EXPECT_EQ(section->GetSection(u"StartingAddresses")->GetSection(u"12")->GetConstValue(u"SchemeType")->WSValue(),
              u"files");
    // The results are dropped, since the reads are only there to make the children. Without them
    // the check below would look at containers that had not been loaded.
    Child<IFields>(*source, &ISource::get_Fields);
    Child<IDocumentTypes>(*source, &ISource::get_DocumentTypes);
    Child<IURIToFileMappings>(*source, &ISource::get_URIToFileMappings);
    for (const char16_t* container : {u"Fields", u"DocumentTypes", u"URIToFileMappings"}) {
        SCOPED_TRACE(Utf8(container));
        EXPECT_FALSE(section->GetSection(container)->ValueExists(u"SchemeType", false));
    }
}

TEST_F(SourceObjects, ChildElementsByIDAndByName)
{
    Configure([](VorskConfig::XMLConfig& config) {
        const SectionPtr source = MakeSource(config, u"1", {{u"Name", u"Pages"}, {u"SchemeType", u"files"}});
        const SectionPtr fields = Ensure(source, u"Fields");
        SetValues(Ensure(fields, u"12", u"Field"), {{u"Name", u"Title"}});
        // A field without a name, which is found under its ID as text. The section after it has a
        // type other than Field, so it is neither counted nor found, and the count is 2 for three
        // sections.
        Ensure(fields, u"7", u"Field");
        Ensure(fields, u"Other", u"Something");
    });
    Load();
    const auto fields = Child<IFields>(*Source(1), &ISource::get_Fields);
    EXPECT_EQ(CountOf(*fields), 2);
    VARIANT byId;
    VariantInit(&byId);
    ASSERT_EQ(fields->get_Item(12, &byId), S_OK);
    VARIANT byName;
    VariantInit(&byName);
    ASSERT_EQ(fields->get_ItemByName(Text(u"TITLE"), &byName), S_OK);
    // Both lookups must lead to the same object and not to two objects over one section.
    EXPECT_EQ(byId.pdispVal, byName.pdispVal);
    VariantClear(&byName);
    ASSERT_EQ(fields->get_ItemByName(Text(u"7"), &byName), S_OK);
    EXPECT_NE(byId.pdispVal, byName.pdispVal);
    VariantClear(&byId);
    VariantClear(&byName);
    EXPECT_EQ(fields->get_ItemByName(Text(u"Other"), &byName), E_INVALIDARG);
}

// The two method orders of the children's collections, called through
// their tables of virtual functions.
TEST_F(SourceObjects, ChildCollectionsKeepTheirMethodOrders)
{
    Configure([](VorskConfig::XMLConfig& config) {
        const SectionPtr source = MakeSource(config, u"1", {{u"Name", u"Pages"}, {u"SchemeType", u"web"}});
        EmptyDocumentTypes(source);
        for (const auto& [container, element] : std::vector<std::pair<std::u16string, std::u16string>>{
                 {u"Fields", u"Field"},
                 {u"DocumentTypes", u"DocumentType"},
                 {u"StartingAddresses", u"StartingAddress"},
                 {u"AddressPatterns", u"AddressPattern"},
                 {u"URIToFileMappings", u"URIToFileMapping"}})
            Ensure(Ensure(source, container), u"3", element);
    });
    Load();
    const auto source = Source(1);
    // The numbers are positions counted from 1 among the interface's own methods, so they can be
    // compared directly with the order of the declarations.
    struct Order {
        const char* name;
        HRESULT (ISource::*getter)(IDispatch**);
        std::size_t itemByName;
        std::size_t count;
    };
    const std::vector<Order> orders{{"fields", &ISource::get_Fields, 3, 4},
                                    {"document types", &ISource::get_DocumentTypes, 3, 4},
                                    {"starting addresses", &ISource::get_StartingAddresses, 7, 3},
                                    {"address patterns", &ISource::get_AddressPatterns, 7, 3},
                                    {"mappings", &ISource::get_URIToFileMappings, 7, 3}};
    for (const Order& order : orders) {
        SCOPED_TRACE(order.name);
        IDispatch* child = nullptr;
        ASSERT_EQ((source.Get()->*order.getter)(&child), S_OK);
        // The interface's own methods follow the three of IUnknown and
        // the four of IDispatch.
        void** table = *reinterpret_cast<void***>(child);
        using ItemByName = HRESULT (*)(IDispatch*, BSTR, VARIANT*);
        using Count = HRESULT (*)(IDispatch*, std::int32_t*);
        VARIANT item;
        VariantInit(&item);
        EXPECT_EQ(reinterpret_cast<ItemByName>(table[6 + order.itemByName])(child, Text(u"3"), &item), S_OK);
        EXPECT_EQ(item.vt, VT_DISPATCH);
        VariantClear(&item);
        std::int32_t count = -1;
        EXPECT_EQ(reinterpret_cast<Count>(table[6 + order.count])(child, &count), S_OK);
        EXPECT_EQ(count, 1);
        // The getter handed out a reference and this loop keeps the raw pointer, so it has to be
        // released by hand after the last call through the table.
        child->Release();
    }
}

// Invalidation passes from the sources to the source and on to its addresses, fields and patterns,
// including their elements. The document types, mappings and XML-indexing settings are not reached
// and keep answering.
TEST_F(SourceObjects, AnInvalidatedSourceInvalidatesThreeChildren)
{
    Configure([](VorskConfig::XMLConfig& config) {
        const SectionPtr source = MakeSource(config, u"1", {{u"Name", u"Pages"}, {u"SchemeType", u"files"}});
        EmptyDocumentTypes(source);
        for (const auto& [container, element] : std::vector<std::pair<std::u16string, std::u16string>>{
                 {u"Fields", u"Field"},
                 {u"DocumentTypes", u"DocumentType"},
                 {u"StartingAddresses", u"StartingAddress"},
                 {u"AddressPatterns", u"AddressPattern"},
                 {u"URIToFileMappings", u"URIToFileMapping"}})
            Ensure(Ensure(source, container), u"3", element);
    });
    Load();
    const auto source = Source(1);
    // All children and the two elements are fetched before the invalidation, because a child that
    // was never read would not exist yet and could not show whether the invalidation reaches it.
    const auto addresses = Child<IStartingAddresses>(*source, &ISource::get_StartingAddresses);
    const auto fields = Child<IFields>(*source, &ISource::get_Fields);
    const auto patterns = Child<IAddressPatterns>(*source, &ISource::get_AddressPatterns);
    const auto types = Child<IDocumentTypes>(*source, &ISource::get_DocumentTypes);
    const auto mappings = Child<IURIToFileMappings>(*source, &ISource::get_URIToFileMappings);
    const auto indexing = Child<IXMLIndexing>(*source, &ISource::get_XMLIndexing);
    VARIANT item;
    VariantInit(&item);
    ASSERT_EQ(addresses->get_Item(3, &item), S_OK);
    const auto address = Held<IStartingAddress>(item);
    ASSERT_EQ(mappings->get_Item(3, &item), S_OK);
    const auto mapping = Held<IURIToFileMapping>(item);

    m_Sources->Invalidate();
    // An invalidated collection refuses get_Item with an error but still answers get_Count, with 0
    // although it held one element.
    const auto invalid = [&](auto& collection) {
        ClearErrorInfo();
        VARIANT element;
        VariantInit(&element);
        EXPECT_EQ(collection.get_Item(3, &element), KYTOADMIN_E_OBJECT_INVALID);
        EXPECT_EQ(TakeErrorInfo().description, u"The object is invalid.");
        EXPECT_EQ(CountOf(collection), 0);
    };
    invalid(*addresses);
    invalid(*fields);
    invalid(*patterns);
    VARIANT element;
    VariantInit(&element);
    EXPECT_EQ(types->get_Item(3, &element), S_OK);
    VariantClear(&element);
    EXPECT_EQ(mappings->get_Item(3, &element), S_OK);
    VariantClear(&element);
    EXPECT_EQ(CountOf(*types), 1);
    EXPECT_EQ(CountOf(*mappings), 1);
    std::int32_t id = -1;
    ClearErrorInfo();
    EXPECT_EQ(address->get_ID(&id), KYTOADMIN_E_OBJECT_INVALID);
    EXPECT_EQ(TakeErrorInfo().source, u"unknown class");
    EXPECT_EQ(mapping->get_ID(&id), S_OK);
    EXPECT_EQ(id, 3);
    EXPECT_EQ(static_cast<COMXMLIndexing*>(indexing.Get())->get_ID(&id), S_OK);
    EXPECT_TRUE(static_cast<COMXMLIndexing*>(indexing.Get())->IsValid());
    // The children stay with the source, invalid or not.
    EXPECT_EQ(Child<IStartingAddresses>(*source, &ISource::get_StartingAddresses).Get(), addresses.Get());
}

TEST_F(SourceObjects, AFailedChildLoadKeepsThePartlyLoadedChild)
{
    Configure([](VorskConfig::XMLConfig& config) {
        const SectionPtr source = MakeSource(config, u"1", {{u"Name", u"Pages"}, {u"SchemeType", u"files"}});
        const SectionPtr fields = Ensure(source, u"Fields");
        SetValues(Ensure(fields, u"1", u"Field"), {{u"Name", u"Author"}});
        SetValues(Ensure(fields, u"2", u"Field"), {{u"Name", u"Title"}});
    });
    Load();
    // The answer is set after Load and before the first read of the fields, so only the loading of
    // the child meets it. Field 1 is answered normally and field 2 fails.
    AnswerErrorFor(m_Fake, SOURCES + u"1/Fields/2/", u"The field is locked.", static_cast<std::int32_t>(0x80040216));
    const auto source = Source(1);
    IDispatch* fields = nullptr;
    ClearErrorInfo();
    // The caller gets E_FAIL and not the code sent by the instance, but the instance's message
    // does arrive in the error record.
    EXPECT_EQ(source->get_Fields(&fields), E_FAIL);
    EXPECT_EQ(fields, nullptr);
    const ErrorRecord error = TakeErrorInfo();
    EXPECT_EQ(error.description, u"The field is locked.");
    EXPECT_EQ(error.source, u"unknown class");
    m_Fake.ClearRequests();
    // The second read succeeds without asking the instance again, because the child was kept at
    // the first attempt. A caller that tries again therefore gets a list with only the field
    // loaded before the error, and no sign of the failure.
    const auto kept = Child<IFields>(*source, &ISource::get_Fields);
    ASSERT_FALSE(kept.IsNull());
    EXPECT_EQ(m_Fake.RequestCount(), 0u);
    // The field before the failure.
    EXPECT_EQ(CountOf(*kept), 1);
}

// Tests the list of a document type's extensions on its own. Extensions() prepares the section and
// a fresh list, LoadList() loads it, and Texts() reads it back through the public methods.
class ExtensionsList : public SourceObjects {
protected:
    // The "Extension" section of document type 3 of source 1, with the
    // values given, and a new list.
    SectionPtr Extensions(const Values& values)
    {
        Configure([&](VorskConfig::XMLConfig& config) {
            const SectionPtr source = MakeSource(config, u"1", {{u"Name", u"Pages"}, {u"SchemeType", u"files"}});
            const SectionPtr type = Ensure(EmptyDocumentTypes(source), u"3", u"DocumentType");
            const SectionPtr extensions = Ensure(type, u"Extension");
            extensions->IsValueSequence(true);
            SetValues(extensions, values);
        });
        Load();
        const auto types = Child<IDocumentTypes>(*Source(1), &ISource::get_DocumentTypes);
        VARIANT item;
        VariantInit(&item);
        EXPECT_EQ(types->get_Item(3, &item), S_OK);
        const auto type = Held<IDocumentType>(item);
        COMExtensions* created = nullptr;
        EXPECT_EQ(COMExtensions::CreateInstance(&created), S_OK);
        m_List = Vorsk::SmartPtr<COMExtensions>(created, false);
        // Reaching the document type sends requests of its own. Clearing them here leaves only
        // those of the list for the tests to count.
        m_Fake.ClearRequests();
        return static_cast<COMDocumentType*>(type.Get())->Section()->GetSection(u"Extension");
    }
    // With `isNew` set the list takes the section as it is and asks the instance for nothing.
    // Otherwise it fetches the section and works on the answer.
    HRESULT LoadList(const SectionPtr& section, bool isNew)
    {
        COMAdmin& root = RootOf(m_Admin);
        return CodeOf([&] { m_List->Load(section, isNew, root.Connection(), root.PendingChanges()); });
    }
    std::vector<std::u16string> Texts()
    {
        std::vector<std::u16string> texts;
        // Items are numbered from 1 up to and including the count, unlike the IDs used by the
        // source's other collections.
        for (std::int32_t i = 1; i <= CountOf(*m_List); ++i) {
            VARIANT item;
            VariantInit(&item);
            EXPECT_EQ(m_List->get_Item(i, &item), S_OK);
            EXPECT_EQ(item.vt, VT_BSTR);
            // The length comes from the BSTR itself, so an empty text is read correctly. An item
            // of another type becomes "?", which keeps the places of the others and shows in the
            // comparison.
            texts.push_back(item.vt == VT_BSTR ? std::u16string(item.bstrVal, SysStringLen(item.bstrVal)) : u"?");
            VariantClear(&item);
        }
        return texts;
    }

    Vorsk::SmartPtr<COMExtensions> m_List;
};

TEST_F(ExtensionsList, LoadsTheTextsAndTheHighestNumber)
{
    // The text "123" must stay a string although it looks like a number, and the empty text must
    // keep its place in the list. The highest number is 5, taken from the value names, and differs
    // from the count of 3.
    const SectionPtr section = Extensions({{u"1", u"html"}, {u"2", u"123"}, {u"5", u""}});
    ASSERT_EQ(LoadList(section, false), S_OK);
    EXPECT_EQ(Texts(), (std::vector<std::u16string>{u"html", u"123", u""}));
    EXPECT_EQ(m_List->HighestNumber(), 5);
    EXPECT_EQ(Fetches(m_Fake), (std::vector<std::pair<std::uint32_t, std::u16string>>{
                                   {3, section->Path() + section->UniqueID() + u"/"}}));
    // The list works on what it received, not on the administration copy.
    EXPECT_NE(m_List->Section().Get(), section.Get());
    EXPECT_EQ(m_List->Section()->UniqueID(), u"Extension");
    VARIANT item;
    VariantInit(&item);
    // With three items the valid numbers are 1 to 3, so 0 and 4 are the nearest ones outside on
    // either side.
    EXPECT_EQ(m_List->get_Item(0, &item), E_FAIL);
    EXPECT_EQ(m_List->get_Item(4, &item), E_FAIL);
}

TEST_F(ExtensionsList, NumbersBelowOneOrPastTheRange)
{
    struct NumberCase {
        const char* name;
        Values values;
        std::int32_t highest;
    };
    // Numbers below 1 never raise the highest number, which stays at 0. A name too large for 32
    // bits is held at INT32_MAX and does not wrap around. In both cases the texts themselves are
    // still loaded, two in each list.
    const std::vector<NumberCase> cases{
        {"zero and negative", {{u"0", u"a"}, {u"-3", u"b"}}, 0},
        {"past the 32-bit range", {{u"7", u"a"}, {u"99999999999", u"b"}}, INT32_MAX},
    };
    for (const NumberCase& c : cases) {
        SCOPED_TRACE(c.name);
        const SectionPtr section = Extensions(c.values);
        ASSERT_EQ(LoadList(section, false), S_OK);
        EXPECT_EQ(m_List->HighestNumber(), c.highest);
        EXPECT_EQ(CountOf(*m_List), 2);
        // Takes out the branch in which this case's source was stored. Without it the values of
        // the first case would still be there when the second one is configured, and the counts
        // would be wrong.
        m_Fake.WithConfig([](VorskConfig::XMLConfig& config) {
            config.GetSection(u"/Kyto/PhysicalIndexes")->RemoveSection(u"2");
            config.CommitModifications();
        });
    }
}

// A section marked as new is used directly, so the list holds the very object it was given. The
// stored "html" is not read from it: the list starts empty with 0 as the highest number.
TEST_F(ExtensionsList, ANewSectionSendsNothing)
{
    const SectionPtr section = Extensions({{u"1", u"html"}});
    ASSERT_EQ(LoadList(section, true), S_OK);
    EXPECT_EQ(m_Fake.RequestCount(), 0u);
    EXPECT_EQ(CountOf(*m_List), 0);
    EXPECT_EQ(m_List->HighestNumber(), 0);
    EXPECT_EQ(m_List->Section().Get(), section.Get());
}

TEST_F(ExtensionsList, AnErrorAnswerLeavesItEmptyAndUnlocked)
{
    const SectionPtr section = Extensions({{u"1", u"html"}});
    // Set only after Extensions() has finished, because that sends requests for sections too and
    // would otherwise use up the single error answer.
    m_Fake.AnswerOnce(InstanceMessages::RetrieveConfigSection,
                      FakeInstance::Error(u"", static_cast<std::int32_t>(0x80040210)));
    ClearErrorInfo();
    EXPECT_EQ(LoadList(section, false), E_FAIL);
    const ErrorRecord error = TakeErrorInfo();
    // The instance sends an empty message here, so the description falls back to the system text
    // for E_FAIL.
    EXPECT_EQ(error.description, Vorsk::GetLastErrorMessage(E_FAIL));
    EXPECT_EQ(error.source, u"unknown class");
    EXPECT_EQ(error.guid, IExtensions::uuid);
    // After the failure the list still refers to the section it was given, and neither its texts
    // nor its highest number were touched.
    EXPECT_EQ(m_List->Section().Get(), section.Get());
    EXPECT_EQ(CountOf(*m_List), 0);
    EXPECT_EQ(m_List->HighestNumber(), 0);
    // Both locks are free for another thread.
    const InstanceConnectionPtr connection = RootOf(m_Admin).Connection();
    // The attempt is made on a second thread, since a lock that its owner may enter again would
    // seem free to the thread that still held it.
    auto free = std::async(std::launch::async, [&] {
        const bool list = m_List->ObjectLock().try_lock();
        if (list)
            m_List->ObjectLock().unlock();
        // Each lock is released only if it was really taken, and both results are returned
        // together so that one lock left behind is enough to fail the test.
        const bool exchange = connection->TryLock();
        if (exchange)
            connection->Unlock();
        return list && exchange;
    });
    EXPECT_TRUE(free.get());
}

} // namespace
} // namespace KytoAdmin::Testing
