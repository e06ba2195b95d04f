// The sub-folder and message lists of a mail folder: sorted by identifier
// bytes whatever the store's order, short-term identifiers replaced, and
// the positions a resumed walk goes on from.

#include "support/MAPICrawlerTestSupport.h"

#include <Crawlers/MAPIFolderList.h>
#include <Crawlers/MAPIMessageList.h>

#include <PlatformMAPI/MAPICodes.h>

#include <gtest/gtest.h>

#include <algorithm>

#include <string>
#include <vector>

namespace Tolvan::MAPIItemListTests {
namespace {

using Bytes = std::string;

Bytes IdentifierBytes(const VorskMAPI::EntryID& entryId)
{
    return Bytes(reinterpret_cast<const char*>(entryId.GetEntryID()), entryId.Size());
}

VorskMAPI::EntryID IdentifierOf(const Bytes& bytes)
{
    return VorskMAPI::EntryID(static_cast<std::uint32_t>(bytes.size()),
                              reinterpret_cast<const Platform::ENTRYID*>(bytes.data()));
}

class MAPIItemListTest : public MAPITesting::MailWorldFixture {
protected:
    void SetUp() override
    {
        inbox = &store->Root().AddFolder(u"Inbox", Bytes("\0\0\0\0\x10", 5));
        session = LoggedOnSession();
    }

    std::vector<Bytes> FolderListBytes(MAPIFolderList& list)
    {
        std::vector<Bytes> listed;
        for (auto position = list.First(running); !list.IsEnd(position); list.Next(position, running))
            listed.push_back(IdentifierBytes((*position)->first));
        return listed;
    }

    std::vector<Bytes> MessageListBytes(MAPIMessageList& list)
    {
        std::vector<Bytes> listed;
        for (auto position = list.First(running); !list.IsEnd(position); list.Next(position, running))
            listed.push_back(IdentifierBytes(**position));
        return listed;
    }

    const std::atomic<bool> running{false};
    MAPITesting::Mail::Folder* inbox = nullptr;
    VorskMAPI::SessionPtr session;
};

TEST_F(MAPIItemListTest, EmptyFolderGivesTheEndAtOnce)
{
    MAPIFolderList folders(session, OpenFolder(session, u"Inbox"));
    EXPECT_TRUE(folders.IsEnd(folders.First(running)));
    MAPIMessageList messages(session, OpenFolder(session, u"Inbox"));
    EXPECT_TRUE(messages.IsEnd(messages.First(running)));
    bool found = true;
    MAPIFolderList::Position last;
    EXPECT_TRUE(folders.IsEnd(folders.Find(IdentifierOf(Bytes("\0\x01", 2)), found, last)));
    EXPECT_FALSE(found);
    EXPECT_TRUE(folders.IsEnd(last));
    EXPECT_TRUE(messages.IsEnd(messages.PositionAfter(IdentifierOf(Bytes("\0\x01", 2)))));
}

TEST_F(MAPIItemListTest, SubFoldersComeOutAscendingByIdentifierBytesAPrefixFirst)
{
    // Listed by the store in this order.
    const std::vector<Bytes> added = {Bytes("\0\0\xff\x01", 4), Bytes("\0\0\x41", 3), Bytes("\0\0\x41\x00", 4),
                                      Bytes("\0\0\x7f", 3), Bytes("\0\0\x80", 3)};
    for (std::size_t index = 0; index < added.size(); ++index)
        inbox->AddFolder(u"F" + std::u16string(1, static_cast<char16_t>(u'0' + index)), added[index]);
    MAPIFolderList list(session, OpenFolder(session, u"Inbox"));
    EXPECT_EQ(FolderListBytes(list), (std::vector<Bytes>{Bytes("\0\0\x41", 3), Bytes("\0\0\x41\x00", 4),
                                                         Bytes("\0\0\x7f", 3), Bytes("\0\0\x80", 3),
                                                         Bytes("\0\0\xff\x01", 4)}));
    // Names travel with their identifiers.
    auto position = list.First(running);
    EXPECT_EQ((*position)->second, u"F1");
    EXPECT_EQ(list.Size(), 5u);
    EXPECT_TRUE(list.IsEnd(list.Clear()));
    EXPECT_EQ(list.Size(), 0u);
}

TEST_F(MAPIItemListTest, ShortTermIdentifiersAreReplacedByTheFolderOwnOne)
{
    // Identifiers made by the world: tables list their short-term form (first byte 0x80).
    MAPITesting::Mail::Folder& first = inbox->AddFolder(u"First");
    MAPITesting::Mail::Folder& second = inbox->AddFolder(u"Second");
    store->shortTermIDsInTables = true;
    ASSERT_EQ(static_cast<std::uint8_t>(first.ShortTermEntryID()[0]), 0x80);

    MAPIFolderList list(session, OpenFolder(session, u"Inbox"));
    std::vector<Bytes> expected{first.EntryID(), second.EntryID()};
    std::sort(expected.begin(), expected.end(), [](const Bytes& a, const Bytes& b) {
        return IdentifierOf(a) < IdentifierOf(b);
    });
    EXPECT_EQ(FolderListBytes(list), expected);

    // A sub-folder that cannot be opened (the first in table order) keeps
    // the table's identifier; the pass goes on with the next.
    world->Fail({"OpenEntry", Platform::MAPI_E_NO_ACCESS, 0, 1, inbox});
    const std::vector<Bytes> listed = FolderListBytes(list);
    EXPECT_NE(std::find(listed.begin(), listed.end(), first.ShortTermEntryID()), listed.end());
    EXPECT_NE(std::find(listed.begin(), listed.end(), second.EntryID()), listed.end());
}

TEST_F(MAPIItemListTest, AStopBeforeTheReadLeavesTheListUnsorted)
{
    inbox->AddFolder(u"B", Bytes("\0\x02", 2));
    inbox->AddFolder(u"A", Bytes("\0\x01", 2));
    MAPIFolderList list(session, OpenFolder(session, u"Inbox"));
    const std::atomic<bool> stopped{true};
    auto position = list.First(stopped);
    // Whatever was read stays in table order; nothing is sorted.
    if (!list.IsEnd(position)) {
        EXPECT_EQ(IdentifierBytes((*position)->first), Bytes("\0\x02", 2));
    }
}

TEST_F(MAPIItemListTest, FindInThreeFoldersGivesThePositionsAfterIt)
{
    inbox->AddFolder(u"C", Bytes("\0\x03", 2));
    inbox->AddFolder(u"A", Bytes("\0\x01", 2));
    inbox->AddFolder(u"B", Bytes("\0\x02", 2));
    MAPIFolderList list(session, OpenFolder(session, u"Inbox"));
    const auto first = list.First(running);
    bool found = false;
    MAPIFolderList::Position last;
    const auto afterMiddle = list.Find(IdentifierOf(Bytes("\0\x02", 2)), found, last);
    EXPECT_TRUE(found);
    EXPECT_EQ(afterMiddle, first + 2);
    EXPECT_EQ(last, first + 2);
    EXPECT_EQ((*last)->second, u"C");
    // Absent: the first greater item, not found.
    EXPECT_EQ(list.Find(IdentifierOf(Bytes("\0\x01\x05", 3)), found, last), first + 1);
    EXPECT_FALSE(found);
    EXPECT_TRUE(list.IsEnd(list.Find(IdentifierOf(Bytes("\0\x03", 2)), found, last)));
    EXPECT_TRUE(found);
}

TEST_F(MAPIItemListTest, MessagesSortedAndPositionsAfterPresentAndAbsentIdentifiers)
{
    for (const Bytes& id : {Bytes("\0\x09", 2), Bytes("\0\x03", 2), Bytes("\0\x05", 2), Bytes("\0\x03\x01", 3)})
        inbox->AddMessage(id);
    MAPIMessageList list(session, OpenFolder(session, u"Inbox"));
    EXPECT_EQ(MessageListBytes(list), (std::vector<Bytes>{Bytes("\0\x03", 2), Bytes("\0\x03\x01", 3),
                                                          Bytes("\0\x05", 2), Bytes("\0\x09", 2)}));
    const auto first = list.First(running);
    EXPECT_EQ(list.PositionAfter(IdentifierOf(Bytes("\0\x05", 2))), first + 3);
    EXPECT_EQ(list.PositionAfter(IdentifierOf(Bytes("\0\x04", 2))), first + 2);
    EXPECT_EQ(list.PositionAfter(IdentifierOf(Bytes("\0\x00", 2))), first);
    EXPECT_TRUE(list.IsEnd(list.PositionAfter(IdentifierOf(Bytes("\0\x0a", 2)))));
    EXPECT_TRUE(list.IsEnd(list.PositionAfter(IdentifierOf(Bytes("\0\x09", 2)))));
    EXPECT_TRUE(list.IsEnd(list.Clear()));
}

TEST_F(MAPIItemListTest, AFailingTableReadLeavesFirst)
{
    world->Fail({"GetContentsTable", Platform::MAPI_E_NO_ACCESS, 0, 1});
    MAPIMessageList list(session, OpenFolder(session, u"Inbox"));
    try {
        list.First(running);
        ADD_FAILURE() << "no error";
    } catch (const VorskMAPI::MAPICOMException& error) {
        EXPECT_EQ(error.Error(), Platform::MAPI_E_NO_ACCESS);
    }
    EXPECT_TRUE(list.IsEnd(list.Clear()));
}

} // namespace
} // namespace Tolvan::MAPIItemListTests
