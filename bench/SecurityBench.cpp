// Security lists beside Xapian.
//
// Documents of the corpus loader (bench/IndexCorpus.h), used again up to
// the count: every document allows its page's group (one per collection)
// and one to three of 300 identities, and one document in twenty denies
// one of them. A caller of n identities (n = 1, 5, 10, 25, 50; identities drawn at
// random, the same for both) asks for every document it may see:
//   ours    FileSecurity::GetValidDocuments, decoded sets from the cache
//           (warm) and, in a store whose cache keeps nothing, from the
//           files (cold)
//   xapian  an Enquire over (OR of "XA" terms) AND_NOT (OR of "XD"
//           terms), every match collected into a bit set
// Prints the time per caller and the ratio Xapian / ours (above 1: we are
// faster).

#include <KeywordIndexEngine/FileSecurity.h>
#include <KeywordIndexEngine/KeywordIndexEngineConfig.h>

#include <Platform/Utf8.h>

#include "DocumentSetsCorpus.h"

#if VORSK_BENCH_XAPIAN
#include <xapian.h>
#endif

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <random>

namespace {

using namespace DocumentSetsBench;

constexpr int SECURITY_BENCH_IDENTITIES = 300;

std::string IdentityName(int number)
{
    return "group-" + std::to_string(number);
}

VorskSecurity::NetworkID BenchIdentity(int number)
{
    return VorskSecurity::NetworkID(Platform::WidenUtf8(IdentityName(number)), u"mail");
}

} // namespace

int main(int argc, char** argv)
{
    const std::uint32_t documents = argc > 1 ? static_cast<std::uint32_t>(std::atoi(argv[1])) : 200000;
    const std::string root = argc > 2 ? argv[2] : IndexBench::DEFAULT_CORPUS;
    const std::vector<IndexBench::CorpusDocument> corpus = IndexBench::LoadCorpus(root);
    const std::filesystem::path folder = ScratchFolder("SecurityBench");

    // Identities: the corpus loader's group of each collection first, then
    // "group-N" up to SECURITY_BENCH_IDENTITIES. Xapian names identity i
    // by IdentityName(i).
    std::vector<VorskSecurity::NetworkID> identities;
    std::map<VorskSecurity::NetworkID, int> corpusGroups;
    for (const IndexBench::CorpusDocument& document : corpus)
        for (const VorskSecurity::NetworkID& group : document.Access.Allowed)
            if (corpusGroups.emplace(group, static_cast<int>(identities.size())).second)
                identities.push_back(group);
    for (int number = static_cast<int>(identities.size()); number < SECURITY_BENCH_IDENTITIES; ++number)
        identities.push_back(BenchIdentity(number));

    // Rights: the page's own group and one to three others; one document in
    // twenty denies one identity.
    std::mt19937 random(17);
    std::vector<std::pair<std::vector<int>, std::vector<int>>> rights(documents);
    for (std::uint32_t id = 0; id < documents; ++id) {
        for (const VorskSecurity::NetworkID& group : corpus[id % corpus.size()].Access.Allowed)
            rights[id].first.push_back(corpusGroups[group]);
        for (int n = 1 + random() % 3; n > 0; --n)
            rights[id].first.push_back(static_cast<int>(random() % SECURITY_BENCH_IDENTITIES));
        if (random() % 20 == 0)
            rights[id].second.push_back(static_cast<int>(random() % SECURITY_BENCH_IDENTITIES));
    }

    Tolvan::KeywordIndexEngineInternalConfig config;
    std::filesystem::create_directories(folder / "kie");
    config.SetIndexFilesPath(Platform::WidenUtf8((folder / "kie").string()));
    config.SetSecurityInfoCacheSize(65536); // 64 MiB: every identity stays decoded
    const std::atomic<bool> noStop{false};
    {
        Tolvan::FileSecurity store(config, false);
        const std::uint32_t batch = 20000;
        for (std::uint32_t first = 0; first < documents; first += batch) {
            store.BeginTransaction();
            for (std::uint32_t id = first; id < std::min(documents, first + batch); ++id) {
                Tolvan::SecurityAccess access;
                for (int number : rights[id].first)
                    access.Allowed.insert(identities[number]);
                for (int number : rights[id].second)
                    access.Denied.insert(identities[number]);
                store.AddDocument(id, access);
            }
            store.PreCommit(noStop);
            store.Commit(noStop);
        }
    }

    const std::vector<int> sizes{1, 5, 10, 25, 50};
    std::vector<std::vector<int>> callers;
    for (int size : sizes) {
        std::vector<int> caller;
        for (int i = 0; i < size; ++i)
            caller.push_back(static_cast<int>(random() % SECURITY_BENCH_IDENTITIES));
        callers.push_back(caller);
    }
    std::uint64_t checksum = 0;
    std::vector<double> warm, cold, peer(sizes.size(), 0.0);
    {
        Tolvan::FileSecurity store(config, true);
        for (const std::vector<int>& caller : callers) {
            Tolvan::FileSecurity::Identities ids;
            for (int number : caller)
                ids.push_back(identities[number]);
            warm.push_back(TimePerCall([&] {
                Vorsk::BitVector valid;
                store.GetValidDocuments(ids, valid);
                checksum += valid.size();
            }));
        }
    }
    {
        Tolvan::KeywordIndexEngineInternalConfig uncachedConfig(config);
        uncachedConfig.SetSecurityInfoCacheSize(1);
        Tolvan::FileSecurity store(uncachedConfig, true);
        for (const std::vector<int>& caller : callers) {
            Tolvan::FileSecurity::Identities ids;
            for (int number : caller)
                ids.push_back(identities[number]);
            cold.push_back(TimePerCall([&] {
                Vorsk::BitVector valid;
                store.GetValidDocuments(ids, valid);
                checksum += valid.size();
            }));
        }
    }
#if VORSK_BENCH_XAPIAN
    {
        Xapian::WritableDatabase database((folder / "xapian").string(), Xapian::DB_CREATE_OR_OVERWRITE);
        for (std::uint32_t id = 0; id < documents; ++id) {
            Xapian::Document document;
            for (int number : rights[id].first)
                document.add_boolean_term("XA" + IdentityName(number));
            for (int number : rights[id].second)
                document.add_boolean_term("XD" + IdentityName(number));
            database.replace_document(id + 1, document);
        }
        database.commit();
        for (std::size_t i = 0; i < callers.size(); ++i) {
            std::vector<std::string> allow, deny;
            for (int number : callers[i]) {
                allow.push_back("XA" + IdentityName(number));
                deny.push_back("XD" + IdentityName(number));
            }
            const Xapian::Query query(Xapian::Query::OP_AND_NOT,
                                      Xapian::Query(Xapian::Query::OP_OR, allow.begin(), allow.end()),
                                      Xapian::Query(Xapian::Query::OP_OR, deny.begin(), deny.end()));
            peer[i] = TimePerCall([&] {
                checksum += XapianMatches(database, query);
            });
        }
    }
#endif
    std::printf("%u documents, %d identities\n", documents, SECURITY_BENCH_IDENTITIES);
    std::printf("%-10s %14s %14s %14s %10s %10s\n", "caller", "warm", "cold", "xapian", "x/warm", "x/cold");
    for (std::size_t i = 0; i < sizes.size(); ++i)
        std::printf("%-10d %11.1f us %11.1f us %11.1f us %10.2f %10.2f\n", sizes[i], warm[i] * 1e6, cold[i] * 1e6,
                    peer[i] * 1e6, peer[i] / warm[i], peer[i] / cold[i]);
    std::printf("(checksum %llu)\n", static_cast<unsigned long long>(checksum));
    std::filesystem::remove_all(folder);
    return 0;
}
