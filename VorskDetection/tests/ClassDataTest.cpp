// The n-gram classifier and the two built-in models.

#include "VorskClassData.h"
#include "VorskDetectionModels.h"

#include <VorskBase/VorskByteStreamBuf.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using VorskDetectionImpl::ClassData;

std::string CharsetBlob()
{
    return std::string(reinterpret_cast<const char*>(VorskDetectionImpl::CharsetModelBlob),
                       VorskDetectionImpl::CharsetModelBlobSize);
}

// Gives back Load's own answer, without the check LoadWhole adds that the blob is consumed to its
// last byte.
bool LoadFrom(ClassData& model, const std::string& blob)
{
    Vorsk::ByteStreamBuf bytes(blob);
    return model.Load(bytes);
}

// A small model: name, classes, K, rows of (n-gram, weights).
std::string SmallModel(const std::string& name, int version, unsigned k, std::uint8_t format,
                       const std::vector<std::pair<std::string, std::vector<int>>>& rows, unsigned classCount = 2)
{
    // The fields are written one after another without padding, names with a length byte before
    // them. Nothing here checks the arguments against each other, so a valid model needs n-grams
    // of k bytes and classCount weights in each row; the refusal tests break such rules on
    // purpose.
    std::string blob;
    blob += static_cast<char>(name.size());
    blob += name;
    blob += static_cast<char>(version);
    blob += static_cast<char>(classCount);
    for (unsigned c = 0; c < classCount; ++c) {
        const std::string className = "c" + std::to_string(c);
        // The length of 4 is needed because the string would otherwise stop at its first zero byte
        // and hold one byte instead of four. Each class gets the value 1.
        blob += std::string("\x01\x00\x00\x00", 4);
        blob += static_cast<char>(className.size());
        blob += className;
    }
    blob += static_cast<char>(k);
    blob += static_cast<char>(format);
    const auto count = static_cast<std::uint32_t>(rows.size());
    // The count goes in as the four bytes it has in memory, so the blob follows the byte order of
    // the machine running the test.
    blob += std::string(reinterpret_cast<const char*>(&count), 4);
    for (const auto& [ngram, weights] : rows) {
        blob += ngram;
        for (int weight : weights)
            blob += static_cast<char>(weight);
    }
    // The tail is 5, 0.005, a 10 for each class and a zero byte. These are the values the built-in
    // charset model reports as MinMatched, MinCoverage and Margin.
    blob += '\x05';
    const float coverage = 0.005f;
    blob += std::string(reinterpret_cast<const char*>(&coverage), 4);
    blob += std::string(classCount, '\x0A');
    blob += '\0';
    return blob;
}

struct Score {
    VorskDetectionImpl::NGramCounts counts;
    std::vector<float> scores;
    // BestTwo reports -1 when there is no class, so a -2 still standing shows that it has not set
    // the index.
    int best = -2;
    int second = -2;
};

Score ScoreText(const ClassData& model, const std::string& text)
{
    Score result;
    const VorskDetectionImpl::NGramReader reader(reinterpret_cast<const std::uint8_t*>(text.data()),
                                                 static_cast<std::uint32_t>(text.size()), model.K());
    VorskDetectionImpl::ScoreNGrams(result.counts, model, reader, result.scores);
    VorskDetectionImpl::BestTwo(result.scores, result.best, result.second);
    return result;
}

// Looks a row up by the n-gram's text. An n-gram the model lacks gives an empty vector, so a
// comparison with expected weights fails instead of reading at NO_ROW.
std::vector<int> RowWeights(const ClassData& model, const std::string& ngram)
{
    std::uint32_t packed = 0;
    // The first byte goes into the lowest eight bits: "ab" becomes 0x6261. The cast to unsigned
    // char keeps a byte such as 0xA3 from being sign-extended over the others. Four bytes are the
    // most that fit.
    for (std::size_t i = 0; i < ngram.size(); ++i)
        packed |= static_cast<std::uint32_t>(static_cast<unsigned char>(ngram[i])) << (8 * i);
    const std::uint32_t row = model.FindRow(packed);
    if (row == ClassData::NO_ROW)
        return {};
    return std::vector<int>(model.Weights(row), model.Weights(row) + model.ClassCount());
}

// Pins the built-in models' sizes, row counts and class order. The order matters beyond this test,
// because scores and weights are addressed by class index and the expected rows further down are
// written in it.
TEST(DetectionModelsTest, BuiltInBlobsHaveTheirSizesAndLoadWhole)
{
    EXPECT_EQ(VorskDetectionImpl::CharsetModelBlobSize, 88268u);
    EXPECT_EQ(VorskDetectionImpl::LanguageModelBlobSize, 131120u);

    ClassData charset("CHAR");
    EXPECT_TRUE(VorskDetectionImpl::LoadWhole(charset, VorskDetectionImpl::CharsetModelBlob,
                                              VorskDetectionImpl::CharsetModelBlobSize));
    EXPECT_EQ(charset.K(), 2u);
    EXPECT_EQ(charset.RowCount(), 12599u);
    EXPECT_EQ(charset.MinMatched(), 5u);
    EXPECT_FLOAT_EQ(charset.MinCoverage(), 0.005f);
    const std::vector<std::pair<int, std::string>> charsetClasses = {
        {1252, "cp1252"}, {850, "cp850"}, {-1, "other"}, {1201, "ucs2le"}, {65001, "utf8"}};
    // An ASSERT, since the loop indexes the expected list by the model's class count and would run
    // past its end if the two differed.
    ASSERT_EQ(charset.ClassCount(), charsetClasses.size());
    for (unsigned c = 0; c < charset.ClassCount(); ++c) {
        EXPECT_EQ(charset.ClassValue(c), charsetClasses[c].first);
        EXPECT_EQ(charset.ClassName(c), charsetClasses[c].second);
        EXPECT_EQ(charset.Margin(c), 10);
    }

    ClassData language("LANG");
    EXPECT_TRUE(VorskDetectionImpl::LoadWhole(language, VorskDetectionImpl::LanguageModelBlob,
                                              VorskDetectionImpl::LanguageModelBlobSize));
    EXPECT_EQ(language.K(), 3u);
    EXPECT_EQ(language.RowCount(), 11909u);
    const std::vector<std::pair<int, std::string>> languageClasses = {
        {10, "dutch"}, {1, "english"}, {2, "french"},     {4, "german"},
        {7, "italian"}, {-1, "other\\"}, {8, "portuguese"}, {5, "spanish"}};
    ASSERT_EQ(language.ClassCount(), languageClasses.size());
    for (unsigned c = 0; c < language.ClassCount(); ++c) {
        EXPECT_EQ(language.ClassValue(c), languageClasses[c].first);
        EXPECT_EQ(language.ClassName(c), languageClasses[c].second);
    }
    // A blob with one byte more is not consumed whole.
    const std::string longer = CharsetBlob() + '\0';
    // The padded blob is 88269 bytes long and starts with the complete, valid model, so the
    // refusal can only come from the byte left over.
    ClassData padded("CHAR");
    EXPECT_FALSE(VorskDetectionImpl::LoadWhole(padded, reinterpret_cast<const unsigned char*>(longer.data()),
                                               static_cast<unsigned>(longer.size())));
}

// Checks every row of both models. The ASSERTs end the test at the first bad row, so a damaged
// model gives one message rather than thousands.
TEST(DetectionModelsTest, WeightsFollowTheModelRules)
{
    const auto& models = VorskDetectionImpl::Models::Instance();
    const ClassData& charset = models.CharsetModel();
    for (std::uint32_t row = 0; row < charset.RowCount(); ++row) {
        int sum = 0;
        for (unsigned c = 0; c < charset.ClassCount(); ++c) {
            const int weight = charset.Weights(row)[c];
            ASSERT_GE(weight, 0);
            ASSERT_LE(weight, 100);
            sum += weight;
        }
        // The weights are whole-number percentages that may fall a little short of 100: the row
        // for 20 A3 has 63 + 30 + 5 = 98.
        ASSERT_GE(sum, 97) << "row " << row;
        ASSERT_LE(sum, 100) << "row " << row;
    }
    const ClassData& language = models.LanguageModel();
    for (std::uint32_t row = 0; row < language.RowCount(); ++row)
        for (unsigned c = 0; c < language.ClassCount(); ++c) {
            const int weight = language.Weights(row)[c];
            // Here -50 is the one negative value allowed, and there is no check on the sum,
            // because such rows do not add up to about 100. The row for a blank and a UTF-8 e
            // acute adds up to -54.
            ASSERT_TRUE((weight >= 0 && weight <= 100) || weight == -50) << "row " << row;
        }
}

// Weights are listed in class order, so "ux " has its 87 at index 2, french. N-grams are counted
// in bytes: a blank and one accented UTF-8 letter already fill the language model's three.
TEST(DetectionModelsTest, DocumentedRowsReadBack)
{
    const auto& models = VorskDetectionImpl::Models::Instance();
    const struct {
        const ClassData& model;
        std::string ngram;
        std::vector<int> weights;
    } rows[] = {
        {models.CharsetModel(), "\x20\xA3", {63, 30, 5, 0, 0}},
        {models.CharsetModel(), "\xA3\x33", {100, 0, 0, 0, 0}},
        {models.CharsetModel(), "\xA0\x73", {1, 95, 0, 0, 3}},
        {models.CharsetModel(), "\xA0\x20", {32, 24, 0, 0, 42}},
        {models.LanguageModel(), "t b", {42, 26, 10, 8, 0, 10, 0, 0}},
        {models.LanguageModel(), "ux ", {11, 0, 87, 0, 0, 0, 0, 0}},
        {models.LanguageModel(), " \xC3\xA9", {-50, -50, 44, -50, 0, 0, 41, 11}},
    };
    for (const auto& row : rows)
        EXPECT_EQ(RowWeights(row.model, row.ngram), row.weights) << row.model.Name() << " " << row.ngram;
}

TEST(DetectionModelsTest, RefusedBlobs)
{
    const std::vector<std::pair<std::string, std::vector<int>>> rows = {{"ab", {60, 40}}, {"cd", {10, 90}}};
    ClassData model("TEST");
    // The unspoiled model must load first; otherwise the refusals below could all come from a
    // mistake in SmallModel.
    EXPECT_TRUE(LoadFrom(model, SmallModel("TEST", 2, 2, 0, rows)));
    EXPECT_EQ(RowWeights(model, "cd"), (std::vector<int>{10, 90}));

    const std::vector<std::pair<std::string, std::vector<int>>> repeated = {{"ab", {60, 40}}, {"ab", {10, 90}}};
    // The cut at 30 bytes falls inside the first row: name, version and class count take 7 bytes,
    // the two classes 14, K and format 2 and the row count 4. The rows therefore start after 27
    // bytes, and only three of the first row's four bytes are left.
    const struct {
        const char* what;
        std::string blob;
    } refused[] = {
        {"version 1", SmallModel("TEST", 1, 2, 0, rows)},
        {"another name", SmallModel("TSET", 2, 2, 0, rows)},
        {"a repeated n-gram", SmallModel("TEST", 2, 2, 0, repeated)},
        {"format byte 1", SmallModel("TEST", 2, 2, 1, rows)},
        {"K of 0", SmallModel("TEST", 2, 0, 0, {})},
        {"K of 5", SmallModel("TEST", 2, 5, 0, {{"abcde", {1, 2}}})},
        {"no class", SmallModel("TEST", 2, 2, 0, {{"ab", {}}}, 0)},
        {"cut in the rows", SmallModel("TEST", 2, 2, 0, rows).substr(0, 30)},
        {"cut before the trailing byte", [&] {
             std::string blob = SmallModel("TEST", 2, 2, 0, rows);
             blob.pop_back();
             return blob;
         }()},
        {"empty", ""},
    };
    for (const auto& blob : refused) {
        // A new object for each blob, so that nothing left from one refused load can affect the
        // next.
        ClassData candidate("TEST");
        EXPECT_FALSE(LoadFrom(candidate, blob.blob)) << blob.what;
    }
}

// A score is the sum of each known n-gram's weight times its share of all windows. Unknown windows
// add nothing but still count in the divisor, which is 5 here and not 3.
TEST(DetectionModelsTest, ScoresAreWindowSharesOfWeights)
{
    const std::vector<std::pair<std::string, std::vector<int>>> rows = {{"ab", {60, 40}}, {"bc", {10, 90}}};
    ClassData model("TEST");
    ASSERT_TRUE(LoadFrom(model, SmallModel("TEST", 2, 2, 0, rows)));
    // Windows ab, bc, cx, xa, ab: ab twice, bc once, two unknown.
    const Score score = ScoreText(model, "abcxab");
    EXPECT_EQ(score.counts.windows, 5u);
    EXPECT_EQ(score.counts.matched, 3u);
    EXPECT_EQ(score.counts.specialWindows, 0u);
    ASSERT_EQ(score.scores.size(), 2u);
    // With ab at 2/5 and bc at 1/5 the scores are 24 + 2 = 26 and 16 + 18 = 34, which is why class
    // 1 comes out best.
    EXPECT_FLOAT_EQ(score.scores[0], 60 * 0.4f + 10 * 0.2f);
    EXPECT_FLOAT_EQ(score.scores[1], 40 * 0.4f + 90 * 0.2f);
    EXPECT_EQ(score.best, 1);
    EXPECT_EQ(score.second, 0);

    // Window counters over special bytes.
    const Score special = ScoreText(model, std::string("\0a\xFE\0b", 5));
    // The explicit length of 5 keeps the zero bytes in the text. Its windows are 00 61, 61 FE, FE
    // 00 and 00 62; each holds a 00 or an FE, so all four count as special.
    EXPECT_EQ(special.counts.windows, 4u);
    EXPECT_EQ(special.counts.specialWindows, 4u);
    EXPECT_EQ(special.counts.zeroFirst, 2u);   // 00 61, 00 62
    EXPECT_EQ(special.counts.highFirst, 1u);   // FE 00
    EXPECT_EQ(special.counts.zeroSecond, 1u);  // FE 00
}

TEST(DetectionModelsTest, BestTwoKeepsTheEarlierClassOnTies)
{
    const ClassData& charset = VorskDetectionImpl::Models::Instance().CharsetModel();
    // One byte gives no window of two: every score is 0.
    const Score oneByte = ScoreText(charset, "a");
    EXPECT_EQ(oneByte.counts.windows, 0u);
    // The scores must be exactly 0. A division by the window count of 0 would give NaN, which
    // fails this comparison.
    for (float score : oneByte.scores)
        EXPECT_EQ(score, 0.0f);
    EXPECT_EQ(oneByte.best, 0);
    EXPECT_EQ(oneByte.second, 1);

    int best = -2;
    int second = -2;
    VorskDetectionImpl::BestTwo({3.0f, 3.0f, 3.0f}, best, second);
    EXPECT_EQ(best, 0);
    EXPECT_EQ(second, 1);
    // The first 5 pushes the 1 out of first place, and the second 5 only becomes the runner-up,
    // since an equal score does not displace an earlier class.
    VorskDetectionImpl::BestTwo({1.0f, 5.0f, 5.0f, 2.0f}, best, second);
    EXPECT_EQ(best, 1);
    EXPECT_EQ(second, 2);
    // The indexes still hold 1 and 2 from the call before, so this also shows that an empty list
    // overwrites them.
    VorskDetectionImpl::BestTwo({}, best, second);
    EXPECT_EQ(best, -1);
    EXPECT_EQ(second, -1);
}

TEST(DetectionModelsTest, AccentsPushLanguagesWithoutThemDown)
{
    const ClassData& language = VorskDetectionImpl::Models::Instance().LanguageModel();
    std::string text;
    // The 600 bytes give 598 windows, 200 of them the n-gram whose row has -50 for dutch, english
    // and german. That row alone pulls each of them down by about 16.7, and gives french 44
    // against portuguese's 41.
    for (int i = 0; i < 200; ++i)
        text += " \xC3\xA9";
    const Score score = ScoreText(language, text);
    for (const char* name : {"dutch", "english", "german"}) {
        for (unsigned c = 0; c < language.ClassCount(); ++c) {
            if (language.ClassName(c) == name) {
                EXPECT_LT(score.scores[c], 0.0f) << name;
            }
        }
    }
    EXPECT_EQ(language.ClassName(static_cast<unsigned>(score.best)), "french");
}

// The tail of another letter would add windows and shift the shares if it were read, so equal
// counts and scores show that it is ignored.
TEST(DetectionModelsTest, OnlyTheFirst65536BytesCount)
{
    const ClassData& language = VorskDetectionImpl::Models::Instance().LanguageModel();
    const std::string english(65536, 'x');
    const Score head = ScoreText(language, english + std::string(100000, 'y'));
    // A text of n bytes has n - K + 1 windows, and K is 3 for the language model: 65536 bytes give
    // 65534.
    EXPECT_EQ(head.counts.windows, 65536u - 2);
    const Score same = ScoreText(language, english);
    EXPECT_EQ(head.scores, same.scores);
}

} // namespace
