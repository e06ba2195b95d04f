// The fake instance's search codes (1002 to 1014): the records it decodes
// (with the optional preferences of 1011 and 1013), the shape of each
// default and error answer as the search server reads it, and the two
// messages of code 1011.

#include "FakeInstance.h"

#include <InstanceHelper/CollectionResults.h>
#include <InstanceHelper/DocumentRecords.h>
#include <InstanceHelper/HighlightQueryRecords.h>
#include <InstanceHelper/QueryAnalysisRequests.h>
#include <InstanceHelper/QueryAnalysisResults.h>
#include <InstanceHelper/RequestConnect.h>
#include <InstanceHelper/RequestPerformQuery.h>
#include <InstanceHelper/ResultPerformQuery.h>

#include <VorskWindows/VorskNamedPipe.h>

#include <VorskBase/VorskByteStreamBuf.h>

#include <VorskTestSupport.h>

#include <gtest/gtest.h>

#include <string>

namespace Tolvan::Testing {
namespace FakeSearchCodesTest {

// A search client of the fake: connect record, requests, end.
class SearchClient {
public:
    explicit SearchClient(const std::string& instance)
    {
        // The fake's name is appended to the common pipe name, which connects this client to that
        // one fake.
        m_Pipe = new VorskWindows::ClientNamedPipe(InstanceMessages::NAMED_PIPE_NAME + instance);
        m_Pipe->Initialize(false, std::u16string());
        RequestConnect connect;
        connect.SetInvisible(true);
        Vorsk::BinaryStream stream(*m_Pipe);
        // The connect record goes first, as a message of its own without a code in front. No
        // answer to it is read, so the first call of `Message` returns the answer to the first
        // request.
        stream << connect;
        m_Pipe->EndMessage();
    }
    // Sends `code` with `bytes` as its record in one message.
    void Send(std::uint32_t code, const std::string& bytes = std::string())
    {
        Vorsk::BinaryStream stream(*m_Pipe);
        // The code and the record belong to the same message, so the message is ended once, after
        // both. Without `bytes` the code goes out alone, as it does for requests that have no
        // record.
        stream << code;
        stream.Write(bytes.data(), static_cast<std::uint32_t>(bytes.size()));
        m_Pipe->EndMessage();
    }
    // The next message, whole.
    std::string Message()
    {
        // Moves to the next message before any bytes are taken. Requests with two answer messages
        // need two calls of this method; one left unread would be taken for the answer to the next
        // request.
        m_Pipe->ReadMessage();
        std::string bytes;
        char buffer[4096];
        // A message may be longer than the buffer, so the pieces are collected until a read
        // returns 0. An answer of 5000 bytes needs at least two passes, and an empty message gives
        // an empty string at once.
        for (;;) {
            const std::uint32_t count = m_Pipe->Get(buffer, sizeof buffer);
            if (count == 0)
                break;
            bytes.append(buffer, count);
        }
        m_Pipe->EndMessage();
        return bytes;
    }
    void End() { Send(InstanceMessages::END_OF_CONVERSATION); }

private:
    Vorsk::SmartPtr<VorskWindows::ClientNamedPipe> m_Pipe;
};

template <class T>
T DecodeAll(const std::string& bytes, bool& whole)
{
    Vorsk::ByteStreamBuf buffer(bytes);
    Vorsk::BinaryStream stream(buffer);
    // The braces give plain numbers a defined start value too, since this is also used with
    // std::uint32_t.
    T value{};
    stream >> value;
    // True when the record used up all of the bytes. Each call overwrites the flag, so a test has
    // to check it before the next call if it wants the answer for this one.
    whole = buffer.EndOfFile();
    return value;
}

std::string ErrorOf(const ResultDefaultCommand& result)
{
    std::u16string text;
    // Turns the absence of an error into a text, so one string comparison covers both outcomes and
    // a failure prints the unexpected error.
    return result.GetError(text) ? Vorsk::Testing::Utf8(text) : "no error";
}

// The request bytes of code 1011 or 1013 followed by the client's flag
// byte and optional preferences.
template <class Request>
std::string WithPrefs(const Request& request, const HighlightQueryUserPrefs* prefs)
{
    Vorsk::ByteStreamBuf buffer;
    Vorsk::BinaryStream stream(buffer);
    stream << request;
    // The preferences are no part of the request record itself; they are appended after it. A null
    // pointer still writes the flag, so the receiver can tell that none follow.
    WriteOptionalUserPrefs(stream, prefs);
    return buffer.Bytes();
}

TEST(FakeInstanceSearchCodes, DefaultAnswersHaveTheShapeOfEachReply)
{
    // The fake is declared before the client, so it is destroyed after it and is there for the
    // whole conversation.
    FakeInstance fake;
    SearchClient client(fake.Name());
    bool whole = false;

    client.Send(InstanceMessages::EnumCollectionsDescriptions);
    const auto collections = DecodeAll<ResultEnumCollectionsDescription>(client.Message(), whole);
    // Checking `whole` as well as the fields is what tests the shape: an answer with extra bytes
    // at its end could still decode into the expected values.
    EXPECT_TRUE(whole);
    EXPECT_EQ(ErrorOf(collections), "no error");
    EXPECT_TRUE(collections.GetCollectionsDescription().empty());

    client.Send(InstanceMessages::CanIQuery);
    EXPECT_FALSE(DecodeAll<ResultCanIQuery>(client.Message(), whole).GetCanYouQuery());
    EXPECT_TRUE(whole);

    RequestWildcardsSupported wildcards;
    wildcards.PhysicalIndexID(3);
    client.Send(InstanceMessages::WildcardsSupported, Vorsk::Testing::Encode(wildcards));
    EXPECT_FALSE(DecodeAll<ResultWildcardsSupported>(client.Message(), whole).GetWildcardsSupported());
    EXPECT_TRUE(whole);

    RequestPerformQuery query;
    query.Expression(u"python");
    client.Send(InstanceMessages::PerformQuery, Vorsk::Testing::Encode(query));
    const auto results = DecodeAll<ResultPerformQueryReader>(client.Message(), whole);
    EXPECT_TRUE(whole);
    EXPECT_EQ(ErrorOf(results), "no error");
    EXPECT_EQ(results.GetResultsV().size(), 0u);

    // No envelope before these three.
    RequestParseQuery parse;
    // The answers to parsing, expanding and spelling correction start directly with their fields,
    // so there is no error to ask for and an empty result is all that can be checked.
    parse.Expression(u"a b");
    client.Send(InstanceMessages::ParsedQuery, Vorsk::Testing::Encode(parse));
    EXPECT_TRUE(DecodeAll<ResultParseQueryReader>(client.Message(), whole).MandatoryTerms().empty());
    EXPECT_TRUE(whole);
    RequestExpandedQuery expand;
    expand.Expression(u"a");
    client.Send(InstanceMessages::ExpandedQuery, Vorsk::Testing::Encode(expand));
    EXPECT_EQ(DecodeAll<ResultExpandedQuery>(client.Message(), whole).ExpandedQuery(), u"");
    EXPECT_TRUE(whole);
    RequestDidYouMean didYouMean;
    didYouMean.Expression(u"pyton");
    client.Send(InstanceMessages::DidYouMean, Vorsk::Testing::Encode(didYouMean));
    EXPECT_TRUE(DecodeAll<ResultDidYouMeanReader>(client.Message(), whole).QueryCorrection().empty());
    EXPECT_TRUE(whole);

    // A document that is not there.
    RequestLoadDocument load;
    // The default answer here is a refusal with text and code, since the fake has no documents
    // unless a test supplies them. The cast lets the signed code be compared with an unsigned
    // constant.
    client.Send(InstanceMessages::LoadDocument, Vorsk::Testing::Encode(load));
    const auto loaded = DecodeAll<ResultLoadDocumentReader>(client.Message(), whole);
    EXPECT_TRUE(whole);
    EXPECT_EQ(ErrorOf(loaded), "The requested document does not exist.");
    EXPECT_EQ(static_cast<std::uint32_t>(loaded.GetCode()), 0x80004005u);
    RequestLoadDocumentAndHighlights loadWith;
    client.Send(InstanceMessages::LoadDocumentAndHighlights, Vorsk::Testing::Encode(loadWith));
    const auto loadedWith = DecodeAll<ResultLoadDocumentAndHighlights>(client.Message(), whole);
    EXPECT_TRUE(whole);
    // This request differs from the plain load: its envelope reports no error, and the missing
    // document shows up as a null pointer instead. A caller has to test the pointer, not just the
    // envelope.
    EXPECT_EQ(ErrorOf(loadedWith), "no error");
    EXPECT_FALSE(loadedWith.Document().GetDocument());

    // Two messages: an empty rendering, then the envelope.
    RequestHighlightQueryInDocument inDocument;
    client.Send(InstanceMessages::HighlightQueryInDocument, WithPrefs(inDocument, nullptr));
    // The rendering is raw bytes in the first message, and success or failure is known only from
    // the second. Both must be read, in this order, before another request is sent.
    EXPECT_EQ(client.Message(), "");
    EXPECT_EQ(ErrorOf(DecodeAll<ResultDefaultCommand>(client.Message(), whole)), "no error");
    EXPECT_TRUE(whole);

    client.Send(InstanceMessages::HighlightQueryUserPrefs);
    const auto prefs = DecodeAll<HighlightQueryUserPrefs>(client.Message(), whole);
    EXPECT_TRUE(whole);
    // All four options are on by default, so a client that asks before anything is configured gets
    // the full set.
    EXPECT_TRUE(prefs.UseStemming() && prefs.UseStopWords() && prefs.IgnoreAccents() && prefs.UseWildcards());

    RequestHighlightQuery highlight;
    highlight.SetQuery(u"a");
    client.Send(InstanceMessages::HighlightQuery, Vorsk::Testing::Encode(highlight));
    const auto highlighted = DecodeAll<ResultHighlightQuery>(client.Message(), whole);
    EXPECT_TRUE(whole);
    EXPECT_EQ(highlighted.GetHighlightedQuery(), u"");

    // The bare u32.
    client.Send(InstanceMessages::RetrieveMaximumResultsPerQuery);
    // The answer is four bytes with neither an envelope nor a length, and `whole` confirms that
    // nothing else was sent.
    EXPECT_EQ(DecodeAll<std::uint32_t>(client.Message(), whole), FakeInstance::MAXIMUM_RESULTS_PER_QUERY);
    EXPECT_TRUE(whole);
    client.End();
    // The fake works through messages on its own side of the pipe. Waiting for the final code,
    // which is sent last, means every earlier request has been handled when the malformed count is
    // read.
    ASSERT_TRUE(fake.WaitForRequests(InstanceMessages::END_OF_CONVERSATION, 1));
    EXPECT_EQ(fake.MalformedCount(), 0u);
}

TEST(FakeInstanceSearchCodes, ErrorAnswersKeepEachShape)
{
    FakeInstance fake;
    const std::u16string text = u"refused";
    // The constant does not fit a positive 32-bit signed number, so it is cast once here and
    // compared as the signed value the envelope returns.
    const std::int32_t code = static_cast<std::int32_t>(0x80040201);
    // Eleven codes get the same error. Eight of them are checked through the table below; the
    // other three, which answer in two messages or without an envelope, follow after the loop.
    for (const std::uint32_t each :
         {InstanceMessages::EnumCollectionsDescriptions, InstanceMessages::CanIQuery,
          InstanceMessages::WildcardsSupported, InstanceMessages::PerformQuery, InstanceMessages::LoadDocument,
          InstanceMessages::LoadDocumentAndHighlights, InstanceMessages::HighlightQueryInDocument,
          InstanceMessages::HighlightQueryUserPrefs, InstanceMessages::HighlightQuery,
          InstanceMessages::RetrieveMaximumResultsPerQuery, InstanceMessages::DidYouMean})
        fake.Answer(each, FakeInstance::Error(text, code));
    SearchClient client(fake.Name());
    bool whole = false;
    struct Case {
        std::uint32_t code;
        std::string request;
    };
    RequestWildcardsSupported wildcards;
    RequestPerformQuery query;
    RequestLoadDocument load;
    RequestLoadDocumentAndHighlights loadWith;
    RequestHighlightQuery highlight;
    // Default records are enough for the requests, because the configured error does not depend on
    // what they contain.
    const Case cases[] = {
        {InstanceMessages::EnumCollectionsDescriptions, ""},
        {InstanceMessages::CanIQuery, ""},
        {InstanceMessages::WildcardsSupported, Vorsk::Testing::Encode(wildcards)},
        {InstanceMessages::PerformQuery, Vorsk::Testing::Encode(query)},
        {InstanceMessages::LoadDocument, Vorsk::Testing::Encode(load)},
        {InstanceMessages::LoadDocumentAndHighlights, Vorsk::Testing::Encode(loadWith)},
        {InstanceMessages::HighlightQueryUserPrefs, ""},
        {InstanceMessages::HighlightQuery, Vorsk::Testing::Encode(highlight)},
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(each.code);
        client.Send(each.code, each.request);
        const std::string reply = client.Message();
        ResultDefaultCommand envelope;
        // Each reply is decoded as its full type, so the check covers the fields after the
        // envelope too. Assigning to the base type then keeps the error and code and drops the
        // rest, which lets the same comparisons serve all eight. The default branch is
        // `HighlightQuery`, the one code not named; a new row in the table needs its own branch.
        switch (each.code) {
        case InstanceMessages::EnumCollectionsDescriptions:
            envelope = DecodeAll<ResultEnumCollectionsDescription>(reply, whole);
            break;
        case InstanceMessages::CanIQuery: envelope = DecodeAll<ResultCanIQuery>(reply, whole); break;
        case InstanceMessages::WildcardsSupported: envelope = DecodeAll<ResultWildcardsSupported>(reply, whole); break;
        case InstanceMessages::PerformQuery: envelope = DecodeAll<ResultPerformQueryReader>(reply, whole); break;
        case InstanceMessages::LoadDocument: envelope = DecodeAll<ResultLoadDocumentReader>(reply, whole); break;
        case InstanceMessages::LoadDocumentAndHighlights:
            envelope = DecodeAll<ResultLoadDocumentAndHighlights>(reply, whole);
            break;
        case InstanceMessages::HighlightQueryUserPrefs:
            envelope = DecodeAll<HighlightQueryUserPrefs>(reply, whole);
            break;
        default: envelope = DecodeAll<ResultHighlightQuery>(reply, whole); break;
        }
        EXPECT_TRUE(whole);
        EXPECT_EQ(ErrorOf(envelope), "refused");
        EXPECT_EQ(envelope.GetCode(), code);
    }
    // 1011: the empty rendering, then the error envelope.
    client.Send(InstanceMessages::HighlightQueryInDocument, WithPrefs(RequestHighlightQueryInDocument(), nullptr));
    // An error does not shorten the exchange: the first message is still sent, empty, so a client
    // can read two messages without knowing the outcome.
    EXPECT_EQ(client.Message(), "");
    const auto envelope = DecodeAll<ResultDefaultCommand>(client.Message(), whole);
    EXPECT_EQ(ErrorOf(envelope), "refused");
    EXPECT_EQ(envelope.GetCode(), code);
    // Without an envelope, an error is the default answer.
    client.Send(InstanceMessages::RetrieveMaximumResultsPerQuery);
    // The error was configured for this code as well, but the format has no place for it. The
    // client sees the ordinary number and cannot notice a failure.
    EXPECT_EQ(DecodeAll<std::uint32_t>(client.Message(), whole), FakeInstance::MAXIMUM_RESULTS_PER_QUERY);
    EXPECT_TRUE(whole);
    client.Send(InstanceMessages::DidYouMean, Vorsk::Testing::Encode(RequestDidYouMean()));
    EXPECT_TRUE(DecodeAll<ResultDidYouMeanReader>(client.Message(), whole).QueryCorrection().empty());
    EXPECT_TRUE(whole);
    client.End();
}

TEST(FakeInstanceSearchCodes, HighlightRequestsDecodeWithTheirPreferences)
{
    FakeInstance fake;
    ResultDefaultCommand envelope;
    envelope.SetError(u"gone");
    envelope.SetCode(static_cast<std::int32_t>(0x8004021E));
    // Set for one request, so the first highlight request gets this rendering and error while the
    // second falls back to the default. The 5000 bytes exceed the client's buffer of 4096, which
    // makes the reading loop run more than once.
    fake.AnswerOnce(InstanceMessages::HighlightQueryInDocument,
                    FakeInstance::HighlightedDocument(std::string(5000, 'x'), envelope));
    SearchClient client(fake.Name());

    RequestHighlightQueryInDocument inDocument;
    inDocument.SetURI(u"file:///a");
    inDocument.SetDocumentID(7);
    inDocument.SetQuery(u"word");
    HighlightQueryUserPrefs prefs;
    prefs.UseStemming(false);
    // Preferences are changed in two ways, a flag turned off and a pair of tags added, so the test
    // can tell that values were carried and not merely defaults.
    prefs.HighlightTags()->push_back({u"<b>", u"</b>"});
    client.Send(InstanceMessages::HighlightQueryInDocument, WithPrefs(inDocument, &prefs));
    EXPECT_EQ(client.Message(), std::string(5000, 'x'));
    bool whole = false;
    // A full rendering may be followed by an error, so receiving bytes does not mean that the
    // request succeeded.
    EXPECT_EQ(ErrorOf(DecodeAll<ResultDefaultCommand>(client.Message(), whole)), "gone");
    client.Send(InstanceMessages::HighlightQueryInDocument, WithPrefs(inDocument, nullptr));
    EXPECT_EQ(client.Message(), "");
    // The envelope's content does not matter here, but it has to be taken from the pipe; otherwise
    // the next request would read it as its answer.
    client.Message();

    RequestHighlightQuery highlight;
    highlight.SetQuery(u"word");
    highlight.SetPhysicalIndexID(3);
    client.Send(InstanceMessages::HighlightQuery, Vorsk::Testing::Encode(highlight));
    client.Message();
    // For this code the preferences are set inside the record, which encodes them itself, whereas
    // the request above has them appended by `WithPrefs`. The fake reports both through
    // `userPrefs`. The first query is sent before this call, to cover the case without them.
    highlight.SetUserPrefs(prefs);
    client.Send(InstanceMessages::HighlightQuery, Vorsk::Testing::Encode(highlight));
    client.Message();
    client.End();

    // The recorded requests are looked at only after the closing code has arrived, when all four
    // highlight requests are known to be in the list.
    ASSERT_TRUE(fake.WaitForRequests(InstanceMessages::END_OF_CONVERSATION, 1));
    const auto inDocuments = fake.Requests(InstanceMessages::HighlightQueryInDocument);
    // Asserted, not just expected, because the entries are indexed right after it. The null check
    // on `userPrefs` below stops the test for the same reason.
    ASSERT_EQ(inDocuments.size(), 2u);
    EXPECT_TRUE(inDocuments[0].decoded && inDocuments[1].decoded);
    EXPECT_EQ(inDocuments[0].Record<RequestHighlightQueryInDocument>().GetURI(), u"file:///a");
    EXPECT_EQ(inDocuments[0].Record<RequestHighlightQueryInDocument>().GetDocumentID(), 7u);
    ASSERT_NE(inDocuments[0].userPrefs, nullptr);
    EXPECT_FALSE(inDocuments[0].userPrefs->UseStemming());
    ASSERT_EQ(inDocuments[0].userPrefs->HighlightTags()->size(), 1u);
    EXPECT_EQ(inDocuments[0].userPrefs->HighlightTags()->at(0).second, u"</b>");
    // No preferences is recorded as a null pointer, not as a default object, so a test can tell
    // "none sent" from "sent with default values".
    EXPECT_EQ(inDocuments[1].userPrefs, nullptr);
    const auto highlights = fake.Requests(InstanceMessages::HighlightQuery);
    ASSERT_EQ(highlights.size(), 2u);
    EXPECT_TRUE(highlights[0].decoded && highlights[1].decoded);
    EXPECT_EQ(highlights[0].userPrefs, nullptr);
    ASSERT_NE(highlights[1].userPrefs, nullptr);
    EXPECT_FALSE(highlights[1].userPrefs->UseStemming());
    // Every request, with and without the optional part, must have decoded cleanly to its last
    // byte for this to stay at zero.
    EXPECT_EQ(fake.MalformedCount(), 0u);
}

} // namespace FakeSearchCodesTest
} // namespace Tolvan::Testing
