#pragma once
// "Terms.tin": the document lists of the terms that have more than three
// documents, with the file's free space in "Terms.tin.pty".
//
// Each such term owns a region [start, start + capacity) whose bytes from
// the start to the region end are chunks, in the order the entries came:
//
//   u32 n, then for n below 25: n entries (u32 document word, u16 weight)
//   followed by their n u32 position references; for n of 25 or more: u32
//   L and a complete zlib stream of L bytes (level 1, memory level 6,
//   window bits 15) of those same n x 10 bytes.
//
// The entries of all chunks, followed by the record's pending entry, are
// the term's list in ascending document order. Regions are reserved with
// slack so that later additions append in place; a full region is replaced
// by one chunk holding the whole list in a new region, the old one freed
// at the next flush.
//
// Inside a transaction neither file changes: a new region's first chunk
// leaves through the index file buffers (journal operation 3: u32 3, u64
// offset, u32 m, m bytes), an append as operation 2 (u32 2, u64 region
// start, u64 region end before the append, u32 capacity, u32 m, m bytes),
// and the free-space list after the journal's end record (u32 b, then b
// pairs u64 size, u64 offset in ascending (size, offset) order). The
// commit replay writes them; Rollback reloads the list from its file. A
// direct-write store (a compaction target) writes straight to the files.
//
// Reads (LoadDocuments), the replay steps and Rollback hold the file's
// critical section; building chunks and the free-space list belong to the
// writer thread. Reading stays inside what is stored: a region is read only
// up to its end and capacity, a chunk's entries only into the room the
// caller sized, a compressed chunk inflates only its L bytes to exactly its
// n x 10 bytes. Anything else is damage and raises
// CompressionCorruptedStreamException.

#include <KeywordIndexEngine/KeywordIndexEngineExport.h>
#include <KeywordIndexEngine/KIEFileBuffer.h>
#include <KeywordIndexEngine/TermIndexRecord.h>

#include <VorskBase/VorskBinaryStreamFwd.h>
#include <VorskBase/VorskVector.h>
#include <VorskFile/VorskLockingCFileGrow.h>
#include <VorskFile/VorskPersistentEmptyList.h>

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace Tolvan {

namespace Detail {
class ChunkDeflater;
class ChunkInflater;
} // namespace Detail

class KEYWORDINDEXENGINE_EXPORT TermsInfoFile {
public:
    using Entries = Vorsk::FastVector<DocIDWeightStruct>;
    using References = Vorsk::FastVector<std::uint32_t>;
    using FreeList = VorskFile::PersistentEmptyListT<std::uint64_t>;

    static constexpr std::uint32_t OPERATION_CHUNK = 2;
    static constexpr std::uint32_t OPERATION_BLOCK = 3;
    // Chunks of this many entries or more are compressed.
    static constexpr std::uint32_t COMPRESSED_CHUNK = 25;
    static constexpr std::uint32_t MINIMUM_SLACK = 24;
    static constexpr std::uint32_t WRITE_BUFFERS = 4;
    static constexpr std::uint32_t ENTRY_BYTES = 10; // entry and reference

    // Loads the free-space list (a new one: one block of 2^64 - 1 bytes at
    // 0) and opens the file (see OpenIndexFile).
    TermsInfoFile(const std::string& path, std::uint32_t growSize, bool readOnly, bool directWrite);
    ~TermsInfoFile();
    TermsInfoFile(const TermsInfoFile&) = delete;
    TermsInfoFile& operator=(const TermsInfoFile&) = delete;

    // Reads the chunks of the record's region into `entries` (and, when
    // given, `references`) from index 0, never past entries.size() (and
    // references->size()); returns the number of entries read.
    std::uint32_t LoadDocuments(const TermIndexRecord& record, Entries& entries, References* references);

    // Writes N and R (same length, ascending) as one chunk of the record's
    // region, reserving a new region when it has none; `total` is the
    // slice's number of documents and `newEntries` the number this addition
    // brought (both steer the reserve). When the region is too small, the
    // term is relocated instead (MakeRoom) and N and R come back holding
    // the whole stored list in front of them, the record emptied.
    void SaveDocuments(std::uint32_t total, std::uint32_t newEntries, TermIndexRecord& record, Entries& entries,
                       References& references, Vorsk::BinaryStream* transaction);
    // True when the record has no region or `chunkSize` bytes fit after its
    // end. Otherwise moves the stored list in front of N and R, empties the
    // record (count 0, no region), remembers the region for freeing and
    // returns false.
    bool MakeRoom(TermIndexRecord& record, Entries& entries, References& references, std::uint64_t chunkSize);

    // Flushes the write buffers and frees the relocated regions; a
    // direct-write store then saves the free-space list.
    void Flush(Vorsk::BinaryStream* transaction);

    // Journal steps (see above).
    void BeginTransaction(Vorsk::BinaryStream& transaction);
    void PreCommit(Vorsk::BinaryStream& transaction);
    void CommitBegin(Vorsk::BinaryStream& transaction);
    // Replay of operation 2 and 3; their code has been read.
    void ReplayChunk(Vorsk::BinaryStream& transaction);
    void ReplayWrite(Vorsk::BinaryStream& transaction);
    void CommitEnd(Vorsk::BinaryStream& transaction);
    // Forgets the transaction's allocations: reloads the list from its
    // file, resets the write buffers.
    void Rollback();

    std::uint64_t GetDiskSpaceUsed();
    std::uint64_t GetSize();

    // The estimated size of a chunk of n entries, and the bytes reserved
    // for a new region holding a chunk of `chunkSize` bytes when the term
    // counts `count` entries, `newEntries` of them new, in a slice of
    // `total` documents.
    static std::uint64_t EstimateChunkSize(std::uint64_t n);
    static std::uint64_t RegionReserve(bool directWrite, std::uint64_t chunkSize, std::uint32_t count,
                                       std::uint32_t newEntries, std::uint32_t total);

    FreeList& GetFreeList() { return m_FreeList; }
    const KIEFileBuffer& GetWriteBuffers() const { return m_Buffers; }

private:
    // Builds the chunk of N and R in m_Chunk.
    void BuildChunk(const Entries& entries, const References& references);
    void FreeRegion(std::uint64_t size, std::uint64_t offset);

    bool m_DirectWrite;
    VorskFile::LockingCFileGrowT<std::uint64_t> m_File;
    std::uint64_t m_StartSize = 0;
    FreeList m_FreeList;
    KIEFileBuffer m_Buffers;
    Entries m_WorkEntries;
    References m_WorkReferences;
    // Readers' buffers (under the file's lock) and the writer's own.
    std::vector<std::uint8_t> m_ReadBuffer;
    std::vector<std::uint8_t> m_ReadPlain;
    std::vector<std::uint8_t> m_Chunk;
    std::vector<std::uint8_t> m_Plain;
    std::unique_ptr<Detail::ChunkDeflater> m_Deflater;
    std::unique_ptr<Detail::ChunkInflater> m_Inflater;
    std::vector<std::pair<std::uint64_t, std::uint64_t>> m_Freed; // (size, offset)
};

} // namespace Tolvan
