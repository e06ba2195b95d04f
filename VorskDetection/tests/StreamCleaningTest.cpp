// The cleaners of text in charsets that cannot be trusted.

#include <VorskDetection/VorskCharsetLanguageDetection.h>

#include <VorskFile/VorskMemoryBuffer.h>

#include "VorskTestSupport.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using VorskDetection::CharsetLanguageDetection;
using Vorsk::Testing::Bytes;
using Vorsk::Testing::Hex;

std::string Contents(VorskFile::MemoryBuffer& buffer)
{
    buffer.SeekG(0);
    std::string bytes;
    buffer.Copy(bytes, buffer.Size());
    return bytes;
}

struct Cleaned {
    unsigned result;
    std::string output;
};

Cleaned NonUSASCII(const std::string& input)
{
    VorskFile::MemoryBuffer in(input.data(), static_cast<std::uint32_t>(input.size()), 4096);
    VorskFile::MemoryBuffer out(4096);
    const unsigned result = CharsetLanguageDetection::CleanStreamFromNonUSASCII(in, out);
    return {result, Contents(out)};
}

Cleaned Junk(const std::string& input)
{
    VorskFile::MemoryBuffer in(input.data(), static_cast<std::uint32_t>(input.size()), 4096);
    VorskFile::MemoryBuffer out(4096);
    const unsigned result = CharsetLanguageDetection::CleanStreamFromJunkCharset(in, out);
    return {result, Contents(out)};
}

TEST(StreamCleaningTest, NonUSASCIIDropsHighBytesOnly)
{
    const Cleaned cleaned = NonUSASCII(Bytes({0x41, 0xE9, 0x42, 0x00}));
    EXPECT_EQ(Hex(cleaned.output), Hex(Bytes({0x41, 0x42, 0x00})));
    EXPECT_EQ(cleaned.result, 1u);

    // Across the 4096-byte blocks, from the start whatever the positions.
    std::string large;
    for (int i = 0; i < 10000; ++i)
        large += (i % 3 == 0) ? '\xC3' : 'a';
    VorskFile::MemoryBuffer in(large.data(), static_cast<std::uint32_t>(large.size()), 4096);
    in.SeekG(5000);
    VorskFile::MemoryBuffer out(4096);
    out.Write("x", 1);
    EXPECT_EQ(CharsetLanguageDetection::CleanStreamFromNonUSASCII(in, out), 3334u);
    EXPECT_EQ(Contents(out), "x" + std::string(6666, 'a'));
}

TEST(StreamCleaningTest, JunkCharsetCases)
{
    const struct {
        std::string input;
        std::string output;
        unsigned result;
    } cases[] = {
        // The padded end window of an empty input: three blanks, 0 - 3.
        {"", "   ", 0u - 3u},
        {"a", "a  ", 0u - 2u},
        {"abc", "abc", 0},
        {"abcdef", "abcdef", 0},
        // 61 E9 62 drops all three and moves two; 62 63 blank ends it.
        {Bytes({0x61, 0xE9, 0x62, 0x63}), "bc ", 1},
        // A low byte between two high ones goes with them.
        {Bytes({0x41, 0x42, 0xE9, 0x43, 0xE8, 0x44, 0x45, 0x46}), "ABDEF", 3},
        // The low byte at the front of a window before a high one is lost.
        {Bytes({0x41, 0xE9, 0x42, 0x43, 0x44}), "BCD", 2},
        {Bytes({0x41, 0x42, 0x43, 0x44, 0xE9, 0x46, 0x47}), "ABCDFG", 1},
        // A run of high bytes.
        {Bytes({0x61, 0x62, 0x63, 0xC1, 0xC2, 0xC3, 0xC4, 0x78, 0x79, 0x7A}), "abcxyz", 4},
        {Bytes({0xE9, 0xE9}), "", 2},
        {Bytes({0xE9}), "  ", 0u - 1u},
    };
    for (const auto& example : cases) {
        const Cleaned cleaned = Junk(example.input);
        EXPECT_EQ(Hex(cleaned.output), Hex(example.output)) << Hex(example.input);
        EXPECT_EQ(cleaned.result, example.result) << Hex(example.input);
    }
}

TEST(StreamCleaningTest, JunkCharsetKeepsAsciiTextWhole)
{
    std::string text;
    for (int i = 0; i < 2000; ++i)
        text += "plain text " + std::to_string(i) + ". ";
    const Cleaned cleaned = Junk(text);
    EXPECT_EQ(cleaned.output, text);
    EXPECT_EQ(cleaned.result, 0u);
    // High bytes never reach the output.
    std::string mixed;
    for (int i = 0; i < 9000; ++i)
        mixed += static_cast<char>(i * 7 % 256);
    for (char c : Junk(mixed).output)
        EXPECT_LE(static_cast<unsigned char>(c), 0x7F);
}

} // namespace
