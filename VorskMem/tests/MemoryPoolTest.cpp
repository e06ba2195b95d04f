#include <VorskMem/VorskMemoryPool.h>

#include <gtest/gtest.h>

#include <dlfcn.h>
#if defined(VORSK_MEM_MIMALLOC)
#include <mimalloc.h>
#endif

#include <cstdint>
#include <cstdlib>
#include <limits>
#include <memory>
#include <new>
#include <thread>
#include <vector>

namespace {

// Sanitizer builds replace the global operators new and delete with their
// own, so the pool's rules are only observable without them.
#if defined(__SANITIZE_THREAD__) || defined(__SANITIZE_ADDRESS__)
#define SKIP_UNDER_SANITIZER() GTEST_SKIP() << "the sanitizer owns operator new"
#else
#define SKIP_UNDER_SANITIZER() (void)0
#endif

TEST(MemoryPool, GlobalNewIsCountedUntilDeleted)
{
    SKIP_UNDER_SANITIZER();
    std::uint32_t before = 0, peakBefore = 0;
    VorskMem::VorskGetMemoryAllocated(before, peakBefore);

    // A direct call of the operator: a new-expression whose result is not
    // used may be elided by the compiler.
    void* block = ::operator new(1 << 20);
    static_cast<volatile char*>(block)[0] = 1;
    std::uint32_t during = 0, peakDuring = 0;
    VorskMem::VorskGetMemoryAllocated(during, peakDuring);
    EXPECT_GE(during, before + (1u << 20));
    EXPECT_GE(peakDuring, during);

    ::operator delete(block);
    std::uint32_t after = 0, peakAfter = 0;
    VorskMem::VorskGetMemoryAllocated(after, peakAfter);
    EXPECT_LT(after, during);
    EXPECT_GE(peakAfter, peakDuring);
}

// Small blocks are counted by each thread and handed over in steps; what
// a thread still holds uncounted is handed over when it ends. Threads that
// allocate at once all reach the counters.
TEST(MemoryPool, SmallBlocksOfManyThreadsAreCounted)
{
    SKIP_UNDER_SANITIZER();
    constexpr int THREADS = 8;
    constexpr int BLOCKS = 5000;
    constexpr std::size_t SIZE = 40;
    // The test thread's own steps may come between two readings.
    constexpr std::uint32_t STEP = 64 * 1024;
    // Counted at once, and far above a step: no reading is clamped at 0.
    void* floor = ::operator new(4u << 20);
    static_cast<volatile char*>(floor)[0] = 1;
    std::vector<std::vector<void*>> kept(THREADS);
    for (std::vector<void*>& blocks : kept)
        blocks.reserve(BLOCKS);
    std::uint32_t before = 0, peakBefore = 0;
    VorskMem::VorskGetMemoryAllocated(before, peakBefore);
    {
        std::vector<std::thread> threads;
        for (int t = 0; t < THREADS; ++t)
            threads.emplace_back([&kept, t] {
                for (int i = 0; i < BLOCKS; ++i)
                    kept[t].push_back(VorskMem::MemoryPool::New(SIZE));
            });
        for (std::thread& thread : threads)
            thread.join();
    }
    std::uint32_t during = 0, peakDuring = 0;
    VorskMem::VorskGetMemoryAllocated(during, peakDuring);
    EXPECT_GE(during + STEP, before + THREADS * BLOCKS * SIZE);
    EXPECT_GE(peakDuring, during);
    // Freed by other threads than those that took them: the counters fall
    // back, to within a step of each thread that counted.
    {
        std::vector<std::thread> threads;
        for (int t = 0; t < THREADS; ++t)
            threads.emplace_back([&kept, t] {
                for (void* block : kept[(t + 1) % THREADS])
                    VorskMem::MemoryPool::Delete(block);
            });
        for (std::thread& thread : threads)
            thread.join();
    }
    std::uint32_t after = 0, peakAfter = 0;
    VorskMem::VorskGetMemoryAllocated(after, peakAfter);
    EXPECT_LE(after, before + STEP);
    EXPECT_GE(peakAfter, peakDuring);
    ::operator delete(floor);
}

TEST(MemoryPool, NewAndDeleteOfTheInterface)
{
    void* block = VorskMem::MemoryPool::New(100);
    ASSERT_NE(block, nullptr);
    VorskMem::MemoryPool::Delete(block);
    VorskMem::MemoryPool::Delete(nullptr);
}

int g_HandlerCalls = 0;

TEST(MemoryPool, ExhaustionCallsTheNewHandlerOnceThenThrows)
{
    SKIP_UNDER_SANITIZER();
    g_HandlerCalls = 0;
    std::new_handler previous = std::set_new_handler([] { ++g_HandlerCalls; });
    const std::size_t impossible = std::numeric_limits<std::size_t>::max() / 2;
    // The results go to a volatile sink: an allocation whose result is unused
    // may be removed by the optimiser, and the handler would not run.
    void* volatile sink = nullptr;
    EXPECT_THROW(sink = ::operator new(impossible), std::bad_alloc);
    EXPECT_EQ(g_HandlerCalls, 1);
    sink = ::operator new(impossible, std::nothrow);
    EXPECT_EQ(sink, nullptr);
    EXPECT_EQ(g_HandlerCalls, 2);
    std::set_new_handler(previous);
}

// Over-aligned blocks are the pool's too: aligned as asked, counted until
// any form of delete gives them back.
TEST(MemoryPool, AlignedBlocksAreCountedUntilDeleted)
{
    SKIP_UNDER_SANITIZER();
    constexpr std::size_t SIZE = 1 << 20;
    for (const std::size_t alignment : {32u, 64u, 4096u, 1u << 16}) {
        SCOPED_TRACE(alignment);
        const std::align_val_t align{alignment};
        std::uint32_t before = 0, peakBefore = 0;
        VorskMem::VorskGetMemoryAllocated(before, peakBefore);
        void* block = ::operator new(SIZE, align);
        void* array = ::operator new[](SIZE, align, std::nothrow);
        ASSERT_NE(array, nullptr);
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(block) % alignment, 0u);
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(array) % alignment, 0u);
        static_cast<volatile char*>(block)[SIZE - 1] = 1;
        static_cast<volatile char*>(array)[SIZE - 1] = 1;
        std::uint32_t during = 0, peakDuring = 0;
        VorskMem::VorskGetMemoryAllocated(during, peakDuring);
        EXPECT_GE(during, before + 2 * SIZE);
        ::operator delete(block, SIZE, align);
        ::operator delete[](array, align);
        std::uint32_t after = 0, peakAfter = 0;
        VorskMem::VorskGetMemoryAllocated(after, peakAfter);
        EXPECT_LE(after + 2 * SIZE, during);
        EXPECT_GE(peakAfter, peakDuring);
    }
    // An over-aligned type's new-expression takes the aligned forms.
    struct alignas(128) Wide {
        char bytes[128];
    };
    const auto wide = std::make_unique<Wide[]>(3);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(wide.get()) % 128, 0u);
}

TEST(MemoryPool, AlignedExhaustionCallsTheNewHandlerOnceThenThrows)
{
    SKIP_UNDER_SANITIZER();
    g_HandlerCalls = 0;
    std::new_handler previous = std::set_new_handler([] { ++g_HandlerCalls; });
    const std::size_t impossible = std::numeric_limits<std::size_t>::max() / 2;
    void* volatile sink = nullptr;
    EXPECT_THROW(sink = ::operator new(impossible, std::align_val_t{64}), std::bad_alloc);
    EXPECT_EQ(g_HandlerCalls, 1);
    sink = ::operator new[](impossible, std::align_val_t{64}, std::nothrow);
    EXPECT_EQ(sink, nullptr);
    EXPECT_EQ(g_HandlerCalls, 2);
    std::set_new_handler(previous);
}

// The pool's blocks come from the allocator the build chose, and the C
// library's malloc() stays the C library's: a program's malloc() and free()
// pairs are untouched by the pool.
TEST(MemoryPool, BlocksComeFromTheChosenAllocatorAndMallocStaysTheCLibrarys)
{
    SKIP_UNDER_SANITIZER();
#if defined(VORSK_MEM_MIMALLOC)
    using Owns = bool (*)(const void*);
    const auto owns = reinterpret_cast<Owns>(::dlsym(RTLD_DEFAULT, "mi_is_in_heap_region"));
    ASSERT_NE(owns, nullptr) << "mimalloc is not loaded";
    void* plain = ::operator new(24);
    void* array = ::operator new[](100000);
    void* aligned = ::operator new(48, std::align_val_t{256});
    void* direct = VorskMem::MemoryPool::New(0);
    void* c = std::malloc(24);
    EXPECT_TRUE(owns(plain));
    EXPECT_TRUE(owns(array));
    EXPECT_TRUE(owns(aligned));
    EXPECT_TRUE(owns(direct));
    EXPECT_FALSE(owns(c));
    std::free(c);
    VorskMem::MemoryPool::Delete(direct);
    ::operator delete(aligned, std::align_val_t{256});
    ::operator delete[](array);
    ::operator delete(plain);
    // Freed pages are kept 100 ms before they go back to the system.
    using OptionGet = long (*)(mi_option_t);
    const auto option = reinterpret_cast<OptionGet>(::dlsym(RTLD_DEFAULT, "mi_option_get"));
    ASSERT_NE(option, nullptr);
    if (std::getenv("MIMALLOC_DECOMMIT_DELAY") == nullptr) {
        EXPECT_EQ(option(mi_option_decommit_delay), 100);
    }
#elif defined(VORSK_MEM_JEMALLOC)
    using Size = std::size_t (*)(const void*, int);
    const auto size = reinterpret_cast<Size>(::dlsym(RTLD_DEFAULT, "sallocx"));
    ASSERT_NE(size, nullptr) << "jemalloc is not loaded";
    void* plain = ::operator new(24);
    EXPECT_GE(size(plain, 0), 24u);
    ::operator delete(plain);
#else
    GTEST_SKIP() << "the pool uses the C library's allocator";
#endif
}

TEST(MemoryPool, ZeroByteRequestsGiveDistinctBlocks)
{
    SKIP_UNDER_SANITIZER();
    void* a = ::operator new(0);
    void* b = ::operator new(0);
    EXPECT_NE(a, nullptr);
    EXPECT_NE(a, b);
    ::operator delete(a);
    ::operator delete(b);
    void* c = VorskMem::MemoryPool::New(0);
    void* d = VorskMem::MemoryPool::New(0);
    EXPECT_NE(c, nullptr);
    EXPECT_NE(c, d);
    VorskMem::MemoryPool::Delete(c);
    VorskMem::MemoryPool::Delete(d);
}

} // namespace
