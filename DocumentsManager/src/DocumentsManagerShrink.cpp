// Compaction of the document store: packed copies of the record tree, the
// data file and the free list are built beside the live files while
// readers go on (Shrink), then swapped in (ApplyShrink) or deleted
// (CancelShrink).

#include <DocumentsManager/DocumentsManager.h>

#include "DocumentsManagerBlockReader.h"
#include "DocumentsManagerErrors.h"
#include "DocumentsManagerFiles.h"
#include "DocumentsManagerShrinkFiles.h"
#include "DocumentsManagerStages.h"
#include "DocumentsManagerTransactionLog.h"

#include <VorskCore/VorskLogCallInterface.h>
#include <VorskFile/VorskCFileBuffer.h>
#include <VorskFile/VorskCFileGrow.h>
#include <VorskFile/VorskPath.h>

#include <algorithm>
#include <limits>

namespace DocumentsManagerNS {

namespace {

// The packed data file is written through a buffer of this size.
constexpr std::uint32_t PACKED_WRITE_BUFFER = 2097152;
// Readers of the live data file get their turn every this many records.
constexpr std::uint32_t READER_TURN = 1000;
// The copied tree is committed every this many records.
constexpr std::uint32_t COPY_COMMIT_INTERVAL = 50000;
constexpr double PROGRESS_STEP = 0.05;

} // namespace

bool DocumentsManager::Shrink(const Vorsk::SmartPtr<Vorsk::LogEntryCallInterface>& progress,
                              const std::atomic<bool>& cancel)
{
    if (m_Config.GetReadOnly())
        DOCUMENTS_MANAGER_THROW(Messages::READ_ONLY);
    m_PreCommitDone = false;
    VorskThread::WriteLockScope shrink(m_ShrinkLock);
    PreCommit();
    Commit();

    const std::string treeCopy = ShrinkFiles::CopyName(m_Config, "Info");
    {
        VorskThread::CriticalSectionLock tree(m_TreeLock);
        RecordTree& records = m_Files->Tree();
        records.ReadOnly(true);
        try {
            VorskFile::PathT<char>(records.GetFileName()).Copy(treeCopy, true);
        } catch (...) {
            records.ReadOnly(false);
            throw;
        }
        records.ReadOnly(false);
    }

    RecordTree copied(treeCopy, m_Config.GetCacheSizeInBytes(), false);
    VorskFile::CFileGrowT<std::uint64_t> packed(ShrinkFiles::CopyName(m_Config, ".dat"),
                                                std::uint64_t(m_Config.GetGrowChunkInBytes()));
    packed.Open(VorskFile::CFileBase::MODE_CREATE);
    VorskFile::OCFileBufferT<std::uint64_t> output(&packed, PACKED_WRITE_BUFFER);
    DocumentStoreFiles::FreeList packedFree(ShrinkFiles::CopyName(m_Config, ".pel"),
                                            std::numeric_limits<std::uint64_t>::max(), 0);
    packedFree.Clear();

    const std::uint32_t total = copied.Size();
    const std::uint32_t progressInterval = total / 20 + 1;
    double done = 0.0;
    if (progress)
        progress->SetProgress(done);

    DocumentStoreFiles::DataFile& live = m_Files->Data();
    std::unique_ptr<std::uint8_t[]> piece(new std::uint8_t[COPY_PIECE]);
    live.Enter();
    try {
        auto at = copied.Begin();
        for (std::uint32_t i = 0; !at.IsEnd() && !cancel.load(); ++i) {
            if (i % READER_TURN == 0) {
                live.Leave();
                live.Enter();
            }
            std::pair<DocumentKey, DocumentRecord> pair = *at;
            DocumentRecord& record = pair.second;
            live.Seek(record.Offset, VorskFile::CFileBase::FROM_BEGIN, VorskFile::CFileBase::FORWARD);
            record.Offset = output.TellP();
            record.BlockSize = record.Length;
            for (std::uint32_t left = record.Length; left > 0;) {
                const std::uint32_t count = std::min(left, COPY_PIECE);
                live.Read(piece.get(), 1, count, true);
                output.Write(piece.get(), count);
                left -= count;
            }
            at = copied.Update(at, pair);
            if (i % COPY_COMMIT_INTERVAL == 0 && i != 0) {
                if (!cancel.load())
                    copied.PreCommit();
                if (!cancel.load())
                    copied.Commit();
                // A commit may move pages: find the record again.
                at = copied.Find(pair.first);
            }
            if (progress && i % progressInterval == 0 && i != 0) {
                done += PROGRESS_STEP;
                progress->SetProgress(done);
            }
            ++at;
        }
    } catch (...) {
        live.Leave();
        throw;
    }
    live.Leave();

    if (!cancel.load())
        copied.PreCommit();
    if (cancel.load()) {
        copied.Rollback();
        packedFree.Load();
    } else {
        copied.Commit();
        packedFree.Save();
        output.Flush();
        packed.Close();
        if (cancel.load()) {
            copied.Rollback();
            packedFree.Load();
        }
    }
    return true;
}

void DocumentsManager::ApplyShrink()
{
    VorskThread::WriteLockScope shrink(m_ShrinkLock);
    VorskThread::CriticalSectionLock tree(m_TreeLock);
    VorskThread::CriticalSectionLock buffer(m_BufferLock);
    VorskThread::CriticalSectionLock freeList(m_FreeListLock);
    const std::vector<std::string> copies = ShrinkFiles::List(m_Config);
    if (copies.empty() && !m_SwapPending)
        return;
    // Every other user waits on the tree lock, and Shrink cannot run: the
    // files can close.
    m_Files->Close();
    m_SwapPending = true;
    try {
        ShrinkFiles::Swap(m_Config, copies);
        m_Files->Open(true);
    } catch (...) {
        // Readable again if the files allow; changes wait for a rerun.
        try {
            if (!m_Files->IsOpen())
                m_Files->Open(false);
        } catch (...) {
        }
        throw;
    }
    m_SwapPending = false;
    m_Iterator.reset();
}

void DocumentsManager::CancelShrink()
{
    // Half swapped, the copies are the store's only data: they stay until
    // the swap is finished.
    if (m_SwapPending || ShrinkFiles::SwapPending(m_Config))
        return;
    ShrinkFiles::Delete(ShrinkFiles::List(m_Config));
}

} // namespace DocumentsManagerNS
