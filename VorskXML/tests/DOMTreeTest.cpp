// DOM trees: loading from a parse and from another DOM, failures, deep
// trees, and real documents compared with libxml2's reading of them.

#include "XMLTestSupport.h"

#include <VorskXML/VorskDOMTree.h>
#include <VorskXML/VorskXMLExceptions.h>
#include <VorskXML/VorskXMLMessageIds.h>
#include <VorskXML/VorskXMLParser.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>

namespace DOMTreeTests {

using namespace VorskXML;
using VorskXMLTesting::Buffer;
using Vorsk::Testing::Utf8;
using NodePtr = DOMTreeNode::NodePtr;

// An index past the end gives a null pointer, so a test can check for a missing child with IsNull
// before using it.
NodePtr Child(const NodePtr& node, std::size_t index)
{
    return index < node->NodeCount() ? node->NodeBegin()[index] : NodePtr();
}

std::string AttributeOf(const NodePtr& node, const std::u16string& name)
{
    std::u16string value = u"<none>";
    node->GetAttribute(name, value);
    return Utf8(value);
}

TEST(DOMTree, LoadsElementsAttributesAndText)
{
    DOMTree tree;
    // A tree has its "Root" node before any load; a parse hangs the document element below it and
    // keeps the name.
    EXPECT_EQ(Utf8(tree.Root()->Name()), "Root");
    auto buffer = Buffer("<a y=\"2\" x=\"1\"><b>t1</b>t2<b/></a>");
    tree.Load(Parser(), buffer);
    const NodePtr& root = tree.Root();
    EXPECT_EQ(Utf8(root->Name()), "Root");
    ASSERT_EQ(root->NodeCount(), 1U);
    const NodePtr a = Child(root, 0);
    EXPECT_EQ(Utf8(a->Name()), "a");
    // A node's text is only its own: "t1" belongs to the child b and does not show up in a.
    EXPECT_EQ(Utf8(a->Text()), "t2");
    ASSERT_EQ(a->Attributes().size(), 2U);
    // The attributes come in the order of their names, not of the document, where y is written
    // first.
    EXPECT_EQ(Utf8(a->Attributes().begin()->first), "x");
    EXPECT_EQ(Utf8(a->Attributes().begin()->second.Type()), "CDATA");
    EXPECT_EQ(AttributeOf(a, u"y"), "2");
    ASSERT_EQ(a->NodeCount(), 2U);
    EXPECT_EQ(Utf8(Child(a, 0)->Text()), "t1");
    EXPECT_TRUE(Child(a, 1)->Text().empty());
    // With two children named b the first one is found, and the next line shows that capitals
    // matter.
    EXPECT_EQ(a->GetSubNode(u"b").Get(), Child(a, 0).Get());
    EXPECT_TRUE(a->GetSubNode(u"B").IsNull());

    // Missing attributes leave the out string alone.
    std::u16string out = u"kept";
    EXPECT_FALSE(a->GetAttribute(u"z", out));
    EXPECT_EQ(Utf8(out), "kept");
    EXPECT_TRUE(a->AttributeExists(u"x"));
}

TEST(DOMTree, TextBetweenChildrenIsKept)
{
    DOMTree tree;
    auto buffer = Buffer("<c>\n  <d/>\n</c>");
    tree.Load(Parser(), buffer);
    // The three units before d and the line break after it are joined with nothing in between, and
    // white space is not trimmed.
    EXPECT_EQ(Utf8(Child(tree.Root(), 0)->Text()), "\n  \n");
}

// Attributes are keyed by their local name, so q:n and p:n compete for one entry. The order in the
// document decides, not that of the prefixes, and the two namespace declarations are not counted
// as attributes.
TEST(DOMTree, FirstAttributeOfALocalNameWins)
{
    DOMTree tree;
    auto buffer = Buffer("<a xmlns:p=\"urn:p\" xmlns:q=\"urn:q\" q:n=\"first\" p:n=\"second\"/>");
    tree.Load(Parser(), buffer);
    const NodePtr a = Child(tree.Root(), 0);
    ASSERT_EQ(a->Attributes().size(), 1U);
    EXPECT_EQ(AttributeOf(a, u"n"), "first");
    EXPECT_EQ(Utf8(a->Attributes().at(u"n").NamespaceURI()), "urn:q");
}

// Names lose their prefix and keep the namespace it stands for, while b gets its namespace from
// the default declaration.
TEST(DOMTree, NamespacesAndLocalNames)
{
    DOMTree tree;
    auto buffer = Buffer("<p:a xmlns:p=\"urn:p\"><b xmlns=\"urn:d\"/></p:a>");
    tree.Load(Parser(), buffer);
    const NodePtr a = Child(tree.Root(), 0);
    EXPECT_EQ(Utf8(a->Name()), "a");
    EXPECT_EQ(Utf8(a->NamespaceURI()), "urn:p");
    EXPECT_EQ(Utf8(Child(a, 0)->NamespaceURI()), "urn:d");
    EXPECT_TRUE(a->Attributes().empty());
}

TEST(DOMTree, FailedParseRaisesMessageFour)
{
    DOMTree tree;
    auto buffer = Buffer("<a><b x=\"1\">text</b><c>\r\n</d></a>");
    try {
        tree.Load(Parser(), buffer);
        FAIL() << "no exception";
    } catch (const XMLParsingException&) {
        // Handlers are tried in order, so this one has to stand ahead of the one for XMLException
        // to tell the reader's own exception from the one Load should raise.
        FAIL() << "the reader's exception escaped";
    } catch (const XMLException& error) {
        // Stops the test here on a null pointer, which the checks below would dereference.
        ASSERT_NE(error.GetMessageInfo().Get(), nullptr);
        EXPECT_EQ(error.GetMessageInfo()->GetMessageId(), XMLMessages::PARSING_ERROR);
        EXPECT_STREQ(error.GetMessageInfo()->GetContextFile(), "VorskXMLDOMTree");
        EXPECT_EQ(error.GetMessageInfo()->GetContextLine(), 58);
        EXPECT_EQ(Utf8(error.What()), "There is an XML parsing error: \"mismatched tag\", line 2, column 3");
    }
    // What was started before the error stays.
    const NodePtr a = Child(tree.Root(), 0);
    // The lines below go through this node, so the test must end here if the failed load left
    // nothing.
    ASSERT_FALSE(a.IsNull());
    EXPECT_EQ(Utf8(Child(a, 0)->Text()), "text");
    EXPECT_EQ(AttributeOf(Child(a, 0), u"x"), "1");
    EXPECT_EQ(Utf8(Child(a, 1)->Name()), "c");

    // A second load replaces the content.
    auto good = Buffer("<z/>");
    tree.Load(Parser(), good);
    // A count of 1 shows that the half-built a of the failed load is gone.
    ASSERT_EQ(tree.Root()->NodeCount(), 1U);
    EXPECT_EQ(Utf8(Child(tree.Root(), 0)->Name()), "z");
}

TEST(DOMTree, SaveWritesNothing)
{
    DOMTree tree;
    auto buffer = Buffer("<a/>");
    tree.Load(Parser(), buffer);
    // The buffer starts with some bytes so that the check notices both an addition and a
    // truncation.
    Vorsk::ByteStreamBuf out("before");
    tree.Save(out);
    EXPECT_EQ(out.Bytes(), "before");
}

TEST(DOMTree, DeepTreesNeedNoRecursion)
{
    // Deep enough that a parse, or a release of the nodes, with one stack frame or more per level
    // would be likely to run out of stack.
    constexpr int depth = 300000;
    std::string document;
    // Each level takes seven characters, three to open and four to close, so eight per level leave
    // ample room for "deep" as well.
    document.reserve(depth * 8);
    for (int i = 0; i < depth; ++i)
        document += "<e>";
    document += "deep";
    for (int i = 0; i < depth; ++i)
        document += "</e>";
    // Kept on the heap so that the tree can be destroyed in the middle of the test.
    auto tree = std::make_unique<DOMTree>();
    auto buffer = Buffer(document);
    tree->Load(Parser(), buffer);
    NodePtr node = tree->Root();
    int levels = 0;
    // The innermost e has no children and ends the walk. Starting from the root node, which is not
    // an element of the document, makes the number of steps equal to the depth.
    while (node->NodeCount() == 1) {
        node = Child(node, 0);
        ++levels;
    }
    EXPECT_EQ(levels, depth);
    EXPECT_EQ(Utf8(node->Text()), "deep");
    // A node held outside outlives the tree; the rest is freed.
    NodePtr middle = Child(Child(tree->Root(), 0), 0);
    tree.reset();
    // The one reference left is the test's own, so the freed parent no longer holds this node.
    EXPECT_EQ(middle->NbRef(), 1);
    // What lies below the held node stays with it.
    EXPECT_EQ(middle->NodeCount(), 1U);
}

// ---- Loading from another DOM ----------------------------------------------------

class FakeNode : public XMLDOMNode {
public:
    // With isString false the node has a value but GetNodeValue fails, which imitates an attribute
    // whose value is no string.
    FakeNode(std::u16string name, std::int32_t type, std::u16string value = std::u16string(), bool isString = true)
        : m_Name(std::move(name)), m_Type(type), m_Value(std::move(value)), m_IsString(isString)
    {
    }

    bool GetNodeName(std::u16string& name) const override
    {
        if (nameFails)
            return false;
        name = m_Name;
        return true;
    }
    bool GetNodeType(std::int32_t& type) const override
    {
        type = m_Type;
        return true;
    }
    bool GetNodeValue(std::u16string& value) const override
    {
        if (!m_IsString)
            return false;
        value = m_Value;
        return true;
    }
    std::int32_t GetAttributeCount() const override { return static_cast<std::int32_t>(attributes.size()); }
    // at() throws on an index out of range, so a loader that runs past the count fails loudly.
    Vorsk::SmartPtr<XMLDOMNode> GetAttribute(std::int32_t index) const override { return attributes.at(index); }
    Vorsk::SmartPtr<XMLDOMNode> GetFirstChild() const override
    {
        // Both arms are spelled out as the same pointer type, since the children are held as
        // pointers to FakeNode.
        return children.empty() ? Vorsk::SmartPtr<XMLDOMNode>() : Vorsk::SmartPtr<XMLDOMNode>(children.front());
    }
    Vorsk::SmartPtr<XMLDOMNode> GetNextSibling() const override { return next; }

    // Appends a child and links it behind its last sibling.
    FakeNode& Add(FakeNode* child)
    {
        Vorsk::SmartPtr<FakeNode> held(child);
        // The link has to be set before the push: afterwards back() would be the new child, which
        // would then point to itself.
        if (!children.empty())
            children.back()->next = held;
        children.push_back(held);
        // The list owns the child, so the reference stays good for as long as the parent lives.
        return *child;
    }

    // Public, so that a test can make GetNodeName fail on a node already linked into a tree.
    bool nameFails = false;
    std::vector<Vorsk::SmartPtr<FakeNode>> attributes;
    std::vector<Vorsk::SmartPtr<FakeNode>> children;
    // Siblings are linked forwards only and hold no pointer to the parent, so no ring of
    // references keeps them alive.
    Vorsk::SmartPtr<XMLDOMNode> next;

private:
    std::u16string m_Name;
    std::int32_t m_Type;
    std::u16string m_Value;
    bool m_IsString;
};

TEST(DOMTree, LoadsFromAnotherDOM)
{
    Vorsk::SmartPtr<FakeNode> root(new FakeNode(u"config", XMLDOMNode::NODE_ELEMENT));
    root->attributes.emplace_back(new FakeNode(u"name", XMLDOMNode::NODE_ATTRIBUTE, u"main"));
    // This attribute and the next, whose value is no string, are both expected to be dropped,
    // which leaves only name in the count below.
    root->attributes.emplace_back(new FakeNode(u"empty", XMLDOMNode::NODE_ATTRIBUTE, u""));
    root->attributes.emplace_back(new FakeNode(u"number", XMLDOMNode::NODE_ATTRIBUTE, u"7", false));
    root->Add(new FakeNode(u"#text", XMLDOMNode::NODE_TEXT, u"one "));
    FakeNode& section = root->Add(new FakeNode(u"section", XMLDOMNode::NODE_ELEMENT));
    section.Add(new FakeNode(u"#text", XMLDOMNode::NODE_TEXT, u"inner"));
    section.Add(new FakeNode(u"leaf", XMLDOMNode::NODE_ELEMENT));
    root->Add(new FakeNode(u"#comment", 8, u"dropped"));
    root->Add(new FakeNode(u"#text", XMLDOMNode::NODE_TEXT, u"two"));
    // An element whose name cannot be read is skipped, and the one added after it shows that
    // loading still goes on.
    FakeNode& unnamed = root->Add(new FakeNode(u"lost", XMLDOMNode::NODE_ELEMENT));
    unnamed.nameFails = true;
    root->Add(new FakeNode(u"last", XMLDOMNode::NODE_ELEMENT));

    DOMTree tree;
    ASSERT_TRUE(tree.Load(*root));
    const NodePtr& loaded = tree.Root();
    // Here the root node takes over the source element itself, with no "Root" node above it as
    // after a parse.
    EXPECT_EQ(Utf8(loaded->Name()), "config");
    // "one " and "two" are joined as they are across the section and the comment between them; the
    // space is the one in the first text.
    EXPECT_EQ(Utf8(loaded->Text()), "one two");
    ASSERT_EQ(loaded->Attributes().size(), 1U);
    EXPECT_EQ(AttributeOf(loaded, u"name"), "main");
    // A source DOM gives no attribute type, whereas a parse reports "CDATA".
    EXPECT_TRUE(loaded->Attributes().at(u"name").Type().empty());
    // Of the three child elements, section and last remain and the one without a readable name is
    // gone.
    ASSERT_EQ(loaded->NodeCount(), 2U);
    EXPECT_EQ(Utf8(Child(loaded, 0)->Name()), "section");
    EXPECT_EQ(Utf8(Child(loaded, 0)->Text()), "inner");
    EXPECT_EQ(Utf8(Child(Child(loaded, 0), 0)->Name()), "leaf");
    EXPECT_EQ(Utf8(Child(loaded, 1)->Name()), "last");

    // A comment node is refused and the old root kept.
    const FakeNode comment(u"#comment", 8, u"c");
    EXPECT_FALSE(tree.Load(comment));
    EXPECT_EQ(tree.Root().Get(), loaded.Get());
    FakeNode nameless(u"x", XMLDOMNode::NODE_ELEMENT);
    nameless.nameFails = true;
    // Loading into the node itself empties it even when it fails, so its earlier name and children
    // are gone afterwards.
    EXPECT_FALSE(tree.Root()->Load(nameless));
    EXPECT_TRUE(tree.Root()->Name().empty());
    EXPECT_EQ(tree.Root()->NodeCount(), 0U);
}

// ---- Real documents against libxml2 ------------------------------------------------

// The document as xmllint writes it back after reading it (entities and
// CDATA sections replaced by text); nothing when xmllint refuses it.
std::optional<std::string> ThroughXmllint(const std::string& path)
{
    const std::string command = "xmllint --noent --nocdata --encode UTF-8 '" + path + "' 2>/dev/null";
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr)
        return std::nullopt;
    std::string output;
    char block[65536];
    std::size_t got;
    // Reads until the pipe is dry; closing it earlier could cut xmllint off while it is still
    // writing and turn its exit status into a failure.
    while ((got = std::fread(block, 1, sizeof block, pipe)) > 0)
        output.append(block, got);
    // A status other than zero means that xmllint refused the document, and whatever it had
    // written by then is dropped.
    if (::pclose(pipe) != 0)
        return std::nullopt;
    return output;
}

// The shell answers zero only if the program was found and ran well.
bool HaveXmllint() { return std::system("xmllint --version >/dev/null 2>&1") == 0; }

// The first difference between two trees, or an empty text.
std::string Difference(const NodePtr& left, const NodePtr& right)
{
    // An explicit stack instead of recursion, so that the depth of a document does not matter.
    std::vector<std::pair<NodePtr, NodePtr>> pending{{left, right}};
    while (!pending.empty()) {
        // The pair is copied out, since a reference into the vector would dangle after the pop.
        const auto [a, b] = pending.back();
        pending.pop_back();
        const std::string where = Utf8(a->Name());
        if (a->Name() != b->Name() || a->NamespaceURI() != b->NamespaceURI())
            return "names " + where + " / " + Utf8(b->Name());
        if (a->Text() != b->Text())
            return "text of " + where + ": " + Utf8(a->Text()) + " / " + Utf8(b->Text());
        // Has to come before the loop, which watches only the end of the left side while both
        // iterators advance together.
        if (a->Attributes().size() != b->Attributes().size())
            return "attribute count of " + where;
        for (auto i = a->Attributes().begin(), j = b->Attributes().begin(); i != a->Attributes().end(); ++i, ++j) {
            if (i->first != j->first || i->second.Value() != j->second.Value() ||
                i->second.NamespaceURI() != j->second.NamespaceURI())
                return "attribute " + Utf8(i->first) + " of " + where;
        }
        // Equal counts make it possible to use one index for both child lists below.
        if (a->NodeCount() != b->NodeCount())
            return "child count of " + where;
        // The last pair pushed is taken first, so with several differences the one reported need
        // not be the first in the document.
        for (std::size_t k = 0; k < a->NodeCount(); ++k)
            pending.emplace_back(a->NodeBegin()[k], b->NodeBegin()[k]);
    }
    return std::string();
}

// The given node is counted too, so a document of one lone element gives 2 when counted from the
// tree's root.
std::size_t CountNodes(const NodePtr& root)
{
    std::size_t count = 0;
    std::vector<NodePtr> pending{root};
    while (!pending.empty()) {
        const NodePtr node = pending.back();
        pending.pop_back();
        ++count;
        for (const NodePtr* child = node->NodeBegin(); child != node->NodeEnd(); ++child)
            pending.push_back(*child);
    }
    return count;
}

TEST(DOMTree, DebianDocumentsAgreeWithXmllint)
{
    if (!HaveXmllint())
        GTEST_SKIP() << "xmllint (libxml2-utils) is not installed";
    std::vector<std::string> files;
    for (const char* folder : {"/usr/share/xml/iso-codes", "/usr/share/mime/packages", "/usr/share/X11/xkb/rules"}) {
        // With an error code the iterator of a missing folder is simply empty instead of throwing,
        // so a machine with only some of the packages can still run the test.
        std::error_code error;
        for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
            if (entry.path().extension() == ".xml" && entry.is_regular_file())
                files.push_back(entry.path().string());
        }
    }
    if (files.empty())
        GTEST_SKIP() << "iso-codes, shared-mime-info and xkb-data are not installed";
    std::size_t compared = 0;
    for (const std::string& path : files) {
        const std::string bytes = Vorsk::Testing::ReadFile(path);
        if (bytes.empty())
            continue; // the empty document of iso-codes: see below
        // Xmllint's output is parsed again with the same reader, so a difference points at how
        // entities, CDATA sections or the encoding were read the first time.
        const std::optional<std::string> rewritten = ThroughXmllint(path);
        DOMTree ours;
        auto buffer = Buffer(bytes);
        if (!rewritten) {
            // A document libxml2 refuses (some hold a bare '&') is refused here too.
            EXPECT_THROW(ours.Load(Parser(), buffer), XMLException) << path;
            continue;
        }
        DOMTree theirs;
        try {
            // A failure in either load is reported with its path and the loop goes on, so one bad
            // file does not hide the others.
            ours.Load(Parser(), buffer);
            auto again = Buffer(*rewritten);
            theirs.Load(Parser(), again);
        } catch (const XMLException& error) {
            ADD_FAILURE() << path << ": " << Utf8(error.What());
            continue;
        }
        EXPECT_EQ(Difference(ours.Root(), theirs.Root()), "") << path;
        // More than the root node and a lone document element must be there, or two equally empty
        // trees would pass as a match.
        EXPECT_GT(CountNodes(ours.Root()), 2U) << path;
        ++compared;
    }
    // Guards against a run that passes because almost every file was skipped or refused.
    EXPECT_GE(compared, 10U);
}

TEST(DOMTree, EmptyDocumentRaisesMessageFour)
{
    const std::string path = "/usr/share/xml/iso-codes/iso_3166-3.xml";
    // This is the empty file that the comparison above passes over.
    if (!std::filesystem::exists(path))
        GTEST_SKIP() << "iso-codes is not installed";
    DOMTree tree;
    auto buffer = Buffer(Vorsk::Testing::ReadFile(path));
    try {
        tree.Load(Parser(), buffer);
        FAIL() << "no exception";
    } catch (const XMLException& error) {
        EXPECT_EQ(Utf8(error.What()), "There is an XML parsing error: \"no element found\", line 1, column 1");
    }
}

TEST(DOMTree, Utf16AndWindows1252Documents)
{
    DOMTree tree;
    // The text is written in UTF-8 and turned into UTF-16 by the helper. The bytes E2 82 AC are
    // the euro sign and C3 A9 is an e with an acute accent, the same bytes the checks expect back.
    auto utf16 = Buffer(VorskXMLTesting::Utf16LE(
        "<?xml version=\"1.0\" encoding=\"UTF-16\"?><a n=\"\xC3\xA9t\xC3\xA9\">\xE2\x82\xAC</a>", true));
    tree.Load(Parser(), utf16);
    EXPECT_EQ(Utf8(Child(tree.Root(), 0)->Text()), "\xE2\x82\xAC");
    EXPECT_EQ(AttributeOf(Child(tree.Root(), 0), u"n"), "\xC3\xA9t\xC3\xA9");

    // In Windows-1252, 93 and 94 are the curly quotes, 80 is the euro sign and E9 the accented e,
    // so each single byte has to come back as a sequence of two or three.
    auto cp1252 = Buffer("<?xml version=\"1.0\" encoding=\"windows-1252\"?><a n=\"\x93q\x94\">\x80 \xE9</a>");
    tree.Load(Parser(), cp1252);
    EXPECT_EQ(Utf8(Child(tree.Root(), 0)->Text()), "\xE2\x82\xAC \xC3\xA9");
    EXPECT_EQ(AttributeOf(Child(tree.Root(), 0), u"n"), "\xE2\x80\x9Cq\xE2\x80\x9D");

    // A Windows-1252 document that declares ISO-8859-1, read as what it is.
    auto mislabelled = Buffer("<?xml version=\"1.0\" encoding=\"iso-8859-1\"?><a>\x80</a>");
    // The encoding passed in wins over the declared one. Read as ISO-8859-1, the byte 80 would be
    // a control character and not the euro sign.
    tree.Load(Parser(), mislabelled, "windows-1252");
    EXPECT_EQ(Utf8(Child(tree.Root(), 0)->Text()), "\xE2\x82\xAC");
}

TEST(DOMTree, ExternalEntitiesAreNeverRead)
{
    Vorsk::Testing::ScratchDirectory folder;
    // The file really exists, so the empty brackets below show that the reference was passed over
    // and not that the file could not be found.
    folder.Create("outside.ent", "pulled in");
    DOMTree tree;
    auto buffer = Buffer("<!DOCTYPE r [<!ENTITY x SYSTEM '" + folder.File("outside.ent") + "'>]><r>[&x;]</r>");
    tree.Load(Parser(), buffer);
    // The reference leaves no text behind and does not make the load fail.
    EXPECT_EQ(Utf8(Child(tree.Root(), 0)->Text()), "[]");
}

} // namespace DOMTreeTests
