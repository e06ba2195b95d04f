// The disk B-tree beside LMDB, on the same keys and values.
//
//   random inserts + commits      the records inserted in random order, a
//                                 durable commit (PreCommit and Commit; an
//                                 LMDB write transaction) every 1000
//                                 insertions
//   sequential inserts + commits  the same records in key order (the
//                                 index's usual order), into a new store
//   point lookups                 existing keys at random, the value copied
//                                 into one string kept across lookups
//                                 (BTreeMap::Lookup; mdb_get), in the
//                                 randomly filled store
//   point lookups through Find    the same through a position: Find, the
//                                 record decoded, the value copied into a
//                                 new string (mdb_get and a new string)
//   range scans                   100 consecutive records from a random key
//                                 on, keys and values copied out
//
// Then, in the randomly filled store of the first size, the cost of one
// commit as the transaction grows: 10 to 10,000 random insertions per
// commit, with the bytes each commit makes the process write.
//
// Keys are 16 bytes, values 100 bytes, as the index's document stores
// hold them. Each size runs in fresh folders under TMPDIR (or /tmp) on
// the same volume; both commits wait for the device. Both stores read
// their whole file through one mapping. The B-tree runs with a cache size
// of 64 MiB unless --cache gives another size in bytes; it bounds the
// fence keys the tree keeps (8 pages per 64 KiB): at 200,000 records every
// page keeps them, at 2,000,000 pages share their slots. Series of 1000
// operations run inside one operation scope, as the tree's users do.
//
// Usage: BTreeBench [records ...] [--cache=BYTES] [--no-commits]
// (default sizes: 200000 and 2000000). Prints microseconds per operation
// and the ratio B-tree / LMDB (below 1: the B-tree is faster).

#include <VorskBTree/VorskBTreeMap.h>

#include <Platform/Utf8.h>
#include <VorskBase/VorskException.h>

#if VORSK_BENCH_LMDB
#include <lmdb.h>
#endif

#include <unistd.h>

#include <fstream>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <iterator>
#include <memory>
#include <random>
#include <string>
#include <typeinfo>
#include <vector>

namespace {

constexpr std::size_t BATCH = 1000;
constexpr std::size_t SCAN_LENGTH = 100;
constexpr std::size_t VALUE_SIZE = 100;

constexpr std::size_t MAX_LOOKUPS = 1000000;
constexpr std::size_t MAX_SCANS = 20000;
constexpr std::size_t COMMIT_SIZES[] = {10, 100, 1000, 10000};
// Insertions per transaction size in the commit table.
constexpr std::size_t COMMIT_INSERTIONS = 20000;

struct Workload {
    std::vector<std::string> keys; // in insertion order
    std::vector<std::string> sorted;
    std::vector<std::string> lookups;
    std::vector<std::string> scans;
    std::vector<std::string> extra; // new keys for the commit table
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
    workload.sorted = workload.keys;
    std::sort(workload.sorted.begin(), workload.sorted.end());
    std::uniform_int_distribution<std::size_t> any(0, records - 1);
    for (std::size_t i = 0; i < std::min(5 * records, MAX_LOOKUPS); ++i)
        workload.lookups.push_back(workload.keys[any(random)]);
    for (std::size_t i = 0; i < std::min(records / 10, MAX_SCANS); ++i)
        workload.scans.push_back(Key(random()));
    for (std::size_t i = 0; i < std::size(COMMIT_SIZES) * COMMIT_INSERTIONS; ++i)
        workload.extra.push_back(Key(random()));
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

// The bytes this process has caused to be written to storage so far.
std::uint64_t BytesWritten()
{
    std::ifstream io("/proc/self/io");
    std::string name;
    std::uint64_t value = 0;
    while (io >> name >> value) {
        if (name == "write_bytes:")
            return value;
    }
    return 0;
}

struct CommitCost {
    double microseconds = 0; // per commit
    double kibibytes = 0;    // written per commit
};

struct Result {
    double inserts = 0;
    double sequential = 0;
    double lookups = 0;
    double finds = 0;
    double scans = 0;
    CommitCost commits[std::size(COMMIT_SIZES)];
    std::size_t checksum = 0;
};

// Runs `insert(key)` for the keys, `commit()` after every `batch`, and
// returns the microseconds per insertion.
template <class Insert, class Commit>
double TimeInserts(const std::vector<std::string>& keys, std::size_t first, std::size_t count, std::size_t batch,
                   Insert insert, Commit commit)
{
    return Time(count, [&] {
        for (std::size_t start = first; start < first + count; start += batch) {
            for (std::size_t i = start; i < std::min(start + batch, first + count); ++i)
                insert(keys[i]);
            commit();
        }
    });
}

// The commit table: for each transaction size, COMMIT_INSERTIONS new
// random keys in transactions of that size.
template <class Insert, class Commit>
void TimeCommits(const Workload& workload, Result& result, Insert insert, Commit commit)
{
    for (std::size_t k = 0; k < std::size(COMMIT_SIZES); ++k) {
        const std::size_t size = COMMIT_SIZES[k];
        const std::uint64_t before = BytesWritten();
        const double perInsertion =
            TimeInserts(workload.extra, k * COMMIT_INSERTIONS, COMMIT_INSERTIONS, size, insert, commit);
        const double commits = static_cast<double>(COMMIT_INSERTIONS / size);
        result.commits[k].microseconds = perInsertion * static_cast<double>(COMMIT_INSERTIONS) / commits;
        result.commits[k].kibibytes = static_cast<double>(BytesWritten() - before) / 1024.0 / commits;
    }
}

Result TimeBTree(const Workload& workload, const std::string& folder, std::uint32_t cache, bool commitTable)
{
    using Map = VorskBTree::BTreeMap<std::string, std::string>;
    Result result;
    {
        Map map(folder + "/sequential.btr", false, false, VorskBTree::PAGE_SIZE, cache);
        std::unique_ptr<VorskBTree::BTree::CacheOperation> scope;
        const auto insert = [&](const std::string& key) {
            if (!scope)
                scope = std::make_unique<VorskBTree::BTree::CacheOperation>(map);
            map.Insert({key, Value(key)});
        };
        const auto commit = [&] {
            scope.reset();
            map.PreCommit();
            map.Commit();
        };
        result.sequential = TimeInserts(workload.sorted, 0, workload.sorted.size(), BATCH, insert, commit);
    }
    Map map(folder + "/tree.btr", false, false, VorskBTree::PAGE_SIZE, cache);
    std::unique_ptr<VorskBTree::BTree::CacheOperation> scope;
    const auto insert = [&](const std::string& key) {
        if (!scope)
            scope = std::make_unique<VorskBTree::BTree::CacheOperation>(map);
        map.Insert({key, Value(key)});
    };
    const auto commit = [&] {
        scope.reset();
        map.PreCommit();
        map.Commit();
    };
    result.inserts = TimeInserts(workload.keys, 0, workload.keys.size(), BATCH, insert, commit);
    result.lookups = Time(workload.lookups.size(), [&] {
        std::string value;
        for (std::size_t first = 0; first < workload.lookups.size(); first += BATCH) {
            const VorskBTree::BTree::CacheOperation operation(map);
            for (std::size_t i = first; i < std::min(first + BATCH, workload.lookups.size()); ++i) {
                map.Lookup(workload.lookups[i], value);
                result.checksum += value.size();
            }
        }
    });
    result.finds = Time(workload.lookups.size(), [&] {
        for (std::size_t first = 0; first < workload.lookups.size(); first += BATCH) {
            const VorskBTree::BTree::CacheOperation operation(map);
            for (std::size_t i = first; i < std::min(first + BATCH, workload.lookups.size()); ++i) {
                const std::string value = map.Find(workload.lookups[i])->second;
                result.checksum += value.size();
            }
        }
    });
    result.scans = Time(workload.scans.size(), [&] {
        for (std::size_t first = 0; first < workload.scans.size(); first += BATCH / SCAN_LENGTH) {
            const VorskBTree::BTree::CacheOperation operation(map);
            for (std::size_t i = first; i < std::min(first + BATCH / SCAN_LENGTH, workload.scans.size()); ++i) {
                auto at = map.LowerBound(workload.scans[i]);
                for (std::size_t n = 0; n < SCAN_LENGTH && !at.IsEnd(); ++n, ++at) {
                    const std::pair<std::string, std::string> record = *at;
                    result.checksum += record.first.size() + record.second.size();
                }
            }
        }
    });
    if (commitTable)
        TimeCommits(workload, result, insert, commit);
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

Result TimeLmdb(const Workload& workload, const std::string& folder, bool commitTable)
{
    MDB_env* environment = nullptr;
    Check(mdb_env_create(&environment), "env_create");
    Check(mdb_env_set_mapsize(environment, std::size_t(8) << 30), "set_mapsize");
    Check(mdb_env_set_maxdbs(environment, 2), "set_maxdbs");
    Check(mdb_env_open(environment, folder.c_str(), 0, 0644), "env_open");
    MDB_dbi database = 0;
    MDB_dbi sequentialDatabase = 0;
    {
        MDB_txn* transaction = nullptr;
        Check(mdb_txn_begin(environment, nullptr, 0, &transaction), "txn_begin");
        Check(mdb_dbi_open(transaction, "random", MDB_CREATE, &database), "dbi_open");
        Check(mdb_dbi_open(transaction, "sequential", MDB_CREATE, &sequentialDatabase), "dbi_open");
        Check(mdb_txn_commit(transaction), "txn_commit");
    }
    Result result;
    MDB_txn* writer = nullptr;
    MDB_dbi target = sequentialDatabase;
    const auto insert = [&](const std::string& text) {
        if (writer == nullptr)
            Check(mdb_txn_begin(environment, nullptr, 0, &writer), "txn_begin");
        const std::string value = Value(text);
        MDB_val key = Bytes(text);
        MDB_val data = Bytes(value);
        const int code = mdb_put(writer, target, &key, &data, MDB_NOOVERWRITE);
        if (code != MDB_KEYEXIST)
            Check(code, "put");
    };
    const auto commit = [&] {
        if (writer != nullptr)
            Check(mdb_txn_commit(writer), "txn_commit");
        writer = nullptr;
    };
    result.sequential = TimeInserts(workload.sorted, 0, workload.sorted.size(), BATCH, insert, commit);
    target = database;
    result.inserts = TimeInserts(workload.keys, 0, workload.keys.size(), BATCH, insert, commit);
    MDB_txn* reader = nullptr;
    Check(mdb_txn_begin(environment, nullptr, MDB_RDONLY, &reader), "txn_begin");
    result.lookups = Time(workload.lookups.size(), [&] {
        std::string value;
        for (const std::string& text : workload.lookups) {
            MDB_val key = Bytes(text);
            MDB_val data;
            Check(mdb_get(reader, database, &key, &data), "get");
            value.assign(static_cast<const char*>(data.mv_data), data.mv_size);
            result.checksum += value.size();
        }
    });
    result.finds = Time(workload.lookups.size(), [&] {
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
    if (commitTable)
        TimeCommits(workload, result, insert, commit);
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
        for (const char* file : {"/tree.btr", "/sequential.btr", "/data.mdb", "/lock.mdb"})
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
        std::printf("%-30s %12.2f %12.2f %8.2f\n", operation, ours, peer, ours / peer);
    else
        std::printf("%-30s %12.2f %12s %8s\n", operation, ours, "-", "-");
}

void RunSize(std::size_t records, std::uint32_t cache, bool commitTable)
{
    const Workload workload = MakeWorkload(records);
    Result ours;
    {
        Folder folder("btree-bench");
        ours = TimeBTree(workload, folder.Path(), cache, commitTable);
    }
    Result peer;
#if VORSK_BENCH_LMDB
    {
        Folder folder("lmdb-bench");
        peer = TimeLmdb(workload, folder.Path(), commitTable);
    }
    if (peer.checksum != ours.checksum)
        std::printf("warning: the two stores read different bytes\n");
#endif

    std::printf("\n%zu records, keys 16 bytes, values %zu bytes, a commit every %zu insertions, cache size %u bytes\n",
                records, VALUE_SIZE, BATCH, cache);
    std::printf("%-30s %12s %12s %8s\n", "microseconds per operation", "VorskBTree", "LMDB", "ratio");
    Row("random inserts + commits", ours.inserts, peer.inserts);
    Row("sequential inserts + commits", ours.sequential, peer.sequential);
    Row("point lookups", ours.lookups, peer.lookups);
    Row("point lookups through Find", ours.finds, peer.finds);
    Row("range scans (100 records)", ours.scans, peer.scans);
    if (!commitTable)
        return;
    std::printf("\none commit after n random insertions into the %zu records\n", records);
    std::printf("%-8s %16s %14s %16s %14s %8s\n", "n", "VorskBTree us", "KiB written", "LMDB us", "KiB written",
                "ratio");
    for (std::size_t k = 0; k < std::size(COMMIT_SIZES); ++k) {
        const CommitCost& a = ours.commits[k];
        const CommitCost& b = peer.commits[k];
        std::printf("%-8zu %16.0f %14.0f %16.0f %14.0f %8.2f\n", COMMIT_SIZES[k], a.microseconds, a.kibibytes,
                    b.microseconds, b.kibibytes, b.microseconds > 0 ? a.microseconds / b.microseconds : 0.0);
    }
}

} // namespace

static int Run(int argc, char** argv)
{
    std::vector<std::size_t> sizes;
    auto cache = static_cast<std::uint32_t>(64u << 20);
    bool commitTable = true;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (argument.rfind("--cache=", 0) == 0) {
            cache = static_cast<std::uint32_t>(std::strtoul(argument.c_str() + 8, nullptr, 10));
        } else if (argument == "--no-commits") {
            commitTable = false;
        } else {
            const std::size_t records = std::strtoull(argument.c_str(), nullptr, 10);
            if (records == 0) {
                std::fprintf(stderr, "usage: %s [records ...] [--cache=BYTES] [--no-commits]\n", argv[0]);
                return 2;
            }
            sizes.push_back(records);
        }
    }
    if (sizes.empty())
        sizes = {200000, 2000000};
    for (std::size_t k = 0; k < sizes.size(); ++k)
        RunSize(sizes[k], cache, commitTable && k == 0);
#if !VORSK_BENCH_LMDB
    std::printf("(LMDB was not found when this program was built: no comparison)\n");
#endif
    return 0;
}

int main(int argc, char** argv)
{
    try {
        return Run(argc, argv);
    } catch (const Vorsk::BaseException& e) {
        std::fprintf(stderr, "%s: %s\n", typeid(e).name(), Platform::NarrowToUtf8(e.What()).c_str());
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s: %s\n", typeid(e).name(), e.what());
    }
    return 1;
}
