#pragma once
// The document sets of a slice's small terms (the custom-field presence
// lists that the lexicon keeps as bit sets): a FileDocIDList named
// "SmallTerms" in which the small term of id t (counted from 3000000000)
// has list t - 3000000000.
//
// Small-term lists only grow between compactions: no removal is ever
// recorded, and deleted documents leave them when the slice is compacted.
// Compaction drops emptied lists and numbers the others densely, telling
// the lexicon which term ids went and which moved. Held by reference count
// (0 after construction; the last Release deletes it).

#include <KeywordIndexEngine/KeywordIndexEngineExport.h>
#include <KeywordIndexEngine/FileDocIDList.h>

#include <atomic>
#include <cstdint>

namespace Tolvan {

class KEYWORDINDEXENGINE_EXPORT FileSmallTerms : public FileDocIDList {
public:
    static constexpr std::uint32_t FIRST_TERM_ID = 3000000000U;

    // Growth step GetSmallTermsIndexGrowSize, cache GetSmallTermsCacheSize
    // of the configuration; removals are kept.
    FileSmallTerms(const KeywordIndexEngineInternalConfig& config, bool readOnly);
    ~FileSmallTerms() override;

    std::int32_t NbRef() const noexcept { return m_RefCount.load(); }
    std::int32_t AddRef() const noexcept { return ++m_RefCount; }
    std::int32_t Release() const noexcept;

    // The term's new documents of the transaction, ascending; once per term
    // and transaction. A term id below FIRST_TERM_ID is refused
    // (std::out_of_range).
    void AddDocuments(std::uint32_t termID, const IDList& documentIDs);
    // ORs the term's documents into `valid` (not cleared first); a term
    // without data adds nothing.
    void GetValidDocuments(std::uint32_t termID, Vorsk::BitVector& valid) const;

    // A compacted copy in `targetFolder`; appends the term ids of emptied
    // lists to `removedTerms` and the (old, new) term ids of renumbered
    // ones to `changedTerms`, both ascending by the old id. A stopped
    // compaction leaves both vectors as they were.
    void Shrink(const std::u16string& targetFolder, const IDList& removed, const IDPairs& changed,
                IDList& removedTerms, IDPairs& changedTerms,
                const Vorsk::SmartPtr<Vorsk::LogEntryCallInterface>& progress, const std::atomic<bool>& stop);

private:
    mutable std::atomic<std::int32_t> m_RefCount{0};
};

} // namespace Tolvan
