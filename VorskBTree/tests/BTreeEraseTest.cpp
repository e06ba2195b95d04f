// Erasure by position and by key, the following position, rebalancing
// triggers, update in place and by reinsertion, and emptying.

#include <VorskBTree/VorskBTreeExceptions.h>

#include "BTreeTestSupport.h"
#include "VorskTestSupport.h"

#include <stdexcept>

namespace VorskBTree {
namespace {

using Testing::MakeRecord;
using Testing::ScratchDirectory;
using Access = BTreeTestAccess;

class Erase : public ::testing::Test {
protected:
    // Two or more leaves of 1000-byte records, keys 0, 1, 2, ...
    void Fill(ByteTree& tree, std::uint32_t count)
    {
        for (std::uint32_t key = 0; key < count; ++key)
            tree.Put(Number(key), std::string(1000, 'v'));
    }

    ScratchDirectory scratch;
    std::string path = scratch.File("erase.btr");
};

TEST_F(Erase, TheFollowingRecordComesBackWhenNothingMoved)
{
    ByteTree tree(path);
    Fill(tree, 200);
    // The first leaf filled up, so that two erasures leave it over half
    // used.
    for (std::uint32_t extra = 0; Access::FreeSpace(tree, Access::LoadPage(tree, 0)) > 3000; ++extra)
        tree.Put(Number(1) + Number(extra), std::string(1000, 'x'));
    const PageHeader* first = Access::LoadPage(tree, 0);
    const std::uint32_t count = first->RecordCount;
    const std::uint32_t size = tree.Size();
    const std::uint64_t second = first->NextPage;

    // Inside a leaf: the same slot, now the next record.
    bool known = false;
    BTreeIterator next;
    EXPECT_TRUE(tree.Erase(BTreeIterator(0, 2, &tree), known, next));
    EXPECT_TRUE(known);
    EXPECT_EQ(next, BTreeIterator(0, 2, &tree));
    EXPECT_EQ(tree.KeyAt(next), Number(1) + Number(0));
    // The last record of a leaf: slot 1 of the next leaf.
    tree.Erase(BTreeIterator(0, count - 1, &tree), known, next);
    EXPECT_TRUE(known);
    EXPECT_EQ(next, BTreeIterator(second, 1, &tree));
    // The last record of the tree: End.
    BTreeIterator last = tree.End();
    --last;
    tree.Erase(last, known, next);
    EXPECT_TRUE(known);
    EXPECT_TRUE(next.IsEnd());
    EXPECT_EQ(tree.Size(), size - 3);
    EXPECT_NO_THROW(tree.ValidateTree());
}

TEST_F(Erase, AnUnderFullLeafIsRebalancedAndThePositionUnknown)
{
    ByteTree tree(path);
    Fill(tree, 200);
    // Empty the first leaf down to under half: the erase that crosses the
    // threshold rebalances.
    bool known = true;
    BTreeIterator next;
    std::uint32_t erased = 0;
    while (known) {
        tree.Erase(tree.Begin(), known, next);
        ++erased;
    }
    EXPECT_TRUE(next.IsEnd());
    EXPECT_GT(Access::FreeSpace(tree, Access::LoadPage(tree, 0)), 0u);
    EXPECT_EQ(tree.Size(), 200u - erased);
    EXPECT_EQ(tree.KeyAt(tree.Begin()), Number(erased));
    EXPECT_NO_THROW(tree.ValidateTree());
}

TEST_F(Erase, TheRootLeafIsNeverRebalanced)
{
    ByteTree tree(path);
    Fill(tree, 3);
    bool known = false;
    BTreeIterator next;
    for (int i = 0; i < 3; ++i) {
        tree.Erase(tree.Begin(), known, next);
        EXPECT_TRUE(known);
    }
    EXPECT_TRUE(next.IsEnd());
    EXPECT_EQ(tree.Size(), 0u);
    EXPECT_EQ(tree.Begin(), tree.End());
    EXPECT_NO_THROW(tree.ValidateTree());
}

TEST_F(Erase, ByKeyRemovesEveryEqualRecord)
{
    ByteTree::Options options;
    options.allowDuplicates = true;
    ByteTree tree(path, options);
    for (const char* key : {"a", "b", "b", "b", "c"})
        tree.Put(key, key);
    EXPECT_EQ(tree.Erase(MakeRecord("x")), 0u);
    EXPECT_EQ(tree.Size(), 5u);
    EXPECT_EQ(tree.Erase(MakeRecord("b")), 3u);
    EXPECT_EQ(tree.Records(), (std::vector<std::pair<std::string, std::string>>{{"a", "a"}, {"c", "c"}}));
}

// Runs of equal keys over many leaves: erasing the run by key follows it
// record by record while nothing moves, and searches again after each
// rebalancing, so that every equal record goes and nothing else does.
TEST_F(Erase, ByKeyRemovesARunSpanningLeaves)
{
    struct Case {
        const char* name;
        std::uint32_t before; // records ordered before the run
        std::uint32_t run;    // equal records
        std::uint32_t after;  // records ordered after it
        std::uint32_t valueSize;
    };
    for (const Case& c : {Case{"run alone", 0, 400, 0, 1000}, Case{"run inside", 150, 400, 150, 1000},
                          Case{"small records", 300, 5000, 300, 20}}) {
        SCOPED_TRACE(c.name);
        ScratchDirectory folder;
        ByteTree::Options options;
        options.allowDuplicates = true;
        ByteTree tree(folder.File("run.btr"), options);
        for (std::uint32_t i = 0; i < c.before; ++i)
            tree.Put("a" + Number(i), std::string(c.valueSize, 'a'));
        for (std::uint32_t i = 0; i < c.after; ++i)
            tree.Put("c" + Number(i), std::string(c.valueSize, 'c'));
        for (std::uint32_t i = 0; i < c.run; ++i)
            tree.Put("b", Number(i) + std::string(c.valueSize, 'b'));
        ASSERT_GE(Access::Height(tree), 2u);

        EXPECT_EQ(tree.Erase(MakeRecord("b")), c.run);
        EXPECT_EQ(tree.Size(), c.before + c.after);
        EXPECT_NO_THROW(tree.ValidateTree());
        const auto records = tree.Records();
        ASSERT_EQ(records.size(), c.before + c.after);
        for (std::uint32_t i = 0; i < c.before; ++i)
            EXPECT_EQ(records[i].first, "a" + Number(i));
        for (std::uint32_t i = 0; i < c.after; ++i)
            EXPECT_EQ(records[c.before + i].first, "c" + Number(i));
        EXPECT_EQ(tree.Erase(MakeRecord("b")), 0u);
    }
}

TEST_F(Erase, PositionsOutsideTheTreeAreRefused)
{
    ByteTree tree(path);
    Fill(tree, 3);
    ScratchDirectory other;
    ByteTree stranger(other.File("other.btr"));
    stranger.Put("a");
    bool known;
    BTreeIterator next;
    EXPECT_THROW(tree.Erase(tree.End(), known, next), std::invalid_argument);
    EXPECT_THROW(tree.Erase(BTreeIterator(0, 9, &tree), known, next), std::invalid_argument);
    EXPECT_THROW(tree.Erase(stranger.Begin(), known, next), std::invalid_argument);
    EXPECT_THROW(tree.Update(tree.End(), MakeRecord("a")), std::invalid_argument);
    EXPECT_EQ(tree.Size(), 3u);
}

TEST_F(Erase, UpdateInPlaceOrByReinsertion)
{
    ByteTree tree(path);
    Fill(tree, 120);
    const BTreeIterator at = tree.Find(MakeRecord(Number(7)));
    // Same size, smaller, and larger but fitting: the record stays.
    for (const std::size_t size : {1000, 10, 1500}) {
        const BTreeIterator updated = tree.Update(at, MakeRecord(Number(7), std::string(size, 'u')));
        EXPECT_EQ(updated, at) << size;
        EXPECT_EQ(tree.ValueAt(updated), std::string(size, 'u'));
    }
    // Larger than the leaf's free space: erased and inserted again.
    const std::uint32_t free = Access::FreeSpace(tree, Access::LoadPage(tree, at.GetCurrentPage()));
    const std::string big(std::min<std::uint32_t>(1500 + free + 100, tree.GetMaxRecordSize() - 4), 'B');
    const BTreeIterator moved = tree.Update(at, MakeRecord(Number(7), big));
    EXPECT_EQ(tree.KeyAt(moved), Number(7));
    EXPECT_EQ(tree.ValueAt(moved), big);
    EXPECT_EQ(tree.Size(), 120u);
    EXPECT_NO_THROW(tree.ValidateTree());

    // Another key is refused; so is a record too large.
    EXPECT_THROW(tree.Update(moved, MakeRecord(Number(8), "x")), std::invalid_argument);
    EXPECT_THROW(tree.Update(moved, MakeRecord(Number(7), std::string(tree.GetMaxRecordSize(), 'x'))),
                 BTreeRecordTooLargeException);
    EXPECT_EQ(tree.ValueAt(tree.Find(MakeRecord(Number(7)))), big);
}

TEST_F(Erase, UpdateWithTheStoredRecordItself)
{
    // A record read from the leaf being rewritten: its bytes are taken
    // before the leaf changes.
    ByteTree tree(path);
    Fill(tree, 10);
    BTreeIterator at = tree.Find(MakeRecord(Number(3)));
    tree.Update(at, MakeRecord(Number(3), std::string(900, 'w'))); // the leaf is now a copy
    const BTree::CacheOperation scope(tree);
    const Record stored = tree.GetRecord(at.GetCurrentPage(), at.GetCurrentRecord());
    const std::string expected = Testing::ValueOf(stored);
    at = tree.Update(at, stored);
    EXPECT_EQ(tree.ValueAt(at), expected);
    EXPECT_NO_THROW(tree.ValidateTree());
}

TEST_F(Erase, ClearEmptiesAtOnceAndForGood)
{
    ByteTree tree(path);
    Fill(tree, 300);
    tree.PreCommit();
    tree.Commit();
    tree.Clear();
    EXPECT_EQ(tree.Size(), 0u);
    EXPECT_EQ(tree.Begin(), tree.End());
    EXPECT_NO_THROW(tree.ValidateTree());
    tree.Rollback();
    EXPECT_EQ(tree.Size(), 0u);
    tree.Put("after");
    EXPECT_EQ(tree.Size(), 1u);

    ByteTree::Options readOnly;
    readOnly.readOnly = true;
    ScratchDirectory other;
    { ByteTree created(other.File("ro.btr")); }
    ByteTree reader(other.File("ro.btr"), readOnly);
    EXPECT_THROW(reader.Clear(), BTreeReadOnlyException);
    EXPECT_THROW(reader.Put("a"), BTreeReadOnlyException);
    EXPECT_THROW(reader.Erase(MakeRecord("a")), BTreeReadOnlyException);
}

} // namespace
} // namespace VorskBTree
