/*
 * Carries the settings of the crawler and of its downloader, and writes and reads them as
 * versioned binary streams. The crawler's stream holds the downloader's whole stream inside it,
 * with a version of its own. Fields have no tags, so writer and reader must name them in the same
 * order and with the same types. The constructors cap the numeric settings that have a maximum.
 */
#include <Crawlers/WebConfig.h>

#include <Crawlers/CrawlerException.h>

#include <VorskBase/VorskBinaryStream.h>
#include <VorskBase/VorskMessageInfo.h>
#include <WemboCrawlers/WemboCrawlersMessageIds.h>

#include <algorithm>

namespace Tolvan {

// Values over a maximum are lowered to it without an error: a retry count of MAX_DOWNLOAD_RETRY +
// 1 becomes MAX_DOWNLOAD_RETRY. The proxy port is taken as given.
WebDownloaderConfig::WebDownloaderConfig(const std::u16string& downloaderName, const std::u16string& agentName,
                                         const std::u16string& proxyServer, std::int32_t proxyPort,
                                         const std::u16string& proxyUserName, const std::u16string& proxyPassword,
                                         const ExclusionList& proxyExclusions, std::uint32_t nbDownloadRetry,
                                         std::uint32_t nbDownloadThreads, std::uint32_t nbSimultaneousConnection,
                                         const std::string& tempDirectory, Priority downloadThreadsPriority)
    : m_AgentName(agentName), m_DownloaderName(downloaderName), m_DownloadThreadsPriority(downloadThreadsPriority),
      m_NbDownloadRetry(std::min(nbDownloadRetry, MAX_DOWNLOAD_RETRY)),
      m_NbDownloadThreads(std::min(nbDownloadThreads, MAX_DOWNLOAD_THREADS)),
      m_NbSimultaneousConnection(std::min(nbSimultaneousConnection, MAX_SIMULTANEOUS_CONNECTION)),
      m_ProxyServer(proxyServer), m_ProxyPort(proxyPort), m_ProxyUserName(proxyUserName),
      m_ProxyPassword(proxyPassword), m_ProxyExclusions(proxyExclusions), m_TempDirectory(tempDirectory)
{
}

WebCrawlerConfig::WebCrawlerConfig(const std::u16string& crawlerName, SiteCrawlingPriority crawlingPriority,
                                   std::uint32_t nbDownloadRetry, std::uint32_t dbCacheSize,
                                   const std::string& dbPath, const WebDownloaderConfig& downloaderConfig,
                                   Priority crawlerThreadsPriority)
    : m_CrawlerName(crawlerName), m_CrawlerThreadsPriority(crawlerThreadsPriority),
      m_CrawlingPriority(crawlingPriority), m_DBCacheSize(std::min(dbCacheSize, MAX_DB_CACHE_SIZE)),
      m_DBPath(dbPath), m_DownloaderConfig(downloaderConfig),
      m_NbDownloadRetry(std::min(nbDownloadRetry, MAX_DOWNLOAD_RETRY))
{
    // Either separator at the end is accepted as it is, otherwise a slash is added: "/data/db"
    // becomes "/data/db/". An empty path stays empty, since adding a slash would turn it into the
    // root folder; WebCrawler::ApplyConfig refuses it.
    if (!m_DBPath.empty() && m_DBPath.back() != '/' && m_DBPath.back() != '\\')
        m_DBPath.push_back('/');
}

Vorsk::BinaryStream& operator<<(Vorsk::BinaryStream& stream, const WebDownloaderConfig& config)
{
    // The version goes first so that a reader can refuse the stream before it touches a field.
    // Adding, removing or moving a field calls for the same change in the reading operator and for
    // a new VERSION, or old streams would be read shifted.
    stream << WebDownloaderConfig::VERSION << config.AgentName() << config.DownloaderName()
           << config.DownloadThreadsPriority() << config.NbDownloadRetry() << config.NbDownloadThreads()
           << config.NbSimultaneousConnection() << config.ProxyServer() << config.ProxyPort()
           << config.ProxyUserName() << config.ProxyPassword() << config.TempDirectory();
    // The exclusions are the binary stream's container form: a u32 count,
    // then each string.
    return stream << config.ProxyExclusions();
}

Vorsk::BinaryStream& operator>>(Vorsk::BinaryStream& stream, WebDownloaderConfig& config)
{
    std::uint16_t version = 0;
    stream >> version;
    // Thrown before any field is assigned, so a version mismatch leaves config as it was. A
    // failure further on can leave it half filled.
    if (version != WebDownloaderConfig::VERSION)
        throw WebBadDownloaderConfigVersionException(
            VORSK_MESSAGE(CrawlersMessages::MODULE, CrawlersMessages::BAD_DOWNLOADER_CONFIG_VERSION));
    WebDownloaderConfig::Priority priority = VorskThread::ThreadPriority::NORMAL;
    stream >> config.m_AgentName >> config.m_DownloaderName >> priority >> config.m_NbDownloadRetry >>
        config.m_NbDownloadThreads >> config.m_NbSimultaneousConnection >> config.m_ProxyServer >>
        config.m_ProxyPort >> config.m_ProxyUserName >> config.m_ProxyPassword >> config.m_TempDirectory;
    config.m_DownloadThreadsPriority = priority;
    // The container reader grows the list as strings arrive: a claimed
    // count never reserves more than the stream's bounded step.
    return stream >> config.m_ProxyExclusions;
}

Vorsk::BinaryStream& operator<<(Vorsk::BinaryStream& stream, const WebCrawlerConfig& config)
{
    // The nested downloader settings sit between the database path and the retry count; the reader
    // relies on that place.
    return stream << WebCrawlerConfig::VERSION << config.CrawlerName() << config.CrawlerThreadsPriority()
                  << config.CrawlingPriority() << config.DBCacheSize() << config.DBPath()
                  << config.DownloaderConfig() << config.NbDownloadRetry();
}

Vorsk::BinaryStream& operator>>(Vorsk::BinaryStream& stream, WebCrawlerConfig& config)
{
    std::uint16_t version = 0;
    stream >> version;
    if (version != WebCrawlerConfig::VERSION)
        throw WebBadCrawlerConfigVersionException(
            VORSK_MESSAGE(CrawlersMessages::MODULE, CrawlersMessages::BAD_WEB_CRAWLER_CONFIG_VERSION));
    // The nested read checks its own version and may throw once the fields before it have been
    // overwritten. WebCrawler::ConfigChanged reads into a fresh object for that matter, so its
    // stored settings do not change when the read fails.
    return stream >> config.m_CrawlerName >> config.m_CrawlerThreadsPriority >> config.m_CrawlingPriority >>
           config.m_DBCacheSize >> config.m_DBPath >> config.m_DownloaderConfig >> config.m_NbDownloadRetry;
}

} // namespace Tolvan
