// The library's answer memory: chains of blocks freed together.
//
// Every block starts with a header that links the blocks MAPIAllocateMore
// attached to the chain's first block; the caller sees the bytes after it.
// The header is 16 bytes, so the caller's bytes keep malloc's alignment for
// every value type.

#include <PlatformMAPI/MAPIFunctions.h>

#include <cstdlib>
#include <cstring>
#include <mutex>

namespace {

struct alignas(16) MemoryBlockHeader {
    MemoryBlockHeader* next;  // the next block of the chain (first block only links them)
    std::uint32_t size;
};
static_assert(sizeof(MemoryBlockHeader) == 16);

MemoryBlockHeader* HeaderOf(void* buffer)
{
    return reinterpret_cast<MemoryBlockHeader*>(static_cast<unsigned char*>(buffer) - sizeof(MemoryBlockHeader));
}

void* NewMemoryBlock(std::uint32_t size)
{
    void* raw = std::calloc(1, sizeof(MemoryBlockHeader) + size);
    if (raw == nullptr)
        return nullptr;
    auto* header = static_cast<MemoryBlockHeader*>(raw);
    header->size = size;
    return header + 1;
}

} // namespace

extern "C" {

Platform::HRESULT MAPIAllocateBuffer(std::uint32_t size, void** buffer)
{
    if (buffer == nullptr)
        return Platform::E_INVALIDARG;
    *buffer = NewMemoryBlock(size);
    return *buffer != nullptr ? Platform::S_OK : Platform::E_OUTOFMEMORY;
}

Platform::HRESULT MAPIAllocateMore(std::uint32_t size, void* owner, void** buffer)
{
    if (buffer == nullptr || owner == nullptr)
        return Platform::E_INVALIDARG;
    *buffer = NewMemoryBlock(size);
    if (*buffer == nullptr)
        return Platform::E_OUTOFMEMORY;
    // Linked right after the owner: the order of a chain does not matter.
    MemoryBlockHeader* first = HeaderOf(owner);
    MemoryBlockHeader* added = HeaderOf(*buffer);
    added->next = first->next;
    first->next = added;
    return Platform::S_OK;
}

std::uint32_t MAPIFreeBuffer(void* buffer)
{
    if (buffer == nullptr)
        return 0;
    MemoryBlockHeader* block = HeaderOf(buffer);
    while (block != nullptr) {
        MemoryBlockHeader* next = block->next;
        std::free(block);
        block = next;
    }
    return 0;
}

void FreeProws(Platform::SRowSet* rows)
{
    if (rows == nullptr)
        return;
    for (std::uint32_t index = 0; index < rows->cRows; ++index)
        MAPIFreeBuffer(rows->aRow[index].lpProps);
    MAPIFreeBuffer(rows);
}

} // extern "C"
