// The keyword index engine on real pages, beside Xapian: indexing until
// searchable, bytes on disk, and query latency.
//
//   slice    one slice (KeywordIndexEngine) through its interface: Start,
//            AddSupportedCollection, AddDocument, PreCommit and Commit per
//            batch of N documents (default 1000), then Flush, which returns
//            once the reader has applied every transaction (searchable);
//            word corrector and wildcards on, no document-level security,
//            the query cache off so that every query is evaluated
//   Xapian   the same terms with the same positions (add_posting), the
//            collection as a boolean term and the page's words as data,
//            with a commit per batch of N; searchable after the last commit
//
// The pages are the HTML of python3.11-doc and linux-doc-6.1 (or the
// folders given), made into documents by the corpus loader with the
// slice's word forms (no stemming, built-in stop words skipped but counted
// in positions); converted streams are built before the clock starts.
//
// Queries: the fixed set of 8 (a rare and a frequent word, AND, OR, NOT, a
// phrase, NEAR, a wildcard) and the 40-query mix (five each of common and
// rare words, AND of 2 or 3 words, phrases, OR, NOT, NEAR and wildcards),
// each as the slice's query text and as the equivalent Xapian::Query tree
// (OP_AND, OP_OR, OP_AND_NOT, OP_PHRASE, OP_NEAR with window 11 for the
// slice's distance 10, OP_WILDCARD keeping the 16 most frequent expansions
// as the slice does); top 10 with every document read (the slice's and the
// engine's results carry their stored document; Xapian reads get_data).
// Each query runs once to count its matches on every side (a row whose
// counts differ is marked), then `rounds` times (default 20) on the slice,
// the engine and Xapian in turn; p50 and p95 per query (the 8) or per kind
// (the mix), and over each whole set, with the processor time per query of
// each side (every thread of the process: the engine's query pools
// included), which a busy machine does not inflate as it does latency.
//
// Ratios are slice / Xapian: documents per second above 1, the slice is
// faster; bytes and latency below 1, the slice takes less.
//
// build/bin/KeywordIndexEngineBench [--rounds N] [--batch N] [folder...]

#include "IndexCorpus.h"
#include <KeywordIndexCorpus/PageQuery.h>

#include <KeywordIndexEngine/KeywordIndexEngine.h>
#include <KeywordIndexEngine/KeywordIndexEngineConfig.h>
#include <KeywordIndexEngine/KeywordIndexEngineContainer.h>
#include <Tolvan/SourceKey.h>
#include <VorskCore/VorskLogCallInterface.h>
#include <KeywordIndexEngine/RankingEngineConfig.h>

#include <Tolvan/IndexedDocument.h>
#include <Tolvan/IndexedDocumentWeight.h>
#include <Tolvan/QueryCorrection.h>
#include <Tolvan/QueryException.h>

#include <VorskBase/VorskException.h>

#include <Platform/Utf8.h>

#if KYTO_BENCH_XAPIAN
#include <xapian.h>
#endif

#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <map>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

double Since(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// The processor time of the whole process (every thread), in seconds: a
// query's cost without the waits a busy machine adds to its latency.
double ProcessSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

std::uint64_t FolderBytes(const fs::path& folder)
{
    std::uint64_t total = 0;
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        if (entry.is_regular_file())
            total += entry.file_size();
    return total;
}

double Percentile(std::vector<double> values, double fraction)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const std::size_t at = std::min(values.size() - 1, static_cast<std::size_t>(fraction * (values.size() - 1) + 0.5));
    return values[at];
}

// How many answers of a page came with their stored document.
std::uint32_t StoredDocuments(const KeywordIndexCorpus::PageAnswer& answer)
{
    std::uint32_t stored = 0;
    for (const Tolvan::IndexedDocumentWeight& result : answer.results)
        if (result.GetDocument() && !result.GetDocument()->GetURI().empty())
            ++stored;
    return stored;
}

struct IndexResult {
    double seconds = 0;
    std::uint64_t bytes = 0;
    bool done = false;
};

// ---- The slice ------------------------------------------------------------------------------

class SliceSide {
public:
    explicit SliceSide(const fs::path& folder)
    {
        Tolvan::KeywordIndexEngineConfig config(1, 1, 1);
        config.SetIndexFilesPath(Platform::WidenUtf8(folder.string()));
        config.SetDocumentLevelSecurity(false);
        config.SetEnableWordCorrectorLexicon(true);
        config.SetEnableWildcards(true);
        config.SetQueryCacheSize(0);
        m_Folder = folder;
        m_Slice = std::make_unique<Tolvan::KeywordIndexEngine>(config, Tolvan::RankingEngineConfig());
        m_Slice->Initialize(nullptr);
    }
    ~SliceSide()
    {
        try {
            m_Slice->Stop(false);
        } catch (...) {
            // Nothing to report at the end of the run.
        }
    }

    IndexResult Index(const std::vector<KeywordIndexCorpus::CorpusDocument>& pages,
                      const std::vector<Vorsk::SmartPtr<Tolvan::Document>>& documents, std::size_t batch)
    {
        IndexResult result;
        const auto start = Clock::now();
        m_Slice->Start(false);
        for (const KeywordIndexCorpus::CorpusDocument& page : pages)
            if (std::find(m_Collections.begin(), m_Collections.end(), page.Collection) == m_Collections.end()) {
                m_Collections.push_back(page.Collection);
                m_Slice->AddSupportedCollection(page.Collection);
            }
        for (std::size_t i = 0; i < documents.size(); ++i) {
            m_Slice->AddDocument(Vorsk::SmartPtrToConst<Tolvan::Document>(documents[i].Get()),
                                 static_cast<std::uint32_t>(i + 1));
            if ((i + 1) % batch == 0) {
                m_Slice->PreCommit();
                m_Slice->Commit();
            }
        }
        m_Slice->PreCommit();
        m_Slice->Commit();
        m_Slice->Flush();
        result.seconds = Since(start);
        result.bytes = FolderBytes(m_Folder);
        result.done = true;
        return result;
    }

    // The number of matches; the top 10 come with their stored documents.
    std::uint32_t Query(const std::u16string& text, std::uint32_t& read) const
    {
        const KeywordIndexCorpus::PageAnswer answer =
            KeywordIndexCorpus::AskPage(*m_Slice, text, Identities(), m_Collections);
        read = StoredDocuments(answer);
        return answer.total;
    }

private:
    static const Tolvan::KeywordIndexEngineCallInterface::Identities& Identities()
    {
        static const Tolvan::KeywordIndexEngineCallInterface::Identities identities = [] {
            Tolvan::KeywordIndexEngineCallInterface::Identities list;
            for (char16_t letter = u'a'; letter <= u'z'; ++letter)
                list.emplace_back(u"readers-" + std::u16string(1, letter), u"corpus");
            return list;
        }();
        return identities;
    }

    fs::path m_Folder;
    std::unique_ptr<Tolvan::KeywordIndexEngine> m_Slice;
    Tolvan::KeywordIndexEngineCallInterface::CollectionIDs m_Collections;
};

// ---- The whole engine ---------------------------------------------------------------------
// The container over two slices with its URI store, cached copies and
// security cache, as the server runs it: the same documents, committed in
// the same batches, and the same queries over every collection.
class EngineSide {
public:
    explicit EngineSide(const fs::path& folder) : m_Folder(folder)
    {
        Tolvan::KeywordIndexEngineContainerConfig config;
        config.SetConfigPath(Platform::WidenUtf8(folder.string()));
        config.SetIndexFilesPath(Platform::WidenUtf8(folder.string()));
        config.SetTransactionsUpdateFrequency(3600);
        m_Container = std::make_unique<Tolvan::KeywordIndexEngineContainer>(config, nullptr);
        m_Container->AddPhysicalIndex(1);
        for (std::uint16_t id = 0; id < 2; ++id) {
            Tolvan::KeywordIndexEngineConfig slice(1, 0, id);
            slice.SetIndexFilesPath(Platform::WidenUtf8((folder / ("slice" + std::to_string(id))).string()));
            slice.SetDocumentLevelSecurity(false);
            slice.SetEnableWordCorrectorLexicon(true);
            slice.SetEnableWildcards(true);
            slice.SetQueryCacheSize(0);
            auto engine = std::make_unique<Tolvan::KeywordIndexEngine>(slice, Tolvan::RankingEngineConfig());
            m_Container->AddSliceIndex(engine.get(), 1, 0, id);
            engine.release();
        }
    }
    ~EngineSide()
    {
        try {
            if (m_Container->IsStarted())
                m_Container->Stop(false);
        } catch (...) {
            // Nothing to report at the end of the run.
        }
    }

    IndexResult Index(const std::vector<KeywordIndexCorpus::CorpusDocument>& pages,
                      const std::vector<Vorsk::SmartPtr<Tolvan::Document>>& documents, std::size_t batch)
    {
        IndexResult result;
        const auto start = Clock::now();
        m_Container->Start(false);
        for (std::size_t i = 0; i < documents.size(); ++i) {
            const std::uint16_t collection = pages[i].Collection;
            if (m_Scope[1].end() == std::find(m_Scope[1].begin(), m_Scope[1].end(), collection)) {
                m_Scope[1].push_back(collection);
                m_Container->AddCollectionForPhysical(1, collection);
                for (char16_t letter = u'a'; letter <= u'z'; ++letter)
                    m_Container->AddAccessControlEntry(1, collection, VorskSecurity::ObjectSecurityDescriptor::Allowed,
                                                       VorskSecurity::NetworkID(u"readers-" + std::u16string(1, letter),
                                                                                u"corpus"));
            }
            const Tolvan::SourceKey key(1, collection, 1);
            documents[i]->SetSourceKey(key);
            m_Container->AddDocument(pages[i].URI, key, documents[i]);
            if ((i + 1) % batch == 0)
                m_Container->CommitCurrentTransaction();
        }
        m_Container->Flush();
        result.seconds = Since(start);
        result.bytes = FolderBytes(m_Folder);
        result.done = true;
        return result;
    }

    std::uint32_t Query(const std::u16string& text, std::uint32_t& read) const
    {
        Tolvan::KeywordIndexEngineContainer::Identities identities;
        for (char16_t letter = u'a'; letter <= u'z'; ++letter)
            identities.emplace_back(u"readers-" + std::u16string(1, letter), u"corpus");
        const KeywordIndexCorpus::PageAnswer answer = KeywordIndexCorpus::AskPage(*m_Container, text, identities, m_Scope);
        read = StoredDocuments(answer);
        return answer.total;
    }

private:
    fs::path m_Folder;
    std::unique_ptr<Tolvan::KeywordIndexEngineContainer> m_Container;
    Tolvan::KeywordIndexEngineContainer::QueryScope m_Scope;
};

// ---- Xapian ---------------------------------------------------------------------------------

#if KYTO_BENCH_XAPIAN
IndexResult XapianIndex(const fs::path& folder, const std::vector<KeywordIndexCorpus::CorpusDocument>& pages,
                        std::size_t batch)
{
    IndexResult result;
    const auto start = Clock::now();
    {
        Xapian::WritableDatabase database(folder.string(), Xapian::DB_CREATE_OR_OVERWRITE);
        std::size_t added = 0;
        for (const KeywordIndexCorpus::CorpusDocument& page : pages) {
            Xapian::Document document;
            for (const auto& [term, positions] : page.Terms)
                if (term.size() <= 200)
                    for (std::uint32_t position : positions)
                        document.add_posting(term, position + 1);
            document.add_boolean_term("C" + std::to_string(page.Collection));
            document.set_data(page.Text);
            database.add_document(document);
            if (++added % batch == 0)
                database.commit();
        }
        database.commit();
        result.seconds = Since(start);
    }
    result.bytes = FolderBytes(folder);
    result.done = true;
    return result;
}

// The estimated number of matches, exact when `exact`.
std::uint32_t XapianQuery(const Xapian::Database& database, const Xapian::Query& query, std::uint32_t& read,
                          bool exact = false)
{
    Xapian::Enquire enquire(database);
    enquire.set_query(query);
    const Xapian::MSet matches = enquire.get_mset(0, 10, exact ? database.get_doccount() : 0);
    read = 0;
    for (Xapian::MSetIterator match = matches.begin(); match != matches.end(); ++match)
        if (!match.get_document().get_data().empty())
            ++read;
    return matches.get_matches_estimated();
}
#endif

// ---- The query set ----------------------------------------------------------------------------

struct BenchQuery {
    const char* kind;
    std::u16string text;
#if KYTO_BENCH_XAPIAN
    Xapian::Query xapian;
#endif
};

// Two words of letters the index really holds: a rare one (the middle one,
// in term order, of those of 8 letters or more found in 3 to 5 documents)
// and the one found in most documents (3 letters or more).
void PickWords(const std::vector<KeywordIndexCorpus::CorpusDocument>& pages, std::string& rare, std::string& frequent)
{
    std::map<std::string, std::uint32_t> frequency;
    for (const KeywordIndexCorpus::CorpusDocument& page : pages)
        for (const auto& [term, positions] : page.Terms)
            ++frequency[term];
    std::vector<std::string> rareWords;
    std::uint32_t frequentCount = 0;
    for (const auto& [term, count] : frequency) {
        if (!std::all_of(term.begin(), term.end(), [](char c) { return c >= 'a' && c <= 'z'; }))
            continue;
        if (term.size() >= 8 && count >= 3 && count <= 5)
            rareWords.push_back(term);
        if (term.size() >= 3 && count > frequentCount) {
            frequent = term;
            frequentCount = count;
        }
    }
    if (!rareWords.empty())
        rare = rareWords[rareWords.size() / 2];
}

std::vector<BenchQuery> QuerySet(const std::string& rare, const std::string& frequent)
{
    const auto wide = [](const std::string& text) { return Platform::WidenUtf8(text); };
    std::vector<BenchQuery> queries;
#if KYTO_BENCH_XAPIAN
    using Q = Xapian::Query;
    const auto pair = [](Q::op op, const char* a, const char* b) { return Q(op, Q(a), Q(b)); };
    queries.push_back({"rare word", wide(rare), Q(rare)});
    queries.push_back({"frequent word", wide(frequent), Q(frequent)});
    queries.push_back({"AND", u"memory AND allocation", pair(Q::OP_AND, "memory", "allocation")});
    queries.push_back({"OR", u"socket OR thread", pair(Q::OP_OR, "socket", "thread")});
    queries.push_back({"NOT", u"module AND NOT python", pair(Q::OP_AND_NOT, "module", "python")});
    const std::vector<std::string> phrase{"device", "driver"};
    queries.push_back({"phrase", u"\"device driver\"", Q(Q::OP_PHRASE, phrase.begin(), phrase.end(), 2)});
    const std::vector<std::string> near{"interrupt", "handler"};
    queries.push_back({"NEAR", u"interrupt NEAR handler", Q(Q::OP_NEAR, near.begin(), near.end(), 11)});
    queries.push_back({"wildcard", u"serializ*",
                       Q(Q::OP_WILDCARD, "serializ", 16, Q::WILDCARD_LIMIT_MOST_FREQUENT, Q::OP_OR)});
#else
    queries.push_back({"rare word", wide(rare)});
    queries.push_back({"frequent word", wide(frequent)});
    queries.push_back({"AND", u"memory AND allocation"});
    queries.push_back({"OR", u"socket OR thread"});
    queries.push_back({"NOT", u"module AND NOT python"});
    queries.push_back({"phrase", u"\"device driver\""});
    queries.push_back({"NEAR", u"interrupt NEAR handler"});
    queries.push_back({"wildcard", u"serializ*"});
#endif
    return queries;
}

// The 40-query mix: five queries of each kind. The common and rare words
// come from the corpus (the five words found in most documents; five of 8
// letters or more found in 3 to 5 documents, spread over term order); the
// others are fixed words of both corpora. Every slice query has its
// Xapian tree: AND of 2 or 3 words, OP_PHRASE, OP_OR, OP_AND_NOT, OP_NEAR
// with window 11 (the slice's distance 10), OP_WILDCARD keeping the 16
// most frequent expansions (the slice's limit).
std::vector<BenchQuery> QueryMix(const std::vector<KeywordIndexCorpus::CorpusDocument>& pages)
{
    std::map<std::string, std::uint32_t> frequency;
    for (const KeywordIndexCorpus::CorpusDocument& page : pages)
        for (const auto& [term, positions] : page.Terms)
            ++frequency[term];
    std::vector<std::pair<std::uint32_t, std::string>> common;
    std::vector<std::string> rare;
    for (const auto& [term, count] : frequency) {
        if (!std::all_of(term.begin(), term.end(), [](char c) { return c >= 'a' && c <= 'z'; }))
            continue;
        if (term.size() >= 8 && count >= 3 && count <= 5)
            rare.push_back(term);
        if (term.size() >= 3)
            common.emplace_back(count, term);
    }
    std::sort(common.begin(), common.end(), [](const auto& a, const auto& b) {
        return a.first != b.first ? a.first > b.first : a.second < b.second;
    });
    std::vector<BenchQuery> queries;
    const auto wide = [](const std::string& text) { return Platform::WidenUtf8(text); };
    const auto split = [](const std::string& text) {
        std::vector<std::string> words;
        std::size_t from = 0;
        while (from < text.size()) {
            const std::size_t blank = std::min(text.find(' ', from), text.size());
            words.push_back(text.substr(from, blank - from));
            from = blank + 1;
        }
        return words;
    };
    const auto joined = [](const std::vector<std::string>& words, const char* with) {
        std::string text;
        for (const std::string& word : words)
            text += (text.empty() ? "" : with) + word;
        return text;
    };
#if KYTO_BENCH_XAPIAN
    using Q = Xapian::Query;
    const auto add = [&](const char* kind, const std::string& text, Q query) {
        queries.push_back({kind, wide(text), std::move(query)});
    };
    const auto words = [](const std::vector<std::string>& list) {
        std::vector<Q> terms;
        for (const std::string& word : list)
            terms.emplace_back(word);
        return terms;
    };
#else
    const auto add = [&](const char* kind, const std::string& text, int) { queries.push_back({kind, wide(text)}); };
#endif
    for (std::size_t i = 0; i < 5 && i < common.size(); ++i)
#if KYTO_BENCH_XAPIAN
        add("common", common[i].second, Q(common[i].second));
#else
        add("common", common[i].second, 0);
#endif
    for (std::size_t i = 0; i < 5 && !rare.empty(); ++i) {
        const std::string& word = rare[(2 * i + 1) * rare.size() / 10];
#if KYTO_BENCH_XAPIAN
        add("rare", word, Q(word));
#else
        add("rare", word, 0);
#endif
    }
    // Words joined by one operator: the slice's text, and Xapian's tree
    // of that operator (a Xapian::Query::op).
    const auto joinedBy = [&](const char* kind, const char* with, [[maybe_unused]] int op,
                              std::initializer_list<const char*> texts) {
        for (const char* text : texts) {
            const std::vector<std::string> list = split(text);
#if KYTO_BENCH_XAPIAN
            const std::vector<Q> terms = words(list);
            add(kind, joined(list, with), Q(static_cast<Q::op>(op), terms.begin(), terms.end()));
#else
            add(kind, joined(list, with), 0);
#endif
        }
    };
#if KYTO_BENCH_XAPIAN
    const int andOp = Q::OP_AND;
    const int orOp = Q::OP_OR;
#else
    const int andOp = 0;
    const int orOp = 0;
#endif
    joinedBy("AND", " AND ", andOp,
             {"memory allocation", "socket timeout", "file descriptor close", "kernel module parameter", "string format"});
    for (const char* text : {"device driver", "regular expression", "file descriptor", "return value", "page table"}) {
        const std::vector<std::string> list = split(text);
#if KYTO_BENCH_XAPIAN
        add("phrase", "\"" + std::string(text) + "\"", Q(Q::OP_PHRASE, list.begin(), list.end(), list.size()));
#else
        add("phrase", "\"" + std::string(text) + "\"", 0);
#endif
    }
    joinedBy("OR", " OR ", orOp, {"socket thread", "mutex semaphore", "json xml", "tcp udp", "unicode ascii"});
    for (const char* text : {"module python", "thread lock", "memory kernel", "list dict", "file path"}) {
        const std::vector<std::string> list = split(text);
#if KYTO_BENCH_XAPIAN
        add("NOT", list[0] + " AND NOT " + list[1], Q(Q::OP_AND_NOT, Q(list[0]), Q(list[1])));
#else
        add("NOT", list[0] + " AND NOT " + list[1], 0);
#endif
    }
    for (const char* text :
         {"interrupt handler", "buffer overflow", "error handling", "default value", "power management"}) {
        const std::vector<std::string> list = split(text);
#if KYTO_BENCH_XAPIAN
        add("NEAR", joined(list, " NEAR "), Q(Q::OP_NEAR, list.begin(), list.end(), 11));
#else
        add("NEAR", joined(list, " NEAR "), 0);
#endif
    }
    for (const char* stem : {"serializ", "thread", "config", "alloc", "async"})
#if KYTO_BENCH_XAPIAN
        add("wildcard", std::string(stem) + "*", Q(Q::OP_WILDCARD, stem, 16, Q::WILDCARD_LIMIT_MOST_FREQUENT, Q::OP_OR));
#else
        add("wildcard", std::string(stem) + "*", 0);
#endif
    return queries;
}

std::string Text(const std::exception& error)
{
    return error.what();
}

std::string Text(const Vorsk::BaseException& error)
{
    return Platform::NarrowToUtf8(error.What());
}

// Runs `work`; false, with the reason printed, when it throws.
bool Try(const char* what, const std::function<void()>& work)
{
    try {
        work();
        return true;
    } catch (const Vorsk::BaseException& error) {
        std::printf("%s failed: %s\n", what, Text(error).c_str());
    } catch (const std::exception& error) {
        std::printf("%s failed: %s\n", what, Text(error).c_str());
    }
    return false;
}

// ---- Timing a query set ----------------------------------------------------------------------

enum Side : std::size_t { SLICE, ENGINE, XAPIAN, SIDES };

struct QuerySides {
    std::function<std::uint32_t(const std::u16string&, std::uint32_t&)> Slice;
    std::function<std::uint32_t(const std::u16string&, std::uint32_t&)> Engine;
#if KYTO_BENCH_XAPIAN
    const Xapian::Database* Database = nullptr;
#endif
};

struct SetTimes {
    std::vector<double> All[SIDES];
};

// Prints each query's match counts on every side (a mark where they
// differ), then runs the set `rounds` times, each query on every side in
// turn, and prints p50 and p95 per query (or per kind) and side.
SetTimes RunSet(const std::vector<BenchQuery>& queries, const QuerySides& sides, std::size_t rounds,
                bool& sliceQueries, bool& engineQueries, bool byKind)
{
    std::printf("%-14s %-34s %10s %10s %10s\n", "query", "text", "slice", "engine", "Xapian");
    for (const BenchQuery& query : queries) {
        std::uint32_t totals[SIDES] = {};
        std::uint32_t read = 0;
        if (sliceQueries)
            sliceQueries = Try("slice query", [&] { totals[SLICE] = sides.Slice(query.text, read); });
        if (engineQueries)
            engineQueries = Try("engine query", [&] { totals[ENGINE] = sides.Engine(query.text, read); });
#if KYTO_BENCH_XAPIAN
        totals[XAPIAN] = XapianQuery(*sides.Database, query.xapian, read, true);
        const bool same = (!sliceQueries || totals[SLICE] == totals[XAPIAN]) &&
                          (!engineQueries || totals[ENGINE] == totals[XAPIAN]);
#else
        const bool same = true;
#endif
        std::printf("%-14s %-34s %10u %10u %10u%s\n", query.kind, Platform::NarrowToUtf8(query.text).c_str(),
                    totals[SLICE], totals[ENGINE], totals[XAPIAN], same ? "" : "  (counts differ)");
    }
    std::vector<std::vector<double>> times[SIDES];
    for (auto& side : times)
        side.resize(queries.size());
    double processor[SIDES] = {};
    for (std::size_t round = 0; round < rounds; ++round)
        for (std::size_t q = 0; q < queries.size(); ++q) {
            std::uint32_t read = 0;
            if (sliceQueries) {
                const double used = ProcessSeconds();
                const auto start = Clock::now();
                sides.Slice(queries[q].text, read);
                times[SLICE][q].push_back(Since(start));
                processor[SLICE] += ProcessSeconds() - used;
            }
            if (engineQueries) {
                const double used = ProcessSeconds();
                const auto start = Clock::now();
                engineQueries = Try("engine query", [&] { sides.Engine(queries[q].text, read); });
                times[ENGINE][q].push_back(Since(start));
                processor[ENGINE] += ProcessSeconds() - used;
            }
#if KYTO_BENCH_XAPIAN
            const double used = ProcessSeconds();
            const auto start = Clock::now();
            XapianQuery(*sides.Database, queries[q].xapian, read);
            times[XAPIAN][q].push_back(Since(start));
            processor[XAPIAN] += ProcessSeconds() - used;
#endif
        }
    SetTimes result;
    // Rows: one per query, or one per kind (its queries' runs together).
    std::vector<std::pair<std::string, std::vector<std::size_t>>> rows;
    for (std::size_t q = 0; q < queries.size(); ++q) {
        if (byKind && !rows.empty() && rows.back().first == queries[q].kind)
            rows.back().second.push_back(q);
        else
            rows.push_back({queries[q].kind, {q}});
    }
    std::printf("\n%-14s %12s %12s %12s %12s %12s %12s\n", "ms", "slice p50", "p95", "engine p50", "p95",
                "Xapian p50", "p95");
    for (const auto& [name, members] : rows) {
        std::printf("%-14s", name.c_str());
        for (std::size_t side = 0; side < SIDES; ++side) {
            std::vector<double> runs;
            for (const std::size_t q : members)
                runs.insert(runs.end(), times[side][q].begin(), times[side][q].end());
            result.All[side].insert(result.All[side].end(), runs.begin(), runs.end());
            std::printf(" %12.3f %12.3f", Percentile(runs, 0.5) * 1000, Percentile(runs, 0.95) * 1000);
        }
        std::printf("\n");
    }
    std::printf("%-14s", "all");
    for (std::size_t side = 0; side < SIDES; ++side)
        std::printf(" %12.3f %12.3f", Percentile(result.All[side], 0.5) * 1000,
                    Percentile(result.All[side], 0.95) * 1000);
    std::printf("\n%-14s", "cpu ms/query");
    const double runs = static_cast<double>(std::max<std::size_t>(1, rounds * queries.size()));
    for (std::size_t side = 0; side < SIDES; ++side)
        std::printf(" %12.3f %12s", processor[side] / runs * 1000, "");
    std::printf("\n");
    return result;
}

} // namespace

int main(int argc, char** argv)
{
    std::size_t rounds = 20;
    std::size_t batch = 1000;
    std::vector<std::string> roots;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--rounds" && i + 1 < argc)
            rounds = std::max<std::size_t>(1, std::strtoul(argv[++i], nullptr, 10));
        else if (arg == "--batch" && i + 1 < argc)
            batch = std::max<std::size_t>(1, std::strtoul(argv[++i], nullptr, 10));
        else
            roots.push_back(arg);
    }
    if (roots.empty())
        for (const char* corpus : {KeywordIndexCorpus::DEFAULT_CORPUS, KeywordIndexCorpus::LINUX_DOC_CORPUS})
            if (fs::is_directory(corpus))
                roots.push_back(corpus);
    if (roots.empty()) {
        std::printf("KeywordIndexEngineBench: no pages (install python3.11-doc or linux-doc-6.1)\n");
        return 0;
    }

    const auto loading = Clock::now();
    std::vector<KeywordIndexCorpus::CorpusDocument> pages;
    for (const KeywordIndexCorpus::CorpusFile& file : KeywordIndexCorpus::ListCorpusFiles(roots))
        pages.push_back(KeywordIndexCorpus::LoadCorpusDocument(file, KeywordIndexCorpus::DefaultWordForms()));
    std::vector<Vorsk::SmartPtr<Tolvan::Document>> documents;
    for (const KeywordIndexCorpus::CorpusDocument& page : pages)
        documents.push_back(KeywordIndexCorpus::MakeIndexDocument(page));
    std::printf("%zu pages from", pages.size());
    for (const std::string& root : roots)
        std::printf(" %s", root.c_str());
    std::printf(" (%.1f s to load and convert), a commit every %zu\n\n", Since(loading), batch);

    const char* tmp = std::getenv("TMPDIR");
    const fs::path base =
        fs::path(tmp != nullptr ? tmp : "/tmp") / ("KeywordIndexEngineBench-" + std::to_string(::getpid()));
    fs::create_directories(base / "slice");

    SliceSide slice(base / "slice");
    IndexResult sliceIndex;
    Try("slice indexing", [&] { sliceIndex = slice.Index(pages, documents, batch); });
    EngineSide engine(base / "engine");
    IndexResult engineIndex;
    Try("engine indexing", [&] { engineIndex = engine.Index(pages, documents, batch); });
#if KYTO_BENCH_XAPIAN
    const IndexResult xapianIndex = XapianIndex(base / "xapian", pages, batch);
    const Xapian::Database database((base / "xapian").string());
#endif

    std::string rare;
    std::string frequent;
    PickWords(pages, rare, frequent);
    bool sliceQueries = sliceIndex.done;
    bool engineQueries = engineIndex.done;
    QuerySides sides;
    sides.Slice = [&](const std::u16string& text, std::uint32_t& read) { return slice.Query(text, read); };
    sides.Engine = [&](const std::u16string& text, std::uint32_t& read) { return engine.Query(text, read); };
#if KYTO_BENCH_XAPIAN
    sides.Database = &database;
#endif

    std::printf("The 8 queries\n");
    const SetTimes fixed = RunSet(QuerySet(rare, frequent), sides, rounds, sliceQueries, engineQueries, false);
    std::printf("\nThe 40-query mix\n");
    const SetTimes mix = RunSet(QueryMix(pages), sides, rounds, sliceQueries, engineQueries, true);

    std::printf("\n%-8s %14s %16s %12s %12s %12s %12s\n", "index", "documents/s", "bytes on disk", "8 p50 ms",
                "8 p95 ms", "mix p50 ms", "mix p95 ms");
    const auto row = [&](const char* name, const IndexResult& index, const std::vector<double>& eight,
                         const std::vector<double>& forty) {
        std::printf("%-8s %14.0f %16llu %12.3f %12.3f %12.3f %12.3f\n", name, pages.size() / index.seconds,
                    static_cast<unsigned long long>(index.bytes), Percentile(eight, 0.5) * 1000,
                    Percentile(eight, 0.95) * 1000, Percentile(forty, 0.5) * 1000, Percentile(forty, 0.95) * 1000);
    };
    if (sliceIndex.done)
        row("slice", sliceIndex, fixed.All[SLICE], mix.All[SLICE]);
    if (engineIndex.done)
        row("engine", engineIndex, fixed.All[ENGINE], mix.All[ENGINE]);
#if KYTO_BENCH_XAPIAN
    row("Xapian", xapianIndex, fixed.All[XAPIAN], mix.All[XAPIAN]);
    const auto ratios = [&](const char* name, const IndexResult& index, bool queried, std::size_t side) {
        std::printf("%s / Xapian: documents per second %.2f, bytes on disk %.2f", name,
                    xapianIndex.seconds / index.seconds, double(index.bytes) / double(xapianIndex.bytes));
        if (queried)
            std::printf("; 8 queries p50 %.2f, p95 %.2f; mix p50 %.2f, p95 %.2f",
                        Percentile(fixed.All[side], 0.5) / Percentile(fixed.All[XAPIAN], 0.5),
                        Percentile(fixed.All[side], 0.95) / Percentile(fixed.All[XAPIAN], 0.95),
                        Percentile(mix.All[side], 0.5) / Percentile(mix.All[XAPIAN], 0.5),
                        Percentile(mix.All[side], 0.95) / Percentile(mix.All[XAPIAN], 0.95));
        std::printf("\n");
    };
    std::printf("\n");
    if (sliceIndex.done)
        ratios("slice", sliceIndex, sliceQueries, SLICE);
    if (engineIndex.done)
        ratios("engine", engineIndex, engineQueries, ENGINE);
#else
    std::printf("\n(Xapian not found: no peer measured)\n");
#endif
    std::error_code ignored;
    fs::remove_all(base, ignored);
    return 0;
}
