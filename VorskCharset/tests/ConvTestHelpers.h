#pragma once
// Helpers of the conversion tests: run a conversion function on bytes, and
// write bytes and UTF-16 units in readable hexadecimal.

#include <VorskCharset/VorskConv.h>

#include <cstdint>
#include <cstdio>
#include <string>

namespace ConvTesting {

// The outcome of one call of a conversion function.
struct Outcome {
    std::uint32_t consumed;
    std::string bytes;
};

// Calls `function` on `source` with `room` bytes of target.
template <class Function>
Outcome Call(Function&& function, const std::string& source, std::uint32_t room = 4096, bool useMappings = false,
            bool oneCharacter = false)
{
    std::string target(room + 1, '\xEE');
    std::uint32_t consumed = 0xDEAD;
    std::uint32_t produced = 0xDEAD;
    function(source.data(), static_cast<std::uint32_t>(source.size()), consumed, target.data(), room, produced,
             useMappings, oneCharacter);
    if (target[room] != '\xEE')
        return {0xFFFFFFFF, "wrote past the target"};
    target.resize(produced);
    return {consumed, target};
}

// Bytes from hexadecimal text: "E2 82 AC".
inline std::string FromHex(const std::string& text)
{
    std::string bytes;
    unsigned value = 0;
    int digits = 0;
    for (char c : text + " ") {
        int digit = -1;
        if (c >= '0' && c <= '9')
            digit = c - '0';
        else if (c >= 'A' && c <= 'F')
            digit = c - 'A' + 10;
        else if (c >= 'a' && c <= 'f')
            digit = c - 'a' + 10;
        if (digit >= 0) {
            value = value * 16 + static_cast<unsigned>(digit);
            ++digits;
        } else if (digits != 0) {
            bytes.push_back(static_cast<char>(value));
            value = 0;
            digits = 0;
        }
    }
    return bytes;
}

// UTF-16 text as its little-endian bytes, the form the functions take.
inline std::string Le(const std::u16string& text)
{
    std::string bytes;
    for (char16_t unit : text) {
        bytes.push_back(static_cast<char>(unit & 0xFF));
        bytes.push_back(static_cast<char>(unit >> 8));
    }
    return bytes;
}

// Little-endian bytes as UTF-16 units (an odd last byte is ignored).
inline std::u16string Units(const std::string& bytes)
{
    std::u16string text;
    for (std::size_t i = 0; i + 1 < bytes.size(); i += 2)
        text.push_back(static_cast<char16_t>(static_cast<unsigned char>(bytes[i])
                                             | (static_cast<unsigned char>(bytes[i + 1]) << 8)));
    return text;
}

// Units as "0041 20AC", for failure messages.
inline std::string UnitsHex(const std::u16string& text)
{
    std::string result;
    for (char16_t unit : text) {
        char buffer[8];
        std::snprintf(buffer, sizeof buffer, "%04X", static_cast<unsigned>(unit));
        if (!result.empty())
            result.push_back(' ');
        result += buffer;
    }
    return result;
}

} // namespace ConvTesting
