// EliasDeltaCodes::UncompressBytes: the list decoder for codes already in
// memory. It reads the bits through a 64-bit window loaded at the byte of
// the read position, so one code (at most 11 + 31 bits) needs one load and
// a few shifts, where the stream decoder goes bit group by bit group
// through a staging buffer.

#include <VorskCompression/VorskEliasDeltaCodes.h>

#include <VorskCompression/VorskCompressionExceptions.h>

#include <VorskBase/VorskVector.h>

#include <algorithm>
#include <bit>
#include <cstring>

namespace VorskCompression {

namespace EliasDeltaBytesDetail {

class BitWindow {
public:
    BitWindow(const std::uint8_t* bytes, std::uint32_t length, std::uint64_t position = 0)
        : m_Bytes(bytes), m_Length(length), m_TotalBits(std::uint64_t{length} * 8), m_Position(position)
    {
    }

    std::uint64_t Position() const { return m_Position; }

    std::uint64_t RemainingBits() const { return m_TotalBits - m_Position; }

    // Whether the next 64 bits all lie in the bytes: then a code (at most
    // 42 bits) cannot run past them and NextDeltaInside applies.
    bool FullWindow() const { return m_Position / 8 + 8 <= m_Length; }

    // NextDelta where FullWindow holds: false for a code longer than 32
    // bits.
    bool NextDeltaInside(std::uint32_t& delta)
    {
        std::uint64_t window = 0;
        std::memcpy(&window, m_Bytes + m_Position / 8, 8);
        if constexpr (std::endian::native == std::endian::little)
            window = __builtin_bswap64(window);
        window <<= m_Position % 8;
        const auto lengthZeros = static_cast<std::uint32_t>(std::countl_zero(window));
        if (lengthZeros > 5)
            return false;
        const std::uint32_t head = 2 * lengthZeros + 1;
        const auto bits = static_cast<std::uint32_t>(window >> (64 - head));
        if (bits > 32)
            return false;
        const std::uint32_t low = bits - 1;
        m_Position += head + low;
        // The low bits (none when low is 0: two shifts keep it defined).
        const auto lowBits = static_cast<std::uint32_t>(((window << head) >> 1) >> (63 - low));
        delta = ((std::uint32_t{1} << low) | lowBits) - 1;
        return true;
    }

    // Reads one code and returns x - 1. Bits past the end read as zeros;
    // `dry` is set when the code needed more bits than there are.
    std::uint32_t NextDelta(bool& dry, bool& corrupted)
    {
        const std::uint64_t window = Load();
        const auto lengthZeros = static_cast<std::uint32_t>(std::countl_zero(window));
        if (lengthZeros > 5) {
            // The stream decoder counts zeros up to the next 1 bit: none
            // before the end means it ran dry, else the code is too long.
            if (OnlyZerosFollow())
                dry = true;
            else
                corrupted = true;
            return 0;
        }
        const std::uint32_t head = 2 * lengthZeros + 1;
        const auto bits = static_cast<std::uint32_t>(window >> (64 - head));
        if (head > RemainingBits()) {
            dry = true;
            return 0;
        }
        if (bits > 32) {
            corrupted = true;
            return 0;
        }
        const std::uint32_t low = bits - 1;
        if (head + low > RemainingBits()) {
            dry = true;
            return 0;
        }
        m_Position += head + low;
        if (low == 0)
            return 0;
        const auto lowBits = static_cast<std::uint32_t>((window << head) >> (64 - low));
        return ((std::uint32_t{1} << low) | lowBits) - 1;
    }

private:
    // The 64 bits from the read position (at least 57 of them from the
    // bytes, when they last), the first bit in the top bit.
    std::uint64_t Load() const
    {
        const std::uint64_t byte = m_Position / 8;
        std::uint64_t window = 0;
        if (byte + 8 <= m_Length) {
            std::memcpy(&window, m_Bytes + byte, 8);
            if constexpr (std::endian::native == std::endian::little)
                window = __builtin_bswap64(window);
        } else {
            for (std::uint64_t i = byte; i < byte + 8; ++i)
                window = (window << 8) | (i < m_Length ? m_Bytes[i] : 0u);
        }
        return window << (m_Position % 8);
    }

    bool OnlyZerosFollow() const
    {
        const std::uint64_t byte = m_Position / 8;
        if (byte >= m_Length)
            return true;
        if ((m_Bytes[byte] & (0xFFu >> (m_Position % 8))) != 0)
            return false;
        return std::all_of(m_Bytes + byte + 1, m_Bytes + m_Length, [](std::uint8_t b) { return b == 0; });
    }

    const std::uint8_t* m_Bytes;
    std::uint32_t m_Length;
    std::uint64_t m_TotalBits;
    std::uint64_t m_Position;
};

} // namespace EliasDeltaBytesDetail

std::uint32_t EliasDeltaCodes::UncompressBytes(const void* bytes, std::uint32_t length, bool gaps,
                                               Vorsk::FastVector<std::uint32_t>& values, std::uint32_t base)
{
    EliasDeltaBytesDetail::BitWindow window(static_cast<const std::uint8_t*>(bytes), length);
    bool dry = false;
    bool corrupted = false;
    const std::uint32_t count = window.NextDelta(dry, corrupted);
    if (dry)
        throw CompressionEmptyInputStreamException();
    // Every code takes at least one bit.
    if (corrupted || count > window.RemainingBits())
        throw CompressionCorruptedStreamException();
    values.reserve(values.size() + count);
    std::uint32_t previous = base;
    std::uint32_t i = 0;
    for (; i < count && window.FullWindow(); ++i) {
        std::uint32_t delta = 0;
        if (!window.NextDeltaInside(delta))
            throw CompressionCorruptedStreamException();
        previous = gaps ? previous + delta : delta;
        values.push_back(previous);
    }
    if (i == count)
        return count;
    // The last bytes (fewer than 8), copied with zero bits after them so
    // that the rest decodes the same way. Every failure inside a list is a
    // corrupted stream, so a code that reaches into the padding (it ran
    // past the end) is one too.
    const auto at = static_cast<std::uint32_t>(window.Position() / 8);
    const std::uint32_t rest = length - at;
    std::uint8_t tail[16] = {};
    std::memcpy(tail, static_cast<const std::uint8_t*>(bytes) + at, rest);
    EliasDeltaBytesDetail::BitWindow padded(tail, sizeof tail, window.Position() % 8);
    const std::uint64_t end = std::uint64_t{rest} * 8;
    for (; i < count; ++i) {
        std::uint32_t delta = 0;
        if (!padded.NextDeltaInside(delta) || padded.Position() > end)
            throw CompressionCorruptedStreamException();
        previous = gaps ? previous + delta : delta;
        values.push_back(previous);
    }
    return count;
}

} // namespace VorskCompression
