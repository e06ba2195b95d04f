#pragma once
// A 24-bit unsigned integer in three bytes: bits 0-7, 8-15 and 16-23 of the
// value, in that order, in memory and in every record that embeds it.
// Storing a wider value keeps its low 24 bits.

#include <Tolvan/TolvanExport.h>

#include <cstddef>
#include <cstdint>

namespace Tolvan {

class [[gnu::packed]] Int3Bytes {
public:
    static constexpr std::uint32_t MAXIMUM = 0xFFFFFF;

    constexpr Int3Bytes() = default;
    constexpr Int3Bytes(std::uint32_t value)
        : m_Low(static_cast<std::uint16_t>(value)), m_High(static_cast<std::uint8_t>(value >> 16))
    {
    }
    constexpr Int3Bytes& operator=(std::uint32_t value) { return *this = Int3Bytes(value); }

    constexpr operator std::uint32_t() const { return (static_cast<std::uint32_t>(m_High) << 16) | m_Low; }

private:
    std::uint16_t m_Low = 0;
    std::uint8_t m_High = 0;

    friend struct Int3BytesLayout;
};

struct TOLVAN_EXPORT Int3BytesLayout {
    static_assert(sizeof(Int3Bytes) == 3);
    static_assert(offsetof(Int3Bytes, m_Low) == 0 && offsetof(Int3Bytes, m_High) == 2);
};

} // namespace Tolvan
