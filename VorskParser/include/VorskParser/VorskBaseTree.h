#pragma once
// BaseTree and BaseTreeNode: the bases of counted trees whose nodes describe
// themselves in one line of text, with a dump of the whole tree as indented
// text:
//
//     (empty line)
//     Root
//     -----------
//     (empty line)
//     |
//     o-- A
//     |   |
//     |   o-- C
//     |
//     o-- B
//
// A derived node supplies its line through DumpNode; a derived tree keeps
// the root. Counts change atomically; child lists and the root are not
// locked, so a tree is changed by one thread at a time.

#include <VorskParser/VorskParserExport.h>

#include <VorskBase/VorskRefCount.h>
#include <VorskBase/VorskSmartPtr.h>

#include <cstdint>
#include <iosfwd>
#include <string>

namespace VorskParser {

class VORSKPARSER_EXPORT BaseTreeNode : public Vorsk::RefCounted {
public:
    using Children = Vorsk::RefCountVector<BaseTreeNode>;

    ~BaseTreeNode() override;

    // Appends the node's one-line text to `text`.
    virtual void DumpNode(std::u16string& text) const = 0;
    // Appends `child` to the children and returns it.
    virtual Vorsk::SmartPtr<BaseTreeNode> AddTreeNode(Vorsk::SmartPtr<BaseTreeNode> child);

    bool HasChild() const { return !m_Children.empty(); }
    std::uint32_t Size() const { return static_cast<std::uint32_t>(m_Children.size()); }
    Children::iterator Begin() { return m_Children.begin(); }
    Children::iterator End() { return m_Children.end(); }
    Children::const_iterator Begin() const { return m_Children.begin(); }
    Children::const_iterator End() const { return m_Children.end(); }

protected:
    BaseTreeNode();

private:
    Children m_Children;
};

class VORSKPARSER_EXPORT BaseTree : public Vorsk::RefCounted {
public:
    ~BaseTree() override;

    // Makes `node` the root, releasing the previous one, and returns it.
    Vorsk::SmartPtr<BaseTreeNode> CreateRootNode(const Vorsk::SmartPtr<BaseTreeNode>& node);
    // The root; null when there is none.
    Vorsk::SmartPtr<BaseTreeNode> Root() const { return m_Root; }

    // Writes the tree as text (see above); a tree without a root writes
    // "\n\nTREE IS EMPTY\n\n" and an end of line. Each text goes through
    // the stream's own insertion, so its field width and fill apply; each
    // end of line flushes the stream.
    void DumpTree(std::wostream& stream) const;

protected:
    BaseTree();

private:
    // Writes one run of siblings and their descendants, `depth` levels
    // below the root's children.
    void RecursiveDumpTree(BaseTreeNode::Children::const_iterator first,
                           BaseTreeNode::Children::const_iterator last, std::wostream& stream,
                           int& depth) const;

    Vorsk::SmartPtr<BaseTreeNode> m_Root;
};

} // namespace VorskParser
