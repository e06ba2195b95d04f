#pragma once
// The task allocator: memory that one side of a COM call allocates and the
// other side frees (out strings of Stat, argument names...). It is the C
// heap, so CoTaskMemFree frees exactly what CoTaskMemAlloc gave.

#include <Platform/PlatformExport.h>

#include <cstddef>

namespace Platform {

// A block of `size` bytes, or null when memory runs out. A size of 0 gives
// a valid block of its own.
PLATFORM_EXPORT void* CoTaskMemAlloc(std::size_t size) noexcept;
// Grows or shrinks a block as realloc does; a null block is a new one.
PLATFORM_EXPORT void* CoTaskMemRealloc(void* block, std::size_t size) noexcept;
// Frees the block; null is ignored.
PLATFORM_EXPORT void CoTaskMemFree(void* block) noexcept;

} // namespace Platform
