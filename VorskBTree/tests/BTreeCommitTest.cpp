// The two-phase commit, rollback and the recovery when a tree is opened:
// what each phase leaves in the file, what a reopened tree reads, and the
// refusals while a commit is prepared. Crashes at every step are covered
// by the crash tests.

#include <VorskBTree/VorskBTreeExceptions.h>
#include <VorskFile/VorskFileExceptions.h>

#include "BTreeTestSupport.h"
#include "VorskPausedChild.h"
#include "VorskTestSupport.h"
#include "src/VorskBTreeCrashPoints.h"

#include <cstdio>
#include <optional>

namespace VorskBTree {
namespace {

using Testing::MakeRecord;
using Vorsk::Testing::PausedChild;
using Testing::ReadBytes;
using Testing::ScratchDirectory;
using Testing::U32;
using Testing::U64;
using Testing::WriteBytes;
using Access = BTreeTestAccess;
using Records = std::vector<std::pair<std::string, std::string>>;

class Commit : public ::testing::Test {
protected:
    // Records 0 .. count - 1 of `size` bytes, in several leaves.
    static void Fill(ByteTree& tree, std::uint32_t first, std::uint32_t count, std::size_t size = 2000)
    {
        for (std::uint32_t key = first; key < first + count; ++key)
            tree.Put(Number(key), std::string(size, static_cast<char>('a' + key % 26)));
    }
    static void Commit2(ByteTree& tree)
    {
        tree.PreCommit();
        tree.Commit();
    }
    // A tree of 100 committed records and `pending` more prepared (the
    // first phase of a commit done); its records with the prepared ones.
    Records Prepare(std::uint32_t pending) const
    {
        ByteTree tree(path);
        Fill(tree, 0, 100);
        Commit2(tree);
        Fill(tree, 100, pending);
        tree.PreCommit();
        return tree.Records();
    }
    static std::uint8_t Byte(const std::string& file, std::uint64_t offset)
    {
        return static_cast<std::uint8_t>(ReadBytes(file, offset, 1)[0]);
    }

    ScratchDirectory scratch;
    std::string path = scratch.File("commit.btr");
};

TEST_F(Commit, ACommitIsWhatTheNextOpenReads)
{
    Records committed;
    {
        ByteTree tree(path);
        Fill(tree, 0, 200);
        Commit2(tree);
        committed = tree.Records();
        EXPECT_NO_THROW(tree.ValidateTree());
        // Changes after the commit, never committed, are not read again.
        Fill(tree, 1000, 50);
        bool known;
        BTreeIterator next;
        tree.Erase(tree.Begin(), known, next);
    }
    EXPECT_EQ(Byte(path, 72), 0);
    EXPECT_EQ(Byte(path, 73), 0);
    EXPECT_EQ(ReadBytes(path, 64, 8), U64(NONE));
    ByteTree tree(path);
    EXPECT_EQ(tree.Size(), 200u);
    EXPECT_EQ(tree.Records(), committed);
    EXPECT_NO_THROW(tree.ValidateTree());
}

TEST_F(Commit, CommitAloneLeavesTheChangesPending)
{
    ByteTree tree(path);
    Fill(tree, 0, 20);
    tree.Commit(); // nothing prepared: nothing happens
    EXPECT_EQ(Access::Header(tree).CommittedRecordCount, 0u);
    EXPECT_EQ(tree.Size(), 20u);
    Fill(tree, 20, 20);
    Commit2(tree);
    EXPECT_EQ(Access::Header(tree).CommittedRecordCount, 40u);
    tree.Rollback(); // after a commit: drops nothing
    EXPECT_EQ(tree.Size(), 40u);
    EXPECT_NO_THROW(tree.ValidateTree());
}

TEST_F(Commit, RollbackReturnsToTheLastCommit)
{
    ByteTree tree(path);
    Fill(tree, 0, 100);
    Commit2(tree);
    const Records committed = tree.Records();
    const auto freeBefore = Access::FreeRegions(tree);
    const std::uint64_t root = Access::RootPage(tree);
    // Splits, a new root, merges and a changed count, all dropped.
    Fill(tree, 100, 600);
    for (int i = 0; i < 80; ++i) {
        bool known;
        BTreeIterator next;
        tree.Erase(tree.Begin(), known, next);
    }
    tree.Rollback();
    EXPECT_EQ(tree.Records(), committed);
    EXPECT_EQ(Access::RootPage(tree), root);
    EXPECT_TRUE(Access::Pending(tree).empty());
    EXPECT_TRUE(Access::FreedPages(tree).empty());
    EXPECT_NO_THROW(tree.ValidateTree());
    // The copies and new pages of the transaction are free space again
    // (the file may have grown meanwhile).
    const auto freeAfter = Access::FreeRegions(tree);
    ASSERT_FALSE(freeBefore.empty());
    EXPECT_EQ(freeAfter.front().first, freeBefore.front().first);
}

// A process started while the tree is open holds a copy of its descriptor
// until it runs its program or ends, and with it the file's lock: the
// rollback reloads the file it holds instead of opening it again, which
// that lock would refuse.
TEST_F(Commit, ARollbackKeepsTheFileWhileAStartedProcessHoldsItsDescriptor)
{
    ByteTree tree(path);
    Fill(tree, 0, 100);
    Commit2(tree);
    const Records committed = tree.Records();
    Fill(tree, 100, 50);
    {
        const PausedChild child;
        ASSERT_TRUE(child.Forked());
        EXPECT_NO_THROW(tree.Rollback());
    }
    EXPECT_EQ(tree.Records(), committed);
    EXPECT_NO_THROW(tree.ValidateTree());
    Fill(tree, 200, 10);
    EXPECT_NO_THROW(Commit2(tree));
}

// The same for a change of access and for emptying the tree: the file held
// changes its access, or is emptied, without letting its lock go.
TEST_F(Commit, AccessChangesAndClearKeepTheFileWhileAStartedProcessHoldsItsDescriptor)
{
    ByteTree tree(path);
    Fill(tree, 0, 100);
    Commit2(tree);
    const Records committed = tree.Records();
    for (const bool readOnly : {true, false}) {
        SCOPED_TRACE(readOnly);
        const PausedChild child;
        ASSERT_TRUE(child.Forked());
        EXPECT_NO_THROW(tree.ReadOnly(readOnly));
        EXPECT_EQ(tree.ReadOnly(), readOnly);
        EXPECT_EQ(tree.Records(), committed);
    }
    // Writable again: another opener is refused.
    EXPECT_THROW(ByteTree{path}, VorskFile::SharingViolationException);
    Fill(tree, 100, 10);
    EXPECT_NO_THROW(Commit2(tree));
    {
        const PausedChild child;
        ASSERT_TRUE(child.Forked());
        EXPECT_NO_THROW(tree.Clear());
    }
    EXPECT_EQ(tree.Size(), 0u);
    EXPECT_NO_THROW(tree.ValidateTree());
    Fill(tree, 0, 10);
    EXPECT_NO_THROW(Commit2(tree));
}

// A read-only tree writes its file while it is opened (a new file is
// created, a stopped commit finished) and then holds it for reading: a
// process started meanwhile, here at a step of that writing, holds the
// descriptor opened for writing, whose lock would refuse a new open.
std::optional<PausedChild> g_StartedProcess;
Testing::CrashPoint g_StartAt = Testing::CrashPoint::COUNT;
void StartProcess(Testing::CrashPoint point)
{
    if (point == g_StartAt && !g_StartedProcess)
        g_StartedProcess.emplace();
}

TEST_F(Commit, AReadOnlyTreeThatWroteItsFileKeepsItWhileAStartedProcessHoldsItsDescriptor)
{
    const Records after = Prepare(50);
    const std::string prepared = Testing::ReadFile(path);
    struct Case {
        const char* name;
        Testing::CrashPoint point;
        bool created;
    };
    for (const Case c : {Case{"created", Testing::CrashPoint::FILE_GROWN, true},
                         Case{"recovered", Testing::CrashPoint::RECOVERY_APPLIED, false}}) {
        SCOPED_TRACE(c.name);
        if (c.created) {
            std::remove(path.c_str());
        } else {
            // Stopped while applying the committed block.
            Testing::WriteFile(path, prepared);
            WriteBytes(path, 72, std::string(1, '\0'));
            WriteBytes(path, 73, std::string(1, '\1'));
        }
        ByteTree::Options options;
        options.readOnly = true;
        g_StartAt = c.point;
        Testing::SetCrashPointHook(&StartProcess);
        std::optional<ByteTree> tree;
        EXPECT_NO_THROW(tree.emplace(path, options));
        Testing::SetCrashPointHook(nullptr);
        ASSERT_TRUE(g_StartedProcess);
        EXPECT_TRUE(g_StartedProcess->Forked());
        g_StartedProcess.reset();
        ASSERT_TRUE(tree);
        EXPECT_TRUE(tree->ReadOnly());
        EXPECT_EQ(tree->Records(), c.created ? Records() : after);
        EXPECT_NO_THROW(tree->ValidateTree());
        // Held for reading: other readers open it too.
        const auto openReader = [&] { const ByteTree reader(path, options); };
        EXPECT_NO_THROW(openReader());
    }
}

TEST_F(Commit, APreparedCommitSurvivesTheProcess)
{
    Records before;
    Records after;
    {
        ByteTree tree(path);
        Fill(tree, 0, 100);
        Commit2(tree);
        before = tree.Records();
        Fill(tree, 100, 150);
        tree.PreCommit();
        EXPECT_TRUE(Access::CommitPrepared(tree));
        EXPECT_NO_THROW(tree.ValidateTree()); // the block counts as used
        after = tree.Records();
        // The object goes without Commit or Rollback.
    }
    EXPECT_EQ(Byte(path, 72), 1);
    const std::string file = Testing::ReadFile(path);

    for (const bool commit : {true, false}) {
        Testing::WriteFile(path, file);
        {
            ByteTree tree(path);
            // The committed tree is read; the prepared commit waits.
            EXPECT_EQ(tree.Records(), before);
            EXPECT_TRUE(Access::CommitPrepared(tree));
            EXPECT_NE(Access::CommittedBlockOffset(tree), NONE);
            EXPECT_NO_THROW(tree.ValidateTree());
            EXPECT_THROW(tree.Put(Number(5000)), BTreeException);
            if (commit)
                tree.Commit();
            else
                tree.Rollback();
            EXPECT_FALSE(Access::CommitPrepared(tree));
            EXPECT_EQ(tree.Records(), commit ? after : before);
            EXPECT_NO_THROW(tree.ValidateTree()) << commit;
            // And the tree goes on.
            Fill(tree, 7000, 10);
            Commit2(tree);
            EXPECT_NO_THROW(tree.ValidateTree()) << commit;
        }
        ByteTree tree(path);
        EXPECT_EQ(tree.Size(), (commit ? after : before).size() + 10);
        EXPECT_EQ(Byte(path, 72), 0);
    }
}

TEST_F(Commit, AStoppedCommitIsFinishedByTheNextOpen)
{
    const Records after = Prepare(300);
    const std::string prepared = Testing::ReadFile(path);
    // Stopped between Commit's first two flushes (both flags set), and
    // while applying the block (applying flag alone); also opened
    // read-only, which writes for the time of the recovery.
    struct Case {
        bool prepared;
        bool readOnly;
    };
    for (const Case c : {Case{true, false}, Case{false, false}, Case{false, true}, Case{true, true}}) {
        Testing::WriteFile(path, prepared);
        WriteBytes(path, 72, std::string(1, c.prepared ? '\1' : '\0'));
        WriteBytes(path, 73, std::string(1, '\1'));
        ByteTree::Options options;
        options.readOnly = c.readOnly;
        ByteTree tree(path, options);
        EXPECT_EQ(tree.Records(), after);
        EXPECT_NO_THROW(tree.ValidateTree());
        EXPECT_EQ(Byte(path, 72), 0);
        EXPECT_EQ(Byte(path, 73), 0);
        EXPECT_EQ(ReadBytes(path, 64, 8), U64(NONE));
        EXPECT_EQ(tree.ReadOnly(), c.readOnly);
    }
}

// The hook of the next test: the prepared mark as the file holds it when
// the second PreCommit has cleared it.
std::string g_HookPath;
int g_MarkWhenCleared = -1;
void RecordMark(Testing::CrashPoint point)
{
    if (point == Testing::CrashPoint::PRE_COMMIT_CLEARED)
        g_MarkWhenCleared = static_cast<std::uint8_t>(ReadBytes(g_HookPath, 72, 1)[0]);
}

TEST_F(Commit, ASecondPreCommitClearsTheMarkFirst)
{
    ByteTree tree(path);
    Fill(tree, 0, 50);
    tree.PreCommit();
    g_HookPath = path;
    Testing::SetCrashPointHook(&RecordMark);
    tree.PreCommit();
    Testing::SetCrashPointHook(nullptr);
    EXPECT_EQ(g_MarkWhenCleared, 0);
    EXPECT_EQ(Byte(path, 72), 1);
    EXPECT_NE(Access::CommittedBlockOffset(tree), NONE);
    EXPECT_NO_THROW(tree.ValidateTree()); // the first block is free again
    tree.Commit();
    EXPECT_EQ(tree.Size(), 50u);
    EXPECT_NO_THROW(tree.ValidateTree());

    // A PreCommit after a load that found a prepared commit drops that
    // commit (nothing changed since) and prepares an empty one.
    Fill(tree, 50, 30);
    tree.PreCommit();
    Testing::WriteFile(scratch.File("copy.btr"), Testing::ReadFile(path));
    ByteTree copy(scratch.File("copy.btr"));
    EXPECT_EQ(copy.Size(), 50u);
    copy.PreCommit();
    copy.Commit();
    EXPECT_EQ(copy.Size(), 50u);
    EXPECT_NO_THROW(copy.ValidateTree());
}

TEST_F(Commit, TheCommittedBlockListsNewLocationsThenFreedPages)
{
    // At the page store's level: pages 1 to 10 created and committed, then
    // pages 5 and 9 freed alone.
    ByteTree tree(path);
    PageHeader header{};
    header.PreviousPage = NONE;
    header.NextPage = NONE;
    header.DataEnd = PAGE_HEADER_SIZE;
    header.IsLeaf = 1;
    for (int i = 0; i < 10; ++i)
        Access::NewPage(tree, header);
    Commit2(tree);
    const std::uint64_t location5 = Access::CommittedOffset(tree, 5);
    Access::FreePage(tree, Access::LoadPage(tree, 9));
    Access::FreePage(tree, Access::LoadPage(tree, 5));
    tree.PreCommit();
    const std::uint64_t block = Access::Header(tree).CommittedBlockOffset;
    EXPECT_EQ(ReadBytes(path, block, 4), U32(4 + 2 * 16));
    EXPECT_EQ(ReadBytes(path, block + 4, 32), U64(9) + U64(NONE) + U64(5) + U64(NONE));
    tree.Commit();
    // Freed numbers are listed in ascending order and taken from the end;
    // their old locations are free.
    EXPECT_EQ(Access::FreePageNumbers(tree), (std::vector<std::uint64_t>{5, 9}));
    EXPECT_EQ(Access::CommittedOffset(tree, 5), NONE);
    bool free = false;
    for (const auto& [offset, size] : Access::FreeRegions(tree))
        free = free || (offset <= location5 && location5 < offset + size);
    EXPECT_TRUE(free);
    EXPECT_EQ(Access::NewPage(tree, header)->PageNumber, 9u);
    EXPECT_EQ(Access::NewPage(tree, header)->PageNumber, 5u);
}

TEST_F(Commit, AnEmptyTransactionCommitsTheHeaderAlone)
{
    ByteTree tree(path);
    tree.PreCommit();
    const std::uint64_t block = Access::Header(tree).CommittedBlockOffset;
    EXPECT_EQ(ReadBytes(path, block, 4), U32(4));
    EXPECT_EQ(block % G, 0u);
    tree.Commit();
    EXPECT_EQ(Access::Header(tree).CommittedRecordCount, 0u);
    EXPECT_EQ(Access::Header(tree).CommittedNextPageNumber, 1u);
    EXPECT_NO_THROW(tree.ValidateTree());
}

TEST_F(Commit, ABlockOfManyEntriesSpansGranules)
{
    // More than 4095 entries: the block takes two granules. (Pages made
    // and freed in the transaction: each is listed, none keeps a location.)
    ByteTree tree(path);
    PageHeader header{};
    header.PreviousPage = NONE;
    header.NextPage = NONE;
    header.DataEnd = PAGE_HEADER_SIZE;
    header.IsLeaf = 1;
    for (int i = 0; i < 4200; ++i) {
        tree.Add(); // each scope makes room for 20 page numbers
        Access::FreePage(tree, Access::NewPage(tree, header));
        tree.Remove();
    }
    tree.PreCommit();
    const std::uint64_t block = Access::Header(tree).CommittedBlockOffset;
    EXPECT_EQ(ReadBytes(path, block, 4), U32(4 + 16 * 4200));
    EXPECT_EQ(ReadBytes(path, block + 4 + 16 * 4199, 16), U64(4200) + U64(NONE));
    tree.Commit();
    EXPECT_EQ(Access::Header(tree).CommittedNextPageNumber, 4201u);
    EXPECT_EQ(Access::FreePageNumbers(tree).size(), 4200u);
    EXPECT_NO_THROW(tree.ValidateTree());
    // Reopened, the numbers without a page are free again.
    tree.Rollback();
    EXPECT_EQ(Access::FreePageNumbers(tree).size(), 4200u);
    EXPECT_NO_THROW(tree.ValidateTree());
}

TEST_F(Commit, ReadOnlyTreesCommitNothing)
{
    { ByteTree tree(path); }
    ByteTree::Options options;
    options.readOnly = true;
    ByteTree tree(path, options);
    EXPECT_NO_THROW(tree.PreCommit());
    EXPECT_NO_THROW(tree.Rollback());
    EXPECT_THROW(tree.Commit(), BTreeReadOnlyException);
    EXPECT_EQ(Byte(path, 72), 0);
}

} // namespace
} // namespace VorskBTree
