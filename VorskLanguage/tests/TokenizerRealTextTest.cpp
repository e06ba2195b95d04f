// The tokenizer over real texts (the GPL-3 and man pages in four languages):
// the invariants of its tokens, identical results in a spilled list, and
// its sentence starts beside ICU's sentence breaks.

#include <VorskLanguage/VorskContext.h>
#include <VorskLanguage/VorskNoStemming.h>
#include <VorskLanguage/VorskStopWords.h>
#include <VorskLanguage/VorskTokenList.h>
#include <VorskLanguage/VorskTokenizer.h>

#include <VorskCharset/VorskUnicode.h>

#include <LanguageTestTexts.h>

#include <gtest/gtest.h>

#include <set>
#include <string>

#ifdef VORSK_HAVE_ICU
#include <unicode/brkiter.h>
#include <unicode/locid.h>
#include <unicode/unistr.h>
#endif

namespace TokenizerRealTextTests {

using namespace VorskLanguage::Quorin;

// RULE_WORD_OCCURRENCES is joined to the five low rule bits because the second half of the spill
// test compares Words() of both lists.
constexpr std::uint32_t SUMMARY_RULES = 31 | RULE_WORD_OCCURRENCES;

// The memory limit is the single setting that differs between two calls for the same text, so a
// difference between their lists can come from nothing else. The context is local and ends with
// the call, while the caller goes on reading the list.
void TokenizeText(const LanguageTestTexts::Text& text, std::uint32_t memoryLimit, TokenList& list)
{
    // Static, so both helpers are built on the first call and shared by the later ones; const
    // keeps one text from changing them for the next.
    static const VorskLanguage::NoStemming stemmer;
    static const VorskLanguage::StopWords stopWords;
    Context context(text.language, stemmer, stopWords, nullptr);
    context.ProcessingRules(SUMMARY_RULES);
    context.TokenListMaxMemoryForTokens(memoryLimit);
    Tokenizer::Tokenize(text.text, context, list);
}

TEST(TokenizerRealTexts, InvariantsAndSpilledLists)
{
    const auto& texts = LanguageTestTexts::RealTexts();
    // Without this check a machine lacking the packages would run the loop over few texts or none,
    // and the test would pass.
    ASSERT_GE(texts.size(), 40u) << "base-files, groff-base and manpages(-fr, -de, -es) are needed";
    for (const LanguageTestTexts::Text& text : texts) {
        TokenList list;
        TokenizeText(text, Context::DEFAULT_TOKEN_LIST_MAX_MEMORY_FOR_TOKENS, list);
        ASSERT_GT(list.TokenCount(), 10u) << text.name;
        Token previous;
        bool first = true;
        for (auto it = list.TokensBegin(); it != list.TokensEnd(); ++it) {
            const Token& token = *it;
            ASSERT_TRUE(token.IsValid()) << text.name << " token " << it.Index();
            const std::u16string raw = token.RawText();
            // The sum is taken in 64 bits, since in 32 bits a position near the top plus a length
            // could wrap to a small number and pass. It must hold before the loop below indexes
            // the text.
            ASSERT_LE(static_cast<std::uint64_t>(token.SourcePosition()) + token.SourceLength(), text.text.size());
            // The source characters of the token, separators left out,
            // begin with its raw text (cut to the maximum word length).
            std::u16string covered;
            // In "co-\noperate" the dash token has length 2, the dash and the line feed, so the
            // line feed has to drop out before the comparison.
            for (std::uint32_t i = 0; i < token.SourceLength(); ++i) {
                const char16_t c = text.text[token.SourcePosition() + i];
                if (!VorskCharset::Unicode::IsAnyOfCharType(c, 0x420))
                    covered += c;
            }
            // Comparing a prefix accepts a word that was cut, but a covered text shorter than the
            // raw text still fails.
            ASSERT_EQ(covered.substr(0, raw.size()), raw) << text.name << " token " << it.Index();
            // Positions rise strictly, but word positions may repeat: the parts of
            // "state-of-the-art" share one. Sentence numbers stay or go up by one, so no number is
            // skipped between neighbours.
            if (!first) {
                ASSERT_GT(token.SourcePosition(), previous.SourcePosition()) << text.name;
                ASSERT_GE(token.WordPos(), previous.WordPos()) << text.name;
                ASSERT_LE(token.SentenceNumber() - previous.SentenceNumber(), 1u) << text.name;
                ASSERT_GE(token.SentenceNumber(), previous.SentenceNumber()) << text.name;
            }
            previous = token;
            first = false;
        }

        TokenList spilled;
        // The expected threshold of 2048 tokens in 65536 bytes comes to 32 bytes a token. A list
        // of exactly 2048 still counts as fitting.
        TokenizeText(text, 65536, spilled);
        // The counts must agree first, because the loop below indexes both lists up to the count
        // of one.
        ASSERT_EQ(spilled.TokenCount(), list.TokenCount()) << text.name;
        EXPECT_EQ(spilled.IsSpilled(), list.TokenCount() > 2048) << text.name;
        for (std::uint32_t i = 0; i < list.TokenCount(); ++i)
            ASSERT_EQ(spilled[i], list[i]) << text.name << " token " << i;
        // The walk tests just one iterator against its end, so equal sizes keep the other from
        // running past its own. It also requires both maps to give their words in the same order.
        ASSERT_EQ(spilled.Words().size(), list.Words().size()) << text.name;
        for (auto a = list.Words().begin(), b = spilled.Words().begin(); a != list.Words().end(); ++a, ++b) {
            ASSERT_EQ(a->first, b->first);
            ASSERT_EQ(a->second->size(), b->second->size());
        }
    }
}

#ifdef VORSK_HAVE_ICU

// The share of the tokenizer's sentence starts that are also sentence
// starts for ICU (a boundary of its sentence iterator, white space after it
// skipped). The floor was taken from the first run (0.969 over these texts).
TEST(TokenizerRealTexts, SentenceStartsBesideIcu)
{
    constexpr double FLOOR = 0.95;
    std::uint64_t ours = 0, agreeing = 0;
    for (const LanguageTestTexts::Text& text : LanguageTestTexts::RealTexts()) {
        TokenList list;
        TokenizeText(text, Context::DEFAULT_TOKEN_LIST_MAX_MEMORY_FOR_TOKENS, list);
        const char* locale = text.language == Vorsk::LANGUAGE_FRENCH   ? "fr"
                             : text.language == Vorsk::LANGUAGE_GERMAN ? "de"
                             : text.language == Vorsk::LANGUAGE_SPANISH ? "es"
                                                                        : "en";
        // ICU functions return at once when the status already holds a failure, so it must start
        // as U_ZERO_ERROR.
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<icu::BreakIterator> sentences(
            icu::BreakIterator::createSentenceInstance(icu::Locale(locale), status));
        ASSERT_TRUE(U_SUCCESS(status));
        // The iterator keeps referring to this string, which must stay unchanged while boundaries
        // are read. ICU counts them in UTF-16 units, as the token positions are counted, so the
        // two compare directly.
        const icu::UnicodeString unicode(reinterpret_cast<const UChar*>(text.text.data()),
                                         static_cast<std::int32_t>(text.text.size()));
        sentences->setText(unicode);
        std::set<std::uint32_t> starts;
        // DONE is negative and is tested before the cast to unsigned. For a text starting with two
        // spaces, boundary 0 moves to 2, where the first token can start. The final boundary
        // equals the text size, which is no token's position.
        for (std::int32_t boundary = sentences->first(); boundary != icu::BreakIterator::DONE;
             boundary = sentences->next()) {
            std::uint32_t start = static_cast<std::uint32_t>(boundary);
            while (start < text.text.size() && VorskCharset::Unicode::IsAnyOfCharType(text.text[start], 0x420))
                ++start;
            starts.insert(start);
        }
        for (auto sentence = list.SentencesBegin(); sentence != list.SentencesEnd(); ++sentence) {
            ++ours;
            if (starts.count(sentence->TokensBegin()->SourcePosition()) != 0)
                ++agreeing;
        }
    }
    // Zero sentences would make the division below 0/0.
    ASSERT_GT(ours, 0u);
    const double share = static_cast<double>(agreeing) / static_cast<double>(ours);
    std::cout << "Sentence starts agreeing with ICU: " << agreeing << " of " << ours << " (" << share << ")\n";
    EXPECT_GE(share, FLOOR);
}

#endif

} // namespace TokenizerRealTextTests
