#pragma once
// The keyword index of one search instance: a tree of physical indexes,
// their mirrors and the mirrors' slices, with the collections of every
// physical index and the access descriptor of each collection.
//
//   physical index  a separate index with its own documents, collections
//                   and settings; 16-bit id unique in the container
//   mirror          one complete copy of a physical index; 16-bit id
//                   unique in its physical index
//   slice           a slice engine behind KeywordIndexEngineCallInterface
//                   holding a share of a mirror's documents; 16-bit id
//                   unique in its mirror
//   collection      a 16-bit id in a physical index, with an access
//                   descriptor saying who may search it
//
// Every walk over the tree runs in increasing id order. The container owns
// each slice from a successful AddSliceIndex on and deletes it on
// RemoveSliceIndex or with itself. Every slice of a physical index is told
// each collection id of that index (AddSupportedCollection) and each
// removal (RemoveSupportedCollection).
//
// The instance builds the tree from its configuration, before Start, while
// running or after Stop; access entries and field aliases live in memory
// only and are added again each time the container is built.
//
// Failures: an operation that can fail writes one ERROR line to the log
// given at construction, the exception's text followed by
// " : KeywordIndexEngineContainer::" and the operation's name, and throws
// the same exception on, after releasing its locks. An error leaves the
// tree as it was, apart from what a slice did in the calls already made on
// it.
//
// Locks, outermost first: StateLock (read by every public operation,
// written by Stop and compaction), StructureLock (guards the tree, the
// slice set and the field aliases; written by tree changes), then the
// settings' own lock. Both read-write locks are recursive. The access
// entry operations take StructureLock alone. Descriptors handed out by
// GetAccessControlList are shared: a holder that needs a stable view of
// one takes Lock and Unlock around its reads.

#include <KeywordIndexEngine/KeywordIndexEngineExport.h>
#include <KeywordIndexEngine/KeywordIndexEngineContainerConfig.h>
#include <KeywordIndexEngine/PreparedDocument.h>

#include <VorskBase/VorskBinaryStreamFwd.h>
#include <VorskBase/VorskInterlockedCounter.h>
#include <VorskBase/VorskRefCount.h>
#include <VorskBase/VorskSmartPtr.h>
#include <VorskSecurity/VorskObjectSecurityDescriptor.h>
#include <VorskThread/VorskReadWriteSemaphore.h>

#include <atomic>
#include <cstdint>
#include <exception>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

// Queries, did-you-mean, wildcards and pinned results.
#include <KeywordIndexEngine/FixedResultDocumentKey.h>
#include <Tolvan/IndexedDocumentWeight.h>
#include <Tolvan/SourceKey.h>
#include <Tolvan/QueryCorrection.h>
#include <Tolvan/QueryException.h>
#include <VorskBase/VorskVector.h>
#include <VorskLanguage/VorskLanguage.h>
#include <VorskThread/VorskThreadPool.h>

// Lifecycle, settings, statistics and link ranks.
#include <KeywordIndexEngine/QueryHighlighterContainerCallInterface.h>
namespace LinksRankingEngineNS {
struct LinksRank;
}

namespace Vorsk {
class LogCallInterface;
class LogEntryCallInterface;
class DateTime;
}

namespace Tolvan {

class KIECFileURIDocument;
class KeywordIndexEngineCallInterface;

// Lifecycle, settings, statistics and link ranks.
class KeywordIndexEngineConfig;
class KeywordIndexEngineStatistics;
class RankingEngineConfig;
class RankingEngineConfigSourceInfo;
struct KIECStatisticsState;
struct KEYWORDINDEXENGINE_EXPORT KIECStatisticsStateDeleter {
    void operator()(KIECStatisticsState* state) const noexcept;
};

// The commit, recovery and operation-pool state of the container.
class CommitWrapper;
class Document;
class FileSecurityCache;
class DocumentInformation;
class IndexedDocument;
class IndexedDocumentWeight;
class SourceKey;
struct DocumentCollectionSourceURI;
enum IndexedDocumentType : std::uint32_t;
struct KIECShrinkState;
struct KEYWORDINDEXENGINE_EXPORT KIECShrinkStateDeleter {
    void operator()(KIECShrinkState* state) const noexcept;
};
struct KIECTransactionState;
struct KEYWORDINDEXENGINE_EXPORT KIECTransactionStateDeleter {
    void operator()(KIECTransactionState* state) const noexcept;
};

// One mirror: slice id -> slice. A value type: copying, assigning or
// destroying a mirror copies or frees its map only, never a slice; the
// container deletes the slices.
class KEYWORDINDEXENGINE_EXPORT MirrorIndex {
public:
    using Slices = std::map<std::uint16_t, KeywordIndexEngineCallInterface*>;

    MirrorIndex() = default;
    MirrorIndex(const MirrorIndex& other) = default;
    MirrorIndex& operator=(const MirrorIndex& other) = default;
    ~MirrorIndex() = default;

    // Adds (sliceID, slice); KIEInvalidMirrorID (message 29) when the
    // mirror already holds sliceID. Not logged: the caller logs.
    void AddSliceIndex(KeywordIndexEngineCallInterface* slice, std::uint16_t physicalID, std::uint16_t mirrorID,
                       std::uint16_t sliceID);
    // KIEInvalidMirrorID (message 29) when the mirror holds sliceID.
    void CheckSliceIDFree(std::uint16_t physicalID, std::uint16_t mirrorID, std::uint16_t sliceID) const;
    // Deletes every slice through its virtual destructor (null entries
    // skipped), then empties the map.
    void DeleteAll();

    const Slices& GetSlices() const { return m_Slices; }
    Slices& GetSlices() { return m_Slices; }

private:
    Slices m_Slices;
};

// One physical index of the tree.
struct KEYWORDINDEXENGINE_EXPORT PhysicalIndex {
    using DescriptorPtr = Vorsk::SmartPtr<VorskSecurity::ObjectSecurityDescriptor>;

    std::map<std::uint16_t, MirrorIndex> Mirrors;
    // Collection id -> its access descriptor; the same ids as Collections.
    std::map<std::uint16_t, DescriptorPtr> CollectionAccess;
    // The ids handed to every new slice of the physical index.
    std::set<std::uint16_t> Collections;
};

class KEYWORDINDEXENGINE_EXPORT KeywordIndexEngineContainer : public QueryHighlighterContainerCallInterface {
public:
    using FieldAliasMap = std::map<std::u16string, std::u16string>;

    // A copy of the settings; nothing is opened on disk and the tree is
    // empty.
    KeywordIndexEngineContainer(const KeywordIndexEngineContainerConfig& config,
                                const Vorsk::SmartPtr<Vorsk::LogCallInterface>& log);
    // Deletes every slice still in the tree.
    virtual ~KeywordIndexEngineContainer();
    KeywordIndexEngineContainer(const KeywordIndexEngineContainer&) = delete;
    KeywordIndexEngineContainer& operator=(const KeywordIndexEngineContainer&) = delete;

    // ---- Counting ----------------------------------------------------------------
    std::int32_t NbRef() const noexcept { return m_RefCount; }
    std::int32_t AddRef() const noexcept { return ++m_RefCount; }
    // Destroys the container when the count reaches 0.
    std::int32_t Release() const noexcept;

    // StructureLock for writing, for callers outside the container (a
    // stable view of a shared access descriptor, say).
    void Lock() { m_StructureLock.WriteLock(); }
    void Unlock() { m_StructureLock.WriteUnlock(); }

    // True while the URI store is open (between Start and Stop).
    bool IsStarted() const;
    bool IsShrinking() const { return m_Shrinking; }

    // ---- The tree ------------------------------------------------------------------
    // An empty physical index; an id already present changes nothing.
    void AddPhysicalIndex(std::uint16_t physicalID);
    // Forgets the physical index with its collections' descriptors (message
    // 19 when unknown). Its slices are neither stopped nor deleted: the
    // caller removes them first.
    void RemovePhysicalIndex(std::uint16_t physicalID);
    // Initializes the slice with the container's log, tells it every
    // collection of its physical index in id order, starts it when the
    // container runs (with the container's read-only flag), then files it
    // under its mirror, which is made with its first slice. Messages 19
    // (unknown physical index) and 29 (slice id taken; checked before the
    // slice is told anything or started). On failure the slice stays the
    // caller's.
    void AddSliceIndex(KeywordIndexEngineCallInterface* slice, std::uint16_t physicalID, std::uint16_t mirrorID,
                       std::uint16_t sliceID);
    // Stops the slice (false) and deletes its index files when
    // `deleteIndex`, then deletes the slice; a mirror left without a slice
    // is dropped. Messages 19, 17 (unknown mirror), 20 (unknown slice).
    void RemoveSliceIndex(std::uint16_t physicalID, std::uint16_t mirrorID, std::uint16_t sliceID,
                          bool deleteIndex);
    // A collection with an empty access descriptor (nobody may search it
    // yet), told to every slice of the physical index. Messages 19, 11
    // (collection exists).
    void AddCollectionForPhysical(std::uint16_t physicalID, std::uint16_t collectionID);
    // Drops the collection and its descriptor (a holder of the descriptor
    // keeps it), and tells every slice. Messages 19, 8 (no such
    // collection).
    void RemoveCollectionForPhysical(std::uint16_t physicalID, std::uint16_t collectionID);

    // ---- Collection access ---------------------------------------------------------------
    // Messages 19 and 8 for an unknown physical index or collection.
    void AddAccessControlEntry(std::uint16_t physicalID, std::uint16_t collectionID,
                               VorskSecurity::ObjectSecurityDescriptor::AccessType type,
                               const VorskSecurity::NetworkID& identity);
    // The entry on every collection of every physical index.
    void AddAccessControlEntry(VorskSecurity::ObjectSecurityDescriptor::AccessType type,
                               const VorskSecurity::NetworkID& identity);
    // Out of both sets of the collection's descriptor.
    void RemoveAccessControlEntry(std::uint16_t physicalID, std::uint16_t collectionID,
                                  const VorskSecurity::NetworkID& identity);
    // Empties both sets of the collection's descriptor.
    void ClearAccessControlEntry(std::uint16_t physicalID, std::uint16_t collectionID);
    // The collection's own descriptor, shared: later entry changes show
    // through it, and it outlives the collection.
    Vorsk::SmartPtrToConst<VorskSecurity::ObjectSecurityDescriptor> GetAccessControlList(
        std::uint16_t physicalID, std::uint16_t collectionID) const;

    // ---- Field aliases and custom fields ------------------------------------------------------
    // Empties the aliases of the whole container first, then clears those
    // of every slice of the physical index (message 19 when unknown).
    void ClearCustomFieldAliases(std::uint16_t physicalID);
    // Records alias -> field, both lower-cased (an alias already recorded
    // keeps its field), then hands the lower-cased pair to every slice of
    // the physical index. An unknown physical index raises message 19
    // after the alias is recorded.
    void AddCustomFieldAlias(std::uint16_t physicalID, const std::u16string& alias, const std::u16string& field);
    // Inserts every alias into `aliases`; keys already there keep their
    // value.
    void GetCustomFieldAliases(FieldAliasMap& aliases) const;
    // The field's type: per mirror, the first answer of its slices other
    // than 255; the last mirror's answer counts. 255 without slices.
    std::uint8_t GetCustomFieldType(std::uint16_t physicalID, const std::string& field) const;
    // The answer of the last slice of the last mirror; false without
    // slices.
    bool IsCustomFieldRankable(std::uint16_t physicalID, const std::string& field) const;

    // ---- Commit of the whole index ---------------------------------------------------------
    // Everything changed between two commits (slices, URI store, security
    // cache, documents manager, link graph and the registered commit
    // participants) is one transaction, committed in two phases with the
    // marker "KIECCommit.sentry" in the configuration folder between them:
    // it exists from the end of every pre-commit until every commit is
    // done, so the next start knows which way to settle a crash.
    //
    // Enables commits again; when an attempt was refused meanwhile, wakes
    // the transaction thread at once.
    void EnableCommit();
    // Refuses commits (except while stopping) until EnableCommit.
    void DisableCommit();
    // Participants pre-commit and commit last added first, lock and unlock
    // first added first. The instance adds them before Start.
    void AddCommitWrapper(const Vorsk::SmartPtr<CommitWrapper>& wrapper);
    void ClearCommitWrappers();
    // The participants, in the order added.
    std::vector<Vorsk::SmartPtr<CommitWrapper>> GetCommitWrappers() const;
    // Records the document among those of the open transaction (one record
    // per source key and address: the first stays).
    void AddDocumentToProcessedList(const Vorsk::SmartPtrToConst<Document>& document, bool added);
    // Records `size` bytes (and a document when `counted`) for slice id
    // `sliceID` and wakes the transaction thread when a commit is due:
    // forced, stopping, the slice's size or 100000 documents reached, or,
    // for 0xFFFF, the size of all slices. False, nothing recorded, without
    // a transaction thread (not started, or read-only).
    bool CommitIfNeeded(std::uint16_t sliceID, std::uint32_t size, bool counted, bool force);
    // Commits now on the calling thread, then waits until every slice has
    // applied its transactions.
    void Flush();
    // Asks the transaction thread to decide at once.
    void CommitCurrentTransaction();
    // Makes the transaction thread's next pass commit whatever the work.
    void CommitConfig();

    // ---- Documents ------------------------------------------------------------------------------
    // The indexing thread's changes. Each holds StateLock and CommitLock for
    // reading (no commit starts in the middle of one) and the structure lock
    // for reading from the choice of slices to the end of the fan-out. A
    // document goes to one slice of every mirror of its physical index: the
    // slice at position h mod n of a mirror of n slices, h being the FNV-1
    // hash of its UTF-8 address (bytes sign-widened) modulo 2000000000.
    // Cached copies are kept under (address, "physical;collection;source").
    //
    // Adds the document under `uri` and `key` (replacing an earlier version,
    // whose pinned state it takes over) and returns the change in the number
    // of indexed documents (1 or 0). Message 19 before anything is stored
    // when the document's physical index is unknown or has no slice. A
    // failure records the document as processed and not added; message 30
    // pauses every commit participant; message 41 (address too long) is not
    // logged.
    std::int32_t AddDocument(const std::u16string& uri, const SourceKey& key, const Vorsk::SmartPtr<Document>& document);
    // The same with the document's converted stream read already
    // (PrepareDocument of this document, unchanged since; null: the slices
    // read it): the slices only append what was read.
    std::int32_t AddDocument(const std::u16string& uri, const SourceKey& key, const Vorsk::SmartPtr<Document>& document,
                             const Vorsk::SmartPtrToConst<PreparedDocument>& prepared);
    // Reads a converted document's stream into the form the slices add
    // (PreparedDocument), on the caller's thread and without any lock or
    // state of the container, so that converting threads can do it in
    // parallel before the documents reach AddDocument one by one. Null for
    // a document the slices would not read (not converted, or without a
    // converted stream); a damaged stream raises what reading it raises
    // (AddDocument without the prepared form then reports it as always).
    static Vorsk::SmartPtrToConst<PreparedDocument> PrepareDocument(const Document& document);

    // One document of AddDocuments: what AddDocument takes, and what
    // became of it.
    struct DocumentAddition {
        enum Outcome { NOT_APPLIED, APPLIED, FAILED };

        std::u16string URI;
        SourceKey Key;
        Vorsk::SmartPtr<Document> Added;
        Vorsk::SmartPtrToConst<PreparedDocument> Prepared;
        Outcome State = NOT_APPLIED;
        // APPLIED: AddDocument's result; FAILED: what AddDocument would
        // have thrown (recorded and logged as AddDocument does).
        std::int32_t Result = 0;
        std::exception_ptr Error;
    };
    // AddDocument of each document in order, under one hold of the locks,
    // each slice receiving its documents as one job (an earlier version of
    // a document is deleted after the documents before it reached the
    // slices). At the first failure the documents that did not reach their
    // slices are left NOT_APPLIED, taken out of the URI store again; every
    // other document is APPLIED or FAILED.
    void AddDocuments(std::vector<DocumentAddition>& additions);
    // The deletions return the number of indexed documents removed; the
    // slices of the physical index each receive the whole list. A
    // DeleteDocument that removes nothing records the document as processed
    // and not added.
    std::uint32_t DeleteDocument(const std::u16string& uri, const SourceKey& key);
    // With the document's own fields in the processed record; pinned records
    // go too when `removePinned`.
    std::uint32_t DeleteDocument(const std::u16string& uri, const SourceKey& key,
                                 const Vorsk::SmartPtrToConst<Document>& document, bool removePinned);
    std::uint32_t DeleteDocuments(const SourceKey& key);
    // Every document of the collection, whatever its source.
    std::uint32_t DeleteDocuments(std::uint16_t physicalID, std::uint16_t collectionID);
    // The source's documents retrieved before `date`.
    std::uint32_t DeleteDocumentsOlderThan(const Vorsk::DateTime& date, const SourceKey& key);
    // The address, its attachments and the records below it (only the
    // direct ones unless `wholeTree`); pinned records stay.
    std::uint32_t DeleteURIs(const std::u16string& uri, const SourceKey& key, bool wholeTree);
    // Rewrites the record's delete count and modified date when they differ.
    void UpdateDocumentInformation(const std::u16string& uri, const SourceKey& key, std::uint16_t deleteCount,
                                   const Vorsk::DateTime& modifiedDate);

    // ---- Lookups ------------------------------------------------------------------------------------
    // The URI store's answers (see KIECFileURIDocument), under URIStoreLock
    // (GetIndexedDocumentType: StateLock and CommitLock). KIEIndexNotStarted
    // before Start. The walks stop at the next record once `stop` is true.
    bool DocumentIsIndexed(const std::u16string& uri, const SourceKey& key) const;
    void GetDocuments(const std::u16string& start, const SourceKey& key, std::uint32_t count, bool withAttachments,
                      std::u16string& next, Vorsk::RefCountVector<Document, Vorsk::SmartPtrToConst<Document>>& documents) const;
    bool HasChildren(const std::u16string& uri, const SourceKey& key, bool anyDepth) const;
    IndexedDocumentType GetIndexedDocumentType(const std::u16string& uri, const SourceKey& key) const;
    void GetChildFilesFromURI(const std::u16string& start, const SourceKey& key, bool withAttachments,
                              const std::atomic<bool>& stop, std::uint32_t count, const std::u16string& parent,
                              std::u16string& next, std::vector<std::u16string>& addresses) const;
    void GetChildDirectoriesFromURI(const std::u16string& start, const SourceKey& key, const std::atomic<bool>& stop,
                                    std::uint32_t count, const std::u16string& parent, std::u16string& next,
                                    std::vector<std::u16string>& addresses) const;
    void GetURIsFromSource(const SourceKey& key, const std::u16string& start, bool withAttachments,
                           const std::atomic<bool>& stop, std::uint32_t count, std::u16string& next,
                           std::vector<std::u16string>& addresses) const;
    // An indexed record's information (its rights when asked); else, for a
    // document processed since the last commit, true with only the
    // retrieval date set.
    bool GetDocumentInformation(const std::u16string& uri, const SourceKey& key, bool withSecurity,
                                DocumentInformation& information) const;
    // The document of a slice (its own id), when the caller's identities,
    // expanded through the security cache, may read it and its collection:
    // none otherwise, or when the physical index, mirror or slice is
    // unknown. A collection no longer in the container does not refuse.
    Vorsk::SmartPtrToConst<IndexedDocument> LoadDocument(std::uint16_t physicalID, std::uint16_t mirrorID,
                                                         std::uint16_t sliceID, std::uint32_t documentID,
                                                         const std::vector<VorskSecurity::NetworkID>& identities) const;
    // The same with the query's highlights; a refused collection leaves the
    // weight without its document.
    void LoadDocumentAndHighlights(std::uint16_t physicalID, std::uint16_t mirrorID, std::uint16_t sliceID,
                                   std::uint32_t documentID, const std::vector<VorskSecurity::NetworkID>& identities,
                                   const std::u16string& query, bool useWildcards,
                                   IndexedDocumentWeight& weight) const;
    // Appends the cached copy to `buffer` when the caller's expanded
    // identities include no denied one and at least one allowed one of the
    // document's rights, and the collection's descriptor allows them.
    bool LoadCachedDocument(const std::u16string& uri, const SourceKey& key,
                            const std::vector<VorskSecurity::NetworkID>& identities, Vorsk::BinaryStreamBuf& buffer) const;

    // ---- Queries, did-you-mean, wildcards and pinned results -----------------------------
    using Identities = std::vector<VorskSecurity::NetworkID>;
    // Physical index id -> the collection ids to search in it, in order.
    using QueryScope = std::map<std::uint16_t, Vorsk::FastVector<std::uint16_t>>;
    using QueryCorrections = Vorsk::RefCountVector<QueryCorrection, Vorsk::SmartPtr<QueryCorrection>>;
    // A collection named in the whole container.
    struct CollectionPair {
        std::uint16_t PhysicalIndexID;
        std::uint16_t CollectionID;
        bool operator==(const CollectionPair&) const = default;
    };
    using CollectionPairs = Vorsk::FastVector<CollectionPair>;

    // Searches the collections of `scope` that the caller's identities may
    // search (all of them with `executeDocumentCount`): one mirror of each
    // physical index, taken in turn, one job per slice of it on the query
    // pools, the slices asked for their first F + C results, where
    // M = MaximumResults, F = `firstResult` (M - min(M, N) when F >= M)
    // and C = min(M - F, N = `resultCount`). The jobs' answers are merged in
    // job order (with `filterDuplicates`, a result whose shingle bag is
    // similar, at DocumentDuplicateFactor, to one of an earlier job is
    // dropped and counted out of `totalResultsFiltered`), sorted stably
    // by final sort weight, highest first, when more than one job ran, and
    // `results` becomes the page [F, F + C) of that list.
    //   totalResults          set to the sum over the jobs
    //   totalResultsFiltered  each job's count is added to it
    //   elapsedSeconds        wall-clock time of the call, at least 0.01
    //   ignoredWords          the first job's list, when it is empty
    //   corrections           one entry per job is appended, then the list
    //                         is cleaned as PerformDidYouMean does
    //   queryError            the last job's
    //   optimized             set when a job sets it
    // Returns true when a near-duplicate was dropped, by a slice or by the
    // merge. A physical index or collection the container does not hold is
    // skipped. When a job fails, the call waits for every job it queued
    // and fails with that job's error. KIEIndexNotStarted before Start.
    // Runs beside any number of queries; the tree holds still under it.
    bool PerformQuery(const std::u16string& expression, const std::u16string& advancedExpression,
                      const Identities& identities, const QueryScope& scope,
                      std::vector<IndexedDocumentWeight>& results,
                      std::uint32_t firstResult, std::uint32_t resultCount, std::int32_t offsetLocalGMT,
                      bool filterDuplicates, bool optimize, SortCriteria sort, const std::u16string& preferredLanguage,
                      bool useWildcards, std::uint32_t& totalResults, std::uint32_t& totalResultsFiltered,
                      double& elapsedSeconds, std::vector<std::u16string>& ignoredWords, QueryCorrections& corrections,
                      QueryException& queryError, bool& optimized, bool executeDocumentCount) const;
    // Asks the first slice of the first mirror of every physical index for
    // a suggestion (an entry appended per slice asked), then cleans the
    // list: entries without word corrections go, and so does every later
    // entry whose corrected query, or stemmed corrected query, equals that
    // of an earlier one. Identities that do not count every document
    // (FileSecurity::CountsEveryDocument) get suggestions from the
    // documents they may read in the collections they may search, and none
    // from a physical index where they may search no collection.
    void PerformDidYouMean(const std::u16string& query, bool useWildcards, const Identities& identities,
                           QueryCorrections& corrections) const;
    // Replaces `collections` with every (physical index, collection) pair
    // whose access descriptor allows the identities, in id order.
    // KIEIndexNotStarted before Start.
    void EnumValidCollectionIDs(const Identities& identities, CollectionPairs& collections) const;
    // The words the wildcard term stands for, as the first slice of each
    // mirror of the physical index answers (the last mirror's answer
    // counts); for identities that do not count every document, only words
    // of documents they may read in the collections they may search.
    // Message 19 for an unknown physical index.
    void ExpandWildcardTerm(std::uint16_t physicalID, const std::u16string& term, const Identities& identities,
                            std::vector<std::u16string>& terms) const override;
    // Tells every slice of every physical index its pinned results from
    // the settings (after ClearFixedResults on each when `clearFirst`), and
    // marks their URI store records pinned; a pinned address not indexed
    // gets a placeholder record and reaches the slices with document id
    // 0xFFFFFFFF. Addresses of keys that are not case-sensitive are looked
    // up lower-cased. A read-only container writes no record. Nothing
    // before Start. Not logged: a failure leaves the pinning partly rebuilt.
    void UpdateFixedResults(bool clearFirst);
    // Unpins the keys' records in the URI store: an indexed record loses
    // its pinned flag, a placeholder is removed. The slices are not told
    // (UpdateFixedResults rebuilds them). Nothing before Start; not logged.
    void RemoveFixedResult(std::uint16_t physicalID, const std::vector<FixedResultDocumentKey>& keys);

private:
    friend struct KeywordIndexEngineContainerTesting;

    using PhysicalIndexMap = std::map<std::uint16_t, PhysicalIndex>;

    // The physical index, or message 19.
    PhysicalIndex& FindPhysicalIndex(std::uint16_t physicalID);
    const PhysicalIndex& FindPhysicalIndex(std::uint16_t physicalID) const;
    // The collection's descriptor, or messages 19 and 8.
    const PhysicalIndex::DescriptorPtr& FindCollection(std::uint16_t physicalID, std::uint16_t collectionID) const;
    // Calls `call` on every slice of the physical index, mirrors and slices
    // in id order.
    template <class Call>
    static void ForEachSlice(const PhysicalIndex& index, Call&& call);

    mutable Vorsk::SPRefCounter m_RefCount;
    Vorsk::SmartPtr<KIECFileURIDocument> m_URIStore;
    Vorsk::SmartPtr<Vorsk::LogCallInterface> m_Log;
    bool m_ReadOnly = false;
    // Set from Shrink until the compaction thread ends in order (a failed
    // thread leaves it set until the next start settles its files).
    std::atomic<bool> m_Shrinking{false};
    KeywordIndexEngineContainerConfig m_Config;
    PhysicalIndexMap m_PhysicalIndexes;
    mutable VorskThread::ReadWriteSemaphore m_StructureLock;
    mutable VorskThread::ReadWriteSemaphore m_StateLock;
    // Every registered slice; does not own them.
    std::set<KeywordIndexEngineCallInterface*> m_AllSlices;
    FieldAliasMap m_FieldAliases;

    // ---- Commit, recovery and the operation pool ---------------------------------------------
    // One attempt: decides, then pre-commits and commits everything; true
    // when it committed. Catches nothing.
    bool Commit(bool force);
    // Body of "KIEC: TransactionThread".
    void* TransactionThread(void*);
    // Creates and runs the transaction thread at the settings' indexing
    // priority (a priority the system refuses stays normal), clearing
    // Stopping first; and ends it: Stopping set, one last commit, the
    // thread waited for.
    void StartTransactionThread();
    void StopTransactionThread();
    // At a read-write start: settles an interrupted commit, forward when
    // the marker exists (logging text 34), else back, then every slice;
    // deletes the marker.
    void DoRecovery();
    // At a read-only start: true when the marker exists or a slice needs
    // recovery.
    bool CheckForRecovery();
    // The marker's path.
    std::string CommitMarkerPath() const;
    // Every slice of every mirror of every physical index, in id order, for
    // fan-outs.
    const std::set<KeywordIndexEngineCallInterface*>& AllSlices() const { return m_AllSlices; }

    // Removes the URI store's reported documents from the cached copies and
    // from every slice of the key's physical index, then tells the commit
    // scheduler (16 bytes per mirror for each slice id).
    void InternalDeleteDocument(const SourceKey& key, const std::vector<DocumentCollectionSourceURI>& removed);
    // DeleteDocument without the log line; `document` may be null.
    std::uint32_t DeleteOneDocument(const std::u16string& uri, const SourceKey& key, const Document* document,
                                    bool removePinned, bool recordMiss);
    // The URI store, or KIEIndexNotStarted.
    KIECFileURIDocument& StartedURIStore() const;
    // AddDocuments' steps: the stores' part of one addition (the slices'
    // part queued in `queued`), then the slices' part of what is queued.
    struct QueuedAdditions;
    void StoreAddition(DocumentAddition& addition, QueuedAdditions& queued);
    bool ApplyQueuedAdditions(QueuedAdditions& queued);
    // Takes a document that did not reach its slices out of the URI store,
    // the cached copies and any slice that took it.
    void UnstoreAddition(const DocumentAddition& addition);
    // In a catch block: records, logs and pauses as AddDocument's failure
    // asks, and keeps the failure in the addition.
    void AdditionFailed(DocumentAddition& addition);
    // The caller's identities with their cached groups, or KIEIndexNotStarted.
    void ExpandCallerIdentities(const std::vector<VorskSecurity::NetworkID>& identities,
                                std::vector<VorskSecurity::NetworkID>& expanded) const;

    std::unique_ptr<KIECTransactionState, KIECTransactionStateDeleter> m_Transaction{NewTransactionState()};
    // The cache of user and group identities; present while started.
    Vorsk::SmartPtr<FileSecurityCache> m_SecurityCache;
    static KIECTransactionState* NewTransactionState();

    // ---- Queries, did-you-mean, wildcards and pinned results -----------------------------
    friend struct KeywordIndexEngineContainerQueryTesting;
    // Pins the key's URI store record, or makes its placeholder (neither
    // when read-only); returns the id of the indexed document, else
    // 0xFFFFFFFF.
    std::uint32_t PinRecord(const FixedResultDocumentKey& key, const SourceKey& source, const std::u16string& address);
    // Parses a query only to choose its pool.
    VorskLanguage::Language m_QueryLanguage{VorskLanguage::Language::NO_STEMMING};
    // Query jobs; "FastQueryPool" takes cheap queries (simple, without a
    // wildcard, for a page of at most 100 results) while "QueryPool" is
    // full.
    mutable VorskThread::ThreadPool m_QueryPool{"QueryPool", m_Config.GetNumberOfQueryThreads(),
                                                m_Config.GetQueryPriority()};
    mutable VorskThread::ThreadPool m_FastQueryPool{"FastQueryPool", 2, VorskThread::ThreadPriority::HIGHEST};

    // ---- Lifecycle, settings, statistics and link ranks -------------------------------------
public:
    // Opens the container: the index folder made when missing, the
    // documents manager ("Repository" files) and, when enabled, the link
    // graph opened, an interrupted compaction settled, the URI store and the
    // security cache opened; then a read-write start settles an interrupted
    // commit (a read-only one that would need to releases what it opened
    // and raises KIECannotDoRecoveryIndexIsReadOnly), every slice is started
    // with `readOnly`, and the URI store leaves recovery. Read-write: the
    // transaction thread runs and the URI store begins its transaction.
    // The pinned results are handed to the slices, and "KIEC: StatsThread"
    // runs in both modes. KIEIndexAlreadyStarted, changing nothing, when
    // already started. A failure after the stores are open leaves the
    // container started: the caller stops or releases it. Not logged.
    void Start(bool readOnly);
    // Cancels a compaction, then, holding StateLock for writing (every
    // running operation finishes first): the transaction thread's last
    // commit, every slice stopped with `interruptReader`, the stores
    // released, the statistics thread ended. KIEIndexNotStarted (not logged)
    // when not started.
    void Stop(bool interruptReader);
    // Deletes every slice's index files and the container's own files of
    // the index folder (documents manager, URI store, security cache, link
    // graph); other files stay, and so does the tree. KIEIndexAlreadyStarted
    // while started. Not logged.
    void DeleteIndex();

    // A copy of the settings, under both records' locks.
    void GetKeywordIndexEngineContainerConfig(KeywordIndexEngineContainerConfig& config) const;
    // Takes new settings. While started, only what ValidRunningModifications
    // allows (else KIEInvalidConfiguration, message 12). A new mail profile
    // marks the security cache's profile changed; the query pool takes the
    // new thread count (a raise starts the workers that queued jobs can use
    // at once, a cut stops none) and priority, the transaction thread the
    // indexing priority; a lower size threshold or commit interval makes
    // the transaction thread decide at once (a lower interval forces it to
    // wake, so its next wait uses the new interval).
    void SetKeywordIndexEngineContainerConfig(const KeywordIndexEngineContainerConfig& config);
    // Hands the settings to the slice (messages 19, 17, 20); the slice
    // decides what it takes while running.
    void SetKeywordIndexEngineConfig(std::uint16_t physicalID, std::uint16_t mirrorID, std::uint16_t sliceID,
                                     const KeywordIndexEngineConfig& config);
    // To every slice of the physical index (message 19).
    void SetRankingEngineConfig(std::uint16_t physicalID, const RankingEngineConfig& config);
    // The per-source ranking settings of the physical index as its first
    // slice holds them (every slice holds the same); `sources` is left
    // alone when the index has no slice. Message 19.
    void ListRankingEngineConfigSourceInfo(
        std::uint16_t physicalID,
        std::map<std::pair<std::uint16_t, std::uint16_t>, RankingEngineConfigSourceInfo>& sources) const;
    // Per (collection, source) of the key's physical index, on every slice
    // of it (message 19).
    void AddRankingEngineConfigSourceInfo(const SourceKey& key, const RankingEngineConfigSourceInfo& information);
    void RemoveRankingEngineConfigSourceInfo(const SourceKey& key);
    void UpdateRankingEngineConfigSourceInfo(const SourceKey& key, const RankingEngineConfigSourceInfo& information);

    // The cached picture of the index: every slice's figures, the disk use
    // of the documents manager, the link graph and the container's own
    // stores, the compaction's progress (-1 when none runs) and the commit
    // completion (always -1). With `cachedOK` the statistics thread is
    // asked for a refresh (it refreshes at most once per 10 s) and the call
    // waits up to 2 s for it; without, the call waits for a refresh. A call
    // never waits for a statistics thread that has ended or is stopping,
    // and none is asked for during a compaction. `CachedStatistics` is
    // false only in the first copy handed out after a refresh.
    void GetStatistics(KeywordIndexEngineStatistics& statistics, bool cachedOK) const;
    // Recomputes the link ranks and hands them to every slice as document
    // ranks (a page known under several source keys counts under each).
    // Nothing without a link graph.
    void RefreshLinksRanking();
    // The starting rank of the address in the link graph; nothing without
    // one.
    void UpdateURIInitialValue(const std::u16string& uri, float value) const;
    // Documents in the URI store; KIEIndexNotStarted before Start.
    std::uint32_t GetNumberOfDocumentsInIndex() const;
    // Transactions committed that the slices' readers have not applied yet.
    std::uint32_t GetUnappliedTransactions() const;
    // Queues every known group of the security cache for a refresh.
    void UpdateFileSecurityCache() const;

    // The highlighter's call: LoadCachedDocument above.
    bool LoadCachedDocument(const std::u16string& uri, const SourceKey& key,
                            const std::vector<VorskSecurity::NetworkID>& identities, Vorsk::BinaryStreamBuf& buffer);

private:
    friend struct KeywordIndexEngineContainerLifecycleTesting;
    // Opens the documents manager and, when enabled, the link graph, in the
    // UTF-8 folder, replacing the ones open.
    void InstantiateDocumentsManager(const std::string& folder, bool readOnly);
    void InstantiateLinksRankingEngine(const std::string& folder, bool readOnly);
    // Releases the four stores opened by Start.
    void ReleaseStores();
    // What the destructor does before the tree goes: a started container is
    // stopped, queued queries finish, the statistics thread ends.
    void ShutDown() noexcept;
    // Body of "KIEC: StatsThread", and the thread's start.
    void* StatsThread(void*);
    void StartStatisticsThread();
    void StopStatisticsThread();
    // One refresh of the figures into the cache.
    void RefreshStatistics(KeywordIndexEngineStatistics& statistics);
    // (document id, rank) of every address and source key the URI store
    // holds, sorted, to every slice.
    void UpdateDocumentsRank(const std::vector<LinksRankingEngineNS::LinksRank>& ranks);
    // Calls `call` on every slice of the physical index (message 19) under
    // StateLock (read) and StructureLock (write).
    template <class Call>
    void ForEachSliceOfIndex(std::uint16_t physicalID, Call&& call);

    std::unique_ptr<KIECStatisticsState, KIECStatisticsStateDeleter> m_Statistics{NewStatisticsState()};
    static KIECStatisticsState* NewStatisticsState();

    // ---- Compaction ---------------------------------------------------------------------------
    // Compaction rewrites the URI store (renumbering the container's
    // document ids), every slice (each in its "Shrink" folder, from the id
    // changes) and the documents manager without their deleted documents,
    // on the thread "ShrinkThread", while queries go on and every other
    // operation waits (the thread holds StateLock and CommitLock for
    // writing, the commit participants paused and locked). The URI store's
    // copy goes to the folder "KIECShrink" of the index folder. The state
    // files there let the next start settle a crash: "IndexShrink.inp"
    // (preparation under way: the work is thrown away) and
    // "IndexShrink.inp.done" (every compacted file and folder is on disk:
    // the swap is finished).
public:
    // Raises VorskFile::FileNotEnoughFreeSpace (logged) when the disk cannot
    // hold a compaction: message 25 naming the first slice that lacks room
    // with its disk use in MB; message 24 with the need in MB when the free
    // space of the index folder's file system is below the container's
    // stores, the settings' minimum and the files of every slice on this
    // computer whose folder lies on that same file system.
    void CheckFreeSpaceForShrink() const;
    // Starts the compaction thread unless one runs, and returns at once.
    // KIEIndexNotStarted before Start; KIEIndexReadOnly, starting nothing,
    // on a container started read-only.
    void Shrink();
    // Asks a running compaction to stop (the container's and every slice's
    // flags) and waits for its thread to end. Nothing when none runs.
    void CancelShrink();

private:
    friend struct KeywordIndexEngineContainerShrinkTesting;
    void* ShrinkThread(void*);
    // The compaction's work up to the swap, under the thread's locks;
    // false when cancelled.
    bool PrepareShrink(const Vorsk::SmartPtr<Vorsk::LogEntryCallInterface>& progress);
    // Swaps the compacted files in (every slice, the URI store's files,
    // the documents manager) and removes ".done"; a crash in it is
    // finished by running it again.
    void ApplyShrink();
    // Throws the compaction's work away and removes both state files.
    void DeleteShrink();
    // At Start, before the URI store opens: finishes (".done", message 32)
    // or undoes ("IndexShrink.inp", message 33) an interrupted compaction.
    void RecoverShrink();
    // The compaction's progress in percent, -1 when none runs.
    std::int32_t ShrinkCompletionPct() const;
    std::string ShrinkPath(const char* name) const;

    std::unique_ptr<KIECShrinkState, KIECShrinkStateDeleter> m_Shrink{NewShrinkState()};
    static KIECShrinkState* NewShrinkState();
};

} // namespace Tolvan
