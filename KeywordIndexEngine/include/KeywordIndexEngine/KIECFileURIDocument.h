#pragma once
// The URI store of an index container: one record per (source key,
// address) that the container knows, with the document id that the slices
// use, the document's dates, checksum, depth, delete count and flags, and,
// for a document really in the index, its compressed extended information
// (entity tag, the URI as the source spelled it, caption, access rights).
//
// Files, in the container's index files folder, each "KIECURI-DocInfo" and
// a suffix:
//   ".uri"  the record tree (64 KiB pages): key = the 6-byte source key, a
//           u16 address length and the UTF-8 address; value = the 31-byte
//           KIECURIValueStruct. Keys order by the three ids as unsigned
//           numbers, then by the address bytes, a prefix first, so that a
//           source's records, and the records below an address, are
//           adjacent. The key (0xFFFF, 0xFFFF, 0xFFFF, "") holds the
//           document-id counter in its DocID.
//   ".info" the extended-information blocks (each one zlib stream, see
//           URIStoreRecords::CachedExtendedInfo), anywhere in the file; no
//           header, nothing names a block's record.
//   ".pty"  the free list of ".info" (count, then size and position of each
//           block in ascending size order); the whole space is handed out
//           from it, a new store's list being (0, 0xFFFFFFFF).
//   ".trn"  the transaction log (a compressed journal): the start size of
//           ".info"; per AddURI tag 0, the 31 value bytes, the block length
//           and the block; at PreCommit tag 1 and the free list.
//
// Transactions. AddURI puts a new block only in the log and among the
// pending entries; ".info" changes when Commit replays the log, which is
// idempotent: a replay cut short by a crash is simply run again. The
// container calls, after the constructor: Commit or Rollback (recovery, as
// its commit sentinel says), RecoveryDone, BeginTransaction, then per
// commit PreCommit, Commit, BeginTransaction. The transaction steps must
// not run beside additions, deletions or updates; queries may run at any
// time. The id counter only grows while the store is open (Rollback keeps
// it); PreCommit saves it.
//
// Locks, always in this order: the settings' read lock (taken only when
// the store opens and when Shrink starts, never under the others), the
// main lock, the ".info" lock, the cache lock. All are recursive. The
// settings are read once at opening: a running container refuses changes
// of the folder and of the URI store's sizes.
//
// Extended information read from ".info" is kept decompressed in a cache of
// at most 65535 entries and the settings' URI info cache size in measured
// bytes (4, the tag's bytes, the two URIs' UTF-16 units and the identities'
// streamed sizes), least recently used first out; Rollback empties it.
// Compaction (Shrink) writes a copy of the store into another folder with
// the ids renumbered densely from 0 and the blocks packed from position 0.
//
// AddURI and the transaction steps refuse a read-only store
// (KIEIndexReadOnly), as do the updates and deletions; AddURI needs an
// open transaction (KIEIndexNotStarted).

#include <KeywordIndexEngine/KeywordIndexEngineExport.h>
#include <KeywordIndexEngine/URIStoreRecords.h>

#include <Tolvan/Document.h>
#include <Tolvan/DocumentInformation.h>
#include <Tolvan/SourceKey.h>

#include <VorskBase/VorskInterlockedCounter.h>
#include <VorskBase/VorskRefCount.h>
#include <VorskBase/VorskSmartPtr.h>
#include <VorskBase/VorskVector.h>
#include <VorskCore/VorskDateTime.h>
#include <VorskCore/VorskLogCallInterface.h>
#include <VorskMem/VorskCriticalSection.h>

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace Tolvan {

class KeywordIndexEngineContainerConfig;
class KIETransaction;

namespace Detail {
class URIRecordTree;
struct URIStoreFiles;
class URIBlockWriter;
} // namespace Detail

// What GetIndexedDocumentType says of an address.
enum IndexedDocumentType : std::uint32_t {
    // The first record at the address's position does not stand for it.
    NOT_INDEXED = 0,
    // The address itself is indexed, or the address followed by "?...".
    INDEXED_FILE = 1,
    // Indexed records lie below the address followed by "/".
    INDEXED_DIRECTORY = 2,
};

class KEYWORDINDEXENGINE_EXPORT KIECFileURIDocument {
public:
    using CachedExtendedInfo = URIStoreRecords::CachedExtendedInfo;
    using DocumentList = Vorsk::RefCountVector<Document, DocumentConstPtr>;
    using DeletedList = std::vector<DocumentCollectionSourceURI>;
    // A document id that compaction changed.
    struct DocumentIDChange {
        std::uint32_t OldID;
        std::uint32_t NewID;
        bool operator==(const DocumentIDChange&) const = default;
    };
    using IdPairs = Vorsk::FastVector<DocumentIDChange>;

    static constexpr const char* FILE_PREFIX = "KIECURI-DocInfo";
    static constexpr std::uint32_t NO_DOCUMENT = 0xFFFFFFFF;
    static constexpr std::uint32_t NO_POSITION = 0xFFFFFFFF;
    // The longest address (UTF-8 bytes) the record tree can hold: its
    // largest record less the 8 key bytes and the 31 value bytes.
    static constexpr std::uint32_t MAX_ADDRESS_LENGTH = 13050;
    // The most entries the extended-information cache keeps.
    static constexpr std::uint32_t CACHE_MAXIMUM_COUNT = 65535;

    // The record value, 31 bytes little-endian as it lies in the tree.
    struct KIECURIValueStruct {
        enum FlagBits : std::uint8_t {
            IS_ATTACHMENT = 0x01,
            IS_REFERENCE = 0x02,
            CONVERSION_FAILED = 0x04,
            INDEXED = 0x08, // a document in the index; placeholders lack it
            IS_FIXED_RESULT = 0x10,
        };
        static constexpr std::uint32_t STORED_SIZE = 31;

        std::uint32_t DocID = NO_DOCUMENT;
        std::uint32_t InfoPosition = NO_POSITION;
        std::uint32_t InfoSize = 0;
        std::int32_t ModifiedDate = 0; // seconds, as DateTime keeps them
        std::uint32_t CRC = 0;
        std::uint32_t Depth = 0;
        std::int32_t RetrievedDate = 0;
        std::uint16_t DeleteCount = 0;
        std::uint8_t Flags = 0;

        bool Has(FlagBits flag) const { return (Flags & flag) != 0; }
        void Set(FlagBits flag, bool value)
        {
            Flags = static_cast<std::uint8_t>(value ? Flags | flag : Flags & ~flag);
        }
        bool IsIndexed() const { return Has(INDEXED); }

        void Store(std::uint8_t* bytes) const;
        void Load(const std::uint8_t* bytes);
        bool operator==(const KIECURIValueStruct&) const = default;
    };

    // Opens or creates the files in the settings' index files folder
    // (which must exist). The settings must outlive the store. A read-only
    // store opens its files for reading and never writes.
    KIECFileURIDocument(const KeywordIndexEngineContainerConfig& config, bool readOnly);
    // Closes everything; nothing uncommitted is committed.
    ~KIECFileURIDocument();

    KIECFileURIDocument(const KIECFileURIDocument&) = delete;
    KIECFileURIDocument& operator=(const KIECFileURIDocument&) = delete;

    std::int32_t NbRef() const noexcept { return m_RefCount; }
    std::int32_t AddRef() const noexcept { return ++m_RefCount; }
    std::int32_t Release() const noexcept;

    // ---- Transactions -------------------------------------------------------

    // Opens the log (".trn" created or emptied) and writes the size of
    // ".info" into it.
    void BeginTransaction();
    // Saves the counter, pre-commits the record tree, appends the free list
    // and closes the log: the log then holds the whole transaction, on disk.
    void PreCommit();
    // Replays a ".trn" left by PreCommit (or by an interrupted Commit) into
    // ".info" and ".pty", deletes it, commits the tree and forgets the
    // pending entries. A log that ends early raises the stream's EOF error;
    // a wrong header KIEInvalidIndexVersionException.
    void Commit();
    // Back to the last commit: the tree, the free list; the log deleted, the
    // pending entries and the cache emptied. The counter keeps its value.
    void Rollback();
    // Reads the counter, creating its record at 0 when missing; nothing for
    // a read-only store.
    void RecoveryDone();

    // ---- Adding ---------------------------------------------------------------

    // Inserts the record of `uri` (which has none) and returns its new id
    // through `documentID`. Indexed, the document's ETag, its URI when it
    // differs from `uri`, its caption and rights become its extended
    // information; otherwise the record is a placeholder (a fixed result
    // not indexed). KIETooManyDocuments (30) when ids are used up,
    // KIECannotAddDocumentToFileURI (41) for a URI over 13052 UTF-16 units
    // (nothing changed either way), KIENoSpaceLeft (27) when ".info" has no
    // room. A record the tree refuses as too large (an address over 13050
    // UTF-8 bytes) leaves the counter advanced and its block taken until
    // compaction.
    void AddURI(const std::u16string& uri, const SourceKey& key, const DocumentConstPtr& document,
                std::uint32_t& documentID, bool indexed);

    // ---- Point lookups ----------------------------------------------------------
    // Placeholders answer as absent unless said otherwise. An address longer
    // than MAX_ADDRESS_LENGTH has no record.

    // (indexed, fixed result); the fixed-result flag also for placeholders.
    // `documentID` is the record's id when indexed, else NO_DOCUMENT.
    std::pair<bool, bool> DocumentIsIndexed(const std::u16string& uri, const SourceKey& key,
                                            std::uint32_t& documentID) const;
    // The id of an indexed record of the UTF-8 address, else NO_DOCUMENT.
    std::uint32_t GetDocumentId(const std::string& address, const SourceKey& key) const;
    // Fills `information` from an indexed record (the rights when asked)
    // and returns true; otherwise false and `information` unchanged.
    bool GetDocumentInformation(const std::u16string& uri, const SourceKey& key, bool withSecurity,
                                DocumentInformation& information) const;
    // The rights of an indexed record; KIEDocumentNotFound (9, the URI)
    // otherwise.
    void GetDocumentSecurityAccess(const std::u16string& uri, const SourceKey& key, SecurityAccess& access) const;
    // Examines only the first record at the address's position.
    IndexedDocumentType GetIndexedDocumentType(const std::u16string& uri, const SourceKey& key) const;
    // With `anyDepth`, whether an indexed record begins with the address
    // (itself included); without, whether the address itself or a direct
    // child (no "/" after the address) is indexed.
    bool HasChildren(const std::u16string& uri, const SourceKey& key, bool anyDepth) const;

    // ---- Updates ---------------------------------------------------------------
    // An address without a record changes nothing and reports nothing.

    void UpdateIsFixedResult(const std::u16string& uri, const SourceKey& key, bool isFixedResult);
    // Writes the record back only when one of the two values changed.
    void UpdateDocumentInformation(const std::u16string& uri, const SourceKey& key, std::uint16_t deleteCount,
                                   const Vorsk::DateTime& modifiedDate);

    // ---- Listings ---------------------------------------------------------------
    // From the position of the start address in the key's source. A maximum
    // M > 0 collects up to M + 1 matches and hands the last one back as the
    // continuation (empty when fewer were found), which the next page passes
    // as its start (it may be the very continuation variable); M = 0 lists
    // everything. The outputs are appended to; the continuation is
    // replaced. A start address over MAX_ADDRESS_LENGTH lists nothing. A
    // listing stops early, keeping what it has, when `stop` is true as a
    // record is examined.

    // Up to `count` indexed documents (attachments only `withAttachments`),
    // with their dates, flags, source key and extended information; the
    // continuation is the address where the walk stopped, when of the same
    // source. With count 0, nothing and the start position's address.
    void GetDocuments(const std::u16string& start, const SourceKey& key, std::uint32_t count, bool withAttachments,
                      std::u16string& continuation, DocumentList& documents) const;
    void GetURIsFromSource(const SourceKey& key, const std::u16string& start, bool withAttachments, const std::atomic<bool>& stop,
                           std::uint32_t maximum, std::u16string& continuation,
                           std::vector<std::u16string>& addresses) const;
    // The files directly below `parent` (the start address when empty): the
    // records whose address after the parent holds, up to its "?", one "/"
    // (parent without a trailing "/") or none (with one). Attachments come
    // with their file when `withAttachments`.
    void GetChildFilesFromURI(const std::u16string& start, const SourceKey& key, bool withAttachments,
                              const std::atomic<bool>& stop, std::uint32_t maximum, const std::u16string& parent,
                              std::u16string& continuation, std::vector<std::u16string>& addresses) const;
    // The directories directly below `parent` that hold indexed records,
    // without a trailing "/", each once per page, the page sorted by UTF-16
    // units (unless stopped). The continuation is the directory found after
    // the page's M, whatever the sort; a later page (start longer than the
    // parent) starts at that directory's records.
    void GetChildDirectoriesFromURI(const std::u16string& start, const SourceKey& key, const std::atomic<bool>& stop,
                                    std::uint32_t maximum, const std::u16string& parent,
                                    std::u16string& continuation, std::vector<std::u16string>& addresses) const;

    // ---- Deletions ---------------------------------------------------------------
    // Each deleted indexed record is appended to `deleted` (in key order)
    // and its block freed. Where fixed results are kept, a fixed result
    // stays as a placeholder.

    // The address itself and its attachments ("?..." records flagged as
    // attachments); unless `addressOnly`, also the records below the
    // address followed by "/" (only the direct ones unless `anyDepth`).
    void DeleteURIs(const std::u16string& uri, const SourceKey& key, bool addressOnly, bool anyDepth,
                    DeletedList& deleted, bool deleteFixedResults);
    // Every record of the source, placeholders and fixed results included,
    // each reported.
    void DeleteDocuments(const SourceKey& key, DeletedList& deleted);
    // Every record of a collection, whatever its source.
    void DeleteDocuments(std::uint16_t physicalIndexID, std::uint16_t collectionID, DeletedList& deleted);
    // The source's records retrieved before `date` (fixed results kept).
    void DeleteDocumentsOlderThan(const Vorsk::DateTime& date, const SourceKey& key, DeletedList& deleted);

    // ---- Size ------------------------------------------------------------------------

    // Records less the counter record (0 when there are none at all).
    std::uint32_t GetNumberOfDocumentsInIndex() const;
    // Bytes of ".uri", ".info", ".pty" (with its ".new" and ".tmp") and
    // ".trn".
    std::uint64_t GetDiskSpaceUsed() const;

    // ---- Compaction --------------------------------------------------------------

    // Writes a compacted copy of the store into `folder` (UTF-8, existing,
    // holding no store files): ids renumbered densely from 0 in ascending
    // old id (placeholders included), blocks packed from position 0 in
    // record order, the counter following the last new id. `pairs` receives
    // (old, new) for every record whose id changed, in ascending old id.
    // Discards the store's log first (call it after a commit; a new
    // BeginTransaction is needed before the next addition); holds the main
    // lock during the passes, which read the live files only. With `cancel` set the live files are
    // untouched and the copy stays at its last intermediate commit (every
    // 50000 records; the pairs are then meaningless). The log entry's
    // progress (when there is one) rises by 0.01 every
    // ShrinkProgressStep records, from where it stands towards
    // `targetProgress`.
    void Shrink(const std::string& folder, IdPairs& pairs, const std::atomic<bool>& cancel,
                const Vorsk::SmartPtr<Vorsk::LogEntryCallInterface>& log, double targetProgress);

    // The step (in records) of Shrink's 0.01 progress rises for `records`
    // records between `progress` and `targetProgress`: at least 1.
    static std::uint32_t ShrinkProgressStep(std::uint32_t records, double progress, double targetProgress);

private:
    // The tags of the log's records.
    static constexpr std::uint32_t LOG_RECORD = 0;
    static constexpr std::uint32_t LOG_END = 1;
    // Replay writes adjacent blocks together, up to this many bytes.
    static constexpr std::size_t REPLAY_RUN_SIZE = 1048576;

    // The record walks of the deletions.
    struct RecordWalk;
    friend struct RecordWalk;

    // KIEIndexReadOnly on a read-only store.
    void CheckWritable() const;
    void ReplayLog();
    void SaveCurrentDocID();
    void RetrieveCurrentDocID();
    Vorsk::SmartPtr<CachedExtendedInfo> LoadExtendedInfo(const KIECURIValueStruct& value) const;
    // The caller holds the main lock.
    void DeleteExtendedInfo(const KIECURIValueStruct& value);
    // Trims the cache to `limit` measured bytes and CACHE_MAXIMUM_COUNT
    // entries, least recently used first; the caller holds the cache lock.
    void ManageCacheSize(std::uint32_t limit) const;
    void DiscardLog();

    mutable Vorsk::SPRefCounter m_RefCount;
    const KeywordIndexEngineContainerConfig& m_Config;
    // The files' folder and prefix, and the cache's byte budget: read once,
    // since a running container refuses to change them.
    std::string m_BaseName;
    std::uint32_t m_CacheLimit = 0;
    std::uint32_t m_CurrentDocID = 0;
    std::unique_ptr<Detail::URIRecordTree> m_Tree;
    mutable VorskThread::CriticalSection m_MainLock{4000};
    std::unique_ptr<Detail::URIStoreFiles> m_Files;
    // Extended information of the records added in the open transaction.
    std::map<std::uint32_t, Vorsk::SmartPtr<CachedExtendedInfo>> m_Pending;
    std::unique_ptr<KIETransaction> m_Log;
    std::unique_ptr<Detail::URIBlockWriter> m_BlockWriter;
    mutable URIStoreRecords::ExtendedInfoCache m_Cache{CACHE_MAXIMUM_COUNT};
    mutable std::uint64_t m_CacheBytes = 0;
    mutable VorskThread::CriticalSection m_CacheLock{4000};
    bool m_ReadOnly;
};

using KIECFileURIDocumentPtr = Vorsk::SmartPtr<KIECFileURIDocument>;

} // namespace Tolvan
