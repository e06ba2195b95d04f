#pragma once
// The 32-bit FNV-1 hash of the library's hash tables and shingles: start at
// 0x811C9DC5, then for each character multiply by 16777619 (mod 2^32) and
// exclusive-or the character. A narrow character enters sign-extended to 32
// bits (byte 0xE9 enters as 0xFFFFFFE9); a wide one zero-extended. Header
// only, so libraries that link nothing else can share it.

#include <cstddef>
#include <cstdint>

namespace Vorsk {

inline constexpr std::uint32_t FNV1_OFFSET_BASIS = 0x811C9DC5u;
inline constexpr std::uint32_t FNV1_PRIME = 0x01000193u;

constexpr std::uint32_t Fnv1Hash(const char* text, std::size_t length)
{
    std::uint32_t hash = FNV1_OFFSET_BASIS;
    for (std::size_t i = 0; i < length; ++i) {
        hash *= FNV1_PRIME;
        hash ^= static_cast<std::uint32_t>(static_cast<std::int32_t>(static_cast<signed char>(text[i])));
    }
    return hash;
}

constexpr std::uint32_t Fnv1Hash(const char16_t* text, std::size_t length)
{
    std::uint32_t hash = FNV1_OFFSET_BASIS;
    for (std::size_t i = 0; i < length; ++i) {
        hash *= FNV1_PRIME;
        hash ^= static_cast<std::uint32_t>(text[i]);
    }
    return hash;
}

} // namespace Vorsk
