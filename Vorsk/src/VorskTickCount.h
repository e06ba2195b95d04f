#pragma once
// The millisecond tick that open log entries measure their duration from:
// the monotonic clock in signed 64-bit milliseconds, so that a start placed
// before the process began (an entry read back from another process, days
// old) or after now (an entry dated ahead of this machine's clock) is a
// plain signed difference, never a wrapped one.

#include <cstdint>
#include <ctime>

namespace Vorsk::Detail {

inline std::int64_t TickCount() noexcept
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<std::int64_t>(now.tv_sec) * 1000 + static_cast<std::int64_t>(now.tv_nsec) / 1000000;
}

} // namespace Vorsk::Detail
