/*
 * Presents a caller's memory block of fixed size as a stream buffer with separate read and write
 * positions. The constructors keep the pointer instead of copying the data, so the block must
 * outlive the buffer. Transfers are cut to the bytes left and seeks past the end throw, which
 * keeps both positions at or below m_Size, as the subtractions from it require. A block passed as
 * const makes the write side throw.
 */
#include <VorskFile/VorskStaticMemoryBuffer.h>

#include <VorskFile/VorskCFileBuffer.h>

#include "VorskSeekTarget.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace VorskFile {

namespace {

constexpr std::uint32_t STATIC_FILE_PIECE = 32768;

} // namespace

StaticMemoryBuffer::StaticMemoryBuffer(void* data, std::uint32_t size)
    : Vorsk::BinaryStreamBuf(3), m_Size(size), m_Data(static_cast<std::uint8_t*>(data)), m_ReadOnly(false)
{
}

// The cast drops const only to share one pointer member; vPut checks m_ReadOnly before it writes
// through m_Data, and a new writing method must do the same.
StaticMemoryBuffer::StaticMemoryBuffer(const void* data, std::uint32_t size)
    : Vorsk::BinaryStreamBuf(3), m_Size(size),
      m_Data(static_cast<std::uint8_t*>(const_cast<void*>(data))), // never written through
      m_ReadOnly(true)
{
}

std::uint32_t StaticMemoryBuffer::vPut(const void* source, std::uint32_t count)
{
    if (m_ReadOnly)
        throw std::logic_error("StaticMemoryBuffer::Put: Buffer is const!");
    // With a size of 10 and a position of 8, a count of 5 becomes 2, and the caller learns of the
    // short write from the result.
    count = std::min(count, m_Size - m_WritePosition);
    // memcpy must not be given a null pointer even for 0 bytes, so an empty transfer skips it.
    if (count != 0)
        std::memcpy(m_Data + m_WritePosition, source, count);
    m_WritePosition += count;
    return count;
}

std::uint32_t StaticMemoryBuffer::vTellP() const
{
    if (m_ReadOnly)
        throw std::logic_error("StaticMemoryBuffer::TellP: Buffer is const!");
    return m_WritePosition;
}

std::uint32_t StaticMemoryBuffer::vSeekP(std::uint32_t offset, Origin origin, Direction direction)
{
    if (m_ReadOnly)
        throw std::logic_error("StaticMemoryBuffer::SeekP: Buffer is const!");
    const std::uint32_t target =
        Detail::SeekTarget(offset, origin, direction, m_WritePosition, m_Size, Detail::ForwardLimit::SIZE);
    // SeekTarget lets a forward move from the start or the end land past the size, so that is
    // refused here, before the position changes. Landing exactly on m_Size is allowed.
    if (target > m_Size)
        throw SeekOutOfRangeException();
    m_WritePosition = target;
    return m_WritePosition;
}

std::uint32_t StaticMemoryBuffer::vGet(void* destination, std::uint32_t count)
{
    count = std::min(count, m_Size - m_ReadPosition);
    if (count != 0)
        std::memcpy(destination, m_Data + m_ReadPosition, count);
    m_ReadPosition += count;
    return count;
}

std::uint32_t StaticMemoryBuffer::vSeekG(std::uint32_t offset, Origin origin, Direction direction)
{
    const std::uint32_t target =
        Detail::SeekTarget(offset, origin, direction, m_ReadPosition, m_Size, Detail::ForwardLimit::SIZE);
    if (target > m_Size)
        throw SeekOutOfRangeException();
    m_ReadPosition = target;
    return m_ReadPosition;
}

void StaticMemoryBuffer::vClear()
{
    throw std::logic_error("StaticMemoryBuffer::Clear: Not implemented!");
}

void StaticMemoryBuffer::vClearMemory()
{
    throw std::logic_error("StaticMemoryBuffer::ClearMemory: Not implemented!");
}

void StaticMemoryBuffer::vClearEnd()
{
    throw std::logic_error("StaticMemoryBuffer::ClearEnd: Not implemented!");
}

std::uint32_t StaticMemoryBuffer::vCopy(std::u16string& target, std::uint32_t count)
{
    count = std::min(count, m_Size - m_ReadPosition);
    const std::uint8_t* bytes = m_Data + m_ReadPosition;
    target.reserve(target.size() + count / 2);
    // Builds each character from two bytes, low byte first: 0x41 0x00 becomes U+0041. Of 5 bytes
    // the first 4 give two characters; the last one is consumed without being appended.
    for (std::uint32_t i = 0; i + 1 < count; i += 2)
        target.push_back(static_cast<char16_t>(bytes[i] | (bytes[i + 1] << 8)));
    m_ReadPosition += count;
    return count;
}

std::uint32_t StaticMemoryBuffer::vCopy(std::string& target, std::uint32_t count)
{
    count = std::min(count, m_Size - m_ReadPosition);
    target.append(reinterpret_cast<const char*>(m_Data + m_ReadPosition), count);
    m_ReadPosition += count;
    return count;
}

std::uint32_t StaticMemoryBuffer::vCopy(Vorsk::BaseBinaryStreamBuf& target, std::uint32_t count)
{
    count = std::min(count, m_Size - m_ReadPosition);
    // A file output buffer gets pieces it can pass on without buffering.
    const std::uint32_t piece =
        dynamic_cast<OCFileBufferT<unsigned int>*>(&target) != nullptr ? STATIC_FILE_PIECE : count;
    std::uint32_t done = 0;
    // For a file output buffer 70000 bytes go out as 32768, 32768 and 4464; another target is
    // offered everything in one put.
    while (done < count) {
        const std::uint32_t asked = std::min(count - done, piece);
        const std::uint32_t taken = target.Put(m_Data + m_ReadPosition, asked);
        // Advances by what the target took, so after a short put the read position stands at the
        // first byte not taken. Stopping on a short put also keeps a full target from looping
        // forever.
        m_ReadPosition += taken;
        done += taken;
        if (taken < asked)
            break;
    }
    return done;
}

} // namespace VorskFile
