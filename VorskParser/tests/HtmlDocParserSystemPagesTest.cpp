// Reads the HTML pages of the machine's documentation (/usr/share/doc) with
// the document parser: real pages of every vintage, hand-written and
// generated, must parse without a crash into consistent trees.

#include "HtmlParseSupport.h"

#include <VorskTestSupport.h>

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

using VorskParser::HtmlDocTree;
using KT = VorskParser::HtmlKeywordTable;

// Every page is read when the machine's documentation parses within this
// time (a few seconds usually); a machine with far more documentation stops
// here so that the suite stays fast, and says how many pages it read.
constexpr auto TIME_BUDGET = std::chrono::seconds(20);

// Checks the tree's shape: texts where texts belong, and the text blocks
// counted.
void CheckNodes(const HtmlDocTree::NodeList& nodes, std::uint32_t& textBlocks, std::uint32_t depth)
{
    ASSERT_LE(depth, VorskParser::HtmlDocParser::MAX_OPEN_ELEMENTS + 2);
    for (const auto& node : nodes) {
        ASSERT_NE(node->GetTagName(), nullptr);
        const auto id = node->GetKeywordID();
        if (id == KT::KW_TEXT || id == KT::KW_HIDDEN_TEXT) {
            ASSERT_NE(node->Text, nullptr);
            ASSERT_GT(node->TextSize, 0u);
            ASSERT_FALSE(node->HasChild());
            if (id == KT::KW_TEXT)
                ++textBlocks;
        } else {
            ASSERT_EQ(node->Text, nullptr);
        }
        CheckNodes(node->Children, textBlocks, depth + 1);
    }
}

TEST(HtmlDocParserSystemPagesTest, ParsesEveryDocumentationPage)
{
    const std::vector<std::string> pages = Vorsk::Testing::HtmlPagesUnder("/usr/share/doc");
    if (pages.empty())
        GTEST_SKIP() << "no HTML pages under /usr/share/doc";

    const auto start = std::chrono::steady_clock::now();
    std::size_t read = 0;
    std::uint64_t bytes = 0;
    for (const std::string& path : pages) {
        if (std::chrono::steady_clock::now() - start > TIME_BUDGET)
            break;
        std::ifstream file(path, std::ios::binary);
        const std::string content((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        if (!file.good() && !file.eof())
            continue;
        SCOPED_TRACE(path);
        VorskParser::Testing::ParsedPage page(content, Vorsk::CHARSET_UTF8);
        std::uint32_t textBlocks = 0;
        CheckNodes(page.Master().Children, textBlocks, 0);
        EXPECT_EQ(textBlocks, page.Tree.GetNodeNumber());
        // Real pages build their whole trees: the bound on re-opened
        // elements is never reached.
        EXPECT_EQ(page.NotReopened, 0u);

        std::u16string text;
        page.Tree.GetText(text);
        std::u16string hidden;
        page.Tree.GetHiddenText(hidden, KT::HIDDEN_CAPTION);
        HtmlDocTree::LinkCaptionList links;
        page.Tree.GetLinks(links);
        for (const auto& link : links)
            EXPECT_FALSE(link.Link.empty());
        if (page.Tree.GetNodeNumber() != 0) {
            EXPECT_FALSE(text.empty());
        }
        ++read;
        bytes += content.size();
    }
    RecordProperty("pages", static_cast<int>(read));
    std::printf("read %zu of %zu pages (%llu bytes)\n", read, pages.size(), static_cast<unsigned long long>(bytes));
    EXPECT_GT(read, 0u);
}

} // namespace
