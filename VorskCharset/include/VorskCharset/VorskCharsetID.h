#pragma once
// Character-set identifiers.
//
// A CHARSET names the character set of a narrow text or a byte stream. Its
// values are the Windows code-page numbers, plus 0 (not known yet), -1 (not
// supported) and three values of our own for the text encodings of PDF
// files. The ISO 8859 parts that Windows does not number (10, 11, 14 and
// 16) take the numbers of its pattern, 28590 + part. 1201, UTF-16 in
// little-endian order, is the form of every wide string of the system.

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
inline constexpr CHARSET CHARSET_IBM866 = 866;           // DOS Cyrillic
inline constexpr CHARSET CHARSET_CP874 = 874;            // Thai
inline constexpr CHARSET CHARSET_UCS2 = 1200;            // 16-bit units, mark-driven order
inline constexpr CHARSET CHARSET_UCS2LE = 1201;          // the internal form
inline constexpr CHARSET CHARSET_UCS2BE = 1210;
inline constexpr CHARSET CHARSET_UCS4 = 1211;
inline constexpr CHARSET CHARSET_CP1250 = 1250;
inline constexpr CHARSET CHARSET_CP1251 = 1251;          // Cyrillic
inline constexpr CHARSET CHARSET_CP1252 = 1252;
inline constexpr CHARSET CHARSET_CP1253 = 1253;          // Greek
inline constexpr CHARSET CHARSET_CP1254 = 1254;          // Turkish
inline constexpr CHARSET CHARSET_CP1255 = 1255;          // Hebrew
inline constexpr CHARSET CHARSET_CP1256 = 1256;          // Arabic
inline constexpr CHARSET CHARSET_CP1257 = 1257;          // Baltic
inline constexpr CHARSET CHARSET_CP1258 = 1258;          // Vietnamese
inline constexpr CHARSET CHARSET_MAC = 10000;            // Mac OS Roman
inline constexpr CHARSET CHARSET_US_ASCII = 20127;
inline constexpr CHARSET CHARSET_KOI8_R = 20866;
inline constexpr CHARSET CHARSET_KOI8_U = 21866;
inline constexpr CHARSET CHARSET_ISO_8859_1 = 28591;
inline constexpr CHARSET CHARSET_ISO_8859_2 = 28592;
inline constexpr CHARSET CHARSET_ISO_8859_3 = 28593;
inline constexpr CHARSET CHARSET_ISO_8859_4 = 28594;
inline constexpr CHARSET CHARSET_ISO_8859_5 = 28595;
inline constexpr CHARSET CHARSET_ISO_8859_6 = 28596;
inline constexpr CHARSET CHARSET_ISO_8859_7 = 28597;
inline constexpr CHARSET CHARSET_ISO_8859_8 = 28598;
inline constexpr CHARSET CHARSET_ISO_8859_9 = 28599;
inline constexpr CHARSET CHARSET_ISO_8859_10 = 28600;
inline constexpr CHARSET CHARSET_ISO_8859_11 = 28601;
inline constexpr CHARSET CHARSET_ISO_8859_13 = 28603;
inline constexpr CHARSET CHARSET_ISO_8859_14 = 28604;
inline constexpr CHARSET CHARSET_ISO_8859_15 = 28605;
inline constexpr CHARSET CHARSET_ISO_8859_16 = 28606;
inline constexpr CHARSET CHARSET_UTF8 = 65001;
inline constexpr CHARSET CHARSET_UTF16 = 65010;          // byte stream with a byte-order mark

} // namespace Vorsk
