// The byte forms of the query request and result records and of the query
// analysis records, and what their readers make of short or lying input.

#include <InstanceHelper/CollectionResults.h>
#include <InstanceHelper/MessageReadingWindow.h>
#include <InstanceHelper/QueryAnalysisRequests.h>
#include <InstanceHelper/QueryAnalysisResults.h>
#include <InstanceHelper/RequestPerformQuery.h>
#include <InstanceHelper/ResultPerformQuery.h>

#include <Tolvan/IndexedDocument.h>

#include <VorskBase/VorskBinaryStream.h>
#include <VorskBase/VorskByteStreamBuf.h>
#include <VorskBase/VorskException.h>

#include <VorskMem/VorskMemoryPool.h>

#include <VorskTestSupport.h>

#include <RecordBytes.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace Tolvan {
namespace QueryRecordsTest {
namespace {

using Vorsk::Testing::Hex;
using Testing::Decode;
using Testing::Encode;
using Testing::NO_ERROR_ENVELOPE;
using Testing::Text;
using Testing::U16;
using Testing::U32;

// Pins the byte layout of the query records by encoding them and comparing the result with hex
// text or with strings put together from small helpers, then decodes the same bytes and checks the
// values. Numbers are little-endian, and a text is a 16-bit length followed by its UTF-16 units.
// Records with an envelope start with seven zero bytes when there is no error, and consist of the
// envelope alone when there is one. Further tests fill 16-bit counts to their limit and feed
// readers counts that the input cannot back up.
ResultDefaultCommand ErrorEnvelope()
{
    ResultDefaultCommand envelope;
    return Testing::SetErrorOn(envelope);
}

TEST(RequestPerformQuery, DefaultsAndTheDocumentCountForm)
{
    // The default form is 37 bytes: two empty texts, two empty lists, two zero numbers, an empty
    // language, two flags, the offset, a sort value of 1, a flag, the index FF FF and two more
    // flags.
    EXPECT_EQ(Hex(Encode(RequestPerformQuery())),
              "00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 "
              "01 00 00 00 00 FF FF 00 00");

    const RequestPerformQuery count =
        RequestPerformQuery::DocumentCount(u"ab", {u"c"}, {u"7"}, u"en", -60, 3);
    // The offset -60 appears as C4 FF FF FF, its two's complement form. The oldest-first sort is
    // 03 00 00 00, and the last argument, 3, is the two-byte index between the flags. The two
    // numbers ahead of the language are 1 here, against 0 in the defaults.
    EXPECT_EQ(Hex(Encode(count)), "02 00 61 00 62 00 00 00 01 00 00 00 01 00 63 00 01 00 00 00 01 00 37 00 "
                                  "01 00 00 00 01 00 00 00 02 00 65 00 6E 00 00 00 C4 FF FF FF 03 00 00 00 "
                                  "01 03 00 00 01");

    RequestPerformQuery full;
    full.Expression(u"kyto AND search");
    full.AdvancedExpression(u"@title=x");
    full.Collections({u"web", u"mail"});
    full.CollectionIDs({u"1", u"2", u"3"});
    full.FirstResult(10);
    full.NumberOfResult(20);
    full.PreferredLanguage(u"fr");
    full.FilterDuplicates(true);
    full.Optimize(true);
    full.OffsetLocalGMT(120);
    full.SortCriteria(SORT_BY_INDEXED_DATE_OLDEST_FIRST);
    full.DoNotLog(true);
    full.PhysicalIndexID(0);
    full.UseWildcards(true);
    const std::string bytes = Encode(full);
    // Starting from `count` instead of an empty request shows that decoding overwrites every
    // field: its ExecuteDocumentCount is true beforehand and has to be false at the end.
    RequestPerformQuery read = count;
    Decode(bytes, read);
    EXPECT_EQ(Encode(read), bytes);
    EXPECT_EQ(read.Collections(), full.Collections());
    EXPECT_EQ(read.SortCriteria(), SORT_BY_INDEXED_DATE_OLDEST_FIRST);
    EXPECT_FALSE(read.ExecuteDocumentCount());
}

TEST(RequestPerformQuery, LongExpressionTakesTheEscape)
{
    // The three lengths sit around the escape. 0xFFFE is the last to fit the plain two-byte
    // length, 0xFFFF already needs the escape because that value is the marker, and 70000 would
    // not fit in 16 bits at all.
    for (const std::size_t length : {std::size_t(0xFFFE), std::size_t(0xFFFF), std::size_t(70000)}) {
        RequestPerformQuery request;
        request.Expression(std::u16string(length, u'q'));
        const std::string bytes = Encode(request);
        if (length < 0xFFFF)
            EXPECT_EQ(Hex(bytes.substr(0, 2)), "FE FF");
        else
            EXPECT_EQ(bytes.substr(0, 6), U16(0xFFFF) + U32(static_cast<std::uint32_t>(length)));
        // The index is checked as well because it lies behind the expression: a reader that
        // misjudged the length would pick it up from the wrong place.
        RequestPerformQuery read;
        Decode(bytes, read);
        EXPECT_EQ(read.Expression(), request.Expression());
        EXPECT_EQ(read.PhysicalIndexID(), 0xFFFF);
    }
}

TEST(ResultPerformQuery, ErrorIsTheEnvelopeAlone)
{
    // Total, stop word, count flag and result are all set on purpose. The error outranks each of
    // them, the short document count form included, and none leaves a byte behind the envelope.
    ResultPerformQueryWriter writer;
    writer.SetError(u"no");
    writer.SetCode(-2147467259);
    writer.TotalResults(5);
    writer.AddStopWord(u"the");
    writer.ExecuteDocumentCount(true);
    IndexedDocumentPtr document(new IndexedDocument(1));
    writer.AddResult(IndexedDocumentWeight(document, SORT_BY_RELEVANCE, 1, 1, 0, {}, {}, {}, false, {}, {}));
    const std::string bytes = Encode(writer);
    EXPECT_EQ(bytes, Encode(ErrorEnvelope()));

    // A reader that held a page before holds nothing after the error.
    ResultPerformQueryWriter page;
    page.AddResult(IndexedDocumentWeight(document, SORT_BY_RELEVANCE, 1, 1, 0, {}, {}, {}, false, {}, {}));
    page.TotalResults(7);
    page.AddStopWord(u"a");
    ResultPerformQueryReader reader;
    Decode(Encode(page), reader);
    ASSERT_EQ(reader.GetResultsV().size(), 1u);
    // The same reader is used again without a reset, so the empty page below is the work of
    // decoding the error. Message and code must equal what ErrorEnvelope puts in.
    Decode(bytes, reader);
    std::u16string message;
    EXPECT_TRUE(reader.GetError(message));
    EXPECT_EQ(message, u"no");
    EXPECT_EQ(reader.GetCode(), -2147467259);
    EXPECT_TRUE(reader.GetResultsV().empty());
    EXPECT_EQ(reader.TotalResults(), 0u);
    EXPECT_TRUE(reader.GetStopWord().empty());
}

TEST(ResultPerformQuery, DocumentCountCarriesOnlyTheTotal)
{
    ResultPerformQueryWriter writer;
    writer.ExecuteDocumentCount(true);
    writer.TotalResults(1234);
    writer.TotalResultsFiltered(9);
    writer.CPUTime(2.5);
    writer.Optimized(true);
    writer.AddStopWord(u"of");
    // Seven envelope bytes, the flag 01 that marks a document count, then 1234 = 0x04D2 as D2 04
    // 00 00. The filtered total, time, flag and stop word set above are not written.
    EXPECT_EQ(Hex(Encode(writer)), "00 00 00 00 00 00 00 01 D2 04 00 00");

    ResultPerformQueryReader reader;
    Decode(Encode(writer), reader);
    EXPECT_EQ(reader.TotalResults(), 1234u);
    // Values missing from the short form read as their defaults, so a caller cannot tell a
    // filtered total of 9 that was dropped from one that was never set.
    EXPECT_EQ(reader.TotalResultsFiltered(), 0u);
    EXPECT_EQ(reader.CPUTime(), 0.0);
    EXPECT_FALSE(reader.Optimized());
    EXPECT_FALSE(reader.ResultsFiltered());
    EXPECT_TRUE(reader.GetStopWord().empty());
    EXPECT_TRUE(reader.GetQueryCorrections().empty());
    EXPECT_EQ(reader.QueryException().GetExceptionType(), QueryException::SUCCESS);
}

TEST(ResultPerformQuery, NoMatch)
{
    ResultPerformQueryWriter writer;
    writer.CPUTime(0.5);
    writer.ResultsFiltered(true);
    writer.OffsetLocalGMT(60);
    // After the envelope, a zero flag marks a full page and three zero numbers are the result
    // count and both totals. The double 0.5 ends in E0 3F, 01 00 are the two flags, and 3C is the
    // offset 60. Two empty lists follow, then the exception type 1 with an empty label.
    EXPECT_EQ(Hex(Encode(writer)), "00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 "
                                   "00 00 00 00 00 00 E0 3F 01 00 3C 00 00 00 00 00 00 00 00 00 00 00 "
                                   "01 00 00 00 00 00");

    // A query error travels in a complete record.
    writer.QueryException(QueryException(QueryException::INVALID_NEAR, "near"));
    writer.AddStopWord(u"x");
    ResultPerformQueryReader reader;
    Decode(Encode(writer), reader);
    // The envelope reports no error although the query failed, so a client has to look at
    // QueryException as well as at GetResultError.
    EXPECT_FALSE(reader.GetResultError().Error());
    EXPECT_EQ(reader.QueryException().GetExceptionType(), QueryException::INVALID_NEAR);
    EXPECT_EQ(reader.QueryException().GetLabel(), u"near");
    EXPECT_EQ(reader.CPUTime(), 0.5);
    EXPECT_TRUE(reader.ResultsFiltered());
    EXPECT_EQ(reader.OffsetLocalGMT(), 60);
    EXPECT_EQ(reader.GetStopWord(), std::vector<std::u16string>{u"x"});
}

TEST(ResultPerformQuery, OneResultInWireOrder)
{
    // Each byte of this ID differs, so the 04 03 02 01 at the end of the ten-byte prefix below
    // proves the byte order. Physical, mirror and slice IDs precede it with two bytes each.
    IndexedDocumentPtr document(new IndexedDocument(0x01020304));
    document->SetPhysicalID(1);
    document->SetMirrorID(2);
    document->SetSliceID(3);
    SentenceList sentences(1);
    sentences[0].text = u"s";
    sentences[0].score = 9;
    sentences[0].highlights.push_back({0, 1});
    HighlightList title, uri;
    title.push_back({4, 5});
    ResultPerformQueryWriter writer;
    writer.AddResult(
        IndexedDocumentWeight(document, SORT_BY_RELEVANCE, 77, 1.0f, 0, {}, {}, sentences, true, title, uri));
    WordCorrectionList words;
    words.push_back(WordCorrectionPtr(new WordCorrection(u"teh", u"the")));
    writer.AddQueryCorrection(QueryCorrection(u"the", words));

    const std::string documentForm = Encode(*document);
    EXPECT_EQ(Hex(documentForm.substr(0, 10)), "01 00 02 00 03 00 04 03 02 01");
    // Behind the document come weight 77, the score 1.0f as 0x3F800000, one sentence with its
    // text, score and highlight, the fixed flag, one title highlight and an empty URI list. The
    // page tail follows: both totals, eight bytes of time, two flags, the offset, no stop words,
    // one correction and the exception.
    const std::string expected = NO_ERROR_ENVELOPE + '\0' + U32(1) + documentForm + U32(77) + U32(0x3F800000) +
                                 U32(1) + Text(u"s") + U32(9) + U32(1) + U32(0) + U32(1) + '\1' + U32(1) +
                                 U32(4) + U32(5) + U32(0) + U32(0) + U32(0) + std::string(8, '\0') +
                                 std::string(2, '\0') + U32(0) + U32(0) + U32(1) +
                                 Encode(writer.GetQueryCorrections()[0]) + U32(1) + Text(u"");
    // The hex comparison comes first because its failure message is readable; the raw one repeats
    // the check on the bytes themselves.
    EXPECT_EQ(Hex(Encode(writer)), Hex(expected));
    EXPECT_EQ(Encode(writer), expected);

    ResultPerformQueryReader reader;
    Decode(expected, reader);
    ASSERT_EQ(reader.GetResultsV().size(), 1u);
    const QueryResult& read = *reader.GetResultsV()[0];
    // Encoding the decoded document again compares all of its wire form at once, including parts
    // that have no check of their own here.
    EXPECT_EQ(Encode(read.Document), documentForm);
    EXPECT_EQ(read.Weight, 77u);
    EXPECT_EQ(read.PctScore, 1.0f);
    ASSERT_EQ(read.Sentence.size(), 1u);
    EXPECT_EQ(read.Sentence[0].text, u"s");
    EXPECT_EQ(read.Sentence[0].score, 9u);
    EXPECT_TRUE(read.Fixed);
    ASSERT_EQ(read.TitleHighlights.size(), 1u);
    EXPECT_EQ(read.TitleHighlights[0], (Highlight{4, 5}));
    EXPECT_TRUE(read.URIHighlights.empty());
    ASSERT_EQ(reader.GetQueryCorrections().size(), 1u);
    EXPECT_EQ(reader.GetQueryCorrections()[0].CorrectedQuery(), u"the");
    ASSERT_EQ(reader.GetQueryCorrections()[0].GetNumberCorrectedWord(), 1u);
    EXPECT_EQ(reader.GetQueryCorrections()[0].GetCorrectedWordV()[0]->GetWord(), u"teh");
}

// A document with `count` entries in one 16-bit-counted list, chosen by
// `list` (0 summary sentences, 1 concepts, 2 system fields, 3 user fields).
IndexedDocumentPtr DocumentWithList(int list, std::size_t count)
{
    IndexedDocumentPtr document(new IndexedDocument(1));
    for (std::size_t i = 0; i < count; ++i) {
        // Every field gets its own name, f0, f1 and so on, so the list length does not depend on
        // how equal names are treated.
        const std::string name = "f" + std::to_string(i);
        switch (list) {
        case 0: document->GetSummarySentence().emplace_back(u"x", 1, 1); break;
        case 1: document->GetConcepts().push_back(u"c"); break;
        case 2: document->AddSystemField(CustomField(name, name, std::int32_t(1))); break;
        default: document->AddUserField(CustomField(name, name, std::int32_t(1))); break;
        }
    }
    return document;
}

TEST(ResultPerformQuery, SixteenBitCountsAreFilledOrRefusedBeforeTheFirstByte)
{
    for (int list = 0; list < 4; ++list) {
        SCOPED_TRACE(list);
        ResultPerformQueryWriter full;
        // 0xFFFF is a valid count here, not an escape as it is for a text length: all 65535
        // entries have to come back.
        full.AddResult(IndexedDocumentWeight(DocumentWithList(list, 0xFFFF), SORT_BY_RELEVANCE, 1, 0, 0, {}, {}, {},
                                             false, {}, {}));
        ResultPerformQueryReader reader;
        Decode(Encode(full), reader);
        ASSERT_EQ(reader.GetResultsV().size(), 1u);
        const IndexedDocument& read = reader.GetResultsV()[0]->Document;
        // The order of this array must follow the numbering of `list` in DocumentWithList, since
        // `list` is the index into it.
        const std::size_t counts[] = {read.GetSummarySentence().size(), read.GetConcepts().size(),
                                      read.GetSystemFieldsS().size(), read.GetUserFieldsS().size()};
        EXPECT_EQ(counts[list], 0xFFFFu);

        // The bad document comes last: nothing of the page is written.
        ResultPerformQueryWriter over;
        // The full entry in front is valid, so a writer that checked each entry only on reaching
        // it would already have put bytes out before the throw.
        over.AddResult(full.GetResults()[0]);
        // 0x10000 is 65536, whose low 16 bits are zero. Cut to the wire's width, the count would
        // claim an empty list while its entries still followed.
        over.AddResult(IndexedDocumentWeight(DocumentWithList(list, 0x10000), SORT_BY_RELEVANCE, 1, 0, 0, {}, {},
                                             {}, false, {}, {}));
        Vorsk::ByteStreamBuf out;
        Vorsk::BinaryStream stream(out);
        EXPECT_THROW(stream << over, Vorsk::BinaryStreamPutEOFException);
        // An empty buffer after the throw means the whole page is checked before the stream is
        // touched, so the caller can still send something else in its place.
        EXPECT_EQ(out.Bytes().size(), 0u);
    }
    // An entry without a document cannot be written either.
    ResultPerformQueryWriter empty;
    empty.AddResult(IndexedDocumentWeight());
    // FitsWireForm gives the same verdict as the throw below without needing a stream, which lets
    // a caller choose an error answer beforehand.
    EXPECT_FALSE(empty.FitsWireForm());
    Vorsk::ByteStreamBuf out;
    Vorsk::BinaryStream stream(out);
    EXPECT_THROW(stream << empty, Vorsk::BinaryStreamPutEOFException);
    EXPECT_EQ(out.Bytes().size(), 0u);
}

TEST(QueryAnalysisRequests, Forms)
{
    EXPECT_EQ(Hex(Encode(RequestParseQuery())), "00 00");
    // An expanded query adds a 16-bit index to the text, FF FF by default. The other requests take
    // their parts from the same set: text alone, text and a flag byte, or the index alone.
    EXPECT_EQ(Hex(Encode(RequestExpandedQuery())), "00 00 FF FF");
    EXPECT_EQ(Hex(Encode(RequestDidYouMean())), "00 00 00");
    EXPECT_EQ(Hex(Encode(RequestWildcardsSupported())), "FF FF");

    RequestExpandedQuery expanded;
    expanded.Expression(u"ab");
    expanded.PhysicalIndexID(2);
    // The first 02 00 is the text length and the last 02 00 is the index.
    EXPECT_EQ(Hex(Encode(expanded)), "02 00 61 00 62 00 02 00");
    RequestExpandedQuery readExpanded;
    Decode(Encode(expanded), readExpanded);
    EXPECT_EQ(readExpanded.Expression(), u"ab");
    EXPECT_EQ(readExpanded.PhysicalIndexID(), 2);

    RequestDidYouMean didYouMean;
    didYouMean.Expression(u"z");
    didYouMean.UseWildcards(true);
    EXPECT_EQ(Hex(Encode(didYouMean)), "01 00 7A 00 01");
    RequestDidYouMean readDidYouMean;
    Decode(Encode(didYouMean), readDidYouMean);
    EXPECT_TRUE(readDidYouMean.UseWildcards());

    RequestParseQuery parse;
    parse.Expression(u"q");
    RequestParseQuery readParse;
    Decode(Encode(parse), readParse);
    EXPECT_EQ(readParse.Expression(), u"q");
    RequestWildcardsSupported wildcards;
    wildcards.PhysicalIndexID(0x1234);
    RequestWildcardsSupported readWildcards;
    Decode(Encode(wildcards), readWildcards);
    EXPECT_EQ(readWildcards.PhysicalIndexID(), 0x1234);
}

TEST(ResultParseQuery, EmptyIsTwentyFiveBytesAndNearLeadsWithItsDistance)
{
    // Six empty lists with a four-byte count each and one flag byte make 6 * 4 + 1 = 25. No
    // envelope leads this record.
    EXPECT_EQ(Encode(ResultParseQueryWriter()), std::string(25, '\0'));

    ResultParseQueryWriter writer;
    writer.MandatoryTerms({u"a"});
    // The empty phrase is kept: it counts towards the 2 and travels as a zero length.
    writer.ExactPhrases({u"b c", u""});
    writer.FieldExpressions({FieldExpression{u"f", FieldExpression::EQUAL, u"v"}});
    writer.NearExpressions({NearExpression{u"l", u"r", 10}});
    writer.QueryException(true);
    // A field expression writes its comparison, 2 for EQUAL, between name and value, while a near
    // expression puts the distance 10 ahead of both words.
    const std::string expected = U32(1) + Text(u"a") + U32(0) + U32(0) + U32(2) + Text(u"b c") + Text(u"") + U32(1) +
                                 Text(u"f") + U32(2) + Text(u"v") + U32(1) + U32(10) + Text(u"l") + Text(u"r") + '\1';
    EXPECT_EQ(Hex(Encode(writer)), Hex(expected));

    ResultParseQueryReader reader;
    // The stale term stands in a list that arrives empty, which shows that a zero count clears the
    // list and does not leave it alone.
    reader.OptionalTerms({u"stale"});
    Decode(expected, reader);
    EXPECT_EQ(reader.MandatoryTerms(), writer.MandatoryTerms());
    EXPECT_TRUE(reader.OptionalTerms().empty());
    EXPECT_EQ(reader.ExactPhrases(), writer.ExactPhrases());
    ASSERT_EQ(reader.FieldExpressions().size(), 1u);
    EXPECT_EQ(reader.FieldExpressions()[0].value, u"v");
    EXPECT_EQ(reader.FieldExpressions()[0].comparison, FieldExpression::EQUAL);
    ASSERT_EQ(reader.NearExpressions().size(), 1u);
    EXPECT_EQ(reader.NearExpressions()[0].distance, 10u);
    EXPECT_EQ(reader.NearExpressions()[0].right, u"r");
    EXPECT_TRUE(reader.QueryException());
}

TEST(QueryAnalysisResults, ExpandedAndCorrectionsTravelWithoutEnvelope)
{
    ResultExpandedQuery expanded;
    expanded.ExpandedQuery(u"x OR y");
    EXPECT_EQ(Encode(expanded), Text(u"x OR y"));
    EXPECT_EQ(Hex(Encode(ResultExpandedQuery())), "00 00");
    ResultExpandedQuery readExpanded;
    Decode(Encode(expanded), readExpanded);
    EXPECT_EQ(readExpanded.ExpandedQuery(), u"x OR y");

    EXPECT_EQ(Hex(Encode(ResultDidYouMeanWriter())), "00 00 00 00");
    ResultDidYouMeanWriter corrections;
    WordCorrectionList words;
    WordCorrectionPtr word(new WordCorrection(u"serch", u"search"));
    word->SetFirstValue(3);
    words.push_back(word);
    corrections.AddQueryCorrection(QueryCorrection(u"search", words));
    // The default correction is written too, as two empty texts and a zero word count. It adds
    // eight bytes and is included in the leading 2.
    corrections.AddQueryCorrection(QueryCorrection());
    const std::string bytes = Encode(corrections);
    // For the one word, the value 3 set above and another number come before the wrong and the
    // right spelling, and an empty text closes it.
    EXPECT_EQ(bytes, U32(2) + Text(u"search") + Text(u"") + U32(1) + U32(3) + U32(0) + Text(u"serch") +
                         Text(u"search") + Text(u"") + Text(u"") + Text(u"") + U32(0));
    ResultDidYouMeanReader reader;
    Decode(bytes, reader);
    ASSERT_EQ(reader.QueryCorrection().size(), 2u);
    EXPECT_EQ(reader.QueryCorrection()[0].GetCorrectedWordV()[0]->GetFirstValue(), 3u);
    // The reader can be encoded as well, so a whole round trip is compared without going through
    // its getters.
    EXPECT_EQ(Encode(reader), bytes);
}

TEST(QueryAnalysisResults, FlagsFollowTheEnvelopeOnlyWithoutError)
{
    ResultWildcardsSupported wildcards;
    wildcards.SetWildcardsSupported(true);
    // The eighth byte is the flag. It is written for false as well, as the default ResultCanIQuery
    // below shows, so eight bytes are the full length without an error.
    EXPECT_EQ(Hex(Encode(wildcards)), "00 00 00 00 00 00 00 01");
    ResultCanIQuery can;
    can.SetCanYouQuery(true);
    EXPECT_EQ(Hex(Encode(can)), "00 00 00 00 00 00 00 01");
    EXPECT_EQ(Hex(Encode(ResultCanIQuery())), "00 00 00 00 00 00 00 00");

    // Copy construction and assignment are tried separately, since either could lose the flag that
    // the record adds to its envelope part.
    ResultCanIQuery copy(can);
    EXPECT_TRUE(copy.GetCanYouQuery());
    ResultWildcardsSupported assigned;
    assigned = wildcards;
    EXPECT_TRUE(assigned.GetWildcardsSupported());

    ResultCanIQuery read;
    Decode(Encode(can), read);
    EXPECT_TRUE(read.GetCanYouQuery());
    ResultWildcardsSupported readWildcards;
    Decode(Encode(wildcards), readWildcards);
    EXPECT_TRUE(readWildcards.GetWildcardsSupported());
}

TEST(QueryAnalysisResults, ErrorIsTheEnvelopeAloneForCodes1001To1004)
{
    const std::string envelope = Encode(ErrorEnvelope());
    // The record is taken by value, so the error is set on a copy. `descriptions` and `can` keep
    // their contents without an error, and the checks at the end of the test depend on that.
    auto withError = [](auto record) {
        record.SetError(u"no");
        record.SetCode(-2147467259);
        return record;
    };
    ResultEnumCollections names;
    names.AddCollection(u"web");
    ResultEnumCollectionsDescription descriptions;
    descriptions.AddCollectionDescription(u"web", u"Web", 1, 2);
    ResultCanIQuery can;
    can.SetCanYouQuery(true);
    ResultWildcardsSupported wildcards;
    wildcards.SetWildcardsSupported(true);
    EXPECT_EQ(Encode(withError(names)), envelope);
    EXPECT_EQ(Encode(withError(descriptions)), envelope);
    EXPECT_EQ(Encode(withError(can)), envelope);
    EXPECT_EQ(Encode(withError(wildcards)), envelope);

    // The readers keep what they held.
    Decode(envelope, descriptions);
    // Unlike ResultPerformQueryReader, which empties itself on an error, these records take over
    // the error and leave the old payload in place. A caller that reuses one has to check the
    // error before using the data.
    EXPECT_TRUE(descriptions.GetResultError().Error());
    EXPECT_EQ(descriptions.GetCollectionsDescription().size(), 1u);
    ResultEnumCollectionsDescription fresh;
    Decode(envelope, fresh);
    EXPECT_TRUE(fresh.GetCollectionsDescription().empty());
    Decode(envelope, can);
    EXPECT_TRUE(can.GetCanYouQuery());
}

TEST(CollectionResults, NamesInOrderAndDescriptionsInKeyOrder)
{
    ResultEnumCollections names;
    names.AddCollection(u"web");
    names.AddCollection(u"mail");
    // The second "web" is kept, and the names travel in the order they were added, so the count is
    // 3.
    names.AddCollection(u"web");
    const std::string namesForm = Encode(names);
    EXPECT_EQ(namesForm, NO_ERROR_ENVELOPE + U32(3) + Text(u"web") + Text(u"mail") + Text(u"web"));
    ResultEnumCollections readNames;
    Decode(namesForm, readNames);
    EXPECT_EQ(readNames.GetCollections(), names.GetCollections());

    ResultEnumCollectionsDescription descriptions;
    // Code-unit order: a surrogate pair (D83D) before U+FF21, "b" before both.
    descriptions.AddCollectionDescription(u"\uFF21", u"wide", 0, 1);
    descriptions.AddCollectionDescription(u"\U0001F600", u"smile", 0, 2);
    // The number belongs to the key: "b" with 2 and "b" with -1 are two entries. It is compared as
    // signed, so -1 comes first although its bytes are FF FF FF FF.
    descriptions.AddCollectionDescription(u"b", u"two", 2, 3);
    descriptions.AddCollectionDescription(u"b", u"minus", -1, 4);
    descriptions.AddCollectionDescription(u"b", u"again", 2, 5); // the key is there: ignored
    EXPECT_EQ(descriptions.GetCollectionsDescription().size(), 4u);
    // Each entry is the name, a 32-bit number, the description and a 16-bit number. For "b" with 2
    // it holds "two" and 3, so the first entry wins over the later "again" and 5.
    const std::string expected = NO_ERROR_ENVELOPE + U32(4) + Text(u"b") + U32(0xFFFFFFFF) + Text(u"minus") + U16(4) +
                                 Text(u"b") + U32(2) + Text(u"two") + U16(3) + Text(u"\U0001F600") + U32(0) +
                                 Text(u"smile") + U16(2) + Text(u"\uFF21") + U32(0) + Text(u"wide") + U16(1);
    EXPECT_EQ(Hex(Encode(descriptions)), Hex(expected));

    ResultEnumCollectionsDescription read;
    // The stale entry has to be gone after decoding: a successful read replaces the map, whereas
    // an error leaves it.
    read.AddCollectionDescription(u"stale", u"", 0, 0);
    Decode(expected, read);
    EXPECT_EQ(read.GetCollectionsDescription(), descriptions.GetCollectionsDescription());
    EXPECT_EQ(Hex(Encode(ResultEnumCollectionsDescription())), "00 00 00 00 00 00 00 00 00 00 00");
}

// Every list count of the readers claims 2^32 - 1 entries with a few bytes
// behind it: each read ends in EOF without reserving for the claim.
TEST(QueryRecords, HugeCountsEndInEOFWithBoundedMemory)
{
    // The limit on memory is checked at the end only if the pool counts allocations; the EOF
    // checks run either way.
    const bool counted = Vorsk::Testing::PoolCountsAllocations();
    std::uint32_t current = 0, peakBefore = 0, peakAfter = 0;
    VorskMem::VorskGetMemoryAllocated(current, peakBefore);

    // Forty bytes of 01 follow the false count, so a reader does get into the first entry. Taken
    // as a text length, 01 01 means 257 units, far more than is left.
    const std::string huge = U32(0xFFFFFFFF) + std::string(40, '\1');
    // Case i reads inputs[i], so both lists must keep the same order. The first three cases use
    // the same reader and differ only in how far their input goes before the false count.
    const std::vector<std::pair<const char*, std::function<void(Vorsk::BinaryStream&)>>> cases = {
        {"results", [](Vorsk::BinaryStream& in) { ResultPerformQueryReader r; in >> r; }},
        {"stop words", [](Vorsk::BinaryStream& in) { ResultPerformQueryReader r; in >> r; }},
        {"corrections", [](Vorsk::BinaryStream& in) { ResultPerformQueryReader r; in >> r; }},
        {"collections", [](Vorsk::BinaryStream& in) { RequestPerformQuery r; in >> r; }},
        {"parse terms", [](Vorsk::BinaryStream& in) { ResultParseQueryReader r; in >> r; }},
        {"did you mean", [](Vorsk::BinaryStream& in) { ResultDidYouMeanReader r; in >> r; }},
        {"names", [](Vorsk::BinaryStream& in) { ResultEnumCollections r; in >> r; }},
        {"descriptions", [](Vorsk::BinaryStream& in) { ResultEnumCollectionsDescription r; in >> r; }},
    };
    const std::string noMatchHead = NO_ERROR_ENVELOPE + '\0';
    // These 22 bytes are the fixed part between the results and the stop words: two totals, the
    // time, two flags and the offset.
    const std::string totalsHead = std::string(4 + 4 + 8 + 1 + 1 + 4, '\0');
    // Each input is valid up to the list it aims at. For the corrections that means no results,
    // the fixed part and an empty stop word list; for the collections, two empty texts.
    const std::vector<std::string> inputs = {
        noMatchHead + huge,
        noMatchHead + U32(0) + totalsHead + huge,
        noMatchHead + U32(0) + totalsHead + U32(0) + huge,
        std::string(4, '\0') + huge,
        huge,
        huge,
        NO_ERROR_ENVELOPE + huge,
        NO_ERROR_ENVELOPE + huge,
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].first);
        Vorsk::ByteStreamBuf source(inputs[i]);
        MessageReadingWindow window(source);
        Vorsk::BinaryStream in(window);
        // The exact exception type matters: a failed allocation for the claimed size would throw
        // something else and fail the check.
        EXPECT_THROW(cases[i].second(in), Vorsk::BinaryStreamGetEOFException);
    }
    VorskMem::VorskGetMemoryAllocated(current, peakAfter);
    if (counted) {
        // Only the growth of the peak counts, so earlier allocations do not disturb it. The limit
        // is 4 * 2^20 = 4194304, while room for 2^32 - 1 entries would take over a thousand times
        // that even at one byte each.
        EXPECT_LT(peakAfter - peakBefore, 4u << 20);
    }
}

} // namespace
} // namespace QueryRecordsTest
} // namespace Tolvan
