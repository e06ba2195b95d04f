/*
 * Checks the new parser's keyword table: the number it gives each tag name, the white space it
 * keeps around word-separating tags, and its single creation. Names() derives the expected numbers
 * from the order of its list, so a name added or moved there shifts the numbers behind it. The
 * spacing test uses those same numbers, then sweeps the rest of the range to show that no other
 * type has spacing. Each test gets the table from GetInstance, the last one from eight threads at
 * once.
 */
#include <VorskParser/VorskHtmlNodeTypeTable.h>

#include "VorskTestSupport.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

using NewKeywordTable = VorskNewParser::HtmlKeywordTable;
using VorskNewParser::NodeTypeEnum;

// Every name with its number, in the table's order; a name in parentheses
// there is an alias of the one before it.
const std::vector<std::pair<std::u16string, int>>& Names()
{
    static const std::vector<std::pair<std::u16string, int>> names = [] {
        const char16_t* const order[] = {
            u"a", u"abbr", u"acronym", u"address", u"applet", u"area", u"asp", u"b", u"base", u"basefont",
            u"bdo", u"big", u"blockquote", u"body", u"br", u"button", u"caption", u"center", u"cite", u"code",
            u"col", u"colgroup", u"!--", u"dd", u"del", u"dfn", u"dir", u"div", u"dl", u"!doctype", u"dt",
            u"em", u"embed", u"fieldset", u"font", u"form", u"frame", u"frameset", u"h1", u"h2", u"h3", u"h4",
            u"h5", u"h6", u"head", u"hidden", u"hr", u"html", u"i", u"ins", u"iframe", u"ilayer", u"input",
            u"img", u"image", u"kbd", u"label", u"layer", u"legend", u"li", u"link", u"listing", u"map",
            u"marquee", u"menu", u"meta", u"nobr", u"noembed", u"noindex", u"noframes", u"nolayer",
            u"noscript", u"object", u"ol", u"option", u"p", u"param", u"plaintext", u"pre", u"s", u"script",
            u"select", u"small", u"span", u"spacer", u"strike", u"strong", u"style", u"sub", u"(subscript)",
            u"sup", u"(superscript)", u"table", u"tbody", u"td", u"textarea", u"tfoot", u"th", u"thead",
            u"title", u"tr", u"tt", u"u", u"ul", u"var", u"xhtml", u"?xml", u"(?xml:namespace)",
            u"xmlcomment", u"xmp"};
        std::vector<std::pair<std::u16string, int>> list;
        int number = 0;
        for (const char16_t* entry : order) {
            // A plain name counts up first, so numbering starts at 1 and 0 stays free for unknown
            // names. An alias loses its parentheses and takes the number already reached: sub
            // raises it to 89, and subscript is then listed with 89 too.
            std::u16string name(entry);
            if (name.front() == u'(')
                name = name.substr(1, name.size() - 2);
            else
                ++number;
            list.emplace_back(name, number);
        }
        return list;
    }();
    return names;
}

TEST(HtmlNodeTypeTableTest, NumbersEveryName)
{
    const NewKeywordTable* table = NewKeywordTable::GetInstance();
    // 107 numbered names and three aliases make 110. The last number is checked as well, since an
    // alias written without its parentheses would leave the count at 110 but push the last number
    // to 108.
    ASSERT_EQ(Names().size(), 110u);
    for (const auto& [name, number] : Names()) {
        SCOPED_TRACE(Vorsk::Testing::Utf8(name));
        EXPECT_EQ(table->NodeType(name), number);
    }
    EXPECT_EQ(Names().back().second, 107);

    // These numbers are written out by hand, so they do not depend on the counting in Names().
    // input, img and image are neighbours, 53 to 55, and would shift together if an earlier name
    // were added or lost.
    EXPECT_EQ(table->NodeType(u"img"), VorskNewParser::NODE_IMG);
    EXPECT_EQ(VorskNewParser::NODE_IMG, 54);
    EXPECT_EQ(table->NodeType(u"input"), 53);
    EXPECT_EQ(table->NodeType(u"image"), 55);
    EXPECT_EQ(table->NodeType(u"subscript"), 89);
    EXPECT_EQ(table->NodeType(u"?xml:namespace"), 105);
    EXPECT_EQ(table->NodeType(u"!--"), VorskNewParser::NODE_COMMENT);
    EXPECT_EQ(table->NodeType(u"!doctype"), 30);
    // The lookup does not fold case, so a caller has to pass the name in lowercase. Names outside
    // the table, such as blink or the empty one, give 0.
    EXPECT_EQ(table->NodeType(u"IMG"), VorskNewParser::NODE_UNKNOWN);
    EXPECT_EQ(table->NodeType(u"blink"), 0);
    EXPECT_EQ(table->NodeType(u""), 0);
}

TEST(HtmlNodeTypeTableTest, GivesTheSpacingOfWordSeparatingTags)
{
    // A type number as counted in Names(), with the white space expected on each side. An empty
    // string means none there: 15 (br) has nothing after it, and 93 (td) is the one row with
    // nothing before.
    struct Row {
        int type;
        std::u16string before;
        std::u16string after;
    };
    const std::vector<Row> rows = {
        {4, u"\n", u""},          {13, u"\n\n\t", u"\n\n"}, {15, u"\n", u""},          {18, u"\n\t", u"\n"},
        {24, u"\n\t", u""},       {27, u"\n\n\t", u"\n\n"}, {28, u"\n", u"\n"},        {29, u"\n\n", u"\n\n"},
        {31, u"\n", u""},         {36, u"\n\n", u"\n\n"},   {39, u"\n\n", u"\n\n"},    {40, u"\n\n", u"\n\n"},
        {41, u"\n\n", u"\n\n"},   {42, u"\n\n", u"\n\n"},   {43, u"\n\n", u"\n\n"},    {44, u"\n\n", u"\n\n"},
        {47, u"\n\n", u""},       {54, u" ", u""},          {60, u"\n\t", u""},        {62, u"\n\n", u"\n\n"},
        {64, u"\n\t", u"\n"},     {65, u"\n\n\t", u"\n\n"}, {74, u"\n\n\t", u"\n\n"},  {75, u"\t", u"\n"},
        {76, u"\n\n", u"\n"},     {79, u"\n\n", u"\n\n"},   {82, u"\n\n", u"\n\n"},    {91, u"\n", u"\n"},
        {92, u"\n", u"\n"},       {93, u"", u"\n"},         {95, u"\n", u"\n"},        {97, u"\n", u"\n"},
        {99, u"\n", u"\n"},       {102, u"\n\n\t", u"\n\n"}, {107, u"\n\n", u"\n\n"},
    };
    ASSERT_EQ(rows.size(), 35u);
    const NewKeywordTable* table = NewKeywordTable::GetInstance();
    std::set<int> spaced;
    for (const Row& row : rows) {
        const auto type = static_cast<NodeTypeEnum>(row.type);
        SCOPED_TRACE(row.type);
        spaced.insert(row.type);
        EXPECT_TRUE(table->IsSpaceTag(type));
        // The second argument picks the side, false for the prefix and true for the postfix. So 93
        // (td) gives false and then true, while the call with one argument is true if either side
        // has spacing.
        EXPECT_EQ(table->IsSpaceTag(type, false), !row.before.empty());
        EXPECT_EQ(table->IsSpaceTag(type, true), !row.after.empty());
        EXPECT_EQ(table->KeywordPrefixSpaces(type), row.before);
        EXPECT_EQ(table->KeywordPostfixSpaces(type), row.after);
    }
    // 0 is what unknown names get and 108 is one past the last number, so the sweep covers both
    // edges.
    for (int type = 0; type <= 108; ++type) {
        if (spaced.count(type) != 0)
            continue;
        SCOPED_TRACE(type);
        const auto node = static_cast<NodeTypeEnum>(type);
        EXPECT_FALSE(table->IsSpaceTag(node));
        EXPECT_FALSE(table->IsSpaceTag(node, true));
        EXPECT_FALSE(table->IsSpaceTag(node, false));
        EXPECT_EQ(table->KeywordPrefixSpaces(node), u"");
        EXPECT_EQ(table->KeywordPostfixSpaces(node), u"");
    }
}

TEST(HtmlNodeTypeTableTest, IsBuiltOnceForAllThreads)
{
    // Sized before the threads start, so each one writes its own slot and the storage does not
    // move. The lambda copies i because the loop changes it while threads run, and the slots are
    // read after the joins.
    std::vector<const NewKeywordTable*> seen(8);
    std::vector<std::thread> threads;
    for (std::size_t i = 0; i < seen.size(); ++i)
        threads.emplace_back([&seen, i] { seen[i] = NewKeywordTable::GetInstance(); });
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_TRUE(NewKeywordTable::IsCreated());
    EXPECT_EQ(std::set<const NewKeywordTable*>(seen.begin(), seen.end()).size(), 1u);
}

} // namespace
