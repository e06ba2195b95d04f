#pragma once
// Byte tests shared by the HTTP message sources.

#include <cstddef>
#include <string_view>

namespace VorskNetwork::Detail {

inline bool IsHTTPLineEnd(char c) { return c == '\r' || c == '\n'; }

// Equal ignoring the case of ASCII letters (the library's case-insensitive
// equality for 8-bit text), without copying either side.
inline bool IsEqualNoCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char x = a[i];
        char y = b[i];
        if (x >= 'a' && x <= 'z')
            x = static_cast<char>(x - 'a' + 'A');
        if (y >= 'a' && y <= 'z')
            y = static_cast<char>(y - 'a' + 'A');
        if (x != y)
            return false;
    }
    return true;
}

} // namespace VorskNetwork::Detail
