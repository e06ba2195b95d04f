/*
 * Turns the bytes of the CLX into pieces on demand. The constructor steps over the formatting
 * runs, checks the piece table's length once and cuts the buffer down to that table; the other
 * methods then index the buffer by arithmetic alone, relying on that check. Damage to the table as
 * a whole stops construction, while damage to one piece shows only when that piece is asked for.
 */
#include "DocPieceTable.h"

#include "DocBytes.h"

#include <ZorvoConverters/ZorvoConvertersExceptions.h>

#include <VorskBase/VorskBinaryStreamBuf.h>

namespace ZorvoConvertersNS::Doc {

DocPieceTable::DocPieceTable(Vorsk::BinaryStreamBuf& tableStream, std::uint32_t fcClx, std::uint32_t lcbClx)
{
    if (std::uint64_t{fcClx} + lcbClx > tableStream.Size())
        throw CorruptedDocumentException();
    std::vector<std::uint8_t> clx(lcbClx);
    tableStream.SeekG(fcClx);
    if (lcbClx != 0 && tableStream.Get(clx.data(), lcbClx) != lcbClx)
        throw CorruptedDocumentException();

    std::uint64_t at = 0;
    while (at < clx.size() && clx[at] == CLXT_PRC) {
        if (at + 3 > clx.size())
            throw CorruptedDocumentException();
        const auto length = static_cast<std::int16_t>(LE16(&clx[at + 1]));
        // A negative length would wrap when widened to 64 bits and move `at` backwards.
        if (length < 0)
            throw CorruptedDocumentException();
        // A run that overruns the CLX leaves `at` past the end, which stops the loop and makes the
        // size check after it throw.
        at += 3 + static_cast<std::uint64_t>(length);
    }
    if (at + 5 > clx.size() || clx[at] != CLXT_PCDT)
        throw CorruptedDocumentException();
    const std::uint32_t length = LE32(&clx[at + 1]);
    at += 5;
    if (at + length > clx.size() || length < 4 || (length - 4) % (4 + PCD_SIZE) != 0)
        throw CorruptedDocumentException();
    // n pieces take 4 * (n + 1) + 8 * n bytes, so length 28 gives 2 pieces and length 4 an empty
    // table.
    m_Count = (length - 4) / (4 + PCD_SIZE);
    // Only the PlcPcd is kept: drop what lies before and after it.
    clx.erase(clx.begin() + static_cast<std::ptrdiff_t>(at + length), clx.end());
    clx.erase(clx.begin(), clx.begin() + static_cast<std::ptrdiff_t>(at));
    m_PlcPcd = std::move(clx);
}

std::uint32_t DocPieceTable::CP(std::uint32_t index) const
{
    return LE32(&m_PlcPcd[4 * std::size_t{index}]);
}

std::uint64_t DocPieceTable::Characters(std::uint32_t streamSize) const
{
    std::uint64_t characters = 0;
    for (std::uint32_t index = 0; index < m_Count; ++index) {
        try {
            characters += At(index, streamSize).characters;
        } catch (const ErrorException&) {
            // Left out of the text too.
        }
    }
    return characters;
}

DocPieceTable::Piece DocPieceTable::At(std::uint32_t index, std::uint32_t streamSize) const
{
    const std::uint32_t start = CP(index);
    const std::uint32_t end = CP(index + 1);
    if (end < start)
        throw ErrorException();
    // The descriptors follow all the positions: with 2 pieces they start at bytes 12 and 20.
    const std::uint8_t* pcd = &m_PlcPcd[4 * (std::size_t{m_Count} + 1) + PCD_SIZE * std::size_t{index}];
    const std::uint32_t fc = LE32(pcd + 2);
    Piece piece;
    piece.characters = end - start;
    piece.compressed = (fc & COMPRESSED_BIT) != 0;
    // For example, 0x40000800 is a compressed piece at byte 0x400.
    piece.offset = piece.compressed ? (fc & ~COMPRESSED_BIT) / 2 : fc;
    if (std::uint64_t{piece.offset} + piece.Bytes() > streamSize)
        throw ErrorException();
    return piece;
}

} // namespace ZorvoConvertersNS::Doc
