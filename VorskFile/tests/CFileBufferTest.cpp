/*
 * Checks that buffered reading and writing give the same bytes and positions as the file itself,
 * and when data really moves between buffer and file. The buffer's own position is compared with
 * the file's: a writing buffer runs ahead of the file until it is written out, while a reading
 * buffer lags behind a file that has already been read further. The tests share one byte pattern
 * and work on scratch files, apart from one that uses a device to make a write fail.
 */
#include <VorskFile/VorskCFile.h>
#include <VorskFile/VorskCFileBuffer.h>
#include <VorskFile/VorskFileExceptions.h>
#include <VorskFile/VorskMemoryBuffer.h>

#include <VorskBase/VorskBinaryStream.h>

#include "FileTestSupport.h"
#include "VorskTestSupport.h"

#include <unistd.h>

#include <functional>
#include <memory>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using namespace VorskFile;
using VorskFile::Testing::ReadFile;
using VorskFile::Testing::ScratchDirectory;
using File32 = CFileT<unsigned int>;
using Input = ICFileBufferT<unsigned int>;
using Output = OCFileBufferT<unsigned int>;
using Vorsk::BinaryStreamBuf;

// The quotient term keeps the pattern from repeating every 256 bytes, so data misplaced by that
// distance does not compare equal.
std::string FileBytes(std::size_t size)
{
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<char>(i * 13 + i / 251);
    return bytes;
}

TEST(OCFileBuffer, SmallWritesCollectLargeOnesBypass)
{
    ScratchDirectory scratch;
    File32 file(scratch.File("out.bin"));
    file.Open(File32::MODE_CREATE);
    const std::string bytes = FileBytes(320);
    {
        // The inner scope ends the buffer's life before the file is read back, which puts the last
        // four bytes on disk.
        Output buffer(&file, 100);
        buffer.Write(bytes.data(), 60);
        EXPECT_EQ(buffer.TellP(), 60u);
        EXPECT_EQ(file.Size(), 0u);
        // 40 of these bytes fill the buffer to 100, which is written out; the other 20 wait in
        // memory, so the position is 120 and the file holds 100.
        buffer.Write(bytes.data() + 60, 60);
        EXPECT_EQ(buffer.TellP(), 120u);
        EXPECT_EQ(file.Size(), 100u);
        // More than the buffer can hold: the 20 waiting bytes must reach the file ahead of these
        // 200 to keep the order, and nothing stays behind.
        buffer.Write(bytes.data() + 120, 200);
        EXPECT_EQ(buffer.TellP(), 320u);
        EXPECT_EQ(file.Size(), 320u);
        // These four bytes are still in memory, yet the size already counts them: 320 + 4.
        buffer.Write("tail", 4);
        EXPECT_EQ(buffer.Size(), 324u);
        EXPECT_FALSE(buffer.EndOfFile());
    }
    // The destructor wrote the last bytes out.
    EXPECT_EQ(ReadFile(file.FullPath()), bytes + "tail");

    // An overwrite in the middle does not count as growth.
    Output patch(&file, 100);
    patch.SeekP(10);
    patch.Write("patch", 5);
    EXPECT_EQ(patch.Size(), 324u);
    EXPECT_EQ(patch.TellP(), 15u);
    // Needed before reading back: the five bytes fit the buffer and would otherwise not be in the
    // file yet.
    patch.Flush();
    EXPECT_EQ(ReadFile(file.FullPath()).substr(10, 5), "patch");
}

TEST(OCFileBuffer, UnbufferedWritesGoStraightToTheFile)
{
    ScratchDirectory scratch;
    File32 file(scratch.File("direct.bin"));
    file.Open(File32::MODE_CREATE);
    // With capacity 0 a write is visible in the file without a flush.
    Output buffer(&file, 0);
    buffer.Write("abc", 3);
    EXPECT_EQ(ReadFile(file.FullPath()), "abc");
    EXPECT_TRUE(buffer.EndOfFile());
    // Each lambda has its own type, so wrapping them in std::function lets one list hold the three
    // calls.
    for (const auto& refused : {std::function<void()>([&] { buffer.TellG(); }),
                                std::function<void()>([&] { buffer.SeekG(0); }),
                                std::function<void()>([&] { buffer.ClearEnd(); })})
        EXPECT_THROW(refused(), std::logic_error);
    char byte;
    // Caught by hand because the message is compared too, which EXPECT_THROW does not offer.
    try {
        buffer.Get(&byte, 1);
        FAIL();
    } catch (const std::logic_error& e) {
        EXPECT_STREQ(e.what(), "OCFileBufferT<T>::Get : Not implemented!");
    }
}

TEST(OCFileBuffer, FlushReportsAFailedWriteOut)
{
    // On Linux this device accepts being opened but fails writes as if the disk were full.
    if (::access("/dev/full", W_OK) != 0)
        GTEST_SKIP() << "/dev/full is not writable here";
    File32 file("/dev/full");
    file.Open(File32::MODE_READ_WRITE);
    Output buffer(&file, 64);
    // Ten bytes fit the buffer of 64, so they are accepted in full; the error can surface only
    // when they are written out.
    EXPECT_EQ(buffer.Put("0123456789", 10), 10u);
    EXPECT_THROW(buffer.Flush(), FileNotEnoughFreeSpace);
}

TEST(ICFileBuffer, SmallReadsAreServedFromTheBuffer)
{
    ScratchDirectory scratch;
    File32 file(scratch.Create("ten.bin", "0123456789"));
    file.Open(File32::MODE_READ);
    Input buffer(&file, 65536);
    char bytes[4];
    // One small read fills the buffer with the whole file: the file stands at 10 while the reader
    // is at 4.
    buffer.Read(bytes, 4);
    EXPECT_EQ(std::string(bytes, 4), "0123");
    EXPECT_EQ(buffer.TellG(), 4u);
    EXPECT_EQ(file.Tell(), 10u);
    EXPECT_EQ(buffer.Size(), 10u);
    EXPECT_FALSE(buffer.EndOfFile());

    // Back to 0: served inside the buffer, dropping handed-back bytes.
    buffer.SetLookAhead(std::unique_ptr<std::uint8_t[]>(new std::uint8_t[2]{'x', 'y'}), 2);
    EXPECT_EQ(buffer.SeekG(0), 0u);
    EXPECT_FALSE(buffer.HasLookAhead());
    EXPECT_EQ(file.Tell(), 10u);
    std::string rest;
    buffer.Copy(rest, 0xFFFFFFFFu);
    EXPECT_EQ(rest, "0123456789");
    EXPECT_TRUE(buffer.EndOfFile());

    EXPECT_THROW(buffer.SeekG(0, BinaryStreamBuf::BEGIN, BinaryStreamBuf::BACKWARD), SeekOutOfRangeException);
    // From the end, 10 - 3 = 7; then 7 - 2 = 5 and 5 + 4 = 9, each move starting from the result
    // of the one before.
    EXPECT_EQ(buffer.SeekG(3, BinaryStreamBuf::END, BinaryStreamBuf::BACKWARD), 7u);
    EXPECT_EQ(buffer.SeekG(2, BinaryStreamBuf::CURRENT, BinaryStreamBuf::BACKWARD), 5u);
    EXPECT_EQ(buffer.SeekG(4, BinaryStreamBuf::CURRENT, BinaryStreamBuf::FORWARD), 9u);
    char last = 0;
    buffer.Read(&last, 1);
    EXPECT_EQ(last, '9');
    EXPECT_THROW(buffer.Put("x", 1), std::logic_error);
}

TEST(ICFileBuffer, LargeReadsAndFarSeeksGoToTheFile)
{
    ScratchDirectory scratch;
    const std::string bytes = FileBytes(300000);
    File32 file(scratch.Create("big.bin", bytes));
    file.Open(File32::MODE_READ);
    Input buffer(&file, 65536);
    char first[10];
    buffer.Read(first, 10);
    EXPECT_EQ(file.Tell(), 65536u);

    std::string large(100000, '\0');
    // The buffer still holds 65526 bytes and the remaining 34474 come straight from the file. It
    // stops at exactly 65536 + 34474 = 100010, so nothing was read ahead.
    buffer.Read(large.data(), 100000);
    EXPECT_EQ(large, bytes.substr(10, 100000));
    EXPECT_EQ(file.Tell(), 100010u);
    EXPECT_EQ(buffer.TellG(), 100010u);

    // The buffer has moved on from byte 0: a rewind seeks the file.
    char byte;
    // A small read fills the buffer again, taking 65536 bytes from 100010 on.
    buffer.Read(&byte, 1);
    EXPECT_EQ(file.Tell(), 100011u + 65535u);
    EXPECT_EQ(buffer.SeekG(0), 0u);
    EXPECT_EQ(file.Tell(), 0u);
    buffer.Read(&byte, 1);
    EXPECT_EQ(byte, bytes[0]);
    // One byte has been read since the rewind, so the target is 1 + 200000, well outside the
    // buffered range.
    EXPECT_EQ(buffer.SeekG(200000, BinaryStreamBuf::CURRENT, BinaryStreamBuf::FORWARD), 200001u);
    buffer.Read(&byte, 1);
    EXPECT_EQ(byte, bytes[200001]);
}

TEST(ICFileBuffer, RecordsRoundTripThroughBothBuffers)
{
    ScratchDirectory scratch;
    File32 file(scratch.File("records.bin"));
    file.Open(File32::MODE_CREATE);
    std::vector<std::pair<std::uint32_t, std::string>> records;
    // A fixed seed gives the same record lengths, 0 to 2999, on every run.
    std::mt19937 random(7);
    {
        Output buffer(&file, 4096);
        Vorsk::BinaryStream stream(buffer);
        for (std::uint32_t i = 0; i < 2000; ++i) {
            records.emplace_back(i * 3, std::string(random() % 3000, static_cast<char>('a' + i % 26)));
            stream << records.back().first << records.back().second;
        }
        // The records must be in the file before it is opened again for reading.
        buffer.Flush();
    }
    file.Open(File32::MODE_READ);
    // Unbuffered, smaller than many of the records, and large enough for several short ones.
    for (const std::uint32_t capacity : {0u, 100u, 8192u}) {
        // The pass before leaves the file at its end, so the start must be set again before a new
        // buffer is put on it.
        file.Seek(0, File32::FROM_BEGIN, File32::FORWARD);
        Input buffer(&file, capacity);
        Vorsk::BinaryStream stream(buffer);
        for (const auto& record : records) {
            std::uint32_t number = 0;
            std::string text;
            stream >> number >> text;
            ASSERT_EQ(number, record.first) << capacity;
            ASSERT_EQ(text, record.second) << capacity;
        }
        // Reaching the end exactly shows that no record read too little.
        EXPECT_TRUE(buffer.EndOfFile()) << capacity;
    }
}

TEST(ICFileBuffer, WideInstanceReadsTheSame)
{
    ScratchDirectory scratch;
    const std::string bytes = FileBytes(5000);
    CFileT<std::uint64_t> file(scratch.Create("wide.bin", bytes));
    file.Open(CFileT<std::uint64_t>::MODE_READ);
    ICFileBufferT<std::uint64_t> buffer(&file, 1000);
    std::string content(5000, '\0');
    EXPECT_EQ(buffer.Get(content.data(), 300), 300u);
    // A seek to the current position must not disturb the buffered bytes: the next read takes up
    // at byte 300 and runs well past the buffer's 1000.
    EXPECT_EQ(buffer.SeekG(300), 300u);
    EXPECT_EQ(buffer.Get(content.data() + 300, 4700), 4700u);
    EXPECT_EQ(content, bytes);
    EXPECT_EQ(buffer.Size(), 5000u);
}

} // namespace
