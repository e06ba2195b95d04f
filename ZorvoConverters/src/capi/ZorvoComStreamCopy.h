#pragma once
// Copies between the caller's COM streams and the library's buffers, in
// pieces of COPY_PIECE bytes.

#include <VorskBase/VorskBinaryStreamFwd.h>

#include <Platform/ComStream.h>

#include <cstdint>

namespace ZorvoConvertersNS::EntryPoints {

inline constexpr std::uint32_t COPY_PIECE = 4096;

// Appends what `source` gives to `target` until a read fails, gives no
// byte, or `limit` bytes came; answers the bytes copied.
std::uint32_t CopyFromStream(Platform::ISequentialStream& source, Vorsk::BinaryStreamBuf& target,
                             std::uint32_t limit);

// Writes `source` from its read position to its end into `target`, until
// a write fails.
void CopyToStream(Vorsk::BinaryStreamBuf& source, Platform::ISequentialStream& target);

} // namespace ZorvoConvertersNS::EntryPoints
