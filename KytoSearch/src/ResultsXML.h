#pragma once
// The reply of an executed query as one UTF-16 XML document, the XML
// member of both query classes. The document leaves the system: its form is
// fixed.
//
//   <?xml version="1.0" encoding="UTF-16"?>, then no white space anywhere;
//   every element a start tag, its content and an end tag; no attributes.
//   First form (ISearchQuery):  <results> result... </results>
//   Second form (ISearchQuery2): <query> expression, advancedexpression
//     (when not empty), totalcount, totalcountfiltered, time, filtered,
//     optimized, ignoredterms, exception (type other than 1),
//     exceptioncontext, querycorrections (when not empty), <results>
//     result... </results> </query>
//   result: uniqueid, title, uri, printableuri (when not empty), concepts,
//     description (the result's sentences), score, size, isattachment,
//     containsattachment, date, indexeddate, then the custom fields, system
//     fields first. The second form leaves out an empty title, concepts and
//     description.
//
// Texts are escaped with quotes, and cut at the first character XML cannot
// hold. Reals have six significant digits: fixed notation for decimal
// exponents -4 to 5 without trailing zeros or point, else one digit, at
// most five decimals, "e", a sign and three exponent digits (1e-007,
// 1.23457e+006). Dates are "YYYY/MM/DD hh:mm:ss" in UTC: the hits' dates as
// the results' building moved them, date fields as stored. "uri" is the
// stored address escaped, a mail-store address in its "outlook:" form.
// A custom field whose element would clash with the fixed children (its
// "<name>" within the reserved start tags) or whose name is no XML name is
// left out; a field without a value (the document id, undefined values) is
// an empty element.

#include <KytoSearch/KytoSearchExport.h>

#include <InstanceHelper/ResultPerformQuery.h>

#include <VorskCore/VorskDateTime.h>

#include <string>

namespace KytoSearch {

// The characters the document is reserved with before its first part.
inline constexpr std::size_t RESULTS_XML_RESERVE = 2097152;

// The document of `reply`; `queryForm` the second form, with `expression`
// and `advancedExpression` of the query. Throws what rendering meets (an
// address that is no URI).
KYTOSEARCH_EXPORT std::u16string RenderResultsXML(const Tolvan::ResultPerformQueryReader& reply, bool queryForm,
                                                  const std::u16string& expression,
                                                  const std::u16string& advancedExpression);

// Appends a real number in the document's form.
KYTOSEARCH_EXPORT void AppendXMLReal(std::u16string& output, double value);
// Appends a date in the document's form (times before 1970 too).
KYTOSEARCH_EXPORT void AppendXMLDate(std::u16string& output, const Vorsk::DateTime& date);
// Whether `name` may name an element (an XML name without ":").
KYTOSEARCH_EXPORT bool IsXMLElementName(const std::u16string& name);

} // namespace KytoSearch
