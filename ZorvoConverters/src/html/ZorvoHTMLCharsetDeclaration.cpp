/*
 * Decides from raw bytes, without a parser or charset conversion, whether a page names UTF-8 in a
 * meta tag and whether bytes can be the start of UTF-8 text. The first check scans a lowercased
 * copy of the page's head, with FindAttribute moving the scan's own position through each meta
 * tag. The second check is independent of it, and nothing is kept between calls.
 */
#include "ZorvoHTMLCharsetDeclaration.h"

#include <cstdint>
#include <string>

namespace ZorvoConvertersNS {

namespace {

bool IsTagBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f';
}

// The attributes of a tag from `at` (just past its name) to its end: the
// value of the first attribute named `wanted`, or nothing. `at` ends past
// the tag.
bool FindAttribute(const std::string& head, std::size_t& at, std::string_view wanted, std::string& value)
{
    const std::size_t size = head.size();
    // Each pass consumes at least one character: a stray '=' yields an empty name but is itself
    // skipped below, so a malformed tag cannot stall the loop.
    for (;;) {
        while (at < size && (IsTagBlank(head[at]) || head[at] == '/'))
            ++at;
        if (at >= size)
            return false;
        if (head[at] == '>') {
            ++at;
            return false;
        }
        const std::size_t nameStart = at;
        while (at < size && !IsTagBlank(head[at]) && head[at] != '/' && head[at] != '>' && head[at] != '=')
            ++at;
        const std::string_view name(head.data() + nameStart, at - nameStart);
        // Blanks may stand on both sides of the '='. Without an '=' the value stays empty and the
        // next pass starts at the next name.
        while (at < size && IsTagBlank(head[at]))
            ++at;
        std::string_view attributeValue;
        if (at < size && head[at] == '=') {
            ++at;
            while (at < size && IsTagBlank(head[at]))
                ++at;
            if (at < size && (head[at] == '"' || head[at] == '\'')) {
                const char quote = head[at++];
                const std::size_t close = head.find(quote, at);
                // A value cut by the end of the window is no value.
                if (close == std::string::npos) {
                    // From here the caller's next search for '<' finds nothing, which ends its
                    // scan.
                    at = size;
                    return false;
                }
                attributeValue = std::string_view(head.data() + at, close - at);
                at = close + 1;
            } else {
                const std::size_t valueStart = at;
                while (at < size && !IsTagBlank(head[at]) && head[at] != '>')
                    ++at;
                attributeValue = std::string_view(head.data() + valueStart, at - valueStart);
            }
        }
        if (name == wanted) {
            value.assign(attributeValue);
            return true;
        }
    }
}

} // namespace

bool DeclaresUtf8MetaCharset(std::string_view page)
{
    std::string head(page.substr(0, CHARSET_DECLARATION_WINDOW));
    // Lowercasing the copy once lets tag names, attribute names and values be compared directly,
    // independent of the locale.
    for (char& c : head)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    std::size_t at = 0;
    while ((at = head.find('<', at)) != std::string::npos) {
        if (head.compare(at, 4, "<!--") == 0) {
            // Searching past the opener keeps its own dashes from closing the comment.
            const std::size_t end = head.find("-->", at + 4);
            if (end == std::string::npos)
                return false;
            at = end + 3;
            continue;
        }
        // The name must end after "<meta": a longer name such as "metadata" is passed over, as is
        // a tag cut there by the window.
        if (head.compare(at, 5, "<meta") != 0 || at + 5 >= head.size() ||
            !(IsTagBlank(head[at + 5]) || head[at + 5] == '/')) {
            ++at;
            continue;
        }
        at += 5;
        std::string value;
        if (FindAttribute(head, at, "charset", value)) {
            const std::size_t first = value.find_first_not_of(" \t\n\r\f");
            const std::size_t last = value.find_last_not_of(" \t\n\r\f");
            // An empty or all-blank value has no first position, and substr would throw on npos.
            const std::string_view name =
                first == std::string::npos ? std::string_view() : std::string_view(value).substr(first, last - first + 1);
            return name == "utf-8" || name == "utf8";
        }
    }
    return false;
}

bool IsUtf8Prefix(std::string_view bytes)
{
    const auto* at = reinterpret_cast<const std::uint8_t*>(bytes.data());
    const auto* const end = at + bytes.size();
    while (at < end) {
        const std::uint8_t lead = *at;
        if (lead < 0x80) {
            ++at;
            continue;
        }
        std::size_t length;
        // The bounds of the second byte exclude overlong forms, surrogates
        // and code points past U+10FFFF.
        std::uint8_t low = 0x80;
        std::uint8_t high = 0xBF;
        // C0 and C1 could only begin overlong forms, so two-byte leads start at C2.
        if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
            if (lead == 0xE0)
                low = 0xA0;
            else if (lead == 0xED)
                high = 0x9F;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
            if (lead == 0xF0)
                low = 0x90;
            else if (lead == 0xF4)
                high = 0x8F;
        } else {
            return false;
        }
        for (std::size_t i = 1; i < length; ++i) {
            // The bytes before the cut have already been checked: a final E2 82 passes, while E2
            // 28 fails at its second byte.
            if (at + i == end)
                return true;
            const std::uint8_t next = at[i];
            if (next < (i == 1 ? low : 0x80) || next > (i == 1 ? high : 0xBF))
                return false;
        }
        at += length;
    }
    return true;
}

} // namespace ZorvoConvertersNS
