// The column names and values of the instance's logs.

#include "VorskTestSupport.h"

#include <Tolvan/LoggingFields.h>

#include <gtest/gtest.h>

#include <string>

namespace LoggingFieldsTests {

using Tolvan::LoggingFields;
using Vorsk::Testing::Utf8;

// Pins the exact texts that go into the instance's logs and the mapping from a query error type to
// its status text. The first test compares each named constant with its literal, so changing a
// text has to be done in both places. The second calls LoggingFields::QueryStatus with type
// numbers inside and outside the known range. QueryStatus hands out references to the same
// constants, so the two tests together fix both the wording and the object that is returned.
TEST(LoggingFields, Texts)
{
    // Holds references, so the loop reads the constants themselves and no copies are made. Several
    // rows share a text, such as "user", "status" and "UNKNOWN", because the query, crawler and
    // system logs each have constants of their own.
    const struct {
        const std::u16string& constant;
        const char* text;
    } cases[] = {
        {LoggingFields::FIELD_QUERY_USERNAME, "user"},
        {LoggingFields::FIELD_QUERY_IP, "ip"},
        {LoggingFields::FIELD_QUERY_QUERY, "query"},
        {LoggingFields::FIELD_QUERY_PHYSICALNAME, "physical"},
        {LoggingFields::FIELD_QUERY_COLLECTIONS, "collections"},
        {LoggingFields::FIELD_QUERY_CORRECTED, "corrected"},
        {LoggingFields::FIELD_QUERY_FIRSTRES, "firstres"},
        {LoggingFields::FIELD_QUERY_REQUESTEDRESCOUNT, "requestedrescount"},
        {LoggingFields::FIELD_QUERY_RETURNEDRESCOUNT, "returnedrescount"},
        {LoggingFields::FIELD_QUERY_FILTERED, "filtered"},
        {LoggingFields::FIELD_QUERY_SORTCRITERIA, "sortcriteria"},
        {LoggingFields::FIELD_QUERY_STATUS, "status"},
        {LoggingFields::FIELD_CRAWLER_URI, "uri"},
        {LoggingFields::FIELD_CRAWLER_OPERATION, "operation"},
        {LoggingFields::FIELD_CRAWLER_COLLECTION, "collection"},
        {LoggingFields::FIELD_CRAWLER_LANGUAGE, "lang"},
        {LoggingFields::FIELD_CRAWLER_FORMAT, "format"},
        {LoggingFields::FIELD_CRAWLER_SIZE, "size"},
        {LoggingFields::FIELD_CRAWLER_STATUS, "status"},
        {LoggingFields::FIELD_CRAWLER_LINKS, "links"},
        {LoggingFields::FIELD_CRAWLER_BAD_LINKS, "badlinks"},
        {LoggingFields::FIELD_SYSTEM_USERNAME, "user"},
        {LoggingFields::FIELD_SYSTEM_TYPE, "type"},
        {LoggingFields::FIELD_SYSTEM_DETAIL, "detail"},
        {LoggingFields::VALUE_YES, "y"},
        {LoggingFields::VALUE_NO, "n"},
        {LoggingFields::QUERY_STATUS_SUCCESS, "SUCCESS"},
        {LoggingFields::QUERY_STATUS_INVALID_SYNTAX, "INVALID_SYNTAX"},
        {LoggingFields::QUERY_STATUS_INVALID_CUSTOM_FIELD, "INVALID_CUSTOM_FIELD"},
        {LoggingFields::QUERY_STATUS_INVALID_DATE, "INVALID_DATE"},
        {LoggingFields::QUERY_STATUS_INVALID_EXACT_PHRASE, "INVALID_EXACT__PHRASE"},
        {LoggingFields::QUERY_STATUS_INVALID_DATE_OP, "INVALID_DATE_OP"},
        {LoggingFields::QUERY_STATUS_INVALID_NEAR, "INVALID_NEAR"},
        {LoggingFields::QUERY_STATUS_INVALID_WEIGHTED_NEAR, "INVALID_WEIGHTED_NEAR"},
        {LoggingFields::QUERY_STATUS_INVALID_TERM, "INVALID_TERM"},
        {LoggingFields::QUERY_STATUS_TOO_MANY_TERMS, "TOO_MANY_TERMS"},
        {LoggingFields::QUERY_STATUS_WILDCARD_TOO_GENERAL, "WILDCARD_TOO_GENERAL"},
        {LoggingFields::QUERY_STATUS_UNKNOWN, "UNKNOWN"},
        {LoggingFields::CRAWLER_OPERATION_INDEX, "INDEX"},
        {LoggingFields::CRAWLER_OPERATION_REMOVE, "REMOVE"},
        {LoggingFields::CRAWLER_STATUS_URI_NOT_FOUND, "URI_NOT_FOUND"},
        {LoggingFields::CRAWLER_STATUS_DOCUMENT_NOT_CHANGED, "DOCUMENT_NOT_CHANGED"},
        {LoggingFields::CRAWLER_STATUS_DOCUMENT_ALREADY_DOWNLOADED, "DOCUMENT_ALREADY_DOWNLOADED"},
        {LoggingFields::CRAWLER_STATUS_DOCUMENT_EXCLUDED_BY_FILTER, "DOCUMENT_EXCLUDED_BY_FILTER"},
        {LoggingFields::CRAWLER_STATUS_DOCUMENT_EXCLUDED_BY_ROBOTS, "DOCUMENT_EXCLUDED_BY_ROBOTS"},
        {LoggingFields::CRAWLER_STATUS_DOCUMENT_UNSUPPORTED_TYPE, "DOCUMENT_UNSUPPORTED_TYPE"},
        {LoggingFields::CRAWLER_STATUS_CONVERSION_TIMED_OUT, "CONVERSION_TIMED_OUT"},
        {LoggingFields::CRAWLER_STATUS_UNKNOWN, "UNKNOWN"},
    };
    // The constants are UTF-16 and the expected texts narrow, so each one is converted before the
    // comparison; a failure then prints readable text.
    for (const auto& c : cases)
        EXPECT_EQ(Utf8(c.constant), c.text);
    // Shared texts are still separate objects.
    EXPECT_NE(&LoggingFields::FIELD_QUERY_USERNAME, &LoggingFields::FIELD_SYSTEM_USERNAME);
}

// Walks the type numbers in order and then tries values far outside them. A new error type needs a
// new entry here at its own number, and the upper end moves with it.
TEST(LoggingFields, QueryStatusOfEachErrorType)
{
    // Indexed by the type number, so the order of the entries matters: 1 is "SUCCESS", 2
    // "INVALID_SYNTAX" and so on up to 11.
    const char* expected[] = {"UNKNOWN",         "SUCCESS",      "INVALID_SYNTAX",        "INVALID_CUSTOM_FIELD",
                              "INVALID_DATE",    "INVALID_EXACT__PHRASE", "INVALID_DATE_OP", "INVALID_NEAR",
                              "INVALID_WEIGHTED_NEAR", "INVALID_TERM", "TOO_MANY_TERMS", "WILDCARD_TOO_GENERAL",
                              "UNKNOWN"};
    // 0 and 12 lie just outside the range 1 to 11 that has texts of its own, and both fall back to
    // "UNKNOWN".
    for (int type = 0; type <= 12; ++type)
        EXPECT_EQ(Utf8(LoggingFields::QueryStatus(type)), expected[type]) << type;
    // Compares addresses, not texts: the result must be the constant itself and not a temporary,
    // so that a caller may keep the reference. Negative and very large types must reach the
    // fallback too, whatever lookup is used.
    EXPECT_EQ(&LoggingFields::QueryStatus(-1), &LoggingFields::QUERY_STATUS_UNKNOWN);
    EXPECT_EQ(&LoggingFields::QueryStatus(1000), &LoggingFields::QUERY_STATUS_UNKNOWN);
}

} // namespace LoggingFieldsTests
