// The web crawler's settings records: defaults, bounds, the DBPath rule,
// the stream forms byte for byte, version checks and long strings.

#include <Crawlers/CrawlerException.h>
#include <Crawlers/WebConfig.h>

#include <VorskBase/VorskBinaryStream.h>
#include <VorskBase/VorskByteStreamBuf.h>
#include <VorskBase/VorskException.h>
#include <VorskBase/VorskMessageInfo.h>
#include <WemboCrawlers/WemboCrawlersMessageIds.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace Tolvan {
namespace {

using Priority = VorskThread::ThreadPriority;

template <class T>
std::string WriteConfig(const T& record)
{
    Vorsk::ByteStreamBuf out;
    Vorsk::BinaryStream stream(out);
    stream << record;
    return out.Bytes();
}

template <class T>
void ReadConfig(const std::string& bytes, T& record)
{
    Vorsk::ByteStreamBuf in(bytes);
    Vorsk::BinaryStream stream(in);
    stream >> record;
}

// Little-endian bytes of a test's expected stream.
struct ConfigBytes {
    std::string data;
    ConfigBytes& U16(std::uint16_t v) { return Raw(&v, 2); }
    ConfigBytes& U32(std::uint32_t v) { return Raw(&v, 4); }
    ConfigBytes& U8(std::uint8_t v) { return Raw(&v, 1); }
    ConfigBytes& Wide(const std::u16string& s)
    {
        U16(static_cast<std::uint16_t>(s.size()));
        return Raw(s.data(), s.size() * 2);
    }
    ConfigBytes& Narrow(const std::string& s)
    {
        U16(static_cast<std::uint16_t>(s.size()));
        return Raw(s.data(), s.size());
    }
    ConfigBytes& Raw(const void* p, std::size_t n)
    {
        data.append(static_cast<const char*>(p), n);
        return *this;
    }
};

WebDownloaderConfig FilledDownloader()
{
    return WebDownloaderConfig(u"dl", u"agent", u"proxy", 3128, u"pu", u"pp", {u"a", u"bc"}, 3, 7, 9, "/tmp/x",
                               Priority::BELOW_NORMAL);
}

TEST(WebConfigTest, DefaultsWrittenAndReadBack)
{
    const WebCrawlerConfig defaults;
    EXPECT_EQ(defaults.CrawlingPriority(), WebCrawlerConfig::REFRESH_FIRST);
    EXPECT_EQ(defaults.DBCacheSize(), 4096u);
    EXPECT_EQ(defaults.NbDownloadRetry(), 2u);
    EXPECT_EQ(defaults.CrawlerThreadsPriority(), Priority::NORMAL);
    EXPECT_EQ(defaults.DownloaderConfig().ProxyPort(), 8080);
    EXPECT_EQ(defaults.DownloaderConfig().NbDownloadRetry(), 1u);
    EXPECT_EQ(defaults.DownloaderConfig().NbDownloadThreads(), 1u);
    EXPECT_EQ(defaults.DownloaderConfig().NbSimultaneousConnection(), 2u);

    WebCrawlerConfig read(u"other", WebCrawlerConfig::NEW_DOCUMENTS_FIRST, 1, 5, "/db", FilledDownloader(),
                          Priority::HIGHEST);
    ReadConfig(WriteConfig(defaults), read);
    EXPECT_EQ(read, defaults);
}

TEST(WebConfigTest, FullConstructorsBoundTheCounts)
{
    struct Case {
        std::uint32_t retry, threads, connections, storedRetry, storedThreads, storedConnections;
    };
    for (const Case& c : {Case{10, 500, 300, 4, 128, 128}, Case{4, 128, 128, 4, 128, 128}, Case{0, 0, 0, 0, 0, 0}}) {
        const WebDownloaderConfig config(u"", u"", u"", 0, u"", u"", {}, c.retry, c.threads, c.connections, "",
                                         Priority::NORMAL);
        EXPECT_EQ(config.NbDownloadRetry(), c.storedRetry);
        EXPECT_EQ(config.NbDownloadThreads(), c.storedThreads);
        EXPECT_EQ(config.NbSimultaneousConnection(), c.storedConnections);
    }
    const WebCrawlerConfig big(u"", WebCrawlerConfig::REFRESH_FIRST, 9, 0x10000001, "/db/", {}, Priority::NORMAL);
    EXPECT_EQ(big.DBCacheSize(), 0x10000000u);
    EXPECT_EQ(big.NbDownloadRetry(), 4u);
    const WebCrawlerConfig exact(u"", WebCrawlerConfig::REFRESH_FIRST, 4, 0x10000000, "/db/", {}, Priority::NORMAL);
    EXPECT_EQ(exact.DBCacheSize(), 0x10000000u);
    EXPECT_EQ(exact.NbDownloadRetry(), 4u);

    // The bounds belong to the constructors only: a stream keeps what it holds.
    ConfigBytes bytes;
    bytes.U16(1).Wide(u"").Wide(u"").U32(0).U32(10).U32(500).U32(300).Wide(u"").U32(0).Wide(u"").Wide(u"");
    bytes.Narrow("").U32(0);
    WebDownloaderConfig read;
    ReadConfig(bytes.data, read);
    EXPECT_EQ(read.NbDownloadRetry(), 10u);
    EXPECT_EQ(read.NbDownloadThreads(), 500u);
    EXPECT_EQ(read.NbSimultaneousConnection(), 300u);
}

TEST(WebConfigTest, DBPathEndsInASeparator)
{
    struct Case {
        std::string given, stored;
    };
    for (const Case& c : {Case{"/var/db", "/var/db/"}, Case{"/var/db/", "/var/db/"}, Case{"C:\\db\\", "C:\\db\\"},
                          Case{"", ""}}) {
        const WebCrawlerConfig config(u"", WebCrawlerConfig::REFRESH_FIRST, 2, 1, c.given, {}, Priority::NORMAL);
        EXPECT_EQ(config.DBPath(), c.stored) << c.given;
    }
}

TEST(WebConfigTest, FilledRecordsMatchTheFieldTables)
{
    const WebDownloaderConfig downloader = FilledDownloader();
    ConfigBytes expectedDownloader;
    expectedDownloader.U16(1).Wide(u"agent").Wide(u"dl").U32(static_cast<std::uint32_t>(Priority::BELOW_NORMAL));
    expectedDownloader.U32(3).U32(7).U32(9).Wide(u"proxy").U32(3128).Wide(u"pu").Wide(u"pp").Narrow("/tmp/x");
    expectedDownloader.U32(2).Wide(u"a").Wide(u"bc");
    EXPECT_EQ(WriteConfig(downloader), expectedDownloader.data);

    const WebCrawlerConfig crawler(u"web", WebCrawlerConfig::NEW_DOCUMENTS_FIRST, 3, 777, "/db", downloader,
                                   Priority::ABOVE_NORMAL);
    ConfigBytes expectedCrawler;
    expectedCrawler.U16(3).Wide(u"web").U32(static_cast<std::uint32_t>(Priority::ABOVE_NORMAL)).U32(0).U32(777);
    expectedCrawler.Narrow("/db/").Raw(expectedDownloader.data.data(), expectedDownloader.data.size()).U32(3);
    EXPECT_EQ(WriteConfig(crawler), expectedCrawler.data);

    WebCrawlerConfig read;
    ReadConfig(expectedCrawler.data, read);
    EXPECT_EQ(read, crawler);
    EXPECT_EQ(read.DownloaderConfig().AgentName(), u"agent");
    EXPECT_EQ(read.DownloaderConfig().DownloaderName(), u"dl");
}

std::int32_t MessageOf(const Vorsk::BaseException& error)
{
    return error.GetMessageInfo() ? error.GetMessageInfo()->GetMessageId() : -1;
}

TEST(WebConfigTest, VersionsAreChecked)
{
    for (const std::uint16_t version : {2, 4}) {
        ConfigBytes bytes;
        bytes.U16(version).Wide(u"x");
        WebCrawlerConfig config;
        try {
            ReadConfig(bytes.data, config);
            ADD_FAILURE() << "version " << version << " accepted";
        } catch (const WebBadCrawlerConfigVersionException& error) {
            EXPECT_EQ(MessageOf(error), CrawlersMessages::BAD_WEB_CRAWLER_CONFIG_VERSION);
            EXPECT_EQ(MessageOf(error), 49);
        }
        EXPECT_EQ(config, WebCrawlerConfig());
    }

    // The crawler part is read up to the embedded record, whose version 0
    // is refused.
    ConfigBytes bytes;
    bytes.U16(3).Wide(u"web").U32(0).U32(1).U32(64).Narrow("/db/").U16(0).Wide(u"agent");
    WebCrawlerConfig config;
    try {
        ReadConfig(bytes.data, config);
        ADD_FAILURE() << "downloader version 0 accepted";
    } catch (const WebBadDownloaderConfigVersionException& error) {
        EXPECT_EQ(MessageOf(error), 14);
    }
    EXPECT_EQ(config.CrawlerName(), u"web");
    EXPECT_EQ(config.DBPath(), "/db/");
    EXPECT_EQ(config.DownloaderConfig().AgentName(), u"");
}

TEST(WebConfigTest, ExclusionsAreReplacedAndClaimedCountsReserveNothing)
{
    const WebDownloaderConfig three(u"", u"", u"", 0, u"", u"", {u"one", u"two", u"three"}, 1, 1, 1, "",
                                    Priority::NORMAL);
    const std::string bytes = WriteConfig(three);
    ConfigBytes tail;
    tail.U32(3).Wide(u"one").Wide(u"two").Wide(u"three");
    ASSERT_GE(bytes.size(), tail.data.size());
    EXPECT_EQ(bytes.substr(bytes.size() - tail.data.size()), tail.data);

    WebDownloaderConfig five(u"", u"", u"", 0, u"", u"", {u"1", u"2", u"3", u"4", u"5"}, 1, 1, 1, "",
                             Priority::NORMAL);
    ReadConfig(bytes, five);
    EXPECT_EQ(five.ProxyExclusions(), three.ProxyExclusions());

    // A count of 2^32 - 1 with one string behind it ends in end-of-data.
    std::string claimed = bytes.substr(0, bytes.size() - tail.data.size());
    ConfigBytes huge;
    huge.U32(0xFFFFFFFF).Wide(u"only");
    claimed += huge.data;
    WebDownloaderConfig target;
    EXPECT_THROW(ReadConfig(claimed, target), Vorsk::BinaryStreamGetEOFException);
    EXPECT_EQ(target.ProxyExclusions(), std::vector<std::u16string>{u"only"});
}

TEST(WebConfigTest, LongStringsTakeTheLongLengthForm)
{
    for (const std::size_t length : {std::size_t{65534}, std::size_t{65535}, std::size_t{70000}}) {
        const std::u16string name(length, u'n');
        const std::string path(length, 'p');
        const WebCrawlerConfig config(name, WebCrawlerConfig::REFRESH_FIRST, 1, 1, path, {}, Priority::NORMAL);
        const std::string bytes = WriteConfig(config);
        const std::string lengthBytes = bytes.substr(2, 2);
        if (length >= 0xFFFF) {
            EXPECT_EQ(lengthBytes, std::string("\xFF\xFF", 2));
            std::uint32_t stored = 0;
            bytes.copy(reinterpret_cast<char*>(&stored), 4, 4);
            EXPECT_EQ(stored, length);
        } else {
            EXPECT_NE(lengthBytes, std::string("\xFF\xFF", 2));
        }
        WebCrawlerConfig read;
        ReadConfig(bytes, read);
        EXPECT_EQ(read, config);
    }
}

TEST(WebConfigTest, EveryCutOfARecordEndsInEndOfData)
{
    const std::string bytes =
        WriteConfig(WebCrawlerConfig(u"web", WebCrawlerConfig::NEW_DOCUMENTS_FIRST, 3, 777, "/db", FilledDownloader(),
                               Priority::ABOVE_NORMAL));
    for (std::size_t size = 0; size < bytes.size(); ++size) {
        WebCrawlerConfig config;
        EXPECT_THROW(ReadConfig(bytes.substr(0, size), config), Vorsk::BinaryStreamGetEOFException) << size;
    }
}

} // namespace
} // namespace Tolvan
