// The disk B-tree beside LMDB, on the same keys and values.
//
//   random inserts + commits      the records inserted in random order, a
//                                 durable commit (PreCommit and Commit; an
//                                 LMDB write transaction) every 1000
//                                 insertions, into a new store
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
// commit, with the bytes each commit hands to write calls and the bytes it
// makes the process write to storage.
//
// The machine may be shared, so a single timing says little. Every read
// row runs as several passes over the same two stores, B-tree and LMDB
// alternating pass by pass (the side that goes first alternates too);
// each row reports the best and the median pass of each side and the
// ratios of the bests and of the medians. The insert rows of sizes up to
// 500,000 records run a few passes the same way, each pass into fresh
// folders; above that an insert pass takes minutes and runs once. The
// commit table runs once. The load average printed at the start and at
// the end tells how busy the machine was.
//
// Keys are 16 bytes, values 100 bytes, as the index's document stores
// hold them. Every store lives in a fresh folder under TMPDIR (or /tmp),
// all on the same volume; both commits wait for the device. Both stores
// read their whole file through one mapping. The B-tree runs with a cache
// size of 64 MiB unless --cache gives another size in bytes; it bounds the
// bytes of the leaves' fence keys (internal pages always keep theirs): at
// 64 MiB every leaf keeps them at both default sizes, at the tree's default
// of 1 MiB only some leaves of the 2,000,000-record tree do. Series of 1000
// operations run inside one operation scope, as the tree's users do.
//
// Usage: BTreeBench [records ...] [--sizes=N,N...] [--rows=ROW,ROW...]
//                   [--passes=N] [--insert-passes=N] [--cache=BYTES]
//                   [--no-commits]
// Default sizes: 200000 and 2000000; default rows: all of random,
// sequential, lookups, finds, scans, commits ("inserts" names the first
// two, "reads" the next three); 5 read passes, 3 insert passes. Prints
// microseconds per operation and the ratios B-tree / LMDB (below 1: the
// B-tree is faster).

#include <VorskBTree/VorskBTreeMap.h>

#include <Platform/Utf8.h>
#include <VorskBase/VorskException.h>

#if VORSK_BENCH_LMDB
#include <lmdb.h>
#endif

#include <unistd.h>

#include <fstream>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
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
// Sizes above this run each insert row once.
constexpr std::size_t REPEATED_INSERTS_LIMIT = 500000;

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

// What this process has written so far: the bytes it handed to write
// calls and the bytes it caused to be written to storage (dirtied page
// cache, mapped pages included).
struct WriteCounters {
    std::uint64_t handed = 0;
    std::uint64_t stored = 0;
};

WriteCounters ReadWriteCounters()
{
    std::ifstream io("/proc/self/io");
    std::string name;
    std::uint64_t value = 0;
    WriteCounters counters;
    while (io >> name >> value) {
        if (name == "wchar:")
            counters.handed = value;
        else if (name == "write_bytes:")
            counters.stored = value;
    }
    return counters;
}

// The 1, 5 and 15 minute load averages of the machine.
std::string LoadAverage()
{
    std::ifstream file("/proc/loadavg");
    std::string one, five, fifteen;
    if (!(file >> one >> five >> fifteen))
        return "unknown";
    return one + " " + five + " " + fifteen;
}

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
        std::error_code ignored;
        std::filesystem::remove_all(m_Path, ignored);
    }
    Folder(const Folder&) = delete;
    Folder& operator=(const Folder&) = delete;

    const std::string& Path() const { return m_Path; }

private:
    std::string m_Path;
};

// One store under test, in a folder of its own. Both sides offer the same
// operations; the read rows return microseconds per operation and add the
// sizes of what they read to `checksum`, which must come out the same on
// both sides.
class Store {
public:
    virtual ~Store() = default;
    // Inserts the key with its value, in the open transaction (opened when
    // none is).
    virtual void Insert(const std::string& key) = 0;
    // Commits the open transaction durably.
    virtual void Commit() = 0;
    virtual double Lookups(const std::vector<std::string>& keys, std::size_t& checksum) = 0;
    virtual double Finds(const std::vector<std::string>& keys, std::size_t& checksum) = 0;
    virtual double Scans(const std::vector<std::string>& starts, std::size_t& checksum) = 0;
};

class BTreeStore final : public Store {
    using Map = VorskBTree::BTreeMap<std::string, std::string>;

public:
    explicit BTreeStore(std::uint32_t cache)
        : m_Folder("btree-bench"), m_Map(m_Folder.Path() + "/tree.btr", false, false, VorskBTree::PAGE_SIZE, cache)
    {
    }

    void Insert(const std::string& key) override
    {
        if (!m_Scope)
            m_Scope = std::make_unique<VorskBTree::BTree::CacheOperation>(m_Map);
        m_Map.Insert({key, Value(key)});
    }
    void Commit() override
    {
        m_Scope.reset();
        m_Map.PreCommit();
        m_Map.Commit();
    }
    double Lookups(const std::vector<std::string>& keys, std::size_t& checksum) override
    {
        return Time(keys.size(), [&] {
            std::string value;
            for (std::size_t first = 0; first < keys.size(); first += BATCH) {
                const VorskBTree::BTree::CacheOperation operation(m_Map);
                for (std::size_t i = first; i < std::min(first + BATCH, keys.size()); ++i) {
                    m_Map.Lookup(keys[i], value);
                    checksum += value.size();
                }
            }
        });
    }
    double Finds(const std::vector<std::string>& keys, std::size_t& checksum) override
    {
        return Time(keys.size(), [&] {
            for (std::size_t first = 0; first < keys.size(); first += BATCH) {
                const VorskBTree::BTree::CacheOperation operation(m_Map);
                for (std::size_t i = first; i < std::min(first + BATCH, keys.size()); ++i) {
                    const std::string value = m_Map.Find(keys[i])->second;
                    checksum += value.size();
                }
            }
        });
    }
    double Scans(const std::vector<std::string>& starts, std::size_t& checksum) override
    {
        return Time(starts.size(), [&] {
            for (std::size_t first = 0; first < starts.size(); first += BATCH / SCAN_LENGTH) {
                const VorskBTree::BTree::CacheOperation operation(m_Map);
                for (std::size_t i = first; i < std::min(first + BATCH / SCAN_LENGTH, starts.size()); ++i) {
                    auto at = m_Map.LowerBound(starts[i]);
                    for (std::size_t n = 0; n < SCAN_LENGTH && !at.IsEnd(); ++n, ++at) {
                        const std::pair<std::string, std::string> record = *at;
                        checksum += record.first.size() + record.second.size();
                    }
                }
            }
        });
    }

private:
    Folder m_Folder; // outlives the map, which closes its file first
    Map m_Map;
    std::unique_ptr<VorskBTree::BTree::CacheOperation> m_Scope;
};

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

class LmdbStore final : public Store {
public:
    LmdbStore() : m_Folder("lmdb-bench")
    {
        Check(mdb_env_create(&m_Environment), "env_create");
        Check(mdb_env_set_mapsize(m_Environment, std::size_t(8) << 30), "set_mapsize");
        Check(mdb_env_open(m_Environment, m_Folder.Path().c_str(), 0, 0644), "env_open");
        MDB_txn* transaction = nullptr;
        Check(mdb_txn_begin(m_Environment, nullptr, 0, &transaction), "txn_begin");
        Check(mdb_dbi_open(transaction, nullptr, 0, &m_Database), "dbi_open");
        Check(mdb_txn_commit(transaction), "txn_commit");
    }
    ~LmdbStore() override
    {
        if (m_Writer != nullptr)
            mdb_txn_abort(m_Writer);
        mdb_env_close(m_Environment);
    }
    LmdbStore(const LmdbStore&) = delete;
    LmdbStore& operator=(const LmdbStore&) = delete;

    void Insert(const std::string& text) override
    {
        if (m_Writer == nullptr)
            Check(mdb_txn_begin(m_Environment, nullptr, 0, &m_Writer), "txn_begin");
        const std::string value = Value(text);
        MDB_val key = Bytes(text);
        MDB_val data = Bytes(value);
        const int code = mdb_put(m_Writer, m_Database, &key, &data, MDB_NOOVERWRITE);
        if (code != MDB_KEYEXIST)
            Check(code, "put");
    }
    void Commit() override
    {
        if (m_Writer != nullptr)
            Check(mdb_txn_commit(m_Writer), "txn_commit");
        m_Writer = nullptr;
    }
    double Lookups(const std::vector<std::string>& keys, std::size_t& checksum) override
    {
        const Reader reader(m_Environment);
        return Time(keys.size(), [&] {
            std::string value;
            for (const std::string& text : keys) {
                MDB_val key = Bytes(text);
                MDB_val data;
                Check(mdb_get(reader.transaction, m_Database, &key, &data), "get");
                value.assign(static_cast<const char*>(data.mv_data), data.mv_size);
                checksum += value.size();
            }
        });
    }
    double Finds(const std::vector<std::string>& keys, std::size_t& checksum) override
    {
        const Reader reader(m_Environment);
        return Time(keys.size(), [&] {
            for (const std::string& text : keys) {
                MDB_val key = Bytes(text);
                MDB_val data;
                Check(mdb_get(reader.transaction, m_Database, &key, &data), "get");
                const std::string value(static_cast<const char*>(data.mv_data), data.mv_size);
                checksum += value.size();
            }
        });
    }
    double Scans(const std::vector<std::string>& starts, std::size_t& checksum) override
    {
        const Reader reader(m_Environment);
        return Time(starts.size(), [&] {
            MDB_cursor* cursor = nullptr;
            Check(mdb_cursor_open(reader.transaction, m_Database, &cursor), "cursor_open");
            for (const std::string& text : starts) {
                MDB_val key = Bytes(text);
                MDB_val data;
                int code = mdb_cursor_get(cursor, &key, &data, MDB_SET_RANGE);
                for (std::size_t n = 0; n < SCAN_LENGTH && code == MDB_SUCCESS; ++n) {
                    const std::pair<std::string, std::string> record(
                        std::string(static_cast<const char*>(key.mv_data), key.mv_size),
                        std::string(static_cast<const char*>(data.mv_data), data.mv_size));
                    checksum += record.first.size() + record.second.size();
                    code = mdb_cursor_get(cursor, &key, &data, MDB_NEXT);
                }
            }
            mdb_cursor_close(cursor);
        });
    }

private:
    // A read-only transaction for one pass, begun before its timing starts.
    struct Reader {
        explicit Reader(MDB_env* environment)
        {
            Check(mdb_txn_begin(environment, nullptr, MDB_RDONLY, &transaction), "txn_begin");
        }
        ~Reader() { mdb_txn_abort(transaction); }
        Reader(const Reader&) = delete;
        Reader& operator=(const Reader&) = delete;
        MDB_txn* transaction = nullptr;
    };

    Folder m_Folder; // outlives the environment, which closes its files first
    MDB_env* m_Environment = nullptr;
    MDB_dbi m_Database = 0;
    MDB_txn* m_Writer = nullptr;
};

constexpr std::size_t SIDES = 2;
constexpr const char* PEER_NAME = "LMDB";

#else

constexpr std::size_t SIDES = 1;
constexpr const char* PEER_NAME = "(no LMDB)";

#endif

// Side 0 is the B-tree, side 1 (when built) LMDB.
std::unique_ptr<Store> MakeStore(std::size_t side, std::uint32_t cache)
{
#if VORSK_BENCH_LMDB
    if (side == 1)
        return std::make_unique<LmdbStore>();
#endif
    (void)side;
    return std::make_unique<BTreeStore>(cache);
}

// The order of the sides in pass `pass`: who goes first alternates.
std::vector<std::size_t> Order(std::size_t pass)
{
    std::vector<std::size_t> order;
    for (std::size_t k = 0; k < SIDES; ++k)
        order.push_back((k + pass) % SIDES);
    return order;
}

// Runs `Insert` for `count` keys from `first` on, `Commit` after every
// `batch`, and returns the microseconds per insertion.
double TimeInserts(Store& store, const std::vector<std::string>& keys, std::size_t first, std::size_t count,
                   std::size_t batch)
{
    return Time(count, [&] {
        for (std::size_t start = first; start < first + count; start += batch) {
            for (std::size_t i = start; i < std::min(start + batch, first + count); ++i)
                store.Insert(keys[i]);
            store.Commit();
        }
    });
}

enum RowId : std::size_t { RANDOM, SEQUENTIAL, LOOKUPS, FINDS, SCANS, COMMITS, ROW_COUNT };

struct RowName {
    const char* option;
    const char* label;
};

constexpr RowName ROW_NAMES[ROW_COUNT] = {
    {"random", "random inserts + commits"}, {"sequential", "sequential inserts + commits"},
    {"lookups", "point lookups"},           {"finds", "point lookups through Find"},
    {"scans", "range scans (100 records)"}, {"commits", "one commit as it grows"},
};

struct Options {
    std::vector<std::size_t> sizes;
    std::array<bool, ROW_COUNT> rows{};
    std::size_t passes = 5;
    std::size_t insertPasses = 3;
    std::uint32_t cache = 64u << 20;
};

// The microseconds per operation of each pass, one side of one row.
class Samples {
public:
    void Add(double value) { m_Values.push_back(value); }
    bool Empty() const { return m_Values.empty(); }
    double Best() const { return *std::min_element(m_Values.begin(), m_Values.end()); }
    double Median() const
    {
        std::vector<double> sorted = m_Values;
        std::sort(sorted.begin(), sorted.end());
        const std::size_t middle = sorted.size() / 2;
        return sorted.size() % 2 == 1 ? sorted[middle] : (sorted[middle - 1] + sorted[middle]) / 2;
    }

private:
    std::vector<double> m_Values;
};

void PrintRowHeader()
{
    std::printf("%-30s %6s %10s %10s %10s %10s %8s %8s\n", "microseconds per operation", "passes", "ours best",
                "median", "peer best", "median", "ratio b", "ratio m");
}

void PrintRow(RowId row, const std::array<Samples, SIDES>& samples, std::size_t passes)
{
    const Samples& ours = samples[0];
    std::printf("%-30s %6zu %10.2f %10.2f", ROW_NAMES[row].label, passes, ours.Best(), ours.Median());
    if (SIDES > 1 && !samples[SIDES - 1].Empty()) {
        const Samples& peer = samples[SIDES - 1];
        std::printf(" %10.2f %10.2f %8.2f %8.2f\n", peer.Best(), peer.Median(), ours.Best() / peer.Best(),
                    ours.Median() / peer.Median());
    } else {
        std::printf(" %10s %10s %8s %8s\n", "-", "-", "-", "-");
    }
    std::fflush(stdout);
}

struct CommitCost {
    double microseconds = 0;  // per commit
    double handedKiB = 0;     // handed to write calls, per commit
    double storedKiB = 0;     // caused to be written to storage, per commit
};

// One row of the commit table: COMMIT_INSERTIONS new random keys in
// transactions of COMMIT_SIZES[k] insertions.
CommitCost TimeCommits(Store& store, const Workload& workload, std::size_t k)
{
    const std::size_t size = COMMIT_SIZES[k];
    const WriteCounters before = ReadWriteCounters();
    const double perInsertion = TimeInserts(store, workload.extra, k * COMMIT_INSERTIONS, COMMIT_INSERTIONS, size);
    const WriteCounters after = ReadWriteCounters();
    const double commits = static_cast<double>(COMMIT_INSERTIONS / size);
    CommitCost cost;
    cost.microseconds = perInsertion * static_cast<double>(COMMIT_INSERTIONS) / commits;
    cost.handedKiB = static_cast<double>(after.handed - before.handed) / 1024.0 / commits;
    cost.storedKiB = static_cast<double>(after.stored - before.stored) / 1024.0 / commits;
    return cost;
}

void PrintCommitTable(const std::array<std::unique_ptr<Store>, SIDES>& trees, const Workload& workload,
                      std::size_t records)
{
    std::printf("\none commit after n random insertions into the %zu records (one pass; KiB per commit: "
                "handed to write calls / written to storage)\n",
                records);
    std::printf("%-7s %12s %10s %10s %12s %10s %10s %8s\n", "n", "ours us", "KiB calls", "KiB disk", "peer us",
                "KiB calls", "KiB disk", "ratio");
    std::fflush(stdout);
    for (std::size_t k = 0; k < std::size(COMMIT_SIZES); ++k) {
        std::array<CommitCost, SIDES> costs;
        for (const std::size_t side : Order(k))
            costs[side] = TimeCommits(*trees[side], workload, k);
        const CommitCost& a = costs[0];
        std::printf("%-7zu %12.0f %10.0f %10.0f", COMMIT_SIZES[k], a.microseconds, a.handedKiB, a.storedKiB);
        if (SIDES > 1) {
            const CommitCost& b = costs[SIDES - 1];
            std::printf(" %12.0f %10.0f %10.0f %8.2f\n", b.microseconds, b.handedKiB, b.storedKiB,
                        a.microseconds / b.microseconds);
        } else {
            std::printf(" %12s %10s %10s %8s\n", "-", "-", "-", "-");
        }
        std::fflush(stdout);
    }
}

void RunSize(std::size_t records, const Options& options, bool commitTable)
{
    const Workload workload = MakeWorkload(records);
    const auto& rows = options.rows;
    const bool reads = rows[LOOKUPS] || rows[FINDS] || rows[SCANS];
    const bool needTrees = reads || commitTable;
    const std::size_t insertPasses = records <= REPEATED_INSERTS_LIMIT ? options.insertPasses : 1;

    std::printf("\n%zu records, keys 16 bytes, values %zu bytes, a commit every %zu insertions, cache size %u bytes; "
                "load average %s\n",
                records, VALUE_SIZE, BATCH, options.cache, LoadAverage().c_str());
    std::printf("read rows: %zu passes; insert rows: %zu pass%s%s, each into fresh folders; ours = VorskBTree, "
                "peer = %s\n",
                options.passes, insertPasses, insertPasses == 1 ? "" : "es",
                insertPasses == 1 && records > REPEATED_INSERTS_LIMIT ? " (single at this size)" : "", PEER_NAME);
    PrintRowHeader();
    std::fflush(stdout);

    // The randomly filled stores of the last insert pass, which the read
    // rows and the commit table use.
    std::array<std::unique_ptr<Store>, SIDES> trees;
    std::array<std::array<Samples, SIDES>, ROW_COUNT> samples;
    const std::size_t randomPasses = rows[RANDOM] ? insertPasses : needTrees ? 1 : 0;
    const std::size_t sequentialPasses = rows[SEQUENTIAL] ? insertPasses : 0;
    for (std::size_t pass = 0; pass < std::max(randomPasses, sequentialPasses); ++pass) {
        for (const std::size_t side : Order(pass)) {
            if (pass < sequentialPasses) {
                const std::unique_ptr<Store> store = MakeStore(side, options.cache);
                samples[SEQUENTIAL][side].Add(TimeInserts(*store, workload.sorted, 0, records, BATCH));
            }
        }
        for (const std::size_t side : Order(pass)) {
            if (pass < randomPasses) {
                trees[side].reset();
                trees[side] = MakeStore(side, options.cache);
                samples[RANDOM][side].Add(TimeInserts(*trees[side], workload.keys, 0, records, BATCH));
            }
        }
    }
    if (rows[RANDOM])
        PrintRow(RANDOM, samples[RANDOM], insertPasses);
    if (rows[SEQUENTIAL])
        PrintRow(SEQUENTIAL, samples[SEQUENTIAL], insertPasses);

    std::array<std::size_t, SIDES> checksums{};
    using ReadRow = double (Store::*)(const std::vector<std::string>&, std::size_t&);
    const struct {
        RowId row;
        ReadRow run;
        const std::vector<std::string>* keys;
    } readRows[] = {
        {LOOKUPS, &Store::Lookups, &workload.lookups},
        {FINDS, &Store::Finds, &workload.lookups},
        {SCANS, &Store::Scans, &workload.scans},
    };
    for (const auto& read : readRows) {
        if (!rows[read.row])
            continue;
        for (std::size_t pass = 0; pass < options.passes; ++pass) {
            for (const std::size_t side : Order(pass))
                samples[read.row][side].Add(((*trees[side]).*read.run)(*read.keys, checksums[side]));
        }
        PrintRow(read.row, samples[read.row], options.passes);
    }
    if (checksums.front() != checksums.back())
        std::printf("warning: the two stores read different bytes\n");

    if (commitTable)
        PrintCommitTable(trees, workload, records);
}

// Reads "N,N,..." into numbers above zero; false when any is not one.
bool ParseNumbers(const std::string& text, std::vector<std::size_t>& numbers)
{
    std::size_t start = 0;
    while (start <= text.size()) {
        const std::size_t end = std::min(text.find(',', start), text.size());
        const std::string item = text.substr(start, end - start);
        char* rest = nullptr;
        const unsigned long long number = std::strtoull(item.c_str(), &rest, 10);
        if (item.empty() || *rest != '\0' || number == 0)
            return false;
        numbers.push_back(number);
        start = end + 1;
    }
    return true;
}

// Reads "ROW,ROW,..." into the selected rows; false on an unknown name.
bool ParseRows(const std::string& text, std::array<bool, ROW_COUNT>& rows)
{
    std::size_t start = 0;
    while (start <= text.size()) {
        const std::size_t end = std::min(text.find(',', start), text.size());
        const std::string item = text.substr(start, end - start);
        bool known = false;
        for (std::size_t row = 0; row < ROW_COUNT; ++row) {
            const bool alias = (item == "inserts" && (row == RANDOM || row == SEQUENTIAL)) ||
                               (item == "reads" && (row == LOOKUPS || row == FINDS || row == SCANS));
            if (item == ROW_NAMES[row].option || alias) {
                rows[row] = true;
                known = true;
            }
        }
        if (!known)
            return false;
        start = end + 1;
    }
    return true;
}

int Usage(const char* program)
{
    std::fprintf(stderr,
                 "usage: %s [records ...] [--sizes=N,N...] [--rows=ROW,ROW...] [--passes=N] [--insert-passes=N]\n"
                 "       [--cache=BYTES] [--no-commits]\n"
                 "rows: random sequential lookups finds scans commits (inserts: the first two; reads: the next "
                 "three)\n",
                 program);
    return 2;
}

} // namespace

static int Run(int argc, char** argv)
{
    Options options;
    bool rowsGiven = false;
    bool commits = true;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        const auto value = [&](const char* prefix) -> const char* {
            const std::size_t length = std::char_traits<char>::length(prefix);
            return argument.compare(0, length, prefix) == 0 ? argument.c_str() + length : nullptr;
        };
        std::vector<std::size_t> numbers;
        if (const char* text = value("--cache=")) {
            if (!ParseNumbers(text, numbers) || numbers.size() != 1 || numbers[0] > UINT32_MAX)
                return Usage(argv[0]);
            options.cache = static_cast<std::uint32_t>(numbers[0]);
        } else if (const char* text = value("--passes=")) {
            if (!ParseNumbers(text, numbers) || numbers.size() != 1)
                return Usage(argv[0]);
            options.passes = numbers[0];
        } else if (const char* text = value("--insert-passes=")) {
            if (!ParseNumbers(text, numbers) || numbers.size() != 1)
                return Usage(argv[0]);
            options.insertPasses = numbers[0];
        } else if (const char* text = value("--sizes=")) {
            if (!ParseNumbers(text, options.sizes))
                return Usage(argv[0]);
        } else if (const char* text = value("--rows=")) {
            if (!ParseRows(text, options.rows))
                return Usage(argv[0]);
            rowsGiven = true;
        } else if (argument == "--no-commits") {
            commits = false;
        } else if (!ParseNumbers(argument, options.sizes)) {
            return Usage(argv[0]);
        }
    }
    if (options.sizes.empty())
        options.sizes = {200000, 2000000};
    if (!rowsGiven)
        options.rows.fill(true);
    if (!commits)
        options.rows[COMMITS] = false;

    std::printf("load average at start: %s (1, 5, 15 minutes; %ld processors online)\n", LoadAverage().c_str(),
                ::sysconf(_SC_NPROCESSORS_ONLN));
    for (std::size_t k = 0; k < options.sizes.size(); ++k)
        RunSize(options.sizes[k], options, options.rows[COMMITS] && k == 0);
#if !VORSK_BENCH_LMDB
    std::printf("(LMDB was not found when this program was built: no comparison)\n");
#endif
    std::printf("\nload average at end: %s\n", LoadAverage().c_str());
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
