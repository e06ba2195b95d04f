// The tree file: creation byte for byte, recognition, opening, page-size
// rules, read-only mode, deletion on close, the library's exceptions.

#include <VorskBTree/VorskBTreeExceptions.h>
#include <VorskFile/VorskFileExceptions.h>

#include <Platform/Utf8.h>

#include "BTreeTestSupport.h"
#include "VorskTestSupport.h"

#include <sys/file.h>
#include <sys/stat.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstring>

namespace VorskBTree {
namespace {

using Testing::FileSize;
using Testing::ReadBytes;
using Testing::ReadFile;
using Testing::ScratchDirectory;
using Testing::U32;
using Testing::U64;
using Testing::WriteBytes;
using Testing::WriteFile;
using Vorsk::Testing::Hex;
using Access = BTreeTestAccess;

// What() returns UTF-16 text, as the u"" literal in the last test shows. Converting it to UTF-8
// lets the tests compare it with ordinary strings built around the path.
std::string Text(const Vorsk::BaseException& e)
{
    return Platform::NarrowToUtf8(e.What());
}

std::string NewHeader()
{
    // The field widths give the offsets: version number at 0, page size at 4, root page number at
    // 16, next page number at 24, index block count at 56, flag bytes from 72 and the offset of
    // the first index block at 80, 88 bytes in all. Tests below patch files at these offsets, so a
    // change of layout has to be carried over to them. The flag string needs its explicit length,
    // because a plain literal would end at its first zero byte.
    return U32(20031712) + U32(65536) + U32(0) + U32(0) + U64(0) + U64(1) + U32(0) + U32(0) + U64(NONE) +
           U64(NONE) + U32(1) + U32(0) + U64(NONE) + std::string("\0\0\1\0\0\0\0\0", 8) + U64(G);
}

TEST(BTreeFile, NewFileLayoutIsAsDesigned)
{
    ScratchDirectory scratch;
    const std::string path = scratch.File("new.btr");
    { ByteTree tree(path); }
    EXPECT_EQ(FileSize(path), NEW_FILE_SIZE);
    EXPECT_EQ(Hex(ReadBytes(path, 0, 88)), Hex(NewHeader()));
    // The first index block at 65536; its entry 0 gives the root at 131072.
    EXPECT_EQ(Hex(ReadBytes(path, G, 8)), Hex(U64(2 * G)));
    // Three 8-byte fields, four 4-byte fields, the leaf byte and seven zero bytes make 48. The 48
    // stored among them is DataEnd: with no records, the data ends where the page header does.
    const std::string emptyRoot = U64(0) + U64(NONE) + U64(NONE) + U32(0) + U32(0) + U32(48) + U32(0) +
                                  std::string("\1", 1) + std::string(7, '\0');
    EXPECT_EQ(Hex(ReadBytes(path, 2 * G, 48)), Hex(emptyRoot));
}

TEST(BTreeFile, NewTreeState)
{
    ScratchDirectory scratch;
    ByteTree tree(scratch.File("state.btr"));
    EXPECT_EQ(tree.Size(), 0u);
    EXPECT_EQ(tree.Count(), 0);
    EXPECT_EQ(tree.GetDiskSpaceUsed(), NEW_FILE_SIZE);
    EXPECT_EQ(Access::RootPage(tree), 0u);
    // The root took page number 0, so the next new page gets 1.
    EXPECT_EQ(Access::NextPageNumber(tree), 1u);
    EXPECT_EQ(Access::IndexBlockOffsets(tree), (std::vector<std::uint64_t>{G}));
    // Granules 0 (header), 1 (index block) and 2 (root) are in use.
    EXPECT_EQ(Access::FreeRegions(tree), (std::vector<std::pair<std::uint64_t, std::uint64_t>>{
                                             {3 * G, NEW_FILE_SIZE - 3 * G}}));
    EXPECT_TRUE(Access::FreePageNumbers(tree).empty());
}

TEST(BTreeFile, ReopeningLoadsTheCommittedState)
{
    ScratchDirectory scratch;
    const std::string path = scratch.File("reopen.btr");
    { ByteTree tree(path); }
    ByteTree tree(path);
    EXPECT_EQ(tree.GetDiskSpaceUsed(), NEW_FILE_SIZE);
    EXPECT_EQ(Access::NextPageNumber(tree), 1u);
    // The free space known after opening must still leave out the first three granules. Handing
    // one of them out again would overwrite the header, the index block or the root.
    EXPECT_EQ(Access::FreeRegions(tree), (std::vector<std::pair<std::uint64_t, std::uint64_t>>{
                                             {3 * G, NEW_FILE_SIZE - 3 * G}}));
    const PageHeader* root = Access::LoadPage(tree, 0);
    EXPECT_EQ(root->IsLeaf, 1);
    EXPECT_EQ(root->DataEnd, 48u);
}

TEST(BTreeFile, PageSizesOutsideOneGranuleAreRefused)
{
    struct Case {
        std::uint32_t requested;
        bool accepted;
    };
    ScratchDirectory scratch;
    int n = 0;
    // The accepted sizes lie above half a granule and reach up to one whole granule: 32769 passes
    // where 32768 fails, and 131072 is refused although it is a multiple of 65536.
    for (const Case& c : {Case{65536, true}, Case{40000, true}, Case{32769, true}, Case{32768, false},
                          Case{0, false}, Case{131072, false}, Case{1, false}}) {
        const std::string path = scratch.File("size" + std::to_string(n++) + ".btr");
        ByteTree::Options options;
        options.pageSize = c.requested;
        if (c.accepted) {
            EXPECT_NO_THROW(ByteTree(path, options)) << c.requested;
            continue;
        }
        // A try block rather than EXPECT_THROW, because the message text and its id are checked
        // too.
        try {
            ByteTree tree(path, options);
            ADD_FAILURE() << "accepted " << c.requested;
        } catch (const BTreeException& e) {
            EXPECT_EQ(Text(e), "The B-Tree " + path + " is invalid.");
            EXPECT_EQ(e.GetMessageInfo()->GetMessageId(), 0);
        }
        EXPECT_EQ(FileSize(path), 0u) << "no file for a refused page size";
    }
}

TEST(BTreeFile, CacheSizeGivesAtLeastOneView)
{
    ScratchDirectory scratch;
    int n = 0;
    // The view count is the cache size divided by 65536, but at least one: 65535 gives 0, which is
    // raised to 1, and 1048576 gives 16.
    for (const auto& [cacheSize, views] : std::vector<std::pair<std::uint32_t, std::uint32_t>>{
             {0, 1}, {65535, 1}, {65536, 1}, {1048576, 16}}) {
        ByteTree::Options options;
        options.cacheSize = cacheSize;
        ByteTree tree(scratch.File("cache" + std::to_string(n++) + ".btr"), options);
        EXPECT_EQ(Access::MaxCachedViews(tree), views) << cacheSize;
    }
}

TEST(BTreeFile, MaxRecordSizeByRecordShape)
{
    struct Case {
        bool fixedKey;
        bool hasValue;
        bool fixedValue;
        std::uint32_t expected;
    };
    ScratchDirectory scratch;
    int n = 0;
    // Each part of variable size costs 4 bytes of the limit. With everything fixed it is 13093,
    // with one variable part 13089, and with both key and value variable 13085. A tree without
    // values pays for its key alone.
    for (const Case& c : {Case{true, false, true, 13093}, Case{false, false, true, 13089},
                          Case{false, true, false, 13085}, Case{true, true, false, 13089},
                          Case{true, true, true, 13093}}) {
        ByteTree::Options options;
        options.fixedKeySize = c.fixedKey;
        options.hasValue = c.hasValue;
        options.fixedValueSize = c.fixedValue;
        ByteTree tree(scratch.File("max" + std::to_string(n++) + ".btr"), options);
        EXPECT_EQ(tree.GetMaxRecordSize(), c.expected);
    }
}

TEST(BTreeFile, FilesNotYetCreatedAreReplaced)
{
    ScratchDirectory scratch;
    // Too short to hold a header, empty, and a header whose Created byte is 0.
    const std::string short80 = scratch.File("short.btr");
    WriteFile(short80, std::string(80, 'x'));
    const std::string empty = scratch.File("empty.btr");
    WriteFile(empty, "");
    const std::string unfinished = scratch.File("unfinished.btr");
    { ByteTree tree(unfinished); }
    // Byte 74 is the Created flag, the third byte of the flag group at 72. Clearing it makes a
    // complete file look like one whose creation was cut short.
    WriteBytes(unfinished, 74, std::string(1, '\0'));

    // Whatever the path held before, the result must match a file made from nothing, in length and
    // in all 88 header bytes.
    for (const std::string& path : {short80, empty, unfinished}) {
        { ByteTree tree(path); }
        EXPECT_EQ(FileSize(path), NEW_FILE_SIZE) << path;
        EXPECT_EQ(Hex(ReadBytes(path, 0, 88)), Hex(NewHeader())) << path;
    }
}

TEST(BTreeFile, UnreadableFilesAreNeverReplaced)
{
    ScratchDirectory scratch;
    // A file another holder has locked for writing: the open fails and the
    // tree file keeps its bytes.
    const std::string locked = scratch.File("locked.btr");
    { ByteTree tree(locked); }
    const std::string before = ReadFile(locked);
    // A flock lock belongs to the open file description, not to the process. This second
    // descriptor therefore conflicts with the tree's own open even though both happen in the same
    // test program.
    const int holder = ::open(locked.c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(holder, 0);
    ASSERT_EQ(::flock(holder, LOCK_EX), 0);
    // The variable needs a name here: ByteTree(locked); would be parsed as the declaration of a
    // new variable called locked, and the path would not be used at all.
    EXPECT_THROW(ByteTree tree(locked), VorskFile::SharingViolationException);
    ::close(holder);
    EXPECT_EQ(ReadFile(locked), before);

    // A folder in place of the file.
    const std::string folder = scratch.File("folder.btr");
    ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
    EXPECT_THROW(ByteTree tree(folder), BTreeException);
    struct stat status;
    ASSERT_EQ(::stat(folder.c_str(), &status), 0);
    // The failed open must not have removed the folder to put a new tree file in its place.
    EXPECT_TRUE(S_ISDIR(status.st_mode));

    // A path through a file: not "missing", an error.
    WriteFile(scratch.File("plain"), "x");
    // The system reports "not a directory" for such a path, which differs from "no such file".
    // Only the latter may lead to the creation of a new tree.
    EXPECT_THROW(ByteTree tree(scratch.File("plain") + "/tree.btr"), VorskFile::FileCannotOpenException);
}

TEST(BTreeFile, ForeignHeadersAreRefusedByClass)
{
    ScratchDirectory scratch;
    const std::string path = scratch.File("foreign.btr");
    { ByteTree tree(path); }
    const std::string original = ReadFile(path);

    WriteBytes(path, 0, U32(20031713));
    try {
        ByteTree tree(path);
        FAIL();
    } catch (const BTreeInvalidVersionException& e) {
        EXPECT_EQ(Text(e), "The B-Tree " + path + " is invalid.");
        // The text is the same as for a refused page size, but there the id is 0. The exception
        // class and the id tell the two cases apart, not the message.
        EXPECT_EQ(e.GetMessageInfo()->GetMessageId(), 1);
    }
    // The version number is put back before the page size is changed, so that the page size is the
    // one thing left to refuse.
    WriteBytes(path, 0, U32(20031712));
    WriteBytes(path, 4, U32(32768));
    EXPECT_THROW(ByteTree tree(path), BTreeInvalidPageSizeException);
    WriteBytes(path, 4, U32(65536));
    EXPECT_EQ(ReadFile(path), original) << "refusing changed nothing";
}

TEST(BTreeFile, DamagedHeadersAreRefused)
{
    ScratchDirectory scratch;
    struct Case {
        const char* what;
        std::uint64_t offset;
        std::string bytes;
    };
    // The numbers sit just past a limit. Granule 0 has 65536 - 80 bytes after the fixed fields,
    // room for 8182 offsets of 8 bytes, so 8183 is one too many. One index block holds 65536 / 8 =
    // 8192 entries, so 8193 page numbers need a second block. The next page number is 1, so a root
    // numbered 1 does not exist yet. The last two cases patch entry 0 of the index block itself,
    // at G, and the final one points the root at a granule already in use.
    const Case cases[] = {
        {"no index block", 56, U32(0)},
        {"more index blocks than granule 0 holds", 56, U32(8183)},
        {"page numbers beyond the index blocks", 24, U64(8193)},
        {"root beyond the page numbers", 16, U64(1)},
        {"index block at the header", 80, U64(0)},
        {"index block past the end", 80, U64(100 * G)},
        {"unaligned index block", 80, U64(G + 8)},
        {"root without a page", G, U64(NONE)},
        {"root at the index block", G, U64(G)},
    };
    int n = 0;
    for (const Case& c : cases) {
        const std::string path = scratch.File("damaged" + std::to_string(n++) + ".btr");
        { ByteTree tree(path); }
        // Each case starts from a new, valid file, so the patched field is its one defect.
        WriteBytes(path, c.offset, c.bytes);
        // EmptyListInvalidBlock for locations that are not free, the
        // invalid-tree error for the rest.
        EXPECT_ANY_THROW(ByteTree tree(path)) << c.what;
        EXPECT_EQ(ReadBytes(path, c.offset, c.bytes.size()), c.bytes) << c.what << ": the file was left alone";
    }
}

TEST(BTreeFile, CommitFlagsWithoutABlockAreRefusedAndKept)
{
    // A header that says a commit is prepared or being applied, but names
    // no committed block, cannot be finished: the open fails and the flags
    // stay for another attempt.
    ScratchDirectory scratch;
    // Bytes 72 and 73 are the two commit flags in front of the Created byte. Each is set alone, in
    // a file of its own.
    for (const std::uint64_t flag : {72, 73}) {
        const std::string path = scratch.File("commit" + std::to_string(flag) + ".btr");
        { ByteTree tree(path); }
        WriteBytes(path, flag, std::string(1, '\1'));
        EXPECT_ANY_THROW(ByteTree tree(path));
        EXPECT_EQ(ReadBytes(path, flag, 1), std::string(1, '\1'));
    }
}

TEST(BTreeFile, DeleteOnCloseRemovesTheFile)
{
    ScratchDirectory scratch;
    const std::string path = scratch.File("temporary.btr");
    {
        // The inner block ends the tree's life before the file is looked for; while the tree is
        // open, the file is there at its full size.
        ByteTree::Options options;
        options.deleteOnClose = true;
        ByteTree tree(path, options);
        EXPECT_EQ(FileSize(path), NEW_FILE_SIZE);
    }
    struct stat status;
    EXPECT_NE(::stat(path.c_str(), &status), 0);
}

TEST(BTreeFile, ReadOnlyTreeRefusesEveryChange)
{
    ScratchDirectory scratch;
    const std::string path = scratch.File("ro.btr");
    { ByteTree tree(path); }
    const std::string before = ReadFile(path);
    ByteTree::Options options;
    options.readOnly = true;
    ByteTree tree(path, options);
    EXPECT_TRUE(tree.ReadOnly());
    // A zeroed header marked as a leaf is enough here, since the call has to be refused before a
    // page is made from it.
    PageHeader header{};
    header.IsLeaf = 1;
    EXPECT_THROW(Access::LoadPageForUpdate(tree, 0), BTreeReadOnlyException);
    EXPECT_THROW(Access::NewPage(tree, header), BTreeReadOnlyException);
    EXPECT_THROW(Access::FreePage(tree, Access::LoadPage(tree, 0)), BTreeReadOnlyException);
    EXPECT_THROW(Access::GetFreeDataSpace(tree, 1), BTreeReadOnlyException);
    EXPECT_THROW(Access::Grow(tree), BTreeReadOnlyException);
    // Scopes make no room on a read-only tree, even where a writable one
    // would grow the file.
    Access::SetNextPageNumber(tree, 30);
    // Add returns the count of open scopes after entering and Remove the count after leaving, so a
    // balanced pair gives 1 and then 0.
    EXPECT_EQ(tree.Add(), 1);
    EXPECT_EQ(tree.Remove(), 0);
    // The true page number comes back before the tree is used again; 30 was there just to make the
    // tree look short of room.
    Access::SetNextPageNumber(tree, 1);
    EXPECT_EQ(Access::LoadPage(tree, 0)->DataEnd, 48u);
    // Comparing the whole file catches a refused call that had already written something before it
    // threw.
    EXPECT_EQ(ReadFile(path), before);
}

TEST(BTreeFile, ReadOnlyCreatesAMissingFileThenReadsIt)
{
    ScratchDirectory scratch;
    const std::string path = scratch.File("created-ro.btr");
    ByteTree::Options options;
    options.readOnly = true;
    ByteTree tree(path, options);
    EXPECT_EQ(FileSize(path), NEW_FILE_SIZE);
    // Creating the file takes write access, so the mode is checked afterwards: the tree must end
    // up with the file open for reading.
    EXPECT_EQ(Access::File(tree).GetOpenMode(), VorskFile::MemoryMapFile::MODE_READ);
    EXPECT_EQ(Access::LoadPage(tree, 0)->IsLeaf, 1);
}

TEST(BTreeFile, SwitchingModesKeepsPendingChanges)
{
    ScratchDirectory scratch;
    const std::string path = scratch.File("switch.btr");
    ByteTree tree(path);
    // The first update of a page makes a pending copy of it. The count of 7 is just a mark to
    // recognise that copy by; no records stand behind it, so this tree must not be validated.
    PageHeader* copy = Access::LoadPageForUpdate(tree, 0);
    copy->RecordCount = 7;
    tree.ReadOnly(true);
    EXPECT_TRUE(tree.ReadOnly());
    EXPECT_EQ(Access::LoadPage(tree, 0)->RecordCount, 7u); // the pending copy
    EXPECT_THROW(Access::LoadPageForUpdate(tree, 0), BTreeReadOnlyException);
    tree.ReadOnly(true); // the same mode: nothing
    tree.ReadOnly(false);
    EXPECT_FALSE(tree.ReadOnly());
    // The same copy comes back after both switches. One pending page, and not two, shows that no
    // second copy was made.
    EXPECT_EQ(Access::LoadPageForUpdate(tree, 0)->RecordCount, 7u);
    EXPECT_EQ(Access::Pending(tree).size(), 1u);
}

TEST(BTreeFile, SwitchToWritableFailsWhileAnotherReaderHoldsTheFile)
{
    ScratchDirectory scratch;
    const std::string path = scratch.File("shared.btr");
    { ByteTree tree(path); }
    ByteTree::Options options;
    options.readOnly = true;
    ByteTree first(path, options);
    // Two readers can share the file. The second one is what keeps the first from becoming
    // writable, so it has to stay open during the attempt.
    ByteTree second(path, options);
    EXPECT_THROW(first.ReadOnly(false), VorskFile::FileCannotOpenException);
    // Still usable in its old mode.
    EXPECT_TRUE(first.ReadOnly());
    EXPECT_EQ(Access::LoadPage(first, 0)->IsLeaf, 1);
}

TEST(BTreeFile, ExceptionsCarryTheFileName)
{
    ScratchDirectory scratch;
    const std::string path = scratch.File("errors.btr");
    ByteTree::Options options;
    options.readOnly = true;
    ByteTree tree(path, options);
    try {
        Access::LoadPageForUpdate(tree, 0);
        FAIL();
    } catch (const Vorsk::Exception& e) {
        // The handler catches a general base class, so the cast checks that the exception also
        // belongs to the library's own BTreeException family.
        EXPECT_NE(dynamic_cast<const BTreeException*>(&e), nullptr);
        EXPECT_EQ(Text(e), "This operation cannot be performed on a read-only B-Tree. (" + path + ")");
        EXPECT_STREQ(e.GetMessageInfo()->GetModule(), "VorskBTree");
        // Copy returns an object the caller owns, hence the unique_ptr. Throw must raise it with
        // its full type: thrown through the base reference alone, it would lose the derived class
        // and handlers for it would miss it.
        std::unique_ptr<Vorsk::BaseException> copy(e.Copy());
        EXPECT_THROW(copy->Throw(), BTreeReadOnlyException);
    }
}

// Reaches the protected static through a derived class.
struct RecordTooLarge : ByteTree {
    // Declared noreturn because the protected function it calls does not come back but throws.
    [[noreturn]] static void Raise(const std::string& name) { ThrowRecordTooLargeException(name); }
};

TEST(BTreeFile, EmptyFileNameIsTheEmptyParameter)
{
    try {
        RecordTooLarge::Raise("");
        FAIL();
    } catch (const BTreeRecordTooLargeException& e) {
        // With no file name to insert, the message carries the placeholder constant, so the
        // sentence has no gap where the name belongs.
        EXPECT_EQ(e.What(), u"The record is too large for B-Tree " + Vorsk::MessageInfo::EMPTY_PARAM_VALUE + u".");
        EXPECT_EQ(e.GetMessageInfo()->GetMessageId(), 6);
    }
}

} // namespace
} // namespace VorskBTree
