#pragma once
// Web sources for the web crawler's tests: a source "Site" of collection
// "Collection" with the given key, case rule and priority, its web
// settings, and its runtime record.

#include <Crawlers/ISInfo.h>
#include <Crawlers/WebCrawlerInformationSource.h>

#include <CrawlersEngine/InformationSource.h>
#include <Tolvan/ExtensionMapping.h>
#include <Tolvan/ExtensionSettings.h>
#include <Tolvan/SourceKey.h>
#include <VorskBase/VorskBinaryStreamFwd.h>
#include <VorskLanguage/VorskLanguage.h>

#include <functional>

namespace Tolvan::Testing {

class WebTestSource : public InformationSource {
public:
    explicit WebTestSource(const SourceKey& key = SourceKey(1, 1, 1), bool caseSensitive = false,
                           SourcePriority priority = PRIORITY_NORMAL)
        : InformationSource(key.GetSourceID(), u"Site", {u"http://www.example.com/"}, key.GetCollectionID(),
                            key.GetPhysicalIndexID(), u"Collection", "WebCrawler", true, false, true, caseSensitive,
                            false, true, true, static_cast<VorskLanguage::Language::StemmingType>(1), priority, 5,
                            true, false)
    {
    }
    void Data(Vorsk::BinaryStream&) const override {}
};

inline ExtensionSettingsPtr TestExtensionRule(ExtensionSettings::ActionEnum action, bool useContentType = false)
{
    return ExtensionSettingsPtr(new ExtensionSettings(action, ExtensionSettings::NoActionOnError, false,
                                                      ZorvoConvertersNS::CONVERTER_TYPE_NONE, useContentType,
                                                      VorskCOM::ScriptFile()));
}

// The runtime record of a web source built from `base` (adjusted by
// `configure` first) and `settings`.
inline ISInfoPtr MakeWebSourceInfo(const WebSourceSettings& settings = {}, WebTestSource base = WebTestSource(),
                                   const std::function<void(InformationSource&)>& configure = {})
{
    if (configure)
        configure(base);
    return ISInfoPtr(new ISInfo(ISInfo::Idle, SourceInfoDB::RefreshInfoRecordPtr(nullptr),
                                WebCrawlerInformationSourcePtr(new WebCrawlerInformationSource(base, settings))));
}

} // namespace Tolvan::Testing
