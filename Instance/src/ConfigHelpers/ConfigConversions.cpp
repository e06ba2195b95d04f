// Keywords into the values the running components take.

#include <KytoInstance/ConfigHelpers.h>
#include <KytoInstance/KytoInstanceMessageIds.h>

#include <CrawlersEngine/InformationSource.h>
#include <KeywordIndexEngine/RankingEngineConfig.h>
#include <VorskBase/VorskString.h>
#include <VorskNetworkHelper/VorskURI.h>
#include <VorskScheduler/VorskSchedule.h>

#include <optional>
#include <utility>

namespace Tolvan {

// Turns configuration keywords into the enum values, numbers and flags that running components
// take, and checks that an address fits its source type. Each keyword conversion hands its text to
// Match with one of the static tables below, and the table row supplies the result. Text that
// matches no row either raises InvalidConversionException through ThrowConversion or, for source
// schemes, schedule frequencies and task types, comes back as that enum's "none" value for the
// caller to handle. Match compares the text as it stands, so surrounding blanks make a keyword
// unknown. The tables are constant and the functions keep no state between calls.
VORSK_DEFINE_EXCEPTION(ConfigHelpers::ConfigHelpersException)
VORSK_DEFINE_EXCEPTION(ConfigHelpers::InvalidConfigException)
VORSK_DEFINE_EXCEPTION(ConfigHelpers::InvalidConversionException)

void ConfigHelpers::ThrowConversion(std::int32_t id, const std::u16string& text, std::int32_t line)
{
    // Leaves by exception on every path, which is why the value-returning conversions can end in
    // this call without a return. The line comes from the caller's __LINE__, so the message points
    // at the conversion that refused the text and not at this helper. ConvertUserDomainToSID
    // catches this type and rethrows it as InvalidConfigException.
    throw InvalidConversionException(Vorsk::MakeMessage(InstanceMsg::MODULE, id, MESSAGE_CONTEXT, line, text));
}

namespace {

// One row of a keyword table: the constant and what it converts to. The
// constants are referred to, not copied, so a table can be a static array
// built before the constants are.
template <class T>
struct KeywordRow {
    // Must point at a real constant: Match dereferences it without a null check. The string is
    // read only when a conversion runs, so conversions must wait until the constants have been
    // constructed.
    const std::u16string* Word;
    T Result;
};

// The result of the first row whose word equals the text, with or without
// regard to case.
template <class T, std::size_t N>
std::optional<T> Match(const KeywordRow<T> (&rows)[N], const std::u16string& text, bool exact)
{
    // The array is taken by reference so that its length is deduced; a row added to a table needs
    // no count changed elsewhere. Rows are tried in order, so a second row with the same word
    // would never be reached.
    for (const KeywordRow<T>& row : rows) {
        if (exact ? text == *row.Word : Vorsk::WNoCase::IsEqual(text, *row.Word))
            return row.Result;
    }
    // No match is reported as an empty optional and not as an error, because the callers differ:
    // some throw, others fall back to a "none" value.
    return std::nullopt;
}

using CH = ConfigHelpers;

// The CH:: names on the left are keyword strings; the ThreadPriority names on the right are the
// values handed to threads.
const KeywordRow<VorskThread::ThreadPriority::Priority> THREAD_PRIORITIES[] = {
    {&CH::PRIORITY_HIGHEST, VorskThread::ThreadPriority::HIGHEST},
    {&CH::PRIORITY_ABOVE_NORMAL, VorskThread::ThreadPriority::ABOVE_NORMAL},
    {&CH::PRIORITY_NORMAL, VorskThread::ThreadPriority::NORMAL},
    {&CH::PRIORITY_BELOW_NORMAL, VorskThread::ThreadPriority::BELOW_NORMAL},
    {&CH::PRIORITY_LOWEST, VorskThread::ThreadPriority::LOWEST},
};

// The outer keywords are high and low, yet they map to PRIORITY_HIGHEST and PRIORITY_LOWEST, the
// ends of the five steps. The unqualified names are the SourcePriority values, not the thread
// keywords of the same name in ConfigHelpers.
const KeywordRow<SourcePriority> SOURCE_PRIORITIES[] = {
    {&CH::SOURCE_PRIORITY_HIGH, PRIORITY_HIGHEST},
    {&CH::SOURCE_PRIORITY_ABOVE_NORMAL, PRIORITY_ABOVE_NORMAL},
    {&CH::SOURCE_PRIORITY_NORMAL, PRIORITY_NORMAL},
    {&CH::SOURCE_PRIORITY_BELOW_NORMAL, PRIORITY_BELOW_NORMAL},
    {&CH::SOURCE_PRIORITY_LOW, PRIORITY_LOWEST},
};

const KeywordRow<ADDRESS_PATTERN_TYPE> PATTERN_TYPES[] = {
    {&CH::ADDRESS_PATTERN_WILDCARD, WILDCARD_PATTERN},
    {&CH::ADDRESS_PATTERN_REGULAR_EXPRESSION, REGEX_PATTERN},
};

// The result is a minimum severity, so the keyword for logging everything maps to NORMAL and not
// to a value of its own.
const KeywordRow<Vorsk::LogEntryCallInterface::EntrySeverities> SEVERITIES[] = {
    {&CH::LOG_ALL, Vorsk::LogEntryCallInterface::NORMAL},
    {&CH::LOG_WARNINGS, Vorsk::LogEntryCallInterface::WARNING},
    {&CH::LOG_ERRORS, Vorsk::LogEntryCallInterface::ERROR},
    {&CH::LOG_FATAL_ERRORS, Vorsk::LogEntryCallInterface::FATAL},
};

const KeywordRow<VorskLanguage::Language::StemmingType> STEMMINGS[] = {
    {&CH::STEMMING_NO_STEMMING, VorskLanguage::Language::NO_STEMMING},
    {&CH::STEMMING_PORTER, VorskLanguage::Language::PORTER_STEMMING},
    {&CH::STEMMING_STEMMY300, VorskLanguage::Language::STEMMY_300},
    {&CH::STEMMING_STEMMY301, VorskLanguage::Language::STEMMY_301},
};

const KeywordRow<std::int32_t> ROBOTS[] = {
    {&CH::SUPPORT_ROBOTS_TXT_NAME, CH::ROBOTS_TXT},
    {&CH::SUPPORT_ROBOTS_META_NAME, CH::ROBOTS_META},
    {&CH::SUPPORT_ALL_ROBOTS_NAME, CH::ROBOTS_ALL},
    {&CH::SUPPORT_NO_ROBOTS_NAME, CH::ROBOTS_NONE},
};

// Both columns use the same names: with CH:: they are the keyword strings, without it the
// Reputation values. Dropping the prefix on the left would not compile, since Word needs a
// string's address.
const KeywordRow<Reputation> REPUTATIONS[] = {
    {&CH::REPUTATION_LOWEST, REPUTATION_LOWEST},
    {&CH::REPUTATION_LOW, REPUTATION_LOW},
    {&CH::REPUTATION_BELOW_MEDIUM, REPUTATION_BELOW_MEDIUM},
    {&CH::REPUTATION_MEDIUM, REPUTATION_MEDIUM},
    {&CH::REPUTATION_ABOVE_MEDIUM, REPUTATION_ABOVE_MEDIUM},
    {&CH::REPUTATION_HIGH, REPUTATION_HIGH},
    {&CH::REPUTATION_HIGHER, REPUTATION_HIGHER},
    {&CH::REPUTATION_HIGHEST, REPUTATION_HIGHEST},
};

const KeywordRow<CustomFieldValue::Type> FIELD_TYPES[] = {
    {&CH::FIELD_LONG, CustomFieldValue::TYPE_LONG},
    {&CH::FIELD_DOUBLE, CustomFieldValue::TYPE_DOUBLE},
    {&CH::FIELD_STRING, CustomFieldValue::TYPE_STRING},
    {&CH::FIELD_DATE, CustomFieldValue::TYPE_DATE},
};

const KeywordRow<CH::SourceType> SCHEMES[] = {
    {&CH::SOURCE_SCHEME_WEB, CH::SOURCE_TYPE_WEB},
    {&CH::SOURCE_SCHEME_FILES, CH::SOURCE_TYPE_FILES},
    {&CH::SOURCE_SCHEME_EXCHANGE, CH::SOURCE_TYPE_EXCHANGE},
};

const KeywordRow<ExtensionSettings::ActionEnum> ACTIONS[] = {
    {&CH::EXTENSION_ACTION_RETRIEVE, ExtensionSettings::Retrieve},
    {&CH::EXTENSION_ACTION_REFERENCE, ExtensionSettings::Reference},
    {&CH::EXTENSION_ACTION_IGNORE, ExtensionSettings::Ignore},
};

// Shares its two words with the table above but yields a different enum. The retrieve keyword has
// no row here, so it is refused as an action on error.
const KeywordRow<ExtensionSettings::ActionOnErrorEnum> ACTIONS_ON_ERROR[] = {
    {&CH::EXTENSION_ACTION_REFERENCE, ExtensionSettings::ReferenceOnError},
    {&CH::EXTENSION_ACTION_IGNORE, ExtensionSettings::IgnoreOnError},
};

// "keyview", "mime" and "record" have no row: the conversion refuses them.
const KeywordRow<ZorvoConvertersNS::CONVERTER_TYPE_ENUM> CONVERTERS[] = {
    {&CH::CONVERTER_HTML, ZorvoConvertersNS::CONVERTER_TYPE_HTML},
    {&CH::CONVERTER_WORDPERFECT, ZorvoConvertersNS::CONVERTER_TYPE_WP},
    {&CH::CONVERTER_RTF, ZorvoConvertersNS::CONVERTER_TYPE_RTF},
    {&CH::CONVERTER_EXCEL, ZorvoConvertersNS::CONVERTER_TYPE_XLS},
    {&CH::CONVERTER_WORD, ZorvoConvertersNS::CONVERTER_TYPE_DOC},
    {&CH::CONVERTER_PDF, ZorvoConvertersNS::CONVERTER_TYPE_PDF},
    {&CH::CONVERTER_POWERPOINT, ZorvoConvertersNS::CONVERTER_TYPE_PPT},
    {&CH::CONVERTER_PLAINTEXT, ZorvoConvertersNS::CONVERTER_TYPE_TXT},
    {&CH::CONVERTER_ZIP, ZorvoConvertersNS::CONVERTER_TYPE_ZIP},
    {&CH::CONVERTER_XML, ZorvoConvertersNS::CONVERTER_TYPE_XML},
    {&CH::CONVERTER_CUSTOM, ZorvoConvertersNS::CONVERTER_TYPE_CUSTOM},
};

const KeywordRow<CH::ScheduleType> FREQUENCIES[] = {
    {&CH::FREQUENCY_HOUR, CH::SCHEDULE_HOURLY},
    {&CH::FREQUENCY_DAY, CH::SCHEDULE_DAILY},
    {&CH::FREQUENCY_WEEK, CH::SCHEDULE_WEEKLY},
    {&CH::FREQUENCY_MONTH, CH::SCHEDULE_MONTHLY},
    {&CH::FREQUENCY_FIXED_INTERVAL, CH::SCHEDULE_FIXED_INTERVAL},
};

const KeywordRow<VorskSchedulerNS::ScheduleWeekDay> WEEK_DAYS[] = {
    {&CH::DAY_SUNDAY, VorskSchedulerNS::SUNDAY},       {&CH::DAY_MONDAY, VorskSchedulerNS::MONDAY},
    {&CH::DAY_TUESDAY, VorskSchedulerNS::TUESDAY},     {&CH::DAY_WEDNESDAY, VorskSchedulerNS::WEDNESDAY},
    {&CH::DAY_THURSDAY, VorskSchedulerNS::THURSDAY},   {&CH::DAY_FRIDAY, VorskSchedulerNS::FRIDAY},
    {&CH::DAY_SATURDAY, VorskSchedulerNS::SATURDAY},
};

// Only these two words are accepted, in this exact case; other spellings such as "1" or "yes" are
// refused unless a constant holds them.
const KeywordRow<bool> BOOLEANS[] = {
    {&CH::VALUE_TRUE, true},
    {&CH::VALUE_FALSE, false},
};

const KeywordRow<CH::TaskType> TASK_TYPES[] = {
    {&CH::TASK_TYE_PERIODIC_REFRESH, CH::TASK_PERIODIC_REFRESH},
    {&CH::TASK_TYE_REFRESH_URI, CH::TASK_REFRESH_URI},
    {&CH::TASK_TYE_CRAWLER_STATE, CH::TASK_CRAWLER_STATE},
    {&CH::TASK_TYE_READ_ONLY_STATE, CH::TASK_READ_ONLY_STATE},
    {&CH::TASK_TYE_COMPACT_INDEX, CH::TASK_COMPACT_INDEX},
    {&CH::TASK_TYE_REFRESH_LOCAL_GROUPS, CH::TASK_REFRESH_LOCAL_GROUPS},
    {&CH::TASK_TYE_REFRESH_LINKSRANKINGENGINE, CH::TASK_REFRESH_LINKSRANKINGENGINE},
};

} // namespace

VorskThread::ThreadPriority::Priority ConfigHelpers::StringToThreadPriority(const std::u16string& text)
{
    if (auto result = Match(THREAD_PRIORITIES, text, false))
        return *result;
    ThrowConversion(InstanceMsg::INVALID_THREAD_PRIORITY, text, __LINE__);
}

SourcePriority ConfigHelpers::StringToSourcePriority(const std::u16string& text)
{
    // Empty text means normal priority and is answered before the table is searched, where it
    // would otherwise be looked up as a keyword. The Tolvan:: qualifier is required: inside this
    // member function the plain name finds the ConfigHelpers keyword string first.
    if (text.empty())
        return Tolvan::PRIORITY_NORMAL;
    if (auto result = Match(SOURCE_PRIORITIES, text, false))
        return *result;
    ThrowConversion(InstanceMsg::INVALID_SOURCE_PRIORITY, text, __LINE__);
}

ADDRESS_PATTERN_TYPE ConfigHelpers::StringToAddressPatternType(const std::u16string& text)
{
    // Empty text bypasses the table and gives the enum's zero value. The cast is needed because an
    // integer does not convert to an enum implicitly.
    if (text.empty())
        return static_cast<ADDRESS_PATTERN_TYPE>(0);
    if (auto result = Match(PATTERN_TYPES, text, false))
        return *result;
    ThrowConversion(InstanceMsg::INVALID_ADDRESS_PATTERN_TYPE, text, __LINE__);
}

Vorsk::LogEntryCallInterface::EntrySeverities ConfigHelpers::StringToMinimumSeverity(const std::u16string& text)
{
    if (auto result = Match(SEVERITIES, text, false))
        return *result;
    ThrowConversion(InstanceMsg::INVALID_LOG_LEVEL, text, __LINE__);
}

VorskLanguage::Language::StemmingType ConfigHelpers::StringToStemmingType(const std::u16string& text)
{
    if (auto result = Match(STEMMINGS, text, false))
        return *result;
    ThrowConversion(InstanceMsg::INVALID_STEMMING_TYPE, text, __LINE__);
}

std::int32_t ConfigHelpers::StringToSupportedRobots(const std::u16string& text)
{
    if (auto result = Match(ROBOTS, text, false))
        return *result;
    ThrowConversion(InstanceMsg::INVALID_SUPPORTED_ROBOTS, text, __LINE__);
}

Reputation ConfigHelpers::StringToReputation(const std::u16string& text)
{
    if (auto result = Match(REPUTATIONS, text, false))
        return *result;
    ThrowConversion(InstanceMsg::INVALID_REPUTATION, text, __LINE__);
}

CustomFieldValue::Type ConfigHelpers::StringToFieldType(const std::u16string& text)
{
    if (auto result = Match(FIELD_TYPES, text, false))
        return *result;
    ThrowConversion(InstanceMsg::INVALID_FIELD_TYPE, text, __LINE__);
}

ConfigHelpers::SourceType ConfigHelpers::StringToSchemeType(const std::u16string& text)
{
    // Case matters here, and an unknown scheme is not an error at this point: it becomes
    // SOURCE_TYPE_NONE, which ValidateSourceScheme refuses for every address.
    return Match(SCHEMES, text, true).value_or(SOURCE_TYPE_NONE);
}

ExtensionSettings::ActionEnum ConfigHelpers::StringToExtensionAction(const std::u16string& text)
{
    if (auto result = Match(ACTIONS, text, false))
        return *result;
    ThrowConversion(InstanceMsg::INVALID_EXTENSION_ACTION, text, __LINE__);
}

ExtensionSettings::ActionOnErrorEnum ConfigHelpers::StringToExtensionActionOnError(const std::u16string& text)
{
    if (auto result = Match(ACTIONS_ON_ERROR, text, false))
        return *result;
    // Uses the same message id as StringToExtensionAction, so the id alone does not tell which of
    // the two conversions failed; the recorded line does.
    ThrowConversion(InstanceMsg::INVALID_EXTENSION_ACTION, text, __LINE__);
}

void ConfigHelpers::StringToConverterType(const std::u16string& text, bool& detect,
                                          ZorvoConvertersNS::CONVERTER_TYPE_ENUM& type)
{
    // Both outputs are set before any test, so they hold defined values even when the conversion
    // ends by throwing: detect is false and type is CONVERTER_TYPE_NONE.
    detect = false;
    type = ZorvoConvertersNS::CONVERTER_TYPE_NONE;
    // Detection is a mode and not a converter, so it has no table row and is reported through the
    // flag. The detect keyword gives detect true with type NONE, while the PDF keyword gives
    // detect false with type PDF; callers must look at detect before using type.
    if (Vorsk::WNoCase::IsEqual(text, CONVERTER_DETECT)) {
        detect = true;
        return;
    }
    if (auto result = Match(CONVERTERS, text, false)) {
        type = *result;
        return;
    }
    ThrowConversion(InstanceMsg::INVALID_CONVERTER_TYPE, text, __LINE__);
}

ConfigHelpers::ScheduleType ConfigHelpers::StringToScheduleType(const std::u16string& text)
{
    // An unknown or differently cased frequency gives SCHEDULE_NONE without an exception, so the
    // caller has to test for it.
    return Match(FREQUENCIES, text, true).value_or(SCHEDULE_NONE);
}

VorskSchedulerNS::ScheduleWeekDay ConfigHelpers::StringToWeekDay(const std::u16string& text)
{
    // Case matters as for the frequencies, but an unknown day throws, because no result is set
    // aside to mean "no day".
    if (auto result = Match(WEEK_DAYS, text, true))
        return *result;
    ThrowConversion(InstanceMsg::INVALID_WEEK_DAY, text, __LINE__);
}

bool ConfigHelpers::StringToBool(const std::u16string& text)
{
    // The condition tests whether a row was found, not the boolean inside the optional. The false
    // keyword therefore enters the branch and returns false; only text that matches neither word
    // reaches the throw.
    if (auto result = Match(BOOLEANS, text, true))
        return *result;
    ThrowConversion(InstanceMsg::INVALID_BOOLEAN, text, __LINE__);
}

ConfigHelpers::TaskType ConfigHelpers::StringToTaskType(const std::u16string& text)
{
    // An unknown task type gives TASK_NONE and does not throw, so callers must check for it before
    // acting on the result.
    return Match(TASK_TYPES, text, true).value_or(TASK_NONE);
}

void ConfigHelpers::ValidateSourceScheme(SourceType type, const VorskNetwork::URI& address)
{
    const VorskNetwork::URI::SCHEME_TYPE scheme = address.SchemeType();
    // Starts as refused, so a type that no case accepts, including a value outside the enum, ends
    // in the exception below.
    bool fits = false;
    switch (type) {
    // A web source accepts three schemes, whereas the file and Exchange sources accept one each.
    // An https address passes here but would be refused for a file source.
    case SOURCE_TYPE_WEB:
        fits = scheme == VorskNetwork::URI::SCHEME_FTP || scheme == VorskNetwork::URI::SCHEME_HTTP ||
               scheme == VorskNetwork::URI::SCHEME_HTTPS;
        break;
    case SOURCE_TYPE_FILES:
        fits = scheme == VorskNetwork::URI::SCHEME_FILE;
        break;
    case SOURCE_TYPE_EXCHANGE:
        fits = scheme == VorskNetwork::URI::SCHEME_MAPI;
        break;
    // Listed although it does nothing: no scheme fits a source without a type, so fits stays
    // false.
    case SOURCE_TYPE_NONE:
        break;
    }
    // The message carries the unescaped address, so it shows the address in readable form rather
    // than with its escape sequences.
    if (!fits)
        ThrowConversion(InstanceMsg::INVALID_SOURCE_SCHEME, address.GetUnescapedURI(), __LINE__);
}

} // namespace Tolvan
