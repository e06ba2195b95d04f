/*
 * Converts between UTF-16 text and numbers, independent of the process locale. The Parse functions
 * give a value only if the conversion consumed the whole text, while the Read functions take the
 * number at the start and ignore what follows. Both build on ReadInteger and ReadFloating, which
 * report how many units they read. Integers out of range are clamped, not rejected.
 */
#include <VorskCore/VorskNumberText.h>

#include <clocale>
#include <cstdlib>
#include <limits>
#include <locale>
#include <sstream>

namespace Vorsk::NumberText {

namespace NumberTextDetail {

// The range from tab to carriage return also covers line feed, vertical tab and form feed.
bool IsBlank(char16_t c) { return c == u' ' || (c >= u'\t' && c <= u'\r'); }

// What an integer conversion reads at the start of a text.
struct Integer {
    bool negative = false;
    bool overflow = false;    // more than 32 bits of magnitude
    std::uint64_t magnitude = 0;
    std::size_t end = 0;      // the units read; 0 when no digit was read
};

// Skips blanks, takes one optional sign, then digits: "  -12x" gives magnitude 12, negative, end
// 5.
Integer ReadInteger(const std::u16string& text)
{
    Integer number;
    std::size_t i = 0;
    while (i < text.size() && IsBlank(text[i]))
        ++i;
    if (i < text.size() && (text[i] == u'+' || text[i] == u'-')) {
        number.negative = text[i] == u'-';
        ++i;
    }
    const std::size_t digits = i;
    for (; i < text.size() && text[i] >= u'0' && text[i] <= u'9'; ++i) {
        // Once past 32 bits the magnitude stops growing, so it cannot wrap in 64 bits, but the
        // remaining digits still count as read.
        if (!number.overflow) {
            number.magnitude = number.magnitude * 10 + static_cast<std::uint64_t>(text[i] - u'0');
            number.overflow = number.magnitude > std::numeric_limits<std::uint32_t>::max();
        }
    }
    if (i > digits)
        number.end = i;
    else
        number.negative = false;
    return number;
}

std::int32_t AsInt32(const Integer& number)
{
    if (number.negative) {
        // The negative side reaches one further than the positive: 2147483648 is valid here. The
        // negation is done in 64 bits because that magnitude does not fit an int32.
        if (number.overflow || number.magnitude > 2147483648ULL)
            return std::numeric_limits<std::int32_t>::min();
        return static_cast<std::int32_t>(-static_cast<std::int64_t>(number.magnitude));
    }
    if (number.overflow || number.magnitude > 2147483647ULL)
        return std::numeric_limits<std::int32_t>::max();
    return static_cast<std::int32_t>(number.magnitude);
}

std::uint32_t AsUInt32(const Integer& number)
{
    if (number.overflow)
        return std::numeric_limits<std::uint32_t>::max();
    const auto magnitude = static_cast<std::uint32_t>(number.magnitude);
    // A minus sign wraps modulo 2^32, so "-1" gives 4294967295.
    return number.negative ? 0U - magnitude : magnitude;
}

locale_t CLocale()
{
    // Created once, on first use, and kept for the life of the process.
    static const locale_t locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return locale;
}

// strtod over an ASCII copy of the text (other units become a byte no
// number holds); `read` gets the units the conversion took.
double ReadFloating(const std::u16string& text, std::size_t& read)
{
    std::string narrow(text.size(), '\x01');
    for (std::size_t i = 0; i < text.size(); ++i) {
        // A zero unit is replaced too, since it would end the copy early. One byte per unit lets
        // the byte offset serve as the unit count.
        if (text[i] != 0 && text[i] < 0x80)
            narrow[i] = static_cast<char>(text[i]);
    }
    char* end = nullptr;
    const double value = strtod_l(narrow.c_str(), &end, CLocale());
    read = static_cast<std::size_t>(end - narrow.c_str());
    return value;
}

} // namespace NumberTextDetail

namespace NTD = NumberTextDetail;

std::optional<std::int32_t> ParseInt32(const std::u16string& text)
{
    const NTD::Integer number = NTD::ReadInteger(text);
    // The empty text needs its own test, as its end of 0 equals its size. Trailing blanks are
    // refused: "12 " has end 2 but size 3.
    if (text.empty() || number.end != text.size())
        return std::nullopt;
    return NTD::AsInt32(number);
}

std::optional<std::uint32_t> ParseUInt32(const std::u16string& text)
{
    const NTD::Integer number = NTD::ReadInteger(text);
    if (text.empty() || number.end != text.size())
        return std::nullopt;
    return NTD::AsUInt32(number);
}

std::optional<double> ParseDouble(const std::u16string& text)
{
    std::size_t read = 0;
    const double value = NTD::ReadFloating(text, read);
    if (text.empty() || read != text.size())
        return std::nullopt;
    return value;
}

// Text without a leading number gives 0.
std::int32_t ReadInt32(const std::u16string& text) { return NTD::AsInt32(NTD::ReadInteger(text)); }

std::uint32_t ReadUInt32(const std::u16string& text) { return NTD::AsUInt32(NTD::ReadInteger(text)); }

double ReadDouble(const std::u16string& text)
{
    std::size_t read = 0;
    return NTD::ReadFloating(text, read);
}

std::u16string FormatDouble(double value)
{
    std::ostringstream stream;
    stream.imbue(std::locale::classic());
    // The stream's default precision keeps six significant digits: 1234567.0 becomes
    // "1.23457e+06".
    stream << value;
    const std::string text = stream.str();
    return std::u16string(text.begin(), text.end());
}

} // namespace Vorsk::NumberText
