#include <VorskMem/VorskMemoryPool.h>

#include "VorskHeap.h"
#if defined(VORSK_MEM_CHECKED)
#include "VorskHeapCheck.h"
#endif
#include "VorskPoolBlocks.h"

#include <atomic>
#include <cstdint>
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

// The calling thread's count not yet handed over. A plain thread-local
// number: reading it needs no construction, so a crash report may read it
// from a signal handler, and counting in a thread whose hand-over below has
// already run (other thread-local destructors allocate) stays defined.
// The counters are in the initial thread-local block (the library is loaded
// with the program), so that each block counted reaches them directly
// instead of through a look-up call, and a signal handler reads them without
// one.
#define VORSK_MEM_COUNTER_TLS [[gnu::tls_model("initial-exec")]]
VORSK_MEM_COUNTER_TLS thread_local std::int64_t t_Pending = 0;

// Hands the thread's count over when the thread ends. It is touched once per
// thread, by its first counted block, which registers its destructor.
struct ThreadHandOver {
    ~ThreadHandOver()
    {
        Add(t_Pending);
        t_Pending = 0;
    }
};
VORSK_MEM_COUNTER_TLS thread_local ThreadHandOver t_HandOver;
VORSK_MEM_COUNTER_TLS thread_local bool t_HandOverArmed = false;

void Count(std::int64_t bytes) noexcept
{
    if (bytes >= HAND_OVER_BYTES || bytes <= -HAND_OVER_BYTES) {
        Add(bytes);
        return;
    }
    if (!t_HandOverArmed) {
        t_HandOverArmed = true;
        static_cast<void>(&t_HandOver);
    }
    t_Pending += bytes;
    if (t_Pending >= HAND_OVER_BYTES || t_Pending <= -HAND_OVER_BYTES) {
        Add(t_Pending);
        t_Pending = 0;
    }
}

// Before any other library of the program starts: they all depend on this one.
[[gnu::constructor]] void ConfigureHeap() noexcept
{
    Heap::Configure();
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
    // The allocators differ on 0 bytes (jemalloc's may not be asked for
    // them): a block of one byte is a distinct block under each.
    void* block = Heap::Take(size == 0 ? 1 : size);
    if (block != nullptr)
        Count(static_cast<std::int64_t>(Heap::SizeOf(block)));
    return block;
}

void* NewAligned(std::size_t size, std::size_t alignment) noexcept
{
    void* block = Heap::TakeAligned(size == 0 ? 1 : size, alignment);
    if (block != nullptr)
        Count(static_cast<std::int64_t>(Heap::SizeOf(block)));
    return block;
}

void MemoryPool::Delete(void* block) noexcept
{
    if (block == nullptr)
        return;
#if defined(VORSK_MEM_CHECKED)
    if (!Heap::Owns(block))
        Heap::MismatchFound("delete of a block the memory pool did not allocate:", block);
#endif
    Count(-static_cast<std::int64_t>(Heap::SizeOf(block)));
    Heap::Give(block);
}

void VorskGetMemoryAllocated(std::uint32_t& current, std::uint32_t& peak) noexcept
{
    // The caller's own count is handed over first: a process whose threads
    // each allocated less than a hand-over step still reads what its calling
    // thread holds (the crash report reads these counters on the faulting
    // thread; the hand-over is lock-free, so a signal handler may do it).
    if (t_Pending != 0) {
        Add(t_Pending);
        t_Pending = 0;
    }
    current = Clamp(g_Current.load(std::memory_order_relaxed));
    peak = Clamp(g_Peak.load(std::memory_order_relaxed));
}

} // namespace VorskMem
