// The crawlers factory: identifiers compared byte for byte, the list of
// identifiers, crawlers built by plugged creators and driven through the
// whole crawler interface, and a creator whose crawler fails to build.

#include <Crawlers/CrawlerException.h>
#include <Crawlers/CrawlersFactory.h>

#include <CommandDispatcher/CommandDispatcherCallInterface.h>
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

class SilentLog : public Vorsk::LogCallInterface {
public:
    void EntryAdded(Vorsk::SmartPtr<Vorsk::LogEntryCallInterface>) override {}
    void EntryClosed(Vorsk::SmartPtr<Vorsk::LogEntryCallInterface>) override {}
    void EntryCancelled(Vorsk::SmartPtr<Vorsk::LogEntryCallInterface>) override {}
    void EntryChanged(Vorsk::SmartPtr<Vorsk::LogEntryCallInterface>, EntryChanges) override {}
};

class IdleDispatcher : public CommandDispatcherCallInterface {
public:
    void Lock() override {}
    void Unlock() override {}
    void Precommit() override {}
    void Commit() override {}
    void Rollback() override {}
};

// What the test crawler's creator was handed.
struct CreatorCall {
    std::string config;
    CommandDispatcherCallInterface* dispatcher = nullptr;
    Vorsk::LogCallInterface* firstLog = nullptr;
    Vorsk::LogCallInterface* secondLog = nullptr;
};
CreatorCall g_LastCreatorCall;
int g_LiveCrawlerParts = 0;

// Counts itself in while it lives: a part of a crawler that a failed
// construction must destroy again.
struct CrawlerPart {
    CrawlerPart() { ++g_LiveCrawlerParts; }
    CrawlerPart(const CrawlerPart&) = delete;
    ~CrawlerPart() { --g_LiveCrawlerParts; }
};

// Records every operation it is driven through, by name.
class TestCrawler : public CrawlerCallInterface {
public:
    std::string ID() const override { return CrawlersFactoryCallInterface::FILE_CRAWLER; }
    VorskNetwork::URI::SCHEME_TYPE GetSupportedSchemeType() const override { return VorskNetwork::URI::SCHEME_FILE; }
    std::uint64_t GetDiskSpaceUsed() override { return Note("GetDiskSpaceUsed"), 4096; }
    void ConfigChanged(Vorsk::BinaryStreamT<unsigned int>&) override { Note("ConfigChanged"); }
    void Pause() override { Note("Pause"); }
    void Resume() override { Note("Resume"); }
    void Start(bool flag) override { Note(flag ? "Start 1" : "Start 0"); }
    void Shutdown() override { Note("Shutdown"); }
    void Commit() override { Note("Commit"); }
    void Lock() override { Note("Lock"); }
    void PreCommit(const ProcessedDocumentSet& documents) override
    {
        Note("PreCommit " + std::to_string(documents.size()));
    }
    void Rollback() override { Note("Rollback"); }
    void Unlock() override { Note("Unlock"); }
    void AddDocument(const Vorsk::SmartPtr<Document>&, const std::string& contentType, bool, bool, bool) override
    {
        Note("AddDocument " + contentType);
    }
    bool DeleteURI(const SourceKey&, const std::u16string&, bool, bool) override { return Note("DeleteURI"), true; }
    void RefreshURI(const SourceKey&, const std::u16string&, bool, bool, bool) override { Note("RefreshURI"); }
    void AddSource(const InformationSourcePtr&) override { Note("AddSource"); }
    void ModifySource(const InformationSourcePtr&) override { Note("ModifySource"); }
    void RemoveSource(const SourceKey& key) override { Note("RemoveSource " + std::to_string(key.GetSourceID())); }
    void EnableLiveIndexing(const SourceKey&) override { Note("EnableLiveIndexing"); }
    void DisableLiveIndexing(const SourceKey&) override { Note("DisableLiveIndexing"); }
    void RefreshSource(const SourceKey&, bool) override { Note("RefreshSource"); }
    void StopRefresh(const SourceKey&) override { Note("StopRefresh"); }
    void PauseRefresh(const SourceKey&) override { Note("PauseRefresh"); }
    void ResumeRefresh(const SourceKey&) override { Note("ResumeRefresh"); }

    std::vector<std::string> calls;

private:
    void Note(const std::string& call) { calls.push_back(call); }

    CrawlerPart m_Part;
};

CrawlerPtr CreateTestCrawler(Vorsk::BinaryStreamT<unsigned int>& config, CommandDispatcherCallInterface* dispatcher,
                             const Vorsk::SmartPtr<Vorsk::LogCallInterface>& firstLog,
                             const Vorsk::SmartPtr<Vorsk::LogCallInterface>& secondLog)
{
    g_LastCreatorCall = CreatorCall();
    config.GetBuffer().Copy(g_LastCreatorCall.config, config.GetBuffer().Size());
    g_LastCreatorCall.dispatcher = dispatcher;
    g_LastCreatorCall.firstLog = firstLog.Get();
    g_LastCreatorCall.secondLog = secondLog.Get();
    return CrawlerPtr(new TestCrawler());
}

// A crawler whose settings are invalid: its constructor throws after a part
// of it is built.
class FailingCrawler : public TestCrawler {
public:
    FailingCrawler()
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
    return CrawlerPtr(new FailingCrawler());
}

class CrawlersFactoryTest : public ::testing::Test {
protected:
    CrawlerPtr Create(CrawlersFactoryCallInterface& factory, const std::string& id, const std::string& bytes = "")
    {
        Vorsk::ByteStreamBuf buffer(bytes);
        Vorsk::BinaryStream stream(buffer);
        return factory.CreateCrawler(id, stream, &m_Dispatcher, m_FirstLog, m_SecondLog);
    }

    IdleDispatcher m_Dispatcher;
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
    for (CrawlersFactory::Kind kind : {CrawlersFactory::Kind::Web, CrawlersFactory::Kind::File,
                                       CrawlersFactory::Kind::MAPI})
        factory.Plug(kind, &CreateTestCrawler);
    for (const char* id : {"WebCrawler", "FILECRAWLER2.0", "MAPICRAWLER2.0"})
        EXPECT_TRUE(Create(factory, id)) << id;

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
    EXPECT_TRUE(Create(factory, "FILECRAWLER2.0"));
    EXPECT_FALSE(Create(factory, "MAPICRAWLER2.0"));
    factory.Plug(CrawlersFactory::Kind::File, nullptr);
    EXPECT_FALSE(Create(factory, "FILECRAWLER2.0"));
    std::vector<std::string> ids;
    factory.GetAllCrawlerID(ids);
    EXPECT_EQ(ids.size(), 3u);
}

TEST_F(CrawlersFactoryTest, PluggedCrawlerIsBuiltFromItsArgumentsAndDrivenThroughTheInterface)
{
    CrawlersFactory factory;
    factory.Plug(CrawlersFactory::Kind::File, &CreateTestCrawler);
    CrawlerPtr crawler = Create(factory, "FILECRAWLER2.0", std::string("\x01\x00settings", 10));
    ASSERT_TRUE(crawler);
    EXPECT_EQ(g_LastCreatorCall.config, std::string("\x01\x00settings", 10));
    EXPECT_EQ(g_LastCreatorCall.dispatcher, &m_Dispatcher);
    EXPECT_EQ(g_LastCreatorCall.firstLog, m_FirstLog.Get());
    EXPECT_EQ(g_LastCreatorCall.secondLog, m_SecondLog.Get());
    EXPECT_EQ(g_LiveCrawlerParts, 1);

    CrawlerCallInterface& driven = *crawler;
    const SourceKey key(1, 2, 3);
    Vorsk::ByteStreamBuf configBuffer(std::string("new"));
    Vorsk::BinaryStream config(configBuffer);
    EXPECT_EQ(driven.ID(), "FILECRAWLER2.0");
    EXPECT_EQ(driven.GetSupportedSchemeType(), VorskNetwork::URI::SCHEME_FILE);
    EXPECT_EQ(driven.GetDiskSpaceUsed(), 4096u);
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

    EXPECT_EQ(static_cast<TestCrawler&>(driven).calls,
              (std::vector<std::string>{"GetDiskSpaceUsed", "ConfigChanged", "Start 1", "Pause", "Resume", "Lock",
                                        "PreCommit 0", "Commit", "Rollback", "Unlock", "AddDocument text/plain",
                                        "DeleteURI", "RefreshURI", "AddSource", "ModifySource", "EnableLiveIndexing",
                                        "DisableLiveIndexing", "RefreshSource", "PauseRefresh", "ResumeRefresh",
                                        "StopRefresh", "RemoveSource 3", "Shutdown"}));
    crawler = CrawlerPtr();
    EXPECT_EQ(g_LiveCrawlerParts, 0);
}

TEST_F(CrawlersFactoryTest, ACrawlerThatFailsToBuildLetsItsErrorThroughAndLeavesNothing)
{
    CrawlersFactory factory;
    factory.Plug(CrawlersFactory::Kind::Web, &CreateFailingCrawler);
    try {
        Create(factory, "WebCrawler");
        ADD_FAILURE() << "the crawler's error was lost";
    } catch (const WebCrawlerException& error) {
        EXPECT_EQ(error.What(), u"The specified Web crawler configuration is invalid.");
        ASSERT_TRUE(error.GetMessageInfo());
        EXPECT_EQ(error.GetMessageInfo()->GetMessageId(), 23);
    }
    EXPECT_EQ(g_LiveCrawlerParts, 0);

    // The factory is unchanged: it goes on creating.
    factory.Plug(CrawlersFactory::Kind::File, &CreateTestCrawler);
    EXPECT_TRUE(Create(factory, "FILECRAWLER2.0"));
    EXPECT_EQ(g_LiveCrawlerParts, 0);
}

} // namespace
} // namespace Tolvan
