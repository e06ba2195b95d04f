// The two sentence scoring models: naive Bayes over binned features, with
// the system's fixed factors (the summarizer's class priors are folded into
// its start factors).

#include <VorskLanguage/VorskSummarizerMemory.h>

#include <array>
#include <cstddef>
#include <iterator>

namespace VorskLanguage::Quorin {

namespace SentenceScoringDetail {

// One table row: how strongly a feature value speaks for keeping the sentence and for rejecting
// it. Only the quotient of the two moves the final score, so {0.05, 0.2} weighs the same as {0.1,
// 0.4}.
struct Factors {
    double keep;
    double reject;
};

// The row of an integer count: rows[k] holds counts from lowers[k] on.
template <std::size_t N>
Factors ByCount(std::uint32_t value, const std::array<std::uint32_t, N>& lowers, const std::array<Factors, N>& rows)
{
    // Bounds must rise from 0, so that the last match is the tightest one and row 0 covers the
    // smallest counts. With WORD_LOWERS, 15 words pass 0, 7 and 14 and land in row 2.
    std::size_t row = 0;
    for (std::size_t k = 0; k < N; ++k)
        if (value >= lowers[k])
            row = k;
    return rows[row];
}

// The row of a ratio: the greatest lower bound not above the value.
template <std::size_t N>
Factors ByRatio(double value, const std::array<double, N>& lowers, const std::array<Factors, N>& rows)
{
    // Row 0 is also the fallback for a value under the first bound. With PROSE_LOWERS, a ratio of
    // 0.1 passes 0.078571 but not 0.104762 and lands in row 3.
    std::size_t row = 0;
    for (std::size_t k = 0; k < N; ++k)
        if (value >= lowers[k])
            row = k;
    return rows[row];
}

// Holds the running products of both classes. They are turned into a share only at the end, so the
// order of the Apply calls does not matter beyond rounding.
struct Score {
    double keep;
    double reject;
    void Apply(const Factors& factors)
    {
        keep *= factors.keep;
        reject *= factors.reject;
    }
    // Gives the keep share between 0 and 1: products of 0.02 and 0.06 yield 0.25. The table
    // entries are all above zero, which keeps the divisor positive.
    double Value() const { return keep / (keep + reject); }
};

// Indexed through StartRow, so the row order must follow the SentenceStarter values. The last row
// is the fallback and holds the bare class priors, which sum to 1; the other rows have them
// multiplied in.
constexpr std::array<Factors, 7> SUMMARIZER_START = {{{0.005958654120, 0.04135837786},
                                                       {0.2500206280, 0.6044250039},
                                                       {0.007488798468, 0.03701040460},
                                                       {0.001683967469, 0.03442752768},
                                                       {0.0006395849612, 0.01546486307},
                                                       {0.00004857698157, 0.001473612872},
                                                       {0.26584021, 0.73415979}}};
// No class priors are folded in here, so the fallback row {1, 1} is neutral. In the second row,
// 0.94049214 times the keep prior 0.26584021 gives the summarizer's 0.250020628.
constexpr std::array<Factors, 7> ESSENCE_START = {{{0.02241442, 0.0563343},
                                                    {0.94049214, 0.82328808},
                                                    {0.0281703, 0.05041192},
                                                    {0.01, 0.04689378},
                                                    {0.0075, 0.02106471},
                                                    {0.001, 0.00200721},
                                                    {1, 1}}};

// Shared by both models: bins of seven words, with the last one open, so 28 words and 200 words
// score alike.
constexpr std::array<std::uint32_t, 5> WORD_LOWERS = {0, 7, 14, 21, 28};
constexpr std::array<Factors, 5> SUMMARIZER_WORDS = {
    {{0.01190802, 0.20055806}, {0.11219735, 0.18962855}, {0.26922491, 0.19946621}, {0.26289021, 0.17364787},
     {0.3437795, 0.23669931}}};
// Differs from SUMMARIZER_WORDS only in the first row. A sentence under seven words has a
// keep-to-reject quotient of about 0.25 here against 0.06 there, so short sentences are punished
// less.
constexpr std::array<Factors, 5> ESSENCE_WORDS = {
    {{0.05, 0.20055806}, {0.11219735, 0.18962855}, {0.26922491, 0.19946621}, {0.26289021, 0.17364787},
     {0.3437795, 0.23669931}}};

// Zero clauses and one clause share the first row, so a sentence missing from the clause map
// scores like a single-clause one.
constexpr std::array<std::uint32_t, 3> CLAUSE_LOWERS = {0, 2, 3};
constexpr std::array<Factors, 3> SUMMARIZER_CLAUSES = {
    {{0.40303962, 0.52296239}, {0.36036914, 0.29728686}, {0.23659123, 0.17975074}}};

// Each bracket or quote token counts singly, so two bracketed remarks make four and stay in the
// first row. The fifth token drops the quotient from about 1.03 to 0.29.
constexpr std::array<std::uint32_t, 8> SUMMARIZER_BRACKET_LOWERS = {0, 5, 9, 13, 17, 21, 26, 30};
constexpr std::array<Factors, 8> SUMMARIZER_BRACKETS = {{{0.98791035, 0.95493797},
                                                          {0.01081065, 0.03725393},
                                                          {0.00085267, 0.0043121},
                                                          {0.00030453, 0.00127929},
                                                          {0.00003045, 0.00079404},
                                                          {0.00003045, 0.00045216},
                                                          {0.00003045, 0.00018748},
                                                          {0.00003045, 0.00078302}}};
// Repeats the summarizer's first four rows, with the last one open: 13 or more brackets all score
// alike.
constexpr std::array<std::uint32_t, 4> ESSENCE_BRACKET_LOWERS = {0, 5, 9, 13};
constexpr std::array<Factors, 4> ESSENCE_BRACKETS = {
    {{0.98791035, 0.95493797}, {0.01081065, 0.03725393}, {0.00085267, 0.0043121}, {0.00030453, 0.00127929}}};

// Up to two punctuation tokens are slightly in favour; from three on the quotient falls to about
// 0.38.
constexpr std::array<std::uint32_t, 2> PUNCT_LOWERS = {0, 3};
constexpr std::array<Factors, 2> SUMMARIZER_PUNCT = {{{0.85023757, 0.8040124}, {0.14976243, 0.3959876}}};

constexpr std::array<double, 18> PROSE_LOWERS = {0,        0.02619,  0.052381, 0.078571, 0.104762, 0.130952,
                                                 0.157143, 0.183333, 0.209524, 0.235714, 0.261905, 0.288095,
                                                 0.314286, 0.340476, 0.366667, 0.392857, 0.419048, 0.445238};
constexpr std::array<Factors, 18> SUMMARIZER_PROSE = {
    {{0.00447516, 0.06750841}, {0.0746773, 0.03842973}, {0.14591452, 0.09234162}, {0.15602168, 0.10246458},
     {0.1699038, 0.11117605},  {0.13577691, 0.11306942}, {0.12073794, 0.1189232},  {0.07884803, 0.137094889},
     {0.05044447, 0.22863153}, {0.0239284, 0.25930253},  {0.01622625, 0.3310299},  {0.01120312, 0.372524122},
     {0.00514491, 0.4522942},  {0.00222236, 0.57083972}, {0.00261812, 0.64159122}, {0.00082197, 0.681226223},
     {0.00051754, 0.77797265}, {0.00051754, 0.959646}}};
// Same as SUMMARIZER_PROSE below a ratio of 0.209524. From there on the quotients are higher, so
// sentences heavy in punctuation lose less.
constexpr std::array<Factors, 18> ESSENCE_PROSE = {
    {{0.00447516, 0.06750841}, {0.0746773, 0.03842973}, {0.14591452, 0.09234162}, {0.15602168, 0.10246458},
     {0.1699038, 0.11117605},  {0.13577691, 0.11306942}, {0.12073794, 0.1189232},  {0.07884803, 0.137094889},
     {0.05044447, 0.17863153}, {0.0439284, 0.21930253},  {0.03622625, 0.2510299},  {0.02520312, 0.342524122},
     {0.01514491, 0.4322942},  {0.00522236, 0.53083972}, {0.00461812, 0.58159122}, {0.00382197, 0.681226223},
     {0.00251754, 0.75997265}, {0.00151754, 0.889646}}};

constexpr std::array<double, 30> CAPITAL_LOWERS = {
    0,        0.028571, 0.057143, 0.085714, 0.114286, 0.142857, 0.171429, 0.2,      0.228571, 0.257143,
    0.285714, 0.314286, 0.342857, 0.371429, 0.4,      0.428571, 0.457143, 0.485714, 0.514286, 0.542857,
    0.571429, 0.6,      0.628571, 0.657143, 0.685714, 0.714286, 0.742857, 0.771429, 0.8,      0.828571};
// Favours a few capitals over none: one capital in 20 words gives 0.05, row 1 and a quotient of
// about 1.3, while no capital at all gives about 0.27.
constexpr std::array<Factors, 30> SUMMARIZER_CAPITALS = {
    {{0.02617164, 0.09715867}, {0.1730067, 0.13357663},  {0.16457699, 0.13067687}, {0.13274498, 0.14281553},
     {0.12245892, 0.12354256}, {0.06758977, 0.08435715}, {0.05258673, 0.07359571}, {0.06195983, 0.07547041},
     {0.04269629, 0.13597693}, {0.0399574, 0.26597693},  {0.02364577, 0.26597693}, {0.02154595, 0.26597693},
     {0.01841144, 0.26597693}, {0.01265977, 0.26597693}, {0.01369446, 0.26597693}, {0.00699939, 0.26597693},
     {0.00505173, 0.38126994}, {0.00359099, 0.38126994}, {0.00176506, 0.38126994}, {0.00152161, 0.38126994},
     {0.0008521, 0.38126994},  {0.00106512, 0.38126994}, {0.00033475, 0.38126994}, {0.00082167, 0.38126994},
     {0.00033475, 0.38126994}, {0.00030432, 0.38126994}, {0.00003043, 0.38126994}, {0.00100426, 0.38126994},
     {0.00018259, 0.38126994}, {0.00243457, 0.38126994}}};
// The text-essence model stops at the row from 0.485714.
constexpr std::size_t ESSENCE_CAPITAL_ROWS = 18;

// Cuts a bounds table to its first M entries, which leaves the last kept bin open upwards. M must
// not exceed N, and the rows must be cut to the same length.
template <std::size_t N, std::size_t M>
std::array<double, M> FirstBounds(const std::array<double, N>& bounds)
{
    std::array<double, M> first{};
    std::copy(bounds.begin(), bounds.begin() + M, first.begin());
    return first;
}

template <std::size_t N, std::size_t M>
std::array<Factors, M> FirstRows(const std::array<Factors, N>& rows)
{
    std::array<Factors, M> first{};
    std::copy(rows.begin(), rows.begin() + M, first.begin());
    return first;
}

// Maps the starter to a table row. Values above SENTENCE_START_LIST_MARK go to row 6, which keeps
// the index inside the seven rows.
std::size_t StartRow(Summary::SentenceStarter start)
{
    return start <= Summary::SENTENCE_START_LIST_MARK ? start : 6;
}

} // namespace SentenceScoringDetail

// Multiplies one pair per feature and returns the keep share. An absent feature carries weight
// too: each yes-or-no feature has a pair for both answers, and the two keep values sum to 1, as do
// the two reject values.
double Summary::SummarizerMemory::CalculateScore(const Summary::SentenceParams& params)
{
    using namespace SentenceScoringDetail;
    const Factors start = SUMMARIZER_START[StartRow(params.SentenceStart())];
    Score score{start.keep, start.reject};
    score.Apply(ByCount(params.WordCount(), WORD_LOWERS, SUMMARIZER_WORDS));
    score.Apply(ByCount(params.ClauseCount(), CLAUSE_LOWERS, SUMMARIZER_CLAUSES));
    score.Apply(ByCount(params.BracketCount(), SUMMARIZER_BRACKET_LOWERS, SUMMARIZER_BRACKETS));
    score.Apply(ByCount(params.PunctCount(), PUNCT_LOWERS, SUMMARIZER_PUNCT));
    score.Apply(ByRatio(params.ProseRatio(), PROSE_LOWERS, SUMMARIZER_PROSE));
    score.Apply(ByRatio(params.CapitalRatio(), CAPITAL_LOWERS, SUMMARIZER_CAPITALS));
    score.Apply(params.HasFinalPunct() ? Factors{0.98221248, 0.84786421} : Factors{0.01778752, 0.15213579});
    score.Apply(params.HasEmailUrlCopyright() ? Factors{0.00033504, 0.00198524} : Factors{0.99966496, 0.99801476});
    score.Apply(params.HasArithmetic() ? Factors{0.0736172, 0.08249788} : Factors{0.9263828, 0.91750212});
    // A missing verb costs much more than a present one gains: the quotient is about 0.17 without
    // and 1.25 with.
    score.Apply(params.HasVerb() ? Factors{0.96214059, 0.77104633} : Factors{0.03785941, 0.22895367});
    return score.Value();
}

// The lighter model behind TextEssenceScores. Clause count, punctuation count and arithmetic play
// no part, so changing how those are gathered moves only the summarizer's score.
double Summary::CalculateScoreTextEssence(const SentenceParams& params)
{
    using namespace SentenceScoringDetail;
    // Bounds and rows are cut once, on the first call. Both must use ESSENCE_CAPITAL_ROWS so that
    // the row index fits both arrays; a ratio of 0.7 then lands in the last kept row.
    static const auto capitalLowers = FirstBounds<30, ESSENCE_CAPITAL_ROWS>(CAPITAL_LOWERS);
    static const auto capitalRows = FirstRows<30, ESSENCE_CAPITAL_ROWS>(SUMMARIZER_CAPITALS);
    const Factors start = ESSENCE_START[StartRow(params.SentenceStart())];
    Score score{start.keep, start.reject};
    score.Apply(ByCount(params.WordCount(), WORD_LOWERS, ESSENCE_WORDS));
    score.Apply(ByCount(params.BracketCount(), ESSENCE_BRACKET_LOWERS, ESSENCE_BRACKETS));
    score.Apply(ByRatio(params.ProseRatio(), PROSE_LOWERS, ESSENCE_PROSE));
    score.Apply(ByRatio(params.CapitalRatio(), capitalLowers, capitalRows));
    if (!params.HasFinalPunct())
        score.Apply({0.05, 0.15213579});
    if (params.HasEmailUrlCopyright())
        score.Apply({0.00033504, 0.00198524});
    score.Apply(params.HasVerb() ? Factors{0.96214059, 0.77104633} : Factors{0.03785941, 0.22895367});
    return score.Value();
}

} // namespace VorskLanguage::Quorin
