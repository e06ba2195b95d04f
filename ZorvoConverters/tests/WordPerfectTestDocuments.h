#pragma once
// WordPerfect documents for the tests, the fuzz seeds and the benchmark,
// built byte by byte: the 16-byte header, a 5.x index block or a 6.x index
// header with its entries, the packets, and the document area. The text
// builders write the byte codes of each version (characters, hard returns,
// attributes, extended characters of set 1).

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

namespace ZorvoConverters::Testing {

// Character set 1 of both versions as the tests expect it, characters 0 to
// 241 (242-255 read as a space), and character set 4, characters 0 to 95
// (the rest read as a space).
inline const std::u16string& WPCharacterSet1()
{
    static const std::u16string set = {
        0x0060, 0x00B7, 0x007E, 0x005E, 0x002D, 0x002F, 0x00B4, 0x00A8, 0x00AF, 0x0027, 0x0027, 0x0027, 0x002C,
        0x0027, 0x02DA, 0x02D9, 0x0022, 0x00B8, 0x02DB, 0x02C7, 0x002F, 0x00AF, 0x02D8, 0x00DF, 0x0138, 0x006A,
        0x00C1, 0x00E1, 0x00C2, 0x00E2, 0x00C4, 0x00E4, 0x00C0, 0x00E0, 0x00C5, 0x00E5, 0x00C6, 0x00E6, 0x00C7,
        0x00E7, 0x00C9, 0x00E9, 0x00CA, 0x00EA, 0x00CB, 0x00EB, 0x00C8, 0x00E8, 0x00CD, 0x00ED, 0x00CE, 0x00EE,
        0x00CF, 0x00EF, 0x00CC, 0x00EC, 0x00D1, 0x00F1, 0x00D3, 0x00F3, 0x00D4, 0x00F4, 0x00D6, 0x00F6, 0x00D2,
        0x00F2, 0x00DA, 0x00FA, 0x00DB, 0x00FB, 0x00DC, 0x00FC, 0x00D9, 0x00F9, 0x0178, 0x00FF, 0x00C3, 0x00E3,
        0x0110, 0x0111, 0x00D8, 0x00F8, 0x00D5, 0x00F5, 0x00DD, 0x00FD, 0x00D0, 0x00F0, 0x00DE, 0x00FE, 0x0102,
        0x0103, 0x0100, 0x0101, 0x0104, 0x0105, 0x0106, 0x0107, 0x010C, 0x010D, 0x0108, 0x0109, 0x010A, 0x010B,
        0x010E, 0x010F, 0x011A, 0x011B, 0x0116, 0x0117, 0x0112, 0x0113, 0x0118, 0x0119, 0x01F4, 0x01F5, 0x011E,
        0x011F, 0x01E6, 0x01E7, 0x0122, 0x0123, 0x011C, 0x011D, 0x0120, 0x0121, 0x0124, 0x0125, 0x0126, 0x0127,
        0x0130, 0x0069, 0x012A, 0x012B, 0x012E, 0x012F, 0x0128, 0x0129, 0x0132, 0x0133, 0x0134, 0x0135, 0x0136,
        0x0137, 0x0139, 0x013A, 0x013D, 0x013E, 0x013B, 0x013C, 0x013F, 0x0140, 0x0141, 0x0142, 0x0143, 0x0144,
        0x004E, 0x0149, 0x0147, 0x0148, 0x0145, 0x0146, 0x0150, 0x0151, 0x014C, 0x014D, 0x0152, 0x0153, 0x0154,
        0x0155, 0x0158, 0x0159, 0x0156, 0x0157, 0x015A, 0x015B, 0x0160, 0x0161, 0x015E, 0x015F, 0x015C, 0x015D,
        0x0164, 0x0165, 0x0162, 0x0163, 0x0166, 0x0167, 0x016C, 0x016D, 0x0170, 0x0171, 0x016A, 0x016B, 0x0172,
        0x0173, 0x016E, 0x016F, 0x0168, 0x0169, 0x0174, 0x0175, 0x0176, 0x0177, 0x0179, 0x017A, 0x017D, 0x017E,
        0x017B, 0x017C, 0x014A, 0x014B, 0x0044, 0x0064, 0x004C, 0x006C, 0x004E, 0x006E, 0x0052, 0x0072, 0x0053,
        0x0073, 0x0054, 0x0074, 0x0059, 0x0079, 0x0059, 0x0079, 0x0044, 0x0064, 0x004F, 0x006F, 0x0055, 0x0075,
        0x0114, 0x0115, 0x012C, 0x012D, 0x0049, 0x0069, 0x014E, 0x014F};
    return set;
}

inline const std::u16string& WPCharacterSet4()
{
    static const std::u16string set = {
        0x00B7, 0x25E6, 0x25AA, 0x2027, 0x0020, 0x00B6, 0x00A7, 0x00A1, 0x00BF, 0x00AB, 0x00BB, 0x00A3, 0x00A5,
        0x0020, 0x0192, 0x00AA, 0x00BA, 0x00BD, 0x00BC, 0x00A2, 0x00B2, 0x207F, 0x00AE, 0x00A9, 0x00A4, 0x00BE,
        0x00B3, 0x0027, 0x0027, 0x0027, 0x0022, 0x0022, 0x0022, 0x2013, 0x2014, 0x2039, 0x2040, 0x0020, 0x0020,
        0x2020, 0x2021, 0x2122, 0x2120, 0x211E, 0x0020, 0x0020, 0x0020, 0x0020, 0x0020, 0x0020, 0x2012, 0xFB00,
        0xFB03, 0xFB04, 0xFB01, 0xFB02, 0x2026, 0x0020, 0x20A3, 0x20A2, 0x20A0, 0x20A4, 0x201A, 0x1E20, 0x2153,
        0x2154, 0x215B, 0x215C, 0x215D, 0x215E, 0x24C2, 0x24C5, 0x24CA, 0x2105, 0x2106, 0x2030, 0x0020, 0x0020,
        0x00B9, 0x0020, 0x0020, 0x0020, 0x0020, 0x0020, 0x0020, 0x0020, 0x20A9, 0x20A6, 0x20A8, 0x0020, 0x0020,
        0x0020, 0x0020, 0x0020, 0x0020, 0x0020};
    return set;
}

// Bytes of the given values.
inline std::string WPBytes(std::initializer_list<int> values)
{
    std::string bytes;
    for (const int value : values)
        bytes.push_back(static_cast<char>(value));
    return bytes;
}

inline void PutWP16(std::string& bytes, std::uint32_t value)
{
    bytes.push_back(static_cast<char>(value & 0xFF));
    bytes.push_back(static_cast<char>(value >> 8 & 0xFF));
}

inline void PutWP32(std::string& bytes, std::uint32_t value)
{
    PutWP16(bytes, value & 0xFFFF);
    PutWP16(bytes, value >> 16);
}

// One packet of the prefix index.
struct WPPacket {
    std::uint16_t type = 0;
    std::string bytes;
};

// The fields of a file header, valid unless a test changes one.
struct WPHeaderFields {
    std::uint32_t documentOffset = 0;
    std::uint8_t productType = 1;
    std::uint8_t fileType = 10;
    std::uint8_t majorVersion = 0;
    std::uint8_t minorVersion = 0;
    std::uint16_t encryptionKey = 0;
    // 6.x only: where the index header starts (0: right after the header).
    std::uint16_t indexHeaderOffset = 16;
};

inline std::string WPHeaderBytes(const WPHeaderFields& fields)
{
    std::string bytes = "\xFF"
                        "WPC";
    PutWP32(bytes, fields.documentOffset);
    bytes.push_back(static_cast<char>(fields.productType));
    bytes.push_back(static_cast<char>(fields.fileType));
    bytes.push_back(static_cast<char>(fields.majorVersion));
    bytes.push_back(static_cast<char>(fields.minorVersion));
    PutWP16(bytes, fields.encryptionKey);
    PutWP16(bytes, fields.indexHeaderOffset);
    return bytes;
}

// A 5.x document: header, one index block listing the packets, the
// packets, the document area. `fields` gives the header's other values
// (its document offset is computed).
inline std::string WP5Document(const std::string& text, const std::vector<WPPacket>& packets = {},
                               WPHeaderFields fields = WPHeaderFields())
{
    const std::uint32_t blockSize = 10 * static_cast<std::uint32_t>(packets.size() + 1);
    std::string index;
    PutWP16(index, 0xFFFB);
    PutWP16(index, static_cast<std::uint32_t>(packets.size() + 1));
    PutWP16(index, blockSize);
    PutWP32(index, 0);
    std::string data;
    for (const WPPacket& packet : packets) {
        PutWP16(index, packet.type);
        PutWP32(index, static_cast<std::uint32_t>(packet.bytes.size()));
        PutWP32(index, 16 + blockSize + static_cast<std::uint32_t>(data.size()));
        data += packet.bytes;
    }
    fields.majorVersion = 0;
    fields.indexHeaderOffset = 0;
    fields.documentOffset = 16 + blockSize + static_cast<std::uint32_t>(data.size());
    return WPHeaderBytes(fields) + index + data + text;
}

// A 6.x document: header (index header right after it), index header and
// entries, packets, document area. The index ends with an empty entry of
// packet type 0: wpd2text leaves out the last entry of an index.
inline std::string WP6Document(const std::string& text, std::vector<WPPacket> packets = {},
                               WPHeaderFields fields = WPHeaderFields())
{
    packets.push_back({0, std::string()});
    const std::uint32_t indexSize = 14 * static_cast<std::uint32_t>(packets.size() + 1);
    std::string index = "\x02";
    index.push_back('\0');
    PutWP16(index, static_cast<std::uint32_t>(packets.size()));
    index.append(10, '\0');
    std::string data;
    for (const WPPacket& packet : packets) {
        index.push_back('\0'); // flags
        index.push_back(static_cast<char>(packet.type));
        PutWP16(index, 0);
        PutWP16(index, 0);
        PutWP32(index, static_cast<std::uint32_t>(packet.bytes.size()));
        PutWP32(index, 16 + indexSize + static_cast<std::uint32_t>(data.size()));
        data += packet.bytes;
    }
    if (fields.majorVersion == 0)
        fields.majorVersion = 2;
    fields.documentOffset = 16 + indexSize + static_cast<std::uint32_t>(data.size());
    return WPHeaderBytes(fields) + index + data + text;
}

// A packed date: year, month (1-12), day, hour, minute.
struct WPDate {
    std::uint16_t year, month, day, hour, minute;
};

inline std::string WPPackedDate(const WPDate& date)
{
    std::string bytes;
    PutWP16(bytes, date.year);
    for (const std::uint16_t value : {date.month, date.day, date.hour, date.minute})
        bytes.push_back(static_cast<char>(value));
    return bytes;
}

// A 5.x summary packet: the nine strings each ended by a byte 0, then 0xFF
// and the 10-byte date when one is given, padded with zeros to `size`.
inline std::string WP5Summary(const std::vector<std::string>& strings, std::optional<WPDate> date = std::nullopt,
                              std::size_t size = 71)
{
    std::string bytes;
    for (const std::string& string : strings)
        bytes += string + std::string(1, '\0');
    if (date) {
        bytes.push_back('\xFF');
        bytes += WPPackedDate(*date);
        bytes.append(4, '\0');
    }
    if (bytes.size() < size)
        bytes.append(size - bytes.size(), '\0');
    return bytes;
}

// 16-bit units of an ASCII text ended by a unit 0.
inline std::string WP6Units(const std::string& text)
{
    std::string bytes;
    for (const char c : text)
        PutWP16(bytes, static_cast<unsigned char>(c));
    PutWP16(bytes, 0);
    return bytes;
}

// One 6.x summary entry.
inline std::string WP6SummaryEntry(std::uint16_t tag, const std::string& name, const std::string& data)
{
    std::string body;
    PutWP16(body, tag);
    PutWP16(body, 0);
    body += WP6Units(name) + data;
    std::string entry;
    PutWP16(entry, static_cast<std::uint32_t>(body.size() + 2));
    return entry + body;
}

// A general text packet over the blocks of 6.x text.
inline std::string WP6GeneralText(const std::vector<std::string>& blocks)
{
    std::string bytes;
    PutWP16(bytes, static_cast<std::uint32_t>(blocks.size()));
    PutWP32(bytes, 6 + 4 * static_cast<std::uint32_t>(blocks.size()));
    std::string text;
    for (const std::string& block : blocks) {
        PutWP32(bytes, static_cast<std::uint32_t>(block.size()));
        text += block;
    }
    return bytes + text;
}

// The byte codes of a text in either version: ASCII characters stand for
// themselves, spaces and line ends take the version's codes, other
// characters of set 1 become extended characters and the rest a '?'.
// Every `boldEvery`-th word (0: none) is set in bold.
inline std::string WPTextBytes(const std::u16string& text, bool wp6, std::size_t boldEvery = 0)
{
    std::string bytes;
    const char fixedBase = wp6 ? '\xF0' : '\xC0';
    const auto attribute = [&](bool on) {
        const char code = static_cast<char>(fixedBase + (wp6 ? (on ? 2 : 3) : (on ? 3 : 4)));
        bytes += std::string{code, '\x0C', code};
    };
    std::size_t words = 0;
    bool inWord = false, bold = false;
    for (const char16_t c : text) {
        const bool letter = c > u' ';
        if (letter && !inWord) {
            ++words;
            if (boldEvery != 0 && words % boldEvery == 0) {
                attribute(true);
                bold = true;
            }
        } else if (!letter && inWord && bold) {
            attribute(false);
            bold = false;
        }
        inWord = letter;
        if (c == u'\n') {
            bytes.push_back(wp6 ? '\xCC' : '\x0A');
        } else if (c == u' ' || c == u'\t' || c == u'\r') {
            bytes.push_back(wp6 ? '\x80' : ' ');
        } else if (c > u' ' && c < 0x7F) {
            bytes.push_back(static_cast<char>(c));
        } else {
            const std::u16string& set1 = WPCharacterSet1();
            const std::size_t at = set1.find(c);
            if (at != std::u16string::npos && c >= 0x80)
                bytes += std::string{fixedBase, static_cast<char>(at), '\x01', fixedBase};
            else if (c >= 0x80)
                bytes.push_back('?');
        }
    }
    if (bold)
        attribute(false);
    return bytes;
}

} // namespace ZorvoConverters::Testing
