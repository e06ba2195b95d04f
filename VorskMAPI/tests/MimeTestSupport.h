#pragma once
// What the mail tests write into the messages they make: attachment bytes
// of their own for each seed, and base64 body lines as mail carries them.

#include <VorskBase/VorskByteStreamBuf.h>
#include <VorskEncoding/VorskBase64Codec.h>

#include <cstddef>
#include <cstdint>
#include <string>

namespace VorskMAPITesting {

// `size` bytes that differ from one seed to the next.
inline std::string SeededBytes(std::size_t size, unsigned seed)
{
    std::string bytes(size, '\0');
    std::uint32_t state = seed * 2654435761u + 1;
    for (char& byte : bytes) {
        state = state * 1103515245u + 12345u;
        byte = static_cast<char>(state >> 16);
    }
    return bytes;
}

// The bytes in base64, in lines of 76 characters.
inline std::string Base64Lines(const std::string& bytes)
{
    Vorsk::ByteStreamBuf input(bytes);
    Vorsk::ByteStreamBuf output;
    VorskEncoding::Base64Codec().Encode(input, output);
    std::string lines;
    for (std::size_t at = 0; at < output.Bytes().size(); at += 76)
        lines += output.Bytes().substr(at, 76) + "\n";
    return lines;
}

} // namespace VorskMAPITesting
