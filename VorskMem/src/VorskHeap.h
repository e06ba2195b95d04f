#pragma once
// The allocator under the memory pool, chosen when the build is configured:
// mimalloc where its development package is installed (VORSK_MEM_MIMALLOC),
// jemalloc where asked for (VORSK_MEM_JEMALLOC), the C library otherwise and
// in sanitizer builds (whose run-time checks watch the C library's heap).
//
// Every block the pool hands out, over-aligned ones included, comes from
// this one allocator and goes back to it through Give, which takes any of
// its blocks whatever alignment it was taken with. The pool's blocks are
// thus not the C library's: free() must never see them, nor Give a block of
// malloc().

#include <cstddef>

#if defined(VORSK_MEM_MIMALLOC)
#include <mimalloc.h>
#elif defined(VORSK_MEM_JEMALLOC)
#include <jemalloc/jemalloc.h>
#else
#include <malloc.h>
#endif

#include <cstdlib>

namespace VorskMem::Heap {

// The name of the allocator, for the pool's tests and diagnostics.
#if defined(VORSK_MEM_MIMALLOC)
inline constexpr const char NAME[] = "mimalloc";
#elif defined(VORSK_MEM_JEMALLOC)
inline constexpr const char NAME[] = "jemalloc";
#else
inline constexpr const char NAME[] = "libc";
#endif

// Settles the allocator's settings once, when the library loads.
inline void Configure() noexcept
{
#if defined(VORSK_MEM_MIMALLOC)
    // mimalloc hands the pages of freed spans back to the system 25 ms after
    // they fell free; a crawl, which frees the buffers of each document and
    // takes them again for the next, then faulted them in again and again
    // (twice the page faults of the C library's allocator, a sixth more
    // system time). Kept for 100 ms they are mostly taken again first. An
    // environment's MIMALLOC_DECOMMIT_DELAY still holds.
    if (std::getenv("MIMALLOC_DECOMMIT_DELAY") == nullptr)
        mi_option_set(mi_option_decommit_delay, 100);
#endif
}

// A block of at least `size` bytes (size > 0), or null.
inline void* Take(std::size_t size) noexcept
{
#if defined(VORSK_MEM_MIMALLOC)
    return mi_malloc(size);
#elif defined(VORSK_MEM_JEMALLOC)
    return mallocx(size, 0);
#else
    return std::malloc(size);
#endif
}

// A block of at least `size` bytes (size > 0) at a multiple of `alignment`
// (a power of two, at least the size of a pointer), or null.
inline void* TakeAligned(std::size_t size, std::size_t alignment) noexcept
{
#if defined(VORSK_MEM_MIMALLOC)
    return mi_malloc_aligned(size, alignment);
#elif defined(VORSK_MEM_JEMALLOC)
    return mallocx(size, MALLOCX_ALIGN(alignment));
#else
    void* block = nullptr;
    return posix_memalign(&block, alignment, size) == 0 ? block : nullptr;
#endif
}

// The bytes a block of Take or TakeAligned really holds: what it is counted as.
inline std::size_t SizeOf(void* block) noexcept
{
#if defined(VORSK_MEM_MIMALLOC)
    return mi_usable_size(block);
#elif defined(VORSK_MEM_JEMALLOC)
    return sallocx(block, 0);
#else
    return malloc_usable_size(block);
#endif
}

// Gives back a non-null block of Take or TakeAligned.
inline void Give(void* block) noexcept
{
#if defined(VORSK_MEM_MIMALLOC)
    mi_free(block);
#elif defined(VORSK_MEM_JEMALLOC)
    dallocx(block, 0);
#else
    std::free(block);
#endif
}

} // namespace VorskMem::Heap
