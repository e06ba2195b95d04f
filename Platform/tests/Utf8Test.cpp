#include <Platform/SystemError.h>
#include <Platform/Utf8.h>

#include <gtest/gtest.h>

#include <cerrno>

namespace {

TEST(Utf8, WidensAndNarrowsEveryKindOfSequence)
{
    struct Case {
        std::string utf8;
        std::u16string utf16;
    };
    const Case cases[] = {
        {"", u""},
        {"abc", u"abc"},
        {"\xC3\xA9t\xC3\xA9", u"\u00E9t\u00E9"},
        {"\xE2\x82\xAC", u"\u20AC"},
        {"\xF0\x9F\x98\x80", u"\xD83D\xDE00"},
        {"\xEF\xBF\xBF", u"\uFFFF"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Platform::WidenUtf8(c.utf8), c.utf16);
        EXPECT_EQ(Platform::NarrowToUtf8(c.utf16), c.utf8);
    }
}

TEST(Utf8, IllFormedBytesArriveAsLatin1)
{
    // Overlong, truncated, surrogate and stray continuation bytes.
    EXPECT_EQ(Platform::WidenUtf8("\xC0\xAF"), u"\u00C0\u00AF");
    EXPECT_EQ(Platform::WidenUtf8("a\xE2\x82"), u"a\u00E2\u0082");
    EXPECT_EQ(Platform::WidenUtf8("\xED\xA0\x80"), u"\u00ED\u00A0\u0080");
    EXPECT_EQ(Platform::WidenUtf8("\x80z"), u"\u0080z");
    EXPECT_EQ(Platform::WidenUtf8("caf\xE9"), u"caf\u00E9");
}

TEST(Utf8, LoneSurrogateNarrowsToReplacement)
{
    EXPECT_EQ(Platform::NarrowToUtf8(std::u16string(1, char16_t(0xD800))), "\xEF\xBF\xBD");
    EXPECT_EQ(Platform::NarrowToUtf8(std::u16string(1, char16_t(0xDC00)) + u"x"), "\xEF\xBF\xBDx");
}

// A name's bytes come back whatever they are: a well-formed name has its
// text's wide form, each byte of an ill-formed sequence a unit of its own.
TEST(Utf8, FileNamesComeBackByteForByte)
{
    struct Case {
        std::string name;
        std::u16string wide;
    };
    const Case cases[] = {
        {"caf\xC3\xA9.txt", u"caf\u00E9.txt"},
        {"caf\xE9.txt", u"caf\xDCE9.txt"},
        {"caf\xE8.txt", u"caf\xDCE8.txt"},
        {"\xF0\x9F\x98\x80", u"\xD83D\xDE00"},
        // Overlong, truncated, an encoded surrogate, a stray continuation.
        {"\xC0\xAF", u"\xDCC0\xDCAF"},
        {"a\xE2\x82", u"a\xDCE2\xDC82"},
        {"\xED\xA0\x80", u"\xDCED\xDCA0\xDC80"},
        {"\x80z", u"\xDC80z"},
        // An ill-formed byte before a well-formed sequence.
        {"\xE9\xC3\xA9", u"\xDCE9\u00E9"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Platform::WidenFileName(c.name), c.wide);
        EXPECT_EQ(Platform::NarrowFileName(c.wide), c.name);
    }
    // Every byte pair, so every lead and continuation meet.
    for (unsigned first = 1; first < 256; ++first) {
        for (unsigned second = 1; second < 256; ++second) {
            const std::string name{static_cast<char>(first), static_cast<char>(second), 'x'};
            ASSERT_EQ(Platform::NarrowFileName(Platform::WidenFileName(name)), name) << first << ' ' << second;
        }
    }
    // Other lone surrogates are no name's bytes.
    EXPECT_EQ(Platform::NarrowFileName(std::u16string(1, char16_t(0xDC7F))), "\xEF\xBF\xBD");
    EXPECT_EQ(Platform::NarrowFileName(std::u16string(1, char16_t(0xD800))), "\xEF\xBF\xBD");
}

// U+DC80 to U+DCFF stands for a byte only where it is not the second half
// of a pair: U+1F4A1 is U+D83D U+DCA1, and a stray 0xA1 after it is one
// more U+DCA1.
TEST(Utf8, TheSecondHalfOfAPairIsNoNameByte)
{
    const std::u16string wide = Platform::WidenFileName("\xF0\x9F\x92\xA1\xA1\xE9x");
    ASSERT_EQ(wide, u"\xD83D\xDCA1\xDCA1\xDCE9x");
    EXPECT_FALSE(Platform::IsFileNameByteAt(wide, 0));
    EXPECT_FALSE(Platform::IsFileNameByteAt(wide, 1));
    EXPECT_TRUE(Platform::IsFileNameByteAt(wide, 2));
    EXPECT_TRUE(Platform::IsFileNameByteAt(wide, 3));
    EXPECT_FALSE(Platform::IsFileNameByteAt(wide, 4));
    EXPECT_TRUE(Platform::IsFileNameByteAt(u"\xDCA1", 0));
    EXPECT_TRUE(Platform::HasFileNameBytes(wide));
    EXPECT_FALSE(Platform::HasFileNameBytes(Platform::WidenFileName("\xF0\x9F\x92\xA1 \xF0\x9F\x93\x81")));
    EXPECT_EQ(Platform::NarrowFileName(wide), "\xF0\x9F\x92\xA1\xA1\xE9x");
}

TEST(SystemError, TextsHaveNoLineBreaks)
{
    const std::string text = Platform::SystemErrorTextUtf8(ENOENT);
    EXPECT_FALSE(text.empty());
    EXPECT_EQ(text.find('\n'), std::string::npos);
    EXPECT_EQ(Platform::SystemErrorText(ENOENT), Platform::WidenUtf8(text));
}

} // namespace
