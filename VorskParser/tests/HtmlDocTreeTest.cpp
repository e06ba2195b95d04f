#include <VorskParser/VorskHtmlDocTree.h>
#include <VorskParser/VorskParserInvalidEncodingException.h>

#include <VorskFile/VorskMemoryBuffer.h>

#include "VorskTestSupport.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

namespace {

using VorskParser::HtmlDocTree;
using KT = VorskParser::HtmlKeywordTable;
using Node = HtmlDocTree::HtmlTreeNode;
using NodeRef = HtmlDocTree::NodeRef;
using Vorsk::Testing::Utf8;

// Builds trees by hand, as the parser would.
class TreeBuilder {
public:
    explicit TreeBuilder(HtmlDocTree& tree) : m_Tree(tree) {}

    NodeRef Element(std::uint32_t id, const char* name)
    {
        NodeRef node(new Node);
        node->ID = id;
        node->TagName = m_Tree.GetStringStore().Add(name, true);
        node->Tree = &m_Tree;
        return node;
    }

    NodeRef Text(const std::string& text, std::uint32_t id = KT::KW_TEXT)
    {
        NodeRef node = Element(id, "tag-text-block");
        node->Text = m_Tree.GetStringStore().Add(text, false);
        node->TextSize = static_cast<std::uint32_t>(text.size());
        return node;
    }

    NodeRef Master()
    {
        NodeRef master = Element(KT::KW_NONE, "document-master-node");
        m_Tree.AddNode(master);
        return master;
    }

    static void Param(const NodeRef& node, const std::string& name, const std::string& value)
    {
        if (!node->Params)
            node->Params = Vorsk::RefCount<HtmlDocTree::ParamMap>(new HtmlDocTree::ParamMap);
        node->Params->emplace(name, value);
    }

private:
    HtmlDocTree& m_Tree;
};

TEST(HtmlDocTreeTest, SpaceTagsSeparateWords)
{
    HtmlDocTree tree(Vorsk::CHARSET_CP1252);
    TreeBuilder b(tree);
    const NodeRef master = b.Master();
    master->Children.push_back(b.Element(KT::KW_P, "p"));
    master->Children.push_back(b.Text("a"));
    master->Children.push_back(b.Element(KT::KW_BR, "br"));
    master->Children.push_back(b.Text("b"));
    const NodeRef cell = b.Element(KT::KW_TD, "td");
    cell->Children.push_back(b.Text("x&amp;"));
    master->Children.push_back(cell);

    std::u16string text;
    tree.GetText(text);
    EXPECT_EQ(text, u" a bx& ");

    VorskFile::MemoryBuffer buffer(1024);
    tree.GetText(buffer);
    std::u16string fromBuffer;
    buffer.Copy(fromBuffer, buffer.Size());
    EXPECT_EQ(fromBuffer, text);
}

TEST(HtmlDocTreeTest, RawTextStopsAtTheLimit)
{
    HtmlDocTree tree(Vorsk::CHARSET_CP1252);
    TreeBuilder b(tree);
    const NodeRef master = b.Master();
    master->Children.push_back(b.Text("ab"));
    master->Children.push_back(b.Text("cd"));

    VorskFile::MemoryBuffer raw(1024);
    tree.GetRawText(raw, 3);
    std::string bytes;
    raw.Copy(bytes, raw.Size());
    EXPECT_EQ(bytes, "abc");

    VorskFile::MemoryBuffer unlimited(1024);
    tree.GetRawText(unlimited, 0xFFFFFFFF);
    EXPECT_EQ(unlimited.Size(), 4u);
}

TEST(HtmlDocTreeTest, MaskedTextIsOnlyTheTitle)
{
    HtmlDocTree tree(Vorsk::CHARSET_CP1252);
    TreeBuilder b(tree);
    const NodeRef master = b.Master();
    master->Children.push_back(b.Element(KT::KW_P, "p"));
    const NodeRef title = b.Element(KT::KW_TITLE | KT::ATT_TITLE, "title");
    title->Children.push_back(b.Text("The title"));
    master->Children.push_back(title);
    const NodeRef div = b.Element(KT::KW_DIV, "div");
    div->Children.push_back(b.Text("body"));
    master->Children.push_back(div);

    std::u16string text;
    tree.GetText(text, KT::ATT_TITLE);
    EXPECT_EQ(text, u"The title");
    std::u16string all;
    tree.GetText(all);
    EXPECT_EQ(all, u" The title body ");
}

TEST(HtmlDocTreeTest, UnsupportedCharsetFailsOnlyTheDecodingViews)
{
    HtmlDocTree empty;
    std::u16string text;
    EXPECT_THROW(empty.GetText(text, KT::ATT_TITLE), VorskParser::ParserInvalidEncodingException);
    EXPECT_THROW(empty.GetHiddenText(text, KT::HIDDEN_CAPTION), VorskParser::ParserInvalidEncodingException);
    empty.GetText(text); // nothing to decode

    HtmlDocTree tree;
    TreeBuilder b(tree);
    b.Master()->Children.push_back(b.Text("x"));
    EXPECT_THROW(tree.GetText(text), VorskParser::ParserInvalidEncodingException);
    VorskFile::MemoryBuffer raw(1024);
    tree.GetRawText(raw, 100);
    EXPECT_EQ(raw.Size(), 1u);
    std::string rawText;
    (*tree.Begin())->Children[0]->GetRawText(rawText);
    EXPECT_EQ(rawText, "x");
}

TEST(HtmlDocTreeTest, HiddenTextJoinsTheCaptions)
{
    HtmlDocTree tree(Vorsk::CHARSET_CP1252);
    TreeBuilder b(tree);
    const NodeRef master = b.Master();
    std::u16string text = u"kept";
    tree.GetHiddenText(text, KT::HIDDEN_CAPTION);
    EXPECT_EQ(text, u"kept");

    const NodeRef image = b.Element(KT::KW_IMG | KT::ATT_BIG, "img");
    image->Children.push_back(b.Text("one", KT::KW_HIDDEN_TEXT | KT::HIDDEN_CAPTION));
    master->Children.push_back(image);
    master->Children.push_back(b.Text("k", KT::KW_HIDDEN_TEXT | KT::HIDDEN_KEYWORDS));
    master->Children.push_back(b.Text("tw&ocirc;", KT::KW_HIDDEN_TEXT | KT::HIDDEN_CAPTION));
    text.clear();
    tree.GetHiddenText(text, KT::HIDDEN_CAPTION);
    EXPECT_EQ(text, u"one tw\u00F4 ");
}

TEST(HtmlDocTreeTest, LinksCarryTheirCaptions)
{
    HtmlDocTree tree(Vorsk::CHARSET_CP1252);
    TreeBuilder b(tree);
    const NodeRef master = b.Master();

    const NodeRef anchor = b.Element(KT::KW_A | KT::ATT_UNDERLINE | KT::ATT_LINK, "a");
    TreeBuilder::Param(anchor, "href", "a.htm");
    TreeBuilder::Param(anchor, "alt", "pic");
    anchor->Children.push_back(b.Text("Home"));
    master->Children.push_back(anchor);

    // A form holding an anchor: the anchor comes first; its text is its own.
    const NodeRef form = b.Element(KT::KW_FORM | KT::ATT_LINK, "form");
    TreeBuilder::Param(form, "action", "post.cgi?x=&alpha;");
    const NodeRef inner = b.Element(KT::KW_A | KT::ATT_LINK, "a");
    TreeBuilder::Param(inner, "href", "in&eacute;.htm");
    const NodeRef list = b.Element(KT::KW_LI, "li");
    list->Children.push_back(b.Text("one\ntwo"));
    inner->Children.push_back(list);
    form->Children.push_back(inner);
    master->Children.push_back(form);

    // An anchor without an address yields nothing, nor do its links.
    const NodeRef empty = b.Element(KT::KW_A | KT::ATT_LINK, "a");
    TreeBuilder::Param(empty, "href", "");
    const NodeRef hidden = b.Element(KT::KW_A | KT::ATT_LINK, "a");
    TreeBuilder::Param(hidden, "href", "hidden.htm");
    empty->Children.push_back(hidden);
    master->Children.push_back(empty);

    HtmlDocTree::LinkCaptionList links;
    tree.GetLinks(links);
    ASSERT_EQ(links.size(), 3u);
    EXPECT_EQ(links[0].Link, u"a.htm");
    EXPECT_EQ(links[0].Caption, u"picHome");
    EXPECT_EQ(links[1].Link, u"in\u00E9.htm");
    EXPECT_EQ(links[1].Caption, u"\n\tone two");
    EXPECT_EQ(links[2].Link, u"post.cgi?x=&alpha;");
    EXPECT_EQ(links[2].Caption, u"");

    std::wostringstream dump;
    tree.DumpLink(dump);
    EXPECT_EQ(dump.str(), L"a.htm\nin\u00E9.htm\npost.cgi?x=&alpha;\n");
}

TEST(HtmlDocTreeTest, LinkElementsTakeCaptionParameters)
{
    HtmlDocTree tree(Vorsk::CHARSET_CP1252);
    TreeBuilder b(tree);
    const NodeRef anchor = b.Element(KT::KW_LINK | KT::ATT_LINK, "link");
    TreeBuilder::Param(anchor, "href", "style.css");
    TreeBuilder::Param(anchor, "title", " Main  style ");
    b.Master()->Children.push_back(anchor);
    HtmlDocTree::LinkCaptionList links;
    tree.GetLinks(links);
    ASSERT_EQ(links.size(), 1u);
    EXPECT_EQ(links[0].Caption, u"Main style");
}

TEST(HtmlDocTreeTest, NodeParametersAndCopies)
{
    HtmlDocTree tree(Vorsk::CHARSET_CP1252);
    TreeBuilder b(tree);
    const NodeRef node = b.Element(KT::KW_TD, "td");
    TreeBuilder::Param(node, "colspan", "2");
    TreeBuilder::Param(node, "title", "");
    TreeBuilder::Param(node, "alt", "&eacute;");
    EXPECT_TRUE(node->IsParam("colspan"));
    EXPECT_FALSE(node->IsParam("title"));
    EXPECT_FALSE(node->IsParam("COLSPAN"));
    std::string raw = "old";
    node->GetParam("title", raw);
    EXPECT_EQ(raw, "");
    node->GetParam("alt", raw);
    EXPECT_EQ(raw, "&eacute;");
    std::u16string decoded;
    node->GetParam("alt", decoded);
    EXPECT_EQ(decoded, u"\u00E9");
    node->GetParam("none", decoded);
    EXPECT_EQ(decoded, u"");
    // A node that is no text empties the target.
    std::u16string text = u"old";
    b.Element(KT::KW_P, "p")->GetText(text);
    EXPECT_EQ(text, u"");

    Node copy(*node);
    copy.Children.push_back(b.Text("x"));
    EXPECT_FALSE(node->HasChild());
    EXPECT_TRUE(copy.HasChild());
    copy.Params->emplace("rowspan", "3");
    EXPECT_TRUE(node->IsParam("rowspan"));
    EXPECT_EQ(copy.Params.NbRef(), 2);
    EXPECT_TRUE(node->IsMatch(KT::KW_TD));
    EXPECT_FALSE(node->IsMatch(KT::ATT_LINK));
}

TEST(HtmlDocTreeTest, ResetKeepsTheSummaryAndStrings)
{
    HtmlDocTree tree(Vorsk::CHARSET_CP1252);
    TreeBuilder b(tree);
    b.Master();
    tree.Reset();
    EXPECT_EQ(tree.Begin(), tree.End());
    EXPECT_EQ(tree.GetCharset(), Vorsk::CHARSET_UNSUPPORTED);
    EXPECT_EQ(tree.GetNodeNumber(), 0u);
    std::u16string value = u"x";
    tree.GetMetaInfo(value, "author");
    EXPECT_EQ(value, u"");
}

TEST(HtmlDocTreeTest, DumpShowsTheOutline)
{
    HtmlDocTree tree(Vorsk::CHARSET_CP1252);
    TreeBuilder b(tree);
    const NodeRef master = b.Master();
    const NodeRef anchor = b.Element(KT::KW_A, "a");
    TreeBuilder::Param(anchor, "href", "x.htm");
    anchor->Children.push_back(b.Text("go"));
    const NodeRef bold = b.Element(KT::KW_B, "b");
    bold->Children.push_back(b.Text("deep"));
    anchor->Children.push_back(bold);
    master->Children.push_back(anchor);
    master->Children.push_back(b.Text("end"));

    std::ostringstream dump;
    tree.DumpTree(dump);
    EXPECT_EQ(dump.str(), "\n\nTOP OF TREE\n-----------\n\n"
                          "|\no-- <document-master-node>\n"
                          "|   |\n|   o-- <a>\n|       PARAM:  href = \"x.htm\"\n|\n"
                          "|       |\n|       o-- tag-text-block\n|           \"go\"\n"
                          "|       |\n|       o-- <b>\n"
                          "|           |\n|           o-- tag-text-block\n|               \"deep\"\n"
                          "|   |\n|   o-- tag-text-block\n|       \"end\"\n");
}

} // namespace
