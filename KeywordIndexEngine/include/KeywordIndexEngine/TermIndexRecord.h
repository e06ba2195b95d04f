#pragma once
// The 35-byte record of one term in "Terms.tix" (at term id x 35), packed
// and little-endian:
//
//   0   u32   number of documents, the pending entry included
//   4   u8    pending flag: 1 when bytes 25..34 hold the pending entry
//   5   30 bytes, by number of documents:
//         0..3: up to three inline entries of 10 bytes (u32 document word,
//               u16 weight, u32 position reference), pending flag 0
//         more: u64 region start in "Terms.tin" (all ones: no region yet),
//               u64 region end (first byte after the chunks written),
//               u32 region capacity, then at 25 the pending entry
//
// The pending entry is the term's last document, kept here rather than in
// "Terms.tin" so that one new document costs no write there. A new record
// is 0 documents, flag 0, no region, capacity 0.

#include <KeywordIndexEngine/KeywordIndexEngineExport.h>

#include <Tolvan/DocIDWeightStruct.h>

#include <cstdint>
#include <cstring>

namespace Tolvan {

struct KEYWORDINDEXENGINE_EXPORT TermIndexRecord {
    static constexpr std::uint32_t SIZE = 35;
    static constexpr std::uint32_t MAX_INLINE = 3;
    static constexpr std::uint64_t NO_REGION = ~std::uint64_t{0};

    std::uint8_t Bytes[SIZE];

    TermIndexRecord() { Clear(); }

    // Makes this a new record.
    void Clear()
    {
        std::memset(Bytes, 0, SIZE);
        SetRegionStart(NO_REGION);
        SetRegionEnd(NO_REGION);
    }

    std::uint32_t GetCount() const { return Get<std::uint32_t>(0); }
    void SetCount(std::uint32_t count) { Set<std::uint32_t>(0, count); }
    bool HasPending() const { return Bytes[4] == 1; }
    void SetPending(bool pending) { Bytes[4] = pending ? 1 : 0; }

    std::uint64_t GetRegionStart() const { return Get<std::uint64_t>(5); }
    void SetRegionStart(std::uint64_t start) { Set<std::uint64_t>(5, start); }
    std::uint64_t GetRegionEnd() const { return Get<std::uint64_t>(13); }
    void SetRegionEnd(std::uint64_t end) { Set<std::uint64_t>(13, end); }
    std::uint32_t GetCapacity() const { return Get<std::uint32_t>(21); }
    void SetCapacity(std::uint32_t capacity) { Set<std::uint32_t>(21, capacity); }

    // Inline entry i (0..2) and the pending entry.
    void GetInline(std::uint32_t i, DocIDWeightStruct& entry, std::uint32_t& reference) const
    {
        GetEntry(5 + 10 * i, entry, reference);
    }
    void SetInline(std::uint32_t i, const DocIDWeightStruct& entry, std::uint32_t reference)
    {
        SetEntry(5 + 10 * i, entry, reference);
    }
    void GetPendingEntry(DocIDWeightStruct& entry, std::uint32_t& reference) const { GetEntry(25, entry, reference); }
    void SetPendingEntry(const DocIDWeightStruct& entry, std::uint32_t reference) { SetEntry(25, entry, reference); }

private:
    template <class T>
    T Get(std::uint32_t at) const
    {
        T value;
        std::memcpy(&value, Bytes + at, sizeof value);
        return value;
    }
    template <class T>
    void Set(std::uint32_t at, T value)
    {
        std::memcpy(Bytes + at, &value, sizeof value);
    }
    void GetEntry(std::uint32_t at, DocIDWeightStruct& entry, std::uint32_t& reference) const
    {
        std::memcpy(&entry, Bytes + at, sizeof entry);
        reference = Get<std::uint32_t>(at + 6);
    }
    void SetEntry(std::uint32_t at, const DocIDWeightStruct& entry, std::uint32_t reference)
    {
        std::memcpy(Bytes + at, &entry, sizeof entry);
        Set<std::uint32_t>(at + 6, reference);
    }
};

static_assert(sizeof(TermIndexRecord) == TermIndexRecord::SIZE);

} // namespace Tolvan
