// Physical indexes, their mirrors and the mirrors' slices against the fake
// instance, reached from the root as scripts reach them: IDs and names,
// the exact entries of each addition and removal, the checks of a new
// slice's host and folder, the values by name, invalidation after the
// root's discard, two threads at one collection, and a script through the
// runner.

#include "AdminObjectModelTestSupport.h"
#include "AdminScriptSupport.h"

#include "COMMirror.h"
#include "COMMirrors.h"
#include "COMPhysicalIndexes.h"
#include "COMSlice.h"
#include "COMSlices.h"

#include <KytoAdmin/KytoAdminIndexChildInterfaces.h>
#include <KytoAdmin/KytoAdminIndexInterfaces.h>

#include <InstanceHelper/RequestChangeConfig.h>

#include <VorskTestSupport.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <functional>
#include <set>
#include <thread>

namespace KytoAdmin::Testing {
namespace {

using namespace Platform;
using Tolvan::InstanceMessages;
using Tolvan::Testing::FakeInstance;

// Drives physical indexes, their mirrors and the mirrors' slices through their interfaces against
// a fake instance. Configure writes a small tree into the fake and connects a new root; the cases
// then walk down from that root to an index, its mirrors and their slices. Changes made at the
// three levels gather in the root's one list of pending entries until an apply sends them in a
// single request or a discard invalidates the objects. Most cases compare that list exactly, so
// the order of the entries is part of what they check. Configure replaces the root, so objects
// must be fetched after it.
const std::u16string INDEXES = u"/Kyto/PhysicalIndexes/";

// The definitions of the fake with the slice's host limited to 12
// characters by its own rule.
std::string SliceHostDefinitions(const Vorsk::Testing::ScratchDirectory& folder)
{
    std::string text = Vorsk::Testing::ReadFile(FakeInstance::DefaultDefinitions());
    // Has to match the definitions file character for character, or the search below finds nothing
    // and the expectation fails.
    const std::string from = R"(<HostName default="localhost" type="string" changetype="restart"/>)";
    // The search starts at the slice's own definition, so that an equal HostName element placed
    // earlier in the file is left alone. If that start is missing, find gets npos as its position
    // and answers npos too.
    const std::size_t at = text.find(from, text.find("<Slice Sequence"));
    EXPECT_NE(at, std::string::npos);
    // EXPECT_NE does not leave the function, and replace at npos would throw std::out_of_range.
    if (at != std::string::npos)
        text.replace(at, from.size(),
                     R"(<HostName default="localhost" type="string" maxLength="12" changetype="restart"/>)");
    return folder.Create("Definitions.xml", text);
}

// Fixture for cases that walk from a connected root down to the slices. Its definitions limit a
// slice's host to 12 characters, which lets a case get past the host-name check and still be
// refused by the value's own rule.
class IndexObjects : public ::testing::Test {
protected:
    IndexObjects() : m_Fake(Options(m_Folder)) {}

    // Static, because it supplies the argument for constructing m_Fake, when the fixture itself is
    // not complete yet.
    static FakeInstance::Options Options(const Vorsk::Testing::ScratchDirectory& folder)
    {
        FakeInstance::Options options;
        options.definitions = SliceHostDefinitions(folder);
        return options;
    }

    // Connects to the fake as its definitions leave it. A case that needs certain indexes calls
    // Configure, which connects once more.
    void SetUp() override
    {
        ClearErrorInfo();
        Connect();
    }
    // A new root starts without pending entries, so clearing the request log is enough to let a
    // case count from zero.
    void Connect()
    {
        m_Admin = MakeRoot();
        ASSERT_EQ(ConnectRoot(*m_Admin, m_Fake.Name()), S_OK);
        m_Fake.ClearRequests();
    }
    // The fake's physical indexes replaced by these (ID, name), each with
    // `mirrors` mirrors (ID, name) of one slice each.
    void Configure(const std::vector<std::pair<std::u16string, std::u16string>>& indexes,
                   const std::vector<std::pair<std::u16string, std::u16string>>& mirrors = {})
    {
        m_Fake.WithConfig([&](VorskConfig::XMLConfig& config) {
            // The container must exist in the fake already; unlike the mirrors' and slices' lists
            // below, it is not made when missing.
            const SectionPtr container = config.GetSection(u"/Kyto/PhysicalIndexes");
            // The IDs are gathered first, so the container is not changed while it is being
            // enumerated.
            std::vector<std::u16string> present;
            container->EnumSections(present, u"PhysicalIndex");
            for (const std::u16string& id : present)
                container->RemoveSection(id);
            for (const auto& [id, name] : indexes) {
                const SectionPtr index = container->CreateSection(id, u"PhysicalIndex");
                SetValues(index, {{u"Name", name}});
                const SectionPtr list = Ensure(index, u"Mirrors");
                // Every index gets the same mirrors, and each mirror one slice with the ID 1 and
                // the name "Slice 1". The slice cases count on that ID and that name being taken.
                for (const auto& [mirrorId, mirrorName] : mirrors) {
                    const SectionPtr mirror = Ensure(list, mirrorId, u"Mirror");
                    SetValues(mirror, {{u"Name", mirrorName}});
                    SetValues(Ensure(Ensure(mirror, u"Slices"), u"1", u"Slice"), {{u"Name", u"Slice 1"}});
                }
            }
            config.CommitModifications();
        });
        // The present root has its own copy of the sections, so a new one is connected to see the
        // new tree. Collections fetched before this call still belong to the old root.
        Connect();
    }

    Vorsk::SmartPtr<IPhysicalIndexes> Indexes() const
    {
        IDispatch* indexes = nullptr;
        EXPECT_EQ(m_Admin->get_PhysicalIndexes(&indexes), S_OK);
        return Face<IPhysicalIndexes>(indexes);
    }
    // Looks an index up by name. VariantInit leaves the item empty, so after a failed lookup Held
    // finds no object in it and the result is null.
    static Vorsk::SmartPtr<IPhysicalIndex> Named(IPhysicalIndexes& indexes, const char16_t* name)
    {
        VARIANT item;
        VariantInit(&item);
        EXPECT_EQ(indexes.get_ItemByName(Text(name), &item), S_OK);
        return Held<IPhysicalIndex>(item);
    }
    // Asks the index for its mirrors and takes over the reference handed out. Asking again gives
    // the same object, which several cases check by comparing pointers.
    static Vorsk::SmartPtr<IMirrors> MirrorsOf(IPhysicalIndex& index)
    {
        IDispatch* mirrors = nullptr;
        EXPECT_EQ(index.get_Mirrors(&mirrors), S_OK);
        return Face<IMirrors>(mirrors);
    }
    static Vorsk::SmartPtr<ISlices> SlicesOf(IMirror& mirror)
    {
        IDispatch* slices = nullptr;
        EXPECT_EQ(mirror.get_Slices(&slices), S_OK);
        return Face<ISlices>(slices);
    }
    // A template because indexes, mirrors and slices have separate interfaces with the same
    // getter. The -1 shows when a getter succeeds without writing.
    template <class Element>
    static std::int32_t IDOf(Element& element)
    {
        std::int32_t id = -1;
        EXPECT_EQ(element.get_ID(&id), S_OK);
        return id;
    }
    template <class Element>
    static std::u16string NameOf(Element& element)
    {
        BSTR name = nullptr;
        EXPECT_EQ(element.get_Name(&name), S_OK);
        return Take(name);
    }
    template <class Collection>
    static std::int32_t CountOf(Collection& collection)
    {
        std::int32_t count = -1;
        EXPECT_EQ(collection.get_Count(&count), S_OK);
        return count;
    }
    // The mirror "Copy" of a new physical index "Archive".
    Vorsk::SmartPtr<IMirror> NewMirror()
    {
        const auto indexes = Indexes();
        IPhysicalIndex* added = nullptr;
        EXPECT_EQ(indexes->Add(Text(u"Archive"), &added), S_OK);
        const Vorsk::SmartPtr<IPhysicalIndex> index(added, false);
        IMirror* mirror = nullptr;
        EXPECT_EQ(MirrorsOf(*index)->Add(Text(u"Copy"), &mirror), S_OK);
        return Vorsk::SmartPtr<IMirror>(mirror, false);
    }

    // Pass a ChangeCount() taken earlier as `from` to get just the entries recorded since then.
    std::vector<ChangeEntry> Changes(std::size_t from = 0) const
    {
        return ChangeEntries(RootOf(m_Admin).PendingChanges(), from);
    }
    std::size_t ChangeCount() const { return RootOf(m_Admin).PendingChanges()->GetChanges().size(); }

    // Declared before m_Fake because the constructor passes it to Options while m_Fake is being
    // made. In the other direction, the root is released before the fake goes away.
    Vorsk::Testing::ScratchDirectory m_Folder;
    FakeInstance m_Fake;
    Vorsk::SmartPtr<IAdmin> m_Admin;
};

// ---- Physical indexes ----

TEST_F(IndexObjects, TheFirstIndexIsZeroAndIDsFollowTheLargest)
{
    Configure({});
    auto indexes = Indexes();
    EXPECT_EQ(CountOf(*indexes), 0);
    IUnknown* enumerator = nullptr;
    ASSERT_EQ(indexes->get__NewEnum(&enumerator), S_OK);
    IEnumVARIANT* items = nullptr;
    ASSERT_EQ(enumerator->QueryInterface(IID_IEnumVARIANT, reinterpret_cast<void**>(&items)), S_OK);
    enumerator->Release();
    VARIANT item;
    VariantInit(&item);
    // Any value other than 0 would do: the check below must see that Next wrote the count itself.
    std::uint32_t fetched = 7;
    // An empty collection still gives an enumerator; its first Next answers S_FALSE and reports 0
    // items.
    EXPECT_EQ(items->Next(1, &item, &fetched), S_FALSE);
    EXPECT_EQ(fetched, 0u);
    items->Release();

    IPhysicalIndex* added = nullptr;
    ASSERT_EQ(indexes->Add(Text(u"First"), &added), S_OK);
    const Vorsk::SmartPtr<IPhysicalIndex> first(added, false);
    EXPECT_EQ(IDOf(*first), 0);
    EXPECT_EQ(Changes()[0], (ChangeEntry{CREATE_SECTION, u"0", INDEXES, u"PhysicalIndex", u""}));

    Configure({{u"0", u"Zero"}, {u"1", u"One"}, {u"2", u"Two"}});
    // Fetched again, since Configure has just replaced the root that the earlier collection came
    // from.
    indexes = Indexes();
    ASSERT_EQ(indexes->Add(Text(u"Three"), &added), S_OK);
    EXPECT_EQ(IDOf(*added), 3);
    added->Release();
    ASSERT_EQ(indexes->Remove(3), S_OK);
    // The largest in use plus one: a removed largest is used again, a gap
    // below it is not filled.
    ASSERT_EQ(indexes->Remove(2), S_OK);
    ASSERT_EQ(indexes->Add(Text(u"Two again"), &added), S_OK);
    EXPECT_EQ(IDOf(*added), 2);
    added->Release();
    ASSERT_EQ(indexes->Remove(0), S_OK);
    ASSERT_EQ(indexes->Add(Text(u"Zero again"), &added), S_OK);
    EXPECT_EQ(IDOf(*added), 3);
    added->Release();
}

TEST_F(IndexObjects, AnAddRecordsItsSectionItsNameThenItsFourChildSections)
{
    Configure({{u"4", u"Main"}});
    const auto indexes = Indexes();
    // Refused names record nothing.
    IPhysicalIndex* added = reinterpret_cast<IPhysicalIndex*>(this);
    EXPECT_EQ(indexes->Add(Text(u""), &added), KYTOADMIN_E_MISSING_NAME);
    EXPECT_EQ(indexes->Add(nullptr, &added), E_POINTER);
    EXPECT_EQ(indexes->Add(Text(u"Archive"), nullptr), E_POINTER);
    ClearErrorInfo();
    // Names are compared without regard to letter case, so MAIN collides with Main. The message
    // quotes the name as the caller wrote it.
    EXPECT_EQ(indexes->Add(Text(u"MAIN"), &added), KYTOADMIN_E_NAME_ALREADY_USED);
    EXPECT_EQ(TakeErrorInfo().description, u"The name MAIN is already used by another object.");
    EXPECT_EQ(added, nullptr);
    EXPECT_EQ(ChangeCount(), 0u);

    ASSERT_EQ(indexes->Add(Text(u"Archive"), &added), S_OK);
    const Vorsk::SmartPtr<IPhysicalIndex> archive(added, false);
    const std::u16string own = INDEXES + u"5/";
    // Six entries, parents before children: the section, its name, then the four child sections in
    // this fixed order. The ID is 5, one more than the 4 in use.
    EXPECT_EQ(Changes(), (std::vector<ChangeEntry>{{CREATE_SECTION, u"5", INDEXES, u"PhysicalIndex", u""},
                                                   {SET_VALUE, u"Name", own, u"", u"Archive"},
                                                   {CREATE_SECTION, u"Mirrors", own, u"", u""},
                                                   {CREATE_SECTION, u"Collections", own, u"", u""},
                                                   {CREATE_SECTION, u"FieldAliases", own, u"", u""},
                                                   {CREATE_SECTION, u"FixedResults", own, u"", u""}}));
    // Its children are the ones it made; reading them again records nothing.
    IDispatch* first = nullptr;
    IDispatch* second = nullptr;
    ASSERT_EQ(archive->get_Mirrors(&first), S_OK);
    ASSERT_EQ(archive->get_Mirrors(&second), S_OK);
    // The pointers are compared while both references are still held, so equal addresses do mean
    // one and the same object.
    EXPECT_EQ(first, second);
    first->Release();
    second->Release();
    EXPECT_EQ(ChangeCount(), 6u);
    // The defaults of a new index came with code 4, its definitions path.
    const auto fetches = Fetches(m_Fake);
    const auto defaults = std::find_if(fetches.begin(), fetches.end(), [](const auto& fetch) { return fetch.first == 4; });
    ASSERT_NE(defaults, fetches.end());
    // The defaults are asked for by the type name in place of an ID, since they describe a new
    // index in general and not number 5.
    EXPECT_EQ(defaults->second, INDEXES + u"PhysicalIndex/");
    EXPECT_EQ(CountOf(*indexes), 2);

    // Found by its name in any case, by its ID, and enumerated in key order.
    EXPECT_EQ(NameOf(*Named(*indexes, u"ARCHIVE")), u"Archive");
    VARIANT item;
    VariantInit(&item);
    // Below the range and just past the largest ID: both are refused as arguments, as is a null
    // result pointer.
    EXPECT_EQ(indexes->get_Item(-1, &item), E_INVALIDARG);
    EXPECT_EQ(indexes->get_Item(6, &item), E_INVALIDARG);
    EXPECT_EQ(indexes->get_Item(5, nullptr), E_INVALIDARG);
    ASSERT_EQ(indexes->get_Item(5, &item), S_OK);
    // Add returned the very object that the collection keeps, not a copy of it.
    EXPECT_EQ(Held<IPhysicalIndex>(item).Get(), archive.Get());
    // The name asked for may be in any case; the name returned is the stored one.
    EXPECT_EQ(NameOf(*Named(*indexes, u"main")), u"Main");
}

TEST_F(IndexObjects, AnInstanceErrorDuringAddTakesTheNewIndexBack)
{
    Configure({{u"1", u"Main"}});
    const auto indexes = Indexes();
    // Holds for one answer, so the second Add at the end of the case gets real defaults again.
    m_Fake.AnswerOnce(InstanceMessages::RetrieveDefaultsAndInstances, FakeInstance::Error(u"No defaults today."));
    IPhysicalIndex* added = nullptr;
    ClearErrorInfo();
    // The instance's own error text becomes the description, with the general code E_FAIL.
    EXPECT_EQ(indexes->Add(Text(u"Archive"), &added), E_FAIL);
    EXPECT_EQ(TakeErrorInfo().description, u"No defaults today.");
    EXPECT_EQ(added, nullptr);
    // The creation is recorded before the defaults are asked for. The failure then adds a removal
    // instead of erasing the first entry, and no Name entry appears between them because the name
    // is set after the defaults arrive.
    EXPECT_EQ(Changes(), (std::vector<ChangeEntry>{{CREATE_SECTION, u"2", INDEXES, u"PhysicalIndex", u""},
                                                   {REMOVE_SECTION, u"2", INDEXES, u"PhysicalIndex", u""}}));
    EXPECT_EQ(CountOf(*indexes), 1);
    VARIANT item;
    VariantInit(&item);
    EXPECT_EQ(indexes->get_ItemByName(Text(u"Archive"), &item), E_INVALIDARG);
    // Looks in the root's own copy: an index left behind here would make the ID 2 taken for the
    // next addition.
    EXPECT_FALSE(RootOf(m_Admin).RootSection()->GetSection(u"PhysicalIndexes")->SectionExists(u"2"));
    // The ID is free again; the name too.
    ASSERT_EQ(indexes->Add(Text(u"Archive"), &added), S_OK);
    EXPECT_EQ(IDOf(*added), 2);
    added->Release();
}

TEST_F(IndexObjects, ARemovedIndexIsRecordedAndKeepsAnsweringFromItsCopy)
{
    Configure({{u"1", u"Main"}, {u"3", u"Other"}});
    const auto indexes = Indexes();
    const auto other = Named(*indexes, u"Other");
    ASSERT_EQ(indexes->Remove(3), S_OK);
    // One entry for the whole index; its child sections are not recorded as removals of their own.
    EXPECT_EQ(Changes(), (std::vector<ChangeEntry>{{REMOVE_SECTION, u"3", INDEXES, u"PhysicalIndex", u""}}));
    EXPECT_EQ(CountOf(*indexes), 1);
    VARIANT item;
    VariantInit(&item);
    EXPECT_EQ(indexes->get_Item(3, &item), E_INVALIDARG);
    EXPECT_EQ(indexes->get_ItemByName(Text(u"other"), &item), E_INVALIDARG);
    // Removing an ID for the second time is an invalid argument, like an ID that was never in
    // range, and not a silent success.
    EXPECT_EQ(indexes->Remove(3), E_INVALIDARG);
    EXPECT_EQ(indexes->Remove(-1), E_INVALIDARG);
    // The held object reads its detached section, and its children too.
    EXPECT_EQ(NameOf(*other), u"Other");
    EXPECT_EQ(IDOf(*other), 3);
    EXPECT_FALSE(MirrorsOf(*other).IsNull());
    IPhysicalIndex* added = nullptr;
    // The removed index no longer holds its name, so "other" is free although `other` is still
    // held. The new index takes the ID 2, one more than the 1 that is left.
    ASSERT_EQ(indexes->Add(Text(u"other"), &added), S_OK);
    added->Release();

    ASSERT_EQ(indexes->RemoveAll(), S_OK);
    const auto entries = Changes();
    // Guards the index size() - 2 below. At this point there should be the removal, the entries of
    // the addition and those of RemoveAll.
    ASSERT_GE(entries.size(), 3u);
    // RemoveAll goes through the indexes in ascending order: 1 first, then the 2 added just
    // before.
    EXPECT_EQ(entries[entries.size() - 2], (ChangeEntry{REMOVE_SECTION, u"1", INDEXES, u"PhysicalIndex", u""}));
    EXPECT_EQ(entries.back(), (ChangeEntry{REMOVE_SECTION, u"2", INDEXES, u"PhysicalIndex", u""}));
    EXPECT_EQ(CountOf(*indexes), 0);
}

// How a value text reads by name: integers (blanks around them, space or
// tab) as VT_I4, saturated; decimals as VT_R8; anything else as text.
TEST_F(IndexObjects, ValuesByNameAreTypedByTheirText)
{
    Configure({{u"1", u"Main"}});
    const auto index = Named(*Indexes(), u"Main");
    // A text to store and how it must read back. One double serves both kinds of number; it is
    // ignored when the type is VT_BSTR.
    struct Typing {
        const char16_t* text;
        VARTYPE type;
        double number;
    };
    // 3000000000 is above the largest 32-bit integer and reads as 2147483647; -3000000000 stops at
    // -2147483648. A single decimal point makes the value a VT_R8 even without digits on one side,
    // while a second point makes it text.
    const std::vector<Typing> cases{
        {u"42", VT_I4, 42},        {u" 42", VT_I4, 42},     {u"\t-7 ", VT_I4, -7},
        {u"3000000000", VT_I4, 2147483647},                 {u"-3000000000", VT_I4, -2147483648.0},
        {u"1.5", VT_R8, 1.5},      {u".5", VT_R8, 0.5},     {u"3.", VT_R8, 3},
        {u"abc", VT_BSTR, 0},      {u"1.2.3", VT_BSTR, 0},  {u"", VT_BSTR, 0},
        {u"bank42", VT_BSTR, 0},
    };
    for (const Typing& typing : cases) {
        SCOPED_TRACE(Utf8(typing.text));
        VARIANT value;
        VariantInit(&value);
        value.vt = VT_BSTR;
        value.bstrVal = SysAllocString(typing.text);
        // The value is stored as a text whatever it looks like; the type is chosen when it is read
        // by name.
        ASSERT_EQ(index->SetAdvancedProperty(Text(u"RankingIgnoredFields"), value), S_OK);
        // Frees the string and leaves the VARIANT empty, so that it can take the result of the
        // read.
        VariantClear(&value);
        ASSERT_EQ(index->GetAdvancedProperty(Text(u"RankingIgnoredFields"), &value), S_OK);
        EXPECT_EQ(value.vt, typing.type);
        if (value.vt == VT_I4) {
            EXPECT_EQ(value.lVal, static_cast<std::int32_t>(typing.number));
        } else if (value.vt == VT_R8) {
            EXPECT_DOUBLE_EQ(value.dblVal, typing.number);
        } else if (value.vt == VT_BSTR) {
            // The length is passed explicitly, so the comparison covers the whole BSTR and not
            // just the part up to a null character.
            EXPECT_EQ(std::u16string(value.bstrVal, SysStringLen(value.bstrVal)), typing.text);
        }
        VariantClear(&value);
    }
    // The text as it stands records nothing more.
    const std::size_t recorded = ChangeCount();
    VARIANT same;
    VariantInit(&same);
    same.vt = VT_BSTR;
    same.bstrVal = SysAllocString(u"bank42");
    EXPECT_EQ(index->SetAdvancedProperty(Text(u"RankingIgnoredFields"), same), S_OK);
    VariantClear(&same);
    EXPECT_EQ(ChangeCount(), recorded);
    // A number typed by its value's rule.
    VARIANT number;
    VariantInit(&number);
    // A VT_I4 is turned into text before it is stored: 12 is recorded as "12".
    number.vt = VT_I4;
    number.lVal = 12;
    EXPECT_EQ(index->SetAdvancedProperty(Text(u"TitleMult"), number), S_OK);
    EXPECT_EQ(Changes(recorded), (std::vector<ChangeEntry>{{SET_VALUE, u"TitleMult", INDEXES + u"1/", u"", u"12"}}));
    VariantClear(&number);
    number.vt = VT_BSTR;
    number.bstrVal = SysAllocString(u"many");
    ClearErrorInfo();
    // Here the value's own rule decides. "many" is not a number, so it is refused with a
    // description, and the single entry from the 12 stays the last.
    EXPECT_EQ(index->SetAdvancedProperty(Text(u"TitleMult"), number), E_INVALIDARG);
    EXPECT_NE(TakeErrorInfo().description, u"");
    VariantClear(&number);
    EXPECT_EQ(ChangeCount(), recorded + 1);
    // Unknown and empty names, defaults by code 4.
    VARIANT value;
    VariantInit(&value);
    ClearErrorInfo();
    EXPECT_EQ(index->GetAdvancedProperty(Text(u"NoSuchValue"), &value), KYTOADMIN_E_PROPERTY_DOES_NOT_EXIST);
    EXPECT_EQ(TakeErrorInfo().description, u"The property NoSuchValue does not exist.");
    EXPECT_EQ(index->GetAdvancedProperty(Text(u""), &value), E_INVALIDARG);
    EXPECT_EQ(index->GetAdvancedProperty(nullptr, &value), E_POINTER);
    // Cleared so that the count below covers one call.
    m_Fake.ClearRequests();
    ASSERT_EQ(index->GetDefaultAdvancedProperty(Text(u"TitleMult"), &value), S_OK);
    EXPECT_EQ(value.vt, VT_I4);
    // The default is 10, although this index now has its own value of 12: own values do not show
    // in the defaults.
    EXPECT_EQ(value.lVal, 10);
    EXPECT_EQ(m_Fake.RequestCount(InstanceMessages::RetrieveDefaultsAndInstances), 1u);
    // A name without a default is answered like an unknown value, not with an empty result.
    EXPECT_EQ(index->GetDefaultAdvancedProperty(Text(u"NoSuchValue"), &value), KYTOADMIN_E_PROPERTY_DOES_NOT_EXIST);
}

// A name whose own property ran on the object is refused by name
// (message 18), exactly as written; other objects are not concerned.
TEST_F(IndexObjects, ADedicatedNameIsRefusedByNameOnceItsPropertyRan)
{
    Configure({{u"1", u"Main"}}, {{u"1", u"First"}});
    const auto indexes = Indexes();
    const auto index = Named(*indexes, u"Main");
    VARIANT value;
    VariantInit(&value);
    // Reading by name works as long as the object's own Name property has not run. This read does
    // not count as using the property.
    ASSERT_EQ(index->GetAdvancedProperty(Text(u"Name"), &value), S_OK);
    EXPECT_EQ(std::u16string(value.bstrVal), u"Main");
    VariantClear(&value);
    // NameOf calls get_Name, and that call is what closes the access by name on this object.
    EXPECT_EQ(NameOf(*index), u"Main");
    ClearErrorInfo();
    EXPECT_EQ(index->GetAdvancedProperty(Text(u"Name"), &value), E_FAIL);
    EXPECT_EQ(TakeErrorInfo().description, u"Use the property Name on the object instead.");
    value.vt = VT_BSTR;
    value.bstrVal = SysAllocString(u"Renamed");
    // Writing by name is closed as well, although so far the property has just been read.
    EXPECT_EQ(index->SetAdvancedProperty(Text(u"Name"), value), E_FAIL);
    // The refused call leaves the string with the caller, who frees it.
    VariantClear(&value);
    // Another letter case is another name: not refused by that check (values
    // are named exactly, so it does not exist).
    EXPECT_EQ(index->GetAdvancedProperty(Text(u"name"), &value), KYTOADMIN_E_PROPERTY_DOES_NOT_EXIST);
    // A fresh object of the same section is not concerned.
    RootOf(m_Admin).DiscardChanges();
    EXPECT_EQ(Named(*Indexes(), u"Main")->GetAdvancedProperty(Text(u"Name"), &value), S_OK);
    VariantClear(&value);

    // Runs at once; the lambda keeps the VARIANT and the chain of temporary pointers out of the
    // test's scope.
    const auto mirror = [&] {
        VARIANT item;
        VariantInit(&item);
        EXPECT_EQ(MirrorsOf(*Named(*Indexes(), u"Main"))->get_ItemByName(Text(u"first"), &item), S_OK);
        return Held<IMirror>(item);
    }();
    // The same rule on a mirror: readable by name first, refused after get_Description has run.
    // The letter-case check follows as well.
    ASSERT_EQ(mirror->GetAdvancedProperty(Text(u"Description"), &value), S_OK);
    VariantClear(&value);
    BSTR description = nullptr;
    ASSERT_EQ(mirror->get_Description(&description), S_OK);
    EXPECT_EQ(Take(description), u"");
    EXPECT_EQ(mirror->GetAdvancedProperty(Text(u"Description"), &value), E_FAIL);
    EXPECT_EQ(mirror->GetAdvancedProperty(Text(u"description"), &value), KYTOADMIN_E_PROPERTY_DOES_NOT_EXIST);
    // Name was not read on the mirror: still readable by name.
    ASSERT_EQ(mirror->GetAdvancedProperty(Text(u"Name"), &value), S_OK);
    EXPECT_EQ(std::u16string(value.bstrVal), u"First");
    VariantClear(&value);
    // The property records a real change only.
    const std::size_t recorded = ChangeCount();
    // The description is empty already, so this writes nothing new and records nothing.
    EXPECT_EQ(mirror->put_Description(Text(u"")), S_OK);
    EXPECT_EQ(ChangeCount(), recorded);
    EXPECT_EQ(mirror->put_Description(Text(u"Second copy")), S_OK);
    EXPECT_EQ(Changes(recorded), (std::vector<ChangeEntry>{{SET_VALUE, u"Description", INDEXES + u"1/Mirrors/1/", u"",
                                                             u"Second copy"}}));
    EXPECT_EQ(mirror->put_Description(nullptr), E_POINTER);
}

// ---- After the root's discard ----

TEST_F(IndexObjects, ADiscardInvalidatesIndexesAndTheirChildrenButNotPinnedResults)
{
    Configure({{u"1", u"Main"}}, {{u"1", u"First"}});
    // One object of each kind is fetched and held before the discard, so that the checks below ask
    // the old objects and not new ones.
    const auto index = Named(*Indexes(), u"Main");
    const auto mirrors = MirrorsOf(*index);
    VARIANT item;
    VariantInit(&item);
    ASSERT_EQ(mirrors->get_Item(1, &item), S_OK);
    const auto mirror = Held<IMirror>(item);
    const auto slices = SlicesOf(*mirror);
    ASSERT_EQ(slices->get_Item(1, &item), S_OK);
    const auto slice = Held<ISlice>(item);
    IDispatch* results = nullptr;
    ASSERT_EQ(index->get_FixedResults(&results), S_OK);
    const auto pinned = Face<IFixedResults>(results);
    IDispatch* collections = nullptr;
    ASSERT_EQ(index->get_Collections(&collections), S_OK);
    const auto held = Face<ICollections>(collections);

    ASSERT_EQ(m_Admin->DiscardChanges(), S_OK);
    // The lambdas run while the list is being built, so each pair already holds the code its call
    // gave. The label names the call if the comparison fails. Getters, an item lookup and a
    // removal are covered.
    for (const auto& [what, code] : std::vector<std::pair<const char*, HRESULT>>{
             {"index name", [&] { BSTR n = nullptr; return index->get_Name(&n); }()},
             {"index id", [&] { std::int32_t id = 0; return index->get_ID(&id); }()},
             {"mirror name", [&] { BSTR n = nullptr; return mirror->get_Name(&n); }()},
             {"slice host", [&] { BSTR n = nullptr; return slice->get_HostName(&n); }()},
             {"mirrors item", mirrors->get_Item(1, &item)},
             {"slices remove", slices->Remove(1)}}) {
        SCOPED_TRACE(what);
        EXPECT_EQ(code, KYTOADMIN_E_OBJECT_INVALID);
    }
    ClearErrorInfo();
    std::int32_t id = 0;
    EXPECT_EQ(index->get_ID(&id), KYTOADMIN_E_OBJECT_INVALID);
    EXPECT_EQ(TakeErrorInfo().description, u"The object is invalid.");
    // The children are still handed out, emptied.
    ASSERT_EQ(index->get_Collections(&collections), S_OK);
    EXPECT_EQ(Face<ICollections>(collections).Get(), held.Get());
    EXPECT_EQ(CountOf(*held), 0);
    EXPECT_EQ(MirrorsOf(*index).Get(), mirrors.Get());
    EXPECT_EQ(CountOf(*mirrors), 0);
    EXPECT_EQ(SlicesOf(*mirror).Get(), slices.Get());
    EXPECT_EQ(CountOf(*slices), 0);
    // The pinned results stay valid.
    IFixedResult* kept = nullptr;
    // The outcome of this Add is left open; what counts is that it is not the code of an invalid
    // object. An object it does hand out is released.
    EXPECT_NE(pinned->Add(Text(u"kept"), &kept), KYTOADMIN_E_OBJECT_INVALID);
    if (kept != nullptr)
        kept->Release();
    // A new collection from the root, a new object.
    EXPECT_NE(Indexes().Get(), nullptr);
}

TEST_F(IndexObjects, AnApplyReachesEverySliceAndChangesNothing)
{
    Configure({{u"1", u"Main"}}, {{u"1", u"First"}, {u"2", u"Second"}});
    const auto index = Named(*Indexes(), u"Main");
    const auto mirrors = MirrorsOf(*index);
    VARIANT item;
    VariantInit(&item);
    // Works below the second mirror, so the changes lie at the deepest level and away from the
    // first element.
    ASSERT_EQ(mirrors->get_Item(2, &item), S_OK);
    const auto mirror = Held<IMirror>(item);
    const auto slices = SlicesOf(*mirror);
    ISlice* added = nullptr;
    ASSERT_EQ(slices->Add(Text(u"Part"), Text(u"/srv/part"), Text(u"indexer-2"), &added), S_OK);
    const Vorsk::SmartPtr<ISlice> part(added, false);
    BSTR word = nullptr;
    ASSERT_EQ(m_Admin->ApplyChanges(&word), S_OK);
    Take(word);
    // A successful apply empties the pending list.
    EXPECT_EQ(ChangeCount(), 0u);
    // Everything still answers as before.
    BSTR host = nullptr;
    // The object made before the apply goes on answering with its values, and reading it records
    // nothing new, as the count further down shows.
    ASSERT_EQ(part->get_HostName(&host), S_OK);
    EXPECT_EQ(Take(host), u"indexer-2");
    EXPECT_EQ(CountOf(*slices), 2);
    EXPECT_EQ(CountOf(*mirrors), 2);
    EXPECT_EQ(ChangeCount(), 0u);
    // The code 5 request carried the entries in the order made.
    const auto applied = m_Fake.Requests(InstanceMessages::ChangeConfig);
    // The whole list travels in one request, not one request per entry.
    ASSERT_EQ(applied.size(), 1u);
    const auto& sent = applied[0].Record<Tolvan::RequestChangeConfig>().GetChanges();
    // The indexes below need at least two entries. The new slice's creation comes first, with the
    // ID 2 after the configured 1, then its name.
    ASSERT_GE(sent.size(), 3u);
    EXPECT_EQ(sent[0].Name(), u"2");
    EXPECT_EQ(sent[0].Type(), u"Slice");
    EXPECT_EQ(sent[1].Value(), u"Part");
}

// ---- Mirrors ----

TEST_F(IndexObjects, MirrorIDsFollowTheLargestAndANewMirrorHasItsSlicesSection)
{
    Configure({{u"1", u"Main"}}, {{u"0", u"Zero"}, {u"5", u"Five"}});
    const auto mirrors = MirrorsOf(*Named(*Indexes(), u"Main"));
    EXPECT_EQ(CountOf(*mirrors), 2);
    IMirror* added = nullptr;
    EXPECT_EQ(mirrors->Add(Text(u""), &added), KYTOADMIN_E_MISSING_NAME);
    EXPECT_EQ(mirrors->Add(nullptr, &added), E_POINTER);
    // Same rules as for indexes: a name is needed, null is E_POINTER, and FIVE collides with Five.
    EXPECT_EQ(mirrors->Add(Text(u"FIVE"), &added), KYTOADMIN_E_NAME_ALREADY_USED);
    EXPECT_EQ(ChangeCount(), 0u);

    ASSERT_EQ(mirrors->Add(Text(u"Six"), &added), S_OK);
    const Vorsk::SmartPtr<IMirror> six(added, false);
    EXPECT_EQ(IDOf(*six), 6);
    const std::u16string list = INDEXES + u"1/Mirrors/";
    // Three entries. The ID is 6, one more than the largest; the gap between 0 and 5 is not used.
    // A mirror has one child section, where an index has four.
    EXPECT_EQ(Changes(), (std::vector<ChangeEntry>{{CREATE_SECTION, u"6", list, u"Mirror", u""},
                                                   {SET_VALUE, u"Name", list + u"6/", u"", u"Six"},
                                                   {CREATE_SECTION, u"Slices", list + u"6/", u"", u""}}));
    // The same slices, and no second creation.
    const auto slices = SlicesOf(*six);
    // The slices' section was made together with the mirror, so asking for it twice gives one
    // object and adds no creation entry.
    EXPECT_EQ(SlicesOf(*six).Get(), slices.Get());
    EXPECT_EQ(ChangeCount(), 3u);
    EXPECT_EQ(CountOf(*slices), 0);

    // Removing the largest frees its ID; removing another does not.
    ASSERT_EQ(mirrors->Remove(6), S_OK);
    EXPECT_EQ(Changes().back(), (ChangeEntry{REMOVE_SECTION, u"6", list, u"Mirror", u""}));
    ASSERT_EQ(mirrors->Add(Text(u"Again"), &added), S_OK);
    EXPECT_EQ(IDOf(*added), 6);
    added->Release();
    // With 5 and 6 left, the next ID is 7. The freed 0 is not given out again.
    ASSERT_EQ(mirrors->Remove(0), S_OK);
    ASSERT_EQ(mirrors->Add(Text(u"Later"), &added), S_OK);
    EXPECT_EQ(IDOf(*added), 7);
    added->Release();
    // Found in any letter case.
    VARIANT item;
    VariantInit(&item);
    ASSERT_EQ(mirrors->get_ItemByName(Text(u"LATER"), &item), S_OK);
    EXPECT_EQ(IDOf(*Held<IMirror>(item)), 7);
    EXPECT_EQ(mirrors->get_Item(-1, &item), E_INVALIDARG);
    // 0 was a valid ID until its mirror was removed above.
    EXPECT_EQ(mirrors->get_Item(0, &item), E_INVALIDARG);
}

// A mirror bound without a connection: its ID answers, its values do not.
TEST_F(IndexObjects, AnElementWithoutAConnectionAnswersItsIDOnly)
{
    COMMirror* created = nullptr;
    ASSERT_EQ(COMMirror::CreateInstance(&created), S_OK);
    const Vorsk::SmartPtr<COMMirror> mirror(created, false);
    // A configuration of its own, unconnected with the fake, so nothing can be fetched for this
    // section.
    VorskConfig::XMLConfig config;
    const SectionPtr section = config.Root()->CreateSection(u"12", u"Mirror");
    // The name is present in the section, so the refusals below come from the missing connection
    // and not from a missing value.
    section->CreateValue(u"Name", u"Loose");
    // The binding stores the links, then fails to fetch without a connection.
    EXPECT_EQ(CodeOf([&] {
                  mirror->Load(section, false, nullptr, InstanceConnectionPtr(), ChangeRequestPtr(new Tolvan::RequestChangeConfig));
              }),
              KYTOADMIN_E_NOT_CONNECTED);
    std::int32_t id = -1;
    // The ID is the section's own key, 12, and needs no fetch.
    EXPECT_EQ(mirror->get_ID(&id), S_OK);
    EXPECT_EQ(id, 12);
    ClearErrorInfo();
    BSTR name = nullptr;
    EXPECT_EQ(mirror->get_Name(&name), KYTOADMIN_E_NOT_CONNECTED);
    // This code comes without error information, unlike the refusals that quote a name or a value.
    EXPECT_FALSE(TakeErrorInfo().present);
    VARIANT value;
    VariantInit(&value);
    EXPECT_EQ(mirror->GetAdvancedProperty(Text(u"Name"), &value), KYTOADMIN_E_NOT_CONNECTED);
    EXPECT_EQ(mirror->GetDefaultAdvancedProperty(Text(u"Name"), &value), KYTOADMIN_E_NOT_CONNECTED);
}

// ---- Slices ----

TEST_F(IndexObjects, ASliceHostMustBeAHostNameBeforeAnythingElse)
{
    Configure({{u"1", u"Main"}}, {{u"1", u"First"}});
    VARIANT item;
    VariantInit(&item);
    ASSERT_EQ(MirrorsOf(*Named(*Indexes(), u"Main"))->get_Item(1, &item), S_OK);
    const auto slices = SlicesOf(*Held<IMirror>(item));
    // The arguments of one refused Add and the code expected for it. Several cases break more than
    // one rule at once; the code then shows which check runs first.
    struct HostCase {
        const char16_t* name;
        const char16_t* path;
        const char16_t* host;
        HRESULT expected;
    };
    // A host needs labels of letters, digits and hyphens, none of them empty: "a..b", ".a" and
    // "a." each contain an empty label, "bad_host" and "a b" a character that is not allowed.
    const std::vector<HostCase> refused{
        {u"S", u"/srv/s", u"bad_host", KYTOADMIN_E_INVALID_VALUE},
        {u"S", u"/srv/s", u"a..b", KYTOADMIN_E_INVALID_VALUE},
        {u"S", u"/srv/s", u".a", KYTOADMIN_E_INVALID_VALUE},
        {u"S", u"/srv/s", u"a.", KYTOADMIN_E_INVALID_VALUE},
        {u"S", u"/srv/s", u"", KYTOADMIN_E_INVALID_VALUE},
        {u"S", u"/srv/s", u"a b", KYTOADMIN_E_INVALID_VALUE},
        // The host comes first, then the path, then the name.
        {u"", u"", u"bad_host", KYTOADMIN_E_INVALID_VALUE},
        {u"", u"", u"indexer", KYTOADMIN_E_INVALID_PATH},
        {u"S", u"", u"indexer", KYTOADMIN_E_INVALID_PATH},
        {u"", u"/srv/s", u"indexer", KYTOADMIN_E_MISSING_NAME},
        // The name is the last: already used, message 12.
        {u"slice 1", u"/srv/s", u"indexer", KYTOADMIN_E_NAME_ALREADY_USED},
    };
    for (const HostCase& c : refused) {
        SCOPED_TRACE(Utf8(c.host) + " " + Utf8(c.path) + " " + Utf8(c.name));
        ClearErrorInfo();
        ISlice* added = nullptr;
        EXPECT_EQ(slices->Add(Text(c.name), Text(c.path), Text(c.host), &added), c.expected);
        EXPECT_EQ(added, nullptr);
        // Of the four codes in the table, the name already in use is the one that brings a
        // description; the others are answered by their code alone.
        EXPECT_EQ(TakeErrorInfo().present, c.expected == KYTOADMIN_E_NAME_ALREADY_USED);
    }
    EXPECT_EQ(slices->Add(nullptr, Text(u"/srv"), Text(u"a"), nullptr), E_POINTER);
    EXPECT_EQ(ChangeCount(), 0u);
    // Just the configured "Slice 1" is left: the refusals made nothing that had to be undone.
    EXPECT_EQ(CountOf(*slices), 1);

    // Digits-only labels and hyphens are host names.
    const std::u16string list = INDEXES + u"1/Mirrors/1/Slices/";
    // The mirror has slice 1 already, so the four additions take 2 to 5.
    std::int32_t expectedID = 2;
    for (const char16_t* host : {u"10.0.0.7", u"ix-2.a-1.org", u"a", u"localhost"}) {
        SCOPED_TRACE(Utf8(host));
        const std::size_t from = ChangeCount();
        ISlice* added = nullptr;
        // The host is part of the name to keep the names different; a repeated name would be
        // refused as already used.
        const std::u16string name = u"Part " + std::u16string(host);
        ASSERT_EQ(slices->Add(Text(name), Text(u"/srv/part"), Text(host), &added), S_OK);
        const Vorsk::SmartPtr<ISlice> slice(added, false);
        EXPECT_EQ(IDOf(*slice), expectedID);
        const std::u16string id = Platform::WidenUtf8(std::to_string(expectedID));
        // The expected entries are built in the order Add records them: section, name, host,
        // folder.
        std::vector<ChangeEntry> expected{{CREATE_SECTION, id, list, u"Slice", u""},
                                          {SET_VALUE, u"Name", list + id + u"/", u"", name}};
        // The defaults' host records nothing.
        if (std::u16string(host) != u"localhost")
            expected.push_back({SET_VALUE, u"HostName", list + id + u"/", u"", host});
        expected.push_back({SET_VALUE, u"IndexFilesPath", list + id + u"/", u"", u"/srv/part"});
        EXPECT_EQ(Changes(from), expected);
        BSTR text = nullptr;
        ASSERT_EQ(slice->get_HostName(&text), S_OK);
        EXPECT_EQ(Take(text), host);
        ++expectedID;
    }
    // The defaults' folder records nothing either.
    const std::size_t from = ChangeCount();
    ISlice* added = nullptr;
    ASSERT_EQ(slices->Add(Text(u"Default place"), Text(u"/var/lib/kyto/index"), Text(u"localhost"), &added), S_OK);
    added->Release();
    // Host and folder both equal their defaults, so the section and the name are the two entries
    // left.
    EXPECT_EQ(Changes(from).size(), 2u);
}

TEST_F(IndexObjects, AHostRefusedByItsOwnRuleLeavesNoSliceBehind)
{
    // The limit of 12 characters from the fixture's definitions matters here.
    Configure({{u"1", u"Main"}}, {{u"1", u"First"}});
    VARIANT item;
    VariantInit(&item);
    ASSERT_EQ(MirrorsOf(*Named(*Indexes(), u"Main"))->get_Item(1, &item), S_OK);
    const auto slices = SlicesOf(*Held<IMirror>(item));
    ClearErrorInfo();
    ISlice* added = nullptr;
    // A host name, but longer than the value's rule takes.
    EXPECT_EQ(slices->Add(Text(u"Far"), Text(u"/srv/far"), Text(u"indexer.example.org"), &added),
              KYTOADMIN_E_INVALID_VALUE);
    // This refusal has a description, whereas a host with a bad form gives the same code without
    // one.
    EXPECT_EQ(TakeErrorInfo().description, u"The value indexer.example.org is invalid.");
    EXPECT_EQ(added, nullptr);
    const std::u16string list = INDEXES + u"1/Mirrors/1/Slices/";
    // The name was already recorded when the host was refused, so the addition is undone by a
    // removal entry. The folder does not appear, because it would have come after the host.
    EXPECT_EQ(Changes(), (std::vector<ChangeEntry>{{CREATE_SECTION, u"2", list, u"Slice", u""},
                                                   {SET_VALUE, u"Name", list + u"2/", u"", u"Far"},
                                                   {REMOVE_SECTION, u"2", list, u"Slice", u""}}));
    EXPECT_EQ(CountOf(*slices), 1);
    EXPECT_EQ(slices->get_ItemByName(Text(u"Far"), &item), E_INVALIDARG);
    // The cast reaches the root's local section, where a slice left behind would occupy the ID 2.
    EXPECT_FALSE(static_cast<COMSlices*>(slices.Get())->Section()->SectionExists(u"2"));

    // On an existing slice only that rule applies: no host-name check.
    ASSERT_EQ(slices->get_Item(1, &item), S_OK);
    const auto slice = Held<ISlice>(item);
    const std::size_t from = ChangeCount();
    // "bad_host" has 8 characters, which is within the limit. The underscore matters to Add, not
    // to this property.
    EXPECT_EQ(slice->put_HostName(Text(u"bad_host")), S_OK);
    EXPECT_EQ(Changes(from), (std::vector<ChangeEntry>{{SET_VALUE, u"HostName", list + u"1/", u"", u"bad_host"}}));
    ClearErrorInfo();
    // 20 characters, over the limit. The property answers E_INVALIDARG where Add answers
    // KYTOADMIN_E_INVALID_VALUE for the same kind of refusal.
    EXPECT_EQ(slice->put_HostName(Text(u"much.too.long.for.it")), E_INVALIDARG);
    EXPECT_NE(TakeErrorInfo().description, u"");
    BSTR host = nullptr;
    ASSERT_EQ(slice->get_HostName(&host), S_OK);
    // The refused value left the earlier one in place.
    EXPECT_EQ(Take(host), u"bad_host");
    EXPECT_EQ(ChangeCount(), from + 1);
    EXPECT_EQ(slice->put_IndexFilesPath(Text(u"/srv/moved")), S_OK);
    EXPECT_EQ(slice->put_Description(Text(u"The first part")), S_OK);
    // Index `from` is the host's entry, checked above, so these two begin at from + 1.
    EXPECT_EQ(Changes(from + 1), (std::vector<ChangeEntry>{
                                     {SET_VALUE, u"IndexFilesPath", list + u"1/", u"", u"/srv/moved"},
                                     {SET_VALUE, u"Description", list + u"1/", u"", u"The first part"}}));
    // A slice removed from its mirror keeps its copy.
    ASSERT_EQ(slices->Remove(1), S_OK);
    EXPECT_EQ(Changes().back(), (ChangeEntry{REMOVE_SECTION, u"1", list, u"Slice", u""}));
    // `host` is reused for the folder. The removed slice answers with the value set before its
    // removal.
    ASSERT_EQ(slice->get_IndexFilesPath(&host), S_OK);
    EXPECT_EQ(Take(host), u"/srv/moved");
    EXPECT_EQ(CountOf(*slices), 0);
}

// ---- Two threads at one index's mirrors ----

TEST_F(IndexObjects, TwoThreadsAddingAndRemovingMirrorsLeaveConsistentIndexes)
{
    Configure({{u"1", u"Main"}});
    const auto index = Named(*Indexes(), u"Main");
    const auto mirrors = MirrorsOf(*index);
    constexpr int ROUNDS = 25;
    std::atomic<int> failures{0};
    // The prefix keeps the two threads' names apart, so an Add that fails is a failure of the
    // locking and not a name collision.
    const auto work = [&](const std::u16string& prefix) {
        for (int round = 0; round < ROUNDS; ++round) {
            const std::u16string name = prefix + Platform::WidenUtf8(std::to_string(round));
            IMirror* added = nullptr;
            if (mirrors->Add(Text(name), &added) != S_OK) {
                ++failures;
                // Without a mirror there is no ID to read and nothing to release.
                continue;
            }
            std::int32_t id = -1;
            // The ID has to come from the object: the other thread may have added or removed
            // mirrors in between, and the ID of a removed largest mirror is given out again.
            added->get_ID(&id);
            added->Release();
            // Every other mirror goes again.
            if (round % 2 == 0 && mirrors->Remove(id) != S_OK)
                ++failures;
        }
    };
    std::thread first(work, u"left ");
    std::thread second(work, u"right ");
    first.join();
    second.join();
    EXPECT_EQ(failures.load(), 0);
    // The class behind the interface gives access to its index of IDs and to its section, neither
    // of which is reached through the interface here.
    auto& collection = *static_cast<COMMirrors*>(mirrors.Get());
    // The integer division gives 12, so 24 mirrors are expected. The count, the ID index and the
    // section are held against this number separately, because a race could make them disagree.
    const std::int32_t kept = 2 * (ROUNDS / 2);
    EXPECT_EQ(CountOf(*mirrors), kept);
    EXPECT_EQ(static_cast<std::int32_t>(collection.IDs().size()), kept);
    std::vector<std::u16string> sections;
    collection.Section()->EnumSections(sections, u"Mirror");
    EXPECT_EQ(static_cast<std::int32_t>(sections.size()), kept);
    std::set<std::u16string> names;
    // Follows each ID to its object, its key and its section, so that an index entry pointing at
    // the wrong mirror is found even when the totals agree.
    for (const auto& [id, key] : collection.IDs()) {
        SCOPED_TRACE(id);
        VARIANT item;
        VariantInit(&item);
        ASSERT_EQ(mirrors->get_Item(id, &item), S_OK);
        const auto mirror = Held<IMirror>(item);
        EXPECT_EQ(IDOf(*mirror), id);
        EXPECT_EQ(NameOf(*mirror), key);
        EXPECT_TRUE(collection.Section()->SectionExists(Platform::WidenUtf8(std::to_string(id))));
        names.insert(key);
    }
    // A set drops duplicates, so a smaller size would mean two IDs under one name.
    EXPECT_EQ(static_cast<std::int32_t>(names.size()), kept);
    // Every creation and removal recorded once: created and named per add,
    // the slices' section per add, one removal per removed mirror.
    EXPECT_EQ(ChangeCount(), static_cast<std::size_t>(2 * ROUNDS * 3 + 2 * (ROUNDS - ROUNDS / 2)));
}

// ---- A script through the runner ----

TEST_F(IndexObjects, AScriptAddsAnIndexWithAMirrorAndASlice)
{
    Configure({{u"1", u"Main"}});
    // The script creates its root by the registered name, so the module has to be registered
    // before the run and to stay so until the end of it.
    const RegisteredModule module;
    ASSERT_EQ(module.Registration().status, 0) << module.Registration().errors;
    const std::string script =
        "var admin = WScript.CreateObject(\"KytoAdmin.Admin.3.0\");\n"
        "admin.Connect(\"localhost\", WScript.Arguments.toArray()[0], false, \"\");\n"
        "var indexes = admin.PhysicalIndexes;\n"
        "var index = indexes.Add(\"Archive\");\n"
        "var mirror = index.Mirrors.Add(\"Copy\");\n"
        "var slice = mirror.Slices.Add(\"Part\", \"/srv/archive\", \"indexer-1\");\n"
        "WScript.Echo(index.ID + \" \" + mirror.ID + \" \" + slice.ID + \" \" + indexes.ItemByName(\"archive\").Name);\n"
        "try { mirror.Slices.Add(\"Bad\", \"/srv/bad\", \"bad_host\"); } catch (e) { WScript.Echo(e.number); }\n"
        "WScript.Echo(indexes.Count + \" \" + indexes.Item(1).Name);\n"
        "WScript.Echo(slice.GetAdvancedProperty(\"QueryCacheSize\"));\n"
        "WScript.Echo(admin.ApplyChanges());\n";
    // The fake's name goes in as the script's first argument, which it passes to Connect.
    const ScriptRun run = module.Run("index.js", script, {m_Fake.Name()});
    ASSERT_EQ(run.status, 0) << run.errors;
    // The new index gets 2 after the existing 1, while its first mirror and first slice start at
    // 0. The script's error number is signed, hence the cast. Item(1) finds Main by its ID, and
    // the last line is the text that ApplyChanges returned.
    EXPECT_EQ(OutputLines(run.output),
              (std::vector<std::string>{"2 0 0 Archive", std::to_string(static_cast<std::int32_t>(KYTOADMIN_E_INVALID_VALUE)),
                                        "2 Main", "4096", "none"}));
    const auto applied = m_Fake.Requests(InstanceMessages::ChangeConfig);
    ASSERT_EQ(applied.size(), 1u);
    std::vector<ChangeEntry> sent;
    // Read from the request the fake received, since the script's root and its pending list are
    // out of reach here.
    for (const auto& change : applied[0].Record<Tolvan::RequestChangeConfig>().GetChanges())
        sent.push_back({static_cast<std::uint32_t>(change.Action()), change.Name(), change.Path(), change.Type(),
                        change.Value()});
    const std::u16string own = INDEXES + u"2/";
    const std::u16string slices = own + u"Mirrors/0/Slices/";
    // Thirteen entries: six for the index, three for the mirror and four for the slice, each
    // parent before what lies below it. The slice with the bad host is absent, because it was
    // refused before anything was recorded.
    EXPECT_EQ(sent, (std::vector<ChangeEntry>{{CREATE_SECTION, u"2", INDEXES, u"PhysicalIndex", u""},
                                              {SET_VALUE, u"Name", own, u"", u"Archive"},
                                              {CREATE_SECTION, u"Mirrors", own, u"", u""},
                                              {CREATE_SECTION, u"Collections", own, u"", u""},
                                              {CREATE_SECTION, u"FieldAliases", own, u"", u""},
                                              {CREATE_SECTION, u"FixedResults", own, u"", u""},
                                              {CREATE_SECTION, u"0", own + u"Mirrors/", u"Mirror", u""},
                                              {SET_VALUE, u"Name", own + u"Mirrors/0/", u"", u"Copy"},
                                              {CREATE_SECTION, u"Slices", own + u"Mirrors/0/", u"", u""},
                                              {CREATE_SECTION, u"0", slices, u"Slice", u""},
                                              {SET_VALUE, u"Name", slices + u"0/", u"", u"Part"},
                                              {SET_VALUE, u"HostName", slices + u"0/", u"", u"indexer-1"},
                                              {SET_VALUE, u"IndexFilesPath", slices + u"0/", u"", u"/srv/archive"}}));
}

} // namespace
} // namespace KytoAdmin::Testing
