/*
 * Checks the text outline of a generic tree and the reference counts of its nodes. Nodes are held
 * by smart pointers, so a parent, a tree root and a local variable each add one reference. The
 * outline is built from the name each node appends and from the node's level.
 */
#include <VorskParser/VorskBaseTree.h>

#include <gtest/gtest.h>

#include <sstream>
#include <string>

namespace {

using VorskParser::BaseTree;
using VorskParser::BaseTreeNode;

class NamedNode : public BaseTreeNode {
public:
    explicit NamedNode(std::u16string name) : m_Name(std::move(name)) {}
    void DumpNode(std::u16string& text) const override { text += m_Name; }

private:
    std::u16string m_Name;
};

class Tree : public BaseTree {};

Vorsk::SmartPtr<BaseTreeNode> MakeNode(const std::u16string& name)
{
    // The raw pointer converts to the returned smart pointer, which is then the node's sole owner.
    return new NamedNode(name);
}

std::wstring Dump(const BaseTree& tree)
{
    std::wostringstream stream;
    tree.DumpTree(stream);
    return stream.str();
}

TEST(BaseTreeTest, DumpsAnIndentedOutline)
{
    Vorsk::SmartPtr<Tree> tree = new Tree;
    EXPECT_EQ(Dump(*tree), L"\n\nTREE IS EMPTY\n\n\n");

    const auto root = tree->CreateRootNode(MakeNode(u"R"));
    EXPECT_EQ(Dump(*tree), L"\nR\n-----------\n\n");

    const auto a = root->AddTreeNode(MakeNode(u"A"));
    a->AddTreeNode(MakeNode(u"C"))->AddTreeNode(MakeNode(u"D"));
    root->AddTreeNode(MakeNode(u"B"))->AddTreeNode(MakeNode(u"E"));
    root->AddTreeNode(MakeNode(u"F\U0001F600"));
    // Each level below the root's children shifts the connector four columns right, so C is at
    // column 4 and D at column 8. The surrogate pair in the last UTF-16 name must come out as the
    // same character in the wide text.
    EXPECT_EQ(Dump(*tree), L"\nR\n-----------\n\n"
                           L"|\no-- A\n"
                           L"|   |\n|   o-- C\n"
                           L"|       |\n|       o-- D\n"
                           L"|\no-- B\n"
                           L"|   |\n|   o-- E\n"
                           L"|\no-- F\U0001F600\n");
}

TEST(BaseTreeTest, NodesAndRootsAreCounted)
{
    const auto child = MakeNode(u"child");
    Vorsk::SmartPtr<BaseTreeNode> parent = MakeNode(u"parent");
    EXPECT_EQ(child->NbRef(), 1);
    EXPECT_EQ(parent->AddTreeNode(child), child);
    EXPECT_EQ(child->NbRef(), 2);
    EXPECT_TRUE(parent->HasChild());
    EXPECT_EQ(parent->Size(), 1u);
    EXPECT_EQ(*parent->Begin(), child);
    EXPECT_EQ(parent->End() - parent->Begin(), 1);

    Vorsk::SmartPtr<Tree> tree = new Tree;
    EXPECT_TRUE(tree->Root().IsNull());
    tree->CreateRootNode(parent);
    // Setting the current root again must neither free it nor count it twice: the local variable
    // and the tree make 2.
    EXPECT_EQ(tree->CreateRootNode(tree->Root()), parent);
    EXPECT_EQ(parent->NbRef(), 2);
    tree->CreateRootNode(child);
    EXPECT_EQ(parent->NbRef(), 1);
    parent.Reset();
    // Resetting the last reference to the parent destroys it and releases its child, so the count
    // falls from 3 to 2.
    EXPECT_EQ(child->NbRef(), 2);
}

} // namespace
