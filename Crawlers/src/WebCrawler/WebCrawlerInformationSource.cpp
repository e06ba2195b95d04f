#include <Crawlers/WebCrawlerInformationSource.h>

#include <VorskBase/VorskBinaryStream.h>

namespace Tolvan {

Vorsk::BinaryStream& operator<<(Vorsk::BinaryStream& stream, const WebSourceSettings& settings)
{
    return stream << settings.ConnectionTimeout << settings.DelayBetweenDownload << settings.OutsideCrawling
                  << settings.MaxPathDepth << settings.MaxPathRepetition << settings.Password
                  << settings.ServerNameAlias << settings.SupportedRobots << settings.SupportQuery
                  << settings.UserName << settings.FormAuthenticationURI << settings.FormAuthenticationData
                  << settings.URIToFileMappings << settings.DefaultPages;
}

Vorsk::BinaryStream& operator>>(Vorsk::BinaryStream& stream, WebSourceSettings& settings)
{
    return stream >> settings.ConnectionTimeout >> settings.DelayBetweenDownload >> settings.OutsideCrawling >>
           settings.MaxPathDepth >> settings.MaxPathRepetition >> settings.Password >> settings.ServerNameAlias >>
           settings.SupportedRobots >> settings.SupportQuery >> settings.UserName >>
           settings.FormAuthenticationURI >> settings.FormAuthenticationData >> settings.URIToFileMappings >>
           settings.DefaultPages;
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

} // namespace Tolvan
