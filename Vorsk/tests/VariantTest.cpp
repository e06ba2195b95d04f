/*
 * Tests a value type that carries a type code and one value, through its conversions, ownership,
 * comparisons, streams and exchange with COM VARIANTs. Many tests run a table of cases: a Variant
 * is built from a C++ value, and its code and converted forms are compared with the row.
 * NarrowText and WideText give the streamed text, which differs in places from AsString and
 * AsWString. Encode and Decode, together with byte lists, cover the binary form. The fixture sets
 * Paris time, so a mix-up of local time and UTC shows as a difference of one hour in winter.
 */
#include "TimeZone.h"

#include <VorskCore/VorskVariant.h>

#include "VorskTestSupport.h"

#include <Platform/ComVariant.h>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <sstream>
#include <stdexcept>
#include <string>

namespace {

using namespace Vorsk;
using namespace Vorsk::Testing;

using InvalidConversion = Variant::InvalidConversionException;

class VariantTest : public ::testing::Test {
protected:
    // Conversions between dates and text or COM dates use the process's zone, and with a zone
    // equal to UTC a missing shift would go unnoticed.
    void SetUp() override { UseTimeZone(ZONE_PARIS); }
};

// Streaming works for an empty variant too and gives "", where AsString would throw. That makes it
// fit for trace messages on cases that are expected to fail.
std::string NarrowText(const Variant& value)
{
    std::ostringstream text;
    value.Stream(text);
    return text.str();
}

// Appends UTF-16 text straight to a string. Narrow characters come out as numbers here, so it
// isn't simply the widened form of NarrowText.
std::u16string WideText(const Variant& value)
{
    std::u16string text;
    value.Stream(text);
    return text;
}

TEST_F(VariantTest, TypeCodesAndNullness)
{
    // Exists to give the pointer case a real address; its value plays no part.
    int memory = 0;
    struct Case {
        Variant value;
        DataType::Type code;
        bool isNull;
    };
    // A null pointer keeps its own code and still counts as null, so IsNull can't be replaced by a
    // test for NONE. Long and int have separate codes, as have a text pointer and a string object.
    const Case cases[] = {
        {Variant(), DataType::NONE, true},
        {Variant(true), DataType::BOOL, false},
        {Variant('a'), DataType::CHAR, false},
        {Variant(short(1)), DataType::SHORT, false},
        {Variant(1), DataType::INT, false},
        {Variant::Long(1), DataType::LONG, false},
        {Variant(1.0f), DataType::FLOAT, false},
        {Variant(1.0), DataType::DOUBLE, false},
        {Variant(static_cast<unsigned char>(1)), DataType::UCHAR, false},
        {Variant(static_cast<unsigned short>(1)), DataType::USHORT, false},
        {Variant(1u), DataType::UINT, false},
        {Variant::ULong(1), DataType::ULONG, false},
        {Variant("a"), DataType::CHAR_PTR, false},
        {Variant(static_cast<const char*>(nullptr)), DataType::CHAR_PTR, true},
        {Variant(u"a"), DataType::WCHAR_PTR, false},
        {Variant(DateTime(0)), DataType::DATETIME, false},
        {Variant(std::string("a")), DataType::STRING, false},
        {Variant(std::u16string(u"a")), DataType::WSTRING, false},
        {Variant(static_cast<void*>(&memory)), DataType::POINTER, false},
        {Variant(static_cast<void*>(nullptr)), DataType::POINTER, true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.value.GetType(), c.code);
        EXPECT_EQ(c.value.IsNull(), c.isNull) << c.code;
    }
}

TEST_F(VariantTest, ConversionMatrix)
{
    // A double holds any 32-bit integer exactly, so one column type serves the signed and unsigned
    // results and leaves NaN free to mark a conversion that must throw.
    constexpr double NO = std::numeric_limits<double>::quiet_NaN(); // "raises"
    struct Case {
        Variant value;
        double asLong;
        double asULong;
        double asDouble;
        const char* asString;
        const char16_t* asWString;
    };
    // Negative numbers wrap when read as unsigned: -23 gives 4294967296 - 23 = 4294967273. Texts
    // are read up to the first unfit character and clamp on overflow, so "3000000000" gives
    // 2147483647 as a long but fits the unsigned form. A char is a character in narrow text and a
    // number in wide text, an unsigned short the reverse. The epoch reads 01:00 in narrow text,
    // which is local, and 00:00 in wide text, which is UTC.
    const Case cases[] = {
        {Variant(true), 1, 1, 1.0, "true", u"true"},
        {Variant(false), 0, 0, 0.0, "false", u"false"},
        {Variant('A'), 65, 65, 65.0, "A", u"65"},
        {Variant(static_cast<char>(-23)), -23, 4294967273.0, -23.0, "\xE9", u"-23"},
        {Variant(short(-300)), -300, 4294966996.0, -300.0, "-300", u"-300"},
        {Variant(-7), -7, 4294967289.0, -7.0, "-7", u"-7"},
        {Variant::Long(-1), -1, 4294967295.0, -1.0, "-1", u"-1"},
        {Variant(2.5f), 2, 2, 2.5, "2.5", u"2.5"},
        {Variant(-2.7), -2, 4294967294.0, -2.7, "-2.7", u"-2.7"},
        {Variant(1234567.0), 1234567, 1234567, 1234567.0, "1.23457e+06", u"1.23457e+06"},
        {Variant(static_cast<unsigned char>(0xE9)), 233, 233, 233.0, "\xE9", u"233"},
        {Variant(static_cast<unsigned short>(65)), 65, 65, 65.0, "65", u"A"},
        // Unsigned values stay unsigned, except where the 32-bit long must hold them.
        {Variant(4294967295u), -1, 4294967295.0, 4294967295.0, "4294967295", u"4294967295"},
        {Variant::ULong(2147483648u), -2147483648.0, 2147483648.0, 2147483648.0, "2147483648", u"2147483648"},
        {Variant(DateTime(0)), 0, 0, 0.0, "1970/01/01 01:00:00", u"1970/01/01 00:00:00"},
        {Variant("12abc"), 12, 12, 12.0, "12abc", u"12abc"},
        {Variant(std::string("abc")), 0, 0, 0.0, "abc", u"abc"},
        {Variant(std::string("  -7")), -7, 4294967289.0, -7.0, "  -7", u"  -7"},
        {Variant(std::string("3000000000")), 2147483647, 3000000000.0, 3e9, "3000000000", u"3000000000"},
        {Variant(std::string("99999999999")), 2147483647, 4294967295.0, 99999999999.0, "99999999999",
         u"99999999999"},
        {Variant(std::string("-99999999999")), -2147483648.0, 4294967295.0, -99999999999.0, "-99999999999",
         u"-99999999999"},
        {Variant(std::string("1.5e3x")), 1, 1, 1500.0, "1.5e3x", u"1.5e3x"},
        {Variant(u"-42 \u00e9t\u00e9"), -42, 4294967254.0, -42.0, "-42 \xC3\xA9t\xC3\xA9", u"-42 \u00e9t\u00e9"},
        {Variant(std::u16string(u" 3000000000")), 2147483647, 3000000000.0, 3e9, " 3000000000", u" 3000000000"},
        {Variant(static_cast<const char*>(nullptr)), 0, 0, 0.0, "", u""},
        {Variant(), NO, NO, NO, nullptr, nullptr},
        {Variant(static_cast<void*>(nullptr)), NO, NO, NO, nullptr, nullptr},
    };
    for (const Case& c : cases) {
        // Names the failing row by its text and code, since the checks below are the same lines
        // for the whole table.
        SCOPED_TRACE(NarrowText(c.value) + " of type " + std::to_string(c.value.GetType()));
        // NaN in the first column stands for the whole row: none of the conversions may succeed.
        if (std::isnan(c.asLong)) {
            EXPECT_THROW(c.value.AsLong(), InvalidConversion);
            EXPECT_THROW(c.value.AsULong(), InvalidConversion);
            EXPECT_THROW(c.value.AsDouble(), InvalidConversion);
            EXPECT_THROW(c.value.AsString(), InvalidConversion);
            EXPECT_THROW(c.value.AsWString(), InvalidConversion);
            EXPECT_THROW(c.value.AsDateTime(), InvalidConversion);
            EXPECT_THROW(c.value.AsBool(), InvalidConversion);
            // Such rows hold null text pointers, which must not reach the string comparisons
            // below.
            continue;
        }
        // The expected doubles are whole numbers within the range of the target type, so these
        // casts lose nothing.
        EXPECT_EQ(c.value.AsLong(), static_cast<std::int32_t>(c.asLong));
        EXPECT_EQ(c.value.AsULong(), static_cast<std::uint32_t>(c.asULong));
        EXPECT_DOUBLE_EQ(c.value.AsDouble(), c.asDouble);
        EXPECT_EQ(c.value.AsString(), c.asString);
        EXPECT_EQ(c.value.AsWString(), c.asWString);
    }
}

TEST_F(VariantTest, NarrowerConversionsCutTheLongForms)
{
    // The value is chosen so that its cuts differ: the low byte is 0x81, the low two bytes 0x5681.
    // A conversion that clamped instead of cutting would give other numbers.
    const Variant value = Variant::Long(0x12345681);
    EXPECT_EQ(value.AsChar(), static_cast<char>(0x81));
    EXPECT_EQ(value.AsShort(), 0x5681);
    EXPECT_EQ(value.AsInt(), 0x12345681);
    EXPECT_EQ(value.AsUChar(), 0x81);
    EXPECT_EQ(value.AsUShort(), 0x5681);
    EXPECT_EQ(value.AsUInt(), 0x12345681u);
    EXPECT_TRUE(value.AsBool());
    EXPECT_FLOAT_EQ(Variant(1.25).AsFloat(), 1.25f);
    // The cast operators must agree with the named conversions, from text to number and back.
    EXPECT_EQ(static_cast<int>(Variant("17")), 17);
    EXPECT_EQ(static_cast<std::string>(Variant(17)), "17");
    // Truncation keeps the low 32 bits of the 64-bit truncation.
    EXPECT_EQ(Variant(4294967297.9).AsLong(), 1);
    // Infinity has no whole-number form at all; the result is fixed at 0 instead of being left to
    // the platform.
    EXPECT_EQ(Variant(std::numeric_limits<double>::infinity()).AsLong(), 0);
}

TEST_F(VariantTest, DateTimeConversions)
{
    // Numbers are taken as seconds since the epoch in UTC, without a zone shift.
    EXPECT_EQ(Variant(100).AsDateTime().UTCTime(), 100);
    EXPECT_EQ(Variant(true).AsDateTime().UTCTime(), 1);
    EXPECT_EQ(Variant(DateTime(5)).AsDateTime().UTCTime(), 5);
    // Midnight UTC of that day is 1102636800; 14:42:24 adds 52944 seconds. The GMT mark in the
    // text keeps the Paris zone out of it.
    EXPECT_EQ(Variant("2004/12/10 14:42:24 GMT").AsDateTime().UTCTime(), 1102689744);
    // Text without a zone is local time: midnight in Paris is 23:00 UTC of the day before,
    // 1102636800 - 3600 = 1102633200.
    EXPECT_EQ(Variant(u"10/12/2004").AsDateTime("%d/%m/%Y").UTCTime(), 1102633200);
    // Text that can't be read as a date raises the date exception, whereas a code that has no date
    // form at all raises InvalidConversion. Callers have to expect both.
    EXPECT_THROW(Variant("not a date").AsDateTime(), DateTimeInvalidException);
    EXPECT_THROW(Variant(static_cast<void*>(nullptr)).AsDateTime(), InvalidConversion);
}

TEST_F(VariantTest, TextPointers)
{
    const Variant text("ab");
    EXPECT_STREQ(text.AsCharP(), "ab");
    // The pointer leads into the variant, so it is used before the temporary ends with the full
    // expression.
    EXPECT_STREQ(Variant(std::string("cd")).AsCharP(), "cd");
    EXPECT_EQ(std::u16string(Variant(u"ef").AsWCharP()), u"ef");
    EXPECT_EQ(std::u16string(Variant(std::u16string(u"gh")).AsWCharP()), u"gh");
    // Text pointers aren't converted between widths and aren't made from numbers, since no stored
    // text exists to point at.
    EXPECT_THROW(text.AsWCharP(), InvalidConversion);
    EXPECT_THROW(Variant(1).AsCharP(), InvalidConversion);

    const Variant number(42);
    // For a plain value AsPointer gives the address of the value held inside the variant, so the
    // type must be known from its code before reading.
    EXPECT_EQ(*static_cast<const int*>(number.AsPointer()), 42);
    // For text it is the address of the characters, not of the pointer to them.
    EXPECT_EQ(text.AsPointer(), static_cast<const void*>(text.AsCharP()));
    EXPECT_THROW(Variant().AsPointer(), InvalidConversion);
}

TEST_F(VariantTest, HoldsTextsAsItsAllocationTypeSays)
{
    // An array rather than a literal, because the test changes it below to tell a copy from a
    // reference.
    char buffer[] = "shared";
    const Variant copied(buffer, AllocType::COPY);
    const Variant referred(buffer, AllocType::REFERENCE);
    EXPECT_NE(copied.AsCharP(), buffer);
    EXPECT_EQ(referred.AsCharP(), buffer);
    // The change shows through the referring variant and not through the copy. A referring variant
    // therefore needs its text to outlive it.
    buffer[0] = 'S';
    EXPECT_STREQ(copied.AsCharP(), "shared");
    EXPECT_STREQ(referred.AsCharP(), "Shared");

    // Copies of an owning variant own their own duplicate; copies of a
    // referring one refer to the same text.
    char* owned = new char[4]{'a', 'b', 'c', 0};
    Variant owner(owned, AllocType::TAKE_OWNERSHIP);
    // Taking ownership keeps the very same block, so the test must not delete it.
    EXPECT_EQ(owner.AsCharP(), owned);
    Variant copy(owner);
    EXPECT_NE(copy.AsCharP(), owned);
    EXPECT_STREQ(copy.AsCharP(), "abc");
    // Assignment has to duplicate as the copy constructor does; two owners of one block would free
    // it twice.
    copy = owner;
    EXPECT_NE(copy.AsCharP(), owned);
    const Variant secondReference(referred);
    EXPECT_EQ(secondReference.AsCharP(), buffer);

    // For string objects ownership is passed through a reference to an object made with new; the
    // variant is responsible for deleting it.
    std::string* object = new std::string("object");
    Variant ownsObject(*object, AllocType::TAKE_OWNERSHIP);
    Variant objectCopy;
    objectCopy = ownsObject;
    // Replacing the value gives up the owned string. The copy made before must still read
    // "object", which fails if it shared the string.
    ownsObject = Variant(1);
    EXPECT_STREQ(objectCopy.AsCharP(), "object");

    Variant self("self");
    const Variant& alias = self;
    // Assigning a variant to itself must keep the text; releasing the old value before copying
    // would read freed memory.
    self = alias;
    EXPECT_STREQ(self.AsCharP(), "self");
    Variant moved(std::move(self));
    EXPECT_STREQ(moved.AsCharP(), "self");
    // A move hands the text over and leaves the source empty, with code NONE, still usable for
    // queries like this one.
    EXPECT_EQ(self.GetType(), DataType::NONE);
}

TEST_F(VariantTest, AsMakesAVariantOfTheRequestedCode)
{
    const Variant text(std::string("65"));
    struct Case {
        DataType::Type code;
        const char* expected;
    };
    // The text goes through its number on the way to the character codes, so "65" becomes the
    // character with code 65, "A". As a bool it is true, since 65 isn't zero, and a bool streams
    // as 1.
    const Case cases[] = {
        {DataType::BOOL, "1"},    {DataType::CHAR, "A"},     {DataType::SHORT, "65"},   {DataType::INT, "65"},
        {DataType::LONG, "65"},   {DataType::FLOAT, "65"},   {DataType::DOUBLE, "65"},  {DataType::UCHAR, "A"},
        {DataType::USHORT, "65"}, {DataType::UINT, "65"},    {DataType::ULONG, "65"},   {DataType::CHAR_PTR, "65"},
        {DataType::STRING, "65"}, {DataType::WSTRING, "65"},
    };
    for (const Case& c : cases) {
        const Variant converted = text.As(c.code);
        EXPECT_EQ(converted.GetType(), c.code);
        EXPECT_EQ(NarrowText(converted), c.expected) << c.code;
    }
    // In January Paris is one hour ahead of UTC, so five seconds past 01:00 local time is second 5
    // of the epoch.
    EXPECT_EQ(Variant("1970/01/01 01:00:05").As(DataType::DATETIME).AsDateTime().UTCTime(), 5);
    // Codes with no conversion from text, and unknown ones such as 99, give an empty variant
    // instead of an exception. Callers have to check the code of the result.
    EXPECT_EQ(text.As(DataType::NONE).GetType(), DataType::NONE);
    EXPECT_EQ(text.As(DataType::POINTER).GetType(), DataType::NONE);
    EXPECT_EQ(text.As(static_cast<DataType::Type>(99)).GetType(), DataType::NONE);
    // Text pointers are taken only from texts of their own width.
    EXPECT_EQ(Variant(u"65").As(DataType::WCHAR_PTR).AsString(), "65");
    // Unlike the codes above, a text pointer of the wrong width throws, as AsWCharP does.
    EXPECT_THROW(text.As(DataType::WCHAR_PTR), InvalidConversion);
    EXPECT_THROW(Variant(5).As(DataType::CHAR_PTR), InvalidConversion);
}

TEST_F(VariantTest, Comparisons)
{
    // Same codes compare their values.
    EXPECT_TRUE(Variant(5) == Variant(5));
    EXPECT_TRUE(Variant(4) < Variant(5));
    EXPECT_TRUE(Variant(5u) > Variant(4u));
    // Read as signed, 4294967295 would be -1 and the comparison would turn round.
    EXPECT_TRUE(Variant(4294967295u) > Variant(1u));
    EXPECT_TRUE(Variant(-1) < Variant(1));
    EXPECT_TRUE(Variant(0.0f) == Variant(-0.0f));
    // Bytes above 0x7F rank above ASCII; with a signed char 0xE9 would be negative and come first.
    EXPECT_TRUE(Variant(std::string("\xE9")) > Variant(std::string("A")));
    EXPECT_TRUE(Variant("ab") < Variant("abc"));
    EXPECT_TRUE(Variant(u"\u00e9") > Variant(u"z"));
    // A null text pointer compares like empty text, although IsNull tells the two apart.
    EXPECT_TRUE(Variant(static_cast<const char*>(nullptr)) == Variant(""));
    EXPECT_TRUE(Variant(DateTime(1)) <= Variant(DateTime(1)));
    EXPECT_TRUE(Variant(DateTime(2)) >= Variant(DateTime(1)));

    // Across codes the right operand takes the left one's code.
    const Variant five = Variant::Long(5);
    // The leading zero makes the operand order visible. With the number on the left, "05" becomes
    // 5 and they are equal; with the text on the left, 5 becomes "5", which differs from "05".
    const Variant text(std::string("05"));
    EXPECT_TRUE(five == text);
    EXPECT_FALSE(text == five);
    EXPECT_TRUE(text != five);
    // Compared as texts, "6" against "5".
    EXPECT_TRUE(Variant(std::string("6")) > five);
    // The right side is cut to a long first, so this compares 5 with 6.
    EXPECT_TRUE(five < Variant(6.9));

    // An empty left operand equals anything and orders with nothing.
    EXPECT_TRUE(Variant() == five);
    EXPECT_TRUE(Variant() == Variant());
    EXPECT_FALSE(Variant() < five);
    EXPECT_FALSE(Variant() >= five);
    // Being equal doesn't imply being less or equal here: an empty left side answers false to the
    // ordering operators even where == is true. Such values don't suit a sorted container.
    EXPECT_FALSE(Variant() <= Variant());
    // The rule holds for the left side alone. An empty right side has to be converted to the left
    // one's code, and that throws.
    EXPECT_THROW((void)(five == Variant()), InvalidConversion);
}

TEST_F(VariantTest, PointerComparisonsNeverReadTheMemory)
{
    // The values fall while the addresses rise, so first < second can hold just when the addresses
    // are compared and not the numbers behind them.
    int values[2] = {7, 3};
    const Variant first(static_cast<void*>(&values[0]));
    const Variant second(static_cast<void*>(&values[1]));
    EXPECT_TRUE(first == Variant(static_cast<void*>(&values[0])));
    EXPECT_FALSE(first == second);
    EXPECT_TRUE(first < second);
    EXPECT_TRUE(second > first);
    // Null orders before a real address.
    EXPECT_TRUE(Variant(static_cast<void*>(nullptr)) < first);
    // A pointer does not convert to or from any other code: no answer but false.
    EXPECT_FALSE(first == Variant(7));
    EXPECT_TRUE(first != Variant(7));
    EXPECT_FALSE(first < Variant(7));
    // Both < and >= are false for a pair that can't be compared, so neither may be written as the
    // negation of the other.
    EXPECT_FALSE(first >= Variant(7));
    // With the number on the left, the pointer would have to become an int, and that conversion
    // throws instead of answering false.
    EXPECT_THROW((void)(Variant(7) == first), InvalidConversion);
}

TEST_F(VariantTest, TextStreams)
{
    // Narrow streams write char and unsigned char as characters, wide text writes them as numbers,
    // in line with AsString and AsWString.
    EXPECT_EQ(NarrowText(Variant('A')), "A");
    EXPECT_EQ(WideText(Variant('A')), u"65");
    EXPECT_EQ(NarrowText(Variant(static_cast<unsigned char>(66))), "B");
    EXPECT_EQ(WideText(Variant(static_cast<unsigned char>(66))), u"66");
    // Here the stream differs from AsString, which gives "true".
    EXPECT_EQ(NarrowText(Variant(true)), "1");
    EXPECT_EQ(WideText(Variant(false)), u"0");
    // Dates stream as their seconds in UTC, not as the formatted date that AsString gives.
    EXPECT_EQ(NarrowText(Variant(DateTime(1102636800))), "1102636800");
    EXPECT_EQ(WideText(Variant(DateTime(1102636800))), u"1102636800");
    EXPECT_EQ(NarrowText(Variant(0.1)), "0.1");
    EXPECT_EQ(WideText(Variant(1.0f / 3)), u"0.333333");
    // Text is converted between UTF-16 and UTF-8 to suit the target.
    EXPECT_EQ(NarrowText(Variant(u"\u00e9")), "\xC3\xA9");
    EXPECT_EQ(WideText(Variant("\xC3\xA9")), u"\u00e9");
    EXPECT_EQ(NarrowText(Variant()), "");
    EXPECT_EQ(WideText(Variant()), u"");
    std::ostringstream named;
    // The narrow form goes through the stream's own formatting, so flags set by the caller take
    // effect.
    named << std::boolalpha;
    Variant(true).Stream(named);
    EXPECT_EQ(named.str(), "true");
}

TEST_F(VariantTest, BinaryStreamForms)
{
    // The form is the type code in four bytes, lowest first, then the value. Text has a two-byte
    // length before its characters, here 2 for "ab".
    EXPECT_EQ(Encode(Variant("ab")), Bytes({0x0C, 0, 0, 0, 0x02, 0x00, 0x61, 0x62}));
    const Variant text = Decode<Variant>(Bytes({0x0C, 0, 0, 0, 0x02, 0x00, 0x61, 0x62}));
    // A text pointer is written under its own code, 0x0C, but comes back as a string object, since
    // the reader needs something that owns the characters.
    EXPECT_EQ(text.GetType(), DataType::STRING);
    EXPECT_EQ(text.AsString(), "ab");
    EXPECT_EQ(Encode(Variant()), Bytes({0, 0, 0, 0}));
    int memory = 0;
    // An address means nothing to another process, so just the code is written, and reading it
    // back gives an empty variant.
    EXPECT_EQ(Encode(Variant(static_cast<void*>(&memory))), Bytes({0x11, 0, 0, 0}));
    EXPECT_EQ(Decode<Variant>(Bytes({0x11, 0, 0, 0})).GetType(), DataType::NONE);
    // Code 0x63 is unknown. The result is empty, with no exception, even though bytes follow it.
    EXPECT_EQ(Decode<Variant>(Bytes({0x63, 0, 0, 0, 1, 2})).GetType(), DataType::NONE);

    struct Case {
        Variant value;
        std::string bytes;
        DataType::Type readBack;
    };
    // Numbers are written lowest byte first: 258 is 0x0102 and gives 2, 1, 0, 0. The wide text
    // pointer is the one row that reads back under another code, as a string object; wide lengths
    // count units, not bytes.
    const Case cases[] = {
        {Variant(true), Bytes({1, 0, 0, 0, 1}), DataType::BOOL},
        {Variant('A'), Bytes({2, 0, 0, 0, 0x41}), DataType::CHAR},
        {Variant(short(-2)), Bytes({3, 0, 0, 0, 0xFE, 0xFF}), DataType::SHORT},
        {Variant(258), Bytes({4, 0, 0, 0, 2, 1, 0, 0}), DataType::INT},
        {Variant::Long(-1), Bytes({5, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF}), DataType::LONG},
        {Variant(1.0f), Bytes({6, 0, 0, 0, 0, 0, 0x80, 0x3F}), DataType::FLOAT},
        {Variant(1.0), Bytes({7, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xF0, 0x3F}), DataType::DOUBLE},
        {Variant(static_cast<unsigned char>(0xE9)), Bytes({8, 0, 0, 0, 0xE9}), DataType::UCHAR},
        {Variant(static_cast<unsigned short>(0x1234)), Bytes({9, 0, 0, 0, 0x34, 0x12}), DataType::USHORT},
        {Variant(0x80000000u), Bytes({10, 0, 0, 0, 0, 0, 0, 0x80}), DataType::UINT},
        {Variant::ULong(7), Bytes({11, 0, 0, 0, 7, 0, 0, 0}), DataType::ULONG},
        {Variant(u"\u00e9"), Bytes({13, 0, 0, 0, 1, 0, 0xE9, 0}), DataType::WSTRING},
        {Variant(DateTime::maximum), Bytes({14, 0, 0, 0, 0x7F, 0xAE, 0xFE, 0x7F}), DataType::DATETIME},
        {Variant(std::string()), Bytes({15, 0, 0, 0, 0, 0}), DataType::STRING},
        {Variant(std::u16string(u"a")), Bytes({16, 0, 0, 0, 1, 0, 0x61, 0}), DataType::WSTRING},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Hex(Encode(c.value)), Hex(c.bytes)) << c.value.GetType();
        const Variant read = Decode<Variant>(c.bytes);
        EXPECT_EQ(read.GetType(), c.readBack);
        // The value read may have another code than the one written, so it is converted back
        // before comparing; the operator uses the code on its left.
        EXPECT_TRUE(read.As(c.value.GetType()) == c.value) << c.value.GetType();
    }

    // The long length form of the string encoding.
    const std::string longText(65535, 'x');
    const std::string encoded = Encode(Variant(longText));
    EXPECT_EQ(Hex(encoded.substr(0, 10)), Hex(Bytes({15, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x00})));
    // Four bytes of code, two of mark and four of length stand before the text, 10 in total.
    EXPECT_EQ(encoded.size(), 10u + 65535);
    EXPECT_EQ(Decode<Variant>(encoded).AsString(), longText);
    // One character less still uses the short form, with the length 0xFFFE and no mark.
    EXPECT_EQ(Hex(Encode(Variant(std::string(65534, 'x'))).substr(0, 6)), Hex(Bytes({15, 0, 0, 0, 0xFE, 0xFF})));
}

TEST_F(VariantTest, UnstreamReplacesTheValueAndStopsAtTheEndOfTheData)
{
    // The length announces five characters but two follow, so the data ends in the middle of the
    // text.
    ByteStreamBuf buffer(Bytes({0x0F, 0, 0, 0, 0x05, 0x00, 'a', 'b'}));
    BinaryStream stream(buffer);
    Variant value("previous");
    EXPECT_THROW(value.Unstream(stream), BinaryStreamGetEOFException);
    // The old value is gone even though reading failed: the variant already has the new code. A
    // caller who needs the former value must keep a copy.
    EXPECT_EQ(value.GetType(), DataType::STRING);
    // Here the data ends within the four bytes of the code itself.
    EXPECT_THROW(Decode<Variant>(Bytes({0x07, 0, 0})), BinaryStreamGetEOFException);
}

// ---- COM VARIANTs ------------------------------------------------------------------------

TEST_F(VariantTest, FromComVariants)
{
    using namespace Platform;
    VARIANT source;
    VariantInit(&source);
    // VariantInit leaves the type at VT_EMPTY, which becomes an empty variant.
    EXPECT_EQ(Variant(source).GetType(), DataType::NONE);

    std::int32_t referenced = 70000;
    // The flag says that the VARIANT holds the address of a long, not the long. The value is read
    // through it, so the result is a number and not a pointer.
    source.vt = VT_BYREF | VT_I4;
    source.plVal = &referenced;
    Variant converted(source);
    EXPECT_EQ(converted.GetType(), DataType::LONG);
    EXPECT_EQ(converted.AsLong(), 70000);

    struct Case {
        VARTYPE type;
        void (*fill)(VARIANT&);
        DataType::Type code;
        const char* text;
    };
    // The date 38331.5 is noon in Paris on 10 December 2004, 11:00 UTC, which gives 1102636800 +
    // 39600 = 1102676400. The date 25569 is midnight of 1 January 1970 in local time, an hour
    // before the epoch, so it becomes 0. Currency, 64-bit integers, objects, arrays and records
    // have no counterpart and give an empty variant.
    const Case cases[] = {
        {VT_I2, [](VARIANT& v) { v.iVal = -2; }, DataType::SHORT, "-2"},
        {VT_I4, [](VARIANT& v) { v.lVal = -4; }, DataType::LONG, "-4"},
        {VT_ERROR, [](VARIANT& v) { v.scode = 10; }, DataType::LONG, "10"},
        {VT_R4, [](VARIANT& v) { v.fltVal = 1.5f; }, DataType::FLOAT, "1.5"},
        {VT_R8, [](VARIANT& v) { v.dblVal = 2.5; }, DataType::DOUBLE, "2.5"},
        {VT_BOOL, [](VARIANT& v) { v.boolVal = VARIANT_TRUE; }, DataType::BOOL, "1"},
        {VT_I1, [](VARIANT& v) { v.cVal = 'c'; }, DataType::CHAR, "c"},
        {VT_UI1, [](VARIANT& v) { v.bVal = 'b'; }, DataType::UCHAR, "b"},
        {VT_UI2, [](VARIANT& v) { v.uiVal = 65535; }, DataType::USHORT, "65535"},
        {VT_UI4, [](VARIANT& v) { v.ulVal = 4294967295u; }, DataType::ULONG, "4294967295"},
        {VT_INT, [](VARIANT& v) { v.intVal = -5; }, DataType::INT, "-5"},
        {VT_UINT, [](VARIANT& v) { v.uintVal = 5; }, DataType::UINT, "5"},
        {VT_DATE, [](VARIANT& v) { v.date = 38331.5; }, DataType::DATETIME, "1102676400"},
        // Dates that do not convert, and local times before the epoch: 0.
        {VT_DATE, [](VARIANT& v) { v.date = -700000.0; }, DataType::DATETIME, "0"},
        {VT_DATE, [](VARIANT& v) { v.date = 25569.0; }, DataType::DATETIME, "0"},
        {VT_NULL, [](VARIANT&) {}, DataType::NONE, ""},
        {VT_CY, [](VARIANT& v) { v.cyVal.int64 = 1; }, DataType::NONE, ""},
        {VT_I8, [](VARIANT& v) { v.llVal = 1; }, DataType::NONE, ""},
        {VT_UI8, [](VARIANT& v) { v.ullVal = 1; }, DataType::NONE, ""},
        {VT_UNKNOWN, [](VARIANT& v) { v.punkVal = nullptr; }, DataType::NONE, ""},
        {VT_ARRAY | VT_I4, [](VARIANT& v) { v.parray = nullptr; }, DataType::NONE, ""},
        {VT_RECORD, [](VARIANT&) {}, DataType::NONE, ""},
    };
    for (const Case& c : cases) {
        VARIANT value;
        VariantInit(&value);
        value.vt = c.type;
        // The type is set before the member is filled. The rows hold plain numbers or null
        // pointers, so there is nothing to clear afterwards.
        c.fill(value);
        const Variant result(value);
        EXPECT_EQ(result.GetType(), c.code) << c.type;
        EXPECT_EQ(NarrowText(result), c.text) << c.type;
    }

    // Strings stop at their first null unit; a null BSTR is empty.
    VARIANT text;
    VariantInit(&text);
    text.vt = VT_BSTR;
    // The null sits in the middle: the BSTR is 4 units long by its own count, and the conversion
    // must still stop after "ab".
    const char16_t units[] = {u'a', u'b', 0, u'c'};
    text.bstrVal = SysAllocStringLen(units, 4);
    EXPECT_EQ(Variant(text).AsWString(), u"ab");
    EXPECT_EQ(Variant(text).GetType(), DataType::WSTRING);
    VARIANT reference;
    VariantInit(&reference);
    // A reference to another VARIANT is followed to the string it holds.
    reference.vt = VT_BYREF | VT_VARIANT;
    reference.pvarVal = &text;
    EXPECT_EQ(Variant(reference).AsWString(), u"ab");
    // Frees the BSTR and sets the type back to VT_EMPTY, which the next check relies on.
    VariantClear(&text);
    EXPECT_EQ(Variant(text).GetType(), DataType::NONE);
    text.vt = VT_BSTR;
    text.bstrVal = nullptr;
    // A null BSTR stands for empty text, so the result is a string and not an empty variant.
    EXPECT_EQ(Variant(text).AsWString(), u"");

    // By reference alone: the pointer; a null reference or a loop: empty.
    VARIANT pointer;
    VariantInit(&pointer);
    // With no type beside the flag there is nothing to read at the address, so the address itself
    // becomes the value.
    pointer.vt = VT_BYREF;
    pointer.byref = &referenced;
    EXPECT_EQ(Variant(pointer).GetType(), DataType::POINTER);
    EXPECT_EQ(Variant(pointer).AsPointer(), &referenced);
    pointer.vt = VT_BYREF | VT_I4;
    pointer.plVal = nullptr;
    EXPECT_EQ(Variant(pointer).GetType(), DataType::NONE);
    VARIANT loop;
    VariantInit(&loop);
    loop.vt = VT_BYREF | VT_VARIANT;
    // Refers to itself, so following references without a stop would not end.
    loop.pvarVal = &loop;
    EXPECT_EQ(Variant(loop).GetType(), DataType::NONE);
}

TEST_F(VariantTest, ToComVariants)
{
    using namespace Platform;
    struct Case {
        Variant value;
        VARTYPE type;
    };
    // The target has fewer types in use: char and the unsigned integers go to VT_I4, float to
    // VT_R8, and both text widths to VT_BSTR. A null pointer becomes VT_EMPTY, as an empty variant
    // does.
    const Case cases[] = {
        {Variant(), VT_EMPTY},
        {Variant(static_cast<void*>(nullptr)), VT_EMPTY},
        {Variant(true), VT_BOOL},
        {Variant('A'), VT_I4},
        {Variant(4294967295u), VT_I4},
        {Variant::ULong(7), VT_I4},
        {Variant(1.5f), VT_R8},
        {Variant("text"), VT_BSTR},
        {Variant(std::u16string(u"text")), VT_BSTR},
        {Variant(DateTime(1102636800)), VT_DATE},
    };
    for (const Case& c : cases) {
        VARIANT result = c.value.AsWindowsVariant();
        EXPECT_EQ(result.vt, c.type) << c.value.GetType();
        // The caller owns the result; for texts it holds a BSTR that must be freed.
        VariantClear(&result);
    }
    VARIANT result = Variant(true).AsWindowsVariant();
    EXPECT_EQ(result.boolVal, VARIANT_TRUE);
    result = Variant(4294967295u).AsWindowsVariant();
    // VT_I4 is signed, so the largest unsigned value keeps its bits and reads as -1.
    EXPECT_EQ(result.lVal, -1);
    result = Variant(1.5f).AsWindowsVariant();
    EXPECT_EQ(result.dblVal, 1.5);
    result = Variant(DateTime(1102636800)).AsWindowsVariant();
    // 1102636800 is midnight UTC, which is 01:00 in Paris. COM dates are local, so one hour, 1/24
    // of a day, is added to day 38331.
    EXPECT_DOUBLE_EQ(result.date, 38331.0 + 1.0 / 24);
    result = Variant("\xC3\xA9t\xC3\xA9").AsWindowsVariant();
    // The length comes from the BSTR's own count. The UTF-8 input has five bytes and turns into
    // three units.
    EXPECT_EQ(std::u16string(result.bstrVal, SysStringLen(result.bstrVal)), u"\u00e9t\u00e9");
    // The results before this one held numbers and a date, so overwriting them lost nothing; this
    // one holds a string.
    VariantClear(&result);
}

TEST(VariantTraits, OneSharedInstancePerCode)
{
    // Starts at 1 because code 0, NONE, has no traits object. POINTER is 17, the last code, so 18
    // below is the first one past the end.
    for (std::uint32_t code = 1; code <= DataType::POINTER; ++code) {
        const VariantTraits* traits = VariantTraits::Get(static_cast<DataType::Type>(code));
        ASSERT_NE(traits, nullptr);
        EXPECT_EQ(traits->GetType(), code);
    }
    EXPECT_EQ(VariantTraits::Get(DataType::NONE), nullptr);
    EXPECT_EQ(VariantTraits::Get(static_cast<DataType::Type>(18)), nullptr);
    // A held int has an address even though it isn't a pointer itself.
    EXPECT_EQ(Variant(1).AsPointer() != nullptr, true);

    const VariantTraits& integer = *VariantTraits::Get(DataType::INT);
    // Raw room for a value; Copy is expected to throw, so its content doesn't matter.
    unsigned char slot[8] = {};
    // An int needs no duplicate of its own, and the general Copy refuses with a logic_error. Code
    // that handles variants must therefore know from the type whether Copy applies.
    EXPECT_THROW(integer.Copy(slot, slot, AllocType::COPY), std::logic_error);
    try {
        integer.Free(slot, AllocType::COPY);
    } catch (const std::logic_error& error) {
        EXPECT_STREQ(error.what(), "VariantTraitsT<T>::Free not specialized!");
    }
}

} // namespace
