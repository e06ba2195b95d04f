#pragma once
// The dual interfaces of the search server, each in slot order after
// IDispatch's. Scripts reach the members through IDispatch under the names
// of each class's dispatch table (get_X and put_X are the property X; a
// get with arguments is called like a method).
//
// Conventions of every member: an HRESULT, and no exception leaves it.
// Texts are BSTRs; a text result is never null (an empty text is an empty
// BSTR) and belongs to the caller, as do arrays, VARIANTs and the
// references of interface results (one each). Booleans are VARIANT_BOOL:
// -1 true, 0 false. A null out pointer answers E_POINTER unless a member
// says otherwise. Collections count from 1 in Item (the highlight tags
// take the tag's number) and hand out VT_DISPATCH items.
//
// Only Search and Search2 are created by clients; every other object is
// made by the server and filled once from a reply of the instance.

#include <KytoSearch/KytoSearchExport.h>
#include <KytoSearch/KytoSearchIds.h>

#include <Platform/ComInterfaces.h>
#include <Platform/ComSafeArray.h>
#include <Platform/ComVariant.h>
#include <Platform/OleTime.h>

#include <cstdint>

namespace KytoSearch {

// ---- Highlights: spans in UTF-16 code units of one text ----

struct KYTOSEARCH_EXPORT IHighlight : Platform::IDispatch {
    static constexpr Platform::IID uuid = IID_IHighlight;
    // The first code unit of the span, from 0.
    virtual Platform::HRESULT get_Offset(std::int32_t* offset) = 0;
    virtual Platform::HRESULT get_Length(std::int32_t* length) = 0;

protected:
    ~IHighlight() = default;
};

struct KYTOSEARCH_EXPORT IHighlights : Platform::IDispatch {
    static constexpr Platform::IID uuid = IID_IHighlights;
    virtual Platform::HRESULT get__NewEnum(Platform::IUnknown** enumerator) = 0;
    virtual Platform::HRESULT get_Item(std::int32_t index, Platform::VARIANT* item) = 0;
    virtual Platform::HRESULT get_Count(std::int32_t* count) = 0;

protected:
    ~IHighlights() = default;
};

// ---- Sentences, concepts and excerpts ----

struct KYTOSEARCH_EXPORT ISentence : Platform::IDispatch {
    static constexpr Platform::IID uuid = IID_ISentence;
    virtual Platform::HRESULT get_Text(Platform::BSTR* text) = 0;
    // Spans in Text; the same collection on every call.
    virtual Platform::HRESULT get_Highlights(IHighlights** highlights) = 0;
    // The sentence's relevance to the query.
    virtual Platform::HRESULT get_Score(std::int32_t* score) = 0;

protected:
    ~ISentence() = default;
};

struct KYTOSEARCH_EXPORT ISentences : Platform::IDispatch {
    static constexpr Platform::IID uuid = IID_ISentences;
    virtual Platform::HRESULT get__NewEnum(Platform::IUnknown** enumerator) = 0;
    virtual Platform::HRESULT get_Item(std::int32_t index, Platform::VARIANT* item) = 0;
    virtual Platform::HRESULT get_Count(std::int32_t* count) = 0;

protected:
    ~ISentences() = default;
};

struct KYTOSEARCH_EXPORT IConcept : Platform::IDispatch {
    static constexpr Platform::IID uuid = IID_IConcept;
    virtual Platform::HRESULT get_Text(Platform::BSTR* text) = 0;

protected:
    ~IConcept() = default;
};

struct KYTOSEARCH_EXPORT IConcepts : Platform::IDispatch {
    static constexpr Platform::IID uuid = IID_IConcepts;
    virtual Platform::HRESULT get__NewEnum(Platform::IUnknown** enumerator) = 0;
    virtual Platform::HRESULT get_Item(std::int32_t index, Platform::VARIANT* item) = 0;
    virtual Platform::HRESULT get_Count(std::int32_t* count) = 0;

protected:
    ~IConcepts() = default;
};

// The best sentences of a result joined into one text.
struct KYTOSEARCH_EXPORT IExcerpt : Platform::IDispatch {
    static constexpr Platform::IID uuid = IID_IExcerpt;
    virtual Platform::HRESULT get_Text(Platform::BSTR* text) = 0;
    // Spans in Text; the same collection on every call.
    virtual Platform::HRESULT get_Highlights(IHighlights** highlights) = 0;

protected:
    ~IExcerpt() = default;
};

// ---- Query corrections (did you mean) ----

struct KYTOSEARCH_EXPORT IWordCorrection : Platform::IDispatch {
    static constexpr Platform::IID uuid = IID_IWordCorrection;
    // Where the corrected word stands in CorrectedQuery, in UTF-16 units.
    virtual Platform::HRESULT get_Offset(std::int32_t* offset) = 0;
    virtual Platform::HRESULT get_Length(std::int32_t* length) = 0;
    virtual Platform::HRESULT get_QueryWord(Platform::BSTR* word) = 0;
    virtual Platform::HRESULT get_CorrectedWord(Platform::BSTR* word) = 0;

protected:
    ~IWordCorrection() = default;
};

struct KYTOSEARCH_EXPORT IWordCorrections : Platform::IDispatch {
    static constexpr Platform::IID uuid = IID_IWordCorrections;
    virtual Platform::HRESULT get__NewEnum(Platform::IUnknown** enumerator) = 0;
    virtual Platform::HRESULT get_Item(std::int32_t index, Platform::VARIANT* item) = 0;
    virtual Platform::HRESULT get_Count(std::int32_t* count) = 0;

protected:
    ~IWordCorrections() = default;
};

struct KYTOSEARCH_EXPORT IQueryCorrection : Platform::IDispatch {
    static constexpr Platform::IID uuid = IID_IQueryCorrection;
    virtual Platform::HRESULT get_CorrectedQuery(Platform::BSTR* query) = 0;
    // The same collection on every call.
    virtual Platform::HRESULT get_WordCorrections(IWordCorrections** corrections) = 0;

protected:
    ~IQueryCorrection() = default;
};

struct KYTOSEARCH_EXPORT IQueryCorrections : Platform::IDispatch {
    static constexpr Platform::IID uuid = IID_IQueryCorrections;
    virtual Platform::HRESULT get__NewEnum(Platform::IUnknown** enumerator) = 0;
    virtual Platform::HRESULT get_Item(std::int32_t index, Platform::VARIANT* item) = 0;
    virtual Platform::HRESULT get_Count(std::int32_t* count) = 0;

protected:
    ~IQueryCorrections() = default;
};

// ---- The parsed query ----

// A field comparison: the field, its operator (1 named without a
// comparison, 2 "=", 3 "==", 4 "<", 5 "<=", 6 ">", 7 ">=", 8 "<>") and the
// value compared with.
struct KYTOSEARCH_EXPORT ISearchField : Platform::IDispatch {
    static constexpr Platform::IID uuid = IID_ISearchField;
    virtual Platform::HRESULT get_Name(Platform::BSTR* name) = 0;
    virtual Platform::HRESULT get_Operator(std::int32_t* comparison) = 0;
    virtual Platform::HRESULT get_Value(Platform::BSTR* value) = 0;

protected:
    ~ISearchField() = default;
};

struct KYTOSEARCH_EXPORT ISearchFields : Platform::IDispatch {
    static constexpr Platform::IID uuid = IID_ISearchFields;
    virtual Platform::HRESULT get__NewEnum(Platform::IUnknown** enumerator) = 0;
    virtual Platform::HRESULT get_Item(std::int32_t index, Platform::VARIANT* item) = 0;
    virtual Platform::HRESULT get_Count(std::int32_t* count) = 0;

protected:
    ~ISearchFields() = default;
};

// A proximity expression: both sides and the word distance (10 for the
// plain operator).
struct KYTOSEARCH_EXPORT ISearchNearExpression : Platform::IDispatch {
    static constexpr Platform::IID uuid = IID_ISearchNearExpression;
    virtual Platform::HRESULT get_LeftExpression(Platform::BSTR* left) = 0;
    virtual Platform::HRESULT get_RightExpression(Platform::BSTR* right) = 0;
    virtual Platform::HRESULT get_Distance(std::int32_t* distance) = 0;

protected:
    ~ISearchNearExpression() = default;
};

struct KYTOSEARCH_EXPORT ISearchNearExpressions : Platform::IDispatch {
    static constexpr Platform::IID uuid = IID_ISearchNearExpressions;
    virtual Platform::HRESULT get__NewEnum(Platform::IUnknown** enumerator) = 0;
    virtual Platform::HRESULT get_Item(std::int32_t index, Platform::VARIANT* item) = 0;
    virtual Platform::HRESULT get_Count(std::int32_t* count) = 0;

protected:
    ~ISearchNearExpressions() = default;
};

// How the instance understood an expression. The term lists are new
// arrays (VARIANTs of BSTRs from 0) on every read; the collections are new
// objects on every read.
struct KYTOSEARCH_EXPORT ISearchParsedQuery : Platform::IDispatch {
    static constexpr Platform::IID uuid = IID_ISearchParsedQuery;
    virtual Platform::HRESULT get_MandatoryTerms(Platform::SAFEARRAY** terms) = 0;
    virtual Platform::HRESULT get_OptionalTerms(Platform::SAFEARRAY** terms) = 0;
    virtual Platform::HRESULT get_ExcludedTerms(Platform::SAFEARRAY** terms) = 0;
    virtual Platform::HRESULT get_ExactPhrases(Platform::SAFEARRAY** phrases) = 0;
    virtual Platform::HRESULT get_Fields(ISearchFields** fields) = 0;
    virtual Platform::HRESULT get_NearExpressions(ISearchNearExpressions** expressions) = 0;
    // The expression could not be parsed.
    virtual Platform::HRESULT get_QueryException(Platform::VARIANT_BOOL* exception) = 0;

protected:
    ~ISearchParsedQuery() = default;
};

// ---- Search results ----

// One hit of a query (or of a single-result load). Dates are automation
// dates in the client's zone (the query's offset added).
struct KYTOSEARCH_EXPORT ISearchResult : Platform::IDispatch {
    static constexpr Platform::IID uuid = IID_ISearchResult;
    // Physical index, mirror, slice and document ids joined by ".".
    virtual Platform::HRESULT get_UniqueID(Platform::BSTR* id) = 0;
    virtual Platform::HRESULT get_CollectionID(std::int32_t* id) = 0;
    virtual Platform::HRESULT get_SourceID(std::int32_t* id) = 0;
    virtual Platform::HRESULT get_Title(Platform::BSTR* title) = 0;
    // About `words` words of the document's summary sentences, each ended
    // by a line feed.
    virtual Platform::HRESULT get_Summary(std::int32_t words, Platform::BSTR* summary) = 0;
    virtual Platform::HRESULT get_URI(Platform::BSTR* uri) = 0;
    virtual Platform::HRESULT get_PrintableURI(Platform::BSTR* uri) = 0;
    virtual Platform::HRESULT get_ClickableURI(Platform::BSTR* uri) = 0;
    virtual Platform::HRESULT get_Weight(std::int32_t* weight) = 0;
    virtual Platform::HRESULT get_Score(float* score) = 0;
    virtual Platform::HRESULT get_Size(std::int32_t* size) = 0;
    virtual Platform::HRESULT get_Date(Platform::DATE* date) = 0;
    virtual Platform::HRESULT get_IndexedDate(Platform::DATE* date) = 0;
    virtual Platform::HRESULT get_IsAttachment(Platform::VARIANT_BOOL* value) = 0;
    virtual Platform::HRESULT get_ContainsAttachment(Platform::VARIANT_BOOL* value) = 0;
    virtual Platform::HRESULT get_HasHTMLVersion(Platform::VARIANT_BOOL* value) = 0;
    virtual Platform::HRESULT get_IsReference(Platform::VARIANT_BOOL* value) = 0;
    virtual Platform::HRESULT get_IsRecord(Platform::VARIANT_BOOL* value) = 0;
    // A pinned result.
    virtual Platform::HRESULT get_Fixed(Platform::VARIANT_BOOL* value) = 0;
    // The system or user field of that index name (trimmed, lower case);
    // an empty VT_BSTR when no field has it.
    virtual Platform::HRESULT get_FieldValue(Platform::BSTR name, Platform::VARIANT* value) = 0;
    virtual Platform::HRESULT get_Concepts(IConcepts** concepts) = 0;
    virtual Platform::HRESULT get_Sentences(ISentences** sentences) = 0;
    // Built once, for the first count asked.
    virtual Platform::HRESULT get_Excerpt(std::int32_t sentences, IExcerpt** excerpt) = 0;

protected:
    ~ISearchResult() = default;
};

struct KYTOSEARCH_EXPORT ISearchResult2 : Platform::IDispatch {
    static constexpr Platform::IID uuid = IID_ISearchResult2;
    virtual Platform::HRESULT get_UniqueID(Platform::BSTR* id) = 0;
    virtual Platform::HRESULT get_CollectionID(std::int32_t* id) = 0;
    virtual Platform::HRESULT get_SourceID(std::int32_t* id) = 0;
    virtual Platform::HRESULT get_Title(Platform::BSTR* title) = 0;
    // Also keeps the summary's spans for SummaryHighlights.
    virtual Platform::HRESULT get_Summary(std::int32_t words, Platform::BSTR* summary) = 0;
    virtual Platform::HRESULT get_URI(Platform::BSTR* uri) = 0;
    virtual Platform::HRESULT get_PrintableURI(Platform::BSTR* uri) = 0;
    virtual Platform::HRESULT get_ClickableURI(Platform::BSTR* uri) = 0;
    virtual Platform::HRESULT get_Weight(std::int32_t* weight) = 0;
    virtual Platform::HRESULT get_Score(float* score) = 0;
    virtual Platform::HRESULT get_Size(std::int32_t* size) = 0;
    virtual Platform::HRESULT get_Date(Platform::DATE* date) = 0;
    virtual Platform::HRESULT get_IndexedDate(Platform::DATE* date) = 0;
    virtual Platform::HRESULT get_IsAttachment(Platform::VARIANT_BOOL* value) = 0;
    virtual Platform::HRESULT get_ContainsAttachment(Platform::VARIANT_BOOL* value) = 0;
    virtual Platform::HRESULT get_HasHTMLVersion(Platform::VARIANT_BOOL* value) = 0;
    virtual Platform::HRESULT get_IsReference(Platform::VARIANT_BOOL* value) = 0;
    virtual Platform::HRESULT get_IsRecord(Platform::VARIANT_BOOL* value) = 0;
    virtual Platform::HRESULT get_Fixed(Platform::VARIANT_BOOL* value) = 0;
    virtual Platform::HRESULT get_FieldValue(Platform::BSTR name, Platform::VARIANT* value) = 0;
    virtual Platform::HRESULT get_Concepts(IConcepts** concepts) = 0;
    virtual Platform::HRESULT get_Sentences(ISentences** sentences) = 0;
    // The two numbers after the count are accepted and not used.
    virtual Platform::HRESULT get_Excerpt(std::int32_t sentences, std::int32_t unused1, std::int32_t unused2,
                                          IExcerpt** excerpt) = 0;
    // Spans of the query's words in Title, in URI, and in the text the last
    // Summary call returned.
    virtual Platform::HRESULT get_TitleHighlights(IHighlights** highlights) = 0;
    virtual Platform::HRESULT get_URIHighlights(IHighlights** highlights) = 0;
    virtual Platform::HRESULT get_SummaryHighlights(IHighlights** highlights) = 0;
    virtual Platform::HRESULT get_IsCopyProtected(Platform::VARIANT_BOOL* value) = 0;

protected:
    ~ISearchResult2() = default;
};

struct KYTOSEARCH_EXPORT ISearchResults : Platform::IDispatch {
    static constexpr Platform::IID uuid = IID_ISearchResults;
    virtual Platform::HRESULT get__NewEnum(Platform::IUnknown** enumerator) = 0;
    virtual Platform::HRESULT get_Item(std::int32_t index, Platform::VARIANT* item) = 0;
    virtual Platform::HRESULT get_Count(std::int32_t* count) = 0;

protected:
    ~ISearchResults() = default;
};

struct KYTOSEARCH_EXPORT ISearchResults2 : Platform::IDispatch {
    static constexpr Platform::IID uuid = IID_ISearchResults2;
    virtual Platform::HRESULT get__NewEnum(Platform::IUnknown** enumerator) = 0;
    virtual Platform::HRESULT get_Item(std::int32_t index, Platform::VARIANT* item) = 0;
    virtual Platform::HRESULT get_Count(std::int32_t* count) = 0;

protected:
    ~ISearchResults2() = default;
};

// ---- Collection descriptions ----

struct KYTOSEARCH_EXPORT ISearchCollection : Platform::IDispatch {
    static constexpr Platform::IID uuid = IID_ISearchCollection;
    virtual Platform::HRESULT get_Name(Platform::BSTR* name) = 0;
    virtual Platform::HRESULT get_Description(Platform::BSTR* description) = 0;

protected:
    ~ISearchCollection() = default;
};

struct KYTOSEARCH_EXPORT ISearchCollection2 : Platform::IDispatch {
    static constexpr Platform::IID uuid = IID_ISearchCollection2;
    virtual Platform::HRESULT get_Name(Platform::BSTR* name) = 0;
    virtual Platform::HRESULT get_Description(Platform::BSTR* description) = 0;
    virtual Platform::HRESULT get_ID(std::int32_t* id) = 0;
    virtual Platform::HRESULT get_PhysicalIndexID(std::int32_t* id) = 0;

protected:
    ~ISearchCollection2() = default;
};

// The collections of both search classes (one interface id).
struct KYTOSEARCH_EXPORT ISearchCollections : Platform::IDispatch {
    static constexpr Platform::IID uuid = IID_ISearchCollections;
    virtual Platform::HRESULT get__NewEnum(Platform::IUnknown** enumerator) = 0;
    virtual Platform::HRESULT get_Item(std::int32_t index, Platform::VARIANT* item) = 0;
    virtual Platform::HRESULT get_Count(std::int32_t* count) = 0;

protected:
    ~ISearchCollections() = default;
};

// ---- Queries ----

// One search: its settings, Execute, and the held reply's totals, terms,
// error, results, corrections and XML rendering. The reply getters answer
// E_FAIL while no reply for the current settings is held (Executed). The
// getters of the boolean settings answer E_INVALIDARG for a null pointer.
struct KYTOSEARCH_EXPORT ISearchQuery : Platform::IDispatch {
    static constexpr Platform::IID uuid = IID_ISearchQuery;
    virtual Platform::HRESULT Execute() = 0;
    virtual Platform::HRESULT get_Expression(Platform::BSTR* expression) = 0;
    virtual Platform::HRESULT put_Expression(Platform::BSTR expression) = 0;
    virtual Platform::HRESULT get_AdvancedExpression(Platform::BSTR* expression) = 0;
    virtual Platform::HRESULT put_AdvancedExpression(Platform::BSTR expression) = 0;
    virtual Platform::HRESULT get_Collections(Platform::SAFEARRAY** collections) = 0;
    // An array of strings (VT_ARRAY | VT_VARIANT or VT_ARRAY | VT_BSTR).
    virtual Platform::HRESULT put_Collections(Platform::VARIANT collections) = 0;
    // Counted from 1.
    virtual Platform::HRESULT get_FirstResult(std::int32_t* first) = 0;
    virtual Platform::HRESULT put_FirstResult(std::int32_t first) = 0;
    virtual Platform::HRESULT get_NumberOfResults(std::int32_t* count) = 0;
    virtual Platform::HRESULT put_NumberOfResults(std::int32_t count) = 0;
    virtual Platform::HRESULT get_FilterDuplicates(Platform::VARIANT_BOOL* filter) = 0;
    virtual Platform::HRESULT put_FilterDuplicates(Platform::VARIANT_BOOL filter) = 0;
    // Minutes from UTC, -720 to 780.
    virtual Platform::HRESULT get_OffsetLocalGMT(std::int32_t* offset) = 0;
    virtual Platform::HRESULT put_OffsetLocalGMT(std::int32_t offset) = 0;
    virtual Platform::HRESULT get_PreferredLanguage(Platform::BSTR* language) = 0;
    virtual Platform::HRESULT put_PreferredLanguage(Platform::BSTR language) = 0;
    // 1 relevance, 2 and 3 document date newest or oldest first, 4 and 5
    // indexed date newest or oldest first.
    virtual Platform::HRESULT get_SortCriteria(std::int32_t* criteria) = 0;
    virtual Platform::HRESULT put_SortCriteria(std::int32_t criteria) = 0;
    virtual Platform::HRESULT get_Optimize(Platform::VARIANT_BOOL* optimize) = 0;
    virtual Platform::HRESULT put_Optimize(Platform::VARIANT_BOOL optimize) = 0;
    virtual Platform::HRESULT get_DoNotLog(Platform::VARIANT_BOOL* doNotLog) = 0;
    virtual Platform::HRESULT put_DoNotLog(Platform::VARIANT_BOOL doNotLog) = 0;
    virtual Platform::HRESULT get_TotalCount(std::int32_t* count) = 0;
    virtual Platform::HRESULT get_TotalCountFiltered(std::int32_t* count) = 0;
    virtual Platform::HRESULT get_Filtered(Platform::VARIANT_BOOL* filtered) = 0;
    virtual Platform::HRESULT get_Optimized(Platform::VARIANT_BOOL* optimized) = 0;
    virtual Platform::HRESULT get_Time(double* time) = 0;
    // The query's words the instance ignored as stop words.
    virtual Platform::HRESULT get_IgnoredTerms(Platform::SAFEARRAY** terms) = 0;
    // The results as one UTF-16 XML document rooted in "results".
    virtual Platform::HRESULT get_XML(Platform::BSTR* xml) = 0;
    virtual Platform::HRESULT get_QueryCorrections(IQueryCorrections** corrections) = 0;
    // 1 when the query raised no query exception.
    virtual Platform::HRESULT get_ExceptionType(std::int32_t* type) = 0;
    virtual Platform::HRESULT get_ExceptionContext(Platform::BSTR* context) = 0;
    virtual Platform::HRESULT Parse(ISearchParsedQuery** parsed) = 0;
    // Null (with S_OK) while no reply is held.
    virtual Platform::HRESULT get_Results(ISearchResults** results) = 0;

protected:
    ~ISearchQuery() = default;
};

// The second generation: collection ids, a physical index, wildcards, a
// count-only execution, the expanded query and the instance's limit; its
// lists travel as VARIANTs and its XML is rooted in "query".
struct KYTOSEARCH_EXPORT ISearchQuery2 : Platform::IDispatch {
    static constexpr Platform::IID uuid = IID_ISearchQuery2;
    virtual Platform::HRESULT Execute() = 0;
    virtual Platform::HRESULT ExecuteDocumentCount() = 0;
    virtual Platform::HRESULT get_Expression(Platform::BSTR* expression) = 0;
    virtual Platform::HRESULT put_Expression(Platform::BSTR expression) = 0;
    virtual Platform::HRESULT get_AdvancedExpression(Platform::BSTR* expression) = 0;
    virtual Platform::HRESULT put_AdvancedExpression(Platform::BSTR expression) = 0;
    virtual Platform::HRESULT get_Collections(Platform::VARIANT* collections) = 0;
    virtual Platform::HRESULT put_Collections(Platform::VARIANT collections) = 0;
    virtual Platform::HRESULT get_CollectionIDs(Platform::VARIANT* ids) = 0;
    virtual Platform::HRESULT put_CollectionIDs(Platform::VARIANT ids) = 0;
    virtual Platform::HRESULT get_FirstResult(std::int32_t* first) = 0;
    virtual Platform::HRESULT put_FirstResult(std::int32_t first) = 0;
    virtual Platform::HRESULT get_NumberOfResults(std::int32_t* count) = 0;
    virtual Platform::HRESULT put_NumberOfResults(std::int32_t count) = 0;
    virtual Platform::HRESULT get_FilterDuplicates(Platform::VARIANT_BOOL* filter) = 0;
    virtual Platform::HRESULT put_FilterDuplicates(Platform::VARIANT_BOOL filter) = 0;
    virtual Platform::HRESULT get_OffsetLocalGMT(std::int32_t* offset) = 0;
    virtual Platform::HRESULT put_OffsetLocalGMT(std::int32_t offset) = 0;
    virtual Platform::HRESULT get_PreferredLanguage(Platform::BSTR* language) = 0;
    virtual Platform::HRESULT put_PreferredLanguage(Platform::BSTR language) = 0;
    virtual Platform::HRESULT get_SortCriteria(std::int32_t* criteria) = 0;
    virtual Platform::HRESULT put_SortCriteria(std::int32_t criteria) = 0;
    virtual Platform::HRESULT get_Optimize(Platform::VARIANT_BOOL* optimize) = 0;
    virtual Platform::HRESULT put_Optimize(Platform::VARIANT_BOOL optimize) = 0;
    virtual Platform::HRESULT get_DoNotLog(Platform::VARIANT_BOOL* doNotLog) = 0;
    virtual Platform::HRESULT put_DoNotLog(Platform::VARIANT_BOOL doNotLog) = 0;
    virtual Platform::HRESULT get_TotalCount(std::int32_t* count) = 0;
    virtual Platform::HRESULT get_TotalCountFiltered(std::int32_t* count) = 0;
    virtual Platform::HRESULT get_Filtered(Platform::VARIANT_BOOL* filtered) = 0;
    virtual Platform::HRESULT get_Optimized(Platform::VARIANT_BOOL* optimized) = 0;
    virtual Platform::HRESULT get_Time(double* time) = 0;
    virtual Platform::HRESULT get_IgnoredTerms(Platform::VARIANT* terms) = 0;
    virtual Platform::HRESULT get_XML(Platform::BSTR* xml) = 0;
    virtual Platform::HRESULT get_QueryCorrections(IQueryCorrections** corrections) = 0;
    virtual Platform::HRESULT get_ExceptionType(std::int32_t* type) = 0;
    virtual Platform::HRESULT get_ExceptionContext(Platform::BSTR* context) = 0;
    virtual Platform::HRESULT Parse(ISearchParsedQuery** parsed) = 0;
    // Needs a PhysicalIndexID.
    virtual Platform::HRESULT get_ExpandedQuery(Platform::BSTR* expanded) = 0;
    virtual Platform::HRESULT get_Results(ISearchResults2** results) = 0;
    // 0 to 65534; 65535 (the default) means none.
    virtual Platform::HRESULT get_PhysicalIndexID(std::int32_t* id) = 0;
    virtual Platform::HRESULT put_PhysicalIndexID(std::int32_t id) = 0;
    virtual Platform::HRESULT get_MaximumResultsPerQuery(std::int32_t* maximum) = 0;
    virtual Platform::HRESULT get_UseWildcards(Platform::VARIANT_BOOL* use) = 0;
    virtual Platform::HRESULT put_UseWildcards(Platform::VARIANT_BOOL use) = 0;

protected:
    ~ISearchQuery2() = default;
};

// ---- Highlight tags ----

struct KYTOSEARCH_EXPORT IHighlightTag : Platform::IDispatch {
    static constexpr Platform::IID uuid = IID_IHighlightTag;
    // The tag's number in its collection.
    virtual Platform::HRESULT get_Index(std::int32_t* number) = 0;
    virtual Platform::HRESULT get_StartTag(Platform::BSTR* markup) = 0;
    // A null or empty markup answers E_INVALIDARG.
    virtual Platform::HRESULT put_StartTag(Platform::BSTR markup) = 0;
    virtual Platform::HRESULT get_EndTag(Platform::BSTR* markup) = 0;
    virtual Platform::HRESULT put_EndTag(Platform::BSTR markup) = 0;

protected:
    ~IHighlightTag() = default;
};

// The markup pairs a highlighter wraps term groups in, by number (0, 1,
// 2...), enumerated in numeric order. A missing number answers 0x800706F5.
struct KYTOSEARCH_EXPORT IHighlightTags : Platform::IDispatch {
    static constexpr Platform::IID uuid = IID_IHighlightTags;
    virtual Platform::HRESULT get__NewEnum(Platform::IUnknown** enumerator) = 0;
    virtual Platform::HRESULT get_Item(std::int32_t number, Platform::VARIANT* tag) = 0;
    virtual Platform::HRESULT get_Count(std::int32_t* count) = 0;
    // Numbered the largest number + 1 (0 when empty).
    virtual Platform::HRESULT Add(Platform::BSTR startTag, Platform::BSTR endTag, IHighlightTag** tag) = 0;
    virtual Platform::HRESULT Remove(std::int32_t number) = 0;
    virtual Platform::HRESULT Clear() = 0;
    // The tag whose number the name spells in decimal.
    virtual Platform::HRESULT get_ItemByName(Platform::BSTR name, Platform::VARIANT* tag) = 0;

protected:
    ~IHighlightTags() = default;
};

// ---- Loaded documents ----

// One stored document loaded with the highlights of an expression.
struct KYTOSEARCH_EXPORT ISearchDocument : Platform::IDispatch {
    static constexpr Platform::IID uuid = IID_ISearchDocument;
    virtual Platform::HRESULT get_UniqueID(Platform::BSTR* id) = 0;
    virtual Platform::HRESULT get_Title(Platform::BSTR* title) = 0;
    virtual Platform::HRESULT get_TitleHighlights(IHighlights** highlights) = 0;
    // A new SummaryHighlights collection at every call.
    virtual Platform::HRESULT get_Summary(std::int32_t words, Platform::BSTR* summary) = 0;
    virtual Platform::HRESULT get_SummaryHighlights(IHighlights** highlights) = 0;
    virtual Platform::HRESULT get_Sentences(ISentences** sentences) = 0;
    virtual Platform::HRESULT get_Concepts(IConcepts** concepts) = 0;
    virtual Platform::HRESULT get_URI(Platform::BSTR* uri) = 0;
    virtual Platform::HRESULT get_URIHighlights(IHighlights** highlights) = 0;
    virtual Platform::HRESULT get_PrintableURI(Platform::BSTR* uri) = 0;
    virtual Platform::HRESULT get_ClickableURI(Platform::BSTR* uri) = 0;
    virtual Platform::HRESULT get_Size(std::int32_t* size) = 0;
    virtual Platform::HRESULT get_Date(Platform::DATE* date) = 0;
    virtual Platform::HRESULT get_IndexedDate(Platform::DATE* date) = 0;
    virtual Platform::HRESULT get_IsAttachment(Platform::VARIANT_BOOL* value) = 0;
    virtual Platform::HRESULT get_ContainsAttachment(Platform::VARIANT_BOOL* value) = 0;
    virtual Platform::HRESULT get_HasHTMLVersion(Platform::VARIANT_BOOL* value) = 0;
    virtual Platform::HRESULT get_IsReference(Platform::VARIANT_BOOL* value) = 0;
    virtual Platform::HRESULT get_IsRecord(Platform::VARIANT_BOOL* value) = 0;
    virtual Platform::HRESULT get_FieldValue(Platform::BSTR name, Platform::VARIANT* value) = 0;
    virtual Platform::HRESULT get_Excerpt(std::int32_t sentences, IExcerpt** excerpt) = 0;
    // Writes the document's stored copy to `output` (an IStream, with an
    // IResponse beside it or not).
    virtual Platform::HRESULT WriteHTMLVersion(Platform::IUnknown* output) = 0;
    virtual Platform::HRESULT get_IsCopyProtected(Platform::VARIANT_BOOL* value) = 0;

protected:
    ~ISearchDocument() = default;
};

// ---- The query highlighter ----

// The caller's highlighting preferences (fetched from the instance once,
// sent with every request after the first change) and the two
// highlighting requests.
struct KYTOSEARCH_EXPORT IQueryHighlighter : Platform::IDispatch {
    static constexpr Platform::IID uuid = IID_IQueryHighlighter;
    virtual Platform::HRESULT get_UseStemming(Platform::VARIANT_BOOL* use) = 0;
    // Only VARIANT_TRUE is true: any other value, 1 included, is false.
    virtual Platform::HRESULT put_UseStemming(Platform::VARIANT_BOOL use) = 0;
    virtual Platform::HRESULT get_UseStopWords(Platform::VARIANT_BOOL* use) = 0;
    virtual Platform::HRESULT put_UseStopWords(Platform::VARIANT_BOOL use) = 0;
    virtual Platform::HRESULT get_IgnoreAccents(Platform::VARIANT_BOOL* ignore) = 0;
    virtual Platform::HRESULT put_IgnoreAccents(Platform::VARIANT_BOOL ignore) = 0;
    virtual Platform::HRESULT get_UseWildcards(Platform::VARIANT_BOOL* use) = 0;
    virtual Platform::HRESULT put_UseWildcards(Platform::VARIANT_BOOL use) = 0;
    // The same collection on every call.
    virtual Platform::HRESULT get_HighlightTags(IHighlightTags** tags) = 0;
    // Fetches the preferences again, dropping local changes.
    virtual Platform::HRESULT Reload() = 0;
    // The query with its term groups in tag pairs, as 7-bit text (other
    // code units as "&#N;").
    virtual Platform::HRESULT HighlightQuery(Platform::BSTR query, std::int32_t physicalIndexId,
                                             Platform::BSTR* highlighted) = 0;
    // Streams the instance's highlighted copy of a document loaded by a
    // search object into `output` (an IStream, with an IResponse beside it
    // or not).
    virtual Platform::HRESULT HighlightQueryInDocument(ISearchDocument* document, Platform::BSTR query,
                                                       Platform::IUnknown* output) = 0;

protected:
    ~IQueryHighlighter() = default;
};

// ---- The search objects ----

// Connected to one instance; every call that needs it opens a pipe of its
// own. Connect answers E_POINTER for a null text, E_INVALIDARG for an
// empty server or instance (or impersonation without a client text), and
// E_FAIL with a description while connected or when the instance does not
// answer.
struct KYTOSEARCH_EXPORT ISearch : Platform::IDispatch {
    static constexpr Platform::IID uuid = IID_ISearch;
    virtual Platform::HRESULT Connect(Platform::BSTR server, Platform::BSTR instance, Platform::VARIANT_BOOL impersonate,
                                      Platform::BSTR clientIP) = 0;
    virtual Platform::HRESULT Disconnect() = 0;
    // E_INVALIDARG for a null out pointer.
    virtual Platform::HRESULT CreateQuery(ISearchQuery** query) = 0;
    // The document of a unique id as a result.
    virtual Platform::HRESULT LoadResult(Platform::BSTR uniqueId, ISearchResult** result) = 0;
    virtual Platform::HRESULT get_Collections(ISearchCollections** collections) = 0;
    virtual Platform::HRESULT get_CanIQuery(Platform::VARIANT_BOOL* canQuery) = 0;
    // Whether the instance answers; false while not connected.
    virtual Platform::HRESULT Ping(Platform::VARIANT_BOOL* alive) = 0;

protected:
    ~ISearch() = default;
};

struct KYTOSEARCH_EXPORT ISearch2 : Platform::IDispatch {
    static constexpr Platform::IID uuid = IID_ISearch2;
    virtual Platform::HRESULT Connect(Platform::BSTR server, Platform::BSTR instance, Platform::VARIANT_BOOL impersonate,
                                      Platform::BSTR clientIP) = 0;
    virtual Platform::HRESULT Disconnect() = 0;
    virtual Platform::HRESULT CreateQuery(ISearchQuery2** query) = 0;
    // Obsolete: E_NOTIMPL (LoadDocument replaces it).
    virtual Platform::HRESULT LoadResult(Platform::BSTR uniqueId, ISearchResult** result) = 0;
    // The document of a unique id with the highlights of `expression`,
    // dates moved by `timeZoneOffset` minutes.
    virtual Platform::HRESULT LoadDocument(Platform::BSTR uniqueId, Platform::BSTR expression,
                                           std::int32_t timeZoneOffset, ISearchDocument** document) = 0;
    virtual Platform::HRESULT get_Collections(ISearchCollections** collections) = 0;
    virtual Platform::HRESULT get_CanIQuery(Platform::VARIANT_BOOL* canQuery) = 0;
    virtual Platform::HRESULT Ping(Platform::VARIANT_BOOL* alive) = 0;
    // A new highlighter at every call.
    virtual Platform::HRESULT get_QueryHighlighter(IQueryHighlighter** highlighter) = 0;
    // Whether the physical index (its low 16 bits) supports wildcards.
    virtual Platform::HRESULT WildcardsSupported(std::int32_t physicalIndexId, Platform::VARIANT_BOOL* supported) = 0;

protected:
    ~ISearch2() = default;
};

} // namespace KytoSearch
