// The search query in its two classes against the fake instance: the bytes
// of request 1005 for each setting, the puts' checks and what they do to
// the held reply, the executions' failures, corrections, parsing,
// expansion and the instance's limit.

#include "SearchTestSupport.h"

#include "COMSearch.h"
#include "COMSearchQuery.h"

#include "FakeInstance.h"

#include <InstanceHelper/QueryAnalysisRequests.h>
#include <InstanceHelper/QueryAnalysisResults.h>
#include <InstanceHelper/RequestPerformQuery.h>
#include <InstanceHelper/ResultPerformQuery.h>

#include <VorskCOMHelper/VorskSafeArray.h>

#include <VorskTestSupport.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace KytoSearch::Testing {
namespace SearchQueryTest {

using namespace Platform;
using Tolvan::InstanceMessages;
using Tolvan::RequestPerformQuery;
using Tolvan::Testing::FakeAnswer;
using Tolvan::Testing::FakeInstance;

// A hit of a reply, as the instance writes it.
Tolvan::IndexedDocumentWeight Entry(const std::string& uri, std::uint32_t documentId, std::int32_t date = 0)
{
    // The document's address is 1.0.0 followed by the id given, so hits within a reply differ in
    // their last number.
    Tolvan::IndexedDocumentPtr document(new Tolvan::IndexedDocument(documentId));
    document->SetURI(uri);
    document->SetTitle(u"Title of " + Platform::WidenUtf8(uri));
    document->SetPhysicalID(1);
    document->SetMirrorID(0);
    document->SetSliceID(0);
    document->SetDate(Vorsk::DateTime(date));
    document->SetRetrievedDate(Vorsk::DateTime(date));
    // The two dates are taken from the document itself, so the copies in the hit cannot disagree
    // with the document it points to.
    return Tolvan::IndexedDocumentWeight(Tolvan::IndexedDocumentConstPtr(document), Tolvan::SORT_BY_RELEVANCE, 10,
                                         50.0f, 0, document->GetDate(), document->GetRetrievedDate(), {}, false, {},
                                         {});
}

// Builds a successful reply with every value that the query's getters can read. The hits get
// document ids counted from 1 in the order of the addresses, and the total is free to differ from
// the number of hits, as it does when a reply holds one page of many.
Tolvan::ResultPerformQueryWriter Reply(const std::vector<std::string>& uris, std::uint32_t total)
{
    Tolvan::ResultPerformQueryWriter reply;
    std::uint32_t id = 1;
    for (const std::string& uri : uris)
        reply.AddResult(Entry(uri, id++));
    reply.TotalResults(total);
    // One less than the total, so that a getter reading the wrong field is noticed: 12 gives 11.
    // The subtraction is unsigned, so a total of 0 wraps to 4294967295; the tests that pass 0 do
    // not read this value.
    reply.TotalResultsFiltered(total - 1);
    reply.CPUTime(0.25);
    reply.ResultsFiltered(true);
    reply.Optimized(true);
    reply.AddStopWord(u"the");
    reply.AddStopWord(u"of");
    return reply;
}

// A VARIANT array of strings (VT_ARRAY | VT_VARIANT or of BSTRs).
class StringArray {
public:
    // Builds a one-dimensional array with lower bound 0. The element type chooses between bare
    // BSTRs and VARIANTs that each hold a BSTR, which are the two forms the list puts accept.
    StringArray(const std::vector<std::u16string>& strings, VARTYPE element = VT_VARIANT)
    {
        VariantInit(&m_Value);
        SAFEARRAY* array = SafeArrayCreateVector(element, 0, static_cast<std::uint32_t>(strings.size()));
        for (std::int32_t i = 0; i < static_cast<std::int32_t>(strings.size()); ++i) {
            // Allocated with an explicit length, so a string with a NUL inside it reaches the
            // array whole.
            BSTR text = SysAllocStringLen(strings[i].data(), static_cast<std::uint32_t>(strings[i].size()));
            if (element == VT_BSTR) {
                SafeArrayPutElement(array, &i, text);
            } else {
                // The VARIANT only borrows the string for the call below and is not cleared,
                // because the string is freed once for both branches after them.
                VARIANT item;
                VariantInit(&item);
                item.vt = VT_BSTR;
                item.bstrVal = text;
                SafeArrayPutElement(array, &i, &item);
            }
            // SafeArrayPutElement stores its own copy of a BSTR or a VARIANT, so the local string
            // has to be freed on every pass.
            SysFreeString(text);
        }
        m_Value.vt = VT_ARRAY | element;
        m_Value.parray = array;
    }
    // Frees the array together with the strings in it.
    ~StringArray() { VariantClear(&m_Value); }
    // Hands out a shallow copy that shares the array. It is valid only while this object lives,
    // and the receiver must not clear it. A temporary passed to a put lives until the call has
    // returned, which is long enough.
    operator VARIANT() const { return m_Value; }

private:
    VARIANT m_Value;
};

// Takes over the array: it is destroyed after its strings are copied out, so the caller must not
// use it again. A null array gives an empty list.
std::vector<std::u16string> Strings(SAFEARRAY* array)
{
    std::vector<std::u16string> strings;
    if (array != nullptr) {
        VorskCOM::BSTRSafeArray::ConvertToVector(array, strings);
        SafeArrayDestroy(array);
    }
    return strings;
}

// The parameter is a copy, but it shares the caller's array, which VariantClear frees. The caller
// must therefore treat its own VARIANT as used up.
std::vector<std::u16string> Strings(VARIANT value)
{
    EXPECT_EQ(value.vt, VT_ARRAY | VT_VARIANT);
    std::vector<std::u16string> strings;
    // EXPECT_EQ does not stop the function, so the type is tested again before parray is read from
    // what may be another kind of VARIANT.
    if (value.vt == (VT_ARRAY | VT_VARIANT))
        VorskCOM::BSTRSafeArray::ConvertToVector(value.parray, strings);
    VariantClear(&value);
    return strings;
}

// Holds a connected search object of each class on one fake, and makes the queries from them. The
// class under test is chosen by calling Query1 or Query2.
class SearchQueries : public testing::Test {
protected:
    void SetUp() override
    {
        m_Search2 = CreateSearch2();
        m_Search1 = CreateSearch1();
        ASSERT_EQ(m_Search2->Connect(Text(u"localhost"), Text(u"Fake"), VARIANT_FALSE, Text(u"")), S_OK);
        ASSERT_EQ(m_Search1->Connect(Text(u"localhost"), Text(u"Fake"), VARIANT_FALSE, Text(u"")), S_OK);
        // Both connecting conversations must be over before the log is cleared, or their closing
        // requests would satisfy the waits for code 2002 in the tests.
        ASSERT_TRUE(m_Fake.WaitForRequests(InstanceMessages::END_OF_CONVERSATION, 2));
        m_Fake.ClearRequests();
        ClearErrorInfo();
    }

    // The Ref takes over the reference that CreateQuery returns. Creating a query of this class
    // also asks the instance for its result limit in a session of its own, so tests that count
    // sessions first wait for that one to end.
    Ref<ISearchQuery2> Query2()
    {
        ISearchQuery2* query = nullptr;
        EXPECT_EQ(m_Search2->CreateQuery(&query), S_OK);
        return Ref<ISearchQuery2>(query);
    }
    // Unlike Query2, this sends nothing to the instance.
    Ref<ISearchQuery> Query1()
    {
        ISearchQuery* query = nullptr;
        EXPECT_EQ(m_Search1->CreateQuery(&query), S_OK);
        return Ref<ISearchQuery>(query);
    }
    // The record of the last request 1005.
    std::string LastQueryBytes()
    {
        const auto requests = m_Fake.Requests(InstanceMessages::PerformQuery);
        return requests.empty() ? std::string("(none)") : requests.back().bytes;
    }
    // Executed is not part of the COM interfaces, so the pointer is cast down to the implementing
    // class. The casts hold because the queries here come from this library's own search objects.
    // The branch is chosen at compile time, so each interface is cast only to its own class.
    template <class Q>
    bool Executed(const Ref<Q>& query)
    {
        if constexpr (std::is_same_v<Q, ISearchQuery2>)
            return static_cast<COMSearchQuery2*>(query.Get())->Executed();
        else
            return static_cast<COMSearchQuery*>(query.Get())->Executed();
    }

    // Declared first and so destroyed last, after the search objects that talk to it.
    FakeInstance m_Fake;
    Ref<ISearch2> m_Search2;
    Ref<ISearch> m_Search1;
};

// Compares whole encoded records, so a setting that is dropped, put in the wrong field or sent
// without being set makes the bytes differ.
TEST_F(SearchQueries, TheRecordOf1005FollowsEverySetting)
{
    Ref<ISearchQuery2> query = Query2();
    ASSERT_EQ(query->put_Expression(Text(u"python pipes")), S_OK);
    ASSERT_EQ(query->Execute(), S_OK);
    // Lives through the whole test. Each later part changes just the fields that should differ
    // from the request before.
    RequestPerformQuery expected;
    expected.Expression(u"python pipes");
    // The property counts results from 1 and the record counts from 0, so the default first result
    // of 1 is sent as 0.
    expected.FirstResult(0);
    expected.NumberOfResult(10);
    expected.FilterDuplicates(true);
    expected.Optimize(true);
    EXPECT_EQ(LastQueryBytes(), Vorsk::Testing::Encode(expected)) << "defaults";

    // Every setting of the table.
    ASSERT_EQ(query->put_AdvancedExpression(Text(u"advanced")), S_OK);
    ASSERT_EQ(query->put_Collections(StringArray({u"Pages", u"Licences"})), S_OK);
    // Collection ids are put as strings, like the names, and not as numbers.
    ASSERT_EQ(query->put_CollectionIDs(StringArray({u"3"})), S_OK);
    ASSERT_EQ(query->put_FirstResult(21), S_OK);
    ASSERT_EQ(query->put_NumberOfResults(5), S_OK);
    ASSERT_EQ(query->put_FilterDuplicates(VARIANT_FALSE), S_OK);
    ASSERT_EQ(query->put_OffsetLocalGMT(-60), S_OK);
    ASSERT_EQ(query->put_PreferredLanguage(Text(u"fr")), S_OK);
    ASSERT_EQ(query->put_SortCriteria(4), S_OK);
    ASSERT_EQ(query->put_Optimize(VARIANT_FALSE), S_OK);
    ASSERT_EQ(query->put_DoNotLog(VARIANT_TRUE), S_OK);
    ASSERT_EQ(query->put_PhysicalIndexID(3), S_OK);
    ASSERT_EQ(query->put_UseWildcards(VARIANT_TRUE), S_OK);
    ASSERT_EQ(query->Execute(), S_OK);
    expected.AdvancedExpression(u"advanced");
    expected.Collections({u"Pages", u"Licences"});
    expected.CollectionIDs({u"3"});
    // The value put was 21; the record holds the number of results to skip, which is 20.
    expected.FirstResult(20);
    expected.NumberOfResult(5);
    expected.FilterDuplicates(false);
    expected.OffsetLocalGMT(-60);
    expected.PreferredLanguage(u"fr");
    // The 4 given to put_SortCriteria is sent as this constant.
    expected.SortCriteria(Tolvan::SORT_BY_INDEXED_DATE_NEWEST_FIRST);
    expected.Optimize(false);
    expected.DoNotLog(true);
    expected.PhysicalIndexID(3);
    expected.UseWildcards(true);
    EXPECT_EQ(LastQueryBytes(), Vorsk::Testing::Encode(expected)) << "every setting";

    // The count alone: its own values.
    ASSERT_EQ(query->ExecuteDocumentCount(), S_OK);
    // A count request is built from the expression, the collections, the collection ids, the
    // language, the offset and the physical index. The advanced expression, the paging, the sort
    // order and the other flags set above are not handed to it.
    EXPECT_EQ(LastQueryBytes(), Vorsk::Testing::Encode(RequestPerformQuery::DocumentCount(
                                    u"python pipes", {u"Pages", u"Licences"}, {u"3"}, u"fr", -60, 3)));

    // The first class sends no collection ids, no physical index and no
    // wildcards.
    Ref<ISearchQuery> first = Query1();
    // Gets the same values as the second class, without the puts it lacks, so the expected record
    // can be reused.
    ASSERT_EQ(first->put_Expression(Text(u"python pipes")), S_OK);
    ASSERT_EQ(first->put_AdvancedExpression(Text(u"advanced")), S_OK);
    ASSERT_EQ(first->put_Collections(StringArray({u"Pages", u"Licences"})), S_OK);
    ASSERT_EQ(first->put_FirstResult(21), S_OK);
    ASSERT_EQ(first->put_NumberOfResults(5), S_OK);
    ASSERT_EQ(first->put_FilterDuplicates(VARIANT_FALSE), S_OK);
    ASSERT_EQ(first->put_OffsetLocalGMT(-60), S_OK);
    ASSERT_EQ(first->put_PreferredLanguage(Text(u"fr")), S_OK);
    ASSERT_EQ(first->put_SortCriteria(4), S_OK);
    ASSERT_EQ(first->put_Optimize(VARIANT_FALSE), S_OK);
    ASSERT_EQ(first->put_DoNotLog(VARIANT_TRUE), S_OK);
    ASSERT_EQ(first->Execute(), S_OK);
    // Only these three fields go back to their unset values. Every other byte must match what the
    // second class sent for the same settings.
    expected.CollectionIDs({});
    expected.PhysicalIndexID(RequestPerformQuery::NO_PHYSICAL_INDEX);
    expected.UseWildcards(false);
    EXPECT_EQ(LastQueryBytes(), Vorsk::Testing::Encode(expected)) << "first class";
    // Every request in this test could be decoded by the fake, including those whose bytes were
    // not compared.
    EXPECT_EQ(m_Fake.MalformedCount(), 0u);
}

TEST_F(SearchQueries, ExecuteWithoutExpressionSendsNothing)
{
    Ref<ISearchQuery2> query = Query2();
    // Creating the query opened a session to read the limit. It must have ended before the count
    // is taken, or it could be counted against Execute.
    ASSERT_TRUE(m_Fake.WaitForRequests(InstanceMessages::END_OF_CONVERSATION, 1));
    const std::size_t sessions = m_Fake.Sessions().size();
    EXPECT_EQ(query->Execute(), S_OK);
    // Both executions return S_OK without an expression, so success alone does not mean that there
    // is a reply to read.
    EXPECT_EQ(query->ExecuteDocumentCount(), S_OK);
    EXPECT_EQ(m_Fake.Sessions().size(), sessions);
    std::int32_t count = 0;
    EXPECT_EQ(query->get_TotalCount(&count), E_FAIL);
    // A reply getter answers E_FAIL before it looks at the pointer.
    EXPECT_EQ(query->get_TotalCount(nullptr), E_FAIL);
    // An address that is no real object and is never dereferenced. It shows that the getter writes
    // a null pointer itself and does not leave the output as it was.
    ISearchResults2* results = reinterpret_cast<ISearchResults2*>(1);
    EXPECT_EQ(query->get_Results(&results), S_OK);
    EXPECT_EQ(results, nullptr);
    // This getter checks its pointer even with no reply held, where get_TotalCount answers E_FAIL
    // first.
    EXPECT_EQ(query->get_Results(nullptr), E_POINTER);
}

TEST_F(SearchQueries, PutsCheckTheirValues)
{
    Ref<ISearchQuery2> query = Query2();
    // The total of 7 marks this reply, so that the checks after the refused puts can tell that it
    // is still the one held.
    m_Fake.Answer(InstanceMessages::PerformQuery, FakeInstance::Result(Reply({"file:///a"}, 7)));
    ASSERT_EQ(query->put_Expression(Text(u"kept")), S_OK);
    ASSERT_EQ(query->Execute(), S_OK);
    ASSERT_TRUE(Executed(query));

    // Refused puts change neither the setting nor Executed.
    struct Refused {
        const char* name;
        HRESULT result;
    };
    // The puts run one after another while the table is being filled, before any result is
    // checked. The checks after the loop therefore cover the joint effect of them all. The values
    // lie just outside the limits: offsets run from -720 to 780, sort criteria from 1 to 5 and
    // physical indexes from 0 to 65534.
    const Refused refused[] = {
        {"empty expression", query->put_Expression(Text(u""))},
        {"null expression", query->put_Expression(nullptr)},
        {"empty advanced", query->put_AdvancedExpression(Text(u""))},
        {"null language", query->put_PreferredLanguage(nullptr)},
        {"first 0", query->put_FirstResult(0)},
        {"number 0", query->put_NumberOfResults(0)},
        {"number -1", query->put_NumberOfResults(-1)},
        {"offset -721", query->put_OffsetLocalGMT(-721)},
        {"offset 781", query->put_OffsetLocalGMT(781)},
        {"sort 0", query->put_SortCriteria(0)},
        {"sort 6", query->put_SortCriteria(6)},
        {"index -1", query->put_PhysicalIndexID(-1)},
        {"index 65535", query->put_PhysicalIndexID(65535)},
    };
    for (const Refused& each : refused)
        EXPECT_EQ(each.result, E_INVALIDARG) << each.name;
    EXPECT_TRUE(Executed(query));
    BSTR text = nullptr;
    ASSERT_EQ(query->get_Expression(&text), S_OK);
    EXPECT_EQ(Take(text), u"kept");
    std::int32_t value = 0;
    ASSERT_EQ(query->get_TotalCount(&value), S_OK);
    EXPECT_EQ(value, 7);
    ASSERT_EQ(query->get_FirstResult(&value), S_OK);
    // Still the default, since 0 was refused above.
    EXPECT_EQ(value, 1);
    ASSERT_EQ(query->get_PhysicalIndexID(&value), S_OK);
    // 65535 means that no physical index is set. The getter returns it, but the put refuses it, so
    // a client cannot go back to this state through the property.
    EXPECT_EQ(value, 65535);

    // Accepted at the edges; the settings that shape the reply clear it.
    struct Accepted {
        const char* name;
        HRESULT result;
        bool clears;
    };
    // The put is an argument of the call, so it has run before the body starts. Executed is
    // therefore read right after the put, and the execution at the end gives the next put a held
    // reply to clear or to keep.
    const auto accept = [&](const char* name, HRESULT result, bool clears) {
        EXPECT_EQ(result, S_OK) << name;
        EXPECT_EQ(Executed(query), !clears) << name;
        ASSERT_EQ(query->Execute(), S_OK);
    };
    accept("offset -720", query->put_OffsetLocalGMT(-720), true);
    accept("offset 780", query->put_OffsetLocalGMT(780), true);
    // Negative first results are accepted; 0 was refused above.
    accept("first -1", query->put_FirstResult(-1), true);
    accept("do not log", query->put_DoNotLog(VARIANT_TRUE), false);
    // The physical index and the wildcards are sent with the next execution, yet changing them
    // leaves the held reply readable. After these puts the reply may belong to other settings than
    // the query now shows.
    accept("index 65534", query->put_PhysicalIndexID(65534), false);
    accept("wildcards", query->put_UseWildcards(VARIANT_TRUE), false);
    accept("optimize", query->put_Optimize(VARIANT_FALSE), true);
    accept("filter", query->put_FilterDuplicates(VARIANT_TRUE), true);
    accept("sort 5", query->put_SortCriteria(5), true);
    accept("number", query->put_NumberOfResults(3), true);
    accept("language", query->put_PreferredLanguage(Text(u"de")), true);
    accept("advanced", query->put_AdvancedExpression(Text(u"more")), true);
    accept("expression", query->put_Expression(Text(u"again")), true);
    // FirstResult -1 is sent as 0xFFFFFFFE; 1 as 0.
    ASSERT_EQ(query->put_FirstResult(-1), S_OK);
    ASSERT_EQ(query->Execute(), S_OK);
    // The record holds the value less one as an unsigned number: -1 - 1 is -2, which is 0xFFFFFFFE
    // in 32 bits.
    EXPECT_EQ(m_Fake.Requests(InstanceMessages::PerformQuery).back().Record<RequestPerformQuery>().FirstResult(),
              0xFFFFFFFEu);
    ASSERT_EQ(query->get_FirstResult(&value), S_OK);
    EXPECT_EQ(value, -1);
    ASSERT_EQ(query->put_FirstResult(1), S_OK);
    ASSERT_EQ(query->Execute(), S_OK);
    EXPECT_EQ(m_Fake.Requests(InstanceMessages::PerformQuery).back().Record<RequestPerformQuery>().FirstResult(), 0u);
    // Any non-zero boolean is true.
    ASSERT_EQ(query->put_DoNotLog(2), S_OK);
    VARIANT_BOOL flag = VARIANT_FALSE;
    ASSERT_EQ(query->get_DoNotLog(&flag), S_OK);
    // VARIANT_TRUE is -1, so the 2 that was put does not come back as given; the setting is kept
    // as plain true or false.
    EXPECT_EQ(flag, VARIANT_TRUE);

    // The boolean settings' getters answer E_INVALIDARG for a null pointer.
    EXPECT_EQ(query->get_FilterDuplicates(nullptr), E_INVALIDARG);
    EXPECT_EQ(query->get_Optimize(nullptr), E_INVALIDARG);
    EXPECT_EQ(query->get_DoNotLog(nullptr), E_INVALIDARG);
    EXPECT_EQ(query->get_UseWildcards(nullptr), E_INVALIDARG);
    EXPECT_EQ(query->get_Expression(nullptr), E_POINTER);
    EXPECT_EQ(query->get_FirstResult(nullptr), E_POINTER);
    EXPECT_EQ(query->get_MaximumResultsPerQuery(nullptr), E_POINTER);
}

TEST_F(SearchQueries, ListsArePutFromArraysOfStrings)
{
    Ref<ISearchQuery2> query = Query2();
    // A reply without hits is enough here: Execute only has to succeed, so that Executed is set
    // before each put.
    m_Fake.Answer(InstanceMessages::PerformQuery, FakeInstance::Result(Reply({}, 0)));
    // Empty at first: an array of 0 elements.
    EXPECT_TRUE(Strings([&] {
                    VARIANT value;
                    // The VARIANT has to be initialised before the getter fills it; Strings then
                    // frees what it holds.
                    VariantInit(&value);
                    EXPECT_EQ(query->get_Collections(&value), S_OK);
                    return value;
                }())
                    .empty());
    // Reads the list afresh on each call, so the checks below see what the last put really left
    // behind.
    const auto collections = [&] {
        VARIANT value;
        VariantInit(&value);
        EXPECT_EQ(query->get_Collections(&value), S_OK);
        return Strings(value);
    };
    ASSERT_EQ(query->put_Expression(Text(u"x")), S_OK);
    // The length of 9 is given because a constructor without it would stop at the NUL. The nine
    // characters are L, i, c, NUL and "ences", of which the query keeps "Lic".
    ASSERT_EQ(query->put_Collections(StringArray({u"Pages", std::u16string(u"Lic\0ences", 9)}, VT_BSTR)), S_OK);
    // Taken element by element, each up to its first NUL.
    EXPECT_EQ(collections(), (std::vector<std::u16string>{u"Pages", u"Lic"}));

    // Executes first so that Executed is true when the put starts; otherwise its being false
    // afterwards would prove nothing. The put's result goes back to the caller, since some of
    // these puts succeed and others are refused.
    const auto executedThenPut = [&](const VARIANT& value) {
        EXPECT_EQ(query->Execute(), S_OK);
        EXPECT_TRUE(Executed(query));
        const HRESULT put = query->put_Collections(value);
        // Every put of a list clears Executed, a refused one too.
        EXPECT_FALSE(Executed(query));
        return put;
    };
    // An empty array keeps the list.
    EXPECT_EQ(executedThenPut(StringArray({})), S_OK);
    // So an empty array cannot be used to remove the collections of a query. It returns S_OK but
    // changes only Executed.
    EXPECT_EQ(collections(), (std::vector<std::u16string>{u"Pages", u"Lic"}));
    // Numbers, two dimensions, an empty element: refused.
    VARIANT numbers;
    VariantInit(&numbers);
    numbers.vt = VT_ARRAY | VT_I4;
    // The right shape with the wrong element type: two 32-bit integers in one dimension.
    numbers.parray = SafeArrayCreateVector(VT_I4, 0, 2);
    EXPECT_EQ(executedThenPut(numbers), E_INVALIDARG);
    VariantClear(&numbers);
    // Two dimensions of two elements each, both starting at 0. The element type is an accepted
    // one, so only the number of dimensions is wrong.
    SAFEARRAYBOUND bounds[2] = {{2, 0}, {2, 0}};
    VARIANT square;
    VariantInit(&square);
    square.vt = VT_ARRAY | VT_VARIANT;
    square.parray = SafeArrayCreate(VT_VARIANT, 2, bounds);
    EXPECT_EQ(executedThenPut(square), E_INVALIDARG);
    VariantClear(&square);
    VARIANT holed;
    VariantInit(&holed);
    holed.vt = VT_ARRAY | VT_VARIANT;
    // Two elements, of which only the first is filled below. The second stays VT_EMPTY, so the put
    // fails partway through the array.
    holed.parray = SafeArrayCreateVector(VT_VARIANT, 0, 2);
    VARIANT first;
    VariantInit(&first);
    first.vt = VT_BSTR;
    first.bstrVal = SysAllocString(u"Before");
    std::int32_t index = 0;
    SafeArrayPutElement(holed.parray, &index, &first);
    // The array has its own copy by now, so the local string can be freed.
    VariantClear(&first);
    EXPECT_EQ(executedThenPut(holed), E_INVALIDARG);
    VariantClear(&holed);
    // The strings before the failure stay.
    EXPECT_EQ(collections()[0], u"Before");
    VARIANT notArray;
    VariantInit(&notArray);
    notArray.vt = VT_BSTR;
    notArray.bstrVal = SysAllocString(u"Pages");
    // A single string is not taken as a list of one; it has to come in an array.
    EXPECT_EQ(executedThenPut(notArray), E_INVALIDARG);
    VariantClear(&notArray);

    // The first class gives its lists as bare arrays.
    Ref<ISearchQuery> older = Query1();
    SAFEARRAY* array = nullptr;
    ASSERT_EQ(older->get_Collections(&array), S_OK);
    EXPECT_TRUE(Strings(array).empty());
    ASSERT_EQ(older->put_Collections(StringArray({u"A"})), S_OK);
    // The pointer can be used again because Strings destroyed the array it held before.
    ASSERT_EQ(older->get_Collections(&array), S_OK);
    EXPECT_EQ(Strings(array), std::vector<std::u16string>{u"A"});
}

// One execution fills the held reply, and the getters then read from it without asking again. The
// later part shows which puts take the reply away, and that a collection already handed out
// outlives it.
TEST_F(SearchQueries, TheHeldReplyAnswersTheReplyGetters)
{
    Tolvan::ResultPerformQueryWriter reply = Reply({"file:///a", "file:///b"}, 12);
    // INVALID_DATE is read back as 4 through get_ExceptionType, and the text given with it through
    // get_ExceptionContext.
    reply.QueryException(Tolvan::QueryException(Tolvan::QueryException::INVALID_DATE, "date:"));
    m_Fake.Answer(InstanceMessages::PerformQuery, FakeInstance::Result(reply));
    Ref<ISearchQuery2> query = Query2();
    ASSERT_EQ(query->put_Expression(Text(u"x")), S_OK);
    // Set before Execute because putting the offset clears the held reply.
    ASSERT_EQ(query->put_OffsetLocalGMT(60), S_OK);
    ASSERT_EQ(query->Execute(), S_OK);
    std::int32_t value = 0;
    ASSERT_EQ(query->get_TotalCount(&value), S_OK);
    EXPECT_EQ(value, 12);
    ASSERT_EQ(query->get_TotalCountFiltered(&value), S_OK);
    // Reply sets the filtered total to one less than the total, so 12 gives 11.
    EXPECT_EQ(value, 11);
    VARIANT_BOOL flag = VARIANT_FALSE;
    ASSERT_EQ(query->get_Filtered(&flag), S_OK);
    EXPECT_EQ(flag, VARIANT_TRUE);
    ASSERT_EQ(query->get_Optimized(&flag), S_OK);
    EXPECT_EQ(flag, VARIANT_TRUE);
    double time = 0;
    ASSERT_EQ(query->get_Time(&time), S_OK);
    EXPECT_EQ(time, 0.25);
    VARIANT terms;
    VariantInit(&terms);
    ASSERT_EQ(query->get_IgnoredTerms(&terms), S_OK);
    EXPECT_EQ(Strings(terms), (std::vector<std::u16string>{u"the", u"of"}));
    ASSERT_EQ(query->get_ExceptionType(&value), S_OK);
    EXPECT_EQ(value, 4);
    BSTR text = nullptr;
    ASSERT_EQ(query->get_ExceptionContext(&text), S_OK);
    EXPECT_EQ(Take(text), u"date:");
    ISearchResults2* results = nullptr;
    ASSERT_EQ(query->get_Results(&results), S_OK);
    // The Ref takes over the reference from the getter, which keeps the collection alive for the
    // checks at the end of the test.
    Ref<ISearchResults2> held(results);
    ASSERT_EQ(held->get_Count(&value), S_OK);
    // The collection counts the hits in the reply, here 2, and not the total of 12.
    EXPECT_EQ(value, 2);
    VARIANT item;
    VariantInit(&item);
    ASSERT_EQ(held->get_Item(2, &item), S_OK);
    Ref<ISearchResult2> second = TakeItem<ISearchResult2>(item);
    ASSERT_EQ(second->get_URI(&text), S_OK);
    EXPECT_EQ(Take(text), u"file:///b");
    // Dates in the client's zone.
    DATE date = 0;
    ASSERT_EQ(second->get_Date(&date), S_OK);
    // Entry stores date 0, which is day 25569 as a DATE. The offset of 60 minutes adds 1/24 of a
    // day.
    EXPECT_DOUBLE_EQ(date, 25569.0 + 1.0 / 24);
    // The same collection again, until the next execution.
    ASSERT_EQ(query->get_Results(&results), S_OK);
    EXPECT_EQ(results, held.Get());
    // The getter adds a reference on each call, even when it returns the same object, so this one
    // has to be given back.
    results->Release();

    // DoNotLog keeps the reply readable, Optimize does not.
    ASSERT_EQ(query->put_DoNotLog(VARIANT_TRUE), S_OK);
    EXPECT_EQ(query->get_TotalCount(&value), S_OK);
    // True is already the default, so the put clears the reply even when the value does not
    // change.
    ASSERT_EQ(query->put_Optimize(VARIANT_TRUE), S_OK);
    EXPECT_EQ(query->get_TotalCount(&value), E_FAIL);
    EXPECT_EQ(query->get_IgnoredTerms(&terms), E_FAIL);
    EXPECT_EQ(query->get_ExceptionContext(&text), E_FAIL);
    ASSERT_EQ(query->get_Results(&results), S_OK);
    // With the reply gone, this getter returns S_OK and a null pointer where the others return
    // E_FAIL. A client has to test the pointer as well as the result.
    EXPECT_EQ(results, nullptr);
    // A client that kept the collection keeps it.
    ASSERT_EQ(held->get_Count(&value), S_OK);
    EXPECT_EQ(value, 2);
}

// Goes through the ways an execution can fail, checking the result, the error information, what
// happens to Executed and the held reply, and whether the session is ended in the regular way.
TEST_F(SearchQueries, ExecutionsReportTheirFailures)
{
    Ref<ISearchQuery2> query = Query2();
    ASSERT_EQ(query->put_Expression(Text(u"x")), S_OK);
    m_Fake.Answer(InstanceMessages::PerformQuery, FakeInstance::Result(Reply({"file:///a"}, 1)));
    ASSERT_EQ(query->Execute(), S_OK);
    // The successful execution has left Executed true and a reply with a total of 1. The standing
    // answer is removed so that the fake goes back to its default once each single answer is used.
    m_Fake.ForgetAnswers(InstanceMessages::PerformQuery);

    struct Case {
        const char* name;
        FakeAnswer answer;
        HRESULT expected;
        // Null means that the exact text is not fixed; the loop then asks only that there is some
        // text.
        const char16_t* description;
    };
    // Shows how an error answer becomes a result: code 0 turns into E_UNEXPECTED and another code,
    // here 0x80070005, is returned as it is. A broken pipe gives E_FAIL with a text of the query's
    // own.
    const Case cases[] = {
        {"code 0", FakeInstance::Error(u"Something failed.", 0), E_UNEXPECTED, u"Something failed."},
        {"access", FakeInstance::Error(u"The access is denied.", static_cast<std::int32_t>(0x80070005)),
         static_cast<HRESULT>(0x80070005), u"The access is denied."},
        {"no text", FakeInstance::Error(u"", static_cast<std::int32_t>(0x80070005)), static_cast<HRESULT>(0x80070005),
         nullptr},
        {"pipe", FakeInstance::BreakPipe(), E_FAIL, u"Cannot execute the query."},
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(each.name);
        m_Fake.AnswerOnce(InstanceMessages::PerformQuery, each.answer);
        // Removes the error of the previous case, which could otherwise be taken for this one's.
        ClearErrorInfo();
        EXPECT_EQ(query->Execute(), each.expected);
        const ErrorRecord record = TakeErrorInfo();
        ASSERT_TRUE(record.present);
        if (each.description != nullptr)
            EXPECT_EQ(record.description, each.description);
        else
            EXPECT_FALSE(record.description.empty());
        // Clients find this fixed text as the source and not a class name, unlike the errors of
        // the search objects. The interface id below is what tells them where the error came from.
        EXPECT_EQ(record.source, u"unknown class");
        EXPECT_TRUE(record.guid == IID_ISearchQuery2);
        // A failed execution keeps Executed; the old reply is gone.
        EXPECT_TRUE(Executed(query));
    }
    std::int32_t count = 0;
    // Executed is still true, so the getter does not fail; it reports 0 instead of the earlier
    // total of 1. After a failed Execute a client must go by the result of Execute, because the
    // getters look like those of a search without hits.
    EXPECT_EQ(query->get_TotalCount(&count), S_OK);
    EXPECT_EQ(count, 0);

    // The pipe of a failed execution is let go without code 2002. The
    // count starts once every earlier session has ended: the first
    // execution's 2002 may still be on its way.
    ASSERT_TRUE(m_Fake.WaitForSessionsEnded());
    m_Fake.ClearRequests();
    m_Fake.AnswerOnce(InstanceMessages::PerformQuery, FakeInstance::Error(u"no", 0));
    EXPECT_EQ(query->Execute(), E_UNEXPECTED);
    ASSERT_TRUE(m_Fake.WaitForSessionsEnded());
    EXPECT_EQ(m_Fake.RequestCount(InstanceMessages::END_OF_CONVERSATION), 0u);
    // A successful one ends its session.
    EXPECT_EQ(query->Execute(), S_OK);
    EXPECT_TRUE(m_Fake.WaitForRequests(InstanceMessages::END_OF_CONVERSATION, 1));

    // A hit whose address is no URI: E_INVALIDARG with its text, Executed
    // as it was.
    ASSERT_EQ(query->put_Expression(Text(u"y")), S_OK);
    // The put has cleared Executed, so the check after the failure can show that such an execution
    // does not set it.
    EXPECT_FALSE(Executed(query));
    // The answer itself arrives in good order. It is the address of the hit that cannot be parsed,
    // because its square bracket is never closed.
    m_Fake.AnswerOnce(InstanceMessages::PerformQuery, FakeInstance::Result(Reply({"http://[broken"}, 1)));
    ClearErrorInfo();
    EXPECT_EQ(query->Execute(), E_INVALIDARG);
    EXPECT_FALSE(Executed(query));
    EXPECT_FALSE(TakeErrorInfo().description.empty());

    // No instance: E_FAIL, "Cannot execute the query.".
    m_Fake.Stop();
    // The query was connected and has executed before. Each execution opens a pipe of its own, so
    // a stopped instance is noticed here.
    EXPECT_EQ(query->Execute(), E_FAIL);
    EXPECT_EQ(TakeErrorInfo().description, u"Cannot execute the query.");
}

TEST_F(SearchQueries, TheDocumentCountHoldsTheTotalAlone)
{
    // Built by hand because the Reply helper would add further values such as the filtered total,
    // and this reply should carry only the count.
    Tolvan::ResultPerformQueryWriter count;
    count.ExecuteDocumentCount(true);
    count.TotalResults(42);
    m_Fake.Answer(InstanceMessages::PerformQuery, FakeInstance::Result(count));
    Ref<ISearchQuery2> query = Query2();
    ASSERT_EQ(query->put_Expression(Text(u"x")), S_OK);
    ASSERT_EQ(query->ExecuteDocumentCount(), S_OK);
    std::int32_t value = 0;
    ASSERT_EQ(query->get_TotalCount(&value), S_OK);
    EXPECT_EQ(value, 42);
    ASSERT_EQ(query->get_TotalCountFiltered(&value), S_OK);
    // The count reply has no filtered total, so the getter gives 0 and not a copy of the 42.
    EXPECT_EQ(value, 0);
    ASSERT_EQ(query->get_ExceptionType(&value), S_OK);
    // The type reads as 1 when the reply carries no exception, so clients must not test it against
    // 0.
    EXPECT_EQ(value, 1);
    ISearchResults2* results = nullptr;
    ASSERT_EQ(query->get_Results(&results), S_OK);
    // A count still counts as a held reply: the results are an empty collection, where a query
    // that was never executed gives a null pointer.
    ASSERT_NE(results, nullptr);
    Ref<ISearchResults2> held(results);
    ASSERT_EQ(held->get_Count(&value), S_OK);
    EXPECT_EQ(value, 0);
}

// Corrections come from one of two places: an executed query takes them from its held reply, and
// any other asks the instance with code 1008. The two answers carry different texts, so each check
// can tell which source was used.
TEST_F(SearchQueries, CorrectionsFromTheReplyOrFromCode1008)
{
    Tolvan::WordCorrectionList words;
    Tolvan::WordCorrectionPtr word(new Tolvan::WordCorrection(u"pyton", u"python"));
    word->SetSecondValue(6);
    words.push_back(word);
    Tolvan::ResultPerformQueryWriter reply = Reply({}, 0);
    reply.AddQueryCorrection(Tolvan::QueryCorrection(u"python", words));
    Tolvan::ResultDidYouMeanWriter didYouMean;
    didYouMean.AddQueryCorrection(Tolvan::QueryCorrection(u"from 1008", {}));
    didYouMean.AddQueryCorrection(Tolvan::QueryCorrection(u"second", {}));
    m_Fake.Answer(InstanceMessages::PerformQuery, FakeInstance::Result(reply));
    m_Fake.Answer(InstanceMessages::DidYouMean, FakeInstance::Result(didYouMean));
    // Reads the corrected query of item 1, the first in the collection, which is enough to tell
    // the two sources apart.
    const auto firstCorrection = [](IQueryCorrections* corrections) {
        VARIANT item;
        VariantInit(&item);
        EXPECT_EQ(corrections->get_Item(1, &item), S_OK);
        Ref<IQueryCorrection> correction = TakeItem<IQueryCorrection>(item);
        BSTR text = nullptr;
        correction->get_CorrectedQuery(&text);
        return Take(text);
    };

    Ref<ISearchQuery2> query = Query2();
    ASSERT_EQ(query->put_Expression(Text(u"pyton")), S_OK);
    ASSERT_EQ(query->put_UseWildcards(VARIANT_TRUE), S_OK);
    // Not executed: code 1008.
    IQueryCorrections* corrections = nullptr;
    EXPECT_EQ(query->get_QueryCorrections(nullptr), E_POINTER);
    ASSERT_EQ(query->get_QueryCorrections(&corrections), S_OK);
    // Kept to the end of the test, so the pointer comparison further down is made against an
    // object that is still alive.
    Ref<IQueryCorrections> asked(corrections);
    EXPECT_EQ(firstCorrection(asked.Get()), u"from 1008");
    // Not const, because it is filled again for the first class at the end of the test.
    auto sent = m_Fake.Requests(InstanceMessages::DidYouMean);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].Record<Tolvan::RequestDidYouMean>().Expression(), u"pyton");
    EXPECT_TRUE(sent[0].Record<Tolvan::RequestDidYouMean>().UseWildcards());

    // Executed: no pipe; the collection held is given again.
    ASSERT_EQ(query->Execute(), S_OK);
    ASSERT_TRUE(m_Fake.WaitForSessionsEnded());
    const std::size_t sessions = m_Fake.Sessions().size();
    ASSERT_EQ(query->get_QueryCorrections(&corrections), S_OK);
    // Here the collection fetched earlier wins over the corrections in the new reply, so the query
    // goes on giving "from 1008" and not "python".
    EXPECT_EQ(corrections, asked.Get());
    corrections->Release();
    EXPECT_EQ(m_Fake.Sessions().size(), sessions);

    // A new query, executed first: the reply's corrections, no pipe.
    Ref<ISearchQuery2> fresh = Query2();
    ASSERT_EQ(fresh->put_Expression(Text(u"pyton")), S_OK);
    ASSERT_EQ(fresh->Execute(), S_OK);
    // Lets the sessions of the creation and of the execution finish, so that the count changes
    // only if the getter opens one.
    ASSERT_TRUE(m_Fake.WaitForSessionsEnded());
    const std::size_t before = m_Fake.Sessions().size();
    ASSERT_EQ(fresh->get_QueryCorrections(&corrections), S_OK);
    Ref<IQueryCorrections> fromReply(corrections);
    EXPECT_EQ(firstCorrection(fromReply.Get()), u"python");
    EXPECT_EQ(m_Fake.Sessions().size(), before);

    // The first class asks without wildcards.
    Ref<ISearchQuery> older = Query1();
    ASSERT_EQ(older->put_Expression(Text(u"pyton")), S_OK);
    // This query was not executed, so the getter asks with code 1008 and the request can be
    // inspected.
    ASSERT_EQ(older->get_QueryCorrections(&corrections), S_OK);
    corrections->Release();
    sent = m_Fake.Requests(InstanceMessages::DidYouMean);
    EXPECT_FALSE(sent.back().Record<Tolvan::RequestDidYouMean>().UseWildcards());
}

// Parse and get_ExpandedQuery each send the current expression in a request of their own. Neither
// needs an execution first, and the expansion also needs a physical index.
TEST_F(SearchQueries, ParseAndExpandAskTheInstance)
{
    Tolvan::ResultParseQueryWriter parsed;
    parsed.MandatoryTerms({u"python"});
    parsed.QueryException(true);
    m_Fake.Answer(InstanceMessages::ParsedQuery, FakeInstance::Result(parsed));
    Tolvan::ResultExpandedQuery expanded;
    expanded.ExpandedQuery(u"python OR pythons");
    m_Fake.Answer(InstanceMessages::ExpandedQuery, FakeInstance::Result(expanded));

    Ref<ISearchQuery2> query = Query2();
    ISearchParsedQuery* result = nullptr;
    // No expression has been put yet, and both calls refuse that with E_INVALIDARG.
    EXPECT_EQ(query->Parse(&result), E_INVALIDARG);
    BSTR text = nullptr;
    EXPECT_EQ(query->get_ExpandedQuery(&text), E_INVALIDARG);
    ASSERT_EQ(query->put_Expression(Text(u"+python")), S_OK);
    // No physical index: refused without a pipe.
    ASSERT_TRUE(m_Fake.WaitForSessionsEnded());
    const std::size_t sessions = m_Fake.Sessions().size();
    // The expression is there now, so the missing physical index is the only reason left for the
    // refusal.
    EXPECT_EQ(query->get_ExpandedQuery(&text), E_INVALIDARG);
    EXPECT_EQ(m_Fake.Sessions().size(), sessions);

    EXPECT_EQ(query->Parse(nullptr), E_POINTER);
    ASSERT_EQ(query->Parse(&result), S_OK);
    Ref<ISearchParsedQuery> held(result);
    VARIANT_BOOL exception = VARIANT_FALSE;
    ASSERT_EQ(held->get_QueryException(&exception), S_OK);
    EXPECT_EQ(exception, VARIANT_TRUE);
    SAFEARRAY* terms = nullptr;
    ASSERT_EQ(held->get_MandatoryTerms(&terms), S_OK);
    // Strings destroys the array that the getter handed out.
    EXPECT_EQ(Strings(terms), std::vector<std::u16string>{u"python"});
    EXPECT_EQ(m_Fake.Requests(InstanceMessages::ParsedQuery).back().Record<Tolvan::RequestParseQuery>().Expression(),
              u"+python");

    ASSERT_EQ(query->put_PhysicalIndexID(3), S_OK);
    ASSERT_EQ(query->get_ExpandedQuery(&text), S_OK);
    EXPECT_EQ(Take(text), u"python OR pythons");
    const auto request = m_Fake.Requests(InstanceMessages::ExpandedQuery).back().Record<Tolvan::RequestExpandedQuery>();
    EXPECT_EQ(request.Expression(), u"+python");
    // The expansion goes to the index set just above; it depends on the index because the instance
    // is asked about that one alone.
    EXPECT_EQ(request.PhysicalIndexID(), 3);
    // Executed is neither needed nor changed.
    EXPECT_FALSE(Executed(query));
    // A pipe failure there: E_UNEXPECTED, no error information.
    m_Fake.BreakOn(InstanceMessages::ParsedQuery);
    ClearErrorInfo();
    // Execute reports a broken pipe as E_FAIL with a text. Parse gives E_UNEXPECTED and leaves no
    // text, so a caller has just the code to go by.
    EXPECT_EQ(query->Parse(&result), E_UNEXPECTED);
    EXPECT_FALSE(TakeErrorInfo().present);
    ASSERT_TRUE(m_Fake.WaitForSessionsEnded());
    EXPECT_EQ(m_Fake.MalformedCount(), 0u);
}

// The limit is asked for once when a query of the second class is created, and the getter returns
// what was learned then. Without a connection the value is 1000.
TEST_F(SearchQueries, TheSecondClassReadsTheInstancesLimit)
{
    // The answer is a bare 32-bit number and not a result record, so it is sent by a function that
    // writes to the reply directly.
    m_Fake.AnswerOnce(InstanceMessages::RetrieveMaximumResultsPerQuery, [](Tolvan::Testing::FakeReply& reply) {
        reply.Send(std::uint32_t(77));
    });
    Ref<ISearchQuery2> query = Query2();
    std::int32_t maximum = 0;
    ASSERT_EQ(query->get_MaximumResultsPerQuery(&maximum), S_OK);
    EXPECT_EQ(maximum, 77);
    // Creating the query and reading the property together cost one request, so the getter does
    // not ask again.
    EXPECT_EQ(m_Fake.RequestCount(InstanceMessages::RetrieveMaximumResultsPerQuery), 1u);
    ASSERT_EQ(Query2()->get_MaximumResultsPerQuery(&maximum), S_OK);
    // The answer of 77 was good for one request. This second query asks anew and gets 1000, which
    // shows that the limit belongs to the query and is not shared through the search object.
    EXPECT_EQ(maximum, 1000);
    // The first class does not ask.
    Query1();
    // Still the two requests of the two second-class queries above, so creating a query of the
    // first class added none.
    EXPECT_EQ(m_Fake.RequestCount(InstanceMessages::RetrieveMaximumResultsPerQuery), 2u);

    // Unconnected: CreateQuery works, the limit stays 1000, and the
    // query's requests fail as pipe failures.
    Ref<ISearch2> unconnected = CreateSearch2();
    ISearchQuery2* made = nullptr;
    EXPECT_EQ(unconnected->CreateQuery(nullptr), E_INVALIDARG);
    ASSERT_EQ(unconnected->CreateQuery(&made), S_OK);
    Ref<ISearchQuery2> alone(made);
    // The creation succeeds although the limit could not be asked for, and this getter does not
    // report that either.
    ASSERT_EQ(alone->get_MaximumResultsPerQuery(&maximum), S_OK);
    EXPECT_EQ(maximum, 1000);
    ASSERT_EQ(alone->put_Expression(Text(u"x")), S_OK);
    EXPECT_EQ(alone->Execute(), E_FAIL);
    EXPECT_EQ(TakeErrorInfo().description, u"Cannot execute the query.");
    ISearchParsedQuery* parsed = nullptr;
    // The same missing connection gives E_FAIL from Execute and E_UNEXPECTED from Parse, just as a
    // broken pipe does.
    EXPECT_EQ(alone->Parse(&parsed), E_UNEXPECTED);
    Ref<ISearch> first = CreateSearch1();
    ISearchQuery* older = nullptr;
    EXPECT_EQ(first->CreateQuery(nullptr), E_INVALIDARG);
    ASSERT_EQ(first->CreateQuery(&older), S_OK);
    // This pointer was not put into a Ref, so its reference has to be released by hand.
    older->Release();
}

} // namespace SearchQueryTest
} // namespace KytoSearch::Testing
