#pragma once
// The millisecond tick that open log entries measure their duration from:
// a monotonic clock cut to 32 bits. Differences are taken in unsigned
// 32-bit arithmetic, so one wrap-around (about 49.7 days) still measures
// correctly.

#include <cstdint>
#include <ctime>

namespace Vorsk::Detail {

inline std::uint32_t TickCount() noexcept
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<std::uint32_t>(std::uint64_t(now.tv_sec) * 1000u + std::uint64_t(now.tv_nsec) / 1000000u);
}

} // namespace Vorsk::Detail
