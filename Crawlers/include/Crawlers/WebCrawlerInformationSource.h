#pragma once
// A web source: an information source with the web settings of its site.
//
// The settings travel from the instance to the crawler as the custom data
// of the source, in this order (binary stream encoding):
//   u32 ConnectionTimeout, u32 DelayBetweenDownload, u8 OutsideCrawling,
//   u32 MaxPathDepth, u32 MaxPathRepetition, Password, ServerNameAlias,
//   u32 SupportedRobots, u8 SupportQuery, UserName, FormAuthenticationURI,
//   FormAuthenticationData, u32 count of URIToFileMappings then each URI
//   prefix and file-path prefix in key order, u32 count of DefaultPages
//   then each page name in set order, u32 DownloadTimeout.
// RefreshStartDate is kept in memory only. Readers grow the containers as
// entries arrive: a claimed count reserves nothing; data that ends early
// raises the stream's end-of-data error.
//
// A source is shared by counted references; its settings do not change
// once built. RefreshStartDate is written by the crawler under the
// source's runtime record's lock (ISInfo).

#include <Crawlers/CrawlersExport.h>

#include <CrawlersEngine/InformationSource.h>

#include <VorskBase/VorskBinaryStreamFwd.h>
#include <VorskBase/VorskSmartPtr.h>
#include <VorskCore/VorskDateTime.h>

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace Tolvan {

// The web settings of a source, as the custom data carries them.
struct CRAWLERS_EXPORT WebSourceSettings {
    // URI prefix to file-path prefix.
    using URIToFileMap = std::map<std::u16string, std::u16string>;
    using PageSet = std::set<std::u16string>;

    // Bits of SupportedRobots.
    static constexpr std::uint32_t ROBOTS_TXT = 1;
    static constexpr std::uint32_t ROBOTS_META = 2;
    // DownloadTimeout 0 stands for this many times ConnectionTimeout.
    static constexpr std::uint32_t DEFAULT_DOWNLOAD_FACTOR = 6;

    // Seconds.
    std::uint32_t ConnectionTimeout = 0;
    // Seconds one document's download may take, all of it together (its
    // robots.txt, redirects, header and body); 0: DEFAULT_DOWNLOAD_FACTOR
    // times ConnectionTimeout.
    std::uint32_t DownloadTimeout = 0;
    // Seconds between two requests to one host.
    std::uint32_t DelayBetweenDownload = 0;
    // Empty: no form login.
    std::u16string FormAuthenticationURI;
    std::u16string FormAuthenticationData;
    // Where the files behind the site's pages lie, for their access rights.
    URIToFileMap URIToFileMappings;
    // Addresses outside the source's patterns, but not excluded by them,
    // may be crawled.
    bool OutsideCrawling = false;
    std::uint32_t MaxPathDepth = 0;
    std::uint32_t MaxPathRepetition = 0;
    std::u16string Password;
    // Host name indexed in place of the real host.
    std::u16string ServerNameAlias;
    std::uint32_t SupportedRobots = ROBOTS_TXT | ROBOTS_META;
    // Addresses with a query part are crawled.
    bool SupportQuery = false;
    std::u16string UserName;
    // Page names that stand for their folder.
    PageSet DefaultPages;

    bool operator==(const WebSourceSettings& other) const = default;
};

CRAWLERS_EXPORT Vorsk::BinaryStream& operator<<(Vorsk::BinaryStream& stream, const WebSourceSettings& settings);
CRAWLERS_EXPORT Vorsk::BinaryStream& operator>>(Vorsk::BinaryStream& stream, WebSourceSettings& settings);

class CRAWLERS_EXPORT WebCrawlerInformationSource : public InformationSource {
public:
    // The source part of `source` with the web settings read from the start
    // of its custom data.
    WebCrawlerInformationSource(const InformationSource& source, Vorsk::BinaryStream& customData);
    WebCrawlerInformationSource(const InformationSource& source, const WebSourceSettings& settings);
    WebCrawlerInformationSource(const WebCrawlerInformationSource& other);
    ~WebCrawlerInformationSource() override;

    // Writes the web settings (the custom data).
    void Data(Vorsk::BinaryStream& stream) const override;

    const WebSourceSettings& Settings() const { return m_Settings; }
    std::uint32_t ConnectionTimeout() const { return m_Settings.ConnectionTimeout; }
    std::uint32_t DownloadTimeout() const { return m_Settings.DownloadTimeout; }
    // The seconds one document's download may take: DownloadTimeout, or
    // DEFAULT_DOWNLOAD_FACTOR times ConnectionTimeout; 0 when both are 0
    // (no bound of the source's own).
    std::uint32_t DownloadSeconds() const;
    std::uint32_t DelayBetweenDownload() const { return m_Settings.DelayBetweenDownload; }
    const std::u16string& FormAuthenticationURI() const { return m_Settings.FormAuthenticationURI; }
    const std::u16string& FormAuthenticationData() const { return m_Settings.FormAuthenticationData; }
    const WebSourceSettings::URIToFileMap& URIToFileMappings() const { return m_Settings.URIToFileMappings; }
    bool OutsideCrawling() const { return m_Settings.OutsideCrawling; }
    std::uint32_t MaxPathDepth() const { return m_Settings.MaxPathDepth; }
    std::uint32_t MaxPathRepetition() const { return m_Settings.MaxPathRepetition; }
    const std::u16string& Password() const { return m_Settings.Password; }
    const std::u16string& ServerNameAlias() const { return m_Settings.ServerNameAlias; }
    std::uint32_t SupportedRobots() const { return m_Settings.SupportedRobots; }
    bool SupportQuery() const { return m_Settings.SupportQuery; }
    const std::u16string& UserName() const { return m_Settings.UserName; }
    const WebSourceSettings::PageSet& DefaultPages() const { return m_Settings.DefaultPages; }

    // Start of the source's current refresh.
    const Vorsk::DateTime& RefreshStartDate() const { return m_RefreshStartDate; }
    void RefreshStartDate(const Vorsk::DateTime& date) { m_RefreshStartDate = date; }

    // The scope test over a URI in key form: no '?' unless queries are
    // crawled (an empty URI passes), and the address filter allows it, or
    // outside crawling is on and the filter does not exclude it.
    bool IsSupported(const std::u16string& keyURI) const;
    // A URI of the scope that the filter does not allow (only with outside
    // crawling on): its links are not followed.
    bool IsOutsideURI(const std::u16string& keyURI) const;

    // The sites ("scheme://host:port", RobotsAuthority's form) that the
    // source's user name and password are for: those of its starting
    // addresses and of its allowed wildcard patterns whose scheme, host and
    // port are written out (a pattern with a wildcard or a regular
    // expression before its path names no site). No other site, whatever
    // leads there (an outside link, a redirect, a server's word), gets them.
    std::vector<std::u16string> CredentialSites() const;

private:
    WebSourceSettings m_Settings;
    Vorsk::DateTime m_RefreshStartDate;
};

using WebCrawlerInformationSourcePtr = Vorsk::SmartPtr<WebCrawlerInformationSource>;

} // namespace Tolvan
