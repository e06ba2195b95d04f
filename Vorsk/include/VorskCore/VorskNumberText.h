#pragma once
// Numbers in UTF-16 text, read and written as the C library's wide
// conversions do in the C locale, with the design's 32-bit long: the one
// reader of every configuration value, validation rule and facet.
//
// The integer readers skip leading blanks (space, tab, line feed, vertical
// tab, form feed, carriage return), take one optional sign and the decimal
// digits after it, and stop at the first other character:
// - as a 32-bit wcstol: a value beyond the signed 32-bit range gives the
//   nearest end of it;
// - as a 32-bit wcstoul: a minus sign negates the magnitude modulo 2^32
//   ("-1" is 4294967295), a magnitude beyond 32 bits gives 4294967295.
// The double reader reads what wcstod reads (decimal point '.', exponent,
// "inf", "nan", hexadecimal forms); a magnitude too large becomes an
// infinity. Characters outside ASCII always end a number.
//
// The Parse functions read whole texts: nothing when the text is empty or
// the number does not run to its end (so trailing blanks are refused). The
// Read functions read a prefix: 0 when no number starts the text.

#include <VorskCore/VorskCoreExport.h>

#include <concepts>
#include <cstdint>
#include <optional>
#include <string>

namespace Vorsk::NumberText {

VORSKCORE_EXPORT std::optional<std::int32_t> ParseInt32(const std::u16string& text);
VORSKCORE_EXPORT std::optional<std::uint32_t> ParseUInt32(const std::u16string& text);
VORSKCORE_EXPORT std::optional<double> ParseDouble(const std::u16string& text);

VORSKCORE_EXPORT std::int32_t ReadInt32(const std::u16string& text);
VORSKCORE_EXPORT std::uint32_t ReadUInt32(const std::u16string& text);
VORSKCORE_EXPORT double ReadDouble(const std::u16string& text);

// The decimal digits of an integer, with a '-' when it is negative.
template <std::integral T>
std::u16string Decimal(T value)
{
    const std::string digits = std::to_string(+value);
    return std::u16string(digits.begin(), digits.end());
}

// A double as printf's "%g" writes it in the C locale: 6 significant
// digits, the exponent form below 1e-4 and from 1e6 on ("0.123457",
// "1e+06").
VORSKCORE_EXPORT std::u16string FormatDouble(double value);

} // namespace Vorsk::NumberText
