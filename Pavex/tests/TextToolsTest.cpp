// Text fitting, the field reader, set and colour texts, and blending.

#include "PavexTestSupport.h"

#include <Pavex/PavexColorTools.h>
#include <Pavex/PavexEntry.h>
#include <Pavex/PavexFakeCanvas.h>
#include <Pavex/PavexGraphics.h>
#include <Pavex/PavexStrings.h>
#include <Pavex/PavexTextFitting.h>

#include <gtest/gtest.h>

namespace {

class TextToolsTest : public PavexTesting::ThrowingContracts {};

TEST_F(TextToolsTest, GetTokenAndLastPos)
{
    EXPECT_EQ(Pavex::GetToken(1, "a;b;c", ";"), "a");
    EXPECT_EQ(Pavex::GetToken(2, "a;b;c", ";"), "b");
    EXPECT_EQ(Pavex::GetToken(3, "a;b;c", ";"), "c");
    EXPECT_EQ(Pavex::GetToken(4, "a;b;c", ";"), "");
    // Pieces are numbered from 1. Number 0 and numbers past the last piece give an empty text and
    // no error.
    EXPECT_EQ(Pavex::GetToken(0, "a;b;c", ";"), "");
    // A delimiter in capitals matches lower case; the pieces keep their case.
    EXPECT_EQ(Pavex::GetToken(2, "OnexTwoxThree", "X"), "Two");
    EXPECT_EQ(Pavex::GetToken(2, "aSEPbSEPc", "sep"), "b");
    EXPECT_EQ(Pavex::LastPos(" ", "nospaces"), 0);
    EXPECT_EQ(Pavex::LastPos("b", "abcb"), 4);
    // Positions count from 1, and 0 means not found. For "bc" the answer is 5, where the last
    // match ends, and not 4, where it starts.
    EXPECT_EQ(Pavex::LastPos("bc", "abcbc"), 5);
}

TEST_F(TextToolsTest, CaptionsFitToWidthsAndLines)
{
    // Ten pixels a character: a width of 80 holds eight characters and 100 holds ten.
    Pavex::TFakeCanvas canvas(10, 13);
    EXPECT_EQ(Pavex::ShortenToWidth("hello world", canvas, 200, true), "hello world");
    EXPECT_EQ(Pavex::ShortenToWidth("hello world", canvas, 80, false), "hello wo");
    // With the flag set the cut moves back to the end of the last whole word, and the space stays.
    // A text without a space is still cut after eight characters.
    EXPECT_EQ(Pavex::ShortenToWidth("hello world", canvas, 80, true), "hello ");
    EXPECT_EQ(Pavex::ShortenToWidth("helloworld", canvas, 80, true), "hellowor");
    EXPECT_EQ(Pavex::ShortenToWidth("x", canvas, 5, true), "");
    // A caption that fits comes back unchanged.
    EXPECT_EQ(Pavex::FitTextToLines("short", canvas, 100, 1), "short");
    EXPECT_EQ(Pavex::FitTextToLines("short", canvas, 100, 3), "short");
    // Two lines of a long one-word caption: cut inside the word, "..." at the end.
    const std::string fitted = Pavex::FitTextToLines("Supercalifragilisticexpialidocious", canvas, 100, 2);
    EXPECT_EQ(fitted.substr(fitted.size() - 3), "...");
    EXPECT_LT(fitted.size(), std::string("Supercalifragilisticexpialidocious").size());
    EXPECT_EQ(fitted.substr(0, 5), "Super");
    // Words over two lines.
    EXPECT_EQ(Pavex::FitTextToLines("one two three four five", canvas, 100, 3), "one two three four five");
    // The second line is "three f...", ten characters or 100 pixels: the dots count towards the
    // width, so the word gives way to them.
    EXPECT_EQ(Pavex::FitTextToLines("one two three four five", canvas, 100, 2), "one two three f...");
    const std::string words = Pavex::FitTextToLines("one two three four five six seven", canvas, 100, 2);
    EXPECT_EQ(words.substr(words.size() - 3), "...");
}

TEST_F(TextToolsTest, TheFieldReader)
{
    struct Field {
        std::string text;
        bool startAssigned;
        bool more;
    };
    auto fields = [](const char* text) {
        Pavex::TPavexEntry entry;
        Pavex::InitEntry(entry, text, ',');
        std::vector<Field> result;
        // Five reads are more than any of these texts has fields, so the results also show what
        // the reader does after the end.
        for (int i = 0; i < 5; ++i) {
            const char* start = nullptr;
            std::int32_t length = 0;
            const bool more = Pavex::NextField(entry, start, length);
            // The field is a pointer into the text with a length and has no terminator of its own,
            // so it is copied by length. A null start is kept apart from the text, because an
            // empty field does not set it.
            result.push_back(Field{start != nullptr ? std::string(start, static_cast<std::size_t>(length)) : "",
                                   start != nullptr, more});
        }
        return std::make_pair(result, entry.Position);
    };
    const auto [abc, position] = fields("a,,b");
    EXPECT_EQ(abc[0].text, "a");
    EXPECT_TRUE(abc[0].more);
    EXPECT_FALSE(abc[1].startAssigned);
    // An empty field is told from the end by this result: true means that a separator followed and
    // another field comes.
    EXPECT_TRUE(abc[1].more);
    EXPECT_EQ(abc[2].text, "b");
    EXPECT_FALSE(abc[2].more);
    // After the end: empty fields, Position on the terminator.
    EXPECT_FALSE(abc[3].startAssigned);
    EXPECT_FALSE(abc[3].more);
    EXPECT_EQ(position, 4);
    const auto [empty, emptyPosition] = fields("");
    EXPECT_FALSE(empty[0].startAssigned);
    EXPECT_FALSE(empty[0].more);
    EXPECT_EQ(emptyPosition, 0);
    const auto [trailing, trailingPosition] = fields("a,");
    // A separator at the end announces one more field, which then turns out to be empty.
    EXPECT_TRUE(trailing[0].more);
    EXPECT_FALSE(trailing[1].startAssigned);
    EXPECT_FALSE(trailing[1].more);
    (void)trailingPosition;
    const auto [whole, wholePosition] = fields("no separator");
    EXPECT_EQ(whole[0].text, "no separator");
    EXPECT_FALSE(whole[0].more);
    (void)wholePosition;
    Pavex::TPavexEntry entry;
    PAVEX_EXPECT_THROW_TEXT(Pavex::InitEntry(entry, nullptr, ','), Pavex::EPavexAssertionFailed,
                            "PRE: Assigned(AStringPtr)");
}

TEST_F(TextToolsTest, SetsFromText)
{
    using Pavex::FontStyleBit;
    std::uint32_t styles = 0;
    Pavex::SetFromText("[fsBold,fsItalic]", Pavex::FONT_STYLE_INFO, styles);
    EXPECT_EQ(styles, FontStyleBit(Pavex::fsBold) | FontStyleBit(Pavex::fsItalic));
    // Set back to 0 before the next call, because SetFromText adds bits and does not clear those
    // already there.
    styles = 0;
    Pavex::SetFromText("[fsBold, fsItalic]", Pavex::FONT_STYLE_INFO, styles);
    // The blank after the comma keeps the second name from being recognised, so bold alone is set.
    EXPECT_EQ(styles, FontStyleBit(Pavex::fsBold));
    styles = 0;
    Pavex::SetFromText("[]", Pavex::FONT_STYLE_INFO, styles);
    EXPECT_EQ(styles, 0u);
    // Nothing after two adjacent commas; bits already set stay.
    styles = FontStyleBit(Pavex::fsStrikeOut);
    Pavex::SetFromText("[FSBOLD,,fsItalic]", Pavex::FONT_STYLE_INFO, styles);
    EXPECT_EQ(styles, FontStyleBit(Pavex::fsBold) | FontStyleBit(Pavex::fsStrikeOut));
    // Ordinals above 31 are ignored, never shifted in.
    std::vector<std::string> names;
    for (int i = 0; i < 40; ++i)
        names.push_back("m" + std::to_string(i));
    // The pointers are taken once the list of names is complete. Taken while it grew, they could
    // be left dangling when the vector moves its strings.
    std::vector<const char*> pointers;
    for (const std::string& name : names)
        pointers.push_back(name.c_str());
    const Pavex::TEnumInfo many{"TMany", pointers.data(), 40};
    std::uint32_t set = 0;
    Pavex::SetFromText("[m31,m32,m39]", many, set);
    // Bit 31 is the highest a 32-bit set can hold. Shifting by 32 or 39 would be undefined in C++,
    // so m32 and m39 must leave no bit.
    EXPECT_EQ(set, 1u << 31);
}

TEST_F(TextToolsTest, SplitText)
{
    Pavex::TStringList pieces;
    Pavex::SplitText("a,,b", ',', &pieces);
    // The empty piece between the commas is kept as a line of its own, and each piece is followed
    // by a line break.
    EXPECT_EQ(pieces.Text(), "a\r\n\r\nb\r\n");
    pieces.Clear();
    Pavex::SplitText("", ',', &pieces);
    // An empty text is one empty piece, not an empty list.
    EXPECT_EQ(pieces.Count(), 1);
    EXPECT_EQ(pieces[0], "");
}

TEST_F(TextToolsTest, ColoursAndBlending)
{
    const Pavex::Color average = Pavex::ParseColor("[clRed,clBlue]");
    // A list in brackets gives the average of its colours, channel by channel: (255 + 0) / 2 is
    // cut to 127.
    EXPECT_EQ(Pavex::GetRValue(average), 127);
    EXPECT_EQ(Pavex::GetGValue(average), 0);
    EXPECT_EQ(Pavex::GetBValue(average), 127);
    // Hexadecimal and decimal numbers may be mixed and blanks around them do not matter. Both
    // entries are red, so the average is too.
    EXPECT_EQ(Pavex::ParseColor("[ $0000FF , 255 ]"), Pavex::clRed);
    EXPECT_THROW(Pavex::ParseColor("[]"), Pavex::EConvertError);
    EXPECT_THROW(Pavex::ParseColor("clNoSuchColour"), Pavex::EConvertError);
    // A system colour stays one outside a list.
    EXPECT_EQ(Pavex::ParseColor("clHighlight"), Pavex::clHighlight);
    EXPECT_EQ(Pavex::ParseColor("$FF8000"), 0xFF8000u);
    // 16711680 is $FF0000, and the high byte is blue.
    EXPECT_EQ(Pavex::ParseColor("16711680"), Pavex::clBlue);
    const Pavex::Color half = Pavex::Blend(Pavex::clWhite, Pavex::clBlack, 50);
    EXPECT_EQ(half, Pavex::RGB(127, 127, 127));
    // The percentage is the first colour's share: 100 gives the first colour and 0 the second.
    // System colours are turned into plain RGB values on the way.
    EXPECT_EQ(Pavex::Blend(Pavex::clHighlight, Pavex::clBlack, 100), Pavex::ColorToRGB(Pavex::clHighlight));
    EXPECT_EQ(Pavex::Blend(Pavex::clWhite, Pavex::clBtnFace, 0), Pavex::ColorToRGB(Pavex::clBtnFace));
    PAVEX_EXPECT_THROW_TEXT(Pavex::Blend(Pavex::clWhite, Pavex::clBlack, 101), Pavex::EPavexAssertionFailed,
                            "(AColor1Pct >= 0) and (AColor1Pct <= 100)");
    std::uint8_t bytes[3];
    Pavex::ColorToRGBBytes(Pavex::RGB(1, 2, 3), bytes);
    // The bytes come out with blue first, so RGB(1, 2, 3) is stored as 3, 2, 1.
    EXPECT_EQ(bytes[0], 3);
    EXPECT_EQ(bytes[1], 2);
    EXPECT_EQ(bytes[2], 1);
    EXPECT_EQ(Pavex::ColorToString(Pavex::clInfoBk), "clInfoBk");
    // A colour without a name is written as a dollar sign and eight hexadecimal digits.
    EXPECT_EQ(Pavex::ColorToString(0x123456), "$00123456");
    EXPECT_EQ(Pavex::StringToColor("clLtGray"), Pavex::clSilver);
}

} // namespace
