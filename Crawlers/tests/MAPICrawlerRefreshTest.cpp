// The mail-store crawler's refresh requests: the commands they queue in its
// refresh manager (held while the crawler is paused), the refresh records
// they add with their custom data, byte for byte, and their refusals.

#include "support/MAPIRefreshTestSupport.h"

#include <Crawlers/CrawlerException.h>
#include <Crawlers/MAPIRefreshCommand.h>
#include <Crawlers/RefreshManagerException.h>

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace Tolvan::MAPICrawlerRefreshTests {
namespace {

namespace Mail = Platform::InMemoryMail;

const std::u16string INBOX = u"mapi://Mailbox/Inbox";
const std::u16string SENT = u"mapi://Mailbox/Sent";
const std::u16string ARCHIVE = u"mapi://Mailbox/Archive";

// The stream form of a refresh's custom data, as the record stores it.
std::string CustomDataBytes(const std::u16string& uri, const std::u16string& start, bool recursive, bool force)
{
    std::string bytes;
    const auto text = [&bytes](const std::u16string& value) {
        bytes += static_cast<char>(value.size() & 0xFF);
        bytes += static_cast<char>(value.size() >> 8);
        for (const char16_t unit : value) {
            bytes += static_cast<char>(unit & 0xFF);
            bytes += static_cast<char>(unit >> 8);
        }
    };
    text(u"");
    text(uri);
    text(start);
    bytes += recursive ? '\x01' : '\x00';
    bytes += force ? '\x01' : '\x00';
    return bytes;
}

class MAPICrawlerRefreshTest : public MAPITesting::RefreshFixture {
protected:
    MAPICrawlerRefreshTest()
    {
        MAPITesting::SourceOptions options;
        options.startingURIs = {INBOX, SENT, ARCHIVE};
        UseSource(MAPITesting::SelectingSource(options));
        // Paused: the manager holds what is queued without running it.
        crawler->Start(true);
    }

    // Lets the paused manager run what it holds, and waits until it holds
    // nothing more.
    void RunHeld()
    {
        crawler->Resume();
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!crawler->GetRefreshManager().Empty() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        ASSERT_TRUE(crawler->GetRefreshManager().Empty());
    }

    // The source's status record as stored.
    SourceInfoDB::SourceInfoRecordPtr Stored() const
    {
        database->LockDB();
        const SourceInfoDB::SourceInfoRecordPtr stored = database->GetSourceInfo(source->GetSourceKey());
        database->UnlockDB();
        return stored;
    }

    // Shuts the crawler down (its refresh executors joined) when it ends.
    struct ShutDownOnExit {
        MAPICrawler& crawler;
        ~ShutDownOnExit() { crawler.Shutdown(); }
    };

    static std::string Bytes(const SourceInfoDB::RefreshInfoRecordPtr& stored)
    {
        VorskFile::MemoryBuffer buffer(1024);
        stored->GetCustomData(buffer);
        std::string bytes;
        buffer.SeekG(0);
        buffer.Copy(bytes, buffer.Size());
        return bytes;
    }
};

TEST_F(MAPICrawlerRefreshTest, ARefreshOfTheSourceQueuesOneCommandPerStartingAddress)
{
    crawler->RefreshSource(source->GetSourceKey(), false);
    std::vector<MAPIRefreshCommandPtr> held = Held();
    ASSERT_EQ(held.size(), 3u);
    std::sort(held.begin(), held.end(), [](const auto& a, const auto& b) { return a->URI() < b->URI(); });
    // The starting addresses are in the source's (sorted) order.
    const std::vector<std::u16string> starts = source->StartingURIs();
    for (const MAPIRefreshCommandPtr& command : held) {
        SCOPED_TRACE(std::string(command->URI().begin(), command->URI().end()));
        EXPECT_EQ(command->Type(), RefreshCommand::SOURCE_REFRESH);
        EXPECT_EQ(command->Depth(), 1u);
        EXPECT_EQ(command->NbDocsToLoad(), 500u);
        EXPECT_TRUE(command->CommitAfterRefresh());
        EXPECT_TRUE(command->Recursive());
        EXPECT_FALSE(command->ForceRefresh());
        std::vector<std::u16string> others;
        for (const std::u16string& start : starts)
            if (start != command->URI())
                others.push_back(start);
        EXPECT_EQ(command->OtherStartingURIs(), others);
        EXPECT_EQ(command->Priority(), PRIORITY_NORMAL);
        EXPECT_EQ(Bytes(command->Record()), CustomDataBytes(command->URI(), u"", true, false));
        EXPECT_EQ(command->Record()->GetRefreshType(), RefreshInfo::REFRESH_SOURCE);
        EXPECT_EQ(command->Record()->GetStatus(), RefreshInfo::REFRESH_PENDING);
    }
    EXPECT_EQ(Records().size(), 3u);
    // Refreshing again while a command of the source is queued only warns.
    const std::size_t closed = log->Closed().size();
    crawler->RefreshSource(source->GetSourceKey(), true);
    EXPECT_EQ(Held().size(), 3u);
    EXPECT_EQ(Records().size(), 3u);
    ASSERT_EQ(log->Closed().size(), closed + 1);
    EXPECT_EQ(log->Closed().back()->GetComment(), u"The source Mail is already refreshing.");
    EXPECT_EQ(log->Closed().back()->GetSeverity(), Vorsk::LogEntryCallInterface::WARNING);
}

// A source shows its last refresh as soon as a refresh of it ends (the
// stored record, which the source's information gives clients), not only
// once the next refresh begins; its runs stay among the current ones.
TEST_F(MAPICrawlerRefreshTest, ASourceShowsItsLastRefreshOnceARefreshEnds)
{
    AddMail(*inbox, "first");
    crawler->RefreshSource(source->GetSourceKey(), false);
    RunHeld();
    const SourceInfoDB::SourceInfoRecordPtr stored = Stored();
    ASSERT_FALSE(stored.IsNull());
    const RefreshInfo& last = stored->GetLastRefreshInfo();
    EXPECT_NE(last.GetStartDate().UTCTime(), 0);
    EXPECT_NE(last.GetEndDate().UTCTime(), 0);
    EXPECT_EQ(last.GetStatus(), RefreshInfo::REFRESH_ENDED);
    EXPECT_EQ(last.GetRefreshType(), RefreshInfo::REFRESH_SOURCE);
    EXPECT_EQ(Records().size(), 3u);
    for (const SourceInfoDB::RefreshInfoRecordPtr& run : Records())
        EXPECT_EQ(run->GetStatus(), RefreshInfo::REFRESH_ENDED);
}

// The commit a refresh asks for at its end holds the refresh as ended and
// as its source's last refresh: it is asked for once the refresh manager
// has stored the end, not by the work before that, when the index could
// commit the record as still running (a restart after a kill would then
// run it again beside any refresh asked for since). The source has one
// starting address, so its one run alone stores the last refresh.
TEST_F(MAPICrawlerRefreshTest, TheCommitARefreshAsksForHoldsItsEnd)
{
    UseSource(MAPITesting::SelectingSource());
    Mail::Message& mail = AddMail(*inbox, "first");
    // What the index would commit, read at each commit request.
    std::vector<std::uint32_t> runs;
    std::vector<std::uint32_t> last;
    dispatcher.OnCommitRequest([&] {
        for (const SourceInfoDB::RefreshInfoRecordPtr& run : Records())
            runs.push_back(run->GetStatus());
        last.push_back(Stored()->GetLastRefreshInfo().GetStatus());
    });
    // The look writes into this frame and reads the fixture's source: the
    // crawler's executors are joined before either ends, whichever way the
    // test leaves.
    const ShutDownOnExit shutDown(*crawler);
    crawler->RefreshSource(source->GetSourceKey(), false);
    RunHeld();
    // The manager lets the run go before the run asks for its commit.
    ASSERT_TRUE(dispatcher.WaitForCommitRequests(1, std::chrono::seconds(60)));
    EXPECT_EQ(runs, (std::vector<std::uint32_t>{RefreshInfo::REFRESH_ENDED}));
    EXPECT_EQ(last, (std::vector<std::uint32_t>{RefreshInfo::REFRESH_ENDED}));
    EXPECT_TRUE(dispatcher.Holds(source->GetSourceKey(), IdsOf({inbox, &mail})));
}

TEST_F(MAPICrawlerRefreshTest, AForcedRefreshRecordsItsType)
{
    crawler->RefreshSource(source->GetSourceKey(), true);
    for (const SourceInfoDB::RefreshInfoRecordPtr& stored : Records()) {
        EXPECT_EQ(stored->GetRefreshType(), RefreshInfo::REFRESH_SOURCE_FORCED);
        ASSERT_EQ(stored->GetEvents().size(), 1u);
        EXPECT_EQ(stored->GetEvents()[0].Type, CommandEventInfo::EVENT_CREATED);
        VorskFile::MemoryBuffer buffer(1024);
        stored->GetCustomData(buffer);
        buffer.SeekG(0);
        Vorsk::BinaryStream stream(buffer);
        MAPIRefreshCommand::RefreshCustomData data;
        data.Read(stream);
        EXPECT_TRUE(data.ForceRefresh);
        EXPECT_TRUE(data.StartingURI.empty());
    }
}

TEST_F(MAPICrawlerRefreshTest, ARefreshOfOneAddressQueuesOneCommandAtItsDepth)
{
    crawler->RefreshURI(source->GetSourceKey(), SENT + u"/2024/Q1", false, true, false);
    const std::vector<MAPIRefreshCommandPtr> held = Held();
    ASSERT_EQ(held.size(), 1u);
    const MAPIRefreshCommand& command = *held[0];
    EXPECT_EQ(command.Type(), RefreshCommand::URI_REFRESH);
    EXPECT_EQ(command.URI(), SENT + u"/2024/Q1");
    // As deep as a walk of the starting folder puts it.
    EXPECT_EQ(command.Depth(), 3u);
    EXPECT_EQ(command.OtherStartingURIs(), (std::vector<std::u16string>{ARCHIVE, INBOX}));
    EXPECT_FALSE(command.Recursive());
    EXPECT_TRUE(command.ForceRefresh());
    EXPECT_FALSE(command.CommitAfterRefresh());
    EXPECT_EQ(command.Priority(), RefreshCommand::URI_REFRESH_PRIORITY);
    EXPECT_EQ(Bytes(command.Record()), CustomDataBytes(SENT + u"/2024/Q1", SENT, false, true));
    EXPECT_EQ(command.Record()->GetRefreshType(), RefreshInfo::REFRESH_URI);

    // The same request again: the manager refuses it, and its record stays.
    EXPECT_THROW(crawler->RefreshURI(source->GetSourceKey(), SENT + u"/2024/Q1", false, true, false),
                 RefreshCommandAlreadyExistsException);
    EXPECT_EQ(Records().size(), 2u);
}

TEST_F(MAPICrawlerRefreshTest, AnAddressOutsideTheSourceIsRefusedWithoutARecord)
{
    for (const std::u16string& address : {std::u16string(u"mapi://Other/Inbox"), INBOX + u"es"}) {
        EXPECT_THROW(crawler->RefreshURI(source->GetSourceKey(), address, true, false, true),
                     URINotSupportedBySourceException);
    }
    EXPECT_THROW(crawler->RefreshURI(SourceKey(9, 9, 9), INBOX, true, false, true), InvalidInformationSourceException);
    EXPECT_TRUE(Records().empty());
    EXPECT_TRUE(Held().empty());
}

} // namespace
} // namespace Tolvan::MAPICrawlerRefreshTests
