/*
 * Drives the static VorskMessages catalogue through its whole life: filling it from compiled
 * images, streams, files or single calls, reading and deleting texts by module, id and language,
 * walking it with an iterator, and saving it again. The catalogue is shared by the process and
 * exists while at least one VorskMessagesInit does, so the fixture holds one for each test. Binary
 * data is spelled out byte by byte to pin the format, and failures are compared by their exact
 * exception text.
 */
#include <VorskBase/VorskByteStreamBuf.h>
#include <VorskBase/VorskException.h>
#include <VorskBase/VorskMessages.h>

#include <VorskMem/VorskMemoryPool.h>

#include "VorskTestSupport.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <stdexcept>
#include <unistd.h>

namespace {

using namespace Vorsk;
using Vorsk::Testing::Bytes;
using Vorsk::Testing::Hex;

const char16_t BTREE_TEXT[] = u"The fixed record size is not valid for B-Tree %1.";

// The image of one entry with two language slots, English only, as the
// libraries compile it.
std::string BTreeImage()
{
    // The fields are the entry count 1, the name length 10 and the name, the id 2, the slot count
    // 2, then for the first slot a presence byte 1 and a text length in bytes. That length is
    // 0x62, or 98: 49 characters of two bytes each. Numbers are stored low byte first.
    std::string image = Bytes({1, 0, 0, 0, 10, 0, 0, 0}) + "VorskBTree" + Bytes({2, 0, 0, 0, 2, 0, 0, 0, 1, 0x62, 0, 0, 0});
    for (const char16_t* p = BTREE_TEXT; *p != 0; ++p)
        image += Bytes({*p & 0xFF, *p >> 8});
    // The closing zero is the presence byte of the second slot: an empty slot has neither length
    // nor text.
    return image + Bytes({0});
}

// Loading through a stream passes no source name, so the check for an already loaded source plays
// no part here.
void LoadBytes(const std::string& bytes)
{
    ByteStreamBuf buffer(bytes);
    BinaryStream stream(buffer);
    VorskMessages::Load(stream);
}

// Takes a plain function pointer, so the lambdas passed in can't capture and must build their data
// themselves. An exception of another type passes through and fails the test, and an action that
// throws nothing gives the fixed text at the end.
std::string MessageExceptionText(void (*action)())
{
    try {
        action();
    } catch (const MessageException& error) {
        return Testing::Utf8(error.What());
    }
    return "(no MessageException)";
}

class MessagesTest : public testing::Test {
protected:
    VorskMessagesInit m_Catalogue;
};

TEST_F(MessagesTest, ReadsTheCompiledImageLayout)
{
    const std::string image = BTreeImage();
    // The terms follow the image field by field: entry count, name length, name, id, slot count,
    // presence byte, text length, text, and the empty second slot.
    ASSERT_EQ(image.size(), 4u + 4 + 10 + 4 + 4 + 1 + 4 + 98 + 1);
    VorskMessages::Load(image.data(), static_cast<std::uint32_t>(image.size()), "VorskBTreeMsg-I");
    EXPECT_EQ(VorskMessages::ReadMessage("VorskBTree", 2), BTREE_TEXT);
    // The French slot is empty, so the English text is returned.
    EXPECT_EQ(VorskMessages::ReadMessage("VorskBTree", 2, VorskMessages::FRENCH), BTREE_TEXT);
    EXPECT_TRUE(VorskMessages::IsLoaded("VorskBTreeMsg-I"));

    // The same image again is read once per process.
    VorskMessages::Load(image.data(), static_cast<std::uint32_t>(image.size()), "VorskBTreeMsg-I");
    EXPECT_EQ(VorskMessages::ReadMessage("VorskBTree", 2), BTREE_TEXT);
}

TEST_F(MessagesTest, WriterUsesSevenSlotsInMapOrder)
{
    // B is added first, yet A must come first in the saved bytes, because entries are written in
    // key order and not in the order they were added.
    VorskMessages::AddMessage(u"b", "B", 1, 0);
    VorskMessages::AddMessage(u"a", "A", 7, 5);
    ByteStreamBuf buffer;
    BinaryStream stream(buffer);
    VorskMessages::Save(stream);
    // Each entry is written with seven slots, however few are filled. For A the text sits in slot
    // 5, so five zero bytes come before its presence byte and one follows the text. For B it sits
    // in slot 0, and six zero bytes follow.
    const std::string expected = Bytes({2, 0, 0, 0})
        + Bytes({1, 0, 0, 0, 'A', 7, 0, 0, 0, 7, 0, 0, 0, 0, 0, 0, 0, 0, 1, 2, 0, 0, 0, 'a', 0, 0})
        + Bytes({1, 0, 0, 0, 'B', 1, 0, 0, 0, 7, 0, 0, 0, 1, 2, 0, 0, 0, 'b', 0, 0, 0, 0, 0, 0, 0});
    EXPECT_EQ(Hex(buffer.Bytes()), Hex(expected));

    // The catalogue has to be emptied before the bytes are loaded back, since a text that is
    // already present makes the load throw.
    VorskMessages::Clear();
    EXPECT_THROW(VorskMessages::ReadMessage("A", 7), MessageException);
    LoadBytes(buffer.Bytes());
    EXPECT_EQ(VorskMessages::ReadMessage("A", 7, VorskMessages::DUTCH), u"a");
    // The entry exists but its English slot is empty. That gives an empty text and not an
    // exception, and the Dutch text does not stand in for it.
    EXPECT_EQ(VorskMessages::ReadMessage("A", 7, VorskMessages::ENGLISH), u"");
}

TEST_F(MessagesTest, KeysOrderByModuleBytesThenSignedId)
{
    // The ids must compare as signed numbers, or -1 would come after 1. The module bytes must
    // compare as unsigned, or 0xE9 would be negative and come before 'M' and 'Z'.
    VorskMessages::AddMessage(u"1", "M", 1, 0);
    VorskMessages::AddMessage(u"-1", "M", -1, 0);
    VorskMessages::AddMessage(u"e", "\xE9", 0, 0);
    VorskMessages::AddMessage(u"z", "Z", 0, 0);
    std::vector<std::u16string> order;
    VorskMessagesIterator it;
    while (it.NextMessage())
        order.push_back(it.GetMessageString());
    EXPECT_EQ(order, (std::vector<std::u16string>{u"-1", u"1", u"z", u"e"}));
}

TEST_F(MessagesTest, AddDeleteAndErrors)
{
    VorskMessages::AddMessage(std::string("narrow \xE9"), "M", 1);
    EXPECT_EQ(VorskMessages::ReadMessage("M", 1), u"narrow \u00E9");
    EXPECT_EQ(MessageExceptionText([] { VorskMessages::AddMessage(u"again", "M", 1); }),
              "VorskMessages Error: The message already exists in the database.");

    // Deleting one language empties its slot but keeps the entry, so reading gives an empty text
    // and the same slot can be filled again. Language -1 below removes the entry as a whole, and
    // reading then throws.
    VorskMessages::DeleteMessage("M", 1, VorskMessages::ENGLISH);
    EXPECT_EQ(VorskMessages::ReadMessage("M", 1), u"");
    VorskMessages::AddMessage(u"again", "M", 1);
    VorskMessages::DeleteMessage("M", 1, -1);
    EXPECT_EQ(MessageExceptionText([] { VorskMessages::ReadMessage("M", 1); }),
              "VorskMessages Error: Message not found in database.");
}

TEST_F(MessagesTest, LanguagesAndNames)
{
    // The value is the number of languages, so the valid indexes run from 0 to 6 and 7 is already
    // out of range.
    EXPECT_EQ(VorskMessages::GetMaxLanguage(), 7);
    EXPECT_EQ(VorskMessages::CurrentLanguage(), VorskMessages::ENGLISH);
    EXPECT_EQ(VorskMessages::GetLanguageName(0), "English");
    // The expected spelling has to match the name table letter for letter.
    EXPECT_EQ(VorskMessages::GetLanguageName(6), "Portugese");
    EXPECT_THROW(VorskMessages::GetLanguageName(-1), std::out_of_range);
    EXPECT_THROW(VorskMessages::GetLanguageName(7), std::out_of_range);

    VorskMessages::AddMessage(u"en", "M", 1, 0);
    VorskMessages::AddMessage(u"de", "M", 1, VorskMessages::GERMAN);
    // ReadMessage without a language uses the current one. Italian has no text here and falls back
    // to English, not to the current German.
    VorskMessages::CurrentLanguage(VorskMessages::GERMAN);
    EXPECT_EQ(VorskMessages::ReadMessage("M", 1), u"de");
    EXPECT_EQ(VorskMessages::ReadMessage("M", 1, VorskMessages::ITALIAN), u"en");
}

TEST_F(MessagesTest, IteratorYieldsEveryNonEmptyText)
{
    // The iterator is created while the catalogue is empty and still finds the texts added
    // afterwards, because the search starts with the first NextMessage.
    VorskMessagesIterator it;
    // A new iterator stands before the first text, so its getters throw until NextMessage has
    // returned true.
    EXPECT_EQ(MessageExceptionText([] { VorskMessagesIterator().GetModule(); }), "Invalid iterator!");
    VorskMessages::AddMessage(u"english", "M", 3, VorskMessages::ENGLISH);
    VorskMessages::AddMessage(u"dutch", "M", 3, VorskMessages::DUTCH);

    ASSERT_TRUE(it.NextMessage());
    EXPECT_EQ(it.GetModule(), "M");
    EXPECT_EQ(it.GetMessageId(), 3);
    EXPECT_EQ(it.GetLanguage(), 0);
    EXPECT_EQ(it.GetMessageString(), u"english");
    // The iterator stays on the same key and moves on to its next filled slot, skipping the empty
    // slots 1 to 4.
    ASSERT_TRUE(it.NextMessage());
    EXPECT_EQ(it.GetLanguage(), 5);
    EXPECT_EQ(it.GetMessageString(), u"dutch");
    EXPECT_FALSE(it.NextMessage());
    // Once NextMessage has returned false, the iterator has no position and the getters throw
    // again.
    EXPECT_THROW(it.GetLanguage(), MessageException);
}

TEST_F(MessagesTest, LoadStopsAtATextAlreadyPresent)
{
    // The same key and language as in the image, so the load meets a filled slot and throws
    // instead of overwriting it.
    VorskMessages::AddMessage(BTREE_TEXT, "VorskBTree", 2, 0);
    const std::string image = BTreeImage();
    ByteStreamBuf buffer(image);
    BinaryStream stream(buffer);
    EXPECT_THROW(VorskMessages::Load(stream), MessageException);
}

TEST_F(MessagesTest, FileRoundTripAndFileErrors)
{
    char path[] = "/tmp/vorsk-messages-XXXXXX";
    // mkstemp replaces the X characters in path with a unique name and creates the file. The
    // descriptor is closed at once because Save and Load open the path themselves.
    const int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    close(fd);

    VorskMessages::AddMessage(u"saved %1", "File", 9, 0);
    VorskMessages::Save(path);
    VorskMessages::Clear();
    VorskMessages::Load(std::string(path));
    EXPECT_EQ(VorskMessages::ReadMessage("File", 9), u"saved %1");
    EXPECT_TRUE(VorskMessages::IsLoaded(path));
    // After Clear the first load succeeds and records the file name, so the second one throws. A
    // repeated image is passed over silently, but a repeated file is an error.
    EXPECT_EQ(MessageExceptionText([] {
                  char again[] = "/tmp/vorsk-messages-reload";
                  VorskMessages::Save(again);
                  VorskMessages::Clear();
                  VorskMessages::Load(std::string(again));
                  VorskMessages::Load(std::string(again));
              }),
              "VorskMessages: File already loaded!");
    // The file is removed out here because the exception leaves the lambda before any cleanup in
    // it could run.
    std::remove("/tmp/vorsk-messages-reload");
    std::remove(path);

    EXPECT_EQ(MessageExceptionText([] { VorskMessages::Load(std::string()); }), "VorskMessages: Invalid file name!");
    EXPECT_EQ(MessageExceptionText([] { VorskMessages::Load(std::string("/nonexistent/catalogue")); }),
              "VorskMessages: File open error!");
    EXPECT_EQ(MessageExceptionText([] { VorskMessages::Save("/nonexistent/dir/catalogue"); }),
              "VorskMessages: Unable to open file to save the messages!");
}

TEST_F(MessagesTest, HostileCataloguesAreRejectedClearly)
{
    // The entry claims 8 slots, one more than the 7 languages, and is rejected at that count
    // before any slot is read.
    EXPECT_EQ(MessageExceptionText([] {
                  LoadBytes(Bytes({1, 0, 0, 0, 1, 0, 0, 0, 'M', 1, 0, 0, 0, 8, 0, 0, 0}));
              }),
              "VorskMessages Error: Invalid catalogue: an entry has more than 7 languages.");

    const char* truncated = "VorskMessages Error: Invalid catalogue: the data ends before its counts say.";
    // An entry count with no entries behind it.
    EXPECT_EQ(MessageExceptionText([] { LoadBytes(Bytes({0xFF, 0xFF, 0xFF, 0xFF})); }), truncated);
    // A module name that claims 4 GiB, and a text that claims 2 GiB: no
    // large allocation happens before the data runs out.
    if (!Testing::PoolCountsAllocations())
        GTEST_SKIP() << "the memory pool does not see this build's allocations";
    std::uint32_t current = 0, peakBefore = 0, peakAfter = 0;
    // The pool's peak is taken before and after both loads, because a large block that was freed
    // again would no longer show in the current amount.
    VorskMem::VorskGetMemoryAllocated(current, peakBefore);
    EXPECT_EQ(MessageExceptionText([] { LoadBytes(Bytes({1, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 'M'})); }), truncated);
    EXPECT_EQ(MessageExceptionText([] {
                  // The text length bytes 0, 0, 0, 0x80 make 0x80000000, while only two bytes of
                  // text follow.
                  LoadBytes(Bytes({1, 0, 0, 0, 1, 0, 0, 0, 'M', 1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 0x80, 'a', 0}));
              }),
              truncated);
    VorskMem::VorskGetMemoryAllocated(current, peakAfter);
    // Both loads together may raise the peak by less than 1 MiB, far below the sizes the data
    // claims.
    EXPECT_LT(peakAfter - peakBefore, 1u << 20);
}

TEST_F(MessagesTest, NamesAndTextsEndAtTheirFirstZero)
{
    // The name is three bytes, 'M', zero, 'X', and the text is six bytes, "a", zero, "b". Each is
    // cut at its zero, but the full length is still consumed: a reader that stopped at the zero
    // would take 'X' for the first byte of the id.
    LoadBytes(Bytes({1, 0, 0, 0, 3, 0, 0, 0, 'M', 0, 'X', 4, 0, 0, 0, 1, 0, 0, 0, 1, 6, 0, 0, 0, 'a', 0, 0, 0, 'b', 0}));
    EXPECT_EQ(VorskMessages::ReadMessage("M", 4), u"a");
}

// Uses no fixture, since the fixture's own registrar would keep the catalogue alive throughout.
TEST(Messages, RegistrarsCreateAndFreeTheCatalogue)
{
    // Other registrars may exist in the process, so counts are compared with this starting value,
    // and the freed catalogue is checked only when it was 0.
    const std::int32_t before = VorskMessagesInit::Count();
    {
        VorskMessagesInit first;
        {
            VorskMessagesInit second;
            VorskMessages::AddMessage(u"x", "Life", 1, 0);
            EXPECT_EQ(VorskMessagesInit::Count(), before + 2);
        }
        // The catalogue lives until the last registrar goes.
        EXPECT_EQ(VorskMessages::ReadMessage("Life", 1), u"x");
    }
    EXPECT_EQ(VorskMessagesInit::Count(), before);
    if (before == 0) {
        EXPECT_THROW(VorskMessages::ReadMessage("Life", 1), MessageException);
    }
}

} // namespace

namespace {

// A library loaded, unloaded and loaded again while it alone registers: its
// second registrar finds the catalogue freed and must load its image again.
TEST(Messages, AnImageRegisteredAgainAfterTheCatalogueWasFreedIsLoadedAgain)
{
    if (VorskMessagesInit::Count() != 0)
        GTEST_SKIP() << "another registrar keeps the catalogue alive";
    const std::string image = BTreeImage();
    // The registrar goes at the end of each round and takes the catalogue with it. If the record
    // of loaded names outlived the catalogue, round 1 would skip the image and ReadMessage would
    // throw.
    for (int round = 0; round < 2; ++round) {
        const VorskMessagesInit registrar(image.data(), static_cast<std::uint32_t>(image.size()), "ReloadedMsg-I");
        EXPECT_TRUE(VorskMessages::IsLoaded("ReloadedMsg-I")) << round;
        EXPECT_EQ(VorskMessages::ReadMessage("VorskBTree", 2), BTREE_TEXT) << round;
    }
    EXPECT_FALSE(VorskMessages::IsLoaded("ReloadedMsg-I"));
}

} // namespace
