// The mail-store crawler's log entries: closed error entries with and
// without an address, the texts of mail result codes, and open removal
// entries whose address is put in once.

#include "support/MAPICrawlerTestSupport.h"

#include "CrawlersEngineFakes.h"

#include <Crawlers/MAPICrawler.h>

#include <PlatformMAPI/MAPICodes.h>
#include <Tolvan/LoggingFields.h>
#include <VorskBase/VorskMessageInfo.h>
#include <VorskMAPI/VorskMAPIExceptions.h>
#include <WemboCrawlers/WemboCrawlersMessageIds.h>

#include <gtest/gtest.h>

#include <string>

namespace Tolvan {
namespace {

class MAPICrawlerLogTest : public ::testing::Test {
protected:
    MAPICrawlerLogTest()
    {
        MAPITesting::SettingsStream settings(MAPITesting::SettingsBytes(u"Test", scratch.Directory()));
        crawler = MAPICrawlerPtr(new MAPICrawler(&dispatcher, *settings, log, log, 500));
    }

    // The one entry the log got, closed.
    Vorsk::SmartPtr<Vorsk::LogEntryCallInterface> OnlyClosedEntry()
    {
        const auto added = log->Added();
        const auto closed = log->Closed();
        EXPECT_EQ(added.size(), 1u);
        EXPECT_EQ(closed.size(), 1u);
        return closed.empty() ? Vorsk::SmartPtr<Vorsk::LogEntryCallInterface>() : closed.back();
    }

    MAPITesting::ScratchDirectory scratch;
    Testing::Journal journal;
    Testing::FakeDispatcher dispatcher{journal};
    Vorsk::SmartPtr<MAPITesting::RecordingLog> log{new MAPITesting::RecordingLog()};
    MAPICrawlerPtr crawler;
};

TEST_F(MAPICrawlerLogTest, TextEntryIsClosedAtOnce)
{
    crawler->LogError(u"The source Mail is already refreshing.", Vorsk::LogEntryCallInterface::WARNING);
    const auto entry = OnlyClosedEntry();
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->GetComment(), u"The source Mail is already refreshing.");
    EXPECT_EQ(entry->GetSeverity(), Vorsk::LogEntryCallInterface::WARNING);
}

TEST_F(MAPICrawlerLogTest, MailErrorEntriesJoinContextTextAndAddress)
{
    const VorskMAPI::MAPIException error(u"Bad thing");
    crawler->LogError(error, u"MAPIRefreshCommand::InternalRefresh: ", u"mapi://Mailbox/Inbox", u"Mails",
                      Vorsk::LogEntryCallInterface::ERROR);
    auto entry = OnlyClosedEntry();
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->GetComment(), u"MAPIRefreshCommand::InternalRefresh: Bad thing: mapi://Mailbox/Inbox");
    EXPECT_EQ(entry->GetSeverity(), Vorsk::LogEntryCallInterface::ERROR);
    EXPECT_EQ(entry->GetField(LoggingFields::FIELD_CRAWLER_URI), u"mapi://Mailbox/Inbox");
    EXPECT_EQ(entry->GetField(LoggingFields::FIELD_CRAWLER_COLLECTION), u"Mails");
    EXPECT_EQ(entry->GetProgress(), 0.0);
    EXPECT_TRUE(entry->IsClosed());

    // Without an address no ": " is added.
    const Vorsk::SmartPtr<MAPITesting::RecordingLog> second(new MAPITesting::RecordingLog());
    const MAPITesting::ScratchDirectory otherScratch;
    MAPITesting::SettingsStream settings(MAPITesting::SettingsBytes(u"Test", otherScratch.Directory()));
    const MAPICrawler other(&dispatcher, *settings, second, second, 500);
    other.LogError(error, u"Context: ", u"", u"Mails", Vorsk::LogEntryCallInterface::ERROR);
    ASSERT_EQ(second->Closed().size(), 1u);
    EXPECT_EQ(second->Closed()[0]->GetComment(), u"Context: Bad thing");
}

TEST_F(MAPICrawlerLogTest, ResultCodesGiveTheirCatalogueTexts)
{
    const std::u16string uri = u"mapi://Mailbox/Inbox";
    const struct {
        Platform::HRESULT code;
        std::u16string text;
    } cases[] = {
        {Platform::MAPI_E_NETWORK_ERROR, u"Network error: " + uri},
        {Platform::MAPI_E_NOT_FOUND, u"Not found: " + uri},
        {Platform::MAPI_E_LOGON_FAILED, u"Cannot log on to the MAPI session."},
        {Platform::MAPI_E_USER_CANCEL, u"User cancellation: " + uri},
        {Platform::MAPI_E_FAILONEPROVIDER, u"Fail on provider: " + uri},
        {Platform::MAPI_E_CORRUPT_STORE, u"Corrupted store: " + uri},
        {Platform::MAPI_E_NO_ACCESS, u"Access denied: " + uri},
    };
    for (const auto& known : cases) {
        std::u16string text;
        crawler->GetErrorMessage(VorskMAPI::MAPICOMException(known.code), uri, text);
        EXPECT_EQ(text, known.text) << std::hex << known.code;
    }
    // E_FAIL is not in the table: the error's own text, without the address.
    const VorskMAPI::MAPICOMException failure(Platform::E_FAIL);
    std::u16string text = u"old";
    crawler->GetErrorMessage(failure, uri, text);
    EXPECT_EQ(text, failure.What());
    EXPECT_EQ(text.find(uri), std::u16string::npos);

    // The entry of a refused access: no ": " of its own, the given severity.
    crawler->LogError(VorskMAPI::MAPICOMException(Platform::MAPI_E_NO_ACCESS), u"", uri, u"Mails",
                      Vorsk::LogEntryCallInterface::WARNING);
    const auto entry = OnlyClosedEntry();
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->GetComment(), u"Access denied: " + uri);
    EXPECT_EQ(entry->GetSeverity(), Vorsk::LogEntryCallInterface::WARNING);
    EXPECT_EQ(entry->GetField(LoggingFields::FIELD_CRAWLER_URI), uri);
}

TEST_F(MAPICrawlerLogTest, MessageEntriesStayOpenWithTheirAddressPutInOnce)
{
    const auto entry = crawler->LogMessage(CrawlersMessages::REMOVE_ALL_FROM, u"mapi://Mailbox/Inbox",
                                           Vorsk::LogEntryCallInterface::NORMAL);
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->GetComment(), u"Remove all documents from mapi://Mailbox/Inbox");
    EXPECT_EQ(entry->GetField(LoggingFields::FIELD_CRAWLER_URI), u"mapi://Mailbox/Inbox");
    EXPECT_EQ(entry->GetSeverity(), Vorsk::LogEntryCallInterface::NORMAL);
    // Told to the log at once, closed only by the command that carries it.
    EXPECT_EQ(log->Added().size(), 1u);
    EXPECT_TRUE(log->Closed().empty());
    EXPECT_FALSE(entry->IsClosed());
    entry->Close();
    EXPECT_EQ(log->Closed().size(), 1u);

    // An address holding "%1" is put in once; its own "%1" stays.
    const auto odd = crawler->LogMessage(CrawlersMessages::REMOVE_DOCUMENT, u"mapi://Mailbox/100%1/x",
                                         Vorsk::LogEntryCallInterface::WARNING);
    EXPECT_EQ(odd->GetComment(), u"Remove document mapi://Mailbox/100%1/x");
    EXPECT_EQ(odd->GetSeverity(), Vorsk::LogEntryCallInterface::WARNING);
    odd->Close();
}

} // namespace
} // namespace Tolvan
