#pragma once
// The pool's over-aligned blocks, for the global operators new that take an
// alignment. They are counted as every other block, and MemoryPool::Delete
// gives them back (the pool's allocator frees a block whatever alignment it
// was taken with).

#include <cstddef>

namespace VorskMem {

// A block of at least `size` bytes at a multiple of `alignment` (a power of
// two, at least the size of a pointer), or null when no memory is left.
void* NewAligned(std::size_t size, std::size_t alignment) noexcept;

} // namespace VorskMem
