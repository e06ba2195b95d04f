// The consistency check of a tree: space, record order and count, and the
// separators of every internal page. Faults are BTreeException with fixed
// texts; the check reads and changes nothing but the view cache.

#include <VorskBTree/VorskBTree.h>

#include <VorskBTree/VorskBTreeExceptions.h>
#include "VorskBTreeGranules.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace VorskBTree {

namespace {

// Each check ends here at its first fault, so the checks that follow it do not run.
[[noreturn]] void Fault(const char16_t* text)
{
    throw BTreeException(text);
}

// A record copied out of its page.
class SavedRecord {
public:
    explicit SavedRecord(std::uint32_t capacity) : m_Key(capacity), m_Value(capacity) {}

    // Copies key and value so that the record can still be compared after its page's view is gone.
    // An object can be reused for one record after another without allocating.
    void Save(const Record& record)
    {
        // Clearing first keeps bytes of a longer earlier record from remaining behind a shorter
        // one.
        std::fill(m_Key.begin(), m_Key.end(), 0);
        std::fill(m_Value.begin(), m_Value.end(), 0);
        std::memcpy(m_Key.data(), record.Key, std::min<std::size_t>(record.KeySize, m_Key.size()));
        if (record.Value != nullptr)
            std::memcpy(m_Value.data(), record.Value, std::min<std::size_t>(record.ValueSize, m_Value.size()));
        // The saved record points into this object's own buffers, which keep their size after
        // construction. A copied SavedRecord would still point into the original.
        m_Record.Key = m_Key.data();
        m_Record.KeySize = record.KeySize;
        m_Record.Value = record.Value != nullptr ? m_Value.data() : nullptr;
        m_Record.ValueSize = record.ValueSize;
    }
    const Record& Get() const { return m_Record; }

private:
    std::vector<std::uint8_t> m_Key;
    std::vector<std::uint8_t> m_Value;
    Record m_Record;
};

} // namespace

// Space is checked first, then the records in iteration order, then the pages from the root down.
void BTree::ValidateTree()
{
    ValidateOffset();
    ValidateRecords();
    ValidatePage(m_RootPage, 0);
}

void BTree::ValidateOffset() const
{
    // One element per granule claimed; each must be claimed exactly once,
    // and together they must cover the file.
    std::vector<std::uint64_t> claimed;
    claimed.push_back(0);
    for (std::size_t k = 0; k < m_IndexBlockOffsets.size(); ++k) {
        const std::uint64_t blockOffset = m_IndexBlockOffsets[k];
        claimed.push_back(blockOffset);
        // The first page number that block k maps. With 1000 entries per block and
        // m_NextPageNumber 1500, block 1 starts at 1000 and only 500 of its entries are read. A
        // block starting at or past m_NextPageNumber is claimed itself, but its entries are
        // skipped.
        const std::uint64_t first = std::uint64_t(k) * m_EntriesPerIndexBlock;
        if (first >= m_NextPageNumber)
            continue;
        const auto* entries = static_cast<const std::uint64_t*>(m_File.GetView(blockOffset, 0));
        const std::uint64_t count = std::min<std::uint64_t>(m_EntriesPerIndexBlock, m_NextPageNumber - first);
        for (std::uint64_t j = 0; j < count; ++j) {
            if (entries[j] != NONE)
                claimed.push_back(entries[j]);
        }
        ReleaseFileView(blockOffset);
    }
    for (const auto& [page, location] : m_PendingPageOffsets)
        claimed.push_back(location);
    // A prepared commit keeps its block, and the pages of one found when
    // loading, out of the free space.
    for (std::uint64_t unit = 0; unit < m_CommittedBlockSize; unit += m_PageSize)
        claimed.push_back(m_CommittedBlockOffset + unit);
    for (const std::uint64_t location : m_PreparedLocations)
        claimed.push_back(location);
    for (const auto& [offset, size] : m_FreeRegions.ByOffset()) {
        for (std::uint64_t unit = 0; unit < size; unit += m_PageSize)
            claimed.push_back(offset + unit);
    }

    // Sorting puts equal offsets side by side, so one pass finds any granule claimed twice.
    std::sort(claimed.begin(), claimed.end());
    if (std::adjacent_find(claimed.begin(), claimed.end()) != claimed.end())
        Fault(u"The B-Tree is invalid. more than 1 offset value");
    const std::uint64_t size = m_File.Size();
    std::uint64_t expected = 0;
    // Without duplicates, the sorted claims must be 0, one page size, two page sizes and so on.
    // With pages of 65536 bytes and claims 0 and 131072, the second differs from the expected
    // 65536: a gap.
    for (const std::uint64_t offset : claimed) {
        if (offset != expected || offset >= size)
            Fault(u"The B-Tree is invalid. unused block");
        expected += m_PageSize;
    }
    // Catches unclaimed space at the end, which the loop cannot see: claims 0 and 65536 in a file
    // of 196608 bytes stop at 131072.
    if (expected != size)
        Fault(u"The B-Tree is invalid. unused block");
}

void BTree::ValidateRecords() const
{
    // The previous record is a copy because each step has its own cache scope, and the page it
    // came from may be released between steps.
    SavedRecord previous(m_PageSize);
    std::uint64_t count = 0;
    BTreeConstIterator position = Begin();
    while (!position.IsEnd()) {
        const CacheOperation scope(*this);
        const Record current = RecordAt(position);
        if (count != 0) {
            // With duplicates, only a smaller successor is a fault. Without them, the order must
            // be strict: for keys 5, 5 Compare is false both ways, which passes the first test and
            // fails the second.
            const bool disordered =
                m_AllowDuplicates ? Compare(current, previous.Get()) : !Compare(previous.Get(), current);
            if (disordered)
                Fault(u"The B-Tree is invalid. RecordBefore > recordCurrent");
        }
        previous.Save(current);
        // More records than counted: no need to walk on (a chain that loops
        // would never end).
        if (++count > m_RecordCount)
            Fault(u"The B-Tree is invalid. Bad size!");
        ++position;
    }
    // The loop has already refused a surplus, so a difference here means too few records.
    if (count != m_RecordCount)
        Fault(u"The B-Tree is invalid. Bad size!");
}

// Checks a page against its children and neighbours, then descends into each child.
void BTree::ValidatePage(std::uint64_t number, std::uint32_t depth) const
{
    // Bounds the recursion, so child links that form a cycle end in an exception.
    if (depth > MAX_TREE_DEPTH)
        ThrowInvalidFile();
    std::vector<std::uint64_t> children;
    {
        const CacheOperation scope(*this);
        const PageHeader* page = LoadPage(number);
        const std::uint32_t count = page->RecordCount;
        if (count == 0)
            return;
        // Slots count from 1, so the first pair is 1 and 2.
        for (std::uint32_t slot = 2; slot <= count; ++slot) {
            const Record before = GetRecord(page, slot - 1);
            const Record current = GetRecord(page, slot);
            const bool disordered = m_AllowDuplicates ? Compare(current, before) : !Compare(before, current);
            if (disordered)
                Fault(u"The B-Tree is invalid. KeyBefore > KeyCurrent");
        }
        if (page->IsLeaf)
            return;

        const PageHeader* previous = page->PreviousPage != NONE ? LoadPage(page->PreviousPage) : nullptr;
        const PageHeader* next = page->NextPage != NONE ? LoadPage(page->NextPage) : nullptr;
        // Callers must first check that the page has records, since slot 0 holds a child but no
        // record.
        const auto last = [this](const PageHeader* at) { return GetRecord(at, at->RecordCount); };
        for (std::uint32_t slot = 1; slot <= count; ++slot) {
            const Record separator = GetRecord(page, slot);
            // Separator s stands between children s - 1 and s, so a page with 3 records has
            // children 0 to 3.
            const PageHeader* left = LoadPage(GetChild(page, slot - 1));
            const PageHeader* right = LoadPage(GetChild(page, slot));
            // Equal records pass; pages without records have nothing to
            // compare.
            if (left->RecordCount != 0) {
                const Record lastLeft = last(left);
                if (Compare(separator, lastLeft))
                    Fault(u"The B-Tree is invalid. LastRecordChildren > ParentRecord");
                // The child's last record must not sort before the last record of this page's left
                // neighbour.
                if (previous != nullptr && previous->RecordCount != 0 && Compare(lastLeft, last(previous)))
                    Fault(u"The B-Tree is invalid. LeftSiblingRecord > ChildrenRecord");
            }
            if (right->RecordCount != 0) {
                const Record firstRight = GetRecord(right, 1);
                if (Compare(firstRight, separator))
                    Fault(u"The B-Tree is invalid. FirstRecordChildren < ParentRecord");
                // The mirror case: the child's first record must not sort after the right
                // neighbour's last.
                if (next != nullptr && next->RecordCount != 0 && Compare(last(next), firstRight))
                    Fault(u"The B-Tree is invalid. RightSiblingRecord < ChildrenRecord");
            }
        }
        // The numbers are copied out because the page must not be read once the scope has ended.
        for (std::uint32_t slot = 0; slot <= count; ++slot)
            children.push_back(GetChild(page, slot));
    }
    // Outside the scope, so that the views of a large tree are released as
    // the check goes.
    for (const std::uint64_t child : children)
        ValidatePage(child, depth + 1);
}

} // namespace VorskBTree
