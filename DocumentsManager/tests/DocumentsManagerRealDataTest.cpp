// Real pages: the HTML files of python3.11-doc stored compressed and not,
// read back after reopening and after compaction; and readers running
// while the store compacts.

#include "DocumentsManagerTestSupport.h"

#include <DocumentsManager/DocumentsManager.h>
#include <VorskCore/VorskLogCallInterface.h>

#include <atomic>
#include <filesystem>
#include <thread>

namespace DocumentsManagerNS {
namespace {

using Testing::Data;
using Testing::StoreConfig;
using Vorsk::Testing::ReadFile;
using Vorsk::Testing::ScratchDirectory;

// Runs real HTML pages through the store, using each file's path as its URI and its bytes as the
// expected result. One test stores pages twice, compressed and plain, deletes some copies and
// compares the rest after reopening and after compaction. The other keeps three reader threads
// busy on one shared store while the main thread compacts it repeatedly. Both skip when no pages
// are found.
struct RealPage {
    std::u16string uri;
    std::string bytes;
};

// Returns at most limit pages, and none if the folder does not exist. The directory order is
// unspecified, so tests may not depend on which pages they get.
std::vector<RealPage> RealPages(std::size_t limit)
{
    std::vector<RealPage> pages;
    const std::filesystem::path root(KYTO_REAL_HTML_FOLDER);
    if (!std::filesystem::is_directory(root))
        return pages;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
        if (pages.size() == limit)
            break;
        if (entry.is_regular_file() && entry.path().extension() == ".html") {
            // The full path is unique, so no two pages share a URI.
            const std::string path = entry.path().string();
            pages.push_back({std::u16string(path.begin(), path.end()), ReadFile(path)});
        }
    }
    return pages;
}

// Gives a missing copy a text of its own, so that it compares unequal to a page, even an empty
// one.
std::string LoadedPage(DocumentsManager& store, const std::u16string& uri, const std::u16string& key)
{
    Data out;
    return store.Load(uri, key, out) ? out.Bytes() : std::string("<missing>");
}

TEST(DocumentsManagerRealData, PythonDocumentationPagesComeBackIdentical)
{
    const std::vector<RealPage> pages = RealPages(200);
    if (pages.empty())
        GTEST_SKIP() << "python3.11-doc is not installed";
    ScratchDirectory folder;
    {
        DocumentsManager store(StoreConfig(folder.Path()));
        store.RecoverStableState();
        for (const RealPage& page : pages) {
            Data data(page.bytes);
            // Two keys under one URI hold the same bytes, one compressed and one not, so both
            // forms are checked against the same page.
            store.AddOrUpdate(data, page.uri, u"1;1;1", Vorsk::DateTime(7), true);
            store.AddOrUpdate(data, page.uri, u"1;1;2", Vorsk::DateTime(7), false);
        }
        store.PreCommit();
        store.Commit();
        // Every third page changes, so that compaction has gaps to close.
        for (std::size_t i = 0; i < pages.size(); i += 3)
            store.Delete(pages[i].uri, u"1;1;2");
        store.PreCommit();
        store.Commit();
    }
    // Comparing inside ASSERT_TRUE keeps whole pages out of the failure output; the index printed
    // identifies the page. A failed assertion leaves this lambda only.
    const auto check = [&](DocumentsManager& store) {
        for (std::size_t i = 0; i < pages.size(); ++i) {
            ASSERT_TRUE(LoadedPage(store, pages[i].uri, u"1;1;1") == pages[i].bytes) << i;
            ASSERT_TRUE(LoadedPage(store, pages[i].uri, u"1;1;2") ==
                        (i % 3 == 0 ? std::string("<missing>") : pages[i].bytes))
                << i;
        }
    };
    // Reopened, so the first check reads what the commits left on disk.
    DocumentsManager store(StoreConfig(folder.Path()));
    check(store);
    // Taken while the gaps of the deleted copies are still there, for the comparison after the
    // swap.
    const std::uint64_t before = store.GetSizeInBytes();
    std::atomic<bool> cancel{false};
    store.Shrink(Vorsk::SmartPtr<Vorsk::LogEntryCallInterface>(), cancel);
    store.ApplyShrink();
    check(store);
    EXPECT_LT(store.GetSizeInBytes(), before);
}

TEST(DocumentsManagerRealData, ReadersGoOnWhileTheStoreCompacts)
{
    const std::vector<RealPage> pages = RealPages(120);
    if (pages.empty())
        GTEST_SKIP() << "python3.11-doc is not installed";
    ScratchDirectory folder;
    // Shared by the main thread and the three readers, without any locking in the test itself.
    DocumentsManager store(StoreConfig(folder.Path()));
    for (std::size_t i = 0; i < pages.size(); ++i) {
        Data data(pages[i].bytes);
        store.Add(data, pages[i].uri, u"k", Vorsk::DateTime(7), i % 2 == 0);
    }
    // Committed before the threads start, so the set of documents stays fixed and the readers can
    // compare against it.
    store.PreCommit();
    store.Commit();
    std::atomic<bool> done{false};
    std::atomic<int> failures{0};
    // Steps through the pages by seven. With 120 pages the index runs 0, 7, ... 119, 6, and
    // reaches every page, because 7 and 120 share no factor.
    std::thread loader([&] {
        for (std::size_t i = 0; !done.load(); i = (i + 7) % pages.size())
            if (LoadedPage(store, pages[i].uri, u"k") != pages[i].bytes)
                ++failures;
    });
    // Compaction neither adds nor removes documents, so a listing of any other length means that a
    // reader saw a half-finished swap.
    std::thread lister([&] {
        while (!done.load()) {
            std::vector<std::pair<std::u16string, std::u16string>> keys;
            store.List(keys);
            if (keys.size() != pages.size())
                ++failures;
            store.GetNumberOfUniqueDocuments();
            store.GetSizeInBytes();
        }
    });
    // Restarts the iteration after at most ten documents, so swaps can fall in the middle of one.
    // Its results are not compared; an exception leaving the thread would end the process.
    std::thread iterator([&] {
        while (!done.load()) {
            store.AcquireIterator();
            std::u16string uri, key;
            Vorsk::DateTime a, u, c;
            Data out;
            for (int n = 0; n < 10 && store.NextDocument(uri, key, a, u, c, out); ++n)
                out.Clear();
        }
    });
    std::atomic<bool> cancel{false};
    // After the first round the store is already packed; the later ones repeat the copy and the
    // swap under the readers.
    for (int round = 0; round < 3; ++round) {
        store.Shrink(Vorsk::SmartPtr<Vorsk::LogEntryCallInterface>(), cancel);
        store.ApplyShrink();
    }
    // Must come before the joins, since the reader loops end on nothing else.
    done = true;
    loader.join();
    lister.join();
    iterator.join();
    EXPECT_EQ(failures.load(), 0);
}

} // namespace
} // namespace DocumentsManagerNS
