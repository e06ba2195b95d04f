// XML record definitions and their metadata fields against the fake
// instance, the collections driven over a document definition's
// "RecordDefinitions": IDs, the texts and what they record, refusals and
// failed defaults taken out again, keys, order and the change entries as
// the instance receives them.

#include "AdminConversionTestSupport.h"

#include "COMXMLRecordDefinitions.h"

#include <KytoAdmin/KytoAdminConversionInterfaces.h>

#include <InstanceHelper/ConfigSectionRecords.h>

#include <gtest/gtest.h>

#include <functional>

namespace KytoAdmin::Testing {
namespace {

using namespace Platform;
using Tolvan::InstanceMessages;
using Tolvan::Testing::FakeInstance;

// Checks the collection of XML record definitions, and the metadata fields under a record
// definition, by return codes, recorded changes and requests to the fake instance. RecordsOf
// writes a configuration; Load reads its RecordDefinitions section and hands it straight to a
// COMXMLRecordDefinitions, without going through source or document definition objects. Tests then
// work on m_Records, and Pending or AppliedEntries shows what was recorded. Load must follow
// RecordsOf, because the collection works on the section read at that time. Derived fixtures add
// metadata fields below record definition 0 and program definitions that refuse certain texts.
const std::u16string DEFINITION = u"/Kyto/PhysicalIndexes/2/Collections/5/Sources/1/XMLIndexing/XMLDocumentDefinitions/0";
// Ends in a slash because the change entries give their location that way; Load cuts the slash off
// when it asks for the section itself.
const std::u16string RECORDS = DEFINITION + u"/RecordDefinitions/";

using Values = std::vector<std::pair<std::u16string, std::u16string>>;

class RecordDefinitions : public ConversionObjects {
protected:
    explicit RecordDefinitions(const DefinitionEdits& edits = {}) : ConversionObjects(edits) {}

    // The fake's document definition 0 of source 1 with these record
    // definitions (IDs and values).
    void RecordsOf(const std::vector<std::pair<std::u16string, Values>>& records)
    {
        Configure([&](VorskConfig::XMLConfig& config) {
            // The IDs 2, 5, 1 and 0 have to match the DEFINITION path, by which Load finds the
            // section again.
            const SectionPtr index = Ensure(config.GetSection(u"/Kyto/PhysicalIndexes"), u"2", u"PhysicalIndex");
            const SectionPtr collection = Ensure(Ensure(index, u"Collections"), u"5", u"Collection");
            const SectionPtr source = Ensure(Ensure(collection, u"Sources"), u"1", u"Source");
            const SectionPtr definitions = Ensure(Ensure(source, u"XMLIndexing"), u"XMLDocumentDefinitions");
            const SectionPtr container =
                Ensure(Ensure(definitions, u"0", u"XMLDocumentDefinition"), u"RecordDefinitions");
            for (const auto& [id, values] : records)
                SetValues(Ensure(container, id, u"RecordDefinition"), values);
        });
    }
    // The collection loaded over the fake's "RecordDefinitions".
    void Load()
    {
        // Declared outside the block so that the section outlives the lock. The connection is
        // locked for the one request and released before the collection loads.
        SectionPtr container;
        {
            InstanceConnectionLock lock(*Root().Connection());
            Tolvan::ResultRetrieveConfigSection result;
            SendRequestRetrieveConfigSection(RECORDS.substr(0, RECORDS.size() - 1), *Root().Connection()->GetPipe(),
                                             result);
            container = result.Section();
        }
        ASSERT_FALSE(container.IsNull());
        COMXMLRecordDefinitions* created = nullptr;
        ASSERT_EQ(COMXMLRecordDefinitions::CreateInstance(&created), S_OK);
        // Replaces the collection of an earlier Load, so a test can configure and load twice.
        m_Records = Vorsk::SmartPtr<COMXMLRecordDefinitions>(created, false);
        ASSERT_EQ(CodeOf([&] {
                      m_Records->Load(container, false, u"RecordDefinition", &Root(), Root().Connection(),
                                      Root().PendingChanges());
                  }),
                  S_OK);
        // Loading has sent a request of its own; dropping it lets a test count what its own calls
        // cause.
        m_Fake->ClearRequests();
    }
    Vorsk::SmartPtr<IXMLRecordDefinition> Added(const char16_t* element)
    {
        IXMLRecordDefinition* definition = reinterpret_cast<IXMLRecordDefinition*>(1);
        EXPECT_EQ(m_Records->Add(Text(element), &definition), S_OK) << Utf8(TakeErrorInfo().description);
        return Vorsk::SmartPtr<IXMLRecordDefinition>(definition, false);
    }
    Vorsk::SmartPtr<IXMLRecordDefinition> Item(std::int32_t id)
    {
        VARIANT item;
        VariantInit(&item);
        EXPECT_EQ(m_Records->get_Item(id, &item), S_OK);
        return Held<IXMLRecordDefinition>(item);
    }
    Vorsk::SmartPtr<IXMLMetaFields> FieldsOf(IXMLRecordDefinition& definition)
    {
        IXMLMetaFields* fields = nullptr;
        EXPECT_EQ(definition.get_MetaFields(&fields), S_OK) << Utf8(TakeErrorInfo().description);
        return Vorsk::SmartPtr<IXMLMetaFields>(fields, false);
    }
    // Serves record definitions and metadata fields alike, since both have get_ID.
    template <class I>
    static std::int32_t IDOf(I& object)
    {
        std::int32_t id = -1;
        EXPECT_EQ(object.get_ID(&id), S_OK);
        return id;
    }
    std::int32_t Count()
    {
        std::int32_t count = -1;
        EXPECT_EQ(m_Records->get_Count(&count), S_OK);
        return count;
    }

    // Held as the class and not as its interface, because the fixture calls Load on it and the
    // failure tests look into its Section.
    Vorsk::SmartPtr<COMXMLRecordDefinitions> m_Records;
};

// The next ID is one above the highest present. With 0 and 1 made and 1 removed, the highest is 0,
// so the new definition is 1 again.
TEST_F(RecordDefinitions, AdditionsTakeTheNextIDAndReuseARemovedHighest)
{
    RecordsOf({});
    Load();
    const auto first = Added(u"catalog/book");
    const auto second = Added(u"catalog/magazine");
    EXPECT_EQ(IDOf(*first), 0);
    EXPECT_EQ(IDOf(*second), 1);
    ASSERT_EQ(m_Records->Remove(1), S_OK);
    const auto again = Added(u"catalog/paper");
    EXPECT_EQ(IDOf(*again), 1);
    // A removed definition still works on its own section.
    BSTR element = nullptr;
    // The removed definition and the new one share the ID 1 but not a section: this one still
    // gives magazine, although paper is now stored under that ID.
    ASSERT_EQ(second->get_XMLElement(&element), S_OK);
    EXPECT_EQ(Take(element), u"catalog/magazine");
    EXPECT_EQ(Count(), 2);
    // The entries keep the order of the calls and are not merged, so the removal of 1 stands
    // between its two creations.
    EXPECT_EQ(AppliedEntries(), (std::vector<ChangeEntry>{
                                    {CREATE_SECTION, u"0", RECORDS, u"RecordDefinition", u""},
                                    {SET_VALUE, u"XMLElement", RECORDS + u"0/", u"", u"catalog/book"},
                                    {CREATE_SECTION, u"1", RECORDS, u"RecordDefinition", u""},
                                    {SET_VALUE, u"XMLElement", RECORDS + u"1/", u"", u"catalog/magazine"},
                                    {REMOVE_SECTION, u"1", RECORDS, u"RecordDefinition", u""},
                                    {CREATE_SECTION, u"1", RECORDS, u"RecordDefinition", u""},
                                    {SET_VALUE, u"XMLElement", RECORDS + u"1/", u"", u"catalog/paper"},
                                }));
}

TEST_F(RecordDefinitions, TheTextsAreStoredAsGivenAndRecordedWhenChanged)
{
    // Title is stored with the very text the table writes below, so neither of its writes is a
    // change. The XML element is stored with another text and does change.
    RecordsOf({{u"0", {{u"XMLElement", u"feed/entry"}, {u"Title", u"{title}"}}}});
    Load();
    const auto definition = Item(0);
    // One row per text property: the stored name, its getter and setter as member pointers, and
    // the text to write. A single loop then holds the properties to the same rules.
    struct Property {
        const char16_t* name;
        HRESULT (IXMLRecordDefinition::*get)(BSTR*);
        HRESULT (IXMLRecordDefinition::*put)(BSTR);
        const char16_t* text;
    };
    const std::vector<Property> properties{
        {u"UID", &IXMLRecordDefinition::get_UID, &IXMLRecordDefinition::put_UID, u"{@id}"},
        {u"Body", &IXMLRecordDefinition::get_Body, &IXMLRecordDefinition::put_Body, u"{summary} {content}"},
        {u"Title", &IXMLRecordDefinition::get_Title, &IXMLRecordDefinition::put_Title, u"{title}"},
        {u"URI", &IXMLRecordDefinition::get_URI, &IXMLRecordDefinition::put_URI, u"{link/@href}"},
        {u"Date", &IXMLRecordDefinition::get_Date, &IXMLRecordDefinition::put_Date, u"{updated}"},
        {u"Excerpt", &IXMLRecordDefinition::get_Excerpt, &IXMLRecordDefinition::put_Excerpt, u"{summary}"},
        {u"DateFormat", &IXMLRecordDefinition::get_DateFormat, &IXMLRecordDefinition::put_DateFormat,
         u"%Y-%m-%dT%H:%M:%S"},
        {u"XMLElement", &IXMLRecordDefinition::get_XMLElement, &IXMLRecordDefinition::put_XMLElement, u"feed/item"},
    };
    // Filled in table order, which is the order of the writes. Eight properties are written and
    // seven entries expected, since Title does not change.
    std::vector<ChangeEntry> expected;
    for (const Property& property : properties) {
        ASSERT_EQ(((*definition).*property.put)(Text(property.text)), S_OK) << Utf8(property.name);
        // The same text again records nothing.
        ASSERT_EQ(((*definition).*property.put)(Text(property.text)), S_OK) << Utf8(property.name);
        BSTR text = nullptr;
        ASSERT_EQ(((*definition).*property.get)(&text), S_OK) << Utf8(property.name);
        EXPECT_EQ(Take(text), property.text);
        EXPECT_EQ(((*definition).*property.get)(nullptr), E_POINTER) << Utf8(property.name);
        // A null text is refused and must record nothing; an entry from it would show up in the
        // final comparison.
        EXPECT_EQ(((*definition).*property.put)(nullptr), E_POINTER) << Utf8(property.name);
        // The title was stored already.
        if (std::u16string(property.name) != u"Title")
            expected.push_back({SET_VALUE, property.name, RECORDS + u"0/", u"", property.text});
    }
    EXPECT_EQ(AppliedEntries(), expected);
}

// The arguments are checked before a section is made, so a refusal has nothing to undo: no entry,
// no request and an unchanged count.
TEST_F(RecordDefinitions, RefusedArgumentsLeaveNothing)
{
    RecordsOf({{u"0", {{u"XMLElement", u"a/b"}}}});
    Load();
    IXMLRecordDefinition* definition = nullptr;
    // An empty text is a wrong value and gives E_INVALIDARG; a null text or a null out pointer
    // gives E_POINTER.
    EXPECT_EQ(m_Records->Add(Text(u""), &definition), E_INVALIDARG);
    EXPECT_EQ(m_Records->Add(nullptr, &definition), E_POINTER);
    EXPECT_EQ(m_Records->Add(Text(u"a/c"), nullptr), E_POINTER);
    EXPECT_EQ(definition, nullptr);
    EXPECT_TRUE(Pending().empty());
    EXPECT_EQ(m_Fake->RequestCount(), 0u);
    EXPECT_EQ(Count(), 1);
}

// Add records the new section and then fetches its defaults. When the fetch is refused, the
// section has to go from the loaded copy and from the keys, and a removal entry has to follow the
// creation.
TEST_F(RecordDefinitions, AFailedDefaultFetchLeavesCopyAndEntriesInStep)
{
    RecordsOf({{u"0", {{u"XMLElement", u"a/b"}}}});
    Load();
    // Answers one request with an error; later ones are served as usual, which the addition at the
    // end relies on.
    m_Fake->AnswerOnce(InstanceMessages::RetrieveDefaultsAndInstances, FakeInstance::Error(u"No defaults now."));
    ClearErrorInfo();
    // A start value that is neither null nor a real object, so the null checked below must have
    // been written by Add.
    IXMLRecordDefinition* definition = reinterpret_cast<IXMLRecordDefinition*>(1);
    EXPECT_EQ(m_Records->Add(Text(u"a/c"), &definition), E_FAIL);
    EXPECT_EQ(TakeErrorInfo().description, u"No defaults now.");
    EXPECT_EQ(definition, nullptr);
    EXPECT_EQ(Count(), 1);
    // The count and the keys could be right with the section still in the copy, so the copy is
    // looked at itself.
    EXPECT_FALSE(m_Records->Section()->SectionExists(u"1"));
    VARIANT item;
    VariantInit(&item);
    EXPECT_EQ(m_Records->get_ItemByName(Text(u"1"), &item), E_INVALIDARG);
    // No XMLElement entry stands between the two, which shows that the fetch comes before the text
    // is written.
    EXPECT_EQ(Pending(), (std::vector<ChangeEntry>{{CREATE_SECTION, u"1", RECORDS, u"RecordDefinition", u""},
                                                   {REMOVE_SECTION, u"1", RECORDS, u"RecordDefinition", u""}}));
    // The next addition takes the same ID.
    EXPECT_EQ(IDOf(*Added(u"a/c")), 1);
}

// A definition's key is its Name, or its ID as text when it has none: the first is found as 0, the
// second as articles but not as 4.
TEST_F(RecordDefinitions, ItemsByIDAndByKeyInAnyCase)
{
    RecordsOf({{u"0", {{u"XMLElement", u"a/b"}}}, {u"4", {{u"XMLElement", u"a/c"}, {u"Name", u"Articles"}}}});
    Load();
    VARIANT item;
    VariantInit(&item);
    EXPECT_EQ(m_Records->get_Item(-1, &item), E_INVALIDARG);
    // 2 lies between the IDs 0 and 4 but belongs to neither.
    EXPECT_EQ(m_Records->get_Item(2, &item), E_INVALIDARG);
    // A missing item gives E_INVALIDARG here and in get_ItemByName, while a missing key gives
    // E_POINTER.
    EXPECT_EQ(m_Records->get_Item(0, nullptr), E_INVALIDARG);
    EXPECT_EQ(m_Records->get_ItemByName(Text(u""), &item), E_INVALIDARG);
    EXPECT_EQ(m_Records->get_ItemByName(nullptr, &item), E_POINTER);
    EXPECT_EQ(m_Records->get_ItemByName(Text(u"0"), nullptr), E_INVALIDARG);
    // Neither spelling is the stored Articles, so both are found only if the comparison ignores
    // case.
    for (const char16_t* key : {u"articles", u"ARTICLES"}) {
        ASSERT_EQ(m_Records->get_ItemByName(Text(key), &item), S_OK) << Utf8(key);
        EXPECT_EQ(IDOf(*Held<IXMLRecordDefinition>(item)), 4);
    }
    ASSERT_EQ(m_Records->get_ItemByName(Text(u"0"), &item), S_OK);
    EXPECT_EQ(IDOf(*Held<IXMLRecordDefinition>(item)), 0);
    EXPECT_EQ(m_Records->get_ItemByName(Text(u"4"), &item), E_INVALIDARG);
    EXPECT_EQ(m_Records->Remove(-1), E_INVALIDARG);
    EXPECT_EQ(m_Records->Remove(2), E_INVALIDARG);
    EXPECT_TRUE(Pending().empty());
}

// Eleven is the smallest run from 0 in which text order and number order part: 0 to 9 sort the
// same either way, while 10 falls between 1 and 2.
TEST_F(RecordDefinitions, ElevenDefinitionsComeInTheTextOrderOfTheirKeys)
{
    std::vector<std::pair<std::u16string, Values>> records;
    for (int id = 0; id < 11; ++id) {
        const std::string digits = std::to_string(id);
        // The digits are ASCII, so widening them one by one gives the same text in UTF-16.
        records.push_back({std::u16string(digits.begin(), digits.end()), {{u"XMLElement", u"r"}}});
    }
    RecordsOf(records);
    Load();
    IUnknown* unknown = nullptr;
    // Taken before the removal below. The enumerator keeps the definitions present at this moment,
    // so 5 still appears in the expected order.
    ASSERT_EQ(m_Records->get__NewEnum(&unknown), S_OK);
    IEnumVARIANT* enumerator = nullptr;
    ASSERT_EQ(unknown->QueryInterface(IID_IEnumVARIANT, reinterpret_cast<void**>(&enumerator)), S_OK);
    unknown->Release();
    // A change while the enumeration runs does not disturb it.
    ASSERT_EQ(m_Records->Remove(5), S_OK);
    std::vector<std::int32_t> order;
    VARIANT item;
    VariantInit(&item);
    std::uint32_t fetched = 0;
    while (enumerator->Next(1, &item, &fetched) == S_OK && fetched == 1)
        order.push_back(IDOf(*Held<IXMLRecordDefinition>(item)));
    enumerator->Release();
    EXPECT_EQ(order, (std::vector<std::int32_t>{0, 1, 10, 2, 3, 4, 5, 6, 7, 8, 9}));
}

TEST_F(RecordDefinitions, RemoveAllRecordsEachRemovalInIDOrder)
{
    RecordsOf({});
    Load();
    // With nothing to remove the call still succeeds and records nothing.
    ASSERT_EQ(m_Records->RemoveAll(), S_OK);
    EXPECT_TRUE(Pending().empty());
    // The IDs are given as 2, 0, 7 and the removals still come as 0, 2, 7, so the order does not
    // depend on how the sections were configured.
    RecordsOf({{u"2", {}}, {u"0", {}}, {u"7", {}}});
    Load();
    ASSERT_EQ(m_Records->RemoveAll(), S_OK);
    EXPECT_EQ(Count(), 0);
    EXPECT_EQ(Pending(), (std::vector<ChangeEntry>{{REMOVE_SECTION, u"0", RECORDS, u"RecordDefinition", u""},
                                                   {REMOVE_SECTION, u"2", RECORDS, u"RecordDefinition", u""},
                                                   {REMOVE_SECTION, u"7", RECORDS, u"RecordDefinition", u""}}));
}

// The first read of the fields makes their section, records it and fetches its defaults; the
// second returns the same object. One creation entry and one fetch after two reads show that.
TEST_F(RecordDefinitions, MetaFieldsAreMadeOnceWithTheirContainer)
{
    RecordsOf({{u"0", {{u"XMLElement", u"a/b"}}}});
    Load();
    const auto definition = Item(0);
    const auto fields = FieldsOf(*definition);
    ASSERT_FALSE(fields.IsNull());
    EXPECT_EQ(FieldsOf(*definition).Get(), fields.Get());
    EXPECT_EQ(definition->get_MetaFields(nullptr), E_POINTER);
    std::int32_t count = -1;
    EXPECT_EQ(fields->get_Count(&count), S_OK);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(Pending(), (std::vector<ChangeEntry>{{CREATE_SECTION, u"MetaFields", RECORDS + u"0/", u"", u""}}));
    // A new container starts from the definitions' defaults.
    EXPECT_EQ(Fetches(*m_Fake), (std::vector<std::pair<std::uint32_t, std::u16string>>{
                                    {4, u"/Kyto/PhysicalIndexes/PhysicalIndex/Collections/Collection/Sources/Source/"
                                        u"XMLIndexing/XMLDocumentDefinitions/XMLDocumentDefinition/RecordDefinitions/"
                                        u"RecordDefinition/MetaFields/"}}));
}

// An element with a section and no connection: the XML element reads
// check the connection last and writes need none; the other texts check
// it first.
TEST_F(RecordDefinitions, TheConnectionChecksInTheirOrder)
{
    RecordsOf({{u"0", {{u"XMLElement", u"a/b"}}}});
    Load();
    // Taken from the loaded collection, so the write below is recorded under the path of record
    // definition 0.
    const SectionPtr section = m_Records->Section()->GetSection(u"0");
    COMXMLRecordDefinition* created = nullptr;
    ASSERT_EQ(COMXMLRecordDefinition::CreateInstance(&created), S_OK);
    const Vorsk::SmartPtr<COMXMLRecordDefinition> detached(created, false);
    // The empty argument is the connection. Load reports that it is missing but keeps the section,
    // which the successful write of the XML element below depends on.
    EXPECT_EQ(CodeOf([&] { detached->Load(section, false, &Root(), {}, Root().PendingChanges()); }),
              KYTOADMIN_E_NOT_CONNECTED);
    BSTR text = nullptr;
    EXPECT_EQ(detached->get_XMLElement(&text), KYTOADMIN_E_NOT_CONNECTED);
    // The null pointer reveals the order: here it is noticed before the missing connection, while
    // get_UID below reports the connection although its pointer is null too.
    EXPECT_EQ(detached->get_XMLElement(nullptr), E_POINTER);
    EXPECT_EQ(detached->put_XMLElement(Text(u"a/z")), S_OK);
    EXPECT_EQ(detached->get_UID(nullptr), KYTOADMIN_E_NOT_CONNECTED);
    EXPECT_EQ(detached->put_UID(Text(u"{id}")), KYTOADMIN_E_NOT_CONNECTED);
    // One entry: the XML element was written without a connection, and the refused UID left
    // nothing.
    EXPECT_EQ(Pending(), (std::vector<ChangeEntry>{{SET_VALUE, u"XMLElement", RECORDS + u"0/", u"", u"a/z"}}));
    detached->Invalidate();
    ClearErrorInfo();
    // With no connection check in the way, the write reports that the object is invalid. The same
    // state makes get_UID stop at the connection.
    EXPECT_EQ(detached->put_XMLElement(Text(u"a/y")), KYTOADMIN_E_OBJECT_INVALID);
    EXPECT_EQ(TakeErrorInfo().description, u"The object is invalid.");
    EXPECT_EQ(detached->get_UID(&text), KYTOADMIN_E_NOT_CONNECTED);
}

// ---- Metadata fields ----

class MetaFields : public RecordDefinitions {
protected:
    explicit MetaFields(const DefinitionEdits& edits = {}) : RecordDefinitions(edits) {}

    // Record definition 0 with these metadata fields, its collection
    // loaded; the entries before them dropped.
    Vorsk::SmartPtr<IXMLMetaFields> Load(const std::vector<std::pair<std::u16string, Values>>& fields)
    {
        // Record definition 0 has to be there first, because the next step looks it up by path to
        // put the MetaFields section below it.
        RecordsOf({{u"0", {{u"XMLElement", u"a/b"}}}});
        Configure([&](VorskConfig::XMLConfig& config) {
            const SectionPtr container = Ensure(config.GetSection(RECORDS + u"0"), u"MetaFields");
            for (const auto& [id, values] : fields)
                SetValues(Ensure(container, id, u"MetaField"), values);
        });
        // Qualified, because the Load of this fixture hides the one of its base.
        RecordDefinitions::Load();
        m_Definition = Item(0);
        const auto collection = FieldsOf(*m_Definition);
        m_Fake->ClearRequests();
        // Entries made while loading would otherwise shift the positions and counts the tests
        // check.
        Root().PendingChanges()->Clear();
        return collection;
    }
    Vorsk::SmartPtr<IXMLMetaField> AddedField(IXMLMetaFields& fields, const char16_t* name, const char16_t* value)
    {
        IXMLMetaField* field = reinterpret_cast<IXMLMetaField*>(1);
        EXPECT_EQ(fields.Add(Text(name), Text(value), &field), S_OK) << Utf8(TakeErrorInfo().description);
        return Vorsk::SmartPtr<IXMLMetaField>(field, false);
    }

    // Keeps the record definition alive while a test uses the fields obtained from it.
    Vorsk::SmartPtr<IXMLRecordDefinition> m_Definition;
};

// The location of a field's creation and removal. The entries for its texts add the field's ID, as
// in FIELDS followed by 0/.
const std::u16string FIELDS = RECORDS + u"0/MetaFields/";

// In an empty container the first ID is 0. Add makes the section, then writes the name and then
// the value; the strict tests below depend on that order to tell how far a refused Add got.
TEST_F(MetaFields, AFirstFieldIsZeroWithItsTwoTexts)
{
    const auto fields = Load({});
    const auto field = AddedField(*fields, u"author", u"{creator}");
    EXPECT_EQ(IDOf(*field), 0);
    BSTR text = nullptr;
    ASSERT_EQ(field->get_MetaName(&text), S_OK);
    EXPECT_EQ(Take(text), u"author");
    ASSERT_EQ(field->get_MetaValue(&text), S_OK);
    EXPECT_EQ(Take(text), u"{creator}");
    EXPECT_EQ(AppliedEntries(), (std::vector<ChangeEntry>{
                                    {CREATE_SECTION, u"0", FIELDS, u"MetaField", u""},
                                    {SET_VALUE, u"MetaName", FIELDS + u"0/", u"", u"author"},
                                    {SET_VALUE, u"MetaValue", FIELDS + u"0/", u"", u"{creator}"},
                                }));
}

// Each case spoils one argument and leaves the others usable, so the code returned belongs to that
// argument. The checks come before a section is made, hence no entry and no request.
TEST_F(MetaFields, EmptyOrMissingTextsLeaveNothing)
{
    const auto fields = Load({});
    // The rows below hold bare BSTR pointers, so these texts must outlive them.
    const Text name(u"n"), value(u"v"), empty(u"");
    struct Case {
        const char* what;
        BSTR name;
        BSTR value;
        bool out;
        HRESULT expected;
    };
    for (const Case& c : {Case{"empty name", empty, value, true, E_INVALIDARG},
                          Case{"empty value", name, empty, true, E_INVALIDARG},
                          Case{"no name", nullptr, value, true, E_POINTER},
                          Case{"no value", name, nullptr, true, E_POINTER},
                          Case{"no out", name, value, false, E_POINTER}}) {
        IXMLMetaField* field = nullptr;
        EXPECT_EQ(fields->Add(c.name, c.value, c.out ? &field : nullptr), c.expected) << c.what;
        EXPECT_EQ(field, nullptr) << c.what;
    }
    EXPECT_TRUE(Pending().empty());
    EXPECT_EQ(m_Fake->RequestCount(), 0u);
}

// Add refuses an empty name, but put_MetaName takes one and records it as an empty value. Removing
// field 1 leaves 0 as the highest ID, so the next field is 1 again, with three entries of its own.
TEST_F(MetaFields, AnEmptyNameIsTakenByThePropertyAndIDsAreReused)
{
    const auto fields = Load({});
    const auto first = AddedField(*fields, u"author", u"{creator}");
    const auto second = AddedField(*fields, u"year", u"{date}");
    EXPECT_EQ(first->put_MetaName(Text(u"")), S_OK);
    EXPECT_EQ(first->put_MetaName(nullptr), E_POINTER);
    ASSERT_EQ(fields->Remove(1), S_OK);
    const auto again = AddedField(*fields, u"month", u"{date}");
    EXPECT_EQ(IDOf(*again), 1);
    // After the two additions' three entries each.
    EXPECT_EQ(Pending(6), (std::vector<ChangeEntry>{
                              {SET_VALUE, u"MetaName", FIELDS + u"0/", u"", u""},
                              {REMOVE_SECTION, u"1", FIELDS, u"MetaField", u""},
                              {CREATE_SECTION, u"1", FIELDS, u"MetaField", u""},
                              {SET_VALUE, u"MetaName", FIELDS + u"1/", u"", u"month"},
                              {SET_VALUE, u"MetaValue", FIELDS + u"1/", u"", u"{date}"},
                          }));
}

// A field's key is its Name value or else its ID as text; the MetaName plays no part in it. Field
// 3 has the MetaName year and the Name Dated, so it answers to dated but not to year.
TEST_F(MetaFields, KeysAreNotMetaNames)
{
    const auto fields = Load({{u"0", {{u"MetaName", u"author"}, {u"MetaValue", u"{creator}"}}},
                              {u"3", {{u"MetaName", u"year"}, {u"MetaValue", u"{date}"}, {u"Name", u"Dated"}}}});
    std::int32_t count = 0;
    ASSERT_EQ(fields->get_Count(&count), S_OK);
    EXPECT_EQ(count, 2);
    const auto added = AddedField(*fields, u"title", u"{title}");
    // One above the highest ID, 3; the gap at 1 and 2 is not filled.
    EXPECT_EQ(IDOf(*added), 4);
    VARIANT item;
    VariantInit(&item);
    for (const char16_t* name : {u"author", u"year", u"title"})
        EXPECT_EQ(fields->get_ItemByName(Text(name), &item), E_INVALIDARG) << Utf8(name);
    struct Found {
        const char16_t* key;
        std::int32_t id;
    };
    // Both spellings reach field 3, so case does not matter. The field just added has no Name and
    // is found as 4.
    for (const Found& found : {Found{u"0", 0}, Found{u"dated", 3}, Found{u"DATED", 3}, Found{u"4", 4}}) {
        ASSERT_EQ(fields->get_ItemByName(Text(found.key), &item), S_OK) << Utf8(found.key);
        EXPECT_EQ(IDOf(*Held<IXMLMetaField>(item)), found.id);
    }
    ASSERT_EQ(fields->get_Item(3, &item), S_OK);
    BSTR text = nullptr;
    ASSERT_EQ(Held<IXMLMetaField>(item)->get_MetaValue(&text), S_OK);
    EXPECT_EQ(Take(text), u"{date}");
    // Three fields are present, but 1 is not one of their IDs 0, 3 and 4; a position would have
    // been accepted here.
    EXPECT_EQ(fields->get_Item(1, &item), E_INVALIDARG);
    EXPECT_EQ(fields->get_Item(-1, &item), E_INVALIDARG);
}

// The fields are configured as 5, 1, 3 and removed as 1, 3, 5. A field's texts get no entries of
// their own, and field 3, which has none, is removed like the others.
TEST_F(MetaFields, RemoveAllRecordsOneRemovalPerFieldInIDOrder)
{
    const auto fields = Load({{u"5", {{u"MetaName", u"a"}}}, {u"1", {{u"MetaName", u"b"}}}, {u"3", {}}});
    ASSERT_EQ(fields->RemoveAll(), S_OK);
    std::int32_t count = -1;
    ASSERT_EQ(fields->get_Count(&count), S_OK);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(AppliedEntries(), (std::vector<ChangeEntry>{{REMOVE_SECTION, u"1", FIELDS, u"MetaField", u""},
                                                          {REMOVE_SECTION, u"3", FIELDS, u"MetaField", u""},
                                                          {REMOVE_SECTION, u"5", FIELDS, u"MetaField", u""}}));
}

// The collection is loaded before the refusal is set, so the fetch of Add meets it. Neither
// MetaName nor MetaValue appears among the entries, which shows that the defaults are fetched
// before either text is written.
TEST_F(MetaFields, AFailedDefaultFetchLeavesCopyAndEntriesInStep)
{
    const auto fields = Load({{u"0", {{u"MetaName", u"a"}}}});
    m_Fake->AnswerOnce(InstanceMessages::RetrieveDefaultsAndInstances, FakeInstance::Error(u"No defaults now."));
    ClearErrorInfo();
    IXMLMetaField* field = reinterpret_cast<IXMLMetaField*>(1);
    EXPECT_EQ(fields->Add(Text(u"b"), Text(u"{b}"), &field), E_FAIL);
    EXPECT_EQ(TakeErrorInfo().description, u"No defaults now.");
    EXPECT_EQ(field, nullptr);
    std::int32_t count = -1;
    ASSERT_EQ(fields->get_Count(&count), S_OK);
    EXPECT_EQ(count, 1);
    // The test holds the interface, so the cast leads to the class, whose Section shows the loaded
    // copy itself.
    EXPECT_FALSE(static_cast<COMXMLMetaFields*>(fields.Get())->Section()->SectionExists(u"1"));
    EXPECT_EQ(Pending(), (std::vector<ChangeEntry>{{CREATE_SECTION, u"1", FIELDS, u"MetaField", u""},
                                                   {REMOVE_SECTION, u"1", FIELDS, u"MetaField", u""}}));
}

// A failed load of the metadata fields answers its failure; the
// collection is kept and handed out at the next read without a new load.
TEST_F(MetaFields, AFailedLoadKeepsTheCollection)
{
    // No MetaFields section is configured, so the first read has to make one and fetch its
    // defaults; that is the request refused below.
    RecordsOf({{u"0", {{u"XMLElement", u"a/b"}}}});
    // The base Load is used, since the one of this fixture would already read the fields.
    RecordDefinitions::Load();
    const auto definition = Item(0);
    m_Fake->AnswerOnce(InstanceMessages::RetrieveDefaultsAndInstances, FakeInstance::Error(u"Not now."));
    ClearErrorInfo();
    IXMLMetaFields* fields = nullptr;
    EXPECT_EQ(definition->get_MetaFields(&fields), E_FAIL);
    EXPECT_EQ(TakeErrorInfo().description, u"Not now.");
    EXPECT_EQ(fields, nullptr);
    m_Fake->ClearRequests();
    const auto kept = FieldsOf(*definition);
    EXPECT_FALSE(kept.IsNull());
    EXPECT_EQ(m_Fake->RequestCount(), 0u);
    // Unlike a failed Add, the failed read records no removal: the creation entry stays along with
    // the kept collection.
    EXPECT_EQ(Pending(), (std::vector<ChangeEntry>{{CREATE_SECTION, u"MetaFields", RECORDS + u"0/", u"", u""}}));
}

// ---- Definitions whose rules refuse texts ----

class StrictRecordDefinitions : public MetaFields {
protected:
    // Replaces three plain string definitions by ones with an expression. An XML element must be
    // lower-case names joined by slashes, as in a/b; a meta name must be lower-case letters; a
    // meta value may hold anything but angle brackets, which are escaped here because the
    // definitions are XML. All three let the empty text through, which is their default.
    StrictRecordDefinitions()
        : MetaFields({{"<XMLElement default=\"\" type=\"string\"/>",
                       "<XMLElement default=\"\" type=\"custom\" expression=\"([a-z]+(/[a-z]+)*)?\"/>"},
                      {"<MetaName default=\"\" type=\"string\"/>",
                       "<MetaName default=\"\" type=\"custom\" expression=\"([a-z]+)?\"/>"},
                      {"<MetaValue default=\"\" type=\"string\"/>",
                       "<MetaValue default=\"\" type=\"custom\" expression=\"[^&lt;&gt;]*\"/>"}})
    {
    }
};

// The rule is applied when the text is written, after the section was made, so a refusal has to
// take the section out again. /Catalog Book breaks the expression by its leading slash, its
// capitals and its space.
TEST_F(StrictRecordDefinitions, ARefusedXMLElementTakesTheDefinitionOut)
{
    RecordsOf({{u"0", {{u"XMLElement", u"a/b"}}}});
    RecordDefinitions::Load();
    ClearErrorInfo();
    IXMLRecordDefinition* definition = reinterpret_cast<IXMLRecordDefinition*>(1);
    EXPECT_EQ(m_Records->Add(Text(u"/Catalog Book"), &definition), KYTOADMIN_E_INVALID_XML_ELEMENT);
    EXPECT_EQ(definition, nullptr);
    const ErrorRecord error = TakeErrorInfo();
    EXPECT_EQ(error.description, u"The XML element /Catalog Book is invalid.");
    EXPECT_EQ(error.source, u"unknown class");
    // The guid is that of the collection's interface, on which Add was called, and not that of the
    // record definition whose text was refused.
    EXPECT_EQ(error.guid, IXMLRecordDefinitions::uuid);
    EXPECT_EQ(Count(), 1);
    // The refused text left no SET_VALUE entry, just the creation and the removal that cancels it.
    EXPECT_EQ(AppliedEntries(), (std::vector<ChangeEntry>{{CREATE_SECTION, u"1", RECORDS, u"RecordDefinition", u""},
                                                          {REMOVE_SECTION, u"1", RECORDS, u"RecordDefinition", u""}}));
    // A refused write of the property keeps the old text.
    const auto kept = Item(0);
    // The property answers a refused text with E_INVALIDARG and not with the special code Add
    // gives, so a caller has to expect both.
    EXPECT_EQ(kept->put_XMLElement(Text(u"A/B")), E_INVALIDARG);
    BSTR text = nullptr;
    ASSERT_EQ(kept->get_XMLElement(&text), S_OK);
    EXPECT_EQ(Take(text), u"a/b");
}

TEST_F(StrictRecordDefinitions, RefusedMetaTextsTakeTheFieldOut)
{
    const auto fields = Load({});
    struct Case {
        const char16_t* name;
        const char16_t* value;
        HRESULT expected;
        std::u16string description;
        std::vector<ChangeEntry> entries;
    };
    // In the first case the name passes and is recorded before the value is refused, so three
    // entries remain. In the second the capital A stops Add at the name: no text is recorded and
    // two entries remain.
    const std::vector<Case> cases{
        {u"author", u"<creator>", KYTOADMIN_E_INVALID_XML_META_VALUE, u"The XML meta value <creator> is invalid.",
         {{CREATE_SECTION, u"0", FIELDS, u"MetaField", u""},
          {SET_VALUE, u"MetaName", FIELDS + u"0/", u"", u"author"},
          {REMOVE_SECTION, u"0", FIELDS, u"MetaField", u""}}},
        {u"Author", u"{creator}", KYTOADMIN_E_INVALID_XML_META_NAME, u"The XML meta name Author is invalid.",
         {{CREATE_SECTION, u"0", FIELDS, u"MetaField", u""}, {REMOVE_SECTION, u"0", FIELDS, u"MetaField", u""}}},
    };
    for (const Case& c : cases) {
        // The entries of the earlier case stay pending: the second case starts at position 3, and
        // its own entries are compared from there.
        const std::size_t before = Pending().size();
        ClearErrorInfo();
        IXMLMetaField* field = reinterpret_cast<IXMLMetaField*>(1);
        EXPECT_EQ(fields->Add(Text(c.name), Text(c.value), &field), c.expected) << Utf8(c.name);
        EXPECT_EQ(field, nullptr);
        EXPECT_EQ(TakeErrorInfo().description, c.description);
        EXPECT_EQ(Pending(before), c.entries) << Utf8(c.name);
        std::int32_t count = -1;
        ASSERT_EQ(fields->get_Count(&count), S_OK);
        // An empty collection after each case also means that the next one starts at ID 0 again,
        // which its expected entries rely on.
        EXPECT_EQ(count, 0);
    }
}

} // namespace
} // namespace KytoAdmin::Testing
