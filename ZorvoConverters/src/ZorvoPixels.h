#pragma once
// Page units to CSS pixels.
//
// A coordinate or size arrives as a float (a string's position) or as an
// unsigned number (a parameter record's field) and is multiplied by the
// device's factor. The product is truncated toward zero; NaN counts as 0;
// a negative result wraps modulo 2^32, as unsigned arithmetic would have
// it, so that the page writer caps it like any other large value; a result
// beyond the 32-bit range is capped just below NOT_SET, so that it never
// reads as "unset". No float ever reaches an undefined conversion.

#include <ZorvoConverters/ZorvoLayoutValues.h>

#include <cmath>
#include <cstdint>

namespace ZorvoConvertersNS::Detail {

// The largest value a set field may hold.
inline constexpr std::uint32_t LARGEST_SET_VALUE = NOT_SET - 1;

inline std::uint32_t TruncateToUnsigned(float value)
{
    if (std::isnan(value))
        return 0;
    const double truncated = std::trunc(static_cast<double>(value));
    if (truncated >= 4294967296.0)
        return LARGEST_SET_VALUE;
    if (truncated >= 0.0)
        return static_cast<std::uint32_t>(truncated);
    // Negative: wrap modulo 2^32 through 64 bits, saturated at their range.
    const std::int64_t wide = truncated <= -9223372036854775808.0 ? INT64_MIN : static_cast<std::int64_t>(truncated);
    return static_cast<std::uint32_t>(static_cast<std::uint64_t>(wide));
}

// A coordinate times a factor.
inline std::uint32_t ScalePixels(float value, float factor)
{
    return TruncateToUnsigned(value * factor);
}

// A field times a factor; an unset field stays unset.
inline std::uint32_t ScaleField(std::uint32_t value, float factor)
{
    return value == NOT_SET ? NOT_SET : TruncateToUnsigned(static_cast<float>(value) * factor);
}

} // namespace ZorvoConvertersNS::Detail
