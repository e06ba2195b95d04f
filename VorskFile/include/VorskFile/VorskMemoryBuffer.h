#pragma once
// The growable in-memory buffer of the whole system: records and messages
// are assembled in it, documents and extracted text held in it.
//
// The data lives in chunks of a fixed size that are never moved, so growth
// never copies data; the byte at offset p is byte p % chunk size of chunk
// p / chunk size. Read and write positions move independently; both stay
// within the data (read, write <= size). Chunks stay allocated when the
// buffer is emptied with Clear and are reused; ClearMemory and the
// destructor free them. A write never refuses bytes short of the 4 GiB
// range of positions; exhausted memory throws std::bad_alloc with the
// bytes written before it kept.

#include <VorskFile/VorskFileExport.h>

#include <VorskBase/VorskBinaryStreamBuf.h>
#include <VorskBase/VorskVector.h>

#include <cstdint>

namespace VorskFile {

class VORSKFILE_EXPORT MemoryBuffer : public Vorsk::BinaryStreamBuf {
public:
    static constexpr std::uint32_t DEFAULT_CHUNK_SIZE = 1024;

    // An empty buffer; no chunk is taken before the first write. A chunk
    // size of 0 means the default.
    explicit MemoryBuffer(std::uint32_t chunkSize = DEFAULT_CHUNK_SIZE);
    // A buffer holding a copy of `size` bytes of `data` (SetFromBuffer).
    MemoryBuffer(const void* data, std::uint32_t size, std::uint32_t chunkSize = DEFAULT_CHUNK_SIZE);
    ~MemoryBuffer() override;

    MemoryBuffer(const MemoryBuffer&) = delete;
    MemoryBuffer& operator=(const MemoryBuffer&) = delete;

    // With data: empties the buffer and writes a copy of the bytes (read
    // position 0, write position `size`). With null: frees everything
    // (ClearMemory); the size is ignored.
    void SetFromBuffer(const void* data, std::uint32_t size);

    // Bytes held in chunks: the chunk count times the chunk size.
    std::uint64_t Capacity() const { return static_cast<std::uint64_t>(m_Chunks.size()) * m_ChunkSize; }
    std::uint32_t ChunkSize() const { return m_ChunkSize; }

protected:
    // Writes at the write position, growing the data; a null source writes
    // zeros. The count is cut only where the data would pass 4 GiB - 1.
    std::uint32_t vPut(const void* source, std::uint32_t count) override;
    std::uint32_t vTellP() const override { return m_WritePosition; }
    // A target past the end extends the data with zeros up to it.
    std::uint32_t vSeekP(std::uint32_t offset, Origin origin, Direction direction) override;
    std::uint32_t vGet(void* destination, std::uint32_t count) override;
    std::uint32_t vTellG() const override { return m_ReadPosition; }
    // A target past the end is refused (SeekOutOfRangeException).
    std::uint32_t vSeekG(std::uint32_t offset, Origin origin, Direction direction) override;
    void vFlush() override {}
    // Empties the data; the chunks stay for later writes.
    void vClear() override;
    // Frees every chunk.
    void vClearMemory() override;
    // Cuts the data at the write position and frees the chunks past it.
    void vClearEnd() override;
    std::uint32_t vSize() const override { return m_Size; }
    bool vEndOfFile() const override { return m_ReadPosition >= m_Size; }
    // Copies chunk by chunk from the read position. A wide string takes
    // pairs of bytes as UTF-16 code units across chunk boundaries; an odd
    // last byte is consumed and dropped.
    std::uint32_t vCopy(std::u16string& target, std::uint32_t count) override;
    std::uint32_t vCopy(std::string& target, std::uint32_t count) override;
    // Through the target's Write, one chunk run at a time (at most 32768
    // bytes into a file output buffer).
    std::uint32_t vCopy(Vorsk::BaseBinaryStreamBuf& target, std::uint32_t count) override;

private:
    // Appends one chunk.
    void AllocChunk();
    void FreeChunks(std::size_t keep) noexcept;

    Vorsk::FastVector<std::uint8_t*> m_Chunks;
    std::uint32_t m_ChunkSize;
    std::uint32_t m_Size = 0;
    std::uint32_t m_ReadPosition = 0;
    std::uint32_t m_WritePosition = 0;
};

} // namespace VorskFile
