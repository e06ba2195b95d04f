/*
 * Writes and reads lists of 32-bit numbers as Elias delta codes, through a BitsReaderWriter. A
 * list is its count followed by its values, each stored plus 1 because the code has no form for 0;
 * with gaps, the difference to the previous value is stored instead, starting from a base. The
 * reader must be given the same gaps flag and base as the writer, since neither is in the stream.
 */
#include <VorskCompression/VorskEliasDeltaCodes.h>

#include <VorskCompression/VorskBitsReaderWriter.h>
#include <VorskCompression/VorskCompressionExceptions.h>

#include <VorskCore/VorskBitVector.h>

#include <VorskBase/VorskBinaryStreamBuf.h>
#include <VorskBase/VorskVector.h>

#include <algorithm>
#include <bit>
#include <stdexcept>

namespace VorskCompression {

namespace {

// The count is coded plus 1, so the largest one allowed still fits 32 bits as 0xFFFFFFFF.
constexpr std::uint32_t MAX_COUNT = 0xFFFFFFFEu;

// What a list's count may claim: every code takes at least one bit. The
// staged bits are always known; the rest of the stream only when the
// buffer can seek, since only then are its size and position those of the
// bytes it hands out.
void CheckCount(const BitsReaderWriter& reader, std::uint32_t count)
{
    std::uint64_t available = reader.StagedBits();
    if (count <= available)
        return;
    const Vorsk::BinaryStreamBuf* buffer = reader.GetBuffer();
    if ((buffer->GetMode() & 1) == 0)
        return;
    const std::uint32_t size = buffer->Size();
    const std::uint32_t position = buffer->TellG();
    if (size > position)
        available += std::uint64_t(size - position) * 8;
    // With 16 staged bits and 5 bytes left, 56 bits are available, so a count of 57 is refused
    // before the list is read.
    if (count > available)
        throw CompressionCorruptedStreamException();
}

} // namespace

// x must not be 0. The top bit of x is implied by its length and left out: x = 10 has 4 bits, and
// 4 has 3 bits, so the code is 00, 100, 010.
void EliasDeltaCodes::ToDelta(BitsReaderWriter& writer, std::uint32_t x)
{
    const auto bits = static_cast<std::uint32_t>(std::bit_width(x));
    const auto lengthBits = static_cast<std::uint32_t>(std::bit_width(bits));
    writer.WriteZeros(lengthBits - 1);
    writer.WriteBits(bits, lengthBits);
    writer.WriteBits(x, bits - 1);
}

std::uint32_t EliasDeltaCodes::FromDelta(BitsReaderWriter& reader)
{
    // N has at most 6 significant bits: more than 5 leading zeros, or an N
    // above 32, is no code of a 32-bit value.
    const std::uint32_t lengthZeros = reader.FindFirstSetBit();
    if (lengthZeros > 5)
        throw CompressionCorruptedStreamException();
    // The first 1 bit belongs to the length, hence one bit more than the zeros. For 00100010 this
    // reads 100 = 4, then 010 gives x = 8 + 2 = 10 and the result 9.
    const std::uint32_t bits = reader.ReadBits(lengthZeros + 1);
    if (bits > 32)
        throw CompressionCorruptedStreamException();
    const std::uint32_t x = (1u << (bits - 1)) | reader.ReadBits(bits - 1);
    return x - 1;
}

void EliasDeltaCodes::Compress(const Vorsk::FastVector<std::uint32_t>& values, bool gaps, BitsReaderWriter& writer,
                               std::uint32_t base)
{
    if (values.size() > MAX_COUNT)
        throw std::invalid_argument("EliasDeltaCodes::Compress : too many values!");
    std::uint32_t previous = base;
    for (std::uint32_t value : values) {
        // The whole list is checked before the first bit is written. Differences wrap modulo 2^32,
        // so a falling value is fine (5 then 3 decodes back to 3) except a fall by exactly 1,
        // which would give 0.
        if ((gaps ? value - previous + 1 : value + 1) == 0)
            throw std::invalid_argument("EliasDeltaCodes::Compress : a value cannot be coded!");
        previous = value;
    }

    writer.WriteInit();
    ToDelta(writer, static_cast<std::uint32_t>(values.size()) + 1);
    previous = base;
    for (std::uint32_t value : values) {
        ToDelta(writer, gaps ? value - previous + 1 : value + 1);
        previous = value;
    }
    writer.WriteEnd();
}

std::uint32_t EliasDeltaCodes::Uncompress(BitsReaderWriter& reader, bool gaps,
                                          Vorsk::FastVector<std::uint32_t>& values, std::uint32_t base)
{
    reader.ReadInit();
    const std::uint32_t count = FromDelta(reader);
    CheckCount(reader, count);
    // Room for what the staged bits can hold; the rest grows as it arrives.
    values.reserve(values.size() + static_cast<std::size_t>(std::min<std::uint64_t>(count, reader.StagedBits())));
    // Input that ends inside the list is a corrupted stream; only an end met while reading the
    // count stays an empty one. Values decoded before a failure remain in the vector.
    try {
        std::uint32_t previous = base;
        for (std::uint32_t i = 0; i < count; ++i) {
            const std::uint32_t delta = FromDelta(reader);
            previous = gaps ? previous + delta : delta;
            values.push_back(previous);
        }
    } catch (const CompressionEmptyInputStreamException&) {
        throw CompressionCorruptedStreamException();
    }
    reader.ReadEnd();
    return count;
}

// Decodes the same list as positions to set to bitValue. The unnamed flag is ignored, and bits set
// before a failure stay set.
std::uint32_t EliasDeltaCodes::Uncompress(BitsReaderWriter& reader, bool gaps, Vorsk::BitVector& bits,
                                          bool bitValue, bool, std::uint32_t base)
{
    reader.ReadInit();
    const std::uint32_t count = FromDelta(reader);
    CheckCount(reader, count);
    try {
        std::uint32_t previous = base;
        for (std::uint32_t i = 0; i < count; ++i) {
            const std::uint32_t delta = FromDelta(reader);
            previous = gaps ? previous + delta : delta;
            if (previous >= bits.size())
                throw CompressionCorruptedStreamException();
            bits.set(previous, bitValue);
        }
    } catch (const CompressionEmptyInputStreamException&) {
        throw CompressionCorruptedStreamException();
    }
    reader.ReadEnd();
    return count;
}

} // namespace VorskCompression
