#include <VorskEncoding/VorskBase64Codec.h>

#include "VorskEncodingCommon.h"
#include "VorskTextEncodings.h"

#include <array>

namespace VorskEncoding {

namespace {

constexpr char ALPHABET[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr std::uint8_t NOT_IN_ALPHABET = 0xFF;

constexpr std::array<std::uint8_t, 256> MakeValues()
{
    std::array<std::uint8_t, 256> values{};
    for (auto& value : values)
        value = NOT_IN_ALPHABET;
    for (std::uint8_t i = 0; i < 64; ++i)
        values[static_cast<std::uint8_t>(ALPHABET[i])] = i;
    return values;
}

constexpr std::array<std::uint8_t, 256> VALUES = MakeValues();

// Writes the group of `count` (1 to 3) bytes as four characters.
void PutGroup(Detail::Output& output, const std::uint8_t* bytes, std::uint32_t count)
{
    const std::uint32_t bits = (static_cast<std::uint32_t>(bytes[0]) << 16) |
                               (count > 1 ? static_cast<std::uint32_t>(bytes[1]) << 8 : 0) |
                               (count > 2 ? bytes[2] : 0);
    output.Put(static_cast<std::uint8_t>(ALPHABET[(bits >> 18) & 63]));
    output.Put(static_cast<std::uint8_t>(ALPHABET[(bits >> 12) & 63]));
    output.Put(count > 1 ? static_cast<std::uint8_t>(ALPHABET[(bits >> 6) & 63]) : '=');
    output.Put(count > 2 ? static_cast<std::uint8_t>(ALPHABET[bits & 63]) : '=');
}

} // namespace

Base64Codec::~Base64Codec() = default;

void Base64Codec::Encode(Vorsk::BinaryStreamBuf& input, Vorsk::BinaryStreamBuf& output) const
{
    Detail::Output out(output);
    std::uint8_t group[3];
    std::uint32_t held = 0;
    Detail::ForEachBlock(input, [&](const std::uint8_t* bytes, std::uint32_t count) {
        for (std::uint32_t i = 0; i < count; ++i) {
            group[held++] = bytes[i];
            if (held == 3) {
                PutGroup(out, group, 3);
                held = 0;
            }
        }
    });
    if (held != 0)
        PutGroup(out, group, held);
    out.Flush();
}

void Base64Codec::Decode(Vorsk::BinaryStreamBuf& input, Vorsk::BinaryStreamBuf& output) const
{
    Detail::Output out(output);
    std::uint32_t bits = 0;
    std::uint32_t held = 0; // characters of the current group
    // A group of n characters (2 to 4) stands for n - 1 bytes.
    const auto flush = [&] {
        if (held >= 2) {
            bits <<= 6 * (4 - held);
            out.Put(static_cast<std::uint8_t>(bits >> 16));
            if (held >= 3)
                out.Put(static_cast<std::uint8_t>(bits >> 8));
            if (held == 4)
                out.Put(static_cast<std::uint8_t>(bits));
        }
        bits = 0;
        held = 0;
    };
    Detail::ForEachBlock(input, [&](const std::uint8_t* bytes, std::uint32_t count) {
        for (std::uint32_t i = 0; i < count; ++i) {
            if (bytes[i] == '=') {
                flush();
                continue;
            }
            const std::uint8_t value = VALUES[bytes[i]];
            if (value == NOT_IN_ALPHABET)
                continue;
            bits = (bits << 6) | value;
            if (++held == 4)
                flush();
        }
    });
    flush();
    out.Flush();
}

namespace Detail {

void Base64Encoding::Encode(Vorsk::BinaryStreamBuf& source, Vorsk::BinaryStreamBuf& target)
{
    m_Codec.Encode(source, target);
}

void Base64Encoding::Decode(Vorsk::BinaryStreamBuf& source, Vorsk::BinaryStreamBuf& target)
{
    m_Codec.Decode(source, target);
}

} // namespace Detail
} // namespace VorskEncoding
