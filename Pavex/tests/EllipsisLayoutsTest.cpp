// The single-line layouts with the ellipsis at the beginning or in the middle.

#include "PavexTestSupport.h"
#include "RendererTestSupport.h"

#include <gtest/gtest.h>

namespace {

using PavexTesting::LineTexts;
using PavexTesting::Lines;
using PavexTesting::MakeRenderer;

std::unique_ptr<Pavex::TGraphicalRenderer> SingleLine(const std::string& text, Pavex::TEllipsisPos position,
                                                      std::int32_t width)
{
    auto renderer = MakeRenderer(text);
    renderer->SetMaxLines(1);
    renderer->EllipsisPos = position;
    renderer->SetBounds(Pavex::Bounds(0, 0, width, 100));
    return renderer;
}

class EllipsisLayoutsTest : public PavexTesting::ThrowingContracts {};

TEST_F(EllipsisLayoutsTest, BeginKeepsTheEndOfALongPath)
{
    auto renderer = SingleLine("/usr/share/doc/kyto/examples/config.xml", Pavex::TEllipsisPos::epBegin, 200);
    const Lines lines = LineTexts(*renderer);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].substr(0, 3), "...");
    EXPECT_EQ(lines[0].substr(lines[0].size() - 10), "config.xml");
    EXPECT_LE(renderer->Lines(0)->ContentRight, 200);
    EXPECT_EQ(lines[0].size(), 20u);
}

TEST_F(EllipsisLayoutsTest, BeginShowsAFittingTextWhole)
{
    auto renderer = SingleLine("short one", Pavex::TEllipsisPos::epBegin, 200);
    EXPECT_EQ(LineTexts(*renderer), (Lines{"short one"}));
    EXPECT_FALSE(renderer->EllipsisPlaced());
}

TEST_F(EllipsisLayoutsTest, BeginCutsAnObjectExactlyAsWideAsTheSpaceLeft)
{
    // "cd" (20) meets 50 - 30 = 20 exactly: cut, not placed whole; the cut of
    // 0 pixels keeps none of it, so only the ellipsis is shown.
    auto renderer = SingleLine("ab cd", Pavex::TEllipsisPos::epBegin, 50);
    EXPECT_EQ(LineTexts(*renderer), (Lines{"..."}));
    // The only object (80) in 80 pixels: cut by 30, "..." and its last five.
    auto cut = SingleLine("abcdefgh", Pavex::TEllipsisPos::epBegin, 80);
    EXPECT_EQ(LineTexts(*cut), (Lines{"...defgh"}));
    EXPECT_EQ(cut->Lines(0)->ContentRight, 80);
}

TEST_F(EllipsisLayoutsTest, MiddleKeepsTheHeadAndTheTail)
{
    // 9 characters and the end marker: 10 positions, the head 5 ("abcde").
    // k from 10 down: h head and t - 1 tail positions are measured against
    // the width less the ellipsis; h - 1 and t are kept. In 85 pixels k = 7
    // wins (40 + 10 < 55): "abc", "...", "hi" and the end marker.
    auto renderer = SingleLine("abcdefghi", Pavex::TEllipsisPos::epMiddle, 85);
    EXPECT_EQ(LineTexts(*renderer), (Lines{"abc...hi"}));
    auto narrower = SingleLine("abcdefghi", Pavex::TEllipsisPos::epMiddle, 80);
    EXPECT_EQ(LineTexts(*narrower), (Lines{"ab...hi"}));
    auto tight = SingleLine("abcdefghi", Pavex::TEllipsisPos::epMiddle, 60);
    EXPECT_EQ(LineTexts(*tight), (Lines{"a...i"}));
    // A text that fits is shown whole.
    auto fits = SingleLine("abcdefghi", Pavex::TEllipsisPos::epMiddle, 90);
    EXPECT_EQ(LineTexts(*fits), (Lines{"abcdefghi"}));
    EXPECT_FALSE(fits->EllipsisPlaced());
    // The head was split after 5 positions, and again after the 3 kept; the
    // tail after its first position.
    auto view = [&](int i) { return static_cast<Pavex::TTextGraphicalObject*>(renderer->Objects().Items(i))->View(); };
    EXPECT_EQ(view(0), "abc");
    EXPECT_EQ(view(1), "de");
    EXPECT_EQ(view(2), "fg");
    EXPECT_EQ(view(3), "hi");
}

TEST_F(EllipsisLayoutsTest, MiddleNarrowerThanTheEllipsisShowsNothing)
{
    auto renderer = SingleLine("abcdefghi", Pavex::TEllipsisPos::epMiddle, 20);
    EXPECT_EQ(LineTexts(*renderer), (Lines{""}));
    EXPECT_TRUE(renderer->VisibleObjects().empty());
}

TEST_F(EllipsisLayoutsTest, ALineBreakStillGivesOneLine)
{
    for (const auto position : {Pavex::TEllipsisPos::epBegin, Pavex::TEllipsisPos::epMiddle}) {
        auto renderer = SingleLine("first\nsecond line", position, 300);
        EXPECT_EQ(renderer->LineCount(), 1);
        EXPECT_EQ(LineTexts(*renderer), (Lines{"firstsecond line"}));
    }
}

} // namespace
