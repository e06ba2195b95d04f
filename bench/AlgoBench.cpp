// The did-you-mean distance over a candidate list of 100,000 words, as the
// word-correction lexicon scores candidates, beside a plain Levenshtein
// distance (unit costs, no swaps, no compatibility table) written here as
// the baseline. Each iteration scores one misspelt word against every
// candidate with one distance object and keeps the closest.
//
// Run: build/bin/AlgoBench

#include <VorskAlgo/VorskDidYouMeanEditDistance.h>
#include <VorskAlgo/VorskRandom.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace {

constexpr std::size_t CANDIDATES = 100000;

// Letters weighted roughly as in English and French text, with a few
// accented ones, so that compatible replacements occur as they would.
const std::u16string LETTERS = u"eeeeeeeeeeeetttttttttaaaaaaaaoooooooiiiiiiinnnnnnnsssssshhhhhhrrrrrrdddd"
                               u"llllcccuuummwwffggyyppbbvkjxqz\u00E9\u00E8\u00E0\u00FC\u00F6\u00E4\u00F1";

std::vector<std::u16string> MakeCandidates()
{
    VorskAlgo::Random random(20240611);
    std::vector<std::u16string> words;
    words.reserve(CANDIDATES);
    for (std::size_t i = 0; i < CANDIDATES; ++i) {
        // 3 to 14 letters, most of them 5 to 9.
        const int length = 3 + random.Integer(0, 5) + random.Integer(0, 6);
        std::u16string word;
        for (int k = 0; k < length; ++k)
            word.push_back(LETTERS[random(static_cast<std::uint32_t>(LETTERS.size() - 1))]);
        words.push_back(std::move(word));
    }
    return words;
}

const std::vector<std::u16string>& WideCandidates()
{
    static const std::vector<std::u16string> words = MakeCandidates();
    return words;
}

// The same words as narrow Latin-1 bytes (the narrow form's input).
const std::vector<std::string>& NarrowCandidates()
{
    static const std::vector<std::string> words = [] {
        std::vector<std::string> narrow;
        narrow.reserve(CANDIDATES);
        for (const std::u16string& word : WideCandidates())
            narrow.emplace_back(word.begin(), word.end());
        return narrow;
    }();
    return words;
}

const std::u16string QUERIES[] = {u"recieve", u"definately", u"seperate", u"acommodate",
                                  u"occurence", u"neccessary", u"goverment", u"wierd"};

// The baseline: Levenshtein with unit costs over two rows.
class Levenshtein {
public:
    unsigned int Distance(const std::u16string& first, const std::u16string& second)
    {
        const std::size_t m = second.size();
        m_Previous.resize(m + 1);
        m_Current.resize(m + 1);
        for (std::size_t j = 0; j <= m; ++j)
            m_Previous[j] = static_cast<unsigned int>(j);
        for (std::size_t i = 1; i <= first.size(); ++i) {
            m_Current[0] = static_cast<unsigned int>(i);
            const char16_t a = first[i - 1];
            for (std::size_t j = 1; j <= m; ++j) {
                const unsigned int substitute = m_Previous[j - 1] + (a == second[j - 1] ? 0u : 1u);
                m_Current[j] = std::min({substitute, m_Previous[j] + 1, m_Current[j - 1] + 1});
            }
            std::swap(m_Previous, m_Current);
        }
        return m_Previous[m];
    }

private:
    std::vector<unsigned int> m_Previous;
    std::vector<unsigned int> m_Current;
};

template <class Words, class Query, class Scorer>
void ScanCandidates(benchmark::State& state, const Words& words, const Query& query, Scorer& scorer)
{
    for (auto _ : state) {
        unsigned int best = std::numeric_limits<unsigned int>::max();
        std::size_t bestIndex = 0;
        for (std::size_t i = 0; i < words.size(); ++i) {
            const unsigned int distance = scorer.GetEditDistance(query, words[i]);
            if (distance < best) {
                best = distance;
                bestIndex = i;
            }
        }
        benchmark::DoNotOptimize(best);
        benchmark::DoNotOptimize(bestIndex);
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * words.size()));
}

void BM_DidYouMeanWide(benchmark::State& state)
{
    VorskAlgo::DidYouMeanEditDistance distance;
    ScanCandidates(state, WideCandidates(), QUERIES[state.range(0)], distance);
}

void BM_DidYouMeanNarrow(benchmark::State& state)
{
    VorskAlgo::DidYouMeanEditDistance distance;
    const std::u16string& wide = QUERIES[state.range(0)];
    const std::string query(wide.begin(), wide.end());
    ScanCandidates(state, NarrowCandidates(), query, distance);
}

struct LevenshteinScorer {
    unsigned int GetEditDistance(const std::u16string& a, const std::u16string& b) { return levenshtein.Distance(a, b); }
    Levenshtein levenshtein;
};

void BM_LevenshteinBaseline(benchmark::State& state)
{
    LevenshteinScorer scorer;
    ScanCandidates(state, WideCandidates(), QUERIES[state.range(0)], scorer);
}

constexpr int QUERY_COUNT = static_cast<int>(std::size(QUERIES));

} // namespace

BENCHMARK(BM_DidYouMeanWide)->DenseRange(0, QUERY_COUNT - 1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DidYouMeanNarrow)->DenseRange(0, QUERY_COUNT - 1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LevenshteinBaseline)->DenseRange(0, QUERY_COUNT - 1)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
