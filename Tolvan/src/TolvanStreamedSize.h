#pragma once
// Sizes of the binary stream's string form, for the StreamedSize of the
// records that embed strings.

#include <cstdint>
#include <string>

namespace Tolvan::Detail {

// The length prefix (2 bytes, or 6 from 65535 units on) and the units.
inline std::uint64_t StreamedSize(const std::string& text)
{
    return (text.size() < 0xFFFF ? 2u : 6u) + static_cast<std::uint64_t>(text.size());
}

inline std::uint64_t StreamedSize(const std::u16string& text)
{
    return (text.size() < 0xFFFF ? 2u : 6u) + 2 * static_cast<std::uint64_t>(text.size());
}

} // namespace Tolvan::Detail
