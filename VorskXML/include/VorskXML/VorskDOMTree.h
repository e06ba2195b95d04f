#pragma once
// Whole XML documents as small in-memory trees.
//
// A DOMTree holds one node per element: its namespace URI and name, its
// attributes, the character data standing directly in it (all pieces
// joined in document order) and its child elements. Comments, processing
// instructions and document-type information are not kept. The tree's root
// is a node named ROOT_NODE_NAME above the document: after a load the
// document element is the root's only child.
//
// Nodes are counted and hold their children; there are no parent links, so
// a caller holding a node keeps it alive after the tree is cleared. Trees
// of any depth are built, released and loaded without recursion. One
// thread loads a tree; readers may share it once it is loaded.

#include <VorskXML/VorskXMLExport.h>
#include <VorskXML/VorskSAXInterface.h>

#include <VorskBase/VorskBinaryStreamFwd.h>
#include <VorskBase/VorskRefCount.h>
#include <VorskBase/VorskSmartPtr.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace VorskXML {

class Parser;

// A node of a DOM built elsewhere, as DOMTreeNode::Load reads it. An
// operation that fails answers false (or a null node).
class VORSKXML_EXPORT XMLDOMNode : public Vorsk::RefCounted {
public:
    enum NodeType : std::int32_t { NODE_ELEMENT = 1, NODE_ATTRIBUTE = 2, NODE_TEXT = 3 };

    virtual bool GetNodeName(std::u16string& name) const = 0;
    virtual bool GetNodeType(std::int32_t& type) const = 0;
    // False when the value is not a string (or cannot be read).
    virtual bool GetNodeValue(std::u16string& value) const = 0;
    // The attribute map of an element: its size, and its nodes by index.
    virtual std::int32_t GetAttributeCount() const = 0;
    virtual Vorsk::SmartPtr<XMLDOMNode> GetAttribute(std::int32_t index) const = 0;
    virtual Vorsk::SmartPtr<XMLDOMNode> GetFirstChild() const = 0;
    virtual Vorsk::SmartPtr<XMLDOMNode> GetNextSibling() const = 0;
};

class VORSKXML_EXPORT DOMTreeNode : public Vorsk::RefCounted {
public:
    class Attribute {
    public:
        Attribute(const Attribute&) = default;
        Attribute& operator=(const Attribute&) = default;

        const std::u16string& NamespaceURI() const { return m_NamespaceURI; }
        // The attribute type the reader reported ("CDATA").
        const std::u16string& Type() const { return m_Type; }
        const std::u16string& Value() const { return m_Value; }

    private:
        friend class DOMTreeNode;
        Attribute(const std::u16string& namespaceURI, const std::u16string& type, const std::u16string& value)
            : m_NamespaceURI(namespaceURI), m_Type(type), m_Value(value)
        {
        }

        std::u16string m_NamespaceURI;
        std::u16string m_Type;
        std::u16string m_Value;
    };

    using NodePtr = Vorsk::SmartPtr<DOMTreeNode>;
    // Ordered by UTF-16 code units; the first value added for a name stays.
    using AttributeMap = std::map<std::u16string, Attribute>;

    // An immutable text that nodes share: every element of a document
    // usually repeats the same namespace URI.
    class SharedText : public Vorsk::RefCounted {
    public:
        explicit SharedText(const std::u16string& text) : m_Text(text) {}
        const std::u16string& Text() const { return m_Text; }

    private:
        const std::u16string m_Text;
    };
    using SharedTextPtr = Vorsk::SmartPtrToConst<SharedText>;

    DOMTreeNode() = default;
    DOMTreeNode(const std::u16string& namespaceURI, const std::u16string& name);
    // A node whose namespace URI is shared (null: none).
    DOMTreeNode(const SharedTextPtr& namespaceURI, const std::u16string& name)
        : m_NamespaceURI(namespaceURI), m_Name(name)
    {
    }
    ~DOMTreeNode() override;

    DOMTreeNode(const DOMTreeNode&) = delete;
    DOMTreeNode& operator=(const DOMTreeNode&) = delete;

    const std::u16string& NamespaceURI() const;
    // The element's local name (from a parse) or node name (from Load).
    const std::u16string& Name() const { return m_Name; }
    const std::u16string& Text() const { return m_Text; }
    const AttributeMap& Attributes() const { return m_Attributes; }

    // The children in document order.
    const NodePtr* NodeBegin() const { return m_Nodes.data(); }
    const NodePtr* NodeEnd() const { return m_Nodes.data() + m_Nodes.size(); }
    NodePtr* NodeBegin() { return m_Nodes.data(); }
    NodePtr* NodeEnd() { return m_Nodes.data() + m_Nodes.size(); }
    std::size_t NodeCount() const { return m_Nodes.size(); }

    void AddNode(const NodePtr& node) { m_Nodes.push_back(node); }
    // Does nothing when the name is present.
    void AddAttribute(const std::u16string& name, const std::u16string& namespaceURI, const std::u16string& type,
                      const std::u16string& value);
    bool AttributeExists(const std::u16string& name) const { return m_Attributes.count(name) != 0; }
    // Copies the value when the name is present; else false and `value`
    // unchanged.
    bool GetAttribute(const std::u16string& name, std::u16string& value) const;
    void AddText(const std::u16string& text) { m_Text += text; }
    // Removes the children and attributes; namespace, name and text stay.
    void Clear();

    // The first child whose name equals `name` exactly; null when none.
    NodePtr GetSubNode(const std::u16string& name) const;

    // Replaces this node's content with the tree below `node`: an element
    // keeps its name, its attributes with non-empty string values (no
    // namespace, no type), the joined values of its text children and, in
    // order, its element children; a text node keeps its value as text.
    // False (and this node emptied) when the name cannot be read or the node
    // is neither an element nor a text node; such children are left out.
    bool Load(const XMLDOMNode& node);

private:
    // Releases the children without recursing into their subtrees.
    void ReleaseNodes();

    SharedTextPtr m_NamespaceURI;
    std::u16string m_Name;
    Vorsk::RefCountVector<DOMTreeNode> m_Nodes;
    AttributeMap m_Attributes;
    std::u16string m_Text;
};

class VORSKXML_EXPORT DOMTree {
public:
    static const std::u16string ROOT_NODE_NAME; // "Root"

    // The SAX handler that builds the tree below a node during a parse.
    class Handler : public SAXInterface {
    public:
        explicit Handler(const DOMTreeNode::NodePtr& node);
        ~Handler() override;

        bool StartElement(const std::u16string& namespaceURI, const std::u16string& localName,
                          const std::u16string& qualifiedName, const Attributes& attributes) override;
        bool EndElement(const std::u16string& namespaceURI, const std::u16string& localName,
                        const std::u16string& qualifiedName) override;
        bool Characters(const std::u16string& text) override;

    private:
        std::vector<DOMTreeNode::NodePtr> m_Open;
        AttributeInfo m_Attribute;
        DOMTreeNode::SharedTextPtr m_NamespaceURI; // the last one met

    };

    DOMTree();
    ~DOMTree();

    DOMTree(const DOMTree&) = delete;
    DOMTree& operator=(const DOMTree&) = delete;

    const DOMTreeNode::NodePtr& Root() const { return m_Root; }
    void Clear() { m_Root->Clear(); }

    // Parses the document in `buffer` into the root, replacing its children
    // and attributes. External entities are never read. A failed parse
    // raises XMLException with message PARSING_ERROR (the first fatal
    // error's text without CR-LF pairs, its line and column; when the reader
    // stopped without one, an empty text and where it stopped) and leaves
    // the elements started before the failure in the tree. Other
    // exceptions pass unchanged. `encoding` overrides the document's
    // declared charset when not empty.
    void Load(const Parser& parser, Vorsk::BinaryStreamBuf& buffer, const std::string& encoding = std::string());
    // Builds a new root from `node` and puts it in place; false (the old
    // root kept) when DOMTreeNode::Load fails.
    bool Load(const XMLDOMNode& node);
    // Writes nothing: trees are read, never written back.
    void Save(Vorsk::BinaryStreamBuf& buffer) const;

private:
    DOMTreeNode::NodePtr m_Root;
};

} // namespace VorskXML
