// Index file buffers: placing records into free space, choosing and
// flushing buffers, and the block records they write.

#include <KeywordIndexEngine/KIEException.h>
#include <KeywordIndexEngine/KIEFileBuffer.h>

#include "VorskTestSupport.h"

#include <VorskBase/VorskBinaryStream.h>
#include <VorskBase/VorskByteStreamBuf.h>
#include <VorskFile/VorskCFileGrow.h>
#include <VorskFile/VorskEmptyList.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Tolvan::KIEFileBuffer;
using FileBufferList = VorskFile::EmptyListT<std::uint64_t>;

// Serves both as the list's limit and as the size of a new file's one block, so a new file is free
// from 0 up to 2^64 - 1.
constexpr std::uint64_t FILE_BUFFER_ALL = ~std::uint64_t{0};

// A list of a new file: one block of 2^64 - 1 bytes at 0.
FileBufferList NewFileBufferList()
{
    return FileBufferList(FILE_BUFFER_ALL, FILE_BUFFER_ALL);
}

// A list holding exactly the given (size, offset) blocks.
FileBufferList FileBufferListOf(std::initializer_list<std::pair<std::uint64_t, std::uint64_t>> blocks)
{
    // With 0 as the second argument the list starts without a block, so the AddBlock calls alone
    // decide what is free.
    FileBufferList list(FILE_BUFFER_ALL, 0);
    for (const auto& [size, offset] : blocks)
        list.AddBlock(size, offset);
    return list;
}

// Copies the blocks as (size, offset) pairs, size first, so that a whole list can be compared in
// one check. An expected value with several blocks has to follow the order of BySize.
std::vector<std::pair<std::uint64_t, std::uint64_t>> FileBufferBlocks(const FileBufferList& list)
{
    return {list.BySize().begin(), list.BySize().end()};
}

TEST(IndexFileBuffers, RecordsOfANewFileLandFromZeroBackToBack)
{
    FileBufferList list = NewFileBufferList();
    KIEFileBuffer buffers(0, 0, list, 4);
    Vorsk::ByteStreamBuf journal;
    Vorsk::BinaryStream stream(journal);
    std::uint64_t expected = 0;
    // Record sizes run from 5 to 24 and the extra reserve cycles through 0, 1 and 2. The first
    // reserves are 5, 7 and 9, so the first offsets are 0, 5, 12 and 21: the next record starts
    // after the reserve, not after the bytes.
    for (std::uint32_t i = 0; i < 20; ++i) {
        const std::string record(5 + i, static_cast<char>('a' + i));
        std::uint32_t reserve = static_cast<std::uint32_t>(record.size()) + (i % 3);
        // 99 is not one of the expected offsets, so a match shows that Write has set the value.
        std::uint64_t offset = 99;
        buffers.Write(record.data(), static_cast<std::uint32_t>(record.size()), reserve, offset, &stream);
        EXPECT_EQ(offset, expected) << i;
        EXPECT_EQ(reserve, record.size() + i % 3) << "no slack is added with a minimum of 0";
        expected += reserve;
    }
    EXPECT_EQ(buffers.GetBufferCount(), 1u);
    buffers.Flush(&stream);
    // One block record of everything; the rest of the range is free again.
    EXPECT_EQ(journal.Bytes().size(), 16 + expected);
    // The sizes add up to 290 and the extra reserve to 19, so expected is 309 and the free block
    // starts there, 309 bytes shorter than before.
    EXPECT_EQ(FileBufferBlocks(list), (std::vector<std::pair<std::uint64_t, std::uint64_t>>{
                                          {FILE_BUFFER_ALL - expected, expected}}));
}

TEST(IndexFileBuffers, BlockRecordLayout)
{
    FileBufferList list = FileBufferListOf({{100, 0x1122334455}});
    KIEFileBuffer buffers(3, 24, list, 4);
    Vorsk::ByteStreamBuf journal;
    Vorsk::BinaryStream stream(journal);
    std::uint32_t reserve = 3;
    std::uint64_t offset = 0;
    buffers.Write("xyz", 3, reserve, offset, &stream);
    EXPECT_EQ(offset, 0x1122334455u);
    buffers.Flush(&stream);
    // Little-endian fields of 4, 8 and 4 bytes come before the data, with the block's offset in
    // the middle. They are the 16 bytes that the other tests add to the staged size when they
    // check the journal.
    EXPECT_EQ(Vorsk::Testing::Hex(journal.Bytes()), "03 00 00 00 55 44 33 22 11 00 00 00 03 00 00 00 78 79 7A");
    EXPECT_EQ(FileBufferBlocks(list), (std::vector<std::pair<std::uint64_t, std::uint64_t>>{{97, 0x1122334458}}));
}

TEST(IndexFileBuffers, LeftoverBelowTheMinimumSlackJoinsTheReserve)
{
    // Either side of the minimum slack of 24. A block of 123 would keep 23 bytes after a reserve
    // of 100, too few, so the reserve grows to 123 and no room is left. A block of 124 keeps
    // exactly 24, which is enough to stay free.
    for (const std::uint32_t leftover : {23u, 24u}) {
        SCOPED_TRACE(leftover);
        FileBufferList list = FileBufferListOf({{100 + leftover, 0}});
        KIEFileBuffer buffers(3, 24, list, 4);
        Vorsk::ByteStreamBuf journal;
        Vorsk::BinaryStream stream(journal);
        std::uint32_t reserve = 100;
        std::uint64_t offset = 0;
        buffers.Write(std::string(40, 'x').data(), 40, reserve, offset, &stream);
        EXPECT_EQ(reserve, leftover == 23 ? 123u : 100u);
        EXPECT_EQ(buffers.GetBuffer(0).GetFreeSpace(), leftover == 23 ? 0u : 24u);
    }
}

TEST(IndexFileBuffers, WithEveryBufferFullTheOneWithLeastRoomIsFlushed)
{
    // Blocks of 300, 305, 310, 315 bytes far apart, then one of 1000.
    FileBufferList list =
        FileBufferListOf({{300, 0}, {305, 1000}, {310, 2000}, {315, 3000}, {1000, 10000}});
    // The last argument is the limit of four buffers, which the loop below uses up.
    KIEFileBuffer buffers(3, 0, list, 4);
    Vorsk::ByteStreamBuf journal;
    Vorsk::BinaryStream stream(journal);
    const std::string bytes(300, 'r');
    // Each record takes a new buffer (every room stays at 128 or more):
    // rooms 130, 135, 140, 145.
    for (std::uint32_t i = 0; i < 4; ++i) {
        std::uint32_t reserve = 170;
        std::uint64_t offset = 0;
        buffers.Write(bytes.data(), 170, reserve, offset, &stream);
        // The smallest block that fits is taken first, so the blocks are used in the order 300,
        // 305, 310, 315, and their offsets are multiples of 1000.
        EXPECT_EQ(offset, i * 1000u);
    }
    ASSERT_EQ(buffers.GetBufferCount(), 4u);
    EXPECT_EQ(buffers.GetBuffer(0).GetFreeSpace(), 130u);
    EXPECT_EQ(journal.Bytes().size(), 0u);
    // None has 200 bytes: the first (least room) is flushed and takes the
    // 1000-byte block.
    std::uint32_t reserve = 200;
    std::uint64_t offset = 0;
    buffers.Write(bytes.data(), 200, reserve, offset, &stream);
    EXPECT_EQ(offset, 10000u);
    EXPECT_EQ(buffers.GetBufferCount(), 4u);
    EXPECT_EQ(buffers.GetBuffer(0).GetBlockStart(), 10000u);
    // Only the flushed buffer's 170 bytes reach the journal, as one record of 186 bytes; buffer 1
    // still holds its own below.
    EXPECT_EQ(journal.Bytes().size(), 16u + 170);
    EXPECT_EQ(buffers.GetBuffer(1).GetStagedSize(), 170u);
}

// The first record leaves 10 of 100 bytes. That is too little for the second and below the 128
// bytes that would keep the buffer open, so the buffer is flushed and moves to the block at 5000,
// although three more buffers are allowed.
TEST(IndexFileBuffers, NearlyFullBufferIsReusedBeforeANewOne)
{
    FileBufferList list = FileBufferListOf({{100, 0}, {1000, 5000}});
    KIEFileBuffer buffers(3, 0, list, 4);
    Vorsk::ByteStreamBuf journal;
    Vorsk::BinaryStream stream(journal);
    const std::string bytes(200, 'r');
    std::uint32_t reserve = 90;
    std::uint64_t offset = 0;
    buffers.Write(bytes.data(), 90, reserve, offset, &stream);
    reserve = 90;
    buffers.Write(bytes.data(), 90, reserve, offset, &stream);
    EXPECT_EQ(buffers.GetBufferCount(), 1u);
    EXPECT_EQ(offset, 5000u);
    EXPECT_EQ(journal.Bytes().size(), 16u + 90);
}

TEST(IndexFileBuffers, TailMergesIntoOneBlock)
{
    FileBufferList list = FileBufferListOf({{100, 50}, {50, 150}});
    KIEFileBuffer buffers(0, 0, list, 4);
    Vorsk::ByteStreamBuf journal;
    Vorsk::BinaryStream stream(journal);
    std::uint32_t reserve = 60;
    std::uint64_t offset = 0;
    // The block of 50 is too small for 60 bytes, so the one at 50 is taken and [50, 110) is used.
    // The 40 bytes left over and the neighbour's 50 make the 90 at 110.
    buffers.Write(std::string(60, 'q').data(), 60, reserve, offset, &stream);
    EXPECT_EQ(offset, 50u);
    buffers.Flush(&stream);
    // The tail [110, 150) joins [150, 200).
    EXPECT_EQ(FileBufferBlocks(list), (std::vector<std::pair<std::uint64_t, std::uint64_t>>{{90, 110}}));
}

TEST(IndexFileBuffers, EmptyFlushWritesNothing)
{
    FileBufferList list = NewFileBufferList();
    KIEFileBuffer buffers(0, 0, list, 4);
    Vorsk::ByteStreamBuf journal;
    Vorsk::BinaryStream stream(journal);
    buffers.Flush(&stream);
    // A buffer used on its own, without a block from the list. Flushing it must neither write a
    // record header for zero bytes nor add a block to the list.
    KIEFileBuffer::WriteBuffer buffer(0, 0, list);
    buffer.Flush(&stream, true);
    EXPECT_TRUE(journal.Bytes().empty());
    EXPECT_EQ(FileBufferBlocks(list).size(), 1u);
}

TEST(IndexFileBuffers, NoBlockLargeEnoughIsNoSpaceLeft)
{
    FileBufferList list = FileBufferListOf({{10, 0}});
    KIEFileBuffer buffers(0, 0, list, 4);
    Vorsk::ByteStreamBuf journal;
    Vorsk::BinaryStream stream(journal);
    std::uint32_t reserve = 11;
    std::uint64_t offset = 0;
    // One byte more than the only block holds. The failed Write must leave that block in the list.
    EXPECT_THROW(buffers.Write("01234567890", 11, reserve, offset, &stream), Tolvan::KIENoSpaceLeft);
    EXPECT_EQ(FileBufferBlocks(list).size(), 1u);
}

TEST(IndexFileBuffers, ResetForgetsBlocksWithoutWriting)
{
    FileBufferList list = NewFileBufferList();
    KIEFileBuffer buffers(0, 0, list, 4);
    Vorsk::ByteStreamBuf journal;
    Vorsk::BinaryStream stream(journal);
    std::uint32_t reserve = 5;
    std::uint64_t offset = 0;
    buffers.Write("hello", 5, reserve, offset, &stream);
    // The Write took the only block out of the list. Reset drops it together with the staged bytes
    // instead of giving the rest back, so the later Flush has nothing to write and the list stays
    // empty.
    buffers.Reset();
    buffers.Flush(&stream);
    EXPECT_TRUE(journal.Bytes().empty());
    EXPECT_TRUE(list.Empty()) << "the list is the owner's to reload";
}

TEST(IndexFileBuffers, OutputFileIsWrittenDirectly)
{
    const Vorsk::Testing::ScratchDirectory folder;
    VorskFile::CFileGrowT<std::uint64_t> file(folder.File("data"), 4096);
    file.Open(VorskFile::CFileBase::MODE_READ_WRITE);
    FileBufferList list = NewFileBufferList();
    KIEFileBuffer buffers(0, 0, list, 4);
    // With an output file set no journal stream is needed, hence the null pointers below.
    buffers.SetOutputFile(&file);
    std::uint32_t reserve = 6;
    std::uint64_t offset = 0;
    buffers.Write("abc", 3, reserve, offset, nullptr);
    reserve = 3;
    buffers.Write("def", 3, reserve, offset, nullptr);
    EXPECT_EQ(offset, 6u);
    buffers.Flush(nullptr);
    // The reserves of 6 and 3 make 9 bytes: the file gets the data at its offsets without the 16
    // bytes of a block record. Bytes 3 to 5 are slack and are not compared.
    EXPECT_EQ(file.Size(), 9u);
    char read[9];
    file.Seek(0, VorskFile::CFileBase::FROM_BEGIN, VorskFile::CFileBase::FORWARD);
    file.Read(read, 1, 9, true);
    EXPECT_EQ(std::string(read, 3), "abc");
    EXPECT_EQ(std::string(read + 6, 3), "def");
}

TEST(IndexFileBuffers, FourMebibytesStagedAreFlushedBeforeTheNextRecord)
{
    FileBufferList list = NewFileBufferList();
    KIEFileBuffer buffers(0, 0, list, 4);
    Vorsk::ByteStreamBuf journal;
    Vorsk::BinaryStream stream(journal);
    const std::string record(1 << 20, 'm');
    std::uint64_t offset = 0;
    for (int i = 0; i < 4; ++i) {
        std::uint32_t reserve = 1 << 20;
        buffers.Write(record.data(), 1 << 20, reserve, offset, &stream);
    }
    EXPECT_TRUE(journal.Bytes().empty());
    // Four records of 2^20 bytes reach the limit exactly, and that alone flushes nothing. The ten
    // bytes that follow would exceed it, so they trigger the flush and go to offset 4194304 in the
    // same buffer.
    EXPECT_EQ(buffers.GetBuffer(0).GetStagedSize(), KIEFileBuffer::MAX_STAGED);
    std::uint32_t reserve = 10;
    buffers.Write("0123456789", 10, reserve, offset, &stream);
    EXPECT_EQ(journal.Bytes().size(), 16u + KIEFileBuffer::MAX_STAGED);
    EXPECT_EQ(offset, std::uint64_t{KIEFileBuffer::MAX_STAGED}) << "the next block starts where the flushed one ended";
    EXPECT_EQ(buffers.GetBufferCount(), 1u);
}

} // namespace
