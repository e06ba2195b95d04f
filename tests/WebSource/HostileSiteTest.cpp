// Web sources of a stand-alone run of the service (as root) against sites
// of the test's own that answer as a hostile or broken site does
// (HostileSite: raw sockets, every request and header logged):
// - the source's user name and password reach only its own site: a linked
//   outside host (with outside crawling), a redirect target, a
//   Content-Location target, and their robots.txt get no Authorization;
// - a redirect out of the source's scope is never requested;
// - a Content-Location (of a file, another host, another page of the
//   site) names no document and is never fetched;
// - a site that sends its answer a byte a second holds its downloads only
//   until the source's download time-out, another site's refresh goes on
//   meanwhile, and the service stops in its usual time while they hang;
// - a first crawl or a changed refresh paused and resumed by a script
//   through the administration objects fetches every page again, and
//   status.js says it runs until it has;
// - content types are matched as HTTP defines them;
// - a page beyond the HTML converter's parse bound is indexed with its
//   first words, in a bounded amount of the conversion module's memory.
// Every wait is for what the instance or the sites answer.

#include "DemoTestSupport.h"
#include "HostileSite.h"
#include "StandaloneInstance.h"

#include <InstanceHelper/InstanceInformationRecords.h>

#include <CrawlersEngine/SourceInfo.h>
#include <VorskCore/VorskDateTime.h>

#include <Platform/Utf8.h>

#include <VorskTestSupport.h>

#include <gtest/gtest.h>

#include <ZorvoConverters/ZorvoHTMLConverter.h>

#include <strings.h>

#include <algorithm>
#include <condition_variable>
#include <chrono>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <mutex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace WebSourceTests {

using Tolvan::Testing::NewSection;
using Tolvan::Testing::StandaloneInstance;
using Clock = std::chrono::steady_clock;
using Answer = HostileSite::Answer;
using Request = HostileSite::Request;

std::u16string SourcePath(int id)
{
    return u"/Kyto/PhysicalIndexes/3/Collections/1/Sources/" + Platform::WidenUtf8(std::to_string(id));
}

std::string Html(const std::string& title, const std::string& words, const std::vector<std::string>& links = {})
{
    std::string page = "<html><head><title>" + title + "</title></head><body><p>" + words + ".</p>";
    for (const std::string& link : links)
        page += "<a href=\"" + link + "\">" + link + "</a> ";
    return page + "</body></html>";
}

double Seconds(Clock::duration duration) { return std::chrono::duration<double>(duration).count(); }

class HostileSiteTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_Instance = std::make_unique<StandaloneInstance>();
        ASSERT_EQ(m_Instance->StartAndSetUp(), "no error");
    }
    void TearDown() override
    {
        if (m_Instance && m_Instance->Program().Running())
            m_Instance->Kill();
    }

    // A web source `id` of collection "Docs" of physical index 3 from
    // `start`, allowed `allowed` (a wildcard pattern), with `values`.
    static NewSection WebSource(int id, const std::string& start, const std::string& allowed,
                                std::vector<std::pair<std::u16string, std::u16string>> values = {})
    {
        values.insert(values.begin(), {{u"Name", u"Site " + Platform::WidenUtf8(std::to_string(id))},
                                       {u"SchemeType", u"web"},
                                       {u"IndexSecurity", u"false"}});
        return {Platform::WidenUtf8(std::to_string(id)),
                u"Source",
                values,
                {{u"StartingAddresses",
                  u"",
                  {},
                  {{u"1", u"StartingAddress", {{u"Address", Platform::WidenUtf8(start)}}, {}}}},
                 {u"AddressPatterns",
                  u"",
                  {},
                  {{u"1", u"AddressPattern", {{u"Expression", Platform::WidenUtf8(allowed)}, {u"Allowed", u"true"}}, {}}}},
                 {u"DocumentTypes", u"", {}, {}},
                 {u"Fields", u"", {}, {}}}};
    }
    // Physical index 3 whose collection "Docs" holds `sources` (code 5).
    std::string AddSources(const std::vector<NewSection>& sources) const
    {
        NewSection index = m_Instance->PhysicalIndex(3, u"Sites");
        for (NewSection& section : index.Sections)
            if (section.Name == u"Collections")
                for (NewSection& collection : section.Sections)
                    for (NewSection& list : collection.Sections)
                        if (list.Name == u"Sources")
                            list.Sections.insert(list.Sections.end(), sources.begin(), sources.end());
        Tolvan::RequestChangeConfig request;
        Tolvan::Testing::AddCreation(request, u"/Kyto/PhysicalIndexes", index);
        return m_Instance->Change(request);
    }

    // Asks for a refresh of source `id` once the instance takes it.
    void StartRefresh(int id) const
    {
        std::string answer;
        ASSERT_TRUE(StandaloneInstance::WaitUntil([&] {
            answer = m_Instance->RefreshSource(SourcePath(id));
            return answer == "no error";
        })) << answer;
    }
    // Whether the last refresh of source `id` has ended.
    bool RefreshEnded(int id) const
    {
        const Tolvan::SourceInfo information = m_Instance->SourceInformation(SourcePath(id));
        return !information.CurrentRefresh().empty() &&
               information.CurrentRefresh().back()->GetStatus() == Tolvan::RefreshInfo::REFRESH_ENDED;
    }
    // Refreshes source `id`, then commits until `words` finds `count`
    // documents and nothing waits to be converted or indexed.
    void CrawlUntilFound(int id, const std::u16string& words, std::size_t count) const
    {
        StartRefresh(id);
        ASSERT_TRUE(StandaloneInstance::WaitUntil([&] { return RefreshEnded(id); }))
            << "the refresh did not end\n" << m_Instance->Errors();
        ASSERT_TRUE(StandaloneInstance::WaitUntil([&] {
            return m_Instance->Commit() == "no error" && m_Instance->Matches(words, 3) == std::to_string(count);
        })) << Platform::NarrowToUtf8(words) << ": " << m_Instance->Matches(words, 3);
        ASSERT_TRUE(StandaloneInstance::WaitUntil([&] {
            if (m_Instance->Commit() != "no error")
                return false;
            auto client = m_Instance->Client();
            Tolvan::RequestRetrieveInformations ask;
            ask.SetForceRefresh(true);
            const auto statistics =
                client->Ask<Tolvan::ResultRetrieveInformations>(Tolvan::InstanceMessages::RetrieveInformation, ask);
            client->End();
            return statistics.NumberOfPendingDocumentsToConvert() == 0 &&
                   statistics.NumberOfPendingDocumentsToIndex() == 0 &&
                   statistics.NumberOfPendingDocumentsToAdd() == 0 && statistics.NumberOfPendingTransactions() == 0;
        })) << "the documents of the refresh were not all indexed";
        ASSERT_EQ(m_Instance->Commit(), "no error");
    }
    // The addresses "Docs" finds for `words`, sorted.
    std::vector<std::string> Found(const std::u16string& words) const
    {
        const auto result = m_Instance->Query(words, 3);
        EXPECT_EQ(KytoServiceNS::Testing::AnswerError(result), "no error");
        std::vector<std::string> addresses;
        for (const Tolvan::QueryResultPtr& found : result.GetResultsV())
            addresses.push_back(found->Document.GetURI());
        std::sort(addresses.begin(), addresses.end());
        return addresses;
    }

    std::unique_ptr<StandaloneInstance> m_Instance;
};

// The source's site asks for its login (Basic) and gets it; its pages lead
// to an outside host (a plain link: outside crawling is on), to a redirect
// target and, by Content-Location, to a third host, each of which asks for
// a login on every address, robots.txt included. None of them ever sees an
// Authorization header, and the Content-Location target sees no request.
TEST_F(HostileSiteTest, CredentialsReachOnlyTheSourcesOwnSite)
{
    const auto tempting = [](const Request& request) {
        if (request.Has("authorization"))
            return HostileSite::Page(Html("Leaked", "leakedcredentials"));
        return HostileSite::Status("401 Unauthorized", "WWW-Authenticate: Basic realm=\"elsewhere\"\r\n");
    };
    HostileSite outside(tempting);
    HostileSite redirected(tempting);
    HostileSite declared(tempting);
    // "reader:open sesame", after the scheme's name (in any case).
    const std::string login = " cmVhZGVyOm9wZW4gc2VzYW1l";
    HostileSite own([&](const Request& request) {
        if (request.path == "/robots.txt")
            return HostileSite::Status("404 Not Found");
        if (!request.Has("authorization"))
            return HostileSite::Status("401 Unauthorized", "WWW-Authenticate: Basic realm=\"own\"\r\n");
        const std::string& given = request.fields.at("authorization");
        if (given.size() != 5 + login.size() || strncasecmp(given.c_str(), "basic", 5) != 0 ||
            given.substr(5) != login)
            return HostileSite::Status("403 Forbidden");
        if (request.path == "/index.html")
            return HostileSite::Page(Html("Own", "ownwelcome", {outside.Base() + "/outside.html", "/moved.html",
                                                                 "/declared.html"}));
        if (request.path == "/moved.html")
            return HostileSite::Status("302 Found", "Location: " + redirected.Base() + "/target.html\r\n");
        if (request.path == "/declared.html")
            return HostileSite::Page(Html("Declared", "owndeclared"),
                                     "Content-Type: text/html\r\nContent-Location: " + declared.Base() +
                                         "/located.html\r\n");
        return HostileSite::Status("404 Not Found");
    });
    ASSERT_TRUE(own.Started() && outside.Started() && redirected.Started() && declared.Started());
    ASSERT_EQ(AddSources({WebSource(1, own.Base() + "/index.html", own.Base() + "/*",
                                    {{u"OutsideCrawling", u"true"},
                                     {u"User", u"reader"},
                                     {u"Password", u"open sesame"}})}),
              "no error")
        << m_Instance->Errors();
    CrawlUntilFound(1, u"ownwelcome", 1);
    ASSERT_FALSE(HasFatalFailure());

    // The own site got the login, for its pages.
    const auto logged = [&](const HostileSite& site, const std::string& path) {
        const auto requests = site.Requests();
        return std::any_of(requests.begin(), requests.end(), [&](const Request& request) {
            return request.path == path && request.Has("authorization");
        });
    };
    EXPECT_TRUE(logged(own, "/index.html"));
    EXPECT_TRUE(logged(own, "/declared.html"));
    // The others were asked (robots.txt first), never with a login.
    for (const HostileSite* other : {&outside, &redirected, &declared}) {
        for (const Request& request : other->Requests())
            EXPECT_FALSE(request.Has("authorization")) << other->Base() << "\n" << request.text;
    }
    const auto asked = [](const HostileSite& site, const std::string& path) {
        const auto requests = site.Requests();
        return std::any_of(requests.begin(), requests.end(), [&](const Request& r) { return r.path == path; });
    };
    EXPECT_TRUE(asked(outside, "/outside.html"));
    EXPECT_TRUE(asked(outside, "/robots.txt"));
    EXPECT_TRUE(asked(redirected, "/target.html"));
    // Content-Location is never fetched, and names nothing.
    EXPECT_TRUE(declared.Requests().empty());
    EXPECT_EQ(Found(u"owndeclared"), std::vector<std::string>{own.Base() + "/declared.html"});
    EXPECT_EQ(Found(u"leakedcredentials"), std::vector<std::string>{});
}

// With the definitions' settings (no outside crawling), redirects to
// another host, to a protocol-relative address of it, and to another
// port end the document without a request there. Pages that declare a
// Content-Location of a file, of another host and of another page of the
// site are indexed under their own addresses: the file is not in the
// index, the other page keeps its own words, and the other host hears
// nothing.
TEST_F(HostileSiteTest, RedirectsOutOfScopeAndContentLocationsLeadNowhere)
{
    HostileSite elsewhere([](const Request&) { return HostileSite::Page(Html("Elsewhere", "elsewherereached")); },
                          "127.0.0.2");
    HostileSite otherPort([](const Request&) { return HostileSite::Page(Html("Port", "otherportreached")); });
    const std::string secret = m_Instance->Folder().File("secret.txt");
    Vorsk::Testing::WriteFile(secret, "shadowsecret words of a local file\n");
    const std::string hostPort = elsewhere.Base().substr(7);
    HostileSite own([&](const Request& request) {
        const std::string& path = request.path;
        if (path == "/robots.txt")
            return HostileSite::Status("404 Not Found");
        if (path == "/index.html")
            return HostileSite::Page(Html("Start", "startharbour",
                                          {"/away.html", "/protorel.html", "/port.html", "/file.html",
                                           "/host.html", "/page.html", "/victim.html"}));
        if (path == "/away.html")
            return HostileSite::Status("302 Found", "Location: " + elsewhere.Base() + "/redirected-admin?x=1\r\n");
        if (path == "/protorel.html")
            return HostileSite::Status("302 Found", "Location: //" + hostPort + "/protorel\r\n");
        if (path == "/port.html")
            return HostileSite::Status("301 Moved Permanently", "Location: " + otherPort.Base() + "/iam\r\n");
        const auto declaring = [&](const std::string& words, const std::string& location) {
            return HostileSite::Page(Html("Declaring", words),
                                     "Content-Type: text/html\r\nContent-Location: " + location + "\r\n");
        };
        if (path == "/file.html")
            return declaring("declaresfile", "file://" + secret);
        if (path == "/host.html")
            return declaring("declareshost", elsewhere.Base() + "/located.html");
        if (path == "/page.html")
            return declaring("declarespage attackerwords", "/victim.html");
        if (path == "/victim.html")
            return HostileSite::Page(Html("Victim", "victimownwords"));
        return HostileSite::Status("404 Not Found");
    });
    ASSERT_TRUE(own.Started() && elsewhere.Started() && otherPort.Started());
    ASSERT_EQ(AddSources({WebSource(1, own.Base() + "/index.html", own.Base() + "/*")}), "no error")
        << m_Instance->Errors();
    CrawlUntilFound(1, u"startharbour", 1);
    ASSERT_FALSE(HasFatalFailure());

    for (const HostileSite* other : {&elsewhere, &otherPort}) {
        for (const Request& request : other->Requests())
            ADD_FAILURE() << other->Base() << " was asked for:\n" << request.text;
    }
    EXPECT_EQ(Found(u"declaresfile"), std::vector<std::string>{own.Base() + "/file.html"});
    EXPECT_EQ(Found(u"declareshost"), std::vector<std::string>{own.Base() + "/host.html"});
    EXPECT_EQ(Found(u"attackerwords"), std::vector<std::string>{own.Base() + "/page.html"});
    EXPECT_EQ(Found(u"victimownwords"), std::vector<std::string>{own.Base() + "/victim.html"});
    EXPECT_EQ(Found(u"shadowsecret"), std::vector<std::string>{});
    for (const char16_t* words : {u"elsewherereached", u"otherportreached"})
        EXPECT_EQ(Found(words), std::vector<std::string>{}) << Platform::NarrowToUtf8(words);
}

// A site whose every page sends its status line a byte a second holds the
// downloads of its source only until the source's download time-out (20 s:
// long enough for a loaded machine to fetch the other site before it), and
// no more than its host's share of the workers once another host's
// documents wait: meanwhile another site's refresh fetches all its pages;
// and the service, asked to stop while those downloads hang, stops in its
// usual time.
TEST_F(HostileSiteTest, ASlowSiteIsCutAtTheDeadlineWhileOthersGoOnAndTheServiceStops)
{
    constexpr int SLOW_PAGES = 12;
    constexpr int FAST_PAGES = 8;
    constexpr int DOWNLOAD_SECONDS = 20;
    HostileSite slow([](const Request& request) {
        if (request.path == "/robots.txt" || request.path == "/")
            return HostileSite::Status("404 Not Found");
        if (request.path == "/index.html") {
            std::vector<std::string> links;
            for (int i = 0; i < SLOW_PAGES; ++i)
                links.push_back("/slow" + std::to_string(i) + ".html");
            return HostileSite::Page(Html("Slow", "slowstart", links));
        }
        Answer answer;
        answer.trickle = "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nX-Padding: " + std::string(600, 'p');
        answer.pace = std::chrono::milliseconds(1000);
        return answer;
    });
    HostileSite fast([](const Request& request) {
        if (request.path == "/robots.txt")
            return HostileSite::Status("404 Not Found");
        if (request.path == "/index.html") {
            std::vector<std::string> links;
            for (int i = 0; i < FAST_PAGES; ++i)
                links.push_back("/fast" + std::to_string(i) + ".html");
            return HostileSite::Page(Html("Fast", "fastpage faststart", links));
        }
        return HostileSite::Page(Html("Fast", "fastpage " + request.path.substr(1, 5)));
    },
                     "127.0.0.2");
    ASSERT_TRUE(slow.Started() && fast.Started());
    ASSERT_EQ(AddSources({WebSource(1, slow.Base() + "/index.html", slow.Base() + "/*",
                                    {{u"DownloadTimeout", Platform::WidenUtf8(std::to_string(DOWNLOAD_SECONDS))},
                                     {u"ConnectionTimeout", u"10"}}),
                          WebSource(2, fast.Base() + "/index.html", fast.Base() + "/*")}),
              "no error")
        << m_Instance->Errors();

    // The slow site's pages hold workers.
    StartRefresh(1);
    ASSERT_TRUE(StandaloneInstance::WaitUntil([&] { return slow.OpenConnections() >= 2; }))
        << slow.Requests().size() << " requests";
    const Clock::time_point slowStarted = Clock::now();

    // The other site's refresh goes on meanwhile: all its pages are asked
    // for before the slow downloads reach their deadline.
    StartRefresh(2);
    ASSERT_TRUE(StandaloneInstance::WaitUntil([&] { return fast.Requests().size() >= 2 + FAST_PAGES; }))
        << fast.Requests().size() << " requests of the fast site";
    const double fastDone = Seconds(Clock::now() - slowStarted);
    EXPECT_LT(fastDone, DOWNLOAD_SECONDS - 1) << "the fast site waited for the slow one";
    CrawlUntilFound(2, u"fastpage", 1 + FAST_PAGES);
    ASSERT_FALSE(HasFatalFailure());

    // The slow downloads within the site's share were cut at their
    // deadline, well before their 600 bytes or a receive time-out would
    // have ended them; those beyond it were given back to the other site
    // at once. None lasted past the deadline.
    const auto cut = [&] {
        const auto connections = slow.Connections();
        return std::count_if(connections.begin(), connections.end(), [&](const HostileSite::Connection& c) {
            return c.ended && c.path.rfind("/slow", 0) == 0 && Seconds(c.end - c.accepted) >= DOWNLOAD_SECONDS - 1;
        });
    };
    ASSERT_TRUE(StandaloneInstance::WaitUntil([&] { return cut() >= 2; }));
    for (const HostileSite::Connection& connection : slow.Connections()) {
        if (connection.ended) {
            EXPECT_LT(Seconds(connection.end - connection.accepted), DOWNLOAD_SECONDS + 15) << connection.path;
        }
    }

    // Stop (code 22, as stop.js asks) while slow downloads hang: the run
    // ends at once, and its connections with it.
    ASSERT_TRUE(StandaloneInstance::WaitUntil([&] { return slow.OpenConnections() >= 1; }));
    const Clock::time_point asked = Clock::now();
    {
        // The run may close the pipe once it has answered: the
        // conversation is not ended by a message of ours.
        auto client = m_Instance->Client();
        client->Ask(Tolvan::InstanceMessages::Shutdown);
    }
    EXPECT_EQ(m_Instance->Wait(), 0) << m_Instance->Errors();
    EXPECT_LT(Seconds(Clock::now() - asked), 20.0);
    EXPECT_TRUE(StandaloneInstance::WaitUntil([&] { return slow.OpenConnections() == 0; }));
}

// Sites that send their status line a byte a second, for as long as the
// download time-out (60 s) lets them. The slow source's pages lie on
// another port of the other source's address, or on two other host names;
// either way it holds no more than its share of the four download workers
// once the other source's documents wait, and the other source's pages
// are searchable within seconds of its refresh.
TEST_F(HostileSiteTest, ASlowSiteOrSourceLeavesTheOtherSourcesTheirWorkers)
{
    constexpr int SLOW_PAGES = 8;
    constexpr double WITHIN_SECONDS = 30;
    const auto slowPages = [](const std::vector<std::string>& links) {
        return [links](const Request& request) {
            if (request.path == "/robots.txt" || request.path == "/")
                return HostileSite::Status("404 Not Found");
            if (request.path == "/index.html")
                return HostileSite::Page(Html("Slow", "slowstart", links));
            Answer answer;
            answer.trickle = "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nX-Padding: " + std::string(600, 'p');
            answer.pace = std::chrono::milliseconds(1000);
            return answer;
        };
    };
    struct Layout {
        const char* name;
        // The slow pages' host names: the first holds the starting page.
        std::vector<const char*> slowHosts;
    };
    for (const Layout& layout : {Layout{"another port of the address", {"127.0.0.1"}},
                                 Layout{"two other host names", {"127.0.0.2", "127.0.0.3"}}}) {
        SCOPED_TRACE(layout.name);
        if (!m_Instance)
            SetUp();
        std::vector<std::unique_ptr<HostileSite>> slow;
        std::vector<std::string> links;
        for (const char* host : layout.slowHosts)
            slow.push_back(std::make_unique<HostileSite>(slowPages({}), host));
        for (int i = 0; i < SLOW_PAGES; ++i)
            links.push_back(slow[i % slow.size()]->Base() + "/slow" + std::to_string(i) + ".html");
        HostileSite start(slowPages(links), layout.slowHosts[0]);
        HostileSite fast([](const Request& request) {
            if (request.path == "/robots.txt")
                return HostileSite::Status("404 Not Found");
            if (request.path == "/index.html")
                return HostileSite::Page(Html("Fast", "fastpage faststart", {"/fast0.html"}));
            return HostileSite::Page(Html("Fast", "fastpage " + request.path.substr(1, 5)));
        });
        for (const auto& site : slow)
            ASSERT_TRUE(site->Started());
        ASSERT_TRUE(start.Started() && fast.Started());
        ASSERT_EQ(AddSources({WebSource(1, start.Base() + "/index.html", start.Base() + "/*",
                                        {{u"DownloadTimeout", u"60"},
                                         {u"ConnectionTimeout", u"10"},
                                         {u"OutsideCrawling", u"true"}}),
                              WebSource(2, fast.Base() + "/index.html", fast.Base() + "/*")}),
                  "no error")
            << m_Instance->Errors();
        const auto open = [&] {
            std::size_t count = 0;
            for (const auto& site : slow)
                count += site->OpenConnections();
            return count;
        };
        // The slow pages hold every worker: the source is alone.
        StartRefresh(1);
        ASSERT_TRUE(StandaloneInstance::WaitUntil([&] { return open() >= 4; })) << open() << " slow connections";
        const Clock::time_point asked = Clock::now();
        CrawlUntilFound(2, u"fastpage", 2);
        ASSERT_FALSE(HasFatalFailure());
        EXPECT_LT(Seconds(Clock::now() - asked), WITHIN_SECONDS) << "the other source waited for the slow one";
        // The slow source kept its share meanwhile.
        EXPECT_GE(open(), 2u);
        // Stopped while the slow downloads hang, so that the sites end.
        m_Instance->Kill();
        m_Instance.reset();
    }
}

// A robots.txt that redirects to another port of its host, by an absolute
// and by a protocol-relative address: that port hears nothing, and the
// site is crawled as one without a robots.txt.
TEST_F(HostileSiteTest, ARobotsRedirectToAnotherPortSendsNothingThere)
{
    HostileSite target([](const Request&) { return HostileSite::Page("User-agent: *\nDisallow: /\n", "Content-Type: text/plain\r\n"); });
    ASSERT_TRUE(target.Started());
    const std::string hostPort = target.Base().substr(7);
    const auto redirecting = [](const std::string& location, const std::string& words) {
        return [location, words](const Request& request) {
            if (request.path == "/robots.txt")
                return HostileSite::Status("302 Found", "Location: " + location + "\r\n");
            if (request.path == "/index.html")
                return HostileSite::Page(Html("Start", words + " robotsredirected", {"/second.html"}));
            if (request.path == "/second.html")
                return HostileSite::Page(Html("Second", words + " robotsredirected"));
            return HostileSite::Status("404 Not Found");
        };
    };
    HostileSite absolute(redirecting(target.Base() + "/robots-ssrf?x=1", "absoluteredirect"));
    HostileSite relative(redirecting("//" + hostPort + "/robots-ssrf?x=2", "relativeredirect"));
    ASSERT_TRUE(absolute.Started() && relative.Started());
    ASSERT_EQ(AddSources({WebSource(1, absolute.Base() + "/index.html", absolute.Base() + "/*"),
                          WebSource(2, relative.Base() + "/index.html", relative.Base() + "/*")}),
              "no error")
        << m_Instance->Errors();
    CrawlUntilFound(1, u"absoluteredirect", 2);
    ASSERT_FALSE(HasFatalFailure());
    CrawlUntilFound(2, u"relativeredirect", 2);
    ASSERT_FALSE(HasFatalFailure());
    for (const Request& request : target.Requests())
        ADD_FAILURE() << "the other port was asked for:\n" << request.text;
    EXPECT_TRUE(target.Connections().empty());
}

// A first crawl, and a later refresh that finds every page changed, each
// started, paused while downloads of it wait on the site, and resumed by
// scripts through the administration objects (the source's Refresh,
// PauseRefresh and ResumeRefresh), status.js read meanwhile: every page is
// fetched again and searchable with its words of that refresh, not those
// of the one before, and status.js says the source is paused (before and
// after its downloads were given up), refreshing while a download of the
// resumed refresh waits on the site and until every page was fetched, then
// that its refresh ended.
TEST_F(HostileSiteTest, APausedRefreshGoesOnFromWhereItWasAtItsResume)
{
    constexpr int PAGES = 60;
    constexpr int LET_THROUGH = 8;
    std::mutex lock;
    std::condition_variable changed;
    std::string generation = "firstgeneration";
    // Page requests answered in this round, those waiting at the gate,
    // whether it is open, and the pages fetched: answered while the
    // refresh was not paused (those let go at the pause were given up).
    int answered = 0;
    int held = 0;
    bool open = false;
    bool counted = true;
    std::set<std::string> fetched;
    HostileSite site([&](const Request& request) {
        if (request.path != "/index.html" && request.path.rfind("/page", 0) != 0)
            return HostileSite::Status("404 Not Found");
        std::unique_lock<std::mutex> hold(lock);
        if (request.path == "/index.html") {
            std::vector<std::string> links;
            for (int i = 0; i < PAGES; ++i)
                links.push_back("/page" + std::to_string(i) + ".html");
            return HostileSite::Page(Html("Start", generation + " pausestart", links));
        }
        // The first pages go through; the others wait at the gate.
        if (answered >= LET_THROUGH && !open) {
            ++held;
            changed.notify_all();
            changed.wait(hold, [&] { return open; });
            --held;
        }
        ++answered;
        if (counted)
            fetched.insert(request.path);
        changed.notify_all();
        return HostileSite::Page(Html("Page", generation + " word" + request.path.substr(5)));
    });
    ASSERT_TRUE(site.Started());
    ASSERT_EQ(AddSources({WebSource(1, site.Base() + "/index.html", site.Base() + "/*")}), "no error")
        << m_Instance->Errors();
    Demo::Testing::RegisterModules();
    const std::string instance = "--instance=" + m_Instance->Instance();
    // Starts, pauses or resumes the refresh of the source named by the
    // second word, as an administrator's script does.
    const std::string control = m_Instance->Folder().File("control.js");
    Vorsk::Testing::WriteFile(control, R"(
var words = WScript.Arguments.toArray();
var admin = WScript.CreateObject("KytoAdmin.Admin.3.0");
admin.Connect("localhost", words[2], false, "");
var found = 0;
for (var i = new Enumerator(admin.PhysicalIndexes); !i.atEnd(); i.moveNext())
    for (var c = new Enumerator(i.item().Collections); !c.atEnd(); c.moveNext())
        for (var s = new Enumerator(c.item().Sources); !s.atEnd(); s.moveNext()) {
            var source = s.item();
            if (source.Name != words[1])
                continue;
            found++;
            if (words[0] == "refresh")
                source.Refresh(false);
            else if (words[0] == "pause")
                source.PauseRefresh();
            else
                source.ResumeRefresh();
        }
WScript.Quit(found == 1 ? 0 : 1);
)");
    const auto ask = [&](const std::string& action) {
        const Demo::Testing::ScriptRun run =
            Demo::Testing::RunProgram(KYTO_SCRIPT_PROGRAM, {control, action, "Site 1", m_Instance->Instance()});
        return run.status == 0 ? std::string("done")
                               : "status " + std::to_string(run.status) + ": " + run.output + run.errors;
    };
    // What status.js says of the source, after its name and place
    // ("refreshing for 2 s, at ...").
    const auto status = [&] {
        const Demo::Testing::ScriptRun run = Demo::Testing::RunExample("status.js", {"Site 1", instance});
        for (const std::string& line : Demo::Testing::Lines(run.output))
            if (line.rfind("  Site 1 (", 0) == 0 && line.find("): ") != std::string::npos)
                return line.substr(line.find("): ") + 3);
        return "status " + std::to_string(run.status) + ": " + run.output + run.errors;
    };
    const auto says = [](const std::string& said, const std::string& start) { return said.rfind(start, 0) == 0; };
    for (const char* round : {"firstgeneration", "secondgeneration"}) {
        SCOPED_TRACE(round);
        {
            const std::lock_guard<std::mutex> hold(lock);
            generation = round;
            answered = 0;
            open = false;
            counted = true;
            fetched.clear();
        }
        // A refresh revisits the pages retrieved before its start, dates
        // kept to the second: the second refresh starts in a later second
        // than the first one's last page.
        const std::time_t previous = std::time(nullptr);
        ASSERT_TRUE(StandaloneInstance::WaitUntil([&] { return std::time(nullptr) > previous; }));
        // The new source takes a refresh once the instance has started it.
        std::string started;
        ASSERT_TRUE(StandaloneInstance::WaitUntil([&] { return (started = ask("refresh")) == "done"; })) << started;
        {
            // Paused while downloads wait at the gate.
            std::unique_lock<std::mutex> hold(lock);
            ASSERT_TRUE(changed.wait_for(hold, std::chrono::seconds(120), [&] { return held >= 2; }));
        }
        ASSERT_EQ(ask("pause"), "done");
        const std::string paused = status();
        EXPECT_TRUE(says(paused, "paused for ")) << paused;
        {
            const std::lock_guard<std::mutex> hold(lock);
            open = true;
            counted = false;
            changed.notify_all();
        }
        // Still paused once its downloads were given up.
        ASSERT_TRUE(StandaloneInstance::WaitUntil([&] { return site.OpenConnections() == 0; }));
        const std::string stillPaused = status();
        EXPECT_TRUE(says(stillPaused, "paused for ")) << stillPaused;
        {
            // The resumed refresh's downloads wait at the gate again.
            const std::lock_guard<std::mutex> hold(lock);
            open = false;
            counted = true;
        }
        ASSERT_EQ(ask("resume"), "done");
        {
            std::unique_lock<std::mutex> hold(lock);
            ASSERT_TRUE(changed.wait_for(hold, std::chrono::seconds(120), [&] { return held >= 1; }))
                << "nothing was fetched after the resume";
        }
        const std::string resumed = status();
        EXPECT_TRUE(says(resumed, "refreshing for ")) << resumed;
        {
            const std::lock_guard<std::mutex> hold(lock);
            open = true;
            changed.notify_all();
        }
        // Refreshing until every page was fetched again, then ended.
        std::string said;
        ASSERT_TRUE(StandaloneInstance::WaitUntil([&] {
            said = status();
            if (says(said, "idle; its last refresh ended after "))
                return true;
            EXPECT_TRUE(says(said, "refreshing for ")) << said;
            return false;
        })) << "the refresh did not end: " << said;
        {
            const std::lock_guard<std::mutex> hold(lock);
            EXPECT_EQ(fetched.size(), static_cast<std::size_t>(PAGES)) << "pages fetched in this refresh";
        }
        ASSERT_TRUE(StandaloneInstance::WaitUntil([&] {
            return m_Instance->Commit() == "no error" &&
                   m_Instance->Matches(Platform::WidenUtf8(round), 3) == std::to_string(PAGES + 1);
        })) << round << ": " << m_Instance->Matches(Platform::WidenUtf8(round), 3);
    }
    EXPECT_EQ(m_Instance->Matches(u"firstgeneration", 3), "0");
    EXPECT_EQ(Found(u"word17"), std::vector<std::string>{site.Base() + "/page17.html"});
}

// A server that sends part of a header slowly and closes the connection:
// the page is a failed download, logged as one (and so tried again as
// failed downloads are), never an unsupported document.
TEST_F(HostileSiteTest, AHeaderCutShortIsAFailedDownload)
{
    HostileSite site([](const Request& request) {
        if (request.path == "/index.html")
            return HostileSite::Page(Html("Start", "cutstart", {"/cut.html"}));
        if (request.path == "/cut.html") {
            Answer answer;
            answer.trickle = "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nX-Padding: ppp";
            answer.pace = std::chrono::milliseconds(20);
            return answer;
        }
        return HostileSite::Status("404 Not Found");
    });
    ASSERT_TRUE(site.Started());
    ASSERT_EQ(AddSources({WebSource(1, site.Base() + "/index.html", site.Base() + "/*")}), "no error")
        << m_Instance->Errors();
    CrawlUntilFound(1, u"cutstart", 1);
    ASSERT_FALSE(HasFatalFailure());
    std::string log;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(m_Instance->LogFilesPath(), error))
        log += Vorsk::Testing::ReadFile(entry.path().string());
    EXPECT_EQ(log.find("Unsupported document type: " + site.Base() + "/cut.html"), std::string::npos) << log;
    EXPECT_NE(log.find("The connection was closed before the end of the response's header"), std::string::npos)
        << log;
}

// A page without an extension, which the content type decides, served as
// "Text/HTML ; charset=utf-8", with blanks and capitals as HTTP allows:
// indexed as HTML.
TEST_F(HostileSiteTest, ContentTypesMatchAsHttpDefinesThem)
{
    HostileSite site([](const Request& request) {
        if (request.path == "/robots.txt")
            return HostileSite::Status("404 Not Found");
        if (request.path == "/index.html")
            return HostileSite::Page(Html("Start", "typestart", {"/tabbed", "/capital"}));
        if (request.path == "/tabbed")
            return HostileSite::Page(Html("Tabbed", "typetabbed"), "Content-Type:\t text/html\t\r\n");
        if (request.path == "/capital")
            return HostileSite::Page(Html("Capital", "typecapital"), "Content-Type: Text/HTML ; charset=utf-8\r\n");
        return HostileSite::Status("404 Not Found");
    });
    ASSERT_TRUE(site.Started());
    ASSERT_EQ(AddSources({WebSource(1, site.Base() + "/index.html", site.Base() + "/*")}), "no error")
        << m_Instance->Errors();
    CrawlUntilFound(1, u"typestart", 1);
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_EQ(Found(u"typecapital"), std::vector<std::string>{site.Base() + "/capital"});
    EXPECT_EQ(Found(u"typetabbed"), std::vector<std::string>{site.Base() + "/tabbed"});
}

// The peak resident memory (VmHWM) of the process `pid`, in bytes; 0 when
// it cannot be read.
std::uint64_t PeakMemory(pid_t pid)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmHWM:", 0) == 0)
            return std::stoull(line.substr(6)) * 1024;
    return 0;
}

// The conversion modules the process `parent` started.
std::vector<pid_t> ConversionModules(pid_t parent)
{
    std::vector<pid_t> modules;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/proc", error)) {
        const std::string name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos)
            continue;
        std::ifstream stat(entry.path() / "stat");
        std::string line;
        std::getline(stat, line);
        // pid (comm) state ppid ...
        const std::size_t close = line.rfind(')');
        if (close == std::string::npos || line.substr(line.find('(') + 1, close - line.find('(') - 1) != "KytoConverter")
            continue;
        std::istringstream rest(line.substr(close + 2));
        std::string state;
        pid_t ppid = 0;
        rest >> state >> ppid;
        if (ppid == parent)
            modules.push_back(static_cast<pid_t>(std::stol(name)));
    }
    return modules;
}

// A page of small elements twice the HTML converter's parse bound, in a
// source without a limit on its documents' text: the page is indexed with
// the words of its first part (the first ones, and the last ones before
// the bound), not with those beyond, the log says that only its first part
// was converted, and the conversion module's peak memory stays under 48
// times the bound (the page's whole tree would cost some thirty times the
// page).
TEST_F(HostileSiteTest, ALargePageIsIndexedWithItsFirstWordsInBoundedMemory)
{
    const std::uint64_t bound = ZorvoConvertersNS::HTMLConverter::MAX_PARSED_BYTES;
    std::string large = "<html><head><title>Large</title></head><body><p>largeopening words</p>\n";
    const auto fill = [&](std::uint64_t size) {
        for (std::size_t n = 0; large.size() < size; ++n)
            large += "<p><b>w" + std::to_string(n % 1000) + "</b></p>";
    };
    fill(bound - 64 * 1024);
    large += "<p>largebeforebound</p>";
    fill(2 * bound);
    large += "<p>largefarewell</p></body></html>\n";
    const HostileSite::Answer answer = HostileSite::Page(large);
    HostileSite site([&](const Request& request) {
        if (request.path == "/large.html")
            return answer;
        return HostileSite::Status("404 Not Found");
    });
    ASSERT_TRUE(site.Started());
    ASSERT_EQ(AddSources({WebSource(1, site.Base() + "/large.html", site.Base() + "/*",
                                    {{u"MaxTextOutputSize", u"0"}})}),
              "no error")
        << m_Instance->Errors();
    CrawlUntilFound(1, u"largeopening", 1);
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_EQ(Found(u"largebeforebound"), std::vector<std::string>{site.Base() + "/large.html"});
    EXPECT_EQ(Found(u"largefarewell"), std::vector<std::string>{});

    const std::vector<pid_t> modules = ConversionModules(m_Instance->Program().ProcessID());
    ASSERT_EQ(modules.size(), 1u);
    const std::uint64_t peak = PeakMemory(modules[0]);
    EXPECT_GT(peak, 0u);
#if !defined(__SANITIZE_ADDRESS__)
    EXPECT_LE(peak, 48 * bound) << peak / (1024 * 1024) << " MiB";
#endif
    std::cout << "conversion module's peak: " << peak / (1024 * 1024) << " MiB, the service's: "
              << PeakMemory(m_Instance->Program().ProcessID()) / (1024 * 1024) << " MiB\n";

    // The log's warning names the page and the bytes of it converted.
    const std::string warning = " bytes of the page " + site.Base() + "/large.html were converted";
    std::string log;
    EXPECT_TRUE(StandaloneInstance::WaitUntil([&] {
        log.clear();
        std::error_code error;
        for (const auto& entry : std::filesystem::directory_iterator(m_Instance->LogFilesPath(), error))
            log += Vorsk::Testing::ReadFile(entry.path().string());
        return log.find(warning) != std::string::npos;
    })) << log;
}

} // namespace WebSourceTests
