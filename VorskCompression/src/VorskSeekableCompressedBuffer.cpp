/*
 * Stores a stream as separately compressed blocks with a table of their places, so that a reader
 * can seek without decoding what lies before. The output holds a 4-byte table offset, the blocks,
 * then total size, block size, block count and one offset and length per block.
 * OSeekableCompressedBuffer cuts what is put into it into blocks and writes the table in
 * CompressEnd, which must be called for the stream to be readable. ISeekableCompressedBuffer loads
 * and checks the table in SetBuffer, then decodes blocks on demand into a small cache from which
 * vGet copies.
 */
#include <VorskCompression/VorskSeekableCompressedBuffer.h>

#include <VorskCompression/VorskCompressedBuffer.h>
#include <VorskCompression/VorskCompressionExceptions.h>

#include <VorskFile/VorskFileExceptions.h>

#include <VorskBase/VorskBinaryStream.h>
#include <VorskBase/VorskException.h>
#include "VorskNotImplemented.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <stdexcept>

namespace VorskCompression {

namespace {

using Detail::NotImplemented;

std::uint32_t CheckedBlockSize(std::uint32_t blockSize)
{
    // A block size of 0 would leave vPut cutting pieces of no bytes without end.
    if (blockSize == 0 || blockSize > OSeekableCompressedBuffer::MAX_BLOCK_SIZE)
        throw std::invalid_argument("OSeekableCompressedBuffer : invalid block size!");
    return blockSize;
}

// Decoded blocks arrive in pieces of this size, so that memory follows what
// the data yields rather than what its table claims.
constexpr std::uint32_t DECODE_STEP = 65536;

} // namespace

// ---- OSeekableCompressedBuffer ---------------------------------------------------

OSeekableCompressedBuffer::OSeekableCompressedBuffer(Vorsk::BinaryStreamBuf* target, BaseCompression* compressor,
                                                     std::uint32_t blockSize)
    : OSeekableCompressedBuffer(compressor, blockSize)
{
    SetBuffer(target);
}

OSeekableCompressedBuffer::OSeekableCompressedBuffer(BaseCompression* compressor, std::uint32_t blockSize)
    : m_Compressor(compressor), m_BlockSize(CheckedBlockSize(blockSize))
{
}

// Does not end the stream: without an earlier CompressEnd, an open block stays unfinished and no
// table is written.
OSeekableCompressedBuffer::~OSeekableCompressedBuffer() = default;

void OSeekableCompressedBuffer::SetBuffer(Vorsk::BinaryStreamBuf* target)
{
    m_Target = target;
    // The stream may begin in the middle of the target, so block offsets are counted from here.
    m_Start = target != nullptr ? target->TellP() : 0;
    m_Size = 0;
    m_Table.clear();
    m_InBlock = 0;
    m_BlockStart = 0;
    if (m_Block != nullptr)
        m_Block->SetBuffer(target);
}

void OSeekableCompressedBuffer::StartBlock()
{
    if (m_Block == nullptr)
        m_Block = std::make_unique<OCompressedBuffer>(m_Target, m_Compressor, m_BlockSize);
    if (m_Table.empty()) {
        // Room for the table offset, written when the stream ends.
        m_Target->Write(&m_Start, 4);
    }
    // Taken after the offset field is written, so the first block has offset 4.
    m_BlockStart = m_Target->TellP() - m_Start;
}

void OSeekableCompressedBuffer::EndBlock()
{
    // The run is ended first, because the block's length is read from how far the target has
    // moved.
    m_Block->EndRun();
    m_Table.push_back(BlockEntry{m_BlockStart, m_Target->TellP() - m_Start - m_BlockStart});
    m_InBlock = 0;
}

// Returns fewer bytes than asked for once the total size reaches the 32-bit limit. With 100-byte
// blocks and 70 bytes in the open one, putting 250 bytes makes pieces of 30, 100, 100 and 20.
std::uint32_t OSeekableCompressedBuffer::vPut(const void* source, std::uint32_t count)
{
    if (m_Target == nullptr)
        throw std::logic_error("OSeekableCompressedBuffer : no target buffer!");
    // The total size is a 32-bit field: what would pass it is refused.
    count = std::min(count, std::numeric_limits<std::uint32_t>::max() - m_Size);
    const auto* bytes = static_cast<const std::uint8_t*>(source);
    std::uint32_t left = count;
    while (left != 0) {
        if (m_InBlock == 0)
            StartBlock();
        const std::uint32_t piece = std::min(left, m_BlockSize - m_InBlock);
        m_Block->Write(bytes, piece);
        // A null source stays null for each piece instead of being advanced.
        if (bytes != nullptr)
            bytes += piece;
        m_InBlock += piece;
        m_Size += piece;
        left -= piece;
        // A full block is closed at once, so between calls m_InBlock is below the block size, and
        // 0 means that no block is open.
        if (m_InBlock == m_BlockSize)
            EndBlock();
    }
    return count;
}

// Closes the last, possibly short block, appends the table and lets go of the target, which makes
// a second call do nothing. SetBuffer is needed before more can be put.
void OSeekableCompressedBuffer::CompressEnd()
{
    if (m_Target == nullptr)
        return;
    if (m_InBlock != 0)
        EndBlock();
    // A stream without data writes nothing at all, not even the offset field; the reader takes a
    // source with no bytes left as empty.
    if (m_Size != 0) {
        // Counted from behind the offset field, where the reader stands after reading it. With the
        // start at 100 and 50 bytes of blocks, the table begins at 154 and the offset is 154 - 100
        // - 4 = 50.
        const std::uint32_t tableOffset = m_Target->TellP() - m_Start - 4;
        Vorsk::BinaryStream stream(*m_Target);
        stream << m_Size << m_BlockSize << static_cast<std::uint32_t>(m_Table.size());
        for (const BlockEntry& entry : m_Table)
            stream << entry.m_Offset << entry.m_Length;
        m_Table.clear();
        const std::uint32_t end = m_Target->TellP();
        // Goes back to fill in the field that StartBlock reserved, then returns behind the table
        // so that later writes do not overwrite the stream.
        m_Target->SeekP(m_Start);
        m_Target->Write(&tableOffset, 4);
        m_Target->Flush();
        m_Target->SeekP(end);
    }
    m_Target = nullptr;
    m_Size = 0;
    if (m_Block != nullptr)
        m_Block->SetBuffer(nullptr);
}

void OSeekableCompressedBuffer::vClear()
{
    // Kept in a local because CompressEnd resets m_Target, which is needed below to drop the
    // output and start again.
    Vorsk::BinaryStreamBuf* const target = m_Target;
    if (target == nullptr)
        return;
    const std::uint32_t start = m_Start;
    CompressEnd();
    // Bytes in front of the stream belong to someone else and are kept; the whole target is
    // cleared only when the stream began at 0.
    target->SeekP(start);
    if (start != 0)
        target->ClearEnd();
    else
        target->Clear();
    SetBuffer(target);
}

void OSeekableCompressedBuffer::vClearMemory()
{
    vClear();
}

// Flushes the target only. The open block is not ended, so what its compressor still holds is not
// forced out.
void OSeekableCompressedBuffer::vFlush()
{
    if (m_Target != nullptr)
        m_Target->Flush();
}

std::uint32_t OSeekableCompressedBuffer::vTellP() const
{
    // NotImplemented is [[noreturn]], so this and the following stubs need no return value.
    NotImplemented("OSeekableCompressedBuffer::TellP : Not implemented!");
}

std::uint32_t OSeekableCompressedBuffer::vSeekP(std::uint32_t, Origin, Direction)
{
    NotImplemented("OSeekableCompressedBuffer::SeekP : Not implemented!");
}

std::uint32_t OSeekableCompressedBuffer::vGet(void*, std::uint32_t)
{
    NotImplemented("OSeekableCompressedBuffer::Get : Not implemented!");
}

std::uint32_t OSeekableCompressedBuffer::vTellG() const
{
    NotImplemented("OSeekableCompressedBuffer::TellG : Not implemented!");
}

std::uint32_t OSeekableCompressedBuffer::vSeekG(std::uint32_t, Origin, Direction)
{
    NotImplemented("OSeekableCompressedBuffer::SeekG : Not implemented!");
}

void OSeekableCompressedBuffer::vClearEnd()
{
    NotImplemented("OSeekableCompressedBuffer::ClearEnd : Not implemented!");
}

bool OSeekableCompressedBuffer::vEndOfFile() const
{
    NotImplemented("OSeekableCompressedBuffer::EndOfFile : Not implemented!");
}

// ---- ISeekableCompressedBuffer ---------------------------------------------------

ISeekableCompressedBuffer::ISeekableCompressedBuffer(Vorsk::BinaryStreamBuf* source, BaseCompression* decompressor,
                                                     std::uint32_t cacheSize)
    : ISeekableCompressedBuffer(decompressor, cacheSize)
{
    SetBuffer(source);
}

// At least one slot is kept, since Block always decodes into a cache slot.
ISeekableCompressedBuffer::ISeekableCompressedBuffer(BaseCompression* decompressor, std::uint32_t cacheSize)
    : Vorsk::BinaryStreamBuf(3), m_Decompressor(decompressor), m_CacheCapacity(std::max(cacheSize, 1u))
{
}

ISeekableCompressedBuffer::~ISeekableCompressedBuffer() = default;

void ISeekableCompressedBuffer::SetBuffer(Vorsk::BinaryStreamBuf* source)
{
    // Everything is set to an empty stream first, and the table and sizes are taken over only
    // after the last check. A table that is refused therefore leaves a buffer that reads as empty.
    m_Source = source;
    m_Size = 0;
    m_BlockSize = OSeekableCompressedBuffer::DEFAULT_BLOCK_SIZE;
    m_Table.clear();
    m_Position = 0;
    m_Cache.clear();
    m_Current = 0;
    m_Start = 0;
    if (source == nullptr)
        return;
    m_Start = source->TellG();
    if (m_Start >= source->Size())
        return; // nothing was written: an empty stream

    Vorsk::BinaryStream stream(*source);
    std::uint32_t tableOffset, size, blockSize, count;
    stream >> tableOffset;
    source->SeekG(tableOffset, CURRENT, FORWARD);
    stream >> size >> blockSize >> count;

    // Everything is checked before anything is sized or divided by it.
    if (blockSize == 0 || blockSize > OSeekableCompressedBuffer::MAX_BLOCK_SIZE)
        throw CompressionCorruptedStreamException();
    // The number of blocks rounded up, without a sum that could overflow: size 250 with blocks of
    // 100 gives 249 / 100 + 1 = 3.
    const std::uint32_t expected = size == 0 ? 0 : (size - 1) / blockSize + 1;
    if (count != expected)
        throw CompressionCorruptedStreamException();
    const std::uint32_t sourceSize = source->Size();
    const std::uint32_t position = source->TellG();
    // Each entry takes 8 bytes. Comparing with what the source still holds keeps a false count
    // from causing a huge allocation.
    if (sourceSize < position || std::uint64_t(count) * 8 > sourceSize - position)
        throw Vorsk::BinaryStreamGetEOFException();

    // Blocks lie between the table offset and the table: 4 <= offset and
    // offset + length <= 4 + table offset.
    std::vector<BlockEntry> table(count);
    for (BlockEntry& entry : table) {
        stream >> entry.m_Offset >> entry.m_Length;
        if (entry.m_Offset < 4 || entry.m_Length == 0 ||
            std::uint64_t(entry.m_Offset) + entry.m_Length > std::uint64_t(tableOffset) + 4)
            throw CompressionCorruptedStreamException();
    }
    m_Table = std::move(table);
    m_Size = size;
    m_BlockSize = blockSize;
}

// Fills the slot with one whole block or throws, in which case the slot's bytes are unusable;
// Block marks the slot for that.
void ISeekableCompressedBuffer::Decode(std::uint32_t index, CachedBlock& slot)
{
    const BlockEntry& entry = m_Table[index];
    // Only the last block may be short: size 250 with blocks of 100 leaves 250 - 2 * 100 = 50 for
    // index 2.
    const std::uint32_t expected =
        index + 1 == m_Table.size() ? m_Size - index * m_BlockSize : m_BlockSize;
    if (m_Reader == nullptr)
        m_Reader = std::make_unique<ICompressedBuffer>(m_Source, m_Decompressor,
                                                       std::min(m_BlockSize, DECODE_STEP));
    m_Source->SeekG(m_Start + entry.m_Offset, BEGIN, FORWARD);
    // The reader is kept between blocks and bound anew to each one with its compressed length.
    m_Reader->SetBuffer(m_Source, entry.m_Length);

    std::vector<std::uint8_t>& bytes = slot.m_Bytes;
    std::uint32_t decoded = 0;
    while (decoded < expected) {
        const std::uint32_t step = std::min(expected - decoded, DECODE_STEP);
        // A reused slot may already be large enough; it grows only when the next step needs the
        // room.
        if (bytes.size() < decoded + step)
            bytes.resize(decoded + step);
        const std::uint32_t got = m_Reader->Get(bytes.data() + decoded, step);
        if (got == 0)
            break;
        decoded += got;
    }
    // A block must decode to exactly its length: shorter is a cut block,
    // longer a table that does not match its blocks.
    std::uint8_t extra;
    if (decoded != expected || m_Reader->Get(&extra, 1) != 0)
        throw CompressionCorruptedStreamException();
    // Cuts off what a longer block left in a reused slot. vGet takes the vector's size as the
    // block's length.
    bytes.resize(expected);
}

// The reference holds only until the next call, which may move the cache's slots or decode another
// block into this one.
const ISeekableCompressedBuffer::CachedBlock& ISeekableCompressedBuffer::Block(std::uint32_t index)
{
    // The stamp needs no renewal here: the current slot already has the newest one, as m_Current
    // changes only together with a fresh stamp.
    if (m_Current < m_Cache.size() && m_Cache[m_Current].m_Index == index)
        return m_Cache[m_Current];
    for (std::size_t slot = 0; slot < m_Cache.size(); ++slot) {
        if (m_Cache[slot].m_Index == index) {
            m_Cache[slot].m_Stamp = ++m_Stamp;
            m_Current = slot;
            return m_Cache[slot];
        }
    }
    // Decode into a new slot while the cache has room, else into the least
    // recently used one, whose bytes are reused.
    std::size_t slot;
    if (m_Cache.size() < m_CacheCapacity) {
        slot = m_Cache.size();
        m_Cache.push_back(CachedBlock{NO_BLOCK, 0, {}});
    } else {
        slot = 0;
        // The smallest stamp is the oldest use: stamps 7, 3 and 5 pick slot 1.
        for (std::size_t i = 1; i < m_Cache.size(); ++i)
            if (m_Cache[i].m_Stamp < m_Cache[slot].m_Stamp)
                slot = i;
    }
    CachedBlock& block = m_Cache[slot];
    // A failed decode leaves no half block behind.
    block.m_Index = NO_BLOCK;
    // One past the last slot means no current block, which the bounds test at the top rejects.
    // Index and m_Current are set again only after Decode succeeds.
    m_Current = m_Cache.size();
    Decode(index, block);
    block.m_Index = index;
    block.m_Stamp = ++m_Stamp;
    m_Current = slot;
    return block;
}

// Returns fewer bytes than asked for at the end of the stream, and 0 once there. With size 250,
// blocks of 100 and position 180, a request for 100 takes 20 bytes from block 1 and 50 from block
// 2, giving 70.
std::uint32_t ISeekableCompressedBuffer::vGet(void* destination, std::uint32_t count)
{
    auto* out = static_cast<std::uint8_t*>(destination);
    std::uint32_t got = 0;
    while (got < count && m_Position < m_Size) {
        const CachedBlock& block = Block(m_Position / m_BlockSize);
        const std::uint32_t within = m_Position % m_BlockSize;
        const std::uint32_t piece =
            std::min(static_cast<std::uint32_t>(block.m_Bytes.size()) - within, count - got);
        std::memcpy(out + got, block.m_Bytes.data() + within, piece);
        got += piece;
        // Advanced piece by piece, so if a later block fails to decode, the position stands behind
        // the bytes already copied.
        m_Position += piece;
    }
    return got;
}

// Only moves the position; no block is decoded until the next vGet. Any target from 0 up to and
// including the size is accepted, and a refused seek leaves the position as it was.
std::uint32_t ISeekableCompressedBuffer::vSeekG(std::uint32_t offset, Origin origin, Direction direction)
{
    const std::uint32_t current = m_Position;
    std::uint32_t target = current;
    switch (origin) {
    case BEGIN:
        if (direction == BACKWARD)
            throw VorskFile::SeekOutOfRangeException();
        target = offset;
        break;
    case END:
        if (direction == BACKWARD) {
            if (offset > m_Size)
                throw VorskFile::SeekOutOfRangeException();
            target = m_Size - offset;
        } else {
            // Tested before adding, since a wrapped sum could look valid: size 250 plus 0xFFFFFFFF
            // would come out as 249. Without wrapping, any offset but 0 is refused by the last
            // check.
            if (offset > std::numeric_limits<std::uint32_t>::max() - m_Size)
                throw VorskFile::SeekOutOfRangeException();
            target = m_Size + offset;
        }
        break;
    case CURRENT:
        if (direction == BACKWARD) {
            if (offset > current)
                throw VorskFile::SeekOutOfRangeException();
            target = current - offset;
        } else {
            // The position never exceeds the size, so this difference cannot wrap.
            if (offset > m_Size - current)
                throw VorskFile::SeekOutOfRangeException();
            target = current + offset;
        }
        break;
    }
    if (target > m_Size)
        throw VorskFile::SeekOutOfRangeException();
    m_Position = target;
    return target;
}

// The write side of the interface is refused from here on, each call ending in std::logic_error.
std::uint32_t ISeekableCompressedBuffer::vPut(const void*, std::uint32_t)
{
    NotImplemented("ISeekableCompressedBuffer::Put : Not implemented!");
}

std::uint32_t ISeekableCompressedBuffer::vTellP() const
{
    NotImplemented("ISeekableCompressedBuffer::TellP : Not implemented!");
}

std::uint32_t ISeekableCompressedBuffer::vSeekP(std::uint32_t, Origin, Direction)
{
    NotImplemented("ISeekableCompressedBuffer::SeekP : Not implemented!");
}

void ISeekableCompressedBuffer::vFlush()
{
    NotImplemented("ISeekableCompressedBuffer::Flush : Not implemented!");
}

void ISeekableCompressedBuffer::vClear()
{
    NotImplemented("ISeekableCompressedBuffer::Clear : Not implemented!");
}

void ISeekableCompressedBuffer::vClearMemory()
{
    NotImplemented("ISeekableCompressedBuffer::ClearMemory : Not implemented!");
}

void ISeekableCompressedBuffer::vClearEnd()
{
    NotImplemented("ISeekableCompressedBuffer::ClearEnd : Not implemented!");
}

} // namespace VorskCompression
