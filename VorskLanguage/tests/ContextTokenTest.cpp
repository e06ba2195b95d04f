// The analysis context and tokens: defaults, text storage, flags,
// comparison, validity and copies of owning tokens.

#include <VorskLanguage/VorskContext.h>
#include <VorskLanguage/VorskNoStemming.h>
#include <VorskLanguage/VorskStopWords.h>
#include <VorskLanguage/VorskToken.h>

#include <ZorvoKnowledgeBase/KnowledgeBaseLanguage.h>

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <utility>
#include <vector>

namespace ContextTokenTests {

using namespace VorskLanguage::Quorin;

// Checks the two objects the language analysis hands around: the context with its limits and
// settings, and the token with its texts, positions and flag words. The token tests turn on where
// the texts live: inline in the token, in arrays the token owns, or in memory borrowed from the
// caller. State bits record that choice, so the tests follow them through setting, copying,
// moving, clearing and comparing. Several checks compare pointers as well as contents, because
// equal text alone would not show whose memory is read.
TEST(AnalysisContext, DefaultsOfANewContext)
{
    const VorskLanguage::NoStemming stemmer;
    const VorskLanguage::StopWords stopWords;
    // The null last argument means no stop flag; IsStopped must then answer false.
    const Context context(Vorsk::LANGUAGE_ENGLISH, stemmer, stopWords, nullptr);
    EXPECT_EQ(context.Language(), Vorsk::LANGUAGE_ENGLISH);
    // One below the largest 32-bit value, unlike the limits in the loop that follows, which use
    // the largest value itself.
    EXPECT_EQ(context.MaxTokens(), 4294967294u);
    for (const std::uint32_t unlimited : {context.MaxSize(), context.MaxSentences(), context.MaxWords(),
                                          context.MaxCanonWordOccurences(), context.SummarizerMaxSentences()})
        EXPECT_EQ(unlimited, 4294967295u);
    EXPECT_FALSE(context.CutLastSentence());
    EXPECT_EQ(context.MaxWordLength(), 128u);
    EXPECT_EQ(context.MaxNounPhraseLength(), 7u);
    EXPECT_EQ(context.NumWorkingNounPhrases(), 50u);
    EXPECT_FALSE(context.IgnoreEntitiesInKeyPhrases());
    EXPECT_EQ(context.NumKeyPhrases(), 10u);
    EXPECT_EQ(context.ProcessingRules(), 0u);
    EXPECT_EQ(context.TokenListMaxMemoryForTokens(), 4194304u);
    EXPECT_EQ(context.TokenListTempPath(), "");
    EXPECT_FALSE(context.TokenListUseStringCache());
    EXPECT_EQ(context.TokenListStringCacheSize(), 5000u);
    EXPECT_EQ(context.TokenListStringBufferSize(), 65536u);
    EXPECT_EQ(context.SegmenterAlgorithm(), SEGMENTER_WORD_COUNT);
    EXPECT_EQ(context.SegmenterWordCount(), 2500u);
    EXPECT_EQ(context.SegmenterMaxSegments(), 500u);
    // Comparing addresses shows that the context refers to the caller's objects and holds no
    // copies, so both must outlive it.
    EXPECT_EQ(&context.Stemmer(), &stemmer);
    EXPECT_EQ(&context.StopWords(), &stopWords);
    EXPECT_FALSE(context.IsStopped());
    EXPECT_EQ(context.LanguageSpecificKnowledge(),
              KnowledgeBaseImport::Language::GetLanguage(Vorsk::LANGUAGE_ENGLISH));
}

TEST(AnalysisContext, SettersKnowledgeAndStopFlag)
{
    const VorskLanguage::NoStemming stemmer;
    const VorskLanguage::StopWords stopWords;
    // The flag belongs to the caller. The context reads it anew at each query, so a change made
    // after construction is seen.
    std::atomic<bool> stop{false};
    Context context(36, stemmer, stopWords, &stop);
    // A language without tables of its own gets the default object.
    ASSERT_NE(context.LanguageSpecificKnowledge(), nullptr);
    EXPECT_FALSE(context.LanguageSpecificKnowledge()->IsStopWord(u"the"));
    EXPECT_FALSE(context.IsStopped());
    stop = true;
    EXPECT_TRUE(context.IsStopped());

    // The string cache size reaches a token list only when the cache is on.
    EXPECT_EQ(context.EffectiveStringCacheSize(), 0u);
    // Setting the size alone is not enough: the effective size stays 0 until the cache is switched
    // on, and then the stored 17 takes effect.
    context.TokenListStringCacheSize(17);
    EXPECT_EQ(context.EffectiveStringCacheSize(), 0u);
    context.TokenListUseStringCache(true);
    EXPECT_EQ(context.EffectiveStringCacheSize(), 17u);

    context.MaxTokens(3);
    context.TokenListTempPath("/var/tmp");
    // Passes the setter its own stored path, which must survive being both source and target.
    context.TokenListTempPath(context.TokenListTempPath());
    context.SegmenterAlgorithm(static_cast<EnumSegmenterAlgorithm>(1));
    EXPECT_EQ(context.MaxTokens(), 3u);
    EXPECT_EQ(context.TokenListTempPath(), "/var/tmp");
    EXPECT_EQ(context.SegmenterAlgorithm(), 1);
    // The spill directory comes from TEMP (unset under the test driver
    // unless the caller set it), whatever the context says.
    const char* temp = std::getenv("TEMP");
    // getenv returns null for an unset variable, which may not be compared as a string, so the
    // expected value becomes empty in that case.
    EXPECT_EQ(DefaultTempPath(), temp != nullptr ? temp : "");
}

TEST(Tokens, DefaultClearAndPositions)
{
    Token token;
    EXPECT_EQ(token.RawText(), nullptr);
    EXPECT_EQ(token.CanonText(), nullptr);
    EXPECT_TRUE(token.IsValid());
    // Fixes the token's size, so a new field or changed padding shows up here.
    EXPECT_EQ(sizeof(Token), 40u);

    token.SetPositions(5, 70000, 3, 9);
    // The length keeps its low 16 bits: 70000 - 65536 = 4464. The other three values are small
    // enough to come back unchanged.
    EXPECT_EQ(token.SourceLength(), 4464u);
    EXPECT_EQ(token.SourcePosition(), 5u);
    EXPECT_EQ(token.SentenceNumber(), 3u);
    EXPECT_EQ(token.WordPos(), 9u);
    token.SetCopyOfTexts(u"word", u"word");
    token.SetType(TYPE_WORD, false);
    token.Clear();
    EXPECT_TRUE(token.IsValid());
    // After Clear nothing of the texts, positions or type may remain, or the token would differ
    // from a new one.
    EXPECT_EQ(token, Token());
}

TEST(Tokens, SetStoresShortTextsInlineAndBorrowsLongerOnes)
{
    const std::u16string a = u"A", b = u"a";
    Token token;
    // The caller passes the owned bit although these pointers are borrowed. Set has to drop it, or
    // the token would later free memory that belongs to the two strings.
    token.Set(a.c_str(), b.c_str(), 0, 1, 0, 0, STATE_BOLD | Token::STATE_OWNED_TEXTS, TYPE_WORD, POS_VERB,
              PUNCT_COMMA);
    EXPECT_TRUE(token.IsState(Token::STATE_INLINE_TEXTS));
    EXPECT_FALSE(token.IsState(Token::STATE_OWNED_TEXTS));
    // One-character texts are copied into the token, so the pointer differs from the caller's
    // while the content is the same.
    EXPECT_NE(token.RawText(), a.c_str());
    EXPECT_EQ(std::u16string(token.RawText()), u"A");
    EXPECT_EQ(std::u16string(token.CanonText()), u"a");
    EXPECT_EQ(token.GetPartOfSpeechTypeFlags(), POS_VERB);
    EXPECT_TRUE(token.IsValid());

    // A copy of an inline token reads its own slots.
    const Token copy = token;
    EXPECT_EQ(std::u16string(copy.RawText()), u"A");
    // If the copy kept the source's pointers, it would read the slots of another token, which may
    // be gone by then.
    EXPECT_NE(copy.RawText(), token.RawText());

    const std::u16string raw = u"An", canon = u"an";
    // Two characters no longer fit inline, so the token keeps the caller's pointers and the
    // strings must live as long as it reads them. All storage bits passed in are dropped, leaving
    // STATE_BOLD.
    token.Set(raw.c_str(), canon.c_str(), 0, 2, 0, 0, STATE_BOLD | Token::STATE_STORAGE_BITS, TYPE_PUNCTUATION,
              POS_VERB, PUNCT_COMMA);
    EXPECT_EQ(token.RawText(), raw.c_str());
    EXPECT_EQ(token.CanonText(), canon.c_str());
    EXPECT_EQ(token.GetStateFlags(), STATE_BOLD);
    // Set is given both a part of speech and a punctuation kind. A punctuation token keeps the
    // latter, as the word token above kept POS_VERB.
    EXPECT_EQ(token.GetPunctuationTypeFlags(), PUNCT_COMMA);
}

TEST(Tokens, OwnedTextsAreNeverInline)
{
    Token token;
    // With true the token takes over both arrays. They stay on the heap even though one character
    // would fit inline, because the token now has to free them.
    token.SetTexts(new char16_t[2]{u'x', 0}, new char16_t[2]{u'x', 0}, true);
    EXPECT_TRUE(token.IsState(Token::STATE_OWNED_TEXTS));
    EXPECT_FALSE(token.IsState(Token::STATE_INLINE_TEXTS));
    EXPECT_EQ(std::u16string(token.RawText()), u"x");

    Token copied;
    copied.SetCopyOfTexts(u"q", u"q");
    EXPECT_TRUE(copied.IsState(Token::STATE_INLINE_TEXTS));
    // Both texts must be short to go inline: the empty one would fit, but "quite" would not, so
    // both become owned copies. This also replaces inline texts by owned ones.
    copied.SetCopyOfTexts(u"", u"quite");
    EXPECT_TRUE(copied.IsState(Token::STATE_OWNED_TEXTS));
    EXPECT_EQ(std::u16string(copied.RawText()), u"");
    EXPECT_EQ(std::u16string(copied.CanonText()), u"quite");
}

TEST(Tokens, CopiesOfOwningTokensOwnTheirOwnTexts)
{
    // Declared outside the block so that its tokens outlive owner, copy and assigned; the loop at
    // the end then reads texts whose source tokens are destroyed.
    std::vector<Token> tokens;
    {
        Token owner;
        owner.SetCopyOfTexts(u"Running", u"running");
        owner.SetPositions(1, 7, 2, 3);
        Token copy(owner);
        EXPECT_NE(copy.RawText(), owner.RawText());
        EXPECT_EQ(copy, owner);
        Token assigned;
        assigned.SetCopyOfTexts(u"old", u"old");
        // The target already owns texts, so assignment has to replace them as well as copy the new
        // ones.
        assigned = owner;
        EXPECT_EQ(assigned, owner);
        // Self-assignment must not free the texts before copying them.
        assigned = assigned;
        EXPECT_EQ(std::u16string(assigned.CanonText()), u"running");
        tokens.push_back(owner);
        tokens.push_back(std::move(copy));
        // Moving hands the arrays to the new token and leaves null behind, so they have a single
        // owner.
        EXPECT_EQ(copy.RawText(), nullptr);
        // Each argument is an element of the same vector. When the vector grows, that element must
        // still be copied correctly while the storage moves, and 40 additions force such growth.
        for (int i = 0; i < 40; ++i)
            tokens.push_back(tokens[static_cast<std::size_t>(i) % 2]);
    }
    for (const Token& token : tokens)
        EXPECT_EQ(std::u16string(token.CanonText()), u"running");
}

TEST(Tokens, FlagSettersLeaveTheStorageBitsAlone)
{
    Token token;
    token.SetCopyOfTexts(u"ab", u"ab");
    // The second argument chooses between adding (false) and replacing (true). STATE_TITLE is
    // therefore gone after the next line, while the owned bit stays.
    token.SetState(STATE_TITLE, false);
    token.SetState(STATE_ITALIC, true);
    EXPECT_EQ(token.GetStateFlags(), STATE_ITALIC | Token::STATE_OWNED_TEXTS);
    token.SetState(0, true);
    EXPECT_TRUE(token.IsState(Token::STATE_OWNED_TEXTS));
    // Asking for no bits at all is answered with true, even though other bits are set.
    EXPECT_TRUE(token.IsState(0));
    token.SetType(TYPE_WORD, false);
    token.SetType(TYPE_STOPWORD, false);
    EXPECT_TRUE(token.IsType(TYPE_WORD | TYPE_STOPWORD));
    token.SetType(TYPE_PUNCTUATION, true);
    EXPECT_FALSE(token.IsType(TYPE_WORD));
    token.SetPartOfSpeechType(POS_VERB, false);
    // Part of speech and punctuation share one word, so a bit set through one setter is seen
    // through the other's query.
    token.SetPunctuationType(POS_NEGATION, false);
    EXPECT_TRUE(token.IsPartOfSpeechType(POS_VERB | POS_NEGATION));
    // A query needs all the bits it names: POS_VERB is set but ADVERB is not.
    EXPECT_FALSE(token.IsPunctuationType(POS_VERB | ADVERB));
}

TEST(Tokens, EqualityIgnoresOnlyTheStorageBits)
{
    const std::u16string raw = u"ab", canon = u"ab";
    // The same texts and values are built twice, once borrowed and once owned, so the state words
    // differ in the storage bit alone and equality has to look past it.
    Token borrowed;
    borrowed.Set(raw.c_str(), canon.c_str(), 4, 2, 1, 1, STATE_BOLD, TYPE_WORD, POS_VERB, 0);
    Token owned;
    owned.SetCopyOfTexts(raw, canon);
    owned.SetPositions(4, 2, 1, 1);
    owned.SetState(STATE_BOLD, false);
    owned.SetType(TYPE_WORD, false);
    owned.SetPartOfSpeechType(POS_VERB, false);
    EXPECT_NE(borrowed.GetStateFlags(), owned.GetStateFlags());
    EXPECT_EQ(borrowed, owned);

    struct Change {
        const char* what;
        void (*apply)(Token&);
    };
    const Change changes[] = {
        {"state", [](Token& t) { t.SetState(STATE_ITALIC, false); }},
        {"type", [](Token& t) { t.SetType(TYPE_STOPWORD, false); }},
        {"shared word", [](Token& t) { t.SetPartOfSpeechType(ADVERB, false); }},
        {"position", [](Token& t) { t.SetPositions(5, 2, 1, 1); }},
        {"length", [](Token& t) { t.SetPositions(4, 3, 1, 1); }},
        {"sentence", [](Token& t) { t.SetPositions(4, 2, 2, 1); }},
        {"word position", [](Token& t) { t.SetPositions(4, 2, 1, 2); }},
        {"raw text", [](Token& t) { t.SetCopyOfTexts(u"aB", u"ab"); }},
        {"canonical text", [](Token& t) { t.SetCopyOfTexts(u"ab", u"aB"); }},
    };
    for (const Change& change : changes) {
        // A fresh copy for each row keeps the changes apart, so a mismatch names the one field
        // that equality overlooked.
        Token changed = owned;
        change.apply(changed);
        EXPECT_NE(changed, borrowed) << change.what;
    }
}

TEST(Tokens, Validity)
{
    const std::u16string comma = u",", text = u"ab";
    struct Case {
        const char* what;
        std::uint32_t length, type, shared;
        bool valid;
    };
    const Case cases[] = {
        {"one punctuation kind", 1, TYPE_PUNCTUATION, PUNCT_COMMA, true},
        {"two punctuation kinds", 1, TYPE_PUNCTUATION, PUNCT_BOUNDARY | PUNCT_COMMA, false},
        {"no punctuation kind", 1, TYPE_PUNCTUATION, 0, false},
        {"beyond the last kind", 1, TYPE_PUNCTUATION, 0x1000000, false},
        {"the last kind", 1, TYPE_PUNCTUATION, PUNCT_OTHER, true},
        {"no length", 0, TYPE_PUNCTUATION, PUNCT_COMMA, false},
        {"no type", 1, 0, 0, false},
        {"word and punctuation", 1, TYPE_WORD | TYPE_PUNCTUATION, PUNCT_COMMA, false},
        {"a word", 2, TYPE_WORD | TYPE_STOPWORD, POS_VERB | ADVERB, true},
    };
    for (const Case& c : cases) {
        Token token;
        // The shared value goes in as both part of speech and punctuation, so whichever one Set
        // picks for the type, the token holds the value of the row.
        token.Set(comma.c_str(), comma.c_str(), 0, c.length, 0, 0, 0, c.type, c.shared, c.shared);
        EXPECT_EQ(token.IsValid(), c.valid) << c.what << " (inline)";
        Token owning;
        owning.SetCopyOfTexts(text, text);
        // Each row is repeated with two-character texts, which are owned, to show that validity
        // does not depend on where the texts live.
        owning.SetPositions(0, c.length, 0, 0);
        owning.SetType(c.type, true);
        owning.SetPunctuationType(c.shared, true);
        EXPECT_EQ(owning.IsValid(), c.valid) << c.what << " (owned)";
    }
    // A token with a null raw text is valid only when cleared.
    Token halfEmpty;
    // The word position of 1 is all that sets this token apart from a cleared one.
    halfEmpty.SetPositions(0, 0, 0, 1);
    EXPECT_FALSE(halfEmpty.IsValid());
}

} // namespace ContextTokenTests
