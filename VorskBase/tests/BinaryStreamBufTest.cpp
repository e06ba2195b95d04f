/*
 * Drives stream buffers through reads, copies, seeks and clears, and checks the bytes and
 * positions that result. A look-ahead block is served before the buffer's own data, and a seek
 * discards it. RecordingBuf and StopAfterBuf override vGet, the layer below that logic, so they
 * see just what the look-ahead could not supply. The wrapper and the interruptable buffer work on
 * an inner buffer passed by reference, which is why tests check positions on both.
 */
#include <VorskBase/VorskBinaryStream.h>
#include <VorskBase/VorskByteStreamBuf.h>
#include <VorskBase/VorskException.h>

#include "VorskTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <vector>

namespace {

using namespace Vorsk;

// A memory buffer that records the sizes its primitives are asked for.
class RecordingBuf : public ByteStreamBuf {
public:
    using ByteStreamBuf::ByteStreamBuf;

    // Requested counts in call order, noted before the base call, so they show what was asked for
    // and not what was delivered.
    std::vector<std::uint32_t> gets;
    int clearMemoryCalls = 0;

protected:
    std::uint32_t vGet(void* destination, std::uint32_t count) override
    {
        gets.push_back(count);
        return ByteStreamBuf::vGet(destination, count);
    }
    void vClearMemory() override
    {
        ++clearMemoryCalls;
        ByteStreamBuf::vClearMemory();
    }
};

// Sized from the string, so embedded zero bytes survive and no terminator is added. The length has
// to be passed to SetLookAhead separately.
std::unique_ptr<std::uint8_t[]> Block(const std::string& bytes)
{
    std::unique_ptr<std::uint8_t[]> block(new std::uint8_t[bytes.size()]);
    std::memcpy(block.get(), bytes.data(), bytes.size());
    return block;
}

TEST(BinaryStreamBuf, ShortReadThrowsAfterConsumingWhatThereWas)
{
    ByteStreamBuf buffer("12345");
    char target[8] = {};
    // Read insists on the full count while Get settles for less. Five of the eight bytes are
    // delivered and the position moves to 5 before the throw; at the end Get returns 0 instead of
    // throwing.
    EXPECT_THROW(buffer.Read(target, 8), BinaryStreamGetEOFException);
    EXPECT_EQ(std::string(target, 5), "12345");
    EXPECT_EQ(buffer.TellG(), 5u);
    EXPECT_EQ(buffer.Get(target, 8), 0u);
    EXPECT_TRUE(buffer.EndOfFile());
}

TEST(BinaryStreamBuf, LookAheadIsServedFirst)
{
    RecordingBuf buffer("ABCDEFGHIJ");
    buffer.SetLookAhead(Block("xyz"), 3);
    char target[10];
    EXPECT_EQ(buffer.Get(target, 10), 10u);
    EXPECT_EQ(std::string(target, 10), "xyzABCDEFG");
    // Three of the ten bytes come from the block, so vGet is asked once for the other seven.
    EXPECT_EQ(buffer.gets, (std::vector<std::uint32_t>{7}));
    EXPECT_FALSE(buffer.HasLookAhead());

    // A request the block can serve alone never reaches vGet.
    buffer.SetLookAhead(Block("123"), 3);
    buffer.gets.clear();
    EXPECT_EQ(buffer.Get(target, 2), 2u);
    EXPECT_TRUE(buffer.gets.empty());
    // The position counts bytes used within the block. Taking the third and last byte drops the
    // block.
    EXPECT_EQ(buffer.GetLookAheadPosition(), 2u);
    EXPECT_EQ(buffer.Get(target, 1), 1u);
    EXPECT_FALSE(buffer.HasLookAhead());
    EXPECT_EQ(buffer.Get(target, 0), 0u);
}

TEST(BinaryStreamBuf, RewindDropsTheLookAhead)
{
    ByteStreamBuf buffer("abc");
    buffer.SetLookAhead(Block("zz"), 2);
    buffer.SeekG(0);
    EXPECT_FALSE(buffer.HasLookAhead());
    std::string text;
    // Copy does not throw on short data: it returns 3 although 10 were asked for.
    EXPECT_EQ(buffer.Copy(text, 10), 3u);
    EXPECT_EQ(text, "abc");
}

TEST(BinaryStreamBuf, CopyPullsIn32KiBlocks)
{
    RecordingBuf buffer(std::string(100000, 'q'));
    std::string text;
    EXPECT_EQ(buffer.Copy(text, 100000), 100000u);
    EXPECT_EQ(text.size(), 100000u);
    // Three full blocks make 98304 bytes, so the last request is trimmed to 100000 - 98304 = 1696.
    EXPECT_EQ(buffer.gets, (std::vector<std::uint32_t>{32768, 32768, 32768, 1696}));
}

TEST(BinaryStreamBuf, CopyIntoStringsAndBuffers)
{
    ByteStreamBuf source("hello world");
    source.SetLookAhead(Block(">>"), 2);
    std::string narrow;
    // Look-ahead bytes count towards the limit: two from the block and five from the source make
    // 7, leaving " world" for the next copy.
    EXPECT_EQ(source.Copy(narrow, 7), 7u);
    EXPECT_EQ(narrow, ">>hello");

    ByteStreamBuf target;
    EXPECT_EQ(source.Copy(target, 100), 6u);
    EXPECT_EQ(target.Bytes(), " world");

    ByteStreamBuf again("xyz");
    ByteStreamBuf streamTarget;
    BinaryStream stream(streamTarget);
    EXPECT_EQ(again.Copy(stream, 3), 3u);
    EXPECT_EQ(streamTarget.Bytes(), "xyz");
}

TEST(BinaryStreamBuf, WideCopyCompletesAnOddLookAheadByte)
{
    // "ab" as UTF-16LE split so the block ends in the middle of 'b'.
    ByteStreamBuf buffer(std::string("\x00" "c\x00", 3));
    // Block and buffer join as 61 00 62 | 00 63 00, so 'b' gets its high byte from the buffer. The
    // literals are split because \x00 would otherwise swallow the hex digits b and c, and the
    // explicit length keeps the embedded zeros.
    buffer.SetLookAhead(Block(std::string("a\x00" "b", 3)), 3);
    std::u16string text;
    EXPECT_EQ(buffer.Copy(text, 6), 6u);
    EXPECT_EQ(text, u"abc");

    // Without look-ahead an odd last byte is dropped.
    ByteStreamBuf odd(std::string("x\x00y", 3));
    std::u16string oddText;
    // The result counts bytes, not code units, and includes the odd byte that is not stored.
    EXPECT_EQ(odd.Copy(oddText, 3), 3u);
    EXPECT_EQ(oddText, u"x");
}

TEST(BinaryStreamBuf, WrapperForwardsToTheWrappedBuffer)
{
    RecordingBuf inner("0123456789");
    BinaryStreamBufWrapper wrapper(inner);
    char target[4];
    EXPECT_EQ(wrapper.Get(target, 4), 4u);
    EXPECT_EQ(std::string(target, 4), "0123");
    EXPECT_EQ(wrapper.TellG(), 4u);
    EXPECT_EQ(wrapper.Size(), 10u);
    // Reading and writing keep separate positions: after four bytes are read, the write still
    // lands at the end.
    wrapper.Write("AB", 2);
    EXPECT_EQ(inner.Bytes(), "0123456789AB");

    // Set on the inner buffer, yet served through the wrapper. The inner position is 4 and one
    // look-ahead byte gets used, so TellG gives 4 - 1 = 3.
    inner.SetLookAhead(Block("xy"), 2);
    EXPECT_FALSE(wrapper.EndOfFile());
    EXPECT_EQ(wrapper.Get(target, 1), 1u);
    EXPECT_EQ(target[0], 'x');
    // The wrapped position less the consumed look-ahead bytes.
    EXPECT_EQ(wrapper.TellG(), 3u);

    wrapper.SeekG(0);
    EXPECT_FALSE(inner.HasLookAhead());
    EXPECT_EQ(inner.TellG(), 0u);

    // The count shows that the wrapper reaches the inner object's own vClearMemory override.
    wrapper.ClearMemory();
    EXPECT_EQ(inner.clearMemoryCalls, 1);
    EXPECT_EQ(inner.Size(), 0u);
}

TEST(BinaryStreamBuf, InterruptableBufStopsOnTheFlag)
{
    ByteStreamBuf inner("0123456789");
    std::atomic<bool> stop{false};
    BinaryStreamInterruptableBuf buffer(inner, stop);
    char target[4];
    EXPECT_EQ(buffer.Read(target, 4), 4u);
    stop = true;
    // The flag is tested before the inner buffer is touched, so the refused read leaves the inner
    // position at 4.
    EXPECT_THROW(buffer.Read(target, 4), BinaryStreamOperationStopped);
    EXPECT_THROW(buffer.Write("x", 1), BinaryStreamOperationStopped);
    EXPECT_THROW(buffer.TellG(), BinaryStreamOperationStopped);
    EXPECT_EQ(inner.TellG(), 4u);
    // Size does not look at the flag.
    EXPECT_EQ(buffer.Size(), 10u);
}

// A buffer that raises a flag once its primitives have handed out `after`
// bytes: a stop request arriving in the middle of a long copy.
class StopAfterBuf : public ByteStreamBuf {
public:
    StopAfterBuf(const std::string& bytes, std::atomic<bool>& stop, std::uint32_t after)
        : ByteStreamBuf(bytes), m_Stop(stop), m_After(after)
    {
    }

protected:
    std::uint32_t vGet(void* destination, std::uint32_t count) override
    {
        const std::uint32_t got = ByteStreamBuf::vGet(destination, count);
        m_Handed += got;
        // Tested after the bytes are handed out, so the block that crosses the limit is still
        // delivered whole. With 32768-byte blocks and a limit of 40000, the flag rises after the
        // second block, at 65536.
        if (m_Handed >= m_After)
            m_Stop = true;
        return got;
    }

private:
    // Held by reference, so the flag must outlive the buffer.
    std::atomic<bool>& m_Stop;
    std::uint32_t m_After;
    std::uint32_t m_Handed = 0;
};

TEST(BinaryStreamBuf, InterruptableCopiesStopBetweenBlocks)
{
    const std::string bytes(200000, 'x');
    std::atomic<bool> stop{false};
    std::u16string wide;
    std::string narrow;
    ByteStreamBuf sink;
    for (int form = 0; form < 3; ++form) {
        // The previous form left the flag raised. Without the reset the next copy would stop
        // before its first block and prove nothing about stopping midway.
        stop = false;
        StopAfterBuf inner(bytes, stop, 40000);
        BinaryStreamInterruptableBuf buffer(inner, stop);
        // The count is far above the data size, so without the flag the copy would run to the end
        // of the data.
        EXPECT_THROW(form == 0   ? buffer.Copy(wide, 0xFFFFFFFF)
                     : form == 1 ? buffer.Copy(narrow, 0xFFFFFFFF)
                                 : buffer.Copy(sink, 0xFFFFFFFF),
                     BinaryStreamOperationStopped)
            << form;
        // The copy ended at the first block after the flag rose.
        EXPECT_LT(inner.TellG(), 100000u) << form;
    }
    // Without a stop the copy is whole.
    stop = false;
    ByteStreamBuf inner(bytes);
    BinaryStreamInterruptableBuf buffer(inner, stop);
    std::string all;
    EXPECT_EQ(buffer.Copy(all, 0xFFFFFFFF), bytes.size());
    EXPECT_EQ(all, bytes);
}

TEST(ByteStreamBuf, SeeksAndClears)
{
    ByteStreamBuf buffer("abcdef");
    // Two back from the end of six bytes is 4, and one forward from there is 5. Seeking to 7 lies
    // past the end and throws.
    EXPECT_EQ(buffer.SeekG(2, ByteStreamBuf::END, ByteStreamBuf::BACKWARD), 4u);
    EXPECT_EQ(buffer.SeekG(1, ByteStreamBuf::CURRENT, ByteStreamBuf::FORWARD), 5u);
    EXPECT_THROW(buffer.SeekG(7), BinaryStreamException);
    EXPECT_EQ(buffer.SeekP(2), 2u);
    buffer.Write("XY", 2);
    EXPECT_EQ(buffer.Bytes(), "abXYef");
    // Cuts at the put position, which is 4 after two bytes were written at 2. The get position,
    // last set to 5, is pulled back to the new end.
    buffer.ClearEnd();
    EXPECT_EQ(buffer.Bytes(), "abXY");
    EXPECT_EQ(buffer.TellG(), 4u);
    buffer.Clear();
    EXPECT_EQ(buffer.Size(), 0u);
}

} // namespace
