// Cells of the layout tables.

#include <Kestrova/KestrovaTree.h>

#include <VorskBase/VorskString.h>

namespace KestrovaNS {

// Gathers a cell's items, new ones at the end, and reads them back as a rank, a list of child
// tables or a dump.
KCell::~KCell()
{
    m_ParentTable = nullptr;
}


Vorsk::SmartPtr<KCellItem> KCell::AddCellItem()
{
    Vorsk::SmartPtr<KCellItem> item(new KCellItem(this));
    m_Items.push_back(item);
    return item;
}

void KCell::MakeParagraph()
{
    // Only the last item can end a paragraph; after a nested table the earlier text is left alone.
    if (!m_Items.empty() && m_Items.back()->IsText())
        m_Items.back()->MakeParagraph();
}

double KCell::Rank() const noexcept
{
    if (m_Words == 0)
        return 0.0;
    // 10 words with 4 in links or images rank 0.6; the check above avoids dividing by zero.
    return 1.0 - static_cast<double>(m_WordsInLinksAndImages) / static_cast<double>(m_Words);
}

void KCell::ChildTables(KTableVector& tables) const
{
    for (const auto& item : m_Items) {
        if (item->IsTable())
            tables.push_back(item->Table());
    }
}

std::u16string KCell::Dump() const
{
    std::u16string dump;
    dump.reserve(1024);
    for (const auto& item : m_Items) {
        if (!item->IsText())
            continue;
        std::u16string clean;
        Vorsk::BeautifyString(item->Text(), clean, false, true);
        dump += clean;
    }
    dump += u'\n';
    return dump;
}

} // namespace KestrovaNS
