#include "ActiveContentFilter.h"

#include <VorskNetworkHelper/VorskNetworkExceptions.h>
#include <VorskNetworkHelper/VorskURI.h>
#include <VorskParser/VorskHtmlEntities.h>

#include <algorithm>
#include <array>
#include <string_view>

namespace Tolvan {

namespace ActiveContentDetail {

using namespace std::string_view_literals;

// Elements that go with every tag of theirs.
constexpr std::array DROPPED_ELEMENTS{u"script"sv, u"iframe"sv, u"frame"sv, u"object"sv,
                                      u"embed"sv,  u"applet"sv, u"base"sv};

// Attributes whose value is an address.
constexpr std::array ADDRESS_ATTRIBUTES{
    u"href"sv,     u"src"sv,      u"action"sv,  u"formaction"sv, u"background"sv, u"poster"sv,
    u"cite"sv,     u"longdesc"sv, u"lowsrc"sv,  u"dynsrc"sv,     u"usemap"sv,     u"data"sv,
    u"codebase"sv, u"xlink:href"sv, u"manifest"sv, u"ping"sv,    u"icon"sv,       u"profile"sv,
    u"archive"sv,  u"classid"sv};

// Where an image is shown: the attributes a "data:" image may stay in.
constexpr std::array IMAGE_ATTRIBUTES{u"src"sv, u"lowsrc"sv, u"dynsrc"sv, u"background"sv, u"poster"sv,
                                      u"srcset"sv};
constexpr std::array IMAGE_ELEMENTS{u"img"sv,   u"image"sv, u"input"sv, u"source"sv, u"picture"sv, u"video"sv,
                                    u"body"sv,  u"table"sv, u"td"sv,    u"th"sv,     u"tr"sv};

// The schemes an address of the rendering may have.
constexpr std::array SCHEMES{u"http"sv, u"https"sv, u"ftp"sv,  u"file"sv, u"mailto"sv,
                             u"news"sv, u"nntp"sv,  u"irc"sv,  u"tel"sv};

// Addresses that run what follows them.
constexpr std::array RUNNING_SCHEMES{u"javascript:"sv, u"vbscript:"sv, u"livescript:"sv};

template <std::size_t N>
bool Holds(const std::array<std::u16string_view, N>& list, std::u16string_view item)
{
    return std::find(list.begin(), list.end(), item) != list.end();
}

bool IsAsciiLetter(char16_t c)
{
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
}

bool IsAsciiDigit(char16_t c)
{
    return c >= u'0' && c <= u'9';
}

// A name the rendering writes as it is: a letter, then letters, digits and
// "-", "_", ".", ":".
bool IsPlainName(const std::u16string& name)
{
    if (name.empty() || !IsAsciiLetter(name[0]))
        return false;
    return std::all_of(name.begin(), name.end(), [](char16_t c) {
        return IsAsciiLetter(c) || IsAsciiDigit(c) || c == u'-' || c == u'_' || c == u'.' || c == u':';
    });
}

// What a browser makes of an address: references decoded, white space and
// control characters dropped (a browser drops them around it, and tabs
// and line ends inside it), lower case.
void Squeezed(const std::u16string& value, std::u16string& decoded)
{
    decoded.clear();
    // Most values hold no reference: they are read as they are.
    thread_local std::u16string unescaped;
    const std::u16string* text = &value;
    if (value.find(u'&') != std::u16string::npos) {
        unescaped.clear();
        VorskParser::HtmlEntities::GetInstance()->Unescape(value, unescaped);
        text = &unescaped;
    }
    for (char16_t c : *text) {
        if (c <= u' ' || (c >= 0x7F && c <= 0x9F) || c == 0x00A0 || c == 0xFEFF)
            continue;
        decoded.push_back(c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c - u'A' + u'a') : c);
    }
}

bool HoldsRunningAddress(const std::u16string& squeezed)
{
    for (std::u16string_view scheme : RUNNING_SCHEMES) {
        // The scheme, or its name before a reference the table could not
        // read ("javascript&colon;").
        const std::u16string_view name = scheme.substr(0, scheme.size() - 1);
        for (std::size_t at = squeezed.find(name); at != std::u16string::npos; at = squeezed.find(name, at + 1)) {
            const std::size_t after = at + name.size();
            if (after < squeezed.size() && (squeezed[after] == u':' || squeezed[after] == u'&'))
                return true;
        }
    }
    return false;
}

// The value written between quotation marks: those, "<" and ">" as
// references (the value keeps its own references).
void AppendValue(const std::u16string& value, std::u16string& out)
{
    out += u'"';
    for (char16_t c : value) {
        switch (c) {
        case u'"': out += u"&quot;"; break;
        case u'<': out += u"&lt;"; break;
        case u'>': out += u"&gt;"; break;
        default: out += c;
        }
    }
    out += u'"';
}

void EscapeLessThan(std::u16string& text)
{
    for (std::size_t at = text.find(u'<'); at != std::u16string::npos; at = text.find(u'<', at + 4))
        text.replace(at, 1, u"&lt;");
}

// Walks the attribute text ParseTag normalised: ` key="value"` or
// ` key='value'` pairs, in the page's order.
template <class Take>
void ForEachAttribute(const std::u16string& attributes, std::u16string& key, std::u16string& value, Take&& take)
{
    std::size_t p = 0;
    const std::size_t size = attributes.size();
    while (p < size) {
        while (p < size && attributes[p] == u' ')
            ++p;
        const std::size_t keyStart = p;
        while (p < size && attributes[p] != u'=')
            ++p;
        if (p + 1 >= size)
            return;
        key.assign(attributes, keyStart, p - keyStart);
        const char16_t quote = attributes[p + 1];
        const std::size_t valueEnd = attributes.find(quote, p + 2);
        if (valueEnd == std::u16string::npos)
            return;
        value.assign(attributes, p + 2, valueEnd - p - 2);
        p = valueEnd + 1;
        take(key, value);
    }
}

// Whether a normalised attribute text holds nothing to look at: no value
// with ":", "&", "<", ">" or a quotation mark (written between
// apostrophes), no key that starts with "on" or is "attributename" or
// "srcset", and, with a base (`addresses`), no address to resolve. One
// pass over the text: most tags of most pages are so.
bool PlainAttributes(const std::u16string& attributes, bool addresses)
{
    const std::u16string_view text(attributes);
    std::size_t p = 0;
    while (p < text.size()) {
        while (p < text.size() && text[p] == u' ')
            ++p;
        const std::size_t equals = text.find(u'=', p);
        if (equals == std::u16string_view::npos || equals + 1 >= text.size())
            return true;
        const std::u16string_view key = text.substr(p, equals - p);
        if (key.starts_with(u"on") || key == u"attributename" || key == u"srcset" ||
            (addresses && Holds(ADDRESS_ATTRIBUTES, key)))
            return false;
        const char16_t quote = text[equals + 1];
        if (quote != u'"')
            return false;
        const std::size_t end = text.find(quote, equals + 2);
        if (end == std::u16string_view::npos)
            return true;
        for (std::size_t i = equals + 2; i < end; ++i) {
            const char16_t c = text[i];
            if (c == u':' || c == u'&' || c == u'<' || c == u'>')
                return false;
        }
        p = end + 1;
    }
    return true;
}

// A META element that reloads the page or sends the browser elsewhere.
bool IsRefresh(const std::u16string& key, const std::u16string& value)
{
    if (key != u"http-equiv")
        return false;
    std::u16string squeezed;
    Squeezed(value, squeezed);
    return squeezed == u"refresh";
}

// Whether a declaration is one a browser ends where the tokenizer did: no
// "<" after its first character and no ">" before its last.
bool IsPlainDeclaration(const std::u16string& text)
{
    return text.size() >= 3 && text.find(u'<', 1) == std::u16string::npos && text.find(u'>') == text.size() - 1;
}

const std::u16string EMPTY_NAME;

} // namespace ActiveContentDetail

using namespace ActiveContentDetail;

ActiveContentFilter::ActiveContentFilter() : m_TagParser(Vorsk::CHARSET_UCS2LE) {}

ActiveContentFilter::~ActiveContentFilter() = default;

const std::u16string* ActiveContentFilter::Pass(VorskParser::ElementType type, const std::u16string& text,
                                                bool plainText, TagName& tag)
{
    tag.name = &EMPTY_NAME;
    tag.endTag = false;
    switch (type) {
    case VorskParser::ElementTag:
        return PassTag(text, tag);
    case VorskParser::ElementText:
        if (m_InScript)
            return nullptr;
        return plainText ? &text : WithoutLessThan(text);
    case VorskParser::ElementRawText:
        // A style's text; a script's goes with it.
        if (m_InScript)
            return nullptr;
        return WithoutLessThan(text);
    case VorskParser::ElementComment:
    case VorskParser::ElementServerSection:
    case VorskParser::ElementMarkedSection:
        return nullptr;
    }
    return nullptr;
}

const std::u16string* ActiveContentFilter::WithoutLessThan(const std::u16string& text)
{
    if (text.find(u'<') == std::u16string::npos)
        return &text;
    m_Rebuilt = text;
    EscapeLessThan(m_Rebuilt);
    return &m_Rebuilt;
}

const std::u16string* ActiveContentFilter::PassTag(const std::u16string& text, TagName& tag)
{
    bool endTag = false;
    bool emptyTag = false;
    m_TagParser.ParseTag(text, m_Name, m_Attributes, endTag, emptyTag);
    if (m_InScript) {
        // Only the script's end ends it, as a browser reads it.
        if (endTag && m_Name == u"script")
            m_InScript = false;
        return nullptr;
    }
    if (!m_Name.empty() && m_Name[0] == u'!') {
        // A DOCTYPE stays when a browser ends it where it ends here;
        // comments and other declarations go.
        return m_Name == u"!doctype" && IsPlainDeclaration(text) ? &text : nullptr;
    }
    if (!IsPlainName(m_Name))
        return nullptr;
    if (Holds(DROPPED_ELEMENTS, m_Name)) {
        if (m_Name == u"script" && !endTag && !emptyTag)
            m_InScript = true;
        if (m_Name == u"base" && !endTag)
            TakeBase(m_Attributes);
        return nullptr;
    }
    m_Rebuilt.assign(endTag ? u"</" : u"<");
    m_Rebuilt += m_Name;
    bool refresh = false;
    if (!endTag && !m_Attributes.empty()) {
        // The normalised attributes are the tag's own when every one stays
        // as it is and is written between quotation marks without "<" or
        // ">": the usual case, written in one piece, and plain to see
        // (PlainAttributes; a META element is always read: it may refresh).
        bool asNormalised = m_Name != u"meta" && PlainAttributes(m_Attributes, m_Base != nullptr);
        if (!asNormalised) {
            asNormalised = true;
            ForEachAttribute(m_Attributes, m_Key, m_Value, [&](const std::u16string& key, std::u16string& value) {
                if (m_Name == u"meta" && IsRefresh(key, value))
                    refresh = true;
                const std::size_t before = value.size();
                asNormalised = asNormalised && KeepAttribute(m_Name, key, value) && value.size() == before &&
                               value.find_first_of(u"<>\"") == std::u16string::npos;
            });
        }
        if (asNormalised) {
            m_Rebuilt += m_Attributes;
        } else {
            ForEachAttribute(m_Attributes, m_Key, m_Value, [&](const std::u16string& key, std::u16string& value) {
                if (!KeepAttribute(m_Name, key, value))
                    return;
                m_Rebuilt += u' ';
                m_Rebuilt += key;
                m_Rebuilt += u'=';
                AppendValue(value, m_Rebuilt);
            });
        }
    }
    if (refresh)
        return nullptr;
    m_Rebuilt += emptyTag ? u"/>" : u">";
    tag.name = &m_Name;
    tag.endTag = endTag;
    return &m_Rebuilt;
}

bool ActiveContentFilter::KeepAttribute(const std::u16string& element, const std::u16string& key, std::u16string& value)
{
    // Event handlers, and names a browser might read otherwise.
    if (!IsPlainName(key) || (key.size() >= 2 && key[0] == u'o' && key[1] == u'n'))
        return false;
    // Without ":" or a reference a value names no scheme, and is resolved
    // only where there is a base.
    const bool schemeless = value.find_first_of(u":&") == std::u16string::npos;
    if (schemeless && key != u"attributename" && key != u"srcset") {
        if (m_Base && key != u"usemap" && Holds(ADDRESS_ATTRIBUTES, key))
            Resolve(value);
        return true;
    }
    Squeezed(value, m_Decoded);
    if (HoldsRunningAddress(m_Decoded))
        return false;
    // An animation that would write an event handler or an address.
    if (key == u"attributename" && (m_Decoded.starts_with(u"on") || m_Decoded.ends_with(u"href")))
        return false;
    if (key == u"srcset") {
        // Candidates "address [descriptor]", separated by commas.
        std::u16string kept;
        std::size_t start = 0;
        while (start <= value.size()) {
            std::size_t comma = value.find(u',', start);
            if (comma == std::u16string::npos)
                comma = value.size();
            std::u16string candidate = value.substr(start, comma - start);
            const std::size_t first = candidate.find_first_not_of(u" \t\n\r\f");
            if (first != std::u16string::npos) {
                const std::size_t end = candidate.find_first_of(u" \t\n\r\f", first);
                std::u16string address = candidate.substr(first, end == std::u16string::npos ? end : end - first);
                const std::u16string descriptor = end == std::u16string::npos ? u"" : candidate.substr(end);
                Squeezed(address, m_Decoded);
                if (!SafeAddress(element, key, m_Decoded))
                    return false;
                Resolve(address);
                kept += (kept.empty() ? u"" : u", ") + address + descriptor;
            }
            start = comma + 1;
        }
        value = kept;
        return true;
    }
    if (!Holds(ADDRESS_ATTRIBUTES, key))
        return true;
    if (!SafeAddress(element, key, m_Decoded))
        return false;
    // A map is named by its fragment within the page.
    if (key != u"usemap")
        Resolve(value);
    return true;
}

bool ActiveContentFilter::SafeAddress(const std::u16string& element, const std::u16string& key,
                                      const std::u16string& decoded) const
{
    // The scheme: what comes before the first ":" when it is made of a
    // scheme's characters; before the first "/", "?" or "#" a reference
    // the table could not read might stand for the ":" itself.
    const std::size_t colon = decoded.find(u':');
    const std::size_t pathStart = decoded.find_first_of(u"/?#");
    const std::size_t ampersand = decoded.find(u'&');
    const bool hiddenScheme = ampersand != std::u16string::npos && (pathStart == std::u16string::npos || ampersand < pathStart);
    if (colon == std::u16string::npos || (pathStart != std::u16string::npos && colon > pathStart))
        return !hiddenScheme;
    const std::u16string_view scheme = std::u16string_view(decoded).substr(0, colon);
    const bool schemeLike = !scheme.empty() && IsAsciiLetter(scheme[0]) &&
                            std::all_of(scheme.begin(), scheme.end(), [](char16_t c) {
                                return IsAsciiLetter(c) || IsAsciiDigit(c) || c == u'+' || c == u'-' || c == u'.';
                            });
    if (!schemeLike)
        return !hiddenScheme;
    if (scheme == u"data")
        return Holds(IMAGE_ATTRIBUTES, key) && Holds(IMAGE_ELEMENTS, element) &&
               decoded.compare(colon + 1, 6, u"image/") == 0;
    return Holds(SCHEMES, scheme);
}

void ActiveContentFilter::Resolve(std::u16string& value) const
{
    if (!m_Base || value.empty())
        return;
    // A page names the same addresses again and again.
    const auto known = m_Resolved.find(value);
    if (known != m_Resolved.end()) {
        value = known->second;
        return;
    }
    const std::u16string given = value;
    ResolveAgainstBase(value);
    if (m_Resolved.size() < RESOLVED_KEPT)
        m_Resolved.emplace(given, value);
}

void ActiveContentFilter::ResolveAgainstBase(std::u16string& value) const
{
    // References are decoded for the base's parser, and the result is a
    // value again.
    std::u16string reference;
    VorskParser::HtmlEntities::GetInstance()->Unescape(value, reference);
    if (VorskNetwork::URI::GetSchemeType(reference) != VorskNetwork::URI::SCHEME_NONE)
        return;
    // The address's own fragment is kept: the resolution drops it.
    std::u16string fragment;
    const std::size_t hash = reference.find(u'#');
    if (hash != std::u16string::npos && hash != 0) {
        fragment = reference.substr(hash);
        reference.erase(hash);
    }
    std::u16string resolved;
    try {
        m_Base->Combine(resolved, reference, true);
    } catch (const VorskNetwork::NetworkException&) {
        return;
    }
    resolved += fragment;
    value.clear();
    VorskParser::HtmlEntities::GetInstance()->Escape(resolved, value, true, false);
}

void ActiveContentFilter::TakeBase(const std::u16string& attributes)
{
    // The first base element with an address sets the base, as in a browser.
    if (m_BaseSeen)
        return;
    std::u16string key;
    std::u16string value;
    ForEachAttribute(attributes, key, value, [&](const std::u16string& key, const std::u16string& value) {
        if (m_BaseSeen || key != u"href")
            return;
        m_BaseSeen = true;
        std::u16string address;
        VorskParser::HtmlEntities::GetInstance()->Unescape(value, address);
        const auto type = VorskNetwork::URI::GetSchemeType(address);
        if (type != VorskNetwork::URI::SCHEME_HTTP && type != VorskNetwork::URI::SCHEME_HTTPS &&
            type != VorskNetwork::URI::SCHEME_FTP && type != VorskNetwork::URI::SCHEME_FILE)
            return;
        try {
            m_Base = std::make_unique<VorskNetwork::URI>(address, true, true);
        } catch (const VorskNetwork::NetworkException&) {
            m_Base.reset();
        }
    });
}

} // namespace Tolvan
