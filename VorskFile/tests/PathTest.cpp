/*
 * Checks the path class in its narrow (char) and wide (char16_t) forms: text normalisation, parts
 * and extensions, file URIs, ordering, reference counts, cached file information, binary streaming
 * and error raising. Most text tests run a table whose UTF-8 literals go to the narrow class as
 * they are and, widened, to the wide one, so both forms must agree. Tests that need real files
 * work in a scratch directory and compare the class's answers with what direct POSIX calls set up
 * or report. The information tests depend on call order, since a path remembers a known state
 * until its cache is forgotten. The working directory and errno, which some tests set, outlive the
 * statement that sets them.
 */
#include <VorskFile/VorskPath.h>

#include <VorskBase/VorskBinaryStream.h>
#include <VorskBase/VorskByteStreamBuf.h>
#include <VorskBase/VorskSmartPtr.h>
#include <VorskFile/VorskFileExceptions.h>

#include <Platform/SystemError.h>
#include <Platform/Utf8.h>

#include "FileTestSupport.h"
#include "VorskTestSupport.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>
#include <string>

namespace {

using namespace VorskFile;
using VorskFile::Testing::ScratchDirectory;
using Vorsk::Testing::Bytes;
using Vorsk::Testing::Hex;
using NarrowPath = PathT<char>;
using WidePath = PathT<char16_t>;

// Lets one UTF-8 table serve both path types: the wide input and the wide expected value come from
// the same literal.
std::u16string Wide(const std::string& text)
{
    return Platform::WidenUtf8(text);
}

// ---- Text ----------------------------------------------------------------------

TEST(PathText, Normalisation)
{
    struct Case {
        const char* input;
        const char* expected;
    };
    // A ".." removes the name before it and is kept only when a relative path has none left: in
    // "a/b/../../../c" the first two remove b and a, the third stays, giving "../c". At a root it
    // is dropped, and in a "//srv" path the server name counts as part of the root, so
    // "//srv/../x" keeps srv. Exactly two leading slashes followed by a name make a server path;
    // "///x" and "//" collapse to a single root slash. A path that cancels out entirely becomes
    // ".", not empty text.
    const Case cases[] = {
        {"", "."},
        {".", "."},
        {"./", "."},
        {"/dir/sub/", "/dir/sub"},
        {"/Dir/./sub/../file.txt", "/Dir/file.txt"},
        {"a/b/../../../c", "../c"},
        {"../a/../../b", "../../b"},
        {"../a/..", ".."},
        {"/../x", "/x"},
        {"/..", "/"},
        {"/a/../../x", "/x"},
        {"a/..", "."},
        {"//srv/share/../x", "//srv/x"},
        {"//srv/../x", "//srv/x"},
        {"//srv/", "//srv"},
        {"//srv///share", "//srv//share"},
        {"/a////b", "/a/b"},
        {"///x", "/x"},
        {"//", "/"},
        {"/", "/"},
        {"x/", "x"},
        // Trailing dots and dot-only names are names of their own here.
        {"/dir.../x", "/dir.../x"},
        {"/.../x", "/.../x"},
        {"/a...", "/a..."},
        // A backslash is a character of a name; a colon too.
        {"/a\\b/c", "/a\\b/c"},
        {"c:\\dir", "c:\\dir"},
        {"c:..", "c:.."},
        // Blanks before an absolute path or a URI go; others stay.
        {"  /x", "/x"},
        {"  dir", "  dir"},
        {"/x  ", "/x  "},
        {"  ", "  "},
        {"file:///x/y", "/x/y"},
        {"  file:///x/y", "/x/y"},
        {"file:///", "/"},
        {"FILE://srv/share/x", "//srv/share/x"},
        {"File://LocalHost/x/../y", "/y"},
        {"file://localhost", "/"},
        {"file:x", "file:x"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(NarrowPath(c.input).FullPath(), c.expected) << "input \"" << c.input << '"';
        EXPECT_EQ(WidePath(Wide(c.input)).FullPath(), Wide(c.expected)) << "input \"" << c.input << '"';
    }
    // No argument, a null C string and an empty string all end up as the current directory. The
    // cast gives the null a type, so the C string constructor is the one under test.
    EXPECT_EQ(NarrowPath().FullPath(), ".");
    EXPECT_EQ(NarrowPath(static_cast<const char*>(nullptr)).FullPath(), ".");
}

TEST(PathText, Components)
{
    struct Case {
        const char* path;
        const char* fileName;
        const char* extension;
        const char* root;
        bool absolute;
        bool unc;
    };
    // The extension is what follows the last dot of the file name alone, so the dot in "/a.b/c"
    // yields none and ".profile" yields "profile". A server root carries a closing slash even when
    // the path has none: "//srv" has the root "//srv/", while srv still counts as its file name.
    const Case cases[] = {
        {"/d/x.tar.gz", "x.tar.gz", "gz", "/", true, false},
        {"/a.b/c", "c", "", "/", true, false},
        {"f.txt", "f.txt", "txt", "", false, false},
        {"/", "", "", "/", true, false},
        {"d/.profile", ".profile", "profile", "", false, false},
        {"//srv/share/x.doc", "x.doc", "doc", "//srv/", true, true},
        {"//srv", "srv", "", "//srv/", true, true},
        {"c:x", "c:x", "", "", false, false},
    };
    for (const Case& c : cases) {
        const NarrowPath path(c.path);
        EXPECT_EQ(path.FileName(), c.fileName) << c.path;
        EXPECT_EQ(path.FileExtension(), c.extension) << c.path;
        EXPECT_EQ(path.Root(), c.root) << c.path;
        EXPECT_EQ(path.IsAbsolute(), c.absolute) << c.path;
        EXPECT_EQ(path.IsRelative(), !c.absolute) << c.path;
        EXPECT_EQ(path.IsUNC(), c.unc) << c.path;
        // Holds for "c:x" as well: the colon is an ordinary character of a name, so that path is
        // relative and has an empty root.
        EXPECT_FALSE(path.HasDrive()) << c.path;
        const WidePath wide(Wide(c.path));
        EXPECT_EQ(wide.FileName(), Wide(c.fileName)) << c.path;
        EXPECT_EQ(wide.FileExtension(), Wide(c.extension)) << c.path;
        EXPECT_EQ(wide.Root(), Wide(c.root)) << c.path;
    }
}

TEST(PathText, DirectoryOfDirectoriesFilesAndBareNames)
{
    ScratchDirectory scratch;
    // The directory must exist before the first check: an existing directory is returned whole
    // with a slash added, while "dir/f.txt", which is never created, loses its last name. Both
    // therefore give the same string.
    ASSERT_EQ(::mkdir(scratch.File("dir").c_str(), 0777), 0);
    EXPECT_EQ(NarrowPath(scratch.File("dir")).Directory(), scratch.File("dir") + "/");
    EXPECT_EQ(NarrowPath(scratch.File("dir/f.txt")).Directory(), scratch.File("dir") + "/");
    EXPECT_EQ(NarrowPath("f.txt").Directory(), "");
    EXPECT_EQ(NarrowPath("/").Directory(), "/");
    EXPECT_EQ(WidePath(Wide(scratch.File("dir"))).Directory(), Wide(scratch.File("dir") + "/"));
}

TEST(PathText, ChangeExtension)
{
    struct Case {
        const char* path;
        const char* extension;
        NarrowPath::ChangeExtensionMode mode;
        const char* expected;
    };
    // Leading dots of the new extension are dropped and one dot is put back, so "bak", ".bak" and
    // "..txt" all join with a single dot, as does "/d/a." with its own trailing one. Replacing the
    // last extension cuts at the last dot of the file name, replacing all cuts at its first:
    // "a.tar.gz" becomes "a.tar.bak" or "a.bak". Dots in directory names such as "/d.x" are not
    // touched. The mode 7 matches no named mode and leaves the path alone.
    const Case cases[] = {
        {"/d/a.tar.gz", "bak", NarrowPath::EXTENSION_APPEND, "/d/a.tar.gz.bak"},
        {"/d/a.tar.gz", "bak", NarrowPath::EXTENSION_REPLACE_LAST, "/d/a.tar.bak"},
        {"/d/a.tar.gz", ".bak", NarrowPath::EXTENSION_REPLACE_ALL, "/d/a.bak"},
        {"/d.x/a", "txt", NarrowPath::EXTENSION_REPLACE_LAST, "/d.x/a.txt"},
        {"/d.x/a", "txt", NarrowPath::EXTENSION_REPLACE_ALL, "/d.x/a.txt"},
        {".", "txt", NarrowPath::EXTENSION_APPEND, ".txt"},
        {".", "txt", NarrowPath::EXTENSION_REPLACE_LAST, ".txt"},
        {"a", "..txt", NarrowPath::EXTENSION_APPEND, "a.txt"},
        {"/d/a.", "txt", NarrowPath::EXTENSION_APPEND, "/d/a.txt"},
        {"/d/a.b", "txt", static_cast<NarrowPath::ChangeExtensionMode>(7), "/d/a.b"},
    };
    for (const Case& c : cases) {
        NarrowPath path(c.path);
        EXPECT_EQ(path.ChangeExtension(c.extension, c.mode).FullPath(), c.expected) << c.path;
        WidePath wide(Wide(c.path));
        // The table stores the mode as the narrow class's enum, so it is cast for the wide class;
        // the out-of-range 7 passes through the same way.
        EXPECT_EQ(wide.ChangeExtension(Wide(c.extension), static_cast<WidePath::ChangeExtensionMode>(c.mode)).FullPath(), Wide(c.expected)) << c.path;
    }

    NarrowPath path("/d/a.txt");
    // An extension that is empty once its dots are dropped is refused. The check after both throws
    // shows that a refused change leaves the text untouched.
    EXPECT_THROW(path.ChangeExtension("", NarrowPath::EXTENSION_APPEND), std::out_of_range);
    EXPECT_THROW(path.ChangeExtension("...", NarrowPath::EXTENSION_REPLACE_ALL), std::out_of_range);
    EXPECT_EQ(path.FullPath(), "/d/a.txt");
}

TEST(PathText, DotDirectories)
{
    struct Case {
        const char* text;
        bool expected;
    };
    // The raw text is judged, without building a path first, because normalisation would remove
    // the very endings looked for. Trailing slashes are skipped and the last name must then be
    // exactly "." or "..": "/..//" ends in "..", while "///" has no name left.
    const Case cases[] = {
        {".", true},     {"..", true},     {"a/../", true},   {"x/.", true},   {"/..//", true},
        {"...", false},  {"a.", false},    {"a..", false},    {"", false},     {"///", false},
        {"c:..", false}, {"a/b", false},   {"a/.b", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(NarrowPath::IsDotDirectory(c.text), c.expected) << '"' << c.text << '"';
        EXPECT_EQ(WidePath::IsDotDirectory(Wide(c.text)), c.expected) << '"' << c.text << '"';
    }
}

TEST(PathText, FileUris)
{
    struct Case {
        const char* path;
        const char* uri;
    };
    const Case cases[] = {
        {"/a b/x", "file:///a b/x"},
        {"//srv/s/x", "file://srv/s/x"},
        {"/", "file:///"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(NarrowPath::MakeURI(c.path), c.uri);
        EXPECT_EQ(NarrowPath(c.path).GetURI(), c.uri);
        EXPECT_EQ(WidePath(Wide(c.path)).GetURI(), Wide(c.uri));
        // And back.
        EXPECT_EQ(NarrowPath(c.uri).FullPath(), c.path);
    }

    // A relative name is taken from the current directory.
    ScratchDirectory scratch;
    // The working directory belongs to the whole process, so it is set to the scratch directory
    // for the relative names and put back to "/" at the end. "sub" is never created: "sub/../x y"
    // is shortened as text, without asking the disk.
    ASSERT_EQ(::chdir(scratch.Path().c_str()), 0);
    EXPECT_EQ(NarrowPath::MakeURI("sub/../x y"), "file://" + scratch.File("x y"));
    EXPECT_EQ(WidePath::MakeURI(u"x"), Wide("file://" + scratch.File("x")));
    ASSERT_EQ(::chdir("/"), 0);
}

TEST(PathText, ComparisonIsExactAndTheComparatorFollowsItsFlag)
{
    const NarrowPath upper("/Dir/A");
    const NarrowPath lower("/dir/a");
    EXPECT_FALSE(upper == lower);
    EXPECT_TRUE(upper != lower);
    EXPECT_TRUE(upper == std::string("/Dir/A"));
    EXPECT_TRUE(upper < lower);
    // A path that is a prefix of another sorts first.
    EXPECT_TRUE(NarrowPath("/a") < NarrowPath("/a/b"));
    // Bytes above 0x7F order after ASCII.
    EXPECT_TRUE(NarrowPath("/z") < NarrowPath("/\xC3\xA9"));

    // The flag means case-sensitive. With true, 'D' (0x44) sorts before 'd' (0x64); with false
    // neither path is less than the other, so an ordered container using that comparator would
    // treat the two as one key.
    const PathComparatorT<char> sensitive(true);
    const PathComparatorT<char> insensitive(false);
    EXPECT_TRUE(sensitive(upper, lower));
    EXPECT_FALSE(sensitive(lower, upper));
    EXPECT_FALSE(insensitive(upper, lower));
    EXPECT_FALSE(insensitive(lower, upper));
    // The lower-case form is a separate text; asking for it must not alter the path itself, which
    // the next line confirms.
    EXPECT_EQ(upper.FullPathLowerCase(), "/dir/a");
    EXPECT_EQ(upper.FullPath(), "/Dir/A");

    // The wide lower-case form folds beyond ASCII; the narrow one only ASCII.
    const WidePath wide(u"/\u00C9t\u00C9/A");
    EXPECT_EQ(wide.FullPathLowerCase(), u"/\u00E9t\u00E9/a");
    EXPECT_TRUE(PathComparatorT<char16_t>(false)(WidePath(u"/\u00C9"), WidePath(u"/\u00E9b")));
    // The bytes C3 89 are a capital E acute in UTF-8. They come back unchanged, and only the ASCII
    // X is lowered.
    EXPECT_EQ(NarrowPath("/\xC3\x89X").FullPathLowerCase(), "/\xC3\x89x");
}

// ---- Counting ----------------------------------------------------------------------

TEST(PathCounting, SharedThroughSmartPointers)
{
    Vorsk::SmartPtr<NarrowPath> held(new NarrowPath("/x"));
    EXPECT_EQ(held->NbRef(), 1);
    {
        Vorsk::SmartPtr<NarrowPath> second = held;
        EXPECT_EQ(held->NbRef(), 2);
        // The count belongs to the object, not to its value: the copy starts at 0 although the
        // source has two holders, and only the text comes across.
        const NarrowPath copy(*held);
        EXPECT_EQ(copy.NbRef(), 0);
        EXPECT_EQ(copy.FullPath(), "/x");
    }
    EXPECT_EQ(held->NbRef(), 1);
    NarrowPath assigned("/y");
    // Raises the count by hand, with no smart pointer involved. The assignment then changes the
    // text from "/y" to "/x" and the count still reads 1.
    assigned.AddRef();
    assigned = *held;
    EXPECT_EQ(assigned.NbRef(), 1);
    EXPECT_EQ(assigned.FullPath(), "/x");
}

// ---- Cached information ------------------------------------------------------------------

TEST(PathInformation, MissingThenCreatedThenDeleted)
{
    ScratchDirectory scratch;
    const std::string name = scratch.File("f.bin");
    NarrowPath path(name);
    // A missing file answers every question without throwing: false for the flags, 0 for the size
    // and the date.
    EXPECT_FALSE(path.Exists());
    EXPECT_FALSE(path.IsFile());
    EXPECT_FALSE(path.IsDirectory());
    EXPECT_EQ(path.Size(), 0u);
    EXPECT_EQ(path.GetLastModificationDate().UTCTime(), 0);

    // An unknown state asks again: the file created now is seen.
    scratch.Create("f.bin", "12345");
    EXPECT_TRUE(path.Exists());
    EXPECT_TRUE(path.IsFile());
    EXPECT_TRUE(path.IsReadable());
    EXPECT_TRUE(path.IsWritable());
    EXPECT_FALSE(path.IsReadOnly());
    EXPECT_FALSE(path.IsHidden());
    EXPECT_EQ(path.Size(), 5u);
    struct stat status;
    // Asks the system directly, as an independent source for the date; the comparison is in whole
    // seconds, so the nanoseconds are ignored.
    ASSERT_EQ(::stat(name.c_str(), &status), 0);
    EXPECT_EQ(path.GetLastModificationDate().UTCTime(), status.st_mtim.tv_sec);

    // A known state keeps answering after the file is gone...
    ASSERT_EQ(::unlink(name.c_str()), 0);
    EXPECT_TRUE(path.Exists());
    // ... until the cache is cleared; the size seen stays.
    path.ClearAttributes();
    EXPECT_FALSE(path.Exists());
    EXPECT_EQ(path.Size(), 5u);
}

TEST(PathInformation, AssigningTheSameTextKeepsTheCache)
{
    ScratchDirectory scratch;
    ASSERT_EQ(::mkdir(scratch.File("d").c_str(), 0777), 0);
    scratch.Create("d/f", "x");
    // Only the lower-case "d/f" exists, so this test needs a file system that tells case apart.
    NarrowPath path(scratch.File("D/F"));
    EXPECT_FALSE(path.Exists()) << "names differ by case: two files";
    path = scratch.File("d/f");
    EXPECT_TRUE(path.Exists());
    const std::string lowered = path.FullPathLowerCase();
    ASSERT_EQ(::unlink(scratch.File("d/f").c_str()), 0);

    // The file is already deleted, so a true answer can only come from the cache.
    path = scratch.File("d/f");
    EXPECT_TRUE(path.Exists()) << "the same text keeps what was seen";
    EXPECT_EQ(path.FullPathLowerCase(), lowered);

    // Normalises to the text already held, yet the cache is forgotten: what decides is the text as
    // given, not its normalised form.
    path = scratch.File("d/./f");
    EXPECT_EQ(path.FullPath(), scratch.File("d/f"));
    EXPECT_FALSE(path.Exists()) << "another text forgets it";
}

TEST(PathInformation, DirectoriesLinksAndHiddenNames)
{
    ScratchDirectory scratch;
    ASSERT_EQ(::mkdir(scratch.File("dir").c_str(), 0777), 0);
    scratch.Create("dir/.hidden", "abc");
    scratch.Create("file", "abcdef");
    // Relative link targets are resolved from the directory that holds the link, so bare names are
    // enough here.
    ASSERT_EQ(::symlink("dir", scratch.File("to-dir").c_str()), 0);
    ASSERT_EQ(::symlink("file", scratch.File("to-file").c_str()), 0);
    ASSERT_EQ(::symlink("missing", scratch.File("dangling").c_str()), 0);

    const NarrowPath dir(scratch.File("dir"));
    EXPECT_TRUE(dir.IsDirectory());
    EXPECT_FALSE(dir.IsFile());
    // Directories report 0 rather than the size the file system gives for the directory entry
    // itself.
    EXPECT_EQ(dir.Size(), 0u);

    EXPECT_TRUE(NarrowPath(scratch.File("dir/.hidden")).IsHidden());

    const NarrowPath toDir(scratch.File("to-dir"));
    EXPECT_TRUE(toDir.IsDirectory());
    const NarrowPath toFile(scratch.File("to-file"));
    EXPECT_TRUE(toFile.IsFile());
    // The 6 is the length of "abcdef"; the link's own size would be 4, the length of its target
    // text "file".
    EXPECT_EQ(toFile.Size(), 6u) << "a link reports its target's size";

    const NarrowPath dangling(scratch.File("dangling"));
    EXPECT_TRUE(dangling.Exists()) << "a link exists even when its target does not";
    // With no target to describe, the link itself is what is reported: it counts as a file, and
    // its size is 0, not the length of "missing".
    EXPECT_TRUE(dangling.IsFile());
    EXPECT_EQ(dangling.Size(), 0u);
}

TEST(PathInformation, SetAttributeReadOnly)
{
    ScratchDirectory scratch;
    const std::string name = scratch.Create("f", "x");
    // Sets the mode outright so that the process's umask cannot influence the values checked
    // below.
    ASSERT_EQ(::chmod(name.c_str(), 0664), 0);
    NarrowPath path(name);
    path.SetAttribute(NarrowPath::ATTRIBUTE_READONLY, true);
    struct stat status;
    ASSERT_EQ(::stat(name.c_str(), &status), 0);
    // Read-only clears the write bit for owner, group and others: 0664 becomes 0444.
    EXPECT_EQ(status.st_mode & 0777, 0444u);
    EXPECT_TRUE(path.IsReadOnly()) << "the cache was forgotten";
    EXPECT_FALSE(path.IsWritable());

    path.SetAttribute(NarrowPath::ATTRIBUTE_READONLY, false);
    ASSERT_EQ(::stat(name.c_str(), &status), 0);
    // Lifting read-only gives write access back to the owner alone, so the result is 0644 and not
    // the 0664 the file began with.
    EXPECT_EQ(status.st_mode & 0777, 0644u);
    EXPECT_FALSE(path.IsReadOnly());

    // Bits without a POSIX form are accepted on an existing path.
    path.SetAttribute(NarrowPath::ATTRIBUTE_HIDDEN, true);
    path.SetAttribute(NarrowPath::ATTRIBUTE_ARCHIVE, false);

    // A link's target is left alone.
    ASSERT_EQ(::symlink("f", scratch.File("link").c_str()), 0);
    NarrowPath(scratch.File("link")).SetAttribute(NarrowPath::ATTRIBUTE_READONLY, true);
    // stat follows links, so this reads the mode of "f" itself after the call made through the
    // link.
    ASSERT_EQ(::stat(name.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0644u);
}

TEST(PathInformation, SetAttributeOfAMissingPathThrows)
{
    ScratchDirectory scratch;
    WidePath path(Wide(scratch.File("missing")));
    // The exception is caught by hand because its text is checked too; FAIL covers the case where
    // nothing is thrown.
    try {
        path.SetAttribute(WidePath::ATTRIBUTE_READONLY, true);
        FAIL() << "no exception";
    } catch (const FileCannotSetAttributes& e) {
        // The system's part of the message is built at run time, since its wording differs between
        // platforms.
        EXPECT_EQ(e.What(), Wide("An error occurred while setting the attributes for file " + scratch.File("missing") +
                                 ". (" + Platform::SystemErrorTextUtf8(ENOENT) + ")"));
    }
}

TEST(PathInformation, NonAsciiNamesInBothForms)
{
    ScratchDirectory scratch;
    // The file is created under its UTF-8 bytes, so the wide path finds it only if its UTF-16 text
    // is converted back to exactly those bytes.
    const std::string name = scratch.Create("r\xC3\xA9sum\xC3\xA9 \xE6\x96\x87.txt", "abc");
    const WidePath wide(Wide(name));
    EXPECT_TRUE(wide.IsFile());
    EXPECT_EQ(wide.FileName(), u"r\u00E9sum\u00E9 \u6587.txt");
    EXPECT_EQ(wide.Size(), 3u);
    EXPECT_TRUE(NarrowPath(name).IsFile());
}

// ---- Binary form -------------------------------------------------------------------------

template <class PathType>
std::string Encoded(const PathType& path)
{
    Vorsk::ByteStreamBuf buffer;
    Vorsk::BinaryStream stream(buffer);
    stream << path;
    return buffer.Bytes();
}

TEST(PathStream, LengthPrefixesAndUnits)
{
    EXPECT_EQ(Hex(Encoded(NarrowPath("/ab"))), Hex(Bytes({0x03, 0x00, '/', 'a', 'b'})));
    EXPECT_EQ(Hex(Encoded(WidePath(u"/\u00E9"))), Hex(Bytes({0x02, 0x00, '/', 0x00, 0xE9, 0x00})));

    // One slash and 65533 letters make 65534 units, or 0xFFFE, the longest text whose length still
    // fits the short prefix.
    const NarrowPath below("/" + std::string(65533, 'a'));
    const std::string short16 = Encoded(below);
    ASSERT_EQ(short16.size(), 2u + 65534u);
    EXPECT_EQ(Hex(short16.substr(0, 2)), Hex(Bytes({0xFE, 0xFF})));

    // One unit more gives 65535, or 0xFFFF, which is the marker for a long text. The marker is
    // written first and the real length follows in 32 bits, so the prefix grows from two to six
    // bytes.
    const NarrowPath at("/" + std::string(65534, 'a'));
    const std::string long32 = Encoded(at);
    ASSERT_EQ(long32.size(), 2u + 4u + 65535u);
    EXPECT_EQ(Hex(long32.substr(0, 6)), Hex(Bytes({0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x00})));

    const WidePath wide(std::u16string(1, u'/') + std::u16string(99, u'x'));
    EXPECT_EQ(Encoded(wide).size(), 2u + 200u);
}

TEST(PathStream, ReadingTakesTheStoredTextAsItIs)
{
    ScratchDirectory scratch;
    scratch.Create("f", "x");
    Vorsk::ByteStreamBuf buffer;
    Vorsk::BinaryStream stream(buffer);
    const std::string stored = scratch.Path() + "/./f";
    // Plain strings share the path's stored form, so writing them directly puts texts in the
    // stream that a constructed path would not hold: one containing "/./" and an empty one.
    stream << stored << std::string();

    WidePath path(u"/elsewhere");
    EXPECT_FALSE(path.Exists());
    NarrowPath narrow;
    stream >> narrow;
    EXPECT_EQ(narrow.FullPath(), stored) << "not normalised";
    EXPECT_TRUE(narrow.Exists()) << "information unknown, asked again";
    NarrowPath empty("/x");
    // Reading gives empty text, whereas constructing a path from an empty string gives ".".
    stream >> empty;
    EXPECT_EQ(empty.FullPath(), "");

    // A stream that ends early leaves the path as it was.
    Vorsk::ByteStreamBuf truncated(Bytes({0x05, 0x00, 'a'}));
    Vorsk::BinaryStream shortStream(truncated);
    // The prefix announces five units but a single byte follows. The target may change only after
    // the whole text has been read, or this failure would leave it half overwritten.
    EXPECT_THROW(shortStream >> path, Vorsk::BinaryStreamGetEOFException);
    EXPECT_EQ(path.FullPath(), u"/elsewhere");

    // Two units, low byte first: 0x3A 0x6C is read as U+6C3A. The same path object is used again
    // after the failed read.
    Vorsk::ByteStreamBuf wide(Bytes({0x02, 0x00, 'a', 0x00, 0x3A, 0x6C}));
    Vorsk::BinaryStream wideStream(wide);
    wideStream >> path;
    EXPECT_EQ(path.FullPath(), u"a\u6C3A");
}

// ---- Errors -------------------------------------------------------------------------------

TEST(PathErrors, EachTypeRaisesItsClassAndText)
{
    const std::string suffix = " (" + Platform::SystemErrorTextUtf8(EACCES) + ")";
    try {
        // The error code is passed explicitly, so the expected suffix does not depend on the
        // current errno.
        PathTThrow::ThrowError(PathTThrow::CANNOT_COPY, std::string("/a"), std::string("/b"), EACCES);
        FAIL();
    } catch (const FileCannotCopyException& e) {
        EXPECT_EQ(e.WhatUtf8(), "An error occurred while copying the file /a to /b." + suffix);
        EXPECT_STREQ(e.GetMessageInfo()->GetModule(), "VorskFile");
        EXPECT_EQ(e.GetMessageInfo()->GetMessageId(), 3);
    }
    try {
        // The second text is the drive and comes first in the message. This error type leaves the
        // system text out, even though EACCES is passed.
        PathTThrow::ThrowError(PathTThrow::DRIVE_DOES_NOT_EXIST, u"/p", u"q:", EACCES);
        FAIL();
    } catch (const DriveDoesNotExistException& e) {
        EXPECT_EQ(e.What(), u"The drive q: in /p does not exist.") << "no system error";
    }
    try {
        // An empty second name appears as a pair of quotes, so the message still shows that a name
        // belongs there.
        PathTThrow::ThrowError(PathTThrow::CANNOT_MOVE, u"/\u00E9", u"", EACCES);
        FAIL();
    } catch (const FileCannotMoveException& e) {
        EXPECT_EQ(e.WhatUtf8(), "An error occurred while moving the file /\xC3\xA9 to \"\"." + suffix);
    }
    // The next call passes no error code, so errno is given a known value beforehand.
    errno = ENOENT;
    EXPECT_THROW(PathTThrow::ThrowError(PathTThrow::CANNOT_CREATE, std::string("/c"), std::string()),
                 FileCannotCreateException);
    EXPECT_THROW(PathTThrow::ThrowError(PathTThrow::CANNOT_DELETE, std::string("/c"), std::string(), 1),
                 FileCannotDeleteException);
    EXPECT_THROW(PathTThrow::ThrowError(PathTThrow::CANNOT_SET_ATTRIBUTES, std::string("/c"), std::string(), 1),
                 FileCannotSetAttributes);
    EXPECT_THROW(PathTThrow::ThrowError(PathTThrow::CANNOT_LIST_ALL_FILES, std::string("/c"), std::string(), 1),
                 CannotListAllFilesException);
    EXPECT_THROW(PathTThrow::ThrowError(PathTThrow::CANNOT_RETRIEVE_SERVER, std::string("/c"), std::string(), 1),
                 CannotRetrieveServerException);
    // For a value with no matching error type the function returns normally, so a caller cannot
    // assume that it always throws.
    EXPECT_NO_THROW(
        PathTThrow::ThrowError(static_cast<PathTThrow::ErrorType>(8), std::string("/c"), std::string(), 1));
}

} // namespace
