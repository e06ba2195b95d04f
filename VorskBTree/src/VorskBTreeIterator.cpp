// Positions: stepping along the leaves, distances, and the tree's first
// and end positions. Every step runs inside its own operation scope, so
// the pages it reads stay mapped while it uses them.

#include <VorskBTree/VorskBTree.h>

namespace VorskBTree {

template <class Tree>
BTreeIteratorT<Tree>& BTreeIteratorT<Tree>::operator++()
{
    const BTree::CacheOperation scope(*m_Tree);
    const PageHeader* page = m_Tree->LoadPage(m_Page);
    if (m_Slot < page->RecordCount) {
        ++m_Slot;
        // A scan reads the records in key order, which is not the order of
        // their bytes in the page: the next one is fetched ahead.
        if (m_Slot < page->RecordCount)
            m_Tree->PrefetchRecord(page, m_Slot + 1);
    } else if (page->NextPage == NONE) {
        BecomeEnd();
    } else {
        m_Page = page->NextPage;
        m_Slot = 1;
    }
    m_NeedsReload = true;
    return *this;
}

template <class Tree>
BTreeIteratorT<Tree>& BTreeIteratorT<Tree>::operator--()
{
    const BTree::CacheOperation scope(*m_Tree);
    if (IsEnd()) {
        // The last record: down the last children from the root.
        if (m_Tree->Size() != 0) {
            std::uint64_t number = m_Tree->m_RootPage;
            const PageHeader* page = m_Tree->LoadPage(number);
            for (std::uint32_t depth = 0; !page->IsLeaf; ++depth) {
                if (depth > BTree::MAX_TREE_DEPTH)
                    m_Tree->ThrowInvalidFile();
                number = m_Tree->GetChild(page, page->RecordCount);
                page = m_Tree->LoadPage(number);
            }
            m_Page = number;
            m_Slot = page->RecordCount;
        }
    } else if (m_Page == 0 && m_Slot == 1) {
        BecomeEnd();
    } else if (m_Slot > 1) {
        --m_Slot;
    } else {
        const PageHeader* page = m_Tree->LoadPage(m_Page);
        if (page->PreviousPage == NONE) {
            BecomeEnd();
        } else {
            m_Page = page->PreviousPage;
            m_Slot = m_Tree->LoadPage(m_Page)->RecordCount;
        }
    }
    m_NeedsReload = true;
    return *this;
}

template <class Tree>
std::uint32_t BTreeIteratorT<Tree>::operator-(const BTreeIteratorT& other) const
{
    if (*this == other)
        return 0;
    BTreeIteratorT last(*this);
    std::uint32_t extra = 0;
    if (IsEnd()) {
        extra = 1;
        --last;
        if (last.IsEnd())
            return 0;
    }
    if (last.m_Page == other.m_Page)
        return last.m_Slot - other.m_Slot + extra;

    // Back along the leaves to the page of `other`, each page in its own
    // scope; a chain that ends first gives the sum so far.
    std::uint32_t count = last.m_Slot + extra - 1;
    std::uint64_t number = last.m_Page;
    for (;;) {
        const BTree::CacheOperation scope(*m_Tree);
        const std::uint64_t previous = m_Tree->LoadPage(number)->PreviousPage;
        if (previous == NONE)
            return count;
        const PageHeader* page = m_Tree->LoadPage(previous);
        if (previous == other.m_Page)
            return count + page->RecordCount - other.m_Slot + 1;
        count += page->RecordCount;
        number = previous;
    }
}

template class BTreeIteratorT<BTree>;
template class BTreeIteratorT<const BTree>;

// ---- The tree's positions ------------------------------------------------------

BTreeIterator BTree::Begin()
{
    return m_RecordCount == 0 ? m_End : m_First;
}

BTreeConstIterator BTree::Begin() const
{
    return m_RecordCount == 0 ? m_ConstEnd : m_ConstFirst;
}

Record BTree::GetRecord(std::uint64_t page, std::uint32_t slot) const
{
    const CacheOperation scope(*this);
    return GetRecord(LoadPage(page), slot);
}

} // namespace VorskBTree
