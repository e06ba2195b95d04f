// The value names of the configuration with their widths, the files and
// the empty thesaurus, the shared readers, and the definitions document.

#include "InstanceConfigSupport.h"

#include <KytoInstance/ConfigHelpers.h>

#include <VorskConfig/VorskXMLConfigFile.h>
#include <VorskBase/VorskString.h>
#include <VorskLanguage/VorskThesaurus.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <functional>
#include <set>

#ifndef KYTO_INSTANCE_DEFAULTS
#error "KYTO_INSTANCE_DEFAULTS names the definitions document"
#endif

namespace Tolvan {
namespace {

using CH = ConfigHelpers;
using Value = VorskConfig::XMLConfig::Value;

// Pairs the address of a wide constant with the text it must hold. The pointer type does part of
// the checking: a constant whose type becomes std::string no longer compiles in WIDE_NAMES. The
// table drives two tests. EveryNameHasItsTextAndWidth compares the texts, and
// EveryValueNameHasARow looks for each address in VALUE_ROWS or in its own list of exceptions. A
// name added to WIDE_NAMES therefore needs a row or an exception as well.
struct WideName {
    // Non-owning. Keeping the address rather than a copy means no string is read while the table
    // is being set up, so the order in which static objects of different source files are
    // initialised does not matter. It also gives two constants with equal text separate
    // identities.
    const std::u16string* Constant;
    // Written out by hand as a literal and not taken from the constant, so a change to the
    // constant shows up as a difference.
    const char16_t* Text;
};

// The std::string counterpart of WideName, kept as a separate type so that the table a constant
// stands in fixes its width at compile time. NARROW_NAMES feeds the text comparison alone; the
// search for value rows does not go through it.
struct NarrowName {
    // Non-owning address of the constant, dereferenced when the test runs.
    const std::string* Constant;
    // The expected characters. They are compared as a std::string, so the contents count and not
    // the pointers.
    const char* Text;
};

// Every name of the two tables of names, as the tables spell them.
const WideName WIDE_NAMES[] = {
    {&CH::SUPPORT_SITE_USER_NAME, u"SupportSiteUser"},
    {&CH::SUPPORT_SITE_PASSWORD_NAME, u"SupportSitePassword"},
    {&CH::READONLY_NAME, u"ReadOnly"},
    {&CH::WEB_PROXY_PASSWORD_NAME, u"WebProxyPassword"},
    {&CH::LOG_FILES_PATH_NAME, u"LogFilesPath"},
    {&CH::INDEX_FILES_PATH_NAME, u"IndexFilesPath"},
    {&CH::CONVERTER_FILES_PATH, u"ConverterFilesPath"},
    {&CH::CRAWLER_FILES_PATH, u"CrawlerFilesPath"},
    {&CH::MAPI_PROFILE_NAME, u"MAPIProfileName"},
    {&CH::WEB_DB_CACHE_SIZE_NAME, u"WebDbCacheSize"},
    {&CH::URI_CACHE_SIZE_NAME, u"URICacheSize"},
    {&CH::CACHE_FILES_PATH_NAME, u"CacheFilesPath"},
    {&CH::NUMBER_OF_QUERY_THREADS_NAME, u"NumberOfQueryThreads"},
    {&CH::DOCUMENT_DUPLICATE_FACTOR_NAME, u"DocumentDuplicateFactor"},
    {&CH::MAXIMUM_RESULTS_NAME, u"MaximumResults"},
    {&CH::QUERY_PRIORITY_NAME, u"QueryPriority"},
    {&CH::INDEXING_PRIORITY_NAME, u"IndexingPriority"},
    {&CH::TRANS_UPDATE_FREQ_NAME, u"TransactionUpdateFrequency"},
    {&CH::TRANS_MAX_DOC_SIZE_NAME, u"TransactionMaxDocumentsSize"},
    {&CH::ENABLE_LINKS_RANKING_ENGINE_NAME, u"EnableLinksRankingEngine"},
    {&CH::PROCESS_PRIORITY_NAME, u"ProcessPriority"},
    {&CH::SMALL_DB_CACHE_SIZE_NAME, u"SmallDiskBufferCacheSize"},
    {&CH::BIG_DB_CACHE_SIZE_NAME, u"BigDiskBufferCacheSize"},
    {&CH::ADMINISTRATORS_NAME, u"Administrators"},
    {&CH::IMPERSONATORS_NAME, u"Impersonators"},
    {&CH::MINIMUM_DISK_SPACE_NAME, u"MinimumDiskSpace"},
    {&CH::QUERY_LOGGING_NAME, u"QueryLogging"},
    {&CH::ANONYMOUS_QUERY_LOGGING_NAME, u"AnonymousQueryLogging"},
    {&CH::QUERIES_DISABLED_NAME, u"QueriesDisabled"},
    {&CH::CRAWLING_PAUSED_NAME, u"CrawlingPaused"},
    {&CH::LANG_TOLERANCE_SIZE_NAME, u"LangToleranceSize"},
    {&CH::MAXIMUM_NUMBER_OF_POSITIONS_NAME, u"MaximumNumberOfPositions"},
    {&CH::SUMMARY_SIZE_NAME, u"SummarySize"},
    {&CH::MAXIMUM_WORD_LENGTH_NAME, u"MaximumWordLength"},
    {&CH::WEB_PROXY_EXCLUSIONS_NAME, u"WebProxyExclusions"},
    {&CH::WEB_USER_AGENT_NAME, u"WebUserAgent"},
    {&CH::WEB_PROXY_SERVER_NAME, u"WebProxyServer"},
    {&CH::WEB_PROXY_PORT_NAME, u"WebProxyPort"},
    {&CH::WEB_PROXY_USER_NAME_NAME, u"WebProxyUserName"},
    {&CH::WEB_NUMBER_OF_THREADS_NAME, u"WebNumberOfThreads"},
    {&CH::WEB_MAX_SIMULTANEOUS_DOWNLOADS_NAME, u"WebMaxSimultaneousDownloads"},
    {&CH::CRAWLER_PRIORITY_NAME, u"CrawlerPriority"},
    {&CH::WEB_NUMBER_OF_RETRIES_NAME, u"WebNumberOfRetries"},
    {&CH::FILE_NUMBER_OF_THREADS_NAME, u"FileNumberOfThreads"},
    {&CH::MAPI_NUMBER_OF_THREADS_NAME, u"MAPINumberOfThreads"},
    {&CH::MAX_QUEUED_DOC_TO_CONVERT, u"MaximumQueuedDocumentsToConvert"},
    {&CH::MAXIMUM_ADDED_DOCUMENT_SIZE_NAME, u"MaximumAddedDocumentSize"},
    {&CH::SYSTEM_LOG_LEVEL_NAME, u"SystemLogLevel"},
    {&CH::CRAWLER_LOG_LEVEL_NAME, u"CrawlerLogLevel"},
    {&CH::QUERY_LOG_LEVEL_NAME, u"QueryLogLevel"},
    {&CH::VERBOSE_LOGGING_NAME, u"VerboseLogging"},
    {&CH::MONITOR_QUEUE_LIMIT_NAME, u"MonitorQueueLimit"},
    {&CH::ENABLE_WORD_CORRECTOR_LEXICON_NAME, u"EnableWordCorrectorLexicon"},
    {&CH::REJECT_WORD_WITH_TOO_MANY_DIGITS_NAME, u"RejectWordWithTooManyDigits"},
    {&CH::REJECT_WORD_WITH_CONSONANTS_STRETCH_NAME, u"RejectWordWithConsonantsStretch"},
    {&CH::REJECT_WORD_WITH_VOYELS_STRETCH_NAME, u"RejectWordWithVoyelsStretch"},
    {&CH::USE_LANGUAGE_SPECIFIC_RULES_NAME, u"UseLanguageSpecificRules"},
    {&CH::MAXIMUM_TERMS_PER_QUERY_NAME, u"MaximumTermsPerQuery"},
    {&CH::HIGHLIGHT_STOP_WORDS_NAME, u"HighlightStopWords"},
    {&CH::POSTCONVERSION_SCRIPT_PATH, u"PostConversionScriptPath"},
    {&CH::POSTCONVERSION_SCRIPT_LANGUAGE, u"PostConversionScriptLanguage"},
    {&CH::CONVERSION_MODULE_MAXIMUM_IDLE_TIME, u"ConversionModuleMaximumIdleTime"},
    {&CH::CONVERSION_DEADLINE_NAME, u"ConversionDeadline"},
    {&CH::MAXIMUM_ATTACHMENT_DEPTH_NAME, u"MaximumAttachmentDepth"},
    {&CH::MAXIMUM_ATTACHMENT_COUNT_NAME, u"MaximumAttachmentCount"},
    {&CH::MAXIMUM_ATTACHMENT_SIZE_NAME, u"MaximumAttachmentSize"},
    {&CH::CUSTOM_CONVERTER_SCRIPT_PATH, u"ScriptPath"},
    {&CH::CUSTOM_CONVERTER_SCRIPT_LANGUAGE, u"ScriptLanguage"},
    {&CH::STEMMING_TYPE_NAME, u"StemmingType"},
    {&CH::STOP_WORDS_PATH, u"StopWordsFilePath"},
    {&CH::THESAURUS_PATH, u"ThesaurusFilePath"},
    {&CH::THESAURUS_EXPAND_FIELDS, u"ThesaurusExpandFields"},
    {&CH::ENABLE_WILDCARDS_NAME, u"EnableWildcards"},
    {&CH::WILDCARDS_NUMBER_OF_TERMS_NAME, u"WildcardsNumberOfTerms"},
    {&CH::SCHEME_TYPE_NAME, u"SchemeType"},
    {&CH::CASE_SENSITIVE_NAME, u"CaseSensitive"},
    {&CH::REPUTATION_NAME, u"Reputation"},
    {&CH::SOURCE_PRIORITY_NAME, u"SourcePriority"},
    {&CH::VERBOSE_NAME, u"Verbose"},
    {&CH::CRAWLING_DEPTH_NAME, u"CrawlingDepth"},
    {&CH::INDEX_META_NAME, u"IndexMeta"},
    {&CH::GENERATE_HTML_NAME, u"GenerateHTML"},
    {&CH::FILTER_DUPLICATES_NAME, u"FilterDuplicates"},
    {&CH::BEAUTIFY_DOCUMENTS_NAME, u"BeautifyDocuments"},
    {&CH::SUMMARIZE_DOCUMENTS_NAME, u"SummarizeDocuments"},
    {&CH::RECURSIVE_NAME, u"Recursive"},
    {&CH::INDEX_SECURITY_NAME, u"IndexSecurity"},
    {&CH::PRESERVE_LAST_ACCESS_DATE_NAME, u"PreserveLastAccessDate"},
    {&CH::INDEX_HIDDEN_FILES_NAME, u"IndexHiddenFiles"},
    {&CH::USE_INDEX_CONTENT_PROPERTY_NAME, u"UseIndexContentProperty"},
    {&CH::DEFAULT_PAGES, u"DefaultPages"},
    {&CH::MAX_PATH_REPETITION, u"MaxPathRepetition"},
    {&CH::MAX_PATH_DEPTH, u"MaxPathDepth"},
    {&CH::DELAY_BETWEEN_DOWNLOAD_NAME, u"DelayBetweenDownload"},
    {&CH::CONNECTION_TIMEOUT_NAME, u"ConnectionTimeout"},
    {&CH::DOWNLOAD_TIMEOUT_NAME, u"DownloadTimeout"},
    {&CH::OUTSIDE_CRAWLING_NAME, u"OutsideCrawling"},
    {&CH::SUPPORT_QUERY_NAME, u"SupportQuery"},
    {&CH::SUPPORT_ROBOTS_NAME, u"SupportRobots"},
    {&CH::USER_NAME, u"User"},
    {&CH::SERVER_NAME_ALIAS_NAME, u"ServerNameAlias"},
    {&CH::STYLE_SHEET_FILE_NAME, u"StyleSheetFileName"},
    {&CH::STYLE_SHEET_IS_MERGED_NAME, u"StyleSheetIsMerged"},
    {&CH::MAX_HTML_OUTPUT_SIZE_NAME, u"MaxHTMLOutputSize"},
    {&CH::MAX_TEXT_OUTPUT_SIZE_NAME, u"MaxTextOutputSize"},
    {&CH::CONVERSION_TIMEOUT_NAME, u"ConversionTimeout"},
    {&CH::ADDRESS_NAME, u"Address"},
    {&CH::EXPRESSION_NAME, u"Expression"},
    {&CH::PATTERN_TYPE_NAME, u"PatternType"},
    {&CH::MERGE_WITH_LEXICON_NAME, u"MergeWithLexicon"},
    {&CH::INCLUDE_IN_QUERY_NAME, u"IncludeInQuery"},
    {&CH::INCLUDE_IN_RESULTS_NAME, u"IncludeInResults"},
    {&CH::META_NAME_NAME, u"METAName"},
    {&CH::URI_PATH_NAME, u"URIPath"},
    {&CH::FILE_PATH_NAME, u"FilePath"},
    {&CH::FORM_AUTHENTICATION_URI, u"URI"},
    {&CH::FORM_AUTHENTICATION_DATA, u"Data"},
    {&CH::INCLUDE_EXTERNAL_ENTITIES_NAME, u"IncludeExternalEntities"},
    {&CH::UNESCAPE_XML_ENTITIES_NAME, u"UnescapeXMLEntities"},
    {&CH::XML_ELEMENT_NAME, u"XMLElement"},
    {&CH::XML_UID_NAME, u"UID"},
    {&CH::XML_BODY_NAME, u"Body"},
    {&CH::XML_TITLE_NAME, u"Title"},
    {&CH::XML_URI_NAME, u"URI"},
    {&CH::XML_DATE_NAME, u"Date"},
    {&CH::XML_DATE_FORMAT_NAME, u"DateFormat"},
    {&CH::XML_EXCERPT_NAME, u"Excerpt"},
    {&CH::XML_META_NAME_NAME, u"MetaName"},
    {&CH::XML_META_VALUE_NAME, u"MetaValue"},
    {&CH::LEXICON_FREQ_CACHE_SIZE_NAME, u"LexiconFreqCacheSize"},
    {&CH::LEXICON_NON_FREQ_CACHE_SIZE_NAME, u"LexiconNonFreqCacheSize"},
    {&CH::LEXICON_STRING_CF_CACHE_SIZE_NAME, u"LexiconStringCFCacheSize"},
    {&CH::LEXICON_DOUBLE_CF_CACHE_SIZE_NAME, u"LexiconDoubleCFCacheSize"},
    {&CH::LEXICON_LONG_CF_CACHE_SIZE_NAME, u"LexiconLongCFCacheSize"},
    {&CH::LEXICON_DATE_CF_CACHE_SIZE_NAME, u"LexiconDateCFCacheSize"},
    {&CH::WC_LEXICON_CACHE_SIZE_NAME, u"WCLexiconCacheSize"},
    {&CH::WC_LEXICON_GROS_SIZE_NAME, u"WCLexiconGrowSize"},
    {&CH::DOCUMENT_INDEX_GROW_SIZE_NAME, u"DocumentIndexGrowSize"},
    {&CH::DOCUMENT_INFO_GROW_SIZE_NAME, u"DocumentInfoGrowSize"},
    {&CH::TERM_INDEX_GROW_SIZE_NAME, u"TermIndexGrowSize"},
    {&CH::TERM_POSITION_GROW_SIZE_NAME, u"TermPositionGrowSize"},
    {&CH::TERM_INFO_GROW_SIZE_NAME, u"TermInfoGrowSize"},
    {&CH::SMALL_TERMS_CACHE_SIZE_NAME, u"SmallTermsCacheSize"},
    {&CH::SMALL_TERMS_GROW_SIZE_NAME, u"SmallTermsGrowSize"},
    {&CH::DOC_ID_INDEX_ID_CACHE_SIZE_NAME, u"DocIdIndexIdCacheSize"},
    {&CH::COLLECTIONS_CACHE_SIZE_NAME, u"CollectionsCacheSize"},
    {&CH::COLLECTIONS_GROW_SIZE_NAME, u"CollectionsGrowSize"},
    {&CH::SECURITY_INDEX_CACHE_SIZE_NAME, u"SecurityIndexCacheSize"},
    {&CH::SECURITY_INFO_CACHE_SIZE_NAME, u"SecurityInfoCacheSize"},
    {&CH::SECURITY_INFO_GROW_SIZE_NAME, u"SecurityInfoGrowSize"},
    {&CH::QUERY_CACHE_SIZE_NAME, u"QueryCacheSize"},
    {&CH::RANKING_IGNORED_FIELDS_NAME, u"RankingIgnoredFields"},
    {&CH::STEMMING_IGNORED_FIELDS_NAME, u"StemmingIgnoredFields"},
    {&CH::TITLE_MULT_NAME, u"TitleMult"},
    {&CH::CONCEPT_MULT_NAME, u"ConceptMult"},
    {&CH::SUMMARY_MULT_NAME, u"SummaryMult"},
    {&CH::URI_MULT_NAME, u"URIMult"},
    {&CH::UNDERLINED_MULT_NAME, u"UnderlinedMult"},
    {&CH::BIGGER_FONT_MULT_NAME, u"BiggerFontMult"},
    {&CH::BOLD_MULT_NAME, u"BoldMult"},
    {&CH::COMPANY_SERVER_MULT_NAME, u"CompanyServerMult"},
    {&CH::LAST_DIR_IN_URI_MULT_NAME, u"LastDirInURIMult"},
    {&CH::QUALITY_MULT_NAME, u"QualityMult"},
    {&CH::DOC_DATE_MULT_NAME, u"DocDateMult"},
    {&CH::LINK_RANK_MULT_NAME, u"LinkRankMult"},
    {&CH::NUMBER_OF_RESULTS_TO_REFINE_NAME, u"NumberOfResultsToRefine"},
    {&CH::TFIDF_MULT_NAME, u"TFIDFMult"},
    {&CH::LANGUAGE_MULT_NAME, u"LanguageMult"},
    {&CH::ADJACENCY_MULT_NAME, u"AdjacencyMult"},
    {&CH::SOURCE_REPUTATION_MULT_NAME, u"SourceReputationMult"},
    {&CH::BIND_TO_CONVERTER_NAME, u"BindToConverter"},
    {&CH::ACTION_NAME, u"Action"},
    {&CH::ACTION_ON_ERROR_NAME, u"ActionOnError"},
    {&CH::DOCUMENT_TYPE_PROTECTED_NAME, u"Protected"},
    {&CH::USE_CONTENT_TYPE_NAME, u"UseContentType"},
    {&CH::USE_CONTENT_TYPE_APPLIES_NAME, u"UseContentTypeApplies"},
    {&CH::MAPTO_EXTENSION_NAME, u"MapToExtension"},
    {&CH::CUSTOM_CONVERTER, u"CustomConverter"},
    {&CH::CHANGE_TYPE_NAME, u"changetype"},
    {&CH::CHANGE_TYPE_NONE, u"none"},
    {&CH::CHANGE_TYPE_RESTART, u"restart"},
    {&CH::CHANGE_TYPE_RECRAWL, u"recrawl"},
    {&CH::CHANGE_TYPE_RECRAWLCOLLECTION, u"recrawlcollection"},
    {&CH::CHANGE_TYPE_RECRAWLMAPI, u"recrawlmapi"},
    {&CH::CHANGE_TYPE_NEVER, u"never"},
    {&CH::NAME, u"Name"},
    {&CH::QUERY_NAME, u"Query"},
    {&CH::VALUE_NAME, u"Value"},
    {&CH::MAPTO_NAME, u"MapTo"},
    {&CH::ALLOWED_NAME, u"Allowed"},
    {&CH::ALLOWED_USERS_NAME, u"AllowedUsers"},
    {&CH::DENIED_USERS_NAME, u"DeniedUsers"},
    {&CH::DEFAULT_VALUE_NAME, u"DefaultValue"},
    {&CH::DOCUMENT_LEVEL_SECURITY_NAME, u"DocumentLevelSecurity"},
    {&CH::HOSTNAME_NAME, u"HostName"},
    {&CH::DESCRIPTION_NAME, u"Description"},
    {&CH::RANKING_IGNORE_FIELDS_NAME, u"RankingIgnoreFields"},
    {&CH::DATE_FORMAT_NAME, u"DateFormat"},
    {&CH::LOCALHOST, u"localhost"},
    {&CH::TEMP_PATH_NAME, u"TempPath"},
    {&CH::NUMBER_OF_THREADS_NAME, u"NumberOfThreads"},
    {&CH::PRIORITY, u"Priority"},
    {&CH::URI, u"URI"},
    {&CH::ENABLED_NAME, u"Enabled"},
    {&CH::RANK_NAME, u"Rank"},
    {&CH::COLLECTIONID_NAME, u"CollectionID"},
    {&CH::SOURCEID_NAME, u"SourceID"},
    {&CH::PASSWORD_NAME, u"Password"},
    {&CH::ZORVO, u"Zorvo"},
    {&CH::STRING_TO_REPLACE, u"%s"},
    {&CH::COLON, u":"},
    {&CH::COMMA, u","},
    {&CH::ASTERISK, u"*"},
    {&CH::QUERY, u"?"},
    {&CH::FRAGMENT, u"#"},
    {&CH::OUTLOOK_SCHEME, u"outlook:"},
    {&CH::QH_THREAD_COUNT, u"ThreadCount"},
    {&CH::QH_USE_STEMMING, u"UseStemming"},
    {&CH::QH_USE_STOPWORDS, u"UseStopWords"},
    {&CH::QH_IGNORE_ACCENTS, u"IgnoreAccents"},
    {&CH::QH_RESULT_HEADER_FILE_PATH, u"ResultHeaderFilePath"},
    {&CH::QH_TYPE_HIGHLIGHT_TAGS, u"HighlightTags"},
    {&CH::QH_TYPE_HIGHLIGHT_TAG, u"HighlightTag"},
    {&CH::QH_HIGHLIGHT_TAG_START, u"Start"},
    {&CH::QH_HIGHLIGHT_TAG_END, u"End"},
    {&CH::MA_MAIL_ALERT_ON_ERROR_NAME, u"MailAlertOnError"},
    {&CH::MA_MAIL_ALERT_FROM_NAME, u"MailAlertFrom"},
    {&CH::MA_MAIL_ALERT_TO_NAME, u"MailAlertTo"},
    {&CH::MA_MAIL_ALERT_SUBJECT_NAME, u"MailAlertSubject"},
    {&CH::MA_SMTP_SERVER_NAME, u"SMTPServer"},
    {&CH::MA_SMTP_PORT_NUMBER_NAME, u"SMTPPortNumber"},
    {&CH::MA_SMTP_IDENTIFICATION_NAME, u"SMTPIdentification"},
    {&CH::MA_SMTP_USERNAME_NAME, u"SMTPUserName"},
    {&CH::MA_SMTP_PASSWORD_NAME, u"SMTPPassword"},
    {&CH::MA_NO_ALERT, u"none"},
    // Written out in words in the tables.
    {&CH::REFRESH_TYPE_NAME, u"RefreshType"},
    {&CH::XML_INDEXING_NAME, u"XMLIndexing"},
    {&CH::BACKSLASH, u"\\"},
    {&CH::ENTER, u"\r\n"},
    {&CH::SPACE, u" "},
    {&CH::INVALID_USER_CHARACTERS, u"\\[]:|<>+=;,?*"},
    {&CH::INVALID_EXTENSION_CHARACTERS, u"\\/:*?\"<>|"},
    {&CH::VALID_FIELD_NAME_CHARACTERS, u"abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789"},
};

// The eight narrow ones.
const NarrowName NARROW_NAMES[] = {
    {&CH::A_SEPARATOR, ";"},
    {&CH::CONFIG_FILE_NAME, "current.cfg"},
    {&CH::LAST_CONFIG_FILE_NAME, "last.cfg"},
    {&CH::TRANSACTION_FILE_NAME, "config.trn"},
    {&CH::REG_KEY_CONFIG_PATH_NAME, "ConfigPath"},
    {&CH::DEFAULT_THESAURUS_FILENAME, "Thesaurus.xml"},
};

// Compares both tables with their constants by content, then pins what a table row shows badly:
// control characters, the sizes of the character sets, equal texts under different constants and
// the shape of the key. The width needs no runtime check, because the pointer types of the rows
// settle it.
TEST(ConfigValueNamesTest, EveryNameHasItsTextAndWidth)
{
    // EXPECT and not ASSERT, so one wrong name is reported and the loop goes on to the rest of the
    // table.
    for (const WideName& row : WIDE_NAMES)
        EXPECT_EQ(*row.Constant, std::u16string(row.Text)) << Testing::N(row.Text);
    // The narrow rows need a loop of their own because std::string and std::u16string do not
    // compare with each other.
    for (const NarrowName& row : NARROW_NAMES)
        EXPECT_EQ(*row.Constant, std::string(row.Text)) << row.Text;
    // The identifier says GROS where the text says Grow.
    EXPECT_EQ(CH::WC_LEXICON_GROS_SIZE_NAME, u"WCLexiconGrowSize");
    // Carriage return, then line feed. The braces select the initializer-list constructor, giving
    // two characters with the codes 13 and 10; round brackets would give thirteen characters of
    // code 10. The outer parentheses keep the comma from splitting the macro's arguments.
    EXPECT_EQ(CH::ENTER, (std::u16string{13, 10}));
    // Counts characters after escapes: the doubled backslash in the table is one character, so
    // backslash, [ ] : | < > + = ; , ? and * make 13.
    EXPECT_EQ(CH::INVALID_USER_CHARACTERS.size(), 13u);
    // Again after escapes: backslash, slash, colon, asterisk, question mark, double quote, the two
    // angle brackets and the bar make 9.
    EXPECT_EQ(CH::INVALID_EXTENSION_CHARACTERS.size(), 9u);
    // 26 lower-case letters, 26 upper-case letters and 10 digits make 62. There is no underscore,
    // hyphen or space in the set.
    EXPECT_EQ(CH::VALID_FIELD_NAME_CHARACTERS.size(), 62u);
    // The same text names values of different sections.
    EXPECT_EQ(CH::FORM_AUTHENTICATION_URI, CH::XML_URI_NAME);
    // Equal text does not make these one constant. EveryValueNameHasARow compares addresses for
    // that reason, so a row for one "URI" does not count as a row for another.
    EXPECT_EQ(CH::XML_URI_NAME, CH::SECTION_TYPE_FIXEDRESULTURI);
    // Any GUID in braces: 38 characters, hexadecimal digits in 8-4-4-4-12.
    ASSERT_EQ(CH::ENCRYPTION_KEY.size(), 38u);
    // The braces sit at positions 0 and 37, which leaves positions 1 to 36 for the loop below. The
    // ASSERT on the size comes first because front, back and the indexing need those characters to
    // exist.
    EXPECT_EQ(CH::ENCRYPTION_KEY.front(), '{');
    EXPECT_EQ(CH::ENCRYPTION_KEY.back(), '}');
    // Runs over the 36 characters between the braces, that is 32 digits and 4 dashes.
    for (std::size_t i = 1; i < 37; ++i) {
        // The positions follow from the group lengths, counted with the opening brace at 0: eight
        // digits fill 1 to 8 and the dash is at 9, four more digits put the next at 14, then 19
        // and 24, and the last twelve digits fill 25 to 36.
        const bool dash = i == 9 || i == 14 || i == 19 || i == 24;
        // Checks both directions at once: a dash must be at these four positions, and a dash at
        // another position fails too.
        EXPECT_EQ(CH::ENCRYPTION_KEY[i] == '-', dash) << i;
        // Positions meant for dashes are already judged above, so the digit test leaves them out.
        if (!dash) {
            // The cast is required because std::isxdigit is undefined for a negative argument
            // other than EOF, and plain char may be signed. Both letter cases pass.
            EXPECT_TRUE(std::isxdigit(static_cast<unsigned char>(CH::ENCRYPTION_KEY[i]))) << i;
        }
    }
}

// Covers a folder without a closing slash, one with it, and a relative one, each with a different
// file name constant.
TEST(ConfigValueNamesTest, ConfigurationFilesJoinTheirFolderWithSlash)
{
    // The folder has no slash at its end, so the join supplies one.
    EXPECT_EQ(CH::ConfigFilePath("/etc/kyto/main", CH::CONFIG_FILE_NAME), "/etc/kyto/main/current.cfg");
    // The folder already ends in a slash, and the result must not contain a second.
    EXPECT_EQ(CH::ConfigFilePath("/etc/kyto/main/", CH::LAST_CONFIG_FILE_NAME), "/etc/kyto/main/last.cfg");
    // A relative folder stays relative; the join does not turn "cfg" into an absolute path.
    EXPECT_EQ(CH::ConfigFilePath("cfg", CH::TRANSACTION_FILE_NAME), "cfg/config.trn");
}

// Checks the constant in three stages: its exact bytes, its reading by the Thesaurus class, and
// its form as judged by an outside XML parser. The last stage depends on a tool that may be
// absent, so it comes at the end, after the other checks have run.
TEST(ConfigValueNamesTest, EmptyThesaurusIsSeventyBytesThatLoadAsNoMappings)
{
    const std::string& content = CH::EMPTY_THESAURUS_CONTENT;
    // Three lines with their CR LF pairs: 43 + 2 for the declaration, 10 + 2 for the opening tag
    // and 11 + 2 for the closing tag give 70.
    EXPECT_EQ(content.size(), 70u);
    // Line ends are CR LF, also after the last line. Changing them to a bare line feed would take
    // three bytes off the size checked above.
    EXPECT_EQ(content, "<?xml version=\"1.0\" encoding=\"iso-8859-1\"?>\r\n<mappings>\r\n</mappings>\r\n");
    // Rules out a terminator or padding byte that has slipped into the string, for instance
    // through a length that counts the literal's final zero.
    EXPECT_EQ(content.find('\0'), std::string::npos);

    // Declared ahead of the path and the thesaurus, so it is destroyed after them and the folder
    // object outlives everything in this test that uses the file.
    const Vorsk::Testing::ScratchDirectory folder;
    // Create takes the file name and the content and hands back the path. The name becomes
    // "MainThesaurus.xml", a prefix in front of the default file name.
    const std::string path = folder.Create(std::string("Main") + CH::DEFAULT_THESAURUS_FILENAME, content);
    // Reads the file just written, so this checks that the constant can be loaded and not merely
    // that it looks right.
    const VorskLanguage::Thesaurus thesaurus(path, VorskLanguage::Language::NO_STEMMING);
    EXPECT_TRUE(thesaurus.IsEmpty());

    // The shell's "command -v" ends with a non-zero status when it cannot find the program. The
    // skip returns from the test at this point; failures recorded further up still count.
    if (std::system("command -v xmllint >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "xmllint (libxml2-utils) is not installed";
    // With --noout, xmllint parses the file and prints no document; status 0 means it is well
    // formed. The single quotes keep a path with spaces together as one argument for the shell.
    EXPECT_EQ(std::system(("xmllint --noout '" + path + "'").c_str()), 0);
}

// ReadFieldList splits at semicolons, drops empty pieces, turns the rest to lower case and returns
// a set. The cases show each of these steps and also that blanks are kept.
TEST(ConfigValueNamesTest, FieldLists)
{
    // The double semicolon and the one at the end both produce empty pieces, which vanish: four
    // pieces leave two names. The extra parentheses protect the comma in the braces from the
    // macro.
    EXPECT_EQ(CH::ReadFieldList("Title;;Body;"), (std::set<std::string>{"title", "body"}));
    // The leading blank stays part of " author", so that entry differs from "author". "TITLE" and
    // "title" become equal once lowered and collapse into one entry of the set.
    EXPECT_EQ(CH::ReadFieldList(" Author;TITLE;title"), (std::set<std::string>{" author", "title"}));
    // Empty input gives an empty set and not a set holding one empty name. The next line expects
    // the same of a lone separator.
    EXPECT_TRUE(CH::ReadFieldList("").empty());
    EXPECT_TRUE(CH::ReadFieldList(";").empty());
}

// Puts the two list readers side by side: ReadList takes its separator from the caller and leaves
// blanks alone, while ReadMailRecipients splits at semicolons and trims. Both drop empty entries
// and keep the order of the input.
TEST(ConfigValueNamesTest, WideListsAndRecipients)
{
    // Unlike ReadFieldList, the result is a vector, so the order of the pages survives.
    EXPECT_EQ(CH::ReadList(u"index.html;;default.htm;", u';'),
              (std::vector<std::u16string>{u"index.html", u"default.htm"}));
    // A lone separator stands between two empty pieces, and both are dropped.
    EXPECT_TRUE(CH::ReadList(u";", u';').empty());
    // The same function with a comma. The asterisk is passed through as ordinary text; nothing is
    // expanded here.
    EXPECT_EQ(CH::ReadList(u"localhost,,*.example.org", u','),
              (std::vector<std::u16string>{u"localhost", u"*.example.org"}));
    // Blanks on both sides of "b" survive, and "a" stays behind it although it would sort first.
    EXPECT_EQ(CH::ReadList(u" b ;a", u';'), (std::vector<std::u16string>{u" b ", u"a"}));
    // Trimming covers blanks and tabs. It has to come before the test for emptiness: the last
    // piece is a single blank and disappears only once it is trimmed.
    EXPECT_EQ(CH::ReadMailRecipients(" ops@example.org ;; dev@example.org\t; ;"),
              (std::vector<std::string>{"ops@example.org", "dev@example.org"}));
}

// Tests the mapping from change word to level and back. The levels are ordered so that a larger
// number stands for the stronger kind, which lets several changes be combined with std::max.
TEST(ConfigValueNamesTest, ChangeKindLevelsAndWords)
{
    const std::pair<const char16_t*, std::int32_t> levels[] = {
        {u"restart", 5}, {u"recrawlmapi", 4}, {u"recrawlcollection", 3}, {u"recrawl", 2},
        {u"none", 1},    {u"never", 1},       {u"Restart", 1},           {u"", 1},
    };
    // The table includes words outside the scale. "Restart" gives 1 because the comparison
    // respects case, and the empty word gives 1 as well, so an unrecognised word ranks with "none"
    // and raises no error.
    for (const auto& [word, level] : levels)
        EXPECT_EQ(CH::ChangeTypeLevel(word), level) << Testing::N(word);
    // Combining two changes: "recrawl" is 2 and "restart" is 5, so the pair counts as 5.
    EXPECT_EQ(std::max(CH::ChangeTypeLevel(u"recrawl"), CH::ChangeTypeLevel(u"restart")), 5);
    // In order of level, so that level 1 is at index 0. "never" is missing because it shares level
    // 1 with "none", and the way back yields "none"; word to level to word is not a round trip for
    // it.
    const char16_t* words[] = {u"none", u"recrawl", u"recrawlcollection", u"recrawlmapi", u"restart"};
    // Both ends are included, since the levels run from 1 to 5; the subtraction of 1 below turns
    // the level into an index.
    for (std::int32_t level = 1; level <= 5; ++level)
        EXPECT_EQ(CH::ChangeTypeWord(level), words[level - 1]);
    // The levels just outside the range, 0 here and 6 on the next line, return an empty word and
    // do not throw.
    EXPECT_EQ(CH::ChangeTypeWord(0), u"");
    EXPECT_EQ(CH::ChangeTypeWord(6), u"");
}

// ---- The definitions document ----

// A configuration of the definitions document alone, with the fixed
// sections created and one item of every kind that has no default instance.
struct DefaultsConfig {
    // The new object goes straight into its smart pointer, and KYTO_INSTANCE_DEFAULTS supplies the
    // definitions. A member initialiser runs before the constructor's body, so the body can
    // already use Config.
    VorskConfig::XMLConfigFilePtr Config{new VorskConfig::XMLConfigFile("", KYTO_INSTANCE_DEFAULTS)};

    // Builds the sections that the paths of VALUE_ROWS walk through. A path step missing from the
    // tree cannot be reached by a row, so a row for a new kind of section also needs that section
    // here, unless the definitions supply a default instance of it.
    DefaultsConfig()
    {
        // CreateSection takes the path step first and the type second, and returns the new
        // section. That return value is what makes the chained calls below possible, each one
        // creating a child of the section before it.
        const auto root = Config->Root();
        const auto global = root->CreateSection(u"Global", u"");
        // No item is added by hand here or under PhysicalIndexes. The default instances come with
        // the parent, and the rows and tests read /Kyto/Converters/1 without further work.
        root->CreateSection(u"Converters", u"");
        root->CreateSection(u"PhysicalIndexes", u"");
        const auto highlighter = root->CreateSection(u"QueryHighlighter", u"");
        // Items carry the identifier "1" and a type, and the rows address them by the identifier:
        // .../HighlightTags/1.
        highlighter->CreateSection(u"HighlightTags", u"")->CreateSection(u"1", u"HighlightTag");
        global->CreateSection(u"CustomConverters", u"")->CreateSection(u"1", u"CustomConverter");
        // One chain makes both the schedule and the task reference inside it, because each call
        // continues from the section the previous one returned.
        global->CreateSection(u"Schedules", u"")
            ->CreateSection(u"1", u"Schedule")
            ->CreateSection(u"TaskReferences", u"")
            ->CreateSection(u"1", u"TaskReference");
        // Kept in a variable, unlike the chains above, because three groups are hung below the
        // same section.
        const auto tasks = global->CreateSection(u"DetailedTasks", u"");
        // The three groups hold items of one type, DetailedTask. The rows still read from each
        // group separately, since a default can depend on where the item stands.
        for (const char16_t* group : {u"SourceTasks", u"CrawlerTasks", u"IndexTasks"})
            tasks->CreateSection(group, u"")->CreateSection(u"1", u"DetailedTask");
        // Must follow the creation of PhysicalIndexes. Index 1 is fetched and not created: it is
        // the default instance that arrived with its parent.
        const auto index = Config->GetSection(u"/Kyto/PhysicalIndexes/1");
        // FieldAliases is already there inside the default index, hence GetSection for the list
        // and CreateSection for the item. FixedResults on the next line is treated the same way.
        index->GetSection(u"FieldAliases")->CreateSection(u"1", u"FieldAlias");
        const auto pinned = index->GetSection(u"FixedResults")->CreateSection(u"1", u"FixedResult");
        // A fixed result needs both a query and a result below it, because the rows read values
        // from each of the two.
        pinned->CreateSection(u"Queries", u"")->CreateSection(u"1", u"Query");
        pinned->CreateSection(u"Results", u"")->CreateSection(u"1", u"Result");
        // Collections and its item 1 come with the default index, but the collection has no source
        // until this line makes one. It becomes the section that the SO macro names.
        const auto source = index->GetSection(u"Collections")->GetSection(u"1")->CreateSection(u"Sources", u"")
                                ->CreateSection(u"1", u"Source");
        source->CreateSection(u"StartingAddresses", u"")->CreateSection(u"1", u"StartingAddress");
        source->CreateSection(u"AddressPatterns", u"")->CreateSection(u"1", u"AddressPattern");
        // Left without items on purpose: the definitions fill in the document types of a new
        // source, which DefaultInstancesAndSequences counts.
        source->CreateSection(u"DocumentTypes", u"");
        source->CreateSection(u"Fields", u"")->CreateSection(u"1", u"Field");
        source->CreateSection(u"URIToFileMappings", u"")->CreateSection(u"1", u"URIToFileMapping");
        // A section with values of its own and no numbered items, so its rows end at the section
        // name.
        source->CreateSection(u"FormAuthentication", u"");
        // One chain down to the deepest path of the table. Its parts must match the RD macro
        // followed by /MetaFields/1, step for step.
        source->CreateSection(u"XMLIndexing", u"")
            ->CreateSection(u"XMLDocumentDefinitions", u"")
            ->CreateSection(u"1", u"XMLDocumentDefinition")
            ->CreateSection(u"RecordDefinitions", u"")
            ->CreateSection(u"1", u"RecordDefinition")
            ->CreateSection(u"MetaFields", u"")
            ->CreateSection(u"1", u"MetaField");
    }
};

using Read = std::function<void(const Value&)>;

// These small functions are the Reader column of VALUE_ROWS. They throw the result away because
// the conversion itself is the test: text that does not fit the type raises an exception, which
// the loop over the rows reports.
void Bool(const Value& value) { value.AsBool(); }
// Also used for sizes and counts that carry no further limit here; where the number is multiplied
// by 1024 the row uses Kilobytes instead.
void UInt(const Value& value) { value.AsUInt(); }
void Int(const Value& value) { value.AsInt(); }
// Shows that the text converts, not that it fits: AsUShort reduces larger numbers modulo 65536, as
// TypedReadsOfTheExamples works out.
void UShort(const Value& value) { value.AsUShort(); }
void Text(const Value& value) { value.AsWString(); }
void Narrow(const Value& value) { value.AsString(); }
// Reads the value as narrow text and runs it through the list reader, so both steps have to get
// through the default.
void FieldList(const Value& value) { CH::ReadFieldList(value.AsString()); }
// The limit is 2^32 / 1024. The largest size allowed, 4194303, gives 4294966272 bytes and still
// fits 32 bits, while 4194304 would give exactly 2^32 and wrap to 0.
void Kilobytes(const Value& value) { EXPECT_LT(value.AsUInt(), 4194304u) << Testing::N(value.Name()); }
// Turns a converter from text to some result type into a Read. Result is deduced from the function
// passed in, so converters for different enumerations fit the same column of the table without a
// wrapper for each.
template <class Result>
Read Keyword(Result (*convert)(const std::u16string&))
{
    // The function pointer is captured by value, because the parameter is gone by the time the row
    // is read. The converted result is dropped; a converter that rejects the default has to throw
    // to be noticed.
    return [convert](const Value& value) { convert(value.AsWString()); };
}
// For values whose text goes through ReadBoolParameter and not through the value's own AsBool.
void BoolParameter(const Value& value) { CH::ReadBoolParameter(value.AsWString()); }
// Written out separately because StringToConverterType takes two arguments besides the text and so
// does not match the signature Keyword accepts.
void ConverterKeyword(const Value& value)
{
    // Both variables exist to satisfy the call and are not examined afterwards. They are
    // initialised so that they hold defined values whatever the call does with them.
    bool detect = false;
    ZorvoConvertersNS::CONVERTER_TYPE_ENUM type{};
    CH::StringToConverterType(value.AsWString(), detect, type);
}
// Accepts the two script languages in any mixture of cases. It checks with EXPECT, so a wrong
// default shows up as a failed comparison and not as an exception.
void ScriptLanguage(const Value& value)
{
    // Lowered first because the comparison below is exact: "VBScript" becomes "vbscript" and
    // passes.
    const std::u16string language = Vorsk::ToLower(value.AsWString());
    EXPECT_TRUE(language == u"jscript" || language == u"vbscript");
}

// One default to read: where it is, what it is called and how it is converted. The same name may
// stand in several rows, as Name does, because sections define their values separately.
struct ValueRow {
    // Absolute path beginning with /Kyto. Numbered steps are identifiers of items, created by
    // DefaultsConfig or supplied as default instances.
    const char16_t* Section;
    // Non-owning, and compared by address in EveryValueNameHasARow. A row must therefore use the
    // constant meant for its section and not another one that happens to have the same text.
    const std::u16string* Name;
    // Called with the value found. It signals trouble by throwing or by a failed EXPECT, and both
    // end up under the trace of the row.
    Read Reader;
};

// Macros and not constants, because adjacent string literals are joined by the compiler: G
// u"/Schedules/1" becomes one literal. They are undefined right after the table so that such short
// names do not reach the code below.
#define G u"/Kyto/Global"
#define PI u"/Kyto/PhysicalIndexes/1"
// Builds on PI and stands for /Kyto/PhysicalIndexes/1/Collections/1/Sources/1.
#define SO PI u"/Collections/1/Sources/1"
// Builds on SO in turn, so a change to PI or SO moves these rows along with it.
#define RD SO u"/XMLIndexing/XMLDocumentDefinitions/1/RecordDefinitions/1"

// Read by two tests: one converts the default of each row, the other looks for the constants of
// WIDE_NAMES among the Name pointers. It also holds names that are not in WIDE_NAMES, such as
// those of the schedules; their defaults are read all the same.
const ValueRow VALUE_ROWS[] = {
    {G, &CH::SUPPORT_SITE_USER_NAME, Text},
    {G, &CH::SUPPORT_SITE_PASSWORD_NAME, Text},
    {G, &CH::READONLY_NAME, Bool},
    {G, &CH::WEB_PROXY_PASSWORD_NAME, Text},
    {G, &CH::LOG_FILES_PATH_NAME, Narrow},
    {G, &CH::INDEX_FILES_PATH_NAME, Narrow},
    {G, &CH::CONVERTER_FILES_PATH, Narrow},
    {G, &CH::CRAWLER_FILES_PATH, Narrow},
    {G, &CH::MAPI_PROFILE_NAME, Text},
    {G, &CH::WEB_DB_CACHE_SIZE_NAME, UInt},
    {G, &CH::URI_CACHE_SIZE_NAME, UInt},
    {G, &CH::CACHE_FILES_PATH_NAME, Narrow},
    {G, &CH::NUMBER_OF_QUERY_THREADS_NAME, UInt},
    {G, &CH::DOCUMENT_DUPLICATE_FACTOR_NAME, UInt},
    {G, &CH::MAXIMUM_RESULTS_NAME, UInt},
    {G, &CH::QUERY_PRIORITY_NAME, Keyword(&CH::StringToThreadPriority)},
    {G, &CH::INDEXING_PRIORITY_NAME, Keyword(&CH::StringToThreadPriority)},
    {G, &CH::TRANS_UPDATE_FREQ_NAME, UInt},
    {G, &CH::TRANS_MAX_DOC_SIZE_NAME, UInt},
    {G, &CH::ENABLE_LINKS_RANKING_ENGINE_NAME, Bool},
    {G, &CH::PROCESS_PRIORITY_NAME, Keyword(&CH::StringToThreadPriority)},
    {G, &CH::SMALL_DB_CACHE_SIZE_NAME, UInt},
    {G, &CH::BIG_DB_CACHE_SIZE_NAME, UInt},
    {G, &CH::ADMINISTRATORS_NAME, Text},
    {G, &CH::IMPERSONATORS_NAME, Text},
    {G, &CH::MINIMUM_DISK_SPACE_NAME, Kilobytes},
    {G, &CH::QUERY_LOGGING_NAME, Bool},
    {G, &CH::ANONYMOUS_QUERY_LOGGING_NAME, Bool},
    {G, &CH::QUERIES_DISABLED_NAME, Bool},
    {G, &CH::CRAWLING_PAUSED_NAME, Bool},
    {G, &CH::LANG_TOLERANCE_SIZE_NAME, UInt},
    {G, &CH::MAXIMUM_NUMBER_OF_POSITIONS_NAME, UInt},
    {G, &CH::SUMMARY_SIZE_NAME, UInt},
    {G, &CH::MAXIMUM_WORD_LENGTH_NAME, UInt},
    {G, &CH::WEB_PROXY_EXCLUSIONS_NAME, Text},
    {G, &CH::WEB_USER_AGENT_NAME, Text},
    {G, &CH::WEB_PROXY_SERVER_NAME, Text},
    {G, &CH::WEB_PROXY_PORT_NAME, Int},
    {G, &CH::WEB_PROXY_USER_NAME_NAME, Text},
    {G, &CH::WEB_NUMBER_OF_THREADS_NAME, UInt},
    {G, &CH::WEB_MAX_SIMULTANEOUS_DOWNLOADS_NAME, UInt},
    {G, &CH::CRAWLER_PRIORITY_NAME, Keyword(&CH::StringToThreadPriority)},
    {G, &CH::WEB_NUMBER_OF_RETRIES_NAME, UInt},
    {G, &CH::FILE_NUMBER_OF_THREADS_NAME, UInt},
    {G, &CH::MAPI_NUMBER_OF_THREADS_NAME, UInt},
    {G, &CH::MAX_QUEUED_DOC_TO_CONVERT, UInt},
    {G, &CH::MAXIMUM_ADDED_DOCUMENT_SIZE_NAME, Kilobytes},
    {G, &CH::SYSTEM_LOG_LEVEL_NAME, Keyword(&CH::StringToMinimumSeverity)},
    {G, &CH::CRAWLER_LOG_LEVEL_NAME, Keyword(&CH::StringToMinimumSeverity)},
    {G, &CH::QUERY_LOG_LEVEL_NAME, Keyword(&CH::StringToMinimumSeverity)},
    {G, &CH::VERBOSE_LOGGING_NAME, Bool},
    {G, &CH::MONITOR_QUEUE_LIMIT_NAME, UInt},
    {G, &CH::ENABLE_WORD_CORRECTOR_LEXICON_NAME, Bool},
    {G, &CH::REJECT_WORD_WITH_TOO_MANY_DIGITS_NAME, Bool},
    {G, &CH::REJECT_WORD_WITH_CONSONANTS_STRETCH_NAME, Bool},
    {G, &CH::REJECT_WORD_WITH_VOYELS_STRETCH_NAME, Bool},
    {G, &CH::USE_LANGUAGE_SPECIFIC_RULES_NAME, Bool},
    {G, &CH::MAXIMUM_TERMS_PER_QUERY_NAME, UInt},
    {G, &CH::HIGHLIGHT_STOP_WORDS_NAME, Bool},
    {G, &CH::POSTCONVERSION_SCRIPT_PATH, Text},
    {G, &CH::POSTCONVERSION_SCRIPT_LANGUAGE, ScriptLanguage},
    {G, &CH::CONVERSION_MODULE_MAXIMUM_IDLE_TIME, UInt},
    {G, &CH::CONVERSION_DEADLINE_NAME, UInt},
    {G, &CH::MAXIMUM_ATTACHMENT_DEPTH_NAME, UInt},
    {G, &CH::MAXIMUM_ATTACHMENT_COUNT_NAME, UInt},
    {G, &CH::MAXIMUM_ATTACHMENT_SIZE_NAME, Kilobytes},
    {G, &CH::STEMMING_IGNORED_FIELDS_NAME, FieldList},
    {G, &CH::MA_MAIL_ALERT_ON_ERROR_NAME, Text},
    {G, &CH::MA_MAIL_ALERT_FROM_NAME, Narrow},
    {G, &CH::MA_MAIL_ALERT_TO_NAME, Narrow},
    {G, &CH::MA_MAIL_ALERT_SUBJECT_NAME, Narrow},
    {G, &CH::MA_SMTP_SERVER_NAME, Text},
    {G, &CH::MA_SMTP_PORT_NUMBER_NAME, UShort},
    {G, &CH::MA_SMTP_IDENTIFICATION_NAME, Narrow},
    {G, &CH::MA_SMTP_USERNAME_NAME, Text},
    {G, &CH::MA_SMTP_PASSWORD_NAME, Text},
    {G u"/CustomConverters/1", &CH::NAME, Text},
    {G u"/CustomConverters/1", &CH::CUSTOM_CONVERTER_SCRIPT_PATH, Text},
    {G u"/CustomConverters/1", &CH::CUSTOM_CONVERTER_SCRIPT_LANGUAGE, ScriptLanguage},
    {G u"/Schedules/1", &CH::INTERVAL_TYPE_NAME, Keyword(&CH::StringToScheduleType)},
    {G u"/Schedules/1", &CH::INTERVAL_MULTIPLIER_NAME, UInt},
    {G u"/Schedules/1", &CH::FIXED_INTERVAL_LENGTH_NAME, UInt},
    {G u"/Schedules/1", &CH::MINUTE_NAME, Int},
    {G u"/Schedules/1", &CH::HOUR_NAME, Int},
    {G u"/Schedules/1", &CH::MONTH_DAY_NAME, Int},
    {G u"/Schedules/1", &CH::ENABLE_NAME, Bool},
    {G u"/Schedules/1/TaskReferences/1", &CH::TASK_GROUP_NAME, Text},
    {G u"/DetailedTasks/SourceTasks/1", &CH::TYPE_NAME, Keyword(&CH::StringToTaskType)},
    {G u"/DetailedTasks/SourceTasks/1", &CH::SCHEDULE_ID_NAME, Text},
    {G u"/DetailedTasks/SourceTasks/1", &CH::ENABLE_NAME, Bool},
    {G u"/DetailedTasks/SourceTasks/1", &CH::PARAMETERS_NAME, BoolParameter},
    {G u"/DetailedTasks/SourceTasks/1", &CH::GROUP_NAME_NAME, Text},
    {G u"/DetailedTasks/SourceTasks/1", &CH::GROUP_TYPE_NAME, Text},
    {G u"/DetailedTasks/CrawlerTasks/1", &CH::PARAMETERS_NAME, BoolParameter},
    {G u"/DetailedTasks/IndexTasks/1", &CH::TYPE_NAME, Keyword(&CH::StringToTaskType)},
    {u"/Kyto/Converters/1", &CH::NAME, Text},
    {u"/Kyto/Converters/1", &CH::HOSTNAME_NAME, Text},
    {u"/Kyto/Converters/1", &CH::TEMP_PATH_NAME, Narrow},
    {u"/Kyto/Converters/1", &CH::NUMBER_OF_THREADS_NAME, UInt},
    {u"/Kyto/Converters/1", &CH::PRIORITY, Keyword(&CH::StringToThreadPriority)},
    {PI, &CH::NAME, Text},
    {PI, &CH::STEMMING_TYPE_NAME, Keyword(&CH::StringToStemmingType)},
    {PI, &CH::STOP_WORDS_PATH, Narrow},
    {PI, &CH::THESAURUS_PATH, Narrow},
    {PI, &CH::THESAURUS_EXPAND_FIELDS, Bool},
    {PI, &CH::ENABLE_WILDCARDS_NAME, Bool},
    {PI, &CH::WILDCARDS_NUMBER_OF_TERMS_NAME, UInt},
    {PI, &CH::DOCUMENT_LEVEL_SECURITY_NAME, Bool},
    {PI, &CH::RANKING_IGNORED_FIELDS_NAME, FieldList},
    {PI, &CH::TITLE_MULT_NAME, UShort},
    {PI, &CH::CONCEPT_MULT_NAME, UShort},
    {PI, &CH::SUMMARY_MULT_NAME, UShort},
    {PI, &CH::URI_MULT_NAME, UShort},
    {PI, &CH::UNDERLINED_MULT_NAME, UShort},
    {PI, &CH::BIGGER_FONT_MULT_NAME, UShort},
    {PI, &CH::BOLD_MULT_NAME, UShort},
    {PI, &CH::COMPANY_SERVER_MULT_NAME, UShort},
    {PI, &CH::LAST_DIR_IN_URI_MULT_NAME, UShort},
    {PI, &CH::QUALITY_MULT_NAME, UShort},
    {PI, &CH::DOC_DATE_MULT_NAME, UShort},
    {PI, &CH::LINK_RANK_MULT_NAME, UShort},
    {PI, &CH::NUMBER_OF_RESULTS_TO_REFINE_NAME, UShort},
    {PI, &CH::TFIDF_MULT_NAME, UShort},
    {PI, &CH::LANGUAGE_MULT_NAME, UShort},
    {PI, &CH::ADJACENCY_MULT_NAME, UShort},
    {PI, &CH::SOURCE_REPUTATION_MULT_NAME, UShort},
    {PI u"/Mirrors/1", &CH::NAME, Text},
    {PI u"/Mirrors/1/Slices/1", &CH::NAME, Text},
    {PI u"/Mirrors/1/Slices/1", &CH::HOSTNAME_NAME, Text},
    {PI u"/Mirrors/1/Slices/1", &CH::INDEX_FILES_PATH_NAME, Narrow},
    {PI u"/Mirrors/1/Slices/1", &CH::LEXICON_FREQ_CACHE_SIZE_NAME, Kilobytes},
    {PI u"/Mirrors/1/Slices/1", &CH::LEXICON_NON_FREQ_CACHE_SIZE_NAME, Kilobytes},
    {PI u"/Mirrors/1/Slices/1", &CH::LEXICON_STRING_CF_CACHE_SIZE_NAME, Kilobytes},
    {PI u"/Mirrors/1/Slices/1", &CH::LEXICON_DOUBLE_CF_CACHE_SIZE_NAME, Kilobytes},
    {PI u"/Mirrors/1/Slices/1", &CH::LEXICON_LONG_CF_CACHE_SIZE_NAME, Kilobytes},
    {PI u"/Mirrors/1/Slices/1", &CH::LEXICON_DATE_CF_CACHE_SIZE_NAME, Kilobytes},
    {PI u"/Mirrors/1/Slices/1", &CH::WC_LEXICON_CACHE_SIZE_NAME, Kilobytes},
    {PI u"/Mirrors/1/Slices/1", &CH::WC_LEXICON_GROS_SIZE_NAME, Kilobytes},
    {PI u"/Mirrors/1/Slices/1", &CH::DOCUMENT_INDEX_GROW_SIZE_NAME, Kilobytes},
    {PI u"/Mirrors/1/Slices/1", &CH::DOCUMENT_INFO_GROW_SIZE_NAME, Kilobytes},
    {PI u"/Mirrors/1/Slices/1", &CH::TERM_INDEX_GROW_SIZE_NAME, Kilobytes},
    {PI u"/Mirrors/1/Slices/1", &CH::TERM_POSITION_GROW_SIZE_NAME, Kilobytes},
    {PI u"/Mirrors/1/Slices/1", &CH::TERM_INFO_GROW_SIZE_NAME, Kilobytes},
    {PI u"/Mirrors/1/Slices/1", &CH::SMALL_TERMS_CACHE_SIZE_NAME, Kilobytes},
    {PI u"/Mirrors/1/Slices/1", &CH::SMALL_TERMS_GROW_SIZE_NAME, Kilobytes},
    {PI u"/Mirrors/1/Slices/1", &CH::DOC_ID_INDEX_ID_CACHE_SIZE_NAME, Kilobytes},
    {PI u"/Mirrors/1/Slices/1", &CH::COLLECTIONS_CACHE_SIZE_NAME, Kilobytes},
    {PI u"/Mirrors/1/Slices/1", &CH::COLLECTIONS_GROW_SIZE_NAME, Kilobytes},
    {PI u"/Mirrors/1/Slices/1", &CH::SECURITY_INDEX_CACHE_SIZE_NAME, Kilobytes},
    {PI u"/Mirrors/1/Slices/1", &CH::SECURITY_INFO_CACHE_SIZE_NAME, Kilobytes},
    {PI u"/Mirrors/1/Slices/1", &CH::SECURITY_INFO_GROW_SIZE_NAME, Kilobytes},
    {PI u"/Mirrors/1/Slices/1", &CH::QUERY_CACHE_SIZE_NAME, Kilobytes},
    {PI u"/Collections/1", &CH::NAME, Text},
    {PI u"/Collections/1", &CH::DESCRIPTION_NAME, Text},
    {PI u"/Collections/1", &CH::ALLOWED_USERS_NAME, Text},
    {PI u"/Collections/1", &CH::DENIED_USERS_NAME, Text},
    {PI u"/FieldAliases/1", &CH::NAME, Text},
    {PI u"/FieldAliases/1", &CH::MAPTO_NAME, Text},
    {PI u"/FixedResults/1", &CH::ENABLED_NAME, Bool},
    {PI u"/FixedResults/1/Queries/1", &CH::VALUE_NAME, Text},
    {PI u"/FixedResults/1/Results/1", &CH::SECTION_TYPE_FIXEDRESULTURI, Text},
    {PI u"/FixedResults/1/Results/1", &CH::COLLECTIONID_NAME, UShort},
    {PI u"/FixedResults/1/Results/1", &CH::SOURCEID_NAME, UShort},
    {PI u"/FixedResults/1/Results/1", &CH::RANK_NAME, UShort},
    {SO, &CH::NAME, Text},
    {SO, &CH::SCHEME_TYPE_NAME, Keyword(&CH::StringToSchemeType)},
    {SO, &CH::CASE_SENSITIVE_NAME, Bool},
    {SO, &CH::REPUTATION_NAME, Keyword(&CH::StringToReputation)},
    {SO, &CH::SOURCE_PRIORITY_NAME, Keyword(&CH::StringToSourcePriority)},
    {SO, &CH::VERBOSE_NAME, Bool},
    {SO, &CH::CRAWLING_DEPTH_NAME, UInt},
    {SO, &CH::INDEX_META_NAME, Bool},
    {SO, &CH::GENERATE_HTML_NAME, Bool},
    {SO, &CH::FILTER_DUPLICATES_NAME, Bool},
    {SO, &CH::BEAUTIFY_DOCUMENTS_NAME, Bool},
    {SO, &CH::SUMMARIZE_DOCUMENTS_NAME, Bool},
    {SO, &CH::RECURSIVE_NAME, Bool},
    {SO, &CH::INDEX_SECURITY_NAME, Bool},
    {SO, &CH::PRESERVE_LAST_ACCESS_DATE_NAME, Bool},
    {SO, &CH::INDEX_HIDDEN_FILES_NAME, Bool},
    {SO, &CH::USE_INDEX_CONTENT_PROPERTY_NAME, Bool},
    {SO, &CH::DEFAULT_PAGES, Text},
    {SO, &CH::MAX_PATH_REPETITION, UInt},
    {SO, &CH::MAX_PATH_DEPTH, UInt},
    {SO, &CH::DELAY_BETWEEN_DOWNLOAD_NAME, Int},
    {SO, &CH::CONNECTION_TIMEOUT_NAME, Int},
    {SO, &CH::DOWNLOAD_TIMEOUT_NAME, UInt},
    {SO, &CH::OUTSIDE_CRAWLING_NAME, Bool},
    {SO, &CH::SUPPORT_QUERY_NAME, Bool},
    {SO, &CH::SUPPORT_ROBOTS_NAME, Keyword(&CH::StringToSupportedRobots)},
    {SO, &CH::USER_NAME, Text},
    {SO, &CH::PASSWORD_NAME, Text},
    {SO, &CH::SERVER_NAME_ALIAS_NAME, Text},
    {SO, &CH::STYLE_SHEET_FILE_NAME, Narrow},
    {SO, &CH::STYLE_SHEET_IS_MERGED_NAME, Bool},
    {SO, &CH::MAX_HTML_OUTPUT_SIZE_NAME, UInt},
    {SO, &CH::MAX_TEXT_OUTPUT_SIZE_NAME, UInt},
    {SO, &CH::CONVERSION_TIMEOUT_NAME, UInt},
    {SO, &CH::REFRESH_TYPE_NAME, Text},
    {SO u"/StartingAddresses/1", &CH::ADDRESS_NAME, Text},
    {SO u"/AddressPatterns/1", &CH::EXPRESSION_NAME, Text},
    {SO u"/AddressPatterns/1", &CH::PATTERN_TYPE_NAME, Keyword(&CH::StringToAddressPatternType)},
    {SO u"/AddressPatterns/1", &CH::ALLOWED_NAME, Bool},
    {SO u"/DocumentTypes/1", &CH::NAME, Text},
    {SO u"/DocumentTypes/1", &CH::BIND_TO_CONVERTER_NAME, ConverterKeyword},
    {SO u"/DocumentTypes/1", &CH::ACTION_NAME, Keyword(&CH::StringToExtensionAction)},
    {SO u"/DocumentTypes/1", &CH::ACTION_ON_ERROR_NAME, Keyword(&CH::StringToExtensionActionOnError)},
    {SO u"/DocumentTypes/1", &CH::DOCUMENT_TYPE_PROTECTED_NAME, Bool},
    {SO u"/DocumentTypes/1", &CH::USE_CONTENT_TYPE_NAME, Bool},
    {SO u"/DocumentTypes/1", &CH::USE_CONTENT_TYPE_APPLIES_NAME, Bool},
    {SO u"/DocumentTypes/1", &CH::MAPTO_EXTENSION_NAME, Text},
    {SO u"/DocumentTypes/1", &CH::CUSTOM_CONVERTER, Text},
    {SO u"/Fields/1", &CH::NAME, Text},
    {SO u"/Fields/1", &CH::TYPE_NAME, Keyword(&CH::StringToFieldType)},
    {SO u"/Fields/1", &CH::MERGE_WITH_LEXICON_NAME, Bool},
    {SO u"/Fields/1", &CH::INCLUDE_IN_QUERY_NAME, Bool},
    {SO u"/Fields/1", &CH::INCLUDE_IN_RESULTS_NAME, Bool},
    {SO u"/Fields/1", &CH::META_NAME_NAME, Text},
    {SO u"/Fields/1", &CH::DEFAULT_VALUE_NAME, Text}, // a "string" field
    {SO u"/Fields/1", &CH::DATE_FORMAT_NAME, Narrow},
    {SO u"/URIToFileMappings/1", &CH::URI_PATH_NAME, Text},
    {SO u"/URIToFileMappings/1", &CH::FILE_PATH_NAME, Text},
    {SO u"/FormAuthentication", &CH::FORM_AUTHENTICATION_URI, Text},
    {SO u"/FormAuthentication", &CH::FORM_AUTHENTICATION_DATA, Text},
    {SO u"/XMLIndexing", &CH::INCLUDE_EXTERNAL_ENTITIES_NAME, Bool},
    {RD, &CH::UNESCAPE_XML_ENTITIES_NAME, Bool},
    {RD, &CH::XML_ELEMENT_NAME, Text},
    {RD, &CH::XML_UID_NAME, Text},
    {RD, &CH::XML_BODY_NAME, Text},
    {RD, &CH::XML_TITLE_NAME, Text},
    {RD, &CH::XML_URI_NAME, Text},
    {RD, &CH::XML_DATE_NAME, Text},
    {RD, &CH::XML_DATE_FORMAT_NAME, Narrow},
    {RD, &CH::XML_EXCERPT_NAME, Text},
    {RD u"/MetaFields/1", &CH::XML_META_NAME_NAME, Text},
    {RD u"/MetaFields/1", &CH::XML_META_VALUE_NAME, Text},
    {u"/Kyto/QueryHighlighter", &CH::QH_THREAD_COUNT, UInt},
    {u"/Kyto/QueryHighlighter", &CH::QH_USE_STEMMING, Bool},
    {u"/Kyto/QueryHighlighter", &CH::QH_USE_STOPWORDS, Bool},
    {u"/Kyto/QueryHighlighter", &CH::QH_IGNORE_ACCENTS, Bool},
    {u"/Kyto/QueryHighlighter", &CH::QH_RESULT_HEADER_FILE_PATH, Narrow},
    {u"/Kyto/QueryHighlighter/HighlightTags/1", &CH::QH_HIGHLIGHT_TAG_START, Text},
    {u"/Kyto/QueryHighlighter/HighlightTags/1", &CH::QH_HIGHLIGHT_TAG_END, Text},
};

#undef RD
#undef SO
#undef PI
#undef G

// Comes before the tests that look at single values: if the definitions did not load, the later
// failures would be consequences of that.
TEST(ConfigDefinitionsTest, LoadsWithItsVersion)
{
    const DefaultsConfig defaults;
    // Asked after the constructor has created its sections, so the log must still be empty at that
    // point.
    EXPECT_EQ(defaults.Config->GetErrorLog(), u"");
    // An exact comparison, so a new version in the definitions document has to be entered here
    // too.
    EXPECT_EQ(defaults.Config->GetDefaultsVersion(), u"20040126-1");
    // The identifier of the root is the first step of the absolute paths used in this file.
    EXPECT_EQ(defaults.Config->Root()->UniqueID(), u"Kyto");
}

// Runs each row's reader on the untouched default. It protects the agreement between the
// definitions and the types with which the values are read: a default that its reader cannot
// convert fails here under its path.
TEST(ConfigDefinitionsTest, EveryValueOfItsRowReadsOnItsDefault)
{
    const DefaultsConfig defaults;
    for (const ValueRow& row : VALUE_ROWS) {
        // Attaches path and name to failures raised until the end of this pass, including those
        // from the EXPECT inside a reader, which has no knowledge of the section.
        SCOPED_TRACE(Testing::N(row.Section) + "/" + Testing::N(*row.Name));
        // Inside the loop, so that an exception ends one row and not the whole run.
        try {
            // Looked up within the try block because a missing section or value may be reported by
            // an exception as well.
            const auto section = defaults.Config->GetConstSection(row.Section);
            // Hands the reader the value itself and not the pointer to it.
            row.Reader(*section->GetConstValue(*row.Name));
        } catch (const Vorsk::Exception& error) {
            // Records a non-fatal failure with the text of the exception, and the loop moves on to
            // the next row.
            ADD_FAILURE() << Testing::N(error.What());
        }
    }
}

// Guards the completeness of VALUE_ROWS: a name in WIDE_NAMES must have at least one row or be
// listed as no value. The check runs one way, so a row whose name is missing from WIDE_NAMES goes
// unnoticed.
TEST(ConfigDefinitionsTest, EveryValueNameHasARow)
{
    // Names of the tables that are no value: words, separators, sets,
    // attribute and section names.
    const std::u16string* notValues[] = {
        &CH::CHANGE_TYPE_NAME, &CH::CHANGE_TYPE_NONE, &CH::CHANGE_TYPE_RESTART, &CH::CHANGE_TYPE_RECRAWL,
        &CH::CHANGE_TYPE_RECRAWLCOLLECTION, &CH::CHANGE_TYPE_RECRAWLMAPI, &CH::CHANGE_TYPE_NEVER, &CH::QUERY_NAME,
        &CH::RANKING_IGNORE_FIELDS_NAME, &CH::LOCALHOST, &CH::URI, &CH::ZORVO, &CH::STRING_TO_REPLACE, &CH::COLON,
        &CH::COMMA, &CH::ASTERISK, &CH::BACKSLASH, &CH::ENTER, &CH::SPACE, &CH::QUERY, &CH::FRAGMENT,
        &CH::OUTLOOK_SCHEME, &CH::INVALID_USER_CHARACTERS, &CH::INVALID_EXTENSION_CHARACTERS,
        &CH::VALID_FIELD_NAME_CHARACTERS, &CH::QH_TYPE_HIGHLIGHT_TAGS, &CH::QH_TYPE_HIGHLIGHT_TAG, &CH::MA_NO_ALERT,
        &CH::XML_INDEXING_NAME,
    };
    // Needs no configuration at all, since it compares one table with another.
    for (const WideName& name : WIDE_NAMES) {
        // Searches by address. With texts, the exception for URI would also excuse
        // FORM_AUTHENTICATION_URI and XML_URI_NAME, which do need rows.
        if (std::find(std::begin(notValues), std::end(notValues), name.Constant) != std::end(notValues))
            continue;
        // One matching row is enough. For a name used in several sections, such as HOSTNAME_NAME,
        // the test does not tell whether each of those sections has its row.
        const bool covered = std::any_of(std::begin(VALUE_ROWS), std::end(VALUE_ROWS),
                                         [&](const ValueRow& row) { return row.Name == name.Constant; });
        // Names the constant by its text, so for a text shared by several constants, such as
        // "URI", the message alone does not say which one lacks its row.
        EXPECT_TRUE(covered) << Testing::N(name.Text);
    }
}

// Checks what the definitions add by themselves: the default items below converters, indexes and
// collections, the document types of a new source, and the sections that hold a list of values.
TEST(ConfigDefinitionsTest, DefaultInstancesAndSequences)
{
    // A fresh tree for this test, so values written by other tests cannot be seen here.
    const DefaultsConfig defaults;
    const auto& config = *defaults.Config;
    // Neither the mirror nor the slice is created by DefaultsConfig; both steps exist as default
    // instances, and the slice's host must be the same text as the LOCALHOST constant.
    EXPECT_EQ(config.GetConstValue(u"/Kyto/PhysicalIndexes/1/Mirrors/1/Slices/1/HostName")->WSValue(), CH::LOCALHOST);
    // The type of a default instance comes from the definitions, so this compares it with the
    // constant the code uses for that type.
    EXPECT_EQ(config.GetConstSection(u"/Kyto/Converters/1")->Type(), CH::SECTION_TYPE_CONVERTER);
    EXPECT_EQ(config.GetConstSection(u"/Kyto/PhysicalIndexes/1/Collections/1")->Type(), CH::SECTION_TYPE_COLLECTION);
    // A new source's document types; extensions and content types hold one item per value.
    const auto types = config.GetConstSection(u"/Kyto/PhysicalIndexes/1/Collections/1/Sources/1/DocumentTypes");
    std::vector<std::u16string> ids;
    // Fills ids with the identifiers of the children of this one type; the names have to be
    // fetched through them.
    types->EnumSections(ids, CH::SECTION_TYPE_DOCUMENT_TYPE);
    // The exact number of default document types. Adding or removing one in the definitions means
    // changing it here.
    EXPECT_EQ(ids.size(), 12u);
    // Lowered and kept in a set, because the three special names below are looked up exactly and
    // their position in the list is of no interest.
    std::set<std::u16string> names;
    for (const auto& id : ids)
        names.insert(Vorsk::ToLower(types->GetConstSection(id)->GetConstValue(CH::NAME)->AsWString()));
    for (const std::u16string* special :
         {&CH::EMPTY_EXTENSION_SETTINGS, &CH::UNKNOWN_EXTENSION_SETTINGS, &CH::EXCHANGE_ITEM_SETTINGS})
        EXPECT_EQ(names.count(*special), 1u) << Testing::N(*special);
    // Fetched by its identifier, so this relies on the html type remaining item 1 of the
    // definitions.
    const auto html = types->GetConstSection(u"1");
    const auto extensions = html->GetConstSection(CH::SECTION_TYPE_EXTENSION);
    // In such a section the values form a list, and their keys are obtained by EnumValues before
    // reading and not from a name constant.
    EXPECT_TRUE(extensions->IsValueSequence());
    std::vector<std::u16string> values;
    extensions->EnumValues(values);
    // ASSERT and not EXPECT, because the next line uses values[0], which must exist.
    ASSERT_EQ(values.size(), 3u);
    EXPECT_EQ(extensions->GetConstValue(values[0])->AsWString(), u"html");
    EXPECT_TRUE(html->GetConstSection(CH::SECTION_TYPE_CONTENT_TYPE)->IsValueSequence());
}

// Checks the change kind that the definitions attach to values and sections, and joins it to
// ChangeTypeLevel: the attribute's text must be a word that function recognises.
TEST(ConfigDefinitionsTest, ChangeKindsOfDefinitions)
{
    const DefaultsConfig defaults;
    std::u16string kind;
    const auto global = defaults.Config->GetConstSection(CH::SECTION_GLOBAL);
    // GetExtendedAttribute returns whether the attribute exists and writes its text to kind.
    // ASSERT stops the test when it is missing, since kind would then hold nothing worth judging.
    ASSERT_TRUE(global->GetConstValue(CH::LOG_FILES_PATH_NAME)->GetExtendedAttribute(CH::CHANGE_TYPE_NAME, kind));
    // Level 5 belongs to "restart" alone, so the number identifies the word.
    EXPECT_EQ(CH::ChangeTypeLevel(kind), 5);
    // kind is reused, and the previous "restart" must be replaced for the next check to see level
    // 4, "recrawlmapi".
    ASSERT_TRUE(global->GetConstValue(CH::MAPI_PROFILE_NAME)->GetExtendedAttribute(CH::CHANGE_TYPE_NAME, kind));
    EXPECT_EQ(CH::ChangeTypeLevel(kind), 4);
    // Drops the text of the value before, so that nothing stale is left when the next call finds
    // no attribute.
    kind.clear();
    // A value may have no change kind at all. The return value is what tells this apart, because a
    // level computed from an empty word would be 1, the same as for "none".
    EXPECT_FALSE(global->GetConstValue(CH::READONLY_NAME)->GetExtendedAttribute(CH::CHANGE_TYPE_NAME, kind));
    const auto field =
        defaults.Config->GetConstSection(u"/Kyto/PhysicalIndexes/1/Collections/1/Sources/1/Fields/1");
    // Here the attribute sits on the section and not on one of its values, and it is read with the
    // same call.
    ASSERT_TRUE(field->GetExtendedAttribute(CH::CHANGE_TYPE_NAME, kind));
    EXPECT_EQ(kind, CH::CHANGE_TYPE_RECRAWL);
}

// Writes texts and reads them back through the typed readers. It separates two checks: the
// definition examines the text on assignment, and the conversion happens on reading. The non-const
// getters are used because values are changed.
TEST(ConfigDefinitionsTest, TypedReadsOfTheExamples)
{
    DefaultsConfig defaults;
    const auto global = defaults.Config->GetSection(CH::SECTION_GLOBAL);
    // One handle serves all the writes below, so each AsBool must reflect the text assigned last.
    const auto readOnly = global->GetValue(CH::READONLY_NAME);
    // Three spellings of true: letter case does not matter, and the digit 1 is accepted.
    for (const char16_t* text : {u"TRUE", u"True", u"1"}) {
        *readOnly = std::u16string(text);
        EXPECT_TRUE(readOnly->AsBool()) << Testing::N(text);
    }
    // The same for false, with the digit 0.
    for (const char16_t* text : {u"0", u"FALSE"}) {
        *readOnly = std::u16string(text);
        EXPECT_FALSE(readOnly->AsBool()) << Testing::N(text);
    }
    // The definition refuses "yes"; a value without it cannot read it.
    EXPECT_THROW(*readOnly = std::u16string(u"yes"), VorskConfig::XMLConfig::InvalidValueException);
    // A value built directly, with a null last argument in place of a definition. Its text is
    // therefore accepted, and the objection comes only from the conversion.
    const Value loose(u"ReadOnly", u"/Kyto/Global/", u"yes", nullptr);
    // A different exception from the one above: InvalidConversionException arises on reading,
    // InvalidValueException on assigning.
    EXPECT_THROW(loose.AsBool(), VorskConfig::XMLConfig::InvalidConversionException);

    const auto index = defaults.Config->GetSection(u"/Kyto/PhysicalIndexes/1");
    *index->GetValue(CH::TITLE_MULT_NAME) = std::u16string(u"70000");
    // The assignment of 70000 is accepted, and the reader keeps the low 16 bits: 70000 - 65536 =
    // 4464.
    EXPECT_EQ(index->GetConstValue(CH::TITLE_MULT_NAME)->AsUShort(), 4464);
    *global->GetValue(CH::MA_SMTP_PORT_NUMBER_NAME) = std::u16string(u"65561");
    // The same reduction on a port number: 65561 - 65536 = 25.
    EXPECT_EQ(global->GetConstValue(CH::MA_SMTP_PORT_NUMBER_NAME)->AsUShort(), 25);
    const auto slice = defaults.Config->GetSection(u"/Kyto/PhysicalIndexes/1/Mirrors/1/Slices/1");
    *slice->GetValue(CH::LEXICON_FREQ_CACHE_SIZE_NAME) = std::u16string(u"64");
    // The stored number counts kilobytes, so the caller multiplies: 64 * 1024 = 65536 bytes.
    // AsUInt returns the 64 unchanged.
    EXPECT_EQ(slice->GetConstValue(CH::LEXICON_FREQ_CACHE_SIZE_NAME)->AsUInt() * 1024, 65536u);
    // Kilobyte sizes stay below 4194304.
    EXPECT_THROW(*slice->GetValue(CH::LEXICON_FREQ_CACHE_SIZE_NAME) = std::u16string(u"4194304"),
                 VorskConfig::XMLConfig::InvalidValueException);
}

} // namespace
} // namespace Tolvan
