#pragma once
// Test inputs shared by the compression tests.

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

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

// The bytes of a zlib stream of at most 1 MiB, checked to decode.
inline std::string Inflate(const std::string& compressed)
{
    std::vector<Bytef> out(1 << 20);
    uLongf size = static_cast<uLongf>(out.size());
    EXPECT_EQ(uncompress(out.data(), &size, reinterpret_cast<const Bytef*>(compressed.data()),
                         static_cast<uLong>(compressed.size())),
              Z_OK);
    return std::string(reinterpret_cast<const char*>(out.data()), size);
}

} // namespace VorskCompression::Testing
