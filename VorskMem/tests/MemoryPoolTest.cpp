#include <VorskMem/VorskMemoryPool.h>

#include <gtest/gtest.h>

#include <limits>
#include <new>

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

TEST(MemoryPool, ZeroByteRequestsGiveDistinctBlocks)
{
    SKIP_UNDER_SANITIZER();
    void* a = ::operator new(0);
    void* b = ::operator new(0);
    EXPECT_NE(a, nullptr);
    EXPECT_NE(a, b);
    ::operator delete(a);
    ::operator delete(b);
}

} // namespace
