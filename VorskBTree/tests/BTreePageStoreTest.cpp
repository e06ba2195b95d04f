// The page store: copies on first change, new and freed pages, free space,
// growth of the file and of the page index, the view cache.

#include <VorskBTree/VorskBTreeExceptions.h>
#include <VorskFile/VorskFileExceptions.h>

#include "BTreeTestSupport.h"
#include "VorskTestSupport.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cstring>
#include <stdexcept>

namespace VorskBTree {
namespace {

using Testing::FileSize;
using Testing::MakeRecord;
using Testing::ReadBytes;
using Testing::ScratchDirectory;
using Testing::U32;
using Testing::U64;
using Vorsk::Testing::RunOnSmallVolume;
using Vorsk::Testing::VolumeResult;
using Access = BTreeTestAccess;
using Regions = std::vector<std::pair<std::uint64_t, std::uint64_t>>;

PageHeader LeafTemplate()
{
    PageHeader header{};
    header.PreviousPage = NONE;
    header.NextPage = NONE;
    header.DataEnd = PAGE_HEADER_SIZE;
    header.IsLeaf = 1;
    return header;
}

class PageStore : public ::testing::Test {
protected:
    ScratchDirectory scratch;
    std::string path = scratch.File("store.btr");
};

TEST_F(PageStore, FirstChangeCopiesThePageOnce)
{
    ByteTree tree(path);
    const std::uint64_t committed = Access::GetPageOffset(tree, 0);
    EXPECT_EQ(committed, 2 * G);

    PageHeader* copy = Access::LoadPageForUpdate(tree, 0);
    const std::uint64_t location = Access::GetPageOffset(tree, 0);
    EXPECT_NE(location, committed);
    EXPECT_EQ(location, 3 * G); // the best-fitting free granule
    EXPECT_EQ(Access::Pending(tree), (std::map<std::uint64_t, std::uint64_t>{{0, location}}));
    EXPECT_EQ(copy->PageNumber, 0u);
    EXPECT_EQ(copy->DataEnd, 48u);

    copy->RecordCount = 5;
    PageHeader* again = Access::LoadPageForUpdate(tree, 0);
    EXPECT_EQ(again, copy);
    EXPECT_EQ(Access::Pending(tree).size(), 1u);
    EXPECT_EQ(Access::LoadPage(tree, 0), copy);

    // The copy lives in memory until the commit is prepared: the file
    // holds the committed page and its index entry only.
    Access::File(tree).Flush();
    Access::ReleaseAllViews(tree); // the flush unmapped them behind the cache
    EXPECT_EQ(ReadBytes(path, committed + 24, 4), U32(0));
    EXPECT_EQ(ReadBytes(path, location + 24, 4), U32(0));
    // Preparing the commit writes the copy to its location; the committed
    // page and its index entry keep their bytes.
    tree.PreCommit();
    EXPECT_EQ(ReadBytes(path, committed + 24, 4), U32(0));
    EXPECT_EQ(ReadBytes(path, location + 24, 4), U32(5));
    EXPECT_EQ(ReadBytes(path, G, 8), U64(committed));
    EXPECT_EQ(Access::CommittedOffset(tree, 0), committed);
    EXPECT_EQ(Access::LoadPage(tree, 0)->RecordCount, 5u);
    tree.Rollback();
    EXPECT_EQ(Access::LoadPage(tree, 0)->RecordCount, 0u);
}

// A page's first copy in a transaction packs its records in key order,
// whatever order and holes insertions and removals left in the committed
// page; the records, the committed page and the tree stay as they were.
TEST_F(PageStore, FirstChangePacksTheRecordsInKeyOrder)
{
    struct Shape {
        bool fixedKey;
        bool fixedValue;
    };
    for (const Shape shape : {Shape{false, false}, Shape{true, true}, Shape{true, false}}) {
        SCOPED_TRACE(testing::Message() << "fixed key " << shape.fixedKey << ", fixed value " << shape.fixedValue);
        ByteTree::Options options;
        options.fixedKeySize = shape.fixedKey;
        options.fixedKeyLength = shape.fixedKey ? 4 : 0;
        options.fixedValueSize = shape.fixedValue;
        options.fixedValueLength = shape.fixedValue ? 8 : 0;
        const std::string file = scratch.File("packed-" + std::to_string(shape.fixedKey) +
                                              std::to_string(shape.fixedValue) + ".btr");
        ByteTree tree(file, options);
        {
            const BTree::CacheOperation scope(tree);
            // One leaf, filled out of order, with holes from removals.
            for (std::uint32_t i = 0; i < 300; ++i)
                tree.Put(Number(i * 7919 % 300), std::string(8, static_cast<char>('a' + i % 26)));
            for (std::uint32_t i = 0; i < 300; i += 3) {
                const std::string key = Number(i);
                tree.Erase(MakeRecord(key));
            }
        }
        tree.PreCommit();
        tree.Commit();
        const auto records = tree.Records();
        ASSERT_EQ(records.size(), 200u);
        const std::uint64_t committed = Access::GetPageOffset(tree, 0);
        const PageHeader* before = Access::LoadPage(tree, 0);
        ASSERT_EQ(before->IsLeaf, 1);
        ASSERT_GT(before->DataEnd, PAGE_HEADER_SIZE + before->DataSize); // holes

        const BTree::CacheOperation scope(tree);
        const PageHeader* copy = Access::LoadPageForUpdate(tree, 0);
        EXPECT_EQ(copy->RecordCount, 200u);
        EXPECT_EQ(copy->DataEnd, PAGE_HEADER_SIZE + copy->DataSize);
        const auto* bytes = reinterpret_cast<const std::uint8_t*>(copy);
        const std::uint32_t lengthWord = shape.fixedKey ? 0 : 4;
        EXPECT_EQ(Access::GetRecord(tree, copy, 1).Key, bytes + PAGE_HEADER_SIZE + lengthWord);
        for (std::uint32_t slot = 2; slot <= copy->RecordCount; ++slot) {
            const Record previous = Access::GetRecord(tree, copy, slot - 1);
            ASSERT_EQ(Access::GetRecord(tree, copy, slot).Key, previous.Value + previous.ValueSize + lengthWord)
                << slot;
        }
        EXPECT_EQ(tree.Records(), records);
        EXPECT_EQ(Access::CommittedOffset(tree, 0), committed);
        tree.PreCommit();
        tree.Commit();
        EXPECT_EQ(tree.Records(), records);
        tree.ValidateTree();
    }
}

TEST_F(PageStore, NewPagesTakeFreshNumbersAndFreeLocations)
{
    ByteTree tree(path);
    PageHeader header = LeafTemplate();
    header.RecordCount = 3;
    header.NextPage = 42;
    std::memset(header.Padding, 0x5A, sizeof header.Padding);

    PageHeader* first = Access::NewPage(tree, header);
    EXPECT_EQ(first->PageNumber, 1u);
    EXPECT_EQ(first->RecordCount, 3u);
    EXPECT_EQ(first->NextPage, 42u);
    EXPECT_EQ(first->Padding[0], 0) << "the padding keeps what the location held";
    EXPECT_EQ(Access::NextPageNumber(tree), 2u);
    // A number handed out says "no page" in the index until a commit.
    EXPECT_EQ(Access::CommittedOffset(tree, 1), NONE);
    EXPECT_EQ(Access::GetPageOffset(tree, 1), 3 * G);

    PageHeader* second = Access::NewPage(tree, header);
    EXPECT_EQ(second->PageNumber, 2u);
    EXPECT_EQ(Access::GetPageOffset(tree, 2), 4 * G);
    EXPECT_EQ(Access::FreeRegions(tree), (Regions{{5 * G, NEW_FILE_SIZE - 5 * G}}));
}

TEST_F(PageStore, FreePageNumbersAreReusedLastFirst)
{
    ByteTree tree(path);
    // As a commit leaves them: freed numbers appended in ascending order.
    Access::SetFreePageNumbers(tree, {5, 9});
    Access::SetNextPageNumber(tree, 12);
    EXPECT_EQ(Access::NewPage(tree, LeafTemplate())->PageNumber, 9u);
    EXPECT_EQ(Access::NewPage(tree, LeafTemplate())->PageNumber, 5u);
    EXPECT_EQ(Access::NewPage(tree, LeafTemplate())->PageNumber, 12u);
    EXPECT_TRUE(Access::FreePageNumbers(tree).empty());
}

TEST_F(PageStore, FreeingANewPageReturnsItsLocationAtOnce)
{
    ByteTree tree(path);
    const PageHeader* first = Access::NewPage(tree, LeafTemplate());
    const PageHeader* second = Access::NewPage(tree, LeafTemplate());
    EXPECT_EQ(Access::FreeRegions(tree), (Regions{{5 * G, NEW_FILE_SIZE - 5 * G}}));

    Access::FreePage(tree, first);
    EXPECT_EQ(Access::FreeRegions(tree), (Regions{{3 * G, G}, {5 * G, NEW_FILE_SIZE - 5 * G}}));
    // The second location merges with both neighbours into one region.
    Access::FreePage(tree, second);
    EXPECT_EQ(Access::FreeRegions(tree), (Regions{{3 * G, NEW_FILE_SIZE - 3 * G}}));
    EXPECT_TRUE(Access::Pending(tree).empty());
    EXPECT_EQ(Access::FreedPages(tree), (std::vector<std::uint64_t>{1, 2}));
}

TEST_F(PageStore, FreeingACommittedPageKeepsItsLocationReserved)
{
    ByteTree tree(path);
    PageHeader* copy = Access::LoadPageForUpdate(tree, 0);
    Access::FreePage(tree, copy);
    // The copy's location is free again; the committed one is not.
    EXPECT_EQ(Access::FreeRegions(tree), (Regions{{3 * G, NEW_FILE_SIZE - 3 * G}}));
    EXPECT_EQ(Access::FreedPages(tree), (std::vector<std::uint64_t>{0}));
    EXPECT_EQ(Access::CommittedOffset(tree, 0), 2 * G);
}

TEST_F(PageStore, FreeDataSpaceIsWholePagesAndNeverZero)
{
    ByteTree tree(path);
    EXPECT_EQ(Access::GetFreeDataSpace(tree, 1), 3 * G);
    EXPECT_EQ(Access::GetFreeDataSpace(tree, 0), 4 * G);       // at least a page
    EXPECT_EQ(Access::GetFreeDataSpace(tree, G + 1), 5 * G);   // two pages
    EXPECT_EQ(Access::FreeRegions(tree), (Regions{{7 * G, NEW_FILE_SIZE - 7 * G}}));
    // More than the free space: the file grows until it fits.
    const std::uint64_t big = Access::GetFreeDataSpace(tree, 40 * G);
    EXPECT_EQ(big, 7 * G);
    EXPECT_GE(tree.GetDiskSpaceUsed(), 47 * G);
}

TEST_F(PageStore, GrowthRule)
{
    EXPECT_EQ(Access::GrownSize(NEW_FILE_SIZE), NEW_FILE_SIZE + 21 * G);
    EXPECT_EQ(Access::GrownSize(G), 22 * G);
    EXPECT_EQ(Access::GrownSize(16384 * G), (16384 + 1638) * G); // 1 GiB grows by ten percent
    EXPECT_EQ(Access::GrownSize(0x7FFFFFFFFFF00000ull), NONE);
}

TEST_F(PageStore, GrowingKeepsPagesMapped)
{
    ByteTree tree(path);
    const int scope = tree.Add();
    ASSERT_EQ(scope, 1);
    PageHeader* copy = Access::LoadPageForUpdate(tree, 0);
    Access::Grow(tree);
    EXPECT_EQ(tree.GetDiskSpaceUsed(), NEW_FILE_SIZE + 21 * G);
    // The page pointer taken before the growth is still the page.
    copy->RecordCount = 9;
    EXPECT_EQ(Access::LoadPage(tree, 0), copy);
    EXPECT_EQ(Access::LoadPage(tree, 0)->RecordCount, 9u);
    // The new granules joined the free region at the old end.
    EXPECT_EQ(Access::FreeRegions(tree), (Regions{{4 * G, NEW_FILE_SIZE + 21 * G - 4 * G}}));
    tree.Remove();
}

// The bytes of the disk blocks the file holds.
std::uint64_t AllocatedBytes(const std::string& file)
{
    struct stat status {};
    return ::stat(file.c_str(), &status) == 0 ? static_cast<std::uint64_t>(status.st_blocks) * 512 : 0;
}

TEST_F(PageStore, ALargeTreeTakesTheRoomOfItsPagesNotOfItsLength)
{
    {
        ByteTree tree(path);
        // Far past the size up to which a mapped file grows sparse.
        while (tree.GetDiskSpaceUsed() < 3 * VorskFile::MemoryMapFile::SPARSE_LIMIT)
            Access::Grow(tree);
        EXPECT_LT(AllocatedBytes(path), 8 * G);
        // Pages placed there get their blocks as they are taken; once
        // committed, the free middles of the pages go back to the volume
        // (keys in scattered order leave the pages part full).
        tree.Add();
        for (int i = 0; i < 400; ++i) {
            const int k = i * 263 % 400;
            tree.Put("key" + std::to_string(1000 + k), std::string(1000, char('a' + k % 26)));
        }
        tree.Remove();
        tree.PreCommit();
        tree.Commit();
        EXPECT_GE(tree.GetDiskSpaceUsed(), 3 * VorskFile::MemoryMapFile::SPARSE_LIMIT);
        // The records' bytes, the header's and the index block's granules:
        // not the part-full pages whole.
        EXPECT_GT(AllocatedBytes(path), 400u * 1000u);
        EXPECT_LT(AllocatedBytes(path), 400u * 1000u + 2 * G);
    }
    // Opened again (the length stays, the holes too), it reads and grows.
    ByteTree tree(path);
    EXPECT_LT(AllocatedBytes(path), VorskFile::MemoryMapFile::SPARSE_LIMIT / 4);
    EXPECT_EQ(tree.Size(), 400u);
    tree.Add();
    for (int i = 400; i < 800; ++i)
        tree.Put("key" + std::to_string(1000 + i), std::string(1000, char('a' + i % 26)));
    tree.Remove();
    tree.PreCommit();
    tree.Commit();
    EXPECT_EQ(tree.Size(), 800u);
    EXPECT_EQ(tree.Records()[799].second, std::string(1000, char('a' + 799 % 26)));
    EXPECT_LT(AllocatedBytes(path), VorskFile::MemoryMapFile::SPARSE_LIMIT / 4);
}

TEST_F(PageStore, OutermostScopeGrowsWhenFewPagesAreLeft)
{
    ByteTree tree(path);
    // A new file leaves 19 granules free; the estimate counts 20.
    tree.Add();
    tree.Remove();
    EXPECT_EQ(tree.GetDiskSpaceUsed(), NEW_FILE_SIZE);

    tree.Add();
    Access::NewPage(tree, LeafTemplate());
    EXPECT_EQ(tree.Add(), 2); // not outermost: no room-making
    tree.Remove();
    tree.Remove();
    EXPECT_EQ(tree.GetDiskSpaceUsed(), NEW_FILE_SIZE);
    tree.Add(); // 18 by the estimate: the file grows
    tree.Remove();
    EXPECT_EQ(tree.GetDiskSpaceUsed(), NEW_FILE_SIZE + 21 * G);
}

TEST_F(PageStore, OperationsRunOutOfReservedRoomByGrowing)
{
    ByteTree tree(path);
    tree.Add();
    // Far more pages than the scope made room for: the store grows the
    // file itself and never hands out the header.
    std::vector<PageHeader*> pages;
    for (int i = 0; i < 60; ++i)
        pages.push_back(Access::NewPage(tree, LeafTemplate()));
    for (std::size_t i = 0; i < pages.size(); ++i) {
        EXPECT_EQ(pages[i]->PageNumber, i + 1); // every pointer still valid
        EXPECT_NE(Access::GetPageOffset(tree, i + 1), 0u);
    }
    tree.Remove();
}

TEST_F(PageStore, IndexBlockAddedWhenFewPageNumbersAreLeft)
{
    ByteTree tree(path);
    Access::SetNextPageNumber(tree, 8192 - 21);
    tree.Add();
    tree.Remove();
    EXPECT_EQ(Access::IndexBlockOffsets(tree).size(), 1u);

    Access::SetNextPageNumber(tree, 8192 - 20);
    tree.Add();
    tree.Remove();
    const auto blocks = Access::IndexBlockOffsets(tree);
    ASSERT_EQ(blocks.size(), 2u);
    // Two granules were taken at 3 x 65536; the block is the second one.
    EXPECT_EQ(blocks[1], 4 * G);
    // Recorded in the header on disk at once.
    EXPECT_EQ(ReadBytes(path, 56, 4), U32(2));
    EXPECT_EQ(ReadBytes(path, 88, 8), U64(4 * G));

    // A number in the new block: its entry there says "no page".
    Access::SetNextPageNumber(tree, 8192);
    const PageHeader* page = Access::NewPage(tree, LeafTemplate());
    EXPECT_EQ(page->PageNumber, 8192u);
    EXPECT_EQ(Access::CommittedOffset(tree, 8192), NONE);
    EXPECT_EQ(ReadBytes(path, 4 * G, 8), U64(NONE));
    // ... and the page itself did not land on the block.
    EXPECT_NE(Access::GetPageOffset(tree, 8192), 4 * G);
}

TEST_F(PageStore, IndexBlockLimitIsRefusedBeforeWriting)
{
    ByteTree tree(path);
    Access::FakeIndexBlocks(tree, MAX_INDEX_BLOCKS);
    Access::SetNextPageNumber(tree, std::uint64_t(MAX_INDEX_BLOCKS) * 8192 - 5);
    const std::string header = ReadBytes(path, 0, G);
    const std::uint64_t size = tree.GetDiskSpaceUsed();
    try {
        tree.Add();
        FAIL() << "added block 8183";
    } catch (const BTreeException& e) {
        EXPECT_EQ(e.GetMessageInfo()->GetMessageId(), 3);
    }
    EXPECT_EQ(tree.Count(), 0);
    EXPECT_EQ(ReadBytes(path, 0, G), header);
    EXPECT_EQ(tree.GetDiskSpaceUsed(), size);
}

TEST_F(PageStore, PagesStayMappedAtOneAddressAcrossOperationsAndGrowth)
{
    ByteTree::Options options;
    options.cacheSize = 2 * 65536;
    ByteTree tree(path, options);
    ASSERT_EQ(Access::MaxCachedViews(tree), 2u);
    // Ten committed pages (new pages live in memory until the commit).
    for (int i = 0; i < 10; ++i)
        Access::NewPage(tree, LeafTemplate());
    tree.PreCommit();
    tree.Commit();
    std::vector<const PageHeader*> pages;
    tree.Add();
    for (std::uint64_t page = 1; page <= 10; ++page) {
        pages.push_back(Access::LoadPage(tree, page));
        EXPECT_EQ(pages.back()->PageNumber, page);
    }
    tree.Remove();
    // Pages are read through the file's one whole mapping: no view per
    // page, nothing mapped or unmapped between operations.
    EXPECT_EQ(Access::File(tree).NbrView(), 1u); // the header
    EXPECT_GT(Access::MappedBytes(tree), Access::GetPageOffset(tree, 10));
    tree.Add();
    for (std::uint64_t page = 1; page <= 10; ++page)
        EXPECT_EQ(Access::LoadPage(tree, page), pages[page - 1]);

    // The file grows inside an operation, past the address space reserved
    // for its mapping: the pages held keep their addresses (the old
    // mapping stays until the operation ends), and pages placed in the new
    // space are mapped as well.
    while (tree.GetDiskSpaceUsed() < (std::uint64_t(300) << 20))
        Access::Grow(tree);
    for (std::uint64_t page = 1; page <= 10; ++page)
        EXPECT_EQ(pages[page - 1]->PageNumber, page);
    tree.Remove();
    const std::uint64_t last = Access::NewPage(tree, LeafTemplate())->PageNumber;
    tree.PreCommit();
    tree.Commit();
    tree.Add();
    EXPECT_EQ(Access::LoadPage(tree, last)->PageNumber, last);
    tree.Remove();
    EXPECT_EQ(tree.Remove(), 0); // unbalanced: stays at 0
}

TEST_F(PageStore, CacheOperationScopes)
{
    ByteTree tree(path);
    {
        const BTree& reader = tree;
        BTree::CacheOperation outer(reader);
        EXPECT_EQ(tree.Count(), 1);
        {
            BTree::CacheOperation inner(reader);
            EXPECT_EQ(tree.Count(), 2);
        }
        EXPECT_EQ(tree.Count(), 1);
    }
    EXPECT_EQ(tree.Count(), 0);
}

TEST_F(PageStore, PageNumbersWithoutAPageAreInvalid)
{
    ByteTree tree(path);
    EXPECT_THROW(Access::LoadPage(tree, 8192 * 2), BTreeException); // beyond the index
    Access::SetNextPageNumber(tree, 3);
    Access::NewPage(tree, LeafTemplate()); // number 3
    // Number 2 was never handed out; its entry holds nothing meaningful.
    EXPECT_THROW(Access::LoadPage(tree, 2), BTreeException);
    EXPECT_THROW(Access::LoadPage(tree, 4), BTreeException); // not handed out yet
    EXPECT_EQ(Access::LoadPage(tree, 3)->PageNumber, 3u);
}

// Takes the volume's room but for about `left` bytes with a file of its
// own blocks.
bool FillVolume(const std::string& path, std::uint64_t left)
{
    struct statvfs volume {};
    if (::statvfs(path.substr(0, path.rfind('/')).c_str(), &volume) != 0)
        return false;
    const std::uint64_t room = std::uint64_t(volume.f_bavail) * volume.f_frsize;
    if (room <= left)
        return true;
    const int descriptor = ::open(path.c_str(), O_CREAT | O_WRONLY, 0600);
    if (descriptor < 0)
        return false;
    const bool filled = ::posix_fallocate(descriptor, 0, static_cast<off_t>(room - left)) == 0;
    ::close(descriptor);
    return filled;
}

// A small tree keeps the disk blocks of the pages its commits free: the
// next transaction's copies of its pages take them again, so that a tree
// whose volume another writer filled meanwhile still rewrites what it
// holds, and commits, without asking the volume for a block.
TEST_F(PageStore, ASmallTreeRewritesItsPagesOnAFullVolume)
{
    // Room enough that insertion's check of the volume passes while it is
    // not full.
    const VolumeResult result = RunOnSmallVolume(32 << 20, [](const std::string& folder) {
        ByteTree tree(folder + "/small.btr");
        const auto rewrite = [&tree](char fill) {
            tree.Add();
            for (int i = 0; i < 200; ++i) {
                const std::string key = "key" + std::to_string(1000 + i);
                const BTreeIterator at = tree.Find(Testing::MakeRecord(key));
                const std::string value(1000, fill);
                if (at == tree.End())
                    tree.Put(key, value);
                else
                    tree.Update(at, Testing::MakeRecord(key, value));
            }
            tree.Remove();
            tree.PreCommit();
            tree.Commit();
        };
        rewrite('a');
        rewrite('b');
        if (!FillVolume(folder + "/filler", 0))
            return false;
        try {
            rewrite('c');
        } catch (const BTreeNotEnoughDiskSpaceException&) {
            return false;
        }
        const auto records = tree.Records();
        return records.size() == 200 && records.front().second == std::string(1000, 'c') &&
               records.back().second == std::string(1000, 'c');
    });
    if (result == VolumeResult::UNAVAILABLE)
        GTEST_SKIP() << "no private file system can be mounted here";
    EXPECT_EQ(result, VolumeResult::PASSED);
}

TEST_F(PageStore, FullDiskWhileGrowingIsNotEnoughDiskSpace)
{
    const VolumeResult result = RunOnSmallVolume(2 << 20, [](const std::string& folder) {
        ByteTree tree(folder + "/full.btr"); // 1.4 MB long, sparse
        // The volume keeps less room than the growth asks for.
        if (!FillVolume(folder + "/filler", 512 << 10))
            return false;
        const auto before = Access::FreeRegions(tree);
        try {
            Access::Grow(tree);
        } catch (const BTreeNotEnoughDiskSpaceException& e) {
            return e.GetMessageInfo()->GetMessageId() == 4 && Access::FreeRegions(tree) == before &&
                   tree.GetDiskSpaceUsed() == NEW_FILE_SIZE && FileSize(folder + "/full.btr") == NEW_FILE_SIZE;
        }
        return false;
    });
    if (result == VolumeResult::UNAVAILABLE)
        GTEST_SKIP() << "no private file system can be mounted here";
    EXPECT_EQ(result, VolumeResult::PASSED);
}

} // namespace
} // namespace VorskBTree

namespace VorskBTree {
namespace {

// The free-space check that insertion runs before it changes anything.
TEST(DiskSpaceCheck, LowSpaceOnTheTreesVolumeIsRefused)
{
    const VolumeResult result = RunOnSmallVolume(5 << 20, [](const std::string& folder) {
        const std::string path = folder + "/low.btr";
        ByteTree tree(path);
        bool refused = false;
        try {
            Access::CheckEnoughDiskSpace(tree); // record count 0: checked
        } catch (const BTreeNotEnoughDiskSpaceException& e) {
            refused = e.GetMessageInfo()->GetMessageId() == 4 &&
                      e.WhatUtf8() == "Not enough disk space to perform the B-Tree operation on " + path + ".";
        }
        // Between two checks nothing is asked.
        Access::SetRecordCount(tree, 19999);
        Access::CheckEnoughDiskSpace(tree);
        Access::SetRecordCount(tree, 40000);
        bool refusedAgain = false;
        try {
            Access::CheckEnoughDiskSpace(tree);
        } catch (const BTreeNotEnoughDiskSpaceException&) {
            refusedAgain = true;
        }
        tree.SetEnoughSpaceCheckInterval(7);
        Access::SetRecordCount(tree, 13);
        Access::CheckEnoughDiskSpace(tree);
        return refused && refusedAgain;
    });
    if (result == VolumeResult::UNAVAILABLE)
        GTEST_SKIP() << "no private file system can be mounted here";
    EXPECT_EQ(result, VolumeResult::PASSED);
}

TEST(DiskSpaceCheck, EnoughSpacePasses)
{
    const VolumeResult result = RunOnSmallVolume(16 << 20, [](const std::string& folder) {
        ByteTree tree(folder + "/roomy.btr");
        Access::CheckEnoughDiskSpace(tree);
        // A relative name asks about the current directory's volume.
        if (::chdir(folder.c_str()) != 0)
            return false;
        ByteTree relative("relative.btr");
        Access::CheckEnoughDiskSpace(relative);
        return true;
    });
    if (result == VolumeResult::UNAVAILABLE)
        GTEST_SKIP() << "no private file system can be mounted here";
    EXPECT_EQ(result, VolumeResult::PASSED);
}

TEST(DiskSpaceCheck, IntervalMustBePositive)
{
    ScratchDirectory scratch;
    ByteTree tree(scratch.File("interval.btr"));
    EXPECT_THROW(tree.SetEnoughSpaceCheckInterval(0), std::invalid_argument);
}

} // namespace
} // namespace VorskBTree
