// A query exchange over a real pipe: the client sends code 1005 and its
// request, the instance stand-in reads it through the reading window and
// answers with a page written from engine entries, and the client reads
// the page back into its own results.

#include <InstanceHelper/InstanceMessages.h>
#include <InstanceHelper/MessageReadingWindow.h>
#include <InstanceHelper/RequestPerformQuery.h>
#include <InstanceHelper/ResultPerformQuery.h>

#include <VorskWindows/VorskNamedPipe.h>

#include <VorskBase/VorskBinaryStream.h>
#include <VorskBase/VorskByteStreamBuf.h>
#include <VorskBase/VorskException.h>

#include <InstancePipePair.h>
#include <PipeTestSupport.h>
#include <QueryPageSample.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <thread>

namespace Tolvan {
namespace QueryRecordsPipeTest {
namespace {

// Drives query exchanges with the client on the test thread and the answering side on a second
// thread, joined by a pipe pair made for that one exchange. The request goes over as a message, a
// callback run on the second thread checks it and fills the answer, and the client decodes what
// comes back. The second thread is joined before the decoded page is handed to the test, so
// whatever the callback wrote can then be read without a lock. Results are compared through
// getters, and by their serialized bytes where a whole structure has to match.
template <class T>
std::string Bytes(const T& value)
{
    Vorsk::ByteStreamBuf out;
    Vorsk::BinaryStream stream(out);
    stream << value;
    return out.Bytes();
}

// Each test supplies only a request and a callback. The threads, the message boundaries and the
// choice between page and refusal stay in Exchange, so no test touches the pipe itself.
class QueryRecordsPipe : public VorskWindows::Testing::PipeTest {
protected:
    // Runs one exchange: the stand-in reads the code and request and
    // answers with what `answer` fills; the client's reader is returned.
    ResultPerformQueryReader Exchange(const RequestPerformQuery& request,
        const std::function<void(const RequestPerformQuery&, ResultPerformQueryWriter&)>& answer,
        std::size_t* answerBytes = nullptr)
    {
        // The pair is built before the thread starts and outlives it, because the thread function
        // captures it, like every other local it uses, by reference.
        Testing::InstancePipePair pair(Name());
        std::thread instance([&] {
            MessageReadingWindow window(*pair.server);
            Vorsk::BinaryStream stream(window);
            std::uint32_t code = 0;
            RequestPerformQuery received;
            stream >> code >> received;
            // The request message is closed on the window before anything is answered, matching
            // the client's EndMessage after its write.
            window.EndMessage();
            // EXPECT is used because a failing ASSERT would return from the thread function before
            // an answer was written, leaving the client's read without one.
            EXPECT_EQ(code, InstanceMessages::PerformQuery);
            ResultPerformQueryWriter writer;
            answer(received, writer);
            // A page the wire cannot carry becomes an error envelope, as the
            // instance answers it.
            if (!writer.FitsWireForm() && !writer.GetResultError().Error()) {
                // The refusal is a fresh writer holding only the error, so no part of the page
                // that did not fit goes along with it.
                ResultPerformQueryWriter refused;
                refused.SetError(u"The result page cannot be sent.");
                stream << refused;
            } else {
                stream << writer;
            }
            // The size comes from encoding `writer` a second time, not from the pipe. It measures
            // the callback's page even when a refusal was sent, so a caller passes answerBytes
            // only for a page that fits the wire form.
            if (answerBytes != nullptr)
                *answerBytes = Bytes(writer).size();
            pair.server->EndMessage();
        });
        Vorsk::BinaryStream stream(*pair.client);
        // The cast fixes the code at four bytes, the width the other thread extracts into its
        // std::uint32_t.
        stream << static_cast<std::uint32_t>(InstanceMessages::PerformQuery) << request;
        pair.client->EndMessage();
        ResultPerformQueryReader reader;
        stream >> reader;
        pair.client->EndMessage();
        // Joining orders the callback's writes, *answerBytes included, before the caller's checks.
        // It must also come before `instance` leaves scope, since destroying a joinable
        // std::thread ends the program.
        instance.join();
        return reader;
    }
};

// Compares getter by getter first, so a failure names the field that differs. A failing ASSERT
// leaves only this helper; the calling test goes on with its next check.
void ExpectSameDocument(const IndexedDocument& read, const IndexedDocument& sent)
{
    EXPECT_EQ(read.GetDocumentID(), sent.GetDocumentID());
    EXPECT_EQ(read.GetPhysicalID(), sent.GetPhysicalID());
    EXPECT_EQ(read.GetSliceID(), sent.GetSliceID());
    EXPECT_EQ(read.GetCollectionID(), sent.GetCollectionID());
    EXPECT_EQ(read.GetSourceID(), sent.GetSourceID());
    EXPECT_EQ(read.GetOriginalSize(), sent.GetOriginalSize());
    EXPECT_EQ(read.GetFlags(), sent.GetFlags());
    EXPECT_EQ(read.GetURI(), sent.GetURI());
    EXPECT_EQ(read.GetClickableURI(), sent.GetClickableURI());
    EXPECT_EQ(read.GetTitle(), sent.GetTitle());
    EXPECT_EQ(read.GetDate(), sent.GetDate());
    EXPECT_EQ(read.GetRetrievedDate(), sent.GetRetrievedDate());
    EXPECT_EQ(read.GetSummarySentence(), sent.GetSummarySentence());
    EXPECT_EQ(read.GetConcepts(), sent.GetConcepts());
    ASSERT_EQ(read.GetSystemFieldsS().size(), sent.GetSystemFieldsS().size());
    ASSERT_EQ(read.GetUserFieldsS().size(), sent.GetUserFieldsS().size());
    // Fields and the rest of the body: the whole pipe form.
    EXPECT_EQ(Bytes(read), Bytes(sent));
}

TEST_F(QueryRecordsPipe, PageOfAHundredResultsReadsBackFieldByField)
{
    RequestPerformQuery request;
    request.Expression(u"search AND server");
    request.Collections({u"Reports"});
    request.NumberOfResult(100);
    ResultPerformQueryWriter sent;
    Testing::FillSamplePage(sent, 100);
    std::size_t bytes = 0;
    const ResultPerformQueryReader reader = Exchange(
        request,
        [&](const RequestPerformQuery& received, ResultPerformQueryWriter& writer) {
            EXPECT_EQ(received.Expression(), u"search AND server");
            EXPECT_EQ(received.NumberOfResult(), 100u);
            // The copy is made on the second thread while the test thread is inside Exchange, so
            // `sent` is not used from both at once. It stays the reference for the checks below.
            writer = sent;
        },
        &bytes);
    // The encoded page has to be longer than 4 * 32768 = 131072 bytes; a sample shrunk below that
    // fails here even if it reads back correctly.
    EXPECT_GT(bytes, 4u * 32768u);

    EXPECT_FALSE(reader.GetResultError().Error());
    // This must be an ASSERT: the loop indexes 0 to 99 on the strength of it.
    ASSERT_EQ(reader.GetResultsV().size(), 100u);
    for (std::size_t i = 0; i < 100; ++i) {
        SCOPED_TRACE(i);
        const QueryResult& read = *reader.GetResultsV()[i];
        const IndexedDocumentWeight& entry = sent.GetResults()[i];
        ExpectSameDocument(read.Document, *entry.GetDocument());
        EXPECT_EQ(read.Weight, entry.GetWeight());
        EXPECT_EQ(read.PctScore, entry.GetPctScore());
        ASSERT_EQ(read.Sentence.size(), entry.GetSentence().size());
        for (std::size_t s = 0; s < read.Sentence.size(); ++s) {
            EXPECT_EQ(read.Sentence[s].text, entry.GetSentence()[s].text);
            EXPECT_EQ(read.Sentence[s].score, entry.GetSentence()[s].score);
            EXPECT_EQ(Bytes(read.Sentence[s].highlights), Bytes(entry.GetSentence()[s].highlights));
        }
        EXPECT_EQ(read.Fixed, entry.GetFixed());
        EXPECT_EQ(Bytes(read.TitleHighlights), Bytes(entry.GetTitleHighlights()));
        EXPECT_EQ(Bytes(read.URIHighlights), Bytes(entry.GetURIHighlights()));
    }
    // These totals, the time, the flags and the offset are set by FillSamplePage, not in this
    // test, so a change to the sample has to be repeated here.
    EXPECT_EQ(reader.TotalResults(), 12345u);
    EXPECT_EQ(reader.TotalResultsFiltered(), 12000u);
    EXPECT_EQ(reader.CPUTime(), 0.0125);
    EXPECT_TRUE(reader.ResultsFiltered());
    EXPECT_TRUE(reader.Optimized());
    EXPECT_EQ(reader.OffsetLocalGMT(), -300);
    EXPECT_EQ(reader.GetStopWord(), sent.GetStopWord());
    ASSERT_EQ(reader.GetQueryCorrections().size(), 1u);
    EXPECT_EQ(Bytes(reader.GetQueryCorrections()[0]), Bytes(sent.GetQueryCorrections()[0]));
    EXPECT_EQ(reader.QueryException().GetExceptionType(), QueryException::SUCCESS);
    EXPECT_TRUE(reader.QueryException().GetLabel().empty());
}

TEST_F(QueryRecordsPipe, SummaryListAtTheLimitCrossesAndBeyondItIsRefused)
{
    // Replaces the sample document's summary with `count` equal sentences, so the list length
    // alone decides whether the entry fits.
    const auto withSentences = [](std::size_t count) {
        IndexedDocumentPtr document = Testing::SampleDocument(1);
        document->GetSummarySentence().assign(count, SummarySentence(u"one sentence", 2, 1));
        return IndexedDocumentWeight(document, SORT_BY_RELEVANCE, 5, 1, 0, {}, {}, {}, false, {}, {});
    };
    RequestPerformQuery request;
    // 65535 is the largest value a 16-bit count can hold, so this page must cross complete.
    const ResultPerformQueryReader limit = Exchange(request,
        [&](const RequestPerformQuery&, ResultPerformQueryWriter& writer) { writer.AddResult(withSentences(65535)); });
    ASSERT_EQ(limit.GetResultsV().size(), 1u);
    EXPECT_EQ(limit.GetResultsV()[0]->Document.GetSummarySentence().size(), 65535u);

    const ResultPerformQueryReader refused =
        Exchange(request, [&](const RequestPerformQuery&, ResultPerformQueryWriter& writer) {
            // A valid entry goes in front of the oversized one to show that one bad entry refuses
            // the whole page: the client ends up with the message and no results, not with one.
            writer.AddResult(Testing::SampleEntry(3));
            writer.AddResult(withSentences(65536));
        });
    std::u16string message;
    EXPECT_TRUE(refused.GetError(message));
    EXPECT_EQ(message, u"The result page cannot be sent.");
    EXPECT_TRUE(refused.GetResultsV().empty());
}

TEST_F(QueryRecordsPipe, DocumentCountExchange)
{
    const RequestPerformQuery request = RequestPerformQuery::DocumentCount(u"kyto", {u"Web"}, {}, u"en", 0, 0xFFFF);
    const ResultPerformQueryReader reader =
        Exchange(request, [](const RequestPerformQuery& received, ResultPerformQueryWriter& writer) {
            EXPECT_TRUE(received.ExecuteDocumentCount());
            EXPECT_TRUE(received.DoNotLog());
            EXPECT_EQ(received.SortCriteria(), SORT_BY_DATE_OLDEST_FIRST);
            // The answer has to be marked as a document count by the callback; the request's own
            // flag does not reach the writer. Marked so, it carries the total without a result
            // list.
            writer.ExecuteDocumentCount(true);
            writer.TotalResults(42);
        });
    EXPECT_EQ(reader.TotalResults(), 42u);
    EXPECT_TRUE(reader.GetResultsV().empty());
}

} // namespace
} // namespace QueryRecordsPipeTest
} // namespace Tolvan
