// Page tables built from a byte stream or from a parsed page.

#include "KestrovaLayoutBuilder.h"

#include <VorskParser/VorskHtmlDocParser.h>

namespace KestrovaNS {

namespace {

// Made when the library is loaded, only read afterwards: every thread may
// use it.
const VorskParser::HtmlKeywordTable g_LibraryKeywordTable(VorskParser::HtmlKeywordTable::DEFAULT_PRT);

} // namespace

const VorskParser::HtmlKeywordTable& LibraryKeywordTable()
{
    return g_LibraryKeywordTable;
}

Vorsk::SmartPtr<KTable> MakePageTable()
{
    return Vorsk::SmartPtr<KTable>(new KTable(nullptr, 1, 3, 0));
}

void BuildTreeFromStream(Vorsk::BinaryStreamBuf& input, Vorsk::CHARSET charset, KTable& page,
                         std::u16string* title, BuildTrace* trace)
{
    VorskParser::HtmlDocTree tree(charset);
    {
        VorskParser::HtmlDocParser parser(input, LibraryKeywordTable(), tree);
        parser.Parse();
    }
    BuildTreeFromDocTree(tree, page, title, trace);
}

void BuildTreeFromDocTree(VorskParser::HtmlDocTree& tree, KTable& page, std::u16string* title, BuildTrace* trace)
{
    if (tree.GetNodeNumber() == 0)
        return;
    std::u16string pageTitle;
    tree.GetText(pageTitle, HtmlKeywords::ATT_TITLE);
    if (!pageTitle.empty() && title != nullptr)
        *title = pageTitle;
    if (tree.Begin() == tree.End() || !(*tree.Begin())->HasChild())
        return;
    const Vorsk::SmartPtr<KCell> content = page.CreateCell(0, 1);
    const VorskParser::HtmlDocTree& nodes = tree;
    AddNodesToCell(nodes.Begin(), nodes.End(), *content, false, false, trace);
}

} // namespace KestrovaNS
