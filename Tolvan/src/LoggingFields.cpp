/*
 * Defines the field names and fixed values for query, crawler and system log records, and turns a
 * numeric query result into its status text. Keeping the strings here gives writers and readers of
 * a log one spelling to share. They are objects built during static initialisation, so
 * initialisers of static objects in other source files must not rely on them being ready.
 */
#include <Tolvan/LoggingFields.h>

namespace Tolvan {

// Field names of a query record. They are data rather than display text: renaming one breaks
// whatever looks up the old name in existing records.
const std::u16string LoggingFields::FIELD_QUERY_USERNAME = u"user";
const std::u16string LoggingFields::FIELD_QUERY_IP = u"ip";
const std::u16string LoggingFields::FIELD_QUERY_QUERY = u"query";
const std::u16string LoggingFields::FIELD_QUERY_PHYSICALNAME = u"physical";
const std::u16string LoggingFields::FIELD_QUERY_COLLECTIONS = u"collections";
const std::u16string LoggingFields::FIELD_QUERY_CORRECTED = u"corrected";
const std::u16string LoggingFields::FIELD_QUERY_FIRSTRES = u"firstres";
const std::u16string LoggingFields::FIELD_QUERY_REQUESTEDRESCOUNT = u"requestedrescount";
const std::u16string LoggingFields::FIELD_QUERY_RETURNEDRESCOUNT = u"returnedrescount";
const std::u16string LoggingFields::FIELD_QUERY_FILTERED = u"filtered";
const std::u16string LoggingFields::FIELD_QUERY_SORTCRITERIA = u"sortcriteria";
// The crawler fields use the same name, "status", with a different set of values, so the kind of
// record must be known before the value is interpreted.
const std::u16string LoggingFields::FIELD_QUERY_STATUS = u"status";

// Field names of a crawler record. "collection" is singular here, while a query record uses
// "collections", so the two are not interchangeable.
const std::u16string LoggingFields::FIELD_CRAWLER_URI = u"uri";
const std::u16string LoggingFields::FIELD_CRAWLER_OPERATION = u"operation";
const std::u16string LoggingFields::FIELD_CRAWLER_COLLECTION = u"collection";
const std::u16string LoggingFields::FIELD_CRAWLER_LANGUAGE = u"lang";
const std::u16string LoggingFields::FIELD_CRAWLER_FORMAT = u"format";
const std::u16string LoggingFields::FIELD_CRAWLER_SIZE = u"size";
const std::u16string LoggingFields::FIELD_CRAWLER_STATUS = u"status";
const std::u16string LoggingFields::FIELD_CRAWLER_LINKS = u"links";
const std::u16string LoggingFields::FIELD_CRAWLER_BAD_LINKS = u"badlinks";

// The same text as the user field of a query record, but a separate constant, so either can change
// without the other.
const std::u16string LoggingFields::FIELD_SYSTEM_USERNAME = u"user";
const std::u16string LoggingFields::FIELD_SYSTEM_TYPE = u"type";
const std::u16string LoggingFields::FIELD_SYSTEM_DETAIL = u"detail";

// Yes and no are written as single lower-case letters, so a comparison with "yes" or "Y" does not
// match.
const std::u16string LoggingFields::VALUE_YES = u"y";
const std::u16string LoggingFields::VALUE_NO = u"n";

// Values for the status of a query, which QueryStatus below selects by number.
const std::u16string LoggingFields::QUERY_STATUS_SUCCESS = u"SUCCESS";
const std::u16string LoggingFields::QUERY_STATUS_INVALID_SYNTAX = u"INVALID_SYNTAX";
const std::u16string LoggingFields::QUERY_STATUS_INVALID_CUSTOM_FIELD = u"INVALID_CUSTOM_FIELD";
const std::u16string LoggingFields::QUERY_STATUS_INVALID_DATE = u"INVALID_DATE";
const std::u16string LoggingFields::QUERY_STATUS_INVALID_EXACT_PHRASE = u"INVALID_EXACT__PHRASE";
const std::u16string LoggingFields::QUERY_STATUS_INVALID_DATE_OP = u"INVALID_DATE_OP";
const std::u16string LoggingFields::QUERY_STATUS_INVALID_NEAR = u"INVALID_NEAR";
const std::u16string LoggingFields::QUERY_STATUS_INVALID_WEIGHTED_NEAR = u"INVALID_WEIGHTED_NEAR";
const std::u16string LoggingFields::QUERY_STATUS_INVALID_TERM = u"INVALID_TERM";
const std::u16string LoggingFields::QUERY_STATUS_TOO_MANY_TERMS = u"TOO_MANY_TERMS";
const std::u16string LoggingFields::QUERY_STATUS_WILDCARD_TOO_GENERAL = u"WILDCARD_TOO_GENERAL";
const std::u16string LoggingFields::QUERY_STATUS_UNKNOWN = u"UNKNOWN";

// Values for the operation of a crawler record, in upper case unlike the field names.
const std::u16string LoggingFields::CRAWLER_OPERATION_INDEX = u"INDEX";
const std::u16string LoggingFields::CRAWLER_OPERATION_REMOVE = u"REMOVE";

// Values for the status of a crawler record. No function here maps numbers to them, so callers
// choose the constant themselves.
const std::u16string LoggingFields::CRAWLER_STATUS_URI_NOT_FOUND = u"URI_NOT_FOUND";
const std::u16string LoggingFields::CRAWLER_STATUS_DOCUMENT_NOT_CHANGED = u"DOCUMENT_NOT_CHANGED";
const std::u16string LoggingFields::CRAWLER_STATUS_DOCUMENT_ALREADY_DOWNLOADED = u"DOCUMENT_ALREADY_DOWNLOADED";
const std::u16string LoggingFields::CRAWLER_STATUS_DOCUMENT_EXCLUDED_BY_FILTER = u"DOCUMENT_EXCLUDED_BY_FILTER";
const std::u16string LoggingFields::CRAWLER_STATUS_DOCUMENT_EXCLUDED_BY_ROBOTS = u"DOCUMENT_EXCLUDED_BY_ROBOTS";
const std::u16string LoggingFields::CRAWLER_STATUS_DOCUMENT_UNSUPPORTED_TYPE = u"DOCUMENT_UNSUPPORTED_TYPE";
const std::u16string LoggingFields::CRAWLER_STATUS_CONVERSION_TIMED_OUT = u"CONVERSION_TIMED_OUT";
// The same text as QUERY_STATUS_UNKNOWN, so the text alone does not tell which kind of record it
// came from.
const std::u16string LoggingFields::CRAWLER_STATUS_UNKNOWN = u"UNKNOWN";

// Returns a reference to one of the static strings, so nothing is copied and the result stays
// valid until static objects are destroyed at exit.
const std::u16string& LoggingFields::QueryStatus(std::int32_t errorType)
{
    switch (errorType) {
    // Numbering starts at 1 for success. An errorType of 0 is therefore not a success but falls to
    // the default, as do negative numbers and those above 11.
    case 1: return QUERY_STATUS_SUCCESS;
    case 2: return QUERY_STATUS_INVALID_SYNTAX;
    case 3: return QUERY_STATUS_INVALID_CUSTOM_FIELD;
    case 4: return QUERY_STATUS_INVALID_DATE;
    case 5: return QUERY_STATUS_INVALID_EXACT_PHRASE;
    case 6: return QUERY_STATUS_INVALID_DATE_OP;
    case 7: return QUERY_STATUS_INVALID_NEAR;
    case 8: return QUERY_STATUS_INVALID_WEIGHTED_NEAR;
    case 9: return QUERY_STATUS_INVALID_TERM;
    case 10: return QUERY_STATUS_TOO_MANY_TERMS;
    case 11: return QUERY_STATUS_WILDCARD_TOO_GENERAL;
    // Gives an unlisted number a status too, so the caller has no failure to handle. A new error
    // type needs its own case here, or it is reported as UNKNOWN.
    default: return QUERY_STATUS_UNKNOWN;
    }
}

} // namespace Tolvan
