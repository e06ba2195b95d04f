#pragma once
// Numbered lists of in-slice document ids: the common store of the
// collections (one list per collection id) and of the small terms (one list
// per small term), kept as bit sets.
//
// Files, named by the slice's index files folder, "/", the list name and:
//   ".cix"  16-byte records IndexFileStruct, the one of list i at 16 x i
//           (MaxDocID, Offset, DataEnd, BlockSize; u32 little-endian);
//           the empty record {0, 0xFFFFFFFF, 0xFFFFFFFF, 0} is an unused
//           or emptied list;
//   ".cin"  one block per list with data: [Offset, Offset + BlockSize)
//           holds a snapshot (u32 length, zlib stream of the bit set's
//           MaxDocID + 1 bits), then deltas up to DataEnd (a flag byte:
//           bit 0 added ids follow, bit 1 removed ids follow; each an Elias
//           delta gap list), then spare room;
//   ".pty"  the free blocks of ".cin" (u32 count, then (size, offset)
//           pairs), replaced crash-safely;
//   ".ctr"  the journal of the open transaction (compressed): the begin
//           record (the ".cix" and ".cin" sizes), info records (u32 0,
//           block offset, write position, block size, u32 n, n bytes),
//           index records (u32 1, list id, the 16-byte record) and the end
//           record (u32 2, the whole free list).
//
// Transactions: BeginTransaction, AddInfo once per changed list, PreCommit,
// then Commit or Rollback. Changes reach only the journal and the in-memory
// free list until Commit, which cuts the files back to the sizes of the
// begin record and replays the journal, so a commit interrupted anywhere is
// repaired by running it again. Readers (LoadBitVector, on any thread) see
// the last committed lists throughout: a commit writes a list's bytes
// before its index record, and a block that a transaction frees is handed
// out again only by a later transaction, so no reader holding an old index
// record ever meets another list's new bytes.
//
// The bit-set cache (LRU, bounded in bytes) never keeps a list that a
// commit has replaced: a load that began before a commit's index record
// for its list does not enter the cache.
//
// Locks, in this order: a list's id-range lock (a load reads under it, a
// commit stores the list's index record under its write side), the index
// file's lock (held by a load while it reads the list's block), the data
// file's lock, the cache lock. One writer thread at a time runs the
// transaction steps and Shrink.

#include <KeywordIndexEngine/KeywordIndexEngineExport.h>
#include <KeywordIndexEngine/KIETransaction.h>
#include <KeywordIndexEngine/ObjectLocks.h>

#include <VorskBase/VorskRefCount.h>
#include <VorskBase/VorskSmartPtr.h>
#include <VorskBase/VorskVector.h>
#include <VorskCore/VorskBitVector.h>
#include <VorskFile/VorskLockingCFile.h>
#include <VorskFile/VorskLockingCFileGrow.h>
#include <VorskFile/VorskPersistentEmptyList.h>

#include <atomic>
#include <cstdint>
#include <list>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace Vorsk {
class LogEntryCallInterface;
}

namespace Tolvan {

class KeywordIndexEngineInternalConfig;

namespace DocumentSets {
class SnapshotWriter;
}

class KEYWORDINDEXENGINE_EXPORT FileDocIDList {
public:
    using IDList = Vorsk::FastVector<std::uint32_t>;
    using IDPairs = std::vector<std::pair<std::uint32_t, std::uint32_t>>;
    using SharedBits = Vorsk::RefCountToConst<Vorsk::BitVector>;

    static constexpr std::uint32_t NO_DATA = 0xFFFFFFFF;
    static constexpr std::uint32_t RECORD_SIZE = 16;

    struct IndexFileStruct {
        std::uint32_t MaxDocID = 0;
        std::uint32_t Offset = NO_DATA;
        std::uint32_t DataEnd = NO_DATA;
        std::uint32_t BlockSize = 0;

        bool HasData() const { return Offset != NO_DATA; }
        bool operator==(const IndexFileStruct&) const = default;
    };
    static_assert(sizeof(IndexFileStruct) == RECORD_SIZE);

    // Opens (read-only: creating empty files first when missing) or
    // creates the store's files in the configuration's index files folder.
    // `growStep` is the data file's growth, `cacheBudget` the most bytes of
    // bit sets the cache keeps, `keepRemovals` whether deltas store removed
    // ids.
    FileDocIDList(const KeywordIndexEngineInternalConfig& config, const std::string& listName, std::uint32_t growStep,
                  std::uint32_t cacheBudget, bool keepRemovals, bool readOnly);
    virtual ~FileDocIDList();

    FileDocIDList(const FileDocIDList&) = delete;
    FileDocIDList& operator=(const FileDocIDList&) = delete;

    // Creates the journal anew and writes the begin record.
    void BeginTransaction();
    // `added` join list `listID`, `removed` leave it; both ascending,
    // either may be empty, ids at most 0xFFFFFF (std::out_of_range
    // otherwise, nothing recorded). A list may change once per transaction
    // (std::logic_error for a second call). Lists below `listID` that do
    // not exist yet get the empty record, so the index has no holes. A
    // rewritten list that finds no free block raises KIENoSpaceLeft.
    void AddInfo(std::uint32_t listID, const IDList& added, const IDList& removed);
    // Writes the end record (the free list, blocks freed by this
    // transaction included) and closes the journal. The flag is not read.
    void PreCommit(const std::atomic<bool>& stop);
    // Replays the journal, when there is one; a stop leaves it for a later
    // Commit. A journal that ends early raises the stream's end-of-data
    // error and stays.
    void Commit(const std::atomic<bool>& stop);
    // Deletes the journal and reloads the free list.
    void Rollback();
    // Reloads the free list, dropping the blocks of an unfinished
    // transaction; the journal stays.
    void ForceQuit();
    // Sets the number of lists from the index file.
    void RecoveryDone();

    // The number of lists (the highest list id plus one).
    std::uint32_t GetMaxListID() const;
    // The index file, the data file's reserved size, the free list's files
    // and the journal, in bytes.
    std::uint64_t GetDiskSpaceUsed() const;

    // Writes a compacted copy of the store into `targetFolder`: `removed`
    // (ascending) leave every list, the other ids are renumbered densely.
    // Without removed and changed ids the files are copied as they are.
    // With `renumberLists`, emptied lists are dropped (their ids appended
    // to `removedLists`) and the others numbered densely (the pairs that
    // change appended to `changedLists`). A stop drops the target's open
    // transaction; checkpoints already committed stay there.
    void Shrink(const std::u16string& targetFolder, const IDList& removed, const IDPairs& changed,
                IDList& removedLists, IDPairs& changedLists, bool renumberLists,
                const Vorsk::SmartPtr<Vorsk::LogEntryCallInterface>& progress, const std::atomic<bool>& stop);

    // The committed record of a list (the empty one beyond the index).
    IndexFileStruct GetIndexRecord(std::uint32_t listID) const;
    // The sizes of ".cix" and ".cin" as the files stand, in bytes.
    std::uint64_t GetIndexFileSize() const;
    std::uint64_t GetDataFileSize() const;
    // The cache's content, for statistics and tests.
    std::size_t GetCachedListCount() const;
    std::uint64_t GetCachedBytes() const;
    const std::string& GetBaseName() const { return m_BaseName; }

protected:
    // The list's committed bit set, shared with the cache and never changed
    // afterwards; empty when the list has no data or lies beyond the index.
    void LoadBitVector(std::uint32_t listID, SharedBits& result) const;
    const KeywordIndexEngineInternalConfig& GetConfig() const { return m_Config; }

private:
    struct CacheEntry {
        SharedBits Bits;
        std::uint64_t Bytes;
        std::list<std::uint32_t>::iterator Use;
    };

    // The committed bit set of a list, read from the files into a private
    // vector; false when the list has no data.
    bool LoadBitVectorFromDisk(std::uint32_t listID, Vorsk::BitVector& bits) const;
    IndexFileStruct ReadIndexRecord(std::uint32_t listID) const;
    void WriteIndexJournalRecord(std::uint32_t listID, const IndexFileStruct& record);
    void ApplyInfoRecord(Vorsk::BinaryStream& stream);
    void ApplyIndexRecord(Vorsk::BinaryStream& stream);
    void DropFromCache(std::uint32_t listID);
    void ClearCache();
    void OpenFiles();
    void CloseFiles();
    void ResetTransactionState();

    const KeywordIndexEngineInternalConfig& m_Config;
    const bool m_ReadOnly;
    const bool m_KeepRemovals;
    const std::uint32_t m_CacheBudget;
    const std::string m_ListName;
    const std::string m_BaseName; // folder + "/" + list name
    std::atomic<std::uint32_t> m_ListCount{0};

    mutable VorskFile::LockingCFileT<std::uint32_t> m_IndexFile;
    mutable VorskFile::LockingCFileGrowT<std::uint32_t> m_DataFile;
    VorskFile::PersistentEmptyListT<std::uint32_t> m_FreeList;
    // The free list as its file holds it.
    VorskFile::EmptyListT<std::uint32_t> m_SavedFreeList;
    KIETransaction m_Transaction;
    mutable ObjectLocks m_ListLocks;

    // Writer side.
    std::unique_ptr<DocumentSets::SnapshotWriter> m_Snapshots;
    std::string m_WriteBuffer;
    // Blocks given up by the open transaction: they stay out of the
    // in-memory free list until the commit, and go into its end record.
    std::vector<std::pair<std::uint32_t, std::uint32_t>> m_FreedBlocks;
    std::set<std::uint32_t> m_ChangedLists;

    // Bit-set cache.
    mutable std::mutex m_CacheLock;
    mutable std::unordered_map<std::uint32_t, CacheEntry> m_Cache;
    mutable std::list<std::uint32_t> m_CacheUse; // most recent first
    mutable std::uint64_t m_CachedBytes = 0;
    // Bumped, under the cache lock, by every index record a commit writes:
    // a load that saw another value before it read the index does not
    // enter the cache.
    std::uint64_t m_CommitEpoch = 0;
};

} // namespace Tolvan
