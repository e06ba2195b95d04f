// The value helpers over the administration copy of a section fetched from
// the fake instance: typed reads, validated writes and their change
// entries, defaults from the instance, and the section helpers.

#include "AdminTestSupport.h"
#include "FakeInstance.h"

#include <KytoAdmin/AdminValueHelpers.h>

#include <InstanceHelper/ConfigSectionRecords.h>
#include <InstanceHelper/InstanceMessages.h>

#include <VorskTestSupport.h>

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace KytoAdmin::Testing {
namespace {

using namespace Platform;
using Tolvan::InstanceMessages;
using Tolvan::Testing::FakeInstance;
using Change = Tolvan::RequestChangeConfig::ChangeConfig;

// Holds the administration copy of /Kyto/Global and a change request that collects entries. The
// helpers under test read and write the copy and append to the request, which is not sent here, so
// the effect of a write is judged from these two alone. Helpers report failure by throwing, which
// CodeOf turns into an HRESULT.
class ValueHelpers : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The connection needs the name of the running fake, which is why it is made here and the
        // fake is a member declared before it.
        m_Connection = new InstanceConnection(".", m_Fake.Name(), false, u"values");
        m_Global = Fetch(u"/Kyto/Global");
        ClearErrorInfo();
    }

    // Asks the instance again on each call, so a caller gets a copy of its own that it can change
    // without touching m_Global.
    SectionPtr Fetch(const std::u16string& path) const
    {
        // The lock covers the request and its answer as one exchange on the pipe, and it is
        // released when the function returns.
        InstanceConnectionLock lock(*m_Connection);
        Tolvan::ResultRetrieveConfigSection result;
        SendRequestRetrieveConfigSection(path, *m_Connection->GetPipe(), result);
        return result.Section();
    }
    const std::vector<Change>& Changes() const { return m_Changes->GetChanges(); }

    FakeInstance m_Fake;
    InstanceConnectionPtr m_Connection;
    SectionPtr m_Global;
    // Starts empty for each test, since GoogleTest builds a new fixture object for every one.
    ChangeRequestPtr m_Changes{new Tolvan::RequestChangeConfig};
    // The class in whose name the helpers raise errors. It supplies the source name that the
    // refusal test finds in the error information.
    RootCaller m_Caller;
};

// A stored text and the VARIANT it should become. A double can hold each 32-bit integer exactly,
// so one field serves both number types, and for VT_BSTR it is a filler.
struct TypingCase {
    const char16_t* text;
    VARTYPE type;
    double number;  // of VT_I4 and VT_R8
};

// Reading a property guesses the type from the text. Digits with an optional sign give VT_I4 and
// digits with one decimal point give VT_R8, with blanks and tabs around them ignored. Other texts
// stay VT_BSTR.
TEST_F(ValueHelpers, PropertiesAreTypedAsTheirTextReads)
{
    const std::vector<TypingCase> cases{
        {u" 42 ", VT_I4, 42},        {u"\t42", VT_I4, 42},       {u"42\t ", VT_I4, 42},
        {u"-3", VT_I4, -3},          {u"+7", VT_I4, 7},          {u"007", VT_I4, 7},
        {u"1.5", VT_R8, 1.5},        {u".5", VT_R8, 0.5},        {u"2.", VT_R8, 2},
        {u"12.5", VT_R8, 12.5},      {u" -0.25 ", VT_R8, -0.25}, {u"+.5", VT_R8, 0.5},
        {u"12abc", VT_BSTR, 0},      {u"1e5", VT_BSTR, 0},       {u"1 2", VT_BSTR, 0},
        {u".", VT_BSTR, 0},          {u"", VT_BSTR, 0},          {u"+", VT_BSTR, 0},
        {u"1.2.3", VT_BSTR, 0},      {u"- 3", VT_BSTR, 0},       {u"\u0663", VT_BSTR, 0},
        {u"99999999999", VT_I4, 2147483647}, {u"-99999999999", VT_I4, -2147483648.0},
        {u"2147483647", VT_I4, 2147483647},  {u"-2147483648", VT_I4, -2147483648.0},
    };
    for (const TypingCase& c : cases) {
        // The brackets make leading and trailing blanks visible in a failure message.
        SCOPED_TRACE(Utf8(std::u16string(u"[") + c.text + u"]"));
        *m_Global->GetValue(u"SupportSiteUser") = std::u16string(c.text);
        // The text was assigned to the stored value directly, past the writing helpers, so this
        // test involves reading only.
        VARIANT value;
        VariantInit(&value);
        ASSERT_EQ(CodeOf([&] { GetConfigProperty(m_Global, Text(u"SupportSiteUser"), &m_Caller, &value); }), S_OK);
        EXPECT_EQ(value.vt, c.type);
        if (c.type == VT_I4) {
            EXPECT_EQ(value.lVal, static_cast<std::int32_t>(c.number));
        } else if (c.type == VT_R8) {
            EXPECT_DOUBLE_EQ(value.dblVal, c.number);
        } else if (c.type == VT_BSTR) {
            // A text result comes back exactly as stored, untrimmed. The length is taken from the
            // BSTR, so the empty text is compared properly as well.
            EXPECT_EQ(std::u16string(value.bstrVal, SysStringLen(value.bstrVal)), c.text);
        }
        VariantClear(&value);
    }
}

// A write adds one entry if it changes the stored text and none otherwise. The entries form a log
// in the order of the writes, with the text as it was stored and not as it was passed.
TEST_F(ValueHelpers, WritesRecordOneEntryWhenTheTextChanges)
{
    ASSERT_EQ(CodeOf([&] { PutConfigValue(m_Global, m_Changes, u"SupportSiteUser", &m_Caller, Text(u"support")); }),
              S_OK);
    ASSERT_EQ(Changes().size(), 1u);
    // Refers into the vector of entries, which may move when another write appends. It is used
    // only before the next write that adds one.
    const Change& entry = Changes()[0];
    EXPECT_EQ(entry.Action(), Tolvan::RequestChangeConfig::SetValue);
    EXPECT_EQ(entry.Name(), u"SupportSiteUser");
    // The path is that of the section, with a slash at its end. The name of the value is kept
    // separately.
    EXPECT_EQ(entry.Path(), u"/Kyto/Global/");
    EXPECT_EQ(entry.Type(), u"");
    EXPECT_FALSE(entry.IsValueSequence());
    EXPECT_EQ(entry.Value(), u"support");
    EXPECT_EQ(entry.ID(), 0u);
    // The same text again records nothing.
    ASSERT_EQ(CodeOf([&] { PutConfigValue(m_Global, m_Changes, u"SupportSiteUser", &m_Caller, Text(u"support")); }),
              S_OK);
    EXPECT_EQ(Changes().size(), 1u);
    // The entry carries the stored text, as the value's rule normalised it.
    ASSERT_EQ(CodeOf([&] { PutConfigValue(m_Global, m_Changes, u"LogFilesPath", &m_Caller, Text(u"/srv/logs/")); }),
              S_OK);
    ASSERT_EQ(Changes().size(), 2u);
    // Compared with the stored text and not with the literal, because the value's rule may have
    // rewritten what was passed.
    EXPECT_EQ(Changes()[1].Value(), m_Global->GetConstValue(u"LogFilesPath")->WSValue());
    ASSERT_EQ(CodeOf([&] { PutConfigValue(m_Global, m_Changes, u"LogFilesPath", &m_Caller, Text(u"/srv/logs")); }),
              S_OK);
    EXPECT_EQ(Changes().size(), 2u);
    // Entries keep their order.
    ASSERT_EQ(CodeOf([&] { PutConfigValue(m_Global, m_Changes, u"SupportSiteUser", &m_Caller, Text(u"other")); }),
              S_OK);
    ASSERT_EQ(Changes().size(), 3u);
    // The second change of SupportSiteUser is appended as a third entry. It does not replace the
    // first one, which still says support.
    EXPECT_EQ(Changes()[2].Value(), u"other");
}

// A value the section only inherits from its default section reads
// through every getter and is copied into the section on its first write.
TEST_F(ValueHelpers, InheritedValuesReadAndAreCopiedOnWrite)
{
    // The new section is a child of Global and also takes Global as its default section, so it
    // sees Global's values without having any of its own.
    const SectionPtr section = m_Global->CreateSection(u"Inheriting", std::u16string());
    section->DefaultSection(VorskConfig::XMLConfig::ConstSectionPtr(m_Global.Get()));
    // The second argument decides whether the default section counts: false asks for the section's
    // own values, true includes inherited ones.
    ASSERT_FALSE(section->ValueExists(u"MaximumResults", false));
    ASSERT_TRUE(section->ValueExists(u"MaximumResults", true));
    BSTR text = nullptr;
    ASSERT_EQ(CodeOf([&] { GetConfigValue(section, u"MaximumResults", &m_Caller, &text); }), S_OK);
    EXPECT_EQ(Take(text), u"1000");
    std::int32_t number = 0;
    ASSERT_EQ(CodeOf([&] { GetConfigInt(section, u"MaximumResults", &m_Caller, &number); }), S_OK);
    EXPECT_EQ(number, 1000);
    // Starts as the opposite of the expected result, so a getter that writes nothing cannot pass.
    VARIANT_BOOL flag = VARIANT_TRUE;
    ASSERT_EQ(CodeOf([&] { GetConfigBool(section, u"QueriesDisabled", &m_Caller, &flag); }), S_OK);
    EXPECT_EQ(flag, VARIANT_FALSE);
    VARIANT typed;
    VariantInit(&typed);
    ASSERT_EQ(CodeOf([&] { GetConfigProperty(section, Text(u"MaximumResults"), &m_Caller, &typed); }), S_OK);
    EXPECT_EQ(typed.vt, VT_I4);
    EXPECT_EQ(typed.lVal, 1000);

    ASSERT_EQ(CodeOf([&] { PutConfigInt(section, m_Changes, u"MaximumResults", &m_Caller, 250); }), S_OK);
    // The first write has given the section a value of its own. The one in Global must keep its
    // 1000, or all sections that inherit it would change too.
    EXPECT_TRUE(section->ValueExists(u"MaximumResults", false));
    EXPECT_EQ(m_Global->GetConstValue(u"MaximumResults")->WSValue(), u"1000");
    ASSERT_EQ(Changes().size(), 1u);
    EXPECT_EQ(Changes()[0].Value(), u"250");
    // The entry names the section that was written and not the default section the value came
    // from.
    EXPECT_EQ(Changes()[0].Path(), u"/Kyto/Global/Inheriting/");
    // The copy keeps the rule.
    EXPECT_EQ(CodeOf([&] { PutConfigInt(section, m_Changes, u"MaximumResults", &m_Caller, 0); }), E_INVALIDARG);
    ASSERT_EQ(CodeOf([&] { PutConfigBool(section, m_Changes, u"QueriesDisabled", &m_Caller, VARIANT_TRUE); }), S_OK);
    ASSERT_EQ(Changes().size(), 2u);
    EXPECT_EQ(Changes()[1].Name(), u"QueriesDisabled");
    // PutConfigBool writes the lower-case "true". An automation object put through
    // PutConfigProperty ends up as "True" instead, as the test of variants shows.
    EXPECT_EQ(Changes()[1].Value(), u"true");
}

// The value's rule refuses: E_INVALIDARG with the rule's text, and
// neither a changed value nor an entry.
TEST_F(ValueHelpers, RefusedWritesChangeNothing)
{
    // Filled with the rule's message from a real refusal, so the test does not depend on its
    // wording.
    std::u16string expected;
    {
        // The rule's own text for that refusal.
        const auto copy = Fetch(u"/Kyto/Global");
        // Provoked on a separately fetched copy, which leaves m_Global and the change request out
        // of it.
        try {
            *copy->GetValue(u"MaximumResults") = std::u16string(u"0");
            ADD_FAILURE() << "the rule took 0";
        } catch (const VorskConfig::XMLConfig::InvalidValueException& error) {
            expected = error.What();
        }
    }
    // An empty text would also match a refusal that left no error information, and the comparisons
    // below would prove nothing.
    ASSERT_NE(expected, u"");
    // 300 differs from the instance's default of 1000, so the later check can tell an untouched
    // value from one that was reset.
    ASSERT_EQ(CodeOf([&] { PutConfigInt(m_Global, m_Changes, u"MaximumResults", &m_Caller, 300); }), S_OK);
    // Drops the entry for 300, so that an empty list after each refusal means nothing was
    // recorded.
    m_Changes->Clear();
    // The same refusal by three routes: as text, as an integer and as a VARIANT. They are stored
    // as callables so that one loop can apply the same checks to all.
    const std::vector<std::pair<const char*, std::function<void()>>> writes{
        {"text", [&] { PutConfigValue(m_Global, m_Changes, u"MaximumResults", &m_Caller, Text(u"0")); }},
        {"integer", [&] { PutConfigInt(m_Global, m_Changes, u"MaximumResults", &m_Caller, 0); }},
        {"property", [&] {
             VARIANT value;
             VariantInit(&value);
             value.vt = VT_BSTR;
             value.bstrVal = SysAllocString(u"0");
             PutConfigProperty(m_Global, m_Changes, Text(u"MaximumResults"), &m_Caller, value);
             VariantClear(&value);
         }},
    };
    for (const auto& [name, write] : writes) {
        SCOPED_TRACE(name);
        ClearErrorInfo();
        // The helper throws. CodeOf runs it guarded and returns the code, and the text and source
        // are then found in the thread's error information.
        EXPECT_EQ(CodeOf(write), E_INVALIDARG);
        const ErrorRecord record = TakeErrorInfo();
        EXPECT_EQ(record.description, expected);
        // Comes from m_Caller, whose class is that of the root object.
        EXPECT_EQ(record.source, u"KytoAdmin.Admin.3.0");
        EXPECT_TRUE(Changes().empty());
        EXPECT_EQ(m_Global->GetConstValue(u"MaximumResults")->WSValue(), u"300");
    }
    // Integers and flags compare readings: "1" read as true takes true
    // without an entry.
    const SectionPtr section = m_Global->GetSection(u"CustomConverters");
    // Created directly in the section, so neither the value nor its text adds a change entry of
    // its own.
    section->CreateValue(u"Flag", u"1");
    ASSERT_EQ(CodeOf([&] { PutConfigBool(section, m_Changes, u"Flag", &m_Caller, VARIANT_TRUE); }), S_OK);
    EXPECT_TRUE(Changes().empty());
    // "007" reads as 7, so writing 7 counts as no change and the stored text keeps its zeros.
    // Compared as text, "007" and "7" would have given an entry.
    section->CreateValue(u"Count", u"007");
    ASSERT_EQ(CodeOf([&] { PutConfigInt(section, m_Changes, u"Count", &m_Caller, 7); }), S_OK);
    EXPECT_TRUE(Changes().empty());
    // Now the reading does change, from true to false, and exactly one entry appears.
    ASSERT_EQ(CodeOf([&] { PutConfigBool(section, m_Changes, u"Flag", &m_Caller, VARIANT_FALSE); }), S_OK);
    EXPECT_EQ(Changes().size(), 1u);
}

// PutConfigProperty has to look through references and automation objects before it has a value to
// store. Each form is put on a value with a rule, and both the stored text and the recorded
// entries are checked, followed by variants that must be refused.
TEST_F(ValueHelpers, PropertiesWriteVariants)
{
    // Builds a BSTR for the name that lives through the call, and turns a thrown error into its
    // HRESULT.
    const auto put = [&](const char16_t* name, const VARIANT& value) {
        return CodeOf([&] { PutConfigProperty(m_Global, m_Changes, Text(name), &m_Caller, value); });
    };
    VARIANT number;
    VariantInit(&number);
    number.vt = VT_I4;
    number.lVal = 42;
    ASSERT_EQ(put(u"MaximumResults", number), S_OK);
    EXPECT_EQ(m_Global->GetConstValue(u"MaximumResults")->WSValue(), u"42");
    ASSERT_EQ(Changes().size(), 1u);
    EXPECT_EQ(Changes()[0].Value(), u"42");
    // By reference.
    std::int32_t referred = 43;
    VARIANT reference;
    VariantInit(&reference);
    reference.vt = VT_BYREF | VT_I4;
    // Points at a local variable, which has to outlive the call. The helper must read 43 through
    // it.
    reference.plVal = &referred;
    ASSERT_EQ(put(u"MaximumResults", reference), S_OK);
    EXPECT_EQ(m_Global->GetConstValue(u"MaximumResults")->WSValue(), u"43");

    // An object is read through its default property and converted to the
    // rule's type: "true" on a boolean is stored "True".
    ValueObject yes(u"true");
    VARIANT object;
    VariantInit(&object);
    object.vt = VT_DISPATCH;
    // Set without AddRef, and therefore never passed to VariantClear. The object stays on the
    // stack and outlives the VARIANT's use.
    object.pdispVal = &yes;
    ASSERT_EQ(put(u"QueriesDisabled", object), S_OK);
    EXPECT_EQ(m_Global->GetConstValue(u"QueriesDisabled")->WSValue(), u"True");
    EXPECT_EQ(Changes().back().Value(), u"True");
    ValueObject number77(u"77");
    // VT_BYREF | VT_DISPATCH holds the address of an interface pointer, so the pointer needs a
    // variable of its own.
    IDispatch* pointer = &number77;
    VARIANT byReference;
    VariantInit(&byReference);
    byReference.vt = VT_BYREF | VT_DISPATCH;
    byReference.ppdispVal = &pointer;
    ASSERT_EQ(put(u"MaximumResults", byReference), S_OK);
    EXPECT_EQ(m_Global->GetConstValue(u"MaximumResults")->WSValue(), u"77");
    ValueObject false_(u"False");
    VARIANT inner;
    VariantInit(&inner);
    inner.vt = VT_DISPATCH;
    inner.pdispVal = &false_;
    // Two steps to the text: wrapped refers to inner, inner holds the object, and the object's
    // default property gives "False".
    VARIANT wrapped;
    VariantInit(&wrapped);
    wrapped.vt = VT_BYREF | VT_VARIANT;
    wrapped.pvarVal = &inner;
    ASSERT_EQ(put(u"QueriesDisabled", wrapped), S_OK);
    EXPECT_EQ(m_Global->GetConstValue(u"QueriesDisabled")->WSValue(), u"False");

    // Not of the rule's type: nothing changes.
    const std::size_t entries = Changes().size();
    ValueObject word(u"yes");
    // Reuses the VT_DISPATCH variant with another object. Its text can be read, but "yes" is not a
    // boolean to the rule.
    object.pdispVal = &word;
    EXPECT_EQ(put(u"QueriesDisabled", object), E_INVALIDARG);
    EXPECT_EQ(m_Global->GetConstValue(u"QueriesDisabled")->WSValue(), u"False");
    EXPECT_EQ(Changes().size(), entries);
    VARIANT empty;
    VariantInit(&empty);
    // Nothing, on a value with a rule: its empty text is refused as a number.
    EXPECT_EQ(put(u"MaximumResults", empty), E_INVALIDARG);
    // ... and on a value without a rule, refused outright.
    m_Global->GetSection(u"CustomConverters")->CreateValue(u"Plain", u"x");
    EXPECT_EQ(CodeOf([&] {
                  PutConfigProperty(m_Global->GetSection(u"CustomConverters"), m_Changes, Text(u"Plain"), &m_Caller,
                                    empty);
              }),
              E_INVALIDARG);
    // Still the count taken before the refusals. Creating Plain directly has added no entry
    // either.
    EXPECT_EQ(Changes().size(), entries);
}

// The checks every helper makes, each with its code.
TEST_F(ValueHelpers, ChecksNamesPointersSectionsAndValues)
{
    BSTR text = nullptr;
    std::int32_t number = 0;
    VARIANT_BOOL flag = 0;
    VARIANT value;
    VariantInit(&value);
    // A null section pointer, for the cases that must fail with E_FAIL before anything is looked
    // up.
    const SectionPtr none;
    // One failing call with the code it must give. The field described says whether error
    // information must be left: a missing property is explained by name, while the other failures
    // carry only their code.
    struct CheckCase {
        const char* name;
        std::function<void()> call;
        HRESULT code;
        bool described;
    };
    // The calls are only stored here and run in the loop below. They capture the locals above by
    // reference, which is fine as long as both stay in this function.
    const std::vector<CheckCase> cases{
        {"missing text", [&] { GetConfigValue(m_Global, u"Nothing", &m_Caller, &text); },
         KYTOADMIN_E_PROPERTY_DOES_NOT_EXIST, true},
        {"missing int", [&] { GetConfigInt(m_Global, u"Nothing", &m_Caller, &number); },
         KYTOADMIN_E_PROPERTY_DOES_NOT_EXIST, true},
        {"missing bool", [&] { PutConfigBool(m_Global, m_Changes, u"Nothing", &m_Caller, VARIANT_TRUE); },
         KYTOADMIN_E_PROPERTY_DOES_NOT_EXIST, true},
        {"missing property", [&] { GetConfigProperty(m_Global, Text(u"Nothing"), &m_Caller, &value); },
         KYTOADMIN_E_PROPERTY_DOES_NOT_EXIST, true},
        {"missing put", [&] { PutConfigValue(m_Global, m_Changes, u"Nothing", &m_Caller, Text(u"x")); },
         KYTOADMIN_E_PROPERTY_DOES_NOT_EXIST, true},
        {"null out text", [&] { GetConfigValue(m_Global, u"LogFilesPath", &m_Caller, nullptr); }, E_POINTER, false},
        {"null out variant", [&] { GetConfigProperty(m_Global, Text(u"LogFilesPath"), &m_Caller, nullptr); },
         E_POINTER, false},
        {"null name", [&] { GetConfigProperty(m_Global, nullptr, &m_Caller, &value); }, E_POINTER, false},
        {"null new text", [&] { PutConfigValue(m_Global, m_Changes, u"LogFilesPath", &m_Caller, nullptr); },
         E_POINTER, false},
        {"empty name", [&] { GetConfigProperty(m_Global, Text(u""), &m_Caller, &value); }, E_INVALIDARG, false},
        {"empty put name", [&] { PutConfigProperty(m_Global, m_Changes, Text(u""), &m_Caller, value); }, E_INVALIDARG,
         false},
        {"no section", [&] { GetConfigValue(none, u"LogFilesPath", &m_Caller, &text); }, E_FAIL, false},
        {"no section int", [&] { PutConfigInt(none, m_Changes, u"MaximumResults", &m_Caller, 1); }, E_FAIL, false},
        {"no section bool", [&] { GetConfigBool(none, u"QueriesDisabled", &m_Caller, &flag); }, E_FAIL, false},
        {"no connection", [&] { GetDefaultConfigValue(m_Global, InstanceConnectionPtr(), Text(u"MaximumResults"),
                                                      &m_Caller, &value); },
         KYTOADMIN_E_NOT_CONNECTED, false},
    };
    for (const CheckCase& c : cases) {
        SCOPED_TRACE(c.name);
        ClearErrorInfo();
        EXPECT_EQ(CodeOf(c.call), c.code);
        const ErrorRecord record = TakeErrorInfo();
        EXPECT_EQ(record.present, c.described);
        if (c.described) {
            // All cases that leave a description ask for the name Nothing, so one expected text
            // serves them all.
            EXPECT_EQ(record.description, u"The property Nothing does not exist.");
        }
    }
    // The failing writes among the cases must not have recorded anything.
    EXPECT_TRUE(Changes().empty());
}

// The default is asked from the instance on each call and typed like any other property. The local
// copy is set to 20 first, so that a result of 1000 cannot have come from it.
TEST_F(ValueHelpers, DefaultsComeFromTheInstance)
{
    *m_Global->GetValue(u"MaximumResults") = std::u16string(u"20");
    VARIANT value;
    VariantInit(&value);
    m_Fake.ClearRequests();
    ASSERT_EQ(CodeOf([&] { GetDefaultConfigValue(m_Global, m_Connection, Text(u"MaximumResults"), &m_Caller, &value); }),
              S_OK);
    EXPECT_EQ(value.vt, VT_I4);
    EXPECT_EQ(value.lVal, 1000);
    // Makes sure the fake has recorded the request before its list is indexed.
    ASSERT_TRUE(m_Fake.WaitForRequests(1));
    const auto request = m_Fake.Requests()[0];
    EXPECT_EQ(request.code, 4u);
    // The request names the section's default path and not the path of the section itself.
    EXPECT_EQ(request.Record<Tolvan::RequestRetrieveDefaultsAndInstances>().GetSection(), m_Global->DefaultPath());
    // A text default.
    ASSERT_EQ(CodeOf([&] { GetDefaultConfigValue(m_Global, m_Connection, Text(u"LogFilesPath"), &m_Caller, &value); }),
              S_OK);
    EXPECT_EQ(value.vt, VT_BSTR);
    // Take frees the BSTR but leaves value still pointing at it.
    EXPECT_EQ(Take(value.bstrVal), u"/var/log/kyto");
    // A default section without the value.
    Tolvan::ResultRetrieveConfigSection bare;
    // An answer that succeeds but whose section has no values, which must be reported like a
    // missing property.
    bare.Section(VorskConfig::XMLConfig::ConstSectionPtr(new VorskConfig::XMLConfig::Section()));
    m_Fake.AnswerOnce(InstanceMessages::RetrieveDefaultsAndInstances, FakeInstance::Result(bare));
    ClearErrorInfo();
    // Starts value afresh. VariantClear would free the BSTR that Take has already freed.
    VariantInit(&value);
    EXPECT_EQ(CodeOf([&] { GetDefaultConfigValue(m_Global, m_Connection, Text(u"MaximumResults"), &m_Caller, &value); }),
              KYTOADMIN_E_PROPERTY_DOES_NOT_EXIST);
    EXPECT_EQ(TakeErrorInfo().description, u"The property MaximumResults does not exist.");
    // An error answer.
    m_Fake.AnswerOnce(InstanceMessages::RetrieveDefaultsAndInstances, FakeInstance::Error(u"no definitions"));
    EXPECT_EQ(CodeOf([&] { GetDefaultConfigValue(m_Global, m_Connection, Text(u"MaximumResults"), &m_Caller, &value); }),
              E_FAIL);
    // The instance's own error text reaches the caller unchanged, under the general code E_FAIL.
    EXPECT_EQ(TakeErrorInfo().description, u"no definitions");
}

// ---- Section helpers ----

TEST_F(ValueHelpers, CopyMissingSectionsCompletesWithoutOverwriting)
{
    // The defaults of a new physical index: values with rules, nested
    // default instances.
    SectionPtr defaults;
    {
        // Fetch, called for the argument below, locks the connection again on this thread while
        // this lock is held, so the lock has to be one that its owner can take twice. Fetch
        // finishes its exchange before the outer request is sent.
        InstanceConnectionLock lock(*m_Connection);
        Tolvan::ResultRetrieveConfigSection result;
        SendRequestRetrieveDefaultsAndInstances(Fetch(u"/Kyto/PhysicalIndexes")->DefaultPath(),
                                                *m_Connection->GetPipe(), result);
        defaults = result.Section();
    }
    std::vector<std::u16string> ids;
    defaults->EnumSections(ids, u"PhysicalIndex");
    // The answer is expected to hold a single default instance, and its name is then used to reach
    // it.
    ASSERT_EQ(ids.size(), 1u);
    const auto source = defaults->GetConstSection(ids[0]);

    // The target lives in a configuration of its own, apart from the fetched sections, and is
    // given a name and a mirror that the copy could overwrite.
    VorskConfig::XMLConfigPtr config(new VorskConfig::XMLConfig(u"Copy"));
    const SectionPtr target = config->Root()->CreateSection(u"9", u"PhysicalIndex");
    target->CreateValue(u"Name", u"Kept");
    const SectionPtr mirrors = target->CreateSection(u"Mirrors", std::u16string());
    const SectionPtr mirror = mirrors->CreateSection(u"1", u"Mirror");
    mirror->CreateValue(u"Name", u"Mine");

    CopyMissingSections(source, target);
    CopyMissingValues(source, target);
    // What the target held stays.
    EXPECT_EQ(target->GetConstValue(u"Name")->WSValue(), u"Kept");
    // Mirror 1 exists on both sides. The copy goes into it to add what is missing but leaves the
    // name it already has.
    EXPECT_EQ(mirror->GetConstValue(u"Name")->WSValue(), u"Mine");
    // Missing subsections, with the types of sequence elements.
    ASSERT_TRUE(mirror->SectionExists(u"Slices"));
    // Slices was missing two levels below the target, so the copy works its way down through
    // sections that already exist.
    const auto slices = mirror->GetConstSection(u"Slices");
    ASSERT_TRUE(slices->SectionExists(u"1"));
    EXPECT_TRUE(slices->GetConstSection(u"1")->IsSequence());
    // The element 1 keeps its type Slice and with it counts as part of a sequence, while the
    // section Slices that contains it does not.
    EXPECT_EQ(slices->GetConstSection(u"1")->Type(), u"Slice");
    EXPECT_EQ(slices->GetConstSection(u"1")->GetConstValue(u"Name")->WSValue(), u"Slice 1");
    EXPECT_FALSE(slices->IsSequence());
    for (const char16_t* child : {u"Collections", u"FieldAliases", u"FixedResults"})
        EXPECT_TRUE(target->SectionExists(child)) << Utf8(child);
    // Copied values carry their texts and rules: the defaults of Global.
    SectionPtr globalDefaults;
    {
        InstanceConnectionLock lock(*m_Connection);
        Tolvan::ResultRetrieveConfigSection result;
        SendRequestRetrieveDefaultsAndInstances(m_Global->DefaultPath(), *m_Connection->GetPipe(), result);
        globalDefaults = result.Section();
    }
    // A second target, used for copying values without any sections. Its MinimumDiskSpace of 7
    // must survive, and the missing MaximumResults must arrive.
    const SectionPtr bare = config->Root()->CreateSection(u"Bare", std::u16string());
    bare->CreateValue(u"MinimumDiskSpace", u"7");
    CopyMissingValues(globalDefaults, bare);
    EXPECT_EQ(bare->GetConstValue(u"MinimumDiskSpace")->WSValue(), u"7");
    const auto copied = bare->GetValue(u"MaximumResults");
    EXPECT_EQ(copied->WSValue(), u"1000");
    ASSERT_FALSE(copied->ValidationRule().IsNull());
    // The copy has the same rule as its source. Without it the assignment of 0 below would be
    // accepted, and the value would no longer be checked once copied.
    EXPECT_TRUE(copied->ValidationRule() == globalDefaults->GetConstValue(u"MaximumResults")->ValidationRule());
    EXPECT_THROW(*copied = std::u16string(u"0"), VorskConfig::XMLConfig::InvalidValueException);
    // The created subsections came in the source's order.
    std::vector<std::u16string> created;
    target->EnumSections(created);
    std::vector<std::u16string> order;
    source->EnumSections(order);
    // Equal lists also show that nothing extra was created. Mirrors, made by hand before the copy,
    // takes part in the comparison.
    EXPECT_EQ(created, order);

    RemoveAllValues(target);
    std::vector<std::u16string> names;
    target->EnumValues(names);
    EXPECT_TRUE(names.empty());
    // RemoveAllValues empties the section's own values only. Its subsections stay.
    EXPECT_TRUE(target->SectionExists(u"Mirrors"));
}

} // namespace
} // namespace KytoAdmin::Testing
