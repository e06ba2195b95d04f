#pragma once
// Character-set identifiers.
//
// A CHARSET names the character set of a narrow text or a byte stream. Its
// values are the Windows code-page numbers, plus 0 (not known yet), -1 (not
// supported) and three values of our own for the text encodings of PDF
// files. 1201, UTF-16 in little-endian order, is the form of every wide
// string of the system.

#include <cstdint>

namespace Vorsk {

using CHARSET = std::int32_t;

inline constexpr CHARSET CHARSET_UNSUPPORTED = -1;
inline constexpr CHARSET CHARSET_UNSURE = 0;
inline constexpr CHARSET CHARSET_STANDARD_ENCODING = 1;  // PDF StandardEncoding
inline constexpr CHARSET CHARSET_PDF_DOC_ENCODING = 2;   // PDFDocEncoding
inline constexpr CHARSET CHARSET_WIN_ANSI_ENCODING = 3;  // PDF WinAnsiEncoding
inline constexpr CHARSET CHARSET_IBM437 = 437;
inline constexpr CHARSET CHARSET_IBM850 = 850;
inline constexpr CHARSET CHARSET_UCS2 = 1200;            // 16-bit units, mark-driven order
inline constexpr CHARSET CHARSET_UCS2LE = 1201;          // the internal form
inline constexpr CHARSET CHARSET_UCS2BE = 1210;
inline constexpr CHARSET CHARSET_UCS4 = 1211;
inline constexpr CHARSET CHARSET_CP1250 = 1250;
inline constexpr CHARSET CHARSET_CP1252 = 1252;
inline constexpr CHARSET CHARSET_MAC = 10000;            // Mac OS Roman
inline constexpr CHARSET CHARSET_US_ASCII = 20127;
inline constexpr CHARSET CHARSET_ISO_8859_1 = 28591;
inline constexpr CHARSET CHARSET_ISO_8859_2 = 28592;
inline constexpr CHARSET CHARSET_UTF8 = 65001;
inline constexpr CHARSET CHARSET_UTF16 = 65010;          // byte stream with a byte-order mark

} // namespace Vorsk
