// The decompressed view of a compressed document, and its cap: a document
// that inflates past what 32-bit positions address is corrupt.

#include "ConvertersTestConversion.h"
#include "ConvertersTestDeflate.h"
#include "VorskTestSupport.h"

#include "src/ZorvoInflatingInput.h"

#include <ZorvoConverters/ZorvoConvertersExceptions.h>

#include <VorskCompression/VorskCompressedBuffer.h>
#include <VorskCompression/VorskZLib.h>
#include <VorskFile/VorskFileExceptions.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace InflatingInputTests {

using ZorvoConvertersNS::CorruptedDocumentException;
using ZorvoConvertersNS::InflatingInput;
using ZorvoConverters::Testing::Deflated;

// The text is the multiples of 7919 with a blank after each, starting "0 7919 15838 ", so it is
// the same on each call. Neighbouring stretches differ, and a read from a wrong offset gives wrong
// bytes instead of passing by luck.
std::string Document()
{
    std::string bytes;
    for (std::uint32_t i = 0; bytes.size() < 100000; ++i)
        bytes += std::to_string(i * 7919u) + ' ';
    // The loop stops at the first size of 100000 or more, so this cuts the last number or blank to
    // get the exact length that the cap tests count with.
    bytes.resize(100000);
    return bytes;
}

TEST(InflatingInput, ReadsCopiesAndSkipsForward)
{
    const std::string document = Document();
    Vorsk::ByteStreamBuf compressed(Deflated(document));
    InflatingInput input(compressed);
    char head[10];
    EXPECT_EQ(input.Buffer().Read(head, 10), 10u);
    EXPECT_EQ(std::string(head, 10), document.substr(0, 10));
    // The position is 10 after the read, so 90 forward lands on 100. The result is the new
    // position, not the distance moved.
    EXPECT_EQ(input.Buffer().SeekG(90, Vorsk::BinaryStreamBuf::CURRENT), 100u);
    std::string rest;
    // The count is only an upper bound: the copy ends with the document and returns the 99900
    // bytes that were left.
    EXPECT_EQ(input.Buffer().Copy(rest, 0xFFFFFFFF), document.size() - 100);
    EXPECT_EQ(rest, document.substr(100));
    // The end of the data shows as a count of 0 and not as an exception, which is what lets read
    // loops stop on 0.
    EXPECT_EQ(input.Buffer().Get(head, 1), 0u);

    // A rewind reads it again; backwards and from the end it cannot go.
    EXPECT_EQ(input.Buffer().SeekG(5), 5u);
    EXPECT_EQ(input.Buffer().Read(head, 5), 5u);
    EXPECT_EQ(std::string(head, 5), document.substr(5, 5));
    // The position is 10 here, so one step back would be a valid place in the document. It is
    // refused all the same; the only way back is an absolute position, as in the rewind above.
    EXPECT_THROW(input.Buffer().SeekG(1, Vorsk::BinaryStreamBuf::CURRENT, Vorsk::BinaryStreamBuf::BACKWARD),
                 VorskFile::SeekOutOfRangeException);
    EXPECT_THROW(input.Buffer().SeekG(1, Vorsk::BinaryStreamBuf::END, Vorsk::BinaryStreamBuf::BACKWARD),
                 VorskFile::SeekOutOfRangeException);
}

TEST(InflatingInput, PassingTheCapIsACorruptDocument)
{
    const std::string document = Document();
    const std::string deflated = Deflated(document);
    // Exactly at the cap: whole.
    {
        Vorsk::ByteStreamBuf compressed(deflated);
        // A document of 100000 bytes under a cap of 100000 is still allowed: the cap is the
        // largest size accepted.
        InflatingInput input(compressed, document.size());
        std::string all;
        EXPECT_EQ(input.Buffer().Copy(all, 0xFFFFFFFF), document.size());
        EXPECT_EQ(all, document);
    }
    // One byte short, by every way of reading.
    for (int way = 0; way < 5; ++way) {
        // Each way gets its own compressed stream and input, because reading uses up the stream
        // and a failed read must not influence the next way.
        Vorsk::ByteStreamBuf compressed(deflated);
        InflatingInput input(compressed, document.size() - 1);
        Vorsk::BinaryStreamBuf& buffer = input.Buffer();
        std::string narrow;
        std::u16string wide;
        Vorsk::ByteStreamBuf sink;
        auto read = [&] {
            switch (way) {
            case 0: {
                // The block has room for all 100000 bytes, so the request itself reaches past the
                // cap of 99999.
                std::string block(document.size(), '\0');
                buffer.Get(block.data(), static_cast<std::uint32_t>(block.size()));
                break;
            }
            case 1:
                buffer.Copy(narrow, 0xFFFFFFFF);
                break;
            case 2:
                buffer.Copy(wide, 0xFFFFFFFF);
                break;
            case 3:
                buffer.Copy(sink, 0xFFFFFFFF);
                break;
            // Skipping hands out no bytes, yet it has to inflate what it passes over and so meets
            // the cap as reading does.
            default:
                buffer.SeekG(static_cast<std::uint32_t>(document.size()));
                break;
            }
        };
        EXPECT_THROW(read(), CorruptedDocumentException) << way;
    }
}

// A document of 4 GiB of zeros and one byte more, through the pipeline.
// Inflating it takes a while: only in the long run.
TEST(InflatingInput, FourGigabytesAndOneByteEndTheConversion)
{
    if (std::getenv("KYTO_SOAK") == nullptr)
        GTEST_SKIP() << "long form only (KYTO_SOAK=1)";
    Vorsk::ByteStreamBuf compressed;
    {
        // The inner block ends the compressor's life before the bytes are used; the flush at its
        // end pushes out what is still held back.
        VorskCompression::ZLib zlib(1, 8, 15);
        VorskCompression::OCompressedBuffer compressor(&compressed, &zlib, 65536);
        const std::string zeros(1 << 20, '\0');
        // 4096 blocks of 1048576 bytes make 4294967296, and the "x" adds one more. The largest
        // 32-bit value is 4294967295. Writing one block repeatedly avoids holding the whole
        // document in memory.
        for (int i = 0; i < 4096; ++i)
            compressor.Write(zeros.data(), static_cast<std::uint32_t>(zeros.size()));
        compressor.Write("x", 1);
        compressor.Flush();
    }
    Vorsk::ByteStreamBuf output;
    ZorvoConverters::Testing::RecordingDevice device(output);
    ZorvoConverters::Testing::Conversion conversion(device, compressed.Bytes());
    conversion.compressed = true;
    // The converter only drains its input until a read returns 0, so the exception has to come out
    // of a read and travel through the conversion to the caller.
    ZorvoConverters::Testing::FunctionConverter converter([](const auto& params) {
        Vorsk::ByteStreamBuf sink;
        std::string block(1 << 20, '\0');
        while (params.Input.Get(block.data(), static_cast<std::uint32_t>(block.size())) != 0) {
        }
    });
    EXPECT_THROW(conversion.Run(converter), CorruptedDocumentException);
}

} // namespace InflatingInputTests
