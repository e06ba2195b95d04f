// Compaction of the URI store: a copy with dense ids and packed blocks.

#include "KIECFileURIRecordTree.h"

#include <KeywordIndexEngine/KIETransaction.h>
#include <KeywordIndexEngine/KeywordIndexEngineContainerConfig.h>

#include <VorskCore/VorskLogCallInterface.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace Tolvan {

namespace {

// Records between two intermediate commits of the copied tree, and the
// bytes of blocks gathered before they are written.
constexpr std::uint32_t SHRINK_COMMIT_INTERVAL = 50000;
constexpr std::size_t SHRINK_OUTPUT_BUFFER = 2097152;
// The live ".info" is read through a window of this many bytes: records
// in key order find their blocks mostly one after the other.
constexpr std::uint32_t SHRINK_READ_WINDOW = 1048576;

void RaiseShrinkProgress(const Vorsk::SmartPtr<Vorsk::LogEntryCallInterface>& log)
{
    if (log)
        log->SetProgress(log->GetProgress() + 0.01);
}

} // namespace

std::uint32_t KIECFileURIDocument::ShrinkProgressStep(std::uint32_t records, double progress, double targetProgress)
{
    const double span = targetProgress - progress;
    // Without room to rise, the step covers every record: at most one rise.
    const double step = span > 0 ? 2.0 + std::floor(2.0 * records / (span * 100.0)) : 2.0 + 2.0 * records;
    if (!(step < double(std::numeric_limits<std::uint32_t>::max())))
        return std::numeric_limits<std::uint32_t>::max();
    return std::max<std::uint32_t>(1, static_cast<std::uint32_t>(step));
}

void KIECFileURIDocument::Shrink(const std::string& folder, IdPairs& pairs, const std::atomic<bool>& cancel,
                                 const Vorsk::SmartPtr<Vorsk::LogEntryCallInterface>& log, double targetProgress)
{
    CheckWritable();
    DiscardLog();

    const std::string copyBase = Detail::URIStoreBaseName(folder);
    std::uint32_t cacheSize;
    std::uint32_t growSize;
    {
        m_Config.ReadLock();
        cacheSize = m_Config.GetURICacheSize();
        growSize = m_Config.GetURIInfoGrowSize();
        m_Config.ReadUnlock();
    }

    // The copy is built afresh in key order rather than copied and
    // rewritten in place: its pages come out full, and the live tree is
    // only read.
    Detail::URIRecordTree copy(copyBase + ".uri", cacheSize, false);
    if (copy.Size() != 0)
        copy.Clear();
    Detail::URIStoreFiles copyFiles(copyBase, growSize);
    copyFiles.FreeList.Clear();
    VorskFile::LockingCFileGrowT<unsigned int>& newInfo = copyFiles.Info;
    newInfo.Open(VorskFile::CFileBase::MODE_CREATE);

    const VorskThread::CriticalSectionLock lock(m_MainLock);
    const VorskBTree::BTree::CacheOperation liveScope(*m_Tree);
    const std::uint32_t records = m_Tree->Size();
    const double progress = log ? log->GetProgress() : 0.0;
    const std::uint32_t progressStep = ShrinkProgressStep(records, progress, targetProgress);
    pairs.reserve(pairs.size() + records);

    // First pass: the ids in use, in ascending order; a record's new id is
    // the rank of its old one.
    std::vector<std::uint32_t> ids;
    ids.reserve(records);
    for (auto position = m_Tree->Begin(); !position.IsEnd() && !cancel.load(std::memory_order_relaxed);
         ++position) {
        if (!Detail::IsCounterRecord(position->first))
            ids.push_back(position->second.DocID);
    }
    std::sort(ids.begin(), ids.end());
    ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
    for (std::uint32_t rank = 0; rank < ids.size(); ++rank) {
        if (ids[rank] != rank)
            pairs.push_back(DocumentIDChange{ids[rank], rank});
    }
    const auto newIdOf = [&ids](std::uint32_t old) {
        return static_cast<std::uint32_t>(std::lower_bound(ids.begin(), ids.end(), old) - ids.begin());
    };

    // Second pass: new ids, blocks copied as they are, one after another.
    std::string output;
    std::uint32_t written = 0; // bytes of the new ".info" handed out
    std::uint32_t flushedTo = 0;
    const auto flushOutput = [&] {
        if (output.empty())
            return;
        newInfo.Seek(flushedTo, VorskFile::CFileBase::FROM_BEGIN, VorskFile::CFileBase::FORWARD);
        newInfo.Write(output.data(), 1, static_cast<std::uint32_t>(output.size()));
        flushedTo += static_cast<std::uint32_t>(output.size());
        output.clear();
    };
    VorskFile::LockingCFileGrowT<unsigned int>& liveInfo = m_Files->Info;
    // Bytes of the live ".info" from `windowStart` on. Only queries run
    // beside compaction: the blocks do not change under the window.
    std::string window;
    std::uint32_t windowStart = 0;
    const auto readBlock = [&](std::uint32_t position, std::uint32_t size, std::string& block) {
        if (position >= windowStart && std::uint64_t(position) + size <= std::uint64_t(windowStart) + window.size()) {
            block.assign(window, position - windowStart, size);
            return;
        }
        const VorskThread::CriticalSectionLock infoLock(liveInfo.GetCriticalSection());
        liveInfo.Seek(position, VorskFile::CFileBase::FROM_BEGIN, VorskFile::CFileBase::FORWARD);
        if (size <= SHRINK_READ_WINDOW) {
            window.resize(SHRINK_READ_WINDOW);
            window.resize(liveInfo.Read(window.data(), 1, SHRINK_READ_WINDOW, false));
            windowStart = position;
            if (window.size() >= size) {
                block.assign(window, 0, size);
                return;
            }
            // The file ends inside the block: the strict read says so.
            liveInfo.Seek(position, VorskFile::CFileBase::FROM_BEGIN, VorskFile::CFileBase::FORWARD);
        }
        block.resize(size);
        liveInfo.Read(block.data(), 1, size, true);
    };
    std::string block;
    std::uint32_t visited = 0;
    for (auto position = m_Tree->Begin(); !position.IsEnd() && !cancel.load(std::memory_order_relaxed);
         ++position) {
        auto [recordKey, value] = *position;
        if (Detail::IsCounterRecord(recordKey)) {
            value.DocID = static_cast<std::uint32_t>(ids.size());
        } else {
            value.DocID = newIdOf(value.DocID);
            if (value.InfoPosition != NO_POSITION) {
                block.clear();
                if (value.InfoSize != 0)
                    readBlock(value.InfoPosition, value.InfoSize, block);
                value.InfoPosition = written;
                written += value.InfoSize;
                output += block;
                if (output.size() >= SHRINK_OUTPUT_BUFFER)
                    flushOutput();
            }
        }
        copy.Insert({recordKey, value});
        if (visited != 0 && visited % SHRINK_COMMIT_INTERVAL == 0 && !cancel.load(std::memory_order_relaxed)) {
            flushOutput();
            copy.PreCommit();
            if (!cancel.load(std::memory_order_relaxed))
                copy.Commit();
        }
        if (visited != 0 && visited % progressStep == 0)
            RaiseShrinkProgress(log);
        ++visited;
    }

    if (!cancel.load(std::memory_order_relaxed)) {
        copy.PreCommit();
        RaiseShrinkProgress(log);
    }
    if (!cancel.load(std::memory_order_relaxed)) {
        copy.Commit();
        flushOutput();
        if (written != 0)
            copyFiles.FreeList.Reserve(written, 0);
        copyFiles.FreeList.Save();
        newInfo.Close();
        return;
    }
    copy.Rollback();
    copyFiles.FreeList.Load();
}

} // namespace Tolvan
