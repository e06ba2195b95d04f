#include "XlsCellText.h"

#include <charconv>
#include <cstring>

namespace ZorvoConvertersNS {

std::u16string XlsNumberText(double value)
{
    // Without a precision, to_chars writes the shortest form that parses
    // back to the same value, fixed or scientific, whichever is shorter.
    char digits[64];
    const std::to_chars_result written = std::to_chars(digits, digits + sizeof digits, value);
    return std::u16string(digits, written.ptr);
}

double XlsRkValue(std::uint32_t rk)
{
    double value;
    if ((rk & 0x2) != 0) {
        value = static_cast<double>(static_cast<std::int32_t>(rk) >> 2);
    } else {
        const std::uint64_t bits = static_cast<std::uint64_t>(rk & 0xFFFFFFFCU) << 32;
        std::memcpy(&value, &bits, sizeof value);
    }
    return (rk & 0x1) != 0 ? value / 100 : value;
}

std::u16string XlsBoolErrText(std::uint8_t value, bool error)
{
    if (!error)
        return value != 0 ? u"TRUE" : u"FALSE";
    switch (value) {
    case 0x00:
        return u"#NULL!";
    case 0x07:
        return u"#DIV/0!";
    case 0x0F:
        return u"#VALUE!";
    case 0x17:
        return u"#REF!";
    case 0x1D:
        return u"#NAME?";
    case 0x24:
        return u"#NUM!";
    case 0x2A:
        return u"#N/A";
    default:
        return u"#ERROR!";
    }
}

} // namespace ZorvoConvertersNS
