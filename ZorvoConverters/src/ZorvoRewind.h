#pragma once
// Bringing a buffer back to its first byte: the bytes handed back to it
// are dropped and its read position sought to the start.

#include <VorskBase/VorskBinaryStreamBuf.h>

namespace ZorvoConvertersNS {

inline void RewindBuffer(Vorsk::BinaryStreamBuf& buffer)
{
    buffer.DropLookAhead();
    buffer.SeekG(0);
}

} // namespace ZorvoConvertersNS
