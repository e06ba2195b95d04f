#include <Platform/ComString.h>

#include <cstdlib>
#include <cstring>
#include <limits>

namespace Platform {

namespace {

// The allocation: a 32-bit byte length, the units, a null unit. The prefix
// keeps the units 4-byte aligned, as callers that copy them expect.
constexpr std::size_t BSTR_PREFIX = sizeof(std::uint32_t);

std::uint32_t& ByteLength(BSTR text)
{
    return *reinterpret_cast<std::uint32_t*>(reinterpret_cast<char*>(text) - BSTR_PREFIX);
}

std::size_t Length(const OLECHAR* text)
{
    std::size_t length = 0;
    while (text[length] != 0)
        ++length;
    return length;
}

} // namespace

BSTR SysAllocStringLen(const OLECHAR* text, std::uint32_t length)
{
    // The byte length must fit its 32-bit prefix.
    if (length > (std::numeric_limits<std::uint32_t>::max() - BSTR_PREFIX) / sizeof(OLECHAR) - 1)
        return nullptr;
    const std::size_t bytes = std::size_t(length) * sizeof(OLECHAR);
    char* block = static_cast<char*>(std::malloc(BSTR_PREFIX + bytes + sizeof(OLECHAR)));
    if (block == nullptr)
        return nullptr;
    const std::uint32_t stored = static_cast<std::uint32_t>(bytes);
    std::memcpy(block, &stored, BSTR_PREFIX);
    BSTR result = reinterpret_cast<BSTR>(block + BSTR_PREFIX);
    if (text != nullptr)
        std::memcpy(result, text, bytes);
    else
        std::memset(result, 0, bytes);
    result[length] = 0;
    return result;
}

BSTR SysAllocString(const OLECHAR* text)
{
    if (text == nullptr)
        return nullptr;
    const std::size_t length = Length(text);
    if (length > std::numeric_limits<std::uint32_t>::max())
        return nullptr;
    return SysAllocStringLen(text, static_cast<std::uint32_t>(length));
}

bool SysReAllocStringLen(BSTR* target, const OLECHAR* text, std::uint32_t length)
{
    BSTR copy = SysAllocStringLen(text, length);
    if (copy == nullptr)
        return false;
    SysFreeString(*target);
    *target = copy;
    return true;
}

bool SysReAllocString(BSTR* target, const OLECHAR* text)
{
    if (text == nullptr) {
        SysFreeString(*target);
        *target = nullptr;
        return true;
    }
    BSTR copy = SysAllocString(text);
    if (copy == nullptr)
        return false;
    SysFreeString(*target);
    *target = copy;
    return true;
}

void SysFreeString(BSTR text)
{
    if (text != nullptr)
        std::free(reinterpret_cast<char*>(text) - BSTR_PREFIX);
}

std::uint32_t SysStringByteLen(BSTR text)
{
    return text != nullptr ? ByteLength(text) : 0;
}

std::uint32_t SysStringLen(BSTR text)
{
    return SysStringByteLen(text) / sizeof(OLECHAR);
}

} // namespace Platform
