#pragma once
// Reads the fields of one logical BIFF8 record, little-endian, checking
// every read against the body: a field past the end throws ErrorException,
// which skips the damaged record. Strings follow the workbook's rules:
// 8-bit characters are the low bytes of UTF-16 code units, and characters
// that run over a continuation boundary restart there after a new flags
// byte, which may switch the width; other fields cross boundaries as they
// stand.

#include "XlsRecordReader.h"

#include <cstdint>
#include <string>

namespace ZorvoConvertersNS {

class XlsRecordCursor {
public:
    // Flags of a string header.
    static constexpr std::uint8_t HIGH_BYTE = 0x01;
    static constexpr std::uint8_t EXTENDED = 0x04;
    static constexpr std::uint8_t RICH = 0x08;

    explicit XlsRecordCursor(const XlsRecord& record, std::uint32_t position = 0)
        : m_Record(record), m_Position(position)
    {
    }

    std::uint8_t U8();
    std::uint16_t U16();
    std::uint32_t U32();
    double F64();
    void Skip(std::uint64_t count);
    std::uint32_t Position() const { return m_Position; }
    std::uint32_t Left() const { return static_cast<std::uint32_t>(m_Record.Body.size()) - m_Position; }

    // `count` characters, first `highByte` wide, appended to `text`.
    void Characters(std::uint32_t count, bool highByte, std::u16string& text);
    // A string with a 16-bit count and flags; rich-text runs and extended
    // data, when the flags announce them, are read past.
    std::u16string String16();
    // A string with an 8-bit count (sheet names).
    std::u16string String8();

private:
    void Need(std::uint64_t count) const;
    // A string's body after its count: flags, optional run and extension
    // sizes, characters, runs, extension.
    std::u16string StringBody(std::uint32_t count);

    const XlsRecord& m_Record;
    std::uint32_t m_Position;
};

} // namespace ZorvoConvertersNS
