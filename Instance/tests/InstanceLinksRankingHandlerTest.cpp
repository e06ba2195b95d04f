// The links ranking requests through the pipe of a started instance over
// pages of the Python documentation: an address's starting value (code 17)
// reaches the link graph, whose recomputed ranks (code 18) are stored by
// the time the answer comes; without a link graph both do nothing, without
// error. The instance's scheduled links ranking task runs through them.

#include "InstanceSearchTestSupport.h"

#include "../src/InstanceScheduler/InstanceScheduler.h"

#include <InstanceHelper/RequestConnect.h>
#include <InstanceHelper/SourceControlRecords.h>

#include <KeywordIndexEngine/KeywordIndexEngineContainerConfig.h>

#include <LinksRankingEngine/LinksRankingEngine.h>
#include <LinksRankingEngine/LinksRankingEngineConfig.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace InstanceLinksRankingHandlerTests {

using Tolvan::ConfigHelpers;
using Tolvan::InstanceMessages;
using Tolvan::InstanceTesting;
using Tolvan::ResultDefaultCommand;
using Tolvan::Testing::ADMIN;
using Tolvan::Testing::RawInstanceClient;

class LinksRankingHandlerTest : public Tolvan::Testing::SearchInstanceTest {
protected:
    // The first pages of the tutorial again, each linking to all of them.
    std::vector<std::u16string> LinkPages(std::size_t count)
    {
        std::vector<std::u16string> uris;
        for (const Page& page : m_Pages)
            if (page.Document.Collection == ZETA && uris.size() < count)
                uris.push_back(page.Document.URI);
        const Tolvan::SourceKey key(INDEX_ID, ZETA, 1);
        for (const Page& page : m_Pages) {
            if (std::find(uris.begin(), uris.end(), page.Document.URI) == uris.end())
                continue;
            const Vorsk::SmartPtr<Tolvan::Document> document = KeywordIndexCorpus::MakeIndexDocument(page.Document);
            document->SetSourceKey(key);
            document->ForwardLinks() = uris;
            Container().AddDocument(page.Document.URI, key, document);
        }
        Container().Flush();
        return uris;
    }

    ResultDefaultCommand SetInitialValue(RawInstanceClient& client, const std::u16string& uri, float value)
    {
        Tolvan::RequestUpdateURIInitialValue request;
        request.URI(uri);
        request.InitialValue(value);
        return Exchange<ResultDefaultCommand>(client, InstanceMessages::UpdateURIInitialValue, request);
    }
    ResultDefaultCommand RefreshRanks(RawInstanceClient& client)
    {
        return Exchange<ResultDefaultCommand>(client, InstanceMessages::RefreshLinksRanking,
                                              Tolvan::RequestEmptyParameters());
    }
    // The ranks the link graph stored for the pages, read from its files
    // once the instance has stopped.
    std::vector<float> StoredRanks(const std::vector<std::u16string>& uris)
    {
        const std::string folder = InstanceTesting::GetKIECConfig(*m_Instance).GetIndexFilesPathAsString();
        InstanceTesting::Stop(*m_Instance);
        LinksRankingEngineNS::LinksRankingEngine graph(LinksRankingEngineNS::LinksRankingEngineConfig(folder, 0.85f, true));
        std::vector<float> ranks;
        for (const std::u16string& uri : uris)
            ranks.push_back(graph.GetLinkRanking(Platform::NarrowToUtf8(uri)));
        return ranks;
    }
    static void ExpectSuccess(const ResultDefaultCommand& result)
    {
        EXPECT_FALSE(result.GetResultError().Error()) << Vorsk::Testing::Utf8(result.GetResultError().ErrorMessage());
    }
};

TEST_F(LinksRankingHandlerTest, RanksAreStoredWhenTheRefreshAnswers)
{
    StartSearch({{ConfigHelpers::ENABLE_LINKS_RANKING_ENGINE_NAME, "true"}});
    const std::vector<std::u16string> pages = LinkPages(3);
    ASSERT_EQ(pages.size(), 3u);
    auto client = As(ADMIN);
    ExpectSuccess(RefreshRanks(*client));
    // A rank is a page's position, the best 1; pages that all link to each
    // other score alike and keep the order the graph first saw them in.
    EXPECT_EQ(StoredRanks(pages), (std::vector<float>{1.0f, 2.0f / 3, 1.0f / 3}));
}

TEST_F(LinksRankingHandlerTest, AStartingValueRaisesItsPagesRank)
{
    StartSearch({{ConfigHelpers::ENABLE_LINKS_RANKING_ENGINE_NAME, "true"}});
    const std::vector<std::u16string> pages = LinkPages(3);
    ASSERT_EQ(pages.size(), 3u);
    auto client = As(ADMIN);
    // The last of three pages alike is the best with a higher start.
    ExpectSuccess(SetInitialValue(*client, pages[2], 5.0f));
    // An address the graph does not know changes nothing.
    ExpectSuccess(SetInitialValue(*client, u"file:///nowhere/page.html", 9.0f));
    ExpectSuccess(RefreshRanks(*client));
    EXPECT_EQ(StoredRanks(pages), (std::vector<float>{2.0f / 3, 1.0f / 3, 1.0f}));
}

TEST_F(LinksRankingHandlerTest, WithoutALinkGraphBothAnswerWithoutError)
{
    StartSearch();
    const std::vector<std::u16string> pages = LinkPages(3);
    auto client = As(ADMIN);
    ExpectSuccess(SetInitialValue(*client, pages[0], 5.0f));
    ExpectSuccess(RefreshRanks(*client));
}

// The scheduled task sends code 18 as an invisible client under the
// service's account: its run succeeds and logs nothing.
TEST_F(LinksRankingHandlerTest, TheScheduledTaskRunsTheRefresh)
{
    StartSearch({{ConfigHelpers::ENABLE_LINKS_RANKING_ENGINE_NAME, "true"}});
    const std::vector<std::u16string> pages = LinkPages(2);
    const Vorsk::SmartPtr<Tolvan::Testing::RecordingLog> taskLog(new Tolvan::Testing::RecordingLog);
    Tolvan::RefreshLinksRankingEngineTask task(m_Name, Vorsk::SmartPtr<Vorsk::LogCallInterface>(taskLog.Get()));
    task.PutName(u"9");
    std::int32_t exitCode = 0;
    EXPECT_EQ(task.Execute(0, exitCode), VorskSchedulerNS::Task::SUCCESS);
    EXPECT_EQ(exitCode, 1);
    EXPECT_TRUE(taskLog->Lines().empty());
    const std::vector<float> ranks = StoredRanks(pages);
    EXPECT_GT(ranks[0], 0.0f);
}

} // namespace InstanceLinksRankingHandlerTests
