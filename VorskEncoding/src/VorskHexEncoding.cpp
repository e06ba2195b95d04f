/*
 * Converts bytes to hexadecimal text and back through a staged output. Encode writes two digits
 * for each byte with no separators; Decode accepts digits only and reports bad input after the
 * source has been read to its end.
 */
#include <VorskEncoding/VorskHexEncoding.h>

#include "VorskEncodingCommon.h"

#include <VorskBase/VorskString.h>

namespace VorskEncoding {

namespace {

// The value of a hexadecimal digit of either case; -1 for any other byte.
int DigitValue(std::uint8_t c)
{
    return Vorsk::HexDigitValue(c);
}

} // namespace

HexEncoding::~HexEncoding() = default;

void HexEncoding::Encode(Vorsk::BinaryStreamBuf& input, Vorsk::BinaryStreamBuf& output)
{
    const char* digits = (m_Options & UPPER_CASE_DIGITS) != 0 ? "0123456789ABCDEF" : "0123456789abcdef";
    Detail::Output out(output);
    Detail::ForEachBlock(input, [&](const std::uint8_t* bytes, std::uint32_t count) {
        for (std::uint32_t i = 0; i < count; ++i) {
            // The high half goes first: 0x4A gives '4' then 'A', or 'a' without UPPER_CASE_DIGITS.
            out.Put(static_cast<std::uint8_t>(digits[bytes[i] >> 4]));
            out.Put(static_cast<std::uint8_t>(digits[bytes[i] & 15]));
        }
    });
    out.Flush();
}

void HexEncoding::Decode(Vorsk::BinaryStreamBuf& input, Vorsk::BinaryStreamBuf& output)
{
    Detail::Output out(output);
    // Kept outside the block callback so that a pair may straddle two blocks.
    int high = -1; // the first digit of a pair, while the second is awaited
    bool invalid = false;
    Detail::ForEachBlock(input, [&](const std::uint8_t* bytes, std::uint32_t count) {
        for (std::uint32_t i = 0; i < count && !invalid; ++i) {
            const int value = DigitValue(bytes[i]);
            if (value < 0) {
                invalid = true;
            } else if (high < 0) {
                high = value;
            } else {
                out.Put(static_cast<std::uint8_t>((high << 4) | value));
                high = -1;
            }
        }
    });
    // Bytes decoded before a fault still reach the target: "4a6" writes 0x4A and then raises
    // ODD_HEXADECIMAL.
    out.Flush();
    // Tested first: in "4g" a digit is also left waiting, but the bad character is what gets
    // reported.
    if (invalid)
        VORSK_ENCODING_FAIL(EncodingMessages::INVALID_HEXADECIMAL);
    if (high >= 0)
        VORSK_ENCODING_FAIL(EncodingMessages::ODD_HEXADECIMAL);
}

} // namespace VorskEncoding
