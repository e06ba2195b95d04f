#pragma once
// Parses pages for the document parser's tests and writes trees as compact
// outlines: an element is its name with its children in parentheses, a
// text block its text in single quotes, a hidden-text node "hidden:" and its
// text. The master node is left out of the outline.

#include <VorskParser/VorskHtmlDocParser.h>
#include <VorskParser/VorskHtmlDocTree.h>
#include <VorskParser/VorskHtmlKeywordTable.h>

#include <VorskFile/VorskStaticMemoryBuffer.h>

#include <memory>
#include <string>

namespace VorskParser::Testing {

inline std::string Outline(const HtmlDocTree::NodeList& nodes);

inline std::string Outline(const HtmlDocTree::HtmlTreeNode& node)
{
    const auto id = node.GetKeywordID();
    const std::string text = node.Text != nullptr ? std::string(node.Text, node.TextSize) : std::string();
    if (id == HtmlKeywordTable::KW_TEXT)
        return "'" + text + "'";
    if (id == HtmlKeywordTable::KW_HIDDEN_TEXT)
        return "hidden:'" + text + "'";
    std::string outline = node.TagName != nullptr ? node.TagName : "?";
    if (node.HasChild())
        outline += "(" + Outline(node.Children) + ")";
    return outline;
}

inline std::string Outline(const HtmlDocTree::NodeList& nodes)
{
    std::string outline;
    for (const auto& node : nodes) {
        if (!outline.empty())
            outline += ' ';
        outline += Outline(*node);
    }
    return outline;
}

// A page parsed with the default keyword table.
struct ParsedPage {
    explicit ParsedPage(const std::string& page, Vorsk::CHARSET charset = Vorsk::CHARSET_CP1252)
        : Bytes(page), Table(HtmlKeywordTable::DEFAULT_PRT), Tree(charset)
    {
        VorskFile::StaticMemoryBuffer input(Bytes.data(), static_cast<std::uint32_t>(Bytes.size()));
        HtmlDocParser parser(input, Table, Tree);
        Result = parser.Parse();
        NotReopened = parser.GetElementsNotReopened();
    }

    const HtmlDocTree::HtmlTreeNode& Master() const { return **Tree.Begin(); }
    std::string Outline() const { return Testing::Outline(Master().Children); }

    std::string Bytes;
    HtmlKeywordTable Table;
    HtmlDocTree Tree;
    bool Result = false;
    std::uint64_t NotReopened = 0;
};

// The nodes of a list and of everything under it.
inline std::uint64_t CountNodes(const HtmlDocTree::NodeList& nodes)
{
    std::uint64_t count = nodes.size();
    for (const auto& node : nodes)
        count += CountNodes(node->Children);
    return count;
}

} // namespace VorskParser::Testing
