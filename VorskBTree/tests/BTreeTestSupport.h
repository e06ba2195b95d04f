#pragma once
// Helpers of the B-tree's tests: a tree over byte keys, reach into the
// tree's private page store, scratch directories and file bytes.

#include <VorskBTree/VorskBTree.h>

#include "VorskTestSupport.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace VorskBTree {

// The granule of the file's layout.
inline constexpr std::uint64_t G = 65536;
// A new file: one granule grown once by 21.
inline constexpr std::uint64_t NEW_FILE_SIZE = 22 * G;

// A 4-byte big-endian key: keys sort as their numbers do.
inline std::string Number(std::uint32_t value)
{
    return {static_cast<char>(value >> 24), static_cast<char>(value >> 16), static_cast<char>(value >> 8),
            static_cast<char>(value)};
}

// A tree ordering keys as unsigned bytes, shorter first on a tie.
class ByteTree : public BTree {
public:
    struct Options {
        bool allowDuplicates = false;
        bool fixedKeySize = false;
        bool hasValue = true;
        bool fixedValueSize = false;
        std::uint32_t pageSize = 65536;
        std::uint32_t cacheSize = 1 << 20;
        bool readOnly = false;
        bool deleteOnClose = false;
        std::uint32_t fixedKeyLength = 0;
        std::uint32_t fixedValueLength = 0;
    };

    explicit ByteTree(const std::string& fileName);
    ByteTree(const std::string& fileName, const Options& options);

    using BTree::Add;
    using BTree::Remove;
    using BTree::Begin;
    using BTree::Clear;
    using BTree::End;
    using BTree::Erase;
    using BTree::Find;
    using BTree::FindEx;
    using BTree::Insert;
    using BTree::LowerBound;
    using BTree::UpperBound;
    using BTree::Update;

    // Shorthands over strings.
    std::pair<BTreeIterator, bool> Put(const std::string& key, const std::string& value = {});
    std::string KeyAt(const BTreeConstIterator& position) const;
    std::string ValueAt(const BTreeConstIterator& position) const;
    // Every record in order, as (key, value).
    std::vector<std::pair<std::string, std::string>> Records() const;

protected:
    bool Compare(const Record& a, const Record& b) const override;
};

// The tree's private side, for the tests.
class BTreeTestAccess {
public:
    static const PageHeader* LoadPage(const BTree& tree, std::uint64_t page) { return tree.LoadPage(page); }
    static PageHeader* LoadPageForUpdate(BTree& tree, std::uint64_t page) { return tree.LoadPageForUpdate(page); }
    static PageHeader* NewPage(BTree& tree, const PageHeader& header) { return tree.NewPage(header); }
    static void FreePage(BTree& tree, const PageHeader* page) { tree.FreePage(page); }
    static std::uint64_t GetFreeDataSpace(BTree& tree, std::uint64_t bytes) { return tree.GetFreeDataSpace(bytes); }
    static std::uint64_t GetPageOffset(const BTree& tree, std::uint64_t page) { return tree.GetPageOffset(page); }
    static std::uint64_t CommittedOffset(const BTree& tree, std::uint64_t page)
    {
        return *tree.GetStablePageOffset(page);
    }
    static void Grow(BTree& tree) { tree.Grow(); }
    static void ReleaseAllViews(const BTree& tree) { tree.ReleaseAllViews(); }
    static std::uint64_t GrownSize(std::uint64_t size) { return BTree::GrownSize(size); }
    static void AddIndexBlock(BTree& tree) { tree.AddIndexBlock(); }

    // Bytes of the leaves' fence keys the tree keeps.
    static std::size_t FenceLeafBytes(const BTree& tree);

    // Free regions as (offset, size).
    static std::vector<std::pair<std::uint64_t, std::uint64_t>> FreeRegions(const BTree& tree);
    static const std::map<std::uint64_t, std::uint64_t>& Pending(const BTree& tree)
    {
        return tree.m_PendingPageOffsets;
    }
    static std::vector<std::uint64_t> FreePageNumbers(const BTree& tree)
    {
        return {tree.m_FreePageNumbers.begin(), tree.m_FreePageNumbers.end()};
    }
    static void SetFreePageNumbers(BTree& tree, const std::vector<std::uint64_t>& numbers);
    static std::vector<std::uint64_t> FreedPages(const BTree& tree)
    {
        return {tree.m_FreedPages.begin(), tree.m_FreedPages.end()};
    }
    static std::vector<std::uint64_t> IndexBlockOffsets(const BTree& tree)
    {
        return {tree.m_IndexBlockOffsets.begin(), tree.m_IndexBlockOffsets.end()};
    }
    // Pretends the tree has `count` index blocks (offsets that do not exist).
    static void FakeIndexBlocks(BTree& tree, std::uint32_t count);
    static std::uint64_t NextPageNumber(const BTree& tree) { return tree.m_NextPageNumber; }
    static void SetNextPageNumber(BTree& tree, std::uint64_t next) { tree.m_NextPageNumber = next; }
    static void SetRecordCount(BTree& tree, std::uint32_t count) { tree.m_RecordCount = count; }
    static void CheckEnoughDiskSpace(const BTree& tree) { tree.CheckEnoughDiskSpace(); }
    static std::uint64_t RootPage(const BTree& tree) { return tree.m_RootPage; }
    static std::uint32_t MaxCachedViews(const BTree& tree) { return tree.m_MaxCachedViews; }
    // Bytes of the file's whole mapping the tree reads pages through.
    static std::uint64_t MappedBytes(const BTree& tree) { return tree.m_PagesSize; }
    static VorskFile::MemoryMapFile& File(BTree& tree) { return tree.m_File; }
    static void SetFixedKeyLength(BTree& tree, std::uint32_t length) { tree.SetFixedKeyLength(length); }
    static void SetFixedValueLength(BTree& tree, std::uint32_t length) { tree.SetFixedValueLength(length); }

    // Page layout.
    static Record GetRecord(const BTree& tree, const PageHeader* page, std::uint32_t slot)
    {
        return tree.GetRecord(page, slot);
    }
    static std::uint32_t RequiredSpace(const BTree& tree, const PageHeader* page, const Record& record)
    {
        return tree.GetRequiredRecordSpace(page, record);
    }
    static std::uint32_t FreeSpace(const BTree& tree, const PageHeader* page) { return tree.GetPageFreeSpace(page); }
    static std::uint64_t GetChild(const BTree& tree, const PageHeader* page, std::uint32_t i)
    {
        return tree.GetChild(page, i);
    }
    static void SetChild(const BTree& tree, PageHeader* page, std::uint32_t i, std::uint64_t child)
    {
        tree.SetChild(page, i, child);
    }
    static std::uint32_t ChildrenNumber(const BTree& tree, const PageHeader* page, std::uint64_t child)
    {
        return tree.GetChildrenNumber(page, child);
    }
    static void InsertRecord(const BTree& tree, const Record& record, PageHeader* page, std::uint32_t slot)
    {
        tree.InsertRecord(record, page, slot);
    }
    static void DeleteRecord(const BTree& tree, PageHeader* page, std::uint32_t slot)
    {
        tree.DeleteRecord(page, slot);
    }
    static void MoveRecords(const BTree& tree, PageHeader* source, std::uint32_t first, std::uint32_t last,
                            PageHeader* page, std::uint32_t at)
    {
        tree.MoveRecords(source, first, last, page, at);
    }
    static void InsertKey(const BTree& tree, const Record& record, PageHeader* page, std::uint32_t slot)
    {
        tree.InsertKey(record, page, slot);
    }
    static void DeleteKey(const BTree& tree, PageHeader* page, std::uint32_t slot) { tree.DeleteKey(page, slot); }
    static void ReplaceKey(const BTree& tree, const PageHeader* source, std::uint32_t sourceSlot, PageHeader* page,
                           std::uint32_t slot)
    {
        tree.ReplaceKey(source, sourceSlot, page, slot);
    }
    static void MoveKeys(const BTree& tree, PageHeader* source, std::uint32_t first, std::uint32_t last,
                         PageHeader* page, std::uint32_t at)
    {
        tree.MoveKeys(source, first, last, page, at);
    }
    static void ShrinkPage(const BTree& tree, PageHeader* page) { tree.ShrinkPage(page); }

    // Commit state.
    static BTreeInfo Header(const BTree& tree) { return *tree.Header(); }
    static bool CommitPrepared(const BTree& tree) { return tree.m_CommitStage == BTree::CommitStage::PREPARED; }
    static std::uint64_t CommittedBlockOffset(const BTree& tree) { return tree.m_CommittedBlockOffset; }
    // FindPage: 0 start of the equal run, 1 past it, 2 first not less.
    static std::uint64_t FindPage(const BTree& tree, const Record& key, std::uint64_t page, int operation)
    {
        const BTree::CacheOperation scope(tree);
        return tree.FindPage(key, page, static_cast<BTree::FindPageOperation>(operation));
    }
    // The height of the tree (1: a single leaf).
    static std::uint32_t Height(const BTree& tree) { return tree.Height(tree.m_RootPage); }
    static void FreeRegion(BTree& tree, std::uint64_t size, std::uint64_t offset)
    {
        tree.m_FreeRegions.Free(size, offset);
    }
    static void ReserveRegion(BTree& tree, std::uint64_t size, std::uint64_t offset)
    {
        tree.m_FreeRegions.Reserve(size, offset);
    }
};

namespace Testing {

using Vorsk::Testing::ReadFile;
using Vorsk::Testing::ScratchDirectory;
using Vorsk::Testing::WriteFile;

// `count` bytes of the file at `offset`.
std::string ReadBytes(const std::string& path, std::uint64_t offset, std::size_t count);
void WriteBytes(const std::string& path, std::uint64_t offset, const std::string& bytes);
std::uint64_t FileSize(const std::string& path);

// Little-endian bytes of a value, for expected layouts.
std::string U32(std::uint32_t value);
std::string U64(std::uint64_t value);

// A record over the bytes of `key` and `value`.
Record MakeRecord(const std::string& key, const std::string& value = {});
std::string KeyOf(const Record& record);
std::string ValueOf(const Record& record);

// An empty page of 65536 bytes, aligned as a mapped page, for the page
// layout operations.
class ScratchPage {
public:
    explicit ScratchPage(bool leaf);
    ~ScratchPage();

    ScratchPage(const ScratchPage&) = delete;
    ScratchPage& operator=(const ScratchPage&) = delete;

    PageHeader* Get() { return m_Page; }
    PageHeader* operator->() { return m_Page; }
    std::string Bytes(std::uint32_t offset, std::uint32_t count) const;

private:
    PageHeader* m_Page;
};

} // namespace Testing

} // namespace VorskBTree
