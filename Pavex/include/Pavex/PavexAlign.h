#pragma once
// Rounding to multiples, and the system's memory units, for the lists that
// reserve address space themselves.

#include <Pavex/PavexExport.h>

#include <cstdint>

namespace Pavex {

// The value rounded down to a multiple (signed division); with `up`, one
// multiple more when that is below the value.
constexpr std::int64_t AlignValue(std::int64_t value, std::int64_t multiple, bool up)
{
    std::int64_t result = (value / multiple) * multiple;
    if (up && result < value)
        result += multiple;
    return result;
}

// The page size, and the unit in which address space is reserved (64 KiB,
// or the page size when that is larger). Read once, kept for the process.
PAVEX_EXPORT std::int32_t PageSize() noexcept;
PAVEX_EXPORT std::int32_t AllocationGranularity() noexcept;

} // namespace Pavex
