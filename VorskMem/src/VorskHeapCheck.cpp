// The checked build of the pool (VORSK_MEM_CHECKED, with mimalloc under
// it): a block given to the wrong allocator stops the process at once, with
// the stack that did it, instead of corrupting one of the two heaps.
//
// - MemoryPool::Delete (every operator delete) of a block the pool's
//   allocator does not hold: a block of malloc(), strdup(), a C library's.
// - free() or realloc() of a block the pool's allocator holds: a block of
//   operator new. The library defines both and is searched before the C
//   library in every program, so each call of the process comes here first
//   and goes on to the C library's.

#include "VorskHeapCheck.h"

#include <mimalloc.h>

#include <dlfcn.h>
#include <execinfo.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>

namespace VorskMem::Heap {

bool Owns(const void* block) noexcept
{
    return mi_is_in_heap_region(block);
}

void MismatchFound(const char* what, const void* block) noexcept
{
    char line[160];
    const int length = std::snprintf(line, sizeof line, "VorskMem: %s %p\n", what, block);
    if (length > 0)
        static_cast<void>(::write(STDERR_FILENO, line, static_cast<std::size_t>(length)));
    void* frames[64];
    backtrace_symbols_fd(frames, backtrace(frames, 64), STDERR_FILENO);
    std::abort();
}

} // namespace VorskMem::Heap

namespace {

using FreeFunction = void (*)(void*);
using ReallocFunction = void* (*)(void*, std::size_t);

std::atomic<FreeFunction> g_Free{nullptr};
std::atomic<ReallocFunction> g_Realloc{nullptr};
// Set while the C library's functions are looked up: the look-up itself may
// free, and that block is then left (once per process).
thread_local bool t_LookingUp = false;

template <typename Function>
Function Next(std::atomic<Function>& slot, const char* name) noexcept
{
    Function function = slot.load(std::memory_order_acquire);
    if (function == nullptr && !t_LookingUp) {
        t_LookingUp = true;
        function = reinterpret_cast<Function>(::dlsym(RTLD_NEXT, name));
        t_LookingUp = false;
        slot.store(function, std::memory_order_release);
    }
    return function;
}

} // namespace

extern "C" __attribute__((visibility("default"))) void free(void* block) noexcept
{
    if (block == nullptr)
        return;
    if (VorskMem::Heap::Owns(block))
        VorskMem::Heap::MismatchFound("free() of a block of operator new:", block);
    if (FreeFunction next = Next(g_Free, "free"))
        next(block);
}

extern "C" __attribute__((visibility("default"))) void* realloc(void* block, std::size_t size) noexcept
{
    if (block != nullptr && VorskMem::Heap::Owns(block))
        VorskMem::Heap::MismatchFound("realloc() of a block of operator new:", block);
    ReallocFunction next = Next(g_Realloc, "realloc");
    return next != nullptr ? next(block, size) : nullptr;
}
