// Indexed documents: constructors, fields, the stored and pipe forms and
// summaries to a word budget.

#include "TolvanTestSupport.h"

#include <Tolvan/IndexedDocument.h>

#include <gtest/gtest.h>

namespace IndexedDocumentTests {

using Tolvan::CustomField;
using Tolvan::Highlight;
using Tolvan::HighlightList;
using Tolvan::IndexedDocument;
using Tolvan::SummarySentence;
using Vorsk::Testing::Bytes;
using Vorsk::Testing::Hex;

// Exercises Tolvan::IndexedDocument from construction to query summaries. Saved and LoadInto carry
// a document through an in-memory stream with Save and Load, so the tests can compare the stored
// form byte for byte, while Encode and the stream operators cover the pipe form, which puts ten
// bytes of ids in front. The summary tests share the three sentences of Summarised, whose third
// number is a score where lower is better; GetSummary picks by score up to a word budget, then
// prints in document order. GetSummary and GetQuerySummary write into a string and highlight list
// that the caller owns.
std::string Saved(const IndexedDocument& document)
{
    Vorsk::ByteStreamBuf buffer;
    Vorsk::BinaryStream stream(buffer);
    document.Save(stream);
    return buffer.Bytes();
}

// Loads into a document that already exists, so whatever the stored form does not carry keeps the
// value it had before. The tests use that both ways: to see ids survive at their defaults and to
// see old lists replaced.
void LoadInto(IndexedDocument& document, const std::string& bytes)
{
    Vorsk::ByteStreamBuf buffer(bytes);
    Vorsk::BinaryStream stream(buffer);
    document.Load(stream);
}

// Builds a bag through its own stream form, a 32-bit count followed by that many 32-bit hashes.
// For {5, 9} the bytes are 2, 5 and 9, four bytes each, which is also what StoredForm expects
// inside a saved document.
VorskAlgo::ShingleBag Bag(std::initializer_list<std::uint32_t> hashes)
{
    Vorsk::ByteStreamBuf buffer;
    Vorsk::BinaryStream stream(buffer);
    stream << static_cast<std::uint32_t>(hashes.size());
    for (std::uint32_t hash : hashes)
        stream << hash;
    VorskAlgo::ShingleBag bag;
    stream >> bag;
    return bag;
}

TEST(IndexedDocument, Constructors)
{
    const IndexedDocument bare(7);
    EXPECT_EQ(bare.GetDocumentID(), 7u);
    // 0xFFFF is the value of a 16-bit id that has not been set; 0 is therefore an ordinary id and
    // no test for "unset".
    for (std::uint16_t id : {bare.GetCollectionID(), bare.GetSourceID(), bare.GetPhysicalID(), bare.GetMirrorID(),
                             bare.GetSliceID()})
        EXPECT_EQ(id, 0xFFFF);
    EXPECT_TRUE(bare.GetSummarySentence().empty());
    EXPECT_EQ(bare.GetFlags(), 0);
    EXPECT_EQ(bare.GetDate().UTCTime(), 0);

    const IndexedDocument full(8, 1, 2, "file:///a", "/a", u"Title", u"", {u"one", u"two"});
    // The long constructor makes one summary sentence out of its summary argument even when that
    // text is empty, with no words and score 0. The short constructor above leaves the list empty,
    // so the two kinds of document differ in size here.
    ASSERT_EQ(full.GetSummarySentence().size(), 1u);
    EXPECT_TRUE(full.GetSummarySentence()[0] == SummarySentence(u"", 0, 0));
    EXPECT_EQ(full.GetCollectionID(), 1);
    EXPECT_EQ(full.GetSourceID(), 2);
    EXPECT_EQ(full.GetPhysicalID(), 0xFFFF);
    EXPECT_EQ(full.GetURI(), "file:///a");
    EXPECT_EQ(full.GetPrintableURI(), "/a");
    EXPECT_TRUE(full.GetClickableURI().empty());
    EXPECT_EQ(full.GetConcepts().size(), 2u);
}

TEST(IndexedDocument, FlagsAndFields)
{
    IndexedDocument document(1);
    using Getter = bool (IndexedDocument::*)() const;
    using Setter = void (IndexedDocument::*)(bool);
    // Pairs each getter and setter with its bit through member pointers, so the eight flags share
    // one loop and a ninth case would be one more row.
    const struct {
        Getter get;
        Setter set;
        std::uint8_t mask;
    } flags[] = {
        {&IndexedDocument::GetIsAttachment, &IndexedDocument::SetIsAttachment, 0x01},
        {&IndexedDocument::GetContainsAttachment, &IndexedDocument::SetContainsAttachment, 0x02},
        {&IndexedDocument::GetHasHTMLVersion, &IndexedDocument::SetHasHTMLVersion, 0x04},
        {&IndexedDocument::GetIsRecord, &IndexedDocument::SetIsRecord, 0x08},
        {&IndexedDocument::GetIsReference, &IndexedDocument::SetIsReference, 0x10},
        {&IndexedDocument::GetSkipSentencesScoring, &IndexedDocument::SetSkipSentencesScoring, 0x20},
        {&IndexedDocument::GetIsCaseSensitive, &IndexedDocument::SetIsCaseSensitive, 0x40},
        {&IndexedDocument::GetIsCopyProtected, &IndexedDocument::SetIsCopyProtected, 0x80},
    };
    // Each flag is set alone on a byte that is 0. Comparing the whole byte with the mask shows
    // that the setter touched its own bit and no other, and clearing it must bring the byte back
    // to 0 before the next row.
    for (const auto& flag : flags) {
        (document.*flag.set)(true);
        EXPECT_EQ(document.GetFlags(), flag.mask);
        EXPECT_TRUE((document.*flag.get)());
        (document.*flag.set)(false);
        EXPECT_EQ(document.GetFlags(), 0);
    }

    // System fields are unique by the second argument, the index name, compared with case: "b" is
    // refused because "sysdate" is taken, while "SYSDATE" counts as another field. The return
    // value is the sign of a refusal.
    EXPECT_TRUE(document.AddSystemField(CustomField("a", "sysdate", Vorsk::DateTime(1), "")));
    EXPECT_FALSE(document.AddSystemField(CustomField("b", "sysdate", Vorsk::DateTime(2), "")));
    EXPECT_TRUE(document.AddSystemField(CustomField("c", "SYSDATE", Vorsk::DateTime(3), "")));
    ASSERT_EQ(document.GetSystemFieldsS().size(), 2u);
    // The set is ordered by index name, not by insertion. 'S' (0x53) sorts before 's' (0x73), so
    // the field added last comes first.
    EXPECT_EQ(document.GetSystemFieldsS().begin()->GetFieldName(), "c");
    EXPECT_EQ(std::next(document.GetSystemFieldsS().begin())->GetFieldName(), "a");
    EXPECT_TRUE(document.AddUserField(CustomField("u", "u", std::string("x"))));
    EXPECT_EQ(document.GetUserFieldsS().size(), 1u);
}

TEST(IndexedDocument, StoredForm)
{
    // The numbers have a different value in each byte, so a swapped field or byte order shows up
    // in the comparison: 0x0102 must appear as 02 01.
    IndexedDocument document(9, 0x0102, 0x0304, "u", "p", u"T", u"S", {u"c"});
    document.SetClickableURI("k");
    document.SetOriginalSize(0x05060708);
    document.SetIsRecord(true);
    document.SetDate(0x11);
    document.SetRetrievedDate(0x22);
    document.GetShingleBag() = Bag({5, 9});
    // Only the word count is changed; the score stays 0 from the constructor, which gives the 3,
    // 0, 0, 0 at the end of the sentence below.
    document.GetSummarySentence()[0].WordCount(3);
    document.AddSystemField(CustomField("title", "systitle", std::string("v")));
    document.AddUserField(CustomField("n", "num", std::int32_t{-1}));
    // Strings start with a 16-bit length counted in characters, then take one byte per character
    // for the URIs and two for title, sentences and concepts. Lists start with a 16-bit count, the
    // shingles with a 32-bit one. In a custom field the byte after the name gives the kind of
    // value: 0 precedes the string "v", 3 precedes the 32-bit -1. The document id is not among
    // these bytes.
    const std::string expected =
        Bytes({0x02, 0x01, 0x04, 0x03, 0x08, 0x07, 0x06, 0x05, 0x08,  // ids, size, flags
               1, 0, 'u', 1, 0, 'p', 1, 0, 'k', 1, 0, 'T', 0,         // URIs, title
               0x11, 0, 0, 0, 0x22, 0, 0, 0,                          // dates
               2, 0, 0, 0, 5, 0, 0, 0, 9, 0, 0, 0,                    // shingles
               1, 0, 1, 0, 'S', 0, 3, 0, 0, 0,                        // summary sentences
               1, 0, 1, 0, 'c', 0,                                    // concepts
               1, 0, 8, 0, 's', 'y', 's', 't', 'i', 't', 'l', 'e', 0, 1, 0, 'v',  // system fields
               1, 0, 3, 0, 'n', 'u', 'm', 3, 0xFF, 0xFF, 0xFF, 0xFF});             // user fields
    EXPECT_EQ(Hex(Saved(document)), Hex(expected));

    IndexedDocument loaded(0);
    LoadInto(loaded, expected);
    EXPECT_EQ(Saved(loaded), expected);
    EXPECT_EQ(loaded.GetCollectionID(), 0x0102);
    EXPECT_EQ(loaded.GetClickableURI(), "k");
    EXPECT_TRUE(loaded.GetIsRecord());
    EXPECT_TRUE(loaded.GetShingleBag() == document.GetShingleBag());
    // Physical, mirror and slice ids are not part of the stored form, so the loaded document still
    // has the defaults of its constructor.
    EXPECT_EQ(loaded.GetPhysicalID(), 0xFFFF);
    // Just the index name is stored. The field was added with the name "title", but after loading
    // both names read "systitle".
    const CustomField& field = *loaded.GetSystemFieldsS().begin();
    EXPECT_EQ(field.GetFieldName(), "systitle");
    EXPECT_EQ(field.GetIdxFieldName(), "systitle");
    EXPECT_EQ(field.GetDateFormatW(), "");

    // A summary count of 0 empties the list; loading replaces every list.
    IndexedDocument target(1, 1, 1, "x", "y", u"z", u"old", {u"a", u"b"});
    target.AddUserField(CustomField("old", "old", std::string("o")));
    LoadInto(target, Saved(IndexedDocument(2)));
    EXPECT_TRUE(target.GetSummarySentence().empty());
    EXPECT_TRUE(target.GetConcepts().empty());
    EXPECT_TRUE(target.GetUserFieldsS().empty());

    // Tries every proper prefix, from no bytes to all but the last. Each must throw, so no
    // trailing part of the record may be read as optional.
    for (std::size_t size = 0; size < expected.size(); ++size) {
        IndexedDocument cut(0);
        EXPECT_THROW(LoadInto(cut, expected.substr(0, size)), Vorsk::BinaryStreamGetEOFException) << size;
    }
}

TEST(IndexedDocument, PipeForm)
{
    IndexedDocument document(0x0A0B0C0D, 1, 2, "u", "p", u"T", u"S", {});
    document.SetPhysicalID(3);
    document.SetMirrorID(4);
    document.SetSliceID(5);
    const std::string bytes = Vorsk::Testing::Encode(document);
    // The pipe form opens with physical, mirror and slice id, two bytes each, then the 32-bit
    // document id: 6 + 4 = 10 bytes, all low byte first. These are the ids that Save leaves out.
    EXPECT_EQ(Hex(bytes.substr(0, 10)), Hex(Bytes({3, 0, 4, 0, 5, 0, 0x0D, 0x0C, 0x0B, 0x0A})));
    // The rest equals the stored form here because this document has no text sentences; those
    // would be in the stored form alone.
    EXPECT_EQ(bytes.substr(10), Saved(document));
    IndexedDocument read(0);
    Vorsk::ByteStreamBuf buffer(bytes);
    Vorsk::BinaryStream stream(buffer);
    stream >> read;
    EXPECT_EQ(read.GetDocumentID(), 0x0A0B0C0Du);
    EXPECT_EQ(read.GetSliceID(), 5);
    EXPECT_EQ(Vorsk::Testing::Encode(read), bytes);
}

TEST(IndexedDocument, SaveRefusesCountsBeyond16Bits)
{
    IndexedDocument document(1);
    // 65536 is the first count that a 16-bit field cannot hold; written as it is, it would wrap to
    // 0 and the reader would lose its place.
    document.GetConcepts().assign(65536, u"c");
    Vorsk::ByteStreamBuf buffer;
    Vorsk::BinaryStream stream(buffer);
    EXPECT_THROW(document.Save(stream), Vorsk::BinaryStreamPutEOFException);
    // The refusal comes before the first byte is written, so a caller that catches the exception
    // has no half record in its stream. The counts must be checked ahead of all output to keep
    // this.
    EXPECT_TRUE(buffer.Bytes().empty());
    document.GetConcepts().resize(65535);
    EXPECT_NO_THROW(document.Save(stream));
    // The concepts are back at 65535, the largest count allowed, so the sentences alone cause this
    // refusal. It needs a fresh buffer, since the first one now holds a complete record.
    document.GetSummarySentence().assign(65536, SummarySentence(u"s", 1, 1));
    Vorsk::ByteStreamBuf again;
    Vorsk::BinaryStream againStream(again);
    EXPECT_THROW(document.Save(againStream), Vorsk::BinaryStreamPutEOFException);
    EXPECT_TRUE(again.Bytes().empty());
}

IndexedDocument& Summarised(IndexedDocument& document)
{
    document.GetSummarySentence() = {SummarySentence(u"First.", 10, 3), SummarySentence(u"Second.", 20, 1),
                                     SummarySentence(u"Third.", 30, 2)};
    return document;
}

TEST(IndexedDocument, SummaryToABudget)
{
    IndexedDocument document(1);
    Summarised(document);
    // Sentences are taken by rising score while the words taken so far are below the budget. With
    // 21, Second (20 words) leaves room, so Third comes along whole and the total is 50; with 20
    // the budget is met and it stops. A budget of 1 still gives one full sentence, and 0 gives
    // none.
    const struct {
        std::uint32_t budget;
        const char16_t* summary;
    } cases[] = {
        {25, u"Second.\nThird.\n"},
        {20, u"Second.\n"},
        {21, u"Second.\nThird.\n"},
        {1, u"Second.\n"},
        {1000, u"First.\nSecond.\nThird.\n"},
        {0, u""},
    };
    for (const auto& c : cases) {
        std::u16string summary;
        HighlightList highlights;
        document.GetSummary(c.budget, {}, summary, highlights);
        EXPECT_EQ(summary, c.summary) << c.budget;
        EXPECT_TRUE(highlights.empty());
    }

    // Nothing at all without summary sentences, not even reserved room.
    const IndexedDocument empty(2);
    std::u16string untouched = u"kept";
    // The capacity is noted first because a reserve would leave the text as it is and show only
    // here.
    const std::size_t capacity = untouched.capacity();
    HighlightList none;
    empty.GetSummary(100, {}, untouched, none);
    EXPECT_EQ(untouched, u"kept");
    EXPECT_EQ(untouched.capacity(), capacity);

    // A budget from a client reserves no more than the sentences give.
    std::u16string huge;
    HighlightList hugeHighlights;
    document.GetSummary(0xFFFFFFFF, {}, huge, hugeHighlights);
    // The three lines come to 22 characters, so a limit of 1000 leaves ample room for the string's
    // own growth but not for a reserve scaled to the budget.
    EXPECT_LT(huge.capacity(), 1000u);
}

TEST(IndexedDocument, SummaryHighlights)
{
    IndexedDocument document(1);
    Summarised(document);
    // The lists are matched to the sentences by position in the document, not by rank. The first
    // belongs to First, which a budget of 25 leaves out, so its span {1, 2} must not turn up in
    // the result.
    const std::vector<HighlightList> sentenceHighlights = {
        Tolvan::Testing::Highlights({{1, 2}}), Tolvan::Testing::Highlights({{0, 6}, {3, 1}}),
        Tolvan::Testing::Highlights({{2, 3}})};
    std::u16string summary = u"Before: ";
    HighlightList highlights;
    highlights.push_back(Highlight{99, 1});
    // Both outputs are appended to, and spans are moved by the length already in the summary.
    // "Before: " has 8 characters, so {0, 6} and {3, 1} of Second become {8, 6} and {11, 1};
    // "Second.\n" adds 8 more, so {2, 3} of Third becomes {18, 3}. The span that was there before
    // stays unshifted.
    document.GetSummary(25, sentenceHighlights, summary, highlights);
    EXPECT_EQ(summary, u"Before: Second.\nThird.\n");
    ASSERT_EQ(highlights.size(), 4u);
    EXPECT_EQ(highlights[0], (Highlight{99, 1}));
    EXPECT_EQ(highlights[1], (Highlight{8, 6}));
    EXPECT_EQ(highlights[2], (Highlight{11, 1}));
    // The third sentence starts after "Before: Second.\n".
    EXPECT_EQ(highlights[3], (Highlight{18, 3}));

    // A highlight list shorter than the sentences: the others get none.
    std::u16string shortSummary;
    HighlightList shortHighlights;
    document.GetSummary(1000, {Tolvan::Testing::Highlights({{0, 1}})}, shortSummary, shortHighlights);
    EXPECT_EQ(shortSummary, u"First.\nSecond.\nThird.\n");
    ASSERT_EQ(shortHighlights.size(), 1u);
    EXPECT_EQ(shortHighlights[0], (Highlight{0, 1}));
}

TEST(IndexedDocument, EqualScoresKeepDocumentOrder)
{
    // Forty equal scores are enough to expose an unstable sort; common std::sort implementations
    // use insertion sort on short lists, which would keep ties in order by luck.
    IndexedDocument document(1);
    for (int i = 0; i < 40; ++i)
        document.GetSummarySentence().push_back(SummarySentence(std::u16string(1, u'a' + i % 26), 1, 5));
    std::u16string summary;
    HighlightList highlights;
    document.GetSummary(3, {}, summary, highlights);
    EXPECT_EQ(summary, u"a\nb\nc\n");
}

// The sentences of the text beside the summary: stored after the summary's
// own with TEXT_SCORE and read back apart from them; the pipe form, what a
// client gets, leaves them out; the stored summary never shows them.
TEST(IndexedDocument, TextSentences)
{
    IndexedDocument document(1, 1, 2, "u", "p", u"T", u"Summary.", {});
    document.GetTextSentences().Add(u"One of the text.", 4);
    document.GetTextSentences().Add(u"Two.", 1);
    // A summary sentence that scores as one of the text is stored below it.
    document.GetSummarySentence().emplace_back(u"Odd.", 1, SummarySentence::TEXT_SCORE);

    IndexedDocument read(0);
    LoadInto(read, Saved(document));
    ASSERT_EQ(read.GetSummarySentence().size(), 2u);
    // TEXT_SCORE is what marks a stored sentence as one of the text. Left with that score, "Odd."
    // would be read back into the wrong list, so it is saved with MAX_SUMMARY_SCORE instead.
    EXPECT_TRUE(read.GetSummarySentence()[1] == SummarySentence(u"Odd.", 1, SummarySentence::MAX_SUMMARY_SCORE));
    ASSERT_EQ(read.GetTextSentences().size(), 2u);
    EXPECT_EQ(read.GetTextSentences()[0], u"One of the text.");
    EXPECT_EQ(read.GetTextSentences().WordCount(0), 4u);
    EXPECT_EQ(read.GetTextSentences()[1], u"Two.");
    // The score changed by the first save is not changed again, so a document can be loaded and
    // saved repeatedly with the same bytes.
    EXPECT_EQ(Saved(read), Saved(document));

    IndexedDocument piped(0);
    Vorsk::ByteStreamBuf buffer(Vorsk::Testing::Encode(document));
    Vorsk::BinaryStream stream(buffer);
    stream >> piped;
    EXPECT_EQ(piped.GetSummarySentence().size(), 2u);
    EXPECT_TRUE(piped.GetTextSentences().empty());

    std::u16string summary;
    HighlightList highlights;
    // The budget is far above the words of both lists, so the text sentences are missing by rule
    // and not for lack of room.
    read.GetSummary(1000, {}, summary, highlights);
    EXPECT_EQ(summary, u"Summary.\nOdd.\n");
}

// The summary of a hit is the stored summary where that shows the query;
// else the sentences that hold the query (the best first, to the budget,
// in the hit's order); else the stored summary still.
TEST(IndexedDocument, QuerySummary)
{
    IndexedDocument document(1);
    Summarised(document);
    // Makes one sentence of a hit. Its score runs the other way from a summary sentence's: the
    // higher one is taken first, as the budget of 3 shows.
    const auto sentence = [](const char16_t* text, std::uint32_t score,
                             std::initializer_list<Highlight> spans) {
        Tolvan::Sentence out;
        out.text = text;
        out.score = score;
        out.highlights = Tolvan::Testing::Highlights(spans);
        return out;
    };
    const Tolvan::SentenceList without = {sentence(u"First.", 0, {}), sentence(u"Second.", 0, {}),
                                          sentence(u"Third.", 0, {})};
    const Tolvan::SentenceList with = {sentence(u"First.", 0, {}), sentence(u"Second.", 0, {}),
                                       sentence(u"Third.", 5, {{0, 5}}),
                                       sentence(u"The csv module reads rows.", 20, {{4, 3}})};
    // With 25 the stored summary includes Third, which has a span, so it is kept and {0, 5} moves
    // by the 8 characters of "Second.\n". With 3 the stored summary is only Second, without a
    // span, so the sentence scoring 20 replaces it. With 6 its five words leave room for Third,
    // printed first as in the hit; "Third.\n" then moves {4, 3} to {11, 3}.
    const struct {
        const Tolvan::SentenceList* sentences;
        std::uint32_t budget;
        const char16_t* summary;
        std::vector<Highlight> highlights;
    } cases[] = {
        {&without, 25, u"Second.\nThird.\n", {}},
        {&with, 25, u"Second.\nThird.\n", {{8, 5}}},
        {&with, 3, u"The csv module reads rows.\n", {{4, 3}}},
        {&with, 6, u"Third.\nThe csv module reads rows.\n", {{0, 5}, {11, 3}}},
        {&with, 0, u"", {}},
    };
    for (const auto& c : cases) {
        std::u16string summary;
        HighlightList highlights;
        document.GetQuerySummary(c.budget, *c.sentences, summary, highlights);
        EXPECT_EQ(summary, c.summary) << c.budget;
        EXPECT_EQ(std::vector<Highlight>(highlights.begin(), highlights.end()), c.highlights) << c.budget;
    }
}

TEST(SummarySentence, StreamForm)
{
    const SummarySentence sentence(u"Hi", 2, 7);
    // Text length, the UTF-16 characters, word count and score follow each other, each number in
    // 16 bits.
    EXPECT_EQ(Hex(Vorsk::Testing::Encode(sentence)), Hex(Bytes({2, 0, 'H', 0, 'i', 0, 2, 0, 7, 0})));
    EXPECT_TRUE(Vorsk::Testing::Decode<SummarySentence>(Vorsk::Testing::Encode(sentence)) == sentence);
}

} // namespace IndexedDocumentTests
