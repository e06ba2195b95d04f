// Term postings of the index files, beside Xapian's database.
//
//   build    the postings of the whole corpus: per transaction of 2000
//            documents every term's new entries (AddDocumentsForTerm in
//            term-id order), pre-commit and commit; Xapian add_document
//            with add_posting for every position and a commit every 2000
//            documents. Bytes on disk: ours every "Terms" file, Xapian's
//            postlist and position tables.
//   load     10 passes over the 100 most frequent terms and 2000 random ones, without
//            positions (LoadTerm; postlist_begin over every entry) and
//            with them (LoadTerm with positions and every document's
//            positions; positionlist_begin per entry).
//
// The corpus is bench/IndexCorpus.h's. The pages are indexed KYTO_BENCH_REPEAT times (default 4) under new ids.
// Prints times and the ratios Xapian / ours (above 1: ours is faster or
// smaller).
//   build/bin/PostingsBench [folder of HTML pages]

#include "IndexFilesBenchSupport.h"

#include <KeywordIndexEngine/FileIndexedTerms.h>
#include <KeywordIndexEngine/TermPositionFile.h>

#include <VorskCore/VorskLogCallInterface.h>

#include <algorithm>
#include <cstdio>
#include <random>
#include <string>
#include <unordered_map>
#include <vector>

#ifdef KYTO_BENCH_XAPIAN
#include <xapian.h>
#endif

namespace {

// Every load is timed over this many passes.
constexpr int LOAD_PASSES = 10;

// Seconds for one engine, summed over all LOAD_PASSES passes and not divided by them. The ratios
// stay fair because both engines are measured the same way.
struct LoadTimes {
    double frequent = 0;
    double frequentPositions = 0;
    double random = 0;
    double randomPositions = 0;
};

// The ratio is the peer's time over ours: 0.5 s for ours and 1.0 s for Xapian print 2.00.
void PrintRatio(const char* what, double ours, double peer)
{
    std::printf("  %-28s ours %8.3f s  Xapian %8.3f s  ratio %.2f\n", what, ours, peer, peer / ours);
}

} // namespace

int main(int argc, char** argv)
{
    using namespace IndexFilesBench;
    const std::vector<Page> pages = argc > 1 ? LoadPages(argv[1]) : LoadPages();
    const char* repeatText = std::getenv("KYTO_BENCH_REPEAT");
    // Unset means 4. Text that atoi reads as 0 is lifted to 1 by the max below, so the corpus is
    // indexed at least once.
    const std::uint32_t repeat = repeatText != nullptr ? static_cast<std::uint32_t>(std::atoi(repeatText)) : 4;
    const std::vector<const Page*> documents = Documents(pages, std::max<std::uint32_t>(repeat, 1));
    if (documents.empty()) {
        std::fprintf(stderr, "no pages\n");
        return 1;
    }
    // Term ids in order of first appearance.
    std::unordered_map<std::string, std::uint32_t> ids;
    std::vector<std::string> words;
    std::vector<std::uint32_t> frequency;
    for (const Page* page : documents)
        for (const auto& [word, at] : page->Terms) {
            // The candidate id is words.size() before the push, so a new word's id is also its
            // index in words and frequency: the first word gets 0, the next new one 1. For a known
            // word emplace changes nothing and returns the existing entry.
            const auto [it, added] = ids.emplace(word, static_cast<std::uint32_t>(words.size()));
            if (added) {
                words.push_back(word);
                frequency.push_back(0);
            }
            // Counts one per document entry, however many positions the word has there. This is
            // the measure by which the frequent terms are chosen.
            ++frequency[it->second];
        }
    std::vector<std::uint32_t> frequent(words.size());
    for (std::uint32_t i = 0; i < frequent.size(); ++i)
        frequent[i] = i;
    // Only the first 100 places need sorting. The min keeps the middle iterator within the vector
    // when the corpus has fewer than 100 words.
    std::partial_sort(frequent.begin(), frequent.begin() + std::min<std::size_t>(100, frequent.size()), frequent.end(),
                      [&](std::uint32_t a, std::uint32_t b) { return frequency[a] > frequency[b]; });
    frequent.resize(std::min<std::size_t>(100, frequent.size()));
    // The fixed seed makes the draw repeatable: the same corpus gives the same terms on each run.
    // A term may be drawn more than once.
    std::mt19937 random(7);
    std::vector<std::uint32_t> randomTerms;
    for (int i = 0; i < 2000; ++i)
        randomTerms.push_back(random() % static_cast<std::uint32_t>(words.size()));
    std::printf("%zu documents, %zu terms\n", documents.size(), words.size());

    const ScratchFolder folder("PostingsBench");
    const std::uint32_t batch = 2000;

    // ---- ours
    Tolvan::KeywordIndexEngineConfig config;
    const std::string ourPath = (folder.Path() / "ours").string();
    std::filesystem::create_directories(ourPath);
    config.SetIndexFilesPath(std::u16string(ourPath.begin(), ourPath.end()));
    const std::atomic<bool> go{false};
    double ourBuild = 0;
    std::uint64_t ourBytes = 0;
    LoadTimes ours;
    std::uint64_t checksum = 0;
    {
        // The store lives only in this block, so it is destroyed before Xapian's turn. Opening it
        // is not part of the build time, as the clock starts afterwards.
        Tolvan::FileIndexedTerms store(config, false, false);
        auto start = Clock::now();
        // Documents are numbered by their index in the vector. With 4500 of them the batches are 0
        // to 1999, 2000 to 3999 and 4000 to 4499.
        for (std::uint32_t first = 0; first < documents.size(); first += batch) {
            const std::uint32_t last = std::min<std::uint32_t>(first + batch, static_cast<std::uint32_t>(documents.size()));
            // Per term, its operations in document order, with their codes.
            std::map<std::uint32_t, std::vector<std::pair<std::uint32_t, std::string>>> terms;
            // The map yields the terms in id order for the calls below, and walking the documents
            // upwards leaves each term's list in ascending document order.
            for (std::uint32_t d = first; d < last; ++d)
                for (const auto& [word, at] : documents[d]->Terms) {
                    Tolvan::TermPositionFile::Positions positions;
                    for (std::uint32_t p : at)
                        positions.push_back(p);
                    std::string code;
                    Tolvan::TermPositionFile::EncodePositions(positions, code);
                    // The length is handed over as 16 bits, so a longer code is dropped and its
                    // entry goes in with length 0.
                    if (code.size() > 65535)
                        code.clear();
                    // Packs the document id into the low 25 bits and the number of positions,
                    // capped at 31, into the five bits above. Document 5 with 3 positions gives 5
                    // + 3 * 33554432 = 100663301; 40 positions are recorded as 31. The id must
                    // stay below 2^25, or it would run into the count.
                    terms[ids.at(word)].emplace_back(d | (std::min<std::uint32_t>(at.size(), 31) << 25), code);
                }
            store.BeginTransaction();
            // The total is the running count including this batch, not the size of the batch.
            store.SetTotalNumberOfDocuments(last);
            Tolvan::FileIndexedTerms::Operations operations;
            for (const auto& [term, list] : terms) {
                // Clearing keeps the capacity for the next term. The operations hold raw pointers
                // into the code strings owned by terms, which is why the loop binds them by
                // reference and why terms must not change until the calls are done.
                operations.clear();
                for (const auto& [word, code] : list)
                    operations.push_back(Tolvan::TransactionTermOperation{
                        word, 1, static_cast<std::uint16_t>(code.size()),
                        reinterpret_cast<const std::uint8_t*>(code.data())});
                store.AddDocumentsForTerm(term, operations);
            }
            store.PreCommit();
            store.Commit(go, nullptr);
        }
        // Includes grouping the entries and encoding the positions, not just the store's own
        // calls.
        ourBuild = Seconds(start);
        ourBytes = FolderSize(ourPath, "Terms");

        // Loads every listed term in each pass and returns the total seconds. What is read goes
        // into checksum, so the work has a result that is used.
        const auto load = [&](const std::vector<std::uint32_t>& termIDs, bool positions) {
            const auto begin = Clock::now();
            for (int pass = 0; pass < LOAD_PASSES; ++pass)
            for (std::uint32_t term : termIDs) {
                const auto loaded = store.LoadTerm(term, positions);
                checksum += loaded->GetNumberOfDocuments();
                if (!positions)
                    continue;
                Vorsk::SmartPtrToConst<Tolvan::Term> shared(loaded);
                Vorsk::SmartPtr<Tolvan::FileIndexedTerms::Occurence> occurence;
                // Cursor and occurence are declared outside the entry loop so that they carry over
                // from one document to the next. The cursor starts at null for each term.
                const Tolvan::DocIDWeightStruct* cursor = nullptr;
                for (const auto& entry : loaded->GetDocumentWeights()) {
                    store.GetOccurencesForDocument(shared, entry.DocID, occurence, cursor);
                    checksum += occurence->GetWordPosition().size();
                }
            }
            return Seconds(begin);
        };
        // The loads use the store that has just done the build, without reopening it. Xapian's
        // four loads run in the same order.
        ours.frequent = load(frequent, false);
        ours.frequentPositions = load(frequent, true);
        ours.random = load(randomTerms, false);
        ours.randomPositions = load(randomTerms, true);
    }
    std::printf("ours   build %.2f s, %.1f MB on disk\n", ourBuild, ourBytes / 1e6);

#ifdef KYTO_BENCH_XAPIAN
    const std::string xapianPath = (folder.Path() / "xapian").string();
    double xapianBuild = 0;
    {
        // The writable database is closed at the end of this block, before the same path is opened
        // for reading.
        Xapian::WritableDatabase database(xapianPath, Xapian::DB_CREATE_OR_OVERWRITE);
        const auto start = Clock::now();
        for (std::uint32_t d = 0; d < documents.size(); ++d) {
            Xapian::Document document;
            for (const auto& [word, at] : documents[d]->Terms)
                for (std::uint32_t p : at)
                    document.add_posting(word, p + 1);
            database.add_document(document);
            // Commits after document index 1999, 3999 and so on, which gives the same batches as
            // our transactions. The commit after the loop takes the remainder.
            if ((d + 1) % batch == 0)
                database.commit();
        }
        database.commit();
        xapianBuild = Seconds(start);
    }
    const std::uint64_t xapianBytes = FileSize(std::filesystem::path(xapianPath) / "postlist.glass") +
                                      FileSize(std::filesystem::path(xapianPath) / "position.glass");
    std::printf("Xapian build %.2f s, %.1f MB (postlist and position tables)\n", xapianBuild, xapianBytes / 1e6);
    Xapian::Database database(xapianPath);
    // The counterpart of the load above, walking each posting list to its end. It adds
    // within-document frequencies where ours adds document counts, so the two engines' shares of
    // the checksum are not meant to match.
    const auto load = [&](const std::vector<std::uint32_t>& termIDs, bool positions) {
        const auto begin = Clock::now();
        for (int pass = 0; pass < LOAD_PASSES; ++pass)
        for (std::uint32_t term : termIDs) {
            const std::string& word = words[term];
            for (auto it = database.postlist_begin(word); it != database.postlist_end(word); ++it) {
                checksum += it.get_wdf();
                if (positions)
                    for (auto p = it.positionlist_begin(); p != it.positionlist_end(); ++p)
                        checksum += 1;
            }
        }
        return Seconds(begin);
    };
    LoadTimes xapian;
    xapian.frequent = load(frequent, false);
    xapian.frequentPositions = load(frequent, true);
    xapian.random = load(randomTerms, false);
    xapian.randomPositions = load(randomTerms, true);
    std::printf("ratios (Xapian / ours; above 1: ours faster or smaller)\n");
    PrintRatio("build", ourBuild, xapianBuild);
    // Printed directly because PrintRatio formats seconds. The ratio has the same direction,
    // Xapian's size over ours.
    std::printf("  %-28s ours %8.1f MB Xapian %8.1f MB ratio %.2f\n", "bytes on disk", ourBytes / 1e6,
                xapianBytes / 1e6, static_cast<double>(xapianBytes) / ourBytes);
    PrintRatio("100 frequent terms", ours.frequent, xapian.frequent);
    PrintRatio("100 frequent, positions", ours.frequentPositions, xapian.frequentPositions);
    PrintRatio("2000 random terms", ours.random, xapian.random);
    PrintRatio("2000 random, positions", ours.randomPositions, xapian.randomPositions);
#else
    std::printf("Xapian not found: no peer\n");
#endif
    // Printing the sum keeps the loads observable, so the compiler cannot drop them. Its value
    // depends on whether Xapian was built in.
    std::printf("(checksum %llu)\n", static_cast<unsigned long long>(checksum));
    return 0;
}
