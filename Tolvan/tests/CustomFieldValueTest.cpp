// Custom field values: kinds, conversions, order and the stream form.

#include "TolvanTestSupport.h"

#include <Tolvan/CustomFieldValue.h>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <set>

namespace CustomFieldValueTests {

using Tolvan::CustomFieldValue;
using Vorsk::Testing::Bytes;
using Vorsk::Testing::Decode;
using Vorsk::Testing::Encode;
using Vorsk::Testing::Hex;

// Checks a value that holds text, a double, a date or a 32-bit number, or just a type code. The
// stream form is that code followed by the payload, if the kind has one, and the tests compare it
// byte by byte and against the size the value reports. Text is kept apart from the numbers, and
// the readers do not convert between kinds, which several tests rely on. Comparison works only
// within one kind, with a special place for NaN.
TEST(CustomFieldValue, StreamForms)
{
    // Numbers are written low byte first, so the date 0x01020304 becomes 04 03 02 01. An 8-bit
    // argument picks the constructor that sets only the type code, which is why those rows are one
    // byte long, even for an unknown code.
    const struct {
        const char* name;
        CustomFieldValue value;
        std::string bytes;
    } cases[] = {
        {"default", CustomFieldValue(), Bytes({0xFF})},
        {"text", CustomFieldValue(std::string("abc")), Bytes({0x00, 0x03, 0x00, 0x61, 0x62, 0x63})},
        {"empty text", CustomFieldValue(std::string()), Bytes({0x00, 0x00, 0x00})},
        {"double", CustomFieldValue(1.5), Bytes({0x01, 0, 0, 0, 0, 0, 0, 0xF8, 0x3F})},
        {"long", CustomFieldValue(std::int32_t{-1}), Bytes({0x03, 0xFF, 0xFF, 0xFF, 0xFF})},
        {"date", CustomFieldValue(Vorsk::DateTime(0x01020304)), Bytes({0x02, 0x04, 0x03, 0x02, 0x01})},
        {"unsigned", CustomFieldValue(std::uint8_t{CustomFieldValue::TYPE_UNSIGNED}), Bytes({0x04})},
        {"unknown code", CustomFieldValue(std::uint8_t{0x17}), Bytes({0x17})},
        {"wide", CustomFieldValue(std::u16string(u"\u00E9")), Bytes({0x00, 0x02, 0x00, 0xC3, 0xA9})},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Hex(Encode(c.value)), Hex(c.bytes)) << c.name;
        EXPECT_EQ(c.value.StreamedSize(), c.bytes.size()) << c.name;
        const auto read = Decode<CustomFieldValue>(c.bytes);
        EXPECT_EQ(read.GetType(), c.value.GetType()) << c.name;
        // Compares bytes, since values with no payload are not equal to their own copies.
        EXPECT_EQ(Encode(read), c.bytes) << c.name;
        // Tries each shorter input; for the one-byte forms that is just the empty stream.
        for (std::size_t size = 0; size < c.bytes.size(); ++size)
            EXPECT_THROW(Decode<CustomFieldValue>(c.bytes.substr(0, size)), Vorsk::BinaryStreamGetEOFException)
                << c.name << " " << size;
    }
}

TEST(CustomFieldValue, LengthBoundary)
{
    for (std::size_t length : {0u, 65534u, 65535u, 70000u}) {
        const CustomFieldValue value(std::string(length, 'x'));
        const std::string bytes = Encode(value);
        // The type code and a two-byte length make 3. From 65535 on, FF FF marks a long text and a
        // four-byte length follows, which makes 7.
        const std::size_t prefix = length < 65535 ? 3 : 7;
        EXPECT_EQ(value.StreamedSize(), prefix + length);
        ASSERT_EQ(bytes.size(), prefix + length);
        if (length >= 65535) {
            // For 70000, which is 0x11170, the length bytes are 70 11 01 00; for 65535 they are FF
            // FF 00 00.
            EXPECT_EQ(Hex(bytes.substr(0, 7)), Hex(Bytes({0x00, 0xFF, 0xFF, int(length & 0xFF), int(length >> 8 & 0xFF),
                                                          int(length >> 16), 0})));
        }
        EXPECT_TRUE(Decode<CustomFieldValue>(bytes) == value);
    }
}

TEST(CustomFieldValue, WideText)
{
    const CustomFieldValue value(std::u16string(u"\u00E9"));
    std::string narrow;
    value.GetValue(narrow);
    EXPECT_EQ(Hex(narrow), Hex(Bytes({0xC3, 0xA9})));
    // Filled beforehand to show that the reader replaces the string and does not append to it.
    std::u16string wide = u"previous content";
    value.GetValue(wide);
    EXPECT_EQ(wide, u"\u00E9");

    // These characters take 1, 2, 3, 4 and 1 bytes in UTF-8, and U+1F600 is a surrogate pair in
    // UTF-16, so both halves must be joined and split again.
    const std::u16string mixed = u"a\u00E9\u4E2D\U0001F600z";
    std::u16string back;
    CustomFieldValue(mixed).GetValue(back);
    EXPECT_EQ(back, mixed);
}

TEST(CustomFieldValue, ReadersShareTheStorage)
{
    const CustomFieldValue value(std::int32_t{-2});
    std::uint32_t asUnsigned = 0;
    // The same 32 bits are read with another type: -2 is 0xFFFFFFFE unsigned and a date two
    // seconds before the epoch.
    value.GetValue(asUnsigned);
    EXPECT_EQ(asUnsigned, 0xFFFFFFFEu);
    Vorsk::DateTime asDate;
    value.GetValue(asDate);
    EXPECT_EQ(asDate.UTCTime(), -2);
    std::string text = "x";
    // A number is not formatted as text. The reader hands out the value's own text, which is
    // empty, and overwrites the "x".
    value.GetValue(text);
    EXPECT_TRUE(text.empty());
}

TEST(CustomFieldValue, OrderAndEquality)
{
    using V = CustomFieldValue;
    const auto text = [](const char* t) { return V(std::string(t)); };
    // Text is ordered by its bytes, so "B" (0x42) comes before "a" (0x61). Values of different
    // kinds are unordered and unequal, and so are two of a kind without payload.
    const struct {
        V a;
        V b;
        bool less;
        bool greater;
        bool equal;
    } cases[] = {
        {text("B"), text("a"), true, false, false},
        {text("ab"), text("abc"), true, false, false},
        {text(""), text("a"), true, false, false},
        {text("abc"), text("abc"), false, false, true},
        // UTF-8 bytes compare unsigned: é (C3 A9) after z.
        {text("z"), V(std::u16string(u"\u00E9")), true, false, false},
        {text("1"), V(std::int32_t{1}), false, false, false},
        {V(std::int32_t{-5}), V(std::int32_t{3}), true, false, false},
        {V(Vorsk::DateTime(-10)), V(Vorsk::DateTime(2000000000)), true, false, false},
        {V(Vorsk::DateTime(7)), V(Vorsk::DateTime(7)), false, false, true},
        {V(1.5), V(2.5), true, false, false},
        {V(0.0), V(-0.0), false, false, true},
        {V(std::uint8_t{4}), V(std::uint8_t{4}), false, false, false},
        {V(), V(), false, false, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.a < c.b, c.less);
        EXPECT_EQ(c.b < c.a, c.greater);
        EXPECT_EQ(c.a == c.b, c.equal);
        // Equality must not depend on which side a value stands.
        EXPECT_EQ(c.b == c.a, c.equal);
    }
    const V unsignedValue(std::uint8_t{CustomFieldValue::TYPE_UNSIGNED});
    // Even an exact copy is unequal here, so a test for this kind has to look at the type or the
    // bytes.
    const V copy(unsignedValue);
    EXPECT_FALSE(copy == unsignedValue);
}

TEST(CustomFieldValue, NaNSortsLastAndEqualsNothing)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const CustomFieldValue n(nan);
    const CustomFieldValue infinity(std::numeric_limits<double>::infinity());
    EXPECT_FALSE(n == n);
    EXPECT_FALSE(n < n);
    // NaN is placed after every other double, infinity included. With the built-in comparison it
    // would be unordered against all of them, and sorted containers would lose their order.
    EXPECT_TRUE(infinity < n);
    EXPECT_FALSE(n < infinity);

    // A set of doubles with NaNs stays well formed: sorted, NaNs last.
    std::mt19937 random(60);
    std::uniform_real_distribution<double> number(-1e6, 1e6);
    std::multiset<CustomFieldValue> values;
    // Every seventh value is a NaN, 286 of the 2000, spread among the numbers so that they are
    // inserted on all sides.
    for (int i = 0; i < 2000; ++i)
        values.insert(i % 7 == 0 ? CustomFieldValue(nan) : CustomFieldValue(number(random)));
    // A multiset keeps equivalent entries, so the NaNs must all still be there.
    EXPECT_EQ(values.size(), 2000u);
    EXPECT_TRUE(std::is_sorted(values.begin(), values.end()));
    double d = 0;
    values.rbegin()->GetValue(d);
    EXPECT_TRUE(std::isnan(d));
}

TEST(CustomFieldValue, ReadingADoubleKeepsTheText)
{
    CustomFieldValue value(std::string("x"));
    // Reads a double over a value that already holds text. Only the type and the number are
    // replaced, so the old "x" can still be read afterwards.
    Vorsk::ByteStreamBuf buffer(Encode(CustomFieldValue(2.0)));
    Vorsk::BinaryStream stream(buffer);
    stream >> value;
    EXPECT_EQ(value.GetType(), CustomFieldValue::TYPE_DOUBLE);
    std::string text;
    value.GetValue(text);
    EXPECT_EQ(text, "x");
    double d = 0;
    value.GetValue(d);
    EXPECT_EQ(d, 2.0);
}

TEST(CustomFieldValue, ClaimedLengthAllocatesNothing)
{
    // A text that claims 4 GiB - 1 bytes and carries 3.
    const std::string bytes = Bytes({0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x61, 0x62, 0x63});
    // The reader must run out of input and report that. An allocation of the claimed size that
    // failed would throw a different exception and fail the check.
    EXPECT_THROW(Decode<CustomFieldValue>(bytes), Vorsk::BinaryStreamGetEOFException);
}

TEST(CustomFieldValue, CountingAndCopies)
{
    // The smart pointer holds the one reference counted here.
    Vorsk::SmartPtr<CustomFieldValue> held(new CustomFieldValue(std::int32_t{3}));
    EXPECT_EQ(held->NbRef(), 1);
    // The count belongs to the object, not to the value: a copy starts at 0, whatever its source
    // has.
    CustomFieldValue copy(*held);
    EXPECT_EQ(copy.NbRef(), 0);
    copy.AddRef();
    // Assignment takes over type and content but leaves the target's count at 1; copying the
    // temporary's 0 would lose a holder.
    copy = CustomFieldValue(std::string("s"));
    EXPECT_EQ(copy.NbRef(), 1);
    EXPECT_EQ(copy.GetType(), CustomFieldValue::TYPE_STRING);
}

TEST(CustomFieldValue, StreamedSizeOfRandomValues)
{
    std::mt19937 random(600);
    std::uniform_int_distribution<int> kind(0, 5);
    std::uniform_int_distribution<int> length(0, 300);
    for (int i = 0; i < 500; ++i) {
        CustomFieldValue value;
        // Kind 5 falls to the default branch and leaves the value undefined.
        switch (kind(random)) {
        case 0: value = CustomFieldValue(std::string(length(random), 'q')); break;
        case 1: value = CustomFieldValue(static_cast<double>(random())); break;
        case 2: value = CustomFieldValue(Vorsk::DateTime(static_cast<std::int32_t>(random()))); break;
        case 3: value = CustomFieldValue(static_cast<std::int32_t>(random())); break;
        // Any of the 256 type codes may come up here, known ones included, and the reported size
        // must match for each.
        case 4: value = CustomFieldValue(static_cast<std::uint8_t>(random())); break;
        default: break;
        }
        ASSERT_EQ(Encode(value).size(), value.StreamedSize());
    }
}

} // namespace CustomFieldValueTests
