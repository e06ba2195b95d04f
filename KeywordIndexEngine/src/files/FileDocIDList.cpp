/*
 * Stores numbered lists of document ids: an index file of fixed-size records, a data file of
 * blocks, a free list for the blocks and a journal. A change runs through BeginTransaction,
 * AddInfo once per list, PreCommit and Commit; the index and data files are written only when
 * Commit replays the journal, so Rollback merely drops it. Readers go through a cache of decoded
 * sets, which Commit invalidates list by list. Where locks nest, the order is list, index file,
 * then data file. Shrink builds a renumbered copy of the store in another folder by the same
 * transaction steps.
 */
#include <KeywordIndexEngine/FileDocIDList.h>

#include "DocumentSetBlocks.h"
#include "DocumentSetFiles.h"
#include "KIECrashPoints.h"

#include <KeywordIndexEngine/KIEException.h>
#include <KeywordIndexEngine/KeywordIndexEngineConfig.h>

#include <VorskBase/VorskBinaryStream.h>
#include <VorskCore/VorskLogCallInterface.h>

#include <Platform/Utf8.h>

#include <algorithm>
#include <filesystem>
#include <stdexcept>
#include <system_error>
#include <vector>

namespace Tolvan {

namespace {

using Testing::KIECrashPoint;
using Testing::ReachKIECrashPoint;
using DocIDIndexLock = DocumentSets::FileLock<VorskFile::LockingCFileT<std::uint32_t>>;
using DocIDDataLock = DocumentSets::FileLock<VorskFile::LockingCFileGrowT<std::uint32_t>>;

// These codes tag the journal's records, so a journal left on disk can be replayed only while
// their values stay the same.
constexpr std::uint32_t DOCID_RECORD_INFO = 0;
constexpr std::uint32_t DOCID_RECORD_INDEX = 1;
constexpr std::uint32_t DOCID_RECORD_END = 2;
// Also the grow step of a store that was configured with 0.
constexpr std::uint32_t DOCID_SHRINK_GROW_STEP = 262144;
constexpr std::uint32_t DOCID_SHRINK_CACHE = 1024;
// Compaction commits at list ids that are multiples of this, which bounds the journal and the set
// of changed lists.
constexpr std::uint32_t DOCID_CHECKPOINT_LISTS = 10000;
// The highest list id whose record offset fits 32 bits.
constexpr std::uint32_t DOCID_MAX_LIST_ID = 0xFFFFFFFFU / FileDocIDList::RECORD_SIZE - 1;

void DocIDWriteRecord(Vorsk::BinaryStream& stream, const FileDocIDList::IndexFileStruct& record)
{
    // The journal holds the fields one after the other in this order, which DocIDReadRecord must
    // follow, while the index file holds the struct's raw bytes.
    stream << record.MaxDocID << record.Offset << record.DataEnd << record.BlockSize;
}

void DocIDReadRecord(Vorsk::BinaryStream& stream, FileDocIDList::IndexFileStruct& record)
{
    stream >> record.MaxDocID >> record.Offset >> record.DataEnd >> record.BlockSize;
}

} // namespace

FileDocIDList::FileDocIDList(const KeywordIndexEngineInternalConfig& config, const std::string& listName,
                             std::uint32_t growStep, std::uint32_t cacheBudget, bool keepRemovals, bool readOnly)
    : m_Config(config),
      m_ReadOnly(readOnly),
      m_KeepRemovals(keepRemovals),
      m_CacheBudget(cacheBudget),
      m_ListName(listName),
      m_BaseName(DocumentSets::StoreBaseName(config, listName)),
      m_IndexFile(m_BaseName + ".cix"),
      m_DataFile(m_BaseName + ".cin", growStep == 0 ? DOCID_SHRINK_GROW_STEP : growStep),
      m_FreeList(m_BaseName + ".pty", 0xFFFFFFFF, 0xFFFFFFFF),
      m_SavedFreeList(m_FreeList),
      m_Transaction(m_BaseName + ".ctr", true),
      m_Snapshots(std::make_unique<DocumentSets::SnapshotWriter>(8))
{
    OpenFiles();
}

FileDocIDList::~FileDocIDList() = default;

void FileDocIDList::OpenFiles()
{
    DocumentSets::OpenStoreFile(m_IndexFile, m_ReadOnly);
    DocumentSets::OpenStoreFile(m_DataFile, m_ReadOnly);
}

void FileDocIDList::CloseFiles()
{
    m_IndexFile.Close();
    m_DataFile.Close();
}

void FileDocIDList::ResetTransactionState()
{
    // The list count and the free list are not touched here; callers restore those from the files
    // where needed.
    m_FreedBlocks.clear();
    m_ChangedLists.clear();
    m_WriteBuffer.clear();
}

// ---- Reading ----------------------------------------------------------------------

FileDocIDList::IndexFileStruct FileDocIDList::ReadIndexRecord(std::uint32_t listID) const
{
    // A list beyond the index's end gets this default record, the same one AddInfo journals for
    // holes and emptied lists.
    IndexFileStruct record;
    // Callers such as LoadBitVectorFromDisk already hold this lock, so it has to admit the same
    // thread again.
    DocIDIndexLock guard(m_IndexFile);
    // The id is tested first, so that the 32-bit product in the seek cannot wrap; the end of the
    // record is compared in 64 bits.
    if (listID <= DOCID_MAX_LIST_ID && std::uint64_t(listID) * RECORD_SIZE + RECORD_SIZE <= m_IndexFile.Size()) {
        m_IndexFile.Seek(listID * RECORD_SIZE, VorskFile::CFileBase::FROM_BEGIN, VorskFile::CFileBase::FORWARD);
        m_IndexFile.Read(&record, RECORD_SIZE, 1, true);
    }
    return record;
}

FileDocIDList::IndexFileStruct FileDocIDList::GetIndexRecord(std::uint32_t listID) const
{
    return ReadIndexRecord(listID);
}

std::uint64_t FileDocIDList::GetIndexFileSize() const
{
    DocIDIndexLock guard(m_IndexFile);
    return m_IndexFile.Size();
}

std::uint64_t FileDocIDList::GetDataFileSize() const
{
    DocIDDataLock guard(m_DataFile);
    return m_DataFile.Size();
}

bool FileDocIDList::LoadBitVectorFromDisk(std::uint32_t listID, Vorsk::BitVector& bits) const
{
    // Taken before the file locks, the same order as in ApplyIndexRecord, so that a reader and a
    // commit cannot wait for each other. It is held until the set is decoded.
    ObjectLocker listLock(m_ListLocks, listID, false);
    IndexFileStruct record;
    std::vector<std::uint8_t> block;
    {
        // The index lock stays held while the block is read: the commit
        // replaces an index record under it, so the bytes read are those
        // of the record read.
        DocIDIndexLock indexGuard(m_IndexFile);
        record = ReadIndexRecord(listID);
        if (!record.HasData())
            return false;
        const std::string& name = m_DataFile.GetFileName();
        // Checked before a vector of MaxDocID + 1 bits is allocated from the stored value.
        DocumentSets::CheckLastDocumentID(record.MaxDocID, m_IndexFile.GetFileName());
        DocumentSets::CheckInsideBlock(record.Offset, record.BlockSize, record.Offset,
                                       std::uint64_t(record.DataEnd) - record.Offset, m_IndexFile.GetFileName());
        DocIDDataLock dataGuard(m_DataFile);
        if (record.DataEnd > m_DataFile.Size())
            DocumentSets::ThrowDamaged(name, "a list's data lies beyond the end of the file");
        block.resize(record.DataEnd - record.Offset);
        m_DataFile.Seek(record.Offset, VorskFile::CFileBase::FROM_BEGIN, VorskFile::CFileBase::FORWARD);
        m_DataFile.Read(block.data(), 1, static_cast<std::uint32_t>(block.size()), true);
    }
    // The vector starts cleared and at full width, since the deltas cannot grow it. Decoding works
    // on the private copy of the block, after the two file locks are released.
    bits = Vorsk::BitVector(record.MaxDocID + 1, false);
    const std::size_t position =
        DocumentSets::ReadSnapshot(block.data(), block.size(), 0, bits, m_DataFile.GetFileName());
    DocumentSets::ApplyDeltas(block.data(), block.size(), position, bits, m_KeepRemovals, m_DataFile.GetFileName());
    return true;
}

void FileDocIDList::LoadBitVector(std::uint32_t listID, SharedBits& result) const
{
    // Stays null when the list has no data, which is how callers recognise an empty list.
    result = SharedBits();
    std::uint64_t epoch;
    {
        std::lock_guard lock(m_CacheLock);
        const auto found = m_Cache.find(listID);
        if (found != m_Cache.end()) {
            // Moves the list to the front, the most recently used end. A splice keeps iterators
            // valid, so the entry's stored one need not change.
            m_CacheUse.splice(m_CacheUse.begin(), m_CacheUse, found->second.Use);
            result = found->second.Bits;
            return;
        }
        // Noted at the miss, because the cache lock is given up while the list is read from disk.
        epoch = m_CommitEpoch;
    }
    auto bits = std::make_unique<Vorsk::BitVector>();
    if (!LoadBitVectorFromDisk(listID, *bits))
        return;
    const std::uint64_t bytes = bits->capacityInBytes();
    result = SharedBits(bits.release());
    ReachKIECrashPoint(KIECrashPoint::STORE_SET_DECODED);

    std::lock_guard lock(m_CacheLock);
    // If a commit raised the epoch in the meantime, the decoded set may be outdated: with 7 noted
    // and 8 now, the caller still gets it but it is not cached. The second test covers another
    // thread that loaded the same list first.
    if (epoch != m_CommitEpoch || m_Cache.count(listID) != 0)
        return;
    m_CacheUse.push_front(listID);
    m_Cache.emplace(listID, CacheEntry{result, bytes, m_CacheUse.begin()});
    m_CachedBytes += bytes;
    // Evicts from the least recently used end. With a budget of 1000 and sets of 400 (oldest) and
    // 500 bytes, a new one of 300 makes 1200, and dropping the 400 leaves 800.
    while (m_CachedBytes > m_CacheBudget) {
        // Only the new set is left and is larger than the whole budget, so the cache ends up
        // empty; the caller keeps its result.
        if (m_Cache.size() <= 1) {
            m_Cache.clear();
            m_CacheUse.clear();
            m_CachedBytes = 0;
            break;
        }
        const std::uint32_t oldest = m_CacheUse.back();
        m_CacheUse.pop_back();
        const auto evicted = m_Cache.find(oldest);
        m_CachedBytes -= evicted->second.Bytes;
        m_Cache.erase(evicted);
    }
}

void FileDocIDList::DropFromCache(std::uint32_t listID)
{
    std::lock_guard lock(m_CacheLock);
    // Raised even when the list is not cached, since a reader may be decoding its old state right
    // now and must not cache it afterwards.
    ++m_CommitEpoch;
    const auto found = m_Cache.find(listID);
    if (found == m_Cache.end())
        return;
    m_CachedBytes -= found->second.Bytes;
    m_CacheUse.erase(found->second.Use);
    m_Cache.erase(found);
}

void FileDocIDList::ClearCache()
{
    std::lock_guard lock(m_CacheLock);
    // Has the same effect for all lists at once: no load in progress may enter the emptied cache.
    ++m_CommitEpoch;
    m_Cache.clear();
    m_CacheUse.clear();
    m_CachedBytes = 0;
}

std::size_t FileDocIDList::GetCachedListCount() const
{
    std::lock_guard lock(m_CacheLock);
    return m_Cache.size();
}

std::uint64_t FileDocIDList::GetCachedBytes() const
{
    std::lock_guard lock(m_CacheLock);
    return m_CachedBytes;
}

std::uint32_t FileDocIDList::GetMaxListID() const
{
    DocIDIndexLock guard(m_IndexFile);
    // This is a count, one more than the highest list id. During a transaction it already includes
    // lists that AddInfo added but no commit has written; reading those finds no data.
    return m_ListCount.load(std::memory_order_relaxed);
}

// ---- Transactions -----------------------------------------------------------------

void FileDocIDList::BeginTransaction()
{
    m_Transaction.Open(false);
    ResetTransactionState();
    DocIDIndexLock indexGuard(m_IndexFile);
    DocIDDataLock dataGuard(m_DataFile);
    // Commit cuts both files back to these sizes before it replays, so a replay that broke off can
    // start over.
    m_Transaction.GetStream() << m_IndexFile.Size() << m_DataFile.Size();
    m_ListCount.store(m_IndexFile.Size() / RECORD_SIZE, std::memory_order_relaxed);
}

void FileDocIDList::WriteIndexJournalRecord(std::uint32_t listID, const IndexFileStruct& record)
{
    Vorsk::BinaryStream& stream = m_Transaction.GetStream();
    stream << DOCID_RECORD_INDEX << listID;
    DocIDWriteRecord(stream, record);
}

void FileDocIDList::AddInfo(std::uint32_t listID, const IDList& added, const IDList& removed)
{
    // The checks come first, so a refused call leaves no bytes in the journal. Only the last id of
    // each list is tested against the limit, which relies on the caller passing ascending ids.
    if (!m_Transaction.IsOpen())
        throw std::logic_error("AddInfo outside a transaction");
    if (listID > DOCID_MAX_LIST_ID)
        throw std::out_of_range("list id beyond the index");
    if ((!added.empty() && added.back() > DocumentSets::MAX_DOCUMENT_ID) ||
        (!removed.empty() && removed.back() > DocumentSets::MAX_DOCUMENT_ID))
        throw std::out_of_range("document id beyond 24 bits");
    // A second change would start from the record in the index file, which does not yet show the
    // first one, and would overwrite it.
    if (!m_ChangedLists.insert(listID).second)
        throw std::logic_error("a list changed twice in one transaction");

    IndexFileStruct record;
    {
        DocIDIndexLock indexGuard(m_IndexFile);
        // Every list id below the new one needs a record of its own. With 3 lists known and list 6
        // changed, empty records are journaled for 3, 4 and 5 and the count becomes 7.
        for (std::uint32_t hole = m_ListCount.load(std::memory_order_relaxed); hole < listID; ++hole)
            WriteIndexJournalRecord(hole, IndexFileStruct{});
        if (listID >= m_ListCount.load(std::memory_order_relaxed))
            m_ListCount.store(listID + 1, std::memory_order_relaxed);
        record = ReadIndexRecord(listID);
    }
    if (added.empty() && removed.empty())
        return;
    if (!added.empty())
        record.MaxDocID = std::max(record.MaxDocID, added.back());
    // Removed ids count as well: ApplyDeltas cannot grow the vector, so it has to be wide enough
    // for every id in a delta.
    if (!removed.empty())
        record.MaxDocID = std::max(record.MaxDocID, removed.back());

    m_WriteBuffer.clear();
    std::uint32_t writePosition = 0;
    bool appended = false;
    // A list that has a block first tries to take the change as a delta behind its present
    // content.
    if (record.HasData()) {
        std::uint8_t flags = 0;
        if (!added.empty())
            flags |= DocumentSets::DELTA_ADDED;
        if (!removed.empty())
            flags |= DocumentSets::DELTA_REMOVED;
        m_WriteBuffer.push_back(static_cast<char>(flags));
        if (!added.empty())
            DocumentSets::AppendIDList(m_WriteBuffer, added);
        // Without kept removals only the flag is stored. Reading passes the same switch to
        // ApplyDeltas, so it expects no list there.
        if (!removed.empty() && m_KeepRemovals)
            DocumentSets::AppendIDList(m_WriteBuffer, removed);
        // A block at 4096 of 1024 bytes with data up to 5000 has 120 bytes left: a delta of 100 is
        // appended at 5000, one of 121 leads to a new block. Appending leaves the bytes before
        // DataEnd alone, so the committed record stays readable.
        if (std::uint64_t(record.BlockSize) + record.Offset - record.DataEnd >= m_WriteBuffer.size()) {
            writePosition = record.DataEnd;
            appended = true;
        }
    }
    // No block yet, or no room in it: the whole set is built in memory and written as one snapshot
    // to a fresh block, which also folds in the earlier deltas.
    if (!appended) {
        Vorsk::BitVector bits;
        if (record.HasData()) {
            LoadBitVectorFromDisk(listID, bits);
            // The new highest id may lie beyond the stored width; the added bits start cleared.
            bits.resize(record.MaxDocID + 1, false);
            // Not returned to the free list yet. The committed index still points to this block,
            // and it must not be handed out again before the commit.
            m_FreedBlocks.push_back({record.BlockSize, record.Offset});
        } else {
            bits = Vorsk::BitVector(record.MaxDocID + 1, false);
        }
        // Additions before removals, as ApplyDeltas does it, so both ways of storing a change give
        // the same set.
        for (std::uint32_t id : added)
            bits.set(id, true);
        for (std::uint32_t id : removed)
            bits.set(id, false);
        // A set that became empty gets an empty index record and no block; a former block is
        // already among the freed ones.
        if (!DocumentSets::AnyBitSet(bits)) {
            WriteIndexJournalRecord(listID, IndexFileStruct{});
            m_WriteBuffer.clear();
            return;
        }
        m_WriteBuffer.clear();
        m_Snapshots->Append(m_WriteBuffer, bits, false);
        std::uint32_t size = DocumentSets::BlockReservation(static_cast<std::uint32_t>(m_WriteBuffer.size()));
        std::uint32_t offset = 0;
        // The free list may grant somewhat more than was asked, so the record takes its block size
        // from `size` only after this call.
        if (!m_FreeList.Allocate(size, offset, size + DocumentSets::BLOCK_SLACK))
            throw KIENoSpaceLeft(KIE_MESSAGE(KIEMessages::NO_SPACE_LEFT));
        record.Offset = offset;
        record.BlockSize = size;
        writePosition = offset;
    }
    const auto count = static_cast<std::uint32_t>(m_WriteBuffer.size());
    Vorsk::BinaryStream& stream = m_Transaction.GetStream();
    // The data record precedes the index record, so in the replay the bytes are in place before
    // the index points to them.
    stream << DOCID_RECORD_INFO << record.Offset << writePosition << record.BlockSize << count;
    stream.Write(m_WriteBuffer.data(), count);
    // The end of the valid bytes, not of the block: 100 bytes appended at 5000 give 5100, where
    // the next delta will start.
    record.DataEnd = writePosition + count;
    WriteIndexJournalRecord(listID, record);
    m_WriteBuffer.clear();
}

void FileDocIDList::PreCommit(const std::atomic<bool>&)
{
    Vorsk::BinaryStream& stream = m_Transaction.GetStream();
    // The end record marks the journal as complete and carries the free list as it is to be after
    // the commit. The list in memory takes that state only when Commit reads it back.
    stream << DOCID_RECORD_END << DocumentSets::EndRecordFreeList(m_FreeList, m_FreedBlocks);
    m_Transaction.Close();
}

void FileDocIDList::ApplyInfoRecord(Vorsk::BinaryStream& stream)
{
    std::uint32_t offset, writePosition, blockSize, count;
    // Read in the order AddInfo wrote them. The content bytes follow directly in the stream and
    // are consumed by the copy.
    stream >> offset >> writePosition >> blockSize >> count;
    DocumentSets::CopyIntoBlock(m_Transaction, m_DataFile, offset, blockSize, writePosition, count);
}

void FileDocIDList::ApplyIndexRecord(Vorsk::BinaryStream& stream)
{
    std::uint32_t listID;
    IndexFileStruct record;
    stream >> listID;
    DocIDReadRecord(stream, record);
    // Tested before the seek, whose 32-bit product would wrap for a larger id and hit another
    // list's record.
    if (listID > DOCID_MAX_LIST_ID)
        DocumentSets::ThrowDamaged(m_Transaction.GetFileName(), "an index record names no list");
    {
        ObjectLocker listLock(m_ListLocks, listID, true);
        DocIDIndexLock indexGuard(m_IndexFile);
        m_IndexFile.Seek(listID * RECORD_SIZE, VorskFile::CFileBase::FROM_BEGIN, VorskFile::CFileBase::FORWARD);
        m_IndexFile.Write(&record, RECORD_SIZE, 1);
        // Dropped while the locks are held, so no reader can load the list between the new record
        // and the drop. One that read the old record earlier is kept out of the cache by the
        // epoch.
        DropFromCache(listID);
    }
}

void FileDocIDList::Commit(const std::atomic<bool>& stop)
{
    // Without a journal there is nothing to apply, so the call has no effect.
    if (!m_Transaction.Exists())
        return;
    m_Transaction.Open(true);
    Vorsk::BinaryStream& stream = m_Transaction.GetStream();
    std::uint32_t indexSize, dataSize;
    stream >> indexSize >> dataSize;
    {
        DocIDIndexLock indexGuard(m_IndexFile);
        // Undoes the growth left by a replay that did not finish. Records are then applied again
        // from the first one, which gives the same bytes in the same places.
        if (m_IndexFile.Size() != indexSize)
            m_IndexFile.Resize(indexSize);
        DocIDDataLock dataGuard(m_DataFile);
        if (m_DataFile.Size() != dataSize)
            m_DataFile.Resize(dataSize);
    }
    ClearCache();
    bool ended = false;
    // The stop flag is looked at between records, not within one.
    while (!ended && !stop.load(std::memory_order_relaxed)) {
        std::uint32_t code;
        stream >> code;
        switch (code) {
        case DOCID_RECORD_INFO:
            ApplyInfoRecord(stream);
            break;
        case DOCID_RECORD_INDEX:
            ApplyIndexRecord(stream);
            break;
        case DOCID_RECORD_END:
            ended = true;
            break;
        default:
            break; // an unknown code is skipped
        }
        ReachKIECrashPoint(KIECrashPoint::STORE_RECORD_APPLIED);
    }
    if (!ended) {
        // Stopped before the end record: the journal is closed but not cleared, so a later Commit
        // can replay it from the start.
        m_Transaction.Close();
        return;
    }
    stream >> m_FreeList;
    {
        DocIDIndexLock indexGuard(m_IndexFile);
        DocIDDataLock dataGuard(m_DataFile);
        // The free list is saved and both files are flushed before the journal is cleared. If the
        // process ends anywhere in between, the journal is still there to repeat the work.
        DocumentSets::SaveFreeListIfChanged(m_FreeList, m_SavedFreeList);
        ReachKIECrashPoint(KIECrashPoint::STORE_FREE_LIST_SAVED);
        m_IndexFile.Flush();
        m_DataFile.Flush();
        m_ListCount.store(m_IndexFile.Size() / RECORD_SIZE, std::memory_order_relaxed);
    }
    ReachKIECrashPoint(KIECrashPoint::STORE_FILES_FLUSHED);
    m_Transaction.Clear();
    ResetTransactionState();
    // Gives back the memory that a large snapshot may have left reserved in the buffer.
    m_WriteBuffer.shrink_to_fit();
}

void FileDocIDList::Rollback()
{
    m_Transaction.Clear();
    // AddInfo has taken blocks from the list in memory, so it is read again from its file. The
    // index and data files need no undoing, as nothing was written to them before a commit.
    m_FreeList.Load();
    m_SavedFreeList = m_FreeList;
    ResetTransactionState();
    DocIDIndexLock indexGuard(m_IndexFile);
    // Takes back the lists that AddInfo had already counted.
    m_ListCount.store(m_IndexFile.Size() / RECORD_SIZE, std::memory_order_relaxed);
}

void FileDocIDList::ForceQuit()
{
    // Only the free list's state in memory is restored. Unlike Rollback this leaves the journal
    // where it is.
    m_FreeList.Load();
    m_SavedFreeList = m_FreeList;
    m_FreedBlocks.clear();
}

void FileDocIDList::RecoveryDone()
{
    DocIDIndexLock indexGuard(m_IndexFile);
    // Counts the lists from the index file's size, which is settled once a pending journal has
    // been dealt with.
    m_ListCount.store(m_IndexFile.Size() / RECORD_SIZE, std::memory_order_relaxed);
}

std::uint64_t FileDocIDList::GetDiskSpaceUsed() const
{
    DocIDIndexLock indexGuard(m_IndexFile);
    DocIDDataLock dataGuard(m_DataFile);
    // The data file counts with its allocated size, which takes in space reserved ahead of its
    // content.
    return std::uint64_t(m_IndexFile.Size()) + m_DataFile.Allocated() +
           DocumentSets::FreeListAndJournalSpace(m_BaseName + ".pty", m_BaseName + ".ctr");
}

// ---- Compaction -------------------------------------------------------------------

void FileDocIDList::Shrink(const std::u16string& targetFolder, const IDList& removed, const IDPairs& changed,
                           IDList& removedLists, IDPairs& changedLists, bool renumberLists,
                           const Vorsk::SmartPtr<Vorsk::LogEntryCallInterface>& progress,
                           const std::atomic<bool>& stop)
{
    const std::string target = Platform::NarrowToUtf8(targetFolder);
    // No document id changes, so the files are copied as they are. The two list outputs stay
    // untouched then, even if renumbering was asked for.
    if (removed.empty() && changed.empty()) {
        DocIDIndexLock indexGuard(m_IndexFile);
        DocIDDataLock dataGuard(m_DataFile);
        // Both files are closed for the copy while their locks keep other threads out, and they
        // are opened again on either path.
        CloseFiles();
        try {
            DocumentSets::CopyStoreFiles(m_BaseName, m_ListName, target);
        } catch (...) {
            OpenFiles();
            throw;
        }
        OpenFiles();
        DocumentSets::ReportProgress(progress, 1.0);
        return;
    }

    const KeywordIndexEngineInternalConfig copy = DocumentSets::ConfigForFolder(m_Config, targetFolder);
    // A second store of the same name in the target folder. It must keep removals the same way as
    // this one, and its tiny cache budget suits a store that is only written.
    FileDocIDList compacted(copy, m_ListName, DOCID_SHRINK_GROW_STEP, DOCID_SHRINK_CACHE, m_KeepRemovals, false);
    compacted.RecoveryDone();
    compacted.BeginTransaction();

    std::vector<IndexFileStruct> records;
    {
        DocIDIndexLock indexGuard(m_IndexFile);
        records.resize(m_IndexFile.Size() / RECORD_SIZE);
        if (!records.empty()) {
            m_IndexFile.Seek(0, VorskFile::CFileBase::FROM_BEGIN, VorskFile::CFileBase::FORWARD);
            m_IndexFile.Read(records.data(), RECORD_SIZE, static_cast<std::uint32_t>(records.size()), true);
        }
    }
    const auto count = static_cast<std::uint32_t>(records.size());
    // Progress is reported about twenty times: every 50 lists for 1000. For small counts the
    // product falls to 0 or 1, and the step of 1 keeps the modulo below from dividing by zero.
    std::uint32_t step = static_cast<std::uint32_t>(count * 0.05);
    if (step < 2)
        step = 1;

    const auto dropTarget = [&compacted] {
        // Drops the open transaction of the target only; checkpoints committed earlier stay in its
        // folder.
        compacted.m_Transaction.Clear();
        compacted.m_FreeList.Load();
        compacted.m_SavedFreeList = compacted.m_FreeList;
        compacted.ResetTransactionState();
    };
    // The number of lists written so far, and so the next dense list id when lists are renumbered.
    std::uint32_t kept = 0;
    bool stopped = false;
    IDList renumbered;
    for (std::uint32_t list = 0; list < count; ++list) {
        if (stop.load(std::memory_order_relaxed)) {
            stopped = true;
            break;
        }
        if (list % step == 0)
            DocumentSets::ReportProgress(progress, static_cast<double>(list) / count);
        SharedBits bits;
        LoadBitVector(list, bits);
        if (!bits.IsNull()) {
            renumbered.clear();
            DocumentSets::AppendRenumbered(*bits, removed, renumbered);
            // All of the list's documents were removed. Without renumbering nothing is written
            // here; if a later list is kept, its AddInfo fills the hole with an empty record.
            if (renumbered.empty()) {
                if (renumberLists) {
                    if (removedLists.empty())
                        removedLists.reserve((count - list) / 20);
                    removedLists.push_back(list);
                }
            } else {
                std::uint32_t newID = list;
                if (renumberLists) {
                    // With lists 0 to 3 and list 1 empty, list 0 keeps its id, 1 is reported as
                    // removed, and the pairs (2, 1) and (3, 2) are reported as changed.
                    newID = kept;
                    if (newID != list) {
                        if (changedLists.empty())
                            changedLists.reserve(count - list);
                        changedLists.push_back({list, newID});
                    }
                }
                ++kept;
                // New ids ascend and each appears once, which meets AddInfo's rule of one change
                // per list in a transaction.
                compacted.AddInfo(newID, renumbered, IDList());
            }
        } else if (renumberLists) {
            if (removedLists.empty())
                removedLists.reserve((count - list) / 20);
            removedLists.push_back(list);
        }
        // List 0 is excluded because it would also pass the modulo test, and there would be next
        // to nothing to commit.
        if (list != 0 && list % DOCID_CHECKPOINT_LISTS == 0 && !stop.load(std::memory_order_relaxed)) {
            compacted.PreCommit(stop);
            compacted.Commit(stop);
            // Commit returns early on a stop and leaves its journal unfinished, so no new
            // transaction may be begun on top of it.
            if (stop.load(std::memory_order_relaxed)) {
                stopped = true;
                break;
            }
            compacted.BeginTransaction();
        }
    }
    // The flag is read once more, because it may have been set after the last list was handled.
    if (stopped || stop.load(std::memory_order_relaxed)) {
        dropTarget();
    } else {
        compacted.PreCommit(stop);
        compacted.Commit(stop);
    }
    // Reported after a stop too, so a progress of 1.0 does not tell that the copy is complete.
    DocumentSets::ReportProgress(progress, 1.0);
}

} // namespace Tolvan
