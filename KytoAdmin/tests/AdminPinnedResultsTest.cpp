// The pinned results of a physical index, their documents and their query
// texts against the fake instance: IDs and names, the entries of additions,
// the checks of a document's address, the key order of unnamed elements,
// pinned results outliving the root's discard, and a script through the
// runner whose entries reach the instance in the order made.

#include "AdminObjectModelTestSupport.h"
#include "AdminScriptSupport.h"

#include "COMFixedResults.h"

#include <KytoAdmin/KytoAdminIndexChildInterfaces.h>
#include <KytoAdmin/KytoAdminIndexInterfaces.h>

#include <VorskTestSupport.h>

#include <gtest/gtest.h>

namespace KytoAdmin::Testing::PinnedResultObjects {

using namespace Platform;
using Tolvan::InstanceMessages;
using Tolvan::Testing::FakeInstance;

const std::u16string PINNED = u"/Kyto/PhysicalIndexes/2/FixedResults/";

// The elements an enumerator gives, as interface I.
template <class I, class C>
std::vector<Vorsk::SmartPtr<I>> Enumerated(C& collection)
{
    std::vector<Vorsk::SmartPtr<I>> items;
    IUnknown* unknown = nullptr;
    EXPECT_EQ(collection.get__NewEnum(&unknown), S_OK);
    IEnumVARIANT* enumerator = nullptr;
    EXPECT_EQ(unknown->QueryInterface(IID_IEnumVARIANT, reinterpret_cast<void**>(&enumerator)), S_OK);
    unknown->Release();
    VARIANT item;
    VariantInit(&item);
    while (enumerator->Next(1, &item, nullptr) == S_OK)
        items.push_back(Face<I>(item.pdispVal));
    enumerator->Release();
    return items;
}

class PinnedResults : public ::testing::Test {
protected:
    void SetUp() override { ClearErrorInfo(); }
    // Index 2 with these pinned results (ID, name).
    void Configure(const std::vector<std::pair<std::u16string, std::u16string>>& results)
    {
        m_Fake.WithConfig([&](VorskConfig::XMLConfig& config) {
            const SectionPtr index = Ensure(config.GetSection(u"/Kyto/PhysicalIndexes"), u"2", u"PhysicalIndex");
            SetValues(index, {{u"Name", u"Documentation"}});
            const SectionPtr list = Ensure(index, u"FixedResults");
            std::vector<std::u16string> present;
            list->EnumSections(present, u"FixedResult");
            for (const std::u16string& id : present)
                list->RemoveSection(id);
            for (const auto& [id, name] : results)
                SetValues(Ensure(list, id, u"FixedResult"), {{u"Name", name}});
            config.CommitModifications();
        });
        m_Admin = MakeRoot();
        ASSERT_EQ(ConnectRoot(*m_Admin, m_Fake.Name()), S_OK);
        IDispatch* indexes = nullptr;
        ASSERT_EQ(m_Admin->get_PhysicalIndexes(&indexes), S_OK);
        const auto all = Face<IPhysicalIndexes>(indexes);
        VARIANT item;
        VariantInit(&item);
        ASSERT_EQ(all->get_Item(2, &item), S_OK);
        m_Index = Held<IPhysicalIndex>(item);
        IDispatch* pinned = nullptr;
        ASSERT_EQ(m_Index->get_FixedResults(&pinned), S_OK);
        m_Pinned = Face<IFixedResults>(pinned);
        ASSERT_FALSE(m_Pinned.IsNull());
        RootOf(m_Admin).PendingChanges()->Clear();
        m_Fake.ClearRequests();
    }
    Vorsk::SmartPtr<IFixedResult> Add(const char16_t* name)
    {
        IFixedResult* added = nullptr;
        EXPECT_EQ(m_Pinned->Add(Text(name), &added), S_OK) << Utf8(TakeErrorInfo().description);
        return Vorsk::SmartPtr<IFixedResult>(added, false);
    }
    static Vorsk::SmartPtr<IFixedResultsForQueries> Documents(IFixedResult& result)
    {
        IDispatch* documents = nullptr;
        EXPECT_EQ(result.get_FixedResultsForQueries(&documents), S_OK);
        return Face<IFixedResultsForQueries>(documents);
    }
    static Vorsk::SmartPtr<IFixedQueriesForResults> Queries(IFixedResult& result)
    {
        IDispatch* queries = nullptr;
        EXPECT_EQ(result.get_FixedQueriesForResults(&queries), S_OK);
        return Face<IFixedQueriesForResults>(queries);
    }
    template <class C>
    static std::int32_t CountOf(C& collection)
    {
        std::int32_t count = -1;
        EXPECT_EQ(collection.get_Count(&count), S_OK);
        return count;
    }
    template <class E>
    static std::int32_t IDOf(E& element)
    {
        std::int32_t id = -1;
        EXPECT_EQ(element.get_ID(&id), S_OK);
        return id;
    }
    std::vector<ChangeEntry> Changes(std::size_t from = 0) const
    {
        return ChangeEntries(RootOf(m_Admin).PendingChanges(), from);
    }
    std::size_t ChangeCount() const { return RootOf(m_Admin).PendingChanges()->GetChanges().size(); }
    SectionPtr List() const { return static_cast<COMFixedResults*>(m_Pinned.Get())->Section(); }

    FakeInstance m_Fake;
    Vorsk::SmartPtr<IAdmin> m_Admin;
    Vorsk::SmartPtr<IPhysicalIndex> m_Index;
    Vorsk::SmartPtr<IFixedResults> m_Pinned;
};

// ---- Pinned results ----

TEST_F(PinnedResults, AnAddRecordsItsSectionNameThenItsDocumentsAndQueries)
{
    Configure({});
    const auto first = Add(u"tutorial");
    EXPECT_EQ(IDOf(*first), 0);
    const std::u16string own = PINNED + u"0/";
    EXPECT_EQ(Changes(), (std::vector<ChangeEntry>{{CREATE_SECTION, u"0", PINNED, u"FixedResult", u""},
                                                   {SET_VALUE, u"Name", own, u"", u"tutorial"},
                                                   {CREATE_SECTION, u"Results", own, u"", u""},
                                                   {CREATE_SECTION, u"Queries", own, u"", u""}}));
    // The section: its name, the definition's defaults, two empty lists.
    const SectionPtr section = List()->GetSection(u"0");
    EXPECT_EQ(section->GetConstValue(u"Name")->WSValue(), u"tutorial");
    EXPECT_TRUE(section->ValueExists(u"Enabled", true));
    for (const char16_t* list : {u"Results", u"Queries"}) {
        SCOPED_TRACE(Utf8(list));
        ASSERT_TRUE(section->SectionExists(list));
        std::vector<std::u16string> ids;
        section->GetSection(list)->EnumSections(ids, std::u16string());
        EXPECT_TRUE(ids.empty());
    }
    const auto documents = Documents(*first);
    EXPECT_EQ(Documents(*first).Get(), documents.Get());
    EXPECT_EQ(CountOf(*documents), 0);
    EXPECT_EQ(CountOf(*Queries(*first)), 0);
    EXPECT_EQ(ChangeCount(), 4u);

    Configure({{u"0", u"zero"}, {u"1", u"one"}, {u"5", u"five"}});
    EXPECT_EQ(IDOf(*Add(u"six")), 6);
    ASSERT_EQ(m_Pinned->Remove(6), S_OK);
    EXPECT_EQ(Changes().back(), (ChangeEntry{REMOVE_SECTION, u"6", PINNED, u"FixedResult", u""}));
    EXPECT_EQ(IDOf(*Add(u"six again")), 6);
    // The section named 17 is the ID 17.
    Configure({{u"17", u"seventeen"}});
    VARIANT item;
    VariantInit(&item);
    ASSERT_EQ(m_Pinned->get_ItemByName(Text(u"SEVENTEEN"), &item), S_OK);
    EXPECT_EQ(IDOf(*Held<IFixedResult>(item)), 17);
}

TEST_F(PinnedResults, RefusedNamesChangeNothing)
{
    Configure({{u"3", u"tutorial"}});
    std::vector<std::u16string> before;
    List()->EnumSections(before, std::u16string());
    IFixedResult* added = reinterpret_cast<IFixedResult*>(this);
    ClearErrorInfo();
    EXPECT_EQ(m_Pinned->Add(Text(u"TUTORIAL"), &added), KYTOADMIN_E_NAME_ALREADY_USED);
    EXPECT_EQ(TakeErrorInfo().description, u"The name TUTORIAL is already used by another object.");
    EXPECT_EQ(m_Pinned->Add(Text(u""), &added), KYTOADMIN_E_MISSING_NAME);
    EXPECT_FALSE(TakeErrorInfo().present);
    EXPECT_EQ(m_Pinned->Add(nullptr, &added), E_POINTER);
    EXPECT_EQ(m_Pinned->Add(Text(u"x"), nullptr), E_POINTER);
    EXPECT_EQ(CountOf(*m_Pinned), 1);
    std::vector<std::u16string> after;
    List()->EnumSections(after, std::u16string());
    EXPECT_EQ(after, before);
    EXPECT_EQ(ChangeCount(), 0u);
}

TEST_F(PinnedResults, EnabledRecordsRealChangesAndPinnedResultsEnumerateByName)
{
    Configure({});
    for (const char16_t* name : {u"gamma", u"alpha", u"Beta"})
        Add(name);
    std::vector<std::u16string> names;
    for (const auto& result : Enumerated<IFixedResult>(*m_Pinned)) {
        BSTR name = nullptr;
        EXPECT_EQ(result->get_Name(&name), S_OK);
        names.push_back(Take(name));
    }
    EXPECT_EQ(names, (std::vector<std::u16string>{u"alpha", u"Beta", u"gamma"}));

    VARIANT item;
    VariantInit(&item);
    ASSERT_EQ(m_Pinned->get_ItemByName(Text(u"beta"), &item), S_OK);
    const auto beta = Held<IFixedResult>(item);
    const std::size_t from = ChangeCount();
    VARIANT_BOOL enabled = 0;
    ASSERT_EQ(beta->get_Enabled(&enabled), S_OK);
    ASSERT_EQ(enabled, VARIANT_TRUE);
    ASSERT_EQ(beta->put_Enabled(VARIANT_TRUE), S_OK);
    EXPECT_EQ(ChangeCount(), from);
    ASSERT_EQ(beta->put_Enabled(VARIANT_FALSE), S_OK);
    ASSERT_EQ(beta->put_Enabled(1), S_OK);
    const std::u16string own = PINNED + u"2/";
    EXPECT_EQ(Changes(from), (std::vector<ChangeEntry>{{SET_VALUE, u"Enabled", own, u"", u"false"},
                                                       {SET_VALUE, u"Enabled", own, u"", u"true"}}));
    ASSERT_EQ(beta->get_Enabled(&enabled), S_OK);
    EXPECT_EQ(enabled, VARIANT_TRUE);
    EXPECT_EQ(beta->get_Enabled(nullptr), E_POINTER);
    VARIANT value;
    VariantInit(&value);
    ASSERT_EQ(beta->GetDefaultAdvancedProperty(Text(u"Enabled"), &value), S_OK);
    EXPECT_EQ(value.vt, VT_BSTR);
    VariantClear(&value);
}

// ---- Documents ----

TEST_F(PinnedResults, ADocumentMustBeAnAddressAndNoMailStoreOne)
{
    Configure({});
    const auto result = Add(u"tutorial");
    const auto documents = Documents(*result);
    RootOf(m_Admin).PendingChanges()->Clear();
    const std::u16string list = PINNED + u"0/Results/";
    IFixedResultForQueries* added = nullptr;
    ASSERT_EQ(documents->Add(Text(u"file:///srv/pages/appetite.html"), &added), S_OK);
    const Vorsk::SmartPtr<IFixedResultForQueries> first(added, false);
    EXPECT_EQ(IDOf(*first), 0);
    EXPECT_EQ(Changes(), (std::vector<ChangeEntry>{{CREATE_SECTION, u"0", list, u"Result", u""},
                                                   {SET_VALUE, u"URI", list + u"0/", u"", u"file:///srv/pages/appetite.html"}}));
    ASSERT_EQ(documents->Add(Text(u"http://www.example.org/a%20b"), &added), S_OK);
    EXPECT_EQ(IDOf(*added), 1);
    BSTR text = nullptr;
    ASSERT_EQ(added->get_URI(&text), S_OK);
    EXPECT_EQ(Take(text), u"http://www.example.org/a%20b");
    added->Release();

    struct Refused {
        const char16_t* address;
        const char16_t* message;
    };
    for (const Refused& refused : {Refused{u"mapi://Public Folders/Team", u"MAPI addresses are not supported."},
                                   Refused{u"http://a b/", u"The value http://a b/ is invalid."}}) {
        SCOPED_TRACE(Utf8(refused.address));
        const std::size_t from = ChangeCount();
        ClearErrorInfo();
        EXPECT_EQ(documents->Add(Text(refused.address), &added), KYTOADMIN_E_INVALID_ADDRESS);
        EXPECT_EQ(TakeErrorInfo().description, refused.message);
        EXPECT_EQ(added, nullptr);
        EXPECT_EQ(Changes(from), (std::vector<ChangeEntry>{{CREATE_SECTION, u"2", list, u"Result", u""},
                                                           {REMOVE_SECTION, u"2", list, u"Result", u""}}));
        EXPECT_EQ(CountOf(*documents), 2);
    }
    EXPECT_EQ(documents->Add(Text(u""), &added), E_INVALIDARG);
    EXPECT_EQ(documents->Add(nullptr, &added), E_POINTER);

    // On a document the address is any text its rule takes.
    const std::size_t from = ChangeCount();
    ASSERT_EQ(first->put_URI(Text(u"not even an address")), S_OK);
    // A number as it is records nothing.
    std::int32_t rank = -1;
    ASSERT_EQ(first->get_Rank(&rank), S_OK);
    ASSERT_EQ(first->put_Rank(rank), S_OK);
    ASSERT_EQ(first->put_Rank(rank + 4), S_OK);
    ASSERT_EQ(first->put_CollectionID(7), S_OK);
    ASSERT_EQ(first->put_SourceID(1), S_OK);
    std::vector<ChangeEntry> expected{{SET_VALUE, u"URI", list + u"0/", u"", u"not even an address"},
                                      {SET_VALUE, u"Rank", list + u"0/", u"", Platform::WidenUtf8(std::to_string(rank + 4))},
                                      {SET_VALUE, u"CollectionID", list + u"0/", u"", u"7"}};
    std::int32_t source = -1;
    ASSERT_EQ(first->get_SourceID(&source), S_OK);
    EXPECT_EQ(source, 1);
    // The definition's default source is 1: nothing to record.
    EXPECT_EQ(Changes(from), expected);
    std::int32_t collection = -1;
    ASSERT_EQ(first->get_CollectionID(&collection), S_OK);
    EXPECT_EQ(collection, 7);
}

// ---- Query texts ----

TEST_F(PinnedResults, QueryTextsAreStoredAsWrittenAndKeyedByTheirIDsText)
{
    Configure({});
    const auto result = Add(u"tutorial");
    const auto queries = Queries(*result);
    RootOf(m_Admin).PendingChanges()->Clear();
    const std::u16string list = PINNED + u"0/Queries/";
    const std::vector<std::u16string> texts{u"python", u"\"python tutorial\" AND NOT snake", u"@systitle = intro*",
                                            u"(a OR b) NEAR c", u"x & y | 'z'"};
    for (std::size_t i = 0; i < 12; ++i) {
        const std::u16string text = i < texts.size() ? texts[i] : u"query " + Platform::WidenUtf8(std::to_string(i));
        IFixedQueryForResults* added = nullptr;
        ASSERT_EQ(queries->Add(Text(text), &added), S_OK) << Utf8(text);
        EXPECT_EQ(IDOf(*added), static_cast<std::int32_t>(i));
        BSTR stored = nullptr;
        ASSERT_EQ(added->get_Value(&stored), S_OK);
        EXPECT_EQ(Take(stored), text);
        added->Release();
    }
    EXPECT_EQ(Changes(0)[0], (ChangeEntry{CREATE_SECTION, u"0", list, u"Query", u""}));
    EXPECT_EQ(Changes(0)[1], (ChangeEntry{SET_VALUE, u"Value", list + u"0/", u"", u"python"}));
    EXPECT_EQ(Changes(0)[3], (ChangeEntry{SET_VALUE, u"Value", list + u"1/", u"", texts[1]}));
    std::vector<std::int32_t> order;
    for (const auto& query : Enumerated<IFixedQueryForResults>(*queries))
        order.push_back(IDOf(*query));
    EXPECT_EQ(order, (std::vector<std::int32_t>{0, 1, 10, 11, 2, 3, 4, 5, 6, 7, 8, 9}));
    VARIANT item;
    VariantInit(&item);
    ASSERT_EQ(queries->get_ItemByName(Text(u"10"), &item), S_OK);
    EXPECT_EQ(IDOf(*Held<IFixedQueryForResults>(item)), 10);
    EXPECT_EQ(queries->get_Item(12, &item), E_INVALIDARG);
    IFixedQueryForResults* added = nullptr;
    EXPECT_EQ(queries->Add(Text(u""), &added), E_INVALIDARG);
    EXPECT_EQ(queries->Add(nullptr, &added), E_POINTER);
    ASSERT_EQ(queries->RemoveAll(), S_OK);
    EXPECT_EQ(CountOf(*queries), 0);
    // In ascending ID order, not the keys' text order.
    EXPECT_EQ(Changes().back(), (ChangeEntry{REMOVE_SECTION, u"11", list, u"Query", u""}));
}

// ---- After the root's discard ----

TEST_F(PinnedResults, APinnedResultOutlivesTheDiscardAndItsEditsAreSentNext)
{
    Configure({{u"4", u"tutorial"}});
    VARIANT item;
    VariantInit(&item);
    ASSERT_EQ(m_Pinned->get_Item(4, &item), S_OK);
    const auto result = Held<IFixedResult>(item);
    const auto queries = Queries(*result);
    ASSERT_EQ(m_Admin->DiscardChanges(), S_OK);
    // Still valid and filled, the collection too.
    BSTR name = nullptr;
    ASSERT_EQ(result->get_Name(&name), S_OK);
    EXPECT_EQ(Take(name), u"tutorial");
    EXPECT_EQ(CountOf(*m_Pinned), 1);
    IFixedQueryForResults* added = nullptr;
    ASSERT_EQ(queries->Add(Text(u"python"), &added), S_OK);
    added->Release();
    // Into the root's one request: the next apply sends it.
    ASSERT_EQ(ChangeCount(), 2u);
    BSTR word = nullptr;
    ASSERT_EQ(m_Admin->ApplyChanges(&word), S_OK);
    Take(word);
    const auto sent = m_Fake.Requests(InstanceMessages::ChangeConfig);
    ASSERT_EQ(sent.size(), 1u);
    const auto& entries = sent[0].Record<Tolvan::RequestChangeConfig>().GetChanges();
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].Path(), PINNED + u"4/Queries/");
    EXPECT_EQ(entries[1].Value(), u"python");
    EXPECT_EQ(ChangeCount(), 0u);
}

// ---- A script through the runner ----

TEST_F(PinnedResults, AScriptsEntriesReachTheInstanceInTheOrderMade)
{
    Configure({});
    const RegisteredModule module;
    ASSERT_EQ(module.Registration().status, 0) << module.Registration().errors;
    const std::string script =
        "var admin = WScript.CreateObject(\"KytoAdmin.Admin.3.0\");\n"
        "admin.Connect(\"localhost\", WScript.Arguments.toArray()[0], false, \"\");\n"
        "var pinned = admin.PhysicalIndexes.Item(2).FixedResults.Add(\"tutorial\");\n"
        "var first = pinned.FixedResultsForQueries.Add(\"file:///srv/pages/appetite.html\");\n"
        "first.Rank = 5;\n"
        "var second = pinned.FixedResultsForQueries.Add(\"file:///srv/pages/classes.html\");\n"
        "second.CollectionID = 3;\n"
        "pinned.FixedQueriesForResults.Add(\"python\");\n"
        "pinned.FixedQueriesForResults.Add(\"\\\"python tutorial\\\"\");\n"
        "try { pinned.FixedResultsForQueries.Add(\"mapi://Inbox\"); } catch (e) { WScript.Echo(e.description); }\n"
        "WScript.Echo(pinned.FixedResultsForQueries.Count + \" \" + pinned.FixedQueriesForResults.Count);\n"
        "WScript.Echo(admin.ApplyChanges());\n";
    const ScriptRun run = module.Run("pinned.js", script, {m_Fake.Name()});
    ASSERT_EQ(run.status, 0) << run.errors;
    EXPECT_EQ(OutputLines(run.output),
              (std::vector<std::string>{"MAPI addresses are not supported.", "2 2", "none"}));
    const auto applied = m_Fake.Requests(InstanceMessages::ChangeConfig);
    ASSERT_EQ(applied.size(), 1u);
    std::vector<ChangeEntry> sent;
    for (const auto& change : applied[0].Record<Tolvan::RequestChangeConfig>().GetChanges())
        sent.push_back({static_cast<std::uint32_t>(change.Action()), change.Name(), change.Path(), change.Type(),
                        change.Value()});
    const std::u16string own = PINNED + u"0/";
    const std::u16string results = own + u"Results/";
    const std::u16string queries = own + u"Queries/";
    EXPECT_EQ(sent, (std::vector<ChangeEntry>{{CREATE_SECTION, u"0", PINNED, u"FixedResult", u""},
                                              {SET_VALUE, u"Name", own, u"", u"tutorial"},
                                              {CREATE_SECTION, u"Results", own, u"", u""},
                                              {CREATE_SECTION, u"Queries", own, u"", u""},
                                              {CREATE_SECTION, u"0", results, u"Result", u""},
                                              {SET_VALUE, u"URI", results + u"0/", u"", u"file:///srv/pages/appetite.html"},
                                              {SET_VALUE, u"Rank", results + u"0/", u"", u"5"},
                                              {CREATE_SECTION, u"1", results, u"Result", u""},
                                              {SET_VALUE, u"URI", results + u"1/", u"", u"file:///srv/pages/classes.html"},
                                              {SET_VALUE, u"CollectionID", results + u"1/", u"", u"3"},
                                              {CREATE_SECTION, u"0", queries, u"Query", u""},
                                              {SET_VALUE, u"Value", queries + u"0/", u"", u"python"},
                                              {CREATE_SECTION, u"1", queries, u"Query", u""},
                                              {SET_VALUE, u"Value", queries + u"1/", u"", u"\"python tutorial\""},
                                              {CREATE_SECTION, u"2", results, u"Result", u""},
                                              {REMOVE_SECTION, u"2", results, u"Result", u""}}));
}

} // namespace KytoAdmin::Testing::PinnedResultObjects
