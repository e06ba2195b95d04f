// The web crawler's URI tables beside LMDB, on real addresses: every path
// that the installed Debian packages list (/var/lib/dpkg/info/*.list) as an
// http address, spread over eight sources, in the order the packages list
// them (links arrive in page order, not sorted):
//
//   add + commit every 5000   to-download AddURI (caption, depth, refresh
//                             mode), PreCommit + Commit every 5000; LMDB a
//                             put of the same key and value bytes, a write
//                             transaction per 5000
//   find                      alias Find of every address (the table filled
//                             the same way); LMDB mdb_get
//   take in batches of 100    to-download GetURIs of 100 per source, round
//                             robin, a commit per batch, until empty; LMDB
//                             a cursor at the source's first key, 100 reads
//                             and deletes, a write transaction per batch
//
// Both stores get the addresses as UTF-16 text, as the crawler hands them
// over: LMDB's keys are converted to UTF-8 in the timed loops too, with the
// same conversion.
//
// Usage: WebDBBench [limit of addresses] [passes]. Prints microseconds per address
// and the ratio tables / LMDB (below 1: the tables are faster). Both stores
// commit durably (LMDB with its default synchronous commits). Files go to
// a fresh folder under TMPDIR (or /tmp).

#include <Crawlers/WebDBAlias.h>
#include <Crawlers/WebDBToDownloadURIs.h>

#include <Tolvan/Document.h>

#if KYTO_BENCH_LMDB
#include <lmdb.h>
#endif

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <unistd.h>
#include <string>
#include <vector>

namespace {

constexpr std::size_t COMMIT_EVERY = 5000;
constexpr std::uint32_t BATCH = 100;
constexpr std::uint16_t SOURCES = 8;

struct Address {
    Tolvan::SourceKey source;
    std::u16string uri;
    std::string utf8;
};

std::vector<Address> LoadAddresses(std::size_t limit)
{
    std::vector<Address> addresses;
    std::error_code error;
    std::size_t package = 0;
    for (const auto& entry : std::filesystem::directory_iterator("/var/lib/dpkg/info", error)) {
        if (entry.path().extension() != ".list")
            continue;
        const Tolvan::SourceKey source(1, 1, static_cast<std::uint16_t>(package++ % SOURCES));
        std::ifstream list(entry.path());
        for (std::string path; std::getline(list, path) && addresses.size() < limit;) {
            if (path.empty() || path == "/.")
                continue;
            Address address{source, {}, "http://packages.example" + path};
            for (const char c : address.utf8)
                address.uri += static_cast<char16_t>(static_cast<unsigned char>(c));
            if (address.utf8.size() < 2000)
                addresses.push_back(std::move(address));
        }
        if (addresses.size() >= limit)
            break;
    }
    return addresses;
}

double Time(const std::function<void()>& work)
{
    const auto start = std::chrono::steady_clock::now();
    work();
    const std::chrono::duration<double, std::micro> elapsed = std::chrono::steady_clock::now() - start;
    return elapsed.count();
}

std::string FreshFolder(const char* name)
{
    const char* temporary = std::getenv("TMPDIR");
    const std::string folder = std::string(temporary != nullptr ? temporary : "/tmp") + "/kyto-webdb-bench-" + name +
                               "-" + std::to_string(::getpid());
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    return folder + "/";
}

struct Row {
    const char* name;
    double tables = 0;
    double peer = 0;
};

void Tables(const std::vector<Address>& addresses, Row* rows)
{
    const std::string folder = FreshFolder("tables");
    {
        Tolvan::WebDBToDownloadURIs toDownload(folder, 512);
        rows[0].tables = Time([&] {
            std::size_t pending = 0;
            for (const Address& address : addresses) {
                toDownload.AddURI(address.source, {address.uri, u"a caption", 2, 0});
                if (++pending == COMMIT_EVERY) {
                    toDownload.PreCommit();
                    toDownload.Commit();
                    pending = 0;
                }
            }
            toDownload.PreCommit();
            toDownload.Commit();
        });
        rows[2].tables = Time([&] {
            std::vector<Tolvan::WebDBToDownloadURIs::DocumentInfo> batch;
            for (bool any = true; any;) {
                any = false;
                for (std::uint16_t source = 0; source < SOURCES; ++source) {
                    batch.clear();
                    toDownload.GetURIs(Tolvan::SourceKey(1, 1, source), BATCH, batch);
                    if (batch.empty())
                        continue;
                    any = true;
                    toDownload.PreCommit();
                    toDownload.Commit();
                }
            }
        });
    }
    Tolvan::WebDBAlias alias(folder, 2048);
    for (const Address& address : addresses)
        alias.Add(address.source, address.uri, Tolvan::WebDBAlias::DocumentInfo{"a caption", 2, {}, {}});
    alias.PreCommit();
    alias.Commit();
    std::size_t found = 0;
    rows[1].tables = Time([&] {
        for (const Address& address : addresses)
            found += alias.Find(address.source, address.uri) ? 1 : 0;
    });
    if (found != addresses.size())
        std::fprintf(stderr, "tables: %zu of %zu found\n", found, addresses.size());
    std::filesystem::remove_all(folder);
}

#if KYTO_BENCH_LMDB
void Check(int result, const char* what)
{
    if (result != 0) {
        std::fprintf(stderr, "%s: %s\n", what, mdb_strerror(result));
        std::exit(1);
    }
}

// The source ids big-endian, so that LMDB's byte order groups each
// source's run as the tables' order does.
std::string PeerKey(const Address& address)
{
    std::string uri;
    Tolvan::ConvertUriInString(address.uri, uri);
    std::string key(6, '\0');
    const std::uint16_t ids[3] = {address.source.GetPhysicalIndexID(), address.source.GetCollectionID(),
                                  address.source.GetSourceID()};
    for (int i = 0; i < 3; ++i) {
        key[2 * i] = static_cast<char>(ids[i] >> 8);
        key[2 * i + 1] = static_cast<char>(ids[i]);
    }
    return key + uri;
}

void Peer(const std::vector<Address>& addresses, Row* rows)
{
    const std::string folder = FreshFolder("lmdb");
    MDB_env* env = nullptr;
    Check(mdb_env_create(&env), "mdb_env_create");
    Check(mdb_env_set_mapsize(env, std::size_t(1) << 34), "mdb_env_set_mapsize");
    Check(mdb_env_open(env, folder.c_str(), 0, 0600), "mdb_env_open");
    MDB_dbi dbi = 0;
    std::string value = std::string("\x09\x00", 2) + "a caption" + std::string("\x02\x00\x00\x00\x00", 5);
    rows[0].peer = Time([&] {
        MDB_txn* txn = nullptr;
        Check(mdb_txn_begin(env, nullptr, 0, &txn), "mdb_txn_begin");
        Check(mdb_dbi_open(txn, nullptr, 0, &dbi), "mdb_dbi_open");
        std::size_t pending = 0;
        for (const Address& address : addresses) {
            const std::string key = PeerKey(address);
            MDB_val k{key.size(), const_cast<char*>(key.data())};
            MDB_val v{value.size(), value.data()};
            const int result = mdb_put(txn, dbi, &k, &v, MDB_NOOVERWRITE);
            if (result != MDB_KEYEXIST)
                Check(result, "mdb_put");
            if (++pending == COMMIT_EVERY) {
                Check(mdb_txn_commit(txn), "mdb_txn_commit");
                Check(mdb_txn_begin(env, nullptr, 0, &txn), "mdb_txn_begin");
                pending = 0;
            }
        }
        Check(mdb_txn_commit(txn), "mdb_txn_commit");
    });
    std::size_t found = 0;
    rows[1].peer = Time([&] {
        MDB_txn* txn = nullptr;
        Check(mdb_txn_begin(env, nullptr, MDB_RDONLY, &txn), "mdb_txn_begin");
        for (const Address& address : addresses) {
            const std::string key = PeerKey(address);
            MDB_val k{key.size(), const_cast<char*>(key.data())};
            MDB_val v;
            found += mdb_get(txn, dbi, &k, &v) == 0 ? 1 : 0;
        }
        mdb_txn_abort(txn);
    });
    if (found != addresses.size())
        std::fprintf(stderr, "lmdb: %zu of %zu found\n", found, addresses.size());
    rows[2].peer = Time([&] {
        for (bool any = true; any;) {
            any = false;
            for (std::uint16_t source = 0; source < SOURCES; ++source) {
                const std::string prefix = PeerKey(Address{Tolvan::SourceKey(1, 1, source), {}, {}});
                MDB_txn* txn = nullptr;
                Check(mdb_txn_begin(env, nullptr, 0, &txn), "mdb_txn_begin");
                MDB_cursor* cursor = nullptr;
                Check(mdb_cursor_open(txn, dbi, &cursor), "mdb_cursor_open");
                MDB_val k{prefix.size(), const_cast<char*>(prefix.data())};
                MDB_val v;
                std::uint32_t taken = 0;
                int result = mdb_cursor_get(cursor, &k, &v, MDB_SET_RANGE);
                while (result == 0 && taken < BATCH && k.mv_size >= 6 && std::memcmp(k.mv_data, prefix.data(), 6) == 0) {
                    // The batch's copies, as GetURIs hands them out.
                    const std::string uri(static_cast<const char*>(k.mv_data) + 6, k.mv_size - 6);
                    const std::string caption(static_cast<const char*>(v.mv_data), v.mv_size);
                    Check(mdb_cursor_del(cursor, 0), "mdb_cursor_del");
                    ++taken;
                    result = mdb_cursor_get(cursor, &k, &v, MDB_GET_CURRENT);
                }
                mdb_cursor_close(cursor);
                if (taken == 0) {
                    mdb_txn_abort(txn);
                    continue;
                }
                any = true;
                Check(mdb_txn_commit(txn), "mdb_txn_commit");
            }
        }
    });
    mdb_env_close(env);
    std::filesystem::remove_all(folder);
}
#endif

} // namespace

int main(int argc, char** argv)
{
    const std::size_t limit = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 200000;
    const int passes = argc > 2 ? std::atoi(argv[2]) : 3;
    const std::vector<Address> addresses = LoadAddresses(limit);
    if (addresses.empty()) {
        std::fprintf(stderr, "no addresses under /var/lib/dpkg/info\n");
        return 1;
    }
    Row rows[3] = {{"add + commit every 5000"}, {"find"}, {"take in batches of 100"}};
    // Passes alternate the two stores; each row keeps its best pass, since
    // the durable commits wait on a disk that other work shares.
    for (int pass = 0; pass < passes; ++pass) {
        Row run[3] = {rows[0], rows[1], rows[2]};
        Tables(addresses, run);
#if KYTO_BENCH_LMDB
        Peer(addresses, run);
#endif
        for (int row = 0; row < 3; ++row) {
            rows[row].tables = pass == 0 ? run[row].tables : std::min(rows[row].tables, run[row].tables);
            rows[row].peer = pass == 0 ? run[row].peer : std::min(rows[row].peer, run[row].peer);
        }
    }
    std::printf("%zu addresses, %u sources, best of %d passes\n", addresses.size(), static_cast<unsigned>(SOURCES),
                passes);
    std::printf("%-26s %12s %12s %8s\n", "us per address", "tables", "LMDB", "ratio");
    for (const Row& row : rows) {
        const double n = static_cast<double>(addresses.size());
        if (row.peer > 0)
            std::printf("%-26s %12.3f %12.3f %8.2f\n", row.name, row.tables / n, row.peer / n, row.tables / row.peer);
        else
            std::printf("%-26s %12.3f %12s %8s\n", row.name, row.tables / n, "-", "-");
    }
    return 0;
}
