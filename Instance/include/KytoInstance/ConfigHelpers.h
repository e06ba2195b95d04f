#pragma once
// The vocabulary of an instance's configuration, and what turns its words
// into the values the running components take.
//
// An instance keeps its whole configuration as one XML configuration: the
// root "Kyto" holds Global, Converters, PhysicalIndexes and QueryHighlighter;
// a physical index holds Mirrors (each with Slices), Collections (each with
// Sources), FieldAliases and FixedResults. Fixed sections have an identifier
// equal to their type; the items of a grouping section have as identifier
// the decimal text of their ID. Identifiers and types compare exactly.
//
// Every program that reads or changes such a configuration (the instance,
// the administration objects, the service program) names sections, values
// and keywords through the constants of this class and spells none of them
// itself. The constants are built when the library loads, before any of its
// functions can run, and never change afterwards.
//
// Conversions named StringTo... turn a keyword into the enumeration that a
// component takes. They compare without regard to letter case (ToUpper of
// every UTF-16 unit, no trimming), except StringToSchemeType,
// StringToScheduleType, StringToWeekDay and StringToBool, which compare
// exactly. A word outside the set raises InvalidConversionException with the
// catalogue message of module "INSTANCE" whose %1 is the text as given.

#include <KytoInstance/KytoInstanceExport.h>

#include <VorskConfig/VorskXMLConfig.h>

#include <Tolvan/AddressPattern.h>
#include <Tolvan/CustomFieldValue.h>
#include <Tolvan/ExtensionSettings.h>
#include <Tolvan/SourceKey.h>
#include <VorskCore/VorskLogCallInterface.h>
#include <VorskLanguage/VorskLanguage.h>
#include <VorskThread/VorskThread.h>
#include <ZorvoConverters/ZorvoConverterType.h>

#include <VorskBase/VorskException.h>

#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <vector>

namespace VorskNetwork {
class URI;
}

// Enumerations of the libraries whose conversions end here, declared with
// their fixed types so that this header does not pull the libraries in.
namespace VorskSchedulerNS {
enum ScheduleWeekDay : std::int32_t; // VorskScheduler/VorskSchedule.h
}

namespace Tolvan {
enum SourcePriority : std::int32_t; // CrawlersEngine/InformationSource.h
enum Reputation : std::int32_t;     // KeywordIndexEngine/RankingEngineConfig.h

class KYTOINSTANCE_EXPORT ConfigHelpers {
public:
    // Base of the errors of this class; never raised by itself.
    VORSK_DECLARE_EXCEPTION(ConfigHelpersException, Vorsk::Exception);
    // A rule that a configuration breaks.
    VORSK_DECLARE_EXCEPTION(InvalidConfigException, ConfigHelpersException);
    // A keyword or account text that cannot be converted.
    VORSK_DECLARE_EXCEPTION(InvalidConversionException, ConfigHelpersException);

    using XMLConfig = VorskConfig::XMLConfig;
    using SectionPtr = XMLConfig::SectionPtr;
    using ConstSectionPtr = XMLConfig::ConstSectionPtr;

    // The source file that the catalogue messages of this class record.
    static const char* const MESSAGE_CONTEXT; // "Instance\src\ConfigHelpers"

    // ==== Sections ========================================================

    static const std::u16string SECTION_SEPARATOR; // "/"
    static const std::u16string SECTION_TYPE_FIXEDRESULTS;
    static const std::u16string SECTION_TYPE_FIXEDRESULT;
    // Names the address value of a pinned result, not a section.
    static const std::u16string SECTION_TYPE_FIXEDRESULTURI; // "URI"
    static const std::u16string SECTION_TYPE_COLLECTIONS;
    static const std::u16string SECTION_TYPE_COLLECTION;
    static const std::u16string SECTION_TYPE_MIRRORS;
    static const std::u16string SECTION_TYPE_MIRROR;
    static const std::u16string SECTION_TYPE_SOURCES;
    static const std::u16string SECTION_TYPE_SOURCE;
    static const std::u16string SECTION_TYPE_STARTING_ADDRESSES;
    static const std::u16string SECTION_TYPE_STARTING_ADDRESS;
    static const std::u16string SECTION_TYPE_ADDRESS_PATTERNS;
    static const std::u16string SECTION_TYPE_ADDRESS_PATTERN;
    static const std::u16string SECTION_TYPE_DOCUMENT_TYPES;
    static const std::u16string SECTION_TYPE_DOCUMENT_TYPE;
    // List sections: each value holds one item, whatever its name.
    static const std::u16string SECTION_TYPE_EXTENSION;
    static const std::u16string SECTION_TYPE_CONTENT_TYPE;
    static const std::u16string SECTION_TYPE_FIELDS;
    static const std::u16string SECTION_TYPE_FIELD;
    static const std::u16string SECTION_TYPE_CONVERTER;
    static const std::u16string SECTION_TYPE_PHYSICAL_INDEX;
    static const std::u16string SECTION_TYPE_SLICES;
    static const std::u16string SECTION_TYPE_SLICE;
    static const std::u16string SECTION_TYPE_FIELD_ALIASES;
    static const std::u16string SECTION_TYPE_FIELD_ALIAS;
    static const std::u16string SECTION_TYPE_QUERIES;
    static const std::u16string SECTION_TYPE_QUERY;
    static const std::u16string SECTION_TYPE_RESULTS;
    static const std::u16string SECTION_TYPE_RESULT;
    static const std::u16string SECTION_TYPE_XML_INDEXING;
    static const std::u16string SECTION_TYPE_DOCUMENT_DEFINITIONS;
    static const std::u16string SECTION_TYPE_DOCUMENT_DEFINITION;
    static const std::u16string SECTION_TYPE_RECORD_DEFINITIONS;
    static const std::u16string SECTION_TYPE_RECORD_DEFINITION;
    static const std::u16string SECTION_TYPE_META_FIELDS;
    static const std::u16string SECTION_TYPE_META_FIELD;
    static const std::u16string SECTION_TYPE_URI_TO_FILE_MAPPINGS;
    static const std::u16string SECTION_TYPE_URI_TO_FILE_MAPPING;
    static const std::u16string SECTION_TYPE_FORM_AUTHENTICATION;
    static const std::u16string SECTION_TYPE_TASK_REFERENCES;
    static const std::u16string SECTION_TYPE_TASK_REFERENCE;
    static const std::u16string SECTION_TYPE_DETAILED_TASKS;
    static const std::u16string SECTION_TYPE_DETAILED_TASK;
    static const std::u16string SECTION_TYPE_SCHEDULES;
    static const std::u16string SECTION_TYPE_SCHEDULE;
    static const std::u16string SECTION_TYPE_SOURCE_TASKS;
    static const std::u16string SECTION_TYPE_CRAWLER_TASKS;
    static const std::u16string SECTION_TYPE_INDEX_TASKS;
    static const std::u16string SECTION_TYPE_CUSTOMCONVERTERS;
    static const std::u16string SECTION_TYPE_CUSTOMCONVERTER;
    // Full paths, without a final separator.
    static const std::u16string SECTION_GLOBAL;           // "/Kyto/Global"
    static const std::u16string SECTION_CONVERTERS;       // "/Kyto/Converters"
    static const std::u16string SECTION_PHYSICAL_INDEXES; // "/Kyto/PhysicalIndexes"
    static const std::u16string SECTION_NAME_GLOBAL;
    static const std::u16string SECTION_NAME_CONVERTERS;
    static const std::u16string SECTION_NAME_PHYSICAL_INDEXES;
    // Directly below the root.
    static const std::u16string SECTION_QUERY_HIGHLIGHTER;

    // ---- Addressing and walks ----

    // The ID of an item section: its identifier read as base-10 text
    // (Vorsk::StringToInt), keeping the low 16 bits ("65539" gives 3).
    static std::uint16_t ItemID(const std::u16string& identifier);
    // The full path of a section: its Path followed by its UniqueID.
    static std::u16string FullPath(const XMLConfig::Section& section);
    // SECTION_PHYSICAL_INDEXES/<pi>, and below it the source and slice paths.
    static std::u16string PhysicalIndexPath(std::uint16_t physicalIndexId);
    static std::u16string SourcePath(const SourceKey& key);
    static std::u16string SlicePath(std::uint16_t physicalIndexId, std::uint16_t mirrorId, std::uint16_t sliceId);
    // The section of a source; null when one of the three items is missing.
    static ConstSectionPtr FindSourceSection(const XMLConfig& config, const SourceKey& key);

    // Every source: physical indexes in /Kyto/PhysicalIndexes, their
    // Collections (skipped when missing), their Sources (skipped when
    // missing), in the order EnumSections gives; children of another type
    // are not visited.
    struct SourceVisit {
        ConstSectionPtr PhysicalIndex;
        ConstSectionPtr Collection;
        ConstSectionPtr Source;
    };
    static void ForEachSource(const XMLConfig& config, const std::function<void(const SourceVisit&)>& visit);
    // Every slice: physical indexes, their Mirrors (skipped when missing),
    // each mirror's Slices (required).
    struct SliceVisit {
        ConstSectionPtr PhysicalIndex;
        ConstSectionPtr Mirror;
        ConstSectionPtr Slice;
    };
    static void ForEachSlice(const XMLConfig& config, const std::function<void(const SliceVisit&)>& visit);

    // ==== Keywords ========================================================

    // Thread priorities (StringToThreadPriority).
    static const std::u16string PRIORITY_HIGHEST;      // 2
    static const std::u16string PRIORITY_ABOVE_NORMAL; // 1
    static const std::u16string PRIORITY_NORMAL;       // 0
    static const std::u16string PRIORITY_BELOW_NORMAL; // -1
    static const std::u16string PRIORITY_LOWEST;       // -2
    // Least severities of logs (StringToMinimumSeverity); no word gives 1.
    static const std::u16string LOG_ALL;          // 0
    static const std::u16string LOG_WARNINGS;     // 2
    static const std::u16string LOG_ERRORS;       // 3
    static const std::u16string LOG_FATAL_ERRORS; // 4
    // Stemmers (StringToStemmingType); "stemmy" is the first suffix-table one.
    static const std::u16string STEMMING_NO_STEMMING;
    static const std::u16string STEMMING_PORTER;
    static const std::u16string STEMMING_STEMMY300;
    static const std::u16string STEMMING_STEMMY301;
    // Reputations of a source, 0 to 7 (StringToReputation).
    static const std::u16string REPUTATION_LOWEST;
    static const std::u16string REPUTATION_LOW;
    static const std::u16string REPUTATION_BELOW_MEDIUM;
    static const std::u16string REPUTATION_MEDIUM;
    static const std::u16string REPUTATION_ABOVE_MEDIUM;
    static const std::u16string REPUTATION_HIGH;
    static const std::u16string REPUTATION_HIGHER;
    static const std::u16string REPUTATION_HIGHEST;
    // Source priorities, one bit per level (StringToSourcePriority).
    static const std::u16string SOURCE_PRIORITY_HIGH;         // "highest" 16
    static const std::u16string SOURCE_PRIORITY_ABOVE_NORMAL; // 8
    static const std::u16string SOURCE_PRIORITY_NORMAL;       // 4
    static const std::u16string SOURCE_PRIORITY_BELOW_NORMAL; // 2
    static const std::u16string SOURCE_PRIORITY_LOW;          // "lowest" 1
    // Robots support of a web source (StringToSupportedRobots): 1 the
    // robots.txt rules, 2 the META tags.
    static const std::u16string SUPPORT_ROBOTS_TXT_NAME;
    static const std::u16string SUPPORT_ROBOTS_META_NAME;
    static const std::u16string SUPPORT_ALL_ROBOTS_NAME;
    static const std::u16string SUPPORT_NO_ROBOTS_NAME;
    // Address pattern kinds (StringToAddressPatternType).
    static const std::u16string ADDRESS_PATTERN_WILDCARD;
    static const std::u16string ADDRESS_PATTERN_REGULAR_EXPRESSION;
    // Field value types (StringToFieldType).
    static const std::u16string FIELD_LONG;
    static const std::u16string FIELD_DOUBLE;
    static const std::u16string FIELD_STRING;
    static const std::u16string FIELD_DATE;
    // Source schemes (StringToSchemeType, exact).
    static const std::u16string SOURCE_SCHEME_WEB;
    static const std::u16string SOURCE_SCHEME_FILES;
    static const std::u16string SOURCE_SCHEME_EXCHANGE;
    // Extension actions (StringToExtensionAction, StringToExtensionActionOnError).
    static const std::u16string EXTENSION_ACTION_RETRIEVE;
    static const std::u16string EXTENSION_ACTION_REFERENCE;
    static const std::u16string EXTENSION_ACTION_IGNORE;
    // Document types whose lower-cased name holds the settings of a class of
    // documents instead of an extension list.
    static const std::u16string EMPTY_EXTENSION_SETTINGS;   // "no extension"
    static const std::u16string UNKNOWN_EXTENSION_SETTINGS; // "other"
    static const std::u16string EXCHANGE_ITEM_SETTINGS;     // "exchange items"
    // Converters (StringToConverterType); "keyview", "mime" and "record" are
    // words of the vocabulary that the conversion refuses.
    static const std::u16string CONVERTER_DETECT;
    static const std::u16string CONVERTER_HTML;
    static const std::u16string CONVERTER_WORDPERFECT;
    static const std::u16string CONVERTER_RTF;
    static const std::u16string CONVERTER_EXCEL;
    static const std::u16string CONVERTER_WORD;
    static const std::u16string CONVERTER_PDF;
    static const std::u16string CONVERTER_POWERPOINT;
    static const std::u16string CONVERTER_PLAINTEXT;
    static const std::u16string CONVERTER_KEYVIEW;
    static const std::u16string CONVERTER_ZIP;
    static const std::u16string CONVERTER_MIME;
    static const std::u16string CONVERTER_XML;
    static const std::u16string CONVERTER_RECORD;
    static const std::u16string CONVERTER_CUSTOM;
    // Schedule frequencies (StringToScheduleType, exact).
    static const std::u16string FREQUENCY_HOUR;
    static const std::u16string FREQUENCY_DAY;
    static const std::u16string FREQUENCY_WEEK;
    static const std::u16string FREQUENCY_MONTH;
    static const std::u16string FREQUENCY_FIXED_INTERVAL;
    // Task types, matched exactly (the names are spelled TASK_TYE_).
    static const std::u16string TASK_TYE_PERIODIC_REFRESH;
    static const std::u16string TASK_TYE_REFRESH_URI;
    static const std::u16string TASK_TYE_CRAWLER_STATE;
    static const std::u16string TASK_TYE_READ_ONLY_STATE;
    static const std::u16string TASK_TYE_COMPACT_INDEX;
    static const std::u16string TASK_TYE_REFRESH_LOCAL_GROUPS;
    static const std::u16string TASK_TYE_REFRESH_LINKSRANKINGENGINE;
    // Week days, Sunday 1 to Saturday 7 (StringToWeekDay, exact).
    static const std::u16string DAY_SUNDAY;
    static const std::u16string DAY_MONDAY;
    static const std::u16string DAY_TUESDAY;
    static const std::u16string DAY_WEDNESDAY;
    static const std::u16string DAY_THURSDAY;
    static const std::u16string DAY_FRIDAY;
    static const std::u16string DAY_SATURDAY;
    // Source actions: words of the vocabulary that nothing converts.
    static const std::u16string SOURCE_ACTION_NONE;
    static const std::u16string SOURCE_ACTION_REFRESH;
    static const std::u16string SOURCE_ACTION_REBUILD_ALL;

    // ---- Conversions ----

    // The kind of a source.
    enum SourceType : std::int32_t {
        SOURCE_TYPE_WEB = 0,
        SOURCE_TYPE_FILES = 1,
        SOURCE_TYPE_EXCHANGE = 2,
        SOURCE_TYPE_NONE = 3,
    };
    // The frequency of a configured schedule; -1 for a text that names none.
    enum ScheduleType : std::int32_t {
        SCHEDULE_NONE = -1,
        SCHEDULE_HOURLY = 0,
        SCHEDULE_DAILY = 1,
        SCHEDULE_WEEKLY = 2,
        SCHEDULE_MONTHLY = 3,
        SCHEDULE_FIXED_INTERVAL = 4,
    };
    // Robots flags of a web source.
    enum SupportedRobots : std::int32_t {
        ROBOTS_NONE = 0,
        ROBOTS_TXT = 1,
        ROBOTS_META = 2,
        ROBOTS_ALL = 3,
    };

    static VorskThread::ThreadPriority::Priority StringToThreadPriority(const std::u16string& text); // 96
    // An empty text gives normal (4).
    static SourcePriority StringToSourcePriority(const std::u16string& text); // 90
    // An empty text gives 0, neither kind.
    static ADDRESS_PATTERN_TYPE StringToAddressPatternType(const std::u16string& text); // 66
    static Vorsk::LogEntryCallInterface::EntrySeverities StringToMinimumSeverity(const std::u16string& text); // 83
    static VorskLanguage::Language::StemmingType StringToStemmingType(const std::u16string& text); // 92
    static std::int32_t StringToSupportedRobots(const std::u16string& text); // 93
    static Reputation StringToReputation(const std::u16string& text); // 89
    static CustomFieldValue::Type StringToFieldType(const std::u16string& text); // 80
    // Never fails: any other text gives SOURCE_TYPE_NONE.
    static SourceType StringToSchemeType(const std::u16string& text);
    static ExtensionSettings::ActionEnum StringToExtensionAction(const std::u16string& text); // 77
    // Only "reference" and "ignore".
    static ExtensionSettings::ActionOnErrorEnum StringToExtensionActionOnError(const std::u16string& text); // 77
    // "detect" sets `detect` and leaves `type` 0; another word sets `type`.
    static void StringToConverterType(const std::u16string& text, bool& detect,
                                      ZorvoConvertersNS::CONVERTER_TYPE_ENUM& type); // 70
    // Never fails: any other text gives SCHEDULE_NONE.
    static ScheduleType StringToScheduleType(const std::u16string& text);
    static VorskSchedulerNS::ScheduleWeekDay StringToWeekDay(const std::u16string& text); // 98
    // Exactly VALUE_TRUE or VALUE_FALSE.
    static bool StringToBool(const std::u16string& text); // 67

    // Raises 91 (%1 the address unescaped) unless the address's scheme fits
    // the kind: web ftp, http or https; files file; exchange mapi; none nothing.
    static void ValidateSourceScheme(SourceType type, const VorskNetwork::URI& address);

    // ==== Schedules and tasks =============================================

    // Values of a Schedule.
    static const std::u16string INTERVAL_TYPE_NAME;         // "IntervalType"
    static const std::u16string INTERVAL_MULTIPLIER_NAME;   // "IntervalMultiplier"
    static const std::u16string FIXED_INTERVAL_LENGTH_NAME; // "FixedIntervalLength"
    static const std::u16string ENABLE_NAME;                // "Enable" (also of a task)
    static const std::u16string MINUTE_NAME;                // "Minute"
    static const std::u16string HOUR_NAME;                  // "Hour"
    // The list section of a weekly schedule's days.
    static const std::u16string WEEK_DAYS_NAME;             // "WeekDays"
    static const std::u16string MONTH_DAY_NAME;             // "MonthDay"
    // Value of a TaskReference: the identifier of the group holding the task.
    static const std::u16string TASK_GROUP_NAME;            // "TaskGroup"
    // Read by the administration objects only.
    static const std::u16string GROUP_TYPE_NAME;            // "GroupType"
    // Values of a DetailedTask (with TYPE_NAME and ENABLE_NAME).
    static const std::u16string GROUP_NAME_NAME;            // "GroupName"
    static const std::u16string SCHEDULE_ID_NAME;           // "ScheduleID"
    static const std::u16string PARAMETERS_NAME;            // "Parameters"

    // A schedule's timing, as read for its frequency. Values that the
    // frequency does not read stay 0 (and the days empty).
    struct ScheduleSettings {
        ScheduleType Type = SCHEDULE_NONE;
        bool Enable = false;
        std::uint32_t IntervalMultiplier = 0;
        std::uint32_t FixedIntervalLength = 0;
        std::int32_t Minute = 0;
        std::int32_t Hour = 0;
        std::int32_t MonthDay = 0;
        std::set<VorskSchedulerNS::ScheduleWeekDay> WeekDays;
        // Hourly: the multiplier times 3600; fixed interval: its length;
        // 0 for the calendar frequencies.
        std::uint64_t PeriodSeconds() const;
    };
    // Reads a Schedule section: "Enable" always, then per frequency (hour:
    // multiplier, minute; day: and hour; week: and the WeekDays section;
    // month: and "MonthDay"; fixedinterval: "FixedIntervalLength"). A week
    // day outside the seven words raises 98; a missing value or section
    // raises the configuration's own error.
    static ScheduleSettings ReadSchedule(const XMLConfig::Section& schedule);

    // The task types, matched exactly; TASK_NONE for any other text (such a
    // task is not added to a job).
    enum TaskType : std::int32_t {
        TASK_NONE = -1,
        TASK_PERIODIC_REFRESH = 0,
        TASK_REFRESH_URI,
        TASK_CRAWLER_STATE,
        TASK_READ_ONLY_STATE,
        TASK_COMPACT_INDEX,
        TASK_REFRESH_LOCAL_GROUPS,
        TASK_REFRESH_LINKSRANKINGENGINE,
    };
    static TaskType StringToTaskType(const std::u16string& text);

    // "Parameters" of a refresh-address task: recursive, forced, address.
    struct RefreshURIParameters {
        bool Recursive = false;
        bool Forced = false;
        std::u16string Address;
    };
    // One boolean word, optionally followed by one ";" (periodic refresh:
    // forced; crawler state: crawling runs; read-only state: read-only).
    // Anything else, the empty text included, raises 67.
    static bool ReadBoolParameter(const std::u16string& parameters);
    // Two boolean fields then the address, separated by ";" with empty
    // fields skipped; the address is the whole rest of the text, so it may
    // hold ";" itself. A missing field raises 67.
    static RefreshURIParameters ReadRefreshURIParameters(const std::u16string& parameters);

    // The group name of a source's tasks: the three identifiers joined by
    // DOT ("1.2.3").
    static std::u16string MakeTaskGroupName(const std::u16string& physicalIndexId, const std::u16string& collectionId,
                                            const std::u16string& sourceId);
    static std::u16string MakeTaskGroupName(const SourceKey& key);
    // The source a group name names, each identifier read as base-10 text;
    // false when the text is not three identifiers joined by DOT.
    static bool ReadTaskGroupName(const std::u16string& groupName, SourceKey& key);

    // One task of a schedule: its group identifier, its ID and its section.
    struct TaskLocation {
        std::u16string Group;
        std::u16string TaskID;
        ConstSectionPtr Task;
    };
    // The tasks that a schedule's TaskReferences name (none when it has
    // none), in reference order. A reference to a group or task that does
    // not exist raises the configuration's missing-section error.
    static std::vector<TaskLocation> GetScheduleTasks(const XMLConfig::Section& global,
                                                      const XMLConfig::Section& schedule);
    // The schedule named by a task's "ScheduleID"; null when no schedule has
    // that ID (the task then belongs to no job).
    static ConstSectionPtr GetTaskSchedule(const XMLConfig::Section& global, const XMLConfig::Section& task);
    // The IDs of the SourceTasks whose "GroupName" is exactly `groupName`.
    static std::vector<std::u16string> GetSourceTasks(const XMLConfig::Section& global,
                                                      const std::u16string& groupName);
    // A source task removed from the configuration: its ID and the
    // schedule (its job) it was attached to.
    struct RemovedTask {
        std::u16string TaskID;
        std::u16string ScheduleID;
    };
    // Removes the source tasks of `groupName` from SourceTasks and their
    // references from the schedules named by their "ScheduleID" (a schedule
    // that does not exist, or holds no such reference, is left alone).
    static std::vector<RemovedTask> RemoveSourceTasks(XMLConfig::Section& global, const std::u16string& groupName);

    // ==== Value names =====================================================
    //
    // Each value is read with Section::GetConstValue and one typed read
    // (a missing value comes from the section's default section); keyword
    // values then go through their StringTo... conversion.

    // Global section (/Kyto/Global).
    static const std::u16string SUPPORT_SITE_USER_NAME;
    static const std::u16string SUPPORT_SITE_PASSWORD_NAME;
    static const std::u16string READONLY_NAME;
    static const std::u16string WEB_PROXY_PASSWORD_NAME;
    static const std::u16string LOG_FILES_PATH_NAME;
    static const std::u16string INDEX_FILES_PATH_NAME;
    static const std::u16string CONVERTER_FILES_PATH;
    static const std::u16string CRAWLER_FILES_PATH;
    static const std::u16string MAPI_PROFILE_NAME;
    static const std::u16string WEB_DB_CACHE_SIZE_NAME;
    static const std::u16string URI_CACHE_SIZE_NAME;
    static const std::u16string CACHE_FILES_PATH_NAME;
    static const std::u16string NUMBER_OF_QUERY_THREADS_NAME;
    static const std::u16string DOCUMENT_DUPLICATE_FACTOR_NAME;
    static const std::u16string MAXIMUM_RESULTS_NAME;
    static const std::u16string QUERY_PRIORITY_NAME;
    static const std::u16string INDEXING_PRIORITY_NAME;
    static const std::u16string TRANS_UPDATE_FREQ_NAME;
    static const std::u16string TRANS_MAX_DOC_SIZE_NAME;
    static const std::u16string ENABLE_LINKS_RANKING_ENGINE_NAME;
    static const std::u16string PROCESS_PRIORITY_NAME;
    static const std::u16string SMALL_DB_CACHE_SIZE_NAME;
    static const std::u16string BIG_DB_CACHE_SIZE_NAME;
    static const std::u16string ADMINISTRATORS_NAME;
    static const std::u16string IMPERSONATORS_NAME;
    static const std::u16string MINIMUM_DISK_SPACE_NAME;
    static const std::u16string QUERY_LOGGING_NAME;
    static const std::u16string ANONYMOUS_QUERY_LOGGING_NAME;
    static const std::u16string QUERIES_DISABLED_NAME;
    static const std::u16string CRAWLING_PAUSED_NAME;
    static const std::u16string LANG_TOLERANCE_SIZE_NAME;
    static const std::u16string MAXIMUM_NUMBER_OF_POSITIONS_NAME;
    static const std::u16string SUMMARY_SIZE_NAME;
    static const std::u16string MAXIMUM_WORD_LENGTH_NAME;
    static const std::u16string WEB_PROXY_EXCLUSIONS_NAME;
    static const std::u16string WEB_USER_AGENT_NAME;
    static const std::u16string WEB_PROXY_SERVER_NAME;
    static const std::u16string WEB_PROXY_PORT_NAME;
    static const std::u16string WEB_PROXY_USER_NAME_NAME;
    static const std::u16string WEB_NUMBER_OF_THREADS_NAME;
    static const std::u16string WEB_MAX_SIMULTANEOUS_DOWNLOADS_NAME;
    static const std::u16string CRAWLER_PRIORITY_NAME;
    static const std::u16string WEB_NUMBER_OF_RETRIES_NAME;
    static const std::u16string FILE_NUMBER_OF_THREADS_NAME;
    static const std::u16string MAPI_NUMBER_OF_THREADS_NAME;
    static const std::u16string MAX_QUEUED_DOC_TO_CONVERT;
    // The largest document a client may hand the instance (KiB).
    static const std::u16string MAXIMUM_ADDED_DOCUMENT_SIZE_NAME;
    static const std::u16string SYSTEM_LOG_LEVEL_NAME;
    static const std::u16string CRAWLER_LOG_LEVEL_NAME;
    static const std::u16string QUERY_LOG_LEVEL_NAME;
    static const std::u16string VERBOSE_LOGGING_NAME;
    // Notifications a monitor stream may hold for a client that does not read.
    static const std::u16string MONITOR_QUEUE_LIMIT_NAME;
    static const std::u16string ENABLE_WORD_CORRECTOR_LEXICON_NAME;
    static const std::u16string REJECT_WORD_WITH_TOO_MANY_DIGITS_NAME;
    static const std::u16string REJECT_WORD_WITH_CONSONANTS_STRETCH_NAME;
    static const std::u16string REJECT_WORD_WITH_VOYELS_STRETCH_NAME;
    static const std::u16string USE_LANGUAGE_SPECIFIC_RULES_NAME;
    static const std::u16string MAXIMUM_TERMS_PER_QUERY_NAME;
    static const std::u16string HIGHLIGHT_STOP_WORDS_NAME;
    static const std::u16string POSTCONVERSION_SCRIPT_PATH;
    static const std::u16string POSTCONVERSION_SCRIPT_LANGUAGE;
    static const std::u16string CONVERSION_MODULE_MAXIMUM_IDLE_TIME;
    static const std::u16string CONVERSION_DEADLINE_NAME;
    // What every crawled document may attach in all, however deep: levels
    // of attachments below it, attachments, and their inflated KiB.
    static const std::u16string MAXIMUM_ATTACHMENT_DEPTH_NAME;
    static const std::u16string MAXIMUM_ATTACHMENT_COUNT_NAME;
    static const std::u16string MAXIMUM_ATTACHMENT_SIZE_NAME;

    // A custom converter.
    static const std::u16string CUSTOM_CONVERTER_SCRIPT_PATH;
    static const std::u16string CUSTOM_CONVERTER_SCRIPT_LANGUAGE;

    // A physical index (a slice's own "IndexFilesPath" has the global value's name).
    static const std::u16string STEMMING_TYPE_NAME;
    static const std::u16string STOP_WORDS_PATH;
    static const std::u16string THESAURUS_PATH;
    static const std::u16string THESAURUS_EXPAND_FIELDS;
    static const std::u16string ENABLE_WILDCARDS_NAME;
    static const std::u16string WILDCARDS_NUMBER_OF_TERMS_NAME;

    // A source; which values a source reads depends on its kind ("SchemeType").
    static const std::u16string SCHEME_TYPE_NAME;
    static const std::u16string CASE_SENSITIVE_NAME;
    static const std::u16string REPUTATION_NAME;
    static const std::u16string SOURCE_PRIORITY_NAME;
    static const std::u16string VERBOSE_NAME;
    static const std::u16string CRAWLING_DEPTH_NAME;
    static const std::u16string INDEX_META_NAME;
    static const std::u16string GENERATE_HTML_NAME;
    static const std::u16string FILTER_DUPLICATES_NAME;
    static const std::u16string BEAUTIFY_DOCUMENTS_NAME;
    static const std::u16string SUMMARIZE_DOCUMENTS_NAME;
    static const std::u16string RECURSIVE_NAME;
    static const std::u16string INDEX_SECURITY_NAME;
    static const std::u16string PRESERVE_LAST_ACCESS_DATE_NAME;
    static const std::u16string INDEX_HIDDEN_FILES_NAME;
    static const std::u16string USE_INDEX_CONTENT_PROPERTY_NAME;
    static const std::u16string DEFAULT_PAGES;
    static const std::u16string MAX_PATH_REPETITION;
    static const std::u16string MAX_PATH_DEPTH;
    static const std::u16string DELAY_BETWEEN_DOWNLOAD_NAME;
    static const std::u16string CONNECTION_TIMEOUT_NAME;
    static const std::u16string DOWNLOAD_TIMEOUT_NAME;
    static const std::u16string OUTSIDE_CRAWLING_NAME;
    static const std::u16string SUPPORT_QUERY_NAME;
    static const std::u16string SUPPORT_ROBOTS_NAME;
    static const std::u16string USER_NAME;
    static const std::u16string SERVER_NAME_ALIAS_NAME;
    static const std::u16string STYLE_SHEET_FILE_NAME;
    static const std::u16string STYLE_SHEET_IS_MERGED_NAME;
    static const std::u16string MAX_HTML_OUTPUT_SIZE_NAME;
    static const std::u16string MAX_TEXT_OUTPUT_SIZE_NAME;
    static const std::u16string CONVERSION_TIMEOUT_NAME;

    // Sections under a source: starting addresses, address patterns, fields, URI-to-file mappings, form
    // authentication, XML indexing. "RefreshType" and the value "XMLIndexing" have no reader.
    static const std::u16string ADDRESS_NAME;
    static const std::u16string EXPRESSION_NAME;
    static const std::u16string PATTERN_TYPE_NAME;
    static const std::u16string MERGE_WITH_LEXICON_NAME;
    static const std::u16string INCLUDE_IN_QUERY_NAME;
    static const std::u16string INCLUDE_IN_RESULTS_NAME;
    static const std::u16string META_NAME_NAME;
    static const std::u16string URI_PATH_NAME;
    static const std::u16string FILE_PATH_NAME;
    static const std::u16string FORM_AUTHENTICATION_URI;
    static const std::u16string FORM_AUTHENTICATION_DATA;
    static const std::u16string INCLUDE_EXTERNAL_ENTITIES_NAME;
    static const std::u16string UNESCAPE_XML_ENTITIES_NAME;
    static const std::u16string XML_ELEMENT_NAME;
    static const std::u16string XML_UID_NAME;
    static const std::u16string XML_BODY_NAME;
    static const std::u16string XML_TITLE_NAME;
    static const std::u16string XML_URI_NAME;
    static const std::u16string XML_DATE_NAME;
    static const std::u16string XML_DATE_FORMAT_NAME;
    static const std::u16string XML_EXCERPT_NAME;
    static const std::u16string XML_META_NAME_NAME;
    static const std::u16string XML_META_VALUE_NAME;
    static const std::u16string REFRESH_TYPE_NAME;
    static const std::u16string XML_INDEXING_NAME;

    // Slice caches and growth sizes, in kilobytes (the readers multiply by 1024).
    // WC_LEXICON_GROS_SIZE_NAME is "WCLexiconGrowSize".
    static const std::u16string LEXICON_FREQ_CACHE_SIZE_NAME;
    static const std::u16string LEXICON_NON_FREQ_CACHE_SIZE_NAME;
    static const std::u16string LEXICON_STRING_CF_CACHE_SIZE_NAME;
    static const std::u16string LEXICON_DOUBLE_CF_CACHE_SIZE_NAME;
    static const std::u16string LEXICON_LONG_CF_CACHE_SIZE_NAME;
    static const std::u16string LEXICON_DATE_CF_CACHE_SIZE_NAME;
    static const std::u16string WC_LEXICON_CACHE_SIZE_NAME;
    static const std::u16string WC_LEXICON_GROS_SIZE_NAME;
    static const std::u16string DOCUMENT_INDEX_GROW_SIZE_NAME;
    static const std::u16string DOCUMENT_INFO_GROW_SIZE_NAME;
    static const std::u16string TERM_INDEX_GROW_SIZE_NAME;
    static const std::u16string TERM_POSITION_GROW_SIZE_NAME;
    static const std::u16string TERM_INFO_GROW_SIZE_NAME;
    static const std::u16string SMALL_TERMS_CACHE_SIZE_NAME;
    static const std::u16string SMALL_TERMS_GROW_SIZE_NAME;
    static const std::u16string DOC_ID_INDEX_ID_CACHE_SIZE_NAME;
    static const std::u16string COLLECTIONS_CACHE_SIZE_NAME;
    static const std::u16string COLLECTIONS_GROW_SIZE_NAME;
    static const std::u16string SECURITY_INDEX_CACHE_SIZE_NAME;
    static const std::u16string SECURITY_INFO_CACHE_SIZE_NAME;
    static const std::u16string SECURITY_INFO_GROW_SIZE_NAME;
    static const std::u16string QUERY_CACHE_SIZE_NAME;

    // Ranking of a physical index ("StemmingIgnoredFields" lies in the global section); the multipliers
    // are 16-bit.
    static const std::u16string RANKING_IGNORED_FIELDS_NAME;
    static const std::u16string STEMMING_IGNORED_FIELDS_NAME;
    static const std::u16string TITLE_MULT_NAME;
    static const std::u16string CONCEPT_MULT_NAME;
    static const std::u16string SUMMARY_MULT_NAME;
    static const std::u16string URI_MULT_NAME;
    static const std::u16string UNDERLINED_MULT_NAME;
    static const std::u16string BIGGER_FONT_MULT_NAME;
    static const std::u16string BOLD_MULT_NAME;
    static const std::u16string COMPANY_SERVER_MULT_NAME;
    static const std::u16string LAST_DIR_IN_URI_MULT_NAME;
    static const std::u16string QUALITY_MULT_NAME;
    static const std::u16string DOC_DATE_MULT_NAME;
    static const std::u16string LINK_RANK_MULT_NAME;
    static const std::u16string NUMBER_OF_RESULTS_TO_REFINE_NAME;
    static const std::u16string TFIDF_MULT_NAME;
    static const std::u16string LANGUAGE_MULT_NAME;
    static const std::u16string ADJACENCY_MULT_NAME;
    static const std::u16string SOURCE_REPUTATION_MULT_NAME;

    // A document type.
    static const std::u16string BIND_TO_CONVERTER_NAME;
    static const std::u16string ACTION_NAME;
    static const std::u16string ACTION_ON_ERROR_NAME;
    static const std::u16string DOCUMENT_TYPE_PROTECTED_NAME;
    static const std::u16string USE_CONTENT_TYPE_NAME;
    static const std::u16string USE_CONTENT_TYPE_APPLIES_NAME;
    static const std::u16string MAPTO_EXTENSION_NAME;
    static const std::u16string CUSTOM_CONVERTER;

    // Change kinds: the name of the definitions' extended attribute, and its words (ChangeTypeLevel).
    static const std::u16string CHANGE_TYPE_NAME;
    static const std::u16string CHANGE_TYPE_NONE;
    static const std::u16string CHANGE_TYPE_RESTART;
    static const std::u16string CHANGE_TYPE_RECRAWL;
    static const std::u16string CHANGE_TYPE_RECRAWLCOLLECTION;
    static const std::u16string CHANGE_TYPE_RECRAWLMAPI;
    static const std::u16string CHANGE_TYPE_NEVER;

    // Values shared by several kinds of section; a source's password; the web downloader's name.
    static const std::u16string NAME;
    static const std::u16string QUERY_NAME;
    static const std::u16string VALUE_NAME;
    static const std::u16string MAPTO_NAME;
    static const std::u16string ALLOWED_NAME;
    static const std::u16string ALLOWED_USERS_NAME;
    static const std::u16string DENIED_USERS_NAME;
    static const std::u16string DEFAULT_VALUE_NAME;
    static const std::u16string DOCUMENT_LEVEL_SECURITY_NAME;
    static const std::u16string HOSTNAME_NAME;
    static const std::u16string DESCRIPTION_NAME;
    static const std::u16string RANKING_IGNORE_FIELDS_NAME;
    static const std::u16string DATE_FORMAT_NAME;
    static const std::u16string LOCALHOST;
    static const std::u16string TEMP_PATH_NAME;
    static const std::u16string NUMBER_OF_THREADS_NAME;
    static const std::u16string PRIORITY;
    static const std::u16string URI;
    static const std::u16string ENABLED_NAME;
    static const std::u16string RANK_NAME;
    static const std::u16string COLLECTIONID_NAME;
    static const std::u16string SOURCEID_NAME;
    static const std::u16string PASSWORD_NAME;
    static const std::u16string ZORVO;

    // Separators and single characters (SEPARATOR, DOT, VALUE_TRUE and VALUE_FALSE are above); ENTER is CR
    // LF.
    static const std::u16string STRING_TO_REPLACE;
    static const std::u16string COLON;
    static const std::u16string COMMA;
    static const std::u16string ASTERISK;
    static const std::u16string BACKSLASH;
    static const std::u16string ENTER;
    static const std::u16string SPACE;
    static const std::u16string QUERY;
    static const std::u16string FRAGMENT;
    static const std::u16string OUTLOOK_SCHEME;

    // Character sets, in this order: backslash [ ] : | < > + = ; , ? * (13 characters, not in a user
    // name); backslash / : * ? " < > | (9, not in an extension); the 62 ASCII letters and digits (the only
    // ones in a field's name).
    static const std::u16string INVALID_USER_CHARACTERS;
    static const std::u16string INVALID_EXTENSION_CHARACTERS;
    static const std::u16string VALID_FIELD_NAME_CHARACTERS;

    // The query highlighter (/Kyto/QueryHighlighter) and its tags.
    static const std::u16string QH_THREAD_COUNT;
    static const std::u16string QH_USE_STEMMING;
    static const std::u16string QH_USE_STOPWORDS;
    static const std::u16string QH_IGNORE_ACCENTS;
    static const std::u16string QH_RESULT_HEADER_FILE_PATH;
    static const std::u16string QH_TYPE_HIGHLIGHT_TAGS;
    static const std::u16string QH_TYPE_HIGHLIGHT_TAG;
    static const std::u16string QH_HIGHLIGHT_TAG_START;
    static const std::u16string QH_HIGHLIGHT_TAG_END;

    // The mail alert (global section); "MailAlertOnError" exactly "none" turns it off.
    static const std::u16string MA_MAIL_ALERT_ON_ERROR_NAME;
    static const std::u16string MA_MAIL_ALERT_FROM_NAME;
    static const std::u16string MA_MAIL_ALERT_TO_NAME;
    static const std::u16string MA_MAIL_ALERT_SUBJECT_NAME;
    static const std::u16string MA_SMTP_SERVER_NAME;
    static const std::u16string MA_SMTP_PORT_NUMBER_NAME;
    static const std::u16string MA_SMTP_IDENTIFICATION_NAME;
    static const std::u16string MA_SMTP_USERNAME_NAME;
    static const std::u16string MA_SMTP_PASSWORD_NAME;
    static const std::u16string MA_NO_ALERT;
    // ==== Files and the thesaurus (narrow) ================================

    static const std::string A_SEPARATOR; // ";", of the narrow lists
    // The configuration files, joined to the configuration folder with "/"
    // (ConfigFilePath): on a case-sensitive file system no program may spell
    // them itself.
    static const std::string CONFIG_FILE_NAME;      // "current.cfg"
    static const std::string LAST_CONFIG_FILE_NAME; // "last.cfg"
    static const std::string TRANSACTION_FILE_NAME; // "config.trn"
    // The registry value that holds the folder of an instance's configuration.
    static const std::string REG_KEY_CONFIG_PATH_NAME; // "ConfigPath"
    // A GUID text in braces that nothing reads.
    static const std::string ENCRYPTION_KEY;
    // Appended to a new physical index's name in the configuration folder.
    static const std::string DEFAULT_THESAURUS_FILENAME; // "Thesaurus.xml"
    // The 70 bytes of a thesaurus without mappings: the XML declaration
    // (iso-8859-1), <mappings> and </mappings>, each line ended by CR LF; no
    // mark, no terminating zero.
    static const std::string EMPTY_THESAURUS_CONTENT;

    // `folder` + "/" + `fileName` ("/" not doubled when the folder ends with one).
    static std::string ConfigFilePath(const std::string& folder, const std::string& fileName);

    // ==== Readers shared by the settings builders and the change requests ==

    // A field list ("RankingIgnoredFields", "StemmingIgnoredFields"): the
    // narrow text lower-cased (ASCII letters), cut at ";", empty pieces
    // dropped, as a set; blanks stay in the names.
    static std::set<std::string> ReadFieldList(const std::string& text);
    // A wide list ("AllowedUsers", "DefaultPages", "WebProxyExclusions"...):
    // cut at `separator`, empty items dropped, order kept.
    static std::vector<std::u16string> ReadList(const std::u16string& text, char16_t separator);
    // The mail-alert recipients: cut at ";", each stripped of blanks at both
    // ends; items left empty are dropped.
    static std::vector<std::string> ReadMailRecipients(const std::string& text);

    // The level of a "changetype" word, compared exactly: "restart" 5,
    // "recrawlmapi" 4, "recrawlcollection" 3, "recrawl" 2, any other text 1.
    static std::int32_t ChangeTypeLevel(const std::u16string& word);
    // The word of a level 1 to 5; empty for any other level.
    static std::u16string ChangeTypeWord(std::int32_t level);

    // ==== Validation ======================================================
    //
    // One call checks a whole configuration before the instance starts on
    // it, and whenever a change would replace the running one. Every check
    // raises at the first rule broken (InvalidConfigException, or the error
    // of the conversion or of the configuration model involved); nothing is
    // collected. Checks write the address of the item they are about to
    // check into the error context, so that the context names the item at
    // fault; a nested check overwrites it and nothing restores it.

    // True when the configuration is valid; otherwise false with the
    // failure's text and the error context (the two out texts are left alone
    // on success). `skipNames` skips the checks of display names for
    // duplicates, the "at least one mirror" and "at least one slice" rules
    // and the pinned results. The only change made to the configuration is
    // the rewrite of RemoveMailAddressBlanks, recorded as a modification.
    static bool ValidateConfig(const XMLConfig& config, const std::u16string& unused, std::u16string& errorContext,
                               std::u16string& errorText, bool skipNames);

    // The value `valueName` of `section` names a directory that, when it
    // exists, must be readable and writable (114, %1 the value's text) and
    // have at least `minimumBytes` free for the caller (113 as
    // FileNotEnoughFreeSpace, %1 its full path, %2 the minimum in whole
    // MiB). A directory that does not exist passes.
    static void CheckPath(const ConstSectionPtr& section, const std::u16string& valueName, std::uint64_t minimumBytes);
    // "MinimumDiskSpace" of the global section in bytes: kilobytes times
    // 1024, in 64 bits.
    static std::uint64_t MinimumDiskSpaceBytes(const XMLConfig::Section& global);

    // True when every address of the ";"-separated list (empty pieces
    // dropped, each trimmed of blanks) is one whole e-mail address; the
    // others, trimmed, are joined by ";" into `invalid` (cleared first).
    static bool ValidateMailAddresses(const std::string& addresses, std::string& invalid);
    // A host or domain name: dot-separated parts of ASCII letters, digits,
    // "-" and "_"; the text is not trimmed.
    static bool ValidateDomain(const std::string& hostName);
    // A document extension holds none of INVALID_EXTENSION_CHARACTERS (76)
    // and at most one "." (14); "doc", ".doc" and "" pass.
    static void ValidateDocumentExtension(const std::u16string& extension);
    // Rewrites "MailAlertTo" of the global section: pieces between ";"
    // (empty ones dropped) rejoined by ";", a piece that begins or ends with
    // ":" trimmed of its blanks, the others kept as they are. The value is
    // assigned, and the change recorded, even when the text is the same.
    static void RemoveMailAddressBlanks(const SectionPtr& global);

    // ==== Separators and words used by the readers ========================

    // Wide-text list separator, and the word of each boolean.
    static const std::u16string SEPARATOR;   // ";"
    static const std::u16string DOT;         // "."
    static const std::u16string VALUE_TRUE;  // "true"
    static const std::u16string VALUE_FALSE; // "false"
    // A field's or a task's "Type".
    static const std::u16string TYPE_NAME; // "Type"

    // ==== Accounts ========================================================
    //
    // The administrators, the impersonators and each collection's allowed
    // and denied users are account lists: entries joined by SEPARATOR,
    // empty entries ignored. An entry is typed ("domain\user" or "user", as
    // a person writes it), checked (lower case, then "|"), stored (the
    // identifier's text "S-1-...", after "machine\" for an account of a
    // machine) or display ("domain\name|" then the stored form). An entry
    // holding "|" between two non-empty parts, or beginning with it, is no
    // typed account: only its last part is ever stored. A user part that is
    // empty, made of dots only or holds one of INVALID_USER_CHARACTERS drops
    // its entry without a word. The lists these operations produce are
    // sorted by UTF-16 code units, each entry once; a list is written back
    // (recording a modification) only when its text changes, and an error
    // leaves it as it was.

    // Splits one account text, trimmed, at its backslash: the user and the
    // domain (empty without a backslash), each trimmed. A backslash at
    // either end, or a second one, raises InvalidConversionException 97
    // with the text as given.
    static void StringToUserDomain(const std::u16string& text, std::u16string& user, std::u16string& domain);
    // Puts a typed list in the checked form. An empty (blank) list raises
    // InvalidConfigException 109 naming the value unless `allowEmpty`; an
    // entry that cannot be split raises 97.
    static void CheckUserDomain(const SectionPtr& section, const std::u16string& valueName, bool allowEmpty);
    // Replaces every account of the list by its stored form. An account of a
    // machine ("machine\user", the machine this computer) is asked of that
    // machine; any other is asked of this computer as a whole. An entry that
    // cannot be split raises InvalidConfigException 97; an account that
    // cannot be resolved raises 97 followed by " (", the reason and ")".
    static void ConvertUserDomainToSID(const SectionPtr& section, const std::u16string& valueName);
    // The display form of a stored list. An identifier nobody maps is shown
    // as its own text; an entry that is no account text is kept as it is.
    static void ConvertSIDToUserDomain(const std::u16string& storedList, std::u16string& displayList);

    // ==== Completion and comparison =======================================

    // Scrambles every password of the configuration given in the clear:
    // each source's PASSWORD_NAME, then WEB_PROXY_PASSWORD_NAME,
    // SUPPORT_SITE_PASSWORD_NAME and MA_SMTP_PASSWORD_NAME of the global
    // section (each must exist). Empty values and values beginning with
    // ":" are left alone, so a second run records nothing.
    static void CompleteConfig(const XMLConfig& config);
    // ":" followed by the Base64 text of the text's binary-stream form (a
    // 16-bit count, or 0xFFFF and a 32-bit count, then the UTF-16 units).
    // Obfuscation, not protection: the configuration files are the
    // service's alone, and no log or error text holds a password.
    static std::u16string StringToEncryptedString(const std::u16string& text);
    // The clear text of a scrambled text; a text that is empty or does not
    // begin with ":" comes back unchanged. A text never scrambled ends in
    // the stream's end-of-data error (Vorsk::BinaryStreamGetEOFException).
    static std::u16string EncryptedStringToString(const std::u16string& text);
    // Brings `target` in line with `model` from the root down, so that every
    // difference becomes a recorded modification of `target`.
    static void CompareConfig(XMLConfig& target, const XMLConfig& model);
    // One section: children first (in identifier order, each subtree
    // complete: removed, created with the model's type and sequence flags,
    // or compared), then values (removed, created, or updated when the
    // texts differ, letter case included). Values are listed with those
    // inherited from default sections but only own ones can be removed: an
    // inherited value the model lacks raises the configuration's
    // missing-value error, the changes made so far staying recorded.
    static void CompareAndModifySection(const SectionPtr& target, const ConstSectionPtr& model);
    // Removes from `modifications` the ones after `position` that applying
    // `position` to the section at `sectionPath` (final "/" optional) made
    // redundant, and stops at the removal of that section itself, or at a
    // change of "ReadOnly" when the section is SECTION_GLOBAL. After a
    // "ReadOnly" change, the changes below converters, sources and field
    // aliases go; otherwise, with `wholeSubtree`, every change inside the
    // section's subtree (a path equal to it or beginning with it and "/"),
    // without it the value changes of the section itself.
    static void CleanModificationList(XMLConfig::ModificationList::iterator position,
                                      XMLConfig::ModificationList& modifications, const std::u16string& sectionPath,
                                      bool wholeSubtree);
    // The default address pattern of a source for a starting address: the
    // address without its query ("?" on), cut after its last "/" unless that
    // "/" is the first character or ends a "//", then ASTERISK
    // ("http://h/dir/page.html?q=1" gives "http://h/dir/*", "http://h"
    // gives "http://h*").
    static void MakeAddressPatternFromStartingAddress(const std::u16string& address, std::u16string& pattern);

private:
    // Raises InvalidConversionException with message `id` and %1 = `text`.
    [[noreturn]] static void ThrowConversion(std::int32_t id, const std::u16string& text, std::int32_t line);
    // The validators below ValidateConfig; each tests the mask first and
    // runs when its bits are set (ValidateConfig passes 0xFFFF).
    static void ValidateGlobal(const SectionPtr& global, std::uint32_t mask, std::u16string& context);
    static void ValidateCustomConverters(const ConstSectionPtr& customConverters, std::uint32_t mask,
                                         std::u16string& context);
    static void ValidateConverters(const XMLConfig& config, bool skipNames, std::uint32_t mask,
                                   std::u16string& context);
    static void ValidatePhysicalIndexes(const XMLConfig& config, const ConstSectionPtr& global, bool skipNames,
                                        std::uint32_t mask, std::u16string& context);
    // Below ValidatePhysicalIndexes. `sliceDirectories` gathers the slices'
    // index folders of every physical index checked so far.
    struct SliceDirectories;
    static void ValidateMirrors(const ConstSectionPtr& global, const ConstSectionPtr& physicalIndex, bool skipNames,
                                std::uint32_t mask, std::u16string& context, SliceDirectories& sliceDirectories);
    static void ValidateSlices(const ConstSectionPtr& global, const ConstSectionPtr& slices,
                               const std::vector<std::u16string>& sliceIds, bool skipNames, std::uint32_t mask,
                               std::u16string& context, SliceDirectories& sliceDirectories);
    static void ValidateForcedQueryResults(const ConstSectionPtr& physicalIndex, bool skipNames, std::uint32_t mask,
                                           std::u16string& context);
    static void ValidateCollections(const ConstSectionPtr& physicalIndex, const ConstSectionPtr& customConverters,
                                    bool skipNames, std::uint32_t mask, std::u16string& context);
    static void ValidateFieldAliases(const ConstSectionPtr& physicalIndex, bool skipNames, std::uint32_t mask,
                                     std::u16string& context);
    // Below ValidateCollections.
    static void ValidateSources(const ConstSectionPtr& collection, const ConstSectionPtr& customConverters,
                                bool skipNames, std::uint32_t mask, std::u16string& context);
    static void ValidateStartingAddresses(const ConstSectionPtr& source, std::uint32_t mask, SourceType type,
                                          std::u16string& context);
    static void ValidateAddressPatterns(const ConstSectionPtr& source, std::uint32_t mask, std::u16string& context);
    static void ValidateExtensionMappings(const ConstSectionPtr& source, const ConstSectionPtr& customConverters,
                                          std::uint32_t mask, std::u16string& context);
    static void ValidateFields(const ConstSectionPtr& source, std::uint32_t mask, std::u16string& context);
    static void ValidateXMLIndexing(const ConstSectionPtr& source, std::uint32_t mask, std::u16string& context);
    // A name made only of VALID_FIELD_NAME_CHARACTERS (79 otherwise).
    static void CheckFieldName(const std::u16string& name);
    // The text of `name` trimmed of blanks; 109 (%1 the name) when it is
    // empty and `allowEmpty` is false.
    static std::u16string CheckStringValue(const XMLConfig::Section& section, const std::u16string& name,
                                           bool allowEmpty);
    // "vbscript" or "jscript", the language already lower-cased.
    static bool IsScriptLanguage(const std::u16string& language);
    // Raises InvalidConfigException with message `id` and its parameters.
    template <class... Params>
    [[noreturn]] static void ThrowInvalid(std::int32_t id, std::int32_t line, const Params&... params)
    {
        throw InvalidConfigException(Vorsk::MakeMessage(INSTANCE_MODULE, id, MESSAGE_CONTEXT, line, params...));
    }
    static const char* const INSTANCE_MODULE; // "INSTANCE"
    // The Schedule section whose identifier is exactly `scheduleId`; null
    // when there is none.
    static ConstSectionPtr FindSchedule(const XMLConfig::Section& global, const std::u16string& scheduleId);
};

} // namespace Tolvan
