// The link rank: rounds, the iteration, the ordering and the write-back.

#include "LinksRankingTestSupport.h"

#include <thread>

namespace LinksRankingEngineNS {

// Passes the page count on to the engine's own function. It stands outside the unnamed namespace,
// so code in other files can name it.
class LinksRankingTestAccess {
public:
    static std::uint32_t Rounds(std::uint32_t count) { return LinksRankingEngine::DetermineNumberOfIterations(count); }
};

namespace {

using Testing::CommitGraph;
using Testing::GraphConfig;
using Vorsk::Testing::ScratchDirectory;

// Both sides of each limit are checked. The rounds start at 12, grow by 2 with each power of ten
// from 1000 on, and jump from 20 to 25 at ten million, where they stay.
TEST(LinksRank, RoundsGrowWithThePageCount)
{
    const std::pair<std::uint32_t, std::uint32_t> table[] = {
        {0, 12},        {999, 12},       {1000, 14},      {9999, 14},       {10000, 16},
        {99999, 16},    {100000, 18},    {999999, 18},    {1000000, 20},    {9999999, 20},
        {10000000, 25}, {0xFFFFFFFF, 25}};
    for (const auto& [count, rounds] : table)
        EXPECT_EQ(LinksRankingTestAccess::Rounds(count), rounds) << count;
}

TEST(LinksRank, OnePageLinkingToAnotherRanksItFirst)
{
    ScratchDirectory folder;
    LinksRankingEngine engine(GraphConfig(folder.Path()));
    engine.AddLink(std::string("A"), {"B"}, 1, 1, 1);
    // Pending changes are committed first.
    engine.PerformLinksRanking();
    // The stored rank is a place, not the computed value: the best of n pages gets 1 and each next
    // one 1/n less. B computes 0.15 + 0.85 * 0.15 = 0.2775 against A's 0.15, so with two pages B
    // gets 1 and A gets 0.5.
    EXPECT_FLOAT_EQ(engine.GetLinkRanking("B"), 1.0f);
    EXPECT_FLOAT_EQ(engine.GetLinkRanking("A"), 0.5f);
    std::vector<LinksRank> all;
    engine.GetLinksAndRank(all);
    ASSERT_EQ(all.size(), 2u);
    // The result is ordered by uri, so A comes first although B ranks higher.
    EXPECT_EQ(all[0].Uri, "A");
    EXPECT_EQ(all[1].SourceKeys, (std::vector<LinkSourceKey>{{1, 1, 1}}));
}

TEST(LinksRank, TiesGoByIdAndNearDefaultInitialValuesCountAsDefault)
{
    ScratchDirectory folder;
    LinksRankingEngine engine(GraphConfig(folder.Path()));
    for (const char* uri : {"A", "B", "C", "D"})
        engine.AddLink(std::string(uri), {}, 1, 1, 1);
    // B differs from the default by 0.00005 and is treated as 0.15; C differs by 0.0002 and keeps
    // its own value. Without this tolerance B would rank before A.
    engine.UpdateLinkInitialValue(u"B", 0.15005f);
    engine.UpdateLinkInitialValue(u"C", 0.1502f);
    engine.UpdateLinkInitialValue(u"D", 0.0f);
    engine.PerformLinksRanking();
    // C 0.1502 first; A and B tie at 0.15, A (the lower id) before B; D
    // computes 0 and takes no part.
    EXPECT_FLOAT_EQ(engine.GetLinkRanking("C"), 1.0f);
    // The divisor is 3, not 4, because D takes no place.
    EXPECT_FLOAT_EQ(engine.GetLinkRanking("A"), 2.0f / 3.0f);
    EXPECT_FLOAT_EQ(engine.GetLinkRanking("B"), 1.0f / 3.0f);
    EXPECT_EQ(engine.GetLinkRanking("D"), 0.0f);
    engine.Lock();
    std::vector<LinksRank> chunk;
    engine.GetChunkLinksAndRank("", 10, chunk);
    engine.Unlock();
    ASSERT_EQ(chunk.size(), 3u);
    EXPECT_EQ(chunk[2].Uri, "C");
}

TEST(LinksRank, EveryListedLinkPassesAShareAndDanglingPagesPassNothing)
{
    ScratchDirectory folder;
    LinksRankingEngine engine(GraphConfig(folder.Path()));
    // T1 is listed twice by X, T2 once: T1 gets two thirds of X's rank.
    engine.AddLink(std::string("X"), {"T2", "T1", "T1"}, 1, 1, 1);
    // Y links nowhere; Z links to Y only.
    engine.AddLink(std::string("Z"), {"Y"}, 1, 1, 1);
    engine.PerformLinksRanking();
    // Y gets all of Z's share (0.2775), T1 two thirds of X's (0.235), T2 a
    // third (0.1925); X and Z have no in-links (0.15) and tie, X first.
    EXPECT_FLOAT_EQ(engine.GetLinkRanking("Y"), 1.0f);
    EXPECT_FLOAT_EQ(engine.GetLinkRanking("T1"), 0.8f);
    EXPECT_FLOAT_EQ(engine.GetLinkRanking("T2"), 0.6f);
    EXPECT_FLOAT_EQ(engine.GetLinkRanking("X"), 0.4f);
    EXPECT_FLOAT_EQ(engine.GetLinkRanking("Z"), 0.2f);
}

TEST(LinksRank, ChunksStartAfterTheLastUriAndSkipUnrankedPages)
{
    ScratchDirectory folder;
    LinksRankingEngine engine(GraphConfig(folder.Path()));
    engine.AddLink(std::string("a"), {"b", "c", "d"}, 1, 1, 1);
    engine.AddLink(std::string("e"), {}, 1, 1, 1);
    engine.UpdateLinkInitialValue(u"e", 0.0f);
    // Filled beforehand, so the check shows that the call empties the vector.
    std::vector<LinksRank> chunk(3);
    engine.GetChunkLinksAndRank("", 10, chunk);
    EXPECT_TRUE(chunk.empty()); // nothing ranked yet
    engine.PerformLinksRanking();
    engine.Lock();
    engine.GetChunkLinksAndRank("", 2, chunk);
    ASSERT_EQ(chunk.size(), 2u);
    EXPECT_EQ(chunk[0].Uri, "a");
    EXPECT_EQ(chunk[1].Uri, "b");
    // The start uri lives in the same vector that the call refills, so it must not be read after
    // the vector was cleared. The start itself is left out, and the chunk holds c and d.
    engine.GetChunkLinksAndRank(chunk.back().Uri, 2, chunk);
    ASSERT_EQ(chunk.size(), 2u);
    EXPECT_EQ(chunk[1].Uri, "d");
    engine.GetChunkLinksAndRank("d", 2, chunk);
    EXPECT_TRUE(chunk.empty()); // e has rank 0
    // A limit of 0 gives an empty chunk, not an unlimited one.
    engine.GetChunkLinksAndRank("", 0, chunk);
    EXPECT_TRUE(chunk.empty());
    engine.Unlock();
}

TEST(LinksRank, AnEmptyGraphRanksNothing)
{
    ScratchDirectory folder;
    LinksRankingEngine engine(GraphConfig(folder.Path()));
    engine.PerformLinksRanking();
    std::vector<LinksRank> all;
    engine.GetLinksAndRank(all);
    EXPECT_TRUE(all.empty());
}

// Adds pages, walks through the ranks and ranks the graph at the same time on one engine. There is
// little to compare while the threads run; the test is that the calls finish without an exception
// or a hang.
TEST(LinksRank, AddingReadingAndRankingOnThreeThreads)
{
    ScratchDirectory folder;
    LinksRankingEngine engine(GraphConfig(folder.Path()));
    std::atomic<bool> done{false};
    std::thread adder([&] {
        for (int i = 0; i < 300; ++i) {
            const std::string page = "p" + std::to_string(i);
            // Targets may be pages not added yet. They then exist first as targets, and a later
            // AddLink gives them their own list.
            engine.AddLink(page, {"p" + std::to_string((i * 7) % 300), "p" + std::to_string((i * 13) % 300)}, 1, 1, 1);
            if (i % 50 == 0)
                CommitGraph(engine);
        }
        CommitGraph(engine);
        done = true;
    });
    std::thread reader([&] {
        while (!done.load()) {
            // The lock is held over the whole walk and not taken anew for each chunk.
            engine.Lock();
            std::vector<LinksRank> chunk;
            std::string after;
            do {
                // Each call continues after the last uri received, so the walk moves forward until
                // an empty chunk ends it.
                engine.GetChunkLinksAndRank(after, 64, chunk);
                if (!chunk.empty())
                    after = chunk.back().Uri;
            } while (!chunk.empty());
            engine.Unlock();
        }
    });
    // Stops early when the adder is done, perhaps without a single round, so the ranking after the
    // joins is what the last check relies on.
    for (int round = 0; round < 3 && !done.load(); ++round)
        engine.PerformLinksRanking();
    adder.join();
    reader.join();
    engine.PerformLinksRanking();
    EXPECT_GT(engine.GetLinkRanking("p0"), 0.0f);
}

} // namespace
} // namespace LinksRankingEngineNS
