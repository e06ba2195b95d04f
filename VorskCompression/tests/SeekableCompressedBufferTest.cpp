#include <VorskCompression/VorskCompressionExceptions.h>
#include <VorskCompression/VorskLZW.h>
#include <VorskCompression/VorskSeekableCompressedBuffer.h>
#include <VorskCompression/VorskZLib.h>

#include <VorskFile/VorskFileExceptions.h>
#include <VorskFile/VorskMemoryBuffer.h>

#include <VorskBase/VorskBinaryStream.h>
#include <VorskBase/VorskByteStreamBuf.h>

#include "CompressionTestData.h"
#include "VorskTestSupport.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using namespace VorskCompression;
using VorskCompression::Testing::Inflate;
using VorskCompression::Testing::Noise;
using VorskCompression::Testing::TextLike;
using Vorsk::BinaryStreamBuf;
using Vorsk::ByteStreamBuf;

// Counts the blocks it decodes.
class CountingZLib : public ZLib {
public:
    int m_Decoded = 0;

protected:
    void vDecompressInit(BuffersInfo& buffers) override
    {
        ++m_Decoded;
        ZLib::vDecompressInit(buffers);
    }
};

std::uint32_t U32(const std::string& bytes, std::size_t at)
{
    std::uint32_t value;
    std::memcpy(&value, bytes.data() + at, 4);
    return value;
}

void PutU32(std::string& bytes, std::size_t at, std::uint32_t value)
{
    std::memcpy(bytes.data() + at, &value, 4);
}

struct Table {
    std::uint32_t tableOffset, size, blockSize, count;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> blocks;
};

// Parses the stream at `start` of `bytes`.
Table ReadTable(const std::string& bytes, std::size_t start = 0)
{
    Table table;
    table.tableOffset = U32(bytes, start);
    const std::size_t at = start + 4 + table.tableOffset;
    table.size = U32(bytes, at);
    table.blockSize = U32(bytes, at + 4);
    table.count = U32(bytes, at + 8);
    for (std::uint32_t i = 0; i < table.count; ++i)
        table.blocks.emplace_back(U32(bytes, at + 12 + 8 * i), U32(bytes, at + 16 + 8 * i));
    return table;
}

std::string WriteStream(const std::string& data, std::uint32_t blockSize, BaseCompression& compressor)
{
    ByteStreamBuf target;
    OSeekableCompressedBuffer writer(&target, &compressor, blockSize);
    writer.Write(data.data(), static_cast<std::uint32_t>(data.size()));
    writer.CompressEnd();
    return target.Bytes();
}

std::string ReadRange(BinaryStreamBuf& reader, std::uint32_t at, std::uint32_t count)
{
    reader.SeekG(at);
    std::string out(count, '\0');
    out.resize(reader.Get(out.data(), count));
    return out;
}

TEST(SeekableCompressedBuffer, NothingWrittenIsAnEmptyStream)
{
    ZLib zlib;
    ByteStreamBuf target(std::string(100, 'p'));
    OSeekableCompressedBuffer writer(&target, &zlib);
    writer.CompressEnd();
    EXPECT_EQ(target.Bytes(), std::string(100, 'p'));

    target.SeekG(100);
    ISeekableCompressedBuffer reader(&target, &zlib);
    EXPECT_EQ(reader.Size(), 0u);
    EXPECT_TRUE(reader.EndOfFile());
    char byte;
    EXPECT_EQ(reader.Get(&byte, 1), 0u);
}

TEST(SeekableCompressedBuffer, BlocksAndTheirTable)
{
    ZLib zlib;
    const std::string data = TextLike(65537);
    const std::string one = WriteStream(data.substr(0, 65536), 65536, zlib);
    Table table = ReadTable(one);
    EXPECT_EQ(table.size, 65536u);
    EXPECT_EQ(table.blockSize, 65536u);
    ASSERT_EQ(table.count, 1u);
    EXPECT_EQ(table.blocks[0].first, 4u);
    EXPECT_EQ(table.tableOffset, table.blocks[0].second);
    EXPECT_EQ(one.size(), 4 + table.tableOffset + 12 + 8u) << "the stream ends after the table";
    EXPECT_EQ(Inflate(one.substr(4, table.blocks[0].second)), data.substr(0, 65536));

    const std::string two = WriteStream(data, 65536, zlib);
    table = ReadTable(two);
    ASSERT_EQ(table.count, 2u);
    EXPECT_EQ(table.size, 65537u);
    EXPECT_EQ(table.blocks[1].first, 4 + table.blocks[0].second);
    EXPECT_EQ(table.tableOffset, table.blocks[0].second + table.blocks[1].second);
    EXPECT_EQ(Inflate(two.substr(table.blocks[1].first, table.blocks[1].second)), data.substr(65536));
}

TEST(SeekableCompressedBuffer, AnyRangeReadsBackWithCachesOfOneAndTwoBlocks)
{
    const std::string data = TextLike(10500, 9);
    for (int back = 0; back < 2; ++back) {
        ZLib zlib;
        LZW lzw;
        BaseCompression& compressor = back == 0 ? static_cast<BaseCompression&>(zlib) : lzw;
        const std::string stream = WriteStream(data, 1000, compressor);
        EXPECT_EQ(ReadTable(stream).count, 11u);
        for (std::uint32_t cache : {1u, 2u}) {
            ByteStreamBuf source(stream);
            ISeekableCompressedBuffer reader(&source, &compressor, cache);
            EXPECT_EQ(reader.Size(), data.size());
            std::mt19937 random(cache);
            for (int i = 0; i < 400; ++i) {
                const std::uint32_t at = random() % (data.size() + 1);
                const std::uint32_t count = random() % 3000;
                ASSERT_EQ(ReadRange(reader, at, count), data.substr(at, count))
                    << "cache " << cache << " at " << at << " count " << count;
            }
            reader.SeekG(0);
            std::string all;
            reader.Copy(all, 0xFFFFFFFFu);
            EXPECT_EQ(all, data);
        }
    }
}

TEST(SeekableCompressedBuffer, AStreamInsideALargerBuffer)
{
    ZLib zlib;
    const std::string data = TextLike(3000);
    ByteStreamBuf target(std::string(100, 'p'));
    OSeekableCompressedBuffer writer(&target, &zlib, 1024);
    Vorsk::BinaryStream out(writer);
    out << data << std::uint32_t{77};
    writer.CompressEnd();
    EXPECT_EQ(ReadTable(target.Bytes(), 100).size, 2 + data.size() + 4);
    target.Write("tail", 4);

    target.SeekG(100);
    ISeekableCompressedBuffer reader(&target, &zlib);
    Vorsk::BinaryStream in(reader);
    std::string back;
    std::uint32_t number = 0;
    in >> back >> number;
    EXPECT_EQ(back, data);
    EXPECT_EQ(number, 77u);
    EXPECT_TRUE(reader.EndOfFile());
}

TEST(SeekableCompressedBuffer, SeeksDecodeOnlyTheBlocksTheyNeed)
{
    CountingZLib zlib;
    const std::string data = Noise(100000);
    ByteStreamBuf source(WriteStream(data, 65536, zlib));

    ISeekableCompressedBuffer reader(&source, &zlib, 1);
    EXPECT_EQ(ReadRange(reader, 70000, 10), data.substr(70000, 10));
    EXPECT_EQ(zlib.m_Decoded, 1);
    EXPECT_EQ(reader.TellG(), 70010u);
    EXPECT_EQ(ReadRange(reader, 5, 10), data.substr(5, 10));
    EXPECT_EQ(ReadRange(reader, 70000, 10), data.substr(70000, 10));
    EXPECT_EQ(zlib.m_Decoded, 3) << "one cached block: each change decodes again";

    CountingZLib twice;
    source.SeekG(0); // a reader's stream starts at the source's read position
    ISeekableCompressedBuffer cached(&source, &twice, 2);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(ReadRange(cached, 10, 5), data.substr(10, 5));
        EXPECT_EQ(ReadRange(cached, 66000, 5), data.substr(66000, 5));
    }
    EXPECT_EQ(twice.m_Decoded, 2);
}

TEST(SeekableCompressedBuffer, TheEndAndSeeksOutsideTheStream)
{
    ZLib zlib;
    for (std::size_t size : {std::size_t{2000}, std::size_t{2048}}) {
        const std::string data = TextLike(size);
        ByteStreamBuf source(WriteStream(data, 1024, zlib));
        ISeekableCompressedBuffer reader(&source, &zlib);
        EXPECT_EQ(reader.SeekG(static_cast<std::uint32_t>(size)), size);
        EXPECT_TRUE(reader.EndOfFile());
        char byte;
        EXPECT_EQ(reader.Get(&byte, 1), 0u);
        EXPECT_EQ(reader.SeekG(10, BinaryStreamBuf::END, BinaryStreamBuf::BACKWARD), size - 10);
        EXPECT_EQ(reader.SeekG(5, BinaryStreamBuf::CURRENT, BinaryStreamBuf::BACKWARD), size - 15);
        EXPECT_EQ(reader.SeekG(15, BinaryStreamBuf::CURRENT), size);

        using VorskFile::SeekOutOfRangeException;
        EXPECT_THROW(reader.SeekG(1, BinaryStreamBuf::BEGIN, BinaryStreamBuf::BACKWARD), SeekOutOfRangeException);
        EXPECT_THROW(reader.SeekG(static_cast<std::uint32_t>(size) + 1), SeekOutOfRangeException);
        EXPECT_THROW(reader.SeekG(1, BinaryStreamBuf::END), SeekOutOfRangeException);
        EXPECT_THROW(reader.SeekG(1, BinaryStreamBuf::CURRENT), SeekOutOfRangeException);
        EXPECT_THROW(reader.SeekG(static_cast<std::uint32_t>(size) + 1, BinaryStreamBuf::END,
                                  BinaryStreamBuf::BACKWARD),
                     SeekOutOfRangeException);
        EXPECT_EQ(reader.TellG(), size) << "a refused seek moves nothing";
    }
}

TEST(SeekableCompressedBuffer, ClearingTheWriterStartsANewStreamAtTheSameStart)
{
    ZLib zlib;
    ByteStreamBuf target(std::string(10, 'p'));
    OSeekableCompressedBuffer writer(&target, &zlib, 512);
    const std::string first = TextLike(2000, 1), second = TextLike(700, 2);
    writer.Write(first.data(), static_cast<std::uint32_t>(first.size()));
    writer.Clear();
    writer.Write(second.data(), static_cast<std::uint32_t>(second.size()));
    EXPECT_EQ(writer.Size(), second.size());
    writer.CompressEnd();

    target.SeekG(10);
    ISeekableCompressedBuffer reader(&target, &zlib);
    EXPECT_EQ(ReadRange(reader, 0, 5000), second);
    EXPECT_EQ(target.Bytes().substr(0, 10), std::string(10, 'p'));
}

TEST(SeekableCompressedBuffer, DamagedTablesAndBlocksFailCleanly)
{
    ZLib zlib;
    const std::string data = TextLike(5000);
    const std::string stream = WriteStream(data, 1024, zlib);
    const Table table = ReadTable(stream);
    const std::size_t at = 4 + table.tableOffset;
    auto open = [&](const std::string& bytes) {
        VorskFile::MemoryBuffer source(bytes.data(), static_cast<std::uint32_t>(bytes.size()));
        ISeekableCompressedBuffer reader(&source, &zlib, 2);
        std::string all;
        reader.Copy(all, 0xFFFFFFFFu);
        return all;
    };
    ASSERT_EQ(open(stream), data);

    // A table cut short.
    EXPECT_THROW(open(stream.substr(0, stream.size() - 3)), Vorsk::BinaryStreamGetEOFException);
    EXPECT_THROW(open(stream.substr(0, 2)), Vorsk::BinaryStreamGetEOFException);
    // A table offset past the end.
    std::string bad = stream;
    PutU32(bad, 0, 0xFFFFFF00u);
    EXPECT_THROW(open(bad), VorskFile::SeekOutOfRangeException);

    struct Case {
        const char* what;
        std::size_t field;
        std::uint32_t value;
    };
    const Case cases[] = {
        {"block size 0", at + 4, 0},
        {"block size above the limit", at + 4, OSeekableCompressedBuffer::MAX_BLOCK_SIZE + 1},
        {"count not matching the size", at + 8, 4},
        {"size not matching the count", at, 10000},
        {"a block before the blocks", at + 12, 2},
        {"a block past the table", at + 12 + 8, table.tableOffset},
        {"a block of no bytes", at + 16, 0},
        {"a huge count", at + 8, 0x20000000u},
    };
    for (const Case& c : cases) {
        bad = stream;
        PutU32(bad, c.field, c.value);
        EXPECT_THROW(open(bad), CompressionException) << c.what;
    }
    // The size claims one byte more than the last block holds.
    bad = stream;
    PutU32(bad, at, 5001);
    EXPECT_THROW(open(bad), CompressionCorruptedStreamException);
    // A damaged block.
    bad = stream;
    bad[table.blocks[2].first + 5] = static_cast<char>(bad[table.blocks[2].first + 5] ^ 0x22);
    EXPECT_THROW(open(bad), CompressionCorruptedStreamException);
    // Two blocks swapped in the table decode to the wrong lengths.
    bad = stream;
    PutU32(bad, at + 12 + 8 * 4, table.blocks[0].first);
    PutU32(bad, at + 16 + 8 * 4, table.blocks[0].second);
    EXPECT_THROW(open(bad), CompressionCorruptedStreamException);
}

TEST(SeekableCompressedBuffer, BadBlockSizesAndUnsupportedOperations)
{
    ZLib zlib;
    EXPECT_THROW(OSeekableCompressedBuffer(&zlib, 0), std::invalid_argument);
    EXPECT_THROW(OSeekableCompressedBuffer(&zlib, OSeekableCompressedBuffer::MAX_BLOCK_SIZE + 1),
                 std::invalid_argument);
    ByteStreamBuf target;
    OSeekableCompressedBuffer writer(&target, &zlib);
    ISeekableCompressedBuffer reader(&target, &zlib);
    char byte = 0;
    try {
        writer.Get(&byte, 1);
        FAIL();
    } catch (const std::logic_error& e) {
        EXPECT_STREQ(e.what(), "OSeekableCompressedBuffer::Get : Not implemented!");
    }
    try {
        reader.Put(&byte, 1);
        FAIL();
    } catch (const std::logic_error& e) {
        EXPECT_STREQ(e.what(), "ISeekableCompressedBuffer::Put : Not implemented!");
    }
    EXPECT_THROW(reader.Flush(), std::logic_error);
    EXPECT_EQ(reader.GetMode(), 3);
}

} // namespace
