#include <Crawlers/WebCrawlerInformationSource.h>

#include <Crawlers/RobotsCache.h>

#include <VorskBase/VorskBinaryStream.h>
#include <VorskBase/VorskString.h>
#include <VorskNetworkHelper/VorskURI.h>

#include <algorithm>
#include <optional>

namespace Tolvan {

Vorsk::BinaryStream& operator<<(Vorsk::BinaryStream& stream, const WebSourceSettings& settings)
{
    return stream << settings.ConnectionTimeout << settings.DelayBetweenDownload << settings.OutsideCrawling
                  << settings.MaxPathDepth << settings.MaxPathRepetition << settings.Password
                  << settings.ServerNameAlias << settings.SupportedRobots << settings.SupportQuery
                  << settings.UserName << settings.FormAuthenticationURI << settings.FormAuthenticationData
                  << settings.URIToFileMappings << settings.DefaultPages << settings.DownloadTimeout;
}

Vorsk::BinaryStream& operator>>(Vorsk::BinaryStream& stream, WebSourceSettings& settings)
{
    return stream >> settings.ConnectionTimeout >> settings.DelayBetweenDownload >> settings.OutsideCrawling >>
           settings.MaxPathDepth >> settings.MaxPathRepetition >> settings.Password >> settings.ServerNameAlias >>
           settings.SupportedRobots >> settings.SupportQuery >> settings.UserName >>
           settings.FormAuthenticationURI >> settings.FormAuthenticationData >> settings.URIToFileMappings >>
           settings.DefaultPages >> settings.DownloadTimeout;
}

WebCrawlerInformationSource::WebCrawlerInformationSource(const InformationSource& source,
                                                         Vorsk::BinaryStream& customData)
    : InformationSource(source)
{
    customData >> m_Settings;
}

WebCrawlerInformationSource::WebCrawlerInformationSource(const InformationSource& source,
                                                         const WebSourceSettings& settings)
    : InformationSource(source), m_Settings(settings)
{
}

WebCrawlerInformationSource::WebCrawlerInformationSource(const WebCrawlerInformationSource& other) = default;

WebCrawlerInformationSource::~WebCrawlerInformationSource() = default;

void WebCrawlerInformationSource::Data(Vorsk::BinaryStream& stream) const
{
    stream << m_Settings;
}

bool WebCrawlerInformationSource::IsSupported(const std::u16string& keyURI) const
{
    if (!m_Settings.SupportQuery && keyURI.find(u'?') != std::u16string::npos)
        return false;
    if (IsURIAllowedNoCaseValidation(keyURI))
        return true;
    return m_Settings.OutsideCrawling && !IsURIExcludedNoCaseValidation(keyURI);
}

bool WebCrawlerInformationSource::IsOutsideURI(const std::u16string& keyURI) const
{
    return m_Settings.OutsideCrawling && !IsURIAllowedNoCaseValidation(keyURI);
}

std::uint32_t WebCrawlerInformationSource::DownloadSeconds() const
{
    if (m_Settings.DownloadTimeout != 0)
        return m_Settings.DownloadTimeout;
    const std::uint64_t seconds =
        std::uint64_t{m_Settings.ConnectionTimeout} * WebSourceSettings::DEFAULT_DOWNLOAD_FACTOR;
    return static_cast<std::uint32_t>(std::min<std::uint64_t>(seconds, UINT32_MAX));
}

namespace {

// The site of an address ("scheme://host:port"), or nothing when the text
// is no address with a server.
std::optional<std::u16string> SiteOf(const std::u16string& address)
{
    try {
        const VorskNetwork::URI uri(address, false, true);
        if (uri.Server().empty())
            return std::nullopt;
        return RobotsAuthority(uri);
    } catch (const Vorsk::Exception&) {
        return std::nullopt;
    }
}

// The site a wildcard pattern names: its text up to its path, when no
// wildcard comes before it.
std::optional<std::u16string> SiteOfPattern(const std::u16string& expression)
{
    const std::size_t scheme = expression.find(u"://");
    if (scheme == std::u16string::npos)
        return std::nullopt;
    const std::size_t path = expression.find(u'/', scheme + 3);
    const std::u16string site = expression.substr(0, path);
    if (site.find_first_of(u"*?") != std::u16string::npos)
        return std::nullopt;
    return SiteOf(site + u"/");
}

} // namespace

std::vector<std::u16string> WebCrawlerInformationSource::CredentialSites() const
{
    std::vector<std::u16string> sites;
    const auto add = [&sites](const std::optional<std::u16string>& site) {
        if (site && std::none_of(sites.begin(), sites.end(),
                                 [&](const std::u16string& known) { return Vorsk::WNoCase::IsEqual(known, *site); }))
            sites.push_back(*site);
    };
    try {
        for (const std::u16string& address : StartingURIs())
            add(SiteOf(address));
    } catch (const Vorsk::Exception&) {
        // A source without starting addresses has only its patterns.
    }
    for (const AddressPatternConstPtr& pattern : GetAddressFilter().AllowedAddressPattern()) {
        if (pattern->GetType() == WILDCARD_PATTERN)
            add(SiteOfPattern(pattern->GetExpression()));
    }
    return sites;
}

} // namespace Tolvan
