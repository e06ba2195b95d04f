// Feeds arbitrary bytes to the tolerant HTML document parser: it must never
// fail on markup, read out of bounds, loop or recurse without bound. The
// first byte chooses the keyword table and the page's charset (including an
// unsupported one, for which decoding views raise the parser's own error);
// every view of the tree is then read. The tree must stay linear in the
// page: nodes made without input (re-opened elements) are bounded.

#include <VorskFile/VorskMemoryBuffer.h>
#include <VorskFile/VorskStaticMemoryBuffer.h>
#include <VorskParser/VorskHtmlDocParser.h>
#include <VorskParser/VorskHtmlDocTree.h>
#include <VorskParser/VorskHtmlKeywordTable.h>
#include <VorskParser/VorskParserException.h>

#include <cstddef>
#include <cstdint>
#include <sstream>

namespace {

using KT = VorskParser::HtmlKeywordTable;

std::uint64_t CountNodes(const VorskParser::HtmlDocTree::NodeList& nodes)
{
    std::uint64_t count = nodes.size();
    for (const auto& node : nodes)
        count += CountNodes(node->Children);
    return count;
}

void ReadViews(VorskParser::HtmlDocTree& tree)
{
    std::u16string text;
    tree.GetText(text);
    tree.GetText(text, KT::ATT_TITLE);
    std::u16string hidden;
    tree.GetHiddenText(hidden, KT::HIDDEN_CAPTION | KT::HIDDEN_KEYWORDS);
    VorskParser::HtmlDocTree::LinkCaptionList links;
    tree.GetLinks(links);
    std::u16string value;
    tree.GetMetaInfo(value, "description");
    for (auto it = tree.Begin(); it != tree.End(); ++it) {
        for (const auto& child : (*it)->Children) {
            child->GetText(value);
            child->GetParam("href", value);
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    static const KT tables[] = {KT(KT::DEFAULT_PRT), KT(KT::NOTAG_PRT), KT(KT::CHANGEDETECTOR_PRT)};
    static const Vorsk::CHARSET charsets[] = {Vorsk::CHARSET_CP1252, Vorsk::CHARSET_UTF8, Vorsk::CHARSET_UNSUPPORTED};
    const KT& table = tables[data[0] % 3];
    VorskParser::HtmlDocTree tree(charsets[(data[0] / 3) % 3]);
    VorskFile::StaticMemoryBuffer input(data + 1, static_cast<std::uint32_t>(size - 1));
    VorskParser::HtmlDocParser parser(input, table, tree);
    try {
        parser.Parse();
    } catch (const VorskParser::ParserException&) {
    }
    const std::uint64_t nodes = CountNodes(VorskParser::HtmlDocTree::NodeList(tree.Begin(), tree.End()));
    if (nodes > 2 * std::uint64_t{size} + VorskParser::HtmlDocParser::REOPEN_ALLOWANCE + 16)
        __builtin_trap();
    try {
        ReadViews(tree);
    } catch (const VorskParser::ParserException&) {
    }
    VorskFile::MemoryBuffer raw(1024);
    tree.GetRawText(raw, static_cast<std::uint32_t>(size));
    std::ostringstream dump;
    tree.DumpTree(dump);
    return 0;
}
