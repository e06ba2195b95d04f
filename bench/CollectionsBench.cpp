// Collection lists beside Xapian.
//
//   one       the documents of one collection (the largest) as a bit set:
//             FileCollections::GetValidDocuments from its cache; Xapian
//             walks the collection term's postlist into a bit set
//   one/disk  the same through a store whose cache keeps nothing: the
//             list read from its block, inflated and its deltas applied
//   several   the same for three collections: an OR of their lists; in
//             Xapian an OR query of the three terms, every match collected
//   all       every collection: all lists ORed; Xapian's OR of all terms
//   commit    a transaction adding 10 new documents to one collection,
//             pre-committed and committed (synced); in Xapian 10 documents
//             with the term, then commit()
//
// Prints the time per operation and the ratio Xapian / ours (above 1: we
// are faster).

#include <KeywordIndexEngine/FileCollections.h>
#include <KeywordIndexEngine/KeywordIndexEngineConfig.h>

#include <Platform/Utf8.h>

#include "DocumentSetsCorpus.h"

#if VORSK_BENCH_XAPIAN
#include <xapian.h>
#endif

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>

namespace {

using namespace DocumentSetsBench;

void Row(const char* name, double ours, double peer)
{
    if (peer > 0)
        std::printf("%-10s %12.1f us %12.1f us   ratio %.2f\n", name, ours * 1e6, peer * 1e6, peer / ours);
    else
        std::printf("%-10s %12.1f us\n", name, ours * 1e6);
}

} // namespace

int main(int argc, char** argv)
{
    const std::uint32_t documents = argc > 1 ? static_cast<std::uint32_t>(std::atoi(argv[1])) : 200000;
    const std::string root = argc > 2 ? argv[2] : IndexBench::DEFAULT_CORPUS;
    const std::vector<IndexBench::CorpusDocument> corpus = IndexBench::LoadCorpus(root);
    std::uint16_t collectionCount = 0;
    const std::vector<std::uint16_t> collections = CorpusCollections(corpus, documents, collectionCount);
    std::vector<std::uint32_t> sizes(collectionCount);
    for (std::uint16_t c : collections)
        ++sizes[c];
    const auto largest = static_cast<std::uint16_t>(std::max_element(sizes.begin(), sizes.end()) - sizes.begin());
    std::printf("%u documents in %u collections; the largest holds %u\n", documents, collectionCount,
                sizes[largest]);
    const std::filesystem::path folder = ScratchFolder("CollectionsBench");

    Tolvan::KeywordIndexEngineInternalConfig config;
    std::filesystem::create_directories(folder / "kie");
    config.SetIndexFilesPath(Platform::WidenUtf8((folder / "kie").string()));
    const std::atomic<bool> noStop{false};
    auto owned = std::make_unique<Tolvan::FileCollections>(config, false);
    Tolvan::FileCollections& store = *owned;
    store.RecoveryDone();
    store.BeginTransaction();
    for (std::uint32_t id = 0; id < documents; ++id)
        store.AddDocument(id, collections[id]);
    store.PreCommit(noStop);
    store.Commit(noStop);

    Tolvan::FileCollections::CollectionIDs one, several, all;
    one.push_back(largest);
    for (std::uint16_t c = 0; c < collectionCount && several.size() < 3; ++c)
        several.push_back(static_cast<std::uint16_t>((largest + c * 7) % collectionCount));
    std::uint64_t checksum = 0;
    const auto ours = [&](const Tolvan::FileCollections::CollectionIDs& ids) {
        return TimePerCall([&] {
            Vorsk::BitVector valid;
            store.GetValidDocuments(ids, valid);
            checksum += valid.size();
        });
    };
    const double oursOne = ours(one), oursSeveral = ours(several), oursAll = ours(all);
    std::uint32_t nextID = documents;
    const double oursCommit = TimePerCall([&] {
        store.BeginTransaction();
        for (int i = 0; i < 10; ++i)
            store.AddDocument(nextID++, largest);
        store.PreCommit(noStop);
        store.Commit(noStop);
    });
    owned.reset();
    // A reader whose cache keeps nothing: every list comes from the files.
    Tolvan::KeywordIndexEngineInternalConfig uncachedConfig(config);
    uncachedConfig.SetCollectionsCacheSize(1);
    double oursDisk = 0;
    {
        Tolvan::FileCollections uncached(uncachedConfig, true);
        uncached.RecoveryDone();
        oursDisk = TimePerCall([&] {
            Vorsk::BitVector valid;
            uncached.GetValidDocuments(one, valid);
            checksum += valid.size();
        });
    }

    double peerOne = 0, peerSeveral = 0, peerAll = 0, peerCommit = 0;
#if VORSK_BENCH_XAPIAN
    {
        Xapian::WritableDatabase database((folder / "xapian").string(), Xapian::DB_CREATE_OR_OVERWRITE);
        for (std::uint32_t id = 0; id < documents; ++id) {
            Xapian::Document document;
            document.add_boolean_term("XC" + std::to_string(collections[id]));
            database.replace_document(id + 1, document);
        }
        database.commit();
        const auto term = [](std::uint16_t c) { return "XC" + std::to_string(c); };
        peerOne = TimePerCall([&] {
            Vorsk::BitVector valid(database.get_lastdocid() + 1, false);
            for (auto at = database.postlist_begin(term(largest)); at != database.postlist_end(term(largest)); ++at)
                valid.set(*at - 1, true);
            checksum += valid.size();
        });
        const auto orQuery = [&](const Tolvan::FileCollections::CollectionIDs& ids) {
            std::vector<std::string> terms;
            if (ids.empty())
                for (std::uint16_t c = 0; c < collectionCount; ++c)
                    terms.push_back(term(c));
            for (std::uint16_t c : ids)
                terms.push_back(term(c));
            const Xapian::Query query(Xapian::Query::OP_OR, terms.begin(), terms.end());
            return TimePerCall([&] {
                checksum += XapianMatches(database, query);
            });
        };
        peerSeveral = orQuery(several);
        peerAll = orQuery(all);
        std::uint32_t peerNext = documents;
        peerCommit = TimePerCall([&] {
            for (int i = 0; i < 10; ++i) {
                Xapian::Document document;
                document.add_boolean_term(term(largest));
                database.replace_document(++peerNext, document);
            }
            database.commit();
        });
    }
#endif
    std::printf("%-10s %15s %15s\n", "", "collections", "xapian");
    Row("one", oursOne, peerOne);
    Row("one/disk", oursDisk, peerOne);
    Row("several", oursSeveral, peerSeveral);
    Row("all", oursAll, peerAll);
    Row("commit", oursCommit, peerCommit);
    std::printf("(checksum %llu)\n", static_cast<unsigned long long>(checksum));
    std::filesystem::remove_all(folder);
    return 0;
}
