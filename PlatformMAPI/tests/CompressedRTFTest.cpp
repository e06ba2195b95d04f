// The compressed RTF decoder: the format's worked examples, round trips
// through a small compressor, refusals, damage, the decompressing stream,
// and agreement with libytnef's decoder when it is installed.

#include <PlatformMAPI/CompressedRTF.h>
#include <PlatformMAPI/MAPICodes.h>
#include <PlatformMAPI/MAPIFunctions.h>

#ifdef KYTO_HAVE_YTNEF
#include "YtnefPeer.h"
#endif

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace PlatformMAPIRTFTests {

using Platform::CompressedRTFDecoder;

std::string Bytes(std::initializer_list<int> values)
{
    std::string bytes;
    for (int value : values)
        bytes.push_back(static_cast<char>(value));
    return bytes;
}

void PutLittleEndian(std::string& out, std::uint32_t value)
{
    for (int shift = 0; shift < 32; shift += 8)
        out.push_back(static_cast<char>((value >> shift) & 0xFF));
}

// The place of the line break in the dictionary's prefix.
constexpr std::uint32_t PREFIX_LINE_BREAK = 168;

// A greedy compressor of the format: the longest match in the dictionary
// (overlapping copies included), else a literal; an end reference last.
// With `avoidPrefixLineBreak` no reference reads the prefix's line break
// while the dictionary still holds it (libytnef's prefix has its two
// bytes the other way round).
std::string Compress(const std::string& raw, bool avoidPrefixLineBreak = false)
{
    constexpr std::uint32_t size = CompressedRTFDecoder::DICTIONARY_SIZE;
    std::string dictionary(size, '\0');
    const std::string& prefix = CompressedRTFDecoder::Prefix();
    dictionary.replace(0, prefix.size(), prefix);
    std::uint32_t write = static_cast<std::uint32_t>(prefix.size());
    std::uint32_t written = write;
    std::vector<bool> prefixByte(size, false);
    prefixByte[PREFIX_LINE_BREAK] = prefixByte[PREFIX_LINE_BREAK + 1] = avoidPrefixLineBreak;
    std::string data;
    std::size_t controlAt = 0;
    int items = 8;
    const auto item = [&](bool reference, const std::string& bytes) {
        if (items == 8) {
            controlAt = data.size();
            data.push_back('\0');
            items = 0;
        }
        if (reference)
            data[controlAt] = static_cast<char>(data[controlAt] | (1 << items));
        ++items;
        data += bytes;
    };
    std::size_t at = 0;
    while (at < raw.size()) {
        std::uint32_t bestLength = 0;
        std::uint32_t bestOffset = 0;
        for (std::uint32_t offset = 0; offset < size; ++offset) {
            if (offset == write || (written < size && offset >= written))
                continue;
            std::uint32_t length = 0;
            while (length < 17 && at + length < raw.size()) {
                const std::uint32_t source = (offset + length) % size;
                const std::uint32_t ahead = (source + size - write) % size;
                if (ahead >= length && prefixByte[source])
                    break;
                const char byte = ahead < length ? raw[at + ahead] : dictionary[source];
                if (byte != raw[at + length])
                    break;
                ++length;
            }
            if (length > bestLength) {
                bestLength = length;
                bestOffset = offset;
            }
        }
        const std::uint32_t taken = bestLength >= 2 ? bestLength : 1;
        if (bestLength >= 2) {
            const std::uint32_t word = (bestOffset << 4) | (bestLength - 2);
            item(true, Bytes({static_cast<int>(word >> 8), static_cast<int>(word & 0xFF)}));
        } else {
            item(false, raw.substr(at, 1));
        }
        for (std::uint32_t index = 0; index < taken; ++index) {
            dictionary[write] = raw[at + index];
            prefixByte[write] = false;
            write = (write + 1) % size;
            written = std::min(written + 1, size);
        }
        at += taken;
    }
    const std::uint32_t end = write << 4;
    item(true, Bytes({static_cast<int>(end >> 8), static_cast<int>(end & 0xFF)}));
    std::string compressed;
    PutLittleEndian(compressed, static_cast<std::uint32_t>(data.size() + 12));
    PutLittleEndian(compressed, static_cast<std::uint32_t>(raw.size()));
    PutLittleEndian(compressed, CompressedRTFDecoder::MAGIC_COMPRESSED);
    PutLittleEndian(compressed,
                    CompressedRTFDecoder::Crc(reinterpret_cast<const std::uint8_t*>(data.data()), data.size()));
    return compressed + data;
}

// Decodes in blocks of `block` bytes; the result code of the last read.
Platform::HRESULT DecodeAll(const std::string& compressed, std::string& text, std::uint32_t block = 64)
{
    CompressedRTFDecoder decoder;
    Platform::HRESULT result = decoder.Open(compressed);
    if (Platform::FAILED(result))
        return result;
    text.clear();
    std::string buffer(block, '\0');
    do {
        std::uint32_t produced = 0;
        result = decoder.Read(reinterpret_cast<std::uint8_t*>(buffer.data()), block, produced);
        text.append(buffer, 0, produced);
    } while (result == Platform::S_OK);
    return result;
}

const std::string HELLO_WORLD_COMPRESSED =
    Bytes({0x2d, 0x00, 0x00, 0x00, 0x2b, 0x00, 0x00, 0x00, 0x4c, 0x5a, 0x46, 0x75, 0xf1, 0xc5, 0xc7, 0xa7,
           0x03, 0x00, 0x0a, 0x00, 0x72, 0x63, 0x70, 0x67, 0x31, 0x32, 0x35, 0x42, 0x32, 0x0a, 0xf3, 0x20,
           0x68, 0x65, 0x6c, 0x09, 0x00, 0x20, 0x62, 0x77, 0x05, 0xb0, 0x6c, 0x64, 0x7d, 0x0a, 0x80, 0x0f, 0xa0});
const std::string REPEATED_COMPRESSED =
    Bytes({0x1a, 0x00, 0x00, 0x00, 0x1c, 0x00, 0x00, 0x00, 0x4c, 0x5a, 0x46, 0x75, 0xe2, 0xd4, 0x4b, 0x51,
           0x41, 0x00, 0x04, 0x20, 0x57, 0x58, 0x59, 0x5a, 0x0d, 0x6e, 0x7d, 0x01, 0x0e, 0xb0});

TEST(CompressedRTFTest, WorkedExamplesOfTheFormat)
{
    EXPECT_EQ(CompressedRTFDecoder::Prefix().size(), 207u);
    std::string text;
    EXPECT_EQ(DecodeAll(HELLO_WORLD_COMPRESSED, text), Platform::S_FALSE);
    EXPECT_EQ(text, "{\\rtf1\\ansi\\ansicpg1252\\pard hello world}\r\n");
    // A reference that runs into the bytes it writes.
    EXPECT_EQ(DecodeAll(REPEATED_COMPRESSED, text, 5), Platform::S_FALSE);
    EXPECT_EQ(text, "{\\rtf1 WXYZWXYZWXYZWXYZWXYZ}");
    // Stored, not compressed: the raw size bounds what comes out.
    EXPECT_EQ(DecodeAll(Bytes({0x10, 0, 0, 0, 3, 0, 0, 0, 'M', 'E', 'L', 'A', 0, 0, 0, 0, '{', 'x', '}', '!'}), text),
              Platform::S_FALSE);
    EXPECT_EQ(text, "{x}");
}

TEST(CompressedRTFTest, RoundTripsThroughACompressor)
{
    std::string long_text = "{\\rtf1\\ansi\\ansicpg1252\\deff0{\\fonttbl{\\f0\\fswiss Arial;}}\\pard\\plain ";
    for (int line = 0; line < 400; ++line)
        long_text += "Line " + std::to_string(line * 7919 % 1000) + " of the body \\par\r\n";
    long_text += "}";
    for (const std::string& raw : {std::string(), std::string("{"), std::string(40, 'a'), long_text}) {
        std::string text;
        EXPECT_EQ(DecodeAll(Compress(raw), text, 4096), Platform::S_FALSE);
        EXPECT_EQ(text, raw);
#ifdef KYTO_HAVE_YTNEF
        // libytnef refuses properties of 20 bytes or less.
        const std::string peerInput = Compress(raw, true);
        if (peerInput.size() > 20) {
            EXPECT_EQ(DecodeAll(peerInput, text, 4096), Platform::S_FALSE);
            EXPECT_EQ(text, raw);
            const auto peer = PlatformMAPIPeer::YtnefDecompressRTF(peerInput);
            ASSERT_TRUE(peer.has_value());
            EXPECT_EQ(*peer, raw);
        }
#endif
    }
    EXPECT_LT(Compress(long_text).size(), long_text.size() / 2);
}

#ifdef KYTO_HAVE_YTNEF
TEST(CompressedRTFTest, AgreesWithLibytnefOnTheWorkedExamples)
{
    std::string text;
    DecodeAll(REPEATED_COMPRESSED, text);
    auto peer = PlatformMAPIPeer::YtnefDecompressRTF(REPEATED_COMPRESSED);
    ASSERT_TRUE(peer.has_value());
    EXPECT_EQ(*peer, text);
    // The first example ends on the prefix's line break, which libytnef
    // holds as "\n\r"; the format's own example gives "\r\n".
    DecodeAll(HELLO_WORLD_COMPRESSED, text);
    peer = PlatformMAPIPeer::YtnefDecompressRTF(HELLO_WORLD_COMPRESSED);
    ASSERT_TRUE(peer.has_value());
    ASSERT_EQ(text.substr(text.size() - 2), "\r\n");
    EXPECT_EQ(*peer, text.substr(0, text.size() - 2) + "\n\r");
}
#endif

TEST(CompressedRTFTest, RefusalsAndDamage)
{
    CompressedRTFDecoder decoder;
    // Shorter than the header; a compressed size beyond the data; an
    // unknown magic; a wrong CRC.
    EXPECT_EQ(decoder.Open(HELLO_WORLD_COMPRESSED.substr(0, 15)), Platform::MAPI_E_CORRUPT_DATA);
    EXPECT_EQ(decoder.Open(HELLO_WORLD_COMPRESSED.substr(0, HELLO_WORLD_COMPRESSED.size() - 1)),
              Platform::MAPI_E_CORRUPT_DATA);
    std::string changed = HELLO_WORLD_COMPRESSED;
    changed[8] = 'X';
    EXPECT_EQ(decoder.Open(changed), Platform::MAPI_E_CORRUPT_DATA);
    changed = HELLO_WORLD_COMPRESSED;
    changed[20] ^= 1;
    EXPECT_EQ(decoder.Open(changed), Platform::MAPI_E_CORRUPT_DATA);
    std::uint8_t byte = 0;
    std::uint32_t produced = 7;
    EXPECT_EQ(decoder.Read(&byte, 1, produced), Platform::S_FALSE);
    EXPECT_EQ(produced, 0u);

    // A reference to a part of the dictionary never written: the first item
    // points at 0x300, past the prefix.
    std::string data = Bytes({0x01, 0x30, 0x00});
    std::string damaged;
    PutLittleEndian(damaged, static_cast<std::uint32_t>(data.size() + 12));
    PutLittleEndian(damaged, 100);
    PutLittleEndian(damaged, CompressedRTFDecoder::MAGIC_COMPRESSED);
    PutLittleEndian(damaged, CompressedRTFDecoder::Crc(reinterpret_cast<const std::uint8_t*>(data.data()), data.size()));
    damaged += data;
    std::string text;
    EXPECT_EQ(DecodeAll(damaged, text), Platform::MAPI_E_CORRUPT_DATA);

    // A raw size smaller than the data: never more than it says.
    std::string small = Compress(std::string(100, 'z'));
    small[4] = 10;
    small[5] = 0;
    EXPECT_EQ(DecodeAll(small, text), Platform::S_FALSE);
    EXPECT_EQ(text, std::string(10, 'z'));
}

} // namespace PlatformMAPIRTFTests
