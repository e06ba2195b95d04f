#pragma once
// The indexed documents of one slice: per in-slice document id its stored
// form (a compressed IndexedDocument), the compressed list of its words for
// the word-corrector lexicon and its 15-byte ranking weight; beside them
// the per-collection counters, the set of documents deleted since the last
// compaction, and an in-memory cache of every document's weight.
//
// Files, all "<index files folder>/Documents" + extension:
//   ".dix"  one 27-byte record per document id (at id x 27): u64 offset of
//           the document's unit in ".din" (all ones: no document), u32 L1,
//           the 15-byte RankingEngineDocWeight;
//   ".din"  the units: L1 bytes of stored document (one zlib stream), u32
//           L2, L2 bytes of word block (one zlib stream; L2 may be 0),
//           exactly as the slice transaction carries them;
//   ".din.pty" the free space of ".din" (u32 count, then u64 size and u64
//           offset per block, ascending by size and offset);
//   ".dtr"  the journal (plain KIETransaction): u32 size of ".dix", u64
//           size of ".din", then operations, each a u32 code:
//             0 u64 offset, u32 m, m bytes of units (index file buffers)
//             1 u32 id, u16 collection, u32 index offset (a deletion)
//             2 u32 index offset, u32 m, m bytes of index records
//             3 the free-space list (the last record)
//             4 as 2, for changed link ranks (the weight cache is
//               rebuilt after the replay).
//
// The transactions reader is the only writer: BeginTransaction, AddDocument
// per document record (ascending ids at or above the records), at most one
// UpdateDocumentRankValue, DeleteDocument per deleted id, then SaveInfo,
// PreCommit, LoadInfo, Commit; or Rollback. Changes go to the journal only;
// Commit cuts both files back to their logged sizes and replays it, so an
// interrupted replay runs again. The weight cache alone changes at once:
// an added document's weight is visible before Commit. The cache always
// holds the weight of document d at entry d: an addition sets its entry by
// position (zeros before it), and Rollback drops the entries of the
// transaction's additions.
//
// Any thread may read (LoadDocument, LoadWCLBuffer, IsDocumentValid,
// DocumentIsIndexed, the statistics, and GetDocumentWeight between
// ReadLockCache and ReadUnlockCache). The index file's critical section is
// taken before the data file's.

#include <KeywordIndexEngine/KeywordIndexEngineExport.h>
#include <KeywordIndexEngine/KeywordIndexEngineConfig.h>

#include <Tolvan/IndexStatistics.h>
#include <Tolvan/IndexedDocument.h>
#include <Tolvan/RankingWeights.h>

#include <VorskBase/VorskBinaryStreamFwd.h>
#include <VorskBase/VorskRefCount.h>
#include <VorskBase/VorskSmartPtr.h>
#include <VorskBase/VorskVector.h>
#include <VorskCore/VorskBitVector.h>
#include <VorskFile/VorskLockingCFileGrow.h>
#include <VorskFile/VorskPersistentEmptyList.h>
#include <VorskThread/VorskReadWriteSemaphore.h>

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace Vorsk {
class LogEntryCallInterface;
}

namespace Tolvan {

class KIEFileBuffer;
class KIETransaction;

class KEYWORDINDEXENGINE_EXPORT FileIndexedDocuments : public Vorsk::RefCounted {
public:
    enum TransactionOperations : std::uint32_t {
        OPERATION_DATA = 0,
        OPERATION_DELETE = 1,
        OPERATION_INDEX = 2,
        OPERATION_FREE_LIST = 3,
        OPERATION_RANKS = 4,
    };

    // One record of ".dix".
    struct [[gnu::packed]] IndexFileStruct {
        std::uint64_t Offset = ~std::uint64_t{0};
        std::uint32_t StoredLength = 0;
        RankingEngineDocWeight Weight;

        bool IsEmpty() const { return Offset == ~std::uint64_t{0}; }
    };
    static_assert(sizeof(IndexFileStruct) == 27);

    // The counters of one collection: committed (original size of the live
    // documents, of the deleted ones, live and deleted documents) or, while
    // a transaction runs, its changes (size added, size deleted, documents
    // added, documents deleted).
    struct CollectionCounters {
        std::uint64_t OriginalSize = 0;
        std::uint64_t DeletedOriginalSize = 0;
        std::uint32_t Documents = 0;
        std::uint32_t DeletedDocuments = 0;
        bool operator==(const CollectionCounters&) const = default;
    };
    using Counters = std::map<std::uint16_t, CollectionCounters>;
    using Ranks = std::vector<std::pair<std::uint32_t, float>>;
    using IdPairs = std::vector<std::pair<std::uint32_t, std::uint32_t>>;

    static constexpr std::uint32_t RECORD_SIZE = 27;
    static constexpr std::uint32_t NO_PENDING = 0xFFFFFF;
    // Index records wait in memory until this many.
    static constexpr std::uint32_t PENDING_RECORDS = 10000;
    static constexpr std::uint32_t RANK_BATCH = 16384;
    static constexpr std::uint32_t CACHE_CHUNK = 500000;
    // Rank differences at or below this are not written.
    static constexpr float RANK_EPSILON = 0.0001f;

    // Opens the files (a read-only store first creates missing ones empty)
    // and loads the free-space list.
    FileIndexedDocuments(const KeywordIndexEngineConfig& config, bool readOnly);
    // Drops pending work; writes nothing.
    ~FileIndexedDocuments();
    FileIndexedDocuments(const FileIndexedDocuments&) = delete;
    FileIndexedDocuments& operator=(const FileIndexedDocuments&) = delete;

    void BeginTransaction();
    // Reads the rest of a document record (u32 original size, the weight,
    // u32 L1, u32 L2, then the L1 + 4 + L2 bytes of the unit) and places
    // the unit; the weight is in the cache at once.
    void AddDocument(std::uint32_t documentID, std::uint16_t collectionID, Vorsk::BinaryStream& stream);
    // Logs the deletion of a committed document, frees its unit's space and
    // counts its words (occurrences) into `removedWords`. True when the
    // document's shingle bag is not empty; false, with nothing done, for
    // an id without document or deleted already in this transaction.
    bool DeleteDocument(std::uint32_t documentID, std::map<std::u16string, std::uint32_t>& removedWords);
    // New link ranks (ascending ids) for the committed records; records
    // not in the list get rank 0, those after its last id keep theirs.
    void UpdateDocumentRankValue(const Ranks& ranks, const std::atomic<bool>& stop);
    void PreCommit(const std::atomic<bool>& stop);
    void Commit(const std::atomic<bool>& stop);
    void Rollback();
    // After a stopped Commit: the committed free-space list back, the write
    // buffers reset; the journal stays for the next Commit.
    void ForceQuit();
    void RecoveryDone() { LoadWeights(); }

    // The committed document, or null.
    Vorsk::SmartPtrToConst<IndexedDocument> LoadDocument(std::uint32_t documentID);
    // Replaces the buffer's content by the document's compressed word block.
    void LoadWCLBuffer(std::uint32_t documentID, Vorsk::BinaryStreamBuf& buffer);
    bool IsDocumentValid(std::uint32_t documentID);
    // False only for an id within ".dix" whose record is empty.
    bool DocumentIsIndexed(std::uint32_t documentID);

    void ReadLockCache() { m_CacheLock.ReadLock(); }
    void ReadUnlockCache() { m_CacheLock.ReadUnlock(); }
    // The cached weight (zeros past the cache); takes no lock.
    RankingEngineDocWeight GetDocumentWeight(std::uint32_t documentID) const;
    std::uint32_t GetWeightCount() const { return m_CacheCount; }

    // Queries read the count while the reader thread applies a transaction.
    std::uint32_t GetNumberOfDocuments() const { return m_NumberOfDocuments.load(std::memory_order_relaxed); }
    const Vorsk::BitVector& GetDeletedDocuments() const { return m_Deleted; }
    void GetStatistics(KeywordIndexEngineSliceStatistics& statistics);
    std::uint64_t GetDiskSpaceUsed();

    // The store's part of the slice information: u32 collection count, per
    // collection u16 id and its 24-byte counters, u32 bit count B of the
    // deleted set and its bytes (bit i: byte i / 8, mask 0x80 >> i % 8).
    // SaveInfo writes the committed counters with the pending changes
    // applied; LoadInfo replaces the committed ones and the deleted set.
    void SaveInfo(Vorsk::BinaryStreamBuf& buffer);
    void LoadInfo(Vorsk::BinaryStreamBuf& buffer);

    // Writes a compacted copy into `targetFolder`: the removed ids'
    // records left out, the kept ones renumbered by position, units packed
    // from offset 0; its information goes to `info`.
    void Shrink(const std::u16string& targetFolder, Vorsk::BinaryStreamBuf& info,
                const Vorsk::FastVector<std::uint32_t>& removed, const IdPairs& changed,
                const Vorsk::SmartPtr<Vorsk::LogEntryCallInterface>& progress, const std::atomic<bool>& stop);

    // Rebuilds the weight cache from ".dix", noting on the way how many
    // records hold a document and how far into ".din" their units reach.
    void LoadWeights();

    // The sizes of ".dix" and ".din" as the files stand, in bytes.
    std::uint64_t GetIndexFileSize();
    std::uint64_t GetDataFileSize();
    // What the last LoadWeights read: the records that hold a document, and
    // the byte of ".din" just past the furthest stored document they name
    // (its stored part and the word block's length after it).
    std::uint32_t GetStoredRecordCount() const { return m_StoredRecords; }
    std::uint64_t GetStoredDataEnd() const { return m_StoredDataEnd; }

    const Counters& GetCommittedCounters() const { return m_Committed; }
    const Counters& GetPendingCounters() const { return m_Pending; }
    VorskFile::PersistentEmptyListT<std::uint64_t>& GetFreeList() { return m_FreeList; }

private:
    void OpenFiles(bool readOnly);
    IndexFileStruct ReadRecord(std::uint32_t documentID);
    void FlushIndexCache(TransactionOperations code);
    void SetCachedWeight(std::uint32_t documentID, const RankingEngineDocWeight& weight);
    void TruncateCache(std::uint32_t count);
    void UpdateIndexFromTransaction(Vorsk::BinaryStream& stream);
    void DeleteDocumentFromTransaction(Vorsk::BinaryStream& stream);
    void StoreFreeList(Vorsk::BinaryStream& stream);
    static void WriteCounters(Vorsk::BinaryStream& stream, const Counters& counters);

    std::string m_BasePath;
    KeywordIndexEngineConfig m_Config;
    bool m_ReadOnly;
    std::atomic<std::uint32_t> m_NumberOfDocuments{0};
    Counters m_Committed;
    Counters m_Pending;
    VorskFile::LockingCFileGrowT<unsigned int> m_Index;
    std::uint32_t m_IndexEnd = 0;
    VorskFile::LockingCFileGrowT<std::uint64_t> m_Data;
    VorskFile::PersistentEmptyListT<std::uint64_t> m_FreeList;
    std::unique_ptr<KIEFileBuffer> m_Buffers;
    Vorsk::BitVector m_Deleted;
    std::vector<std::vector<RankingEngineDocWeight>> m_Weights;
    std::atomic<std::uint32_t> m_CacheCount{0};
    std::uint32_t m_StoredRecords = 0;
    std::uint64_t m_StoredDataEnd = 0;
    VorskThread::ReadWriteSemaphore m_CacheLock;
    std::unique_ptr<KIETransaction> m_Journal;
    std::vector<IndexFileStruct> m_PendingRecords;
    std::uint32_t m_FirstPending = NO_PENDING;
    // The cache's entry count when the transaction began, and the ids the
    // transaction deleted.
    std::uint32_t m_CacheCountAtBegin = 0;
    std::set<std::uint32_t> m_DeletedNow;
    std::vector<std::uint8_t> m_Unit;
};

} // namespace Tolvan
