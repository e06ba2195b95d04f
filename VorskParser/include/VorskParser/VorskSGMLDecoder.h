#pragma once
// The SGML text decoder: turns bytes of a page in its character set into
// UTF-16 and replaces the SGML character references in the result ("&amp",
// "&eacute;", "&#233;"). The document tree and the document parser hand out
// every node text, parameter value and meta value through it.
//
// References are looked up in the decoder's own table: the character entity
// names of HTML 4.01 (except "euro", "fnof" and "perp"), and numbers, decimal
// ("&#233") or hexadecimal ("&#xE9", "&#XE9", "&#x1F600"), for 9, 10, 32 to
// 255 and every Unicode character past 255 (numbers 130 to 159 read as the
// Windows-1252 characters of those bytes; characters past U+FFFF become a
// surrogate pair). A number that names no character (0, a surrogate, one
// past U+10FFFF) reads as U+FFFD; the other control characters stay as
// written. A semicolon after a reference is optional; a name is a run of
// letters, so it stops at a digit. Anything that is no reference is kept as
// written. A reference is looked for within 12 characters of its "&".
//
// The table is built once per process on first use, thread-safely, and only
// read afterwards.

#include <VorskParser/VorskParserExport.h>

#include <VorskCharset/VorskCharsetID.h>

#include <cstdint>
#include <string>
#include <string_view>

namespace VorskParser {

// Appends to `target` the `count` bytes of `bytes`, converted from
// `charset` to UTF-16, with their references replaced. With `only8Bit`
// named references to characters above 255 are kept as written. Only the new
// text is decoded: what `target` held before is left as it is. Raises
// ParserInvalidEncodingException, before appending anything, when the
// charset is Vorsk::CHARSET_UNSUPPORTED.
VORSKPARSER_EXPORT void DecodeSGMLText(Vorsk::CHARSET charset, const char* bytes, std::uint32_t count,
                                       std::u16string& target, bool only8Bit = false);
VORSKPARSER_EXPORT void DecodeSGMLText(Vorsk::CHARSET charset, const std::string& text, std::u16string& target,
                                       bool only8Bit = false);

// Appends a link address found in a page, decoded as DecodeSGMLText does,
// except that its query part (from the first '?') keeps named references to
// characters above 255 as written: there they are the names of parameters
// ("?a=1&sup=2"), and the addresses stored for pages already crawled hold
// them so. Numeric references are characters everywhere. A '?' that ends the
// address is dropped.
VORSKPARSER_EXPORT void DecodeSGMLURI(Vorsk::CHARSET charset, const std::string& text, std::u16string& target);

// The character of a reference candidate that begins with "&" and carries no
// semicolon ("&amp", "&#233", "&#xE9"); U+FFFD for a number that names no
// character; 0 when it is no reference.
VORSKPARSER_EXPORT char32_t LookupSGMLEntity(std::u16string_view candidate);

} // namespace VorskParser
