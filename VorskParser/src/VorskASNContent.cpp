/*
 * Turns the content octets of one ASN.1 primitive value into a typed node. MakePrimitiveNode is
 * the way in: it picks a decoder by tag number, and the C++ value that decoder returns goes into a
 * new node together with the context tag. The decoders keep no state between calls and work on the
 * complete content, so its size is the only bound they test their reads against. Broken content
 * ends in Invalid, which throws before a node is made. Times leave here as seconds since
 * 1970-01-01 UTC.
 */
#include "VorskASNContent.h"

#include <VorskCharset/VorskConvert.h>
#include <VorskParser/VorskASNException.h>
#include <VorskParser/VorskASNNode.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

namespace VorskParser::ASNContent {

namespace {

// Being [[noreturn]], a call can stand where a value-returning function would otherwise need a
// return, as in the default case of DecodeReal.
[[noreturn]] void Invalid(const char16_t* text)
{
    throw ASNInvalidEncodingException(text);
}

// The cast keeps octets from 0x80 up from turning negative where char is signed, which would spoil
// shifts and sums. The index is not checked, so callers compare it with the size first.
std::uint8_t Octet(const std::string& content, std::size_t index)
{
    return static_cast<std::uint8_t>(content[index]);
}

// ---- Integers ----------------------------------------------------------------

// Big-endian two's complement of at most 8 octets.
long long DecodeInteger(const std::string& content)
{
    // Empty content leaves 0. Longer content than 8 octets would lose its leading ones in the
    // shifts, so MakeInteger sends it elsewhere.
    std::uint64_t value = 0;
    for (const char octet : content)
        value = value << 8 | static_cast<std::uint8_t>(octet);
    // Content FF gives 255 and then -1, while 00 FF stays 255. With 8 octets the sign bit is
    // already in place, and a shift by 64 would be undefined.
    if (!content.empty() && (Octet(content, 0) & 0x80) != 0 && content.size() < 8)
        value |= ~std::uint64_t{0} << (8 * content.size()); // sign extension
    return static_cast<long long>(value);
}

// Empty content becomes an ASN_NULL node with value 0, up to 8 octets an ASN_INTEGER, and more
// than a long long can hold an ASN_BIG_INTEGER.
Vorsk::SmartPtr<BaseASNNode> MakeInteger(const std::string& content, std::int32_t contextTag)
{
    // The choice of type follows the content length alone: a non-minimal
    // encoding of a small number still gives a big integer.
    if (content.size() > 8) {
        Vorsk::ByteStreamBuf octets(content);
        return new ASNBigIntegerNode(ASNVLongInt(octets), ASN_BIG_INTEGER, contextTag);
    }
    return new ASNIntegerNode(DecodeInteger(content), content.empty() ? ASN_NULL : ASN_INTEGER, contextTag);
}

// ---- BIT STRING -------------------------------------------------------------

Vorsk::BitVector DecodeBitString(const std::string& content)
{
    if (content.empty())
        Invalid(u"A BIT STRING has no unused-bit count.");
    const unsigned unused = Octet(content, 0);
    const std::size_t bytes = content.size() - 1;
    // Unused bits can lie only in the last octet, so there are at most 7, and none when no octet
    // follows the count.
    if (unused > 7 || (bytes == 0 && unused != 0))
        Invalid(u"A BIT STRING has more unused bits than bits.");
    // Keeps the number of bits within the 32-bit `count`.
    if (bytes > std::numeric_limits<std::uint32_t>::max() / 8)
        Invalid(u"A BIT STRING is too long.");
    Vorsk::BitVector bits;
    const auto count = static_cast<std::uint32_t>(bytes * 8);
    // The vector is sized in whole octets first so that memcpy has room, and the second resize
    // cuts the unused bits off the end. Content 04 B0 makes 8 bits, then 4.
    bits.resize(count, false);
    if (bytes != 0)
        std::memcpy(bits.getPtr(), content.data() + 1, bytes);
    bits.resize(count - unused, false);
    return bits;
}

// ---- OBJECT IDENTIFIER -------------------------------------------------------

// Arcs are kept in 32 bits: a value up to 2^32 - 1 keeps its bit pattern in
// the signed arc, a larger one is refused rather than cut.
std::vector<std::int32_t> DecodeObjectIdentifier(const std::string& content)
{
    std::vector<std::int32_t> arcs;
    // Empty content is accepted and read as the arcs 0.0.
    if (content.empty()) {
        arcs = {0, 0};
        return arcs;
    }
    std::size_t i = 0;
    bool first = true;
    // Each pass reads one sub-identifier, 7 bits per octet, with the high bit set on all octets
    // but its last. Content 2A 86 48 gives 42, split into 1 and 2, then 6 * 128 + 72 = 840, so the
    // arcs are 1.2.840.
    while (i < content.size()) {
        std::uint64_t value = 0;
        std::uint8_t octet = 0;
        do {
            if (i == content.size())
                Invalid(u"An OBJECT IDENTIFIER ends inside a sub-identifier.");
            octet = Octet(content, i++);
            value = value << 7 | (octet & 0x7F);
            // The extra 80 leaves room for a first sub-identifier that packs top arc 2 with a
            // second arc of 2^32 - 1. Testing after every octet also stops a long run from
            // overflowing the 64 bits.
            if (value > std::numeric_limits<std::uint32_t>::max() + std::uint64_t{80})
                Invalid(u"An OBJECT IDENTIFIER arc does not fit in 32 bits.");
        } while ((octet & 0x80) != 0);
        if (first) {
            // The first sub-identifier packs the first two arcs; only the
            // third top arc (2) takes second arcs beyond 39.
            const std::uint64_t top = value < 40 ? 0 : value < 80 ? 1 : 2;
            arcs.push_back(static_cast<std::int32_t>(top));
            value -= top * 40;
            first = false;
        }
        // Later arcs have nothing subtracted, so the allowance of 80 made above must be taken back
        // here.
        if (value > std::numeric_limits<std::uint32_t>::max())
            Invalid(u"An OBJECT IDENTIFIER arc does not fit in 32 bits.");
        arcs.push_back(static_cast<std::int32_t>(static_cast<std::uint32_t>(value)));
    }
    return arcs;
}

// ---- REAL -------------------------------------------------------------------

double DecodeBinaryReal(const std::string& content)
{
    // DecodeReal has made sure that this octet exists. It holds the sign, the base as bits per
    // exponent step (1, 3 or 4), a binary scale of 0 to 3 and the exponent length. Content 80 FF
    // 03 has exponent -1 and mantissa 3, which gives 1.5.
    const std::uint8_t first = Octet(content, 0);
    const double sign = (first & 0x40) != 0 ? -1.0 : 1.0;
    const int baseBits = (first & 0x30) == 0 ? 1 : (first & 0x30) == 0x10 ? 3 : 4;
    const int scale = (first >> 2) & 3;
    std::size_t i = 1;
    std::size_t exponentLength = (first & 3) + 1;
    // The length code 3 means that the next octet holds the real length.
    if (exponentLength == 4) {
        if (i == content.size())
            Invalid(u"A REAL has no exponent length.");
        exponentLength = Octet(content, i++);
    }
    if (exponentLength == 0 || exponentLength > 4)
        Invalid(u"A REAL exponent is empty or longer than 4 octets.");
    // `i` is at most the size here, so the subtraction cannot wrap around.
    if (exponentLength > content.size() - i)
        Invalid(u"A REAL exponent runs past the content.");
    // Starting from all ones for a negative exponent extends its sign when it has fewer than 4
    // octets.
    std::uint32_t exponentBits = (Octet(content, i) & 0x80) != 0 ? ~std::uint32_t{0} : 0;
    for (std::size_t end = i + exponentLength; i < end; ++i)
        exponentBits = exponentBits << 8 | Octet(content, i);
    const auto exponent = static_cast<std::int32_t>(exponentBits);
    // The mantissa may be any length; a double keeps its leading 53 bits.
    double mantissa = 0.0;
    for (; i < content.size(); ++i)
        mantissa = mantissa * 256.0 + Octet(content, i);
    // Worked out in 64 bits because a 32-bit exponent times 4 can exceed 32 bits.
    const std::int64_t power = std::int64_t{exponent} * baseBits + scale;
    // Beyond this range the result is 0 or infinite whatever the mantissa.
    const int clamped = static_cast<int>(std::clamp<std::int64_t>(power, -1 << 20, 1 << 20));
    return sign * std::ldexp(mantissa, clamped);
}

// ISO 6093 decimal forms: leading spaces, an optional sign, a comma or a
// full stop as decimal mark, an optional exponent.
double DecodeDecimalReal(const std::string& content)
{
    std::string text = content.substr(1);
    // The first octet, which only marks the form, is gone already. Text of nothing but spaces
    // becomes empty and is refused below.
    const std::size_t start = text.find_first_not_of(' ');
    text.erase(0, start == std::string::npos ? text.size() : start);
    // std::from_chars takes no leading plus sign and knows only the full stop as decimal mark, so
    // both are adjusted first: "+1,5" is parsed as "1.5".
    if (!text.empty() && text[0] == '+')
        text.erase(0, 1);
    for (char& c : text) {
        if (c == ',')
            c = '.';
    }
    double value = 0.0;
    const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
    if (result.ec != std::errc() || text.empty())
        Invalid(u"A REAL in decimal form is not a number.");
    return value;
}

// The top two bits of the first octet select the form: 1x binary, 00 decimal, 01 a special value.
// Empty content is zero.
double DecodeReal(const std::string& content)
{
    if (content.empty())
        return 0.0;
    const std::uint8_t first = Octet(content, 0);
    if ((first & 0x80) != 0)
        return DecodeBinaryReal(content);
    if ((first & 0xC0) == 0)
        return DecodeDecimalReal(content);
    switch (first) {
    case 0x40: return std::numeric_limits<double>::infinity();
    case 0x41: return -std::numeric_limits<double>::infinity();
    case 0x42: return std::numeric_limits<double>::quiet_NaN();
    case 0x43: return -0.0;
    default: Invalid(u"A REAL has a reserved special value.");
    }
}

// ---- Times --------------------------------------------------------------------

// Days from 1970-01-01 to the given date of the proleptic Gregorian calendar.
std::int64_t DaysFromCivil(std::int64_t year, unsigned month, unsigned day)
{
    // Years are counted from March, so that the leap day falls at the end of a year. January and
    // February belong to the year before.
    year -= month <= 2;
    // Rounds down for negative years too, which January of year 0 reaches, so `yearOfEra` stays
    // within 0 to 399.
    const std::int64_t era = (year >= 0 ? year : year - 399) / 400;
    const auto yearOfEra = static_cast<unsigned>(year - era * 400);
    // March counts as month 0 and February as 11. The formula gives the days before a month: 0 for
    // March, 31 for April, 61 for May.
    const unsigned dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const unsigned dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    // An era of 400 years has 146097 days, and 719468 days lie between 0000-03-01 and 1970-01-01.
    // For 2000-03-01 this gives 5 * 146097 - 719468 = 11017.
    return era * 146097 + static_cast<std::int64_t>(dayOfEra) - 719468;
}

// `month` must be 1 to 12, as it indexes the table.
unsigned DaysInMonth(std::int64_t year, unsigned month)
{
    static constexpr unsigned DAYS[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return month == 2 && leap ? 29 : DAYS[month - 1];
}

// A cursor over the text of a time value. It refers to the string without copying it, so the
// string must outlive it.
class TimeText {
public:
    explicit TimeText(const std::string& text) : m_Text(text) {}

    bool AtEnd() const { return m_Position == m_Text.size(); }
    bool NextIsDigit() const { return !AtEnd() && m_Text[m_Position] >= '0' && m_Text[m_Position] <= '9'; }
    bool Take(char c)
    {
        // A character that does not match is left in place, so that optional parts can be tried
        // one after another.
        if (AtEnd() || m_Text[m_Position] != c)
            return false;
        ++m_Position;
        return true;
    }
    // Exactly `count` digits.
    unsigned Number(unsigned count)
    {
        unsigned value = 0;
        for (unsigned i = 0; i < count; ++i) {
            if (!NextIsDigit())
                Invalid(u"A time value is malformed.");
            value = value * 10 + static_cast<unsigned>(m_Text[m_Position++] - '0');
        }
        return value;
    }
    // The digits of a fraction, as the part of `unit` seconds they give.
    std::int64_t Fraction(std::int64_t unit)
    {
        if (!NextIsDigit())
            Invalid(u"A time value is malformed.");
        // Nanoseconds are finer than the result: the later digits are read
        // and dropped.
        std::int64_t numerator = 0;
        std::int64_t denominator = 1;
        for (; NextIsDigit(); ++m_Position) {
            // Stopping at nine digits keeps the product with `unit`, at most 3600, well within 64
            // bits.
            if (denominator < 1000000000) {
                numerator = numerator * 10 + (m_Text[m_Position] - '0');
                denominator *= 10;
            }
        }
        // Rounds down, and stays below `unit`: ".5" of an hour gives 5 * 3600 / 10 = 1800, and a
        // fraction of a second gives 0.
        return numerator * unit / denominator;
    }

private:
    const std::string& m_Text;
    std::size_t m_Position = 0;
};

// UTCTime: YYMMDDhhmm[ss] then Z, +hhmm, -hhmm or nothing. GeneralizedTime:
// YYYYMMDDhh[mm[ss]] with an optional fraction of its last unit, then Z,
// +hh[mm], -hh[mm] or nothing. No zone means UTC.
std::int64_t DecodeTime(const std::string& content, bool generalized)
{
    TimeText text(content);
    std::int64_t year = 0;
    if (generalized) {
        year = text.Number(4);
    } else {
        const unsigned shortYear = text.Number(2);
        // Two-digit years cover 1950 to 2049: 50 is 1950 and 49 is 2049.
        year = shortYear >= 50 ? 1900 + shortYear : 2000 + shortYear;
    }
    const unsigned month = text.Number(2);
    const unsigned day = text.Number(2);
    const unsigned hour = text.Number(2);
    unsigned minute = 0;
    unsigned second = 0;
    // `lastUnit` follows the last field read, because a fraction divides that field: 2024010112.5
    // means 12:30.
    std::int64_t lastUnit = 3600;
    if (!generalized || text.NextIsDigit()) {
        minute = text.Number(2);
        lastUnit = 60;
        if (text.NextIsDigit()) {
            second = text.Number(2);
            lastUnit = 1;
        }
    }
    std::int64_t fraction = 0;
    if (text.Take('.') || text.Take(','))
        fraction = text.Fraction(lastUnit);
    std::int64_t offset = 0;
    if (!text.Take('Z')) {
        const bool east = text.Take('+');
        if (east || text.Take('-')) {
            const unsigned offsetHour = text.Number(2);
            // Only GeneralizedTime may leave out the minutes of the offset.
            const unsigned offsetMinute = generalized && !text.NextIsDigit() ? 0 : text.Number(2);
            if (offsetHour > 23 || offsetMinute > 59)
                Invalid(u"A time value has an invalid zone offset.");
            offset = std::int64_t{offsetHour} * 3600 + std::int64_t{offsetMinute} * 60;
            if (!east)
                offset = -offset;
        }
    }
    if (!text.AtEnd())
        Invalid(u"A time value is malformed.");
    // The month is tested before DaysInMonth uses it. Second 60 allows for a leap second and
    // counts as the first second of the next minute.
    if (month < 1 || month > 12 || day < 1 || day > DaysInMonth(year, month) || hour > 23 || minute > 59 ||
        second > 60)
        Invalid(u"A time value has a field out of range.");
    // A local time of +hhmm lies that far ahead of UTC.
    return DaysFromCivil(year, month, day) * 86400 + std::int64_t{hour} * 3600 + std::int64_t{minute} * 60 + second +
           fraction - offset;
}

// ---- Character strings ------------------------------------------------------

std::u16string DecodeString(Vorsk::CHARSET charset, const std::string& content)
{
    std::u16string text;
    VorskCharset::Conv::ConvertToWide(charset, content, text);
    return text;
}

} // namespace

Vorsk::SmartPtr<BaseASNNode> MakePrimitiveNode(std::int32_t tagNumber, const std::string& content,
                                               std::int32_t contextTag)
{
    switch (tagNumber) {
    case 0: return nullptr;
    // Any nonzero first octet is true, and empty content is false.
    case 1: return new ASNBooleanNode(!content.empty() && content[0] != 0, ASN_BOOLEAN, contextTag);
    case 3: return new ASNBitStringNode(DecodeBitString(content), ASN_BIT_STRING, contextTag);
    case 4: return new ASNOctetStringNode(content, ASN_OCTET_STRING, contextTag);
    case 6: return new ASNObjectIdentifierNode(DecodeObjectIdentifier(content), ASN_OBJECT_IDENTIFIER, contextTag);
    case 9: return new ASNRealNode(DecodeReal(content), ASN_REAL, contextTag);
    case 12: return new ASNWideStringNode(DecodeString(Vorsk::CHARSET_UTF8, content), ASN_WIDE_STRING, contextTag);
    // ObjectDescriptor, NumericString, PrintableString, TeletexString,
    // VideotexString, IA5String, GraphicString, VisibleString,
    // GeneralString, CHARACTER STRING: 8-bit text.
    case 7:
    case 18:
    case 19:
    case 20:
    case 21:
    case 22:
    case 25:
    case 26:
    case 27:
    case 29: return new ASNWideStringNode(DecodeString(Vorsk::CHARSET_CP1252, content), ASN_WIDE_STRING, contextTag);
    case 28: return new ASNWideStringNode(DecodeString(Vorsk::CHARSET_UCS4, content), ASN_WIDE_STRING, contextTag);
    case 30: return new ASNWideStringNode(DecodeString(Vorsk::CHARSET_UCS2BE, content), ASN_WIDE_STRING, contextTag);
    case 23: return new ASNTimeNode(DecodeTime(content, false), contextTag);
    case 24: return new ASNTimeNode(DecodeTime(content, true), contextTag);
    // Takes INTEGER (2), ENUMERATED (10), NULL (5) and every other number without a case of its
    // own.
    default: return MakeInteger(content, contextTag);
    }
}

} // namespace VorskParser::ASNContent
