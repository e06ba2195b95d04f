// The query-highlighter settings and their highlight tags against the fake
// instance: settings recording real changes only, shared by every settings
// object of a root (concurrent writes included), the tags' IDs, key order,
// additions, removals, and two tag collections over one section.

#include "AdminObjectModelTestSupport.h"

#include "COMHighlightTags.h"
#include "COMQueryHighlighterConfig.h"

#include <KytoAdmin/KytoAdminIndexInterfaces.h>

#include <VorskTestSupport.h>

#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <thread>

namespace KytoAdmin::Testing::HighlighterObjects {

using namespace Platform;
using Tolvan::InstanceMessages;
using Tolvan::Testing::FakeInstance;

// Drives the query highlighter's settings object and its tag collection through their interfaces
// against a fake instance, and judges the outcome mostly by the change entries left pending on the
// root. The fixture rewrites the fake's tags, connects a new root, then empties both the pending
// entries and the fake's request log, so that a case counts from zero. Cases then call setters,
// Add or Remove, compare the resulting entry lists exactly, order included, and read back through
// getters or the root's own section tree. The tags are fetched when the collection is first asked
// for, so the fake's tags must be in place before Tags() runs.
const std::u16string SETTINGS = u"/Kyto/QueryHighlighter/";
// Entry paths name the parent section and end in a slash, so a tag's creation is recorded under
// this path and its values one level down: Start of tag 0 has the path TAGS + u"0/".
const std::u16string TAGS = u"/Kyto/QueryHighlighter/HighlightTags/";

// The fake's definitions without the thread count.
std::string WithoutThreadCount(const Vorsk::Testing::ScratchDirectory& folder)
{
    std::string text = Vorsk::Testing::ReadFile(FakeInstance::DefaultDefinitions());
    // Must match the definitions file character for character. If that file words the element
    // differently, the expectation below fails rather than the cases quietly running with a thread
    // count still defined.
    const std::string line = "<ThreadCount default=\"2\" type=\"unsignedInt\" minInclusive=\"1\"/>";
    const std::size_t at = text.find(line);
    EXPECT_NE(at, std::string::npos);
    // EXPECT_NE records a failure but does not leave the function, and erase at npos would throw
    // std::out_of_range, hence the second check.
    if (at != std::string::npos)
        text.erase(at, line.size());
    return folder.Create("Definitions.xml", text);
}

// Fixture for cases that need a connected root, its settings object and a known list of tags. The
// members are destroyed in reverse order of declaration, so the settings and the root are released
// while the fake instance still exists.
class Highlighter : public ::testing::Test {
protected:
    Highlighter() : m_Fake(FakeInstance::Options()) {}
    // Lets a derived fixture run the same setup on a fake with other definitions.
    explicit Highlighter(FakeInstance::Options options) : m_Fake(std::move(options)) {}

    // Starts from an instance without tags. A case that needs some calls Configure again from its
    // body, which replaces m_Admin and m_Settings; pointers taken before that belong to the
    // earlier root.
    void SetUp() override
    {
        // Drops a description left by an earlier case, so that a later TakeErrorInfo cannot report
        // it as this one's.
        ClearErrorInfo();
        Configure({});
    }
    // The instance's tags (ID, start, end); then a new connected root.
    void Configure(const std::vector<std::tuple<std::u16string, std::u16string, std::u16string>>& tags)
    {
        m_Fake.WithConfig([&](VorskConfig::XMLConfig& config) {
            const SectionPtr list = Ensure(Ensure(config.Root(), u"QueryHighlighter"), u"HighlightTags");
            // The IDs are collected before the first removal, so the list is not changed while it
            // is being enumerated.
            std::vector<std::u16string> present;
            list->EnumSections(present, u"HighlightTag");
            for (const std::u16string& id : present)
                list->RemoveSection(id);
            for (const auto& [id, start, end] : tags)
                SetValues(Ensure(list, id, u"HighlightTag"), {{u"Start", start}, {u"End", end}});
            config.CommitModifications();
        });
        // A new root rather than the present one, because a root keeps its own copy of the
        // sections and would not show what was just committed to the fake.
        m_Admin = MakeRoot();
        // An ASSERT leaves this function alone. When SetUp called it, gtest then skips the test
        // body; when the body called it, the body goes on with whatever m_Settings holds.
        ASSERT_EQ(ConnectRoot(*m_Admin, m_Fake.Name()), S_OK);
        m_Settings = Settings();
        ASSERT_FALSE(m_Settings.IsNull());
        // Done last, so that nothing caused by connecting or by getting the settings object is
        // counted in a case's entries or requests.
        RootOf(m_Admin).PendingChanges()->Clear();
        m_Fake.ClearRequests();
    }
    // Asks the root for a settings object. Two calls give separate objects over one section, which
    // the sharing cases rely on. Face takes over the reference handed out, so the result releases
    // it.
    Vorsk::SmartPtr<IQueryHighlighterConfig> Settings() const
    {
        IDispatch* settings = nullptr;
        EXPECT_EQ(m_Admin->get_QueryHighlighterConfig(&settings), S_OK);
        return Face<IQueryHighlighterConfig>(settings);
    }
    // The first call on a settings object loads the tags from the instance; a repeated call hands
    // out the same collection without a request. The error description is read only when the
    // expectation fails.
    static Vorsk::SmartPtr<IHighlightTags> Tags(IQueryHighlighterConfig& settings)
    {
        IDispatch* tags = nullptr;
        EXPECT_EQ(settings.get_HighlightTags(&tags), S_OK) << Utf8(TakeErrorInfo().description);
        return Face<IHighlightTags>(tags);
    }
    static Vorsk::SmartPtr<IHighlightTag> Add(IHighlightTags& tags, const char16_t* start, const char16_t* end)
    {
        IHighlightTag* added = nullptr;
        EXPECT_EQ(tags.Add(Text(start), Text(end), &added), S_OK) << Utf8(TakeErrorInfo().description);
        // The false makes the smart pointer take over the reference that Add handed out instead of
        // adding one of its own. When Add gives no object the result is null.
        return Vorsk::SmartPtr<IHighlightTag>(added, false);
    }
    static std::int32_t IDOf(IHighlightTag& tag)
    {
        // No tag in these cases has the ID -1, so a getter that succeeds without writing its
        // result shows up in the comparison.
        std::int32_t id = -1;
        EXPECT_EQ(tag.get_ID(&id), S_OK);
        return id;
    }
    static std::int32_t CountOf(IHighlightTags& tags)
    {
        std::int32_t count = -1;
        EXPECT_EQ(tags.get_Count(&count), S_OK);
        return count;
    }
    // The IDs the enumerator gives, in its order.
    static std::vector<std::int32_t> Enumerated(IHighlightTags& tags)
    {
        std::vector<std::int32_t> ids;
        IUnknown* unknown = nullptr;
        EXPECT_EQ(tags.get__NewEnum(&unknown), S_OK);
        IEnumVARIANT* enumerator = nullptr;
        EXPECT_EQ(unknown->QueryInterface(IID_IEnumVARIANT, reinterpret_cast<void**>(&enumerator)), S_OK);
        // The enumerator obtained by QueryInterface has a reference of its own, so the first
        // pointer can go at once.
        unknown->Release();
        VARIANT item;
        VariantInit(&item);
        // Fetches one item at a time until Next answers something other than S_OK, which is
        // S_FALSE at the end. Face takes over the reference in pdispVal and releases it, so the
        // VARIANT is overwritten by the next round without being cleared.
        while (enumerator->Next(1, &item, nullptr) == S_OK)
            ids.push_back(IDOf(*Face<IHighlightTag>(item.pdispVal)));
        enumerator->Release();
        return ids;
    }
    static std::u16string StartOf(IHighlightTag& tag)
    {
        BSTR text = nullptr;
        EXPECT_EQ(tag.get_Start(&text), S_OK);
        return Take(text);
    }
    static std::u16string EndOf(IHighlightTag& tag)
    {
        BSTR text = nullptr;
        EXPECT_EQ(tag.get_End(&text), S_OK);
        return Take(text);
    }
    // Pass a ChangeCount() taken earlier as `from` to see just the entries recorded since then.
    std::vector<ChangeEntry> Changes(std::size_t from = 0) const
    {
        return ChangeEntries(RootOf(m_Admin).PendingChanges(), from);
    }
    std::size_t ChangeCount() const { return RootOf(m_Admin).PendingChanges()->GetChanges().size(); }
    // The root's local copy of the tags' section, not the fake's configuration: additions and
    // removals show here before anything is applied.
    SectionPtr TagSection() const { return RootOf(m_Admin).RootSection()->GetSection(u"QueryHighlighter")->GetSection(u"HighlightTags"); }

    Vorsk::Testing::ScratchDirectory m_Folder;
    FakeInstance m_Fake;
    Vorsk::SmartPtr<IAdmin> m_Admin;
    Vorsk::SmartPtr<IQueryHighlighterConfig> m_Settings;
};

// ---- Settings ----

TEST_F(Highlighter, SettingsRecordRealChangesOnly)
{
    // Starts as false, so the expected true must have been written by the getter.
    VARIANT_BOOL flag = 0;
    ASSERT_EQ(m_Settings->get_UseStemming(&flag), S_OK);
    ASSERT_EQ(flag, VARIANT_TRUE);
    // The flag is true already, and 1 is not VARIANT_TRUE (-1) but counts as true as well. Both
    // calls leave the stored text "true" as it is and record nothing.
    ASSERT_EQ(m_Settings->put_UseStemming(VARIANT_TRUE), S_OK);
    ASSERT_EQ(m_Settings->put_UseStemming(1), S_OK);
    EXPECT_EQ(ChangeCount(), 0u);
    // Going to false and back to true leaves two entries, although the value ends where it began:
    // entries are not merged or cancelled against each other.
    ASSERT_EQ(m_Settings->put_UseStopWords(VARIANT_FALSE), S_OK);
    ASSERT_EQ(m_Settings->put_UseStopWords(1), S_OK);
    ASSERT_EQ(m_Settings->get_UseStopWords(&flag), S_OK);
    EXPECT_EQ(flag, VARIANT_TRUE);
    ASSERT_EQ(m_Settings->put_IgnoreAccents(0), S_OK);
    EXPECT_EQ(Changes(), (std::vector<ChangeEntry>{{SET_VALUE, u"UseStopWords", SETTINGS, u"", u"false"},
                                                   {SET_VALUE, u"UseStopWords", SETTINGS, u"", u"true"},
                                                   {SET_VALUE, u"IgnoreAccents", SETTINGS, u"", u"false"}}));

    std::int32_t count = -1;
    ASSERT_EQ(m_Settings->get_ThreadCount(&count), S_OK);
    // The 2 is the default that the definitions give for ThreadCount.
    EXPECT_EQ(count, 2);
    const std::size_t from = ChangeCount();
    ASSERT_EQ(m_Settings->put_ThreadCount(2), S_OK);
    EXPECT_EQ(ChangeCount(), from);
    ClearErrorInfo();
    // The definitions set minInclusive to 1, so 0 is refused with a description, and neither the
    // entries nor the stored value change.
    EXPECT_EQ(m_Settings->put_ThreadCount(0), E_INVALIDARG);
    const ErrorRecord refused = TakeErrorInfo();
    EXPECT_TRUE(refused.present);
    EXPECT_FALSE(refused.description.empty());
    EXPECT_EQ(ChangeCount(), from);
    ASSERT_EQ(m_Settings->get_ThreadCount(&count), S_OK);
    EXPECT_EQ(count, 2);
    ASSERT_EQ(m_Settings->put_ThreadCount(6), S_OK);
    EXPECT_EQ(Changes(from), (std::vector<ChangeEntry>{{SET_VALUE, u"ThreadCount", SETTINGS, u"", u"6"}}));

    // A null text and a null result pointer are both E_POINTER, unlike the empty text further
    // down, which is a valid value that clears the path.
    EXPECT_EQ(m_Settings->put_ResultHeaderFilePath(nullptr), E_POINTER);
    EXPECT_EQ(m_Settings->get_ResultHeaderFilePath(nullptr), E_POINTER);
    EXPECT_EQ(m_Settings->get_UseStemming(nullptr), E_POINTER);
    const std::string header = m_Folder.Create("header.html", "<p>Results</p>");
    ASSERT_EQ(m_Settings->put_ResultHeaderFilePath(Text(Platform::WidenUtf8(header))), S_OK);
    ASSERT_EQ(m_Settings->put_ResultHeaderFilePath(Text(u"")), S_OK);
    BSTR path = nullptr;
    ASSERT_EQ(m_Settings->get_ResultHeaderFilePath(&path), S_OK);
    EXPECT_EQ(Take(path), u"");
    // Index `from` is the ThreadCount entry checked above, so the header's entries begin at from +
    // 1. Clearing the path is a change of its own, with an empty value.
    EXPECT_EQ(Changes(from + 1),
              (std::vector<ChangeEntry>{{SET_VALUE, u"ResultHeaderFilePath", SETTINGS, u"", Platform::WidenUtf8(header)},
                                        {SET_VALUE, u"ResultHeaderFilePath", SETTINGS, u"", u""}}));
    // None of this asked the instance anything.
    EXPECT_TRUE(m_Fake.Requests().empty());
}

TEST_F(Highlighter, SettingsObjectsOfOneRootShareTheirSection)
{
    // The writes alternate between two objects, and a third is made after them. All three must
    // read the same values, which would fail if an object kept private copies.
    const auto other = Settings();
    ASSERT_EQ(m_Settings->put_UseStemming(VARIANT_FALSE), S_OK);
    ASSERT_EQ(other->put_UseStopWords(VARIANT_FALSE), S_OK);
    ASSERT_EQ(m_Settings->put_IgnoreAccents(VARIANT_FALSE), S_OK);
    ASSERT_EQ(other->put_ThreadCount(5), S_OK);
    // This test makes no such file; the setter takes the path all the same.
    ASSERT_EQ(m_Settings->put_ResultHeaderFilePath(Text(u"/srv/header.html")), S_OK);
    const auto later = Settings();
    for (IQueryHighlighterConfig* settings : {m_Settings.Get(), other.Get(), later.Get()}) {
        // The flag is set to the opposite of the expected value before each read, so a getter that
        // answers S_OK without writing cannot pass.
        VARIANT_BOOL flag = VARIANT_TRUE;
        EXPECT_EQ(settings->get_UseStemming(&flag), S_OK);
        EXPECT_EQ(flag, VARIANT_FALSE);
        flag = VARIANT_TRUE;
        EXPECT_EQ(settings->get_UseStopWords(&flag), S_OK);
        EXPECT_EQ(flag, VARIANT_FALSE);
        flag = VARIANT_TRUE;
        EXPECT_EQ(settings->get_IgnoreAccents(&flag), S_OK);
        EXPECT_EQ(flag, VARIANT_FALSE);
        std::int32_t count = 0;
        EXPECT_EQ(settings->get_ThreadCount(&count), S_OK);
        EXPECT_EQ(count, 5);
        BSTR path = nullptr;
        EXPECT_EQ(settings->get_ResultHeaderFilePath(&path), S_OK);
        EXPECT_EQ(Take(path), u"/srv/header.html");
    }
    // Each of the five writes differs from its default, so each leaves one entry, whichever object
    // made it.
    EXPECT_EQ(ChangeCount(), 5u);
}

// Two threads flip one flag through two settings objects: every entry is
// a real change of the text stored just before it, so the entries
// alternate, and the last one is what the section holds.
TEST_F(Highlighter, ConcurrentWritesKeepEachTextWithItsEntry)
{
    const auto other = Settings();
    constexpr int FLIPS = 2000;
    std::atomic<int> failures{0};
    // With first set, even rounds write false and odd ones true; without it the order is reversed.
    // The two threads thus start with opposite values. Failures are counted in an atomic and
    // judged after the joins.
    auto flip = [&](IQueryHighlighterConfig* settings, bool first) {
        for (int i = 0; i < FLIPS; ++i)
            if (settings->put_UseStemming(((i % 2 == 0) == first) ? VARIANT_FALSE : VARIANT_TRUE) != S_OK)
                ++failures;
    };
    std::thread one(flip, m_Settings.Get(), true);
    std::thread two(flip, other.Get(), false);
    one.join();
    two.join();
    EXPECT_EQ(failures.load(), 0);
    const auto entries = Changes();
    ASSERT_FALSE(entries.empty());
    // The flag starts as true. If the second thread writes first, its true changes nothing, so the
    // first recorded entry is false under any interleaving.
    EXPECT_EQ(entries[0].value, u"false");
    // Two equal neighbours would mean that one thread compared against a text the other had
    // already replaced: comparing, storing and recording have to be one step under concurrency.
    // The number of entries varies from run to run, so it is not checked.
    for (std::size_t i = 1; i < entries.size(); ++i)
        ASSERT_NE(entries[i].value, entries[i - 1].value) << "entry " << i;
    VARIANT_BOOL flag = 0;
    ASSERT_EQ(m_Settings->get_UseStemming(&flag), S_OK);
    EXPECT_EQ(entries.back().value, flag == VARIANT_TRUE ? u"true" : u"false");
}

// The same setup on definitions from which ThreadCount has been cut, so that the value has neither
// an own text nor a default.
class HighlighterWithoutThreadCount : public Highlighter {
protected:
    HighlighterWithoutThreadCount() : Highlighter(Options()) {}
    // Static, because it runs for the base constructor's argument before the object exists. The
    // folder and the file are function-local statics: made once, shared by the cases of this
    // fixture, and kept until the program ends.
    static FakeInstance::Options Options()
    {
        static const Vorsk::Testing::ScratchDirectory folder;
        static const std::string definitions = WithoutThreadCount(folder);
        FakeInstance::Options options;
        options.definitions = definitions;
        return options;
    }
};

TEST_F(HighlighterWithoutThreadCount, AValueNeitherSectionHoldsIsMessage17)
{
    std::int32_t count = 0;
    ClearErrorInfo();
    EXPECT_EQ(m_Settings->get_ThreadCount(&count), KYTOADMIN_E_PROPERTY_DOES_NOT_EXIST);
    EXPECT_EQ(TakeErrorInfo().description, u"The property ThreadCount does not exist.");
    // A value that is within the usual range is refused too: setting does not create a value that
    // the definitions do not know.
    EXPECT_EQ(m_Settings->put_ThreadCount(3), KYTOADMIN_E_PROPERTY_DOES_NOT_EXIST);
    EXPECT_EQ(TakeErrorInfo().description, u"The property ThreadCount does not exist.");
    EXPECT_EQ(ChangeCount(), 0u);
}

// ---- The tags' collection ----

TEST_F(Highlighter, TheTagsAreMadeOnceAndLoadedFromTheInstance)
{
    Configure({{u"0", u"<em>", u"</em>"}, {u"1", u"[", u"]"}});
    const auto tags = Tags(*m_Settings);
    ASSERT_FALSE(tags.IsNull());
    // Five fetches for two tags: the list itself, then two for each tag, its path with a closing
    // slash and without. The order of the tags follows their IDs.
    EXPECT_EQ(Fetches(m_Fake), (std::vector<std::pair<std::uint32_t, std::u16string>>{
                                   {3, TAGS}, {3, TAGS + u"0/"}, {3, TAGS + u"0"}, {3, TAGS + u"1/"}, {3, TAGS + u"1"}}));
    m_Fake.ClearRequests();
    EXPECT_EQ(Tags(*m_Settings).Get(), tags.Get());
    EXPECT_TRUE(m_Fake.Requests().empty());
    EXPECT_EQ(CountOf(*tags), 2);
    VARIANT item;
    VariantInit(&item);
    // The argument is the tag's ID, not a position; the two coincide here, and the removal case
    // below tells them apart.
    ASSERT_EQ(tags->get_Item(1, &item), S_OK);
    const auto second = Held<IHighlightTag>(item);
    EXPECT_EQ(StartOf(*second), u"[");
    EXPECT_EQ(EndOf(*second), u"]");
    EXPECT_EQ(m_Settings->get_HighlightTags(nullptr), E_POINTER);
    EXPECT_EQ(ChangeCount(), 0u);
}

TEST_F(Highlighter, NewTagsTakeTheNextIDAndRecordTheirTexts)
{
    const auto tags = Tags(*m_Settings);
    const auto first = Add(*tags, u"[[", u"]]");
    EXPECT_EQ(IDOf(*first), 0);
    EXPECT_TRUE(TagSection()->SectionExists(u"0"));
    // The section comes first, because the values are recorded under the path it creates; then the
    // start text, then the end text.
    EXPECT_EQ(Changes(), (std::vector<ChangeEntry>{{CREATE_SECTION, u"0", TAGS, u"HighlightTag", u""},
                                                   {SET_VALUE, u"Start", TAGS + u"0/", u"", u"[["},
                                                   {SET_VALUE, u"End", TAGS + u"0/", u"", u"]]"}}));
    // The definition's own texts record nothing.
    std::size_t from = ChangeCount();
    EXPECT_EQ(IDOf(*Add(*tags, u"<b>", u"]]")), 1);
    EXPECT_EQ(Changes(from), (std::vector<ChangeEntry>{{CREATE_SECTION, u"1", TAGS, u"HighlightTag", u""},
                                                       {SET_VALUE, u"End", TAGS + u"1/", u"", u"]]"}}));
    // The next ID is the largest in use plus one. With 0, 1 and 2 in use, removing 2 makes 2 the
    // next ID again; removing 0 leaves 1 and 2, so the next is 3 and the gap at 0 stays.
    EXPECT_EQ(IDOf(*Add(*tags, u"{", u"}")), 2);
    ASSERT_EQ(tags->Remove(2), S_OK);
    EXPECT_EQ(IDOf(*Add(*tags, u"{", u"}")), 2);
    ASSERT_EQ(tags->Remove(0), S_OK);
    EXPECT_EQ(IDOf(*Add(*tags, u"(", u")")), 3);

    // Refused arguments make nothing.
    from = ChangeCount();
    IHighlightTag* added = reinterpret_cast<IHighlightTag*>(this);
    // One refused call: the two texts, whether a result pointer is passed, and the expected code.
    // Empty texts are E_INVALIDARG; null texts and a null result pointer are E_POINTER.
    struct Refused {
        const char16_t* start;
        const char16_t* end;
        bool out;
        HRESULT code;
    };
    for (const Refused& refused : {Refused{u"", u"]", true, E_INVALIDARG}, Refused{u"[", u"", true, E_INVALIDARG},
                                   Refused{nullptr, u"]", true, E_POINTER}, Refused{u"[", nullptr, true, E_POINTER},
                                   Refused{u"[", u"]", false, E_POINTER}}) {
        EXPECT_EQ(tags->Add(Text(refused.start), Text(refused.end), refused.out ? &added : nullptr), refused.code);
    }
    EXPECT_EQ(ChangeCount(), from);
    // The tags 1, 2 and 3 are left from the additions above.
    EXPECT_EQ(CountOf(*tags), 3);
}

TEST_F(Highlighter, TagsAreKeyedByTheNumbersTheirKeysReadAs)
{
    // Given out of order on purpose. Sorted as text the keys would come as 0, 10, 2; the
    // enumeration must give 0, 2, 10.
    Configure({{u"2", u"<i>", u"</i>"}, {u"10", u"<u>", u"</u>"}, {u"0", u"<s>", u"</s>"}});
    const auto tags = Tags(*m_Settings);
    EXPECT_EQ(Enumerated(*tags), (std::vector<std::int32_t>{0, 2, 10}));
    VARIANT item;
    VariantInit(&item);
    // A name is read as a number before the lookup: "010" finds 10, and "abc", which has no
    // digits, reads as 0 and finds tag 0. The empty name is refused outright, even though a tag 0
    // exists.
    ASSERT_EQ(tags->get_ItemByName(Text(u"010"), &item), S_OK);
    EXPECT_EQ(IDOf(*Held<IHighlightTag>(item)), 10);
    ASSERT_EQ(tags->get_ItemByName(Text(u"abc"), &item), S_OK);
    EXPECT_EQ(IDOf(*Held<IHighlightTag>(item)), 0);
    EXPECT_EQ(tags->get_ItemByName(Text(u"3"), &item), E_INVALIDARG);
    EXPECT_EQ(tags->get_ItemByName(Text(u""), &item), E_INVALIDARG);
    EXPECT_EQ(tags->get_ItemByName(nullptr, &item), E_POINTER);
    EXPECT_EQ(tags->get_ItemByName(Text(u"2"), nullptr), E_INVALIDARG);
    // The next ID follows the largest.
    EXPECT_EQ(IDOf(*Add(*tags, u"[", u"]")), 11);
}

TEST_F(Highlighter, RemovalsByIDAndRemoveAllInAscendingOrder)
{
    Configure({{u"0", u"a", u"b"}, {u"1", u"c", u"d"}, {u"2", u"e", u"f"}, {u"10", u"g", u"h"}});
    const auto tags = Tags(*m_Settings);
    VARIANT item;
    VariantInit(&item);
    ASSERT_EQ(tags->get_Item(1, &item), S_OK);
    const auto removed = Held<IHighlightTag>(item);
    ASSERT_EQ(tags->Remove(1), S_OK);
    EXPECT_EQ(Changes(), (std::vector<ChangeEntry>{{REMOVE_SECTION, u"1", TAGS, u"HighlightTag", u""}}));
    EXPECT_FALSE(TagSection()->SectionExists(u"1"));
    // Below the range, just removed, and not there at all: the three are answered alike. That 1
    // fails while 2 and 10 remain shows that items are found by ID and not by position.
    for (const std::int32_t id : {-1, 1, 7}) {
        EXPECT_EQ(tags->get_Item(id, &item), E_INVALIDARG) << id;
        EXPECT_EQ(tags->Remove(id), E_INVALIDARG) << id;
    }
    EXPECT_EQ(tags->get_Item(0, nullptr), E_INVALIDARG);
    // The removed tag answers from its detached section, and still records.
    EXPECT_EQ(StartOf(*removed), u"c");
    EXPECT_EQ(EndOf(*removed), u"d");
    std::size_t from = ChangeCount();
    // The entry still carries the path of the removed section, TAGS + u"1/", after the entry that
    // removed it.
    ASSERT_EQ(removed->put_End(Text(u"D")), S_OK);
    EXPECT_EQ(Changes(from), (std::vector<ChangeEntry>{{SET_VALUE, u"End", TAGS + u"1/", u"", u"D"}}));
    EXPECT_EQ(removed->put_Start(nullptr), E_POINTER);

    from = ChangeCount();
    ASSERT_EQ(tags->RemoveAll(), S_OK);
    EXPECT_EQ(CountOf(*tags), 0);
    // Removal runs in numeric order, with 10 after 2, and leaves one entry per tag.
    EXPECT_EQ(Changes(from), (std::vector<ChangeEntry>{{REMOVE_SECTION, u"0", TAGS, u"HighlightTag", u""},
                                                       {REMOVE_SECTION, u"2", TAGS, u"HighlightTag", u""},
                                                       {REMOVE_SECTION, u"10", TAGS, u"HighlightTag", u""}}));
    std::vector<std::u16string> left;
    TagSection()->EnumSections(left, std::u16string());
    EXPECT_TRUE(left.empty());
    // An empty collection starts again at 0, whatever IDs it had before.
    EXPECT_EQ(IDOf(*Add(*tags, u"[", u"]")), 0);
}

// Two settings objects make two tag collections over one section: the
// second's index has not seen the first's addition, the section has.
TEST_F(Highlighter, TwoCollectionsOverOneSectionNeverMakeOneTagTwice)
{
    Configure({{u"0", u"a", u"b"}});
    const auto other = Settings();
    const auto mine = Tags(*m_Settings);
    const auto theirs = Tags(*other);
    ASSERT_NE(mine.Get(), theirs.Get());
    // This collection now knows 0 and 1. The other still knows just 0, so by its own index its
    // next ID would be 1; it has to see that the section exists and move on to 2.
    EXPECT_EQ(IDOf(*Add(*mine, u"[", u"]")), 1);
    EXPECT_EQ(IDOf(*Add(*theirs, u"{", u"}")), 2);
    // Each collection counts its own view, 0 and 1 here, 0 and 2 there, while the section they
    // share holds three tags.
    EXPECT_EQ(CountOf(*mine), 2);
    EXPECT_EQ(CountOf(*theirs), 2);
    std::vector<std::u16string> sections;
    TagSection()->EnumSections(sections, u"HighlightTag");
    EXPECT_EQ(sections.size(), 3u);
    std::size_t created = 0;
    for (const ChangeEntry& entry : Changes())
        created += entry.action == CREATE_SECTION ? 1 : 0;
    EXPECT_EQ(created, 2u);

    // Concurrent additions through both: every ID once.
    const std::size_t from = ChangeCount();
    constexpr int ADDS = 40;
    std::atomic<int> failures{0};
    auto add = [&](IHighlightTags* tags) {
        for (int i = 0; i < ADDS; ++i) {
            IHighlightTag* tag = nullptr;
            // The threads count their failures instead of asserting, and release the tags
            // themselves, since no smart pointer holds them.
            if (tags->Add(Text(u"<"), Text(u">"), &tag) != S_OK)
                ++failures;
            else
                tag->Release();
        }
    };
    std::thread one(add, mine.Get());
    std::thread two(add, theirs.Get());
    one.join();
    two.join();
    EXPECT_EQ(failures.load(), 0);
    std::set<std::u16string> made;
    for (const ChangeEntry& entry : Changes(from)) {
        if (entry.action == CREATE_SECTION) {
            // insert answers false in `second` when the name was there already, so an ID created
            // twice is reported with its number.
            EXPECT_TRUE(made.insert(entry.name).second) << Utf8(entry.name);
        }
    }
    // 40 additions from each of two threads give 80 different IDs.
    EXPECT_EQ(made.size(), 2u * ADDS);
}

// A tag named by a number holds the key of the next ID: refused, nothing made.
TEST_F(Highlighter, ANewTagWhoseKeyIsTakenIsMessage12)
{
    Configure({{u"0", u"a", u"b"}});
    // The tags' load completes the root's copy with the name.
    m_Fake.WithConfig([](VorskConfig::XMLConfig& config) {
        // Tag 0 gets the name "1" after Configure has connected the root but before the tags are
        // loaded, so the load is what brings the name in.
        SetValues(config.GetSection(u"/Kyto/QueryHighlighter/HighlightTags/0"), {{u"Name", u"1"}});
        config.CommitModifications();
    });
    const auto tags = Tags(*m_Settings);
    VARIANT item;
    VariantInit(&item);
    // The name serves as the key, so "1" finds the tag whose ID is 0.
    ASSERT_EQ(tags->get_ItemByName(Text(u"1"), &item), S_OK);
    EXPECT_EQ(IDOf(*Held<IHighlightTag>(item)), 0);
    IHighlightTag* added = nullptr;
    ClearErrorInfo();
    // The largest ID is 0, so the new tag would take 1, which the named tag occupies as a key. The
    // refusal comes before the section is made: no creation entry and no removal to undo it.
    EXPECT_EQ(tags->Add(Text(u"["), Text(u"]"), &added), KYTOADMIN_E_NAME_ALREADY_USED);
    EXPECT_EQ(TakeErrorInfo().description, u"The name 1 is already used by another object.");
    EXPECT_EQ(added, nullptr);
    EXPECT_EQ(ChangeCount(), 0u);
    EXPECT_FALSE(TagSection()->SectionExists(u"1"));
}

} // namespace KytoAdmin::Testing::HighlighterObjects
