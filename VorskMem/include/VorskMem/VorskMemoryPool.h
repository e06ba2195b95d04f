#pragma once
// The memory pool from which the server side takes its heap memory.
//
// The global operators new and delete of every program that links this
// library are routed here (the library defines them), so the pool sees
// every allocation and keeps the current and peak byte counts that crash
// reports print.

#include <VorskMem/VorskMemExport.h>

#include <cstddef>
#include <cstdint>

namespace VorskMem {

class VORSKMEM_EXPORT MemoryPool {
public:
    // A block of at least `size` bytes, or null when no memory is left.
    // Any thread may call it at any time. Sizes are size_t: this build is
    // 64-bit and a block may exceed 4 GiB.
    static void* New(std::size_t size) noexcept;

    // Gives back a block that New returned; null does nothing.
    static void Delete(void* block) noexcept;

    MemoryPool() = delete;
};

// The bytes allocated now and the peak so far. Each is clamped to the
// 32-bit range of the interface. Threads hand their counts of small blocks
// over in steps of 64 KiB: both are exact to within that much per running
// thread, the calling thread's own count included as it stands. Safe to
// call from a signal handler.
VORSKMEM_EXPORT void VorskGetMemoryAllocated(std::uint32_t& current, std::uint32_t& peak) noexcept;

} // namespace VorskMem
