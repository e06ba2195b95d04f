// The mail-store crawler over its URI cache: deleting what was indexed below
// a starting address a source dropped, DeleteURI, removing a source, the
// removal commands and the crawler's part of the commit.

#include "support/MAPICrawlerTestSupport.h"
#include "support/MemoryIndexDispatcher.h"

#include <CommandDispatcher/DeleteCommands.h>
#include <Crawlers/MAPICrawler.h>

#include <gtest/gtest.h>

#include <string>

namespace Tolvan {
namespace {

// Runs the crawler against an index dispatcher in memory, to check how cached addresses steer
// deletions and which cache changes last. The cache links each address to its parent per source,
// and an identifier address is rebuilt by following those links upwards. Tests fill the cache,
// change or remove a source or delete an address, then look at the queued commands, the commit
// requests and the documents still held. The last test drives the commit calls itself and reopens
// the cache with a second crawler.
const SourceKey MAIL_KEY(2, 3, 7);
const std::u16string INBOX = u"mapi://Mailbox/Inbox";
const std::u16string SENT = u"mapi://Mailbox/Sent";
// The identifier address the cache rebuilds for the Inbox below.
const std::u16string INBOX_IDS = u"mapi://s/r/f";

class MAPICrawlerCacheTest : public ::testing::Test {
protected:
    MAPICrawlerCacheTest() { crawler = MakeCrawler(); }

    // Each crawler made here gets the same scratch directory, so a second one finds what the first
    // one committed.
    MAPICrawlerPtr MakeCrawler()
    {
        MAPITesting::SettingsStream settings(MAPITesting::SettingsBytes(u"Test", scratch.Directory()));
        return MAPICrawlerPtr(new MAPICrawler(&dispatcher, *settings, log, log, 500));
    }

    // A started crawler with the source (Inbox, Sent), the Inbox cached as
    // folder f of root r of store s, and a document indexed in it.
    void StartWithCachedInbox(bool recursive)
    {
        // The 7 must match the last part of MAIL_KEY, or the cache entries and the document below
        // would belong to another source.
        crawler->AddSource(MAPITesting::MailSource({INBOX, SENT}, 7, recursive));
        crawler->Start(false);
        crawler->UpdateURICache(MAIL_KEY, u"s", u"");
        crawler->UpdateURICache(MAIL_KEY, u"r", u"s");
        crawler->UpdateURICache(MAIL_KEY, u"f", u"r");
        crawler->UpdateURICache(MAIL_KEY, INBOX, u"f");
        // Put fills the index directly and queues no command, so the tests count only what the
        // crawler sends.
        dispatcher.Put(MAIL_KEY, INBOX_IDS + u"/m1", Testing::MemoryIndexDispatcher::Entry());
    }

    // Null if there is not exactly one command, or if it is of another type. The pointer is
    // borrowed: the local list ends with the call, so the command must still be held by the
    // dispatcher.
    const DeleteURICommand* OnlyDeletion()
    {
        const auto commands = dispatcher.Commands();
        EXPECT_EQ(commands.size(), 1u);
        return commands.size() == 1 ? dynamic_cast<const DeleteURICommand*>(commands[0].Get()) : nullptr;
    }

    MAPITesting::ScratchDirectory scratch;
    Testing::MemoryIndexDispatcher dispatcher;
    Vorsk::SmartPtr<MAPITesting::RecordingLog> log{new MAPITesting::RecordingLog()};
    MAPICrawlerPtr crawler;
};

TEST_F(MAPICrawlerCacheTest, ADroppedStartingFolderIsDeletedByItsIdentifierAddress)
{
    StartWithCachedInbox(false);
    // The new source is recursive and the old one was not, so the flag checked below shows which
    // of the two the deletion was built from.
    crawler->ModifySource(MAPITesting::MailSource({SENT}, 7, true));
    const DeleteURICommand* deletion = OnlyDeletion();
    ASSERT_NE(deletion, nullptr);
    EXPECT_EQ(deletion->GetURI(), INBOX_IDS);
    // The flag of the source as it was.
    EXPECT_FALSE(deletion->GetRecursive());
    EXPECT_TRUE(deletion->GetIsCaseSensitive());
    // The log entry names the folder by its name address, although the command itself carries the
    // identifier address.
    EXPECT_EQ(deletion->GetLogEntry()->GetComment(), u"Remove all documents from " + INBOX);
    EXPECT_EQ(dispatcher.CommitRequests(), 1u);
    // Applied: the document is gone.
    EXPECT_FALSE(dispatcher.Holds(MAIL_KEY, INBOX_IDS + u"/m1"));
}

TEST_F(MAPICrawlerCacheTest, DeleteURIWithAndWithoutAFinalSlash)
{
    StartWithCachedInbox(true);
    // The final slash is ignored for the cache lookup but kept in the log text. The last argument
    // asks for a commit; with false, none is requested.
    EXPECT_TRUE(crawler->DeleteURI(MAIL_KEY, INBOX + u"/", true, false));
    const DeleteURICommand* deletion = OnlyDeletion();
    ASSERT_NE(deletion, nullptr);
    EXPECT_EQ(deletion->GetURI(), INBOX_IDS);
    EXPECT_TRUE(deletion->GetRecursive());
    EXPECT_EQ(deletion->GetLogEntry()->GetComment(), u"Remove all documents from " + INBOX + u"/");
    EXPECT_EQ(dispatcher.CommitRequests(), 0u);

    // Nothing below it any more: nothing queued.
    EXPECT_FALSE(crawler->DeleteURI(MAIL_KEY, INBOX, true, true));
    // The first deletion took m1 away, so a new document is needed before the same address can
    // queue a command again.
    dispatcher.Put(MAIL_KEY, INBOX_IDS + u"/m2", Testing::MemoryIndexDispatcher::Entry());
    EXPECT_TRUE(crawler->DeleteURI(MAIL_KEY, INBOX, false, true));
    // Just one request: the call that found nothing to delete asked for no commit, even with its
    // last argument true.
    EXPECT_EQ(dispatcher.CommitRequests(), 1u);
    // Never cached, or an unknown source: false, nothing queued.
    EXPECT_FALSE(crawler->DeleteURI(MAIL_KEY, SENT, true, true));
    EXPECT_FALSE(crawler->DeleteURI(SourceKey(2, 3, 8), INBOX, true, true));
    EXPECT_EQ(dispatcher.Commands().size(), 2u);
}

TEST_F(MAPICrawlerCacheTest, RemoveSourceErasesItsEntriesAndQueuesNoRemoval)
{
    StartWithCachedInbox(true);
    const SourceKey other(2, 3, 9);
    crawler->AddSource(MAPITesting::MailSource({INBOX}, 9));
    crawler->UpdateURICache(other, u"f", u"r");
    crawler->RemoveSource(MAIL_KEY);
    std::u16string uri;
    crawler->GetCachedURI(MAIL_KEY, u"f", uri);
    // Without an entry, an address has no known parent and is returned as a single step.
    EXPECT_EQ(uri, u"mapi://f");
    crawler->GetCachedURI(other, u"f", uri);
    EXPECT_EQ(uri, u"mapi://r/f");
    EXPECT_EQ(dispatcher.CommitRequests(), 1u);
    EXPECT_TRUE(dispatcher.Commands().empty());
    // The document stays in the index: removing the source clears its cache entries and requests a
    // commit, but deletes no documents.
    EXPECT_TRUE(dispatcher.Holds(MAIL_KEY, INBOX_IDS + u"/m1"));
}

TEST_F(MAPICrawlerCacheTest, RemovalCommandsShowTheirDisplayTextOrAddress)
{
    // The last two arguments are the recursive flag and the case-sensitive flag, in that order.
    // The first two calls pass them with opposite values, so a swap would show in the checks
    // below.
    crawler->DeleteURIs(u"mapi://s/r/f", u"", MAIL_KEY, true, false);
    crawler->DeleteURIs(u"mapi://s/r/g", u"mapi://Mailbox/G", MAIL_KEY, false, true);
    crawler->RemoveDocument(u"mapi://s/r/f/m", u"", MAIL_KEY, true);
    const auto commands = dispatcher.Commands();
    ASSERT_EQ(commands.size(), 3u);
    EXPECT_EQ(commands[0]->GetLogEntry()->GetComment(), u"Remove all documents from mapi://s/r/f");
    EXPECT_FALSE(commands[0]->GetIsCaseSensitive());
    EXPECT_EQ(commands[1]->GetLogEntry()->GetComment(), u"Remove all documents from mapi://Mailbox/G");
    EXPECT_FALSE(dynamic_cast<const DeleteURICommand&>(*commands[1]).GetRecursive());
    EXPECT_EQ(commands[2]->GetType(), Command::REMOVE_DOCUMENT);
    EXPECT_EQ(commands[2]->GetLogEntry()->GetComment(), u"Remove document mapi://s/r/f/m");
    EXPECT_EQ(dispatcher.CommitRequests(), 0u);
}

TEST_F(MAPICrawlerCacheTest, CommitParticipation)
{
    crawler->UpdateURICache(MAIL_KEY, u"kept", u"p");
    crawler->Lock();
    // The commit runs in two phases under the crawler's lock, and Rollback is called under the
    // same lock.
    crawler->PreCommit(ProcessedDocumentSet());
    crawler->Commit();
    crawler->Unlock();
    crawler->UpdateURICache(MAIL_KEY, u"dropped", u"p");
    crawler->Lock();
    crawler->Rollback();
    crawler->Unlock();
    std::u16string uri;
    crawler->GetCachedURI(MAIL_KEY, u"dropped", uri);
    EXPECT_EQ(uri, u"mapi://dropped");
    crawler->UpdateURICache(MAIL_KEY, u"pending", u"p");
    // The first crawler is released before another is built on its directory. The entry "pending"
    // was neither committed nor rolled back by then.
    crawler = MAPICrawlerPtr();

    crawler = MakeCrawler();
    crawler->GetCachedURI(MAIL_KEY, u"kept", uri);
    // Only the committed entry is found again: "kept" still has its parent p, while "pending"
    // comes back as a lone step.
    EXPECT_EQ(uri, u"mapi://p/kept");
    crawler->GetCachedURI(MAIL_KEY, u"pending", uri);
    EXPECT_EQ(uri, u"mapi://pending");
}

} // namespace
} // namespace Tolvan
