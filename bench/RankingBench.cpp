// Ranking of a slice's matches on real pages: the python3.11-doc pages as
// postings (title flag, occurrence count and position class per posting,
// the positions for the closeness bonus) and weight records (length and
// title classes, dates, collections of known sources). Each page title
// gives a query of its first two indexed words, matched as OR; ours merges
// the two posting lists and ranks every match (RankDocuments with the
// default settings: raw weights, weight records, refinement of the best
// 5000, closeness of the best 40); Xapian ranks the same OR query with
// BM25 over an in-memory database of the same terms and positions,
// counting every match (check_at_least = the document count).

#include "IndexCorpus.h"

#include <KeywordIndexEngine/RankingEngine.h>

#if KYTO_BENCH_XAPIAN
#include <xapian.h>
#endif

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// One run: rounds over every query until at least 0.4 s have passed.
template <typename Run>
double OneRun(std::size_t count, Run&& run)
{
    // The clock is read only after a whole round, so every query weighs the same in the rate
    // however slow a round is. With 300 queries and 0.15 s a round, the loop stops after the third
    // round, at 900 queries in 0.45 s, and returns 2000.
    std::size_t done = 0;
    const Clock::time_point start = Clock::now();
    double elapsed = 0;
    do {
        for (std::size_t i = 0; i < count; ++i)
            run(i);
        done += count;
        elapsed = Seconds(start);
    } while (elapsed < 0.4);
    return static_cast<double>(done) / elapsed;
}

// Queries per second of each side: three runs of each, alternating, the
// best run counting (the machine is shared; the best run is the one least
// disturbed).
template <typename Ours, typename Peer>
std::pair<double, double> AlternatingRuns(std::size_t count, Ours&& ours, Peer&& peer)
{
    double bestOurs = 0;
    double bestPeer = 0;
    // One run of each side per pass, so a slow spell of the machine tends to hit both sides and
    // not just one.
    for (int pass = 0; pass < 3; ++pass) {
        bestOurs = std::max(bestOurs, OneRun(count, ours));
        bestPeer = std::max(bestPeer, OneRun(count, peer));
    }
    return {bestOurs, bestPeer};
}

// The slice's stores in memory: weight records by document id, and per
// term its postings' positions (aligned with the postings).
class BenchRankingSource : public Tolvan::RankingDocumentSource {
public:
    // Document ids are indexes into Weights, dense from 0, so the size is also the first id that
    // is not in use.
    std::uint32_t GetNumberOfDocuments() override { return static_cast<std::uint32_t>(Weights.size()); }
    // The locks can be empty because the records are all written before the engine is built and
    // only read afterwards, on one thread.
    void ReadLockWeights() override {}
    void ReadUnlockWeights() override {}
    Tolvan::RankingEngineDocWeight GetDocumentWeight(std::uint32_t documentID) override
    {
        return documentID < Weights.size() ? Weights[documentID] : Tolvan::RankingEngineDocWeight();
    }
    bool GetOccurences(const Vorsk::SmartPtrToConst<Tolvan::Term>& term, std::uint32_t documentID,
                       Vorsk::SmartPtr<Occurence>& occurence) override
    {
        // entry must end up pointing into the term's own posting array, since its distance from
        // the start of that array is used as an index below.
        const Tolvan::DocIDWeightStruct* entry = nullptr;
        if (!term->GetDocumentWeight(documentID, true, entry, entry))
            return false;
        // An Occurence the caller already holds is filled again; one is allocated only for an
        // empty pointer.
        if (!occurence)
            occurence = new Occurence();
        // The third posting of a term gives index 2 and so takes the third position list. at()
        // throws for a term that was not registered in Positions.
        occurence->GetWordPosition() =
            Positions.at(term.Get())[static_cast<std::size_t>(entry - term->GetDocumentWeights().data())];
        return true;
    }

    std::vector<Tolvan::RankingEngineDocWeight> Weights;
    // Keyed by raw pointer: the terms map in main holds the references, and it is declared before
    // the engine so that it is destroyed after it.
    std::unordered_map<const Tolvan::Term*, std::vector<Occurence::Positions>> Positions;
};

// Words and Terms run in parallel: Xapian is asked with the strings, our engine with the postings
// of the same words.
struct BenchQuery {
    std::vector<std::string> Words;
    std::vector<Vorsk::SmartPtr<Tolvan::Term>> Terms;
};

} // namespace

int main(int argc, char** argv)
{
    const std::string folder = argc > 1 ? argv[1] : IndexBench::DEFAULT_CORPUS;
    const std::vector<IndexBench::CorpusDocument> corpus = IndexBench::LoadCorpus(folder);
    if (corpus.empty()) {
        std::fprintf(stderr, "no HTML pages under %s (install python3.11-doc)\n", folder.c_str());
        return 1;
    }
    const auto documentCount = static_cast<std::uint32_t>(corpus.size());
    // A fixed clock, used both for the document dates and for the ranking call, so that document
    // ages are the same on every run.
    constexpr std::int64_t NOW = 1700000000;

    // Postings and weight records.
    auto owned = std::make_unique<BenchRankingSource>();
    // Ownership passes to the engine further down; this reference serves to fill the source before
    // that.
    BenchRankingSource& source = *owned;
    std::unordered_map<std::string, Vorsk::SmartPtr<Tolvan::Term>> terms;
    Tolvan::RankingEngineConfig config;
    // Ids go up one by one, which leaves every posting list sorted by DocID. The merge in rankOurs
    // depends on that order.
    for (std::uint32_t id = 0; id < documentCount; ++id) {
        const IndexBench::CorpusDocument& document = corpus[id];
        std::uint32_t words = 0;
        for (const auto& converted : document.Converted.Terms) {
            const std::vector<std::uint32_t>& positions = converted.Positions;
            words += static_cast<std::uint32_t>(positions.size());
            Vorsk::SmartPtr<Tolvan::Term>& term = terms[converted.Term];
            // The map slot already exists here, so size() counts it and term ids start at 1.
            if (!term)
                term = new Tolvan::Term(static_cast<std::uint32_t>(terms.size()));
            Tolvan::RankingEngineTermDocWeight weight;
            weight.SetBits(converted.Weight);
            Tolvan::DocIDWeightStruct entry;
            entry.DocID = id;
            // The count has five bits, 1 to 5 of Flags, below the title bit 0x40. 31 is the
            // largest that fits; 32 or more is stored as 0. Five occurrences in a title give (5 <<
            // 1) | 0x40 = 0x4A.
            const std::uint32_t occurrences = positions.size() < 32 ? static_cast<std::uint32_t>(positions.size()) : 0;
            entry.Flags = static_cast<std::uint8_t>((occurrences << 1) | (weight.IsInTitle() ? 0x40 : 0));
            // The position class sits above the low ten bits, which stay zero: class 3 gives 3072.
            entry.Weight = static_cast<std::uint16_t>(weight.TermPosition() << 10);
            term->GetDocumentWeights().push_back(entry);
            Tolvan::RankingDocumentSource::Occurence::Positions stored;
            stored.reserve(positions.size());
            for (std::uint32_t position : positions)
                stored.push_back(position);
            // Must be pushed once for each posting added above, or GetOccurences would return the
            // positions of another document.
            source.Positions[term.Get()].push_back(stored);
        }
        Tolvan::RankingEngineDocWeight record;
        // Half the base 1.4 logarithm of the word count, cut to 31: 999 words give 20.5 / 2,
        // stored as 10. The + 1.0 keeps an empty document at 0 instead of taking the logarithm of
        // zero.
        record.SetDocumentLength(static_cast<std::uint8_t>(std::min(31.0, std::log(words + 1.0) / std::log(1.4) / 2)));
        // One class per six characters, starting at 1 for an empty title: 20 characters give 3 + 1
        // = 4. The cap is 63.
        record.SetTitleLength(static_cast<std::uint8_t>(std::min<std::size_t>(63, document.Title.size() / 6 + 1)));
        // Spreads the dates over 2000 days back from NOW; document 2000 gets the date of document
        // 0 again.
        record.SetDocumentDate(static_cast<std::uint32_t>(NOW - 86400LL * (id % 2000)));
        record.SetCollectionID(document.Collection);
        record.SetSourceID(1);
        record.SetLanguage(1);
        // Registers the same collection and source pair that the record carries, so the two must
        // be changed together.
        config.AddRankingEngineConfigSourceInfo(document.Collection, 1,
                                                {VorskNetwork::URI::SCHEME_FILE, Tolvan::REPUTATION_MEDIUM});
        source.Weights.push_back(record);
    }
    Tolvan::RankingEngine engine(config, std::move(owned));

    // Queries: the first two indexed words of each title.
    std::vector<BenchQuery> queries;
    std::size_t matches = 0;
    for (const IndexBench::CorpusDocument& document : corpus) {
        BenchQuery query;
        std::string word;
        // The added space ends the last word, which the loop would otherwise leave unprocessed.
        const std::string title = IndexBench::Detail::CorpusUtf8(Vorsk::ToLower(document.Title)) + " ";
        for (char c : title) {
            // Bytes with the high bit set belong to multi-byte UTF-8 characters and must not split
            // a word.
            if (std::isalnum(static_cast<unsigned char>(c)) || (c & 0x80) != 0) {
                word += c;
                continue;
            }
            const auto found = terms.find(word);
            // Takes the first two distinct indexed words: "os os path" gives os and path if both
            // are indexed. Other words are passed over.
            if (!word.empty() && found != terms.end() && query.Words.size() < 2 &&
                std::find(query.Words.begin(), query.Words.end(), word) == query.Words.end()) {
                query.Words.push_back(word);
                query.Terms.push_back(found->second);
            }
            word.clear();
        }
        if (query.Words.size() == 2) {
            // Counts postings, so a document holding both words counts twice.
            matches += query.Terms[0]->GetNumberOfDocuments() + query.Terms[1]->GetNumberOfDocuments();
            queries.push_back(std::move(query));
        }
    }
    std::printf("%u pages from %s, %zu two-word queries, %.0f postings per query\n", documentCount, folder.c_str(),
                queries.size(), static_cast<double>(matches) / std::max<std::size_t>(queries.size(), 1));

    std::size_t ranked = 0;
    Tolvan::RankingEngine::MatchList matching;
    Tolvan::RankingEngine::RankedList list;
    const auto rankOurs = [&](std::size_t i) {
        const BenchQuery& query = queries[i];
        matching.clear();
        const auto& a = query.Terms[0]->GetDocumentWeights();
        const auto& b = query.Terms[1]->GetDocumentWeights();
        std::size_t x = 0, y = 0;
        while (x < a.size() || y < b.size()) {
            // Takes the smaller id at the two heads. The test for the end of b comes first, so
            // b[y] is not read past its end; when a has run out, the second test fails and b[y] is
            // taken.
            const std::uint32_t next = y == b.size() || (x < a.size() && a[x].DocID <= b[y].DocID) ? a[x].DocID : b[y].DocID;
            matching.push_back(next);
            // Both lists step past the id, so a document in both is listed once: 1, 4 and 4, 7
            // merge to 1, 4, 7.
            while (x < a.size() && a[x].DocID == next)
                ++x;
            while (y < b.size() && b[y].DocID == next)
                ++y;
        }
        Tolvan::RankingEngine::TermList ranking;
        for (const auto& term : query.Terms) {
            Tolvan::TermImportance importance;
            importance.TheTerm = term;
            importance.TermType = 1;
            // Frequent means in more than one document in fifty: of 500 documents, 11 make a term
            // frequent and 10 do not.
            importance.IsFrequent = term->GetNumberOfDocuments() * 50 > documentCount;
            ranking.push_back(importance);
        }
        list.clear();
        engine.RankDocuments(matching, ranking, u"English", Tolvan::SORT_BY_RELEVANCE, documentCount, list, NOW);
        ranked += list.size();
    };

#if KYTO_BENCH_XAPIAN
    Xapian::WritableDatabase database(std::string(), Xapian::DB_BACKEND_INMEMORY);
    for (const IndexBench::CorpusDocument& document : corpus) {
        Xapian::Document xapianDocument;
        // One posting per occurrence makes Xapian's within-document frequency equal to the
        // occurrence count. Shifting every position by one leaves the distances unchanged.
        for (const auto& converted : document.Converted.Terms)
            for (std::uint32_t position : converted.Positions)
                xapianDocument.add_posting(converted.Term, position + 1);
        database.add_document(xapianDocument);
    }
    database.commit();
    Xapian::Enquire enquire(database);
    std::size_t xapianRanked = 0;
    const auto [ours, xapian] = AlternatingRuns(queries.size(), rankOurs, [&](std::size_t i) {
        enquire.set_query(Xapian::Query(Xapian::Query::OP_OR, queries[i].Words.begin(), queries[i].Words.end()));
        // Only ten results come back, but checking at least as many documents as the database
        // holds makes the match count exact and keeps Xapian from stopping early.
        const Xapian::MSet mset = enquire.get_mset(0, 10, database.get_doccount());
        xapianRanked += mset.get_matches_estimated();
    });
    std::printf("%-40s %10.0f queries/s\n", "ours: merge and rank every match", ours);
    std::printf("%-40s %10.0f queries/s\n", "Xapian: BM25 OR query, every match", xapian);
    std::printf("%-40s %10.2f\n", "ratio ours / Xapian", ours / xapian);
    if (xapianRanked == 0)
        std::printf("(Xapian ranked nothing)\n");
#else
    // A single run here, not the best of three, so this figure is more open to disturbance than
    // the one printed beside Xapian's.
    const double ours = OneRun(queries.size(), rankOurs);
    std::printf("%-40s %10.0f queries/s\n", "ours: merge and rank every match", ours);
    std::printf("Xapian (libxapian-dev) not found: no peer\n");
#endif
    if (ranked == 0)
        std::printf("(nothing ranked)\n");
    return 0;
}
