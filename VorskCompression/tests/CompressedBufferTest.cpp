/*
 * Sends data through OCompressedBuffer into an in-memory target and reads it back through
 * ICompressedBuffer, with zlib and LZW as interchangeable compressors behind BaseCompression.
 * Small helpers do most round trips: one compresses a string, one decompresses such bytes, one
 * drains a reader. A flush ends a compressed stream, so the tests flush before they look at the
 * target. Further tests cover seeking, cut and damaged input, refused operations, a target that
 * takes only part of a write, and 64-bit positions.
 */
#include <VorskCompression/VorskCompressedBuffer.h>
#include <VorskCompression/VorskCompressionExceptions.h>
#include <VorskCompression/VorskLZW.h>
#include <VorskCompression/VorskZLib.h>

#include <VorskFile/VorskFileExceptions.h>

#include <VorskBase/VorskBinaryStream.h>
#include <VorskBase/VorskByteStreamBuf.h>

#include "CompressionTestData.h"
#include "VorskTestSupport.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using namespace VorskCompression;
using VorskCompression::Testing::Inflate;
using VorskCompression::Testing::Noise;
using VorskCompression::Testing::TextLike;
using Vorsk::BinaryStream;
using Vorsk::BinaryStreamBuf;
using Vorsk::ByteStreamBuf;

std::string WriteCompressed(const std::string& data, BaseCompression& compressor, std::uint32_t bufferSize = 1024)
{
    ByteStreamBuf target;
    OCompressedBuffer writer(&target, &compressor, bufferSize);
    writer.Write(data.data(), static_cast<std::uint32_t>(data.size()));
    // Bytes still staged in the writer would be missing from the result without this flush.
    writer.Flush();
    return target.Bytes();
}

std::string ReadAll(BinaryStreamBuf& reader)
{
    std::string out;
    // The largest 32-bit count asks for more than a test holds, so the copy has to stop at the end
    // of the data and not fail for the missing rest.
    reader.Copy(out, 0xFFFFFFFFu);
    return out;
}

std::string ReadCompressed(const std::string& compressed, BaseCompression& decompressor,
                           std::uint32_t bufferSize = 1024)
{
    ByteStreamBuf source(compressed);
    ICompressedBuffer reader(&source, &decompressor, bufferSize);
    return ReadAll(reader);
}

// A flush with no data before it must not emit even an empty zlib stream, which would have a
// header and a checksum. An empty source likewise reads as empty data and not as a cut stream.
TEST(CompressedBuffer, WritingNothingWritesNothing)
{
    ZLib zlib;
    ByteStreamBuf target;
    OCompressedBuffer writer(&target, &zlib, 1024);
    writer.Flush();
    EXPECT_TRUE(target.Bytes().empty());
    EXPECT_EQ(ReadCompressed("", zlib), "");
}

TEST(CompressedBuffer, ASmallWriteBecomesOneCompleteStream)
{
    ZLib zlib;
    // Ten bytes do not fill a 65536-byte buffer, so the flush has to push them out. Inflate
    // decodes with zlib's own uncompress, which accepts only a complete stream, so the check does
    // not depend on the reader.
    const std::string compressed = WriteCompressed("0123456789", zlib, 65536);
    EXPECT_EQ(Inflate(compressed), "0123456789");
    EXPECT_EQ(zlib.GetUncompressedSize(), 10u);
    EXPECT_EQ(zlib.GetCompressedSize(), compressed.size());
}

TEST(CompressedBuffer, RecordsRoundTripThroughManyRunBuffers)
{
    for (int back = 0; back < 2; ++back) {
        ZLib zlib;
        LZW lzw;
        BaseCompression& compressor = back == 0 ? static_cast<BaseCompression&>(zlib) : lzw;
        const std::string text = TextLike(100000);
        ByteStreamBuf target;
        {
            // The inner scope ends the writer before the same compressor object is used for
            // decompression below.
            OCompressedBuffer writer(&target, &compressor, 1024);
            BinaryStream stream(writer);
            stream << std::uint32_t{42} << text << std::u16string(u"end");
            writer.Flush();
        }
        EXPECT_LT(target.Bytes().size(), text.size() / 2);
        // The count covers the serialized bytes: 4 for the number, 6 ahead of the 100000 bytes of
        // text, then 2 ahead of the 6 bytes that hold three UTF-16 units.
        EXPECT_EQ(compressor.GetUncompressedSize(), 4 + 6 + text.size() + 2 + 6);

        ByteStreamBuf source(target.Bytes());
        // With 1000 here against the writer's 1024, the run buffers of the two sides need not
        // match in size.
        ICompressedBuffer reader(&source, &compressor, 1000);
        BinaryStream stream(reader);
        std::uint32_t number = 0;
        std::string back_text;
        std::u16string end;
        stream >> number >> back_text >> end;
        EXPECT_EQ(number, 42u);
        EXPECT_EQ(back_text, text);
        EXPECT_EQ(end, u"end");
        char extra;
        EXPECT_EQ(reader.Get(&extra, 1), 0u);
        EXPECT_TRUE(reader.EndOfFile());
    }
}

TEST(CompressedBuffer, RunsSeparatedByFlushesAreSeparateStreams)
{
    ZLib zlib;
    const std::string first = TextLike(5000, 3), second = TextLike(7000, 4);
    ByteStreamBuf target;
    OCompressedBuffer writer(&target, &zlib, 1024);
    writer.Write(first.data(), static_cast<std::uint32_t>(first.size()));
    writer.Flush();
    // The size after the first flush marks the boundary between the two streams in the target.
    const std::uint32_t firstLength = target.Size();
    writer.Write(second.data(), static_cast<std::uint32_t>(second.size()));
    writer.Flush();

    // Without a limit the reader stops at the end of the first stream.
    EXPECT_EQ(ReadCompressed(target.Bytes(), zlib), first);

    // With the first stream's length as limit it reads exactly those bytes;
    // the second stream then starts where the source stands.
    ByteStreamBuf source(target.Bytes());
    ICompressedBuffer reader(&source, firstLength, &zlib, 1024);
    EXPECT_EQ(ReadAll(reader), first);
    EXPECT_EQ(source.TellG(), firstLength);
    reader.SetBuffer(&source);
    EXPECT_EQ(ReadAll(reader), second);
}

TEST(CompressedBuffer, SeeksGoForwardOrRewind)
{
    ZLib zlib;
    const std::string data = TextLike(50000);
    ByteStreamBuf source(WriteCompressed(data, zlib));
    ICompressedBuffer reader(&source, &zlib, 4096);
    std::string part(100, '\0');
    reader.Read(part.data(), 100);
    EXPECT_EQ(part, data.substr(0, 100));
    EXPECT_EQ(reader.SeekG(30000, BinaryStreamBuf::CURRENT), 30100u);
    reader.Read(part.data(), 100);
    EXPECT_EQ(part, data.substr(30100, 100));
    EXPECT_EQ(reader.SeekG(0), 0u);
    EXPECT_EQ(ReadAll(reader), data);
    // The reader stands at 50000 here, so an absolute position may lie behind it; the relative
    // backward step further down is refused.
    EXPECT_EQ(reader.SeekG(777), 777u);
    reader.Read(part.data(), 100);
    EXPECT_EQ(part, data.substr(777, 100));
    // From 877 this asks for a position far beyond 50000 and gets the data size back in place of
    // an exception.
    EXPECT_EQ(reader.SeekG(10000000, BinaryStreamBuf::CURRENT), data.size()) << "stops at the end";

    EXPECT_THROW(reader.SeekG(1, BinaryStreamBuf::CURRENT, BinaryStreamBuf::BACKWARD),
                 VorskFile::SeekOutOfRangeException);
    EXPECT_THROW(reader.SeekG(0, BinaryStreamBuf::END), VorskFile::SeekOutOfRangeException);
}

TEST(CompressedBuffer, TruncatedOrDamagedDataFails)
{
    ZLib zlib;
    LZW lzw;
    const std::string data = TextLike(30000);
    for (BaseCompression* back : {static_cast<BaseCompression*>(&zlib), static_cast<BaseCompression*>(&lzw)}) {
        const std::string compressed = WriteCompressed(data, *back);
        // A zlib stream ends with a four-byte Adler-32, so cutting three bytes hits only the
        // checksum: the reader must report the cut although the compressed data before it is
        // whole.
        EXPECT_THROW(ReadCompressed(compressed.substr(0, compressed.size() - 3), *back),
                     CompressionCorruptedStreamException);
        // A limit that cuts the stream is a cut stream.
        ByteStreamBuf source(compressed);
        ICompressedBuffer reader(&source, static_cast<std::uint32_t>(compressed.size() / 2), back, 1024);
        EXPECT_THROW(ReadAll(reader), CompressionCorruptedStreamException);
    }
    std::string damaged = WriteCompressed(data, zlib);
    // One flipped bit may still decode to something, and the checksum at the end of a zlib stream
    // then exposes it.
    damaged[damaged.size() / 2] = static_cast<char>(damaged[damaged.size() / 2] ^ 0x10);
    EXPECT_THROW(ReadCompressed(damaged, zlib), CompressionCorruptedStreamException);
}

TEST(CompressedBuffer, UnsupportedOperationsNameThemselves)
{
    ZLib zlib;
    ByteStreamBuf target;
    OCompressedBuffer writer(&target, &zlib, 1024);
    ICompressedBuffer reader(&target, &zlib, 1024);
    char byte = 0;
    // Returns the message of the logic_error a call throws. The fallback text makes a call that
    // returns normally fail the comparison, and another exception type leaves the lambda and fails
    // the test.
    const auto text = [](auto&& call) {
        try {
            call();
        } catch (const std::logic_error& e) {
            return std::string(e.what());
        }
        return std::string("no exception");
    };
    EXPECT_EQ(text([&] { writer.Get(&byte, 1); }), "OCompressedBufferT<T>::Get : Not implemented!");
    EXPECT_EQ(text([&] { writer.SeekG(0); }), "OCompressedBufferT<T>::SeekG : Not implemented!");
    EXPECT_EQ(text([&] { writer.ClearEnd(); }), "OCompressedBufferT<T>::ClearEnd : Not implemented!");
    EXPECT_EQ(text([&] { reader.Put(&byte, 1); }), "ICompressedBufferT<T>::Put : Not implemented!");
    EXPECT_EQ(text([&] { reader.TellP(); }), "ICompressedBufferT<T>::TellP : Not implemented!");
    EXPECT_EQ(text([&] { reader.Clear(); }), "ICompressedBufferT<T>::Clear : Not implemented!");
}

// A short-writing target: a write that does not fit must not pass silently.
class FullBuffer : public ByteStreamBuf {
protected:
    std::uint32_t vPut(const void* source, std::uint32_t count) override
    {
        // The capacity is 100 bytes: with 60 held, a write of 50 stores 40 and returns 40. The
        // test against 100 keeps the unsigned subtraction from wrapping.
        const std::uint32_t room = Size() >= 100 ? 0 : 100 - Size();
        return ByteStreamBuf::vPut(source, count < room ? count : room);
    }
};

TEST(CompressedBuffer, AShortWriteToTheTargetThrows)
{
    ZLib zlib;
    FullBuffer target;
    OCompressedBuffer writer(&target, &zlib, 1024);
    // Noise does not shrink when compressed, so about 5000 bytes head for a target of 100. The
    // throw may come from the write or from the flush, so both stand inside the expectation.
    const std::string noise = Noise(5000);
    EXPECT_THROW(
        {
            writer.Write(noise.data(), static_cast<std::uint32_t>(noise.size()));
            writer.Flush();
        },
        Vorsk::BinaryStreamPutEOFException);
}

// A minimal 64-bit buffer over a string.
class LargeBuffer : public Vorsk::BinaryStreamBufT<std::uint64_t> {
public:
    std::string m_Bytes;
    std::uint64_t m_Get = 0;

protected:
    std::uint64_t vPut(const void* source, std::uint64_t count) override
    {
        m_Bytes.append(static_cast<const char*>(source), count);
        return count;
    }
    std::uint64_t vTellP() const override { return m_Bytes.size(); }
    std::uint64_t vSeekP(std::uint64_t, Origin, Direction) override { return m_Bytes.size(); }
    std::uint64_t vGet(void* destination, std::uint64_t count) override
    {
        // Cut to what is left, so a get at the end copies nothing and returns 0.
        count = std::min<std::uint64_t>(count, m_Bytes.size() - m_Get);
        std::memcpy(destination, m_Bytes.data() + m_Get, count);
        m_Get += count;
        return count;
    }
    std::uint64_t vTellG() const override { return m_Get; }
    // Takes the offset as absolute whatever the origin and direction say, so only seeks from the
    // start work on this buffer.
    std::uint64_t vSeekG(std::uint64_t offset, Origin, Direction) override { return m_Get = offset; }
    void vFlush() override {}
    void vClear() override {}
    void vClearMemory() override {}
    void vClearEnd() override {}
    std::uint64_t vSize() const override { return m_Bytes.size(); }
    bool vEndOfFile() const override { return m_Get >= m_Bytes.size(); }
};

TEST(CompressedBuffer, SixtyFourBitPositions)
{
    ZLib zlib;
    const std::string data = TextLike(70000);
    LargeBuffer storage;
    OCompressedBufferT<std::uint64_t> writer(&storage, &zlib, 4096);
    writer.Write(data.data(), data.size());
    writer.Flush();
    ICompressedBufferT<std::uint64_t> reader(&storage, &zlib, 4096);
    std::string out(data.size(), '\0');
    reader.Read(out.data(), out.size());
    EXPECT_EQ(out, data);
    // All 70000 bytes are read by now, so a step of five forward leaves the position at the end.
    EXPECT_EQ(reader.SeekG(5, Vorsk::BinaryStreamBufT<std::uint64_t>::CURRENT), data.size());
}

} // namespace
