#pragma once
// Seekable block-compressed streams: a byte sequence stored as independently
// compressed blocks of a fixed uncompressed size, followed by a block table,
// so that a reader can jump to any byte and decompress only the block that
// holds it. Stored document text is kept this way.
//
// Layout, from S (the target's write position when the writer is attached;
// the source's read position when the reader is), 32-bit little-endian:
//   S + 0                table offset T: position of the table - S - 4, which
//                        is also the total compressed length of the blocks
//   S + 4                the blocks, each one complete compressed stream,
//                        back to back
//   S + 4 + T            total size, block size, block count, then per block
//                        its offset from S (4 for block 0) and its compressed
//                        length
// Every block but the last holds exactly the block size; the last holds 1 to
// block size bytes. A stream of nothing is zero bytes long.

#include <VorskCompression/VorskCompressionExport.h>
#include <VorskCompression/VorskBaseCompression.h>

#include <VorskBase/VorskBinaryStreamBuf.h>

#include <cstdint>
#include <memory>
#include <vector>

namespace VorskCompression {

template <class T>
class OCompressedBufferT;
template <class T>
class ICompressedBufferT;

class VORSKCOMPRESSION_EXPORT OSeekableCompressedBuffer : public Vorsk::BinaryStreamBuf {
public:
    static constexpr std::uint32_t DEFAULT_BLOCK_SIZE = 65536;
    // The largest block size a reader accepts, and so a writer.
    static constexpr std::uint32_t MAX_BLOCK_SIZE = 1u << 24;

    // Neither the target nor the compressor is owned; the compressor is
    // started again for every block. A block size outside 1 to
    // MAX_BLOCK_SIZE throws std::invalid_argument.
    OSeekableCompressedBuffer(Vorsk::BinaryStreamBuf* target, BaseCompression* compressor,
                              std::uint32_t blockSize = DEFAULT_BLOCK_SIZE);
    explicit OSeekableCompressedBuffer(BaseCompression* compressor, std::uint32_t blockSize = DEFAULT_BLOCK_SIZE);
    // Does not end the stream: a writer calls CompressEnd.
    ~OSeekableCompressedBuffer() override;

    // Attaches a target: a new stream begins at its write position. A stream
    // written before is not ended.
    void SetBuffer(Vorsk::BinaryStreamBuf* target);
    // Compresses the last block, writes the table and the table offset, and
    // detaches the target, which is left after the table. Nothing is written
    // when nothing was put. Does nothing without a target.
    void CompressEnd();

protected:
    std::uint32_t vPut(const void* source, std::uint32_t count) override;
    std::uint32_t vTellP() const override;
    std::uint32_t vSeekP(std::uint32_t offset, Origin origin, Direction direction) override;
    std::uint32_t vGet(void* destination, std::uint32_t count) override;
    std::uint32_t vTellG() const override;
    std::uint32_t vSeekG(std::uint32_t offset, Origin origin, Direction direction) override;
    // Flushes the target; bytes of an unfinished block stay staged.
    void vFlush() override;
    // Ends the stream, cuts the target at S and begins a new stream there.
    void vClear() override;
    void vClearMemory() override;
    void vClearEnd() override;
    // Uncompressed bytes written so far.
    std::uint32_t vSize() const override { return m_Size; }
    bool vEndOfFile() const override;

private:
    struct BlockEntry {
        std::uint32_t m_Offset;
        std::uint32_t m_Length;
    };

    void StartBlock();
    void EndBlock();

    Vorsk::BinaryStreamBuf* m_Target = nullptr;
    BaseCompression* m_Compressor;
    std::uint32_t m_Start = 0;
    std::uint32_t m_Size = 0;
    std::uint32_t m_BlockSize;
    std::vector<BlockEntry> m_Table;
    // Compresses the block being filled straight into the target; its input
    // buffer is one block, so a block is compressed in one step.
    std::unique_ptr<OCompressedBufferT<unsigned int>> m_Block;
    std::uint32_t m_InBlock = 0;
    std::uint32_t m_BlockStart = 0;
};

class VORSKCOMPRESSION_EXPORT ISeekableCompressedBuffer : public Vorsk::BinaryStreamBuf {
public:
    // Keeps up to `cacheSize` decoded blocks (at least 1). Neither the
    // source nor the decompressor is owned.
    ISeekableCompressedBuffer(Vorsk::BinaryStreamBuf* source, BaseCompression* decompressor,
                              std::uint32_t cacheSize = 1);
    explicit ISeekableCompressedBuffer(BaseCompression* decompressor, std::uint32_t cacheSize = 1);
    ~ISeekableCompressedBuffer() override;

    // Attaches a source and reads the block table of the stream at its read
    // position. A table that ends early throws
    // Vorsk::BinaryStreamGetEOFException; one that does not describe a
    // stream (a block size of 0 or above MAX_BLOCK_SIZE, a block count that
    // does not match the size, a block outside the stream) throws
    // CompressionCorruptedStreamException.
    void SetBuffer(Vorsk::BinaryStreamBuf* source);

    std::uint32_t GetBlockSize() const { return m_BlockSize; }
    std::uint32_t GetBlockCount() const { return static_cast<std::uint32_t>(m_Table.size()); }

protected:
    std::uint32_t vPut(const void* source, std::uint32_t count) override;
    std::uint32_t vTellP() const override;
    std::uint32_t vSeekP(std::uint32_t offset, Origin origin, Direction direction) override;
    // Reads across blocks, decoding each block it enters unless cached. A
    // block that does not decode to exactly its length throws
    // CompressionCorruptedStreamException.
    std::uint32_t vGet(void* destination, std::uint32_t count) override;
    std::uint32_t vTellG() const override { return m_Position; }
    // Any position from 0 to the size; anything else throws
    // SeekOutOfRangeException. The block is decoded when read.
    std::uint32_t vSeekG(std::uint32_t offset, Origin origin, Direction direction) override;
    void vFlush() override;
    void vClear() override;
    void vClearMemory() override;
    void vClearEnd() override;
    std::uint32_t vSize() const override { return m_Size; }
    bool vEndOfFile() const override { return m_Position >= m_Size; }

private:
    struct BlockEntry {
        std::uint32_t m_Offset;
        std::uint32_t m_Length;
    };
    struct CachedBlock {
        std::uint32_t m_Index;
        std::uint64_t m_Stamp;
        std::vector<std::uint8_t> m_Bytes;
    };

    // The decoded block `index`, from the cache or decoded into the least
    // recently used slot.
    const CachedBlock& Block(std::uint32_t index);
    void Decode(std::uint32_t index, CachedBlock& slot);

    static constexpr std::uint32_t NO_BLOCK = 0xFFFFFFFFu;

    Vorsk::BinaryStreamBuf* m_Source = nullptr;
    BaseCompression* m_Decompressor;
    std::uint32_t m_Start = 0;
    std::uint32_t m_Size = 0;
    std::uint32_t m_BlockSize = OSeekableCompressedBuffer::DEFAULT_BLOCK_SIZE;
    std::vector<BlockEntry> m_Table;
    std::uint32_t m_Position = 0;
    std::uint32_t m_CacheCapacity;
    std::uint64_t m_Stamp = 0;
    std::vector<CachedBlock> m_Cache;
    // The slot of the block read last, or the cache size.
    std::size_t m_Current = 0;
    std::unique_ptr<ICompressedBufferT<unsigned int>> m_Reader;
};

} // namespace VorskCompression
