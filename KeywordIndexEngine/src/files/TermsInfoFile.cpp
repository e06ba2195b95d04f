/*
 * Keeps, for each term, a region of one shared file filled with chunks of 6-byte entries and
 * 4-byte references. SaveDocuments packs new entries into a chunk and adds it at the region's end;
 * when it doesn't fit, MakeRoom reads the stored entries back, clears the record and leaves
 * everything in the caller's lists for another save into a new region. With direct write, chunks
 * go to the file; otherwise they go to a transaction stream that starts with the file size from
 * BeginTransaction and ends with the free list from PreCommit. On commit that stream is read in
 * the same order: CommitBegin, the Replay methods, then CommitEnd.
 */
#include <KeywordIndexEngine/TermsInfoFile.h>

#include <KeywordIndexEngine/KIEException.h>

#include <VorskBase/VorskBinaryStream.h>
#include <VorskCompression/VorskCompressionExceptions.h>
#include <VorskFile/VorskEmptyList.h>

#include "IndexFileHelpers.h"

#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

namespace Tolvan {

using VorskThread::CriticalSectionLock;

namespace Detail {

[[noreturn]] inline void ThrowDamagedChunk()
{
    throw VorskCompression::CompressionCorruptedStreamException();
}

// One complete zlib stream per chunk: level 1, memory level 6, window 15.
class ChunkDeflater {
public:
    ChunkDeflater()
    {
        if (deflateInit2(&m_Stream, 1, Z_DEFLATED, 15, 6, Z_DEFAULT_STRATEGY) != Z_OK)
            throw std::bad_alloc();
    }
    ~ChunkDeflater() { deflateEnd(&m_Stream); }
    // Not copyable: zlib's internal state belongs to one z_stream, and a copy would have both
    // destructors end the same state.
    ChunkDeflater(const ChunkDeflater&) = delete;
    ChunkDeflater& operator=(const ChunkDeflater&) = delete;

    // Appends the stream of `size` bytes to `out`; returns its length.
    std::uint32_t Deflate(const std::uint8_t* data, std::uint32_t size, std::vector<std::uint8_t>& out)
    {
        // A reset keeps the memory allocated by the constructor and sets total_out back to 0,
        // which the length below relies on.
        deflateReset(&m_Stream);
        const std::size_t start = out.size();
        // deflateBound is the worst case for this size, so a single call with Z_FINISH must reach
        // the end of the stream. The output pointer is taken after this resize, since growing the
        // vector can move its bytes.
        out.resize(start + deflateBound(&m_Stream, size));
        m_Stream.next_in = const_cast<Bytef*>(data);
        m_Stream.avail_in = size;
        m_Stream.next_out = out.data() + start;
        m_Stream.avail_out = static_cast<uInt>(out.size() - start);
        if (deflate(&m_Stream, Z_FINISH) != Z_STREAM_END)
            throw std::bad_alloc();
        const auto length = static_cast<std::uint32_t>(m_Stream.total_out);
        out.resize(start + length);
        return length;
    }

private:
    // Zero-initialised, so the allocator hooks are null and zlib uses its default ones.
    z_stream m_Stream{};
};

class ChunkInflater {
public:
    ChunkInflater()
    {
        if (inflateInit2(&m_Stream, 15) != Z_OK)
            throw std::bad_alloc();
    }
    ~ChunkInflater() { inflateEnd(&m_Stream); }
    ChunkInflater(const ChunkInflater&) = delete;
    ChunkInflater& operator=(const ChunkInflater&) = delete;

    // Inflates exactly `size` bytes of stream into exactly `outSize` bytes;
    // anything else is damage. With `prefix`, only the first `outSize`
    // bytes of the content are wanted: inflating stops there.
    void Inflate(const std::uint8_t* data, std::uint32_t size, std::uint8_t* out, std::uint32_t outSize,
                 bool prefix = false)
    {
        inflateReset(&m_Stream);
        m_Stream.next_in = const_cast<Bytef*>(data);
        m_Stream.avail_in = size;
        m_Stream.next_out = out;
        m_Stream.avail_out = outSize;
        // Z_FINISH expects the whole stream to fit in the output. A prefix fills the output before
        // the stream ends, so it is inflated with Z_NO_FLUSH instead.
        const int result = inflate(&m_Stream, prefix ? Z_NO_FLUSH : Z_FINISH);
        if (prefix) {
            // Z_BUF_ERROR alone is no proof of damage here; what counts is that the output was
            // filled.
            if ((result != Z_OK && result != Z_STREAM_END && result != Z_BUF_ERROR) || m_Stream.avail_out != 0)
                ThrowDamagedChunk();
            return;
        }
        // Z_STREAM_END also means that the stream's checksum matched. Input left over means the
        // stored length was larger than the stream itself.
        if (result != Z_STREAM_END || m_Stream.avail_out != 0 || m_Stream.avail_in != 0)
            ThrowDamagedChunk();
    }

private:
    z_stream m_Stream{};
};

} // namespace Detail

TermsInfoFile::TermsInfoFile(const std::string& path, std::uint32_t growSize, bool readOnly, bool directWrite)
    : m_DirectWrite(directWrite),
      m_File(path, std::max<std::uint64_t>(growSize, 1), VorskFile::CFileBase::RANDOM, true),
      m_FreeList(path + ".pty", ~std::uint64_t{0}, ~std::uint64_t{0}),
      m_Buffers(OPERATION_BLOCK, MINIMUM_SLACK, m_FreeList, WRITE_BUFFERS),
      m_Deflater(std::make_unique<Detail::ChunkDeflater>()), m_Inflater(std::make_unique<Detail::ChunkInflater>())
{
    Detail::OpenIndexFile(m_File, readOnly);
    if (directWrite)
        m_Buffers.SetOutputFile(&m_File);
}

// Defined here, where ChunkDeflater and ChunkInflater are complete types, as unique_ptr needs to
// delete them.
TermsInfoFile::~TermsInfoFile() = default;

// Guesses a chunk's size from its entry count alone, so that SaveDocuments can find a full region
// before it spends time compressing. Below COMPRESSED_CHUNK the result is exact: the 4-byte count
// plus the plain entries. Above it a compression ratio is assumed: 200 compressed entries give
// 2000 * 0.7 + 8 = 1408 bytes. A guess that is too low does no harm, because the real size is
// checked again.
std::uint64_t TermsInfoFile::EstimateChunkSize(std::uint64_t n)
{
    if (n < COMPRESSED_CHUNK)
        return ENTRY_BYTES * n + 4;
    const double factor = n <= 100 ? 0.9 : 0.7;
    return static_cast<std::uint64_t>(std::floor(static_cast<double>(ENTRY_BYTES * n) * factor)) + 8;
}

// Bytes to set aside for a new region, never less than the chunk itself. Direct write adds little:
// a compressed chunk of 10000 bytes gets 10200, one of 1000 bytes gets 1128. Otherwise the region
// gets room to grow, so that later chunks can be added without moving it.
std::uint64_t TermsInfoFile::RegionReserve(bool directWrite, std::uint64_t chunkSize, std::uint32_t count,
                                           std::uint32_t newEntries, std::uint32_t total)
{
    const auto g = static_cast<double>(chunkSize);
    if (directWrite) {
        if (count < COMPRESSED_CHUNK)
            return chunkSize;
        return std::max<std::uint64_t>(static_cast<std::uint64_t>(std::floor(g * 1.02)), chunkSize + 128);
    }
    // The smaller the term's share of `total`, the more spare room it gets: 200 of 1000 entries
    // give 1.7 - 0.2 = 1.5. From a share of 0.65 upwards the factor stays at 1.05, and a zero
    // `total` gives no share to work with.
    double factor = 1.05;
    if (total != 0)
        factor = std::max(1.7 - static_cast<double>(count) / static_cast<double>(total), 1.05);
    const auto scaled = static_cast<std::uint64_t>(std::floor(g * factor));
    if (count < COMPRESSED_CHUNK)
        return std::max<std::uint64_t>(scaled, chunkSize + 24);
    // Room for one more addition of this call's size, so that a region
    // whose term got all its entries at once holds twice the chunk (the
    // relocation that follows a full region then copies each entry about
    // once on average): at the estimate's rate, or at the rate this
    // chunk's entries took when that is less (a compressed chunk takes far
    // fewer bytes an entry than the estimate's). A new region's chunk holds
    // all the term's `count` entries.
    const double f = newEntries <= 100 ? 0.9 : 0.7;
    const auto estimated = static_cast<std::uint64_t>(std::floor((10.0 * newEntries + 8.0) * f));
    // Rounded up, in 64 bits. A first chunk of 600 bytes with count and newEntries both 200
    // measures 600 against an estimate of 1405, so the region gets 600 + 600 = 1200 bytes, twice
    // the chunk.
    const std::uint64_t measured = count == 0 ? estimated : (chunkSize * newEntries + count - 1) / count;
    return std::max({scaled, chunkSize + std::min(estimated, measured), chunkSize + 128});
}

// Reads a term's whole region and unpacks its chunks in the order they were written, returning the
// number of entries. The caller sizes the lists beforehand, and those sizes are the limit: more
// entries than fit count as damage. A null `references` asks for entries alone. The file's lock is
// held to the end because m_ReadBuffer, m_ReadPlain and the inflater are shared between calls.
std::uint32_t TermsInfoFile::LoadDocuments(const TermIndexRecord& record, Entries& entries, References* references)
{
    const std::uint64_t start = record.GetRegionStart();
    if (start == TermIndexRecord::NO_REGION)
        return 0;
    const std::uint64_t end = record.GetRegionEnd();
    if (end < start)
        Detail::ThrowDamagedChunk();
    // Never reads more than the region's capacity, whatever end the record gives.
    const std::uint64_t length = std::min<std::uint64_t>(end - start, record.GetCapacity());
    const std::uint32_t room = static_cast<std::uint32_t>(
        references != nullptr ? std::min(entries.size(), references->size()) : entries.size());

    CriticalSectionLock lock(m_File.GetCriticalSection());
    // A region reaching past the file is damage, not a reason to allocate.
    if (start > m_File.Size() || length > m_File.Size() - start)
        Detail::ThrowDamagedChunk();
    m_ReadBuffer.resize(length);
    if (length != 0) {
        m_File.Seek(start, VorskFile::CFileBase::FROM_BEGIN, VorskFile::CFileBase::FORWARD);
        for (std::uint64_t done = 0; done < length;) {
            const auto piece =
                static_cast<std::uint32_t>(std::min<std::uint64_t>(Detail::INDEX_FILE_COPY_PIECE, length - done));
            m_File.Read(m_ReadBuffer.data() + done, 1, piece, true);
            done += piece;
        }
    }
    std::uint32_t index = 0;
    std::uint64_t at = 0;
    // `at` never passes `length`, so the subtraction cannot wrap. The same holds for the two size
    // checks further down.
    const auto take32 = [&](std::uint32_t& value) {
        if (length - at < 4)
            Detail::ThrowDamagedChunk();
        std::memcpy(&value, m_ReadBuffer.data() + at, 4);
        at += 4;
    };
    while (at < length) {
        std::uint32_t n = 0;
        take32(n);
        // This bounds the copies into the caller's lists. `index` is at most `room`, so the
        // subtraction cannot wrap either.
        if (n == 0 || n > room - index)
            Detail::ThrowDamagedChunk();
        const std::uint64_t plainSize = std::uint64_t{ENTRY_BYTES} * n;
        const std::uint8_t* plain = nullptr;
        // The chunk carries no flag for its form; the count alone tells plain from compressed.
        // BuildChunk uses the same limit, so changing COMPRESSED_CHUNK would make chunks already
        // on disk unreadable.
        if (n < COMPRESSED_CHUNK) {
            if (length - at < plainSize)
                Detail::ThrowDamagedChunk();
            plain = m_ReadBuffer.data() + at;
            at += plainSize;
        } else {
            std::uint32_t compressed = 0;
            take32(compressed);
            if (length - at < compressed)
                Detail::ThrowDamagedChunk();
            // Without references only the entries, the content's first
            // part, are inflated.
            const std::uint64_t wanted = references != nullptr ? plainSize : std::uint64_t{6} * n;
            m_ReadPlain.resize(plainSize);
            m_Inflater->Inflate(m_ReadBuffer.data() + at, compressed, m_ReadPlain.data(),
                                static_cast<std::uint32_t>(wanted), references == nullptr);
            plain = m_ReadPlain.data();
            at += compressed;
        }
        std::memcpy(entries.data() + index, plain, std::size_t{6} * n);
        if (references != nullptr)
            std::memcpy(references->data() + index, plain + std::size_t{6} * n, std::size_t{4} * n);
        index += n;
    }
    m_ReadBuffer.clear();
    return index;
}

// Builds in m_Chunk the form LoadDocuments reads: a 4-byte count, then all entries, then all
// references. Three entries stored plain take 4 + 18 + 12 = 34 bytes. A larger chunk has the
// compressed length after the count and the same content as one zlib stream. Both lists must have
// the same length, since only the count of entries is stored.
void TermsInfoFile::BuildChunk(const Entries& entries, const References& references)
{
    const auto n = static_cast<std::uint32_t>(entries.size());
    m_Chunk.clear();
    m_Chunk.resize(4);
    std::memcpy(m_Chunk.data(), &n, 4);
    const std::size_t entryBytes = std::size_t{6} * n;
    const std::size_t referenceBytes = std::size_t{4} * n;
    if (n < COMPRESSED_CHUNK) {
        m_Chunk.resize(4 + entryBytes + referenceBytes);
        std::memcpy(m_Chunk.data() + 4, entries.data(), entryBytes);
        std::memcpy(m_Chunk.data() + 4 + entryBytes, references.data(), referenceBytes);
        return;
    }
    // Entries come before references so that a load without references can stop inflating after
    // the first 6 * n bytes.
    m_Plain.resize(entryBytes + referenceBytes);
    std::memcpy(m_Plain.data(), entries.data(), entryBytes);
    std::memcpy(m_Plain.data() + entryBytes, references.data(), referenceBytes);
    // Leaves 4 bytes for the compressed length, which is known only after Deflate has appended the
    // stream.
    m_Chunk.resize(8);
    const std::uint32_t length =
        m_Deflater->Deflate(m_Plain.data(), static_cast<std::uint32_t>(m_Plain.size()), m_Chunk);
    std::memcpy(m_Chunk.data() + 4, &length, 4);
}

// Returns true when the chunk fits or the term has no region yet. Otherwise it moves the stored
// entries into the caller's lists, gives up the region and returns false; the next save then finds
// no region and reserves a new one for everything.
bool TermsInfoFile::MakeRoom(TermIndexRecord& record, Entries& entries, References& references,
                             std::uint64_t chunkSize)
{
    const std::uint64_t start = record.GetRegionStart();
    if (start == TermIndexRecord::NO_REGION)
        return true;
    // Free bytes at the region's end: a start of 1000, capacity 500 and end 1400 leave 100.
    if (start + record.GetCapacity() - record.GetRegionEnd() >= chunkSize)
        return true;
    const std::uint32_t stored = record.GetCount();
    m_WorkEntries.resize(stored);
    m_WorkReferences.resize(stored);
    if (LoadDocuments(record, m_WorkEntries, &m_WorkReferences) != stored)
        Detail::ThrowDamagedChunk();
    Detail::PrependList(entries, m_WorkEntries);
    Detail::PrependList(references, m_WorkReferences);
    // Only queued here. The free list learns of the space in Flush, so m_Buffers cannot hand it
    // out again before then.
    m_Freed.emplace_back(record.GetCapacity(), start);
    // The pending entry is not among the stored chunks, so it is carried across Clear by hand.
    const bool pending = record.HasPending();
    DocIDWeightStruct pendingEntry;
    std::uint32_t pendingReference = 0;
    record.GetPendingEntry(pendingEntry, pendingReference);
    record.Clear();
    record.SetPending(pending);
    if (pending)
        record.SetPendingEntry(pendingEntry, pendingReference);
    m_WorkEntries.clear();
    m_WorkReferences.clear();
    return false;
}

// Saves the lists as one chunk, or merges them with the stored entries and writes nothing. The
// caller can tell by the lists: they are empty after a save and longer than before after a merge,
// when it has to call again. `transaction` must not be null unless direct write is on.
void TermsInfoFile::SaveDocuments(std::uint32_t total, std::uint32_t newEntries, TermIndexRecord& record,
                                  Entries& entries, References& references, Vorsk::BinaryStream* transaction)
{
    const auto n = static_cast<std::uint32_t>(entries.size());
    if (!MakeRoom(record, entries, references, EstimateChunkSize(n)))
        return;
    BuildChunk(entries, references);
    const auto chunkSize = static_cast<std::uint32_t>(m_Chunk.size());
    if (!MakeRoom(record, entries, references, chunkSize))
        return;
    // Raised only after both MakeRoom calls, which compare the count with the entries on disk, but
    // before RegionReserve, which wants the count with this chunk included.
    record.SetCount(record.GetCount() + n);
    if (record.GetRegionStart() == TermIndexRecord::NO_REGION) {
        const std::uint64_t wanted = RegionReserve(m_DirectWrite, chunkSize, record.GetCount(), newEntries, total);
        // The record keeps the capacity in 32 bits.
        if (wanted > 0xFFFFFFFFu)
            throw KIENoSpaceLeft(KIE_MESSAGE(KIEMessages::NO_SPACE_LEFT));
        auto reserve = static_cast<std::uint32_t>(wanted);
        std::uint64_t offset = 0;
        m_Buffers.Write(m_Chunk.data(), chunkSize, reserve, offset, transaction);
        record.SetRegionStart(offset);
        // The end starts at the offset and moves on below, in the step shared by all three
        // branches. A 34-byte chunk at offset 4096 ends at 4130.
        record.SetRegionEnd(offset);
        record.SetCapacity(reserve);
    } else if (m_DirectWrite) {
        m_File.Seek(record.GetRegionEnd(), VorskFile::CFileBase::FROM_BEGIN, VorskFile::CFileBase::FORWARD);
        m_File.Write(m_Chunk.data(), 1, chunkSize);
    } else {
        *transaction << OPERATION_CHUNK << record.GetRegionStart() << record.GetRegionEnd() << record.GetCapacity()
                     << chunkSize;
        transaction->Write(m_Chunk.data(), chunkSize);
    }
    record.SetRegionEnd(record.GetRegionEnd() + chunkSize);
    m_Chunk.clear();
    entries.clear();
    references.clear();
}

void TermsInfoFile::FreeRegion(std::uint64_t size, std::uint64_t offset)
{
    m_FreeList.Free(size, offset);
}

// Writes out the buffered chunks first and only then frees the regions given up by MakeRoom. With
// direct write the free list is saved here; otherwise it travels through the transaction and is
// saved by CommitEnd.
void TermsInfoFile::Flush(Vorsk::BinaryStream* transaction)
{
    m_Buffers.Flush(transaction);
    for (const auto& [size, offset] : m_Freed)
        FreeRegion(size, offset);
    m_Freed.clear();
    if (m_DirectWrite)
        m_FreeList.Save();
}

void TermsInfoFile::BeginTransaction(Vorsk::BinaryStream& transaction)
{
    CriticalSectionLock lock(m_File.GetCriticalSection());
    m_StartSize = m_File.Size();
    transaction << m_StartSize;
}

// Has to follow Flush, which is what puts the regions in m_Freed on the list.
void TermsInfoFile::PreCommit(Vorsk::BinaryStream& transaction)
{
    CriticalSectionLock lock(m_File.GetCriticalSection());
    transaction << static_cast<const VorskFile::EmptyListT<std::uint64_t>&>(m_FreeList);
}

void TermsInfoFile::CommitBegin(Vorsk::BinaryStream& transaction)
{
    std::uint64_t size = 0;
    transaction >> size;
    CriticalSectionLock lock(m_File.GetCriticalSection());
    // Back to the length the file had when the transaction began, so a replay that is run again
    // starts from the same size.
    m_File.Resize(size);
    m_StartSize = size;
    m_WorkEntries.clear();
    m_WorkReferences.clear();
    m_ReadBuffer = {};
    m_Chunk = {};
}

void TermsInfoFile::ReplayChunk(Vorsk::BinaryStream& transaction)
{
    std::uint64_t start = 0;
    std::uint64_t end = 0;
    std::uint32_t capacity = 0;
    std::uint32_t length = 0;
    // The same order in which SaveDocuments wrote them, after the operation code. `end` is the
    // region's end before this chunk, so it is where the chunk goes.
    transaction >> start >> end >> capacity >> length;
    // The chunk must land inside its region.
    if (end < start || start + capacity < start || end + length > start + capacity)
        throw Vorsk::BinaryStreamException();
    CriticalSectionLock lock(m_File.GetCriticalSection());
    Detail::CopyIntoFile<std::uint64_t>(transaction, m_File, end, length);
    // Stretches the file over the whole region by writing its last byte. With a start of 1000,
    // capacity 500 and a file of 1200 bytes, the zero goes to 1499. The condition puts that byte
    // past the present end, so it cannot overwrite data.
    if (start + capacity > m_File.Size()) {
        const std::uint8_t zero = 0;
        m_File.Seek(start + capacity - 1, VorskFile::CFileBase::FROM_BEGIN, VorskFile::CFileBase::FORWARD);
        m_File.Write(&zero, 1, 1);
    }
}

void TermsInfoFile::ReplayWrite(Vorsk::BinaryStream& transaction)
{
    std::uint64_t offset = 0;
    std::uint32_t length = 0;
    transaction >> offset >> length;
    if (offset + length < offset)
        throw Vorsk::BinaryStreamException();
    CriticalSectionLock lock(m_File.GetCriticalSection());
    Detail::CopyIntoFile<std::uint64_t>(transaction, m_File, offset, length);
}

void TermsInfoFile::CommitEnd(Vorsk::BinaryStream& transaction)
{
    CriticalSectionLock lock(m_File.GetCriticalSection());
    transaction >> static_cast<VorskFile::EmptyListT<std::uint64_t>&>(m_FreeList);
    m_FreeList.Save();
    m_File.Flush();
}

// Drops what was collected in memory and reloads the free list from its own file, which undoes
// allocations and frees made since it was last saved. The index file itself is not touched.
void TermsInfoFile::Rollback()
{
    CriticalSectionLock lock(m_File.GetCriticalSection());
    m_FreeList.Load();
    m_Buffers.Reset();
    m_Freed.clear();
    m_WorkEntries.clear();
    m_WorkReferences.clear();
    m_ReadBuffer = {};
    m_Chunk = {};
}

// Counts allocated space rather than the logical size that GetSize returns, and adds the free list
// with its .new and .tmp companions.
std::uint64_t TermsInfoFile::GetDiskSpaceUsed()
{
    CriticalSectionLock lock(m_File.GetCriticalSection());
    const std::string& list = m_FreeList.GetFileName();
    return m_File.Allocated() + Detail::FileSizeIfAny(list) + Detail::FileSizeIfAny(list + ".new") +
           Detail::FileSizeIfAny(list + ".tmp");
}

std::uint64_t TermsInfoFile::GetSize()
{
    CriticalSectionLock lock(m_File.GetCriticalSection());
    return m_File.Size();
}

} // namespace Tolvan
