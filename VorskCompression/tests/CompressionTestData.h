#pragma once
// Test inputs shared by the compression tests.

#include <cstdint>
#include <random>
#include <string>

namespace VorskCompression::Testing {

// Text-like bytes that compress, from a fixed seed: words drawn from a
// small vocabulary, with some noise.
inline std::string TextLike(std::size_t size, std::uint32_t seed = 1)
{
    static const char* const words[] = {"index ", "slice ", "query ", "posting ", "document ", "the ",
                                        "of ", "compress ", "block ", "stream\n"};
    std::mt19937 random(seed);
    std::string text;
    while (text.size() < size) {
        text += words[random() % 10];
        if (random() % 7 == 0)
            text.push_back(static_cast<char>(random() % 256));
    }
    text.resize(size);
    return text;
}

// Bytes that do not compress.
inline std::string Noise(std::size_t size, std::uint32_t seed = 2)
{
    std::mt19937 random(seed);
    std::string bytes(size, '\0');
    for (char& c : bytes)
        c = static_cast<char>(random());
    return bytes;
}

} // namespace VorskCompression::Testing
