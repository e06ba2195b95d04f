/*
 * Turns the corpus into the bytes of the charset and language models and measures them on the
 * held-out pages. Both builders count n-grams per class into a Tally and hand it to SelectAndWrite
 * with their own rank and weigh functions; it picks the rows and WriteBlob lays them out.
 * ReportHeldOut loads the finished bytes through the detection library's ClassData and classifies
 * with that library's scoring functions. The position of a class in its ModelShape is its index
 * throughout: in counts, totals, frequencies, weights and verdicts.
 */
#include "TrainerModels.h"

#include "VorskClassData.h"

#include <VorskBase/VorskByteStreamBuf.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <iconv.h>
#include <iomanip>
#include <map>
#include <stdexcept>
#include <unordered_map>

namespace DetectionTrainer {

namespace {

// The language model uses all eight slots, so a ninth class needs a larger value here. The charset
// model uses five and leaves the others at zero.
constexpr unsigned MAX_CLASSES = 8;
using Counts = std::array<std::uint64_t, MAX_CLASSES>;

struct ModelClass {
    std::int32_t value;
    const char* name;
};

// A row whose weights the format's documentation gives.
struct FixedRow {
    std::vector<std::uint8_t> ngram;
    std::vector<int> weights;
};

// rows is the exact number of rows in the written model, fixed ones included. The order of classes
// gives the order of weights in each row.
struct ModelShape {
    const char* name;
    std::vector<ModelClass> classes;
    unsigned k;
    std::uint32_t rows;
    std::vector<FixedRow> fixedRows;
};

// Four of the 12599 rows are fixed, so the corpus has to supply 12595 more. Fixed weights are
// written as they stand, so a change to the list of classes means changing each fixed row as well.
const ModelShape CHARSET_SHAPE = {
    "CHAR",
    {{1252, "cp1252"}, {850, "cp850"}, {-1, "other"}, {1201, "ucs2le"}, {65001, "utf8"}},
    2,
    12599,
    {{{0x20, 0xA3}, {63, 30, 5, 0, 0}},
     {{0xA3, 0x33}, {100, 0, 0, 0, 0}},
     {{0xA0, 0x73}, {1, 95, 0, 0, 3}},
     {{0xA0, 0x20}, {32, 24, 0, 0, 42}}},
};

// The names must match the languageClass values in PackageSources, backslash included, because
// ClassIndex compares them in full.
const ModelShape LANGUAGE_SHAPE = {
    "LANG",
    {{10, "dutch"},
     {1, "english"},
     {2, "french"},
     {4, "german"},
     {7, "italian"},
     {-1, "other\\"},
     {8, "portuguese"},
     {5, "spanish"}},
    3,
    11909,
    {{{'t', ' ', 'b'}, {42, 26, 10, 8, 0, 10, 0, 0}},
     {{'u', 'x', ' '}, {11, 0, 87, 0, 0, 0, 0, 0}},
     {{' ', 0xC3, 0xA9}, {-50, -50, 44, -50, 0, 0, 41, 11}}},
};

constexpr std::uint8_t MIN_MATCHED = 5;
constexpr float MIN_COVERAGE = 0.005f;
constexpr std::int8_t MARGIN = 10;
// An n-gram seen fewer times over all classes is noise.
constexpr std::uint64_t MIN_SUPPORT = 3;
// A language whose relative frequency of a non-ASCII n-gram is at most
// this share of the highest one gets the weight against it.
constexpr double AGAINST_SHARE = 0.02;
// Lies outside the 0 to 100 that Percentages gives, and has to fit the signed byte a weight is
// written as.
constexpr int WEIGHT_AGAINST = -50;
// The share of compressed bytes in the charset model's "other" class.
constexpr std::size_t MAX_COMPRESSED_BYTES = 512 * 1024;

// N-gram counts per class, and the windows each class's frequencies are
// relative to.
struct Tally {
    std::unordered_map<std::uint32_t, Counts> counts;
    // The braces set the totals to zero; without them the array would start with undefined values.
    // New entries of the map start at zero by themselves.
    Counts totals{};
};

// Counts the windows of K bytes; with `specialOnly`, only the windows that
// hold a special byte, which are then also the class's total.
void CountNGrams(Tally& tally, unsigned classIndex, const std::string& bytes, unsigned k, bool specialOnly)
{
    const auto* data = reinterpret_cast<const std::uint8_t*>(bytes.data());
    // Adding k on the left avoids the unsigned wrap that size() - k would have. Text shorter than
    // k has no window.
    for (std::size_t i = 0; i + k <= bytes.size(); ++i) {
        std::uint32_t packed = 0;
        bool special = false;
        for (unsigned j = 0; j < k; ++j) {
            // The first byte goes into the lowest bits: 0x20 0xA3 becomes 0xA320. Pack and the row
            // output in WriteBlob rely on the same layout.
            packed |= static_cast<std::uint32_t>(data[i + j]) << (8 * j);
            special = special || VorskDetectionImpl::IsSpecialByte(data[i + j]);
        }
        if (specialOnly && !special)
            continue;
        // Counted after the skip, so frequencies are relative to the windows that were counted and
        // not to the length of the text.
        ++tally.totals[classIndex];
        ++tally.counts[packed][classIndex];
    }
}

// Packs a fixed row's bytes as CountNGrams does; with another layout SelectAndWrite would not
// recognise the same n-gram in the tally and could write it twice.
std::uint32_t Pack(const std::vector<std::uint8_t>& ngram)
{
    std::uint32_t packed = 0;
    for (std::size_t j = 0; j < ngram.size(); ++j)
        packed |= static_cast<std::uint32_t>(ngram[j]) << (8 * j);
    return packed;
}

// The n-gram's bytes in order, for sorting the rows.
std::uint32_t ByteOrder(std::uint32_t packed, unsigned k)
{
    // Puts the first byte on top, so 0xA320 becomes 0x20A3. Comparing packed values directly would
    // sort by the last byte first.
    std::uint32_t key = 0;
    for (unsigned j = 0; j < k; ++j)
        key = key << 8 | ((packed >> (8 * j)) & 0xFF);
    return key;
}

// Percentages adding up to exactly 100: floors, then the largest
// remainders (earlier classes first among equals) get one more.
std::vector<int> Percentages(const std::vector<double>& shares)
{
    // Shares of 0.625, 0.25 and 0.125 give floors of 62, 25 and 12, which add up to 99. The first
    // and third have equal remainders of 0.5, so the earlier one gets the missing point: 63, 25,
    // 12.
    std::vector<int> weights(shares.size());
    std::vector<std::pair<double, std::size_t>> remainders;
    int sum = 0;
    for (std::size_t c = 0; c < shares.size(); ++c) {
        const double scaled = shares[c] * 100.0;
        weights[c] = static_cast<int>(std::floor(scaled));
        sum += weights[c];
        remainders.emplace_back(scaled - weights[c], c);
    }
    // The sort has to be stable, as that is what keeps classes with equal remainders in class
    // order.
    std::stable_sort(remainders.begin(), remainders.end(),
                     [](const auto& a, const auto& b) { return a.first > b.first; });
    for (std::size_t i = 0; sum < 100 && i < remainders.size(); ++i, ++sum)
        ++weights[remainders[i].second];
    return weights;
}

void PutByte(std::string& blob, std::uint8_t value)
{
    blob.push_back(static_cast<char>(value));
}

// Writes the lowest byte first whatever the machine's own byte order: 12599 becomes 0x37 0x31 0x00
// 0x00.
void PutUInt32(std::string& blob, std::uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        PutByte(blob, static_cast<std::uint8_t>(value >> (8 * i)));
}

// One length byte and then the characters, with no terminator, so a name can have at most 255
// bytes.
void PutName(std::string& blob, const std::string& name)
{
    PutByte(blob, static_cast<std::uint8_t>(name.size()));
    blob += name;
}

struct Row {
    std::uint32_t packed;
    std::vector<int> weights;
};

std::string WriteBlob(const ModelShape& shape, std::vector<Row> rows)
{
    // The header states shape.rows, so the number of rows must match it exactly. A corpus with too
    // few n-grams ends here instead of giving a shorter model.
    if (rows.size() != shape.rows)
        throw std::runtime_error(std::string("model ") + shape.name + ": not enough n-grams in the corpus");
    // Rows arrive in order of rank; sorting them by n-gram makes the bytes depend only on which
    // rows were chosen.
    std::sort(rows.begin(), rows.end(),
              [&](const Row& a, const Row& b) { return ByteOrder(a.packed, shape.k) < ByteOrder(b.packed, shape.k); });
    std::string blob;
    PutName(blob, shape.name);
    PutByte(blob, VorskDetectionImpl::ClassData::VERSION);
    PutByte(blob, static_cast<std::uint8_t>(shape.classes.size()));
    for (const ModelClass& modelClass : shape.classes) {
        PutUInt32(blob, static_cast<std::uint32_t>(modelClass.value));
        PutName(blob, modelClass.name);
    }
    PutByte(blob, static_cast<std::uint8_t>(shape.k));
    PutByte(blob, 0);
    PutUInt32(blob, shape.rows);
    for (const Row& row : rows) {
        for (unsigned j = 0; j < shape.k; ++j)
            PutByte(blob, static_cast<std::uint8_t>(row.packed >> (8 * j)));
        // Going through int8_t keeps a negative weight in two's complement: -50 is written as
        // 0xCE.
        for (int weight : row.weights)
            PutByte(blob, static_cast<std::uint8_t>(static_cast<std::int8_t>(weight)));
    }
    PutByte(blob, MIN_MATCHED);
    // Writes the bits of the float, so the exact value survives, with no rounding through text.
    PutUInt32(blob, std::bit_cast<std::uint32_t>(MIN_COVERAGE));
    for (std::size_t c = 0; c < shape.classes.size(); ++c)
        PutByte(blob, static_cast<std::uint8_t>(MARGIN));
    PutByte(blob, 0);
    return blob;
}

// Picks the model's rows: the fixed ones, then the candidates of highest
// rank; `weigh` gives a candidate's weights.
template <class Rank, class Weigh>
std::string SelectAndWrite(const ModelShape& shape, const Tally& tally, Rank rank, Weigh weigh)
{
    const std::size_t classCount = shape.classes.size();
    std::vector<Row> rows;
    std::vector<std::uint32_t> fixed;
    for (const FixedRow& row : shape.fixedRows) {
        // Fixed rows go in first, so they are part of the model whatever their rank or count in
        // the corpus.
        rows.push_back({Pack(row.ngram), row.weights});
        fixed.push_back(rows.back().packed);
    }
    std::vector<std::pair<double, std::uint32_t>> ranked;
    // The map's iteration order is unspecified. The sort below, with its tie-break, is what makes
    // the choice repeatable.
    for (const auto& [packed, counts] : tally.counts) {
        std::uint64_t support = 0;
        for (std::size_t c = 0; c < classCount; ++c)
            support += counts[c];
        // A fixed n-gram is left out of the candidates, as it would otherwise get a second row.
        if (support < MIN_SUPPORT || std::find(fixed.begin(), fixed.end(), packed) != fixed.end())
            continue;
        std::vector<double> frequencies(classCount);
        // Dividing by the class total makes classes with much and little text comparable: 30 of
        // 10000 windows and 3 of 1000 both give 0.003. A class without windows gets 0 instead of a
        // division by zero.
        for (std::size_t c = 0; c < classCount; ++c)
            frequencies[c] = tally.totals[c] == 0 ? 0.0 : static_cast<double>(counts[c]) / static_cast<double>(tally.totals[c]);
        ranked.emplace_back(rank(packed, frequencies), packed);
    }
    // Highest rank first; equal ranks in n-gram order.
    std::sort(ranked.begin(), ranked.end(), [&](const auto& a, const auto& b) {
        return a.first != b.first ? a.first > b.first : ByteOrder(a.second, shape.k) < ByteOrder(b.second, shape.k);
    });
    // Stops at the wanted number of rows. If the candidates run out first, WriteBlob throws.
    for (std::size_t i = 0; i < ranked.size() && rows.size() < shape.rows; ++i) {
        const std::uint32_t packed = ranked[i].second;
        const Counts& counts = tally.counts.at(packed);
        std::vector<double> frequencies(classCount);
        for (std::size_t c = 0; c < classCount; ++c)
            frequencies[c] = tally.totals[c] == 0 ? 0.0 : static_cast<double>(counts[c]) / static_cast<double>(tally.totals[c]);
        rows.push_back({packed, weigh(packed, frequencies)});
    }
    return WriteBlob(shape, std::move(rows));
}

// Scales the frequencies to add up to one: 0.003 and 0.001 become 0.75 and 0.25. If all are zero,
// the shares stay zero.
std::vector<double> Shares(const std::vector<double>& frequencies)
{
    double sum = 0;
    for (double frequency : frequencies)
        sum += frequency;
    std::vector<double> shares(frequencies.size(), 0.0);
    if (sum > 0)
        for (std::size_t c = 0; c < frequencies.size(); ++c)
            shares[c] = frequencies[c] / sum;
    return shares;
}

std::size_t ClassIndex(const ModelShape& shape, const std::string& name)
{
    for (std::size_t c = 0; c < shape.classes.size(); ++c)
        if (name == shape.classes[c].name)
            return c;
    throw std::runtime_error("no class " + name + " in model " + shape.name);
}

const PackageSource& SourceOf(const std::string& package)
{
    for (const PackageSource& source : PackageSources())
        if (package == source.package)
            return source;
    throw std::runtime_error("unknown package " + package);
}

// The texts of a page for each charset-model class, re-encoded.
std::vector<std::pair<std::size_t, std::string>> CharsetSamples(const Page& page)
{
    const PackageSource& source = SourceOf(page.package);
    std::vector<std::pair<std::size_t, std::string>> samples;
    // The same text teaches both Western charsets, so the two classes differ only in how it is
    // encoded. With //TRANSLIT, iconv puts in a similar character where the charset lacks one.
    if (source.western) {
        samples.emplace_back(ClassIndex(CHARSET_SHAPE, "cp1252"), Reencode(page.text, "CP1252//TRANSLIT"));
        samples.emplace_back(ClassIndex(CHARSET_SHAPE, "cp850"), Reencode(page.text, "CP850//TRANSLIT"));
    }
    // With the byte order named in the charset, iconv writes no byte order mark, so none gets into
    // the counts.
    samples.emplace_back(ClassIndex(CHARSET_SHAPE, "ucs2le"), Reencode(page.text, "UTF-16LE"));
    samples.emplace_back(ClassIndex(CHARSET_SHAPE, "utf8"), page.text);
    // One page can give several samples of the "other" class: a Russian page gives one in CP1251
    // and one in KOI8-R. A page without a matching charset gives none.
    for (const PackageSource::LegacyCharset& legacy : source.legacyCharsets)
        if (page.path.find(legacy.pathPart) != std::string::npos)
            samples.emplace_back(ClassIndex(CHARSET_SHAPE, "other"), Reencode(page.text, std::string(legacy.charset) + "//TRANSLIT"));
    return samples;
}

bool HasNonAscii(const std::string& text)
{
    return std::any_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) > 0x7F; });
}

// Looking for spaces alone is enough here, since page text has its line breaks and runs of blanks
// already made one blank. A word is counted where it begins.
std::size_t WordCount(const std::string& text)
{
    std::size_t words = 0;
    bool inWord = false;
    for (char c : text) {
        const bool blank = c == ' ';
        words += !blank && !inWord;
        inWord = !blank;
    }
    return words;
}

struct Verdict {
    // An index into the model's classes, set even when the verdict is not sure; callers decide
    // whether an unsure one counts.
    int best = -1;
    bool sure = false;
};

Verdict Classify(const VorskDetectionImpl::ClassData& model, const std::string& bytes)
{
    VorskDetectionImpl::NGramReader reader(reinterpret_cast<const std::uint8_t*>(bytes.data()),
                                           static_cast<std::uint32_t>(std::min<std::size_t>(bytes.size(), 0xFFFFFFFF)),
                                           model.K());
    VorskDetectionImpl::NGramCounts counts;
    std::vector<float> scores;
    VorskDetectionImpl::ScoreNGrams(counts, model, reader, scores);
    Verdict verdict;
    int second = -1;
    VorskDetectionImpl::BestTwo(scores, verdict.best, second);
    // To be sure, a verdict needs enough matched n-grams, enough coverage of the text, a best
    // score above almost nothing and a clear distance to the second class. One failed test makes
    // it unsure but leaves best as it is.
    verdict.sure = counts.matched >= model.MinMatched() && !VorskDetectionImpl::HasLowCoverage(model, counts) &&
                   scores[verdict.best] > 0.00001f && VorskDetectionImpl::StandsApart(model, scores, verdict.best, second);
    return verdict;
}

struct Tallies {
    std::size_t pages = 0;
    std::size_t right = 0;
    std::size_t unsure = 0;
};

void PrintTallies(const std::map<std::string, Tallies>& tallies, std::ostream& out)
{
    for (const auto& [name, tally] : tallies)
        out << "  " << std::left << std::setw(24) << name << std::right << std::setw(5) << tally.pages << " pages, "
            << std::setw(5) << std::fixed << std::setprecision(1)
            << (tally.pages == 0 ? 0.0 : 100.0 * static_cast<double>(tally.right) / static_cast<double>(tally.pages))
            << "% right, " << tally.unsure << " unsure\n";
}

} // namespace

std::string Reencode(const std::string& utf8, const std::string& charset)
{
    iconv_t converter = iconv_open(charset.c_str(), "UTF-8");
    if (converter == reinterpret_cast<iconv_t>(-1))
        throw std::runtime_error("iconv cannot convert to " + charset);
    std::string out;
    // iconv takes a non-const pointer but does not write to the input.
    char* in = const_cast<char*>(utf8.data());
    std::size_t inLeft = utf8.size();
    char chunk[16384];
    while (inLeft > 0) {
        char* target = chunk;
        std::size_t targetLeft = sizeof chunk;
        const std::size_t result = iconv(converter, &in, &inLeft, &target, &targetLeft);
        // The output is kept before the error is looked at: what was converted ahead of the
        // stopping point is valid. E2BIG only means the chunk is full, and the next round
        // continues where this one stopped.
        out.append(chunk, sizeof chunk - targetLeft);
        if (result == static_cast<std::size_t>(-1) && errno != E2BIG) {
            // A character the charset cannot hold even transliterated, or a
            // cut sequence: skip it.
            do {
                // Steps over the lead byte and its continuation bytes, so conversion resumes at a
                // character boundary; a three-byte character is skipped as a whole. Since at least
                // one byte goes each time, the outer loop cannot hang on bad input.
                ++in;
                --inLeft;
            } while (inLeft > 0 && (static_cast<unsigned char>(*in) & 0xC0) == 0x80);
        }
    }
    iconv_close(converter);
    return out;
}

std::string BuildCharsetModel(const Corpus& corpus)
{
    Tally tally;
    const std::size_t other = ClassIndex(CHARSET_SHAPE, "other");
    std::size_t compressed = 0;
    for (const Page& page : corpus.training) {
        // Only windows holding a special byte are counted, so plain stretches affect neither the
        // counts nor the totals.
        for (const auto& [classIndex, sample] : CharsetSamples(page))
            CountNGrams(tally, static_cast<unsigned>(classIndex), sample, CHARSET_SHAPE.k, true);
        if (compressed < MAX_COMPRESSED_BYTES) {
            // The page that reaches the limit is cut to what is left: after 500 KiB, a page of 20
            // KiB adds only its first 12 KiB.
            const std::string part = page.compressed.substr(0, MAX_COMPRESSED_BYTES - compressed);
            CountNGrams(tally, static_cast<unsigned>(other), part, CHARSET_SHAPE.k, true);
            compressed += part.size();
        }
    }
    // Ranks by how common an n-gram is over all classes together, each class weighing the same
    // however much text it has. How well it tells classes apart shows only in its weights.
    auto rank = [](std::uint32_t, const std::vector<double>& frequencies) {
        double sum = 0;
        for (double frequency : frequencies)
            sum += frequency;
        return sum;
    };
    auto weigh = [](std::uint32_t, const std::vector<double>& frequencies) { return Percentages(Shares(frequencies)); };
    return SelectAndWrite(CHARSET_SHAPE, tally, rank, weigh);
}

std::string BuildLanguageModel(const Corpus& corpus)
{
    Tally tally;
    for (const Page& page : corpus.training)
        CountNGrams(tally, static_cast<unsigned>(ClassIndex(LANGUAGE_SHAPE, SourceOf(page.package).languageClass)),
                    page.text, LANGUAGE_SHAPE.k, false);
    const std::size_t classCount = LANGUAGE_SHAPE.classes.size();
    const std::size_t other = ClassIndex(LANGUAGE_SHAPE, "other\\");
    // Scales the overall frequency by how far the leading class stands above an even split. With
    // eight classes an even split is 0.125: an n-gram spread evenly ranks 0, one with a top share
    // of 0.5625 keeps half its frequency and one found in a single class keeps all of it.
    auto rank = [classCount](std::uint32_t, const std::vector<double>& frequencies) {
        const std::vector<double> shares = Shares(frequencies);
        double sum = 0;
        for (double frequency : frequencies)
            sum += frequency;
        const double top = *std::max_element(shares.begin(), shares.end());
        const double even = 1.0 / static_cast<double>(classCount);
        return sum * (top - even) / (1.0 - even);
    };
    auto weigh = [other](std::uint32_t packed, const std::vector<double>& frequencies) {
        // The percentages come first and some are then overwritten, so a row with weights against
        // languages need not add up to 100.
        std::vector<int> weights = Percentages(Shares(frequencies));
        bool nonAscii = false;
        for (unsigned j = 0; j < LANGUAGE_SHAPE.k; ++j)
            nonAscii = nonAscii || ((packed >> (8 * j)) & 0xFF) > 0x7F;
        if (nonAscii) {
            const double top = *std::max_element(frequencies.begin(), frequencies.end());
            // With a highest frequency of 0.01, a language at 0.0002 or less gets -50, also when
            // it never had the n-gram. The "other" class keeps its percentage.
            for (std::size_t c = 0; c < frequencies.size(); ++c)
                if (c != other && frequencies[c] <= AGAINST_SHARE * top)
                    weights[c] = WEIGHT_AGAINST;
        }
        return weights;
    };
    return SelectAndWrite(LANGUAGE_SHAPE, tally, rank, weigh);
}

void ReportHeldOut(const Corpus& corpus, const std::string& charsetBlob, const std::string& languageBlob,
                   std::ostream& out)
{
    VorskDetectionImpl::ClassData charsetModel(CHARSET_SHAPE.name);
    VorskDetectionImpl::ClassData languageModel(LANGUAGE_SHAPE.name);
    Vorsk::ByteStreamBuf charsetBytes(charsetBlob);
    Vorsk::ByteStreamBuf languageBytes(languageBlob);
    // Loading the bytes just built also proves that the detection library can read them.
    if (!charsetModel.Load(charsetBytes) || !languageModel.Load(languageBytes))
        throw std::runtime_error("a written model does not load");

    std::map<std::string, Tallies> languages;
    std::map<std::string, Tallies> charsets;
    for (const Page& page : corpus.heldOut) {
        if (WordCount(page.text) >= 200) {
            const std::string expected = SourceOf(page.package).languageClass;
            const Verdict verdict = Classify(languageModel, page.text);
            Tallies& tally = languages[expected];
            ++tally.pages;
            // An unsure verdict is not right even if its best class is the expected one, so it is
            // listed as missed too, marked "(unsure)".
            const bool right = verdict.sure && languageModel.ClassName(static_cast<unsigned>(verdict.best)) == expected;
            tally.right += right;
            tally.unsure += !verdict.sure;
            if (!right)
                out << "  missed: " << page.path << " as " << languageModel.ClassName(static_cast<unsigned>(verdict.best))
                    << (verdict.sure ? "" : " (unsure)") << "\n";
        }
        // Pure ASCII text has the same bytes in cp1252, cp850 and UTF-8, so such a page could not
        // show which of them was recognised.
        if (HasNonAscii(page.text)) {
            for (const auto& [classIndex, sample] : CharsetSamples(page)) {
                const Verdict verdict = Classify(charsetModel, sample);
                // Tallies are kept per class and package, as in "cp1252 from manpages-fr". A page
                // counts once for each of its samples.
                Tallies& tally = charsets[CHARSET_SHAPE.classes[classIndex].name + std::string(" from ") + page.package];
                ++tally.pages;
                // The two indexes can be compared because WriteBlob writes the classes in the
                // order of the shape. Unlike the language test, this one counts an unsure verdict
                // as right when its best class fits.
                tally.right += verdict.best == static_cast<int>(classIndex);
                tally.unsure += !verdict.sure;
            }
        }
    }
    out << "Language model on held-out pages of 200 words or more (right: sure and right):\n";
    PrintTallies(languages, out);
    out << "Charset model on held-out pages with non-ASCII text (right: best class):\n";
    PrintTallies(charsets, out);
}

} // namespace DetectionTrainer
