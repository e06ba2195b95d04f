#include <Platform/Utf8.h>

#include <cstdint>

namespace Platform {

namespace {

// Length of the well-formed sequence that starts at text[i], or 0 when the
// bytes there are not a shortest-form UTF-8 sequence of a scalar value.
std::size_t SequenceLength(std::string_view text, std::size_t i, char32_t& value)
{
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[i + k]); };
    const unsigned char lead = byte(0);
    std::size_t length;
    char32_t minimum;
    if (lead < 0x80) {
        value = lead;
        return 1;
    } else if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2; minimum = 0x80; value = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3; minimum = 0x800; value = lead & 0x0F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4; minimum = 0x10000; value = lead & 0x07;
    } else {
        return 0;
    }
    if (i + length > text.size())
        return 0;
    for (std::size_t k = 1; k < length; ++k) {
        if ((byte(k) & 0xC0) != 0x80)
            return 0;
        value = (value << 6) | (byte(k) & 0x3F);
    }
    if (value < minimum || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF))
        return 0;
    return length;
}

// Decodes UTF-8; a byte that starts no well-formed sequence becomes
// `offset` + byte (0: its Latin-1 character).
std::u16string Widen(std::string_view text, char16_t offset)
{
    std::u16string result;
    result.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        char32_t value = 0;
        const std::size_t length = SequenceLength(text, i, value);
        if (length == 0) {
            result.push_back(static_cast<char16_t>(offset + static_cast<unsigned char>(text[i])));
            ++i;
            continue;
        }
        if (value >= 0x10000) {
            value -= 0x10000;
            result.push_back(static_cast<char16_t>(0xD800 + (value >> 10)));
            result.push_back(static_cast<char16_t>(0xDC00 + (value & 0x3FF)));
        } else {
            result.push_back(static_cast<char16_t>(value));
        }
        i += length;
    }
    return result;
}

// Encodes UTF-16; with `nameBytes`, a lone U+DC80 to U+DCFF is written as
// the byte it stands for, any other lone surrogate as U+FFFD. (A pair is
// taken first, so a unit that is its second half is never a byte.)
std::string Narrow(std::u16string_view text, bool nameBytes)
{
    std::string result;
    result.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        char32_t value = text[i];
        if (value >= 0xD800 && value <= 0xDBFF && i + 1 < text.size()
            && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
            value = 0x10000 + ((value - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            ++i;
        } else if (nameBytes && IsFileNameByteAt(text, i)) {
            result.push_back(static_cast<char>(text[i] - FILE_NAME_BYTE));
            continue;
        } else if (value >= 0xD800 && value <= 0xDFFF) {
            value = 0xFFFD;
        }
        if (value < 0x80) {
            result.push_back(static_cast<char>(value));
        } else if (value < 0x800) {
            result.push_back(static_cast<char>(0xC0 | (value >> 6)));
            result.push_back(static_cast<char>(0x80 | (value & 0x3F)));
        } else if (value < 0x10000) {
            result.push_back(static_cast<char>(0xE0 | (value >> 12)));
            result.push_back(static_cast<char>(0x80 | ((value >> 6) & 0x3F)));
            result.push_back(static_cast<char>(0x80 | (value & 0x3F)));
        } else {
            result.push_back(static_cast<char>(0xF0 | (value >> 18)));
            result.push_back(static_cast<char>(0x80 | ((value >> 12) & 0x3F)));
            result.push_back(static_cast<char>(0x80 | ((value >> 6) & 0x3F)));
            result.push_back(static_cast<char>(0x80 | (value & 0x3F)));
        }
    }
    return result;
}

} // namespace

std::u16string WidenUtf8(std::string_view text)
{
    return Widen(text, 0);
}

std::string NarrowToUtf8(std::u16string_view text)
{
    return Narrow(text, false);
}

std::u16string WidenFileName(std::string_view name)
{
    return Widen(name, FILE_NAME_BYTE);
}

std::string NarrowFileName(std::u16string_view name)
{
    return Narrow(name, true);
}

} // namespace Platform
