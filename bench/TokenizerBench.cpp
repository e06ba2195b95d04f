// Tokenizer speed on real text: the GPL-3 text and man pages of manpages,
// manpages-fr, manpages-de and manpages-es rendered with groff. Ours:
// Tokenizer::Tokenize with the summary step's rules (sentences, word
// classes), the knowledge base of each text's language, into a list kept in
// memory and into one that spills at 64 KiB, and with rules 0 (words and
// punctuation only). ICU: the word BreakIterator
// walking every boundary of the same UTF-16 texts (it finds word boundaries
// only: no tokens, canonical texts, classes or sentences). The counters
// give megabytes of UTF-16 text per second.
//
// Run: build/bin/TokenizerBench

#include <VorskLanguage/VorskContext.h>
#include <VorskLanguage/VorskNoStemming.h>
#include <VorskLanguage/VorskStopWords.h>
#include <VorskLanguage/VorskTokenList.h>
#include <VorskLanguage/VorskTokenizer.h>

#include <LanguageTestTexts.h>

#include <benchmark/benchmark.h>

#ifdef VORSK_BENCH_ICU
#include <unicode/brkiter.h>
#include <unicode/locid.h>
#include <unicode/unistr.h>
#endif

#include <memory>

namespace {

std::int64_t TextBytes()
{
    std::int64_t bytes = 0;
    for (const auto& text : LanguageTestTexts::RealTexts())
        bytes += static_cast<std::int64_t>(text.text.size() * sizeof(char16_t));
    return bytes;
}

void Tokenize(benchmark::State& state, std::uint32_t memoryLimit, std::uint32_t rules = 31)
{
    using namespace VorskLanguage::Quorin;
    const VorskLanguage::NoStemming stemmer;
    const VorskLanguage::StopWords stopWords;
    const auto& texts = LanguageTestTexts::RealTexts();
    std::size_t tokens = 0;
    for (auto _ : state) {
        for (const auto& text : texts) {
            Context context(text.language, stemmer, stopWords, nullptr);
            context.ProcessingRules(rules);
            context.TokenListMaxMemoryForTokens(memoryLimit);
            TokenList list;
            Tokenizer::Tokenize(text.text, context, list);
            tokens += list.TokenCount();
        }
    }
    benchmark::DoNotOptimize(tokens);
    state.SetBytesProcessed(state.iterations() * TextBytes());
}

void TokenizeInMemory(benchmark::State& state)
{
    Tokenize(state, 4194304);
}
BENCHMARK(TokenizeInMemory)->Unit(benchmark::kMillisecond);

void TokenizeSpilled(benchmark::State& state)
{
    Tokenize(state, 65536);
}
BENCHMARK(TokenizeSpilled)->Unit(benchmark::kMillisecond);

// Rules 0: words and punctuation only, no sentences and no knowledge-base
// word classes.
void TokenizeWordsOnly(benchmark::State& state)
{
    Tokenize(state, 4194304, 0);
}
BENCHMARK(TokenizeWordsOnly)->Unit(benchmark::kMillisecond);

#ifdef VORSK_BENCH_ICU
void IcuWordBreaks(benchmark::State& state)
{
    const auto& texts = LanguageTestTexts::RealTexts();
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::BreakIterator> words(icu::BreakIterator::createWordInstance(icu::Locale("en"), status));
    std::size_t boundaries = 0;
    for (auto _ : state) {
        for (const auto& text : texts) {
            const icu::UnicodeString unicode(reinterpret_cast<const UChar*>(text.text.data()),
                                             static_cast<std::int32_t>(text.text.size()));
            words->setText(unicode);
            for (std::int32_t b = words->first(); b != icu::BreakIterator::DONE; b = words->next())
                ++boundaries;
        }
    }
    benchmark::DoNotOptimize(boundaries);
    state.SetBytesProcessed(state.iterations() * TextBytes());
}
BENCHMARK(IcuWordBreaks)->Unit(benchmark::kMillisecond);
#endif

} // namespace

BENCHMARK_MAIN();
