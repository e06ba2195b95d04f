// The document store's on-disk layer: the record tree's key and value, the
// blocks of the data file and their reuse, the free-list file, and the
// transaction log, each byte for byte where the form is fixed.

#include "DocumentStoreHarness.h"

#include <DocumentsManager/DocumentsManagerException.h>
#include <VorskBTree/VorskBTreeExceptions.h>
#include <VorskFile/VorskFileExceptions.h>

#include <zlib.h>

#include <cstring>

namespace DocumentsManagerNS {
namespace {

using Testing::Data;
using Testing::StoreHarness;
using Vorsk::Testing::Bytes;
using Vorsk::Testing::Hex;
using Vorsk::Testing::ReadFile;
using Vorsk::Testing::ScratchDirectory;
using Vorsk::Testing::WriteFile;

// Serializes a key as the tree stores it. The trait's Size is asked first, so the buffer handed to
// Write has exactly the length the key needs.
std::string EncodeKey(const DocumentKey& key)
{
    const std::uint32_t size = VorskBTree::BTreeTraitsT<DocumentKey>::Size(key);
    std::string bytes(size, '\0');
    VorskBTree::BTreeTraitsT<DocumentKey>::Write(key, reinterpret_cast<std::uint8_t*>(bytes.data()), size);
    return bytes;
}

// Compares two keys through the tree's own comparator on their serialized form. The records hold
// raw pointers into x and y, so both strings must stay alive and unchanged until the comparison is
// done.
bool KeyBefore(const DocumentKey& a, const DocumentKey& b)
{
    const std::string x = EncodeKey(a);
    const std::string y = EncodeKey(b);
    const VorskBTree::Record ra{reinterpret_cast<const std::uint8_t*>(x.data()), std::uint32_t(x.size())};
    const VorskBTree::Record rb{reinterpret_cast<const std::uint8_t*>(y.data()), std::uint32_t(y.size())};
    return VorskBTree::FastLess<DocumentKey>()(ra, rb);
}

TEST(DocumentRecordForm, KeysAreCountedCodeUnitsInCodeUnitOrder)
{
    EXPECT_EQ(Hex(EncodeKey({u"", u""})), Hex(Bytes({0, 0, 0, 0})));
    // Each string is a 16-bit count followed by its code units, low byte first. The accented
    // letter is one unit, e9 00, so the counts are 2 and 3 and the key takes 2 + 4 + 2 + 6 = 14
    // bytes.
    EXPECT_EQ(Hex(EncodeKey({u"a\u00e9", u"1;2"})),
              Hex(Bytes({2, 0, 'a', 0, 0xe9, 0, 3, 0, '1', 0, ';', 0, '2', 0})));
    // The order is textual, not numeric: '1' sorts before '2', and the longer count of "10" plays
    // no part.
    EXPECT_TRUE(KeyBefore({u"u", u"10"}, {u"u", u"2"}));
    // The first string decides alone when it differs, and a prefix sorts before the longer string,
    // so "zz" against an empty second part has no effect.
    EXPECT_TRUE(KeyBefore({u"a", u"zz"}, {u"ab", u""}));
    EXPECT_FALSE(KeyBefore({u"ab", u""}, {u"a", u"zz"}));
    EXPECT_TRUE(KeyBefore({u"u", u""}, {u"u", u"0"}));
    // Code units compare as unsigned numbers.
    EXPECT_TRUE(KeyBefore({u"\u007f", u""}, {u"\uff01", u""}));
}

TEST(DocumentRecordForm, ValueIsFortyBytesWithZeroedReservedBytes)
{
    DocumentRecord record;
    record.AddDate = 0x01020304;
    record.UpdateDate = 0x05060708;
    // A negative date checks that the field stays four bytes wide: -2 gives FE FF FF FF, and the
    // zero bytes after it are reserved, not a sign extension.
    record.AccessDate = -2;
    record.Offset = 0x1122334455667788ull;
    record.Length = 0x99AABBCC;
    record.BlockSize = 0xDDEEFF00;
    record.Compressed = true;
    // Filled with AA beforehand, so reserved bytes that Write skipped would show up in the
    // comparison instead of passing as zero by luck.
    std::string bytes(40, '\xAA');
    DocumentRecordTraits::Write(record, reinterpret_cast<std::uint8_t*>(bytes.data()), 40);
    // Three 4-byte dates, 4 reserved bytes, the 8-byte offset at 16, length at 24, block size at
    // 28, the compressed flag at 32 and 7 reserved bytes, all little-endian.
    EXPECT_EQ(Hex(bytes), Hex(Bytes({4, 3, 2, 1, 8, 7, 6, 5, 0xFE, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0,
                                     0x88, 0x77, 0x66, 0x55, 0x44, 0x33, 0x22, 0x11, 0xCC, 0xBB, 0xAA, 0x99,
                                     0x00, 0xFF, 0xEE, 0xDD, 1, 0, 0, 0, 0, 0, 0, 0})));
    DocumentRecord back;
    DocumentRecordTraits::Read(back, reinterpret_cast<const std::uint8_t*>(bytes.data()), 40);
    EXPECT_TRUE(back == record);
}

TEST(DocumentRecordForm, KeysUpToTheRecordLimitAreAccepted)
{
    ScratchDirectory folder;
    StoreHarness store(folder.Path());
    RecordTree& tree = store.files->Tree();
    EXPECT_EQ(tree.GetMaxRecordSize(), 13089u);
    DocumentRecord record;
    // Two counts, 6522 code units and the 40-byte value come to 2 + 12000 + 2 + 1044 + 40 = 13088
    // bytes. Record sizes are even, so this is the largest that fits under 13089; one more unit
    // gives 13090.
    EXPECT_TRUE(tree.Insert({DocumentKey(std::u16string(6000, u'u'), std::u16string(522, u'k')), record}).second);
    EXPECT_THROW(tree.Insert({DocumentKey(std::u16string(6000, u'v'), std::u16string(523, u'k')), record}),
                 VorskBTree::BTreeRecordTooLargeException);
    // CheckKeyFits applies the same limit without inserting: 6523 units in one string also make
    // 13090 bytes, and 6522 make 13088.
    EXPECT_THROW(tree.CheckKeyFits(std::u16string(6523, u'v'), u""), VorskBTree::BTreeRecordTooLargeException);
    EXPECT_NO_THROW(tree.CheckKeyFits(std::u16string(6522, u'v'), u""));
    // Neither the refused insert nor the checks left a record behind.
    EXPECT_EQ(tree.Size(), 1u);
}

// ---- Blocks and the free list ---------------------------------------------------------

TEST(DocumentStoreBlocks, NeighboursMergeIntoOneFreeBlock)
{
    ScratchDirectory folder;
    StoreHarness store(folder.Path());
    // With the 4-byte marker the blocks are 100 bytes at 0, 200 at 100 and 300 at 300. The third
    // stays live, so the freed space is bounded on its right.
    store.Put(u"a", std::string(96, 'a'));
    store.Put(u"b", std::string(196, 'b'));
    store.Put(u"c", std::string(296, 'c'));
    store.Commit();
    store.Remove(u"a");
    store.Remove(u"b");
    const auto& free = store.files->Free().ByOffset();
    // Freed separately, 0 to 100 and 100 to 300 touch and have to appear as one entry of 300
    // bytes.
    ASSERT_EQ(free.size(), 1u);
    EXPECT_EQ(free.begin()->first, 0u);
    EXPECT_EQ(free.begin()->second, 300u);
}

TEST(DocumentStoreBlocks, AFreeBlockIsHandedOutWholeUpToTheSlackAndSplitBeyond)
{
    // The layout is 1524 bytes at 0, 5 at 1524, 1525 at 1529 and 5 at 3054. The small live blocks
    // stop the two large ones from merging once they are freed.
    ScratchDirectory folder;
    StoreHarness store(folder.Path());
    const std::uint32_t length = 500; // 496 data bytes + marker
    // Free blocks of exactly L + 1024 and L + 1025 bytes, kept apart by
    // live copies.
    store.Put(u"whole", std::string(length + 1024 - 4, 'w'));
    store.Put(u"keep1", "x");
    store.Put(u"split", std::string(length + 1025 - 4, 's'));
    store.Put(u"keep2", "y");
    store.Commit();
    store.Remove(u"whole");
    // A request for 500 from the 1524-byte block leaves 1024 over. That is still within the slack,
    // so the record's BlockSize becomes 1524 while its Length is 500.
    const DocumentRecord whole = store.Put(u"new1", std::string(length - 4, 'n'));
    EXPECT_EQ(whole.Offset, 0u);
    EXPECT_EQ(whole.BlockSize, length + 1024);
    store.Remove(u"split");
    // Here 1025 bytes would be left over, one more than the slack, so the block is cut: the front
    // 500 go to the copy and the tail stays free.
    const DocumentRecord split = store.Put(u"new2", std::string(length - 4, 'm'));
    EXPECT_EQ(split.BlockSize, length);
    const auto& free = store.files->Free().ByOffset();
    ASSERT_EQ(free.size(), 1u);
    EXPECT_EQ(free.begin()->first, split.Offset + length);
    EXPECT_EQ(free.begin()->second, 1025u);
}

TEST(DocumentStoreBlocks, ACopyLargerThanEveryFreeBlockIsAppended)
{
    ScratchDirectory folder;
    StoreHarness store(folder.Path());
    store.Put(u"a", std::string(100, 'a'));
    store.Put(u"b", std::string(100, 'b'));
    store.Commit();
    // Leaves 104 free bytes at 0, while the append position stays at 208.
    store.Remove(u"a");
    const std::uint64_t end = store.files->GetAppendPosition();
    // Needs 204 bytes with the marker, more than the 104 free, so it goes to 208 and moves the end
    // to 412. The free block is left untouched.
    const DocumentRecord record = store.Put(u"c", std::string(200, 'c'));
    EXPECT_EQ(record.Offset, end);
    EXPECT_EQ(store.files->GetAppendPosition(), end + 204);
    EXPECT_EQ(store.files->Free().Count(), 1u);
}

TEST(DocumentStoreBlocks, EmptyDataIsAMarkerOnlyBlock)
{
    ScratchDirectory folder;
    StoreHarness store(folder.Path());
    const DocumentRecord record = store.Put(u"e", "");
    // Length counts the marker, so even a copy without data occupies a block and has an offset of
    // its own.
    EXPECT_EQ(record.Length, 4u);
    store.Commit();
    EXPECT_EQ(Hex(ReadFile(store.config.FileName(".dat"))), Hex(Bytes({0x0D, 0xF0, 0, 0})));
    EXPECT_EQ(store.Get(u"e"), "");
}

TEST(DocumentStoreBlocks, ACompressedBlockIsAStandardZlibStream)
{
    ScratchDirectory folder;
    StoreHarness store(folder.Path());
    const std::string text = Testing::Filler(200000, 7);
    const DocumentRecord record = store.Put(u"z", text, true);
    store.Commit();
    const std::string file = ReadFile(store.config.FileName(".dat"));
    // The only block in the file, without slack, so the file size equals the stored length: marker
    // plus compressed bytes.
    ASSERT_EQ(file.size(), record.Length);
    std::string out(text.size(), '\0');
    // On entry this is the room in the output buffer, and on return the number of bytes written.
    // The stream itself starts after the 4-byte marker.
    uLongf outSize = out.size();
    ASSERT_EQ(uncompress(reinterpret_cast<Bytef*>(out.data()), &outSize,
                         reinterpret_cast<const Bytef*>(file.data() + 4), file.size() - 4),
              Z_OK);
    out.resize(outSize);
    EXPECT_TRUE(out == text);
    EXPECT_TRUE(store.Get(u"z") == text);
}

TEST(DocumentStoreFreeList, FileFormIsCountThenSizeAndOffsetInSizeOrder)
{
    ScratchDirectory folder;
    StoreHarness store(folder.Path());
    store.Put(u"a", std::string(12, 'a'));   // 16 at 0
    store.Put(u"b", "b");                    // 5 at 16
    store.Put(u"c", std::string(4, 'c'));    // 8 at 21
    store.Put(u"d", "d");                    // 5 at 29
    store.Commit();
    // Frees two blocks that do not touch, since b lies between them; otherwise they would merge
    // and there would be only one entry to order.
    store.Remove(u"a");
    store.Remove(u"c");
    store.Commit();
    // A 4-byte count, then 8 bytes of size and 8 of offset per block. The 8 bytes at 21 come
    // before the 16 at 0 because size, not offset, sets the order.
    EXPECT_EQ(Hex(ReadFile(store.config.FileName(".pel"))),
              Hex(Bytes({2, 0, 0, 0, 8, 0, 0, 0, 0, 0, 0, 0, 21, 0, 0, 0, 0, 0, 0, 0,
                         16, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0})));
}

TEST(DocumentStoreFreeList, AnInterruptedSaveIsCompletedAtOpening)
{
    ScratchDirectory folder;
    {
        // The inner scope closes the store before its files are altered from outside. Block a
        // covers the first 64 bytes, which the list written below declares free.
        StoreHarness store(folder.Path());
        store.Put(u"a", std::string(60, 'a'));
        store.Put(u"b", "b");
        store.Commit();
    }
    const auto config = Testing::StoreConfig(folder.Path());
    // A save that stopped after its first rename: the new list complete,
    // the old file gone.
    WriteFile(config.FileName(".pel.new"), Bytes({1, 0, 0, 0, 64, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
    StoreHarness reopened(folder.Path());
    EXPECT_EQ(reopened.files->Free().Count(), 1u);
    // 4 bytes of count and one 16-byte entry: the new list now stands under the regular name.
    EXPECT_EQ(ReadFile(config.FileName(".pel")).size(), 20u);
    EXPECT_TRUE(ReadFile(config.FileName(".pel.new")).empty());
}

TEST(DocumentStoreFreeList, ABlockBeyondTheDataFileIsDamage)
{
    ScratchDirectory folder;
    {
        StoreHarness store(folder.Path());
        store.Put(u"a", std::string(60, 'a'));
        store.Commit();
    }
    const auto config = Testing::StoreConfig(folder.Path());
    // The data file is 64 bytes long, and a free block of 8 at 60 would end at 68.
    WriteFile(config.FileName(".pel"), Bytes({1, 0, 0, 0, 8, 0, 0, 0, 0, 0, 0, 0, 60, 0, 0, 0, 0, 0, 0, 0}));
    EXPECT_THROW(StoreHarness{folder.Path()}, DocumentsManagerException);
    // Overlapping blocks and a list cut short are refused too.
    WriteFile(config.FileName(".pel"), Bytes({2, 0, 0, 0, 8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                              8, 0, 0, 0, 0, 0, 0, 0, 4, 0, 0, 0, 0, 0, 0, 0}));
    // Both blocks lie inside the file, but 0 to 8 and 4 to 12 share four bytes. This comes from
    // the list itself, hence another exception type than the range check above.
    EXPECT_THROW(StoreHarness{folder.Path()}, VorskFile::EmptyListInvalidBlock);
    // The count promises one 16-byte entry, but only three bytes follow.
    WriteFile(config.FileName(".pel"), Bytes({1, 0, 0, 0, 8, 0, 0}));
    EXPECT_THROW(StoreHarness{folder.Path()}, Vorsk::BinaryStreamGetEOFException);
}

// ---- The transaction log ------------------------------------------------------------------

TEST(DocumentStoreLog, HeaderAndEntriesAreLaidOutByteForByte)
{
    ScratchDirectory folder;
    StoreHarness store(folder.Path());
    store.Put(u"a", "xy");
    store.Put(u"b", "");
    // Entries hold the offset, the data length without the marker, and the data. The second offset
    // is 6 because the first block takes 4 + 2 bytes. Count and append position are still zero in
    // the header at this stage.
    EXPECT_EQ(Hex(ReadFile(store.log->GetPendingName())),
              Hex(Bytes({0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x0D, 0xF0, 0, 0, // header at the first write
                         0, 0, 0, 0, 0, 0, 0, 0, 2, 0, 0, 0, 'x', 'y',          // offset 0, 2 bytes
                         6, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0})));                // offset 6, none
    // Turns the pending log into the prepared one. The header now carries the count 2 and the
    // append position 6 + 4 = 10, and the free list, here just a zero count, closes the file.
    store.PreCommit();
    EXPECT_TRUE(ReadFile(store.log->GetPendingName()).empty());
    // Count, the append position, the marker; the entries; the free list.
    EXPECT_EQ(Hex(ReadFile(store.log->GetPreparedName())),
              Hex(Bytes({2, 0, 0, 0, 10, 0, 0, 0, 0, 0, 0, 0, 0x0D, 0xF0, 0, 0,
                         0, 0, 0, 0, 0, 0, 0, 0, 2, 0, 0, 0, 'x', 'y',
                         6, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                         0, 0, 0, 0})));
    // Writes the entries to the data file and removes the prepared log. Markers reappear there in
    // front of each copy, although the entries do not carry them.
    store.Apply();
    EXPECT_TRUE(ReadFile(store.log->GetPreparedName()).empty());
    EXPECT_EQ(Hex(ReadFile(store.config.FileName(".dat"))),
              Hex(Bytes({0x0D, 0xF0, 0, 0, 'x', 'y', 0x0D, 0xF0, 0, 0})));
}

TEST(DocumentStoreLog, TheLatestWriteOfAnOffsetIsReadAndApplied)
{
    ScratchDirectory folder;
    StoreHarness store(folder.Path());
    store.Put(u"a", "first");
    // Both texts need 9 bytes, so the second write goes to the same offset. The log appends it and
    // keeps the superseded entry, hence the count of 2.
    store.Replace(u"a", "again");
    EXPECT_EQ(store.log->GetCount(), 2u);
    EXPECT_EQ(store.Get(u"a"), "again");
    store.Commit();
    EXPECT_EQ(store.Get(u"a"), "again");
    // Everything after the marker is compared, so this also shows that the replacement took no
    // second block.
    EXPECT_EQ(ReadFile(store.config.FileName(".dat")).substr(4), "again");
}

TEST(DocumentStoreLog, UndoLeavesTheLogAsBeforeTheWrite)
{
    ScratchDirectory folder;
    StoreHarness store(folder.Path());
    store.Put(u"a", "kept");
    const std::string before = ReadFile(store.log->GetPendingName());
    const std::uint64_t end = store.files->GetAppendPosition();
    store.PutUndone("dropped");
    // The log file must shrink back to its exact earlier bytes, and the append position must
    // return too, or the next copy would leave a gap.
    EXPECT_EQ(ReadFile(store.log->GetPendingName()), before);
    EXPECT_EQ(store.files->GetAppendPosition(), end);
    EXPECT_EQ(store.log->GetCount(), 1u);
    Data out;
    // The undone write had this offset, so a lookup there must find nothing.
    EXPECT_FALSE(store.log->Read(end, false, out));
    // A reused block's earlier entry is the one read again.
    store.Commit();
    store.Remove(u"a");
    store.Put(u"b", "byte");
    Data data("gone");
    const Block block = store.files->TakeBlock(8);
    store.log->Write(block.Offset, data, 4);
    store.log->UndoLastWrite();
    store.files->GiveBack(block);
    EXPECT_EQ(store.Get(u"b"), "byte");
}

TEST(DocumentStoreLog, PreCommitWithoutWritesOnlySetsTheSizeAndFreeList)
{
    ScratchDirectory folder;
    StoreHarness store(folder.Path());
    store.Put(u"a", std::string(16, 'a'));
    store.Put(u"b", "b");
    store.Commit();
    // Frees 20 bytes at 0. The data file keeps its 25 bytes, because freed space is recorded in
    // the list and not cut off.
    store.Remove(u"a");
    const std::string data = ReadFile(store.config.FileName(".dat"));
    store.PreCommit();
    // Zero entries, the append position 25 and the marker, directly followed by a free list with
    // one block of 20 bytes at 0.
    EXPECT_EQ(Hex(ReadFile(store.log->GetPreparedName())),
              Hex(Bytes({0, 0, 0, 0, 25, 0, 0, 0, 0, 0, 0, 0, 0x0D, 0xF0, 0, 0, 1, 0, 0, 0,
                         20, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0})));
    store.Apply();
    EXPECT_EQ(ReadFile(store.config.FileName(".dat")), data);
    EXPECT_EQ(ReadFile(store.config.FileName(".pel")).size(), 20u);
    EXPECT_FALSE(store.Has(u"a"));
}

TEST(DocumentStoreLog, DiscardReturnsToTheLastCommit)
{
    ScratchDirectory folder;
    StoreHarness store(folder.Path());
    store.Put(u"a", "one");
    store.Commit();
    const std::string pel = ReadFile(store.config.FileName(".pel"));
    store.Remove(u"a");
    // Both copies take 7 bytes, so b gets the block a has just left. Its bytes are only in the
    // log, which is why a can still be read after the discard.
    store.Put(u"b", "two");
    store.Discard();
    EXPECT_TRUE(store.Has(u"a"));
    EXPECT_FALSE(store.Has(u"b"));
    EXPECT_EQ(store.files->Free().Count(), 0u);
    EXPECT_EQ(store.Get(u"a"), "one");
    // The discarded log starts afresh: header only.
    EXPECT_EQ(ReadFile(store.log->GetPendingName()).size(), 16u);
    // A pre-committed transaction is discarded the same way.
    store.Put(u"c", "three");
    // From here the transaction sits in the prepared file instead of the pending one, and Discard
    // has to remove that as well.
    store.PreCommit();
    store.Discard();
    EXPECT_FALSE(store.Has(u"c"));
    EXPECT_TRUE(ReadFile(store.log->GetPreparedName()).empty());
}

TEST(DocumentStoreLog, ApplyingOneTransactionTwiceGivesTheSameFiles)
{
    ScratchDirectory folder;
    StoreHarness store(folder.Path());
    // Twenty documents of growing size, every second one compressed, so the repeated transaction
    // runs over a mixed data file.
    for (int i = 0; i < 20; ++i)
        store.Put(std::u16string(1, char16_t(u'a' + i)), Testing::Filler(100 + 50 * i, i), i % 2 == 0);
    store.Commit();
    // One removal, one shorter replacement and one large new copy, so the log carries both data
    // entries and a changed free list.
    store.Remove(u"c");
    store.Replace(u"d", "short");
    store.Put(u"z", std::string(3000, 'z'));
    store.PreCommit();
    const std::string prepared = ReadFile(store.log->GetPreparedName());
    store.Apply();
    const std::string data = ReadFile(store.config.FileName(".dat"));
    const std::string pel = ReadFile(store.config.FileName(".pel"));
    const auto records = store.Records();
    // The ".trd" found again, as after a crash before its deletion.
    WriteFile(store.log->GetPreparedName(), prepared);
    // Runs the same prepared log over files that already contain its result. Entries name absolute
    // offsets and the list is stored whole, so a repeat writes the same bytes again.
    store.Recover();
    EXPECT_EQ(ReadFile(store.config.FileName(".dat")), data);
    EXPECT_EQ(ReadFile(store.config.FileName(".pel")), pel);
    EXPECT_TRUE(store.Records() == records);
    EXPECT_TRUE(ReadFile(store.log->GetPreparedName()).empty());
}

TEST(DocumentStoreLog, ADamagedTransactionIsRefusedBeforeAnythingIsWritten)
{
    // Each case edits the bytes of one valid prepared log: a 16-byte header, one entry of 12 + 11
    // bytes, then the free list's count and its single 16-byte entry, 59 bytes in all.
    struct Damage {
        const char* name;
        std::function<void(std::string&)> apply;
    };
    const Damage damages[] = {
        {"cut in the header", [](std::string& b) { b.resize(10); }},
        {"no marker", [](std::string& b) { b[12] = 0; }},
        {"cut in an entry", [](std::string& b) { b.resize(16 + 12 + 3); }},
        {"cut in the free list", [](std::string& b) { b.resize(b.size() - 3); }},
        {"a block beyond the data end", [](std::string& b) { b[16] = char(0x7f); }},
        {"a free block beyond the data end", [](std::string& b) { b[b.size() - 8] = char(0x7f); }},
        {"more entries than written", [](std::string& b) { b[0] = 9; }},
    };
    // The committed file has a at 0 (9 bytes) and b at 9 (8 bytes); c is appended at 17 and ends
    // at 32. Putting 0x7f into the low byte of an offset moves that block to 127, well past the
    // end.
    for (const Damage& damage : damages) {
        SCOPED_TRACE(damage.name);
        ScratchDirectory folder;
        std::string prepared;
        {
            // Closed after PreCommit without Apply, as if the process had stopped between the two
            // phases. The log's bytes are kept in memory so that they can be damaged and later
            // restored.
            StoreHarness store(folder.Path());
            store.Put(u"a", "alpha");
            store.Put(u"b", "beta");
            store.Commit();
            store.Remove(u"a");
            store.Put(u"c", "gamma-gamma"); // appended: a's block stays free
            store.PreCommit();
            prepared = ReadFile(store.log->GetPreparedName());
        }
        StoreHarness store(folder.Path());
        const std::string data = ReadFile(store.config.FileName(".dat"));
        const std::string pel = ReadFile(store.config.FileName(".pel"));
        std::string damaged = prepared;
        damage.apply(damaged);
        WriteFile(store.log->GetPreparedName(), damaged);
        // The whole log has to be checked before the first write, because some of the damage sits
        // at its very end, behind a valid entry.
        EXPECT_ANY_THROW(store.Apply());
        EXPECT_EQ(ReadFile(store.config.FileName(".dat")), data);
        EXPECT_EQ(ReadFile(store.config.FileName(".pel")), pel);
        // The refused log stays as it was found, neither deleted nor rewritten.
        EXPECT_EQ(ReadFile(store.log->GetPreparedName()), damaged);
        // Repaired, it applies.
        WriteFile(store.log->GetPreparedName(), prepared);
        // The same store object is used again, so the refused attempt must not have left it in a
        // state that blocks a later one.
        store.Apply();
        EXPECT_EQ(store.Get(u"c"), "gamma-gamma");
    }
}

} // namespace
} // namespace DocumentsManagerNS
