#pragma once
// Builds layout trees of pages for the essence library's tests and writes
// them as compact outlines:
//   table:  "T<cols>x<rows>@<level>[" cells "]" (null slots left out)
//   cell:   "(<col>,<row>)" words/inlink/links/tables "{" items "}"
//   item:   a text in single quotes (line feeds as \n), or a table
// e.g. T1x3@0[(0,1)w2/0/0/1{'one\n\n'|T1x1@1[(0,0)w1/0/0/0{'x\n\n'}]}].

#include "KestrovaLayoutBuilder.h"

#include <Kestrova/KestrovaStatistics.h>
#include <Kestrova/KestrovaTree.h>

#include <VorskBase/VorskSmartPtr.h>
#include <VorskFile/VorskStaticMemoryBuffer.h>
#include <VorskTestSupport.h>

#include <stdexcept>
#include <string>

namespace KestrovaNS::Testing {

inline std::string Quoted(const std::u16string& text)
{
    std::string quoted = "'";
    for (char c : Vorsk::Testing::Utf8(text)) {
        if (c == '\n')
            quoted += "\\n";
        else if (c == '\r')
            quoted += "\\r";
        else
            quoted += c;
    }
    return quoted + "'";
}

std::string Outline(const KTable& table);

inline std::string Outline(const KCell& cell)
{
    std::string outline = "(" + std::to_string(cell.Col()) + "," + std::to_string(cell.Row()) + ")w" +
                          std::to_string(cell.Words()) + "/" + std::to_string(cell.WordsInLinksAndImages()) + "/" +
                          std::to_string(cell.Links()) + "/" + std::to_string(cell.Tables()) + "{";
    bool first = true;
    for (auto item = cell.Begin(); item != cell.End(); ++item) {
        if (!first)
            outline += "|";
        first = false;
        if ((*item)->IsTable())
            outline += Outline(*(*item)->Table());
        else
            outline += Quoted((*item)->Text());
    }
    return outline + "}";
}

inline std::string Outline(const KTable& table)
{
    std::string outline = "T" + std::to_string(table.Cols()) + "x" + std::to_string(table.Rows()) + "@" +
                          std::to_string(table.Level()) + "[";
    bool first = true;
    for (auto slot = table.Begin(); slot != table.End(); ++slot) {
        if (!*slot)
            continue;
        if (!first)
            outline += " ";
        first = false;
        outline += Outline(**slot);
    }
    return outline + "]";
}

// A cell of `words` words, `inLinks` of them in links, with one text item.
inline Vorsk::SmartPtr<KCell> FilledCell(KTable& table, std::uint32_t col, std::uint32_t row, std::uint32_t words,
                                         std::uint32_t inLinks)
{
    Vorsk::SmartPtr<KCell> cell = table.CreateCell(col, row);
    cell->AddCellItem()->AppendText(u"text", 0, 0);
    cell->AddWords(words);
    cell->AddWordsInLinksAndImages(inLinks);
    return cell;
}

// A new table nested in the cell as a new table item, counted by the cell.
inline Vorsk::SmartPtr<KTable> NestedTable(KCell& cell, std::uint32_t cols = 1, std::uint32_t rows = 1)
{
    KTable* parent = cell.ParentTable();
    Vorsk::SmartPtr<KTable> table(new KTable(parent, cols, rows, parent != nullptr ? parent->Level() + 1 : 0));
    cell.AddCellItem()->Table(table);
    cell.AddTables(1);
    return table;
}

// A page built from HTML bytes (UTF-8 by default).
struct BuiltPage {
    explicit BuiltPage(const std::string& html, Vorsk::CHARSET charset = Vorsk::CHARSET_UTF8) : Page(MakePageTable())
    {
        VorskFile::StaticMemoryBuffer input(html.data(), static_cast<std::uint32_t>(html.size()));
        BuildTreeFromStream(input, charset, *Page, &Title, &Trace);
    }

    // The content cell; null when the page got none.
    const KCell* Content() const { return Page->GetCell(0, 1).Get(); }
    // The outline of the content cell's items, without the page table.
    std::string ContentOutline() const { return Content() != nullptr ? Outline(*Content()) : "none"; }
    // The first table of the content cell.
    const KTable& FirstTable() const
    {
        for (auto item = Content()->Begin(); item != Content()->End(); ++item) {
            if ((*item)->IsTable())
                return *(*item)->Table();
        }
        throw std::logic_error("the page has no table");
    }
    KStatistics TreeStatistics() const
    {
        KStatistics stats;
        Page->Statistics(stats, 0xFFFFFFFF);
        return stats;
    }

    Vorsk::SmartPtr<KTable> Page;
    std::u16string Title;
    BuildTrace Trace;
};

} // namespace KestrovaNS::Testing
