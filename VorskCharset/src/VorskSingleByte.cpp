// The 8-bit charsets: one table of code points per charset, and for the way
// back an exact inverse built from that table at compile time. The tables
// of the PDF encodings and of the first code pages are written out below;
// the others are generated at build time from glibc's iconv converters
// (VorskSingleByteTables.h, made by tools/sbcsgen.py).

#include "VorskConvDetail.h"
#include "VorskSingleByteTables.h"

#include <VorskCharset/VorskUnicodeConverterMappings.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <initializer_list>
#include <iterator>
#include <utility>

namespace VorskCharset::Conv::Detail {

namespace {

using ByteTable = std::array<char16_t, 256>;
// Bytes 0x80-0xFF of a charset whose lower half is ASCII.
using HighHalf = std::array<char16_t, 128>;

struct ByteChange {
    std::uint8_t byte;
    char16_t character;
};

constexpr ByteTable AsciiPlus(const HighHalf& high, std::initializer_list<ByteChange> changes = {})
{
    ByteTable table{};
    for (unsigned b = 0; b < 128; ++b) {
        table[b] = static_cast<char16_t>(b);
        table[128 + b] = high[b];
    }
    for (const ByteChange& change : changes)
        table[change.byte] = change.character;
    return table;
}

constexpr ByteTable Changed(const ByteTable& base, std::initializer_list<ByteChange> changes)
{
    ByteTable table = base;
    for (const ByteChange& change : changes)
        table[change.byte] = change.character;
    return table;
}

constexpr HighHalf Filled(char16_t character)
{
    HighHalf high{};
    high.fill(character);
    return high;
}

constexpr HighHalf Latin1High()
{
    HighHalf high{};
    for (unsigned b = 0; b < 128; ++b)
        high[b] = static_cast<char16_t>(128 + b);
    return high;
}

// ---- Tables into UTF-16 --------------------------------------------------
// Where a charset leaves a byte undefined, the table gives U+0020.

// PDF StandardEncoding; in the lower half 0x27 and 0x60 are the typographic
// quotes.
constexpr HighHalf STANDARD_ENCODING_HIGH = {
    0x0020, 0x0020, 0x0020, 0x0020, 0x0020, 0x0020, 0x0020, 0x0020,  // 80
    0x0020, 0x0020, 0x0020, 0x0020, 0x0020, 0x0020, 0x0020, 0x0020,  // 88
    0x0020, 0x0020, 0x0020, 0x0020, 0x0020, 0x0020, 0x0020, 0x0020,  // 90
    0x0020, 0x0020, 0x0020, 0x0020, 0x0020, 0x0020, 0x0020, 0x0020,  // 98
    0x0020, 0x00A1, 0x00A2, 0x00A3, 0x2044, 0x00A5, 0x0192, 0x00A7,  // A0
    0x00A4, 0x0027, 0x201C, 0x00AB, 0x2039, 0x203A, 0xFB01, 0xFB02,  // A8
    0x0020, 0x2013, 0x2020, 0x2021, 0x00B7, 0x0020, 0x00B6, 0x2022,  // B0
    0x201A, 0x201E, 0x201D, 0x00BB, 0x2026, 0x2030, 0x0020, 0x00BF,  // B8
    0x0020, 0x0060, 0x00B4, 0x02C6, 0x02DC, 0x00AF, 0x02D8, 0x02D9,  // C0
    0x00A8, 0x0020, 0x02DA, 0x00B8, 0x0020, 0x02DD, 0x02DB, 0x02C7,  // C8
    0x2014, 0x0020, 0x0020, 0x0020, 0x0020, 0x0020, 0x0020, 0x0020,  // D0
    0x0020, 0x0020, 0x0020, 0x0020, 0x0020, 0x0020, 0x0020, 0x0020,  // D8
    0x0020, 0x00C6, 0x0020, 0x00AA, 0x0020, 0x0020, 0x0020, 0x0020,  // E0
    0x0141, 0x00D8, 0x0152, 0x00BA, 0x0020, 0x0020, 0x0020, 0x0020,  // E8
    0x0020, 0x00E6, 0x0020, 0x0020, 0x0020, 0x0131, 0x0020, 0x0020,  // F0
    0x0142, 0x00F8, 0x0153, 0x00DF, 0x0020, 0x0020, 0x0020, 0x0020,  // F8
};

constexpr ByteTable STANDARD_ENCODING = AsciiPlus(STANDARD_ENCODING_HIGH, {{0x27, 0x2019}, {0x60, 0x2018}});

// PDFDocEncoding: 0x80-0xA0 differ from Latin-1 (0x9F is undefined); every
// other byte is its own code point.
constexpr HighHalf PDF_DOC_ENCODING_HIGH = {
    0x2022, 0x2020, 0x2021, 0x2026, 0x2014, 0x2013, 0x0192, 0x2044,  // 80
    0x2039, 0x203A, 0x2212, 0x2030, 0x201E, 0x201C, 0x201D, 0x2018,  // 88
    0x2019, 0x201A, 0x2122, 0xFB01, 0xFB02, 0x0141, 0x0152, 0x0160,  // 90
    0x0178, 0x017D, 0x0131, 0x0142, 0x0153, 0x0161, 0x017E, 0x0020,  // 98
    0x20AC, 0x00A1, 0x00A2, 0x00A3, 0x00A4, 0x00A5, 0x00A6, 0x00A7,  // A0
    0x00A8, 0x00A9, 0x00AA, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x00AF,  // A8
    0x00B0, 0x00B1, 0x00B2, 0x00B3, 0x00B4, 0x00B5, 0x00B6, 0x00B7,  // B0
    0x00B8, 0x00B9, 0x00BA, 0x00BB, 0x00BC, 0x00BD, 0x00BE, 0x00BF,  // B8
    0x00C0, 0x00C1, 0x00C2, 0x00C3, 0x00C4, 0x00C5, 0x00C6, 0x00C7,  // C0
    0x00C8, 0x00C9, 0x00CA, 0x00CB, 0x00CC, 0x00CD, 0x00CE, 0x00CF,  // C8
    0x00D0, 0x00D1, 0x00D2, 0x00D3, 0x00D4, 0x00D5, 0x00D6, 0x00D7,  // D0
    0x00D8, 0x00D9, 0x00DA, 0x00DB, 0x00DC, 0x00DD, 0x00DE, 0x00DF,  // D8
    0x00E0, 0x00E1, 0x00E2, 0x00E3, 0x00E4, 0x00E5, 0x00E6, 0x00E7,  // E0
    0x00E8, 0x00E9, 0x00EA, 0x00EB, 0x00EC, 0x00ED, 0x00EE, 0x00EF,  // E8
    0x00F0, 0x00F1, 0x00F2, 0x00F3, 0x00F4, 0x00F5, 0x00F6, 0x00F7,  // F0
    0x00F8, 0x00F9, 0x00FA, 0x00FB, 0x00FC, 0x00FD, 0x00FE, 0x00FF,  // F8
};

constexpr ByteTable PDF_DOC_ENCODING = AsciiPlus(PDF_DOC_ENCODING_HIGH);

// Code page 437, except that 0x9B gives U+00F8 (in place of U+00A2).
constexpr HighHalf IBM437_HIGH = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,  // 80
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,  // 88
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,  // 90
    0x00FF, 0x00D6, 0x00DC, 0x00F8, 0x00A3, 0x00A5, 0x20A7, 0x0192,  // 98
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,  // A0
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,  // A8
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,  // B0
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,  // B8
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,  // C0
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,  // C8
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,  // D0
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,  // D8
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,  // E0
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,  // E8
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,  // F0
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,  // F8
};

constexpr ByteTable IBM437 = AsciiPlus(IBM437_HIGH);

constexpr HighHalf IBM850_HIGH = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,  // 80
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,  // 88
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,  // 90
    0x00FF, 0x00D6, 0x00DC, 0x00F8, 0x00A3, 0x00D8, 0x00D7, 0x0192,  // 98
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,  // A0
    0x00BF, 0x00AE, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,  // A8
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x00C1, 0x00C2, 0x00C0,  // B0
    0x00A9, 0x2563, 0x2551, 0x2557, 0x255D, 0x00A2, 0x00A5, 0x2510,  // B8
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x00E3, 0x00C3,  // C0
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x00A4,  // C8
    0x00F0, 0x00D0, 0x00CA, 0x00CB, 0x00C8, 0x0131, 0x00CD, 0x00CE,  // D0
    0x00CF, 0x2518, 0x250C, 0x2588, 0x2584, 0x00A6, 0x00CC, 0x2580,  // D8
    0x00D3, 0x00DF, 0x00D4, 0x00D2, 0x00F5, 0x00D5, 0x00B5, 0x00FE,  // E0
    0x00DE, 0x00DA, 0x00DB, 0x00D9, 0x00FD, 0x00DD, 0x00AF, 0x00B4,  // E8
    0x00AD, 0x00B1, 0x2017, 0x00BE, 0x00B6, 0x00A7, 0x00F7, 0x00B8,  // F0
    0x00B0, 0x00A8, 0x00B7, 0x00B9, 0x00B3, 0x00B2, 0x25A0, 0x00A0,  // F8
};

constexpr ByteTable IBM850 = AsciiPlus(IBM850_HIGH);

// Windows code page 1250; 0x81, 0x83, 0x88, 0x90 and 0x98 are undefined.
constexpr HighHalf CP1250_HIGH = {
    0x20AC, 0x0020, 0x201A, 0x0020, 0x201E, 0x2026, 0x2020, 0x2021,  // 80
    0x0020, 0x2030, 0x0160, 0x2039, 0x015A, 0x0164, 0x017D, 0x0179,  // 88
    0x0020, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  // 90
    0x0020, 0x2122, 0x0161, 0x203A, 0x015B, 0x0165, 0x017E, 0x017A,  // 98
    0x00A0, 0x02C7, 0x02D8, 0x0141, 0x00A4, 0x0104, 0x00A6, 0x00A7,  // A0
    0x00A8, 0x00A9, 0x015E, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x017B,  // A8
    0x00B0, 0x00B1, 0x02DB, 0x0142, 0x00B4, 0x00B5, 0x00B6, 0x00B7,  // B0
    0x00B8, 0x0105, 0x015F, 0x00BB, 0x013D, 0x02DD, 0x013E, 0x017C,  // B8
    0x0154, 0x00C1, 0x00C2, 0x0102, 0x00C4, 0x0139, 0x0106, 0x00C7,  // C0
    0x010C, 0x00C9, 0x0118, 0x00CB, 0x011A, 0x00CD, 0x00CE, 0x010E,  // C8
    0x0110, 0x0143, 0x0147, 0x00D3, 0x00D4, 0x0150, 0x00D6, 0x00D7,  // D0
    0x0158, 0x016E, 0x00DA, 0x0170, 0x00DC, 0x00DD, 0x0162, 0x00DF,  // D8
    0x0155, 0x00E1, 0x00E2, 0x0103, 0x00E4, 0x013A, 0x0107, 0x00E7,  // E0
    0x010D, 0x00E9, 0x0119, 0x00EB, 0x011B, 0x00ED, 0x00EE, 0x010F,  // E8
    0x0111, 0x0144, 0x0148, 0x00F3, 0x00F4, 0x0151, 0x00F6, 0x00F7,  // F0
    0x0159, 0x016F, 0x00FA, 0x0171, 0x00FC, 0x00FD, 0x0163, 0x02D9,  // F8
};

constexpr ByteTable CP1250 = AsciiPlus(CP1250_HIGH);

// Windows code page 1252; 0x81, 0x8D, 0x8F, 0x90 and 0x9D are undefined.
constexpr HighHalf CP1252_HIGH = {
    0x20AC, 0x0020, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,  // 80
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x0020, 0x017D, 0x0020,  // 88
    0x0020, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  // 90
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x0020, 0x017E, 0x0178,  // 98
    0x00A0, 0x00A1, 0x00A2, 0x00A3, 0x00A4, 0x00A5, 0x00A6, 0x00A7,  // A0
    0x00A8, 0x00A9, 0x00AA, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x00AF,  // A8
    0x00B0, 0x00B1, 0x00B2, 0x00B3, 0x00B4, 0x00B5, 0x00B6, 0x00B7,  // B0
    0x00B8, 0x00B9, 0x00BA, 0x00BB, 0x00BC, 0x00BD, 0x00BE, 0x00BF,  // B8
    0x00C0, 0x00C1, 0x00C2, 0x00C3, 0x00C4, 0x00C5, 0x00C6, 0x00C7,  // C0
    0x00C8, 0x00C9, 0x00CA, 0x00CB, 0x00CC, 0x00CD, 0x00CE, 0x00CF,  // C8
    0x00D0, 0x00D1, 0x00D2, 0x00D3, 0x00D4, 0x00D5, 0x00D6, 0x00D7,  // D0
    0x00D8, 0x00D9, 0x00DA, 0x00DB, 0x00DC, 0x00DD, 0x00DE, 0x00DF,  // D8
    0x00E0, 0x00E1, 0x00E2, 0x00E3, 0x00E4, 0x00E5, 0x00E6, 0x00E7,  // E0
    0x00E8, 0x00E9, 0x00EA, 0x00EB, 0x00EC, 0x00ED, 0x00EE, 0x00EF,  // E8
    0x00F0, 0x00F1, 0x00F2, 0x00F3, 0x00F4, 0x00F5, 0x00F6, 0x00F7,  // F0
    0x00F8, 0x00F9, 0x00FA, 0x00FB, 0x00FC, 0x00FD, 0x00FE, 0x00FF,  // F8
};

constexpr ByteTable CP1252 = AsciiPlus(CP1252_HIGH);

// PDF WinAnsiEncoding: code page 1252 where 0x7F and the undefined bytes
// give the bullet.
constexpr ByteTable WIN_ANSI_ENCODING = Changed(CP1252, {{0x7F, 0x2022},
                                                         {0x81, 0x2022},
                                                         {0x8D, 0x2022},
                                                         {0x8F, 0x2022},
                                                         {0x90, 0x2022},
                                                         {0x9D, 0x2022}});

// Mac OS Roman, except: 0xBD gives U+2126 (not U+03A9), 0xDB gives U+00A4
// (not U+20AC), and 0xF0, the maker's logo, gives U+0020.
constexpr HighHalf MAC_ROMAN_HIGH = {
    0x00C4, 0x00C5, 0x00C7, 0x00C9, 0x00D1, 0x00D6, 0x00DC, 0x00E1,  // 80
    0x00E0, 0x00E2, 0x00E4, 0x00E3, 0x00E5, 0x00E7, 0x00E9, 0x00E8,  // 88
    0x00EA, 0x00EB, 0x00ED, 0x00EC, 0x00EE, 0x00EF, 0x00F1, 0x00F3,  // 90
    0x00F2, 0x00F4, 0x00F6, 0x00F5, 0x00FA, 0x00F9, 0x00FB, 0x00FC,  // 98
    0x2020, 0x00B0, 0x00A2, 0x00A3, 0x00A7, 0x2022, 0x00B6, 0x00DF,  // A0
    0x00AE, 0x00A9, 0x2122, 0x00B4, 0x00A8, 0x2260, 0x00C6, 0x00D8,  // A8
    0x221E, 0x00B1, 0x2264, 0x2265, 0x00A5, 0x00B5, 0x2202, 0x2211,  // B0
    0x220F, 0x03C0, 0x222B, 0x00AA, 0x00BA, 0x2126, 0x00E6, 0x00F8,  // B8
    0x00BF, 0x00A1, 0x00AC, 0x221A, 0x0192, 0x2248, 0x2206, 0x00AB,  // C0
    0x00BB, 0x2026, 0x00A0, 0x00C0, 0x00C3, 0x00D5, 0x0152, 0x0153,  // C8
    0x2013, 0x2014, 0x201C, 0x201D, 0x2018, 0x2019, 0x00F7, 0x25CA,  // D0
    0x00FF, 0x0178, 0x2044, 0x00A4, 0x2039, 0x203A, 0xFB01, 0xFB02,  // D8
    0x2021, 0x00B7, 0x201A, 0x201E, 0x2030, 0x00C2, 0x00CA, 0x00C1,  // E0
    0x00CB, 0x00C8, 0x00CD, 0x00CE, 0x00CF, 0x00CC, 0x00D3, 0x00D4,  // E8
    0x0020, 0x00D2, 0x00DA, 0x00DB, 0x00D9, 0x0131, 0x02C6, 0x02DC,  // F0
    0x00AF, 0x02D8, 0x02D9, 0x02DA, 0x00B8, 0x02DD, 0x02DB, 0x02C7,  // F8
};

constexpr ByteTable MAC_ROMAN = AsciiPlus(MAC_ROMAN_HIGH);

// ISO 8859-2, with 0x80-0x9F as their own code points.
constexpr HighHalf ISO_8859_2_HIGH = {
    0x0080, 0x0081, 0x0082, 0x0083, 0x0084, 0x0085, 0x0086, 0x0087,  // 80
    0x0088, 0x0089, 0x008A, 0x008B, 0x008C, 0x008D, 0x008E, 0x008F,  // 88
    0x0090, 0x0091, 0x0092, 0x0093, 0x0094, 0x0095, 0x0096, 0x0097,  // 90
    0x0098, 0x0099, 0x009A, 0x009B, 0x009C, 0x009D, 0x009E, 0x009F,  // 98
    0x00A0, 0x0104, 0x02D8, 0x0141, 0x00A4, 0x013D, 0x015A, 0x00A7,  // A0
    0x00A8, 0x0160, 0x015E, 0x0164, 0x0179, 0x00AD, 0x017D, 0x017B,  // A8
    0x00B0, 0x0105, 0x02DB, 0x0142, 0x00B4, 0x013E, 0x015B, 0x02C7,  // B0
    0x00B8, 0x0161, 0x015F, 0x0165, 0x017A, 0x02DD, 0x017E, 0x017C,  // B8
    0x0154, 0x00C1, 0x00C2, 0x0102, 0x00C4, 0x0139, 0x0106, 0x00C7,  // C0
    0x010C, 0x00C9, 0x0118, 0x00CB, 0x011A, 0x00CD, 0x00CE, 0x010E,  // C8
    0x0110, 0x0143, 0x0147, 0x00D3, 0x00D4, 0x0150, 0x00D6, 0x00D7,  // D0
    0x0158, 0x016E, 0x00DA, 0x0170, 0x00DC, 0x00DD, 0x0162, 0x00DF,  // D8
    0x0155, 0x00E1, 0x00E2, 0x0103, 0x00E4, 0x013A, 0x0107, 0x00E7,  // E0
    0x010D, 0x00E9, 0x0119, 0x00EB, 0x011B, 0x00ED, 0x00EE, 0x010F,  // E8
    0x0111, 0x0144, 0x0148, 0x00F3, 0x00F4, 0x0151, 0x00F6, 0x00F7,  // F0
    0x0159, 0x016F, 0x00FA, 0x0171, 0x00FC, 0x00FD, 0x0163, 0x02D9,  // F8
};

constexpr ByteTable ISO_8859_2 = AsciiPlus(ISO_8859_2_HIGH);

constexpr ByteTable US_ASCII = AsciiPlus(Filled(0x0020));
constexpr ByteTable ISO_8859_1 = AsciiPlus(Latin1High());

// The generated charsets, each with its own table object so that the
// conversion templates can name it.
using Generated::SINGLE_BYTE_CHARSETS;
constexpr std::size_t GENERATED_COUNT = std::size(SINGLE_BYTE_CHARSETS);

template <std::size_t Index>
constexpr ByteTable GENERATED_TABLE = AsciiPlus(SINGLE_BYTE_CHARSETS[Index].high);

// ---- Tables out of UTF-16 --------------------------------------------------
// The inverse of a table, in pages of 256 characters: page 0 is the blank
// page (every character without a byte gives 0x20); each high byte that
// the table reaches has a page of its own. Where several bytes give one
// character, the lowest byte is its inverse unless an override says
// otherwise. The tables are built by the compiler, so an override off the
// table's pages stops the build.

template <std::size_t PageCount>
struct InverseTable {
    std::array<std::uint8_t, 256> pageOf{};
    std::array<std::array<std::uint8_t, 256>, PageCount> pages{};

    constexpr std::uint8_t operator[](char16_t c) const { return pages[pageOf[c >> 8]][c & 0xFF]; }
};

constexpr std::size_t PagesOf(const ByteTable& table)
{
    std::array<bool, 256> used{};
    std::size_t count = 1;
    for (char16_t c : table) {
        if (!used[c >> 8]) {
            used[c >> 8] = true;
            ++count;
        }
    }
    return count;
}

template <std::size_t PageCount>
constexpr InverseTable<PageCount> Invert(const ByteTable& table, std::initializer_list<ByteChange> overrides = {})
{
    InverseTable<PageCount> inverse{};
    for (auto& page : inverse.pages)
        page.fill(0x20);
    std::uint8_t next = 1;
    for (char16_t c : table) {
        if (inverse.pageOf[c >> 8] == 0)
            inverse.pageOf[c >> 8] = next++;
    }
    for (int b = 255; b >= 0; --b) {
        const char16_t c = table[b];
        inverse.pages[inverse.pageOf[c >> 8]][c & 0xFF] = static_cast<std::uint8_t>(b);
    }
    for (const ByteChange& change : overrides) {
        const char16_t c = change.character;
        if (inverse.pageOf[c >> 8] == 0)
            throw "an override must name a character on one of the table's pages";
        inverse.pages[inverse.pageOf[c >> 8]][c & 0xFF] = change.byte;
    }
    return inverse;
}

constexpr auto STANDARD_ENCODING_INVERSE = Invert<PagesOf(STANDARD_ENCODING)>(STANDARD_ENCODING);
// U+007F has no byte in PDFDocEncoding's writer.
constexpr auto PDF_DOC_ENCODING_INVERSE = Invert<PagesOf(PDF_DOC_ENCODING)>(PDF_DOC_ENCODING, {{0x20, 0x007F}});
// Seven bytes give the bullet; it is written as 0x95, its code-page byte.
constexpr auto WIN_ANSI_ENCODING_INVERSE = Invert<PagesOf(WIN_ANSI_ENCODING)>(WIN_ANSI_ENCODING, {{0x95, 0x2022}});
constexpr auto IBM437_INVERSE = Invert<PagesOf(IBM437)>(IBM437);
constexpr auto IBM850_INVERSE = Invert<PagesOf(IBM850)>(IBM850);
constexpr auto CP1250_INVERSE = Invert<PagesOf(CP1250)>(CP1250);
constexpr auto CP1252_INVERSE = Invert<PagesOf(CP1252)>(CP1252);
constexpr auto MAC_ROMAN_INVERSE = Invert<PagesOf(MAC_ROMAN)>(MAC_ROMAN);
constexpr auto ISO_8859_2_INVERSE = Invert<PagesOf(ISO_8859_2)>(ISO_8859_2);
constexpr auto US_ASCII_INVERSE = Invert<PagesOf(US_ASCII)>(US_ASCII);
constexpr auto ISO_8859_1_INVERSE = Invert<PagesOf(ISO_8859_1)>(ISO_8859_1);

template <std::size_t Index>
constexpr auto GENERATED_INVERSE = Invert<PagesOf(GENERATED_TABLE<Index>)>(GENERATED_TABLE<Index>);

static_assert(CP1252_INVERSE[0x20AC] == 0x80 && CP1252_INVERSE[0x0100] == 0x20);
static_assert(IBM437_INVERSE[0x00F8] == 0x9B && IBM437_INVERSE[0x00A2] == 0x20);
static_assert(MAC_ROMAN_INVERSE[0x03A9] == 0x20 && MAC_ROMAN_INVERSE[0x2126] == 0xBD);
static_assert(WIN_ANSI_ENCODING_INVERSE[0x2022] == 0x95 && PDF_DOC_ENCODING_INVERSE[0x007F] == 0x20);

// ---- Conversion functions ----------------------------------------------------

template <const ByteTable& Table>
void ReadBytes(const void* source, std::uint32_t sourceLength, std::uint32_t& consumed, void* target,
               std::uint32_t targetLength, std::uint32_t& produced, bool /*useMappings*/, bool oneCharacter)
{
    std::uint32_t count = std::min(sourceLength, targetLength / 2);
    if (oneCharacter)
        count = std::min(count, 1u);
    const auto* in = static_cast<const std::uint8_t*>(source);
    auto* out = static_cast<std::uint8_t*>(target);
    for (std::uint32_t i = 0; i < count; ++i)
        StoreLE16(out + 2 * i, Table[in[i]]);
    consumed = count;
    produced = count * 2;
}

// A surrogate pair is one character that no 8-bit charset holds: it
// becomes one space, as does a lone surrogate. A high surrogate at the end
// of the source waits for its partner.
template <const auto& Inverse>
void WritePlain(const std::uint8_t* in, std::uint32_t sourceLength, std::uint32_t& consumed, std::uint8_t* out,
                std::uint32_t targetLength, std::uint32_t& produced, bool oneCharacter)
{
    std::uint32_t i = 0;
    std::uint32_t written = 0;
    while (sourceLength - i >= 2 && written < targetLength) {
        const char16_t unit = LoadLE16(in + i);
        std::uint32_t size = 2;
        if (IsSurrogate(unit)) {
            const Utf16Character c = ReadUtf16Character(in, i, sourceLength);
            if (c.kind == Utf16Character::INCOMPLETE)
                break;
            size = c.size;
        }
        // Surrogates have no byte: the inverse gives them 0x20.
        out[written++] = Inverse[unit];
        i += size;
        if (oneCharacter)
            break;
    }
    consumed = i;
    produced = written;
}

template <const auto& Inverse>
void WriteBytes(const void* source, std::uint32_t sourceLength, std::uint32_t& consumed, void* target,
                std::uint32_t targetLength, std::uint32_t& produced, bool /*useMappings*/, bool oneCharacter)
{
    WritePlain<Inverse>(static_cast<const std::uint8_t*>(source), sourceLength, consumed,
                        static_cast<std::uint8_t*>(target), targetLength, produced, oneCharacter);
}

// The writers that honour a look-alike map: a character the map has is
// written as its whole replacement, or not at all when it does not fit.
// Without a map loaded for the charset the plain table applies, so the
// conversion cannot fail.
template <const auto& Inverse, Vorsk::CHARSET Charset>
void WriteBytesWithMappings(const void* source, std::uint32_t sourceLength, std::uint32_t& consumed, void* target,
                            std::uint32_t targetLength, std::uint32_t& produced, bool useMappings,
                            bool oneCharacter)
{
    const auto* in = static_cast<const std::uint8_t*>(source);
    auto* out = static_cast<std::uint8_t*>(target);
    const UnicodeConverter* map =
        useMappings ? UnicodeConverterMappings::GetInstance().FindMappingIfLoaded(Charset) : nullptr;
    if (map == nullptr) {
        WritePlain<Inverse>(in, sourceLength, consumed, out, targetLength, produced, oneCharacter);
        return;
    }
    const char16_t minimum = map->MinValue();
    std::uint32_t i = 0;
    std::uint32_t written = 0;
    while (sourceLength - i >= 2) {
        const char16_t unit = LoadLE16(in + i);
        std::uint32_t size = 2;
        if (IsSurrogate(unit)) {
            const Utf16Character c = ReadUtf16Character(in, i, sourceLength);
            if (c.kind == Utf16Character::INCOMPLETE)
                break;
            size = c.size;
        }
        // A character without an entry has an empty replacement, and so has
        // the map's closing entry: both take the table.
        const std::string* replacement = unit >= minimum && size == 2 ? &map->Convert(unit) : nullptr;
        if (replacement != nullptr && !replacement->empty()) {
            if (replacement->size() > targetLength - written)
                break;
            std::memcpy(out + written, replacement->data(), replacement->size());
            written += static_cast<std::uint32_t>(replacement->size());
        } else {
            if (written == targetLength)
                break;
            out[written++] = Inverse[unit];
        }
        i += size;
        if (oneCharacter)
            break;
    }
    consumed = i;
    produced = written;
}

// UTF-8 forms of the Windows-1252 bytes, built at compile time.
struct Utf8Form {
    std::uint8_t length;
    std::uint8_t bytes[3];
};

constexpr std::array<Utf8Form, 256> Cp1252Utf8Forms()
{
    std::array<Utf8Form, 256> forms{};
    for (unsigned b = 0; b < 256; ++b) {
        const char16_t c = CP1252[b];
        Utf8Form& form = forms[b];
        if (c == 0x20 && b != 0x20) {
            form = {1, {'?', 0, 0}};
        } else if (c < 0x80) {
            form = {1, {static_cast<std::uint8_t>(c), 0, 0}};
        } else if (c < 0x800) {
            form = {2, {static_cast<std::uint8_t>(0xC0 | (c >> 6)), static_cast<std::uint8_t>(0x80 | (c & 0x3F)), 0}};
        } else {
            form = {3,
                    {static_cast<std::uint8_t>(0xE0 | (c >> 12)), static_cast<std::uint8_t>(0x80 | ((c >> 6) & 0x3F)),
                     static_cast<std::uint8_t>(0x80 | (c & 0x3F))}};
        }
    }
    return forms;
}

constexpr std::array<Utf8Form, 256> CP1252_UTF8 = Cp1252Utf8Forms();

// ---- The functions of each charset -------------------------------------------

struct SingleByteFunctions {
    Vorsk::CHARSET id;
    ConversionFunction reader;
    ConversionFunction writer;
};

constexpr SingleByteFunctions WRITTEN_FUNCTIONS[] = {
    {Vorsk::CHARSET_STANDARD_ENCODING, &ReadBytes<STANDARD_ENCODING>, &WriteBytes<STANDARD_ENCODING_INVERSE>},
    {Vorsk::CHARSET_PDF_DOC_ENCODING, &ReadBytes<PDF_DOC_ENCODING>, &WriteBytes<PDF_DOC_ENCODING_INVERSE>},
    {Vorsk::CHARSET_WIN_ANSI_ENCODING, &ReadBytes<WIN_ANSI_ENCODING>, &WriteBytes<WIN_ANSI_ENCODING_INVERSE>},
    {Vorsk::CHARSET_IBM437, &ReadBytes<IBM437>, &WriteBytes<IBM437_INVERSE>},
    {Vorsk::CHARSET_IBM850, &ReadBytes<IBM850>, &WriteBytes<IBM850_INVERSE>},
    {Vorsk::CHARSET_CP1250, &ReadBytes<CP1250>, &WriteBytes<CP1250_INVERSE>},
    {Vorsk::CHARSET_CP1252, &ReadBytes<CP1252>, &WriteBytesWithMappings<CP1252_INVERSE, Vorsk::CHARSET_CP1252>},
    {Vorsk::CHARSET_MAC, &ReadBytes<MAC_ROMAN>, &WriteBytes<MAC_ROMAN_INVERSE>},
    {Vorsk::CHARSET_US_ASCII, &ReadBytes<US_ASCII>, &WriteBytes<US_ASCII_INVERSE>},
    {Vorsk::CHARSET_ISO_8859_1, &ReadBytes<ISO_8859_1>,
     &WriteBytesWithMappings<ISO_8859_1_INVERSE, Vorsk::CHARSET_ISO_8859_1>},
    {Vorsk::CHARSET_ISO_8859_2, &ReadBytes<ISO_8859_2>, &WriteBytes<ISO_8859_2_INVERSE>},
};

// The written charsets, then the generated ones; no id twice.
template <std::size_t... Index>
constexpr auto AllFunctions(std::index_sequence<Index...>)
{
    std::array<SingleByteFunctions, std::size(WRITTEN_FUNCTIONS) + GENERATED_COUNT> all{};
    std::size_t at = 0;
    for (const SingleByteFunctions& functions : WRITTEN_FUNCTIONS)
        all[at++] = functions;
    ((all[at++] = {SINGLE_BYTE_CHARSETS[Index].id, &ReadBytes<GENERATED_TABLE<Index>>,
                   &WriteBytes<GENERATED_INVERSE<Index>>}),
     ...);
    for (std::size_t i = 0; i < all.size(); ++i)
        for (std::size_t k = i + 1; k < all.size(); ++k)
            if (all[i].id == all[k].id)
                throw "a generated charset has the id of another charset";
    return all;
}

constexpr auto SINGLE_BYTE_FUNCTIONS = AllFunctions(std::make_index_sequence<GENERATED_COUNT>());

// The functions ordered by id, for a binary search: a conversion's
// functions are looked up for every string converted.
constexpr auto SortedFunctions()
{
    auto sorted = SINGLE_BYTE_FUNCTIONS;
    for (std::size_t i = 1; i < sorted.size(); ++i)
        for (std::size_t k = i; k > 0 && sorted[k].id < sorted[k - 1].id; --k)
            std::swap(sorted[k], sorted[k - 1]);
    return sorted;
}

constexpr auto SORTED_FUNCTIONS = SortedFunctions();

// No single-byte charset takes the id of a Unicode form, so the order in
// which the two kinds are looked up does not matter.
constexpr bool NoUnicodeFormId()
{
    for (const SingleByteFunctions& functions : SINGLE_BYTE_FUNCTIONS) {
        switch (functions.id) {
        case Vorsk::CHARSET_UCS2:
        case Vorsk::CHARSET_UCS2LE:
        case Vorsk::CHARSET_UCS2BE:
        case Vorsk::CHARSET_UCS4:
        case Vorsk::CHARSET_UTF8:
        case Vorsk::CHARSET_UTF16:
            return false;
        default:
            break;
        }
    }
    return true;
}
static_assert(NoUnicodeFormId(), "a single-byte charset has the id of a Unicode form");

const SingleByteFunctions* FindSingleByte(Vorsk::CHARSET id)
{
    const auto found = std::lower_bound(SORTED_FUNCTIONS.begin(), SORTED_FUNCTIONS.end(), id,
                                        [](const SingleByteFunctions& functions, Vorsk::CHARSET wanted) {
                                            return functions.id < wanted;
                                        });
    if (found != SORTED_FUNCTIONS.end() && found->id == id)
        return &*found;
    return nullptr;
}

} // namespace

void Cp1252ToUtf8(const void* source, std::uint32_t sourceLength, std::uint32_t& consumed, void* target,
                  std::uint32_t targetLength, std::uint32_t& produced, bool /*useMappings*/, bool oneCharacter)
{
    const auto* in = static_cast<const std::uint8_t*>(source);
    auto* out = static_cast<std::uint8_t*>(target);
    std::uint32_t i = 0;
    std::uint32_t written = 0;
    while (i < sourceLength) {
        const std::uint8_t b = in[i];
        if (b < 0x80) {
            if (written == targetLength)
                break;
            out[written++] = b;
        } else {
            const Utf8Form& form = CP1252_UTF8[b];
            if (form.length > targetLength - written)
                break;
            for (std::uint8_t k = 0; k < form.length; ++k)
                out[written + k] = form.bytes[k];
            written += form.length;
        }
        ++i;
        if (oneCharacter)
            break;
    }
    consumed = i;
    produced = written;
}

ConversionFunction SingleByteReader(Vorsk::CHARSET id)
{
    const SingleByteFunctions* functions = FindSingleByte(id);
    return functions != nullptr ? functions->reader : nullptr;
}

ConversionFunction SingleByteWriter(Vorsk::CHARSET id)
{
    const SingleByteFunctions* functions = FindSingleByte(id);
    return functions != nullptr ? functions->writer : nullptr;
}

} // namespace VorskCharset::Conv::Detail
