#pragma once
// The checks of the pool's checked build (VORSK_MEM_CHECKED): see
// VorskHeapCheck.cpp.

namespace VorskMem::Heap {

// Whether a block is one of the pool's allocator.
bool Owns(const void* block) noexcept;

// Writes what was found and the calling stack to standard error, then aborts.
[[noreturn]] void MismatchFound(const char* what, const void* block) noexcept;

} // namespace VorskMem::Heap
