#pragma once
// The security lists of a slice: for every identity named in its
// documents' access rights, the documents the identity is allowed to see
// and those it is denied; for a caller's identities, the documents they
// may see, a denial always winning.
//
// Files, named by the slice's index files folder, "/", "Security" and:
//   ".six"  a B-tree from the identity (NetworkID stream form, ordered by
//           NetworkID's operator<) to its 20-byte IndexFileStruct
//           (BlockOffset, LastAllowedID, LastDeniedID, EndOfData,
//           BlockSize; u32 little-endian);
//   ".sin"  one block per identity: the allowed snapshot, the denied
//           snapshot (each a u32 length and a zlib stream of the set's
//           bytes, length 0 for a set of no bits), then increments (a flag
//           byte: bit 0 allowed ids follow, bit 1 denied ids follow; each
//           an Elias delta gap list), up to EndOfData;
//   ".pty"  the free blocks of ".sin", replaced crash-safely;
//   ".str"  the journal of the open transaction (compressed): the ".sin"
//           size at BeginTransaction, then per identity u32 0, the
//           identity, the five struct fields (EndOfData being where the
//           bytes go), u32 n and n bytes; then u32 1 and the free list.
//
// Root reads every document (ReadsEveryDocument): the lists keep the rights
// of each document as its crawler read them, which never name root, and the
// readers of a slice grant root every document on top of them.
//
// Rights are only ever added; documents leave through compaction, which
// renumbers them. Transactions: BeginTransaction, AddDocument for each
// document, PreCommit, then Commit (Rollback or ForceQuit to give up).
// Commit cuts the data file back to its size at BeginTransaction, drops
// uncommitted index changes and replays the journal, so an interrupted
// commit is repaired by running it again.
//
// Readers (GetValidDocuments, any thread) see, per identity, either the old
// or the new sets: a commit writes an identity's bytes before it replaces
// its index value, and a block given up by a transaction is handed out
// again only by a later one, so an old index value never leads to another
// identity's new bytes. The decoded-set cache (LRU, at most 65535 entries
// and GetSecurityInfoCacheSize bytes) never keeps sets decoded from a
// block a commit has since replaced.

#include <KeywordIndexEngine/KeywordIndexEngineExport.h>
#include <KeywordIndexEngine/KIETransaction.h>

#include <Tolvan/SecurityAccess.h>

#include <VorskBase/VorskBinaryStreamFwd.h>
#include <VorskBase/VorskSmartPtr.h>
#include <VorskBase/VorskVector.h>
#include <VorskCore/VorskBitVector.h>
#include <VorskFile/VorskLockingCFileGrow.h>
#include <VorskFile/VorskPersistentEmptyList.h>
#include <VorskSecurity/VorskNetworkID.h>

#include <atomic>
#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <string>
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

class KEYWORDINDEXENGINE_EXPORT FileSecurity {
public:
    using IDList = Vorsk::FastVector<std::uint32_t>;
    using IDPairs = std::vector<std::pair<std::uint32_t, std::uint32_t>>;
    using Identities = std::vector<VorskSecurity::NetworkID>;

    static constexpr std::uint32_t NO_BLOCK = 0xFFFFFFFF;
    static constexpr std::uint32_t MAX_CACHE_ENTRIES = 65535;

    struct IndexFileStruct {
        std::uint32_t BlockOffset = NO_BLOCK;
        std::uint32_t LastAllowedID = 0;
        std::uint32_t LastDeniedID = 0;
        std::uint32_t EndOfData = 0;
        std::uint32_t BlockSize = 0;

        bool operator==(const IndexFileStruct&) const = default;
    };

    // The decoded sets of one identity, shared read-only.
    struct Sets {
        Vorsk::BitVector Allowed;
        Vorsk::BitVector Denied;
    };
    using SharedSets = std::shared_ptr<const Sets>;

    // Opens (read-only: creating an empty data file first when missing) or
    // creates the store's files in the configuration's index files folder.
    FileSecurity(const KeywordIndexEngineInternalConfig& config, bool readOnly);
    // Closes the files; nothing is committed.
    ~FileSecurity();

    FileSecurity(const FileSecurity&) = delete;
    FileSecurity& operator=(const FileSecurity&) = delete;

    std::int32_t NbRef() const noexcept { return m_RefCount.load(); }
    std::int32_t AddRef() const noexcept { return ++m_RefCount; }
    std::int32_t Release() const noexcept;

    // Adds the document to the pending allowed ids of every allowed
    // identity and the pending denied ids of every denied one. Documents
    // come in increasing id order, ids at most 0xFFFFFF (std::out_of_range
    // otherwise, nothing recorded).
    void AddDocument(std::uint32_t documentID, const SecurityAccess& access);

    void BeginTransaction();
    // Writes one record per pending identity while `stop` is clear, then
    // the end record (the free list, blocks given up by this transaction
    // included) whatever happened, closes the journal and forgets the
    // pending rights. A rewritten identity that finds no free block raises
    // KIENoSpaceLeft; the journal then stays incomplete for Rollback.
    void PreCommit(const std::atomic<bool>& stop);
    // Replays the journal when there is one; a stop leaves it for a later
    // Commit.
    void Commit(const std::atomic<bool>& stop);
    // Drops every uncommitted change: cache, index changes, free-list
    // allocations, journal, pending rights.
    void Rollback();
    void RecoveryDone() {}
    // Reloads the free list from its file.
    void ForceQuit();

    // ORs into `valid` the documents that at least one of the identities
    // may see, then clears those that any of them is denied. `valid` may
    // come in non-empty; identities without records add nothing.
    void GetValidDocuments(const Identities& identities, Vorsk::BitVector& valid) const;

    // Whether the identities read every document whatever its rights: they
    // hold root's (Platform::ReadsEveryFile). Every document was read by the
    // service, which runs as root, from a file, a mail store or a web
    // server, so root finds through the index nothing it cannot read itself.
    // Callers check it before GetValidDocuments, on the caller's identities.
    static bool ReadsEveryDocument(const Identities& identities);
    // Whether what a query weighs and proposes (the documents that hold a
    // word, the document count, the wildcard words kept, the corrections)
    // counts every document of the index for these identities: root's, and
    // those of the Administrators group (S-1-5-32-544, which the instance's
    // administrators hold and which makes them root's equals). Every other
    // caller's figures count only the documents it may read, so that they
    // tell it nothing of the others.
    static bool CountsEveryDocument(const Identities& identities);

    // Writes a compacted copy into `folder`: `removed` (ascending) leave
    // every set and the other ids are renumbered densely; without removed
    // ids the files are copied as they are. Progress goes to `progress`
    // every 5 % of the identities, then 1.0. A stop rolls the copy's open
    // batch back; batches of 10000 identities already committed stay.
    void Shrink(const std::u16string& folder, const IDList& removed, const IDPairs& changed,
                const Vorsk::SmartPtr<Vorsk::LogEntryCallInterface>& progress, const std::atomic<bool>& stop);

    std::uint64_t GetDiskSpaceUsed() const;

    // The committed record of an identity; false when it has none.
    bool GetIndexRecord(const VorskSecurity::NetworkID& identity, IndexFileStruct& record) const;
    // The committed sets of an identity (private copies); false when it
    // has no record.
    bool GetSets(const VorskSecurity::NetworkID& identity, Sets& sets) const;
    std::uint32_t GetIdentityCount() const;
    std::size_t GetCachedIdentityCount() const;
    const std::string& GetBaseName() const { return m_BaseName; }

private:
    class IndexTree;
    struct CacheEntry {
        SharedSets Value;
        std::uint64_t Bytes;
        std::list<VorskSecurity::NetworkID>::iterator Use;
    };
    using PendingRights = std::map<VorskSecurity::NetworkID, std::pair<IDList, IDList>>;

    bool FindRecord(const VorskSecurity::NetworkID& identity, IndexFileStruct& record) const;
    // Reads and decodes an identity's block; the index lock is held by the
    // caller and is kept while the block is read.
    void ReadSets(const IndexFileStruct& record, Sets& sets) const;
    SharedSets LoadSets(const VorskSecurity::NetworkID& identity, bool fillCache) const;
    void WriteRecord(const VorskSecurity::NetworkID& identity, const IndexFileStruct& record);
    void ApplyRecord(Vorsk::BinaryStream& stream);
    void ClearCache() const;
    void DropFromCache(const VorskSecurity::NetworkID& identity) const;
    void OpenIndex();
    void OpenData();
    void ResetTransactionState();

    mutable std::atomic<std::int32_t> m_RefCount{0};
    const bool m_ReadOnly;
    const KeywordIndexEngineInternalConfig& m_Config;
    const std::string m_BaseName; // folder + "/Security"

    std::unique_ptr<IndexTree> m_Index;
    mutable std::recursive_mutex m_IndexLock;
    mutable VorskFile::LockingCFileGrowT<std::uint32_t> m_DataFile;
    VorskFile::PersistentEmptyListT<std::uint32_t> m_FreeList;
    // The free list as its file holds it.
    VorskFile::EmptyListT<std::uint32_t> m_SavedFreeList;
    KIETransaction m_Transaction;

    // Writer side.
    PendingRights m_Pending;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> m_FreedBlocks;
    std::string m_Scratch;
    std::unique_ptr<DocumentSets::SnapshotWriter> m_Snapshots;

    // Decoded-set cache.
    mutable std::mutex m_CacheLock;
    mutable std::map<VorskSecurity::NetworkID, CacheEntry> m_Cache;
    mutable std::list<VorskSecurity::NetworkID> m_CacheUse; // most recent first
    mutable std::uint64_t m_CachedBytes = 0;
    // Bumped under the cache lock whenever a commit or rollback replaces
    // index values: a load that saw another value does not fill the cache.
    mutable std::uint64_t m_CacheEpoch = 0;
};

KEYWORDINDEXENGINE_EXPORT Vorsk::BinaryStream& operator<<(Vorsk::BinaryStream& stream,
                                                          const FileSecurity::IndexFileStruct& record);
KEYWORDINDEXENGINE_EXPORT Vorsk::BinaryStream& operator>>(Vorsk::BinaryStream& stream,
                                                          FileSecurity::IndexFileStruct& record);

} // namespace Tolvan
