// The slice's figures for the container's statistics and for compaction:
// per-collection counters, the backlog of transaction files, the bytes its
// files take, the host it runs on and the folder of its files.
//
// Disk use counts what each open store reports (allocated bytes, not the
// sparse size of a mapped file), then "Index.info" and every transaction
// file ("Index-*.tr?*": committed, pre-committed, being applied or applied)
// in the index folder. A file still being written (".ttp") is not counted:
// it is not yet part of the slice. A stopped slice has no store open, so
// its disk use is "Index.info" and the transaction files alone.
//
// Both GetStatistics and GetDiskSpaceUsed hold the state lock for reading,
// so that Stop cannot release a store while they read it (Stop takes it for
// writing before it lets the stores go).

#include <KeywordIndexEngine/KeywordIndexEngine.h>

#include "files/IndexFileHelpers.h"
#include "OperationFailures.h"
#include "files/SliceConfigReadLock.h"

#include <KeywordIndexEngine/FileCollections.h>
#include <KeywordIndexEngine/FileDocIdIndexId.h>
#include <KeywordIndexEngine/FileIndexedDocuments.h>
#include <KeywordIndexEngine/FileIndexedTerms.h>
#include <KeywordIndexEngine/FileSecurity.h>
#include <KeywordIndexEngine/FileSmallTerms.h>
#include <KeywordIndexEngine/KeywordIndexEngineLexicon.h>
#include <KeywordIndexEngine/RotatedLexicon.h>
#include <KeywordIndexEngine/WordCorrectorLexicon.h>

#include <Platform/ComputerName.h>

#include <VorskFile/VorskPath.h>

#include <tuple>
#include <utility>
#include <vector>

namespace Tolvan {

namespace SliceStatisticsDetail {

// The name pattern of the transaction files in every state but the one
// being written.
constexpr const char* TRANSACTION_FILES = "Index-*.tr?*";

} // namespace SliceStatisticsDetail

void KeywordIndexEngine::GetStatistics(KeywordIndexEngineStatistics& statistics) const
{
    OperationFailures::Logged(m_Log, u" : KeywordIndexEngine::GetStatistics", [&] {
        const VorskThread::ReadLockScope state(m_StateLock);
        const std::lock_guard lock(m_StatisticsLock);
        CheckState(CHECK_STARTED);
        // Every collection of the record is zeroed, then the store's
        // counters are copied in: one the store no longer counts stays
        // with zeros. The pending counts are the writer's and the reader's.
        m_Documents->GetStatistics(m_Statistics);
        m_Statistics.SetDiskSpaceUsed(GetDiskSpaceUsed());
        const auto [physical, mirror, slice] = m_Config->ReadLocked([](const KeywordIndexEngineConfig& config) {
            return std::tuple(config.GetPhysicalID(), config.GetMirrorID(), config.GetSliceID());
        });
        statistics.SetSliceStats(physical, mirror, slice, m_Statistics);
    });
}

std::uint32_t KeywordIndexEngine::GetPendingTransactions() const
{
    return GetReaderPendingTransactions();
}

std::uint64_t KeywordIndexEngine::GetDiskSpaceUsed() const
{
    std::uint64_t total = 0;
    {
        const VorskThread::ReadLockScope state(m_StateLock);
        if (IsStarted()) {
            total += m_TermLexicon->GetDiskSpaceUsed();
            total += m_Documents->GetDiskSpaceUsed();
            total += m_Postings->GetDiskSpaceUsed();
            total += m_SmallTerms->GetDiskSpaceUsed();
            total += m_DocIdIndex->GetDiskSpaceUsed();
            total += m_Collections->GetDiskSpaceUsed();
            const auto [corrector, wildcards] = m_Config->ReadLocked([](const KeywordIndexEngineConfig& config) {
                return std::pair(config.GetEnableWordCorrectorLexicon(), config.GetEnableWildcards());
            });
            if (corrector && m_WordCorrector)
                total += m_WordCorrector->GetDiskSpaceUsed();
            if (wildcards && m_WildcardLexicon)
                total += m_WildcardLexicon->GetDiskSpaceUsed();
            if (m_Security)
                total += m_Security->GetDiskSpaceUsed();
        }
    }
    Detail::SliceConfigReadLock lock(*m_Config);
    const std::string folder = m_Config->GetIndexFilesPathAsString();
    total += Detail::FileSizeIfAny(folder + "/Index.info");
    std::vector<VorskFile::PathT<char>> transactions;
    VorskFile::PathT<char>(folder).GetFileList(transactions, SliceStatisticsDetail::TRANSACTION_FILES);
    for (const VorskFile::PathT<char>& file : transactions)
        if (file.IsFile())
            total += file.Size();
    return total;
}

std::u16string KeywordIndexEngine::GetHostName() const
{
    return Platform::ComputerName();
}

std::u16string KeywordIndexEngine::GetIndexFilesPath() const
{
    return m_Config->ReadLocked([](const KeywordIndexEngineConfig& config) { return config.GetIndexFilesPath(); });
}

} // namespace Tolvan
