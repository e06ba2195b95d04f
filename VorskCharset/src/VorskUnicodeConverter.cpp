#include <VorskCharset/VorskUnicodeConverter.h>

#include <VorskBase/VorskString.h>

#include <algorithm>
#include <istream>
#include <stdexcept>

namespace VorskCharset {

namespace {

constexpr char16_t CLOSING_CHARACTER = 0xFFFF;

bool IsHexDigit(char c)
{
    return Vorsk::HexDigitValue(static_cast<unsigned char>(c)) >= 0;
}

unsigned HexValue(char c)
{
    return static_cast<unsigned>(Vorsk::HexDigitValue(static_cast<unsigned char>(c)));
}

// Calls `take` with each hexadecimal number of the text; numbers are
// separated by anything that is not a hexadecimal digit. Only the low bits
// of a number matter to the callers, so long numbers simply wrap.
template <class Take>
void ForEachNumber(std::string_view text, Take take)
{
    std::size_t i = 0;
    while (i < text.size()) {
        if (!IsHexDigit(text[i])) {
            ++i;
            continue;
        }
        std::uint32_t value = 0;
        while (i < text.size() && IsHexDigit(text[i]))
            value = (value << 4) | HexValue(text[i++]);
        take(value);
    }
}

} // namespace

UnicodeConverter::UnicodeConverter() : m_Entries{{CLOSING_CHARACTER, {}}}, m_Min(CLOSING_CHARACTER) {}

UnicodeConverter::UnicodeConverter(std::istream& input) : UnicodeConverter()
{
    Init(input);
}

void UnicodeConverter::Init(std::istream& input)
{
    if (input.fail())
        throw std::invalid_argument("Could not load character map.");

    std::vector<Entry> entries;
    std::string line;
    while (std::getline(input, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        const std::size_t start = line.find_first_of("0123456789abcdefABCDEF#");
        if (start == std::string::npos || line[start] == '#')
            continue;
        const std::string_view text = std::string_view(line).substr(start);
        const std::size_t colon = text.find(':');
        if (colon == std::string_view::npos)
            continue;
        std::string replacement;
        ForEachNumber(text.substr(0, colon),
                      [&](std::uint32_t value) { replacement.push_back(static_cast<char>(value & 0xFF)); });
        ForEachNumber(text.substr(colon + 1), [&](std::uint32_t value) {
            entries.push_back({static_cast<char16_t>(value & 0xFFFF), replacement});
        });
    }

    // A character listed more than once keeps its longest replacement, and
    // of equally long ones the first listed: the stable sort keeps the line
    // order among equals, and the lookup takes the first entry.
    std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
        if (a.character != b.character)
            return a.character < b.character;
        return a.replacement.size() > b.replacement.size();
    });
    entries.push_back({CLOSING_CHARACTER, {}});
    m_Min = entries.front().character;
    m_Entries = std::move(entries);
}

bool UnicodeConverter::HasAConversion(char16_t c) const
{
    if (c < m_Min)
        return false;
    // The search runs over the entries before the closing one; it ends on
    // the closing entry for a character beyond them, which is how U+FFFF
    // itself answers true.
    const auto last = m_Entries.end() - 1;
    const auto found = std::lower_bound(m_Entries.begin(), last, c,
                                        [](const Entry& entry, char16_t value) { return entry.character < value; });
    return found->character == c;
}

const std::string& UnicodeConverter::Convert(char16_t c) const
{
    const auto last = m_Entries.end() - 1;
    const auto found = std::lower_bound(m_Entries.begin(), last, c,
                                        [](const Entry& entry, char16_t value) { return entry.character < value; });
    return found->character == c ? found->replacement : last->replacement;
}

} // namespace VorskCharset
