// The transactions writer of a slice on real pages, beside Xapian.
//
//   writer   every document added (AddDocument: its converted stream read,
//            its record written, its terms kept), a PreCommit and Commit
//            per batch of 1000 documents (the transaction file and the id
//            map made durable)
//   Xapian   the same terms with the same positions (add_posting), the
//            page text as data and the collection as a boolean term,
//            add_document with a commit per batch of 1000
//
// The documents come from bench/IndexCorpus.h; the converted streams are
// built before the clock starts (that is the conversion step's work). The
// corpus is used `passes` times (default 4) with new document ids. Both
// stores live in fresh folders under TMPDIR (or /tmp). Prints documents
// per second, bytes per document, and the ratio writer / Xapian (above 1:
// the writer is faster). The writer only writes the transaction: applying
// it to the index files is the transactions reader's work, so the full
// comparison with Xapian comes with the reader.

#include "IndexCorpus.h"

#include <KeywordIndexEngine/FileDocIdIndexId.h>
#include <KeywordIndexEngine/FileTransactionsWriter.h>
#include <KeywordIndexEngine/KeywordIndexEngineConfig.h>
#include <KeywordIndexEngine/SliceTransactionLayout.h>

#include <Tolvan/IndexStatistics.h>

#if KYTO_BENCH_XAPIAN
#include <xapian.h>
#endif

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <mutex>

namespace {

using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

constexpr std::size_t BATCH = 1000;

double Seconds(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

std::uint64_t FolderBytes(const fs::path& folder, const std::string& extension = "")
{
    std::uint64_t total = 0;
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        if (entry.is_regular_file() && (extension.empty() || entry.path().extension() == extension))
            total += entry.file_size();
    return total;
}

struct Result {
    double seconds = 0;
    double commitSeconds = 0;
    double addSeconds = 0;
    std::uint64_t bytes = 0;
};

Result RunWriter(const fs::path& folder, const std::vector<Vorsk::SmartPtr<Tolvan::Document>>& documents,
                 std::size_t passes)
{
    Tolvan::KeywordIndexEngineInternalConfig config;
    const std::string path = folder.string();
    config.SetIndexFilesPath(std::u16string(path.begin(), path.end()));
    config.SetDocumentLevelSecurity(true);
    Vorsk::SmartPtr<Tolvan::FileDocIdIndexId> map(new Tolvan::FileDocIdIndexId(config, false));
    map->RecoveryDone();
    Tolvan::KeywordIndexEngineSliceStatistics statistics;
    std::mutex lock;

    Result result;
    const auto start = Clock::now();
    std::uint32_t sequence = 0;
    std::uint32_t documentID = 0;
    Vorsk::SmartPtr<Tolvan::FileTransactionsWriter> writer;
    const auto commit = [&] {
        const auto commitStart = Clock::now();
        writer->PreCommit();
        writer->Commit();
        writer = nullptr;
        result.commitSeconds += Seconds(commitStart);
    };
    for (std::size_t pass = 0; pass < passes; ++pass) {
        for (const auto& document : documents) {
            if (!writer)
                writer = new Tolvan::FileTransactionsWriter(
                    config, map, Tolvan::SliceTransactionFiles::FileName(path, ++sequence), statistics, lock, nullptr);
            const auto addStart = Clock::now();
            writer->AddDocument(document, ++documentID);
            result.addSeconds += Seconds(addStart);
            if (documentID % BATCH == 0)
                commit();
        }
    }
    if (writer)
        commit();
    result.seconds = Seconds(start);
    result.bytes = FolderBytes(folder, ".trn");
    return result;
}

#if KYTO_BENCH_XAPIAN
Result RunXapian(const fs::path& folder, const std::vector<IndexBench::CorpusDocument>& corpus, std::size_t passes)
{
    Result result;
    Xapian::WritableDatabase database(folder.string(), Xapian::DB_CREATE_OR_OVERWRITE);
    const auto start = Clock::now();
    std::size_t added = 0;
    for (std::size_t pass = 0; pass < passes; ++pass) {
        for (const IndexBench::CorpusDocument& source : corpus) {
            Xapian::Document document;
            for (const auto& [term, positions] : source.Terms) {
                if (term.size() > 200)
                    continue;
                for (std::uint32_t position : positions)
                    document.add_posting(term, position + 1);
            }
            document.add_boolean_term("C" + std::to_string(source.Collection));
            document.set_data(source.Text);
            database.add_document(document);
            if (++added % BATCH == 0) {
                const auto commitStart = Clock::now();
                database.commit();
                result.commitSeconds += Seconds(commitStart);
            }
        }
    }
    const auto commitStart = Clock::now();
    database.commit();
    result.commitSeconds += Seconds(commitStart);
    result.seconds = Seconds(start);
    database.close();
    result.bytes = FolderBytes(folder);
    return result;
}
#endif

} // namespace

int main(int argc, char** argv)
{
    const std::string root = argc > 1 ? argv[1] : IndexBench::DEFAULT_CORPUS;
    const std::size_t passes = argc > 2 ? std::strtoul(argv[2], nullptr, 10) : 4;
    if (!fs::is_directory(root)) {
        std::printf("IndexWriteBench: no pages in %s\n", root.c_str());
        return 0;
    }
    const std::vector<IndexBench::CorpusDocument> corpus = IndexBench::LoadCorpus(root);
    std::vector<Vorsk::SmartPtr<Tolvan::Document>> documents;
    std::uint64_t terms = 0, positions = 0;
    for (const IndexBench::CorpusDocument& source : corpus) {
        documents.push_back(IndexBench::MakeIndexDocument(source));
        terms += source.Terms.size();
        for (const auto& [term, list] : source.Terms)
            positions += list.size();
    }
    const std::size_t count = corpus.size() * passes;
    std::printf("%zu pages from %s, %zu passes: %zu documents, %.0f terms and %.0f positions per page\n\n",
                corpus.size(), root.c_str(), passes, count, double(terms) / corpus.size(),
                double(positions) / corpus.size());

    const char* tmp = std::getenv("TMPDIR");
    const fs::path base = fs::path(tmp != nullptr ? tmp : "/tmp") / ("IndexWriteBench-" + std::to_string(::getpid()));
    fs::create_directories(base / "writer");
    const Result writer = RunWriter(base / "writer", documents, passes);
    std::printf("%-8s %12s %12s %14s\n", "store", "documents/s", "commit s", "bytes/document");
    std::printf("%-8s %12.0f %12.2f %14.0f   (adding %.2f s)\n", "writer", count / writer.seconds,
                writer.commitSeconds, double(writer.bytes) / count, writer.addSeconds);
#if KYTO_BENCH_XAPIAN
    const Result xapian = RunXapian(base / "xapian", corpus, passes);
    std::printf("%-8s %12.0f %12.2f %14.0f\n", "Xapian", count / xapian.seconds, xapian.commitSeconds,
                double(xapian.bytes) / count);
    std::printf("\nwriter / Xapian: %.2f (documents per second; the writer does not build postings yet)\n",
                xapian.seconds / writer.seconds);
#else
    std::printf("\n(Xapian not found: no peer measured)\n");
#endif
    fs::remove_all(base);
    return 0;
}
