#pragma once
// The web crawler's settings: WebDownloaderConfig (how documents are
// fetched) and WebCrawlerConfig (the crawler's own settings, which embed
// one downloader record). The instance builds a WebCrawlerConfig and hands
// it to the crawler in the binary stream encoding, at creation and on every
// change of the settings.
//
// Plain values: copyable, read accessors only. The full constructors bound
// the counts (the instance's limits); the default, copy and stream-reading
// paths keep values as they are, so a record read from a stream holds
// exactly what was written.
//
// Stream forms (little-endian; strings as the binary stream writes them):
//   downloader  u16 version 1, AgentName, DownloaderName, i32 priority,
//               u32 NbDownloadRetry, u32 NbDownloadThreads,
//               u32 NbSimultaneousConnection, ProxyServer, i32 ProxyPort,
//               ProxyUserName, ProxyPassword, TempDirectory (narrow),
//               u32 count of ProxyExclusions and each exclusion
//   crawler     u16 version 3, CrawlerName, i32 CrawlerThreadsPriority,
//               i32 CrawlingPriority, u32 DBCacheSize, DBPath (narrow),
//               the downloader record, u32 NbDownloadRetry
// A reader checks the version word before anything else: a downloader
// record of another version raises WebBadDownloaderConfigVersionException,
// a crawler record WebBadCrawlerConfigVersionException; data that ends
// early raises the stream's end-of-data error and leaves the record partly
// overwritten.

#include <Crawlers/CrawlersExport.h>

#include <VorskBase/VorskBinaryStreamFwd.h>
#include <VorskThread/VorskThread.h>

#include <cstdint>
#include <string>
#include <vector>

namespace Tolvan {

class CRAWLERS_EXPORT WebDownloaderConfig {
public:
    using Priority = VorskThread::ThreadPriority::Priority;
    using ExclusionList = std::vector<std::u16string>;

    static constexpr std::uint16_t VERSION = 1;
    static constexpr std::uint32_t MAX_DOWNLOAD_RETRY = 4;
    static constexpr std::uint32_t MAX_DOWNLOAD_THREADS = 128;
    static constexpr std::uint32_t MAX_SIMULTANEOUS_CONNECTION = 128;

    WebDownloaderConfig() = default;
    // Note the order: the downloader's name first, the agent's second.
    // Attempts are bounded to 4, threads and connections to 128.
    WebDownloaderConfig(const std::u16string& downloaderName, const std::u16string& agentName,
                        const std::u16string& proxyServer, std::int32_t proxyPort,
                        const std::u16string& proxyUserName, const std::u16string& proxyPassword,
                        const ExclusionList& proxyExclusions, std::uint32_t nbDownloadRetry,
                        std::uint32_t nbDownloadThreads, std::uint32_t nbSimultaneousConnection,
                        const std::string& tempDirectory, Priority downloadThreadsPriority);

    // User agent sent with every request.
    const std::u16string& AgentName() const { return m_AgentName; }
    const std::u16string& DownloaderName() const { return m_DownloaderName; }
    Priority DownloadThreadsPriority() const { return m_DownloadThreadsPriority; }
    // Attempts a download worker makes for one document: 1 is a single one.
    std::uint32_t NbDownloadRetry() const { return m_NbDownloadRetry; }
    std::uint32_t NbDownloadThreads() const { return m_NbDownloadThreads; }
    // Simultaneous connections to one host.
    std::uint32_t NbSimultaneousConnection() const { return m_NbSimultaneousConnection; }
    // Empty: no proxy.
    const std::u16string& ProxyServer() const { return m_ProxyServer; }
    std::int32_t ProxyPort() const { return m_ProxyPort; }
    const std::u16string& ProxyUserName() const { return m_ProxyUserName; }
    const std::u16string& ProxyPassword() const { return m_ProxyPassword; }
    // Addresses reached without the proxy.
    const ExclusionList& ProxyExclusions() const { return m_ProxyExclusions; }
    // Folder of the workers' spill files and cookies.
    const std::string& TempDirectory() const { return m_TempDirectory; }

    bool operator==(const WebDownloaderConfig& other) const = default;

    friend CRAWLERS_EXPORT Vorsk::BinaryStream& operator>>(Vorsk::BinaryStream& stream,
                                                           WebDownloaderConfig& config);

private:
    std::u16string m_AgentName;
    std::u16string m_DownloaderName;
    Priority m_DownloadThreadsPriority = VorskThread::ThreadPriority::NORMAL;
    std::uint32_t m_NbDownloadRetry = 1;
    std::uint32_t m_NbDownloadThreads = 1;
    std::uint32_t m_NbSimultaneousConnection = 2;
    std::u16string m_ProxyServer;
    std::int32_t m_ProxyPort = 8080;
    std::u16string m_ProxyUserName;
    std::u16string m_ProxyPassword;
    ExclusionList m_ProxyExclusions;
    std::string m_TempDirectory;
};

class CRAWLERS_EXPORT WebCrawlerConfig {
public:
    using Priority = VorskThread::ThreadPriority::Priority;

    // The order in which the dispatcher fills a source's quota.
    enum SiteCrawlingPriority : std::int32_t {
        NEW_DOCUMENTS_FIRST = 0,
        REFRESH_FIRST = 1,
    };

    static constexpr std::uint16_t VERSION = 3;
    static constexpr std::uint32_t MAX_DOWNLOAD_RETRY = 4;
    static constexpr std::uint32_t MAX_DB_CACHE_SIZE = 0x10000000;

    WebCrawlerConfig() = default;
    // Retries are bounded to 4 and the cache to 0x10000000 KiB. A DBPath
    // that ends in neither '/' nor '\' gets a '/'; an empty one stays empty
    // (a lone separator would name the root folder), and the crawler
    // refuses it.
    WebCrawlerConfig(const std::u16string& crawlerName, SiteCrawlingPriority crawlingPriority,
                     std::uint32_t nbDownloadRetry, std::uint32_t dbCacheSize, const std::string& dbPath,
                     const WebDownloaderConfig& downloaderConfig, Priority crawlerThreadsPriority);

    const std::u16string& CrawlerName() const { return m_CrawlerName; }
    // Priority of the document dispatcher thread.
    Priority CrawlerThreadsPriority() const { return m_CrawlerThreadsPriority; }
    SiteCrawlingPriority CrawlingPriority() const { return m_CrawlingPriority; }
    // KiB shared out to the URI databases.
    std::uint32_t DBCacheSize() const { return m_DBCacheSize; }
    // Folder of the crawler's database files.
    const std::string& DBPath() const { return m_DBPath; }
    const WebDownloaderConfig& DownloaderConfig() const { return m_DownloaderConfig; }
    // Further attempts granted to a document whose download failed.
    std::uint32_t NbDownloadRetry() const { return m_NbDownloadRetry; }

    bool operator==(const WebCrawlerConfig& other) const = default;

    friend CRAWLERS_EXPORT Vorsk::BinaryStream& operator>>(Vorsk::BinaryStream& stream, WebCrawlerConfig& config);

private:
    std::u16string m_CrawlerName;
    Priority m_CrawlerThreadsPriority = VorskThread::ThreadPriority::NORMAL;
    SiteCrawlingPriority m_CrawlingPriority = REFRESH_FIRST;
    std::uint32_t m_DBCacheSize = 4096;
    std::string m_DBPath;
    WebDownloaderConfig m_DownloaderConfig;
    std::uint32_t m_NbDownloadRetry = 2;
};

CRAWLERS_EXPORT Vorsk::BinaryStream& operator<<(Vorsk::BinaryStream& stream, const WebDownloaderConfig& config);
CRAWLERS_EXPORT Vorsk::BinaryStream& operator>>(Vorsk::BinaryStream& stream, WebDownloaderConfig& config);
CRAWLERS_EXPORT Vorsk::BinaryStream& operator<<(Vorsk::BinaryStream& stream, const WebCrawlerConfig& config);
CRAWLERS_EXPORT Vorsk::BinaryStream& operator>>(Vorsk::BinaryStream& stream, WebCrawlerConfig& config);

} // namespace Tolvan
