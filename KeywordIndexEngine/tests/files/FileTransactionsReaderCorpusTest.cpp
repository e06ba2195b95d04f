// The transactions reader on real pages (the tutorial of python3.11-doc,
// made into converted documents as the benchmarks make them): written by
// the writer in transactions with deletions, a document added and deleted
// at once, and rank changes, then applied; every store then agrees with the
// pages: stored documents and weights, postings with their word positions,
// collections, rights, word counts and rotated terms.

#include "TransactionReaderTestSupport.h"

#include "../../bench/IndexCorpus.h"

#include <KeywordIndexEngine/FileDocIdIndexId.h>
#include <KeywordIndexEngine/FileTransactionsWriter.h>
#include <KeywordIndexEngine/SliceTransactionLayout.h>

#include <Tolvan/IndexStatistics.h>

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

namespace {

struct CorpusModelEntry {
    std::size_t Page = 0;
    bool Applied = false;
    bool Live = false;
    float Rank = 0;
};

TEST(TransactionsReaderCorpus, EveryStoreAgreesWithThePages)
{
    const std::string root = std::string(IndexBench::DEFAULT_CORPUS) + "/tutorial";
    if (!std::filesystem::is_directory(root))
        GTEST_SKIP() << "no pages in " << root;
    const std::vector<IndexBench::CorpusDocument> corpus = IndexBench::LoadCorpus(root);
    ASSERT_GT(corpus.size(), 10u);

    Vorsk::Testing::ScratchDirectory folder;
    Tolvan::KeywordIndexEngineInternalConfig config;
    config.SetIndexFilesPath(std::u16string(folder.Path().begin(), folder.Path().end()));
    config.SetDocumentLevelSecurity(true);
    config.SetEnableWildcards(true);
    config.SetEnableWordCorrectorLexicon(true);
    Vorsk::SmartPtr<Tolvan::FileDocIdIndexId> map(new Tolvan::FileDocIdIndexId(config, false));
    map->RecoveryDone();
    Tolvan::KeywordIndexEngineSliceStatistics statistics;
    std::mutex lock;
    ReaderTest::ReaderTestSlice slice(config);
    const std::atomic<bool> stop{false};
    Vorsk::SmartPtr<Tolvan::FileTransactionsReader> reader(
        new Tolvan::FileTransactionsReader(slice, slice.GetStores(), config, stop, nullptr));

    // Transactions of 6 pages; from the second on, two pages of the one
    // before are deleted, one page is added and deleted at once, and two
    // pages get a new rank.
    std::map<std::uint32_t, CorpusModelEntry> model; // in-slice id -> page
    std::map<std::size_t, std::uint32_t> ids;        // page -> in-slice id
    std::uint32_t sequence = 0;
    std::vector<std::size_t> previous;
    for (std::size_t first = 0; first < corpus.size(); first += 6) {
        const std::string name = Tolvan::SliceTransactionFiles::FileName(folder.Path(), sequence++);
        Vorsk::SmartPtr<Tolvan::FileTransactionsWriter> writer(
            new Tolvan::FileTransactionsWriter(config, map, name, statistics, lock, nullptr));
        std::vector<std::size_t> added;
        for (std::size_t page = first; page < std::min(first + 6, corpus.size()); ++page) {
            const std::uint32_t id = writer->AddDocument(IndexBench::MakeIndexDocument(corpus[page]), 1000 + page);
            model[id] = {page, true, true, 0};
            ids[page] = id;
            added.push_back(page);
        }
        std::vector<std::pair<std::uint32_t, std::uint16_t>> deletions;
        if (!previous.empty()) {
            for (std::size_t k : {std::size_t{0}, previous.size() / 2}) {
                deletions.emplace_back(1000 + previous[k], corpus[previous[k]].Collection);
                model[ids[previous[k]]].Live = false;
            }
            const std::size_t again = added.back();
            deletions.emplace_back(1000 + again, corpus[again].Collection);
            model[ids[again]].Applied = model[ids[again]].Live = false;
        }
        writer->DeleteDocuments(deletions);
        Vorsk::FastVector<Tolvan::RankChange> ranks;
        // New ranks for committed pages: every committed document up to
        // the last one changed takes its rank from the list (0 when not
        // in it); documents added now keep the rank they come with.
        if (previous.size() > 2) {
            const std::vector<std::size_t> ranked = {previous[1], previous.back()};
            for (auto& [id, entry] : model)
                if (id <= ids[ranked.back()])
                    entry.Rank = 0;
            for (std::size_t k = 0; k < ranked.size(); ++k) {
                ranks.push_back({static_cast<std::uint32_t>(1000 + ranked[k]), 1.5f + float(k)});
                model[ids[ranked[k]]].Rank = 1.5f + float(k);
            }
        }
        writer->UpdateDocumentsRank(ranks);
        writer->PreCommit();
        writer->Commit();
        reader->ApplyTransaction(name, statistics, lock);
        previous = added;
        previous.pop_back();
    }

    std::map<std::uint16_t, std::set<std::uint32_t>> collections;
    // Occurrences of the live pages: a page counts at most 256 of a word.
    std::map<std::u16string, std::uint32_t> occurrences;
    std::size_t checkedTerms = 0;
    for (const auto& [id, entry] : model) {
        SCOPED_TRACE(testing::Message() << "document " << id);
        const IndexBench::CorpusDocument& page = corpus[entry.Page];
        const auto stored = slice.documents->LoadDocument(id);
        ASSERT_EQ(static_cast<bool>(stored), entry.Live);
        if (!entry.Live)
            continue;
        for (const auto& [term, positions] : page.Terms) {
            std::u16string wide;
            VorskCharset::Conv::Convert(Vorsk::CHARSET_UTF8, Vorsk::CHARSET_UCS2LE, term, wide);
            occurrences[wide] += static_cast<std::uint32_t>(std::min<std::size_t>(positions.size(), 256));
        }
        EXPECT_EQ(stored->GetURI(), IndexBench::Detail::CorpusUtf8(page.URI));
        Tolvan::RankingEngineDocWeight weight = page.Converted.Weight;
        weight.SetLinkRank(entry.Rank);
        const Tolvan::RankingEngineDocWeight cached = slice.documents->GetDocumentWeight(id);
        EXPECT_EQ(std::memcmp(&cached, &weight, Tolvan::RankingEngineDocWeight::STREAMED_SIZE), 0)
            << cached.GetLinkRank() << " " << weight.GetLinkRank();
        collections[page.Collection].insert(id);
        // Postings and positions of every term of the page.
        for (const auto& [term, positions] : page.Terms) {
            const auto loaded = slice.lexicon->LoadTerm(term, true);
            ASSERT_TRUE(loaded) << term;
            Vorsk::SmartPtr<Tolvan::FileIndexedTerms::Occurence> occurence;
            const Tolvan::DocIDWeightStruct* cursor = nullptr;
            ASSERT_TRUE(slice.lexicon->GetOccurencesForDocument(loaded, id, occurence, cursor)) << term;
            std::vector<std::uint32_t> found(occurence->GetWordPosition().begin(), occurence->GetWordPosition().end());
            EXPECT_EQ(found, positions) << term;
            ++checkedTerms;
        }
        Vorsk::BitVector readable;
        slice.security->GetValidDocuments({*page.Access.Allowed.begin()}, readable);
        EXPECT_TRUE(id < readable.size() && readable.at(id));
    }
    EXPECT_GT(checkedTerms, 1000u);
    for (const auto& [collection, expected] : collections) {
        Vorsk::BitVector bits;
        Tolvan::FileCollections::CollectionIDs list;
        list.push_back(collection);
        slice.collections->GetValidDocuments(list, bits);
        std::set<std::uint32_t> found;
        for (std::uint32_t i = 0; i < bits.size(); ++i)
            if (bits.at(i))
                found.insert(i);
        EXPECT_EQ(found, expected) << "collection " << collection;
    }
    std::size_t word = 0;
    for (const auto& [text, count] : occurrences) {
        Tolvan::WordCorrectorLexicon::OccurencesData data;
        ASSERT_TRUE(slice.wordCorrector->GetOccurences(text, data));
        EXPECT_EQ(data.Occurences, count);
        // Every 40th word is found through the rotated lexicon.
        if (++word % 40 == 0) {
            const std::string term = IndexBench::Detail::CorpusUtf8(text);
            Tolvan::RotatedLexicon::TermList found;
            slice.rotated->GetCandidates(term + "*", found);
            EXPECT_NE(std::find(found.begin(), found.end(), term), found.end()) << term;
        }
    }
    EXPECT_EQ(statistics.GetTotalPendingDocumentsToAdd(), 0u);
}

} // namespace
