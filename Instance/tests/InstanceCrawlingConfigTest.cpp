// The settings of the conversion step, of the crawlers engine with each
// crawler's stream, and the information source of each configured source,
// as the instance builds them from its configuration (values over the
// instance's definitions document). The crawlers themselves read the
// streams back.

#include "InstanceTestSupport.h"
#include "InstanceSourceTestSupport.h"

#include <Crawlers/FileCrawler.h>
#include <Crawlers/FileCrawlerConfig.h>
#include <Crawlers/FileInformationSource.h>
#include <Crawlers/MAPICrawler.h>
#include <Crawlers/MAPIInformationSource.h>
#include <Crawlers/WebConfig.h>
#include <Crawlers/WebCrawlerInformationSource.h>
#include <CrawlersEngine/CrawlersEngineException.h>
#include <CrawlersEngine/CrawlersFactoryCallInterface.h>

#include <Tolvan/AddressFilter.h>
#include <Tolvan/CustomField.h>

#include <VorskBase/VorskBinaryStream.h>
#include <VorskCOMHelper/VorskActiveScript.h>
#include <VorskCore/VorskLogDispatcher.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <set>
#include <string>
#include <vector>

namespace InstanceCrawlingConfigTests {

using Tolvan::ConfigHelpers;
using Tolvan::CrawlersEngineConfig;
using Tolvan::CrawlersFactoryCallInterface;
using Tolvan::InformationSourcePtr;
using Tolvan::Instance;
using Tolvan::InstanceTesting;
using Tolvan::SourceKey;
using Tolvan::Testing::SourcePieces::Address;
using Tolvan::Testing::SourcePieces::Field;
using Tolvan::Testing::SourcePieces::Pattern;
using Tolvan::Testing::SourcePieces::Value;
using Tolvan::Testing::SourcePieces::SourceIndexes;
using Tolvan::Testing::SourceXml;
using Priority = VorskThread::ThreadPriority::Priority;

// The source that Source() builds when a test names no other: index 3, collection 1, source 1. The
// XML handed to SourceIndexes() has to end up under this key, since the builders look the source
// up by it.
const SourceKey KEY(3, 1, 1);

// The bytes of a stream from its start (the engine's settings rewind it).
std::string Bytes(const Tolvan::CrawlerConfigStream& stream)
{
    // The length given is the largest unsigned value, so it sets no real limit and the whole
    // buffer is copied, whatever the record's size.
    std::string bytes;
    stream->GetBuffer().Copy(bytes, std::numeric_limits<unsigned int>::max());
    return bytes;
}

// Runs the instance's configuration builders on their own. A test writes its settings with Open(),
// calls a builder through InstanceTesting and checks the object it returns or fills. The instance
// is not started, so what the tests see comes from the configuration and not from running
// crawlers.
class CrawlingConfigTest : public Tolvan::Testing::InstanceTest {
protected:
    // An instance over `values` (Global) and `sections`, not started: the
    // builders read it.
    Instance& Open(const std::map<std::u16string, std::string>& values = {},
                   const std::string& sections = SourceIndexes(SourceXml().Xml()))
    {
        // The configuration has to be written before Make() builds the instance over it. Tests
        // that loop over cases call Open() once per case and must use the reference returned by
        // that call.
        WriteConfig(values, sections);
        return Make();
    }

    // Builds the information source of one configured source, without an extension mapping. The
    // result is null when the source's scheme is unknown, so tests check the pointer before they
    // use it.
    InformationSourcePtr Source(const Instance& instance, const SourceKey& key = KEY)
    {
        return InstanceTesting::GetSourceConfig(instance, key, Tolvan::ExtensionMappingConstPtr());
    }

    // A dispatcher to which this fixture attaches no log. The crawlers that the tests construct
    // take it for both of their log arguments.
    Vorsk::SmartPtr<Vorsk::LogCallInterface> m_NoLog{new Vorsk::LogDispatcher};
};

// ---- The conversion step's settings ----

TEST_F(CrawlingConfigTest, ConvertersSettingsComeFromTheGlobalSection)
{
    // The script is written with CRLF after its first line and no line end after its last. The
    // code expected below has a bare LF after both, so reading the file normalizes line ends and
    // completes the last line.
    const std::string script = m_Files.File("post.js");
    Vorsk::Testing::WriteFile(script, "var a = 1;\r\nvar b;");
    // The three word rejection settings are given as "false", "0" and "FALSE" to show that these
    // spellings all read as false. The stemming list has an empty entry and the same name in two
    // cases: "@Title;;@BODY;@title" has to come out as the two names "@title" and "@body".
    Instance& instance = Open({{ConfigHelpers::LANG_TOLERANCE_SIZE_NAME, "7"},
                               {ConfigHelpers::MAXIMUM_NUMBER_OF_POSITIONS_NAME, "99"},
                               {ConfigHelpers::SUMMARY_SIZE_NAME, "12"},
                               {ConfigHelpers::MAXIMUM_WORD_LENGTH_NAME, "33"},
                               {ConfigHelpers::ENABLE_WORD_CORRECTOR_LEXICON_NAME, "true"},
                               {ConfigHelpers::REJECT_WORD_WITH_TOO_MANY_DIGITS_NAME, "false"},
                               {ConfigHelpers::REJECT_WORD_WITH_CONSONANTS_STRETCH_NAME, "0"},
                               {ConfigHelpers::REJECT_WORD_WITH_VOYELS_STRETCH_NAME, "FALSE"},
                               {ConfigHelpers::USE_LANGUAGE_SPECIFIC_RULES_NAME, "false"},
                               {ConfigHelpers::STEMMING_IGNORED_FIELDS_NAME, "@Title;;@BODY;@title"},
                               {ConfigHelpers::POSTCONVERSION_SCRIPT_PATH, script},
                               {ConfigHelpers::POSTCONVERSION_SCRIPT_LANGUAGE, "vbscript"},
                               {ConfigHelpers::CONVERSION_MODULE_MAXIMUM_IDLE_TIME, "45"},
                               {ConfigHelpers::CONVERSION_DEADLINE_NAME, "75"},
                               {ConfigHelpers::MAXIMUM_ATTACHMENT_DEPTH_NAME, "4"},
                               {ConfigHelpers::MAXIMUM_ATTACHMENT_COUNT_NAME, "250"},
                               {ConfigHelpers::MAXIMUM_ATTACHMENT_SIZE_NAME, "4194303"}});
    // The builder fills the settings object that the instance keeps and returns nothing, so the
    // result is read from the instance afterwards.
    InstanceTesting::RefreshConvertersConfig(instance);
    const Tolvan::ConvertersConfig& config = InstanceTesting::Converters(instance);
    EXPECT_EQ(config.GetLangToleranceSize(), 7u);
    EXPECT_EQ(config.GetMaximumNumberOfPositions(), 99u);
    EXPECT_EQ(config.GetSummarySize(), 12u);
    EXPECT_EQ(config.GetMaximumWordLength(), 33u);
    EXPECT_TRUE(config.GetGenerateWordCorrectorLexicon());
    EXPECT_FALSE(config.GetRejectWordWithTooManyDigits());
    EXPECT_FALSE(config.GetRejectWordWithConsonantsStretch());
    EXPECT_FALSE(config.GetRejectWordWithVoyelsStretch());
    EXPECT_FALSE(config.GetUseLanguageSpecificRules());
    // Names are lowered before they enter the set, which is why "@Title" and "@title" become one
    // entry, and the empty piece between the two semicolons adds none.
    EXPECT_EQ(config.GetStemmingIgnoredField(), (std::set<std::string>{"@body", "@title"}));
    EXPECT_EQ(config.GetMaximumIdleTime(), 45u);
    EXPECT_EQ(config.GetConversionDeadline(), 75u);
    // What a crawled document may attach; the size in KiB.
    EXPECT_EQ(config.GetAttachmentBounds().Depth, 4u);
    EXPECT_EQ(config.GetAttachmentBounds().Count, 250u);
    // 4194303 KiB is 4294966272 bytes, 1024 short of 4 GiB: the largest KiB count whose bytes
    // still fit in 32 unsigned bits. A signed 32-bit product would overflow here, so the expected
    // value is computed in 64 bits.
    EXPECT_EQ(config.GetAttachmentBounds().Bytes, std::uint64_t{4194303} * 1024);
    // The script's code as read from the file, with its language and path.
    EXPECT_EQ(config.GetPostConversionScript().GetCode(), u"var a = 1;\nvar b;\n");
    EXPECT_EQ(config.GetPostConversionScript().GetLanguage(), u"vbscript");
    EXPECT_EQ(config.GetPostConversionScript().GetPath(), std::u16string(script.begin(), script.end()));
    // What is not read here stays.
    EXPECT_EQ(config.GetTemporaryPath(), "");
    EXPECT_FALSE(config.GetGenerateNextWords());
}

// The definitions' defaults are the attachment allowance's own: 10 levels,
// 10000 attachments, 1 GiB.
TEST_F(CrawlingConfigTest, TheAttachmentBoundsDefaultToTheAllowances)
{
    // No value is set, so what the builder reads are the defaults of the definitions document.
    // They are compared with a default-constructed allowance, which ties the two places together:
    // changing the default in one of them alone fails the test.
    Instance& instance = Open({});
    InstanceTesting::RefreshConvertersConfig(instance);
    const ZorvoConvertersNS::AttachmentAllowance& bounds = InstanceTesting::Converters(instance).GetAttachmentBounds();
    EXPECT_EQ(bounds, ZorvoConvertersNS::AttachmentAllowance());
    // The comparison above would still hold if both defaults moved together; this fixes the depth
    // itself.
    EXPECT_EQ(bounds.Depth, 10u);
}

TEST_F(CrawlingConfigTest, StemmingIgnoredFieldsOnlyGrowAndAMissingScriptIsNoError)
{
    // The script path names a file that was not created. The builder takes that as an empty script
    // and does not throw, and the language still gets its default, "jscript".
    Instance& instance = Open({{ConfigHelpers::STEMMING_IGNORED_FIELDS_NAME, "@sku"},
                               {ConfigHelpers::POSTCONVERSION_SCRIPT_PATH, m_Files.File("missing.js")}});
    InstanceTesting::RefreshConvertersConfig(instance);
    EXPECT_EQ(InstanceTesting::Converters(instance).GetPostConversionScript().GetCode(), u"");
    EXPECT_EQ(InstanceTesting::Converters(instance).GetPostConversionScript().GetLanguage(), u"jscript");

    // The configuration changes to another list: the first name stays.
    *InstanceTesting::Config(instance)
         .GetSection(ConfigHelpers::SECTION_GLOBAL)
         ->GetValue(ConfigHelpers::STEMMING_IGNORED_FIELDS_NAME) = u"@ISBN;";
    // The second refresh works on the same settings object and adds to its set instead of
    // replacing it. "@sku" from the first list therefore remains beside "@isbn", although the
    // configuration no longer names it. The trailing semicolon adds no empty name.
    InstanceTesting::RefreshConvertersConfig(instance);
    EXPECT_EQ(InstanceTesting::Converters(instance).GetStemmingIgnoredField(),
              (std::set<std::string>{"@isbn", "@sku"}));
}

// The builder assigns settings one after the other and does not roll back. When one value is
// refused the exception leaves, and what was read before it stays assigned.
TEST_F(CrawlingConfigTest, ARefusedValueKeepsTheSettingsAlreadyAssigned)
{
    // Definitions that let the text in, so that the builder's read refuses it.
    m_Files.EditDefinitions({{"<EnableWordCorrectorLexicon default=\"true\" type=\"boolean\"",
                              "<EnableWordCorrectorLexicon default=\"true\" type=\"string\""}});
    // With the type loosened to string, "maybe" gets past the definitions and fails only when the
    // builder converts it to a boolean. With the boolean type in place, the text would not reach
    // the builder's own read.
    Instance& instance = Open({{ConfigHelpers::LANG_TOLERANCE_SIZE_NAME, "5"},
                               {ConfigHelpers::MAXIMUM_WORD_LENGTH_NAME, "40"},
                               {ConfigHelpers::ENABLE_WORD_CORRECTOR_LEXICON_NAME, "maybe"}});
    EXPECT_THROW(InstanceTesting::RefreshConvertersConfig(instance),
                 VorskConfig::XMLConfig::InvalidConversionException);
    // Both values are read before the lexicon flag, so they are already in place when the
    // exception is thrown. Moving the flag ahead of them in the builder would break these two
    // checks.
    EXPECT_EQ(InstanceTesting::Converters(instance).GetLangToleranceSize(), 5u);
    EXPECT_EQ(InstanceTesting::Converters(instance).GetMaximumWordLength(), 40u);
}

// ---- The crawlers engine's settings ----

TEST_F(CrawlingConfigTest, TheCrawlerFolderEndsWithOneSeparatorWhereAFolderIsMeant)
{
    // Folder is the configured text, AsFolder the same path with exactly one separator at its end.
    // One case lacks the separator and the other has it, so that adding it blindly would show as a
    // double one.
    struct Case {
        std::string Folder;
        std::string AsFolder;
    };
    for (const Case& c : {Case{"/srv/crawl", "/srv/crawl/"}, Case{"/srv/crawl/", "/srv/crawl/"}}) {
        SCOPED_TRACE(c.Folder);
        Instance& instance = Open({{ConfigHelpers::CRAWLER_FILES_PATH, c.Folder}});
        const CrawlersEngineConfig config = InstanceTesting::GetCrawlersEngineConfig(instance);
        // The folder reaches its users in two forms. The database paths of the engine, the web
        // crawler and the mail-store crawler get the closing separator, while the downloader's
        // temporary directory keeps the text as configured.
        EXPECT_EQ(config.GetDBPath(), c.AsFolder);

        Tolvan::WebCrawlerConfig web;
        *config.GetCrawlerConfig(CrawlersFactoryCallInterface::WEB_CRAWLER) >> web;
        EXPECT_EQ(web.DBPath(), c.AsFolder);
        EXPECT_EQ(web.DownloaderConfig().TempDirectory(), c.Folder);

        // The record has no field names, so it has to be read in the order it was written: the
        // profile comes first and must be taken out to get to the folder.
        Vorsk::BinaryStream& mapi = *config.GetCrawlerConfig(CrawlersFactoryCallInterface::MAPI_CRAWLER);
        std::u16string profile;
        std::string folder;
        mapi >> profile >> folder;
        EXPECT_EQ(folder, c.AsFolder);
    }
}

TEST_F(CrawlingConfigTest, TheWebCrawlerRecordBoundsItsCountsAndUnscramblesThePassword)
{
    // The numbers lie past their bounds on purpose: 500 threads and 129 simultaneous downloads
    // both come out as 128, and 9 retries come out as 4. The cache size of 2048 passes unchanged.
    // The proxy password is stored scrambled, as the configuration keeps it, and the builder has
    // to turn it back into plain text for the crawler.
    Instance& instance = Open({{ConfigHelpers::WEB_NUMBER_OF_THREADS_NAME, "500"},
                               {ConfigHelpers::WEB_MAX_SIMULTANEOUS_DOWNLOADS_NAME, "129"},
                               {ConfigHelpers::WEB_NUMBER_OF_RETRIES_NAME, "9"},
                               {ConfigHelpers::WEB_DB_CACHE_SIZE_NAME, "2048"},
                               {ConfigHelpers::CRAWLER_PRIORITY_NAME, "Lowest"},
                               {ConfigHelpers::WEB_USER_AGENT_NAME, "KytoBot/1.0"},
                               {ConfigHelpers::WEB_PROXY_SERVER_NAME, "proxy.example.org"},
                               {ConfigHelpers::WEB_PROXY_PORT_NAME, "3128"},
                               {ConfigHelpers::WEB_PROXY_USER_NAME_NAME, "crawler"},
                               {ConfigHelpers::WEB_PROXY_PASSWORD_NAME,
                                Vorsk::Testing::Utf8(ConfigHelpers::StringToEncryptedString(u"s3cret"))},
                               {ConfigHelpers::WEB_PROXY_EXCLUSIONS_NAME, "localhost,,*.example.org,"}});
    const CrawlersEngineConfig config = InstanceTesting::GetCrawlersEngineConfig(instance);

    // The web crawler's own reader takes the record back.
    Tolvan::WebCrawlerConfig web;
    *config.GetCrawlerConfig(CrawlersFactoryCallInterface::WEB_CRAWLER) >> web;
    EXPECT_EQ(web.CrawlerName(), u"Zorvo");
    // The one configured priority goes to two places, the crawler's threads here and the download
    // threads below. Its name is matched without regard to case: "Lowest" here, "abovenormal" in
    // the next test.
    EXPECT_EQ(web.CrawlerThreadsPriority(), VorskThread::ThreadPriority::LOWEST);
    EXPECT_EQ(web.CrawlingPriority(), Tolvan::WebCrawlerConfig::REFRESH_FIRST);
    EXPECT_EQ(web.DBCacheSize(), 2048u);
    EXPECT_EQ(web.NbDownloadRetry(), 4u);
    const Tolvan::WebDownloaderConfig& downloader = web.DownloaderConfig();
    EXPECT_EQ(downloader.DownloaderName(), u"Zorvo");
    EXPECT_EQ(downloader.AgentName(), u"KytoBot/1.0");
    EXPECT_EQ(downloader.DownloadThreadsPriority(), VorskThread::ThreadPriority::LOWEST);
    // The downloader's own retry count is 1, although 9 was configured; the configured number, cut
    // to 4, goes to the crawler around it.
    EXPECT_EQ(downloader.NbDownloadRetry(), 1u);
    EXPECT_EQ(downloader.NbDownloadThreads(), 128u);
    EXPECT_EQ(downloader.NbSimultaneousConnection(), 128u);
    EXPECT_EQ(downloader.ProxyServer(), u"proxy.example.org");
    EXPECT_EQ(downloader.ProxyPort(), 3128);
    EXPECT_EQ(downloader.ProxyUserName(), u"crawler");
    EXPECT_EQ(downloader.ProxyPassword(), u"s3cret");
    // The list is split at commas and its empty pieces are dropped, so "localhost,,*.example.org,"
    // gives two entries, in the order written.
    EXPECT_EQ(downloader.ProxyExclusions(), (std::vector<std::u16string>{u"localhost", u"*.example.org"}));
}

// Checks the two records twice, first as bytes and then through the crawlers that consume them.
// The byte comparison catches a change of layout that writer and reader would make together; the
// crawlers catch a layout that they can't read.
TEST_F(CrawlingConfigTest, TheFileAndMailStoreRecordsAreReadBackByTheirCrawlers)
{
    const std::string folder = m_Files.File("crawler");
    Instance& instance = Open({{ConfigHelpers::CRAWLER_PRIORITY_NAME, "abovenormal"},
                               {ConfigHelpers::FILE_NUMBER_OF_THREADS_NAME, "3"},
                               {ConfigHelpers::MAPI_NUMBER_OF_THREADS_NAME, "5"},
                               {ConfigHelpers::MAPI_PROFILE_NAME, "Crawl profile"}});
    const CrawlersEngineConfig config = InstanceTesting::GetCrawlersEngineConfig(instance);

    // Byte for byte: priority and thread count; profile, folder, priority
    // and thread count.
    using Vorsk::Testing::LittleEndianBytes;
    // The above-normal priority is written as 1, followed by the 3 threads, each as a 32-bit
    // little-endian number.
    EXPECT_EQ(Bytes(config.GetCrawlerConfig(CrawlersFactoryCallInterface::FILE_CRAWLER)),
              LittleEndianBytes().U32(1).U32(3).Get());
    EXPECT_EQ(Bytes(config.GetCrawlerConfig(CrawlersFactoryCallInterface::MAPI_CRAWLER)),
              LittleEndianBytes().Str(u"Crawl profile").Narrow(folder + "/").U32(1).U32(5).Get());

    // The file crawler takes its new settings from the record.
    Tolvan::FileCrawler files(nullptr, Tolvan::FileCrawlerConfig(VorskThread::ThreadPriority::NORMAL, 1), m_NoLog,
                              m_NoLog, 10);
    // The crawler was constructed with normal priority and one thread, so above normal and three
    // threads can only have come from the record. Asking the settings for the stream again rewinds
    // it, which lets the crawler read from the first byte.
    files.ConfigChanged(*config.GetCrawlerConfig(CrawlersFactoryCallInterface::FILE_CRAWLER));
    EXPECT_EQ(files.GetConfig(), Tolvan::FileCrawlerConfig(VorskThread::ThreadPriority::ABOVE_NORMAL, 3));
    files.Shutdown();

    // The mail-store crawler is built from its record.
    Tolvan::MAPICrawler mail(nullptr, *config.GetCrawlerConfig(CrawlersFactoryCallInterface::MAPI_CRAWLER), m_NoLog,
                             m_NoLog, 500);
    const Tolvan::MAPICrawler::Configuration read = mail.GetConfiguration();
    EXPECT_EQ(read.profile, u"Crawl profile");
    // The folder was configured without a closing separator; the mail-store crawler receives it
    // with one.
    EXPECT_EQ(read.databaseDirectory, folder + "/");
    EXPECT_EQ(read.threadPriority, VorskThread::ThreadPriority::ABOVE_NORMAL);
    EXPECT_EQ(read.threadCount, 5u);
    mail.Shutdown();
}

// The paused flag is looked at when the settings are built. Settings built before the pause keep
// indexing enabled, so they have to be built again to reflect a change of state.
TEST_F(CrawlingConfigTest, IndexingIsDisabledWhileCrawlingIsPaused)
{
    Instance& instance = Open();
    EXPECT_FALSE(InstanceTesting::GetCrawlersEngineConfig(instance).GetIndexingDisabled());
    // The flags are set directly, without starting the instance. Started and read-write go along
    // with the pause so that the state looks like that of a running instance.
    InstanceTesting::SetState(instance, Instance::STATE_STARTED | Instance::STATE_READ_WRITE |
                                            Instance::STATE_CRAWLING_PAUSED);
    EXPECT_TRUE(InstanceTesting::GetCrawlersEngineConfig(instance).GetIndexingDisabled());
    // The instance was never really started. Clearing the flags keeps its teardown from finding
    // the state of a running one.
    InstanceTesting::SetState(instance, 0);
}

// An unknown priority name is not replaced by a default: the builder throws, and the message
// quotes the value as it was configured.
TEST_F(CrawlingConfigTest, ARefusedPriorityEndsTheBuilder)
{
    Instance& instance = Open({{ConfigHelpers::CRAWLER_PRIORITY_NAME, "urgent"}});
    EXPECT_EQ(Tolvan::Testing::ErrorText([&] { InstanceTesting::GetCrawlersEngineConfig(instance); }),
              u"The value urgent is not a valid thread priority.");
}

// ---- Information sources ----

TEST_F(CrawlingConfigTest, AFileSourceTakesEverySettingAndKeepsAllItsAddresses)
{
    SourceXml source;
    // The second address is listed first. The source returns them as a, then b, so it is the
    // identifier that orders them and not their place in the document.
    source.Addresses = Address("2", "file:///srv/b/") + Address("1", "file:///srv/a/");
    source.Recursive = "false";
    source.Depth = "4";
    // The first values are settings common to the source types and are read back through the base
    // interface. The last three belong to file sources alone and are read through the file
    // source's class.
    source.Extra = Value("SummarizeDocuments", "false") + Value("BeautifyDocuments", "true") +
                   Value("FilterDuplicates", "false") + Value("CaseSensitive", "false") +
                   Value("GenerateHTML", "true") + Value("IndexMeta", "false") + Value("IndexSecurity", "false") +
                   Value("SourcePriority", "highest") + Value("Verbose", "true") +
                   Value("UseIndexContentProperty", "true") + Value("IndexHiddenFiles", "true") +
                   Value("PreserveLastAccessDate", "false");
    // The stemming type is not part of the source's own XML. It comes from the text "stemmy301"
    // passed with the index, which the source reports as type 3.
    Instance& instance = Open({}, SourceIndexes(source.Xml(), "stemmy301"));
    const InformationSourcePtr built = Source(instance);
    ASSERT_TRUE(built);
    const auto* file = dynamic_cast<const Tolvan::FileInformationSource*>(built.Get());
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(built->GetSourceKey(), KEY);
    EXPECT_EQ(built->Name(), u"Source 1");
    EXPECT_EQ(built->LinkedCollectionName(), u"Docs");
    EXPECT_EQ(built->CrawlerID(), CrawlersFactoryCallInterface::FILE_CRAWLER);
    EXPECT_EQ(built->StartingURIs(), (Tolvan::InformationSource::URIList{u"file:///srv/a/", u"file:///srv/b/"}));
    EXPECT_FALSE(built->SummarizeDocuments());
    EXPECT_TRUE(built->BeautifyDocuments());
    EXPECT_FALSE(built->FilterDuplicate());
    EXPECT_FALSE(built->CaseSensitive());
    EXPECT_TRUE(built->GenerateHTML());
    EXPECT_FALSE(built->IndexMeta());
    EXPECT_FALSE(built->IndexSecurity());
    EXPECT_FALSE(built->Recursive());
    EXPECT_EQ(built->CrawlingDepth(), 4u);
    EXPECT_TRUE(built->Verbose());
    EXPECT_EQ(built->Priority(), Tolvan::PRIORITY_HIGHEST);
    EXPECT_EQ(built->StemmingType(), static_cast<VorskLanguage::Language::StemmingType>(3));
    // The flags stand for the last three values of Extra: true, true and false.
    EXPECT_EQ(file->GetFlags(), (Tolvan::FileInformationSource::Flags{true, true, false}));
    // The source's case setting is handed on to its address filter too, so both report false here.
    EXPECT_FALSE(built->GetAddressFilter().IsCaseSensitive());
}

TEST_F(CrawlingConfigTest, TheSchemeDecidesTheClassAndAnUnknownOneGivesNothing)
{
    // The scheme is compared exactly: "web" gives a web source, while "Web" and an empty scheme
    // give none. An unknown scheme is no error for the builder, which returns a null pointer, and
    // callers have to test for it.
    struct Case {
        std::string Scheme;
        std::string Address;
        std::string CrawlerID; // empty: no source
    };
    const Case cases[] = {
        {"web", "http://www.example.org/", CrawlersFactoryCallInterface::WEB_CRAWLER},
        {"files", "file:///srv/share/", CrawlersFactoryCallInterface::FILE_CRAWLER},
        {"exchange", "mapi://Mailbox - Jane/", CrawlersFactoryCallInterface::MAPI_CRAWLER},
        {"Web", "http://www.example.org/", ""},
        {"", "http://www.example.org/", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Scheme);
        SourceXml source;
        source.Scheme = c.Scheme;
        source.Addresses = Address("1", c.Address);
        Instance& instance = Open({}, SourceIndexes(source.Xml()));
        const InformationSourcePtr built = Source(instance);
        if (c.CrawlerID.empty()) {
            EXPECT_FALSE(built);
            continue;
        }
        ASSERT_TRUE(built);
        EXPECT_EQ(built->CrawlerID(), c.CrawlerID);
    }
}

// CaseSensitive is set to false, yet the two places that use it differ. A mail-store source
// reports itself case sensitive whatever the setting says, while its address filter obeys the
// setting.
TEST_F(CrawlingConfigTest, AMailStoreSourceIsCaseSensitiveWhileItsFilterFollowsTheSetting)
{
    SourceXml source;
    source.Scheme = "exchange";
    source.Addresses = Address("1", "mapi://Mailbox - Jane/");
    source.Patterns = Pattern("1", "mapi://Mailbox - Jane/*", "wildcard", "true");
    source.Extra = Value("CaseSensitive", "false");
    Instance& instance = Open({}, SourceIndexes(source.Xml()));
    const InformationSourcePtr built = Source(instance);
    ASSERT_NE(dynamic_cast<const Tolvan::MAPIInformationSource*>(built.Get()), nullptr);
    EXPECT_TRUE(built->CaseSensitive());
    EXPECT_FALSE(built->GetAddressFilter().IsCaseSensitive());
    // The address is in capitals and the pattern is not, so it is allowed only because the filter
    // ignores case.
    EXPECT_TRUE(built->IsURIAllowed(u"mapi://MAILBOX - JANE/Inbox"));
}

TEST_F(CrawlingConfigTest, AWebSourceTakesItsSiteSettings)
{
    // Negative delays are the definitions' to refuse; the builder keeps them.
    m_Files.EditDefinitions({{"<DelayBetweenDownload default=\"0\" type=\"int\" minInclusive=\"0\"/>",
                              "<DelayBetweenDownload default=\"0\" type=\"int\"/>"}});
    // The configured texts and the seconds expected from them. The connection time-out is held
    // between 10 and 60: 5 becomes 10, 100 becomes 60 and 30 stays. The delay has only the upper
    // bound: 90 becomes 60, 7 stays, and -5 passes through.
    struct Bounds {
        std::string Timeout;
        std::string Delay;
        std::uint32_t TimeoutSeconds;
        std::int32_t DelaySeconds;
    };
    for (const Bounds& b : {Bounds{"5", "-5", 10, -5}, Bounds{"100", "90", 60, 60}, Bounds{"30", "7", 30, 7}}) {
        SCOPED_TRACE(b.Timeout + " " + b.Delay);
        SourceXml source;
        source.Scheme = "web";
        // The second address has three slashes and so names no server. It sits between two good
        // ones to show that dropping it leaves their order alone: "www" stays ahead of "a", by
        // identifier and not by alphabet.
        source.Addresses = Address("1", "http://www.example.org/docs/") + Address("2", "http:///nohost/") +
                           Address("3", "http://a.example.org/");
        source.Patterns = Pattern("1", "http://www.example.org/*", "wildcard", "true");
        // Recursive is set to false and, below, IndexSecurity to true, the opposite of what a web
        // source reports. The checks further down expect true and false: for this type the builder
        // does not follow these two settings.
        source.Recursive = "false";
        source.Extra = Value("ConnectionTimeout", b.Timeout) + Value("DelayBetweenDownload", b.Delay) +
                       Value("DownloadTimeout", "25") +
                       Value("IndexSecurity", "true") + Value("DefaultPages", ";index.html;;home.htm;") +
                       Value("OutsideCrawling", "true") + Value("MaxPathDepth", "7") +
                       Value("MaxPathRepetition", "2") +
                       Value("Password", Vorsk::Testing::Utf8(ConfigHelpers::StringToEncryptedString(u"pw"))) +
                       Value("ServerNameAlias", "docs.example.org") + Value("SupportRobots", "robotsmetaonly") +
                       Value("SupportQuery", "true") + Value("User", "reader") +
                       "<FormAuthentication>" + Value("URI", "http://www.example.org/login") +
                       Value("Data", "user=reader&amp;pass=pw") + "</FormAuthentication>";
        Instance& instance = Open({}, SourceIndexes(source.Xml()));
        const InformationSourcePtr built = Source(instance);
        const auto* web = dynamic_cast<const Tolvan::WebCrawlerInformationSource*>(built.Get());
        ASSERT_NE(web, nullptr);
        EXPECT_EQ(web->ConnectionTimeout(), b.TimeoutSeconds);
        // The cast to a signed type lets the negative delay compare as -5.
        EXPECT_EQ(static_cast<std::int32_t>(web->DelayBetweenDownload()), b.DelaySeconds);
        EXPECT_EQ(web->DownloadTimeout(), 25u);
        // An explicit download time-out is used as it stands. Only when it is 0 are the effective
        // seconds derived from the connection time-out, as the next test shows.
        EXPECT_EQ(web->DownloadSeconds(), 25u);
        // The address without a server part is dropped; the order stays.
        EXPECT_EQ(built->StartingURIs(),
                  (Tolvan::InformationSource::URIList{u"http://www.example.org/docs/", u"http://a.example.org/"}));
        EXPECT_FALSE(built->IndexSecurity());
        EXPECT_TRUE(built->Recursive());
        // The list ";index.html;;home.htm;" has empty pieces at its start, middle and end, none of
        // which may become a page name. The result is a set, so the order of the text is lost.
        EXPECT_EQ(web->DefaultPages(), (Tolvan::WebSourceSettings::PageSet{u"home.htm", u"index.html"}));
        EXPECT_TRUE(web->OutsideCrawling());
        EXPECT_EQ(web->MaxPathDepth(), 7u);
        EXPECT_EQ(web->MaxPathRepetition(), 2u);
        EXPECT_EQ(web->Password(), u"pw");
        EXPECT_EQ(web->ServerNameAlias(), u"docs.example.org");
        EXPECT_EQ(web->SupportedRobots(), Tolvan::WebSourceSettings::ROBOTS_META);
        EXPECT_TRUE(web->SupportQuery());
        EXPECT_EQ(web->UserName(), u"reader");
        EXPECT_EQ(web->FormAuthenticationURI(), u"http://www.example.org/login");
        // The XML holds "&amp;amp;" because a bare ampersand is not allowed there; the parser
        // gives back the single character, and the form data must contain that one.
        EXPECT_EQ(web->FormAuthenticationData(), u"user=reader&pass=pw");
        EXPECT_TRUE(web->URIToFileMappings().empty());
    }
}

TEST_F(CrawlingConfigTest, AWebSourceWhoseOnlyAddressHasNoServerGetsNone)
{
    SourceXml source;
    source.Scheme = "web";
    source.Addresses = Address("1", "http:///docs/");
    Instance& instance = Open({}, SourceIndexes(source.Xml()));
    const InformationSourcePtr built = Source(instance);
    ASSERT_TRUE(built);
    // Dropping the address without a server leaves the source with none. Building it still
    // succeeds, and the exception comes only when the starting addresses are asked for, so a
    // non-null source does not prove that there is something to crawl.
    EXPECT_THROW(built->StartingURIs(), Tolvan::WrongNbStartingURIsException);
    const auto* web = dynamic_cast<const Tolvan::WebCrawlerInformationSource*>(built.Get());
    ASSERT_NE(web, nullptr);
    EXPECT_TRUE(web->FormAuthenticationURI().empty());
    // The definitions' download time-out: six times the connection time-out.
    EXPECT_EQ(web->DownloadTimeout(), 0u);
    EXPECT_EQ(web->DownloadSeconds(), 6 * web->ConnectionTimeout());
}

TEST_F(CrawlingConfigTest, MappingsOfASourceThatIsNotCaseSensitiveAreLowerCasedFirstInExactOrder)
{
    // Three mappings whose paths differ only in case or not at all, each with a different file, so
    // that the surviving file tells which mapping won. The identifiers run against the exact order
    // of the paths: "/docs" has 1 and 3, "/Docs" has 2.
    const std::string mappings =
        "<URIToFileMappings><URIToFileMapping ID=\"1\">" + Value("URIPath", "/docs") + Value("FilePath", "C:\\B") +
        "</URIToFileMapping><URIToFileMapping ID=\"2\">" + Value("URIPath", "/Docs") + Value("FilePath", "C:\\A") +
        "</URIToFileMapping><URIToFileMapping ID=\"3\">" + Value("URIPath", "/docs") + Value("FilePath", "C:\\C") +
        "</URIToFileMapping></URIToFileMappings>";
    for (const bool caseSensitive : {false, true}) {
        SCOPED_TRACE(caseSensitive);
        SourceXml source;
        source.Scheme = "web";
        source.Addresses = Address("1", "http://www.example.org/");
        source.Extra = Value("CaseSensitive", caseSensitive ? "true" : "false") + mappings;
        Instance& instance = Open({}, SourceIndexes(source.Xml()));
        const InformationSourcePtr built = Source(instance);
        const auto* web = dynamic_cast<const Tolvan::WebCrawlerInformationSource*>(built.Get());
        ASSERT_NE(web, nullptr);
        // "/Docs" comes before "/docs" in exact order; of two equal paths
        // the first identifier's stays.
        const Tolvan::WebSourceSettings::URIToFileMap expected =
            caseSensitive ? Tolvan::WebSourceSettings::URIToFileMap{{u"/Docs", u"C:\\A"}, {u"/docs", u"C:\\B"}}
                          : Tolvan::WebSourceSettings::URIToFileMap{{u"/docs", u"c:\\a"}};
        EXPECT_EQ(web->URIToFileMappings(), expected);
    }
}

TEST_F(CrawlingConfigTest, CustomFieldsTakeTheirNamesStateAndDefaultValue)
{
    SourceXml source;
    // The fourth argument holds three flags as digits. "001" gives inclusion in the results and
    // "110" gives the lexicon merge and the custom field; "000" makes the builder skip the field.
    // Seven fields are listed: the unused one goes, and "AUTHOR" lowers to the same name as
    // "Author", which leaves five.
    source.Fields =
        Field("1", "Author", "string", "001", Value("METAName", "  ") + Value("DefaultValue", "")) +
        Field("2", "AUTHOR", "string", "111", Value("DefaultValue", "second")) +
        Field("3", "Published", "date", "010", Value("DateFormat", "%Y-%m-%d") + Value("DefaultValue", "")) +
        Field("4", "Pages", "long", "110", Value("DefaultValue", "12")) +
        Field("5", "Ratio", "double", "100", Value("METAName", " dc.Ratio ") + Value("DefaultValue", "0.5")) +
        Field("6", "Unused", "nosuchtype", "000") +
        Field("7", "Issued", "date", "011", Value("DateFormat", "%Y-%m-%d") + Value("DefaultValue", "1970-01-02"));
    Instance& instance = Open({}, SourceIndexes(source.Xml()));
    const InformationSourcePtr built = Source(instance);
    ASSERT_TRUE(built);
    const Tolvan::CustomFieldSet& fields = built->GetCustomFields();
    // The field without any flag is skipped unread (its type is no type);
    // of the two authors the first listed stays.
    ASSERT_EQ(fields.size(), 5u);

    // A METAName of blanks counts as absent, so the field is called by its own name, lowered. The
    // empty default value adds the empty state to the one flag that was set. Had the second author
    // replaced the first, its default "second" would have removed that state.
    const Tolvan::CustomField& author = *fields.find("author");
    EXPECT_EQ(author.GetFieldName(), "author");
    EXPECT_EQ(author.GetIdxFieldName(), "author");
    EXPECT_EQ(author.GetState(), Tolvan::CustomField::STATE_INCLUDE_IN_RESULTS | Tolvan::CustomField::STATE_IS_EMPTY);

    const Tolvan::CustomField& published = *fields.find("published");
    EXPECT_EQ(published.GetType(), Tolvan::CustomFieldValue::TYPE_DATE);
    EXPECT_EQ(published.GetDateFormatW(), "%Y-%m-%d");
    // The date starts at another value so that the check proves GetValue() wrote to it. An empty
    // default makes the field empty and its date the minimum.
    Vorsk::DateTime date(12345);
    published.GetValue(date);
    EXPECT_EQ(date, Vorsk::DateTime::minimum);
    EXPECT_TRUE(published.IsEmpty());

    const Tolvan::CustomField& issued = *fields.find("issued");
    issued.GetValue(date);
    // The default is parsed with the field's own DateFormat: 1970-01-02 is one day after the
    // epoch, 86400 seconds.
    EXPECT_EQ(date.UTCTime(), 86400);

    const Tolvan::CustomField& pages = *fields.find("pages");
    std::int32_t number = 0;
    pages.GetValue(number);
    EXPECT_EQ(number, 12);
    // With a default value of 12 the field is not empty, so its state holds the two flags of "110"
    // and nothing more.
    EXPECT_EQ(pages.GetState(), Tolvan::CustomField::STATE_MERGE_WITH_LEXICON | Tolvan::CustomField::STATE_CREATE_CUSTOM_FIELD);

    // METAName, trimmed, names the field; the index name is the lowered name.
    const Tolvan::CustomField& ratio = *fields.find("dc.Ratio");
    EXPECT_EQ(ratio.GetFieldName(), "dc.Ratio");
    EXPECT_EQ(ratio.GetIdxFieldName(), "ratio");
    double value = 0;
    ratio.GetValue(value);
    EXPECT_EQ(value, 0.5);
}

TEST_F(CrawlingConfigTest, PatternsGoToTheirListInOrderWithTheFilterCaseRule)
{
    SourceXml source;
    // Patterns 1 and 3 are allowed, 2 and 4 denied. "Wildcard" and "wildcard" are the same type,
    // since type names are matched without regard to case. Pattern 5 has an empty type and is left
    // out without an error, unlike an unknown type name, which ends the builder.
    source.Patterns = Pattern("1", "file:///srv/share/*", "wildcard", "true") +
                      Pattern("2", "*.TMP", "Wildcard", "false") +
                      Pattern("3", "file:///srv/share/[a-z]+/.*", "regularexpression", "true") +
                      Pattern("4", "*~", "wildcard", "false") + Pattern("5", "*.nothing", "", "true");
    source.Extra = Value("CaseSensitive", "false");
    Instance& instance = Open({}, SourceIndexes(source.Xml()));
    const InformationSourcePtr built = Source(instance);
    const Tolvan::AddressFilter& filter = built->GetAddressFilter();
    EXPECT_FALSE(filter.IsCaseSensitive());
    // A pattern without a type is none.
    ASSERT_EQ(filter.AllowedAddressPattern().size(), 2u);
    ASSERT_EQ(filter.DeniedAddressPattern().size(), 2u);
    EXPECT_EQ(filter.AllowedAddressPattern()[0]->GetExpression(), u"file:///srv/share/*");
    EXPECT_EQ(filter.AllowedAddressPattern()[1]->GetType(), Tolvan::REGEX_PATTERN);
    EXPECT_EQ(filter.DeniedAddressPattern()[0]->GetExpression(), u"*.TMP");
    EXPECT_EQ(filter.DeniedAddressPattern()[1]->GetExpression(), u"*~");
    EXPECT_FALSE(filter.DeniedAddressPattern()[0]->IsCaseSensitive());
    EXPECT_TRUE(built->IsURIAllowed(u"file:///srv/share/Report.doc"));
    // The address matches the allowed share pattern and also the denied "*.TMP", the latter only
    // because the filter ignores case. The denial wins over the match in the allowed list.
    EXPECT_FALSE(built->IsURIAllowed(u"file:///srv/share/cache.tmp"));

    // The reader alone fills a filter with that filter's own case rule.
    Tolvan::AddressFilter sensitive(true);
    // The source's setting is still false, but the filter passed in was made case sensitive, and
    // the patterns added to it follow the filter. Whoever builds the filter therefore has to give
    // it the right case rule beforehand.
    InstanceTesting::GetSourceAddressFilter(instance, KEY, sensitive);
    ASSERT_EQ(sensitive.DeniedAddressPattern().size(), 2u);
    EXPECT_TRUE(sensitive.DeniedAddressPattern()[0]->IsCaseSensitive());
}

TEST_F(CrawlingConfigTest, RefusedSourceTextsEndTheBuilder)
{
    // An empty text in Patterns means that the case does not touch the patterns. SourceXml then
    // keeps its own, so the one fault in the configuration is the one under test.
    struct Case {
        const char* What;
        std::string Extra;
        std::string Patterns;
        std::u16string Text;
    };
    const Case cases[] = {
        {"pattern type", "", Pattern("1", "*", "glob", "true"), u"The address pattern type glob is invalid."},
        {"source priority", Value("SourcePriority", "urgent"), "", u"The value urgent is not a valid source priority."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        SourceXml source;
        source.Extra = c.Extra;
        if (!c.Patterns.empty())
            source.Patterns = c.Patterns;
        Instance& instance = Open({}, SourceIndexes(source.Xml()));
        // Both errors leave the builder as exceptions whose text quotes the refused value, so no
        // source comes back with a substituted type or priority.
        EXPECT_EQ(Tolvan::Testing::ErrorText([&] { Source(instance); }), c.Text);
    }
}

} // namespace InstanceCrawlingConfigTests
