// Items of the layout-table cells: texts with their source spans, and nested
// tables.

#include <Kestrova/KestrovaTree.h>

#include "KestrovaText.h"

namespace KestrovaNS {

// Builds up an item's text with the source span it came from, and trims its end when a paragraph
// closes.
KCellItem::~KCellItem()
{
    m_ParentCell = nullptr;
}


void KCellItem::AppendText(const std::u16string& text, std::uint32_t position, std::uint32_t length)
{
    m_HasText = true;
    if (text.empty())
        return;
    m_Text += text;
    if (length == 0)
        return;
    if (m_SourceLength == 0) {
        m_SourcePosition = position;
        m_SourceLength = length;
    } else {
        // The span runs to the end of the latest piece, gaps included: 5 at 10, then 4 at 20, give
        // position 10, length 14.
        m_SourceLength = position + length - m_SourcePosition;
    }
}

void KCellItem::Table(const Vorsk::SmartPtr<KTable>& table) noexcept
{
    m_Table = table;
}

void KCellItem::MakeParagraph()
{
    std::size_t end = m_Text.size();
    while (end > 0 && IsBlank(m_Text[end - 1]))
        --end;
    m_Text.erase(end);
    if (!m_Text.empty())
        m_Text += u"\n\n";
}

} // namespace KestrovaNS
