#include <VorskFile/VorskFileExceptions.h>
#include <VorskFile/VorskMemoryMapFile.h>

#include <Platform/SystemError.h>
#include <Platform/Utf8.h>

#include "FileTestSupport.h"
#include "VorskTestSupport.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

namespace {

using namespace VorskFile;
using VorskFile::Testing::ReadFile;
using VorskFile::Testing::ScratchDirectory;
using Vorsk::Testing::RunOnSmallVolume;
using Vorsk::Testing::VolumeResult;

constexpr std::uint64_t G = MemoryMapFile::GRANULARITY;

std::uint64_t FileSize(const std::string& path)
{
    struct stat status;
    return ::stat(path.c_str(), &status) == 0 ? static_cast<std::uint64_t>(status.st_size) : 0;
}

// The bytes of the disk blocks the file holds.
std::uint64_t AllocatedBytes(const std::string& path)
{
    struct stat status;
    return ::stat(path.c_str(), &status) == 0 ? static_cast<std::uint64_t>(status.st_blocks) * 512 : 0;
}

using VorskFile::Testing::Utf8Text;

TEST(MemoryMapFile, FailedReadOpenNamesTheFileAsGiven)
{
    ScratchDirectory scratch;
    ASSERT_EQ(::chdir(scratch.Path().c_str()), 0);
    MemoryMapFile file("missing.bin");
    try {
        file.Open(MemoryMapFile::MODE_READ);
        FAIL() << "opened a missing file";
    } catch (const FileCannotOpenException& e) {
        EXPECT_EQ(Utf8Text(e), "An error occurred while opening the read-only file missing.bin. (" +
                                   Platform::SystemErrorTextUtf8(ENOENT) + ")");
        EXPECT_EQ(e.GetMessageInfo()->GetMessageId(), 1);
    }
    EXPECT_FALSE(file.IsOpen());
    ASSERT_EQ(::chdir("/"), 0);
}

TEST(MemoryMapFile, EveryFailedOpenIsCannotOpen)
{
    ScratchDirectory scratch;
    // A directory in place of the file, and a file held by another writer:
    // both are the open error of the mode, not their own classes.
    ASSERT_EQ(::mkdir(scratch.File("folder").c_str(), 0700), 0);
    MemoryMapFile folder(scratch.File("folder"));
    try {
        folder.Open(MemoryMapFile::MODE_READ_WRITE);
        FAIL();
    } catch (const FileCannotOpenException& e) {
        EXPECT_EQ(e.GetMessageInfo()->GetMessageId(), 2);
    }

    MemoryMapFile writer(scratch.File("held.bin"));
    writer.Open(MemoryMapFile::MODE_READ_WRITE);
    MemoryMapFile second(scratch.File("held.bin"));
    EXPECT_THROW(second.Open(MemoryMapFile::MODE_READ), FileCannotOpenException);
    EXPECT_THROW(second.Open(MemoryMapFile::MODE_READ_WRITE), FileCannotOpenException);
}

TEST(MemoryMapFile, WritableOpenLengthensShortFileToOneGranule)
{
    ScratchDirectory scratch;
    const std::string path = scratch.Create("short.bin", std::string(1000, 'x'));
    MemoryMapFile file(path);
    file.Open(MemoryMapFile::MODE_READ_WRITE);
    EXPECT_EQ(file.Size(), G);
    EXPECT_EQ(FileSize(path), G);
    const auto* bytes = static_cast<const char*>(file.GetView(0, 0));
    EXPECT_EQ(std::string(bytes, 1000), std::string(1000, 'x'));
    EXPECT_EQ(bytes[1000], 0);
    // A small file grows sparse: its new bytes take no blocks.
    EXPECT_LT(AllocatedBytes(path), G);
}

TEST(MemoryMapFile, SmallFilesGrowSparseAndLargeOnesGetEveryBlock)
{
    ScratchDirectory scratch;
    const std::string path = scratch.Create("growing.bin", std::string());
    MemoryMapFile file(path);
    file.Open(MemoryMapFile::MODE_READ_WRITE);
    file.Extend(MemoryMapFile::SPARSE_LIMIT);
    static_cast<char*>(file.GetView(0, 0))[0] = 'a';
    file.Sync();
    // The written page and little else.
    EXPECT_EQ(FileSize(path), MemoryMapFile::SPARSE_LIMIT);
    EXPECT_LT(AllocatedBytes(path), 4 * G);
    // Past the limit every byte is backed, the earlier holes included.
    file.Extend(MemoryMapFile::SPARSE_LIMIT + G);
    EXPECT_GE(AllocatedBytes(path), MemoryMapFile::SPARSE_LIMIT + G);

    // A range given back reads as zeros and takes no room until it is
    // backed again; a large file opened again keeps its holes.
    auto* page = static_cast<char*>(file.GetView(4 * G, 0));
    page[0] = 'b';
    file.Release(4 * G, 2 * G);
    EXPECT_EQ(page[0], 0);
    EXPECT_LT(AllocatedBytes(path), MemoryMapFile::SPARSE_LIMIT);
    file.Close();
    file.Open(MemoryMapFile::MODE_READ_WRITE);
    EXPECT_LT(AllocatedBytes(path), MemoryMapFile::SPARSE_LIMIT);
    file.Back(4 * G, 2 * G);
    EXPECT_GE(AllocatedBytes(path), MemoryMapFile::SPARSE_LIMIT + G);
    EXPECT_EQ(static_cast<const char*>(file.GetView(0, 0))[0], 'a');
}

TEST(MemoryMapFile, BackedOnDemandALargeFileHoldsWhatWasBackedAndWritten)
{
    ScratchDirectory scratch;
    const std::string path = scratch.Create("demand.bin", std::string());
    MemoryMapFile file(path);
    file.SetBackedOnDemand(true);
    file.Open(MemoryMapFile::MODE_READ_WRITE);
    file.Extend(MemoryMapFile::SPARSE_LIMIT);
    static_cast<char*>(file.GetView(0, 0))[0] = 'a';
    // Past the limit the growth stays sparse, the earlier holes included.
    file.Extend(3 * MemoryMapFile::SPARSE_LIMIT);
    file.Sync();
    EXPECT_EQ(FileSize(path), 3 * MemoryMapFile::SPARSE_LIMIT);
    EXPECT_LT(AllocatedBytes(path), 4 * G);
    // What is backed takes its room before anything is written there.
    file.Back(2 * MemoryMapFile::SPARSE_LIMIT, 4 * G);
    EXPECT_GE(AllocatedBytes(path), 4 * G);
    EXPECT_LT(AllocatedBytes(path), 8 * G);
    static_cast<char*>(file.GetView(2 * MemoryMapFile::SPARSE_LIMIT, 0))[0] = 'b';
    // The setting holds for the next open; the bytes are there.
    file.Close();
    file.Open(MemoryMapFile::MODE_READ_WRITE);
    EXPECT_TRUE(file.IsBackedOnDemand());
    file.Extend(3 * MemoryMapFile::SPARSE_LIMIT + G);
    EXPECT_LT(AllocatedBytes(path), 8 * G);
    EXPECT_EQ(static_cast<const char*>(file.GetView(0, 0))[0], 'a');
    EXPECT_EQ(static_cast<const char*>(file.GetView(2 * MemoryMapFile::SPARSE_LIMIT, 0))[0], 'b');
}

TEST(MemoryMapFile, BackingAFullVolumeIsAnException)
{
    const VolumeResult result = RunOnSmallVolume(12 << 20, [](const std::string& folder) {
        MemoryMapFile file(folder + "/large.bin");
        file.Open(MemoryMapFile::MODE_CREATE);
        file.Extend(MemoryMapFile::SPARSE_LIMIT + G); // every block: 8 MiB of 12
        file.Release(G, MemoryMapFile::SPARSE_LIMIT);
        // Another file takes the room given back.
        MemoryMapFile other(folder + "/other.bin");
        other.Open(MemoryMapFile::MODE_CREATE);
        try {
            other.Extend(MemoryMapFile::SPARSE_LIMIT + G);
        } catch (const FileNotEnoughFreeSpace&) {
            return false;
        }
        try {
            file.Back(G, MemoryMapFile::SPARSE_LIMIT);
        } catch (const FileNotEnoughFreeSpace& e) {
            return e.GetMessageInfo()->GetMessageId() == 13;
        }
        return false;
    });
    if (result == VolumeResult::UNAVAILABLE)
        GTEST_SKIP() << "no private file system can be mounted here";
    EXPECT_EQ(result, VolumeResult::PASSED);
}

TEST(MemoryMapFile, BackingASmallFilesHoleOnAFullVolumeIsAnException)
{
    // A write into the hole would fault the process: backing it first
    // must tell of the full volume instead.
    const VolumeResult result = RunOnSmallVolume(4 << 20, [](const std::string& folder) {
        MemoryMapFile file(folder + "/small.bin");
        file.SetBackedOnDemand(true);
        file.Open(MemoryMapFile::MODE_CREATE);
        file.Extend(1 << 20); // sparse: no blocks yet
        // Another writer takes every block left.
        const int other = ::open((folder + "/other.bin").c_str(), O_WRONLY | O_CREAT, 0600);
        if (other < 0)
            return false;
        const std::string chunk(64 << 10, 'x');
        while (::write(other, chunk.data(), chunk.size()) > 0) {
        }
        const bool full = errno == ENOSPC;
        ::close(other);
        if (!full)
            return false;
        try {
            file.Back(G, 4 * G);
        } catch (const FileNotEnoughFreeSpace&) {
            return true;
        }
        return false;
    });
    if (result == VolumeResult::UNAVAILABLE)
        GTEST_SKIP() << "no private file system can be mounted here";
    EXPECT_EQ(result, VolumeResult::PASSED);
}

// A range backed once keeps its blocks: backing it again, or a part of it,
// asks the volume for nothing, full or not. A range given back (Release)
// or cut (Resize) is backed anew: on a full volume that is the exception.
TEST(MemoryMapFile, BackingWhatIsBackedAsksNothingAndWhatWasGivenBackIsBackedAnew)
{
    const VolumeResult result = RunOnSmallVolume(4 << 20, [](const std::string& folder) {
        MemoryMapFile file(folder + "/small.bin");
        file.SetBackedOnDemand(true);
        file.Open(MemoryMapFile::MODE_CREATE);
        file.Extend(1 << 20);
        file.Back(G, 4 * G);
        // Another writer takes every block left (again after each range
        // given back).
        const auto fill = [&folder] {
            const int other = ::open((folder + "/other.bin").c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
            const std::string chunk(4 << 10, 'x');
            while (other >= 0 && ::write(other, chunk.data(), chunk.size()) > 0) {
            }
            const bool full = errno == ENOSPC;
            if (other >= 0)
                ::close(other);
            return full;
        };
        if (!fill())
            return false;
        const auto refused = [&file](std::uint64_t offset, std::uint64_t length) {
            try {
                file.Back(offset, length);
            } catch (const FileNotEnoughFreeSpace&) {
                return true;
            }
            return false;
        };
        if (refused(G, 4 * G) || refused(2 * G, G))
            return false;
        static_cast<char*>(file.GetView(G, 4 * G))[3 * G] = 'w';
        file.Release(3 * G, G);
        if (!fill() || !refused(G, 4 * G) || refused(G, 2 * G))
            return false;
        // A cut and a lengthening (which asks the volume for room): the
        // bytes past the cut are holes again.
        file.Resize(2 * G);
        ::unlink((folder + "/other.bin").c_str());
        file.Resize(1 << 20);
        return fill() && refused(G, 2 * G);
    });
    if (result == VolumeResult::UNAVAILABLE)
        GTEST_SKIP() << "no private file system can be mounted here";
    EXPECT_EQ(result, VolumeResult::PASSED);
}

TEST(MemoryMapFile, ReadOnlyMappingOfShortFileIsRefused)
{
    ScratchDirectory scratch;
    MemoryMapFile file(scratch.Create("short.bin", "abc"));
    EXPECT_THROW(file.Open(MemoryMapFile::MODE_READ), FileCannotOpenException);
    EXPECT_FALSE(file.IsOpen());
}

TEST(MemoryMapFile, ViewsAreSharedByOffsetAndReleasedOnce)
{
    ScratchDirectory scratch;
    MemoryMapFile file(scratch.File("views.bin"));
    file.Open(MemoryMapFile::MODE_CREATE);
    void* first = file.GetView(0, 0);
    EXPECT_EQ(file.GetView(0, 0), first);
    EXPECT_EQ(file.GetView(0, 16), first); // whatever length is asked now
    EXPECT_EQ(file.NbrView(), 1u);
    EXPECT_TRUE(file.IsViewExist(0));

    file.ReleaseView(G, true); // no view there: nothing happens
    EXPECT_EQ(file.NbrView(), 1u);
    file.ReleaseView(0, false);
    EXPECT_EQ(file.NbrView(), 0u);
    EXPECT_FALSE(file.IsViewExist(0));
}

TEST(MemoryMapFile, RefusedViewsLeaveTheTableAlone)
{
    ScratchDirectory scratch;
    MemoryMapFile file(scratch.File("bounds.bin"));
    file.Open(MemoryMapFile::MODE_CREATE);
    file.Resize(3 * G);
    file.GetView(0, 0);

    struct Case {
        std::uint64_t offset;
        std::uint32_t length;
    };
    // At the end with length 0 passes the bound test but has nothing to
    // map; a view ending past the end, an unaligned offset and an offset
    // past the end are refused outright.
    for (const Case& c : {Case{3 * G, 0}, Case{2 * G, static_cast<std::uint32_t>(G + 1)}, Case{4096, 0},
                          Case{4 * G, 0}, Case{2 * G + G / 2, 0}}) {
        try {
            file.GetView(c.offset, c.length);
            ADD_FAILURE() << "view at " << c.offset << " length " << c.length;
        } catch (const FileException& e) {
            EXPECT_EQ(e.GetMessageInfo()->GetMessageId(), 7) << c.offset;
        }
        EXPECT_EQ(file.NbrView(), 1u);
    }
    // A short view at the last granule is fine.
    EXPECT_NE(file.GetView(2 * G, 100), nullptr);
}

TEST(MemoryMapFile, WritesThroughViewsSurviveCloseAndReopen)
{
    ScratchDirectory scratch;
    const std::string path = scratch.File("data.bin");
    {
        MemoryMapFile file(path);
        file.Open(MemoryMapFile::MODE_CREATE);
        file.Resize(2 * G);
        std::memcpy(file.GetView(0, 0), "header", 6);
        std::memcpy(file.GetView(G, 0), "page", 4);
        file.FlushView(0, 6);
        file.Close();
        EXPECT_FALSE(file.IsOpen());
        EXPECT_EQ(file.NbrView(), 0u);
    }
    const std::string content = ReadFile(path);
    ASSERT_EQ(content.size(), 2 * G);
    EXPECT_EQ(content.substr(0, 6), "header");
    EXPECT_EQ(content.substr(G, 4), "page");

    MemoryMapFile reader(path);
    reader.Open(MemoryMapFile::MODE_READ);
    EXPECT_EQ(reader.Size(), 2 * G);
    EXPECT_EQ(std::memcmp(reader.GetView(G, 0), "page", 4), 0);
}

TEST(MemoryMapFile, FlushUnmapsEveryViewAndKeepsTheFileOpen)
{
    ScratchDirectory scratch;
    const std::string path = scratch.File("flush.bin");
    MemoryMapFile file(path);
    file.Open(MemoryMapFile::MODE_CREATE);
    std::memcpy(file.GetView(0, 0), "abc", 3);
    file.Flush();
    EXPECT_EQ(file.NbrView(), 0u);
    EXPECT_TRUE(file.IsOpen());
    EXPECT_EQ(ReadFile(path).substr(0, 3), "abc");
    EXPECT_EQ(std::memcmp(file.GetView(0, 0), "abc", 3), 0);
}

TEST(MemoryMapFile, SyncKeepsEveryViewAndItsAddress)
{
    ScratchDirectory scratch;
    const std::string path = scratch.File("sync.bin");
    MemoryMapFile file(path);
    file.Open(MemoryMapFile::MODE_CREATE);
    file.Resize(2 * G);
    void* first = file.GetView(0, 0);
    void* second = file.GetView(G, 0);
    std::memcpy(first, "abc", 3);
    std::memcpy(second, "def", 3);
    file.Sync();
    EXPECT_EQ(file.NbrView(), 2u);
    EXPECT_EQ(file.GetView(0, 0), first);
    EXPECT_EQ(file.GetView(G, 0), second);
    const std::string content = ReadFile(path);
    EXPECT_EQ(content.substr(0, 3), "abc");
    EXPECT_EQ(content.substr(G, 3), "def");
    // Writes after the synchronisation still go to the same file pages.
    std::memcpy(second, "xyz", 3);
    file.Sync();
    EXPECT_EQ(ReadFile(path).substr(G, 3), "xyz");

    MemoryMapFile reader(path);
    file.Close();
    reader.Open(MemoryMapFile::MODE_READ);
    reader.Sync(); // nothing to write on a read-only file
    EXPECT_EQ(std::memcmp(reader.GetView(G, 0), "xyz", 3), 0);
}

TEST(MemoryMapFile, WriteGoesThroughTheFileAndShowsInEveryView)
{
    ScratchDirectory scratch;
    const std::string path = scratch.File("write.bin");
    MemoryMapFile file(path);
    file.Open(MemoryMapFile::MODE_CREATE);
    file.Resize(2 * G);
    auto* view = static_cast<const char*>(file.GetView(G, 0));
    EXPECT_EQ(view[0], '\0');
    const std::string page(G, 'p');
    file.Write(G, page.data(), static_cast<std::uint32_t>(page.size()));
    EXPECT_EQ(std::string(view, 4), "pppp");
    EXPECT_EQ(view[G - 1], 'p');
    file.Write(0, "head", 4);
    EXPECT_EQ(std::memcmp(file.GetView(0, 0), "head", 4), 0);
    file.Sync();
    const std::string content = ReadFile(path);
    EXPECT_EQ(content.substr(0, 4), "head");
    EXPECT_EQ(content.substr(G), page);

    // Past the mapped size, or on a read-only file: refused, nothing written.
    EXPECT_THROW(file.Write(2 * G - 2, "abcd", 4), FileException);
    file.Close();
    MemoryMapFile reader(path);
    reader.Open(MemoryMapFile::MODE_READ);
    EXPECT_THROW(reader.Write(0, "x", 1), FileException);
    EXPECT_EQ(ReadFile(path).substr(0, 4), "head");
}

TEST(MemoryMapFile, ResizeCutsOrLengthensAndDropsViews)
{
    ScratchDirectory scratch;
    const std::string path = scratch.File("resize.bin");
    MemoryMapFile file(path);
    file.Open(MemoryMapFile::MODE_CREATE);
    file.Resize(4 * G);
    std::memcpy(file.GetView(0, 0), "keep", 4);
    std::memcpy(file.GetView(3 * G, 0), "gone", 4);
    EXPECT_EQ(FileSize(path), 4 * G);

    file.Resize(2 * G);
    EXPECT_EQ(file.NbrView(), 0u);
    EXPECT_EQ(file.Size(), 2 * G);
    EXPECT_EQ(FileSize(path), 2 * G);
    EXPECT_EQ(std::memcmp(file.GetView(0, 0), "keep", 4), 0);

    file.Resize(5 * G);
    EXPECT_EQ(file.NbrView(), 0u);
    EXPECT_EQ(FileSize(path), 5 * G);
    // The part cut before comes back as zeros.
    EXPECT_EQ(static_cast<const char*>(file.GetView(3 * G, 0))[0], 0);

    file.Resize(0);
    EXPECT_EQ(FileSize(path), 0u);
    EXPECT_THROW(file.GetView(0, 0), FileException);
}

TEST(MemoryMapFile, ExtendKeepsViewsAndTheirAddresses)
{
    ScratchDirectory scratch;
    const std::string path = scratch.File("extend.bin");
    MemoryMapFile file(path);
    file.Open(MemoryMapFile::MODE_CREATE);
    auto* header = static_cast<char*>(file.GetView(0, 0));
    file.Extend(3 * G);
    EXPECT_EQ(file.Size(), 3 * G);
    EXPECT_EQ(FileSize(path), 3 * G);
    EXPECT_EQ(file.NbrView(), 1u);
    EXPECT_EQ(file.GetView(0, 0), header);
    std::memcpy(header, "still", 5); // the old address is still mapped
    std::memcpy(file.GetView(2 * G, 0), "new", 3);
    file.Extend(G); // not above the size: nothing
    EXPECT_EQ(file.Size(), 3 * G);
    file.Close();
    const std::string content = ReadFile(path);
    EXPECT_EQ(content.substr(0, 5), "still");
    EXPECT_EQ(content.substr(2 * G, 3), "new");
}

TEST(MemoryMapFile, WholeMappingShowsTheFileAndKeepsItsAddressAsItGrows)
{
    ScratchDirectory scratch;
    const std::string path = scratch.File("whole.bin");
    MemoryMapFile file(path);
    file.Open(MemoryMapFile::MODE_CREATE);
    file.Resize(2 * G);
    std::uint8_t* whole = file.MapWhole();
    EXPECT_EQ(file.WholeSize(), 2 * G);
    EXPECT_EQ(file.NbrView(), 0u); // no view
    // The same bytes as the views and the file's own writes.
    std::memcpy(whole + G, "page", 4);
    EXPECT_EQ(std::memcmp(file.GetView(G, 0), "page", 4), 0);
    file.Write(G + 4, "more", 4);
    EXPECT_EQ(std::memcmp(whole + G + 4, "more", 4), 0);

    // Growth maps the new bytes behind the old ones, at the same address.
    file.Extend(5 * G);
    EXPECT_EQ(file.WholeSize(), 2 * G);
    EXPECT_EQ(file.MapWhole(), whole);
    EXPECT_EQ(file.WholeSize(), 5 * G);
    std::memcpy(whole + 4 * G, "tail", 4);
    file.Sync();
    EXPECT_EQ(ReadFile(path).substr(4 * G, 4), "tail");

    // Past the reserved address space the mapping moves; the old one stays
    // usable until it is released.
    const std::uint64_t large = (std::uint64_t(256) << 20) + G;
    file.Extend(large);
    std::uint8_t* moved = file.MapWhole();
    EXPECT_NE(moved, whole);
    EXPECT_EQ(file.WholeSize(), large);
    std::memcpy(whole + 3 * G, "old", 3);
    EXPECT_EQ(std::memcmp(moved + 3 * G, "old", 3), 0);
    EXPECT_EQ(std::memcmp(moved + G, "pagemore", 8), 0);
    moved[large - 1] = 'z';
    file.ReleaseRetired();
    EXPECT_EQ(file.MapWhole(), moved);

    // Flush and Resize drop it; the next call maps the file again.
    file.Flush();
    EXPECT_EQ(file.WholeSize(), 0u);
    file.Resize(3 * G);
    EXPECT_EQ(file.WholeSize(), 0u);
    EXPECT_EQ(std::memcmp(file.MapWhole() + G, "pagemore", 8), 0);
    file.Close();
    EXPECT_EQ(file.WholeSize(), 0u);
    EXPECT_THROW(file.MapWhole(), FileException);

    // A read-only file maps whole too.
    MemoryMapFile reader(path);
    reader.Open(MemoryMapFile::MODE_READ);
    EXPECT_EQ(std::memcmp(reader.MapWhole() + G, "pagemore", 8), 0);
}

TEST(MemoryMapFile, ReadOnlyFileCannotChangeSize)
{
    ScratchDirectory scratch;
    const std::string path = scratch.Create("ro.bin", std::string(2 * G, 'r'));
    MemoryMapFile file(path);
    file.Open(MemoryMapFile::MODE_READ);
    EXPECT_THROW(file.Extend(3 * G), FileException);
    EXPECT_THROW(file.Resize(G), FileException);
    EXPECT_EQ(FileSize(path), 2 * G);
}

TEST(MemoryMapFile, ReopeningClosesTheOldMappingFirst)
{
    ScratchDirectory scratch;
    const std::string path = scratch.File("reopen.bin");
    MemoryMapFile file(path);
    file.Open(MemoryMapFile::MODE_CREATE);
    std::memcpy(file.GetView(0, 0), "first", 5);
    // The same file again, exclusively: the object's own lock is gone first.
    file.Open(MemoryMapFile::MODE_READ_WRITE);
    EXPECT_EQ(file.NbrView(), 0u);
    EXPECT_EQ(std::memcmp(file.GetView(0, 0), "first", 5), 0);
    // Create empties it.
    file.Open(MemoryMapFile::MODE_CREATE);
    EXPECT_EQ(static_cast<const char*>(file.GetView(0, 0))[0], 0);
}

TEST(MemoryMapFile, DeleteRemovesTheFileOrOnlyCloses)
{
    ScratchDirectory scratch;
    MemoryMapFile never(scratch.File("never.bin"));
    EXPECT_NO_THROW(never.Delete());
    EXPECT_FALSE(never.IsOpen());

    const std::string path = scratch.File("doomed.bin");
    MemoryMapFile file(path);
    file.Open(MemoryMapFile::MODE_CREATE);
    file.GetView(0, 0);
    file.Delete();
    EXPECT_FALSE(file.IsOpen());
    EXPECT_EQ(file.NbrView(), 0u);
    EXPECT_FALSE(VorskFile::Testing::Exists(path));
}

TEST(MemoryMapFile, FullDiskIsAnExceptionNotAFault)
{
    const VolumeResult result = RunOnSmallVolume(1 << 20, [](const std::string& folder) {
        const std::string path = folder + "/full.bin";
        MemoryMapFile file(path);
        file.Open(MemoryMapFile::MODE_CREATE);
        auto* header = static_cast<char*>(file.GetView(0, 0));
        header[0] = 'h';
        bool refused = false;
        try {
            file.Extend(64 * G); // 4 MiB on a 1 MiB volume
        } catch (const FileNotEnoughFreeSpace& e) {
            refused = e.GetMessageInfo()->GetMessageId() == 13;
        }
        bool resizeRefused = false;
        try {
            file.Resize(64 * G);
        } catch (const FileNotEnoughFreeSpace&) {
            resizeRefused = true;
        }
        // Nothing changed: the size, the file and (after Extend) the view.
        return refused && resizeRefused && file.Size() == G && FileSize(path) == G &&
               static_cast<const char*>(file.GetView(0, 0))[0] == 'h';
    });
    if (result == VolumeResult::UNAVAILABLE)
        GTEST_SKIP() << "no private file system can be mounted here";
    EXPECT_EQ(result, VolumeResult::PASSED);
}

TEST(MemoryMapFile, FullDiskRefusesTheOpen)
{
    const VolumeResult result = RunOnSmallVolume(32768, [](const std::string& folder) {
        MemoryMapFile file(folder + "/tiny.bin");
        try {
            file.Open(MemoryMapFile::MODE_CREATE);
        } catch (const FileCannotOpenException&) {
            return !file.IsOpen();
        }
        return false;
    });
    if (result == VolumeResult::UNAVAILABLE)
        GTEST_SKIP() << "no private file system can be mounted here";
    EXPECT_EQ(result, VolumeResult::PASSED);
}

} // namespace
