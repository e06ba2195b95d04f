// The document store's operations and its commit protocol.
//
// Locks. The shrink lock (reader-writer, recursive) is taken shared by
// every change and the commit steps, exclusively by Shrink and
// ApplyShrink; readers never take it. Then the tree lock, which every
// operation takes and which therefore serialises all users of the inner
// locks: the buffer lock (compression and decompression stages), the
// free-list lock (block allocation) and the data file's own lock (reads of
// the data file, the append position). Every operation takes them in one
// order, tree, buffer, free list, data file (skipping those it does not
// need), so that no two can wait for each other even outside the tree
// lock. Shrink's copy loop alone takes the data file's lock without the
// tree lock, while it holds the shrink lock exclusively.

#include <DocumentsManager/DocumentsManager.h>

#include "DocumentsManagerBlockReader.h"
#include "DocumentsManagerErrors.h"
#include "DocumentsManagerFiles.h"
#include "DocumentsManagerShrinkFiles.h"
#include "DocumentsManagerStages.h"
#include "DocumentsManagerTransactionLog.h"

#include <VorskBTree/VorskBTreeExceptions.h>
#include <VorskBTree/VorskBTreeMessageIds.h>

#include <limits>
#include <optional>

namespace DocumentsManagerNS {

namespace {

using CriticalSectionLock = VorskThread::CriticalSectionLock;
using VorskThread::ReadLockScope;
using VorskThread::WriteLockScope;

// Data of this many bytes or more cannot be stored: its Length would wrap.
constexpr std::uint64_t MAX_DATA_SIZE = 0xFFFFFFFCull;

// The data file's lock for a scope.
class DataLock {
public:
    // Data() hands out the file whose own critical section is taken here, so the lock covers reads
    // of the data file and its append position until the scope ends.
    explicit DataLock(DocumentStoreFiles& files) : m_Lock(files.Data().GetCriticalSection()) {}

private:
    CriticalSectionLock m_Lock;
};

// What a change takes: the shrink lock shared, the tree lock, and the
// buffer lock when it prepares data.
class ChangeLocks {
public:
    // A null buffer means that the change stores no data: UpdateDocument and the Delete operations
    // pass null, while Add, Update and AddOrUpdate pass the buffer lock because they go through
    // Prepare.
    ChangeLocks(VorskThread::ReadWriteSemaphore& shrink, VorskThread::CriticalSection& tree,
                VorskThread::CriticalSection* buffer)
        : m_Shrink(shrink), m_Tree(tree)
    {
        if (buffer != nullptr)
            m_Buffer.emplace(*buffer);
    }

private:
    // C++ initialises members in the order of their declaration, whatever the initialiser list
    // says, and destroys them in reverse. These declarations therefore are the lock order, shrink,
    // tree, buffer; moving one would change the order in which the locks are taken.
    ReadLockScope m_Shrink;
    CriticalSectionLock m_Tree;
    std::optional<CriticalSectionLock> m_Buffer;
};

// Everything a commit step takes, in its order.
class CommitLocks {
public:
    // A commit step touches the tree, the compression stage, the free list and the data file
    // together, so it holds every lock from start to end. The shrink lock is only shared, which is
    // enough to make the step wait while Shrink or ApplyShrink holds it exclusively.
    CommitLocks(VorskThread::ReadWriteSemaphore& shrink, VorskThread::CriticalSection& tree,
                VorskThread::CriticalSection& buffer, VorskThread::CriticalSection& freeList,
                DocumentStoreFiles& files)
        : m_Shrink(shrink), m_Tree(tree), m_Buffer(buffer), m_FreeList(freeList), m_Data(files)
    {
    }

private:
    // As in ChangeLocks, the declaration order of these members is the order of locking and must
    // stay shrink, tree, buffer, free list, data file.
    ReadLockScope m_Shrink;
    CriticalSectionLock m_Tree;
    CriticalSectionLock m_Buffer;
    CriticalSectionLock m_FreeList;
    DataLock m_Data;
};

} // namespace

DocumentsManagerCallInterface::~DocumentsManagerCallInterface() = default;

// The steps build on each other: the files are opened according to whether a swap is pending, and
// the log is built on the opened files. A read-only store gets no log, so code that can run on
// such a store must test m_Log or the read-only setting before using it.
DocumentsManager::DocumentsManager(const DocumentsManagerConfig& config)
    : m_Config(config), m_Compression(std::make_unique<CompressionStage>()),
      m_Decompression(std::make_unique<BlockReader>())
{
    m_SwapPending = ShrinkFiles::SwapPending(m_Config);
    m_Files = std::make_unique<DocumentStoreFiles>(m_Config, !m_SwapPending);
    if (!m_Config.GetReadOnly())
        m_Log = std::make_unique<TransactionLog>(m_Config, *m_Files);
}

// Defined here because the owned classes are only declared in the header, and unique_ptr needs
// their full types to destroy them. Members go in reverse order of declaration, so the log is
// destroyed before the files it was built on.
DocumentsManager::~DocumentsManager() = default;

void DocumentsManager::CheckChangeable() const
{
    // This test has to come first: a read-only store has no log, and the last test dereferences
    // it.
    if (m_Config.GetReadOnly())
        DOCUMENTS_MANAGER_THROW(Messages::READ_ONLY);
    if (m_SwapPending)
        DOCUMENTS_MANAGER_THROW(Messages::SWAP_PENDING);
    // Between PreCommit and Commit or Rollback the transaction is complete and takes no more
    // changes. The error is the record tree's own, with the tree's file name, so callers see the
    // same exception type as from the tree itself.
    if (m_Log->IsPreCommitted())
        throw VorskBTree::BTreeException(VORSK_MESSAGE(VorskBTree::BTreeMessages::MODULE,
                                                       VorskBTree::BTreeMessages::COMMIT_IN_PROGRESS,
                                                       m_Files->Tree().GetFileName()));
}

void DocumentsManager::BeginChange()
{
    // Cleared before the work starts, so GetPreCommitDone reports false even when the change then
    // finds nothing to do, such as an Add of an existing key.
    m_PreCommitDone = false;
    // Checked again under the locks: a commit step may have run between.
    CheckChangeable();
}

void DocumentsManager::RecoverStableState()
{
    // A read-only store has no log to recover from, and a store with a pending swap is left as it
    // is until ApplyShrink has run.
    if (m_Config.GetReadOnly() || m_SwapPending)
        return;
    ReadLockScope shrink(m_ShrinkLock);
    CriticalSectionLock tree(m_TreeLock);
    CriticalSectionLock buffer(m_BufferLock);
    CriticalSectionLock freeList(m_FreeListLock);
    DataLock data(*m_Files);
    m_Log->Recover();
}

// ---- Changes --------------------------------------------------------------------------

Vorsk::BinaryStreamBuf& DocumentsManager::Prepare(Vorsk::BinaryStreamBuf& data, bool compress)
{
    // The returned buffer may be the compression stage's own, shared by all changes. The caller
    // must therefore hold the buffer lock until the bytes have been written to the log.
    data.SeekG(0);
    // The stored length is the data plus the 4-byte marker and must fit in 32 bits. Data of
    // 0xFFFFFFFB bytes gives 0xFFFFFFFF, which still fits; one byte more would wrap to 0.
    if (data.Size() >= MAX_DATA_SIZE)
        DOCUMENTS_MANAGER_THROW(Messages::DOCUMENT_TOO_LARGE, std::uint64_t(data.Size()));
    if (!compress)
        return data;
    Vorsk::BinaryStreamBuf& compressed = m_Compression->Compress(data);
    // Compressed output can be larger than its input, so the limit is tested again on what will
    // really be stored. The message still names the size of the caller's data.
    if (compressed.Size() >= MAX_DATA_SIZE)
        DOCUMENTS_MANAGER_THROW(Messages::DOCUMENT_TOO_LARGE, std::uint64_t(data.Size()));
    return compressed;
}

bool DocumentsManager::Add(Vorsk::BinaryStreamBuf& data, const std::u16string& uri, const std::u16string& key,
                           const Vorsk::DateTime& date, bool compress)
{
    CheckChangeable();
    data.SeekG(0);
    ChangeLocks locks(m_ShrinkLock, m_TreeLock, &m_BufferLock);
    BeginChange();
    // Add and AddOrUpdate must create a record, so the key has to fit the tree; the operations
    // that only look a key up use KeyFits and treat one that does not fit as missing.
    m_Files->Tree().CheckKeyFits(uri, key);
    if (!m_Files->Tree().Find(DocumentKey(uri, key)).IsEnd())
        return false;
    // Prepare runs after the lookup, so a key that exists already costs no compression.
    InternalAdd(Prepare(data, compress), uri, key, date, compress);
    return true;
}

bool DocumentsManager::Update(Vorsk::BinaryStreamBuf& data, const std::u16string& uri, const std::u16string& key,
                              const Vorsk::DateTime& date, bool compress)
{
    CheckChangeable();
    data.SeekG(0);
    ChangeLocks locks(m_ShrinkLock, m_TreeLock, &m_BufferLock);
    BeginChange();
    DocumentIterator position;
    // A key that does not fit can never have been stored, so it takes the end position and raises
    // the same missing-document error as any other unknown key.
    if (m_Files->Tree().KeyFits(uri.size() + key.size()))
        position.position = m_Files->Tree().Find(DocumentKey(uri, key));
    else
        position.position = m_Files->Tree().End();
    if (position.position.IsEnd())
        DOCUMENTS_MANAGER_THROW(Messages::DOCUMENT_MISSING);
    InternalUpdate(Prepare(data, compress), position, date, compress);
    return true;
}

void DocumentsManager::AddOrUpdate(Vorsk::BinaryStreamBuf& data, const std::u16string& uri,
                                   const std::u16string& key, const Vorsk::DateTime& date, bool compress)
{
    data.SeekG(0);
    CheckChangeable();
    ChangeLocks locks(m_ShrinkLock, m_TreeLock, &m_BufferLock);
    BeginChange();
    m_Files->Tree().CheckKeyFits(uri, key);
    DocumentIterator position;
    // The lookup and the choice between adding and updating happen under one hold of the tree
    // lock, so no other thread can add or delete the key in between.
    position.position = m_Files->Tree().Find(DocumentKey(uri, key));
    if (position.position.IsEnd())
        InternalAdd(Prepare(data, compress), uri, key, date, compress);
    else
        InternalUpdate(Prepare(data, compress), position, date, compress);
}

void DocumentsManager::InternalAdd(Vorsk::BinaryStreamBuf& data, const std::u16string& uri,
                                   const std::u16string& key, const Vorsk::DateTime& date, bool compressed)
{
    const std::uint32_t size = data.Size();
    DocumentRecord record;
    record.AddDate = record.UpdateDate = record.AccessDate = date;
    // Length counts the marker as well as the data: 100 bytes of data give 104. For compressed
    // data this is the compressed size, not the size the caller passed.
    record.Length = size + MARKER_SIZE;
    record.Compressed = compressed;

    // Held to the end of the method, so that a block taken here can be given back on failure
    // before any other allocation sees the free list.
    CriticalSectionLock freeList(m_FreeListLock);
    const Block block = m_Files->TakeBlock(record.Length);
    record.Offset = block.Offset;
    // The block can be larger than Length. Its real size is kept in the record because
    // InternalUpdate and DeleteRecord must return the whole block to the free list.
    record.BlockSize = block.Size;
    try {
        // The bytes go to the log under the offset they will have in the data file, which itself
        // stays untouched until Commit. If this write fails there is no log entry to undo, only
        // the block to give back.
        m_Log->Write(block.Offset, data, size);
    } catch (...) {
        m_Files->GiveBack(block);
        throw;
    }
    bool inserted;
    try {
        inserted = m_Files->Tree().Insert({DocumentKey(uri, key), record}).second;
    } catch (...) {
        // Disk full, most likely: nothing of the copy stays.
        m_Log->UndoLastWrite();
        m_Files->GiveBack(block);
        throw;
    }
    // Both callers have looked the key up under the same tree lock, so this branch guards the rule
    // of one record per key: the log entry and the block are undone before the error is raised.
    if (!inserted) {
        m_Log->UndoLastWrite();
        m_Files->GiveBack(block);
        DOCUMENTS_MANAGER_THROW(Messages::DOCUMENT_EXISTS, DescribeKey(uri, key));
    }
}

void DocumentsManager::InternalUpdate(Vorsk::BinaryStreamBuf& data, DocumentIterator& position,
                                      const Vorsk::DateTime& date, bool compressed)
{
    // A copy of the old record is kept because the new one is built by changing fields, and a
    // failure needs the old offset and size to restore the free list.
    const std::pair<DocumentKey, DocumentRecord> old = *position.position;
    DocumentRecord record = old.second;
    const std::uint32_t size = data.Size();
    const std::uint32_t length = size + MARKER_SIZE;

    CriticalSectionLock freeList(m_FreeListLock);
    // The block is kept when the new data fits and leaves less than BLOCK_SLACK unused. With a
    // block of 100 bytes, 90 bytes of data need 94 and leave 6 spare; 97 bytes need 101 and must
    // move. The size test comes first because the unsigned subtraction would wrap otherwise.
    const bool inPlace = record.BlockSize >= length && record.BlockSize - length < BLOCK_SLACK;
    Block block{record.Offset, record.BlockSize, false};
    if (!inPlace) {
        // The old block is returned before the new one is taken, so its space can serve the new
        // data. The committed bytes in it are not lost by this, since writes wait in the log until
        // Commit.
        m_Files->ReturnBlock(record.Offset, record.BlockSize);
        block = m_Files->TakeBlock(length);
    }
    // Puts the old block back where it was when the change fails.
    const auto restore = [&] {
        if (!inPlace) {
            // The order matters: the new block may lie partly or wholly in the old one's space, so
            // it has to be free again before the old range can be reserved.
            m_Files->GiveBack(block);
            m_Files->Free().Reserve(old.second.BlockSize, old.second.Offset);
        }
    };
    try {
        m_Log->Write(block.Offset, data, size);
    } catch (...) {
        restore();
        throw;
    }
    record.Offset = block.Offset;
    // For an update in place this is the old block size again, so the spare bytes stay known for
    // later updates. AddDate is not touched and keeps the date of the first Add.
    record.BlockSize = block.Size;
    record.Length = length;
    record.UpdateDate = record.AccessDate = date;
    record.Compressed = compressed;
    try {
        m_Files->Tree().Update(position.position, {old.first, record});
    } catch (...) {
        // The record still describes the old block when the tree update fails, so the log entry is
        // undone first and the free list is then brought back in line with the record.
        m_Log->UndoLastWrite();
        restore();
        throw;
    }
}

bool DocumentsManager::UpdateDocument(const std::u16string& uri, const std::u16string& key,
                                      const Vorsk::DateTime& date)
{
    CheckChangeable();
    ChangeLocks locks(m_ShrinkLock, m_TreeLock, nullptr);
    BeginChange();
    RecordTree& records = m_Files->Tree();
    if (!records.KeyFits(uri.size() + key.size()))
        return false;
    const auto found = records.Find(DocumentKey(uri, key));
    if (found.IsEnd())
        return false;
    // Only the two dates change; the offset, sizes and block stay, so neither the log nor the free
    // list is involved and the buffer lock is not needed.
    std::pair<DocumentKey, DocumentRecord> pair = *found;
    pair.second.AccessDate = date;
    pair.second.UpdateDate = date;
    records.Update(found, pair);
    return true;
}

void DocumentsManager::DeleteRecord(DocumentIterator& position)
{
    const DocumentRecord record = position.position->second;
    {
        CriticalSectionLock freeList(m_FreeListLock);
        // BlockSize is returned, not Length, or the spare bytes at the end of the block would be
        // lost to later allocations.
        m_Files->ReturnBlock(record.Offset, record.BlockSize);
    }
    try {
        position.position = m_Files->Tree().Erase(position.position);
    } catch (...) {
        CriticalSectionLock freeList(m_FreeListLock);
        // When the erase fails the record stays, so its range is taken out of the free list again.
        // The tree lock held by the caller keeps other changes from taking the block in the
        // meantime.
        m_Files->Free().Reserve(record.BlockSize, record.Offset);
        throw;
    }
}

bool DocumentsManager::Delete(const std::u16string& uri, const std::u16string& key)
{
    CheckChangeable();
    ChangeLocks locks(m_ShrinkLock, m_TreeLock, nullptr);
    BeginChange();
    if (!m_Files->Tree().KeyFits(uri.size() + key.size()))
        return false;
    DocumentIterator position;
    position.position = m_Files->Tree().Find(DocumentKey(uri, key));
    if (position.position.IsEnd())
        return false;
    DeleteRecord(position);
    return true;
}

bool DocumentsManager::Delete(const std::u16string& uri)
{
    CheckChangeable();
    ChangeLocks locks(m_ShrinkLock, m_TreeLock, nullptr);
    BeginChange();
    DocumentIterator position;
    position.position = m_Files->Tree().FirstOfUri(uri);
    bool deleted = false;
    // DeleteRecord moves the position to the following record, so the loop must not advance it.
    // Records of one URI lie side by side in key order, and the first record with another URI ends
    // the loop.
    while (!position.position.IsEnd() && position.position->first.first == uri) {
        DeleteRecord(position);
        deleted = true;
    }
    return deleted;
}

bool DocumentsManager::Delete(const Vorsk::DateTime& date)
{
    CheckChangeable();
    ChangeLocks locks(m_ShrinkLock, m_TreeLock, nullptr);
    BeginChange();
    CriticalSectionLock freeList(m_FreeListLock);
    DocumentIterator position;
    position.position = m_Files->Tree().Begin();
    bool deleted = false;
    while (!position.position.IsEnd()) {
        // The comparison is strict and in UTC: a copy updated exactly at the given date stays.
        // UpdateDate is set by adds and updates, not by the access stamp of Load, so reading a
        // document does not keep it from deletion.
        if (position.position->second.UpdateDate.UTCTime() < date.UTCTime()) {
            DeleteRecord(position);
            deleted = true;
        } else {
            // Advances only past a record that stays; after a deletion the position already stands
            // on the next one, and a second step would skip it.
            ++position.position;
        }
    }
    return deleted;
}

// ---- Reads ------------------------------------------------------------------------------

bool DocumentsManager::ReadData(const DocumentRecord& record, Vorsk::BinaryStreamBuf& data)
{
    // The log is asked first because a block written in the open transaction is not in the data
    // file yet, where older bytes or nothing at all may lie at that offset. The caller holds the
    // tree and buffer locks, since the decompression stage is shared.
    if (m_Log != nullptr && m_Log->Holds(record.Offset)) {
        DataLock lock(*m_Files);
        m_Log->Read(record.Offset, record.Compressed, data);
        return true;
    }
    // Only a missing marker counts as failure; the other results, such as a block beyond the end
    // of the file, return true.
    return m_Files->ReadBlock(record, *m_Decompression, data) != DocumentStoreFiles::ReadResult::NO_MARKER;
}

bool DocumentsManager::Load(const std::u16string& uri, const std::u16string& key, Vorsk::BinaryStreamBuf& data)
{
    const bool stamp = m_Config.GetUpdateAccessTime();
    // Tested before the lookup, so a read-only store set to keep access times raises this for
    // every Load, even of a missing key. It also ensures that the log exists where the stamp is
    // written below.
    if (stamp && m_Config.GetReadOnly())
        DOCUMENTS_MANAGER_THROW(Messages::READ_ONLY);
    CriticalSectionLock tree(m_TreeLock);
    RecordTree& records = m_Files->Tree();
    if (!records.KeyFits(uri.size() + key.size()))
        return false;
    const auto found = records.Find(DocumentKey(uri, key));
    if (found.IsEnd())
        return false;
    std::pair<DocumentKey, DocumentRecord> pair = *found;
    {
        CriticalSectionLock buffer(m_BufferLock);
        if (!ReadData(pair.second, data))
            DOCUMENTS_MANAGER_THROW(Messages::RECORD_CORRUPTED);
    }
    // A pre-committed tree takes no change until its commit: the stamp is
    // skipped then.
    if (stamp && !m_SwapPending && !m_Log->IsPreCommitted()) {
        // Only AccessDate changes, and the position found above is still valid because the tree
        // lock was never released.
        pair.second.AccessDate = Vorsk::DateTime::GetCurrentDateTime();
        records.Update(found, pair);
        // The stamp is a change of the tree like any other and belongs to the open transaction, so
        // the store is no longer in its pre-committed or freshly opened state.
        m_PreCommitDone = false;
    }
    return true;
}

bool DocumentsManager::LoadInfo(const std::u16string& uri, const std::u16string& key, Vorsk::DateTime& addDate,
                                Vorsk::DateTime& updateDate, Vorsk::DateTime& accessDate)
{
    CriticalSectionLock tree(m_TreeLock);
    RecordTree& records = m_Files->Tree();
    if (!records.KeyFits(uri.size() + key.size()))
        return false;
    const auto found = records.Find(DocumentKey(uri, key));
    if (found.IsEnd())
        return false;
    const DocumentRecord& record = found->second;
    addDate = record.AddDate;
    updateDate = record.UpdateDate;
    accessDate = record.AccessDate;
    return true;
}

bool DocumentsManager::Exists(const std::u16string& uri)
{
    CriticalSectionLock tree(m_TreeLock);
    const auto found = m_Files->Tree().FirstOfUri(uri);
    // FirstOfUri is a search by position, so its result is compared with the URI; a record of
    // another URI counts as a miss.
    return !found.IsEnd() && found->first.first == uri;
}

bool DocumentsManager::Exists(const std::u16string& uri, const std::u16string& key)
{
    CriticalSectionLock tree(m_TreeLock);
    RecordTree& records = m_Files->Tree();
    return records.KeyFits(uri.size() + key.size()) && !records.Find(DocumentKey(uri, key)).IsEnd();
}

void DocumentsManager::List(std::vector<std::pair<std::u16string, std::u16string>>& keys)
{
    CriticalSectionLock tree(m_TreeLock);
    RecordTree& records = m_Files->Tree();
    keys.reserve(keys.size() + records.Size());
    for (auto at = records.Begin(); !at.IsEnd(); ++at)
        keys.push_back(at->first);
}

bool DocumentsManager::List(const std::u16string& uri, std::vector<std::u16string>& keys)
{
    CriticalSectionLock tree(m_TreeLock);
    bool any = false;
    for (auto at = m_Files->Tree().FirstOfUri(uri); !at.IsEnd() && at->first.first == uri; ++at) {
        keys.push_back(at->first.second);
        any = true;
    }
    return any;
}

void DocumentsManager::List(std::vector<std::u16string>& uris)
{
    CriticalSectionLock tree(m_TreeLock);
    RecordTree& records = m_Files->Tree();
    // The size of the tree is the exact number of entries appended, because a URI stored under
    // three key texts is listed three times.
    uris.reserve(uris.size() + records.Size());
    for (auto at = records.Begin(); !at.IsEnd(); ++at)
        uris.push_back(at->first.first);
}

std::uint64_t DocumentsManager::GetSizeInBytes()
{
    CriticalSectionLock tree(m_TreeLock);
    CriticalSectionLock buffer(m_BufferLock);
    // A read-only store has no log and counts only its other files.
    const std::uint64_t logSize = m_Log != nullptr ? m_Log->GetSizeInBytes() : 0;
    return m_Files->GetSizeInBytes() + logSize;
}

std::uint32_t DocumentsManager::GetNumberOfDocuments()
{
    CriticalSectionLock tree(m_TreeLock);
    return m_Files->Tree().Size();
}

std::uint32_t DocumentsManager::GetNumberOfUniqueDocuments()
{
    CriticalSectionLock tree(m_TreeLock);
    std::uint32_t count = 0;
    std::u16string previous;
    for (auto at = m_Files->Tree().Begin(); !at.IsEnd(); ++at) {
        // Key order puts equal URIs next to each other, so comparing with the previous one is
        // enough: a, a, b gives 2. The test for a count of 0 makes an empty URI in the first
        // record count, although it equals the initial value of previous.
        if (count == 0 || at->first.first != previous) {
            previous = at->first.first;
            ++count;
        }
    }
    return count;
}

// ---- Iteration ------------------------------------------------------------------------

void DocumentsManager::AcquireIterator()
{
    CriticalSectionLock tree(m_TreeLock);
    // Replaces any iterator in use, so a second caller restarts the iteration for all. In an empty
    // store no next key is set, and NextDocument then returns false even if documents are added
    // later.
    m_Iterator = std::make_unique<DocumentIterator>();
    const auto first = m_Files->Tree().Begin();
    if (!first.IsEnd())
        m_Iterator->next = first->first;
}

bool DocumentsManager::NextDocument(std::u16string& uri, std::u16string& key, Vorsk::DateTime& addDate,
                                    Vorsk::DateTime& updateDate, Vorsk::DateTime& accessDate,
                                    Vorsk::BinaryStreamBuf& data)
{
    CriticalSectionLock tree(m_TreeLock);
    if (m_Iterator == nullptr || !m_Iterator->next)
        return false;
    RecordTree& records = m_Files->Tree();
    // The iterator keeps a key, not a tree position, so changes between two calls cannot
    // invalidate it. If the awaited record was deleted, the search lands on the one after it.
    auto at = records.LowerBound(*m_Iterator->next);
    if (at.IsEnd()) {
        m_Iterator->next.reset();
        return false;
    }
    const std::pair<DocumentKey, DocumentRecord> pair = *at;
    uri = pair.first.first;
    key = pair.first.second;
    addDate = pair.second.AddDate;
    updateDate = pair.second.UpdateDate;
    accessDate = pair.second.AccessDate;
    {
        CriticalSectionLock buffer(m_BufferLock);
        // The result is not tested: unlike in Load, a block without its marker raises no error and
        // the iteration goes on. The bytes are appended, so a caller that reuses one buffer must
        // empty it between calls.
        ReadData(pair.second, data);
    }
    ++at;
    if (at.IsEnd())
        m_Iterator->next.reset();
    else
        m_Iterator->next = at->first;
    return true;
}

void DocumentsManager::SkipDocuments(std::uint32_t count)
{
    CriticalSectionLock tree(m_TreeLock);
    if (m_Iterator == nullptr || !m_Iterator->next || count == 0)
        return;
    auto at = m_Files->Tree().LowerBound(*m_Iterator->next);
    // The search itself skips nothing; each step of the loop passes one record. Standing on the
    // second of five records, a count of 3 leads to the fifth, and 4 or more end the iteration.
    for (std::uint32_t i = 0; i < count && !at.IsEnd(); ++i)
        ++at;
    if (at.IsEnd())
        m_Iterator->next.reset();
    else
        m_Iterator->next = at->first;
}

void DocumentsManager::ReleaseIterator()
{
    CriticalSectionLock tree(m_TreeLock);
    m_Iterator.reset();
}

// ---- Commit protocol ----------------------------------------------------------------------

void DocumentsManager::PreCommit()
{
    if (m_Config.GetReadOnly())
        DOCUMENTS_MANAGER_THROW(Messages::READ_ONLY);
    CommitLocks locks(m_ShrinkLock, m_TreeLock, m_BufferLock, m_FreeListLock, *m_Files);
    if (m_SwapPending)
        DOCUMENTS_MANAGER_THROW(Messages::SWAP_PENDING);
    // A second PreCommit finds its transaction complete already.
    if (!m_Log->IsPreCommitted())
        m_Log->PreCommit(m_Files->GetAppendPosition());
    m_PreCommitDone = true;
}

void DocumentsManager::Commit()
{
    if (m_Config.GetReadOnly())
        DOCUMENTS_MANAGER_THROW(Messages::READ_ONLY);
    CommitLocks locks(m_ShrinkLock, m_TreeLock, m_BufferLock, m_FreeListLock, *m_Files);
    if (m_SwapPending)
        DOCUMENTS_MANAGER_THROW(Messages::SWAP_PENDING);
    // Apply comes first; if it raises an error, the compression memory and the pre-commit flag
    // stay as they were.
    m_Log->Apply();
    m_Compression->ClearMemory();
    m_PreCommitDone = false;
}

void DocumentsManager::Rollback()
{
    if (m_Config.GetReadOnly())
        DOCUMENTS_MANAGER_THROW(Messages::READ_ONLY);
    CommitLocks locks(m_ShrinkLock, m_TreeLock, m_BufferLock, m_FreeListLock, *m_Files);
    if (m_SwapPending)
        DOCUMENTS_MANAGER_THROW(Messages::SWAP_PENDING);
    // The compressed bytes held in memory belong to a change that is already in the log or has
    // failed, so they can go before the log is discarded.
    m_Compression->ClearMemory();
    m_Log->Discard();
}

} // namespace DocumentsManagerNS
