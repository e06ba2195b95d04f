// Search, insertion and positions: bounds over equal keys (also runs of
// them across many leaves and internal pages), the refusals of insertion,
// splits (root, byte-balanced, parent first), the ring of positions and
// distances.

#include <VorskBTree/VorskBTreeExceptions.h>

#include "BTreeTestSupport.h"
#include "VorskTestSupport.h"

#include <algorithm>
#include <filesystem>
#include <random>
#include <set>
#include <vector>

namespace VorskBTree {
namespace {

using Testing::MakeRecord;
using Testing::ScratchDirectory;
using Access = BTreeTestAccess;

// Big-endian numbers order as numbers under the byte order.
std::uint32_t NumberOf(const std::string& key)
{
    std::uint32_t value = 0;
    for (const char byte : key)
        value = value << 8 | static_cast<std::uint8_t>(byte);
    return value;
}

ByteTree::Options Duplicates()
{
    ByteTree::Options options;
    options.allowDuplicates = true;
    return options;
}

class Search : public ::testing::Test {
protected:
    ScratchDirectory scratch;
    std::string path = scratch.File("search.btr");
};

TEST_F(Search, EmptyTreeHasOnlyEnd)
{
    ByteTree tree(path);
    const std::string bytes = Number(5);
    const Record key = MakeRecord(bytes);
    EXPECT_EQ(tree.Begin(), tree.End());
    EXPECT_TRUE(tree.Find(key).IsEnd());
    EXPECT_TRUE(tree.LowerBound(key).IsEnd());
    EXPECT_TRUE(tree.UpperBound(key).IsEnd());
    EXPECT_TRUE(tree.FindEx(tree.Begin(), key).IsEnd());
    BTreeIterator end = tree.End();
    --end;
    EXPECT_TRUE(end.IsEnd());
    EXPECT_EQ(tree.End() - tree.End(), 0u);
    EXPECT_NO_THROW(tree.ValidateTree());
}

TEST_F(Search, BoundsOverEqualKeys)
{
    ByteTree tree(path, Duplicates());
    for (const std::uint32_t key : {10, 20, 20, 30})
        tree.Put(Number(key), "v" + std::to_string(key));
    const auto keyAt = [&](const BTreeIterator& at) { return at.IsEnd() ? -1 : std::int64_t(NumberOf(tree.KeyAt(at))); };
    const auto slotOf = [&](const BTreeIterator& at) { return at.IsEnd() ? 0u : at.GetCurrentRecord(); };
    struct Case {
        std::uint32_t key;
        std::int64_t lower, upper; // keys found, -1 for End
        std::uint32_t lowerSlot;
    };
    for (const Case& c : {Case{5, 10, 10, 1}, Case{10, 10, 20, 1}, Case{15, 20, 20, 2}, Case{20, 20, 30, 2},
                          Case{25, 30, 30, 4}, Case{30, 30, -1, 4}, Case{35, -1, -1, 0}}) {
        const std::string bytes = Number(c.key);
        const Record key = MakeRecord(bytes);
        EXPECT_EQ(keyAt(tree.LowerBound(key)), c.lower) << c.key;
        EXPECT_EQ(slotOf(tree.LowerBound(key)), c.lowerSlot) << c.key;
        EXPECT_EQ(keyAt(tree.UpperBound(key)), c.upper) << c.key;
        const bool present = c.key % 10 == 0 && c.key <= 30;
        EXPECT_EQ(tree.Find(key), present ? tree.LowerBound(key) : tree.End()) << c.key;
    }
    EXPECT_EQ(tree.UpperBound(MakeRecord(Number(20))) - tree.LowerBound(MakeRecord(Number(20))), 2u);
}

TEST_F(Search, RunsOfEqualKeysAcrossLeavesAndInternalPages)
{
    // One key stored many times with large records, so that its run spans
    // dozens of leaves under several internal pages, between other keys.
    // Long keys keep the internal pages small.
    ByteTree tree(path, Duplicates());
    const std::string run(3000, 'm');
    const std::string value(3000, 'v');
    std::mt19937 random(7);
    std::vector<std::string> others;
    for (int i = 0; i < 300; ++i) {
        tree.Put(run, value + std::to_string(i));
        if (i % 3 == 0) {
            std::string other(3000, static_cast<char>(random() % 2 == 0 ? 'a' : 'z'));
            other += std::to_string(i);
            others.push_back(other);
            tree.Put(other, "x");
        }
    }
    ASSERT_NO_THROW(tree.ValidateTree());
    ASSERT_GE(Access::Height(tree), 3u);
    const Record key = MakeRecord(run);
    BTreeIterator lower = tree.LowerBound(key);
    BTreeIterator upper = tree.UpperBound(key);
    EXPECT_EQ(upper - lower, 300u);
    EXPECT_EQ(tree.KeyAt(lower), run);
    BTreeIterator before = lower;
    --before;
    EXPECT_LT(tree.KeyAt(before), run);
    EXPECT_GT(tree.KeyAt(upper), run);
    EXPECT_EQ(tree.Find(key), lower);
    // Keys just before and after the run, searched from anywhere.
    EXPECT_EQ(tree.UpperBound(MakeRecord(std::string(3000, 'a') + "~")), lower);
    EXPECT_EQ(tree.LowerBound(MakeRecord(run + "\x01")), upper);

    // Every record of the run erased by key, each found again from the
    // root: paths to leaves hidden right of equal separators are walked.
    EXPECT_EQ(tree.Erase(key), 300u);
    EXPECT_TRUE(tree.Find(key).IsEnd());
    EXPECT_EQ(tree.Size(), others.size());
    ASSERT_NO_THROW(tree.ValidateTree());
    EXPECT_EQ(tree.Erase(key), 0u);
}

TEST_F(Search, WalksAlongTheLeavesFindTheEndsOfARun)
{
    ByteTree tree(path, Duplicates());
    const std::string run = "m";
    tree.Put("a", std::string(5000, 'v'));
    for (int i = 0; i < 100; ++i)
        tree.Put(run, std::string(5000, 'v'));
    tree.Put("z", std::string(5000, 'v'));
    // The leaves in order.
    std::vector<std::uint64_t> leaves;
    for (std::uint64_t page = 0; page != NONE; page = Access::LoadPage(tree, page)->NextPage)
        leaves.push_back(page);
    ASSERT_GE(leaves.size(), 10u);
    const auto firstKey = [&](std::uint64_t page) { return Testing::KeyOf(Access::GetRecord(tree, Access::LoadPage(tree, page), 1)); };
    const auto lastKey = [&](std::uint64_t page) {
        const PageHeader* at = Access::LoadPage(tree, page);
        return Testing::KeyOf(Access::GetRecord(tree, at, at->RecordCount));
    };
    ASSERT_EQ(firstKey(leaves.front()), "a");
    ASSERT_EQ(lastKey(leaves.back()), "z");
    const Record key = MakeRecord(run);
    // Back from a leaf inside the run to the one where the run begins.
    const std::uint64_t inside = leaves[leaves.size() - 2];
    ASSERT_EQ(firstKey(inside), run);
    ASSERT_EQ(lastKey(inside), run);
    EXPECT_EQ(Access::FindPage(tree, key, inside, 0), leaves.front());
    // Forward to the first leaf whose last key is after the run.
    EXPECT_EQ(Access::FindPage(tree, key, leaves[1], 1), leaves.back());
    // Forward to the first leaf whose last key is not before the key.
    EXPECT_EQ(Access::FindPage(tree, key, leaves.front(), 2), leaves.front());
    const std::string afterRun = "n";
    const Record after = MakeRecord(afterRun);
    EXPECT_EQ(Access::FindPage(tree, after, leaves.front(), 2), leaves.back());
    // A leaf whose last key orders after the key is the answer itself.
    EXPECT_EQ(Access::FindPage(tree, key, leaves.back(), 1), leaves.back());
}

TEST_F(Search, ErasingInsideAnEqualRunWalksToTheLeaf)
{
    // Records erased from the middle and the end of a long run: the path of
    // a leaf right of equal separators is found by walking the level.
    ByteTree tree(path, Duplicates());
    const std::string run(4000, 'k');
    for (int i = 0; i < 400; ++i)
        tree.Put(run, std::string(2000, static_cast<char>('a' + i % 26)));
    ASSERT_GE(Access::Height(tree), 3u);
    std::mt19937 random(11);
    while (tree.Size() > 0) {
        BTreeIterator at = tree.LowerBound(MakeRecord(run));
        for (std::uint32_t skip = random() % tree.Size(); skip > 0; --skip)
            ++at;
        bool known;
        BTreeIterator next;
        tree.Erase(at, known, next);
        if (tree.Size() % 50 == 0) {
            ASSERT_NO_THROW(tree.ValidateTree()) << tree.Size();
        }
    }
    EXPECT_EQ(Access::RootPage(tree), 0u);
}

TEST_F(Search, FindExSearchesForwardFromAPosition)
{
    ByteTree tree(path);
    for (std::uint32_t key = 0; key < 3000; key += 2)
        tree.Put(Number(key), std::string(200, 'v'));
    ASSERT_GE(Access::Height(tree), 2u);
    // Increasing keys near a known position.
    BTreeIterator at = tree.Find(MakeRecord(Number(100)));
    for (std::uint32_t key = 100; key < 3000; key += 250) {
        const BTreeIterator found = tree.FindEx(at, MakeRecord(Number(key)));
        ASSERT_FALSE(found.IsEnd()) << key;
        EXPECT_EQ(NumberOf(tree.KeyAt(found)), key);
        EXPECT_TRUE(tree.FindEx(at, MakeRecord(Number(key + 1))).IsEnd()) << "absent";
        at = found;
    }
    // A key stored before the position's leaf is not found.
    const BTreeIterator late = tree.Find(MakeRecord(Number(2900)));
    EXPECT_TRUE(tree.FindEx(late, MakeRecord(Number(4))).IsEnd());
    EXPECT_FALSE(tree.Find(MakeRecord(Number(4))).IsEnd());
    EXPECT_TRUE(tree.FindEx(tree.End(), MakeRecord(Number(4))).IsEnd());
}

TEST_F(Search, InsertingAnExistingKeyKeepsItsValue)
{
    ByteTree tree(path);
    tree.Put("key", "first");
    const auto [position, inserted] = tree.Put("key", "second");
    EXPECT_FALSE(inserted);
    EXPECT_EQ(tree.ValueAt(position), "first");
    EXPECT_EQ(tree.Size(), 1u);

    ByteTree duplicates(scratch.File("duplicates.btr"), Duplicates());
    duplicates.Put("key", "first");
    const auto [second, added] = duplicates.Put("key", "second");
    EXPECT_TRUE(added);
    // Before the equal records of its leaf.
    EXPECT_EQ(second.GetCurrentRecord(), 1u);
    EXPECT_EQ(duplicates.ValueAt(duplicates.Begin()), "second");
    EXPECT_EQ(duplicates.Size(), 2u);
}

TEST_F(Search, InsertionRefusalsChangeNothing)
{
    {
        ByteTree::Options fixed;
        fixed.fixedKeySize = true;
        fixed.fixedKeyLength = 4;
        fixed.fixedValueSize = true;
        fixed.fixedValueLength = 8;
        ByteTree tree(path, fixed);
        EXPECT_THROW(tree.Put("abc", "12345678"), BTreeInvalidPageSizeException);
        EXPECT_THROW(tree.Put("abcd", "1234567"), BTreeInvalidPageSizeException);
        EXPECT_TRUE(tree.Put("abcd", "12345678").second);
    }
    ScratchDirectory other;
    ByteTree tree(other.File("large.btr"));
    const std::uint32_t max = tree.GetMaxRecordSize();
    EXPECT_THROW(tree.Put(std::string(max, 'k'), "v"), BTreeRecordTooLargeException);
    EXPECT_TRUE(tree.Put(std::string(max - 1, 'k'), "v").second);
    EXPECT_EQ(tree.Size(), 1u);

    // Nothing changes while a commit is prepared.
    tree.PreCommit();
    EXPECT_THROW(tree.Put("x", "y"), BTreeException);
    bool known;
    BTreeIterator next;
    EXPECT_THROW(tree.Erase(tree.Begin(), known, next), BTreeException);
    EXPECT_THROW(tree.Erase(MakeRecord("x")), BTreeException);
    EXPECT_THROW(tree.Update(tree.Begin(), MakeRecord(std::string(max - 1, 'k'), "w")), BTreeException);
    EXPECT_THROW(tree.Clear(), BTreeException);
    tree.Commit();
    EXPECT_TRUE(tree.Put("x", "y").second);
}

TEST_F(Search, FirstRootSplitMakesANewRootAndKeepsPageZeroFirst)
{
    ByteTree tree(path);
    std::uint32_t key = 0;
    while (Access::Height(tree) == 1)
        tree.Put(Number(key++), std::string(1000, 'v'));
    EXPECT_NE(Access::RootPage(tree), 0u);
    const PageHeader* root = Access::LoadPage(tree, Access::RootPage(tree));
    EXPECT_EQ(root->IsLeaf, 0);
    EXPECT_EQ(root->RecordCount, 1u);
    EXPECT_EQ(Access::GetChild(tree, root, 0), 0u);
    EXPECT_EQ(tree.Begin().GetCurrentPage(), 0u);
    EXPECT_EQ(NumberOf(tree.KeyAt(tree.Begin())), 0u);
    // Byte-balanced split: the left leaf keeps about half the bytes.
    const PageHeader* left = Access::LoadPage(tree, 0);
    const PageHeader* right = Access::LoadPage(tree, Access::GetChild(tree, root, 1));
    EXPECT_NEAR(left->DataSize, (65536 - 48) / 2, 2000);
    EXPECT_EQ(left->RecordCount + right->RecordCount, key);
    EXPECT_NO_THROW(tree.ValidateTree());
}

TEST_F(Search, FixedSizeSplitKeepsTheLargerHalfLeft)
{
    ByteTree::Options fixed;
    fixed.fixedKeySize = true;
    fixed.fixedKeyLength = 4;
    fixed.fixedValueSize = true;
    fixed.fixedValueLength = 1000;
    ByteTree tree(path, fixed);
    std::uint32_t key = 0;
    while (Access::Height(tree) == 1)
        tree.Put(Number(key++), std::string(1000, 'v'));
    // The full leaf held key - 1 records (an odd count), split before the
    // last insertion landed right.
    const PageHeader* root = Access::LoadPage(tree, Access::RootPage(tree));
    const PageHeader* left = Access::LoadPage(tree, 0);
    const PageHeader* right = Access::LoadPage(tree, Access::GetChild(tree, root, 1));
    const std::uint32_t full = key - 1;
    EXPECT_EQ(left->RecordCount, (full + 1) / 2);
    EXPECT_EQ(right->RecordCount, full - (full + 1) / 2 + 1);
}

// Append splits: ascending keys, alone or before a sentinel that stays
// last, fill their pages (the median split leaves them half empty); keys
// in no order still make a sound tree that finds every key.
TEST_F(Search, AppendSplitsFillPagesOfAscendingKeys)
{
    const auto pagesFor = [&](bool appendSplits, bool sentinel) {
        std::filesystem::remove(path);
        ByteTree tree(path);
        tree.SetAppendSplits(appendSplits);
        if (sentinel)
            tree.Put(Number(0xFFFFFFFF), "sentinel");
        for (std::uint32_t key = 0; key < 3000; ++key)
            tree.Put(Number(key), std::string(500, 'v'));
        EXPECT_NO_THROW(tree.ValidateTree());
        EXPECT_EQ(tree.Size(), sentinel ? 3001u : 3000u);
        EXPECT_EQ(Access::Height(tree), 2u);
        return Access::NextPageNumber(tree);
    };
    for (const bool sentinel : {false, true}) {
        const std::uint64_t median = pagesFor(false, sentinel);
        const std::uint64_t append = pagesFor(true, sentinel);
        // 3000 records of about 510 bytes take 24 full pages of 64 KiB.
        EXPECT_LE(append, 27u) << sentinel;
        EXPECT_GE(median, 40u) << sentinel;
    }

    std::filesystem::remove(path);
    ByteTree tree(path);
    tree.SetAppendSplits(true);
    std::vector<std::uint32_t> keys(5000);
    for (std::uint32_t i = 0; i < keys.size(); ++i)
        keys[i] = (i * 2654435761u) % 100000;
    for (const std::uint32_t key : keys)
        tree.Put(Number(key), std::string(300, 'v'));
    EXPECT_NO_THROW(tree.ValidateTree());
    for (const std::uint32_t key : keys)
        EXPECT_FALSE(tree.Find(MakeRecord(Number(key))).IsEnd()) << key;
}

// Sibling sharing: keys in no order fill the leaves far better than
// median splits do, the tree stays sound and keeps every key in order,
// and a file written either way opens and grows the other way.
TEST_F(Search, SiblingSharingFillsLeavesOfKeysInNoOrder)
{
    std::vector<std::uint32_t> keys(60000);
    for (std::uint32_t i = 0; i < keys.size(); ++i)
        keys[i] = i * 2654435761u;
    const auto leafFill = [](const BTree& tree) {
        std::uint64_t used = 0;
        std::uint64_t leaves = 0;
        for (std::uint64_t page = 0; page != NONE; ++leaves) {
            const PageHeader* header = Access::LoadPage(tree, page);
            used += PAGE_HEADER_SIZE + header->DataSize + header->DirectorySize;
            page = header->NextPage;
        }
        return double(used) / double(leaves * PAGE_SIZE);
    };
    const auto fillWith = [&](bool sharing) {
        std::filesystem::remove(path);
        ByteTree tree(path);
        tree.SetSiblingSharing(sharing);
        for (const std::uint32_t key : keys)
            tree.Put(Number(key), std::string(20, 'v'));
        EXPECT_NO_THROW(tree.ValidateTree());
        EXPECT_EQ(tree.Size(), keys.size());
        const auto records = tree.Records();
        std::set<std::uint32_t> sorted(keys.begin(), keys.end());
        EXPECT_TRUE(std::equal(records.begin(), records.end(), sorted.begin(), sorted.end(),
                               [](const auto& record, std::uint32_t key) { return NumberOf(record.first) == key; }));
        tree.PreCommit();
        tree.Commit();
        return leafFill(tree);
    };
    const double median = fillWith(false);
    const double shared = fillWith(true);
    EXPECT_LT(median, 0.75);
    EXPECT_GT(shared, 0.82);

    // The file of the last run (shared) grows with median splits, and one
    // of median splits with sharing: both stay sound and complete.
    std::size_t expected = keys.size();
    for (const bool sharing : {false, true}) {
        ByteTree tree(path);
        tree.SetSiblingSharing(sharing);
        for (std::uint32_t i = 0; i < 5000; ++i)
            expected += tree.Put(Number(keys[i] + 1 + sharing), std::string(20, 'w')).second ? 1 : 0;
        tree.PreCommit();
        tree.Commit();
        EXPECT_NO_THROW(tree.ValidateTree());
        EXPECT_EQ(tree.Size(), expected);
    }
    EXPECT_GT(expected, keys.size() + 9000);
}

// A sharing inside a transaction is undone with it.
TEST_F(Search, SiblingSharingRollsBackWithItsTransaction)
{
    ByteTree tree(path);
    tree.SetSiblingSharing(true);
    for (std::uint32_t i = 0; i < 8000; ++i)
        tree.Put(Number(i * 2654435761u), std::string(20, 'v'));
    tree.PreCommit();
    tree.Commit();
    const auto committed = tree.Records();
    for (std::uint32_t i = 0; i < 8000; ++i)
        tree.Put(Number(i * 2654435761u + 7), std::string(20, 'w'));
    EXPECT_NO_THROW(tree.ValidateTree());
    tree.Rollback();
    EXPECT_NO_THROW(tree.ValidateTree());
    EXPECT_EQ(tree.Records(), committed);
}

TEST_F(Search, SeparatorsLongerThanTheRecordSplitTheParentFirst)
{
    // Small records inserted between huge keys: a full leaf's separator
    // (a huge key) may not fit its parent although the record would, so
    // the parent is split first, also when the leaf then hangs under the
    // parent's new sibling.
    for (const std::uint32_t seed : {3, 4, 5, 6, 103, 104, 105, 106}) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        ScratchDirectory folder;
        ByteTree tree(folder.File("separators.btr"));
        // Seeds above 100 with sibling sharing, whose new separator may
        // not fit either.
        tree.SetSiblingSharing(seed > 100);
        std::mt19937 random(seed);
        std::vector<std::string> keys;
        for (int i = 0; i < 1500; ++i) {
            std::string key = Number(random() % 100000);
            if (random() % 2 == 0)
                key += std::string(6000, 'h');
            if (tree.Put(key, std::string(6000, 'v')).second)
                keys.push_back(key);
        }
        ASSERT_NO_THROW(tree.ValidateTree());
        EXPECT_GE(Access::Height(tree), 3u);
        EXPECT_EQ(tree.Size(), keys.size());
        for (const std::string& key : keys)
            ASSERT_FALSE(tree.Find(MakeRecord(key)).IsEnd());
    }
}

TEST_F(Search, PositionsFormARingThroughEnd)
{
    ByteTree tree(path);
    for (std::uint32_t key = 0; key < 500; ++key)
        tree.Put(Number(key), std::string(500, 'v'));
    ASSERT_GE(Access::Height(tree), 2u);

    BTreeIterator last = tree.End();
    --last;
    EXPECT_EQ(NumberOf(tree.KeyAt(last)), 499u);
    BTreeIterator after = last;
    ++after;
    EXPECT_TRUE(after.IsEnd());
    BTreeIterator before = tree.Begin();
    --before;
    EXPECT_TRUE(before.IsEnd());
    EXPECT_EQ(tree.End() - tree.Begin(), tree.Size());
    EXPECT_EQ(last - tree.Begin(), tree.Size() - 1);

    // Crossing a leaf boundary forward and back.
    BTreeIterator at = tree.Begin();
    const PageHeader* first = Access::LoadPage(tree, 0);
    for (std::uint32_t i = 1; i < first->RecordCount; ++i)
        ++at;
    ++at;
    EXPECT_EQ(at.GetCurrentPage(), first->NextPage);
    EXPECT_EQ(at.GetCurrentRecord(), 1u);
    EXPECT_EQ(NumberOf(tree.KeyAt(at)), first->RecordCount);
    --at;
    EXPECT_EQ(at.GetCurrentPage(), 0u);
    EXPECT_EQ(at.GetCurrentRecord(), first->RecordCount);
    // Positions on one leaf: the slot difference.
    EXPECT_EQ(BTreeIterator(0, 5, &tree) - BTreeIterator(0, 2, &tree), 3u);

    // Equality ignores whether the record was read; a default position is
    // no position of the tree.
    BTreeIterator read = tree.Begin();
    read.SetNeedsReload(false);
    EXPECT_EQ(read, tree.Begin());
    const BTreeIterator none;
    EXPECT_FALSE(none.IsEnd());
    EXPECT_NE(none, tree.Begin());
    EXPECT_NE(none, tree.End());
    const BTreeConstIterator constant = tree.Begin();
    EXPECT_EQ(constant, static_cast<const ByteTree&>(tree).Begin());
}

TEST_F(Search, CopiesMustReadAgain)
{
    ByteTree tree(path);
    tree.Put("a");
    BTreeIterator at = tree.Begin();
    at.SetNeedsReload(false);
    const BTreeIterator copy = at;
    EXPECT_TRUE(copy.NeedsReload());
    BTreeIterator assigned;
    assigned = at;
    EXPECT_TRUE(assigned.NeedsReload());
    const BTreeConstIterator converted = at;
    EXPECT_TRUE(converted.NeedsReload());
}

// Searches of committed pages narrow through fence keys copied from the
// page; pages move at every commit and freed locations take other pages,
// whose own fences must be read. Every key, and every gap between keys,
// is looked up twice per round (the second search uses the fences) and
// checked against a model, over rounds of inserts and erasures.
void CheckAgainstModel(ByteTree& tree, const std::multiset<std::uint32_t>& model, std::uint32_t limit)
{
    const BTree::CacheOperation scope(tree);
    for (int pass = 0; pass < 2; ++pass) {
        for (std::uint32_t value = 0; value <= limit; value += 3) {
            const std::string bytes = Number(value);
            const Record key = MakeRecord(bytes);
            const auto lower = model.lower_bound(value);
            const BTreeIterator found = tree.LowerBound(key);
            if (lower == model.end()) {
                ASSERT_TRUE(found.IsEnd()) << value;
            } else {
                ASSERT_FALSE(found.IsEnd()) << value;
                ASSERT_EQ(NumberOf(tree.KeyAt(found)), *lower) << value;
            }
            const auto upper = model.upper_bound(value);
            const BTreeIterator after = tree.UpperBound(key);
            if (upper == model.end())
                ASSERT_TRUE(after.IsEnd()) << value;
            else
                ASSERT_EQ(NumberOf(tree.KeyAt(after)), *upper) << value;
            ASSERT_EQ(tree.Find(key).IsEnd(), model.count(value) == 0) << value;
        }
    }
}

void SearchThroughFences(ByteTree& tree)
{
    constexpr std::uint32_t LIMIT = 60000;
    std::mt19937 random(11);
    std::uniform_int_distribution<std::uint32_t> any(0, LIMIT / 3);
    std::multiset<std::uint32_t> model;
    for (int round = 0; round < 3; ++round) {
        {
            const BTree::CacheOperation scope(tree);
            for (int i = 0; i < 3000; ++i) {
                const std::uint32_t value = 3 * any(random) + 1;
                if (tree.Put(Number(value), std::string(20, 'v')).second)
                    model.insert(value);
            }
            for (int i = 0; i < 1000; ++i) {
                const std::uint32_t value = 3 * any(random) + 1;
                const std::string bytes = Number(value);
                const std::uint32_t erased = tree.Erase(MakeRecord(bytes));
                ASSERT_EQ(erased, model.count(value));
                model.erase(value);
            }
        }
        // Searched before the commit (pages in memory) and after it.
        CheckAgainstModel(tree, model, LIMIT);
        tree.PreCommit();
        tree.Commit();
        CheckAgainstModel(tree, model, LIMIT);
        ASSERT_EQ(tree.Size(), model.size());
    }
}

TEST_F(Search, CommittedPagesAreSearchedThroughTheirFences)
{
    ByteTree tree(path);
    SearchThroughFences(tree);
}

TEST_F(Search, CommittedPagesAreSearchedThroughTheirFencesWithEqualKeys)
{
    ByteTree tree(path, Duplicates());
    SearchThroughFences(tree);
}

// The smallest cache keeps fences for 16 pages in four sets: pages share
// sets, internal pages and leaves searched twice in a row take slots from
// other leaves.
TEST_F(Search, CommittedPagesShareFewFenceSlots)
{
    ByteTree::Options options;
    options.cacheSize = 65536;
    ByteTree tree(path, options);
    SearchThroughFences(tree);
}

// The leaves' fence keys stay within the cache size (or one page's fences
// more) however many leaves are searched, and searches stay right.
TEST_F(Search, FenceKeysOfLeavesStayWithinTheCacheSize)
{
    ByteTree::Options options;
    options.cacheSize = 65536;
    ByteTree tree(path, options);
    constexpr std::uint32_t RECORDS = 300000;
    {
        const BTree::CacheOperation scope(tree);
        for (std::uint32_t i = 0; i < RECORDS; ++i)
            tree.Put(Number(2 * i), "vvvv");
    }
    tree.PreCommit();
    tree.Commit();
    // Small records: about 3 KiB of fences per leaf, 100 leaves.
    for (int round = 0; round < 3; ++round) {
        for (std::uint32_t i = 0; i < RECORDS; i += 97) {
            for (const std::uint32_t value : {2 * i, 2 * i + 1}) {
                const BTreeIterator found = tree.Find(MakeRecord(Number(value)));
                ASSERT_EQ(found.IsEnd(), value % 2 == 1) << value;
                if (!found.IsEnd()) {
                    ASSERT_EQ(tree.KeyAt(found), Number(value));
                }
            }
        }
        EXPECT_GT(Access::FenceLeafBytes(tree), 0u);
        EXPECT_LE(Access::FenceLeafBytes(tree), 65536u + 4096u);
    }
}

} // namespace
} // namespace VorskBTree
