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

TEST(SystemError, TextsHaveNoLineBreaks)
{
    const std::string text = Platform::SystemErrorTextUtf8(ENOENT);
    EXPECT_FALSE(text.empty());
    EXPECT_EQ(text.find('\n'), std::string::npos);
    EXPECT_EQ(Platform::SystemErrorText(ENOENT), Platform::WidenUtf8(text));
}

} // namespace
