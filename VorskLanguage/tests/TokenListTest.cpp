// The token list's storage: texts, spills, string buffers, word
// occurrences, masked text, and a random-operation comparison with a plain
// model before and after the spill.

#include <VorskLanguage/VorskContext.h>
#include <VorskLanguage/VorskNoStemming.h>
#include <VorskLanguage/VorskStopWords.h>
#include <VorskLanguage/VorskTokenList.h>

#include <VorskTestSupport.h>

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

namespace TokenListTests {

using namespace VorskLanguage::Quorin;

// A context with its stemmer and stop words.
struct ContextHolder {
    // The context is constructed from the stemmer and the stop words, so both must be declared,
    // and thereby built, before it.
    VorskLanguage::NoStemming stemmer;
    VorskLanguage::StopWords stopWords;
    Context context{Vorsk::LANGUAGE_ENGLISH, stemmer, stopWords, nullptr};
};

// Builds a token whose source length is the raw text's size and whose word position equals its
// source position. The token keeps its own copies of the texts, so callers may pass temporaries.
Token WordToken(const std::u16string& raw, const std::u16string& canon, std::uint32_t position,
                std::uint32_t sentence = 0, std::uint32_t type = TYPE_WORD)
{
    Token token;
    token.SetCopyOfTexts(raw, canon);
    token.SetPositions(position, static_cast<std::uint32_t>(raw.size()), sentence, position);
    token.SetType(type, true);
    return token;
}

TEST(TokenListStorage, InlineAndSharedTexts)
{
    ContextHolder holder;
    TokenList list(holder.context);
    list.Add(WordToken(u"A", u"a", 0));
    // One-character texts are kept inside the record itself, so no string buffer is needed yet.
    EXPECT_EQ(list.StringBufferCount(), 0u);
    Token token = list[0];
    EXPECT_TRUE(token.IsState(Token::STATE_INLINE_TEXTS));
    EXPECT_EQ(std::u16string(token.CanonText()), u"a");

    list.Add(WordToken(u"word", u"word", 2));
    token = list[1];
    EXPECT_EQ(list.StringBufferCount(), 1u);
    EXPECT_EQ(token.RawText(), token.CanonText());  // stored once
    // A token whose texts lie in a string buffer carries none of the storage bits, unlike the
    // inline one above.
    EXPECT_FALSE(token.IsState(Token::STATE_STORAGE_BITS));
    list.Add(WordToken(u"Word", u"word", 7));
    token = list[2];
    // Texts that differ only in case are still two texts, so raw and canonical are stored
    // separately.
    EXPECT_NE(token.RawText(), token.CanonText());
    EXPECT_EQ(list.TokenCount(), 3u);
    EXPECT_THROW(list.GetAt(3, token), std::out_of_range);
}

TEST(TokenListStorage, SpillsPastTheMemoryLimit)
{
    struct Case {
        std::uint32_t memoryLimit;
        std::uint32_t firstSpilledAdd;  // 1-based
    };
    // The expected adds follow from 32 bytes per record. A limit of 64 holds two records, so the
    // third add spills; 96 holds three, so the fourth does; 31 and 0 hold none, so the first does.
    for (const Case c : {Case{64, 3}, Case{31, 1}, Case{0, 1}, Case{96, 4}}) {
        ContextHolder holder;
        holder.context.TokenListMaxMemoryForTokens(c.memoryLimit);
        TokenList list(holder.context);
        for (std::uint32_t i = 1; i <= 5; ++i) {
            list.Add(WordToken(u"w" + std::u16string(i, u'x'), u"w", i * 3));
            EXPECT_EQ(list.IsSpilled(), i >= c.firstSpilledAdd) << c.memoryLimit << " add " << i;
        }
        // Reads back records from both sides of the spill: with limit 96, the first three were
        // added in memory and the last two after or at the spill.
        for (std::uint32_t i = 0; i < 5; ++i)
            EXPECT_EQ(list[i], WordToken(u"w" + std::u16string(i + 1, u'x'), u"w", (i + 1) * 3));
        list.Resize(1);
        EXPECT_EQ(list.TokenCount(), 1u);
        // Resize only cuts. Asking for more tokens than there are throws and leaves the count as
        // it was.
        EXPECT_THROW(list.Resize(2), std::invalid_argument);
        EXPECT_EQ(list.TokenCount(), 1u);
        list.Add(WordToken(u"again", u"again", 9));
        // An append after a cut takes the first freed index, so the record that used to be there
        // must not show through.
        EXPECT_EQ(list[1], WordToken(u"again", u"again", 9));
        list.Clear();
        // Clearing also undoes the spill, so the list starts again in memory.
        EXPECT_FALSE(list.IsSpilled());
        EXPECT_EQ(list.TokenCount(), 0u);
    }
    // The default limit keeps 131072 records in memory.
    ContextHolder holder;
    TokenList list(holder.context);
    // 131072 records of 32 bytes are exactly 4194304 bytes, so the last add of this loop still
    // fits and the next one does not.
    for (std::uint32_t i = 0; i < 131072; ++i)
        list.Add(WordToken(u"a", u"a", i));
    EXPECT_FALSE(list.IsSpilled());
    list.Add(WordToken(u"a", u"a", 131072));
    EXPECT_TRUE(list.IsSpilled());
}

TEST(TokenListStorage, LimitsLoweredAfterAddingSpillAtOnce)
{
    ContextHolder holder;
    TokenList list(holder.context);
    for (std::uint32_t i = 0; i < 5; ++i)
        list.Add(WordToken(u"ab", u"ab", i));
    holder.context.TokenListMaxMemoryForTokens(64);
    list.SetLimits(holder.context);
    // Lowering the limit moves nothing by itself, although five records already exceed the 64
    // bytes; the next add does the spilling.
    EXPECT_FALSE(list.IsSpilled());
    list.Add(WordToken(u"cd", u"cd", 5));
    EXPECT_TRUE(list.IsSpilled());
    // The records added under the old limit must move along with the new one and keep their
    // indexes.
    for (std::uint32_t i = 0; i < 5; ++i)
        EXPECT_EQ(list[i], WordToken(u"ab", u"ab", i));
    EXPECT_EQ(list[5], WordToken(u"cd", u"cd", 5));
}

TEST(TokenListStorage, StringBuffersFillExactly)
{
    ContextHolder holder;
    holder.context.TokenListStringBufferSize(10);
    struct Case {
        std::u16string second;
        std::size_t buffers;
    };
    // "abcd" takes 5 of the 10 characters: 5 are left, terminator included.
    for (const Case& c : {Case{u"efgh", 1}, Case{u"efghi", 2}}) {
        TokenList list(holder.context);
        list.Add(WordToken(u"abcd", u"abcd", 0));
        list.Add(WordToken(c.second, c.second, 5));
        EXPECT_EQ(list.StringBufferCount(), c.buffers) << Vorsk::Testing::Utf8(c.second);
        EXPECT_EQ(std::u16string(list[0].RawText()), u"abcd");
        EXPECT_EQ(std::u16string(list[1].RawText()), c.second);
    }
    // A text longer than a buffer gets a buffer of its own; a size of 0
    // gives every text its own.
    TokenList list(holder.context);
    list.Add(WordToken(u"a-very-long-word", u"a-very-long-word", 0));
    list.Add(WordToken(u"ab", u"ab", 20));
    // The long word needs 17 characters against a buffer of 10 and gets its own; "ab" then goes
    // into another one.
    EXPECT_EQ(list.StringBufferCount(), 2u);
    holder.context.TokenListStringBufferSize(0);
    TokenList tiny(holder.context);
    tiny.Add(WordToken(u"ab", u"ab", 0));
    tiny.Add(WordToken(u"cd", u"cd", 3));
    EXPECT_EQ(tiny.StringBufferCount(), 2u);
    EXPECT_EQ(std::u16string(tiny[0].RawText()), u"ab");
}

TEST(TokenListStorage, WordOccurrences)
{
    struct Case {
        std::uint32_t maximum;
        std::vector<std::uint32_t> expected;
    };
    // "cat" occurs at token indexes 0, 1 and 3, because the stop word takes index 2. A maximum of
    // 2 drops the last occurrence, a maximum of 0 still records the first one, and the largest
    // value keeps all three.
    for (const Case& c : {Case{2, {0, 1}}, Case{0, {0}}, Case{0xFFFFFFFF, {0, 1, 3}}}) {
        ContextHolder holder;
        holder.context.ProcessingRules(RULE_WORD_OCCURRENCES);
        holder.context.MaxCanonWordOccurences(c.maximum);
        TokenList list(holder.context);
        list.Add(WordToken(u"Cat", u"cat", 0));
        list.Add(WordToken(u"cat", u"cat", 4));
        list.Add(WordToken(u"the", u"the", 8, 0, TYPE_WORD | TYPE_STOPWORD));
        list.Add(WordToken(u"CAT", u"cat", 12));
        list.Add(WordToken(u",", u",", 15, 0, TYPE_PUNCTUATION));
        list.Add(WordToken(u"a", u"a", 17));
        // Only "a" and "cat" remain: differently cased raw texts share one canonical key, and the
        // stop word and the comma are not recorded.
        ASSERT_EQ(list.Words().size(), 2u);
        const TokenList::WordPositions& cat = *list.Words().at(u"cat");
        EXPECT_EQ(std::vector<std::uint32_t>(cat.begin(), cat.end()), c.expected);
        EXPECT_EQ(list.Words().at(u"a")->size(), 1u);
        // The one-character key was stored: it outlives the inline record.
        EXPECT_EQ(list.Words().begin()->first, u"a");
    }
    // Without the rule only explicit calls record occurrences.
    ContextHolder holder;
    TokenList list(holder.context);
    list.Add(WordToken(u"cat", u"cat", 0));
    EXPECT_TRUE(list.Words().empty());
    // The positions are taken as given: 7 and 9 are recorded although the list holds a single
    // token.
    list.AddWordOccurence(u"dog", 7);
    list.AddWordOccurence(u"dog", 9);
    list.AddWordOccurence(u"ant", 1);
    ASSERT_EQ(list.Words().size(), 2u);
    // The words are ordered by text, so "ant" comes first although it was recorded last.
    EXPECT_EQ(list.Words().begin()->first, u"ant");
    EXPECT_EQ(list.Words().at(u"dog")->size(), 2u);
}

TEST(TokenListStorage, TextMask)
{
    ContextHolder holder;
    TokenList list(holder.context);
    list.Add(WordToken(u"A", u"a", 0));
    list.Add(WordToken(u"B", u"b", 2));
    list.Add(WordToken(u"C", u"c", 4));
    // "C" ends at 5, where "D" starts, so these two are joined without a blank; the other
    // neighbours have a gap of one character.
    list.Add(WordToken(u"D", u"d", 5));
    std::u16string out = u">";
    list.TextMask(0, 3, {true, false, true}, out, true);
    // The text is appended, so the ">" stays. The gap after "A" gives a blank before the dots, but
    // none is put between the dots and the next shown token.
    EXPECT_EQ(out, u">A ...C");
    out.clear();
    list.TextMask(0, 4, {true, true, true, true}, out, false);
    EXPECT_EQ(out, u"a b cd");
    out.clear();
    list.TextMask(0, 4, {false, false, true, false}, out, true);
    // A run of hidden tokens gives one set of dots: "A" and "B" together make the first, "D" alone
    // the second. Nothing precedes the first run, so it gets no blank.
    EXPECT_EQ(out, u"...C...");
    out.clear();
    // An empty range reads no mask entries, so an empty mask is enough and the output stays as it
    // was.
    list.TextMask(2, 2, {}, out, true);
    EXPECT_EQ(out, u"");
}

TEST(TokenListStorage, StringCacheSharesRepeatedTextsOnceSpilled)
{
    ContextHolder holder;
    // Room for two records, so the third add below spills.
    holder.context.TokenListMaxMemoryForTokens(64);
    holder.context.TokenListUseStringCache(true);
    holder.context.TokenListStringCacheSize(2);
    TokenList list(holder.context);
    list.Add(WordToken(u"alpha", u"alpha", 0));
    list.Add(WordToken(u"alpha", u"alpha", 6));
    EXPECT_FALSE(list.HasStringCache());
    // Both tokens read "alpha", so this compares addresses: without the cache each add stores its
    // own copy.
    EXPECT_NE(list[0].RawText(), list[1].RawText());
    list.Add(WordToken(u"alpha", u"alpha", 12));  // spills, makes the cache
    EXPECT_TRUE(list.HasStringCache());
    // The spilling token stored its text before the cache existed.
    list.Add(WordToken(u"alpha", u"alpha", 18));
    list.Add(WordToken(u"alpha", u"alpha", 24));
    EXPECT_NE(list[2].RawText(), list[3].RawText());
    // The fourth add put "alpha" in the cache and the fifth found it there, so both point to the
    // same characters.
    EXPECT_EQ(list[3].RawText(), list[4].RawText());
    list.Add(WordToken(u"beta", u"beta", 30));
    list.Add(WordToken(u"gamma", u"gamma", 35));  // pushes "alpha" out
    // With room for two texts, the cache now holds "beta" and "gamma", so "alpha" is stored anew
    // at another address.
    list.Add(WordToken(u"alpha", u"alpha", 41));
    EXPECT_NE(list[7].RawText(), list[4].RawText());
    EXPECT_EQ(std::u16string(list[7].RawText()), u"alpha");
}

// Random operations on a list and on a plain vector of tokens; both must
// agree before and after the spill.
TEST(TokenListStorage, RandomOperationsAgreeWithAPlainModel)
{
    // The fixed seed repeats the same operations on every run of a build, so a failing step can be
    // reached again.
    std::mt19937 random(4711);
    // Covers the storage cases: one-character, empty, accented and case-differing texts, and one
    // of 17 characters that cannot fit a buffer of 16.
    const std::u16string words[] = {u"a", u"b", u"word", u"Word", u"", u"longer words here", u"\u00e9t\u00e9",
                                    u"x", u"y"};
    // At 32 bytes per record these limits hold 0, 1, 2, 128 and 131072 records. The last is never
    // reached in 1500 steps, so that run stays in memory and serves as the comparison for the
    // spilling ones.
    for (const std::uint32_t memoryLimit : {0u, 32u, 64u, 4096u, 4194304u}) {
        for (const bool cache : {false, true}) {
            ContextHolder holder;
            holder.context.TokenListMaxMemoryForTokens(memoryLimit);
            holder.context.TokenListUseStringCache(cache);
            holder.context.TokenListStringCacheSize(3);
            holder.context.TokenListStringBufferSize(16);
            TokenList list(holder.context);
            std::vector<Token> model;
            for (int step = 0; step < 1500; ++step) {
                const unsigned operation = random() % 100;
                // An empty model always leads to an add, because the update below needs an index
                // and would otherwise divide by a size of zero.
                if (operation < 60 || model.empty()) {
                    const std::u16string& raw = words[random() % std::size(words)];
                    const std::u16string& canon = words[random() % std::size(words)];
                    Token token = WordToken(raw, canon, random() % 1000, random() % 50,
                                            random() % 2 ? TYPE_WORD : TYPE_PUNCTUATION);
                    token.SetState(random() & 0xFF, true);
                    token.SetPartOfSpeechType(static_cast<std::uint32_t>(random()), true);
                    // Add returns the new token's index, which is the number of tokens held before
                    // it.
                    ASSERT_EQ(list.Add(token), model.size());
                    model.push_back(token);
                } else if (operation < 85) {
                    const auto index = static_cast<std::uint32_t>(random() % model.size());
                    TokenList::UpdatableTokenPtr token = list.UpdateToken(index);
                    token->SetType(TYPE_KEYPHRASE, false);
                    token->SetPositions(token->SourcePosition() + 1, token->SourceLength(), token->SentenceNumber(),
                                        token->WordPos());
                    model[index].SetType(TYPE_KEYPHRASE, false);
                    // The positions are read from the open token after it was changed, so the
                    // model takes over the advanced source position and must not add 1 again.
                    model[index].SetPositions(token->SourcePosition(), token->SourceLength(),
                                              token->SentenceNumber(), token->WordPos());
                } else if (operation < 97) {
                    // The count runs from 0 to the full size, so a resize may empty the list or
                    // change nothing but never asks it to grow.
                    const auto count = static_cast<std::uint32_t>(random() % (model.size() + 1));
                    list.Resize(count);
                    model.resize(count);
                } else {
                    // A clear takes the list back to memory, so one run can spill many times over.
                    list.Clear();
                    model.clear();
                }
                // Comparing every token is costly, so it is done every 50 steps and after the last
                // one.
                if (step % 50 == 0 || step == 1499) {
                    ASSERT_EQ(list.TokenCount(), model.size());
                    for (std::uint32_t i = 0; i < model.size(); ++i)
                        ASSERT_EQ(list[i], model[i]) << "limit " << memoryLimit << " step " << step << " token " << i;
                }
            }
        }
    }
}

// A spilled list holds a few blocks of its records in memory: reads that
// wander over many more blocks than it holds, updates of held and of
// unheld records (written back when their block goes), cuts and appends
// all agree with a plain model.
TEST(TokenListStorage, SpilledRecordsReadAndUpdatedAcrossManyBlocksAgreeWithAPlainModel)
{
    std::mt19937 random(1913);
    ContextHolder holder;
    // Nothing fits in memory, so every record goes through the spilled storage from the first add
    // on.
    holder.context.TokenListMaxMemoryForTokens(0);
    holder.context.TokenListStringBufferSize(64);
    TokenList list(holder.context);
    std::vector<Token> model;
    const auto add = [&](std::uint32_t n) {
        const std::u16string raw = u"w" + std::u16string(1 + n % 7, u'a' + n % 26);
        // Texts vary in length and letter with the number: 8 gives raw "wii" and canonical "cwii".
        // Every third number uses one text for both, so shared and separate storage alternate.
        Token token = WordToken(raw, n % 3 == 0 ? raw : u"c" + raw, n, n / 10);
        ASSERT_EQ(list.Add(token), model.size());
        model.push_back(token);
    };
    for (std::uint32_t n = 0; n < 20000; ++n)
        add(n);
    ASSERT_TRUE(list.IsSpilled());
    std::uint32_t at = 0;
    for (int step = 0; step < 20000; ++step) {
        // Of 1000 draws, 700 read, 290 update, 6 cut the list and 4 append to it, so blocks are
        // mostly revisited and only now and then dropped or added.
        const unsigned operation = random() % 1000;
        // Mostly near the last place, sometimes anywhere.
        at = operation % 10 == 0 ? static_cast<std::uint32_t>(random() % model.size())
                                 : static_cast<std::uint32_t>((at + random() % 64) % model.size());
        if (operation < 700) {
            ASSERT_EQ(list[at], model[at]) << "step " << step << " token " << at;
        } else if (operation < 990) {
            {
                // The inner block ends the updatable token, and so writes it back, before the next
                // step can read the same record.
                TokenList::UpdatableTokenPtr token = list.UpdateToken(at);
                token->SetType(static_cast<std::uint32_t>(step) & 0xFFFF, true);
                token->SetCopyOfTexts(u"new" + std::u16string(1 + step % 5, u'z'), u"n");
            }
            // The model repeats the change by hand instead of copying the list's token, so a lost
            // or misplaced write shows up as a difference.
            model[at].SetType(static_cast<std::uint32_t>(step) & 0xFFFF, true);
            model[at].SetCopyOfTexts(u"new" + std::u16string(1 + step % 5, u'z'), u"n");
        } else if (operation < 996) {
            const auto count = static_cast<std::uint32_t>(model.size() - random() % 3000);
            list.Resize(count);
            model.resize(count);
            // The old place may lie beyond the cut, so the wandering starts again from the front.
            at = 0;
        } else {
            // The counter only sets how many are added. Each token is made from the current
            // length, so the appended ones follow the same pattern as the first 20000.
            for (std::uint32_t n = 0; n < 2500; ++n)
                add(static_cast<std::uint32_t>(model.size()));
        }
    }
    // Reads every record once more, which catches updates that were lost when their block left
    // memory and that no random read came across.
    ASSERT_EQ(list.TokenCount(), model.size());
    for (std::uint32_t i = 0; i < model.size(); ++i)
        ASSERT_EQ(list[i], model[i]) << "token " << i;
}

} // namespace TokenListTests
