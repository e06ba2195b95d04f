#pragma once
// The term postings of one slice: for every term id of the slice's lexicon
// the documents that hold the term, each with the term's weight and flags
// there and the term's word positions in it.
//
// Files, all "<index files folder>/Terms" + extension:
//   ".tix"           one 35-byte TermIndexRecord per term id (at id x 35);
//   ".tin", ".pty"   document lists of terms with more than three
//                    documents, and their free space (TermsInfoFile);
//   ".0.tps"..".3.tps" position blocks, file = term id modulo 4
//                    (TermPositionFile);
//   ".ttr"           the store's journal (compressed KIETransaction).
//
// A term's list is kept in ascending order of the 24-bit document id; each
// entry (DocIDWeightStruct: document word, weight) has a position
// reference beside it: bit 24 of the entry's word set, the reference's four
// bytes are the position code itself; 0xFFFFFFFF, no positions; otherwise
// the offset of a position block in the term's position file.
//
// Writing happens only in a transaction, from one thread: BeginTransaction,
// SetTotalNumberOfDocuments and SetDeletedDocumentsVector, then
// AddDocumentsForTerm per term in non-decreasing id order (ids above the
// term's last document), PreCommit and Commit, or Rollback. Every change
// goes to the journal only:
//
//   start record  u32 size of ".tix", u64 size of ".tin", four u32 sizes
//                 of the position files;
//   operations    0 position blocks (TermPositionFile), 1 term index
//                 records: u32 byte offset (a multiple of 35), u32 count
//                 c, c x 35 bytes; 2 and 3 document list chunks and blocks
//                 (TermsInfoFile);
//   end record    u32 4, then the free-space list of ".tin".
//
// Commit cuts every file back to its logged size and replays the journal,
// so a replay stopped by the cancel flag or a crash is simply run again.
// Query threads read the committed state at any time: loading a term holds
// a shared term-id range lock on it, the replay of index records an
// exclusive one on the records it rewrites, and a relocated term's record is
// always replayed after its new chunks and before its old region is reused.
//
// A direct-write store (a compaction target) has no journal and writes its
// files directly.

#include <KeywordIndexEngine/KeywordIndexEngineExport.h>
#include <KeywordIndexEngine/KeywordIndexEngineConfig.h>
#include <KeywordIndexEngine/ObjectLocks.h>
#include <KeywordIndexEngine/Term.h>
#include <KeywordIndexEngine/TermIndexRecord.h>
#include <KeywordIndexEngine/TransactionTermOperation.h>

#include <VorskBase/VorskBinaryStreamFwd.h>
#include <VorskBase/VorskRefCount.h>
#include <VorskBase/VorskSmartPtr.h>
#include <VorskBase/VorskVector.h>
#include <VorskFile/VorskLockingCFileGrow.h>
#include <VorskLanguage/VorskWordsExtractor.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace Vorsk {
class BitVector;
class LogEntryCallInterface;
} // namespace Vorsk

namespace Tolvan {

class KIETransaction;
class TermPositionFile;
class TermsInfoFile;

class KEYWORDINDEXENGINE_EXPORT FileIndexedTerms : public Vorsk::RefCounted {
public:
    using IndexFileStruct = TermIndexRecord;
    using PositionFile = TermPositionFile;
    using Operations = Vorsk::FastVector<TransactionTermOperation>;
    using Occurence = VorskLanguage::WordsExtractor::Occurence;
    using IdPairs = std::vector<std::pair<std::uint32_t, std::uint32_t>>;

    static constexpr std::uint32_t POSITION_FILES = 4;
    static constexpr std::uint32_t WINDOW_RECORDS = 1000;
    // AddDocumentsForTerm reports a count crossing this value.
    static constexpr std::uint32_t FREQUENT_LIMIT = 50;
    static constexpr std::uint32_t OPERATION_POSITIONS = 0;
    static constexpr std::uint32_t OPERATION_INDEX = 1;
    static constexpr std::uint32_t OPERATION_END = 4;

    // Opens (read-only stores: creating empty when missing) every file.
    FileIndexedTerms(const KeywordIndexEngineConfig& config, bool readOnly, bool directWrite);
    ~FileIndexedTerms();
    FileIndexedTerms(const FileIndexedTerms&) = delete;
    FileIndexedTerms& operator=(const FileIndexedTerms&) = delete;

    void BeginTransaction();
    void SetTotalNumberOfDocuments(std::uint32_t total) { m_TotalDocuments = total; }
    // Kept by reference until Commit or Rollback: a term's list rebuilt as
    // a whole drops the documents marked here.
    void SetDeletedDocumentsVector(const Vorsk::BitVector& deleted);
    // Adds one entry per operation (ascending ids, above the term's) to
    // the term. True when the term's count crossed 50 (from at most 50 to
    // more, or back). A term id whose record would pass 4 GiB in ".tix" is
    // refused with KIENoSpaceLeft.
    bool AddDocumentsForTerm(std::uint32_t termID, const Operations& operations);
    // Writes the rest of the transaction and closes the journal. A
    // direct-write store writes its last records and puts its files on
    // disk instead.
    void PreCommit();
    // Replays the journal, when there is one. A raised cancel flag stops
    // it between records, the journal kept for the next Commit. Progress
    // goes to the entry (may be null) from its current value to 1.
    void Commit(const std::atomic<bool>& cancel, const Vorsk::SmartPtr<Vorsk::LogEntryCallInterface>& progress);
    void Rollback();
    // Drops the transaction's allocations in ".tin" (the journal stays).
    void ForceQuit();

    // The committed list of a term (no documents past the records); the
    // position references too when asked. A damaged record or list raises
    // CompressionCorruptedStreamException, never writing past the lists.
    Vorsk::SmartPtr<Term> LoadTerm(std::uint32_t termID, bool withPositions);
    // The committed count of a term; 0 past the records.
    std::uint32_t GetNumberOfDocuments(std::uint32_t termID);
    // The positions of the term (loaded with positions) in one document,
    // searched from `cursor` on (null: the start). Without the document the
    // cursor goes to the end and false is returned; otherwise `occurence`
    // (created when null) receives the positions and the cursor moves past
    // the entry. A term loaded without positions is refused
    // (std::invalid_argument).
    bool GetOccurencesForDocument(const Vorsk::SmartPtrToConst<Term>& term, std::uint32_t documentID,
                                  Vorsk::SmartPtr<Occurence>& occurence, const DocIDWeightStruct*& cursor);
    std::uint64_t GetDiskSpaceUsed();
    // The number of term records.
    std::uint32_t GetRecordCount();
    // The size of ".tix" as the file stands, in bytes.
    std::uint64_t GetIndexFileSize();

    // Writes a compacted copy into `targetPath`: entries of the dropped
    // documents (ascending) left out, renumbered documents (ascending old
    // ids) given their new id, terms left without documents removed and the
    // following ones renumbered. `removedTerms` lists the removed term ids,
    // `termMap` the (old, new) ids that changed. No transaction may be
    // open. A raised cancel flag rolls the target back.
    void Shrink(const std::u16string& targetPath, std::uint32_t numberOfDocuments,
                const Vorsk::FastVector<std::uint32_t>& deletedDocuments, const IdPairs& documentMap,
                Vorsk::FastVector<std::uint32_t>& removedTerms, IdPairs& termMap,
                const Vorsk::SmartPtr<Vorsk::LogEntryCallInterface>& progress, const std::atomic<bool>& cancel);

private:
    using Entries = Vorsk::FastVector<DocIDWeightStruct>;
    using References = Vorsk::FastVector<std::uint32_t>;

    void OpenFiles(bool readOnly);
    Vorsk::BinaryStream* Stream();
    void LoadTermFromDisk(std::uint32_t termID, Entries& entries, References* references);
    void LoadTermFromDisk(const TermIndexRecord& record, Entries& entries, References* references);
    bool SaveTermInfo(std::uint32_t termID);
    void SaveInfoInInfoFile(std::uint32_t newEntries, TermIndexRecord& record);
    void PurgeDeleted();
    void SaveIndexStruct();
    void SaveTermIndexFromTransaction(Vorsk::BinaryStream& stream);
    void ClearWindow();
    // The position and index files to the disk.
    void FlushFiles();

    std::string m_BasePath;
    KeywordIndexEngineConfig m_Config;
    bool m_ReadOnly;
    bool m_DirectWrite;
    ObjectLocks m_Locks;
    VorskFile::LockingCFileGrowT<unsigned int> m_Index;
    std::unique_ptr<TermsInfoFile> m_Info;
    std::array<std::unique_ptr<TermPositionFile>, POSITION_FILES> m_Positions;
    std::vector<std::uint8_t> m_Staging;
    std::unique_ptr<KIETransaction> m_Journal;
    Entries m_NewEntries;
    References m_NewReferences;
    std::vector<TermIndexRecord> m_Window;
    std::uint32_t m_WindowStart = 0;
    std::uint32_t m_WindowEnd = 0;
    std::uint32_t m_LastSaved = 0;
    std::uint32_t m_WindowLimit = 0;
    // One past the last record the open transaction has written: the
    // records as the transaction sees them, while the file keeps its size.
    std::uint32_t m_WrittenRecords = 0;
    bool m_WindowLoaded = false;
    const Vorsk::BitVector* m_Deleted = nullptr;
    std::uint32_t m_FirstDeleted = 0;
    std::uint32_t m_TotalDocuments = 0;
};

} // namespace Tolvan
