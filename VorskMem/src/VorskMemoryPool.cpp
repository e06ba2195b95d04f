#include <VorskMem/VorskMemoryPool.h>

#include <malloc.h>

#include <atomic>
#include <cstdlib>
#include <limits>

namespace VorskMem {

namespace {

// Counters of the whole process. They are plain atomics with static
// storage, so they are usable before any constructor of the process runs.
std::atomic<std::size_t> g_Current{0};
std::atomic<std::size_t> g_Peak{0};

void CountAllocation(std::size_t size) noexcept
{
    const std::size_t now = g_Current.fetch_add(size, std::memory_order_relaxed) + size;
    std::size_t peak = g_Peak.load(std::memory_order_relaxed);
    while (now > peak && !g_Peak.compare_exchange_weak(peak, now, std::memory_order_relaxed)) {
    }
}

std::uint32_t Clamp(std::size_t value) noexcept
{
    return value > std::numeric_limits<std::uint32_t>::max() ? std::numeric_limits<std::uint32_t>::max()
                                                             : static_cast<std::uint32_t>(value);
}

} // namespace

void* MemoryPool::New(std::size_t size) noexcept
{
    void* block = std::malloc(size);
    if (block != nullptr)
        CountAllocation(malloc_usable_size(block));
    return block;
}

void MemoryPool::Delete(void* block) noexcept
{
    if (block == nullptr)
        return;
    g_Current.fetch_sub(malloc_usable_size(block), std::memory_order_relaxed);
    std::free(block);
}

void VorskGetMemoryAllocated(std::uint32_t& current, std::uint32_t& peak) noexcept
{
    current = Clamp(g_Current.load(std::memory_order_relaxed));
    peak = Clamp(g_Peak.load(std::memory_order_relaxed));
}

} // namespace VorskMem
