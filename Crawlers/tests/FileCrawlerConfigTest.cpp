// The file crawler's settings stream: 8 bytes, byte for byte.

#include <Crawlers/FileCrawlerConfig.h>

#include <VorskBase/VorskBinaryStream.h>
#include <VorskBase/VorskByteStreamBuf.h>
#include <VorskBase/VorskException.h>

#include <gtest/gtest.h>

#include <string>

namespace Tolvan {
namespace {

TEST(FileCrawlerConfigTest, EightBytesByteForByte)
{
    // The explicit length keeps the zero bytes; without it the string would end after five. The
    // low byte comes first, so 03 00 00 00 in the second half gives 3 threads.
    const std::string bytes("\xFE\xFF\xFF\xFF\x03\x00\x00\x00", 8);
    Vorsk::ByteStreamBuf in(bytes);
    Vorsk::BinaryStream reader(in);
    const FileCrawlerConfig config(reader);
    EXPECT_EQ(config.RefreshThreadPriority(), VorskThread::ThreadPriority::LOWEST);
    EXPECT_EQ(config.NbRefreshThreads(), 3u);

    Vorsk::ByteStreamBuf out;
    Vorsk::BinaryStream writer(out);
    writer << config;
    // Comparing the whole buffer also catches extra or missing bytes.
    EXPECT_EQ(out.Bytes(), bytes);
}

TEST(FileCrawlerConfigTest, SevenBytesEndInTheEndOfDataError)
{
    // Without the length this string would be empty, since it starts with a zero byte. Seven bytes
    // leave the second four-byte value one short.
    Vorsk::ByteStreamBuf in(std::string("\x00\x00\x00\x00\x02\x00\x00", 7));
    Vorsk::BinaryStream reader(in);
    EXPECT_THROW(FileCrawlerConfig config(reader), Vorsk::BinaryStreamGetEOFException);
}

} // namespace
} // namespace Tolvan
