#pragma once
// Loads and stores of the file's little-endian integers at any byte
// address of a mapped page or block (the layouts do not align them).

#include <cstdint>
#include <cstring>

namespace VorskBTree::Unaligned {

inline std::uint32_t Load32(const std::uint8_t* at)
{
    std::uint32_t value;
    std::memcpy(&value, at, sizeof value);
    return value;
}

inline std::uint64_t Load64(const std::uint8_t* at)
{
    std::uint64_t value;
    std::memcpy(&value, at, sizeof value);
    return value;
}

inline void Store32(std::uint8_t* at, std::uint32_t value)
{
    std::memcpy(at, &value, sizeof value);
}

inline void Store64(std::uint8_t* at, std::uint64_t value)
{
    std::memcpy(at, &value, sizeof value);
}

} // namespace VorskBTree::Unaligned
