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
// Queries: one fixed set (a rare and a frequent word, AND, OR, NOT, a
// phrase, NEAR, a wildcard), each as the slice's query text and as the
// equivalent Xapian::Query tree (OP_AND, OP_OR, OP_AND_NOT, OP_PHRASE,
// OP_NEAR with window 11 for the slice's distance 10, OP_WILDCARD limited
// to the slice's 16 expansions); top 10 with every document read (the
// slice's results carry their stored document; Xapian reads get_data).
// Each query runs once to warm up, then `rounds` times (default 20) on each
// side in turn; p50 and p95 over all timed runs.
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

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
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
    const std::vector<BenchQuery> queries = QuerySet(rare, frequent);

    std::vector<double> sliceTimes;
    std::vector<double> engineTimes;
    bool engineQueries = engineIndex.done;
    std::vector<double> xapianTimes;
    bool sliceQueries = sliceIndex.done;
    std::printf("%-14s %-26s %10s %10s\n", "query", "text", "slice", "Xapian");
    for (const BenchQuery& query : queries) {
        std::uint32_t sliceTotal = 0;
        std::uint32_t read = 0;
        if (sliceQueries)
            sliceQueries = Try("slice query", [&] { sliceTotal = slice.Query(query.text, read); });
        std::uint32_t xapianTotal = 0;
#if KYTO_BENCH_XAPIAN
        xapianTotal = XapianQuery(database, query.xapian, read, true);
#endif
        std::printf("%-14s %-26s %10u %10u\n", query.kind, Platform::NarrowToUtf8(query.text).c_str(), sliceTotal,
                    xapianTotal);
    }
    std::vector<std::vector<double>> sliceByQuery(queries.size());
    std::vector<std::vector<double>> xapianByQuery(queries.size());
    for (std::size_t round = 0; round < rounds; ++round)
        for (std::size_t q = 0; q < queries.size(); ++q) {
            std::uint32_t read = 0;
            if (sliceQueries) {
                const auto start = Clock::now();
                slice.Query(queries[q].text, read);
                sliceByQuery[q].push_back(Since(start));
                sliceTimes.push_back(sliceByQuery[q].back());
            }
            if (engineQueries) {
                const auto start = Clock::now();
                engineQueries = Try("engine query", [&] { engine.Query(queries[q].text, read); });
                engineTimes.push_back(Since(start));
            }
#if KYTO_BENCH_XAPIAN
            const auto start = Clock::now();
            XapianQuery(database, queries[q].xapian, read);
            xapianByQuery[q].push_back(Since(start));
            xapianTimes.push_back(xapianByQuery[q].back());
#endif
        }
    std::printf("\n%-14s %14s %14s\n", "p50 ms", "slice", "Xapian");
    for (std::size_t q = 0; q < queries.size(); ++q)
        std::printf("%-14s %14.3f %14.3f\n", queries[q].kind, Percentile(sliceByQuery[q], 0.5) * 1000,
                    Percentile(xapianByQuery[q], 0.5) * 1000);

    std::printf("\n%-8s %14s %16s %12s %12s\n", "index", "documents/s", "bytes on disk", "p50 ms", "p95 ms");
    if (sliceIndex.done)
        std::printf("%-8s %14.0f %16llu %12.3f %12.3f\n", "slice", pages.size() / sliceIndex.seconds,
                    static_cast<unsigned long long>(sliceIndex.bytes), Percentile(sliceTimes, 0.5) * 1000,
                    Percentile(sliceTimes, 0.95) * 1000);
    if (engineIndex.done)
        std::printf("%-8s %14.0f %16llu %12.3f %12.3f\n", "engine", pages.size() / engineIndex.seconds,
                    static_cast<unsigned long long>(engineIndex.bytes), Percentile(engineTimes, 0.5) * 1000,
                    Percentile(engineTimes, 0.95) * 1000);
#if KYTO_BENCH_XAPIAN
    std::printf("%-8s %14.0f %16llu %12.3f %12.3f\n", "Xapian", pages.size() / xapianIndex.seconds,
                static_cast<unsigned long long>(xapianIndex.bytes), Percentile(xapianTimes, 0.5) * 1000,
                Percentile(xapianTimes, 0.95) * 1000);
    if (sliceIndex.done) {
        std::printf("\nslice / Xapian: documents per second %.2f, bytes on disk %.2f", xapianIndex.seconds / sliceIndex.seconds,
                    double(sliceIndex.bytes) / double(xapianIndex.bytes));
        if (sliceQueries)
            std::printf(", p50 latency %.2f, p95 latency %.2f",
                        Percentile(sliceTimes, 0.5) / Percentile(xapianTimes, 0.5),
                        Percentile(sliceTimes, 0.95) / Percentile(xapianTimes, 0.95));
        std::printf("\n");
    }
    if (engineIndex.done && engineQueries)
        std::printf("engine / Xapian: documents per second %.2f, bytes on disk %.2f, p50 latency %.2f, p95 latency "
                    "%.2f\n",
                    xapianIndex.seconds / engineIndex.seconds, double(engineIndex.bytes) / double(xapianIndex.bytes),
                    Percentile(engineTimes, 0.5) / Percentile(xapianTimes, 0.5),
                    Percentile(engineTimes, 0.95) / Percentile(xapianTimes, 0.95));
#else
    std::printf("\n(Xapian not found: no peer measured)\n");
#endif
    std::error_code ignored;
    fs::remove_all(base, ignored);
    return 0;
}
