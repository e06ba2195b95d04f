/*
 * Tests CFileT on real files in a scratch directory: opening modes and locks, reads, writes and
 * seeks, sizes, deletion, attributes and streams. The 32-bit instance serves for ordinary work,
 * the 64-bit one where a file outgrows that range. Failures are told apart by exception type,
 * often with the message text or id as well. Checks that need another holder or a caller without
 * rights use a child process, which reports back through a pipe or a single bool. Contents are
 * read back with ReadFile, so the result on disk is checked apart from the position and size the
 * object reports.
 */
#include <VorskFile/VorskCFile.h>
#include <VorskFile/VorskFileExceptions.h>
#include <VorskFile/VorskLockingCFile.h>
#include <VorskFile/VorskMemoryBuffer.h>

#include <Platform/SystemError.h>
#include <Platform/Utf8.h>

#include "FileTestSupport.h"
#include "VorskTestSupport.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>
#include <thread>

namespace {

using namespace VorskFile;
using VorskFile::Testing::ReadFile;
using VorskFile::Testing::ScratchDirectory;
using File32 = CFileT<unsigned int>;
using File64 = CFileT<std::uint64_t>;

// Exposes the descriptor, to look at how the file was opened.
class InspectedFile : public File32 {
public:
    using File32::File32;
    // F_GETFL returns the flags the kernel keeps for the open descriptor, so a test sees what the
    // open really asked for and not just the hints given to the constructor. The file has to be
    // open.
    int Flags() const { return ::fcntl(m_Handle.Ref(), F_GETFL); }
};

using VorskFile::Testing::Utf8Text;

using VorskFile::Testing::SystemText;

// A failed open must leave the object closed and explain itself: the text joins the kind of
// opening, the full path and the system's words for ENOENT.
TEST(CFile, MissingFileCannotBeOpenedForReading)
{
    ScratchDirectory scratch;
    File32 file(scratch.File("missing.bin"));
    try {
        file.Open(File32::MODE_READ);
        // FAIL records the failure and returns from the test body. It does not throw, so the
        // handler below cannot take it for the expected exception.
        FAIL() << "opened a missing file";
    } catch (const FileCannotOpenException& e) {
        EXPECT_EQ(Utf8Text(e), "An error occurred while opening the read-only file " + scratch.File("missing.bin") +
                                   "." + SystemText(ENOENT));
        // A fatal check, because the next two lines dereference the message info.
        ASSERT_FALSE(e.GetMessageInfo().IsNull());
        EXPECT_STREQ(e.GetMessageInfo()->GetModule(), "VorskFile");
        EXPECT_EQ(e.GetMessageInfo()->GetMessageId(), 1);
    }
    EXPECT_FALSE(file.IsOpen());
}

// A relative name is kept as given by GetFileName, while FullPath and the messages resolve it
// against the working directory. The change of directory therefore has to come before the file
// object is used.
TEST(CFile, MessagesNameTheFullPath)
{
    ScratchDirectory scratch;
    ASSERT_EQ(::chdir(scratch.Path().c_str()), 0);
    File32 file("relative.bin");
    EXPECT_EQ(file.GetFileName(), "relative.bin");
    EXPECT_EQ(file.FullPath(), scratch.File("relative.bin"));
    try {
        file.Open(File32::MODE_READ);
        FAIL();
    } catch (const FileCannotOpenException& e) {
        EXPECT_NE(Utf8Text(e).find(scratch.File("relative.bin")), std::string::npos) << Utf8Text(e);
    }
    // The working directory belongs to the whole process, so it is moved out of the scratch
    // directory again before later tests run.
    ASSERT_EQ(::chdir("/"), 0);
}

// Both holders live in one process and still exclude each other, so the lock must belong to the
// single open and not to the process. The object that is refused stays usable: it fails three
// times here and opens at the end.
TEST(CFile, HoldersExcludeEachOther)
{
    ScratchDirectory scratch;
    const std::string path = scratch.Create("shared.bin", "content");

    File32 writer(path);
    writer.Open(File32::MODE_READ_WRITE);
    File32 other(path);
    try {
        other.Open(File32::MODE_READ);
        FAIL() << "read while another holder writes";
    } catch (const SharingViolationException& e) {
        EXPECT_EQ(Utf8Text(e),
                  "An error occurred while opening the read-only file " + path + "." + SystemText(EWOULDBLOCK));
    }
    try {
        other.Open(File32::MODE_CREATE);
        FAIL() << "created while another holder writes";
    } catch (const SharingViolationException& e) {
        // The exception type tells the cause, the message id the kind of opening: 2 for this
        // create, where the missing file opened for reading gave 1.
        EXPECT_EQ(e.GetMessageInfo()->GetMessageId(), 2);
    }
    // The refused create did not empty the file under its holder.
    EXPECT_EQ(ReadFile(path), "content");
    // The writer has to let go first, since its lock would refuse the readers below as it refused
    // the open for reading above.
    writer.Close();

    // Readers share; a writer is kept out while any reader holds the file.
    File32 firstReader(path);
    File32 secondReader(path);
    firstReader.Open(File32::MODE_READ);
    secondReader.Open(File32::MODE_READ);
    EXPECT_THROW(other.Open(File32::MODE_READ_WRITE), SharingViolationException);
    firstReader.Close();
    secondReader.Close();
    other.Open(File32::MODE_READ_WRITE);
    EXPECT_TRUE(other.IsOpen());
}

// Two pipes set the order between the processes: the child reports on the first that it holds the
// file, and the parent tells it on the second to let go. Without the first, the parent could try
// its open before the child has the lock.
TEST(CFile, AnotherProcessHoldingTheFileIsASharingViolation)
{
    ScratchDirectory scratch;
    const std::string path = scratch.Create("held.bin", "x");
    int ready[2];
    int release[2];
    ASSERT_EQ(::pipe(ready), 0);
    ASSERT_EQ(::pipe(release), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    // The child opens the file before it writes its byte and then blocks in read with the file
    // still open. It leaves by _exit, which skips the destructors, so the scratch directory object
    // copied by fork does no cleanup while the parent still uses the directory.
    if (child == 0) {
        File32 holder(path);
        holder.Open(File32::MODE_READ_WRITE);
        char byte = 1;
        // The result is stored because the C library may mark write and read so that dropping it
        // gives a warning.
        [[maybe_unused]] ssize_t ignored = ::write(ready[1], &byte, 1);
        ignored = ::read(release[0], &byte, 1);
        ::_exit(0);
    }
    char byte;
    ASSERT_EQ(::read(ready[0], &byte, 1), 1);
    File32 file(path);
    EXPECT_THROW(file.Open(File32::MODE_READ), SharingViolationException);
    ASSERT_EQ(::write(release[1], &byte, 1), 1);
    // The exit has to be waited for, not just requested: the kernel closes the child's descriptors
    // when it ends, and that is what frees the file for the open below.
    int status = 0;
    ::waitpid(child, &status, 0);
    // The lock went with the holder.
    file.Open(File32::MODE_READ);
    EXPECT_TRUE(file.IsOpen());
    for (int fd : {ready[0], ready[1], release[0], release[1]})
        ::close(fd);
}

TEST(CFile, RefusedAccessIsAccessDenied)
{
    // As root the check runs in a child that has dropped to "nobody": root
    // itself may open any file.
    ScratchDirectory scratch;
    // The folder stays searchable for other users, so the refusal comes from the file's own mode 0
    // and not from the path leading to it.
    ASSERT_EQ(::chmod(scratch.Path().c_str(), 0755), 0);
    const std::string path = scratch.Create("private.bin", "secret");
    ASSERT_EQ(::chmod(path.c_str(), 0), 0);
    // An open for reading and writing is worded as "write-only" in the message, the counterpart of
    // the "read-only" text of MODE_READ.
    const std::string expected = "An error occurred while opening the write-only file " + path + "." + SystemText(EACCES);
    // The outcome is handed back as a bool because a gtest expectation that fails in a child
    // process is not recorded in the parent.
    EXPECT_TRUE(VorskFile::Testing::RunUnprivileged([&] {
        File32 file(path);
        try {
            file.Open(File32::MODE_READ_WRITE);
        } catch (const FileAccessDeniedException& e) {
            return Utf8Text(e) == expected;
        }
        return false;
    }));
}

// Follows one position through writes, reads and seeks. Sizes are given as item size and item
// count, results as bytes: two items of 4 return 8, and zero items return 0 and move nothing.
TEST(CFile, WritesAndReadsMoveThePosition)
{
    ScratchDirectory scratch;
    File32 file(scratch.File("data.bin"));
    file.Open(File32::MODE_CREATE);
    EXPECT_TRUE(file.IsWritable());
    EXPECT_EQ(file.Write("abcdefgh", 4, 2), 8u);
    EXPECT_EQ(file.Write("ignored", 1, 0), 0u);
    EXPECT_EQ(file.Tell(), 8u);
    EXPECT_EQ(file.Size(), 8u);
    EXPECT_TRUE(file.EndOfFile());

    file.Seek(2, File32::FROM_BEGIN, File32::FORWARD);
    char bytes[16] = {};
    // From position 2 of 8 only 6 bytes are left, so a request for 16 returns 6. Without the last
    // argument a short read is no error, and the next one at the end returns 0.
    EXPECT_EQ(file.Read(bytes, 1, 16, false), 6u);
    EXPECT_EQ(std::string(bytes, 6), "cdefgh");
    EXPECT_EQ(file.Read(bytes, 1, 16, false), 0u);
    // Three back from the end at 8 is position 5. The read then wants 2 times 2, so 4 bytes, with
    // 3 left, and with the last argument true that shortage throws.
    file.Seek(3, File32::FROM_END, File32::BACKWARD);
    try {
        file.Read(bytes, 2, 2, true);
        FAIL() << "a short read with all";
    } catch (const WriteErrorException&) {
        // Handlers are tried in order, so the narrower type stands first to be told apart from the
        // FileException expected below.
        FAIL() << "a read error reported as a write error";
    } catch (const FileException& e) {
        EXPECT_EQ(Utf8Text(e), "An error occurred while reading data from file " + file.FullPath() + ".");
    }
    // The failed read puts the position back at 5, although 3 bytes could have been read.
    EXPECT_EQ(file.Tell(), 5u);
    file.Close();
    EXPECT_EQ(ReadFile(file.FullPath()), "abcdefgh");

    // Read-write keeps the content and starts at 0; create empties it.
    file.Open(File32::MODE_READ_WRITE);
    EXPECT_EQ(file.Tell(), 0u);
    EXPECT_EQ(file.Size(), 8u);
    file.Write("XY", 1, 2);
    file.Close();
    EXPECT_EQ(ReadFile(file.FullPath()), "XYcdefgh");
    file.Open(File32::MODE_CREATE);
    EXPECT_EQ(file.Size(), 0u);
    file.Close();
    EXPECT_EQ(ReadFile(file.FullPath()), "");
}

// A write on a file opened for reading fails with EBADF and leaves position and content alone,
// while a flush on the same file must pass quietly.
TEST(CFile, FileOpenForReadingRefusesWrites)
{
    ScratchDirectory scratch;
    File32 file(scratch.Create("read.bin", "abc"));
    file.Open(File32::MODE_READ);
    EXPECT_FALSE(file.IsWritable());
    try {
        file.Write("x", 1, 1);
        FAIL();
    } catch (const WriteErrorException& e) {
        EXPECT_EQ(Utf8Text(e),
                  "An error occurred while writing data in the file " + file.FullPath() + "." + SystemText(EBADF));
    }
    EXPECT_EQ(file.Tell(), 0u);
    file.Flush(); // nothing to write out
    EXPECT_EQ(ReadFile(file.FullPath()), "abc");
}

TEST(CFile, FullDiskIsNotEnoughFreeSpace)
{
    // Writes to this Linux device fail with ENOSPC, which stands in for a full disk without
    // filling one. The failed write must change neither position nor size.
    if (::access("/dev/full", W_OK) != 0)
        GTEST_SKIP() << "/dev/full is not writable here";
    File32 file("/dev/full");
    file.Open(File32::MODE_READ_WRITE);
    EXPECT_THROW(file.Write("x", 1, 1), FileNotEnoughFreeSpace);
    EXPECT_EQ(file.Tell(), 0u);
    EXPECT_EQ(file.Size(), 0u);
}

// Impossible moves are refused up front with SeekOutOfRangeException and an empty text, while a
// move that fails later is an ordinary FileException with a system error. Either way the position
// stays where it was.
TEST(CFile, SeekRefusalsAndRangeErrors)
{
    ScratchDirectory scratch;
    File32 file(scratch.Create("seek.bin", "0123456789"));
    file.Open(File32::MODE_READ_WRITE);
    try {
        // Going backward from the beginning is refused even for a distance of 0.
        file.Seek(0, File32::FROM_BEGIN, File32::BACKWARD);
        FAIL();
    } catch (const SeekOutOfRangeException& e) {
        EXPECT_TRUE(e.What().empty());
    }
    file.Seek(4, File32::FROM_BEGIN, File32::FORWARD);
    EXPECT_THROW(file.Seek(5, File32::FROM_CURRENT, File32::BACKWARD), SeekOutOfRangeException);
    EXPECT_THROW(file.Seek(11, File32::FROM_END, File32::BACKWARD), SeekOutOfRangeException);
    // The size is 10, and 0xFFFFFFF6 + 10 is 0x100000000, one more than a 32-bit position can
    // hold. The two lines before go below zero: 4 - 5 and 10 - 11.
    EXPECT_THROW(file.Seek(0xFFFFFFF6u, File32::FROM_END, File32::FORWARD), SeekOutOfRangeException);
    EXPECT_EQ(file.Tell(), 4u);

    // Past the end: the size follows the position, the disk does not.
    file.Seek(20, File32::FROM_CURRENT, File32::FORWARD);
    EXPECT_EQ(file.Tell(), 24u);
    EXPECT_EQ(file.Size(), 24u);
    EXPECT_EQ(ReadFile(file.FullPath()).size(), 10u);

    // The 32-bit range ends below 4 GiB: a move beyond it that no refusal
    // caught fails as a seek error.
    file.Seek(0xFFFFFFF0u, File32::FROM_BEGIN, File32::FORWARD);
    try {
        // 0xFFFFFFF0 + 0x20 is 0x100000010. A forward move from the current position has no check
        // up front, unlike the one from the end above, so the overflow shows up as EOVERFLOW.
        file.Seek(0x20, File32::FROM_CURRENT, File32::FORWARD);
        FAIL();
    } catch (const SeekOutOfRangeException&) {
        FAIL() << "caught by the refusal checks";
    } catch (const FileException& e) {
        EXPECT_EQ(Utf8Text(e), "An error occurred while seeking in the file " + file.FullPath() + "." +
                                   SystemText(EOVERFLOW));
    }
    EXPECT_EQ(file.Tell(), 0xFFFFFFF0u);
    // The size follows the position and is now 0xFFFFFFF0, so 0x10 more would make it 0x100000000.
    // Writing 16 bytes from here would end at the same unreachable position and fails as a write
    // error.
    EXPECT_THROW(file.Extend(0x10), SeekOutOfRangeException);
    EXPECT_THROW(file.Write("0123456789abcdef", 1, 16), WriteErrorException);
}

// Resize and Extend also move the position to the new end. The exception is a resize to the
// present size, which does nothing unless forced.
TEST(CFile, ResizeAndExtendSetTheEnd)
{
    ScratchDirectory scratch;
    File32 file(scratch.Create("size.bin", "0123456789"));
    file.Open(File32::MODE_READ_WRITE);
    file.Resize(10);
    EXPECT_EQ(file.Tell(), 0u); // same size, no force: nothing
    file.Resize(10, true);
    EXPECT_EQ(file.Tell(), 10u);
    file.Resize(4);
    EXPECT_EQ(file.Size(), 4u);
    EXPECT_EQ(file.Tell(), 4u);
    EXPECT_EQ(ReadFile(file.FullPath()), "0123");
    file.Resize(6);
    EXPECT_EQ(file.Size(), 6u);
    // Growing fills with zero bytes. The length 6 is needed because a string built from the
    // literal alone would stop at the first zero.
    EXPECT_EQ(ReadFile(file.FullPath()), std::string("0123\0\0", 6));
    file.Extend(2);
    EXPECT_EQ(file.Size(), 8u);
    EXPECT_EQ(file.Tell(), 8u);
    EXPECT_EQ(ReadFile(file.FullPath()).size(), 8u);
    file.Close();
    EXPECT_THROW(file.Resize(1), FileException);
}

TEST(CFile, LargeFilesNeedTheWidePositions)
{
    ScratchDirectory scratch;
    const std::string path = scratch.File("large.bin");
    // 5 GiB is 5368709120 and lies above 4294967296, the first value a 32-bit position cannot
    // hold. The block around the wide file ends its hold before the narrow open, which would
    // otherwise meet a lock instead of EOVERFLOW.
    const std::uint64_t fiveGiB = 5ull << 30;
    {
        File64 file(path);
        file.Open(File64::MODE_CREATE);
        // The seek goes far past the end of an empty file, so a single byte written there makes
        // the size 5 GiB + 1 without 5 GiB of writes.
        file.Seek(fiveGiB, File64::FROM_BEGIN, File64::FORWARD);
        EXPECT_EQ(file.Write("z", 1, 1), 1u);
        EXPECT_EQ(file.Size(), fiveGiB + 1);
        file.Seek(1, File64::FROM_END, File64::BACKWARD);
        char byte = 0;
        EXPECT_EQ(file.Read(&byte, 1, 1, true), 1u);
        EXPECT_EQ(byte, 'z');
    }
    // The narrow instance does not open what it cannot address.
    File32 narrow(path);
    try {
        narrow.Open(File32::MODE_READ);
        FAIL();
    } catch (const FileCannotOpenException& e) {
        EXPECT_NE(Utf8Text(e).find(SystemText(EOVERFLOW)), std::string::npos);
    }
}

TEST(CFile, DeleteRemovesTheFileWhenThereIsOne)
{
    ScratchDirectory scratch;
    File32 missing(scratch.File("never.bin"));
    // Deleting a name that does not exist is no error and must not throw.
    missing.Delete();
    File32 file(scratch.Create("doomed.bin", "x"));
    file.Open(File32::MODE_READ);
    // Delete works on an open file too and leaves the object closed.
    file.Delete();
    EXPECT_FALSE(file.IsOpen());
    EXPECT_FALSE(VorskFile::Testing::Exists(file.FullPath()));

    // A file in a folder the caller may not change cannot be deleted.
    const std::string locked = scratch.Create("locked.bin", "x");
    // Removing a name needs write permission on its folder, whatever the mode of the file, so 0555
    // is enough to refuse the unprivileged caller.
    ASSERT_EQ(::chmod(scratch.Path().c_str(), 0555), 0);
    EXPECT_TRUE(VorskFile::Testing::RunUnprivileged([&] {
        File32 doomed(locked);
        try {
            doomed.Delete();
        } catch (const FileCannotDeleteException& e) {
            return e.GetMessageInfo()->GetMessageId() == 5;
        }
        return false;
    }));
}

TEST(CFile, OpenFlagsFollowTheHints)
{
    ScratchDirectory scratch;
    // With false as the third argument the file is opened with O_DSYNC, so a write returns after
    // its data has reached the storage. With true, as below, the flag must be absent.
    InspectedFile throughFile(scratch.File("through.bin"), File32::NORMAL, false);
    throughFile.Open(File32::MODE_CREATE);
    EXPECT_NE(throughFile.Flags() & O_DSYNC, 0);
    InspectedFile bufferedFile(scratch.File("buffered.bin"), File32::SEQUENTIAL, true, true);
    bufferedFile.Open(File32::MODE_CREATE);
    EXPECT_EQ(bufferedFile.Flags() & O_DSYNC, 0);

    // Delete-on-close: the name is gone at once, the data stays readable.
    File32 temporary(scratch.File("temporary.bin"), File32::DELETE_ON_CLOSE);
    temporary.Open(File32::MODE_CREATE);
    EXPECT_FALSE(VorskFile::Testing::Exists(temporary.FullPath()));
    temporary.Write("kept", 1, 4);
    temporary.Seek(0, File32::FROM_BEGIN, File32::FORWARD);
    char bytes[4];
    temporary.Read(bytes, 1, 4, true);
    EXPECT_EQ(std::string(bytes, 4), "kept");

    // A new-only open refuses an existing name.
    File32 fresh(scratch.File("through.bin"));
    try {
        // The first file still holds this name open, yet the expected error is EEXIST: the
        // existing name is refused before a lock could matter.
        fresh.Open(File32::MODE_CREATE_NEW);
        FAIL();
    } catch (const FileCannotOpenException& e) {
        EXPECT_NE(Utf8Text(e).find(SystemText(EEXIST)), std::string::npos);
    }
    // A directory is no file.
    File32 folder(scratch.Path());
    // The system itself lets a directory be opened for reading, so the refusal has to come from
    // the class.
    EXPECT_THROW(folder.Open(File32::MODE_READ), FileCannotOpenException);
}

// Attributes are looked up by name, without opening the file. 0x80 is reported for the plain file,
// 0x1 in its place once the write bits are gone, and 0x2 for a name that starts with a dot.
TEST(CFile, AttributesOfTheNamedFile)
{
    ScratchDirectory scratch;
    File32 file(scratch.Create("plain.bin", "x"));
    EXPECT_EQ(file.GetAttributes(), 0x80u);
    ASSERT_EQ(::chmod(file.FullPath().c_str(), 0444), 0);
    EXPECT_EQ(file.GetAttributes(), 0x1u);
    File32 hidden(scratch.Create(".hidden", "x"));
    EXPECT_EQ(hidden.GetAttributes(), 0x2u);
    File32 missing(scratch.File("missing"));
    try {
        missing.GetAttributes();
        FAIL();
    } catch (const FileException& e) {
        EXPECT_EQ(e.GetMessageInfo()->GetMessageId(), 17);
    }
}

TEST(CFile, StreamsAreTheContentAndTheNamedStreams)
{
    ScratchDirectory scratch;
    const std::string path = scratch.Create("doc.bin", "body");
    // The hex escape ends before the S because S is no hex digit, so the name starts with the
    // single character 5.
    const std::string summary = "\x05SummaryInformation";
    // A named stream is kept as an extended attribute: the prefix "user.DosStream." followed by
    // the stream name and type. Reported back, the prefix becomes a single colon.
    const std::string attribute = "user.DosStream." + summary + ":$DATA";
    // Not every file system takes user attributes. When this one does not, the checks of the named
    // stream are left out and the content is the sole stream.
    const bool named = ::setxattr(path.c_str(), attribute.c_str(), "props", 5, 0) == 0;
    ::setxattr(path.c_str(), "user.other", "no", 2, 0);

    File32 file(path);
    file.Open(File32::MODE_READ);
    std::u16string name = u"stale";
    MemoryBuffer content;
    // The content comes first and has no name, so the stale text in the variable must be cleared.
    EXPECT_EQ(file.GetFirstStream(File32::STREAM_ANY, name, content), File32::STREAM_DATA);
    EXPECT_TRUE(name.empty());
    std::string text;
    // The size is an upper limit: Copy hands over the 4 bytes there are.
    content.Copy(text, 0xFFFFFFFFu);
    EXPECT_EQ(text, "body");

    MemoryBuffer stream;
    if (named) {
        EXPECT_EQ(file.GetNextStream(File32::STREAM_ALTERNATE_DATA, name, stream), File32::STREAM_ALTERNATE_DATA);
        EXPECT_EQ(name, Platform::WidenUtf8(":" + summary + ":$DATA"));
        text.clear();
        stream.Copy(text, 0xFFFFFFFFu);
        EXPECT_EQ(text, "props");
    }
    // The end of the list. The attribute "user.other" lacks the stream prefix and must not be
    // reported.
    EXPECT_EQ(file.GetNextStream(File32::STREAM_ANY, name, stream), File32::STREAM_NONE);
    // Starting over finds the named stream again, skipping the content.
    if (named) {
        EXPECT_EQ(file.GetFirstStream(File32::STREAM_ALTERNATE_DATA, name, stream), File32::STREAM_ALTERNATE_DATA);
    }
    file.Close();
    EXPECT_THROW(file.GetFirstStream(File32::STREAM_ANY, name, stream), FileException);
}

TEST(CFile, LockingFileCarriesARecursiveLock)
{
    ScratchDirectory scratch;
    LockingCFileT<std::uint64_t> file(scratch.File("locked.bin"));
    // Tries the lock from a second thread, because the owner's own attempt would succeed on a
    // recursive lock and prove nothing. The thread is joined at once, so the result may be written
    // through a reference.
    const auto otherThreadGets = [&] {
        bool taken = false;
        std::thread([&] {
            taken = file.GetCriticalSection().TryEnter();
            if (taken)
                file.GetCriticalSection().Leave();
        }).join();
        return taken;
    };
    // The lock can be taken before the file is open. Two entries need two leaves: after the first
    // the count is 1 and the other thread is still refused, after the second it gets in.
    file.Enter();
    file.Enter();
    file.Open(LockingCFileT<std::uint64_t>::MODE_CREATE);
    file.Write("ab", 1, 2);
    file.Leave();
    EXPECT_FALSE(otherThreadGets());
    file.Leave();
    EXPECT_TRUE(otherThreadGets());
    EXPECT_EQ(file.Size(), 2u);
}

} // namespace
