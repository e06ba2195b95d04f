// The robots rules cache: lookups ignoring case, expiry and eviction on an
// injected clock, addresses without rules, and robots.txt requests against
// the test web server (texts, errors, redirects, the size limit, the log).

#include <Crawlers/RobotsCache.h>

#include "VorskTestSupport.h"
#include "WebTestServer.h"

#include <VorskBase/VorskMessageInfo.h>
#include <VorskCore/VorskLogCallInterface.h>
#include <VorskNetworkProtocol/VorskConnection.h>
#include <VorskNetworkProtocol/VorskInternetConfig.h>
#include <WemboCrawlers/WemboCrawlersMessageIds.h>

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace Tolvan {
namespace {

using Testing::WebTestServer;

std::u16string Wide(const std::string& text)
{
    return std::u16string(text.begin(), text.end());
}

class RobotsCacheTest : public ::testing::Test {
protected:
    std::int64_t m_Now = 1000;
    int m_Fetches = 0;
    RobotsText m_Answer{RobotsText::FOUND, "User-agent: *\nDisallow: /private/\n"};

    RobotsCache::Clock Clock()
    {
        return [this] { return m_Now; };
    }
    RobotsCache::Fetch Counting()
    {
        return [this](const VorskNetwork::URI&) {
            ++m_Fetches;
            return m_Answer;
        };
    }
};

TEST_F(RobotsCacheTest, RobotsURIAlwaysNamesThePort)
{
    EXPECT_EQ(RobotsURI(VorskNetwork::URI(u"http://Www.Example.com/a/b?c")), u"http://www.example.com:80/robots.txt");
    EXPECT_EQ(RobotsURI(VorskNetwork::URI(u"https://h/")), u"https://h:443/robots.txt");
    EXPECT_EQ(RobotsURI(VorskNetwork::URI(u"http://h:8080/x")), u"http://h:8080/robots.txt");
}

TEST_F(RobotsCacheTest, OneFetchPerSiteForThirtyMinutes)
{
    RobotsCache cache(100, Clock());
    EXPECT_TRUE(cache.IsAllowed(u"ftp://h/private/x", u"agent", Counting()));
    EXPECT_TRUE(cache.IsAllowed(u"file:///private/x", u"agent", Counting()));
    EXPECT_EQ(m_Fetches, 0);

    EXPECT_FALSE(cache.IsAllowed(u"http://h/private/x", u"agent", Counting()));
    EXPECT_TRUE(cache.IsAllowed(u"http://H:80/public", u"agent", Counting()));
    EXPECT_EQ(m_Fetches, 1);
    m_Now += RobotsCache::LIFETIME_SECONDS;
    EXPECT_TRUE(cache.IsAllowed(u"http://h/public", u"agent", Counting()));
    EXPECT_EQ(m_Fetches, 1);
    m_Now += 1;
    m_Answer = RobotsText{RobotsText::ALLOW_ALL, ""};
    EXPECT_TRUE(cache.IsAllowed(u"http://h/private/x", u"agent", Counting()));
    EXPECT_EQ(m_Fetches, 2);

    m_Answer = RobotsText{RobotsText::DISALLOW_ALL, ""};
    EXPECT_FALSE(cache.IsAllowed(u"http://closed/", u"agent", Counting()));
    EXPECT_FALSE(cache.IsAllowed(u"http://closed/any/thing", u"other", Counting()));
    EXPECT_EQ(m_Fetches, 3);
}

// RFC 9309, 2.3: a robots.txt speaks for its scheme, host and port only.
// Each site of one host is asked for its own file, and its rules decide
// for its addresses alone.
TEST_F(RobotsCacheTest, EachSchemeHostAndPortHasItsOwnRules)
{
    RobotsCache cache(100, Clock());
    std::vector<std::u16string> asked;
    const std::map<std::u16string, RobotsText> answers{
        {u"http://h:80", {RobotsText::FOUND, "User-agent: *\nDisallow: /a/\n"}},
        {u"http://h:8080", {RobotsText::FOUND, "User-agent: *\nDisallow: /b/\n"}},
        {u"https://h:443", {RobotsText::DISALLOW_ALL, ""}},
        {u"http://other:8080", {RobotsText::ALLOW_ALL, ""}},
    };
    const RobotsCache::Fetch fetch = [&](const VorskNetwork::URI& robots) {
        EXPECT_EQ(robots.Path(), u"/robots.txt");
        asked.push_back(RobotsAuthority(robots));
        return answers.at(asked.back());
    };
    const struct {
        const char16_t* uri;
        bool allowed;
    } cases[] = {
        {u"http://h/a/page", false},       {u"http://h/b/page", true},       {u"http://h:8080/a/page", true},
        {u"http://h:8080/b/page", false},  {u"https://h/b/page", false},     {u"http://other:8080/b/page", true},
        {u"http://H:80/a/again", false},   {u"http://h:8080/b/again", false},
    };
    for (const auto& one : cases)
        EXPECT_EQ(cache.IsAllowed(one.uri, u"agent", fetch), one.allowed) << Vorsk::Testing::Utf8(one.uri);
    EXPECT_EQ(asked, (std::vector<std::u16string>{u"http://h:80", u"http://h:8080", u"https://h:443",
                                                  u"http://other:8080"}));
    EXPECT_EQ(cache.Size(), 4u);
    EXPECT_TRUE(cache.Find(u"HTTP://H:8080"));
    EXPECT_FALSE(cache.Find(u"h"));
}

// Four callers missing one site's rules at once: one fetch, which the
// other three wait for (the fetch ends only once all three wait), and all
// four get its rules. A fetch that fails hands the site to a waiter, and a
// waiter whose wait is ended (it throws) leaves without rules.
TEST_F(RobotsCacheTest, CallersOfOneSiteWaitForItsOneFetch)
{
    RobotsCache cache(RobotsCache::DEFAULT_CAPACITY, Clock());
    std::mutex lock;
    std::condition_variable changed;
    std::set<std::thread::id> waiting;
    int fetches = 0;
    bool failFirst = true;
    const RobotsCache::Fetch fetch = [&](const VorskNetwork::URI&) {
        std::unique_lock<std::mutex> hold(lock);
        ++fetches;
        if (failFirst) {
            failFirst = false;
            // Fails once the three others wait: one of them fetches next.
            changed.wait(hold, [&] { return waiting.size() >= 3; });
            throw std::runtime_error("failed fetch");
        }
        return m_Answer;
    };
    const RobotsCache::WhileWaiting whileWaiting = [&] {
        const std::lock_guard<std::mutex> hold(lock);
        waiting.insert(std::this_thread::get_id());
        changed.notify_all();
    };
    std::vector<std::thread> callers;
    std::atomic<int> allowed{0};
    std::atomic<int> failed{0};
    for (int i = 0; i < 4; ++i) {
        callers.emplace_back([&, i] {
            try {
                if (cache.IsAllowed(u"http://h/page" + Wide(std::to_string(i)), u"KytoTest", fetch, whileWaiting))
                    ++allowed;
            } catch (const std::runtime_error&) {
                ++failed;
            }
        });
    }
    for (std::thread& caller : callers)
        caller.join();
    EXPECT_EQ(fetches, 2);
    EXPECT_EQ(failed.load(), 1);
    EXPECT_EQ(allowed.load(), 3);
    EXPECT_GE(waiting.size(), 3u);
    EXPECT_EQ(cache.Size(), 1u);

    // A waiter whose wait is ended leaves; the fetch goes on.
    std::atomic<bool> release{false};
    std::atomic<bool> started{false};
    std::thread fetcher([&] {
        cache.IsAllowed(u"http://other/a", u"KytoTest", [&](const VorskNetwork::URI&) {
            started = true;
            while (!release)
                std::this_thread::yield();
            return m_Answer;
        });
    });
    while (!started)
        std::this_thread::yield();
    struct Ended {};
    EXPECT_THROW(cache.IsAllowed(u"http://other/b", u"KytoTest", Counting(), [] { throw Ended(); }), Ended);
    release = true;
    fetcher.join();
    EXPECT_EQ(m_Fetches, 0);
    EXPECT_FALSE(cache.IsAllowed(u"http://other/private/c", u"KytoTest", Counting()));
    EXPECT_EQ(m_Fetches, 0);
}

TEST_F(RobotsCacheTest, TheHundredAndFirstHostEvictsTheLeastRecentlyUsed)
{
    RobotsCache cache(RobotsCache::DEFAULT_CAPACITY, Clock());
    const RobotsCache::Rules rules = RobotsCache::MakeRules(m_Answer);
    for (int i = 0; i < 100; ++i) {
        ++m_Now;
        cache.Add(u"host" + Wide(std::to_string(i)), rules);
    }
    ++m_Now;
    EXPECT_TRUE(cache.Find(u"HOST0"));
    ++m_Now;
    cache.Add(u"new", rules);
    EXPECT_EQ(cache.Size(), 100u);
    EXPECT_TRUE(cache.Find(u"host0"));
    EXPECT_FALSE(cache.Find(u"host1"));
    EXPECT_TRUE(cache.Find(u"host2"));
}

// A sink that keeps the comments of closed entries.
class RecordingLog : public Vorsk::LogCallInterface {
public:
    void EntryAdded(Vorsk::SmartPtr<Vorsk::LogEntryCallInterface>) override {}
    void EntryClosed(Vorsk::SmartPtr<Vorsk::LogEntryCallInterface> entry) override
    {
        const std::lock_guard<std::mutex> lock(m_Lock);
        m_Comments.push_back(entry->GetComment());
    }
    void EntryCancelled(Vorsk::SmartPtr<Vorsk::LogEntryCallInterface>) override {}
    void EntryChanged(Vorsk::SmartPtr<Vorsk::LogEntryCallInterface>, EntryChanges) override {}

    std::vector<std::u16string> Comments()
    {
        const std::lock_guard<std::mutex> lock(m_Lock);
        return m_Comments;
    }

private:
    std::mutex m_Lock;
    std::vector<std::u16string> m_Comments;
};

class RobotsServerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_Server = WebTestServer::Get();
        if (m_Server == nullptr)
            GTEST_SKIP() << "the test web server did not start (python3)";
        m_Log = Vorsk::SmartPtr<RecordingLog>(new RecordingLog());
    }

    RobotsCache::Fetch Fetcher(std::int32_t timeoutSeconds = 5)
    {
        return [this, timeoutSeconds](const VorskNetwork::URI& robots) {
            VorskNetwork::InternetConfig config(u"KytoTest", u"", 0, u"", u"", timeoutSeconds);
            const std::unique_ptr<VorskNetwork::Connection> connection(
                VorskNetwork::CreateConnection(robots.SchemeType(), &config, false));
            return FetchRobotsTxt(*connection, robots, u"", u"", Vorsk::SmartPtr<Vorsk::LogCallInterface>(m_Log.Get()));
        };
    }

    // Sets the robots.txt of host 0 and asks whether `path` is allowed,
    // with a cache of its own.
    bool Allowed(const std::string& mode, const std::string& path, const std::string& text = "")
    {
        m_Server->Fetch(0, "/_robots?mode=" + mode + "&text=" + text);
        RobotsCache cache;
        return cache.IsAllowed(Wide(m_Server->Base(0) + path), u"KytoTest", Fetcher());
    }

    WebTestServer* m_Server = nullptr;
    Vorsk::SmartPtr<RecordingLog> m_Log;
};

std::u16string Downloaded(const std::string& host)
{
    return VORSK_MESSAGE(CrawlersMessages::MODULE, CrawlersMessages::ROBOTS_DOWNLOADED, Wide(host))->GetMsg(false);
}

TEST_F(RobotsServerTest, AnswersOfTheServer)
{
    const std::string rules = "User-agent%3A%20*%0ADisallow%3A%20%2Fprivate%2F%0A";
    EXPECT_FALSE(Allowed("text", "/private/a", rules));
    EXPECT_TRUE(Allowed("text", "/public/a", rules));
    EXPECT_EQ(m_Log->Comments(), std::vector<std::u16string>(2, Downloaded("127.0.0.1")));
    // An empty robots.txt allows everything, and is logged.
    EXPECT_TRUE(Allowed("text", "/private/a", ""));
    EXPECT_EQ(m_Log->Comments().size(), 3u);
    // 4xx: everything allowed; 5xx: the whole host refused; nothing logged.
    EXPECT_TRUE(Allowed("404", "/private/a"));
    EXPECT_TRUE(Allowed("403", "/private/a"));
    EXPECT_FALSE(Allowed("500", "/public/a"));
    EXPECT_FALSE(Allowed("503", "/public/a"));
    EXPECT_EQ(m_Log->Comments().size(), 3u);
    // A redirect on the host gives its rules; to another host, none.
    EXPECT_FALSE(Allowed("redirect-same", "/private/a", rules));
    m_Server->Fetch(1, "/_robots?mode=text&text=" + rules);
    EXPECT_TRUE(Allowed("redirect-other", "/private/a", rules));
    // The first 500 KiB are read, the rest ignored.
    EXPECT_FALSE(Allowed("big", "/padding-rule-of-some-length"));
    EXPECT_TRUE(Allowed("big", "/after-the-limit"));
}

TEST_F(RobotsServerTest, UnreachableOrSilentHostIsRefused)
{
    // A port nobody listens on.
    RobotsCache cache;
    EXPECT_FALSE(cache.IsAllowed(u"http://127.0.0.1:1/a", u"KytoTest", Fetcher()));
    // A server that does not answer in time.
    m_Server->Fetch(1, "/_robots?mode=timeout");
    EXPECT_FALSE(cache.IsAllowed(Wide(m_Server->Base(1) + "/a"), u"KytoTest", Fetcher(1)));
    m_Server->Fetch(1, "/_robots?mode=404");
}

TEST_F(RobotsServerTest, OneRequestPerHost)
{
    m_Server->Fetch(0, "/_robots?mode=404");
    m_Server->ClearLog();
    RobotsCache cache;
    const std::string base = m_Server->Base(0);
    for (const char* path : {"/a", "/b", "/c"})
        EXPECT_TRUE(cache.IsAllowed(Wide(base + path), u"KytoTest", Fetcher()));
    EXPECT_TRUE(cache.IsAllowed(Wide(base + "/d"), u"KytoTest", Fetcher()));
    // One GET, no HEAD.
    EXPECT_EQ(m_Server->CountRequests(0, "/robots.txt"), 1);
    EXPECT_EQ(m_Server->CountRequests(0, "/robots.txt", "GET"), 1);
}

} // namespace
} // namespace Tolvan
