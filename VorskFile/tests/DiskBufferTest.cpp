/*
 * Checks a DiskBuffer, a stream buffer that keeps its data in memory until a limit is reached and
 * then moves to a temporary file without a name. The tests write patterned bytes, read them back
 * from the start, and ask the kernel which temporary files the process holds open, since a
 * nameless file cannot be found by listing its folder. Those lists cover the whole process, so
 * exact counts depend on the buffers of earlier steps being destroyed or cleared. The last test
 * runs random operations on a buffer and on a plain string and compares the two after each step.
 */
#include <VorskFile/VorskDiskBuffer.h>
#include <VorskFile/VorskFileExceptions.h>

#include "FileTestSupport.h"
#include "VorskOpenFiles.h"
#include "VorskTestSupport.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace {

using namespace VorskFile;
using VorskFile::Testing::ScratchDirectory;
using Vorsk::BinaryStreamBuf;

// Makes bytes in which misplaced data shows. The factor 31 alone would repeat every 256 bytes; i /
// 257 shifts later stretches, so with seed 0 byte 1 is 31 but byte 257 is 32. Different seeds give
// different data to different buffers.
std::string DiskBytes(std::size_t size, int seed = 0)
{
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<char>(i * 31 + seed + i / 257);
    return bytes;
}

// Reads everything whatever the read position was, and leaves that position at the end. The length
// is larger than any data written here, so Copy ends where the data ends.
std::string ReadFromStart(BinaryStreamBuf& buffer)
{
    buffer.SeekG(0);
    std::string content;
    buffer.Copy(content, 0xFFFFFFFFu);
    return content;
}

// The temporary files this process holds open, as the kernel names them:
// "<path> (deleted)" once their names are gone.
std::vector<std::string> OpenTemporaryFiles()
{
    return Vorsk::Testing::OpenSpillFiles();
}

// "." and ".." are listed even in an empty directory, so they are left out and 0 means that the
// folder has no entries.
std::size_t EntriesIn(const std::string& path)
{
    std::size_t count = 0;
    DIR* directory = ::opendir(path.c_str());
    while (const dirent* entry = ::readdir(directory))
        count += std::string(entry->d_name) != "." && std::string(entry->d_name) != "..";
    ::closedir(directory);
    return count;
}

// The names of the entries of `path`.
std::set<std::string> NamesIn(const std::string& path)
{
    std::set<std::string> names;
    DIR* directory = ::opendir(path.c_str());
    while (const dirent* entry = ::readdir(directory))
        if (std::string(entry->d_name) != "." && std::string(entry->d_name) != "..")
            names.insert(entry->d_name);
    ::closedir(directory);
    return names;
}

// One byte below the limit of 1000 is the largest amount that must not touch the disk; the next
// test writes the one byte more.
TEST(DiskBuffer, SmallDataStaysInMemory)
{
    ScratchDirectory scratch;
    DiskBuffer buffer(scratch.Path(), 64, 1000);
    EXPECT_TRUE(buffer.EndOfFile());
    EXPECT_EQ(buffer.MemoryBufferSize(), 1000u);
    EXPECT_EQ(buffer.Path(), scratch.Path());
    const std::string bytes = DiskBytes(999);
    buffer.Write(bytes.data(), 999);
    EXPECT_FALSE(buffer.IsSpilled());
    EXPECT_TRUE(OpenTemporaryFiles().empty());
    EXPECT_EQ(ReadFromStart(buffer), bytes);
}

// The limit itself already counts as reached: 1000 bytes with a limit of 1000 spill.
TEST(DiskBuffer, ReachingTheLimitSpillsToAFileWithoutAName)
{
    ScratchDirectory scratch;
    DiskBuffer buffer(scratch.Path(), 64, 1000);
    const std::string bytes = DiskBytes(1000);
    buffer.Write(bytes.data(), 1000);
    EXPECT_TRUE(buffer.IsSpilled());
    EXPECT_EQ(buffer.TellP(), 1000u);
    // The file is open in the folder and has no name there.
    const std::vector<std::string> files = OpenTemporaryFiles();
    ASSERT_EQ(files.size(), 1u);
    // Both lists must agree: the one open temporary file is a nameless one in this very folder.
    // The folder then shows no entries although the file exists.
    EXPECT_EQ(Vorsk::Testing::OpenNamelessFilesIn(scratch.Path()), files);
    EXPECT_EQ(EntriesIn(scratch.Path()), 0u);
    EXPECT_EQ(ReadFromStart(buffer), bytes);
}

TEST(DiskBuffer, OneLargeWriteReadsBackInOrder)
{
    ScratchDirectory scratch;
    // With 1000 a single write crosses the limit on its way to 2500 bytes, so data from before and
    // after the crossing must join up. With 0 nothing is kept back in memory first.
    for (const std::uint32_t limit : {1000u, 0u}) {
        DiskBuffer buffer(scratch.Path(), 128, limit);
        const std::string bytes = DiskBytes(2500, static_cast<int>(limit));
        buffer.Write(bytes.data(), 2500);
        EXPECT_TRUE(buffer.IsSpilled()) << limit;
        EXPECT_EQ(buffer.Size(), 2500u);
        EXPECT_EQ(ReadFromStart(buffer), bytes) << limit;
        EXPECT_TRUE(buffer.EndOfFile());
    }
}

TEST(DiskBuffer, ClearDropsTheFileAndTheNextSpillTakesANewOne)
{
    ScratchDirectory scratch;
    // A limit of 0 makes a single byte spill, so each buffer has its own file after one write.
    DiskBuffer first(scratch.Path(), 64, 0);
    DiskBuffer second(scratch.Path(), 64, 0);
    first.Write("a", 1);
    second.Write("b", 1);
    std::vector<std::string> files = OpenTemporaryFiles();
    ASSERT_EQ(files.size(), 2u);
    EXPECT_NE(files[0], files[1]);

    // Clearing closes only this buffer's file, so the count falls from 2 to 1. The write after it
    // has to open a new file, and "c" must come back without the old "a".
    first.Clear();
    EXPECT_EQ(first.Size(), 0u);
    EXPECT_FALSE(first.IsSpilled());
    EXPECT_EQ(OpenTemporaryFiles().size(), 1u);
    first.Write("c", 1);
    EXPECT_EQ(OpenTemporaryFiles().size(), 2u);
    EXPECT_EQ(EntriesIn(scratch.Path()), 0u);
    EXPECT_EQ(ReadFromStart(first), "c");
}

// A flush changes nothing that a read sees: the window stays, the file
// keeps what was written, and writing and reading go on from where they
// were.
TEST(DiskBuffer, AFlushKeepsTheDataAndThePositions)
{
    ScratchDirectory scratch;
    // 2000 bytes spill with the limit of 1000 and stay in memory with 100000. A flush must not
    // force the second buffer onto the disk.
    for (const std::uint32_t limit : {1000u, 100000u}) {
        DiskBuffer buffer(scratch.Path(), 128, limit);
        const std::string bytes = DiskBytes(2500, static_cast<int>(limit));
        buffer.Write(bytes.data(), 2000);
        buffer.SeekG(700);
        buffer.Flush();
        EXPECT_EQ(buffer.IsSpilled(), limit < 2000) << limit;
        EXPECT_EQ(buffer.TellP(), 2000u);
        EXPECT_EQ(buffer.TellG(), 700u);
        // The write goes on at 2000 while the read position stays at 700, so the copy below
        // returns the 1800 bytes from 700 to 2500, across the point of the flush.
        buffer.Write(bytes.data() + 2000, 500);
        std::string rest;
        buffer.Copy(rest, 0xFFFFFFFFu);
        EXPECT_EQ(rest, bytes.substr(700)) << limit;
        buffer.Flush();
        EXPECT_EQ(ReadFromStart(buffer), bytes) << limit;
    }
}

TEST(DiskBuffer, SeeksStayWithinTheData)
{
    // Ten bytes stay below the limit of 100, so this test needs no file and no folder.
    DiskBuffer buffer("", 64, 100);
    buffer.Write("0123456789", 10);
    buffer.SeekP(4);
    // Position 10, the end, is the last one allowed; 11 and one step forward from the end are both
    // refused. A refused seek leaves the position where it was, here at 4.
    EXPECT_THROW(buffer.SeekP(11), SeekOutOfRangeException);
    EXPECT_THROW(buffer.SeekP(1, BinaryStreamBuf::END, BinaryStreamBuf::FORWARD), SeekOutOfRangeException);
    EXPECT_EQ(buffer.TellP(), 4u);
    EXPECT_THROW(buffer.SeekG(5, BinaryStreamBuf::CURRENT, BinaryStreamBuf::BACKWARD), SeekOutOfRangeException);
    EXPECT_EQ(buffer.TellG(), 0u);
    // Two back from the end of ten bytes is 8, beyond the point where the data is cut next.
    EXPECT_EQ(buffer.SeekG(2, BinaryStreamBuf::END, BinaryStreamBuf::BACKWARD), 8u);
    // Cuts the data at the write position, 4. The read position 8 would then lie outside the data,
    // so it is drawn back to the new end.
    buffer.ClearEnd();
    EXPECT_EQ(buffer.Size(), 4u);
    EXPECT_EQ(buffer.TellG(), 4u);
    EXPECT_EQ(ReadFromStart(buffer), "0123");
}

TEST(DiskBuffer, WithoutADirectoryTheFileGoesToThePrivateTemporaryDirectory)
{
    ScratchDirectory scratch;
    // Set before the buffer is made, so that the scratch directory is in force whenever the
    // temporary directory is looked up.
    ASSERT_EQ(::setenv("TMPDIR", scratch.Path().c_str(), 1), 0);
    DiskBuffer buffer("", 64, 10);
    buffer.Write("more than ten bytes", 19);
    // The folder name carries the effective user id, so each account gets a folder of its own, and
    // its mode 0700 keeps other accounts out.
    const std::string folder = scratch.File("kyto-tmp-" + std::to_string(::geteuid()));
    const std::vector<std::string> files = OpenTemporaryFiles();
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(Vorsk::Testing::OpenNamelessFilesIn(folder), files);
    struct stat status;
    ASSERT_EQ(::stat(folder.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0700u);
    EXPECT_EQ(ReadFromStart(buffer), "more than ten bytes");
    ::unsetenv("TMPDIR");
}

TEST(DiskBuffer, AFileThatCannotBeCreatedFailsTheWrite)
{
    ScratchDirectory scratch;
    // The folder is never created. Three bytes stay below the limit of 4 and need no file; the
    // next five make 8, so the failure appears in the write that spills and not in the
    // constructor.
    DiskBuffer buffer(scratch.File("missing-folder"), 64, 4);
    buffer.Write("abc", 3);
    try {
        buffer.Write("defgh", 5);
        FAIL() << "spilled into a missing folder";
    } catch (const FileCannotOpenException& e) {
        EXPECT_EQ(e.GetMessageInfo()->GetMessageId(), 2);
    }
    // A spill that failed must not leave the buffer marked as spilled.
    EXPECT_FALSE(buffer.IsSpilled());

    // A private temporary directory that belongs to someone else is refused.
    ASSERT_EQ(::chmod(scratch.Path().c_str(), 0777), 0);
    // The folder has the name that user 65534 would use but belongs to the account running the
    // test. The chmod is needed because the umask cuts the mode given to mkdir. With 0777 that
    // user could write there, so the refusal has to come from the buffer's own check of the
    // folder.
    const std::string foreign = scratch.File("kyto-tmp-65534");
    ASSERT_EQ(::mkdir(foreign.c_str(), 0777), 0);
    ASSERT_EQ(::chmod(foreign.c_str(), 0777), 0);
    EXPECT_TRUE(VorskFile::Testing::RunUnprivileged([&] {
        // The result of this function is what the test expects to be true. Without the change to
        // user 65534 the folder would not be a foreign one, so the check is passed over.
        if (::geteuid() != 65534)
            return true; // not run as root: nobody else to be
        ::setenv("TMPDIR", scratch.Path().c_str(), 1);
        DiskBuffer refused("", 64, 0);
        try {
            refused.Write("x", 1);
        } catch (const FileAccessDeniedException&) {
            return true;
        }
        return false;
    }));
}

// Names planted in the folder beforehand, as an account that may write there
// would plant them: links to a file of the test's (every name the former
// "VorskDiskBuffer-<pid>-<n>.tmp" rule would give, and names of the
// fallback's template), a folder and a pipe. Spills never go through them,
// never fail for them, and leave the folder as it was.
TEST(DiskBuffer, NoNamePlantedInTheFolderCatchesOrStopsASpill)
{
    ScratchDirectory scratch;
    ScratchDirectory elsewhere;
    const std::string target = elsewhere.File("target");
    // The links lead to this file, so a spill that followed one would change its text.
    Vorsk::Testing::WriteFile(target, "untouched");
    const std::string pid = std::to_string(::getpid());
    for (int n = 1; n <= 2000; ++n) {
        const std::string name = "VorskDiskBuffer-" + pid + "-" + std::to_string(n) + ".tmp";
        ASSERT_EQ(::symlink(target.c_str(), scratch.File(name).c_str()), 0);
    }
    ASSERT_EQ(::symlink(target.c_str(), scratch.File("VorskDiskBuffer-XXXXXX.tmp").c_str()), 0);
    ASSERT_EQ(::mkdir(scratch.File("VorskDiskBuffer-" + pid + "-2001.tmp").c_str(), 0700), 0);
    ASSERT_EQ(::mkfifo(scratch.File("VorskDiskBuffer-" + pid + "-2002.tmp").c_str(), 0600), 0);
    // Taken after all planting is done, as the state that must still hold while the buffers are
    // open and after they are gone.
    const std::set<std::string> planted = NamesIn(scratch.Path());

    std::vector<std::unique_ptr<DiskBuffer>> buffers;
    // All fifty buffers stay alive together, each with its own seed, so two spills that shared a
    // file would read back wrong bytes.
    for (int i = 0; i < 50; ++i) {
        buffers.push_back(std::make_unique<DiskBuffer>(scratch.Path(), 64, 0));
        const std::string bytes = DiskBytes(3000, i);
        buffers.back()->Write(bytes.data(), 3000);
        ASSERT_TRUE(buffers.back()->IsSpilled());
        EXPECT_EQ(ReadFromStart(*buffers.back()), bytes);
    }
    EXPECT_EQ(Vorsk::Testing::OpenNamelessFilesIn(scratch.Path()).size(), 50u);
    EXPECT_EQ(Vorsk::Testing::ReadFile(target), "untouched");
    EXPECT_EQ(NamesIn(scratch.Path()), planted);
    // Destroying the buffers closes their files, and a nameless file vanishes with its last open
    // descriptor, so nothing is left to delete by name.
    buffers.clear();
    EXPECT_TRUE(Vorsk::Testing::OpenNamelessFilesIn(scratch.Path()).empty());
    EXPECT_EQ(NamesIn(scratch.Path()), planted);
}

// The string model holds what the buffer should contain, and two numbers hold its positions. Of
// ten actions four write, three read, one moves the read position and one the write position; the
// tenth cuts the end, but only one time in eight, so the data can grow past the limits. The fixed
// seed repeats the same steps in each run.
TEST(DiskBuffer, RandomOperationsMatchAPlainString)
{
    ScratchDirectory scratch;
    std::mt19937 random(12345);
    for (const std::uint32_t limit : {0u, 1u, 100u, 4096u}) {
        DiskBuffer buffer(scratch.Path(), 16, limit);
        std::string model;
        std::uint32_t readPosition = 0;
        std::uint32_t writePosition = 0;
        for (int step = 0; step < 3000; ++step) {
            const unsigned action = random() % 10;
            if (action < 4) {
                const std::string bytes = DiskBytes(random() % 700, step);
                buffer.Write(bytes.data(), static_cast<std::uint32_t>(bytes.size()));
                // A write may overwrite, extend or do both. With 10 bytes and the position at 8,
                // five bytes enlarge the model to 13 and then replace 8 to 12.
                if (writePosition + bytes.size() > model.size())
                    model.resize(writePosition + bytes.size());
                model.replace(writePosition, bytes.size(), bytes);
                writePosition += static_cast<std::uint32_t>(bytes.size());
            } else if (action < 7) {
                std::string bytes(random() % 900, '\0');
                const std::uint32_t got = buffer.Get(bytes.data(), static_cast<std::uint32_t>(bytes.size()));
                // substr shortens at the end as Get must: with 10 bytes and the position at 8, a
                // request for 5 yields 2. It throws for a position past the end, so readPosition
                // must never exceed the model's size.
                const std::string expected = model.substr(readPosition, bytes.size());
                ASSERT_EQ(got, expected.size()) << limit << " step " << step;
                ASSERT_EQ(bytes.substr(0, got), expected) << limit << " step " << step;
                readPosition += got;
            } else if (action < 8) {
                // The + 1 makes the end itself a possible target and avoids a division by zero
                // while the model is empty.
                readPosition = static_cast<std::uint32_t>(random() % (model.size() + 1));
                buffer.SeekG(readPosition);
            } else if (action < 9) {
                writePosition = static_cast<std::uint32_t>(random() % (model.size() + 1));
                buffer.SeekP(writePosition);
            } else if (random() % 8 == 0) {
                buffer.ClearEnd();
                model.resize(writePosition);
                // Mirrors ClearEnd, which draws a read position behind the cut back to the new
                // end.
                readPosition = std::min<std::uint32_t>(readPosition, writePosition);
            }
            ASSERT_EQ(buffer.Size(), model.size()) << limit << " step " << step;
            ASSERT_EQ(buffer.TellG(), readPosition);
            ASSERT_EQ(buffer.TellP(), writePosition);
        }
        EXPECT_EQ(ReadFromStart(buffer), model) << limit;
    }
}

} // namespace
