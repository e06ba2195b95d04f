/*
 * Keeps a stream's bytes in a growing memory block with separate put and get positions. Writing
 * overwrites from the put position and extends the block at its end; reading stops at the end.
 * Both seeks share Target, which confines positions to the block. Sizes stay within 32 bits.
 */
#include <VorskBase/VorskByteStreamBuf.h>

#include <VorskBase/VorskException.h>

#include <cstring>
#include <limits>

namespace Vorsk {

// The initial bytes are copied and the put position starts behind them, so the first write
// appends.
ByteStreamBuf::ByteStreamBuf(std::string_view bytes)
    : m_Bytes(bytes), m_PutPosition(static_cast<std::uint32_t>(bytes.size()))
{
    if (bytes.size() > std::numeric_limits<std::uint32_t>::max())
        throw BinaryStreamPutEOFException();
}

std::uint32_t ByteStreamBuf::vPut(const void* source, std::uint32_t count)
{
    // Capping the count keeps the sum below from wrapping. At position 4294967290 there is room
    // for 5 bytes, and Put reports the short count.
    const std::uint32_t room = std::numeric_limits<std::uint32_t>::max() - m_PutPosition;
    if (count > room)
        count = room;
    if (m_PutPosition + count > m_Bytes.size())
        m_Bytes.resize(m_PutPosition + count);
    std::memcpy(m_Bytes.data() + m_PutPosition, source, count);
    m_PutPosition += count;
    return count;
}

std::uint32_t ByteStreamBuf::vGet(void* destination, std::uint32_t count)
{
    if (m_GetPosition >= m_Bytes.size())
        return 0;
    const std::size_t available = m_Bytes.size() - m_GetPosition;
    if (count > available)
        count = static_cast<std::uint32_t>(available);
    std::memcpy(destination, m_Bytes.data() + m_GetPosition, count);
    m_GetPosition += count;
    return count;
}

std::uint32_t ByteStreamBuf::Target(std::uint32_t current, std::uint32_t offset, Origin origin,
                                    Direction direction) const
{
    std::int64_t base = 0;
    switch (origin) {
    case BEGIN: base = 0; break;
    case END: base = static_cast<std::int64_t>(m_Bytes.size()); break;
    case CURRENT: base = current; break;
    }
    // Signed 64-bit arithmetic shows a step before the start as negative. In 10 bytes, END with
    // BACKWARD 3 gives 7, and BACKWARD 11 gives -1 and throws. A target equal to the size is
    // allowed.
    const std::int64_t target = direction == BACKWARD ? base - offset : base + offset;
    if (target < 0 || target > static_cast<std::int64_t>(m_Bytes.size()))
        throw BinaryStreamException(u"Seek outside the buffer.");
    return static_cast<std::uint32_t>(target);
}

std::uint32_t ByteStreamBuf::vSeekP(std::uint32_t offset, Origin origin, Direction direction)
{
    // If Target throws, the old position stays.
    m_PutPosition = Target(m_PutPosition, offset, origin, direction);
    return m_PutPosition;
}

std::uint32_t ByteStreamBuf::vSeekG(std::uint32_t offset, Origin origin, Direction direction)
{
    m_GetPosition = Target(m_GetPosition, offset, origin, direction);
    return m_GetPosition;
}

void ByteStreamBuf::vClear()
{
    m_Bytes.clear();
    m_PutPosition = 0;
    m_GetPosition = 0;
}

void ByteStreamBuf::vClearMemory()
{
    vClear();
    m_Bytes.shrink_to_fit();
}

void ByteStreamBuf::vClearEnd()
{
    m_Bytes.resize(m_PutPosition);
    // Reading must not resume beyond the shortened data.
    if (m_GetPosition > m_PutPosition)
        m_GetPosition = m_PutPosition;
}

} // namespace Vorsk
