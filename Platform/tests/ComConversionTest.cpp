/*
 * Checks the COM helpers of the platform layer: conversions between variant types, texts for
 * result codes, GUID text and creation, and task memory. Most of it concerns VariantChangeType,
 * driven by a table whose sources come from small builders and whose results are turned into
 * tagged text, so that type and value are compared in one step. Separate cases cover what a table
 * row cannot show: converting in place, references, flags and objects with a reference count.
 * Variants that own a string or an object reference have to be cleared by the test that made or
 * received them.
 */
#include <Platform/ComErrorInfo.h>
#include <Platform/ComGuid.h>
#include <Platform/ComInterfaces.h>
#include <Platform/ComMemory.h>
#include <Platform/ComResultText.h>
#include <Platform/ComVariant.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using namespace Platform;

std::string ConversionUtf8(const std::u16string& text)
{
    // Cuts each 16-bit unit down to one byte, which is right for ASCII only; the texts expected in
    // this test are ASCII.
    return std::string(text.begin(), text.end());
}

VARIANT MakeI4(std::int32_t value)
{
    VARIANT v;
    VariantInit(&v);
    v.vt = VT_I4;
    v.lVal = value;
    return v;
}

// A date is also held as a double in the same place of the variant, so passing VT_DATE makes a
// date out of the same value.
VARIANT MakeR8(double value, VARTYPE type = VT_R8)
{
    VARIANT v;
    VariantInit(&v);
    v.vt = type;
    v.dblVal = value;
    return v;
}

VARIANT MakeBool(bool value)
{
    VARIANT v;
    VariantInit(&v);
    v.vt = VT_BOOL;
    // VARIANT_TRUE is -1, not 1, which is why true turns into "-1" and -1 in the table below.
    v.boolVal = value ? VARIANT_TRUE : VARIANT_FALSE;
    return v;
}

VARIANT MakeText(const char16_t* text)
{
    VARIANT v;
    VariantInit(&v);
    v.vt = VT_BSTR;
    // The string is allocated here and belongs to the variant; whoever receives it has to call
    // VariantClear.
    v.bstrVal = SysAllocString(text);
    return v;
}

// Sets the type alone, for kinds whose value does not matter to the rule under test, such as
// VT_NULL.
VARIANT MakeOfType(VARTYPE type)
{
    VARIANT v;
    VariantInit(&v);
    v.vt = type;
    return v;
}

// The converted value as text, for comparing every kind the same way.
std::string Shown(const VARIANT& v)
{
    // Enough for one number with its tag. Strings can be longer and therefore return directly
    // without passing through the buffer.
    char buffer[64];
    switch (v.vt) {
    case VT_EMPTY: return "(empty)";
    case VT_I1: std::snprintf(buffer, sizeof buffer, "i1:%d", static_cast<signed char>(v.cVal)); break;
    case VT_UI1: std::snprintf(buffer, sizeof buffer, "ui1:%u", v.bVal); break;
    case VT_I2: std::snprintf(buffer, sizeof buffer, "i2:%d", v.iVal); break;
    case VT_UI2: std::snprintf(buffer, sizeof buffer, "ui2:%u", v.uiVal); break;
    case VT_I4: std::snprintf(buffer, sizeof buffer, "i4:%d", v.lVal); break;
    case VT_UI4: std::snprintf(buffer, sizeof buffer, "ui4:%u", v.ulVal); break;
    case VT_I8: std::snprintf(buffer, sizeof buffer, "i8:%lld", static_cast<long long>(v.llVal)); break;
    case VT_R4: std::snprintf(buffer, sizeof buffer, "r4:%g", v.fltVal); break;
    // 17 digits tell any two different doubles apart, so a result that is off in the last bit does
    // not pass.
    case VT_R8: std::snprintf(buffer, sizeof buffer, "r8:%.17g", v.dblVal); break;
    case VT_DATE: std::snprintf(buffer, sizeof buffer, "date:%.17g", v.date); break;
    // Shows the stored integer, which counts ten-thousandths: a currency value of 3 appears as
    // 30000.
    case VT_CY: std::snprintf(buffer, sizeof buffer, "cy:%lld", static_cast<long long>(v.cyVal.int64)); break;
    case VT_BOOL: std::snprintf(buffer, sizeof buffer, "bool:%d", v.boolVal); break;
    // The length is taken from the string itself and not from a terminator, so characters after an
    // embedded null would show up too.
    case VT_BSTR: return "text:" + ConversionUtf8(std::u16string(v.bstrVal, SysStringLen(v.bstrVal)));
    default: std::snprintf(buffer, sizeof buffer, "vt:%u", v.vt); break;
    }
    return buffer;
}

// One row of the table. The source may own a string, which the loop releases after the row has
// run.
struct ConversionCase {
    const char* name;
    VARIANT source;
    VARTYPE target;
    HRESULT result;
    std::string value; // as Shown gives it; unused on failure
};

TEST(ComVariantChangeType, RuleTable)
{
    std::vector<ConversionCase> cases = {
        // Integers and doubles to text.
        {"int", MakeI4(-42), VT_BSTR, S_OK, "text:-42"},
        {"double", MakeR8(0.1), VT_BSTR, S_OK, "text:0.1"},
        {"double 15 digits", MakeR8(1.0 / 3.0), VT_BSTR, S_OK, "text:0.333333333333333"},
        {"integral double", MakeR8(2.5e6), VT_BSTR, S_OK, "text:2500000"},
        {"large double", MakeR8(1e20), VT_BSTR, S_OK, "text:1e+20"},
        {"bool true", MakeBool(true), VT_BSTR, S_OK, "text:-1"},
        {"bool false", MakeBool(false), VT_BSTR, S_OK, "text:0"},
        {"empty", MakeOfType(VT_EMPTY), VT_BSTR, S_OK, "text:"},
        {"date", MakeR8(36526.5, VT_DATE), VT_BSTR, S_OK, "text:2000-01-01 12:00:00"},
        // Texts to numbers.
        {"text int", MakeText(u" 123 "), VT_I4, S_OK, "i4:123"},
        {"text negative", MakeText(u"-7"), VT_I2, S_OK, "i2:-7"},
        {"text real", MakeText(u"2.5"), VT_R8, S_OK, "r8:2.5"},
        {"text real to int rounds even", MakeText(u"2.5"), VT_I4, S_OK, "i4:2"},
        {"text exponent", MakeText(u"1e3"), VT_I4, S_OK, "i4:1000"},
        {"text overflow i2", MakeText(u"40000"), VT_I2, DISP_E_OVERFLOW, ""},
        {"text overflow i4", MakeText(u"99999999999"), VT_I4, DISP_E_OVERFLOW, ""},
        {"text overflow r8", MakeText(u"1e999"), VT_R8, DISP_E_OVERFLOW, ""},
        {"text not a number", MakeText(u"12abc"), VT_I4, DISP_E_TYPEMISMATCH, ""},
        {"text comma decimal", MakeText(u"2,5"), VT_R8, DISP_E_TYPEMISMATCH, ""},
        {"empty text", MakeText(u""), VT_I4, DISP_E_TYPEMISMATCH, ""},
        {"text true", MakeText(u"True"), VT_BOOL, S_OK, "bool:-1"},
        {"text false", MakeText(u"FALSE"), VT_BOOL, S_OK, "bool:0"},
        {"text number to bool", MakeText(u"5"), VT_BOOL, S_OK, "bool:-1"},
        {"text date", MakeText(u"2000-01-01 12:00:00"), VT_DATE, S_OK, "date:36526.5"},
        {"text day", MakeText(u"1899-12-30"), VT_DATE, S_OK, "date:0"},
        {"text bad date", MakeText(u"2000-13-01"), VT_DATE, DISP_E_TYPEMISMATCH, ""},
        // Numbers among themselves.
        {"double rounds half even", MakeR8(3.5), VT_I4, S_OK, "i4:4"},
        {"double rounds down", MakeR8(-2.5), VT_I4, S_OK, "i4:-2"},
        {"negative to unsigned", MakeI4(-1), VT_UI1, DISP_E_OVERFLOW, ""},
        {"too big for byte", MakeI4(256), VT_UI1, DISP_E_OVERFLOW, ""},
        {"byte", MakeI4(255), VT_UI1, S_OK, "ui1:255"},
        {"bool to number", MakeBool(true), VT_I4, S_OK, "i4:-1"},
        {"number to bool", MakeI4(2), VT_BOOL, S_OK, "bool:-1"},
        {"zero to bool", MakeR8(0.0), VT_BOOL, S_OK, "bool:0"},
        {"empty to number", MakeOfType(VT_EMPTY), VT_I4, S_OK, "i4:0"},
        {"int to double", MakeI4(7), VT_R8, S_OK, "r8:7"},
        {"int to currency", MakeI4(3), VT_CY, S_OK, "cy:30000"},
        {"double to date", MakeR8(1.25), VT_DATE, S_OK, "date:1.25"},
        {"huge to date", MakeR8(1e9), VT_DATE, DISP_E_OVERFLOW, ""},
        {"double overflow r4", MakeR8(1e300), VT_R4, DISP_E_OVERFLOW, ""},
        // Everything else is refused.
        {"null", MakeOfType(VT_NULL), VT_I4, DISP_E_TYPEMISMATCH, ""},
        {"null to text", MakeOfType(VT_NULL), VT_BSTR, DISP_E_TYPEMISMATCH, ""},
        {"error", MakeOfType(VT_ERROR), VT_I4, DISP_E_TYPEMISMATCH, ""},
        {"to null", MakeI4(1), VT_NULL, DISP_E_TYPEMISMATCH, ""},
        {"number to object", MakeI4(1), VT_DISPATCH, DISP_E_TYPEMISMATCH, ""},
        {"by-reference target", MakeI4(1), static_cast<VARTYPE>(VT_BYREF | VT_I4), DISP_E_BADVARTYPE, ""},
        {"to empty", MakeI4(1), VT_EMPTY, S_OK, "(empty)"},
        {"same type", MakeI4(9), VT_I4, S_OK, "i4:9"},
    };
    // Not const, because clearing the source at the end of the round writes to it.
    for (ConversionCase& c : cases) {
        // A fresh, empty destination for each row; only then does VT_EMPTY after a failure prove
        // that nothing was written.
        VARIANT out;
        VariantInit(&out);
        EXPECT_EQ(VariantChangeType(&out, &c.source, 0, c.target), c.result) << c.name;
        if (c.result == S_OK)
            EXPECT_EQ(Shown(out), c.value) << c.name;
        else
            EXPECT_EQ(out.vt, VT_EMPTY) << c.name;
        VariantClear(&out);
        VariantClear(&c.source);
    }
}

TEST(ComVariantChangeType, InPlaceByReferenceAndAlphaBool)
{
    VARIANT v = MakeText(u"17");
    // Source and destination are the same variant, so the text has to be read before it is
    // released and replaced. Afterwards v holds a plain number, and nothing is left to clear.
    ASSERT_EQ(VariantChangeType(&v, &v, 0, VT_I4), S_OK);
    EXPECT_EQ(v.vt, VT_I4);
    EXPECT_EQ(v.lVal, 17);

    // A failing conversion leaves the destination as it was.
    VARIANT target = MakeText(u"kept");
    VARIANT bad = MakeText(u"x");
    // The destination owns a string here: it may be released only once the conversion has
    // succeeded, or "kept" would be lost.
    EXPECT_EQ(VariantChangeType(&target, &bad, 0, VT_I4), DISP_E_TYPEMISMATCH);
    EXPECT_EQ(Shown(target), "text:kept");
    VariantClear(&target);
    VariantClear(&bad);

    std::int32_t referenced = 41;
    VARIANT reference;
    VariantInit(&reference);
    reference.vt = VT_BYREF | VT_I4;
    // The variant only points at the number and does not own it. The conversion has to follow the
    // pointer to get 41.
    reference.plVal = &referenced;
    VARIANT out;
    VariantInit(&out);
    ASSERT_EQ(VariantChangeType(&out, &reference, 0, VT_BSTR), S_OK);
    EXPECT_EQ(Shown(out), "text:41");
    VariantClear(&out);

    VARIANT flag = MakeBool(true);
    // The flag turns the text of a boolean from "-1" into "True".
    ASSERT_EQ(VariantChangeType(&out, &flag, VARIANT_ALPHABOOL, VT_BSTR), S_OK);
    EXPECT_EQ(Shown(out), "text:True");
    VariantClear(&out);
}

// An automation object whose value member answers a fixed number.
struct ValueObject : IDispatch {
    // Starts at one for the test's own hold on the object, so the counts checked later are one
    // more than the references handed out.
    std::uint32_t references = 1;
    // A failure code put here makes Invoke return it instead of the value.
    HRESULT answer = S_OK;
    HRESULT QueryInterface(REFIID iid, void** object) override
    {
        if (!(iid == IID_IUnknown) && !(iid == IID_IDispatch))
            return E_NOINTERFACE;
        *object = static_cast<IDispatch*>(this);
        // The caller receives a reference of its own and has to release it.
        AddRef();
        return S_OK;
    }
    std::uint32_t AddRef() override { return ++references; }
    // Counts down without deleting at zero, since the object lives on the test's stack.
    std::uint32_t Release() override { return --references; }
    HRESULT GetTypeInfoCount(std::uint32_t*) override { return E_NOTIMPL; }
    HRESULT GetTypeInfo(std::uint32_t, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    HRESULT GetIDsOfNames(REFIID, OLECHAR**, std::uint32_t, LCID, DISPID*) override { return E_NOTIMPL; }
    HRESULT Invoke(DISPID member, REFIID, LCID, std::uint16_t flags, DISPPARAMS* parameters, VARIANT* result,
                   EXCEPINFO*, std::uint32_t*) override
    {
        // Answers one kind of call only: reading the default member without arguments. A
        // conversion that asked in another way would get an error and fail the test.
        if (member != DISPID_VALUE || flags != DISPATCH_PROPERTYGET || parameters->cArgs != 0)
            return DISP_E_MEMBERNOTFOUND;
        if (FAILED(answer))
            return answer;
        result->vt = VT_R8;
        result->dblVal = 2.75;
        return S_OK;
    }
};

TEST(ComVariantChangeType, ObjectsConvertThroughTheirValueMember)
{
    ValueObject object;
    VARIANT v;
    VariantInit(&v);
    v.vt = VT_DISPATCH;
    // Stored without AddRef, so v merely borrows the object and is not cleared at the end;
    // clearing it would take the count one too low.
    v.pdispVal = &object;
    VARIANT out;
    VariantInit(&out);
    ASSERT_EQ(VariantChangeType(&out, &v, 0, VT_BSTR), S_OK);
    // The object's 2.75 is a double, and the conversion goes on from there to the text asked for.
    EXPECT_EQ(Shown(out), "text:2.75");
    VariantClear(&out);
    // With this flag the value member is not consulted, and an object by itself has no text.
    EXPECT_EQ(VariantChangeType(&out, &v, VARIANT_NOVALUEPROP, VT_BSTR), DISP_E_TYPEMISMATCH);
    object.answer = E_ACCESSDENIED;
    // The object's own error is passed on, not replaced by a type mismatch.
    EXPECT_EQ(VariantChangeType(&out, &v, 0, VT_I4), E_ACCESSDENIED);

    // Succeeds although Invoke would still answer E_ACCESSDENIED: going from one interface to
    // another asks for no value. The result holds a reference, taking the count from 1 to 2.
    ASSERT_EQ(VariantChangeType(&out, &v, 0, VT_UNKNOWN), S_OK);
    EXPECT_EQ(object.references, 2u);
    VARIANT back;
    VariantInit(&back);
    ASSERT_EQ(VariantChangeType(&back, &out, 0, VT_DISPATCH), S_OK);
    EXPECT_EQ(object.references, 3u);
    VariantClear(&back);
    VariantClear(&out);
    // Both results have given their references back, leaving the test's own.
    EXPECT_EQ(object.references, 1u);
}

TEST(ComResultTexts, TableAndFallbacks)
{
    EXPECT_EQ(ComResultMessage(E_FAIL), u"The operation failed.");
    EXPECT_EQ(ComResultMessage(DISP_E_TYPEMISMATCH), u"The argument has the wrong type.");
    // The calls between processes, which a converter host's client sees.
    const std::pair<HRESULT, std::u16string> rpc[] = {
        {static_cast<HRESULT>(0x80010108u), u"The object has disconnected from its clients."},
        {static_cast<HRESULT>(0x800706BAu), u"The server process cannot be reached."},
        {static_cast<HRESULT>(0x800706BEu), u"The call to the server process failed."},
        {static_cast<HRESULT>(0x800706F5u), u"The enumeration value is out of range."},
        {static_cast<HRESULT>(0x80080005u), u"The server process could not be started."},
    };
    for (const auto& [code, text] : rpc)
        EXPECT_EQ(ComResultMessage(code), text) << std::hex << static_cast<std::uint32_t>(code);
    // ComResultText gives null for a code without a fixed text, whereas ComResultMessage makes one
    // up from the number.
    EXPECT_EQ(ComResultText(static_cast<HRESULT>(0x80040205u)), nullptr);
    EXPECT_EQ(ComResultMessage(static_cast<HRESULT>(0x80040205u)), u"IDispatch error #5");
    // The number shown is the distance from 0x80040200: 0xFFFF - 0x200 is 65023.
    EXPECT_EQ(ComResultMessage(static_cast<HRESULT>(0x8004FFFFu)), u"IDispatch error #65023");
    // Distance zero does not count as an object's own error and falls back to the hexadecimal
    // form.
    EXPECT_EQ(ComResultMessage(static_cast<HRESULT>(0x80040200u)), u"Unknown error 0x80040200");
    EXPECT_EQ(ComResultMessage(static_cast<HRESULT>(0x8ABC0001u)), u"Unknown error 0x8ABC0001");
    // The hexadecimal number is not padded to eight digits.
    EXPECT_EQ(ComResultMessage(0x1234), u"Unknown error 0x1234");
}

TEST(ComGuidText, FormatParseAndRandom)
{
    const GUID guid = {0x1CF2B120, 0x547D, 0x101B, {0x8E, 0x65, 0x08, 0x00, 0x2B, 0x2B, 0xD1, 0x19}};
    EXPECT_EQ(GuidToStringUtf8(guid), "{1CF2B120-547D-101B-8E65-08002B2BD119}");
    GUID parsed = {};
    // Lower-case digits are accepted, though formatting writes upper case.
    ASSERT_TRUE(GuidFromString(std::u16string_view(u"{1cf2b120-547d-101b-8e65-08002b2bd119}"), parsed));
    EXPECT_TRUE(parsed == guid);
    // In turn: no braces, a digit that is not hexadecimal, a dash two places too late with the
    // length unchanged, nothing at all, and braces with nothing between them.
    for (const char* bad : {"1CF2B120-547D-101B-8E65-08002B2BD119", "{1CF2B120-547D-101B-8E65-08002B2BD11G}",
                            "{1CF2B120-547D-101B-8E6508-002B2BD119}", "", "{}"})
        EXPECT_FALSE(GuidFromString(std::string_view(bad), parsed)) << bad;

    char16_t buffer[39];
    // The text has 38 characters and needs a 39th for the terminator. A buffer that is too small
    // gives 0; otherwise the count returned includes the terminator.
    EXPECT_EQ(StringFromGUID2(guid, buffer, 38), 0);
    EXPECT_EQ(StringFromGUID2(guid, buffer, 39), 39);
    CLSID clsid;
    EXPECT_EQ(CLSIDFromString(buffer, &clsid), S_OK);
    EXPECT_TRUE(clsid == guid);
    // A class name is not looked up here; anything that is not GUID text is refused.
    EXPECT_EQ(CLSIDFromString(u"VorskCOM.Thing", &clsid), CO_E_CLASSSTRING);

    GUID first, second;
    ASSERT_EQ(CoCreateGuid(&first), S_OK);
    ASSERT_EQ(CoCreateGuid(&second), S_OK);
    EXPECT_FALSE(first == second);
    // The top four bits of Data3 hold the version, and 4 marks a random GUID.
    EXPECT_EQ(first.Data3 >> 12, 4);
    // Of two different GUIDs exactly one must come before the other, as ordered containers
    // require.
    EXPECT_TRUE(GuidLess()(first, second) != GuidLess()(second, first));
}

TEST(ComTaskMemory, AllocatesAndFrees)
{
    // Even a request for zero bytes yields a real block, which can then be grown and freed like
    // any other.
    void* block = CoTaskMemAlloc(0);
    EXPECT_NE(block, nullptr);
    block = CoTaskMemRealloc(block, 64);
    ASSERT_NE(block, nullptr);
    // Writes the whole new size, so that a block which was not really grown can show up under a
    // memory checker.
    std::memset(block, 1, 64);
    CoTaskMemFree(block);
    // Freeing null is allowed and does nothing.
    CoTaskMemFree(nullptr);
}

} // namespace
