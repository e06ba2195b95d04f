// The crawlers factory: identifiers compared byte for byte, the list of
// identifiers, crawlers built by plugged creators and driven through the
// whole crawler interface, and a creator whose crawler fails to build.

#include <Crawlers/CrawlerException.h>
#include <Crawlers/CrawlersFactory.h>

#include "CrawlersEngineFakes.h"

#include <VorskBase/VorskBinaryStream.h>
#include <VorskBase/VorskByteStreamBuf.h>
#include <VorskCore/VorskLogCallInterface.h>
#include <WemboCrawlers/WemboCrawlersMessageIds.h>

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace Tolvan {
namespace {

// Checks that a factory turns an identifier and a configuration stream into a crawler by way of
// the creator plugged for that kind. One creator records its arguments in g_LastCreatorCall and
// returns a crawler that writes to g_Journal; the other throws while its crawler is being built.
// g_LiveCrawlerParts rises and falls with those crawlers, so a test can tell whether one is still
// alive. The creators are plain functions that cannot reach the fixture, so what they report goes
// through globals, which outlast a single test.
class SilentLog : public Vorsk::LogCallInterface {
public:
    void EntryAdded(Vorsk::SmartPtr<Vorsk::LogEntryCallInterface>) override {}
    void EntryClosed(Vorsk::SmartPtr<Vorsk::LogEntryCallInterface>) override {}
    void EntryCancelled(Vorsk::SmartPtr<Vorsk::LogEntryCallInterface>) override {}
    void EntryChanged(Vorsk::SmartPtr<Vorsk::LogEntryCallInterface>, EntryChanges) override {}
};

// What the test crawler's creator was handed.
struct CreatorCall {
    std::string config;
    // Kept only to compare addresses with the fixture's objects. They dangle once the fixture is
    // gone, so nothing may be called through them.
    CommandDispatcherCallInterface* dispatcher = nullptr;
    Vorsk::LogCallInterface* firstLog = nullptr;
    Vorsk::LogCallInterface* secondLog = nullptr;
};
// Holds the latest call to CreateTestCrawler alone; CreateFailingCrawler leaves it untouched.
CreatorCall g_LastCreatorCall;
// One for each living TestCrawler, derived ones included, and back to 0 when the last is
// destroyed.
int g_LiveCrawlerParts = 0;
// The calls of the crawlers the creators build, as "FILECRAWLER2.0:Operation".
Testing::Journal g_Journal;

// Counts itself in while it lives: a part of a crawler that a failed
// construction must destroy again.
struct CrawlerPart {
    CrawlerPart() { ++g_LiveCrawlerParts; }
    // An implicit copy would skip the increment but still run the decrement, and the count would
    // end below zero.
    CrawlerPart(const CrawlerPart&) = delete;
    ~CrawlerPart() { --g_LiveCrawlerParts; }
};

// The engine's recording crawler, counted in while it lives.
class TestCrawler : public Testing::FakeCrawler {
public:
    // The kind is fixed whichever identifier was asked for: a crawler created as "WebCrawler" is a
    // file crawler too, so tests of other kinds can check only that something was returned.
    explicit TestCrawler(const std::string& config)
        : Testing::FakeCrawler(CrawlersFactoryCallInterface::FILE_CRAWLER, config, g_Journal)
    {
    }

private:
    // A member rather than code in the constructor body, so that it is destroyed even when a
    // derived constructor throws.
    CrawlerPart m_Part;
};

CrawlerPtr CreateTestCrawler(Vorsk::BinaryStreamT<unsigned int>& config, CommandDispatcherCallInterface* dispatcher,
                             const Vorsk::SmartPtr<Vorsk::LogCallInterface>& firstLog,
                             const Vorsk::SmartPtr<Vorsk::LogCallInterface>& secondLog)
{
    g_LastCreatorCall = CreatorCall();
    // Copied before the crawler is built: the stream handed over by the fixture's Create is a
    // local there and ends with that call.
    config.GetBuffer().Copy(g_LastCreatorCall.config, config.GetBuffer().Size());
    g_LastCreatorCall.dispatcher = dispatcher;
    g_LastCreatorCall.firstLog = firstLog.Get();
    g_LastCreatorCall.secondLog = secondLog.Get();
    return CrawlerPtr(new TestCrawler(g_LastCreatorCall.config));
}

// A crawler whose settings are invalid: its constructor throws after a part
// of it is built.
class FailingCrawler : public TestCrawler {
public:
    // The base is complete when the body runs, so the count stands at 1. The throw then runs the
    // destructors of the base and its members, but not FailingCrawler's own, which brings the
    // count back to 0.
    FailingCrawler() : TestCrawler("")
    {
        throw WebCrawlerException(Vorsk::MakeMessage(CrawlersMessages::MODULE,
                                                     CrawlersMessages::INVALID_WEB_CRAWLER_CONFIG,
                                                     "Crawlers\\src\\WebCrawler", 1));
    }
};

CrawlerPtr CreateFailingCrawler(Vorsk::BinaryStreamT<unsigned int>&, CommandDispatcherCallInterface*,
                                const Vorsk::SmartPtr<Vorsk::LogCallInterface>&,
                                const Vorsk::SmartPtr<Vorsk::LogCallInterface>&)
{
    // When the constructor throws, the new expression frees the memory itself and no CrawlerPtr is
    // ever made.
    return CrawlerPtr(new FailingCrawler());
}

class CrawlersFactoryTest : public ::testing::Test {
protected:
    // The buffer and stream live only for this call, so a crawler must take what it needs from
    // them while it is built. The result is empty when the factory creates nothing.
    CrawlerPtr Create(CrawlersFactoryCallInterface& factory, const std::string& id, const std::string& bytes = "")
    {
        Vorsk::ByteStreamBuf buffer(bytes);
        Vorsk::BinaryStream stream(buffer);
        return factory.CreateCrawler(id, stream, &m_Dispatcher, m_FirstLog, m_SecondLog);
    }

    // Declared before the dispatcher, which is built on it: members are initialised in the order
    // of declaration.
    Testing::Journal m_DispatcherJournal;
    Testing::FakeDispatcher m_Dispatcher{m_DispatcherJournal};
    // Two separate objects, so that a factory passing the logs in the wrong order would be
    // noticed.
    Vorsk::SmartPtr<Vorsk::LogCallInterface> m_FirstLog{new SilentLog()};
    Vorsk::SmartPtr<Vorsk::LogCallInterface> m_SecondLog{new SilentLog()};
};

TEST_F(CrawlersFactoryTest, ListsTheThreeIdentifiersAfterWhatTheVectorHolds)
{
    const CrawlersFactory factory;
    std::vector<std::string> ids{"first", "second"};
    factory.GetAllCrawlerID(ids);
    EXPECT_EQ(ids, (std::vector<std::string>{"first", "second", "WebCrawler", "FILECRAWLER2.0", "MAPICRAWLER2.0"}));
    EXPECT_STREQ(CrawlersFactory::CrawlerID(CrawlersFactory::Kind::Web), "WebCrawler");
    EXPECT_STREQ(CrawlersFactory::CrawlerID(CrawlersFactory::Kind::File), "FILECRAWLER2.0");
    EXPECT_STREQ(CrawlersFactory::CrawlerID(CrawlersFactory::Kind::MAPI), "MAPICRAWLER2.0");
}

TEST_F(CrawlersFactoryTest, OnlyTheExactIdentifierOfAPluggedKindCreates)
{
    CrawlersFactory factory;
    // With a creator for every kind, a refusal below can come only from the identifier, not from a
    // missing creator.
    for (CrawlersFactory::Kind kind : {CrawlersFactory::Kind::Web, CrawlersFactory::Kind::File,
                                       CrawlersFactory::Kind::MAPI})
        factory.Plug(kind, &CreateTestCrawler);
    for (const char* id : {"WebCrawler", "FILECRAWLER2.0", "MAPICRAWLER2.0"})
        EXPECT_TRUE(Create(factory, id)) << id;

    // Each differs in a single respect, such as case, a space at either end or a changed digit.
    // The one built with length 11 keeps a null after its ten letters; a comparison that stops at
    // the null would accept it.
    const std::string nearMisses[] = {
        "webcrawler", "WEBCRAWLER", "FILECRAWLER2.0 ", " FILECRAWLER2.0", "FILECRAWLER2", "filecrawler2.0",
        "MAPICRAWLER2.1", "", std::string("WebCrawler\0", 11), "NNTPCRAWLER2.0",
    };
    for (const std::string& id : nearMisses)
        EXPECT_FALSE(Create(factory, id)) << id;
}

TEST_F(CrawlersFactoryTest, AKindWithoutCreatorCreatesNothing)
{
    CrawlersFactory factory;
    factory.Plug(CrawlersFactory::Kind::File, &CreateTestCrawler);
    factory.Plug(CrawlersFactory::Kind::MAPI, nullptr);
    EXPECT_TRUE(Create(factory, "FILECRAWLER2.0"));
    EXPECT_FALSE(Create(factory, "MAPICRAWLER2.0"));
    // Plugging null over an existing creator takes the kind out of use again.
    factory.Plug(CrawlersFactory::Kind::File, nullptr);
    EXPECT_FALSE(Create(factory, "FILECRAWLER2.0"));
    // By now no kind has a creator, yet all three identifiers are listed: the list does not depend
    // on what is plugged.
    std::vector<std::string> ids;
    factory.GetAllCrawlerID(ids);
    EXPECT_EQ(ids.size(), 3u);
}

TEST_F(CrawlersFactoryTest, PluggedCrawlerIsBuiltFromItsArgumentsAndDrivenThroughTheInterface)
{
    CrawlersFactory factory;
    factory.Plug(CrawlersFactory::Kind::File, &CreateTestCrawler);
    // The length is given because the second byte is null: 1 + 1 + 8 letters make 10 bytes, where
    // a plain literal would end after the first.
    CrawlerPtr crawler = Create(factory, "FILECRAWLER2.0", std::string("\x01\x00settings", 10));
    ASSERT_TRUE(crawler);
    EXPECT_EQ(g_LastCreatorCall.config, std::string("\x01\x00settings", 10));
    EXPECT_EQ(g_LastCreatorCall.dispatcher, &m_Dispatcher);
    EXPECT_EQ(g_LastCreatorCall.firstLog, m_FirstLog.Get());
    EXPECT_EQ(g_LastCreatorCall.secondLog, m_SecondLog.Get());
    EXPECT_EQ(g_LiveCrawlerParts, 1);

    // Calls go through the interface type, so they reach the crawler by virtual dispatch as a
    // caller knowing only the interface would make them.
    CrawlerCallInterface& driven = *crawler;
    const SourceKey key(1, 2, 3);
    Vorsk::ByteStreamBuf configBuffer(std::string("new"));
    Vorsk::BinaryStream config(configBuffer);
    EXPECT_EQ(driven.ID(), "FILECRAWLER2.0");
    EXPECT_EQ(driven.GetSupportedSchemeType(), VorskNetwork::URI::SCHEME_FILE);
    EXPECT_EQ(driven.GetDiskSpaceUsed(), 1000u);
    driven.ConfigChanged(config);
    driven.Start(true);
    driven.Pause();
    driven.Resume();
    driven.Lock();
    driven.PreCommit(ProcessedDocumentSet());
    driven.Commit();
    driven.Rollback();
    driven.Unlock();
    driven.AddDocument(Vorsk::SmartPtr<Document>(), "text/plain", false, false, true);
    EXPECT_TRUE(driven.DeleteURI(key, u"/srv/a", true, true));
    driven.RefreshURI(key, u"/srv/a", true, false, true);
    driven.AddSource(InformationSourcePtr());
    driven.ModifySource(InformationSourcePtr());
    driven.EnableLiveIndexing(key);
    driven.DisableLiveIndexing(key);
    driven.RefreshSource(key, true);
    driven.PauseRefresh(key);
    driven.ResumeRefresh(key);
    driven.StopRefresh(key);
    driven.RemoveSource(key);
    driven.Shutdown();

    const std::vector<std::string> calls{
        "ConfigChanged new", "Start 1", "Pause", "Resume", "Lock", "PreCommit", "Commit", "Rollback", "Unlock",
        "AddDocument text/plain", "DeleteURI", "RefreshURI", "AddSource", "ModifySource", "EnableLiveIndexing",
        "DisableLiveIndexing", "RefreshSource", "PauseRefresh", "ResumeRefresh", "StopRefresh", "RemoveSource",
        "Shutdown"};
    // The whole vectors are compared, so a missing, extra or reordered call fails. ID,
    // GetSupportedSchemeType and GetDiskSpaceUsed were called as well but are expected to leave no
    // entry.
    std::vector<std::string> expected;
    for (const std::string& call : calls)
        expected.push_back("FILECRAWLER2.0:" + call);
    EXPECT_EQ(g_Journal.Take(), expected);
    EXPECT_TRUE(m_DispatcherJournal.Take().empty());
    // Drops the last reference now; at the end of the scope the crawler would go too late for the
    // count to be checked.
    crawler = CrawlerPtr();
    EXPECT_EQ(g_LiveCrawlerParts, 0);
}

TEST_F(CrawlersFactoryTest, ACrawlerThatFailsToBuildLetsItsErrorThroughAndLeavesNothing)
{
    CrawlersFactory factory;
    factory.Plug(CrawlersFactory::Kind::Web, &CreateFailingCrawler);
    // Caught by hand instead of with EXPECT_THROW, because the text and message number of the
    // error are examined too.
    try {
        Create(factory, "WebCrawler");
        ADD_FAILURE() << "the crawler's error was lost";
    } catch (const WebCrawlerException& error) {
        EXPECT_EQ(error.What(), u"The specified Web crawler configuration is invalid.");
        // Stops the test before the next line would dereference an empty pointer.
        ASSERT_TRUE(error.GetMessageInfo());
        EXPECT_EQ(error.GetMessageInfo()->GetMessageId(), 23);
    }
    EXPECT_EQ(g_LiveCrawlerParts, 0);

    // The factory is unchanged: it goes on creating.
    factory.Plug(CrawlersFactory::Kind::File, &CreateTestCrawler);
    EXPECT_TRUE(Create(factory, "FILECRAWLER2.0"));
    // The crawler made in the line above was a temporary, destroyed at the end of that statement.
    EXPECT_EQ(g_LiveCrawlerParts, 0);
}

} // namespace
} // namespace Tolvan
