// The global allocation operators of every program that links the pool.
//
// Rules the callers rely on: memory comes from MemoryPool::New (over-aligned
// blocks from the pool's NewAligned) and goes back to MemoryPool::Delete,
// whichever form of delete is called; when the pool is exhausted the installed
// new-handler is called once, with no second attempt, and the throwing
// forms then throw std::bad_alloc (the nothrow forms return null). A
// request for 0 bytes takes one byte, since C++ requires a unique non-null
// pointer from every throwing operator new.

#include <VorskMem/VorskMemoryPool.h>

#include "VorskPoolBlocks.h"

#include <new>

namespace {

void* Allocate(std::size_t size) noexcept
{
    void* block = VorskMem::MemoryPool::New(size == 0 ? 1 : size);
    if (block == nullptr) {
        if (std::new_handler handler = std::get_new_handler())
            handler();
    }
    return block;
}

void* AllocateOrThrow(std::size_t size)
{
    void* block = Allocate(size);
    if (block == nullptr)
        throw std::bad_alloc();
    return block;
}

void* AllocateAligned(std::size_t size, std::align_val_t alignment) noexcept
{
    // Only over-aligned types ask for these; their alignment is a power of
    // two above the default one, so at least the size of a pointer.
    void* block = VorskMem::NewAligned(size, static_cast<std::size_t>(alignment));
    if (block == nullptr) {
        if (std::new_handler handler = std::get_new_handler())
            handler();
    }
    return block;
}

} // namespace

void* operator new(std::size_t size) { return AllocateOrThrow(size); }
void* operator new[](std::size_t size) { return AllocateOrThrow(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return Allocate(size); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return Allocate(size); }

void operator delete(void* block) noexcept { VorskMem::MemoryPool::Delete(block); }
void operator delete[](void* block) noexcept { VorskMem::MemoryPool::Delete(block); }
void operator delete(void* block, std::size_t) noexcept { VorskMem::MemoryPool::Delete(block); }
void operator delete[](void* block, std::size_t) noexcept { VorskMem::MemoryPool::Delete(block); }
void operator delete(void* block, const std::nothrow_t&) noexcept { VorskMem::MemoryPool::Delete(block); }
void operator delete[](void* block, const std::nothrow_t&) noexcept { VorskMem::MemoryPool::Delete(block); }

void* operator new(std::size_t size, std::align_val_t alignment)
{
    void* block = AllocateAligned(size, alignment);
    if (block == nullptr)
        throw std::bad_alloc();
    return block;
}
void* operator new[](std::size_t size, std::align_val_t alignment) { return operator new(size, alignment); }
void* operator new(std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept
{
    return AllocateAligned(size, alignment);
}
void* operator new[](std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept
{
    return AllocateAligned(size, alignment);
}

void operator delete(void* block, std::align_val_t) noexcept { VorskMem::MemoryPool::Delete(block); }
void operator delete[](void* block, std::align_val_t) noexcept { VorskMem::MemoryPool::Delete(block); }
void operator delete(void* block, std::size_t, std::align_val_t) noexcept { VorskMem::MemoryPool::Delete(block); }
void operator delete[](void* block, std::size_t, std::align_val_t) noexcept { VorskMem::MemoryPool::Delete(block); }
void operator delete(void* block, std::align_val_t, const std::nothrow_t&) noexcept { VorskMem::MemoryPool::Delete(block); }
void operator delete[](void* block, std::align_val_t, const std::nothrow_t&) noexcept { VorskMem::MemoryPool::Delete(block); }
