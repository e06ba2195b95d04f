// Indexed documents of the index files, beside Xapian's document data.
//
//   add      every page of the corpus (bench/IndexCorpus.h) as a stored
//            document (URI, title, summary; zlib stream) with its word block, added through
//            AddDocument in transactions of 2000, pre-committed and
//            committed; Xapian add_document with set_data of the same
//            stored bytes and value slot 0 holding the same 15-byte weight,
//            a commit every 2000 documents
//   load     20000 LoadDocument of random ids (decompressed and parsed);
//            Xapian get_document(id).get_data() of the same ids
//   weights  GetDocumentWeight over every id (under the cache's read
//            lock), 20 passes; Xapian get_document(id).get_value(0)
//
// The pages are added KYTO_BENCH_REPEAT times (default 4) under new ids.
// Prints times and the ratios Xapian / ours (above 1: ours is faster).
//   build/bin/DocumentsBench [folder of HTML pages]

#include "IndexFilesBenchSupport.h"

#include <KeywordIndexEngine/FileIndexedDocuments.h>
#include <KeywordIndexEngine/SliceTransactionLayout.h>

#include <VorskBase/VorskBinaryStream.h>
#include <VorskBase/VorskByteStreamBuf.h>
#include <VorskCore/VorskLogCallInterface.h>

#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#ifdef KYTO_BENCH_XAPIAN
#include <xapian.h>
#endif

namespace {

// A page prepared before timing starts. Both stores receive the same `stored` bytes and weight, so
// neither is charged for serializing or compressing them; our store also takes the word block.
struct BenchDocument {
    std::string stored;
    std::string words;
    Tolvan::RankingEngineDocWeight weight;
    std::uint32_t originalSize = 0;
};

// Saves the page as an IndexedDocument into a memory stream and compresses the result, then builds
// the word block and the weight beside it. RecordTail later joins the parts into one record.
BenchDocument MakeBenchDocument(const IndexFilesBench::Page& page, std::uint32_t id)
{
    namespace Layout = Tolvan::SliceTransactionLayout;
    Tolvan::IndexedDocument document(id);
    document.SetCollectionID(1);
    document.SetOriginalSize(page.OriginalSize);
    document.SetURI(std::string(page.URI.begin(), page.URI.end()));
    document.SetTitle(page.Title);
    document.GetSummarySentence() = page.Converted.Sentences;
    document.GetShingleBag().ExtractShingles(page.Converted.ShingleText, 3, 64);
    Vorsk::ByteStreamBuf bytes;
    Vorsk::BinaryStream stream(bytes);
    // Save serializes what the document holds at this moment, so the setters above have to run
    // first.
    document.Save(stream);
    BenchDocument bench;
    bench.stored = Layout::CompressBlock(bytes.Bytes());
    std::vector<std::pair<std::u16string, std::uint8_t>> words;
    // Pairs each word with the number of its entries in `at` less one, capped at 255 to fit a
    // byte: 1 entry gives 0, 40 give 39, 300 give 255.
    for (const auto& [word, at] : page.Terms)
        words.emplace_back(std::u16string(word.begin(), word.end()),
                           static_cast<std::uint8_t>(std::min<std::size_t>(at.size() - 1, 255)));
    bench.words = Layout::CompressBlock(Layout::EncodeWordBlock(words));
    bench.weight.SetTitleLength(static_cast<std::uint8_t>(page.Title.size()));
    // Dates lie one second apart, so the checksum depends on which weights were read.
    bench.weight.SetDocumentDate(1700000000 + id);
    bench.weight.SetLinkRank(static_cast<float>(id % 100) / 100);
    bench.weight.SetCollectionID(1);
    bench.originalSize = page.OriginalSize;
    return bench;
}

// Lays out the record AddDocument reads from its stream: original size, weight, both block sizes,
// the document block, then the word block behind its own size. The id is not in it, since
// AddDocument takes that as an argument.
std::string RecordTail(const BenchDocument& document)
{
    Vorsk::ByteStreamBuf buffer;
    Vorsk::BinaryStream stream(buffer);
    stream << document.originalSize;
    // Writes the first 15 bytes of the object as they lie in memory, so the number depends on the
    // layout of the class. The Xapian side copies the same 15 bytes in and out; keep the counts
    // equal.
    stream.Write(&document.weight, 15);
    stream << static_cast<std::uint32_t>(document.stored.size()) << static_cast<std::uint32_t>(document.words.size());
    stream.Write(document.stored.data(), static_cast<std::uint32_t>(document.stored.size()));
    stream << static_cast<std::uint32_t>(document.words.size());
    stream.Write(document.words.data(), static_cast<std::uint32_t>(document.words.size()));
    return buffer.Bytes();
}

// Both arguments are seconds, so the peer's time is the numerator: 0.5 s for ours and 1.0 s for
// Xapian print 2.00.
void PrintRatio(const char* what, double ours, double peer)
{
    std::printf("  %-24s ours %8.3f s  Xapian %8.3f s  ratio %.2f\n", what, ours, peer, peer / ours);
}

} // namespace

int main(int argc, char** argv)
{
    using namespace IndexFilesBench;
    const std::vector<Page> pages = argc > 1 ? LoadPages(argv[1]) : LoadPages();
    const char* repeatText = std::getenv("KYTO_BENCH_REPEAT");
    const std::uint32_t repeat = repeatText != nullptr ? static_cast<std::uint32_t>(std::atoi(repeatText)) : 4;
    // atoi gives 0 for text that is no number; the lower bound of 1 then still adds each page
    // once.
    const std::vector<const Page*> pagesUsed = Documents(pages, std::max<std::uint32_t>(repeat, 1));
    // Without pages, `random() % count` below would divide by zero.
    if (pagesUsed.empty()) {
        std::fprintf(stderr, "no pages\n");
        return 1;
    }
    std::vector<BenchDocument> documents;
    for (std::uint32_t id = 0; id < pagesUsed.size(); ++id)
        documents.push_back(MakeBenchDocument(*pagesUsed[id], id));
    const auto count = static_cast<std::uint32_t>(documents.size());
    // The fixed seed makes every run, and both stores within it, load the same ids in the same
    // order. An id can be picked more than once.
    std::mt19937 random(11);
    std::vector<std::uint32_t> picks;
    for (int i = 0; i < 20000; ++i)
        picks.push_back(random() % count);
    std::printf("%u documents\n", count);
    const ScratchFolder folder("DocumentsBench");
    const std::uint32_t batch = 2000;
    // Takes in a value from each read and is printed at the end, so the compiler cannot drop the
    // reads as unused.
    std::uint64_t checksum = 0;

    Tolvan::KeywordIndexEngineConfig config;
    const std::string ourPath = (folder.Path() / "ours").string();
    std::filesystem::create_directories(ourPath);
    config.SetIndexFilesPath(std::u16string(ourPath.begin(), ourPath.end()));
    const std::atomic<bool> go{false};
    double ourAdd = 0, ourLoad = 0, ourWeights = 0;
    {
        // The store lives in this block alone, so it is destroyed before its folder is measured
        // and before Xapian runs.
        Tolvan::FileIndexedDocuments store(config, false);
        const auto start = Clock::now();
        // One transaction per batch, the last one shorter: 4500 documents give ids 0-1999,
        // 2000-3999 and 4000-4499.
        for (std::uint32_t first = 0; first < count; first += batch) {
            store.BeginTransaction();
            for (std::uint32_t id = first; id < std::min(first + batch, count); ++id) {
                Vorsk::ByteStreamBuf buffer(RecordTail(documents[id]));
                Vorsk::BinaryStream stream(buffer);
                store.AddDocument(id, 1, stream);
            }
            store.PreCommit(go);
            store.Commit(go);
        }
        ourAdd = Seconds(start);
        auto begin = Clock::now();
        for (std::uint32_t id : picks)
            checksum += store.LoadDocument(id)->GetURI().size();
        ourLoad = Seconds(begin);
        begin = Clock::now();
        // Locked once around all passes, so the time is that of the lookups and not of 20 times
        // `count` lock calls.
        store.ReadLockCache();
        for (int pass = 0; pass < 20; ++pass)
            for (std::uint32_t id = 0; id < count; ++id)
                checksum += store.GetDocumentWeight(id).GetDocumentDate();
        store.ReadUnlockCache();
        ourWeights = Seconds(begin);
    }
    std::printf("ours   add %.2f s (%.1f MB), %u loads %.3f s, %u weights %.4f s\n", ourAdd,
                FolderSize(ourPath, "Documents") / 1e6, static_cast<unsigned>(picks.size()), ourLoad, count * 20,
                ourWeights);

#ifdef KYTO_BENCH_XAPIAN
    const std::string xapianPath = (folder.Path() / "xapian").string();
    double xapianAdd = 0, xapianLoad = 0, xapianWeights = 0;
    {
        // Starts from an empty database, where Xapian numbers documents from 1 in the order added.
        // Our id 0 is therefore its document 1, and the reads below ask for `id + 1`.
        Xapian::WritableDatabase database(xapianPath, Xapian::DB_CREATE_OR_OVERWRITE);
        const auto start = Clock::now();
        for (std::uint32_t id = 0; id < count; ++id) {
            Xapian::Document document;
            document.set_data(documents[id].stored);
            document.add_value(0, std::string(reinterpret_cast<const char*>(&documents[id].weight), 15));
            database.add_document(document);
            if ((id + 1) % batch == 0)
                database.commit();
        }
        // Commits the documents after the last full batch; the time is taken after it, so they
        // count as written.
        database.commit();
        xapianAdd = Seconds(start);
    }
    {
        Xapian::Database database(xapianPath);
        auto begin = Clock::now();
        for (std::uint32_t id : picks)
            checksum += database.get_document(id + 1).get_data().size();
        xapianLoad = Seconds(begin);
        begin = Clock::now();
        for (int pass = 0; pass < 20; ++pass)
            for (std::uint32_t id = 0; id < count; ++id) {
                // Xapian returns the value as a byte string, so it is copied back into a weight
                // before the date can be read. The copy is bounded by the string's length, and its
                // cost is part of the measured time.
                const std::string value = database.get_document(id + 1).get_value(0);
                Tolvan::RankingEngineDocWeight weight;
                std::memcpy(&weight, value.data(), std::min<std::size_t>(value.size(), 15));
                checksum += weight.GetDocumentDate();
            }
        xapianWeights = Seconds(begin);
    }
    std::printf("Xapian add %.2f s (%.1f MB)\n", xapianAdd, FolderSize(xapianPath) / 1e6);
    std::printf("ratios (Xapian / ours; above 1: ours faster)\n");
    PrintRatio("add and commit", ourAdd, xapianAdd);
    PrintRatio("random loads", ourLoad, xapianLoad);
    PrintRatio("weights of every id", ourWeights, xapianWeights);
    std::printf("  (our loads decompress and parse the document; Xapian's return the stored bytes)\n");
#else
    std::printf("Xapian not found: no peer\n");
#endif
    std::printf("(checksum %llu)\n", static_cast<unsigned long long>(checksum));
    return 0;
}
