// The deferred phrase and NEAR checks on real pages (the corpus loader's
// documents, bench/IndexCorpus.h: the HTML of python3.11-doc), beside
// Xapian's OP_PHRASE and OP_NEAR on the same terms and positions.
//
// Both indexes hold every word of every page at its position; the pages
// are indexed KYTO_BENCH_REPEAT times (default 8) under new ids. Queries
// are word groups taken from random places of random pages: two-word and
// three-word phrases, and two words at most 10 apart as NEAR/10 (Xapian:
// window 11). Each query is run for the first m = 10, 100 and 1000
// matching documents:
//
//   ours    the query's terms loaded with their positions through the
//           lexicon, their document lists intersected into the candidate
//           list (in document order, as a ranking with equal weights would
//           leave it), and DeferredDocumentChecks::Filter for m results;
//           "filter" is that last step alone, what the evaluator adds to
//           its ranked road;
//   Xapian  get_mset(0, m) of the phrase or NEAR query with BoolWeight in
//           document order, so it may stop as early as ours; and, for
//           scale, its default BM25 ranking of the same query.
//
// Every query's results must be the same documents in both (checked); the
// best of three rounds counts. Prints queries per second and the ratio
// Xapian / ours (above 1: ours is faster).
//   build/bin/PhraseCheckBench [folder of HTML pages]

#include "IndexCorpus.h"

#include <KeywordIndexEngine/DeferredDocumentChecks.h>
#include <KeywordIndexEngine/KeywordIndexEngineConfig.h>
#include <KeywordIndexEngine/KeywordIndexEngineLexicon.h>
#include <KeywordIndexEngine/FileIndexedDocuments.h>
#include <KeywordIndexEngine/FileIndexedTerms.h>
#include <KeywordIndexEngine/FileSmallTerms.h>
#include <KeywordIndexEngine/TermPositionFile.h>
#include <KeywordIndexEngine/QueryEvaluation.h>
#include <KeywordIndexEngine/RotatedLexicon.h>
#include <KeywordIndexEngine/TermEvaluationSlice.h>

#include <VorskCore/VorskBitVector.h>
#include <VorskLanguage/VorskLanguage.h>
#include <VorskLanguage/VorskStopWords.h>

#ifdef KYTO_BENCH_XAPIAN
#include <xapian.h>
#endif

#include <VorskCore/VorskLogCallInterface.h>

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <unordered_map>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
// Documents per transaction; the Xapian index commits at the same interval, so both sides pay for
// a similar number of commits.
constexpr std::uint32_t BATCH = 2000;
constexpr int ROUNDS = 3;
constexpr std::uint32_t QUERIES = 300;
constexpr std::uint32_t NEAR_DISTANCE = 10;
constexpr std::uint32_t LIMITS[] = {10, 100, 1000};

double Seconds(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

enum class Kind { Phrase2, Phrase3, Near };

struct Query {
    Kind kind;
    std::vector<std::string> words;
};

// The NEAR label is fixed text and has to be changed together with NEAR_DISTANCE.
const char* KindName(Kind kind)
{
    return kind == Kind::Phrase2 ? "2-word phrase" : kind == Kind::Phrase3 ? "3-word phrase" : "NEAR/10";
}

// The words of one page in position order (empty where a stop word was).
std::vector<std::string> PageWords(const IndexBench::CorpusDocument& document)
{
    // Turns the page's map from term to positions around. With a at 0 and 3 and b at 1 the result
    // is a, b, an empty string, a.
    std::vector<std::string> words;
    for (const auto& [term, positions] : document.Terms)
        for (std::uint32_t p : positions) {
            // Positions arrive term by term and not in ascending order, so the vector grows to the
            // highest one seen so far and the gaps stay empty.
            if (words.size() <= p)
                words.resize(p + 1);
            words[p] = term;
        }
    return words;
}

// Draws word groups at random and rejects unsuitable ones until QUERIES are found. It therefore
// needs a corpus with at least one page of 12 or more positions that yields usable groups.
std::vector<Query> MakeQueries(const std::vector<IndexBench::CorpusDocument>& corpus, Kind kind)
{
    // Each kind has its own constant seed, so both tables in main run the same queries for a kind.
    std::mt19937 random(kind == Kind::Phrase2 ? 11 : kind == Kind::Phrase3 ? 13 : 17);
    std::vector<Query> queries;
    while (queries.size() < QUERIES) {
        const auto& document = corpus[random() % corpus.size()];
        const std::vector<std::string> words = PageWords(document);
        // With at least 12 positions the modulus below is 1 or more, and the highest start still
        // leaves 11 positions behind it, enough for the widest NEAR pair.
        if (words.size() < 12)
            continue;
        const std::uint32_t at = random() % static_cast<std::uint32_t>(words.size() - 11);
        Query query{kind, {}};
        if (kind == Kind::Near) {
            // The second word lies 2 to 10 positions after the first: the remainder of a division
            // by 9 is 0 to 8, and 2 is added.
            const std::uint32_t other = at + 2 + random() % (NEAR_DISTANCE - 1);
            // A pair of equal words would ask for a term near itself, so another place is drawn.
            if (words[at] == words[other])
                continue;
            query.words = {words[at], words[other]};
        } else {
            for (std::uint32_t i = 0; i < (kind == Kind::Phrase2 ? 2u : 3u); ++i)
                query.words.push_back(words[at + i]);
        }
        // Stop words leave their positions empty: such a group is no query.
        if (std::any_of(query.words.begin(), query.words.end(), [](const std::string& word) { return word.empty(); }))
            continue;
        queries.push_back(std::move(query));
    }
    return queries;
}

using Results = Tolvan::DeferredDocumentChecks::Results;

// The whole evaluation of a query reads the slice through this: every word
// is indexed here (no stop words), no stemming.
class BenchEvaluationSlice : public Tolvan::TermEvaluationSlice {
public:
    explicit BenchEvaluationSlice(std::uint32_t documents) : m_Documents(documents) {}
    const VorskLanguage::Language& GetLanguage() const override { return m_Language; }
    const VorskLanguage::StopWords& StopWords() const override { return m_StopWords; }
    std::uint32_t GetNumberOfDocuments() const override { return m_Documents; }
    // Document ids run from 0 upwards here, so the number of documents is also the first id not in
    // use.
    std::uint32_t GetCurrentDocumentID() const override { return m_Documents; }
    bool IsCustomFieldRankable(const std::string&) const override { return true; }
    bool IsCustomFieldStemmable(const std::string&) const override { return true; }

private:
    std::uint32_t m_Documents;
    VorskLanguage::Language m_Language{VorskLanguage::Language::NO_STEMMING};
    VorskLanguage::StopWords m_StopWords{false};
};

// The query as the evaluator's tree: a phrase, or NEAR of two words.
Tolvan::KIEQueryNode EvaluationTree(const Query& query)
{
    using Types = Tolvan::KIEQueryTokenTypes;
    if (query.kind == Kind::Near)
        return {Types::NEAR_, "near ", {{Types::WORD_, query.words[0], {}}, {Types::WORD_, query.words[1], {}}}};
    // For the words a and b the quote node gets three children: a, b and a closing quote node of
    // the same type.
    Tolvan::KIEQueryNode phrase{Types::DQUOTE_, "\"", {}};
    for (const std::string& word : query.words)
        phrase.children.push_back({Types::WORD_, word, {}});
    phrase.children.push_back({Types::DQUOTE_, "\"", {}});
    return phrase;
}

// Ours: load, intersect, filter. `filterTime` gets the filter's share.
void RunOurs(const Tolvan::Lexicon& lexicon, const Vorsk::SmartPtrToConst<Tolvan::Lexicon>& shared,
             const Query& query, std::uint32_t limit, Results& output, double& filterTime)
{
    // The terms stay in query order, which the phrase check depends on; the ordering by list
    // length is done on a separate vector of pointers. This vector holds the references that keep
    // those pointers valid.
    std::vector<Vorsk::SmartPtrToConst<Tolvan::Term>> terms;
    for (const std::string& word : query.words)
        terms.push_back(lexicon.LoadTerm(word, true));
    Results candidates;
    // Intersect in order of list length.
    std::vector<const Tolvan::Term*> order;
    for (const auto& term : terms)
        order.push_back(term.Get());
    // Every match must be in the shortest list, so that one drives the loop: with lists of 5 and
    // 9000 documents there are 5 lookups and not 9000.
    std::sort(order.begin(), order.end(),
              [](const Tolvan::Term* a, const Tolvan::Term* b) { return a->GetNumberOfDocuments() < b->GetNumberOfDocuments(); });
    // One cursor per list, passed in and updated by each lookup, so that the next one can continue
    // from there. Entry 0 stays unused because the driving list is walked directly.
    std::vector<const Tolvan::DocIDWeightStruct*> cursors(order.size(), nullptr);
    for (const Tolvan::DocIDWeightStruct& entry : order.front()->GetDocumentWeights()) {
        bool all = true;
        // The loop ends at the first list without the document, so the longer lists behind it are
        // not searched.
        for (std::size_t i = 1; i < order.size() && all; ++i)
            all = order[i]->GetDocumentWeight(entry.DocID, false, cursors[i], cursors[i]);
        if (all) {
            // Only the id is filled in; candidates keep the order of the driving list, and Filter
            // receives them in that order.
            Tolvan::DocumentIDWeight result;
            result.DocumentID = entry.DocID;
            candidates.push_back(result);
        }
    }
    // The filter's share includes building the checks, not only running them.
    const auto start = Clock::now();
    Vorsk::SmartPtr<Tolvan::DeferredDocumentChecks> checks(new Tolvan::DeferredDocumentChecks(nullptr, shared));
    if (query.kind == Kind::Near) {
        checks->AddNearCheck(new Tolvan::NearCheck(terms[0], terms[1], NEAR_DISTANCE));
    } else {
        // The words are numbered from 1 in query order, so a b c get 1, 2 and 3. Taking them from
        // the list sorted by length would change the phrase being searched.
        Vorsk::SmartPtr<Tolvan::ExactPhraseCheck> phrase(new Tolvan::ExactPhraseCheck(false));
        for (std::uint32_t i = 0; i < terms.size(); ++i)
            phrase->AddWord(terms[i], i + 1);
        checks->AddExactPhraseCheck(phrase);
    }
    checks->Filter(candidates, limit, output);
    // The time is added up over the queries of a round; the caller sets it to 0 before each round.
    filterTime += Seconds(start);
}

} // namespace

// Indexes the pages on both sides, then measures limited result sets and after that the full
// evaluation. Returns 0 on agreement, 1 if the corpus is empty and 2 if results differ from
// Xapian's.
int main(int argc, char** argv)
{
    const std::string root = argc > 1 ? argv[1] : IndexBench::DEFAULT_CORPUS;
    const char* repeatText = std::getenv("KYTO_BENCH_REPEAT");
    // An unset variable gives 8. Text that is not a number becomes 0 in atoi and is raised to 1,
    // as is a negative number.
    const std::uint32_t repeat = std::max(1, repeatText != nullptr ? std::atoi(repeatText) : 8);
    const std::vector<IndexBench::CorpusDocument> corpus = IndexBench::LoadCorpus(root);
    if (corpus.empty()) {
        std::fprintf(stderr, "no pages under %s\n", root.c_str());
        return 1;
    }
    const std::uint32_t documentCount = static_cast<std::uint32_t>(corpus.size()) * repeat;
    // Ids repeat the corpus in rounds: with 500 pages, id 1203 is page 203 in its third copy. Each
    // match on a page thus appears once per copy.
    const auto pageOf = [&](std::uint32_t id) -> const IndexBench::CorpusDocument& { return corpus[id % corpus.size()]; };

    const char* tmp = std::getenv("TMPDIR");
    // The process id in the name keeps simultaneous runs apart; the folder is emptied first in
    // case an earlier process with the same id left one behind.
    const std::filesystem::path folder =
        std::filesystem::path(tmp != nullptr ? tmp : "/tmp") / ("PhraseCheckBench-" + std::to_string(::getpid()));
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder / "ours");

    // ---- ours: the lexicon over real postings, a transaction per batch
    Tolvan::KeywordIndexEngineInternalConfig config;
    const std::string ourPath = (folder / "ours").string();
    config.SetIndexFilesPath(std::u16string(ourPath.begin(), ourPath.end()));
    const std::atomic<bool> go{false};
    Vorsk::SmartPtr<Tolvan::FileIndexedTerms> postings(new Tolvan::FileIndexedTerms(config, false, false));
    Vorsk::SmartPtr<Tolvan::Lexicon> lexicon(new Tolvan::Lexicon(config, postings, nullptr, nullptr, false));
    // Remembers the id the lexicon returned for each word, so that later batches can add to the
    // term by id.
    std::unordered_map<std::string, std::uint32_t> ids;
    auto start = Clock::now();
    // The last batch may be shorter: 4500 documents give 0 to 1999, 2000 to 3999 and 4000 to 4499.
    for (std::uint32_t first = 0; first < documentCount; first += BATCH) {
        const std::uint32_t last = std::min(first + BATCH, documentCount);
        // Gathers the batch by word, since the lexicon takes all documents of a term in one call.
        // The map must live until the commit: the vectors below point to its keys and the
        // operations point into its position codes.
        std::map<std::string, std::vector<std::pair<std::uint32_t, std::string>>> terms;
        for (std::uint32_t d = first; d < last; ++d)
            for (const auto& [word, at] : pageOf(d).Terms) {
                Tolvan::TermPositionFile::Positions positions;
                for (std::uint32_t p : at)
                    positions.push_back(p);
                std::string code;
                Tolvan::TermPositionFile::EncodePositions(positions, code);
                // The length is passed on as a 16-bit number, so a longer code is emptied and that
                // posting goes in without positions.
                if (code.size() > 65535)
                    code.clear();
                // The id takes the low 25 bits and the number of occurrences, capped at 31, the
                // bits above. Document 7 with 3 occurrences becomes 7 + 3 * 33554432 = 100663303.
                // Ids must therefore stay below 2^25.
                terms[word].emplace_back(d | (std::min<std::uint32_t>(static_cast<std::uint32_t>(at.size()), 31) << 25),
                                         std::move(code));
            }
        // Known terms in id order, then the new ones.
        std::vector<std::pair<std::uint32_t, const std::string*>> order;
        std::vector<const std::string*> fresh;
        for (const auto& [word, list] : terms) {
            const auto found = ids.find(word);
            if (found != ids.end())
                order.emplace_back(found->second, &word);
            else
                fresh.push_back(&word);
        }
        // Pairs are ordered by term id first; ids differ between words, so the pointers do not
        // decide the order.
        std::sort(order.begin(), order.end());
        lexicon->BeginTransaction();
        // The total grows with each batch: last is the number of documents indexed once this
        // transaction is complete.
        postings->SetTotalNumberOfDocuments(last);
        Tolvan::Lexicon::Operations operations;
        // Adds one word's postings of this batch and returns its term id. The operations vector is
        // reused from word to word and holds only pointers to the codes, not copies.
        const auto add = [&](const std::string& word, std::uint32_t id) {
            operations.clear();
            for (const auto& [documentWord, code] : terms.at(word))
                operations.push_back(Tolvan::TransactionTermOperation{
                    documentWord, 1, static_cast<std::uint16_t>(code.size()),
                    reinterpret_cast<const std::uint8_t*>(code.data())});
            return lexicon->AddDocumentsForTerm(word, operations, id);
        };
        for (const auto& [id, word] : order)
            add(*word, id);
        // NO_TERM_ID marks the word as new; the id that comes back is stored, so from the next
        // batch on the word goes through the ordered list above. New words are added
        // alphabetically because the map is sorted.
        for (const std::string* word : fresh)
            ids.emplace(*word, add(*word, Tolvan::Lexicon::NO_TERM_ID));
        // Each batch goes through PreCommit and then Commit before the next transaction begins.
        lexicon->PreCommit(go);
        lexicon->Commit(go, nullptr);
    }
    std::printf("%u documents (%zu pages x %u), %zu terms; ours indexed in %.2f s\n", documentCount, corpus.size(),
                repeat, ids.size(), Seconds(start));
    const Vorsk::SmartPtrToConst<Tolvan::Lexicon> shared(lexicon);

#ifdef KYTO_BENCH_XAPIAN
    const std::string xapianPath = (folder / "xapian").string();
    {
        // The block closes the writable database before it is opened again for reading below.
        Xapian::WritableDatabase database(xapianPath, Xapian::DB_CREATE_OR_OVERWRITE);
        start = Clock::now();
        for (std::uint32_t d = 0; d < documentCount; ++d) {
            Xapian::Document document;
            for (const auto& [word, at] : pageOf(d).Terms)
                for (std::uint32_t p : at)
                    document.add_posting(word, p + 1);
            database.add_document(document);
            if ((d + 1) % BATCH == 0)
                database.commit();
        }
        // Commits the documents left after the last full batch.
        database.commit();
        std::printf("Xapian indexed in %.2f s\n", Seconds(start));
    }
    Xapian::Database database(xapianPath);
    Xapian::Enquire boolean(database);
    // BoolWeight gives each match the same weight, so the ascending id order decides which m
    // documents are returned, as in our candidate list.
    boolean.set_weighting_scheme(Xapian::BoolWeight());
    boolean.set_docid_order(Xapian::Enquire::ASCENDING);
    Xapian::Enquire ranked(database);
    // Xapian's window counts the positions at both ends, so a distance of 10 is a window of 11. A
    // phrase window equal to the number of words leaves no room for gaps.
    const auto xapianQuery = [](const Query& query) {
        if (query.kind == Kind::Near)
            return Xapian::Query(Xapian::Query::OP_NEAR, query.words.begin(), query.words.end(), NEAR_DISTANCE + 1);
        return Xapian::Query(Xapian::Query::OP_PHRASE, query.words.begin(), query.words.end(),
                             static_cast<Xapian::termcount>(query.words.size()));
    };
#else
    std::printf("Xapian not found: no peer\n");
#endif

    // Adds up the sizes of Xapian's result sets and is printed at the end, so their results are
    // used.
    std::uint64_t checksum = 0;
    std::uint64_t mismatches = 0;
    std::printf("%-14s %5s %12s %12s %12s %12s %8s %8s\n", "query", "m", "ours q/s", "filter q/s", "Xapian q/s",
                "BM25 q/s", "ratio", "results");
    for (Kind kind : {Kind::Phrase2, Kind::Phrase3, Kind::Near}) {
        const std::vector<Query> queries = MakeQueries(corpus, kind);
        for (std::uint32_t limit : LIMITS) {
            // The start values are larger than any real time, so the first round replaces them and
            // std::min then keeps the fastest round.
            double ours = 1e30;
            double filterOnly = 1e30;
            double xapian = 1e30;
            double bm25 = 1e30;
            std::uint64_t results = 0;
            for (int round = 0; round < ROUNDS; ++round) {
                Results output;
                double filterTime = 0;
                // Reset in each round, so the mean printed below comes from one round and not from
                // the sum of three.
                results = 0;
                start = Clock::now();
                // Our ids are kept per query for the comparison with Xapian; collecting them is
                // part of our measured time.
                std::vector<std::vector<std::uint32_t>> ourIds;
                ourIds.reserve(queries.size());
                for (const Query& query : queries) {
                    RunOurs(*lexicon, shared, query, limit, output, filterTime);
                    results += output.size();
                    auto& list = ourIds.emplace_back();
                    for (const auto& result : output)
                        list.push_back(result.DocumentID);
                }
                ours = std::min(ours, Seconds(start));
                filterOnly = std::min(filterOnly, filterTime);
#ifdef KYTO_BENCH_XAPIAN
                start = Clock::now();
                for (std::size_t q = 0; q < queries.size(); ++q) {
                    boolean.set_query(xapianQuery(queries[q]));
                    const Xapian::MSet mset = boolean.get_mset(0, limit);
                    checksum += mset.size();
                    // Results are compared in the first round only, so a differing query counts
                    // once per limit and not three times.
                    if (round == 0) {
                        std::vector<std::uint32_t> theirs;
                        // Xapian numbers documents from 1 in the order they were added, our ids
                        // start at 0.
                        for (auto it = mset.begin(); it != mset.end(); ++it)
                            theirs.push_back(*it - 1);
                        // The vectors must agree in length, content and order; a difference adds
                        // 1.
                        mismatches += theirs != ourIds[q];
                    }
                }
                xapian = std::min(xapian, Seconds(start));
                start = Clock::now();
                for (const Query& query : queries) {
                    // No weighting scheme was set on this Enquire, so it ranks with its default.
                    // Its order is by score, so only the sizes are used and no ids are compared.
                    ranked.set_query(xapianQuery(query));
                    checksum += ranked.get_mset(0, limit).size();
                }
                bm25 = std::min(bm25, Seconds(start));
#endif
            }
            // Queries per second are n divided by the best time. The ratio divides the times the
            // other way round: 0.6 s for Xapian and 0.2 s for ours give 3.00.
            const double n = static_cast<double>(queries.size());
#ifdef KYTO_BENCH_XAPIAN
            std::printf("%-14s %5u %12.0f %12.0f %12.0f %12.0f %8.2f %8.1f\n", KindName(kind), limit, n / ours,
                        n / filterOnly, n / xapian, n / bm25, xapian / ours, results / n);
#else
            std::printf("%-14s %5u %12.0f %12.0f %8.1f\n", KindName(kind), limit, n / ours, n / filterOnly, results / n);
#endif
        }
    }
    std::printf("ratio: Xapian (BoolWeight, document order) time / ours; results: mean results per query\n");

    // The whole evaluation (the term-document evaluator, every match
    // checked) against Xapian's full match set of the same query.
    const BenchEvaluationSlice evaluationSlice(documentCount);
    // Every document starts out allowed, so the evaluation covers the whole index.
    const Vorsk::BitVector allowed(documentCount, true);
    std::printf("\nwhole evaluation, every match\n%-14s %12s %12s %8s %8s\n", "query", "ours q/s", "Xapian q/s",
                "ratio", "results");
    for (Kind kind : {Kind::Phrase2, Kind::Phrase3, Kind::Near}) {
        const std::vector<Query> queries = MakeQueries(corpus, kind);
        double ours = 1e30;
        double xapian = 1e30;
        std::uint64_t results = 0;
        // Holds the number of matches per query for the comparison in the same round.
        std::vector<std::size_t> counts(queries.size());
        for (int round = 0; round < ROUNDS; ++round) {
            start = Clock::now();
            results = 0;
            for (std::size_t q = 0; q < queries.size(); ++q) {
                const Tolvan::QueryEvaluationResult result =
                    Tolvan::EvaluateQueryTree(EvaluationTree(queries[q]), allowed, evaluationSlice, shared, nullptr,
                                              Vorsk::RefCount<Tolvan::RankingEngine>(), Tolvan::QueryEvaluationOptions());
                counts[q] = result.DocumentIDs.size();
                results += counts[q];
            }
            ours = std::min(ours, Seconds(start));
#ifdef KYTO_BENCH_XAPIAN
            start = Clock::now();
            for (std::size_t q = 0; q < queries.size(); ++q) {
                boolean.set_query(xapianQuery(queries[q]));
                // A limit equal to the number of documents cannot cut the set, so its size is the
                // full number of matches.
                const Xapian::MSet mset = boolean.get_mset(0, documentCount);
                // Here only the number of matches is compared, not the ids.
                if (round == 0)
                    mismatches += mset.size() != counts[q];
            }
            xapian = std::min(xapian, Seconds(start));
#endif
        }
        const double n = static_cast<double>(queries.size());
        std::printf("%-14s %12.0f %12.0f %8.2f %8.1f\n", KindName(kind), n / ours, n / xapian, xapian / ours,
                    results / n);
    }
#ifdef KYTO_BENCH_XAPIAN
    std::printf("queries whose results differ from Xapian's: %llu\n", static_cast<unsigned long long>(mismatches));
#endif
    std::printf("(checksum %llu)\n", static_cast<unsigned long long>(checksum));
    lexicon.Reset();
    postings.Reset();
    std::filesystem::remove_all(folder);
    // Scripts can detect a disagreement by the exit code. In a build without Xapian nothing is
    // compared, so the counter stays 0 and so does the code.
    return mismatches == 0 ? 0 : 2;
}
