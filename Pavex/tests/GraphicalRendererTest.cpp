// The graphical renderer's stages, wrap layout, painting and hit tests, on
// a fake canvas of 10 x 10 pixel characters.

#include "PavexTestSupport.h"
#include "RendererTestSupport.h"

#include <Pavex/PavexGraphicalRenderer.h>

#include <gtest/gtest.h>

#include <random>

namespace {

using PavexTesting::LineTexts;
using PavexTesting::Lines;
using PavexTesting::MakeRenderer;

class GraphicalRendererTest : public PavexTesting::ThrowingContracts {};

TEST_F(GraphicalRendererTest, AnEmptyTextIsOneLineOfTheDefaultHeight)
{
    auto renderer = MakeRenderer("");
    EXPECT_EQ(renderer->Objects().Count(), 1);
    EXPECT_EQ(renderer->Objects().Items(0)->Kind, Pavex::gokEndOfText);
    EXPECT_EQ(renderer->ParagraphCount(), 1);
    renderer->SetBounds(Pavex::Bounds(0, 0, 100, 100));
    ASSERT_EQ(renderer->LineCount(), 1);
    EXPECT_EQ(renderer->Lines(0)->Height, 10);
    EXPECT_EQ(renderer->Lines(0)->Length(), 0);
}

TEST_F(GraphicalRendererTest, WrapRules)
{
    struct Case {
        const char* text;
        std::int32_t width;
        Lines lines;
    };
    const Case cases[] = {
        // A hyphenated word wraps after the hyphen.
        {"aaa-bbb", 50, {"aaa-", "bbb"}},
        // Leading blanks of a paragraph stay; blanks at a wrap are dropped.
        {"  abc", 100, {"  abc"}},
        {"aaa bbb", 50, {"aaa", "bbb"}},
        {"aaa  bbb ccc", 80, {"aaa  bbb", "ccc"}},
        {"aaa  bbb ccc", 70, {"aaa", "bbb ccc"}},
        // A word wider than the line is split at the last character that fits.
        {"abcdefgh", 50, {"abcde", "fgh"}},
        // Line breaks end paragraphs.
        {"ab\r\ncd\nef", 100, {"ab", "cd", "ef"}},
        {"x\n", 100, {"x", ""}},
    };
    for (const Case& c : cases) {
        auto renderer = MakeRenderer(c.text);
        renderer->SetBounds(Pavex::Bounds(0, 0, c.width, 1000));
        EXPECT_EQ(LineTexts(*renderer), c.lines) << c.text;
    }
    auto paragraphs = MakeRenderer("ab\r\ncd\nef");
    EXPECT_EQ(paragraphs->ParagraphCount(), 3);
}

TEST_F(GraphicalRendererTest, AWordThatCannotStartEndsWithTheEllipsis)
{
    auto renderer = MakeRenderer("wide words");
    auto& canvas = static_cast<Pavex::TFakeCanvas&>(renderer->MeasuringCanvas());
    canvas.FontMetrics["Wide"] = {40, 10};
    Pavex::TCanvasState wide;
    wide.StateFont.Name = "Wide";
    renderer->ApplyStateToAll(wide, Pavex::CanvasStateBit(Pavex::cseFontName));
    renderer->SetBounds(Pavex::Bounds(0, 0, 35, 100));
    EXPECT_EQ(LineTexts(*renderer), (Lines{"..."}));
    EXPECT_TRUE(renderer->EllipsisPlaced());
}

TEST_F(GraphicalRendererTest, AnEmbeddedObjectTooWideAtALineStartIsDropped)
{
    Pavex::TImageList images(80, 10);
    auto renderer = MakeRenderer("ab cd");
    auto* object = renderer->AddGraphicalObject<Pavex::TImageListGraphicalObject>(4);
    object->Images = &images;
    renderer->SetBounds(Pavex::Bounds(0, 0, 50, 100));
    EXPECT_EQ(LineTexts(*renderer), (Lines{"ab", "cd"}));
    // The object took position 4: the text after it moved by one.
    EXPECT_EQ(renderer->TextPosToObjectPos(4), 5);
    EXPECT_EQ(renderer->TextPosToObjectPos(1), 1);
}

TEST_F(GraphicalRendererTest, MaxLinesAndLowRectanglesEndWithTheEllipsis)
{
    auto limited = MakeRenderer("one two three four five six");
    limited->SetMaxLines(2);
    limited->SetBounds(Pavex::Bounds(0, 0, 100, 1000));
    EXPECT_EQ(LineTexts(*limited), (Lines{"one two", "three ..."}));
    auto low = MakeRenderer("one two three four five six");
    low->SetBounds(Pavex::Bounds(0, 0, 100, 15));
    EXPECT_EQ(LineTexts(*low), (Lines{"one two..."}));
    // Narrower than the ellipsis: no ellipsis at all.
    auto narrow = MakeRenderer("one two three");
    narrow->SetMaxLines(1);
    narrow->SetBounds(Pavex::Bounds(0, 0, 25, 1000));
    EXPECT_FALSE(narrow->EllipsisPlaced());
    for (const std::string& line : LineTexts(*narrow))
        EXPECT_EQ(line.find("..."), std::string::npos);
}

TEST_F(GraphicalRendererTest, JustifiedParagraphsFillEveryLineButTheLast)
{
    auto renderer = MakeRenderer("aa bb cc dd ee ff gg");
    renderer->Paragraphs(0)->SetAlignment(Pavex::paJustify);
    renderer->SetBounds(Pavex::Bounds(0, 0, 90, 1000));
    ASSERT_EQ(renderer->LineCount(), 3);
    EXPECT_EQ(LineTexts(*renderer), (Lines{"aa bb cc", "dd ee ff", "gg"}));
    Pavex::TFakeCanvas canvas(10, 10);
    renderer->Paint(canvas);
    // Each stretched line ends at the line right (90): its last word drawn at 70.
    std::vector<std::string> words;
    for (const std::string& call : canvas.Calls)
        if (call.rfind("DrawText", 0) == 0)
            words.push_back(call.substr(9, call.find(' ', 9) - 9) + call.substr(call.rfind(' ')));
    EXPECT_EQ(words, (std::vector<std::string>{"0,0,20,10 'aa'", "35,0,55,10 'bb'", "70,0,90,10 'cc'",
                                               "0,10,20,20 'dd'", "35,10,55,20 'ee'", "70,10,90,20 'ff'",
                                               "0,20,20,30 'gg'"}));
    EXPECT_NE(renderer->Lines(0)->JustifyFactor, 1.0);
    EXPECT_EQ(renderer->Lines(2)->JustifyFactor, 1.0);
    // The stretched blank between "aa" and "bb" (20 to 35) hits the blank.
    std::int32_t position = 0;
    const Pavex::TGraphicalObject* hit = renderer->HitTest(30, 5, position);
    ASSERT_NE(hit, nullptr);
    EXPECT_EQ(hit->Kind, Pavex::gokBlanks);
    EXPECT_EQ(position, 3);
    hit = renderer->HitTest(46, 15, position);
    ASSERT_NE(hit, nullptr);
    EXPECT_EQ(position, 14);  // the second "e" of "ee"
    EXPECT_EQ(renderer->HitTest(5, 40, position), nullptr);
}

TEST_F(GraphicalRendererTest, AlignmentAndContentBounds)
{
    auto renderer = MakeRenderer("abc");
    renderer->Paragraphs(0)->SetAlignment(Pavex::paRight);
    renderer->SetBounds(Pavex::Bounds(10, 0, 100, 100));
    Pavex::TRect bounds;
    renderer->ContentBounds(bounds);
    EXPECT_EQ(bounds, (Pavex::TRect{80, 0, 110, 10}));
    renderer->Paragraphs(0)->SetAlignment(Pavex::paCenter);
    renderer->ContentBounds(bounds);
    EXPECT_EQ(bounds, (Pavex::TRect{45, 0, 75, 10}));
    renderer->VerticalAlign = 2;
    renderer->InvalidateFrom(3);
    EXPECT_EQ(renderer->Lines(0)->Top, 90);
}

TEST_F(GraphicalRendererTest, ABoldStretchInsideAWordSplitsItAndMergesBack)
{
    auto renderer = MakeRenderer("abcdefgh");
    renderer->SetBounds(Pavex::Bounds(0, 0, 200, 100));
    ASSERT_EQ(renderer->Objects().Count(), 2);
    Pavex::TCanvasState bold;
    bold.StateFont.Style = Pavex::FontStyleBit(Pavex::fsBold);
    renderer->ApplyState(3, 3, Pavex::CanvasStateBit(Pavex::cseFontStyle), bold);
    ASSERT_EQ(renderer->Objects().Count(), 4);
    EXPECT_EQ(static_cast<Pavex::TTextGraphicalObject*>(renderer->Objects().Items(1))->View(), "cde");
    EXPECT_EQ(renderer->Paragraphs(0)->Length(), 4);
    EXPECT_EQ(LineTexts(*renderer), (Lines{"abcdefgh"}));
    Pavex::TCanvasState plain;
    renderer->ApplyState(3, 3, Pavex::CanvasStateBit(Pavex::cseFontStyle), plain);
    EXPECT_EQ(renderer->LineCount(), 1);
    EXPECT_EQ(renderer->Objects().Count(), 2);
    EXPECT_EQ(renderer->Paragraphs(0)->Length(), 2);
}

TEST_F(GraphicalRendererTest, AVerticalMoveShiftsTheLinesWithoutALayout)
{
    auto renderer = MakeRenderer("aaa bbb");
    renderer->SetBounds(Pavex::Bounds(0, 0, 50, 100));
    ASSERT_EQ(renderer->LineCount(), 2);
    const Pavex::TLineInformation* first = renderer->Lines(0);
    renderer->SetBounds(Pavex::Bounds(0, 30, 50, 100));
    EXPECT_EQ(renderer->Stage(), 3);
    EXPECT_EQ(renderer->Lines(0), first);
    EXPECT_EQ(renderer->Lines(0)->Top, 30);
    EXPECT_EQ(renderer->Lines(1)->Top, 40);
    renderer->SetBounds(Pavex::Bounds(0, 30, 60, 100));
    EXPECT_EQ(renderer->Stage(), 2);
}

TEST_F(GraphicalRendererTest, LayoutEndsForAnyRectangle)
{
    std::mt19937 random(99);
    const std::string alphabet = "ab -\n  x-y";
    for (int round = 0; round < 3000; ++round) {
        std::string text;
        const int length = static_cast<int>(random() % 40);
        for (int i = 0; i < length; ++i)
            text += alphabet[random() % alphabet.size()];
        auto renderer = MakeRenderer(text, 1 + static_cast<int>(random() % 12), 1 + static_cast<int>(random() % 12));
        if (random() % 3 == 0) {
            Pavex::TImageList images(static_cast<int>(random() % 60), 5);
            auto* object = renderer->AddGraphicalObject<Pavex::TImageListGraphicalObject>(
                1 + static_cast<int>(random() % (text.size() + 1)));
            object->Images = nullptr;
            object->SetSize(static_cast<int>(random() % 60), 5);
        }
        if (random() % 4 == 0)
            renderer->AddGraphicalObject<Pavex::TProgressGraphicalObject>(1);
        renderer->SetMaxLines(static_cast<int>(random() % 4));
        renderer->Paragraphs(0)->SetAlignment(static_cast<std::uint8_t>(random() % 4));
        const int left = static_cast<int>(random() % 20) - 10;
        const int top = static_cast<int>(random() % 20) - 10;
        renderer->SetBounds(Pavex::TRect{left, top, left + static_cast<int>(random() % 80) - 10,
                                         top + static_cast<int>(random() % 60) - 10});
        renderer->EllipsisPos = static_cast<Pavex::TEllipsisPos>(random() % 3);
        Pavex::TFakeCanvas canvas;
        renderer->Paint(canvas);
        Pavex::TRect bounds;
        renderer->ContentBounds(bounds);
        std::int32_t position = 0;
        renderer->HitTest(left + 3, top + 3, position);
        ASSERT_LE(renderer->LineCount(), std::max(1, length + 2)) << text;
    }
}

} // namespace
