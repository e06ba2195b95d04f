#include <VorskCore/VorskBitVector.h>

#include <algorithm>
#include <cstring>

namespace Vorsk {

BitVector::BitVector(std::uint32_t count, bool value) : m_BitSize(count), m_ByteCapacity(BytesFor(count))
{
    if (m_ByteCapacity != 0) {
        m_Buffer = std::make_unique<std::uint8_t[]>(m_ByteCapacity);
        std::memset(m_Buffer.get(), value ? 0xFF : 0x00, m_ByteCapacity);
    }
}

BitVector::BitVector(const std::uint8_t* bytes, std::uint32_t count)
    : m_BitSize(count), m_ByteCapacity(BytesFor(count))
{
    if (m_ByteCapacity != 0) {
        m_Buffer = std::make_unique<std::uint8_t[]>(m_ByteCapacity);
        std::memcpy(m_Buffer.get(), bytes, m_ByteCapacity);
    }
}

BitVector::BitVector(const BitVector& other) : m_BitSize(other.m_BitSize), m_ByteCapacity(other.m_ByteCapacity)
{
    if (m_ByteCapacity != 0) {
        m_Buffer = std::make_unique<std::uint8_t[]>(m_ByteCapacity);
        std::memcpy(m_Buffer.get(), other.m_Buffer.get(), m_ByteCapacity);
    }
}

BitVector& BitVector::operator=(const BitVector& other)
{
    if (this == &other)
        return *this;
    if (other.m_ByteCapacity != 0) {
        // The storage only grows: a vector assigned a smaller one keeps its
        // capacity for later growth.
        if (m_ByteCapacity < other.m_ByteCapacity) {
            m_Buffer = std::make_unique<std::uint8_t[]>(other.m_ByteCapacity);
            m_ByteCapacity = other.m_ByteCapacity;
        }
        std::memcpy(m_Buffer.get(), other.m_Buffer.get(), other.m_ByteCapacity);
    }
    m_BitSize = other.m_BitSize;
    return *this;
}

BitVector::~BitVector() = default;

void BitVector::resize(std::uint32_t count, bool value)
{
    if (count <= m_BitSize) {
        m_BitSize = count;
        return;
    }
    const std::uint32_t bytes = BytesFor(count);
    if (bytes > m_ByteCapacity)
        reallocate(bytes);
    // The ragged head bit by bit, then whole bytes to the end of the last
    // byte in use.
    std::uint32_t position = m_BitSize;
    for (; position % 8 != 0 && position < bytes * 8; ++position)
        set(position, value);
    if (position < bytes * 8)
        std::memset(m_Buffer.get() + position / 8, value ? 0xFF : 0x00, bytes - position / 8);
    m_BitSize = count;
}

void BitVector::clear() noexcept
{
    m_Buffer.reset();
    m_BitSize = 0;
    m_ByteCapacity = 0;
}

bool BitVector::operator==(const BitVector& other) const noexcept
{
    if (m_BitSize != other.m_BitSize)
        return false;
    const std::uint32_t whole = m_BitSize / 8;
    if (whole != 0 && std::memcmp(m_Buffer.get(), other.m_Buffer.get(), whole) != 0)
        return false;
    for (std::uint32_t position = whole * 8; position < m_BitSize; ++position) {
        if (at(position) != other.at(position))
            return false;
    }
    return true;
}

void BitVector::reallocate(std::uint32_t bytes)
{
    auto buffer = std::make_unique<std::uint8_t[]>(bytes);
    const std::uint32_t kept = std::min(m_ByteCapacity, bytes);
    if (kept != 0)
        std::memcpy(buffer.get(), m_Buffer.get(), kept);
    m_Buffer = std::move(buffer);
    m_ByteCapacity = bytes;
}

} // namespace Vorsk
