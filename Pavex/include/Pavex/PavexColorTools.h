#pragma once
// Sets of names read from text, texts split at a character, colours read
// from text (or the average of a list of colours), and blending.

#include <Pavex/PavexColors.h>
#include <Pavex/PavexProperties.h>

#include <cstdint>
#include <string>

namespace Pavex {

class TStrings;

// "[fsBold,fsItalic]": the members named between the brackets (without case,
// not trimmed; the first empty piece ends the reading) join the set.
// Ordinals above 31 are ignored.
PAVEX_EXPORT void SetFromText(const std::string& text, const TEnumInfo& elements, std::uint32_t& set);
// Appends the pieces of the text between separators (empty pieces included)
// to the list.
PAVEX_EXPORT void SplitText(const std::string& text, char separator, TStrings* strings);
// A colour name or number as it is, or "[a,b,...]": the average of the
// listed colours as RGB. Raises EConvertError for what does not convert.
PAVEX_EXPORT Color ParseColor(const std::string& text);
// The blue, green and red bytes of a plain RGB colour, in that order.
PAVEX_EXPORT void ColorToRGBBytes(Color color, std::uint8_t bytes[3]);
// `color1Percent` percent of the first colour and the rest of the second,
// as RGB. Outside 0..100 a contract failure, and clamped where contracts
// are off.
PAVEX_EXPORT Color Blend(Color color1, Color color2, std::int32_t color1Percent);

} // namespace Pavex
