// The settings of the conversion step and of the crawlers engine, with the
// settings stream of each crawler, read from the global section.
//
// The builders only read the configuration. A value missing from the
// section and from its default section, a text its typed read or keyword
// conversion refuses, raise out of the builder.

#include <KytoInstance/Instance.h>

#include <KytoInstance/ConfigHelpers.h>

#include <Converter/ConvertersConfig.h>
#include <Crawlers/FileCrawlerConfig.h>
#include <Crawlers/WebConfig.h>
#include <CrawlersEngine/CrawlersEngineConfig.h>
#include <CrawlersEngine/CrawlersFactoryCallInterface.h>

#include <VorskBase/VorskBinaryStream.h>
#include <VorskCOMHelper/VorskActiveScript.h>

#include <cstdint>
#include <string>

namespace Tolvan {

namespace {
namespace CrawlingConfig {

using Section = VorskConfig::XMLConfig::Section;

std::uint32_t Number(const Section& section, const std::u16string& name)
{
    return section.GetConstValue(name)->AsUInt();
}

bool Flag(const Section& section, const std::u16string& name)
{
    return section.GetConstValue(name)->AsBool();
}

std::u16string Text(const Section& section, const std::u16string& name)
{
    return section.GetConstValue(name)->AsWString();
}

VorskThread::ThreadPriority::Priority Priority(const Section& global)
{
    return ConfigHelpers::StringToThreadPriority(Text(global, ConfigHelpers::CRAWLER_PRIORITY_NAME));
}

// "CrawlerFilesPath" as a folder: followed by "/" unless it ends with one.
std::string CrawlerFolder(const Section& global)
{
    std::string folder = global.GetConstValue(ConfigHelpers::CRAWLER_FILES_PATH)->AsString();
    if (folder.empty() || folder.back() != '/')
        folder += '/';
    return folder;
}

// Stores what `write` puts into a new stream under the crawler's identifier.
template <class Write>
void AddCrawlerStream(CrawlersEngineConfig& config, const std::string& crawlerID, Write&& write)
{
    const CrawlerConfigStream stream = CrawlersEngineConfig::NewConfigStream();
    write(*stream);
    config.AddCrawlerConfig(crawlerID, *stream);
}

} // namespace CrawlingConfig
} // namespace

void Instance::RefreshConvertersConfig()
{
    using namespace CrawlingConfig;
    RefreshConversionSettings();
    m_ConvertersConfig->SetGenerateWordCorrectorLexicon(
        Flag(*GlobalSection(), ConfigHelpers::ENABLE_WORD_CORRECTOR_LEXICON_NAME));
    RefreshPostConversionScript();
}

void Instance::RefreshPostConversionScript()
{
    using namespace CrawlingConfig;
    const ConstSectionPtr global = GlobalSection();
    // A script file that cannot be read gives an empty code, no error.
    m_ConvertersConfig->GetPostConversionScript() =
        VorskCOM::ScriptFile(Text(*global, ConfigHelpers::POSTCONVERSION_SCRIPT_PATH),
                             Text(*global, ConfigHelpers::POSTCONVERSION_SCRIPT_LANGUAGE));
}

void Instance::RefreshConversionSettings()
{
    using namespace CrawlingConfig;
    const ConstSectionPtr global = GlobalSection();
    const Section& values = *global;
    ConvertersConfig& config = *m_ConvertersConfig;
    config.SetLangToleranceSize(Number(values, ConfigHelpers::LANG_TOLERANCE_SIZE_NAME));
    config.SetMaximumNumberOfPositions(Number(values, ConfigHelpers::MAXIMUM_NUMBER_OF_POSITIONS_NAME));
    config.SetSummarySize(Number(values, ConfigHelpers::SUMMARY_SIZE_NAME));
    config.SetMaximumWordLength(Number(values, ConfigHelpers::MAXIMUM_WORD_LENGTH_NAME));
    config.SetRejectWordWithTooManyDigits(Flag(values, ConfigHelpers::REJECT_WORD_WITH_TOO_MANY_DIGITS_NAME));
    config.SetRejectWordWithConsonantsStretch(Flag(values, ConfigHelpers::REJECT_WORD_WITH_CONSONANTS_STRETCH_NAME));
    config.SetRejectWordWithVoyelsStretch(Flag(values, ConfigHelpers::REJECT_WORD_WITH_VOYELS_STRETCH_NAME));
    config.SetUseLanguageSpecificRules(Flag(values, ConfigHelpers::USE_LANGUAGE_SPECIFIC_RULES_NAME));
    // A field dropped from the list stays in the set until the instance
    // starts again.
    config.GetStemmingIgnoredField().merge(
        ConfigHelpers::ReadFieldList(values.GetConstValue(ConfigHelpers::STEMMING_IGNORED_FIELDS_NAME)->AsString()));
    config.SetMaximumIdleTime(Number(values, ConfigHelpers::CONVERSION_MODULE_MAXIMUM_IDLE_TIME));
    config.SetConversionDeadline(Number(values, ConfigHelpers::CONVERSION_DEADLINE_NAME));
    ZorvoConvertersNS::AttachmentAllowance bounds;
    bounds.Depth = Number(values, ConfigHelpers::MAXIMUM_ATTACHMENT_DEPTH_NAME);
    bounds.Count = Number(values, ConfigHelpers::MAXIMUM_ATTACHMENT_COUNT_NAME);
    bounds.Bytes = std::uint64_t{Number(values, ConfigHelpers::MAXIMUM_ATTACHMENT_SIZE_NAME)} << 10;
    config.SetAttachmentBounds(bounds);
}

CrawlersEngineConfig Instance::GetCrawlersEngineConfig(const ConstSectionPtr& global) const
{
    using namespace CrawlingConfig;
    const Section& values = *global;
    CrawlersEngineConfig config(CrawlerFolder(values));
    config.SetIndexingDisabled((m_State.load() & STATE_CRAWLING_PAUSED) != 0);

    // The web crawler's record, with its downloader's. The records bound
    // the counts themselves: at most 128 threads and connections, 4 retries
    // and 0x10000000 KiB of cache; the downloader tries each document once.
    const std::vector<std::u16string> exclusions =
        ConfigHelpers::ReadList(Text(values, ConfigHelpers::WEB_PROXY_EXCLUSIONS_NAME), ConfigHelpers::COMMA[0]);
    const WebDownloaderConfig downloader(
        ConfigHelpers::ZORVO, Text(values, ConfigHelpers::WEB_USER_AGENT_NAME),
        Text(values, ConfigHelpers::WEB_PROXY_SERVER_NAME),
        values.GetConstValue(ConfigHelpers::WEB_PROXY_PORT_NAME)->AsInt(),
        Text(values, ConfigHelpers::WEB_PROXY_USER_NAME_NAME),
        ConfigHelpers::EncryptedStringToString(Text(values, ConfigHelpers::WEB_PROXY_PASSWORD_NAME)), exclusions, 1,
        Number(values, ConfigHelpers::WEB_NUMBER_OF_THREADS_NAME),
        Number(values, ConfigHelpers::WEB_MAX_SIMULTANEOUS_DOWNLOADS_NAME),
        values.GetConstValue(ConfigHelpers::CRAWLER_FILES_PATH)->AsString(), Priority(values));
    const WebCrawlerConfig web(ConfigHelpers::ZORVO, WebCrawlerConfig::REFRESH_FIRST,
                               Number(values, ConfigHelpers::WEB_NUMBER_OF_RETRIES_NAME),
                               Number(values, ConfigHelpers::WEB_DB_CACHE_SIZE_NAME), CrawlerFolder(values), downloader,
                               Priority(values));
    AddCrawlerStream(config, CrawlersFactoryCallInterface::WEB_CRAWLER,
                     [&](Vorsk::BinaryStream& stream) { stream << web; });

    AddCrawlerStream(config, CrawlersFactoryCallInterface::FILE_CRAWLER, [&](Vorsk::BinaryStream& stream) {
        stream << FileCrawlerConfig(Priority(values), Number(values, ConfigHelpers::FILE_NUMBER_OF_THREADS_NAME));
    });

    // The mail-store crawler's record: profile, database folder, priority
    // and thread count.
    const std::uint32_t mapiThreads = Number(values, ConfigHelpers::MAPI_NUMBER_OF_THREADS_NAME);
    const VorskThread::ThreadPriority::Priority mapiPriority = Priority(values);
    const std::string mapiFolder = CrawlerFolder(values);
    const std::u16string profile = Text(values, ConfigHelpers::MAPI_PROFILE_NAME);
    AddCrawlerStream(config, CrawlersFactoryCallInterface::MAPI_CRAWLER, [&](Vorsk::BinaryStream& stream) {
        stream << profile << mapiFolder << static_cast<std::int32_t>(mapiPriority) << mapiThreads;
    });
    return config;
}

Instance::ConstSectionPtr Instance::GetCustomConvertersSection(const ConstSectionPtr& section)
{
    return section->GetConstSection(ConfigHelpers::SECTION_TYPE_CUSTOMCONVERTERS);
}

} // namespace Tolvan
