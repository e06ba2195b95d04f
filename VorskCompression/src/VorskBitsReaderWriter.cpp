#include <VorskCompression/VorskBitsReaderWriter.h>

#include <VorskCompression/VorskCompressionExceptions.h>

#include <VorskBase/VorskBinaryStreamBuf.h>

#include <algorithm>
#include <bit>

namespace VorskCompression {

BitsReaderWriter::BitsReaderWriter(Vorsk::BinaryStreamBuf* buffer)
    : m_Buffer(buffer), m_End(m_Bytes), m_Current(m_Bytes)
{
    m_Bytes[0] = 0;
}

// ---- Writing ---------------------------------------------------------------------

void BitsReaderWriter::WriteInit()
{
    m_Current = m_Bytes;
    *m_Current = 0;
    m_BitPosition = 0;
    m_End = m_Bytes + BUFFER_SIZE;
}

void BitsReaderWriter::WriteCharacters()
{
    m_Buffer->Write(m_Bytes, BUFFER_SIZE);
    m_Current = m_Bytes;
}

void BitsReaderWriter::NextWriteByte()
{
    if (++m_Current == m_End)
        WriteCharacters();
    *m_Current = 0;
    m_BitPosition = 0;
}

void BitsReaderWriter::WriteBits(std::uint32_t value, std::uint32_t count)
{
    while (count != 0) {
        if (m_BitPosition == 8)
            NextWriteByte();
        const std::uint32_t room = 8 - m_BitPosition;
        const std::uint32_t taken = std::min(count, room);
        const std::uint32_t bits = (value >> (count - taken)) & ((1u << taken) - 1);
        *m_Current = static_cast<std::uint8_t>(*m_Current | (bits << (room - taken)));
        m_BitPosition += taken;
        count -= taken;
    }
}

void BitsReaderWriter::WriteZeros(std::uint32_t count)
{
    // The bytes are cleared as they become current.
    while (count != 0) {
        if (m_BitPosition == 8)
            NextWriteByte();
        const std::uint32_t taken = std::min(count, 8 - m_BitPosition);
        m_BitPosition += taken;
        count -= taken;
    }
}

void BitsReaderWriter::WriteEnd()
{
    const std::uint32_t count = static_cast<std::uint32_t>(m_Current - m_Bytes) + (m_BitPosition != 0 ? 1 : 0);
    if (count != 0)
        m_Buffer->Write(m_Bytes, count);
    m_Current = m_Bytes;
    *m_Current = 0;
    m_BitPosition = 0;
}

// ---- Reading ---------------------------------------------------------------------

void BitsReaderWriter::ReadInit()
{
    const std::uint32_t count = m_Buffer->Get(m_Bytes, BUFFER_SIZE);
    m_Current = m_Bytes;
    m_End = m_Bytes + count;
    m_BitPosition = 0;
}

void BitsReaderWriter::ReadCharacters()
{
    const std::uint32_t count = m_Buffer->Get(m_Bytes, BUFFER_SIZE);
    if (count == 0)
        throw CompressionEmptyInputStreamException();
    m_Current = m_Bytes;
    m_End = m_Bytes + count;
}

void BitsReaderWriter::NextReadByte()
{
    if (m_BitPosition == 8) {
        ++m_Current;
        m_BitPosition = 0;
    }
    if (m_Current == m_End)
        ReadCharacters();
}

std::uint32_t BitsReaderWriter::ReadBits(std::uint32_t count)
{
    std::uint32_t result = 0;
    while (count != 0) {
        NextReadByte();
        const std::uint32_t available = 8 - m_BitPosition;
        const std::uint32_t taken = std::min(count, available);
        const std::uint32_t bits = (*m_Current >> (available - taken)) & ((1u << taken) - 1);
        result = (result << taken) | bits;
        m_BitPosition += taken;
        count -= taken;
    }
    return result;
}

std::uint32_t BitsReaderWriter::FindFirstSetBit()
{
    std::uint32_t zeros = 0;
    for (;;) {
        NextReadByte();
        const auto unread = static_cast<std::uint8_t>(*m_Current & (0xFFu >> m_BitPosition));
        if (unread != 0) {
            const auto position = static_cast<std::uint32_t>(std::countl_zero(unread));
            zeros += position - m_BitPosition;
            m_BitPosition = position;
            return zeros;
        }
        zeros += 8 - m_BitPosition;
        m_BitPosition = 8;
    }
}

void BitsReaderWriter::ReadEnd()
{
    const std::uint8_t* used = m_Current + (m_BitPosition != 0 ? 1 : 0);
    const auto unused = static_cast<std::uint32_t>(m_End - used);
    if (unused != 0)
        m_Buffer->SeekG(unused, Vorsk::BinaryStreamBuf::CURRENT, Vorsk::BinaryStreamBuf::BACKWARD);
    m_Current = m_Bytes;
    m_End = m_Bytes;
    m_BitPosition = 0;
}

std::uint64_t BitsReaderWriter::StagedBits() const
{
    if (m_Current >= m_End)
        return 0;
    return static_cast<std::uint64_t>(m_End - m_Current) * 8 - m_BitPosition;
}

} // namespace VorskCompression
