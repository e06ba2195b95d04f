#pragma once
// The transactions writer of a slice: turns the documents added, deleted
// and re-ranked in one transaction into one slice transaction file (see
// SliceTransactionLayout.h for the file).
//
// Documents arrive converted: their PreProcessedData holds one zlib stream
// of, in order, a u32 the writer skips, a terms section, the shingle bag,
// the 15-byte ranking weight, the summary sentences (u32 count), the
// concepts (u32 count, wide strings), the custom fields (u32 count), the
// spelling words (u32 count, wide word and u32 count each) and a second
// terms section. A terms section is a u32 term count, then per term the
// term (narrow string), its u16 converter weight and its word positions.
//
// AddDocument appends the document record to the journal at once (a
// document whose stream was read already, PreparedDocument, is appended
// from what was read); the
// term operations, field lists, spelling words, rank changes and
// deletions stay in memory until PreCommit writes them after the records.
// A document whose converted stream cannot be read whole leaves no trace:
// the error reaches the caller and the transaction stays applicable.
//
// File states: name + ".ttp" while written; PreCommit closes the body,
// pre-commits the id map, appends the trailer, syncs, and renames it to
// name + ".trc"; Commit commits the id map and renames it to the name
// (".trn"). Every rename is durable. A crash leaves a ".ttp" (deleted by
// DoRecovery) or a ".trc" (promoted or deleted as the slice decides).
//
// One thread at a time calls a writer; the statistics lock is the slice's,
// shared with the transactions reader.

#include <KeywordIndexEngine/KeywordIndexEngineExport.h>
#include <KeywordIndexEngine/FileDocIdIndexId.h>
#include <KeywordIndexEngine/KIETransaction.h>
#include <KeywordIndexEngine/PreparedDocument.h>
#include <KeywordIndexEngine/TransactionTermOperation.h>

#include <VorskBase/VorskBinaryStreamFwd.h>
#include <VorskBase/VorskSmartPtr.h>
#include <VorskBase/VorskVector.h>
#include <VorskCore/VorskLogCallInterface.h>

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace Tolvan {

class Document;
class KeywordIndexEngineConfig;
class KeywordIndexEngineSliceStatistics;

// A document's new rank, by the container's document id (the writer keeps
// them by in-slice id).
struct KEYWORDINDEXENGINE_EXPORT RankChange {
    std::uint32_t DocumentID;
    float Rank;
};

class KEYWORDINDEXENGINE_EXPORT FileTransactionsWriter {
public:
    // Returned by AddDocument for a document without a converted stream.
    static constexpr std::uint32_t NOT_ADDED = 0xFFFFFFFF;
    // The longest position code of a term operation.
    static constexpr std::uint32_t MAX_POSITION_CODE = 65535;
    static constexpr std::uint32_t POSITION_BLOCK_SIZE = 131072;

    // Creates name + ".ttp" (the name: folder, "Index-", ten digits,
    // ".trn") and opens it for writing. The configuration, statistics and
    // lock are the slice's and must outlive the writer.
    FileTransactionsWriter(const KeywordIndexEngineConfig& config, Vorsk::SmartPtr<FileDocIdIndexId> idMap,
                           const std::string& name, KeywordIndexEngineSliceStatistics& statistics,
                           std::mutex& statisticsLock, Vorsk::SmartPtr<Vorsk::LogCallInterface> log);
    // Before PreCommit, leaves the ".ttp" file to the next recovery.
    ~FileTransactionsWriter();

    FileTransactionsWriter(const FileTransactionsWriter&) = delete;
    FileTransactionsWriter& operator=(const FileTransactionsWriter&) = delete;

    std::int32_t NbRef() const noexcept { return m_RefCount; }
    std::int32_t AddRef() const noexcept { return ++m_RefCount; }
    std::int32_t Release() const noexcept;

    // Records the document under a new in-slice id, which it returns;
    // NOT_ADDED (nothing done) when it has no converted stream. A damaged
    // stream raises the stream's or the decompressor's exception (word
    // positions that do not ascend, or 0xFFFFFFFF:
    // CompressionCorruptedStreamException).
    std::uint32_t AddDocument(Vorsk::SmartPtr<const Document> document, std::uint32_t documentID);
    // The same with the document's stream read already (`prepared`, read
    // from `document`): nothing is read, nothing can be damaged.
    std::uint32_t AddDocument(const Document& document, std::uint32_t documentID, const PreparedDocument& prepared);
    // (document id, collection id) of documents to delete; those the slice
    // does not hold are ignored.
    void DeleteDocuments(const std::vector<std::pair<std::uint32_t, std::uint16_t>>& documents);
    // New ranks; documents the slice does not hold are ignored, and of two
    // ranks of one document the later wins.
    void UpdateDocumentsRank(const Vorsk::FastVector<RankChange>& ranks);

    // Writes what memory holds, pre-commits the id map, closes the body,
    // appends the trailer and renames the file to ".trc". Without any
    // change, deletes the file instead.
    void PreCommit();
    // Commits the id map and renames ".trc" to the name; logs the
    // transaction and counts it as pending. Nothing without a ".trc".
    void Commit();

    // After a crash: deletes "*.ttp"; then either (commit pending, a
    // ".trc" there) commits the id map and promotes the ".trc", or rolls
    // the id map back and deletes every ".trc". Ends with RecoveryDone of
    // the id map.
    static void DoRecovery(const KeywordIndexEngineConfig& config, Vorsk::SmartPtr<FileDocIdIndexId> idMap,
                           bool commitPending, Vorsk::SmartPtr<Vorsk::LogCallInterface> log);
    // The index files folder holds a ".trc" file.
    static bool CheckForRecovery(const KeywordIndexEngineConfig& config);
    static const char* GetTransactionFileExtension() { return ".trn"; }

private:
    // A term's operations, in the order documents were added. Hashed while
    // documents come; written in the order of the terms' bytes.
    using TermOperations = std::unordered_map<std::string, std::vector<TransactionTermOperation>>;
    struct Counts {
        std::uint32_t Added = 0;
        std::uint32_t Deleted = 0;
    };

    // Copies a position code into the position blocks.
    const std::uint8_t* StorePositionCode(const char* code, std::uint32_t size);
    // A prepared term's operation for the in-slice id, its code copied.
    TransactionTermOperation MergedOperation(const PreparedDocument& prepared, const PreparedDocument::Term& term,
                                             std::uint32_t inSliceID);
    void MergeDocument(const PreparedDocument& prepared, std::uint32_t inSliceID);

    static void WriteTermsOperations(Vorsk::BinaryStream& stream, const TermOperations& terms);
    void WriteCustomFields(Vorsk::BinaryStream& stream);
    void WriteSmallTerms(Vorsk::BinaryStream& stream);
    void WriteWordCorrectorWords(Vorsk::BinaryStream& stream);
    // Drops the operations of documents added and deleted again.
    void UpdateTermOperations(TermOperations& terms, std::uint32_t& operations, std::uint32_t& codeBytes);
    void UpdateSmallTerms();
    void AppendTrailer();
    void FreeMemory();

    Vorsk::SPRefCounter m_RefCount;
    const KeywordIndexEngineConfig& m_Config;
    Vorsk::SmartPtr<FileDocIdIndexId> m_IdMap;
    std::string m_Name;
    KeywordIndexEngineSliceStatistics& m_Statistics;
    std::mutex& m_StatisticsLock;
    Vorsk::SmartPtr<Vorsk::LogCallInterface> m_Log;
    KIETransaction m_Journal;
    bool m_DocumentLevelSecurity;

    std::vector<std::pair<std::uint32_t, std::uint16_t>> m_Deletions;
    // By in-slice id, ascending, one per id.
    std::vector<RankChange> m_RankChanges;
    TermOperations m_Terms;
    std::map<std::string, TermOperations> m_FieldTerms;
    std::map<std::string, std::vector<std::uint32_t>> m_PresenceLists;
    std::map<std::uint16_t, Counts> m_CollectionCounts;
    std::set<std::uint32_t> m_AddedIDs;
    std::set<std::uint32_t> m_AddedThenDeletedIDs;
    std::map<std::u16string, std::uint32_t> m_SpellingWords;

    std::uint32_t m_DocumentsAdded = 0;
    std::uint32_t m_DeletionsLogged = 0;
    std::uint32_t m_TermOperationCount = 0;
    std::uint32_t m_TermCodeBytes = 0;
    std::uint32_t m_FieldOperationCount = 0;
    std::uint32_t m_FieldCodeBytes = 0;

    // Position codes live in blocks of POSITION_BLOCK_SIZE bytes until
    // PreCommit writes them; the last block is being filled.
    std::vector<std::unique_ptr<std::uint8_t[]>> m_PositionBlocks;
    std::uint32_t m_PositionBlockUsed = POSITION_BLOCK_SIZE;
};

} // namespace Tolvan
