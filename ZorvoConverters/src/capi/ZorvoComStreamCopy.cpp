#include "ZorvoComStreamCopy.h"

#include <VorskBase/VorskBinaryStreamBuf.h>

#include <algorithm>

namespace ZorvoConvertersNS::EntryPoints {

std::uint32_t CopyFromStream(Platform::ISequentialStream& source, Vorsk::BinaryStreamBuf& target,
                             std::uint32_t limit)
{
    std::uint8_t piece[COPY_PIECE];
    std::uint32_t total = 0;
    while (total < limit) {
        std::uint32_t read = 0;
        const std::uint32_t wanted = std::min(COPY_PIECE, limit - total);
        if (Platform::FAILED(source.Read(piece, wanted, &read)) || read == 0)
            break;
        // A stream that claims more than it was asked for is held to the ask.
        read = std::min(read, wanted);
        target.Put(piece, read);
        total += read;
    }
    return total;
}

void CopyToStream(Vorsk::BinaryStreamBuf& source, Platform::ISequentialStream& target)
{
    std::uint8_t piece[COPY_PIECE];
    for (;;) {
        const std::uint32_t got = source.Get(piece, COPY_PIECE);
        if (got == 0)
            return;
        std::uint32_t written = 0;
        if (Platform::FAILED(target.Write(piece, got, &written)))
            return;
    }
}

} // namespace ZorvoConvertersNS::EntryPoints
