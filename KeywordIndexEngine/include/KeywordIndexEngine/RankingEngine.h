#pragma once
// The ranking of one slice: turns the documents a query matched into a
// ranked list with a raw weight and a percentage score per document.
//
// The raw weight is built from the integer multipliers of the ranking
// settings applied to the flags of each query term's posting (title, key
// concept, summary, address, underlined, bigger font, bold, company server,
// last folder of the address), then to each document's weight record
// (link rank, title coverage, recency and age, the source's scheme and
// reputation, quality, language), then a term-frequency / inverse-document-
// frequency refinement of the best documents and a closeness bonus for the
// very best. The percentage is the square root of the raw weight over the
// best weight the query could reach, times 100, capped at 100.
//
// Arithmetic. Raw weights accumulate in 64 bits and are stored saturated
// at 4,294,967,295; date differences are signed 64-bit. Wherever nothing
// saturates, every step gives the designed integer result: conversions to
// integers truncate toward zero unless a rounding is named, the link rank
// bonus is computed in single precision, everything else in double.
//
// The engine reads the slice through a RankingDocumentSource: its document
// count, the weight records (under the source's read lock for the span of
// one step) and the positions of a term in a document. Term cursors live
// in each query's own TermImportance list, so any number of queries rank
// at once on one engine. The settings copy is changed only by the slice,
// with the slice's state lock held for writing; ranking runs under that
// lock held for reading.

#include <KeywordIndexEngine/KeywordIndexEngineExport.h>
#include <KeywordIndexEngine/RankingEngineConfig.h>
#include <KeywordIndexEngine/TermImportance.h>

#include <Tolvan/IndexedDocumentWeight.h>
#include <Tolvan/RankingWeights.h>

#include <VorskBase/VorskSmartPtr.h>
#include <VorskBase/VorskVector.h>
#include <VorskLanguage/VorskWordsExtractor.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace Tolvan {

// One entry of a slice's ranked list.
struct KEYWORDINDEXENGINE_EXPORT DocumentIDWeight {
    std::uint32_t DocumentID = 0;
    std::uint32_t Weight = 0;
    std::uint32_t Reserved = 0;
    float PctScore = 0;
    // 0 except for pinned results.
    std::int32_t FinalSortWeight = 0;
    // Query terms found in the title, and their title score.
    std::uint32_t TitleCount = 0;
    std::uint32_t TitleScore = 0;
    bool Fixed = false;
};

// What ranking reads of a slice.
class KEYWORDINDEXENGINE_EXPORT RankingDocumentSource {
public:
    using Occurence = VorskLanguage::WordsExtractor::Occurence;

    virtual ~RankingDocumentSource() = default;

    // The slice's document count (the sum of its collections' counts).
    virtual std::uint32_t GetNumberOfDocuments() = 0;
    // GetDocumentWeight is called only between these two.
    virtual void ReadLockWeights() = 0;
    virtual void ReadUnlockWeights() = 0;
    // The document's weight record; all fields 0 when it has none.
    virtual RankingEngineDocWeight GetDocumentWeight(std::uint32_t documentID) = 0;
    // The positions of `term` in the document into `occurence` (created
    // when null); false when the term does not occur there.
    virtual bool GetOccurences(const Vorsk::SmartPtrToConst<Term>& term, std::uint32_t documentID,
                               Vorsk::SmartPtr<Occurence>& occurence) = 0;
};

class KEYWORDINDEXENGINE_EXPORT RankingEngine {
public:
    using RankedList = Vorsk::FastVector<DocumentIDWeight>;
    using MatchList = Vorsk::FastVector<std::uint32_t>;
    using TermList = std::vector<TermImportance>;

    // Only the first terms of highest type count in the raw weights.
    static constexpr std::size_t COUNTED_TERMS = 5;
    // Matching documents always kept; past them only those above the
    // running mean.
    static constexpr std::uint32_t ALWAYS_KEPT = 50000;
    // The spans of the per-document step, its re-sort and the closeness
    // bonus, and the number of best weights the bonus keeps.
    static constexpr std::uint32_t DOCUMENT_STEP_SPAN = 50000;
    static constexpr std::uint32_t RESORT_SPAN = 10000;
    static constexpr std::uint32_t ADJACENCY_SPAN = 40;
    static constexpr std::uint32_t ADJACENCY_BEST = 10;
    static constexpr std::uint32_t MAX_WEIGHT = 0xFFFFFFFF;

    RankingEngine(const RankingEngineConfig& config, std::unique_ptr<RankingDocumentSource> source);
    ~RankingEngine();
    RankingEngine(const RankingEngine&) = delete;
    RankingEngine& operator=(const RankingEngine&) = delete;

    // The settings copy; the slice changes it in place under its state
    // lock held for writing.
    const RankingEngineConfig& GetConfig() const { return m_Config; }
    RankingEngineConfig& GetConfig() { return m_Config; }

    // Ranks the matching documents into `ranked` (which the evaluator may
    // have filled already with raw weights) for the sort order. `terms`
    // are the query's ranked terms; their cursors are used and cleared.
    // `documentCount` is the document count the query weighs against, as
    // the terms' DocumentFrequency is counted: the slice's as the query saw
    // it, or that of the documents a caller may read.
    void RankDocuments(const MatchList& matching, TermList& terms, const std::u16string& preferredLanguage,
                       SortCriteria sort, std::uint32_t documentCount, RankedList& ranked);
    // The same at the given time (seconds, as DateTime's value).
    void RankDocuments(const MatchList& matching, TermList& terms, const std::u16string& preferredLanguage,
                       SortCriteria sort, std::uint32_t documentCount, RankedList& ranked, std::int64_t now);

    // Appends one entry per matching document kept (in the matching
    // list's order), with the raw weight, title count and title score of
    // the posting flags. Moves the terms' cursors.
    void ComputeRawWeights(TermList& terms, const MatchList& matching, std::uint32_t documentCount,
                           RankedList& ranked);

    // The steps of RankDocuments, each over the first `count` entries
    // (at most the list's size).
    // Document weight records; returns the average length norm.
    std::uint32_t ApplyDocumentWeights(RankedList& ranked, std::size_t count, std::int64_t now,
                                       const std::u16string& preferredLanguage);
    // The term-frequency refinement; `averageNorm` is taken as at least 1.
    void RefineWeights(RankedList& ranked, std::size_t count, TermList& terms, std::uint32_t documentCount,
                       std::uint32_t averageNorm);
    // The closeness bonus over the terms loaded with their positions; stops
    // once no later entry can reach the best ten.
    void ApplyAdjacency(RankedList& ranked, std::size_t count, const TermList& terms);
    // The raw weight a perfect document would reach for these terms.
    std::uint32_t GetBestPossibleWeight(const TermList& terms, std::uint32_t documentCount) const;
    // Sort orders 2 to 5: every matching document at percentage 100.
    void SortByDate(const MatchList& matching, SortCriteria sort, RankedList& ranked);

    // Sorts the first `count` entries by raw weight descending, equal
    // weights by document id descending.
    static void SortByWeight(RankedList& ranked, std::size_t count);
    // √(raw / best) × 100, capped at 100 (and 100 for not-a-number).
    static float Percentage(std::uint32_t raw, std::uint32_t best);
    // The bit of a language name in the weight records' language mask
    // (0 for an empty name or a language without a bit).
    static std::uint8_t PreferredLanguageBit(const std::u16string& preferredLanguage);
    // The rounded term weight W (1 to 101) of a term in `postings` of
    // `documentCount` documents, and its unrounded form.
    static double TermFrequencyWeight(std::uint32_t postings, std::uint32_t documentCount);
    static std::uint32_t RoundedTermWeight(std::uint32_t postings, std::uint32_t documentCount);
    // The length norm ⌊1.4^class × 16⌋ of a length class.
    static std::uint32_t LengthNorm(std::uint8_t lengthClass);
    // The recency (0 to 50) and age (0 to 150) bonuses of a date.
    static std::uint32_t RecencyBonus(std::int64_t date, std::int64_t now);
    static std::uint32_t AgeBonus(std::int64_t date, std::int64_t now);
    // The bonus of a source's reputation (0 to 7; anything else counts 0),
    // before its multiplier.
    static std::uint32_t ReputationBonus(std::int32_t reputation);

private:
    // The posting term-type factor f.
    static std::uint32_t TypeFactor(std::uint32_t termType);

    RankingEngineConfig m_Config;
    std::unique_ptr<RankingDocumentSource> m_Source;
};

} // namespace Tolvan
