/*
 * Checks that the CRC functions return the register without its final complement, and that a
 * running value handed from piece to piece, starting at CRC::START, ends at the value of the whole
 * text.
 */
#include <VorskEncoding/VorskCRC.h>

#include <VorskBase/VorskByteStreamBuf.h>

#include <gtest/gtest.h>

#include <string>

namespace {

using VorskEncoding::CRC;

TEST(CRC, IsTheRawCrc32Register)
{
    // The standard CRC-32 of "123456789" is CBF43926; the raw register is its
    // complement.
    EXPECT_EQ(CRC::ComputeCRC("123456789", 9), ~0xCBF43926u);
    // With no byte folded in, the register keeps its start value.
    EXPECT_EQ(CRC::ComputeCRC("", 0), CRC::START);
}

TEST(CRC, PiecesGiveTheValueOfTheWhole)
{
    std::string text;
    for (int i = 0; i < 200000; ++i)
        text.push_back(static_cast<char>(i * 7919 % 251));
    const std::uint32_t whole = CRC::ComputeCRC(text.data(), static_cast<std::uint32_t>(text.size()));
    // The last size, 199999, leaves a final piece of one byte.
    for (std::size_t piece : {1u, 7u, 4096u, 65536u, 199999u}) {
        std::uint32_t crc = CRC::START;
        for (std::size_t at = 0; at < text.size(); at += piece) {
            const std::size_t n = std::min(piece, text.size() - at);
            crc = CRC::ComputeCRCByChunck(text.data() + at, static_cast<std::uint32_t>(n), crc);
        }
        EXPECT_EQ(crc, whole) << piece;
    }
    Vorsk::ByteStreamBuf buffer(text);
    EXPECT_EQ(CRC::ComputeCRC(buffer), whole);
}

} // namespace
