#pragma once
// Positions in a tree: a tree, a leaf page number and a record slot.
//
// A position holds numbers only, never a pointer into page memory, so it
// survives the release of mapped views between operations. It does not
// survive changes of the records around it: an insertion or deletion in
// its leaf shifts the slots behind the changed one, and a split, merge or
// borrowing moves records to other pages. Changes elsewhere in the tree
// leave it alone. Rollback and Clear invalidate every position.
//
// Positions move record by record along the chain of leaves in key order
// and form a ring through End: stepping forward from the last record and
// back from Begin both give End, and stepping back from End gives the last
// record.
//
// BTreeIterator is a position through which the tree may be changed (what
// the changing operations take and return); BTreeConstIterator is its
// read-only twin. A BTreeIterator converts to a BTreeConstIterator.

#include <VorskBTree/VorskBTreeExport.h>
#include <VorskBTree/VorskBTreeFormat.h>

#include <cstdint>
#include <type_traits>

namespace VorskBTree {

class BTree;

template <class Tree>
class BTreeIteratorT {
    static_assert(std::is_same_v<std::remove_const_t<Tree>, BTree>, "positions are positions in a BTree");

public:
    // No tree, page 0, slot 0: not End, and equal to no position of a tree.
    BTreeIteratorT() noexcept = default;
    BTreeIteratorT(std::uint64_t page, std::uint32_t slot, Tree* tree) noexcept
        : m_Tree(tree), m_Page(page), m_Slot(slot)
    {
    }
    // Copies and assignments carry the position; the copy must read its
    // record again (NeedsReload).
    BTreeIteratorT(const BTreeIteratorT& other) noexcept
        : m_Tree(other.m_Tree), m_Page(other.m_Page), m_Slot(other.m_Slot)
    {
    }
    BTreeIteratorT& operator=(const BTreeIteratorT& other) noexcept
    {
        m_Tree = other.m_Tree;
        m_Page = other.m_Page;
        m_Slot = other.m_Slot;
        m_NeedsReload = true;
        return *this;
    }
    // From a writable position to a read-only one.
    template <class Other>
        requires(std::is_const_v<Tree> && std::is_same_v<Other, BTree>)
    BTreeIteratorT(const BTreeIteratorT<Other>& other) noexcept
        : m_Tree(other.GetBTree()), m_Page(other.GetCurrentPage()), m_Slot(other.GetCurrentRecord())
    {
    }

    Tree* GetBTree() const noexcept { return m_Tree; }
    std::uint64_t GetCurrentPage() const noexcept { return m_Page; }
    std::uint32_t GetCurrentRecord() const noexcept { return m_Slot; }
    bool IsEnd() const noexcept { return m_Page == NONE; }

    // Set by every construction, assignment and move; the typed maps clear
    // it once they have read the record at the position into their cache.
    bool NeedsReload() const noexcept { return m_NeedsReload; }
    void SetNeedsReload(bool needsReload) noexcept { m_NeedsReload = needsReload; }

    // The same tree, page and slot (NeedsReload is not compared).
    friend bool operator==(const BTreeIteratorT& a, const BTreeIteratorT& b) noexcept
    {
        return a.m_Tree == b.m_Tree && a.m_Page == b.m_Page && a.m_Slot == b.m_Slot;
    }

    // The next record in key order; End after the last one. The position
    // must not be End. A position at slot 0 moves to slot 1 of its page
    // when the page has records.
    BTreeIteratorT& operator++();
    BTreeIteratorT operator++(int)
    {
        BTreeIteratorT old(*this);
        ++*this;
        return old;
    }
    // The previous record; End before Begin; the last record before End
    // (End stays End in an empty tree).
    BTreeIteratorT& operator--();
    BTreeIteratorT operator--(int)
    {
        BTreeIteratorT old(*this);
        --*this;
        return old;
    }
    // The number of forward steps from `other` to this position; `other`
    // must lie at or before it. Linear in the leaves between the two.
    std::uint32_t operator-(const BTreeIteratorT& other) const;

private:
    // This position made the tree's End.
    void BecomeEnd() noexcept
    {
        m_Page = NONE;
        m_Slot = 0;
    }

    Tree* m_Tree = nullptr;
    std::uint64_t m_Page = 0;
    std::uint32_t m_Slot = 0;
    bool m_NeedsReload = true;
};

using BTreeIterator = BTreeIteratorT<BTree>;
using BTreeConstIterator = BTreeIteratorT<const BTree>;

extern template class VORSKBTREE_EXPORT BTreeIteratorT<BTree>;
extern template class VORSKBTREE_EXPORT BTreeIteratorT<const BTree>;

} // namespace VorskBTree
