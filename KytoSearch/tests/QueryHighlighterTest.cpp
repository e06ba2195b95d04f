// The query highlighter against the fake instance: the preferences fetched
// once and sent after the first change (the bytes of 1013 and 1011), the
// tags carried into them, the 7-bit text of 1013, and the highlighted
// document streamed into a stream with or without a page response.

#include "SearchTestSupport.h"

#include "COMQueryHighlighter.h"
#include "COMSearch.h"
#include "COMSearchDocument.h"

#include "FakeInstance.h"

#include <InstanceHelper/DocumentRecords.h>
#include <InstanceHelper/HighlightQueryRecords.h>
#include <InstanceHelper/HighlightQueryUserPrefs.h>

#include <Platform/ComStream.h>

#include <VorskTestSupport.h>

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <vector>

namespace KytoSearch::Testing {
namespace QueryHighlighterTest {

using namespace Platform;
using Tolvan::InstanceMessages;
using Tolvan::Testing::FakeInstance;

// An output of a highlighted document: a stream that keeps what is written
// (failing its `failingWrite`-th write when set), and a page response
// whose client goes after `connectedPieces` pieces, when it answers one.
class TestOutput final : public IStream, public IResponse {
public:
    // The flag decides whether QueryInterface answers for IResponse, so one class can stand for a
    // bare stream (false) or for a page whose client can go away (true).
    explicit TestOutput(bool withResponse) : m_WithResponse(withResponse) {}

    // Answers from the two faces of this one object. The result is cleared before the lookup, so a
    // refused interface leaves a null pointer and not the caller's old value, and a reference is
    // added only when a face was found.
    HRESULT QueryInterface(REFIID iid, void** object) override
    {
        if (object == nullptr)
            return E_POINTER;
        *object = nullptr;
        // IUnknown is answered with the IStream face whatever face is asked, because two base
        // classes would otherwise yield two identities; COM compares objects by their IUnknown
        // pointer.
        if (iid == IID_IUnknown || iid == IID_IStream || iid == IID_ISequentialStream)
            *object = static_cast<IStream*>(this);
        else if (iid == IID_IResponse && m_WithResponse)
            *object = static_cast<IResponse*>(this);
        if (*object == nullptr)
            return E_NOINTERFACE;
        AddRef();
        return S_OK;
    }
    std::uint32_t AddRef() override { return ++m_References; }
    // Counts down but never deletes: the tests keep these objects on the stack and read their
    // counters after the call, so a count of 0 must not destroy them.
    std::uint32_t Release() override { return --m_References; }

    HRESULT Read(void*, std::uint32_t, std::uint32_t*) override { return E_NOTIMPL; }
    // Counts the attempt first and then keeps the bytes, so a failed write is included in Writes
    // but adds nothing to Bytes and leaves *written untouched. With FailingWrite = 3 the first two
    // pieces are kept and the third returns E_FAIL.
    HRESULT Write(const void* bytes, std::uint32_t count, std::uint32_t* written) override
    {
        ++Writes;
        // The count is already at least 1 here, so the default FailingWrite of 0 matches no write.
        if (Writes == FailingWrite)
            return E_FAIL;
        Bytes.append(static_cast<const char*>(bytes), count);
        if (written != nullptr)
            *written = count;
        return S_OK;
    }
    HRESULT Seek(LARGE_INTEGER, std::uint32_t, ULARGE_INTEGER*) override { return E_NOTIMPL; }
    HRESULT SetSize(ULARGE_INTEGER) override { return E_NOTIMPL; }
    HRESULT CopyTo(IStream*, ULARGE_INTEGER, ULARGE_INTEGER*, ULARGE_INTEGER*) override { return E_NOTIMPL; }
    // Counts the call even when CommitResult is a failure; a test sets CommitResult to play a
    // stream without commits or one that refuses them.
    HRESULT Commit(std::uint32_t) override
    {
        ++Commits;
        return CommitResult;
    }
    HRESULT Revert() override { return E_NOTIMPL; }
    HRESULT LockRegion(ULARGE_INTEGER, ULARGE_INTEGER, std::uint32_t) override { return E_NOTIMPL; }
    HRESULT UnlockRegion(ULARGE_INTEGER, ULARGE_INTEGER, std::uint32_t) override { return E_NOTIMPL; }
    HRESULT Stat(STATSTG*, std::uint32_t) override { return E_NOTIMPL; }
    HRESULT Clone(IStream**) override { return E_NOTIMPL; }

    // Derives the connection from the pieces written so far. With ConnectedPieces = 1 the client
    // is there while Writes is 0 and gone as soon as it is 1. Asked shows whether the code under
    // test used the response at all.
    HRESULT IsClientConnected(VARIANT_BOOL* connected) override
    {
        ++Asked;
        *connected = Writes < ConnectedPieces ? VARIANT_TRUE : VARIANT_FALSE;
        return S_OK;
    }
    HRESULT Flush() override
    {
        ++Flushes;
        return S_OK;
    }

    std::string Bytes;
    int Writes = 0;
    int Commits = 0;
    int Flushes = 0;
    int Asked = 0;
    int FailingWrite = 0;
    // Far more pieces than these tests write, so the client stays connected unless a test lowers
    // the number.
    int ConnectedPieces = 1 << 30;
    HRESULT CommitResult = S_OK;

private:
    bool m_WithResponse;
    // Starts at 1 for the test that owns the object on its stack, so balanced AddRef and Release
    // calls from the highlighter do not bring it to 0.
    std::atomic<std::uint32_t> m_References{1};
};

// Builds the record the fake instance sends and the records the tests compare against. The flags
// alternate true, false, true, false, so a getter that reads its neighbour's flag shows up in the
// comparisons.
Tolvan::HighlightQueryUserPrefs Prefs(const Tolvan::HighlightQueryUserPrefs::TagList& tags)
{
    Tolvan::HighlightQueryUserPrefs prefs;
    prefs.UseStemming(true);
    prefs.UseStopWords(false);
    prefs.IgnoreAccents(true);
    prefs.UseWildcards(false);
    // The order of the tags is kept and matters: the tests edit a pair by its position and compare
    // the encoded bytes of the list.
    for (const auto& tag : tags)
        prefs.HighlightTags()->push_back(tag);
    return prefs;
}

// Encodes optional preferences with the writer of the protocol. Null gives the form of a request
// without preferences, so the same comparison serves for unchanged and for changed highlighters.
std::string Bytes(const Tolvan::HighlightQueryUserPrefs* prefs)
{
    Vorsk::ByteStreamBuf buffer;
    Vorsk::BinaryStream stream(buffer);
    Tolvan::WriteOptionalUserPrefs(stream, prefs);
    return buffer.Bytes();
}

// A search document that is not one of the server's.
class ForeignDocument final : public ISearchDocument {
public:
    // Refuses whatever interface it is asked for, so nothing can find one of the server's own
    // documents behind this face.
    HRESULT QueryInterface(REFIID, void** object) override
    {
        *object = nullptr;
        return E_NOINTERFACE;
    }
    // Constant counts: the object lives on a test's stack and its lifetime does not depend on
    // references.
    std::uint32_t AddRef() override { return 1; }
    std::uint32_t Release() override { return 1; }
    HRESULT GetTypeInfoCount(std::uint32_t*) override { return E_NOTIMPL; }
    HRESULT GetTypeInfo(std::uint32_t, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    HRESULT GetIDsOfNames(REFIID, OLECHAR**, std::uint32_t, LCID, DISPID*) override { return E_NOTIMPL; }
    HRESULT Invoke(DISPID, REFIID, LCID, std::uint16_t, DISPPARAMS*, VARIANT*, EXCEPINFO*, std::uint32_t*) override
    {
        return E_NOTIMPL;
    }
    HRESULT get_UniqueID(BSTR*) override { return E_NOTIMPL; }
    HRESULT get_Title(BSTR*) override { return E_NOTIMPL; }
    HRESULT get_TitleHighlights(IHighlights**) override { return E_NOTIMPL; }
    HRESULT get_Summary(std::int32_t, BSTR*) override { return E_NOTIMPL; }
    HRESULT get_SummaryHighlights(IHighlights**) override { return E_NOTIMPL; }
    HRESULT get_Sentences(ISentences**) override { return E_NOTIMPL; }
    HRESULT get_Concepts(IConcepts**) override { return E_NOTIMPL; }
    HRESULT get_URI(BSTR*) override { return E_NOTIMPL; }
    HRESULT get_URIHighlights(IHighlights**) override { return E_NOTIMPL; }
    HRESULT get_PrintableURI(BSTR*) override { return E_NOTIMPL; }
    HRESULT get_ClickableURI(BSTR*) override { return E_NOTIMPL; }
    HRESULT get_Size(std::int32_t*) override { return E_NOTIMPL; }
    HRESULT get_Date(DATE*) override { return E_NOTIMPL; }
    HRESULT get_IndexedDate(DATE*) override { return E_NOTIMPL; }
    HRESULT get_IsAttachment(VARIANT_BOOL*) override { return E_NOTIMPL; }
    HRESULT get_ContainsAttachment(VARIANT_BOOL*) override { return E_NOTIMPL; }
    HRESULT get_HasHTMLVersion(VARIANT_BOOL*) override { return E_NOTIMPL; }
    HRESULT get_IsReference(VARIANT_BOOL*) override { return E_NOTIMPL; }
    HRESULT get_IsRecord(VARIANT_BOOL*) override { return E_NOTIMPL; }
    HRESULT get_FieldValue(BSTR, VARIANT*) override { return E_NOTIMPL; }
    HRESULT get_Excerpt(std::int32_t, IExcerpt**) override { return E_NOTIMPL; }
    HRESULT WriteHTMLVersion(IUnknown*) override { return E_NOTIMPL; }
    HRESULT get_IsCopyProtected(VARIANT_BOOL*) override { return E_NOTIMPL; }
};

// Fixture with a fake instance and a search object connected to it. The fake is declared before
// the search, so it is destroyed after it and outlives the object that talks to it.
class Highlighter : public testing::Test {
protected:
    // Registers the standing answer for the preferences, connects, and then wipes what the
    // connecting left behind, so that a test counts its own requests from 0 and finds no error
    // from before.
    void SetUp() override
    {
        m_Fake.Answer(InstanceMessages::HighlightQueryUserPrefs,
                      FakeInstance::Result(Prefs({{u"<b>", u"</b>"}, {u"<i>", u"</i>"}})));
        m_Search = CreateSearch2();
        ASSERT_EQ(m_Search->Connect(Text(u"localhost"), Text(u"Fake"), VARIANT_FALSE, Text(u"")), S_OK);
        // The end of the connecting conversation must have arrived before the requests are
        // cleared. If it came later it would be counted in a test that waits for its own
        // END_OF_CONVERSATION.
        ASSERT_TRUE(m_Fake.WaitForRequests(InstanceMessages::END_OF_CONVERSATION, 1));
        m_Fake.ClearRequests();
        ClearErrorInfo();
    }

    // Returns a fresh highlighter with its own preferences; two of them made from the same search
    // do not share what they fetched.
    Ref<IQueryHighlighter> Make()
    {
        Ref<IQueryHighlighter> highlighter;
        EXPECT_EQ(m_Search->get_QueryHighlighter(highlighter.Out()), S_OK);
        return highlighter;
    }
    // Opens the state behind the interface (Loaded, Modified). The cast is unchecked, so it holds
    // only for highlighters that come from Make().
    COMQueryHighlighter& Concrete(const Ref<IQueryHighlighter>& highlighter)
    {
        return *static_cast<COMQueryHighlighter*>(highlighter.Get());
    }
    // What request 1013 carried after its query and index.
    std::string LastPrefsOf1013()
    {
        const auto sent = m_Fake.Requests(InstanceMessages::HighlightQuery);
        // Gives the comparison a readable text when no request was sent, where back() on an empty
        // list would be undefined.
        if (sent.empty())
            return "(none)";
        // A request with the same query and index but no preferences has the same leading bytes as
        // the one sent, so its length tells where the preferences begin.
        Tolvan::RequestHighlightQuery bare;
        bare.SetQuery(sent.back().Record<Tolvan::RequestHighlightQuery>().GetQuery());
        bare.SetPhysicalIndexID(sent.back().Record<Tolvan::RequestHighlightQuery>().GetPhysicalIndexID());
        // The cut goes one byte before the end of this encoding, so the flag byte stays in the
        // result. If the bare request took 20 bytes, the result would start at offset 19.
        const std::string head = Vorsk::Testing::Encode(bare);
        // The encoded bare request ends with its flag byte 0.
        return sent.back().bytes.substr(head.size() - 1);
    }
    // Sends the query for the fixed index 3, the number the test of request 1013 looks for, and
    // hands back the text as a string.
    std::u16string Highlight(const Ref<IQueryHighlighter>& highlighter, const std::u16string& query)
    {
        BSTR text = nullptr;
        EXPECT_EQ(highlighter->HighlightQuery(Text(query), 3, &text), S_OK);
        return Take(text);
    }
    // A document loaded by the search object.
    Ref<ISearchDocument> Document(bool caseSensitive = false)
    {
        // The identifiers 42, 3, 1, 2, 4 and 5 all differ, so a request that mixes up two of them
        // fails the comparison.
        Tolvan::IndexedDocumentPtr record(new Tolvan::IndexedDocument(42));
        // Mixed case on purpose: the request shows whether the address was lower-cased, which
        // depends on the flag set below.
        record->SetURI("file:///Docs/Sorting.HTML");
        record->SetPhysicalID(3);
        record->SetMirrorID(1);
        record->SetSliceID(2);
        record->SetCollectionID(4);
        record->SetSourceID(5);
        record->SetIsCaseSensitive(caseSensitive);
        const Tolvan::IndexedDocumentWeight weight(Tolvan::IndexedDocumentConstPtr(record), Tolvan::SORT_BY_RELEVANCE,
                                                   0, 0, 0, Vorsk::DateTime(), Vorsk::DateTime(), {}, false, {}, {});
        // The static cast relies on m_Search coming from CreateSearch2().
        const Vorsk::SmartPtr<COMSearchDocument> made =
            COMSearchDocument::Create(static_cast<COMSearch2*>(m_Search.Get()), weight, 0);
        ISearchDocument* face = made.Get();
        // The Ref takes over the reference it is given, while the smart pointer gives up its own
        // at the end of this function. Without this AddRef the document would be released once too
        // often.
        face->AddRef();
        return Ref<ISearchDocument>(face);
    }

    FakeInstance m_Fake;
    Ref<ISearch2> m_Search;
};

TEST_F(Highlighter, ThePreferencesAreFetchedOnceAndChangedLocally)
{
    Ref<IQueryHighlighter> highlighter = Make();
    // Making a highlighter fetches nothing; the first member that needs the preferences does.
    EXPECT_FALSE(Concrete(highlighter).Loaded());
    VARIANT_BOOL value = 0;
    // The null pointer is refused before the fetch, as the request count of 0 on the next line
    // shows.
    EXPECT_EQ(highlighter->get_UseStemming(nullptr), E_POINTER);
    EXPECT_EQ(m_Fake.RequestCount(InstanceMessages::HighlightQueryUserPrefs), 0u);
    // Twelve reads in three rounds, and one request for them: the first getter fetches the record
    // and the others read the copy held.
    for (int i = 0; i < 3; ++i) {
        ASSERT_EQ(highlighter->get_UseStemming(&value), S_OK);
        EXPECT_EQ(value, VARIANT_TRUE);
        ASSERT_EQ(highlighter->get_UseStopWords(&value), S_OK);
        EXPECT_EQ(value, VARIANT_FALSE);
        ASSERT_EQ(highlighter->get_IgnoreAccents(&value), S_OK);
        EXPECT_EQ(value, VARIANT_TRUE);
        ASSERT_EQ(highlighter->get_UseWildcards(&value), S_OK);
        EXPECT_EQ(value, VARIANT_FALSE);
    }
    EXPECT_EQ(m_Fake.RequestCount(InstanceMessages::HighlightQueryUserPrefs), 1u);
    EXPECT_TRUE(Concrete(highlighter).Loaded());
    // The value held: nothing changes.
    ASSERT_EQ(highlighter->put_UseStopWords(VARIANT_FALSE), S_OK);
    EXPECT_FALSE(Concrete(highlighter).Modified());
    // 1 is not VARIANT_TRUE: it stores false.
    ASSERT_EQ(highlighter->put_UseStemming(1), S_OK);
    // The 1 was stored as false, which differs from the fetched true. That is why Modified is set
    // here, while writing the value already held left it clear.
    ASSERT_EQ(highlighter->get_UseStemming(&value), S_OK);
    EXPECT_EQ(value, VARIANT_FALSE);
    EXPECT_TRUE(Concrete(highlighter).Modified());
    ASSERT_EQ(highlighter->put_UseWildcards(VARIANT_TRUE), S_OK);
    ASSERT_EQ(highlighter->get_UseWildcards(&value), S_OK);
    EXPECT_EQ(value, VARIANT_TRUE);
    // Reload: fetched again, the changes gone.
    ASSERT_EQ(highlighter->Reload(), S_OK);
    // One fetch from the first getter and one from Reload.
    EXPECT_EQ(m_Fake.RequestCount(InstanceMessages::HighlightQueryUserPrefs), 2u);
    EXPECT_FALSE(Concrete(highlighter).Modified());
    ASSERT_EQ(highlighter->get_UseStemming(&value), S_OK);
    EXPECT_EQ(value, VARIANT_TRUE);
    // A new highlighter fetches for itself.
    Ref<IQueryHighlighter> other = Make();
    ASSERT_EQ(other->get_UseStemming(&value), S_OK);
    EXPECT_EQ(m_Fake.RequestCount(InstanceMessages::HighlightQueryUserPrefs), 3u);
}

TEST_F(Highlighter, ARefusedFetchIsNotTaken)
{
    // The instance answers a refused fetch with an error over the record's
    // initial values.
    m_Fake.AnswerOnce(InstanceMessages::HighlightQueryUserPrefs,
                      FakeInstance::Error(u"The instance must be started to perform this operation.",
                                          static_cast<std::int32_t>(0x80040216)));
    Ref<IQueryHighlighter> highlighter = Make();
    VARIANT_BOOL value = 0;
    // The result is E_FAIL although the instance sent 0x80040216: for a failed fetch the text
    // reaches the error info but the code is not passed on. HighlightQueryInDocument does pass its
    // code on.
    EXPECT_EQ(highlighter->get_UseStopWords(&value), E_FAIL);
    const ErrorRecord record = TakeErrorInfo();
    EXPECT_EQ(record.description, u"The instance must be started to perform this operation.");
    EXPECT_EQ(record.source, u"unknown class");
    EXPECT_TRUE(record.guid == IID_IQueryHighlighter);
    EXPECT_FALSE(Concrete(highlighter).Loaded());
    // The next member fetches again, and takes the answer.
    ASSERT_EQ(highlighter->get_UseStopWords(&value), S_OK);
    EXPECT_EQ(value, VARIANT_FALSE);
    // The refused fetch counts as a request too, so two fetches gave one loaded record.
    EXPECT_EQ(m_Fake.RequestCount(InstanceMessages::HighlightQueryUserPrefs), 2u);
    // A broken pipe: E_FAIL without a description.
    m_Fake.BreakOn(InstanceMessages::HighlightQueryUserPrefs);
    // The highlighter was loaded before this call. A failed Reload drops the old preferences too,
    // so Loaded is false afterwards and the earlier values are not kept as a fallback.
    EXPECT_EQ(highlighter->Reload(), E_FAIL);
    EXPECT_FALSE(TakeErrorInfo().present);
    EXPECT_FALSE(Concrete(highlighter).Loaded());
}

TEST_F(Highlighter, Request1013CarriesThePreferencesAfterTheFirstChange)
{
    Tolvan::ResultHighlightQuery reply;
    // The returned text is 7-bit: characters beyond ASCII become decimal references, one for each
    // UTF-16 unit. U+00E9 gives &#233;, and U+1D11E, stored as the surrogates D834 and DD1E, gives
    // &#55348;&#56606;.
    reply.SetHighlightedQuery(u"<b>caf\u00e9</b> <i>\U0001D11E</i>");
    m_Fake.Answer(InstanceMessages::HighlightQuery, FakeInstance::Result(reply));
    Ref<IQueryHighlighter> highlighter = Make();
    // Nothing changed: the flag byte 0 and nothing more, no fetch.
    EXPECT_EQ(Highlight(highlighter, u"caf\u00e9 music"), u"<b>caf&#233;</b> <i>&#55348;&#56606;</i>");
    EXPECT_EQ(LastPrefsOf1013(), Bytes(nullptr));
    // Unchanged preferences are not needed for the request, so highlighting alone does not cause
    // the fetch.
    EXPECT_EQ(m_Fake.RequestCount(InstanceMessages::HighlightQueryUserPrefs), 0u);
    auto sent = m_Fake.Requests(InstanceMessages::HighlightQuery);
    EXPECT_EQ(sent.back().Record<Tolvan::RequestHighlightQuery>().GetQuery(), u"caf\u00e9 music");
    EXPECT_EQ(sent.back().Record<Tolvan::RequestHighlightQuery>().GetPhysicalIndexID(), 3);
    EXPECT_TRUE(sent.back().decoded);

    // After a change: the whole record, every time, until Reload.
    ASSERT_EQ(highlighter->put_IgnoreAccents(VARIANT_FALSE), S_OK);
    Highlight(highlighter, u"x");
    // Starts from the fetched values, not from a blank record: the setter had to fetch first, as
    // the request carries the tags and the other three flags along with the one changed.
    Tolvan::HighlightQueryUserPrefs changed = Prefs({{u"<b>", u"</b>"}, {u"<i>", u"</i>"}});
    changed.IgnoreAccents(false);
    EXPECT_EQ(LastPrefsOf1013(), Bytes(&changed));
    Highlight(highlighter, u"y");
    EXPECT_EQ(LastPrefsOf1013(), Bytes(&changed));
    // Reload clears the modified state, so the next request is back to the single flag byte.
    ASSERT_EQ(highlighter->Reload(), S_OK);
    Highlight(highlighter, u"z");
    EXPECT_EQ(LastPrefsOf1013(), Bytes(nullptr));

    // An edited end tag and an emptied collection are sent.
    IHighlightTags* tags = nullptr;
    // Both calls return the same collection, each with a reference of its own. The Ref keeps the
    // first one, and the second is released by hand below.
    ASSERT_EQ(highlighter->get_HighlightTags(&tags), S_OK);
    Ref<IHighlightTags> held(tags);
    ASSERT_EQ(highlighter->get_HighlightTags(&tags), S_OK);
    EXPECT_EQ(tags, held.Get());
    tags->Release();
    VARIANT item;
    VariantInit(&item);
    // Items count from 0, so 1 is the pair with the i tags.
    ASSERT_EQ(held->get_Item(1, &item), S_OK);
    Ref<IHighlightTag> second = TakeItem<IHighlightTag>(item);
    // The tag is edited through its own object, with no setter of the highlighter called, and
    // still the next request carries the change: tag, collection and highlighter work on the same
    // preferences.
    ASSERT_EQ(second->put_EndTag(Text(u"</em>")), S_OK);
    Highlight(highlighter, u"q");
    Tolvan::HighlightQueryUserPrefs edited = Prefs({{u"<b>", u"</b>"}, {u"<i>", u"</em>"}});
    EXPECT_EQ(LastPrefsOf1013(), Bytes(&edited));
    ASSERT_EQ(held->Clear(), S_OK);
    Highlight(highlighter, u"q");
    sent = m_Fake.Requests(InstanceMessages::HighlightQuery);
    // An emptied list is a change and not an absence: the record is sent and holds 0 tags.
    ASSERT_TRUE(sent.back().userPrefs);
    EXPECT_EQ(sent.back().userPrefs->HighlightTags()->size(), 0u);
    // Reload refills the collection from the fetch.
    ASSERT_EQ(highlighter->Reload(), S_OK);
    // The collection obtained before Reload stays in use and sees the two fetched tags again, so a
    // client need not ask for it anew.
    std::int32_t count = 0;
    ASSERT_EQ(held->get_Count(&count), S_OK);
    EXPECT_EQ(count, 2);
    EXPECT_EQ(m_Fake.MalformedCount(), 0u);
}

TEST_F(Highlighter, TheTextOf1013)
{
    Ref<IQueryHighlighter> highlighter = Make();
    // An empty query is sent as it is; an empty reply is an empty text.
    EXPECT_EQ(Highlight(highlighter, u""), u"");
    EXPECT_EQ(m_Fake.Requests(InstanceMessages::HighlightQuery).back().Record<Tolvan::RequestHighlightQuery>().GetQuery(),
              u"");
    // Up to the first NUL.
    Highlight(highlighter, std::u16string(u"ab\0cd", 5));
    // The string was built with an explicit length of 5 so that the NUL and the letters after it
    // really reach the call; the query that arrives has only the two before it.
    EXPECT_EQ(m_Fake.Requests(InstanceMessages::HighlightQuery).back().Record<Tolvan::RequestHighlightQuery>().GetQuery(),
              u"ab");
    BSTR text = nullptr;
    EXPECT_EQ(highlighter->HighlightQuery(nullptr, 0, &text), E_POINTER);
    EXPECT_EQ(highlighter->HighlightQuery(Text(u"a"), 0, nullptr), E_POINTER);
    // The instance's failure, with its code.
    m_Fake.AnswerOnce(InstanceMessages::HighlightQuery,
                      FakeInstance::Error(u"Unknown physical index.", static_cast<std::int32_t>(0x80004005)));
    ClearErrorInfo();
    // The instance's code 0x80004005 is E_FAIL itself, so here the result is the code passed on.
    EXPECT_EQ(highlighter->HighlightQuery(Text(u"title:x"), 9, &text), E_FAIL);
    EXPECT_EQ(TakeErrorInfo().description, u"Unknown physical index.");
    // An error with code 0 would read as S_OK if passed on, so the call returns E_UNEXPECTED and
    // the caller still sees a failure.
    m_Fake.AnswerOnce(InstanceMessages::HighlightQuery, FakeInstance::Error(u"", 0));
    EXPECT_EQ(highlighter->HighlightQuery(Text(u"x"), 9, &text), E_UNEXPECTED);
    // The end of a conversation can reach the fake after the call has returned; counting before
    // this wait could miss one.
    ASSERT_TRUE(m_Fake.WaitForSessionsEnded());
    // Every session ended, the failed ones too.
    EXPECT_EQ(m_Fake.RequestCount(InstanceMessages::END_OF_CONVERSATION),
              m_Fake.RequestCount(InstanceMessages::HighlightQuery));
}

TEST_F(Highlighter, TheDocumentIsStreamedPieceByPiece)
{
    // 12388 bytes arrive as four pieces, three of 4096 and a last one of 100, so a lost or cut
    // last piece shows in the comparison.
    const std::string rendering(4096 * 3 + 100, 'r');
    m_Fake.Answer(InstanceMessages::HighlightQueryInDocument, FakeInstance::HighlightedDocument(rendering));
    Ref<IQueryHighlighter> highlighter = Make();
    Ref<ISearchDocument> document = Document();

    // A stream alone: every piece written and committed.
    TestOutput plain(false);
    ASSERT_EQ(highlighter->HighlightQueryInDocument(document.Get(), Text(u"sorting"), static_cast<IStream*>(&plain)),
              S_OK);
    EXPECT_EQ(plain.Bytes, rendering);
    EXPECT_EQ(plain.Writes, 4);
    // One commit more than there are writes. One of them comes before the first write: the stream
    // that refuses its commit in the next test ends up with no bytes at all.
    EXPECT_EQ(plain.Commits, 5);
    // Without an IResponse face there is no client to ask, and the copying goes on to the end.
    EXPECT_EQ(plain.Asked, 0);
    const auto sent = m_Fake.Requests(InstanceMessages::HighlightQueryInDocument);
    ASSERT_EQ(sent.size(), 1u);
    ASSERT_TRUE(sent[0].decoded);
    const auto& request = sent[0].Record<Tolvan::RequestHighlightQueryInDocument>();
    // Lower-cased: the document's address is not case-sensitive.
    EXPECT_EQ(request.GetURI(), u"file:///docs/sorting.html");
    EXPECT_EQ(request.GetPhysicalIndexID(), 3);
    EXPECT_EQ(request.GetMirrorID(), 1);
    EXPECT_EQ(request.GetSliceID(), 2);
    EXPECT_EQ(request.GetDocumentID(), 42u);
    EXPECT_EQ(request.GetCollectionID(), 4);
    EXPECT_EQ(request.GetSourceID(), 5);
    EXPECT_EQ(request.GetQuery(), u"sorting");
    // Null because this highlighter has not been changed, the same rule as for request 1013.
    EXPECT_EQ(sent[0].userPrefs, nullptr);

    // A response whose client goes after the first piece: nothing more is
    // written, the reply is still read to its end.
    TestOutput page(true);
    page.ConnectedPieces = 1;
    ASSERT_EQ(highlighter->HighlightQueryInDocument(document.Get(), Text(u"sorting"), static_cast<IStream*>(&page)),
              S_OK);
    // Leaving early is not a failure: the call returned S_OK with just the first 4096 bytes
    // written and flushed once.
    EXPECT_EQ(page.Bytes, rendering.substr(0, 4096));
    EXPECT_EQ(page.Flushes, 1);
    // One conversation from each of the two calls. The second ends properly even though most of
    // its reply was not written.
    ASSERT_TRUE(m_Fake.WaitForRequests(InstanceMessages::END_OF_CONVERSATION, 2));

    // A case-sensitive address keeps its case; changed preferences travel.
    ASSERT_EQ(highlighter->put_UseStemming(VARIANT_FALSE), S_OK);
    // A new output, as Bytes and the counters add up over calls.
    TestOutput again(false);
    ASSERT_EQ(highlighter->HighlightQueryInDocument(Document(true).Get(), Text(u"x"), static_cast<IStream*>(&again)),
              S_OK);
    const auto last = m_Fake.Requests(InstanceMessages::HighlightQueryInDocument).back();
    EXPECT_EQ(last.Record<Tolvan::RequestHighlightQueryInDocument>().GetURI(), u"file:///Docs/Sorting.HTML");
    ASSERT_TRUE(last.userPrefs);
    EXPECT_FALSE(last.userPrefs->UseStemming());
}

TEST_F(Highlighter, FailuresOfTheOutputAndOfTheInstance)
{
    // Exactly four pieces of 4096 bytes, with no shorter one at the end.
    const std::string rendering(4096 * 4, 'r');
    m_Fake.Answer(InstanceMessages::HighlightQueryInDocument, FakeInstance::HighlightedDocument(rendering));
    Ref<IQueryHighlighter> highlighter = Make();
    Ref<ISearchDocument> document = Document();

    // A stream that fails its third write.
    TestOutput failing(false);
    failing.FailingWrite = 3;
    ClearErrorInfo();
    EXPECT_EQ(highlighter->HighlightQueryInDocument(document.Get(), Text(u"q"), static_cast<IStream*>(&failing)),
              E_FAIL);
    // Two pieces of 4096 bytes went through before the third write failed; what was written is not
    // taken back.
    EXPECT_EQ(failing.Bytes, rendering.substr(0, 8192));
    const ErrorRecord record = TakeErrorInfo();
    EXPECT_EQ(record.description, u"The highlighted document could not be written to its output.");
    // The reply was read to its end and the conversation ended.
    ASSERT_TRUE(m_Fake.WaitForRequests(InstanceMessages::END_OF_CONVERSATION, 1));
    // The next call on the same highlighter works.
    TestOutput good(false);
    // Works because the failed call left no unread rest of its reply behind.
    EXPECT_EQ(highlighter->HighlightQueryInDocument(document.Get(), Text(u"q"), static_cast<IStream*>(&good)), S_OK);
    EXPECT_EQ(good.Bytes, rendering);

    // A stream without commits (the library's stream over a buffer) takes
    // every piece; a stream that refuses its commit ends the copying.
    TestOutput uncommitted(false);
    // This one code from Commit is taken as "has no commits" and ignored; another failure code
    // ends the copying, as the next stream shows.
    uncommitted.CommitResult = STG_E_UNIMPLEMENTEDFUNCTION;
    EXPECT_EQ(highlighter->HighlightQueryInDocument(document.Get(), Text(u"q"), static_cast<IStream*>(&uncommitted)),
              S_OK);
    EXPECT_EQ(uncommitted.Bytes, rendering);
    TestOutput refusing(false);
    refusing.CommitResult = static_cast<HRESULT>(0x80030070); // the medium is full
    EXPECT_EQ(highlighter->HighlightQueryInDocument(document.Get(), Text(u"q"), static_cast<IStream*>(&refusing)),
              E_FAIL);
    // Empty, not one piece long: the refused commit came before the first write.
    EXPECT_EQ(refusing.Bytes, "");

    // A document that is gone: the instance's code and text, after the
    // bytes already written.
    Tolvan::ResultDefaultCommand gone;
    // The reply ends with a command result; here it carries an error, sent after the piece "part".
    // The code becomes the call's result and the text its error info.
    gone.SetError(u"The requested document does not exist.");
    gone.SetCode(static_cast<std::int32_t>(0x8004021E));
    m_Fake.AnswerOnce(InstanceMessages::HighlightQueryInDocument, FakeInstance::HighlightedDocument("part", gone));
    TestOutput partial(false);
    EXPECT_EQ(highlighter->HighlightQueryInDocument(document.Get(), Text(u"q"), static_cast<IStream*>(&partial)),
              static_cast<HRESULT>(0x8004021E));
    // A caller must expect a partial document in its output together with a failure.
    EXPECT_EQ(partial.Bytes, "part");
    EXPECT_EQ(TakeErrorInfo().description, u"The requested document does not exist.");

    // Arguments.
    TestOutput output(false);
    EXPECT_EQ(highlighter->HighlightQueryInDocument(nullptr, Text(u"q"), static_cast<IStream*>(&output)), E_POINTER);
    EXPECT_EQ(highlighter->HighlightQueryInDocument(document.Get(), nullptr, static_cast<IStream*>(&output)),
              E_POINTER);
    EXPECT_EQ(highlighter->HighlightQueryInDocument(document.Get(), Text(u"q"), nullptr), E_POINTER);
    // An output without IStream.
    struct NoStream : IUnknown {
        // Has no stream to offer. The highlighter reports this with E_POINTER, the same as for a
        // null output, and not with E_NOINTERFACE.
        HRESULT QueryInterface(REFIID, void** object) override
        {
            *object = nullptr;
            return E_NOINTERFACE;
        }
        std::uint32_t AddRef() override { return 1; }
        std::uint32_t Release() override { return 1; }
    } none;
    EXPECT_EQ(highlighter->HighlightQueryInDocument(document.Get(), Text(u"q"), &none), E_POINTER);
    // A document of somebody else.
    ForeignDocument foreign;
    // Earlier calls in this test already sent requests, so the check compares with the count just
    // before: the foreign document is refused without asking the instance.
    const std::size_t before = m_Fake.RequestCount(InstanceMessages::HighlightQueryInDocument);
    EXPECT_EQ(highlighter->HighlightQueryInDocument(&foreign, Text(u"q"), static_cast<IStream*>(&output)),
              E_INVALIDARG);
    EXPECT_EQ(m_Fake.RequestCount(InstanceMessages::HighlightQueryInDocument), before);
}

TEST_F(Highlighter, WriteHTMLVersionAsksAHighlighterOfTheOwner)
{
    const std::string rendering = "<html><head><title>Sorting HOW TO</title></head></html>";
    m_Fake.Answer(InstanceMessages::HighlightQueryInDocument, FakeInstance::HighlightedDocument(rendering));
    // The test makes no highlighter itself; the document gets one through the search object that
    // loaded it.
    Ref<ISearchDocument> document = Document();
    TestOutput output(false);
    EXPECT_EQ(document->WriteHTMLVersion(nullptr), E_POINTER);
    ASSERT_EQ(document->WriteHTMLVersion(static_cast<IStream*>(&output)), S_OK);
    EXPECT_EQ(output.Bytes, rendering);
    const auto sent = m_Fake.Requests(InstanceMessages::HighlightQueryInDocument);
    ASSERT_EQ(sent.size(), 1u);
    // The document has no query of its own to highlight here, so the request carries an empty one
    // and the rendering comes back as it is.
    EXPECT_EQ(sent[0].Record<Tolvan::RequestHighlightQueryInDocument>().GetQuery(), u"");
    // A vanished document: the highlighter's failure.
    m_Fake.AnswerOnce(InstanceMessages::HighlightQueryInDocument,
                      FakeInstance::Error(u"The requested document does not exist.",
                                          static_cast<std::int32_t>(0x8004021E)));
    ClearErrorInfo();
    // The highlighter's code and error text pass through WriteHTMLVersion unchanged.
    EXPECT_EQ(document->WriteHTMLVersion(static_cast<IStream*>(&output)), static_cast<HRESULT>(0x8004021E));
    EXPECT_EQ(TakeErrorInfo().description, u"The requested document does not exist.");
}

} // namespace QueryHighlighterTest
} // namespace KytoSearch::Testing
