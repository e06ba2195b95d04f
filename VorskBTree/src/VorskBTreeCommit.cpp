// Commit, rollback and recovery.
//
// The committed state (the header's committed fields, the offset table,
// the index entries below CommittedNextPageNumber and the pages they name)
// is never written by a transaction. A commit switches it over in two
// phases, each ordered so that a power cut at any instant leaves either
// the old or the new state:
//
//   PreCommit  writes the committed block (every page with a new location,
//              then every freed page), synchronises the whole file, and
//              only then sets CommitPrepared and flushes the header.
//   Commit     sets CommitApplying (flushed); then, under that mark,
//              clears CommitPrepared, writes the block's locations into the
//              index entries and the committed header fields, and
//              synchronises them with one flush of the file; clears
//              CommitApplying (flushed), and last the block's offset, which
//              nothing reads once both flags are clear: it reaches the disk
//              with the next flush of the header.
//
// Three device flushes for the second phase, two for the first. What the
// second phase writes between its first and its last flush needs no order
// of its own: while CommitApplying is on the disk, any mix of old and new
// index entries, committed fields and prepared mark opens as "apply the
// block again", and the block and the pending fields it reads have been
// durable since the first phase. Only the marks need their own flushes:
// CommitApplying before the first index entry may reach the disk (the
// system may write a dirty page back at any time), and its clearing after
// everything it protects.
//
// Loading a file whose CommitApplying is set applies the block again
// (setting entries is idempotent, and the prepared mark is cleared with
// them), then clears CommitApplying, flushed; one whose CommitPrepared
// alone is set keeps the prepared commit for the owner to commit or roll
// back.
//
// The committed block and the prepared pages stay reserved from PreCommit
// until Commit or Rollback, also when a load finds a prepared commit, and
// every change is refused in between: nothing can overwrite what the
// block names before Commit has read it.

#include <VorskBTree/VorskBTree.h>

#include <VorskBTree/VorskBTreeExceptions.h>

#include "VorskBTreeCrashPoints.h"
#include "VorskBTreeErrors.h"
#include "VorskBTreeUnaligned.h"
#include "VorskBTreeGranules.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <limits>
#include <map>
#include <unordered_set>

namespace VorskBTree {

namespace Testing {

namespace {
std::atomic<CrashPointHook> g_CrashPointHook{nullptr};
} // namespace

void SetCrashPointHook(CrashPointHook hook) noexcept
{
    g_CrashPointHook.store(hook, std::memory_order_relaxed);
}

void ReachCrashPoint(CrashPoint point) noexcept
{
    if (const CrashPointHook hook = g_CrashPointHook.load(std::memory_order_relaxed))
        hook(point);
}

} // namespace Testing

namespace {

using Testing::CrashPoint;
using Testing::ReachCrashPoint;

constexpr std::uint32_t ENTRY_SIZE = 16;

using Unaligned::Load32;
using Unaligned::Load64;
using Unaligned::Store32;
using Unaligned::Store64;

} // namespace

// ---- First phase -------------------------------------------------------------------

void BTree::PreCommit()
{
    if (m_ReadOnly)
        return;
    if (m_CommitStage == CommitStage::APPLYING)
        throw BTreeException(VORSK_BTREE_MESSAGE(BTreeMessages::COMMIT_IN_PROGRESS, m_FileName));
    if (m_CommitStage == CommitStage::PREPARED) {
        // The header's pending fields are about to be rewritten: the old
        // prepared mark must be off the disk before, or a crash could pair
        // it with the new fields. Then the old block (and the pages of a
        // prepared commit found when loading) are free again.
        Header()->CommitPrepared = 0;
        FlushHeader(HEADER_FIXED_SIZE);
        m_CommitStage = CommitStage::NONE;
        ReleasePreparedReservations(false);
        ReachCrashPoint(CrashPoint::PRE_COMMIT_CLEARED);
    }
    CreateCommittedBlock();
}

void BTree::CreateCommittedBlock()
{
    BTreeInfo* header = Header();
    header->PendingRecordCount = m_RecordCount;
    header->PendingRootPage = m_RootPage;
    header->PendingNextPageNumber = m_NextPageNumber;
    ReachCrashPoint(CrashPoint::PRE_COMMIT_1);

    // L = 4 + 16n must fit the length word, and the block one view.
    const std::uint64_t entries = m_PendingPageOffsets.size() + m_FreedPages.size();
    if (entries > (std::numeric_limits<std::uint32_t>::max() - 2 * G) / ENTRY_SIZE)
        throw BTreeException(VORSK_BTREE_MESSAGE(BTreeMessages::FILE_SIZE_LIMIT, m_FileName));
    const auto length = static_cast<std::uint32_t>(4 + ENTRY_SIZE * entries);
    ReachCrashPoint(CrashPoint::PRE_COMMIT_2);

    // A region one granule longer than the block, whose first granule goes
    // back: the block then starts at the first granule boundary strictly
    // above the region's start and holds L in the fewest granules.
    const std::uint64_t regionSize = length / G * G + 2 * G;
    const std::uint64_t region = TakeRegion(regionSize);
    ReachCrashPoint(CrashPoint::PRE_COMMIT_3);
    const std::uint64_t block = region + G;
    const std::uint64_t blockSize = regionSize - G;
    m_FreeRegions.Free(G, region);
    m_CommittedBlockOffset = block;
    m_CommittedBlockSize = blockSize;
    ReachCrashPoint(CrashPoint::PRE_COMMIT_4);

    try {
        // Views left there (of a former committed block): GetView would
        // hand back a one-granule view whatever length is asked.
        for (std::uint64_t granule = block; granule < block + blockSize; granule += G)
            ReleaseFileView(granule);
        ReachCrashPoint(CrashPoint::PRE_COMMIT_5);

        auto* bytes = static_cast<std::uint8_t*>(m_File.GetView(block, static_cast<std::uint32_t>(blockSize)));
        Store32(bytes, length);
        std::uint8_t* entry = bytes + 4;
        for (const auto& [page, location] : m_PendingPageOffsets) {
            Store64(entry, page);
            Store64(entry + 8, location);
            entry += ENTRY_SIZE;
        }
        for (const std::uint64_t page : m_FreedPages) {
            Store64(entry, page);
            Store64(entry + 8, NONE);
            entry += ENTRY_SIZE;
        }
        ReachCrashPoint(CrashPoint::PRE_COMMIT_6);

        Header()->CommittedBlockOffset = block;
        ReachCrashPoint(CrashPoint::PRE_COMMIT_7);
        // The block stays reserved until Commit or Rollback (see the top of
        // this file).
        ReachCrashPoint(CrashPoint::PRE_COMMIT_8);

        // Page copies, new pages, the block and the pending header fields
        // reach the disk. The pages are written from memory first; the
        // views stay mapped, and the synchronisation of the file covers
        // every byte written. The block's own view goes; Commit maps the
        // block again.
        WritePendingPages();
        m_File.Sync();
        ReachCrashPoint(CrashPoint::PRE_COMMIT_9);
        ReleaseFileView(block);
        ReachCrashPoint(CrashPoint::PRE_COMMIT_10);
    } catch (...) {
        // Not prepared: the block is free again; the views may be gone.
        ReleaseAllViews();
        ReleaseFileView(m_CommittedBlockOffset);
        m_FreeRegions.Free(m_CommittedBlockSize, m_CommittedBlockOffset);
        m_CommittedBlockOffset = NONE;
        m_CommittedBlockSize = 0;
        throw;
    }

    // From here the commit is prepared as soon as the mark may be on the
    // disk: a failure to flush it still refuses changes, and the owner
    // commits or rolls back.
    m_CommitStage = CommitStage::PREPARED;
    Header()->CommitPrepared = 1;
    FlushHeader(HEADER_FIXED_SIZE);
    ReachCrashPoint(CrashPoint::PRE_COMMIT_11);
}

// ---- Second phase ------------------------------------------------------------------

void BTree::Commit()
{
    CheckWritable();
    if (m_CommitStage == CommitStage::APPLYING) {
        // An earlier Commit failed half-way: loading the file finishes it.
        Rollback();
        return;
    }
    if (m_CommitStage != CommitStage::PREPARED)
        return;

    BTreeInfo* header = Header();
    header->CommitApplying = 1;
    try {
        FlushHeader(HEADER_FIXED_SIZE);
    } catch (...) {
        header->CommitApplying = 0; // still prepared
        throw;
    }
    m_CommitStage = CommitStage::APPLYING;
    ReachCrashPoint(CrashPoint::COMMIT_1);

    // Reaches the disk with the index entries (see the top of this file).
    header->CommitPrepared = 0;
    ReachCrashPoint(CrashPoint::COMMIT_2);

    // The index entries and the header are on the disk when it returns.
    ApplyCommittedBlock(*Header(), true);
    ReachCrashPoint(CrashPoint::COMMIT_3);

    header = Header();
    header->CommitApplying = 0;
    FlushHeader(HEADER_FIXED_SIZE);
    m_CommitStage = CommitStage::NONE;
    ReachCrashPoint(CrashPoint::COMMIT_4);

    // Nothing reads the block any more; its pages are the committed tree.
    ReleasePreparedReservations(true);
    header->CommittedBlockOffset = NONE;
    ReachCrashPoint(CrashPoint::COMMIT_5);

    // The new state is on the device: in a file past the sparse limit,
    // whatever is free now (the pages the commit replaced, the committed
    // block, room grown ahead) gives its blocks back to the volume, and a
    // free region is backed again when it is taken. A large tree changed by
    // many commits so holds about its live pages on disk, not every old
    // copy of them. A small file keeps the blocks of its free regions (at
    // most SPARSE_LIMIT bytes): the next commits' pages take those regions
    // again, and giving their blocks back and backing them anew at every
    // commit costs the device several times what writing them does.
    if (m_File.Size() > VorskFile::MemoryMapFile::SPARSE_LIMIT)
        for (const auto& [offset, size] : m_FreeRegions.ByOffset())
            m_File.Release(offset, size);
    // So do the free middles of the pages just committed, where their
    // regions were backed whole (a file past the sparse limit): nothing
    // writes there before the page is copied elsewhere and its region
    // freed, and a region taken again is backed again.
    if (m_File.Size() > VorskFile::MemoryMapFile::SPARSE_LIMIT)
        for (const auto& [offset, size] : m_WrittenPageGaps)
            m_File.Release(offset, size);
    m_WrittenPageGaps.clear();
}

const std::uint8_t* BTree::MapCommittedBlock(std::uint64_t offset, std::uint64_t& span) const
{
    if (offset < G)
        ThrowInvalidFile();
    // An offset off the granules or past the file is the mapping's error.
    ReleaseFileView(offset);
    const auto* first = static_cast<const std::uint8_t*>(m_File.GetView(offset, 0));
    const std::uint32_t length = Load32(first);
    if (length < 4 || (length - 4) % ENTRY_SIZE != 0)
        ThrowInvalidFile();
    span = (std::uint64_t(length) + 3) / G * G + G;
    if (span == G)
        return first;
    if (span > std::numeric_limits<std::uint32_t>::max())
        ThrowInvalidFile();
    ReleaseFileView(offset);
    for (std::uint64_t granule = offset; granule < offset + span; granule += G)
        ReleaseFileView(granule);
    return static_cast<const std::uint8_t*>(m_File.GetView(offset, static_cast<std::uint32_t>(span)));
}

void BTree::ApplyCommittedBlock(BTreeInfo& header, bool releaseOldLocations)
{
    const std::uint64_t offset = header.CommittedBlockOffset;
    std::uint64_t span = 0;
    const std::uint8_t* bytes = MapCommittedBlock(offset, span);
    const std::uint32_t count = (Load32(bytes) - 4) / ENTRY_SIZE;

    // Every entry is checked before anything is written; a page number
    // listed twice takes its first entry.
    const std::uint64_t capacity = std::uint64_t(m_IndexBlockOffsets.size()) * m_EntriesPerIndexBlock;
    const std::uint64_t fileSize = m_File.Size();
    std::map<std::uint64_t, std::uint64_t> entries;
    for (std::uint32_t k = 0; k < count; ++k) {
        const std::uint8_t* entry = bytes + 4 + std::uint64_t(ENTRY_SIZE) * k;
        const std::uint64_t page = Load64(entry);
        const std::uint64_t location = Load64(entry + 8);
        if (page >= capacity ||
            (location != NONE && (location % G != 0 || location < G || location >= fileSize)))
            ThrowInvalidFile();
        entries.emplace(page, location);
    }
    ReleaseFileView(offset);
    if (header.PendingNextPageNumber > capacity || header.PendingRootPage >= header.PendingNextPageNumber)
        ThrowInvalidFile();

    std::unordered_set<std::uint64_t> listed(m_FreePageNumbers.begin(), m_FreePageNumbers.end());
    std::unordered_set<std::uint64_t> placed;
    std::unordered_set<std::uint64_t> freed;
    std::vector<std::uint64_t> appended;
    for (const auto& [page, location] : entries) {
        std::uint64_t* indexEntry = GetStablePageOffset(page);
        if (releaseOldLocations && *indexEntry != NONE)
            m_FreeRegions.Free(m_PageSize, *indexEntry);
        *indexEntry = location;
        if (location == NONE) {
            freed.insert(page);
            if (page < header.PendingNextPageNumber && listed.insert(page).second)
                appended.push_back(page);
        } else {
            m_PendingPageOffsets.erase(page);
            RetirePendingPage(page);
            placed.insert(page);
        }
        ReachCrashPoint(CrashPoint::APPLY_ENTRY);
    }

    // The free page numbers: those that got a page go, the freed ones come
    // in ascending order (new pages take the last one first).
    Vorsk::FastVector<std::uint64_t> numbers;
    for (const std::uint64_t number : m_FreePageNumbers) {
        if (!placed.contains(number))
            numbers.push_back(number);
    }
    for (const std::uint64_t number : appended)
        numbers.push_back(number);
    m_FreePageNumbers = numbers;
    Vorsk::FastVector<std::uint64_t> remaining;
    for (const std::uint64_t number : m_FreedPages) {
        if (!freed.contains(number))
            remaining.push_back(number);
    }
    m_FreedPages = remaining;

    // The entries and the committed fields reach the disk in any order
    // and together, under the applying mark: one flush of the file.
    ReachCrashPoint(CrashPoint::APPLY_INDEX_WRITTEN);
    header.CommittedRecordCount = header.PendingRecordCount;
    header.CommittedRootPage = header.PendingRootPage;
    header.CommittedNextPageNumber = header.PendingNextPageNumber;
    header.CommitPrepared = 0;
    m_File.Sync();
    ReachCrashPoint(CrashPoint::APPLY_HEADER);

    if (m_NextPageNumber > header.CommittedNextPageNumber) {
        Vorsk::FastVector<std::uint64_t> kept;
        for (const std::uint64_t number : m_FreePageNumbers) {
            if (number < header.CommittedNextPageNumber || number > m_NextPageNumber)
                kept.push_back(number);
        }
        m_FreePageNumbers = kept;
    }
    m_RecordCount = header.CommittedRecordCount;
    m_RootPage = header.CommittedRootPage;
    m_NextPageNumber = header.CommittedNextPageNumber;
}

void BTree::ReleasePreparedReservations(bool committed)
{
    if (m_CommittedBlockOffset != NONE) {
        m_FreeRegions.Free(m_CommittedBlockSize, m_CommittedBlockOffset);
        m_CommittedBlockOffset = NONE;
        m_CommittedBlockSize = 0;
    }
    // Committed, the locations are the pages of the tree; dropped, they are
    // free space.
    if (!committed) {
        for (const std::uint64_t location : m_PreparedLocations)
            m_FreeRegions.Free(m_PageSize, location);
    }
    m_PreparedLocations.clear();
}

// ---- Rollback ------------------------------------------------------------------------

void BTree::Rollback()
{
    if (m_ReadOnly)
        return;
    // A commit that stopped while it was being applied is finished by the
    // load below: its flags and block stay as they are. Otherwise the
    // prepared mark (and an applying mark that a failed flush may have left
    // behind) is cleared on the disk before anything is reloaded.
    if (m_HeaderLoaded && m_File.IsOpen() && m_CommitStage != CommitStage::APPLYING) {
        BTreeInfo* header = Header();
        header->CommitApplying = 0;
        header->CommitPrepared = 0;
        FlushHeader(HEADER_FIXED_SIZE);
        ReachCrashPoint(CrashPoint::ROLLBACK_1);
        header->CommittedBlockOffset = NONE;
        FlushHeader(HEADER_FIXED_SIZE);
        ReachCrashPoint(CrashPoint::ROLLBACK_2);
    }
    // The file stays open: its lock is never let go (a process started
    // meanwhile may hold a copy of the descriptor, whose lock would refuse
    // a new open).
    ReleaseAllViews();
    Load();
}

// ---- Loading ---------------------------------------------------------------------------

void BTree::LoadPageInfoCommittedBlock(const BTreeInfo& header)
{
    const std::uint64_t offset = header.CommittedBlockOffset;
    if (offset == NONE)
        ThrowInvalidFile();
    std::uint64_t span = 0;
    const std::uint8_t* bytes = MapCommittedBlock(offset, span);
    const std::uint32_t count = (Load32(bytes) - 4) / ENTRY_SIZE;

    // The block and the pages it places are not free: nothing may be put
    // there before the commit is applied or dropped. A location that is
    // not free (listed twice, or past the file) stops the load.
    m_FreeRegions.Reserve(span, offset);
    m_CommittedBlockOffset = offset;
    m_CommittedBlockSize = span;
    std::unordered_set<std::uint64_t> seen;
    for (std::uint32_t k = 0; k < count; ++k) {
        const std::uint8_t* entry = bytes + 4 + std::uint64_t(ENTRY_SIZE) * k;
        const std::uint64_t page = Load64(entry);
        const std::uint64_t location = Load64(entry + 8);
        if (!seen.insert(page).second || location == NONE)
            continue;
        if (location % G != 0)
            ThrowInvalidFile();
        m_FreeRegions.Reserve(m_PageSize, location);
        m_PreparedLocations.push_back(location);
    }
    ReleaseFileView(offset);
}

void BTree::Load()
{
    if (LoadFile())
        return;
    // A read-only tree found a commit to finish, which takes writing: the
    // file is opened for writing for that time only.
    m_ReadOnly = false;
    try {
        LoadFile();
    } catch (...) {
        m_ReadOnly = true;
        ReleaseAllViews();
        m_File.Close();
        throw;
    }
    m_ReadOnly = true;
    ReleaseAllViews();
    LoadFile();
}

bool BTree::LoadFile()
{
    Init();
    // A file held is opened again in the wanted access without letting its
    // lock go (a process started meanwhile may hold a copy of the
    // descriptor, whose lock would refuse a new open).
    using VorskFile::MemoryMapFile;
    m_File.Reopen(m_ReadOnly ? MemoryMapFile::MODE_READ : MemoryMapFile::MODE_READ_WRITE);
    const std::uint64_t size = m_File.Size();
    if (size % G != 0)
        ThrowInvalidFile();
    m_FreeRegions.Free(size, 0);

    BTreeInfo* header = Header();
    if (header->Version != FORMAT_VERSION)
        throw BTreeInvalidVersionException(VORSK_BTREE_MESSAGE(BTreeMessages::INVALID_FILE, m_FileName));
    if (header->PageSize != m_PageSize)
        throw BTreeInvalidPageSizeException(VORSK_BTREE_MESSAGE(BTreeMessages::INVALID_FILE, m_FileName));
    // Bounds of what is read next: the offset table must fit in granule 0.
    const std::uint32_t blocks = header->IndexBlockCount;
    if (blocks == 0 || blocks > MAX_INDEX_BLOCKS)
        ThrowInvalidFile();

    // Reserving a block that is not free (listed twice, or past the end of
    // the file) throws EmptyListInvalidBlock: the tree does not open.
    m_FreeRegions.Reserve(G, 0);
    for (std::uint32_t k = 0; k < blocks; ++k) {
        const std::uint64_t offset = header->IndexBlockOffsets()[k];
        if (offset % G != 0)
            ThrowInvalidFile();
        m_IndexBlockOffsets.push_back(offset);
        m_FreeRegions.Reserve(G, offset);
    }

    const bool finish = header->CommitApplying != 0;
    if (finish) {
        if (m_ReadOnly) {
            // Load opens the file held for writing for the recovery.
            ReleaseAllViews();
            return false;
        }
        // The last run stopped inside Commit: apply the block again; the
        // old locations are not reserved yet, so none is released.
        m_CommitStage = CommitStage::APPLYING;
        ApplyCommittedBlock(*header, false);
    }

    // The committed page numbers must lie in the index blocks.
    header = Header();
    if (header->CommittedNextPageNumber == 0 ||
        header->CommittedNextPageNumber > std::uint64_t(blocks) * m_EntriesPerIndexBlock ||
        header->CommittedRootPage >= header->CommittedNextPageNumber)
        ThrowInvalidFile();
    m_RecordCount = header->CommittedRecordCount;
    m_RootPage = header->CommittedRootPage;
    m_NextPageNumber = header->CommittedNextPageNumber;
    LoadPageIndexBlock(*header);
    m_HeaderLoaded = true;

    if (finish) {
        ReachCrashPoint(CrashPoint::RECOVERY_APPLIED);
        // The prepared mark went to the disk with the entries, before the
        // applying mark goes: while that stays, a crash still means "apply
        // again"; the other order could leave a mark "prepared, not
        // applied" on a block already applied.
        ReachCrashPoint(CrashPoint::RECOVERY_1);
        header = Header();
        header->CommitApplying = 0;
        FlushHeader(HEADER_FIXED_SIZE);
        m_CommitStage = CommitStage::NONE;
        ReachCrashPoint(CrashPoint::RECOVERY_2);
        header->CommittedBlockOffset = NONE;
        FlushHeader(HEADER_FIXED_SIZE);
        ReachCrashPoint(CrashPoint::RECOVERY_3);
    } else if (header->CommitPrepared != 0) {
        // The last run stopped between the two phases: the committed tree
        // is read, and the prepared commit waits for Commit or Rollback.
        LoadPageInfoCommittedBlock(*header);
        m_CommitStage = CommitStage::PREPARED;
    }
    return true;
}

} // namespace VorskBTree
