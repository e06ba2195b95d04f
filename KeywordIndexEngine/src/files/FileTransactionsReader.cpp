/*
 * Applies transaction files to the stores of an index slice as a two-phase commit, where the
 * file's name records how far the work got. A transaction's documents, terms and deletions go into
 * the stores, then all stores write journals, the file is renamed, and the stores commit. A single
 * helper thread, started in the constructor, shares the work: it writes term postings during the
 * apply step and one half of the stores during pre-commit and commit. Construction also finishes
 * or undoes a transaction that an earlier run left halfway. A stop flag is tested between steps,
 * so that a shutdown leaves a state the next start can settle.
 */
#include <KeywordIndexEngine/FileTransactionsReader.h>

#include <KeywordIndexEngine/FileCollections.h>
#include <KeywordIndexEngine/FileIndexedDocuments.h>
#include <KeywordIndexEngine/FileSecurity.h>
#include <KeywordIndexEngine/KIEException.h>
#include <KeywordIndexEngine/KIETransaction.h>
#include <KeywordIndexEngine/KeywordIndexEngineConfig.h>
#include <KeywordIndexEngine/KeywordIndexEngineLexicon.h>
#include <KeywordIndexEngine/RotatedLexicon.h>
#include <KeywordIndexEngine/WordCorrectorLexicon.h>

#include "KIECrashPoints.h"

#include <Tolvan/IndexStatistics.h>

#include <VorskBase/VorskBinaryStream.h>
#include <VorskBase/VorskByteStreamBuf.h>
#include <VorskCore/VorskLogCallInterface.h>
#include <VorskCore/VorskLogEntry.h>
#include <VorskCore/VorskLogProgressWrappers.h>
#include <VorskFile/VorskDurableRename.h>
#include <VorskFile/VorskPath.h>
#include <VorskThread/VorskThisThread.h>
#include <VorskThread/VorskThread.h>
#include <VorskThread/VorskThreadException.h>

#include <algorithm>
#include <cstring>

namespace Tolvan {

TransactionReaderSlice::~TransactionReaderSlice() = default;
TransactionReaderLexicon::~TransactionReaderLexicon() = default;

// ---- The slice's lexicon -------------------------------------------------------------

SliceLexiconForReader::SliceLexiconForReader(Vorsk::SmartPtr<Lexicon> lexicon) : m_Lexicon(std::move(lexicon)) {}
SliceLexiconForReader::~SliceLexiconForReader() = default;

// This and the methods after it only forward to m_Lexicon, so results and errors are the lexicon's
// own.
std::uint32_t SliceLexiconForReader::AddTerm(const std::string& term, bool& created)
{
    return m_Lexicon->AddTerm(term, 0, false, created);
}

std::uint32_t SliceLexiconForReader::AddCustomField(const CustomField& field, std::uint32_t documentID)
{
    return m_Lexicon->AddCustomField(field, documentID);
}

void SliceLexiconForReader::AddDocumentsForTerm(const std::string& term, const FileIndexedTerms::Operations& operations,
                                                std::uint32_t termID)
{
    m_Lexicon->AddDocumentsForTerm(term, operations, termID);
}

void SliceLexiconForReader::AddDocumentsForTerm(const std::string& key, const Vorsk::FastVector<std::uint32_t>& documents)
{
    m_Lexicon->AddDocumentsForTerm(key, documents);
}

void SliceLexiconForReader::BeginTransaction()
{
    m_Lexicon->BeginTransaction();
}

void SliceLexiconForReader::PreCommit(const std::atomic<bool>& stop)
{
    m_Lexicon->PreCommit(stop);
}

void SliceLexiconForReader::Commit(const std::atomic<bool>& stop,
                                   const Vorsk::SmartPtr<Vorsk::LogEntryCallInterface>& progress)
{
    m_Lexicon->Commit(stop, progress);
}

void SliceLexiconForReader::Rollback()
{
    m_Lexicon->Rollback();
}

void SliceLexiconForReader::ForceQuit()
{
    m_Lexicon->ForceQuit();
}

void SliceLexiconForReader::RecoveryDone()
{
    m_Lexicon->RecoveryDone();
}

namespace {

using Testing::KIECrashPoint;
using Testing::ReachKIECrashPoint;
namespace Files = SliceTransactionFiles;
namespace Layout = SliceTransactionLayout;

using ProgressEntry = Vorsk::SmartPtr<Vorsk::LogEntryCallInterface>;

// Without a slash find_last_of gives npos, and npos + 1 wraps to 0, so the whole path is returned.
std::string ReaderFileName(const std::string& path)
{
    return path.substr(path.find_last_of('/') + 1);
}

// Cuts by length alone and does not look at the text, so the path must end in `suffix`; callers
// pass paths that were listed under it.
std::string ReaderWithoutSuffix(const std::string& path, const char* suffix)
{
    return path.substr(0, path.size() - std::strlen(suffix));
}

void ReaderSetProgress(const ProgressEntry& entry, double value)
{
    if (entry)
        entry->SetProgress(value);
}

// The part [offset, offset + span] of an entry's progress; null without one.
ProgressEntry ReaderProgressPart(const ProgressEntry& entry, double offset, double span)
{
    if (!entry)
        return {};
    return ProgressEntry(new Vorsk::LogEntryProgressWrapper(entry, offset, span));
}

} // namespace

FileTransactionsReader::FileTransactionsReader(TransactionReaderSlice& slice, const Stores& stores,
                                               const KeywordIndexEngineConfig& config, const std::atomic<bool>& stop,
                                               Vorsk::SmartPtr<Vorsk::LogCallInterface> log)
    : m_Slice(slice), m_Stores(stores), m_Config(config), m_Stop(stop), m_Log(std::move(log))
{
    // These settings are copied once under the config's lock and stay fixed for the reader's life,
    // unlike the word corrector and wildcard switches, which are read again at each use.
    config.ReadLocked([this](const KeywordIndexEngineConfig& c) {
        m_Folder = c.GetIndexFilesPathAsString();
        m_LogPrefix = u"[" + c.GetIDString() + u"] ";
        m_KeepTransactions = c.GetTransactionsKeep();
        m_DocumentLevelSecurity = c.GetDocumentLevelSecurity();
        return 0;
    });
    // The term thread first: the recovery's commit of the stores uses it.
    m_TermThread = std::make_unique<VorskThread::Thread>(
        "Reader: ApplyTerms", VorskThread::MakeCallable([this](void*) { TermThreadBody(); }));
    m_TermThread->Run();
    try {
        Recover();
    } catch (...) {
        // The destructor does not run when a constructor throws, so the waiting thread has to be
        // told to end here.
        EndTermThread();
        throw;
    }
}

FileTransactionsReader::~FileTransactionsReader()
{
    EndTermThread();
}

// The flag is set under the lock so that the thread cannot test it, miss the notification and then
// go to sleep. It is tested only between jobs, so a job already running is finished first.
void FileTransactionsReader::EndTermThread()
{
    {
        const std::lock_guard lock(m_QueueLock);
        m_Abort = true;
    }
    m_QueueChanged.notify_all();
    m_TermThread.reset();
}

// Either suffix is the trace of an unfinished transaction: APPLYING means the stores must be
// rolled back, APPLIED that they must be committed again.
bool FileTransactionsReader::CheckForRecovery(const KeywordIndexEngineConfig& config)
{
    const std::string folder =
        config.ReadLocked([](const KeywordIndexEngineConfig& c) { return c.GetIndexFilesPathAsString(); });
    return !Files::List(folder, Files::APPLYING).empty() || !Files::List(folder, Files::APPLIED).empty();
}

// Needs both the store and the setting, and tests the store first, so a true result also means
// that the pointer may be used.
bool FileTransactionsReader::WordCorrectorActive() const
{
    return m_Stores.WordCorrector &&
           m_Config.ReadLocked([](const KeywordIndexEngineConfig& c) { return c.GetEnableWordCorrectorLexicon(); });
}

bool FileTransactionsReader::RotatedActive() const
{
    return m_Stores.Rotated &&
           m_Config.ReadLocked([](const KeywordIndexEngineConfig& c) { return c.GetEnableWildcards(); });
}

void FileTransactionsReader::LogWarning(const std::u16string& text)
{
    // Entries go in at ERROR level and are dropped when there is no log.
    if (m_Log)
        m_Log->AddEntry(m_LogPrefix + text, Vorsk::LogEntryCallInterface::ERROR);
}

// ---- Recovery ---------------------------------------------------------------------

void FileTransactionsReader::Recover()
{
    // Gives a null entry when there is no log, which is why each Close below is guarded.
    const auto openEntry = [this](std::int32_t message, const std::string& transaction) {
        Vorsk::SmartPtr<Vorsk::LogEntry> entry;
        if (m_Log)
            entry = new Vorsk::LogEntry(m_Log, m_LogPrefix + KIE_MESSAGE(message, transaction)->GetMsg(false),
                                        Vorsk::LogEntryCallInterface::NORMAL);
        return entry;
    };
    const std::vector<std::string> applying = Files::List(m_Folder, Files::APPLYING);
    if (!applying.empty()) {
        const std::string& file = applying.front();
        const std::string name = ReaderWithoutSuffix(file, Files::APPLYING);
        const auto entry = openEntry(KIEMessages::READER_ROLLBACK, ReaderFileName(name));
        RollbackStores();
        ReachKIECrashPoint(KIECrashPoint::READER_RECOVERY_ROLLED_BACK);
        // Renamed only after the rollback. A crash in between leaves the APPLYING name, and the
        // next start simply rolls back again; the other order would offer a transaction as new
        // over half-changed stores.
        Files::Rename(file, name);
        if (entry)
            entry->Close();
    }
    const std::vector<std::string> applied = Files::List(m_Folder, Files::APPLIED);
    if (!applied.empty()) {
        const std::string& file = applied.front();
        const auto entry =
            openEntry(KIEMessages::READER_RESUMING, ReaderFileName(ReaderWithoutSuffix(file, Files::APPLIED)));
        // A stop makes CommitStores return false; the file then keeps its APPLIED name and the
        // commit is repeated at the next start.
        if (CommitStores(ProgressEntry(entry.Get())))
            ArchiveTransaction(file);
        if (entry)
            entry->Close();
    }
    // Loaded only now, because the rollback or the repeated commit above may have changed the
    // documents store.
    m_Stores.Documents->LoadWeights();
    m_Stores.Collections->RecoveryDone();
    if (m_Stores.Security)
        m_Stores.Security->RecoveryDone();
    m_Stores.Lexicon->RecoveryDone();
    // Last, once every store is at the last applied transaction: the slice
    // checks its stores against each other.
    m_Slice.RecoveryDoneFromReader();
}

// ---- Applying a transaction ----------------------------------------------------------

void FileTransactionsReader::ApplyTransaction(const std::string& name, KeywordIndexEngineSliceStatistics& statistics,
                                              std::mutex& statisticsLock)
{
    // The name is the commit record: it changes before any store is touched, changes again once
    // every journal is written, and the file is archived after the last commit. Recover decides
    // from the name alone.
    const std::string applying = name + Files::APPLYING;
    const std::string applied = name + Files::APPLIED;
    Files::Rename(name, applying);
    ReachKIECrashPoint(KIECrashPoint::READER_RENAMED_APPLYING);

    Vorsk::SmartPtr<Vorsk::LogEntry> entry;
    if (m_Log)
        entry = new Vorsk::LogEntry(
            m_Log, m_LogPrefix + KIE_MESSAGE(KIEMessages::APPLYING_TRANSACTION, ReaderFileName(name))->GetMsg(false),
            Vorsk::LogEntryCallInterface::NORMAL);
    const ProgressEntry entryPointer(entry.Get());
    // Applying takes the first half of the entry, so a value of 0.6 set on this part shows as 0.3
    // in the log.
    const ProgressEntry progress = ReaderProgressPart(entryPointer, 0, 0.5);
    const auto closeEntry = [&entry] {
        if (entry)
            entry->Close();
    };

    // Everything up to the pre-commit: an error rolls the stores back and
    // leaves ".trd" to the next start's recovery, which rolls back again
    // and makes it ".trn" (it is not retried in a loop meanwhile). A stop
    // before the pre-commit makes it ".trn" at once; one during it leaves
    // ".trd".
    Layout::Trailer trailer;
    try {
        KIETransaction journal(applying, true);
        journal.Open(true);
        // Read ahead of the documents because it holds the ids to skip. The trailer is declared
        // outside the try block as its counts are needed again after the commit.
        trailer = Layout::ReadTrailer(journal);
        const std::set<std::uint32_t> skipped(trailer.SkippedIDs.begin(), trailer.SkippedIDs.end());

        BeginStoresTransaction();
        ReachKIECrashPoint(KIECrashPoint::READER_STORES_BEGUN);
        RemovedWords removed;
        // Taken before any document is added, as the base for the new total below.
        const std::uint32_t before = m_Stores.Documents->GetNumberOfDocuments();
        std::uint32_t records = 0;
        if (!Stopped()) {
            records = ApplyDocumentOperations(journal, skipped, removed);
            ReaderSetProgress(progress, journal.GetBytesReadPct());
        }
        ReachKIECrashPoint(KIECrashPoint::READER_DOCUMENTS_APPLIED);
        // `records` also counts the skipped ones: 100 documents before and 5 records, one of them
        // skipped, give 105.
        m_Stores.Terms->SetTotalNumberOfDocuments(before + records);
        if (!Stopped()) {
            m_Stores.Terms->SetDeletedDocumentsVector(m_Stores.Documents->GetDeletedDocuments());
            // The sections follow the document records in the journal, so they can be read only
            // when all of those have been consumed. ApplySections then works from `sections` alone
            // and the journal can be closed.
            Layout::Sections sections = Layout::ReadSections(journal);
            ReaderSetProgress(progress, journal.GetBytesReadPct());
            journal.Close();
            ApplySections(sections, removed, progress);
        }
        ReachKIECrashPoint(KIECrashPoint::READER_SECTIONS_APPLIED);
        // A stop may have cut any of the steps above short, so their partial result cannot be
        // kept.
        if (Stopped()) {
            RollbackStores();
            Files::Rename(applying, name);
            closeEntry();
            return;
        }
        // False means a stop, while errors arrive as exceptions. Some stores may have written
        // journals and others not; the APPLYING name makes the next start roll them all back.
        if (!PreCommitStores()) {
            ForceQuitStores();
            closeEntry();
            return;
        }
    } catch (...) {
        try {
            RollbackStores();
        } catch (...) {
            // The first error is the one to report; the next start rolls
            // back again.
        }
        closeEntry();
        throw;
    }
    ReachKIECrashPoint(KIECrashPoint::READER_STORES_PRECOMMITTED);
    // From here the transaction is committed: the stores' journals are on
    // disk, and a crash or an error leaves ".trb" for the next start to
    // commit again.
    Files::Rename(applying, applied);
    ReachKIECrashPoint(KIECrashPoint::READER_RENAMED_APPLIED);
    // The commit fills what is left of the entry: if applying reached 0.5, it covers 0.5 to 1.
    // Without an entry both the value and the part are unused.
    const double reached = entry ? entry->GetProgress() : 0;
    // On a stop the APPLIED name stays, which makes the next start commit again.
    if (!CommitStores(ReaderProgressPart(entryPointer, reached, 1 - reached))) {
        ForceQuitStores();
        closeEntry();
        return;
    }
    ReachKIECrashPoint(KIECrashPoint::READER_STORES_COMMITTED);
    // Must come after the last commit: once the file is gone from under its APPLIED name, nothing
    // would cause an unfinished commit to be repeated.
    ArchiveTransaction(applied);
    ReachKIECrashPoint(KIECrashPoint::READER_ARCHIVED);
    {
        const std::lock_guard lock(statisticsLock);
        for (const auto& [collection, counts] : trailer.Collections) {
            KeywordIndexEngineCollectionStatistics collectionStatistics;
            statistics.GetCollectionStats(collection, collectionStatistics);
            // The amount taken off is capped at the current value: 3 pending and 5 added leave 0
            // instead of dropping below it.
            collectionStatistics.PendingDocumentsToAdd -=
                std::min(collectionStatistics.PendingDocumentsToAdd, counts.Added);
            collectionStatistics.PendingDocumentsToDelete -=
                std::min(collectionStatistics.PendingDocumentsToDelete, counts.Deleted);
            statistics.SetCollectionStats(collection, collectionStatistics);
        }
    }
    m_Slice.ReadInfoFile();
    closeEntry();
}

std::uint32_t FileTransactionsReader::ApplyDocumentOperations(KIETransaction& journal,
                                                              const std::set<std::uint32_t>& skipped,
                                                              RemovedWords& removed)
{
    // Counts every record read, skipped ones included, since the caller builds the new document
    // total from it.
    std::uint32_t records = 0;
    Layout::DocumentRecord record;
    Vorsk::ByteStreamBuf unit;
    while (!Stopped() && Layout::ReadDocument(journal, record, m_DocumentLevelSecurity)) {
        ++records;
        if (skipped.contains(record.DocumentID)) {
            // Added and deleted again in the transaction: its words were
            // counted into the spelling words and leave them again.
            if (!record.WordBlock.empty())
                for (const auto& [word, code] : Layout::DecodeWordBlock(record.WordBlock))
                    removed[word] += std::uint32_t{code} + 1;
            continue;
        }
        if (record.HasShingles)
            m_Slice.AddDocumentContainingShingle();

        // The indexed documents read the record's stored part as the file
        // holds it.
        unit.Clear();
        // Rebuilds the stored layout: original size, weight, the sizes of document and word block,
        // then the document, and then the word block with its size written a second time right in
        // front of it. AddDocument gets this stream, so the order and the widths must not change.
        Vorsk::BinaryStream stream(unit);
        stream << record.OriginalSize;
        stream.Write(&record.Weight, RankingEngineDocWeight::STREAMED_SIZE);
        stream << static_cast<std::uint32_t>(record.StoredDocument.size())
               << static_cast<std::uint32_t>(record.WordBlock.size());
        stream.Write(record.StoredDocument.data(), static_cast<std::uint32_t>(record.StoredDocument.size()));
        stream << static_cast<std::uint32_t>(record.WordBlock.size());
        stream.Write(record.WordBlock.data(), static_cast<std::uint32_t>(record.WordBlock.size()));
        m_Stores.Documents->AddDocument(record.DocumentID, record.CollectionID, stream);

        // The id is not needed here. A field the lexicon rejects is logged, and the rest of the
        // document still goes in.
        for (const CustomField& field : record.CustomFields) {
            std::uint32_t id = 0;
            AddCustomFieldLogged(field, record.DocumentID, id);
        }
        if (m_DocumentLevelSecurity && m_Stores.Security)
            m_Stores.Security->AddDocument(record.DocumentID, record.Access);
        m_Stores.Collections->AddDocument(record.DocumentID, record.CollectionID);
    }
    return records;
}

void FileTransactionsReader::AddCustomFieldLogged(const CustomField& field, std::uint32_t documentID, std::uint32_t& id)
{
    // Only an invalid field is absorbed; any other error passes through and fails the transaction.
    // The id 0xFFFFFFFF tells QueueTermList that there is nothing to attach postings to.
    try {
        id = m_Stores.Lexicon->AddCustomField(field, documentID);
    } catch (const KIEInvalidCustomField& error) {
        LogWarning(error.What());
        id = 0xFFFFFFFF;
    }
}

void FileTransactionsReader::QueueTermList(Layout::TermList& terms, const std::string* fieldKey)
{
    // A null fieldKey marks the list of plain terms; otherwise the entries are values of that
    // field. Only plain terms can get rotations.
    const bool rotated = fieldKey == nullptr && RotatedActive();
    m_Queue.reserve(m_Queue.size() + terms.size());
    for (auto& [term, operations] : terms) {
        if (Stopped())
            return;
        TermBatch batch;
        if (fieldKey == nullptr) {
            batch.TermID = m_Stores.Lexicon->AddTerm(term, batch.Created);
            // Only terms the lexicon has just created need rotations. The text is copied here,
            // before the batch moves it away below.
            if (batch.Created && rotated && !term.empty())
                m_NewTerms.emplace_back(term, batch.TermID);
            // The section's copy of the term is read no more: the batch
            // takes it (the operations' codes stay in the section).
            batch.Term = std::move(term);
        } else {
            // A field value has postings under its id but is no term: the
            // batch keeps no text, so that neither the lexicon's term trees
            // (when its count crosses 50) nor the rotated lexicon see it.
            AddCustomFieldLogged(CustomField(*fieldKey, *fieldKey, term), TransactionReaderLexicon::NO_DOCUMENT,
                                 batch.TermID);
            if (batch.TermID == 0xFFFFFFFF)
                continue;
        }
        batch.Operations.reserve(operations.size());
        for (const Layout::TermOperationRecord& operation : operations) {
            // Only a pointer to the code bytes is stored, so the sections must stay alive and
            // unchanged until the term thread has worked through the queue.
            batch.Operations.push_back({operation.DocumentWord, operation.Weight,
                                        static_cast<std::uint16_t>(operation.Code.size()),
                                        reinterpret_cast<const std::uint8_t*>(operation.Code.data())});
        }
        m_Queue.push_back(std::move(batch));
    }
}

void FileTransactionsReader::ApplySections(Layout::Sections& sections, RemovedWords& removed,
                                           const ProgressEntry& progress)
{
    // A transaction that ended in an error may have left batches behind, and their code pointers
    // lead into sections that no longer exist.
    m_Queue.clear();
    m_NewTerms.clear();
    // All ids are handed out on this thread before the term thread starts, so that thread only has
    // to write postings for ids that already exist.
    QueueTermList(sections.Terms, nullptr);
    for (auto& [key, terms] : sections.FieldTerms)
        QueueTermList(terms, &key);
    ReaderSetProgress(progress, 0.6);

    // The term thread applies the postings while this thread applies the
    // rest; both are done before anything else happens, an error or not.
    StartTermThread([this] { ApplyQueuedTerms(); });
    try {
        Vorsk::FastVector<std::uint32_t> ids;
        // These lists go into the same lexicon the term thread is writing to, so the lexicon has
        // to accept both kinds of AddDocumentsForTerm at once.
        for (const auto& [key, documents] : sections.PresenceLists) {
            if (Stopped())
                break;
            ids.clear();
            for (std::uint32_t id : documents)
                ids.push_back(id);
            m_Stores.Lexicon->AddDocumentsForTerm(key, ids);
        }
        ReaderSetProgress(progress, 0.7);
        if (WordCorrectorActive())
            for (const auto& [word, count] : sections.SpellingWords) {
                if (Stopped())
                    break;
                m_Stores.WordCorrector->AddWord(word, count);
            }
        ReaderSetProgress(progress, 0.75);
        if (!Stopped() && !sections.RankChanges.empty())
            m_Stores.Documents->UpdateDocumentRankValue(sections.RankChanges, m_Stop);
        ReaderSetProgress(progress, 0.8);
        // The rotated lexicon is a store of its own: the new terms'
        // rotations go in here while the term thread writes the postings.
        if (!Stopped() && !m_NewTerms.empty())
            m_Stores.Rotated->AddTerms(m_NewTerms, m_Stop);
    } catch (...) {
        // The job still uses m_Queue and the sections, and the caller's next step is to roll the
        // stores back, so it must have ended first. If the term thread failed too, its error is
        // thrown from here and replaces this one.
        WaitForTermThread();
        throw;
    }
    WaitForTermThread();
    m_Queue.clear();
    m_NewTerms.clear();
    if (Stopped())
        return;
    // Runs when the term thread is idle and everything has been added. It puts more words into
    // `removed`, next to those of the skipped documents, so the spelling words are taken off in a
    // single call.
    ApplyDeletions(sections.Deletions, removed);
    if (WordCorrectorActive() && !removed.empty())
        m_Stores.WordCorrector->DeleteDocuments(removed);
    ReaderSetProgress(progress, 1);
}

void FileTransactionsReader::ApplyDeletions(const std::vector<std::pair<std::uint32_t, std::uint16_t>>& deletions,
                                            RemovedWords& removed)
{
    for (const auto& [id, collection] : deletions) {
        if (Stopped())
            return;
        // A true result is taken to mean that the document contained a shingle, and the slice's
        // count goes down to match the one raised when it was added.
        if (m_Stores.Documents->DeleteDocument(id, removed))
            m_Slice.DeleteDocumentContainingShingle();
        m_Stores.Collections->DeleteDocument(id, collection);
    }
}

// ---- The term thread -----------------------------------------------------------------

void FileTransactionsReader::StartTermThread(std::function<void()> job)
{
    {
        // There is one slot for the job, its error and its done flag, so each start needs a
        // WaitForTermThread before the next. m_Done is cleared under the same lock that publishes
        // the job, so a waiter cannot take the previous job's end for this one's.
        const std::lock_guard lock(m_QueueLock);
        m_TermJob = std::move(job);
        m_Done = false;
        m_TermError = nullptr;
        // A flag, because a notification sent before the thread waits would be lost; the wait's
        // condition still finds it set.
        m_QueueSignalled = true;
    }
    m_QueueChanged.notify_all();
}

void FileTransactionsReader::WaitForTermThread()
{
    std::exception_ptr error;
    {
        std::unique_lock lock(m_QueueLock);
        m_QueueChanged.wait(lock, [this] { return m_Done; });
        // Takes the error out of the member, so it is reported once and not again for the next
        // job. It is thrown after the lock is released.
        error = std::exchange(m_TermError, nullptr);
    }
    if (error)
        std::rethrow_exception(error);
}

void FileTransactionsReader::TermThreadBody()
{
    try {
        VorskThread::ThisThread::Priority(
            m_Config.ReadLocked([](const KeywordIndexEngineConfig& c) { return c.GetIndexingPriority(); }));
    } catch (const VorskThread::ThreadException&) {
        // Raising a priority needs a capability the service may lack; the
        // thread then keeps the process's.
    }
    for (;;) {
        {
            std::unique_lock lock(m_QueueLock);
            // An abort wins over a job that is queued but not yet begun.
            m_QueueChanged.wait(lock, [this] { return m_QueueSignalled || m_Abort; });
            if (m_Abort)
                return;
            // Cleared before the job runs, so that each start runs its job once.
            m_QueueSignalled = false;
        }
        std::exception_ptr error;
        try {
            // Runs without the lock, so the other thread can enter its wait meanwhile. Nobody
            // replaces m_TermJob before m_Done is set, as long as each start is paired with a
            // wait.
            m_TermJob();
        } catch (...) {
            // Fails the transaction on the reader's thread; this thread
            // stays for the next one.
            error = std::current_exception();
        }
        {
            const std::lock_guard lock(m_QueueLock);
            // Dropped before m_Done is published, so whatever the job captured is released by the
            // time the waiter goes on.
            m_TermJob = nullptr;
            m_TermError = error;
            m_Done = true;
        }
        m_QueueChanged.notify_all();
    }
}

void FileTransactionsReader::ApplyQueuedTerms()
{
    // Sorting brings the field values, queued after the plain terms, into one ascending run of
    // ids. It is done on the term thread, which has m_Queue to itself until the reader's wait
    // returns.
    std::sort(m_Queue.begin(), m_Queue.end(),
              [](const TermBatch& a, const TermBatch& b) { return a.TermID < b.TermID; });
    for (const TermBatch& batch : m_Queue) {
        if (Stopped())
            break;
        m_Stores.Lexicon->AddDocumentsForTerm(batch.Term, batch.Operations, batch.TermID);
    }
}

void FileTransactionsReader::RunBeside(const std::function<void()>& aside, const std::function<void()>& here)
{
    // `aside` runs on the term thread and `here` on the calling one, and the method returns or
    // throws only after both have ended. That is what lets callers pass lambdas that refer to
    // their own locals.
    StartTermThread(aside);
    try {
        here();
    } catch (...) {
        try {
            WaitForTermThread();
        } catch (...) {
            // This thread's error is the one reported.
        }
        throw;
    }
    WaitForTermThread();
}

// ---- Store steps -------------------------------------------------------------------

void FileTransactionsReader::BeginStoresTransaction()
{
    // An error halfway leads to a rollback of all stores, including those not yet begun, and
    // Recover rolls back without any begin. Rollback therefore has to work on a store with no open
    // transaction.
    m_Stores.Documents->BeginTransaction();
    m_Stores.Collections->BeginTransaction();
    if (m_Stores.Security)
        m_Stores.Security->BeginTransaction();
    m_Stores.Lexicon->BeginTransaction();
    if (WordCorrectorActive())
        m_Stores.WordCorrector->BeginTransaction();
}

bool FileTransactionsReader::PreCommitStores()
{
    // Returns true only if no stop was seen up to the end, which the caller takes as every journal
    // being complete. Errors are thrown instead.
    if (Stopped())
        return false;
    m_Slice.PreCommitFromReader();
    if (Stopped())
        return false;
    // The lexicon (its trees, postings and small terms) writes its journals
    // on the term thread while this thread has the other stores, each of
    // its own files, write theirs.
    RunBeside([this] { m_Stores.Lexicon->PreCommit(m_Stop); },
              [this] {
                  if (Stopped())
                      return;
                  // PreCommit gets the stop flag and may break off early, so the flag is tested
                  // after each store before going on to the next.
                  m_Stores.Documents->PreCommit(m_Stop);
                  if (Stopped())
                      return;
                  m_Stores.Collections->PreCommit(m_Stop);
                  if (Stopped())
                      return;
                  if (m_Stores.Security) {
                      m_Stores.Security->PreCommit(m_Stop);
                      if (Stopped())
                          return;
                  }
                  if (WordCorrectorActive()) {
                      m_Stores.WordCorrector->PreCommit(m_Stop);
                      if (Stopped())
                          return;
                  }
                  if (RotatedActive())
                      m_Stores.Rotated->PreCommit(m_Stop);
              });
    // Also covers the lexicon's half. A stop that arrives after the last journal still gives
    // false, and the transaction is rolled back at the next start.
    return !Stopped();
}

bool FileTransactionsReader::CommitStores(const ProgressEntry& progress)
{
    // Called both for a fresh transaction and from Recover for one that was partly committed, so
    // every step here has to be repeatable.
    if (Stopped())
        return false;
    // The slice commits first and its info file is read again before any store commits.
    m_Slice.CommitFromReader();
    m_Slice.ReadInfoFile();
    if (Stopped())
        return false;
    // As in the pre-commit, the lexicon on this thread (it reports the
    // progress) and the other stores on the term thread; each store's
    // commit replays its own journal, so a crash with any of them done is
    // settled by committing them all again.
    RunBeside(
        [this] {
            if (Stopped())
                return;
            m_Stores.Documents->Commit(m_Stop);
            if (Stopped())
                return;
            if (m_Stores.Security) {
                m_Stores.Security->Commit(m_Stop);
                if (Stopped())
                    return;
            }
            m_Stores.Collections->Commit(m_Stop);
            ReachKIECrashPoint(KIECrashPoint::READER_LISTS_COMMITTED);
            if (Stopped())
                return;
            if (WordCorrectorActive()) {
                m_Stores.WordCorrector->Commit(m_Stop);
                if (Stopped())
                    return;
            }
            if (RotatedActive())
                m_Stores.Rotated->Commit(m_Stop);
        },
        [&] {
            // The lexicon takes the first 85 percent of the given part; with a part from 0.5 to 1
            // it ends at 0.925, and the final step to 1 follows when both halves are done.
            m_Stores.Lexicon->Commit(m_Stop, ReaderProgressPart(progress, 0, 0.85));
            ReachKIECrashPoint(KIECrashPoint::READER_LEXICON_COMMITTED);
        });
    if (Stopped())
        return false;
    ReaderSetProgress(progress, 1.0);
    return true;
}

void FileTransactionsReader::RollbackStores()
{
    // Undoes every store that may hold changes of the open transaction, with the slice last. The
    // optional stores are passed over when absent or switched off.
    m_Stores.Documents->Rollback();
    m_Stores.Collections->Rollback();
    if (m_Stores.Security)
        m_Stores.Security->Rollback();
    m_Stores.Lexicon->Rollback();
    if (WordCorrectorActive())
        m_Stores.WordCorrector->Rollback();
    if (RotatedActive())
        m_Stores.Rotated->Rollback();
    m_Slice.RollbackFromReader();
}

// Used when a stop interrupts the pre-commit or the commit. Nothing is rolled back here, as the
// file's suffix already tells the next start what to do.
void FileTransactionsReader::ForceQuitStores()
{
    m_Stores.Documents->ForceQuit();
    m_Stores.Collections->ForceQuit();
    if (m_Stores.Security)
        m_Stores.Security->ForceQuit();
    m_Stores.Lexicon->ForceQuit();
}

void FileTransactionsReader::ArchiveTransaction(const std::string& fileName)
{
    // Either way the file leaves its APPLIED name in the index folder, which is what keeps the
    // next start from committing the transaction again.
    if (m_KeepTransactions) {
        const std::string folder = m_Folder + "/" + Files::KEPT_FOLDER;
        VorskFile::PathT<char> path(folder);
        // The folder for kept transactions is created when the first one is moved there.
        if (!path.IsDirectory())
            path.CreateDir();
        // The file keeps its name, suffix included.
        Files::Rename(fileName, folder + "/" + ReaderFileName(fileName));
    } else {
        VorskFile::PathT<char>(fileName).Delete(false);
        // Makes the deletion itself durable; otherwise a power loss could bring the name back and
        // cause another commit.
        VorskFile::SyncFolderOf(fileName);
    }
}

} // namespace Tolvan
