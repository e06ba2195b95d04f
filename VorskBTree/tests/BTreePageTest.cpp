// The layout of one page: slots, record encodings, children, space,
// compaction, and refusal of damaged pages.

#include <VorskBTree/VorskBTreeExceptions.h>

#include "BTreeTestSupport.h"
#include "VorskTestSupport.h"

#include <cstring>
#include <memory>

namespace VorskBTree {
namespace {

using Testing::KeyOf;
using Testing::MakeRecord;
using Testing::ScratchDirectory;
using Testing::ScratchPage;
using Testing::U32;
using Testing::U64;
using Testing::ValueOf;
using Vorsk::Testing::Hex;
using Access = BTreeTestAccess;

// Record data grows up from byte 48 while the directory grows down from this end, so the tests
// address slots and children as PS minus an offset.
constexpr std::uint32_t PS = PAGE_SIZE;

// Each test hands ScratchPage pages to the page routines through Access. The tree decides how a
// record is encoded, and the page is passed separately, so one tree can serve several pages in a
// test.
class PageLayout : public ::testing::Test {
protected:
    // A tree of the given record shape; its file is incidental.
    ByteTree& Tree(ByteTree::Options options = {})
    {
        // The current count makes the file name unique (t0.btr, t1.btr and so on), so a test may
        // hold several trees at once.
        trees.push_back(std::make_unique<ByteTree>(scratch.File("t" + std::to_string(trees.size()) + ".btr"),
                                                   options));
        // The reference stays valid when later calls grow the vector, because the vector holds
        // pointers and the trees themselves do not move.
        return *trees.back();
    }

    // Declared before the trees so that it is destroyed after them: members go in reverse order,
    // and each tree is gone before the directory its file lies in.
    ScratchDirectory scratch;
    std::vector<std::unique_ptr<ByteTree>> trees;
};

// The records of a page as "key=value" texts, in slot order.
std::vector<std::string> PageRecords(const BTree& tree, const PageHeader* page)
{
    std::vector<std::string> records;
    // Slots count from 1, so the last valid slot equals RecordCount.
    for (std::uint32_t slot = 1; slot <= page->RecordCount; ++slot) {
        const Record record = Access::GetRecord(tree, page, slot);
        records.push_back(KeyOf(record) + "=" + ValueOf(record));
    }
    return records;
}

TEST_F(PageLayout, EmptyLeafReadsAnEmptyRecordAtDataEnd)
{
    ByteTree& tree = Tree();
    ScratchPage page(true);
    // With no records, slot 0, the first slot and one far past the count must all give the same
    // empty record instead of throwing.
    for (std::uint32_t slot : {0u, 1u, 7u}) {
        const Record record = Access::GetRecord(tree, page.Get(), slot);
        // The header takes 48 bytes, so DataEnd of an empty page is 48. Key and value both point
        // there with size 0; neither is null.
        EXPECT_EQ(record.Key, reinterpret_cast<const std::uint8_t*>(page.Get()) + 48);
        EXPECT_EQ(record.KeySize, 0u);
        EXPECT_EQ(record.Value, record.Key);
        EXPECT_EQ(record.ValueSize, 0u);
    }
    EXPECT_EQ(Access::FreeSpace(tree, page.Get()), PS - 48);
}

TEST_F(PageLayout, LeafRecordsAreLengthKeyLengthValueWithSlotsFromTheEnd)
{
    ByteTree& tree = Tree();
    ScratchPage page(true);
    Access::InsertRecord(tree, MakeRecord("bb", "2"), page.Get(), 1);
    // Appending at RecordCount + 1 moves no slot.
    Access::InsertRecord(tree, MakeRecord("cc", "33"), page.Get(), 2);
    // Inserting at 1 moves both slots up.
    Access::InsertRecord(tree, MakeRecord("a", ""), page.Get(), 1);

    // Each length is 4 bytes. "bb" takes 4+2+4+1 = 11 bytes at 48, "cc" takes 12 at 59 and "a"
    // takes 9 at 71, which gives DataSize 32 and DataEnd 80. Data stays in insertion order; key
    // order lives in the slots alone.
    EXPECT_EQ(Hex(page.Bytes(48, 32)),
              Hex(U32(2) + "bb" + U32(1) + "2" + U32(2) + "cc" + U32(2) + "33" + U32(1) + "a" + U32(0)));
    // Slot 1 (the last insertion, at 71) at the very end, then 48 and 59.
    EXPECT_EQ(Hex(page.Bytes(PS - 12, 12)), Hex(U32(59) + U32(48) + U32(71)));
    EXPECT_EQ(page->RecordCount, 3u);
    EXPECT_EQ(page->DataSize, 32u);
    EXPECT_EQ(page->DataEnd, 80u);
    EXPECT_EQ(page->DirectorySize, 12u);
    EXPECT_EQ(PageRecords(tree, page.Get()), (std::vector<std::string>{"a=", "bb=2", "cc=33"}));
    // Free space is what remains after the header, the encoded records and 4 bytes for each slot.
    EXPECT_EQ(Access::FreeSpace(tree, page.Get()), PS - 48 - 32 - 12);
}

TEST_F(PageLayout, FixedSizesStoreNoLengths)
{
    struct Case {
        bool fixedKey;
        bool hasValue;
        bool fixedValue;
        std::uint32_t recordBytes; // encoded, without the slot
    };
    // A fixed size drops its 4-byte length: a 4-byte key with an 8-byte value takes 12 bytes when
    // both are fixed and 20 when neither is. Without values, neither a value nor its length is
    // stored, even if a fixed value length is set.
    for (const Case& c : {Case{true, true, true, 4 + 8}, Case{false, true, true, 4 + 4 + 8},
                          Case{true, true, false, 4 + 8 + 4}, Case{false, true, false, 4 + 8 + 8},
                          Case{true, false, true, 4}, Case{false, false, true, 8}}) {
        ByteTree::Options options;
        options.fixedKeySize = c.fixedKey;
        options.hasValue = c.hasValue;
        options.fixedValueSize = c.fixedValue;
        options.fixedKeyLength = 4;
        options.fixedValueLength = 8;
        ByteTree& tree = Tree(options);
        ScratchPage page(true);
        const std::string key = "KKKK";
        const std::string value = c.hasValue ? "VVVVVVVV" : "";
        const Record record = MakeRecord(key, value);
        // The extra 4 bytes are the slot that the insertion adds to the directory.
        EXPECT_EQ(Access::RequiredSpace(tree, page.Get(), record), c.recordBytes + 4);
        Access::InsertRecord(tree, record, page.Get(), 1);
        EXPECT_EQ(page->DataSize, c.recordBytes);
        EXPECT_EQ(page->DataEnd, 48 + c.recordBytes);
        const Record back = Access::GetRecord(tree, page.Get(), 1);
        EXPECT_EQ(KeyOf(back), "KKKK");
        EXPECT_EQ(ValueOf(back), c.hasValue ? "VVVVVVVV" : "");
        if (!c.hasValue) {
            // A tree without values reports a null value pointer, unlike an empty value in a tree
            // that has values.
            EXPECT_EQ(back.Value, nullptr);
        }
    }
}

TEST_F(PageLayout, FiveLargestRecordsFitOneLeaf)
{
    ByteTree& tree = Tree();
    // The limit follows from the page: (65536 - 48) / 5 rounds down to 13097 bytes per record,
    // less 8 for the two lengths and 4 for the slot, which is 13085 for key and value together.
    ASSERT_EQ(tree.GetMaxRecordSize(), 13085u);
    ScratchPage page(true);
    const std::string key(13000, 'k');
    const std::string value(13085 - 13000, 'v');
    for (std::uint32_t slot = 1; slot <= 5; ++slot) {
        const Record record = MakeRecord(key, value);
        ASSERT_LE(Access::RequiredSpace(tree, page.Get(), record), Access::FreeSpace(tree, page.Get())) << slot;
        Access::InsertRecord(tree, record, page.Get(), slot);
    }
    EXPECT_EQ(page->RecordCount, 5u);
    // Five records end at 48 + 5 * 13093 = 65513, and 20 bytes of slots bring that to 65533, so 3
    // bytes stay unused.
    EXPECT_LE(page->DataEnd + page->DirectorySize, PS);
    EXPECT_EQ(KeyOf(Access::GetRecord(tree, page.Get(), 5)), key);
}

TEST_F(PageLayout, DeletionLeavesAHoleThatCompactionClosesIdentically)
{
    ByteTree& tree = Tree();
    ScratchPage page(true);
    // Each record encodes to 20009 bytes. Three of them end at 60075, which leaves too little room
    // for a fourth until one is deleted.
    const std::string big(20000, 'b');
    Access::InsertRecord(tree, MakeRecord("a", big), page.Get(), 1);
    Access::InsertRecord(tree, MakeRecord("b", big), page.Get(), 2);
    Access::InsertRecord(tree, MakeRecord("c", big), page.Get(), 3);
    const std::uint32_t freeBefore = Access::FreeSpace(tree, page.Get());
    const std::uint32_t dataEnd = page->DataEnd;

    Access::DeleteRecord(tree, page.Get(), 2);
    // Free space counts the hole as well as the gap behind DataEnd: the lengths, key and value
    // come back, and so does the slot. Enough free space therefore does not mean enough contiguous
    // space.
    EXPECT_EQ(Access::FreeSpace(tree, page.Get()), freeBefore + 4 + 1 + 4 + 20000 + 4);
    EXPECT_EQ(page->DataEnd, dataEnd);
    EXPECT_EQ(PageRecords(tree, page.Get()), (std::vector<std::string>{"a=" + big, "c=" + big}));

    // Does not fit behind DataEnd: the page is compacted first.
    Access::InsertRecord(tree, MakeRecord("d", big), page.Get(), 3);
    // DataEnd equal to header plus DataSize means that no hole is left.
    EXPECT_EQ(page->DataEnd, 48 + page->DataSize);

    // The same three records inserted without any deletion give the reference for a compacted
    // page.
    ScratchPage direct(true);
    Access::InsertRecord(tree, MakeRecord("a", big), direct.Get(), 1);
    Access::InsertRecord(tree, MakeRecord("c", big), direct.Get(), 2);
    Access::InsertRecord(tree, MakeRecord("d", big), direct.Get(), 3);
    EXPECT_EQ(PageRecords(tree, page.Get()), PageRecords(tree, direct.Get()));
    EXPECT_EQ(page->DataSize, direct->DataSize);
    // This covers the header, its counters and all record data; the slots are compared next. The
    // unused gap between them is left out, since old bytes may remain there.
    EXPECT_EQ(page.Bytes(0, page->DataEnd), direct.Bytes(0, direct->DataEnd));
    EXPECT_EQ(page.Bytes(PS - 12, 12), direct.Bytes(PS - 12, 12));
}

TEST_F(PageLayout, ShrinkKeepsTheOrderOfRecordsInTheDataArea)
{
    ByteTree& tree = Tree();
    ScratchPage page(true);
    // Each record takes 10 bytes, so z, x and y lie at 48, 58 and 68 while the slots read x, y, z.
    Access::InsertRecord(tree, MakeRecord("z", "1"), page.Get(), 1);
    Access::InsertRecord(tree, MakeRecord("x", "2"), page.Get(), 1);
    Access::InsertRecord(tree, MakeRecord("y", "3"), page.Get(), 2);
    Access::DeleteRecord(tree, page.Get(), 3); // "z", the first bytes
    // Deletion alone leaves the hole at 48. Shrinking moves both remaining records down by 10
    // bytes, and their slots must follow.
    Access::ShrinkPage(tree, page.Get());
    EXPECT_EQ(Hex(page.Bytes(48, 20)), Hex(U32(1) + "x" + U32(1) + "2" + U32(1) + "y" + U32(1) + "3"));
    EXPECT_EQ(page->DataEnd, 68u);
    EXPECT_EQ(PageRecords(tree, page.Get()), (std::vector<std::string>{"x=2", "y=3"}));
}

TEST_F(PageLayout, MoveRecordsCopiesThenDeletes)
{
    ByteTree& tree = Tree();
    ScratchPage left(true);
    ScratchPage right(true);
    for (std::uint32_t i = 1; i <= 5; ++i)
        Access::InsertRecord(tree, MakeRecord(std::string(1, char('0' + i)), "v"), left.Get(), i);
    Access::InsertRecord(tree, MakeRecord("9", "v"), right.Get(), 1);
    // The range 4 to 5 includes both ends. The records go in from slot 1 of the target in their
    // old order, so the "9" already there moves up to slot 3.
    Access::MoveRecords(tree, left.Get(), 4, 5, right.Get(), 1);
    EXPECT_EQ(PageRecords(tree, left.Get()), (std::vector<std::string>{"1=v", "2=v", "3=v"}));
    EXPECT_EQ(PageRecords(tree, right.Get()), (std::vector<std::string>{"4=v", "5=v", "9=v"}));
}

TEST_F(PageLayout, InternalPageLayoutAndChildren)
{
    ByteTree& tree = Tree();
    ScratchPage page(false);
    // Child 0 has no key of its own and sits in the last 8 bytes of the page, so it can be set
    // while the page has no keys.
    Access::SetChild(tree, page.Get(), 0, 100);
    Access::InsertKey(tree, MakeRecord("m"), page.Get(), 1);
    Access::SetChild(tree, page.Get(), 1, 200);
    // Child 0 at the end, then key offset 1, then child 1.
    EXPECT_EQ(Hex(page.Bytes(PS - 20, 20)), Hex(U64(200) + U32(48) + U64(100)));
    // The directory takes 8 bytes for child 0 and 12 for each key: a 4-byte offset and an 8-byte
    // right child.
    EXPECT_EQ(page->DirectorySize, 20u);
    EXPECT_EQ(Hex(page.Bytes(48, 5)), Hex(U32(1) + "m"));
    // Internal records take their key and 12 bytes of directory; no value.
    EXPECT_EQ(Access::RequiredSpace(tree, page.Get(), MakeRecord("abc", "ignored")), 3 + 4 + 12u);
    const Record key = Access::GetRecord(tree, page.Get(), 1);
    EXPECT_EQ(key.Value, nullptr);
    EXPECT_EQ(key.ValueSize, 0u);

    // Inserting before key 1 duplicates child 1 until the caller sets it.
    Access::InsertKey(tree, MakeRecord("f"), page.Get(), 1);
    EXPECT_EQ(Access::GetChild(tree, page.Get(), 0), 100u);
    EXPECT_EQ(Access::GetChild(tree, page.Get(), 1), 200u);
    EXPECT_EQ(Access::GetChild(tree, page.Get(), 2), 200u);
    Access::SetChild(tree, page.Get(), 1, 150);
    EXPECT_EQ(KeyOf(Access::GetRecord(tree, page.Get(), 1)), "f");
    EXPECT_EQ(KeyOf(Access::GetRecord(tree, page.Get(), 2)), "m");

    // The lookup turns a child's page number into its index; the children are now 100, 150 and
    // 200. A result of 0 can also mean that the page is not a child here.
    EXPECT_EQ(Access::ChildrenNumber(tree, page.Get(), 200), 2u);
    EXPECT_EQ(Access::ChildrenNumber(tree, page.Get(), 100), 0u);
    EXPECT_EQ(Access::ChildrenNumber(tree, page.Get(), 999), 0u); // not a child: as child 0

    // Removing key 1 removes child 1, the one to its right; never child 0.
    Access::DeleteKey(tree, page.Get(), 1);
    EXPECT_EQ(page->RecordCount, 1u);
    EXPECT_EQ(page->DirectorySize, 20u);
    EXPECT_EQ(Access::GetChild(tree, page.Get(), 0), 100u);
    EXPECT_EQ(Access::GetChild(tree, page.Get(), 1), 200u);
    EXPECT_EQ(KeyOf(Access::GetRecord(tree, page.Get(), 1)), "m");
}

TEST_F(PageLayout, ReplaceKeyInPlaceOrMoved)
{
    ByteTree& tree = Tree();
    // The replacement keys come from a leaf. Only the key is taken over, because internal pages
    // store no values.
    ScratchPage source(true);
    Access::InsertRecord(tree, MakeRecord("k", "value"), source.Get(), 1);
    Access::InsertRecord(tree, MakeRecord("longer-key", "value"), source.Get(), 2);

    ScratchPage page(false);
    Access::SetChild(tree, page.Get(), 0, 1);
    Access::InsertKey(tree, MakeRecord("mid"), page.Get(), 1);
    Access::SetChild(tree, page.Get(), 1, 2);
    Access::InsertKey(tree, MakeRecord("top"), page.Get(), 2);
    Access::SetChild(tree, page.Get(), 2, 3);

    // Shorter: in place; DataEnd stays, DataSize shrinks.
    const std::uint32_t dataEnd = page->DataEnd;
    const std::uint32_t dataSize = page->DataSize;
    Access::ReplaceKey(tree, source.Get(), 1, page.Get(), 1);
    EXPECT_EQ(page->DataEnd, dataEnd);
    // "mid" becomes "k", 2 bytes less. The bytes given up become a hole, so DataSize falls while
    // DataEnd stays.
    EXPECT_EQ(page->DataSize, dataSize - 2);
    EXPECT_EQ(KeyOf(Access::GetRecord(tree, page.Get(), 1)), "k");

    // Longer: rewritten at the end, the children unchanged.
    Access::ReplaceKey(tree, source.Get(), 2, page.Get(), 1);
    EXPECT_EQ(KeyOf(Access::GetRecord(tree, page.Get(), 1)), "longer-key");
    EXPECT_EQ(KeyOf(Access::GetRecord(tree, page.Get(), 2)), "top");
    for (std::uint32_t i = 0; i <= 2; ++i)
        EXPECT_EQ(Access::GetChild(tree, page.Get(), i), i + 1u);
    // Two keys and three children take 8 + 2 * 12 bytes; replacing a key adds no directory entry.
    EXPECT_EQ(page->DirectorySize, 32u);
}

TEST_F(PageLayout, MoveKeysTakesTheirRightChildren)
{
    ByteTree& tree = Tree();
    ScratchPage left(false);
    ScratchPage right(false);
    Access::SetChild(tree, left.Get(), 0, 10);
    for (std::uint32_t i = 1; i <= 4; ++i) {
        // Keys 1 to 4 are b, c, d and e, with right children 11 to 14.
        Access::InsertKey(tree, MakeRecord(std::string(1, char('a' + i))), left.Get(), i);
        Access::SetChild(tree, left.Get(), i, 10 + i);
    }
    Access::SetChild(tree, right.Get(), 0, 99);
    // Keys d and e bring children 13 and 14 along. The target's child 0 stays 99, and the source
    // keeps children 10 to 12.
    Access::MoveKeys(tree, left.Get(), 3, 4, right.Get(), 1);
    EXPECT_EQ(left->RecordCount, 2u);
    EXPECT_EQ(right->RecordCount, 2u);
    EXPECT_EQ(KeyOf(Access::GetRecord(tree, right.Get(), 1)), "d");
    EXPECT_EQ(KeyOf(Access::GetRecord(tree, right.Get(), 2)), "e");
    EXPECT_EQ(Access::GetChild(tree, right.Get(), 0), 99u);
    EXPECT_EQ(Access::GetChild(tree, right.Get(), 1), 13u);
    EXPECT_EQ(Access::GetChild(tree, right.Get(), 2), 14u);
    EXPECT_EQ(Access::GetChild(tree, left.Get(), 2), 12u);
}

TEST_F(PageLayout, InternalPageCompactsPastItsChildren)
{
    ByteTree& tree = Tree();
    ScratchPage page(false);
    Access::SetChild(tree, page.Get(), 0, 7);
    const std::string big(30000, 'k');
    Access::InsertKey(tree, MakeRecord("a" + big), page.Get(), 1);
    Access::SetChild(tree, page.Get(), 1, 8);
    Access::InsertKey(tree, MakeRecord("b" + big), page.Get(), 2);
    Access::SetChild(tree, page.Get(), 2, 9);
    // This drops child 8 along with the first key and leaves children 7 and 9. The 30005 bytes of
    // the deleted key become a hole at the start of the data.
    Access::DeleteKey(tree, page.Get(), 1);
    // Needs the hole: compaction must read key offsets past the children.
    Access::InsertKey(tree, MakeRecord("c" + big), page.Get(), 2);
    Access::SetChild(tree, page.Get(), 2, 10);
    EXPECT_EQ(KeyOf(Access::GetRecord(tree, page.Get(), 1)), "b" + big);
    EXPECT_EQ(KeyOf(Access::GetRecord(tree, page.Get(), 2)), "c" + big);
    EXPECT_EQ(Access::GetChild(tree, page.Get(), 0), 7u);
    EXPECT_EQ(Access::GetChild(tree, page.Get(), 1), 9u);
    EXPECT_EQ(Access::GetChild(tree, page.Get(), 2), 10u);
    EXPECT_EQ(page->DataEnd, 48 + page->DataSize);
}

TEST_F(PageLayout, DamagedPagesAreRefusedNotReadPast)
{
    ByteTree& tree = Tree();
    struct Case {
        const char* what;
        // A plain function pointer is enough because the lambdas below capture nothing.
        void (*damage)(PageHeader* page);
    };
    // The intact record has its key length at 48, "k" at 52, its value length at 53 and "v" at 57.
    // Slot offset 0xFFFE still lies in the page, but a 4-byte length starting there would run past
    // its end.
    const Case cases[] = {
        {"slot beyond the page", [](PageHeader* page) { std::memcpy(reinterpret_cast<char*>(page) + PS - 4, "\xFE\xFF\x00\x00", 4); }},
        {"slot inside the header", [](PageHeader* page) { std::memcpy(reinterpret_cast<char*>(page) + PS - 4, "\x10\x00\x00\x00", 4); }},
        {"key longer than the page", [](PageHeader* page) { std::memcpy(reinterpret_cast<char*>(page) + 48, "\xFF\xFF\x00\x00", 4); }},
        {"value longer than the page", [](PageHeader* page) { std::memcpy(reinterpret_cast<char*>(page) + 53, "\xFF\xFF\x00\x00", 4); }},
        {"record count past the directory", [](PageHeader* page) { page->RecordCount = 20000; }},
    };
    for (const Case& c : cases) {
        // Every case damages a fresh page, so that one kind of damage cannot cause the exception
        // expected of another.
        ScratchPage page(true);
        Access::InsertRecord(tree, MakeRecord("k", "v"), page.Get(), 1);
        c.damage(page.Get());
        // Raising the count leaves slot 1 intact, so this case must read the slot that the false
        // count admits: 20000 slots of 4 bytes need 80000 bytes, more than the page has.
        const std::uint32_t slot = page->RecordCount == 20000 ? 20000 : 1;
        EXPECT_THROW(Access::GetRecord(tree, page.Get(), slot), BTreeException) << c.what;
    }
}

} // namespace
} // namespace VorskBTree
