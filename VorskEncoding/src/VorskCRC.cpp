#include <VorskEncoding/VorskCRC.h>

#include <VorskBase/VorskBinaryStreamBuf.h>

#include <zlib.h>

#include <memory>

namespace VorskEncoding {

std::uint32_t CRC::ComputeCRCByChunck(const void* data, std::uint32_t length, std::uint32_t crc)
{
    // zlib's crc32 inverts the register on entry and exit; undo both so the
    // raw register is what travels between pieces.
    return ~static_cast<std::uint32_t>(::crc32(~crc & 0xFFFFFFFFu, static_cast<const Bytef*>(data), length));
}

std::uint32_t CRC::ComputeCRC(const void* data, std::uint32_t length)
{
    return ComputeCRCByChunck(data, length, START);
}

std::uint32_t CRC::ComputeCRC(Vorsk::BinaryStreamBuf& buffer)
{
    constexpr std::uint32_t PIECE = 65536;
    std::unique_ptr<std::uint8_t[]> piece(new std::uint8_t[PIECE]);
    std::uint32_t crc = START;
    while (const std::uint32_t got = buffer.Get(piece.get(), PIECE))
        crc = ComputeCRCByChunck(piece.get(), got, crc);
    return crc;
}

} // namespace VorskEncoding
