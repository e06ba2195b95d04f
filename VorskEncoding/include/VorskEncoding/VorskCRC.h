#pragma once
// The 32-bit checksum of document contents (CRC-32, the polynomial of zlib
// and ZIP).
//
// The value is the raw running register: it starts at START and is carried
// from piece to piece as it comes out, with no final inversion, so a
// checksum computed in pieces equals the one computed over the whole. Stored
// checksums depend on this exact function: changing it makes every stored
// document look changed once.

#include <VorskEncoding/VorskEncodingExport.h>

#include <VorskBase/VorskBinaryStreamFwd.h>

#include <cstdint>

namespace VorskEncoding {

class VORSKENCODING_EXPORT CRC {
public:
    static constexpr std::uint32_t START = 0xFFFFFFFFu;

    // The checksum of the bytes from the buffer's read position to its end.
    static std::uint32_t ComputeCRC(Vorsk::BinaryStreamBuf& buffer);
    static std::uint32_t ComputeCRC(const void* data, std::uint32_t length);

    // Continues `crc` (START for the first piece) over one more piece.
    static std::uint32_t ComputeCRCByChunck(const void* data, std::uint32_t length, std::uint32_t crc);

    CRC() = delete;
};

} // namespace VorskEncoding
