#pragma once
// What the slice benchmarks share: the corpus's pages made into converted
// documents, a scratch folder of the run, and the slice engine fed the way
// the indexing thread feeds it (a commit every N documents, then Flush,
// which returns once every document is searchable), and the same page as
// the Xapian peer indexes it.

#include "IndexCorpus.h"

#include <KeywordIndexEngine/KeywordIndexEngine.h>

#include <Tolvan/Document.h>

#if KYTO_BENCH_XAPIAN
#include <xapian.h>
#endif

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

namespace SliceIndexing {

// The pages as converted streams, built before any clock starts.
inline std::vector<Vorsk::SmartPtr<Tolvan::Document>> IndexDocuments(
    const std::vector<IndexBench::CorpusDocument>& corpus)
{
    std::vector<Vorsk::SmartPtr<Tolvan::Document>> documents;
    documents.reserve(corpus.size());
    for (const IndexBench::CorpusDocument& source : corpus)
        documents.push_back(IndexBench::MakeIndexDocument(source));
    return documents;
}

// A folder of this run under TMPDIR (or /tmp): `program`-<pid>; not made.
inline std::filesystem::path ScratchBase(const std::string& program)
{
    const char* tmp = std::getenv("TMPDIR");
    return std::filesystem::path(tmp != nullptr ? tmp : "/tmp") / (program + "-" + std::to_string(::getpid()));
}

// Marks the documents converted, as the indexing thread hands them over,
// makes their collections supported and starts the engine read-write.
inline void StartEngine(Tolvan::KeywordIndexEngine& engine,
                        const std::vector<Vorsk::SmartPtr<Tolvan::Document>>& documents)
{
    std::set<std::uint16_t> collections;
    for (const auto& document : documents) {
        document->State(Tolvan::Document::CONVERTED);
        collections.insert(document->GetCollectionID());
    }
    for (const std::uint16_t collection : collections)
        engine.AddSupportedCollection(collection);
    engine.Start(false);
}

// Adds the documents `passes` times (slice ids from 1 on), committing every
// `batch` documents and once at the end, and waits until the reader has
// applied every committed transaction.
inline void FeedEngine(Tolvan::KeywordIndexEngine& engine,
                       const std::vector<Vorsk::SmartPtr<Tolvan::Document>>& documents, std::size_t passes,
                       std::size_t batch)
{
    std::uint32_t documentID = 0;
    for (std::size_t pass = 0; pass < passes; ++pass)
        for (const auto& document : documents) {
            engine.AddDocument(Vorsk::SmartPtrToConst<Tolvan::Document>(document.Get()), ++documentID);
            if (documentID % batch == 0) {
                engine.PreCommit();
                engine.Commit();
            }
        }
    engine.PreCommit();
    engine.Commit();
    engine.Flush();
}

#if KYTO_BENCH_XAPIAN
// The page as the Xapian peer indexes it: the same terms at the same
// positions (Xapian's count from 1; terms beyond its 200-byte limit left
// out) and the page text as the document's data.
inline Xapian::Document XapianPage(const IndexBench::CorpusDocument& source)
{
    Xapian::Document document;
    for (const auto& [term, positions] : source.Terms)
        if (term.size() <= 200)
            for (std::uint32_t position : positions)
                document.add_posting(term, position + 1);
    document.set_data(source.Text);
    return document;
}
#endif

} // namespace SliceIndexing
