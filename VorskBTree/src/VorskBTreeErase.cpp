// Deletion, rebalancing, replacement and emptying.
//
// A page other than the root whose free space exceeds UnderflowThreshold
// after a removal is rebalanced with a sibling under the same parent: it
// borrows one record (or key) from a sibling that could not take its
// content, or it is merged with one that can. Merges fold the right page
// into the left one, so page 0 stays the first leaf; a root left without
// keys is replaced by its only child.

#include <VorskBTree/VorskBTree.h>

#include <VorskBTree/VorskBTreeExceptions.h>

#include "VorskBTreeErrors.h"

#include <stdexcept>
#include <vector>

namespace VorskBTree {

namespace {

bool Inside(const void* bytes, const PageHeader* page, std::uint32_t pageSize)
{
    const auto* at = static_cast<const std::uint8_t*>(bytes);
    const auto* start = reinterpret_cast<const std::uint8_t*>(page);
    return at != nullptr && at >= start && at < start + pageSize;
}

} // namespace

// ---- Erasure ---------------------------------------------------------------------

bool BTree::Erase(const BTreeIterator& position, bool& positionKnown, BTreeIterator& next)
{
    positionKnown = false;
    next = m_End;
    CheckChangeable();
    if (position.GetBTree() != this || position.IsEnd())
        throw std::invalid_argument("BTree::Erase: the position is not a record of this tree");

    const CacheOperation scope(*this);
    const std::uint64_t number = position.GetCurrentPage();
    const std::uint32_t slot = position.GetCurrentRecord();
    const PageHeader* current = LoadPage(number);
    if (!current->IsLeaf || slot == 0 || slot > current->RecordCount)
        throw std::invalid_argument("BTree::Erase: the position is not a record of this tree");

    PageHeader* leaf = LoadPageForUpdate(number);
    DeleteRecord(leaf, slot);
    --m_RecordCount;
    if (number != m_RootPage && GetPageFreeSpace(leaf) > m_UnderflowThreshold) {
        // Records may move: the caller searches again.
        Vorsk::FastVector<std::uint64_t> path;
        GetPath(number, path);
        BalanceSubTree(number, path);
        return true;
    }
    positionKnown = true;
    if (slot <= leaf->RecordCount)
        next = BTreeIterator(number, slot, this);
    else if (leaf->NextPage != NONE)
        next = BTreeIterator(leaf->NextPage, 1, this);
    return true;
}

std::uint32_t BTree::Erase(const Record& key)
{
    CheckChangeable();
    std::uint32_t count = 0;
    BTreeIterator position = Find(key);
    while (!position.IsEnd()) {
        bool positionKnown = false;
        BTreeIterator next;
        Erase(position, positionKnown, next);
        ++count;
        if (!positionKnown) {
            // Rebalancing moved records: search again.
            position = Find(key);
            continue;
        }
        // The equal records follow one another: the next one, if any, is
        // where the erased one was.
        const CacheOperation scope(*this);
        position = !next.IsEnd() && !Compare(key, RecordAt(next)) ? next : m_End;
    }
    return count;
}

// ---- Paths -----------------------------------------------------------------------

std::uint32_t BTree::Height(std::uint64_t page) const
{
    std::uint32_t height = 1;
    for (const PageHeader* at = LoadPage(page); !at->IsLeaf; at = LoadPage(GetChild(at, 0))) {
        if (++height > MAX_TREE_DEPTH)
            ThrowInvalidFile();
    }
    return height;
}

void BTree::GetPath(std::uint64_t page, Vorsk::FastVector<std::uint64_t>& path) const
{
    path.clear();
    if (page == m_RootPage)
        return;
    const std::uint32_t below = Height(page);
    const std::uint32_t total = Height(m_RootPage);
    if (below >= total)
        ThrowInvalidFile();

    // Down to the page's level by one of its keys; a page without keys
    // (emptied by the removal) is found from the first page of its level.
    const PageHeader* target = LoadPage(page);
    const std::uint32_t keys = target->RecordCount;
    const bool byKey = keys != 0;
    const Record key = byKey ? GetRecord(target, keys > 1 ? keys / 2 : 1) : Record{};
    std::uint64_t current = m_RootPage;
    for (std::uint32_t level = below; level < total; ++level) {
        const PageHeader* at = LoadPage(current);
        if (at->IsLeaf)
            ThrowInvalidFile();
        path.push_back(current);
        current = GetChild(at, byKey ? FindLargestRecord(at, key) : 0);
    }

    // Keys equal to a separator can hide the page to the right of the page
    // the descent reached: walk along the level, keeping the path of the
    // current page. Leaving the last child of a parent moves that path
    // entry to the parent's next page, and so on upward.
    for (std::uint64_t steps = 0; current != page; ++steps) {
        const PageHeader* at = LoadPage(current);
        if (at->NextPage == NONE || steps > m_NextPageNumber)
            ThrowInvalidFile();
        std::uint64_t left = current;
        for (std::size_t level = path.size(); level-- > 0;) {
            const PageHeader* parent = LoadPage(path[level]);
            if (GetChild(parent, parent->RecordCount) != left)
                break;
            left = path[level];
            path[level] = parent->NextPage;
            if (path[level] == NONE)
                ThrowInvalidFile();
        }
        current = at->NextPage;
    }

    const PageHeader* parent = LoadPage(path.back());
    if (GetChild(parent, GetChildrenNumber(parent, page)) != page)
        ThrowInvalidFile();
}

// ---- Rebalancing ------------------------------------------------------------------

void BTree::BalanceSubTree(std::uint64_t number, Vorsk::FastVector<std::uint64_t>& path)
{
    // A borrowing may first split the parent (to make room for a longer
    // separator) and start again; each start finds the page under a parent
    // with more room.
    for (std::uint32_t attempt = 0; attempt <= MAX_TREE_DEPTH; ++attempt) {
        if (path.empty())
            ThrowInvalidFile();
        const std::uint64_t parentNumber = path.back();
        const PageHeader* parent = LoadPage(parentNumber);
        const std::uint32_t child = GetChildrenNumber(parent, number);
        if (GetChild(parent, child) != number)
            ThrowInvalidFile();
        const PageHeader* page = LoadPage(number);
        const bool leaf = page->IsLeaf != 0;
        const std::uint64_t leftNumber = child > 0 ? page->PreviousPage : NONE;
        const std::uint64_t rightNumber = child < parent->RecordCount ? page->NextPage : NONE;
        const PageHeader* left = leftNumber != NONE ? LoadPage(leftNumber) : nullptr;
        const PageHeader* right = rightNumber != NONE ? LoadPage(rightNumber) : nullptr;

        // The bytes a merge moves into the left page (from this page) or
        // into this page (from the right one); internal pages also take
        // down the parent's separator between the two.
        const auto separatorSpace = [&](std::uint32_t key) {
            return GetRecord(parent, key).KeySize + 4 + (m_FixedKeySize ? 0 : 4);
        };
        const std::uint32_t needLeft = page->DirectorySize + page->DataSize + (leaf ? 0 : separatorSpace(child));
        const std::uint32_t needRight =
            right == nullptr ? 0 : right->DirectorySize + right->DataSize + (leaf ? 0 : separatorSpace(child + 1));

        if (left != nullptr && GetPageFreeSpace(left) < needLeft && left->RecordCount >= 3) {
            // Borrow the left page's last record (or key).
            const std::uint32_t last = left->RecordCount;
            const Record separator = GetRecord(left, leaf ? last - 1 : last);
            if (GetPageFreeSpace(parent) + GetRecord(parent, child).KeySize < separator.KeySize) {
                path.pop_back();
                SplitChildPage(parentNumber, FindMedianRecord(parent), path);
                GetPath(number, path);
                continue;
            }
            PageHeader* target = LoadPageForUpdate(number);
            PageHeader* source = LoadPageForUpdate(leftNumber);
            PageHeader* above = LoadPageForUpdate(parentNumber);
            if (leaf) {
                InsertRecord(source, last, target, 1);
                DeleteRecord(source, last);
                ReplaceKey(source, last - 1, above, child);
            } else {
                const std::uint64_t firstChild = GetChild(target, 0);
                InsertKey(above, child, target, 1);
                SetChild(target, 1, firstChild);
                ReplaceKey(source, last, above, child);
                SetChild(target, 0, GetChild(source, last));
                DeleteKey(source, last);
            }
            return;
        }

        if (right != nullptr && GetPageFreeSpace(page) < needRight && right->RecordCount >= 3) {
            // Borrow the right page's first record (or key).
            const Record separator = GetRecord(right, 1);
            if (GetPageFreeSpace(parent) + GetRecord(parent, child + 1).KeySize < separator.KeySize) {
                path.pop_back();
                SplitChildPage(parentNumber, FindMedianRecord(parent), path);
                GetPath(number, path);
                continue;
            }
            PageHeader* target = LoadPageForUpdate(number);
            PageHeader* source = LoadPageForUpdate(rightNumber);
            PageHeader* above = LoadPageForUpdate(parentNumber);
            const std::uint32_t end = target->RecordCount + 1;
            if (leaf) {
                InsertRecord(source, 1, target, end);
                DeleteRecord(source, 1);
                ReplaceKey(target, end, above, child + 1);
            } else {
                InsertKey(above, child + 1, target, end);
                SetChild(target, end, GetChild(source, 0));
                ReplaceKey(source, 1, above, child + 1);
                SetChild(source, 0, GetChild(source, 1));
                DeleteKey(source, 1);
            }
            return;
        }

        if (left != nullptr && GetPageFreeSpace(left) >= needLeft)
            MergePage(number, leftNumber, path);
        else if (right != nullptr && GetPageFreeSpace(page) >= needRight)
            MergePage(rightNumber, number, path);
        return;
    }
    ThrowInvalidFile();
}

void BTree::MergePage(std::uint64_t rightNumber, std::uint64_t leftNumber, Vorsk::FastVector<std::uint64_t>& path)
{
    if (path.empty())
        ThrowInvalidFile();
    const std::uint64_t parentNumber = path.back();
    PageHeader* parent = LoadPageForUpdate(parentNumber);
    const std::uint32_t child = GetChildrenNumber(parent, rightNumber);
    if (child == 0 || GetChild(parent, child) != rightNumber || GetChild(parent, child - 1) != leftNumber)
        ThrowInvalidFile();

    // The right page is freed, so it is only read: its content goes to the
    // left page, which takes it behind its own.
    const PageHeader* source = LoadPage(rightNumber);
    PageHeader* target = LoadPageForUpdate(leftNumber);
    const std::uint32_t base = target->RecordCount;
    if (source->IsLeaf) {
        for (std::uint32_t slot = 1; slot <= source->RecordCount; ++slot)
            InsertRecord(source, slot, target, base + slot);
    } else {
        InsertKey(parent, child, target, base + 1);
        SetChild(target, base + 1, GetChild(source, 0));
        for (std::uint32_t slot = 1; slot <= source->RecordCount; ++slot) {
            InsertKey(source, slot, target, base + 1 + slot);
            SetChild(target, base + 1 + slot, GetChild(source, slot));
        }
    }
    DeleteKey(parent, child);

    target->NextPage = source->NextPage;
    if (source->NextPage != NONE)
        LoadPageForUpdate(source->NextPage)->PreviousPage = leftNumber;
    FreePage(source);

    if (parentNumber != m_RootPage) {
        if (GetPageFreeSpace(parent) > m_UnderflowThreshold) {
            path.pop_back();
            BalanceSubTree(parentNumber, path);
        }
    } else if (parent->RecordCount == 0) {
        // The root lost its last key: its only child becomes the root.
        FreePage(parent);
        m_RootPage = leftNumber;
    }
}

// ---- Replacement and emptying ----------------------------------------------------------

BTreeIterator BTree::Update(const BTreeIterator& position, const Record& record)
{
    CheckChangeable();
    const std::uint32_t valueSize = m_HasValue ? record.ValueSize : 0;
    if (record.KeySize > m_MaxRecordSize || valueSize > m_MaxRecordSize - record.KeySize)
        ThrowRecordTooLargeException(m_FileName);
    if ((m_FixedKeySize && record.KeySize != m_FixedKeyLength) ||
        (m_HasValue && m_FixedValueSize && record.ValueSize != m_FixedValueLength))
        throw BTreeInvalidPageSizeException(VORSK_BTREE_MESSAGE(BTreeMessages::INVALID_FIXED_SIZE, m_FileName));
    if (position.GetBTree() != this || position.IsEnd())
        throw std::invalid_argument("BTree::Update: the position is not a record of this tree");

    const CacheOperation scope(*this);
    const std::uint64_t number = position.GetCurrentPage();
    const std::uint32_t slot = position.GetCurrentRecord();
    const PageHeader* current = LoadPage(number);
    if (!current->IsLeaf || slot == 0 || slot > current->RecordCount)
        throw std::invalid_argument("BTree::Update: the position is not a record of this tree");
    const Record old = GetRecord(current, slot);
    if (Compare(old, record) || Compare(record, old))
        throw std::invalid_argument("BTree::Update: the record's key differs from the key at the position");

    // A record read from this very leaf would move (or be freed) under its
    // own copy: it is copied first. (When the leaf is still the committed
    // page, the change goes to a copy and the record stays valid anyway.)
    std::vector<std::uint8_t> copy;
    Record replacement = record;
    if (Inside(record.Key, current, m_PageSize) || Inside(record.Value, current, m_PageSize)) {
        copy.assign(record.Key, record.Key + record.KeySize);
        if (record.Value != nullptr)
            copy.insert(copy.end(), record.Value, record.Value + record.ValueSize);
        replacement.Key = copy.data();
        if (record.Value != nullptr)
            replacement.Value = copy.data() + record.KeySize;
    }

    const std::int64_t growth = static_cast<std::int64_t>(valueSize) - (m_HasValue ? old.ValueSize : 0);
    if (growth <= 0 || growth <= static_cast<std::int64_t>(GetPageFreeSpace(current))) {
        PageHeader* leaf = LoadPageForUpdate(number);
        DeleteRecord(leaf, slot);
        InsertRecord(replacement, leaf, slot);
        return BTreeIterator(number, slot, this);
    }
    bool positionKnown;
    BTreeIterator next;
    Erase(position, positionKnown, next);
    return InsertChecked(replacement).first;
}

void BTree::Clear()
{
    CheckChangeable();
    ReleaseAllViews();
    Create();
}

} // namespace VorskBTree
