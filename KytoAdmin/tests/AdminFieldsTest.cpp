// The custom fields of a source and the field aliases of a physical index
// against the fake instance, reached from the root: IDs, the entries of
// additions and their undoing, real changes only, the system-field table,
// defaults by code 4, and invalidation after the root's discard.

#include "AdminObjectModelTestSupport.h"

#include "COMFieldAliases.h"
#include "COMFields.h"

#include <KytoAdmin/KytoAdminIndexChildInterfaces.h>
#include <KytoAdmin/KytoAdminIndexInterfaces.h>
#include <KytoAdmin/KytoAdminSourceInterfaces.h>

#include <Tolvan/CustomField.h>

#include <VorskTestSupport.h>

#include <gtest/gtest.h>

namespace KytoAdmin::Testing::FieldObjects {

using namespace Platform;
using Tolvan::InstanceMessages;
using Tolvan::Testing::FakeInstance;
using Values = std::vector<std::pair<std::u16string, std::u16string>>;

// Drives custom fields and field aliases through the root's interfaces and compares the returned
// codes, the thread's error text and the list of pending changes. Configure writes an index, a
// collection, a source and their children into the fake instance, connects a new root and lets
// Navigate walk down to the two collections under test. It has to run first in a test, because the
// collection pointers are empty before it. It also empties the pending changes and the fake's
// request log, so what a test finds there comes from its own steps.
const std::u16string INDEX = u"/Kyto/PhysicalIndexes/2/";
// The ids 2, 5 and 17 repeat those that Configure creates and Navigate looks up; they must be
// changed together. Field 0, for example, has its values under this path followed by "0/".
const std::u16string FIELDS = INDEX + u"Collections/5/Sources/17/Fields/";
const std::u16string ALIASES = INDEX + u"FieldAliases/";

// Fetches an element as a late-bound client would, through the default property with one integer
// argument. A failed call or a result that is not an object leaves `result` null, and the callers
// test the returned pointer with IsNull.
template <class I>
Vorsk::SmartPtr<I> ItemOf(IDispatch* collection, std::int32_t id)
{
    VARIANT item;
    VariantInit(&item);
    // The caller still owns its reference after this call: Navigate releases the collection itself
    // once the element is fetched.
    Vorsk::SmartPtr<IDispatch> held(collection);
    IDispatch* result = nullptr;
    DISPPARAMS parameters{};
    VARIANT argument;
    VariantInit(&argument);
    argument.vt = VT_I4;
    argument.lVal = id;
    parameters.rgvarg = &argument;
    parameters.cArgs = 1;
    if (held->Invoke(DISPID_VALUE, IID_NULL, 0, DISPATCH_PROPERTYGET, &parameters, &item, nullptr, nullptr) == S_OK &&
        item.vt == VT_DISPATCH)
        result = item.pdispVal;
    return Face<I>(result);
}

// The fake's definitions: a field's metadata name and an alias's MapTo at
// most 12 characters, a field's default value "12".
std::string FieldDefinitions(const Vorsk::Testing::ScratchDirectory& folder)
{
    std::string text = Vorsk::Testing::ReadFile(FakeInstance::DefaultDefinitions());
    // Changes the first match after the marker `after`, because the same element text may also
    // stand in an earlier section. A missing marker is reported too: the search then starts at
    // npos and finds nothing.
    const auto replace = [&](const std::string& from, const std::string& to, const std::string& after) {
        const std::size_t at = text.find(from, text.find(after));
        EXPECT_NE(at, std::string::npos) << from;
        // The expectation above does not stop the function, and replacing at npos would throw.
        if (at != std::string::npos)
            text.replace(at, from.size(), to);
    };
    // With the limit of 12, "author" and "dc.creator" (10 characters) are accepted, while
    // "dc.subject.classification" (25) and "much.too.long.a.name" (20) are refused. The tests
    // below rely on names on both sides of it.
    replace(R"(<METAName default="" type="string"/>)", R"(<METAName default="" type="string" maxLength="12"/>)",
            "<Field Sequence");
    replace(R"(<DefaultValue default="" type="string"/>)", R"(<DefaultValue default="12" type="string"/>)",
            "<Field Sequence");
    replace(R"(<MapTo default="" type="string"/>)", R"(<MapTo default="" type="string" maxLength="12"/>)",
            "<FieldAlias Sequence");
    return folder.Create("Definitions.xml", text);
}

// Holds the fake instance, one root connected to it and the two collections under test. Helpers
// that return a value use EXPECT, since the fatal ASSERT forms work only in functions returning
// void.
class Fields : public ::testing::Test {
protected:
    Fields() : m_Fake(Options(m_Folder)) {}

    static FakeInstance::Options Options(const Vorsk::Testing::ScratchDirectory& folder)
    {
        FakeInstance::Options options;
        options.definitions = FieldDefinitions(folder);
        return options;
    }

    // The slot belongs to the thread, which the tests share, so a message left by an earlier test
    // would otherwise be read here.
    void SetUp() override { ClearErrorInfo(); }
    // The source 17 of collection 5 of index 2 with these fields (ID,
    // name), and aliases (ID, name, MapTo) of the index.
    void Configure(const Values& fields, const std::vector<std::tuple<std::u16string, std::u16string, std::u16string>>& aliases = {})
    {
        // Everything is committed within this callback, before the root connects, so that the walk
        // below finds the sections. Each configured field gets its name as its metadata name as
        // well.
        m_Fake.WithConfig([&](VorskConfig::XMLConfig& config) {
            const SectionPtr index = Ensure(config.GetSection(u"/Kyto/PhysicalIndexes"), u"2", u"PhysicalIndex");
            SetValues(index, {{u"Name", u"Documentation"}});
            const SectionPtr collection = Ensure(Ensure(index, u"Collections"), u"5", u"Collection");
            SetValues(collection, {{u"Name", u"Docs"}});
            const SectionPtr source = Ensure(Ensure(collection, u"Sources"), u"17", u"Source");
            SetValues(source, {{u"Name", u"Pages"}, {u"SchemeType", u"files"}});
            const SectionPtr list = Ensure(source, u"Fields");
            for (const auto& [id, name] : fields)
                SetValues(Ensure(list, id, u"Field"), {{u"Name", name}, {u"METAName", name}});
            const SectionPtr named = Ensure(index, u"FieldAliases");
            for (const auto& [id, name, target] : aliases)
                SetValues(Ensure(named, id, u"FieldAlias"), {{u"Name", name}, {u"MapTo", target}});
            config.CommitModifications();
        });
        // A fresh root on each call: changes still pending in the previous one were never applied
        // and do not reach the new one.
        m_Admin = MakeRoot();
        ASSERT_EQ(ConnectRoot(*m_Admin, m_Fake.Name()), S_OK);
        Navigate();
        // Done after the walk, so that the expected lists in the tests can start at entry 0 and
        // request counts at zero.
        RootOf(m_Admin).PendingChanges()->Clear();
        m_Fake.ClearRequests();
    }
    // The index's aliases and the source's fields, from the root.
    void Navigate()
    {
        // Collections handed to ItemOf are released here by hand, while those handed to Face are
        // not. The walk can be repeated on the same root, which the discard test does to replace
        // pointers that have become invalid.
        IDispatch* indexes = nullptr;
        ASSERT_EQ(m_Admin->get_PhysicalIndexes(&indexes), S_OK);
        const auto index = ItemOf<IPhysicalIndex>(indexes, 2);
        indexes->Release();
        ASSERT_FALSE(index.IsNull());
        IDispatch* aliases = nullptr;
        ASSERT_EQ(index->get_FieldAliases(&aliases), S_OK);
        m_Aliases = Face<IFieldAliases>(aliases);
        IDispatch* collections = nullptr;
        ASSERT_EQ(index->get_Collections(&collections), S_OK);
        const auto collection = ItemOf<ICollection>(collections, 5);
        collections->Release();
        ASSERT_FALSE(collection.IsNull());
        IDispatch* sources = nullptr;
        ASSERT_EQ(collection->get_Sources(&sources), S_OK);
        const auto source = ItemOf<ISource>(sources, 17);
        sources->Release();
        ASSERT_FALSE(source.IsNull());
        IDispatch* fields = nullptr;
        ASSERT_EQ(source->get_Fields(&fields), S_OK);
        m_Fields = Face<IFields>(fields);
        ASSERT_FALSE(m_Fields.IsNull());
    }
    // The lookup ignores letter case, so "author" finds the field "Author".
    Vorsk::SmartPtr<IField> Field(const char16_t* name) const
    {
        VARIANT item;
        VariantInit(&item);
        EXPECT_EQ(m_Fields->get_ItemByName(Text(name), &item), S_OK);
        return Held<IField>(item);
    }
    // On failure the published error text is printed along with the code.
    Vorsk::SmartPtr<IField> Add(const std::u16string& name, const std::u16string& meta)
    {
        IField* added = nullptr;
        EXPECT_EQ(m_Fields->Add(Text(name), Text(meta), &added), S_OK) << Utf8(TakeErrorInfo().description);
        return Vorsk::SmartPtr<IField>(added, false);
    }
    template <class C>
    static std::int32_t CountOf(C& collection)
    {
        // Starts at -1 so that a call which reports success but writes nothing cannot pass for an
        // empty collection.
        std::int32_t count = -1;
        EXPECT_EQ(collection.get_Count(&count), S_OK);
        return count;
    }
    template <class E>
    static std::int32_t IDOf(E& element)
    {
        // Starts at -1 because 0 is a valid id, the first one given in an empty collection.
        std::int32_t id = -1;
        EXPECT_EQ(element.get_ID(&id), S_OK);
        return id;
    }
    // Passing the ChangeCount() taken before a step as `from` yields just the entries of that
    // step.
    std::vector<ChangeEntry> Changes(std::size_t from = 0) const
    {
        return ChangeEntries(RootOf(m_Admin).PendingChanges(), from);
    }
    std::size_t ChangeCount() const { return RootOf(m_Admin).PendingChanges()->GetChanges().size(); }

    Vorsk::Testing::ScratchDirectory m_Folder;
    FakeInstance m_Fake;
    Vorsk::SmartPtr<IAdmin> m_Admin;
    Vorsk::SmartPtr<IFields> m_Fields;
    Vorsk::SmartPtr<IFieldAliases> m_Aliases;
};

// ---- Fields ----

TEST_F(Fields, IDsFollowTheLargestAndAnAddRecordsItsNameAndMetadataName)
{
    Configure({});
    EXPECT_EQ(CountOf(*m_Fields), 0);
    auto first = Add(u"Author", u"author");
    EXPECT_EQ(IDOf(*first), 0);
    // The section is created before the values inside it are set, and the order of the entries is
    // part of the check.
    EXPECT_EQ(Changes(), (std::vector<ChangeEntry>{{CREATE_SECTION, u"0", FIELDS, u"Field", u""},
                                                   {SET_VALUE, u"Name", FIELDS + u"0/", u"", u"Author"},
                                                   {SET_VALUE, u"METAName", FIELDS + u"0/", u"", u"author"}}));
    EXPECT_EQ(CountOf(*m_Fields), 1);
    EXPECT_EQ(IDOf(*Field(u"AUTHOR")), 0);

    // "Author" was never applied, so the new root reads just 0 and 5. The next id is the largest
    // plus one, 6, although 1 to 4 are free.
    Configure({{u"0", u"Zero"}, {u"5", u"Five"}});
    auto sixth = Add(u"Six", u"six");
    EXPECT_EQ(IDOf(*sixth), 6);
    ASSERT_EQ(m_Fields->Remove(6), S_OK);
    EXPECT_EQ(Changes().back(), (ChangeEntry{REMOVE_SECTION, u"6", FIELDS, u"Field", u""}));
    // With 6 removed the largest id is 5 again, so 6 is given a second time. Ids are unique among
    // the present fields, not over time.
    EXPECT_EQ(IDOf(*Add(u"Again", u"again")), 6);
    EXPECT_EQ(CountOf(*m_Fields), 3);
}

TEST_F(Fields, RefusedAdditionsRecordNothingOrTakeTheFieldBack)
{
    Configure({{u"0", u"title"}});
    // Not null and not a field, so the null found further down can only have been written by Add.
    // It must never be used as an object.
    IField* added = reinterpret_cast<IField*>(this);
    struct Refusal {
        const char16_t* name;
        const char16_t* meta;
        HRESULT expected;
    };
    // Letter case does not make a name new: "Title" collides with the configured "title". A null
    // metadata name counts as an empty one, whereas a null name is E_POINTER and an empty name has
    // a code of its own.
    for (const Refusal& refusal : {Refusal{u"Title", u"title", KYTOADMIN_E_NAME_ALREADY_USED},
                                   Refusal{u"Other", u"", KYTOADMIN_E_EMPTY_METADATA_NAME},
                                   Refusal{u"Other", nullptr, KYTOADMIN_E_EMPTY_METADATA_NAME},
                                   Refusal{u"", u"other", KYTOADMIN_E_MISSING_NAME},
                                   Refusal{nullptr, u"other", E_POINTER}}) {
        SCOPED_TRACE(Utf8(refusal.name != nullptr ? refusal.name : u"(null)"));
        ClearErrorInfo();
        EXPECT_EQ(m_Fields->Add(Text(refusal.name), Text(refusal.meta), &added), refusal.expected);
        const ErrorRecord error = TakeErrorInfo();
        // Of these refusals the name collision alone publishes a text, which quotes the name as
        // the caller wrote it; the others return a bare code.
        EXPECT_EQ(error.present, refusal.expected == KYTOADMIN_E_NAME_ALREADY_USED);
        if (error.present) {
            EXPECT_EQ(error.description, u"The name Title is already used by another object.");
        }
    }
    // Without a place for the result nothing is added: the checks below still find no change and
    // one field.
    EXPECT_EQ(m_Fields->Add(Text(u"Other"), Text(u"other"), nullptr), E_POINTER);
    EXPECT_EQ(ChangeCount(), 0u);
    EXPECT_EQ(CountOf(*m_Fields), 1);

    // A metadata name its rule refuses: made, then taken back.
    ClearErrorInfo();
    EXPECT_EQ(m_Fields->Add(Text(u"Subject"), Text(u"dc.subject.classification"), &added),
              KYTOADMIN_E_EMPTY_METADATA_NAME);
    EXPECT_EQ(TakeErrorInfo().description, u"Metadata name for the Subject custom field cannot be empty.");
    EXPECT_EQ(added, nullptr);
    // Taking the field back does not erase its entries. Creation, name and removal all stay in the
    // list, and the metadata name is absent because the refusal came before it was recorded.
    EXPECT_EQ(Changes(), (std::vector<ChangeEntry>{{CREATE_SECTION, u"1", FIELDS, u"Field", u""},
                                                   {SET_VALUE, u"Name", FIELDS + u"1/", u"", u"Subject"},
                                                   {REMOVE_SECTION, u"1", FIELDS, u"Field", u""}}));
    EXPECT_EQ(CountOf(*m_Fields), 1);
    VARIANT item;
    VariantInit(&item);
    EXPECT_EQ(m_Fields->get_ItemByName(Text(u"Subject"), &item), E_INVALIDARG);
}

TEST_F(Fields, SettingsRecordRealChangesOnly)
{
    Configure({{u"0", u"Author"}});
    const auto field = Field(u"author");
    const std::u16string own = FIELDS + u"0/";
    // Three calls, two entries: the comparison is exact, so repeating "title" records nothing
    // while "Title" counts as a change.
    ASSERT_EQ(field->put_Description(Text(u"title")), S_OK);
    ASSERT_EQ(field->put_Description(Text(u"title")), S_OK);
    ASSERT_EQ(field->put_Description(Text(u"Title")), S_OK);
    // The flag is already true by default, so neither pass records anything and the first entry
    // for it is the later false.
    for (int i = 0; i < 2; ++i)
        ASSERT_EQ(field->put_IncludeInQuery(VARIANT_TRUE), S_OK);
    ASSERT_EQ(field->put_IncludeInQuery(VARIANT_FALSE), S_OK);
    // Any nonzero flag is true.
    ASSERT_EQ(field->put_IncludeInQuery(1), S_OK);
    // Absent from the expected list as well: the flag was false already.
    ASSERT_EQ(field->put_MergeWithLexicon(VARIANT_FALSE), S_OK);
    ASSERT_EQ(field->put_Type(Text(u"date")), S_OK);
    ASSERT_EQ(field->put_DateFormat(Text(u"%Y-%m-%d")), S_OK);
    ASSERT_EQ(field->put_DefaultValue(Text(u"2001-02-03")), S_OK);
    ASSERT_EQ(field->put_METAName(Text(u"dc.creator")), S_OK);
    EXPECT_EQ(Changes(), (std::vector<ChangeEntry>{{SET_VALUE, u"Description", own, u"", u"title"},
                                                   {SET_VALUE, u"Description", own, u"", u"Title"},
                                                   {SET_VALUE, u"IncludeInQuery", own, u"", u"false"},
                                                   {SET_VALUE, u"IncludeInQuery", own, u"", u"true"},
                                                   {SET_VALUE, u"Type", own, u"", u"date"},
                                                   {SET_VALUE, u"DateFormat", own, u"", u"%Y-%m-%d"},
                                                   {SET_VALUE, u"DefaultValue", own, u"", u"2001-02-03"},
                                                   {SET_VALUE, u"METAName", own, u"", u"dc.creator"}}));
    VARIANT_BOOL flag = 0;
    // The value put last was 1, yet VARIANT_TRUE (-1) comes back, so a flag is normalised rather
    // than kept as given.
    ASSERT_EQ(field->get_IncludeInQuery(&flag), S_OK);
    EXPECT_EQ(flag, VARIANT_TRUE);
    // Neither configured nor set in this test, so the answer is the default.
    ASSERT_EQ(field->get_IncludeInResults(&flag), S_OK);
    EXPECT_EQ(flag, VARIANT_TRUE);
    BSTR text = nullptr;
    ASSERT_EQ(field->get_Type(&text), S_OK);
    EXPECT_EQ(Take(text), u"date");
    // Refused by its rule: its text, nothing recorded.
    ClearErrorInfo();
    // The same length rule as in Add, but a setter answers E_INVALIDARG where Add answers
    // KYTOADMIN_E_EMPTY_METADATA_NAME.
    EXPECT_EQ(field->put_METAName(Text(u"much.too.long.a.name")), E_INVALIDARG);
    EXPECT_NE(TakeErrorInfo().description, u"");
    EXPECT_EQ(ChangeCount(), 8u);
    EXPECT_EQ(field->put_Description(nullptr), E_POINTER);
    EXPECT_EQ(field->get_Description(nullptr), E_POINTER);
}

// The names of the indexer's system fields, with their merge flags: each
// exact name is one, another letter case is not.
TEST_F(Fields, TheSystemFieldTableDecidesByTheExactName)
{
    Configure({});
    std::vector<std::string> names;
    // Read from the library rather than listed here, so the test follows the table when it
    // changes. An empty table would let the loop pass without checking anything, hence the
    // assertion.
    Tolvan::CustomField::GetCustomFieldNames(names);
    ASSERT_FALSE(names.empty());
    int refused = 0;
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        std::u16string upper = Platform::WidenUtf8(name);
        for (char16_t& c : upper)
            c = c >= u'a' && c <= u'z' ? static_cast<char16_t>(c - u'a' + u'A') : c;
        for (const bool exact : {true, false}) {
            // The added X keeps the second name from colliding with the first: names are compared
            // without regard to case, so "SYSTITLE" would be refused after "systitle", while
            // "SYSTITLEX" is accepted.
            const auto field = Add(exact ? Platform::WidenUtf8(name) : upper + u"X", u"meta");
            ASSERT_FALSE(field.IsNull());
            // 7 is neither VARIANT_TRUE nor VARIANT_FALSE, so an answer that was never written
            // fails the comparison.
            VARIANT_BOOL system = 7;
            VARIANT_BOOL mergeable = 7;
            ASSERT_EQ(field->get_IsSystemField(&system), S_OK);
            ASSERT_EQ(field->get_CanBeMergedWithLexicon(&mergeable), S_OK);
            EXPECT_EQ(system, exact ? VARIANT_TRUE : VARIANT_FALSE);
            // The table decides for system fields alone; a field under any other name can be
            // merged.
            const bool flag = !exact || Tolvan::CustomField::GetCanBeMergedWithLexicon(name);
            EXPECT_EQ(mergeable, flag ? VARIANT_TRUE : VARIANT_FALSE);
            refused += mergeable == VARIANT_FALSE ? 1 : 0;
        }
    }
    // Some entries of the table forbid merging.
    EXPECT_GT(refused, 0);
    // A name with an unpaired surrogate after a system field's name names
    // no system field, and throws nothing.
    const auto odd = Add(u"systitle\xD800", u"meta");
    VARIANT_BOOL system = 7;
    ASSERT_EQ(odd->get_IsSystemField(&system), S_OK);
    EXPECT_EQ(system, VARIANT_FALSE);
    // The variable is reused and now holds the merge answer, which is true as for every name
    // outside the table.
    ASSERT_EQ(odd->get_CanBeMergedWithLexicon(&system), S_OK);
    EXPECT_EQ(system, VARIANT_TRUE);
    EXPECT_EQ(odd->get_IsSystemField(nullptr), E_POINTER);
    // Neither answer is a dedicated name, and neither needs the value.
    VARIANT value;
    VariantInit(&value);
    EXPECT_EQ(odd->GetDefaultAdvancedProperty(Text(u"Name"), &value), S_OK);
    VariantClear(&value);
}

TEST_F(Fields, DefaultsComeTypedFromTheInstance)
{
    Configure({{u"0", u"Author"}});
    const auto field = Field(u"Author");
    VARIANT value;
    VariantInit(&value);
    // The altered definitions declare this default as a string, "12", yet it arrives as an
    // integer. Text that is no number, such as the "string" read next, stays a BSTR.
    ASSERT_EQ(field->GetDefaultAdvancedProperty(Text(u"DefaultValue"), &value), S_OK);
    EXPECT_EQ(value.vt, VT_I4);
    EXPECT_EQ(value.lVal, 12);
    ASSERT_EQ(field->GetDefaultAdvancedProperty(Text(u"Type"), &value), S_OK);
    ASSERT_EQ(value.vt, VT_BSTR);
    EXPECT_EQ(std::u16string(value.bstrVal), u"string");
    // Needed here and not after the first read: a BSTR has to be freed, while a VT_I4 owns
    // nothing.
    VariantClear(&value);
    ClearErrorInfo();
    EXPECT_EQ(field->GetDefaultAdvancedProperty(Text(u"Colour"), &value), KYTOADMIN_E_PROPERTY_DOES_NOT_EXIST);
    EXPECT_EQ(TakeErrorInfo().description, u"The property Colour does not exist.");
    EXPECT_EQ(field->GetDefaultAdvancedProperty(Text(u""), &value), E_INVALIDARG);
    // Four calls, three requests: "DefaultValue", "Type" and the unknown "Colour" were asked of
    // the instance, while the empty name was refused before a request was sent.
    EXPECT_EQ(m_Fake.RequestCount(InstanceMessages::RetrieveDefaultsAndInstances), 3u);
}

// ---- Field aliases ----

TEST_F(Fields, AnAliasIsAddedWithItsMapToOrTakenBack)
{
    Configure({}, {{u"0", u"author", u"creator"}});
    IFieldAlias* added = reinterpret_cast<IFieldAlias*>(this);
    // An empty target is an invalid argument, and further down a null one is E_POINTER. Add on
    // fields differs: there both cases share the code for an empty metadata name.
    EXPECT_EQ(m_Aliases->Add(Text(u"Writer"), Text(u""), &added), E_INVALIDARG);
    EXPECT_EQ(m_Aliases->Add(Text(u""), Text(u"writer"), &added), KYTOADMIN_E_MISSING_NAME);
    EXPECT_EQ(m_Aliases->Add(nullptr, Text(u"writer"), &added), E_POINTER);
    EXPECT_EQ(m_Aliases->Add(Text(u"Writer"), nullptr, &added), E_POINTER);
    ClearErrorInfo();
    EXPECT_EQ(m_Aliases->Add(Text(u"AUTHOR"), Text(u"writer"), &added), KYTOADMIN_E_NAME_ALREADY_USED);
    EXPECT_EQ(TakeErrorInfo().description, u"The name AUTHOR is already used by another object.");
    EXPECT_EQ(ChangeCount(), 0u);
    EXPECT_EQ(CountOf(*m_Aliases), 1);

    // The id follows the configured 0. The target "author" is also the name of the other alias,
    // which is no obstacle: uniqueness is checked on names.
    ASSERT_EQ(m_Aliases->Add(Text(u"writer"), Text(u"author"), &added), S_OK);
    const Vorsk::SmartPtr<IFieldAlias> writer(added, false);
    EXPECT_EQ(IDOf(*writer), 1);
    EXPECT_EQ(Changes(), (std::vector<ChangeEntry>{{CREATE_SECTION, u"1", ALIASES, u"FieldAlias", u""},
                                                   {SET_VALUE, u"Name", ALIASES + u"1/", u"", u"writer"},
                                                   {SET_VALUE, u"MapTo", ALIASES + u"1/", u"", u"author"}}));
    VARIANT item;
    VariantInit(&item);
    ASSERT_EQ(m_Aliases->get_ItemByName(Text(u"Writer"), &item), S_OK);
    // The lookup hands out the very object that Add returned, not a second one for the same alias.
    EXPECT_EQ(Held<IFieldAlias>(item).Get(), writer.Get());

    // A MapTo its rule refuses: made, taken back, message 9.
    const std::size_t from = ChangeCount();
    ClearErrorInfo();
    // The target has 22 characters against a limit of 12. The alias had already received id 2 when
    // the target was refused, so its creation, name and removal are recorded, as with fields.
    EXPECT_EQ(m_Aliases->Add(Text(u"Long"), Text(u"a.very.long.field.name"), &added), KYTOADMIN_E_INVALID_FIELD_ALIAS);
    EXPECT_EQ(TakeErrorInfo().description, u"The value a.very.long.field.name is invalid.");
    EXPECT_EQ(added, nullptr);
    EXPECT_EQ(Changes(from), (std::vector<ChangeEntry>{{CREATE_SECTION, u"2", ALIASES, u"FieldAlias", u""},
                                                       {SET_VALUE, u"Name", ALIASES + u"2/", u"", u"Long"},
                                                       {REMOVE_SECTION, u"2", ALIASES, u"FieldAlias", u""}}));
    EXPECT_EQ(CountOf(*m_Aliases), 2);

    // MapTo: its own text records nothing, another case one entry.
    const std::size_t set = ChangeCount();
    ASSERT_EQ(writer->put_MapTo(Text(u"author")), S_OK);
    ASSERT_EQ(writer->put_MapTo(Text(u"Author")), S_OK);
    EXPECT_EQ(Changes(set), (std::vector<ChangeEntry>{{SET_VALUE, u"MapTo", ALIASES + u"1/", u"", u"Author"}}));
    BSTR text = nullptr;
    ASSERT_EQ(writer->get_MapTo(&text), S_OK);
    EXPECT_EQ(Take(text), u"Author");
    ASSERT_EQ(writer->get_Name(&text), S_OK);
    EXPECT_EQ(Take(text), u"writer");
    EXPECT_EQ(writer->put_MapTo(nullptr), E_POINTER);
    ASSERT_EQ(m_Aliases->Remove(1), S_OK);
    EXPECT_EQ(Changes().back(), (ChangeEntry{REMOVE_SECTION, u"1", ALIASES, u"FieldAlias", u""}));
    // Removed, it still answers from its copy.
    ASSERT_EQ(writer->get_MapTo(&text), S_OK);
    EXPECT_EQ(Take(text), u"Author");
}

// ---- After the root's discard ----

TEST_F(Fields, OldFieldsAndAliasesAreInvalidAfterADiscard)
{
    Configure({{u"0", u"Author"}}, {{u"0", u"writer", u"Author"}});
    const auto field = Field(u"Author");
    VARIANT item;
    VariantInit(&item);
    ASSERT_EQ(m_Aliases->get_Item(0, &item), S_OK);
    const auto alias = Held<IFieldAlias>(item);
    // The objects fetched above are still held, so what follows tests their state and not their
    // lifetime.
    ASSERT_EQ(m_Admin->DiscardChanges(), S_OK);
    BSTR text = nullptr;
    VARIANT_BOOL flag = 0;
    // All the calls run while this list is being built, before the loop compares a single code.
    // The error slot can therefore not be matched to an entry, and the text is checked by a
    // separate call below.
    for (const auto& [what, code] : std::vector<std::pair<const char*, HRESULT>>{
             {"field name", field->get_Name(&text)},
             {"field system", field->get_IsSystemField(&flag)},
             {"field query", field->put_IncludeInQuery(VARIANT_FALSE)},
             {"alias name", alias->get_Name(&text)},
             {"alias map", alias->get_MapTo(&text)},
             {"alias put", alias->put_MapTo(Text(u"x"))},
             {"fields add", [&] { IField* f = nullptr; return m_Fields->Add(Text(u"New"), Text(u"new"), &f); }()},
             {"aliases item", m_Aliases->get_Item(0, &item)}}) {
        SCOPED_TRACE(what);
        EXPECT_EQ(code, KYTOADMIN_E_OBJECT_INVALID);
    }
    ClearErrorInfo();
    EXPECT_EQ(alias->get_MapTo(&text), KYTOADMIN_E_OBJECT_INVALID);
    EXPECT_EQ(TakeErrorInfo().description, u"The object is invalid.");
    // Lookups by name and the count do not report an invalid object: the old collection behaves as
    // an empty one, unlike get_Item and Add above.
    EXPECT_EQ(m_Fields->get_ItemByName(Text(u"Author"), &item), E_INVALIDARG);
    EXPECT_EQ(m_Aliases->get_ItemByName(Text(u"writer"), &item), E_INVALIDARG);
    EXPECT_EQ(CountOf(*m_Fields), 0);
    // The discard emptied the list, and the refused setters and Add put nothing into it.
    EXPECT_EQ(ChangeCount(), 0u);
    // A new walk from the root sees them again.
    Navigate();
    // The configured field and alias were committed in the instance before the root connected, so
    // the discard did not remove them.
    EXPECT_EQ(CountOf(*m_Fields), 1);
    EXPECT_EQ(CountOf(*m_Aliases), 1);
}

} // namespace KytoAdmin::Testing::FieldObjects
