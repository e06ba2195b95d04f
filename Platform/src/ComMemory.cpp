#include <Platform/ComMemory.h>

#include <cstdlib>

namespace Platform {

void* CoTaskMemAlloc(std::size_t size) noexcept
{
    return std::malloc(size != 0 ? size : 1);
}

void* CoTaskMemRealloc(void* block, std::size_t size) noexcept
{
    return std::realloc(block, size != 0 ? size : 1);
}

void CoTaskMemFree(void* block) noexcept
{
    std::free(block);
}

} // namespace Platform
