#pragma once
// The column names of the instance's operational logs ("system",
// "crawlers" and "queries") and the fixed values some columns take. Every
// library that writes such an entry sets its fields under these names, so
// the log files and the monitor show the same columns whoever wrote them.
//
// The constants are built when the library loads and never change.

#include <Tolvan/TolvanExport.h>

#include <cstdint>
#include <string>

namespace Tolvan {

struct TOLVAN_EXPORT LoggingFields {
    // Queries log: one entry per query.
    static const std::u16string FIELD_QUERY_USERNAME;          // "user"
    static const std::u16string FIELD_QUERY_IP;                // "ip"
    static const std::u16string FIELD_QUERY_QUERY;             // "query"
    static const std::u16string FIELD_QUERY_PHYSICALNAME;      // "physical"
    static const std::u16string FIELD_QUERY_COLLECTIONS;       // "collections"
    static const std::u16string FIELD_QUERY_CORRECTED;         // "corrected": VALUE_YES or VALUE_NO
    static const std::u16string FIELD_QUERY_FIRSTRES;          // "firstres"
    static const std::u16string FIELD_QUERY_REQUESTEDRESCOUNT; // "requestedrescount"
    static const std::u16string FIELD_QUERY_RETURNEDRESCOUNT;  // "returnedrescount"
    static const std::u16string FIELD_QUERY_FILTERED;          // "filtered": VALUE_YES or VALUE_NO
    static const std::u16string FIELD_QUERY_SORTCRITERIA;      // "sortcriteria"
    static const std::u16string FIELD_QUERY_STATUS;            // "status": a QUERY_STATUS value

    // Crawlers log: one entry per document handled.
    static const std::u16string FIELD_CRAWLER_URI;        // "uri"
    static const std::u16string FIELD_CRAWLER_OPERATION;  // "operation": a CRAWLER_OPERATION value
    static const std::u16string FIELD_CRAWLER_COLLECTION; // "collection"
    static const std::u16string FIELD_CRAWLER_LANGUAGE;   // "lang"
    static const std::u16string FIELD_CRAWLER_FORMAT;     // "format"
    static const std::u16string FIELD_CRAWLER_SIZE;       // "size"
    static const std::u16string FIELD_CRAWLER_STATUS;     // "status": a CRAWLER_STATUS value
    static const std::u16string FIELD_CRAWLER_LINKS;      // "links"
    static const std::u16string FIELD_CRAWLER_BAD_LINKS;  // "badlinks"

    // System log.
    static const std::u16string FIELD_SYSTEM_USERNAME; // "user"
    static const std::u16string FIELD_SYSTEM_TYPE;     // "type"
    static const std::u16string FIELD_SYSTEM_DETAIL;   // "detail"

    static const std::u16string VALUE_YES; // "y"
    static const std::u16string VALUE_NO;  // "n"

    static const std::u16string QUERY_STATUS_SUCCESS;
    static const std::u16string QUERY_STATUS_INVALID_SYNTAX;
    static const std::u16string QUERY_STATUS_INVALID_CUSTOM_FIELD;
    static const std::u16string QUERY_STATUS_INVALID_DATE;
    // "INVALID_EXACT__PHRASE", with two underscores: readers of existing
    // logs match that text.
    static const std::u16string QUERY_STATUS_INVALID_EXACT_PHRASE;
    static const std::u16string QUERY_STATUS_INVALID_DATE_OP;
    static const std::u16string QUERY_STATUS_INVALID_NEAR;
    static const std::u16string QUERY_STATUS_INVALID_WEIGHTED_NEAR;
    static const std::u16string QUERY_STATUS_INVALID_TERM;
    static const std::u16string QUERY_STATUS_TOO_MANY_TERMS;
    static const std::u16string QUERY_STATUS_WILDCARD_TOO_GENERAL;
    static const std::u16string QUERY_STATUS_UNKNOWN;

    static const std::u16string CRAWLER_OPERATION_INDEX;  // "INDEX"
    static const std::u16string CRAWLER_OPERATION_REMOVE; // "REMOVE"

    static const std::u16string CRAWLER_STATUS_URI_NOT_FOUND;
    static const std::u16string CRAWLER_STATUS_DOCUMENT_NOT_CHANGED;
    static const std::u16string CRAWLER_STATUS_DOCUMENT_ALREADY_DOWNLOADED;
    static const std::u16string CRAWLER_STATUS_DOCUMENT_EXCLUDED_BY_FILTER;
    static const std::u16string CRAWLER_STATUS_DOCUMENT_EXCLUDED_BY_ROBOTS;
    static const std::u16string CRAWLER_STATUS_DOCUMENT_UNSUPPORTED_TYPE;
    static const std::u16string CRAWLER_STATUS_CONVERSION_TIMED_OUT;
    static const std::u16string CRAWLER_STATUS_UNKNOWN;

    // The "status" value of a query that ended with the query error type
    // `errorType` (1 success .. 11 wildcard too general); UNKNOWN for any
    // other type.
    static const std::u16string& QueryStatus(std::int32_t errorType);

    LoggingFields& operator=(const LoggingFields&) { return *this; }
};

} // namespace Tolvan
