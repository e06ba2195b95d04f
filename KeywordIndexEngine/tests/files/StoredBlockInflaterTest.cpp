// The query path's inflater of stored blocks gives what the general
// decoder gives, for any size of block, and fails on damage as it fails.

#include "../../src/files/StoredBlockInflater.h"

#include <KeywordIndexEngine/SliceTransactionLayout.h>

#include <VorskBase/VorskByteStreamBuf.h>
#include <VorskCompression/VorskCompressionExceptions.h>
#include <VorskCompression/VorskZLib.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace StoredBlockInflaterTestSupport {

using Tolvan::Detail::InflateStoredBlock;
namespace Layout = Tolvan::SliceTransactionLayout;

// Bytes that compress well (a repeated text) or not at all (random).
std::string Content(std::size_t size, bool random)
{
    std::string bytes(size, '\0');
    std::mt19937 generator(static_cast<std::uint32_t>(size));
    for (std::size_t i = 0; i < size; ++i)
        bytes[i] = random ? static_cast<char>(generator()) : "the stored document "[i % 20];
    return bytes;
}

TEST(StoredBlockInflater, InflatesAsTheGeneralDecoderForEverySize)
{
    EXPECT_TRUE(InflateStoredBlock({}).empty());
    // Text inflates to far more than its first room; the last size is past
    // what a thread keeps between blocks.
    for (const std::size_t size : {std::size_t{1}, std::size_t{100}, std::size_t{5000}, std::size_t{70000},
                                   std::size_t{6} << 20})
        for (const bool random : {false, true}) {
            if (random && size > 100000)
                continue;
            const std::string content = Content(size, random);
            const std::string block = Layout::CompressBlock(content);
            ASSERT_EQ(std::string(InflateStoredBlock(block)), content) << size << (random ? " random" : " text");
            EXPECT_EQ(Layout::DecompressBlock(block), content);
        }
    // Small again after a large block, and in another thread.
    const std::string small = Content(300, false);
    EXPECT_EQ(std::string(InflateStoredBlock(Layout::CompressBlock(small))), small);
    std::string inThread;
    std::thread([&] { inThread = InflateStoredBlock(Layout::CompressBlock(small)); }).join();
    EXPECT_EQ(inThread, small);
}

// Words drawn from a small vocabulary: compresses as text does.
std::string Words(std::size_t count)
{
    std::mt19937 generator(7);
    std::vector<std::string> vocabulary;
    for (int i = 0; i < 400; ++i) {
        std::string word;
        for (std::uint32_t letters = 2 + generator() % 9; letters-- > 0;)
            word.push_back(static_cast<char>('a' + generator() % 26));
        vocabulary.push_back(word);
    }
    std::string text;
    for (std::size_t i = 0; i < count; ++i)
        text += vocabulary[generator() % vocabulary.size()] + (i % 13 == 12 ? ".\n" : " ");
    return text;
}

std::string Deflate(const std::string& content, int level, int memoryLevel)
{
    Vorsk::ByteStreamBuf input(content);
    Vorsk::ByteStreamBuf output;
    VorskCompression::ZLib(input, output, level, memoryLevel, 15).Compress();
    return output.Bytes();
}

// Blocks deflated with the earlier settings (level 1, memory level 5) read
// back as those of the current ones, which make text smaller.
TEST(StoredBlockInflater, BlocksOfEarlierSettingsInflateAlike)
{
    const std::string content = Words(20000);
    const std::string earlier = Deflate(content, 1, 5);
    const std::string current = Layout::CompressBlock(content);
    EXPECT_EQ(current, Deflate(content, Layout::BLOCK_LEVEL, Layout::BLOCK_MEMORY_LEVEL));
    EXPECT_EQ(std::string(InflateStoredBlock(earlier)), content);
    EXPECT_EQ(Layout::DecompressBlock(earlier), content);
    EXPECT_EQ(std::string(InflateStoredBlock(current)), content);
    EXPECT_LT(current.size() * 100, earlier.size() * 95) << current.size() << " against " << earlier.size();
}

TEST(StoredBlockInflater, DamageFailsAsInTheGeneralDecoder)
{
    const std::string content = Content(20000, true);
    const std::string block = Layout::CompressBlock(content);
    const struct {
        const char* name;
        std::string bytes;
    } damaged[] = {
        {"cut short", block.substr(0, block.size() / 2)},
        {"header only", block.substr(0, 2)},
        {"not zlib", std::string("not a zlib stream at all")},
        {"checksum", block.substr(0, block.size() - 1) + static_cast<char>(block.back() ^ 0x5A)},
    };
    for (const auto& entry : damaged) {
        EXPECT_THROW(InflateStoredBlock(entry.bytes), VorskCompression::CompressionCorruptedStreamException)
            << entry.name;
        EXPECT_THROW(Layout::DecompressBlock(entry.bytes), VorskCompression::CompressionCorruptedStreamException)
            << entry.name;
    }
    // A failure leaves the thread's inflater fit for the next block; bytes
    // after the stream's end are ignored, as the general decoder does.
    EXPECT_EQ(std::string(InflateStoredBlock(block + "trailing")), content);
    EXPECT_EQ(Layout::DecompressBlock(block + "trailing"), content);
}

} // namespace StoredBlockInflaterTestSupport
