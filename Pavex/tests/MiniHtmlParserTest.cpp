// The mini mark-up tokenizer.

#include "PavexTestSupport.h"

#include <Pavex/PavexMiniHtmlParser.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct Recorder {
    std::vector<std::string> tokens;
    int stopAfter = -1;

    void Attach(Pavex::TPavexMiniHtmlParser& parser)
    {
        parser.OnToken = [this](Pavex::TPavexMiniHtmlParser&, int kind, const std::string& text, bool& go) {
            tokens.push_back(std::to_string(kind) + ":" + text);
            if (stopAfter >= 0 && static_cast<int>(tokens.size()) > stopAfter)
                go = false;
        };
    }
};

std::vector<std::string> Tokens(const std::string& text)
{
    Pavex::TPavexMiniHtmlParser parser;
    Recorder recorder;
    recorder.Attach(parser);
    parser.Parse(text);
    return recorder.tokens;
}

using Tokens_t = std::vector<std::string>;

TEST(MiniHtmlParserTest, TextOutsideTagsIsNotReported)
{
    EXPECT_EQ(Tokens("a<b>c"), (Tokens_t{"0:b"}));
    EXPECT_EQ(Tokens(""), Tokens_t{});
    EXPECT_EQ(Tokens("<b>x<i>"), (Tokens_t{"0:b", "2:x", "0:i"}));
}

TEST(MiniHtmlParserTest, AttributesKeepTheBlankOfAQuotedValue)
{
    EXPECT_EQ(Tokens("<td nowrap datetimeformat=\"ddddd t\">text<x>"),
              (Tokens_t{"0:td", "1:nowrap\r\ndatetimeformat=ddddd t\r\n", "2:text", "0:x"}));
    // Blanks around "=" give three lines.
    EXPECT_EQ(Tokens("<col width = 20>"), (Tokens_t{"0:col", "1:width\r\n=\r\n20\r\n"}));
    // Blanks between "<" and the name are skipped.
    EXPECT_EQ(Tokens("<  td>"), (Tokens_t{"0:td"}));
}

TEST(MiniHtmlParserTest, QuotedContentMayHoldAngleBrackets)
{
    EXPECT_EQ(Tokens("<td>a \"<b>\" c<x>"), (Tokens_t{"0:td", "2:a <b> c", "0:x"}));
}

TEST(MiniHtmlParserTest, EmptyTagsReturnToTheStateBeforeAnyTag)
{
    EXPECT_EQ(Tokens("<a><>skipped<b>"), (Tokens_t{"0:a", "0:b"}));
    PAVEX_EXPECT_THROW_TEXT(Tokens("<a><>skip>"), Pavex::EPavexMiniHtmlParserError, "Invalid HTML content");
}

TEST(MiniHtmlParserTest, MalformedTextRaises)
{
    for (const char* text : {"<a<b>", "<a x<b>", "<\"a>", "<a\"b>", "<a \"x\">", ">", "\"", "x>"})
        PAVEX_EXPECT_THROW_TEXT(Tokens(text), Pavex::EPavexMiniHtmlParserError, "Invalid HTML content");
    // Events before the error stay reported.
    Pavex::TPavexMiniHtmlParser parser;
    Recorder recorder;
    recorder.Attach(parser);
    EXPECT_THROW(parser.Parse("<a>x<b<"), Pavex::EPavexMiniHtmlParserError);
    EXPECT_EQ(recorder.tokens, (Tokens_t{"0:a", "2:x"}));
}

TEST(MiniHtmlParserTest, ClearingTheContinueFlagStopsTheScan)
{
    Pavex::TPavexMiniHtmlParser parser;
    Recorder recorder;
    recorder.stopAfter = 0;
    recorder.Attach(parser);
    parser.Parse("<a>text<b><c>");
    EXPECT_EQ(recorder.tokens, (Tokens_t{"0:a"}));
}

TEST(MiniHtmlParserTest, LineBreaksNeverReachAToken)
{
    EXPECT_EQ(Tokens("<t\nd a=\"x\r\ny\">co\nn\"te\rnt\"<x>"), (Tokens_t{"0:t", "1:d\r\na=xy\r\n", "2:content", "0:x"}));
}

} // namespace
