// The two search objects against the fake instance: unique ids read back,
// the single-result load, the document load with its wildcard question,
// collection descriptions, the wildcard question, and what needs no
// connection.

#include "SearchTestSupport.h"

#include "COMSearch.h"
#include "UniqueID.h"

#include "FakeInstance.h"

#include <InstanceHelper/CollectionResults.h>
#include <InstanceHelper/DocumentRecords.h>
#include <InstanceHelper/QueryAnalysisRequests.h>
#include <InstanceHelper/QueryAnalysisResults.h>

#include <Platform/ComHGlobal.h>

#include <VorskTestSupport.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace KytoSearch::Testing {
namespace SearchObjectsTest {

using namespace Platform;
using Tolvan::InstanceMessages;
using Tolvan::Testing::FakeInstance;

// Runs ReadUniqueID over a table of texts. The first three numbers are required and the fourth may
// be missing, in which case it is 0. Numbers may be parted by a dot, a comma or a blank, with
// blanks and a plus sign allowed before a number. Text after the fourth number is ignored.
TEST(UniqueIDs, AreReadAsFourNumbers)
{
    // The four numbers count only in rows whose read flag is true; in refused rows the zeros are
    // fillers that the loop does not compare.
    struct Case {
        const char16_t* text;
        bool read;
        std::uint16_t physical, mirror, slice;
        std::uint32_t document;
    };
    // An unreadable fourth number and one that is too large are treated differently: "1.0.2.x"
    // reads as document 0, while "1.0.2.4294967296" is refused, because 4294967295 is the largest
    // 32-bit value. The first three stop at 65535, so 65536 and 70000 are refused rather than cut
    // to 16 bits. Two separators in a row, as in "1..0.2", leave the second number without digits
    // and refuse the text.
    const Case cases[] = {
        {u"1.0.2.345", true, 1, 0, 2, 345},
        {u"1 0 2 345", true, 1, 0, 2, 345},
        {u"1,0,2,345", true, 1, 0, 2, 345},
        {u" 1. 0.\t2.+345", true, 1, 0, 2, 345},
        {u"1.0.2", true, 1, 0, 2, 0},
        {u"1.0.2.", true, 1, 0, 2, 0},
        {u"1.0.2.x", true, 1, 0, 2, 0},
        {u"65535.65535.65535.4294967295", true, 65535, 65535, 65535, 4294967295u},
        {u"3.1.1.10 trailing", true, 3, 1, 1, 10},
        {u"a1.0.2.345", false, 0, 0, 0, 0},
        {u"1..0.2", false, 0, 0, 0, 0},
        {u"1.0", false, 0, 0, 0, 0},
        {u"", false, 0, 0, 0, 0},
        {u"-1.0.2.3", false, 0, 0, 0, 0},
        {u"65536.0.2.3", false, 0, 0, 0, 0},
        {u"1.70000.2.3", false, 0, 0, 0, 0},
        {u"1.0.2.4294967296", false, 0, 0, 0, 0},
        {u"1.0.99999999999999999999999", false, 0, 0, 0, 0},
    };
    for (const Case& each : cases) {
        // Puts the row's text into a failure message, since the assertions below are shared by the
        // whole table.
        SCOPED_TRACE(Utf8(each.text));
        Tolvan::DocumentAddress address;
        ASSERT_EQ(ReadUniqueID(each.text, address), each.read);
        // For a refused text just the return value is fixed here; what the address holds
        // afterwards is left open, so callers must not read it.
        if (!each.read)
            continue;
        EXPECT_EQ(address.GetPhysicalIndexID(), each.physical);
        EXPECT_EQ(address.GetMirrorID(), each.mirror);
        EXPECT_EQ(address.GetSliceID(), each.slice);
        EXPECT_EQ(address.GetDocumentID(), each.document);
    }
}

Tolvan::IndexedDocumentPtr Record(std::uint32_t id)
{
    Tolvan::IndexedDocumentPtr record(new Tolvan::IndexedDocument(id));
    record->SetURI("file:///docs/" + std::to_string(id) + ".txt");
    record->SetTitle(u"Document");
    record->SetPhysicalID(1);
    record->SetMirrorID(0);
    record->SetSliceID(2);
    // 3600 seconds are one hour, or 1/24 of a day. As a DATE that is 25569.0 + 1.0 / 24, because
    // day 25569 is 1 January 1970. The date checks below build on this value.
    record->SetDate(Vorsk::DateTime(3600));
    return record;
}

// Gives each test one connected object of either class on the same fake instance, with the request
// log and the error information emptied of what connecting left behind.
class SearchObjects : public testing::Test {
protected:
    void SetUp() override
    {
        m_Search = CreateSearch2();
        m_First = CreateSearch1();
        ASSERT_EQ(m_Search->Connect(Text(u"localhost"), Text(u"Fake"), VARIANT_FALSE, Text(u"")), S_OK);
        ASSERT_EQ(m_First->Connect(Text(u"localhost"), Text(u"Fake"), VARIANT_FALSE, Text(u"")), S_OK);
        // Each of the two Connect calls ends its conversation with a request that the fake may
        // record a little later. Clearing the log before both have arrived would let a late one
        // slip into the test's own counts.
        ASSERT_TRUE(m_Fake.WaitForRequests(InstanceMessages::END_OF_CONVERSATION, 2));
        m_Fake.ClearRequests();
        ClearErrorInfo();
    }

    // Declared before the two search objects, so it is destroyed after them and the instance still
    // exists while they are released.
    FakeInstance m_Fake;
    Ref<ISearch2> m_Search;
    Ref<ISearch> m_First;
};

TEST_F(SearchObjects, TheSingleResultLoadReadsItsIdsAndZeroesTheQuerysValues)
{
    Tolvan::ResultLoadDocumentWriter reply;
    reply.Document(Tolvan::IndexedDocumentConstPtr(Record(345)));
    // This answer stays in place for every load in the test, until an AnswerOnce below goes before
    // it for a single request.
    m_Fake.Answer(InstanceMessages::LoadDocument, FakeInstance::Result(reply));
    for (const char16_t* id : {u"1.0.2.345", u"1 0 2 345", u"1,0,2,345"}) {
        SCOPED_TRACE(Utf8(id));
        Ref<ISearchResult> result;
        ASSERT_EQ(m_First->LoadResult(Text(id), result.Out()), S_OK);
        BSTR text = nullptr;
        ASSERT_EQ(result->get_UniqueID(&text), S_OK);
        // The id is put together from the document's four numbers and not kept from the caller's
        // text, so blanks and commas come back as dots.
        EXPECT_EQ(Take(text), u"1.0.2.345");
        // Starts at a value the getter must overwrite. With 0 here, a getter that returned S_OK
        // without writing would pass unnoticed; the score below starts at -1 for the same reason.
        std::int32_t weight = -1;
        ASSERT_EQ(result->get_Weight(&weight), S_OK);
        EXPECT_EQ(weight, 0);
        float score = -1;
        ASSERT_EQ(result->get_Score(&score), S_OK);
        EXPECT_EQ(score, 0);
        // An offset of 0: the stored date as it is.
        DATE date = 0;
        ASSERT_EQ(result->get_Date(&date), S_OK);
        EXPECT_DOUBLE_EQ(date, 25569.0 + 1.0 / 24);
    }
    const auto sent = m_Fake.Requests(InstanceMessages::LoadDocument);
    // One request for each spelling of the id. They must be byte for byte alike, so the separators
    // leave no trace in what is sent.
    ASSERT_EQ(sent.size(), 3u);
    Tolvan::RequestLoadDocument expected;
    expected.SetPhysicalIndexID(1);
    expected.SetMirrorID(0);
    expected.SetSliceID(2);
    expected.SetDocumentID(345);
    // The cast picks the encoding of the DocumentAddress base, so the bytes on the pipe are
    // compared with those of the bare address.
    for (const auto& request : sent)
        EXPECT_EQ(request.bytes, Vorsk::Testing::Encode(static_cast<const Tolvan::DocumentAddress&>(expected)));
    // Three numbers: document 0.
    Ref<ISearchResult> result;
    ASSERT_EQ(m_First->LoadResult(Text(u"1.0.2"), result.Out()), S_OK);
    // Only the request is looked at here: the fake still answers with document 345, and the load
    // succeeds although document 0 was asked for.
    EXPECT_EQ(m_Fake.Requests(InstanceMessages::LoadDocument).back().Record<Tolvan::RequestLoadDocument>().GetDocumentID(),
              0u);

    // No pipe for ids that do not read, nor for the argument checks.
    const std::size_t before = m_Fake.Sessions().size();
    // An id that does not read gives E_INVALIDARG, while a null id or a null output gives
    // E_POINTER.
    EXPECT_EQ(m_First->LoadResult(Text(u"x1.0.2.3"), result.Out()), E_INVALIDARG);
    EXPECT_EQ(m_First->LoadResult(nullptr, result.Out()), E_POINTER);
    EXPECT_EQ(m_First->LoadResult(Text(u"1.0.2.3"), nullptr), E_POINTER);
    EXPECT_EQ(m_Fake.Sessions().size(), before);

    // The instance's refusal: E_FAIL with its text.
    m_Fake.AnswerOnce(InstanceMessages::LoadDocument,
                      FakeInstance::Error(u"The requested document does not exist.", static_cast<std::int32_t>(0x80004005)));
    // The code in the answer, 0x80004005, is the value of E_FAIL. The text reaches the caller
    // through the thread's COM error information, not through the return value.
    EXPECT_EQ(m_First->LoadResult(Text(u"1.0.2.9"), result.Out()), E_FAIL);
    const ErrorRecord record = TakeErrorInfo();
    EXPECT_EQ(record.description, u"The requested document does not exist.");
    EXPECT_EQ(record.source, u"KytoSearch.Search.3.0");
    // Not connected: message 2.
    Ref<ISearch> unconnected = CreateSearch1();
    // The id is well formed, so it is the missing connection that makes this call fail.
    EXPECT_EQ(unconnected->LoadResult(Text(u"1.0.2.3"), result.Out()), E_FAIL);
    EXPECT_EQ(TakeErrorInfo().description, u"The connection is not initialized.");
}

// LoadResult on the second class is a fixed refusal that depends neither on the connection nor on
// the arguments, so the loop expects the same from an unconnected and a connected object.
TEST_F(SearchObjects, TheSecondClassHasNoSingleResultLoad)
{
    Ref<ISearch2> unconnected = CreateSearch2();
    Ref<ISearchResult> result;
    for (ISearch2* search : {unconnected.Get(), m_Search.Get()}) {
        EXPECT_EQ(search->LoadResult(Text(u"1.0.2.3"), result.Out()), E_NOTIMPL);
        const ErrorRecord record = TakeErrorInfo();
        EXPECT_EQ(record.description, u"The call to LoadResult is obsolete.  Use LoadDocument instead.");
        EXPECT_EQ(record.source, u"KytoSearch.Search2.3.0");
        // The refusal comes before the argument checks: two null pointers still give E_NOTIMPL,
        // where the first class answers E_POINTER.
        EXPECT_EQ(search->LoadResult(nullptr, nullptr), E_NOTIMPL);
    }
    EXPECT_EQ(m_Fake.RequestCount(InstanceMessages::LoadDocument), 0u);
}

// LoadDocument makes two exchanges: it asks whether the physical index supports wildcards, then
// sends the load with that answer in its UseWildcards field. The test follows both requests, then
// the cases where either one fails.
TEST_F(SearchObjects, TheDocumentLoadAsksAboutWildcardsFirst)
{
    Tolvan::ResultWildcardsSupported wildcards;
    wildcards.SetWildcardsSupported(true);
    m_Fake.Answer(InstanceMessages::WildcardsSupported, FakeInstance::Result(wildcards));
    Tolvan::ResultLoadDocumentAndHighlights reply;
    reply.Document().SetDocument(Tolvan::IndexedDocumentConstPtr(Record(345)));
    m_Fake.Answer(InstanceMessages::LoadDocumentAndHighlights, FakeInstance::Result(reply));
    for (const char16_t* id : {u"1.0.2.345", u"1 0 2 345", u"1,0,2,345"}) {
        Ref<ISearchDocument> document;
        ASSERT_EQ(m_Search->LoadDocument(Text(id), Text(u"sorting"), 60, document.Out()), S_OK) << Utf8(id);
        BSTR text = nullptr;
        ASSERT_EQ(document->get_UniqueID(&text), S_OK);
        EXPECT_EQ(Take(text), u"1.0.2.345");
        DATE date = 0;
        ASSERT_EQ(document->get_Date(&date), S_OK);
        // The third argument of LoadDocument is an offset in minutes that is added to the stored
        // date: one hour stored and 60 minutes of offset make 2/24 of a day.
        EXPECT_DOUBLE_EQ(date, 25569.0 + 2.0 / 24);
    }
    const auto asked = m_Fake.Requests(InstanceMessages::WildcardsSupported);
    const auto loaded = m_Fake.Requests(InstanceMessages::LoadDocumentAndHighlights);
    ASSERT_EQ(asked.size(), 3u);
    ASSERT_EQ(loaded.size(), 3u);
    Tolvan::RequestLoadDocumentAndHighlights expected;
    expected.SetPhysicalIndexID(1);
    expected.SetMirrorID(0);
    expected.SetSliceID(2);
    expected.SetDocumentID(345);
    expected.SetExpression(u"sorting");
    expected.SetUseWildcards(true);
    for (std::size_t i = 0; i < 3; ++i) {
        // The question is put for the first number of the id, here 1, because wildcard support
        // belongs to a physical index and not to a document.
        EXPECT_EQ(asked[i].Record<Tolvan::RequestWildcardsSupported>().PhysicalIndexID(), 1);
        EXPECT_EQ(loaded[i].bytes, Vorsk::Testing::Encode(expected));
        // Two pipes: the question's and the load's.
        EXPECT_NE(asked[i].session, loaded[i].session);
    }

    // The question fails: the load goes on without wildcards.
    m_Fake.AnswerOnce(InstanceMessages::WildcardsSupported, FakeInstance::Error(u"no such index", 0));
    Ref<ISearchDocument> document;
    ASSERT_EQ(m_Search->LoadDocument(Text(u"1.0.2.345"), Text(u"x"), 0, document.Out()), S_OK);
    EXPECT_FALSE(m_Fake.Requests(InstanceMessages::LoadDocumentAndHighlights)
                     .back()
                     .Record<Tolvan::RequestLoadDocumentAndHighlights>()
                     .GetUseWildcards());
    // The failed question must not leave its error behind either, or a client would find error
    // information after a call that returned S_OK.
    EXPECT_FALSE(TakeErrorInfo().present);

    // An error answer, and an answer without a document and without an error.
    m_Fake.AnswerOnce(InstanceMessages::LoadDocumentAndHighlights,
                      FakeInstance::Error(u"The requested document does not exist.", static_cast<std::int32_t>(0x80004005)));
    EXPECT_EQ(m_Search->LoadDocument(Text(u"1.0.2.345"), Text(u"x"), 0, document.Out()), E_FAIL);
    // The Ref held the document of the previous load, so this shows that a failed load does not
    // leave the old one in the caller's hands.
    EXPECT_EQ(document.Get(), nullptr);
    EXPECT_EQ(TakeErrorInfo().description, u"The requested document does not exist.");
    m_Fake.AnswerOnce(InstanceMessages::LoadDocumentAndHighlights, FakeInstance::Default());
    EXPECT_EQ(m_Search->LoadDocument(Text(u"1.0.2.345"), Text(u"x"), 0, document.Out()), E_FAIL);
    EXPECT_EQ(document.Get(), nullptr);
    const ErrorRecord record = TakeErrorInfo();
    // The answer carried no error this time, so this text comes from the search object itself. It
    // matches the instance's wording, and a client sees the same failure either way.
    EXPECT_EQ(record.description, u"The requested document does not exist.");
    EXPECT_EQ(record.source, u"KytoSearch.Search2.3.0");

    // Arguments and the connection.
    EXPECT_EQ(m_Search->LoadDocument(Text(u"q1.0.2.345"), Text(u"x"), 0, document.Out()), E_INVALIDARG);
    EXPECT_EQ(m_Search->LoadDocument(nullptr, Text(u"x"), 0, document.Out()), E_POINTER);
    EXPECT_EQ(m_Search->LoadDocument(Text(u"1.0.2.3"), nullptr, 0, document.Out()), E_POINTER);
    EXPECT_EQ(m_Search->LoadDocument(Text(u"1.0.2.3"), Text(u"x"), 0, nullptr), E_POINTER);
    Ref<ISearch2> unconnected = CreateSearch2();
    EXPECT_EQ(unconnected->LoadDocument(Text(u"1.0.2.3"), Text(u"x"), 0, document.Out()), E_FAIL);
    EXPECT_EQ(TakeErrorInfo().description, u"The connection is not initialized.");
    // Holds VARIANT_TRUE beforehand; the failing calls are checked by their return value alone.
    VARIANT_BOOL supported = VARIANT_TRUE;
    EXPECT_EQ(unconnected->WildcardsSupported(1, &supported), E_FAIL);
    EXPECT_EQ(m_Search->WildcardsSupported(1, nullptr), E_POINTER);
    ASSERT_EQ(m_Search->WildcardsSupported(0x10003, &supported), S_OK);
    EXPECT_EQ(supported, VARIANT_TRUE);
    // The index number is cut to its low 16 bits before it is sent: 0x10003 becomes 3. The method
    // does not refuse a value that is too large.
    EXPECT_EQ(m_Fake.Requests(InstanceMessages::WildcardsSupported).back().Record<Tolvan::RequestWildcardsSupported>()
                  .PhysicalIndexID(),
              3);

    // The document writes its HTML version through a highlighter of its
    // search object: nothing without an output, the highlighter's failure
    // for a document that is gone.
    ASSERT_EQ(m_Search->LoadDocument(Text(u"1.0.2.345"), Text(u"x"), 0, document.Out()), S_OK);
    // Taken after the load, whose own two sessions would otherwise be counted against
    // WriteHTMLVersion.
    const std::size_t sessions = m_Fake.Sessions().size();
    EXPECT_EQ(document->WriteHTMLVersion(nullptr), E_POINTER);
    EXPECT_EQ(m_Fake.Sessions().size(), sessions);
    m_Fake.AnswerOnce(InstanceMessages::HighlightQueryInDocument,
                      FakeInstance::Error(u"The requested document does not exist.", static_cast<std::int32_t>(0x8004021E)));
    IStream* stream = nullptr;
    // With a null handle and true for the second argument, the stream allocates its own memory and
    // frees it on the last Release, so the Release below is the whole cleanup.
    ASSERT_EQ(CreateStreamOnHGlobal(nullptr, true, &stream), S_OK);
    // The instance's code is handed through unchanged, here 0x8004021E, and not turned into E_FAIL
    // as a failed document load is.
    EXPECT_EQ(document->WriteHTMLVersion(stream), static_cast<HRESULT>(0x8004021E));
    EXPECT_EQ(TakeErrorInfo().description, u"The requested document does not exist.");
    stream->Release();
    EXPECT_EQ(m_Fake.Requests(InstanceMessages::HighlightQueryInDocument).back().Record<
                  Tolvan::RequestHighlightQueryInDocument>().GetQuery(),
              u"");
}

TEST_F(SearchObjects, CollectionDescriptionsInTheReplysOrder)
{
    // None allowed.
    Ref<ISearchCollections> none;
    // No answer has been set yet. The fake's default leads to a collection with no entries, not to
    // an error and not to a null pointer.
    ASSERT_EQ(m_Search->get_Collections(none.Out()), S_OK);
    std::int32_t count = -1;
    ASSERT_EQ(none->get_Count(&count), S_OK);
    EXPECT_EQ(count, 0);
    VARIANT item;
    VariantInit(&item);
    // Items are numbered from 1, so even the first number is out of range in an empty collection.
    EXPECT_EQ(none->get_Item(1, &item), E_FAIL);

    Tolvan::ResultEnumCollectionsDescription reply;
    reply.AddCollectionDescription(u"Pages", u"Python pages", 2, 3);
    reply.AddCollectionDescription(u"Licences", u"The licence texts", 9, 3);
    reply.AddCollectionDescription(u"Licences", u"An older one", 1, 1);
    m_Fake.Answer(InstanceMessages::EnumCollectionsDescriptions, FakeInstance::Result(reply));
    Ref<ISearchCollections> collections;
    ASSERT_EQ(m_Search->get_Collections(collections.Out()), S_OK);
    ASSERT_EQ(collections->get_Count(&count), S_OK);
    ASSERT_EQ(count, 3);
    for (std::int32_t bad : {0, -1, 4})
        EXPECT_EQ(collections->get_Item(bad, &item), E_FAIL) << bad;
    struct Expected {
        const char16_t* name;
        const char16_t* description;
        std::int32_t id;
        std::int32_t physical;
    };
    // The entries come back with the last one added first: Pages, Licences 9 and Licences 1 were
    // added, and Licences 1, Licences 9 and Pages are read. Both entries named Licences stay, so a
    // name does not identify a collection; the id does.
    const Expected expected[] = {
        {u"Licences", u"An older one", 1, 1}, {u"Licences", u"The licence texts", 9, 3}, {u"Pages", u"Python pages", 2, 3}};
    for (std::int32_t i = 0; i < 3; ++i) {
        ASSERT_EQ(collections->get_Item(i + 1, &item), S_OK);
        Ref<ISearchCollection2> each = TakeItem<ISearchCollection2>(item);
        ASSERT_TRUE(each);
        BSTR text = nullptr;
        ASSERT_EQ(each->get_Name(&text), S_OK);
        EXPECT_EQ(Take(text), expected[i].name);
        ASSERT_EQ(each->get_Description(&text), S_OK);
        EXPECT_EQ(Take(text), expected[i].description);
        std::int32_t number = 0;
        ASSERT_EQ(each->get_ID(&number), S_OK);
        EXPECT_EQ(number, expected[i].id);
        ASSERT_EQ(each->get_PhysicalIndexID(&number), S_OK);
        EXPECT_EQ(number, expected[i].physical);
    }
    ASSERT_EQ(collections->get_Item(3, &item), S_OK);
    Ref<ISearchCollection2> last = TakeItem<ISearchCollection2>(item);
    ASSERT_EQ(collections->get_Item(3, &item), S_OK);
    // A repeated read gives the same object, not a fresh copy. The Ref from the first read is
    // still held, so equal pointers cannot come from memory that was freed and used again.
    EXPECT_EQ(TakeItem<ISearchCollection2>(item).Get(), last.Get());

    // The first class: names and descriptions.
    Ref<ISearchCollections> older;
    ASSERT_EQ(m_First->get_Collections(older.Out()), S_OK);
    ASSERT_EQ(older->get_Item(1, &item), S_OK);
    Ref<ISearchCollection> first = TakeItem<ISearchCollection>(item);
    ASSERT_TRUE(first);
    BSTR text = nullptr;
    ASSERT_EQ(first->get_Name(&text), S_OK);
    EXPECT_EQ(Take(text), u"Licences");
    EXPECT_FALSE(TakeItem<ISearchCollection2>(item));

    EXPECT_EQ(m_Search->get_Collections(nullptr), E_POINTER);
    EXPECT_EQ(CreateSearch2()->get_Collections(collections.Out()), E_FAIL);
    EXPECT_EQ(TakeErrorInfo().description, u"The connection is not initialized.");
    m_Fake.AnswerOnce(InstanceMessages::EnumCollectionsDescriptions, FakeInstance::Error(u"refused", 0));
    // The code in the error answer is 0, yet the call fails with E_FAIL and keeps the instance's
    // text.
    EXPECT_EQ(m_Search->get_Collections(collections.Out()), E_FAIL);
    EXPECT_EQ(TakeErrorInfo().description, u"refused");
}

TEST_F(SearchObjects, WhatNeedsNoConnection)
{
    // Lets the sessions of the setup finish before the count is taken, so that none of them can be
    // mistaken for one opened below.
    ASSERT_TRUE(m_Fake.WaitForSessionsEnded());
    const std::size_t sessions = m_Fake.Sessions().size();
    Ref<ISearch2> unconnected = CreateSearch2();
    Ref<ISearchQuery2> query;
    EXPECT_EQ(unconnected->CreateQuery(query.Out()), S_OK);
    EXPECT_TRUE(query);
    // CreateQuery answers a null output with E_INVALIDARG, unlike the property getters, which use
    // E_POINTER. Both classes do so, and clients may depend on the difference.
    EXPECT_EQ(unconnected->CreateQuery(nullptr), E_INVALIDARG);
    Ref<IQueryHighlighter> first;
    Ref<IQueryHighlighter> second;
    EXPECT_EQ(unconnected->get_QueryHighlighter(first.Out()), S_OK);
    EXPECT_EQ(unconnected->get_QueryHighlighter(second.Out()), S_OK);
    // Each read of the property makes a new highlighter. Both are held at once, so different
    // addresses do prove two objects.
    EXPECT_NE(first.Get(), second.Get());
    EXPECT_EQ(unconnected->get_QueryHighlighter(nullptr), E_POINTER);
    // The highlighter of an unconnected object fails as a pipe failure.
    VARIANT_BOOL value = 0;
    EXPECT_EQ(first->get_UseStemming(&value), E_FAIL);
    Ref<ISearch> older = CreateSearch1();
    Ref<ISearchQuery> olderQuery;
    EXPECT_EQ(older->CreateQuery(olderQuery.Out()), S_OK);
    EXPECT_EQ(older->CreateQuery(nullptr), E_INVALIDARG);
    EXPECT_EQ(older->get_Collections(nullptr), E_POINTER);
    // Covers the whole test: neither creating the objects nor the failed getter of the highlighter
    // opened a session on the fake.
    EXPECT_EQ(m_Fake.Sessions().size(), sessions);
}

TEST_F(SearchObjects, ChildrenKeepTheirSearchObjectAlive)
{
    Ref<ISearchQuery2> query;
    ASSERT_EQ(m_Search->CreateQuery(query.Out()), S_OK);
    Ref<IQueryHighlighter> highlighter;
    ASSERT_EQ(m_Search->get_QueryHighlighter(highlighter.Out()), S_OK);
    // Drops the fixture's reference. From here the query and the highlighter must keep the search
    // object alive by references of their own.
    m_Search.Reset();
    // The query still reaches the instance through its search object.
    ASSERT_EQ(query->put_Expression(Text(u"x")), S_OK);
    EXPECT_EQ(query->Execute(), S_OK);
    EXPECT_TRUE(m_Fake.WaitForRequests(InstanceMessages::PerformQuery, 1));
    VARIANT_BOOL value = 0;
    // S_OK needs a working connection: the same getter gives E_FAIL on the highlighter of an
    // unconnected object.
    EXPECT_EQ(highlighter->get_UseStemming(&value), S_OK);
}

} // namespace SearchObjectsTest
} // namespace KytoSearch::Testing
