#pragma once
// The document store: one copy of each document's bytes, optionally
// compressed, with three dates, found by (URI, key text).
//
// Files, all named files path + prefix + suffix: the record tree "Info",
// the data file ".dat" (one block per copy: a 4-byte marker and the data),
// the free list ".pel" of the data file, and the transaction log ".trm"
// (".trd" once pre-committed). Every block written between two commits
// waits in the log and is read from there; PreCommit completes the log and
// prepares the record tree, Commit copies the log into the data file and
// commits the tree, Rollback drops both. A crash at any moment leaves a
// state that RecoverStableState (or the owner's Commit or Rollback) brings
// back to the last committed one, or to the pre-committed one.
//
// Compaction (Shrink, ApplyShrink, CancelShrink) writes packed ".Shrink"
// copies beside the live files while readers go on, and later swaps them
// in. An interrupted swap is finished by running ApplyShrink again; until
// then the store refuses changes.
//
// Any thread may call any operation. Changes wait while Shrink runs;
// readers do not. One iterator per store, shared by its callers.

#include <DocumentsManager/DocumentsManagerExport.h>
#include <DocumentsManager/DocumentsManagerCallInterface.h>
#include <DocumentsManager/DocumentsManagerConfig.h>
#include <VorskMem/VorskCriticalSection.h>
#include <VorskThread/VorskReadWriteSemaphore.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace DocumentsManagerNS {

class DocumentStoreFiles;
class TransactionLog;
class BlockReader;
class CompressionStage;
struct DocumentIterator;
struct DocumentRecord;

class DOCUMENTSMANAGER_EXPORT DocumentsManager : public DocumentsManagerCallInterface {
public:
    // Opens the store, creating its files in an empty folder (a read-only
    // store creates only a missing, empty data file). A store whose swap of
    // compacted files was interrupted opens without accepting changes until
    // ApplyShrink has run again.
    explicit DocumentsManager(const DocumentsManagerConfig& config);
    // Closes everything; commits nothing.
    ~DocumentsManager() override;
    DocumentsManager(const DocumentsManager&) = delete;
    DocumentsManager& operator=(const DocumentsManager&) = delete;

    void RecoverStableState() override;

    // Changes. Each raises id 1 on a read-only store, and the record tree's
    // commit-in-progress error between PreCommit and Commit or Rollback,
    // before anything changes. Data of 0xFFFFFFFC bytes or more is refused
    // (id 4) before anything is logged.
    bool Add(Vorsk::BinaryStreamBuf& data, const std::u16string& uri, const std::u16string& key,
             const Vorsk::DateTime& date, bool compress) override;
    bool Update(Vorsk::BinaryStreamBuf& data, const std::u16string& uri, const std::u16string& key,
                const Vorsk::DateTime& date, bool compress) override;
    void AddOrUpdate(Vorsk::BinaryStreamBuf& data, const std::u16string& uri, const std::u16string& key,
                     const Vorsk::DateTime& date, bool compress) override;
    bool UpdateDocument(const std::u16string& uri, const std::u16string& key, const Vorsk::DateTime& date) override;
    bool Delete(const Vorsk::DateTime& date) override;
    bool Delete(const std::u16string& uri) override;
    bool Delete(const std::u16string& uri, const std::u16string& key) override;

    // Reads. Load reads a block written in the open transaction from the
    // log; a committed block without its marker raises id 2, one beyond the
    // data file's end yields no data. With access times kept, Load stamps
    // the record (id 1 on a read-only store).
    bool Load(const std::u16string& uri, const std::u16string& key, Vorsk::BinaryStreamBuf& data) override;
    bool LoadInfo(const std::u16string& uri, const std::u16string& key, Vorsk::DateTime& addDate,
                  Vorsk::DateTime& updateDate, Vorsk::DateTime& accessDate) override;
    bool Exists(const std::u16string& uri) override;
    bool Exists(const std::u16string& uri, const std::u16string& key) override;

    bool Shrink(const Vorsk::SmartPtr<Vorsk::LogEntryCallInterface>& progress,
                const std::atomic<bool>& cancel) override;
    void ApplyShrink() override;
    void CancelShrink() override;

    void PreCommit() override;
    void Commit() override;
    void Rollback() override;

    void List(std::vector<std::pair<std::u16string, std::u16string>>& keys) override;
    bool List(const std::u16string& uri, std::vector<std::u16string>& keys) override;
    // Appends the URI of every record in key order (once per record).
    void List(std::vector<std::u16string>& uris);
    std::uint64_t GetSizeInBytes() override;
    std::uint32_t GetNumberOfDocuments() override;
    std::uint32_t GetNumberOfUniqueDocuments() override;

    // The store's single iterator: placed on the first record; each
    // NextDocument returns the record's key, dates and data (read through
    // the log when the block is pending) and advances; false at the end or
    // without an iterator. A block without its marker gives no data.
    void AcquireIterator();
    bool NextDocument(std::u16string& uri, std::u16string& key, Vorsk::DateTime& addDate,
                      Vorsk::DateTime& updateDate, Vorsk::DateTime& accessDate, Vorsk::BinaryStreamBuf& data);
    // Advances up to `count` records; nothing without an iterator.
    void SkipDocuments(std::uint32_t count);
    void ReleaseIterator();

    // True after opening and PreCommit; every change and Commit clear it.
    bool GetPreCommitDone() const { return m_PreCommitDone; }

private:
    // Id 1 on a read-only store; the tree's commit-in-progress error while
    // a transaction is pre-committed; id 1 too while a swap of compacted
    // files waits to be finished.
    void CheckChangeable() const;
    // Under a change's locks: clears the pre-commit-done flag and checks
    // again that the store may change.
    void BeginChange();
    // Compresses the caller's data (from its beginning) into the
    // compression stage and returns the buffer to store; the caller's own
    // buffer, rewound, when `compress` is false.
    Vorsk::BinaryStreamBuf& Prepare(Vorsk::BinaryStreamBuf& data, bool compress);
    void InternalAdd(Vorsk::BinaryStreamBuf& data, const std::u16string& uri, const std::u16string& key,
                     const Vorsk::DateTime& date, bool compressed);
    // Rewrites or moves the block of `record` (found at the tree position
    // kept in the iterator `position`) and writes the record back.
    void InternalUpdate(Vorsk::BinaryStreamBuf& data, DocumentIterator& position, const Vorsk::DateTime& date,
                        bool compressed);
    // Returns the record's block to the free list and erases the record;
    // `position` moves to the record that followed.
    void DeleteRecord(DocumentIterator& position);
    // Appends the data of `record`: from the log when it holds the block,
    // else from the data file. Returns whether the data file's block had
    // its marker (true for a block read from the log or beyond the end).
    bool ReadData(const DocumentRecord& record, Vorsk::BinaryStreamBuf& data);

    DocumentsManagerConfig m_Config;
    std::unique_ptr<DocumentStoreFiles> m_Files;
    std::unique_ptr<TransactionLog> m_Log; // none when read-only
    std::unique_ptr<CompressionStage> m_Compression;
    std::unique_ptr<BlockReader> m_Decompression;
    std::unique_ptr<DocumentIterator> m_Iterator;
    bool m_PreCommitDone = true;
    // A swap of compacted files was interrupted: changes wait for
    // ApplyShrink.
    bool m_SwapPending = false;

    // Lock order: shrink lock, tree lock, then the others (see the .cpp).
    VorskThread::ReadWriteSemaphore m_ShrinkLock;
    VorskThread::CriticalSection m_TreeLock;
    VorskThread::CriticalSection m_FreeListLock;
    VorskThread::CriticalSection m_BufferLock;
};

} // namespace DocumentsManagerNS
