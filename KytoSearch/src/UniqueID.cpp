/*
 * Reads a unique id from left to right, with one position shared by the four number reads.
 * ReadUniqueID calls Extract for each number and steps one character past each of the first three
 * as the separator. A missing fourth number leaves the document id at 0, so "1.0.2" is document 0.
 * The address is written after the last check, so a refused text leaves it as it was.
 */
#include "UniqueID.h"

#include <cstdint>
#include <limits>

namespace KytoSearch {

namespace UniqueIDDetail {

enum class Number { READ, MISSING, TOO_LARGE };

bool IsBlank(char16_t c)
{
    return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r' || c == u'\v' || c == u'\f';
}

// An unsigned decimal number at `position` (blanks and one '+' before it),
// at most `maximum`; `position` moves past it.
Number Extract(const std::u16string& text, std::size_t& position, std::uint64_t maximum, std::uint64_t& value)
{
    while (position < text.size() && IsBlank(text[position]))
        ++position;
    if (position < text.size() && text[position] == u'+')
        ++position;
    value = 0;
    const std::size_t first = position;
    while (position < text.size() && text[position] >= u'0' && text[position] <= u'9') {
        value = value * 10 + static_cast<std::uint64_t>(text[position] - u'0');
        // Checked after each digit, so value is at most 4294967295 before the next multiplication
        // and cannot overflow 64 bits. With a maximum of 65535, "65536" passes at 6553 and is
        // refused at its last digit.
        if (value > maximum)
            return Number::TOO_LARGE;
        ++position;
    }
    return position == first ? Number::MISSING : Number::READ;
}

} // namespace UniqueIDDetail

bool ReadUniqueID(const std::u16string& text, Tolvan::DocumentAddress& address)
{
    using namespace UniqueIDDetail;
    std::uint64_t ids[3] = {};
    std::size_t position = 0;
    for (int i = 0; i < 3; ++i) {
        if (Extract(text, position, std::numeric_limits<std::uint16_t>::max(), ids[i]) != Number::READ)
            return false;
        // The separator: exactly one character.
        ++position;
    }
    std::uint64_t document = 0;
    if (Extract(text, position, std::numeric_limits<std::uint32_t>::max(), document) == Number::TOO_LARGE)
        return false;
    address.SetPhysicalIndexID(static_cast<std::uint16_t>(ids[0]));
    address.SetMirrorID(static_cast<std::uint16_t>(ids[1]));
    address.SetSliceID(static_cast<std::uint16_t>(ids[2]));
    address.SetDocumentID(static_cast<std::uint32_t>(document));
    return true;
}

} // namespace KytoSearch
