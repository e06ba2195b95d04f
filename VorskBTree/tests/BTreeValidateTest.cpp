// The consistency check: each fault it names, on trees damaged on purpose.

#include <VorskBTree/VorskBTreeExceptions.h>

#include <Platform/Utf8.h>

#include "BTreeTestSupport.h"
#include "VorskTestSupport.h"

#include <cstring>
#include <functional>

namespace VorskBTree {
namespace {

using Testing::MakeRecord;
using Testing::ScratchDirectory;
using Access = BTreeTestAccess;

// The text of the fault ValidateTree finds; empty when the tree is sound.
std::string Fault(ByteTree& tree)
{
    try {
        tree.ValidateTree();
    } catch (const BTreeException& e) {
        return Platform::NarrowToUtf8(e.What());
    }
    return {};
}

class Validate : public ::testing::Test {
protected:
    // Two levels: a root with at least three keys over leaves.
    void Fill(ByteTree& tree)
    {
        for (std::uint32_t key = 0; key < 300; key += 2)
            tree.Put(Number(key), std::string(1000, 'v'));
        ASSERT_EQ(Access::Height(tree), 2u);
        ASSERT_GE(Access::LoadPage(tree, Access::RootPage(tree))->RecordCount, 3u);
    }
    // Replaces key `slot` of the root by `key`.
    static void SetRootKey(ByteTree& tree, std::uint32_t slot, const std::string& key)
    {
        Testing::ScratchPage source(false);
        Access::InsertKey(tree, MakeRecord(key), source.Get(), 1);
        Access::ReplaceKey(tree, source.Get(), 1, Access::LoadPageForUpdate(tree, Access::RootPage(tree)), slot);
    }

    ScratchDirectory scratch;
    std::string path = scratch.File("validate.btr");
};

TEST_F(Validate, SoundTreesPass)
{
    ByteTree tree(path);
    EXPECT_EQ(Fault(tree), "");
    Fill(tree);
    EXPECT_EQ(Fault(tree), "");
    tree.PreCommit();
    EXPECT_EQ(Fault(tree), "");
    tree.Commit();
    EXPECT_EQ(Fault(tree), "");
}

TEST_F(Validate, SpaceMustBeClaimedExactlyOnce)
{
    ByteTree tree(path);
    Fill(tree);
    const auto regions = Access::FreeRegions(tree);
    ASSERT_FALSE(regions.empty());
    // A free granule that the list forgot.
    Access::ReserveRegion(tree, G, regions.front().first);
    EXPECT_EQ(Fault(tree), "The B-Tree is invalid. unused block");
    Access::FreeRegion(tree, G, regions.front().first);
    EXPECT_EQ(Fault(tree), "");
    // A page's location also listed as free.
    Access::FreeRegion(tree, G, Access::GetPageOffset(tree, 0));
    EXPECT_EQ(Fault(tree), "The B-Tree is invalid. more than 1 offset value");
}

TEST_F(Validate, RecordsOutOfOrderAlongTheLeaves)
{
    // Two equal records in a row: sound with duplicates only.
    {
        ByteTree::Options options;
        options.allowDuplicates = true;
        ByteTree tree(path, options);
        tree.Put("a");
        tree.Put("b");
        tree.Put("b");
        EXPECT_EQ(Fault(tree), "");
        tree.PreCommit();
        tree.Commit();
    }
    // The same bytes read by a tree that allows no duplicates; the walk
    // along the leaves runs before the check of each page.
    ByteTree unique(path);
    EXPECT_EQ(Fault(unique), "The B-Tree is invalid. RecordBefore > recordCurrent");
}

TEST_F(Validate, KeysOutOfOrderInAnInternalPage)
{
    ByteTree tree(path);
    Fill(tree);
    // Keys 1, 3, 2: swap the directory entries of keys 2 and 3.
    PageHeader* root = Access::LoadPageForUpdate(tree, Access::RootPage(tree));
    auto* bytes = reinterpret_cast<std::uint8_t*>(root);
    std::uint32_t second;
    std::uint32_t third;
    std::memcpy(&second, bytes + 65536 - 24, 4);
    std::memcpy(&third, bytes + 65536 - 36, 4);
    std::memcpy(bytes + 65536 - 24, &third, 4);
    std::memcpy(bytes + 65536 - 36, &second, 4);
    EXPECT_EQ(Fault(tree), "The B-Tree is invalid. KeyBefore > KeyCurrent");
}

TEST_F(Validate, SeparatorsMustSeparateTheirChildren)
{
    {
        ByteTree tree(path);
        Fill(tree);
        SetRootKey(tree, 1, Number(1) + "!"); // below the left child's last record
        EXPECT_EQ(Fault(tree), "The B-Tree is invalid. LastRecordChildren > ParentRecord");
    }
    ScratchDirectory other;
    ByteTree tree(other.File("right.btr"));
    Fill(tree);
    const PageHeader* root = Access::LoadPage(tree, Access::RootPage(tree));
    const PageHeader* right = Access::LoadPage(tree, Access::GetChild(tree, root, 1));
    const std::string firstRight = Testing::KeyOf(Access::GetRecord(tree, right, 1));
    SetRootKey(tree, 1, firstRight + "!"); // above the right child's first record
    EXPECT_EQ(Fault(tree), "The B-Tree is invalid. FirstRecordChildren < ParentRecord");
}

TEST_F(Validate, TheRecordCountMustMatch)
{
    ByteTree tree(path);
    Fill(tree);
    Access::SetRecordCount(tree, tree.Size() + 1);
    EXPECT_EQ(Fault(tree), "The B-Tree is invalid. Bad size!");
    Access::SetRecordCount(tree, tree.Size() - 2);
    EXPECT_EQ(Fault(tree), "The B-Tree is invalid. Bad size!");
}

} // namespace
} // namespace VorskBTree
