#include "DocumentsManagerBlockReader.h"

#include "DocumentsManagerRecord.h"

#include <algorithm>
#include <limits>

namespace DocumentsManagerNS {

namespace {

// Staging memory kept between reads; a larger document's is given back.
constexpr std::uint64_t KEPT_STAGING = 1048576;
constexpr std::uint32_t INFLATE_BUFFER = 65536;

} // namespace

BlockReader::BlockReader()
    : m_Staging(COPY_PIECE), m_ZLib(1, 8, 15), m_Inflater(nullptr, &m_ZLib, INFLATE_BUFFER),
      m_Piece(new std::uint8_t[COPY_PIECE])
{
}

BlockReader::~BlockReader() = default;

void BlockReader::Append(VorskFile::CFileT<std::uint64_t>& file, std::uint64_t count, bool compressed,
                         Vorsk::BinaryStreamBuf& out)
{
    if (count == 0)
        return;
    if (!compressed) {
        while (count > 0) {
            const auto piece = static_cast<std::uint32_t>(std::min<std::uint64_t>(count, COPY_PIECE));
            file.Read(m_Piece.get(), 1, piece, true);
            out.Write(m_Piece.get(), piece);
            count -= piece;
        }
        return;
    }
    m_Staging.Clear();
    for (std::uint64_t left = count; left > 0;) {
        const auto piece = static_cast<std::uint32_t>(std::min<std::uint64_t>(left, COPY_PIECE));
        file.Read(m_Piece.get(), 1, piece, true);
        m_Staging.Write(m_Piece.get(), piece);
        left -= piece;
    }
    m_Inflater.SetBuffer(&m_Staging, static_cast<std::uint32_t>(count));
    m_Inflater.Copy(out, std::numeric_limits<std::uint32_t>::max());
    if (m_Staging.Capacity() > KEPT_STAGING)
        m_Staging.ClearMemory();
}

} // namespace DocumentsManagerNS
