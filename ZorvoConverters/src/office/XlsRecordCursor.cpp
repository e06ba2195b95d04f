/*
 * Decodes numbers and strings from a record's body by moving one shared position forward. Numbers,
 * flags and skips ask Need before they advance, and the wider numbers are built from narrower
 * reads. The two string forms differ only in the width of their count and meet in StringBody,
 * which hands the text to Characters, the one place that looks at the record's splits.
 */
#include "XlsRecordCursor.h"

#include <ZorvoConverters/ZorvoConvertersExceptions.h>

#include <algorithm>
#include <cstring>

namespace ZorvoConvertersNS {

void XlsRecordCursor::Need(std::uint64_t count) const
{
    // Left() subtracts unsigned, so its result means something only while the position is not past
    // the body's end.
    if (count > Left())
        throw ErrorException();
}

std::uint8_t XlsRecordCursor::U8()
{
    Need(1);
    return static_cast<std::uint8_t>(m_Record.Body[m_Position++]);
}

std::uint16_t XlsRecordCursor::U16()
{
    Need(2);
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(m_Record.Body.data()) + m_Position;
    m_Position += 2;
    return static_cast<std::uint16_t>(bytes[0] | bytes[1] << 8);
}

std::uint32_t XlsRecordCursor::U32()
{
    // The low half is read in its own statement because the operands of a single | may be
    // evaluated in either order.
    const std::uint32_t low = U16();
    return low | static_cast<std::uint32_t>(U16()) << 16;
}

double XlsRecordCursor::F64()
{
    const std::uint64_t low = U32();
    const std::uint64_t bits = low | static_cast<std::uint64_t>(U32()) << 32;
    double value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

void XlsRecordCursor::Skip(std::uint64_t count)
{
    Need(count);
    m_Position += static_cast<std::uint32_t>(count);
}

void XlsRecordCursor::Characters(std::uint32_t count, bool highByte, std::u16string& text)
{
    const auto& splits = m_Record.Splits;
    // The first boundary not yet passed.
    auto split = std::lower_bound(splits.begin(), splits.end(), m_Position);
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(m_Record.Body.data());
    // A string that ends right at a split leaves the loop before a flags byte is taken there.
    while (count != 0) {
        if (split != splits.end() && *split == m_Position) {
            // The characters go on in a continuation, after its flags byte.
            highByte = (U8() & HIGH_BYTE) != 0;
            ++split;
        }
        const std::uint32_t end = split != splits.end() ? *split : static_cast<std::uint32_t>(m_Record.Body.size());
        const std::uint32_t width = highByte ? 2 : 1;
        // Only whole characters count: with a split at 10 and the position at 7, wide text gives 3
        // / 2 = 1, then at 9 gives 0 and throws.
        const std::uint32_t fit = std::min(count, (end - m_Position) / width);
        if (fit == 0)
            throw ErrorException(); // a character cut by the boundary or the end
        const std::size_t start = text.size();
        text.resize(start + fit);
        const std::uint8_t* from = bytes + m_Position;
        if (highByte) {
            for (std::uint32_t i = 0; i < fit; ++i)
                text[start + i] = static_cast<char16_t>(from[2 * i] | from[2 * i + 1] << 8);
        } else {
            for (std::uint32_t i = 0; i < fit; ++i)
                text[start + i] = from[i];
        }
        m_Position += fit * width;
        count -= fit;
    }
}

std::u16string XlsRecordCursor::StringBody(std::uint32_t count)
{
    const std::uint8_t flags = U8();
    const std::uint32_t runs = (flags & RICH) != 0 ? U16() : 0;
    const std::uint32_t extension = (flags & EXTENDED) != 0 ? U32() : 0;
    std::u16string text;
    Characters(count, (flags & HIGH_BYTE) != 0, text);
    // Runs take 4 bytes each; the 64-bit sum keeps a huge extension from wrapping round to a small
    // skip.
    Skip(4ULL * runs + extension);
    return text;
}

std::u16string XlsRecordCursor::String16()
{
    return StringBody(U16());
}

std::u16string XlsRecordCursor::String8()
{
    return StringBody(U8());
}

} // namespace ZorvoConvertersNS
