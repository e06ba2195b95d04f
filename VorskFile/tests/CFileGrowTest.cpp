/*
 * Checks a file that sets disk space aside ahead of its writes while reporting a logical size of
 * its own. Size is what has been written or sought to, Allocated is what has been set aside, and
 * the tests hold both against what the system reports for the path. Writes and seeks past the end
 * raise the allocation; Flush and Close cut it back to the logical size. Reads and seeks are
 * limited by the logical size, not by the reserved space behind it.
 */
#include <VorskFile/VorskCFileGrow.h>
#include <VorskFile/VorskFileExceptions.h>
#include <VorskFile/VorskLockingCFileGrow.h>

#include "FileTestSupport.h"
#include "VorskTestSupport.h"

#include <sys/stat.h>

#include <stdexcept>
#include <string>

namespace {

using namespace VorskFile;
using VorskFile::Testing::ReadFile;
using VorskFile::Testing::ScratchDirectory;
using Vorsk::Testing::RunOnSmallVolume;
using Vorsk::Testing::VolumeResult;
using Grow32 = CFileGrowT<unsigned int>;
using Grow64 = CFileGrowT<std::uint64_t>;

// The two can differ: space may be reserved in blocks without lengthening the file, and a file
// with holes is longer than its blocks.
struct DiskSize {
    std::uint64_t length;
    std::uint64_t blocks; // bytes of disk blocks
};

// A path that cannot be examined yields zeros, the same as an empty file.
DiskSize OnDisk(const std::string& path)
{
    struct stat status;
    if (::stat(path.c_str(), &status) != 0)
        return {0, 0};
    // The system counts these blocks in units of 512 bytes, whatever the file system's own block
    // size.
    return {static_cast<std::uint64_t>(status.st_size), static_cast<std::uint64_t>(status.st_blocks) * 512};
}

TEST(CFileGrow, WritingReservesWholeIncrementsAndCloseGivesThemBack)
{
    ScratchDirectory scratch;
    const std::string path = scratch.File("grow.bin");
    Grow32 file(path, 65536);
    file.Open(CFileBase::MODE_CREATE);
    file.Write(std::string(100, 'a').data(), 1, 100);
    EXPECT_EQ(file.Size(), 100u);
    EXPECT_EQ(file.Allocated(), 65536u);
    // The increment is set aside on disk; the file's length stays logical.
    const DiskSize open = OnDisk(path);
    // Either figure may show the reservation, depending on whether it lengthened the file, so the
    // larger one is tested.
    EXPECT_GE(std::max(open.length, open.blocks), 65536u);
    EXPECT_LE(open.length, 65536u);

    // Crossing the allocated end grows by whole increments past the need.
    file.Write(std::string(65536, 'b').data(), 65536, 1);
    // The need is 100 + 65536 = 65636, just past the first increment, so a second one is added: 2
    // * 65536 = 131072.
    EXPECT_EQ(file.Size(), 65636u);
    EXPECT_EQ(file.Allocated(), 131072u);

    file.Close();
    EXPECT_EQ(OnDisk(path).length, 65636u);
    EXPECT_EQ(file.Allocated(), 65636u);
    // Byte 100 is the seam between the two writes; checking it shows that the second continued
    // where the first ended.
    EXPECT_EQ(ReadFile(path).substr(0, 101), std::string(100, 'a') + "b");
}

TEST(CFileGrow, ASmallFileSetsAsideAboutWhatItHoldsUpToTheIncrement)
{
    ScratchDirectory scratch;
    const std::string path = scratch.File("steps.bin");
    const std::uint32_t increment = 6164480;
    // Held in 64 bits so that it can be compared with the disk figures and passed to std::max
    // beside the size.
    const std::uint64_t least = Grow32::MIN_GROWTH_STEP;
    Grow32 file(path, increment);
    file.Open(CFileBase::MODE_CREATE);
    // A journal's header: the smallest step, not the increment.
    file.Write("0123456789ab", 1, 12);
    EXPECT_EQ(file.Allocated(), least);
    EXPECT_LE(OnDisk(path).blocks, least);
    // Written in 64 KiB blocks to past three increments: the space set
    // aside doubles while it is below the increment, then grows by whole
    // increments.
    const std::string block(65536, 'x');
    std::uint32_t grown = 0;
    // Remembers the last allocation, so growth is judged against the value it started from.
    std::uint32_t allocated = file.Allocated();
    while (file.Size() < 3 * increment) {
        file.Write(block.data(), 1, static_cast<std::uint32_t>(block.size()));
        const std::uint64_t size = file.Size();
        ASSERT_GE(file.Allocated(), size);
        if (file.Allocated() != allocated) {
            ++grown;
            // The old allocation decides which rule applies: the doubling that passes the
            // increment is still an exact doubling, and multiples of the increment come after it.
            if (allocated < increment) {
                EXPECT_EQ(file.Allocated(), 2 * allocated) << size;
            } else {
                EXPECT_EQ(file.Allocated() % increment, 0u) << size;
            }
            allocated = file.Allocated();
        }
        // Limits the unused space throughout, whichever growth rule is in force.
        EXPECT_LE(file.Allocated() - size, std::max<std::uint64_t>(least, size) + 2ull * increment) << size;
        if (size < increment / 2) {
            EXPECT_LE(file.Allocated(), 2 * std::max<std::uint64_t>(least, size)) << size;
        }
        const DiskSize open = OnDisk(path);
        EXPECT_LE(open.length, file.Allocated());
        // The 64 KiB of slack leaves room for blocks the file system may count beyond those
        // requested.
        EXPECT_LE(open.blocks, std::uint64_t(file.Allocated()) + 65536) << size;
    }
    // Growth has to stay rare although the loop writes several hundred blocks.
    EXPECT_LE(grown, 10u);
    // Taken before Close, so the length on disk is compared with the size the open file reported.
    const std::uint64_t size = file.Size();
    file.Close();
    EXPECT_EQ(OnDisk(path).length, size);
}

TEST(CFileGrow, FlushCutsBackToTheLogicalSize)
{
    ScratchDirectory scratch;
    const std::string path = scratch.File("flush.bin");
    Grow64 file(path, 4096);
    file.Open(CFileBase::MODE_CREATE);
    file.Write("12345", 1, 5);
    file.Flush();
    EXPECT_EQ(file.Allocated(), 5u);
    EXPECT_EQ(OnDisk(path).length, 5u);
    EXPECT_TRUE(file.IsOpen());
    // One increment past the allocated end (5 + 4096), then up to a
    // multiple of the increment.
    file.Write("678", 1, 3);
    // 5 + 4096 = 4101 rounds up to 8192, although the 8 bytes written would fit in one increment.
    EXPECT_EQ(file.Allocated(), 8192u);
}

TEST(CFileGrow, ReadsStopAtTheLogicalEnd)
{
    ScratchDirectory scratch;
    Grow32 file(scratch.File("read.bin"), 65536);
    file.Open(CFileBase::MODE_CREATE);
    file.Write("abcdef", 1, 6);
    file.Seek(2, CFileBase::FROM_BEGIN, CFileBase::FORWARD);
    char buffer[16] = {};
    // Sixteen bytes are asked for, but four remain before the logical end; the reserved space
    // behind it is not readable.
    EXPECT_EQ(file.Read(buffer, 1, 16, false), 4u);
    EXPECT_EQ(std::string(buffer, 4), "cdef");
    EXPECT_EQ(file.Read(buffer, 1, 16, false), 0u);
    file.Seek(0, CFileBase::FROM_BEGIN, CFileBase::FORWARD);
    // With the last argument true a short read is an error: six bytes cannot satisfy seven.
    EXPECT_THROW(file.Read(buffer, 1, 7, true), FileException);
    file.Seek(0, CFileBase::FROM_BEGIN, CFileBase::FORWARD);
    // The result counts bytes, not items: three items of two bytes give 6.
    EXPECT_EQ(file.Read(buffer, 2, 3, true), 6u);
}

TEST(CFileGrow, SeekRules)
{
    ScratchDirectory scratch;
    Grow64 file(scratch.File("seek.bin"), 1000);
    file.Open(CFileBase::MODE_CREATE);
    file.Write("0123456789", 1, 10);

    // Refused before anything changes.
    EXPECT_THROW(file.Seek(0, CFileBase::FROM_BEGIN, CFileBase::BACKWARD), SeekOutOfRangeException);
    // One past the logical end is refused, even though space is already set aside there.
    EXPECT_THROW(file.Seek(1, CFileBase::FROM_CURRENT, CFileBase::FORWARD), SeekOutOfRangeException);
    EXPECT_THROW(file.Seek(11, CFileBase::FROM_CURRENT, CFileBase::BACKWARD), SeekOutOfRangeException);
    EXPECT_THROW(file.Seek(11, CFileBase::FROM_END, CFileBase::BACKWARD), SeekOutOfRangeException);
    // The sum would wrap around: 10 + (2^64 - 6) leaves 4, which looks like a valid position, so
    // the overflow itself has to be caught.
    EXPECT_THROW(file.Seek(~0ull - 5, CFileBase::FROM_END, CFileBase::FORWARD), SeekOutOfRangeException);
    // Position and size must be as they were before the five refused seeks.
    EXPECT_EQ(file.Tell(), 10u);
    EXPECT_EQ(file.Size(), 10u);

    file.Seek(4, CFileBase::FROM_CURRENT, CFileBase::BACKWARD);
    EXPECT_EQ(file.Tell(), 6u);
    file.Seek(4, CFileBase::FROM_CURRENT, CFileBase::FORWARD); // up to the logical end
    EXPECT_EQ(file.Tell(), 10u);
    // Any direction other than forward is backward: from the start, refused.
    EXPECT_THROW(file.Seek(7, CFileBase::FROM_BEGIN, 99), SeekOutOfRangeException);
    EXPECT_EQ(file.Tell(), 10u);
}

TEST(CFileGrow, SeekFromTheEndLengthensTheLogicalFile)
{
    ScratchDirectory scratch;
    const std::string path = scratch.File("extend.bin");
    Grow32 file(path, 1000);
    file.Open(CFileBase::MODE_CREATE);
    file.Write("xy", 1, 2);
    // The target is 2 + 2500 = 2502, and the allocation goes up to the next multiple of 1000.
    // Unlike a seek from the current position, this one may pass the end.
    file.Seek(2500, CFileBase::FROM_END, CFileBase::FORWARD);
    EXPECT_EQ(file.Tell(), 2502u);
    EXPECT_EQ(file.Size(), 2502u);
    EXPECT_EQ(file.Allocated(), 3000u);
    file.Seek(0, 7, CFileBase::FORWARD); // not a move method: aims at 0
    EXPECT_EQ(file.Tell(), 0u);
    // Closing removes the 498 spare bytes but keeps the length gained by the seek, though nothing
    // was written there.
    file.Close();
    EXPECT_EQ(OnDisk(path).length, 2502u);
}

TEST(CFileGrow, ReadOnlyFileCannotGrow)
{
    ScratchDirectory scratch;
    const std::string path = scratch.Create("ro.bin", "abc");
    Grow32 file(path, 1000);
    file.Open(CFileBase::MODE_READ);
    // Opening reserves nothing: the allocation equals the existing length until the file has to
    // grow.
    EXPECT_EQ(file.Allocated(), 3u);
    // Caught by hand to compare the message's id, which EXPECT_THROW cannot do.
    try {
        file.Seek(10, CFileBase::FROM_END, CFileBase::FORWARD);
        FAIL();
    } catch (const FileException& e) {
        EXPECT_EQ(e.GetMessageInfo()->GetMessageId(), 13);
    }
    // The failed growth must not leave the logical size raised.
    EXPECT_EQ(file.Size(), 3u);
    file.Close();
    EXPECT_EQ(ReadFile(path), "abc");
}

TEST(CFileGrow, ResizeAndExtendSetTheAllocatedSize)
{
    ScratchDirectory scratch;
    const std::string path = scratch.File("resize.bin");
    Grow32 file(path, 1000);
    file.Open(CFileBase::MODE_CREATE);
    file.Write("abc", 1, 3);
    EXPECT_EQ(file.Allocated(), 1000u);
    // Compared with the logical size, which is already 3, so the larger allocation stays.
    file.Resize(3); // the same size: nothing
    EXPECT_EQ(file.Allocated(), 1000u);
    // An explicit size is taken exactly, without rounding to the increment, and it lowers the
    // allocation from 1000 to 50.
    file.Resize(50);
    EXPECT_EQ(file.Allocated(), 50u);
    // Adds to the logical size: 50 + 10 = 60.
    file.Extend(10);
    EXPECT_EQ(file.Size(), 60u);
    EXPECT_EQ(file.Allocated(), 60u);
    file.Close();
    EXPECT_EQ(OnDisk(path).length, 60u);
}

TEST(CFileGrow, ZeroIncrementIsRefused)
{
    ScratchDirectory scratch;
    // The constructor itself throws, before any file is opened.
    EXPECT_THROW(Grow32(scratch.File("zero.bin"), 0), std::invalid_argument);
}

TEST(CFileGrow, DeleteRemovesTheFile)
{
    ScratchDirectory scratch;
    const std::string path = scratch.File("gone.bin");
    LockingCFileGrowT<std::uint64_t> file(path, 1000);
    // Enter and Leave bracket the whole sequence, so the file is deleted before Leave is called.
    file.Enter();
    file.Open(CFileBase::MODE_CREATE);
    file.Write("abc", 1, 3);
    // Called on the open file: it ends up closed as well as removed.
    file.Delete();
    file.Leave();
    EXPECT_FALSE(file.IsOpen());
    EXPECT_FALSE(VorskFile::Testing::Exists(path));
}

TEST(CFileGrow, FullDiskAtGrowthIsNotEnoughFreeSpace)
{
    // The volume has 1 MiB and the increment is 4 MiB, so a whole increment could never be set
    // aside. The body reports its outcome as a bool.
    const VolumeResult result = RunOnSmallVolume(1 << 20, [](const std::string& folder) {
        const std::string path = folder + "/full.bin";
        Grow32 file(path, 4u << 20);
        file.Open(CFileBase::MODE_CREATE);
        // Growth sets aside more and more: the volume is full before the
        // first increment, and the write that finds it so changes nothing.
        const std::string block(65536, 'x');
        std::uint32_t written = 0;
        try {
            // Twice the volume's size bounds the loop: leaving it without an exception means the
            // full disk went unnoticed, and the body returns false.
            while (written < (2u << 20)) {
                file.Write(block.data(), 1, static_cast<std::uint32_t>(block.size()));
                written += static_cast<std::uint32_t>(block.size());
            }
        } catch (const FileNotEnoughFreeSpace&) {
            // The block that failed is not in the count, so equality with the size shows that it
            // changed nothing. The allocation must cover what was written and cannot exceed the
            // volume.
            return written != 0 && file.Size() == written && file.Allocated() >= written &&
                   file.Allocated() <= (1u << 20);
        }
        return false;
    });
    // Without such a volume the test is skipped, not failed.
    if (result == VolumeResult::UNAVAILABLE)
        GTEST_SKIP() << "no private file system can be mounted here";
    EXPECT_EQ(result, VolumeResult::PASSED);
}

} // namespace
