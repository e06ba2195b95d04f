// Stemming speed on real vocabularies: the words of snowball-data's Porter,
// English and French lists (/usr/share/snowball/data), each stemmed once
// per iteration. Our stemmers take UTF-16 words, libstemmer UTF-8 words, as
// each is fed in its own program; both produce their stems as strings.
// The counters give words per second.
//
// Run: build/bin/StemmerBench

#include <VorskLanguage/VorskPorterStemming.h>
#include <VorskLanguage/VorskStemmy.h>

#include <Platform/Utf8.h>

#include <benchmark/benchmark.h>

#ifdef VORSK_BENCH_LIBSTEMMER
#include <libstemmer.h>
#endif

#include <fstream>
#include <string>
#include <vector>

namespace {

// Both lists are filled together, so the same index holds the same word in UTF-8 and in UTF-16.
struct Vocabulary {
    std::vector<std::string> narrow;
    std::vector<std::u16string> wide;
};

// Reads a language's list on the first call and finds it by a linear search afterwards. A file
// that can't be opened gives an empty vocabulary, which is kept as well, so callers must test for
// emptiness.
const Vocabulary& Words(const std::string& language)
{
    // Adding a language may reallocate this vector, so a returned reference holds only until the
    // next new language is loaded. Each benchmark asks for one language and is done with it before
    // the next starts.
    static std::vector<std::pair<std::string, Vocabulary>> loaded;
    for (const auto& [name, words] : loaded)
        if (name == language)
            return words;
    Vocabulary words;
    std::ifstream in("/usr/share/snowball/data/" + language + "/voc.txt");
    std::string line;
    while (std::getline(in, line)) {
        words.narrow.push_back(line);
        words.wide.push_back(Platform::WidenUtf8(line));
    }
    loaded.emplace_back(language, std::move(words));
    return loaded.back().second;
}

// The vocabulary is loaded before the timed loop, so neither file reading nor widening counts.
void Ours(benchmark::State& state, const VorskLanguage::StemmingBase& stemmer, const std::string& language)
{
    const Vocabulary& words = Words(language);
    if (words.wide.empty()) {
        state.SkipWithError("snowball-data is not installed");
        return;
    }
    // Declared outside the loops so that its buffer can serve one word after another.
    std::u16string stem;
    for (auto _ : state) {
        for (const std::u16string& word : words.wide) {
            stemmer.StemWord(word, stem);
            benchmark::DoNotOptimize(stem.data());
        }
    }
    // One iteration stems the whole list: 10 iterations over 20,000 words count as 200,000 items.
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * words.wide.size()));
}

void PorterOurs(benchmark::State& state)
{
    // The temporary stemmer lives until the call returns, so passing it by reference is sound.
    Ours(state, VorskLanguage::PorterStemming(), "porter");
}
void Stemmy300English(benchmark::State& state)
{
    Ours(state, VorskLanguage::Stemmy300(), "english");
}
void Stemmy300French(benchmark::State& state)
{
    // The stemmer is built just as for English; only the word list differs.
    Ours(state, VorskLanguage::Stemmy300(), "french");
}
BENCHMARK(PorterOurs)->Unit(benchmark::kMillisecond);
BENCHMARK(Stemmy300English)->Unit(benchmark::kMillisecond);
BENCHMARK(Stemmy300French)->Unit(benchmark::kMillisecond);

#ifdef VORSK_BENCH_LIBSTEMMER
void Libstemmer(benchmark::State& state, const char* algorithm, const std::string& language)
{
    const Vocabulary& words = Words(language);
    if (words.narrow.empty()) {
        state.SkipWithError("snowball-data is not installed");
        return;
    }
    // Created once, outside the timed loop, and reused for each word.
    sb_stemmer* stemmer = sb_stemmer_new(algorithm, "UTF_8");
    std::string stem;
    for (auto _ : state) {
        for (const std::string& word : words.narrow) {
            const sb_symbol* out = sb_stemmer_stem(stemmer, reinterpret_cast<const sb_symbol*>(word.data()),
                                                   static_cast<int>(word.size()));
            // The result lies in the stemmer's own buffer, which the next call overwrites, so it
            // is copied first; the length refers to the latest call.
            stem.assign(reinterpret_cast<const char*>(out), static_cast<std::size_t>(sb_stemmer_length(stemmer)));
            benchmark::DoNotOptimize(stem.data());
        }
    }
    sb_stemmer_delete(stemmer);
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * words.narrow.size()));
}

void PorterLibstemmer(benchmark::State& state)
{
    Libstemmer(state, "porter", "porter");
}
void EnglishLibstemmer(benchmark::State& state)
{
    Libstemmer(state, "english", "english");
}
void FrenchLibstemmer(benchmark::State& state)
{
    Libstemmer(state, "french", "french");
}
BENCHMARK(PorterLibstemmer)->Unit(benchmark::kMillisecond);
BENCHMARK(EnglishLibstemmer)->Unit(benchmark::kMillisecond);
BENCHMARK(FrenchLibstemmer)->Unit(benchmark::kMillisecond);
#endif

} // namespace

// Defines main, so it must stand outside the unnamed namespace.
BENCHMARK_MAIN();
