#pragma once
// One index slice: a self-contained share of a mirror's documents in its
// own folder of index files (lexicons, postings, stored documents,
// collections, security lists, transaction files and "Index.info"), with
// its own transaction writer, its background transactions reader and its
// ranking engine. The instance makes one per local slice from the slice's
// settings and its physical index's ranking settings and hands it to the
// container, which owns it from then on and reaches it only through
// KeywordIndexEngineCallInterface.
//
// States. A slice is started exactly while its stored-documents store is
// present (Start opens the stores, Stop releases them) and read-only while
// the last Start asked for it. Every operation checks these first, in one
// place, and refuses with KIEIndexNotStarted, KIEIndexReadOnly or
// KIEIndexAlreadyStarted (empty texts); operations with a failure context
// log one ERROR line for any failure, refusals included, and throw it on.
//
// Ownership. The slice owns every member. The stores, the writer, the
// ranking engine and the settings object are reference counted: a query,
// a compaction or the reader that holds one keeps it alive after the slice
// let go of it, so a store is only ever released through its holder.
//
// Locks, outermost first: WriterLock (every change through the writer),
// StateLock (read by loads and queries for their whole length, written by
// Stop and by restarts), the settings' own lock, the query-cache lock;
// StatisticsLock may hold the query-cache lock. Nothing takes WriterLock
// while holding another of them.
//
// Start opens the stores and, read-write, runs the background thread
// "TransactionReader", which applies the committed transaction files oldest
// first and saves "Index.info" (magic A7 E8 F1 0B, then one zlib stream:
// the shingle count, the stored documents' counters and deleted set, the
// lexicon's counters and fields, the word-corrector total) at every one,
// through "Index.info.tmp" and "Index.info.new", so that a crash at any
// moment leaves the information of the last applied transaction.

#include <KeywordIndexEngine/KeywordIndexEngineExport.h>
#include <KeywordIndexEngine/KeywordIndexEngineCallInterface.h>
#include <KeywordIndexEngine/KeywordIndexEngineConfig.h>
#include <KeywordIndexEngine/RankingEngineConfig.h>
#include <KeywordIndexEngine/SliceQueryCache.h>

#include <Tolvan/IndexStatistics.h>

#include <VorskBase/VorskRefCount.h>
#include <VorskBase/VorskSmartPtr.h>
#include <VorskCompression/VorskCompressedBuffer.h>
#include <VorskCompression/VorskZLib.h>
#include <VorskLanguage/VorskLanguage.h>
#include <VorskLanguage/VorskStopWords.h>
#include <VorskMem/VorskCriticalSection.h>
#include <VorskThread/VorskEvent.h>
#include <VorskThread/VorskReadWriteSemaphore.h>

#include <atomic>
#include <cstdint>
#include <exception>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace Vorsk {
class BitVector;
}

namespace VorskThread {
class Thread;
}

namespace Tolvan {

class FileCollections;
class FileDocIdIndexId;
class FileIndexedDocuments;
class FileIndexedTerms;
class FileSecurity;
class FileSmallTerms;
class FileTransactionsWriter;
class FixedResults;
class PreparedDocument;
class Lexicon;
class RankingEngine;
class RotatedLexicon;
class SliceCommonSentences;
class SlicePageDocuments;
class SliceResultSummaries;
class WordCorrectorLexicon;

class KEYWORDINDEXENGINE_EXPORT KeywordIndexEngine : public KeywordIndexEngineCallInterface {
public:
    // Information-file streams: zlib at level 1, memory level 6, window
    // bits 15, through buffers of 65536 bytes.
    static constexpr int INFO_COMPRESSION_LEVEL = 1;
    static constexpr int INFO_MEMORY_LEVEL = 6;
    static constexpr int INFO_WINDOW_BITS = 15;
    static constexpr std::uint32_t INFO_BUFFER_SIZE = 65536;

    // Builds a slice that is not started and creates its index folder
    // (with missing parents) when it is not there. A failure unwinds what
    // was built and propagates.
    KeywordIndexEngine(const KeywordIndexEngineConfig& config, const RankingEngineConfig& rankingConfig);
    // Stops the slice (Stop(false)) and releases every member; a store
    // still held elsewhere lives on until its last holder lets it go.
    ~KeywordIndexEngine() override;

    KeywordIndexEngine(const KeywordIndexEngine&) = delete;
    KeywordIndexEngine& operator=(const KeywordIndexEngine&) = delete;

    // ---- KeywordIndexEngineCallInterface ------------------------------------------------
    void Start(bool readOnly) override;
    void Stop(bool interruptReader) override;
    void DeleteIndex() override;
    void Initialize(Vorsk::LogCallInterface* log) override;
    void PreCommit() override;
    void Commit() override;
    void DoRecovery(bool direction) override;
    void AddDocument(const Vorsk::SmartPtrToConst<Document>& document, std::uint32_t documentID) override;
    // AddDocument with the document's stream read already: the transaction
    // takes what `prepared` holds (read from `document`).
    void AddDocument(const Vorsk::SmartPtrToConst<Document>& document, std::uint32_t documentID,
                     const PreparedDocument& prepared);
    void DeleteDocuments(const DocumentDeletions& documents) override;
    Vorsk::SmartPtrToConst<IndexedDocument> LoadDocument(std::uint32_t documentID, const Identities& identities,
                                                         bool isSliceID) const override;
    void LoadDocumentAndHighlights(std::uint32_t documentID, const Identities& identities, bool isSliceID,
                                   const std::u16string& query, bool useWildcards,
                                   IndexedDocumentWeight& result) const override;
    bool PerformQuery(const std::u16string& expression, const std::u16string& advancedExpression,
                      const Identities& identities, const CollectionIDs& collections,
                      std::vector<IndexedDocumentWeight>& results, std::uint32_t firstResult,
                      std::uint32_t resultCount, std::int32_t offsetLocalGMT, bool filterDuplicates, bool optimize,
                      SortCriteria sort, const std::u16string& preferredLanguage, bool useWildcards,
                      std::uint32_t& totalResults, std::uint32_t& totalResultsFiltered, double& elapsedSeconds,
                      std::vector<std::u16string>& ignoredWords, QueryCorrections& corrections,
                      QueryException& queryError, bool& optimized) const override;
    // The results come without their summaries; `summaries` writes them.
    bool PerformQueryDeferringSummaries(
        const std::u16string& expression, const std::u16string& advancedExpression, const Identities& identities,
        const CollectionIDs& collections, std::vector<IndexedDocumentWeight>& results, std::uint32_t firstResult,
        std::uint32_t resultCount, std::int32_t offsetLocalGMT, bool filterDuplicates, bool optimize,
        SortCriteria sort, const std::u16string& preferredLanguage, bool useWildcards, std::uint32_t& totalResults,
        std::uint32_t& totalResultsFiltered, double& elapsedSeconds, std::vector<std::u16string>& ignoredWords,
        QueryCorrections& corrections, QueryException& queryError, bool& optimized,
        std::shared_ptr<const ResultSummaries>& summaries) const override;
    void PerformDidYouMean(const std::u16string& query, bool useWildcards, const Identities& identities,
                           const CollectionIDs& collections, QueryCorrections& corrections) const override;
    void GetStatistics(KeywordIndexEngineStatistics& statistics) const override;
    std::uint32_t GetPendingTransactions() const override;
    void Shrink(const Vorsk::SmartPtr<Vorsk::LogEntryCallInterface>& progress,
                const Vorsk::FastVector<IdChange>& documentIDChanges) override;
    void ApplyShrink() override;
    void CancelShrink() override;
    void DeleteShrink() override;
    void GetAvailableFieldsList(std::vector<CustomField>& fields) override;
    void SetKeywordIndexEngineConfig(const KeywordIndexEngineConfig& config) override;
    void SetRankingEngineConfig(const RankingEngineConfig& config) override;
    void ListRankingEngineConfigSourceInfo(SourceInfoMap& sources) const override;
    void AddRankingEngineConfigSourceInfo(std::uint16_t collectionID, std::uint16_t sourceID,
                                          const RankingEngineConfigSourceInfo& info) override;
    void RemoveRankingEngineConfigSourceInfo(std::uint16_t collectionID, std::uint16_t sourceID) override;
    void UpdateRankingEngineConfigSourceInfo(std::uint16_t collectionID, std::uint16_t sourceID,
                                             const RankingEngineConfigSourceInfo& info) override;
    void UpdateDocumentsRank(const Vorsk::FastVector<RankChange>& ranks) override;
    void AddFixedResult(const std::u16string& query, const std::u16string& address, std::uint16_t keyValue,
                        std::uint32_t documentID, std::uint16_t collectionID, std::uint16_t sourceID) override;
    void ClearFixedResults() override;
    void Flush() override;
    void ClearFieldAliases() override;
    void AddFieldAlias(const std::u16string& alias, const std::u16string& field) override;
    std::uint8_t GetCustomFieldType(const std::string& field) const override;
    bool IsCustomFieldRankable(const std::string& field) const override;
    void AddSupportedCollection(std::uint16_t collectionID) override;
    void RemoveSupportedCollection(std::uint16_t collectionID) override;
    void CheckForRecovery() const override;
    std::u16string GetHostName() const override;
    std::uint64_t GetDiskSpaceUsed() const override;
    bool HasEnoughFreeSpaceToShrink() const override;
    std::u16string GetIndexFilesPath() const override;
    void ExpandWildcardTerm(const std::u16string& term, const Identities& identities, const CollectionIDs& collections,
                            std::vector<std::u16string>& terms) const override;

    // ---- Accessors for the evaluation and the reader --------------------------------------------
    // The document-id index's current document id (under that store's
    // lock); refuses a slice that is not started.
    std::uint32_t GetCurrentDocumentID() const;
    // The stored documents' count; refuses a slice that is not started.
    std::uint32_t GetNumberOfDocuments() const;
    const VorskLanguage::StopWords& StopWords() const { return m_SliceStopWords; }
    const VorskLanguage::Language& GetLanguage() const { return m_SliceLanguage; }
    void AddDocumentContainingShingle() { ++m_DocumentsWithShingles; }
    void DeleteDocumentContainingShingle() { --m_DocumentsWithShingles; }
    std::int32_t GetDocumentsWithShingles() const { return m_DocumentsWithShingles; }
    // Started: the stored-documents store is present.
    bool IsStarted() const;
    bool IsReadOnly() const { return m_ReadOnly; }
    // The settings shared with the stores (carrying their own lock).
    const Vorsk::SmartPtr<KeywordIndexEngineInternalConfig>& GetConfig() const { return m_Config; }
    const RankingEngineConfig& GetRankingConfig() const { return m_RankingConfig; }

    // ---- Settings questions ----------------------------------------------------------------------
    // Whether the words of a string field (its name with "@") are stemmed:
    // false when the field, or the field the name is an alias of, is one
    // the settings ignore for stemming. Answers from the settings alone on
    // a stopped slice (no alias is known then).
    bool IsCustomFieldStemmable(const std::string& field) const;
    // The reader thread's priority (NORMAL when no reader runs).
    VorskThread::ThreadPriority::Priority GetReaderPriority() const;
    // The query cache and the table of the queries being computed (for
    // tests and tools).
    SliceQueryCache& GetQueryCache() const { return m_QueryCache; }
    PendingQueries& GetPendingQueries() const { return m_PendingQueries; }

    // ---- The information file ------------------------------------------------------------
    // The magic "Index.info" begins with (bytes A7 E8 F1 0B).
    static constexpr std::uint32_t INFO_MAGIC = 0x0BF1E8A7;
    // Reads "Index.info" (or, when only it exists, "Index.info.new"): a
    // wrong magic raises KIEInvalidIndexVersionException (message 16). With
    // `versionOnly` nothing more; otherwise the information is loaded into
    // the stores, and a folder without either file gets a fresh
    // "Index.info" at once.
    void ReadInfoFile(bool versionOnly);
    // The information-file steps of the transactions reader; each refuses a
    // slice that is not started or is read-only. PreCommitFromReader saves
    // the information of the transaction being applied as
    // "Index.info.new" (first making a lone ".new" left by a crash the
    // current file); CommitFromReader renames it over "Index.info";
    // RollbackFromReader drops it and reloads the current file.
    void PreCommitFromReader() const;
    void CommitFromReader() const;
    void RollbackFromReader();
    void RecoveryDoneFromReader() const;
    // The transactions reader thread ended by a failure (it logged one
    // ERROR line); committed files wait for the next start. Cleared when a
    // reader starts.
    bool HasReaderFailed() const { return m_ReaderFailed; }
    // The transaction files the reader found waiting and has not applied
    // yet (under the statistics lock).
    std::uint32_t GetReaderPendingTransactions() const;

    // ---- Document transactions and stored documents ------------------------------------------
    // Tells the pinned results that the document at `address` (lower case
    // unless case-sensitive) is now slice document `sliceID`.
    void UpdateFixedResultIndexDocId(const std::u16string& address, std::uint32_t sliceID,
                                     std::uint16_t collectionID, std::uint16_t sourceID) const;

private:
    // The open transaction's writer, made at the first change after a
    // commit under the next free transaction number (caller holds
    // WriterLock).
    Vorsk::SmartPtr<FileTransactionsWriter> GetTransactionWriter();
    // The stored document, or null.
    Vorsk::SmartPtrToConst<IndexedDocument> LoadIndexedDocument(std::uint32_t sliceID) const;
    // The slice id of a document the identities may read, or NO_DOCUMENT
    // (caller holds StateLock for reading).
    std::uint32_t ReadableDocumentID(std::uint32_t documentID, const Identities& identities, bool isSliceID) const;
    // The documents of the collections that the identities may read (all of
    // them when document-level security is off, or for root), as a query
    // sees them (caller holds StateLock for reading).
    void GetAllowedDocuments(const Identities& identities, const CollectionIDs& collections,
                             bool documentLevelSecurity, Vorsk::BitVector& allowed) const;
    // Did-you-mean for the query into the last correction of the list; with
    // `allowed`, for a caller who may read only those documents (see
    // PerformDidYouMean). Caller holds StateLock for reading.
    void ProposeCorrection(const std::u16string& query, bool useWildcards, const Vorsk::BitVector* allowed,
                           QueryCorrections& corrections) const;
    // Loads the readable document into `result` with its summary and the
    // highlights of `query` (caller holds StateLock for reading).
    void LoadHighlighted(std::uint32_t documentID, const Identities& identities, bool isSliceID,
                         const std::u16string& query, bool useWildcards, IndexedDocumentWeight& result) const;

    // The state checks an operation makes before its body.
    enum Checks : unsigned {
        CHECK_NONE = 0,
        CHECK_STARTED = 1,         // KIEIndexNotStarted unless started
        CHECK_WRITABLE = 2,        // then KIEIndexReadOnly when read-only
        CHECK_STOPPED = 4,         // KIEIndexAlreadyStarted when started
        CHECK_ID_INDEX_CLOSED = 8, // the same, by the document-id index
    };

    // Runs `body` after `checks`. With a `context` (" : KeywordIndexEngine::"
    // and the operation's name) every failure leaving it, a refusal
    // included, is logged as one ERROR line and thrown on unchanged.
    template <class Body>
    decltype(auto) Guarded(const char16_t* context, unsigned checks, Body&& body) const;
    void CheckState(unsigned checks) const;
    // Both AddDocument forms; a null `prepared` reads the stream.
    void AddDocument(const Vorsk::SmartPtrToConst<Document>& document, std::uint32_t documentID,
                     const PreparedDocument* prepared);
    // Raises the error of an operation whose part of the engine this build
    // lacks.
    [[noreturn]] static void NotAvailable(const char* operation, const char* missing);
    void CreateIndexPath() const;
    // Writes "Index.info.tmp", flushes it to the disk and renames it (then
    // flushes the folder) to "Index.info" when `final`, else to
    // "Index.info.new".
    void SaveInfoFile(bool final) const;
    void LoadInfoFile(const std::string& path, bool versionOnly);
    // The checks of the slice's own files at a start
    // (KeywordIndexEngineStoreChecks.cpp), each raising KIEIndexFileDamaged
    // naming the file that falls short: before the stores open, the trees
    // of a slice started before; when neither information file exists,
    // that the stores hold nothing; once recovery is over, every store's
    // records against the information file and the other stores.
    void CheckTreeFilesBeforeOpen() const;
    void CheckInfoFileMissing() const;
    void CheckStoresAgree() const;
    // The paths of "Index.info" and "Index.info.new".
    void InfoPaths(std::string& info, std::string& fresh) const;
    void StartTransactionsReader();
    void* ReadTransactions(void*);
    // Counts the waiting transaction files into the statistics (under the
    // statistics lock) and lists them into `pending`.
    void CountPendingTransactions(std::vector<std::string>& pending);
    void ListTransactionFiles(std::vector<std::string>& pending) const;
    void ClearQueryCache();
    class ReaderCallbacks;

    std::atomic<bool> m_Stopping{false};
    std::atomic<bool> m_InterruptReader{false};
    std::atomic<bool> m_ReaderStopRequest{false};
    std::atomic<bool> m_ReaderPauseRequest{false};
    std::atomic<bool> m_ReadOnly{false};
    std::atomic<bool> m_ShrinkCancelled{false};
    std::atomic<bool> m_ReaderFailed{false};
    // The failure of a reader that did not get through its recovery, set
    // before the started event; StartTransactionsReader throws it.
    std::exception_ptr m_ReaderStartFailure;
    std::atomic<std::int32_t> m_DocumentsWithShingles{0};
    Vorsk::LogCallInterface* m_Log = nullptr;
    Vorsk::SmartPtr<KeywordIndexEngineInternalConfig> m_Config;
    RankingEngineConfig m_RankingConfig;
    std::uint32_t m_NextTransactionNumber = 0;

    Vorsk::SmartPtr<Lexicon> m_TermLexicon;
    Vorsk::SmartPtr<WordCorrectorLexicon> m_WordCorrector;
    Vorsk::SmartPtr<RotatedLexicon> m_WildcardLexicon;
    Vorsk::SmartPtr<FileIndexedDocuments> m_Documents;
    Vorsk::SmartPtr<FileIndexedTerms> m_Postings;
    Vorsk::SmartPtr<FileDocIdIndexId> m_DocIdIndex;
    Vorsk::SmartPtr<FileCollections> m_Collections;
    Vorsk::SmartPtr<FileSmallTerms> m_SmallTerms;
    Vorsk::SmartPtr<FileSecurity> m_Security;
    Vorsk::RefCount<RankingEngine> m_Ranking;
    Vorsk::SmartPtr<FileTransactionsWriter> m_TransactionWriter;

    mutable VorskThread::CriticalSection m_WriterLock{4000};
    VorskThread::Event m_ReaderWakeEvent{true, false};
    VorskThread::Event m_ReaderStartedEvent{true, false};
    VorskThread::Event m_ReaderIdleEvent{false, false};
    Vorsk::RefCount<VorskThread::Thread> m_ReaderThread;
    mutable VorskThread::ReadWriteSemaphore m_StateLock;
    VorskLanguage::Language m_SliceLanguage;
    VorskLanguage::StopWords m_SliceStopWords;
    std::set<std::uint16_t> m_SupportedCollections;
    // Refreshed by GetStatistics (const) and by the reader.
    mutable KeywordIndexEngineSliceStatistics m_Statistics;
    // A plain mutex: the transactions reader takes it too.
    mutable std::mutex m_StatisticsLock;
    VorskCompression::ZLib m_InfoCompressor{INFO_COMPRESSION_LEVEL, INFO_MEMORY_LEVEL, INFO_WINDOW_BITS};
    VorskCompression::ZLib m_InfoDecompressor{INFO_COMPRESSION_LEVEL, INFO_MEMORY_LEVEL, INFO_WINDOW_BITS};
    VorskCompression::OCompressedBufferT<unsigned int> m_InfoOutput{nullptr, &m_InfoCompressor, INFO_BUFFER_SIZE};
    VorskCompression::ICompressedBufferT<unsigned int> m_InfoInput{nullptr, &m_InfoDecompressor, INFO_BUFFER_SIZE};

    // ---- Query execution and settings changes ------------------------------------------------
    // Whether `field` or the field it is an alias of is in `ignored`
    // (under the settings' read lock).
    bool IsCustomFieldIgnored(const std::string& field,
                              const std::set<std::string>& (KeywordIndexEngineConfig::*ignored)() const) const;
    // Empties the query cache, then runs `change` on the ranking engine
    // under StateLock held for writing.
    template <class Change>
    void ChangeRanking(Change&& change);
    // The settings a query reads at its start.
    struct QuerySettings;
    // PerformQuery, its summaries written at once (`deferred` null) or
    // left to the writer stored in `*deferred`.
    bool Query(const std::u16string& expression, const std::u16string& advancedExpression,
               const Identities& identities, const CollectionIDs& collections,
               std::vector<IndexedDocumentWeight>& results, std::uint32_t firstResult, std::uint32_t resultCount,
               std::int32_t offsetLocalGMT, bool filterDuplicates, bool optimize, SortCriteria sort,
               const std::u16string& preferredLanguage, bool useWildcards, std::uint32_t& totalResults,
               std::uint32_t& totalResultsFiltered, double& elapsedSeconds, std::vector<std::u16string>& ignoredWords,
               QueryCorrections& corrections, QueryException& queryError, bool& optimized,
               std::shared_ptr<const ResultSummaries>* deferred) const;
    // Writes the query cache's list to "DumpCache.txt" in the index folder.
    void DumpQueryCache(std::uint32_t sizeLimit) const;
    // A query's answer before the walk: preprocessing, parsing, did-you-
    // mean, evaluation, ranking and pinned results, into `answer` (its
    // ranked list, total, highlight words and phrases) and the outputs.
    // `maxResults`: the end of the page asked for (the optimised road
    // ranks a few candidates beyond it). With `countAllowedOnly` (a caller
    // who sees only what it may read) every figure and proposal counts the
    // allowed documents only.
    void ComputeQuery(const std::u16string& expression, const std::u16string& advancedExpression,
                      const Vorsk::BitVector& allowed, bool countAllowedOnly, std::int32_t offsetLocalGMT,
                      bool optimize, SortCriteria sort,
                      const std::u16string& preferredLanguage, bool useWildcards, std::uint32_t maxResults,
                      const QuerySettings& settings,
                      std::vector<std::u16string>& ignoredWords, std::vector<std::u16string>& stopWordsToHighlight,
                      QueryCorrections& corrections, QueryException& queryError, bool& optimized,
                      QueryCacheEntry& answer) const;
    // The walk over the answer's ranked list that builds the page, each
    // result's summary written by `summaries` or left to it
    // (`deferSummaries`); true when a near-duplicate was dropped.
    bool BuildResults(const QueryCacheEntry& answer, bool filtering, const QuerySettings& settings,
                      SliceResultSummaries& summaries, bool deferSummaries, SortCriteria sort,
                      std::uint32_t firstResult, std::uint32_t resultCount,
                      std::vector<IndexedDocumentWeight>& results, std::uint32_t& totalResults,
                      std::uint32_t& totalResultsFiltered) const;

    // The answers of recent queries and the queries being computed; each
    // has its own lock, taken after StateLock and never together.
    mutable SliceQueryCache m_QueryCache;
    mutable PendingQueries m_PendingQueries;
    // The documents of recent pages, loaded and with their summary words
    // prepared, emptied with the query cache; and the sentences common to
    // the slice's documents, sampled when the first page is built.
    const std::unique_ptr<SlicePageDocuments> m_PageDocuments;
    const std::unique_ptr<SliceCommonSentences> m_CommonSentences;

    // The slice's pinned results; they read the stored-documents member at
    // each use.
    Vorsk::SmartPtr<FixedResults> m_PinnedResults;

    // ---- Compaction (KeywordIndexEngineShrink.cpp) ------------------------------------------
    // What lives only in memory and must outlast a restart: the field
    // aliases and the per-source ranking settings.
    struct ShrinkRuntimeState {
        std::map<std::string, std::string> Aliases;
        SourceInfoMap Sources;
    };
    // The compaction folder: the index files folder + "/Shrink".
    std::string ShrinkFolder() const;
    // Caller holds StateLock for writing.
    void SaveRuntimeState(ShrinkRuntimeState& state) const;
    void RestoreRuntimeState(const ShrinkRuntimeState& state);
    void RestartForShrink(bool readOnly, const ShrinkRuntimeState& state);
    // Shrink's part under WriterLock: drain and stop the reader, compact
    // every store into `folder`, restart on the live files.
    void ShrinkUnderWriterLock(const std::string& folder, const Vorsk::SmartPtr<Vorsk::LogEntryCallInterface>& progress,
                               const Vorsk::FastVector<IdChange>& documentIDChanges);
    // Fills the copy's wildcard lexicon in `target` from the copy's own
    // lexicon (nothing without wildcards).
    void RebuildWildcards(const std::u16string& target,
                          const Vorsk::SmartPtr<Vorsk::LogEntryCallInterface>& progress) const;
    // Asks the reader to apply every committed transaction and waits until
    // it has, or a cancel or a Stop ends the wait; READER_NOT_RUNNING when
    // the reader has ended. Caller holds WriterLock (Flush, Shrink).
    void WaitUntilReaderIdle();
    // A Shrink failed while it had the slice restarted read-only: the next
    // DeleteShrink restarts it read-write.
    std::atomic<bool> m_ShrinkLeftReadOnly{false};
};

} // namespace Tolvan
