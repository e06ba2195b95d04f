/*
 * Checks the operations of PathT that reach the file system, in narrow and wide form: listing,
 * creation, deletion, copy, move and questions about disks and servers. The tests build real trees
 * in a scratch directory, act through PathT and mostly verify with plain system calls or file
 * helpers, so that the class is not its own witness. Path objects remember what they last saw of a
 * file, and several tests change the disk behind an object to show when that memory is kept.
 * Failures are checked by exception type and often by full text, including the path that is
 * blamed.
 */
#include <VorskFile/VorskPath.h>

#include <VorskBase/VorskString.h>
#include <VorskFile/VorskFileExceptions.h>

#include <Platform/ComputerName.h>
#include <Platform/SystemError.h>
#include <Platform/Utf8.h>

#include "FileTestSupport.h"
#include "VorskTestSupport.h"

#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

namespace {

using namespace VorskFile;
using VorskFile::Testing::Exists;
using VorskFile::Testing::ReadFile;
using VorskFile::Testing::ScratchDirectory;
using NarrowPath = PathT<char>;
using WidePath = PathT<char16_t>;

// A name with a blank and characters outside ASCII.
const std::string ODD_NAME = "r\xC3\xA9sum\xC3\xA9 \xE6\x96\x87.txt";

using VorskFile::Testing::SystemText;

// A set makes the comparison independent of directory order. It would also hide duplicates, which
// is why some tests check the list's size as well.
template <class PathType>
std::set<typename PathType::Text> FileNames(const std::vector<PathType>& list)
{
    std::set<typename PathType::Text> names;
    for (const PathType& path : list)
        names.insert(path.FileName());
    return names;
}

// An ASSERT leaves only the function it stands in, so a failure here marks the test as failed but
// does not end the caller.
void MakeDirectory(const std::string& path)
{
    ASSERT_EQ(::mkdir(path.c_str(), 0777), 0) << path;
}

// The target is stored as given and need not exist. A relative target is resolved from the
// directory that holds the link, not from the current one.
void MakeLink(const std::string& target, const std::string& path)
{
    ASSERT_EQ(::symlink(target.c_str(), path.c_str()), 0) << path;
}

// A directory with files, a subdirectory, hidden and odd names, and links.
class Listing : public ::testing::Test {
protected:
    // Leaves eight entries at the top level. "sub/inner.txt" is a ninth file that a listing of the
    // top must not show, since listings do not descend.
    void SetUp() override
    {
        scratch.Create("a.txt", "aaa");
        scratch.Create("b.doc", "b");
        scratch.Create("abc", "");
        scratch.Create(".hidden", "h");
        scratch.Create(ODD_NAME, "odd");
        MakeDirectory(scratch.File("sub"));
        scratch.Create("sub/inner.txt", "i");
        MakeLink(".", scratch.File("self"));
        MakeLink("missing", scratch.File("dangling"));
    }

    ScratchDirectory scratch;
};

TEST_F(Listing, EveryEntryButDotsIsAppendedWithItsInformation)
{
    std::vector<NarrowPath> list{NarrowPath("/kept")};
    NarrowPath(scratch.Path()).GetFileList(list, NarrowPath::PATH_DEFAULT_FILTER);
    // The path that was there before plus the eight entries of the directory; "." and ".." would
    // make it eleven.
    ASSERT_EQ(list.size(), 9u);
    EXPECT_EQ(list[0].FullPath(), "/kept") << "lists are appended to";
    list.erase(list.begin());
    EXPECT_EQ(FileNames(list), (std::set<std::string>{"a.txt", "b.doc", "abc", ".hidden", ODD_NAME, "sub", "self",
                                                      "dangling"}));

    // The entries carry what the listing saw: no further look is needed, and
    // a file deleted since is still seen.
    ASSERT_EQ(::unlink(scratch.File("a.txt").c_str()), 0);
    for (const NarrowPath& entry : list) {
        EXPECT_EQ(entry.FullPath(), scratch.File(entry.FileName()));
        EXPECT_TRUE(entry.Exists()) << entry.FullPath();
        const std::string name = entry.FileName();
        if (name == "a.txt") {
            // The file has been deleted by now, so these three bytes can only come from what the
            // listing recorded.
            EXPECT_EQ(entry.Size(), 3u);
        }
        // A link to a directory counts as a directory, so "self" does, while "dangling" has no
        // target and does not.
        EXPECT_EQ(entry.IsDirectory(), name == "sub" || name == "self") << name;
        EXPECT_EQ(entry.IsHidden(), name == ".hidden") << name;
    }
}

TEST_F(Listing, Patterns)
{
    struct Case {
        const char* pattern;
        std::set<std::string> names;
    };
    const Case cases[] = {
        {"*.txt", {"a.txt", ODD_NAME}},
        {"?.txt", {"a.txt"}},
        {"a*.*", {"a.txt", "abc"}},
        {"*", {"a.txt", "b.doc", "abc", ".hidden", ODD_NAME, "sub", "self", "dangling"}},
        {"A.TXT", {}},
        {"", {}},
        {"sub/*", {}},
        {"r?sum?*", {ODD_NAME}},
    };
    for (const Case& c : cases) {
        std::vector<WidePath> wide;
        WidePath(Platform::WidenUtf8(scratch.Path())).GetFileList(wide, Platform::WidenUtf8(c.pattern));
        std::set<std::u16string> expected;
        for (const std::string& name : c.names)
            expected.insert(Platform::WidenUtf8(name));
        EXPECT_EQ(FileNames(wide), expected) << c.pattern;

        std::vector<NarrowPath> narrow;
        NarrowPath(scratch.Path()).GetFileList(narrow, c.pattern);
        EXPECT_EQ(FileNames(narrow), c.names) << c.pattern;
    }
}

TEST_F(Listing, FilesMissingPathsAndLinksListNothing)
{
    std::vector<NarrowPath> list;
    NarrowPath(scratch.File("a.txt")).GetFileList(list, NarrowPath::PATH_DEFAULT_FILTER);
    NarrowPath(scratch.File("missing")).GetFileList(list, NarrowPath::PATH_DEFAULT_FILTER);
    // "self" reports itself as a directory, yet listing through the link yields nothing. This is
    // what keeps a recursive walk from following links.
    NarrowPath(scratch.File("self")).GetFileList(list, NarrowPath::PATH_DEFAULT_FILTER);
    MakeDirectory(scratch.File("empty"));
    NarrowPath(scratch.File("empty")).GetFileList(list, NarrowPath::PATH_DEFAULT_FILTER);
    // All four calls shared one list, so it stays empty only if none of them added anything.
    EXPECT_TRUE(list.empty());

    NarrowPath(scratch.File("sub")).GetFileList(list, NarrowPath::PATH_DEFAULT_FILTER);
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].FullPath(), scratch.File("sub/inner.txt"));
}

TEST_F(Listing, AStopFlagEndsTheListingAfterTheFirstEntry)
{
    // The flag is already set before the call, and one entry still arrives: it is looked at after
    // an entry is added, not before the first.
    std::atomic<bool> stop{true};
    std::vector<NarrowPath> list;
    NarrowPath(scratch.Path()).GetFileListInterruptable(list, stop, NarrowPath::PATH_DEFAULT_FILTER);
    EXPECT_EQ(list.size(), 1u);

    stop = false;
    // Needed because listings append; otherwise the entry of the stopped run would be counted
    // again.
    list.clear();
    NarrowPath(scratch.Path()).GetFileListInterruptable(list, stop, NarrowPath::PATH_DEFAULT_FILTER);
    EXPECT_EQ(list.size(), 8u);
}

TEST_F(Listing, CountedEntries)
{
    std::vector<Vorsk::SmartPtr<WidePath>> list;
    WidePath(Platform::WidenUtf8(scratch.Path())).GetFileListSP(list, u"*.doc");
    ASSERT_EQ(list.size(), 1u);
    // The list holds the sole reference, so dropping the list frees the entry.
    EXPECT_EQ(list[0]->NbRef(), 1);
    EXPECT_EQ(list[0]->FullPath(), Platform::WidenUtf8(scratch.File("b.doc")));
    EXPECT_EQ(list[0]->Size(), 1u);
}

// Names that are not UTF-8 (Latin-1 here) are listed as two wide names,
// neither of them the UTF-8 name beside them, and each leads back to its
// own file.
TEST(PathListing, NamesThatAreNotUtf8KeepTheirBytes)
{
    ScratchDirectory scratch;
    // The first two hold a single byte that is not valid UTF-8 on its own; the third spells the
    // same letter as the first in proper UTF-8.
    const std::vector<std::string> names{"caf\xE9.txt", "caf\xE8.txt", "caf\xC3\xA9.txt"};
    // File i gets i + 1 bytes, so its size tells later which of the three was really opened.
    for (std::size_t i = 0; i < names.size(); ++i)
        VorskFile::Testing::WriteFile(scratch.File(names[i]), std::string(i + 1, 'x'));
    std::vector<WidePath> list;
    WidePath(Platform::WidenFileName(scratch.Path())).GetFileList(list, WidePath::PATH_DEFAULT_FILTER);
    ASSERT_EQ(list.size(), 3u);
    std::set<std::u16string> listed;
    for (const WidePath& entry : list) {
        listed.insert(entry.FileName());
        const std::string bytes = Platform::NarrowFileName(entry.FullPath());
        SCOPED_TRACE(bytes);
        // The wide path opens the file it was listed for.
        EXPECT_TRUE(WidePath(entry.FullPath()).IsFile());
        // Cuts the name out after the last slash and finds its index, from which the expected size
        // follows.
        const auto named = std::find(names.begin(), names.end(), bytes.substr(bytes.rfind('/') + 1));
        ASSERT_NE(named, names.end());
        // A new path object is used so that the size is read through the wide name and not taken
        // from the listing.
        EXPECT_EQ(WidePath(entry.FullPath()).Size(), static_cast<std::uint64_t>(named - names.begin() + 1));
    }
    // A byte that cannot be decoded becomes a lone surrogate, 0xDC00 plus the byte: 0xE9 gives
    // 0xDCE9. Valid text cannot contain one, so it never collides with the real U+00E9.
    EXPECT_EQ(listed, (std::set<std::u16string>{u"caf\xDCE9.txt", u"caf\xDCE8.txt", u"caf\u00E9.txt"}));
}

// A walk that enters every entry that is a directory, as the directory
// walker does; link loops must not make it go round.
std::size_t CountWalked(const NarrowPath& directory, int depth)
{
    // Reached only if links are followed in circles. The huge result then cannot be mistaken for a
    // correct count.
    if (depth > 40)
        return 1000000;
    std::vector<NarrowPath> list;
    directory.GetFileList(list, NarrowPath::PATH_DEFAULT_FILTER);
    std::size_t count = list.size();
    for (const NarrowPath& entry : list) {
        // Links to directories pass this test too, but listing them gives nothing, so they add no
        // more than their own entry.
        if (entry.IsDirectory())
            count += CountWalked(entry, depth + 1);
    }
    return count;
}

TEST(PathListing, LinkLoopsAreNotWalked)
{
    ScratchDirectory scratch;
    MakeDirectory(scratch.File("a"));
    MakeDirectory(scratch.File("a/b"));
    MakeLink("..", scratch.File("a/b/up"));
    MakeLink(scratch.File("a"), scratch.File("a/b/absolute"));
    MakeLink("loop2", scratch.File("a/loop1"));
    MakeLink("loop1", scratch.File("a/loop2"));
    // "a" is one, "b", "loop1" and "loop2" inside it make four, and "up" and "absolute" inside "b"
    // make six.
    EXPECT_EQ(CountWalked(NarrowPath(scratch.Path()), 0), 6u);
    EXPECT_FALSE(NarrowPath(scratch.File("a/loop1")).IsDirectory());
    EXPECT_TRUE(NarrowPath(scratch.File("a/loop1")).Exists()) << "a link whose target cannot be reached";
}

// ---- Creation ---------------------------------------------------------------------------

TEST(PathCreation, CreateDirMakesEveryMissingLevel)
{
    ScratchDirectory scratch;
    NarrowPath path(scratch.File("x/y/" + ODD_NAME));
    EXPECT_FALSE(path.Exists());
    path.CreateDir();
    struct stat status;
    // Asks the system directly, whatever the path object still remembers from the Exists call
    // above.
    ASSERT_EQ(::stat(scratch.File("x/y/" + ODD_NAME).c_str(), &status), 0);
    EXPECT_TRUE(S_ISDIR(status.st_mode));
    path.ClearAttributes();
    EXPECT_TRUE(path.IsDirectory());
    path.CreateDir(); // exists: nothing to do

    WidePath(Platform::WidenUtf8(scratch.File("w/v"))).CreateDir();
    EXPECT_TRUE(Exists(scratch.File("w/v")));
}

TEST(PathCreation, CreateDirThroughAFileFails)
{
    ScratchDirectory scratch;
    scratch.Create("f", "");
    try {
        NarrowPath(scratch.File("f/x")).CreateDir();
        FAIL() << "no exception";
    } catch (const FileCannotCreateException& e) {
        // The message names the level that could not be passed, "f/", and not the whole path that
        // was asked for.
        EXPECT_EQ(e.WhatUtf8(),
                  "An error occurred while creating the file " + scratch.File("f/") + "." + SystemText(ENOTDIR));
    }
    // A file that already has the wanted name is an error too, unlike an existing directory.
    EXPECT_THROW(NarrowPath(scratch.File("f")).CreateDir(), FileCannotCreateException);
}

TEST(PathCreation, CreateFileMakesItsDirectoryAndRefusesExistingNames)
{
    ScratchDirectory scratch;
    WidePath path(Platform::WidenUtf8(scratch.File("new dir/" + ODD_NAME)));
    // The parent "new dir" does not exist yet, so this one call has to create both the directory
    // and the file.
    path.CreateFileW();
    EXPECT_EQ(ReadFile(scratch.File("new dir/" + ODD_NAME)), "");
    EXPECT_TRUE(path.IsFile());
    try {
        path.CreateFileW();
        FAIL() << "no exception";
    } catch (const FileCannotCreateException& e) {
        EXPECT_EQ(e.WhatUtf8(), "An error occurred while creating the file " + scratch.File("new dir/" + ODD_NAME) +
                                    "." + SystemText(EEXIST));
    }
    // The link points at a missing file. Opening it for creation in the ordinary way would make
    // that file, so the link itself has to count as an existing name.
    MakeLink(scratch.File("target"), scratch.File("link"));
    EXPECT_THROW(NarrowPath(scratch.File("link")).CreateFileW(), FileCannotCreateException);
    EXPECT_FALSE(Exists(scratch.File("target"))) << "never created through a link";

    // A bare name goes to the current directory.
    ASSERT_EQ(::chdir(scratch.Path().c_str()), 0);
    NarrowPath("bare").CreateFileW();
    EXPECT_TRUE(Exists(scratch.File("bare")));
    // The current directory belongs to the whole process, so it is moved out of the scratch
    // directory before later tests run.
    ASSERT_EQ(::chdir("/"), 0);
}

// ---- Deletion -----------------------------------------------------------------------------

TEST(PathDeletion, DeleteFilesDirectoriesAndReadOnlyFiles)
{
    ScratchDirectory scratch;
    // Deleting something that is not there is not an error.
    NarrowPath(scratch.File("missing")).Delete(true);

    const std::string readOnly = scratch.Create("ro", "x");
    ASSERT_EQ(::chmod(readOnly.c_str(), 0444), 0);
    NarrowPath path(readOnly);
    // With the flag false a read-only file is skipped quietly: no exception, and the file stays.
    path.Delete(false);
    EXPECT_TRUE(Exists(readOnly)) << "left alone without the flag";
    path.Delete(true);
    EXPECT_FALSE(Exists(readOnly));
    // The same object was used for the deletion, so it must not go on reporting the file from
    // memory.
    EXPECT_FALSE(path.Exists());

    MakeDirectory(scratch.File("d"));
    scratch.Create("d/f", "");
    try {
        NarrowPath(scratch.File("d")).Delete(false);
        FAIL() << "no exception";
    } catch (const FileCannotDeleteException& e) {
        EXPECT_EQ(e.WhatUtf8(),
                  "An error occurred while deleting the file " + scratch.File("d") + "." + SystemText(ENOTEMPTY));
    }
    // Once its file is gone, the same call that failed above removes the directory.
    WidePath(Platform::WidenUtf8(scratch.File("d/f"))).Delete(false);
    WidePath(Platform::WidenUtf8(scratch.File("d"))).Delete(false);
    EXPECT_FALSE(Exists(scratch.File("d")));
}

TEST(PathDeletion, ALinkIsDeletedAsALink)
{
    ScratchDirectory scratch;
    MakeDirectory(scratch.File("target"));
    scratch.Create("target/keep", "k");
    const std::string keptFile = scratch.Create("file", "f");
    // Read-only, so that a forced deletion of the link would show if it changed permissions
    // through it.
    ASSERT_EQ(::chmod(keptFile.c_str(), 0444), 0);
    MakeLink(scratch.File("target"), scratch.File("to-dir"));
    MakeLink(keptFile, scratch.File("to-file"));

    // The target directory is not empty, so this would fail if the link were followed.
    NarrowPath(scratch.File("to-dir")).Delete(false);
    NarrowPath(scratch.File("to-file")).Delete(true);
    EXPECT_FALSE(Exists(scratch.File("to-dir")));
    EXPECT_FALSE(Exists(scratch.File("to-file")));
    EXPECT_EQ(ReadFile(scratch.File("target/keep")), "k");
    struct stat status;
    ASSERT_EQ(::stat(keptFile.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0444u) << "the target's permissions were not touched";
}

// A tree with links out of it, a link loop and odd names.
void BuildTree(const ScratchDirectory& scratch)
{
    MakeDirectory(scratch.File("outside"));
    scratch.Create("outside/precious", "p");
    MakeDirectory(scratch.File("tree"));
    MakeDirectory(scratch.File("tree/sub"));
    MakeDirectory(scratch.File("tree/sub/" + ODD_NAME));
    scratch.Create("tree/sub/" + ODD_NAME + "/x", "x");
    scratch.Create("tree/.hidden", "h");
    // Following this link would reach "outside/precious", which the tests use as proof that
    // nothing beyond the tree was touched. The next link leads back up to "tree" and would send a
    // careless walk round in circles.
    MakeLink(scratch.File("outside"), scratch.File("tree/sub/out"));
    MakeLink("..", scratch.File("tree/sub/up"));
    MakeLink("nowhere", scratch.File("tree/dangling"));
}

TEST(PathDeletion, RecursiveDeleteRemovesTheTreeButNothingOutsideIt)
{
    ScratchDirectory scratch;
    BuildTree(scratch);
    WidePath tree(Platform::WidenUtf8(scratch.File("tree")));
    // Nothing in the tree is read-only, so it can be removed completely without the flag.
    tree.RecursiveDelete(false);
    EXPECT_FALSE(Exists(scratch.File("tree")));
    EXPECT_FALSE(tree.Exists());
    EXPECT_EQ(ReadFile(scratch.File("outside/precious")), "p");

    // A link given as the top is deleted as a link.
    MakeLink(scratch.File("outside"), scratch.File("top"));
    NarrowPath(scratch.File("top")).RecursiveDelete(true);
    EXPECT_FALSE(Exists(scratch.File("top")));
    EXPECT_EQ(ReadFile(scratch.File("outside/precious")), "p");

    NarrowPath(scratch.File("missing")).RecursiveDelete(true);
}

TEST(PathDeletion, RecursiveDeleteLeavesReadOnlyFilesWithoutTheFlag)
{
    ScratchDirectory scratch;
    BuildTree(scratch);
    const std::string readOnly = scratch.Create("tree/sub/ro", "r");
    ASSERT_EQ(::chmod(readOnly.c_str(), 0444), 0);
    try {
        NarrowPath(scratch.File("tree")).RecursiveDelete(false);
        FAIL() << "no exception";
    } catch (const FileCannotDeleteException& e) {
        // The read-only file is skipped without a word, and the failure surfaces when its
        // directory turns out not to be empty. That is why "tree/sub" is blamed and neither the
        // file nor "tree".
        EXPECT_EQ(e.WhatUtf8(),
                  "An error occurred while deleting the file " + scratch.File("tree/sub") + "." + SystemText(ENOTEMPTY));
    }
    EXPECT_TRUE(Exists(readOnly));
    // The deletion is not undone on failure: what could be removed from "sub" before the error is
    // gone.
    EXPECT_FALSE(Exists(scratch.File("tree/sub/out")));

    // A second run with the flag picks up the half-deleted tree and finishes it.
    NarrowPath(scratch.File("tree")).RecursiveDelete(true);
    EXPECT_FALSE(Exists(scratch.File("tree")));
    EXPECT_EQ(ReadFile(scratch.File("outside/precious")), "p");
}

// ---- Copy, move and rename --------------------------------------------------------------------

TEST(PathCopy, OverwriteOnlyWhenAsked)
{
    ScratchDirectory scratch;
    const std::string source = scratch.Create(ODD_NAME, "new content");
    // An unusual mode, so that its presence on the destination later shows that permissions are
    // copied.
    ASSERT_EQ(::chmod(source.c_str(), 0640), 0);
    const std::string destination = scratch.Create("dest", "old");
    const NarrowPath path(source);

    try {
        path.Copy(destination, false);
        FAIL() << "no exception";
    } catch (const FileCannotCopyException& e) {
        EXPECT_EQ(e.WhatUtf8(), "An error occurred while copying the file " + source + " to " + destination + "." +
                                    SystemText(EEXIST));
    }
    // The static form's flag has the opposite sense of the member's: true here means fail if the
    // destination exists, whereas true for the member means overwrite.
    EXPECT_THROW(NarrowPath::Copy(source, destination, true), FileCannotCopyException);
    EXPECT_EQ(ReadFile(destination), "old");

    path.Copy(destination, true);
    EXPECT_EQ(ReadFile(destination), "new content");
    struct stat copied;
    struct stat original;
    ASSERT_EQ(::stat(destination.c_str(), &copied), 0);
    ASSERT_EQ(::stat(source.c_str(), &original), 0);
    EXPECT_EQ(copied.st_mode & 0777, 0640u);
    // The modification time is carried over too, compared in whole seconds.
    EXPECT_EQ(copied.st_mtim.tv_sec, original.st_mtim.tv_sec);

    WidePath::Copy(Platform::WidenUtf8(source), Platform::WidenUtf8(scratch.File("fresh")), true);
    EXPECT_EQ(ReadFile(scratch.File("fresh")), "new content");

    // Nothing is left beside the destination.
    std::vector<NarrowPath> list;
    NarrowPath(scratch.Path()).GetFileList(list, NarrowPath::PATH_DEFAULT_FILTER);
    // Source, "dest" and "fresh". A fourth entry would be a leftover of the copying.
    EXPECT_EQ(list.size(), 3u);
}

TEST(PathCopy, LinksAreReplacedNotWrittenThroughAndDirectoriesRefused)
{
    ScratchDirectory scratch;
    const std::string source = scratch.Create("source", "s");
    const std::string victim = scratch.Create("victim", "v");
    MakeLink(victim, scratch.File("link"));
    // Overwriting through a link must replace the link and leave "victim" alone.
    NarrowPath(source).Copy(scratch.File("link"), true);
    EXPECT_EQ(ReadFile(victim), "v");
    EXPECT_EQ(ReadFile(scratch.File("link")), "s");
    struct stat status;
    // lstat looks at the name itself; stat would follow a link and report a regular file either
    // way.
    ASSERT_EQ(::lstat(scratch.File("link").c_str(), &status), 0);
    EXPECT_TRUE(S_ISREG(status.st_mode));

    MakeLink("nowhere", scratch.File("dangling"));
    // A dangling link still occupies its name, so a copy without overwriting fails and must not
    // create the target.
    EXPECT_THROW(NarrowPath(source).Copy(scratch.File("dangling"), false), FileCannotCopyException);
    EXPECT_FALSE(Exists(scratch.File("nowhere")));

    MakeDirectory(scratch.File("dir"));
    MakeLink(scratch.File("dir"), scratch.File("dir-link"));
    EXPECT_THROW(NarrowPath(scratch.File("dir")).Copy(scratch.File("c1"), true), FileCannotCopyException);
    EXPECT_THROW(NarrowPath(scratch.File("dir-link")).Copy(scratch.File("c2"), true), FileCannotCopyException);
    // Permission to overwrite does not extend to replacing a directory with a file.
    EXPECT_THROW(NarrowPath(source).Copy(scratch.File("dir"), true), FileCannotCopyException);
    EXPECT_FALSE(Exists(scratch.File("c1")));
    EXPECT_THROW(NarrowPath(scratch.File("missing")).Copy(scratch.File("c3"), true), FileCannotCopyException);
}

TEST(PathMove, MembersTakeTheNewTextOrKeepTheOld)
{
    ScratchDirectory scratch;
    const std::string source = scratch.Create("a", "12");
    scratch.Create("taken", "t");
    NarrowPath path(source);
    EXPECT_EQ(path.Size(), 2u);

    // The detour through "." is there to show that the message repeats the destination as it was
    // passed in.
    const std::string taken = scratch.Path() + "/./taken";
    try {
        path.Move(taken);
        FAIL() << "no exception";
    } catch (const FileCannotMoveException& e) {
        EXPECT_EQ(e.WhatUtf8(),
                  "An error occurred while moving the file " + source + " to " + taken + "." + SystemText(EEXIST));
    }
    EXPECT_EQ(path.FullPath(), source);
    EXPECT_EQ(ReadFile(scratch.File("taken")), "t");
    // Removed behind the object's back: the next check can hold only if the failed move left the
    // remembered state in place.
    ASSERT_EQ(::unlink(source.c_str()), 0);
    EXPECT_TRUE(path.Exists()) << "the cache is kept after a failed move";
    // Put back so that the next move has a source.
    scratch.Create("a", "12");

    // "sub" does not exist, so the system would refuse this path as written. The move works
    // because ".." is resolved in the text first, and FullPath shows the shortened form.
    path.Move(scratch.Path() + "/sub/../" + ODD_NAME);
    EXPECT_EQ(path.FullPath(), scratch.File(ODD_NAME));
    EXPECT_EQ(ReadFile(scratch.File(ODD_NAME)), "12");
    EXPECT_FALSE(Exists(source));

    WidePath wide(Platform::WidenUtf8(scratch.File(ODD_NAME)));
    wide.Rename(Platform::WidenUtf8(scratch.File("renamed")));
    EXPECT_EQ(wide.FullPath(), Platform::WidenUtf8(scratch.File("renamed")));
    EXPECT_TRUE(wide.IsFile());
    EXPECT_THROW(wide.Rename(Platform::WidenUtf8(scratch.File("taken"))), FileCannotMoveException);
}

TEST(PathMove, StaticFormsMoveDirectoriesAndLinksAndNeverReplace)
{
    ScratchDirectory scratch;
    MakeDirectory(scratch.File("d"));
    scratch.Create("d/f", "f");
    NarrowPath::Move(scratch.File("d"), scratch.File("e"));
    EXPECT_EQ(ReadFile(scratch.File("e/f")), "f");
    // An empty directory is the telling case, because a plain rename may replace one with another
    // directory without an error.
    MakeDirectory(scratch.File("occupied"));
    EXPECT_THROW(NarrowPath::Rename(scratch.File("e"), scratch.File("occupied")), FileCannotMoveException);
    EXPECT_TRUE(Exists(scratch.File("e/f")));

    MakeLink("e", scratch.File("link"));
    WidePath::Rename(Platform::WidenUtf8(scratch.File("link")), Platform::WidenUtf8(scratch.File("link2")));
    char target[16] = {};
    // readlink returns the length and adds no terminator. The zeroed buffer and the byte held back
    // keep the text terminated for the comparison below.
    ASSERT_EQ(::readlink(scratch.File("link2").c_str(), target, sizeof target - 1), 1);
    EXPECT_STREQ(target, "e");
    EXPECT_THROW(NarrowPath::Move(scratch.File("missing"), scratch.File("x")), FileCannotMoveException);
}

// A writable directory on another file system than the scratch directory,
// or empty when there is none.
std::string OtherFileSystem(const std::string& scratch)
{
    struct stat here;
    if (::stat(scratch.c_str(), &here) != 0)
        return {};
    for (const char* candidate : {"/dev/shm", "/run/user", "/var/tmp"}) {
        // A different device number means another file system, where a plain rename cannot work.
        // The directory must also be writable for the test.
        struct stat there;
        if (::stat(candidate, &there) == 0 && there.st_dev != here.st_dev && ::access(candidate, W_OK) == 0)
            return candidate;
    }
    return {};
}

TEST(PathMove, AcrossFileSystemsFilesAreCopiedAndDirectoriesRefused)
{
    ScratchDirectory scratch;
    const std::string other = OtherFileSystem(scratch.Path());
    if (other.empty())
        GTEST_SKIP() << "no second writable file system";
    // The process id keeps runs at the same time apart. This name lies outside the scratch
    // directory, so the test removes it itself, before and after use.
    const std::string destination = other + "/vorsk-path-move-" + std::to_string(::getpid());
    ::unlink(destination.c_str());

    const std::string source = scratch.Create("f", "across");
    NarrowPath path(source);
    // A rename cannot cross file systems, so the content has to be copied and the source removed
    // afterwards.
    path.Move(destination);
    EXPECT_EQ(path.FullPath(), destination);
    EXPECT_FALSE(Exists(source));
    EXPECT_EQ(ReadFile(destination), "across");

    scratch.Create("g", "second");
    // The copying route must refuse an existing destination just as a rename does.
    EXPECT_THROW(NarrowPath::Move(scratch.File("g"), destination), FileCannotMoveException);
    EXPECT_EQ(ReadFile(destination), "across");
    ::unlink(destination.c_str());

    MakeDirectory(scratch.File("dir"));
    try {
        NarrowPath::Move(scratch.File("dir"), destination);
        FAIL() << "no exception";
    } catch (const FileCannotMoveException& e) {
        // Looks for the system's cross-device text alone, not the whole message. A directory is
        // not copied, so the error of the rename comes through.
        EXPECT_NE(e.WhatUtf8().find(SystemText(EXDEV)), std::string::npos) << e.WhatUtf8();
    }
    EXPECT_TRUE(Exists(scratch.File("dir")));
}

// ---- Questions to the system ------------------------------------------------------------------

TEST(PathSystemQuestions, AvailableDiskSpace)
{
    ScratchDirectory scratch;
    struct statvfs status;
    ASSERT_EQ(::statvfs(scratch.Path().c_str(), &status), 0);
    // Blocks open to ordinary users times the block unit: 1000 blocks of 4096 bytes would be
    // 4,096,000 bytes.
    const std::uint64_t expected = static_cast<std::uint64_t>(status.f_bavail) * status.f_frsize;
    const std::uint64_t free = NarrowPath(scratch.Path()).GetAvailableDiskSpace();
    EXPECT_GT(free, 0u);
    // Other programs may write between the two questions, so a difference of up to 64 MiB,
    // 67,108,864 bytes, is accepted.
    EXPECT_NEAR(static_cast<double>(free), static_cast<double>(expected), 64.0 * 1024 * 1024);
    EXPECT_GT(WidePath(Platform::WidenUtf8(scratch.File("not yet"))).GetAvailableDiskSpace(), 0u) << "its directory is asked";
    // The fallback goes up one level: for "missing/x" the parent is missing too, and the answer is
    // 0 without an exception.
    EXPECT_EQ(NarrowPath(scratch.File("missing/x")).GetAvailableDiskSpace(), 0u);
    EXPECT_EQ(NarrowPath("//nosuchserver/share/x").GetAvailableDiskSpace(), 0u);
}

TEST(PathSystemQuestions, RetrieveCasingKeepsWhatTheFileSystemStores)
{
    ScratchDirectory scratch;
    MakeDirectory(scratch.File("Mixed Case"));
    scratch.Create("Mixed Case/" + ODD_NAME, "");
    NarrowPath path(scratch.File("Mixed Case/" + ODD_NAME));
    EXPECT_TRUE(path.Exists());
    path.RetrieveCasing();
    EXPECT_EQ(path.FullPath(), scratch.File("Mixed Case/" + ODD_NAME));
    EXPECT_TRUE(path.Exists());

    // Names that differ in case are other files here: nothing is found.
    NarrowPath other(scratch.File("mixed case/" + ODD_NAME));
    // A path that is not found keeps its text unchanged and raises no error.
    other.RetrieveCasing();
    EXPECT_EQ(other.FullPath(), scratch.File("mixed case/" + ODD_NAME));

    ASSERT_EQ(::chdir(scratch.Path().c_str()), 0);
    WidePath relative(u"Mixed Case/../Mixed Case");
    relative.RetrieveCasing();
    // The result stays relative; it is not expanded with the current directory.
    EXPECT_EQ(relative.FullPath(), u"Mixed Case");
    ASSERT_EQ(::chdir("/"), 0);
}

TEST(PathSystemQuestions, ServersAndLocality)
{
    const std::u16string computer = Platform::ComputerName();
    ASSERT_FALSE(computer.empty());
    ScratchDirectory scratch;

    EXPECT_EQ(NarrowPath("//srv/share/x").GetServer(), "srv");
    EXPECT_EQ(WidePath(u"//Srv").GetServer(), u"Srv");
    EXPECT_EQ(WidePath(Platform::WidenUtf8(scratch.Path())).GetServer(), computer);
    // A local path belongs to this computer whether or not it exists.
    EXPECT_EQ(NarrowPath(scratch.File("missing/deeper")).GetServer(), Platform::NarrowToUtf8(computer));

    EXPECT_TRUE(NarrowPath(scratch.Path()).IsLocal());
    // The server name is compared without regard to case, but as a whole: the longer and the
    // shorter name below must both fail.
    EXPECT_TRUE(WidePath(u"//" + Vorsk::ToUpper(computer) + u"/share").IsLocal());
    EXPECT_FALSE(WidePath(u"//" + computer + u"2/share").IsLocal()) << "a longer name is another machine";
    EXPECT_FALSE(WidePath(u"//" + computer.substr(0, computer.size() - 1) + u"/share").IsLocal());
    EXPECT_FALSE(NarrowPath("//srv/share").IsLocal());

    // The marker text shows that the argument is left alone in both cases, for the local path that
    // returns true and the network path that returns false.
    std::u16string universal = u"unchanged";
    EXPECT_TRUE(WidePath(Platform::WidenUtf8(scratch.Path())).GetFullPathAsUNC(universal));
    EXPECT_EQ(universal, u"unchanged");
    EXPECT_FALSE(WidePath(u"//srv/share/x").GetFullPathAsUNC(universal));
    EXPECT_EQ(universal, u"unchanged");
}

TEST(PathSystemQuestions, NetworkNamesAreNeverLocalPaths)
{
    // "//tmp/x" must not reach "/tmp/x", which the kernel would read.
    ScratchDirectory scratch;
    const std::string local = scratch.Create("x", "x");
    // Makes sure the scratch directory lies under "/tmp", on which the network spelling built next
    // depends.
    ASSERT_EQ(local.rfind("/tmp/", 0), 0u);
    // One more slash turns "/tmp/..." into "//tmp/...", a server called "tmp" to PathT, while
    // Linux itself would read both as the same file.
    const std::string network = "/" + local;
    NarrowPath path(network);
    EXPECT_TRUE(path.IsUNC());
    EXPECT_FALSE(path.Exists());
    // Both deletions treat the network name as missing: they return without an exception and must
    // leave the local file in place.
    path.Delete(true);
    path.RecursiveDelete(true);
    EXPECT_TRUE(Exists(local));
    EXPECT_THROW(NarrowPath(network + "2").CreateFileW(), FileCannotCreateException);
    EXPECT_FALSE(Exists(local + "2"));
    // Here the network name is the destination and in the next line the source; both directions
    // have to fail.
    EXPECT_THROW(NarrowPath(local).Copy(network + "3", true), FileCannotCopyException);
    EXPECT_THROW(NarrowPath::Move(network, local + "4"), FileCannotMoveException);
    EXPECT_TRUE(Exists(local));
}

TEST(PathSystemQuestions, CurrentPath)
{
    ScratchDirectory scratch;
    ASSERT_EQ(::chdir(scratch.Path().c_str()), 0);
    // '.' asks for the current directory. The letters tried further down are refused with an
    // exception.
    const NarrowPath current = NarrowPath::GetCurrentPath('.');
    EXPECT_EQ(current.FullPath(), scratch.Path());
    EXPECT_EQ(WidePath::GetCurrentPath(u'.').FullPath(), Platform::WidenUtf8(scratch.Path()));
    EXPECT_THROW(NarrowPath::GetCurrentPath('c'), InvalidPathException);
    EXPECT_THROW(WidePath::GetCurrentPath(u'Z'), InvalidPathException);
    ASSERT_EQ(::chdir("/"), 0);
}

} // namespace
