// The segmenter, sentence features, both scoring models, text essence with
// its filters, and query matching.

#include <VorskLanguage/VorskContext.h>
#include <VorskLanguage/VorskNoStemming.h>
#include <VorskLanguage/VorskPorterStemming.h>
#include <VorskLanguage/VorskStopWords.h>
#include <VorskLanguage/VorskSummarizerMemory.h>
#include <VorskLanguage/VorskTokenList.h>
#include <VorskLanguage/VorskTokenizer.h>

#include "src/VorskSummaryFilters.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <utility>
#include <string>
#include <vector>

namespace SentenceScoringTests {

using namespace VorskLanguage::Quorin;
using Params = Summary::SentenceParams;

// Drives the summarizing code from token lists up to marked sentences: cutting a list into
// windows, reading features from a sentence, scoring them with two models, clearing the summary
// marks of weak sentences and matching queries. ScoringContext declares the stemmer and stop words
// ahead of the Context built from them, because members are initialized in that order. WordToken
// makes tokens that already carry STATE_TO_SUMMARIZE. Scores lays out two of them per sentence
// with a score the test picks, and Marked reads the marks back after TextEssence has run, so those
// cases need no real text.
struct ScoringContext {
    VorskLanguage::NoStemming stemmer;
    VorskLanguage::StopWords stopWords;
    Context context{Vorsk::LANGUAGE_ENGLISH, stemmer, stopWords, nullptr};
};

// Each text is 4 long and starts at a multiple of 5, which leaves one blank between neighbours.
// The summary mark is set from the start because the essence tests look for marks that get
// removed.
Token WordToken(std::uint32_t index, std::uint32_t sentence, std::uint32_t wordPos)
{
    Token token;
    token.SetCopyOfTexts(u"word", u"word");
    token.SetType(TYPE_WORD, true);
    token.SetState(STATE_TO_SUMMARIZE, true);
    token.SetPositions(index * 5, 4, sentence, wordPos);
    return token;
}

TEST(Segmenter, WindowsOfWholeSentences)
{
    ScoringContext holder;
    TokenList list(holder.context);
    // 6000 tokens in sentences of 100, so each window end can be checked against a sentence
    // boundary: 26 sentences, 26 more, and the remaining 8.
    for (std::uint32_t i = 0; i < 6000; ++i)
        list.Add(WordToken(i, i / 100, i));
    std::vector<TokenListWindow> windows;
    Segmenter::Segment(list, holder.context, windows);
    ASSERT_EQ(windows.size(), 3u);
    EXPECT_EQ(windows[0].TokenCount(), 2600u);
    EXPECT_EQ(windows[1].TokenCount(), 2600u);
    EXPECT_EQ(windows[2].TokenCount(), 800u);
    EXPECT_EQ(windows[2].TokensEnd(), list.TokensEnd());

    // Appended to what the vector holds, and counted with it.
    holder.context.SegmenterMaxSegments(4);
    // The vector already holds three windows, so a limit of 4 leaves room for one more even though
    // the list would give three.
    Segmenter::Segment(list, holder.context, windows);
    EXPECT_EQ(windows.size(), 4u);
    holder.context.SegmenterMaxSegments(1);
    std::vector<TokenListWindow> one;
    // With room for one window the rest of the list is not covered; the window does not grow to
    // take it in.
    Segmenter::Segment(list, holder.context, one);
    ASSERT_EQ(one.size(), 1u);
    EXPECT_EQ(one[0].TokenCount(), 2600u);
    // With algorithm value 1 nothing is produced, not even one window over the whole list.
    holder.context.SegmenterAlgorithm(static_cast<EnumSegmenterAlgorithm>(1));
    std::vector<TokenListWindow> none;
    Segmenter::Segment(list, holder.context, none);
    EXPECT_TRUE(none.empty());

    // One sentence longer than W is one window.
    ScoringContext longHolder;
    TokenList longList(longHolder.context);
    // Sentence 0 has 2800 tokens and sentence 1 the other 200. The long sentence must not be
    // split, so its window exceeds the 2600 seen above.
    for (std::uint32_t i = 0; i < 3000; ++i)
        longList.Add(WordToken(i, i < 2800 ? 0 : 1, i));
    std::vector<TokenListWindow> longWindows;
    Segmenter::Segment(longList, longHolder.context, longWindows);
    ASSERT_EQ(longWindows.size(), 2u);
    EXPECT_EQ(longWindows[0].TokenCount(), 2800u);
    TokenList empty;
    // An empty list adds no window and leaves the two earlier ones in place.
    Segmenter::Segment(empty, longHolder.context, longWindows);
    EXPECT_EQ(longWindows.size(), 2u);
}

TEST(SentenceScoring, Models)
{
    const Params zero;
    // The tolerances follow the size of the values: a score near 2.5e-6 needs 1e-12 to be checked
    // to several digits.
    EXPECT_NEAR(Summary::SummarizerMemory::CalculateScore(zero), 2.518207e-6, 1e-12);
    EXPECT_NEAR(Summary::CalculateScoreTextEssence(zero), 9.957459e-5, 1e-10);

    Params typical;
    typical.SentenceStart(Summary::SENTENCE_START_CAPITALIZED);
    typical.WordCount(20);
    typical.ClauseCount(2);
    typical.PunctCount(1);
    typical.HasFinalPunct(true);
    typical.HasVerb(true);
    typical.ProseRatio(0.1);
    typical.CapitalRatio(0.1);
    EXPECT_NEAR(Summary::SummarizerMemory::CalculateScore(typical), 0.6050577, 1e-7);
    EXPECT_NEAR(Summary::CalculateScoreTextEssence(typical), 0.7380216, 1e-7);

    // Features the text-essence model ignores; HasExternalLink in neither.
    const double essence = Summary::CalculateScoreTextEssence(typical);
    const double summarizer = Summary::SummarizerMemory::CalculateScore(typical);
    Params other = typical;
    // Three features change at once. The essence score must not move at all, while the
    // summarizer's only has to differ, which does not show which of the three caused it.
    other.ClauseCount(5);
    other.PunctCount(9);
    other.HasArithmetic(true);
    EXPECT_EQ(Summary::CalculateScoreTextEssence(other), essence);
    EXPECT_NE(Summary::SummarizerMemory::CalculateScore(other), summarizer);
    Params linked = typical;
    linked.HasExternalLink(true);
    EXPECT_EQ(Summary::CalculateScoreTextEssence(linked), essence);
    EXPECT_EQ(Summary::SummarizerMemory::CalculateScore(linked), summarizer);

    // Rows: 6 and 7 words, 13 and 14, differ; start values out of range use
    // the last row.
    const auto score = [](auto set) {
        // Starts from fresh Params and sets one feature, so any difference between two calls comes
        // from that feature alone.
        Params params;
        set(params);
        return Summary::SummarizerMemory::CalculateScore(params);
    };
    EXPECT_NE(score([](Params& p) { p.WordCount(6); }), score([](Params& p) { p.WordCount(7); }));
    EXPECT_NE(score([](Params& p) { p.WordCount(13); }), score([](Params& p) { p.WordCount(14); }));
    // 0 and 6 words share a row, so the first step in the word count lies between 6 and 7.
    EXPECT_EQ(score([](Params& p) { p.WordCount(0); }), score([](Params& p) { p.WordCount(6); }));
    EXPECT_EQ(score([](Params& p) { p.SentenceStart(static_cast<Summary::SentenceStarter>(9)); }),
              score([](Params& p) { p.SentenceStart(static_cast<Summary::SentenceStarter>(200)); }));
    // Shows that the row for out-of-range start values is not simply the one for list marks.
    EXPECT_NE(score([](Params& p) { p.SentenceStart(static_cast<Summary::SentenceStarter>(9)); }),
              score([](Params& p) { p.SentenceStart(Summary::SENTENCE_START_LIST_MARK); }));

    // Each ratio bound: the smallest float not below it lies in the bound's
    // row, the float just below in the row before (the stored 32-bit float
    // widened to double is compared with the exact decimal).
    const double proseBounds[] = {0.02619,  0.052381, 0.078571, 0.104762, 0.130952, 0.157143,
                                  0.183333, 0.209524, 0.235714, 0.261905, 0.288095, 0.314286,
                                  0.340476, 0.366667, 0.392857, 0.419048, 0.445238};
    const double capitalBounds[] = {0.028571, 0.057143, 0.085714, 0.114286, 0.142857, 0.171429, 0.2,
                                    0.228571, 0.257143, 0.285714, 0.314286, 0.342857, 0.371429, 0.4,
                                    0.428571, 0.457143, 0.485714, 0.514286, 0.542857, 0.571429, 0.6,
                                    0.628571, 0.657143, 0.685714, 0.714286, 0.742857, 0.771429, 0.8,
                                    0.828571};
    const auto atAndBelow = [](double bound) {
        // Rounding to float can land just under the decimal bound, which would put the probe in
        // the row before; in that case the next float up is taken. For 0.2 no step is needed, as
        // 0.2f is slightly larger than 0.2.
        float at = static_cast<float>(bound);
        if (static_cast<double>(at) < bound)
            at = std::nextafter(at, 1.0f);
        return std::pair<float, float>(at, std::nextafter(at, 0.0f));
    };
    for (const double bound : proseBounds) {
        const auto [at, below] = atAndBelow(bound);
        EXPECT_NE(score([&](Params& p) { p.ProseRatio(at); }), score([&](Params& p) { p.ProseRatio(below); }))
            << bound;
        // One more float step up must stay in the same row, so the change seen above belongs to
        // the bound and not to a score that moves with every value.
        EXPECT_EQ(score([&](Params& p) { p.ProseRatio(at); }),
                  score([&](Params& p) { p.ProseRatio(std::nextafter(at, 1.0f)); }))
            << bound;
    }
    for (const double bound : capitalBounds) {
        const auto [at, below] = atAndBelow(bound);
        EXPECT_NE(score([&](Params& p) { p.CapitalRatio(at); }), score([&](Params& p) { p.CapitalRatio(below); }))
            << bound;
    }
    // States what the next two checks rely on: 0.2 stored as a float is not below the bound, so it
    // shares a row with 0.21 and not with 0.19.
    EXPECT_GE(static_cast<double>(0.2f), 0.2);
    EXPECT_EQ(score([](Params& p) { p.CapitalRatio(0.2); }), score([](Params& p) { p.CapitalRatio(0.21); }));
    EXPECT_NE(score([](Params& p) { p.CapitalRatio(0.2); }), score([](Params& p) { p.CapitalRatio(0.19); }));
    // Bracket bins: 4 and 5, 20 and 21, 29 and 30 differ in the summarizer;
    // 13 and 30 are one row for the text essence.
    const auto brackets = [&](std::uint32_t n) { return score([&](Params& p) { p.BracketCount(n); }); };
    EXPECT_NE(brackets(4), brackets(5));
    EXPECT_NE(brackets(20), brackets(21));
    EXPECT_NE(brackets(29), brackets(30));
    EXPECT_EQ(brackets(21), brackets(25));
    Params thirteen, thirty;
    thirteen.BracketCount(13);
    thirty.BracketCount(30);
    EXPECT_EQ(Summary::CalculateScoreTextEssence(thirteen), Summary::CalculateScoreTextEssence(thirty));
}

TEST(SentenceScoring, RecordsAndFeatures)
{
    Params params;
    // Counts stop at 65535 and do not wrap. Without that, 70000 would be kept as 4464 in 16 bits,
    // and adding one to a full count would give 0.
    params.WordCount(70000);
    EXPECT_EQ(params.WordCount(), 65535u);
    params.WordCount(params.WordCount() + 1);
    EXPECT_EQ(params.WordCount(), 65535u);
    params.QueryIdVectorAdd({0, 1, 2});
    params.QueryIdVectorAdd({1, 5, 1});
    // The copy must own its query ids: adding a third to it leaves the two in the original alone.
    Params copy = params;
    copy.QueryIdVectorAdd({2, 9, 3});
    EXPECT_EQ(params.GetQueryIdVector()->size(), 2u);
    EXPECT_EQ(copy.GetQueryIdVector()->size(), 3u);
    // Self-assignment must not release the vector before copying from it.
    copy = copy;
    EXPECT_EQ(copy.GetQueryIdVector()->size(), 3u);
    // Without any query id the pointer is null, not a pointer to an empty vector, so a caller has
    // to test it before use.
    EXPECT_EQ(Params().GetQueryIdVector(), nullptr);

    ScoringContext holder;
    holder.context.ProcessingRules(RULE_SENTENCES);
    struct Case {
        const char16_t* text;
        Summary::SentenceStarter start;
        std::uint32_t words;
        bool summarizerFinal, essenceFinal;
    };
    // The last two columns differ only for the quoted sentence: its last token is the quote, which
    // the summarizer does not take as final punctuation, while the essence variant accepts the
    // period before it. The lone "*" has no words.
    const Case cases[] = {
        {u"*", Summary::SENTENCE_START_LIST_MARK, 0, false, false},
        {u"J went there.", Summary::SENTENCE_START_INITIAL, 3, true, true},
        {u"John went there.", Summary::SENTENCE_START_CAPITALIZED, 3, true, true},
        {u"42 went there!", Summary::SENTENCE_START_DIGIT, 3, true, true},
        {u"john went there?", Summary::SENTENCE_START_LOWER, 3, true, true},
        {u"\"John went there.\"", Summary::SENTENCE_START_OTHER, 3, false, true},
    };
    for (const Case& c : cases) {
        TokenList list;
        Tokenizer::Tokenize(c.text, holder.context, list);
        const auto sentence = *list.SentencesBegin();
        // The last argument selects the essence variant; both calls read the same sentence, so
        // only that flag can change HasFinalPunct.
        const Params features = Summary::SentenceFeatures(sentence, {}, false);
        EXPECT_EQ(features.SentenceStart(), c.start);
        EXPECT_EQ(features.WordCount(), c.words);
        EXPECT_EQ(features.HasFinalPunct(), c.summarizerFinal);
        EXPECT_EQ(Summary::SentenceFeatures(sentence, {}, true).HasFinalPunct(), c.essenceFinal);
        // With no words to divide by, both ratios must be 0 and not an undefined number.
        if (c.words == 0) {
            EXPECT_EQ(features.ProseRatio(), 0.0);
            EXPECT_EQ(features.CapitalRatio(), 0.0);
        }
    }

    // A token with a quote and a comma counts as a bracket only; arithmetic
    // and e-mail signs; verbs; ratios; clause information.
    TokenList list;
    // Places each token by the current count, which is read before the token is added. The
    // sentence number is fixed at 4 and has to equal the key in the clause map below, or the
    // clause features would find nothing.
    auto add = [&](std::uint32_t type, std::uint32_t flags, const std::u16string& text) {
        Token token;
        token.SetCopyOfTexts(text, text);
        token.SetType(type, true);
        token.SetPartOfSpeechType(flags, true);
        token.SetPositions(list.TokenCount() * 3, 2, 4, list.TokenCount());
        list.Add(token);
    };
    add(TYPE_PUNCTUATION, PUNCT_QUOTE | PUNCT_COMMA, u"\",");
    add(TYPE_WORD, POS_VERB, u"Runs");
    add(TYPE_WORD, 0, u"fast");
    add(TYPE_PUNCTUATION, PUNCT_SLASH, u"/");
    add(TYPE_PUNCTUATION, PUNCT_COMMERCIALAT, u"@");
    // Two units under key 4, the sentence number given to the tokens, which is where the clause
    // count of 2 comes from.
    const Rhetoric::ClauseMap clauses = {{4, {Rhetoric::ClauseLikeUnit(0, 1, 4, 0, 1), Rhetoric::ClauseLikeUnit(2, 4, 4, 2, 0)}}};
    const Params mixed = Summary::SentenceFeatures(*list.SentencesBegin(), clauses, false);
    EXPECT_EQ(mixed.BracketCount(), 1u);
    EXPECT_EQ(mixed.PunctCount(), 0u);
    EXPECT_TRUE(mixed.HasArithmetic());
    EXPECT_TRUE(mixed.HasEmailUrlCopyright());
    EXPECT_TRUE(mixed.HasVerb());
    // Three of the five tokens are punctuation, which gives 3/5; of the two words only "Runs"
    // starts with a capital, which gives 1/2.
    EXPECT_FLOAT_EQ(static_cast<float>(mixed.ProseRatio()), 3.0f / 5.0f);
    EXPECT_FLOAT_EQ(static_cast<float>(mixed.CapitalRatio()), 0.5f);
    EXPECT_EQ(mixed.ClauseCount(), 2u);
    EXPECT_TRUE(mixed.HasExternalLink());
    // The units differ in their last two values: 2 with 1 gives no link, 4 with 0 does, and an
    // empty list gives none.
    EXPECT_FALSE(Summary::HasExternalLink({Rhetoric::ClauseLikeUnit(0, 1, 4, 2, 1)}));
    EXPECT_TRUE(Summary::HasExternalLink({Rhetoric::ClauseLikeUnit(0, 1, 4, 4, 0)}));
    EXPECT_FALSE(Summary::HasExternalLink({}));
}

TEST(SentenceScoring, Filters)
{
    using namespace VorskLanguage::Quorin::SummaryFilters;
    WeightedFilter weighted(5);
    // The weights are the distances from the centre, 2 1 0 1 2, divided by their sum of 6. The
    // centre weighs nothing, so a value counts only through its neighbours.
    const std::vector<double> expected = {1.0 / 3, 1.0 / 6, 0, 1.0 / 6, 1.0 / 3};
    for (std::size_t j = 0; j < 5; ++j)
        EXPECT_DOUBLE_EQ(weighted.Kernel()[j], expected[j]);
    GaussianMeanFilter gaussian(5, 0.5);
    // These are plain density values for a deviation of 0.5: 0.797885 at the centre and that times
    // exp(-2) one step away. They are not scaled to add up to 1.
    EXPECT_NEAR(gaussian.Kernel()[1], 0.107982, 1e-6);
    EXPECT_NEAR(gaussian.Kernel()[2], 0.797885, 1e-6);
    // Only the two neighbours are nonzero, so the result is 2 * 0.107982 = 0.215964; the sum is
    // not divided by the total weight.
    EXPECT_NEAR(ApplyFilter({0, 1, 0, 1, 0}, 2, gaussian), 0.2159640, 1e-6);
    // Three values cannot fill a filter of five, so each comes back unchanged.
    const std::vector<double> shortSequence = {0.5, 0.7, 0.9};
    for (std::size_t i = 0; i < shortSequence.size(); ++i)
        EXPECT_EQ(ApplyFilter(shortSequence, i, gaussian), shortSequence[i]);
    // Index 1 has just one value to its left where the filter needs two, so its own value is
    // returned.
    EXPECT_EQ(ApplyFilter({1, 2, 3, 4, 5, 6}, 1, gaussian), 2.0);
    WeightedFilter median(5);
    // Here the slots hold data and not weights. Sorted they read 1 3 5 7 9, so the middle one is
    // 5.
    const double values[] = {9, 1, 5, 3, 7};
    for (std::size_t j = 0; j < 5; ++j)
        median[j] = values[j];
    EXPECT_EQ(median.Median(), 5.0);
    median.Reset();
    EXPECT_EQ(median[3], 0.0);
}

// A window of sentences whose text-essence scores the test chooses.
std::vector<Summary::SentenceScore> Scores(TokenList& list, const std::vector<double>& values)
{
    std::vector<Summary::SentenceScore> scores;
    for (std::uint32_t s = 0; s < values.size(); ++s) {
        // Taken before the two tokens are added, so it is the index of the sentence's first token;
        // the range ends at first + 2, one past the second.
        const std::uint32_t first = list.TokenCount();
        list.Add(WordToken(first, s, first));
        list.Add(WordToken(first + 1, s, first + 1));
        Summary::SentenceScore score;
        // The sentence is built from the address of list and positions in it, so the caller's list
        // has to outlive the returned scores.
        score.sentence = TokenList::Sentence(&list, list.TokensBegin() + static_cast<int>(first),
                                             list.TokensBegin() + static_cast<int>(first + 2));
        score.score = values[s];
        scores.push_back(score);
    }
    return scores;
}

std::vector<bool> Marked(const TokenList& list)
{
    std::vector<bool> marked;
    // Moves by two because Scores adds two tokens per sentence. A sentence with only one token
    // marked reads as not marked.
    for (std::uint32_t i = 0; i < list.TokenCount(); i += 2)
        marked.push_back(list[i].IsState(STATE_TO_SUMMARIZE) && list[i + 1].IsState(STATE_TO_SUMMARIZE));
    return marked;
}

TEST(SentenceScoring, TextEssence)
{
    // Nine sentences: nothing changes.
    TokenList nine;
    auto scores = Scores(nine, std::vector<double>(9, 0.5));
    // A zero in the middle shows that the short window is left alone altogether; a weak sentence
    // is not dropped there.
    scores[4].score = 0;
    Summary::TextEssence(TokenListWindow(nine), scores);
    EXPECT_EQ(Marked(nine), std::vector<bool>(9, true));

    // Twelve sentences, ten strong: only the other two lose their marks.
    // The first two and the last two keep their own (clipped) scores; 0.039
    // counts as 0.
    TokenList twelve;
    // Index 11 holds exactly 0.04, which is not clipped to 0 and still loses its mark, so escaping
    // the clipping is not enough to be kept.
    scores = Scores(twelve, {0.5, 0.039, 0.5, 0.5, 0.5, 0.5, 0.5, 0.5, 0.5, 0.5, 0.5, 0.04});
    Summary::TextEssence(TokenListWindow(twelve), scores);
    std::vector<bool> expected(12, true);
    expected[1] = false;
    expected[11] = false;
    EXPECT_EQ(Marked(twelve), expected);

    // With 0.04 kept at the end... and a middle sentence lifted by its
    // neighbours.
    TokenList lifted;
    // The zero sits at index 5, with more than two sentences on either side, so unlike index 1 in
    // the case above it does not keep its own score.
    scores = Scores(lifted, {0.5, 0.5, 0.5, 0.5, 0.5, 0.0, 0.5, 0.5, 0.5, 0.5, 0.5, 0.5});
    Summary::TextEssence(TokenListWindow(lifted), scores);
    EXPECT_EQ(Marked(lifted), std::vector<bool>(12, true));

    // Scores from a real window, with the stop flag ending the loop.
    ScoringContext holder;
    holder.context.ProcessingRules(RULE_SENTENCES);
    TokenList list;
    Tokenizer::Tokenize(u"One sentence is here. Another sentence follows. A third one.", holder.context, list);
    std::vector<Summary::SentenceScore> real;
    // The empty braces pass no clause information; scores must still come out, one per sentence
    // and in text order.
    Summary::TextEssenceScores(TokenListWindow(list), holder.context, {}, real);
    ASSERT_EQ(real.size(), 3u);
    EXPECT_EQ(real[0].params.WordCount(), 4u);
    EXPECT_GT(real[0].score, 0.0);
    // The flag is set before the call, so not even the first sentence is scored.
    std::atomic<bool> stop{true};
    Context stopped(Vorsk::LANGUAGE_ENGLISH, holder.stemmer, holder.stopWords, &stop);
    std::vector<Summary::SentenceScore> none;
    Summary::TextEssenceScores(TokenListWindow(list), stopped, {}, none);
    EXPECT_TRUE(none.empty());
}

TEST(QueryMatching, AdjacentWordsStemsAndEnds)
{
    ScoringContext holder;
    TokenList sentence;
    Tokenizer::Tokenize(u"The red cars were \u00e9t\u00e9 engines here", holder.context, sentence);
    std::vector<Summary::Query> queries;
    // The empty string still gets its own entry, which keeps each query at the index of its text;
    // the checks below depend on that.
    Summary::SummarizerMemory::PrepareQueries(holder.context, {u"red cars", u"cars red", u"here now", u"", u"Red"},
                                     QUERY_MATCH_CANONICAL, queries);
    ASSERT_EQ(queries.size(), 5u);
    const auto begin = sentence.TokensBegin();
    const auto end = sentence.TokensEnd();
    // IsQueryMatch tests a single starting token, so this tries each one in turn. The real end is
    // passed along to keep a query of several words from reading past the sentence.
    const auto matchesAnywhere = [&](const Summary::Query& query, std::uint32_t type) {
        for (auto it = begin; it != end; ++it)
            if (Summary::SummarizerMemory::IsQueryMatch(holder.context, query, it, end, type))
                return true;
        return false;
    };
    EXPECT_TRUE(matchesAnywhere(queries[0], QUERY_MATCH_CANONICAL));
    // The same two words in the other order must fail: a match needs them adjacent and in the
    // order of the query.
    EXPECT_FALSE(matchesAnywhere(queries[1], QUERY_MATCH_CANONICAL));
    // Two tokens from the last token: no match.
    EXPECT_FALSE(Summary::SummarizerMemory::IsQueryMatch(holder.context, queries[2], end - 1, end, QUERY_MATCH_CANONICAL));
    // An empty query matches nowhere, rather than everywhere.
    EXPECT_FALSE(matchesAnywhere(queries[3], QUERY_MATCH_CANONICAL));
    // "Red" finds "red" because the canonical form ignores case.
    EXPECT_TRUE(matchesAnywhere(queries[4], QUERY_MATCH_CANONICAL));

    // Stems: inflected and accented forms.
    const VorskLanguage::PorterStemming porter;
    Context stemming(Vorsk::LANGUAGE_ENGLISH, porter, holder.stopWords, nullptr);
    std::vector<Summary::Query> stemQueries;
    // "engine" and "engines" both stem to "engin". "ete" is too short for the stemmer to change,
    // so it can only meet the accented word if the accents are dropped.
    Summary::SummarizerMemory::PrepareQueries(stemming, {u"engine", u"ete"}, QUERY_MATCH_STEM, stemQueries);
    for (const Summary::Query& query : stemQueries) {
        bool matched = false;
        for (auto it = begin; it != end; ++it)
            matched = matched || Summary::SummarizerMemory::IsQueryMatch(stemming, query, it, end, QUERY_MATCH_STEM);
        EXPECT_TRUE(matched);
    }
    // Neither bit: every token of a shared type matches.
    std::vector<Summary::Query> anyQueries;
    Summary::SummarizerMemory::PrepareQueries(holder.context, {u"cars red"}, 0, anyQueries);
    // The first token is "The", which neither query word equals, so with no match bit set the text
    // of the words plays no part.
    EXPECT_TRUE(Summary::SummarizerMemory::IsQueryMatch(holder.context, anyQueries[0], begin, end, 0));
    std::u16string out = u"kept";
    // With neither bit set the output is not even cleared, so a caller must not take what it holds
    // for a result.
    Summary::SummarizerMemory::MutateQuery(holder.context, u"x", 0, out);
    EXPECT_EQ(out, u"kept");
}

} // namespace SentenceScoringTests
