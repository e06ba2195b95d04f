#include "ZorvoHTMLTextWalk.h"

#include <ZorvoConverters/ZorvoConverterString.h>
#include <ZorvoConverters/ZorvoConvertersExceptions.h>

#include <VorskBase/VorskString.h>
#include <VorskParser/VorskHtmlKeywordTable.h>
#include <VorskParser/VorskSGMLDecoder.h>

#include <string>
#include <vector>

namespace ZorvoConvertersNS::HTMLTextWalk {

namespace {

using KT = VorskParser::HtmlKeywordTable;
using Node = VorskParser::HtmlDocTree::HtmlTreeNode;
using NodeList = VorskParser::HtmlDocTree::NodeList;

const std::string HREF_PARAM = "href";
const std::string ALT_PARAM = "alt";

// One level of the walk: the siblings still to visit and what their
// parent hands down.
struct WalkLevel {
    NodeList::const_iterator Next;
    NodeList::const_iterator End;
    // The link of the enclosing anchor, as written; empty for none.
    std::u16string Link;
    std::uint32_t Attributes = 0;
    // The white space written once the level is done (a space tag's text
    // after); null for none.
    const std::u16string* After = nullptr;
};

bool HasParam(const Node& node, const std::string& name)
{
    return node.Params && node.Params->find(name) != node.Params->end();
}

} // namespace

std::uint32_t GetNodeAttributes(const Node& node)
{
    if (node.IsMatch(KT::ATT_BIG))
        return ConverterString::STRING_BIG;
    if (node.IsMatch(KT::ATT_BOLD))
        return ConverterString::STRING_BOLD;
    if (node.IsMatch(KT::ATT_ITALIC))
        return ConverterString::STRING_ITALIC;
    if (node.IsMatch(KT::ATT_UNDERLINE))
        return ConverterString::STRING_UNDERLINE;
    return 0;
}

void RecursiveGetText(const NodeList& nodes, const std::atomic<bool>& stopFlag,
                      HTMLConverter::OutputDeviceWrapper& output)
{
    std::vector<WalkLevel> levels;
    levels.push_back(WalkLevel{nodes.begin(), nodes.end(), std::u16string(), 0, nullptr});
    std::u16string text;
    while (!levels.empty()) {
        WalkLevel& level = levels.back();
        if (level.Next == level.End) {
            const std::u16string* after = level.After;
            levels.pop_back();
            if (after != nullptr)
                output.AddWhiteSpace(*after);
            continue;
        }
        if (stopFlag.load())
            throw StopException();
        const Node& node = **level.Next++;
        const KT::KeywordID id = node.GetKeywordID();
        const std::uint32_t attributes = level.Attributes | GetNodeAttributes(node);
        if (id == KT::KW_TEXT) {
            text.clear();
            node.GetText(text);
            output.AddText(text, attributes, level.Link);
            continue;
        }
        if (id == KT::KW_A && HasParam(node, HREF_PARAM)) {
            // Decoded as an address, as the page's list of links decodes it,
            // so that the text's link and the listed one are the same.
            std::string raw;
            node.GetParam(HREF_PARAM, raw);
            std::u16string href;
            VorskParser::DecodeSGMLURI(node.Tree != nullptr ? node.Tree->GetCharset() : Vorsk::CHARSET_UTF8, raw, href);
            if (href.empty())
                continue;
            std::u16string alt;
            node.GetParam(ALT_PARAM, alt);
            std::u16string cleanAlt;
            Vorsk::BeautifyString(alt, cleanAlt, true, true);
            output.AddAltText(attributes, cleanAlt, href);
            if (node.HasChild())
                levels.push_back(WalkLevel{node.Begin(), node.End(), std::move(href), attributes, nullptr});
            continue;
        }
        const bool spaceTag = KT::IsSpaceTag(id);
        if (spaceTag)
            output.AddWhiteSpace(KT::KeywordPrefixSpaces(id));
        if (node.HasChild()) {
            // `level` may move when the stack grows: copy what it hands down.
            std::u16string link = level.Link;
            levels.push_back(WalkLevel{node.Begin(), node.End(), std::move(link), attributes,
                                       spaceTag ? &KT::KeywordPostfixSpaces(id) : nullptr});
        }
    }
    if (stopFlag.load())
        throw StopException();
}

} // namespace ZorvoConvertersNS::HTMLTextWalk
