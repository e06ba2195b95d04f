// Queries through a slice, beside Xapian.
//
// The pages (bench/IndexCorpus.h, python3.11-doc by default) are indexed
// once by the slice engine (AddDocument, a commit every 1000 documents,
// Flush) and once by Xapian (the same terms and positions, the page text as
// data). Then each query of a fixed set asks for its first page of ten
// results, `rounds` times:
//   computed  PerformQuery with the slice's query cache emptied first:
//             parsing, evaluation, ranking and the walk that loads the ten
//             documents and builds their summaries
//   cached    PerformQuery again: the answer comes from the cache, only the
//             walk over the ranked list runs
//   Xapian    Enquire over the equivalent query tree, get_mset of ten and
//             each document's data read (as the slice loads its documents)
// Prints microseconds per query for each column and the ratios Xapian /
// slice (above 1, the slice is faster).
//
// The pages' records keep the rest of their text's sentences after the
// summary's, as the conversion keeps them, unless --summary-only.
//
// build/bin/SliceQueryBench [--summary-only] [folder] [rounds] [query text: only that one]

#include "IndexCorpus.h"
#include "SliceBenchQueries.h"
#include "SliceIndexing.h"
#include "support/SliceQueryPage.h"

#include <KeywordIndexEngine/KeywordIndexEngine.h>
#include <KeywordIndexEngine/KeywordIndexEngineConfig.h>
#include <KeywordIndexEngine/RankingEngineConfig.h>
#include <KeywordIndexEngine/SliceQueryCache.h>

#if KYTO_BENCH_XAPIAN
#include <xapian.h>
#endif

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

using SliceBenchQueries::BenchQuery;
using SliceBenchQueries::Narrow;

class SliceSide {
public:
    SliceSide(const fs::path& folder, const std::vector<Vorsk::SmartPtr<Tolvan::Document>>& documents)
    {
        Tolvan::KeywordIndexEngineConfig config;
        const std::string path = folder.string();
        config.SetIndexFilesPath(std::u16string(path.begin(), path.end()));
        // The corpus holds the pages' words as they stand.
        config.SetStemmingType(VorskLanguage::Language::NO_STEMMING);
        config.SetDocumentLevelSecurity(false);
        config.SetEnableWildcards(false);
        config.SetEnableWordCorrectorLexicon(false);
        m_Engine = std::make_unique<Tolvan::KeywordIndexEngine>(config, Tolvan::RankingEngineConfig());
        SliceIndexing::StartEngine(*m_Engine, documents);
        SliceIndexing::FeedEngine(*m_Engine, documents, 1, 1000);
    }
    ~SliceSide() { m_Engine->Stop(false); }

    // The first page of `text`; returns the total.
    std::uint32_t Query(const std::u16string& text) { return SliceTesting::AskSlicePage(*m_Engine, text, 0, 10).Total; }

    void ClearCache() { m_Engine->GetQueryCache().Clear(); }

private:
    std::unique_ptr<Tolvan::KeywordIndexEngine> m_Engine;
};

double Microseconds(Clock::duration elapsed, std::size_t count)
{
    return std::chrono::duration<double, std::micro>(elapsed).count() / static_cast<double>(count);
}

} // namespace

int main(int argc, char** argv)
{
    std::vector<std::string> arguments;
    bool summaryOnly = false;
    for (int i = 1; i < argc; ++i) {
        if (std::string(argv[i]) == "--summary-only")
            summaryOnly = true;
        else
            arguments.emplace_back(argv[i]);
    }
    const std::string root = arguments.size() > 0 ? arguments[0] : IndexBench::DEFAULT_CORPUS;
    const std::size_t rounds =
        arguments.size() > 1 ? std::max<std::size_t>(1, std::strtoul(arguments[1].c_str(), nullptr, 10)) : 20;
    const std::string only = arguments.size() > 2 ? arguments[2] : std::string();
    if (!fs::is_directory(root)) {
        std::printf("SliceQueryBench: no pages in %s\n", root.c_str());
        return 0;
    }
    const std::vector<IndexBench::CorpusDocument> corpus = IndexBench::LoadCorpus(root, !summaryOnly);
    const std::vector<Vorsk::SmartPtr<Tolvan::Document>> documents = SliceIndexing::IndexDocuments(corpus);
    const fs::path base = SliceIndexing::ScratchBase("SliceQueryBench");
    fs::create_directories(base / "slice");
    std::printf("%zu pages from %s%s, %zu rounds of each query, the first page of 10\n\n", corpus.size(),
                root.c_str(), summaryOnly ? " (summaries only)" : " (summaries and the rest of the text)", rounds);

    SliceSide slice(base / "slice", documents);
#if KYTO_BENCH_XAPIAN
    Xapian::WritableDatabase database((base / "xapian").string(), Xapian::DB_CREATE_OR_OVERWRITE);
    for (const IndexBench::CorpusDocument& source : corpus)
        database.add_document(SliceIndexing::XapianPage(source));
    database.commit();
    Xapian::Enquire enquire(database);
#endif

    std::printf("%-24s %8s %14s %12s %12s %10s %10s\n", "query", "total", "computed us", "cached us", "Xapian us",
                "X/comp", "X/cached");
    Clock::duration computedAll{};
    Clock::duration cachedAll{};
    Clock::duration xapianAll{};
    std::size_t ran = 0;
    for (const BenchQuery& query : SliceBenchQueries::PlainQueries()) {
        if (!only.empty() && only != Narrow(query.Text))
            continue;
        ++ran;
        std::uint32_t total = 0;
        Clock::duration computed{};
        Clock::duration cached{};
        for (std::size_t round = 0; round < rounds; ++round) {
            slice.ClearCache();
            auto start = Clock::now();
            total = slice.Query(query.Text);
            computed += Clock::now() - start;
            start = Clock::now();
            slice.Query(query.Text);
            cached += Clock::now() - start;
        }
        computedAll += computed;
        cachedAll += cached;
        double xapian = 0;
#if KYTO_BENCH_XAPIAN
        Clock::duration peer{};
        const Xapian::Query tree = SliceBenchQueries::XapianQuery(query, database);
        std::size_t bytes = 0;
        for (std::size_t round = 0; round < rounds; ++round) {
            const auto start = Clock::now();
            enquire.set_query(tree);
            const Xapian::MSet page = enquire.get_mset(0, 10);
            for (Xapian::MSetIterator it = page.begin(); it != page.end(); ++it)
                bytes += it.get_document().get_data().size();
            peer += Clock::now() - start;
        }
        xapianAll += peer;
        xapian = Microseconds(peer, rounds);
        if (bytes == 0)
            std::printf("(Xapian found nothing for this query)\n");
#endif
        const double c = Microseconds(computed, rounds);
        const double h = Microseconds(cached, rounds);
        std::printf("%-24s %8u %14.1f %12.1f %12.1f %10.2f %10.2f\n", Narrow(query.Text).c_str(), total, c, h, xapian,
                    xapian / c, xapian / h);
    }
    const std::size_t runs = rounds * std::max<std::size_t>(1, ran);
    const double c = Microseconds(computedAll, runs);
    const double h = Microseconds(cachedAll, runs);
    const double x = Microseconds(xapianAll, runs);
    std::printf("%-24s %8s %14.1f %12.1f %12.1f %10.2f %10.2f\n", "all", "", c, h, x, x / c, x / h);
    fs::remove_all(base);
    return 0;
}
