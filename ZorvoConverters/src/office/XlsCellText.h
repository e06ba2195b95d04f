#pragma once
// The text of a workbook cell's value: numbers as the shortest decimal
// text that reads back as the same double (so 0.1 stays "0.1", and a
// value of 15 significant digits keeps them all), the packed RK numbers
// decoded, booleans and error codes as the spreadsheet shows them.

#include <cstdint>
#include <string>

namespace ZorvoConvertersNS {

std::u16string XlsNumberText(double value);

// An RK value: a 30-bit signed integer or the top 30 bits of a double,
// divided by 100 when its lowest bit is set.
double XlsRkValue(std::uint32_t rk);

// "TRUE" or "FALSE" for a boolean, "#DIV/0!" and the like for an error
// code (an unknown code gives "#ERROR!").
std::u16string XlsBoolErrText(std::uint8_t value, bool error);

} // namespace ZorvoConvertersNS
