// The element and collection templates against the fake instance: loads
// from an existing container and from defaults, keys and IDs, adding and
// removing with their change entries, invalidation, applied changes, load
// failures and enumeration while the collection changes.

#include "AdminTemplatesTestSupport.h"
#include "FakeInstance.h"

#include <InstanceHelper/ConfigSectionRecords.h>
#include <InstanceHelper/InstanceMessages.h>

#include <VorskCore/VorskUtilities.h>

#include <VorskSoak.h>
#include <VorskTestSupport.h>

#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <thread>

namespace KytoAdmin::Testing {
namespace {

using namespace Platform;
using Tolvan::InstanceMessages;
using Tolvan::Testing::FakeInstance;
using Change = Tolvan::RequestChangeConfig::ChangeConfig;
using Action = Tolvan::RequestChangeConfig::ChangeConfigAction;

// The container path without a trailing slash. Configure passes it to the fake's own
// configuration, and the requests and change entries in the tests repeat it with slashes and IDs
// appended.
const std::u16string CONTAINER = u"/Kyto/PhysicalIndexes";

class Templates : public ::testing::Test {
protected:
    // The recorded hooks are a global list and outlive a test, so draining them here keeps one
    // test's leftovers out of the next one's exact comparisons. The error info is cleared for the
    // same reason.
    void SetUp() override
    {
        TakeHooks();
        ClearErrorInfo();
    }

    // Physical indexes in the fake's configuration: ID and name (empty: none
    // given), and a value of the container.
    void Configure(const std::vector<std::pair<std::u16string, std::u16string>>& indexes)
    {
        // The container ends up with exactly the given indexes: missing ones are created, existing
        // ones renamed and the others removed. A second call in one test therefore replaces the
        // first setup. With an empty list no index is left, only "Other" and "Shared".
        m_Fake.WithConfig([&](VorskConfig::XMLConfig& config) {
            const SectionPtr container = config.GetSection(CONTAINER);
            std::set<std::u16string> wanted;
            for (const auto& [id, name] : indexes) {
                // The first one brings the definitions' default instance.
                const SectionPtr index = container->SectionExists(id) ? container->GetSection(id)
                                                                      : container->CreateSection(id, u"PhysicalIndex");
                *index->GetValue(u"Name") = name;
                wanted.insert(id);
            }
            // The IDs are collected first and removed afterwards, so the container is not changed
            // while it is being enumerated. The pass also takes away the default instance that a
            // creation above may have brought along, unless its ID was asked for.
            std::vector<std::u16string> present;
            container->EnumSections(present, u"PhysicalIndex");
            for (const std::u16string& id : present)
                if (wanted.count(id) == 0)
                    container->RemoveSection(id);
            // A subsection without the element type, which the collection must neither load nor
            // remove. The checks here and below let Configure run twice in a test without creating
            // anything a second time.
            if (!container->SectionExists(u"Other"))
                container->CreateSection(u"Other", std::u16string());
            if (!container->ValueExists(u"Shared", false))
                container->CreateValue(u"Shared", u"from the container");
            config.CommitModifications();
        });
    }
    // Call this after Configure, and again after each later Configure, because the root section
    // used by Load is fetched here. It replaces the connection and the root but leaves m_Changes
    // alone, so entries from before stay until they are cleared.
    void Connect()
    {
        m_Connection = new InstanceConnection(".", m_Fake.Name(), false, u"templates");
        // The lock covers the direct use of the pipe and is held to the end of the method.
        InstanceConnectionLock lock(*m_Connection);
        Tolvan::ResultRetrieveConfigSection root;
        SendRequestRetrieveConfigSection(u"/", *m_Connection->GetPipe(), root);
        m_Root = root.Section();
        // Forgets the fetch of the root, so that Fetches() starts with the first request made by
        // the collection itself.
        m_Fake.ClearRequests();
    }
    // A collection loaded over the container (from its defaults with `isNew`).
    Vorsk::SmartPtr<TestElements> Load(bool isNew = false, HRESULT expected = S_OK)
    {
        TestElements* created = nullptr;
        EXPECT_EQ(TestElements::CreateInstance(&created), S_OK);
        // With false the pointer takes over the reference from CreateInstance instead of adding
        // one. The same form is used below for references handed out by Item, ByName and Add.
        Vorsk::SmartPtr<TestElements> collection(created, false);
        EXPECT_EQ(CodeOf([&] {
                      collection->Load(m_Root->GetSection(u"PhysicalIndexes"), isNew, u"PhysicalIndex", nullptr,
                                       m_Connection, m_Changes);
                  }),
                  expected);
        return collection;
    }
    // Gives a null pointer when the call fails, so callers test IsNull() before they dereference
    // it. The reference in the VARIANT passes to the smart pointer; a VariantClear here as well
    // would release it twice.
    static Vorsk::SmartPtr<ITestElement> Item(TestElements& collection, std::int32_t id)
    {
        VARIANT item;
        VariantInit(&item);
        if (collection.get_Item(id, &item) != S_OK)
            return {};
        // The cast relies on pdispVal having been filled from an ITestElement, which derives from
        // IDispatch.
        return Vorsk::SmartPtr<ITestElement>(static_cast<ITestElement*>(item.pdispVal), false);
    }
    static Vorsk::SmartPtr<ITestElement> ByName(TestElements& collection, const char16_t* name)
    {
        VARIANT item;
        VariantInit(&item);
        if (collection.get_ItemByName(Text(name), &item) != S_OK)
            return {};
        return Vorsk::SmartPtr<ITestElement>(static_cast<ITestElement*>(item.pdispVal), false);
    }
    static std::int32_t Count(TestElements& collection)
    {
        // Starts at -1, which no real count equals, so a call that leaves the value alone cannot
        // pass for an empty collection.
        std::int32_t count = -1;
        EXPECT_EQ(collection.get_Count(&count), S_OK);
        return count;
    }
    static std::u16string NameOf(ITestElement& element)
    {
        BSTR name = nullptr;
        EXPECT_EQ(element.get_Name(&name), S_OK);
        return Take(name);
    }
    static std::int32_t IDOf(ITestElement& element)
    {
        std::int32_t id = -1;
        EXPECT_EQ(element.get_ID(&id), S_OK);
        return id;
    }
    // Lists the section requests in the order they were sent, as code and path: 3 asks for a
    // configured section, 4 for defaults and instances. Requests with other codes are left out, so
    // tests can compare the whole list.
    std::vector<std::pair<std::uint32_t, std::u16string>> Fetches() const
    {
        std::vector<std::pair<std::uint32_t, std::u16string>> fetches;
        for (const auto& request : m_Fake.Requests()) {
            if (request.code == 3)
                fetches.emplace_back(3, request.Record<Tolvan::RequestRetrieveConfigSection>().GetSection());
            else if (request.code == 4)
                fetches.emplace_back(4, request.Record<Tolvan::RequestRetrieveDefaultsAndInstances>().GetSection());
        }
        return fetches;
    }
    const std::vector<Change>& Changes() const { return m_Changes->GetChanges(); }

    FakeInstance m_Fake;
    InstanceConnectionPtr m_Connection;
    SectionPtr m_Root;
    // Shared by all collections a test loads. It is not reset by Connect or Load, so a test that
    // counts entries after an earlier step has to clear it first.
    ChangeRequestPtr m_Changes{new Tolvan::RequestChangeConfig};
};

// Pins the exact traffic of a load: one request for the container, then two for each element, the
// first with a trailing slash and the second without. Three elements make 1 + 2 * 3 = 7 requests,
// in the order of their IDs.
TEST_F(Templates, LoadsAnExistingContainerAndEveryElementTwice)
{
    Configure({{u"0", u"Alpha"}, {u"1", u"beta"}, {u"5", u"Gamma"}});
    Connect();
    const auto collection = Load();
    const std::vector<std::pair<std::uint32_t, std::u16string>> expected{
        {3, u"/Kyto/PhysicalIndexes/"},
        {3, u"/Kyto/PhysicalIndexes/0/"}, {3, u"/Kyto/PhysicalIndexes/0"},
        {3, u"/Kyto/PhysicalIndexes/1/"}, {3, u"/Kyto/PhysicalIndexes/1"},
        {3, u"/Kyto/PhysicalIndexes/5/"}, {3, u"/Kyto/PhysicalIndexes/5"},
    };
    EXPECT_EQ(Fetches(), expected);
    // The subsection of another type is ignored.
    EXPECT_EQ(Count(*collection), 3);
    EXPECT_EQ(collection->IDs().size(), 3u);
    // The container's values reach each element section, with no entry.
    for (const std::int32_t id : {0, 1, 5}) {
        const auto element = Item(*collection, id);
        ASSERT_FALSE(element.IsNull()) << id;
        EXPECT_EQ(IDOf(*element), id);
        // Builds the section name from a single digit, so it works for IDs 0 to 9 only.
        const SectionPtr section =
            collection->Section()->GetSection(std::u16string(1, static_cast<char16_t>(u'0' + id)));
        EXPECT_TRUE(section->ValueExists(u"Shared", false)) << id;
    }
    EXPECT_TRUE(Changes().empty());
    EXPECT_EQ(NameOf(*Item(*collection, 1)), u"beta");
}

// The configured container holds no index at all, so the one element found here can only come from
// the defaults. Two requests are expected, one for the container and one for that element, and
// none of them has code 3.
TEST_F(Templates, LoadsFromDefaults)
{
    Configure({});
    Connect();
    const auto collection = Load(true);
    const auto fetches = Fetches();
    ASSERT_GE(fetches.size(), 1u);
    EXPECT_EQ(fetches[0], (std::pair<std::uint32_t, std::u16string>(4, m_Root->GetSection(u"PhysicalIndexes")->DefaultPath())));
    // The definitions' default instance: physical index 1, "Main", every
    // fetch of the defaults.
    EXPECT_EQ(Count(*collection), 1);
    const auto main = ByName(*collection, u"main");
    ASSERT_FALSE(main.IsNull());
    EXPECT_EQ(IDOf(*main), 1);
    for (const auto& fetch : fetches)
        EXPECT_EQ(fetch.first, 4u) << Utf8(fetch.second);
    EXPECT_EQ(fetches.size(), 2u);
}

// Four sections give three elements. "Twin" and "TWIN" are one key, because keys ignore case, and
// 9 is loaded after 8 and takes the key over. The ID map still holds both 8 and 9, so its size can
// exceed the count of elements.
TEST_F(Templates, KeysAreNamesWithoutCaseOrSectionNames)
{
    Configure({{u"0", u"Alpha"}, {u"7", u""}, {u"8", u"Twin"}, {u"9", u"TWIN"}});
    Connect();
    const auto collection = Load();
    EXPECT_FALSE(ByName(*collection, u"ALPHA").IsNull());
    EXPECT_FALSE(ByName(*collection, u"alpha").IsNull());
    // Without a name of its own: its section name.
    const auto unnamed = ByName(*collection, u"7");
    // An empty "Name" counts as no name, so the key is the section name "7".
    ASSERT_FALSE(unnamed.IsNull());
    EXPECT_EQ(IDOf(*unnamed), 7);
    // Two sections named alike: one element, bound to the later, reached
    // by both IDs.
    EXPECT_EQ(Count(*collection), 3);
    const auto first = Item(*collection, 8);
    const auto second = Item(*collection, 9);
    ASSERT_FALSE(first.IsNull());
    EXPECT_EQ(first.Get(), second.Get());
    EXPECT_EQ(IDOf(*first), 9);
    EXPECT_TRUE(Vorsk::WNoCase::IsEqual(collection->IDs().at(8), u"twin"));
    EXPECT_TRUE(Vorsk::WNoCase::IsEqual(collection->IDs().at(9), u"twin"));
}

// The next sequential ID is the largest one in use plus one, or 0 in an empty collection. With 0,
// 1 and 5 present it is 6: the gap at 2 is not filled.
TEST_F(Templates, SequentialIDsAndTheEntriesOfAnAdd)
{
    Configure({});
    Connect();
    {
        const auto empty = Load();
        EXPECT_EQ(Count(*empty), 0);
        IDispatch* added = nullptr;
        ASSERT_EQ(empty->Add(Text(u"First"), &added), S_OK);
        EXPECT_EQ(IDOf(*static_cast<ITestElement*>(added)), 0);
        added->Release();
    }
    Configure({{u"0", u"Zero"}, {u"1", u"One"}, {u"5", u"Five"}});
    Connect();
    // The entries of "First" are still in the shared change request; without this the count of two
    // below would be wrong.
    m_Changes->Clear();
    const auto collection = Load();
    ASSERT_EQ(Count(*collection), 3);
    IDispatch* added = nullptr;
    ASSERT_EQ(collection->Add(Text(u"Sixth"), &added), S_OK);
    Vorsk::SmartPtr<ITestElement> sixth(static_cast<ITestElement*>(added), false);
    EXPECT_EQ(IDOf(*sixth), 6);
    EXPECT_EQ(NameOf(*sixth), u"Sixth");
    // The order matters as well as the content: the section has to be created before a value can
    // be set under its path /Kyto/PhysicalIndexes/6/.
    ASSERT_EQ(Changes().size(), 2u);
    EXPECT_EQ(Changes()[0].Action(), Tolvan::RequestChangeConfig::CreateSection);
    EXPECT_EQ(Changes()[0].Name(), u"6");
    EXPECT_EQ(Changes()[0].Path(), u"/Kyto/PhysicalIndexes/");
    EXPECT_EQ(Changes()[0].Type(), u"PhysicalIndex");
    EXPECT_FALSE(Changes()[0].IsValueSequence());
    EXPECT_EQ(Changes()[0].Value(), u"");
    EXPECT_EQ(Changes()[1].Action(), Tolvan::RequestChangeConfig::SetValue);
    EXPECT_EQ(Changes()[1].Name(), u"Name");
    EXPECT_EQ(Changes()[1].Path(), u"/Kyto/PhysicalIndexes/6/");
    EXPECT_EQ(Changes()[1].Value(), u"Sixth");
    // The new element got the defaults of its kind (code 4 with its
    // definitions path) and the container's values.
    const SectionPtr section = collection->Section()->GetSection(u"6");
    ASSERT_TRUE(section->ValueExists(u"StemmingType", false));
    EXPECT_EQ(section->GetConstValue(u"StemmingType")->WSValue(), u"porter");
    EXPECT_TRUE(section->ValueExists(u"Shared", false));
    // The fetch of the defaults is the last request of the add. A further request after it would
    // break this comparison.
    const auto fetches = Fetches();
    ASSERT_FALSE(fetches.empty());
    EXPECT_EQ(fetches.back(), (std::pair<std::uint32_t, std::u16string>(4, section->DefaultPath())));
    EXPECT_NE(section->DefaultPath(), u"");

    // The largest removed, its ID is used again.
    ASSERT_EQ(collection->Remove(6), S_OK);
    // A null name is taken as an empty one. The add then records only the creation of the section,
    // which is why the last entry is CreateSection and not SetValue.
    ASSERT_EQ(collection->Add(nullptr, &added), S_OK);
    Vorsk::SmartPtr<ITestElement> unnamed(static_cast<ITestElement*>(added), false);
    EXPECT_EQ(IDOf(*unnamed), 6);
    // An unnamed element: no "Name" entry, found by its section name.
    EXPECT_EQ(Changes().back().Action(), Tolvan::RequestChangeConfig::CreateSection);
    EXPECT_FALSE(ByName(*collection, u"6").IsNull());
    // The ID is reused but the section is not: the removed one, still held above, and the new one
    // are different objects.
    EXPECT_FALSE(section.Get() == collection->Section()->GetSection(u"6").Get());
}

// A removal adds its entry behind those already recorded. The change made to element 5 stays in
// the list although its section goes away right after, so the entries keep the order in which
// things happened.
TEST_F(Templates, RemovalsRecordTheirSectionsAndKeepEarlierEntries)
{
    Configure({{u"0", u"Alpha"}, {u"1", u"Beta"}, {u"5", u"Gamma"}});
    Connect();
    const auto collection = Load();
    const auto gamma = Item(*collection, 5);
    // Changes a value of the element first, so that there is an earlier entry under the section
    // about to be removed.
    ASSERT_EQ(CodeOf([&] {
                  PutConfigValue(static_cast<TestElement*>(gamma.Get())->Section(), m_Changes, u"StemmingType",
                                 static_cast<TestElement*>(gamma.Get()), Text(u"none"));
              }),
              S_OK);
    ASSERT_EQ(collection->Remove(5), S_OK);
    // The hook still sees ID 5. Taking the list here also empties it.
    EXPECT_EQ(TakeHooks(), std::vector<std::string>{"BeforeRemove 5"});
    ASSERT_EQ(Changes().size(), 2u);
    EXPECT_EQ(Changes()[0].Name(), u"StemmingType");
    EXPECT_EQ(Changes()[1].Action(), Tolvan::RequestChangeConfig::RemoveSection);
    EXPECT_EQ(Changes()[1].Name(), u"5");
    EXPECT_EQ(Changes()[1].Path(), u"/Kyto/PhysicalIndexes/");
    EXPECT_EQ(Changes()[1].Type(), u"PhysicalIndex");
    EXPECT_FALSE(collection->Section()->SectionExists(u"5"));
    EXPECT_EQ(Count(*collection), 2);
    // The removed element still works, on its detached section.
    EXPECT_EQ(NameOf(*gamma), u"Gamma");
    EXPECT_EQ(IDOf(*gamma), 5);
    EXPECT_EQ(collection->Remove(5), E_INVALIDARG);

    // Leaves only the entries of RemoveAll to count: one for each remaining ID, 0 and then 1.
    m_Changes->Clear();
    ASSERT_EQ(collection->RemoveAll(), S_OK);
    ASSERT_EQ(Changes().size(), 2u);
    EXPECT_EQ(Changes()[0].Name(), u"0");
    EXPECT_EQ(Changes()[1].Name(), u"1");
    EXPECT_EQ(Count(*collection), 0);
    EXPECT_TRUE(collection->IDs().empty());
    // The subsection of another type stays.
    EXPECT_TRUE(collection->Section()->SectionExists(u"Other"));
}

// Two IDs on one key: the first removal takes the element; the second
// removes its own section all the same.
TEST_F(Templates, RemovingTwinsRemovesBothSections)
{
    Configure({{u"8", u"Twin"}, {u"9", u"twin"}});
    Connect();
    const auto collection = Load();
    ASSERT_EQ(collection->Remove(8), S_OK);
    // The hook reports 9 although 8 was removed, because the shared element is bound to the
    // section loaded later. The removal entries below still name the section that was asked for
    // each time.
    EXPECT_EQ(TakeHooks(), std::vector<std::string>{"BeforeRemove 9"});
    ASSERT_EQ(collection->Remove(9), S_OK);
    EXPECT_TRUE(TakeHooks().empty());
    ASSERT_EQ(Changes().size(), 2u);
    EXPECT_EQ(Changes()[0].Name(), u"8");
    EXPECT_EQ(Changes()[1].Name(), u"9");
    EXPECT_FALSE(collection->Section()->SectionExists(u"8"));
    EXPECT_FALSE(collection->Section()->SectionExists(u"9"));
}

// Wrong IDs and names give E_INVALIDARG. A missing pointer gives E_POINTER, except for the out
// parameters of get_Item and get_ItemByName, which give E_INVALIDARG too. None of these calls may
// leave error info or a change entry.
TEST_F(Templates, ArgumentsAreChecked)
{
    Configure({{u"0", u"Alpha"}});
    Connect();
    const auto collection = Load();
    VARIANT item;
    VariantInit(&item);
    // The calls are stored as functions so that each runs inside the loop, after the error info
    // was cleared and under its own trace name.
    struct ArgumentCase {
        const char* name;
        std::function<HRESULT()> call;
        HRESULT code;
    };
    const std::vector<ArgumentCase> cases{
        {"negative ID", [&] { return collection->get_Item(-1, &item); }, E_INVALIDARG},
        {"unknown ID", [&] { return collection->get_Item(3, &item); }, E_INVALIDARG},
        {"null out", [&] { return collection->get_Item(0, nullptr); }, E_INVALIDARG},
        {"empty name", [&] { return collection->get_ItemByName(Text(u""), &item); }, E_INVALIDARG},
        {"unknown name", [&] { return collection->get_ItemByName(Text(u"Beta"), &item); }, E_INVALIDARG},
        {"null name out", [&] { return collection->get_ItemByName(Text(u"Alpha"), nullptr); }, E_INVALIDARG},
        {"null name", [&] { return collection->get_ItemByName(nullptr, &item); }, E_POINTER},
        {"null count", [&] { return collection->get_Count(nullptr); }, E_POINTER},
        {"null enumerator", [&] { return collection->get__NewEnum(nullptr); }, E_POINTER},
        {"remove negative", [&] { return collection->Remove(-1); }, E_INVALIDARG},
        {"remove unknown", [&] { return collection->Remove(4); }, E_INVALIDARG},
        {"add without out", [&] { return collection->Add(Text(u"x"), nullptr); }, E_POINTER},
    };
    for (const ArgumentCase& c : cases) {
        SCOPED_TRACE(c.name);
        ClearErrorInfo();
        EXPECT_EQ(c.call(), c.code);
        EXPECT_FALSE(TakeErrorInfo().present);
    }
    EXPECT_TRUE(Changes().empty());
}

// A used name, in any case, is refused before anything is made.
TEST_F(Templates, AUsedNameChangesNothing)
{
    // ALPHA differs from the configured Alpha only in case, which is enough for the refusal. The
    // error text repeats the name as the caller wrote it.
    Configure({{u"0", u"Alpha"}});
    Connect();
    const auto collection = Load();
    std::vector<std::u16string> before;
    // Without a type all subsections are listed, so a section left over from the refused add would
    // show up whatever its type.
    collection->Section()->EnumSections(before);
    IDispatch* added = nullptr;
    EXPECT_EQ(collection->Add(Text(u"ALPHA"), &added), KYTOADMIN_E_NAME_ALREADY_USED);
    EXPECT_EQ(added, nullptr);
    const ErrorRecord record = TakeErrorInfo();
    EXPECT_EQ(record.description, u"The name ALPHA is already used by another object.");
    EXPECT_EQ(record.source, u"unknown class");
    EXPECT_TRUE(record.guid == ITestElements::uuid);
    std::vector<std::u16string> after;
    collection->Section()->EnumSections(after);
    EXPECT_EQ(after, before);
    EXPECT_TRUE(Changes().empty());
    // The next addition takes the next ID.
    ASSERT_EQ(collection->Add(Text(u"Beta"), &added), S_OK);
    // Only 0 is in use, so the refused attempt has not used up an ID.
    EXPECT_EQ(IDOf(*static_cast<ITestElement*>(added)), 1);
    added->Release();
}

TEST_F(Templates, RandomIDsAreNeverMinusOneOrInUse)
{
    Configure({{u"0", u"Alpha"}, {u"2", u"Beta"}});
    Connect();
    const auto collection = Load();
    // Must be set before the add, which reads the flag at each call. The source below replaces
    // real random numbers with a fixed list.
    collection->Random = true;
    // 0 would give -1, 1 and 3 give IDs in use, 65540 gives 4.
    std::vector<std::int32_t> draws{0, 1, 3, 65540};
    std::size_t next = 0;
    // at() throws when the list runs out, so an unexpected fifth draw cannot read past its end.
    // `next` reaching 4 shows that the three unusable draws were each tried and skipped.
    collection->SetRandomSource([&] { return draws.at(next++); });
    IDispatch* added = nullptr;
    ASSERT_EQ(collection->Add(Text(u"Drawn"), &added), S_OK);
    EXPECT_EQ(IDOf(*static_cast<ITestElement*>(added)), 4);
    EXPECT_EQ(next, 4u);
    added->Release();
}

// 2147483647 is the largest value of a 32-bit signed ID, so largest plus one would overflow. The
// add has to fail before it records anything.
TEST_F(Templates, SequentialIDsStopAtTheLargest)
{
    Configure({{u"2147483647", u"Last"}});
    Connect();
    const auto collection = Load();
    IDispatch* added = nullptr;
    EXPECT_EQ(collection->Add(Text(u"Past"), &added), E_UNEXPECTED);
    EXPECT_TRUE(Changes().empty());
}

// The indexes are configured as 5, 0, 1, so the expected hooks show that the elements are visited
// by key and not by ID or by order of setup.
TEST_F(Templates, InvalidationAndAppliedChanges)
{
    Configure({{u"5", u"Gamma"}, {u"0", u"Alpha"}, {u"1", u"beta"}});
    Connect();
    const auto collection = Load();
    collection->ChangesApplied();
    // In key order: Alpha, beta, Gamma.
    EXPECT_EQ(TakeHooks(), (std::vector<std::string>{"ChangesApplied 0", "ChangesApplied 1", "ChangesApplied 5"}));
    // Held across the invalidation, to show that an element someone still refers to is invalid as
    // well, not merely dropped from the collection.
    const auto old = Item(*collection, 1);
    collection->Invalidate();
    EXPECT_EQ(TakeHooks(),
              (std::vector<std::string>{"InvalidateChildren 0", "InvalidateChildren 1", "InvalidateChildren 5"}));
    EXPECT_EQ(Count(*collection), 0);
    VARIANT item;
    VariantInit(&item);
    // These three check the validity of the collection first. get_ItemByName below does not report
    // an invalid object: the name is simply not found, so it gives E_INVALIDARG, and Count gives
    // 0.
    for (const auto& call : std::vector<std::function<HRESULT()>>{[&] { return collection->get_Item(1, &item); },
                                                                   [&] { return collection->Remove(1); },
                                                                   [&] { return collection->RemoveAll(); }}) {
        ClearErrorInfo();
        EXPECT_EQ(call(), KYTOADMIN_E_OBJECT_INVALID);
        EXPECT_EQ(TakeErrorInfo().description, u"The object is invalid.");
    }
    EXPECT_EQ(collection->get_ItemByName(Text(u"beta"), &item), E_INVALIDARG);
    std::int32_t id = 0;
    EXPECT_EQ(old->get_ID(&id), KYTOADMIN_E_OBJECT_INVALID);
    EXPECT_EQ(TakeErrorInfo().description, u"The object is invalid.");
    BSTR name = nullptr;
    EXPECT_EQ(old->get_Name(&name), KYTOADMIN_E_OBJECT_INVALID);
    // Applied changes still reach nobody: the elements are gone.
    collection->ChangesApplied();
    EXPECT_TRUE(TakeHooks().empty());
}

TEST_F(Templates, AFailedLoadKeepsWhatItBuiltAndFreesTheLocks)
{
    Configure({{u"0", u"Alpha"}, {u"1", u"Beta"}, {u"5", u"Gamma"}});
    Connect();
    // The container, then element 0 twice: the first fetch of element 1 fails.
    for (int i = 0; i < 3; ++i)
        m_Fake.AnswerOnce(InstanceMessages::RetrieveConfigSection, FakeInstance::Default());
    m_Fake.AnswerOnce(InstanceMessages::RetrieveConfigSection, FakeInstance::Error(u"section gone"));
    const auto collection = Load(false, E_FAIL);
    const ErrorRecord record = TakeErrorInfo();
    EXPECT_EQ(record.description, u"section gone");
    EXPECT_EQ(Count(*collection), 1);
    EXPECT_FALSE(Item(*collection, 0).IsNull());
    bool free = false;
    // The locks are tried from another thread, because a thread that still held a recursive lock
    // would simply get it again. join() comes before `free` is read, so a plain bool is enough.
    std::thread([&] {
        free = m_Connection->TryLock() && collection->ObjectLock().try_lock();
        if (free) {
            collection->ObjectLock().unlock();
            m_Connection->Unlock();
        }
    }).join();
    EXPECT_TRUE(free);

    // An error without a text carries the system's text of E_FAIL.
    m_Fake.AnswerOnce(InstanceMessages::RetrieveConfigSection, FakeInstance::Error(u""));
    const auto other = Load(false, E_FAIL);
    EXPECT_EQ(TakeErrorInfo().description, Vorsk::GetLastErrorMessage(E_FAIL));
    EXPECT_EQ(Count(*other), 0);
}

// Enumerators walk a copy: another thread adding and removing never
// disturbs them.
TEST_F(Templates, EnumerationWhileTheCollectionChanges)
{
    // Alpha and Beta stay throughout, while "Temporary" comes and goes. A walk must therefore see
    // two or three elements, whatever the timing.
    Configure({{u"0", u"Alpha"}, {u"1", u"Beta"}});
    Connect();
    const auto collection = Load();
    const int rounds = Vorsk::Testing::SoakRequested() ? 2000 : 40;
    std::atomic<bool> done{false};
    // Atomic because both threads count here. The changing thread only counts its failures, and
    // the total is checked after the join.
    std::atomic<int> failures{0};
    std::thread changer([&] {
        for (int i = 0; i < rounds; ++i) {
            IDispatch* added = nullptr;
            if (collection->Add(Text(u"Temporary"), &added) != S_OK) {
                ++failures;
                continue;
            }
            std::int32_t id = -1;
            static_cast<ITestElement*>(added)->get_ID(&id);
            // The reference is given back before the removal, which needs only the ID.
            added->Release();
            if (collection->Remove(id) != S_OK)
                ++failures;
        }
        done = true;
    });
    // Takes a new enumerator for each walk until the other thread has finished its rounds, so that
    // copies are made at many different moments of the changes.
    while (!done) {
        IUnknown* unknown = nullptr;
        ASSERT_EQ(collection->get__NewEnum(&unknown), S_OK);
        IEnumVARIANT* enumerator = nullptr;
        ASSERT_EQ(unknown->QueryInterface(IID_IEnumVARIANT, reinterpret_cast<void**>(&enumerator)), S_OK);
        // The enumerator has its own reference from QueryInterface, so the first one can go.
        unknown->Release();
        VARIANT value;
        std::uint32_t fetched = 0;
        int seen = 0;
        while (enumerator->Next(1, &value, &fetched) == S_OK) {
            if (value.vt != VT_DISPATCH || value.pdispVal == nullptr)
                ++failures;
            // Releases the element reference that Next put into the VARIANT.
            VariantClear(&value);
            ++seen;
        }
        if (seen < 2 || seen > 3)
            ++failures;
        enumerator->Release();
    }
    changer.join();
    EXPECT_EQ(failures.load(), 0);
    // Each addition was paired with its removal, so the two configured elements remain.
    EXPECT_EQ(Count(*collection), 2);
}

// "alpha" in lower case would sort behind "Bravo" and "Charlie" if case counted, so this order
// shows that the keys are compared without it.
TEST_F(Templates, TheEnumeratorWalksInKeyOrder)
{
    Configure({{u"0", u"Charlie"}, {u"1", u"alpha"}, {u"2", u"Bravo"}});
    Connect();
    const auto collection = Load();
    IUnknown* unknown = nullptr;
    ASSERT_EQ(collection->get__NewEnum(&unknown), S_OK);
    IEnumVARIANT* enumerator = nullptr;
    ASSERT_EQ(unknown->QueryInterface(IID_IEnumVARIANT, reinterpret_cast<void**>(&enumerator)), S_OK);
    unknown->Release();
    std::vector<std::u16string> names;
    VARIANT values[4];
    std::uint32_t fetched = 0;
    // Asking for four with three present gives S_FALSE and still delivers the three. Only
    // `fetched` entries are filled, hence the bound of the loop below.
    EXPECT_EQ(enumerator->Next(4, values, &fetched), S_FALSE);
    ASSERT_EQ(fetched, 3u);
    for (std::uint32_t i = 0; i < fetched; ++i) {
        names.push_back(NameOf(*static_cast<ITestElement*>(values[i].pdispVal)));
        VariantClear(&values[i]);
    }
    EXPECT_EQ(names, (std::vector<std::u16string>{u"alpha", u"Bravo", u"Charlie"}));
    EXPECT_EQ(enumerator->Reset(), S_OK);
    // After the two skips only Charlie is left. The clone starts from that same position and then
    // moves on its own.
    EXPECT_EQ(enumerator->Skip(2), S_OK);
    IEnumVARIANT* clone = nullptr;
    ASSERT_EQ(enumerator->Clone(&clone), S_OK);
    EXPECT_EQ(clone->Next(1, values, nullptr), S_OK);
    EXPECT_EQ(NameOf(*static_cast<ITestElement*>(values[0].pdispVal)), u"Charlie");
    VariantClear(&values[0]);
    EXPECT_EQ(clone->Skip(1), S_FALSE);
    // The count of fetched items may be left out only when asking for one, as the clone did above.
    // For two the caller could not tell how many arrived.
    EXPECT_EQ(enumerator->Next(2, values, nullptr), E_POINTER);
    clone->Release();
    enumerator->Release();
}

} // namespace
} // namespace KytoAdmin::Testing
