#include "VorskTestSupport.h"

#include <Platform/Utf8.h>

#include <VorskMem/VorskMemoryPool.h>

#include <cstdio>
#include <new>

namespace Vorsk::Testing {

std::string Bytes(std::initializer_list<int> values)
{
    std::string bytes;
    for (int value : values)
        bytes.push_back(static_cast<char>(value));
    return bytes;
}

std::string Hex(const std::string& bytes)
{
    std::string text;
    for (unsigned char c : bytes) {
        char byte[4];
        std::snprintf(byte, sizeof byte, "%02X", c);
        if (!text.empty())
            text.push_back(' ');
        text += byte;
    }
    return text;
}

bool PoolCountsAllocations()
{
    std::uint32_t before = 0, after = 0, peak = 0;
    VorskMem::VorskGetMemoryAllocated(before, peak);
    // A direct call of the operator, which the compiler may not elide.
    void* block = ::operator new(1 << 20);
    static_cast<volatile char*>(block)[0] = 1;
    VorskMem::VorskGetMemoryAllocated(after, peak);
    ::operator delete(block);
    return after >= before + (1u << 20);
}

std::string Utf8(const std::u16string& text)
{
    return Platform::NarrowToUtf8(text);
}

} // namespace Vorsk::Testing
