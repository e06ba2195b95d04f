// The slice's document transactions: documents and deletions recorded in
// the open transaction file, the two commit phases the container drives
// over every slice, the settling of what a crash left, and Flush, which
// waits until the transactions reader has applied every committed file.
//
// Transactions. The first change after a commit opens the writer of
// transaction N (folder + "/Index-" + ten digits + ".trn"); PreCommit
// writes it out whole as ".trc"; Commit renames it to ".trn", drops the
// writer (the next change opens N + 1) and wakes the reader, which applies
// the file. N starts one above the highest number of any transaction file
// in the folder or in its "Transactions" subfolder, so numbers are never
// reused while an older file remains.
//
// Every change, PreCommit, Commit and Flush serialise on WriterLock; the
// container calls them from its indexing thread, its transaction thread
// and its operation pool at once.

#include <KeywordIndexEngine/KeywordIndexEngine.h>

#include "OperationFailures.h"
#include "files/SliceConfigReadLock.h"

#include <KeywordIndexEngine/FileDocIdIndexId.h>
#include <KeywordIndexEngine/FileTransactionsWriter.h>
#include <KeywordIndexEngine/FixedResults.h>
#include <KeywordIndexEngine/KIEException.h>
#include <KeywordIndexEngine/SliceTransactionLayout.h>

#include <Tolvan/Document.h>

#include <VorskBase/VorskString.h>
#include <VorskFile/VorskPath.h>

namespace Tolvan {

namespace SliceTransactionNames {

// Whether a transaction of this name exists in any state.
bool TransactionExists(const std::string& name)
{
    for (const char* suffix : {"", SliceTransactionFiles::WRITING, SliceTransactionFiles::PRECOMMITTED,
                               SliceTransactionFiles::APPLYING, SliceTransactionFiles::APPLIED})
        if (VorskFile::PathT<char>(name + suffix).Exists())
            return true;
    return false;
}

} // namespace SliceTransactionNames

// ---- Supported collections ---------------------------------------------------------------------

void KeywordIndexEngine::AddSupportedCollection(std::uint16_t collectionID)
{
    OperationFailures::Logged(m_Log, u" : KeywordIndexEngine::AddSupportedCollection",
                              [&] { m_SupportedCollections.insert(collectionID); });
}

void KeywordIndexEngine::RemoveSupportedCollection(std::uint16_t collectionID)
{
    OperationFailures::Logged(m_Log, u" : KeywordIndexEngine::RemoveSupportedCollection", [&] {
        if (m_SupportedCollections.erase(collectionID) == 0)
            throw KIEInvalidCollectionID(
                KIE_MESSAGE(KIEMessages::COLLECTION_NOT_SUPPORTED, static_cast<std::int32_t>(collectionID)));
    });
}

// ---- Changes -------------------------------------------------------------------------------------

Vorsk::SmartPtr<FileTransactionsWriter> KeywordIndexEngine::GetTransactionWriter()
{
    if (m_TransactionWriter)
        return m_TransactionWriter;
    Detail::SliceConfigReadLock lock(*m_Config);
    const std::string folder = m_Config->GetIndexFilesPathAsString();
    if (m_NextTransactionNumber == 0)
        m_NextTransactionNumber = SliceTransactionFiles::NextSequenceNumber(folder);
    std::string name;
    do {
        name = SliceTransactionFiles::FileName(folder, m_NextTransactionNumber++);
    } while (SliceTransactionNames::TransactionExists(name));
    m_TransactionWriter = new FileTransactionsWriter(*m_Config, m_DocIdIndex, name, m_Statistics, m_StatisticsLock,
                                                     Vorsk::SmartPtr<Vorsk::LogCallInterface>(m_Log));
    return m_TransactionWriter;
}

void KeywordIndexEngine::AddDocument(const Vorsk::SmartPtrToConst<Document>& document, std::uint32_t documentID)
{
    AddDocument(document, documentID, nullptr);
}

void KeywordIndexEngine::AddDocument(const Vorsk::SmartPtrToConst<Document>& document, std::uint32_t documentID,
                                     const PreparedDocument& prepared)
{
    AddDocument(document, documentID, &prepared);
}

void KeywordIndexEngine::AddDocument(const Vorsk::SmartPtrToConst<Document>& document, std::uint32_t documentID,
                                     const PreparedDocument* prepared)
{
    OperationFailures::Logged(m_Log, u" : KeywordIndexEngine::AddDocument", [&] {
        CheckState(CHECK_STARTED | CHECK_WRITABLE);
        const std::uint16_t collectionID = document->GetCollectionID();
        if (!m_SupportedCollections.contains(collectionID))
            throw KIEInvalidCollectionID(
                KIE_MESSAGE(KIEMessages::COLLECTION_NOT_SUPPORTED, static_cast<std::int32_t>(collectionID)));
        // A stopping slice and a document that is not in its first state
        // (a deletion or an error the crawler recorded) take nothing.
        if (m_Stopping || document->State() != Document::CONVERTED)
            return;

        std::uint32_t sliceID;
        {
            VorskThread::CriticalSectionLock writer(m_WriterLock);
            sliceID = prepared != nullptr
                          ? GetTransactionWriter()->AddDocument(*document, documentID, *prepared)
                          : GetTransactionWriter()->AddDocument(Vorsk::SmartPtr<const Document>(document.Get()),
                                                                documentID);
        }
        if (document->IsFixedResult() && sliceID != FileTransactionsWriter::NOT_ADDED) {
            std::u16string address = document->URI();
            if (!document->CaseSensitive())
                address = Vorsk::ToLower(address);
            UpdateFixedResultIndexDocId(address, sliceID, collectionID, document->GetSourceID());
        }
        // The document stays as the caller gave it: it is shared, and the
        // caller's reference frees it.
    });
}

void KeywordIndexEngine::DeleteDocuments(const DocumentDeletions& documents)
{
    OperationFailures::Logged(m_Log, u" : KeywordIndexEngine::DeleteDocuments", [&] {
        CheckState(CHECK_STARTED | CHECK_WRITABLE);
        VorskThread::CriticalSectionLock writer(m_WriterLock);
        GetTransactionWriter()->DeleteDocuments(documents);
    });
}

void KeywordIndexEngine::UpdateFixedResultIndexDocId(const std::u16string& address, std::uint32_t sliceID,
                                                     std::uint16_t collectionID, std::uint16_t sourceID) const
{
    m_PinnedResults->UpdateFixedResultIndexDocID(address, sliceID, collectionID, sourceID);
}

// ---- Commit ----------------------------------------------------------------------------------------

void KeywordIndexEngine::PreCommit()
{
    OperationFailures::Logged(m_Log, u" : KeywordIndexEngine::PreCommit", [&] {
        CheckState(CHECK_STARTED);
        VorskThread::CriticalSectionLock writer(m_WriterLock);
        if (m_TransactionWriter)
            m_TransactionWriter->PreCommit();
    });
}

void KeywordIndexEngine::Commit()
{
    OperationFailures::Logged(m_Log, u" : KeywordIndexEngine::Commit", [&] {
        CheckState(CHECK_STARTED);
        VorskThread::CriticalSectionLock writer(m_WriterLock);
        if (m_TransactionWriter) {
            m_TransactionWriter->Commit();
            m_TransactionWriter.Reset();
        }
        m_ReaderWakeEvent.Set();
    });
}

void KeywordIndexEngine::DoRecovery(bool direction)
{
    OperationFailures::Logged(m_Log, u" : KeywordIndexEngine::DoRecovery", [&] {
        CheckState(CHECK_ID_INDEX_CLOSED);
        CreateIndexPath();
        {
            Detail::SliceConfigReadLock lock(*m_Config);
            Vorsk::SmartPtr<FileDocIdIndexId> idMap(new FileDocIdIndexId(*m_Config, m_ReadOnly));
            FileTransactionsWriter::DoRecovery(*m_Config, idMap, direction,
                                               Vorsk::SmartPtr<Vorsk::LogCallInterface>(m_Log));
        }
        m_ReaderWakeEvent.Set();
    });
}

// ---- Flush -------------------------------------------------------------------------------------------

void KeywordIndexEngine::Flush()
{
    OperationFailures::Logged(m_Log, u" : KeywordIndexEngine::Flush", [&] {
        CheckState(CHECK_STARTED | CHECK_WRITABLE);
        // No transaction can be opened or committed while the reader drains.
        VorskThread::CriticalSectionLock writer(m_WriterLock);
        WaitUntilReaderIdle();
    });
}

} // namespace Tolvan
