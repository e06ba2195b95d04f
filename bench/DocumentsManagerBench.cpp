// The document store on real pages, beside the peers Debian has.
//
//   write + commit   every page compressed (zlib level 1) and added, a
//                    PreCommit and Commit every 100 pages; LMDB stores the
//                    same compressed blobs (compressed in the timed loop
//                    too), one write transaction per 100 pages
//   add or update    every page AddOrUpdate'd twice (added, then updated),
//                    a commit every 1000; Xapian replace_document on a
//                    unique URI term with set_data of the same bytes, a
//                    commit every 1000
//   random loads     pages loaded (and decompressed) at random; Xapian
//                    get_data of the document found by its URI term
//   compaction       Shrink + ApplyShrink; Xapian Database::compact
//
// Pages: the HTML files of python3.11-doc (or the folder given). Both
// stores live in fresh folders under TMPDIR (or /tmp); commits wait for
// the device in both. Prints MB/s (of page bytes) or operations per
// second, bytes on disk, and the ratio store / peer (above 1: the store is
// faster, or smaller for bytes).

#include <DocumentsManager/DocumentsManager.h>
#include <VorskCore/VorskDateTime.h>
#include <VorskCore/VorskLogCallInterface.h>
#include <VorskFile/VorskMemoryBuffer.h>

#if KYTO_BENCH_LMDB
#include <lmdb.h>
#endif
#if KYTO_BENCH_XAPIAN
#include <xapian.h>
#endif

#include <unistd.h>
#include <zlib.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

// A page held in memory, so that reading the HTML files stays outside the timed loops.
struct Page {
    std::string uri;
    std::string bytes;
};

// Takes files whose extension is exactly ".html", in whatever order the directory iterator yields
// them. An empty file still becomes a page, with empty bytes.
std::vector<Page> ReadPages(const std::string& root)
{
    std::vector<Page> pages;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        if (!entry.is_regular_file() || entry.path().extension() != ".html")
            continue;
        std::ifstream input(entry.path(), std::ios::binary);
        std::stringstream content;
        content << input.rdbuf();
        pages.push_back({"file://" + entry.path().string(), content.str()});
    }
    return pages;
}

double Seconds(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// Adds up file lengths, not allocated disk blocks. Used for the Xapian folders; the store reports
// its own size.
std::uint64_t FolderBytes(const std::string& folder)
{
    std::uint64_t total = 0;
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        if (entry.is_regular_file())
            total += entry.file_size();
    return total;
}

// Copies each byte into its own UTF-16 unit without decoding, which leaves ASCII unchanged. Adding
// and loading must both go through it, or the URIs would not match.
std::u16string Wide(const std::string& text)
{
    return std::u16string(text.begin(), text.end());
}

// Makes an empty folder whose name carries the process id, so runs side by side do not collide.
// The result ends in a slash because callers append names directly, as in `folder + "db"`.
std::string Scratch(const std::string& name)
{
    const char* tmp = std::getenv("TMPDIR");
    std::string folder = std::string(tmp != nullptr ? tmp : "/tmp") + "/kyto-bench-" + name + "-" +
                         std::to_string(::getpid());
    fs::remove_all(folder);
    fs::create_directories(folder);
    return folder + "/";
}

class Buffer : public VorskFile::MemoryBuffer {
public:
    void Set(const std::string& bytes)
    {
        Clear();
        Write(bytes.data(), static_cast<std::uint32_t>(bytes.size()));
    }
};

// Expects rates, where more is better: 120 against 80 prints 1.50. A peer of 0 means that it was
// not built in, and no ratio is computed.
void Report(const char* what, double ours, double peer, const char* unit)
{
    if (peer > 0)
        std::printf("%-16s store %10.1f %s   peer %10.1f %s   ratio %.2f\n", what, ours, unit, peer, unit, ours / peer);
    else
        std::printf("%-16s store %10.1f %s   (no peer)\n", what, ours, unit);
}

// Shared by the store and its peers, so both sides pay for equally many commits.
constexpr std::size_t WRITE_BATCH = 100;
constexpr std::size_t UPDATE_BATCH = 1000;
constexpr std::size_t LOADS = 5000;

DocumentsManagerNS::DocumentsManagerConfig StoreConfig(const std::string& folder)
{
    return DocumentsManagerNS::DocumentsManagerConfig(folder, "Repository", 524288, 1048576, false, false);
}

} // namespace

int main(int argc, char** argv)
{
    const std::string root = argc > 1 ? argv[1] : "/usr/share/doc/python3.11/html";
    const std::vector<Page> pages = ReadPages(root);
    std::uint64_t total = 0;
    for (const Page& page : pages)
        total += page.bytes.size();
    // Stops before the picks below are drawn, since they are taken modulo the number of pages.
    if (pages.empty()) {
        std::fprintf(stderr, "no pages under %s\n", root.c_str());
        return 1;
    }
    const double megabytes = double(total) / 1048576.0;
    std::printf("%zu pages, %.1f MB\n", pages.size(), megabytes);
    const Vorsk::DateTime date(1700000000);
    Buffer data;

    // ---- Write, pre-commit, apply -----------------------------------------------------
    double storeWrite;
    {
        const std::string folder = Scratch("dm-write");
        DocumentsManagerNS::DocumentsManager store(StoreConfig(folder));
        store.RecoverStableState();
        const auto start = Clock::now();
        for (std::size_t i = 0; i < pages.size(); ++i) {
            data.Set(pages[i].bytes);
            store.Add(data, Wide(pages[i].uri), u"1;1;1", date, true);
            // The second condition commits a short last batch: 250 pages commit after pages 100,
            // 200 and 250. With 200 pages it coincides with the first, so nothing is committed
            // twice.
            if ((i + 1) % WRITE_BATCH == 0 || i + 1 == pages.size()) {
                store.PreCommit();
                store.Commit();
            }
        }
        storeWrite = megabytes / Seconds(start);
        fs::remove_all(folder);
    }
    double peerWrite = 0;
#if KYTO_BENCH_LMDB
    {
        const std::string folder = Scratch("lmdb-write");
        MDB_env* env;
        mdb_env_create(&env);
        // The map size is LMDB's upper limit for the database, here 4 GiB. The cast comes before
        // the shift because the result does not fit a 32-bit int.
        mdb_env_set_mapsize(env, std::size_t(4) << 30);
        mdb_env_open(env, folder.c_str(), 0, 0644);
        MDB_dbi dbi;
        std::vector<unsigned char> compressed;
        const auto start = Clock::now();
        // Null means that no transaction is open; the loop then begins one at the next page.
        MDB_txn* txn = nullptr;
        for (std::size_t i = 0; i < pages.size(); ++i) {
            if (txn == nullptr) {
                mdb_txn_begin(env, nullptr, 0, &txn);
                mdb_dbi_open(txn, nullptr, 0, &dbi);
            }
            // `size` goes into compress2 as the buffer's capacity, the worst case for this page,
            // and comes out as the compressed length. The value stored below must use `size`, as
            // the vector keeps its larger length.
            uLongf size = compressBound(pages[i].bytes.size());
            compressed.resize(size);
            compress2(compressed.data(), &size, reinterpret_cast<const Bytef*>(pages[i].bytes.data()),
                      pages[i].bytes.size(), 1);
            std::string key = pages[i].uri + " 1;1;1";
            MDB_val k{key.size(), key.data()};
            MDB_val v{size, compressed.data()};
            mdb_put(txn, dbi, &k, &v, 0);
            if ((i + 1) % WRITE_BATCH == 0 || i + 1 == pages.size()) {
                mdb_txn_commit(txn);
                // The commit frees the transaction handle, so it must not be used again; null
                // makes the next page begin a new one.
                txn = nullptr;
            }
        }
        peerWrite = megabytes / Seconds(start);
        mdb_env_close(env);
        fs::remove_all(folder);
    }
#endif
    Report("write + commit", storeWrite, peerWrite, "MB/s");

    // ---- AddOrUpdate, loads, compaction ------------------------------------------------
    std::mt19937 random(42);
    // Drawn once and used by both stores, so they load the same pages in the same order. Pages may
    // repeat.
    std::vector<std::size_t> picks(LOADS);
    for (std::size_t& pick : picks)
        pick = random() % pages.size();

    double storeUpdate, storeLoad, storeShrink;
    std::uint64_t storeBytes, storeShrunk;
    {
        const std::string folder = Scratch("dm-update");
        DocumentsManagerNS::DocumentsManager store(StoreConfig(folder));
        store.RecoverStableState();
        auto start = Clock::now();
        std::size_t done = 0;
        // The first pass adds and the second updates the same URIs. `done` runs on across both, so
        // with 700 pages the commit at 1000 falls 300 pages into the second pass.
        for (int pass = 0; pass < 2; ++pass) {
            for (const Page& page : pages) {
                data.Set(page.bytes);
                store.AddOrUpdate(data, Wide(page.uri), u"1;1;1", date, true);
                if (++done % UPDATE_BATCH == 0) {
                    store.PreCommit();
                    store.Commit();
                }
            }
        }
        // Writes what came after the last multiple of 1000, inside the measured time.
        store.PreCommit();
        store.Commit();
        storeUpdate = double(done) / Seconds(start);
        // Read before Shrink, so it is the size that the compacted one is compared with.
        storeBytes = store.GetSizeInBytes();

        Buffer out;
        start = Clock::now();
        for (std::size_t pick : picks) {
            out.Clear();
            store.Load(Wide(pages[pick].uri), u"1;1;1", out);
        }
        storeLoad = double(LOADS) / Seconds(start);

        std::atomic<bool> cancel{false};
        start = Clock::now();
        // The two steps are timed together, and the compacted size is read after ApplyShrink.
        // `cancel` stays false throughout.
        store.Shrink(Vorsk::SmartPtr<Vorsk::LogEntryCallInterface>(), cancel);
        store.ApplyShrink();
        storeShrink = Seconds(start);
        storeShrunk = store.GetSizeInBytes();
        fs::remove_all(folder);
    }
    double peerUpdate = 0, peerLoad = 0, peerShrink = 0;
    std::uint64_t peerBytes = 0, peerShrunk = 0;
#if KYTO_BENCH_XAPIAN
    {
        const std::string folder = Scratch("xapian");
        {
            // The inner block closes the writable database before its files are measured and
            // reopened for reading.
            Xapian::WritableDatabase db(folder + "db", Xapian::DB_CREATE_OR_OVERWRITE);
            auto start = Clock::now();
            std::size_t done = 0;
            for (int pass = 0; pass < 2; ++pass) {
                for (const Page& page : pages) {
                    Xapian::Document document;
                    // The URI is cut to 200 bytes because Xapian limits the length of a term. The
                    // loads below must build the term in the same way to find the page.
                    const std::string term = "Q" + page.uri.substr(0, 200);
                    document.add_boolean_term(term);
                    document.set_data(page.bytes);
                    // Replaces the document indexed by the term, or adds one if there is none.
                    // This relies on the term having been added to the document itself; without it
                    // the second pass would add every page again.
                    db.replace_document(term, document);
                    if (++done % UPDATE_BATCH == 0)
                        db.commit();
                }
            }
            db.commit();
            peerUpdate = double(done) / Seconds(start);
        }
        peerBytes = FolderBytes(folder + "db");
        {
            Xapian::Database db(folder + "db");
            auto start = Clock::now();
            for (std::size_t pick : picks) {
                // The term is meant to be unique to a page, so the first entry of its posting list
                // gives the document id.
                Xapian::PostingIterator at = db.postlist_begin("Q" + pages[pick].uri.substr(0, 200));
                const std::string bytes = db.get_document(*at).get_data();
                (void)bytes;
            }
            peerLoad = double(LOADS) / Seconds(start);
            start = Clock::now();
            // Writes a new database beside the old one, which is why the two sizes come from
            // separate folders.
            db.compact(folder + "compact");
            peerShrink = Seconds(start);
        }
        peerShrunk = FolderBytes(folder + "compact");
        fs::remove_all(folder);
    }
#endif
    Report("add or update", storeUpdate, peerUpdate, "docs/s");
    Report("random loads", storeLoad, peerLoad, "loads/s");
    // Report wants rates, so the seconds are inverted: 0.5 s becomes 2.0 per s. A peer time of 0
    // is passed on as 0 instead of being divided by, and prints as no peer.
    Report("compaction", 1.0 / storeShrink, peerShrink > 0 ? 1.0 / peerShrink : 0, "per s");
    std::printf("bytes on disk    store %llu (%llu compacted)   peer %llu (%llu compacted)\n",
                (unsigned long long)storeBytes, (unsigned long long)storeShrunk, (unsigned long long)peerBytes,
                (unsigned long long)peerShrunk);
    return 0;
}
