/*
 * Checks a list of free byte ranges and its form saved in a file. Free puts a range in and merges
 * it with its neighbours, Allocate takes one out by size, Reserve takes one out at a fixed offset.
 * The list keeps the blocks in two indexes, by offset and by size, and the Blocks helper compares
 * them whenever a test reads the content. The later tests cover the stream form and the persistent
 * list, which loads its file on construction, writes it on Save and uses ".tmp" and ".new" files
 * on the way.
 */
#include <VorskFile/VorskEmptyList.h>
#include <VorskFile/VorskFileExceptions.h>
#include <VorskFile/VorskPersistentEmptyList.h>

#include <VorskBase/VorskBinaryStream.h>
#include <VorskBase/VorskByteStreamBuf.h>

#include "FileTestSupport.h"
#include "VorskTestSupport.h"

#include <limits>
#include <utility>
#include <vector>

namespace {

using namespace VorskFile;
using VorskFile::Testing::Exists;
using VorskFile::Testing::ReadFile;
using VorskFile::Testing::ScratchDirectory;
using Vorsk::Testing::Bytes;
using Vorsk::Testing::Hex;

using List64 = EmptyListT<std::uint64_t>;
using List32 = EmptyListT<std::uint32_t>;
// Serves as the largest block size for merging, as the limit in Allocate and as the highest 64-bit
// offset.
constexpr std::uint64_t NO_LIMIT = std::numeric_limits<std::uint64_t>::max();

// The blocks as (offset, size) in offset order.
template <class T>
std::vector<std::pair<T, T>> Blocks(const EmptyListT<T>& list)
{
    // The offset index is ordered, so tests can compare the result with a fixed list whatever the
    // order of the Free calls. The loop below then looks up each entry of the size index, so a
    // change that updates only one index fails in any test that calls this.
    std::vector<std::pair<T, T>> blocks(list.ByOffset().begin(), list.ByOffset().end());
    EXPECT_EQ(list.BySize().size(), blocks.size()) << "the two indexes disagree";
    for (const auto& [size, offset] : list.BySize()) {
        const auto found = list.ByOffset().find(offset);
        EXPECT_TRUE(found != list.ByOffset().end() && found->second == size) << "size index entry " << offset;
    }
    return blocks;
}

using Pairs = std::vector<std::pair<std::uint64_t, std::uint64_t>>;

// Arguments are size, then offset. The last call fills the gap from 10 to 20, so three ranges
// become one of 30 bytes. The 0 in the constructor means that the list starts without a block.
TEST(EmptyList, FreeMergesWithBothNeighbours)
{
    List64 list(NO_LIMIT, 0);
    list.Free(10, 0);
    list.Free(10, 20);
    list.Free(10, 10);
    EXPECT_EQ(Blocks(list), (Pairs{{0, 30}}));
}

TEST(EmptyList, MergingStopsAtTheLargestBlock)
{
    // The middle range merges with its follower (20 bytes) but not then
    // with its predecessor, which would make 30.
    List64 list(25, 0);
    // With a limit of 25, 10 + 10 = 20 is allowed and 20 + 10 = 30 is not, so two adjacent blocks
    // remain side by side.
    list.Free(10, 0);
    list.Free(10, 20);
    list.Free(10, 10);
    EXPECT_EQ(Blocks(list), (Pairs{{0, 10}, {10, 20}}));
    // A range already larger than the limit goes in as it is.
    list.Free(40, 100);
    // This range touches the end of the 40-byte block, but 45 is over the limit, so it stays
    // separate.
    list.Free(5, 140);
    EXPECT_EQ(Blocks(list), (Pairs{{0, 10}, {10, 20}, {100, 40}, {140, 5}}));
}

TEST(EmptyList, AllocateIsBestFitWithTheWholeBlockLimit)
{
    struct Case {
        std::uint64_t limit;
        std::uint64_t wantSize;
        std::uint64_t wantOffset;
        Pairs left;
    };
    // Eight bytes are wanted. The block of 10 fits more closely than the one of 16, though it lies
    // at a higher offset. Without a limit it is handed out whole and size grows to 10. With a
    // limit of 8 it is split: 8 bytes at 100 are handed out and 2 stay free at 108.
    for (const Case& c : {Case{NO_LIMIT, 10, 100, {{0, 16}}}, Case{8, 8, 100, {{0, 16}, {108, 2}}}}) {
        List64 list(NO_LIMIT, 0);
        list.Free(10, 100);
        list.Free(16, 0);
        // Both variables are passed in and changed: size holds the wish before the call and what
        // was granted after it.
        std::uint64_t size = 8;
        std::uint64_t offset = 0;
        ASSERT_TRUE(list.Allocate(size, offset, c.limit));
        EXPECT_EQ(size, c.wantSize);
        EXPECT_EQ(offset, c.wantOffset);
        EXPECT_EQ(Blocks(list), c.left);
    }
}

TEST(EmptyList, AllocateWithoutALargeEnoughBlockChangesNothing)
{
    List64 list(NO_LIMIT, 0);
    list.Free(10, 100);
    list.Free(16, 0);
    // The free bytes add up to 26, but no single block holds 17, and a request is never pieced
    // together from several.
    std::uint64_t size = 17;
    std::uint64_t offset = 77;
    EXPECT_FALSE(list.Allocate(size, offset, NO_LIMIT));
    EXPECT_EQ(size, 17u);
    EXPECT_EQ(offset, 77u);
    EXPECT_EQ(Blocks(list), (Pairs{{0, 16}, {100, 10}}));
}

TEST(EmptyList, AllocateBelowItsOwnLimitNeverLeavesAnEmptyBlock)
{
    List64 list(NO_LIMIT, 0);
    list.Free(10, 0);
    std::uint64_t size = 10;
    std::uint64_t offset = 0;
    // The limit of 4 is below the wish of 10, so the block counts as one to split, yet nothing
    // would remain of it. It must vanish and not stay as a block of size 0.
    ASSERT_TRUE(list.Allocate(size, offset, 4));
    EXPECT_EQ(size, 10u);
    EXPECT_TRUE(list.Empty());
}

TEST(EmptyList, ReserveSplitsTheHoldingBlock)
{
    List64 list(NO_LIMIT, 0);
    list.Free(10, 100);
    // Taking 102 to 106 out of 100 to 110 leaves 2 bytes in front and 4 behind.
    list.Reserve(4, 102);
    EXPECT_EQ(Blocks(list), (Pairs{{100, 2}, {106, 4}}));

    List64 other(NO_LIMIT, 0);
    other.Free(10, 100);
    // The range must lie wholly in one block: 108 + 4 = 112 passes the end at 110, 99 lies before
    // the start, and 110 is already the first byte outside. The refused calls leave the block as
    // it was.
    EXPECT_THROW(other.Reserve(4, 108), EmptyListInvalidBlock);
    EXPECT_THROW(other.Reserve(1, 99), EmptyListInvalidBlock);
    EXPECT_THROW(other.Reserve(1, 110), EmptyListInvalidBlock);
    EXPECT_EQ(Blocks(other), (Pairs{{100, 10}}));
    other.Reserve(10, 100);
    EXPECT_TRUE(other.Empty());
}

TEST(EmptyList, FreeingBytesThatAreFreeIsRefused)
{
    // A double free would hand the same bytes out twice.
    List64 list(NO_LIMIT, 0);
    list.Free(10, 100);
    list.Free(10, 200);
    // Against free blocks 100 to 110 and 200 to 210 these are the same block, a byte inside it, a
    // range over its start (98 to 103), one enclosing the second block (190 to 210) and one
    // enclosing both.
    for (const auto& [size, offset] : Pairs{{10, 100}, {1, 105}, {5, 98}, {20, 190}, {300, 0}}) {
        EXPECT_THROW(list.Free(size, offset), EmptyListInvalidBlock) << offset;
        EXPECT_THROW(list.AddBlock(size, offset), EmptyListInvalidBlock) << offset;
    }
    EXPECT_THROW(list.Free(2, NO_LIMIT - 1), EmptyListInvalidBlock); // past the offset range
    EXPECT_EQ(Blocks(list), (Pairs{{100, 10}, {200, 10}}));
    list.Free(0, 100); // empty: nothing
    EXPECT_EQ(list.Count(), 2u);
}

TEST(EmptyList, InitialBlockAndClear)
{
    List64 list(NO_LIMIT, 65536);
    EXPECT_EQ(Blocks(list), (Pairs{{0, 65536}}));
    list.Reserve(100, 0);
    list.Free(10, 100000);
    // Clearing forgets both changes and brings back the initial block of 65536 bytes, not an empty
    // list.
    list.Clear();
    EXPECT_EQ(Blocks(list), (Pairs{{0, 65536}}));
    // The end of a block may equal the bound: 0 + 65536 lies within 65536 but not within 65535.
    EXPECT_TRUE(list.LiesWithin(65536));
    EXPECT_FALSE(list.LiesWithin(65535));
}

TEST(EmptyList, StreamFormIsCountThenSizeAndOffsetBySize)
{
    List32 list(std::numeric_limits<std::uint32_t>::max(), 0);
    list.Free(3, 0x10);
    list.Free(2, 0x20);
    // The block of size 2 comes first although it was freed second. A 32-bit list takes 4 bytes
    // for the count and 8 for each block, 20 here.
    EXPECT_EQ(Hex(Vorsk::Testing::Encode(list)),
              Hex(Bytes({2, 0, 0, 0, 2, 0, 0, 0, 0x20, 0, 0, 0, 3, 0, 0, 0, 0x10, 0, 0, 0})));
}

TEST(EmptyList, StreamReaderRefusesBadBlocksAndKeepsThoseBefore)
{
    struct Case {
        const char* what;
        std::string bytes;
        bool valid;
        Pairs kept;
    };
    // Writes the bytes of the two numbers as they lie in memory, size first as in the stream.
    auto block = [](std::uint64_t size, std::uint64_t offset) {
        std::string bytes(reinterpret_cast<const char*>(&size), 8);
        return bytes.append(reinterpret_cast<const char*>(&offset), 8);
    };
    auto count = [](std::uint32_t n) { return std::string(reinterpret_cast<const char*>(&n), 4); };
    // Blocks need not arrive in order of size: the sound case has 10 before 5. In the last case
    // the offset lies 5 below the highest one, so adding the size of 10 would overflow.
    const Case cases[] = {
        {"sound", count(2) + block(10, 0) + block(5, 20), true, {{0, 10}, {20, 5}}},
        {"empty block dropped", count(2) + block(0, 50) + block(5, 20), true, {{20, 5}}},
        {"duplicate offset", count(2) + block(10, 0) + block(4, 0), false, {{0, 10}}},
        {"overlap", count(2) + block(10, 0) + block(10, 5), false, {{0, 10}}},
        {"past the offset range", count(2) + block(10, 0) + block(10, NO_LIMIT - 5), false, {{0, 10}}},
    };
    for (const Case& c : cases) {
        List64 list(NO_LIMIT, 0);
        // No expected result contains this block, so old content must be gone even when reading
        // fails.
        list.Free(1, 1000); // replaced by what is read
        Vorsk::ByteStreamBuf buffer(c.bytes);
        Vorsk::BinaryStream stream(buffer);
        if (c.valid)
            EXPECT_NO_THROW(stream >> list) << c.what;
        else
            EXPECT_THROW(stream >> list, EmptyListInvalidBlock) << c.what;
        EXPECT_EQ(Blocks(list), c.kept) << c.what;
    }
    // Data that ends early: the stream's end-of-data error.
    List64 list(NO_LIMIT, 0);
    // The count promises three blocks but only one follows. That one is kept when the error is
    // thrown.
    Vorsk::ByteStreamBuf buffer(count(3) + block(10, 0));
    Vorsk::BinaryStream stream(buffer);
    EXPECT_THROW(stream >> list, Vorsk::BinaryStreamGetEOFException);
    EXPECT_EQ(Blocks(list), (Pairs{{0, 10}}));
}

// ---- Persistent lists --------------------------------------------------------

TEST(PersistentEmptyList, SaveAndLoadRoundTripInBothWidths)
{
    ScratchDirectory scratch;
    const std::string path64 = scratch.File("list64.pel");
    {
        PersistentEmptyListT<std::uint64_t> list(path64, NO_LIMIT, 0);
        list.Free(100, 1000);
        list.Free(5, 0);
        // This offset needs more than 32 bits, so it would be lost if the wide list were saved in
        // the narrow form.
        list.Free(100, 0x100000000ull);
        list.Save();
    }
    // 4 bytes for the count and 16 for each of the three blocks make 52. The 32-bit list below
    // needs 4 + 3 * 8 = 28.
    EXPECT_EQ(ReadFile(path64).size(), 52u);
    EXPECT_FALSE(Exists(path64 + ".tmp"));
    EXPECT_FALSE(Exists(path64 + ".new"));
    PersistentEmptyListT<std::uint64_t> loaded(path64, NO_LIMIT, 0);
    EXPECT_EQ(Blocks(loaded), (Pairs{{0, 5}, {1000, 100}, {0x100000000ull, 100}}));

    const std::string path32 = scratch.File("list32.pel");
    {
        PersistentEmptyListT<std::uint32_t> list(path32, 0xFFFFFFFFu, 0);
        list.Free(1, 10);
        list.Free(2, 20);
        list.Free(3, 30);
        list.Save();
    }
    EXPECT_EQ(ReadFile(path32).size(), 28u);
    PersistentEmptyListT<std::uint32_t> loaded32(path32, 0xFFFFFFFFu, 0);
    EXPECT_EQ(loaded32.Count(), 3u);
}

TEST(PersistentEmptyList, MissingFileGivesTheInitialBlock)
{
    ScratchDirectory scratch;
    PersistentEmptyListT<std::uint64_t> list(scratch.File("none.pel"), NO_LIMIT, 65536);
    EXPECT_EQ(Blocks(list), (Pairs{{0, 65536}}));
}

TEST(PersistentEmptyList, LeftoverNewFileIsPromoted)
{
    ScratchDirectory scratch;
    const std::string path = scratch.File("list.pel");
    {
        PersistentEmptyListT<std::uint64_t> list(path, NO_LIMIT, 0);
        list.Free(7, 70);
        list.Save();
    }
    // An interrupted save: the new list was renamed to ".new" and the
    // process died before it replaced the list; a ".tmp" was left too.
    {
        // A complete list saved under another name and then renamed gives a ".new" file with valid
        // content.
        PersistentEmptyListT<std::uint64_t> newer(scratch.File("other.pel"), NO_LIMIT, 0);
        newer.Free(9, 90);
        newer.Save();
    }
    ASSERT_EQ(std::rename(scratch.File("other.pel").c_str(), (path + ".new").c_str()), 0);
    scratch.Create("list.pel.tmp", "garbage");

    PersistentEmptyListT<std::uint64_t> list(path, NO_LIMIT, 0);
    // The block of the ".new" file has replaced the older one of 7 bytes at 70, and the garbage in
    // ".tmp" was not read.
    EXPECT_EQ(Blocks(list), (Pairs{{90, 9}}));
    EXPECT_FALSE(Exists(path + ".new"));
    // One block takes 4 + 16 = 20 bytes: the promoted list now stands under the proper name.
    EXPECT_EQ(ReadFile(path).size(), 20u);

    // The next save replaces the stale temporary file.
    list.Save();
    EXPECT_FALSE(Exists(path + ".tmp"));
}

TEST(PersistentEmptyList, ClearDeletesTheFileAndAnyNewFile)
{
    ScratchDirectory scratch;
    const std::string path = scratch.File("list.pel");
    PersistentEmptyListT<std::uint64_t> list(path, NO_LIMIT, 65536);
    list.Reserve(65536, 0);
    list.Free(10, 100);
    list.Save();
    // Four zero bytes are a valid list with a count of 0. Were this file left behind, the next
    // load would promote it and give an empty list in place of the initial block.
    scratch.Create("list.pel.new", std::string(4, '\0'));
    list.Clear();
    EXPECT_EQ(Blocks(list), (Pairs{{0, 65536}}));
    EXPECT_FALSE(Exists(path));
    EXPECT_FALSE(Exists(path + ".new"));
    PersistentEmptyListT<std::uint64_t> reloaded(path, NO_LIMIT, 65536);
    EXPECT_EQ(Blocks(reloaded), (Pairs{{0, 65536}}));
}

TEST(PersistentEmptyList, CorruptFileIsRefused)
{
    ScratchDirectory scratch;
    // Two blocks at the same offset.
    std::string bytes = Bytes({2, 0, 0, 0});
    // Each block is sound on its own; it is the second one that collides with the first.
    for (int i = 0; i < 2; ++i) {
        const std::uint64_t size = 10;
        const std::uint64_t offset = 0;
        bytes.append(reinterpret_cast<const char*>(&size), 8).append(reinterpret_cast<const char*>(&offset), 8);
    }
    const std::string path = scratch.Create("bad.pel", bytes);
    // Loading happens in the constructor, so a bad file means that no list object comes into
    // being.
    EXPECT_THROW((PersistentEmptyListT<std::uint64_t>(path, NO_LIMIT, 0)), EmptyListInvalidBlock);
}

} // namespace
