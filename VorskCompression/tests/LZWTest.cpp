#include <VorskCompression/VorskCompressionExceptions.h>
#include <VorskCompression/VorskLZW.h>

#include <VorskBase/VorskByteStreamBuf.h>

#include "CompressionTestData.h"
#include "VorskTestSupport.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

using namespace VorskCompression;
using VorskCompression::Testing::Noise;
using VorskCompression::Testing::TextLike;
using Vorsk::ByteStreamBuf;
using Vorsk::Testing::Bytes;
using Vorsk::Testing::Hex;

std::string Compress(const std::string& data, LZW::TableSize tableSize = LZW::TABLE_SIZE_4K)
{
    ByteStreamBuf in(data), out;
    LZW(in, out, tableSize).Compress();
    return out.Bytes();
}

std::string Decompress(const std::string& data, LZW::TableSize tableSize = LZW::TABLE_SIZE_4K)
{
    ByteStreamBuf in(data), out;
    LZW(in, out, tableSize).Decompress();
    return out.Bytes();
}

// Packs codes most significant bit first, each in the given width.
class CodeWriter {
public:
    CodeWriter& Code(std::uint32_t code, int width)
    {
        for (int bit = width - 1; bit >= 0; --bit)
            m_Bits.push_back(((code >> bit) & 1) != 0);
        return *this;
    }
    std::string Bytes() const
    {
        std::string bytes((m_Bits.size() + 7) / 8, '\0');
        for (std::size_t i = 0; i < m_Bits.size(); ++i)
            if (m_Bits[i])
                bytes[i / 8] = static_cast<char>(bytes[i / 8] | (0x80 >> (i % 8)));
        return bytes;
    }

private:
    std::vector<bool> m_Bits;
};

TEST(LZW, CodeStreamsOfKnownInputs)
{
    struct Case {
        std::string input;
        const char* codes;
    };
    const Case cases[] = {
        {"A", "20 C0 40"},                                // 65, 257
        {"ABABABA", "20 90 A0 50 48 08"},                 // 65, 66, 258, 260, 257
        {std::string(10, 'A'), "20 C0 A0 70 48 08"},      // 65, 258, 259, 260, 257
    };
    for (const Case& c : cases) {
        const std::string compressed = Compress(c.input);
        EXPECT_EQ(Hex(compressed), c.codes) << c.input;
        EXPECT_EQ(Decompress(compressed), c.input);
    }
}

TEST(LZW, RoundTripsEveryLengthAcrossTheWidthChanges)
{
    // Noise gives about one code per byte, so these lengths end the stream
    // on each side of every width change, where the end code's width
    // depends on the entry the decoder makes for the last code.
    const std::string noise = Noise(5000);
    for (std::size_t length = 1; length <= 2300; ++length) {
        const std::string data = noise.substr(0, length);
        ASSERT_EQ(Decompress(Compress(data)), data) << length;
    }
}

TEST(LZW, RoundTripsLongInputsThroughTableResets)
{
    for (LZW::TableSize size : {LZW::TABLE_SIZE_4K, LZW::TABLE_SIZE_64K}) {
        for (const std::string& data : {TextLike(300000), Noise(200000), std::string(100000, 'z')}) {
            const std::string compressed = Compress(data, size);
            ASSERT_EQ(Decompress(compressed, size), data) << size;
        }
    }
    // With the default table the first clear code follows code 4094.
    const std::string compressed = Compress(Noise(200000));
    EXPECT_LT(compressed.size(), 200000u * 12 / 8 + 16);
}

TEST(LZW, TheDecoderWidensOneCodeEarly)
{
    // 65 first, then 254 new strings (each code = next code, i.e. a run of
    // 'A's growing by one): the table then reaches 511, so the next code is
    // read in 10 bits.
    CodeWriter writer;
    writer.Code(65, 9);
    std::string expected = "A";
    std::string run = "A";
    for (std::uint32_t next = 258; next < 511; ++next) {
        writer.Code(next, 9);
        run += 'A';
        expected += run;
    }
    writer.Code(66, 10).Code(257, 10);
    expected += 'B';
    EXPECT_EQ(Decompress(writer.Bytes()), expected);
}

TEST(LZW, AClearCodeReturnsToNineBitsAtOnce)
{
    CodeWriter writer;
    writer.Code(256, 9).Code(65, 9); // a stream may start with a clear code
    for (std::uint32_t next = 258; next < 511; ++next)
        writer.Code(66, 9);
    // Width 10 now: a clear code, then 9-bit codes right after it.
    writer.Code(256, 10).Code(67, 9).Code(67, 9).Code(257, 9);
    std::string expected = "A" + std::string(253, 'B') + "CC";
    EXPECT_EQ(Decompress(writer.Bytes()), expected);
}

TEST(LZW, CorruptStreamsFail)
{
    // The first code after a reset must be a byte or the end.
    EXPECT_THROW(Decompress(CodeWriter().Code(300, 9).Code(257, 9).Bytes()), CompressionCorruptedStreamException);
    // A code beyond the next entry.
    EXPECT_THROW(Decompress(CodeWriter().Code(65, 9).Code(300, 9).Code(257, 9).Bytes()),
                 CompressionCorruptedStreamException);
    // No end code: the data was cut.
    EXPECT_THROW(Decompress(CodeWriter().Code(65, 9).Code(66, 9).Bytes()), CompressionCorruptedStreamException);
    const std::string compressed = Compress(TextLike(10000));
    EXPECT_THROW(Decompress(compressed.substr(0, compressed.size() / 2)), CompressionCorruptedStreamException);
    // A full table without a clear code.
    CodeWriter full;
    full.Code(65, 9);
    int width = 9;
    for (std::uint32_t next = 258; next <= 4096; ++next) {
        full.Code(65, width);
        if (next + 1 == 511 || next + 1 == 1023 || next + 1 == 2047)
            ++width;
    }
    full.Code(257, 12);
    EXPECT_THROW(Decompress(full.Bytes()), CompressionCorruptedStreamException);
}

TEST(LZW, EmptyInputsAndBadTableSizes)
{
    EXPECT_THROW(Compress(""), CompressionEmptyInputStreamException);
    EXPECT_THROW(Decompress(""), CompressionEmptyInputStreamException);
    EXPECT_THROW(Decompress(Bytes({0x80})), CompressionEmptyInputStreamException) << "8 bits: no whole code";
    EXPECT_THROW(LZW(static_cast<LZW::TableSize>(2048)), CompressionInvalidTableSizeException);
    EXPECT_THROW(LZW(static_cast<LZW::TableSize>(131072)), CompressionInvalidTableSizeException);
    EXPECT_THROW(LZW(static_cast<LZW::TableSize>(5000)), CompressionInvalidTableSizeException);
    EXPECT_NO_THROW(LZW(LZW::TABLE_SIZE_64K));
}

TEST(LZW, AnEndCodeAloneDecodesToNothing)
{
    EXPECT_EQ(Decompress(CodeWriter().Code(257, 9).Bytes()), "");
    EXPECT_EQ(Decompress(CodeWriter().Code(256, 9).Code(257, 9).Bytes()), "");
}

} // namespace
