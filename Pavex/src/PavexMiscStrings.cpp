#include <Pavex/PavexClasses.h>
#include <Pavex/PavexFormat.h>
#include <Pavex/PavexMiscStrings.h>
#include <Pavex/PavexStrings.h>

#include <Platform/Utf8.h>
#include <VorskBase/VorskString.h>

#include <algorithm>
#include <cstring>
#include <limits>

namespace Pavex {

namespace {

bool IsAscii(std::string_view text)
{
    return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

char AsciiUpper(char c)
{
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

char AsciiLower(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool InEscapeSet(unsigned char c)
{
    if (c <= 0x20 || c >= 0x7F)
        return true;
    switch (c) {
    case 0x22: case 0x23: case 0x25: case 0x26: case 0x2B: case 0x2F:
    case 0x3A: case 0x3B: case 0x3C: case 0x3D: case 0x3E: case 0x3F: case 0x40:
        return true;
    default:
        return false;
    }
}

} // namespace

int CompareText(std::string_view a, std::string_view b)
{
    if (IsAscii(a) && IsAscii(b)) {
        const std::size_t n = std::min(a.size(), b.size());
        for (std::size_t i = 0; i < n; ++i) {
            const unsigned char x = static_cast<unsigned char>(AsciiUpper(a[i]));
            const unsigned char y = static_cast<unsigned char>(AsciiUpper(b[i]));
            if (x != y)
                return x < y ? -1 : 1;
        }
        return a.size() < b.size() ? -1 : (a.size() > b.size() ? 1 : 0);
    }
    const std::u16string wa = Platform::WidenUtf8(a);
    const std::u16string wb = Platform::WidenUtf8(b);
    const std::size_t n = std::min(wa.size(), wb.size());
    for (std::size_t i = 0; i < n; ++i) {
        const char16_t x = Vorsk::ToUpper(wa[i]);
        const char16_t y = Vorsk::ToUpper(wb[i]);
        if (x != y)
            return x < y ? -1 : 1;
    }
    return wa.size() < wb.size() ? -1 : (wa.size() > wb.size() ? 1 : 0);
}

bool SameText(std::string_view a, std::string_view b)
{
    if (IsAscii(a) && IsAscii(b) && a.size() != b.size())
        return false;
    return CompareText(a, b) == 0;
}

std::string UpperCase(std::string_view text)
{
    if (IsAscii(text)) {
        std::string result(text);
        std::transform(result.begin(), result.end(), result.begin(), AsciiUpper);
        return result;
    }
    std::u16string wide = Platform::WidenUtf8(text);
    Vorsk::ToUpperInPlace(wide);
    return Platform::NarrowToUtf8(wide);
}

std::string LowerCase(std::string_view text)
{
    if (IsAscii(text)) {
        std::string result(text);
        std::transform(result.begin(), result.end(), result.begin(), AsciiLower);
        return result;
    }
    std::u16string wide = Platform::WidenUtf8(text);
    Vorsk::ToLowerInPlace(wide);
    return Platform::NarrowToUtf8(wide);
}

bool StartsWith(std::string_view text, std::string_view prefix, bool ignoreCase)
{
    if (text.size() < prefix.size())
        return false;
    if (!ignoreCase)
        return text.compare(0, prefix.size(), prefix) == 0;
    if (IsAscii(prefix) && IsAscii(text.substr(0, prefix.size())))
        return CompareText(text.substr(0, prefix.size()), prefix) == 0;
    // Non-ASCII text: compare as many characters as the prefix has.
    const std::u16string wideText = Platform::WidenUtf8(text);
    const std::u16string widePrefix = Platform::WidenUtf8(prefix);
    if (wideText.size() < widePrefix.size())
        return false;
    for (std::size_t i = 0; i < widePrefix.size(); ++i)
        if (Vorsk::ToUpper(wideText[i]) != Vorsk::ToUpper(widePrefix[i]))
            return false;
    return true;
}

bool EndsWith(std::string_view text, std::string_view suffix)
{
    if (text.size() < suffix.size())
        return false;
    return text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

std::int32_t CountChar(const char* text, char c)
{
    if (text == nullptr)
        return 0;
    std::int32_t count = 0;
    for (; *text != '\0'; ++text)
        if (*text == c)
            ++count;
    return count;
}

const char* FindSubString(const char* text, const char* part)
{
    if (text == nullptr || part == nullptr || *part == '\0')
        return nullptr;
    return std::strstr(text, part);
}

std::string ByteToHex(std::uint8_t value)
{
    static const char digits[] = "0123456789ABCDEF";
    return std::string{digits[value >> 4], digits[value & 0x0F]};
}

std::string EscapeForURL(std::string_view text)
{
    std::string slashed(text);
    std::replace(slashed.begin(), slashed.end(), '\\', '/');
    // Scanning from the last character keeps every replacement's own "%" out
    // of the scan; building forwards gives the same text.
    std::string result;
    result.reserve(slashed.size() * 3);
    for (const char c : slashed) {
        const unsigned char byte = static_cast<unsigned char>(c);
        if (InEscapeSet(byte)) {
            result.push_back('%');
            result += ByteToHex(byte);
        } else {
            result.push_back(c);
        }
    }
    return result;
}

std::string GetValueAt(const TStrings* strings, std::int32_t index)
{
    PAVEX_PRE(strings != nullptr, "Assigned(AStrings)");
    PAVEX_PRE(index >= 0, "AIndex >= 0");
    PAVEX_PRE(index < strings->Count(), "AIndex < AStrings.Count");
    const std::string& line = strings->Get(index);
    const std::size_t equals = line.find('=');
    return equals == std::string::npos ? std::string() : line.substr(equals + 1);
}

bool TryStrToInt(std::string_view text, std::int32_t& value)
{
    std::size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t'))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) {
        negative = text[i] == '-';
        ++i;
    }
    int base = 10;
    if (i < text.size() && text[i] == '$') {
        base = 16;
        ++i;
    } else if (i + 1 < text.size() && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X')) {
        base = 16;
        i += 2;
    }
    if (i >= text.size())
        return false;
    std::int64_t result = 0;
    for (; i < text.size(); ++i) {
        const char c = text[i];
        int digit;
        if (c >= '0' && c <= '9')
            digit = c - '0';
        else if (base == 16 && c >= 'a' && c <= 'f')
            digit = c - 'a' + 10;
        else if (base == 16 && c >= 'A' && c <= 'F')
            digit = c - 'A' + 10;
        else
            return false;
        result = result * base + digit;
        // Hexadecimal may fill all 32 bits (as a bit pattern); decimal must
        // stay within the signed range.
        if (base == 16 ? result > 0xFFFFFFFFLL : result > 0x80000000LL)
            return false;
    }
    if (base == 16) {
        std::int32_t bits = static_cast<std::int32_t>(static_cast<std::uint32_t>(result));
        value = negative ? static_cast<std::int32_t>(0u - static_cast<std::uint32_t>(bits)) : bits;
        return true;
    }
    if (negative)
        result = -result;
    if (result > std::numeric_limits<std::int32_t>::max() || result < std::numeric_limits<std::int32_t>::min())
        return false;
    value = static_cast<std::int32_t>(result);
    return true;
}

std::int32_t StrToInt(std::string_view text)
{
    std::int32_t value = 0;
    if (!TryStrToInt(text, value))
        throw EConvertError(Format("'%.*s' is not a valid integer value", static_cast<int>(text.size()), text.data()));
    return value;
}

std::int32_t StrToIntDef(std::string_view text, std::int32_t defaultValue)
{
    std::int32_t value = defaultValue;
    return TryStrToInt(text, value) ? value : defaultValue;
}

} // namespace Pavex
