#pragma once
// The documents a slice built its answer pages from, kept for the pages to
// come: each stored document as loaded (inflated and read) with its
// summary texts cut into words (ContextualSummary::Prepared), so that a
// document shown again costs neither a read, an inflate nor a scan of its
// text. Least recently used out first within a byte budget.
//
// A slice id names one stored document until the slice is compacted or
// its stores change under a transaction: the slice empties this cache
// wherever it empties its query cache. A query notes the generation before
// it loads anything and stores only while the generation is unchanged, so
// that a document loaded across a change is never kept. One lock guards
// everything; entries are immutable and shared.

#include <KeywordIndexEngine/ContextualSummary.h>

#include <Tolvan/IndexedDocument.h>

#include <VorskBase/VorskSmartPtr.h>

#include <atomic>
#include <cstdint>
#include <list>
#include <mutex>
#include <unordered_map>

namespace Tolvan {

class SlicePageDocuments {
public:
    // The default budget of one slice.
    static constexpr std::size_t DEFAULT_BUDGET = 32u << 20;

    struct Entry {
        Vorsk::SmartPtrToConst<IndexedDocument> Document;
        ContextualSummary::PreparedPtr Prepared;
    };

    explicit SlicePageDocuments(std::size_t budget = DEFAULT_BUDGET) : m_Budget(budget) {}
    SlicePageDocuments(const SlicePageDocuments&) = delete;
    SlicePageDocuments& operator=(const SlicePageDocuments&) = delete;

    std::uint64_t GetGeneration() const { return m_Generation.load(std::memory_order_acquire); }
    // The entry of `sliceID`, made the most recently used; false when not
    // kept.
    bool Find(std::uint32_t sliceID, Entry& entry);
    // Keeps the entry unless the cache was emptied since `generation` or the
    // entry alone passes the budget; an entry kept without its prepared
    // words takes those of `entry`, another kept entry stays as it is.
    void Store(std::uint32_t sliceID, const Entry& entry, std::uint64_t generation);
    void Clear();
    std::size_t GetCount() const;

    // What an entry takes in memory (the document's texts and the prepared
    // words), as the budget counts it.
    static std::size_t Bytes(const Entry& entry);

private:
    struct Kept {
        std::uint32_t SliceID;
        Entry Value;
        std::size_t Bytes;
    };

    const std::size_t m_Budget;
    std::atomic<std::uint64_t> m_Generation{0};
    mutable std::mutex m_Lock;
    std::list<Kept> m_Order;  // most recently used first
    std::unordered_map<std::uint32_t, std::list<Kept>::iterator> m_Index;
    std::size_t m_Bytes = 0;
};

} // namespace Tolvan
