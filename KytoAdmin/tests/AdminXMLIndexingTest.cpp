// A source's XML-indexing settings and its XML document definitions
// against the fake instance: the containers made once and recorded, the
// switch and what it records, the definitions' IDs, keys, order, removals
// and a failed addition taken out again; the change entries as the
// instance receives them.

#include "AdminConversionTestSupport.h"
#include "AdminSourcesTestSupport.h"

#include "COMXMLIndexing.h"

#include <KytoAdmin/KytoAdminConversionInterfaces.h>
#include <KytoAdmin/KytoAdminSourceInterfaces.h>

#include <gtest/gtest.h>

#include <functional>

namespace KytoAdmin::Testing {
namespace {

using namespace Platform;
using Tolvan::InstanceMessages;
using Tolvan::Testing::FakeInstance;

// Drives a source's XML-indexing object and its document definitions through their COM interfaces
// and compares return codes, IDs and recorded changes. SourceWith shapes the fake instance's
// configuration and then loads the sources; Indexing and Definitions lead from source 1 down to
// the collection. Reading a missing container creates it and records that, so tests take the
// change count after those reads unless the creation itself is under test. Entries are compared
// from that count on, and AppliedEntries shows what arrives once they are applied. The paths here
// end in a slash, as the entries' locations do.
const std::u16string SOURCE = SOURCES + u"1/";
const std::u16string INDEXING = SOURCE + u"XMLIndexing/";
const std::u16string DEFINITIONS = INDEXING + u"XMLDocumentDefinitions/";

class XMLIndexingObjects : public SourceObjects {
protected:
    explicit XMLIndexingObjects(FakeInstance::Options options = {}) : SourceObjects(std::move(options)) {}

    // Source 1, with XML-indexing settings holding these document
    // definitions (IDs and values) when `definitions` is given.
    void SourceWith(const std::vector<std::pair<std::u16string, Values>>* definitions)
    {
        Configure([&](VorskConfig::XMLConfig& config) {
            const SectionPtr source = MakeSource(config, u"1", {{u"Name", u"Feeds"}, {u"SchemeType", u"files"}});
            // Stopping here leaves the source without an XMLIndexing section, so the first read
            // has to make both containers. A pointer to an empty list differs: both containers are
            // then there, with nothing in them.
            if (definitions == nullptr)
                return;
            const SectionPtr container = Ensure(Ensure(source, u"XMLIndexing"), u"XMLDocumentDefinitions");
            for (const auto& [id, values] : *definitions)
                SetValues(Ensure(container, id, u"XMLDocumentDefinition"), values);
        });
        // Loading comes last so that the sources read the configuration just written.
        Load();
    }
    Vorsk::SmartPtr<IXMLIndexing> Indexing()
    {
        IDispatch* indexing = nullptr;
        EXPECT_EQ(Source(1)->get_XMLIndexing(&indexing), S_OK) << Utf8(TakeErrorInfo().description);
        return Asked<IXMLIndexing>(indexing);
    }
    Vorsk::SmartPtr<IXMLDocumentDefinitions> Definitions(IXMLIndexing& indexing)
    {
        IXMLDocumentDefinitions* definitions = nullptr;
        EXPECT_EQ(indexing.get_DocumentDefinitions(&definitions), S_OK) << Utf8(TakeErrorInfo().description);
        // The false makes the smart pointer take over the reference the getter returned; a further
        // one would never be released.
        return Vorsk::SmartPtr<IXMLDocumentDefinitions>(definitions, false);
    }
    // The indexing object is a temporary that lives to the end of this expression; the returned
    // collection is held by its own reference.
    Vorsk::SmartPtr<IXMLDocumentDefinitions> Definitions() { return Definitions(*Indexing()); }
    static Vorsk::SmartPtr<IXMLDocumentDefinition> Added(IXMLDocumentDefinitions& definitions)
    {
        IXMLDocumentDefinition* definition = reinterpret_cast<IXMLDocumentDefinition*>(1);
        EXPECT_EQ(definitions.Add(&definition), S_OK) << Utf8(TakeErrorInfo().description);
        return Vorsk::SmartPtr<IXMLDocumentDefinition>(definition, false);
    }
    static std::int32_t IDOf(IXMLDocumentDefinition& definition)
    {
        // No definition has the ID -1, so a getter that succeeds without writing shows up in the
        // caller's comparison.
        std::int32_t id = -1;
        EXPECT_EQ(definition.get_ID(&id), S_OK);
        return id;
    }
    static std::int32_t CountOf(IXMLDocumentDefinitions& definitions)
    {
        std::int32_t count = -1;
        EXPECT_EQ(definitions.get_Count(&count), S_OK);
        return count;
    }
    std::vector<ChangeEntry> AppliedEntries() { return WithoutFlags(AppliedChanges(*m_Admin, m_Fake)); }
};

// ---- The settings ----

TEST_F(XMLIndexingObjects, TheContainersAreMadeOnceEachAndRecorded)
{
    SourceWith(nullptr);
    // Counted before the first read, because that read makes the containers whose entries are
    // checked below.
    const std::size_t before = ChangeCount();
    const auto indexing = Indexing();
    ASSERT_FALSE(indexing.IsNull());
    const auto definitions = Definitions(*indexing);
    ASSERT_FALSE(definitions.IsNull());
    // From here the request count covers the repeated reads alone, and zero shows that they return
    // the held objects without asking the instance.
    m_Fake.ClearRequests();
    EXPECT_EQ(Indexing().Get(), indexing.Get());
    EXPECT_EQ(Definitions(*indexing).Get(), definitions.Get());
    EXPECT_EQ(indexing->get_DocumentDefinitions(nullptr), E_POINTER);
    EXPECT_EQ(m_Fake.RequestCount(), 0u);
    EXPECT_EQ(CountOf(*definitions), 0);
    // The outer container is recorded before the one inside it. Both entries have an empty type,
    // while a definition's entry carries XMLDocumentDefinition.
    EXPECT_EQ(Changes(before), (std::vector<ChangeEntry>{{CREATE_SECTION, u"XMLIndexing", SOURCE, u"", u""},
                                                         {CREATE_SECTION, u"XMLDocumentDefinitions", INDEXING, u"",
                                                          u""}}));
    EXPECT_EQ(AppliedEntries().size(), before + 2);
}

// The switch reads false when nothing is stored, so writing false records nothing. Writing 1
// changes it to true and records one entry; VARIANT_TRUE, which is -1, then means the same value
// and adds none.
TEST_F(XMLIndexingObjects, TheSwitchIsRecordedOnlyWhenItChanges)
{
    SourceWith(nullptr);
    const auto indexing = Indexing();
    // Taken after Indexing, whose creation of the section would otherwise be counted.
    const std::size_t before = ChangeCount();
    VARIANT_BOOL include = VARIANT_TRUE;
    ASSERT_EQ(indexing->get_IncludeExternalEntities(&include), S_OK);
    EXPECT_EQ(include, VARIANT_FALSE);
    EXPECT_EQ(indexing->put_IncludeExternalEntities(VARIANT_FALSE), S_OK);
    EXPECT_EQ(ChangeCount(), before);
    // Any non-zero is true; a read before any apply gives the written value.
    for (const VARIANT_BOOL written : {static_cast<VARIANT_BOOL>(1), VARIANT_TRUE}) {
        ASSERT_EQ(indexing->put_IncludeExternalEntities(written), S_OK);
        ASSERT_EQ(indexing->get_IncludeExternalEntities(&include), S_OK);
        EXPECT_EQ(include, VARIANT_TRUE);
    }
    EXPECT_EQ(indexing->get_IncludeExternalEntities(nullptr), E_POINTER);
    EXPECT_EQ(Changes(before),
              (std::vector<ChangeEntry>{{SET_VALUE, u"IncludeExternalEntities", INDEXING, u"", u"true"}}));
}

// An object without a connection answers that first, also when invalid.
TEST_F(XMLIndexingObjects, NoConnectionComesBeforeValidity)
{
    COMXMLIndexing* created = nullptr;
    ASSERT_EQ(COMXMLIndexing::CreateInstance(&created), S_OK);
    const Vorsk::SmartPtr<COMXMLIndexing> indexing(created, false);
    // The object was never loaded, so it has no connection; making it invalid too sets up both
    // failures at once, and the returned code tells which check runs first.
    indexing->Invalidate();
    ClearErrorInfo();
    VARIANT_BOOL include = VARIANT_FALSE;
    EXPECT_EQ(indexing->get_IncludeExternalEntities(&include), KYTOADMIN_E_NOT_CONNECTED);
    EXPECT_EQ(indexing->put_IncludeExternalEntities(VARIANT_TRUE), KYTOADMIN_E_NOT_CONNECTED);
    EXPECT_FALSE(TakeErrorInfo().present);
}

// Starts the fake instance with program definitions from which the switch's element has been cut,
// so the settings section can be made but the property in it has no definition.
class XMLIndexingWithoutTheSwitch : public XMLIndexingObjects {
protected:
    XMLIndexingWithoutTheSwitch()
        : XMLIndexingObjects(Options(ProgramDefinitions(
              {{"<IncludeExternalEntities default=\"false\" type=\"boolean\"/>", ""}})))
    {
    }
    // Static, since it runs before the base class is constructed, when the object's members cannot
    // be used yet.
    static FakeInstance::Options Options(const std::string& definitions)
    {
        FakeInstance::Options options;
        options.definitions = definitions;
        return options;
    }
};

// A property without a definition is an error in both directions. That differs from a value that
// is merely unset, which reads as false.
TEST_F(XMLIndexingWithoutTheSwitch, AMissingSwitchIsNamed)
{
    SourceWith(nullptr);
    const auto indexing = Indexing();
    VARIANT_BOOL include = VARIANT_FALSE;
    for (const auto& call : std::vector<std::function<HRESULT()>>{
             [&] { return indexing->get_IncludeExternalEntities(&include); },
             [&] { return indexing->put_IncludeExternalEntities(VARIANT_TRUE); }}) {
        ClearErrorInfo();
        EXPECT_EQ(call(), KYTOADMIN_E_PROPERTY_DOES_NOT_EXIST);
        EXPECT_EQ(TakeErrorInfo().description, u"The property IncludeExternalEntities does not exist.");
    }
}

// ---- The document definitions ----

TEST_F(XMLIndexingObjects, AdditionsTakeTheNextID)
{
    // The ID removed is taken out of 0, 1 and 2, and next is what the following addition must get.
    // Without 1 the highest left is 2, which gives 3; without 2 it is 1, which gives 2.
    struct Case {
        std::int32_t removed;
        std::int32_t next;
    };
    // Over 0, 1, 2: a gap is not filled, the highest is used again.
    for (const Case c : {Case{1, 3}, Case{2, 2}}) {
        SCOPED_TRACE(c.removed);
        // A fresh source for each case, so the numbering starts from 0 again.
        SourceWith(nullptr);
        const auto definitions = Definitions();
        EXPECT_EQ(CountOf(*definitions), 0);
        const auto first = Added(*definitions);
        EXPECT_EQ(IDOf(*first), 0);
        EXPECT_EQ(CountOf(*definitions), 1);
        const auto second = Added(*definitions);
        const auto third = Added(*definitions);
        ASSERT_EQ(definitions->Remove(c.removed), S_OK);
        EXPECT_EQ(IDOf(*Added(*definitions)), c.next);
        // A removed definition still answers its ID.
        EXPECT_EQ(IDOf(*(c.removed == 1 ? second : third)), c.removed);
    }
    EXPECT_EQ(Definitions()->Add(nullptr), E_POINTER);
}

// An addition costs one fetch of defaults, and its container for record definitions is made at the
// first read and shared by the second. The four entries run from the outside in: definition,
// container, record definition, then its text.
TEST_F(XMLIndexingObjects, EachAdditionAndItsRecordDefinitionsAreRecordedOnce)
{
    SourceWith(nullptr);
    const auto definitions = Definitions();
    const std::size_t before = ChangeCount();
    m_Fake.ClearRequests();
    const auto definition = Added(*definitions);
    // The fetched path names section types where the entries name IDs: Sources/1 becomes
    // Sources/Source.
    EXPECT_EQ(Fetches(m_Fake),
              (std::vector<std::pair<std::uint32_t, std::u16string>>{
                  {4, u"/Kyto/PhysicalIndexes/PhysicalIndex/Collections/Collection/Sources/Source/XMLIndexing/"
                      u"XMLDocumentDefinitions/XMLDocumentDefinition/"}}));
    IXMLRecordDefinitions* records = nullptr;
    ASSERT_EQ(definition->get_RecordDefinitions(&records), S_OK) << Utf8(TakeErrorInfo().description);
    const Vorsk::SmartPtr<IXMLRecordDefinitions> held(records, false);
    ASSERT_EQ(definition->get_RecordDefinitions(&records), S_OK);
    EXPECT_EQ(records, held.Get());
    // The second read returned the same object with a reference of its own, which has to be given
    // back.
    records->Release();
    EXPECT_EQ(definition->get_RecordDefinitions(nullptr), E_POINTER);
    IXMLRecordDefinition* record = nullptr;
    ASSERT_EQ(held->Add(Text(u"feed/entry"), &record), S_OK);
    record->Release();
    const std::u16string own = DEFINITIONS + u"0/";
    const std::vector<ChangeEntry> made = Changes(before);
    EXPECT_EQ(made, (std::vector<ChangeEntry>{
                                   {CREATE_SECTION, u"0", DEFINITIONS, u"XMLDocumentDefinition", u""},
                                   {CREATE_SECTION, u"RecordDefinitions", own, u"", u""},
                                   {CREATE_SECTION, u"0", own + u"RecordDefinitions/", u"RecordDefinition", u""},
                                   {SET_VALUE, u"XMLElement", own + u"RecordDefinitions/0/", u"", u"feed/entry"},
                               }));
    const auto applied = AppliedEntries();
    // The applied list also holds the entries of the two containers made before the count, so its
    // last four are compared. This guard keeps the iterator arithmetic inside the list.
    ASSERT_GE(applied.size(), 4u);
    EXPECT_EQ(std::vector<ChangeEntry>(applied.end() - 4, applied.end()), made);
}

TEST_F(XMLIndexingObjects, ItemsRemovalsAndKeys)
{
    // Gaps between the IDs and a single Name let ID, position and key be told apart. The key is
    // the Name where there is one, otherwise the ID as text.
    const std::vector<std::pair<std::u16string, Values>> loaded{
        {u"0", {}}, {u"3", {}}, {u"5", {{u"Name", u"Atom Feeds"}}}};
    SourceWith(&loaded);
    const auto definitions = Definitions();
    EXPECT_EQ(CountOf(*definitions), 3);
    const std::size_t before = ChangeCount();
    VARIANT item;
    VariantInit(&item);
    EXPECT_EQ(definitions->get_Item(-1, &item), E_INVALIDARG);
    // 4 lies between the IDs in use but belongs to none of them.
    EXPECT_EQ(definitions->get_Item(4, &item), E_INVALIDARG);
    // A null item gives E_INVALIDARG, while a null key below gives E_POINTER.
    EXPECT_EQ(definitions->get_Item(0, nullptr), E_INVALIDARG);
    EXPECT_EQ(definitions->Remove(-1), E_INVALIDARG);
    EXPECT_EQ(definitions->Remove(4), E_INVALIDARG);
    EXPECT_EQ(ChangeCount(), before);
    ASSERT_EQ(definitions->get_ItemByName(Text(u"3"), &item), S_OK);
    EXPECT_EQ(IDOf(*Held<IXMLDocumentDefinition>(item)), 3);
    ASSERT_EQ(definitions->get_ItemByName(Text(u"ATOM FEEDS"), &item), S_OK);
    EXPECT_EQ(IDOf(*Held<IXMLDocumentDefinition>(item)), 5);
    // The definition with ID 5 goes by its Name, so its ID is not a key.
    EXPECT_EQ(definitions->get_ItemByName(Text(u"5"), &item), E_INVALIDARG);
    EXPECT_EQ(definitions->get_ItemByName(Text(u""), &item), E_INVALIDARG);
    EXPECT_EQ(definitions->get_ItemByName(nullptr, &item), E_POINTER);
    // 5 is beyond the count of three, which shows that get_Item takes an ID and not a position.
    ASSERT_EQ(definitions->get_Item(5, &item), S_OK);
    EXPECT_EQ(IDOf(*Held<IXMLDocumentDefinition>(item)), 5);

    ASSERT_EQ(definitions->RemoveAll(), S_OK);
    EXPECT_EQ(CountOf(*definitions), 0);
    EXPECT_EQ(Changes(before),
              (std::vector<ChangeEntry>{{REMOVE_SECTION, u"0", DEFINITIONS, u"XMLDocumentDefinition", u""},
                                        {REMOVE_SECTION, u"3", DEFINITIONS, u"XMLDocumentDefinition", u""},
                                        {REMOVE_SECTION, u"5", DEFINITIONS, u"XMLDocumentDefinition", u""}}));
    // Emptying an empty collection succeeds and records nothing, so the count stays at the three
    // removals.
    ASSERT_EQ(definitions->RemoveAll(), S_OK);
    EXPECT_EQ(ChangeCount(), before + 3);
}

// Keys are sorted as text, character by character, so 10 and 11 come before 2. The enumeration
// must not be taken for ID order.
TEST_F(XMLIndexingObjects, EnumerationFollowsTheKeysText)
{
    const std::vector<std::pair<std::u16string, Values>> loaded{{u"0", {}}, {u"1", {}}, {u"2", {}}, {u"10", {}},
                                                                {u"11", {}}};
    SourceWith(&loaded);
    const auto definitions = Definitions();
    IUnknown* unknown = nullptr;
    ASSERT_EQ(definitions->get__NewEnum(&unknown), S_OK);
    IEnumVARIANT* enumerator = nullptr;
    ASSERT_EQ(unknown->QueryInterface(IID_IEnumVARIANT, reinterpret_cast<void**>(&enumerator)), S_OK);
    unknown->Release();
    std::vector<std::int32_t> order;
    VARIANT item;
    VariantInit(&item);
    std::uint32_t fetched = 0;
    while (enumerator->Next(1, &item, &fetched) == S_OK && fetched == 1)
        order.push_back(IDOf(*Held<IXMLDocumentDefinition>(item)));
    enumerator->Release();
    EXPECT_EQ(order, (std::vector<std::int32_t>{0, 1, 10, 11, 2}));
}

// A refused fetch of the defaults takes the new section out again: the
// IDs, the keys, the copy and the entries agree.
TEST_F(XMLIndexingObjects, AFailedAdditionIsTakenOutAgain)
{
    const std::vector<std::pair<std::u16string, Values>> loaded{{u"0", {}}};
    SourceWith(&loaded);
    // Loaded before the refusal is set, so that the addition's fetch is the one that meets it.
    const auto definitions = Definitions();
    const std::size_t before = ChangeCount();
    m_Fake.AnswerOnce(InstanceMessages::RetrieveDefaultsAndInstances, FakeInstance::Error(u"Refused."));
    ClearErrorInfo();
    IXMLDocumentDefinition* definition = reinterpret_cast<IXMLDocumentDefinition*>(1);
    EXPECT_EQ(definitions->Add(&definition), E_FAIL);
    EXPECT_EQ(TakeErrorInfo().description, u"Refused.");
    EXPECT_EQ(definition, nullptr);
    EXPECT_EQ(CountOf(*definitions), 1);
    VARIANT item;
    VariantInit(&item);
    EXPECT_EQ(definitions->get_ItemByName(Text(u"1"), &item), E_INVALIDARG);
    EXPECT_EQ(definitions->get_Item(1, &item), E_INVALIDARG);
    EXPECT_FALSE(m_Sources->Section()->GetSection(u"1")->GetSection(u"XMLIndexing")->GetSection(
        u"XMLDocumentDefinitions")->SectionExists(u"1"));
    // The creation is not withdrawn from the list; a removal recorded after it cancels it.
    EXPECT_EQ(Changes(before),
              (std::vector<ChangeEntry>{{CREATE_SECTION, u"1", DEFINITIONS, u"XMLDocumentDefinition", u""},
                                        {REMOVE_SECTION, u"1", DEFINITIONS, u"XMLDocumentDefinition", u""}}));
    // The refusal was for one request, so this addition is answered normally. The highest ID is 0
    // again, which gives 1.
    EXPECT_EQ(IDOf(*Added(*definitions)), 1);
}

} // namespace
} // namespace KytoAdmin::Testing
