/*
 * Checks the adapters that put standard output and input streams behind the library's binary
 * buffer interface. Positions and sizes are 32-bit, with 0xFFFFFFFF standing for a failed stream,
 * and seeks that are out of range throw without moving. Put and Get return a short count where
 * Write and Read throw. Operations that an adapter does not support throw std::logic_error with a
 * fixed text. The last test sends typed records through both adapters and shows who deletes the
 * underlying stream.
 */
#include <VorskFile/VorskFileExceptions.h>
#include <VorskFile/VorskStreamBuffer.h>

#include <VorskBase/VorskBinaryStream.h>

#include "VorskTestSupport.h"

#include <functional>
#include <sstream>
#include <stdexcept>
#include <streambuf>
#include <string>

namespace {

using namespace VorskFile;
using Vorsk::BinaryStreamBuf;

// A stream buffer that takes at most `room` bytes, like a full device.
class SmallSink : public std::streambuf {
public:
    // The put area is the whole of m_Bytes. The inherited overflow refuses more, so a write stops
    // after `room` bytes.
    explicit SmallSink(std::size_t room) : m_Bytes(room, '\0') { setp(m_Bytes.data(), m_Bytes.data() + room); }
    std::string Taken() const { return std::string(pbase(), pptr()); }

private:
    // Must not be resized or reassigned: the put area points into it.
    std::string m_Bytes;
};

TEST(OStreamBuffer, WritesSeeksAndSizes)
{
    std::ostringstream stream;
    OStreamBuffer buffer(stream);
    buffer.Write("0123456789", 10);
    EXPECT_EQ(buffer.TellP(), 10u);
    EXPECT_EQ(buffer.Size(), 10u);
    // Four back from the end of ten bytes is 6. The next write overwrites bytes 6 and 7, so the
    // position becomes 8 and the size stays 10.
    EXPECT_EQ(buffer.SeekP(4, BinaryStreamBuf::END, BinaryStreamBuf::BACKWARD), 6u);
    buffer.Write("ab", 2);
    EXPECT_EQ(buffer.TellP(), 8u);
    EXPECT_EQ(buffer.Size(), 10u);
    EXPECT_EQ(buffer.TellP(), 8u); // the size query put the position back
    EXPECT_EQ(stream.str(), "012345ab89");
    EXPECT_FALSE(buffer.EndOfFile());

    EXPECT_THROW(buffer.SeekP(0x80000000u), SeekOutOfRangeException);
    // Going backward from the beginning is refused even for a distance of zero.
    EXPECT_THROW(buffer.SeekP(0, BinaryStreamBuf::BEGIN, BinaryStreamBuf::BACKWARD), SeekOutOfRangeException);
    EXPECT_EQ(buffer.TellP(), 8u);
    try {
        buffer.TellG();
        FAIL();
    } catch (const std::logic_error& e) {
        EXPECT_STREQ(e.what(), "OStreamBuffer::TellG : Not implemented!");
    }
    EXPECT_THROW(buffer.Clear(), std::logic_error);
}

TEST(OStreamBuffer, AFailedStreamHasNoPositionAndTakesNothing)
{
    std::ostringstream stream;
    OStreamBuffer buffer(stream);
    buffer.Write("abc", 3);
    // Sets the failure by hand; the bytes already written stay readable through str().
    stream.setstate(std::ios::badbit);
    EXPECT_EQ(buffer.TellP(), 0xFFFFFFFFu);
    EXPECT_EQ(buffer.Size(), 0xFFFFFFFFu);
    EXPECT_EQ(buffer.Put("x", 1), 0u);
    EXPECT_THROW(buffer.Write("x", 1), Vorsk::BinaryStreamPutEOFException);
    EXPECT_EQ(stream.str(), "abc");
}

TEST(OStreamBuffer, AShortWriteIsReported)
{
    SmallSink sink(4);
    std::ostream stream(&sink);
    OStreamBuffer buffer(stream);
    // The count tells how much the sink accepted, although the stream has gone bad. Those four
    // bytes are not taken back.
    EXPECT_EQ(buffer.Put("0123456789", 10), 4u);
    EXPECT_TRUE(stream.bad());
    EXPECT_EQ(sink.Taken(), "0123");
    EXPECT_THROW(buffer.Write("x", 1), Vorsk::BinaryStreamPutEOFException);
}

TEST(IStreamBuffer, ReadsToTheEndAndSeeksBack)
{
    std::istringstream stream("hello world");
    IStreamBuffer buffer(stream);
    char bytes[32];
    buffer.Read(bytes, 5);
    EXPECT_EQ(std::string(bytes, 5), "hello");
    EXPECT_EQ(buffer.TellG(), 5u);
    EXPECT_EQ(buffer.Size(), 11u);
    EXPECT_EQ(buffer.TellG(), 5u);
    // Asking for 32 bytes with 6 left sets both the end and the fail state of the stream, which is
    // why TellG has no position to give afterwards.
    EXPECT_EQ(buffer.Get(bytes, 32), 6u);
    EXPECT_EQ(std::string(bytes, 6), " world");
    EXPECT_TRUE(buffer.EndOfFile());
    EXPECT_EQ(buffer.TellG(), 0xFFFFFFFFu);
    EXPECT_THROW(buffer.Read(bytes, 1), Vorsk::BinaryStreamGetEOFException);

    // The standard seekg does not move a stream whose fail state is set, so SeekG has to clear the
    // state first for reading to resume.
    EXPECT_EQ(buffer.SeekG(0), 0u);
    EXPECT_FALSE(buffer.EndOfFile());
    EXPECT_EQ(buffer.SeekG(5, BinaryStreamBuf::END, BinaryStreamBuf::BACKWARD), 6u);
    buffer.Read(bytes, 5);
    EXPECT_EQ(std::string(bytes, 5), "world");
    EXPECT_THROW(buffer.SeekG(0x80000000u, BinaryStreamBuf::CURRENT, BinaryStreamBuf::FORWARD),
                 SeekOutOfRangeException);

    // Pairs a call with the text it must throw. The comparison is exact, so changing even the
    // spacing of a message breaks the test.
    struct Refusal {
        std::function<void()> call;
        const char* text;
    };
    const Refusal refusals[] = {
        {[&] { buffer.TellP(); }, "PStreamBuffer::TellP : Not implemented!"},
        {[&] { buffer.SeekP(0); }, "IStreamBuffer::SeekP: Not implemented!"},
        {[&] { buffer.Put("x", 1); }, "IStreamBuffer::Put : Not implemented!"},
        {[&] { buffer.ClearEnd(); }, "IStreamBuffer::ClearEnd : Not implemented!"},
    };
    for (const Refusal& refusal : refusals) {
        try {
            refusal.call();
            // Unlike FAIL, this does not leave the test, so the remaining refusals are still
            // tried.
            ADD_FAILURE() << refusal.text;
        } catch (const std::logic_error& e) {
            EXPECT_STREQ(e.what(), refusal.text);
        }
    }
}

TEST(StreamBuffers, RecordsGoThroughOwnedStreams)
{
    auto* out = new std::ostringstream;
    {
        // With false the buffer leaves the stream to the caller: `out` must outlive this block, is
        // read after it and is deleted by hand.
        OStreamBuffer buffer(out, false);
        Vorsk::BinaryStream stream(buffer);
        stream << std::uint32_t(42) << std::string("text") << std::u16string(u"wide");
    }
    const std::string bytes = out->str();
    delete out;

    // With true the buffer takes over the new stream, so nothing here deletes it.
    IStreamBuffer buffer(new std::istringstream(bytes), true);
    Vorsk::BinaryStream stream(buffer);
    std::uint32_t number = 0;
    std::string text;
    std::u16string wide;
    // Values must be extracted with the types and in the order they were written.
    stream >> number >> text >> wide;
    EXPECT_EQ(number, 42u);
    EXPECT_EQ(text, "text");
    EXPECT_EQ(wide, u"wide");
}

} // namespace
