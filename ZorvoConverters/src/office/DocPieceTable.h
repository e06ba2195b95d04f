#pragma once
// A Word document's piece table, read from the CLX of the table stream:
// zero or more formatting runs (Prc: 0x01, a signed 16-bit length, that
// many bytes), which are skipped, then the piece table (Pcdt: 0x02, a
// 32-bit length, the PlcPcd). A PlcPcd of n pieces holds n + 1 character
// positions, then n 8-byte piece descriptors (16 bits of flags, the 32-bit
// file offset, 16 bits of property modifier); piece i covers the character
// positions [cp[i], cp[i + 1]). Bit 30 of the offset marks a compressed
// piece: Windows-1252 bytes at offset / 2 (bit 30 cleared), one per
// character; otherwise UTF-16LE units at the offset, two bytes per
// character.
//
// The table keeps the PlcPcd's bytes as the file gives them and decodes a
// piece when asked, so its memory is that of the CLX, which lies inside
// the table stream.

#include <VorskBase/VorskBinaryStreamFwd.h>

#include <cstdint>
#include <vector>

namespace ZorvoConvertersNS::Doc {

class DocPieceTable {
public:
    static constexpr std::uint8_t CLXT_PRC = 0x01;
    static constexpr std::uint8_t CLXT_PCDT = 0x02;
    static constexpr std::uint32_t PCD_SIZE = 8;
    static constexpr std::uint32_t COMPRESSED_BIT = 0x40000000;

    // Where one piece's characters lie in the "WordDocument" stream.
    struct Piece {
        std::uint32_t offset;     // of the first byte
        std::uint32_t characters; // how many
        bool compressed;          // one byte a character (else two)

        std::uint64_t Bytes() const { return std::uint64_t{characters} * (compressed ? 1 : 2); }
    };

    // Reads the CLX at [fcClx, fcClx + lcbClx) of `tableStream`.
    // CorruptedDocumentException when the CLX lies outside the stream, when
    // a run overruns the CLX, when a byte leads neither a Prc nor the Pcdt,
    // when there is no Pcdt, or when the PlcPcd's length fits no whole
    // number of pieces.
    DocPieceTable(Vorsk::BinaryStreamBuf& tableStream, std::uint32_t fcClx, std::uint32_t lcbClx);

    std::uint32_t Count() const { return m_Count; }
    // The characters of the pieces that lie inside a "WordDocument" stream
    // of `streamSize` bytes (damaged pieces left out).
    std::uint64_t Characters(std::uint32_t streamSize) const;

    // Piece `index` (below Count), checked against a "WordDocument" stream
    // of `streamSize` bytes: ErrorException when its positions go backwards
    // or its bytes do not lie wholly inside the stream.
    Piece At(std::uint32_t index, std::uint32_t streamSize) const;

private:
    std::uint32_t CP(std::uint32_t index) const;

    std::vector<std::uint8_t> m_PlcPcd;
    std::uint32_t m_Count = 0;
};

} // namespace ZorvoConvertersNS::Doc
