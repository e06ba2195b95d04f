/*
 * Checks a string set that lives in a text file, one string per line, using real files in a
 * scratch directory. A set binds to a file name through its constructor, Load or Save; an empty
 * name passed to Load or Save then means the bound file. The save tests read the raw bytes back,
 * while the recovery and locking tests first plant the ".new" and ".tmp" neighbours that a save
 * works with. The last test covers set arithmetic and shows which operations carry the file name
 * along.
 */
#include <VorskFile/VorskPersistentStringSet.h>

#include <VorskFile/VorskFileExceptions.h>

#include "FileTestSupport.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

namespace {

using VorskFile::PersistentStringSet;
using VorskFile::Testing::Exists;
using VorskFile::Testing::ReadFile;
using VorskFile::Testing::ScratchDirectory;
using Strings = PersistentStringSet::StringSet;

// Gives a set with exactly these strings, bound to the name if there is one. Copying a set drops
// its name, yet Algebra expects the returned object to keep it.
PersistentStringSet Make(const Strings& strings, const std::string& fileName = std::string())
{
    PersistentStringSet set;
    set.Set() = strings;
    if (!fileName.empty())
        set.Load(fileName); // binds the name; a missing file loads nothing
    // Load replaces the strings when the file exists, so they are assigned again to make the
    // result independent of the disk.
    set.Set() = strings;
    return set;
}

// Repeated strings collapse and empty lines vanish, but a line of two spaces is kept as a string.
// Case counts, so "A" and "a" both stay, and a last line without a break is still read.
TEST(PersistentStringSet, LoadCutsAtEveryLineBreak)
{
    ScratchDirectory scratch;
    const struct {
        const char* content;
        Strings strings;
    } cases[] = {
        {"b\r\na\r\nb\r\n\r\n", {"a", "b"}},
        {"b\na\nb", {"a", "b"}},
        {"b\ra\r", {"a", "b"}},
        {"A\r\na\r\n  \r\n", {"  ", "A", "a"}},
        {"", {}},
    };
    for (const auto& c : cases) {
        const PersistentStringSet set(scratch.Create("set.txt", c.content));
        EXPECT_EQ(set.Set(), c.strings) << c.content;
        EXPECT_EQ(set.GetFileName(), scratch.File("set.txt"));
    }
}

TEST(PersistentStringSet, SaveWritesSortedLines)
{
    ScratchDirectory scratch;
    const std::string name = scratch.Create("set.txt", "b\r\na\r\nb\r\n\r\n");
    PersistentStringSet set(name);
    set.Save("");
    EXPECT_EQ(ReadFile(name), "a\r\nb\r\n");

    // Fewer strings shorten the file to the new content exactly.
    set.Set().erase("b");
    // The file shrinks from six bytes to three; overwriting in place without truncation would
    // leave "b\r\n" behind.
    set.Save("");
    EXPECT_EQ(ReadFile(name), "a\r\n");

    // The file is replaced whole: nothing is left beside it.
    EXPECT_FALSE(Exists(name + ".tmp"));
    EXPECT_FALSE(Exists(name + ".new"));
}

TEST(PersistentStringSet, SavingAnEmptySetEmptiesTheFile)
{
    ScratchDirectory scratch;
    const std::string name = scratch.Create("set.txt", "a\r\nb\r\n");
    PersistentStringSet set(name);
    set.Set().clear();
    set.Save("");
    EXPECT_EQ(ReadFile(name), "");
    // Deleted strings do not come back.
    set.Set().insert("c");
    // Load replaces instead of merging: the unsaved "c" is lost. An existing empty file thus
    // empties the set, whereas a missing one leaves it as it was.
    set.Load("");
    EXPECT_TRUE(set.Set().empty());

    // A missing file is created empty.
    PersistentStringSet other;
    other.Save(scratch.File("new.txt"));
    EXPECT_TRUE(Exists(scratch.File("new.txt")));
    EXPECT_EQ(other.GetFileName(), scratch.File("new.txt"));
}

TEST(PersistentStringSet, LoadFailuresLeaveTheSetAlone)
{
    ScratchDirectory scratch;
    PersistentStringSet set;
    set.Set() = {"x"};
    set.Load(scratch.File("missing.txt"));
    EXPECT_EQ(set.Set(), Strings{"x"});
    // The name is recorded all the same.
    EXPECT_EQ(set.GetFileName(), scratch.File("missing.txt"));
    // A directory exists but cannot be read as a file, which is a different failure from a missing
    // name; neither one throws.
    ASSERT_EQ(::mkdir(scratch.File("dir").c_str(), 0777), 0);
    set.Load(scratch.File("dir"));
    EXPECT_EQ(set.Set(), Strings{"x"});
}

// A ".new" file counts as complete content that only had to be moved into place, so it wins over
// "old". A ".tmp" file may be half written: its content is ignored, and it must not block the next
// save.
TEST(PersistentStringSet, LoadFinishesAnInterruptedSave)
{
    ScratchDirectory scratch;
    const std::string name = scratch.Create("set.txt", "old\r\n");
    scratch.Create("set.txt.new", "new\r\n");
    scratch.Create("set.txt.tmp", "half");
    const PersistentStringSet set(name);
    EXPECT_EQ(set.Set(), Strings{"new"});
    EXPECT_FALSE(Exists(name + ".new"));
    set.Save("");
    EXPECT_EQ(ReadFile(name), "new\r\n");
}

TEST(PersistentStringSet, SaveErrors)
{
    ScratchDirectory scratch;
    // A string that would come back as two is refused before anything is
    // written.
    const std::string name = scratch.Create("set.txt", "a\r\n");
    PersistentStringSet set(name);
    // Written out, this string would load again as "b" and "c".
    set.Set().insert("b\nc");
    EXPECT_THROW(set.Save(""), VorskFile::WriteErrorException);
    EXPECT_EQ(ReadFile(name), "a\r\n");

    // Another writer at work.
    set.Set().erase("b\nc");
    const std::string temporary = scratch.Create("set.txt.tmp", "");
    // A flock lock belongs to the open file description, so this descriptor conflicts with the one
    // Save opens even within a single process.
    const int held = ::open(temporary.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(held, 0);
    ASSERT_EQ(::flock(held, LOCK_EX), 0);
    EXPECT_THROW(set.Save(""), VorskFile::SharingViolationException);
    ::close(held);

    // No file at all.
    const PersistentStringSet unbound;
    EXPECT_THROW(unbound.Save(""), VorskFile::FileCannotOpenException);
    // Save does not create missing parent directories.
    EXPECT_THROW(set.Save(scratch.File("none/set.txt")), VorskFile::FileCannotOpenException);
}

TEST(PersistentStringSet, Algebra)
{
    ScratchDirectory scratch;
    const PersistentStringSet a = Make({"a", "b", "c"}, scratch.File("a.txt"));
    // "B" differs from "b", so the sum holds both and the difference keeps "b"; "c" is the one
    // string removed from a.
    const PersistentStringSet b = Make({"B", "c", "d"}, scratch.File("b.txt"));

    const PersistentStringSet sum = a + b;
    EXPECT_EQ(sum.Set(), (Strings{"B", "a", "b", "c", "d"}));
    EXPECT_TRUE(sum.GetFileName().empty());
    const PersistentStringSet difference = a - b;
    EXPECT_EQ(difference.Set(), (Strings{"a", "b"}));
    EXPECT_TRUE(difference.GetFileName().empty());

    EXPECT_EQ((a + a).Set(), a.Set());
    EXPECT_TRUE((a - a).Set().empty());

    PersistentStringSet c = a;
    EXPECT_TRUE(c.GetFileName().empty());
    c += b;
    EXPECT_EQ(c, sum);
    c -= b;
    EXPECT_EQ(c, difference);
    // Both operands are the same object, so the subtraction must cope with its right side
    // shrinking as it erases.
    c -= c;
    EXPECT_TRUE(c.Set().empty());

    // Assignment changes the strings only; equality ignores the names.
    PersistentStringSet d = Make({"x"}, scratch.File("d.txt"));
    d = a;
    EXPECT_EQ(d.GetFileName(), scratch.File("d.txt"));
    EXPECT_EQ(d, a);
    EXPECT_NE(d, b);
}

} // namespace
