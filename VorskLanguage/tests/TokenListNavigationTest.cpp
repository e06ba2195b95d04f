// Navigating a token list, in memory and spilled: iterators, sentences,
// words, updatable tokens, windows, text and statistics.

#include <VorskLanguage/VorskContext.h>
#include <VorskLanguage/VorskNoStemming.h>
#include <VorskLanguage/VorskStopWords.h>
#include <VorskLanguage/VorskTokenList.h>
#include <VorskLanguage/VorskTokenListWindow.h>

#include <gtest/gtest.h>

#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace TokenListNavigationTests {

using namespace VorskLanguage::Quorin;

// Checks what a token list hands back to its readers: positions, sentences, words, windows, text
// and statistics, and how changes made through updatable tokens reach it. A shared fixture builds
// one list per test over this context, and each test fills it with a few small tokens and compares
// the answers with literal values. Because every test runs with both memory limits, the same
// literals must hold for records in memory and for spilled ones. The stemmer and stop words stand
// before the context because members are built in declaration order and the context is constructed
// from them.
struct NavigationContext {
    VorskLanguage::NoStemming stemmer;
    VorskLanguage::StopWords stopWords;
    Context context{Vorsk::LANGUAGE_GERMAN, stemmer, stopWords, nullptr};
};

// Each case runs on a list that stays in memory and on one that spills at
// once.
class TokenListNavigation : public ::testing::TestWithParam<bool> {
protected:
    TokenListNavigation()
    {
        // A limit of 0 leaves no room for even one token, so the first add spills; 4194304 is far
        // more than the handful of tokens used here.
        m_Holder.context.TokenListMaxMemoryForTokens(GetParam() ? 0 : 4194304);
        m_Holder.context.ProcessingRules(RULE_WORD_OCCURRENCES);
        // The list member was constructed before this body ran, so the changed context has to be
        // handed to it again for the new limit to count.
        m_List.SetLimits(m_Holder.context);
    }

    // Tokens "t0", "t1" ... with the given sentence numbers; word position =
    // index unless given; source position 2 × index, length 1.
    TokenList& Fill(const std::vector<std::uint32_t>& sentences, const std::vector<std::uint32_t>& wordPositions = {})
    {
        for (std::size_t i = 0; i < sentences.size(); ++i) {
            // The suffix is a letter that wraps after 26 tokens: index 2 gives "tc", and index 26
            // would give "ta" again.
            const std::u16string text = u"t" + std::u16string(1, static_cast<char16_t>(u'a' + i % 26));
            Token token;
            token.SetCopyOfTexts(text, text);
            // The declared length of 1 leaves a gap before the next token: token 0 ends at 1 and
            // token 1 starts at 2. Joined text gets its blanks from such gaps, not from the length
            // of the strings.
            token.SetPositions(static_cast<std::uint32_t>(2 * i), 1, sentences[i],
                               wordPositions.empty() ? static_cast<std::uint32_t>(i) : wordPositions[i]);
            token.SetType(TYPE_WORD, true);
            m_List.Add(token);
        }
        // Spilling happens on an add, so filling with nothing leaves even the list with limit 0 in
        // memory.
        EXPECT_EQ(m_List.IsSpilled(), GetParam() && !sentences.empty());
        return m_List;
    }

    // Gets each length as the distance between the sentence's two token iterators, so it checks
    // sentence stepping and iterator subtraction together.
    std::vector<std::uint32_t> SentenceLengths() const
    {
        std::vector<std::uint32_t> lengths;
        for (auto sentence = m_List.SentencesBegin(); sentence != m_List.SentencesEnd(); ++sentence)
            lengths.push_back(static_cast<std::uint32_t>(sentence->TokensEnd() - sentence->TokensBegin()));
        return lengths;
    }

    // Must stay declared before the list, whose initialiser uses this context.
    NavigationContext m_Holder;
    TokenList m_List{m_Holder.context};
};

TEST_P(TokenListNavigation, EmptyList)
{
    EXPECT_EQ(m_List.TokensBegin(), m_List.TokensEnd());
    EXPECT_EQ(m_List.SentencesBegin(), m_List.SentencesEnd());
    EXPECT_EQ(m_List.WordsBegin(), m_List.WordsEnd());
    std::ostringstream stats;
    m_List.DumpStats(stats);
    // With no words to divide by, the average word length is reported as 0.
    EXPECT_EQ(stats.str(), "TokenList Stats: \n"
                           "    Token Count:       0\n"
                           "    String Buffers:    0\n"
                           "    Atomic Tokens:     0\n"
                           "    Word (non Stop):   0\n"
                           "    Avg word length:   0\n"
                           "    Raw = Canon (all): 0\n"
                           "    Sentence Count:    0\n");
    Token token;
    EXPECT_THROW(m_List.GetAt(0, token), std::out_of_range);
    EXPECT_THROW(m_List.UpdateToken(0), std::out_of_range);
    // The begin iterator of an empty list may be made and compared; only looking at its token
    // throws.
    EXPECT_THROW(*m_List.TokensBegin(), std::out_of_range);
}

TEST_P(TokenListNavigation, Sentences)
{
    Fill({7, 7, 7});
    EXPECT_EQ(SentenceLengths(), (std::vector<std::uint32_t>{3}));
    const auto only = m_List.SentencesBegin();
    EXPECT_EQ(only->SentenceNumber(), 7u);
    EXPECT_EQ(only->TokensEnd(), m_List.TokensEnd());
    std::u16string text;
    only->Text(text);
    EXPECT_EQ(text, u"ta tb tc");

    m_List.Clear();
    // A sentence is a run of neighbouring tokens with the same number, not all tokens with that
    // number. The numbers 1 1 2 1 therefore give three sentences, and number 1 turns up twice.
    Fill({1, 1, 2, 1});
    EXPECT_EQ(SentenceLengths(), (std::vector<std::uint32_t>{2, 1, 1}));
    auto sentence = m_List.SentencesBegin();
    // The copy returned by the postfix step has to stay on the first sentence while the original
    // moves on to the second.
    const auto first = sentence++;
    EXPECT_EQ(first->SentenceNumber(), 1u);
    EXPECT_EQ(sentence->SentenceNumber(), 2u);
    EXPECT_EQ((++sentence)->SentenceNumber(), 1u);
    EXPECT_EQ(++sentence, m_List.SentencesEnd());

    const std::vector<bool> beginnings = {true, false, true, true};
    // Indexed by token: tokens 0 and 1 both lead to token 1, while the one-token sentences at 2
    // and 3 lead to themselves.
    const std::vector<std::uint32_t> lastOfSentence = {1, 1, 2, 3};
    for (auto it = m_List.TokensBegin(); it != m_List.TokensEnd(); ++it) {
        EXPECT_EQ(m_List.IsSentenceBeginning(it), beginnings[it.Index()]) << it.Index();
        TokenList::TokenConstIterator last;
        m_List.LastTokenOfSentence(it, last);
        EXPECT_EQ(last.Index(), lastOfSentence[it.Index()]) << it.Index();
    }
}

TEST_P(TokenListNavigation, SentenceEnds)
{
    // Word positions 0 1 1 2 3 3 in sentences 1 1 1 1 2 2: token 1 is
    // followed by a token of its word position, then by token 3 of the same
    // sentence; token 3 by token 4 of another sentence.
    Fill({1, 1, 1, 1, 2, 2}, {0, 1, 1, 2, 3, 3});
    // Tokens 4 and 5 share word position 3 and nothing follows them, so both count as sentence
    // ends although only token 5 is the last record. Token 2 does not, because token 3 has a new
    // word position in the same sentence.
    const std::vector<bool> ends = {false, false, false, true, true, true};
    for (auto it = m_List.TokensBegin(); it != m_List.TokensEnd(); ++it)
        EXPECT_EQ(m_List.IsSentenceEnd(it), ends[it.Index()]) << it.Index();
}

TEST_P(TokenListNavigation, IteratorsLoadOnFirstLook)
{
    Fill({0, 0, 0, 1, 1});
    auto a = m_List.TokensBegin() + 2;
    const auto b = m_List.TokensBegin() + 2;
    EXPECT_EQ(std::u16string(a->RawText()), u"tc");
    // One iterator has already read its token and the other has not; equality must depend on the
    // place alone.
    EXPECT_EQ(a, b);
    EXPECT_FALSE(a != b);
    EXPECT_EQ(a - m_List.TokensBegin(), 2);
    EXPECT_EQ(std::u16string(a[1].RawText()), u"td");
    EXPECT_EQ(std::u16string((a++)->RawText()), u"tc");
    // The iterator had loaded token 2 before the step, so this fails if a move keeps the old token
    // instead of reading token 3.
    EXPECT_EQ(std::u16string((*a).RawText()), u"td");
    a -= 3;
    EXPECT_EQ(a.Index(), 0u);
    EXPECT_LT(a, b);
    EXPECT_LE(b, b);
    EXPECT_GT(m_List.TokensEnd(), b);
    EXPECT_EQ((--(m_List.TokensEnd()))->SentenceNumber(), 1u);
    // The list has tokens 0 to 4, so the end iterator stands at 5, the same index that is refused
    // in the next check.
    EXPECT_THROW(*m_List.TokensEnd(), std::out_of_range);
    EXPECT_THROW(m_List[5], std::out_of_range);
    const TokenList::TokenConstIterator unset;
    EXPECT_EQ(unset.List(), nullptr);
    EXPECT_EQ(unset, TokenList::TokenConstIterator());
}

TEST_P(TokenListNavigation, UpdatableTokensWriteBack)
{
    Fill({0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1});
    {
        TokenList::UpdatableTokenPtr token = m_List.UpdateToken(3);
        EXPECT_EQ(m_List.OpenHandles(), 1u);
        token->SetType(TYPE_KEYPHRASE, false);
        // The change is still held by the updatable token, so a fresh read of the list shows the
        // old record.
        EXPECT_FALSE(m_List[3].IsType(TYPE_KEYPHRASE));
        // An iterator obtained from the open token already shows the pending type, without waiting
        // for the token to end.
        const TokenList::TokenConstIterator valid = token->GetValidIterator();
        EXPECT_TRUE(valid->IsType(TYPE_KEYPHRASE | TYPE_WORD));
        // Set after the iterator was taken, this change must still reach the list when the block
        // closes.
        token->SetState(STATE_TO_SUMMARIZE, false);
    }
    EXPECT_EQ(m_List.OpenHandles(), 0u);
    EXPECT_TRUE(m_List[3].IsState(STATE_TO_SUMMARIZE));
    EXPECT_TRUE(m_List[3].IsType(TYPE_KEYPHRASE));
    EXPECT_EQ(std::u16string(m_List[3].RawText()), u"td");

    // Through a window that starts at token 10, by relative number and by
    // iterator.
    TokenListWindow window(m_List, m_List.TokensBegin() + 10, m_List.TokensEnd());
    EXPECT_EQ(window.TokenCount(), 3u);
    // Relative number 0 is list index 10. The temporary ends with the statement, so its change is
    // written back before the next line reads the list.
    window.UpdateToken(0)->SetPartOfSpeechType(POS_VERB, false);
    EXPECT_TRUE(m_List[10].IsPartOfSpeechType(POS_VERB));
    window.UpdateToken(window.TokensBegin() + 1)->SetState(STATE_BOLD, false);
    EXPECT_TRUE(m_List[11].IsState(STATE_BOLD));
    // The window holds relative numbers 0 to 2, so 3 is the first one refused.
    EXPECT_THROW(window.UpdateToken(3), std::out_of_range);

    // Two updatable tokens of one index write back in the order they end.
    TokenList::UpdatableTokenPtr first = m_List.UpdateToken(5);
    // Taken while the first token is still open, so it starts from the record without the italic
    // state.
    TokenList::UpdatableTokenPtr second = m_List.UpdateToken(5);
    first->SetState(STATE_ITALIC, false);
    second->SetState(STATE_TITLE, false);
    EXPECT_EQ(m_List.OpenHandles(), 2u);
    first.Reset();
    EXPECT_TRUE(m_List[5].IsState(STATE_ITALIC));
    second.Reset();
    EXPECT_TRUE(m_List[5].IsState(STATE_TITLE));
    // The second write replaces the whole record rather than merging states, so the italic state
    // written just before is lost.
    EXPECT_FALSE(m_List[5].IsState(STATE_ITALIC));
}

TEST_P(TokenListNavigation, Windows)
{
    Fill({1, 1, 2, 2, 2, 3, 4, 4});
    TokenListWindow whole(m_List);
    EXPECT_EQ(whole.TokenCount(), 8u);
    EXPECT_EQ(whole.TokensEnd(), m_List.TokensEnd());
    TokenListWindow middle(m_List, m_List.TokensBegin() + 2, m_List.TokensBegin() + 6);
    std::vector<std::uint32_t> numbers;
    for (auto sentence = middle.SentencesBegin(); sentence != middle.SentencesEnd(); ++sentence)
        numbers.push_back(sentence->SentenceNumber());
    // The window covers indexes 2 to 5, with sentence numbers 2 2 2 3; the end iterator is
    // exclusive.
    EXPECT_EQ(numbers, (std::vector<std::uint32_t>{2, 3}));
    // A window that ends inside a sentence: its last sentence extends to
    // the end of the sentence in the list.
    TokenListWindow cut(m_List, m_List.TokensBegin() + 2, m_List.TokensBegin() + 4);
    EXPECT_EQ(cut.SentencesBegin()->TokensEnd().Index(), 5u);
    EXPECT_TRUE(cut.IsSentenceBeginning(cut.TokensBegin()));
    // Index 4 lies past the window's own end but is still the last token of the sentence, and it
    // is judged by the list.
    EXPECT_TRUE(cut.IsSentenceEnd(cut.TokensBegin() + 2));
    TokenList::TokenConstIterator last;
    cut.LastTokenOfSentence(cut.TokensBegin(), last);
    EXPECT_EQ(last.Index(), 4u);
}

TEST_P(TokenListNavigation, TextWordsAndStatistics)
{
    // Word position is set equal to source position here, which keeps token index, the third kind
    // of position, distinguishable in the checks below.
    auto add = [&](const std::u16string& raw, const std::u16string& canon, std::uint32_t position,
                   std::uint32_t length, std::uint32_t sentence, std::uint32_t type) {
        Token token;
        token.SetCopyOfTexts(raw, canon);
        token.SetPositions(position, length, sentence, position);
        token.SetType(type, true);
        if (type == TYPE_PUNCTUATION)
            token.SetPunctuationType(PUNCT_PERIOD, true);
        m_List.Add(token);
    };
    add(u"a", u"a", 0, 1, 0, TYPE_WORD);
    add(u"b", u"b", 1, 1, 0, TYPE_WORD);
    add(u"Words", u"words", 3, 5, 0, TYPE_WORD);
    add(u"the", u"the", 9, 3, 1, TYPE_WORD | TYPE_STOPWORD);
    add(u"word", u"word", 13, 4, 1, TYPE_WORD);
    add(u".", u".", 17, 1, 1, TYPE_PUNCTUATION);
    std::u16string text;
    m_List.Text(0, 2, text, true);
    // "a" ends at 1, where "b" starts, so no blank is put between them. "b" ends at 2 and "Words"
    // starts at 3, which gives the blank in the next check.
    EXPECT_EQ(text, u"ab");
    text.clear();
    m_List.Text(1, 3, text, false);
    EXPECT_EQ(text, u"b words");
    text.clear();
    m_List.Text(3, 3, text, false);
    EXPECT_EQ(text, u"");

    std::vector<std::u16string> words;
    for (auto word = m_List.WordsBegin(); word != m_List.WordsEnd(); ++word)
        words.emplace_back(word->CanonText());
    // Words come in order of their canonical text, not in list order; the stop word and the
    // punctuation are left out.
    EXPECT_EQ(words, (std::vector<std::u16string>{u"a", u"b", u"word", u"words"}));
    TokenList::Word word;
    EXPECT_TRUE(m_List.FindWord(u"word", word));
    EXPECT_EQ(word.Positions().size(), 1u);
    // An occurrence is recorded as the token's index, 4, not as its source position, 13.
    EXPECT_EQ(word.Positions()[0], 4u);
    EXPECT_FALSE(m_List.FindWord(u"the", word));
    // A failed search leaves the caller's word as the last successful one set it.
    EXPECT_EQ(word.CanonText(), u"word");

    std::ostringstream stats;
    m_List.DumpStats(stats);
    // The three one-character tokens count as atomic. The average is (1 + 1 + 5 + 4) / 4 = 2.75.
    // Only "the" and "word" count as raw equal to canonical, since the atomic tokens are kept out
    // of that figure.
    EXPECT_EQ(stats.str(), "TokenList Stats: \n"
                           "    Token Count:       6\n"
                           "    String Buffers:    1\n"
                           "    Atomic Tokens:     3\n"
                           "    Word (non Stop):   4\n"
                           "    Avg word length:   2.75\n"
                           "    Raw = Canon (all): 2\n"
                           "    Sentence Count:    2\n");
    m_List.ClearCache();
}

// Runs the fixture with false and true, and names the runs by storage so that a failure tells
// which one broke.
INSTANTIATE_TEST_SUITE_P(InMemoryAndSpilled, TokenListNavigation, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "Spilled" : "InMemory"; });

} // namespace TokenListNavigationTests
