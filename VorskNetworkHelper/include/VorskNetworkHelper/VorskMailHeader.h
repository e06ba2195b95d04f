#pragma once
// MailHeader: the header fields of a mail or of a MIME part, read as mail
// readers show them.
//
// Fields: names lower-cased, values as the header gives them once unfolded;
// the first occurrence of a name wins. A line is a field when it holds ": "
// (the text before it is the name); a line that begins with a blank or a
// tab continues the field before it, and unfolding removes only the line
// break (RFC 5322 section 2.2.3): "Subject: a", " b" gives "a b".
//
// Texts come out in UTF-8. Encoded words (RFC 2047, "=?charset?B?...?=" and
// "=?charset?Q?...?=", a "*language" after the charset allowed) are decoded
// in every charset the charset library knows; the blanks between two
// adjacent encoded words go (RFC 2047 section 6.2); an encoded word that is
// malformed (an unknown charset or encoding, text outside its alphabet, a
// broken "=XX") stays as it stands. Bytes outside encoded words are kept
// when they are UTF-8, and read as Windows-1252 otherwise.
//
// Parameters (RFC 2045 "; name=value" after a Content-Type or
// Content-Disposition value; names in any case, values plain or quoted with
// backslash escapes) follow RFC 2231 too: "name*=charset'language'%XX..."
// and the continuations "name*0", "name*1*", ... joined in order; an RFC
// 2231 form wins over a plain one. A plain value has its encoded words
// decoded, as mail readers do for file names.

#include <VorskNetworkHelper/VorskNetworkHelperExport.h>

#include <VorskCharset/VorskCharsetID.h>

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace VorskNetwork::MailHeader {

using Fields = std::map<std::string, std::string>;

// One header block holds at most this many fields and this many bytes (its
// line breaks included), as mail servers bound what they accept: the lines
// past either bound are left out, and what a header costs to read and keep
// is bounded by them, whatever a sender wrote.
inline constexpr std::size_t MAXIMUM_HEADER_FIELDS = 1000;
inline constexpr std::size_t MAXIMUM_HEADER_BYTES = std::size_t{1} << 20;

// The bounds above applied to the lines of one header block, in order. A
// line that begins with a blank or a tab continues a field; any other line
// starts one (whether or not it reads as a field). Once a line passes a
// bound it and every later line of the block are left out.
class VORSKNETWORKHELPER_EXPORT HeaderBound {
public:
    // Whether the line is kept; `bytes` is its length with its line break.
    bool Keep(std::string_view line, std::size_t bytes);
    // Whether a line was left out.
    bool Cut() const { return m_Cut; }

private:
    std::size_t m_Fields = 0;
    std::size_t m_Bytes = 0;
    bool m_Cut = false;
};

// Enters the fields of the header lines in `header` (lines cut at CR and
// LF) into `fields`, within the bounds of one header block; names already
// there keep their value. False when the bounds left lines out.
VORSKNETWORKHELPER_EXPORT bool ParseFields(std::string_view header, Fields& fields);

// The fields of the header block that begins `text`: its lines up to the
// first empty one (a lone CR counts as empty) or the end of the text,
// within the bounds of one header block.
VORSKNETWORKHELPER_EXPORT Fields ReadFields(std::string_view text);

// The charset a MIME charset name (any case; a "*language" suffix ignored)
// names when the charset library can decode it: the library's own names
// and the other names the IANA registry gives its charsets ("windows-1250",
// "latin1", "ascii", "macintosh", "cp850", "cskoi8r", "cyrillic",
// "iso-8859-8-i"...), and "tis-620", read as its superset Windows-874; -1
// for any other name.
VORSKNETWORKHELPER_EXPORT Vorsk::CHARSET CharsetOf(std::string_view name);

// An unstructured value (Subject, a display name) in UTF-8, its encoded
// words decoded.
VORSKNETWORKHELPER_EXPORT std::string DecodeText(std::string_view value);

// The parameter `name` (lower case) of a structured value in UTF-8; empty
// when the value has no such parameter.
VORSKNETWORKHELPER_EXPORT std::optional<std::string> Parameter(std::string_view value, std::string_view name);

// The seconds since 1970 (UTC) of an RFC 5322 date ("Tue, 15 Nov 1994
// 08:12:31 +0200"; the day name, the seconds and the zone optional; two-
// and three-digit years and the obsolete zone names UT, GMT, EST...PDT
// and military letters as RFC 5322 section 4.3 reads them; a comment
// after it ignored); empty when the value does not read as one.
VORSKNETWORKHELPER_EXPORT std::optional<std::int64_t> ParseDate(std::string_view value);

} // namespace VorskNetwork::MailHeader
