// The ranking arithmetic over hand-built terms and weight records: each
// step's table of cases, then whole rankings for the edge cases that cross
// steps (best weight 0, the 50,001st match, date orders, one-term queries).

#include <KeywordIndexEngine/RankingEngine.h>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <map>
#include <memory>
#include <utility>
#include <vector>

namespace RankingEngineTests {

using Tolvan::DocIDWeightStruct;
using Tolvan::DocumentIDWeight;
using Tolvan::RankingEngine;
using Tolvan::RankingEngineConfig;
using Tolvan::RankingEngineConfigSourceInfo;
using Tolvan::RankingEngineDocWeight;
using Tolvan::Term;
using Tolvan::TermImportance;
using VorskNetwork::URI;

// Fixed clock in seconds, passed to the engine so that age and recency results are exact and
// repeatable. NOW less five years (157680000 s) is still positive, so the tables can step over the
// whole five-year range without reaching negative dates.
constexpr std::int64_t NOW = 1000000000;

// Weight records and term positions by hand.
class TableSource : public Tolvan::RankingDocumentSource {
public:
    // Documents stays 0 unless a test sets it. The collection size used in the weight formulas is
    // a separate argument of the engine's methods, which is why tests that pass 100 or 1000 there
    // get the expected figures with 0 here.
    std::uint32_t GetNumberOfDocuments() override { return Documents; }
    // A counter rather than a flag, so that a nested lock shows as 2 and a missing unlock as a
    // value left above 0.
    void ReadLockWeights() override { ++Locked; }
    void ReadUnlockWeights() override { --Locked; }
    RankingEngineDocWeight GetDocumentWeight(std::uint32_t documentID) override
    {
        // Exactly one lock must be held at the moment of the read: 0 means the engine forgot to
        // lock, 2 that it locked twice. The tests of ApplyDocumentWeights complete the check by
        // expecting 0 again afterwards.
        EXPECT_EQ(Locked, 1) << "weights read outside the read lock";
        const auto found = Weights.find(documentID);
        // An unknown document yields a default record instead of a failure. Several tests rely on
        // this and leave documents without a record, which then count as length class 0 and date
        // 0.
        return found == Weights.end() ? RankingEngineDocWeight() : found->second;
    }
    bool GetOccurences(const Vorsk::SmartPtrToConst<Term>& term, std::uint32_t documentID,
                       Vorsk::SmartPtr<Occurence>& occurence) override
    {
        ++OccurenceCalls;
        // The key holds the address of the Term object, so positions must be registered under the
        // very Term that is ranked; a second Term with equal postings would not be found.
        const auto found = Positions.find({term.Get(), documentID});
        // No entry means that the word is absent from the document, even if the term has a posting
        // for it. The closeness tests use this to describe an absent term.
        if (found == Positions.end())
            return false;
        // The object is created when the caller passes an empty pointer and reused otherwise, so
        // one occurrence object can serve a whole run of calls.
        if (!occurence)
            occurence = new Occurence();
        // A reused object still holds the positions of the previous call. Without the clear they
        // would mix with the new ones and make words look closer than they are.
        occurence->GetWordPosition().clear();
        for (std::uint32_t position : found->second)
            occurence->GetWordPosition().push_back(position);
        return true;
    }

    std::uint32_t Documents = 0;
    int Locked = 0;
    // Shows how much work the closeness step did: 0 calls when it is skipped, 20 when it stops
    // after ten entries of two terms.
    int OccurenceCalls = 0;
    std::map<std::uint32_t, RankingEngineDocWeight> Weights;
    // Filled by the tests and looked up by GetOccurences. The raw pointer does not keep the Term
    // alive; the term lists of the tests do.
    std::map<std::pair<const Term*, std::uint32_t>, std::vector<std::uint32_t>> Positions;
};

// Flags of one posting entry.
struct Posting {
    std::uint32_t DocumentID = 0;
    std::uint32_t Occurrences = 1; // 32 is stored as 0
    bool Title = false;
    bool Summary = false;
    // Goes into the lowest four bits of the entry's weight without masking, so a value above 15
    // would spill into the bold bit.
    std::uint8_t Concept = 0;
    bool Bold = false, URIPart = false, Underlined = false, BigFont = false, Company = false, LastDir = false;
    std::uint8_t PositionClass = 0;
};

// Packs a readable Posting into the stored bit layout, so that the tests exercise the engine's own
// decoding of postings. A change to that layout has to be repeated here.
DocIDWeightStruct Entry(const Posting& p)
{
    DocIDWeightStruct entry;
    entry.DocID = p.DocumentID;
    // Occurrences take bits 1 to 5, title bit 6 and summary bit 7; bit 0 stays clear. Three
    // occurrences in a title give (3 << 1) | 0x40 = 0x46. The mask keeps five bits, so 32 becomes
    // 0 and 33 becomes 1.
    entry.Flags = static_cast<std::uint8_t>(((p.Occurrences & 0x1F) << 1) | (p.Title ? 0x40 : 0) | (p.Summary ? 0x80 : 0));
    // Concept fills bits 0 to 3, the six flags bits 4 to 9, and the position class starts at bit
    // 10. Concept 9, bold, position class 2 gives 9 + 16 + 2048 = 0x819.
    entry.Weight = static_cast<std::uint16_t>(p.Concept | (p.Bold ? 1u << 4 : 0) | (p.URIPart ? 1u << 5 : 0) |
                                              (p.Underlined ? 1u << 6 : 0) | (p.BigFont ? 1u << 7 : 0) |
                                              (p.Company ? 1u << 8 : 0) | (p.LastDir ? 1u << 9 : 0) |
                                              (static_cast<std::uint32_t>(p.PositionClass) << 10));
    return entry;
}

// A term with the given postings (ascending ids) padded with plain
// postings of ids from 1000000 up to `postingCount` entries in all.
Vorsk::SmartPtr<Term> MakeTerm(const std::vector<Posting>& postings, std::uint32_t postingCount = 0)
{
    // The postings are appended in the given order without sorting, so the caller has to supply
    // ascending ids below 1000000 if padding follows.
    Vorsk::SmartPtr<Term> term(new Term(7));
    for (const Posting& posting : postings)
        term->GetDocumentWeights().push_back(Entry(posting));
    // Padding sets how common a term is without touching the documents under test, because its ids
    // start far above theirs. A count at or below the number of given postings adds nothing, so
    // the default 0 means no padding.
    for (std::uint32_t id = 1000000; term->GetNumberOfDocuments() < postingCount; ++id)
        term->GetDocumentWeights().push_back(Entry({.DocumentID = id}));
    return term;
}

// Wraps a term as a query term. The default type 2 carries the factor 12 seen in the expected raw
// weights. Documents is left at its default, so the term's frequency is its number of postings.
TermImportance Importance(const Vorsk::SmartPtr<Term>& term, std::uint32_t type = 2)
{
    TermImportance importance;
    importance.TheTerm = term;
    importance.TermType = type;
    return importance;
}

// Silences the scoring parts so that a test can switch on the one it measures and read its
// contribution directly. A default config has its multipliers at 5, so a multiplier newly added to
// the config must be listed here as well, or it would leak into the expected sums.
RankingEngineConfig ZeroConfig()
{
    RankingEngineConfig config;
    for (auto setter : {&RankingEngineConfig::SetTitleMult, &RankingEngineConfig::SetConceptMult,
                        &RankingEngineConfig::SetSummaryMult, &RankingEngineConfig::SetURIMult,
                        &RankingEngineConfig::SetUnderlinedMult, &RankingEngineConfig::SetBiggerFontMult,
                        &RankingEngineConfig::SetBoldMult, &RankingEngineConfig::SetCompanyServerMult,
                        &RankingEngineConfig::SetLastDirInURIMult, &RankingEngineConfig::SetQualityMult,
                        &RankingEngineConfig::SetDocDateMult, &RankingEngineConfig::SetLinkRankMult,
                        &RankingEngineConfig::SetLanguageMult, &RankingEngineConfig::SetTFIDFMult,
                        &RankingEngineConfig::SetAdjacencyMult, &RankingEngineConfig::SetSourceReputationMult})
        (config.*setter)(0);
    // Zero entries to refine makes RankDocuments leave the term-frequency step without work; tests
    // that call RefineWeights themselves pass their own count.
    config.SetNumberOfResultsToRefine(0);
    return config;
}

// Couples an engine with its table source. The config must be complete before construction,
// whereas the tables can still be filled afterwards because Source points at the object the engine
// uses.
struct Ranking {
    explicit Ranking(const RankingEngineConfig& config)
    {
        auto owned = std::make_unique<TableSource>();
        // The raw pointer is taken before the unique_ptr is moved into the engine, since the
        // moved-from pointer is null.
        Source = owned.get();
        Engine = std::make_unique<RankingEngine>(config, std::move(owned));
    }
    // Not owned: the object belongs to Engine, so Source is valid for as long as the engine lives.
    TableSource* Source;
    std::unique_ptr<RankingEngine> Engine;
};

// Builds a match list in exactly the given order. An empty list is a valid input and is used to
// check rankings that have nothing to match.
RankingEngine::MatchList Matches(std::initializer_list<std::uint32_t> ids)
{
    RankingEngine::MatchList list;
    for (std::uint32_t id : ids)
        list.push_back(id);
    return list;
}

// Builds a ranked list as if the raw weights had been computed already. Title count, title score
// and percentage keep their defaults, so title bonuses do not appear unless a test sets those
// fields.
RankingEngine::RankedList Entries(std::initializer_list<std::pair<std::uint32_t, std::uint32_t>> idWeights)
{
    RankingEngine::RankedList list;
    for (const auto& [id, weight] : idWeights)
        list.push_back(DocumentIDWeight{.DocumentID = id, .Weight = weight});
    return list;
}

// ---- Small arithmetic --------------------------------------------------------------

TEST(RankingArithmetic, TermWeightRoundsTheFourthPowerOfTheRarity)
{
    // The figures follow 1 + 100 × (1 − postings / documents)⁴, rounded. For 10 of 100 that is 1 +
    // 65.61 = 66.61, so 67; for 1 of 3 it is 1 + 19.75, so 21.
    struct Case {
        std::uint32_t Postings, Documents, W;
    };
    // Two rows guard the edges. With 200 postings in 100 documents the rarity would be −1 and its
    // fourth power 1, giving 101 for a very common term, so the expected 1 needs a clamp. With 0
    // documents the result is 101 and no division by zero.
    for (const Case& c : {Case{0, 100, 101}, Case{100, 100, 1}, Case{50, 100, 7}, Case{10, 100, 67},
                          Case{200, 100, 1}, Case{0, 0, 101}, Case{1, 3, 21}})
        EXPECT_EQ(RankingEngine::RoundedTermWeight(c.Postings, c.Documents), c.W) << c.Postings << "/" << c.Documents;
}

TEST(RankingArithmetic, LengthNormIsSixteenTimesAPowerOfOnePointFour)
{
    // Fractions are cut, not rounded: class 10 is 16 × 28.925 = 462.8 and yields 462. Class 31 is
    // the largest class used by these tests.
    const std::vector<std::pair<std::uint8_t, std::uint32_t>> cases = {{0, 16}, {1, 22}, {2, 31}, {5, 86}, {10, 462}, {31, 542112}};
    for (const auto& [lengthClass, norm] : cases)
        EXPECT_EQ(RankingEngine::LengthNorm(lengthClass), norm) << int(lengthClass);
}

TEST(RankingArithmetic, RecencyFallsOverFiveYears)
{
    // Five years of 365 days in seconds: 5 × 31536000.
    constexpr std::int64_t five = 157680000;
    // The bonus is 50 scaled by the share of the five years still left, with the fraction cut. One
    // second of age gives 49.9999…, so 49; half the span gives 25. Future dates stay at 50 and do
    // not exceed it, and older dates stay at 0 and do not go negative.
    const std::vector<std::pair<std::int64_t, std::uint32_t>> cases = {
        {NOW + 1000, 50}, {NOW, 50}, {NOW - 1, 49}, {NOW - five / 2, 25}, {NOW - five + 1, 0}, {NOW - five, 0}, {0, 0}};
    for (const auto& [date, bonus] : cases)
        EXPECT_EQ(RankingEngine::RecencyBonus(date, NOW), bonus) << NOW - date;
}

TEST(RankingArithmetic, AgeBonusStepsByHourDayWeekMonthAndYear)
{
    // Pairs of age in seconds and bonus, placed on and around the band limits. Within the first
    // hour up to 20 points are lost in whole steps: 1800 s loses 10 and gives 140, 3599 s loses 19
    // and gives 131. At 3600 s the next band takes over with 129. A negative age is a future date
    // and keeps the full 150.
    const std::vector<std::pair<std::int64_t, std::uint32_t>> cases = {
        {-5000, 150}, {0, 150},      {1800, 140},    {3599, 131},    {3600, 129},     {43200, 115},
        {86400, 93},  {604800, 45},  {2678400, 23},  {31535999, 1},  {31536000, 0},   {NOW, 0}};
    for (const auto& [age, bonus] : cases)
        EXPECT_EQ(RankingEngine::AgeBonus(NOW - age, NOW), bonus) << age;
    // Differences are signed 64-bit: a date near the 32-bit top is not
    // mistaken for an old one.
    EXPECT_EQ(RankingEngine::AgeBonus(0xFFFFFFFFll, NOW), 150u);
    // In 32 bits the age 1000000000 − 4294967295 would wrap to 1000000001 seconds, over 31 years,
    // and both bonuses would fall to 0.
    EXPECT_EQ(RankingEngine::RecencyBonus(0xFFFFFFFFll, NOW), 50u);
}

TEST(RankingArithmetic, ReputationTableAndItsBounds)
{
    // Indexed by the reputation value, 0 to 7. The document weight cases reuse these entries:
    // their 500 and 1000 are 100 × 5 and 200 × 5.
    const std::uint32_t expected[] = {0, 25, 60, 100, 125, 150, 175, 200};
    for (std::int32_t r = 0; r < 8; ++r)
        EXPECT_EQ(RankingEngine::ReputationBonus(r), expected[r]);
    // Values just outside the table must give 0 and not read past its ends.
    EXPECT_EQ(RankingEngine::ReputationBonus(-1), 0u);
    EXPECT_EQ(RankingEngine::ReputationBonus(8), 0u);
}

TEST(RankingArithmetic, LanguageBitsOfPreferredLanguageNames)
{
    // The bits are the ones a record's language mask uses, so German (8) matches a record set to 8
    // | 1. An unlisted or empty name has no bit and therefore cannot match a record.
    const std::vector<std::pair<std::u16string, std::uint8_t>> cases = {
        {u"English", 1}, {u"French", 2},  {u"Spanish", 4}, {u"German", 8}, {u"Dutch", 16},
        {u"Italian", 32}, {u"Portuguese", 64}, {u"Japanese", 0}, {u"", 0}, {u"Klingon", 0}};
    for (const auto& [name, bit] : cases)
        EXPECT_EQ(RankingEngine::PreferredLanguageBit(name), bit);
}

TEST(RankingArithmetic, PercentageIsTheSquareRootRatioCappedAtHundred)
{
    // The score is 100 × √(weight / best): a quarter of the best weight shows as 50. A ratio above
    // 1 is cut to 100, and a best weight of 0 gives 100 for whatever weight, including 0, which
    // avoids the division.
    EXPECT_FLOAT_EQ(RankingEngine::Percentage(0, 1000), 0);
    EXPECT_FLOAT_EQ(RankingEngine::Percentage(250, 1000), 50);
    EXPECT_FLOAT_EQ(RankingEngine::Percentage(1000, 1000), 100);
    EXPECT_FLOAT_EQ(RankingEngine::Percentage(5000, 1000), 100);
    EXPECT_FLOAT_EQ(RankingEngine::Percentage(0, 0), 100);
    EXPECT_FLOAT_EQ(RankingEngine::Percentage(12, 0), 100);
    EXPECT_FLOAT_EQ(RankingEngine::Percentage(0xFFFFFFFF, 0xFFFFFFFF), 100);
}

// ---- Raw weights -------------------------------------------------------------------

TEST(RankingRawWeights, EachPostingFlagAddsItsMultipleTimesTheTypeFactor)
{
    // One term of type 2 (factor 12): raw = b × 12 × W / W.
    struct Case {
        // Identifies the failing row in the assertion messages, as the rows share one loop.
        const char* Name;
        // The flags of the single posting; its document id is filled in by the loop.
        Posting Flags;
        // The one multiplier switched on for the row. The loop sets it to 5 and leaves the others
        // at 0, so the expected figure comes from a single flag.
        void (RankingEngineConfig::*Setter)(std::uint16_t);
        std::uint32_t Raw;
    };
    // The first factor is the flag's points at multiplier 5, for instance 7 × 5 = 35 for a title
    // or 20 × 5 = 100 for a company server; 12 is the factor of type 2. The concept rows show that
    // the points fall as the concept value rises: 10, 5 and 1 for 1, 9 and 15. The last row has a
    // flag whose own multiplier is 0 and must stay at 0.
    const std::vector<Case> cases = {
        {"title", {.Title = true}, &RankingEngineConfig::SetTitleMult, 35 * 12},
        {"concept 1", {.Concept = 1}, &RankingEngineConfig::SetConceptMult, 10 * 12},
        {"concept 9", {.Concept = 9}, &RankingEngineConfig::SetConceptMult, 5 * 12},
        {"concept 15", {.Concept = 15}, &RankingEngineConfig::SetConceptMult, 1 * 12},
        {"summary", {.Summary = true}, &RankingEngineConfig::SetSummaryMult, 30 * 12},
        {"address", {.URIPart = true}, &RankingEngineConfig::SetURIMult, 25 * 12},
        {"underlined", {.Underlined = true}, &RankingEngineConfig::SetUnderlinedMult, 5 * 12},
        {"bigger font", {.BigFont = true}, &RankingEngineConfig::SetBiggerFontMult, 5 * 12},
        {"bold", {.Bold = true}, &RankingEngineConfig::SetBoldMult, 5 * 12},
        {"company server", {.Company = true}, &RankingEngineConfig::SetCompanyServerMult, 100 * 12},
        {"last folder", {.LastDir = true}, &RankingEngineConfig::SetLastDirInURIMult, 25 * 12},
        {"flag of a zero multiplier", {.Bold = true}, &RankingEngineConfig::SetTitleMult, 0},
    };
    for (const Case& c : cases) {
        RankingEngineConfig config = ZeroConfig();
        (config.*c.Setter)(5);
        Ranking ranking(config);
        Posting posting = c.Flags;
        posting.DocumentID = 4;
        // Ten postings in 100 documents give W 67. With a single term W is both factor and
        // divisor, so it cancels and the table needs no rarity.
        RankingEngine::TermList terms = {Importance(MakeTerm({posting}, 10))};
        RankingEngine::RankedList ranked;
        ranking.Engine->ComputeRawWeights(terms, Matches({4}), 100, ranked);
        ASSERT_EQ(ranked.size(), 1u) << c.Name;
        EXPECT_EQ(ranked[0].Weight, c.Raw) << c.Name;
        // The title's share is reported separately from the weight because ApplyDocumentWeights
        // needs it later to compute the title bonus.
        EXPECT_EQ(ranked[0].TitleCount, c.Flags.Title ? 1u : 0u) << c.Name;
        EXPECT_EQ(ranked[0].TitleScore, c.Flags.Title ? 35u * 12 : 0u) << c.Name;
    }
}

TEST(RankingRawWeights, TermsAreWeightedByRarityAndTypeAndOnlyTheFiveHighestTypesCount)
{
    RankingEngineConfig config = ZeroConfig();
    config.SetBoldMult(3);
    config.SetTitleMult(1);
    // Bold is worth 3 points and a title 7 × 1, so the rare term's flags add up to 10 points and
    // the common term's to 3.
    Ranking ranking(config);
    // W: 67 (10 of 100 documents) and 7 (50 of 100); types 25 (f 30) and 1 (f 11).
    auto rare = MakeTerm({{.DocumentID = 2, .Title = true, .Bold = true}}, 10);
    // Type 25 has factor 30 while types 1 and 2 have 11 and 12, so the factor does not simply go
    // on growing as type + 10.
    auto common = MakeTerm({{.DocumentID = 2, .Bold = true}}, 50);
    // The stronger term is placed second on purpose, so the result does not depend on the heaviest
    // term coming first.
    RankingEngine::TermList terms = {Importance(common, 1), Importance(rare, 25)};
    RankingEngine::RankedList ranked;
    // Document 3 has no posting in either term. It must still appear in the result with weight 0,
    // since the match list decides what is ranked and the terms decide only how high.
    ranking.Engine->ComputeRawWeights(terms, Matches({2, 3}), 100, ranked);
    ASSERT_EQ(ranked.size(), 2u);
    // (b 10 × 30 × 67 + b 3 × 11 × 7) / 74, and the title (7 × 67) × 30 / 74.
    EXPECT_EQ(ranked[0].Weight, (10u * 30 * 67 + 3u * 11 * 7) / 74);
    // The divisor 74 is the sum of both W, 67 + 7. The weight is 20331 / 74 = 274 and the title
    // score 14070 / 74 = 190, both with the fraction cut.
    EXPECT_EQ(ranked[0].TitleScore, 7u * 67 * 30 / 74);
    EXPECT_EQ(ranked[0].TitleCount, 1u);
    EXPECT_EQ(ranked[1].DocumentID, 3u);
    EXPECT_EQ(ranked[1].Weight, 0u);
    EXPECT_EQ(terms[0].Cursor, nullptr) << "the caller's cursors are not moved";

    // A sixth term of the lowest type is not counted, whatever its flags.
    RankingEngine::TermList six;
    // These terms occur in 100 of 100 documents, so their W is 1 and the result is the plain
    // average of the five: 5 × 36 / 5 = 36.
    for (int i = 0; i < 5; ++i)
        six.push_back(Importance(MakeTerm({{.DocumentID = 1, .Bold = true}}, 100), 2));
    // Inserted in the middle so that neither cutting the list after five terms nor dropping the
    // first one gives the right answer; the choice has to go by type. If this term counted, the
    // title count would be 1.
    six.insert(six.begin() + 2, Importance(MakeTerm({{.DocumentID = 1, .Title = true}}, 100), 0));
    RankingEngine::RankedList sixRanked;
    ranking.Engine->ComputeRawWeights(six, Matches({1}), 100, sixRanked);
    ASSERT_EQ(sixRanked.size(), 1u);
    EXPECT_EQ(sixRanked[0].Weight, 3u * 12);
    EXPECT_EQ(sixRanked[0].TitleCount, 0u);
}

TEST(RankingRawWeights, TheMatchAfterFiftyThousandIsKeptOnlyAboveTheRunningMean)
{
    // With both multipliers at 1 a bold posting weighs 12, a title 7 × 12 = 84 and a plain one 0,
    // which makes the mean easy to follow.
    RankingEngineConfig config = ZeroConfig();
    config.SetBoldMult(1);
    config.SetTitleMult(1);
    // Frequent and ordinary terms must give the same list, so the whole case runs once with the
    // flag off and once with it on.
    for (bool frequent : {false, true}) {
        Ranking ranking(config);
        ranking.Source->Documents = 60000; // a large query: frequent terms are scanned
        std::vector<Posting> postings;
        RankingEngine::MatchList matching;
        // Fills the first 50,000 places, which are kept without a test against the mean, with
        // equal weights so that the mean is exactly 12.
        for (std::uint32_t id = 0; id < 50000; ++id) {
            postings.push_back({.DocumentID = id, .Bold = true}); // raw 12, the running mean
            matching.push_back(id);
        }
        postings.push_back({.DocumentID = 50000, .Bold = true});  // equal to the mean: dropped
        postings.push_back({.DocumentID = 50001});                // 0: dropped
        postings.push_back({.DocumentID = 50002, .Title = true}); // 84: kept
        // After the 84 was kept the mean is slightly above 12, so a weight of 12 now lies below
        // it, where before it was equal.
        postings.push_back({.DocumentID = 50003, .Bold = true});  // mean now 12.001..: dropped
        for (std::uint32_t id = 50000; id < 50004; ++id)
            matching.push_back(id);
        TermImportance term = Importance(MakeTerm(postings));
        term.IsFrequent = frequent;
        RankingEngine::TermList terms = {term};
        RankingEngine::RankedList ranked;
        ranking.Engine->ComputeRawWeights(terms, matching, 60000, ranked);
        // The 50,000 leading matches plus document 50002. The order of the match list is
        // preserved, so the kept entry directly follows document 49999; this step does not sort.
        ASSERT_EQ(ranked.size(), 50001u) << frequent;
        EXPECT_EQ(ranked[49999].DocumentID, 49999u);
        EXPECT_EQ(ranked[50000].DocumentID, 50002u);
        EXPECT_EQ(ranked[50000].Weight, 84u);
    }
}

// ---- Document weights --------------------------------------------------------------

TEST(RankingDocumentWeights, EachRecordFieldAddsItsBonus)
{
    // Base record copied for each case, so that changes made by one Setup do not reach the next.
    RankingEngineDocWeight plain;
    plain.SetDocumentDate(NOW - 40000000); // older than a year, within five: recency only
    struct Case {
        const char* Name;
        // The setups capture nothing, so they convert to plain function pointers. They may change
        // the config, the record and the entry, and run before the engine is built.
        void (*Setup)(RankingEngineConfig&, RankingEngineDocWeight&, DocumentIDWeight&);
        std::uint32_t Added;
    };
    // Link rank counts as rank × 100 × multiplier: 0.5 gives 250, while 0.000001 gives 0.0005 and
    // is cut to 0. Half of the title's words found adds a quarter of the title score, the whole
    // title twice the score, and a title length of 0 adds nothing.
    const std::vector<Case> cases = {
        {"link rank", [](RankingEngineConfig& c, RankingEngineDocWeight& w, DocumentIDWeight&) {
             c.SetLinkRankMult(5);
             w.SetLinkRank(0.5f);
         }, 250},
        {"tiny link rank", [](RankingEngineConfig& c, RankingEngineDocWeight& w, DocumentIDWeight&) {
             c.SetLinkRankMult(5);
             w.SetLinkRank(0.000001f);
         }, 0},
        {"half the title", [](RankingEngineConfig&, RankingEngineDocWeight& w, DocumentIDWeight& e) {
             w.SetTitleLength(4);
             e.TitleCount = 2;
             e.TitleScore = 100;
         }, 25},
        {"whole title of three", [](RankingEngineConfig&, RankingEngineDocWeight& w, DocumentIDWeight& e) {
             w.SetTitleLength(3);
             e.TitleCount = 3;
             e.TitleScore = 100;
         }, 200},
        {"title without length", [](RankingEngineConfig&, RankingEngineDocWeight&, DocumentIDWeight& e) {
             e.TitleCount = 3;
             e.TitleScore = 100;
         }, 0},
        {"absent source", [](RankingEngineConfig& c, RankingEngineDocWeight& w, DocumentIDWeight&) {
             c.SetDocDateMult(5);
             c.SetQualityMult(5);
             c.SetSourceReputationMult(5);
             w.SetDocumentDate(NOW + 100);
             w.SetDocQuality(7);
         }, 0},
        {"file source, future date", [](RankingEngineConfig& c, RankingEngineDocWeight& w, DocumentIDWeight&) {
             c.SetDocDateMult(5);
             c.SetQualityMult(5);
             c.SetSourceReputationMult(5);
             // Date, quality and reputation bonuses need the record's collection and source ids to
             // match a registered source; the preceding case has the multipliers but no
             // registration and gains nothing. The 750 is the age bonus of a future date, 150 × 5.
             c.AddRankingEngineConfigSourceInfo(3, 4, {URI::SCHEME_FILE, Tolvan::REPUTATION_MEDIUM});
             w.SetDocumentDate(NOW + 100);
             w.SetCollectionID(3);
             w.SetSourceID(4);
         }, 750 + 300 + 500},
        {"web source, quality 4", [](RankingEngineConfig& c, RankingEngineDocWeight& w, DocumentIDWeight&) {
             c.SetDocDateMult(5);
             c.SetQualityMult(5);
             c.SetSourceReputationMult(5);
             c.AddRankingEngineConfigSourceInfo(3, 4, {URI::SCHEME_HTTPS, Tolvan::REPUTATION_HIGHEST});
             w.SetDocumentDate(NOW);
             w.SetDocQuality(4);
             w.SetCollectionID(3);
             w.SetSourceID(4);
         }, 100 + 400 + 325 + 1000},
        {"ftp source, old date", [](RankingEngineConfig& c, RankingEngineDocWeight& w, DocumentIDWeight&) {
             // An age of 40000000 s leaves 50 × (1 − 0.2537) = 37.3, cut to 37, and 37 × 2 × 0.75
             // = 55.5 is cut to 55. The record's collection and source ids are left at their
             // defaults, which match the registration under 0, 0.
             c.SetDocDateMult(2);
             c.SetQualityMult(5);
             c.AddRankingEngineConfigSourceInfo(0, 0, {URI::SCHEME_FTP, Tolvan::REPUTATION_NONE});
             w.SetDocumentDate(NOW - 40000000);
         }, /* recency 37 × 2 × 0.75 */ 55},
        {"only language", [](RankingEngineConfig& c, RankingEngineDocWeight& w, DocumentIDWeight&) {
             // The query language is German, bit 8. A record in that language alone earns 12 × 3 =
             // 36, a record in several languages including it earns half, and a record without it
             // earns nothing.
             c.SetLanguageMult(3);
             w.SetLanguage(8);
         }, 36},
        {"one of its languages", [](RankingEngineConfig& c, RankingEngineDocWeight& w, DocumentIDWeight&) {
             c.SetLanguageMult(3);
             w.SetLanguage(8 | 1);
         }, 18},
        {"other language", [](RankingEngineConfig& c, RankingEngineDocWeight& w, DocumentIDWeight&) {
             c.SetLanguageMult(3);
             w.SetLanguage(2);
         }, 0},
    };
    for (const Case& c : cases) {
        RankingEngineConfig config = ZeroConfig();
        RankingEngineDocWeight record = plain;
        // Starting from 1000 shows that bonuses are added to the raw weight and do not replace it.
        DocumentIDWeight entry{.DocumentID = 9, .Weight = 1000};
        c.Setup(config, record, entry);
        Ranking ranking(config);
        ranking.Source->Weights[9] = record;
        RankingEngine::RankedList ranked;
        ranked.push_back(entry);
        ranking.Engine->ApplyDocumentWeights(ranked, 1, NOW, u"German");
        EXPECT_EQ(ranked[0].Weight, 1000 + c.Added) << c.Name;
        // The read lock must have been released by the time the step returns.
        EXPECT_EQ(ranking.Source->Locked, 0) << c.Name;
    }
}

TEST(RankingDocumentWeights, ReturnsTheAverageNormAndSaturatesHugeLinkRanks)
{
    RankingEngineConfig config = ZeroConfig();
    config.SetLinkRankMult(9);
    Ranking ranking(config);
    RankingEngineDocWeight big;
    // 1e30 × 100 × 9 is far beyond 32 bits. The weight must stop at the largest value, because a
    // wrapped sum would send the best-linked document down the list.
    big.SetLinkRank(1e30f);
    big.SetDocumentLength(2);
    ranking.Source->Weights[1] = big;
    // Document 2 has no record: length class 0, norm 16.
    RankingEngine::RankedList ranked = Entries({{1, 5}, {2, 7}, {3, 9}});
    // The returned norm is the integer average over the processed span: class 2 gives 31, the
    // default record 16, and 47 / 2 = 23. RankDocuments needs it as the average length for
    // RefineWeights.
    EXPECT_EQ(ranking.Engine->ApplyDocumentWeights(ranked, 2, NOW, u""), (31u + 16) / 2);
    EXPECT_EQ(ranked[0].Weight, 0xFFFFFFFFu);
    EXPECT_EQ(ranked[1].Weight, 7u);
    EXPECT_EQ(ranked[2].Weight, 9u) << "past the span";
    RankingEngine::RankedList none;
    // A span of 50000 over an empty list must be limited to the list's size, and the average of
    // nothing is 0 without a division.
    EXPECT_EQ(ranking.Engine->ApplyDocumentWeights(none, 50000, NOW, u""), 0u);
}

// ---- Refinement --------------------------------------------------------------------

TEST(RankingRefinement, TermFrequencyTimesInverseFrequencyPerPositionClass)
{
    // N 1000, the term in 10 documents: u 94, idf log10 94.
    struct Case {
        // Occurrences and position class are the parts of the posting that matter here, as the
        // flag multipliers are not used by this step.
        Posting Flags;
        std::uint8_t LengthClass;
        std::uint32_t Postings;
        std::uint32_t Added;
    };
    // The u values agree with (N − n) / (n + 0.5), fraction cut: 990 / 10.5 = 94 for 10 postings
    // and 999 / 1.5 = 666 for one. In the third row length class 2 has norm 31 against an average
    // of 16, so a document longer than average is involved. The last row reaches the cap, which
    // corresponds to 2000 points at multiplier 5.
    const std::vector<Case> cases = {
        {{.Occurrences = 3, .PositionClass = 0}, 0, 10, 1240},  // K 1
        {{.Occurrences = 32, .PositionClass = 3}, 0, 10, 418},  // 32 stored as 0
        {{.Occurrences = 3, .PositionClass = 2}, 2, 10, 516},   // ℓ 31 over A 16
        {{.Occurrences = 31, .PositionClass = 0}, 0, 1, 2000},  // idf log10 666: capped at 10
    };
    for (const Case& c : cases) {
        RankingEngineConfig config = ZeroConfig();
        config.SetTFIDFMult(5);
        Ranking ranking(config);
        RankingEngineDocWeight record;
        record.SetDocumentLength(c.LengthClass);
        ranking.Source->Weights[5] = record;
        Posting posting = c.Flags;
        posting.DocumentID = 5;
        RankingEngine::TermList terms = {Importance(MakeTerm({posting}, c.Postings))};
        // Document 6 is a control in the same span: it has neither a posting nor a record and must
        // keep its 100.
        RankingEngine::RankedList ranked = Entries({{5, 100}, {6, 100}});
        // The arguments after the terms are the collection size N and the average norm A, the
        // value that ApplyDocumentWeights returns in a full ranking.
        ranking.Engine->RefineWeights(ranked, 2, terms, 1000, 16);
        EXPECT_EQ(ranked[0].Weight, 100 + c.Added) << int(c.Flags.Occurrences);
        EXPECT_EQ(ranked[1].Weight, 100u) << "no posting, nothing added";
    }
}

TEST(RankingRefinement, TheSumIsSharedOverEveryTermOfTheList)
{
    RankingEngineConfig config = ZeroConfig();
    config.SetTFIDFMult(5);
    Ranking ranking(config);
    // Two terms, only the first in the document: 1240 / 2; a term in every
    // document has u 0 and adds nothing.
    RankingEngine::TermList terms = {Importance(MakeTerm({{.DocumentID = 5, .Occurrences = 3}}, 10)),
                                     Importance(MakeTerm({{.DocumentID = 6}}, 1000))};
    // The second term has 1000 postings in 1000 documents, so it adds nothing but still counts in
    // the divisor. That halves the 1240 of the first case above.
    RankingEngine::RankedList ranked = Entries({{5, 0}});
    ranking.Engine->RefineWeights(ranked, 1, terms, 1000, 16);
    EXPECT_EQ(ranked[0].Weight, 620u);
    // Unlike ComputeRawWeights, this step moves the cursors of the caller's own list. Whoever
    // reuses a term list after it has to take that into account.
    EXPECT_NE(terms[0].Cursor, nullptr) << "the cursor is left at the posting";
}

// ---- Closeness ---------------------------------------------------------------------

TEST(RankingAdjacency, ClosenessOfEveryPairOfPresentTerms)
{
    // One document is described by the positions of each query term in it.
    struct Case {
        const char* Name;
        std::vector<std::vector<std::uint32_t>> Positions; // per term; empty: absent
        std::uint32_t Added;
    };
    // The closeness is 1 − Σ√(words between) / (10 × pairs), worth 1000 points at multiplier 5.
    // One word between two terms costs 1/10, so 900. Three terms make three pairs, so the same gap
    // costs 1/30 and leaves 966.67, cut to 966. With 296 words between, √296 / 10 exceeds 1 and
    // the bonus stays at 0.
    const std::vector<Case> cases = {
        {"neighbours", {{3}, {4}}, 1000},
        {"one between", {{3}, {5}}, 900},
        {"same position", {{3}, {3}}, 1000},
        {"far apart", {{3}, {300}}, 0},
        {"closest pair counts", {{3, 100}, {60, 102}}, 900},
        {"one term present", {{3}, {}}, 0},
        {"two of three present", {{3}, {5}, {}}, 966},
        {"three present", {{3}, {4}, {5}}, 966}, // √0 + √0 + √1 over 30
    };
    for (const Case& c : cases) {
        RankingEngineConfig config = ZeroConfig();
        config.SetAdjacencyMult(5);
        Ranking ranking(config);
        RankingEngine::TermList terms;
        for (const auto& positions : c.Positions) {
            auto term = MakeTerm({{.DocumentID = 1}});
            // Loaded with its positions, as the words typed are.
            term->GetDocumentPositions().resize(term->GetDocumentWeights().size());
            // An empty list registers nothing, so GetOccurences reports the term as absent
            // although it has a posting. At least two present terms are needed for a bonus.
            if (!positions.empty())
                ranking.Source->Positions[{term.Get(), 1}] = positions;
            terms.push_back(Importance(term));
        }
        RankingEngine::RankedList ranked = Entries({{1, 50}});
        // The positions are looked up per term and document, and for each pair the smallest
        // distance counts: 100 and 102 in the closest pair case.
        ranking.Engine->ApplyAdjacency(ranked, 1, terms);
        EXPECT_EQ(ranked[0].Weight, 50 + c.Added) << c.Name;
    }
}

TEST(RankingAdjacency, StopsOnceAnEntryCannotReachTheBestTen)
{
    RankingEngineConfig config = ZeroConfig();
    config.SetAdjacencyMult(5); // bonus 1000
    Ranking ranking(config);
    auto a = MakeTerm({});
    auto b = MakeTerm({});
    RankingEngine::RankedList ranked;
    // Ten strong entries, one that falls just short and three weak ones, in descending weight. The
    // early stop depends on that order, since entries after the stop are assumed to be no heavier.
    for (std::uint32_t id = 0; id < 14; ++id) {
        ranked.push_back({.DocumentID = id, .Weight = id < 10 ? 5000u : id == 10 ? 4500u : 100u});
        ranking.Source->Positions[{a.Get(), id}] = {1};
        ranking.Source->Positions[{b.Get(), id}] = {2};
    }
    RankingEngine::TermList terms = {Importance(a), Importance(b)};
    // A span of 40 is larger than the list of 14 and must be limited to it.
    ranking.Engine->ApplyAdjacency(ranked, 40, terms);
    for (std::uint32_t id = 0; id < 10; ++id)
        EXPECT_EQ(ranked[id].Weight, 6000u);
    // 4500 + 1000 is below the smallest of the best ten (6000): the step
    // stops at the eleventh.
    EXPECT_EQ(ranked[10].Weight, 4500u);
    EXPECT_EQ(ranked[11].Weight, 100u);
    // Ten scored entries times two terms. The eleventh entry is rejected on its weight alone,
    // before its positions are read.
    EXPECT_EQ(ranking.Source->OccurenceCalls, 20);
}

TEST(RankingAdjacency, AnEntryThatCanStillReachTheBestTenIsScored)
{
    RankingEngineConfig config = ZeroConfig();
    config.SetAdjacencyMult(5);
    Ranking ranking(config);
    auto a = MakeTerm({});
    auto b = MakeTerm({});
    RankingEngine::RankedList ranked;
    for (std::uint32_t id = 0; id < 12; ++id) {
        ranked.push_back({.DocumentID = id, .Weight = id < 10 ? 5000u : 4000u});
        ranking.Source->Positions[{a.Get(), id}] = {1};
        // The first ten have 498 words between the terms, which earns nothing, so the bar stays at
        // 5000. The last two have neighbouring terms and earn the full 1000.
        ranking.Source->Positions[{b.Get(), id}] = {id < 10 ? 500u : 2u};
    }
    RankingEngine::TermList terms = {Importance(a), Importance(b)};
    ranking.Engine->ApplyAdjacency(ranked, 40, terms);
    // The best ten keep 5000 (far apart); 4000 + 1000 is not below 5000.
    EXPECT_EQ(ranked[10].Weight, 5000u);
    // The heap now holds 5000 × 10 still (5000 is not above 5000); the
    // twelfth is scored as well.
    EXPECT_EQ(ranked[11].Weight, 5000u);
}

// ---- Documents counted -------------------------------------------------------------

// A term whose documents the evaluator counted (those a caller may read)
// weighs, in every step, as a term of that many postings: the weight of a
// query never depends on postings the caller does not count.
TEST(RankingCountedDocuments, ACountedTermWeighsAsATermOfThatManyPostings)
{
    RankingEngineConfig config; // every multiplier 5
    config.SetNumberOfResultsToRefine(10);
    Ranking ranking(config);
    const std::vector<Posting> postings = {{.DocumentID = 2, .Occurrences = 3, .Title = true, .Bold = true},
                                           {.DocumentID = 4, .Occurrences = 1}};
    // 2 is exactly the number of real postings, 7 and 40 need padding. Each stays below the
    // collection size of 50, whereas the 300 postings of the wide term exceed it, so a step that
    // used the posting count would give a different weight.
    for (const std::uint32_t counted : {2u, 7u, 40u}) {
        SCOPED_TRACE(counted);
        TermImportance wide = Importance(MakeTerm(postings, 300));
        // Overrides the frequency while the posting list keeps its 300 entries.
        wide.Documents = counted;
        TermImportance exact = Importance(MakeTerm(postings, counted));
        RankingEngine::TermList widened = {wide};
        RankingEngine::TermList plain = {exact};
        EXPECT_EQ(widened[0].DocumentFrequency(), counted);
        // The best weight has to follow the counted frequency too; otherwise the percentages would
        // differ even with equal weights.
        EXPECT_EQ(ranking.Engine->GetBestPossibleWeight(widened, 50), ranking.Engine->GetBestPossibleWeight(plain, 50));
        RankingEngine::RankedList left, right;
        // Both lists start empty, so the raw weights are computed for both terms and the
        // comparison covers the full chain of steps.
        ranking.Engine->RankDocuments(Matches({2, 4}), widened, u"", Tolvan::SORT_BY_RELEVANCE, 50, left, NOW);
        ranking.Engine->RankDocuments(Matches({2, 4}), plain, u"", Tolvan::SORT_BY_RELEVANCE, 50, right, NOW);
        ASSERT_EQ(left.size(), right.size());
        for (std::size_t i = 0; i < left.size(); ++i) {
            EXPECT_EQ(left[i].DocumentID, right[i].DocumentID);
            EXPECT_EQ(left[i].Weight, right[i].Weight);
            EXPECT_FLOAT_EQ(left[i].PctScore, right[i].PctScore);
        }
    }
    // Left at its default, the count is the term's postings.
    EXPECT_EQ(Importance(MakeTerm(postings, 300)).DocumentFrequency(), 300u);
    // Without a term the frequency is 0, so an empty TermImportance can be asked without a prior
    // null check.
    EXPECT_EQ(TermImportance().DocumentFrequency(), 0u);
}

// ---- Best possible weight and whole rankings ---------------------------------------

TEST(RankingBestWeight, FollowsTheTermsAndMultipliers)
{
    Ranking ranking{RankingEngineConfig()}; // every multiplier 5
    RankingEngine::TermList none;
    // Without terms only the bonuses from the document record remain: 457 × 5 × 9 / 10 = 2056 in
    // integers.
    EXPECT_EQ(ranking.Engine->GetBestPossibleWeight(none, 1000), (150u + 140 + 55 + 12 + 100) * 5 * 9 / 10);
    RankingEngine::TermList one = {Importance(MakeTerm({}, 10))};
    EXPECT_EQ(ranking.Engine->GetBestPossibleWeight(one, 1000), 5142u);
    RankingEngine::TermList two = {Importance(MakeTerm({}, 10)), Importance(MakeTerm({}, 500), 1)};
    EXPECT_EQ(ranking.Engine->GetBestPossibleWeight(two, 1000), 5953u);
    // Six equal terms without postings, one more than the five that count in the raw weights.
    RankingEngine::TermList six(6, Importance(MakeTerm({})));
    EXPECT_EQ(ranking.Engine->GetBestPossibleWeight(six, 100), 5440u);

    Ranking zero(ZeroConfig());
    // With the multipliers at 0 no weight can be reached, whatever the terms are. This is the best
    // weight 0 that Percentage has to handle.
    EXPECT_EQ(zero.Engine->GetBestPossibleWeight(two, 1000), 0u);
}

TEST(RankingWhole, BestWeightZeroGivesHundredEverywhere)
{
    Ranking ranking(ZeroConfig());
    RankingEngine::TermList terms = {Importance(MakeTerm({{.DocumentID = 1, .Bold = true}, {.DocumentID = 2}}))};
    RankingEngine::RankedList ranked;
    ranking.Engine->RankDocuments(Matches({1, 2}), terms, u"", Tolvan::SORT_BY_RELEVANCE, 10, ranked, NOW);
    ASSERT_EQ(ranked.size(), 2u);
    // Both weight and best are 0 here, so the 100 comes from the rule for a best weight of 0 and
    // not from a ratio.
    for (const DocumentIDWeight& entry : ranked)
        EXPECT_FLOAT_EQ(entry.PctScore, 100);
}

TEST(RankingWhole, OneTermQueryRanksWithoutClosenessAndOrdersByWeightThenId)
{
    RankingEngineConfig config;
    config.SetNumberOfResultsToRefine(0);
    Ranking ranking(config);
    auto term = MakeTerm({{.DocumentID = 1, .Bold = true}, {.DocumentID = 2, .Title = true},
                          {.DocumentID = 3, .Bold = true}, {.DocumentID = 4}});
    // Positions are available on purpose: the closeness step could read them, so 0 calls proves
    // that it was skipped for a single term.
    ranking.Source->Positions[{term.Get(), 1}] = {1};
    RankingEngine::TermList terms = {Importance(term)};
    RankingEngine::RankedList ranked;
    ranking.Engine->RankDocuments(Matches({1, 2, 3, 4}), terms, u"", Tolvan::SORT_BY_RELEVANCE, 1000, ranked, NOW);
    ASSERT_EQ(ranked.size(), 4u);
    EXPECT_EQ(ranking.Source->OccurenceCalls, 0);
    // At multiplier 5 a title is worth 35 × 12 = 420 and bold 5 × 12 = 60, so document 2 leads, 1
    // and 3 tie, and 4 comes last.
    EXPECT_EQ(ranked[0].DocumentID, 2u);
    EXPECT_EQ(ranked[1].DocumentID, 3u) << "equal weights: the higher id first";
    EXPECT_EQ(ranked[2].DocumentID, 1u);
    EXPECT_EQ(ranked[3].DocumentID, 4u);
    const std::uint32_t best = ranking.Engine->GetBestPossibleWeight(terms, 1000);
    for (const DocumentIDWeight& entry : ranked)
        EXPECT_FLOAT_EQ(entry.PctScore, RankingEngine::Percentage(entry.Weight, best));
    // With no entries to refine the caller's cursors stay untouched by the whole ranking.
    EXPECT_EQ(terms[0].Cursor, nullptr);
}

TEST(RankingWhole, ARawWeightAboveTheBestShowsHundred)
{
    RankingEngineConfig config = ZeroConfig();
    config.SetLinkRankMult(1);
    Ranking ranking(config);
    RankingEngineDocWeight record;
    // Adds 50 × 100 × 1 = 5000. Link rank has no upper limit in the best possible weight, so the
    // cap in Percentage is what keeps the score at 100.
    record.SetLinkRank(50);
    ranking.Source->Weights[1] = record;
    RankingEngine::TermList terms = {Importance(MakeTerm({{.DocumentID = 1}}))};
    RankingEngine::RankedList ranked;
    ranking.Engine->RankDocuments(Matches({1}), terms, u"", Tolvan::SORT_BY_RELEVANCE, 10, ranked, NOW);
    ASSERT_EQ(ranked.size(), 1u);
    EXPECT_GT(ranked[0].Weight, ranking.Engine->GetBestPossibleWeight(terms, 10));
    EXPECT_FLOAT_EQ(ranked[0].PctScore, 100);
}

TEST(RankingWhole, AFilledListIsRankedWithoutRecomputingRawWeights)
{
    RankingEngineConfig config = ZeroConfig();
    config.SetLinkRankMult(1);
    config.SetAdjacencyMult(1);
    Ranking ranking(config);
    RankingEngineDocWeight record;
    record.SetLinkRank(10); // + 1000
    ranking.Source->Weights[7] = record;
    // Two terms let the closeness step run, but no positions are registered, so it adds nothing.
    RankingEngine::TermList terms = {Importance(MakeTerm({})), Importance(MakeTerm({}))};
    // A list that already has entries tells RankDocuments to skip ComputeRawWeights. The empty
    // match list confirms it: the entries and their weights can come only from here. The link rank
    // then lifts document 7 from 500 to 1500, past document 3.
    RankingEngine::RankedList ranked = Entries({{3, 600}, {7, 500}});
    ranking.Engine->RankDocuments(Matches({}), terms, u"", Tolvan::SORT_BY_RELEVANCE, 10, ranked, NOW);
    ASSERT_EQ(ranked.size(), 2u);
    EXPECT_EQ(ranked[0].DocumentID, 7u);
    EXPECT_EQ(ranked[0].Weight, 1500u);
    EXPECT_EQ(ranked[1].Weight, 600u);
}

TEST(RankingWhole, DateOrdersKeepEveryMatchAtHundredWithTheIdAsTieBreak)
{
    Ranking ranking{RankingEngineConfig()};
    // Documents 1 and 3 share a date, so their order depends on the tie break alone.
    for (auto [id, date] : {std::pair{1u, 100u}, {2u, 200u}, {3u, 100u}}) {
        RankingEngineDocWeight record;
        record.SetDocumentDate(date);
        ranking.Source->Weights[id] = record;
    }
    // Deliberately unordered, so that a result in input order would fail each of the expected
    // orders.
    const RankingEngine::MatchList matching = Matches({3, 1, 4, 2}); // 4 has no record: date 0
    struct Case {
        Tolvan::SortCriteria Sort;
        std::vector<std::uint32_t> Order;
    };
    // Equal dates put the higher id first in newest-first order and the lower id first in
    // oldest-first order. The indexed date orders go by document id alone. A criterion outside the
    // handled values leaves the list empty.
    for (const Case& c : {Case{Tolvan::SORT_BY_DATE_NEWEST_FIRST, {2, 3, 1, 4}},
                          Case{Tolvan::SORT_BY_DATE_OLDEST_FIRST, {4, 1, 3, 2}},
                          Case{Tolvan::SORT_BY_INDEXED_DATE_NEWEST_FIRST, {4, 3, 2, 1}},
                          Case{Tolvan::SORT_BY_INDEXED_DATE_OLDEST_FIRST, {1, 2, 3, 4}},
                          Case{static_cast<Tolvan::SortCriteria>(6), {}}}) {
        // Document 2 has a title hit, yet the entries must show weight 0 and title count 0: date
        // orders do not compute weights at all.
        RankingEngine::TermList terms = {Importance(MakeTerm({{.DocumentID = 2, .Title = true}}))};
        RankingEngine::RankedList ranked;
        ranking.Engine->RankDocuments(matching, terms, u"", c.Sort, 10, ranked, NOW);
        ASSERT_EQ(ranked.size(), c.Order.size()) << c.Sort;
        for (std::size_t i = 0; i < ranked.size(); ++i) {
            EXPECT_EQ(ranked[i].DocumentID, c.Order[i]) << c.Sort << " at " << i;
            EXPECT_EQ(ranked[i].Weight, 0u);
            EXPECT_FLOAT_EQ(ranked[i].PctScore, 100);
            EXPECT_EQ(ranked[i].TitleCount, 0u);
        }
    }
    RankingEngine::TermList terms;
    RankingEngine::RankedList ranked;
    // Ranking no matches by relevance, here also without terms, must end with an empty list.
    ranking.Engine->RankDocuments(Matches({}), terms, u"", Tolvan::SORT_BY_RELEVANCE, 10, ranked, NOW);
    EXPECT_TRUE(ranked.empty());
}

TEST(RankingWhole, EqualsTheStepsWithEverySortOnRandomMatches)
{
    // RankDocuments leaves out sorts that the next step makes as a whole;
    // the result must be the steps' own, each followed by its sort.
    std::mt19937 random(83);
    // Each size crosses a different limit: 30 is below the closeness span of 40, 700 is above its
    // refinement count of 500, and 12000 is above both the 10000 entries sorted after the document
    // weights and the 5000 refined.
    for (std::uint32_t matches : {30u, 700u, 12000u}) {
        RankingEngineConfig config;
        config.SetNumberOfResultsToRefine(matches == 700 ? 500 : 5000);
        // Records draw collection 0 or 1, so part of them match this source and the others take
        // the path of an absent source.
        config.AddRankingEngineConfigSourceInfo(1, 1, {URI::SCHEME_HTTP, Tolvan::REPUTATION_HIGH});
        Ranking ranking(config);
        RankingEngine::TermList terms;
        RankingEngine::MatchList matching;
        std::vector<std::vector<Posting>> postings(3);
        for (std::uint32_t id = 0; id < matches; ++id) {
            matching.push_back(id);
            RankingEngineDocWeight record;
            record.SetDocumentLength(static_cast<std::uint8_t>(random() % 12));
            record.SetTitleLength(static_cast<std::uint8_t>(random() % 8));
            record.SetDocumentDate(static_cast<std::uint32_t>(NOW - random() % 100000000));
            record.SetCollectionID(static_cast<std::uint16_t>(random() % 2));
            record.SetSourceID(1);
            record.SetLinkRank(static_cast<float>(random() % 100) / 50);
            ranking.Source->Weights[id] = record;
            for (auto& list : postings) {
                // Leaves out about a third of the documents per term, so that matches carry zero
                // to three of the terms.
                if (random() % 3 == 0)
                    continue;
                // Draws run up to 39, so they include counts that the five stored bits reduce: 32
                // is stored as 0 and 39 as 7.
                list.push_back({.DocumentID = id, .Occurrences = static_cast<std::uint32_t>(random() % 40),
                                .Title = random() % 4 == 0, .Summary = random() % 5 == 0,
                                .Concept = static_cast<std::uint8_t>(random() % 16), .Bold = random() % 2 == 0,
                                .PositionClass = static_cast<std::uint8_t>(random() % 4)});
            }
        }
        for (const auto& list : postings) {
            auto term = MakeTerm(list);
            for (const Posting& p : list) {
                // About half of the postings get positions, which varies how many terms the
                // closeness step finds present in a document.
                if (random() % 2 == 0)
                    ranking.Source->Positions[{term.Get(), p.DocumentID}] = {static_cast<std::uint32_t>(random() % 50),
                                                                             100};
            }
            terms.push_back(Importance(term, static_cast<std::uint32_t>(random() % 3)));
        }
        const std::uint32_t documents = matches * 2;

        RankingEngine::RankedList whole;
        // A separate copy for the whole ranking, because RefineWeights leaves the cursors of its
        // list moved and the two runs must not influence each other.
        RankingEngine::TermList wholeTerms = terms;
        ranking.Engine->RankDocuments(matching, wholeTerms, u"English", Tolvan::SORT_BY_RELEVANCE, documents, whole, NOW);

        RankingEngine::RankedList steps;
        RankingEngine& engine = *ranking.Engine;
        engine.ComputeRawWeights(terms, matching, documents, steps);
        // The raw weights come in match order, and the steps below work on a prefix, so the full
        // sort has to come first to put the best entries there.
        RankingEngine::SortByWeight(steps, steps.size());
        const std::size_t n = steps.size();
        const std::uint32_t norm = engine.ApplyDocumentWeights(steps, std::min<std::size_t>(50000, n), NOW, u"English");
        // Only the leading part is sorted again after each step, as far as a later step or the top
        // of the list needs it. The spans shrink from 50000 to 10000, the refined count and
        // finally 40; changing one here without the engine breaks the comparison.
        RankingEngine::SortByWeight(steps, std::min<std::size_t>(10000, n));
        const std::size_t refined = std::min<std::size_t>(config.GetNumberOfResultsToRefine(), n);
        engine.RefineWeights(steps, refined, terms, documents, norm);
        RankingEngine::SortByWeight(steps, refined);
        engine.ApplyAdjacency(steps, std::min<std::size_t>(40, n), terms);
        RankingEngine::SortByWeight(steps, std::min<std::size_t>(40, n));

        ASSERT_EQ(whole.size(), steps.size());
        for (std::size_t i = 0; i < whole.size(); ++i) {
            // ASSERT stops at the first difference, since one swapped entry would otherwise report
            // thousands of followers.
            ASSERT_EQ(whole[i].DocumentID, steps[i].DocumentID) << matches << " at " << i;
            ASSERT_EQ(whole[i].Weight, steps[i].Weight) << matches << " at " << i;
        }
    }
}

TEST(RankingWhole, ExtremeSettingsAndRecordsStayWithinBounds)
{
    // Every multiplier at 9 or 0, link ranks up to the float limit, dates at
    // both ends, empty and null terms: percentages stay within 0 to 100 and
    // the list is in weight order where a step sorted it.
    std::mt19937 random(1083);
    // The seed is fixed and the generator's sequence is defined by the standard, so a failing
    // round can be repeated; its number is in the messages.
    for (int round = 0; round < 40; ++round) {
        RankingEngineConfig config;
        for (auto setter : {&RankingEngineConfig::SetTitleMult, &RankingEngineConfig::SetConceptMult,
                            &RankingEngineConfig::SetLinkRankMult, &RankingEngineConfig::SetDocDateMult,
                            &RankingEngineConfig::SetTFIDFMult, &RankingEngineConfig::SetAdjacencyMult,
                            &RankingEngineConfig::SetSourceReputationMult, &RankingEngineConfig::SetQualityMult})
            (config.*setter)(random() % 2 == 0 ? 9 : 0);
        // Gives 0, 20 or 40 entries to refine: none, fewer than the closeness span of 40, or
        // exactly as many.
        config.SetNumberOfResultsToRefine(static_cast<std::uint32_t>(random() % 3) * 20);
        config.AddRankingEngineConfigSourceInfo(0, 0, {static_cast<URI::SCHEME_TYPE>(random() % 10 - 2),
                                                       static_cast<Tolvan::Reputation>(random() % 12 - 2)});
        Ranking ranking(config);
        RankingEngine::MatchList matching;
        std::vector<Posting> postings;
        for (std::uint32_t id = 0; id < 60; ++id) {
            matching.push_back(id * 3);
            RankingEngineDocWeight record;
            // From nothing through a rank that is cut to 0 up to infinity, so that sums have to
            // stop at the 32-bit limit.
            const float ranks[] = {0, 1e-7f, 3.4e38f, 12345.0f, std::numeric_limits<float>::infinity()};
            record.SetLinkRank(ranks[random() % 5]);
            // Dates lie either far in the future or within 0 to 2, so ages come out strongly
            // negative or close to the whole of NOW.
            record.SetDocumentDate(random() % 2 == 0 ? 0xFFFFFFFFu : static_cast<std::uint32_t>(random() % 3));
            record.SetTitleLength(static_cast<std::uint8_t>(random() % 64));
            record.SetDocumentLength(static_cast<std::uint8_t>(random() % 32));
            record.SetLanguage(static_cast<std::uint8_t>(random() % 128));
            record.SetDocQuality(static_cast<std::uint8_t>(random() % 8));
            ranking.Source->Weights[id * 3] = record;
            postings.push_back({.DocumentID = id * 3, .Occurrences = static_cast<std::uint32_t>(random() % 32),
                                .Title = random() % 2 == 0, .Concept = static_cast<std::uint8_t>(random() % 16),
                                .PositionClass = static_cast<std::uint8_t>(random() % 4)});
        }
        auto term = MakeTerm(postings);
        // Positions at both ends of the 32-bit range test the distance arithmetic with very large
        // values.
        for (const Posting& p : postings)
            ranking.Source->Positions[{term.Get(), p.DocumentID}] = {0, 0xFFFFFFF0u};
        // A type of 1000, a term without postings and an entry without a term at all must pass
        // through every step.
        RankingEngine::TermList terms = {Importance(term, 1000), Importance(MakeTerm({})), TermImportance()};
        // Up to five repeats of the same Term bring the list to as many as eight entries, above
        // the five that count, and let several entries walk one posting list.
        for (int extra = random() % 6; extra > 0; --extra)
            terms.push_back(Importance(term, static_cast<std::uint32_t>(random() % 30)));
        RankingEngine::RankedList ranked;
        // The collection size is 0 in some rounds, although there are 60 matches, and close to
        // 2^28 or 2^29 in the others.
        ranking.Engine->RankDocuments(matching, terms, u"English", Tolvan::SORT_BY_RELEVANCE,
                                      static_cast<std::uint32_t>(random() % 3) * 0xFFFFFFFu, ranked, NOW);
        // Sixty matches are far below 50,000, so none may be dropped for a low weight.
        ASSERT_EQ(ranked.size(), matching.size());
        for (std::size_t i = 0; i < ranked.size(); ++i) {
            EXPECT_GE(ranked[i].PctScore, 0) << round;
            EXPECT_LE(ranked[i].PctScore, 100) << round;
            // The order is checked inside the first 40 entries, the span sorted after the
            // closeness step.
            if (i > 0 && i < 40) {
                EXPECT_GE(ranked[i - 1].Weight, ranked[i].Weight) << round << " at " << i;
            }
        }
    }
}

} // namespace RankingEngineTests
