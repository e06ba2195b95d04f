// Whole-query did-you-mean, beside Xapian.
//
// The corpus loader's documents (bench/IndexCorpus.h) give the word counts
// that fill the word-corrector lexicon (and, for Xapian, a spelling table
// through add_spelling). Each query is three words of the documents: two
// frequent words around a codespell misspelling of a third frequent word.
// Ours: a QueryCorrector per query (parse, walk, lexicon look-ups, the
// corrected and stemmed texts); Xapian: QueryParser::parse_query with
// FLAG_SPELLING_CORRECTION and get_corrected_query_string. Prints queries
// per second, the ratio ours / Xapian (above 1: ours is faster), and the
// share of queries each gives back as they were before the misspelling.
// Then pinned results: lookups of the intended queries (typed in upper
// case) among the pinned queries and titles, per second.
//
//   build/bin/QueryCorrectBench [pages (0: all, default 400)] [folder of HTML pages]
//
// With QC_PROBE set it also prints where our time goes: the parse alone
// and the lexicon look-ups of the three words alone, per query.

#include <KeywordIndexEngine/FileIndexedDocuments.h>
#include <KeywordIndexEngine/FixedResults.h>
#include <KeywordIndexEngine/KIEQuerySyntax.h>
#include <KeywordIndexEngine/KeywordIndexEngineConfig.h>
#include <KeywordIndexEngine/QueryCorrector.h>
#include <KeywordIndexEngine/WordCorrectorLexicon.h>

#include <Tolvan/QueryCorrection.h>

#include <VorskBase/VorskString.h>
#include <VorskCore/VorskBitVector.h>
#include <VorskLanguage/VorskLanguage.h>

#include "support/LexiconCorpusWords.h"

#ifdef KYTO_BENCH_XAPIAN
#include <xapian.h>
#endif

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

std::string Narrow(const std::u16string& word)
{
    return std::string(word.begin(), word.end());
}

struct BenchFolder {
    BenchFolder()
    {
        const char* tmp = std::getenv("TMPDIR");
        std::string pattern = std::string(tmp != nullptr ? tmp : "/tmp") + "/QueryCorrectBench-XXXXXX";
        if (mkdtemp(pattern.data()) == nullptr) {
            std::perror("mkdtemp");
            std::exit(1);
        }
        Path = pattern;
    }
    ~BenchFolder()
    {
        std::error_code error;
        std::filesystem::remove_all(Path, error);
    }
    std::string Path;
};

struct Query {
    std::u16string Misspelt;
    std::u16string Intended;
};

// Every query once, then again until `minimum` seconds have passed; the
// time of one pass.
template <class Correct>
double TimePass(const std::vector<Query>& queries, Correct&& correct, double minimum = 1.0)
{
    std::size_t passes = 0;
    const auto start = Clock::now();
    do {
        for (const Query& query : queries)
            correct(query);
        ++passes;
    } while (Seconds(start) < minimum);
    return Seconds(start) / passes;
}

} // namespace

int main(int argc, char** argv)
{
    const std::size_t maxPages = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 400;
    const std::string root = argc > 2 ? argv[2] : IndexBench::DEFAULT_CORPUS;
    if (!std::filesystem::is_directory(root)) {
        std::fprintf(stderr, "no pages under %s\n", root.c_str());
        return 1;
    }
    std::vector<IndexBench::CorpusDocument> corpus = IndexBench::LoadCorpus(root);
    if (maxPages != 0 && corpus.size() > maxPages)
        corpus.resize(maxPages);
    const LexiconTesting::WordCounts counts = LexiconTesting::CorpusWordCounts(corpus);
    const auto pairs = LexiconTesting::CodespellPairs();
    if (corpus.empty() || pairs.empty()) {
        std::fprintf(stderr, "needs python3.11-doc (or a folder of pages) and codespell\n");
        return 1;
    }

    // ---- Queries ---------------------------------------------------------------------
    static constexpr std::uint32_t FREQUENT = 200;
    std::vector<std::u16string> frequent;
    for (const auto& [word, count] : counts)
        if (count >= FREQUENT && word.size() >= 4)
            frequent.push_back(word);
    std::mt19937 random(82);
    std::vector<Query> queries;
    for (const auto& [wrong, right] : pairs) {
        const auto at = counts.find(right);
        if (at == counts.end() || at->second < FREQUENT || wrong.size() < 4 || counts.count(wrong) != 0)
            continue;
        const std::u16string first = frequent[random() % frequent.size()];
        const std::u16string last = frequent[random() % frequent.size()];
        queries.push_back({first + u" " + wrong + u" " + last, first + u" " + right + u" " + last});
    }
    std::printf("%zu documents, %zu distinct words, %zu queries\n", corpus.size(), counts.size(), queries.size());

    // ---- Ours ------------------------------------------------------------------------
    const BenchFolder folder;
    Tolvan::KeywordIndexEngineConfig config;
    config.SetIndexFilesPath(std::u16string(folder.Path.begin(), folder.Path.end()));
    // A page cache that holds the lexicon (10 MiB), as WildcardSpellBench
    // gives it; with the smallest cache every lookup reads its pages.
    config.SetWCLexiconCacheSize(10240);
    const std::atomic<bool> stop{false};
    const Vorsk::SmartPtr<Tolvan::WordCorrectorLexicon> lexicon(new Tolvan::WordCorrectorLexicon(config, false));
    lexicon->BeginTransaction();
    for (const auto& [word, count] : counts)
        lexicon->AddWord(word, count);
    lexicon->PreCommit(stop);
    lexicon->Commit(stop);
    // The slice's default language has no stemmer.
    const VorskLanguage::Language language(static_cast<VorskLanguage::Language::StemmingType>(4));
    std::size_t oursBack = 0;
    for (const Query& query : queries) {
        Tolvan::QueryCorrection correction;
        Tolvan::QueryCorrector(query.Misspelt, false, query.Misspelt, nullptr, lexicon, language, nullptr)
            .CorrectQuery(correction);
        oursBack += correction.CorrectedQuery() == query.Intended;
    }
    std::size_t sink = 0;
    const double ours = TimePass(queries, [&](const Query& query) {
        Tolvan::QueryCorrection correction;
        Tolvan::QueryCorrector(query.Misspelt, false, query.Misspelt, nullptr, lexicon, language, nullptr)
            .CorrectQuery(correction);
        sink += correction.CorrectedQuery().size();
    });
    if (std::getenv("QC_PROBE") != nullptr) {
        const double parse = TimePass(queries, [&](const Query& query) {
            sink += Tolvan::KIEQuerySyntax::Parse(query.Misspelt, language, false).trees.size();
        });
        const double lookup = TimePass(queries, [&](const Query& query) {
            std::u16string correction;
            std::size_t from = 0;
            for (std::size_t space = 0; space != std::u16string::npos; from = space + 1) {
                space = query.Misspelt.find(u' ', from);
                lexicon->GetCorrection(query.Misspelt.substr(from, space - from), correction);
                sink += correction.size();
            }
        });
        std::printf("probe: parse %.1f us, lookups %.1f us per query\n", parse / queries.size() * 1e6,
                    lookup / queries.size() * 1e6);
    }
    std::printf("ours    %10.0f queries/s  corrected back %.1f%%\n", queries.size() / ours,
                100.0 * oursBack / queries.size());

    // ---- Xapian ----------------------------------------------------------------------
#ifdef KYTO_BENCH_XAPIAN
    const std::string spellingPath = folder.Path + "/xapian-spelling";
    {
        Xapian::WritableDatabase database(spellingPath, Xapian::DB_CREATE_OR_OPEN);
        for (const auto& [word, count] : counts)
            database.add_spelling(Narrow(word), count);
        database.commit();
    }
    const Xapian::Database spelling(spellingPath);
    Xapian::QueryParser parser;
    parser.set_database(spelling);
    const unsigned flags = Xapian::QueryParser::FLAG_DEFAULT | Xapian::QueryParser::FLAG_SPELLING_CORRECTION;
    std::size_t peerBack = 0;
    for (const Query& query : queries) {
        parser.parse_query(Narrow(query.Misspelt), flags);
        peerBack += parser.get_corrected_query_string() == Narrow(query.Intended);
    }
    const double peer = TimePass(queries, [&](const Query& query) {
        parser.parse_query(Narrow(query.Misspelt), flags);
        sink += parser.get_corrected_query_string().size();
    });
    std::printf("Xapian  %10.0f queries/s  corrected back %.1f%%\n", queries.size() / peer,
                100.0 * peerBack / queries.size());
    std::printf("ratio ours / Xapian: %.2f\n", peer / ours);
#else
    std::printf("Xapian (libxapian-dev) not found: ours alone\n");
#endif

    // ---- Pinned results --------------------------------------------------------------
    // Each document pinned to one of the intended queries (the keyword
    // queries an administrator pins), and to its title at rank 2; every
    // intended query, typed in upper case, is looked up. Xapian has no
    // pinned results: its parse of the same text (without spelling) is the
    // reference cost of reading a query.
    const Vorsk::SmartPtr<Tolvan::FileIndexedDocuments> noStore;
    const Vorsk::SmartPtr<Tolvan::FixedResults> pinned(new Tolvan::FixedResults(4, noStore));
    for (std::uint32_t id = 0; id < corpus.size(); ++id) {
        pinned->AddFixedResult(queries[id % queries.size()].Intended, corpus[id].URI, 1, id, corpus[id].Collection, 1);
        pinned->AddFixedResult(corpus[id].Title, corpus[id].URI, 2, id, corpus[id].Collection, 1);
    }
    std::vector<Query> lookups;
    for (const Query& query : queries)
        lookups.push_back({query.Intended, Vorsk::ToUpper(query.Intended)});
    const Vorsk::BitVector allowed(static_cast<std::uint32_t>(corpus.size()), true);
    std::size_t hits = 0;
    for (const Query& query : lookups) {
        Tolvan::FixedResults::IDList ids;
        hits += pinned->GetFixedResultsForQuery(query.Intended, allowed, ids);
    }
    const double pinnedLookup = TimePass(lookups, [&](const Query& query) {
        Tolvan::FixedResults::IDList ids;
        sink += pinned->GetFixedResultsForQuery(query.Intended, allowed, ids);
    });
    if (std::getenv("QC_PROBE") != nullptr) {
        const double parse = TimePass(lookups, [&](const Query& query) {
            sink += Tolvan::KIEQuerySyntax::Parse(query.Intended, language, false).trees.size();
        });
        const double print = TimePass(lookups, [&](const Query& query) {
            std::u16string printed;
            Tolvan::FixedResults::GetPrintedQuery(query.Intended, 4, printed);
            sink += printed.size();
        });
        std::printf("probe: parse %.1f us, normal form %.1f us per query\n", parse / lookups.size() * 1e6,
                    print / lookups.size() * 1e6);
    }
    std::printf("pinned  %10.0f lookups/s (%zu queries, %zu found pinned)", lookups.size() / pinnedLookup,
                lookups.size(), hits);
#ifdef KYTO_BENCH_XAPIAN
    Xapian::QueryParser plain;
    const double peerParse = TimePass(lookups, [&](const Query& query) {
        sink += plain.parse_query(Narrow(query.Intended)).get_length();
    });
    std::printf("; Xapian parse of the same text %10.0f/s, ratio %.2f", lookups.size() / peerParse,
                peerParse / pinnedLookup);
#endif
    std::printf("\n");
    return sink == 0 ? 1 : 0;
}
