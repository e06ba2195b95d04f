/*
 * Stores the documents of a slice: an index file of fixed-size records placed by document id, and
 * a data file of units, each made of the stored document, the u32 length of its word block and the
 * block itself. Between BeginTransaction and PreCommit, additions, deletions and rank changes go
 * to a journal and to memory; Commit replays the journal into the files, and Rollback drops it.
 * The weights are also kept in a chunked cache. Where locks are nested, the order is index file,
 * data file, cache. Shrink writes a compacted copy into another folder.
 */
#include <KeywordIndexEngine/FileIndexedDocuments.h>

#include <KeywordIndexEngine/KIEException.h>
#include <KeywordIndexEngine/KIEFileBuffer.h>
#include <KeywordIndexEngine/KIETransaction.h>
#include <KeywordIndexEngine/SliceTransactionLayout.h>

#include <VorskBase/VorskBinaryStream.h>
#include <VorskBase/VorskByteStreamBuf.h>
#include <VorskCore/VorskLogCallInterface.h>
#include <VorskFile/VorskCFileBuffer.h>

#include "IndexFileHelpers.h"
#include "KIECrashPoints.h"
#include "StoredBlockInflater.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <stdexcept>

namespace Tolvan {

using Testing::KIECrashPoint;
using Testing::ReachKIECrashPoint;
using VorskThread::CriticalSectionLock;

namespace {

constexpr std::uint32_t DOCUMENT_RECORD = FileIndexedDocuments::RECORD_SIZE;
// The deleted set grows in steps of this many bits (32768 bytes).
constexpr std::uint32_t DELETED_SET_STEP = 262144;
constexpr std::uint32_t COMPACTION_BUFFER = 2097152;
// In-slice document ids are 24-bit.
constexpr std::uint32_t MAX_DOCUMENT_ID = 0xFFFFFF;

// Holds the cache's lock for writing for a scope.
class CacheWriteLock {
public:
    explicit CacheWriteLock(VorskThread::ReadWriteSemaphore& lock) : m_Lock(lock) { m_Lock.WriteLock(); }
    ~CacheWriteLock() { m_Lock.WriteUnlock(); }
    CacheWriteLock(const CacheWriteLock&) = delete;
    CacheWriteLock& operator=(const CacheWriteLock&) = delete;

private:
    VorskThread::ReadWriteSemaphore& m_Lock;
};


} // namespace

// The file objects take their names from m_BasePath, so it must stay declared ahead of them.
FileIndexedDocuments::FileIndexedDocuments(const KeywordIndexEngineConfig& config, bool readOnly)
    : m_BasePath(config.GetIndexFilesPathAsString() + "/Documents"), m_Config(config), m_ReadOnly(readOnly),
      m_Index(m_BasePath + ".dix", std::max<std::uint32_t>(config.GetDocumentsIndexGrowSize(), DOCUMENT_RECORD)),
      m_Data(m_BasePath + ".din", std::max<std::uint64_t>(config.GetDocumentsInfoGrowSize(), 1)),
      m_FreeList(m_BasePath + ".din.pty", ~std::uint64_t{0}, ~std::uint64_t{0}),
      m_Buffers(std::make_unique<KIEFileBuffer>(OPERATION_DATA, 0, m_FreeList, 4)),
      m_Journal(std::make_unique<KIETransaction>(m_BasePath + ".dtr", false))
{
    OpenFiles(readOnly);
}

FileIndexedDocuments::~FileIndexedDocuments() = default;

void FileIndexedDocuments::OpenFiles(bool readOnly)
{
    Detail::OpenIndexFile(m_Data, readOnly);
    Detail::OpenIndexFile(m_Index, readOnly);
    // m_IndexEnd is where the next record will go; it runs ahead of the file while added records
    // wait in memory or in the journal.
    m_IndexEnd = m_Index.Size();
}

// ---- Weight cache ------------------------------------------------------------

RankingEngineDocWeight FileIndexedDocuments::GetDocumentWeight(std::uint32_t documentID) const
{
    if (documentID >= m_CacheCount.load(std::memory_order_relaxed))
        return {};
    return m_Weights[documentID / CACHE_CHUNK][documentID % CACHE_CHUNK];
}

// Puts a weight at its document's place in the cache, growing it as needed; the caller holds
// m_CacheLock for writing. Chunks before the last are kept at full size, since the lookup divides
// by CACHE_CHUNK and the count is worked out from the size of the last chunk. Ids skipped on the
// way get default weights.
void FileIndexedDocuments::SetCachedWeight(std::uint32_t documentID, const RankingEngineDocWeight& weight)
{
    const std::uint32_t chunk = documentID / CACHE_CHUNK;
    while (m_Weights.size() <= chunk) {
        if (!m_Weights.empty())
            m_Weights.back().resize(CACHE_CHUNK);
        m_Weights.emplace_back();
    }
    std::vector<RankingEngineDocWeight>& entries = m_Weights[chunk];
    const std::uint32_t index = documentID % CACHE_CHUNK;
    if (entries.size() <= index) {
        // Room is taken in steps of 10000, so that adding documents one by one does not reallocate
        // each time: index 12345 reserves 2 * 10000 entries, capped at CACHE_CHUNK.
        entries.reserve(std::min<std::size_t>((index / 10000 + 1) * std::size_t{10000}, CACHE_CHUNK));
        entries.resize(index + 1);
    }
    entries[index] = weight;
    const std::size_t count = (m_Weights.size() - 1) * std::size_t{CACHE_CHUNK} + m_Weights.back().size();
    m_CacheCount.store(static_cast<std::uint32_t>(count), std::memory_order_relaxed);
}

// Shortens the cache to `count` entries and does nothing if it is already that short. The number
// of chunks is rounded up: two full chunks and five more entries give three chunks, the last
// resized to 5. For 0 no chunk is left, hence the test before back().
void FileIndexedDocuments::TruncateCache(std::uint32_t count)
{
    if (count >= m_CacheCount.load(std::memory_order_relaxed))
        return;
    const std::size_t chunks = (count + std::size_t{CACHE_CHUNK} - 1) / CACHE_CHUNK;
    m_Weights.resize(chunks);
    if (chunks != 0)
        m_Weights.back().resize(count - (chunks - 1) * std::size_t{CACHE_CHUNK});
    m_CacheCount.store(count, std::memory_order_relaxed);
}

void FileIndexedDocuments::LoadWeights()
{
    // Rebuilds the cache and the stored totals from the index file. The file lock is held
    // throughout, because the seek position is shared. Commit calls this with the lock already
    // taken, so the lock must be re-entrant.
    CriticalSectionLock lock(m_Index.GetCriticalSection());
    CacheWriteLock cache(m_CacheLock);
    m_Weights.clear();
    m_CacheCount.store(0, std::memory_order_relaxed);
    m_StoredRecords = 0;
    m_StoredDataEnd = 0;
    const std::uint32_t records = m_Index.Size() / DOCUMENT_RECORD;
    if (records == 0)
        return;
    std::vector<IndexFileStruct> batch(PENDING_RECORDS);
    m_Index.Seek(0, VorskFile::CFileBase::FROM_BEGIN, VorskFile::CFileBase::FORWARD);
    for (std::uint32_t first = 0; first < records; first += PENDING_RECORDS) {
        const std::uint32_t count = std::min(PENDING_RECORDS, records - first);
        m_Index.Read(batch.data(), DOCUMENT_RECORD, count, true);
        for (std::uint32_t i = 0; i < count; ++i) {
            const std::uint32_t id = first + i;
            if (id % CACHE_CHUNK == 0) {
                m_Weights.emplace_back();
                m_Weights.back().reserve(std::min<std::uint32_t>((records - id) / 10000 * 10000 + 10000, CACHE_CHUNK));
            }
            // Empty records are cached as well, so that a weight's index stays equal to its
            // document id.
            m_Weights.back().push_back(batch[i].Weight);
            if (!batch[i].IsEmpty()) {
                ++m_StoredRecords;
                // The unit's stored part, then the u32 length of its word
                // block.
                const std::uint64_t end = batch[i].Offset + batch[i].StoredLength + 4;
                m_StoredDataEnd = std::max(m_StoredDataEnd, end < batch[i].Offset ? ~std::uint64_t{0} : end);
            }
        }
    }
    m_CacheCount.store(records, std::memory_order_relaxed);
}

std::uint64_t FileIndexedDocuments::GetIndexFileSize()
{
    CriticalSectionLock lock(m_Index.GetCriticalSection());
    return m_Index.Size();
}

std::uint64_t FileIndexedDocuments::GetDataFileSize()
{
    CriticalSectionLock lock(m_Data.GetCriticalSection());
    return m_Data.Size();
}

// ---- Transactions ------------------------------------------------------------

void FileIndexedDocuments::BeginTransaction()
{
    // Starts the journal with the sizes of both files, index first; Commit reads them in this
    // order and sets the files back to them. The cache count is noted for Rollback, which has to
    // drop the weights that AddDocument caches ahead of the commit.
    m_PendingRecords.clear();
    m_FirstPending = NO_PENDING;
    m_DeletedNow.clear();
    m_CacheCountAtBegin = m_CacheCount.load(std::memory_order_relaxed);
    m_Journal->Open(false);
    Vorsk::BinaryStream& stream = m_Journal->GetStream();
    {
        CriticalSectionLock lock(m_Index.GetCriticalSection());
        stream << m_Index.Size();
        m_IndexEnd = m_Index.Size();
        m_Pending.clear();
    }
    CriticalSectionLock lock(m_Data.GetCriticalSection());
    stream << m_Data.Size();
}

// Reads one document from a transaction stream, queues its record and passes its unit on towards
// the journal; the index and data files stay untouched until Commit. Ids must ascend, because a
// record's place in the file is its id.
void FileIndexedDocuments::AddDocument(std::uint32_t documentID, std::uint16_t collectionID,
                                       Vorsk::BinaryStream& stream)
{
    std::uint32_t originalSize = 0;
    IndexFileStruct record;
    std::uint32_t storedLength = 0;
    std::uint32_t wordsLength = 0;
    stream >> originalSize;
    stream.Read(&record.Weight, RankingEngineDocWeight::STREAMED_SIZE);
    stream >> storedLength >> wordsLength;
    record.StoredLength = storedLength;
    // The unit has the word block's length between its two parts: a stored part of 100 bytes and
    // 20 bytes of words make 124. The sum is taken in 64 bits, so that lengths from the stream
    // can't wrap, and must fit the 32-bit sizes used below.
    const std::uint64_t unitSize = std::uint64_t{storedLength} + 4 + wordsLength;
    if (unitSize > 0xFFFFFFFFu)
        throw Vorsk::BinaryStreamException();
    // After a flush no record is waiting, and the numbering goes on from m_IndexEnd, which also
    // counts the records already in the journal.
    if (m_FirstPending == NO_PENDING)
        m_FirstPending = m_IndexEnd / DOCUMENT_RECORD;
    const std::uint64_t next = std::uint64_t{m_FirstPending} + m_PendingRecords.size();
    if (documentID < next || documentID > MAX_DOCUMENT_ID)
        throw std::invalid_argument("FileIndexedDocuments::AddDocument: ids must ascend past the records");
    // The unit, as the record carries it.
    m_Unit.resize(static_cast<std::size_t>(unitSize));
    stream.Read(m_Unit.data(), static_cast<std::uint32_t>(unitSize));
    auto reserve = static_cast<std::uint32_t>(unitSize);
    std::uint64_t offset = 0;
    m_Buffers->Write(m_Unit.data(), reserve, reserve, offset, &m_Journal->GetStream());
    record.Offset = offset;

    // Skipped ids get empty records. With a first pending id of 10 and two records waiting, `next`
    // is 12; document 15 moves m_IndexEnd on by three records and grows the list to five, and its
    // own record then lands at index 5.
    if (documentID != next) {
        m_IndexEnd += static_cast<std::uint32_t>(documentID - next) * DOCUMENT_RECORD;
        m_PendingRecords.resize(documentID - m_FirstPending);
    }
    m_PendingRecords.push_back(record);
    m_IndexEnd += DOCUMENT_RECORD;
    CollectionCounters& pending = m_Pending[collectionID];
    pending.OriginalSize += originalSize;
    pending.Documents += 1;
    if (m_PendingRecords.size() >= PENDING_RECORDS)
        FlushIndexCache(OPERATION_INDEX);
    CacheWriteLock cache(m_CacheLock);
    SetCachedWeight(documentID, record.Weight);
}

// Moves the waiting records into one journal entry: code, byte offset, byte count, records. The
// data buffers are flushed first, so that the replay writes the units before the records that
// point to them.
void FileIndexedDocuments::FlushIndexCache(TransactionOperations code)
{
    if (m_PendingRecords.empty())
        return;
    Vorsk::BinaryStream& stream = m_Journal->GetStream();
    m_Buffers->Flush(&stream);
    const auto bytes = static_cast<std::uint32_t>(m_PendingRecords.size() * DOCUMENT_RECORD);
    stream << static_cast<std::uint32_t>(code) << m_FirstPending * DOCUMENT_RECORD << bytes;
    stream.Write(m_PendingRecords.data(), bytes);
    m_PendingRecords.clear();
    m_FirstPending = NO_PENDING;
}

// Returns the record as the index file has it, so additions of the running transaction are not
// seen. Past the end of the file the default record comes back, which counts as empty;
// LoadDocument relies on this. Takes the index lock itself, even when DeleteDocument already holds
// it.
FileIndexedDocuments::IndexFileStruct FileIndexedDocuments::ReadRecord(std::uint32_t documentID)
{
    IndexFileStruct record;
    CriticalSectionLock lock(m_Index.GetCriticalSection());
    if (std::uint64_t{documentID} * DOCUMENT_RECORD + DOCUMENT_RECORD <= m_Index.Size()) {
        m_Index.Seek(documentID * DOCUMENT_RECORD, VorskFile::CFileBase::FROM_BEGIN, VorskFile::CFileBase::FORWARD);
        m_Index.Read(&record, DOCUMENT_RECORD, 1, true);
    }
    return record;
}

// Journals the removal of a committed document, adds its word counts to `removedWords` and gives
// its space back to the free list. The result says whether the document had shingles; false also
// stands for an id that was already deleted in this transaction or has no document.
bool FileIndexedDocuments::DeleteDocument(std::uint32_t documentID,
                                          std::map<std::u16string, std::uint32_t>& removedWords)
{
    // The record stays in the index file until Commit, so without this set a second call would
    // free the same space and count the document twice.
    if (m_DeletedNow.count(documentID) != 0)
        return false;
    const Vorsk::SmartPtrToConst<IndexedDocument> document = LoadDocument(documentID);
    if (!document)
        return false;
    m_DeletedNow.insert(documentID);
    Vorsk::BinaryStream& stream = m_Journal->GetStream();
    stream << static_cast<std::uint32_t>(OPERATION_DELETE) << documentID << document->GetCollectionID()
           << documentID * DOCUMENT_RECORD;

    CriticalSectionLock indexLock(m_Index.GetCriticalSection());
    const IndexFileStruct record = ReadRecord(documentID);
    std::uint32_t wordsLength = 0;
    std::string words;
    {
        CriticalSectionLock dataLock(m_Data.GetCriticalSection());
        // Checks that the stored part and the length behind it lie inside the file before the
        // length is read; the words are checked the same way before memory is taken for them.
        Detail::SeekToRead(m_Data, record.Offset, std::uint64_t{record.StoredLength} + 4);
        Detail::SeekToRead(m_Data, record.Offset + record.StoredLength, 4);
        m_Data.Read(&wordsLength, sizeof wordsLength, 1, true);
        Detail::SeekToRead(m_Data, record.Offset + record.StoredLength + 4, wordsLength);
        words.resize(wordsLength);
        if (wordsLength != 0)
            m_Data.Read(words.data(), 1, wordsLength, true);
    }
    // The block's code is one less than the count to add: code 2 adds 3.
    if (wordsLength != 0)
        for (const auto& [word, code] :
             SliceTransactionLayout::DecodeWordBlock(words))
            removedWords[word] += std::uint32_t{code} + 1;
    // Freed in memory for now; the list reaches the journal at PreCommit, and Rollback reloads it
    // from its file.
    m_FreeList.Free(std::uint64_t{record.StoredLength} + 4 + wordsLength, record.Offset);

    CollectionCounters& pending = m_Pending[document->GetCollectionID()];
    pending.DeletedDocuments += 1;
    if (!document->GetIsReference())
        pending.DeletedOriginalSize += document->GetOriginalSize();
    if (documentID >= m_Deleted.size()) {
        // Document 300000 falls into the second step, so the set grows to 524288 bits.
        const std::uint32_t bits = (documentID / DELETED_SET_STEP + 1) * DELETED_SET_STEP;
        m_Deleted.resize(bits, false);
    }
    m_Deleted.set(documentID, true);
    return !document->GetShingleBag().Shingles().empty();
}

// Journals new link ranks for records already in the index file. `ranks` and the records are
// walked together by id, so `ranks` must ascend and name an id once: the cursor moves on only at a
// match. A record passed without an entry loses its link rank: with ranks for 1 and 3, records 0
// and 2 go to zero. Differences within RANK_EPSILON are not written.
void FileIndexedDocuments::UpdateDocumentRankValue(const Ranks& ranks, const std::atomic<bool>& stop)
{
    std::uint32_t records = 0;
    {
        CriticalSectionLock lock(m_Index.GetCriticalSection());
        records = m_Index.Size() / DOCUMENT_RECORD;
    }
    if (records == 0 || ranks.empty())
        return;
    FlushIndexCache(OPERATION_INDEX);
    Vorsk::BinaryStream& stream = m_Journal->GetStream();
    std::vector<IndexFileStruct> batch(RANK_BATCH);
    std::size_t cursor = 0;
    for (std::uint32_t first = 0; first < records && !stop.load(std::memory_order_relaxed); first += RANK_BATCH) {
        if (cursor >= ranks.size())
            break;
        const std::uint32_t count = std::min(RANK_BATCH, records - first);
        {
            CriticalSectionLock lock(m_Index.GetCriticalSection());
            m_Index.Seek(first * DOCUMENT_RECORD, VorskFile::CFileBase::FROM_BEGIN, VorskFile::CFileBase::FORWARD);
            m_Index.Read(batch.data(), DOCUMENT_RECORD, count, true);
        }
        bool changed = false;
        for (std::uint32_t i = 0; i < count; ++i) {
            if (cursor >= ranks.size() || stop.load(std::memory_order_relaxed))
                break;
            const std::uint32_t id = first + i;
            RankingEngineDocWeight& weight = batch[i].Weight;
            const float current = weight.GetLinkRank();
            if (ranks[cursor].first == id) {
                if (std::fabs(current - ranks[cursor].second) > RANK_EPSILON) {
                    weight.SetLinkRank(ranks[cursor].second);
                    changed = true;
                }
                ++cursor;
            } else if (std::fabs(current) > RANK_EPSILON) {
                weight.SetLinkRank(0.0f);
                changed = true;
            }
        }
        // One changed record is enough to journal the whole batch; a batch without changes adds
        // nothing. The separate code makes Commit rebuild the weight cache.
        if (changed) {
            m_Buffers->Flush(&stream);
            stream << static_cast<std::uint32_t>(OPERATION_RANKS) << first * DOCUMENT_RECORD
                   << count * DOCUMENT_RECORD;
            stream.Write(batch.data(), count * DOCUMENT_RECORD);
        }
    }
}

void FileIndexedDocuments::PreCommit(const std::atomic<bool>&)
{
    // Completes the journal: waiting records, remaining data, and the free list last. Commit takes
    // the free list's code as the end mark, so nothing may be written after the list.
    FlushIndexCache(OPERATION_INDEX);
    Vorsk::BinaryStream& stream = m_Journal->GetStream();
    // FlushIndexCache returns early when no record waits, and buffered data must reach the journal
    // even then.
    m_Buffers->Flush(&stream);
    ReachKIECrashPoint(KIECrashPoint::DOCUMENTS_RECORDS_WRITTEN);
    {
        CriticalSectionLock lock(m_Data.GetCriticalSection());
        stream << static_cast<std::uint32_t>(OPERATION_FREE_LIST)
               << static_cast<const VorskFile::EmptyListT<std::uint64_t>&>(m_FreeList);
    }
    ReachKIECrashPoint(KIECrashPoint::DOCUMENTS_LIST_WRITTEN);
    m_Journal->Close();
    m_PendingRecords = {};
    m_FirstPending = NO_PENDING;
}

// Copies one block of records from the journal to the index file, for additions and for ranks.
// Offset and length must be multiples of the record size and end within 32 bits; anything else is
// treated as a damaged journal.
void FileIndexedDocuments::UpdateIndexFromTransaction(Vorsk::BinaryStream& stream)
{
    std::uint32_t offset = 0;
    std::uint32_t bytes = 0;
    stream >> offset >> bytes;
    if (offset % DOCUMENT_RECORD != 0 || bytes % DOCUMENT_RECORD != 0 ||
        std::uint64_t{offset} + bytes > 0xFFFFFFFFu)
        throw Vorsk::BinaryStreamException();
    CriticalSectionLock lock(m_Index.GetCriticalSection());
    Detail::CopyIntoFile<unsigned int>(stream, m_Index, offset, bytes);
}

// Empties a deleted document's record and its cached weight. The record is overwritten, not taken
// out, so later ids keep their places. The offset in the entry follows from the id, and a mismatch
// is treated as a damaged journal.
void FileIndexedDocuments::DeleteDocumentFromTransaction(Vorsk::BinaryStream& stream)
{
    std::uint32_t documentID = 0;
    std::uint16_t collectionID = 0;
    std::uint32_t offset = 0;
    stream >> documentID >> collectionID >> offset;
    if (documentID > MAX_DOCUMENT_ID || offset != documentID * DOCUMENT_RECORD)
        throw Vorsk::BinaryStreamException();
    CriticalSectionLock lock(m_Index.GetCriticalSection());
    {
        CacheWriteLock cache(m_CacheLock);
        SetCachedWeight(documentID, RankingEngineDocWeight{});
    }
    const IndexFileStruct empty;
    m_Index.Seek(offset, VorskFile::CFileBase::FROM_BEGIN, VorskFile::CFileBase::FORWARD);
    m_Index.Write(&empty, DOCUMENT_RECORD, 1);
}

// The list is streamed through its base class, as PreCommit wrote it, then saved to its own file.
// The data file is flushed here, before Commit clears the journal.
void FileIndexedDocuments::StoreFreeList(Vorsk::BinaryStream& stream)
{
    CriticalSectionLock lock(m_Data.GetCriticalSection());
    stream >> static_cast<VorskFile::EmptyListT<std::uint64_t>&>(m_FreeList);
    m_FreeList.Save();
    m_Data.Flush();
}

// Applies the journal; if there is none, nothing is done. Entries name the places they write to,
// and the journal is cleared after both files are flushed, so a replay that was broken off can be
// repeated from the first entry with the same result.
void FileIndexedDocuments::Commit(const std::atomic<bool>& stop)
{
    if (!m_Journal->Exists())
        return;
    m_Journal->Open(true);
    Vorsk::BinaryStream& stream = m_Journal->GetStream();
    std::uint32_t indexSize = 0;
    std::uint64_t dataSize = 0;
    stream >> indexSize;
    {
        CriticalSectionLock lock(m_Index.GetCriticalSection());
        // Another size than at the start of the transaction can remain from a replay that was
        // broken off. The weights are reloaded then, to match the resized file.
        if (m_Index.Size() != indexSize) {
            m_Index.Resize(indexSize);
            LoadWeights();
        }
    }
    stream >> dataSize;
    {
        CriticalSectionLock lock(m_Data.GetCriticalSection());
        m_Data.Resize(dataSize);
    }
    ReachKIECrashPoint(KIECrashPoint::DOCUMENTS_FILES_CUT);
    bool ended = false;
    bool rebuild = false;
    while (!ended && !stop.load(std::memory_order_relaxed)) {
        std::uint32_t code = 0;
        stream >> code;
        switch (code) {
        case OPERATION_DATA: {
            std::uint64_t offset = 0;
            std::uint32_t bytes = 0;
            stream >> offset >> bytes;
            if (offset + bytes < offset)
                throw Vorsk::BinaryStreamException();
            CriticalSectionLock indexLock(m_Index.GetCriticalSection());
            CriticalSectionLock dataLock(m_Data.GetCriticalSection());
            Detail::CopyIntoFile<std::uint64_t>(stream, m_Data, offset, bytes);
            break;
        }
        case OPERATION_DELETE:
            DeleteDocumentFromTransaction(stream);
            break;
        case OPERATION_INDEX:
            UpdateIndexFromTransaction(stream);
            break;
        case OPERATION_RANKS:
            UpdateIndexFromTransaction(stream);
            rebuild = true;
            break;
        case OPERATION_FREE_LIST:
            ended = true;
            break;
        default:
            break;
        }
        ReachKIECrashPoint(KIECrashPoint::DOCUMENTS_RECORD_REPLAYED);
    }
    // A stop closes the journal but keeps it, so the next Commit starts over from the first entry.
    if (!ended || stop.load(std::memory_order_relaxed)) {
        m_Journal->Close();
        return;
    }
    StoreFreeList(stream);
    ReachKIECrashPoint(KIECrashPoint::DOCUMENTS_LIST_STORED);
    {
        CriticalSectionLock lock(m_Index.GetCriticalSection());
        // The index must be flushed before the journal goes, since the replay can't be repeated
        // without the journal.
        m_Index.Flush();
        ReachKIECrashPoint(KIECrashPoint::DOCUMENTS_FILES_FLUSHED);
        m_Journal->Close();
        m_Journal->Clear();
        ReachKIECrashPoint(KIECrashPoint::DOCUMENTS_JOURNAL_DELETED);
        if (rebuild)
            LoadWeights();
        // The pending counters are dropped here, not added to m_Committed; the merged totals are
        // written by SaveInfo and come back in through LoadInfo.
        m_Pending.clear();
        m_IndexEnd = m_Index.Size();
    }
    m_DeletedNow.clear();
}

// Drops the running transaction in memory and on disk. The free list is reloaded from its file,
// because deletions have already changed it in memory.
void FileIndexedDocuments::Rollback()
{
    CriticalSectionLock indexLock(m_Index.GetCriticalSection());
    CriticalSectionLock dataLock(m_Data.GetCriticalSection());
    m_FreeList.Load();
    m_Buffers->Reset();
    m_Journal->Clear();
    m_Pending.clear();
    m_PendingRecords = {};
    m_FirstPending = NO_PENDING;
    m_IndexEnd = m_Index.Size();
    m_DeletedNow.clear();
    // The weights of the transaction's additions go: entry d must stay the
    // weight of document d when the transaction is applied again.
    CacheWriteLock cache(m_CacheLock);
    // With 100 weights at the start and documents 100 to 104 added, the 105 entries shrink to 100.
    // The cache is not cut below the number of records in the file.
    TruncateCache(std::max(m_CacheCountAtBegin, m_Index.Size() / DOCUMENT_RECORD));
}

// Drops the changed free list and the buffered data but, unlike Rollback, leaves the journal
// alone, so that a completed one can still be applied by Commit.
void FileIndexedDocuments::ForceQuit()
{
    m_FreeList.Load();
    m_Buffers->Reset();
}

// ---- Reading -----------------------------------------------------------------

Vorsk::SmartPtrToConst<IndexedDocument> FileIndexedDocuments::LoadDocument(std::uint32_t documentID)
{
    const IndexFileStruct record = ReadRecord(documentID);
    if (record.IsEmpty())
        return {};
    std::string stored;
    {
        CriticalSectionLock lock(m_Data.GetCriticalSection());
        // Checked against the file before anything is allocated.
        Detail::SeekToRead(m_Data, record.Offset, record.StoredLength);
        stored.resize(record.StoredLength);
        if (record.StoredLength != 0)
            m_Data.Read(stored.data(), 1, record.StoredLength, true);
    }
    // Inflating and parsing run after the data lock is released, so they don't hold up other
    // readers.
    Vorsk::SmartPtr<IndexedDocument> document(new IndexedDocument(documentID));
    document->SetPhysicalID(m_Config.GetPhysicalID());
    document->SetMirrorID(m_Config.GetMirrorID());
    document->SetSliceID(m_Config.GetSliceID());
    Vorsk::ByteStreamBuf buffer(Detail::InflateStoredBlock(stored));
    Vorsk::BinaryStream stream(buffer);
    document->Load(stream);
    return Vorsk::SmartPtrToConst<IndexedDocument>(document);
}

// Copies the word block as stored, without decoding it. It goes through a fixed piece on the
// stack, so no second buffer of the block's full length is needed here.
void FileIndexedDocuments::LoadWCLBuffer(std::uint32_t documentID, Vorsk::BinaryStreamBuf& buffer)
{
    const IndexFileStruct record = ReadRecord(documentID);
    CriticalSectionLock lock(m_Data.GetCriticalSection());
    // An id without document (offset all ones) fails here, as a seek out
    // of range.
    if (record.IsEmpty())
        throw VorskFile::SeekOutOfRangeException();
    Detail::SeekToRead(m_Data, record.Offset, std::uint64_t{record.StoredLength} + 4);
    Detail::SeekToRead(m_Data, record.Offset + record.StoredLength, 4);
    std::uint32_t wordsLength = 0;
    m_Data.Read(&wordsLength, sizeof wordsLength, 1, true);
    Detail::SeekToRead(m_Data, record.Offset + record.StoredLength + 4, wordsLength);
    buffer.Clear();
    char piece[Detail::INDEX_FILE_COPY_PIECE];
    for (std::uint32_t done = 0; done < wordsLength;) {
        const std::uint32_t count = std::min(Detail::INDEX_FILE_COPY_PIECE, wordsLength - done);
        m_Data.Read(piece, 1, count, true);
        buffer.Write(piece, count);
        done += count;
    }
}

// Tells just whether the id lies within the index file; an emptied record passes too. The product
// is taken in 64 bits, so that a large id can't wrap to a valid offset.
bool FileIndexedDocuments::IsDocumentValid(std::uint32_t documentID)
{
    CriticalSectionLock lock(m_Index.GetCriticalSection());
    return std::uint64_t{documentID} * DOCUMENT_RECORD < m_Index.Size();
}

// False means that the file has an empty record for the id; an id past the end of the file counts
// as indexed.
bool FileIndexedDocuments::DocumentIsIndexed(std::uint32_t documentID)
{
    {
        CriticalSectionLock lock(m_Index.GetCriticalSection());
        if (std::uint64_t{documentID} * DOCUMENT_RECORD + DOCUMENT_RECORD > m_Index.Size())
            return true;
    }
    return !ReadRecord(documentID).IsEmpty();
}

void FileIndexedDocuments::GetStatistics(KeywordIndexEngineSliceStatistics& statistics)
{
    // Goes over a copy of the map, as the loop sets entries in the statistics it came from.
    // Collections missing from m_Committed end up with cleared figures, while the pending numbers
    // are carried over, since nothing here could supply them.
    for (const auto& [collection, existing] : KeywordIndexEngineSliceStatistics::CollectionMap(
             statistics.GetCollectionsStats())) {
        KeywordIndexEngineCollectionStatistics cleared;
        cleared.PendingDocumentsToAdd = existing.PendingDocumentsToAdd;
        cleared.PendingDocumentsToDelete = existing.PendingDocumentsToDelete;
        statistics.SetCollectionStats(collection, cleared);
    }
    CriticalSectionLock lock(m_Index.GetCriticalSection());
    for (const auto& [collection, counters] : m_Committed) {
        KeywordIndexEngineCollectionStatistics entry;
        statistics.GetCollectionStats(collection, entry);
        entry.OriginalSize = counters.OriginalSize;
        entry.DeletedOriginalSize = counters.DeletedOriginalSize;
        entry.NumberOfDocuments = counters.Documents;
        entry.DeletedDocuments = counters.DeletedDocuments;
        statistics.SetCollectionStats(collection, entry);
    }
}

std::uint64_t FileIndexedDocuments::GetDiskSpaceUsed()
{
    std::uint64_t total = 0;
    {
        CriticalSectionLock lock(m_Index.GetCriticalSection());
        total += m_Index.Allocated();
    }
    {
        CriticalSectionLock lock(m_Data.GetCriticalSection());
        const std::string& list = m_FreeList.GetFileName();
        total += m_Data.Allocated() + Detail::FileSizeIfAny(list) + Detail::FileSizeIfAny(list + ".new") +
                 Detail::FileSizeIfAny(list + ".tmp");
    }
    return total + Detail::FileSizeIfAny(m_BasePath + ".dtr");
}

// ---- Information ---------------------------------------------------------------

void FileIndexedDocuments::WriteCounters(Vorsk::BinaryStream& stream, const Counters& counters)
{
    // LoadInfo reads the fields in this order, so the two have to change together.
    stream << static_cast<std::uint32_t>(counters.size());
    for (const auto& [collection, record] : counters)
        stream << collection << record.OriginalSize << record.DeletedOriginalSize << record.Documents
               << record.DeletedDocuments;
}

// Writes the counters with the running transaction merged in, then the deleted set; m_Committed
// itself is not changed. With 1000 bytes committed, 200 added and 300 deleted, OriginalSize is
// written as 900 and DeletedOriginalSize grows by 300.
void FileIndexedDocuments::SaveInfo(Vorsk::BinaryStreamBuf& buffer)
{
    CriticalSectionLock lock(m_Index.GetCriticalSection());
    Counters merged = m_Committed;
    for (const auto& [collection, change] : m_Pending) {
        CollectionCounters& record = merged[collection];
        record.OriginalSize += change.OriginalSize - change.DeletedOriginalSize;
        record.DeletedOriginalSize += change.DeletedOriginalSize;
        record.Documents += change.Documents - change.DeletedDocuments;
        record.DeletedDocuments += change.DeletedDocuments;
    }
    Vorsk::BinaryStream stream(buffer);
    WriteCounters(stream, merged);
    const std::uint32_t bits = m_Deleted.size();
    stream << bits;
    if (bits != 0) {
        // The set is kept high bit first. For 10 bits, 0xFF00 >> 2 is 0x3FC0, and its low byte
        // 0xC0 keeps the two valid bits of the second byte.
        std::string bytes(reinterpret_cast<const char*>(m_Deleted.getPtr()), m_Deleted.sizeInBytes());
        // The bits past the set's size are not significant: stored as 0.
        if (bits % 8 != 0)
            bytes.back() = static_cast<char>(bytes.back() & static_cast<char>(0xFF00u >> (bits % 8)));
        stream.Write(bytes.data(), static_cast<std::uint32_t>(bytes.size()));
    }
}

// Replaces the committed counters and the deleted set. Everything is read into locals first, so a
// read that throws leaves the members as they were. The number of documents is the sum over the
// collections.
void FileIndexedDocuments::LoadInfo(Vorsk::BinaryStreamBuf& buffer)
{
    CriticalSectionLock lock(m_Index.GetCriticalSection());
    Vorsk::BinaryStream stream(buffer);
    std::uint32_t count = 0;
    stream >> count;
    Counters committed;
    std::uint32_t documents = 0;
    for (std::uint32_t i = 0; i < count; ++i) {
        std::uint16_t collection = 0;
        CollectionCounters record;
        stream >> collection >> record.OriginalSize >> record.DeletedOriginalSize >> record.Documents >>
            record.DeletedDocuments;
        committed[collection] = record;
        documents += record.Documents;
    }
    std::uint32_t bits = 0;
    stream >> bits;
    // Read as the bytes arrive: a damaged count allocates nothing.
    std::string bytes;
    // Rounded up to whole bytes, so 10 bits take 2. Done in 64 bits, as adding 7 could wrap a
    // large count.
    const std::uint64_t wanted = (std::uint64_t{bits} + 7) / 8;
    char piece[Detail::INDEX_FILE_COPY_PIECE];
    while (bytes.size() < wanted) {
        const auto chunk = static_cast<std::uint32_t>(std::min<std::uint64_t>(sizeof piece, wanted - bytes.size()));
        stream.Read(piece, chunk);
        bytes.append(piece, chunk);
    }
    m_Committed = std::move(committed);
    m_NumberOfDocuments.store(documents, std::memory_order_relaxed);
    m_Deleted = bits == 0 ? Vorsk::BitVector()
                          : Vorsk::BitVector(reinterpret_cast<const std::uint8_t*>(bytes.data()), bits);
}

// ---- Compaction --------------------------------------------------------------

void FileIndexedDocuments::Shrink(const std::u16string& targetFolder, Vorsk::BinaryStreamBuf& info,
                                  const Vorsk::FastVector<std::uint32_t>& removed, const IdPairs& changed,
                                  const Vorsk::SmartPtr<Vorsk::LogEntryCallInterface>& progress,
                                  const std::atomic<bool>& stop)
{
    // Writes a copy of the documents into `targetFolder` without the ids in `removed`, which must
    // ascend. A surviving document's new id is the place its record gets; `changed` is only asked
    // whether it is empty. With ids 0 to 3 and 1 removed, the records of 0, 2 and 3 become 0, 1
    // and 2 in an empty target.
    KeywordIndexEngineConfig target(m_Config);
    target.SetIndexFilesPath(targetFolder);
    const std::string targetPath = target.GetIndexFilesPathAsString();
    if (removed.empty() && changed.empty()) {
        {
            CriticalSectionLock indexLock(m_Index.GetCriticalSection());
            CriticalSectionLock dataLock(m_Data.GetCriticalSection());
            // With no id to drop or move, the files are copied as they are. Both locks are held
            // from the close to the reopening, so that other threads don't meet a closed file.
            m_Index.Close();
            m_Data.Close();
            const std::filesystem::path folder = std::filesystem::path(m_BasePath).parent_path();
            for (const auto& entry : std::filesystem::directory_iterator(folder)) {
                const std::string name = entry.path().filename().string();
                if (entry.is_regular_file() && name.rfind("Documents", 0) == 0)
                    std::filesystem::copy_file(entry.path(), std::filesystem::path(targetPath) / name,
                                               std::filesystem::copy_options::overwrite_existing);
            }
            OpenFiles(m_ReadOnly);
        }
        SaveInfo(info);
        if (progress)
            progress->SetProgress(1.0);
        return;
    }

    const std::string base = targetPath + "/Documents";
    VorskFile::PersistentEmptyListT<std::uint64_t> freeList(base + ".din.pty", ~std::uint64_t{0},
                                                            ~std::uint64_t{0});
    VorskFile::CFileGrowT<unsigned int> index(base + ".dix", std::max<std::uint32_t>(m_Config.GetDocumentsIndexGrowSize(),
                                                                                        DOCUMENT_RECORD));
    VorskFile::CFileGrowT<std::uint64_t> data(base + ".din", std::max<std::uint64_t>(m_Config.GetDocumentsInfoGrowSize(), 1));
    index.Open(VorskFile::CFileBase::MODE_READ_WRITE);
    data.Open(VorskFile::CFileBase::MODE_READ_WRITE);
    // Units are appended after what the target already holds; `written` is the offset of the next
    // one.
    std::uint64_t written = data.Size();
    {
        // The buffers have their own scope, so that they are flushed and gone before the files are
        // closed.
        VorskFile::OCFileBufferT<unsigned int> indexOut(&index, COMPACTION_BUFFER);
        VorskFile::OCFileBufferT<std::uint64_t> dataOut(&data, COMPACTION_BUFFER);
        indexOut.SeekP(index.Size());
        dataOut.SeekP(written);

        std::uint32_t records = 0;
        {
            CriticalSectionLock lock(m_Index.GetCriticalSection());
            records = m_Index.Size() / DOCUMENT_RECORD;
        }
        // Progress is set about twenty times. The step is at least 1, as fewer than 20 records
        // would round it to 0 and the remainder below would divide by zero.
        const std::uint32_t step = std::max<std::uint32_t>(1, static_cast<std::uint32_t>(records * 0.05));
        std::vector<IndexFileStruct> batch(PENDING_RECORDS);
        std::uint32_t batchFirst = 0;
        std::uint32_t batchCount = 0;
        std::size_t nextRemoved = 0;
        std::vector<char> unit;
        for (std::uint32_t id = 0; id < records && !stop.load(std::memory_order_relaxed); ++id) {
            if (progress && id % step == 0)
                progress->SetProgress(static_cast<double>(id) / records);
            while (nextRemoved < removed.size() && removed[nextRemoved] < id)
                ++nextRemoved;
            if (nextRemoved < removed.size() && removed[nextRemoved] == id)
                continue;
            if (id < batchFirst || id >= batchFirst + batchCount) {
                // The batch starts at the current id, so removed ids just before it are not read.
                // The lock is taken per batch, which lets others use the source in between.
                batchFirst = id;
                batchCount = std::min(PENDING_RECORDS, records - id);
                CriticalSectionLock lock(m_Index.GetCriticalSection());
                m_Index.Seek(id * DOCUMENT_RECORD, VorskFile::CFileBase::FROM_BEGIN, VorskFile::CFileBase::FORWARD);
                m_Index.Read(batch.data(), DOCUMENT_RECORD, batchCount, true);
            }
            const IndexFileStruct& old = batch[id - batchFirst];
            IndexFileStruct record = old;
            if (!old.IsEmpty()) {
                // An id without document that is not removed keeps an empty
                // record, so that the later ids keep their places.
                std::uint32_t wordsLength = 0;
                {
                    CriticalSectionLock lock(m_Data.GetCriticalSection());
                    Detail::SeekToRead(m_Data, old.Offset, std::uint64_t{old.StoredLength} + 4);
                    unit.resize(old.StoredLength + std::size_t{4});
                    m_Data.Read(unit.data(), 1, old.StoredLength + 4, true);
                    std::memcpy(&wordsLength, unit.data() + old.StoredLength, 4);
                    Detail::SeekToRead(m_Data, old.Offset + old.StoredLength + 4, wordsLength);
                    unit.resize(unit.size() + wordsLength);
                    if (wordsLength != 0)
                        m_Data.Read(unit.data() + old.StoredLength + 4, 1, wordsLength, true);
                }
                // The unit moves, so the copied record must point to its new place; its length and
                // weight stay as they were.
                record.Offset = written;
                dataOut.Write(unit.data(), static_cast<std::uint32_t>(unit.size()));
                written += unit.size();
            }
            indexOut.Write(&record, DOCUMENT_RECORD);
        }
        indexOut.Flush();
        dataOut.Flush();
    }
    if (stop.load(std::memory_order_relaxed)) {
        // A stopped run writes neither the info nor the free list, so the target is not complete.
        freeList.Load();
    } else {
        Vorsk::BinaryStream stream(info);
        // Removed documents take no space in the copy, so the deleted figures go to zero and the
        // deleted set is written with zero bits. The other counters already leave those documents
        // out, as SaveInfo subtracts them.
        Counters compacted = m_Committed;
        for (auto& [collection, record] : compacted) {
            record.DeletedOriginalSize = 0;
            record.DeletedDocuments = 0;
        }
        WriteCounters(stream, compacted);
        stream << std::uint32_t{0};
        // The units were written end to end, so the range from 0 to `written` is marked as in use;
        // an empty data file has nothing to reserve.
        if (written != 0)
            freeList.Reserve(written, 0);
        freeList.Save();
    }
    index.Close();
    data.Close();
    if (progress)
        progress->SetProgress(1.0);
}

} // namespace Tolvan
