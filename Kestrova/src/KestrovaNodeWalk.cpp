// The node walk of the layout-tree builder, with its text rules.

#include "KestrovaLayoutBuilder.h"
#include "KestrovaText.h"

#include <Kestrova/KestrovaWords.h>

#include <VorskBase/VorskString.h>

#include <algorithm>
#include <array>
#include <memory>
#include <vector>

namespace KestrovaNS {

namespace {

bool EndsWithBlank(const std::u16string& text)
{
    return !text.empty() && IsBlank(text.back());
}

// The last item of the cell when it is a text item, else null.
KCellItem* LastTextItem(KCell& cell)
{
    const auto last = cell.Back();
    return last != cell.End() && (*last)->IsText() ? last->Get() : nullptr;
}

void CountItemWords(KCell& cell, const std::u16string& text, bool inLink)
{
    const std::uint32_t words = CountWords(text);
    cell.AddWords(words);
    if (inLink)
        cell.AddWordsInLinksAndImages(words);
}

// The text of a preformatted node: every CR of a CR LF pair removed.
std::u16string WithoutCarriageReturns(const std::u16string& text)
{
    std::u16string kept;
    kept.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n')
            continue;
        kept += text[i];
    }
    return kept;
}

void AppendPreformattedText(const std::u16string& text, std::uint32_t position, std::uint32_t length, KCell& cell,
                            bool inLink)
{
    const std::u16string kept = WithoutCarriageReturns(text);
    cell.AddCellItem()->AppendText(kept, position, length);
    CountItemWords(cell, kept, inLink);
}

// How the walk treats an element by its keyword id.
enum ElementRole : std::uint8_t {
    STARTS_BLOCK = 0x1, // ends the paragraph of the text before it
    ENDS_BLOCK = 0x2,   // ends the paragraph of its own text
    SKIPPED = 0x4,      // its content never reaches the layout tree
};

constexpr std::array<std::uint8_t, 256> MakeElementRoles()
{
    std::array<std::uint8_t, 256> roles{};
    for (const auto id : {HtmlKeywords::KW_P, HtmlKeywords::KW_DIV, HtmlKeywords::KW_HR, HtmlKeywords::KW_OL,
                          HtmlKeywords::KW_UL, HtmlKeywords::KW_LI})
        roles[id] |= STARTS_BLOCK;
    for (const auto id : {HtmlKeywords::KW_H1, HtmlKeywords::KW_H2, HtmlKeywords::KW_H3, HtmlKeywords::KW_H4,
                          HtmlKeywords::KW_H5, HtmlKeywords::KW_H6})
        roles[id] |= STARTS_BLOCK | ENDS_BLOCK;
    roles[HtmlKeywords::KW_DIV] |= ENDS_BLOCK;
    roles[HtmlKeywords::KW_CENTER] |= ENDS_BLOCK;
    for (const auto id : {HtmlKeywords::KW_SELECT, HtmlKeywords::KW_BASE, HtmlKeywords::KW_FRAME,
                          HtmlKeywords::KW_FORM, HtmlKeywords::KW_AREA, HtmlKeywords::KW_IFRAME,
                          HtmlKeywords::KW_LINK, HtmlKeywords::KW_TITLE})
        roles[id] |= SKIPPED;
    return roles;
}

constexpr std::array<std::uint8_t, 256> ELEMENT_ROLES = MakeElementRoles();

// What is done when the walk of a node list ends.
enum class ListEnd : std::uint8_t {
    Nothing,
    EndBlock,   // the list was the content of a block element: end its paragraph
    CellFilled, // the list was the content of a grid cell of the table frame below
};

// A table being laid out: its grid, the slot to visit next and the last
// cell that received items.
struct TableLayout {
    TableGrid Grid;
    KTable* Table = nullptr;
    std::size_t Row = 0;
    std::size_t Slot = 0;
    KCell* LastFilled = nullptr;
};

// One frame of the walk: a node list walked into a cell, or a table laid
// out (Layout not null).
struct WalkFrame {
    HtmlNodeIterator Next;
    HtmlNodeIterator End;
    KCell* Cell = nullptr;
    bool InLink = false;
    bool Preformatted = false;
    ListEnd OnEnd = ListEnd::Nothing;
    std::unique_ptr<TableLayout> Layout;
};

class NodeWalk {
public:
    explicit NodeWalk(BuildTrace* trace) : m_Trace(trace) {}

    void Run(HtmlNodeIterator first, HtmlNodeIterator last, KCell& cell, bool inLink, bool preformatted)
    {
        PushList(first, last, cell, inLink, preformatted, ListEnd::Nothing);
        while (!m_Stack.empty()) {
            WalkFrame& top = m_Stack.back();
            if (top.Layout) {
                StepTable();
            } else if (top.Next == top.End) {
                EndList();
            } else {
                const HtmlNode& node = **top.Next++;
                VisitNode(node, *top.Cell, top.InLink, top.Preformatted);
            }
        }
    }

private:
    void PushList(HtmlNodeIterator first, HtmlNodeIterator last, KCell& cell, bool inLink, bool preformatted,
                  ListEnd onEnd)
    {
        WalkFrame frame;
        frame.Next = first;
        frame.End = last;
        frame.Cell = &cell;
        frame.InLink = inLink;
        frame.Preformatted = preformatted;
        frame.OnEnd = onEnd;
        m_Stack.push_back(std::move(frame));
        NoteDepth();
    }

    void NoteDepth()
    {
        if (m_Trace != nullptr)
            m_Trace->DeepestWalk = std::max(m_Trace->DeepestWalk, m_Stack.size());
    }

    // The rules of the walk, the first that fits applies. `cell`, `inLink`
    // and `preformatted` are copies: pushing a frame may move the frames.
    void VisitNode(const HtmlNode& node, KCell& cell, bool inLink, bool preformatted)
    {
        const std::uint32_t id = KeywordOf(node);
        if (id == HtmlKeywords::KW_PRE) {
            if (node.HasChild())
                PushList(node.Begin(), node.End(), cell, inLink, true, ListEnd::Nothing);
            return;
        }
        if (id == HtmlKeywords::KW_TEXT) {
            std::u16string text;
            node.GetText(text);
            if (text.empty())
                return;
            if (preformatted)
                AppendPreformattedText(text, node.GetOffsetFromSource(), node.GetRawSize(), cell, inLink);
            else
                AppendNodeText(text, node.GetOffsetFromSource(), node.GetRawSize(), cell, inLink);
            return;
        }
        if (id == HtmlKeywords::KW_BR) {
            AddLineBreak(cell);
            return;
        }
        if ((node.ID & HtmlKeywords::ATT_LINK) != 0) {
            // The text under an anchor is link text; an anchor inside an
            // anchor counts no second link; the children of another
            // link-bearing element are not link text.
            const bool anchor = id == HtmlKeywords::KW_A;
            if (!(inLink && anchor))
                cell.AddLinks(1);
            if (node.HasChild())
                PushList(node.Begin(), node.End(), cell, anchor, preformatted, ListEnd::Nothing);
            return;
        }
        if (id == HtmlKeywords::KW_TABLE && LayOutTable(node, cell))
            return;
        const std::uint8_t role = ELEMENT_ROLES[id];
        if ((role & STARTS_BLOCK) != 0)
            cell.MakeParagraph();
        if ((role & SKIPPED) != 0 || !node.HasChild())
            return;
        PushList(node.Begin(), node.End(), cell, inLink, false,
                 (role & ENDS_BLOCK) != 0 ? ListEnd::EndBlock : ListEnd::Nothing);
    }

    // Lays out a table element into a new KTable held by a new item of the
    // cell. False when the table is to be walked as an ordinary element
    // instead (too large, or nested too deep).
    bool LayOutTable(const HtmlNode& element, KCell& cell)
    {
        KTable* parent = cell.ParentTable();
        const std::uint32_t level = parent != nullptr ? parent->Level() + 1 : 0;
        if (level > MAX_TABLE_LEVEL) {
            NoteFlattened();
            return false;
        }
        auto layout = std::make_unique<TableLayout>();
        std::uint32_t rows = 0;
        std::uint32_t cols = 0;
        switch (BuildTableGrid(element.Begin(), element.End(), rows, cols, layout->Grid)) {
        case TableGridResult::NoRows:
            return true;
        case TableGridResult::TooLarge:
            NoteFlattened();
            return false;
        case TableGridResult::Laid:
            break;
        }
        if (static_cast<std::uint64_t>(rows) * cols == 0)
            return true;
        Vorsk::SmartPtr<KTable> table(new KTable(parent, cols, rows, level));
        cell.AddCellItem()->Table(table);
        cell.AddTables(1);
        if (m_Trace != nullptr) {
            const std::uint64_t slots = static_cast<std::uint64_t>(rows) * cols;
            m_Trace->GridSlots += slots;
            m_Trace->LargestGrid = std::max(m_Trace->LargestGrid, slots);
        }
        layout->Table = table.Get();
        WalkFrame frame;
        frame.Layout = std::move(layout);
        m_Stack.push_back(std::move(frame));
        NoteDepth();
        return true;
    }

    void NoteFlattened()
    {
        if (m_Trace != nullptr)
            ++m_Trace->TablesFlattened;
    }

    // Visits the next grid slot of the table on top: a cell element with
    // children becomes a cell whose content is walked next. Every row end,
    // and the end of the table once more, ends the last filled cell's text
    // with a line break.
    void StepTable()
    {
        TableLayout& layout = *m_Stack.back().Layout;
        while (layout.Row < layout.Grid.size()) {
            const TableGridRow& row = layout.Grid[layout.Row];
            if (layout.Slot == row.size()) {
                if (layout.LastFilled != nullptr)
                    AddLineBreak(*layout.LastFilled);
                ++layout.Row;
                layout.Slot = 0;
                continue;
            }
            const std::size_t col = layout.Slot++;
            const HtmlNode* element = row[col].Element;
            if (element == nullptr || !element->HasChild())
                continue;
            KCell* cell = layout.Table
                              ->CreateCell(static_cast<std::uint32_t>(col), static_cast<std::uint32_t>(layout.Row))
                              .Get();
            PushList(element->Begin(), element->End(), *cell, false, false, ListEnd::CellFilled);
            return;
        }
        if (layout.LastFilled != nullptr)
            AddLineBreak(*layout.LastFilled);
        m_Stack.pop_back();
    }

    void EndList()
    {
        const ListEnd onEnd = m_Stack.back().OnEnd;
        KCell& cell = *m_Stack.back().Cell;
        m_Stack.pop_back();
        if (onEnd == ListEnd::EndBlock) {
            cell.MakeParagraph();
        } else if (onEnd == ListEnd::CellFilled && !cell.IsEmpty()) {
            m_Stack.back().Layout->LastFilled = &cell;
            if (KCellItem* last = LastTextItem(cell))
                last->Text() += u'\n';
        }
    }

    BuildTrace* m_Trace;
    std::vector<WalkFrame> m_Stack;
};

} // namespace

void AddNodesToCell(HtmlNodeIterator first, HtmlNodeIterator last, KCell& cell, bool inLink, bool preformatted,
                    BuildTrace* trace)
{
    NodeWalk(trace).Run(first, last, cell, inLink, preformatted);
}

void AppendNodeText(const std::u16string& text, std::uint32_t position, std::uint32_t length, KCell& cell,
                    bool inLink)
{
    std::u16string clean;
    Vorsk::BeautifyString(text, clean, false, true);
    KCellItem* last = LastTextItem(cell);
    if (clean.empty() || (clean.size() == 1 && IsBlank(clean[0]))) {
        // White space between two nodes separates their words.
        if (last != nullptr && !last->Text().empty() && !EndsWithBlank(last->Text()))
            last->Text() += u' ';
        return;
    }
    if (last == nullptr || last->Text().empty() || (last->Text().back() == u'\n' && IsBlank(clean[0]))) {
        const auto kept = std::find_if(clean.begin(), clean.end(), [](char16_t c) { return !IsBlank(c); });
        clean.erase(clean.begin(), kept);
    }
    cell.AddCellItem()->AppendText(clean, position, length);
    CountItemWords(cell, clean, inLink);
}

void AddLineBreak(KCell& cell)
{
    KCellItem* last = LastTextItem(cell);
    if (last == nullptr || last->Text().empty())
        return;
    const std::u16string& text = last->Text();
    const std::size_t lineFeeds = text.size() - (text.find_last_not_of(u'\n') + 1);
    if (lineFeeds < 2)
        last->Text() += u'\n';
}

} // namespace KestrovaNS
