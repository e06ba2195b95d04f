// The collections of a physical index against the fake instance: random
// IDs, the entries of an addition and its undoing, the account lists as
// names over stored identifiers, removal with the sources, and
// invalidation after the root's discard.

#include "AdminObjectModelTestSupport.h"
#include "InstanceTestAccounts.h"

#include "COMCollections.h"
#include "COMPhysicalIndexes.h"
#include "COMSources.h"

#include <KytoAdmin/KytoAdminIndexChildInterfaces.h>
#include <KytoAdmin/KytoAdminIndexInterfaces.h>
#include <KytoAdmin/KytoAdminSourceInterfaces.h>

#include <VorskTestSupport.h>

#include <gtest/gtest.h>

#include <set>

namespace KytoAdmin::Testing::CollectionObjects {

using namespace Platform;
using Tolvan::InstanceMessages;
using Tolvan::Testing::FakeInstance;
using Values = std::vector<std::pair<std::u16string, std::u16string>>;

// Ends with a slash because change entries give the parent path in that form: the values of
// collection 100 are recorded under LIST + "100/".
const std::u16string LIST = u"/Kyto/PhysicalIndexes/2/Collections/";

// The fake's definitions with a collection's description limited to ten
// characters.
std::string ShortDescriptions(const Vorsk::Testing::ScratchDirectory& folder)
{
    std::string text = Vorsk::Testing::ReadFile(FakeInstance::DefaultDefinitions());
    // The search text runs on into the AllowedUsers line to pick out the collection's description
    // among similar ones. It depends on the exact line break and indentation of the definitions
    // file; if that layout changes, the expectation below fails and the text is written out
    // without the limit.
    const std::string from = "<Description default=\"\" type=\"string\"/>\n          <AllowedUsers";
    const std::size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos);
    if (at != std::string::npos)
        text.replace(at, from.size(), "<Description default=\"\" type=\"string\" maxLength=\"10\"/>\n          <AllowedUsers");
    return folder.Create("Definitions.xml", text);
}

// Fixture for one physical index, ID 2, in a fake instance. A test first puts collections into the
// fake with AddCollection, then calls Load, which connects a root and fetches the collections
// through the object model. Draw, when used, comes after Load because it needs the loaded
// collection object.
class Collections : public ::testing::Test {
protected:
    Collections() : m_Fake(Options(m_Folder)) {}

    static FakeInstance::Options Options(const Vorsk::Testing::ScratchDirectory& folder)
    {
        FakeInstance::Options options;
        options.definitions = ShortDescriptions(folder);
        return options;
    }

    void SetUp() override
    {
        // Error information belongs to the thread and could be left over from an earlier test.
        ClearErrorInfo();
        m_Fake.WithConfig([](VorskConfig::XMLConfig& config) {
            const SectionPtr global = config.GetSection(u"/Kyto/Global");
            Ensure(global, u"Schedules");
            const SectionPtr detailed = Ensure(global, u"DetailedTasks");
            for (const char16_t* group : {u"SourceTasks", u"CrawlerTasks", u"IndexTasks"})
                Ensure(detailed, group);
            const SectionPtr index = Ensure(config.GetSection(u"/Kyto/PhysicalIndexes"), u"2", u"PhysicalIndex");
            SetValues(index, {{u"Name", u"Documentation"}});
            // Without the default collection the definitions give an index.
            const SectionPtr collections = Ensure(index, u"Collections");
            // The names are gathered before anything is removed, so the sections are not changed
            // while they are being enumerated.
            std::vector<std::u16string> present;
            collections->EnumSections(present, u"Collection");
            for (const std::u16string& id : present)
                collections->RemoveSection(id);
            config.CommitModifications();
        });
    }
    // Collection `id` of the index 2 in the fake, with its values and
    // `sources` sources (IDs 1, 2, ...); without `withSources` it has no
    // "Sources" section at all.
    void AddCollection(const std::u16string& id, const Values& values, int sources = 0, bool withSources = true)
    {
        m_Fake.WithConfig([&](VorskConfig::XMLConfig& config) {
            // GetSection is given the path without the trailing slash that LIST carries for the
            // change entries.
            const SectionPtr list = config.GetSection(LIST.substr(0, LIST.size() - 1));
            const SectionPtr collection = Ensure(list, id, u"Collection");
            SetValues(collection, values);
            // A new collection may already have this section from the definitions, so leaving it
            // out takes an explicit removal.
            if (collection->SectionExists(u"Sources") && !withSources)
                collection->RemoveSection(u"Sources");
            if (withSources) {
                const SectionPtr container = Ensure(collection, u"Sources");
                for (int source = 1; source <= sources; ++source)
                    SetValues(Ensure(container, Platform::WidenUtf8(std::to_string(source)), u"Source"),
                              {{u"Name", u"Source " + Platform::WidenUtf8(std::to_string(source))},
                               {u"SchemeType", u"files"}});
            }
            config.CommitModifications();
        });
    }
    // A connected root and the index's collections.
    void Load()
    {
        // Walks the same way a client would: root, physical indexes, index 2, its collections. The
        // pointers are kept in the fixture so that they outlive this method.
        m_Admin = MakeRoot();
        ASSERT_EQ(ConnectRoot(*m_Admin, m_Fake.Name()), S_OK);
        IDispatch* indexes = nullptr;
        ASSERT_EQ(m_Admin->get_PhysicalIndexes(&indexes), S_OK);
        const auto all = Face<IPhysicalIndexes>(indexes);
        VARIANT item;
        VariantInit(&item);
        ASSERT_EQ(all->get_Item(2, &item), S_OK);
        m_Index = Held<IPhysicalIndex>(item);
        IDispatch* collections = nullptr;
        ASSERT_EQ(m_Index->get_Collections(&collections), S_OK);
        m_Collections = Face<ICollections>(collections);
        ASSERT_FALSE(m_Collections.IsNull());
        // Getting here may itself have recorded changes and sent requests. Both logs are emptied
        // so that a test's expected entries and counts start from zero.
        RootOf(m_Admin).PendingChanges()->Clear();
        m_Fake.ClearRequests();
    }
    // The cast reaches members the COM interface does not offer, such as SetRandomSource and
    // Section.
    COMCollections& Typed() const { return *static_cast<COMCollections*>(m_Collections.Get()); }
    Vorsk::SmartPtr<ICollection> ByName(const char16_t* name) const
    {
        VARIANT item;
        VariantInit(&item);
        EXPECT_EQ(m_Collections->get_ItemByName(Text(name), &item), S_OK);
        return Held<ICollection>(item);
    }
    std::int32_t Count() const
    {
        // Starting from -1 keeps an output that was never written from passing as a count of zero.
        std::int32_t count = -1;
        EXPECT_EQ(m_Collections->get_Count(&count), S_OK);
        return count;
    }
    static std::int32_t IDOf(ICollection& collection)
    {
        std::int32_t id = -1;
        EXPECT_EQ(collection.get_ID(&id), S_OK);
        return id;
    }
    std::vector<ChangeEntry> Changes(std::size_t from = 0) const
    {
        // With `from` set to an earlier ChangeCount, only the entries recorded since then are
        // compared.
        return ChangeEntries(RootOf(m_Admin).PendingChanges(), from);
    }
    std::size_t ChangeCount() const { return RootOf(m_Admin).PendingChanges()->GetChanges().size(); }
    // A script-like draw of the C library's numbers.
    void Draw(std::vector<std::int32_t> numbers)
    {
        m_Draws = std::move(numbers);
        m_Next = 0;
        // The function reads the fixture's list through `this`, and m_Next counts the numbers
        // used. at() throws when the list runs out, so one draw more than a test planned cannot go
        // unnoticed.
        Typed().SetRandomSource([this] { return m_Draws.at(m_Next++); });
    }

    // The order of these members matters. The folder must exist before m_Fake is built, because
    // the fake's options write the definitions file into it. Destruction runs in reverse, so the
    // object pointers are released before the fake instance goes away.
    Vorsk::Testing::ScratchDirectory m_Folder;
    FakeInstance m_Fake;
    Vorsk::SmartPtr<IAdmin> m_Admin;
    Vorsk::SmartPtr<IPhysicalIndex> m_Index;
    Vorsk::SmartPtr<ICollections> m_Collections;
    std::vector<std::int32_t> m_Draws;
    std::size_t m_Next = 0;
};

// ---- IDs ----

TEST_F(Collections, RandomIDsAreDrawnAgainWhileNegativeOrInUse)
{
    Load();
    // 0 gives -1, the second 5 gives the 4 the first one took.
    Draw({0, 5, 5, 9});
    ICollection* added = nullptr;
    ASSERT_EQ(m_Collections->Add(Text(u"First"), Text(u""), &added), S_OK);
    EXPECT_EQ(IDOf(*added), 4);
    added->Release();
    ASSERT_EQ(m_Collections->Add(Text(u"Second"), Text(u""), &added), S_OK);
    EXPECT_EQ(IDOf(*added), 8);
    added->Release();
    // Each addition used two numbers: 0 and 5 for the first, 5 and 9 for the second.
    EXPECT_EQ(m_Next, 4u);

    // The library's own generator: IDs in range, each once.
    Typed().SetRandomSource({});
    // The set starts with the two IDs already given out, so insert also reports a clash with
    // those, not just one among the twenty new ones. The count at the end is therefore 2 + 20 =
    // 22.
    std::set<std::int32_t> ids{4, 8};
    for (int i = 0; i < 20; ++i) {
        ASSERT_EQ(m_Collections->Add(Text(u"Drawn " + Platform::WidenUtf8(std::to_string(i))), Text(u""), &added),
                  S_OK);
        const std::int32_t id = IDOf(*added);
        added->Release();
        EXPECT_GE(id, 0);
        EXPECT_LE(id, 32766);
        EXPECT_TRUE(ids.insert(id).second) << id;
    }
    EXPECT_EQ(Count(), 22);
}

// ChooseRandomID is static and works on a plain map, so this test needs neither the fake instance
// nor the fixture.
TEST(CollectionRandomIDs, ABoundedDrawSettlesForTheLowestFreeID)
{
    using Template = COMCollections;
    std::map<std::int32_t, std::u16string> taken{{0, u"a"}, {1, u"b"}, {3, u"c"}};
    std::int32_t draws = 0;
    // Always 1, whose ID 0 is taken: the draws end, the lowest free is 2.
    EXPECT_EQ(Template::ChooseRandomID(
                  [&] {
                      ++draws;
                      return 1;
                  },
                  taken),
              2);
    // The source was asked exactly RANDOM_DRAWS times before the search for a free ID took over.
    EXPECT_EQ(draws, Template::RANDOM_DRAWS);
    // Every ID of the range taken: E_FAIL, not a draw for ever.
    for (std::int32_t id = 0; id <= Template::LARGEST_RANDOM_ID; ++id)
        taken[id] = u"x";
    EXPECT_EQ(CodeOf([&] { Template::ChooseRandomID([] { return 7; }, taken); }), E_FAIL);
    // This leaves 32766 as the one gap. A draw of 32767 gives 32767 - 1 = 32766, the upper end of
    // the range, so it is found by drawing.
    taken.erase(32766);
    EXPECT_EQ(Template::ChooseRandomID([] { return 32767; }, taken), 32766);
}

// ---- Adding ----

TEST_F(Collections, AnAddRecordsItsSectionNameDescriptionAndSources)
{
    AddCollection(u"1", {{u"Name", u"Default"}});
    Load();
    // A non-null starting value that does not point to a collection. It must not be used before
    // the first successful Add below has replaced it.
    ICollection* added = reinterpret_cast<ICollection*>(this);
    EXPECT_EQ(m_Collections->Add(Text(u""), Text(u"x"), &added), KYTOADMIN_E_MISSING_NAME);
    ClearErrorInfo();
    // The existing collection is called "Default"; the match ignores letter case, while the
    // message repeats the name as the caller wrote it.
    EXPECT_EQ(m_Collections->Add(Text(u"DEFAULT"), Text(u"x"), &added), KYTOADMIN_E_NAME_ALREADY_USED);
    EXPECT_EQ(TakeErrorInfo().description, u"The name DEFAULT is already used by another object.");
    EXPECT_EQ(m_Collections->Add(nullptr, Text(u"x"), &added), E_POINTER);
    EXPECT_EQ(m_Collections->Add(Text(u"Docs"), nullptr, &added), E_POINTER);
    EXPECT_EQ(m_Collections->Add(Text(u"Docs"), Text(u"x"), nullptr), E_POINTER);
    // Each refusal above came before anything was made: no entry was recorded and the one existing
    // collection is still alone.
    EXPECT_EQ(ChangeCount(), 0u);
    EXPECT_EQ(Count(), 1);

    // An ID is the drawn number less one, so these give the collections 100 and 201.
    Draw({101, 202});
    ASSERT_EQ(m_Collections->Add(Text(u"Docs"), Text(u"Manuals"), &added), S_OK);
    const Vorsk::SmartPtr<ICollection> docs(added, false);
    // The order is part of the expectation: the section has to be created before values can be set
    // in it. The sources section is recorded although the caller never asked for it.
    EXPECT_EQ(Changes(), (std::vector<ChangeEntry>{{CREATE_SECTION, u"100", LIST, u"Collection", u""},
                                                   {SET_VALUE, u"Name", LIST + u"100/", u"", u"Docs"},
                                                   {SET_VALUE, u"Description", LIST + u"100/", u"", u"Manuals"},
                                                   {CREATE_SECTION, u"Sources", LIST + u"100/", u"", u""}}));
    // The addition already made the sources section, so reading the property finds it, empty, and
    // the number of changes stays at four.
    IDispatch* sources = nullptr;
    ASSERT_EQ(docs->get_Sources(&sources), S_OK);
    std::int32_t count = -1;
    EXPECT_EQ(Face<ISources>(sources)->get_Count(&count), S_OK);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(ChangeCount(), 4u);
    // The default description records nothing.
    ASSERT_EQ(m_Collections->Add(Text(u"Plain"), Text(u""), &added), S_OK);
    added->Release();
    EXPECT_EQ(Changes(4), (std::vector<ChangeEntry>{{CREATE_SECTION, u"201", LIST, u"Collection", u""},
                                                    {SET_VALUE, u"Name", LIST + u"201/", u"", u"Plain"},
                                                    {CREATE_SECTION, u"Sources", LIST + u"201/", u"", u""}}));
    // By name in any case.
    EXPECT_EQ(IDOf(*ByName(u"DOCS")), 100);
    EXPECT_EQ(IDOf(*ByName(u"plain")), 201);
}

// The fixture's definitions allow ten characters for a description and this one has nineteen. The
// refusal therefore comes late, after the section has been created and named, which is what makes
// the undoing visible.
TEST_F(Collections, ADescriptionTheValueRefusesTakesTheCollectionBack)
{
    Load();
    Draw({8});
    ClearErrorInfo();
    ICollection* added = nullptr;
    EXPECT_EQ(m_Collections->Add(Text(u"Docs"), Text(u"Far too long a text"), &added), E_INVALIDARG);
    EXPECT_EQ(TakeErrorInfo().description, u"The value Far too long a text is invalid.");
    EXPECT_EQ(added, nullptr);
    // The undoing does not erase the earlier entries; it adds a removal after them. The refused
    // description has no entry, and the sources section needs no removal of its own because it
    // goes with its parent.
    EXPECT_EQ(Changes(), (std::vector<ChangeEntry>{{CREATE_SECTION, u"7", LIST, u"Collection", u""},
                                                   {SET_VALUE, u"Name", LIST + u"7/", u"", u"Docs"},
                                                   {CREATE_SECTION, u"Sources", LIST + u"7/", u"", u""},
                                                   {REMOVE_SECTION, u"7", LIST, u"Collection", u""}}));
    EXPECT_EQ(Count(), 0);
    EXPECT_FALSE(Typed().Section()->SectionExists(u"7"));
    // The name and the ID are free again.
    Draw({8});
    ASSERT_EQ(m_Collections->Add(Text(u"Docs"), Text(u"Short"), &added), S_OK);
    EXPECT_EQ(IDOf(*added), 7);
    added->Release();
}

// ---- Values ----

TEST_F(Collections, NameAndDescriptionAreDedicatedOnceUsedTheAccountsNever)
{
    AddCollection(u"3", {{u"Name", u"Docs"}, {u"Description", u"Old"}});
    Load();
    const auto docs = ByName(u"docs");
    VARIANT value;
    VariantInit(&value);
    // Name is still open to the general accessor here because its own property has not been used
    // on this object.
    ASSERT_EQ(docs->GetAdvancedProperty(Text(u"Name"), &value), S_OK);
    VariantClear(&value);
    // Written, not read: dedicated all the same.
    ASSERT_EQ(docs->put_Name(Text(u"Guides")), S_OK);
    ClearErrorInfo();
    EXPECT_EQ(docs->GetAdvancedProperty(Text(u"Name"), &value), E_FAIL);
    EXPECT_EQ(TakeErrorInfo().description, u"Use the property Name on the object instead.");
    BSTR shown = nullptr;
    // Reading the accounts through their property does not close the general accessor to them, as
    // the next call shows. Description is still open as well, until get_Description is called
    // further down.
    ASSERT_EQ(docs->get_AllowedUsers(&shown), S_OK);
    Take(shown);
    ASSERT_EQ(docs->GetAdvancedProperty(Text(u"AllowedUsers"), &value), S_OK);
    VariantClear(&value);
    ASSERT_EQ(docs->GetAdvancedProperty(Text(u"Description"), &value), S_OK);
    VariantClear(&value);
    ASSERT_EQ(docs->get_Description(&shown), S_OK);
    EXPECT_EQ(Take(shown), u"Old");
    // Reading the description was enough to dedicate it, and the refusal covers writing as well as
    // reading.
    EXPECT_EQ(docs->SetAdvancedProperty(Text(u"Description"), value), E_FAIL);
    // No re-keying: the collection knows it by its old name.
    VARIANT item;
    VariantInit(&item);
    EXPECT_EQ(m_Collections->get_ItemByName(Text(u"Guides"), &item), E_INVALIDARG);
    EXPECT_EQ(IDOf(*ByName(u"Docs")), 3);
    // The rename is the only change recorded: the reads and the refused calls left no entry.
    EXPECT_EQ(Changes(), (std::vector<ChangeEntry>{{SET_VALUE, u"Name", LIST + u"3/", u"", u"Guides"}}));
}

TEST_F(Collections, AccountsAreShownAsNamesAndStoredAsIdentifiers)
{
    // Supplies the accounts this test names, and is declared first so that it is in place before
    // any name is looked up and until the test ends.
    const Tolvan::Testing::TestAccountFiles accounts;
    AddCollection(u"3", {{u"Name", u"Docs"}});
    Load();
    const auto docs = ByName(u"Docs");
    ASSERT_EQ(docs->put_AllowedUsers(Text(u"jdoe;staff")), S_OK) << Utf8(TakeErrorInfo().description);
    ASSERT_EQ(ChangeCount(), 1u);
    const ChangeEntry entry = Changes()[0];
    EXPECT_EQ(entry.name, u"AllowedUsers");
    EXPECT_EQ(entry.path, LIST + u"3/");
    // S-1-22-1 is the identifier range for Unix users and S-1-22-2 the one for Unix groups, so the
    // list must hold user 1000 and group 1500, and not the name that was typed in.
    EXPECT_NE(entry.value.find(u"S-1-22-1-1000"), std::u16string::npos) << Utf8(entry.value);
    EXPECT_NE(entry.value.find(u"S-1-22-2-1500"), std::u16string::npos) << Utf8(entry.value);
    EXPECT_EQ(entry.value.find(u"jdoe"), std::u16string::npos) << Utf8(entry.value);
    const SectionPtr section = Typed().Section()->GetSection(u"3");
    // The section and the change entry must hold the same text, so that what is sent to the
    // instance later matches what is read here.
    EXPECT_EQ(section->GetConstValue(u"AllowedUsers")->WSValue(), entry.value);
    BSTR shown = nullptr;
    ASSERT_EQ(docs->get_AllowedUsers(&shown), S_OK);
    const std::u16string display = Take(shown);
    EXPECT_NE(display.find(u"jdoe"), std::u16string::npos) << Utf8(display);
    EXPECT_NE(display.find(u"staff"), std::u16string::npos) << Utf8(display);

    // An unknown account: its text, and the stored list as it was.
    ClearErrorInfo();
    // The first account is valid, but one unknown name refuses the whole list: nothing is stored
    // in part.
    EXPECT_EQ(docs->put_AllowedUsers(Text(u"jdoe;nobody-here")), E_INVALIDARG);
    const ErrorRecord refused = TakeErrorInfo();
    EXPECT_NE(refused.description.find(u"nobody-here"), std::u16string::npos) << Utf8(refused.description);
    EXPECT_EQ(section->GetConstValue(u"AllowedUsers")->WSValue(), entry.value);
    ASSERT_EQ(docs->get_AllowedUsers(&shown), S_OK);
    EXPECT_EQ(Take(shown), display);
    // The literal is a\b\c, with two separators, which is no valid account name. The denied list
    // stays empty.
    EXPECT_EQ(docs->put_DeniedUsers(Text(u"a\\b\\c")), E_INVALIDARG);
    EXPECT_EQ(section->GetConstValue(u"DeniedUsers")->WSValue(), u"");
    EXPECT_EQ(docs->put_DeniedUsers(nullptr), E_POINTER);
    EXPECT_EQ(ChangeCount(), 1u);

    // The shown text written back records again: it differs from the
    // stored identifiers it converts to (as designed).
    ASSERT_EQ(docs->put_AllowedUsers(Text(display)), S_OK) << Utf8(TakeErrorInfo().description);
    EXPECT_EQ(ChangeCount(), 2u);
    // The entry count rose, yet the stored text is the same as before: the displayed form converts
    // back to the same identifiers.
    EXPECT_EQ(section->GetConstValue(u"AllowedUsers")->WSValue(), entry.value);
    ASSERT_EQ(docs->put_DeniedUsers(Text(u"admin")), S_OK);
    EXPECT_EQ(ChangeCount(), 3u);
    ASSERT_EQ(docs->get_DeniedUsers(&shown), S_OK);
    EXPECT_NE(Take(shown).find(u"admin"), std::u16string::npos);
}

TEST_F(Collections, AccountsThatCannotBeShownAreUnexpected)
{
    const Tolvan::Testing::TestAccountFiles accounts;
    AddCollection(u"3", {{u"Name", u"Docs"}});
    Load();
    const auto docs = ByName(u"Docs");
    const SectionPtr section = static_cast<COMCollection*>(docs.Get())->Section();
    // An identifier no account has, as the instance may have stored it.
    *section->GetValue(u"DeniedUsers") = std::u16string(u"S-1-22-1-4242");
    // It has no name to show: its own text, after the bar that ends a
    // name; no failure.
    BSTR shown = nullptr;
    ASSERT_EQ(docs->get_DeniedUsers(&shown), S_OK);
    EXPECT_EQ(Take(shown), u"|S-1-22-1-4242");
    // A value the section lacks, with nothing to inherit it from.
    section->RemoveValue(u"AllowedUsers");
    // Confirms the premise of the next calls: the value must not be found through inheritance
    // either, or the read would succeed.
    ASSERT_FALSE(section->ValueExists(u"AllowedUsers", true));
    ClearErrorInfo();
    EXPECT_EQ(docs->get_AllowedUsers(&shown), E_UNEXPECTED);
    EXPECT_FALSE(TakeErrorInfo().present);
    // The account exists, so the failure comes from the missing value and not from the name.
    // Reading and writing answer this state with different codes.
    EXPECT_EQ(docs->put_AllowedUsers(Text(u"jdoe")), KYTOADMIN_E_PROPERTY_DOES_NOT_EXIST);
    EXPECT_EQ(ChangeCount(), 0u);
}

// ---- Removing ----

TEST_F(Collections, ARemovedCollectionTakesItsSourcesWithIt)
{
    AddCollection(u"1", {{u"Name", u"Bare"}}, 0, false);
    AddCollection(u"3", {{u"Name", u"Full"}}, 2);
    Load();
    ASSERT_EQ(Count(), 2);
    const auto bare = ByName(u"Bare");
    ASSERT_EQ(m_Collections->Remove(1), S_OK) << Utf8(TakeErrorInfo().description);
    // Collection 1 was stored without a sources section. Removing it goes through its sources,
    // which makes the missing section first, so a creation is recorded just before the removal.
    EXPECT_EQ(Changes(), (std::vector<ChangeEntry>{{CREATE_SECTION, u"Sources", LIST + u"1/", u"", u""},
                                                   {REMOVE_SECTION, u"1", LIST, u"Collection", u""}}));
    VARIANT item;
    VariantInit(&item);
    EXPECT_EQ(m_Collections->get_Item(1, &item), E_INVALIDARG);
    EXPECT_EQ(Count(), 1);
    // The removed object answers from its detached copy.
    BSTR name = nullptr;
    ASSERT_EQ(bare->get_Name(&name), S_OK);
    EXPECT_EQ(Take(name), u"Bare");

    const std::size_t from = ChangeCount();
    ASSERT_EQ(m_Collections->Remove(3), S_OK) << Utf8(TakeErrorInfo().description);
    // The sources go first, in ID order, each with its own entry under the collection's path, and
    // the collection's own section goes last.
    EXPECT_EQ(Changes(from), (std::vector<ChangeEntry>{{REMOVE_SECTION, u"1", LIST + u"3/Sources/", u"Source", u""},
                                                       {REMOVE_SECTION, u"2", LIST + u"3/Sources/", u"Source", u""},
                                                       {REMOVE_SECTION, u"3", LIST, u"Collection", u""}}));
    EXPECT_EQ(Count(), 0);
    // An ID that was just removed and one that can never be given out get the same answer.
    EXPECT_EQ(m_Collections->Remove(3), E_INVALIDARG);
    EXPECT_EQ(m_Collections->Remove(-1), E_INVALIDARG);
    // The sources asked the instance nothing but their own sections.
    EXPECT_EQ(m_Fake.RequestCount(InstanceMessages::ChangeConfig), 0u);
}

TEST_F(Collections, RemoveAllGoesInIDOrder)
{
    // The higher ID is stored first, so the expected order 4, 9 cannot come from the order of
    // insertion. Collection 9 has an empty sources section, which adds no entry.
    AddCollection(u"9", {{u"Name", u"Nine"}});
    AddCollection(u"4", {{u"Name", u"Four"}}, 1);
    Load();
    ASSERT_EQ(m_Collections->RemoveAll(), S_OK);
    const auto entries = Changes();
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[0], (ChangeEntry{REMOVE_SECTION, u"1", LIST + u"4/Sources/", u"Source", u""}));
    EXPECT_EQ(entries[1], (ChangeEntry{REMOVE_SECTION, u"4", LIST, u"Collection", u""}));
    EXPECT_EQ(entries[2], (ChangeEntry{REMOVE_SECTION, u"9", LIST, u"Collection", u""}));
    EXPECT_EQ(Count(), 0);
}

// ---- After the root's discard ----

TEST_F(Collections, AfterADiscardAHeldCollectionHandsOutItsEmptiedSources)
{
    AddCollection(u"3", {{u"Name", u"Full"}}, 2);
    Load();
    const auto full = ByName(u"Full");
    // The sources and one source are fetched before the discard, because the test is about objects
    // a client still holds when the root drops its changes.
    IDispatch* first = nullptr;
    ASSERT_EQ(full->get_Sources(&first), S_OK);
    const auto sources = Face<ISources>(first);
    std::int32_t count = -1;
    ASSERT_EQ(sources->get_Count(&count), S_OK);
    EXPECT_EQ(count, 2);
    VARIANT item;
    VariantInit(&item);
    ASSERT_EQ(sources->get_Item(1, &item), S_OK);
    const auto source = Held<ISource>(item);

    ASSERT_EQ(m_Admin->DiscardChanges(), S_OK);
    ClearErrorInfo();
    BSTR name = nullptr;
    EXPECT_EQ(full->get_Name(&name), KYTOADMIN_E_OBJECT_INVALID);
    EXPECT_EQ(TakeErrorInfo().description, u"The object is invalid.");
    EXPECT_EQ(full->get_AllowedUsers(&name), KYTOADMIN_E_OBJECT_INVALID);
    EXPECT_EQ(source->get_Name(&name), KYTOADMIN_E_OBJECT_INVALID);
    IDispatch* again = nullptr;
    // The held collection refuses its values but still hands out its child, and it is the same
    // object as before, now emptied rather than replaced by a new one.
    ASSERT_EQ(full->get_Sources(&again), S_OK);
    EXPECT_EQ(Face<ISources>(again).Get(), sources.Get());
    ASSERT_EQ(sources->get_Count(&count), S_OK);
    EXPECT_EQ(count, 0);
    // ID 3 existed before the discard, yet the answer is that the object is invalid, not that the
    // ID is unknown. The count still works and gives zero, while an addition is refused like the
    // item.
    EXPECT_EQ(m_Collections->get_Item(3, &item), KYTOADMIN_E_OBJECT_INVALID);
    EXPECT_EQ(m_Collections->get_Count(&count), S_OK);
    EXPECT_EQ(count, 0);
    ICollection* added = nullptr;
    EXPECT_EQ(m_Collections->Add(Text(u"Late"), Text(u""), &added), KYTOADMIN_E_OBJECT_INVALID);
}

} // namespace KytoAdmin::Testing::CollectionObjects
