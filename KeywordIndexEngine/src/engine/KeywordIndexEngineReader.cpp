// The slice's background thread "TransactionReader": it applies the
// committed transaction files ("Index-" + ten digits + ".trn") to the
// stores one after the other, oldest first, through FileTransactionsReader.
//
// Wake-up protocol. ReaderWakeEvent is manual-reset: Commit, Flush,
// compaction and Stop set it; the reader resets it only after a wait it
// ended, and lists the folder again before waiting, so a commit that lands
// while a file is applied is taken without a further signal. The working
// list is listed again only once it is empty, so a burst of commits is
// applied from one listing. A pause request (Flush, compaction) is
// answered, through ReaderIdleEvent, when a fresh listing finds nothing.
//
// A failure ends the thread: one ERROR line in the slice's log, the started
// event set (so that Start returns), the failure recorded, and the
// exception thrown on to the thread's wrapper, which reports it to the
// process-wide notifications. Committed files wait for the next start.

#include <KeywordIndexEngine/KeywordIndexEngine.h>

#include "OperationFailures.h"
#include "files/SliceConfigReadLock.h"

#include <KeywordIndexEngine/FileCollections.h>
#include <KeywordIndexEngine/FileIndexedDocuments.h>
#include <KeywordIndexEngine/FileIndexedTerms.h>
#include <KeywordIndexEngine/FileSecurity.h>
#include <KeywordIndexEngine/FileTransactionsReader.h>
#include <KeywordIndexEngine/KIETransaction.h>
#include <KeywordIndexEngine/KeywordIndexEngineLexicon.h>
#include <KeywordIndexEngine/RotatedLexicon.h>
#include <KeywordIndexEngine/SliceTransactionLayout.h>
#include <KeywordIndexEngine/WordCorrectorLexicon.h>

#include <VorskCore/VorskLogCallInterface.h>
#include <VorskThread/VorskFunction.h>
#include <VorskThread/VorskThreadException.h>
#include <VorskThread/VorskThread.h>

#include <algorithm>
#include <exception>
#include <utility>

namespace Tolvan {

// The slice as the reader object calls back into it.
class KeywordIndexEngine::ReaderCallbacks final : public TransactionReaderSlice {
public:
    explicit ReaderCallbacks(KeywordIndexEngine& slice) : m_Slice(slice) {}

    void PreCommitFromReader() override { m_Slice.PreCommitFromReader(); }
    void CommitFromReader() override { m_Slice.CommitFromReader(); }
    void RollbackFromReader() override { m_Slice.RollbackFromReader(); }
    void RecoveryDoneFromReader() override { m_Slice.RecoveryDoneFromReader(); }
    void ReadInfoFile() override { m_Slice.ReadInfoFile(false); }
    void AddDocumentContainingShingle() override { m_Slice.AddDocumentContainingShingle(); }
    void DeleteDocumentContainingShingle() override { m_Slice.DeleteDocumentContainingShingle(); }

private:
    KeywordIndexEngine& m_Slice;
};

void KeywordIndexEngine::StartTransactionsReader()
{
    m_ReaderStopRequest = true;
    m_ReaderWakeEvent.Set();
    m_ReaderThread = Vorsk::RefCount<VorskThread::Thread>();

    m_ReaderStopRequest = false;
    m_InterruptReader = false;
    m_ShrinkCancelled = false;
    m_ReaderFailed = false;
    m_ReaderThread = Vorsk::RefCount<VorskThread::Thread>(new VorskThread::Thread(
        "TransactionReader", VorskThread::MakeFunction(this, &KeywordIndexEngine::ReadTransactions)));

    Detail::SliceConfigReadLock lock(*m_Config);
    m_ReaderStartedEvent.Reset();
    m_ReaderThread->Run();
    try {
        m_ReaderThread->Priority(m_Config->GetIndexingPriority());
    } catch (...) {
        // A priority the system refuses leaves the reader at the normal
        // one.
    }
    if (m_ReaderStartedEvent.Wait(VorskThread::INFINITE) != VorskThread::SIGNALED)
        throw VorskThread::ThreadException(u"The transactions reader's start could not be awaited.");
    // A recovery that failed (a damaged store among them) fails the start:
    // the caller reports it.
    if (m_ReaderStartFailure) {
        const std::exception_ptr failure = std::exchange(m_ReaderStartFailure, nullptr);
        m_ReaderThread = Vorsk::RefCount<VorskThread::Thread>();
        std::rethrow_exception(failure);
    }
}

void KeywordIndexEngine::ListTransactionFiles(std::vector<std::string>& pending) const
{
    const std::string folder =
        m_Config->ReadLocked([](const KeywordIndexEngineConfig& c) { return c.GetIndexFilesPathAsString(); });
    const std::string prefix = folder + "/Index-";
    for (std::string& name : SliceTransactionFiles::List(folder, ".trn"))
        if (name.compare(0, prefix.size(), prefix) == 0)
            pending.push_back(std::move(name));
    std::sort(pending.begin(), pending.end());
}

void KeywordIndexEngine::CountPendingTransactions(std::vector<std::string>& pending)
{
    const std::lock_guard lock(m_StatisticsLock);
    m_Documents->GetStatistics(m_Statistics);
    ListTransactionFiles(pending);
    for (const std::string& name : pending) {
        // The trailer reader refuses a header of another kind and a table
        // that does not fit its file.
        KIETransaction journal(name, true);
        journal.Open(true);
        const SliceTransactionLayout::Trailer trailer = SliceTransactionLayout::ReadTrailer(journal);
        for (const auto& [collection, counts] : trailer.Collections) {
            KeywordIndexEngineCollectionStatistics statistics;
            m_Statistics.GetCollectionStats(collection, statistics);
            statistics.PendingDocumentsToAdd += counts.Added;
            statistics.PendingDocumentsToDelete += counts.Deleted;
            m_Statistics.SetCollectionStats(collection, statistics);
        }
    }
    m_Statistics.SetPendingTransactions(static_cast<std::uint32_t>(pending.size()));
}

std::uint32_t KeywordIndexEngine::GetReaderPendingTransactions() const
{
    const std::lock_guard lock(m_StatisticsLock);
    return m_Statistics.GetPendingTransactions();
}

void* KeywordIndexEngine::ReadTransactions(void*)
{
    bool started = false;
    try {
        ReaderCallbacks callbacks(*this);
        SliceLexiconForReader lexicon(m_TermLexicon);
        FileTransactionsReader::Stores stores;
        stores.Documents = m_Documents;
        stores.Collections = m_Collections;
        stores.Security = m_Security;
        stores.Lexicon = &lexicon;
        stores.Terms = m_Postings;
        stores.WordCorrector = m_WordCorrector;
        stores.Rotated = m_WildcardLexicon;
        // Settles a transaction a crash interrupted, ends the stores'
        // recovery and starts the term thread.
        const Vorsk::SmartPtr<FileTransactionsReader> reader(new FileTransactionsReader(
            callbacks, stores, *m_Config, m_InterruptReader, Vorsk::SmartPtr<Vorsk::LogCallInterface>(m_Log)));
        started = true;
        m_ReaderStartedEvent.Set();

        std::vector<std::string> pending;
        CountPendingTransactions(pending);
        while (!m_ReaderStopRequest) {
            std::string next;
            if (pending.empty())
                ListTransactionFiles(pending);
            if (!pending.empty()) {
                next = std::move(pending.front());
                pending.erase(pending.begin());
            } else if (m_ReaderPauseRequest) {
                m_ReaderPauseRequest = false;
                m_ReaderIdleEvent.Set();
            }
            if (next.empty() || m_ReaderStopRequest) {
                m_ReaderWakeEvent.Wait(VorskThread::INFINITE);
                if (!m_ReaderStopRequest)
                    m_ReaderWakeEvent.Reset();
                continue;
            }
            reader->ApplyTransaction(next, m_Statistics, m_StatisticsLock);
            const std::lock_guard lock(m_StatisticsLock);
            const std::uint32_t left = m_Statistics.GetPendingTransactions();
            m_Statistics.SetPendingTransactions(left == 0 ? 0 : left - 1);
            ClearQueryCache();
        }
    } catch (...) {
        m_ReaderFailed = true;
        if (!started) {
            // The start waits for this thread and throws the failure itself.
            m_ReaderStartFailure = std::current_exception();
            m_ReaderStartedEvent.Set();
            m_ReaderIdleEvent.Set();
            return nullptr;
        }
        m_ReaderStartedEvent.Set();
        // A Flush waiting for the reader learns at once that it has ended.
        m_ReaderIdleEvent.Set();
        OperationFailures::LogCurrentException(m_Log, u" : KeywordIndexEngine::ReadTransactions");
        throw;
    }
    return nullptr;
}

} // namespace Tolvan
