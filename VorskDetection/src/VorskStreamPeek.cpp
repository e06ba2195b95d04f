/*
 * Peeks by reading and then undoing the read, either with a seek or by giving the buffer a new
 * look-ahead block.
 */
#include "VorskStreamPeek.h"

#include <VorskBase/VorskBinaryStreamBuf.h>

#include <cstring>
#include <memory>

namespace VorskDetectionImpl {

bool IsSeekable(const Vorsk::BinaryStreamBuf& buffer)
{
    return (buffer.GetMode() & 1) != 0;
}

std::uint32_t PeekBytes(Vorsk::BinaryStreamBuf& buffer, void* target, std::uint32_t count)
{
    if (count == 0)
        return 0;
    if (IsSeekable(buffer) && !buffer.HasLookAhead()) {
        const std::uint32_t position = buffer.TellG();
        const std::uint32_t got = buffer.Get(target, count);
        buffer.SeekG(position);
        return got;
    }
    const std::uint32_t got = buffer.Get(target, count);
    // Order matters: the old block's remainder is measured after the first Get and read out before
    // SetLookAhead replaces it. With 10 look-ahead bytes and a peek of 4, got is 4, rest is 6 and
    // the new block holds 10.
    const std::uint32_t rest = buffer.HasLookAhead() ? buffer.GetLookAheadSize() - buffer.GetLookAheadPosition() : 0;
    if (got + rest == 0)
        return 0;
    auto block = std::make_unique<std::uint8_t[]>(got + rest);
    std::memcpy(block.get(), target, got);
    const std::uint32_t kept = rest == 0 ? 0 : buffer.Get(block.get() + got, rest);
    buffer.SetLookAhead(std::move(block), got + kept);
    return got;
}

} // namespace VorskDetectionImpl
