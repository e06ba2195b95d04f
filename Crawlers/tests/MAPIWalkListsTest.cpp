// The index side of a mail-store walk: the pages of addresses the index
// holds below a folder, moving past a message and collecting its
// attachments; and the reach rule of starting addresses.

#include "support/MemoryIndexDispatcher.h"

#include <Crawlers/MAPIIndexedURIList.h>
#include <Crawlers/MAPIURIDepth.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace Tolvan::MAPIWalkListsTests {
namespace {

const SourceKey KEY(1, 2, 3);

class MAPIIndexedURIListTest : public ::testing::Test {
protected:
    MAPIIndexedURIListTest()
    {
        // In these addresses '/' separates folders and messages, and '?' leads to an attachment,
        // which can have attachments itself. Folders g and h have no entry of their own and show
        // only through the messages in them. The folder fx merely begins like f, so no list below
        // f may give its message.
        for (const char16_t* uri : {u"mapi://s/r/f/01", u"mapi://s/r/f/02", u"mapi://s/r/f/02?0a", u"mapi://s/r/f/02?0a?0b",
                                    u"mapi://s/r/f/02?0c", u"mapi://s/r/f/03", u"mapi://s/r/f/g/01", u"mapi://s/r/f/h/09",
                                    u"mapi://s/r/fx/01"})
            dispatcher.Put(KEY, uri, Testing::MemoryIndexDispatcher::Entry());
    }

    // Walks a list from start to end with one cursor, which Next moves in place. It serves lists
    // read from the index as well as those filled by CollectBelow.
    std::vector<std::u16string> All(MAPIIndexedURIList& list)
    {
        std::vector<std::u16string> seen;
        for (auto position = list.First(stop); !list.IsEnd(position); list.Next(position, stop))
            seen.push_back(*position);
        return seen;
    }

    Testing::MemoryIndexDispatcher dispatcher;
    // Handed to the calls that may query the index; setting it ends the walk. Each test has its
    // own, so a stop set in one does not reach the next.
    std::atomic<bool> stop{false};
};

TEST_F(MAPIIndexedURIListTest, PagesGiveEveryAddressInOrderWhateverTheirSize)
{
    const std::vector<std::u16string> messages{u"mapi://s/r/f/01", u"mapi://s/r/f/02", u"mapi://s/r/f/03"};
    const std::vector<std::u16string> withAttachments{u"mapi://s/r/f/01",       u"mapi://s/r/f/02",
                                                      u"mapi://s/r/f/02?0a",    u"mapi://s/r/f/02?0a?0b",
                                                      u"mapi://s/r/f/02?0c",    u"mapi://s/r/f/03"};
    // Cut from f/g/01 and f/h/09, the folder part just below f.
    const std::vector<std::u16string> folders{u"mapi://s/r/f/g", u"mapi://s/r/f/h"};
    // Size 0 must still give the full list. Sizes 1 and 2 make the list resume between a message
    // and its attachments, and 500 holds all nine addresses in one page.
    for (const std::uint32_t count : {0u, 1u, 2u, 500u}) {
        SCOPED_TRACE(count);
        MAPIIndexedURIList plain(&dispatcher, KEY, u"mapi://s/r/f", count, MAPIIndexedURIList::MESSAGES, true);
        EXPECT_EQ(All(plain), messages);
        MAPIIndexedURIList attached(&dispatcher, KEY, u"mapi://s/r/f", count,
                                    MAPIIndexedURIList::MESSAGES_WITH_ATTACHMENTS, true);
        EXPECT_EQ(All(attached), withAttachments);
        MAPIIndexedURIList sub(&dispatcher, KEY, u"mapi://s/r/f", count, MAPIIndexedURIList::FOLDERS, true);
        EXPECT_EQ(All(sub), folders);
    }
}

TEST_F(MAPIIndexedURIListTest, AMessagesAttachmentsAreCollectedAsTheCursorPassesThem)
{
    for (const std::uint32_t count : {1u, 500u}) {
        SCOPED_TRACE(count);
        MAPIIndexedURIList list(&dispatcher, KEY, u"mapi://s/r/f", count,
                                MAPIIndexedURIList::MESSAGES_WITH_ATTACHMENTS, true);
        auto position = list.First(stop);
        // Leaves the cursor on the first address after the message, 02?0a. CollectBelow starts
        // from there, so this call has to come first.
        list.MovePast(position, u"mapi://s/r/f/02", stop);
        MAPIIndexedURIList attachments;
        // The '?' at the end of the prefix limits the collection to the attachments of 02, nested
        // ones included. They go into the second list while the cursor moves on to 03.
        list.CollectBelow(position, u"mapi://s/r/f/02?", attachments, stop);
        ASSERT_FALSE(list.IsEnd(position));
        EXPECT_EQ(*position, u"mapi://s/r/f/03");
        EXPECT_EQ(All(attachments), (std::vector<std::u16string>{u"mapi://s/r/f/02?0a", u"mapi://s/r/f/02?0a?0b",
                                                                 u"mapi://s/r/f/02?0c"}));
        // Moving past an address the list does not hold stops at the next one.
        list.MovePast(position, u"mapi://s/r/f/025", stop);
        // 025 sorts before 03, where the cursor already stands, so the cursor does not move.
        EXPECT_EQ(*position, u"mapi://s/r/f/03");
        list.MovePast(position, u"mapi://s/r/f/03", stop);
        // 03 is the last message directly in f; the messages in g and h do not belong to this
        // list.
        EXPECT_TRUE(list.IsEnd(position));
    }
}

TEST_F(MAPIIndexedURIListTest, AStoppedQueryEndsTheList)
{
    // With one address a page, the second address needs another query, and that query meets the
    // stop flag.
    MAPIIndexedURIList list(&dispatcher, KEY, u"mapi://s/r/f", 1, MAPIIndexedURIList::MESSAGES, true);
    auto position = list.First(stop);
    ASSERT_FALSE(list.IsEnd(position));
    stop = true;
    list.Next(position, stop);
    EXPECT_TRUE(list.IsEnd(position));
    // Clear returns a cursor that is already at the end.
    EXPECT_TRUE(list.IsEnd(list.Clear()));
}

TEST(MAPIURIDepthTest, StartingFoldersCoverTheFoldersBelowThemAsDeepAsTheWalkPutsThem)
{
    // One start has a slash at its end and one has none; both forms must cover the same folders.
    const std::vector<std::u16string> starts{u"mapi://Mail/Inbox", u"mapi://Mail/Archive/"};
    struct Case {
        std::u16string uri;
        bool recursive;
        // With 0 the depth is not limited. Otherwise it is the deepest level covered: Inbox/A/B
        // lies at depth 3, so 3 covers it and 2 does not.
        std::uint32_t maximum;
        bool caseSensitive;
        int covering;  // -1: none
        // The starting folder itself has depth 1 and each level below adds one; 0 goes with no
        // covering start.
        std::uint32_t depth;
    };
    const Case cases[] = {
        {u"mapi://Mail/Inbox", true, 0, true, 0, 1},
        {u"mapi://Mail/Inbox/", true, 0, true, 0, 1},
        {u"mapi://Mail/Inbox/A", true, 0, true, 0, 2},
        {u"mapi://Mail/Inbox/A/B", true, 3, true, 0, 3},
        // Beyond the depth; the depth given is the one below the last address tried.
        {u"mapi://Mail/Inbox/A/B", true, 2, true, -1, 0},
        // A source that is not recursive walks its starting folders only.
        {u"mapi://Mail/Inbox", false, 0, true, 0, 1},
        {u"mapi://Mail/Inbox/A", false, 0, true, -1, 0},
        // A longer name that merely begins with a starting address.
        {u"mapi://Mail/Inboxes", true, 0, true, -1, 0},
        {u"mapi://Mail/Archive", true, 0, true, 1, 1},
        {u"mapi://Mail/Archive/2020", true, 0, true, 1, 2},
        {u"mapi://mail/inbox/a", true, 0, false, 0, 2},
        {u"mapi://mail/inbox/a", true, 0, true, -1, 0},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(std::string(test.uri.begin(), test.uri.end()));
        // A value that no case expects, so the check on depth also proves that the call sets it
        // when nothing covers the address.
        std::uint32_t depth = 99;
        const auto found = MAPIStartingURIs::GetFolderDepth(test.uri, starts, test.recursive, test.maximum, depth,
                                                            test.caseSensitive);
        // Turns the iterator into an index into starts, with -1 for its end.
        EXPECT_EQ(found == starts.end() ? -1 : static_cast<int>(found - starts.begin()), test.covering);
        EXPECT_EQ(depth, test.depth);
    }
    // Gives the starting addresses except the one pointed at, unchanged, so the slash at the end
    // of the Archive address stays.
    EXPECT_EQ(MAPIStartingURIs::Others(starts, starts.begin()), std::vector<std::u16string>{starts[1]});
}

} // namespace
} // namespace Tolvan::MAPIWalkListsTests
