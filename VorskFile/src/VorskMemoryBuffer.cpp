/*
 * Keeps a byte stream in equally sized heap chunks, with separate read and write positions over
 * one shared size. Position divided by chunk size picks the chunk and the remainder the offset in
 * it, so growing appends chunks and moves no stored byte. Writes and forward write seeks go
 * through vPut, the one place that allocates. Both positions stay at or below the size, which the
 * reading methods need for their subtractions.
 */
#include <VorskFile/VorskMemoryBuffer.h>

#include <VorskFile/VorskCFileBuffer.h>

#include "VorskSeekTarget.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <new>

namespace VorskFile {

namespace {

constexpr std::uint32_t MEMORY_FILE_PIECE = 32768;

} // namespace

// Zero is replaced because positions are divided by the chunk size.
MemoryBuffer::MemoryBuffer(std::uint32_t chunkSize)
    : Vorsk::BinaryStreamBuf(3), m_ChunkSize(chunkSize == 0 ? DEFAULT_CHUNK_SIZE : chunkSize)
{
}

MemoryBuffer::MemoryBuffer(const void* data, std::uint32_t size, std::uint32_t chunkSize) : MemoryBuffer(chunkSize)
{
    SetFromBuffer(data, size);
}

MemoryBuffer::~MemoryBuffer()
{
    FreeChunks(0);
}

void MemoryBuffer::FreeChunks(std::size_t keep) noexcept
{
    // Chunks go from the back, so the remaining ones keep their indexes.
    while (m_Chunks.size() > keep) {
        ::operator delete(m_Chunks.back());
        m_Chunks.pop_back();
    }
}

void MemoryBuffer::AllocChunk()
{
    auto* chunk = static_cast<std::uint8_t*>(::operator new(m_ChunkSize));
    // Until the vector holds the pointer nothing else owns the chunk, so a failed push_back has to
    // free it here.
    try {
        m_Chunks.push_back(chunk);
    } catch (...) {
        ::operator delete(chunk);
        throw;
    }
}

void MemoryBuffer::SetFromBuffer(const void* data, std::uint32_t size)
{
    // Null data empties the buffer; vPut would take a null source as a request for zeros.
    if (data == nullptr) {
        ClearMemory();
        return;
    }
    Clear();
    Write(data, size);
}

std::uint32_t MemoryBuffer::vPut(const void* source, std::uint32_t count)
{
    // Shortens the request so that the 32-bit position cannot wrap: at position 4294967290, a
    // count of 10 becomes 5.
    count = std::min(count, std::numeric_limits<std::uint32_t>::max() - m_WritePosition);
    const auto* bytes = static_cast<const std::uint8_t*>(source);
    std::uint32_t done = 0;
    // With chunks of 4 bytes, 5 bytes at position 6 go as 2 into chunk 1 and 3 into chunk 2.
    // Position and size advance per piece, so a failed allocation leaves them covering what was
    // stored.
    while (done < count) {
        const std::size_t chunk = m_WritePosition / m_ChunkSize;
        const std::uint32_t offset = m_WritePosition % m_ChunkSize;
        // One new chunk is enough, as the write position never lies beyond the size.
        if (chunk == m_Chunks.size())
            AllocChunk();
        const std::uint32_t piece = std::min(count - done, m_ChunkSize - offset);
        if (bytes != nullptr)
            std::memcpy(m_Chunks[chunk] + offset, bytes + done, piece);
        else
            std::memset(m_Chunks[chunk] + offset, 0, piece);
        done += piece;
        m_WritePosition += piece;
        if (m_WritePosition > m_Size)
            m_Size = m_WritePosition;
    }
    return count;
}

std::uint32_t MemoryBuffer::vSeekP(std::uint32_t offset, Origin origin, Direction direction)
{
    const std::uint32_t target =
        Detail::SeekTarget(offset, origin, direction, m_WritePosition, m_Size, Detail::ForwardLimit::RANGE);
    // The zeros must really be written, because chunks kept by vClear still hold old bytes. Size
    // 10 and target 15 store 5 zeros from position 10.
    if (target > m_Size) {
        // The gap from the old end reads as zeros.
        m_WritePosition = m_Size;
        vPut(nullptr, target - m_Size);
    }
    m_WritePosition = target;
    return m_WritePosition;
}

std::uint32_t MemoryBuffer::vGet(void* destination, std::uint32_t count)
{
    count = std::min(count, m_Size - m_ReadPosition);
    auto* bytes = static_cast<std::uint8_t*>(destination);
    std::uint32_t done = 0;
    while (done < count) {
        const std::uint32_t offset = m_ReadPosition % m_ChunkSize;
        const std::uint32_t piece = std::min(count - done, m_ChunkSize - offset);
        std::memcpy(bytes + done, m_Chunks[m_ReadPosition / m_ChunkSize] + offset, piece);
        done += piece;
        m_ReadPosition += piece;
    }
    return count;
}

std::uint32_t MemoryBuffer::vSeekG(std::uint32_t offset, Origin origin, Direction direction)
{
    const std::uint32_t target =
        Detail::SeekTarget(offset, origin, direction, m_ReadPosition, m_Size, Detail::ForwardLimit::SIZE);
    // Checked before the assignment, so a refused seek leaves the read position where it was.
    if (target > m_Size)
        throw SeekOutOfRangeException();
    m_ReadPosition = target;
    return m_ReadPosition;
}

void MemoryBuffer::vClear()
{
    // The chunks stay allocated and later writes fill them again.
    m_Size = 0;
    m_ReadPosition = 0;
    m_WritePosition = 0;
}

void MemoryBuffer::vClearMemory()
{
    // Must precede the replacement of the vector, whose raw pointers are the only record of the
    // chunks.
    FreeChunks(0);
    m_Chunks = Vorsk::FastVector<std::uint8_t*>();
    vClear();
}

void MemoryBuffer::vClearEnd()
{
    // Rounds up to keep the partly filled chunk: with chunks of 100, position 250 keeps 3 and
    // position 200 keeps 2.
    FreeChunks((static_cast<std::size_t>(m_WritePosition) + m_ChunkSize - 1) / m_ChunkSize);
    m_Size = m_WritePosition;
    if (m_ReadPosition > m_Size)
        m_ReadPosition = m_Size;
}

std::uint32_t MemoryBuffer::vCopy(std::u16string& target, std::uint32_t count)
{
    count = std::min(count, m_Size - m_ReadPosition);
    target.reserve(target.size() + count / 2);
    std::uint32_t done = 0;
    bool pending = false; // a low byte waits for its high byte in the next chunk
    std::uint8_t low = 0;
    while (done < count) {
        const std::uint32_t offset = m_ReadPosition % m_ChunkSize;
        const std::uint32_t piece = std::min(count - done, m_ChunkSize - offset);
        const std::uint8_t* bytes = m_Chunks[m_ReadPosition / m_ChunkSize] + offset;
        std::uint32_t i = 0;
        // Joins a character split by a chunk border. With chunks of 3, the bytes 41 00 42 | 00
        // give 0x0041, then 0x42 waits for the 00 and gives 0x0042.
        if (pending) {
            target.push_back(static_cast<char16_t>(low | (bytes[0] << 8)));
            pending = false;
            i = 1;
        }
        for (; i + 1 < piece; i += 2)
            target.push_back(static_cast<char16_t>(bytes[i] | (bytes[i + 1] << 8)));
        if (i < piece) {
            low = bytes[i];
            pending = true;
        }
        done += piece;
        m_ReadPosition += piece;
    }
    return count;
}

std::uint32_t MemoryBuffer::vCopy(std::string& target, std::uint32_t count)
{
    count = std::min(count, m_Size - m_ReadPosition);
    target.reserve(target.size() + count);
    std::uint32_t done = 0;
    while (done < count) {
        const std::uint32_t offset = m_ReadPosition % m_ChunkSize;
        const std::uint32_t piece = std::min(count - done, m_ChunkSize - offset);
        target.append(reinterpret_cast<const char*>(m_Chunks[m_ReadPosition / m_ChunkSize] + offset), piece);
        done += piece;
        m_ReadPosition += piece;
    }
    return count;
}

std::uint32_t MemoryBuffer::vCopy(Vorsk::BaseBinaryStreamBuf& target, std::uint32_t count)
{
    count = std::min(count, m_Size - m_ReadPosition);
    const bool toFile = dynamic_cast<OCFileBufferT<unsigned int>*>(&target) != nullptr;
    std::uint32_t done = 0;
    while (done < count) {
        const std::uint32_t offset = m_ReadPosition % m_ChunkSize;
        std::uint32_t piece = std::min(count - done, m_ChunkSize - offset);
        // For a file target, a 100000-byte chunk goes out as three writes of 32768 and one of
        // 1696.
        if (toFile)
            piece = std::min(piece, MEMORY_FILE_PIECE);
        target.Write(m_Chunks[m_ReadPosition / m_ChunkSize] + offset, piece);
        // Advanced after the write, so if that throws, the read position still stands at the piece
        // that failed.
        done += piece;
        m_ReadPosition += piece;
    }
    return count;
}

} // namespace VorskFile
