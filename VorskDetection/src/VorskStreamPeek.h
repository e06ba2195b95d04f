#pragma once
// Looking at the first bytes of a stream without consuming them.

#include <VorskBase/VorskBinaryStreamFwd.h>

#include <cstdint>

namespace VorskDetectionImpl {

// Copies up to `count` bytes from the buffer's read position into
// `target` and returns how many there were; the buffer's next read still
// starts with them. A seekable buffer (mode bit 1) without look-ahead bytes
// is read and sought back; any other gets the bytes, together with what was
// left of its look-ahead block, handed back as its look-ahead block.
std::uint32_t PeekBytes(Vorsk::BinaryStreamBuf& buffer, void* target, std::uint32_t count);

// Whether the buffer can seek (mode bit 1).
bool IsSeekable(const Vorsk::BinaryStreamBuf& buffer);

} // namespace VorskDetectionImpl
