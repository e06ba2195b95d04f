// The keywords that configuration values hold, and the words the readers
// split and test texts with.

#include <KytoInstance/ConfigHelpers.h>

namespace Tolvan {

const std::u16string ConfigHelpers::PRIORITY_HIGHEST = u"highest";
const std::u16string ConfigHelpers::PRIORITY_ABOVE_NORMAL = u"abovenormal";
const std::u16string ConfigHelpers::PRIORITY_NORMAL = u"normal";
const std::u16string ConfigHelpers::PRIORITY_BELOW_NORMAL = u"belownormal";
const std::u16string ConfigHelpers::PRIORITY_LOWEST = u"lowest";

const std::u16string ConfigHelpers::LOG_ALL = u"all";
const std::u16string ConfigHelpers::LOG_WARNINGS = u"warnings";
const std::u16string ConfigHelpers::LOG_ERRORS = u"errors";
const std::u16string ConfigHelpers::LOG_FATAL_ERRORS = u"fatalerrors";

const std::u16string ConfigHelpers::STEMMING_NO_STEMMING = u"nostemming";
const std::u16string ConfigHelpers::STEMMING_PORTER = u"porter";
const std::u16string ConfigHelpers::STEMMING_STEMMY300 = u"stemmy";
const std::u16string ConfigHelpers::STEMMING_STEMMY301 = u"stemmy301";

const std::u16string ConfigHelpers::REPUTATION_LOWEST = u"lowest";
const std::u16string ConfigHelpers::REPUTATION_LOW = u"low";
const std::u16string ConfigHelpers::REPUTATION_BELOW_MEDIUM = u"belowmedium";
const std::u16string ConfigHelpers::REPUTATION_MEDIUM = u"medium";
const std::u16string ConfigHelpers::REPUTATION_ABOVE_MEDIUM = u"abovemedium";
const std::u16string ConfigHelpers::REPUTATION_HIGH = u"high";
const std::u16string ConfigHelpers::REPUTATION_HIGHER = u"higher";
const std::u16string ConfigHelpers::REPUTATION_HIGHEST = u"highest";

const std::u16string ConfigHelpers::SOURCE_PRIORITY_HIGH = u"highest";
const std::u16string ConfigHelpers::SOURCE_PRIORITY_ABOVE_NORMAL = u"abovenormal";
const std::u16string ConfigHelpers::SOURCE_PRIORITY_NORMAL = u"normal";
const std::u16string ConfigHelpers::SOURCE_PRIORITY_BELOW_NORMAL = u"belownormal";
const std::u16string ConfigHelpers::SOURCE_PRIORITY_LOW = u"lowest";

const std::u16string ConfigHelpers::SUPPORT_ROBOTS_TXT_NAME = u"robotstxtonly";
const std::u16string ConfigHelpers::SUPPORT_ROBOTS_META_NAME = u"robotsmetaonly";
const std::u16string ConfigHelpers::SUPPORT_ALL_ROBOTS_NAME = u"all";
const std::u16string ConfigHelpers::SUPPORT_NO_ROBOTS_NAME = u"none";

const std::u16string ConfigHelpers::ADDRESS_PATTERN_WILDCARD = u"wildcard";
const std::u16string ConfigHelpers::ADDRESS_PATTERN_REGULAR_EXPRESSION = u"regularexpression";

const std::u16string ConfigHelpers::FIELD_LONG = u"long";
const std::u16string ConfigHelpers::FIELD_DOUBLE = u"double";
const std::u16string ConfigHelpers::FIELD_STRING = u"string";
const std::u16string ConfigHelpers::FIELD_DATE = u"date";

const std::u16string ConfigHelpers::SOURCE_SCHEME_WEB = u"web";
const std::u16string ConfigHelpers::SOURCE_SCHEME_FILES = u"files";
const std::u16string ConfigHelpers::SOURCE_SCHEME_EXCHANGE = u"exchange";

const std::u16string ConfigHelpers::EXTENSION_ACTION_RETRIEVE = u"retrieve";
const std::u16string ConfigHelpers::EXTENSION_ACTION_REFERENCE = u"reference";
const std::u16string ConfigHelpers::EXTENSION_ACTION_IGNORE = u"ignore";

const std::u16string ConfigHelpers::EMPTY_EXTENSION_SETTINGS = u"no extension";
const std::u16string ConfigHelpers::UNKNOWN_EXTENSION_SETTINGS = u"other";
const std::u16string ConfigHelpers::EXCHANGE_ITEM_SETTINGS = u"exchange items";

const std::u16string ConfigHelpers::CONVERTER_DETECT = u"detect";
const std::u16string ConfigHelpers::CONVERTER_HTML = u"html";
const std::u16string ConfigHelpers::CONVERTER_WORDPERFECT = u"wordperfect";
const std::u16string ConfigHelpers::CONVERTER_RTF = u"rtf";
const std::u16string ConfigHelpers::CONVERTER_EXCEL = u"excel";
const std::u16string ConfigHelpers::CONVERTER_WORD = u"word";
const std::u16string ConfigHelpers::CONVERTER_PDF = u"pdf";
const std::u16string ConfigHelpers::CONVERTER_POWERPOINT = u"powerpoint";
const std::u16string ConfigHelpers::CONVERTER_PLAINTEXT = u"plaintext";
const std::u16string ConfigHelpers::CONVERTER_KEYVIEW = u"keyview";
const std::u16string ConfigHelpers::CONVERTER_ZIP = u"zip";
const std::u16string ConfigHelpers::CONVERTER_MIME = u"mime";
const std::u16string ConfigHelpers::CONVERTER_XML = u"xml";
const std::u16string ConfigHelpers::CONVERTER_RECORD = u"record";
const std::u16string ConfigHelpers::CONVERTER_CUSTOM = u"custom";

const std::u16string ConfigHelpers::FREQUENCY_HOUR = u"hour";
const std::u16string ConfigHelpers::FREQUENCY_DAY = u"day";
const std::u16string ConfigHelpers::FREQUENCY_WEEK = u"week";
const std::u16string ConfigHelpers::FREQUENCY_MONTH = u"month";
const std::u16string ConfigHelpers::FREQUENCY_FIXED_INTERVAL = u"fixedinterval";

const std::u16string ConfigHelpers::TASK_TYE_PERIODIC_REFRESH = u"periodicrefresh";
const std::u16string ConfigHelpers::TASK_TYE_REFRESH_URI = u"refreshuri";
const std::u16string ConfigHelpers::TASK_TYE_CRAWLER_STATE = u"crawlerstate";
const std::u16string ConfigHelpers::TASK_TYE_READ_ONLY_STATE = u"readonlystate";
const std::u16string ConfigHelpers::TASK_TYE_COMPACT_INDEX = u"compactindex";
const std::u16string ConfigHelpers::TASK_TYE_REFRESH_LOCAL_GROUPS = u"refreshlocalgroups";
const std::u16string ConfigHelpers::TASK_TYE_REFRESH_LINKSRANKINGENGINE = u"refreshlinksrankingengine";

const std::u16string ConfigHelpers::DAY_SUNDAY = u"sunday";
const std::u16string ConfigHelpers::DAY_MONDAY = u"monday";
const std::u16string ConfigHelpers::DAY_TUESDAY = u"tuesday";
const std::u16string ConfigHelpers::DAY_WEDNESDAY = u"wednesday";
const std::u16string ConfigHelpers::DAY_THURSDAY = u"thursday";
const std::u16string ConfigHelpers::DAY_FRIDAY = u"friday";
const std::u16string ConfigHelpers::DAY_SATURDAY = u"saturday";

const std::u16string ConfigHelpers::SOURCE_ACTION_NONE = u"none";
const std::u16string ConfigHelpers::SOURCE_ACTION_REFRESH = u"refresh";
const std::u16string ConfigHelpers::SOURCE_ACTION_REBUILD_ALL = u"rebuildall";

const std::u16string ConfigHelpers::SEPARATOR = u";";
const std::u16string ConfigHelpers::DOT = u".";
const std::u16string ConfigHelpers::VALUE_TRUE = u"true";
const std::u16string ConfigHelpers::VALUE_FALSE = u"false";
const std::u16string ConfigHelpers::TYPE_NAME = u"Type";

} // namespace Tolvan
