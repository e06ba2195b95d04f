// Changes to a running slice's settings and in-memory tables, and its
// answers about custom fields: the slice settings, the ranking settings
// and their per-source entries, the field aliases, the field types and the
// rankable and stemmable questions.
//
// Every change that alters what a query would rank empties the query
// cache first (under the cache's own lock), then changes the ranking
// engine under StateLock held for writing, which waits for the running
// queries, and empties the cache again once the change is made, so that no
// answer ranked with the old settings stays; the two locks are never held
// together. The ranking settings
// given last also become the slice's own copy, so a restart (stop and
// start, compaction) ranks with them; the per-source entries are runtime
// state that the caller enters again after a restart.

#include <KeywordIndexEngine/KeywordIndexEngine.h>

#include "OperationFailures.h"
#include "files/SliceConfigReadLock.h"
#include "SlicePageDocuments.h"

#include <KeywordIndexEngine/FileDocIdIndexId.h>
#include <KeywordIndexEngine/FileTransactionsWriter.h>
#include <KeywordIndexEngine/FixedResults.h>
#include <KeywordIndexEngine/KIEException.h>
#include <KeywordIndexEngine/KeywordIndexEngineLexicon.h>
#include <KeywordIndexEngine/RankingEngine.h>

#include <Platform/Utf8.h>

#include <Tolvan/CustomFieldValue.h>

#include <VorskMem/VorskCriticalSection.h>
#include <VorskThread/VorskThread.h>

namespace Tolvan {

// ---- The query cache ---------------------------------------------------------------------------

void KeywordIndexEngine::ClearQueryCache()
{
    m_QueryCache.Clear();
    m_PageDocuments->Clear();
}

template <class Change>
void KeywordIndexEngine::ChangeRanking(Change&& change)
{
    ClearQueryCache();
    {
        const VorskThread::WriteLockScope lock(m_StateLock);
        // Stop may have released the engine while the cache was emptied.
        if (!m_Ranking)
            throw KIEIndexNotStarted(std::u16string());
        change(m_Ranking->GetConfig());
    }
    // A query that began between the first emptying and the change ranked
    // with the old settings: its answer goes too.
    ClearQueryCache();
}

// ---- The slice settings ---------------------------------------------------------------------------

void KeywordIndexEngine::SetKeywordIndexEngineConfig(const KeywordIndexEngineConfig& config)
{
    OperationFailures::Logged(m_Log, u" : KeywordIndexEngine::SetKeywordIndexEngineConfig", [&] {
        CheckState(CHECK_WRITABLE);
        // A copy validates (a required value of zero is refused) before the
        // slice's settings are touched.
        const KeywordIndexEngineConfig checked(config);
        KeywordIndexEngineInternalConfig& current = *m_Config;
        current.WriteLock();
        struct Unlock {
            KeywordIndexEngineInternalConfig& config;
            ~Unlock() { config.WriteUnlock(); }
        } unlock{current};

        if (checked.GetPhysicalID() != current.GetPhysicalID())
            throw KIEInvalidPhysicalIndexID(KIE_MESSAGE(KIEMessages::PHYSICAL_INDEX_CANNOT_CHANGE));
        if (checked.GetMirrorID() != current.GetMirrorID())
            throw KIEInvalidMirrorID(KIE_MESSAGE(KIEMessages::MIRROR_CANNOT_CHANGE));
        if (checked.GetSliceID() != current.GetSliceID())
            throw KIEInvalidSliceID(KIE_MESSAGE(KIEMessages::SLICE_CANNOT_CHANGE));
        if (IsStarted() && !current.ValidRunningModifications(checked))
            throw KIEInvalidConfiguration(KIE_MESSAGE(KIEMessages::CANNOT_CHANGE_WHILE_RUNNING));

        if (m_ReaderThread && checked.GetIndexingPriority() != current.GetIndexingPriority()) {
            try {
                m_ReaderThread->Priority(checked.GetIndexingPriority());
            } catch (...) {
                // As at start: a priority the system refuses (a raise
                // without the right to it) leaves the reader where it is;
                // the setting is still taken.
            }
        }
        current = checked;
    });
}

VorskThread::ThreadPriority::Priority KeywordIndexEngine::GetReaderPriority() const
{
    const Vorsk::RefCount<VorskThread::Thread> reader = m_ReaderThread;
    return reader ? reader->Priority() : VorskThread::ThreadPriority::NORMAL;
}

// ---- The ranking settings ---------------------------------------------------------------------------

void KeywordIndexEngine::SetRankingEngineConfig(const RankingEngineConfig& config)
{
    OperationFailures::Logged(m_Log, u" : KeywordIndexEngine::SetRankingEngineConfig", [&] {
        CheckState(CHECK_STARTED | CHECK_WRITABLE);
        ChangeRanking([&](RankingEngineConfig& ranking) {
            ranking = config;
            m_RankingConfig = config;
        });
    });
}

void KeywordIndexEngine::ListRankingEngineConfigSourceInfo(SourceInfoMap& sources) const
{
    OperationFailures::Logged(m_Log, u" : KeywordIndexEngine::ListRankingEngineConfigSourceInfo", [&] {
        CheckState(CHECK_STARTED);
        const VorskThread::ReadLockScope lock(m_StateLock);
        if (!m_Ranking)
            throw KIEIndexNotStarted(std::u16string());
        sources = m_Ranking->GetConfig().GetSourceInfoMap();
    });
}

void KeywordIndexEngine::AddRankingEngineConfigSourceInfo(std::uint16_t collectionID, std::uint16_t sourceID,
                                                          const RankingEngineConfigSourceInfo& info)
{
    // A read-only slice takes it too: the entries are runtime state.
    OperationFailures::Logged(m_Log, u" : KeywordIndexEngine::AddRankingEngineConfigSourceInfo", [&] {
        CheckState(CHECK_STARTED);
        ChangeRanking([&](RankingEngineConfig& ranking) {
            ranking.AddRankingEngineConfigSourceInfo(collectionID, sourceID, info);
        });
    });
}

void KeywordIndexEngine::RemoveRankingEngineConfigSourceInfo(std::uint16_t collectionID, std::uint16_t sourceID)
{
    OperationFailures::Logged(m_Log, u" : KeywordIndexEngine::RemoveRankingEngineConfigSourceInfo", [&] {
        CheckState(CHECK_STARTED | CHECK_WRITABLE);
        ChangeRanking([&](RankingEngineConfig& ranking) {
            ranking.RemoveRankingEngineConfigSourceInfo(collectionID, sourceID);
        });
    });
}

void KeywordIndexEngine::UpdateRankingEngineConfigSourceInfo(std::uint16_t collectionID, std::uint16_t sourceID,
                                                             const RankingEngineConfigSourceInfo& info)
{
    OperationFailures::Logged(m_Log, u" : KeywordIndexEngine::UpdateRankingEngineConfigSourceInfo", [&] {
        CheckState(CHECK_STARTED | CHECK_WRITABLE);
        ChangeRanking([&](RankingEngineConfig& ranking) {
            ranking.UpdateRankingEngineConfigSourceInfo(collectionID, sourceID, info);
        });
    });
}

// ---- Document ranks and pinned results --------------------------------------------------------------

void KeywordIndexEngine::UpdateDocumentsRank(const Vorsk::FastVector<RankChange>& ranks)
{
    OperationFailures::Logged(m_Log, u" : KeywordIndexEngine::UpdateDocumentsRank", [&] {
        CheckState(CHECK_STARTED | CHECK_WRITABLE);
        // The ranks reach the stores when the transaction is applied, and
        // the reader empties the cache again then.
        ClearQueryCache();
        const VorskThread::CriticalSectionLock lock(m_WriterLock);
        GetTransactionWriter()->UpdateDocumentsRank(ranks);
    });
}

void KeywordIndexEngine::AddFixedResult(const std::u16string& query, const std::u16string& address,
                                        std::uint16_t keyValue, std::uint32_t documentID, std::uint16_t collectionID,
                                        std::uint16_t sourceID)
{
    ClearQueryCache();
    // A document the slice does not hold (yet), or a stopped slice: the
    // pin waits for the document to be indexed.
    std::uint32_t sliceID = FixedResults::NO_DOCUMENT_ID;
    if (documentID != 0xFFFFFFFF) {
        const VorskThread::ReadLockScope state(m_StateLock);
        if (m_DocIdIndex) {
            const std::uint32_t found = m_DocIdIndex->GetDocId(documentID);
            if (found != FileDocIdIndexId::NO_DOCUMENT)
                sliceID = found;
        }
    }
    m_PinnedResults->AddFixedResult(query, address, keyValue, sliceID, collectionID, sourceID);
    ClearQueryCache();
}

void KeywordIndexEngine::ClearFixedResults()
{
    ClearQueryCache();
    m_PinnedResults->Clear();
    ClearQueryCache();
}

// ---- Field aliases and field questions ----------------------------------------------------------------

// A cached answer was found through the aliases it was asked with: the
// cache is emptied before and after each change of them, as for the
// pinned results.
void KeywordIndexEngine::ClearFieldAliases()
{
    OperationFailures::Logged(m_Log, u" : KeywordIndexEngine::ClearCustomFieldAliases", [&] {
        CheckState(CHECK_STARTED);
        ClearQueryCache();
        m_TermLexicon->ClearCustomFieldAliases();
        ClearQueryCache();
    });
}

void KeywordIndexEngine::AddFieldAlias(const std::u16string& alias, const std::u16string& field)
{
    OperationFailures::Logged(m_Log, u" : KeywordIndexEngine::AddCustomFieldAlias", [&] {
        CheckState(CHECK_STARTED);
        ClearQueryCache();
        // The lexicon puts the "@" before both names.
        m_TermLexicon->AddCustomFieldAlias(Platform::NarrowToUtf8(alias), Platform::NarrowToUtf8(field));
        ClearQueryCache();
    });
}

std::uint8_t KeywordIndexEngine::GetCustomFieldType(const std::string& field) const
{
    // The lexicon resolves an alias to its field first.
    return OperationFailures::Logged(m_Log, u" : KeywordIndexEngine::GetCustomFieldType", [&] {
        CheckState(CHECK_STARTED);
        return m_TermLexicon->GetCustomFieldType(field);
    });
}

bool KeywordIndexEngine::IsCustomFieldIgnored(
    const std::string& field, const std::set<std::string>& (KeywordIndexEngineConfig::*ignored)() const) const
{
    const Detail::SliceConfigReadLock lock(*m_Config);
    const std::set<std::string>& fields = ((*m_Config).*ignored)();
    if (fields.count(field) != 0)
        return true;
    // A stopped slice has no lexicon and so no alias.
    const Vorsk::SmartPtr<Lexicon> lexicon = m_TermLexicon;
    std::string target;
    return lexicon && lexicon->GetFieldForAlias(field, target) && fields.count(target) != 0;
}

bool KeywordIndexEngine::IsCustomFieldRankable(const std::string& field) const
{
    return !IsCustomFieldIgnored(field, &KeywordIndexEngineConfig::GetRankingIgnoredField);
}

bool KeywordIndexEngine::IsCustomFieldStemmable(const std::string& field) const
{
    return !IsCustomFieldIgnored(field, &KeywordIndexEngineConfig::GetStemmingIgnoredField);
}

} // namespace Tolvan
