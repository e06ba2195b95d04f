/*
 * Scores the documents that match a query and puts them in order. RankDocuments either sorts by a
 * date or runs a chain of steps: raw weights from the terms' postings, bonuses from the document
 * records, a term frequency refinement, a bonus for terms close together, and last a percentage of
 * the best possible weight. The steps work on prefixes of the ranked list, and the sorting between
 * them decides which entries the next one sees. Sums run in 64 bits and are capped when stored.
 * The cursors in the term list serve a single run and are cleared in it.
 */
#include <KeywordIndexEngine/RankingEngine.h>

#include <KeywordIndexEngine/SliceTransactionLayout.h>

#include <VorskDetection/VorskCharsetLanguageDetection.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <queue>
#include <utility>

namespace Tolvan {

namespace RankingEngineDetail {

// The square root and base-10 logarithm of a count (the logarithm of 0
// taken as 0), computed at each call: a query asks for a logarithm per term
// and a square root per close pair of positions, fewer than any table would
// need to repay its making in each process that runs a query.
double SquareRoot(std::uint64_t value)
{
    return std::sqrt(static_cast<double>(value));
}

double Log10(std::uint64_t value)
{
    return value == 0 ? 0 : std::log10(static_cast<double>(value));
}

// ⌊value⌋ of a value that is never negative by construction; not-a-number
// and negative values give 0. Values are capped at 2^48, far above any
// stored weight, so that the few terms a step adds never wrap 64 bits.
constexpr double FLOOR_CAP = 281474976710656.0;

std::uint64_t Floor(double value)
{
    // Written as a negated test because not-a-number fails the comparison and so lands here;
    // converting it, or a value too big for 64 bits, to an integer is undefined in C++.
    if (!(value > 0))
        return 0;
    if (value >= FLOOR_CAP)
        return static_cast<std::uint64_t>(FLOOR_CAP);
    return static_cast<std::uint64_t>(value);
}

std::uint32_t Saturate(std::uint64_t value)
{
    return value > RankingEngine::MAX_WEIGHT ? RankingEngine::MAX_WEIGHT : static_cast<std::uint32_t>(value);
}

// The posting entry's flags as ranking reads them: bits 1-5 of the flag
// byte the occurrence count (0 standing for 32), bit 6 in title, bit 7 in
// summary; the weight word holds the other flags.
struct PostingFlags {
    RankingEngineTermDocWeight Weight;
    std::uint32_t Occurrences;
};

PostingFlags ReadPosting(const DocIDWeightStruct& entry)
{
    const std::uint32_t documentWord = static_cast<std::uint32_t>(entry.Flags) << 24;
    const std::uint32_t occurrences = (entry.Flags >> 1) & 0x1F;
    return {SliceTransactionLayout::UnpackTermWeight(documentWord, entry.Weight),
            occurrences == 0 ? 32u : occurrences};
}

// In seconds: 5 years of 365 days of 86400 seconds, leap days left out.
constexpr std::int64_t FIVE_YEARS = 157680000;
constexpr double DATE_FACTOR_WEB = 20.0 / 200;     // 0.1
constexpr double DATE_FACTOR_OTHER = 150.0 / 200;  // 0.75
constexpr std::uint64_t WEB_QUALITY_BASE = static_cast<std::uint64_t>((150.0 - 20.0) / 2); // 65
// Indexed by TermPosition(), which therefore has to stay below 4.
constexpr std::array<double, 4> POSITION_FACTOR = {2.0, 1.5, 1.0, 0.5};
constexpr std::array<std::uint32_t, 8> REPUTATION_BONUS = {0, 25, 60, 100, 125, 150, 175, 200};

bool IsWebScheme(VorskNetwork::URI::SCHEME_TYPE scheme)
{
    return scheme == VorskNetwork::URI::SCHEME_HTTP || scheme == VorskNetwork::URI::SCHEME_HTTPS;
}

bool IsLocalScheme(VorskNetwork::URI::SCHEME_TYPE scheme)
{
    return scheme == VorskNetwork::URI::SCHEME_FILE || scheme == VorskNetwork::URI::SCHEME_MAILTO ||
           scheme == VorskNetwork::URI::SCHEME_MAPI;
}

// Holds the source's weight records read-locked for one step.
class WeightsReadLock {
public:
    explicit WeightsReadLock(RankingDocumentSource& source) : m_Source(source) { m_Source.ReadLockWeights(); }
    ~WeightsReadLock() { m_Source.ReadUnlockWeights(); }
    WeightsReadLock(const WeightsReadLock&) = delete;
    WeightsReadLock& operator=(const WeightsReadLock&) = delete;

private:
    RankingDocumentSource& m_Source;
};

DocumentIDWeight DateSortedEntry(std::uint32_t documentID)
{
    DocumentIDWeight entry;
    entry.DocumentID = documentID;
    entry.PctScore = 100;
    return entry;
}

} // namespace RankingEngineDetail

namespace Rank = RankingEngineDetail;

RankingEngine::RankingEngine(const RankingEngineConfig& config, std::unique_ptr<RankingDocumentSource> source)
    : m_Config(config), m_Source(std::move(source))
{
}

RankingEngine::~RankingEngine() = default;

// ---- Helpers -----------------------------------------------------------------------

std::uint32_t RankingEngine::TypeFactor(std::uint32_t termType)
{
    return termType > 20 ? 30 : termType + 10;
}

double RankingEngine::TermFrequencyWeight(std::uint32_t postings, std::uint32_t documentCount)
{
    const double ratio = static_cast<double>(std::min(documentCount, postings)) /
                         static_cast<double>(std::max(documentCount, 1u));
    double rest = 1 - ratio;
    rest *= rest;
    return rest * rest + 0.01;
}

std::uint32_t RankingEngine::RoundedTermWeight(std::uint32_t postings, std::uint32_t documentCount)
{
    // 0.6661 becomes 67; a term in every document still gets 1.
    return static_cast<std::uint32_t>(std::floor(TermFrequencyWeight(postings, documentCount) * 100 + 0.5));
}

std::uint32_t RankingEngine::LengthNorm(std::uint8_t lengthClass)
{
    // A length class has 5 bits: 32 norms, computed once.
    static const std::array<std::uint32_t, 32> norms = [] {
        // Class 0 gives 16, class 1 gives 22 and class 2 gives 31, each cut to a whole number.
        std::array<std::uint32_t, 32> values{};
        for (std::uint32_t c = 0; c < values.size(); ++c)
            values[c] = static_cast<std::uint32_t>(std::pow(1.4, c) * 16);
        return values;
    }();
    return lengthClass < norms.size() ? norms[lengthClass] : static_cast<std::uint32_t>(std::pow(1.4, lengthClass) * 16);
}

std::uint32_t RankingEngine::RecencyBonus(std::int64_t date, std::int64_t now)
{
    // Falls evenly from 50 for a document of now, or dated in the future, to 0 at five years; one
    // of two and a half years gets 25. Multiplying before dividing matters, since the integer
    // division alone would give 0.
    if (date >= now)
        return 50;
    const std::int64_t start = now - Rank::FIVE_YEARS;
    if (date > start)
        return static_cast<std::uint32_t>((date - start) * 50 / Rank::FIVE_YEARS);
    return 0;
}

std::uint32_t RankingEngine::AgeBonus(std::int64_t date, std::int64_t now)
{
    if (date >= now)
        return 150;
    const double age = static_cast<double>(now - date);
    struct Step {
        double Span;
        std::uint32_t Top;
        double Fall;
    };
    // Each row holds the span, the bonus at age 0 and how much of it is lost over the span. The
    // age is taken as a share of the whole span: 30 minutes gives 150 - 10 = 140, two days 100 -
    // 14 = 86. Rows must stay in rising order of span, because the first that fits is used.
    static constexpr std::array<Step, 5> steps = {{
        {3600, 150, 20},       // an hour
        {86400, 130, 30},      // a day
        {604800, 100, 50},     // a week
        {2678400, 50, 25},     // a month of 31 days
        {31536000, 25, 25},    // a year of 365 days
    }};
    for (const Step& step : steps) {
        if (age < step.Span)
            return step.Top - static_cast<std::uint32_t>(age / step.Span * step.Fall);
    }
    return 0;
}

std::uint32_t RankingEngine::ReputationBonus(std::int32_t reputation)
{
    if (reputation < 0 || reputation >= static_cast<std::int32_t>(Rank::REPUTATION_BONUS.size()))
        return 0;
    return Rank::REPUTATION_BONUS[static_cast<std::size_t>(reputation)];
}

// Gives the single bit that stands for the language in a document's language byte. 0 means no
// preference or a language without a bit, and then no document gets the language bonus.
std::uint8_t RankingEngine::PreferredLanguageBit(const std::u16string& preferredLanguage)
{
    if (preferredLanguage.empty())
        return 0;
    switch (VorskDetection::CharsetLanguageDetection::LanguageID(preferredLanguage)) {
    case 1: return 1;
    case 2: return 2;
    case 5: return 4;
    case 4: return 8;
    case 10: return 16;
    case 7: return 32;
    case 8: return 64;
    default: return 0;
    }
}

float RankingEngine::Percentage(std::uint32_t raw, std::uint32_t best)
{
    const float ratio = static_cast<float>(raw) / static_cast<float>(best);
    // The square root lifts low scores: a quarter of the best weight shows as 50 percent. A best
    // weight of 0 yields infinity or not-a-number, and both come out as 100.
    const double percentage = std::sqrt(static_cast<double>(ratio)) * 100;
    if (std::isnan(percentage) || percentage > 100)
        return 100;
    return static_cast<float>(percentage);
}

// Sorts only the first count entries. Ties go to the higher document id, so the result does not
// depend on the order before the sort as long as ids are unique.
void RankingEngine::SortByWeight(RankedList& ranked, std::size_t count)
{
    count = std::min(count, ranked.size());
    std::sort(ranked.begin(), ranked.begin() + count, [](const DocumentIDWeight& a, const DocumentIDWeight& b) {
        if (a.Weight != b.Weight)
            return a.Weight > b.Weight;
        return a.DocumentID > b.DocumentID;
    });
}

// ---- Ranking -----------------------------------------------------------------------

void RankingEngine::RankDocuments(const MatchList& matching, TermList& terms, const std::u16string& preferredLanguage,
                                  SortCriteria sort, std::uint32_t documentCount, RankedList& ranked)
{
    RankDocuments(matching, terms, preferredLanguage, sort, documentCount, ranked,
                  Vorsk::DateTime::GetCurrentDateTime().UTCTime());
}

// ranked may come in filled, and then its weights are taken as they are and the raw pass is left
// out. The time is a parameter, so that all documents of a run are measured against the same
// moment.
void RankingEngine::RankDocuments(const MatchList& matching, TermList& terms, const std::u16string& preferredLanguage,
                                  SortCriteria sort, std::uint32_t documentCount, RankedList& ranked, std::int64_t now)
{
    if (matching.empty() && ranked.empty())
        return;
    if (sort != SORT_BY_RELEVANCE) {
        SortByDate(matching, sort, ranked);
        return;
    }
    if (ranked.empty()) {
        const std::size_t matches = matching.size();
        ranked.reserve(matches > ALWAYS_KEPT ? static_cast<std::size_t>(matches * 0.25 + ALWAYS_KEPT) : matches);
        ComputeRawWeights(terms, matching, documentCount, ranked);
        for (TermImportance& term : terms)
            term.Cursor = nullptr;
        // Weight order is total (ids are unique), so a sort whose every
        // entry the next step rewrites and re-sorts as a whole changes
        // nothing: it is skipped.
        if (ranked.size() > RESORT_SPAN)
            SortByWeight(ranked, ranked.size());
    }
    // The steps run over prefixes of what was ranked. The first 50000
    // matches are always kept, so on the computed road these prefixes are
    // those of the matching list; a list the evaluator filled bounds them.
    const std::size_t ranks = ranked.size();
    const std::uint32_t averageNorm =
        ApplyDocumentWeights(ranked, std::min<std::size_t>(DOCUMENT_STEP_SPAN, ranks), now, preferredLanguage);
    const std::uint32_t refine = m_Config.GetNumberOfResultsToRefine();
    // Skipped when the refinement covers the whole list, because it sorts all of it afterwards
    // anyway.
    if (refine == 0 || ranks > refine)
        SortByWeight(ranked, std::min<std::size_t>(RESORT_SPAN, ranks));

    if (refine > 0) {
        const std::size_t count = std::min<std::size_t>(refine, ranks);
        RefineWeights(ranked, count, terms, documentCount, averageNorm);
        SortByWeight(ranked, count);
    }
    if (m_Config.GetAdjacencyMult() > 0 && terms.size() >= 2) {
        const std::size_t count = std::min<std::size_t>(ADJACENCY_SPAN, ranks);
        ApplyAdjacency(ranked, count, terms);
        SortByWeight(ranked, count);
    }
    for (TermImportance& term : terms)
        term.Cursor = nullptr;

    const std::uint32_t best = GetBestPossibleWeight(terms, documentCount);
    for (DocumentIDWeight& entry : ranked)
        entry.PctScore = Percentage(entry.Weight, best);
}

// A document's raw weight is the sum of bonus x type factor x term weight over the terms it holds,
// divided by the sum of all counted term weights. One term of weight 67 and type 0, found in bold
// only with a multiplier of 1, gives 1 x 10 x 67 / 67 = 10. Title points are also summed apart,
// because ApplyDocumentWeights scales them again.
void RankingEngine::ComputeRawWeights(TermList& terms, const MatchList& matching, std::uint32_t documentCount,
                                      RankedList& ranked)
{
    // The counted terms: those of highest type, their cursors local to
    // this pass.
    TermList counted;
    for (const TermImportance& term : terms) {
        if (term.TheTerm)
            counted.push_back(term);
    }
    std::stable_sort(counted.begin(), counted.end(),
                     [](const TermImportance& a, const TermImportance& b) { return a.TermType > b.TermType; });
    if (counted.size() > COUNTED_TERMS)
        counted.resize(COUNTED_TERMS);

    struct CountedTerm {
        // Points into counted, which must not be resized once scored is filled.
        TermImportance* Term;
        std::uint64_t W;
        std::uint64_t Factor;
        bool Scan;
    };
    const bool large = Rank::Floor(m_Source->GetNumberOfDocuments() * 0.1) < matching.size();
    std::vector<CountedTerm> scored;
    std::uint64_t weightSum = 0;
    for (TermImportance& term : counted) {
        const std::uint32_t w = RoundedTermWeight(term.DocumentFrequency(), documentCount);
        weightSum += w;
        scored.push_back({&term, w, TypeFactor(term.TermType), large && term.IsFrequent && !term.IsNegated});
    }
    // Keeps the divisions below defined when no term was counted.
    weightSum = std::max<std::uint64_t>(weightSum, 1);

    const RankingEngineConfig& m = m_Config;
    const std::uint64_t conceptTop = 2 * static_cast<std::uint64_t>(m.GetConceptMult());
    std::array<std::uint64_t, 16> conceptBonus{};
    // Concept 0 gets nothing, concept 1 the full value, and each later one a sixteenth of it less:
    // a multiplier of 8 gives 16, 15, 14 and so on down to 2 for concept 15.
    for (std::uint32_t k = 1; k < conceptBonus.size(); ++k)
        conceptBonus[k] = Rank::Floor(conceptTop - (k - 1) / 16.0 * conceptTop);

    std::uint64_t keptSum = 0;
    std::uint64_t kept = 0;
    for (std::size_t i = 0; i < matching.size(); ++i) {
        const std::uint32_t documentID = matching[i];
        std::uint64_t score = 0;
        std::uint64_t titleSum = 0;
        std::uint32_t titleCount = 0;
        for (CountedTerm& term : scored) {
            // A reference, so the place one lookup leaves is where the lookup for the next
            // document starts.
            const DocIDWeightStruct*& cursor = term.Term->Cursor;
            if (!term.Term->TheTerm->GetDocumentWeight(documentID, !term.Scan, cursor, cursor))
                continue;
            const Rank::PostingFlags posting = Rank::ReadPosting(*cursor);
            const RankingEngineTermDocWeight& flags = posting.Weight;
            std::uint64_t b = 0;
            std::uint64_t c = 0;
            if (flags.IsInTitle()) {
                b = 7 * static_cast<std::uint64_t>(m.GetTitleMult());
                // Taken before the other bonuses are added to b, so it holds the title part alone.
                c = term.W * b;
                ++titleCount;
            }
            b += conceptBonus[flags.ConceptNumber()];
            if (flags.IsInSummary())
                b += 6 * static_cast<std::uint64_t>(m.GetSummaryMult());
            if (flags.IsPartOfURI())
                b += 5 * static_cast<std::uint64_t>(m.GetURIMult());
            if (flags.IsUnderlined())
                b += m.GetUnderlinedMult();
            if (flags.IsBigFont())
                b += m.GetBiggerFontMult();
            if (flags.IsBold())
                b += m.GetBoldMult();
            if (flags.IsCompanyServer())
                b += 20 * static_cast<std::uint64_t>(m.GetCompanyServerMult());
            if (flags.IsLastDirInURI())
                b += 5 * static_cast<std::uint64_t>(m.GetLastDirInURIMult());
            titleSum += c * term.Factor;
            score += b * term.Factor * term.W;
        }
        const std::uint32_t raw = Rank::Saturate(score / weightSum);
        // Past the first ALWAYS_KEPT matches a document must beat the average raw weight of those
        // kept so far.
        if (i >= ALWAYS_KEPT && raw <= keptSum / kept)
            continue;
        keptSum += raw;
        ++kept;
        DocumentIDWeight entry;
        entry.DocumentID = documentID;
        entry.Weight = raw;
        entry.TitleCount = titleCount;
        entry.TitleScore = Rank::Saturate(titleSum / weightSum);
        ranked.push_back(entry);
    }
}

// Adds what is known about the document itself and returns the average length norm of the entries
// it went through, which RefineWeights uses as the normal length.
std::uint32_t RankingEngine::ApplyDocumentWeights(RankedList& ranked, std::size_t count, std::int64_t now,
                                                  const std::u16string& preferredLanguage)
{
    count = std::min(count, ranked.size());
    const std::uint8_t languageBit = PreferredLanguageBit(preferredLanguage);
    const RankingEngineConfig& m = m_Config;
    const RankingEngineConfig::SourceInfoMap& sources = m.GetSourceInfoMap();
    const std::uint64_t dateMult = m.GetDocDateMult();
    const std::uint64_t qualityMult = m.GetQualityMult();

    std::uint64_t normSum = 0;
    Rank::WeightsReadLock lock(*m_Source);
    for (std::size_t i = 0; i < count; ++i) {
        DocumentIDWeight& entry = ranked[i];
        const RankingEngineDocWeight record = m_Source->GetDocumentWeight(entry.DocumentID);
        std::uint64_t raw = entry.Weight;

        const float linkRank = record.GetLinkRank();
        if (linkRank > 0.000001f)
            raw += Rank::Floor(static_cast<float>(m.GetLinkRankMult()) * linkRank * 100.0f);

        normSum += LengthNorm(record.GetDocumentLength());

        if (entry.TitleCount > 0 && record.GetTitleLength() > 0) {
            const double x = static_cast<double>(entry.TitleCount) / record.GetTitleLength();
            const double factor = (x * x + 1) * std::max(entry.TitleCount / 2.0, 1.0);
            // Weight already contains TitleScore, so only the growth is added. Two terms found in
            // a title of length 4 give x = 0.5 and a factor of 1.25, so a title score of 100 adds
            // 25. The factor is never below 1, hence the subtraction cannot wrap.
            raw += Rank::Floor(entry.TitleScore * factor) - entry.TitleScore;
        }

        const std::int64_t date = record.GetDocumentDate();
        const std::uint64_t dateBonus = RecencyBonus(date, now) + AgeBonus(date, now);
        const auto source = sources.find({record.GetCollectionID(), record.GetSourceID()});
        if (source != sources.end()) {
            const VorskNetwork::URI::SCHEME_TYPE scheme = source->second.GetSchemeType();
            const bool web = Rank::IsWebScheme(scheme);
            // The two date bonuses reach 200 together; the factor turns that into 20 for web
            // documents and 150 for others, per unit of the multiplier. Web documents get a fixed
            // amount on top further down.
            raw += Rank::Floor(static_cast<double>(dateBonus * dateMult) *
                                 (web ? Rank::DATE_FACTOR_WEB : Rank::DATE_FACTOR_OTHER));
            if (Rank::IsLocalScheme(scheme))
                raw += 60 * qualityMult;
            else if (web)
                raw += record.GetDocQuality() * qualityMult * 20 + Rank::WEB_QUALITY_BASE * dateMult;
            raw += static_cast<std::uint64_t>(ReputationBonus(source->second.GetReputation())) *
                   m.GetSourceReputationMult();
        }

        const std::uint8_t languages = record.GetLanguage();
        if ((languages & languageBit) != 0)
            raw += (languages == languageBit ? 12u : 6u) * static_cast<std::uint64_t>(m.GetLanguageMult());

        entry.Weight = Rank::Saturate(raw);
    }
    return static_cast<std::uint32_t>(normSum / std::max<std::size_t>(count, 1));
}

// This is the BM25 formula with 1.2 and 0.75 as its constants; the 2.2 is 1.2 + 1. The result is
// averaged over all terms of the query, so a term that is absent pulls it down.
void RankingEngine::RefineWeights(RankedList& ranked, std::size_t count, TermList& terms,
                                  std::uint32_t documentCount, std::uint32_t averageNorm)
{
    count = std::min(count, ranked.size());
    const double average = std::max(averageNorm, 1u);
    const std::uint64_t tfidfMult = m_Config.GetTFIDFMult();
    const std::uint64_t divisor = std::max<std::size_t>(terms.size(), 1);

    // The inverse document frequency of each term is the same for every
    // document.
    std::vector<double> idf(terms.size(), 0);
    for (std::size_t t = 0; t < terms.size(); ++t) {
        if (!terms[t].TheTerm)
            continue;
        const double n = documentCount;
        const double m = std::min(documentCount, terms[t].DocumentFrequency());
        // Rounding down makes common terms count for nothing: 10 postings in 1000 documents give
        // 94 and a logarithm of about 1.97, while 400 postings give 1 and 600 give 0, both with a
        // result of 0.
        idf[t] = Rank::Log10(Rank::Floor((n - m + 0.5) / (m + 0.5)));
    }

    // Each entry's posting of each term, found in one forward walk of the
    // term's postings over the entries taken in id order: the first posting
    // of the id, as a binary search from the start of the postings finds.
    const std::size_t termCount = terms.size();
    std::vector<std::pair<std::uint32_t, std::uint32_t>> byID(count);
    for (std::size_t i = 0; i < count; ++i)
        byID[i] = {ranked[i].DocumentID & DocIDWeightStruct::MAX_DOC_ID, static_cast<std::uint32_t>(i)};
    std::sort(byID.begin(), byID.end());
    std::vector<const DocIDWeightStruct*> postings(count * termCount, nullptr);
    for (std::size_t t = 0; t < termCount; ++t) {
        if (!terms[t].TheTerm)
            continue;
        const Term::DocumentWeights& weights = terms[t].TheTerm->GetDocumentWeights();
        const DocIDWeightStruct* posting = weights.begin();
        for (const auto& [id, index] : byID) {
            // posting is not moved on after a hit and never goes back, so the whole walk is
            // linear; it needs the postings in ascending id order.
            while (posting != weights.end() && posting->DocID < id)
                ++posting;
            if (posting == weights.end())
                break;
            if (posting->DocID == id)
                postings[index * termCount + t] = posting;
        }
    }

    Rank::WeightsReadLock lock(*m_Source);
    for (std::size_t i = 0; i < count; ++i) {
        DocumentIDWeight& entry = ranked[i];
        const RankingEngineDocWeight record = m_Source->GetDocumentWeight(entry.DocumentID);
        // 1 for a document of average length, 1.75 for a norm twice as large; a larger k weakens
        // the occurrence count.
        const double k = LengthNorm(record.GetDocumentLength()) / average * 0.75 + 0.25;
        double sum = 0;
        for (std::size_t t = 0; t < termCount; ++t) {
            const DocIDWeightStruct* found = postings[i * termCount + t];
            if (found == nullptr)
                continue;
            // The term's cursor is left at the posting, as a search would.
            terms[t].Cursor = found;
            const Rank::PostingFlags posting = Rank::ReadPosting(*found);
            const double tf = posting.Occurrences;
            // With k = 1 a single occurrence gives idf times the position factor, and more
            // occurrences approach 2.2 times that. The cap of 10 below limits what one term can
            // add.
            const double s = idf[t] * tf * 2.2 / (k * 1.2 + tf) * Rank::POSITION_FACTOR[posting.Weight.TermPosition()];
            sum += std::min(s, 10.0);
        }
        // A sum of 5 with a multiplier of 1 and two terms adds 200 / 2 = 100.
        entry.Weight = Rank::Saturate(entry.Weight + Rank::Floor(tfidfMult * sum * 40) / divisor);
    }
}

// Adds up to bonus for terms that stand near each other. Expects the list sorted by falling
// weight, as the early exit depends on it.
void RankingEngine::ApplyAdjacency(RankedList& ranked, std::size_t count, const TermList& terms)
{
    count = std::min(count, ranked.size());
    const std::uint64_t bonus = 200 * static_cast<std::uint64_t>(m_Config.GetAdjacencyMult());
    const std::uint64_t termCount = terms.size();
    const double pairs = static_cast<double>(termCount * (termCount - 1) / 2);
    if (pairs == 0)
        return;

    std::priority_queue<std::uint32_t, std::vector<std::uint32_t>, std::greater<>> best;
    std::vector<Vorsk::SmartPtr<RankingDocumentSource::Occurence>> positions(terms.size());
    std::vector<const RankingDocumentSource::Occurence*> present;
    for (std::size_t i = 0; i < count; ++i) {
        DocumentIDWeight& entry = ranked[i];
        // If even the full bonus cannot lift this entry to the lowest of the best weights so far,
        // no later one can get there, since their weights are no higher. The check on i comes
        // first, because the heap is full only from then on.
        if (i >= ADJACENCY_BEST && entry.Weight + bonus < best.top())
            break;
        present.clear();
        for (std::size_t t = 0; t < terms.size(); ++t) {
            // Words expanded from a wildcard come without positions.
            if (terms[t].TheTerm && terms[t].TheTerm->HasPositions() &&
                m_Source->GetOccurences(terms[t].TheTerm, entry.DocumentID, positions[t]))
                present.push_back(positions[t].Get());
        }
        if (present.size() >= 2) {
            double sum = 0;
            for (std::size_t a = 0; a < present.size(); ++a) {
                for (std::size_t b = a + 1; b < present.size(); ++b) {
                    // Two terms at one position are as close as can be.
                    const std::uint32_t distance =
                        VorskLanguage::WordsExtractor::SmallestDistance(*present[a], *present[b]);
                    sum += std::min(Rank::SquareRoot(std::max(distance, 1u) - 1), 10.0);
                }
            }
            // For a query of two terms side by side the sum is 0 and the full bonus is added; at a
            // distance of 5 the root of 4 gives 2, so 0.8 of it. From a distance of 101 such a
            // pair is worth nothing.
            entry.Weight = Rank::Saturate(entry.Weight + Rank::Floor((1 - sum / (10 * pairs)) * bonus));
        }
        if (best.size() < ADJACENCY_BEST) {
            best.push(entry.Weight);
        } else if (entry.Weight > best.top()) {
            best.pop();
            best.push(entry.Weight);
        }
    }
}

// Estimates the weight of a nearly ideal document, the base for the percentages. Its factors
// mirror the steps above, so a changed constant there has to be carried over here.
std::uint32_t RankingEngine::GetBestPossibleWeight(const TermList& terms, std::uint32_t documentCount) const
{
    const RankingEngineConfig& m = m_Config;
    std::uint64_t s = 0;
    if (!terms.empty()) {
        // The title counts 14 rather than 7, since a fully matched title of one or two words
        // doubles its score in ApplyDocumentWeights.
        const std::uint64_t perfect = 14 * static_cast<std::uint64_t>(m.GetTitleMult()) + 2 * m.GetConceptMult() +
                                      6 * m.GetSummaryMult() + 5 * m.GetURIMult() + m.GetUnderlinedMult() +
                                      m.GetBiggerFontMult() + m.GetBoldMult();
        std::uint64_t s1 = 0;
        double sw = 0;
        const std::size_t counted = std::min(terms.size(), COUNTED_TERMS);
        for (std::size_t t = 0; t < counted; ++t) {
            const std::uint32_t postings = terms[t].DocumentFrequency();
            const double w = TermFrequencyWeight(postings, documentCount);
            s1 += Rank::Floor(static_cast<double>(TypeFactor(terms[t].TermType) * perfect) * w);
            sw += w;
        }
        const std::size_t n = terms.size();
        const double closeness = n == 1 ? 0.85 : n == 2 ? 0.8 : n == 3 ? 0.75 : 0.7;
        // s1 / sw is a weighted mean over the counted terms; the more terms a query has, the lower
        // the bar, from 0.85 down to 0.7.
        s = Rank::Floor(static_cast<double>(Rank::Floor(s1 / sw)) * closeness);
        const std::uint64_t frequency =
            std::min<std::uint64_t>(Rank::Floor(2.71 * Rank::Log10(2 * static_cast<std::uint64_t>(documentCount) + 1)), 10);
        s += 40 * static_cast<std::uint64_t>(m.GetTFIDFMult()) * frequency +
             5 * static_cast<std::uint64_t>(m.GetLastDirInURIMult()) * TypeFactor(terms.front().TermType);
    }
    // 150 is the most the date can give per unit outside the web: 200 x 0.75.
    const std::uint64_t total = s + 150 * static_cast<std::uint64_t>(m.GetDocDateMult()) +
                                140 * static_cast<std::uint64_t>(m.GetQualityMult()) +
                                55 * static_cast<std::uint64_t>(m.GetSourceReputationMult()) +
                                12 * static_cast<std::uint64_t>(m.GetLanguageMult()) +
                                (terms.size() >= 2 ? 200 * static_cast<std::uint64_t>(m.GetAdjacencyMult()) : 0) +
                                100 * static_cast<std::uint64_t>(m.GetLinkRankMult());
    // A document that reaches nine tenths of the total already shows as 100 percent.
    return Rank::Saturate(Rank::Floor(static_cast<double>(total) * 0.9));
}

void RankingEngine::SortByDate(const MatchList& matching, SortCriteria sort, RankedList& ranked)
{
    switch (sort) {
    case SORT_BY_INDEXED_DATE_NEWEST_FIRST:
    case SORT_BY_INDEXED_DATE_OLDEST_FIRST: {
        // Slice ids grow in indexing order.
        std::vector<std::uint32_t> ids(matching.begin(), matching.end());
        if (sort == SORT_BY_INDEXED_DATE_NEWEST_FIRST)
            std::sort(ids.begin(), ids.end(), std::greater<>());
        else
            std::sort(ids.begin(), ids.end());
        for (std::uint32_t id : ids)
            ranked.push_back(Rank::DateSortedEntry(id));
        break;
    }
    case SORT_BY_DATE_NEWEST_FIRST:
    case SORT_BY_DATE_OLDEST_FIRST: {
        std::vector<std::uint64_t> keys;
        keys.reserve(matching.size());
        {
            Rank::WeightsReadLock lock(*m_Source);
            // The date goes into the upper 32 bits and the id into the lower, so one sort of plain
            // numbers orders by date and then by id.
            for (std::uint32_t id : matching)
                keys.push_back(static_cast<std::uint64_t>(m_Source->GetDocumentWeight(id).GetDocumentDate()) << 32 | id);
        }
        if (sort == SORT_BY_DATE_NEWEST_FIRST)
            std::sort(keys.begin(), keys.end(), std::greater<>());
        else
            std::sort(keys.begin(), keys.end());
        for (std::uint64_t key : keys)
            ranked.push_back(Rank::DateSortedEntry(static_cast<std::uint32_t>(key)));
        break;
    }
    default:
        break;
    }
}

} // namespace Tolvan
