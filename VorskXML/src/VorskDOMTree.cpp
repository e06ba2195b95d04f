/*
 * Builds a tree of named nodes with attributes and text from one of two sources. A parser reports
 * events to a handler, which keeps the chain of open elements and adds each new one under the
 * last; or a platform node is walked through its first-child and next-sibling links. Nodes are
 * counted and may have other holders, so taking a tree apart checks the count before it touches a
 * node's children. Reading and releasing use explicit stacks, so a deep document does not use up
 * the call stack.
 */
#include <VorskXML/VorskDOMTree.h>

#include <VorskXML/VorskXMLExceptions.h>
#include <VorskXML/VorskXMLMessageIds.h>
#include <VorskXML/VorskXMLParser.h>

#include <utility>

namespace VorskXML {

namespace DOMTreeDetail {

// A loaded child goes into its parent: a text node's text joins the
// parent's text, any other node becomes the parent's last child.
void Attach(DOMTreeNode& parent, const DOMTreeNode::NodePtr& child)
{
    // The place of a text among its siblings is not kept: text x, element b, text y give the
    // parent the text xy and the one child b.
    if (child->Name() == u"#text")
        parent.AddText(child->Text());
    else
        parent.AddNode(child);
}

// Drops CR LF pairs and puts nothing in their place, so a, CR, LF, b becomes ab. A lone CR or a
// lone LF stays.
std::u16string WithoutLineBreaks(const std::u16string& text)
{
    std::u16string result;
    result.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n') {
            ++i;
            continue;
        }
        result += text[i];
    }
    return result;
}

} // namespace DOMTreeDetail

// ---- DOMTreeNode ----------------------------------------------------------------------

DOMTreeNode::DOMTreeNode(const std::u16string& namespaceURI, const std::u16string& name)
    : m_NamespaceURI(namespaceURI.empty() ? nullptr : new SharedText(namespaceURI)), m_Name(name)
{
}

DOMTreeNode::~DOMTreeNode() { ReleaseNodes(); }

const std::u16string& DOMTreeNode::NamespaceURI() const
{
    static const std::u16string none;
    return m_NamespaceURI ? m_NamespaceURI->Text() : none;
}

void DOMTreeNode::ReleaseNodes()
{
    if (m_Nodes.empty())
        return;
    // A node whose last holder is this walk gives its children to the walk
    // before it goes, so no destructor ever runs over a whole subtree.
    std::vector<NodePtr> pending(std::make_move_iterator(m_Nodes.begin()), std::make_move_iterator(m_Nodes.end()));
    m_Nodes.clear();
    while (!pending.empty()) {
        NodePtr node = std::move(pending.back());
        pending.pop_back();
        // A count of 1 means this walk is the last holder. A node held elsewhere too keeps its
        // children, as its other holder may still read them.
        if (node->NbRef() == 1) {
            for (NodePtr& child : node->m_Nodes)
                pending.push_back(std::move(child));
            node->m_Nodes.clear();
        }
    }
}

void DOMTreeNode::AddAttribute(const std::u16string& name, const std::u16string& namespaceURI,
                               const std::u16string& type, const std::u16string& value)
{
    // The first value given for a name stays and a later one is ignored. The namespace is not part
    // of the key, so attributes that differ in namespace alone count as one.
    m_Attributes.try_emplace(name, Attribute(namespaceURI, type, value));
}

// Leaves `value` untouched when the attribute is missing, so a caller can preset a default.
bool DOMTreeNode::GetAttribute(const std::u16string& name, std::u16string& value) const
{
    const auto found = m_Attributes.find(name);
    if (found == m_Attributes.end())
        return false;
    value = found->second.Value();
    return true;
}

void DOMTreeNode::Clear()
{
    // Name, namespace and text stay; Load on a platform node resets those three itself.
    ReleaseNodes();
    m_Attributes.clear();
}

DOMTreeNode::NodePtr DOMTreeNode::GetSubNode(const std::u16string& name) const
{
    for (const NodePtr& node : m_Nodes) {
        if (node->m_Name == name)
            return node;
    }
    return NodePtr();
}

namespace DOMTreeDetail {

// Reads what a platform node tells of itself into an empty node: its name,
// and an element's attributes or a text node's value. False when the name
// cannot be read or the node is of another type.
bool ReadNode(DOMTreeNode& target, std::u16string& name, const XMLDOMNode& source, bool& element)
{
    element = false;
    std::int32_t type = 0;
    if (!source.GetNodeName(name) || name.empty() || !source.GetNodeType(type))
        return false;
    if (type == XMLDOMNode::NODE_ELEMENT) {
        const std::int32_t count = source.GetAttributeCount();
        for (std::int32_t i = 0; i < count; ++i) {
            const Vorsk::SmartPtr<XMLDOMNode> attribute = source.GetAttribute(i);
            std::u16string attributeName;
            std::u16string value;
            // An attribute that cannot be read or has an empty value is left out, so GetAttribute
            // answers false for it.
            if (attribute && attribute->GetNodeName(attributeName) && attribute->GetNodeValue(value) &&
                !value.empty())
                target.AddAttribute(attributeName, std::u16string(), std::u16string(), value);
        }
        element = true;
        return true;
    }
    if (type == XMLDOMNode::NODE_TEXT) {
        std::u16string value;
        if (source.GetNodeValue(value) && !value.empty())
            target.AddText(value);
        return true;
    }
    return false;
}

} // namespace DOMTreeDetail

bool DOMTreeNode::Load(const XMLDOMNode& node)
{
    Clear();
    m_NamespaceURI.Reset();
    m_Name.clear();
    m_Text.clear();
    bool element = false;
    if (!DOMTreeDetail::ReadNode(*this, m_Name, node, element))
        return false;
    if (!element)
        return true;

    // Depth first with an explicit stack: a node joins its parent once its
    // own children are read, so the children keep their document order.
    struct Frame {
        DOMTreeNode* target;
        Vorsk::SmartPtr<XMLDOMNode> next; // the next child to read
        NodePtr owned;                    // null for this node itself
    };
    std::vector<Frame> stack;
    stack.push_back({this, node.GetFirstChild(), NodePtr()});
    while (!stack.empty()) {
        if (!stack.back().next) {
            // Taken out of the frame before the pop destroys it. The bottom frame owns nothing,
            // and after its pop there is no parent frame to attach to.
            const NodePtr done = std::move(stack.back().owned);
            stack.pop_back();
            if (done)
                DOMTreeDetail::Attach(*stack.back().target, done);
            continue;
        }
        const Vorsk::SmartPtr<XMLDOMNode> source = stack.back().next;
        // The frame moves on before anything else happens: the skips below must not meet the same
        // node again, and the push makes another frame the last one.
        stack.back().next = source->GetNextSibling();
        NodePtr loaded(new DOMTreeNode);
        bool childElement = false;
        if (!DOMTreeDetail::ReadNode(*loaded, loaded->m_Name, *source, childElement))
            continue;
        if (!childElement) {
            DOMTreeDetail::Attach(*stack.back().target, loaded);
            continue;
        }
        // The plain pointer is read before the move empties `loaded`; the frame's `owned` keeps
        // the node alive until it is attached.
        DOMTreeNode* target = loaded.Get();
        stack.push_back({target, source->GetFirstChild(), std::move(loaded)});
    }
    return true;
}

// ---- DOMTree ------------------------------------------------------------------------

const std::u16string DOMTree::ROOT_NODE_NAME = u"Root";

DOMTree::Handler::Handler(const DOMTreeNode::NodePtr& node) : m_Open{node} {}

DOMTree::Handler::~Handler() = default;

bool DOMTree::Handler::StartElement(const std::u16string& namespaceURI, const std::u16string& localName,
                                    const std::u16string& /*qualifiedName*/, const Attributes& attributes)
{
    // The text object is reused while the namespace stays the same: ten elements in a row with one
    // namespace share one object.
    if (namespaceURI.empty())
        m_NamespaceURI.Reset();
    else if (!m_NamespaceURI || m_NamespaceURI->Text() != namespaceURI)
        m_NamespaceURI = new DOMTreeNode::SharedText(namespaceURI);
    DOMTreeNode::NodePtr node(new DOMTreeNode(m_NamespaceURI, localName));
    // The new element joins its parent before it becomes the innermost open one; the reverse order
    // would add it to itself.
    m_Open.back()->AddNode(node);
    m_Open.push_back(node);
    const std::int32_t count = attributes.Length();
    for (std::int32_t i = 0; i < count; ++i) {
        attributes.Item(i, m_Attribute);
        node->AddAttribute(m_Attribute.LocalName, m_Attribute.NamespaceURI, m_Attribute.Type, m_Attribute.Value);
    }
    return true;
}

bool DOMTree::Handler::EndElement(const std::u16string&, const std::u16string&, const std::u16string&)
{
    // The entry for the root node stays, as later events still use `back()`.
    if (m_Open.size() > 1)
        m_Open.pop_back();
    return true;
}

bool DOMTree::Handler::Characters(const std::u16string& text)
{
    m_Open.back()->AddText(text);
    return true;
}

DOMTree::DOMTree() : m_Root(new DOMTreeNode(std::u16string(), ROOT_NODE_NAME)) {}

DOMTree::~DOMTree() = default;

void DOMTree::Load(const Parser& parser, Vorsk::BinaryStreamBuf& buffer, const std::string& encoding)
{
    // Emptied in place and filled as events arrive, so a parse that fails leaves the elements read
    // up to that point.
    m_Root->Clear();
    Handler handler(m_Root);
    // Trees hold configuration and word files: they never pull in others.
    const bool externalEntities = false;
    try {
        parser.Parse(buffer, handler, std::u16string(), externalEntities, encoding);
    } catch (const XMLParsingException& failure) {
        std::u16string message;
        std::int32_t line = failure.Line();
        std::int32_t column = failure.Column();
        // The first fatal error gives the text and position. With none recorded, the message stays
        // empty and the position is the exception's own.
        if (!handler.FatalErrors().empty()) {
            const auto& first = handler.FatalErrors().front();
            message = DOMTreeDetail::WithoutLineBreaks(first->Message);
            line = first->LineNumber;
            column = first->ColumnNumber;
        }
        throw XMLException(Vorsk::MakeMessage(XMLMessages::MODULE, XMLMessages::PARSING_ERROR, "VorskXMLDOMTree", 58,
                                              message, line, column));
    }
}

bool DOMTree::Load(const XMLDOMNode& node)
{
    // Read into a new node that replaces the root on success, so a failed load keeps the former
    // tree. The loaded node becomes the root under its own name, whereas a parsed document's
    // element hangs below the existing root node.
    DOMTreeNode::NodePtr root(new DOMTreeNode);
    if (!root->Load(node))
        return false;
    m_Root = root;
    return true;
}

void DOMTree::Save(Vorsk::BinaryStreamBuf&) const {}

} // namespace VorskXML
