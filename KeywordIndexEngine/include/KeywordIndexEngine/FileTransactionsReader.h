#pragma once
// The transactions reader of a slice: applies each committed slice
// transaction file (SliceTransactionLayout.h) to every store of the slice
// as one transaction of them all.
//
// The slice's reader thread creates one reader and calls ApplyTransaction
// for the oldest waiting ".trn" file, again and again. One application:
//   ".trn" -> ".trd"    the stores begin a transaction; the document
//                       records go to the indexed documents, the
//                       collections, the security lists and the lexicon
//                       (custom fields); the term lists are read and their
//                       ids found in the lexicon, then applied to the
//                       postings in ascending term id on the term thread
//                       ("Reader: ApplyTerms") while this thread applies the
//                       field presence lists, spelling words, rank changes
//                       and the new terms' rotations (rotated lexicon);
//                       then the deletions;
//   pre-commit          every store writes and closes its journal (on disk);
//   ".trd" -> ".trb"    durable: from here on the transaction is committed;
//   commit              every store replays its journal;
//   archive             the file goes to "Transactions" (kept) or away.
// A stop (the slice's stop flag, read between steps) before the pre-commit
// rolls the stores back and renames the file to ".trn" again; a stop during
// the pre-commit leaves ".trd", one during the commit ".trb". An error
// before ".trb" rolls the stores back and leaves ".trd"; after it, leaves
// ".trb". Either way the next construction repairs it: ".trd" rolls back
// and becomes ".trn" (message 38), ".trb" commits the stores again and is
// archived (message 35). A store's commit replays its whole journal and
// does nothing without one, so committing twice is harmless.
//
// A failure of the term thread fails the transaction on the reader's
// thread; the term thread lives on for the next one.
//
// Records whose ids the trailer lists as skipped (added and deleted in the
// same transaction) are read past; their words leave the word-corrector
// lexicon again.

#include <KeywordIndexEngine/KeywordIndexEngineExport.h>
#include <KeywordIndexEngine/FileIndexedTerms.h>
#include <KeywordIndexEngine/SliceTransactionLayout.h>
#include <KeywordIndexEngine/TransactionTermOperation.h>

#include <VorskBase/VorskRefCount.h>
#include <VorskBase/VorskSmartPtr.h>
#include <VorskBase/VorskVector.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <utility>
#include <string>
#include <vector>

namespace Vorsk {
class LogCallInterface;
class LogEntryCallInterface;
} // namespace Vorsk

namespace VorskThread {
class Thread;
}

namespace Tolvan {

class CustomField;
class FileCollections;
class FileIndexedDocuments;
class FileSecurity;
class KIETransaction;
class KeywordIndexEngineConfig;
class KeywordIndexEngineSliceStatistics;
class Lexicon;
class RotatedLexicon;
class WordCorrectorLexicon;

// What the reader asks of its slice.
class KEYWORDINDEXENGINE_EXPORT TransactionReaderSlice {
public:
    virtual ~TransactionReaderSlice();

    // Saves the slice information file (the indexed documents' section, the
    // lexicon's, the word-corrector total) for the transaction being
    // committed; raises when the slice cannot take it.
    virtual void PreCommitFromReader() = 0;
    // The saved information becomes the committed one.
    virtual void CommitFromReader() = 0;
    virtual void RollbackFromReader() = 0;
    virtual void RecoveryDoneFromReader() = 0;
    // Reloads the committed information into the stores.
    virtual void ReadInfoFile() = 0;
    virtual void AddDocumentContainingShingle() = 0;
    virtual void DeleteDocumentContainingShingle() = 0;
};

// The lexicon's part of a slice transaction: term and field ids, and the
// postings and small-term lists behind them. AddTerm, AddCustomField and
// the presence-list AddDocumentsForTerm run on the reader's thread while
// the postings AddDocumentsForTerm runs on the term thread.
class KEYWORDINDEXENGINE_EXPORT TransactionReaderLexicon {
public:
    static constexpr std::uint32_t NO_DOCUMENT = 0xFFFFFF;

    virtual ~TransactionReaderLexicon();

    // The term's id, created when new (`created` then true).
    virtual std::uint32_t AddTerm(const std::string& term, bool& created) = 0;
    // The id of the field's value; KIEInvalidCustomField for a field that
    // cannot be indexed. `documentID` NO_DOCUMENT when none.
    virtual std::uint32_t AddCustomField(const CustomField& field, std::uint32_t documentID) = 0;
    // Adds the documents (ascending) to the term's postings; `term` is
    // empty for a field value (an id of AddCustomField).
    virtual void AddDocumentsForTerm(const std::string& term, const FileIndexedTerms::Operations& operations,
                                     std::uint32_t termID) = 0;
    // Adds the documents (ascending) to a small term's list.
    virtual void AddDocumentsForTerm(const std::string& key, const Vorsk::FastVector<std::uint32_t>& documents) = 0;

    virtual void BeginTransaction() = 0;
    virtual void PreCommit(const std::atomic<bool>& stop) = 0;
    // Progress (may be null) from 0 to 1.
    virtual void Commit(const std::atomic<bool>& stop, const Vorsk::SmartPtr<Vorsk::LogEntryCallInterface>& progress) = 0;
    virtual void Rollback() = 0;
    virtual void ForceQuit() = 0;
    virtual void RecoveryDone() = 0;
};

// The slice's lexicon (with its postings and small-term lists) as the
// reader drives it: terms come without a document count and are never
// small; presence lists are small terms.
class KEYWORDINDEXENGINE_EXPORT SliceLexiconForReader final : public TransactionReaderLexicon {
public:
    explicit SliceLexiconForReader(Vorsk::SmartPtr<Lexicon> lexicon);
    ~SliceLexiconForReader() override;

    std::uint32_t AddTerm(const std::string& term, bool& created) override;
    std::uint32_t AddCustomField(const CustomField& field, std::uint32_t documentID) override;
    void AddDocumentsForTerm(const std::string& term, const FileIndexedTerms::Operations& operations,
                             std::uint32_t termID) override;
    void AddDocumentsForTerm(const std::string& key, const Vorsk::FastVector<std::uint32_t>& documents) override;
    void BeginTransaction() override;
    void PreCommit(const std::atomic<bool>& stop) override;
    void Commit(const std::atomic<bool>& stop, const Vorsk::SmartPtr<Vorsk::LogEntryCallInterface>& progress) override;
    void Rollback() override;
    void ForceQuit() override;
    void RecoveryDone() override;

private:
    Vorsk::SmartPtr<Lexicon> m_Lexicon;
};

class KEYWORDINDEXENGINE_EXPORT FileTransactionsReader : public Vorsk::RefCounted {
public:
    // Words to take out of the word-corrector lexicon, with their counts.
    using RemovedWords = std::map<std::u16string, std::uint32_t>;

    struct Stores {
        Vorsk::SmartPtr<FileIndexedDocuments> Documents;
        Vorsk::SmartPtr<FileCollections> Collections;
        // Null when the slice keeps no security lists.
        Vorsk::SmartPtr<FileSecurity> Security;
        // The lexicon and the postings store behind it.
        TransactionReaderLexicon* Lexicon = nullptr;
        Vorsk::SmartPtr<FileIndexedTerms> Terms;
        // Used when present and enabled by the configuration.
        Vorsk::SmartPtr<WordCorrectorLexicon> WordCorrector;
        Vorsk::SmartPtr<RotatedLexicon> Rotated;
    };

    // Starts the term thread, repairs a half-applied transaction of the
    // folder (see above) and tells the stores that recovery is over. The
    // slice, the lexicon, the configuration, the stop flag and the log
    // (may be null) must outlive the reader.
    FileTransactionsReader(TransactionReaderSlice& slice, const Stores& stores, const KeywordIndexEngineConfig& config,
                           const std::atomic<bool>& stop, Vorsk::SmartPtr<Vorsk::LogCallInterface> log);
    // Ends the term thread.
    ~FileTransactionsReader() override;

    FileTransactionsReader(const FileTransactionsReader&) = delete;
    FileTransactionsReader& operator=(const FileTransactionsReader&) = delete;

    // Applies the ".trn" file `name` (full path). On success the
    // collections' pending adds and deletes of the slice statistics go down
    // by the trailer's counts (under `statisticsLock`). Store, file and
    // stream errors propagate (see above for the file's state).
    void ApplyTransaction(const std::string& name, KeywordIndexEngineSliceStatistics& statistics,
                          std::mutex& statisticsLock);

    // The folder holds a ".trd" or a ".trb" file.
    static bool CheckForRecovery(const KeywordIndexEngineConfig& config);

private:
    // One term of a term list with its id and operations.
    struct TermBatch {
        std::uint32_t TermID = 0;
        std::string Term;
        bool Created = false;
        FileIndexedTerms::Operations Operations;
    };

    void Recover();
    bool Stopped() const { return m_Stop.load(std::memory_order_relaxed); }
    bool WordCorrectorActive() const;
    bool RotatedActive() const;

    void BeginStoresTransaction();
    std::uint32_t ApplyDocumentOperations(KIETransaction& journal, const std::set<std::uint32_t>& skipped,
                                          RemovedWords& removed);
    void AddCustomFieldLogged(const CustomField& field, std::uint32_t documentID, std::uint32_t& id);
    // Finds the ids of a term list's terms (field values when `fieldKey`
    // is given) and queues its operations for the term thread.
    void QueueTermList(SliceTransactionLayout::TermList& terms, const std::string* fieldKey);
    void ApplySections(SliceTransactionLayout::Sections& sections, RemovedWords& removed,
                       const Vorsk::SmartPtr<Vorsk::LogEntryCallInterface>& progress);
    void ApplyDeletions(const std::vector<std::pair<std::uint32_t, std::uint16_t>>& deletions, RemovedWords& removed);
    // False when stopped before a store.
    bool PreCommitStores();
    bool CommitStores(const Vorsk::SmartPtr<Vorsk::LogEntryCallInterface>& progress);
    void RollbackStores();
    void ForceQuitStores();
    void ArchiveTransaction(const std::string& fileName);
    void LogWarning(const std::u16string& text);

    // Hands a job to the term thread; the wait rethrows the job's error.
    void StartTermThread(std::function<void()> job);
    void WaitForTermThread();
    void TermThreadBody();
    // Ends the term thread (waiting for its job).
    void EndTermThread();
    // The term thread's job of a transaction: the queue's postings, in
    // ascending term id.
    void ApplyQueuedTerms();
    // Runs `aside` on the term thread and `here` on this one, and returns
    // once both ended; rethrows this thread's error first, then the term
    // thread's.
    void RunBeside(const std::function<void()>& aside, const std::function<void()>& here);

    TransactionReaderSlice& m_Slice;
    Stores m_Stores;
    const KeywordIndexEngineConfig& m_Config;
    const std::atomic<bool>& m_Stop;
    Vorsk::SmartPtr<Vorsk::LogCallInterface> m_Log;
    std::string m_Folder;
    std::u16string m_LogPrefix;
    bool m_KeepTransactions = false;
    bool m_DocumentLevelSecurity = true;

    // The term lists of the transaction being applied; the operations'
    // position codes point into the sections read.
    std::vector<TermBatch> m_Queue;
    // The terms the lexicon created for this transaction, for the rotated
    // lexicon (filled only when it is active).
    std::vector<std::pair<std::string, std::uint32_t>> m_NewTerms;
    std::mutex m_QueueLock;
    std::condition_variable m_QueueChanged;
    bool m_QueueSignalled = false;
    bool m_Done = false;
    bool m_Abort = false;
    std::exception_ptr m_TermError;
    std::function<void()> m_TermJob;
    std::unique_ptr<VorskThread::Thread> m_TermThread;
};

} // namespace Tolvan
