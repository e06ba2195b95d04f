// The section, keyword and schedule constants of the configuration's
// vocabulary, each checked by its text, and the "INSTANCE" catalogue.

#include "InstanceConfigSupport.h"

#include <KytoInstance/ConfigHelpers.h>
#include <KytoInstance/KytoInstanceMessageIds.h>

#include <VorskBase/VorskMessages.h>

#include <gtest/gtest.h>

namespace Tolvan {
namespace {

using CH = ConfigHelpers;

struct Spelling {
    const std::u16string* Constant;
    const char16_t* Text;
};

#define ROW(name, text) {&CH::name, text}

const Spelling VOCABULARY[] = {
    ROW(SECTION_SEPARATOR, u"/"),
    ROW(SECTION_TYPE_FIXEDRESULTS, u"FixedResults"),
    ROW(SECTION_TYPE_FIXEDRESULT, u"FixedResult"),
    ROW(SECTION_TYPE_FIXEDRESULTURI, u"URI"),
    ROW(SECTION_TYPE_COLLECTIONS, u"Collections"),
    ROW(SECTION_TYPE_COLLECTION, u"Collection"),
    ROW(SECTION_TYPE_MIRRORS, u"Mirrors"),
    ROW(SECTION_TYPE_MIRROR, u"Mirror"),
    ROW(SECTION_TYPE_SOURCES, u"Sources"),
    ROW(SECTION_TYPE_SOURCE, u"Source"),
    ROW(SECTION_TYPE_STARTING_ADDRESSES, u"StartingAddresses"),
    ROW(SECTION_TYPE_STARTING_ADDRESS, u"StartingAddress"),
    ROW(SECTION_TYPE_ADDRESS_PATTERNS, u"AddressPatterns"),
    ROW(SECTION_TYPE_ADDRESS_PATTERN, u"AddressPattern"),
    ROW(SECTION_TYPE_DOCUMENT_TYPES, u"DocumentTypes"),
    ROW(SECTION_TYPE_DOCUMENT_TYPE, u"DocumentType"),
    ROW(SECTION_TYPE_EXTENSION, u"Extension"),
    ROW(SECTION_TYPE_CONTENT_TYPE, u"ContentType"),
    ROW(SECTION_TYPE_FIELDS, u"Fields"),
    ROW(SECTION_TYPE_FIELD, u"Field"),
    ROW(SECTION_TYPE_CONVERTER, u"Converter"),
    ROW(SECTION_TYPE_PHYSICAL_INDEX, u"PhysicalIndex"),
    ROW(SECTION_TYPE_SLICES, u"Slices"),
    ROW(SECTION_TYPE_SLICE, u"Slice"),
    ROW(SECTION_TYPE_FIELD_ALIASES, u"FieldAliases"),
    ROW(SECTION_TYPE_FIELD_ALIAS, u"FieldAlias"),
    ROW(SECTION_TYPE_QUERIES, u"Queries"),
    ROW(SECTION_TYPE_QUERY, u"Query"),
    ROW(SECTION_TYPE_RESULTS, u"Results"),
    ROW(SECTION_TYPE_RESULT, u"Result"),
    ROW(SECTION_TYPE_XML_INDEXING, u"XMLIndexing"),
    ROW(SECTION_TYPE_DOCUMENT_DEFINITIONS, u"XMLDocumentDefinitions"),
    ROW(SECTION_TYPE_DOCUMENT_DEFINITION, u"XMLDocumentDefinition"),
    ROW(SECTION_TYPE_RECORD_DEFINITIONS, u"RecordDefinitions"),
    ROW(SECTION_TYPE_RECORD_DEFINITION, u"RecordDefinition"),
    ROW(SECTION_TYPE_META_FIELDS, u"MetaFields"),
    ROW(SECTION_TYPE_META_FIELD, u"MetaField"),
    ROW(SECTION_TYPE_URI_TO_FILE_MAPPINGS, u"URIToFileMappings"),
    ROW(SECTION_TYPE_URI_TO_FILE_MAPPING, u"URIToFileMapping"),
    ROW(SECTION_TYPE_FORM_AUTHENTICATION, u"FormAuthentication"),
    ROW(SECTION_TYPE_TASK_REFERENCES, u"TaskReferences"),
    ROW(SECTION_TYPE_TASK_REFERENCE, u"TaskReference"),
    ROW(SECTION_TYPE_DETAILED_TASKS, u"DetailedTasks"),
    ROW(SECTION_TYPE_DETAILED_TASK, u"DetailedTask"),
    ROW(SECTION_TYPE_SCHEDULES, u"Schedules"),
    ROW(SECTION_TYPE_SCHEDULE, u"Schedule"),
    ROW(SECTION_TYPE_SOURCE_TASKS, u"SourceTasks"),
    ROW(SECTION_TYPE_CRAWLER_TASKS, u"CrawlerTasks"),
    ROW(SECTION_TYPE_INDEX_TASKS, u"IndexTasks"),
    ROW(SECTION_TYPE_CUSTOMCONVERTERS, u"CustomConverters"),
    ROW(SECTION_TYPE_CUSTOMCONVERTER, u"CustomConverter"),
    ROW(SECTION_GLOBAL, u"/Kyto/Global"),
    ROW(SECTION_CONVERTERS, u"/Kyto/Converters"),
    ROW(SECTION_PHYSICAL_INDEXES, u"/Kyto/PhysicalIndexes"),
    ROW(SECTION_NAME_GLOBAL, u"Global"),
    ROW(SECTION_NAME_CONVERTERS, u"Converters"),
    ROW(SECTION_NAME_PHYSICAL_INDEXES, u"PhysicalIndexes"),
    ROW(SECTION_QUERY_HIGHLIGHTER, u"QueryHighlighter"),
    // Keywords.
    ROW(PRIORITY_HIGHEST, u"highest"),
    ROW(PRIORITY_ABOVE_NORMAL, u"abovenormal"),
    ROW(PRIORITY_NORMAL, u"normal"),
    ROW(PRIORITY_BELOW_NORMAL, u"belownormal"),
    ROW(PRIORITY_LOWEST, u"lowest"),
    ROW(LOG_ALL, u"all"),
    ROW(LOG_WARNINGS, u"warnings"),
    ROW(LOG_ERRORS, u"errors"),
    ROW(LOG_FATAL_ERRORS, u"fatalerrors"),
    ROW(STEMMING_NO_STEMMING, u"nostemming"),
    ROW(STEMMING_PORTER, u"porter"),
    ROW(STEMMING_STEMMY300, u"stemmy"),
    ROW(STEMMING_STEMMY301, u"stemmy301"),
    ROW(REPUTATION_LOWEST, u"lowest"),
    ROW(REPUTATION_LOW, u"low"),
    ROW(REPUTATION_BELOW_MEDIUM, u"belowmedium"),
    ROW(REPUTATION_MEDIUM, u"medium"),
    ROW(REPUTATION_ABOVE_MEDIUM, u"abovemedium"),
    ROW(REPUTATION_HIGH, u"high"),
    ROW(REPUTATION_HIGHER, u"higher"),
    ROW(REPUTATION_HIGHEST, u"highest"),
    ROW(SOURCE_PRIORITY_HIGH, u"highest"),
    ROW(SOURCE_PRIORITY_ABOVE_NORMAL, u"abovenormal"),
    ROW(SOURCE_PRIORITY_NORMAL, u"normal"),
    ROW(SOURCE_PRIORITY_BELOW_NORMAL, u"belownormal"),
    ROW(SOURCE_PRIORITY_LOW, u"lowest"),
    ROW(SUPPORT_ROBOTS_TXT_NAME, u"robotstxtonly"),
    ROW(SUPPORT_ROBOTS_META_NAME, u"robotsmetaonly"),
    ROW(SUPPORT_ALL_ROBOTS_NAME, u"all"),
    ROW(SUPPORT_NO_ROBOTS_NAME, u"none"),
    ROW(ADDRESS_PATTERN_WILDCARD, u"wildcard"),
    ROW(ADDRESS_PATTERN_REGULAR_EXPRESSION, u"regularexpression"),
    ROW(FIELD_LONG, u"long"),
    ROW(FIELD_DOUBLE, u"double"),
    ROW(FIELD_STRING, u"string"),
    ROW(FIELD_DATE, u"date"),
    ROW(SOURCE_SCHEME_WEB, u"web"),
    ROW(SOURCE_SCHEME_FILES, u"files"),
    ROW(SOURCE_SCHEME_EXCHANGE, u"exchange"),
    ROW(EXTENSION_ACTION_RETRIEVE, u"retrieve"),
    ROW(EXTENSION_ACTION_REFERENCE, u"reference"),
    ROW(EXTENSION_ACTION_IGNORE, u"ignore"),
    ROW(EMPTY_EXTENSION_SETTINGS, u"no extension"),
    ROW(UNKNOWN_EXTENSION_SETTINGS, u"other"),
    ROW(EXCHANGE_ITEM_SETTINGS, u"exchange items"),
    ROW(CONVERTER_DETECT, u"detect"),
    ROW(CONVERTER_HTML, u"html"),
    ROW(CONVERTER_WORDPERFECT, u"wordperfect"),
    ROW(CONVERTER_RTF, u"rtf"),
    ROW(CONVERTER_EXCEL, u"excel"),
    ROW(CONVERTER_WORD, u"word"),
    ROW(CONVERTER_PDF, u"pdf"),
    ROW(CONVERTER_POWERPOINT, u"powerpoint"),
    ROW(CONVERTER_PLAINTEXT, u"plaintext"),
    ROW(CONVERTER_KEYVIEW, u"keyview"),
    ROW(CONVERTER_ZIP, u"zip"),
    ROW(CONVERTER_MIME, u"mime"),
    ROW(CONVERTER_XML, u"xml"),
    ROW(CONVERTER_RECORD, u"record"),
    ROW(CONVERTER_CUSTOM, u"custom"),
    ROW(FREQUENCY_HOUR, u"hour"),
    ROW(FREQUENCY_DAY, u"day"),
    ROW(FREQUENCY_WEEK, u"week"),
    ROW(FREQUENCY_MONTH, u"month"),
    ROW(FREQUENCY_FIXED_INTERVAL, u"fixedinterval"),
    ROW(TASK_TYE_PERIODIC_REFRESH, u"periodicrefresh"),
    ROW(TASK_TYE_REFRESH_URI, u"refreshuri"),
    ROW(TASK_TYE_CRAWLER_STATE, u"crawlerstate"),
    ROW(TASK_TYE_READ_ONLY_STATE, u"readonlystate"),
    ROW(TASK_TYE_COMPACT_INDEX, u"compactindex"),
    ROW(TASK_TYE_REFRESH_LOCAL_GROUPS, u"refreshlocalgroups"),
    ROW(TASK_TYE_REFRESH_LINKSRANKINGENGINE, u"refreshlinksrankingengine"),
    ROW(DAY_SUNDAY, u"sunday"),
    ROW(DAY_MONDAY, u"monday"),
    ROW(DAY_TUESDAY, u"tuesday"),
    ROW(DAY_WEDNESDAY, u"wednesday"),
    ROW(DAY_THURSDAY, u"thursday"),
    ROW(DAY_FRIDAY, u"friday"),
    ROW(DAY_SATURDAY, u"saturday"),
    ROW(SOURCE_ACTION_NONE, u"none"),
    ROW(SOURCE_ACTION_REFRESH, u"refresh"),
    ROW(SOURCE_ACTION_REBUILD_ALL, u"rebuildall"),
    ROW(VALUE_TRUE, u"true"),
    ROW(VALUE_FALSE, u"false"),
    // Schedules and tasks.
    ROW(INTERVAL_TYPE_NAME, u"IntervalType"),
    ROW(INTERVAL_MULTIPLIER_NAME, u"IntervalMultiplier"),
    ROW(FIXED_INTERVAL_LENGTH_NAME, u"FixedIntervalLength"),
    ROW(ENABLE_NAME, u"Enable"),
    ROW(MINUTE_NAME, u"Minute"),
    ROW(HOUR_NAME, u"Hour"),
    ROW(WEEK_DAYS_NAME, u"WeekDays"),
    ROW(MONTH_DAY_NAME, u"MonthDay"),
    ROW(TASK_GROUP_NAME, u"TaskGroup"),
    ROW(GROUP_TYPE_NAME, u"GroupType"),
    ROW(GROUP_NAME_NAME, u"GroupName"),
    ROW(SCHEDULE_ID_NAME, u"ScheduleID"),
    ROW(PARAMETERS_NAME, u"Parameters"),
    ROW(TYPE_NAME, u"Type"),
    ROW(DOT, u"."),
    ROW(SEPARATOR, u";"),
};

#undef ROW

TEST(ConfigVocabularyTest, EveryConstantHasItsText)
{
    for (const Spelling& row : VOCABULARY)
        EXPECT_EQ(*row.Constant, std::u16string(row.Text)) << Testing::N(row.Text);
    EXPECT_EQ(std::string(CH::MESSAGE_CONTEXT), "Instance\\src\\ConfigHelpers");
}

TEST(ConfigVocabularyTest, PathConstantsAddressTheirSections)
{
    const auto config = Testing::Kyto("<Global/><Converters/><PhysicalIndexes/>");
    for (const std::u16string* path : {&CH::SECTION_GLOBAL, &CH::SECTION_CONVERTERS, &CH::SECTION_PHYSICAL_INDEXES}) {
        const auto section = config->GetConstSection(*path);
        EXPECT_EQ(CH::FullPath(*section), *path);
        EXPECT_EQ(section->UniqueID(), section->Type());
        EXPECT_NE(path->back(), u'/');
    }
    EXPECT_EQ(config->GetConstSection(CH::SECTION_SEPARATOR)->UniqueID(), u"Kyto");
}

TEST(ConfigVocabularyTest, CatalogueIsRegisteredUnderItsNames)
{
    EXPECT_EQ(std::string(InstanceMsg::MODULE), "INSTANCE");
    EXPECT_TRUE(Vorsk::VorskMessages::IsLoaded("InstanceMsg-I"));
    const std::pair<std::int32_t, const char16_t*> samples[] = {
        {InstanceMsg::INVALID_THREAD_PRIORITY, u"The value %1 is not a valid thread priority."},
        {InstanceMsg::INVALID_WEEK_DAY, u"%1 is not a valid week day."},
        {InstanceMsg::INVALID_EXTENSION_CHARACTERS,
         u"The file extension (%1) cannot contain any of the following characters: \\ / ? * : \" < > | ."},
        {InstanceMsg::INVALID_USER_DOMAIN, u"The value %1 is not a valid domain\\user string."},
        {InstanceMsg::INVALID_THESAURUS, u"The thesaurus is invalid:  %1"},
        {InstanceMsg::INVALID_CONFIGURATION, u"The configuration for the instance is invalid - %1 (%2)."},
    };
    for (const auto& [id, text] : samples)
        EXPECT_EQ(Vorsk::VorskMessages::ReadMessage("INSTANCE", id, Vorsk::VorskMessages::ENGLISH),
                  std::u16string(text))
            << id;
}

} // namespace
} // namespace Tolvan
