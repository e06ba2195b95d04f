#include <VorskMem/VorskMemoryPool.h>

#include <malloc.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <limits>

namespace VorskMem {

namespace {

// Counters of the whole process. They are plain atomics with static
// storage, so they are usable before any constructor of the process runs.
// The current count is signed: a block freed by another thread than the
// one that counted it may be handed over first.
std::atomic<std::int64_t> g_Current{0};
std::atomic<std::int64_t> g_Peak{0};

// Each thread counts its small blocks in a slot of its own and hands the
// sum over to the process's counters once it reaches this many bytes either
// way (and when the thread ends); larger blocks are counted at once. Every
// allocation of every thread updating the shared counters made them the
// busiest cache line of a program with many working threads. The counters
// are thus exact to within this many bytes per running thread.
constexpr std::int64_t HAND_OVER_BYTES = 64 * 1024;

void Add(std::int64_t bytes) noexcept
{
    const std::int64_t now = g_Current.fetch_add(bytes, std::memory_order_relaxed) + bytes;
    std::int64_t peak = g_Peak.load(std::memory_order_relaxed);
    while (now > peak && !g_Peak.compare_exchange_weak(peak, now, std::memory_order_relaxed)) {
    }
}

struct ThreadCount {
    std::int64_t pending = 0;
    ~ThreadCount()
    {
        Add(pending);
        pending = 0;
    }
};
thread_local ThreadCount t_Count;

void Count(std::int64_t bytes) noexcept
{
    if (bytes >= HAND_OVER_BYTES || bytes <= -HAND_OVER_BYTES) {
        Add(bytes);
        return;
    }
    ThreadCount& count = t_Count;
    count.pending += bytes;
    if (count.pending >= HAND_OVER_BYTES || count.pending <= -HAND_OVER_BYTES) {
        Add(count.pending);
        count.pending = 0;
    }
}

std::uint32_t Clamp(std::int64_t value) noexcept
{
    if (value < 0)
        return 0;
    return value > std::int64_t{std::numeric_limits<std::uint32_t>::max()} ? std::numeric_limits<std::uint32_t>::max()
                                                                           : static_cast<std::uint32_t>(value);
}

} // namespace

void* MemoryPool::New(std::size_t size) noexcept
{
    void* block = std::malloc(size);
    if (block != nullptr)
        Count(static_cast<std::int64_t>(malloc_usable_size(block)));
    return block;
}

void MemoryPool::Delete(void* block) noexcept
{
    if (block == nullptr)
        return;
    Count(-static_cast<std::int64_t>(malloc_usable_size(block)));
    std::free(block);
}

void VorskGetMemoryAllocated(std::uint32_t& current, std::uint32_t& peak) noexcept
{
    current = Clamp(g_Current.load(std::memory_order_relaxed));
    peak = Clamp(g_Peak.load(std::memory_order_relaxed));
}

} // namespace VorskMem
