// The converters and custom converters against the fake instance: typed
// properties and by-name access with the values typed by their texts, the
// instance's defaults, additions with their IDs and every refusal taken
// out again, the collections' items, order and discard; the change
// entries as the instance receives them.

#include "AdminConversionTestSupport.h"

#include "COMConverter.h"
#include "COMConverters.h"
#include "COMCustomConverters.h"

#include <KytoAdmin/KytoAdminConversionInterfaces.h>

#include <InstanceHelper/ConfigSectionRecords.h>

#include <gtest/gtest.h>

#include <functional>
#include <thread>

namespace KytoAdmin::Testing {
namespace {

using namespace Platform;
using Tolvan::InstanceMessages;
using Tolvan::Testing::FakeInstance;

// Both paths end in a slash because the tests append an ID and another slash to name a section's
// own folder. A section entry carries the container as its path and the ID as its name, while a
// value entry carries the full folder, such as /Kyto/Converters/0/.
const std::u16string CONVERTERS = u"/Kyto/Converters/";
const std::u16string CUSTOM_CONVERTERS = u"/Kyto/Global/CustomConverters/";

class Converters : public ConversionObjects {
protected:
    using Values = std::vector<std::pair<std::u16string, std::u16string>>;

    // The edits have to arrive through the constructor because the base class builds the fake
    // there, so a derived fixture cannot change the definitions as late as SetUp.
    explicit Converters(const DefinitionEdits& edits = {}) : ConversionObjects(edits) {}

    // No converter to start with (not even the instance's local one).
    void SetUp() override
    {
        // This runs before the base SetUp, which is possible because the fake already exists from
        // construction. The root then connects to an instance whose container is empty, and the
        // tests can count on the first ID being 0.
        Configure([](VorskConfig::XMLConfig& config) {
            const SectionPtr container = config.GetSection(u"/Kyto/Converters");
            std::vector<std::u16string> ids;
            // The IDs are copied out first and the sections removed in a second pass, so nothing
            // is removed while the container is being enumerated.
            container->EnumSections(ids);
            for (const std::u16string& id : ids)
                container->RemoveSection(id);
        });
        // The base connects the root and then clears the recorded requests, so a test starts with
        // none of the connection's own traffic in its counts.
        ConversionObjects::SetUp();
    }

    // The caller gets its own counted reference, because Asked takes over the one get_Converters
    // returned and queries for the typed interface. A failed call only marks the test failed and
    // yields a null pointer. A test that needs existing converters calls ConvertersOf before this.
    Vorsk::SmartPtr<IConverters> Collection()
    {
        IDispatch* converters = nullptr;
        EXPECT_EQ(m_Admin->get_Converters(&converters), S_OK) << Utf8(TakeErrorInfo().description);
        return Asked<IConverters>(converters);
    }
    Vorsk::SmartPtr<ICustomConverters> CustomCollection()
    {
        IDispatch* converters = nullptr;
        EXPECT_EQ(m_Admin->get_CustomConverters(&converters), S_OK) << Utf8(TakeErrorInfo().description);
        return Asked<ICustomConverters>(converters);
    }
    // With these default arguments an addition records three entries: the section, its Name and
    // its TempPath. The host equals the instance's default of localhost and records nothing, while
    // /var/tmp/conversions differs from the default folder. Tests that count entries depend on
    // this.
    Vorsk::SmartPtr<IConverter> Added(IConverters& converters, const char16_t* name, const char16_t* host = u"localhost",
                                      const char16_t* folder = u"/var/tmp/conversions")
    {
        // The out pointer starts as a non-null dummy value, so it only becomes usable if Add
        // really writes it. The smart pointer below takes over the returned reference without
        // adding one.
        IConverter* converter = reinterpret_cast<IConverter*>(1);
        EXPECT_EQ(converters.Add(Text(name), Text(host), Text(folder), &converter), S_OK)
            << Utf8(TakeErrorInfo().description);
        return Vorsk::SmartPtr<IConverter>(converter, false);
    }
    // Converter sections of the fake's configuration, with their values.
    void ConvertersOf(const std::vector<std::pair<std::u16string, Values>>& converters)
    {
        // Configure commits the modifications after this function returns, so all the sections
        // given here appear together in one committed change.
        Configure([&](VorskConfig::XMLConfig& config) {
            const SectionPtr container = config.GetSection(u"/Kyto/Converters");
            for (const auto& [id, values] : converters)
                SetValues(Ensure(container, id, u"Converter"), values);
        });
    }
    static std::int32_t IDOf(IConverter& converter)
    {
        // The start value of -1 is no ID that the tests expect, so a getter that succeeds without
        // writing its result is noticed by the comparison in the test.
        std::int32_t id = -1;
        EXPECT_EQ(converter.get_ID(&id), S_OK);
        return id;
    }
    static std::int32_t CountOf(IConverters& converters)
    {
        std::int32_t count = -1;
        EXPECT_EQ(converters.get_Count(&count), S_OK);
        return count;
    }
    // Passing a failure code as expected lets the same helper check refusals. The returned Typed
    // then has type VT_EMPTY if the call left the VARIANT alone. TakeTyped also clears the
    // VARIANT, so the caller has nothing to free.
    static Typed ByName(IConverter& converter, const char16_t* name, HRESULT expected = S_OK)
    {
        VARIANT value;
        VariantInit(&value);
        EXPECT_EQ(converter.GetAdvancedProperty(Text(name), &value), expected) << Utf8(name);
        return TakeTyped(value);
    }
};

// ---- Typed properties and by-name access ----

TEST_F(Converters, ANameReadByItsPropertyIsRefusedByName)
{
    const auto converters = Collection();
    const auto converter = Added(*converters, u"Remote");
    // This read has to come before get_Name. Name can be reached by name until its typed getter
    // has run on this object, and the same read further down is then refused.
    EXPECT_EQ(ByName(*converter, u"Name").text, u"Remote");
    BSTR name = nullptr;
    ASSERT_EQ(converter->get_Name(&name), S_OK);
    EXPECT_EQ(Take(name), u"Remote");
    ClearErrorInfo();
    ByName(*converter, u"Name", E_FAIL);
    const ErrorRecord error = TakeErrorInfo();
    EXPECT_EQ(error.description, u"Use the property Name on the object instead.");
    EXPECT_EQ(error.source, u"unknown class");
    // The error is attributed to the converter's interface, since the element itself refused the
    // call. Errors raised during an addition carry the collection's interface instead.
    EXPECT_EQ(error.guid, IConverter::uuid);
    TextVariant text(u"Other");
    // Running the getter blocks writing by name too, not just reading, so one get_Name call closes
    // both ways for that one value.
    EXPECT_EQ(converter->SetAdvancedProperty(Text(u"Name"), text.Get()), E_FAIL);
    // The by-name methods still reach the values whose property did not run.
    EXPECT_EQ(ByName(*converter, u"Priority").text, u"belownormal");
}

// A text written by name comes back typed by its form.
TEST_F(Converters, ValuesReadByNameAreTypedByTheirText)
{
    const auto converters = Collection();
    const auto converter = Added(*converters, u"Typed");
    struct Case {
        const char16_t* text;
        VARTYPE type;
        std::int32_t integer;
        double real;
    };
    // A whole number becomes VT_I4 and a number with one point becomes VT_R8, even with no digits
    // on one side: 12. gives 12.0 and .5 gives 0.5. Surrounding spaces are tolerated, so " 7 "
    // gives 7. A second point, a letter or an empty text leaves the value a string.
    const std::vector<Case> cases{
        {u"7", VT_I4, 7, 0},       {u"12.", VT_R8, 0, 12.0}, {u".5", VT_R8, 0, 0.5}, {u"12.5", VT_R8, 0, 12.5},
        {u" 7 ", VT_I4, 7, 0},     {u"-3", VT_I4, -3, 0},    {u"k7", VT_BSTR, 0, 0}, {u"1.2.3", VT_BSTR, 0, 0},
        {u"", VT_BSTR, 0, 0},
    };
    for (const Case& c : cases) {
        TextVariant text(c.text);
        // Description accepts each of these texts, so the type seen afterwards comes from the text
        // and not from a rule of the value. The loop reads it only by name, because calling
        // get_Description would make the later by-name calls fail.
        ASSERT_EQ(converter->SetAdvancedProperty(Text(u"Description"), text.Get()), S_OK) << Utf8(c.text);
        const Typed typed = ByName(*converter, u"Description");
        EXPECT_EQ(typed.type, c.type) << Utf8(c.text);
        if (c.type == VT_I4)
            EXPECT_EQ(typed.integer, c.integer) << Utf8(c.text);
        else if (c.type == VT_R8)
            EXPECT_DOUBLE_EQ(typed.real, c.real) << Utf8(c.text);
        else
            EXPECT_EQ(typed.text, c.text);
    }
}

TEST_F(Converters, OnlyChangedTextsAreRecorded)
{
    const auto converters = Collection();
    // Host and folder are both the instance's defaults here, so the addition records just the
    // section and its Name. That makes the count taken next 2, and anything above it comes from
    // the writes that follow.
    const auto converter = Added(*converters, u"Writes", u"localhost", u"/var/lib/kyto/converter/tmp");
    const std::size_t made = Pending().size();
    // These three writes repeat the values the converter already has from its defaults: localhost,
    // 2 threads and belownormal. Each succeeds, but the comparison with the current text keeps it
    // out of the pending changes.
    EXPECT_EQ(converter->put_HostName(Text(u"localhost")), S_OK);
    EXPECT_EQ(converter->put_NumberOfThreads(2), S_OK);
    TextVariant same(u"belownormal");
    EXPECT_EQ(converter->SetAdvancedProperty(Text(u"Priority"), same.Get()), S_OK);
    EXPECT_EQ(Pending().size(), made);

    // These writes do change a value, so each records one entry, in the order of the calls. The
    // expected list at the end relies on that order, including the write by name.
    EXPECT_EQ(converter->put_Description(Text(u"The second machine")), S_OK);
    EXPECT_EQ(converter->put_NumberOfThreads(3), S_OK);
    TextVariant high(u"high");
    EXPECT_EQ(converter->SetAdvancedProperty(Text(u"Priority"), high.Get()), S_OK);
    // A value refused by its rule records nothing and keeps its text.
    ClearErrorInfo();
    // The value before this was 3, and 65 is outside what its rule accepts. The read that follows
    // must still give 3, and no entry for 65 may appear in the applied list.
    EXPECT_EQ(converter->put_NumberOfThreads(65), E_INVALIDARG);
    EXPECT_FALSE(TakeErrorInfo().description.empty());
    std::int32_t threads = 0;
    EXPECT_EQ(converter->get_NumberOfThreads(&threads), S_OK);
    EXPECT_EQ(threads, 3);
    EXPECT_EQ(converter->get_Description(nullptr), E_POINTER);
    EXPECT_EQ(converter->put_Description(nullptr), E_POINTER);
    // The folder given to Add is the default: not recorded.
    BSTR folder = nullptr;
    ASSERT_EQ(converter->get_TempPath(&folder), S_OK);
    EXPECT_EQ(Take(folder), u"/var/lib/kyto/converter/tmp");
    const std::u16string own = CONVERTERS + u"0/";
    // The entries are taken from the request the fake received, so this also checks that recording
    // survives the apply. Numbers travel as text: the thread count 3 arrives as the string 3.
    EXPECT_EQ(AppliedEntries(), (std::vector<ChangeEntry>{
                                    {CREATE_SECTION, u"0", CONVERTERS, u"Converter", u""},
                                    {SET_VALUE, u"Name", own, u"", u"Writes"},
                                    {SET_VALUE, u"Description", own, u"", u"The second machine"},
                                    {SET_VALUE, u"NumberOfThreads", own, u"", u"3"},
                                    {SET_VALUE, u"Priority", own, u"", u"high"},
                                }));
}

TEST_F(Converters, TheDefaultOfAValueComesFromTheInstance)
{
    const auto converters = Collection();
    const auto converter = Added(*converters, u"Defaults");
    // The current value is set to 5 so that it differs from the default of 2. An implementation
    // that answered with the converter's own value would fail the check below.
    ASSERT_EQ(converter->put_NumberOfThreads(5), S_OK);
    // Adding a converter fetches defaults as well, so the log is cleared to leave just the fetch
    // that GetPropertyDefault makes.
    m_Fake->ClearRequests();
    VARIANT value;
    VariantInit(&value);
    ASSERT_EQ(converter->GetPropertyDefault(Text(u"NumberOfThreads"), &value), S_OK);
    const Typed threads = TakeTyped(value);
    EXPECT_EQ(threads.type, VT_I4);
    EXPECT_EQ(threads.integer, 2);
    ASSERT_EQ(Fetches(*m_Fake).size(), 1u);
    // The fetched path ends in the section type, Converter, and not in this converter's ID 0.
    // Defaults belong to the type, so they can be asked for without naming a particular section.
    EXPECT_EQ(Fetches(*m_Fake)[0], std::make_pair(4u, std::u16string(u"/Kyto/Converters/Converter/")));
    // No typed-name check: the property ran and the default still answers.
    std::int32_t count = 0;
    ASSERT_EQ(converter->get_NumberOfThreads(&count), S_OK);
    ASSERT_EQ(converter->GetPropertyDefault(Text(u"NumberOfThreads"), &value), S_OK);
    VariantClear(&value);

    ClearErrorInfo();
    EXPECT_EQ(converter->GetPropertyDefault(Text(u"Colour"), &value), KYTOADMIN_E_PROPERTY_DOES_NOT_EXIST);
    EXPECT_EQ(TakeErrorInfo().description, u"The property Colour does not exist.");
    EXPECT_EQ(converter->GetPropertyDefault(nullptr, &value), E_POINTER);
    EXPECT_EQ(converter->GetPropertyDefault(Text(u""), &value), E_INVALIDARG);
    EXPECT_EQ(converter->GetPropertyDefault(Text(u"HostName"), nullptr), E_POINTER);

    // The defaults of this section type were fetched successfully a moment ago, and the prepared
    // error still reaches the caller. So this call asks the instance again and does not answer
    // from an earlier reply. The instance's own text becomes the error description, with E_FAIL as
    // the result.
    m_Fake->AnswerOnce(InstanceMessages::RetrieveDefaultsAndInstances, FakeInstance::Error(u"No definitions here."));
    ClearErrorInfo();
    EXPECT_EQ(converter->GetPropertyDefault(Text(u"HostName"), &value), E_FAIL);
    EXPECT_EQ(TakeErrorInfo().description, u"No definitions here.");
}

TEST_F(Converters, ByNameFailuresInTheirOrder)
{
    const auto converters = Collection();
    const auto converter = Added(*converters, u"Names");
    VARIANT value;
    VariantInit(&value);
    // Null pointers, for the name or for the result, give E_POINTER, and an empty name gives
    // E_INVALIDARG. A well-formed name that the definitions lack has its own code and a
    // description that quotes the name. The setter below follows the same pattern.
    EXPECT_EQ(converter->GetAdvancedProperty(nullptr, &value), E_POINTER);
    EXPECT_EQ(converter->GetAdvancedProperty(Text(u""), &value), E_INVALIDARG);
    EXPECT_EQ(converter->GetAdvancedProperty(Text(u"Priority"), nullptr), E_POINTER);
    ClearErrorInfo();
    EXPECT_EQ(converter->GetAdvancedProperty(Text(u"Colour"), &value), KYTOADMIN_E_PROPERTY_DOES_NOT_EXIST);
    EXPECT_EQ(TakeErrorInfo().description, u"The property Colour does not exist.");
    TextVariant text(u"x");
    EXPECT_EQ(converter->SetAdvancedProperty(nullptr, text.Get()), E_POINTER);
    EXPECT_EQ(converter->SetAdvancedProperty(Text(u""), text.Get()), E_INVALIDARG);
    EXPECT_EQ(converter->SetAdvancedProperty(Text(u"Colour"), text.Get()), KYTOADMIN_E_PROPERTY_DOES_NOT_EXIST);
    // An object argument is read through its default property and
    // converted by the value's rule.
    ValueObject four(u"4");
    VARIANT object;
    VariantInit(&object);
    object.vt = VT_DISPATCH;
    // The VARIANT only borrows this stack object, with no reference counted for it. It must not be
    // passed to VariantClear, which would release an object the VARIANT does not own.
    object.pdispVal = &four;
    ASSERT_EQ(converter->SetAdvancedProperty(Text(u"NumberOfThreads"), object), S_OK);
    EXPECT_EQ(ByName(*converter, u"NumberOfThreads").integer, 4);
    ValueObject many(u"many");
    object.pdispVal = &many;
    // Reading the object's default property works here too, but the text "many" is no number, so
    // the conversion for NumberOfThreads refuses it. The earlier "4" passed the same route and was
    // read back as the integer 4.
    EXPECT_EQ(converter->SetAdvancedProperty(Text(u"NumberOfThreads"), object), E_INVALIDARG);
}

// An element that has no connection answers 0x80040203 first, without
// error information, also when it is invalid.
TEST_F(Converters, AnUnconnectedConverterAnswersNotConnected)
{
    COMConverter* created = nullptr;
    ASSERT_EQ(COMConverter::CreateInstance(&created), S_OK);
    const Vorsk::SmartPtr<COMConverter> converter(created, false);
    // The object is now both unconnected and invalid, which is what shows the order of the two
    // checks. If validity were tested first, the calls in the list would answer
    // KYTOADMIN_E_OBJECT_INVALID.
    converter->Invalidate();
    ClearErrorInfo();
    BSTR text = nullptr;
    std::int32_t number = 0;
    VARIANT value;
    VariantInit(&value);
    const std::vector<std::pair<const char*, std::function<HRESULT()>>> calls{
        {"get_Name", [&] { return converter->get_Name(&text); }},
        {"put_HostName", [&] { return converter->put_HostName(Text(u"h")); }},
        {"get_NumberOfThreads", [&] { return converter->get_NumberOfThreads(&number); }},
        {"GetAdvancedProperty", [&] { return converter->GetAdvancedProperty(Text(u"HostName"), &value); }},
        {"GetPropertyDefault", [&] { return converter->GetPropertyDefault(Text(u"HostName"), &value); }},
    };
    for (const auto& [name, call] : calls) {
        EXPECT_EQ(call(), KYTOADMIN_E_NOT_CONNECTED) << name;
        // The result code comes alone: no error record may be present, unlike the refusals
        // elsewhere that carry a description.
        EXPECT_FALSE(TakeErrorInfo().present) << name;
    }
    // ID needs no connection.
    EXPECT_EQ(converter->get_ID(&number), KYTOADMIN_E_OBJECT_INVALID);
}

// ---- Additions ----

TEST_F(Converters, NewConvertersTakeTheNextID)
{
    // The IDs leave a gap at 1 and 2. The next ID is one above the highest in use, so the addition
    // gets 4 and the gap stays unfilled.
    ConvertersOf({{u"0", {{u"Name", u"Zero"}}}, {u"3", {{u"Name", u"Three"}}}});
    const auto converters = Collection();
    EXPECT_EQ(CountOf(*converters), 2);
    const auto fourth = Added(*converters, u"Four");
    EXPECT_EQ(IDOf(*fourth), 4);
    // Removing 4 makes 3 the highest ID again, so the following addition reuses 4. IDs are
    // therefore not unique over the life of a collection.
    ASSERT_EQ(converters->Remove(4), S_OK);
    const auto again = Added(*converters, u"Again");
    EXPECT_EQ(IDOf(*again), 4);
    // Removing an added converter does not cancel its earlier entries. The instance receives the
    // whole history in order: 4 is made, filled, removed, made again and filled again. The order
    // matters because both converters use the same path.
    EXPECT_EQ(AppliedEntries(), (std::vector<ChangeEntry>{
                                    {CREATE_SECTION, u"4", CONVERTERS, u"Converter", u""},
                                    {SET_VALUE, u"Name", CONVERTERS + u"4/", u"", u"Four"},
                                    {SET_VALUE, u"TempPath", CONVERTERS + u"4/", u"", u"/var/tmp/conversions"},
                                    {REMOVE_SECTION, u"4", CONVERTERS, u"Converter", u""},
                                    {CREATE_SECTION, u"4", CONVERTERS, u"Converter", u""},
                                    {SET_VALUE, u"Name", CONVERTERS + u"4/", u"", u"Again"},
                                    {SET_VALUE, u"TempPath", CONVERTERS + u"4/", u"", u"/var/tmp/conversions"},
                                }));
}

TEST_F(Converters, TheFirstConverterIsZeroAndLoadsTheDefaults)
{
    const auto converters = Collection();
    // Clearing here leaves the addition's own traffic in the log. The fetch is also checked before
    // any getter runs, so the single request can only come from Add.
    m_Fake->ClearRequests();
    const auto converter = Added(*converters, u"First", u"conv1.example.org");
    EXPECT_EQ(IDOf(*converter), 0);
    EXPECT_EQ(Fetches(*m_Fake), (std::vector<std::pair<std::uint32_t, std::u16string>>{
                                    {4, u"/Kyto/Converters/Converter/"}}));
    BSTR host = nullptr;
    ASSERT_EQ(converter->get_HostName(&host), S_OK);
    EXPECT_EQ(Take(host), u"conv1.example.org");
    std::int32_t threads = 0;
    ASSERT_EQ(converter->get_NumberOfThreads(&threads), S_OK);
    EXPECT_EQ(threads, 2);
    // The dummy pointer makes sure that the getter writes a result for an empty description,
    // instead of leaving the caller's variable as it was.
    BSTR description = reinterpret_cast<BSTR>(1);
    ASSERT_EQ(converter->get_Description(&description), S_OK);
    EXPECT_EQ(Take(description), u"");
    // Only the given values that differ from the defaults are recorded. The thread count and the
    // description, readable above, were loaded as defaults and do not appear here.
    EXPECT_EQ(AppliedEntries(), (std::vector<ChangeEntry>{
                                    {CREATE_SECTION, u"0", CONVERTERS, u"Converter", u""},
                                    {SET_VALUE, u"Name", CONVERTERS + u"0/", u"", u"First"},
                                    {SET_VALUE, u"HostName", CONVERTERS + u"0/", u"", u"conv1.example.org"},
                                    {SET_VALUE, u"TempPath", CONVERTERS + u"0/", u"", u"/var/tmp/conversions"},
                                }));
}

// Checked before anything is made: nothing is recorded or kept.
TEST_F(Converters, RefusedArgumentsLeaveNothing)
{
    ConvertersOf({{u"0", {{u"Name", u"Zero"}}}});
    const auto converters = Collection();
    struct Case {
        const char* what;
        std::function<HRESULT(IConverter**)> add;
        HRESULT expected;
        std::u16string description;
    };
    // The name "zero" clashes with the existing "Zero", so names are compared without regard to
    // case, and only this refusal carries a description. The bad host is turned down by Add's own
    // check. A host that passes it but fails the value's rule is refused later, after the section
    // has been made.
    const std::vector<Case> cases{
        {"empty name", [&](IConverter** out) { return converters->Add(Text(u""), Text(u"h"), Text(u""), out); },
         KYTOADMIN_E_MISSING_NAME, u""},
        {"bad host", [&](IConverter** out) { return converters->Add(Text(u"N"), Text(u"bad host!"), Text(u""), out); },
         KYTOADMIN_E_INVALID_VALUE, u""},
        {"used name", [&](IConverter** out) { return converters->Add(Text(u"zero"), Text(u"h"), Text(u""), out); },
         KYTOADMIN_E_NAME_ALREADY_USED, u"The name zero is already used by another object."},
        {"no name", [&](IConverter** out) { return converters->Add(nullptr, Text(u"h"), Text(u""), out); }, E_POINTER,
         u""},
        {"no host", [&](IConverter** out) { return converters->Add(Text(u"N"), nullptr, Text(u""), out); }, E_POINTER,
         u""},
        {"no folder", [&](IConverter** out) { return converters->Add(Text(u"N"), Text(u"h"), nullptr, out); },
         E_POINTER, u""},
        {"no out", [&](IConverter**) { return converters->Add(Text(u"N"), Text(u"h"), Text(u""), nullptr); },
         E_POINTER, u""},
    };
    for (const Case& c : cases) {
        ClearErrorInfo();
        m_Fake->ClearRequests();
        IConverter* converter = nullptr;
        EXPECT_EQ(c.add(&converter), c.expected) << c.what;
        EXPECT_EQ(converter, nullptr) << c.what;
        const ErrorRecord error = TakeErrorInfo();
        EXPECT_EQ(error.present, !c.description.empty()) << c.what;
        EXPECT_EQ(error.description, c.description) << c.what;
        EXPECT_TRUE(Pending().empty()) << c.what;
        // No request at all was sent, so these refusals come before the defaults are fetched. That
        // is why they need no removal entry, unlike the later failures.
        EXPECT_EQ(m_Fake->RequestCount(), 0u) << c.what;
        EXPECT_EQ(CountOf(*converters), 1) << c.what;
    }
}

// A refused temporary folder takes the converter out again; what it
// recorded stays, its removal last.
TEST_F(Converters, ARefusedFolderTakesTheConverterOut)
{
    ConvertersOf({{u"0", {{u"Name", u"Zero"}}}});
    const auto converters = Collection();
    struct Case {
        const char16_t* host;
        bool hostRecorded;
    };
    // The folder is refused both times, and only the host differs. With localhost, the default, no
    // host entry is recorded. With conv2 there is one, which shows that the host is written before
    // the folder.
    for (const Case& c : {Case{u"localhost", false}, Case{u"conv2", true}}) {
        // Entries of the first round stay pending, so the second round compares from this position
        // on. The first round starts at 0 and leaves three entries, so the second starts at 3 and
        // adds four.
        const std::size_t before = Pending().size();
        ClearErrorInfo();
        IConverter* converter = reinterpret_cast<IConverter*>(1);
        EXPECT_EQ(converters->Add(Text(u"Second"), Text(c.host), Text(u"tmp/x"), &converter), KYTOADMIN_E_INVALID_PATH);
        EXPECT_EQ(converter, nullptr);
        const ErrorRecord error = TakeErrorInfo();
        EXPECT_EQ(error.description, u"The value tmp/x is invalid.");
        // The addition reports the error under the collection's interface, although a value of the
        // new converter was refused. The caller never receives that converter.
        EXPECT_EQ(error.guid, IConverters::uuid);
        EXPECT_EQ(CountOf(*converters), 1);
        VARIANT item;
        VariantInit(&item);
        // Neither the ID nor the name may find the refused converter. The name is also free again,
        // since the second round adds "Second" once more and gets as far as the folder.
        EXPECT_EQ(converters->get_Item(1, &item), E_INVALIDARG);
        EXPECT_EQ(converters->get_ItemByName(Text(u"Second"), &item), E_INVALIDARG);
        std::vector<ChangeEntry> expected{{CREATE_SECTION, u"1", CONVERTERS, u"Converter", u""},
                                          {SET_VALUE, u"Name", CONVERTERS + u"1/", u"", u"Second"}};
        if (c.hostRecorded)
            expected.push_back({SET_VALUE, u"HostName", CONVERTERS + u"1/", u"", c.host});
        expected.push_back({REMOVE_SECTION, u"1", CONVERTERS, u"Converter", u""});
        EXPECT_EQ(Pending(before), expected) << Utf8(c.host);
        // The object and the section are separate things to undo, so this looks into the
        // collection's own section as well. A section left behind would push the next ID from 1 to
        // 2.
        EXPECT_FALSE(static_cast<COMConverters*>(converters.Get())->Section()->SectionExists(u"1"));
    }
}

// A failed default fetch takes the section out again, recorded.
TEST_F(Converters, AFailedDefaultFetchTakesTheConverterOut)
{
    const auto converters = Collection();
    // The error is prepared after the collection has been obtained, so the fetch made by Add is
    // the one that consumes it.
    m_Fake->AnswerOnce(InstanceMessages::RetrieveDefaultsAndInstances, FakeInstance::Error(u"Busy."));
    IConverter* converter = reinterpret_cast<IConverter*>(1);
    ClearErrorInfo();
    EXPECT_EQ(converters->Add(Text(u"Late"), Text(u"localhost"), Text(u""), &converter), E_FAIL);
    EXPECT_EQ(TakeErrorInfo().description, u"Busy.");
    EXPECT_EQ(converter, nullptr);
    EXPECT_EQ(CountOf(*converters), 0);
    // No Name entry appears between the two, so the defaults are fetched after the section is made
    // and before the first value is written.
    EXPECT_EQ(Pending(), (std::vector<ChangeEntry>{{CREATE_SECTION, u"0", CONVERTERS, u"Converter", u""},
                                                   {REMOVE_SECTION, u"0", CONVERTERS, u"Converter", u""}}));
    // The prepared error answered one request only, so the same addition now succeeds. It gets ID
    // 0 and the same name, which shows that the failed attempt left neither in use.
    const auto later = Added(*converters, u"Late");
    EXPECT_EQ(IDOf(*later), 0);
}

// ---- The collection ----

TEST_F(Converters, ItemsByIDAndByNameInAnyCase)
{
    ConvertersOf({{u"0", {{u"Name", u"Local"}}}, {u"5", {{u"Name", u"Remote Machine"}}}});
    const auto converters = Collection();
    VARIANT item;
    VariantInit(&item);
    EXPECT_EQ(converters->get_Item(-1, &item), E_INVALIDARG);
    // The collection holds two converters, so 1 would be valid as a position. It is refused
    // because the argument is an ID, and only 0 and 5 exist. A missing result pointer gives
    // E_INVALIDARG here, not E_POINTER.
    EXPECT_EQ(converters->get_Item(1, &item), E_INVALIDARG);
    EXPECT_EQ(converters->get_Item(5, nullptr), E_INVALIDARG);
    ASSERT_EQ(converters->get_Item(5, &item), S_OK);
    EXPECT_EQ(IDOf(*Held<IConverter>(item)), 5);
    for (const char16_t* name : {u"remote machine", u"REMOTE MACHINE", u"Remote Machine"}) {
        ASSERT_EQ(converters->get_ItemByName(Text(name), &item), S_OK) << Utf8(name);
        EXPECT_EQ(IDOf(*Held<IConverter>(item)), 5);
    }
    // The whole name has to match: "Remote" is just the beginning of "Remote Machine" and finds
    // nothing.
    EXPECT_EQ(converters->get_ItemByName(Text(u"Remote"), &item), E_INVALIDARG);
    EXPECT_EQ(converters->get_ItemByName(Text(u""), &item), E_INVALIDARG);
    EXPECT_EQ(converters->get_ItemByName(nullptr, &item), E_POINTER);
    // The loaded converter reads what the instance keeps.
    ASSERT_EQ(converters->get_ItemByName(Text(u"local"), &item), S_OK);
    BSTR host = nullptr;
    ASSERT_EQ(Held<IConverter>(item)->get_HostName(&host), S_OK);
    EXPECT_EQ(Take(host), u"localhost");
}

TEST_F(Converters, EnumerationFollowsTheKeysText)
{
    ConvertersOf({{u"0", {}}, {u"1", {}}, {u"2", {}}, {u"10", {}}});
    const auto converters = Collection();
    IUnknown* unknown = nullptr;
    ASSERT_EQ(converters->get__NewEnum(&unknown), S_OK);
    IEnumVARIANT* enumerator = nullptr;
    ASSERT_EQ(unknown->QueryInterface(IID_IEnumVARIANT, reinterpret_cast<void**>(&enumerator)), S_OK);
    // The enumerator interface holds its own reference after QueryInterface, so the first one can
    // be given back at once. Both are raw pointers and have to be released by hand.
    unknown->Release();
    std::vector<std::int32_t> order;
    VARIANT item;
    VariantInit(&item);
    std::uint32_t fetched = 0;
    while (enumerator->Next(1, &item, &fetched) == S_OK && fetched == 1)
        order.push_back(IDOf(*Held<IConverter>(item)));
    enumerator->Release();
    // The keys are ordered as text, character by character, so "10" comes before "2". Callers must
    // not expect the enumeration to follow the numeric IDs.
    EXPECT_EQ(order, (std::vector<std::int32_t>{0, 1, 10, 2}));
}

TEST_F(Converters, ADiscardLeavesOnlyTheCount)
{
    const auto converters = Collection();
    const auto converter = Added(*converters, u"Gone");
    // The discard goes through the root, yet it invalidates the collection and the converter that
    // were handed out earlier. The test still holds both and uses them below.
    ASSERT_EQ(m_Admin->DiscardChanges(), S_OK);
    std::int32_t count = -1;
    EXPECT_EQ(converters->get_Count(&count), S_OK);
    VARIANT item;
    VariantInit(&item);
    BSTR text = nullptr;
    std::int32_t number = 0;
    IConverter* added = nullptr;
    // The list covers the typed properties, the by-name calls and also get_ID, which needs no
    // connection but does need a valid object. The calls share their result variables, since none
    // of them is expected to write one.
    const std::vector<std::pair<const char*, std::function<HRESULT()>>> calls{
        {"Item", [&] { return converters->get_Item(0, &item); }},
        {"Add", [&] { return converters->Add(Text(u"New"), Text(u"h"), Text(u""), &added); }},
        {"Remove", [&] { return converters->Remove(0); }},
        {"RemoveAll", [&] { return converters->RemoveAll(); }},
        {"get_Name", [&] { return converter->get_Name(&text); }},
        {"get_ID", [&] { return converter->get_ID(&number); }},
        {"get_Description", [&] { return converter->get_Description(&text); }},
        {"put_Description", [&] { return converter->put_Description(Text(u"d")); }},
        {"get_HostName", [&] { return converter->get_HostName(&text); }},
        {"put_HostName", [&] { return converter->put_HostName(Text(u"h")); }},
        {"get_TempPath", [&] { return converter->get_TempPath(&text); }},
        {"put_TempPath", [&] { return converter->put_TempPath(Text(u"")); }},
        {"get_NumberOfThreads", [&] { return converter->get_NumberOfThreads(&number); }},
        {"put_NumberOfThreads", [&] { return converter->put_NumberOfThreads(4); }},
        {"GetAdvancedProperty", [&] { return converter->GetAdvancedProperty(Text(u"Priority"), &item); }},
        {"SetAdvancedProperty", [&] { return converter->SetAdvancedProperty(Text(u"Priority"), item); }},
        {"GetPropertyDefault", [&] { return converter->GetPropertyDefault(Text(u"Priority"), &item); }},
    };
    for (const auto& [name, call] : calls) {
        // Clearing before each call ensures that the description read afterwards belongs to that
        // call and is not left from the one before.
        ClearErrorInfo();
        EXPECT_EQ(call(), KYTOADMIN_E_OBJECT_INVALID) << name;
        EXPECT_EQ(TakeErrorInfo().description, u"The object is invalid.") << name;
    }
    // The root's next collection is a new one.
    const auto fresh = Collection();
    // The old collection is still held here, so its address cannot have been reused, and different
    // pointers do mean different objects.
    EXPECT_NE(fresh.Get(), converters.Get());
}

// Additions from many threads: each entry whole, each converter's entries
// all there.
TEST_F(Converters, AdditionsFromManyThreadsRecordEveryEntry)
{
    const auto converters = Collection();
    const auto customs = CustomCollection();
    constexpr int threads = 4;
    constexpr int each = 5;
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t) {
        // The thread number is captured by value because the loop goes on changing it. The
        // collections are captured by reference and outlive the workers, which are joined before
        // the test ends.
        workers.emplace_back([&, t] {
            for (int i = 0; i < each; ++i) {
                // The two letters come from the thread and the round, from "Taa" to "Tde", so no
                // two threads use the same name in one collection. A converter and a custom
                // converter may share a name, as they do here.
                const std::u16string name = u"T" + std::u16string(1, u'a' + t) + std::u16string(1, u'a' + i);
                IConverter* converter = nullptr;
                EXPECT_EQ(converters->Add(Text(name), Text(u"localhost"), Text(u""), &converter), S_OK);
                if (converter != nullptr)
                    converter->Release();
                ICustomConverter* custom = nullptr;
                EXPECT_EQ(customs->Add(Text(name), Text(u"/srv/scripts/convert.js"), Text(u"jscript"), &custom), S_OK);
                if (custom != nullptr)
                    custom->Release();
            }
        });
    }
    // All workers must be finished before the changes are applied, otherwise entries recorded
    // later would be absent from the request that is counted.
    for (std::thread& worker : workers)
        worker.join();
    const auto entries = AppliedEntries();
    // Per converter: created, named, its folder (the empty one differs
    // from the default); per custom converter: created, named, its script
    // path (the language is the default).
    EXPECT_EQ(entries.size(), static_cast<std::size_t>(threads * each * 6));
    EXPECT_EQ(m_Fake->MalformedCount(), 0u);
    std::size_t created = 0;
    for (const ChangeEntry& entry : entries)
        created += entry.action == CREATE_SECTION ? 1 : 0;
    // There are 4 times 5, or 20, additions to each collection. With three entries each that makes
    // 120 in all, of which 40 create a section.
    EXPECT_EQ(created, static_cast<std::size_t>(threads * each * 2));
}

// ---- Custom converters ----

class CustomConverters : public Converters {
protected:
    // The default language is the instance's own default, so such an addition records three
    // entries: the section, its Name and its ScriptPath. Another language adds a fourth.
    Vorsk::SmartPtr<ICustomConverter> AddedCustom(ICustomConverters& converters, const char16_t* name,
                                                  const char16_t* path = u"/srv/scripts/convert.js",
                                                  const char16_t* language = u"jscript")
    {
        ICustomConverter* converter = reinterpret_cast<ICustomConverter*>(1);
        EXPECT_EQ(converters.Add(Text(name), Text(path), Text(language), &converter), S_OK)
            << Utf8(TakeErrorInfo().description);
        return Vorsk::SmartPtr<ICustomConverter>(converter, false);
    }
    // This overload hides the one inherited from Converters, so tests in this fixture must write
    // Converters::IDOf for an ordinary converter.
    static std::int32_t IDOf(ICustomConverter& converter)
    {
        std::int32_t id = -1;
        EXPECT_EQ(converter.get_ID(&id), S_OK);
        return id;
    }
};

TEST_F(CustomConverters, EmptyOrMissingTextsLeaveNothing)
{
    const auto customs = CustomCollection();
    struct Case {
        const char* what;
        BSTR name;
        BSTR path;
        BSTR language;
        HRESULT expected;
    };
    // The cases below hold bare BSTR pointers, so these objects own the texts and have to live
    // until the loop is done.
    const Text name(u"Script"), path(u"/srv/s.js"), language(u"jscript"), empty(u"");
    // An empty name gives plain E_INVALIDARG here, whereas the converters' collection has
    // KYTOADMIN_E_MISSING_NAME for it. As there, nothing is recorded or sent.
    const std::vector<Case> cases{
        {"empty language", name, path, empty, E_INVALIDARG}, {"empty path", name, empty, language, E_INVALIDARG},
        {"empty name", empty, path, language, E_INVALIDARG},  {"no name", nullptr, path, language, E_POINTER},
        {"no language", name, path, nullptr, E_POINTER},
    };
    for (const Case& c : cases) {
        m_Fake->ClearRequests();
        ICustomConverter* converter = nullptr;
        EXPECT_EQ(customs->Add(c.name, c.path, c.language, &converter), c.expected) << c.what;
        EXPECT_EQ(converter, nullptr);
        EXPECT_TRUE(Pending().empty()) << c.what;
        EXPECT_EQ(m_Fake->RequestCount(), 0u) << c.what;
    }
    EXPECT_EQ(customs->Add(name, path, language, nullptr), E_POINTER);
}

TEST_F(CustomConverters, ARefusedScriptPathNamesItsPut)
{
    const auto customs = CustomCollection();
    ClearErrorInfo();
    ICustomConverter* converter = reinterpret_cast<ICustomConverter*>(1);
    EXPECT_EQ(customs->Add(Text(u"Relative"), Text(u"scripts/convert.js"), Text(u"jscript"), &converter),
              E_INVALIDARG);
    EXPECT_EQ(converter, nullptr);
    const ErrorRecord error = TakeErrorInfo();
    // This collection replaces the value's own error with a text naming the put that failed. The
    // converters' Add instead passes on a description of the refused value, as with tmp/x.
    EXPECT_EQ(error.description, u"There was an error on a COM call (put_ScriptPath).");
    EXPECT_EQ(error.source, u"unknown class");
    EXPECT_EQ(error.guid, ICustomConverters::uuid);
    std::int32_t count = -1;
    EXPECT_EQ(customs->get_Count(&count), S_OK);
    EXPECT_EQ(count, 0);
    // The path is written after the name, so the section and its Name are already recorded when
    // the refusal comes. They stay, and the removal entry at the end undoes them on the instance.
    EXPECT_EQ(AppliedEntries(), (std::vector<ChangeEntry>{
                                    {CREATE_SECTION, u"0", CUSTOM_CONVERTERS, u"CustomConverter", u""},
                                    {SET_VALUE, u"Name", CUSTOM_CONVERTERS + u"0/", u"", u"Relative"},
                                    {REMOVE_SECTION, u"0", CUSTOM_CONVERTERS, u"CustomConverter", u""},
                                }));
}

TEST_F(CustomConverters, TheirIDsAreTheirOwnAndUnchangedTextsRecordNothing)
{
    const auto converters = Collection();
    const auto customs = CustomCollection();
    const auto converter = Added(*converters, u"Converter");
    const auto custom = AddedCustom(*customs, u"Script");
    const auto second = AddedCustom(*customs, u"Second", u"/srv/scripts/second.vbs", u"vbscript");
    EXPECT_EQ(Converters::IDOf(*converter), 0);
    EXPECT_EQ(IDOf(*custom), 0);
    EXPECT_EQ(IDOf(*second), 1);
    // Ten entries are pending at this point: three from the converter, three from the first script
    // and four from the second, whose language differs from the default.
    const std::size_t made = Pending().size();
    EXPECT_EQ(custom->put_ScriptLanguage(Text(u"jscript")), S_OK);
    EXPECT_EQ(custom->put_ScriptPath(Text(u"/srv/scripts/convert.js")), S_OK);
    EXPECT_EQ(Pending().size(), made);
    BSTR text = nullptr;
    ASSERT_EQ(second->get_ScriptLanguage(&text), S_OK);
    EXPECT_EQ(Take(text), u"vbscript");
    ASSERT_EQ(second->get_Name(&text), S_OK);
    EXPECT_EQ(Take(text), u"Second");
    VARIANT value;
    VariantInit(&value);
    // The converter asked has vbscript as its own language, so the answer jscript can only be the
    // default.
    ASSERT_EQ(second->GetPropertyDefault(Text(u"ScriptLanguage"), &value), S_OK);
    EXPECT_EQ(TakeTyped(value).text, u"jscript");
    const std::u16string first = CUSTOM_CONVERTERS + u"0/";
    const std::u16string next = CUSTOM_CONVERTERS + u"1/";
    // After the converter's three entries (created, named, its folder).
    EXPECT_EQ(Pending(3), (std::vector<ChangeEntry>{
                                  {CREATE_SECTION, u"0", CUSTOM_CONVERTERS, u"CustomConverter", u""},
                                  {SET_VALUE, u"Name", first, u"", u"Script"},
                                  {SET_VALUE, u"ScriptPath", first, u"", u"/srv/scripts/convert.js"},
                                  {CREATE_SECTION, u"1", CUSTOM_CONVERTERS, u"CustomConverter", u""},
                                  {SET_VALUE, u"Name", next, u"", u"Second"},
                                  {SET_VALUE, u"ScriptPath", next, u"", u"/srv/scripts/second.vbs"},
                                  {SET_VALUE, u"ScriptLanguage", next, u"", u"vbscript"},
                              }));
}

// ---- A definitions document with a stricter host rule ----

// The host must be lower-case letters alone: a host name that Add itself
// takes can still be refused by the value.
class StrictConverters : public Converters {
protected:
    // The edited rules still accept the defaults: localhost is all lower-case letters and jscript
    // is in the list. Additions that use the defaults therefore keep working. Each text to replace
    // must occur in the instance's document, or constructing the fixture marks the test failed.
    StrictConverters()
        : Converters({{"<HostName default=\"localhost\" type=\"string\"",
                       "<HostName default=\"localhost\" type=\"custom\" expression=\"[a-z]+\""},
                      {"<ScriptLanguage default=\"jscript\" type=\"string\"",
                       "<ScriptLanguage default=\"jscript\" type=\"string\" enumeration=\"jscript;vbscript\""}})
    {
    }
};

TEST_F(StrictConverters, ARefusedHostTakesTheConverterOut)
{
    const auto converters = Collection();
    ClearErrorInfo();
    IConverter* converter = reinterpret_cast<IConverter*>(1);
    // The host conv1 passes the check Add makes at the start, or no section would have been
    // recorded. The digit then fails the expression [a-z]+, and the converter is taken out again.
    EXPECT_EQ(converters->Add(Text(u"Numbered"), Text(u"conv1"), Text(u""), &converter), KYTOADMIN_E_INVALID_VALUE);
    EXPECT_EQ(converter, nullptr);
    EXPECT_EQ(TakeErrorInfo().description, u"The value conv1 is invalid.");
    EXPECT_EQ(AppliedEntries(), (std::vector<ChangeEntry>{
                                    {CREATE_SECTION, u"0", CONVERTERS, u"Converter", u""},
                                    {SET_VALUE, u"Name", CONVERTERS + u"0/", u"", u"Numbered"},
                                    {REMOVE_SECTION, u"0", CONVERTERS, u"Converter", u""},
                                }));
    // The host conv has letters only and is accepted. The new converter gets ID 0, so the refused
    // one does not hold on to its number.
    const auto named = Added(*Collection(), u"Lettered", u"conv");
    EXPECT_EQ(IDOf(*named), 0);
}

TEST_F(StrictConverters, ARefusedScriptLanguageNamesItsPut)
{
    const auto customs = CustomCollection();
    ClearErrorInfo();
    ICustomConverter* converter = reinterpret_cast<ICustomConverter*>(1);
    EXPECT_EQ(customs->Add(Text(u"Perl"), Text(u"/srv/convert.pl"), Text(u"perlscript"), &converter), E_INVALIDARG);
    EXPECT_EQ(converter, nullptr);
    EXPECT_EQ(TakeErrorInfo().description, u"There was an error on a COM call (put_ScriptLanguage).");
    const std::u16string own = CUSTOM_CONVERTERS + u"0/";
    // The language is written last, so the script path is already recorded when perlscript is
    // refused for not being in the enumeration. This leaves one entry more than a refused path
    // does.
    EXPECT_EQ(Pending(), (std::vector<ChangeEntry>{
                             {CREATE_SECTION, u"0", CUSTOM_CONVERTERS, u"CustomConverter", u""},
                             {SET_VALUE, u"Name", own, u"", u"Perl"},
                             {SET_VALUE, u"ScriptPath", own, u"", u"/srv/convert.pl"},
                             {REMOVE_SECTION, u"0", CUSTOM_CONVERTERS, u"CustomConverter", u""},
                         }));
}

} // namespace
} // namespace KytoAdmin::Testing
