#pragma once
// Atomic arithmetic on plain 32-bit integers shared between threads.

#include <cstdint>

namespace VorskThread {

// Adds `value` to the integer at `address` atomically (sequentially
// consistent) and returns the value it had before.
inline std::int32_t VorskInterlockedExchangeAdd(std::int32_t* address, std::int32_t value) noexcept
{
    return __atomic_fetch_add(address, value, __ATOMIC_SEQ_CST);
}

} // namespace VorskThread
