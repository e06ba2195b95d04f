// The web crawler killed (SIGKILL) while it crawls the test server with the
// journaling index dispatcher double: between its pre-commit and its
// commit, and at random moments; and a crawl killed again and again that
// still ends with the addresses of an uninterrupted one.
//
// The child commits as the crawlers engine does, every few milliseconds:
// under the crawler's Lock it saves the state of the four tables that it is
// about to commit, pre-commits the crawler and the source-information
// database, writes the transaction's number to a marker file, commits both
// and reports the commit. After each kill the parent plays the index's
// recovery: it reopens the crawler, settles the prepared commit in the
// marker's direction (forward when the marker names the transaction the
// child was in, else back), and checks that the tables equal that state
// and that every document in flight comes back among the pending
// documents. The next child goes on with the refresh it finds running.
// The crawl to its end goes on over children until one finishes it; the
// index the journals replay then holds every page of the site.
//
// A refresh killed right after it was asked for, before any commit held
// its record, begins again by itself once the source-information database
// gives its record back, and indexes the whole site.
//
// CI runs a short loop; under KYTO_SOAK=1 KYTO_KILL_ROUNDS rounds (default 60).

#include <Crawlers/WebCrawler.h>

#include "VorskKilledChild.h"
#include "VorskSoak.h"
#include "WebCrawlerTestSupport.h"
#include "WebTestServer.h"

#include <Platform/Utf8.h>
#include <VorskFile/VorskSafeReplace.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <random>
#include <set>
#include <stdexcept>
#include <sys/stat.h>

namespace Tolvan {
namespace WebCrawlerKillTesting {

using namespace Testing;

constexpr SourceKey KEY(1, 1, 1);
constexpr std::uint32_t TRANSACTIONS_PER_CHILD = 12;

std::string Dump(const TableRecords& records)
{
    std::string text;
    const auto add = [&text](const char* table, const std::vector<std::string>& keys) {
        for (const std::string& key : keys)
            text += std::string(table) + ' ' + key + '\n';
    };
    add("a", records.alias);
    add("i", records.inProcess);
    add("n", records.notIndexed);
    add("t", records.toDownload);
    return text;
}

void Save(const std::string& name, const std::string& bytes)
{
    if (VorskFile::SafeReplace::Replace(name, bytes).Failed())
        throw std::runtime_error("cannot write " + name);
}

class WebCrawlerKillTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_Server = WebTestServer::Ready();
        if (m_Server == nullptr)
            GTEST_SKIP() << "the test web server did not start (python3)";
        std::filesystem::create_directories(m_Scratch.File("info"));
    }

    std::string StateFile(std::uint32_t index) const { return m_Scratch.File("state-" + std::to_string(index)); }
    // The addresses of the site crawled to its end: its start and 40 pages.
    std::set<std::u16string> WholeSite() const
    {
        const std::u16string base = m_Server->WideBase(0) + u"/slow/30/40";
        std::set<std::u16string> site{base};
        for (int i = 0; i < 40; ++i) {
            const std::string digits = std::to_string(i);
            site.insert(base + u"/" + std::u16string(digits.begin(), digits.end()));
        }
        return site;
    }
    WebCrawlerConfig Config() const
    {
        return TestCrawlerConfig(m_Scratch.File("db"), TestDownloaderConfig(3, 2, m_Scratch.Path()));
    }
    // The churning crawl's site, or the one crawled to its end: 41 pages,
    // each a little slow to answer.
    SourceSpec Spec(bool toTheEnd) const
    {
        SourceSpec spec;
        spec.key = KEY;
        spec.settings.ConnectionTimeout = 10;
        spec.startingURIs = {toTheEnd ? m_Server->WideBase(0) + u"/slow/30/40"
                                      : m_Server->WideBase(0) + u"/delay/20/links/60"};
        return spec;
    }

    // Commits as the crawlers engine does, and reports it; killed between
    // the two phases when `kill` holds.
    void CommitOnce(WebCrawler& crawler, SourceInfoDB& db, std::uint32_t index, int descriptor, bool kill)
    {
        Vorsk::Testing::Tell(descriptor, Vorsk::Testing::CHILD_BEGIN, index);
        crawler.Lock();
        Save(StateFile(index), Dump(ReadTables(crawler, KEY)));
        crawler.PreCommit({});
        db.LockDB();
        db.PreCommit();
        db.UnlockDB();
        Save(m_Scratch.File("marker"), std::to_string(index));
        if (kill)
            Vorsk::Testing::KillSelf();
        crawler.Commit();
        db.LockDB();
        db.Commit();
        db.UnlockDB();
        crawler.Unlock();
        Vorsk::Testing::Tell(descriptor, Vorsk::Testing::CHILD_END, index);
    }

    // One child from transaction `m_Next` on, then the parent's check. In
    // `toTheEnd` the child crawls `Site()` until its refresh ends.
    void Round(bool killBetweenPhases, std::uint32_t delay, std::uint32_t seed, bool toTheEnd = false)
    {
        const std::string marker = m_Scratch.File("marker");
        const std::uint32_t first = m_Next;
        const Vorsk::Testing::ChildOutcome outcome = Vorsk::Testing::RunChild([] {}, delay, [&](int descriptor) {
            std::mt19937 random(seed);
            SourceInfoDB db(m_Scratch.File("info") + "/");
            MemoryIndexDispatcher dispatcher;
            dispatcher.OpenJournal(m_Scratch.File("journal"));
            const auto crawler = MakeWebCrawler(&dispatcher, Config(), {});
            crawler->AddSource(MakeHandedSource(Spec(toTheEnd), &db));
            crawler->Start(false);
            if (toTheEnd) {
                // The refresh found running goes on; none yet: it begins.
                db.LockDB();
                const bool begun = db.GetSourceInfo(KEY)->HasRefreshInfoRecord();
                db.UnlockDB();
                if (!begun)
                    crawler->RefreshSource(KEY, false);
                for (std::uint32_t index = first;; ++index) {
                    std::this_thread::sleep_for(std::chrono::milliseconds(5 + random() % 30));
                    const bool ended = crawler->GetISInfo(KEY)->state == ISInfo::Idle;
                    CommitOnce(*crawler, db, index, descriptor, killBetweenPhases && random() % 4 == 0);
                    if (ended)
                        break;
                }
            } else {
                for (std::uint32_t index = first; index < first + TRANSACTIONS_PER_CHILD; ++index) {
                    // A new refresh whenever the last one ended, full now and then.
                    if (crawler->GetISInfo(KEY)->state == ISInfo::Idle)
                        crawler->RefreshSource(KEY, random() % 3 == 0);
                    std::this_thread::sleep_for(std::chrono::milliseconds(5 + random() % 30));
                    CommitOnce(*crawler, db, index, descriptor, killBetweenPhases && random() % 4 == 0);
                }
            }
            crawler->Shutdown();
        });
        ASSERT_FALSE(outcome.failed) << "child failed at seed " << seed;
        m_Killed += outcome.killed ? 1 : 0;
        Vorsk::Testing::WaitForReleasedFiles(m_Scratch.Path());

        std::uint32_t lastBegun = m_Next - 1;
        std::uint32_t lastEnded = m_LastCommitted;
        for (const Vorsk::Testing::ChildMessage& message : outcome.messages) {
            if (message.kind == Vorsk::Testing::CHILD_BEGIN) {
                lastBegun = message.index;
                m_Next = message.index + 1;
            } else {
                lastEnded = message.index;
            }
        }
        VorskFile::SafeReplace::Promote(marker);
        struct stat status {};
        const std::string markerText = ::stat(marker.c_str(), &status) == 0 ? Vorsk::Testing::ReadFile(marker) : "";
        const bool forward = !markerText.empty() && std::stoul(markerText) == lastBegun && m_Next > first;

        // The index's recovery settles the participants first.
        SourceInfoDB db(m_Scratch.File("info") + "/");
        MemoryIndexDispatcher dispatcher;
        dispatcher.Replay(m_Scratch.File("journal"));
        const auto crawler = MakeWebCrawler(&dispatcher, Config(), {});
        db.LockDB();
        if (forward) {
            crawler->Commit();
            db.Commit();
            m_LastCommitted = lastBegun;
        } else {
            crawler->Rollback();
            db.Rollback();
            m_LastCommitted = lastEnded;
        }
        const SourceInfoDB::RefreshInfoRecordPtr refresh =
            db.HasSourceInfo(KEY) ? db.GetSourceInfo(KEY)->GetFirstRefreshInfoRecord() : SourceInfoDB::RefreshInfoRecordPtr();
        db.UnlockDB();
        const std::string expected = m_LastCommitted != 0 ? Vorsk::Testing::ReadFile(StateFile(m_LastCommitted)) : "";
        const TableRecords tables = ReadTables(*crawler, KEY);
        EXPECT_EQ(Dump(tables), expected) << "delay " << delay << " seed " << seed
                                          << (forward ? " (committed on restart)" : " (rolled back on restart)");
        // Every document in flight comes back, and a refresh that its record
        // shows running goes on.
        crawler->AddSource(MakeHandedSource(Spec(toTheEnd), &db));
        if (!refresh.IsNull() && refresh->GetStatus() != RefreshInfo::REFRESH_ENDED) {
            EXPECT_NE(crawler->GetISInfo(KEY)->state, ISInfo::Idle) << "seed " << seed;
        }
        m_Ended = !refresh.IsNull() && refresh->GetStatus() == RefreshInfo::REFRESH_ENDED;
        crawler->Start(true);
        std::set<std::string> pending;
        for (const WebDocumentPtr& document : crawler->PendingDocuments())
            pending.insert(Platform::NarrowToUtf8(document->OriginalURI()));
        EXPECT_EQ(pending, std::set<std::string>(tables.inProcess.begin(), tables.inProcess.end()))
            << "seed " << seed;
        m_InFlight += tables.inProcess.size();
        m_Indexed = dispatcher.URIs(KEY);
    }

    WebTestServer* m_Server = nullptr;
    Vorsk::Testing::ScratchDirectory m_Scratch;
    std::uint32_t m_Next = 1;
    std::uint32_t m_LastCommitted = 0;
    std::uint32_t m_Killed = 0;
    std::size_t m_InFlight = 0;
    bool m_Ended = false;
    std::vector<std::u16string> m_Indexed;
};

TEST_F(WebCrawlerKillTest, RestartedItHoldsTheLastCommitAndItsDocumentsInFlight)
{
    const std::uint64_t rounds = Vorsk::Testing::SoakNumber("KYTO_KILL_ROUNDS", 6, 60);
    std::mt19937 random(20261219);
    for (std::uint64_t round = 0; round < rounds; ++round) {
        const auto seed = static_cast<std::uint32_t>(random());
        if (round % 2 == 0)
            Round(true, 0, seed);
        else
            Round(false, 20000 + static_cast<std::uint32_t>(random() % 300000), seed);
        if (HasFailure())
            return;
    }
    EXPECT_GE(m_Killed, rounds / 3);
    std::printf("%u rounds: %u children killed, %zu documents in flight found again\n",
                static_cast<unsigned>(rounds), m_Killed, m_InFlight);
}

TEST_F(WebCrawlerKillTest, ACrawlKilledAgainAndAgainIndexesTheWholeSite)
{
    const std::uint64_t kills = Vorsk::Testing::SoakNumber("KYTO_KILL_ROUNDS", 4, 40);
    std::mt19937 random(20261220);
    for (std::uint64_t round = 0; round < kills && !m_Ended; ++round) {
        const auto seed = static_cast<std::uint32_t>(random());
        if (round % 2 == 0)
            Round(true, 0, seed, true);
        else
            Round(false, 30000 + static_cast<std::uint32_t>(random() % 250000), seed, true);
        if (HasFailure())
            return;
    }
    // Then a child that may finish it.
    for (int round = 0; round < 10 && !m_Ended; ++round) {
        Round(false, 0, static_cast<std::uint32_t>(random()), true);
        if (HasFailure())
            return;
    }
    ASSERT_TRUE(m_Ended);
    EXPECT_EQ(std::set<std::u16string>(m_Indexed.begin(), m_Indexed.end()), WholeSite());
    std::printf("%u children killed before the crawl ended\n", m_Killed);
}

TEST_F(WebCrawlerKillTest, ARefreshKilledRightAfterItWasAskedForBeginsAgainByItself)
{
    const std::string folder = m_Scratch.File("info") + "/";
    // Settled as the index's start settles a run that committed nothing,
    // and the source taken up as the crawlers engine takes it up: what
    // comes back, and the crawler with the source.
    struct Life {
        explicit Life(const std::string& folder) : db(folder) {}
        SourceInfoDB db;
        MemoryIndexDispatcher dispatcher;
        std::uint32_t restored = 0;
        Vorsk::SmartPtr<WebCrawler> crawler;
    };
    const auto live = [&](Life& life) {
        life.dispatcher.Replay(m_Scratch.File("journal"));
        life.dispatcher.OpenJournal(m_Scratch.File("journal"));
        life.crawler = MakeWebCrawler(&life.dispatcher, Config(), {});
        life.db.LockDB();
        life.crawler->Rollback();
        life.db.Rollback();
        life.db.CreateSourceInfo(KEY);
        life.restored = life.db.RestoreRefreshRequests(KEY);
        life.db.UnlockDB();
        life.crawler->AddSource(MakeHandedSource(Spec(true), &life.db));
    };
    const Vorsk::Testing::ChildOutcome first = Vorsk::Testing::RunChild([] {}, 0, [&](int) {
        Life life(folder);
        live(life);
        life.crawler->Start(false);
        life.crawler->RefreshSource(KEY, false);
        Vorsk::Testing::KillSelf();
    });
    ASSERT_TRUE(first.killed);
    Vorsk::Testing::WaitForReleasedFiles(m_Scratch.Path());

    constexpr std::uint32_t CHILD_RESTORED = 3;
    constexpr std::uint32_t CHILD_REFRESHING = 4;
    const Vorsk::Testing::ChildOutcome second = Vorsk::Testing::RunChild([] {}, 0, [&](int descriptor) {
        Life life(folder);
        live(life);
        Vorsk::Testing::Tell(descriptor, CHILD_RESTORED, life.restored);
        const bool refreshing = life.crawler->GetISInfo(KEY)->state != ISInfo::Idle;
        Vorsk::Testing::Tell(descriptor, CHILD_REFRESHING, refreshing ? 1 : 0);
        if (!refreshing)
            return;
        life.crawler->Start(false);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
        for (std::uint32_t index = 1; life.crawler->GetISInfo(KEY)->state != ISInfo::Idle; ++index) {
            if (std::chrono::steady_clock::now() > deadline)
                throw std::runtime_error("the refresh did not end");
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            CommitOnce(*life.crawler, life.db, index, descriptor, false);
        }
        CommitOnce(*life.crawler, life.db, 0, descriptor, false);
        life.crawler->Shutdown();
    });
    ASSERT_FALSE(second.failed);
    std::vector<std::uint32_t> restored;
    std::vector<std::uint32_t> refreshing;
    for (const Vorsk::Testing::ChildMessage& message : second.messages) {
        if (message.kind == CHILD_RESTORED)
            restored.push_back(message.index);
        if (message.kind == CHILD_REFRESHING)
            refreshing.push_back(message.index);
    }
    EXPECT_EQ(restored, std::vector<std::uint32_t>{1}) << "the refresh asked for was not kept";
    ASSERT_EQ(refreshing, std::vector<std::uint32_t>{1}) << "the refresh did not begin again";

    MemoryIndexDispatcher replayed;
    replayed.Replay(m_Scratch.File("journal"));
    const std::vector<std::u16string> uris = replayed.URIs(KEY);
    EXPECT_EQ(std::set<std::u16string>(uris.begin(), uris.end()), WholeSite());
}

} // namespace WebCrawlerKillTesting
} // namespace Tolvan
