#pragma once
// Little-endian fields of compound documents and their property sets: both
// formats store numbers least significant byte first and mark their byte
// order with FFFE.

#include <cstdint>

namespace VorskFile::OLE::Bytes {

inline constexpr std::uint16_t BYTE_ORDER_MARK = 0xFFFE;

inline std::uint16_t LoadU16(const std::uint8_t* bytes)
{
    return static_cast<std::uint16_t>(bytes[0] | (bytes[1] << 8));
}

inline std::uint32_t LoadU32(const std::uint8_t* bytes)
{
    return std::uint32_t(bytes[0]) | (std::uint32_t(bytes[1]) << 8) | (std::uint32_t(bytes[2]) << 16) |
           (std::uint32_t(bytes[3]) << 24);
}

} // namespace VorskFile::OLE::Bytes
