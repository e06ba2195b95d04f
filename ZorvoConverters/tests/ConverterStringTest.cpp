// Positioned strings: defaults, large text and cleaning.

#include "VorskTestSupport.h"

#include <ZorvoConverters/ZorvoConverterString.h>

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <string>

namespace ConverterStringTests {

using ZorvoConvertersNS::ConverterString;

void ExpectNew(const ConverterString& string, const std::u16string& text)
{
    // `string` is const here, so this takes the read-only text. The modifiable String() clears the
    // clean flag, and the IsClean check below would then pass for the wrong reason.
    EXPECT_EQ(string.String(), text);
    EXPECT_EQ(string.StringAttributes(), 0u);
    // The bits of 4294967296.0f: exponent field 0x9F, 159, less the bias of 127 is 32, so 2 to the
    // 32nd. Both coordinates hold it while HasPosition is false.
    EXPECT_EQ(std::bit_cast<std::uint32_t>(string.X()), 0x4F800000u);
    EXPECT_EQ(std::bit_cast<std::uint32_t>(string.Y()), 0x4F800000u);
    EXPECT_EQ(string.FontSize(), 0.0f);
    EXPECT_EQ(string.Length(), 0.0f);
    EXPECT_FALSE(string.IsClean());
    EXPECT_FALSE(string.HasPosition());
    EXPECT_FALSE(string.IsBigger());
}

TEST(ConverterString, Defaults)
{
    ExpectNew(ConverterString(), u"");
    ExpectNew(ConverterString(u"text"), u"text");

    const ConverterString placed(u"p", ConverterString::STRING_BOLD | ConverterString::STRING_HIDDEN, 1.5f, 2.5f,
                                 10.0f, 30.0f);
    EXPECT_EQ(placed.StringAttributes(), 0x101u);
    EXPECT_EQ(placed.X(), 1.5f);
    EXPECT_EQ(placed.Y(), 2.5f);
    EXPECT_EQ(placed.FontSize(), 10.0f);
    EXPECT_EQ(placed.Length(), 30.0f);
    EXPECT_TRUE(placed.HasPosition());
}

TEST(ConverterString, IsBigger)
{
    ConverterString string(u"h");
    string.FontSize(13.0f);
    EXPECT_TRUE(string.IsBigger());
    string.FontSize(12.5f);
    EXPECT_FALSE(string.IsBigger());
    // The flag is enough by itself. By size alone the border lies between 12.5, not bigger, and
    // 13; with the flag set even size 0 counts as bigger.
    string.StringAttributes() |= ConverterString::STRING_BIG;
    EXPECT_TRUE(string.IsBigger());
    string.FontSize(0.0f);
    EXPECT_TRUE(string.IsBigger());
}

TEST(ConverterString, CleanBlanksWhatTheOutputMayNotHold)
{
    struct Case {
        std::u16string text;
        std::u16string cleaned;
    };
    // The rows sit on the borders of what is kept: 0x1F goes and 0x20 stays, 0xD7FF and 0xE000
    // stay around the surrogates, 0xFFFD stays and 0xFFFE goes. Each unit becomes one blank, so
    // lengths don't change. The fourth text gives its length, as its leading zero would otherwise
    // end it.
    const Case cases[] = {
        {u"a\u0001b", u"a b"},
        {u"\t\n\r kept", u"\t\n\r kept"},
        // A character outside the basic plane: each half becomes a blank.
        {u"x\U0001F600y", u"x  y"},
        {std::u16string(u"\x0000\x001F\xD800\xDFFF\xFFFE\xFFFF", 6), u"      "},
        {u"\x0020\xD7FF\xE000\xFFFD", u"\x0020\xD7FF\xE000\xFFFD"},
    };
    for (const Case& c : cases) {
        ConverterString string(c.text);
        string.Clean();
        EXPECT_EQ(string.String(), c.cleaned) << Vorsk::Testing::Utf8(c.text);
        EXPECT_TRUE(std::as_const(string).String().size() == c.text.size());
    }
}

TEST(ConverterString, CleanRunsOncePerChange)
{
    ConverterString string(u"a\u0002");
    string.Clean();
    ASSERT_TRUE(string.IsClean());

    // The flag travels with copies.
    const ConverterString copy = string;
    EXPECT_TRUE(copy.IsClean());
    ConverterString assigned;
    assigned = string;
    EXPECT_TRUE(assigned.IsClean());

    // A character slipped in behind the flag (by casting the read-only
    // text) is not scanned again...
    const_cast<std::u16string&>(std::as_const(string).String()).push_back(u'\u0003');
    string.Clean();
    // Read through as_const; the plain String() would clear the flag this step is about.
    EXPECT_EQ(std::as_const(string).String(), u"a \u0003");
    // ...while taking the modifiable text clears the flag, so the next
    // Clean scans.
    string.String();
    EXPECT_FALSE(string.IsClean());
    string.Clean();
    EXPECT_EQ(std::as_const(string).String(), u"a  ");
    // The modifiable attributes leave the flag alone.
    string.StringAttributes() = 4;
    EXPECT_TRUE(string.IsClean());
}

TEST(ConverterString, ClearMakesItNew)
{
    ConverterString string(u"t", 0x48, 1.0f, 2.0f, 14.0f, 5.0f);
    string.Clean();
    string.Clear();
    // Clear takes back text, attributes, position and sizes, and also the clean flag that Clean
    // has just set.
    ExpectNew(string, u"");
}

} // namespace ConverterStringTests
