// Pinned results at the head of a ranked list, contextual summaries with
// their scores and highlights, the exact-phrase rules for stop words, and
// the near-duplicate test.

#include <KeywordIndexEngine/ContextualSummary.h>
#include <KeywordIndexEngine/FixedResults.h>
#include <KeywordIndexEngine/RankingEngine.h>

#include "../../src/engine/SliceCommonSentences.h"
#include "../../src/query/CommonSentences.h"

#include <Platform/Utf8.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>
#include <string>
#include <vector>

namespace ContextualSummaryTestSupport {

using Tolvan::ContextualSummary;
using Tolvan::Highlight;
using Tolvan::HighlightList;
using Tolvan::IndexedDocument;
using Tolvan::SentenceList;
using VorskLanguage::Language;
using VorskLanguage::StopWords;

// The slice's ranked entry.
using RankedEntry = Tolvan::DocumentIDWeight;

// Pinned documents of one query, answered as the slice's pinned results
// answer: in pinned order, only the documents the caller may see.
struct FakePinnedResults {
    std::u16string query;
    // Pinned order is the order of this list. GetFixedResultsForQuery walks it from front to back,
    // so {9, 42, 3} offers 9 first and 42 second.
    std::vector<std::uint32_t> ids;

    // Filters the pinned ids by the caller's permissions and appends what is left to out. The
    // result tells whether out holds anything afterwards, so a query that matches but has no
    // permitted document reports false, just like an unknown query.
    bool GetFixedResultsForQuery(const std::u16string& text, const Vorsk::BitVector& allowed,
                                 Vorsk::FastVector<std::uint32_t>& out) const
    {
        // The query has to be equal character for character, with no case folding. The size check
        // stands before the bit is read because a pinned id may lie beyond the end of allowed;
        // such an id counts as not permitted.
        if (text == query)
            for (const std::uint32_t id : ids)
                if (id < allowed.size() && allowed[id])
                    out.push_back(id);
        return !out.empty();
    }
};

// Builds a ranking in the order given, without sorting by weight. Fields not set here keep the
// entry's defaults, and the tests rely on that when they expect a FinalSortWeight of 0 and an
// unset Fixed flag on entries that were not pinned.
Vorsk::FastVector<RankedEntry> Ranked(std::initializer_list<std::pair<std::uint32_t, std::uint32_t>> idWeights)
{
    Vorsk::FastVector<RankedEntry> ranked;
    for (const auto& [id, weight] : idWeights) {
        RankedEntry entry;
        entry.DocumentID = id;
        entry.Weight = weight;
        // A weight of 900 becomes a score of 90.0, so no entry built from the weights used here
        // already has the 100.0 that pinning assigns.
        entry.PctScore = static_cast<float>(weight) / 10.0f;
        // The 1 is a marker: an entry moved to the front by pinning still carries it, while an
        // entry created by pinning has 0.
        entry.TitleCount = 1;
        ranked.push_back(entry);
    }
    return ranked;
}

// Reduces a ranking to its document ids, so that one comparison checks both which documents are
// present and in what order.
std::vector<std::uint32_t> Ids(const Vorsk::FastVector<RankedEntry>& ranked)
{
    std::vector<std::uint32_t> ids;
    for (const RankedEntry& entry : ranked)
        ids.push_back(entry.DocumentID);
    return ids;
}

// Makes a document whose summary holds exactly the given sentences. Uri, title and sentences are
// what Generate highlights, so a test passes empty strings for the parts it wants kept out of the
// result. The plain pointer goes to the smart pointer on return, which owns it from then on.
Vorsk::SmartPtrToConst<IndexedDocument> Document(const std::vector<std::u16string>& sentences,
                                                 const std::u16string& title, const std::string& uri,
                                                 bool skipScoring = false)
{
    auto* document = new IndexedDocument(1, 0, 0, uri, uri, title, u"", {});
    // Whatever the constructor put into the summary is dropped first; the tests address sentences
    // by index and count them, so a leftover one would shift them all.
    document->GetSummarySentence().clear();
    for (const std::u16string& sentence : sentences)
        document->GetSummarySentence().emplace_back(sentence, 0, 0);
    document->SetSkipSentencesScoring(skipScoring);
    return Vorsk::SmartPtrToConst<IndexedDocument>(document);
}

// A document whose summary is `sentences` and whose text beside it holds
// `texts`.
Vorsk::SmartPtrToConst<IndexedDocument> DocumentWithText(const std::vector<std::u16string>& sentences,
                                                         const std::vector<std::u16string>& texts,
                                                         const std::u16string& title, bool skipScoring = false)
{
    // The uri is fixed and contains none of the words the tests ask for, so uri highlights cannot
    // come from a query word by accident.
    auto* document = new IndexedDocument(1, 0, 0, "file:///doc.html", "file:///doc.html", title, u"", {});
    document->GetSummarySentence().clear();
    for (const std::u16string& sentence : sentences)
        document->GetSummarySentence().emplace_back(sentence, 0, 0);
    // Each text is stored with its word count, taken as the number of spaces plus one: "csv"
    // counts 1 and "The csv module gained a writer option." has six spaces and counts 7. This
    // holds for texts with single spaces between words and none at the ends.
    for (const std::u16string& text : texts)
        document->GetTextSentences().Add(text, static_cast<std::uint16_t>(std::count(text.begin(), text.end(), u' ') + 1));
    document->SetSkipSentencesScoring(skipScoring);
    return Vorsk::SmartPtrToConst<IndexedDocument>(document);
}

// Gathers the three lists that ContextualSummary::Generate fills through its output parameters. A
// fresh object is needed for a fresh result, because Generate appends to the lists.
struct Summary {
    SentenceList sentences;
    HighlightList title;
    HighlightList uri;
};

// Shared ground for the summary tests: a stemming language, a stop word list and the summary
// generator built on both. Tests that go through the fixture's Generate check the direct and the
// prepared path together; tests that need a common-sentence test or a reused table call m_Summary
// themselves.
class ContextualSummaryTest : public ::testing::Test {
protected:
    // Produces the summary twice, once straight from the document and once through a table from
    // Prepare, and expects both to agree. The direct one is returned, so the expectations in the
    // tests are written against it and reach the prepared path by way of ExpectSame.
    Summary Generate(const IndexedDocument& document, const std::vector<std::u16string>& words,
                     const ContextualSummary::Phrases& phrases, bool highlightStopWords = false,
                     const std::vector<std::u16string>& stopWordsToHighlight = {}) const
    {
        Summary summary;
        m_Summary.Generate(document, words, phrases, highlightStopWords, stopWordsToHighlight, summary.sentences,
                           summary.title, summary.uri);
        // The prepared words give the same summary.
        Summary prepared;
        // No common-sentence test is passed here, so that the table is prepared under the same
        // terms as the direct call, which has no parameter for one.
        const ContextualSummary::PreparedPtr table = m_Summary.Prepare(document, {});
        m_Summary.Generate(document, *table, words, phrases, highlightStopWords, stopWordsToHighlight,
                           prepared.sentences, prepared.title, prepared.uri);
        ExpectSame(summary, prepared);
        return summary;
    }

    static void ExpectSame(const Summary& expected, const Summary& actual)
    {
        // The size is asserted because the loop below indexes both lists by the expected size. A
        // failed ASSERT leaves this helper alone; the calling test goes on.
        ASSERT_EQ(actual.sentences.size(), expected.sentences.size());
        for (std::size_t i = 0; i < expected.sentences.size(); ++i) {
            EXPECT_EQ(actual.sentences[i].text, expected.sentences[i].text);
            EXPECT_EQ(actual.sentences[i].score, expected.sentences[i].score) << i;
            EXPECT_EQ(HighlightVector(actual.sentences[i].highlights), HighlightVector(expected.sentences[i].highlights))
                << i;
        }
        EXPECT_EQ(HighlightVector(actual.title), HighlightVector(expected.title));
        EXPECT_EQ(HighlightVector(actual.uri), HighlightVector(expected.uri));
    }
    // Turns highlights into pairs of position and length, which GoogleTest can compare and also
    // print as numbers when they differ.
    static std::vector<std::pair<std::uint32_t, std::uint32_t>> HighlightVector(const HighlightList& highlights)
    {
        std::vector<std::pair<std::uint32_t, std::uint32_t>> out;
        for (const Highlight& highlight : highlights)
            out.emplace_back(highlight.position, highlight.length);
        return out;
    }

    // Whether the phrase matches the text from its first word on.
    bool Matches(const std::u16string& text, const ContextualSummary::Phrase& phrase) const
    {
        const char16_t* current = text.data();
        const char16_t* const end = current + text.size();
        std::u16string word;
        // Cuts the first word off the text. The matcher takes that word in query form and,
        // separately, the remaining text from current to end, so current has to stand behind the
        // word before MatchExactPhrase is called.
        m_Language.FindWord(current, end, word);
        const char16_t* matchEnd = nullptr;
        const bool matched = m_Summary.MatchExactPhrase(m_Summary.QueryForm(word), current, end, phrase, matchEnd);
        // The end is checked just for a match, as matchEnd has no meaning otherwise. It follows
        // that a text expected to match must stop with the phrase's last word: "cat in hat" works
        // for the phrase cat, in, hat, while a further word after it would fail here.
        EXPECT_TRUE(!matched || matchEnd == end) << "a match runs to the end of the text";
        return matched;
    }

    // Stemming is on, so query words have to be given in the form QueryForm returns. Short words
    // such as "fox" or "csv" can be written directly where their stem is the word itself.
    Language m_Language{Language::PORTER_STEMMING};
    StopWords m_StopWords{true};
    // Must stay declared after m_Language and m_StopWords: members are initialised in order of
    // declaration, and this one is constructed from the other two.
    ContextualSummary m_Summary{m_Language, m_StopWords};
};

// Copies highlights into a vector so that they can be compared with a list written out in the
// test. The entries read as position and length, counted in UTF-16 units.
std::vector<Highlight> List(const HighlightList& highlights)
{
    return std::vector<Highlight>(highlights.begin(), highlights.end());
}

TEST(PinnedResults, PinnedDocumentsGoFirstInPinnedOrder)
{
    // The three ids cover three cases: 9 is also in the ranking below and has to move, 42 is not
    // and has to be added, and 3 is denied and has to disappear.
    const FakePinnedResults pinned{u"annual report", {9, 42, 3}};
    Vorsk::BitVector allowed(64, true);
    allowed.set(3, false);  // not the caller's to see
    Vorsk::FastVector<RankedEntry> ranked = Ranked({{5, 900}, {9, 300}, {7, 500}});
    ASSERT_TRUE(Tolvan::ConsiderFixedResults(pinned, u"annual report", allowed, ranked));
    // The pinned documents come first, then the rest in their earlier order: 5, 9, 7 loses 9 from
    // its middle and leaves 5, 7.
    ASSERT_EQ(Ids(ranked), (std::vector<std::uint32_t>{9, 42, 5, 7}));
    // The matched one moved, the unmatched one added; both pinned.
    for (std::size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(ranked[i].Weight, 1000000u);
        EXPECT_EQ(ranked[i].PctScore, 100.0f);
        // The first pinned entry gets 2147483647, the largest 32-bit signed value, and the second
        // 2147483646. Counting down keeps pinned order under a descending sort and puts pinned
        // entries above the others, whose value is 0.
        EXPECT_EQ(ranked[i].FinalSortWeight, 2147483647 - static_cast<std::int32_t>(i));
        EXPECT_TRUE(ranked[i].Fixed);
    }
    // The 1 was set by Ranked, so document 9 is the original entry moved to the front with its
    // other fields intact. The 0 below belongs to document 42, whose entry was newly made.
    EXPECT_EQ(ranked[0].TitleCount, 1u);
    EXPECT_EQ(ranked[1].TitleCount, 0u);
    EXPECT_EQ(ranked[2].Weight, 900u);
    EXPECT_EQ(ranked[2].FinalSortWeight, 0);
    EXPECT_FALSE(ranked[2].Fixed);
    // The container sorts by final sort weight, stably: pinned order holds.
    std::reverse(ranked.begin(), ranked.end());
    // After the reversal the list is 7, 5, 42, 9. Sorting brings 9 and 42 back by their weights,
    // while 7 and 5 tie at 0 and stay as the reversal left them, hence 7 before 5 in the expected
    // ids.
    std::stable_sort(ranked.begin(), ranked.end(),
                     [](const RankedEntry& a, const RankedEntry& b) { return a.FinalSortWeight > b.FinalSortWeight; });
    EXPECT_EQ(Ids(ranked), (std::vector<std::uint32_t>{9, 42, 7, 5}));

    // Another query, or nothing allowed: the list is left alone.
    Vorsk::FastVector<RankedEntry> other = Ranked({{5, 900}, {7, 500}});
    EXPECT_FALSE(Tolvan::ConsiderFixedResults(pinned, u"other", allowed, other));
    // The query matches here but all permissions are off, so the outcome has to be the same as for
    // an unknown query: false, and no entry touched.
    EXPECT_FALSE(Tolvan::ConsiderFixedResults(pinned, u"annual report", Vorsk::BitVector(64, false), other));
    EXPECT_EQ(Ids(other), (std::vector<std::uint32_t>{5, 7}));
    EXPECT_EQ(other[0].Weight, 900u);
}

TEST(PinnedResults, TheSlicesRankedEntriesTakePinnedResults)
{
    Vorsk::FastVector<Tolvan::DocumentIDWeight> ranked;
    // Initialised by position, so the values depend on the order of the struct's fields. The 3
    // ends up in TitleScore and is looked up again below to show that pinning changes an existing
    // entry in place of building a new one.
    ranked.push_back(Tolvan::DocumentIDWeight{4, 70, 0, 7.0f, 0, 2, 3, false});
    Vorsk::FastVector<std::uint32_t> pinned;
    pinned.push_back(8);
    pinned.push_back(4);
    // This step takes ids that are already selected, without query or permissions. Document 8 is
    // missing from the ranking and is added; document 4 is there and is raised, receiving the
    // second-highest sort weight because it is second in the list.
    Tolvan::PlacePinnedResults(pinned, ranked);
    ASSERT_EQ(ranked.size(), 2u);
    EXPECT_EQ(ranked[0].DocumentID, 8u);
    EXPECT_EQ(ranked[0].FinalSortWeight, 2147483647);
    EXPECT_EQ(ranked[1].DocumentID, 4u);
    EXPECT_EQ(ranked[1].Weight, 1000000u);
    EXPECT_EQ(ranked[1].FinalSortWeight, 2147483646);
    EXPECT_EQ(ranked[1].TitleScore, 3u);
    EXPECT_TRUE(ranked[0].Fixed && ranked[1].Fixed);
}

TEST(PinnedResults, TheSlicesPinnedResultsPlaceTheirDocuments)
{
    const Vorsk::SmartPtr<Tolvan::FixedResults> fixed(
        new Tolvan::FixedResults(Language::NO_STEMMING, Vorsk::SmartPtr<Tolvan::FileIndexedDocuments>()));
    // The results are added out of order on purpose of the check: position 2 for document 42, then
    // 1 for 9, then 3 for 3. The expected 9, 42 shows that the position argument decides and not
    // the order of the calls.
    ASSERT_TRUE(fixed->AddFixedResult(u"Annual Report", u"http://example.com/b", 2, 42, 0, 0));
    ASSERT_TRUE(fixed->AddFixedResult(u"Annual Report", u"http://example.com/a", 1, 9, 0, 0));
    ASSERT_TRUE(fixed->AddFixedResult(u"Annual Report", u"http://example.com/c", 3, 3, 0, 0));
    Vorsk::BitVector allowed(64, true);
    allowed.set(3, false);
    Vorsk::FastVector<RankedEntry> ranked = Ranked({{5, 900}, {9, 300}});
    // The query was stored as "Annual Report" and is asked in lower case, so this lookup has to
    // ignore case, unlike the exact comparison in FakePinnedResults.
    ASSERT_TRUE(Tolvan::ConsiderFixedResults(*fixed, u"annual report", allowed, ranked));
    EXPECT_EQ(Ids(ranked), (std::vector<std::uint32_t>{9, 42, 5}));
    // Part of a stored query is no match. The list is the one already changed above and must keep
    // its three entries.
    EXPECT_FALSE(Tolvan::ConsiderFixedResults(*fixed, u"annual", allowed, ranked));
    EXPECT_EQ(ranked.size(), 3u);
}

TEST_F(ContextualSummaryTest, SentencesAreScoredAndHighlighted)
{
    const auto document = Document({u"The quick brown fox jumps.", u"Nothing here.", u"A Fox and the hound",
                                    u"Over the hill"},
                                   u"Fox News", "http://example.com/fox-news");
    // The phrase is searched in addition to the single words, and the last argument names the stop
    // words that may be highlighted. "and" and "A" are not on that list and gain nothing.
    const Summary summary =
        Generate(*document, {u"quick", u"fox"}, {{u"quick", u"brown", u"fox"}}, true, {u"the", u"over"});
    ASSERT_EQ(summary.sentences.size(), 4u);
    // "the" gains 1; "quick" gains 10, then the phrase gains 25 and its
    // highlight replaces the word's; the scan goes on after "fox".
    EXPECT_EQ(summary.sentences[0].text, u"The quick brown fox jumps.");
    // 1 + 10 + 25 = 36. The "fox" inside the phrase adds no further 10, as the scan resumes behind
    // it. The phrase's highlight starts at 4 and covers "quick brown fox" with its spaces, 5 + 1 +
    // 5 + 1 + 3 = 15.
    EXPECT_EQ(summary.sentences[0].score, 36u);
    EXPECT_EQ(List(summary.sentences[0].highlights), (std::vector<Highlight>{{0, 3}, {4, 15}}));
    EXPECT_EQ(summary.sentences[1].score, 0u);
    EXPECT_TRUE(summary.sentences[1].highlights.empty());
    // 10 for "Fox", matched despite its capital, and 1 for "the". The phrase needs all its words
    // in a row and gives nothing here.
    EXPECT_EQ(summary.sentences[2].score, 11u);
    EXPECT_EQ(List(summary.sentences[2].highlights), (std::vector<Highlight>{{2, 3}, {10, 3}}));
    // "over" is no stop word of the slice, but the list highlights it.
    EXPECT_EQ(summary.sentences[3].score, 2u);
    EXPECT_EQ(List(summary.sentences[3].highlights), (std::vector<Highlight>{{0, 4}, {5, 3}}));
    EXPECT_EQ(List(summary.title), (std::vector<Highlight>{{0, 3}}));
    EXPECT_EQ(List(summary.uri), (std::vector<Highlight>{{19, 3}}));

    // Stemmed words match their stems.
    const auto stemmed = Document({u"Connections connected"}, u"", "");
    // The query word goes through QueryForm first, because the text's words are compared by their
    // stems. Both forms match at 10 points, and the highlights cover the words as written, 11 and
    // 9 units, not the shorter stem.
    const Summary forms = Generate(*stemmed, {m_Summary.QueryForm(u"connecting")}, {});
    EXPECT_EQ(forms.sentences[0].score, 20u);
    EXPECT_EQ(List(forms.sentences[0].highlights), (std::vector<Highlight>{{0, 11}, {12, 9}}));
}

TEST_F(ContextualSummaryTest, SkipScoringKeepsStoredOrderAndNoWordsNoHighlights)
{
    const auto skipping =
        Document({u"fox one", u"fox two", u"three"}, u"fox", "http://fox.example/", true);
    const Summary summary = Generate(*skipping, {u"fox"}, {{u"fox", u"two"}});
    ASSERT_EQ(summary.sentences.size(), 3u);
    // Without scoring the sentences are numbered down from their count, 3, 2, 1, so a sort by
    // descending score gives back the stored order. "three" gets its 1 without holding any query
    // word.
    EXPECT_EQ(summary.sentences[0].score, 3u);
    EXPECT_EQ(summary.sentences[1].score, 2u);
    EXPECT_EQ(summary.sentences[2].score, 1u);
    // Highlighting still works when scoring is skipped: the phrase "fox two" is marked as one
    // stretch of 7 units and not as "fox" alone.
    EXPECT_EQ(List(summary.sentences[1].highlights), (std::vector<Highlight>{{0, 7}}));
    EXPECT_EQ(List(summary.title), (std::vector<Highlight>{{0, 3}}));

    const auto plain = Document({u"fox one"}, u"fox", "http://fox.example/");
    // With neither words nor phrases there is nothing to look for, and the stop word "one" is not
    // highlighted either, although the flag is on and the list names it.
    const Summary none = Generate(*plain, {}, {}, true, {u"one"});
    ASSERT_EQ(none.sentences.size(), 1u);
    EXPECT_EQ(none.sentences[0].score, 0u);
    EXPECT_TRUE(none.sentences[0].highlights.empty());
    EXPECT_TRUE(none.title.empty());
    EXPECT_TRUE(none.uri.empty());
    // Appended, not replaced.
    Summary twice = Generate(*plain, {u"fox"}, {});
    // Written into the lists that the first call filled. The title's highlight is now present
    // twice, so a caller that reuses its lists for another query has to clear them first.
    m_Summary.Generate(*plain, {u"fox"}, {}, false, {}, twice.sentences, twice.title, twice.uri);
    EXPECT_EQ(twice.sentences.size(), 2u);
    EXPECT_EQ(twice.title.size(), 2u);
}

TEST_F(ContextualSummaryTest, PhrasesNeedOneRealMatch)
{
    // A phrase is compared word by word with the text. Any stop word may take the place of
    // another, but at least one word must be equal in its own right: "the cat" fits an, cat
    // through "cat", while "in on" against the, of has no such word.
    const struct {
        std::u16string text;
        ContextualSummary::Phrase phrase;
        bool matches;
    } cases[] = {
        {u"cat in hat", {u"cat", u"in", u"hat"}, true},
        {u"cat on hat", {u"cat", u"in", u"hat"}, true},   // stop words stand for each other
        {u"the cat", {u"an", u"cat"}, true},
        {u"in on", {u"the", u"of"}, false},               // stop words only: no real match
        {u"cat on mat", {u"cat", u"in", u"hat"}, false},
        {u"cat", {u"cat", u"hat"}, false},                 // the text ends first
        {u"dog in hat", {u"cat", u"in", u"hat"}, false},
        {u"connected things", {m_Summary.QueryForm(u"connections"), m_Summary.QueryForm(u"things")}, true},
    };
    // Copying the text unit by unit into a narrow string is enough for the failure message because
    // the texts in the table are plain ASCII.
    for (const auto& c : cases)
        EXPECT_EQ(Matches(c.text, c.phrase), c.matches) << std::string(c.text.begin(), c.text.end());
}

TEST(ContextualSummaryDuplicates, LatestSimilarKeptDocumentMakesADuplicate)
{
    const std::u16string first = u"the quick brown fox jumps over the lazy dog near the river bank today";
    const std::u16string second = u"annual report of the company with its figures and the outlook for next year";
    // Only the shingle bag is filled, as that is what the comparison works on. Summary, title and
    // uri of these documents stay untouched.
    const auto make = [](const std::u16string& text) {
        auto* document = new IndexedDocument(1);
        document->GetShingleBag().ExtractShingles(text, 3, VorskAlgo::ShingleBag::NO_LIMIT);
        return Vorsk::SmartPtrToConst<IndexedDocument>(document);
    };
    ContextualSummary::KeptDocuments kept;
    kept.push_back(make(first));
    kept.push_back(make(second));
    // The match is the older of the two kept documents, so the search has to go past the newest
    // one. The next line asks with the threshold at 100, which identical text still reaches.
    EXPECT_TRUE(ContextualSummary::FilterDuplicate(kept, *make(first), 80));
    EXPECT_TRUE(ContextualSummary::FilterDuplicate(kept, *make(second), 100));
    // Even a threshold of 50 is not met by text that shares no run of words with the kept
    // documents. With nothing kept, as in the line after, there can be no duplicate at all.
    EXPECT_FALSE(ContextualSummary::FilterDuplicate(kept, *make(u"something else entirely different in words"), 50));
    EXPECT_FALSE(ContextualSummary::FilterDuplicate({}, *make(first), 80));
}

} // namespace ContextualSummaryTestSupport

namespace ContextualSummaryTestSupport {

// Words with ligatures match in their spelled-out form as well, whether
// they stand alone, start a phrase or follow in one; words without keep
// matching by their query form alone.
TEST_F(ContextualSummaryTest, LigaturesMatchSpelledOut)
{
    const auto document = Document({u"An encyclop\u00e6dia of fables", u"plain encyclopaedia"}, u"", "");
    const Summary summary =
        Generate(*document, {m_Summary.QueryForm(u"encyclopaedia"), m_Summary.QueryForm(u"fables")}, {});
    ASSERT_EQ(summary.sentences.size(), 2u);
    EXPECT_EQ(summary.sentences[0].score, 20u);
    // Positions and lengths follow the text as it is written: the ligature is one unit, so the
    // word is 12 long here and 13 in the second sentence, where it is spelled out. Both are found
    // by the same query word.
    EXPECT_EQ(List(summary.sentences[0].highlights), (std::vector<Highlight>{{3, 12}, {19, 6}}));
    EXPECT_EQ(summary.sentences[1].score, 10u);
    EXPECT_EQ(List(summary.sentences[1].highlights), (std::vector<Highlight>{{6, 13}}));

    // The two phrases put the word first and last because these take different routes: Matches
    // hands the first word over itself, while later words are read from the text by the matcher.
    const ContextualSummary::Phrase leading = {m_Summary.QueryForm(u"encyclopaedia"), m_Summary.QueryForm(u"plain")};
    EXPECT_TRUE(Matches(u"encyclop\u00e6dia plain", leading));
    EXPECT_TRUE(Matches(u"encyclopaedia plain", leading));
    // The ligature stands for "ae" and not for a plain "e", so the shorter spelling is a different
    // word and does not match.
    EXPECT_FALSE(Matches(u"encyclopedia plain", leading));
    const ContextualSummary::Phrase trailing = {m_Summary.QueryForm(u"plain"), m_Summary.QueryForm(u"encyclopaedia")};
    EXPECT_TRUE(Matches(u"plain encyclop\u00e6dia", trailing));
    EXPECT_TRUE(Matches(u"plain encyclopaedia", trailing));
    EXPECT_FALSE(Matches(u"plain encyclopedia", trailing));
}

// The index folds accents off its words: a query word ("muller") matches
// the text's accented spelling ("Müller"), in sentences, titles and
// phrases, in both ways of scoring.
TEST_F(ContextualSummaryTest, AccentedWordsMatchTheirFoldedForm)
{
    const auto document =
        Document({u"Herr M\u00fcller backt Brot.", u"Le caf\u00e9 de M\u00fcller.", u"No such word here."},
                 u"Caf\u00e9 M\u00fcller", "");
    const Summary summary = Generate(*document, {m_Summary.QueryForm(u"muller"), m_Summary.QueryForm(u"cafe")}, {});
    ASSERT_EQ(summary.sentences.size(), 3u);
    EXPECT_EQ(summary.sentences[0].score, 10u);
    // An accented letter is a single UTF-16 unit here, so "Müller" is 6 long and the highlight has
    // the same extent it would have without the accent.
    EXPECT_EQ(List(summary.sentences[0].highlights), (std::vector<Highlight>{{5, 6}}));
    EXPECT_EQ(summary.sentences[1].score, 20u);
    EXPECT_EQ(List(summary.sentences[1].highlights), (std::vector<Highlight>{{3, 4}, {11, 6}}));
    EXPECT_EQ(summary.sentences[2].score, 0u);
    EXPECT_EQ(List(summary.title), (std::vector<Highlight>{{0, 4}, {5, 6}}));

    const ContextualSummary::Phrase phrase = {m_Summary.QueryForm(u"cafe"), m_Summary.QueryForm(u"muller")};
    EXPECT_TRUE(Matches(u"caf\u00e9 m\u00fcller", phrase));
    EXPECT_TRUE(Matches(u"cafe muller", phrase));
    EXPECT_FALSE(Matches(u"cafe miller", phrase));
    // No single words are given, so the highlight comes from the phrase alone. It starts at 3 and
    // spans "café Müller" with the space between, 4 + 1 + 6 = 11.
    const Summary phrased = Generate(*Document({u"Au caf\u00e9 M\u00fcller."}, u"", ""), {}, {phrase});
    ASSERT_EQ(phrased.sentences.size(), 1u);
    EXPECT_EQ(List(phrased.sentences[0].highlights), (std::vector<Highlight>{{3, 11}}));
}

// Sentences repeated over the documents (navigation, footers) lose to the
// page's own sentences: a common sentence gains the least a highlight
// gives, and still beats a sentence without any query word.
TEST_F(ContextualSummaryTest, CommonSentencesLoseToThePagesOwnText)
{
    const std::u16string navigation = u"A guide to the kernel development process and its memory rules";
    std::vector<Vorsk::SmartPtrToConst<IndexedDocument>> sample;
    // Sixteen documents share the navigation sentence, and each has one more that is its own
    // through the number in it. The first kind has to be found common, the second not.
    for (int i = 0; i < 16; ++i)
        sample.push_back(Document({navigation, u"Page " + Platform::WidenUtf8(std::to_string(i)) + u" text."}, u"",
                                  ""));
    // An empty pointer stands for a document that could not be had; the count has to pass over it.
    sample.push_back(Vorsk::SmartPtrToConst<IndexedDocument>());
    const Tolvan::CommonSentences common(sample);
    EXPECT_TRUE(common.IsCommon(navigation));
    EXPECT_FALSE(common.IsCommon(u"Page 3 text."));
    // The lambda refers to common and does not copy it, so common must live as long as the test is
    // in use.
    const ContextualSummary::CommonTest isCommon = [&](const std::u16string& text) { return common.IsCommon(text); };

    const auto document = Document({navigation, u"Nothing to see.", u"Memory is handed out by the allocator."}, u"",
                                   "");
    // The table is prepared here directly, since the common-sentence test enters through Prepare.
    // The fixture's Generate passes none and would score the navigation like any other sentence.
    const ContextualSummary::PreparedPtr prepared = m_Summary.Prepare(*document, isCommon);
    Summary summary;
    m_Summary.Generate(*document, *prepared, {m_Summary.QueryForm(u"memory"), m_Summary.QueryForm(u"kernel")}, {},
                       false, {}, summary.sentences, summary.title, summary.uri);
    ASSERT_EQ(summary.sentences.size(), 3u);
    // "kernel" and "memory" gain 1 each in a common sentence, where they would gain 10 each
    // elsewhere. With 20 points the navigation would beat the page's own sentence, which has 10
    // for its one word.
    EXPECT_EQ(summary.sentences[0].score, 2u);
    EXPECT_EQ(summary.sentences[0].highlights.size(), 2u) << "a common sentence keeps its highlights";
    EXPECT_EQ(summary.sentences[1].score, 0u);
    EXPECT_EQ(summary.sentences[2].score, 10u);

    // Too few documents share nothing.
    const Tolvan::CommonSentences few({Document({navigation}, u"", ""), Document({navigation}, u"", "")});
    EXPECT_FALSE(few.IsCommon(navigation));
}

// A slice samples its documents on several threads: what it finds common
// is what one pass over the same documents finds, deleted documents
// counting for nothing; a loader's failure comes back to the caller, and
// the next query samples again.
TEST_F(ContextualSummaryTest, ASlicesSampleCountsTheDocumentsItLoads)
{
    const std::u16string footer = u"Copyright of the site and its footer links";
    const std::u16string rare = u"A sentence a few pages share";
    // Stands in for reading records. Ids divisible by 3 come back empty as deleted ones, even ids
    // carry the footer, and ids that leave 1 on division by 50 carry the rare sentence. Below 200
    // that leaves 1, 101 and 151, because 51 is divisible by 3. It just reads what it captures,
    // which matters as the slice calls it from several threads.
    const auto load = [&](std::uint32_t id) -> Vorsk::SmartPtrToConst<IndexedDocument> {
        if (id % 3 == 0)
            return {};
        std::vector<std::u16string> texts = {u"Page " + Platform::WidenUtf8(std::to_string(id)) + u" alone."};
        if (id % 2 == 0)
            texts.push_back(footer);
        if (id % 50 == 1)
            texts.push_back(rare);
        return DocumentWithText({u"Summary of page " + Platform::WidenUtf8(std::to_string(id))}, texts, u"");
    };
    constexpr std::uint32_t ID_END = 200;
    std::vector<Vorsk::SmartPtrToConst<IndexedDocument>> sample;
    // Spreads the sample evenly over the ids. The multiplication comes first because integer
    // division before it would throw away the fraction and bunch the ids together.
    for (std::uint32_t i = 0; i < Tolvan::CommonSentences::SAMPLE_SIZE; ++i)
        sample.push_back(load(ID_END * i / Tolvan::CommonSentences::SAMPLE_SIZE));
    const Tolvan::CommonSentences once(sample);

    Tolvan::SliceCommonSentences slice;
    const Vorsk::SmartPtrToConst<Tolvan::CommonSentences> sampled = slice.Current(ID_END, ID_END, load);
    ASSERT_TRUE(sampled);
    // The comparison with a single pass shows agreement only. The two expectations after the loop
    // also fix the answers themselves, so both ways being wrong alike would still be noticed.
    for (const std::u16string& text : {footer, rare, std::u16string(u"Page 5 alone."), std::u16string(u"Summary of page 5")})
        EXPECT_EQ(sampled->IsCommon(text), once.IsCommon(text)) << Platform::NarrowToUtf8(text);
    EXPECT_TRUE(sampled->IsCommon(footer));
    EXPECT_FALSE(sampled->IsCommon(rare));

    Tolvan::SliceCommonSentences failing;
    const auto broken = [&](std::uint32_t id) -> Vorsk::SmartPtrToConst<IndexedDocument> {
        // The failure needs id 100 to be among the sampled ids. By the formula above it is reached
        // at half the sample size, where 200 * i / SAMPLE_SIZE gives 100 for an even size.
        if (id == ID_END / 2)
            throw std::runtime_error("unreadable record");
        return load(id);
    };
    EXPECT_THROW(failing.Current(ID_END, ID_END, broken), std::runtime_error);
    // Asked on the same object that has just failed: the failed attempt must leave no half-counted
    // result behind, or this call would return that in place of sampling anew.
    const Vorsk::SmartPtrToConst<Tolvan::CommonSentences> again = failing.Current(ID_END, ID_END, load);
    ASSERT_TRUE(again);
    EXPECT_TRUE(again->IsCommon(footer));
}

// Where no sentence of the summary holds a query word, the best sentence
// of the text that holds one follows the summary's sentences and scores
// best; where the summary holds one, or the text has none, the summary is
// all there is.
TEST_F(ContextualSummaryTest, TheTextsSentenceWithTheQueryFollowsASummaryWithout)
{
    const std::vector<std::u16string> summary = {u"This article explains the new features.", u"Read on."};
    const std::vector<std::u16string> text = {u"The modules were reorganised.", u"csv",
                                              u"The csv module gained a writer option.",
                                              u"Both csv readers and csv writers accept dialects."};
    struct Case {
        const char* name;
        std::vector<std::u16string> summary;
        std::vector<std::u16string> words;
        ContextualSummary::Phrases phrases;
        bool skipScoring;
        // A null pointer also decides the expected length of the list, which is then the number of
        // the summary's sentences without one more.
        const char16_t* shown;  // the text's sentence listed after the summary's, or none
        std::uint32_t score;
        std::vector<Highlight> highlights;
    };
    const Case cases[] = {
        // The first sentence of the text lacks the word, the heading after
        // it holds it but reads as no sentence; of the two later ones, the
        // one with more of it wins.
        {"a later sentence holds the word", summary, {u"csv"}, {}, false,
         u"Both csv readers and csv writers accept dialects.", 20, {{5, 3}, {21, 3}}},
        {"a phrase of the text", summary, {}, {{u"csv", m_Summary.QueryForm(u"module")}}, false,
         u"The csv module gained a writer option.", 25, {{4, 10}}},
        {"no sentence holds the word", summary, {u"json"}, {}, false, nullptr, 0, {}},
        {"the summary holds it", {u"A csv example.", u"Read on."}, {u"csv"}, {}, false, nullptr, 0, {}},
        {"a document that skips scoring", summary, {u"csv"}, {}, true, nullptr, 0, {}},
    };
    for (const Case& c : cases) {
        const auto document = DocumentWithText(c.summary, text, u"What is new", c.skipScoring);
        // Goes through the fixture, so the sentence taken from the text is checked for the direct
        // and the prepared path alike.
        const Summary generated = Generate(*document, c.words, c.phrases);
        ASSERT_EQ(generated.sentences.size(), c.summary.size() + (c.shown ? 1u : 0u)) << c.name;
        for (std::size_t i = 0; i < c.summary.size(); ++i)
            EXPECT_EQ(generated.sentences[i].text, c.summary[i]) << c.name;
        if (!c.shown)
            continue;
        const Tolvan::Sentence& shown = generated.sentences.back();
        EXPECT_EQ(shown.text, c.shown) << c.name;
        EXPECT_EQ(shown.score, c.score) << c.name;
        EXPECT_EQ(List(shown.highlights), c.highlights) << c.name;
        // The comparison is strict: the added sentence stands last in the list but has to come out
        // first when the sentences are sorted by score.
        for (std::size_t i = 0; i + 1 < generated.sentences.size(); ++i)
            EXPECT_LT(generated.sentences[i].score, shown.score) << c.name;
    }
}

// One prepared document asked query after query, some of them again:
// each summary is the one the document gives that query alone.
TEST_F(ContextualSummaryTest, APreparedDocumentAskedAgainGivesTheSameSummary)
{
    const auto document = DocumentWithText({u"This article explains the new features."},
                                           {u"The modules were reorganised.", u"The csv module gained a writer option.",
                                            u"Both csv readers and csv writers accept dialects.",
                                            u"A json encoder writes compact output."},
                                           u"What is new");
    // One table serves all the queries below. Anything a query left behind in it, or an answer
    // remembered under too narrow a key, would show as a difference from the summary made without
    // it.
    const ContextualSummary::PreparedPtr prepared = m_Summary.Prepare(*document, {});
    struct Query {
        std::vector<std::u16string> words;
        ContextualSummary::Phrases phrases;
        bool highlightStopWords;
    };
    const ContextualSummary::Phrase csvModule = {u"csv", m_Summary.QueryForm(u"module")};
    // The order matters. The csv query returns after others have run, then comes again with
    // nothing but the stop word flag changed, which must give a different lookup. "xml" is in no
    // sentence, and after it json and the phrase are repeated to see that a miss disturbs nothing.
    const Query queries[] = {
        {{u"csv"}, {}, false},        {{u"json"}, {}, false}, {{}, {csvModule}, false}, {{u"csv"}, {}, false},
        {{u"csv"}, {}, true},         {{u"xml"}, {}, false},  {{u"json"}, {}, false},   {{}, {csvModule}, false},
    };
    for (std::size_t q = 0; q < std::size(queries); ++q) {
        const Query& query = queries[q];
        const std::vector<std::u16string> stopWords = {u"the"};
        Summary alone;
        m_Summary.Generate(*document, query.words, query.phrases, query.highlightStopWords, stopWords, alone.sentences,
                           alone.title, alone.uri);
        Summary again;
        m_Summary.Generate(*document, *prepared, query.words, query.phrases, query.highlightStopWords, stopWords,
                           again.sentences, again.title, again.uri);
        // Names the query's index in failure messages. ExpectSame is shared by all queries and
        // could not tell them apart, so this has to stand before the call.
        SCOPED_TRACE(q);
        ExpectSame(alone, again);
    }
}

// The title and navigation (text repeated over the documents) are no
// sentences of the text: a sentence of the text that only repeats the
// title, or one common to the documents, is never shown, and a common
// sentence of the summary that holds the word does not keep the text's
// sentence out.
TEST_F(ContextualSummaryTest, TheTitleAndNavigationAreNoSentencesOfTheText)
{
    const std::u16string navigation = u"Index | Modules | Socket programming";
    std::vector<Vorsk::SmartPtrToConst<IndexedDocument>> sample;
    // The navigation is placed in the text and not in the summary of these eight documents, so it
    // is found common only if sentences of the text are counted too.
    for (int i = 0; i < 8; ++i)
        sample.push_back(DocumentWithText({u"Page " + Platform::WidenUtf8(std::to_string(i)) + u" begins."},
                                          {navigation}, u""));
    const Tolvan::CommonSentences common(sample);
    ASSERT_TRUE(common.IsCommon(navigation));
    const ContextualSummary::CommonTest isCommon = [&](const std::u16string& text) { return common.IsCommon(text); };
    // Prepares and generates with the common-sentence test and a single query word. It calls
    // m_Summary directly for that reason, and so it covers the prepared path only.
    const auto generate = [&](const IndexedDocument& document) {
        const ContextualSummary::PreparedPtr prepared = m_Summary.Prepare(document, isCommon);
        Summary summary;
        m_Summary.Generate(document, *prepared, {m_Summary.QueryForm(u"socket")}, {}, false, {}, summary.sentences,
                           summary.title, summary.uri);
        return summary;
    };

    // A heading alone holds the word: it is shown.
    const auto heading = DocumentWithText({u"A page about servers."}, {u"Servers", u"Clients", u"socket"}, u"");
    const Summary headed = generate(*heading);
    ASSERT_EQ(headed.sentences.size(), 2u);
    // A one-word heading is the last resort. It is chosen here since no full sentence holds the
    // word, whereas "csv" alone lost to longer sentences in the test above.
    EXPECT_EQ(headed.sentences[1].text, u"socket");

    // Navigation and the title repeated: the stored summary alone.
    const auto onlyNavigation =
        DocumentWithText({u"A page about servers."}, {navigation, u"Socket servers", u"Nothing else."},
                         u"Socket servers");
    const Summary stored = generate(*onlyNavigation);
    // Two sentences of the text hold "socket", but one is common and the other equals the title,
    // so neither is taken and the third lacks the word. The title itself is still highlighted.
    ASSERT_EQ(stored.sentences.size(), 1u);
    EXPECT_EQ(stored.sentences[0].text, u"A page about servers.");
    EXPECT_EQ(List(stored.title), (std::vector<Highlight>{{0, 6}}));

    // The page's own sentence is shown; navigation in the summary holds the
    // word but does not count as the summary holding it.
    const auto withText = DocumentWithText({navigation, u"A page about servers."},
                                           {navigation, u"Socket servers", u"Open a socket first."}, u"Socket servers");
    const Summary shown = generate(*withText);
    // The two stored sentences plus one from the text. Had the navigation's match counted as the
    // summary holding the word, the list would have ended at two.
    ASSERT_EQ(shown.sentences.size(), 3u);
    EXPECT_EQ(shown.sentences[0].score, 1u) << "a common sentence gains the least";
    EXPECT_EQ(shown.sentences[2].text, u"Open a socket first.");
    EXPECT_EQ(shown.sentences[2].score, 10u);
    EXPECT_EQ(List(shown.sentences[2].highlights), (std::vector<Highlight>{{7, 6}}));
}

} // namespace ContextualSummaryTestSupport
