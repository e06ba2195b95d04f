#pragma once
// URI: the address value of the server side.
//
// A URI is built from an address text, or from a file path, and is parsed
// and checked at once: a constructed URI is always valid, and every
// invalid text raises NetworkInvalidURIException (message INVALID_URI, %1
// the text as the parse had modified it). The parse keeps the parts
// (scheme, user name, password, server, port, path, query, fragment, or
// the opaque part of an address without "/" after its scheme) and one
// normalised text of the whole address, the unescaped form:
//     scheme ":" ["//" [user [":" password] "@"] server [":" port]] path ["?" query]
// with "/" for an empty path, never the fragment, and nothing of the
// opaque part ("mailto:x" has the unescaped form "mailto:/").
//
// Texts are cleaned as they are parsed: trimmed of spaces, control
// characters removed, backslashes made slashes (not for mapi), doubled
// slashes of the path collapsed and dot segments removed. Servers are
// lower-cased with trailing dots dropped (not for mapi), and a port equal
// to the scheme's default is dropped. Escapes ("%" and two hexadecimal
// digits) are decoded once unless the text is declared already unescaped;
// each escape becomes one character of value 0 to 255.
//
// File addresses take three forms:
//     file:///c:/dir/a.txt       a drive path (path "c:/dir/a.txt")
//     file://server/share/a.txt  a host path
//     file:///home/x/a.txt       a POSIX path (path "/home/x/a.txt")
// A file address keeps "#" in its path: it has no fragment.
//
// A file name that is not UTF-8 reaches the address as the file layer
// holds it (each byte of an ill-formed sequence as the unit U+DC80 to
// U+DCFF, Platform/Utf8.h); the address writes those bytes as RFC 8089
// writes octets, "%" and two upper-case hexadecimal digits: the path
// "/srv/caf<E9>.txt" has the address "file:///srv/caf%E9.txt", in every
// form, and GetPath reads such escapes back as the bytes (see
// src/VorskURINameBytes.h for which escapes). Every other path keeps the
// address it always had.
//
// Escaped forms write "%" and two lower-case hexadecimal digits, only for
// characters below U+0100, and a file name's bytes as its address does.
//
// A plain value: no locks, safe to read from several threads at once;
// ToLowerCase, CombineInPlace and assignment need exclusive access.

#include <VorskNetworkHelper/VorskNetworkHelperExport.h>

#include <VorskCharset/VorskCharsetID.h>

#include <cstddef>
#include <cstdint>
#include <string>

namespace VorskFile {
template <class C>
class PathT;
} // namespace VorskFile

namespace VorskNetwork {

namespace Detail {
struct URICharClass;
} // namespace Detail

class VORSKNETWORKHELPER_EXPORT URI {
public:
    enum SCHEME_TYPE : std::int32_t {
        SCHEME_UNKNOWN = -2, // a scheme name that is none of the nine
        SCHEME_NONE = -1,    // no scheme in the text
        SCHEME_FTP = 0,
        SCHEME_HTTP = 1,
        SCHEME_HTTPS = 2,
        SCHEME_FILE = 3,
        SCHEME_MAILTO = 4,
        SCHEME_MAPI = 5,
        SCHEME_NNTP = 6,
        SCHEME_IRC = 7,
        SCHEME_SHAREPOINT = 8
    };

    // Scheme type -1, port text "0", everything else empty. Nothing is
    // parsed.
    URI();
    // Parses "<scheme>://": URI(SCHEME_HTTP) has the unescaped form
    // "http:///". A type outside 0 to 8 gives no scheme and is refused.
    explicit URI(SCHEME_TYPE schemeType);
    // Parses "<scheme>://<text>", for an address made of a scheme and a host.
    URI(SCHEME_TYPE schemeType, const std::u16string& text);
    // Escapes are decoded in the text's own charset (unless `unescaped`),
    // then the text is converted to UTF-16 and parsed.
    URI(const std::string& text, Vorsk::CHARSET charset, bool unescaped = false, bool caseSensitive = true);
    explicit URI(const std::u16string& text, bool unescaped = false, bool caseSensitive = true);
    // A file address for a path: "/home/x" gives "file:///home/x",
    // "//server/share" "file://server/share", a relative path is taken from
    // the current directory; the Windows forms "c:\dir" and
    // "\\server\share" give "file:///c:/dir" and "file://server/share".
    // Callers pass true, true.
    URI(const VorskFile::PathT<char16_t>& path, bool unescaped, bool caseSensitive);

    URI(const URI&) = default;
    URI& operator=(const URI&) = default;
    URI(URI&&) noexcept = default;
    URI& operator=(URI&&) noexcept = default;
    ~URI();

    // ---- Parts --------------------------------------------------------------

    const std::u16string& Scheme() const { return m_Scheme; }
    SCHEME_TYPE SchemeType() const { return m_SchemeType; }
    const std::u16string& Server() const { return m_Server; }
    // The raw text between "//" and the next "/", "?" or "#".
    const std::u16string& Authority() const { return m_Authority; }
    const std::u16string& Opaque() const { return m_Opaque; }
    const std::u16string& UserName() const { return m_UserName; }
    const std::u16string& Password() const { return m_Password; }
    const std::u16string& Path() const { return m_Path; }
    const std::u16string& Query() const { return m_Query; }
    const std::u16string& Fragment() const { return m_Fragment; }
    // The port as written, digits only; empty when absent or the default.
    const std::u16string& PortAsString() const { return m_PortText; }
    // The port text's number, or the scheme's default port (0 for file,
    // mailto, mapi, irc and no scheme). A text beyond the int range gives
    // the largest int.
    int Port() const;
    const std::u16string& GetUnescapedURI() const { return m_UnescapedURI; }
    // The text that was parsed, as the parse modified it.
    const std::u16string& Text() const { return m_Text; }
    bool IsCaseSensitive() const { return m_CaseSensitive; }

    // ---- Queries ------------------------------------------------------------

    // The native path of an address: "//" and the server for a host other
    // than "localhost", then the path (and, for a file address, "?" and
    // the query, a part of the file's name, and the bytes of a name that
    // is not UTF-8 read back from their escapes), with the path type's
    // separator. No scheme check is made.
    void GetPath(VorskFile::PathT<char16_t>& path) const;
    // The extension of the path's last segment, case kept; empty without one.
    std::u16string Extension() const;
    // The scheme type that the text would get, without parsing it.
    static SCHEME_TYPE GetSchemeType(const std::u16string& text);
    static SCHEME_TYPE GetSchemeType(const std::string& text, Vorsk::CHARSET charset);
    // Lower-cases the text and every part; the unescaped form is kept.
    void ToLowerCase();

    // ---- Escaped and unescaped forms ----------------------------------------

    std::u16string GetEscapedURI() const;
    void GetEscapedURI(std::u16string& output) const;
    // Clears `output` and writes the escaped form converted to `charset`.
    void GetEscapedURI(std::string& output, Vorsk::CHARSET charset) const;
    void GetUnescapedURI(std::u16string& output) const;
    // Clears `output` and writes the unescaped form converted to `charset`.
    void GetUnescapedURI(std::string& output, Vorsk::CHARSET charset) const;
    // The path and the query escaped; "%" is left as it is.
    std::u16string EscapedPath() const;
    std::u16string EscapedQuery() const;
    // The escaped form in `charset`: each component is converted to the
    // charset and its bytes are escaped one by one, so 65001 gives the
    // escaped UTF-8 form. UCS2LE (what the callers pass) leaves characters
    // at or above U+0100 as they are.
    void MakeEscapedURI(Vorsk::CHARSET charset, std::u16string& output) const;

    // ---- Comparison ---------------------------------------------------------

    // Same scheme type, server (case-insensitive), port number, path and
    // query (case by this address's flag). User information, opaque part
    // and fragment take no part.
    bool operator==(const URI& other) const;
    bool operator!=(const URI& other) const { return !(*this == other); }
    // Orders the unescaped forms, case by this address's flag. A strict weak
    // ordering among addresses of one flag, so URIs can key sorted
    // containers; it does not agree with operator== (user names count).
    bool operator<(const URI& other) const;
    // Whether `child` lies strictly below this address (same scheme, server
    // and port; its path continues this path past a "/"). Case by the
    // child's flag.
    bool IsChild(const URI& child) const;
    // parent.IsChild(*this).
    bool IsParent(const URI& parent) const;

    // ---- Combination --------------------------------------------------------
    // Resolves a reference (a link, a redirection) against this address.
    // An absolute reference (one of the nine schemes) replaces it; any other
    // text, unknown schemes included, is relative. The fragment of a path
    // reference is dropped, and the empty reference names this address's
    // folder. Escapes of the reference are decoded unless
    // `alreadyUnescaped`. The 8-bit forms convert the reference from its
    // charset first.

    // The unescaped form of the combined address.
    void CombineUnescaped(const std::u16string& reference, std::u16string& output, bool alreadyUnescaped) const;
    void CombineUnescaped(const std::string& reference, Vorsk::CHARSET charset, std::u16string& output,
                          bool alreadyUnescaped) const;
    // The escaped form of the combined address.
    void CombineEscaped(const std::u16string& reference, std::u16string& output, bool alreadyUnescaped) const;
    void CombineEscaped(const std::string& reference, Vorsk::CHARSET charset, std::u16string& output,
                        bool alreadyUnescaped) const;
    // This address becomes the combined address; both flags are kept. On a
    // refusal it holds the combined text and the parts parsed so far.
    void CombineInPlace(const std::u16string& reference, bool alreadyUnescaped);
    void CombineInPlace(const std::string& reference, Vorsk::CHARSET charset, bool alreadyUnescaped);
    // The combined address text, before it is parsed.
    void Combine(std::u16string& output, const std::u16string& reference, bool alreadyUnescaped) const;

    // ---- Text helpers -------------------------------------------------------

    // Trims spaces at both ends and removes control characters (below
    // U+0020 and U+007F) anywhere.
    static void RemoveInvalidCaracters(std::u16string& text);
    // The lower-cased text before the first ":", or empty.
    static std::u16string ParseScheme(const std::u16string& text);
    // Removes dot segments from a path, left to right.
    static void CleanPath(std::u16string& path);
    // Decodes "%" and two hexadecimal digits into one character (byte);
    // a decoded "%" is not decoded again.
    static void ConvertEscapeToUnsafe(std::string& text);
    static void ConvertEscapeToUnsafe(std::u16string& text);

private:
    // Escapes every character below U+0100 that is not in `allowed`
    // ("%" only when `escapePercent`).
    static void ConvertUnsafeToEscape(std::u16string& text, const Detail::URICharClass& allowed, bool escapePercent);
    void ParseURI();
    void ConvertPathToURI();
    bool PreValidateURI();
    void ParseAbsoluteURI();
    void ParseHiearPart(std::size_t position);
    std::size_t ParseAuthority(std::size_t position);
    std::size_t ParsePathSegments(std::size_t position);
    void ParseOpaquePart(std::size_t position);
    void PostValidateURI(bool driveForm);
    void ValidateServer() const;
    void ValidatePort() const;
    void ValidatePath() const;
    void ClearParts();
    [[noreturn]] void ThrowInvalid(int line) const;

    std::u16string m_Text;
    bool m_CaseSensitive = true;
    bool m_Unescaped = false;
    std::u16string m_UnescapedURI;
    SCHEME_TYPE m_SchemeType = SCHEME_NONE;
    std::u16string m_Scheme;
    std::u16string m_Server;
    std::u16string m_Authority;
    std::u16string m_Opaque;
    std::u16string m_UserName;
    std::u16string m_Password;
    std::u16string m_Path;
    std::u16string m_Query;
    std::u16string m_Fragment;
    std::u16string m_HostAndPort;
    std::u16string m_PortText;
};

} // namespace VorskNetwork
