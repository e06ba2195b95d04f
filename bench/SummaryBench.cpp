// Speed of the whole summary step on English text: the GPL-3 text and the
// English man pages of manpages rendered with groff. Ours: the conversion's
// sequence (tokenizer with every rule, segmenter, verb and marker
// disambiguation, clause-like units, text essence, noun and key phrases, the
// pruning summarizer memories, key-phrase merging and the summary's merge)
// with a budget of a fifth of each text's words. ots: its English dictionary
// loaded, the text parsed, graded and a fifth of it highlighted, the summary
// text taken out (ots reads UTF-8, converted beforehand; it loads its
// dictionary with every article, so that load is also timed alone). The
// counters give pages per second and megabytes of UTF-16 text per second.
//
// Run: build/bin/SummaryBench

#include <LanguageTestTexts.h>
#include <SummarySequence.h>

#include <Platform/Utf8.h>

#include <benchmark/benchmark.h>

#ifdef VORSK_BENCH_OTS
#include <ots/libots.h>
#endif

#include <cstdio>
#include <string>
#include <vector>

namespace {

constexpr std::uint32_t SHARE_PERCENT = 20;

struct EnglishText {
    std::u16string text;
    std::string utf8;
    std::uint32_t words = 0;
};

const std::vector<EnglishText>& EnglishTexts()
{
    static const std::vector<EnglishText> texts = [] {
        std::vector<EnglishText> english;
        for (const auto& text : LanguageTestTexts::RealTexts()) {
            if (text.language != Vorsk::LANGUAGE_ENGLISH)
                continue;
            EnglishText entry{text.text, Platform::NarrowToUtf8(text.text), 0};
            bool inWord = false;
            for (const char16_t c : text.text) {
                const bool blank = c == u' ' || c == u'\n' || c == u'\t' || c == u'\r';
                if (!blank && !inWord)
                    ++entry.words;
                inWord = !blank;
            }
            english.push_back(std::move(entry));
        }
        return english;
    }();
    return texts;
}

void Count(benchmark::State& state)
{
    std::int64_t bytes = 0;
    for (const auto& text : EnglishTexts())
        bytes += static_cast<std::int64_t>(text.text.size() * sizeof(char16_t));
    state.SetBytesProcessed(state.iterations() * bytes);
    state.counters["pages/s"] = benchmark::Counter(static_cast<double>(state.iterations() * EnglishTexts().size()),
                                                   benchmark::Counter::kIsRate);
}

void SummaryStep(benchmark::State& state)
{
    std::size_t sentences = 0;
    for (auto _ : state) {
        for (const auto& text : EnglishTexts()) {
            SummarySequence::Settings settings;
            settings.summaryWords = text.words * SHARE_PERCENT / 100;
            sentences += SummarySequence::Run(text.text, Vorsk::LANGUAGE_ENGLISH, settings).summary.size();
        }
    }
    benchmark::DoNotOptimize(sentences);
    Count(state);
}
BENCHMARK(SummaryStep)->Unit(benchmark::kMillisecond);

#ifdef VORSK_BENCH_OTS
void Ots(benchmark::State& state)
{
    std::size_t summary = 0;
    for (auto _ : state) {
        for (const auto& text : EnglishTexts()) {
            OtsArticle* article = ots_new_article();
            ots_load_xml_dictionary(article, reinterpret_cast<const unsigned char*>("en"));
            ots_parse_stream(reinterpret_cast<const unsigned char*>(text.utf8.data()), text.utf8.size(), article);
            ots_grade_doc(article);
            ots_highlight_doc(article, SHARE_PERCENT);
            std::size_t length = 0;
            unsigned char* out = ots_get_doc_text(article, &length);
            summary += length;
            g_free(out);
            ots_free_article(article);
        }
    }
    benchmark::DoNotOptimize(summary);
    Count(state);
}
BENCHMARK(Ots)->Unit(benchmark::kMillisecond);

// The dictionary load alone, once per page.
void OtsDictionaryOnly(benchmark::State& state)
{
    for (auto _ : state) {
        for (std::size_t i = 0; i < EnglishTexts().size(); ++i) {
            OtsArticle* article = ots_new_article();
            ots_load_xml_dictionary(article, reinterpret_cast<const unsigned char*>("en"));
            ots_free_article(article);
        }
    }
    Count(state);
}
BENCHMARK(OtsDictionaryOnly)->Unit(benchmark::kMillisecond);
#endif

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    // Rendering the man pages takes longer than summarising them: done here,
    // it stays out of the first benchmark's first iteration.
    const std::size_t pages = EnglishTexts().size();
    std::printf("%zu English texts\n", pages);
    std::fflush(stdout);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
