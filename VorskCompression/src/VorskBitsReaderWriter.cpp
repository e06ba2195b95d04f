/*
 * Packs and unpacks bit fields, most significant bit first, through a byte stage in front of a
 * binary stream buffer. Writing runs from WriteInit to WriteEnd and reading from ReadInit to
 * ReadEnd; both use the same stage, so one has to end before the other begins. m_BitPosition runs
 * from 0 to 8, where 8 marks a byte that is used up but not yet left: the step to the next byte
 * waits until a further bit needs it.
 */
#include <VorskCompression/VorskBitsReaderWriter.h>

#include <VorskCompression/VorskCompressionExceptions.h>

#include <VorskBase/VorskBinaryStreamBuf.h>

#include <algorithm>
#include <bit>
#include <cstring>

namespace VorskCompression {

namespace {

// The 8 bytes at `bytes` as one big-endian word: bit 63 is the most
// significant bit of the first byte.
std::uint64_t LoadWord(const std::uint8_t* bytes)
{
    // memcpy allows any alignment, and the swap turns a little-endian load into big-endian order.
    std::uint64_t word;
    std::memcpy(&word, bytes, sizeof word);
    return __builtin_bswap64(word);
}

} // namespace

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

// The new byte has to start at zero, since WriteBits ORs into it and WriteZeros merely moves past
// it.
void BitsReaderWriter::NextWriteByte()
{
    if (++m_Current == m_End)
        WriteCharacters();
    *m_Current = 0;
    m_BitPosition = 0;
}

// Writes the low count bits of value, highest first. Five bits 10110 at position 6 put 10 into the
// last two places, and the remaining 110 opens the next byte as 0xC0.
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
    // A partly filled byte goes out whole, with zeros in its unused low bits.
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
    // An empty source is no error yet; the first read that needs a byte throws.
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
    // A count of 0 would shift the word below by 64, which is undefined.
    if (count == 0)
        return 0;
    // With 8 staged bytes ahead, take the bits from one word: a position
    // of 8 and a position of 0 in the next byte are the same place.
    if (m_End - m_Current >= 9 || (m_BitPosition < 8 && m_End - m_Current >= 8)) {
        if (m_BitPosition == 8) {
            ++m_Current;
            m_BitPosition = 0;
        }
        // The shift drops at most 7 bits, so at least 57 remain for a count of up to 32. Five bits
        // at position 6 end at 11, which is one byte on at position 3.
        const std::uint64_t word = LoadWord(m_Current) << m_BitPosition;
        const std::uint32_t end = m_BitPosition + count;
        m_Current += end / 8;
        m_BitPosition = end % 8;
        return static_cast<std::uint32_t>(word >> (64 - count));
    }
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

// Counts the zeros before the next 1 and leaves that 1 unread. At position 3, a byte 00000100
// gives 5 - 3 = 2. Throws when the source ends before a 1 turns up.
std::uint32_t BitsReaderWriter::FindFirstSetBit()
{
    if (m_End - m_Current >= 9 || (m_BitPosition < 8 && m_End - m_Current >= 8)) {
        if (m_BitPosition == 8) {
            ++m_Current;
            m_BitPosition = 0;
        }
        const std::uint64_t word = LoadWord(m_Current) << m_BitPosition;
        if (word != 0) {
            const auto zeros = static_cast<std::uint32_t>(std::countl_zero(word));
            const std::uint32_t at = m_BitPosition + zeros;
            m_Current += at / 8;
            m_BitPosition = at % 8;
            return zeros;
        }
    }
    // An all-zero word has consumed nothing, so this loop counts its zeros from the start.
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
    // A byte read in part counts as used. With 100 bytes staged and position 3 in the byte at
    // index 9, 10 are used and 90 go back to the source.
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
