// Escaped forms, comparison, parent and child tests, and the resolution of
// references against an address.

#include "VorskURICharClass.h"
#include "VorskURINameBytes.h"

#include <VorskNetworkHelper/VorskURI.h>

#include <VorskBase/VorskString.h>
#include <VorskCharset/VorskConvert.h>

#include <Platform/Utf8.h>

#include <algorithm>

namespace VorskNetwork {

namespace {

using Detail::URICharClass;

// A component in `charset`: unchanged for the internal form, one unit per
// byte for every other charset, so that its bytes are escaped one by one.
std::u16string InCharset(const std::u16string& component, Vorsk::CHARSET charset)
{
    // The internal form keeps its 16-bit units, and ConvertUnsafeToEscape leaves those of 0x100
    // and above unescaped unless they stand for a file name's byte.
    if (charset == Vorsk::CHARSET_UCS2LE)
        return component;
    std::string bytes;
    VorskCharset::Conv::Convert(Vorsk::CHARSET_UCS2LE, charset, component, bytes);
    std::u16string units(bytes.size(), u'\0');
    // The step through unsigned char matters where char is signed: byte 0xE9 would otherwise widen
    // to 0xFFE9 and miss the c < 0x100 test that escapes it.
    std::transform(bytes.begin(), bytes.end(), units.begin(),
                   [](char b) { return static_cast<char16_t>(static_cast<unsigned char>(b)); });
    return units;
}

// Removes doubled slashes: every "//" loses one "/", so runs end as one.
void CollapseSlashes(std::u16string& path)
{
    // The search resumes at the same index, because the slash that moved up may start another
    // pair: "a///b" becomes "a//b", then "a/b".
    for (std::size_t at = path.find(u"//"); at != std::u16string::npos; at = path.find(u"//", at))
        path.erase(at, 1);
}

bool EqualFolded(const std::u16string& a, const std::u16string& b)
{
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](char16_t x, char16_t y) { return Vorsk::ToUpper(x) == Vorsk::ToUpper(y); });
}

bool StartsWithFolded(const std::u16string& text, const std::u16string& prefix)
{
    // The length test must come first, since std::equal reads prefix.size() units of the text
    // without a bound of its own.
    return text.size() >= prefix.size() && std::equal(prefix.begin(), prefix.end(), text.begin(), [](char16_t x, char16_t y) {
               return Vorsk::ToLower(x) == Vorsk::ToLower(y);
           });
}

} // namespace

// Escapes in place the units outside the allowed set. A "%" is escaped only if escapePercent is
// set and the set lacks it; ALL_URI_CHARS contains "%", so there it stays either way.
void URI::ConvertUnsafeToEscape(std::u16string& text, const URICharClass& allowed, bool escapePercent)
{
    static constexpr char16_t HEX[] = u"0123456789abcdef";
    auto next = [&](std::size_t from) {
        for (std::size_t i = from; i < text.size(); ++i)
            if (!allowed.Has(text[i]))
                return i;
        return std::u16string::npos;
    };
    for (std::size_t at = next(0); at != std::u16string::npos; at = next(at + 1)) {
        const char16_t c = text[at];
        // (The unit before is as it was: a high surrogate is never
        // escaped, so the second half of a pair is seen as such.)
        if (Platform::IsFileNameByteAt(text, at)) {
            // A file name's byte is written as its address writes it.
            std::u16string escape = std::u16string(1, c);
            Detail::WriteNameBytes(escape);
            text.replace(at, 1, escape);
            at += 2;
        } else if ((escapePercent || c != u'%') && c < 0x100) {
            // High half first, in lower case: a space (0x20) gives "%20" and U+00E9 gives "%e9".
            const char16_t digits[] = {HEX[c >> 4], HEX[c & 0xF]};
            text[at] = u'%';
            text.insert(at + 1, digits, 2);
            // Together with the loop's at + 1 this steps over the three units just written, so the
            // new "%" is not escaped again.
            at += 2;
        }
    }
}

// ---- Escaped and unescaped forms ----------------------------------------------

void URI::MakeEscapedURI(Vorsk::CHARSET charset, std::u16string& output) const
{
    // The order matters: name bytes are read back first, then the charset is applied, and only
    // then are units escaped. A literal "%" in a path becomes "%25", so decoding the result
    // restores it.
    auto appendEscaped = [&](const std::u16string& component, const URICharClass& allowed) {
        std::u16string escaped = component;
        // The escapes of a file name's bytes stay escapes of those bytes.
        if (m_SchemeType == SCHEME_FILE)
            Detail::ReadNameBytes(escaped);
        escaped = InCharset(escaped, charset);
        ConvertUnsafeToEscape(escaped, allowed, true);
        output.append(escaped);
    };
    output.clear();
    output.reserve(m_Text.size());
    output.append(InCharset(m_Scheme, charset)).push_back(u':');
    // An opaque part runs to the end of the parsed text, so a "?" and what follows are already in
    // it and nothing more is appended.
    if (!m_Opaque.empty()) {
        appendEscaped(m_Opaque, URICharClass::ALL_URI_CHARS);
        return;
    }
    output.append(u"//");
    if (!m_UserName.empty()) {
        appendEscaped(m_UserName, URICharClass::USERINFO_CHARS);
        if (!m_Password.empty()) {
            output.push_back(u':');
            appendEscaped(m_Password, URICharClass::USERINFO_CHARS);
        }
        output.push_back(u'@');
    }
    if (!m_Server.empty()) {
        output.append(InCharset(m_Server, charset));
        if (!m_PortText.empty())
            output.append(1, u':').append(InCharset(m_PortText, charset));
    }
    if (m_Path.empty() || m_Path == u"/") {
        output.push_back(u'/');
    } else {
        if (m_Path[0] != u'/')
            output.push_back(u'/');
        appendEscaped(m_Path, URICharClass::PATH_CHARS);
    }
    if (!m_Query.empty()) {
        output.push_back(u'?');
        appendEscaped(m_Query, URICharClass::URIC_CHARS);
    }
}

std::u16string URI::GetEscapedURI() const
{
    std::u16string output;
    MakeEscapedURI(Vorsk::CHARSET_UCS2LE, output);
    return output;
}

void URI::GetEscapedURI(std::u16string& output) const { MakeEscapedURI(Vorsk::CHARSET_UCS2LE, output); }

void URI::GetEscapedURI(std::string& output, Vorsk::CHARSET charset) const
{
    output.clear();
    // Escaping is finished on the internal form before the conversion, so the charset does not
    // affect which units are escaped.
    VorskCharset::Conv::Convert(Vorsk::CHARSET_UCS2LE, charset, GetEscapedURI(), output);
}

void URI::GetUnescapedURI(std::u16string& output) const { output = m_UnescapedURI; }

void URI::GetUnescapedURI(std::string& output, Vorsk::CHARSET charset) const
{
    output.clear();
    VorskCharset::Conv::Convert(Vorsk::CHARSET_UCS2LE, charset, m_UnescapedURI, output);
}

std::u16string URI::EscapedPath() const
{
    std::u16string path = m_Path;
    // Unlike in MakeEscapedURI, a "%" passes unchanged: "a b%41" gives "a%20b%41".
    ConvertUnsafeToEscape(path, URICharClass::PATH_CHARS, false);
    return path;
}

std::u16string URI::EscapedQuery() const
{
    std::u16string query = m_Query;
    ConvertUnsafeToEscape(query, URICharClass::URIC_CHARS, false);
    return query;
}

// ---- Comparison -------------------------------------------------------------------

bool URI::operator==(const URI& other) const
{
    // Ports compare as numbers, so "h:8080" and "h:08080" agree. The server ignores case even when
    // the address is case-sensitive.
    if (m_SchemeType != other.m_SchemeType || !EqualFolded(m_Server, other.m_Server) || Port() != other.Port())
        return false;
    // The flag of the left operand decides, here and in operator<; objects sorted together need
    // the same setting for a consistent order.
    if (m_CaseSensitive)
        return m_Path == other.m_Path && m_Query == other.m_Query;
    return EqualFolded(m_Path, other.m_Path) && EqualFolded(m_Query, other.m_Query);
}

bool URI::operator<(const URI& other) const
{
    const std::u16string& a = m_UnescapedURI;
    const std::u16string& b = other.m_UnescapedURI;
    if (m_CaseSensitive)
        return a < b;
    // One fold for the walk and the decision: the order is that of the
    // folded texts, a strict weak ordering.
    const std::size_t common = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < common; ++i) {
        const char16_t x = Vorsk::ToUpper(a[i]);
        const char16_t y = Vorsk::ToUpper(b[i]);
        if (x != y)
            return x < y;
    }
    return a.size() < b.size();
}

bool URI::IsChild(const URI& child) const
{
    if (m_Scheme != child.m_Scheme || m_Server != child.m_Server || Port() != child.Port())
        return false;
    // An address is not its own child. The strict length test also keeps the index in the final
    // check within the child's path.
    if (child.m_Path.size() <= m_Path.size())
        return false;
    const bool prefix = child.m_CaseSensitive ? child.m_Path.compare(0, m_Path.size(), m_Path) == 0
                                              : StartsWithFolded(child.m_Path, m_Path);
    if (!prefix)
        return false;
    // The match must end at a segment border: "/a" is a parent of "/a/b" but not of "/ab", while
    // "/a/" already ends at one.
    return child.m_Path[m_Path.size()] == u'/' || (!m_Path.empty() && m_Path.back() == u'/');
}

bool URI::IsParent(const URI& parent) const { return parent.IsChild(*this); }

// ---- Combination ------------------------------------------------------------------

void URI::Combine(std::u16string& output, const std::u16string& reference, bool alreadyUnescaped) const
{
    output.reserve(m_Text.size() + reference.size());
    // The reference is copied before output is assigned, so the two may be the same string.
    std::u16string x = reference;
    if (!alreadyUnescaped)
        ConvertEscapeToUnsafe(x);
    output = m_Scheme;

    const SCHEME_TYPE referenceType = GetSchemeType(x);
    if (referenceType >= 0) {
        // An absolute reference replaces the address.
        output = x;
        if (referenceType != SCHEME_MAPI)
            std::replace(output.begin(), output.end(), u'\\', u'/');
        RemoveInvalidCaracters(output);
        return;
    }

    // A relative reference; unknown scheme names ("tel:1", "news:a.b") are
    // read as paths.
    if (m_SchemeType != SCHEME_MAPI)
        std::replace(x.begin(), x.end(), u'\\', u'/');
    // A reference with its own authority takes only the scheme from this address.
    if (x.starts_with(u"//")) {
        output.append(1, u':').append(x);
    } else if (x.starts_with(u'#')) {
        output = m_UnescapedURI;
        if (x.size() > 1)
            output.append(x);
    } else if (x.starts_with(u'?')) {
        output = m_UnescapedURI;
        if (!m_Query.empty())
            output.erase(output.size() - m_Query.size() - 1);
        if (x.size() > 1)
            output.append(x);
    } else {
        // A path with a leading slash starts afresh; another replaces what follows the last slash,
        // so "c" against "/a/b" gives "/a/c".
        std::u16string base = x.starts_with(u'/') ? std::u16string() : m_Path;
        const std::size_t lastSlash = base.rfind(u'/');
        if (lastSlash != std::u16string::npos)
            base.erase(lastSlash + 1);
        // Query and fragment are set aside so that slashes and dots in them are not cleaned as
        // path segments.
        const std::size_t tail = x.find_first_of(u"#?");
        base.append(x, 0, tail);
        RemoveInvalidCaracters(base);
        // Slashes must collapse before ".." is resolved, or the empty segment would be the one
        // removed: "/a//../b" would give "/a/b" instead of "/b".
        CollapseSlashes(base);
        CleanPath(base);

        if (!m_Scheme.empty())
            output.push_back(u':');
        output.append(u"//");
        if (m_Opaque.empty())
            output.append(m_Authority);
        if (!base.empty() && base[0] != u'/')
            output.push_back(u'/');
        output.append(base);
        if (tail != std::u16string::npos)
            output.append(x, tail);
        // The fragment of a path reference is dropped, and a "?" left alone.
        const std::size_t hash = output.rfind(u'#');
        if (hash != std::u16string::npos) {
            output.erase(hash);
            if (output.ends_with(u'?'))
                output.pop_back();
        }
    }
    RemoveInvalidCaracters(output);
}

void URI::CombineUnescaped(const std::u16string& reference, std::u16string& output, bool alreadyUnescaped) const
{
    // If the parse below throws, output is left holding the combined, unparsed text.
    Combine(output, reference, alreadyUnescaped);
    // Parsing decodes the combined text's escapes once more.
    output = URI(output, false, true).m_UnescapedURI;
}

void URI::CombineUnescaped(const std::string& reference, Vorsk::CHARSET charset, std::u16string& output,
                           bool alreadyUnescaped) const
{
    std::u16string wide;
    // Conversion comes before the escapes are decoded, so "%e9" in the reference becomes U+00E9
    // whatever the charset.
    VorskCharset::Conv::Convert(charset, Vorsk::CHARSET_UCS2LE, reference, wide);
    CombineUnescaped(wide, output, alreadyUnescaped);
}

void URI::CombineEscaped(const std::u16string& reference, std::u16string& output, bool alreadyUnescaped) const
{
    Combine(output, reference, alreadyUnescaped);
    const URI combined(output, false, true);
    // MakeEscapedURI clears output before it reads the parts, so output must not be a member of
    // the address being written.
    combined.MakeEscapedURI(Vorsk::CHARSET_UCS2LE, output);
}

void URI::CombineEscaped(const std::string& reference, Vorsk::CHARSET charset, std::u16string& output,
                         bool alreadyUnescaped) const
{
    std::u16string wide;
    VorskCharset::Conv::Convert(charset, Vorsk::CHARSET_UCS2LE, reference, wide);
    CombineEscaped(wide, output, alreadyUnescaped);
}

void URI::CombineInPlace(const std::u16string& reference, bool alreadyUnescaped)
{
    std::u16string text;
    Combine(text, reference, alreadyUnescaped);
    m_Text = std::move(text);
    // The parse assigns some parts only when it finds them; without this, an old query would
    // survive a reference that has none.
    ClearParts();
    // If this throws, the object keeps the new text and the parts read so far, not its former
    // address.
    ParseURI();
}

void URI::CombineInPlace(const std::string& reference, Vorsk::CHARSET charset, bool alreadyUnescaped)
{
    std::u16string wide;
    VorskCharset::Conv::Convert(charset, Vorsk::CHARSET_UCS2LE, reference, wide);
    CombineInPlace(wide, alreadyUnescaped);
}

} // namespace VorskNetwork
