/*
 * Finds the charset an HTML page names for itself in a meta tag, and tells whether bytes can begin
 * UTF-8 text. The search works on a lower-case copy of the page's first bytes: it skips comments,
 * collects the attributes of one meta tag after another and turns the first charset declaration
 * into an ID. Names and values are views into that copy, so they hold only while it lives
 * unchanged. The UTF-8 check shares no state with the search.
 */
#include <VorskDetection/VorskCharsetDeclaration.h>

#include <VorskCharset/VorskConv.h>

#include <cstdint>
#include <string>

namespace VorskDetection {

namespace {

bool IsDeclarationBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f';
}

std::string_view TrimDeclaration(std::string_view value)
{
    const std::size_t first = value.find_first_not_of(" \t\n\r\f");
    if (first == std::string_view::npos)
        return {};
    const std::size_t last = value.find_last_not_of(" \t\n\r\f");
    return value.substr(first, last - first + 1);
}

// The attributes of the tag from `at` (just past its name) to its end, as
// (name, value) pairs handed to `visit`; `at` ends past the tag. A value
// cut by the end of the window ends the search.
template <class Visit>
bool ReadDeclarationAttributes(const std::string& head, std::size_t& at, Visit&& visit)
{
    const std::size_t size = head.size();
    for (;;) {
        // A slash counts as a blank between attributes, so the end of "<meta charset=x />" yields
        // no attribute of its own.
        while (at < size && (IsDeclarationBlank(head[at]) || head[at] == '/'))
            ++at;
        if (at >= size)
            return false;
        if (head[at] == '>') {
            ++at;
            return true;
        }
        const std::size_t nameStart = at;
        while (at < size && !IsDeclarationBlank(head[at]) && head[at] != '/' && head[at] != '>' && head[at] != '=')
            ++at;
        const std::string_view name(head.data() + nameStart, at - nameStart);
        while (at < size && IsDeclarationBlank(head[at]))
            ++at;
        std::string_view value;
        if (at < size && head[at] == '=') {
            ++at;
            while (at < size && IsDeclarationBlank(head[at]))
                ++at;
            if (at < size && (head[at] == '"' || head[at] == '\'')) {
                const char quote = head[at++];
                // A quoted value runs to the same quote character, so a '>' or a blank inside it
                // does not end the tag.
                const std::size_t close = head.find(quote, at);
                if (close == std::string::npos)
                    return false;
                value = std::string_view(head.data() + at, close - at);
                at = close + 1;
            } else {
                const std::size_t valueStart = at;
                // Unlike a name, an unquoted value may contain '/', which keeps content=text/html
                // in one piece.
                while (at < size && !IsDeclarationBlank(head[at]) && head[at] != '>')
                    ++at;
                value = std::string_view(head.data() + valueStart, at - valueStart);
            }
        }
        visit(name, value);
    }
}

// The charset named by a declaration's value; 0 for none we read.
Vorsk::CHARSET CharsetOfName(std::string_view name)
{
    name = TrimDeclaration(name);
    if (name.empty() || name.size() > 40)
        return Vorsk::CHARSET_UNSURE;
    // CP1252 has the same printable characters as Latin-1 and ASCII and adds others in 80 to 9F,
    // so these names are read as CP1252.
    if (name == "iso-8859-1" || name == "iso8859-1" || name == "latin1" || name == "l1" || name == "us-ascii" ||
        name == "ascii" || name == "iso_8859-1" || name == "cp819")
        return Vorsk::CHARSET_CP1252;
    const std::u16string wide(name.begin(), name.end());
    Vorsk::CHARSET charset = VorskCharset::Conv::CharsetID(wide);
    // A second try under the code page form of the name: "windows-1251" is looked up as "CP1251".
    if (charset == Vorsk::CHARSET_UNSUPPORTED && name.substr(0, 8) == "windows-")
        charset = VorskCharset::Conv::CharsetID(u"CP" + wide.substr(8));
    // UTF-16 is refused because the tag was found by comparing single bytes, which a UTF-16 page
    // would not have matched.
    if (charset == Vorsk::CHARSET_UNSUPPORTED || charset == Vorsk::CHARSET_UNSURE ||
        !VorskCharset::Conv::IsImplemented(charset) || VorskCharset::Conv::IsWCCS(charset) ||
        charset == Vorsk::CHARSET_UTF16)
        return Vorsk::CHARSET_UNSURE;
    return charset;
}

} // namespace

Vorsk::CHARSET DeclaredCharset(std::string_view page)
{
    // A copy, because the lower-casing below must not touch the caller's bytes. The comparisons
    // here and in CharsetOfName rely on lower case.
    std::string head(page.substr(0, DECLARED_CHARSET_WINDOW));
    for (char& c : head)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    std::size_t at = 0;
    while ((at = head.find('<', at)) != std::string::npos) {
        // Tags inside a comment do not count. A comment still open at the end of the window hides
        // everything after it, so the search stops.
        if (head.compare(at, 4, "<!--") == 0) {
            const std::size_t end = head.find("-->", at + 4);
            if (end == std::string::npos)
                return Vorsk::CHARSET_UNSURE;
            at = end + 3;
            continue;
        }
        // The byte after the name must be a separator, or "<metadata" would pass for a meta tag.
        if (head.compare(at, 5, "<meta") != 0 || at + 5 >= head.size() ||
            !(IsDeclarationBlank(head[at + 5]) || head[at + 5] == '/')) {
            ++at;
            continue;
        }
        at += 5;
        std::string_view charset;
        std::string_view content;
        bool contentType = false;
        bool hasCharset = false;
        // The attributes are gathered first and judged afterwards, so http-equiv and content may
        // come in either order. Of several charset attributes the first counts.
        const bool whole = ReadDeclarationAttributes(head, at, [&](std::string_view name, std::string_view value) {
            if (name == "charset" && !hasCharset) {
                charset = value;
                hasCharset = true;
            } else if (name == "http-equiv") {
                contentType = TrimDeclaration(value) == "content-type";
            } else if (name == "content") {
                content = value;
            }
        });
        // In a tag cut by the window even a charset already seen is dropped, since an unquoted
        // value may have lost its end.
        if (!whole)
            return Vorsk::CHARSET_UNSURE;
        // A charset attribute settles the search even when its name is unknown; later tags are not
        // consulted.
        if (hasCharset)
            return CharsetOfName(charset);
        if (contentType) {
            // For "text/html; charset=iso-8859-2" the word is found at 11, the rest from 18 is
            // "=iso-8859-2", and the name is what follows the equals sign. On a mismatch the
            // search goes on behind this tag, where `at` already stands.
            const std::size_t found = content.find("charset");
            if (found == std::string_view::npos)
                continue;
            std::string_view rest = TrimDeclaration(content.substr(found + 7));
            if (rest.empty() || rest.front() != '=')
                continue;
            rest = TrimDeclaration(rest.substr(1));
            if (!rest.empty() && (rest.front() == '"' || rest.front() == '\'')) {
                const char quote = rest.front();
                rest.remove_prefix(1);
                // Without a closing quote find gives npos, and substr then keeps the whole rest.
                rest = rest.substr(0, rest.find(quote));
            } else {
                rest = rest.substr(0, rest.find_first_of("; \t\n\r\f"));
            }
            return CharsetOfName(rest);
        }
    }
    return Vorsk::CHARSET_UNSURE;
}

// True for empty input and for plain ASCII as well, so a true result alone does not show that the
// text has any multi-byte character.
bool IsUtf8Start(std::string_view bytes)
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
        // C0 and C1 could only begin overlong forms and F5 to FF lie beyond the last code point;
        // they end in the last branch, as does a continuation byte without a lead.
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
            // The input may stop inside a character: E2 82 at the very end is accepted, while E2
            // 41 is refused below.
            if (at + i == end)
                return true;
            const std::uint8_t next = at[i];
            // Only the second byte has bounds that depend on the lead. ED A0 80, a surrogate,
            // fails because A0 is above 9F.
            if (next < (i == 1 ? low : 0x80) || next > (i == 1 ? high : 0xBF))
                return false;
        }
        at += length;
    }
    return true;
}

} // namespace VorskDetection
