// The URI store on real paths: the files that the installed Debian
// packages list (/var/lib/dpkg/info/*.list), one source per package,
// non-ASCII names included. Every folder's listing, whole and in pages of
// 100, equals what the lists hold directly below it; after every third
// package is deleted and the store compacted, ids are dense and every
// remaining record, its extended information and the listings read back.
//
// By default the first 80 packages' lists are read; KYTO_SOAK=1 reads them
// all, or as many as KYTO_URI_REAL_PACKAGES says (0: all of them).

#include <KeywordIndexEngine/KIECFileURIDocument.h>
#include <KeywordIndexEngine/KeywordIndexEngineContainerConfig.h>

#include "VorskKilledChild.h"
#include "VorskSoak.h"
#include "VorskTestSupport.h"

#include <Platform/Utf8.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>

namespace {

using Tolvan::KIECFileURIDocument;

struct URIRealFolder {
    // Each package is a source of its own, so a folder that several packages list appears once for
    // each of them, with only that package's files.
    Tolvan::SourceKey key;
    std::string address; // with its trailing "/"
    // Full addresses in the byte order of their UTF-8 form. The listings are compared with their
    // order, so a store that returned them in another order would fail.
    std::vector<std::u16string> files;
};

struct URIRealData {
    // Address -> source, for the files (the documents).
    std::vector<std::pair<std::string, Tolvan::SourceKey>> files;
    std::vector<URIRealFolder> folders;
};

// Turns the package lists into what the store should hold. A count of 0 reads every list; a
// missing directory gives empty data, on which the test skips itself.
URIRealData ReadURIRealData(std::uint64_t packages)
{
    URIRealData data;
    std::vector<std::filesystem::path> lists;
    if (std::filesystem::is_directory("/var/lib/dpkg/info")) {
        for (const auto& item : std::filesystem::directory_iterator("/var/lib/dpkg/info")) {
            if (item.path().extension() == ".list")
                lists.push_back(item.path());
        }
    }
    // Directory iteration has no fixed order, so the lists are sorted before the cut. The same
    // packages then get the same source ids on each run.
    std::sort(lists.begin(), lists.end());
    if (packages != 0 && lists.size() > packages)
        lists.resize(packages);
    std::uint16_t source = 0;
    for (const auto& list : lists) {
        std::ifstream in(list);
        // The set drops repeated lines and keeps the paths in byte order, which the look at the
        // following path below relies on.
        std::set<std::string> paths;
        for (std::string line; std::getline(in, line);) {
            if (!line.empty() && line != "/.")
                paths.insert("file://" + line);
        }
        const Tolvan::SourceKey key(1, 1, source++);
        std::map<std::string, std::vector<std::u16string>> below;
        for (const std::string& path : paths) {
            // A path counts as a folder when the path that follows it in the set begins with it
            // plus "/". With "/usr/bin" followed by "/usr/bin/ls", the first is a folder and no
            // document is made for it.
            const auto next = paths.upper_bound(path);
            if (next != paths.end() && next->compare(0, path.size() + 1, path + "/") == 0) {
                // The bare lookup creates an empty entry, so a folder without direct files is
                // still checked, against an empty listing.
                below[path + "/"];
                continue;
            }
            data.files.emplace_back(path, key);
            const std::string folder = path.substr(0, path.rfind('/') + 1);
            below[folder].push_back(Platform::WidenUtf8(path));
        }
        for (auto& [folder, files] : below)
            data.folders.push_back({key, folder, std::move(files)});
    }
    return data;
}

// Deriving the ETag from the address lets the last loop prove that each record still leads to its
// own extended information after the blocks have moved.
std::string URIRealETag(const std::string& address)
{
    return "etag " + address;
}

// Every folder's direct files, whole and in pages of 100.
void CheckURIRealListings(const KIECFileURIDocument& store, const std::vector<URIRealFolder>& folders,
                          const std::set<std::uint16_t>& dropped)
{
    const std::atomic<bool> stop{false};
    for (const URIRealFolder& folder : folders) {
        // A dropped source keeps its folders in the list but must answer each of them with
        // nothing.
        std::vector<std::u16string> expected;
        if (dropped.count(folder.key.GetSourceID()) == 0)
            expected = folder.files;
        const std::u16string address = Platform::WidenUtf8(folder.address);
        std::vector<std::u16string> whole;
        std::u16string continuation;
        store.GetChildFilesFromURI(address, folder.key, true, stop, 0, u"", continuation, whole);
        ASSERT_EQ(whole, expected) << folder.address;
        std::vector<std::u16string> paged;
        std::u16string start = address;
        std::u16string parent;
        // The first call starts at the folder with no parent; later calls start at the
        // continuation and name the folder as parent. Pages are appended to one vector: 250 files
        // arrive as 100, 100 and 50, and the empty continuation ends the loop.
        do {
            store.GetChildFilesFromURI(start, folder.key, true, stop, 100, parent, continuation, paged);
            start = continuation;
            parent = address;
        } while (!continuation.empty());
        ASSERT_EQ(paged, expected) << folder.address;
    }
}

TEST(URIStoreRealPaths, ListingsLookupsAndCompaction)
{
    const URIRealData data =
        ReadURIRealData(Vorsk::Testing::SoakNumber("KYTO_URI_REAL_PACKAGES", 80, 0));
    if (data.files.empty())
        GTEST_SKIP() << "no package lists in /var/lib/dpkg/info";
    const bool nonAscii = std::any_of(data.files.begin(), data.files.end(), [](const auto& file) {
        // A byte with its top bit set occurs in UTF-8 only within a non-ASCII character. The
        // result is only recorded, so a system without such names still passes.
        return std::any_of(file.first.begin(), file.first.end(), [](char c) { return (c & 0x80) != 0; });
    });
    RecordProperty("non_ascii_paths", nonAscii ? "yes" : "no");

    const Vorsk::Testing::ScratchDirectory folder;
    std::filesystem::create_directory(folder.File("store"));
    std::filesystem::create_directory(folder.File("shrink"));
    Tolvan::KeywordIndexEngineContainerConfig config;
    config.SetConfigPath(Platform::WidenUtf8(folder.Path()));
    config.SetIndexFilesPath(Platform::WidenUtf8(folder.File("store")));
    config.SetURICacheSize(16384);
    std::set<std::uint16_t> dropped;
    {
        // The inner block ends this store's life before the copy is opened with the same, changed
        // configuration.
        KIECFileURIDocument store(config, false);
        store.RecoveryDone();
        store.BeginTransaction();
        // One document is refilled for every file, so AddURI has to take what it needs before the
        // next round overwrites it.
        Tolvan::DocumentPtr document(new Tolvan::Document(true));
        std::size_t added = 0;
        for (const auto& [address, key] : data.files) {
            const std::u16string uri = Platform::WidenUtf8(address);
            document->URI(uri);
            document->ETag(URIRealETag(address));
            std::uint32_t id;
            store.AddURI(uri, key, Tolvan::DocumentConstPtr(document), id, true);
            ASSERT_EQ(id, added);
            // Commits in between spread the additions over several transactions: 12000 files
            // commit after 5000 and 10000, and the last 2000 with the commit after the loop.
            if (++added % 5000 == 0) {
                store.PreCommit();
                store.Commit();
                store.BeginTransaction();
            }
        }
        store.PreCommit();
        store.Commit();
        store.BeginTransaction();
        CheckURIRealListings(store, data.folders, dropped);

        Tolvan::KIECFileURIDocument::DeletedList deleted;
        for (const auto& [address, key] : data.files) {
            // insert reports true only for the first file of a source, so each source with a
            // number divisible by three is deleted once, not once per file.
            if (key.GetSourceID() % 3 == 0 && dropped.insert(key.GetSourceID()).second)
                store.DeleteDocuments(key, deleted);
        }
        store.PreCommit();
        store.Commit();
        KIECFileURIDocument::IdPairs pairs;
        const std::atomic<bool> cancel{false};
        store.Shrink(folder.File("shrink"), pairs, cancel, {}, 0.2);
        // The pairs list only records whose id changed. Survivors that keep their id are in
        // neither count, so the sum may stay below the number of files but not pass it.
        EXPECT_EQ(pairs.size() + deleted.size() <= data.files.size(), true);
    }

    config.SetIndexFilesPath(Platform::WidenUtf8(folder.File("shrink")));
    KIECFileURIDocument store(config, false);
    store.RecoveryDone();
    std::vector<bool> seen;
    std::size_t kept = 0;
    for (const auto& [address, key] : data.files) {
        std::uint32_t id;
        // A dropped address must be absent and any other present. The loop goes on before it uses
        // the id of an absent one as an index.
        const bool indexed = store.DocumentIsIndexed(Platform::WidenUtf8(address), key, id).first;
        ASSERT_EQ(indexed, dropped.count(key.GetSourceID()) == 0) << address;
        if (!indexed)
            continue;
        ++kept;
        // The vector grows to the highest id met. No id may come twice, so a size equal to the
        // number kept proves that the ids are exactly 0 to kept - 1; ids 0, 1 and 3 would give
        // size 4 for 3 records.
        if (seen.size() <= id)
            seen.resize(id + 1);
        ASSERT_FALSE(seen[id]) << "id " << id << " twice";
        seen[id] = true;
        Tolvan::DocumentInformation information;
        ASSERT_TRUE(store.GetDocumentInformation(Platform::WidenUtf8(address), key, false, information));
        ASSERT_EQ(information.GetETag(), URIRealETag(address));
    }
    EXPECT_EQ(seen.size(), kept); // dense from 0
    EXPECT_EQ(store.GetNumberOfDocumentsInIndex(), kept);
    CheckURIRealListings(store, data.folders, dropped);
}

} // namespace
