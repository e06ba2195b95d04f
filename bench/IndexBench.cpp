// Indexing real pages end to end, beside Xapian.
//
//   slice    the transactions writer writes one transaction per batch of N
//            documents (default 1000), and the transactions reader applies
//            it to every store of a slice: indexed documents, collections,
//            security lists, the lexicon with its postings and small-term
//            lists, the word-corrector and rotated lexicons; each batch is
//            committed (every journal on disk) before the next one
//   engine   the slice engine itself (KeywordIndexEngine) with the same
//            stores: AddDocument, PreCommit and Commit every N documents
//            while its reader thread applies the committed files behind,
//            timed until Flush returns, that is until every document is
//            searchable
//   Xapian   the same terms with the same positions (add_posting), the page
//            text as data and the collection as a boolean term, with a
//            commit per batch of N
//
// The documents come from bench/IndexCorpus.h; converted streams are built
// before the clock starts. Each side runs in a child process of its own, so
// that its peak memory (the child's peak resident size less the corpus
// already loaded) is its own. Prints documents per second, bytes on disk
// and peak memory, with the ratios slice / Xapian (documents per second:
// above 1, the slice is faster; bytes and memory: below 1, it uses less).
//
// build/bin/IndexBench [folder] [passes] [batch]

#include "IndexCorpus.h"
#include "SliceIndexing.h"

#include "support/SliceStores.h"

#include <KeywordIndexEngine/FileDocIdIndexId.h>
#include <KeywordIndexEngine/FileTransactionsReader.h>
#include <KeywordIndexEngine/FileTransactionsWriter.h>
#include <KeywordIndexEngine/KeywordIndexEngineConfig.h>
#include <KeywordIndexEngine/KeywordIndexEngine.h>
#include <KeywordIndexEngine/RankingEngineConfig.h>
#include <KeywordIndexEngine/SliceTransactionLayout.h>

#include <Tolvan/IndexStatistics.h>

#include <VorskBase/VorskByteStreamBuf.h>

#if KYTO_BENCH_XAPIAN
#include <xapian.h>
#endif

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>

namespace {

using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

struct SideResult {
    double seconds = 0;
    std::uint64_t bytes = 0;
    std::uint64_t peakKiB = 0;
};

std::uint64_t IndexFolderBytes(const fs::path& folder)
{
    std::uint64_t total = 0;
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        if (entry.is_regular_file())
            total += entry.file_size();
    return total;
}

std::uint64_t ResidentKiB()
{
    std::ifstream statm("/proc/self/statm");
    std::uint64_t size = 0, resident = 0;
    statm >> size >> resident;
    return resident * static_cast<std::uint64_t>(::sysconf(_SC_PAGESIZE)) / 1024;
}

// Runs `work` (which returns the seconds it took and fills the bytes) in a
// child; its peak memory is the child's peak resident size less `base`.
SideResult InChild(const std::function<SideResult()>& work, std::uint64_t base)
{
    int pipeEnds[2];
    if (::pipe(pipeEnds) != 0)
        return {};
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(pipeEnds[0]);
        const SideResult result = work();
        const ssize_t written = ::write(pipeEnds[1], &result, sizeof result);
        ::_exit(written == sizeof result ? 0 : 1);
    }
    ::close(pipeEnds[1]);
    SideResult result;
    const ssize_t got = ::read(pipeEnds[0], &result, sizeof result);
    ::close(pipeEnds[0]);
    int status = 0;
    rusage usage{};
    ::wait4(child, &status, 0, &usage);
    if (got != sizeof result || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::printf("a child failed\n");
        return {};
    }
    const auto peak = static_cast<std::uint64_t>(usage.ru_maxrss);
    result.peakKiB = peak > base ? peak - base : 0;
    return result;
}

// The slice's side of the reader, its information kept in memory.
class BenchSlice : public Tolvan::TransactionReaderSlice, public SliceTesting::SliceStores {
public:
    explicit BenchSlice(const Tolvan::KeywordIndexEngineInternalConfig& config)
        : SliceStores(config), port(std::make_unique<Tolvan::SliceLexiconForReader>(lexicon))
    {
    }

    Tolvan::FileTransactionsReader::Stores GetStores() { return ReaderStores(*port); }

    void PreCommitFromReader() override
    {
        m_Saved = Vorsk::ByteStreamBuf();
        SaveInfo(m_Saved);
    }
    void CommitFromReader() override { m_Committed = m_Saved.Bytes(); }
    void RollbackFromReader() override {}
    void RecoveryDoneFromReader() override {}
    void ReadInfoFile() override
    {
        if (m_Committed.empty())
            return;
        Vorsk::ByteStreamBuf buffer(m_Committed);
        LoadInfo(buffer);
    }
    void AddDocumentContainingShingle() override {}
    void DeleteDocumentContainingShingle() override {}

    std::unique_ptr<Tolvan::SliceLexiconForReader> port;

private:
    Vorsk::ByteStreamBuf m_Saved;
    std::string m_Committed;
};

// The settings of both slice sides in `folder`: every optional store on
// (security lists, wildcards, the word corrector).
Tolvan::KeywordIndexEngineConfig BenchSettings(const fs::path& folder)
{
    Tolvan::KeywordIndexEngineConfig config;
    const std::string path = folder.string();
    config.SetIndexFilesPath(std::u16string(path.begin(), path.end()));
    config.SetDocumentLevelSecurity(true);
    config.SetEnableWildcards(true);
    config.SetEnableWordCorrectorLexicon(true);
    return config;
}

SideResult RunSlice(const fs::path& folder, const std::vector<Vorsk::SmartPtr<Tolvan::Document>>& documents,
                    std::size_t passes, std::size_t batch)
{
    Tolvan::KeywordIndexEngineInternalConfig config(BenchSettings(folder));
    const std::string path = folder.string();
    Vorsk::SmartPtr<Tolvan::FileDocIdIndexId> map(new Tolvan::FileDocIdIndexId(config, false));
    map->RecoveryDone();
    Tolvan::KeywordIndexEngineSliceStatistics statistics;
    std::mutex lock;
    BenchSlice slice(config);
    const std::atomic<bool> stop{false};
    Vorsk::SmartPtr<Tolvan::FileTransactionsReader> reader(
        new Tolvan::FileTransactionsReader(slice, slice.GetStores(), config, stop, nullptr));

    const auto start = Clock::now();
    std::uint32_t sequence = 0;
    std::uint32_t documentID = 0;
    Vorsk::SmartPtr<Tolvan::FileTransactionsWriter> writer;
    std::string name;
    const auto commit = [&] {
        writer->PreCommit();
        writer->Commit();
        writer = nullptr;
        reader->ApplyTransaction(name, statistics, lock);
    };
    for (std::size_t pass = 0; pass < passes; ++pass)
        for (const auto& document : documents) {
            if (!writer) {
                name = Tolvan::SliceTransactionFiles::FileName(path, ++sequence);
                writer = new Tolvan::FileTransactionsWriter(config, map, name, statistics, lock, nullptr);
            }
            writer->AddDocument(document, ++documentID);
            if (documentID % batch == 0)
                commit();
        }
    if (writer)
        commit();
    SideResult result;
    result.seconds = std::chrono::duration<double>(Clock::now() - start).count();
    reader = nullptr;
    result.bytes = IndexFolderBytes(folder);
    return result;
}

SideResult RunEngine(const fs::path& folder, const std::vector<Vorsk::SmartPtr<Tolvan::Document>>& documents,
                     std::size_t passes, std::size_t batch)
{
    Tolvan::KeywordIndexEngine engine(BenchSettings(folder), Tolvan::RankingEngineConfig());
    SliceIndexing::StartEngine(engine, documents);

    const auto start = Clock::now();
    SliceIndexing::FeedEngine(engine, documents, passes, batch);
    SideResult result;
    result.seconds = std::chrono::duration<double>(Clock::now() - start).count();
    engine.Stop(false);
    result.bytes = IndexFolderBytes(folder);
    return result;
}

#if KYTO_BENCH_XAPIAN
SideResult RunXapianIndex(const fs::path& folder, const std::vector<IndexBench::CorpusDocument>& corpus,
                          std::size_t passes, std::size_t batch)
{
    Xapian::WritableDatabase database(folder.string(), Xapian::DB_CREATE_OR_OVERWRITE);
    const auto start = Clock::now();
    std::size_t added = 0;
    for (std::size_t pass = 0; pass < passes; ++pass)
        for (const IndexBench::CorpusDocument& source : corpus) {
            Xapian::Document document = SliceIndexing::XapianPage(source);
            document.add_boolean_term("C" + std::to_string(source.Collection));
            database.add_document(document);
            if (++added % batch == 0)
                database.commit();
        }
    database.commit();
    SideResult result;
    result.seconds = std::chrono::duration<double>(Clock::now() - start).count();
    database.close();
    result.bytes = IndexFolderBytes(folder);
    return result;
}
#endif

} // namespace

int main(int argc, char** argv)
{
    const std::string root = argc > 1 ? argv[1] : IndexBench::DEFAULT_CORPUS;
    const std::size_t passes = argc > 2 ? std::strtoul(argv[2], nullptr, 10) : 2;
    const std::size_t batch = argc > 3 ? std::max<std::size_t>(1, std::strtoul(argv[3], nullptr, 10)) : 1000;
    if (!fs::is_directory(root)) {
        std::printf("IndexBench: no pages in %s\n", root.c_str());
        return 0;
    }
    const std::vector<IndexBench::CorpusDocument> corpus = IndexBench::LoadCorpus(root);
    const std::vector<Vorsk::SmartPtr<Tolvan::Document>> documents = SliceIndexing::IndexDocuments(corpus);
    const std::size_t count = corpus.size() * passes;
    std::printf("%zu pages from %s, %zu passes: %zu documents, a commit every %zu\n\n", corpus.size(), root.c_str(),
                passes, count, batch);

    const fs::path base = SliceIndexing::ScratchBase("IndexBench");
    fs::create_directories(base / "slice");
    fs::create_directories(base / "engine");
    const std::uint64_t loaded = ResidentKiB();
    const SideResult slice = InChild([&] { return RunSlice(base / "slice", documents, passes, batch); }, loaded);
    std::printf("%-8s %12s %14s %12s\n", "index", "documents/s", "bytes on disk", "peak MiB");
    std::printf("%-8s %12.0f %14llu %12.1f\n", "slice", count / slice.seconds,
                static_cast<unsigned long long>(slice.bytes), slice.peakKiB / 1024.0);
    const SideResult engine = InChild([&] { return RunEngine(base / "engine", documents, passes, batch); }, loaded);
    std::printf("%-8s %12.0f %14llu %12.1f\n", "engine", count / engine.seconds,
                static_cast<unsigned long long>(engine.bytes), engine.peakKiB / 1024.0);
#if KYTO_BENCH_XAPIAN
    const SideResult xapian =
        InChild([&] { return RunXapianIndex(base / "xapian", corpus, passes, batch); }, loaded);
    std::printf("%-8s %12.0f %14llu %12.1f\n", "Xapian", count / xapian.seconds,
                static_cast<unsigned long long>(xapian.bytes), xapian.peakKiB / 1024.0);
    std::printf("\nslice / Xapian: documents per second %.2f, bytes on disk %.2f, peak memory %.2f\n",
                xapian.seconds / slice.seconds, double(slice.bytes) / double(xapian.bytes),
                double(slice.peakKiB) / double(std::max<std::uint64_t>(1, xapian.peakKiB)));
    std::printf("engine / Xapian: documents per second until searchable %.2f, bytes on disk %.2f, peak memory %.2f\n",
                xapian.seconds / engine.seconds, double(engine.bytes) / double(xapian.bytes),
                double(engine.peakKiB) / double(std::max<std::uint64_t>(1, xapian.peakKiB)));
#else
    std::printf("\n(Xapian not found: no peer measured)\n");
#endif
    fs::remove_all(base);
    return 0;
}
