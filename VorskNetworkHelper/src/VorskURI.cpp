// Parsing and checking of addresses. The parse runs on the stored text and
// modifies it as it goes (cleaning, collapsed slashes, fragment cut), so
// the text quoted by an error is the text as it stood at the failed check.

#include "VorskURICharClass.h"
#include "VorskURINameBytes.h"

#include <VorskNetworkHelper/VorskNetworkExceptions.h>
#include <VorskNetworkHelper/VorskNetworkHelperMessageIds.h>
#include <VorskNetworkHelper/VorskURI.h>

#include <VorskBase/VorskString.h>
#include <VorskCharset/VorskConvert.h>

#include <algorithm>
#include <climits>

namespace VorskNetwork {

namespace {

constexpr std::size_t NPOS = std::u16string::npos;

struct SchemeEntry {
    std::u16string_view name;
    URI::SCHEME_TYPE type;
    int defaultPort;
};

// In the order of the name lookup.
constexpr SchemeEntry SCHEMES[] = {
    {u"http", URI::SCHEME_HTTP, 80},     {u"https", URI::SCHEME_HTTPS, 443}, {u"ftp", URI::SCHEME_FTP, 21},
    {u"file", URI::SCHEME_FILE, 0},      {u"mailto", URI::SCHEME_MAILTO, 0}, {u"mapi", URI::SCHEME_MAPI, 0},
    {u"nntp", URI::SCHEME_NNTP, 119},    {u"irc", URI::SCHEME_IRC, 0},       {u"sharepoint", URI::SCHEME_SHAREPOINT, 80},
};

URI::SCHEME_TYPE TypeOfScheme(std::u16string_view name)
{
    if (name.empty())
        return URI::SCHEME_NONE;
    for (const SchemeEntry& entry : SCHEMES)
        if (entry.name == name)
            return entry.type;
    return URI::SCHEME_UNKNOWN;
}

std::u16string_view NameOfScheme(URI::SCHEME_TYPE type)
{
    for (const SchemeEntry& entry : SCHEMES)
        if (entry.type == type)
            return entry.name;
    return {};
}

int DefaultPort(URI::SCHEME_TYPE type)
{
    for (const SchemeEntry& entry : SCHEMES)
        if (entry.type == type)
            return entry.defaultPort;
    return 0;
}

// The number of a port text of decimal digits, saturated at INT_MAX; -1
// for a text with any other character (it then equals no default port and
// the port check refuses it).
int PortNumber(const std::u16string& text)
{
    long long value = 0;
    for (char16_t c : text) {
        if (c < u'0' || c > u'9')
            return -1;
        value = std::min<long long>(value * 10 + (c - u'0'), INT_MAX);
    }
    return static_cast<int>(value);
}

template <class String>
void DecodeEscapes(String& text)
{
    using Char = typename String::value_type;
    std::size_t position = text.find(Char('%'));
    while (position != String::npos) {
        if (position + 2 < text.size()) {
            const int high = Vorsk::HexDigitValue(static_cast<char16_t>(static_cast<std::make_unsigned_t<Char>>(text[position + 1])));
            const int low = Vorsk::HexDigitValue(static_cast<char16_t>(static_cast<std::make_unsigned_t<Char>>(text[position + 2])));
            if (high >= 0 && low >= 0)
                text.replace(position, 3, 1, static_cast<Char>(high * 16 + low));
        }
        position = text.find(Char('%'), position + 1);
    }
}

void ReplaceBackslashes(std::u16string& text) { std::replace(text.begin(), text.end(), u'\\', u'/'); }

bool StartsWith(const std::u16string& text, std::u16string_view prefix)
{
    return text.size() >= prefix.size() && std::u16string_view(text).substr(0, prefix.size()) == prefix;
}

// The character of a drive letter in "file:///c:": any code unit from
// 'A' to 'z', which also takes in the six characters between 'Z' and 'a'.
bool IsDriveLetter(char16_t c) { return c >= 0x41 && c <= 0x7A; }

constexpr std::u16string_view FILE_PREFIX = u"file://";
constexpr std::size_t DRIVE_LETTER = 8; // index of 'c' in "file:///c:"

} // namespace

#define VORSK_INVALID_URI() ThrowInvalid(__LINE__)

void URI::ThrowInvalid(int line) const
{
    throw NetworkInvalidURIException(
        Vorsk::MakeMessage(NetworkHelperMessages::MODULE, NetworkHelperMessages::INVALID_URI, __FILE__, line, m_Text));
}

// ---- Construction -------------------------------------------------------------

URI::URI() : m_PortText(u"0") { m_UnescapedURI.reserve(128); }

URI::URI(SCHEME_TYPE schemeType) : URI()
{
    m_Text.assign(NameOfScheme(schemeType)).append(u"://");
    ParseURI();
}

URI::URI(SCHEME_TYPE schemeType, const std::u16string& text) : URI()
{
    m_Text.assign(NameOfScheme(schemeType)).append(u"://").append(text);
    ParseURI();
}

URI::URI(const std::string& text, Vorsk::CHARSET charset, bool unescaped, bool caseSensitive) : URI()
{
    m_CaseSensitive = caseSensitive;
    m_Unescaped = unescaped;
    std::string copy = text;
    if (!unescaped)
        ConvertEscapeToUnsafe(copy);
    VorskCharset::Conv::Convert(charset, Vorsk::CHARSET_UCS2LE, copy, m_Text);
    ParseURI();
}

URI::URI(const std::u16string& text, bool unescaped, bool caseSensitive) : URI()
{
    m_CaseSensitive = caseSensitive;
    m_Unescaped = unescaped;
    m_Text = text;
    if (!unescaped)
        ConvertEscapeToUnsafe(m_Text);
    ParseURI();
}

URI::~URI() = default;

void URI::ClearParts()
{
    m_UnescapedURI.clear();
    m_SchemeType = SCHEME_NONE;
    m_Scheme.clear();
    m_Server.clear();
    m_Authority.clear();
    m_Opaque.clear();
    m_UserName.clear();
    m_Password.clear();
    m_Path.clear();
    m_Query.clear();
    m_Fragment.clear();
    m_HostAndPort.clear();
    m_PortText.clear();
}

// ---- The parse ----------------------------------------------------------------

void URI::ParseURI()
{
    // Only the unparsed default value holds the port text "0".
    m_PortText.clear();
    m_UnescapedURI.clear();
    RemoveInvalidCaracters(m_Text);
    // A file address names the bytes of a name that is not UTF-8 by their
    // escapes, whichever form of the path it was made from.
    if (GetSchemeType(m_Text) == SCHEME_FILE)
        Detail::WriteNameBytes(m_Text);
    const bool driveForm = PreValidateURI();
    ParseAbsoluteURI();
    PostValidateURI(driveForm);
    if (m_Path.empty() || m_Path == u"/")
        m_UnescapedURI.push_back(u'/');
    if (!m_Query.empty())
        m_UnescapedURI.append(1, u'?').append(m_Query);
}

void URI::RemoveInvalidCaracters(std::u16string& text)
{
    const std::size_t first = text.find_first_not_of(u' ');
    if (first == NPOS) {
        text.clear();
        return;
    }
    text.erase(text.find_last_not_of(u' ') + 1);
    text.erase(0, first);
    // Every printable ASCII character is an address character, so what
    // goes is a control character; non-ASCII characters stay.
    std::erase_if(text, [](char16_t c) { return c < 0x20 || c == 0x7F; });
}

// Scheme-specific checks and repairs of the raw text. Returns whether a
// file text names a drive ("file:///c:/..."), whose path loses its leading
// "/" after the parse.
bool URI::PreValidateURI()
{
    const SCHEME_TYPE type = GetSchemeType(m_Text);
    if (type == SCHEME_FILE) {
        ReplaceBackslashes(m_Text);
        if (m_Text.size() < FILE_PREFIX.size() || Vorsk::ToLower(m_Text.substr(0, FILE_PREFIX.size())) != FILE_PREFIX)
            VORSK_INVALID_URI();
        const std::size_t afterPrefix = FILE_PREFIX.size();
        if (afterPrefix < m_Text.size() && m_Text[afterPrefix] != u'/') {
            // A host form: "file://server/share/...", with no ":" anywhere.
            if (m_Text.find(u':', afterPrefix) != NPOS)
                VORSK_INVALID_URI();
            return false;
        }
        if (m_Text.size() <= afterPrefix)
            return false;
        // "file:///" and then a drive ("c:/...", or "c:" alone, which gets
        // its "/") or an absolute POSIX path.
        if (m_Text.size() <= DRIVE_LETTER + 1 || m_Text[DRIVE_LETTER + 1] != u':')
            return false;
        if (m_Text.size() == DRIVE_LETTER + 2) {
            m_Text.push_back(u'/');
            return true;
        }
        return IsDriveLetter(m_Text[DRIVE_LETTER]) && m_Text[DRIVE_LETTER + 2] == u'/';
    }
    if (type != SCHEME_MAPI)
        ReplaceBackslashes(m_Text);
    const std::size_t hash = m_Text.rfind(u'#');
    if (hash != NPOS) {
        m_Fragment = m_Text.substr(hash + 1);
        m_Text.erase(hash);
    }
    return false;
}

std::u16string URI::ParseScheme(const std::u16string& text)
{
    const std::size_t colon = text.find(u':');
    if (colon == NPOS)
        return {};
    return Vorsk::ToLower(text.substr(0, colon));
}

void URI::ParseAbsoluteURI()
{
    m_Scheme = ParseScheme(m_Text);
    m_SchemeType = TypeOfScheme(m_Scheme);
    if (m_SchemeType < 0)
        VORSK_INVALID_URI();
    m_UnescapedURI.append(m_Scheme).append(1, u':');
    const std::size_t position = m_Text.find(u':') + 1;
    if (position >= m_Text.size() || m_Text[position] != u'/') {
        ParseOpaquePart(position);
        return;
    }
    ParseHiearPart(position);
}

void URI::ParseOpaquePart(std::size_t position) { m_Opaque = m_Text.substr(position); }

void URI::ParseHiearPart(std::size_t position)
{
    std::size_t end = NPOS;
    if (position + 1 < m_Text.size() && m_Text[position + 1] == u'/') {
        m_UnescapedURI.append(u"//");
        end = ParseAuthority(position + 2);
        if (end != NPOS && m_Text[end] == u'/')
            end = ParsePathSegments(end);
    } else {
        end = ParsePathSegments(position);
    }
    if (end != NPOS && m_Text[end] == u'?')
        m_Query = m_Text.substr(end + 1);
    if (m_Path != u"/")
        m_UnescapedURI.append(m_Path);
}

std::size_t URI::ParseAuthority(std::size_t position)
{
    const std::size_t end = m_Text.find_first_of(u"/?#", position);
    m_Authority = m_Text.substr(position, end == NPOS ? NPOS : end - position);

    const std::size_t at = m_Authority.find(u'@');
    if (at != NPOS) {
        const std::u16string userInfo = m_Authority.substr(0, at);
        m_HostAndPort = m_Authority.substr(at + 1);
        const std::size_t colon = userInfo.find(u':');
        if (colon != NPOS) {
            m_UserName = userInfo.substr(0, colon);
            m_Password = userInfo.substr(colon + 1);
        } else {
            m_UserName = userInfo;
        }
        m_UnescapedURI.append(m_UserName);
        if (colon != NPOS)
            m_UnescapedURI.append(1, u':').append(m_Password);
        m_UnescapedURI.push_back(u'@');
    } else {
        m_HostAndPort = m_Authority;
    }

    const std::size_t colon = m_HostAndPort.find(u':');
    if (colon != NPOS) {
        m_PortText = m_HostAndPort.substr(colon + 1);
        // The default by scheme name and by scheme type agree.
        const int defaultPort = DefaultPort(m_SchemeType);
        const int port = m_PortText.empty() ? defaultPort : PortNumber(m_PortText);
        if (port == defaultPort)
            m_PortText.clear();
    }
    m_Server = m_HostAndPort.substr(0, colon);
    if (m_SchemeType != SCHEME_MAPI) {
        m_Server.erase(m_Server.find_last_not_of(u'.') + 1);
        Vorsk::ToLowerInPlace(m_Server);
    }
    ValidateServer();
    ValidatePort();
    m_UnescapedURI.append(m_Server);
    if (!m_PortText.empty())
        m_UnescapedURI.append(1, u':').append(m_PortText);
    return end;
}

std::size_t URI::ParsePathSegments(std::size_t position)
{
    const std::size_t query = m_Text.find(u'?', position);
    m_Path = m_Text.substr(position, query == NPOS ? NPOS : query - position);
    // A run of slashes ends as one, in the path and in the text.
    for (std::size_t at = m_Path.find(u"//"); at != NPOS; at = m_Path.find(u"//", at)) {
        m_Path.erase(at, 1);
        m_Text.erase(position + at, 1);
    }
    CleanPath(m_Path);
    ValidatePath();
    return m_Text.find(u'?', position);
}

void URI::PostValidateURI(bool driveForm)
{
    if (m_SchemeType != SCHEME_FILE || !m_Server.empty())
        return;
    if (m_Path.find(u'/') != 0 || m_Path.find(u':') != 2)
        return;
    if (driveForm) {
        m_Path.erase(0, 1); // "/c:/dir" is the drive path "c:/dir"
        return;
    }
    // A POSIX path such as "/a:b" stays. One that only came to read as a
    // drive ("file:////c:", "file:///x/../c:/y") is refused: kept, it would
    // become a drive path when its unescaped form is parsed again.
    if (m_Path.size() == 3 || (m_Path[3] == u'/' && IsDriveLetter(m_Path[1])))
        VORSK_INVALID_URI();
}

void URI::ValidateServer() const
{
    if (m_Server.empty())
        return;
    if (!Detail::URICharClass::ALPHANUM.Has(m_Server[0]))
        VORSK_INVALID_URI();
    if (m_SchemeType == SCHEME_FILE || m_SchemeType == SCHEME_MAPI)
        return;
    for (std::size_t i = 1; i < m_Server.size(); ++i) {
        const char16_t c = m_Server[i];
        if (!Detail::URICharClass::ALPHANUM.Has(c) && c != u'.' && c != u'-' && c != u'_')
            VORSK_INVALID_URI();
    }
}

void URI::ValidatePort() const
{
    for (char16_t c : m_PortText)
        if (c < u'0' || c > u'9')
            VORSK_INVALID_URI();
}

void URI::ValidatePath() const
{
    std::size_t start = 0;
    while (start <= m_Path.size()) {
        std::size_t slash = m_Path.find(u'/', start);
        const std::size_t end = slash == NPOS ? m_Path.size() : slash;
        if (end > start && std::all_of(m_Path.begin() + start, m_Path.begin() + end, [](char16_t c) { return c == u'.'; }))
            VORSK_INVALID_URI();
        if (slash == NPOS)
            break;
        start = slash + 1;
    }
}

void URI::CleanPath(std::u16string& path)
{
    std::size_t start = 0;
    for (;;) {
        const std::size_t slash = path.find(u'/', start);
        const std::u16string_view segment =
            std::u16string_view(path).substr(start, slash == NPOS ? NPOS : slash - start);
        if (segment == u".") {
            path.erase(start, slash == NPOS ? NPOS : slash - start + 1);
            continue;
        }
        if (segment == u"..") {
            if (start >= 2) {
                // The "/" that opens the preceding segment.
                const std::size_t opening = path.rfind(u'/', start - 2);
                if (opening != NPOS) {
                    path.erase(opening + 1, slash == NPOS ? NPOS : slash - opening);
                    start = opening;
                    continue;
                }
                path.erase(0, slash == NPOS ? NPOS : slash + 1);
                return;
            }
            path.erase(0, slash);
            if (!StartsWith(path, u"/"))
                return;
            start = 0;
            continue;
        }
        if (slash == NPOS)
            return;
        start = slash + 1;
    }
}

void URI::ConvertEscapeToUnsafe(std::string& text) { DecodeEscapes(text); }

void URI::ConvertEscapeToUnsafe(std::u16string& text) { DecodeEscapes(text); }

// ---- Parts and queries ----------------------------------------------------------

int URI::Port() const
{
    if (m_PortText.empty())
        return DefaultPort(m_SchemeType);
    // Only digits pass the parse's check.
    return std::max(PortNumber(m_PortText), 0);
}

std::u16string URI::Extension() const
{
    const std::size_t slash = m_Path.rfind(u'/');
    const std::size_t dot = m_Path.rfind(u'.');
    if (slash == NPOS || dot == NPOS || slash > dot)
        return {};
    return m_Path.substr(dot + 1);
}

URI::SCHEME_TYPE URI::GetSchemeType(const std::u16string& text) { return TypeOfScheme(ParseScheme(text)); }

URI::SCHEME_TYPE URI::GetSchemeType(const std::string& text, Vorsk::CHARSET charset)
{
    std::u16string wide;
    VorskCharset::Conv::Convert(charset, Vorsk::CHARSET_UCS2LE, text, wide);
    return GetSchemeType(wide);
}

void URI::ToLowerCase()
{
    for (std::u16string* part : {&m_Text, &m_Scheme, &m_Server, &m_Authority, &m_Opaque, &m_UserName, &m_Password,
                                 &m_Path, &m_Query, &m_Fragment, &m_HostAndPort, &m_PortText})
        Vorsk::ToLowerInPlace(*part);
}

} // namespace VorskNetwork
