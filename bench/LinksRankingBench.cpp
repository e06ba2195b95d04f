// The link graph and its rank on real link graphs, beside igraph.
//
//   add + commit   AddLink of every page with its links, one commit
//   rank           PerformLinksRanking (its two commits included) beside
//                  igraph_pagerank (PRPACK, damping 0.85) on the same graph
//                  (pages and link targets as vertices, every listed link an
//                  edge, duplicates kept)
//
// The graphs: the <a href> links of python3.11-doc's and linux-doc-6.1's
// HTML (or the folders given), read with the project's HTML tokenizer. The
// store lives in a fresh folder under TMPDIR (or /tmp). Prints the times,
// the ratio store / igraph of the rank (above 1: the store is slower) and,
// as information only, the Spearman correlation of the two rankings (the
// designed rank is not PageRank).

#include "HtmlPageLinks.h"

#include <LinksRankingEngine/LinksRankingEngine.h>

#if KYTO_BENCH_IGRAPH
#include <igraph/igraph.h>
#endif

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <numeric>
#include <string>
#include <unordered_map>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// Spearman's correlation of two score lists (average ranks for ties).
double Spearman(const std::vector<double>& a, const std::vector<double>& b)
{
    const auto ranks = [](const std::vector<double>& values) {
        std::vector<std::size_t> order(values.size());
        std::iota(order.begin(), order.end(), 0);
        std::sort(order.begin(), order.end(), [&](std::size_t x, std::size_t y) { return values[x] < values[y]; });
        std::vector<double> rank(values.size());
        for (std::size_t i = 0; i < order.size();) {
            std::size_t j = i;
            while (j + 1 < order.size() && values[order[j + 1]] == values[order[i]])
                ++j;
            for (std::size_t k = i; k <= j; ++k)
                rank[order[k]] = (double(i) + double(j)) / 2.0;
            i = j + 1;
        }
        return rank;
    };
    const std::vector<double> x = ranks(a);
    const std::vector<double> y = ranks(b);
    const double mean = (double(x.size()) - 1) / 2.0;
    double sxy = 0, sxx = 0, syy = 0;
    for (std::size_t i = 0; i < x.size(); ++i) {
        sxy += (x[i] - mean) * (y[i] - mean);
        sxx += (x[i] - mean) * (x[i] - mean);
        syy += (y[i] - mean) * (y[i] - mean);
    }
    return sxx > 0 && syy > 0 ? sxy / std::sqrt(sxx * syy) : 0.0;
}

void Bench(const std::string& root)
{
    const auto pages = LinksRankingEngineNS::Testing::ReadPageLinks(root);
    std::size_t edges = 0;
    for (const auto& page : pages)
        edges += page.links.size();
    if (pages.empty()) {
        std::printf("%s: no pages\n", root.c_str());
        return;
    }
    const char* tmp = std::getenv("TMPDIR");
    const std::string folder =
        std::string(tmp != nullptr ? tmp : "/tmp") + "/kyto-bench-links-" + std::to_string(::getpid());
    std::filesystem::remove_all(folder);

    LinksRankingEngineNS::LinksRankingEngine engine(LinksRankingEngineNS::LinksRankingEngineConfig(folder, 0.85f, false));
    auto start = Clock::now();
    for (const auto& page : pages)
        engine.AddLink(page.uri, page.links, 1, 1, 1);
    engine.PreCommit();
    engine.Commit();
    const double addTime = Seconds(start);
    // What one empty durable commit costs: the rank runs two.
    start = Clock::now();
    engine.PreCommit();
    engine.Commit();
    const double commitTime = Seconds(start);
    start = Clock::now();
    engine.PerformLinksRanking();
    const double rankTime = Seconds(start);
    const std::uint32_t vertices = engine.GetLinkCount();
    std::printf("%s: %zu pages, %u URIs, %zu links\n", root.c_str(), pages.size(), vertices, edges);
    std::printf("  add + commit     %.3f s (an empty commit %.3f s)\n", addTime, commitTime);
    std::printf("  rank             store %.3f s", rankTime);

#if KYTO_BENCH_IGRAPH
    std::unordered_map<std::string, igraph_integer_t> ids;
    const auto idOf = [&ids](const std::string& uri) {
        return ids.emplace(uri, static_cast<igraph_integer_t>(ids.size())).first->second;
    };
    igraph_vector_int_t list;
    igraph_vector_int_init(&list, 0);
    for (const auto& page : pages) {
        const igraph_integer_t from = idOf(page.uri);
        for (const std::string& link : page.links) {
            igraph_vector_int_push_back(&list, from);
            igraph_vector_int_push_back(&list, idOf(link));
        }
    }
    start = Clock::now();
    igraph_t graph;
    igraph_create(&graph, &list, static_cast<igraph_integer_t>(ids.size()), IGRAPH_DIRECTED);
    igraph_vector_t result;
    igraph_vector_init(&result, 0);
    igraph_real_t value;
    igraph_pagerank(&graph, IGRAPH_PAGERANK_ALGO_PRPACK, &result, &value, igraph_vss_all(), IGRAPH_DIRECTED, 0.85,
                    nullptr, nullptr);
    const double peerTime = Seconds(start);
    std::printf("   igraph %.3f s   ratio %.2f\n", peerTime, rankTime / peerTime);
    std::vector<double> ours, theirs;
    for (const auto& [uri, id] : ids) {
        ours.push_back(engine.GetLinkRanking(uri));
        theirs.push_back(VECTOR(result)[id]);
    }
    std::printf("  rank correlation (information only) %.3f\n", Spearman(ours, theirs));
    igraph_vector_destroy(&result);
    igraph_destroy(&graph);
    igraph_vector_int_destroy(&list);
#else
    std::printf("   (no peer)\n");
#endif
    std::filesystem::remove_all(folder);
}

} // namespace

int main(int argc, char** argv)
{
    // Both sides on one core: igraph's OpenMP threads would otherwise spin
    // against each other on a shared machine. The OpenMP runtime reads the
    // setting when it loads, hence the restart.
    if (std::getenv("OMP_NUM_THREADS") == nullptr) {
        ::setenv("OMP_NUM_THREADS", "1", 1);
        ::execv("/proc/self/exe", argv);
    }
    std::vector<std::string> roots;
    for (int i = 1; i < argc; ++i)
        roots.push_back(argv[i]);
    if (roots.empty())
        roots = {"/usr/share/doc/python3.11/html", "/usr/share/doc/linux-doc-6.1/html"};
    for (const std::string& root : roots)
        Bench(root);
    return 0;
}
