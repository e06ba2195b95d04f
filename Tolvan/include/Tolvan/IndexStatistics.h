#pragma once
// The figures of a keyword index: per collection, per slice (the
// collections present in one slice of one mirror of one physical index,
// its disk space and pending transactions), and for the whole container
// (every slice by physical index, mirror and slice id, the other stores'
// disk space, the progress of a running compaction and commit, the date
// and whether the figures were handed out before).
//
// Stream forms, little-endian:
//   collection  original size, deleted original size (u64), documents,
//               deleted documents, pending adds, pending deletes (u32):
//               32 bytes
//   slice       disk space (u64), pending transactions (u32), u32 count,
//               then per collection its id (u16) and its record
//   container   documents manager disk space (u64), date (4 bytes),
//               container disk space, links ranking disk space (u64),
//               shrink and commit completion (i32), cached (1 byte),
//               u32 count, then per slice its three ids (u16) and its
//               record
// The slice and container readers replace the whole map, growing it as
// entries arrive.

#include <Tolvan/TolvanExport.h>

#include <VorskCore/VorskDateTime.h>

#include <VorskBase/VorskBinaryStreamFwd.h>

#include <compare>
#include <cstdint>
#include <map>

namespace Tolvan {

struct TOLVAN_EXPORT KeywordIndexEngineCollectionStatistics {
    std::uint64_t OriginalSize = 0;
    std::uint64_t DeletedOriginalSize = 0;
    std::uint32_t NumberOfDocuments = 0;
    std::uint32_t DeletedDocuments = 0;
    std::uint32_t PendingDocumentsToAdd = 0;
    std::uint32_t PendingDocumentsToDelete = 0;

    // Field by field; the 32-bit counts wrap.
    KeywordIndexEngineCollectionStatistics& operator+=(const KeywordIndexEngineCollectionStatistics& other);
    friend bool operator==(const KeywordIndexEngineCollectionStatistics&,
                           const KeywordIndexEngineCollectionStatistics&) = default;
};

// The totals of a record whose Total() adds up its collections.
template <class Record>
class CollectionTotals {
public:
    std::uint32_t GetTotalNumberOfDocuments() const { return Self().Total().NumberOfDocuments; }
    std::uint32_t GetTotalDeletedDocuments() const { return Self().Total().DeletedDocuments; }
    std::uint32_t GetTotalPendingDocumentsToAdd() const { return Self().Total().PendingDocumentsToAdd; }
    std::uint32_t GetTotalPendingDocumentsToDelete() const { return Self().Total().PendingDocumentsToDelete; }
    std::uint64_t GetTotalOriginalSize() const { return Self().Total().OriginalSize; }
    std::uint64_t GetTotalDeletedOriginalSize() const { return Self().Total().DeletedOriginalSize; }

    // No state of its own: records compare by their own fields.
    friend constexpr bool operator==(const CollectionTotals&, const CollectionTotals&) { return true; }

private:
    const Record& Self() const { return static_cast<const Record&>(*this); }
};

class TOLVAN_EXPORT KeywordIndexEngineSliceStatistics : public CollectionTotals<KeywordIndexEngineSliceStatistics> {
public:
    using CollectionMap = std::map<std::uint16_t, KeywordIndexEngineCollectionStatistics>;

    const CollectionMap& GetCollectionsStats() const { return m_Collections; }
    // Copies the collection's record into `statistics`; false, leaving it
    // alone, when the slice has none.
    bool GetCollectionStats(std::uint16_t collectionId, KeywordIndexEngineCollectionStatistics& statistics) const;
    void SetCollectionStats(std::uint16_t collectionId, const KeywordIndexEngineCollectionStatistics& statistics)
    {
        m_Collections[collectionId] = statistics;
    }

    std::uint64_t GetDiskSpaceUsed() const { return m_DiskSpaceUsed; }
    void SetDiskSpaceUsed(const std::uint64_t& bytes) { m_DiskSpaceUsed = bytes; }
    std::uint32_t GetPendingTransactions() const { return m_PendingTransactions; }
    void SetPendingTransactions(std::uint32_t count) { m_PendingTransactions = count; }

    // Every collection's record added up (and the GetTotal... sums).
    KeywordIndexEngineCollectionStatistics Total() const;

    friend bool operator==(const KeywordIndexEngineSliceStatistics&, const KeywordIndexEngineSliceStatistics&) =
        default;

    friend TOLVAN_EXPORT Vorsk::BinaryStream& operator<<(Vorsk::BinaryStream& stream,
                                                         const KeywordIndexEngineSliceStatistics& statistics);
    friend TOLVAN_EXPORT Vorsk::BinaryStream& operator>>(Vorsk::BinaryStream& stream,
                                                         KeywordIndexEngineSliceStatistics& statistics);

private:
    CollectionMap m_Collections;
    std::uint64_t m_DiskSpaceUsed = 0;
    std::uint32_t m_PendingTransactions = 0;
};

// One slice of one mirror of one physical index; ordered by physical index,
// then mirror, then slice.
struct TOLVAN_EXPORT KeywordIndexEngineSliceKey {
    std::uint16_t physicalId = 0;
    std::uint16_t mirrorId = 0;
    std::uint16_t sliceId = 0;

    friend auto operator<=>(const KeywordIndexEngineSliceKey&, const KeywordIndexEngineSliceKey&) = default;
};

class TOLVAN_EXPORT KeywordIndexEngineStatistics : public CollectionTotals<KeywordIndexEngineStatistics> {
public:
    using SliceMap = std::map<KeywordIndexEngineSliceKey, KeywordIndexEngineSliceStatistics>;

    const SliceMap& GetSlicesStats() const { return m_Slices; }
    // Copies the slice's record into `statistics`; false, leaving it alone,
    // when there is none.
    bool GetSliceStats(std::uint16_t physicalId, std::uint16_t mirrorId, std::uint16_t sliceId,
                       KeywordIndexEngineSliceStatistics& statistics) const;
    void SetSliceStats(std::uint16_t physicalId, std::uint16_t mirrorId, std::uint16_t sliceId,
                       const KeywordIndexEngineSliceStatistics& statistics)
    {
        m_Slices[{physicalId, mirrorId, sliceId}] = statistics;
    }

    // The collection's record in the first slice (lowest mirror, then
    // slice) of the physical index; false, leaving `statistics` alone, when
    // that slice lacks the collection or the index has no slice.
    bool GetCollectionStats(std::uint16_t physicalId, std::uint16_t collectionId,
                            KeywordIndexEngineCollectionStatistics& statistics) const;
    // Adds to `statistics` every collection of every slice of the physical
    // index (a caller that wants the plain sum passes a zeroed record).
    void GetCollectionStats(std::uint16_t physicalId, KeywordIndexEngineCollectionStatistics& statistics) const;

    std::uint64_t GetDocumentsManagerDiskSpaceUsed() const { return m_DocumentsManagerDiskSpaceUsed; }
    void SetDocumentsManagerDiskSpaceUsed(const std::uint64_t& bytes) { m_DocumentsManagerDiskSpaceUsed = bytes; }
    std::uint64_t GetContainerDiskSpaceUsed() const { return m_ContainerDiskSpaceUsed; }
    void SetContainerDiskSpaceUsed(const std::uint64_t& bytes) { m_ContainerDiskSpaceUsed = bytes; }
    std::uint64_t GetLinksRankingEngineDiskSpaceUsed() const { return m_LinksRankingEngineDiskSpaceUsed; }
    void SetLinksRankingEngineDiskSpaceUsed(const std::uint64_t& bytes) { m_LinksRankingEngineDiskSpaceUsed = bytes; }
    // -1 when no compaction or commit runs.
    std::int32_t GetShrinkCompletionPct() const { return m_ShrinkCompletionPct; }
    void SetShrinkCompletionPct(std::int32_t percent) { m_ShrinkCompletionPct = percent; }
    std::int32_t GetCommitCompletionPct() const { return m_CommitCompletionPct; }
    void SetCommitCompletionPct(std::int32_t percent) { m_CommitCompletionPct = percent; }
    // False in the first copy handed out after the figures were gathered;
    // settable on a const record, by the one thread that hands it out.
    bool GetCachedStatistics() const { return m_CachedStatistics; }
    void SetCachedStatistics(bool cached) const { m_CachedStatistics = cached; }
    const Vorsk::DateTime& GetStatisticsDateTime() const { return m_StatisticsDateTime; }
    void SetStatisticsDateTime(const Vorsk::DateTime& date) { m_StatisticsDateTime = date; }

    std::uint32_t GetTotalPendingTransactions() const;
    // The three stores and every slice.
    std::uint64_t GetTotalDiskSpaceUsed() const;
    // Every collection of every slice added up, mirrors included (and the
    // GetTotal... sums).
    KeywordIndexEngineCollectionStatistics Total() const;

    friend TOLVAN_EXPORT Vorsk::BinaryStream& operator<<(Vorsk::BinaryStream& stream,
                                                         const KeywordIndexEngineStatistics& statistics);
    friend TOLVAN_EXPORT Vorsk::BinaryStream& operator>>(Vorsk::BinaryStream& stream,
                                                         KeywordIndexEngineStatistics& statistics);

private:
    SliceMap m_Slices;
    Vorsk::DateTime m_StatisticsDateTime;
    std::uint64_t m_DocumentsManagerDiskSpaceUsed = 0;
    std::uint64_t m_ContainerDiskSpaceUsed = 0;
    std::uint64_t m_LinksRankingEngineDiskSpaceUsed = 0;
    std::int32_t m_ShrinkCompletionPct = -1;
    std::int32_t m_CommitCompletionPct = -1;
    mutable bool m_CachedStatistics = false;
};

TOLVAN_EXPORT Vorsk::BinaryStream& operator<<(Vorsk::BinaryStream& stream,
                                              const KeywordIndexEngineCollectionStatistics& statistics);
TOLVAN_EXPORT Vorsk::BinaryStream& operator>>(Vorsk::BinaryStream& stream,
                                              KeywordIndexEngineCollectionStatistics& statistics);
TOLVAN_EXPORT Vorsk::BinaryStream& operator<<(Vorsk::BinaryStream& stream,
                                              const KeywordIndexEngineSliceStatistics& statistics);
TOLVAN_EXPORT Vorsk::BinaryStream& operator>>(Vorsk::BinaryStream& stream,
                                              KeywordIndexEngineSliceStatistics& statistics);
TOLVAN_EXPORT Vorsk::BinaryStream& operator<<(Vorsk::BinaryStream& stream,
                                              const KeywordIndexEngineStatistics& statistics);
TOLVAN_EXPORT Vorsk::BinaryStream& operator>>(Vorsk::BinaryStream& stream, KeywordIndexEngineStatistics& statistics);

} // namespace Tolvan
