// The crawlers engine over fake crawlers, a fake factory and a fake
// dispatcher that record their calls in one shared journal.

#include "CrawlersEngineFakes.h"
#include "InformationSourceTestSupport.h"

#include <CrawlersEngine/CrawlersEngine.h>
#include <CrawlersEngine/CrawlersEngineException.h>

#include "VorskTestSupport.h"

#include <VorskBase/VorskByteStreamBuf.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace Tolvan {
namespace {

using Testing::TestSource;

using Testing::FakeCrawler;
using Testing::FakeDispatcher;
using Testing::FakeFactory;
using Testing::Journal;

void AddStream(CrawlersEngineConfig& config, const std::string& id, const std::string& bytes)
{
    Vorsk::ByteStreamBuf buffer(bytes);
    Vorsk::BinaryStream stream(buffer);
    config.AddCrawlerConfig(id, stream);
}

const std::string WEB = CrawlersFactoryCallInterface::WEB_CRAWLER;
const std::string FILE_ID = CrawlersFactoryCallInterface::FILE_CRAWLER;
const std::string MAPI = CrawlersFactoryCallInterface::MAPI_CRAWLER;

class CrawlersEngineTest : public ::testing::Test {
protected:
    CrawlersEngineTest() : m_Config(m_Folder.Path()) { ResetConfig(); }

    void ResetConfig()
    {
        m_Config = CrawlersEngineConfig(m_Folder.Path());
        AddStream(m_Config, WEB, "web settings");
        AddStream(m_Config, FILE_ID, "file settings");
        AddStream(m_Config, MAPI, "mapi settings");
    }

    std::unique_ptr<CrawlersEngine> Make(std::vector<std::string> known = {WEB, FILE_ID, MAPI})
    {
        return std::make_unique<CrawlersEngine>(
            Vorsk::RefCount<CrawlersFactoryCallInterface>(new FakeFactory({WEB, FILE_ID, MAPI}, std::move(known), m_Journal)),
            m_Config, Vorsk::RefCount<CommandDispatcherCallInterface>(new FakeDispatcher(m_Journal)),
            CrawlersEngine::LogPtr(), CrawlersEngine::LogPtr());
    }

    static InformationSourcePtr Source(const SourceKey& key, const std::string& crawler = FILE_ID)
    {
        return InformationSourcePtr(new TestSource({u"file:///srv"}, crawler, key));
    }

    Vorsk::Testing::ScratchDirectory m_Folder;
    CrawlersEngineConfig m_Config;
    Journal m_Journal;
};

TEST_F(CrawlersEngineTest, ConstructionCreatesOneCrawlerPerIdentifierInTheFactorysOrder)
{
    auto engine = Make();
    EXPECT_EQ(m_Journal.Take(), (std::vector<std::string>{"factory:CreateCrawler WebCrawler",
                                                           "factory:CreateCrawler FILECRAWLER2.0",
                                                           "factory:CreateCrawler MAPICRAWLER2.0"}));
    // Later calls walk the crawlers in ascending identifier order.
    engine->Start(true);
    EXPECT_EQ(m_Journal.Take(),
              (std::vector<std::string>{"FILECRAWLER2.0:Start 1", "MAPICRAWLER2.0:Start 1", "WebCrawler:Start 1"}));
    engine->StartCrawler(WEB, false);
    EXPECT_EQ(m_Journal.Take(), (std::vector<std::string>{"WebCrawler:Start 0"}));
    EXPECT_EQ(engine->GetDiskSpaceUsed(), 3000u);
}

TEST_F(CrawlersEngineTest, MissingStreamOrCrawlerGivesMessageTwelve)
{
    const auto expectInvalid = [](const std::function<void()>& call, const std::u16string& id) {
        try {
            call();
            ADD_FAILURE() << "no exception";
        } catch (const CrawlersEngineException& error) {
            EXPECT_EQ(error.What(), u"Invalid Crawler ID: " + id);
        }
    };
    expectInvalid([this] { Make({WEB, FILE_ID}); }, u"MAPICRAWLER2.0");
    m_Config = CrawlersEngineConfig(m_Folder.Path());
    AddStream(m_Config, WEB, "web");
    expectInvalid([this] { Make(); }, u"FILECRAWLER2.0");

    ResetConfig();
    auto engine = Make();
    expectInvalid([&engine] { engine->StartCrawler("webcrawler", true); }, u"webcrawler");
    expectInvalid([&engine] { engine->AddSource(Source(SourceKey(1, 1, 1), "OTHER")); }, u"OTHER");
    engine->AddSource(Source(SourceKey(1, 1, 1)));
    engine->Shutdown();
    EXPECT_TRUE(engine->IsShutdowned());
    expectInvalid([&engine] { engine->StopRefresh(SourceKey(1, 1, 1)); }, u"FILECRAWLER2.0");
}

TEST_F(CrawlersEngineTest, UnknownKeysRaiseInvalidSourceAndChangeNothing)
{
    auto engine = Make();
    engine->AddSource(Source(SourceKey(1, 1, 1)));
    m_Journal.Take();
    const SourceKey unknown(1, 1, 2);
    Vorsk::SmartPtr<Document> document(new Document);
    document->SetSourceKey(unknown);
    EXPECT_THROW(engine->AddDocument(document, "text/plain", false, false, false), InvalidSourceException);
    EXPECT_THROW(engine->DeleteURI(unknown, u"file:///a", false, false), InvalidSourceException);
    EXPECT_THROW(engine->RefreshURI(unknown, u"file:///a", false, false, false), InvalidSourceException);
    EXPECT_THROW(engine->EnableLiveIndexing(unknown), InvalidSourceException);
    EXPECT_THROW(engine->DisableLiveIndexing(unknown), InvalidSourceException);
    EXPECT_THROW(engine->RefreshSource(unknown, true), InvalidSourceException);
    EXPECT_THROW(engine->StopRefresh(unknown), InvalidSourceException);
    EXPECT_THROW(engine->PauseRefresh(unknown), InvalidSourceException);
    EXPECT_THROW(engine->ResumeRefresh(unknown), InvalidSourceException);
    EXPECT_THROW(engine->ModifySource(Source(unknown)), InvalidSourceException);
    EXPECT_THROW(engine->RemoveSource(unknown), InvalidSourceException);
    EXPECT_TRUE(m_Journal.Take().empty());
    EXPECT_FALSE(engine->GetSourceInfoDB().HasSourceInfo(unknown));

    // Routed calls reach the crawler with the same arguments.
    document->SetSourceKey(SourceKey(1, 1, 1));
    engine->AddDocument(document, "text/html", true, false, true);
    EXPECT_TRUE(engine->DeleteURI(SourceKey(1, 1, 1), u"file:///a", false, false));
    engine->PauseRefresh(SourceKey(1, 1, 1));
    EXPECT_EQ(m_Journal.Take(), (std::vector<std::string>{"FILECRAWLER2.0:AddDocument text/html",
                                                           "FILECRAWLER2.0:DeleteURI", "FILECRAWLER2.0:PauseRefresh"}));
}

TEST_F(CrawlersEngineTest, AddSourceKeepsAStoredRecordAndRefusesASecondRoute)
{
    const SourceKey key(1, 1, 1);
    {
        // A restart: the record is stored already.
        SourceInfoDB db(m_Folder.Path() + "/");
        const auto record = db.CreateSourceInfo(key);
        record->IsLiveIndexingEnabled(true);
        record->Update(false);
        record->AddRefreshInfoRecord(RefreshInfo());
        db.PreCommit();
        db.Commit();
    }
    auto engine = Make();
    const InformationSourcePtr source = Source(key);
    engine->AddSource(source);
    ASSERT_FALSE(source->GetSourceInfo().IsNull());
    EXPECT_TRUE(source->GetSourceInfo()->IsLiveIndexingEnabled());
    // No record was created, so the database's disk space was not read.
    EXPECT_EQ(engine->GetDiskSpaceUsed(), 3000u);

    m_Journal.Take();
    EXPECT_THROW(engine->AddSource(Source(key, WEB)), InvalidSourceException);
    EXPECT_EQ(m_Journal.Take(), (std::vector<std::string>{"WebCrawler:AddSource"}));
    engine->RefreshSource(key, false);
    EXPECT_EQ(m_Journal.Take(), (std::vector<std::string>{"FILECRAWLER2.0:RefreshSource"}));

    // A new source gets a new record, and the database's size counts.
    engine->AddSource(Source(SourceKey(1, 1, 2)));
    EXPECT_EQ(engine->GetDiskSpaceUsed(), 3000u + engine->GetSourceInfoDB().GetDiskSpaceUsed());

    // ModifySource hands the stored record and goes to the source's own crawler.
    const InformationSourcePtr modified = Source(key, MAPI);
    engine->ModifySource(modified);
    EXPECT_TRUE(modified->GetSourceInfo()->IsLiveIndexingEnabled());
    m_Journal.Take();
    engine->StopRefresh(key);
    EXPECT_EQ(m_Journal.Take(), (std::vector<std::string>{"FILECRAWLER2.0:StopRefresh"}));
}

TEST_F(CrawlersEngineTest, RemoveSourceErasesItsRecordsAndNoNeighbours)
{
    auto engine = Make();
    for (const std::uint16_t id : {0, 1, 2}) {
        const InformationSourcePtr source = Source(SourceKey(1, 1, id));
        engine->AddSource(source);
        for (int i = 0; i < 3; ++i)
            source->GetSourceInfo()->AddRefreshInfoRecord(RefreshInfo());
    }
    m_Journal.Take();
    engine->RemoveSource(SourceKey(1, 1, 1));
    EXPECT_EQ(m_Journal.Take(), (std::vector<std::string>{"FILECRAWLER2.0:RemoveSource"}));
    SourceInfoDB& db = engine->GetSourceInfoDB();
    EXPECT_FALSE(db.HasSourceInfo(SourceKey(1, 1, 1)));
    EXPECT_EQ(db.RefreshMap().Size(), 6u);
    SourceInfo info;
    EXPECT_THROW(engine->GetSourceInfo(SourceKey(1, 1, 1), info), NoSourceInfoAvailableException);
    engine->GetSourceInfo(SourceKey(1, 1, 2), info);
    EXPECT_EQ(info.CurrentRefresh().size(), 3u);
    EXPECT_THROW(engine->RefreshSource(SourceKey(1, 1, 1), true), InvalidSourceException);
}

TEST_F(CrawlersEngineTest, NestedLocksTakeOneSnapshotAndTheOutermostStateAnswers)
{
    auto engine = Make({WEB, FILE_ID, MAPI});
    const SourceKey key(1, 1, 1);
    const InformationSourcePtr source = Source(key);
    engine->AddSource(source);
    source->GetSourceInfo()->AddRefreshInfoRecord(RefreshInfo());
    m_Journal.Take();

    engine->Lock();
    EXPECT_EQ(m_Journal.Take(), (std::vector<std::string>{"FILECRAWLER2.0:Lock", "MAPICRAWLER2.0:Lock",
                                                           "WebCrawler:Lock", "dispatcher:Lock"}));
    // A refresh stored after the outermost Lock does not show.
    source->GetSourceInfo()->AddRefreshInfoRecord(RefreshInfo());
    engine->Lock();
    source->GetSourceInfo()->AddRefreshInfoRecord(RefreshInfo());
    SourceInfo info;
    engine->GetSourceInfo(key, info);
    EXPECT_EQ(info.CurrentRefresh().size(), 1u);

    // Another thread waits for the database for an unrouted key.
    std::atomic<bool> answered{false};
    std::thread other([&engine, &answered] {
        SourceInfo unrouted;
        EXPECT_THROW(engine->GetSourceInfo(SourceKey(5, 5, 5), unrouted), NoSourceInfoAvailableException);
        answered = true;
    });
    engine->PreCommit(ProcessedDocumentSet());
    engine->Commit();
    engine->Unlock();
    EXPECT_EQ(m_Journal.Take(),
              (std::vector<std::string>{"FILECRAWLER2.0:Lock", "MAPICRAWLER2.0:Lock", "WebCrawler:Lock",
                                        "dispatcher:Lock", "FILECRAWLER2.0:PreCommit", "MAPICRAWLER2.0:PreCommit",
                                        "WebCrawler:PreCommit", "dispatcher:Precommit", "FILECRAWLER2.0:Commit",
                                        "MAPICRAWLER2.0:Commit", "WebCrawler:Commit", "dispatcher:Commit",
                                        "dispatcher:Unlock", "FILECRAWLER2.0:Unlock", "MAPICRAWLER2.0:Unlock",
                                        "WebCrawler:Unlock"}));
    // The first Unlock keeps the snapshot and the database lock: the other
    // thread, given a moment to answer wrongly, still waits.
    engine->GetSourceInfo(key, info);
    EXPECT_EQ(info.CurrentRefresh().size(), 1u);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_FALSE(answered);
    engine->Unlock();
    other.join();
    EXPECT_TRUE(answered);
    engine->GetSourceInfo(key, info);
    EXPECT_EQ(info.CurrentRefresh().size(), 3u);

    // Rollback and Unlock start with the dispatcher.
    engine->Lock();
    m_Journal.Take();
    engine->Rollback();
    engine->Unlock();
    EXPECT_EQ(m_Journal.Take(),
              (std::vector<std::string>{"dispatcher:Rollback", "FILECRAWLER2.0:Rollback", "MAPICRAWLER2.0:Rollback",
                                        "WebCrawler:Rollback", "dispatcher:Unlock", "FILECRAWLER2.0:Unlock",
                                        "MAPICRAWLER2.0:Unlock", "WebCrawler:Unlock"}));
    // The rolled-back refreshes are gone; the committed ones stay.
    engine->GetSourceInfo(key, info);
    EXPECT_EQ(info.CurrentRefresh().size(), 3u);
}

// Two threads between Lock and Unlock, as a compaction and the final
// commit of a stop, over crawlers whose Lock does nothing: the second
// thread's Lock comes while the first still holds the commit, and the first
// unlocks then ends. The second thread's Lock waits for the first's Unlock
// and its commit then runs to its end: a Lock counted into a depth shared
// with the first thread let the first end still holding the database, and
// the second's PreCommit waited for it for ever.
TEST_F(CrawlersEngineTest, ALockOfAnotherThreadWaitsForTheCommitThatHoldsIt)
{
    std::unique_ptr<CrawlersEngine> engine = Make();
    engine->AddSource(Source(SourceKey(1, 1, 1)));
    m_Journal.Take();

    struct Shared {
        std::mutex lock;
        std::condition_variable changed;
        std::thread::id second;
        bool secondInLock = false;
        bool secondLocked = false;
        bool done = false;
    };
    const auto shared = std::make_shared<Shared>();
    std::thread::id first;
    // The first thread's Unlock stops at its first step until the second
    // thread has begun its Lock (its last crawler's Lock), then gives that
    // Lock a moment to end, as it did when it only counted.
    m_Journal.noted = [shared, &first](const std::string& call) {
        const std::thread::id self = std::this_thread::get_id();
        std::unique_lock<std::mutex> guard(shared->lock);
        if (self == shared->second) {
            shared->secondInLock = shared->secondInLock || call == WEB + ":Lock";
            shared->secondLocked = shared->secondLocked || call == "dispatcher:Lock";
            shared->changed.notify_all();
        } else if (self == first && call == "dispatcher:Unlock") {
            EXPECT_TRUE(shared->changed.wait_for(guard, std::chrono::seconds(60), [&] { return shared->secondInLock; }));
            shared->changed.wait_for(guard, std::chrono::milliseconds(500), [&] { return shared->secondLocked; });
        }
    };

    std::mutex startLock;
    std::condition_variable started;
    bool locked = false;
    std::thread compaction([&] {
        {
            const std::lock_guard<std::mutex> guard(startLock);
            first = std::this_thread::get_id();
        }
        engine->Lock();
        {
            const std::lock_guard<std::mutex> guard(startLock);
            locked = true;
        }
        started.notify_all();
        engine->Unlock();
    });
    {
        std::unique_lock<std::mutex> guard(startLock);
        started.wait(guard, [&] { return locked; });
    }
    CrawlersEngine* const committing = engine.get();
    std::thread commit([shared, committing] {
        {
            const std::lock_guard<std::mutex> guard(shared->lock);
            shared->second = std::this_thread::get_id();
        }
        committing->Lock();
        committing->PreCommit(ProcessedDocumentSet());
        committing->Commit();
        committing->Unlock();
        const std::lock_guard<std::mutex> guard(shared->lock);
        shared->done = true;
        shared->changed.notify_all();
    });
    compaction.join();
    bool done = false;
    {
        std::unique_lock<std::mutex> guard(shared->lock);
        done = shared->changed.wait_for(guard, std::chrono::seconds(30), [&] { return shared->done; });
    }
    if (!done) {
        ADD_FAILURE() << "the second commit still waits for the database";
        // It waits for a lock no thread will release: the engine and the
        // thread are left to the process's end.
        m_Journal.noted = nullptr;
        (void)engine.release();
        commit.detach();
        return;
    }
    commit.join();
    m_Journal.noted = nullptr;
    SourceInfo info;
    engine->GetSourceInfo(SourceKey(1, 1, 1), info);
}

// A setting asked for while a commit holds the database waits for the
// commit's end; once stored and answered, the very next read, on any
// thread, shows it: the snapshot of the commit never answers for it. Other
// readers of the snapshot (a source with many refresh runs, read over and
// over) keep its lock busy as the commit ends, as clients of a busy
// instance do.
TEST_F(CrawlersEngineTest, ASettingStoredAsACommitEndsIsReadBackAsSet)
{
    auto engine = Make();
    const SourceKey watched(1, 1, 1);
    const SourceKey busy(1, 1, 2);
    engine->AddSource(Source(watched));
    const InformationSourcePtr many = Source(busy);
    engine->AddSource(many);
    for (int i = 0; i < 2000; ++i)
        many->GetSourceInfo()->AddRefreshInfoRecord(RefreshInfo());

    std::atomic<bool> stop{false};
    std::vector<std::thread> readers;
    for (int k = 0; k < 2; ++k)
        readers.emplace_back([&] {
            while (!stop) {
                SourceInfo info;
                engine->GetSourceInfo(busy, info);
            }
        });
    int stale = 0;
    constexpr int ROUNDS = 100;
    for (int round = 0; round < ROUNDS; ++round) {
        const bool live = round % 2 == 0;
        engine->Lock();
        m_Journal.Take();
        std::atomic<bool> read{false};
        bool shown = !live;
        std::thread request([&] {
            if (live)
                engine->EnableLiveIndexing(watched);
            else
                engine->DisableLiveIndexing(watched);
            SourceInfo info;
            engine->GetSourceInfo(watched, info);
            shown = info.IsLiveIndexingEnabled();
            read = true;
        });
        // The request has reached the crawler, which waits for the
        // database, or soon will.
        while (m_Journal.Take().empty())
            std::this_thread::yield();
        EXPECT_FALSE(read);
        engine->PreCommit(ProcessedDocumentSet());
        engine->Commit();
        engine->Unlock();
        request.join();
        stale += shown != live ? 1 : 0;
    }
    stop = true;
    for (std::thread& reader : readers)
        reader.join();
    EXPECT_EQ(stale, 0) << "of " << ROUNDS << " settings read back";
}

TEST_F(CrawlersEngineTest, PauseResumeConfigChangeAndShutdown)
{
    m_Config.SetIndexingDisabled(true);
    auto engine = Make();
    m_Journal.Take();
    engine->Resume();
    EXPECT_TRUE(m_Journal.Take().empty());
    engine->Pause();
    EXPECT_EQ(m_Journal.Take().size(), 3u);

    CrawlersEngineConfig changed(m_Folder.Path());
    AddStream(changed, WEB, "new web");
    engine->ConfigChanged(changed);
    EXPECT_EQ(m_Journal.Take(), (std::vector<std::string>{"WebCrawler:ConfigChanged new web"}));
    engine->Resume();
    EXPECT_EQ(m_Journal.Take().size(), 3u);

    engine->ShutdownCrawlers();
    EXPECT_TRUE(engine->IsCrawlersShutdowned());
    EXPECT_EQ(m_Journal.Take().size(), 3u);
    engine->Shutdown();
    engine->Shutdown();
    EXPECT_TRUE(engine->IsShutdowned());
    engine->Pause();
    EXPECT_TRUE(m_Journal.Take().empty());
    EXPECT_EQ(engine->GetDiskSpaceUsed(), 0u);
}

} // namespace
} // namespace Tolvan
