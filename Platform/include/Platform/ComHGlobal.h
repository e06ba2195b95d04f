#pragma once
// Movable global memory and the in-memory COM stream over it: what the
// platform's GlobalAlloc family and CreateStreamOnHGlobal give.
//
// An HGLOBAL is a handle to a block of bytes that may grow; GlobalLock lends
// the block's bytes (null for an empty block) until GlobalUnlock. The stream
// made by CreateStreamOnHGlobal reads and writes the block, growing it as it
// writes; GetHGlobalFromStream hands out the block so that its bytes can be
// read in place. A stream made with deleteOnRelease frees its block when its
// last reference goes. A block and its streams belong to one thread at a
// time; the block must not be written while its bytes are lent.

#include <Platform/PlatformExport.h>
#include <Platform/ComResult.h>
#include <Platform/ComStream.h>

#include <cstddef>
#include <cstdint>

namespace Platform {

struct GlobalBlock;
using HGLOBAL = GlobalBlock*;

// Allocation flags; every block here is movable and zero-initialised.
inline constexpr std::uint32_t GMEM_FIXED = 0x0000;
inline constexpr std::uint32_t GMEM_MOVEABLE = 0x0002;
inline constexpr std::uint32_t GMEM_ZEROINIT = 0x0040;

// A block of `size` zero bytes, or null when memory runs out.
PLATFORM_EXPORT HGLOBAL GlobalAlloc(std::uint32_t flags, std::size_t size) noexcept;
// Frees the block (null is ignored); returns null.
PLATFORM_EXPORT HGLOBAL GlobalFree(HGLOBAL block) noexcept;
PLATFORM_EXPORT std::size_t GlobalSize(HGLOBAL block) noexcept;
// The block's bytes, lent until the matching GlobalUnlock; null for a null
// or empty block.
PLATFORM_EXPORT void* GlobalLock(HGLOBAL block) noexcept;
// True while the block stays lent by other GlobalLock calls.
PLATFORM_EXPORT bool GlobalUnlock(HGLOBAL block) noexcept;

// A stream over `block` (a new empty block when null), positioned at its
// start. E_INVALIDARG without `stream`, E_OUTOFMEMORY when memory runs out.
PLATFORM_EXPORT HRESULT CreateStreamOnHGlobal(HGLOBAL block, bool deleteOnRelease, IStream** stream) noexcept;
// The block of a stream made by CreateStreamOnHGlobal; E_INVALIDARG for any
// other stream or a null argument.
PLATFORM_EXPORT HRESULT GetHGlobalFromStream(IStream* stream, HGLOBAL* block) noexcept;

} // namespace Platform
