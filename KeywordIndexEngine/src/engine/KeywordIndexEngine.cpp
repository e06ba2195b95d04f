#include <KeywordIndexEngine/KeywordIndexEngine.h>

#include "OperationFailures.h"
#include "files/SliceConfigReadLock.h"
#include "SliceCommonSentences.h"
#include "SlicePageDocuments.h"

#include <KeywordIndexEngine/FileCollections.h>
#include <KeywordIndexEngine/FileDocIdIndexId.h>
#include <KeywordIndexEngine/FileIndexedDocuments.h>
#include <KeywordIndexEngine/FileIndexedTerms.h>
#include <KeywordIndexEngine/FileSecurity.h>
#include <KeywordIndexEngine/FileSmallTerms.h>
#include <KeywordIndexEngine/FileTransactionsWriter.h>
#include <KeywordIndexEngine/FixedResults.h>
#include <KeywordIndexEngine/KIEException.h>
#include <KeywordIndexEngine/KeywordIndexEngineLexicon.h>
#include <KeywordIndexEngine/RankingEngine.h>
#include <KeywordIndexEngine/RotatedLexicon.h>
#include <KeywordIndexEngine/WordCorrectorLexicon.h>

#include <Tolvan/CustomField.h>

#include <VorskFile/VorskPath.h>
#include <VorskThread/VorskThread.h>

namespace Tolvan {

// ---- The common checks -------------------------------------------------------------------

template <class Body>
decltype(auto) KeywordIndexEngine::Guarded(const char16_t* context, unsigned checks, Body&& body) const
{
    if (context == nullptr) {
        CheckState(checks);
        return body();
    }
    return OperationFailures::Logged(m_Log, context, [&]() -> decltype(auto) {
        CheckState(checks);
        return body();
    });
}

bool KeywordIndexEngine::IsStarted() const
{
    return !m_Documents.IsNull();
}

void KeywordIndexEngine::CheckState(unsigned checks) const
{
    const bool started = IsStarted();
    if ((checks & CHECK_STOPPED) != 0 && started)
        throw KIEIndexAlreadyStarted(std::u16string());
    if ((checks & CHECK_ID_INDEX_CLOSED) != 0 && !m_DocIdIndex.IsNull())
        throw KIEIndexAlreadyStarted(std::u16string());
    if ((checks & CHECK_STARTED) != 0 && !started)
        throw KIEIndexNotStarted(std::u16string());
    if ((checks & CHECK_WRITABLE) != 0 && m_ReadOnly)
        throw KIEIndexReadOnly(std::u16string());
}

void KeywordIndexEngine::NotAvailable(const char* operation, const char* missing)
{
    throw KIEException(KIE_MESSAGE(KIEMessages::OPERATION_NOT_AVAILABLE, std::string("KeywordIndexEngine::") + operation,
                                   missing));
}

// ---- Construction and destruction ----------------------------------------------------------

KeywordIndexEngine::KeywordIndexEngine(const KeywordIndexEngineConfig& config, const RankingEngineConfig& rankingConfig)
    : m_Config(new KeywordIndexEngineInternalConfig(config)), m_RankingConfig(rankingConfig),
      m_SliceLanguage(config.GetStemmingType()), m_SliceStopWords(config.GetStopWords()),
      m_PageDocuments(std::make_unique<SlicePageDocuments>()),
      m_CommonSentences(std::make_unique<SliceCommonSentences>())
{
    m_PinnedResults = new FixedResults(static_cast<std::int32_t>(config.GetStemmingType()), m_Documents);
    CreateIndexPath();
}

KeywordIndexEngine::~KeywordIndexEngine()
{
    try {
        Stop(false);
    } catch (...) {
        // A destructor cannot report: the members below are released
        // whatever Stop managed.
    }
    m_Log = nullptr;
}

void KeywordIndexEngine::CreateIndexPath() const
{
    std::string folder;
    {
        Detail::SliceConfigReadLock lock(*m_Config);
        folder = m_Config->GetIndexFilesPathAsString();
    }
    VorskFile::PathT<char> path(folder);
    if (!path.IsDirectory())
        path.CreateDir();
}

void KeywordIndexEngine::Initialize(Vorsk::LogCallInterface* log)
{
    m_Log = log;
}

// ---- Lifecycle -------------------------------------------------------------------------------

// Start, DeleteIndex, CheckForRecovery and the information file:
// KeywordIndexEngineLifecycle.cpp; the reader thread:
// KeywordIndexEngineReader.cpp.

void KeywordIndexEngine::Stop(bool interruptReader)
{
    m_ReaderPauseRequest = false;
    m_ReaderStopRequest = true;
    m_Stopping = true;
    m_InterruptReader = interruptReader;
    m_ReaderWakeEvent.Set();
    m_ReaderIdleEvent.Set();
    // The last reference to the reader waits for its thread to end, so no
    // transaction is being applied past this point.
    m_ReaderThread = Vorsk::RefCount<VorskThread::Thread>();

    // Running loads and queries finish first; a store one of them still
    // holds lives on until it lets go.
    m_StateLock.WriteLock();
    m_Ranking = Vorsk::RefCount<RankingEngine>();
    m_TransactionWriter.Reset();
    m_TermLexicon.Reset();
    m_DocIdIndex.Reset();
    m_Collections.Reset();
    m_SmallTerms.Reset();
    m_Security.Reset();
    m_Postings.Reset();
    m_Documents.Reset();
    m_WordCorrector.Reset();
    m_WildcardLexicon.Reset();
    m_StateLock.WriteUnlock();
}

// ---- Statistics and compaction ---------------------------------------------------------------------------

// GetStatistics, GetPendingTransactions, GetHostName, GetDiskSpaceUsed and
// GetIndexFilesPath: KeywordIndexEngineStatistics.cpp.

// Shrink, ApplyShrink, CancelShrink, DeleteShrink and
// HasEnoughFreeSpaceToShrink: KeywordIndexEngineShrink.cpp.

// ---- Settings, fields and pinned results ----------------------------------------------------------------

void KeywordIndexEngine::GetAvailableFieldsList(std::vector<CustomField>& fields)
{
    // The fields the system offers; the slice's lexicon is not consulted.
    CustomField::GetAvailableCustomFieldsList(fields);
}

// ---- Accessors ------------------------------------------------------------------------------------------

std::uint32_t KeywordIndexEngine::GetCurrentDocumentID() const
{
    const Vorsk::SmartPtr<FileDocIdIndexId> index = m_DocIdIndex;
    if (!index)
        throw KIEIndexNotStarted(std::u16string());
    return index->GetCurrentDocId();
}

std::uint32_t KeywordIndexEngine::GetNumberOfDocuments() const
{
    const Vorsk::SmartPtr<FileIndexedDocuments> documents = m_Documents;
    if (!documents)
        throw KIEIndexNotStarted(std::u16string());
    return documents->GetNumberOfDocuments();
}

} // namespace Tolvan
