// Result entries and the highlight and sentence list forms.

#include "TolvanTestSupport.h"

#include <Tolvan/IndexedDocumentWeight.h>

#include <gtest/gtest.h>

namespace ResultEntryTests {

using Tolvan::Highlight;
using Tolvan::HighlightList;
using Tolvan::IndexedDocument;
using Tolvan::IndexedDocumentWeight;
using Tolvan::Sentence;
using Tolvan::SentenceList;
using Vorsk::Testing::Bytes;
using Vorsk::Testing::Encode;
using Vorsk::Testing::Hex;

// Checks how a result entry picks its sort weight, shares its document and is copied, and how
// highlight and sentence lists look as bytes. The helper below builds an entry around a fresh
// document and leaves the criterion, weight, passed sort weight and two dates to the caller, so
// the table test can vary them alone. Sharing is observed through the document's reference count,
// read from a raw pointer. The list tests encode to memory, compare exact little-endian bytes and
// then read them back, whole and cut short.
IndexedDocumentWeight Entry(Tolvan::SortCriteria criterion, std::uint32_t weight, std::int32_t finalSortWeight,
                            std::int32_t date = 0, std::int32_t indexedDate = 0)
{
    return IndexedDocumentWeight(new IndexedDocument(1), criterion, weight, 50.0f, finalSortWeight,
                                 Vorsk::DateTime(date), Vorsk::DateTime(indexedDate), {}, false, {}, {});
}

// A passed sort weight other than zero is kept as it is. With zero, the criterion decides: 1 takes
// the weight, 2 and 3 the date, 4 and 5 the indexed date, with 3 and 5 negated so that the order
// reverses.
TEST(ResultEntry, FinalSortWeight)
{
    // Months count from 0 here, so (2004, 0, 1) is 1 January 2004 at midnight UTC. The next
    // assertion pins that down, since the table below repeats the number.
    const std::int32_t newYear2004 = Vorsk::DateTime(2004, 0, 1, 0, 0, 0, true).UTCTime();
    ASSERT_EQ(newYear2004, 1072915200);
    const struct {
        std::int32_t criterion;
        std::uint32_t weight;
        std::int32_t passed;
        std::int32_t expected;
    } cases[] = {
        {2, 0, 0, 1072915200},
        {3, 0, 0, -1072915200},
        {4, 0, 0, 86400},
        {5, 0, 0, -86400},
        {2, 0, 5, 5},
        {1, 77, 0, 77},
        {1, 0x80000001u, 0, -2147483647},
        {0, 77, 0, 0},
        {6, 77, 0, 0},
        {6, 77, -3, -3},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Entry(static_cast<Tolvan::SortCriteria>(c.criterion), c.weight, c.passed, newYear2004, 86400)
                      .GetFinalSortWeight(),
                  c.expected)
            << c.criterion;
}

TEST(ResultEntry, FieldsAndSharing)
{
    // The raw pointer only watches the count and holds no reference. It stays usable to the end
    // because the smart pointer made from it lives as long as the test.
    const IndexedDocument* raw = new IndexedDocument(5);
    Tolvan::IndexedDocumentConstPtr document(raw);
    SentenceList sentences{Sentence{u"s", Tolvan::Testing::Highlights({{0, 1}}), 9}};
    const HighlightList title = Tolvan::Testing::Highlights({{1, 2}});
    IndexedDocumentWeight entry(document, Tolvan::SORT_BY_RELEVANCE, 10, 99.5f, 0, 0, 0, sentences, true, title, {});
    // Two references: the local smart pointer and the one inside the entry.
    EXPECT_EQ(raw->NbRef(), 2);
    EXPECT_EQ(entry.GetWeight(), 10u);
    EXPECT_EQ(entry.GetPctScore(), 99.5f);
    EXPECT_TRUE(entry.GetFixed());
    EXPECT_EQ(entry.GetSentence().size(), 1u);
    EXPECT_EQ(entry.GetTitleHighlights().size(), 1u);
    EXPECT_TRUE(entry.GetURIHighlights().empty());
    {
        const IndexedDocumentWeight copy(entry);
        EXPECT_EQ(raw->NbRef(), 3);
        IndexedDocumentWeight assigned;
        EXPECT_TRUE(assigned.GetDocument().IsNull());
        assigned = copy;
        EXPECT_EQ(raw->NbRef(), 4);
        // The passed sort weight was 0 and the criterion is relevance, so the weight 10 became the
        // sort weight, and it survives both copy and assignment.
        EXPECT_EQ(assigned.GetFinalSortWeight(), 10);
    }
    EXPECT_EQ(raw->NbRef(), 2);
    entry.GetURIHighlights().push_back(Highlight{3, 4});
    entry.SetPctScore(1.0f);
    // Replacing the document must give up the entry's reference to the old one, which drops the
    // count from 2 to 1.
    entry.SetDocument(new IndexedDocument(6));
    EXPECT_EQ(raw->NbRef(), 1);
    EXPECT_EQ(entry.GetDocument()->GetDocumentID(), 6u);
}

TEST(ResultEntry, ListForms)
{
    EXPECT_EQ(Hex(Encode(HighlightList())), Hex(Bytes({0, 0, 0, 0})));
    EXPECT_EQ(Hex(Encode(SentenceList())), Hex(Bytes({0, 0, 0, 0})));
    // Fourteen bytes: a count of 1, a 16-bit text length of 0, the number 7, then a highlight
    // count of 0. The number comes before the highlights on the stream, although the initializer
    // lists it after them.
    EXPECT_EQ(Hex(Encode(SentenceList{Sentence{u"", {}, 7}})),
              Hex(Bytes({1, 0, 0, 0, 0, 0, 7, 0, 0, 0, 0, 0, 0, 0})));
    const HighlightList highlights = Tolvan::Testing::Highlights({{1, 2}, {0x01020304, 5}});
    EXPECT_EQ(Hex(Encode(highlights)), Hex(Bytes({2, 0, 0, 0, 1, 0, 0, 0, 2, 0, 0, 0, 4, 3, 2, 1, 5, 0, 0, 0})));
    const SentenceList sentences{Sentence{u"ab", highlights, 3}, Sentence{u"c", {}, 0}};
    const std::string bytes = Encode(sentences);
    EXPECT_EQ(Hex(bytes.substr(0, 14)), Hex(Bytes({2, 0, 0, 0, 2, 0, 'a', 0, 'b', 0, 3, 0, 0, 0})));

    // Readers append to what the list holds.
    HighlightList appended = Tolvan::Testing::Highlights({{9, 9}});
    Vorsk::ByteStreamBuf buffer(Encode(highlights));
    Vorsk::BinaryStream stream(buffer);
    stream >> appended;
    ASSERT_EQ(appended.size(), 3u);
    EXPECT_EQ(appended[0], (Highlight{9, 9}));
    EXPECT_EQ(appended[2], (Highlight{0x01020304, 5}));
    SentenceList appendedSentences{Sentence{u"old", {}, 1}};
    Vorsk::ByteStreamBuf sentenceBuffer(bytes);
    Vorsk::BinaryStream sentenceStream(sentenceBuffer);
    sentenceStream >> appendedSentences;
    ASSERT_EQ(appendedSentences.size(), 3u);
    EXPECT_EQ(appendedSentences[1].text, u"ab");
    EXPECT_EQ(appendedSentences[1].highlights.size(), 2u);
    EXPECT_EQ(Encode(SentenceList(appendedSentences.begin() + 1, appendedSentences.end())), bytes);

    // Short data ends in EOF with what was read kept; claimed counts
    // allocate nothing.
    HighlightList partial;
    // The full form is 4 + 2 * 8 = 20 bytes. Fourteen bytes leave the count, the first highlight
    // and 2 bytes of the second, so one highlight is complete when the data ends.
    Vorsk::ByteStreamBuf cut(Encode(highlights).substr(0, 14));
    Vorsk::BinaryStream cutStream(cut);
    EXPECT_THROW(cutStream >> partial, Vorsk::BinaryStreamGetEOFException);
    EXPECT_EQ(partial.size(), 1u);
    EXPECT_THROW(Vorsk::Testing::Decode<HighlightList>(Bytes({0xFF, 0xFF, 0xFF, 0xFF})),
                 Vorsk::BinaryStreamGetEOFException);
    EXPECT_THROW(Vorsk::Testing::Decode<SentenceList>(Bytes({0xFF, 0xFF, 0xFF, 0xFF})),
                 Vorsk::BinaryStreamGetEOFException);
}

} // namespace ResultEntryTests
