// The summarizer memory: ranking, key-phrase pruning and credit, coherence,
// the sentence cap, summaries by size rule, the duplicate key, Merge over
// windows, and query excerpts.

#include <VorskLanguage/VorskContext.h>
#include <VorskLanguage/VorskNoStemming.h>
#include <VorskLanguage/VorskStopWords.h>
#include <VorskLanguage/VorskSummarizerMemory.h>
#include <VorskLanguage/VorskTokenList.h>
#include <VorskLanguage/VorskTokenListWindow.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace SummarizerMemoryTests {

using namespace VorskLanguage::Quorin;
using Memory = Summary::SummarizerMemory;
using Unit = Rhetoric::ClauseLikeUnit;

std::u16string Wide(const std::string& text)
{
    return std::u16string(text.begin(), text.end());
}

std::string Narrow(const std::u16string& text)
{
    std::string out;
    for (const char16_t c : text)
        out += static_cast<char>(c);
    return out;
}

// A token list built from sentences of space-separated tokens: "word", a
// word; "word/v", a verb; ",", "." and ";" punctuation joined to the word
// before. Sentence k of the vector has sentence number k; a sentence that
// starts with "-" is not marked for summarizing.
class Text {
public:
    explicit Text(const std::vector<std::string>& sentences)
    {
        std::uint32_t position = 0, wordPos = 0;
        for (std::uint32_t k = 0; k < sentences.size(); ++k) {
            std::istringstream words(sentences[k]);
            std::string word;
            bool marked = true, first = true;
            while (words >> word) {
                if (first && word == "-") {
                    marked = false;
                    continue;
                }
                Token token;
                const bool punctuation = word == "," || word == "." || word == ";";
                bool verb = false;
                if (word.size() > 2 && word.compare(word.size() - 2, 2, "/v") == 0) {
                    verb = true;
                    word.resize(word.size() - 2);
                }
                const std::u16string raw = Wide(word);
                std::u16string canon = raw;
                for (char16_t& c : canon)
                    if (c >= u'A' && c <= u'Z')
                        c = static_cast<char16_t>(c - u'A' + u'a');
                token.SetCopyOfTexts(raw, canon);
                if (punctuation) {
                    token.SetType(TYPE_PUNCTUATION, true);
                    token.SetPunctuationType(word == "," ? PUNCT_COMMA : word == "." ? PUNCT_PERIOD : PUNCT_SEMICOLON,
                                             true);
                    if (position > 0)
                        --position;  // no blank before punctuation
                } else {
                    token.SetType(TYPE_WORD, true);
                    if (verb)
                        token.SetPartOfSpeechType(POS_VERB, true);
                    ++wordPos;
                }
                if (marked)
                    token.SetState(STATE_TO_SUMMARIZE, true);
                token.SetPositions(position, static_cast<std::uint32_t>(raw.size()), k, wordPos);
                position += static_cast<std::uint32_t>(raw.size()) + 1;
                list.Add(token);
                first = false;
            }
        }
    }

    VorskLanguage::NoStemming stemmer;
    VorskLanguage::StopWords stopWords;
    Context context{Vorsk::LANGUAGE_ENGLISH, stemmer, stopWords, nullptr};
    TokenList list;
};

// A sentence of `words` words: a capitalised start, a verb, a period.
std::string Sentence(std::uint32_t words, const std::string& stem = "word")
{
    std::string text = "Start runs/v";
    for (std::uint32_t i = 2; i < words; ++i)
        text += " " + stem + std::to_string(i);
    return text + " .";
}

KeyPhrase PhraseAt(std::initializer_list<std::uint32_t> sentences, std::uint32_t length = 1)
{
    KeyPhrase phrase;
    for (const std::uint32_t sentence : sentences)
        phrase.Add(sentence * 100, sentence * 100 + length, sentence);
    return phrase;
}

Memory::SentenceIndexMap Index(std::initializer_list<std::pair<std::uint32_t, double>> scores)
{
    Memory::SentenceIndexMap index;
    for (const auto& [sentence, score] : scores)
        index[sentence] = {sentence, score, 0.0, 0};
    return index;
}

Memory::SentenceInformationMap Words(std::initializer_list<std::pair<std::uint32_t, std::uint32_t>> counts)
{
    Memory::SentenceInformationMap information;
    for (const auto& [sentence, words] : counts)
        information[sentence].WordCount(words);
    return information;
}

// ---- Ranking --------------------------------------------------------------------------------------------------

TEST(SummarizerRanking, OrderOfTheSet)
{
    const Memory::MySentenceSort before;
    // Query matches first, whatever the scores.
    EXPECT_TRUE(before({1, 0.0, 0.0, 1}, {2, 1.0, 5.0, 0}));
    EXPECT_FALSE(before({2, 1.0, 5.0, 0}, {1, 0.0, 0.0, 1}));
    // Then the combined score, key-phrase credit weighing 1/2.08.
    EXPECT_TRUE(before({1, 0.5, 2.08, 0}, {2, 1.4, 0.0, 0}));
    // Then the later sentence.
    EXPECT_TRUE(before({7, 0.3, 0.1, 0}, {3, 0.3, 0.1, 0}));
    EXPECT_FALSE(before({3, 0.3, 0.1, 0}, {7, 0.3, 0.1, 0}));
    EXPECT_FALSE(before({3, 0.3, 0.1, 0}, {3, 0.3, 0.1, 0}));
}

TEST(SummarizerRanking, UnmarkedWindowRanksNothing)
{
    Text text({"- " + Sentence(8), "- " + Sentence(9)});
    const TokenListWindow window(text.list);
    Memory memory(window, text.context, {}, {}, true);
    EXPECT_EQ(memory.GetTotalSentenceCount(), 0u);
    EXPECT_TRUE(memory.GetSentenceInformationMap().empty());
    Memory::Selection selection;
    memory.CreateSummary(Memory::SUMMARY_SIZE_WORD_COUNT, 100, selection);
    EXPECT_TRUE(selection.empty());
    std::vector<std::u16string> texts;
    memory.CreateSummary(Memory::SUMMARY_SIZE_PERCENT, 100, texts);
    EXPECT_TRUE(texts.empty());
    std::vector<Summary::SummarySentence> records(2);
    memory.CreateSummary(Memory::SUMMARY_SIZE_SENTENCE_COUNT, 5, records);
    EXPECT_TRUE(records.empty());
}

TEST(SummarizerRanking, FeaturesTiesAndQueryMatches)
{
    // Sentences 1 and 3 have the same shape, so the same score.
    Text text({Sentence(12, "alpha"), Sentence(9, "beta"), "- " + Sentence(9), Sentence(9, "gamma"),
               "tiny words here"});
    const TokenListWindow window(text.list);
    Memory memory(window, text.context, {}, {}, true);
    ASSERT_EQ(memory.GetTotalSentenceCount(), 4u);  // the unmarked one takes no part
    const auto information = memory.GetSentenceInformationMap();
    EXPECT_EQ(information.count(2), 0u);
    EXPECT_EQ(information.at(0).WordCount(), 12u);
    EXPECT_TRUE(information.at(0).HasVerb());
    EXPECT_TRUE(information.at(0).HasFinalPunct());
    EXPECT_FALSE(information.at(4).HasFinalPunct());
    for (const auto& [number, element] : memory.SentenceIndex())
        EXPECT_DOUBLE_EQ(element.score, Memory::CalculateScore(information.at(number)));
    std::vector<std::uint32_t> order;
    for (const auto& element : memory.Ranking())
        order.push_back(element.sentenceNumber);
    const auto at = [&](std::uint32_t sentence) {
        return std::find(order.begin(), order.end(), sentence) - order.begin();
    };
    EXPECT_EQ(at(3), at(1) - 1);  // the later of two equal sentences first

    // One query match lifts the weakest sentence to the top; clearing the
    // words ranks it back.
    memory.AddQueryWord(u"here");
    EXPECT_FALSE(memory.IsScored());
    Memory::Selection best;
    memory.CreateSummary(Memory::SUMMARY_SIZE_SENTENCE_COUNT, 1, best);
    EXPECT_TRUE(memory.IsScored());
    EXPECT_EQ(best, (Memory::Selection{{4, 0}}));
    const auto queried = memory.GetSentenceInformationMap();
    const auto* matches = queried.at(4).GetQueryIdVector();
    ASSERT_NE(matches, nullptr);
    ASSERT_EQ(matches->size(), 1u);
    EXPECT_EQ((*matches)[0].tokenOffset, text.list.TokenCount() - 1);
    EXPECT_EQ(memory.Ranking().begin()->queryMatches, 1u);
    memory.ClearQueryWord();
    EXPECT_FALSE(memory.IsScored());
    best.clear();
    memory.CreateSummary(Memory::SUMMARY_SIZE_SENTENCE_COUNT, 1, best);
    EXPECT_EQ(best[0].first, order[0]);

    // Clearing no words, or setting the same mode, keeps the ranking.
    memory.ClearQueryWord();
    EXPECT_TRUE(memory.IsScored());
    memory.SetQueryMatchType(QUERY_MATCH_CANONICAL);
    EXPECT_TRUE(memory.IsScored());
    memory.SetQueryMatchType(QUERY_MATCH_STEM);
    EXPECT_FALSE(memory.IsScored());
}

TEST(SummarizerRanking, ConceptualCredit)
{
    Text holder({});
    const Context& context = holder.context;
    // A rank-2 phrase of 3 tokens: 5 words earn nothing (not more than
    // 3 + 2), then 0.5 for the first qualifying alias, 1/((10 + 2) / 2) for
    // the alias in sentence 10; a score of exactly 0.15 earns nothing.
    std::vector<KeyPhrase> phrases{PhraseAt({9}), PhraseAt({1, 2, 3, 4, 10}, 3)};
    auto index = Index({{1, 0.9}, {2, 0.9}, {3, 0.15}, {4, 0.2}, {9, 0.1}, {10, 0.5}});
    const auto information = Words({{1, 5}, {2, 6}, {3, 20}, {4, 6}, {9, 20}, {10, 6}});
    Memory::ComputeConceptualScores(context, phrases, information, index);
    EXPECT_EQ(index.at(1).conceptualScore, 0.0);
    EXPECT_EQ(index.at(2).conceptualScore, 0.5);
    EXPECT_EQ(index.at(3).conceptualScore, 0.0);
    EXPECT_DOUBLE_EQ(index.at(4).conceptualScore, 1.0 / 3.0);
    EXPECT_DOUBLE_EQ(index.at(10).conceptualScore, 1.0 / 6.0);
    EXPECT_EQ(index.at(9).conceptualScore, 0.0);  // a score of 0.1
    EXPECT_FALSE(Memory::LongerThanKeyPhrase(1, information, 3));
    EXPECT_TRUE(Memory::LongerThanKeyPhrase(2, information, 3));
    EXPECT_FALSE(Memory::LongerThanKeyPhrase(7, information, 0));

    // Credit accumulates over phrases.
    std::vector<KeyPhrase> two{PhraseAt({2}), PhraseAt({2})};
    auto twice = Index({{2, 0.9}});
    Memory::ComputeConceptualScores(context, two, information, twice);
    EXPECT_DOUBLE_EQ(twice.at(2).conceptualScore, 1.5);
}

TEST(SummarizerRanking, PruningKeepsPhrasesOfSentencesFromPointFifteen)
{
    Text holder({});
    holder.context.NumKeyPhrases(2);
    const auto index = Index({{1, 0.15}, {2, 0.149}, {3, 0.5}});
    std::vector<KeyPhrase> phrases{PhraseAt({2}), PhraseAt({1}), PhraseAt({7}), PhraseAt({2, 3}), PhraseAt({2})};
    phrases[0].SetBestCapitalization(u"a");
    phrases[1].SetBestCapitalization(u"b");
    phrases[3].SetBestCapitalization(u"d");
    Memory::PruneKeyPhraseVector(holder.context, index, phrases);
    // "a" (sentence 2 at 0.149) and the phrase of the missing sentence 7 go;
    // the walk stops as soon as two remain.
    ASSERT_EQ(phrases.size(), 2u);
    EXPECT_EQ(phrases[0].GetBestCapitalization(), u"b");
    EXPECT_EQ(phrases[1].GetBestCapitalization(), u"d");

    // Nothing is pruned below the wanted number.
    std::vector<KeyPhrase> few{PhraseAt({2})};
    Memory::PruneKeyPhraseVector(holder.context, index, few);
    EXPECT_EQ(few.size(), 1u);
}

TEST(SummarizerRanking, CoherenceLiftsTheSentenceBeforeALinkedOne)
{
    Text holder({});
    const Context& context = holder.context;
    auto index = Index({{4, 0.5}, {5, 0.5}, {6, 0.5}});
    index[4].conceptualScore = 0.2;
    index[5].conceptualScore = 0.1;
    index[6].conceptualScore = 0.5;
    auto information = Words({{4, 9}, {5, 9}, {6, 9}});
    information[5].HasExternalLink(true);
    information[6].HasExternalLink(true);
    Memory::HandleCoherence(context, information, index);
    EXPECT_EQ(index[4].conceptualScore, 0.2);
    EXPECT_DOUBLE_EQ(index[5].conceptualScore, 0.5001);
    EXPECT_EQ(index[6].conceptualScore, 0.5);
    Memory::SentenceIndexMap empty;
    Memory::HandleCoherence(context, information, empty);
    EXPECT_TRUE(empty.empty());
}

TEST(SummarizerRanking, ExternalLinksFromTheClauseMap)
{
    Text text({Sentence(9, "alpha"), Sentence(9, "beta")});
    const TokenListWindow window(text.list);
    std::vector<KeyPhrase> phrases(1);
    phrases[0].Add(12, 13, 1);
    Rhetoric::ClauseMap clauses;
    clauses[1] = {Unit(10, 19, STATUS_DEFAULT, LINK_CONTEXT, ANAPHORE_NONE)};
    Memory memory(window, text.context, phrases, clauses, true);
    const auto& index = memory.SentenceIndex();
    ASSERT_GT(index.at(1).score, 0.15);
    EXPECT_EQ(index.at(1).conceptualScore, 1.0);
    EXPECT_DOUBLE_EQ(index.at(0).conceptualScore, 1.0001);
    EXPECT_EQ(memory.GetSentenceInformationMap().at(1).ClauseCount(), 1u);
}

TEST(SummarizerRanking, SentenceCap)
{
    std::vector<std::string> sentences;
    for (std::uint32_t k = 0; k < 10; ++k)
        sentences.push_back(Sentence(4 + k, "w" + std::to_string(k) + "x"));
    Text text(sentences);
    const TokenListWindow window(text.list);
    Rhetoric::ClauseMap clauses;
    for (std::uint32_t k = 0; k < 10; ++k)
        clauses[k] = {Unit(0, 0, STATUS_DEFAULT, LINK_NONE, ANAPHORE_NONE)};

    Memory whole(window, text.context, {}, clauses, true);
    ASSERT_EQ(whole.GetTotalSentenceCount(), 10u);
    std::vector<std::uint32_t> best;
    for (const auto& element : whole.Ranking())
        if (best.size() < 3)
            best.push_back(element.sentenceNumber);

    text.context.SummarizerMaxSentences(3);
    Memory capped(window, text.context, {}, clauses, true);
    ASSERT_EQ(capped.GetTotalSentenceCount(), 3u);
    std::vector<std::uint32_t> kept;
    for (const auto& element : capped.Ranking())
        kept.push_back(element.sentenceNumber);
    EXPECT_EQ(kept, best);
    EXPECT_EQ(capped.SentenceIndex().size(), 3u);
    EXPECT_EQ(capped.GetSentenceInformationMap().size(), 3u);
    EXPECT_EQ(capped.Clauses().size(), 3u);
    for (const std::uint32_t sentence : best) {
        EXPECT_EQ(capped.SentenceIndex().count(sentence), 1u);
        EXPECT_EQ(capped.Clauses().count(sentence), 1u);
    }
    // Ranked again, a cut sentence has lost its clause units.
    capped.AddQueryWord(u"w9x5");
    std::vector<std::u16string> texts;
    capped.CreateSummary(Memory::SUMMARY_SIZE_SENTENCE_COUNT, 1, texts);
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_NE(Narrow(texts[0]).find("w9x5"), std::string::npos);
    const bool wasKept = std::find(best.begin(), best.end(), 9u) != best.end();
    EXPECT_EQ(capped.GetSentenceInformationMap().at(9).ClauseCount(), wasKept ? 1u : 0u);

    text.context.SummarizerMaxSentences(0);
    Memory none(window, text.context, {}, clauses, true);
    EXPECT_EQ(none.GetTotalSentenceCount(), 0u);
    EXPECT_TRUE(none.SentenceIndex().empty());
    EXPECT_TRUE(none.Clauses().empty());
}

TEST(SummarizerRanking, StopFlagLeavesPartialResults)
{
    Text text({Sentence(9, "alpha"), Sentence(9, "beta")});
    const TokenListWindow window(text.list);
    std::atomic<bool> stop{true};
    const Context stopped(Vorsk::LANGUAGE_ENGLISH, text.stemmer, text.stopWords, &stop);
    Memory none(window, stopped, {}, {}, true);
    EXPECT_EQ(none.GetTotalSentenceCount(), 0u);

    stop = false;
    Memory::HandleVector memories;
    memories.emplace_back(new Memory(window, stopped, {}, {}, true));
    EXPECT_EQ(memories[0]->GetTotalSentenceCount(), 2u);
    stop = true;
    Memory::Selection selection;
    memories[0]->CreateSummary(Memory::SUMMARY_SIZE_SENTENCE_COUNT, 2, selection);
    EXPECT_TRUE(selection.empty());
    // Merge takes its sentences but the summary it asks for stops.
    std::vector<Summary::SummarySentence> output;
    Memory::Merge(100, memories, output, stopped);
    EXPECT_TRUE(output.empty());
}

// ---- Summaries ----------------------------------------------------------------------------------------------

// A memory whose ranking is fixed by query matches: sentence k matches the
// query words of `matches[k]` (more matches, better rank).
struct Ranked {
    explicit Ranked(const std::vector<std::string>& sentences) : text(sentences), window(text.list) {}
    Text text;
    TokenListWindow window;
};

TEST(Summaries, SizeRules)
{
    // Ranked by query matches: sentence 2 (3 matches), 0 (2), 1 (1), 3 (0).
    Ranked doc({"q q " + Sentence(8, "a"), "q " + Sentence(8, "b"), "q q q " + Sentence(8, "c"), Sentence(10, "d")});
    Memory memory(doc.window, doc.text.context, {}, {}, true);
    memory.AddQueryWord(u"q");
    Memory::Selection selection;
    // Word count 0: exactly the best sentence.
    memory.CreateSummary(Memory::SUMMARY_SIZE_WORD_COUNT, 0, selection);
    EXPECT_EQ(selection, (Memory::Selection{{2, 0}}));
    // The sentence that reaches the count is taken.
    selection.clear();
    memory.CreateSummary(Memory::SUMMARY_SIZE_WORD_COUNT, 12, selection);
    EXPECT_EQ(selection, (Memory::Selection{{0, 1}, {2, 0}}));
    selection.clear();
    memory.CreateSummary(Memory::SUMMARY_SIZE_WORD_COUNT, 1000, selection);
    EXPECT_EQ(selection.size(), 4u);
    // Percent 0: the best sentence; 100: all up to the last one's words.
    selection.clear();
    memory.CreateSummary(Memory::SUMMARY_SIZE_PERCENT, 0, selection);
    EXPECT_EQ(selection, (Memory::Selection{{2, 0}}));
    selection.clear();
    memory.CreateSummary(Memory::SUMMARY_SIZE_PERCENT, 100, selection);
    EXPECT_EQ(selection, (Memory::Selection{{0, 1}, {1, 2}, {2, 0}, {3, 3}}));
    // 11 + 10 of 40 words is 52 %.
    selection.clear();
    memory.CreateSummary(Memory::SUMMARY_SIZE_PERCENT, 52, selection);
    EXPECT_EQ(selection.size(), 2u);
    selection.clear();
    memory.CreateSummary(Memory::SUMMARY_SIZE_PERCENT, 53, selection);
    EXPECT_EQ(selection.size(), 3u);
    // Size type 3 and the excerpt type select nothing.
    selection.clear();
    memory.CreateSummary(static_cast<Memory::SummarySizeType>(3), 5, selection);
    EXPECT_TRUE(selection.empty());
    std::vector<Summary::SummarySentence> records(1);
    memory.CreateSummary(Memory::SUMMARY_SIZE_EXCERPT, 50, records);
    EXPECT_TRUE(records.empty());
    std::vector<std::u16string> texts;
    memory.CreateSummary(static_cast<Memory::SummarySizeType>(3), 5, texts);
    EXPECT_TRUE(texts.empty());

    // Records and texts: the sentence's raw text with the source's blanks.
    memory.CreateSummary(Memory::SUMMARY_SIZE_SENTENCE_COUNT, 2, records);
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].sentenceNumber, 0u);
    EXPECT_EQ(records[0].rank, 1u);
    EXPECT_EQ(records[0].wordCount, 10u);
    EXPECT_EQ(Narrow(records[0].text), "q q Start runs a2 a3 a4 a5 a6 a7.");
    EXPECT_EQ(records[1].sentenceNumber, 2u);
    memory.CreateSummary(Memory::SUMMARY_SIZE_SENTENCE_COUNT, 1, texts);
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(Narrow(texts[0]), "q q q Start runs c2 c3 c4 c5 c6 c7.");
}

TEST(Summaries, RepeatedWordingWaitsItsTurn)
{
    // A to F ranked by their matches of "qqqqqqqa"; C repeats A's wording
    // up to case, punctuation and the letters past the seventh.
    Ranked doc({"Alpha qqqqqqqa qqqqqqqa qqqqqqqa qqqqqqqa qqqqqqqa qqqqqqqa .",
                "Beta qqqqqqqa qqqqqqqa qqqqqqqa qqqqqqqa qqqqqqqa qqqqqqqb .",
                "alpha qqqqqqqa qqqqqqqa qqqqqqqa qqqqqqqa qqqqqqqb qqqqqqqb",
                "Delta qqqqqqqa qqqqqqqa qqqqqqqa qqqqqqqb qqqqqqqb qqqqqqqb .",
                "Epsilon qqqqqqqa qqqqqqqa qqqqqqqb qqqqqqqb qqqqqqqb qqqqqqqb .",
                "Phi qqqqqqqa qqqqqqqb qqqqqqqb qqqqqqqb qqqqqqqb qqqqqqqb ."});
    Memory memory(doc.window, doc.text.context, {}, {}, true);
    memory.AddQueryWord(u"qqqqqqqa");
    Memory::Selection selection;
    memory.CreateSummary(Memory::SUMMARY_SIZE_SENTENCE_COUNT, 5, selection);
    EXPECT_EQ(selection, (Memory::Selection{{0, 0}, {1, 1}, {3, 2}, {4, 3}, {5, 4}}));
    selection.clear();
    memory.CreateSummary(Memory::SUMMARY_SIZE_SENTENCE_COUNT, 6, selection);
    EXPECT_EQ(selection, (Memory::Selection{{0, 0}, {1, 1}, {2, 5}, {3, 2}, {4, 3}, {5, 4}}));
}

TEST(Summaries, UniqueKey)
{
    EXPECT_EQ(Memory::UniqueKey(u"123456789"), 0x21CF02);
    EXPECT_EQ(Memory::UniqueKey(u""), 0xB704CE);
    // Only the low byte of each unit counts.
    EXPECT_EQ(Memory::UniqueKey(u"\u0131"), Memory::UniqueKey(u"1"));

    Text text({". ;", "Alpha beta gammadelta .", "alpha , BETA gammadeltas", "alpha beta gammadel .",
               "alpha beta gammadx ."});
    std::vector<std::int32_t> keys;
    for (auto sentence = text.list.SentencesBegin(); sentence != text.list.SentencesEnd(); ++sentence)
        keys.push_back(Memory::UniqueKey(*sentence));
    ASSERT_EQ(keys.size(), 5u);
    EXPECT_EQ(keys[0], 0xB704CE);
    EXPECT_EQ(keys[1], Memory::UniqueKey(u"alpha beta gammade "));
    EXPECT_EQ(keys[2], keys[1]);
    EXPECT_EQ(keys[3], keys[1]);
    EXPECT_NE(keys[4], keys[1]);

    // Accents go with the base letters.
    TokenList accented;
    Token token;
    token.SetCopyOfTexts(u"\u00e9t\u00e9", u"\u00e9t\u00e9");
    token.SetType(TYPE_WORD, true);
    token.SetPositions(0, 3, 0, 1);
    accented.Add(token);
    EXPECT_EQ(Memory::UniqueKey(*accented.SentencesBegin()), Memory::UniqueKey(u"ete "));
}

TEST(Summaries, MergeSpreadsTheBudget)
{
    std::vector<std::string> sentences;
    for (int k = 0; k < 4; ++k)
        sentences.push_back(Sentence(30, "s" + std::to_string(k) + "w"));
    Text first(sentences), second(sentences);
    Memory::HandleVector memories;
    memories.emplace_back(new Memory(TokenListWindow(first.list), first.context, {}, {}, true));
    Text empty({"- " + Sentence(30)});
    memories.emplace_back(new Memory(TokenListWindow(empty.list), empty.context, {}, {}, true));
    memories.emplace_back(new Memory(TokenListWindow(second.list), second.context, {}, {}, true));

    // Two from the first window (60 words), then two from the second
    // (the budget of 100 is passed at 120).
    std::vector<Summary::SummarySentence> output;
    Memory::Merge(100, memories, output, first.context);
    ASSERT_EQ(output.size(), 4u);
    std::uint32_t words = 0;
    for (const auto& sentence : output)
        words += sentence.wordCount;
    EXPECT_EQ(words, 120u);
    EXPECT_LT(output[0].sentenceNumber, output[1].sentenceNumber);
    EXPECT_LT(output[2].sentenceNumber, output[3].sentenceNumber);
    EXPECT_EQ(output[0].rank + output[1].rank, 1u);
    EXPECT_EQ(output[2].rank + output[3].rank, 1u);
    EXPECT_EQ(Narrow(output[2].text).substr(0, 11), "Start runs ");

    // One more turn each past two windows' first turns.
    std::vector<Summary::SummarySentence> more;
    Memory::Merge(121, memories, more, first.context);
    EXPECT_EQ(more.size(), 5u);
    // A budget of 0 takes nothing and leaves the output as it was.
    Memory::Merge(0, memories, output, first.context);
    EXPECT_EQ(output.size(), 4u);
    // A window of one sentence gives it alone on its first turn.
    Text single({Sentence(30)});
    Memory::HandleVector one;
    one.emplace_back(new Memory(TokenListWindow(single.list), single.context, {}, {}, true));
    std::vector<Summary::SummarySentence> alone;
    Memory::Merge(1000, one, alone, single.context);
    EXPECT_EQ(alone.size(), 1u);
    Memory::HandleVector nothing;
    Memory::Merge(100, nothing, alone, single.context);
    EXPECT_EQ(alone.size(), 1u);
}

// ---- Excerpts -------------------------------------------------------------------------------------------------

TEST(Excerpts, CandidatesPerQuery)
{
    Ranked doc({"The red fox runs/v fast .", "A red fox and a blue bird sing/v together .",
                "Only the blue bird sings/v here ."});
    Memory memory(doc.window, doc.text.context, {}, {}, true);
    std::vector<std::u16string> texts;
    memory.CreateSummary(Memory::SUMMARY_SIZE_EXCERPT, 100, texts);
    EXPECT_TRUE(texts.empty());  // no query words, no excerpt

    // "red" and "fox" are both served by the best of the first two
    // sentences; "here", matched only by the lower sentence 2, adds it.
    memory.AddQueryWord(u"red");
    memory.AddQueryWord(u"fox");
    memory.CreateSummary(Memory::SUMMARY_SIZE_EXCERPT, 100, texts);
    ASSERT_EQ(texts.size(), 1u);
    memory.AddQueryWord(u"here");
    texts.clear();
    memory.CreateSummary(Memory::SUMMARY_SIZE_EXCERPT, 100, texts);
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_EQ(Narrow(texts[1]), "Only the blue bird sings here.");
    // Within the budget, whole.
    EXPECT_EQ(texts[0].find(u"..."), std::u16string::npos);
}

// "The cat , which sleeps , eats fish ." with "The cat" and "eats fish"
// default units and "which sleeps" an incise.
struct Incise {
    Incise() : text({"The cat , which sleeps , eats/v fish ."}), window(text.list)
    {
        clauses[0] = {Unit(0, 1, STATUS_DEFAULT, LINK_NONE, ANAPHORE_NONE),
                      Unit(3, 4, STATUS_INCISE, LINK_NONE, ANAPHORE_NONE),
                      Unit(6, 8, STATUS_DEFAULT, LINK_NONE, ANAPHORE_NONE)};
    }
    std::vector<std::u16string> Excerpt(const std::u16string& query, std::uint32_t words)
    {
        Memory memory(window, text.context, {}, clauses, true);
        memory.AddQueryWord(query);
        std::vector<std::u16string> texts;
        memory.CreateSummary(Memory::SUMMARY_SIZE_EXCERPT, words, texts);
        return texts;
    }
    Text text;
    TokenListWindow window;
    Rhetoric::ClauseMap clauses;
};

TEST(Excerpts, ClausesStrippedToTheBudget)
{
    Incise incise;
    // Over budget: the incise without a match goes with its comma.
    EXPECT_EQ(incise.Excerpt(u"fish", 5), std::vector<std::u16string>{u"The cat..., eats fish."});
    // Within budget: whole.
    EXPECT_EQ(incise.Excerpt(u"fish", 6), std::vector<std::u16string>{u"The cat, which sleeps, eats fish."});
    // The incise holding the match stays; the second round takes the
    // default units without one.
    EXPECT_EQ(incise.Excerpt(u"sleeps", 2), std::vector<std::u16string>{u"..., which sleeps..."});
    // No units: the sentence's own first token is the base, one clause
    // group, kept whole.
    incise.clauses.clear();
    EXPECT_EQ(incise.Excerpt(u"cat", 1), std::vector<std::u16string>{u"The cat, which sleeps, eats fish."});
}

TEST(Excerpts, FlagsAndStripping)
{
    Text text({"Some words first .", "The cat , which sleeps , eats/v fish ."});
    Rhetoric::ClauseMap clauses;
    clauses[1] = {Unit(4, 5, STATUS_DEFAULT, LINK_NONE, ANAPHORE_NONE),
                  Unit(7, 8, STATUS_INCISE, LINK_NONE, ANAPHORE_NONE),
                  Unit(10, 12, STATUS_MARKER_1, LINK_NONE, ANAPHORE_NONE),
                  Unit(2, 3, STATUS_MARKER_2, LINK_NONE, ANAPHORE_NONE)};  // before the base: nothing
    const TokenListWindow window(text.list);
    Memory::TextMap textMap;
    for (auto sentence = window.SentencesBegin(); sentence != window.SentencesEnd(); ++sentence)
        textMap.emplace(sentence->SentenceNumber(), sentence);
    Memory::SentenceInformationMap information;
    information[1].QueryIdVectorAdd({0, 11, 1});  // "fish"
    information[1].QueryIdVectorAdd({1, 2, 5});   // starts before the base: nothing
    Summary::Excerpt excerpt;
    excerpt.AddSentence(text.context, textMap, information, clauses, 1, 0);
    excerpt.AddSentence(text.context, textMap, information, clauses, 7, 0);  // no such sentence
    ASSERT_EQ(excerpt.Size(), 1u);
    using E = Summary::Excerpt;
    const std::vector<std::uint32_t> expected{
        4, 4, E::EXCERPT_PUNCTUATION, 8, 8, E::EXCERPT_PUNCTUATION, 1 | E::EXCERPT_VERB | E::EXCERPT_KEEP,
        1 | E::EXCERPT_QUERY | E::EXCERPT_KEEP, 1 | E::EXCERPT_PUNCTUATION | E::EXCERPT_KEEP};
    EXPECT_EQ((*excerpt.Begin())->flags, expected);
    EXPECT_EQ(excerpt.CountWords(), 6u);
    // The outer words of the run up to a verb, from both ends.
    Summary::Excerpt copy = excerpt;
    copy.StripOuterWords(E::EXCERPT_VERB);
    EXPECT_EQ((*excerpt.Begin())->visible, std::vector<bool>({false, false, false, false, false, false, true, false,
                                                             false}));
    EXPECT_EQ(excerpt.CountWords(), 1u);  // the copy shares its sentences
}

// The group value doubles at every change of clause bits and is 0 from the
// 32nd change on: a query there keeps nothing, and one at the last
// non-zero group keeps that group only.
TEST(Excerpts, GroupValueRunsOutAfterThirtyTwoChanges)
{
    std::string sentence;
    Rhetoric::ClauseMap clauses;
    for (std::uint32_t i = 0; i < 40; ++i) {
        sentence += " w" + std::to_string(i);
        clauses[0].push_back(Unit(i, i, i % 2 == 0 ? STATUS_DEFAULT : STATUS_INCISE, LINK_NONE, ANAPHORE_NONE));
    }
    Text text({sentence});
    const TokenListWindow window(text.list);
    Memory::TextMap textMap{{0, window.SentencesBegin()}};
    Memory::SentenceInformationMap information;
    information[0].QueryIdVectorAdd({0, 35, 1});
    Summary::Excerpt late;
    late.AddSentence(text.context, textMap, information, clauses, 0, 0);
    for (const std::uint32_t f : (*late.Begin())->flags)
        EXPECT_EQ(f & Summary::Excerpt::EXCERPT_KEEP, 0u);
    information[0].QueryIdVectorAdd({1, 30, 1});
    Summary::Excerpt excerpt;
    excerpt.AddSentence(text.context, textMap, information, clauses, 0, 0);
    const auto& flags = (*excerpt.Begin())->flags;
    for (std::uint32_t i = 0; i < 40; ++i)
        EXPECT_EQ((flags[i] & Summary::Excerpt::EXCERPT_KEEP) != 0, i == 30) << i;
}

} // namespace SummarizerMemoryTests
