#include <VorskCompression/VorskCompressionExceptions.h>
#include <VorskCompression/VorskCompressionMessageIds.h>
#include <VorskCompression/VorskZLib.h>

#include <VorskBase/VorskByteStreamBuf.h>
#include <VorskBase/VorskMessages.h>

#include "CompressionTestData.h"
#include "VorskTestSupport.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>
#include <memory>
#include <sstream>
#include <typeinfo>
#include <string>

namespace {

using namespace VorskCompression;
using VorskCompression::Testing::Noise;
using VorskCompression::Testing::TextLike;
using Vorsk::ByteStreamBuf;
using Vorsk::Testing::Hex;
using Vorsk::Testing::Utf8;

// Inflates with zlib itself: window bits 15 for the zlib format, -15 for raw deflate.
std::string Inflate(const std::string& compressed, int windowBits)
{
    z_stream stream{};
    EXPECT_EQ(inflateInit2(&stream, windowBits), Z_OK);
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(compressed.data()));
    stream.avail_in = static_cast<uInt>(compressed.size());
    std::string out;
    char chunk[4096];
    int result;
    do {
        stream.next_out = reinterpret_cast<Bytef*>(chunk);
        stream.avail_out = sizeof chunk;
        result = inflate(&stream, Z_NO_FLUSH);
        out.append(chunk, sizeof chunk - stream.avail_out);
    } while (result == Z_OK);
    EXPECT_EQ(result, Z_STREAM_END);
    inflateEnd(&stream);
    return out;
}

template <class Compressor>
std::string CompressWhole(const std::string& data)
{
    ByteStreamBuf in(data), out;
    Compressor compressor(in, out, 1);
    compressor.Compress();
    return out.Bytes();
}

template <class Compressor>
std::string DecompressWhole(const std::string& data)
{
    ByteStreamBuf in(data), out;
    Compressor compressor(in, out, 1);
    compressor.Decompress();
    return out.Bytes();
}

TEST(CompressionMessages, CatalogueIsRegisteredWhenTheLibraryLoads)
{
    EXPECT_TRUE(Vorsk::VorskMessages::IsLoaded("VorskCompressionMsg-I"));
    EXPECT_STREQ(Messages::MODULE, "VorskCompression");
    EXPECT_EQ(Vorsk::VorskMessages::ReadMessage(Messages::MODULE, Messages::ZLIB_ERROR),
              u"There is an error in ZLib %1:%2 (%3).");
}

TEST(ZLib, WholeRunsWriteStreamsThatZlibReadsAndReadThemBack)
{
    for (const std::string& data : {TextLike(200000), Noise(70000), std::string("x")}) {
        const std::string compressed = CompressWhole<ZLib>(data);
        ASSERT_GE(compressed.size(), 6u);
        EXPECT_EQ(Hex(compressed.substr(0, 2)), "78 01") << "zlib header of level 1, window 32 KiB";
        EXPECT_EQ(Inflate(compressed, 15), data);
        EXPECT_EQ(DecompressWhole<ZLib>(compressed), data);

        const std::string raw = CompressWhole<ZIPZLib>(data);
        EXPECT_EQ(Inflate(raw, -15), data) << "raw deflate: no header, no trailer";
        EXPECT_EQ(DecompressWhole<ZIPZLib>(raw), data);
    }
}

TEST(ZLib, WholeRunsOverStandardStreams)
{
    const std::string data = TextLike(100000);
    std::istringstream in(data);
    std::ostringstream compressed;
    ZLib(in, compressed).Compress();
    std::istringstream back(compressed.str());
    std::ostringstream out;
    ZLib(back, out).Decompress();
    EXPECT_EQ(out.str(), data);
}

TEST(ZLib, AnEmptySourceThrowsAndWritesNothing)
{
    ByteStreamBuf in, out;
    ZLib compressor(in, out);
    EXPECT_THROW(compressor.Compress(), CompressionEmptyInputStreamException);
    EXPECT_THROW(compressor.Decompress(), CompressionEmptyInputStreamException);
    EXPECT_TRUE(out.Bytes().empty());
}

TEST(ZLib, LevelsOutsideOneToNineAreRefusedWithASourceAndASink)
{
    ByteStreamBuf in, out;
    EXPECT_THROW(ZLib(in, out, 0), CompressionInvalidCompressionLevelException);
    EXPECT_THROW(ZLib(in, out, 10), CompressionInvalidCompressionLevelException);
    EXPECT_THROW(ZIPZLib(in, out, 0), CompressionInvalidCompressionLevelException);
    EXPECT_NO_THROW(ZLib(in, out, 1));
    EXPECT_NO_THROW(ZLib(in, out, 9));
}

TEST(ZLib, AZlibFailureNamesTheCallAndTheResult)
{
    // Without a source the level goes to zlib, which refuses it.
    ZLib compressor(42);
    BaseCompression::BuffersInfo buffers(1024);
    try {
        compressor.CompressInit(buffers);
        FAIL() << "level 42 was accepted";
    } catch (const CompressionException& e) {
        const std::string text = Utf8(e.What());
        EXPECT_EQ(text.rfind("There is an error in ZLib VorskCompression/src/VorskCmpZLib.cpp:", 0), 0u) << text;
        EXPECT_NE(text.find(" (-2)."), std::string::npos) << text;
        ASSERT_TRUE(e.GetMessageInfo());
        EXPECT_STREQ(e.GetMessageInfo()->GetModule(), "VorskCompression");
    }
}

TEST(ZLib, StepsEndWithASyncFlushAndCountEveryByteOnce)
{
    const std::string data = TextLike(1000);
    ZLib compressor;
    BaseCompression::BuffersInfo buffers(16384);
    compressor.CompressInit(buffers);
    std::memcpy(buffers.m_InputData.get(), data.data(), data.size());
    buffers.m_InputLength = static_cast<std::uint32_t>(data.size());
    buffers.m_InputPosition = 0;
    compressor.Compress(buffers);
    EXPECT_EQ(buffers.m_InputPosition, buffers.m_InputLength);
    std::string compressed(reinterpret_cast<const char*>(buffers.m_OutputData.get()), buffers.m_OutputLength);
    ASSERT_GE(compressed.size(), 4u);
    EXPECT_EQ(Hex(compressed.substr(compressed.size() - 4)), "00 00 FF FF");
    // The caller's side of the contract: the consumed input is dropped.
    buffers.m_OutputLength = 0;
    buffers.m_InputLength = buffers.m_InputPosition = 0;
    while (!compressor.CompressEnd(buffers)) {
        compressed.append(reinterpret_cast<const char*>(buffers.m_OutputData.get()), buffers.m_OutputLength);
        buffers.m_OutputLength = 0;
    }
    compressed.append(reinterpret_cast<const char*>(buffers.m_OutputData.get()), buffers.m_OutputLength);

    EXPECT_EQ(Inflate(compressed, 15), data);
    EXPECT_EQ(compressor.GetUncompressedSize(), 1000u);
    EXPECT_EQ(compressor.GetCompressedSize(), compressed.size());
    EXPECT_DOUBLE_EQ(compressor.GetCompressionRatio(), 1.0 - compressed.size() / 1000.0);

    compressor.ResetCompress(buffers);
    EXPECT_EQ(compressor.GetCompressedSize(), 0u);
    EXPECT_EQ(compressor.GetCompressionRatio(), 0.0);
}

TEST(ZLib, DecompressionStopsAtTheEndOfTheStream)
{
    const std::string data = TextLike(5000);
    const std::string compressed = CompressWhole<ZLib>(data);
    ByteStreamBuf in(compressed + "trailing bytes"), out;
    ZLib decompressor(in, out);
    decompressor.Decompress();
    EXPECT_EQ(out.Bytes(), data);
    EXPECT_EQ(decompressor.GetCompressedSize(), compressed.size());
    EXPECT_EQ(decompressor.GetUncompressedSize(), data.size());
}

TEST(ZLib, OneObjectDecompressesStreamsOneAfterAnother)
{
    const std::string first = TextLike(3000, 5), second = TextLike(7000, 6);
    for (bool raw : {false, true}) {
        const std::string a = raw ? CompressWhole<ZIPZLib>(first) : CompressWhole<ZLib>(first);
        const std::string b = raw ? CompressWhole<ZIPZLib>(second) : CompressWhole<ZLib>(second);
        ByteStreamBuf inA(a), inB(b), outA, outB;
        std::unique_ptr<ZLib> one = raw ? std::make_unique<ZIPZLib>(inA, outA) : std::make_unique<ZLib>(inA, outA);
        one->Decompress();
        EXPECT_EQ(outA.Bytes(), first);
        // The same states, reset for a second run over other buffers.
        ZLib& object = *one;
        BaseCompression::BuffersInfo buffers(65536);
        std::memcpy(buffers.m_InputData.get(), b.data(), b.size());
        object.DecompressInit(buffers);
        buffers.m_InputLength = static_cast<std::uint32_t>(b.size());
        EXPECT_TRUE(object.Decompress(buffers));
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(buffers.m_OutputData.get()), buffers.m_OutputLength),
                  second);
        EXPECT_TRUE(object.DecompressEnd(buffers));
    }
}

TEST(ZLib, TruncatedStreamsFailInsteadOfEndingShort)
{
    const std::string data = TextLike(20000);
    for (bool raw : {false, true}) {
        const std::string compressed = raw ? CompressWhole<ZIPZLib>(data) : CompressWhole<ZLib>(data);
        for (std::size_t cut : {std::size_t{1}, std::size_t{2}, compressed.size() / 2, compressed.size() - 5,
                                compressed.size() - 1}) {
            ByteStreamBuf in(compressed.substr(0, cut)), out;
            std::unique_ptr<ZLib> decompressor =
                raw ? std::make_unique<ZIPZLib>(in, out) : std::make_unique<ZLib>(in, out);
            EXPECT_THROW(decompressor->Decompress(), CompressionCorruptedStreamException)
                << (raw ? "raw " : "zlib ") << cut;
        }
    }
}

TEST(ZLib, CorruptStreamsFail)
{
    const std::string data = TextLike(20000);
    const std::string compressed = CompressWhole<ZLib>(data);
    // A bad header, a damaged body and a damaged checksum.
    for (std::size_t at : {std::size_t{0}, compressed.size() / 2, compressed.size() - 2}) {
        std::string damaged = compressed;
        damaged[at] = static_cast<char>(damaged[at] ^ 0x55);
        ByteStreamBuf in(damaged), out;
        ZLib decompressor(in, out);
        EXPECT_THROW(decompressor.Decompress(), CompressionCorruptedStreamException) << at;
    }
}

TEST(CompressionExceptions, AreCaughtAsCompressionExceptionAndKeepTheirClass)
{
    const CompressionCorruptedStreamException corrupted;
    std::unique_ptr<Vorsk::BaseException> copy(corrupted.Copy());
    EXPECT_EQ(typeid(*copy), typeid(CompressionCorruptedStreamException));
    EXPECT_THROW(copy->Throw(), CompressionException);
    EXPECT_THROW(CompressionFileEncryptedException().Throw(), CompressionException);
    EXPECT_THROW(CompressionNotSupportedCompressionMethodException().Throw(), Vorsk::Exception);
}

} // namespace
