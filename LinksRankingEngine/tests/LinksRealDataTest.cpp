// The link graph of python3.11-doc, as the project's HTML tokenizer reads
// it: stored, reopened and ranked.

#include "HtmlPageLinks.h"
#include "LinksRankingTestSupport.h"

namespace LinksRankingEngineNS {
namespace {

TEST(LinksRealData, PythonDocumentationGraphIsStoredReopenedAndRanked)
{
    const auto pages = Testing::ReadPageLinks(KYTO_REAL_HTML_FOLDER);
    if (pages.empty())
        GTEST_SKIP() << "python3.11-doc is not installed";
    // The links are counted with their repeats, and the check after the block makes sure that the
    // graph is large enough to mean something.
    Vorsk::Testing::ScratchDirectory folder;
    std::size_t links = 0;
    {
        LinksRankingEngine engine(Testing::GraphConfig(folder.Path()));
        for (const auto& page : pages) {
            engine.AddLink(page.uri, page.links, 1, 2, 3);
            links += page.links.size();
        }
        Testing::CommitGraph(engine);
    }
    ASSERT_GT(links, 10000u);
    // A second engine on the same folder, so the ranking works from the committed files alone.
    LinksRankingEngine engine(Testing::GraphConfig(folder.Path()));
    engine.PerformLinksRanking();
    std::size_t linked = 0;
    for (const auto& page : pages) {
        for (const std::string& link : page.links) {
            const float rank = engine.GetLinkRanking(link);
            // A link target has at least the default initial value, so it must take part in the
            // ranking.
            EXPECT_GT(rank, 0.0f) << link;
            EXPECT_LE(rank, 1.0f) << link;
            ++linked;
        }
        // Stops after the first page with a failure, which avoids thousands of similar messages.
        if (HasFailure())
            return;
    }
    std::vector<LinksRank> all;
    engine.GetLinksAndRank(all);
    // No initial value was set to 0, so no page may be missing from the ranked list.
    EXPECT_EQ(all.size(), engine.GetLinkCount());
    float best = 0;
    for (const LinksRank& rank : all)
        best = std::max(best, rank.Rank);
    EXPECT_FLOAT_EQ(best, 1.0f);
}

} // namespace
} // namespace LinksRankingEngineNS
