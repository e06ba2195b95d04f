/*
 * Exercises three binary buffers through the interface they share: one that grows in chunks, one
 * over fixed memory supplied by the caller, and a window onto part of another buffer. The tests
 * write known bytes, move the separate read and write positions, and compare what comes back. They
 * also pin down where the buffers differ at their limits: the chunked one grows, while the other
 * two store what fits and then throw. Refused seeks must leave the positions where they were.
 */
#include <VorskFile/VorskFileExceptions.h>
#include <VorskFile/VorskMemoryBuffer.h>
#include <VorskFile/VorskStaticMemoryBuffer.h>
#include <VorskFile/VorskSubBinaryStreamBuf.h>

#include "VorskTestSupport.h"

#include <functional>
#include <stdexcept>
#include <string>

namespace {

using namespace VorskFile;
using Vorsk::BinaryStreamBuf;

// Successive bytes differ by 7, and the pattern repeats after 256 bytes, so data displaced by less
// than that shows up in a comparison.
std::string MemoryBytes(std::size_t size)
{
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<char>(i * 7 + 3);
    return bytes;
}

// Copies from the current read position, not from the start, and leaves that position at the end.
// The huge count just means everything left, so a caller wanting the whole content again must seek
// back first.
std::string CopyRest(BinaryStreamBuf& buffer)
{
    std::string content;
    buffer.Copy(content, 0xFFFFFFFFu);
    return content;
}

TEST(MemoryBuffer, ChunksAreTakenAsWritesNeedThem)
{
    EXPECT_EQ(MemoryBuffer().ChunkSize(), 1024u);
    // A chunk size of zero falls back to the default.
    EXPECT_EQ(MemoryBuffer(0).ChunkSize(), 1024u);

    MemoryBuffer buffer(16);
    // No chunk is taken before the first write. Sixteen bytes then fill one chunk exactly, and the
    // seventeenth byte brings a second, giving 32.
    EXPECT_EQ(buffer.Capacity(), 0u);
    const std::string bytes = MemoryBytes(16);
    buffer.Write(bytes.data(), 16);
    EXPECT_EQ(buffer.Capacity(), 16u);
    buffer.Write("x", 1);
    EXPECT_EQ(buffer.Capacity(), 32u);
    EXPECT_EQ(buffer.Size(), 17u);
    EXPECT_EQ(CopyRest(buffer), bytes + "x");

    // A null source writes zeros, over old bytes too.
    buffer.SeekP(2);
    // Bytes 2 to 4 become zero while byte 5 keeps its old value, so overwriting in the middle does
    // not cut off the rest.
    buffer.Put(nullptr, 3);
    buffer.SeekG(0);
    EXPECT_EQ(CopyRest(buffer).substr(0, 6), bytes.substr(0, 2) + std::string(3, '\0') + bytes.substr(5, 1));
}

TEST(MemoryBuffer, LargeDataRoundTripsAcrossChunks)
{
    MemoryBuffer buffer(1000);
    const std::string bytes = MemoryBytes(100000);
    // Uneven writes and reads, so pieces straddle chunk boundaries.
    for (std::size_t at = 0; at < bytes.size();) {
        // Pieces run 1, 2, 4, 8 and so on at first and later reach up to 2999 bytes, so one write
        // can span several chunks of 1000. The reads below use another modulus, so their pieces
        // need not line up with the writes.
        const std::size_t piece = std::min<std::size_t>(bytes.size() - at, 1 + at % 2999);
        buffer.Write(bytes.data() + at, static_cast<std::uint32_t>(piece));
        at += piece;
    }
    std::string back(bytes.size(), '\0');
    for (std::size_t at = 0; at < back.size();) {
        const std::size_t piece = std::min<std::size_t>(back.size() - at, 1 + at % 1777);
        ASSERT_EQ(buffer.Get(back.data() + at, static_cast<std::uint32_t>(piece)), piece);
        at += piece;
    }
    EXPECT_EQ(back, bytes);
    EXPECT_TRUE(buffer.EndOfFile());
    char byte;
    // At the end Get reports zero bytes, whereas Read throws because it cannot deliver the full
    // count.
    EXPECT_EQ(buffer.Get(&byte, 1), 0u);
    EXPECT_THROW(buffer.Read(&byte, 1), Vorsk::BinaryStreamGetEOFException);

    Vorsk::ByteStreamBuf target;
    buffer.SeekG(500);
    EXPECT_EQ(buffer.Copy(target, 0xFFFFFFFFu), bytes.size() - 500);
    EXPECT_EQ(target.Bytes(), bytes.substr(500));
}

TEST(MemoryBuffer, WriteSeekPastTheEndFillsWithZeros)
{
    MemoryBuffer buffer;
    const std::string bytes = MemoryBytes(10);
    buffer.Write(bytes.data(), 10);
    buffer.SeekP(3);
    // The offset counts from the size, 10, and not from the write position, 3, which gives 110.
    // Bytes 3 to 9 must survive, as zeros go in from byte 10 on.
    EXPECT_EQ(buffer.SeekP(100, BinaryStreamBuf::END, BinaryStreamBuf::FORWARD), 110u);
    EXPECT_EQ(buffer.Size(), 110u);
    EXPECT_EQ(buffer.TellP(), 110u);
    EXPECT_EQ(CopyRest(buffer), bytes + std::string(100, '\0'));
}

TEST(MemoryBuffer, RefusedSeeksChangeNothing)
{
    MemoryBuffer buffer;
    buffer.Write("0123456789", 10);
    buffer.SeekG(4);
    buffer.SeekP(6);
    struct Case {
        std::uint32_t offset;
        BinaryStreamBuf::Origin origin;
        BinaryStreamBuf::Direction direction;
    };
    // With the read position at 4 of 10 bytes, targets 0 to 10 are allowed. From the current
    // position 7 forward gives 11 and 5 backward gives -1. Going backward from the beginning is
    // refused even with offset 0.
    const Case readRefused[] = {
        {0, BinaryStreamBuf::BEGIN, BinaryStreamBuf::BACKWARD},
        {11, BinaryStreamBuf::BEGIN, BinaryStreamBuf::FORWARD},
        {1, BinaryStreamBuf::END, BinaryStreamBuf::FORWARD},
        {11, BinaryStreamBuf::END, BinaryStreamBuf::BACKWARD},
        {7, BinaryStreamBuf::CURRENT, BinaryStreamBuf::FORWARD},
        {5, BinaryStreamBuf::CURRENT, BinaryStreamBuf::BACKWARD},
    };
    for (const Case& c : readRefused) {
        EXPECT_THROW(buffer.SeekG(c.offset, c.origin, c.direction), SeekOutOfRangeException) << c.offset;
        EXPECT_EQ(buffer.TellG(), 4u);
    }
    EXPECT_THROW(buffer.SeekP(0, BinaryStreamBuf::BEGIN, BinaryStreamBuf::BACKWARD), SeekOutOfRangeException);
    EXPECT_THROW(buffer.SeekP(7, BinaryStreamBuf::CURRENT, BinaryStreamBuf::BACKWARD), SeekOutOfRangeException);
    // A forward write seek normally grows the buffer, but 6 plus this offset does not fit in 32
    // bits and would wrap round to 5, so it must be refused.
    EXPECT_THROW(buffer.SeekP(0xFFFFFFFFu, BinaryStreamBuf::CURRENT, BinaryStreamBuf::FORWARD),
                 SeekOutOfRangeException);
    EXPECT_EQ(buffer.TellP(), 6u);
    EXPECT_EQ(buffer.Size(), 10u);

    // The end itself is a valid position: 4 + 6 = 10, then 10 - 3 = 7, then 7 - 7 = 0.
    EXPECT_EQ(buffer.SeekG(6, BinaryStreamBuf::CURRENT, BinaryStreamBuf::FORWARD), 10u);
    EXPECT_EQ(buffer.SeekG(3, BinaryStreamBuf::END, BinaryStreamBuf::BACKWARD), 7u);
    EXPECT_EQ(buffer.SeekG(7, BinaryStreamBuf::CURRENT, BinaryStreamBuf::BACKWARD), 0u);
}

TEST(MemoryBuffer, ClearingKeepsOrFreesChunks)
{
    MemoryBuffer buffer(1024);
    const std::string bytes = MemoryBytes(3000);
    buffer.Write(bytes.data(), 3000);
    buffer.Clear();
    EXPECT_EQ(buffer.Size(), 0u);
    // 3000 bytes take three chunks of 1024. Clear keeps them for reuse, and ClearMemory gives them
    // back.
    EXPECT_EQ(buffer.Capacity(), 3072u);
    buffer.ClearMemory();
    EXPECT_EQ(buffer.Capacity(), 0u);

    buffer.Write(bytes.data(), 3000);
    buffer.SeekG(2000);
    buffer.SeekP(1500);
    // Cuts the content at the write position. The 1500 bytes left need two chunks, so the third is
    // freed, and the read position is pulled back from 2000 to the new end.
    buffer.ClearEnd();
    EXPECT_EQ(buffer.Size(), 1500u);
    EXPECT_EQ(buffer.Capacity(), 2048u);
    EXPECT_EQ(buffer.TellG(), 1500u);
    buffer.SeekP(0);
    buffer.ClearEnd();
    EXPECT_EQ(buffer.Capacity(), 0u);

    buffer.SetFromBuffer(bytes.data(), 10);
    EXPECT_EQ(buffer.TellG(), 0u);
    EXPECT_EQ(buffer.TellP(), 10u);
    EXPECT_EQ(CopyRest(buffer), bytes.substr(0, 10));
    // A null source empties the buffer and frees its chunks, whatever the count, unlike Put, which
    // writes zeros for one.
    buffer.SetFromBuffer(nullptr, 5);
    EXPECT_EQ(buffer.Size(), 0u);
    EXPECT_EQ(buffer.Capacity(), 0u);

    const MemoryBuffer copy(bytes.data(), 100, 7);
    EXPECT_EQ(copy.Size(), 100u);
}

TEST(MemoryBuffer, WideCopyPairsBytesAcrossChunks)
{
    // An odd chunk size puts code units across chunk boundaries.
    const std::u16string text = u"Chunked \u00e9t\u00e9 text \u4e2d\u6587";
    // With chunks of 5 bytes, the third code unit has byte 4 in the first chunk and byte 5 in the
    // second.
    MemoryBuffer buffer(5);
    buffer.Write(text.data(), static_cast<std::uint32_t>(text.size() * 2));
    std::u16string back;
    // The result counts bytes, not characters.
    EXPECT_EQ(buffer.Copy(back, 0xFFFFFFFFu), text.size() * 2);
    EXPECT_EQ(back, text);

    // From an odd read position, and an odd count: the last byte goes.
    buffer.SeekG(1);
    back.clear();
    // Bytes 1 to 4 make two code units. The fifth has no partner and is dropped, but it still
    // counts in the result and moves the read position to 6.
    EXPECT_EQ(buffer.Copy(back, 5), 5u);
    EXPECT_EQ(back.size(), 2u);
    EXPECT_EQ(buffer.TellG(), 6u);
}

TEST(StaticMemoryBuffer, ReadOnlyMemoryRefusesWrites)
{
    const char data[] = "constant";
    // The cast to a const pointer selects the read-only form; the tests that write cast to a plain
    // void pointer instead.
    StaticMemoryBuffer buffer(static_cast<const void*>(data), 8);
    EXPECT_TRUE(buffer.IsReadOnly());
    EXPECT_EQ(CopyRest(buffer), "constant");
    struct Refusal {
        std::function<void()> call;
        const char* text;
    };
    const Refusal refusals[] = {
        {[&] { buffer.Put("x", 1); }, "StaticMemoryBuffer::Put: Buffer is const!"},
        {[&] { buffer.TellP(); }, "StaticMemoryBuffer::TellP: Buffer is const!"},
        {[&] { buffer.SeekP(0); }, "StaticMemoryBuffer::SeekP: Buffer is const!"},
        {[&] { buffer.Clear(); }, "StaticMemoryBuffer::Clear: Not implemented!"},
        {[&] { buffer.ClearEnd(); }, "StaticMemoryBuffer::ClearEnd: Not implemented!"},
    };
    for (const Refusal& refusal : refusals) {
        try {
            refusal.call();
            // Reached when the call returns without throwing, which would otherwise let the case
            // pass unnoticed.
            ADD_FAILURE() << refusal.text;
        } catch (const std::logic_error& e) {
            EXPECT_STREQ(e.what(), refusal.text);
        }
    }
    EXPECT_STREQ(data, "constant");
}

TEST(StaticMemoryBuffer, WritesStoreWhatFits)
{
    char data[8] = {};
    StaticMemoryBuffer buffer(static_cast<void*>(data), 8);
    // The eight bytes that fit are stored before the exception, and the write position ends up
    // behind them.
    EXPECT_THROW(buffer.Write("0123456789", 10), Vorsk::BinaryStreamPutEOFException);
    EXPECT_EQ(std::string(data, 8), "01234567");
    EXPECT_EQ(buffer.TellP(), 8u);
    // Fixed memory cannot grow, so seeking past the end is refused here where MemoryBuffer would
    // fill with zeros.
    EXPECT_THROW(buffer.SeekP(9), SeekOutOfRangeException);
    EXPECT_EQ(buffer.SeekP(2, BinaryStreamBuf::END, BinaryStreamBuf::BACKWARD), 6u);
    EXPECT_THROW(buffer.SeekG(1, BinaryStreamBuf::END, BinaryStreamBuf::FORWARD), SeekOutOfRangeException);
}

TEST(StaticMemoryBuffer, CopyReportsOnlyWhatTheTargetTook)
{
    const std::string source = MemoryBytes(10);
    StaticMemoryBuffer from(static_cast<const void*>(source.data()), 10);
    char small[4] = {};
    StaticMemoryBuffer to(static_cast<void*>(small), 4);
    // The source moves on by the four bytes the target accepted, not by what it could offer. The
    // next copy therefore resumes at byte 4 and loses nothing.
    EXPECT_EQ(from.Copy(to, 0xFFFFFFFFu), 4u);
    EXPECT_EQ(from.TellG(), 4u);
    EXPECT_EQ(std::string(small, 4), source.substr(0, 4));

    Vorsk::ByteStreamBuf rest;
    EXPECT_EQ(from.Copy(rest, 0xFFFFFFFFu), 6u);
    EXPECT_EQ(rest.Bytes(), source.substr(4));
}

class SubBinaryStreamBufTest : public ::testing::Test {
protected:
    // The member bytes must stay declared before inner, because members are initialised in
    // declaration order and inner is filled from it.
    SubBinaryStreamBufTest() : bytes(MemoryBytes(1000)), inner(bytes.data(), 1000, 64) {}

    std::string bytes;
    MemoryBuffer inner;
};

TEST_F(SubBinaryStreamBufTest, ReadsStayInsideTheWindow)
{
    // The window covers bytes 100 up to but not including 200, and its own positions start at 0.
    SubBinaryStreamBuf window(100, 200, inner);
    EXPECT_EQ(window.Size(), 100u);
    EXPECT_EQ(window.TellG(), 0u);
    std::string content(150, '\0');
    EXPECT_EQ(window.Get(content.data(), 150), 100u);
    EXPECT_EQ(content.substr(0, 100), bytes.substr(100, 100));
    EXPECT_TRUE(window.EndOfFile());
    EXPECT_THROW(window.SeekG(101), SeekOutOfRangeException);
    EXPECT_EQ(window.TellG(), 100u);

    // 100 - 10 = 90 in the window is byte 190 of the inner buffer.
    EXPECT_EQ(window.SeekG(10, BinaryStreamBuf::END, BinaryStreamBuf::BACKWARD), 90u);
    EXPECT_EQ(CopyRest(window), bytes.substr(190, 10));
    EXPECT_EQ(window.SeekG(0), 0u);
    EXPECT_FALSE(window.EndOfFile());
}

TEST_F(SubBinaryStreamBufTest, SeeksBeforeTheStartAreRefused)
{
    SubBinaryStreamBuf window(100, 200, inner);
    window.SeekG(5);
    // 5 - 6 would land on byte 99 of the inner buffer, which exists but lies outside the window,
    // so the window must check its own start.
    EXPECT_THROW(window.SeekG(6, BinaryStreamBuf::CURRENT, BinaryStreamBuf::BACKWARD), SeekOutOfRangeException);
    EXPECT_THROW(window.SeekG(101, BinaryStreamBuf::END, BinaryStreamBuf::BACKWARD), SeekOutOfRangeException);
    EXPECT_THROW(window.SeekG(0, BinaryStreamBuf::BEGIN, BinaryStreamBuf::BACKWARD), SeekOutOfRangeException);
    EXPECT_EQ(window.TellG(), 5u);
    // Window position 5 is inner position 105: seeking in the window moves the inner buffer's read
    // position.
    EXPECT_EQ(inner.TellG(), 105u);

    // A new window takes over the inner write position, so 150 becomes 50 in the window and 51
    // backward falls before its start.
    inner.SeekP(150);
    SubBinaryStreamBuf writer(100, 200, inner);
    EXPECT_THROW(writer.SeekP(51, BinaryStreamBuf::CURRENT, BinaryStreamBuf::BACKWARD), SeekOutOfRangeException);
    EXPECT_EQ(writer.TellP(), 50u);
    EXPECT_THROW(SubBinaryStreamBuf(200, 100, inner), SeekOutOfRangeException);
}

TEST_F(SubBinaryStreamBufTest, WritesPastTheWindowAreRefused)
{
    SubBinaryStreamBuf window(100, 200, inner);
    window.SeekP(90);
    const std::string patch(20, 'w');
    // From 90 there is room for ten of the twenty bytes. Those ten are stored, then the write
    // throws with the position at the window's end.
    EXPECT_THROW(window.Write(patch.data(), 20), Vorsk::BinaryStreamPutEOFException);
    EXPECT_EQ(window.TellP(), 100u);
    // Rewinding makes offsets in the copied text equal to inner offsets, so 190 to 199 hold the
    // patch and everything from 200 on must be unchanged.
    inner.SeekG(0);
    const std::string after = CopyRest(inner);
    EXPECT_EQ(after.substr(190, 10), std::string(10, 'w'));
    EXPECT_EQ(after.substr(200), bytes.substr(200));
    EXPECT_THROW(window.Clear(), std::logic_error);
}

} // namespace
