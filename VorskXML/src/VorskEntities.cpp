/*
 * Replaces markup characters by entity references and turns references back into characters, one
 * UTF-16 unit at a time. Both directions append to the output they are given and do not clear it,
 * so a caller can build up a longer text. Escaping looks at each unit by itself; unescaping jumps
 * from one '&' to the next and copies the stretches between them whole. Flags choose whether input
 * that does not fit is kept, refused or, when unescaping, thrown as an exception.
 */
#include <VorskXML/VorskEntities.h>

#include <VorskXML/VorskXMLExceptions.h>
#include <VorskXML/VorskXMLMessageIds.h>

#include <VorskBase/VorskString.h>

#include <cstdint>
#include <optional>

namespace VorskXML {

namespace EntitiesDetail {

const std::u16string LT = u"&lt;";
const std::u16string GT = u"&gt;";
const std::u16string AMP = u"&amp;";
const std::u16string QUOT = u"&quot;";
const std::u16string APOS = u"&apos;";

// Characters XML character data may hold, tested per UTF-16 unit.
bool IsAllowed(char16_t c)
{
    return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0xFFFD);
}

int DigitValue(char16_t c, int base)
{
    int value = -1;
    if (c >= u'0' && c <= u'9')
        value = c - u'0';
    else if (c >= u'a' && c <= u'f')
        value = c - u'a' + 10;
    else if (c >= u'A' && c <= u'F')
        value = c - u'A' + 10;
    // A digit too large for the base counts as no digit: 'a' is 10 in base 16 but -1 in base 10.
    return value < base ? value : -1;
}

// The value of a numeric reference's digits as an integer extraction
// reads it: an optional sign, then digits up to the first other unit;
// nothing readable gives 0. The names are at most 6 units long, so the
// value cannot overflow.
std::int32_t ReadNumber(const std::u16string& digits, std::size_t start, int base)
{
    std::size_t i = start;
    bool negative = false;
    if (i < digits.size() && (digits[i] == u'+' || digits[i] == u'-')) {
        negative = digits[i] == u'-';
        ++i;
    }
    std::int32_t value = 0;
    for (; i < digits.size(); ++i) {
        const int digit = DigitValue(digits[i], base);
        if (digit < 0)
            break;
        // With at most 6 units in a name, the largest results are 99999 from "#99999" and 65535
        // from "#xffff", so the range check in Resolve matters for decimal references.
        value = value * base + digit;
    }
    return negative ? -value : value;
}

// The character a lower-cased reference name stands for, if any.
std::optional<char16_t> Resolve(const std::u16string& name)
{
    if (name == u"lt")
        return u'<';
    if (name == u"gt")
        return u'>';
    if (name == u"amp")
        return u'&';
    if (name == u"quot")
        return u'"';
    if (name == u"apos")
        return u'\'';
    if (name.empty() || name[0] != u'#')
        return std::nullopt;
    const bool hex = name.size() >= 3 && name[1] == u'x';
    const std::int32_t value = hex ? ReadNumber(name, 2, 16) : ReadNumber(name, 1, 10);
    // A negative value names no character.
    if (value < 0 || value > 0xFFFF)
        return std::nullopt;
    return static_cast<char16_t>(value);
}

} // namespace EntitiesDetail

bool Entities::Escape(const std::u16string& input, std::u16string& output, bool escapeQuotes,
                      bool encodeInvalidCharacters)
{
    using namespace EntitiesDetail;
    // A guess of 5 percent growth that saves reallocations; a text with more to escape still fits,
    // as the string grows by itself.
    output.reserve(output.size() + static_cast<std::size_t>(static_cast<double>(input.size()) * 1.05));
    for (const char16_t c : input) {
        switch (c) {
        case u'&':
            output += AMP;
            // Goes on with the next character of the loop, past the test for allowed characters
            // below the switch.
            continue;
        case u'<':
            output += LT;
            continue;
        case u'>':
            output += GT;
            continue;
        case u'"':
            if (escapeQuotes)
                output += QUOT;
            else
                output += c;
            continue;
        case u'\'':
            if (escapeQuotes)
                output += APOS;
            else
                output += c;
            continue;
        default:
            break;
        }
        if (IsAllowed(c)) {
            output += c;
        } else if (encodeInvalidCharacters) {
            // The number is written in decimal: U+0001 becomes "&#1;", which Unescape reads back.
            output += u"&#";
            const std::string digits = std::to_string(static_cast<unsigned>(c));
            output.append(digits.begin(), digits.end());
            output += u';';
        } else {
            // What was escaped before this character stays in the output.
            return false;
        }
    }
    return true;
}

bool Entities::Unescape(const std::u16string& input, std::u16string& output, bool throwOnBadEntity,
                        bool failOnBadEntity)
{
    constexpr std::size_t NONE = std::u16string::npos;
    output.reserve(output.size() + input.size());
    std::size_t last = 0;
    std::size_t pos = input.find(u'&');
    while (pos != NONE) {
        // `last` marks the first unit not yet copied. It now rests on the '&', so whatever happens
        // to the entity, its text can still be copied as it stands.
        output.append(input, last, pos - last);
        last = pos;
        const std::size_t stop = input.find_first_of(u"&;", pos + 1);
        bool bad = stop == NONE;
        if (!bad && input[stop] == u'&') {
            // In "a & b &lt;" the first '&' at 2 meets the next at 6 before any ';'. The next
            // round copies units 2 to 5 and resolves "lt", giving "a & b <". This way out comes
            // before the throw, so `throwOnBadEntity` does not apply to it.
            if (!failOnBadEntity) {
                // The lone '&' and the text after it are copied as they stand.
                pos = stop;
                continue;
            }
            bad = true;
        }
        if (!bad) {
            const std::size_t length = stop - pos - 1;
            // The shortest names, such as "lt", have 2 units and the longest, such as "#65535",
            // have 6. The limit also keeps ReadNumber from overflowing.
            bad = length < 2 || length > 6;
            if (!bad) {
                const std::u16string name = Vorsk::ToLower(input.substr(pos + 1, length));
                if (const auto character = EntitiesDetail::Resolve(name)) {
                    output += *character;
                    // The search resumes behind the ';', so a character just produced is not read
                    // again: "&amp;lt;" gives "&lt;" and not '<'.
                    last = stop + 1;
                    pos = input.find(u'&', last);
                    continue;
                }
                bad = true;
            }
        }
        // A bad entity.
        if (throwOnBadEntity)
            throw XMLEntitiesInvalidInputStringException(
                Vorsk::MakeMessage(XMLMessages::MODULE, XMLMessages::INVALID_UNESCAPE_INPUT, "VorskXMLEntities", 231,
                                   static_cast<std::uint64_t>(pos)));
        if (failOnBadEntity)
            return false;
        // Without a ';' there is no end to step past, and `stop + 1` would wrap to 0. The append
        // after the loop copies the rest from the '&' on.
        if (stop == NONE)
            break;
        // An unknown entity is kept whole, its ';' included.
        output.append(input, pos, stop + 1 - pos);
        last = stop + 1;
        pos = input.find(u'&', last);
    }
    output.append(input, last, NONE);
    return true;
}

} // namespace VorskXML
