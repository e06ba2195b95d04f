// The container's URI store beside LMDB and Xapian, on the paths that the
// installed Debian packages list (/var/lib/dpkg/info/*.list), one source
// per package, every path a document with an entity tag, a caption and
// one allowed identity:
//
//   add + commit every 5000   AddURI (each record's extended information
//                             compressed and logged) and a durable commit
//                             (PreCommit, Commit) every 5000 additions;
//                             LMDB: a put of the record (value and the same
//                             block, compressed once ahead, so that the
//                             peers' times hold no compression) and a write
//                             transaction per 5000; Xapian: replace_document with the
//                             address as a unique term, commit per 5000
//   is indexed                DocumentIsIndexed of every address; LMDB
//                             mdb_get; Xapian term_exists
//   folder listings           GetChildFilesFromURI of every folder of every
//                             package (no paging); LMDB a cursor from the
//                             folder's key; Xapian allterms with the folder
//                             as prefix, both keeping the direct children
//   compaction                after every third package is deleted and
//                             committed: Shrink into a new folder; LMDB
//                             mdb_env_copy2 with MDB_CP_COMPACT; Xapian
//                             Database::compact; time and bytes after
//
// Usage: URIStoreBench [limit of paths] [--store-only]. Prints microseconds per operation
// and the ratio store / peer (below 1: the store is faster). Files go to a
// fresh folder under TMPDIR (or /tmp). The store's record-tree cache is
// 64 MiB, as a server of this size would be configured.

#include <KeywordIndexEngine/KIECFileURIDocument.h>
#include <KeywordIndexEngine/KeywordIndexEngineContainerConfig.h>

#include <Platform/Utf8.h>

#if KYTO_BENCH_LMDB
#include <lmdb.h>
#endif
#if KYTO_BENCH_XAPIAN
#include <xapian.h>
#endif

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <unistd.h>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

// The store and both peers commit after the same number of additions, so each addition carries an
// equal share of a commit. With 12000 documents that is after 5000, after 10000, and once more for
// the last 2000.
constexpr std::size_t COMMIT_EVERY = 5000;

// One document of a package. The same address is held in UTF-16 for the store and in UTF-8 for the
// peers, converted while reading, so that no conversion falls into the timed additions and
// lookups.
struct Entry {
    Tolvan::SourceKey key;
    std::u16string uri;
    std::string address; // UTF-8
};

struct Folder {
    Tolvan::SourceKey key;
    std::string address; // with a trailing "/"
    std::size_t children = 0;
};

struct Workload {
    std::vector<Entry> entries;
    std::vector<Folder> folders;
};

// Paths of the packages' lists: a path another path of the package lies
// below is a folder, the others are files (documents).
Workload ReadPackages(std::size_t limit)
{
    Workload workload;
    std::vector<std::filesystem::path> lists;
    for (const auto& item : std::filesystem::directory_iterator("/var/lib/dpkg/info")) {
        if (item.path().extension() == ".list")
            lists.push_back(item.path());
    }
    // A directory iterator gives no fixed order. Source numbers are handed out by position in this
    // list, so sorting gives a package the same number, and the same fate in the deletion step, in
    // each run over the same lists.
    std::sort(lists.begin(), lists.end());
    std::uint16_t source = 0;
    for (const auto& list : lists) {
        std::ifstream in(list);
        // The set orders the paths by bytes and drops duplicates, so an address occurs once per
        // source and the entries of a source are added in sorted order.
        std::set<std::string> paths;
        for (std::string line; std::getline(in, line);) {
            if (!line.empty() && line != "/.")
                paths.insert(line);
        }
        const Tolvan::SourceKey key(1, 1, source++);
        for (const std::string& path : paths) {
            const auto next = paths.upper_bound(path);
            if (next != paths.end() && next->compare(0, path.size() + 1, path + "/") == 0) {
                workload.folders.push_back({key, "file://" + path + "/"});
                continue;
            }
            const std::string address = "file://" + path;
            workload.entries.push_back({key, Platform::WidenUtf8(address), address});
            // The limit counts documents, not folders, and is tested after the insertion: a limit
            // of 10 returns with the tenth document, and a limit of 0 still yields one. Folders
            // are then those met so far.
            if (workload.entries.size() >= limit)
                return workload;
        }
    }
    return workload;
}

// Clocks the whole run once and divides, so that reading the clock does not weigh on each
// operation: 2 s for 500000 operations give 4 microseconds. Passing 1 returns the time of the
// whole run. The lower bound of 1 avoids a division by zero when the workload has no folders.
double Time(std::size_t operations, const std::function<void()>& run)
{
    const auto start = std::chrono::steady_clock::now();
    run();
    const std::chrono::duration<double, std::micro> elapsed = std::chrono::steady_clock::now() - start;
    return elapsed.count() / static_cast<double>(std::max<std::size_t>(operations, 1));
}

// Adds up file lengths, not allocated blocks, over all subfolders. The compacted sizes of the
// store and the peers are all taken this way, which keeps their ratio comparable.
std::uint64_t FolderBytes(const std::string& folder)
{
    std::uint64_t total = 0;
    for (const auto& item : std::filesystem::recursive_directory_iterator(folder)) {
        if (item.is_regular_file())
            total += item.file_size();
    }
    return total;
}

bool IsDirectChild(const std::string& folder, const std::string& address)
{
    return address.size() > folder.size() && address.find('/', folder.size()) == std::string::npos;
}

// The first three times are microseconds per operation, that of the compaction is milliseconds in
// total.
struct Result {
    double adds = 0;
    double lookups = 0;
    double listings = 0;
    double compactMs = 0;
    std::uint64_t bytes = 0;        // after the additions
    std::uint64_t compactBytes = 0; // after compaction
    // Sums the successful lookups and the children listed, so the timed reads have a result that
    // is used.
    std::size_t found = 0;
};

// The extended information's block, as the store would log it.
Tolvan::DocumentPtr BenchDocument()
{
    // One document serves all additions, with just its URI changed in between. The peers take
    // their block from a document built here too, so all three store the same tag, caption and
    // access.
    Tolvan::DocumentPtr document(new Tolvan::Document(true));
    document->ETag("\"5f2a-1c\"");
    document->URICaption(u"Installed file");
    Tolvan::SecurityAccess access;
    access.Allowed.insert(VorskSecurity::NetworkID(u"everyone", u"debian"));
    document->DocumentSecurity(access);
    document->CRC(1234);
    document->ModifiedDate(Vorsk::DateTime(1700000000));
    return document;
}

// The steps build on each other: the lookups and listings need the committed additions, and the
// compaction needs the committed deletions to have something to drop.
Result TimeStore(const Workload& workload, const std::string& folder)
{
    Result result;
    std::filesystem::create_directories(folder + "/store");
    Tolvan::KeywordIndexEngineContainerConfig config;
    config.SetConfigPath(Platform::WidenUtf8(folder));
    config.SetIndexFilesPath(Platform::WidenUtf8(folder + "/store"));
    config.SetURICacheSize(65536);
    config.SetURIInfoCacheSize(10240);
    Tolvan::KIECFileURIDocument store(config, false);
    store.RecoveryDone();
    // The first transaction is opened before the clock starts. Each later one is opened right
    // after a commit, inside the timed part, so that AddURI runs within a transaction throughout.
    store.BeginTransaction();
    Tolvan::DocumentPtr document = BenchDocument();
    result.adds = Time(workload.entries.size(), [&] {
        std::size_t added = 0;
        for (const Entry& entry : workload.entries) {
            document->URI(entry.uri);
            std::uint32_t id;
            store.AddURI(entry.uri, entry.key, Tolvan::DocumentConstPtr(document), id, true);
            if (++added % COMMIT_EVERY == 0) {
                store.PreCommit();
                store.Commit();
                store.BeginTransaction();
            }
        }
        // Commits the remainder after the last full batch. The transaction begun after it stays
        // open through the reads and takes up the deletions further down.
        store.PreCommit();
        store.Commit();
        store.BeginTransaction();
    });
    result.bytes = store.GetDiskSpaceUsed();
    result.lookups = Time(workload.entries.size(), [&] {
        for (const Entry& entry : workload.entries) {
            std::uint32_t id;
            // The first member of the answer counts as 1 when the address is indexed. The lookups
            // follow the order of the additions, not a random one.
            result.found += store.DocumentIsIndexed(entry.uri, entry.key, id).first;
        }
    });
    // Never set, so that no listing is cut short.
    const std::atomic<bool> stop{false};
    result.listings = Time(workload.folders.size(), [&] {
        std::vector<std::u16string> files;
        std::u16string continuation;
        for (const Folder& f : workload.folders) {
            files.clear();
            store.GetChildFilesFromURI(Platform::WidenUtf8(f.address), f.key, true, stop, 0, u"", continuation,
                                       files);
            result.found += files.size();
        }
    });
    // Every third package goes, then compaction.
    Tolvan::KIECFileURIDocument::DeletedList deleted;
    // Collects the source numbers that really occur, since a package without documents has none in
    // the entries.
    std::set<std::uint16_t> sources;
    for (const Entry& entry : workload.entries)
        sources.insert(entry.key.GetSourceID());
    // Numbers divisible by 3 go: of the sources 0 to 9 these are 0, 3, 6 and 9. The peers apply
    // the same test, so the same documents are left everywhere. The deletion itself is not timed.
    for (std::uint16_t source : sources) {
        if (source % 3 == 0)
            store.DeleteDocuments(Tolvan::SourceKey(1, 1, source), deleted);
    }
    store.PreCommit();
    store.Commit();
    std::filesystem::create_directories(folder + "/shrink");
    Tolvan::KIECFileURIDocument::IdPairs pairs;
    const std::atomic<bool> cancel{false};
    // A single operation, so Time returns the microseconds of the whole call; 2500000 become 2500
    // ms.
    result.compactMs = Time(1, [&] { store.Shrink(folder + "/shrink", pairs, cancel, {}, 0.2); }) / 1000.0;
    result.compactBytes = FolderBytes(folder + "/shrink");
    // Setting the variable to any value, even an empty one, lists the size of each file before and
    // after compaction.
    if (std::getenv("KYTO_BENCH_VERBOSE") != nullptr) {
        for (const auto& item : std::filesystem::directory_iterator(folder + "/store"))
            std::printf("  live %s %ju\n", item.path().filename().c_str(), std::uintmax_t(item.file_size()));
        for (const auto& item : std::filesystem::directory_iterator(folder + "/shrink"))
            std::printf("  compacted %s %ju\n", item.path().filename().c_str(), std::uintmax_t(item.file_size()));
    }
    return result;
}

#if KYTO_BENCH_LMDB
// The source number goes first with its high byte in front, because LMDB orders keys by bytes:
// source 258 becomes 0x01 0x02. A source's records thus lie together, sorted by address, which the
// folder listing relies on. The other parts of the key are left out, being 1 for the whole
// workload.
std::string LmdbKey(const Tolvan::SourceKey& key, const std::string& address)
{
    const std::uint16_t source = key.GetSourceID();
    std::string bytes{char(source >> 8), char(source & 0xFF)};
    return bytes + address;
}

Result TimeLmdb(const Workload& workload, const std::string& folder)
{
    Result result;
    std::filesystem::create_directories(folder + "/lmdb");
    std::filesystem::create_directories(folder + "/lmdb-compact");
    MDB_env* env = nullptr;
    mdb_env_create(&env);
    // The map size, 8 GiB here, is the most the data can grow to. It reserves address space and
    // does not count in the measured file size.
    mdb_env_set_mapsize(env, std::size_t(8) << 30);
    // Without flags, LMDB syncs to disk at each commit, which makes its commits durable like those
    // it is compared with.
    mdb_env_open(env, (folder + "/lmdb").c_str(), 0, 0644);
    MDB_dbi dbi = 0;
    Tolvan::DocumentPtr document = BenchDocument();
    Tolvan::URIStoreRecords::CachedExtendedInfo info;
    info.ETag = document->ETag();
    info.URICaption = document->URICaption();
    info.Access = document->DocumentSecurity();
    // The peers store the block compressed once: the store's time includes
    // compressing each record's block, theirs does not.
    const std::string block = info.Save();
    result.adds = Time(workload.entries.size(), [&] {
        MDB_txn* txn = nullptr;
        std::size_t added = 0;
        for (const Entry& entry : workload.entries) {
            // A transaction is begun only when there is an entry to put. With exactly 10000
            // entries the pointer is null after the second commit and no empty transaction
            // follows.
            if (txn == nullptr) {
                mdb_txn_begin(env, nullptr, 0, &txn);
                mdb_dbi_open(txn, nullptr, 0, &dbi);
            }
            // The lookups and listings never read the value, so its zero bytes matter only by
            // their length.
            std::string value(31, '\0');
            value += block;
            const std::string key = LmdbKey(entry.key, entry.address);
            // The structure merely points into the string, which has to outlive the call. LMDB
            // wants a non-const pointer but does not write through it here.
            MDB_val k{key.size(), const_cast<char*>(key.data())};
            MDB_val v{value.size(), value.data()};
            mdb_put(txn, dbi, &k, &v, 0);
            if (++added % COMMIT_EVERY == 0) {
                mdb_txn_commit(txn);
                txn = nullptr;
            }
        }
        if (txn != nullptr)
            mdb_txn_commit(txn);
    });
    result.bytes = FolderBytes(folder + "/lmdb");
    MDB_txn* read = nullptr;
    // One read transaction, begun after the last commit and outside the clock, serves both the
    // lookups and the listings.
    mdb_txn_begin(env, nullptr, MDB_RDONLY, &read);
    result.lookups = Time(workload.entries.size(), [&] {
        for (const Entry& entry : workload.entries) {
            const std::string key = LmdbKey(entry.key, entry.address);
            MDB_val k{key.size(), const_cast<char*>(key.data())};
            MDB_val v;
            result.found += mdb_get(read, dbi, &k, &v) == 0;
        }
    });
    result.listings = Time(workload.folders.size(), [&] {
        MDB_cursor* cursor = nullptr;
        mdb_cursor_open(read, dbi, &cursor);
        std::vector<std::u16string> files;
        for (const Folder& f : workload.folders) {
            files.clear();
            const std::string prefix = LmdbKey(f.key, f.address);
            MDB_val k{prefix.size(), const_cast<char*>(prefix.data())};
            MDB_val v;
            // Positions the cursor at the first key not below the prefix. LMDB then points k at
            // the key found, which is why the prefix is kept in a string of its own.
            for (int rc = mdb_cursor_get(cursor, &k, &v, MDB_SET_RANGE); rc == 0;
                 rc = mdb_cursor_get(cursor, &k, &v, MDB_NEXT)) {
                const std::string key(static_cast<const char*>(k.mv_data), k.mv_size);
                // Keys are sorted, so the first one without the prefix ends the folder. At the end
                // of the database the return code ends the loop instead.
                if (key.compare(0, prefix.size(), prefix) != 0)
                    break;
                // Deeper descendants are stepped over one by one, so a listing costs as much as
                // the whole subtree holds, not just the children kept.
                if (IsDirectChild(prefix, key))
                    files.push_back(Platform::WidenUtf8(key.substr(2)));
            }
            result.found += files.size();
        }
        mdb_cursor_close(cursor);
    });
    // Nothing is undone, as the transaction only read. It has to end before the next begins, since
    // LMDB by default allows a thread one transaction at a time.
    mdb_txn_abort(read);
    MDB_txn* txn = nullptr;
    mdb_txn_begin(env, nullptr, 0, &txn);
    for (const Entry& entry : workload.entries) {
        if (entry.key.GetSourceID() % 3 != 0)
            continue;
        const std::string key = LmdbKey(entry.key, entry.address);
        MDB_val k{key.size(), const_cast<char*>(key.data())};
        mdb_del(txn, dbi, &k, nullptr);
    }
    mdb_txn_commit(txn);
    result.compactMs =
        Time(1, [&] { mdb_env_copy2(env, (folder + "/lmdb-compact").c_str(), MDB_CP_COMPACT); }) / 1000.0;
    result.compactBytes = FolderBytes(folder + "/lmdb-compact");
    mdb_env_close(env);
    return result;
}
#endif

#if KYTO_BENCH_XAPIAN
Result TimeXapian(const Workload& workload, const std::string& folder)
{
    Result result;
    // The colon closes the number, so that the prefix of source 1, "Q1:", does not match the terms
    // of source 12, "Q12:".
    const auto term = [](const Tolvan::SourceKey& key, const std::string& address) {
        return "Q" + std::to_string(key.GetSourceID()) + ":" + address;
    };
    Tolvan::DocumentPtr document = BenchDocument();
    Tolvan::URIStoreRecords::CachedExtendedInfo info;
    info.ETag = document->ETag();
    info.URICaption = document->URICaption();
    info.Access = document->DocumentSecurity();
    const std::string block = info.Save();
    {
        // The block limits the life of the writable database: it is closed before the size is
        // taken and the reader is opened.
        Xapian::WritableDatabase db(folder + "/xapian", Xapian::DB_CREATE_OR_OVERWRITE);
        result.adds = Time(workload.entries.size(), [&] {
            std::size_t added = 0;
            for (const Entry& entry : workload.entries) {
                Xapian::Document doc;
                const std::string unique = term(entry.key, entry.address);
                doc.add_boolean_term(unique);
                doc.set_data(std::string(31, '\0') + block);
                // Adds the document when no other has the term and replaces that one otherwise, so
                // each addition includes a search for the term.
                db.replace_document(unique, doc);
                if (++added % COMMIT_EVERY == 0)
                    db.commit();
            }
            db.commit();
        });
    }
    result.bytes = FolderBytes(folder + "/xapian");
    {
        Xapian::Database db(folder + "/xapian");
        result.lookups = Time(workload.entries.size(), [&] {
            for (const Entry& entry : workload.entries)
                result.found += db.term_exists(term(entry.key, entry.address));
        });
        result.listings = Time(workload.folders.size(), [&] {
            std::vector<std::u16string> files;
            for (const Folder& f : workload.folders) {
                files.clear();
                const std::string prefix = term(f.key, f.address);
                // The iterator yields just the terms with this prefix, so unlike the LMDB loop no
                // test for leaving the folder is needed.
                for (auto at = db.allterms_begin(prefix); at != db.allterms_end(prefix); ++at) {
                    const std::string found = *at;
                    if (IsDirectChild(prefix, found))
                        files.push_back(Platform::WidenUtf8(found.substr(found.find(':') + 1)));
                }
                result.found += files.size();
            }
        });
    }
    {
        Xapian::WritableDatabase db(folder + "/xapian", Xapian::DB_OPEN);
        for (const Entry& entry : workload.entries) {
            if (entry.key.GetSourceID() % 3 == 0)
                db.delete_document(term(entry.key, entry.address));
        }
        // Compaction works on the committed state, so the deletions have to be committed first.
        db.commit();
        result.compactMs = Time(1, [&] { db.compact(folder + "/xapian-compact"); }) / 1000.0;
    }
    result.compactBytes = FolderBytes(folder + "/xapian-compact");
    return result;
}
#endif

// The store's own row passes a null pointer and gets no ratios. For a peer, 6 microseconds of the
// store against 3 print as 2.00.
void Print(const char* name, const Result& result, const Result* store)
{
    std::printf("%-8s add+commit %8.2f us  is-indexed %7.2f us  listing %8.2f us  compact %8.1f ms  "
                "bytes %6.1f MiB -> %6.1f MiB\n",
                name, result.adds, result.lookups, result.listings, result.compactMs, result.bytes / 1048576.0,
                result.compactBytes / 1048576.0);
    if (store != nullptr)
        std::printf("%-8s ratio store/%s: add %.2f  is-indexed %.2f  listing %.2f  compact %.2f  bytes after "
                    "compaction %.2f\n",
                    "", name, store->adds / result.adds, store->lookups / result.lookups,
                    store->listings / result.listings, store->compactMs / result.compactMs,
                    double(store->compactBytes) / double(result.compactBytes));
}

} // namespace

int main(int argc, char** argv)
{
    // Without an argument all packages are read. Text that is no number is parsed as 0.
    const std::size_t limit = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : SIZE_MAX;
    const Workload workload = ReadPackages(limit);
    std::printf("%zu addresses, %zu folders\n", workload.entries.size(), workload.folders.size());
    const char* temp = std::getenv("TMPDIR");
    // The process number keeps runs at the same time out of each other's folders.
    const std::string root = std::string(temp != nullptr ? temp : "/tmp") + "/URIStoreBench-" +
                             std::to_string(static_cast<long>(::getpid()));
    std::filesystem::create_directories(root);
    // The store runs first because each peer's row is printed with ratios to its result.
    const Result store = TimeStore(workload, root + "/kie");
    Print("store", store, nullptr);
    // The option is looked for only as the second argument, so a limit has to stand before it.
    const bool peers = argc <= 2 || std::string(argv[2]) != "--store-only";
#if KYTO_BENCH_LMDB
    if (peers) {
    std::filesystem::create_directories(root + "/lmdb");
    Print("lmdb", TimeLmdb(workload, root + "/lmdb"), &store);
    }
#endif
#if KYTO_BENCH_XAPIAN
    if (peers) {
    std::filesystem::create_directories(root + "/xapian");
    Print("xapian", TimeXapian(workload, root + "/xapian"), &store);
    }
#endif
    std::filesystem::remove_all(root);
    return 0;
}
