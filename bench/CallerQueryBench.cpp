// Queries through a slice as its callers ask them: root, who counts every
// page, and an ordinary account allowed half of the pages (document-level
// security on: every other page is another account's), beside Xapian over
// all the pages and over the same half (a boolean filter term).
//
// The pages (bench/IndexCorpus.h, python3.11-doc by default) are indexed
// once by the slice engine and once by Xapian. Each caller then asks every
// query of a fixed set (words, AND, OR, phrases, wildcards) for its first
// page of ten results, round after round (one round first not timed), the
// slice's query cache emptied before each: parsing, evaluation, ranking and
// the walk that loads the ten documents and builds their summaries. Prints each query's p50 and total
// per caller, then, per caller, the p50 and p95 of every query time in
// microseconds and their mean, and the same for Xapian (Enquire, get_mset
// of ten, each document's data read).
//
// build/bin/CallerQueryBench [folder] [rounds] [query text: only that one]

#include "IndexCorpus.h"
#include "SliceBenchQueries.h"
#include "SliceIndexing.h"
#include "support/SliceQueryPage.h"

#include <KeywordIndexEngine/KeywordIndexEngine.h>
#include <KeywordIndexEngine/KeywordIndexEngineConfig.h>
#include <KeywordIndexEngine/RankingEngineConfig.h>
#include <KeywordIndexEngine/SliceQueryCache.h>

#include <Platform/SecurityIdentifier.h>

#include <Tolvan/SecurityAccess.h>

#include <VorskSecurity/VorskNetworkID.h>
#include <VorskSecurity/VorskSecurityIDCache.h>

#if KYTO_BENCH_XAPIAN
#include <xapian.h>
#endif

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

using SliceBenchQueries::BenchQuery;

// The plain queries and two prefixes.
std::vector<BenchQuery> Queries()
{
    std::vector<BenchQuery> queries = SliceBenchQueries::PlainQueries();
    queries.push_back({u"sock*", {"sock"}, BenchQuery::PREFIX});
    queries.push_back({u"iter*", {"iter"}, BenchQuery::PREFIX});
    return queries;
}

// The term of every page the ordinary account may read, for Xapian's filter.
constexpr const char* HALF_TERM = "Xreadable";

VorskSecurity::NetworkID UserIdentity(std::uint32_t uid)
{
    const Platform::SidBytes sid = Platform::UserSid(uid);
    return VorskSecurity::NetworkID(VorskSecurity::SecurityIDCache::CreateSecurityIDFromPSID(sid.data(), sid.size()),
                                    u"");
}

class SliceSide {
public:
    SliceSide(const fs::path& folder, const std::vector<Vorsk::SmartPtr<Tolvan::Document>>& documents)
    {
        Tolvan::KeywordIndexEngineConfig config;
        const std::string path = folder.string();
        config.SetIndexFilesPath(std::u16string(path.begin(), path.end()));
        // The corpus holds the pages' words as they stand.
        config.SetStemmingType(VorskLanguage::Language::NO_STEMMING);
        config.SetDocumentLevelSecurity(true);
        config.SetEnableWildcards(true);
        config.SetEnableWordCorrectorLexicon(true);
        m_Engine = std::make_unique<Tolvan::KeywordIndexEngine>(config, Tolvan::RankingEngineConfig());
        SliceIndexing::StartEngine(*m_Engine, documents);
        SliceIndexing::FeedEngine(*m_Engine, documents, 1, 1000);
    }
    ~SliceSide() { m_Engine->Stop(false); }

    // The first page of `text` for the caller, computed; returns the total.
    std::uint32_t Query(const std::u16string& text, const Tolvan::KeywordIndexEngine::Identities& caller)
    {
        m_Engine->GetQueryCache().Clear();
        SliceTesting::SliceQueryPageOptions options;
        options.UseWildcards = true;
        options.Identities = caller;
        return SliceTesting::AskSlicePage(*m_Engine, text, 0, 10, options).Total;
    }

private:
    std::unique_ptr<Tolvan::KeywordIndexEngine> m_Engine;
};

// The query times of one caller.
struct Times {
    std::vector<double> Microseconds;
    std::uint64_t Found = 0;

    void Add(Clock::duration elapsed) { Microseconds.push_back(std::chrono::duration<double, std::micro>(elapsed).count()); }
    double Percentile(double p) const
    {
        if (Microseconds.empty())
            return 0;
        std::vector<double> sorted = Microseconds;
        std::sort(sorted.begin(), sorted.end());
        const std::size_t at = std::min(sorted.size() - 1, static_cast<std::size_t>(p * static_cast<double>(sorted.size())));
        return sorted[at];
    }
    double Mean() const
    {
        double sum = 0;
        for (double value : Microseconds)
            sum += value;
        return Microseconds.empty() ? 0 : sum / static_cast<double>(Microseconds.size());
    }
};

void PrintRow(const char* name, const Times& times)
{
    std::printf("%-34s %10.1f %10.1f %10.1f %12llu\n", name, times.Percentile(0.5), times.Percentile(0.95), times.Mean(),
                static_cast<unsigned long long>(times.Found));
}

} // namespace

int main(int argc, char** argv)
{
    const std::string root = argc > 1 ? argv[1] : IndexBench::DEFAULT_CORPUS;
    const std::size_t rounds = argc > 2 ? std::max<std::size_t>(1, std::strtoul(argv[2], nullptr, 10)) : 20;
    std::vector<BenchQuery> queries;
    for (const BenchQuery& query : Queries())
        if (argc <= 3 || SliceBenchQueries::Narrow(query.Text) == argv[3])
            queries.push_back(query);
    if (!fs::is_directory(root)) {
        std::printf("CallerQueryBench: no pages in %s\n", root.c_str());
        return 0;
    }
    const std::vector<IndexBench::CorpusDocument> corpus = IndexBench::LoadCorpus(root, true);
    std::vector<Vorsk::SmartPtr<Tolvan::Document>> documents = SliceIndexing::IndexDocuments(corpus);
    // Every other page is the ordinary account's, the others another's.
    const VorskSecurity::NetworkID reader = UserIdentity(1000), other = UserIdentity(1001);
    for (std::size_t i = 0; i < documents.size(); ++i) {
        Tolvan::SecurityAccess access;
        access.Allowed.insert(i % 2 == 0 ? reader : other);
        documents[i]->DocumentSecurity(access);
    }
    const fs::path base = SliceIndexing::ScratchBase("CallerQueryBench");
    fs::create_directories(base / "slice");
    std::printf("%zu pages from %s, %zu rounds of %zu queries, the first page of 10, computed each time\n\n",
                corpus.size(), root.c_str(), rounds, queries.size());

    SliceSide slice(base / "slice", documents);
    const Tolvan::KeywordIndexEngine::Identities rootCaller{UserIdentity(0)};
    const Tolvan::KeywordIndexEngine::Identities readerCaller{reader};
    Times rootTimes, readerTimes;
    std::vector<Times> rootByQuery(queries.size()), readerByQuery(queries.size());
    // Each caller's rounds run apart, after one round not timed (the
    // stores' first reads are the disk's): a page keeps the summary choice
    // of the last query that showed it, which the same query of another
    // caller, with its own words, would take from it at every turn.
    const auto run = [&](const Tolvan::KeywordIndexEngine::Identities& caller, Times& times,
                         std::vector<Times>& byQuery) {
        for (const BenchQuery& query : queries)
            slice.Query(query.Text, caller);
        for (std::size_t round = 0; round < rounds; ++round)
            for (std::size_t q = 0; q < queries.size(); ++q) {
                const auto start = Clock::now();
                const std::uint32_t found = slice.Query(queries[q].Text, caller);
                const Clock::duration elapsed = Clock::now() - start;
                times.Found += found;
                times.Add(elapsed);
                byQuery[q].Found = found;
                byQuery[q].Add(elapsed);
            }
    };
    run(rootCaller, rootTimes, rootByQuery);
    run(readerCaller, readerTimes, readerByQuery);

    std::printf("%-24s %12s %12s %8s %8s\n", "query", "root p50 us", "acct p50 us", "root", "acct");
    for (std::size_t q = 0; q < queries.size(); ++q) {
        const std::u16string text = queries[q].Text;
        std::printf("%-24s %12.1f %12.1f %8llu %8llu\n", std::string(text.begin(), text.end()).c_str(),
                    rootByQuery[q].Percentile(0.5), readerByQuery[q].Percentile(0.5),
                    static_cast<unsigned long long>(rootByQuery[q].Found),
                    static_cast<unsigned long long>(readerByQuery[q].Found));
    }
    std::printf("\n%-34s %10s %10s %10s %12s\n", "caller", "p50 us", "p95 us", "mean us", "found");
    PrintRow("slice, root (every page)", rootTimes);
    PrintRow("slice, account (half the pages)", readerTimes);
#if KYTO_BENCH_XAPIAN
    {
        Xapian::WritableDatabase database((base / "xapian").string(), Xapian::DB_CREATE_OR_OVERWRITE);
        for (std::size_t i = 0; i < corpus.size(); ++i) {
            Xapian::Document page = SliceIndexing::XapianPage(corpus[i]);
            if (i % 2 == 0)
                page.add_boolean_term(HALF_TERM);
            database.add_document(page);
        }
        database.commit();
        Xapian::Enquire enquire(database);
        Times all, half;
        std::size_t bytes = 0;
        const auto ask = [&](const Xapian::Query& tree, Times& times) {
            const auto start = Clock::now();
            enquire.set_query(tree);
            const Xapian::MSet page = enquire.get_mset(0, 10);
            for (Xapian::MSetIterator it = page.begin(); it != page.end(); ++it)
                bytes += it.get_document().get_data().size();
            times.Found += page.get_matches_estimated();
            times.Add(Clock::now() - start);
        };
        for (std::size_t round = 0; round < rounds; ++round)
            for (const BenchQuery& query : queries) {
                const Xapian::Query tree = SliceBenchQueries::XapianQuery(query, database);
                ask(tree, all);
                ask(Xapian::Query(Xapian::Query::OP_FILTER, tree, Xapian::Query(HALF_TERM)), half);
            }
        PrintRow("Xapian, every page", all);
        PrintRow("Xapian, half the pages (filter)", half);
        if (bytes == 0)
            std::printf("(Xapian found nothing)\n");
    }
#endif
    fs::remove_all(base);
    return 0;
}
