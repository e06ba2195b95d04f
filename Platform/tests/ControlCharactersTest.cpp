#include <Platform/ControlCharacters.h>

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(ControlCharacters, AreC0DelAndC1)
{
    for (char32_t c = 0; c < 0x20; ++c)
        EXPECT_TRUE(Platform::IsControlCharacter(c)) << static_cast<unsigned>(c);
    for (char32_t c = 0x7F; c <= 0x9F; ++c)
        EXPECT_TRUE(Platform::IsControlCharacter(c)) << static_cast<unsigned>(c);
    for (const char32_t c : {U' ', U'~', U'\u00A0', U'\u00E9', U'\u200B', U'\U0001F600'})
        EXPECT_FALSE(Platform::IsControlCharacter(c)) << static_cast<unsigned>(c);
}

TEST(ControlCharacters, BidiControlsAreTheMarksEmbeddingsOverridesAndIsolates)
{
    for (const char32_t c : {U'\u061C', U'\u200E', U'\u200F', U'\u202A', U'\u202B', U'\u202C', U'\u202D', U'\u202E',
                             U'\u2066', U'\u2067', U'\u2068', U'\u2069'})
        EXPECT_TRUE(Platform::IsBidiControl(c)) << static_cast<unsigned>(c);
    for (const char32_t c : {U'a', U'\u05D0', U'\u200B', U'\u200D', U'\u2029', U'\u2065', U'\u206A'})
        EXPECT_FALSE(Platform::IsBidiControl(c)) << static_cast<unsigned>(c);
}

// What a document's author may put in a title or a file name, and what a
// terminal is shown of it: no byte of it that a terminal obeys.
TEST(ControlCharacters, ReachATerminalAsVisibleEscapes)
{
    struct Case {
        std::string text;
        std::string shown;
        std::string shownWithLayout;
    };
    const Case cases[] = {
        {"plain words", "plain words", "plain words"},
        {"caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80", "caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80",
         "caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80"},
        // OSC 52 (the clipboard), ended by ST and by BEL.
        {"a\x1b]52;c;ZWNobyBoaQ==\x1b\\b", "a\\x1b]52;c;ZWNobyBoaQ==\\x1b\\b", "a\\x1b]52;c;ZWNobyBoaQ==\\x1b\\b"},
        {"\x1b]52;c;YQ==\a.txt", "\\x1b]52;c;YQ==\\x07.txt", "\\x1b]52;c;YQ==\\x07.txt"},
        // OSC 0 (the title) and OSC 8 (a hidden link).
        {"\x1b]0;fake\x1b\\", "\\x1b]0;fake\\x1b\\", "\\x1b]0;fake\\x1b\\"},
        {"\x1b]8;;file:///etc/shadow\x1b\\innocent\x1b]8;;\x1b\\",
         "\\x1b]8;;file:///etc/shadow\\x1b\\innocent\\x1b]8;;\\x1b\\",
         "\\x1b]8;;file:///etc/shadow\\x1b\\innocent\\x1b]8;;\\x1b\\"},
        // CSI, in its 7-bit form and as the C1 code point U+009B.
        {"\x1b[2J\x1b[31mred", "\\x1b[2J\\x1b[31mred", "\\x1b[2J\\x1b[31mred"},
        {"\xC2\x9B" "31m", "\\u009b31m", "\\u009b31m"},
        // CR goes back over the line; TAB and LF are the layout a caller may keep.
        {"ok\rfake", "ok\\x0dfake", "ok\\x0dfake"},
        {"a\tb\nc", "a\\x09b\\x0ac", "a\tb\nc"},
        {std::string("nul\0del\x7f", 8), "nul\\x00del\\x7f", "nul\\x00del\\x7f"},
        // Bytes of no well-formed sequence (a Latin-1 name), a lone
        // continuation byte that would be CSI on an 8-bit terminal.
        {"caf\xE9.txt", "caf\\xe9.txt", "caf\\xe9.txt"},
        {"\x9b" "2J", "\\x9b2J", "\\x9b2J"},
        // A character whose second UTF-16 half lies where stray bytes are
        // carried (U+1F4A1), alone and followed by a stray byte.
        {"\xF0\x9F\x92\xA1 ideas", "\xF0\x9F\x92\xA1 ideas", "\xF0\x9F\x92\xA1 ideas"},
        {"\xF0\x9F\x92\xA1\xA1", "\xF0\x9F\x92\xA1\\xa1", "\xF0\x9F\x92\xA1\\xa1"},
        // A right-to-left override that shows "report\u202Efdp.exe" as
        // "reportexe.pdf", an isolate and a mark.
        {"report\xE2\x80\xAE" "fdp.exe", "report\\u202efdp.exe", "report\\u202efdp.exe"},
        {"a\xE2\x81\xA6" "b\xE2\x81\xA9" "c\xE2\x80\x8F", "a\\u2066b\\u2069c\\u200f", "a\\u2066b\\u2069c\\u200f"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Platform::VisibleText(c.text), c.shown) << c.shown;
        EXPECT_EQ(Platform::VisibleText(c.text, true), c.shownWithLayout) << c.shown;
        for (const std::string& shown : {Platform::VisibleText(c.text), Platform::VisibleText(c.text, true)})
            for (const char byte : shown)
                EXPECT_TRUE(byte != '\x1b' && byte != '\a' && byte != '\r' && static_cast<unsigned char>(byte) != 0x9b)
                    << c.shown;
    }
}

} // namespace
