// The disk B-tree beside LMDB, on the same keys and values.
//
//   random inserts + commits  the records inserted in random order, a
//                             durable commit (PreCommit and Commit; an LMDB
//                             write transaction) every 1000 insertions
//   point lookups             existing keys at random, the value copied out
//   range scans               100 consecutive records from a random key on,
//                             keys and values copied out
//
// Keys are 16 bytes, values 100 bytes, as the index's document stores
// hold them. Both stores live in a fresh folder under TMPDIR (or /tmp) on
// the same volume; both commits wait for the device. The B-tree runs with a
// view cache of 64 MiB (the whole tree stays mapped, as LMDB maps its whole
// file) unless a second argument gives another size in bytes; series of
// 1000 operations run inside one operation scope, as the tree's users do.
//
// Usage: BTreeBench [records [cache bytes]]. Prints microseconds per
// operation and the ratio B-tree / LMDB (below 1: the B-tree is faster).

#include <VorskBTree/VorskBTreeMap.h>

#if VORSK_BENCH_LMDB
#include <lmdb.h>
#endif

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr std::size_t BATCH = 1000;
constexpr std::size_t SCAN_LENGTH = 100;
constexpr std::size_t VALUE_SIZE = 100;

struct Workload {
    std::vector<std::string> keys; // in insertion order
    std::vector<std::string> lookups;
    std::vector<std::string> scans;
};

std::string Key(std::uint64_t number)
{
    static const char DIGITS[] = "0123456789abcdef";
    std::string key(16, '0');
    for (int i = 15; i >= 0; --i, number >>= 4)
        key[static_cast<std::size_t>(i)] = DIGITS[number & 15];
    return key;
}

std::string Value(const std::string& key)
{
    std::string value(VALUE_SIZE, '\0');
    for (std::size_t i = 0; i < VALUE_SIZE; ++i)
        value[i] = static_cast<char>(key[i % key.size()] + i);
    return value;
}

Workload MakeWorkload(std::size_t records)
{
    std::mt19937_64 random(42);
    Workload workload;
    for (std::size_t i = 0; i < records; ++i)
        workload.keys.push_back(Key(random()));
    std::uniform_int_distribution<std::size_t> any(0, records - 1);
    for (std::size_t i = 0; i < 5 * records; ++i)
        workload.lookups.push_back(workload.keys[any(random)]);
    for (std::size_t i = 0; i < records / 10; ++i)
        workload.scans.push_back(Key(random()));
    return workload;
}

// Microseconds per operation of `run` over `operations` operations.
double Time(std::size_t operations, const std::function<void()>& run)
{
    const auto start = std::chrono::steady_clock::now();
    run();
    const std::chrono::duration<double, std::micro> elapsed = std::chrono::steady_clock::now() - start;
    return elapsed.count() / static_cast<double>(operations);
}

struct Result {
    double inserts = 0;
    double lookups = 0;
    double scans = 0;
    std::size_t checksum = 0;
};

Result TimeBTree(const Workload& workload, const std::string& folder, std::uint32_t cache)
{
    using Map = VorskBTree::BTreeMap<std::string, std::string>;
    Map map(folder + "/tree.btr", false, false, VorskBTree::PAGE_SIZE, cache);
    Result result;
    result.inserts = Time(workload.keys.size(), [&] {
        for (std::size_t first = 0; first < workload.keys.size(); first += BATCH) {
            const VorskBTree::BTree::CacheOperation scope(map);
            for (std::size_t i = first; i < std::min(first + BATCH, workload.keys.size()); ++i)
                map.Insert({workload.keys[i], Value(workload.keys[i])});
            map.PreCommit();
            map.Commit();
        }
    });
    result.lookups = Time(workload.lookups.size(), [&] {
        for (std::size_t first = 0; first < workload.lookups.size(); first += BATCH) {
            const VorskBTree::BTree::CacheOperation scope(map);
            for (std::size_t i = first; i < std::min(first + BATCH, workload.lookups.size()); ++i) {
                const std::string value = map.Find(workload.lookups[i])->second;
                result.checksum += value.size();
            }
        }
    });
    result.scans = Time(workload.scans.size(), [&] {
        for (std::size_t first = 0; first < workload.scans.size(); first += BATCH / SCAN_LENGTH) {
            const VorskBTree::BTree::CacheOperation scope(map);
            for (std::size_t i = first; i < std::min(first + BATCH / SCAN_LENGTH, workload.scans.size()); ++i) {
                auto at = map.LowerBound(workload.scans[i]);
                for (std::size_t n = 0; n < SCAN_LENGTH && !at.IsEnd(); ++n, ++at) {
                    const std::pair<std::string, std::string> record = *at;
                    result.checksum += record.first.size() + record.second.size();
                }
            }
        }
    });
    return result;
}

#if VORSK_BENCH_LMDB

void Check(int code, const char* what)
{
    if (code != MDB_SUCCESS) {
        std::fprintf(stderr, "LMDB %s: %s\n", what, mdb_strerror(code));
        std::exit(1);
    }
}

MDB_val Bytes(const std::string& text)
{
    return MDB_val{text.size(), const_cast<char*>(text.data())};
}

Result TimeLmdb(const Workload& workload, const std::string& folder)
{
    MDB_env* environment = nullptr;
    Check(mdb_env_create(&environment), "env_create");
    Check(mdb_env_set_mapsize(environment, std::size_t(8) << 30), "set_mapsize");
    Check(mdb_env_open(environment, folder.c_str(), 0, 0644), "env_open");
    MDB_dbi database = 0;
    {
        MDB_txn* transaction = nullptr;
        Check(mdb_txn_begin(environment, nullptr, 0, &transaction), "txn_begin");
        Check(mdb_dbi_open(transaction, nullptr, 0, &database), "dbi_open");
        Check(mdb_txn_commit(transaction), "txn_commit");
    }
    Result result;
    result.inserts = Time(workload.keys.size(), [&] {
        for (std::size_t first = 0; first < workload.keys.size(); first += BATCH) {
            MDB_txn* transaction = nullptr;
            Check(mdb_txn_begin(environment, nullptr, 0, &transaction), "txn_begin");
            for (std::size_t i = first; i < std::min(first + BATCH, workload.keys.size()); ++i) {
                const std::string value = Value(workload.keys[i]);
                MDB_val key = Bytes(workload.keys[i]);
                MDB_val data = Bytes(value);
                const int code = mdb_put(transaction, database, &key, &data, MDB_NOOVERWRITE);
                if (code != MDB_KEYEXIST)
                    Check(code, "put");
            }
            Check(mdb_txn_commit(transaction), "txn_commit");
        }
    });
    MDB_txn* reader = nullptr;
    Check(mdb_txn_begin(environment, nullptr, MDB_RDONLY, &reader), "txn_begin");
    result.lookups = Time(workload.lookups.size(), [&] {
        for (const std::string& text : workload.lookups) {
            MDB_val key = Bytes(text);
            MDB_val data;
            Check(mdb_get(reader, database, &key, &data), "get");
            const std::string value(static_cast<const char*>(data.mv_data), data.mv_size);
            result.checksum += value.size();
        }
    });
    result.scans = Time(workload.scans.size(), [&] {
        MDB_cursor* cursor = nullptr;
        Check(mdb_cursor_open(reader, database, &cursor), "cursor_open");
        for (const std::string& text : workload.scans) {
            MDB_val key = Bytes(text);
            MDB_val data;
            int code = mdb_cursor_get(cursor, &key, &data, MDB_SET_RANGE);
            for (std::size_t n = 0; n < SCAN_LENGTH && code == MDB_SUCCESS; ++n) {
                const std::pair<std::string, std::string> record(
                    std::string(static_cast<const char*>(key.mv_data), key.mv_size),
                    std::string(static_cast<const char*>(data.mv_data), data.mv_size));
                result.checksum += record.first.size() + record.second.size();
                code = mdb_cursor_get(cursor, &key, &data, MDB_NEXT);
            }
        }
        mdb_cursor_close(cursor);
    });
    mdb_txn_abort(reader);
    mdb_env_close(environment);
    return result;
}

#endif

// A fresh private folder, removed with its files at the end.
class Folder {
public:
    explicit Folder(const std::string& name)
    {
        const char* base = std::getenv("TMPDIR");
        std::string pattern = std::string(base != nullptr && *base != '\0' ? base : "/tmp") + "/" + name + "-XXXXXX";
        if (::mkdtemp(pattern.data()) == nullptr) {
            std::perror("mkdtemp");
            std::exit(1);
        }
        m_Path = pattern;
    }
    ~Folder()
    {
        for (const char* file : {"/tree.btr", "/data.mdb", "/lock.mdb"})
            ::unlink((m_Path + file).c_str());
        ::rmdir(m_Path.c_str());
    }
    const std::string& Path() const { return m_Path; }

private:
    std::string m_Path;
};

void Row(const char* operation, double ours, double peer)
{
    if (peer > 0)
        std::printf("%-28s %12.2f %12.2f %8.2f\n", operation, ours, peer, ours / peer);
    else
        std::printf("%-28s %12.2f %12s %8s\n", operation, ours, "-", "-");
}

} // namespace

int main(int argc, char** argv)
{
    const std::size_t records = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 200000;
    const auto cache = static_cast<std::uint32_t>(argc > 2 ? std::strtoul(argv[2], nullptr, 10) : 64u << 20);
    if (records == 0) {
        std::fprintf(stderr, "usage: %s [records [cache bytes]]\n", argv[0]);
        return 2;
    }
    const Workload workload = MakeWorkload(records);

    Result ours;
    {
        Folder folder("btree-bench");
        ours = TimeBTree(workload, folder.Path(), cache);
    }
    Result peer;
#if VORSK_BENCH_LMDB
    {
        Folder folder("lmdb-bench");
        peer = TimeLmdb(workload, folder.Path());
    }
    if (peer.checksum != ours.checksum)
        std::printf("warning: the two stores read different bytes\n");
#endif

    std::printf("%zu records, keys 16 bytes, values %zu bytes, a commit every %zu insertions, view cache %u bytes\n",
                records, VALUE_SIZE, BATCH, cache);
    std::printf("%-28s %12s %12s %8s\n", "microseconds per operation", "VorskBTree", "LMDB", "ratio");
    Row("random inserts + commits", ours.inserts, peer.inserts);
    Row("point lookups", ours.lookups, peer.lookups);
    Row("range scans (100 records)", ours.scans, peer.scans);
#if !VORSK_BENCH_LMDB
    std::printf("(LMDB was not found when this program was built: no comparison)\n");
#endif
    return 0;
}
