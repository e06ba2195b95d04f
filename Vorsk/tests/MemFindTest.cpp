/*
 * Checks a byte search and a letter classification with tables and exhaustive loops. MemFind takes
 * pointers with explicit lengths and returns a pointer into the range, or null when the pattern is
 * absent.
 */
#include <VorskCore/VorskIsAlpha.h>
#include <VorskCore/VorskMemFind.h>

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(MemFind, Cases)
{
    struct Case {
        std::string range;
        std::string pattern;
        long offset; // -1: not found
    };
    // Patterns with zero bytes are built with an explicit length, as the literal would otherwise
    // end at its first zero. An empty pattern matches at offset 0.
    const Case cases[] = {
        {"abc", "abcd", -1},             // longer than the range
        {"abc", "abc", 0},               // the whole range
        {"aaab", "aab", 1},              // overlapping candidates
        {"", "a", -1},                   // empty range
        {"xyzxyz", "z", 2},
        {"xyzxyw", "xyw", 3},
        {"abcab", "abd", -1},            // would run past the end from the last candidate
        {std::string("\0\x01\0\x02", 4), std::string("\0\x02", 2), 2},
        {"%PDF-1.4", "%PDF", 0},
        {"\xD0\xCF\x11\xE0", "\xCF\x11\xE0", 1},
        {"abc", "", 0},
    };
    for (const Case& c : cases) {
        const char* found = Vorsk::MemFind(c.range.data(), static_cast<unsigned int>(c.range.size()), c.pattern.data(),
                                           static_cast<unsigned int>(c.pattern.size()));
        if (c.offset < 0)
            EXPECT_EQ(found, nullptr) << (&c - cases);
        else
            EXPECT_EQ(found, c.range.data() + c.offset) << (&c - cases);
    }
}

TEST(MemFind, StaysInsideTheRange)
{
    // The bytes after the range would complete the pattern.
    const std::string memory = "....ab|c";
    // The range ends after offset 5, so at offset 4 only two bytes are left for a three-byte
    // pattern.
    EXPECT_EQ(Vorsk::MemFind(memory.data(), 6, "abc", 3), nullptr);
    EXPECT_EQ(Vorsk::MemFind(memory.data(), 6, "ab", 2), memory.data() + 4);
}

TEST(IsAlphaClass, AsciiLettersOnly)
{
    unsigned int letters = 0;
    // The counter is wider than a byte; an unsigned char would wrap from 255 to 0 and the loop
    // would not end.
    for (unsigned int c = 0; c < 256; ++c) {
        const bool expected = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
        EXPECT_EQ(Vorsk::IsAlphaClass::ms_ISALPHA[c], expected) << c;
        EXPECT_EQ(Vorsk::IsAlphaClass::IsAlpha(static_cast<unsigned char>(c)), expected) << c;
        letters += expected ? 1 : 0;
    }
    // Guards the expectation itself: 26 capitals plus 26 small letters.
    EXPECT_EQ(letters, 52u);
    EXPECT_FALSE(Vorsk::IsAlphaClass::IsAlpha(0xC9)); // Latin-1 capital E with acute
}

} // namespace
