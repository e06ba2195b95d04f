// The collection, document and highlighting requests through the pipe of a
// started instance over pages of the Python documentation: the collections
// a client may search (1001, 1002), a result's document again (1009, 1010),
// a stored document with a query's words marked (1011), the default
// highlighting preferences (1012) and a query text marked (1013). Every
// answer follows the caller's identities.

#include "InstanceSearchTestSupport.h"

#include <InstanceHelper/CollectionResults.h>
#include <InstanceHelper/CreateClientPipe.h>
#include <InstanceHelper/DocumentRecords.h>
#include <InstanceHelper/HighlightQueryRecords.h>
#include <InstanceHelper/HighlightQueryUserPrefs.h>
#include <InstanceHelper/HighlightedDocumentReader.h>
#include <InstanceHelper/RequestConnect.h>
#include <InstanceHelper/RequestPerformQuery.h>
#include <InstanceHelper/ResultPerformQuery.h>

#include <KeywordIndexEngine/QueryHighlighter.h>
#include <KeywordIndexEngine/QueryHighlighterConfig.h>
#include <KeywordIndexEngine/QueryHighlighterScheduler.h>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace InstanceDocumentHandlerTests {

using Tolvan::Instance;
using Tolvan::InstanceMessages;
using Tolvan::InstanceTesting;
using Tolvan::QueryHighlighterConfig;
using Tolvan::ResultDefaultCommand;
using Tolvan::Testing::ADMIN;
using Tolvan::Testing::JDOE;
using Tolvan::Testing::RawInstanceClient;
using Tolvan::Testing::Encode;
using Tolvan::Testing::SERVICE;
using Tolvan::Testing::TestAccount;

// These texts are compared whole, so a changed word in the instance's message fails the tests.
// NO_DOCUMENT goes with two codes: the load requests answer it with RESULT_FAILED, the
// highlighting request with RESULT_DOCUMENT_NOT_FOUND.
const std::u16string NOT_STARTED = u"The instance must be started to perform this operation.";
const std::u16string NO_DOCUMENT = u"The requested document does not exist.";

// Gives the live settings of the process's one scheduler, not a copy, so a change made here is
// what the started instance works with. Callers hold QueryHighlighterConfigReadLock while they
// read, or stand between WriteLock and WriteUnlock while they change something.
QueryHighlighterConfig& Highlighter()
{
    return Tolvan::QueryHighlighterScheduler::GetInstance()->Config();
}

// Takes the common base of the answers, so one check serves each layout. The three expectations
// don't end the test, so a wrong text still lets the code be compared and shown.
void ExpectError(const ResultDefaultCommand& result, const std::u16string& text, std::int32_t code)
{
    EXPECT_TRUE(result.GetResultError().Error());
    EXPECT_EQ(result.GetResultError().ErrorMessage(), text);
    EXPECT_EQ(result.GetCode(), code);
}

// The answer of code 1011: the document message, then the status.
struct HighlightedDocument {
    // The bytes of the first message as they came. They are empty when the document is refused or
    // the instance is stopped; the reason is then in Status.
    std::string Rendering;
    ResultDefaultCommand Status;
};

// Most tests here work by comparison: a request goes through the pipe as some account, and the
// same work is done directly on Container() or the highlighter with that account's identities. The
// two results must be equal. The helpers below build the requests, read the answers in their
// message order and do the direct runs.
class DocumentHandlerTest : public Tolvan::Testing::SearchInstanceTest {
protected:
    // A page of `collection` holding "python", with its address.
    std::u16string PageIn(std::uint16_t collection) const
    {
        // The set is ordered, so the page with the smallest address is taken, the same one each
        // time for the same pages. An empty set is reported as a failure and gives an empty
        // address, since begin() of an empty set must not be dereferenced.
        const std::set<std::u16string> pages = PagesWith("python", {collection});
        EXPECT_FALSE(pages.empty());
        return pages.empty() ? std::u16string() : *pages.begin();
    }

    // Where the result of `account`'s query that is the page at `uri` lies.
    Tolvan::DocumentAddress FoundDocument(const TestAccount& account, const std::u16string& uri,
                                          const std::u16string& collection)
    {
        // The query runs on a connection of its own, as `account`, so the address is one that this
        // account itself was given. The caller's other connections are left alone.
        auto client = As(account);
        Tolvan::RequestPerformQuery request;
        request.Expression(u"python");
        request.Collections({collection});
        // The page must be among the first 100 results for "python". If more pages of a collection
        // matched, the one looked for could be cut off and the search below would report it as not
        // found.
        request.NumberOfResult(100);
        request.PhysicalIndexID(INDEX_ID);
        const auto result =
            Exchange<Tolvan::ResultPerformQueryReader>(*client, InstanceMessages::PerformQuery, request);
        Tolvan::DocumentAddress address;
        for (const Tolvan::QueryResultPtr& entry : result.GetResultsV())
            if (Platform::WidenUtf8(entry->Document.GetURI()) == uri) {
                address.SetPhysicalIndexID(entry->Document.GetPhysicalID());
                address.SetMirrorID(entry->Document.GetMirrorID());
                address.SetSliceID(entry->Document.GetSliceID());
                address.SetDocumentID(entry->Document.GetDocumentID());
                return address;
            }
        // A function that returns a value can't use the ASSERT macros, so the failure is recorded
        // and an address with nothing set goes back. The test carries on and its later checks are
        // likely to fail too.
        ADD_FAILURE() << "not found: " << Vorsk::Testing::Utf8(uri);
        return address;
    }

    // Highlighting names a document by its address text and its source (index, collection, source
    // number), not by the mirror, slice and document number that the load requests use. No query
    // is therefore needed first to find it.
    static Tolvan::RequestHighlightQueryInDocument HighlightRequest(const std::u16string& uri, std::uint16_t collection,
                                                                    const std::u16string& query)
    {
        Tolvan::RequestHighlightQueryInDocument request;
        request.SetURI(uri);
        request.SetPhysicalIndexID(INDEX_ID);
        request.SetCollectionID(collection);
        request.SetSourceID(1);
        request.SetQuery(query);
        return request;
    }

    static HighlightedDocument Highlight(RawInstanceClient& client,
                                         const Tolvan::RequestHighlightQueryInDocument& request,
                                         const Tolvan::HighlightQueryUserPrefs* preferences = nullptr)
    {
        // The preferences part is written even when the pointer is null, because the record has a
        // place for it either way. Leaving the call out would give a record that ends too early.
        Vorsk::ByteStreamBuf record;
        Vorsk::BinaryStream stream(record);
        stream << request;
        Tolvan::WriteOptionalUserPrefs(stream, preferences);
        HighlightedDocument answer;
        EXPECT_TRUE(client.SendRequest(InstanceMessages::HighlightQueryInDocument, record.Bytes()));
        // Two messages answer this code, and both are read here in the order they are sent.
        // Leaving the status unread would make the next request on the same client take it for its
        // own answer.
        EXPECT_TRUE(client.ReadMessage(answer.Rendering));
        EXPECT_TRUE(ReadRecord(client, answer.Status));
        return answer;
    }

    // What the highlighter writes when run here on the same job.
    std::string HighlightDirectly(const QueryHighlighterConfig::UserPrefs& preferences,
                                  const Tolvan::RequestHighlightQueryInDocument& request, const TestAccount& account)
    {
        // Uses the query, address, source and identities of the request, so a difference from the
        // piped answer comes from the instance's handling and not from the job. The container must
        // be running, or the job doesn't reach DONE. Status and bytes are read straight after
        // HighlightDocument, so the test relies on the job being over when that call returns.
        Vorsk::ByteStreamBuf output;
        Tolvan::QueryHighlighter job(
            preferences, request.GetQuery(), request.GetURI(),
            Tolvan::SourceKey(request.GetPhysicalIndexID(), request.GetCollectionID(), request.GetSourceID()),
            account.Identities(), Tolvan::QueryHighlighter::Container(&Container()), output);
        Tolvan::QueryHighlighterScheduler::GetInstance()->HighlightDocument(job);
        EXPECT_EQ(job.StatusCode(), Tolvan::QueryHighlighter::DONE);
        return output.Bytes();
    }

    // Code 1013's record with a physical index of 32 bits.
    static std::string HighlightQueryRecord(const std::u16string& text, std::uint32_t physicalIndexId,
                                            const Tolvan::HighlightQueryUserPrefs* preferences = nullptr)
    {
        // The record is written field by field so that the index can be larger than 16 bits, such
        // as 65539. The text comes first, then the index, then the optional preferences.
        Vorsk::ByteStreamBuf record;
        Vorsk::BinaryStream stream(record);
        stream << text << physicalIndexId;
        Tolvan::WriteOptionalUserPrefs(stream, preferences);
        return record.Bytes();
    }

    // Unlike the highlighting of a document, this code is answered by one message that holds both
    // the status and the marked text.
    Tolvan::ResultHighlightQuery HighlightText(RawInstanceClient& client, const std::string& record)
    {
        Tolvan::ResultHighlightQuery result;
        EXPECT_TRUE(client.SendRequest(InstanceMessages::HighlightQuery, record));
        EXPECT_TRUE(ReadRecord(client, result));
        return result;
    }
};

// ---- Collections ----

TEST_F(DocumentHandlerTest, TheCallersCollectionsInTheContainersOrderThenByName)
{
    StartSearch();
    const Tolvan::RequestEmptyParameters nothing;
    // The names are a vector, so their order counts: Zeta stands before Alpha although it sorts
    // after it. The descriptions are keyed by name and collection number, and each value pairs the
    // description with the physical index. "News" has an empty description here because the
    // definitions give an empty default.
    const struct {
        const TestAccount* Account;
        std::vector<std::u16string> Names;
        Tolvan::ResultEnumCollectionsDescription::Map Descriptions;
    } cases[] = {
        {&ADMIN,
         {u"Zeta", u"Alpha"},
         {{{u"Alpha", ALPHA}, {u"The how-to guides", INDEX_ID}}, {{u"Zeta", ZETA}, {u"The tutorial", INDEX_ID}}}},
        {&JDOE,
         {u"Zeta", u"News"},
         {{{u"News", NEWS}, {u"", INDEX_ID}}, {{u"Zeta", ZETA}, {u"The tutorial", INDEX_ID}}}},
        // Nobody's collections: the service account's.
        {&SERVICE, {}, {}},
    };
    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.Account->Uid);
        // The service account is recognised by the address of its object, so the table must point
        // at SERVICE itself and not at a copy. Its expected lists are empty and without an error:
        // having no collections is a successful answer.
        auto client = entry.Account == &SERVICE ? Connect(true) : As(*entry.Account);
        const auto names = Exchange<Tolvan::ResultEnumCollections>(*client, InstanceMessages::EnumCollections, nothing);
        EXPECT_FALSE(names.GetResultError().Error());
        EXPECT_EQ(names.GetCollections(), entry.Names);
        const auto descriptions = Exchange<Tolvan::ResultEnumCollectionsDescription>(
            *client, InstanceMessages::EnumCollectionsDescriptions, nothing);
        EXPECT_FALSE(descriptions.GetResultError().Error());
        EXPECT_EQ(descriptions.GetCollectionsDescription(), entry.Descriptions);
    }
}

TEST_F(DocumentHandlerTest, ACollectionWithoutADescriptionIsListedWithFail)
{
    // Without a default, a collection that does not set its description
    // ("News") has none to read.
    m_Files.EditDefinitions({{"<Description default=\"\" type=\"string\"/>\n          <AllowedUsers", "<AllowedUsers"}});
    // The definitions are edited before the start, so the instance comes up with the changed ones.
    // The collection added below needs the opposite order, as it goes into the container of the
    // started instance.
    StartSearch();
    // A collection the container holds and the tables do not: no name, no
    // section.
    Container().AddCollectionForPhysical(INDEX_ID, 9);
    // Answers follow the caller's identities, so collection 9 needs an entry that allows JDOE
    // before he can expect it in his lists.
    Container().AddAccessControlEntry(INDEX_ID, 9, VorskSecurity::ObjectSecurityDescriptor::Allowed,
                                      JDOE.Identity());
    auto client = As(JDOE);
    const Tolvan::RequestEmptyParameters nothing;
    EXPECT_EQ(Exchange<Tolvan::ResultEnumCollections>(*client, InstanceMessages::EnumCollections, nothing)
                  .GetCollections(),
              (std::vector<std::u16string>{u"Zeta", u"News", u""}));
    const auto descriptions = Exchange<Tolvan::ResultEnumCollectionsDescription>(
        *client, InstanceMessages::EnumCollectionsDescriptions, nothing);
    // The nameless collection comes last among the names, as it was added last, but first here,
    // where an empty name sorts before "News". Both collections without a description to read show
    // "Fail" in its place, and the answer as a whole is still not an error.
    EXPECT_EQ(descriptions.GetCollectionsDescription(),
              (Tolvan::ResultEnumCollectionsDescription::Map{{{u"", 9}, {u"Fail", INDEX_ID}},
                                                             {{u"News", NEWS}, {u"Fail", INDEX_ID}},
                                                             {{u"Zeta", ZETA}, {u"The tutorial", INDEX_ID}}}));
}

// ---- Documents ----

TEST_F(DocumentHandlerTest, AResultsDocumentLoadsAgainForThoseWhoMaySeeIt)
{
    StartSearch();
    // "News" is chosen because JDOE may see it and ADMIN may not, so one address serves both the
    // successful load and the refusal.
    const std::u16string uri = PageIn(NEWS);
    Tolvan::RequestLoadDocument request;
    // The cast assigns the address part of the request alone. The same is done below for the
    // request with highlights, which adds an expression to that address.
    static_cast<Tolvan::DocumentAddress&>(request) = FoundDocument(JDOE, uri, u"News");

    auto user = As(JDOE);
    const auto loaded = Exchange<Tolvan::ResultLoadDocumentReader>(*user, InstanceMessages::LoadDocument, request);
    EXPECT_FALSE(loaded.GetResultError().Error());
    // The result is dereferenced in the next lines, so a missing one has to end the test here.
    ASSERT_TRUE(loaded.Result());
    EXPECT_EQ(Platform::WidenUtf8(loaded.Result()->Document.GetURI()), uri);
    EXPECT_EQ(loaded.Result()->Document.GetTitle(), PageOf(uri).Document.Title);

    // admin may not see "News"; no document has the next identifier.
    auto administrator = As(ADMIN);
    Tolvan::RequestLoadDocument missing = request;
    // Index, mirror and slice stay as they were, so the document number is the one cause of the
    // refusal: 5 would become 1005. The test counts on no document having that number.
    missing.SetDocumentID(request.GetDocumentID() + 1000);
    // The first case is a document that exists but is closed to the caller, the second one that
    // doesn't exist. Both must get the same text and code, so the answer doesn't tell a caller
    // that a hidden document is there.
    const struct {
        RawInstanceClient* Client;
        const Tolvan::RequestLoadDocument* Request;
    } refused[] = {{administrator.get(), &request}, {user.get(), &missing}};
    for (const auto& entry : refused) {
        const auto answer =
            Exchange<Tolvan::ResultLoadDocumentReader>(*entry.Client, InstanceMessages::LoadDocument, *entry.Request);
        ExpectError(answer, NO_DOCUMENT, Instance::RESULT_FAILED);
        // A refused load still carries a result object, with an empty document in it. The layout
        // with highlights differs: there the document itself is absent.
        EXPECT_TRUE(answer.Result()->Document.GetURI().empty());
        Tolvan::RequestLoadDocumentAndHighlights highlights;
        static_cast<Tolvan::DocumentAddress&>(highlights) = *entry.Request;
        highlights.SetExpression(u"python");
        const auto withHighlights = Exchange<Tolvan::ResultLoadDocumentAndHighlights>(
            *entry.Client, InstanceMessages::LoadDocumentAndHighlights, highlights);
        ExpectError(withHighlights, NO_DOCUMENT, Instance::RESULT_FAILED);
        EXPECT_FALSE(withHighlights.Document().GetDocument());
    }
}

TEST_F(DocumentHandlerTest, ADocumentLoadsWithTheExpressionsHighlights)
{
    StartSearch();
    const std::u16string uri = PageIn(ZETA);
    Tolvan::RequestLoadDocumentAndHighlights request;
    static_cast<Tolvan::DocumentAddress&>(request) = FoundDocument(JDOE, uri, u"Zeta");
    request.SetExpression(u"python tutorial");

    // Only the document part is filled below. The status stays as constructed, so the byte
    // comparison at the end also requires the instance to send an untouched, successful status.
    Tolvan::ResultLoadDocumentAndHighlights direct;
    Container().LoadDocumentAndHighlights(request.GetPhysicalIndexID(), request.GetMirrorID(), request.GetSliceID(),
                                          request.GetDocumentID(), JDOE.Identities(), request.GetExpression(), false,
                                          direct.Document());
    ASSERT_TRUE(direct.Document().GetDocument());
    // At least one of the title highlights and the sentences must hold something. Otherwise the
    // comparison could succeed on a document in which nothing was marked.
    ASSERT_FALSE(direct.Document().GetTitleHighlights().empty() && direct.Document().GetSentence().empty());

    auto client = As(JDOE);
    // The answer is kept as raw bytes instead of going through Exchange, so the order and content
    // of each field are compared, even those no getter is called for here.
    ASSERT_TRUE(client->SendRequest(InstanceMessages::LoadDocumentAndHighlights, Encode(request)));
    std::string answer;
    ASSERT_TRUE(client->ReadMessage(answer));
    // The document, its sentences and both highlight lists, as the
    // container gives them.
    EXPECT_EQ(answer, Encode(direct));
}

// ---- Highlighting ----

TEST_F(DocumentHandlerTest, ADocumentIsHighlightedAsTheHighlighterWritesIt)
{
    StartSearch();
    const std::u16string uri = PageIn(ZETA);
    const auto request = HighlightRequest(uri, ZETA, u"python \"data structures\"");
    auto client = As(JDOE);

    // Without preferences: the settings' defaults.
    const HighlightedDocument byDefault = Highlight(*client, request);
    EXPECT_FALSE(byDefault.Status.GetResultError().Error());
    QueryHighlighterConfig::UserPrefs defaults;
    {
        // The defaults are copied under the read lock, and the block ends the lock before the job
        // runs. The copy can then be used without holding up anyone who wants to change the
        // settings.
        Tolvan::QueryHighlighterConfigReadLock hold(Highlighter());
        defaults = Highlighter().DefaultUserPrefs();
    }
    EXPECT_EQ(byDefault.Rendering, HighlightDirectly(defaults, request, JDOE));
    // Two empty renderings would also be equal, so this makes sure that the page's text is really
    // there.
    EXPECT_NE(byDefault.Rendering.find("python"), std::string::npos);

    // With preferences: the client's, even when their envelope says error.
    Tolvan::HighlightQueryUserPrefs own;
    own.SetError(u"whatever the client says");
    own.UseStemming(false);
    own.HighlightTags(Tolvan::HighlightQueryUserPrefs::SharedTagList(
        new Tolvan::HighlightQueryUserPrefs::TagList{{u"<mark-one>", u"</mark-one>"}}));
    const HighlightedDocument withOwn = Highlight(*client, request, &own);
    EXPECT_FALSE(withOwn.Status.GetResultError().Error());
    QueryHighlighterConfig::UserPrefs expected;
    // Only stemming and tags are set, so the other options keep their constructed values. The
    // comparison therefore also relies on the client's preferences and the highlighter's starting
    // from the same values.
    expected.UseStemming = false;
    expected.HighlightTags = own.HighlightTags();
    EXPECT_EQ(withOwn.Rendering, HighlightDirectly(expected, request, JDOE));
    EXPECT_NE(withOwn.Rendering.find("<mark-one>"), std::string::npos);
}

TEST_F(DocumentHandlerTest, AHighlightedDocumentComesThroughTheConnectorsReader)
{
    StartSearch();
    const std::u16string uri = PageIn(ZETA);
    // The connector opens the pipe as this process: the service account.
    Container().AddAccessControlEntry(INDEX_ID, ZETA, VorskSecurity::ObjectSecurityDescriptor::Allowed,
                                      SERVICE.Identity());
    Tolvan::CreateClientPipe connector(Tolvan::CreatePipePool(), PipeName(), ".", false, u"");
    const Vorsk::SmartPtr<VorskWindows::ClientNamedPipe> pipe = connector.GetClientPipe();
    Vorsk::BinaryStream stream(*pipe);
    Tolvan::RequestConnect connect;
    // The connect record is a message of its own and must come before any request. EndMessage
    // closes each message, so the instance can tell where one record ends.
    connect.SetInvisible(true);
    stream << connect;
    pipe->EndMessage();
    const auto request = HighlightRequest(uri, ZETA, u"python");
    stream << static_cast<std::uint32_t>(InstanceMessages::HighlightQueryInDocument) << request;
    Tolvan::WriteOptionalUserPrefs(stream, nullptr);
    pipe->EndMessage();

    // Gathers what the reader passes on. Each method reports success and a connected client, so
    // nothing on the output side gives the reader a reason to stop early.
    struct Collected : Tolvan::HighlightOutputSink {
        std::string Bytes;
        bool Write(const void* bytes, std::uint32_t count) override
        {
            Bytes.append(static_cast<const char*>(bytes), count);
            return true;
        }
        bool Commit() override { return true; }
        bool Flush() override { return true; }
        bool IsClientConnected() override { return true; }
    } output;
    Tolvan::ResultHighlightQueryInDocumentReader reader(output);
    ResultDefaultCommand status;
    reader.Receive(*pipe, status);
    EXPECT_FALSE(status.GetResultError().Error());
    QueryHighlighterConfig::UserPrefs defaults;
    {
        Tolvan::QueryHighlighterConfigReadLock hold(Highlighter());
        defaults = Highlighter().DefaultUserPrefs();
    }
    // The direct run uses SERVICE, not JDOE, since the pipe was opened as this process. The access
    // entry added above serves both runs.
    EXPECT_EQ(output.Bytes, HighlightDirectly(defaults, request, SERVICE));
    stream << static_cast<std::uint32_t>(InstanceMessages::END_OF_CONVERSATION);
    pipe->EndMessage();
}

TEST_F(DocumentHandlerTest, ADocumentTheHighlighterCannotLoadOrMarkIsAnError)
{
    StartSearch();
    auto client = As(JDOE);
    // Not held, and held but not for this caller's collection: an empty
    // document, then message 72 with the highlighter's own code.
    for (const auto& request :
         {HighlightRequest(u"file:///nowhere/page.html", ZETA, u"python"), HighlightRequest(PageIn(ALPHA), ALPHA, u"python")}) {
        const HighlightedDocument answer = Highlight(*client, request);
        EXPECT_TRUE(answer.Rendering.empty());
        ExpectError(answer.Status, NO_DOCUMENT, Instance::RESULT_DOCUMENT_NOT_FOUND);
    }
    // The job fails (the container is stopped under it): its text, as a
    // failure.
    Container().Stop(true);
    const auto request = HighlightRequest(PageIn(ZETA), ZETA, u"python");
    Vorsk::ByteStreamBuf output;
    const QueryHighlighterConfig::UserPrefs preferences;
    // The job is built here because HighlightDirectly expects DONE, and this one must fail. Its
    // own error text is then what the instance has to answer. The container alone is stopped, not
    // the instance, so the code is RESULT_FAILED and not the one for a stopped instance.
    Tolvan::QueryHighlighter job(preferences, request.GetQuery(), request.GetURI(), Tolvan::SourceKey(INDEX_ID, ZETA, 1),
                                 JDOE.Identities(), Tolvan::QueryHighlighter::Container(&Container()), output);
    Tolvan::QueryHighlighterScheduler::GetInstance()->HighlightDocument(job);
    ASSERT_EQ(job.StatusCode(), Tolvan::QueryHighlighter::FAILED);
    const HighlightedDocument failed = Highlight(*client, request);
    ExpectError(failed.Status, job.UnknownExceptionErrorMessage(), Instance::RESULT_FAILED);
}

TEST_F(DocumentHandlerTest, ThePreferencesAreTheSettingsCurrentDefaults)
{
    StartSearch();
    {
        // The reference leads to the live settings, so the changes are made under the write lock,
        // and it is released before the request that has to read them. Stemming and accents are
        // set to false, which differs from the values a newly constructed answer has.
        Highlighter().WriteLock();
        QueryHighlighterConfig::UserPrefs& defaults = Highlighter().DefaultUserPrefs();
        defaults.UseStemming = false;
        defaults.UseStopWords = true;
        defaults.IgnoreAccents = false;
        defaults.UseWildcards = true;
        defaults.HighlightTags = Vorsk::RefCount<QueryHighlighterConfig::TagPairs>(
            new QueryHighlighterConfig::TagPairs{{u"<b>", u"</b>"}, {u"<i>", u"</i>"}, {u"<u>", u"</u>"}});
        Highlighter().WriteUnlock();
    }
    auto client = As(JDOE);
    const auto preferences = Exchange<Tolvan::HighlightQueryUserPrefs>(
        *client, InstanceMessages::HighlightQueryUserPrefs, Tolvan::RequestEmptyParameters());
    EXPECT_FALSE(preferences.GetResultError().Error());
    EXPECT_FALSE(preferences.UseStemming());
    EXPECT_TRUE(preferences.UseStopWords());
    EXPECT_FALSE(preferences.IgnoreAccents());
    EXPECT_TRUE(preferences.UseWildcards());
    EXPECT_EQ(*preferences.HighlightTags(),
              (Tolvan::HighlightQueryUserPrefs::TagList{{u"<b>", u"</b>"}, {u"<i>", u"</i>"}, {u"<u>", u"</u>"}}));
}

TEST_F(DocumentHandlerTest, AQueryTextIsMarkedWithTheLowBitsOfItsIndex)
{
    StartSearch();
    auto client = As(JDOE);
    QueryHighlighterConfig::UserPrefs defaults;
    {
        Tolvan::QueryHighlighterConfigReadLock hold(Highlighter());
        defaults = Highlighter().DefaultUserPrefs();
    }
    // Marks the same text without the pipe, with a 16-bit index as the highlighter takes it.
    const auto direct = [&](const QueryHighlighterConfig::UserPrefs& preferences, std::uint16_t index) {
        std::u16string text;
        Tolvan::QueryHighlighter::HighlightQuery(preferences, u"python data", index, JDOE.Identities(),
                                                 Tolvan::QueryHighlighter::Container(&Container()), text);
        return text;
    };
    // 65539 is 65536 + 3, so its low 16 bits are 3, and the marked text must equal the direct one
    // for index 3.
    const Tolvan::ResultHighlightQuery marked = HighlightText(*client, HighlightQueryRecord(u"python data", 65539));
    EXPECT_FALSE(marked.GetResultError().Error());
    EXPECT_EQ(marked.GetHighlightedQuery(), direct(defaults, 3));
    EXPECT_NE(marked.GetHighlightedQuery().find(u"python"), std::u16string::npos);

    Tolvan::HighlightQueryUserPrefs own;
    own.SetError(u"ignored");
    own.HighlightTags(Tolvan::HighlightQueryUserPrefs::SharedTagList(
        new Tolvan::HighlightQueryUserPrefs::TagList{{u"[", u"]"}}));
    QueryHighlighterConfig::UserPrefs expected;
    expected.HighlightTags = own.HighlightTags();
    EXPECT_EQ(HighlightText(*client, HighlightQueryRecord(u"python data", 3, &own)).GetHighlightedQuery(),
              direct(expected, 3));
}

TEST_F(DocumentHandlerTest, AStoppedInstanceAnswersEachCodeInItsOwnLayout)
{
    StartSearch();
    // The pipe stays open after the stop: JDOE connects afterwards and still gets an answer to
    // each request.
    InstanceTesting::Stop(*m_Instance);
    auto client = As(JDOE);
    const Tolvan::RequestEmptyParameters nothing;
    // Each answer is read as its own type, so a bare status in place of the full layout would fail
    // to read. The load requests carry no address, as the refusal has to come whatever they ask
    // for.
    ExpectError(Exchange<Tolvan::ResultEnumCollections>(*client, InstanceMessages::EnumCollections, nothing),
                NOT_STARTED, Instance::RESULT_NOT_STARTED_OR_READ_ONLY);
    ExpectError(Exchange<Tolvan::ResultEnumCollectionsDescription>(*client,
                                                                    InstanceMessages::EnumCollectionsDescriptions,
                                                                    nothing),
                NOT_STARTED, Instance::RESULT_NOT_STARTED_OR_READ_ONLY);
    const auto loaded =
        Exchange<Tolvan::ResultLoadDocumentReader>(*client, InstanceMessages::LoadDocument, Tolvan::RequestLoadDocument());
    ExpectError(loaded, NOT_STARTED, Instance::RESULT_NOT_STARTED_OR_READ_ONLY);
    const auto withHighlights = Exchange<Tolvan::ResultLoadDocumentAndHighlights>(
        *client, InstanceMessages::LoadDocumentAndHighlights, Tolvan::RequestLoadDocumentAndHighlights());
    ExpectError(withHighlights, NOT_STARTED, Instance::RESULT_NOT_STARTED_OR_READ_ONLY);

    const HighlightedDocument highlighted = Highlight(*client, HighlightRequest(PageIn(ZETA), ZETA, u"python"));
    EXPECT_TRUE(highlighted.Rendering.empty());
    ExpectError(highlighted.Status, NOT_STARTED, Instance::RESULT_NOT_STARTED_OR_READ_ONLY);

    const auto preferences =
        Exchange<Tolvan::HighlightQueryUserPrefs>(*client, InstanceMessages::HighlightQueryUserPrefs, nothing);
    ExpectError(preferences, NOT_STARTED, Instance::RESULT_NOT_STARTED_OR_READ_ONLY);
    // Refused preferences still have the full layout: the four options are true and the tag list
    // is there but empty, so it can be dereferenced.
    EXPECT_TRUE(preferences.UseStemming() && preferences.UseStopWords() && preferences.IgnoreAccents() &&
                preferences.UseWildcards());
    EXPECT_TRUE(preferences.HighlightTags()->empty());

    const Tolvan::ResultHighlightQuery marked = HighlightText(*client, HighlightQueryRecord(u"python", 3));
    ExpectError(marked, NOT_STARTED, Instance::RESULT_NOT_STARTED_OR_READ_ONLY);
    EXPECT_TRUE(marked.GetHighlightedQuery().empty());
}

// Preferences a client claims to send are read as far as its message goes.
TEST_F(DocumentHandlerTest, PreferencesThatClaimMoreThanTheMessageHoldsEndTheConnection)
{
    StartSearch();
    Vorsk::ByteStreamBuf record;
    Vorsk::BinaryStream stream(record);
    // After the text and index 3, the first true says that preferences follow. Then come their
    // status (no error, no text, code 0), four options and a count of 4294967295 tag pairs, of
    // which the message holds just half of one.
    stream << std::u16string(u"python") << std::uint32_t{3} << true << false << std::u16string() << std::int32_t{0}
           << true << true << true << true << std::uint32_t{0xFFFFFFFF} << std::u16string(u"<b>");
    // The log is emptied before the request, so the entry waited for below can't be one from the
    // start of the instance.
    m_Log->Clear();
    auto client = As(JDOE);
    ASSERT_TRUE(client->SendRequest(InstanceMessages::HighlightQuery, record.Bytes()));
    EXPECT_TRUE(client->Closed());
    EXPECT_TRUE(m_Log->WaitFor(u"The client " + JDOE.AccountText() + u" sent invalid data."));
}

// Highlighting requests run beside one another and beside whoever takes
// the state lock for writing (a configuration change).
TEST_F(DocumentHandlerTest, HighlightingRequestsRunBesideAWriterOfTheState)
{
    StartSearch();
    const std::u16string uri = PageIn(ZETA);
    const auto request = HighlightRequest(uri, ZETA, u"python");
    QueryHighlighterConfig::UserPrefs defaults;
    {
        Tolvan::QueryHighlighterConfigReadLock hold(Highlighter());
        defaults = Highlighter().DefaultUserPrefs();
    }
    // Both expected results are made before the writer starts, so they come from a quiet instance.
    const std::string expected = HighlightDirectly(defaults, request, JDOE);
    std::u16string expectedText;
    Tolvan::QueryHighlighter::HighlightQuery(defaults, u"python data", INDEX_ID, JDOE.Identities(),
                                             Tolvan::QueryHighlighter::Container(&Container()), expectedText);

    std::atomic<bool> done{false};
    std::thread writer([&] {
        VorskThread::ReadWriteSemaphore& state = InstanceTesting::StateLock(*m_Instance);
        while (!done) {
            // The lock is held for about 200 microseconds at a time and given up in between, so
            // requests keep meeting a writer but still get their turn.
            state.WriteLock();
            std::this_thread::sleep_for(std::chrono::microseconds(200));
            state.WriteUnlock();
            std::this_thread::yield();
        }
    });
    constexpr int CLIENTS = 4;
    constexpr int ROUNDS = 5;
    std::atomic<int> good{0};
    std::vector<std::thread> clients;
    for (int c = 0; c < CLIENTS; ++c)
        clients.emplace_back([&] {
            // Each thread has its own connection, because requests and answers of several threads
            // on one pipe would get mixed up.
            auto client = As(JDOE);
            for (int round = 0; round < ROUNDS; ++round) {
                const HighlightedDocument document = Highlight(*client, request);
                const Tolvan::ResultHighlightQuery text =
                    HighlightText(*client, HighlightQueryRecord(u"python data", INDEX_ID));
                // A round counts when the rendering, the status and the marked text are all right.
                // The counter is atomic as the threads share it.
                if (document.Rendering == expected && !document.Status.GetResultError().Error() &&
                    text.GetHighlightedQuery() == expectedText)
                    ++good;
            }
        });
    for (std::thread& client : clients)
        client.join();
    // The writer is told to stop after the clients have finished, so it competes with them for the
    // whole run. It is joined before the locals it refers to go away. With 4 clients and 5 rounds
    // each, 20 good rounds are expected.
    done = true;
    writer.join();
    EXPECT_EQ(good.load(), CLIENTS * ROUNDS);
}

} // namespace InstanceDocumentHandlerTests
