// Search and insertion: the descent, the bounds, the walks along the leaf
// chain, and insertion with top-down splitting.
//
// Every operation runs inside one operation scope, so the page pointers it
// takes stay mapped until it ends. A page loaded for reading must be
// loaded again for writing (LoadPageForUpdate) before a change: the first
// change of a page in a transaction moves it to a copy.

#include <VorskBTree/VorskBTree.h>

#include <VorskBTree/VorskBTreeExceptions.h>

#include "VorskBTreeErrors.h"
#include "VorskBTreeGranules.h"

#include <algorithm>
#include <limits>
#include <vector>

namespace VorskBTree {

namespace {

// A copy of a key, so that it outlives changes of the page it came from.
struct KeyCopy {
    explicit KeyCopy(const Record& record) : bytes(record.Key, record.Key + record.KeySize) {}
    Record Get() const
    {
        Record record;
        record.Key = bytes.data();
        record.KeySize = static_cast<std::uint32_t>(bytes.size());
        return record;
    }
    std::vector<std::uint8_t> bytes;
};

} // namespace

// ---- Checks --------------------------------------------------------------------

void BTree::CheckChangeable() const
{
    CheckWritable();
    // While a commit is prepared its block and pages are on the disk and
    // named by the header; a change now could not be part of that commit.
    if (m_CommitStage != CommitStage::NONE)
        throw BTreeException(VORSK_BTREE_MESSAGE(BTreeMessages::COMMIT_IN_PROGRESS, m_FileName));
}

// ---- Reading -------------------------------------------------------------------

Record BTree::RecordAt(const BTreeConstIterator& position) const
{
    return GetRecord(LoadPage(position.GetCurrentPage()), position.GetCurrentRecord());
}

BTreeIterator BTree::Writable(const BTreeConstIterator& position)
{
    if (position.IsEnd())
        return m_End;
    return BTreeIterator(position.GetCurrentPage(), position.GetCurrentRecord(), this);
}

const PageHeader* BTree::Descend(const Record& key, std::uint64_t& leaf, const BTreeFenceBlock*& fences) const
{
    leaf = m_RootPage;
    const PageHeader* page = LoadPage(leaf, &fences);
    for (std::uint32_t depth = 0; !page->IsLeaf; ++depth) {
        if (depth > MAX_TREE_DEPTH)
            ThrowInvalidFile();
        leaf = GetChild(page, SearchPage(leaf, page, fences, key));
        page = LoadPage(leaf, &fences);
    }
    return page;
}

std::uint64_t BTree::FindPage(const Record& key, std::uint64_t page, FindPageOperation operation) const
{
    std::uint64_t number = page;
    const PageHeader* current = LoadPage(number);
    const auto last = [this](const PageHeader* at) { return GetRecord(at, at->RecordCount); };
    if (current->RecordCount != 0 && Compare(key, last(current)))
        return number;

    const auto moveTo = [&](std::uint64_t next) {
        number = next;
        current = LoadPage(number);
    };

    std::uint64_t steps = 0;
    const auto step = [&]() {
        if (++steps > m_NextPageNumber)
            ThrowInvalidFile(); // a chain that loops
    };
    switch (operation) {
    case FindPageOperation::FirstNotLess:
        if (current->RecordCount == 0 || Compare(last(current), key)) {
            while (current->NextPage != NONE) {
                step();
                moveTo(current->NextPage);
                if (current->RecordCount != 0 && !Compare(last(current), key))
                    break;
            }
        }
        break;
    case FindPageOperation::PastEqualRun:
        while (current->NextPage != NONE) {
            step();
            moveTo(current->NextPage);
            if (current->RecordCount != 0 && Compare(key, last(current)))
                break;
        }
        break;
    case FindPageOperation::StartOfEqualRun:
        while (current->PreviousPage != NONE) {
            step();
            moveTo(current->PreviousPage);
            if (current->RecordCount != 0 && Compare(GetRecord(current, 1), key))
                break;
        }
        break;
    }
    return number;
}

BTreeConstIterator BTree::Bound(const Record& key, bool lower, bool* equal) const
{
    if (equal != nullptr)
        *equal = false;
    const CacheOperation scope(*this);
    std::uint64_t leaf = 0;
    const BTreeFenceBlock* fences = nullptr;
    const PageHeader* leafPage = Descend(key, leaf, fences);
    const std::uint32_t before = SearchPage(leaf, leafPage, fences, key);
    // On the first record of the leaf not before the key, on the first
    // record of the next leaf, or End.
    BTreeConstIterator position(leaf, before, this);
    Record found;
    if (before < leafPage->RecordCount) {
        position = BTreeConstIterator(leaf, before + 1, this);
        found = GetKey(leafPage, before + 1);
    } else {
        ++position;
        if (position.IsEnd())
            return position;
        found = RecordAt(position);
    }
    if (Compare(key, found))
        return position;
    // The key is in the tree: a lower bound ends on an equal record.
    if (equal != nullptr)
        *equal = true;
    if (!m_AllowDuplicates) {
        // Keys are unique: the record found is the one equal to the key.
        if (!lower)
            ++position;
        return position;
    }

    // An equal key: the run of equal keys may span leaves either way.
    const PageHeader* page = LoadPage(position.GetCurrentPage());
    if (!lower) {
        if (page->NextPage != NONE) {
            const PageHeader* next = LoadPage(page->NextPage);
            if (next->RecordCount != 0 && !Compare(key, GetRecord(next, next->RecordCount)))
                position = BTreeConstIterator(
                    FindPage(key, position.GetCurrentPage(), FindPageOperation::PastEqualRun), 1, this);
        }
        while (!position.IsEnd() && !Compare(key, RecordAt(position)))
            ++position;
        return position;
    }

    if (page->PreviousPage != NONE) {
        const PageHeader* previous = LoadPage(page->PreviousPage);
        if (previous->RecordCount != 0 && !Compare(GetRecord(previous, 1), key)) {
            const std::uint64_t start = FindPage(key, position.GetCurrentPage(), FindPageOperation::StartOfEqualRun);
            position = BTreeConstIterator(start, LoadPage(start)->RecordCount, this);
        }
    }
    while (position != m_ConstFirst && !Compare(RecordAt(position), key)) {
        --position;
        if (position.IsEnd())
            ThrowInvalidFile(); // only Begin steps back to End
    }
    if (Compare(RecordAt(position), key))
        ++position;
    return position;
}

BTreeConstIterator BTree::FindConst(const Record& key) const
{
    bool equal = false;
    const BTreeConstIterator position = Bound(key, true, &equal);
    return equal ? position : m_ConstEnd;
}

bool BTree::FindRecord(const Record& key, Record& found) const
{
    if (!m_AllowDuplicates) {
        // Unique keys: the first record not before the key is the one, or
        // no record has the key. Bound's walk, without positions.
        std::uint64_t number = 0;
        const BTreeFenceBlock* fences = nullptr;
        const PageHeader* page = Descend(key, number, fences);
        const std::uint32_t before = SearchPage(number, page, fences, key);
        std::uint32_t slot = before + 1;
        if (before >= page->RecordCount) {
            if (page->NextPage == NONE)
                return false;
            page = LoadPage(page->NextPage);
            slot = 1;
        }
        found = GetRecord(page, slot);
        return slot <= page->RecordCount && !Compare(key, found);
    }
    bool equal = false;
    const BTreeConstIterator position = Bound(key, true, &equal);
    if (!equal)
        return false;
    found = RecordAt(position);
    return true;
}

BTreeIterator BTree::Find(const Record& key)
{
    return Writable(FindConst(key));
}

BTreeConstIterator BTree::Find(const Record& key) const
{
    return FindConst(key);
}

BTreeIterator BTree::FindEx(const BTreeIterator& position, const Record& key)
{
    if (position.IsEnd())
        return m_End;
    const CacheOperation scope(*this);
    const std::uint64_t page = FindPage(key, position.GetCurrentPage(), FindPageOperation::FirstNotLess);
    BTreeConstIterator found(page, FindLargestRecord(LoadPage(page), key), this);
    ++found;
    if (!found.IsEnd()) {
        const Record record = RecordAt(found);
        if (!Compare(key, record) && !Compare(record, key))
            return Writable(found);
    }
    return m_End;
}

BTreeIterator BTree::LowerBound(const Record& key)
{
    return Writable(Bound(key, true));
}

BTreeConstIterator BTree::LowerBound(const Record& key) const
{
    return Bound(key, true);
}

BTreeIterator BTree::UpperBound(const Record& key)
{
    return Writable(Bound(key, false));
}

BTreeConstIterator BTree::UpperBound(const Record& key) const
{
    return Bound(key, false);
}

// ---- Insertion -------------------------------------------------------------------

std::pair<BTreeIterator, bool> BTree::Insert(const Record& record)
{
    CheckChangeable();
    const std::uint32_t valueSize = m_HasValue ? record.ValueSize : 0;
    if ((m_FixedKeySize && record.KeySize != m_FixedKeyLength) ||
        (m_HasValue && m_FixedValueSize && record.ValueSize != m_FixedValueLength))
        throw BTreeInvalidPageSizeException(VORSK_BTREE_MESSAGE(BTreeMessages::INVALID_FIXED_SIZE, m_FileName));
    // A larger record could leave a full page with too few records to
    // split; the typed maps check first, this guards every other caller.
    if (record.KeySize > m_MaxRecordSize || valueSize > m_MaxRecordSize - record.KeySize)
        ThrowRecordTooLargeException(m_FileName);
    if (m_RecordCount == std::numeric_limits<std::uint32_t>::max())
        throw BTreeException(VORSK_BTREE_MESSAGE(BTreeMessages::FILE_SIZE_LIMIT, m_FileName));
    CheckEnoughDiskSpace();
    return InsertChecked(record);
}

std::pair<BTreeIterator, bool> BTree::InsertChecked(const Record& record)
{
    const CacheOperation scope(*this);
    m_Path.clear();
    const PageHeader* root = LoadPage(m_RootPage);
    if (GetRequiredRecordSpace(root, record) > GetPageFreeSpace(root))
        SplitChildPage(m_RootPage, SplitPointFor(root, record), m_Path);
    m_Path.clear();
    const auto result = InsertNonFullPage(m_RootPage, record, m_Path);
    if (result.second)
        ++m_RecordCount;
    return result;
}

std::pair<BTreeIterator, bool> BTree::InsertNonFullPage(std::uint64_t page, const Record& record,
                                                        Vorsk::FastVector<std::uint64_t>& path)
{
    std::uint64_t number = page;
    // One sharing per insertion: should the record still not fit the leaf
    // it reaches afterwards, that leaf splits.
    bool shared = false;
    // Each round descends one level or splits one page; a sound tree needs
    // far fewer rounds than this bound.
    for (std::uint32_t round = 0; round < 64 * MAX_TREE_DEPTH; ++round) {
        path.push_back(number);
        const PageHeader* current = LoadPage(number);
        if (current->IsLeaf) {
            const std::uint32_t slot = SearchPage(number, current, record);
            if (!m_AllowDuplicates) {
                // An equal key is the next record, possibly the first of
                // the next leaf.
                if (slot < current->RecordCount) {
                    if (!Compare(record, GetKey(current, slot + 1)))
                        return {BTreeIterator(number, slot + 1, this), false};
                } else {
                    BTreeConstIterator next(number, slot, this);
                    ++next;
                    if (!next.IsEnd() && !Compare(record, RecordAt(next)))
                        return {Writable(next), false};
                }
            }
            InsertRecord(record, LoadPageForUpdate(number), slot + 1);
            return {BTreeIterator(number, slot + 1, this), true};
        }

        const std::uint32_t index = SearchPage(number, current, record);
        const std::uint64_t child = GetChild(current, index);
        const PageHeader* childPage = LoadPage(child);
        if (GetPageFreeSpace(childPage) >= GetRequiredRecordSpace(childPage, record)) {
            number = child;
            continue;
        }
        if (m_SiblingSharing && !shared && childPage->IsLeaf) {
            shared = true;
            if (ShareWithSibling(number, index, record)) {
                // Descend again: the record's leaf may now be the sibling.
                path.pop_back();
                continue;
            }
        }
        // A full child is split before the descent enters it, so that the
        // insertion never has to climb back; then start again from the
        // root, which the split may have changed.
        SplitChildPage(child, SplitPointFor(childPage, record), path);
        path.clear();
        number = m_RootPage;
    }
    ThrowInvalidFile();
}

bool BTree::ShareWithSibling(std::uint64_t parentNumber, std::uint32_t index, const Record& record)
{
    const PageHeader* parent = LoadPage(parentNumber);
    const PageHeader* full = LoadPage(GetChild(parent, index));
    const std::uint32_t least = std::max(2 * GetRequiredRecordSpace(full, record), m_PageSize / SHARE_FREE_FRACTION);
    std::uint32_t sibling = index;
    std::uint32_t room = 0;
    for (const std::uint32_t candidate : {index - 1, index + 1}) {
        // (index - 1 wraps for the first child.)
        if (candidate > parent->RecordCount)
            continue;
        const PageHeader* page = LoadPage(GetChild(parent, candidate));
        if (!page->IsLeaf)
            ThrowInvalidFile();
        const std::uint32_t free = GetPageFreeSpace(page);
        if (free >= least && free > room) {
            sibling = candidate;
            room = free;
        }
    }
    if (sibling == index)
        return false;

    // Child i - 1 and child i of the parent, separated by its key i.
    const std::uint32_t rightIndex = std::max(index, sibling);
    const std::uint64_t leftNumber = GetChild(parent, rightIndex - 1);
    const std::uint64_t rightNumber = GetChild(parent, rightIndex);
    const PageHeader* left = LoadPage(leftNumber);
    const PageHeader* right = LoadPage(rightNumber);
    if (left->NextPage != rightNumber || right->PreviousPage != leftNumber)
        ThrowInvalidFile();

    // The left page keeps the records up to the first one whose
    // predecessors (of both pages, in order) reach half of the bytes,
    // fewer when they would not fit it; the rest must fit the right page.
    const std::uint32_t count = left->RecordCount + right->RecordCount;
    const auto recordAt = [&](std::uint32_t i) {
        return i < left->RecordCount ? GetRecord(left, i + 1) : GetRecord(right, i + 1 - left->RecordCount);
    };
    const std::uint64_t total = std::uint64_t(left->DataSize) + left->DirectorySize + right->DataSize +
                                right->DirectorySize;
    const std::uint64_t capacity = m_PageSize - PAGE_HEADER_SIZE;
    std::uint64_t sum = 0;
    std::uint32_t keep = 0;
    while (keep < count && 2 * sum < total) {
        const std::uint32_t size = GetRequiredRecordSpace(left, recordAt(keep));
        if (sum + size > capacity)
            break;
        sum += size;
        ++keep;
    }
    if (keep == 0 || keep == count || keep == left->RecordCount || total - sum > capacity)
        return false;
    // The new separator, the left page's last key, must fit the parent in
    // place of the old one.
    const KeyCopy separatorCopy(recordAt(keep - 1));
    const Record separator = separatorCopy.Get();
    if (GetPageFreeSpace(parent) + GetKey(parent, rightIndex).KeySize < separator.KeySize)
        return false;

    // Both pages are written anew from packed copies of what they hold.
    std::vector<std::uint8_t> copies(2 * std::size_t(m_PageSize));
    PageHeader* leftPage = LoadPageForUpdate(leftNumber);
    PageHeader* rightPage = LoadPageForUpdate(rightNumber);
    CopyUsedBytes(copies.data(), reinterpret_cast<const std::uint8_t*>(leftPage));
    CopyUsedBytes(copies.data() + m_PageSize, reinterpret_cast<const std::uint8_t*>(rightPage));
    const auto* leftCopy = reinterpret_cast<const PageHeader*>(copies.data());
    const auto* rightCopy = reinterpret_cast<const PageHeader*>(copies.data() + m_PageSize);
    for (PageHeader* page : {leftPage, rightPage}) {
        page->RecordCount = 0;
        page->DataSize = 0;
        page->DataEnd = PAGE_HEADER_SIZE;
        page->DirectorySize = 0;
    }
    for (std::uint32_t i = 0; i < count; ++i) {
        PageHeader* to = i < keep ? leftPage : rightPage;
        const Record at = i < leftCopy->RecordCount ? GetRecord(leftCopy, i + 1)
                                                    : GetRecord(rightCopy, i + 1 - leftCopy->RecordCount);
        InsertRecord(at, to, to->RecordCount + 1);
    }
    ReplaceKey(leftPage, leftPage->RecordCount, LoadPageForUpdate(parentNumber), rightIndex);
    return true;
}

std::uint32_t BTree::SplitPointFor(const PageHeader* page, const Record& record) const
{
    const std::uint32_t count = page->RecordCount;
    if (m_AppendSplits && page->NextPage == NONE && count >= 4 && Compare(GetKey(page, count - 1), record))
        return count - 2;
    return FindMedianRecord(page);
}

std::uint32_t BTree::FindMedianRecord(const PageHeader* page) const
{
    const std::uint32_t count = page->RecordCount;
    if (m_FixedKeySize && m_FixedValueSize)
        return (count + 1) / 2;
    if (count <= 3)
        return 1;
    // Balance bytes: the left half keeps the slots up to the first one
    // whose predecessors reach half of the page, and at least two records
    // go right.
    const std::uint32_t half = (m_PageSize - page->DirectorySize - PAGE_HEADER_SIZE) / 2;
    std::uint64_t sum = 0;
    std::uint32_t median = count;
    for (std::uint32_t slot = 1; slot <= count; ++slot) {
        if (sum >= half) {
            median = slot;
            break;
        }
        const Record record = GetRecord(page, slot);
        sum += record.KeySize + record.ValueSize;
    }
    return std::clamp<std::uint32_t>(median, 1, count - 2);
}

void BTree::SplitChildPage(std::uint64_t number, std::uint32_t median, Vorsk::FastVector<std::uint64_t>& path)
{
    PageHeader* page = LoadPageForUpdate(number);
    const std::uint32_t count = page->RecordCount;
    if (count < 2 || median == 0 || median >= count)
        ThrowInvalidFile(); // a page that needs splitting holds at least four records
    const bool leaf = page->IsLeaf != 0;

    PageHeader header{};
    header.PreviousPage = number;
    header.NextPage = page->NextPage;
    header.DataEnd = PAGE_HEADER_SIZE;
    header.DirectorySize = leaf ? 0 : 8;
    header.IsLeaf = page->IsLeaf;
    PageHeader* right = NewPage(header);
    const std::uint64_t rightNumber = right->PageNumber;
    if (page->NextPage != NONE)
        LoadPageForUpdate(page->NextPage)->PreviousPage = rightNumber;
    page->NextPage = rightNumber;

    // The separator: a copy of the largest key that stays left (leaf), or
    // the middle key, which moves up (internal page).
    const KeyCopy separatorCopy(GetRecord(page, median));
    const Record separator = separatorCopy.Get();
    if (leaf) {
        MoveRecords(page, median + 1, count, right, 1);
    } else {
        MoveKeys(page, median + 1, count, right, 1);
        SetChild(right, 0, GetChild(page, median));
    }

    if (number == m_RootPage) {
        PageHeader rootHeader{};
        rootHeader.PreviousPage = NONE;
        rootHeader.NextPage = NONE;
        rootHeader.DataEnd = PAGE_HEADER_SIZE;
        rootHeader.DirectorySize = 8;
        rootHeader.IsLeaf = 0;
        PageHeader* root = NewPage(rootHeader);
        SetChild(root, 0, number);
        InsertKey(separator, root, 1);
        SetChild(root, 1, rightNumber);
        m_RootPage = root->PageNumber;
        if (!leaf)
            DeleteKey(page, median);
        return;
    }

    if (path.empty())
        ThrowInvalidFile();
    std::uint64_t parentNumber = path.back();
    path.pop_back();
    PageHeader* parent = LoadPageForUpdate(parentNumber);
    std::uint32_t child = GetChildrenNumber(parent, number);
    if (GetChild(parent, child) != number)
        ThrowInvalidFile();
    if (GetPageFreeSpace(parent) < GetRequiredRecordSpace(parent, separator)) {
        SplitChildPage(parentNumber, SplitPointFor(parent, separator), path);
        parent = LoadPageForUpdate(parentNumber);
        // The parent kept its children 0 to RecordCount; the others now
        // hang under its new right sibling, from its child 0 on.
        if (child > parent->RecordCount) {
            child -= parent->RecordCount + 1;
            parentNumber = parent->NextPage;
            parent = LoadPageForUpdate(parentNumber);
        }
        if (GetChild(parent, child) != number)
            ThrowInvalidFile();
    }
    InsertKey(separator, parent, child + 1);
    SetChild(parent, child + 1, rightNumber);
    if (!leaf)
        DeleteKey(page, median);
}

} // namespace VorskBTree
