#pragma once
// HtmlDocTree: one HTML page as the tolerant document parser
// (HtmlDocParser) read it: a tree of element nodes, text blocks and
// hidden-text nodes, with the page-level data the parser gathered (charset,
// meta charset, base and redirect addresses, title, subject, author,
// keywords and the meta name/content pairs).
//
// Node texts and parameter values stay bytes in the page's charset inside
// the tree, in its string store; every view that hands out UTF-16 decodes
// them with the SGML text decoder (VorskSGMLDecoder.h). With the charset
// Vorsk::CHARSET_UNSUPPORTED those views raise
// ParserInvalidEncodingException; the raw views never do.
//
// After parsing, the top-level list holds the master node (keyword id
// KW_NONE) whose children are the page's top-level nodes. Node kinds:
// element nodes (the keyword's id word, tag name = the keyword's name), text
// blocks (KW_TEXT, with text) and hidden-text nodes (KW_HIDDEN_TEXT with a
// HiddenAtt bit, with a parameter value as text). Nodes are shared through
// counted references and keep a plain pointer to their tree: a node kept
// beyond its tree must not be asked for decoded text.
//
// A tree and its nodes belong to one thread at a time.

#include <VorskParser/VorskParserExport.h>

#include <VorskBase/VorskRefCount.h>
#include <VorskBase/VorskString.h>
#include <VorskCharset/VorskCharsetID.h>
#include <VorskParser/VorskHtmlKeywordTable.h>
#include <VorskParser/VorskTreeStringStore.h>

#include <cstdint>
#include <iosfwd>
#include <map>
#include <string>
#include <vector>

namespace Vorsk {
template <class SizeT>
class BinaryStreamBufT;
using BinaryStreamBuf = BinaryStreamBufT<unsigned int>;
} // namespace Vorsk

namespace VorskParser {

class HtmlDocParser;

class VORSKPARSER_EXPORT HtmlDocTree {
public:
    struct DocSummaryInformation {
        std::u16string Title;
        std::u16string Subject;
        std::u16string Author;
        std::u16string Keywords;
    };

    struct LinkCaption {
        std::u16string Link; // decoded address
        std::u16string Caption;
    };
    using LinkCaptionList = std::vector<LinkCaption>;

    // Parameter name (lower case) to raw value, in plain byte order.
    using ParamMap = std::map<std::string, std::string>;
    // Meta name as written to decoded content; names compare without case.
    using MetaMap = std::map<std::string, std::u16string, Vorsk::NoCase>;

    class HtmlTreeNode {
    public:
        using NodeRef = Vorsk::RefCount<HtmlTreeNode>;
        using NodeList = Vorsk::RefCountVector<HtmlTreeNode, NodeRef>;

        // All members zero or empty. A copy holds its own children list
        // sharing the same child nodes, shares the parameter map and points
        // to the same tree.
        HtmlTreeNode() = default;
        HtmlTreeNode(const HtmlTreeNode&) = default;
        HtmlTreeNode& operator=(const HtmlTreeNode&) = default;
        ~HtmlTreeNode() = default;

        HtmlKeywordTable::KeywordID GetKeywordID() const
        {
            return static_cast<HtmlKeywordTable::KeywordID>(ID & 0xFF);
        }
        bool IsMatch(HtmlKeywordTable::KeywordID id) const { return (ID & 0xFF) == id; }
        bool IsMatch(HtmlKeywordTable::NodeAtt mask) const { return (ID & mask) != 0; }
        bool IsMatch(HtmlKeywordTable::HiddenAtt mask) const { return (ID & mask) != 0; }

        bool HasChild() const { return !Children.empty(); }
        NodeList::iterator Begin() { return Children.begin(); }
        NodeList::iterator End() { return Children.end(); }
        NodeList::const_iterator Begin() const { return Children.begin(); }
        NodeList::const_iterator End() const { return Children.end(); }
        const char* GetTagName() const { return TagName; }
        std::uint32_t GetOffsetFromSource() const { return OffsetFromSource; }
        std::uint32_t GetRawSize() const { return RawSize; }

        // Text blocks and hidden-text nodes: appends the text decoded from
        // the tree's charset. Other nodes: empties `text`.
        void GetText(std::u16string& text) const;
        // The same, raw: appends the bytes of the text.
        void GetRawText(std::string& text) const;
        // The raw value of a parameter; empty when absent.
        void GetParam(const std::string& name, std::string& value) const;
        // Appends the decoded value of a parameter; empties `value` when absent.
        void GetParam(const std::string& name, std::u16string& value) const;
        // Whether the parameter is present with a non-empty value.
        bool IsParam(const std::string& name) const;

        const char* TagName = nullptr;       // in the tree's string store
        std::uint32_t ID = 0;                // keyword id | NodeAtt / HiddenAtt bits
        std::uint32_t OffsetFromSource = 0;  // byte offset of the node's source
        std::uint32_t RawSize = 0;           // byte length of the node's source
        std::uint32_t TextSize = 0;          // bytes of Text
        const char* Text = nullptr;          // NUL-terminated, in the tree's charset; null without text
        NodeList Children;
        Vorsk::RefCount<ParamMap> Params;    // may be empty
        HtmlDocTree* Tree = nullptr;         // not owned
    };
    using NodeRef = HtmlTreeNode::NodeRef;
    using NodeList = HtmlTreeNode::NodeList;

    // Texts of nodes are stored in blocks of this size; equal short texts are
    // shared through an index of at most STRING_INDEX_LIMIT texts.
    static constexpr std::uint32_t STRING_BLOCK_SIZE = 32768;
    static constexpr std::uint32_t STRING_INDEX_LIMIT = 500;
    // Written between the captions of one link.
    static const std::u16string LinkSeparator;

    HtmlDocTree();
    explicit HtmlDocTree(Vorsk::CHARSET charset);
    ~HtmlDocTree();
    HtmlDocTree(const HtmlDocTree&) = delete;
    HtmlDocTree& operator=(const HtmlDocTree&) = delete;

    // Frees the top-level nodes, empties the meta map, sets the node number
    // to 0 and the charset to unsupported. The strings, the summary and the
    // stored texts stay.
    void Reset();

    // The number of text blocks the parser stored.
    std::uint32_t GetNodeNumber() const { return m_NodeNumber; }
    Vorsk::CHARSET GetCharset() const { return m_Charset; }

    void GetMetaCharset(std::u16string& value) const { value = m_MetaCharset; }
    void GetBaseUri(std::u16string& value) const { value = m_BaseUri; }
    void GetMetaRedirectUri(std::u16string& value) const { value = m_MetaRedirectUri; }
    // The content of a meta name (any letter case); empty when absent.
    void GetMetaInfo(std::u16string& value, const std::string& name) const;
    MetaMap::const_iterator GetMetaMapBegin() const { return m_MetaMap.begin(); }
    MetaMap::const_iterator GetMetaMapEnd() const { return m_MetaMap.end(); }
    void GetSummaryInformation(DocSummaryInformation& summary) const { summary = m_Summary; }

    NodeList::iterator Begin() { return m_Nodes.begin(); }
    NodeList::iterator End() { return m_Nodes.end(); }
    NodeList::const_iterator Begin() const { return m_Nodes.begin(); }
    NodeList::const_iterator End() const { return m_Nodes.end(); }
    // Appends a top-level node (the parser appends its master node).
    void AddNode(const NodeRef& node) { m_Nodes.push_back(node); }
    TreeStringStore& GetStringStore() { return m_StringStore; }

    // Appends the decoded text of the whole tree (UTF-16 bytes to a buffer),
    // with one space for each word-separating tag.
    void GetText(Vorsk::BinaryStreamBuf& buffer);
    void GetText(std::u16string& text);
    // Only the text blocks and word-separating tags under nodes whose id
    // words (with their ancestors') share a bit with `mask`: ATT_TITLE gives
    // exactly the title text.
    // Raises ParserInvalidEncodingException first for an unsupported charset.
    void GetText(Vorsk::BinaryStreamBuf& buffer, HtmlKeywordTable::NodeAtt mask);
    void GetText(std::u16string& text, HtmlKeywordTable::NodeAtt mask);
    // Appends the undecoded text bytes, until the buffer holds `limit` bytes.
    void GetRawText(Vorsk::BinaryStreamBuf& buffer, std::uint32_t limit);
    // Appends the decoded texts of the hidden-text nodes selected by `mask`
    // (HiddenAtt bits), each followed by a space. Raises
    // ParserInvalidEncodingException first for an unsupported charset.
    void GetHiddenText(std::u16string& text, std::uint32_t mask);
    // Appends the links of the page with their captions: the meta redirect
    // address first, when there is one.
    void GetLinks(LinkCaptionList& links) const;

    // The diagnostic text dump of the tree.
    void DumpTree(std::ostream& stream);
    // The link addresses, one per line.
    void DumpLink(std::wostream& stream) const;

    // The link walk over a node list: a link element appends its link with
    // its caption after those nested in it; text blocks and space tags feed
    // `caption` (the caption of an enclosing anchor) when it is not null.
    static void RecursiveGetLinksWithCaptions(LinkCaptionList& links, NodeList::const_iterator first,
                                              NodeList::const_iterator last, std::u16string* caption);

private:
    friend class HtmlDocParser;

    static constexpr std::uint32_t NO_LIMIT = 0xFFFFFFFF;

    void RecursiveGetText(Vorsk::BinaryStreamBuf& buffer, NodeList::const_iterator first,
                          NodeList::const_iterator last, bool decode, std::uint32_t mask, std::uint32_t inherited,
                          std::uint32_t limit);
    void RecursiveGetHiddenText(std::string& text, std::uint32_t mask, NodeList::const_iterator first,
                                NodeList::const_iterator last);
    void RecursiveDumpTree(NodeList::const_iterator first, NodeList::const_iterator last, std::ostream& stream,
                           std::uint32_t depth);
    // The walks behind the two string forms of GetText.
    void CollectText(std::u16string& text, std::uint32_t mask);

    std::uint32_t m_NodeNumber = 0;
    NodeList m_Nodes;
    Vorsk::CHARSET m_Charset;
    std::u16string m_MetaCharset;
    std::u16string m_BaseUri;
    std::u16string m_MetaRedirectUri;
    DocSummaryInformation m_Summary;
    MetaMap m_MetaMap;
    TreeStringStore m_StringStore;
};

} // namespace VorskParser
