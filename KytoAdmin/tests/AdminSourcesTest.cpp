// Sources and their address patterns against the fake instance: the
// normalisation of pattern texts, adding patterns, the source's settings
// by property and by name, and the removal of a source with its scheduled
// tasks.

#include "AdminObjectModelTestSupport.h"

#include "COMAddressPatterns.h"
#include "COMSchedules.h"
#include "COMSources.h"
#include "COMStartingAddress.h"
#include "COMURIToFileMapping.h"

#include <KytoAdmin/AddressPatternText.h>
#include <KytoAdmin/KytoAdminScheduleInterfaces.h>
#include <KytoAdmin/KytoAdminSourceInterfaces.h>

#include <VorskTestSupport.h>

#include <gtest/gtest.h>

#include <functional>

namespace KytoAdmin::Testing {
namespace {

using namespace Platform;
using Tolvan::InstanceMessages;
using Tolvan::Testing::FakeInstance;
using Values = std::vector<std::pair<std::u16string, std::u16string>>;


const std::u16string COLLECTION = u"/Kyto/PhysicalIndexes/2/Collections/5";
const std::u16string SOURCES = COLLECTION + u"/Sources/";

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
        EXPECT_EQ(NormalizeAddressPattern(c.text, c.scheme), c.stored);
    }
}

// The fake's definitions with a pattern's expression limited to 30
// characters, and other defaults for its type and flag, so that Add shows
// each value it sets.
std::string PatternDefinitions(const Vorsk::Testing::ScratchDirectory& folder)
{
    std::string text = Vorsk::Testing::ReadFile(FakeInstance::DefaultDefinitions());
    const auto replace = [&](const std::string& from, const std::string& to) {
        const std::size_t at = text.find(from);
        EXPECT_NE(at, std::string::npos) << from;
        if (at != std::string::npos)
            text.replace(at, from.size(), to);
    };
    replace(R"(<Expression default="" type="string"/>)", R"(<Expression default="" type="string" maxLength="30"/>)");
    replace(R"(<PatternType default="wildcard" type="string"/>)",
            R"(<PatternType default="regularexpression" type="string"/>)");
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

// A source of the fake's configuration, /Kyto/PhysicalIndexes/2/
// Collections/5/Sources/<id>, with its values.
SectionPtr MakeSource(VorskConfig::XMLConfig& config, const std::u16string& id, const Values& values)
{
    const SectionPtr index = Ensure(config.GetSection(u"/Kyto/PhysicalIndexes"), u"2", u"PhysicalIndex");
    const SectionPtr collection = Ensure(Ensure(index, u"Collections"), u"5", u"Collection");
    const SectionPtr source = Ensure(Ensure(collection, u"Sources"), id, u"Source");
    SetValues(source, values);
    return source;
}

class SourceObjects : public ::testing::Test {
protected:
    explicit SourceObjects(FakeInstance::Options options = {}) : m_Fake(std::move(options)) {}

    void SetUp() override
    {
        ClearErrorInfo();
        m_Fake.WithConfig([](VorskConfig::XMLConfig& config) {
            const SectionPtr global = config.GetSection(u"/Kyto/Global");
            Ensure(global, u"Schedules");
            const SectionPtr detailed = Ensure(global, u"DetailedTasks");
            for (const char16_t* group : {u"SourceTasks", u"CrawlerTasks", u"IndexTasks"})
                Ensure(detailed, group);
            config.CommitModifications();
        });
    }
    void Configure(const std::function<void(VorskConfig::XMLConfig&)>& fill)
    {
        m_Fake.WithConfig([&](VorskConfig::XMLConfig& config) {
            fill(config);
            config.CommitModifications();
        });
    }
    // A connected root, and the sources collection loaded over the
    // collection's "Sources" with the root as owner.
    void Load()
    {
        m_Admin = MakeRoot();
        ASSERT_EQ(ConnectTo(*m_Admin, m_Fake.Name()), S_OK);
        COMAdmin& root = RootOf(m_Admin);
        SectionPtr container;
        {
            InstanceConnectionLock lock(*root.Connection());
            Tolvan::ResultRetrieveConfigSection result;
            SendRequestRetrieveConfigSection(COLLECTION + u"/Sources", *root.Connection()->GetPipe(), result);
            container = result.Section();
        }
        ASSERT_FALSE(container.IsNull());
        COMSources* created = nullptr;
        ASSERT_EQ(COMSources::CreateInstance(&created), S_OK);
        m_Sources = Vorsk::SmartPtr<COMSources>(created, false);
        ASSERT_EQ(CodeOf([&] {
                      m_Sources->Load(container, false, u"Source", &root, root.Connection(), root.PendingChanges());
                  }),
                  S_OK);
        m_Fake.ClearRequests();
    }
    Vorsk::SmartPtr<ISource> Source(std::int32_t id)
    {
        VARIANT item;
        VariantInit(&item);
        EXPECT_EQ(m_Sources->get_Item(id, &item), S_OK);
        return Held<ISource>(item);
    }
    std::vector<ChangeEntry> Changes(std::size_t from = 0) const
    {
        return ChangeEntries(RootOf(m_Admin).PendingChanges(), from);
    }
    std::size_t ChangeCount() const { return RootOf(m_Admin).PendingChanges()->GetChanges().size(); }

    FakeInstance m_Fake;
    Vorsk::SmartPtr<IAdmin> m_Admin;
    Vorsk::SmartPtr<COMSources> m_Sources;
};

TEST_F(SourceObjects, PropertiesRecordRealChangesOnly)
{
    Configure([](VorskConfig::XMLConfig& config) {
        MakeSource(config, u"17", {{u"Name", u"Pages"}, {u"SchemeType", u"files"}, {u"Description", u"Old"}});
    });
    Load();
    VARIANT item;
    VariantInit(&item);
    ASSERT_EQ(m_Sources->get_ItemByName(Text(u"PAGES"), &item), S_OK);
    const auto source = Held<ISource>(item);
    EXPECT_EQ(source->put_Name(Text(u"Pages")), S_OK);
    EXPECT_TRUE(Changes().empty());
    EXPECT_EQ(source->put_Name(Text(u"Manuals")), S_OK);
    EXPECT_EQ(source->put_Description(Text(u"New")), S_OK);
    EXPECT_EQ(Changes(), (std::vector<ChangeEntry>{{SET_VALUE, u"Name", SOURCES + u"17/", u"", u"Manuals"},
                                                   {SET_VALUE, u"Description", SOURCES + u"17/", u"", u"New"}}));
    BSTR text = nullptr;
    ASSERT_EQ(source->get_Description(&text), S_OK);
    EXPECT_EQ(Take(text), u"New");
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
    EXPECT_EQ(first->GetAdvancedProperty(Text(u"Name"), &value), S_OK);
    EXPECT_EQ(value.vt, VT_BSTR);
    VariantClear(&value);
    BSTR name = nullptr;
    ASSERT_EQ(first->get_Name(&name), S_OK);
    Take(name);
    ClearErrorInfo();
    EXPECT_EQ(first->GetAdvancedProperty(Text(u"Name"), &value), E_FAIL);
    EXPECT_EQ(TakeErrorInfo().description, u"Use the property Name on the object instead.");
    VARIANT text;
    VariantInit(&text);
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
    EXPECT_EQ(second->SetAdvancedProperty(Text(u"CrawlingDepth"), depth), S_OK);
    EXPECT_EQ(second->SetAdvancedProperty(Text(u"CrawlingDepth"), depth), S_OK);
    EXPECT_EQ(Changes(), (std::vector<ChangeEntry>{{SET_VALUE, u"Name", SOURCES + u"2/", u"", u"Renamed"},
                                                   {SET_VALUE, u"CrawlingDepth", SOURCES + u"2/", u"", u"4"}}));
    EXPECT_EQ(second->GetAdvancedProperty(Text(u"CrawlingDepth"), &value), S_OK);
    EXPECT_EQ(value.vt, VT_I4);
    EXPECT_EQ(value.lVal, 4);
    EXPECT_EQ(second->GetAdvancedProperty(nullptr, &value), E_POINTER);
}

TEST_F(SourceObjects, AnInvalidatedSourceRefusesAndARemovedOneAnswers)
{
    Configure([](VorskConfig::XMLConfig& config) {
        MakeSource(config, u"1", {{u"Name", u"Pages"}, {u"SchemeType", u"files"}, {u"Description", u"One"}});
        MakeSource(config, u"2", {{u"Name", u"Other"}, {u"SchemeType", u"files"}, {u"Description", u"Two"}});
    });
    Load();
    const auto removed = Source(2);
    ASSERT_EQ(m_Sources->Remove(2), S_OK);
    BSTR text = nullptr;
    ASSERT_EQ(removed->get_Description(&text), S_OK);
    EXPECT_EQ(Take(text), u"Two");

    const auto held = Source(1);
    m_Sources->Invalidate();
    auto* element = static_cast<COMSource*>(held.Get());
    VARIANT value;
    VariantInit(&value);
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

class PatternObjects : public SourceObjects {
protected:
    PatternObjects() : SourceObjects(Options()) {}

    static FakeInstance::Options Options()
    {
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
            for (const char16_t* id : {u"0", u"1", u"5"})
                SetValues(Ensure(patterns, id, u"AddressPattern"), {{u"Expression", u"file:///old/*"}});
        });
        Load();
        const SectionPtr source = m_Sources->Section()->GetSection(u"1");
        if (!source->SectionExists(u"AddressPatterns"))
            source->CreateSection(u"AddressPatterns", std::u16string());
        const SectionPtr container = source->GetSection(u"AddressPatterns");
        if (mirror) {
            const auto value = container->CreateValue(u"SchemeType", scheme);
            value->ValidationRule(source->GetConstValue(u"SchemeType")->ValidationRule());
        }
        COMAddressPatterns* created = nullptr;
        EXPECT_EQ(COMAddressPatterns::CreateInstance(&created), S_OK);
        Vorsk::SmartPtr<COMAddressPatterns> patterns(created, false);
        COMAdmin& root = RootOf(m_Admin);
        EXPECT_EQ(CodeOf([&] {
                      patterns->Load(container, false, u"AddressPattern", &root, root.Connection(),
                                     root.PendingChanges());
                  }),
                  S_OK);
        return patterns;
    }
};

TEST_F(PatternObjects, AddNormalisesAndSetsTheKindAndFlag)
{
    const auto patterns = Patterns(u"files");
    IAddressPattern* added = nullptr;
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
    EXPECT_EQ(Changes(), (std::vector<ChangeEntry>{{CREATE_SECTION, u"6", path, u"AddressPattern", u""},
                                                   {SET_VALUE, u"Expression", path + u"6/", u"", u"file://server/share/*"},
                                                   {SET_VALUE, u"PatternType", path + u"6/", u"", u"wildcard"},
                                                   {SET_VALUE, u"Allowed", path + u"6/", u"", u"true"}}));
    BSTR text = nullptr;
    ASSERT_EQ(pattern->get_Expression(&text), S_OK);
    EXPECT_EQ(Take(text), u"file://server/share/*");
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
    IAddressPattern* added = reinterpret_cast<IAddressPattern*>(1);
    const std::u16string given = u"  www.example.org/a/very/long/path/*";
    ClearErrorInfo();
    EXPECT_EQ(patterns->Add(Text(given), &added), KYTOADMIN_E_INVALID_FILTER);
    EXPECT_EQ(added, nullptr);
    const ErrorRecord error = TakeErrorInfo();
    EXPECT_EQ(error.description, u"The filter " + given + u" is invalid.");
    EXPECT_EQ(error.source, u"unknown class");
    const std::u16string path = SOURCES + u"1/AddressPatterns/";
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
    EXPECT_EQ(pattern->put_Expression(Text(u"/srv/*")), E_UNEXPECTED);
    BSTR text = nullptr;
    ASSERT_EQ(pattern->get_Expression(&text), S_OK);
    EXPECT_EQ(Take(text), u"file:///old/*");
    EXPECT_TRUE(Changes().empty());
}

class SourceRemoval : public SourceObjects {
protected:
    // Tasks of the fake: ID, group, owner, schedule; a reference under the
    // schedule unless `reference` is false.
    struct TaskSpec {
        const char16_t* id;
        const char16_t* group;
        const char16_t* owner;
        const char16_t* schedule;
        bool reference = true;
    };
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
    static ChangeEntry Reference(const char16_t* schedule, const char16_t* id)
    {
        return {REMOVE_SECTION, id, std::u16string(u"/Kyto/Global/Schedules/") + schedule + u"/TaskReferences/",
                u"TaskReference", u""};
    }
    static ChangeEntry Detailed(const char16_t* id)
    {
        return {REMOVE_SECTION, id, u"/Kyto/Global/DetailedTasks/SourceTasks/", u"DetailedTask", u""};
    }
};

TEST_F(SourceRemoval, TakesTheSourcesTasksFromTheirSchedulesFirst)
{
    ConfigureTasks({{u"4", u"SourceTasks", u"2.5.17", u"0"},
                    {u"6", u"SourceTasks", u"2.5.17", u"1"},
                    {u"7", u"SourceTasks", u"2.5.18", u"1"},
                    {u"8", u"CrawlerTasks", u"2.5.17", u"1"}});
    Load();
    ASSERT_EQ(m_Sources->Remove(17), S_OK) << Utf8(TakeErrorInfo().description);
    EXPECT_EQ(Changes(), (std::vector<ChangeEntry>{Reference(u"0", u"4"), Detailed(u"4"), Reference(u"1", u"6"),
                                                   Detailed(u"6"),
                                                   {REMOVE_SECTION, u"17", SOURCES, u"Source", u""}}));
    // The other source's task and the crawler task stay.
    IDispatch* schedules = nullptr;
    ASSERT_EQ(m_Admin->get_Schedules(&schedules), S_OK);
    const Vorsk::SmartPtr<IDispatch> held(schedules, false);
    const auto& detailed = static_cast<COMSchedules*>(static_cast<ISchedules*>(held.Get()))->DetailedTasksSection();
    EXPECT_TRUE(detailed->GetSection(u"SourceTasks")->SectionExists(u"7"));
    EXPECT_FALSE(detailed->GetSection(u"SourceTasks")->SectionExists(u"6"));
    EXPECT_TRUE(detailed->GetSection(u"CrawlerTasks")->SectionExists(u"8"));
    std::int32_t count = -1;
    EXPECT_EQ(m_Sources->get_Count(&count), S_OK);
    EXPECT_EQ(count, 1);
}

TEST_F(SourceRemoval, AFailingTaskRemovalKeepsTheSource)
{
    // The second task's schedule lacks its reference.
    ConfigureTasks({{u"4", u"SourceTasks", u"2.5.17", u"0"},
                    {u"5", u"SourceTasks", u"2.5.17", u"1", false},
                    {u"6", u"SourceTasks", u"2.5.17", u"1"}});
    Load();
    ClearErrorInfo();
    EXPECT_EQ(m_Sources->Remove(17), E_INVALIDARG);
    const ErrorRecord error = TakeErrorInfo();
    EXPECT_EQ(error.description, u"There was an error on a COM call (ITasks->Remove).");
    EXPECT_EQ(error.source, u"unknown class");
    EXPECT_EQ(Changes(), (std::vector<ChangeEntry>{Reference(u"0", u"4"), Detailed(u"4")}));
    // The source stays whole; the third task was not touched.
    EXPECT_FALSE(Source(17).IsNull());
    EXPECT_TRUE(m_Sources->Section()->SectionExists(u"17"));
    VARIANT item;
    VariantInit(&item);
    ASSERT_EQ(m_Sources->get_ItemByName(Text(u"Pages"), &item), S_OK);
    VariantClear(&item);
    std::int32_t count = -1;
    EXPECT_EQ(m_Sources->get_Count(&count), S_OK);
    EXPECT_EQ(count, 2);
}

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
        SetValues(Ensure(global->GetSection(u"DetailedTasks")->GetSection(u"SourceTasks"), u"3", u"DetailedTask"),
                  {{u"GroupName", u"..9"}, {u"ScheduleID", u"0"}});
        SetValues(Ensure(Ensure(schedule, u"TaskReferences"), u"3", u"TaskReference"), {{u"TaskGroup", u"SourceTasks"}});
        SetValues(Ensure(Ensure(config.Root(), u"Loose"), u"9", u"Source"), {{u"Name", u"Loose"}});
    });
    m_Admin = MakeRoot();
    ASSERT_EQ(ConnectTo(*m_Admin, m_Fake.Name()), S_OK);
    COMAdmin& root = RootOf(m_Admin);
    SectionPtr container;
    {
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
    address->Invalidate();
    ClearErrorInfo();
    EXPECT_EQ(address->get_ID(&id), KYTOADMIN_E_OBJECT_INVALID);
    const ErrorRecord error = TakeErrorInfo();
    EXPECT_EQ(error.description, u"The object is invalid.");
    EXPECT_EQ(error.source, u"unknown class");
    EXPECT_EQ(error.guid, IStartingAddress::uuid);
}

} // namespace
} // namespace KytoAdmin::Testing
