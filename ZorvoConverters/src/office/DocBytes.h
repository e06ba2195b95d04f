#pragma once
// Little-endian integers of a Word document's structures.

#include <cstdint>

namespace ZorvoConvertersNS::Doc {

inline std::uint16_t LE16(const std::uint8_t* bytes)
{
    return static_cast<std::uint16_t>(bytes[0] | bytes[1] << 8);
}

inline std::uint32_t LE32(const std::uint8_t* bytes)
{
    return bytes[0] | bytes[1] << 8 | bytes[2] << 16 | static_cast<std::uint32_t>(bytes[3]) << 24;
}

} // namespace ZorvoConvertersNS::Doc
