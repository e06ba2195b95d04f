/*
 * Checks how lists of text and of bytes travel into COM safe arrays and back. A list goes in
 * through a wrapper's constructor, which builds an array of VARIANTs, and comes back through
 * ConvertToVector or, for text held in a VARIANT, through SetWStringVFromVariant. The two ways
 * back fail differently: the first throws InvalidSafeArrayException, the second returns
 * E_INVALIDARG. Arrays filled by hand from Typed and Real cover element types that the wrappers do
 * not produce. An array stays with its wrapper until released from it, while the tests destroy the
 * ones they create themselves.
 */
#include <VorskCOMHelper/VorskSafeArray.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using namespace Platform;
using VorskCOM::BaseSafeArray;
using VorskCOM::BSTRSafeArray;
using VorskCOM::BYTESafeArray;

// An array of VARIANTs from 0 holding copies of `values`; the caller destroys it.
SAFEARRAY* VariantArray(const std::vector<VARIANT>& values)
{
    SAFEARRAY* array = SafeArrayCreateVector(VT_VARIANT, 0, static_cast<std::uint32_t>(values.size()));
    // SafeArrayPutElement stores a copy of the VARIANT, including its string, so a BSTR among the
    // values still belongs to the caller and has to be freed apart from the array.
    for (std::int32_t i = 0; i < static_cast<std::int32_t>(values.size()); ++i)
        SafeArrayPutElement(array, &i, &values[static_cast<std::size_t>(i)]);
    return array;
}

// Fills the whole 64-bit member of the union, and a narrower type then reads its low bytes: -1
// typed as VT_I2 is read as the 16-bit value 0xFFFF. No string or object may be passed this way,
// as nothing is allocated.
VARIANT Typed(VARTYPE type, std::int64_t bits)
{
    VARIANT v;
    VariantInit(&v);
    v.vt = type;
    v.llVal = bits;
    return v;
}

// Goes through dblVal because Typed would store the integer's bit pattern, which is a different
// number when read as a double.
VARIANT Real(double value)
{
    VARIANT v;
    VariantInit(&v);
    v.vt = VT_R8;
    v.dblVal = value;
    return v;
}

TEST(SafeArrayHelpers, StringListsRoundTrip)
{
    const std::vector<std::u16string> strings = {u"one", u"", u"three"};
    BSTRSafeArray array(strings);
    SAFEARRAY* built = array.GetSafeArray();
    ASSERT_NE(built, nullptr);
    std::int32_t lower = -1, upper = -1;
    SafeArrayGetLBound(built, 1, &lower);
    SafeArrayGetUBound(built, 1, &upper);
    EXPECT_EQ(lower, 0);
    EXPECT_EQ(upper, 2);
    // Reading pvData directly shows the stored form: VARIANTs that hold a BSTR, not bare BSTRs.
    const auto* elements = static_cast<const VARIANT*>(built->pvData);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(elements[i].vt, VT_BSTR);
        EXPECT_NE(elements[i].bstrVal, nullptr);
    }
    // Empty text is a BSTR of length zero and not a null pointer, as the loop above has checked
    // for all three elements.
    EXPECT_EQ(SysStringLen(elements[1].bstrVal), 0u);

    // Starts longer than the array, so a conversion that appended or merely overwrote would leave
    // more than three entries.
    std::vector<std::u16string> back = {u"old", u"old", u"old", u"old", u"old"};
    BSTRSafeArray::ConvertToVector(built, back);
    EXPECT_EQ(back, strings);

    VARIANT value;
    VariantInit(&value);
    value.vt = VT_ARRAY | VT_VARIANT;
    // The VARIANT borrows the array from the wrapper. VariantClear on it would destroy an array
    // that the wrapper still holds, so it is left uncleared.
    value.parray = built;
    std::vector<std::u16string> read;
    EXPECT_EQ(VorskCOM::SetWStringVFromVariant(value, read), S_OK);
    EXPECT_EQ(read, strings);
}

TEST(SafeArrayHelpers, EmptyListsLeaveTheTargetAlone)
{
    BSTRSafeArray array(std::vector<std::u16string>{});
    ASSERT_NE(array.GetSafeArray(), nullptr);
    std::int32_t lower = -1, upper = 0;
    SafeArrayGetLBound(array.GetSafeArray(), 1, &lower);
    SafeArrayGetUBound(array.GetSafeArray(), 1, &upper);
    EXPECT_EQ(lower, 0);
    // The element count is upper - lower + 1, so bounds of 0 and -1 describe a valid array of no
    // elements: -1 - 0 + 1 = 0.
    EXPECT_EQ(upper, -1);
    // A list with elements replaces the target, but an empty one leaves it as it was in both
    // conversions. A caller who needs an empty result has to clear the vector first.
    std::vector<std::u16string> kept = {u"kept"};
    BSTRSafeArray::ConvertToVector(array.GetSafeArray(), kept);
    EXPECT_EQ(kept, std::vector<std::u16string>{u"kept"});
    VARIANT value;
    VariantInit(&value);
    value.vt = VT_ARRAY | VT_VARIANT;
    value.parray = array.GetSafeArray();
    EXPECT_EQ(VorskCOM::SetWStringVFromVariant(value, kept), S_OK);
    EXPECT_EQ(kept.size(), 1u);
}

TEST(SafeArrayHelpers, VariantElementsAreConvertedToText)
{
    VARIANT text;
    VariantInit(&text);
    text.vt = VT_BSTR;
    text.bstrVal = SysAllocString(u"word");
    SAFEARRAY* array = VariantArray({Typed(VT_I4, 12), text, Real(2.5)});
    VARIANT value;
    VariantInit(&value);
    value.vt = VT_ARRAY | VT_VARIANT;
    value.parray = array;
    std::vector<std::u16string> strings;
    EXPECT_EQ(VorskCOM::SetWStringVFromVariant(value, strings), S_OK);
    EXPECT_EQ(strings, (std::vector<std::u16string>{u"12", u"word", u"2.5"}));

    // An empty element is refused; the items before it stay.
    SAFEARRAY* withEmpty = VariantArray({Typed(VT_I4, 1), Typed(VT_EMPTY, 0)});
    value.parray = withEmpty;
    strings.clear();
    EXPECT_EQ(VorskCOM::SetWStringVFromVariant(value, strings), E_INVALIDARG);
    // Two entries, not one: the refused second element has left an entry as well. A caller cannot
    // take the size after a failure as the number of converted items.
    ASSERT_EQ(strings.size(), 2u);
    EXPECT_EQ(strings[0], u"1");
    // ConvertToVector takes an empty element as empty text.
    BSTRSafeArray::ConvertToVector(withEmpty, strings);
    EXPECT_EQ(strings, (std::vector<std::u16string>{u"1", u""}));

    SafeArrayDestroy(withEmpty);
    SafeArrayDestroy(array);
    // The arrays held copies of this string, so the original is freed here separately.
    VariantClear(&text);
}

TEST(SafeArrayHelpers, WrongShapesAreRefused)
{
    std::vector<std::u16string> strings;
    VARIANT plain;
    VariantInit(&plain);
    plain.vt = VT_BSTR;
    plain.bstrVal = SysAllocString(u"x");
    EXPECT_EQ(VorskCOM::SetWStringVFromVariant(plain, strings), E_INVALIDARG);
    VariantClear(&plain);

    VARIANT numbers;
    VariantInit(&numbers);
    // One dimension and a lower bound of 0 are right here, so the element type alone causes the
    // refusal. The byte conversion does accept such integer arrays.
    numbers.vt = VT_ARRAY | VT_I4;
    numbers.parray = SafeArrayCreateVector(VT_I4, 0, 2);
    EXPECT_EQ(VorskCOM::SetWStringVFromVariant(numbers, strings), E_INVALIDARG);
    EXPECT_THROW(BSTRSafeArray::ConvertToVector(numbers.parray, strings), BaseSafeArray::InvalidSafeArrayException);
    VariantClear(&numbers);

    // Two elements in each of two dimensions, from 0. The VARIANT element type is the right one,
    // which leaves the number of dimensions as the reason for refusal.
    const SAFEARRAYBOUND bounds[2] = {{2, 0}, {2, 0}};
    VARIANT square;
    VariantInit(&square);
    square.vt = VT_ARRAY | VT_VARIANT;
    square.parray = SafeArrayCreate(VT_VARIANT, 2, bounds);
    EXPECT_EQ(VorskCOM::SetWStringVFromVariant(square, strings), E_INVALIDARG);
    EXPECT_THROW(BSTRSafeArray::ConvertToVector(square.parray, strings), BaseSafeArray::InvalidSafeArrayException);
    Vorsk::FastVector<std::uint8_t> bytes;
    EXPECT_THROW(BYTESafeArray::ConvertToVector(square.parray, bytes), BaseSafeArray::InvalidSafeArrayException);
    VariantClear(&square);
    EXPECT_THROW(BSTRSafeArray::ConvertToVector(nullptr, strings), BaseSafeArray::InvalidSafeArrayException);
}

TEST(SafeArrayHelpers, BytesRoundTripAndPlainByteArrays)
{
    Vorsk::FastVector<std::uint8_t> bytes;
    // The zero in the middle would cut short a copy that stops at a terminator, and 0xFF would
    // show a sign extension.
    for (std::uint8_t b : {0x41, 0x00, 0xFF})
        bytes.push_back(b);
    BYTESafeArray array(bytes);
    const auto* elements = static_cast<const VARIANT*>(array.GetSafeArray()->pvData);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(elements[i].vt, VT_UI1);
        EXPECT_EQ(elements[i].bVal, bytes[static_cast<std::size_t>(i)]);
    }
    Vorsk::FastVector<std::uint8_t> back;
    BYTESafeArray::ConvertToVector(array.GetSafeArray(), back);
    ASSERT_EQ(back.size(), 3u);
    EXPECT_EQ(back[0], 0x41);
    EXPECT_EQ(back[1], 0x00);
    EXPECT_EQ(back[2], 0xFF);

    SAFEARRAY* plain = SafeArrayCreateVector(VT_UI1, 0, 3);
    // The length is given because the literal contains a zero byte, where a string copy would stop
    // after 0x41.
    std::memcpy(plain->pvData, "\x41\x00\xFF", 3);
    Vorsk::FastVector<std::uint8_t> fromPlain;
    BYTESafeArray::ConvertToVector(plain, fromPlain);
    ASSERT_EQ(fromPlain.size(), 3u);
    EXPECT_EQ(fromPlain[2], 0xFF);
    SafeArrayDestroy(plain);

    // Ownership passes to the test. The wrapper then holds null, so its destructor has nothing
    // left to destroy a second time.
    SAFEARRAY* released = array.GetSafeArrayAndRelease();
    EXPECT_EQ(array.GetSafeArray(), nullptr);
    EXPECT_EQ(SafeArrayDestroy(released), S_OK);
}

TEST(SafeArrayHelpers, ByteElementsNeverCopyPointerOrFloatingBytes)
{
    struct Case {
        VARIANT element;
        bool accepted;
        std::uint8_t byte;
    };
    VARIANT text;
    VariantInit(&text);
    text.vt = VT_BSTR;
    text.bstrVal = SysAllocString(u"7");
    // Integers give their low byte: 0x1234 gives 0x34 and 0x1FF gives 0xFF. A double has to be a
    // whole number: -2.0 becomes -2 and so 0xFE, while 1.5 is refused. The text entry is a shallow
    // copy that shares its BSTR with the variable above, which is why it is cleared once, at the
    // end.
    const std::vector<Case> cases = {
        {Typed(VT_I4, 0x1234), true, 0x34},    {Typed(VT_I2, -1), true, 0xFF},
        {Typed(VT_UI1, 0x80), true, 0x80},     {Typed(VT_I8, 0x1FF), true, 0xFF},
        {Real(65.0), true, 65},                {Real(-2.0), true, 0xFE},
        {Real(1.5), false, 0},                 {text, false, 0},
        {Typed(VT_DISPATCH, 0), false, 0},     {Typed(VT_DATE, 0), false, 0},
        {Typed(VT_EMPTY, 0), false, 0},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        std::uint8_t byte = 0;
        EXPECT_EQ(VorskCOM::VariantLowByte(cases[i].element, byte), cases[i].accepted) << i;
        if (cases[i].accepted) {
            EXPECT_EQ(byte, cases[i].byte) << i;
        }
    }
    // The first element, 66, would convert, but one string is enough to refuse the whole array.
    SAFEARRAY* mixed = VariantArray({Typed(VT_I4, 66), text});
    Vorsk::FastVector<std::uint8_t> bytes;
    EXPECT_THROW(BYTESafeArray::ConvertToVector(mixed, bytes), BaseSafeArray::InvalidSafeArrayException);
    SafeArrayDestroy(mixed);

    // A plain array of wider integers gives each element's low byte.
    SAFEARRAY* longs = SafeArrayCreateVector(VT_I4, 0, 2);
    // 0x101 keeps 0x01, and -2 is 0xFFFFFFFE, which keeps 0xFE.
    static_cast<std::int32_t*>(longs->pvData)[0] = 0x101;
    static_cast<std::int32_t*>(longs->pvData)[1] = -2;
    BYTESafeArray::ConvertToVector(longs, bytes);
    ASSERT_EQ(bytes.size(), 2u);
    EXPECT_EQ(bytes[0], 0x01);
    EXPECT_EQ(bytes[1], 0xFE);
    SafeArrayDestroy(longs);
    VariantClear(&text);
}

} // namespace
