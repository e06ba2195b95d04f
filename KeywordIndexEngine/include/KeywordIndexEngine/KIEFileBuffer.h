#pragma once
// Index file buffers: variable-size records placed into the free space of a
// growable file with 64-bit offsets, and written in large blocks.
//
// A KIEFileBuffer keeps up to a fixed number of write buffers. Each write
// buffer owns one free block taken from the file's free-space list and
// stages, in memory, the records placed one after another from the block's
// start; the caller learns at once the offset each record will have. A
// flush writes the staged bytes either straight into the output file or,
// without one, into the transaction stream as a block record
//
//     u32 operation code, u64 block start, u32 byte count m, the m bytes
//
// and gives the unused tail of the block back to the free-space list,
// merged with its free neighbours. So inside a transaction the file itself
// never changes: the commit replay writes the blocks.
//
// A set belongs to one writer thread and takes no lock. The free-space list
// is the owner's; the set only allocates from it and frees into it.

#include <KeywordIndexEngine/KeywordIndexEngineExport.h>

#include <VorskBase/VorskBinaryStreamFwd.h>

#include <cstdint>
#include <memory>
#include <vector>

namespace VorskFile {
template <class T>
class CFileGrowT;
template <class T>
class EmptyListT;
} // namespace VorskFile

namespace Tolvan {

class KEYWORDINDEXENGINE_EXPORT KIEFileBuffer {
public:
    using FreeList = VorskFile::EmptyListT<std::uint64_t>;
    using OutputFile = VorskFile::CFileGrowT<std::uint64_t>;

    static constexpr std::uint64_t NO_BLOCK = ~std::uint64_t{0};
    // A buffer whose staged bytes reach this size is flushed before it
    // takes another record.
    static constexpr std::uint32_t MAX_STAGED = 4194304;
    // Staging memory grows in chunks of this size.
    static constexpr std::uint32_t STAGING_CHUNK = 1048576;
    // Copies into the output file go in pieces of at most this size.
    static constexpr std::uint32_t COPY_PIECE = 32768;
    // When no buffer has room and the set may still grow, a buffer with
    // less free room than this is reused rather than a new one created.
    static constexpr std::uint64_t NEARLY_FULL = 128;

    class WriteBuffer {
    public:
        WriteBuffer(std::uint32_t operationCode, std::uint32_t minimumSlack, FreeList& freeList,
                    std::uint32_t stagingChunk = STAGING_CHUNK);
        WriteBuffer(const WriteBuffer&) = delete;
        WriteBuffer& operator=(const WriteBuffer&) = delete;

        // Places a record of `size` bytes with `reserve` bytes set aside for
        // it (reserve >= size). When the block has less free room than the
        // reserve, or MAX_STAGED bytes are staged, the buffer is flushed and
        // takes a new block of at least `reserve` bytes from the free-space
        // list (a larger block whole); none raises KIENoSpaceLeft (message
        // 27) with the buffer flushed and idle. When the room left after the
        // record would be below the minimum slack, the record's reserve
        // grows to take all of it. `offset` receives the record's offset.
        void Write(const void* source, std::uint32_t size, std::uint32_t& reserve, std::uint64_t& offset,
                   Vorsk::BinaryStream* transaction);
        // Writes the staged bytes out (to the output file, else as a block
        // record to `transaction`), frees the block's unused tail and goes
        // idle. With nothing staged it writes nothing; the block is freed
        // all the same.
        void Flush(Vorsk::BinaryStream* transaction, bool releaseMemory);
        // Forgets the block and the staged bytes, writing and freeing
        // nothing: the owner has reloaded its free-space list.
        void Reset();
        std::uint64_t GetFreeSpace() const;
        std::uint64_t GetStagedSize() const { return m_Staged.size(); }
        std::uint64_t GetBlockStart() const { return m_BlockStart; }
        std::uint64_t GetBlockEnd() const { return m_BlockEnd; }
        void SetOutputFile(OutputFile* file) { m_OutputFile = file; }

    private:
        std::uint32_t m_OperationCode;
        std::uint32_t m_MinimumSlack;
        FreeList& m_FreeList;
        std::uint32_t m_StagingChunk;
        std::vector<std::uint8_t> m_Staged;
        std::uint64_t m_BlockStart = NO_BLOCK;
        std::uint64_t m_BlockEnd = NO_BLOCK;
        OutputFile* m_OutputFile = nullptr;
    };

    KIEFileBuffer(std::uint32_t operationCode, std::uint32_t minimumSlack, FreeList& freeList,
                  std::uint32_t maximumBuffers);
    // Destroys the buffers without flushing them.
    ~KIEFileBuffer();
    KIEFileBuffer(const KIEFileBuffer&) = delete;
    KIEFileBuffer& operator=(const KIEFileBuffer&) = delete;

    // With a file, flushes write into it directly; without one (the
    // default) they write block records to the transaction stream.
    void SetOutputFile(OutputFile* file);

    // Chooses a buffer (the first, in creation order, whose free room is at
    // least `reserve`; else, at the maximum, the one with the least room;
    // else one with less than NEARLY_FULL bytes of room; else a new one)
    // and places the record there (WriteBuffer::Write).
    void Write(const void* source, std::uint32_t size, std::uint32_t& reserve, std::uint64_t& offset,
               Vorsk::BinaryStream* transaction);
    // Flushes every buffer in creation order and releases its memory.
    void Flush(Vorsk::BinaryStream* transaction);
    // Every buffer forgets its block and staged bytes.
    void Reset();

    std::size_t GetBufferCount() const { return m_Buffers.size(); }
    const WriteBuffer& GetBuffer(std::size_t index) const { return *m_Buffers[index]; }

private:
    std::uint32_t m_OperationCode;
    std::uint32_t m_MinimumSlack;
    FreeList& m_FreeList;
    std::uint32_t m_MaximumBuffers;
    std::vector<std::unique_ptr<WriteBuffer>> m_Buffers;
    OutputFile* m_OutputFile = nullptr;
};

} // namespace Tolvan
